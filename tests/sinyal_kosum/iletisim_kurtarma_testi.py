#!/usr/bin/env python3
"""Conversation downloads end to end, where they go wrong: kavilo-sunucu on port 0, real
kavilo programs A, C (A's own device) and B (family) offscreen with homes of
their own, in a network namespace of the test's own.

- A sends C [a.jpg, missing.jpg, c.mp4 of 200 MiB]: records {batch}_0 and {batch}_1; C
  asks at once; C is killed (SIGKILL) in the middle of c.mp4: no file under a final name;
  restarted, it asks again and the file arrives whole (sha256) in C's folder of A under
  the date tree; both sides `indirildi`; both conversation files list the records.
- A killed mid-file of d.mp4: the same once A is back.
- `tasi` of a.jpg: the file moves to <main photo folder>/KAVILO/<date tree>/"(... gelen)
  a.jpg", the old one is gone; again: 0.
- B's offer waits on C. C's database and preferences removed, its folders kept, a damaged
  conversation file added: set up again and restarted, C holds A's records from the
  conversation file and B's waiting one as `suresi_doldu`, and the damaged file is kept
  aside.
- A with a hostile device name sends C over a hundred files with hostile names, and offers
  C hostile names literally (`dosya-teklif`) for records C never asked for or already has:
  every received file lies under C's folder of A, a sentinel tree (and /etc/passwd) stays
  unchanged, C's conversation file of A stays whole, and A never runs more than 4
  transfers to C at once (counted from A's transfer start and end lines).

Usage: iletisim_kurtarma_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import base64
import glob
import json
import os
import re
import shutil
import signal
import sys
import time
import unicodedata
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from iletisim_ortak import PAS_S, IletisimOrtami, gelen, ozet, tercihler_yolu  # noqa: E402

# After a broken transfer the offering side frees the record at once, the receiver's
# in-progress mark lapses after 120 s, and the next pass runs within 45 s.
YENIDEN_S = 120 + PAS_S + 90
TARIH_AGACI = r"/\d{4}/\d\d-[^/]+/\d\d-[^/]+/"
# The plain files beside the hostile names in one batch (KAVILO_ILETISIM_KOPYA=3000 makes
# it the large own-device batch; the default keeps the test short).
KOPYA = int(os.environ.get("KAVILO_ILETISIM_KOPYA", "70"))


def gelen_koku(ev):
    return os.path.join(ev, "Pictures", "KAVILO Gelen Dosyalar")


def dosyalar(klasor):
    try:
        return sorted(os.listdir(klasor))
    except FileNotFoundError:
        return []


def agac(kok, haric=()):
    """Every path under `kok` (but those under `haric`) with its sha256, or "/" for a folder."""
    d = {}
    for ust, klasorler, adlar in os.walk(kok):
        klasorler[:] = [k for k in klasorler if os.path.join(ust, k) not in haric]
        for k in klasorler:
            d[os.path.relpath(os.path.join(ust, k), kok)] = "/"
        for a in adlar:
            yol = os.path.join(ust, a)
            d[os.path.relpath(yol, kok)] = "link" if os.path.islink(yol) else ozet(yol)
    return d


def gecici_bekle(klasor, esik=8 << 20, sure=120):
    """Waits for a hidden temporary in `klasor` above `esik` bytes."""
    son = time.time() + sure
    while time.time() < son:
        for x in dosyalar(klasor):
            if x.startswith(".") and x != ".iletisim.json":
                try:
                    if os.path.getsize(os.path.join(klasor, x)) > esik:
                        return x
                except FileNotFoundError:
                    pass
        time.sleep(0.05)
    raise AssertionError("geçici dosya büyümedi: %s" % dosyalar(klasor))


def sohbet_dosyasi(klasor):
    with open(os.path.join(klasor, ".iletisim.json"), encoding="utf-8") as f:
        return json.load(f)


class IletisimKurtarma(IletisimOrtami):
    def sohbet_bekle(self, klasor, kosul, aciklama, sure=60):
        son = time.time() + sure
        d = None
        while time.time() < son:
            try:
                d = sohbet_dosyasi(klasor)
                if kosul(d):
                    return d
            except (FileNotFoundError, ValueError):
                pass
            time.sleep(0.3)
        raise AssertionError("%s: %s" % (aciklama, d))

    def oldur(self, p):
        os.kill(p.p.pid, signal.SIGKILL)
        p.p.wait()
        p.durdur()

    def test_kesinti_tasima_ve_geri_yukleme(self):
        evler, ids, _ = self.hazirla()
        a = self.program("A", evler["A"], "127.0.0.31")
        c = self.program("C", evler["C"], "127.0.0.33")

        a_jpg = self.dosya("a.jpg", 40000)
        c_mp4 = self.dosya("c.mp4", 200 << 20)
        a.komut("gonder %s %s %s %s" % (ids["C"], a_jpg, os.path.join(self.dosyalar, "missing.jpg"), c_mp4))
        self.assertEqual(a.bekle("gonderildi")["kayit"], 2)
        l = c.kayitlari_bekle(ids["A"], lambda l: len(gelen(l)) == 2, 60, "C'de iki kayıt")
        kayit = {k["dosyaAdi"]: k for k in gelen(l)}
        self.assertEqual(sorted(kayit), ["a.jpg", "c.mp4"])
        parti = kayit["a.jpg"]["grupId"]
        self.assertEqual((kayit["a.jpg"]["id"], kayit["c.mp4"]["id"]), (parti + "_0", parti + "_1"))
        l = c.kayitlari_bekle(ids["A"], lambda l: any(k["dosyaAdi"] == "a.jpg" and k["durum"] == "indirildi"
                                                      for k in l), 120, "a.jpg indirildi")
        [a_kayit] = [k for k in l if k["dosyaAdi"] == "a.jpg"]
        self.assertTrue(a_kayit["indirIstendi"])
        self.assertEqual(ozet(a_kayit["yerelYol"]), ozet(a_jpg))
        self.assertRegex(a_kayit["yerelYol"], TARIH_AGACI + r"a\.jpg$")
        gun = os.path.dirname(a_kayit["yerelYol"])
        es_klasoru = os.path.dirname(os.path.dirname(os.path.dirname(gun)))
        self.assertEqual(os.path.dirname(es_klasoru), gelen_koku(evler["C"]))

        # C dies in the middle of c.mp4: nothing under its final name.
        gecici_bekle(gun)
        self.oldur(c)
        self.assertNotIn("c.mp4", dosyalar(gun))
        c.baslat()
        l = c.kayitlari_bekle(ids["A"], lambda l: any(k["dosyaAdi"] == "c.mp4" and k["durum"] == "indirildi"
                                                      for k in l), YENIDEN_S, "c.mp4 yeniden istenip indirildi")
        self.assertEqual(ozet(os.path.join(gun, "c.mp4")), ozet(c_mp4))
        a.kayitlari_bekle(ids["C"], lambda l: {k["durum"] for k in l} == {"indirildi"}, 60, "A'da indirildi")
        beklenen = {kayit["a.jpg"]["id"], kayit["c.mp4"]["id"]}

        def listeler(d):
            return beklenen <= {k["id"] for k in d["kayitlar"] if k["durum"] == "indirildi"}
        c_json = self.sohbet_bekle(es_klasoru, listeler, "C'nin sohbet dosyası")
        self.assertEqual(c_json["es"]["cihazId"], ids["A"])
        [a_es] = [os.path.dirname(y) for y in glob.glob(os.path.join(gelen_koku(evler["A"]), "*", ".iletisim.json"))
                  if sohbet_dosyasi(os.path.dirname(y))["es"]["cihazId"] == ids["C"]]
        self.sohbet_bekle(a_es, listeler, "A'nın sohbet dosyası")

        # A dies in the middle of d.mp4: nothing under a final name on C; once A is back
        # C asks again and the file arrives.
        d_mp4 = self.dosya("d.mp4", 200 << 20)
        a.komut("gonder %s %s" % (ids["C"], d_mp4))
        a.bekle("gonderildi")
        gecici_bekle(gun)
        self.oldur(a)
        self.assertNotIn("d.mp4", dosyalar(gun))
        a.baslat()
        c.kayitlari_bekle(ids["A"], lambda l: any(k["dosyaAdi"] == "d.mp4" and k["durum"] == "indirildi"
                                                  for k in l), YENIDEN_S, "d.mp4 A dönünce indirildi")
        self.assertEqual(ozet(os.path.join(gun, "d.mp4")), ozet(d_mp4))
        self.assertEqual([x for x in dosyalar(gun) if not x.startswith(".")], ["a.jpg", "c.mp4", "d.mp4"])

        # Into the gallery: under the main photo folder's KAVILO tree; a second time: none.
        c.komut("tasi " + a_kayit["id"])
        self.assertEqual(c.bekle("tasindi")["sayi"], 1)
        [hedef] = glob.glob(os.path.join(evler["C"], "**", "* gelen) a.jpg"), recursive=True)
        self.assertRegex(hedef, r"/KAVILO" + TARIH_AGACI + r"\([^/]+ gelen\) a\.jpg$")
        self.assertEqual(ozet(hedef), ozet(a_jpg))
        self.assertFalse(os.path.exists(a_kayit["yerelYol"]))
        c.komut("tasi " + a_kayit["id"])
        self.assertEqual(c.bekle("tasindi")["sayi"], 0)

        # A family device's offer waits on C (nothing asked for yet).
        b = self.program("B", evler["B"], "127.0.0.32")
        b.komut("gonder %s %s" % (ids["C"], self.dosya("bekleyen.bin", 5000)))
        b.bekle("gonderildi")
        c.kayitlari_bekle(ids["B"], lambda l: [k["durum"] for k in gelen(l)] == ["bekliyor"], 60,
                          "C'de B'nin bekleyen kaydı")
        b.durdur()

        # A new installation on C's folders: database and preferences gone, a damaged
        # conversation file beside. The records come back from the conversation files,
        # the waiting one as lapsed.
        self.sohbet_bekle(es_klasoru, lambda d: any(k["id"] == a_kayit["id"] and k["tasinan"] for k in d["kayitlar"]),
                          "taşıma sohbet dosyasında")
        son = time.time() + 60
        while time.time() < son:
            b_dosyasi = [y for y in glob.glob(os.path.join(gelen_koku(evler["C"]), "*", ".iletisim.json"))
                         if sohbet_dosyasi(os.path.dirname(y))["es"]["cihazId"] == ids["B"]]
            if b_dosyasi and [k["durum"] for k in sohbet_dosyasi(os.path.dirname(b_dosyasi[0]))["kayitlar"]] == \
                    ["bekliyor"]:
                break
            time.sleep(0.3)
        else:
            raise AssertionError("C'nin B sohbet dosyası yazılmadı")
        c.durdur()
        veri = os.path.dirname(tercihler_yolu(evler["C"]))
        for ad in os.listdir(veri):
            if ad.startswith("tercihler.json") or ".sqlite" in ad or ad.endswith(".db"):
                os.remove(os.path.join(veri, ad))
        bozuk = os.path.join(gelen_koku(evler["C"]), "Bozuk")
        os.makedirs(bozuk)
        with open(os.path.join(bozuk, ".iletisim.json"), "w") as f:
            f.write("{")
        self.ev("C", "c" * 32)
        c.baslat()
        l = c.kayitlari_bekle(ids["A"], lambda l: len(gelen(l)) == 3, 60, "C'de geri yüklenen kayıtlar")
        self.assertEqual({k["dosyaAdi"]: k["durum"] for k in gelen(l)},
                         {"a.jpg": "indirildi", "c.mp4": "indirildi", "d.mp4": "indirildi"})
        self.assertEqual({k["dosyaAdi"]: k["yerelYol"] for k in gelen(l) if k["dosyaAdi"] != "a.jpg"},
                         {"c.mp4": os.path.join(gun, "c.mp4"), "d.mp4": os.path.join(gun, "d.mp4")})
        c.kayitlari_bekle(ids["B"], lambda l: [k["durum"] for k in gelen(l)] == ["suresi_doldu"], 30,
                          "B'nin bekleyen kaydı süresi dolmuş olarak")
        son = time.time() + 30
        while ".iletisim.json" in dosyalar(bozuk) and time.time() < son:
            time.sleep(0.2)
        self.assertEqual([re.sub(r"\d+$", "N", x) for x in dosyalar(bozuk)], [".iletisim.json.bozuk-N"])
        with open(os.path.join(bozuk, dosyalar(bozuk)[0])) as f:
            self.assertEqual(f.read(), "{")

    def test_dusmanca_adlar_ve_dort_aktarim(self):
        evler, ids, _ = self.hazirla({"A": "../../Masa\x07A\n.."})
        kok_c = gelen_koku(evler["C"])
        # The sentinel: a tree beside C's root, and one beside C's home.
        for yer in (os.path.join(evler["C"], "Pictures", "nobet"), os.path.join(self.kok, "nobet")):
            os.makedirs(os.path.join(yer, "alt"))
            for ad in ("x", "b", "passwd", "alt/x"):
                with open(os.path.join(yer, ad), "w") as f:
                    f.write("nöbet " + ad)
        ev_c = os.path.realpath(evler["C"])
        haric = {os.path.join(ev_c, x) for x in (".local", ".cache", ".config")} | {os.path.realpath(kok_c)}
        once = agac(ev_c, haric), agac(os.path.join(self.kok, "nobet")), ozet("/etc/passwd")

        a = self.program("A", evler["A"], "127.0.0.31")
        c = self.program("C", evler["C"], "127.0.0.33")
        adlar = ["..\\x", "a\\..\\..\\b", "x\ny", "\t", "\x01\x1f\x7f", ".iletisim.json", ".kavilo_cihaz.json", "...",
                 " ", "-", "~", "$HOME", "`id`", "a;rm -rf b", "%2e%2e%2fx", unicodedata.normalize("NFC", "é.jpg"),
                 unicodedata.normalize("NFD", "é.jpg"), "x" * 250, "ü" * 120, ".x", "CON", "aux.jpg",
                 "\u202egpj.exe", "\ufeffbom", "a:b", "a*b?", "<>|\"", "\u200b", "\\", "..\\..\\..\\etc\\passwd"]
        adlar += ["kopya%02d.jpg" % i for i in range(KOPYA)]
        yollar = []
        for i, ad in enumerate(adlar):
            klasor = os.path.join(self.dosyalar, "k%03d" % i)
            os.makedirs(klasor)
            yol = os.path.join(klasor, ad)
            with open(yol, "wb") as f:
                f.write(os.urandom(2000 + i))
            yollar.append(yol)
        # The same name twice in one batch.
        os.makedirs(os.path.join(self.dosyalar, "ikinci"))
        ikiz = os.path.join(self.dosyalar, "ikinci", "kopya00.jpg")
        shutil.copy(yollar[-KOPYA], ikiz)
        yollar.append(ikiz)
        # One command line per file list: names with a newline travel as their own batch
        # in groups that the reader's whitespace split keeps whole, so they go one by one.
        duz = [y for y in yollar if not re.search(r"\s", y)]
        bosluklu = [y for y in yollar if re.search(r"\s", y)]
        self.assertTrue(duz and bosluklu)
        a.komut("gonder %s %s" % (ids["C"], " ".join(duz)))
        self.assertEqual(a.bekle("gonderildi")["kayit"], len(duz))
        l = c.kayitlari_bekle(ids["A"], lambda l: len(gelen(l)) == len(duz) and
                              {k["durum"] for k in gelen(l)} == {"indirildi"}, 600 + len(duz),
                              "C'de hepsi indirildi")
        ozetler = sorted(ozet(k["yerelYol"]) for k in gelen(l))
        self.assertEqual(ozetler, sorted(ozet(y) for y in duz))
        # The same name twice: the second under " (1)".
        self.assertEqual(sorted(os.path.basename(k["yerelYol"]) for k in gelen(l) if k["dosyaAdi"] == "kopya00.jpg"),
                         ["kopya00 (1).jpg", "kopya00.jpg"])
        # A dosya-teklif of the names with white space (and of the names a file can never
        # have) for a record C already holds and for one it never heard of: declined.
        sahte = [os.path.basename(y) for y in bosluklu] + ["../x", "/etc/passwd", "a/../../b", "", ".", "..", "x\0y",
                                                           "y" * 300, ".iletisim.json", "../.iletisim.json"]
        tutulan = gelen(l)[0]["id"]
        kaynak = duz[0]
        # C declines each: in the conversations' accept hook (a record not waiting for it),
        # or before it, in the transfer service (a name it refuses).

        def retler():
            g = c.gunluk()
            return g.count("%s: istenmemiş aktarım reddedildi" % ids["A"]) + g.count("teklif reddedildi (")
        ulasan = 0
        for ad in sahte:
            for kayit_id in (tutulan, ids["A"] + "_1_9999"):
                onceki = retler()
                # The empty name's Base64 is empty: "=" decodes to it and keeps the field.
                ad64 = base64.b64encode(ad.encode()).decode() or "="
                a.komut("dosya-teklif %s %s %s %s" % (ids["C"], kaynak, ad64, kayit_id))
                if not a.bekle("dosyaTeklif", 60)["ok"]:
                    continue  # refused by the sender itself: nothing went
                ulasan += 1
                son = time.time() + 60
                while retler() == onceki and time.time() < son:
                    time.sleep(0.1)
                self.assertGreater(retler(), onceki, repr(ad))
        self.assertGreater(ulasan, len(sahte))

        # Every received file lies under C's folder of A, in a date folder; the folder is
        # one level under the root; outside nothing changed.
        # The conversation file comes 4 s after the last change. (The cleaned name may
        # start with a dot: no glob finds it.)
        [es_klasoru] = [os.path.join(kok_c, x) for x in dosyalar(kok_c)]
        d = self.sohbet_bekle(es_klasoru, lambda d: len([k for k in d["kayitlar"] if k["yon"] == "gelen"]) == len(duz),
                              "C'nin A sohbet dosyası")
        self.assertEqual(d["es"]["cihazId"], ids["A"])
        self.assertNotRegex(os.path.basename(es_klasoru), r"[\x00-\x1f\x7f]|^\.\.?$")
        print("C'nin A klasörü: %r" % os.path.basename(es_klasoru))
        for ust, _, adlar_ in os.walk(kok_c):
            for ad in adlar_:
                yol = os.path.join(ust, ad)
                if yol == os.path.join(es_klasoru, ".iletisim.json"):
                    continue
                self.assertRegex(os.path.relpath(yol, es_klasoru), r"^\d{4}/\d\d-[^/]+/\d\d-[^/]+/[^/]+$", repr(yol))
                self.assertFalse(os.path.islink(yol), yol)
        sonra = agac(ev_c, haric), agac(os.path.join(self.kok, "nobet")), ozet("/etc/passwd")
        self.assertEqual(sonra, once)
        self.assertEqual(sohbet_dosyasi(es_klasoru), d)

        # Never more than 4 transfers to C at once, counted from A's lines.
        # (Small files finish quickly: how many overlap depends on the machine, only the
        # bound is checked; the in-process tests hold a silent receiver at exactly 4.)
        akan = en_cok = baslayan = 0
        for satir in a.gunluk().splitlines():
            m = re.search(r"\[aktarim\] \S+ başladı: kayıt \S+ → %s \((\d+) sürüyor\)" % ids["C"], satir)
            if m:
                akan += 1
                baslayan += 1
                en_cok = max(en_cok, akan, int(m.group(1)))
            elif re.search(r"\[aktarim\] \S+ bitti: kayıt %s_" % ids["A"], satir):
                akan -= 1
        self.assertGreaterEqual(baslayan, len(duz))
        self.assertGreaterEqual(en_cok, 1)
        self.assertLessEqual(en_cok, 4)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
