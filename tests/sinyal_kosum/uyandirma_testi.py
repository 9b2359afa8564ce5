#!/usr/bin/env python3
"""Push wake-ups end to end, in a network namespace of the test's own: kavilo-sunucu with
--push-kayit (the test plays the push service), two real kavilo A and B, their pairing
recorded on the server. With A's window closed, B's `kanal A` gives one "uyan" line for
A (one within a minute); the test pipes it to `kavilo --arkaplan-mesaji` under A's home:
the headless run connects, B authenticates on it, and the run ends once B has been gone
for its quiet time; `kavilo --basiz` started by hand (no display) runs the same way.
A second run of each is taken over by a window started meanwhile (QUIT), which opens the
database without an error.

Usage: uyandirma_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Sunucu  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU = map(os.path.abspath, sys.argv[1:5])
TOKEN = "uyandirma-anahtari"


class Uyandirma(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.kayit = os.path.join(self.kok, "push.jsonl")
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"), adres=wo.ADRES,
                             ek=["--push-kayit", self.kayit])
        self.programlar = []
        self.kosular = []

    def tearDown(self):
        for p in self.kosular:
            if p.poll() is None:
                p.kill()
                p.wait()
        for p in self.programlar:
            p.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def program(self, harf, kimlik, lan, **k):
        p = Kavilo(KAVILO, KOSUCU, self.kok, harf, kimlik, self.sunucu, lan, **k)
        self.programlar.append(p)
        return p

    def itmeler(self):
        if not os.path.exists(self.kayit):
            return []
        with open(self.kayit) as f:
            return [json.loads(s) for s in f if s.strip()]

    def basiz(self, a, itme, ad):
        """A headless run of A: the push `itme` piped to `kavilo --arkaplan-mesaji`, or, with
        no push, `kavilo --basiz` as a timer starts it (no display, no platform named)."""
        if itme is None:
            arg = ["--basiz"]
            ortam = {k: v for k, v in a.ortam.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        else:
            arg, ortam = ["--arkaplan-mesaji"], a.ortam
        with open(os.path.join(self.kok, ad + ".log"), "w") as gunluk:
            p = subprocess.Popen([KAVILO, *arg], env=ortam, cwd=a.ev, stdin=subprocess.PIPE,
                                 stdout=gunluk, stderr=subprocess.STDOUT)
        if itme is not None:
            p.stdin.write(json.dumps({"data": itme["data"]}).encode())
        p.stdin.close()
        self.kosular.append(p)
        def oku():
            with open(os.path.join(self.kok, ad + ".log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        return p, oku

    def test_uyan_basiz_kosu_ve_pencere_devralir(self):
        a = self.program("A", "a6a6a6a6a6a6a6a6a6a6a6a6a6a6a6a6", "127.0.0.41")
        b = self.program("B", "b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7", "127.0.0.42")
        for x, y in ((a, b), (b, a)):
            x.komut("esle %s %s 0" % (y.cihaz_id, TOKEN))
            x.bekle("eslendi")
        for x, y in ((a, b), (b, a)):
            x.komut("kanal " + y.cihaz_id)
            x.bekle("kanalOzet", 90)

        # The pairing as the server records it; A's window closes, B starts again (so no
        # session of before is left).
        for p in (a, b):
            p.bitir()
            self.programlar.remove(p)
        port = self.sunucu.port
        self.sunucu.durdur()
        with sqlite3.connect(self.sunucu.veri) as v:
            v.execute('INSERT OR REPLACE INTO "eslesmeler" ("cihaz_a", "cihaz_b", "katman") VALUES (?, ?, 0)',
                      (a.cihaz_id, b.cihaz_id))
        self.sunucu.baslat(port)
        b = self.program("B", b.cihaz_id, "127.0.0.42", ev_hazir=True)

        b.komut("kanal " + a.cihaz_id)
        b.bekle("kanalOzet", 90)
        son = time.time() + 20
        while not self.itmeler() and time.time() < son:
            time.sleep(0.1)
        b.komut("kanal " + a.cihaz_id)
        b.bekle("kanalOzet", 90)
        itmeler = self.itmeler()
        self.assertEqual(len(itmeler), 1, itmeler)
        self.assertEqual(itmeler[0]["hedefCihazId"], a.cihaz_id)
        self.assertEqual(itmeler[0]["data"]["tip"], "uyan")
        self.assertEqual(os.stat(self.kayit).st_mode & 0o777, 0o600)

        # The push handed to the program, then `kavilo --basiz` started by hand: each a
        # headless run that B authenticates on, ending 45 s after B has gone.
        for i, (itme, ad) in enumerate(((itmeler[0], "itme"), (None, "basiz"))):
            with self.subTest(kosu=ad):
                if i:
                    b = self.program("B", b.cihaz_id, "127.0.0.42", ev_hazir=True)
                kosu, oku = self.basiz(a, itme, ad + "1")
                wo.gunlukte_bekle(oku, "Başsız uyandırma: çekirdek kuruluyor", 60, ad)
                son = time.time() + 90
                while True:
                    b.komut("kanal " + a.cihaz_id)
                    k = b.bekle("kanal", 90)
                    b.bekle("kanalOzet", 30)
                    if k["ok"] and k["yetkili"]:
                        break
                    self.assertLess(time.time(), son, oku()[-4000:])
                    time.sleep(2)
                wo.gunlukte_bekle(oku, "auth onaylandı", 20, ad)
                # B's channel holds the run past its quiet time of 45 s.
                self.assertIsNone(kosu.poll(), oku()[-3000:])
                gitti = time.time()
                b.bitir()
                self.programlar.remove(b)
                kosu.wait(240)
                sure = time.time() - gitti
                self.assertGreaterEqual(sure, 44, oku()[-3000:])
                self.assertIn("Başsız uyandırma: kapanıyor", oku())
                self.assertIn("Başsız uyandırma: bitti", oku())
                self.assertEqual(kosu.returncode, 0)

        # Another run of each kind; a window started meanwhile takes over.
        for itme, ad in ((itmeler[0], "itme"), (None, "basiz")):
            with self.subTest(devir=ad):
                kosu2, oku2 = self.basiz(a, itme, ad + "2")
                wo.gunlukte_bekle(oku2, "Başsız uyandırma: çekirdek kuruluyor", 60, ad + " 2")
                pencere = self.program("A", a.cihaz_id, "127.0.0.41", ev_hazir=True,
                                       ek_ortam={"KAVILO_TEKIL_PORT": a.ortam["KAVILO_TEKIL_PORT"]})
                kosu2.wait(30)
                self.assertEqual(kosu2.returncode, 0, oku2()[-3000:])
                self.assertIn("QUIT → pencere devralıyor", oku2())
                self.assertIn("Başsız uyandırma: bitti", oku2())
                gunluk = pencere.gunluk()
                self.assertIn("penceresiz kopya (BASIZ) çalışıyor → QUIT gönderiliyor.", gunluk)
                self.assertNotIn("database is locked", gunluk)
                self.assertNotIn("veritabanı açılamadı", gunluk)
                pencere.komut("oturum " + b.cihaz_id)
                pencere.bekle("oturum")
                pencere.bitir()
                self.programlar.remove(pencere)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
