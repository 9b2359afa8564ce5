#!/usr/bin/env python3
"""Conversations end to end: kavilo-sunucu on port 0 and real kavilo programs (offscreen,
homes of their own, driven on standard input with KAVILO_AG_KOMUTLARI=1) in a network
namespace of the test's own.

A ("ali") and B ("veli") are family, paired through the server, the request accepted on
standard input (kavilo-ag's `kabul`, InternetEslesmeIsleyicisi::eslesmeIstegiKabulEt); C
is a second device of "ali" (its own device for A, family for B); D is an unpaired
kavilo-ag.

- B is stopped; A sends three files; once B is back the server's `cihaz_cevrimici` starts
  A's pass: B holds three waiting records and A's turn `ulasti`.
- A sends C one file: C asks for it at once and the file transfer brings it whole into
  C's folder of A under the date tree; both sides `indirildi`.
- B stopped, A sends `if_03` and an emoji: B back holds one record of each, A's turn
  `ulasti`; deleted for both, B's turn `silindi`; B's literal `iletisim_sil` of A's
  outgoing records changes nothing.
- A's literal copy of its offer, then two copies at once: B still holds three records and
  acknowledges every copy.
- B's literal `durum indirildi` and then `alindi` for the first: `indirildi` on A. B's
  `indirildi` for A's incoming record and D's offer change nothing.
- B blocks "ali" (by A's account): offers from A and from C leave no record and get no
  acknowledgement, also after B restarts; unblocked, the next pass stores them.
- The server stopped; B reports A (`spam`) while holding 25 of A's records: queued, A
  blocked. The server back on the same port and store: `sqlite3` shows one complaint with
  B's device, "veli" and the 20 latest records, and B's queue is empty.

Usage: iletisim_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import glob
import hashlib
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from sinyal_surecleri import Ag, Sunucu  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU = map(os.path.abspath, sys.argv[1:5])
SIFRE = "Parola123"
# The periodic pass runs every 45 s.
PAS_S = 45


def ozet(yol):
    with open(yol, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tercihler_yolu(ev):
    [yol] = glob.glob(os.path.join(ev, ".local", "share", "**", "tercihler.json"), recursive=True)
    return yol


def tercih(ev, anahtar):
    with open(tercihler_yolu(ev), encoding="utf-8") as f:
        return json.load(f)["degerler"].get(anahtar, {}).get("s")


def tercih_yaz(ev, degerler):
    yol = tercihler_yolu(ev)
    with open(yol, encoding="utf-8") as f:
        d = json.load(f)
    for k, v in degerler.items():
        d["degerler"][k] = {"s": v}
    with open(yol, "w", encoding="utf-8") as f:
        json.dump(d, f, ensure_ascii=False, indent=4)


class Kavilo:
    """A real kavilo on the finished home `ev`: every event it prints kept in `olaylar`
    (and queued for bekle), its log in a file that survives restarts."""

    def __init__(self, kok, harf, ev, sunucu, lan_adresi):
        self.harf, self.ev = harf, ev
        self.ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                          XDG_CACHE_HOME=ev + "/.cache", QT_QPA_PLATFORM="offscreen",
                          KAVILO_TEKIL_PORT=str(wo.bos_port(adres="127.0.0.1")), KAVILO_LAN_ADRESI=lan_adresi,
                          KAVILO_KESIF_HEDEFI=lan_adresi, KAVILO_SINYAL_URL=sunucu.url,
                          KAVILO_SINYAL_CA=sunucu.sertifika, KAVILO_AG_KOMUTLARI="1")
        # No session bus, and none started for it: with DISPLAY set and no address, libdbus
        # would launch one through dbus-launch (dbus-x11), whose accessibility bus then
        # takes the X screen from the walks' own.
        self.ortam["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kavilo-oturum-yok"
        self.kayit_yolu = os.path.join(kok, harf + ".log")
        self.kayit = open(self.kayit_yolu, "a")
        self.p = None
        self.baslat()

    def baslat(self):
        self.olaylar, self.kuyruk = [], queue.Queue()
        self.p = subprocess.Popen([KAVILO], env=self.ortam, cwd=self.ev, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=self.kayit, text=True)
        threading.Thread(target=self._oku, args=(self.p, self.kuyruk, self.olaylar), daemon=True).start()
        # The reader prints "hazir" and the conversations "iletisimHazir", in either order.
        son = time.time() + 120
        while not {"hazir", "iletisimHazir"} <= {o.get("olay") for o in list(self.olaylar)}:
            if time.time() > son or self.p.poll() is not None:
                raise AssertionError("%s başlamadı; günlük:\n%s" % (self.harf, self.gunluk()[-6000:]))
            time.sleep(0.1)

    @staticmethod
    def _oku(p, kuyruk, olaylar):
        for satir in p.stdout:
            try:
                o = json.loads(satir)
            except ValueError:
                continue
            olaylar.append(o)
            kuyruk.put(o)

    def gunluk(self):
        self.kayit.flush()
        with open(self.kayit_yolu, encoding="utf-8", errors="replace") as f:
            return f.read()

    def komut(self, satir):
        self.p.stdin.write(satir + "\n")
        self.p.stdin.flush()

    def bekle(self, olay, sure=30, kosul=lambda o: True):
        son = time.time() + sure
        while True:
            kalan = son - time.time()
            if kalan <= 0:
                raise AssertionError("%s: '%s' gelmedi; günlük:\n%s" % (self.harf, olay, self.gunluk()[-6000:]))
            try:
                o = self.kuyruk.get(timeout=kalan)
            except queue.Empty:
                continue
            if o.get("olay") == olay and kosul(o):
                return o

    def kayitlar(self, es):
        self.komut("kayitlar " + es)
        return self.bekle("kayitlar", kosul=lambda o: o["cihazId"] == es)["kayitlar"]

    def kayitlari_bekle(self, es, kosul, sure, aciklama):
        son = time.time() + sure
        while True:
            l = self.kayitlar(es)
            if kosul(l):
                return l
            if time.time() > son:
                raise AssertionError("%s: %s olmadı: %s\n%s" % (self.harf, aciklama, l, self.gunluk()[-4000:]))
            time.sleep(0.5)

    def sinyaller(self, asama, gonderen):
        return [o for o in list(self.olaylar)
                if o.get("olay") == "iletisimSinyali" and o["asama"] == asama and o["gonderenCihazId"] == gonderen]

    def durdur(self):
        if self.p and self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(20)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        for akis in (self.p.stdin, self.p.stdout):
            try:
                akis.close()
            except OSError:
                pass

    def bitir(self):
        self.durdur()
        self.kayit.close()


def gelen(l, yon="gelen"):
    """The item records of direction `yon`."""
    return [k for k in l if k["yon"] == yon and k["tur"] == "oge"]


class IletisimUcUca(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"), adres=wo.ADRES)
        self.programlar, self.aglar = [], []
        self.dosyalar = os.path.join(self.kok, "dosyalar")
        os.mkdir(self.dosyalar)

    def tearDown(self):
        for p in self.programlar:
            p.bitir()
        for a in self.aglar:
            a.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def dosya(self, ad, boyut=1000):
        yol = os.path.join(self.dosyalar, ad)
        with open(yol, "wb") as f:
            f.write(os.urandom(boyut))
        return yol

    def ev(self, harf, kimlik):
        ev = os.path.join(self.kok, harf)
        os.makedirs(ev)
        subprocess.run([KOSUCU, "kurulum", "--ev", ev, "--kimlik", kimlik, "--ad", "Masa " + harf], check=True,
                       capture_output=True, timeout=120)
        return ev

    def ag(self, ev):
        a = Ag(AG, ev, self.sunucu.url, self.sunucu.sertifika)
        self.aglar.append(a)
        a.komut("baslat")
        self.assertTrue(a.bekle("baslatildi", 30)["bagli"])
        return a

    def esles(self, isteyen, hedef, kategori):
        isteyen.komut("esles %s %d" % (hedef.cihaz_id, kategori))
        istek = hedef.bekle("istek", 30)
        hedef.komut("kabul " + istek["eslesmeId"])
        self.assertTrue(hedef.bekle("kabulEdildi", 30)["ok"])
        isteyen.bekle("sonuc", 30, kosul=lambda o: o["durum"] == "onaylandi")

    def hazirla(self):
        """Three homes with accounts and pairings made by kavilo-ag on the same homes."""
        evler = {h: self.ev(h, (h.lower() * 32)[:32]) for h in "ABC"}
        a, b, c = (self.ag(evler[h]) for h in "ABC")
        a.komut("hesap ali@ornek.com ali %s" % SIFRE)
        ali = a.bekle("hesapSonuc")
        b.komut("hesap veli@ornek.com veli %s" % SIFRE)
        veli = b.bekle("hesapSonuc")
        c.komut("giris ali %s" % SIFRE)
        self.assertTrue(ali["ok"] and veli["ok"] and c.bekle("girisSonuc")["ok"])
        self.esles(a, b, 1)
        self.esles(c, a, 0)
        self.esles(c, b, 1)
        for x, es, katman in ((a, b, 1), (a, c, 0), (b, a, 1), (b, c, 1), (c, a, 0)):
            x.komut("satir " + es.cihaz_id)
            self.assertEqual(x.bekle("satir")["katman"], katman)
        ids = {h: x.cihaz_id for h, x in zip("ABC", (a, b, c))}
        for x in (a, b, c):
            x.bitir()
        self.aglar.clear()
        for h, kimlik_, ad in (("A", ali["kullaniciId"], "ali"), ("B", veli["kullaniciId"], "veli"),
                               ("C", ali["kullaniciId"], "ali")):
            tercih_yaz(evler[h], {"kullanici_id": kimlik_, "kullanici_adi": ad})
        return evler, ids, ali["kullaniciId"]

    def program(self, harf, ev, lan):
        p = Kavilo(self.kok, harf, ev, self.sunucu, lan)
        self.programlar.append(p)
        return p

    def test_teklifler_engel_ve_sikayet(self):
        evler, ids, ali = self.hazirla()
        a = self.program("A", evler["A"], "127.0.0.31")
        b = self.program("B", evler["B"], "127.0.0.32")
        c = self.program("C", evler["C"], "127.0.0.33")

        # B away; A sends three files; B back: A's pass on the server's word.
        b.durdur()
        uc = [self.dosya("uc%d_gizli_ad.bin" % i) for i in range(3)]
        a.komut("gonder %s %s" % (ids["B"], " ".join(uc)))
        self.assertEqual(a.bekle("gonderildi")["kayit"], 3)
        b.baslat()
        l = b.kayitlari_bekle(ids["A"], lambda l: len(gelen(l)) == 3, 60, "B'de üç kayıt")
        self.assertEqual({k["durum"] for k in l}, {"bekliyor"})
        self.assertFalse(any(k["indirIstendi"] for k in l))
        ilk = a.kayitlari_bekle(ids["B"], lambda l: {k["durum"] for k in l} == {"ulasti"}, 30, "A'da ulasti")
        self.assertTrue(all(k["id"].startswith(ids["A"] + "_") for k in ilk))

        # To A's own device C: asked for at once, served by a file transfer; the bytes land
        # in C's folder of A under the date tree, and both sides say downloaded.
        tek = self.dosya("tek.bin", 300000)
        a.komut("gonder %s %s" % (ids["C"], tek))
        a.bekle("gonderildi")
        l = c.kayitlari_bekle(ids["A"], lambda l: [k["durum"] for k in gelen(l)] == ["indirildi"], 120,
                              "C'de indirildi")
        self.assertTrue(l[0]["indirIstendi"])
        self.assertEqual(ozet(l[0]["yerelYol"]), ozet(tek))
        self.assertRegex(l[0]["yerelYol"], r"/\d{4}/\d\d-[^/]+/\d\d-[^/]+/tek\.bin$")
        a.kayitlari_bekle(ids["C"], lambda l: [k["durum"] for k in l] == ["indirildi"], 30, "A'da indirildi")
        self.assertNotIn("indirme istekleri karşılanmıyor", a.gunluk())

        # B away; A sends a reaction code and an emoji (and is refused an unknown code).
        # B back holds one record of each, A's turn `ulasti`; deleted for both, B's turn
        # `silindi`; B's literal delete of A's outgoing records changes nothing.
        b.durdur()
        for icerik, ok in (("if_03", True), ("\U0001F44D", True), ("if_25", False)):
            a.komut("ifade %s %s" % (ids["B"], icerik))
            self.assertEqual(a.bekle("ifade")["ok"], ok, icerik)
        b.baslat()

        def ifadeler(l):
            return [k for k in l if k["tur"] in ("ifade", "emoji")]
        l = b.kayitlari_bekle(ids["A"], lambda l: len(ifadeler(l)) == 2, 60, "B'de iki ifade")
        self.assertEqual(sorted((k["tur"], k["icerik"], k["durum"]) for k in ifadeler(l)),
                         [("emoji", "\U0001F44D", "indirildi"), ("ifade", "if_03", "indirildi")])
        giden_ifadeler = a.kayitlari_bekle(ids["B"], lambda l: {k["durum"] for k in ifadeler(l)} == {"ulasti"}, 60,
                                           "A'da ifadeler ulasti")
        a.komut("sil %s %s --ikisi" % (ids["B"], " ".join(k["id"] for k in ifadeler(giden_ifadeler))))
        a.bekle("silindi")
        b.kayitlari_bekle(ids["A"], lambda l: {k["durum"] for k in ifadeler(l)} == {"silindi"}, 30, "B'de silindi")
        b.komut('iletisim %s {"asama":"iletisim_sil","ids":%s}' % (ids["A"], json.dumps([k["id"] for k in ilk])))
        time.sleep(2)
        self.assertEqual({k["durum"] for k in a.kayitlar(ids["B"]) if k["id"] in {x["id"] for x in ilk}}, {"ulasti"})

        # A's literal copy of its offer, then two copies at once.
        teklif = {"asama": "iletisim_teklif", "grupId": ilk[0]["grupId"], "zaman": ilk[0]["zaman"],
                  "kimlik": {"ad": "Masa A", "kullaniciAdi": "ali", "kullaniciId": ali},
                  "kayitlar": [{"id": k["id"], "ad": k["dosyaAdi"], "boyut": k["boyut"], "tur": "diger"} for k in ilk]}
        onceki = len(a.sinyaller("iletisim_alindi", ids["B"]))
        for _ in range(3):
            a.komut("iletisim %s %s" % (ids["B"], json.dumps(teklif)))
        son = time.time() + 30
        while len(a.sinyaller("iletisim_alindi", ids["B"])) < onceki + 3 and time.time() < son:
            time.sleep(0.2)
        yeni = a.sinyaller("iletisim_alindi", ids["B"])[onceki:]
        self.assertEqual([sorted(s["ids"]) for s in yeni], [sorted(k["id"] for k in ilk)] * 3)
        self.assertEqual(len(gelen(b.kayitlar(ids["A"]))), 3)

        # B's literal "downloaded" and then "received" for the first: downloaded on A.
        birinci = ilk[0]["id"]
        b.komut('iletisim %s {"asama":"iletisim_durum","ids":["%s"],"durum":"indirildi"}' % (ids["A"], birinci))
        b.komut('iletisim %s {"asama":"iletisim_alindi","ids":["%s"]}' % (ids["A"], birinci))
        a.kayitlari_bekle(ids["B"], lambda l: any(k["id"] == birinci and k["durum"] == "indirildi" for k in l), 30,
                          "ilk kayıt indirildi")
        time.sleep(1)
        self.assertEqual([k["durum"] for k in a.kayitlar(ids["B"]) if k["id"] == birinci], ["indirildi"])
        # B's "downloaded" for A's incoming record: A's stays waiting.
        b.komut("gonder %s %s" % (ids["A"], self.dosya("bden.bin")))
        b.bekle("gonderildi")
        [bden] = gelen(a.kayitlari_bekle(ids["B"], lambda l: len(gelen(l)) == 1, 30, "A'da B'nin kaydı"))
        b.komut('iletisim %s {"asama":"iletisim_durum","ids":["%s"],"durum":"indirildi"}' % (ids["A"], bden["id"]))
        time.sleep(2)
        self.assertEqual([k["durum"] for k in gelen(a.kayitlar(ids["B"]))], ["bekliyor"])
        # An unpaired kavilo-ag's offer: nothing stored, nothing answered.
        d = Ag(AG, os.path.join(self.kok, "D"), self.sunucu.url, self.sunucu.sertifika)
        self.aglar.append(d)
        d.komut("baslat")
        d.bekle("baslatildi", 30)
        sahte = dict(teklif, grupId=d.cihaz_id + "_1", kayitlar=[{"id": d.cihaz_id + "_1_0", "ad": "d.bin"}])
        d.komut("sinyal %s %s" % (ids["A"], json.dumps(sahte)))
        son = time.time() + 20
        while not a.sinyaller("iletisim_teklif", d.cihaz_id) and time.time() < son:
            time.sleep(0.2)
        self.assertTrue(a.sinyaller("iletisim_teklif", d.cihaz_id))
        time.sleep(1)
        self.assertEqual(a.kayitlar(d.cihaz_id), [])
        self.assertEqual([o for o in d.olaylari_topla(1) if o.get("olay") == "sinyal"], [])

        # B blocks "ali": offers from A and C leave nothing, also after a restart.
        b.komut("engelle " + ids["A"])
        self.assertTrue(b.bekle("engellendi")["ok"])
        self.assertIn('"id":"%s"' % ali, tercih(evler["B"], "engelli_kullanicilar"))
        a.komut("gonder %s %s" % (ids["B"], self.dosya("engelde_a.bin")))
        a.bekle("gonderildi")
        c.komut("gonder %s %s" % (ids["B"], self.dosya("engelde_c.bin")))
        c.bekle("gonderildi")
        for gonderen in (ids["A"], ids["C"]):
            son = time.time() + 30
            while not b.sinyaller("iletisim_teklif", gonderen) and time.time() < son:
                time.sleep(0.2)
            self.assertTrue(b.sinyaller("iletisim_teklif", gonderen))
        b.durdur()
        b.baslat()
        for gonderen in (ids["A"], ids["C"]):
            son = time.time() + 60
            while not b.sinyaller("iletisim_teklif", gonderen) and time.time() < son:
                time.sleep(0.2)
            self.assertTrue(b.sinyaller("iletisim_teklif", gonderen), gonderen)
        time.sleep(1)
        self.assertEqual(len(gelen(b.kayitlar(ids["A"]))), 3)
        self.assertEqual(gelen(b.kayitlar(ids["C"])), [])
        self.assertEqual(sorted({k["durum"] for k in gelen(a.kayitlar(ids["B"]), "giden")} - {"ulasti", "indirildi"}),
                         ["gonderiliyor"])
        self.assertEqual([k["durum"] for k in gelen(c.kayitlar(ids["B"]), "giden")], ["gonderiliyor"])
        # Unblocked: the next pass stores them.
        b.komut("engel-kaldir " + ali)
        self.assertTrue(b.bekle("engelKaldirildi")["ok"])
        b.kayitlari_bekle(ids["A"], lambda l: len(gelen(l)) == 4, PAS_S + 30, "engel kalkınca A'nın kaydı")
        b.kayitlari_bekle(ids["C"], lambda l: len(gelen(l)) == 1, PAS_S + 30, "engel kalkınca C'nin kaydı")

        # 21 more records of A; the server stopped; B reports A.
        yirmibir = [self.dosya("son%02d.bin" % i, 10 + i) for i in range(21)]
        a.komut("gonder %s %s" % (ids["B"], " ".join(yirmibir)))
        a.bekle("gonderildi")
        b.kayitlari_bekle(ids["A"], lambda l: len(gelen(l)) == 25, 60, "B'de 25 kayıt")
        port = self.sunucu.port
        self.sunucu.durdur()
        time.sleep(1)
        b.komut("bildir %s spam" % ids["A"])
        self.assertEqual(b.bekle("bildirildi")["durum"], "sirada")
        self.assertIn('"id":"%s"' % ali, tercih(evler["B"], "engelli_kullanicilar"))
        self.assertEqual(len(json.loads(tercih(evler["B"], "sikayet_bekleyenler"))), 1)
        self.sunucu.baslat(port)
        son = time.time() + 60
        satirlar = []
        while time.time() < son:
            satirlar = subprocess.run(["sqlite3", "-json", self.sunucu.veri,
                                       "SELECT gonderen, gonderen_kullanici, hedef_cihaz, hedef_hesap, sebep, ogeler "
                                       "FROM sikayetler"], capture_output=True, text=True).stdout.strip()
            if satirlar:
                break
            time.sleep(0.5)
        [s] = json.loads(satirlar)
        self.assertEqual((s["gonderen"], s["gonderen_kullanici"], s["hedef_cihaz"], s["hedef_hesap"], s["sebep"]),
                         (ids["B"], "veli", ids["A"], ali, "spam"))
        kanit = json.loads(s["ogeler"])
        self.assertEqual(len(kanit), 20)
        self.assertTrue({o["ad"] for o in kanit} <= {os.path.basename(y) for y in yirmibir}, kanit)
        son = time.time() + 20
        while tercih(evler["B"], "sikayet_bekleyenler") != "[]" and time.time() < son:
            time.sleep(0.2)
        self.assertEqual(tercih(evler["B"], "sikayet_bekleyenler"), "[]")
        # File names never reach a log.
        for p in (a, b, c):
            self.assertNotIn("gizli_ad", p.gunluk())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
