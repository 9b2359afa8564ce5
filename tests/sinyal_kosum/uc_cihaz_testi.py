#!/usr/bin/env python3
"""Three kavilo-ag devices A, B and C against the real kavilo-sunucu on loopback.

Usage: uc_cihaz_testi.py KAVILO_SUNUCU KAVILO_AG
"""

import json
import os
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

SUNUCU, AG = sys.argv[1], sys.argv[2]


class UcCihaz(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"))
        self.cihazlar = []

    def tearDown(self):
        for c in self.cihazlar:
            c.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def cihaz(self, ad):
        c = Ag(AG, os.path.join(self.kok, ad), self.sunucu.url, self.sunucu.sertifika)
        c.ad = ad
        c.komut("ad " + ad)
        self.cihazlar.append(c)
        return c

    def baglan(self, c):
        """Starts `c` and waits until the server answered its registration with a key."""
        c.komut("baslat")
        c.bekle("baglandi")
        c.bekle("baslatildi")
        son = time.time() + 20
        while time.time() < son:
            c.komut("durum")
            if c.bekle("durum")["oturumAnahtariVar"] and os.path.exists(self.depo(c)):
                return
            time.sleep(0.05)
        self.fail(c.ad + ": oturum anahtarı gelmedi")

    def depo(self, c):
        return os.path.join(c.ev, ".local/share/kavilo/gizli_depo.json")

    def satirlar(self):
        with sqlite3.connect("file:%s?mode=ro" % self.sunucu.veri, uri=True) as db:
            return {r[0]: r[1:] for r in db.execute("SELECT cihaz_id, anahtar_ozeti, cihaz_adi, platform FROM cihazlar")}

    def anahtar(self, c):
        with open(self.depo(c)) as f:
            return json.load(f)["oturum_anahtari"]

    def test_kayit_aktarma_gecersiz_oturum_ve_kuyruk(self):
        a, b, cc = self.cihaz("A"), self.cihaz("B"), self.cihaz("C")
        for c in (a, b, cc):
            self.baglan(c)

        # Three rows with key digests; the keys themselves are in the devices' stores only.
        satirlar = self.satirlar()
        self.assertEqual(set(satirlar), {a.cihaz_id, b.cihaz_id, cc.cihaz_id})
        for c in (a, b, cc):
            ozet, ad, platform = satirlar[c.cihaz_id]
            self.assertRegex(ozet, "^[0-9a-f]{64}$")
            self.assertEqual((ad, platform), (c.ad, "pc"))
        anahtarlar = [self.anahtar(c) for c in (a, b, cc)]
        self.assertEqual(len(set(anahtarlar)), 3)
        for yol in os.listdir(self.sunucu.klasor):
            with open(os.path.join(self.sunucu.klasor, yol), "rb") as f:
                icerik = f.read()
            for k in anahtarlar:
                self.assertNotIn(k.encode(), icerik, yol)

        # B's signal reaches A once, with B as its sender.
        b.komut('sinyal %s {"asama":"deneme","n":0}' % a.cihaz_id)
        o = a.bekle("sinyal")
        self.assertEqual((o["gonderenCihazId"], o["veri"]), (b.cihaz_id, {"asama": "deneme", "n": 0}))
        self.assertEqual([e for e in a.olaylari_topla(0.5) if e["olay"] == "sinyal"], [])

        # C poses as A without A's key: refused, and A keeps its session.
        cc.komut("durdur")
        cc.bekle("durduruldu")
        cc.komut("kimlik " + a.cihaz_id)
        cc.komut("baslat")
        cc.bekle("oturumGecersiz")
        b.komut('sinyal %s {"asama":"deneme","n":1}' % a.cihaz_id)
        self.assertEqual(a.bekle("sinyal")["veri"]["n"], 1)
        olaylar = a.olaylari_topla(0.5) + cc.olaylari_topla(0.5)
        self.assertEqual([e for e in olaylar if e["olay"] in ("sinyal", "yenidenBaglandi")], [])
        self.assertEqual(self.satirlar()[a.cihaz_id], satirlar[a.cihaz_id])

        # The server goes away; B queues 31 signals (30 kept), then the server comes back on
        # the same port and file: once A is back, A gets 2..31 in order, once each.
        port = self.sunucu.port
        self.sunucu.durdur()
        for n in range(1, 32):
            b.komut('sinyal %s {"asama":"kuyruk","n":%d}' % (a.cihaz_id, n))
        b.komut("durum")
        self.assertEqual(b.bekle("durum")["kuyruk"], 30)
        # B waits, stopped, so that A is surely back first; its queue stays in memory.
        b.komut("durdur")
        b.bekle("durduruldu")
        self.sunucu.baslat(port)
        a.bekle("yenidenBaglandi", sure=30)
        b.komut("baslat")
        b.bekle("baslatildi", sure=30)
        gelen = [a.bekle("sinyal", kosul=lambda o: o["veri"].get("asama") == "kuyruk")["veri"]["n"]
                 for _ in range(30)]
        self.assertEqual(gelen, list(range(2, 32)))
        self.assertEqual([e for e in a.olaylari_topla(0.5) if e["olay"] == "sinyal"], [])

        for c in (a, b, cc):
            for k in anahtarlar:
                self.assertNotIn(k, c.bitir())
        gunluk = self.sunucu.durdur()
        for k in anahtarlar:
            self.assertNotIn(k, gunluk)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
