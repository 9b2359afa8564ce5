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
  session and raise the connection version (a session B opened to A ends by ICE); A's rail
  shows B's card reachable over the internet while connected and during the 8 s grace after
  the last session ended, unreachable after it (red, or asleep
  as the server reports it), in pictures light and dark in CIKTI whose band colour, read
  back with ffmpeg, is that state's.

Usage: webrtc_kavilo_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU CIKTI
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
TOKEN = "ortak-guven-anahtari-2"
# The health pass runs every 20 s and probes a session idle for 20 s; its probe waits 5 s.
SAGLIK_S = 20 + 20 + 5
# A device seen connected shows as unreachable only this long after.
KIRMIZI_S = 8
# A dead peer's session ends by ICE (libnice's keepalive checks) within this long.
ICE_OLUM_S = 75


# The band colours of the states (cihaz_baglanti_durumu.cpp), as the rail paints them.
DURUM_RENKLERI = {"yok": (0xC6, 0x28, 0x28), "lan": (0x2E, 0x7D, 0x32), "internet": (0x19, 0x76, 0xD2),
                  "uyuyor": (0x64, 0xB5, 0xF6)}


def _ortalama(yol, x, y, w, h):
    """The mean colour (r, g, b) of a part of the picture at `yol`, as ffmpeg decodes it."""
    ham = subprocess.run(["ffmpeg", "-v", "error", "-i", yol, "-vf", "crop=%d:%d:%d:%d" % (w, h, x, y), "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    n = len(ham) // 3
    return tuple(sum(ham[i::3]) / n for i in range(3))


def kart_durumu(yol, kart):
    """The state whose colour tints the top band of a card [x, y, w, h] in the picture: the
    band (right of the name) against the card's untinted lower part, compared by direction
    with each state's colour over that surface; with the colours read."""
    x, y, w, h = kart
    ust = _ortalama(yol, x + w // 2, y + 3, w // 2 - 16, 5)
    alt = _ortalama(yol, x + w // 2, y + h - 8, w // 2 - 16, 4)
    fark = [u - a for u, a in zip(ust, alt)]

    def benzerlik(renk):
        yon = [c - a for c, a in zip(renk, alt)]
        olcu = (sum(f * f for f in fark) * sum(v * v for v in yon)) ** 0.5
        return sum(f * v for f, v in zip(fark, yon)) / olcu if olcu else -1

    en_iyi = max(DURUM_RENKLERI, key=lambda d: benzerlik(DURUM_RENKLERI[d]))
    return (en_iyi if benzerlik(DURUM_RENKLERI[en_iyi]) > 0.9 else None), ust, alt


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

    def ray_resmi(self, a, b, tur, ad):
        """A picture of A's window in theme `tur` saved as CIKTI/ad: the state B's card on the
        rail showed in it and the colour of its band read back from the file."""
        os.makedirs(CIKTI, exist_ok=True)
        yol = os.path.join(CIKTI, ad)
        a.komut("ekran %s %s %s" % (b.cihaz_id, tur, yol))
        e = a.bekle("ekran", 30)
        self.assertTrue(e["ok"] and "kart" in e, e)
        e["resimdeki"], e["bant"], e["yuzey"] = kart_durumu(yol, e["kart"])
        return e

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
        bagli = self.ray_resmi(a, b, "acik", "webrtc_ray_bagli_acik.png")
        self.assertEqual((bagli["durum"], bagli["resimdeki"]), ("internet", "internet"), bagli)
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
        # A session B opened to A (its own passes reconnect it at any time) ends by ICE: a
        # dead peer fails libnice's keepalive checks within about 50 s. Until then B counts
        # as connected, so the grace below runs from the later of the two ends.
        son = olduruldu + ICE_OLUM_S
        sunucu_bitti = None
        while time.time() < son:
            a.komut("oturum " + b.cihaz_id)
            if a.bekle("oturum")["sunucuOturumlari"] == 0:
                sunucu_bitti = time.time()
                break
            time.sleep(0.5)
        self.assertIsNotNone(sunucu_bitti, a.gunluk()[-6000:])
        # Within the grace B still shows as reachable.
        gecis = self.ray_resmi(a, b, "acik", "webrtc_ray_kapandi_acik.png")
        bitti = max(kapandi, sunucu_bitti)
        if time.time() - bitti < KIRMIZI_S - 1:
            self.assertNotEqual(gecis["durum"], "yok", gecis)
        self.assertEqual(gecis["resimdeki"], gecis["durum"], gecis)
        a.komut("oturum " + b.cihaz_id)
        self.assertGreater(a.bekle("oturum")["surum"], durum["surum"])
        # After it the internet sync calls B unreachable and the rail shows it so, light and
        # dark: red, or asleep when the server reports B asleep (kavilo-sunucu does for a
        # device seen within a day), the band's colour in the picture that state's.
        time.sleep(max(0.0, bitti + KIRMIZI_S + 1 - time.time()))
        a.komut("oturum " + b.cihaz_id)
        son_durum = a.bekle("oturum")
        self.assertTrue(son_durum["kirmizi"], (son_durum, a.gunluk()[-4000:]))
        for tur in ("acik", "koyu"):
            r = self.ray_resmi(a, b, tur, "webrtc_ray_erisilemez_%s.png" % tur)
            self.assertIn(r["durum"], ("yok", "uyuyor"), r)
            self.assertEqual(r["resimdeki"], r["durum"], r)
        self.assertTrue("yoklama yanıtsız — oturum kapatılıyor" in a.gunluk() or "ICE failed" in a.gunluk(),
                        a.gunluk()[-4000:])
        for p in (a, b):
            self.assertNotIn(TOKEN, p.gunluk())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
