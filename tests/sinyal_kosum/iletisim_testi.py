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

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from iletisim_ortak import AG, PAS_S, IletisimOrtami, gelen, ozet, tercih  # noqa: E402
from sinyal_surecleri import Ag  # noqa: E402


class IletisimUcUca(IletisimOrtami):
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
