#!/usr/bin/env python3
"""The signalling server's contract, spoken by an independent client (python3-websockets)
with literal JSON frames: registration and its key, heartbeat, relays, notices, the
refused renewal, GET /sunucular, and the bad frames and what they get.

Against a kavilo-sunucu on port 0 started here, or the server KAVILO_SOZLESME_URL names
(with KAVILO_SOZLESME_CA, its certificate), for the later form with several nodes.

Usage: sozlesme_testi.py KAVILO_SUNUCU
"""

import asyncio
import json
import os
import ssl
import sys
import tempfile
import unittest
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
        ws, _, _ = await self.kayitli()
        await ws.send('{"tip":"nabiz"}')
        self.assertEqual(await self.al(ws), {"tip": "nabiz_yanit"})
        await ws.send('{"tip":"oturum_yenile","cihazId":"x","sifre":"parola"}')
        self.assertEqual(await self.al(ws), {"tip": "oturum_yenile_sonuc", "ok": False})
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
