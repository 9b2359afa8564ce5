#!/usr/bin/env python3
"""The signalling port's own transport against independent clients: curl and
`openssl s_client` for HTTP, python3-websockets and a raw TLS socket (Python's ssl) for
the WebSocket handshake and frames: fragmented messages, control frames between them,
oversized messages, bad handshakes, protocol faults with their close codes, and
connections that stall or half-close in TLS.

Usage: tasima_testi.py KAVILO_SUNUCU
"""

import asyncio
import base64
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

SUNUCU = sys.argv[1] if len(sys.argv) > 1 else None
# The registration time, and with it the time for the TLS handshake and the request.
SURE = 2.0
BUYUK = 4 * 1024 * 1024


def kayit(cihaz_id):
    return '{"tip":"kayit","cihazId":"%s","oturumDestek":true,"platform":"pc"}' % cihaz_id


def istemci_cercevesi(ilk, yuk, maskeli=True):
    """A client's frame with first byte `ilk`."""
    n = len(yuk)
    m = 0x80 if maskeli else 0
    if n < 126:
        bas = struct.pack("!BB", ilk, m | n)
    elif n < 65536:
        bas = struct.pack("!BBH", ilk, m | 126, n)
    else:
        bas = struct.pack("!BBQ", ilk, m | 127, n)
    if not maskeli:
        return bas + yuk
    maske = os.urandom(4)
    return bas + maske + bytes(b ^ maske[i % 4] for i, b in enumerate(yuk))


class Tasima(unittest.IsolatedAsyncioTestCase):
    @classmethod
    def setUpClass(cls):
        cls.gecici = tempfile.TemporaryDirectory()
        cls.sunucu = Sunucu(SUNUCU, cls.gecici.name, ek=["--kayit-suresi-ms", str(int(SURE * 1000))])
        cls.url, cls.ca = cls.sunucu.url, cls.sunucu.sertifika
        cls.port = cls.sunucu.port
        cls.https = "https://127.0.0.1:%d" % cls.port
        cls.tls = ssl.create_default_context(cafile=cls.ca)

    @classmethod
    def tearDownClass(cls):
        gunluk = cls.sunucu.durdur()
        # Header values never reach the log.
        assert "gizli-deger" not in gunluk, gunluk
        cls.gecici.cleanup()

    # ---- helpers ------------------------------------------------------------------

    def curl(self, yol, *ek):
        """(status, headers in lower case, body) of curl against the server."""
        with tempfile.TemporaryDirectory() as d:
            govde, bas = os.path.join(d, "govde"), os.path.join(d, "bas")
            p = subprocess.run(["curl", "-s", "--max-time", "10", "--cacert", self.ca, "-o", govde, "-D", bas,
                                "-w", "%{http_code}", *ek, self.https + yol], capture_output=True, text=True)
            with open(bas) as f:
                basliklar = f.read().lower()
            with open(govde, "rb") as f:
                return int(p.stdout), basliklar, f.read()

    def tls_soket(self, sure=10):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=sure)
        return self.tls.wrap_socket(s, server_hostname="127.0.0.1")

    @staticmethod
    def hepsini_oku(s):
        """What `s` gets until the server ends the connection."""
        veri = b""
        while True:
            try:
                p = s.recv(65536)
            except (ssl.SSLEOFError, ConnectionResetError):
                break
            if not p:
                break
            veri += p
        return veri

    def ham_istek(self, istek):
        s = self.tls_soket()
        s.sendall(istek)
        try:
            return self.hepsini_oku(s)
        finally:
            s.close()

    def ham_websocket(self, ek=b""):
        """A raw WebSocket after a good handshake: (socket, bytes after the 101)."""
        s = self.tls_soket()
        anahtar = base64.b64encode(os.urandom(16))
        s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  b"Sec-WebSocket-Key: " + anahtar + b"\r\nSec-WebSocket-Version: 13\r\n\r\n" + ek)
        veri = b""
        while b"\r\n\r\n" not in veri:
            p = s.recv(4096)
            self.assertTrue(p, veri)
            veri += p
        bas, artan = veri.split(b"\r\n\r\n", 1)
        self.assertTrue(bas.startswith(b"HTTP/1.1 101 "), bas)
        return s, artan

    def cerceve_oku(self, s, tampon):
        """(opcode, payload, rest) of the next server frame."""
        while True:
            if len(tampon) >= 2:
                n = tampon[1] & 0x7F
                self.assertFalse(tampon[1] & 0x80, "the server masks nothing")
                bas = 2
                if n == 126 and len(tampon) >= 4:
                    n, bas = struct.unpack("!H", tampon[2:4])[0], 4
                elif n == 127 and len(tampon) >= 10:
                    n, bas = struct.unpack("!Q", tampon[2:10])[0], 10
                if n < 126 or bas > 2:
                    if len(tampon) >= bas + n:
                        return tampon[0] & 0x0F, tampon[bas:bas + n], tampon[bas + n:]
            p = s.recv(65536)
            self.assertTrue(p, "connection ended before a frame")
            tampon += p

    def kapanis_bekle(self, s, tampon, kod):
        islem, yuk, _ = self.cerceve_oku(s, tampon)
        self.assertEqual(islem, 0x8)
        self.assertEqual(struct.unpack("!H", yuk[:2])[0], kod)
        # The server ends the TCP connection after its close.
        self.assertEqual(self.hepsini_oku(s), b"")

    async def ac(self):
        return await websockets.connect(self.url, ssl=self.tls, max_size=8 * 1024 * 1024)

    # ---- HTTP ---------------------------------------------------------------------

    def test_curl_yollari(self):
        durum, bas, govde = self.curl("/sunucular")
        self.assertEqual(durum, 200)
        self.assertIn("content-type: application/json", bas)
        self.assertEqual(json.loads(govde), {"sunucular": [self.url]})
        for yol, ek, beklenen in (("/sunucular?x=1", (), 200), ("/sunucular", ("--http1.0",), 200),
                                  ("/yok", (), 404), ("/", (), 404), ("/sunucular/", (), 404),
                                  ("/avatar/", (), 404), ("/avatar/bilinmeyen", (), 404),
                                  ("/avatar/a/b", (), 404), ("/avatar/%00", (), 404),
                                  ("/sunucular", ("-X", "POST"), 404),
                                  ("/sunucular", ("-H", "Authorization: gizli-deger"), 200),
                                  ("/sunucular", ("-H", "X-Uzun: " + "a" * 20000), 431)):
            with self.subTest(yol=yol, ek=ek):
                self.assertEqual(self.curl(yol, *ek)[0], beklenen)

    def test_openssl_s_client_bozuk_istekler(self):
        cok = b"".join(b"X-%d: 1\r\n" % i for i in range(70))
        for istek, beklenen in ((b"BOZUK\r\n\r\n", b"400"),
                                (b"GET /sunucular HTTP/1.1\r\n\r\n", b"400"),  # no Host
                                (b"GET /sunucular HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", b"400"),
                                (b"GET /sunucular HTTP/1.1\r\nHost: h\r\n" + cok + b"\r\n", b"431"),
                                (b"GET /sunucular HTTP/1.1\r\nHost: h\r\n\r\n", b"200")):
            with self.subTest(istek=istek[:40]):
                p = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % self.port, "-CAfile",
                                    self.ca, "-verify_return_error", "-quiet", "-ign_eof"],
                                   input=istek, capture_output=True, timeout=20)
                self.assertTrue(p.stdout.startswith(b"HTTP/1.1 " + beklenen + b" "), p.stdout[:200])
                self.assertIn(b"\r\nConnection: close\r\n", p.stdout)

    def test_bozuk_el_sikismalari(self):
        temel = (b"GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
        for eski, yeni, beklenen in ((b"Version: 13", b"Version: 8", b"426"),
                                     (b"dGhlIHNhbXBsZSBub25jZQ==", b"kisa", b"400"),
                                     (b"Connection: Upgrade", b"Connection: close", b"400"),
                                     (b"GET / HTTP/1.1", b"GET / HTTP/1.0", b"400"),
                                     (b"Upgrade: websocket\r\n", b"", b"404")):
            with self.subTest(yeni=yeni):
                y = self.ham_istek(temel.replace(eski, yeni))
                self.assertTrue(y.startswith(b"HTTP/1.1 " + beklenen + b" "), y[:200])
                if beklenen == b"426":
                    self.assertIn(b"\r\nSec-WebSocket-Version: 13\r\n", y)
        # The good one, with its key's answer (RFC 6455, 1.3).
        s = self.tls_soket()
        s.sendall(temel)
        y = b""
        while b"\r\n\r\n" not in y:
            y += s.recv(4096)
        s.close()
        self.assertIn(b"HTTP/1.1 101 Switching Protocols\r\n", y)
        self.assertIn(b"\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n", y)

    # ---- WebSocket ----------------------------------------------------------------

    async def test_parcali_mesajlar_ve_ping(self):
        ws = await self.ac()
        cid = os.urandom(8).hex()
        metin = kayit(cid)
        # The registration in four frames, then a ping between the pieces of a heartbeat.
        await ws.send([metin[:5], metin[5:20], metin[20:21], metin[21:]])
        onay = json.loads(await asyncio.wait_for(ws.recv(), 5))
        self.assertEqual((onay["tip"], onay["cihazId"]), ("kayit_onay", cid))
        pong = await ws.ping(b"yoklama")
        await asyncio.wait_for(pong, 5)
        await ws.send(b"\x00\x01ikili")  # a binary message: dropped, the connection stays
        await ws.send(['{"tip":', '"nabiz"}'])
        self.assertEqual(json.loads(await asyncio.wait_for(ws.recv(), 5)), {"tip": "nabiz_yanit"})
        await ws.close(1000)
        self.assertEqual(ws.close_code, 1000)

    async def test_parcalarla_buyuk_mesaj_kesilir(self):
        ws = await self.ac()
        await ws.send(kayit(os.urandom(8).hex()))
        await asyncio.wait_for(ws.recv(), 5)
        parca = "a" * (1024 * 1024)

        def parcalar():
            yield '{"tip":"nabiz","d":"'
            for _ in range(5):
                yield parca

        try:
            await ws.send(parcalar())
        except websockets.ConnectionClosed:
            pass
        await asyncio.wait_for(ws.wait_closed(), 10)
        self.assertEqual(ws.close_code, 1009)
        # One just under the bound goes through.
        ws = await self.ac()
        await ws.send(kayit(os.urandom(8).hex()))
        await asyncio.wait_for(ws.recv(), 5)
        icerik = '{"tip":"nabiz","d":"%s"}'
        await ws.send(icerik % ("a" * (BUYUK - len(icerik) + 2)))
        self.assertEqual(json.loads(await asyncio.wait_for(ws.recv(), 10)), {"tip": "nabiz_yanit"})
        await ws.close()

    async def test_aktarilan_sinyalin_metni(self):
        """A relayed signal arrives as the one compact text with sorted keys, however it
        was written and whatever its size (the three length forms of a frame)."""
        a, b = await self.ac(), await self.ac()
        aid, bid = os.urandom(8).hex(), os.urandom(8).hex()
        for ws, cid in ((a, aid), (b, bid)):
            await ws.send(kayit(cid))
            await asyncio.wait_for(ws.recv(), 5)
        sdp = "v=0\\r\\no=- 1 2 IN IP4 127.0.0.1\\r\\n"
        for veri in ('{"asama":"x"}',
                     '{"asama":"senkron_teklif","sdp":"%s","sdpType":"offer"}' % (sdp * 20),
                     '{"asama":"buyuk","d":"%s","n":[0,-12,true,null,{}]}' % ("\\\"" * 40000),
                     '{"asama":"z","d":"Ay\u015fe \u00e7 \U0001F600 \x7f"}',
                     '{"d":"\\/ \\u0001 \\u00e7 \\ud83d\\ude00","asama":"z"}',
                     '{ "z" : 1.50, "a": [ "\\u0041", -0 ], "a": {"c": 1, "b": 2} }'):
            # The sender is the registered id, whatever the frame claims.
            for cerceve in ('{"tip":"webrtc_sinyal","hedefCihazId":"%s","veri":%s}' % (bid, veri),
                            '{"veri" : %s , "hedefCihazId":"%s", "tip":"webrtc_sinyal"}' % (veri, bid),
                            '{"gonderenCihazId":"sahte","tip":"webrtc_sinyal","hedefCihazId":"%s","veri":%s}'
                            % (bid, veri)):
                with self.subTest(cerceve=cerceve[:80]):
                    await a.send(cerceve)
                    gelen = await asyncio.wait_for(b.recv(), 5)
                    beklenen = json.dumps({"gonderenCihazId": aid, "tip": "webrtc_sinyal_geldi",
                                           "veri": json.loads(cerceve)["veri"]},
                                          separators=(",", ":"), sort_keys=True, ensure_ascii=False)
                    self.assertEqual(gelen, beklenen)
        await a.close()
        await b.close()

    def test_ham_cerceve_hatalari(self):
        for ad, cerceve, kod in (("maskesiz", istemci_cercevesi(0x81, b"{}", maskeli=False), 1002),
                                 ("bozuk utf8", istemci_cercevesi(0x81, b"\xc3\x28"), 1007),
                                 ("bilinmeyen islem", istemci_cercevesi(0x83, b""), 1002),
                                 ("uzun ping", istemci_cercevesi(0x89, b"p" * 126), 1002),
                                 ("baslamamis devam", istemci_cercevesi(0x80, b"x"), 1002),
                                 ("rsv", istemci_cercevesi(0xC1, b"x"), 1002)):
            with self.subTest(ad=ad):
                s, artan = self.ham_websocket()
                s.sendall(cerceve)
                self.kapanis_bekle(s, artan, kod)
                s.close()

    def test_ham_kapanis_ve_ardisik_veri(self):
        cid = os.urandom(8).hex()
        # The first frame in the same write as the handshake is read too.
        s, artan = self.ham_websocket(istemci_cercevesi(0x81, kayit(cid).encode()))
        islem, yuk, artan = self.cerceve_oku(s, artan)
        self.assertEqual((islem, json.loads(yuk)["tip"]), (0x1, "kayit_onay"))
        s.sendall(istemci_cercevesi(0x89, b"ab"))
        self.assertEqual(self.cerceve_oku(s, artan)[:2], (0xA, b"ab"))
        # The client's close is answered with its code, then the server ends the connection.
        s.sendall(istemci_cercevesi(0x88, struct.pack("!H", 4000) + b"bitti"))
        self.kapanis_bekle(s, b"", 4000)
        s.close()

    def test_koparilan_baglantilar_sunucuyu_dusurmez(self):
        # Clients that end their half and then reset while an answer is still being made
        # (the photo is read on a worker): the late write fails for that connection
        # alone, the server keeps serving.
        for _ in range(10):
            s = self.tls_soket()
            s.sendall(b"GET /avatar/bilinmeyen HTTP/1.1\r\nHost: h\r\n\r\n")
            kopya = socket.socket(fileno=os.dup(s.fileno()))
            kopya.shutdown(socket.SHUT_WR)
            kopya.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            kopya.close()
            s.close()
        time.sleep(0.5)
        self.assertIsNone(self.sunucu.p.poll())
        self.assertEqual(self.curl("/sunucular")[0], 200)

    # ---- Stalled and half-open connections ----------------------------------------

    def test_yarim_baglantilar_kesilir(self):
        # TCP without TLS; half a ClientHello; TLS without a request; a partial request.
        durumlar = []
        durumlar.append(socket.create_connection(("127.0.0.1", self.port), timeout=15))
        yarim = socket.create_connection(("127.0.0.1", self.port), timeout=15)
        yarim.sendall(b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03")
        durumlar.append(yarim)
        durumlar.append(self.tls_soket(15))
        kismi = self.tls_soket(15)
        kismi.sendall(b"GET / HTTP/1.1\r\nHost: h\r\n")
        durumlar.append(kismi)
        bas = time.monotonic()
        for s in durumlar:
            self.assertEqual(self.hepsini_oku(s), b"")
            s.close()
        self.assertLess(time.monotonic() - bas, SURE + 8)

    def test_yarim_kapanan_websocket(self):
        # The client ends its half of TCP (no close frame): the server ends the connection.
        s, _ = self.ham_websocket(istemci_cercevesi(0x81, kayit(os.urandom(8).hex()).encode()))
        s.recv(4096)
        kopya = socket.socket(fileno=os.dup(s.fileno()))
        kopya.shutdown(socket.SHUT_WR)
        kopya.close()
        self.assertEqual(self.hepsini_oku(s), b"")
        s.close()
        # A server close left unanswered: cut off after the close's time.
        s, artan = self.ham_websocket()
        islem, yuk, _ = self.cerceve_oku(s, artan)  # no kayit in time: 1008
        self.assertEqual((islem, struct.unpack("!H", yuk[:2])[0]), (0x8, 1008))
        bas = time.monotonic()
        self.assertEqual(self.hepsini_oku(s), b"")
        self.assertLess(time.monotonic() - bas, 8)
        s.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
