#!/usr/bin/env python3
"""Two real kavilo programs A and B (offscreen, homes of their own finished by the sync
harness, no LAN road between them) driven on standard input (KAVILO_AG_KOMUTLARI=1)
against the real kavilo-sunucu in a network namespace of the test's own, their rows
seeded with `esle` (one trust token, layer 0):

- B's `kanal A` connects host to host and A approves its authentication;
- six parallel borrowers get four channels, at most three ordinary loans, in order;
- an offer from a kavilo-ag C that A holds no row for builds nothing on A;
- A changes B's token: B's next probe gets senkron_red and B closes its session;
- A's own session to B: B killed (SIGKILL), A's health pass and its 5 s probe close the
  session and raise the connection version.

Usage: webrtc_kavilo_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import os
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU = map(os.path.abspath, sys.argv[1:5])
TOKEN = "ortak-guven-anahtari-2"
# The health pass runs every 20 s and probes a session idle for 20 s; its probe waits 5 s.
SAGLIK_S = 20 + 20 + 5


class WebrtcKavilo(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"), adres=wo.ADRES)
        self.programlar = []

    def tearDown(self):
        for p in self.programlar:
            p.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def program(self, harf, kimlik, lan):
        p = Kavilo(KAVILO, KOSUCU, self.kok, harf, kimlik, self.sunucu, lan)
        self.programlar.append(p)
        return p

    def test_iki_program_kanal_havuz_red_ve_olum(self):
        a = self.program("A", "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", "127.0.0.21")
        b = self.program("B", "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2", "127.0.0.22")
        a.komut("esle %s %s 0" % (b.cihaz_id, TOKEN))
        b.komut("esle %s %s 0" % (a.cihaz_id, TOKEN))
        a.bekle("eslendi")
        b.bekle("eslendi")

        # The server shows devices without an account each other's presence once each has
        # asked for the other: A asks first (B has not asked yet, so A finds it offline).
        a.komut("kanal " + b.cihaz_id)
        self.assertFalse(a.bekle("kanal", 30)["ok"])
        a.bekle("kanalOzet")

        b.komut("kanal " + a.cihaz_id)
        k = b.bekle("kanal", 90)
        self.assertTrue(k["ok"] and k["yetkili"], k)
        b.bekle("kanalOzet")
        wo.gunlukte_bekle(b.gunluk, "ICE bağlandı — seçilen çift: yerel=host, uzak=host", 20, "B")
        wo.gunlukte_bekle(a.gunluk, "auth onaylandı", 20, "A")

        b.komut("kanal %s --paralel 6" % a.cihaz_id)
        ozet = b.bekle("kanalOzet", 90)
        self.assertEqual(ozet["kanalSayisi"], 4, ozet)
        self.assertLessEqual(ozet["enCokSiradan"], 3, ozet)
        self.assertEqual(ozet["sira"], list(range(6)), ozet)
        self.assertEqual(ozet["yetkili"], 6, ozet)

        # A kavilo-ag C with a row for A, but none on A: its offer builds nothing there.
        c = Ag(AG, os.path.join(self.kok, "C"), self.sunucu.url, self.sunucu.sertifika)
        try:
            c.komut("baslat")
            c.bekle("baslatildi")
            c.komut("esle %s %s 0" % (a.cihaz_id, TOKEN))
            c.bekle("eslendi")
            # A's question first (C is not shown to it yet: nothing is built), then C's.
            a.komut("kanal " + c.cihaz_id)
            a.bekle("kanalOzet", 30)
            c.komut("kanal " + a.cihaz_id)
            self.assertFalse(c.bekle("kanal", sure=70)["ok"])
            a.komut("oturum " + c.cihaz_id)
            self.assertEqual(a.bekle("oturum")["sunucuOturumlari"], 1)
            self.assertNotIn("%s galeri sorgusu için bağlanıyor" % c.cihaz_id, a.gunluk())
        finally:
            c.bitir()

        # A changes B's token: B's idle session is probed, refused and closed (A's own
        # session to B, sending the new token, likewise).
        a.komut("esle %s yeni-anahtar 0" % b.cihaz_id)
        a.bekle("eslendi")
        wo.gunlukte_bekle(b.gunluk, "yanıt geldi: senkron_red", SAGLIK_S + 10, "B")
        son = time.time() + 10
        while True:
            b.komut("oturum " + a.cihaz_id)
            if not b.bekle("oturum")["istemci"] or time.time() > son:
                break
            time.sleep(0.2)
        b.komut("oturum " + a.cihaz_id)
        self.assertFalse(b.bekle("oturum")["istemci"])

        # The token back; A's own session to B, then B dies: A's health pass and probe
        # close A's session and raise the version.
        a.komut("esle %s %s 0" % (b.cihaz_id, TOKEN))
        a.bekle("eslendi")
        a.komut("kanal " + b.cihaz_id)
        self.assertTrue(a.bekle("kanal", 90)["yetkili"])
        a.bekle("kanalOzet")
        a.komut("oturum " + b.cihaz_id)
        durum = a.bekle("oturum")
        self.assertTrue(durum["istemci"], durum)
        os.kill(b.p.pid, signal.SIGKILL)
        b.p.wait()
        olduruldu = time.time()
        son = olduruldu + SAGLIK_S + 5
        kapandi = None
        while time.time() < son:
            a.komut("oturum " + b.cihaz_id)
            if not a.bekle("oturum")["istemci"]:
                kapandi = time.time()
                break
            time.sleep(0.5)
        self.assertIsNotNone(kapandi, a.gunluk()[-6000:])
        a.komut("oturum " + b.cihaz_id)
        self.assertGreater(a.bekle("oturum")["surum"], durum["surum"])
        self.assertTrue("yoklama yanıtsız — oturum kapatılıyor" in a.gunluk() or "ICE failed" in a.gunluk(),
                        a.gunluk()[-4000:])
        for p in (a, b):
            self.assertNotIn(TOKEN, p.gunluk())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
