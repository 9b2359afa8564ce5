#!/usr/bin/env python3
"""Accounts, a pairing request across a restart of the target, presence, the profile
photo, the device limit and relay credentials: kavilo-ag devices A, B, C (and D) with
homes of their own against the real kavilo-sunucu on loopback.

Usage: hesap_eslesme_testi.py KAVILO_SUNUCU KAVILO_AG
"""

import base64
import hashlib
import os
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

SUNUCU, AG = sys.argv[1], sys.argv[2]
SIFRE = "Parola123"
TURN_GIZLI = "turn-ortak-gizli"


class HesapEslesme(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        klasor = os.path.join(self.kok, "sunucu")
        os.mkdir(klasor)
        gizli = os.path.join(self.kok, "turn.gizli")
        with open(gizli, "w") as f:
            f.write(TURN_GIZLI + "\n")
        self.sunucu = Sunucu(SUNUCU, klasor, ek=["--turn-url", "turn:127.0.0.1:3478", "--turn-gizli-dosya", gizli])
        self.cihazlar = []

    def tearDown(self):
        for c in self.cihazlar:
            c.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def cihaz(self, ad, ip):
        c = Ag(AG, os.path.join(self.kok, ad), self.sunucu.url, self.sunucu.sertifika)
        c.ad = ad
        c.komut("ad " + ad)
        c.komut("yerelip " + ip)
        self.cihazlar.append(c)
        return c

    def baslat(self, c):
        c.komut("baslat")
        c.bekle("baslatildi")
        c.komut("durum")
        self.assertTrue(c.bekle("durum")["bagli"], c.ad)

    def satirlar(self, sql, *degerler):
        with sqlite3.connect("file:%s?mode=ro" % self.sunucu.veri, uri=True) as db:
            return db.execute(sql, degerler).fetchall()

    def satir(self, c, hedef):
        c.komut("satir " + hedef)
        return c.bekle("satir")

    def test_hesaplar_eslesme_varlik_foto_sinir_turn(self):
        a, b, cc = self.cihaz("A", "192.168.1.10"), self.cihaz("B", "192.168.1.11"), self.cihaz("C", "192.168.1.12")
        for c in (a, b, cc):
            self.baslat(c)
        a.komut("hesap ali@ornek.com ali %s" % SIFRE)
        ali = a.bekle("hesapSonuc")
        b.komut("hesap veli@ornek.com veli %s" % SIFRE)
        veli = b.bekle("hesapSonuc")
        self.assertEqual((ali["ok"], ali["kullaniciAdi"], veli["ok"]), (True, "ali", True))
        # The server keeps scrypt forms, never the passwords.
        ozetler = [r[0] for r in self.satirlar("SELECT sifre_ozeti FROM hesaplar")]
        self.assertEqual(len(ozetler), 2)
        self.assertTrue(all(o.startswith("scrypt$") for o in ozetler), ozetler)
        for yol in os.listdir(self.sunucu.klasor):
            with open(os.path.join(self.sunucu.klasor, yol), "rb") as f:
                self.assertNotIn(SIFRE.encode(), f.read(), yol)

        # C, without an account, finds "ali" once and sees nothing of B's presence.
        cc.komut("ara ali")
        self.assertEqual([k["kullaniciAdi"] for k in cc.bekle("arama")["sonuclar"]], ["ali"])
        cc.komut("adres " + b.cihaz_id)
        durum = cc.bekle("adres", kosul=lambda o: o["cihazId"] == b.cihaz_id)
        self.assertIs(durum["cevrimici"], False)
        self.assertNotIn("yerelIp", durum)

        # A asks B (family, password 4711) while B is offline: waiting, one row, and
        # still one after A comes back three times.
        b.komut("durdur")
        b.bekle("durduruldu")
        a.komut("esles %s 1 4711" % b.cihaz_id)
        self.assertEqual(a.bekle("sonuc")["durum"], "beklemede")
        for _ in range(3):
            a.komut("yeniden")
            a.bekle("yenidenBaglandi")
            self.assertEqual(a.bekle("sonuc")["durum"], "beklemede")
        self.assertEqual(len(self.satirlar("SELECT * FROM istekler")), 1)

        # B connects: one request, with the digest of A's id and the password.
        b.komut("baslat")
        istek = b.bekle("istek")
        beklenen = hashlib.sha256(("kavilo-eslesme:%s:4711" % a.cihaz_id).encode()).hexdigest()
        self.assertEqual((istek["gonderenCihazId"], istek["gonderenHandle"], istek["kategori"], istek["sifreOzet"]),
                         (a.cihaz_id, "ali", "aile", beklenen))
        self.assertEqual([o for o in b.olaylari_topla(1.0) if o["olay"] == "istek"], [])
        b.komut("kabul " + istek["eslesmeId"])
        self.assertTrue(b.bekle("kabulEdildi")["ok"])
        sonuc = a.bekle("sonuc", kosul=lambda o: o["durum"] != "beklemede")
        self.assertEqual((sonuc["durum"], sonuc["yanitlayanCihazId"], sonuc["katman"]), ("onaylandi", b.cihaz_id, 1))
        satir_a, satir_b = self.satir(a, b.cihaz_id), self.satir(b, a.cihaz_id)
        self.assertRegex(satir_a["guvenToken"], "^[0-9a-f]{64}$")
        self.assertEqual((satir_a["guvenToken"], satir_a["katman"], satir_b["katman"]), (satir_b["guvenToken"], 1, 1))
        self.assertEqual((satir_a["kullaniciId"], satir_b["kullaniciId"]), (veli["kullaniciId"], ali["kullaniciId"]))
        self.assertEqual(len(self.satirlar("SELECT * FROM eslesmeler")), 1)
        self.assertEqual(self.satirlar("SELECT count(*) FROM istekler"), [(0,)])
        with open(self.sunucu.veri, "rb") as f:
            self.assertNotIn(satir_a["guvenToken"].encode(), f.read())

        # A's question about B: online, on the same network, with its address.
        a.komut("adres " + b.cihaz_id)
        durum = a.bekle("adres", kosul=lambda o: o["cihazId"] == b.cihaz_id)
        self.assertEqual((durum["cevrimici"], durum["ayniAgda"], durum.get("yerelIp")), (True, True, "192.168.1.11"))

        # C signs in to "ali": A's photo reaches it as a notice, and /avatar/ serves it.
        cc.komut("giris ali %s" % SIFRE)
        self.assertEqual(cc.bekle("girisSonuc")["ok"], True)
        foto = os.path.join(self.kok, "foto.jpg")
        with open(foto, "wb") as f:
            f.write(b"\xff\xd8\xff" + os.urandom(20000))
        a.komut("foto " + foto)
        cc.bekle("profilFoto")
        tls = ssl.create_default_context(cafile=self.sunucu.sertifika)
        adres = "https://" + self.sunucu.url[len("wss://"):] + "/avatar/" + ali["kullaniciId"]
        with urllib.request.urlopen(adres, context=tls, timeout=5) as y, open(foto, "rb") as f:
            self.assertEqual(y.read(), f.read())

        # A further home signing in to "ali" finds it full; adopting B's id gives it no key.
        d = self.cihaz("D", "192.168.1.13")
        self.baslat(d)
        d.komut("giris ali %s" % SIFRE)
        giris = d.bekle("girisSonuc")
        self.assertEqual((giris["ok"], giris["cihazLimitiAsildi"], giris["hesapCihazlari"]), (True, True, 2))
        d.komut("benimse " + b.cihaz_id)
        benim = d.bekle("benimsendi", sure=30)
        self.assertEqual(benim["cihazId"], b.cihaz_id)
        self.assertNotEqual(benim["oturumCihazId"], b.cihaz_id)

        # Relay credentials: two calls, one request, an HMAC-SHA1 that openssl confirms.
        a.komut("turn")
        turn = a.bekle("turn")
        self.assertIsNotNone(turn["a"])
        self.assertEqual(turn["a"], turn["b"])
        kullanici = turn["a"]["username"]
        self.assertEqual(kullanici.split(":", 1)[1], ali["kullaniciId"])
        hmac_ = subprocess.run(["openssl", "dgst", "-sha1", "-hmac", TURN_GIZLI, "-binary"], input=kullanici.encode(),
                               capture_output=True, check=True).stdout
        self.assertEqual(turn["a"]["credential"], base64.b64encode(hmac_).decode())
        gunluk = self.sunucu.durdur()
        self.assertEqual(gunluk.count("turn_kimlik: " + a.cihaz_id), 1)
        self.assertIn("cihaz_benimse reddedildi: " + b.cihaz_id, gunluk)
        self.assertNotIn(SIFRE, gunluk)
        for c in self.cihazlar:
            self.assertNotIn(SIFRE, c.bitir())

    def test_benimseyen_yeni_kimlik_hesapta_yer_tutmaz(self):
        # "ali" has one device, away. A fresh installation signs in (its id joins the
        # account, one place left) and takes over the away device: its own id leaves the
        # account again, so the account holds the one device it had.
        a, e = self.cihaz("A", "192.168.1.10"), self.cihaz("E", "192.168.1.14")
        self.baslat(a)
        a.komut("hesap ali@ornek.com ali %s" % SIFRE)
        ali = a.bekle("hesapSonuc")
        a.komut("durdur")
        a.bekle("durduruldu")
        self.baslat(e)
        e.komut("giris ali %s" % SIFRE)
        giris = e.bekle("girisSonuc")
        self.assertEqual((giris["ok"], giris["cihazLimitiAsildi"], giris["hesapCihazlari"]), (True, False, 2))
        hesaptakiler = "SELECT cihaz_id FROM cihazlar WHERE hesap_id = ? ORDER BY cihaz_id"
        self.assertEqual(self.satirlar(hesaptakiler, ali["kullaniciId"]), sorted([(a.cihaz_id,), (e.cihaz_id,)]))
        e.komut("benimse " + a.cihaz_id)
        benim = e.bekle("benimsendi", sure=30)
        self.assertEqual((benim["cihazId"], benim["oturumCihazId"]), (a.cihaz_id, a.cihaz_id))
        son = time.time() + 30
        while self.satirlar(hesaptakiler, ali["kullaniciId"]) != [(a.cihaz_id,)] and time.time() < son:
            time.sleep(0.1)
        self.assertEqual(self.satirlar(hesaptakiler, ali["kullaniciId"]), [(a.cihaz_id,)])
        self.assertIn("benimseyen kimlik hesaptan çıkarıldı: " + e.cihaz_id, self.sunucu.durdur())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
