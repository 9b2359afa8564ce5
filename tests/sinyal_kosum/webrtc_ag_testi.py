#!/usr/bin/env python3
"""Two kavilo-ag devices A and B, paired by their rows (one trust token, layer 0), reach
each other over WebRTC through the real kavilo-sunucu in a network namespace of the
test's own: B's channel to A authenticates, a 5 MiB text goes to A's echo and comes back
whole in frames under the channel's limit, six parallel borrowers get four channels with
at most three ordinary loans, in order. Then through the test's own coturn with ICE
forced to relay, over UDP and again over TCP.

Usage: webrtc_ag_testi.py KAVILO_SUNUCU KAVILO_AG
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from sinyal_surecleri import Ag, Sunucu  # noqa: E402

SUNUCU, AG = sys.argv[1], sys.argv[2]
TOKEN = "ortak-guven-anahtari-1"
BES_MIB = 5 * 1024 * 1024


class WebrtcAg(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        self.sunucu = None
        self.turn = None
        self.cihazlar = []

    def tearDown(self):
        for c in self.cihazlar:
            c.bitir()
        if self.sunucu:
            self.sunucu.durdur()
        if self.turn:
            self.turn.durdur()
        self.gecici.cleanup()

    def sunucu_baslat(self, turn_url=None):
        klasor = os.path.join(self.kok, "sunucu")
        os.makedirs(klasor, exist_ok=True)
        ek = ["--turn-url", turn_url, "--turn-gizli-dosya", self.turn.gizli_dosya] if turn_url else []
        self.sunucu = Sunucu(SUNUCU, klasor, ek=ek, adres=wo.ADRES)

    def cihaz(self, ad, ortam=None):
        c = Ag(AG, os.path.join(self.kok, ad), self.sunucu.url, self.sunucu.sertifika, ortam)
        c.ad = ad
        c.komut("ad " + ad)
        c.komut("baslat")
        c.bekle("baslatildi")
        self.cihazlar.append(c)
        return c

    def esle(self, a, b, token=TOKEN):
        a.komut("esle %s %s 0" % (b.cihaz_id, token))
        a.bekle("eslendi")
        b.komut("esle %s %s 0" % (a.cihaz_id, token))
        b.bekle("eslendi")
        self.gorusun(a, b)

    def gorusun(self, a, b):
        """The server shows two devices without an account each other's presence once each
        has asked for the other."""
        a.komut("adres " + b.cihaz_id)
        a.bekle("adres", kosul=lambda o: o["cihazId"] == b.cihaz_id)
        b.komut("adres " + a.cihaz_id)
        self.assertTrue(b.bekle("adres", kosul=lambda o: o["cihazId"] == a.cihaz_id)["cevrimici"])

    def gunluk(self, c):
        return "".join(c.gunluk)

    def yanki(self, b, a):
        b.komut("yanki %s %d" % (a.cihaz_id, BES_MIB))
        y = b.bekle("yanki", sure=120)
        self.assertTrue(y["ok"] and y["yetkili"], y)
        self.assertEqual((y["donen"], y["ayni"]), (BES_MIB, True), y)
        # Every message that arrived fits the negotiated limit; the echo came in frames.
        self.assertGreater(y["sinir"], 0, y)
        self.assertLessEqual(y["enBuyukIleti"], y["sinir"], y)
        self.assertGreater(y["iletiler"], BES_MIB // y["sinir"], y)
        return y

    def test_dogrudan_kanal_yanki_ve_havuz(self):
        self.sunucu_baslat()
        a, b = self.cihaz("A"), self.cihaz("B")
        self.esle(a, b)
        b.komut("kanal " + a.cihaz_id)
        k = b.bekle("kanal", sure=60)
        self.assertTrue(k["ok"] and k["yetkili"], k)
        self.assertEqual(k["etiket"], "senkron0")
        b.bekle("kanalOzet")
        wo.gunlukte_bekle(lambda: self.gunluk(b), "ICE bağlandı — seçilen çift: yerel=host, uzak=host", 20, "B")
        wo.gunlukte_bekle(lambda: self.gunluk(a), "auth onaylandı", 20, "A")

        self.yanki(b, a)

        b.komut("kanal %s --paralel 6" % a.cihaz_id)
        ozet = b.bekle("kanalOzet", sure=90)
        self.assertEqual(ozet["kanalSayisi"], 4, ozet)
        self.assertLessEqual(ozet["enCokSiradan"], 3, ozet)
        self.assertEqual(ozet["sira"], list(range(6)), ozet)
        self.assertEqual((ozet["yetkili"], ozet["red"]), (6, False), ozet)

        # A third device whose row A does not hold: its offer builds nothing on A.
        c = self.cihaz("C")
        c.komut("esle %s %s 0" % (a.cihaz_id, TOKEN))
        c.bekle("eslendi")
        self.gorusun(a, c)
        a.komut("oturum " + b.cihaz_id)
        once = a.bekle("oturum")["sunucuOturumlari"]
        c.komut("kanal " + a.cihaz_id)
        self.assertFalse(c.bekle("kanal", sure=70)["ok"])
        a.komut("oturum " + c.cihaz_id)
        sonra = a.bekle("oturum")
        self.assertEqual((once, sonra["sunucuOturumlari"]), (1, 1), sonra)
        self.assertNotIn("%s galeri sorgusu için bağlanıyor" % c.cihaz_id, self.gunluk(a))
        for t in (a, b, c):
            self.assertNotIn(TOKEN, self.gunluk(t))

    def relay(self, tcp):
        self.turn = wo.Turn(self.kok)
        self.sunucu_baslat(self.turn.url(tcp))
        ortam = {"KAVILO_ICE_YALNIZ_RELAY": "1"}
        a, b = self.cihaz("A", ortam), self.cihaz("B", ortam)
        self.esle(a, b)
        b.komut("kanal " + a.cihaz_id)
        k = b.bekle("kanal", sure=60)
        self.assertTrue(k["ok"] and k["yetkili"], (k, self.gunluk(b)[-4000:]))
        wo.gunlukte_bekle(lambda: self.gunluk(b), "(TURN relay kullanıldı)", 20, "B")
        wo.gunlukte_bekle(lambda: self.gunluk(a), "auth onaylandı", 20, "A")
        self.yanki(b, a)

    def test_turn_relay_udp(self):
        self.relay(False)

    def test_turn_relay_tcp(self):
        self.relay(True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
