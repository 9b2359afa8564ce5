#!/usr/bin/env python3
"""The signalling server under attack from one address, with a rightful client on
another: parallel password guesses, and a flood of connections that never finish their
handshake. Clients bind their sockets to addresses of 127/8 (all loopback on Linux), so
the server sees each as a separate address.

Usage: saldiri_testi.py KAVILO_SUNUCU
"""

import asyncio
import json
import os
import resource
import socket
import ssl
import sys
import tempfile
import time
import unittest
import uuid

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

SUNUCU = sys.argv[1] if len(sys.argv) > 1 else None
SIFRE = "Parola123"
SALDIRGAN, SAHIP, BASKA = "127.0.0.2", "127.0.0.3", "127.0.0.4"


def kimlik():
    return uuid.uuid4().hex


def tanitim_mesaji():
    """The first flight of a TLS client (its ClientHello), made once and sent by every
    half-handshake: the server answers it and waits for the rest, which never comes."""
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname, ctx.verify_mode = False, ssl.CERT_NONE
    gelen, giden = ssl.MemoryBIO(), ssl.MemoryBIO()
    nesne = ctx.wrap_bio(gelen, giden)
    try:
        nesne.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return giden.read()


def yari_el_sikismalar(kaynak, port, n, mesaj):
    """`n` connections from `kaynak` to the server, each sent `mesaj` and then held: the
    sockets (closed with a reset, so no TIME_WAIT piles up between rounds)."""
    soketler = []
    for _ in range(n):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        s.setsockopt(socket.IPPROTO_IP, 24, 1)  # IP_BIND_ADDRESS_NO_PORT: the port at connect
        s.bind((kaynak, 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        soketler.append(s)
    for s in soketler:
        try:
            s.setblocking(True)
            s.settimeout(2)
            s.sendall(mesaj)
        except OSError:
            pass
    return soketler


def dosya_sayisi(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class SaldiriTabani(unittest.IsolatedAsyncioTestCase):
    ek = []

    @classmethod
    def setUpClass(cls):
        yumusak, sert = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (sert, sert))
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
        await asyncio.gather(*(ws.close() for ws in self.acik), return_exceptions=True)

    async def ac(self, kaynak):
        ws = await websockets.connect(self.url, ssl=self.tls, local_addr=(kaynak, 0), open_timeout=20)
        self.acik.append(ws)
        return ws

    async def al(self, ws, tip, sure=30.0):
        son = time.monotonic() + sure
        while True:
            m = json.loads(await asyncio.wait_for(ws.recv(), max(0.05, son - time.monotonic())))
            if m["tip"] == tip:
                return m

    async def kayitli(self, kaynak):
        ws = await self.ac(kaynak)
        cid = kimlik()
        await ws.send('{"tip":"kayit","cihazId":"%s","oturumDestek":true,"kullaniciId":"%s","kullaniciAdi":"",'
                      '"cihazAdi":"Masa","platform":"pc","dil":"tr","cihazDonanimId":"h"}' % (cid, cid))
        await self.al(ws, "kayit_onay")
        return ws, cid

    async def hesap_olustur(self, kaynak, ad):
        ws, cid = await self.kayitli(kaynak)
        await ws.send('{"tip":"hesap_olustur","cihazId":"%s","oturumDestek":true,"cihazAdi":"Masa","platform":"pc",'
                      '"cihazDonanimId":"h","eposta":"%s@ornek.com","telefon":"","kullaniciAdi":"%s","sifre":"%s"}'
                      % (cid, ad, ad, SIFRE))
        y = await self.al(ws, "hesap_sonuc")
        self.assertTrue(y["ok"], y)
        await ws.close()

    async def giris_gonder(self, ws, cid, ad, sifre):
        await ws.send('{"tip":"hesap_giris","cihazId":"%s","oturumDestek":true,"cihazAdi":"Masa","platform":"pc",'
                      '"cihazDonanimId":"h","kimlik":"%s","sifre":"%s","yeniCihaz":true}' % (cid, ad, sifre))

    async def giris(self, kaynak, ad, sifre=SIFRE):
        ws, cid = await self.kayitli(kaynak)
        await self.giris_gonder(ws, cid, ad, sifre)
        return await self.al(ws, "hesap_giris_sonuc")

    def sinamalar(self):
        return self.sunucu.cikti.oku().count("parola sınanıyor")


class ParalelTahmin(SaldiriTabani):
    ek = ["--sifre-is", "2"]

    async def test_paralel_yanlis_parolalar_sinirdan_fazla_sinanmaz_sahibi_kilitlemez(self):
        await self.hesap_olustur(SAHIP, "hedef")
        # 250 registered connections (opened 50 at a time: an address may have only so
        # many unregistered), then 4 wrong passwords on each at once, all in parallel.
        baglantilar = []
        for _ in range(5):
            baglantilar += await asyncio.gather(*(self.kayitli(SALDIRGAN) for _ in range(50)))
        once = self.sinamalar()
        for ws, cid in baglantilar:
            for _ in range(4):
                await self.giris_gonder(ws, cid, "hedef", "Yanlis123")

        async def yanitlar(ws):
            return [(await self.al(ws, "hesap_giris_sonuc"))["hata"] for _ in range(4)]

        hatalar = [h for y in await asyncio.gather(*(yanitlar(ws) for ws, _ in baglantilar)) for h in y]
        self.assertLessEqual(hatalar.count("hatali"), 5)
        self.assertLessEqual(self.sinamalar() - once, 5)
        self.assertEqual(hatalar.count("hatali"), self.sinamalar() - once)
        self.assertEqual(hatalar.count("limit"), 1000 - hatalar.count("hatali"))
        await asyncio.gather(*(ws.close() for ws, _ in baglantilar))

        # The guessing address stays refused for that account, even with the right password.
        self.assertEqual((await self.giris(SALDIRGAN, "hedef"))["hata"], "limit")
        # The owner from an address that has not failed signs in, and is not kept waiting
        # by the account's failures (the bound only tells a wait from an answer).
        t0 = time.monotonic()
        y = await self.giris(SAHIP, "hedef")
        self.assertTrue(y["ok"], y)
        self.assertLess(time.monotonic() - t0, 10)
        # Another account from the guessing address is not refused for these failures.
        await self.hesap_olustur(SALDIRGAN, "taze")
        y = await self.giris(SALDIRGAN, "taze")
        self.assertTrue(y["ok"], y)


class YariElSikisma(SaldiriTabani):
    TUR, ADET = 3, 2000

    async def test_bir_adresin_seli_baskasini_engellemez_tanitici_birakilir(self):
        pid = self.sunucu.p.pid
        await self.hesap_olustur(SAHIP, "sahip")
        bos = dosya_sayisi(pid)
        mesaj = tanitim_mesaji()
        for tur in range(self.TUR):
            with self.subTest(tur=tur):
                soketler = await asyncio.to_thread(yari_el_sikismalar, SALDIRGAN, self.sunucu.port, self.ADET, mesaj)
                try:
                    await asyncio.sleep(0.5)
                    # The flooding address holds no more than its room of descriptors.
                    self.assertLess(dosya_sayisi(pid), bos + 64 + 20)
                    y = await asyncio.wait_for(self.giris(SAHIP, "sahip"), 10)
                    self.assertTrue(y["ok"], y)
                finally:
                    for s in soketler:
                        s.close()
                for ws in self.acik:
                    await ws.close()
                self.acik.clear()
        # Once the flood is gone, its address is served again.
        await asyncio.sleep(0.5)
        y = await self.giris(SALDIRGAN, "sahip")
        self.assertTrue(y["ok"], y)

    async def test_kayitli_baglantilar_adresin_payindan_sayilmaz(self):
        # More registered connections from one address than it may hold unregistered.
        baglantilar = []
        for _ in range(90):
            baglantilar.append(await self.kayitli(BASKA))
        ws = baglantilar[-1][0]
        await ws.send('{"tip":"nabiz"}')
        self.assertEqual(await self.al(ws, "nabiz_yanit"), {"tip": "nabiz_yanit"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
