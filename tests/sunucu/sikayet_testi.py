#!/usr/bin/env python3
"""Complaints and conversation notices, as literal frames from an independent client
(python3-websockets) to a kavilo-sunucu on port 0: who may complain, what of a complaint
is kept (the reporter from the server's rows, the target's account, the reason, the
evidence bounded), bad frames, the 64 KiB limit, a repeat within 24 hours, the day cap of
20, the table of an older server's file, and `iletisim_haber` logged and dropped.

Usage: sikayet_testi.py KAVILO_SUNUCU
"""

import asyncio
import json
import os
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402
from sozlesme_testi import SunucuTabani, kimlik  # noqa: E402

SUNUCU = sys.argv[1]


def sikayet(hedef, sebep="spam", ogeler=None, **ek):
    m = {"tip": "sikayet", "hedefCihazId": hedef, "hedefKullaniciId": "", "sebep": sebep, "ogeler": ogeler or []}
    m.update(ek)
    return json.dumps(m, ensure_ascii=False)


class Sikayet(SunucuTabani):
    def sikayetler(self, hesap=None):
        sql = ("SELECT gonderen, gonderen_hesap, gonderen_kullanici, hedef_cihaz, hedef_kullanici, hedef_hesap, sebep, "
               "ogeler FROM sikayetler")
        if hesap:
            return self.satirlar(sql + " WHERE gonderen_hesap = ? ORDER BY id", hesap)
        return self.satirlar(sql + " ORDER BY id")

    async def bekle_sayi(self, hesap, n, sure=5.0):
        """Waits until `hesap` has `n` complaints stored; what it has then."""
        son = time.monotonic() + sure
        while True:
            l = self.sikayetler(hesap)
            if len(l) >= n or time.monotonic() > son:
                return l
            await asyncio.sleep(0.05)

    async def test_kim_sikayet_eder_ve_ne_saklanir(self):
        hedef_ws, hedef, _, hedef_hesap = await self.hesapli("hedefci")
        ws, cid, _, hesap = await self.hesapli("sikayetci")
        # Without an account, and from a session that proved nothing: dropped.
        hesapsiz, hid, _ = await self.kayitli()
        await hesapsiz.send(sikayet(hedef))
        sahte, _, red = await self.kayitli(cid, "0" * 64)
        self.assertIs(red["oturumGecersiz"], True)
        await sahte.send(sikayet(hedef))
        # Bad frames: dropped.
        for kotu in (sikayet(hedef, sebep="x"), sikayet(hedef, sebep=5), sikayet("", "spam"),
                     sikayet("a b", "spam"), sikayet(hedef, ogeler="x"),
                     json.dumps({"tip": "sikayet", "sebep": "spam", "ogeler": []}),
                     sikayet(hedef, hedefKullaniciId=7)):
            await ws.send(kotu)
        # Over 64 KiB: dropped unread.
        await ws.send(sikayet(hedef, ogeler=[{"ad": "x" * 70000, "tur": "oge", "boyut": 1}]))
        await asyncio.sleep(0.5)
        self.assertEqual(self.satirlar("SELECT * FROM sikayetler WHERE gonderen IN (?, ?)", cid, hid), [])
        # A good one: 21 objects and a string, names of 10 KB, odd sizes and kinds, a
        # forged sender.
        ogeler = [{"ad": "ğ" * 5000, "tur": "t" * 40, "boyut": b, "onz": "QUJD", "yol": "/gizli"}
                  for b in (-5, "7", 1.9, 2 ** 60)] + ["dize"] + [{"ad": "a%d" % i, "tur": "oge", "boyut": i}
                                                                 for i in range(17)]
        await ws.send(sikayet(hedef, "taciz", ogeler, hedefKullaniciId="istemcinin-dedigi",
                              gonderenCihazId="sahte", gonderenHesap="sahte"))
        l = await self.bekle_sayi(hesap, 1)
        self.assertEqual(len(l), 1)
        gonderen, gonderen_hesap, kullanici, hc, hk, hh, sebep, kanit = l[0]
        self.assertEqual((gonderen, gonderen_hesap, kullanici, hc, hk, hh, sebep),
                         (cid, hesap, "sikayetci", hedef, "istemcinin-dedigi", hedef_hesap, "taciz"))
        kanit = json.loads(kanit)
        self.assertEqual(len(kanit), 20)
        self.assertEqual([sorted(o) for o in kanit], [["ad", "boyut", "tur"]] * 20)
        self.assertEqual(len(kanit[0]["ad"].encode()), 254)
        self.assertEqual(kanit[0]["tur"], "t" * 16)
        self.assertEqual([o["boyut"] for o in kanit[:4]], [0, 0, 1, 0])
        self.assertEqual(kanit[4], {"ad": "a0", "tur": "oge", "boyut": 0})
        self.assertEqual(kanit[-1]["ad"], "a15")
        # The same target again within 24 hours: stored once; another target: stored.
        await ws.send(sikayet(hedef, "spam"))
        baska = kimlik()
        await ws.send(sikayet(baska, "diger"))
        l = await self.bekle_sayi(hesap, 2)
        await asyncio.sleep(0.3)
        self.assertEqual([(r[3], r[5], r[6]) for r in self.sikayetler(hesap)], [(hedef, hedef_hesap, "taciz"),
                                                                               (baska, "", "diger")])
        self.assertEqual(self.satirlar("SELECT * FROM sikayetler WHERE gonderen = ?", hid), [])

    async def test_gunde_yirmi(self):
        ws, cid, _, hesap = await self.hesapli("cokcu")
        hedefler = [kimlik() for _ in range(25)]
        for h in hedefler:
            await ws.send(sikayet(h, "istenmeyen"))
        l = await self.bekle_sayi(hesap, 20)
        await asyncio.sleep(0.5)
        self.assertEqual([r[3] for r in self.sikayetler(hesap)], hedefler[:20])
        # Another account of the same address has its own 20.
        ws2, _, _, hesap2 = await self.hesapli("ikinci")
        await ws2.send(sikayet(hedefler[24], "yasa_disi"))
        self.assertEqual(len(await self.bekle_sayi(hesap2, 1)), 1)

    async def test_iletisim_haber_gunlukte_kalir(self):
        ws, cid, _, _ = await self.hesapli("haberci")
        hedef = kimlik()
        await ws.send(json.dumps({"tip": "iletisim_haber", "hedefCihazId": hedef, "tur": "dosya"}))
        await ws.send(json.dumps({"tip": "iletisim_haber", "hedefCihazId": 5, "tur": "dosya"}))
        await self.sessiz(ws)
        son = time.monotonic() + 5
        while "iletisim_haber: %s → %s (dosya)" % (cid, hedef) not in self.sunucu.cikti.oku():
            self.assertLess(time.monotonic(), son, self.sunucu.cikti.oku()[-3000:])
            await asyncio.sleep(0.05)


class EskiDosya(unittest.TestCase):
    def test_eski_sikayet_tablosu_tamamlanir(self):
        with tempfile.TemporaryDirectory() as klasor:
            veri = os.path.join(klasor, "sunucu.sqlite")
            with sqlite3.connect(veri) as db:
                db.execute('CREATE TABLE "sikayetler" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "gonderen" TEXT NOT NULL,'
                           ' "hedef_cihaz" TEXT NOT NULL, "hedef_kullanici" TEXT NOT NULL, "sebep" TEXT NOT NULL,'
                           ' "ogeler" TEXT NOT NULL, "zaman_ms" INTEGER NOT NULL)')
                db.execute("INSERT INTO sikayetler (gonderen, hedef_cihaz, hedef_kullanici, sebep, ogeler, zaman_ms)"
                           " VALUES ('g', 'h', '', 'spam', '[]', 1)")
            s = Sunucu(SUNUCU, klasor)
            try:
                with sqlite3.connect("file:%s?mode=ro" % veri, uri=True) as db:
                    self.assertEqual(db.execute("SELECT gonderen, gonderen_hesap, gonderen_kullanici, hedef_hesap "
                                                "FROM sikayetler").fetchall(), [("g", "", "", "")])
            finally:
                s.durdur()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
