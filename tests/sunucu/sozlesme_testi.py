#!/usr/bin/env python3
"""The signalling server's contract, spoken by an independent client (python3-websockets)
with literal JSON frames: registration and its key, heartbeat, relays, notices, renewal,
GET /sunucular; accounts, sign-in, the device limit and adoption, the pairing settings
backup, the profile photo and GET /avatar/, relay credentials; pairing requests, answers
and withdrawals, people search, user information and presence; and the bad frames, the
limits and what they get.

Against a kavilo-sunucu on port 0 started here, or the server KAVILO_SOZLESME_URL names
(with KAVILO_SOZLESME_CA, its certificate), for the later form with several nodes.

Usage: sozlesme_testi.py KAVILO_SUNUCU
"""

import asyncio
import base64
import hashlib
import hmac
import http.client
import json
import re
import shutil
import socket
import sqlite3
import subprocess
import time
import os
import ssl
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

SUNUCU = sys.argv[1] if len(sys.argv) > 1 else None
DIS_URL = os.environ.get("KAVILO_SOZLESME_URL")
# A server of our own is started with a short registration time; an outside one has 10 s.
KAYIT_SURESI = 10.0 if DIS_URL else 2.0


def kimlik():
    return uuid.uuid4().hex


class Sozlesme(unittest.IsolatedAsyncioTestCase):
    @classmethod
    def setUpClass(cls):
        cls.gecici = tempfile.TemporaryDirectory()
        if DIS_URL:
            cls.url, cls.ca, cls.sunucu = DIS_URL, os.environ["KAVILO_SOZLESME_CA"], None
        else:
            cls.sunucu = Sunucu(SUNUCU, cls.gecici.name, ek=["--kayit-suresi-ms", str(int(KAYIT_SURESI * 1000))])
            cls.url, cls.ca = cls.sunucu.url, cls.sunucu.sertifika
        cls.tls = ssl.create_default_context(cafile=cls.ca)

    @classmethod
    def tearDownClass(cls):
        if cls.sunucu:
            gunluk = cls.sunucu.durdur()
            assert "oturumAnahtari" not in gunluk, gunluk
        cls.gecici.cleanup()

    async def ac(self):
        return await websockets.connect(self.url, ssl=self.tls, max_size=8 * 1024 * 1024)

    async def al(self, ws, sure=3.0):
        return json.loads(await asyncio.wait_for(ws.recv(), sure))

    async def sessiz(self, ws, sure=0.4):
        """Nothing arrives on `ws` for `sure` seconds."""
        with self.assertRaises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.recv(), sure)

    async def kayitli(self, cihaz_id=None, anahtar=None):
        ws = await self.ac()
        cihaz_id = cihaz_id or kimlik()
        kayit = ('{"tip":"kayit","cihazId":"%s","oturumDestek":true,%s"kullaniciId":"%s","kullaniciAdi":"",'
                 '"cihazAdi":"Masa","platform":"pc","dil":"tr","cihazDonanimId":"h"}'
                 % (cihaz_id, ('"oturumAnahtari":"%s",' % anahtar) if anahtar else "", cihaz_id))
        await ws.send(kayit)
        onay = await self.al(ws)
        return ws, cihaz_id, onay

    # ---- Registration -----------------------------------------------------------------

    async def test_ilk_kayit_anahtar_verir_sonraki_anahtarla_kanitlar(self):
        ws, cid, onay = await self.kayitli()
        self.assertEqual(onay["tip"], "kayit_onay")
        self.assertIs(onay["oturumGecersiz"], False)
        self.assertRegex(onay["oturumAnahtari"], "^[0-9a-f]{64}$")
        self.assertEqual(onay["oturumCihazId"], cid)
        anahtar = onay["oturumAnahtari"]
        await ws.close()
        ws, _, onay = await self.kayitli(cid, anahtar)
        self.assertIs(onay["oturumGecersiz"], False)
        self.assertNotIn("oturumAnahtari", onay)
        # Someone else with the id and no key, or a wrong one: refused, and the owner stays.
        for yanlis in (None, "0" * 64):
            sahte, _, red = await self.kayitli(cid, yanlis)
            self.assertIs(red["oturumGecersiz"], True)
            self.assertNotIn("oturumAnahtari", red)
            b, bid, _ = await self.kayitli()
            await sahte.send('{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":{"asama":"x"}}' % bid)
            await self.sessiz(b)
            await b.send('{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":{"asama":"sahibe"}}' % cid)
            self.assertEqual((await self.al(ws))["veri"], {"asama": "sahibe"})
            await self.sessiz(sahte, 0.2)
            await sahte.close()
            await b.close()
        await ws.close()

    async def test_oturum_desteksiz_kayit_yalniz_baglanmamis_kimlige(self):
        ws = await self.ac()
        cid = kimlik()
        await ws.send('{"tip":"kayit","cihazId":"%s"}' % cid)
        onay = await self.al(ws)
        self.assertEqual((onay["tip"], onay["oturumGecersiz"]), ("kayit_onay", False))
        self.assertNotIn("oturumAnahtari", onay)
        await ws.close()
        # Once a key is bound, the same form is refused.
        sahip, cid2, _ = await self.kayitli()
        ws = await self.ac()
        await ws.send('{"tip":"kayit","cihazId":"%s"}' % cid2)
        self.assertIs((await self.al(ws))["oturumGecersiz"], True)
        await ws.close()
        await sahip.close()

    async def test_nabiz_ve_oturum_yenile(self):
        ws, cid, _ = await self.kayitli()
        await ws.send('{"tip":"nabiz"}')
        self.assertEqual(await self.al(ws), {"tip": "nabiz_yanit"})
        # Renewal of another id, or of a device without an account: refused.
        await ws.send('{"tip":"oturum_yenile","cihazId":"x","sifre":"parola"}')
        self.assertEqual(await self.al(ws), {"tip": "oturum_yenile_sonuc", "ok": False, "hata": "gecersiz"})
        await ws.send('{"tip":"oturum_yenile","cihazId":"%s","sifre":"parola"}' % cid)
        self.assertEqual(await self.al(ws), {"tip": "oturum_yenile_sonuc", "ok": False, "hata": "hesap"})
        await ws.send('{"tip":"yerel_adres_bildir","yerelIp":"192.168.1.20","yerelPort":34801,"altAg":"192.168.1"}')
        await self.sessiz(ws)
        await ws.close()

    # ---- Relays -----------------------------------------------------------------------

    async def test_aktarmalar_gonderen_kimligiyle_ulasir(self):
        a, aid, _ = await self.kayitli()
        b, bid, _ = await self.kayitli()
        await b.send('{"tip":"webrtc_sinyal","hedefCihazId":"%s","gonderenCihazId":"sahte",'
                     '"veri":{"asama":"senkron_teklif","sdp":"v=0\\r\\n","ic":{"n":[1,2.5,null,true]}}}' % aid)
        self.assertEqual(await self.al(a), {"tip": "webrtc_sinyal_geldi", "gonderenCihazId": bid,
                                            "veri": {"asama": "senkron_teklif", "sdp": "v=0\r\n",
                                                     "ic": {"n": [1, 2.5, None, True]}}})
        await b.send('{"tip":"ag_degisti_bildir","hedefCihazId":"%s"}' % aid)
        self.assertEqual(await self.al(a), {"tip": "ag_degisti_bildir_geldi", "gonderenCihazId": bid})
        await b.send('{"tip":"ad_bildir","hedefCihazId":"%s","yeniAd":"Salon"}' % aid)
        self.assertEqual(await self.al(a), {"tip": "ad_bildir_geldi", "gonderenCihazId": bid, "yeniAd": "Salon"})
        await b.send('{"tip":"profil_bildir","hedefCihazId":"%s"}' % aid)
        self.assertEqual(await self.al(a), {"tip": "profil_bildir_geldi", "gonderenCihazId": bid})
        # To itself, to an offline id, with wrong types: nothing is delivered to anyone.
        for cerceve in ('{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":{}}' % bid,
                        '{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":{}}' % kimlik(),
                        '{"tip":"webrtc_sinyal","hedefCihazId":5,"veri":{}}',
                        '{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":"metin"}' % aid,
                        '{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":[1]}' % aid,
                        '{"tip":"webrtc_sinyal","veri":{}}'):
            await b.send(cerceve)
        await self.sessiz(a)
        await self.sessiz(b, 0.1)
        # The connection survived them all.
        await b.send('{"tip":"nabiz"}')
        self.assertEqual((await self.al(b))["tip"], "nabiz_yanit")
        await a.close()
        await b.close()

    # ---- Bad frames -------------------------------------------------------------------

    async def test_kotu_cerceveler_atilir_baglanti_kalir(self):
        ws, _, _ = await self.kayitli()
        for cerceve in (b"\x00\x01ikili", "{bozuk", "[1,2]", "42", '"metin"', "{}", '{"tip":7}'):
            await ws.send(cerceve)
        await self.sessiz(ws)
        await ws.send('{"tip":"nabiz"}')
        self.assertEqual((await self.al(ws))["tip"], "nabiz_yanit")
        await ws.close()

    async def test_kayittan_once_gelen_atilir(self):
        a, aid, _ = await self.kayitli()
        ws = await self.ac()
        await ws.send('{"tip":"nabiz"}')
        await ws.send('{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":{"asama":"erken"}}' % aid)
        await self.sessiz(ws)
        await self.sessiz(a, 0.1)
        bid = kimlik()
        await ws.send('{"tip":"kayit","cihazId":"%s","oturumDestek":true}' % bid)
        self.assertEqual((await self.al(ws))["tip"], "kayit_onay")
        await ws.send('{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":{"asama":"sonra"}}' % aid)
        self.assertEqual((await self.al(a))["veri"], {"asama": "sonra"})
        await ws.close()
        await a.close()

    async def test_gecersiz_kimlikler_kayit_olmaz(self):
        for cihaz_id in ('""', "5", "null", '"%s"' % ("a" * 129), '"bo\u015fluk var"', '"ad sp"', '"sat\\u0131r"'):
            with self.subTest(cihaz_id=cihaz_id):
                ws = await self.ac()
                await ws.send('{"tip":"kayit","cihazId":%s,"oturumDestek":true}' % cihaz_id)
                await ws.send('{"tip":"nabiz"}')
                await self.sessiz(ws, 0.2)
                await ws.close()
        ws = await self.ac()
        await ws.send('{"tip":"kayit","cihazId":"%s","oturumDestek":true}' % ("a" * 128))
        self.assertEqual((await self.al(ws))["tip"], "kayit_onay")
        await ws.close()

    async def test_sureli_kayit_ve_ikinci_kimlik_kapatir(self):
        ws = await self.ac()
        await asyncio.wait_for(ws.wait_closed(), KAYIT_SURESI + 5)
        self.assertEqual(ws.close_code, 1008)
        ws, _, _ = await self.kayitli()
        await ws.send('{"tip":"kayit","cihazId":"%s","oturumDestek":true}' % kimlik())
        await asyncio.wait_for(ws.wait_closed(), 5)
        self.assertEqual(ws.close_code, 1008)

    async def test_buyuk_cerceve_kesilir(self):
        ws, _, _ = await self.kayitli()
        await ws.send('{"tip":"webrtc_sinyal","hedefCihazId":"x","veri":{"d":"%s"}}' % ("a" * (4 * 1024 * 1024 + 10)))
        await asyncio.wait_for(ws.wait_closed(), 10)
        self.assertEqual(ws.close_code, 1009)

    # ---- HTTP -------------------------------------------------------------------------

    def test_sunucular_listesi(self):
        adres = "https://" + self.url[len("wss://"):] + "/sunucular"
        with urllib.request.urlopen(adres, context=self.tls, timeout=5) as y:
            self.assertEqual(y.status, 200)
            govde = json.loads(y.read())
        self.assertIsInstance(govde["sunucular"], list)
        self.assertTrue(all(s.startswith("wss://") for s in govde["sunucular"]))


SIFRE = "Parola123"


class SunucuTabani(unittest.IsolatedAsyncioTestCase):
    """A server of its own for each class (the password limits count per address, and
    every client here is 127.0.0.1)."""

    ek = []

    @classmethod
    def setUpClass(cls):
        cls.gecici = tempfile.TemporaryDirectory()
        cls.sunucu = Sunucu(SUNUCU, cls.gecici.name, ek=cls.ek)
        cls.url, cls.ca = cls.sunucu.url, cls.sunucu.sertifika
        cls.tls = ssl.create_default_context(cafile=cls.ca)

    @classmethod
    def tearDownClass(cls):
        gunluk = cls.sunucu.durdur()
        if os.environ.get("KAVILO_SOZLESME_GUNLUK"):
            print(gunluk, file=sys.stderr)
        assert SIFRE not in gunluk, gunluk
        cls.gecici.cleanup()

    async def asyncSetUp(self):
        self.acik = []

    async def asyncTearDown(self):
        for ws in self.acik:
            await ws.close()

    async def ac(self):
        ws = await websockets.connect(self.url, ssl=self.tls, max_size=8 * 1024 * 1024)
        self.acik.append(ws)
        return ws

    async def al(self, ws, sure=5.0, tip=None):
        """The next frame (of kind `tip`, skipping others) as an object."""
        son = time.monotonic() + sure
        while True:
            m = json.loads(await asyncio.wait_for(ws.recv(), max(0.05, son - time.monotonic())))
            if tip is None or m["tip"] == tip:
                return m

    async def sessiz(self, ws, sure=0.4, tip=None):
        """No frame (of kind `tip`) arrives on `ws` for `sure` seconds."""
        son = time.monotonic() + sure
        while time.monotonic() < son:
            try:
                m = json.loads(await asyncio.wait_for(ws.recv(), son - time.monotonic()))
            except asyncio.TimeoutError:
                return
            self.assertFalse(tip is None or m["tip"] == tip, m)

    async def kayitli(self, cihaz_id=None, anahtar=None, donanim="h"):
        ws = await self.ac()
        cihaz_id = cihaz_id or kimlik()
        await ws.send('{"tip":"kayit","cihazId":"%s","oturumDestek":true,%s"kullaniciId":"%s","kullaniciAdi":"",'
                      '"cihazAdi":"Masa","platform":"pc","dil":"tr","cihazDonanimId":"%s","yerelIp":"192.168.1.20",'
                      '"yerelPort":34801,"altAg":"192.168.1"}'
                      % (cihaz_id, ('"oturumAnahtari":"%s",' % anahtar) if anahtar else "", cihaz_id, donanim))
        onay = await self.al(ws, tip="kayit_onay")
        return ws, cihaz_id, onay

    async def hesapli(self, ad, eposta=None, telefon="", donanim="h"):
        """A registered device with a new account: (socket, device id, key, user id)."""
        ws, cid, onay = await self.kayitli(donanim=donanim)
        await ws.send('{"tip":"hesap_olustur","cihazId":"%s","oturumDestek":true,"cihazAdi":"Masa","platform":"pc",'
                      '"cihazDonanimId":"%s","eposta":"%s","telefon":"%s","kullaniciAdi":"%s","sifre":"%s"}'
                      % (cid, donanim, eposta or ad + "@ornek.com", telefon, ad, SIFRE))
        y = await self.al(ws, tip="hesap_sonuc")
        self.assertEqual((y["ok"], y["kullaniciAdi"]), (True, ad), y)
        return ws, cid, onay["oturumAnahtari"], y["kullaniciId"]

    async def giris(self, ws, cid, kimlik_, sifre=SIFRE, donanim="h", ek=""):
        await ws.send('{"tip":"hesap_giris","cihazId":"%s","oturumDestek":true,"cihazAdi":"Masa","platform":"pc",'
                      '"cihazDonanimId":"%s","kimlik":"%s","sifre":"%s"%s}' % (cid, donanim, kimlik_, sifre, ek))
        return await self.al(ws, tip="hesap_giris_sonuc")

    def satirlar(self, sql, *degerler):
        with sqlite3.connect("file:%s?mode=ro" % self.sunucu.veri, uri=True) as db:
            return db.execute(sql, degerler).fetchall()


class HesapSozlesmesi(SunucuTabani):
    async def test_hesap_olustur_kodlari_ve_kotu_cerceveler(self):
        ws, cid, _, uid = await self.hesapli("ali", eposta="Ali@Ornek.com", telefon="+905551112233")
        self.assertRegex(uid, "^[0-9a-f]{32}$")
        b, bid, _ = await self.kayitli()
        sablon = ('{"tip":"hesap_olustur","cihazId":"%s","oturumDestek":true,"cihazAdi":"B","platform":"pc",'
                  '"cihazDonanimId":"h","eposta":%s,"telefon":%s,"kullaniciAdi":%s,"sifre":%s}')
        tablo = [
            (('"x@ornek.com"', '""', '"Ayşe"', '"%s"' % SIFRE), "kullanici_adi"),
            (('"x@ornek.com"', '""', '"al"', '"%s"' % SIFRE), "kullanici_adi"),
            (('"x@ornek"', '""', '"veli"', '"%s"' % SIFRE), "eposta"),
            (('"x@ornek.com"', '"+12"', '"veli"', '"%s"' % SIFRE), "telefon"),
            (('"x@ornek.com"', '""', '"veli"', '"zayifparola"'), "sifre_zayif"),
            (('"x@ornek.com"', '""', '"veli"', '"        "'), "sifre_zayif"),
            (('"x@ornek.com"', '""', '"ali"', '"%s"' % SIFRE), "kullanici_adi_alinmis"),
            (('"ALI@ornek.COM"', '""', '"veli"', '"%s"' % SIFRE), "eposta_alinmis"),
            (('"x@ornek.com"', '"+905551112233"', '"veli"', '"%s"' % SIFRE), "telefon_alinmis"),
            (('"x@ornek.com"', '""', '5', '"%s"' % SIFRE), "gecersiz"),
            (('"x@ornek.com"', '""', '"veli"', 'null'), "gecersiz"),
            (('["x"]', '""', '"veli"', '"%s"' % SIFRE), "gecersiz"),
        ]
        for alanlar, hata in tablo:
            with self.subTest(alanlar=alanlar):
                await b.send(sablon % ((bid,) + alanlar))
                self.assertEqual(await self.al(b), {"tip": "hesap_sonuc", "ok": False, "hata": hata})
        # Another device's id: never created for it.
        await b.send(sablon % ((cid, '"y@ornek.com"', '""', '"veli"', '"%s"' % SIFRE)))
        self.assertEqual((await self.al(b))["hata"], "gecersiz")
        # The file holds the scrypt form, never the password.
        [(ozet, eposta)] = self.satirlar("SELECT sifre_ozeti, eposta FROM hesaplar WHERE kullanici_adi = 'ali'")
        self.assertRegex(ozet, r"^scrypt\$32768\$8\$1\$[0-9a-f]{32}\$[0-9a-f]{64}$")
        self.assertEqual(eposta, "ali@ornek.com")
        with open(self.sunucu.veri, "rb") as f:
            self.assertNotIn(SIFRE.encode(), f.read())

    async def test_giris_kimlikleri_limit_ve_benimseme(self):
        a, aid, _, uid = await self.hesapli("ayse", telefon="+905550000001", donanim="hwA")
        # The account's second device, then a third that finds the account full.
        b, bid, _ = await self.kayitli(donanim="hwB")
        y = await self.giris(b, bid, "AYSE@ornek.com", donanim="hwB")
        self.assertEqual({k: y[k] for k in ("ok", "kullaniciId", "kullaniciAdi", "eposta", "telefon", "cihazLimiti",
                                            "cihazLimitiAsildi", "profilFotoVar")},
                         {"ok": True, "kullaniciId": uid, "kullaniciAdi": "ayse", "eposta": "ayse@ornek.com",
                          "telefon": "+905550000001", "cihazLimiti": 2, "cihazLimitiAsildi": False,
                          "profilFotoVar": False})
        self.assertNotIn("oturumAnahtari", y)  # its key is proven already
        self.assertEqual(sorted(c["cihazId"] for c in y["hesapCihazlari"]), sorted([aid, bid]))
        self.assertEqual(set(y["hesapCihazlari"][0]), {"cihazId", "ad", "platform", "sonGorulme", "donanimEslesme",
                                                       "cevrimici"})
        # The entry this sign-in made never reads as an earlier registration of the
        # hardware; at the next sign-in it does.
        self.assertEqual({c["cihazId"]: c["donanimEslesme"] for c in y["hesapCihazlari"]}, {aid: False, bid: False})
        y2 = await self.giris(b, bid, "ayse", donanim="hwB")
        self.assertEqual({c["cihazId"]: c["donanimEslesme"] for c in y2["hesapCihazlari"]}, {aid: False, bid: True})
        self.assertEqual(y["eslesmeler"], [])
        await b.close()
        # By phone, from a third device with B's hardware: full; B, offline, is offered.
        c, cid, _ = await self.kayitli(donanim="hwB")
        for kimlik_, sifre, hata in (("ayse", "Yanlis123", "hatali"), ("kimse", SIFRE, "hatali")):
            self.assertEqual(await self.giris(c, cid, kimlik_, sifre), {"tip": "hesap_giris_sonuc", "ok": False,
                                                                       "hata": hata})
        y = await self.giris(c, cid, "+905550000001", donanim="hwB")
        self.assertEqual((y["ok"], y["cihazLimitiAsildi"], y["benimsenecekCihazId"]), (True, True, bid))
        self.assertNotIn("benimsenecekCihazId", await self.giris(c, cid, "ayse", donanim="hwB", ek=',"yeniCihaz":true'))
        self.assertEqual((await self.giris(c, cid, "ayse", ek=',"yeniCihaz":"evet"'))["hata"], "gecersiz")
        await c.send('{"tip":"cihazlarim_sorgu"}')
        liste = await self.al(c)
        self.assertEqual((liste["tip"], liste["limit"], len(liste["cihazlar"])), ("cihazlarim_sonuc", 2, 2))
        # Adopting another account's device, or A that is online: no key.
        x, xid, _, _ = await self.hesapli("baskasi")
        for hedef in (xid, aid, "yok" + kimlik()):
            await c.send('{"tip":"cihaz_benimse","cihazId":"%s","oturumDestek":true}' % hedef)
        await self.sessiz(c, tip="oturum_anahtari")
        # Removing another account's device: refused; B (offline, own): adopted with a key.
        await c.send('{"tip":"cihaz_sil","cihazId":"%s"}' % xid)
        self.assertEqual(await self.al(c), {"tip": "cihaz_sil_sonuc", "ok": False, "hata": "yetki"})
        await c.send('{"tip":"cihaz_sil","cihazId":5}')
        self.assertEqual(await self.al(c), {"tip": "cihaz_sil_sonuc", "ok": False, "hata": "gecersiz"})
        await c.send('{"tip":"cihaz_benimse","cihazId":"%s","oturumDestek":true}' % bid)
        anahtar = await self.al(c)
        self.assertEqual((anahtar["tip"], anahtar["oturumCihazId"], anahtar["cihazId"]), ("oturum_anahtari", bid, bid))
        self.assertRegex(anahtar["oturumAnahtari"], "^[0-9a-f]{64}$")
        b2, _, onay = await self.kayitli(bid, anahtar["oturumAnahtari"])
        self.assertIs(onay["oturumGecersiz"], False)
        # Removing a device of the account frees its place.
        await c.send('{"tip":"cihaz_sil","cihazId":"%s"}' % aid)
        self.assertEqual(await self.al(c), {"tip": "cihaz_sil_sonuc", "ok": True})
        y = await self.giris(c, cid, "ayse")
        self.assertEqual((y["ok"], y["cihazLimitiAsildi"]), (True, False))

    async def test_anahtar_parola_ile_kanitlanir(self):
        a, aid, anahtar, uid = await self.hesapli("mehmet")
        await a.close()
        # The key lost: a registration without it is invalid, and a sign-in to another
        # account gets no key for A's id; the owning account's password gives a new one.
        b, _, onay = await self.kayitli(aid)
        self.assertIs(onay["oturumGecersiz"], True)
        await b.send('{"tip":"adres_sorgu","hedefCihazId":"%s"}' % aid)
        await b.send('{"tip":"kullanici_ara","sorgu":"meh"}')
        await self.sessiz(b)
        x, _, _, _ = await self.hesapli("yabanci")
        y = await self.giris(b, aid, "yabanci")
        self.assertEqual(y, {"tip": "hesap_giris_sonuc", "ok": False, "hata": "oturum"})
        await b.send('{"tip":"oturum_yenile","cihazId":"%s","sifre":"Yanlis123"}' % aid)
        self.assertEqual(await self.al(b), {"tip": "oturum_yenile_sonuc", "ok": False, "hata": "hatali"})
        await b.send('{"tip":"oturum_yenile","cihazId":"%s","sifre":"%s"}' % (aid, SIFRE))
        yeni = await self.al(b)
        self.assertEqual((yeni["tip"], yeni["oturumCihazId"]), ("oturum_anahtari", aid))
        self.assertNotEqual(yeni["oturumAnahtari"], anahtar)
        self.assertEqual(await self.al(b), {"tip": "oturum_yenile_sonuc", "ok": True})
        await b.close()
        for eski, gecersiz in ((anahtar, True), (yeni["oturumAnahtari"], False)):
            _, _, onay = await self.kayitli(aid, eski)
            self.assertIs(onay["oturumGecersiz"], gecersiz)

    async def test_hesap_alanlari_ve_durum(self):
        a, aid, _, uid = await self.hesapli("zeynep")
        await a.send('{"tip":"hesap_durum_sorgu"}')
        self.assertEqual(await self.al(a), {"tip": "hesap_durum", "ok": True, "kullaniciId": uid,
                                            "kullaniciAdi": "zeynep", "eposta": "zeynep@ornek.com",
                                            "telefonVar": False, "googleBagli": False, "profilFotoVar": False,
                                            "cihazLimiti": 2})
        await self.hesapli("alinmis", telefon="+905550000009")
        tablo = [
            ('{"tip":"telefon_degistir","telefon":"+12"}', {"tip": "telefon_degistir_sonuc", "ok": False, "hata": "telefon"}),
            ('{"tip":"telefon_degistir","telefon":"+905550000009"}',
             {"tip": "telefon_degistir_sonuc", "ok": False, "hata": "telefon_alinmis"}),
            ('{"tip":"telefon_degistir"}', {"tip": "telefon_degistir_sonuc", "ok": False, "hata": "gecersiz"}),
            ('{"tip":"telefon_degistir","telefon":"+905550000010"}', {"tip": "telefon_degistir_sonuc", "ok": True}),
            ('{"tip":"kullanici_adi_ayarla","kullaniciAdi":"Ayşe"}',
             {"tip": "kullanici_adi_sonuc", "ok": False, "hata": "kullanici_adi"}),
            ('{"tip":"kullanici_adi_ayarla","kullaniciAdi":"alinmis"}',
             {"tip": "kullanici_adi_sonuc", "ok": False, "hata": "kullanici_adi_alinmis"}),
            ('{"tip":"kullanici_adi_ayarla","kullaniciAdi":"zeyno"}', {"tip": "kullanici_adi_sonuc", "ok": True}),
            ('{"tip":"sifre_degistir","eskiSifre":"Yanlis123","yeniSifre":"Yeni12345"}',
             {"tip": "sifre_degistir_sonuc", "ok": False, "hata": "hatali"}),
            ('{"tip":"sifre_degistir","eskiSifre":"%s","yeniSifre":"kisa"}' % SIFRE,
             {"tip": "sifre_degistir_sonuc", "ok": False, "hata": "sifre_zayif"}),
            ('{"tip":"sifre_degistir","eskiSifre":"%s","yeniSifre":7}' % SIFRE,
             {"tip": "sifre_degistir_sonuc", "ok": False, "hata": "gecersiz"}),
            ('{"tip":"sifre_degistir","eskiSifre":"%s","yeniSifre":"Yeni12345"}' % SIFRE,
             {"tip": "sifre_degistir_sonuc", "ok": True}),
        ]
        for cerceve, beklenen in tablo:
            with self.subTest(cerceve=cerceve):
                await a.send(cerceve)
                self.assertEqual(await self.al(a), beklenen)
        b, bid, _ = await self.kayitli()
        self.assertEqual((await self.giris(b, bid, "zeyno", "Yeni12345"))["ok"], True)
        # Without an account: "hesap" for each, nothing for the notices.
        c, _, _ = await self.kayitli()
        for cerceve, tip in (('{"tip":"hesap_durum_sorgu"}', "hesap_durum"),
                             ('{"tip":"hesap_sil","sifre":"x"}', "hesap_sil_sonuc"),
                             ('{"tip":"telefon_degistir","telefon":"+905551234567"}', "telefon_degistir_sonuc"),
                             ('{"tip":"eslesme_ayar_sorgu"}', "eslesme_ayar_sonuc")):
            await c.send(cerceve)
            self.assertEqual(await self.al(c), {"tip": tip, "ok": False, "hata": "hesap"})
        await c.send('{"tip":"cihazlarim_sorgu"}')
        self.assertEqual(await self.al(c), {"tip": "cihazlarim_sonuc", "cihazlar": [], "limit": 2})

    async def test_ayar_yedegi_ve_profil_fotografi(self):
        a, aid, _, uid = await self.hesapli("foto")
        b, bid, _ = await self.kayitli()
        self.assertTrue((await self.giris(b, bid, "foto"))["ok"])
        await a.send('{"tip":"eslesme_ayar_sorgu"}')
        self.assertEqual(await self.al(a), {"tip": "eslesme_ayar_sonuc", "ok": True})
        await a.send('{"tip":"eslesme_ayar_yedekle","veri":{"surum":1,"esler":[{"id":"x"}],"zamanlama":{}}}')
        await a.send('{"tip":"eslesme_ayar_yedekle","veri":{"b":"%s"}}' % ("a" * (1024 * 1024)))  # refused
        await a.send('{"tip":"eslesme_ayar_yedekle","veri":[1]}')  # refused
        await b.send('{"tip":"eslesme_ayar_sorgu"}')
        self.assertEqual(await self.al(b), {"tip": "eslesme_ayar_sonuc", "ok": True,
                                            "veri": {"surum": 1, "esler": [{"id": "x"}], "zamanlama": {}}})
        # One snapshot per device: each asks its own back; a device without one gets the
        # account's newest.
        # Each backup is followed by its sender's question, so the store has it before the next.
        for istemci, esler in ((b, {"b": {}}), (a, {"a": {}}), (b, {"b2": {}})):
            await istemci.send('{"tip":"eslesme_ayar_yedekle","veri":{"surum":1,"esler":%s,"zamanlama":{}}}'
                               % json.dumps(esler))
            await istemci.send('{"tip":"eslesme_ayar_sorgu"}')
            self.assertEqual((await self.al(istemci))["veri"]["esler"], esler)
        await a.send('{"tip":"eslesme_ayar_sorgu"}')
        self.assertEqual((await self.al(a))["veri"]["esler"], {"a": {}})
        c, cid, _ = await self.kayitli()
        self.assertTrue((await self.giris(c, cid, "foto"))["ok"])
        await c.send('{"tip":"eslesme_ayar_sorgu"}')
        self.assertEqual((await self.al(c))["veri"]["esler"], {"b2": {}})
        # Photos: over the limits nothing is stored and nobody is told.
        kucuk, tam = os.urandom(3000), os.urandom(163840)
        b64 = lambda v: base64.b64encode(v).decode()
        for cerceve in ('{"tip":"profil_foto_yukle","sdBayt":"%s"}' % b64(os.urandom(512 * 1024 + 1)),
                        '{"tip":"profil_foto_yukle","sdBayt":"%s","tamBayt":"%s"}' % (b64(kucuk), b64(tam + b"x")),
                        '{"tip":"profil_foto_yukle","sdBayt":"bu base64 degil!"}',
                        '{"tip":"profil_foto_yukle","sdBayt":""}'):
            await a.send(cerceve)
        await self.sessiz(b, tip="profil_foto_degisti")
        adres = "https://" + self.url[len("wss://"):] + "/avatar/" + uid
        with self.assertRaises(urllib.error.HTTPError) as h:
            urllib.request.urlopen(adres, context=self.tls, timeout=5)
        self.assertEqual(h.exception.code, 404)
        await a.send('{"tip":"profil_foto_yukle","sdBayt":"%s","tamBayt":"%s"}' % (b64(kucuk), b64(tam)))
        self.assertEqual(await self.al(b, tip="profil_foto_degisti"), {"tip": "profil_foto_degisti"})
        await self.sessiz(a, tip="profil_foto_degisti")
        with urllib.request.urlopen(adres, context=self.tls, timeout=5) as y:
            self.assertEqual((y.status, y.headers["Content-Type"], y.read()), (200, "image/jpeg", tam))
        # An offline device of the account hears it at its next connection.
        anahtar_b = None
        await b.close()
        await a.send('{"tip":"profil_foto_yukle","sdBayt":"%s"}' % b64(kucuk))
        await asyncio.sleep(0.3)
        [(ozet,)] = self.satirlar("SELECT anahtar_ozeti FROM cihazlar WHERE cihaz_id = ?", bid)
        self.assertTrue(ozet)
        self.assertEqual(len(self.satirlar("SELECT * FROM bildirimler WHERE hedef = ?", bid)), 1)
        del anahtar_b

    async def test_turn_ayarsiz_reddedilir(self):
        ws, _, _ = await self.kayitli()
        await ws.send('{"tip":"turn_kimlik_al"}')
        self.assertEqual(await self.al(ws), {"tip": "turn_kimlik_sonuc", "ok": False, "hata": "turn_yok"})

class HesapSilme(SunucuTabani):
    async def test_hesap_sil(self):
        a, aid, _, uid = await self.hesapli("silinen")
        b, bid, _ = await self.kayitli()
        self.assertTrue((await self.giris(b, bid, "silinen"))["ok"])
        await a.send('{"tip":"hesap_sil","sifre":"Yanlis123"}')
        self.assertEqual(await self.al(a), {"tip": "hesap_sil_sonuc", "ok": False, "hata": "hatali"})
        await a.send('{"tip":"hesap_sil"}')
        self.assertEqual(await self.al(a), {"tip": "hesap_sil_sonuc", "ok": False, "hata": "gecersiz"})
        await a.send('{"tip":"hesap_sil","sifre":"%s"}' % SIFRE)
        self.assertEqual(await self.al(a), {"tip": "hesap_sil_sonuc", "ok": True})
        # The other device's connection ends; its rows, the account and its name are gone.
        await asyncio.wait_for(b.wait_closed(), 5)
        self.assertEqual(self.satirlar("SELECT count(*) FROM cihazlar WHERE cihaz_id IN (?, ?)", aid, bid), [(0,)])
        self.assertEqual(self.satirlar("SELECT count(*) FROM hesaplar WHERE hesap_id = ?", uid), [(0,)])
        c, _, _ = await self.kayitli()
        await c.send('{"tip":"kullanici_bilgi_sorgu","hedefCihazId":"%s"}' % bid)
        self.assertEqual(await self.al(c), {"tip": "kullanici_bilgi_sonuc", "hedefCihazId": bid, "bulunamadi": True})
        await c.send('{"tip":"kullanici_ara","sorgu":"silinen"}')
        self.assertEqual(await self.al(c), {"tip": "kullanici_ara_sonuc", "sonuclar": []})
        self.assertTrue((await self.hesapli("silinen"))[3])  # the name is free again


class TurnSozlesmesi(SunucuTabani):
    ek = ["--turn-url", "turn:127.0.0.1:3478", "--turn-gizli-dosya", None, "--turn-sure-s", "3600"]

    @classmethod
    def setUpClass(cls):
        cls.gizli_klasor = tempfile.TemporaryDirectory()
        yol = os.path.join(cls.gizli_klasor.name, "turn.gizli")
        with open(yol, "w") as f:
            f.write("ortak-gizli\n")
        cls.ek = [yol if e is None else e for e in TurnSozlesmesi.ek]
        super().setUpClass()

    async def test_kimlik_hmac_sha1_ile_dogrulanir(self):
        ws, cid, _ = await self.kayitli()
        once = int(time.time())
        await ws.send('{"tip":"turn_kimlik_al"}')
        y = await self.al(ws)
        self.assertEqual((y["tip"], y["ok"], y["url"], y["ttl"]), ("turn_kimlik_sonuc", True, "turn:127.0.0.1:3478", 3600))
        bitis, kullanici = y["username"].split(":", 1)
        self.assertEqual(kullanici, cid)
        self.assertTrue(once + 3600 <= int(bitis) <= int(time.time()) + 3600)
        self.assertEqual(y["credential"], base64.b64encode(
            hmac.new(b"ortak-gizli", y["username"].encode(), hashlib.sha1).digest()).decode())


class BasarisizlikSiniri(SunucuTabani):
    async def test_bes_basarisizliktan_sonra_limit(self):
        a, aid, _, _ = await self.hesapli("kilit")
        b, bid, _ = await self.kayitli()
        for _ in range(5):
            self.assertEqual((await self.giris(b, bid, "kilit", "Yanlis123"))["hata"], "hatali")
        # From this address the account is refused now, by any of its names and for any
        # request that checks its password, the right one too.
        self.assertEqual(await self.giris(b, bid, "kilit"), {"tip": "hesap_giris_sonuc", "ok": False, "hata": "limit"})
        self.assertEqual((await self.giris(b, bid, "KILIT@ornek.com"))["hata"], "limit")
        await a.send('{"tip":"oturum_yenile","cihazId":"%s","sifre":"%s"}' % (aid, SIFRE))
        self.assertEqual(await self.al(a), {"tip": "oturum_yenile_sonuc", "ok": False, "hata": "limit"})
        await a.send('{"tip":"hesap_sil","sifre":"%s"}' % SIFRE)
        self.assertEqual(await self.al(a), {"tip": "hesap_sil_sonuc", "ok": False, "hata": "limit"})
        # Each failure counts for the account from this address, for the address and for
        # the account.
        self.assertEqual(len(self.satirlar("SELECT * FROM basarisizliklar")), 15)


class EslesmeSozlesmesi(SunucuTabani):
    async def test_istek_beklemede_teslim_yanit_ve_geri_cekme(self):
        a, aid, _, auid = await self.hesapli("istekci")
        bid = kimlik()
        b, _, onay_b = await self.kayitli(bid)
        await b.close()
        # B offline: "beklemede", once stored; again and again the same request.
        istek = ('{"tip":"eslesme_istegi","hedefCihazId":"%s","kategori":"aile","cihazAdi":"Masa A",'
                 '"sifreOzet":"%s","gonderenCihazId":"sahte","gonderenKullaniciId":"sahte"}' % (bid, "ab" * 32))
        ilk = None
        for _ in range(3):
            await a.send(istek)
            y = await self.al(a)
            self.assertEqual({k: y[k] for k in ("tip", "durum", "hedefCihazId")},
                             {"tip": "eslesme_sonuc", "durum": "beklemede", "hedefCihazId": bid})
            ilk = ilk or y["eslesmeId"]
            self.assertEqual(y["eslesmeId"], ilk)
        self.assertEqual(len(self.satirlar("SELECT * FROM istekler WHERE gonderen = ?", aid)), 1)
        # B connects: one request, with the server's own sender fields.
        b, _, _ = await self.kayitli(bid, onay_b["oturumAnahtari"])
        g = await self.al(b, tip="eslesme_istegi_geldi")
        self.assertEqual({k: v for k, v in g.items() if k != "zaman"},
                         {"tip": "eslesme_istegi_geldi", "eslesmeId": ilk, "gonderenCihazId": aid,
                          "gonderenKullaniciId": auid, "gonderenKullaniciAdi": "Masa A", "gonderenHandle": "istekci",
                          "kategori": "aile", "hesapKurtarma": False, "sifreOzet": "ab" * 32})
        await self.sessiz(b, tip="eslesme_istegi_geldi")
        # Answers from a device the request was not for, or of the wrong form: ignored.
        c, _, _ = await self.kayitli()
        await c.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":true,"guvenToken":"%s"}' % (ilk, "c" * 64))
        for kotu in ('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":"evet","guvenToken":"x"}' % ilk,
                     '{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":true}' % ilk,
                     '{"tip":"eslesme_yaniti","kabul":true,"guvenToken":"x"}'):
            await b.send(kotu)
        await self.sessiz(a, tip="eslesme_sonuc")
        token = "d" * 64
        await b.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":true,"guvenToken":"%s"}' % (ilk, token))
        y = await self.al(a, tip="eslesme_sonuc")
        self.assertEqual(y, {"tip": "eslesme_sonuc", "durum": "onaylandi", "eslesmeId": ilk, "yanitlayanCihazId": bid,
                             "yanitlayanCihazAdi": "Masa", "yanitlayanKullaniciId": "", "yanitlayanHandle": "",
                             "kategori": "aile", "hedefCihazId": bid, "kurtarma": False, "guvenToken": token})
        self.assertEqual(self.satirlar("SELECT katman FROM eslesmeler"), [(1,)])
        with open(self.sunucu.veri, "rb") as f:
            self.assertNotIn(token.encode(), f.read())
        # A second answer to the same id: nothing.
        await b.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":false}' % ilk)
        await self.sessiz(a, tip="eslesme_sonuc")
        # Withdrawal reaches the target; an answer after it counts for nothing.
        await a.send('{"tip":"eslesme_istegi","hedefCihazId":"%s","kategori":"patron"}' % bid)
        self.assertEqual((await self.al(a, tip="eslesme_sonuc"))["durum"], "beklemede")
        yeni = await self.al(b, tip="eslesme_istegi_geldi")
        self.assertEqual(yeni["kategori"], "arkadas")  # an unknown category is the least trusted
        await a.send('{"tip":"eslesme_iptal","hedefCihazId":"%s"}' % bid)
        self.assertEqual(await self.al(b, tip="eslesme_iptal_geldi"),
                         {"tip": "eslesme_iptal_geldi", "eslesmeId": yeni["eslesmeId"]})
        await b.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":true,"guvenToken":"x"}' % yeni["eslesmeId"])
        await self.sessiz(a, tip="eslesme_sonuc")
        # An unknown target: refused at once, named as the responder.
        hayalet = kimlik()
        await a.send('{"tip":"eslesme_istegi","hedefCihazId":"%s","kategori":"aile"}' % hayalet)
        self.assertEqual(await self.al(a, tip="eslesme_sonuc"),
                         {"tip": "eslesme_sonuc", "hedefCihazId": hayalet, "durum": "reddedildi", "sebep": "bulunamadi",
                          "yanitlayanCihazId": hayalet})
        # Bad frames: dropped.
        for kotu in ('{"tip":"eslesme_istegi","kategori":"aile"}',
                     '{"tip":"eslesme_istegi","hedefCihazId":"%s","kategori":1}' % bid,
                     '{"tip":"eslesme_istegi","hedefCihazId":"%s","hesapKurtarma":"true"}' % bid):
            await a.send(kotu)
        await self.sessiz(a)
        await self.sessiz(b)

    async def test_kullaniciya_istek_ve_kurtarma_bayragi(self):
        a, aid, _, auid = await self.hesapli("kurtaran")
        b, bid, _ = await self.kayitli()
        self.assertTrue((await self.giris(b, bid, "kurtaran"))["ok"])
        x, xid, anahtar_x, xuid = await self.hesapli("disari")
        # A user id in hedefCihazId (as a re-sent request carries it): a request to that
        # user, delivered to every device of the account.
        await x.send('{"tip":"eslesme_istegi","hedefCihazId":"%s","kategori":"arkadas","hesapKurtarma":true}' % auid)
        y = await self.al(x, tip="eslesme_sonuc")
        self.assertEqual((y["durum"], y["hedefCihazId"], y["yanitlayanCihazAdi"]), ("beklemede", auid, "@kurtaran"))
        for ws in (a, b):
            g = await self.al(ws, tip="eslesme_istegi_geldi")
            self.assertEqual((g["gonderenCihazId"], g["hesapKurtarma"]), (xid, False))  # another account's flag
        ilk_x = g["eslesmeId"]
        # Between devices of one account the flag passes (and the requester is not asked).
        await a.send('{"tip":"eslesme_istegi","hedefKullaniciId":"%s","kategori":"kendim","hesapKurtarma":true}' % auid)
        self.assertEqual((await self.al(a, tip="eslesme_sonuc"))["durum"], "beklemede")
        g = await self.al(b, tip="eslesme_istegi_geldi")
        await self.sessiz(a, tip="eslesme_istegi_geldi")
        # Nor may it answer its own request.
        await a.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":true,"guvenToken":"%s"}' % (g["eslesmeId"], "e" * 64))
        await self.sessiz(a, tip="eslesme_sonuc")
        self.assertEqual((g["gonderenCihazId"], g["hesapKurtarma"], g["kategori"]), (aid, True, "kendim"))
        await b.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":true,"guvenToken":"%s"}' % (g["eslesmeId"], "e" * 64))
        y = await self.al(a, tip="eslesme_sonuc")
        self.assertEqual((y["durum"], y["yanitlayanCihazId"], y["yanitlayanKullaniciId"], y["kurtarma"]),
                         ("onaylandi", bid, auid, True))
        # The answer waits for an offline requester, and reaches it when it is back.
        await x.close()
        await a.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":false}' % ilk_x)
        await asyncio.sleep(0.3)
        self.assertEqual(len(self.satirlar("SELECT * FROM bildirimler WHERE hedef = ?", xid)), 1)
        x, _, _ = await self.kayitli(xid, anahtar_x)
        y = await self.al(x, tip="eslesme_sonuc")
        self.assertEqual((y["durum"], y["yanitlayanCihazId"], y["eslesmeId"]), ("reddedildi", aid, ilk_x))
        self.assertNotIn("guvenToken", y)
        self.assertEqual(len(self.satirlar("SELECT * FROM bildirimler WHERE hedef = ?", xid)), 0)

    async def test_arama_bilgi_ve_sinirlar(self):
        await self.hesapli("aliveli")
        for i in range(22):
            await self.hesapli("zz%02d" % i)
        ws, cid, _ = await self.kayitli()
        tablo = [("a%_", []), ("al", []), ("  ALIV  ", ["aliveli"]), ("zz_", []), ("zz", []),
                 ("zz0", ["zz%02d" % i for i in range(10)]), ("zz", [])]
        for sorgu, adlar in tablo:
            await ws.send(json.dumps({"tip": "kullanici_ara", "sorgu": sorgu}))
            y = await self.al(ws)
            self.assertEqual([k["kullaniciAdi"] for k in y["sonuclar"]], adlar, sorgu)
        await ws.send('{"tip":"kullanici_ara","sorgu":"zz"}')
        self.assertEqual((await self.al(ws))["sonuclar"], [])
        await ws.send('{"tip":"kullanici_ara","sorgu":"zz1"}')
        y = await self.al(ws)
        self.assertEqual(len(y["sonuclar"]), 10)
        k = y["sonuclar"][0]
        self.assertEqual(set(k), {"kullaniciId", "kullaniciAdi", "isim", "profilFotoVar", "cihazlar"})
        self.assertEqual(set(k["cihazlar"][0]), {"cihazId", "ad", "platform", "cevrimici"})
        self.assertIs(k["cihazlar"][0]["cevrimici"], False)  # online, but not for a stranger
        await ws.send('{"tip":"kullanici_ara","sorgu":"zz"}')
        self.assertEqual(len((await self.al(ws))["sonuclar"]), 0)
        await ws.send('{"tip":"kullanici_ara","sorgu":5}')
        self.assertEqual(await self.al(ws), {"tip": "kullanici_ara_sonuc", "sonuclar": []})
        # Twenty a minute: the search above was the 11th; nine more, then empty answers.
        ws2, _, _ = await self.kayitli()
        for n in range(21):
            await ws2.send('{"tip":"kullanici_ara","sorgu":"zz2"}')
            self.assertEqual(len((await self.al(ws2))["sonuclar"]), 2 if n < 20 else 0, n)
        # User information by user id, by device id; unknown ones; then the limit.
        uid = k["kullaniciId"]
        did = k["cihazlar"][0]["cihazId"]
        await ws.send('{"tip":"kullanici_bilgi_sorgu","kullaniciId":"%s"}' % uid)
        bilgi = await self.al(ws)
        self.assertEqual(bilgi, {"tip": "kullanici_bilgi_sonuc", "kullaniciId": uid, "kullaniciAdi": k["kullaniciAdi"],
                                 "isim": "", "profilFotoVar": False, "cihazlar": [{"cihazId": did, "ad": "Masa"}]})
        await ws.send('{"tip":"kullanici_bilgi_sorgu","hedefCihazId":"%s"}' % did)
        self.assertEqual(await self.al(ws), dict(bilgi, hedefCihazId=did))
        await ws.send('{"tip":"kullanici_bilgi_sorgu","kullaniciId":"yok"}')
        self.assertEqual(await self.al(ws), {"tip": "kullanici_bilgi_sonuc", "kullaniciId": "yok", "bulunamadi": True})
        await ws.send('{"tip":"kullanici_bilgi_sorgu","kullaniciId":7}')
        await self.sessiz(ws)
        for n in range(20):
            await ws.send('{"tip":"kullanici_bilgi_sorgu","kullaniciId":"%s"}' % uid)
            y = await self.al(ws)
        self.assertEqual(y, {"tip": "kullanici_bilgi_sonuc", "kullaniciId": uid, "limit": True})

    async def test_varlik_yalniz_eslesik_sorana(self):
        a, aid, _, _ = await self.hesapli("varlik1")
        b, bid, anahtar_b, _ = await self.hesapli("varlik2")
        c, cid, _ = await self.kayitli()
        gizli = {"tip": "adres_yaniti", "cevrimici": False, "uyuyor": False, "ayniAgda": False}
        # Strangers see nothing: C of B, A of B.
        for ws in (c, a):
            await ws.send('{"tip":"adres_sorgu","hedefCihazId":"%s"}' % bid)
            self.assertEqual(await self.al(ws), dict(gizli, cihazId=bid))
        # A pairing the server records: then B online, on the same network, with its address.
        await a.send('{"tip":"eslesme_istegi","hedefCihazId":"%s","kategori":"arkadas"}' % bid)
        g = await self.al(b, tip="eslesme_istegi_geldi")
        await b.send('{"tip":"eslesme_yaniti","eslesmeId":"%s","kabul":true,"guvenToken":"%s"}' % (g["eslesmeId"], "f" * 64))
        await self.al(a, tip="eslesme_sonuc")
        await self.al(a, tip="eslesme_sonuc")
        await a.send('{"tip":"adres_sorgu","hedefCihazId":"%s"}' % bid)
        self.assertEqual(await self.al(a, tip="adres_yaniti"),
                         {"tip": "adres_yaniti", "cihazId": bid, "cevrimici": True, "uyuyor": False, "ayniAgda": True,
                          "yerelIp": "192.168.1.20", "yerelPort": 34801})
        # B comes back: A hears it; C does not. Gone, B is asleep for A.
        await b.close()
        await asyncio.sleep(0.3)
        await a.send('{"tip":"adres_sorgu","hedefCihazId":"%s"}' % bid)
        y = await self.al(a, tip="adres_yaniti")
        self.assertEqual((y["cevrimici"], y["uyuyor"]), (False, True))
        b, _, _ = await self.kayitli(bid, anahtar_b)
        self.assertEqual(await self.al(a, tip="cihaz_cevrimici"), {"tip": "cihaz_cevrimici", "cihazId": bid})
        await self.sessiz(c, tip="cihaz_cevrimici")
        # Two devices that each asked about the other (a LAN pairing) see each other: C
        # asked about B at the start, B's question now makes it mutual.
        await b.send('{"tip":"adres_sorgu","hedefCihazId":"%s"}' % cid)
        self.assertIs((await self.al(b, tip="adres_yaniti"))["cevrimici"], True)
        await c.send('{"tip":"adres_sorgu","hedefCihazId":"%s"}' % bid)
        self.assertIs((await self.al(c, tip="adres_yaniti"))["cevrimici"], True)
        await c.send('{"tip":"adres_sorgu","hedefCihazId":"%s"}' % aid)
        self.assertEqual(await self.al(c, tip="adres_yaniti"), dict(gizli, cihazId=aid))
        # The bulk form: the first 500 ids, each answered; a list of anything but ids skips them.
        hedefler = [bid] + [kimlik() for _ in range(9999)]
        await c.send(json.dumps({"tip": "adres_sorgu_toplu", "hedefler": hedefler}))
        yanitlar = [await self.al(c, tip="adres_yaniti") for _ in range(500)]
        self.assertEqual([y["cihazId"] for y in yanitlar], hedefler[:500])
        self.assertIs(yanitlar[0]["cevrimici"], True)
        await self.sessiz(c, tip="adres_yaniti")
        await c.send('{"tip":"adres_sorgu_toplu","hedefler":[5,null,{"a":1}]}')
        await c.send('{"tip":"adres_sorgu_toplu","hedefler":"x"}')
        await c.send('{"tip":"adres_sorgu","hedefCihazId":5}')
        await self.sessiz(c)


class NatSozlesmesi(SunucuTabani):
    """The UDP port of the NAT test, the endpoint reports and the forwarded tests."""

    ek = ["--udp-port", "0"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.udp = int(re.search(r"UDP dinleniyor 127\.0\.0\.1:(\d+)", cls.sunucu.cikti.oku()).group(1))

    def udp_soketi(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        s.settimeout(0.3)
        self.addCleanup(s.close)
        return s

    def stun(self, s, veri=b'{"tip":"stun_istek"}'):
        s.sendto(veri, ("127.0.0.1", self.udp))
        try:
            return json.loads(s.recv(600))
        except socket.timeout:
            return None

    async def test_stun_bildirim_ve_nat_istegi(self):
        sa, sb = self.udp_soketi(), self.udp_soketi()
        self.assertEqual(self.stun(sa), {"tip": "stun_yaniti", "ip": "127.0.0.1", "port": sa.getsockname()[1]})
        # Only the exact request is answered.
        for veri in (b'{"tip": "stun_istek"}', b'{"tip":"stun_istek","x":1}', b'stun_istek', b'{"tip":"stun_istek"}' + b" " * 600):
            with self.subTest(veri=veri[:40]):
                self.assertIsNone(self.stun(sb, veri))
        a, aid, _, _ = await self.hesapli("nat")
        b, bid, _ = await self.kayitli()
        self.assertTrue((await self.giris(b, bid, "nat"))["ok"])
        # A's own endpoint is kept; one it never asked from, another's address and bad
        # forms are not.
        await a.send(json.dumps({"tip": "udp_endpoint_bildir", "ip": "127.0.0.1", "port": sa.getsockname()[1]}))
        for yanlis in ({"ip": "8.8.8.8", "port": 5}, {"ip": "127.0.0.1", "port": sb.getsockname()[1]},
                       {"ip": "127.0.0.1", "port": "x"}, {"ip": "127.0.0.1", "port": 70000}, {"ip": 5, "port": 5}):
            await a.send(json.dumps(dict(yanlis, tip="udp_endpoint_bildir")))
        # A's frames are handled in order: its heartbeat's answer comes after the reports.
        await a.send('{"tip":"nabiz"}')
        await self.al(a, tip="nabiz_yanit")
        await b.send('{"tip":"nat_test_iste","hedefCihazId":"%s"}' % aid)
        self.assertEqual(await self.al(a, tip="nat_test_istegi_geldi"),
                         {"tip": "nat_test_istegi_geldi", "gonderenCihazId": bid})
        uc = {"ip": "127.0.0.1", "port": sa.getsockname()[1]}
        self.assertEqual(await self.al(b, tip="nat_test_karsi_udp"),
                         dict(uc, tip="nat_test_karsi_udp", hedefCihazId=aid, cihazId=aid, udp=uc))
        self.assertEqual(self.satirlar("SELECT udp_ip, udp_port FROM cihazlar WHERE cihaz_id = ?", aid),
                         [("127.0.0.1", sa.getsockname()[1])])
        # Once per pair in 30 s, either way round.
        await a.send('{"tip":"nat_test_iste","hedefCihazId":"%s"}' % bid)
        await b.send('{"tip":"nat_test_iste","hedefCihazId":"%s"}' % aid)
        await self.sessiz(a, tip="nat_test_istegi_geldi")
        await self.sessiz(b, tip="nat_test_istegi_geldi")
        # A device of no account and no recorded pairing reaches nobody; nor does itself.
        c, cid, _ = await self.kayitli()
        await c.send('{"tip":"nat_test_iste","hedefCihazId":"%s"}' % aid)
        await c.send('{"tip":"nat_test_iste","hedefCihazId":"%s"}' % cid)
        await self.sessiz(a, tip="nat_test_istegi_geldi")
        await self.sessiz(c)

    async def test_kaynak_basina_hiz_siniri(self):
        s = self.udp_soketi()
        s.settimeout(0.5)
        bas = time.monotonic()
        for _ in range(60):
            s.sendto(b'{"tip":"stun_istek"}', ("127.0.0.1", self.udp))
        yanit = 0
        try:
            while True:
                s.recv(600)
                yanit += 1
        except socket.timeout:
            pass
        sure = time.monotonic() - bas
        self.assertGreaterEqual(yanit, 20)
        self.assertLessEqual(yanit, 20 + int(5 * sure) + 1)


class Saglayici:
    """oauth2-mock-server (tests/google/saglayici.js, its modules in the build's google/)
    with the claims of its next tokens in a file; `belirtec` runs the code flow against it
    for an ID token."""

    def __init__(self, klasor):
        betik = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "google", "saglayici.js")
        moduller = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(SUNUCU))), "google", "node_modules")
        self.p = None
        if not shutil.which("node") or not os.path.isdir(os.path.join(moduller, "oauth2-mock-server")):
            return
        self.iddia_dosyasi = os.path.join(klasor, "iddialar.json")
        self.iddialar({})
        self.p = subprocess.Popen(["node", betik, self.iddia_dosyasi], stdout=subprocess.PIPE, text=True,
                                  env=dict(os.environ, NODE_PATH=moduller))
        self.yayinci = json.loads(self.p.stdout.readline())["issuer"]

    def iddialar(self, d):
        with open(self.iddia_dosyasi, "w") as f:
            json.dump(d, f)

    def belirtec(self, istemci="kavilo-istemci", **iddialar):
        self.iddialar(iddialar)
        yonlendirme = "http://127.0.0.1:9/google"
        sorgu = urllib.parse.urlencode({"client_id": istemci, "redirect_uri": yonlendirme, "response_type": "code",
                                        "scope": "openid email", "nonce": "n1", "state": "s1"})
        u = urllib.parse.urlsplit(self.yayinci)
        b = http.client.HTTPConnection(u.hostname, u.port, timeout=10)
        b.request("GET", "/authorize?" + sorgu)
        kod = urllib.parse.parse_qs(urllib.parse.urlsplit(b.getresponse().getheader("Location")).query)["code"][0]
        b = http.client.HTTPConnection(u.hostname, u.port, timeout=10)
        b.request("POST", "/token", urllib.parse.urlencode({"grant_type": "authorization_code", "code": kod,
                                                            "redirect_uri": yonlendirme, "client_id": istemci}),
                  {"Content-Type": "application/x-www-form-urlencoded"})
        return json.loads(b.getresponse().read())["id_token"]

    def durdur(self):
        if self.p:
            self.p.kill()
            self.p.wait()
            self.p.stdout.close()


class GoogleSozlesmesi(SunucuTabani):
    """google_hesap_sorgu, google_bagla and googleBagli against the independent provider."""

    @classmethod
    def setUpClass(cls):
        cls.saglayici_klasoru = tempfile.TemporaryDirectory()
        cls.saglayici = Saglayici(cls.saglayici_klasoru.name)
        if not cls.saglayici.p:
            raise unittest.SkipTest("node ya da oauth2-mock-server yok: Google sözleşmesi atlandı")
        cls.ek = ["--oidc-saglayici", cls.saglayici.yayinci, "--oidc-istemci", "kavilo-istemci"]
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.saglayici.durdur()
        cls.saglayici_klasoru.cleanup()

    async def sorgu(self, ws, belirtec):
        await ws.send(json.dumps({"tip": "google_hesap_sorgu", "idToken": belirtec, "cihazDonanimId": "h"}))
        return await self.al(ws, tip="google_hesap_sonuc")

    async def bagla(self, ws, belirtec):
        await ws.send(json.dumps({"tip": "google_bagla", "idToken": belirtec}))
        return await self.al(ws, tip="google_bagla_sonuc")

    async def test_sorgu_bagla_alinmis_ve_durum(self):
        belirtec = self.saglayici.belirtec
        a, aid, _, uid = await self.hesapli("gali", eposta="gali@ornek.com")
        # By the verified e-mail: the account, not linked; an unverified one finds nothing.
        y = await self.sorgu(a, belirtec(sub="g-1", email="Gali@Ornek.com", email_verified=True))
        self.assertEqual((y["ok"], y["var"], y["bagli"], y["kullaniciAdi"], y["kullaniciId"]),
                         (True, True, False, "gali", uid))
        self.assertEqual([(c["cihazId"], c["donanimEslesme"]) for c in y["cihazlar"]], [(aid, True)])
        y = await self.sorgu(a, belirtec(sub="g-1", email="gali@ornek.com", email_verified=False))
        self.assertEqual((y["ok"], y["var"], y["kullaniciAdi"]), (True, False, ""))
        # Linking needs a signed-in connection; then (issuer, sub) leads to the account.
        b, _, _ = await self.kayitli()
        self.assertEqual(await self.bagla(b, belirtec(sub="g-1")),
                         {"tip": "google_bagla_sonuc", "ok": False, "hata": "hesap"})
        self.assertEqual(await self.bagla(a, belirtec(sub="g-1")), {"tip": "google_bagla_sonuc", "ok": True})
        y = await self.sorgu(b, belirtec(sub="g-1", email="baska@ornek.com"))
        self.assertEqual((y["var"], y["bagli"], y["kullaniciAdi"]), (True, True, "gali"))
        await a.send('{"tip":"hesap_durum_sorgu"}')
        self.assertIs((await self.al(a, tip="hesap_durum"))["googleBagli"], True)
        # The same identity for another account: "alinmis"; linking it again to its own: ok.
        c, _, _, _ = await self.hesapli("gveli")
        self.assertEqual(await self.bagla(c, belirtec(sub="g-1")),
                         {"tip": "google_bagla_sonuc", "ok": False, "hata": "alinmis"})
        self.assertTrue((await self.bagla(a, belirtec(sub="g-1")))["ok"])
        await c.send('{"tip":"hesap_durum_sorgu"}')
        self.assertIs((await self.al(c, tip="hesap_durum"))["googleBagli"], False)
        # The account's removal takes its link: the identity is free again.
        await a.send('{"tip":"hesap_sil","sifre":"%s"}' % SIFRE)
        self.assertTrue((await self.al(a, tip="hesap_sil_sonuc"))["ok"])
        self.assertEqual(self.satirlar("SELECT count(*) FROM kimlik_baglari"), [(0,)])
        self.assertTrue((await self.bagla(c, belirtec(sub="g-1")))["ok"])



class GoogleReddi(GoogleSozlesmesi):
    """Refused tokens, on a server of their own (the limit counts per address)."""

    test_sorgu_bagla_alinmis_ve_durum = None

    async def test_reddedilen_belirtecler_ve_sinir(self):
        belirtec = self.saglayici.belirtec
        a, _, _, _ = await self.hesapli("grad", eposta="grad@ornek.com")
        gecerli = belirtec(sub="g-2", email="grad@ornek.com", email_verified=True)
        bas, govde, imza = gecerli.split(".")
        bozuk = bas + "." + govde + "." + ("A" if imza[0] != "A" else "B") + imza[1:]
        simdi = int(time.time())
        tablo = [
            ("başka aud", belirtec(istemci="baska-uygulama", sub="g-2")),
            ("süresi dolmuş", belirtec(sub="g-2", exp=simdi - 120, iat=simdi - 600)),
            ("başka iss", belirtec(sub="g-2", iss="http://127.0.0.1:1")),
            ("bozuk imza", bozuk),
        ]
        for ad, b in tablo:
            with self.subTest(ad):
                y = await self.sorgu(a, b)
                self.assertEqual((y["ok"], y["hata"]), (False, "gecersiz"), ad)
        self.assertEqual(await self.bagla(a, bozuk), {"tip": "google_bagla_sonuc", "ok": False, "hata": "gecersiz"})
        self.assertEqual(self.satirlar("SELECT count(*) FROM kimlik_baglari"), [(0,)])
        # Five refused tokens from this address, as five wrong passwords: the sixth, even a
        # good one, is over the limit.
        y = await self.sorgu(a, gecerli)
        self.assertEqual((y["ok"], y["hata"]), (False, "limit"))
        gunluk = self.sunucu.cikti.oku()
        self.assertNotIn(imza, gunluk)


class SaglayicisizGoogle(SunucuTabani):
    async def test_saglayici_yoksa_google_yok(self):
        a, _, _, _ = await self.hesapli("gyok")
        for cerceve, tip in (('{"tip":"google_hesap_sorgu","idToken":"a.b.c","cihazDonanimId":"h"}', "google_hesap_sonuc"),
                             ('{"tip":"google_bagla","idToken":"a.b.c"}', "google_bagla_sonuc")):
            await a.send(cerceve)
            self.assertEqual(await self.al(a, tip=tip), {"tip": tip, "ok": False, "hata": "google_yok"})
        await a.send('{"tip":"hesap_durum_sorgu"}')
        self.assertIs((await self.al(a, tip="hesap_durum"))["googleBagli"], False)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
