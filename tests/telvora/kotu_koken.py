#!/usr/bin/env python3
"""A faulty HTTP origin on a free loopback port for the proxy's upstream tests.

Prints "PORT <n>" first. Paths: /yonlen?to=<url> (302 there), /sessiz (never answers),
/buyuk (9 MiB of playlist text), /cerez (echoes the Cookie header), /bozuk (malformed
UTF-8), /kapat (closes the connection after the head and a few bytes), /liste.m3u8?tur=T
(one 2-segment VOD playlist) whose /parca<i>.ts?tur=T breaks off at 40 % on its first
request (after a pause, so the reader has taken those bytes); later requests honour Range
(T=206), answer it from the 4 KiB boundary below (T=206a) or ignore it (T=200).
/yenile.m3u8 names /yasak.ts (always 403) on its first fetch and /parca9.ts?tur=200 on
later ones. /askida.m3u8?hiz=H names /damla.ts?ad=duzH&hiz=H, and /ana.m3u8?tur=T is a
master with a separate audio rendition (/gor.m3u8 and /ses.m3u8, 6 segments each):
T=damla names /damla.ts?ad=v and ?ad=a, T=bozuk segments that break off after 188 bytes.
/damla.ts?ad=N keeps the connection for 60 s, 188 bytes every 50 ms (hiz=1) or nothing
at all (hiz=0), and notes when the other side closes it: /durum?ad=N answers "yok"
(never asked), "acik" or "kapali"."""
import http.server
import select
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

PARCA = bytes((i * 7 + 3) % 256 for i in range(188 * 500))
denemeler = {}
damlalar = {}
kilit = threading.Lock()


class Isleyici(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def govde(self, kod, veri, tur="application/vnd.apple.mpegurl"):
        self.send_response(kod)
        self.send_header("Content-Type", tur)
        self.send_header("Content-Length", str(len(veri)))
        self.end_headers()
        self.wfile.write(veri)

    def do_GET(self):
        yol = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(yol.query)
        if yol.path == "/yonlen":
            self.send_response(302)
            self.send_header("Location", q["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif yol.path == "/sessiz":
            time.sleep(30)
        elif yol.path == "/buyuk":
            self.govde(200, b"#EXTM3U\n" + b"#" * (9 * 1024 * 1024))
        elif yol.path == "/cerez":
            self.govde(200, ("cookie=" + str(self.headers.get("Cookie")) + " x=" + str(self.headers.get("X-Extra"))).encode())
        elif yol.path == "/bozuk":
            self.govde(200, b"#EXTM3U\n\xff\xfe\n")
        elif yol.path == "/liste.m3u8":
            tur = q.get("tur", ["206"])[0]
            self.govde(200, ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nparca0.ts?tur=%s\n"
                             "#EXTINF:10,\nparca1.ts?tur=%s\n#EXT-X-ENDLIST\n" % (tur, tur)).encode())
        elif yol.path == "/yenile.m3u8":
            with kilit:
                n = denemeler.get("yenile", 0)
                denemeler["yenile"] = n + 1
            uri = "yasak.ts" if n == 0 else "parca9.ts?tur=200"
            self.govde(200, ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n%s\n#EXT-X-ENDLIST\n" % uri).encode())
        elif yol.path == "/yasak.ts":
            self.govde(403, b"no", "text/html")
        elif yol.path.startswith("/parca"):
            tur = q.get("tur", ["206"])[0]
            with kilit:
                n = denemeler.get(self.path, 0)
                denemeler[self.path] = n + 1
            if n == 0:
                self.send_response(200)
                self.send_header("Content-Type", "video/mp2t")
                self.send_header("Content-Length", str(len(PARCA)))
                self.end_headers()
                self.wfile.write(PARCA[: len(PARCA) * 4 // 10])
                self.wfile.flush()
                time.sleep(0.3)
                self.connection.shutdown(2)
                return
            aralik = self.headers.get("Range")
            if tur.startswith("206") and aralik and aralik.startswith("bytes="):
                bas = int(aralik[6:].split("-")[0])
                if tur == "206a":
                    bas -= bas % 4096
                self.send_response(206)
                self.send_header("Content-Type", "video/mp2t")
                self.send_header("Content-Range", "bytes %d-%d/%d" % (bas, len(PARCA) - 1, len(PARCA)))
                self.send_header("Content-Length", str(len(PARCA) - bas))
                self.end_headers()
                self.wfile.write(PARCA[bas:])
            else:
                self.govde(200, PARCA, "video/mp2t")
        elif yol.path == "/askida.m3u8":
            hiz = q.get("hiz", ["1"])[0]
            self.govde(200, ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\ndamla.ts?ad=duz%s&hiz=%s\n"
                             "#EXT-X-ENDLIST\n" % (hiz, hiz)).encode())
        elif yol.path == "/ana.m3u8":
            tur = q.get("tur", ["damla"])[0]
            self.govde(200, ("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a\",DEFAULT=YES,"
                             "URI=\"ses.m3u8?tur=%s\"\n#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"aud\"\n"
                             "gor.m3u8?tur=%s\n" % (tur, tur)).encode())
        elif yol.path in ("/gor.m3u8", "/ses.m3u8"):
            tur = q.get("tur", ["damla"])[0]
            yan = "v" if yol.path == "/gor.m3u8" else "a"
            if tur == "damla":
                uriler = ["damla.ts?ad=%s&hiz=1" % yan] * 6
            else:
                uriler = ["bozuk.ts?yan=%s&i=%d" % (yan, i) for i in range(6)]
            satirlar = "".join("#EXTINF:10,\n%s\n" % u for u in uriler)
            self.govde(200, ("#EXTM3U\n#EXT-X-TARGETDURATION:10\n%s#EXT-X-ENDLIST\n" % satirlar).encode())
        elif yol.path == "/bozuk.ts":
            self.send_response(200)
            self.send_header("Content-Type", "video/mp2t")
            self.send_header("Content-Length", str(188 * 100))
            self.end_headers()
            self.wfile.write(PARCA[:188])
            self.wfile.flush()
            self.connection.shutdown(2)
        elif yol.path == "/damla.ts":
            self.damla(q.get("ad", ["?"])[0], q.get("hiz", ["1"])[0] == "1")
        elif yol.path == "/durum":
            with kilit:
                durum = damlalar.get(q.get("ad", ["?"])[0], "yok")
            self.govde(200, durum.encode(), "text/plain")
        elif yol.path == "/kapat":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            self.connection.shutdown(2)
        else:
            self.govde(404, b"no")


    def damla(self, ad, hiz):
        with kilit:
            damlalar[ad] = "acik"
        if hiz:
            self.send_response(200)
            self.send_header("Content-Type", "video/mp2t")
            self.send_header("Content-Length", str(188 * 2000))
            self.end_headers()
            self.wfile.flush()
        son = time.time() + 60
        try:
            while time.time() < son:
                okunur, _, _ = select.select([self.connection], [], [], 0.05)
                if okunur and self.connection.recv(1, socket.MSG_PEEK) == b"":
                    break
                if hiz:
                    self.wfile.write(PARCA[:188])
                    self.wfile.flush()
        except OSError:
            pass
        with kilit:
            damlalar[ad] = "kapali" if time.time() < son else "acik"
        self.close_connection = True


class Sunucu(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


s = Sunucu(("127.0.0.1", 0), Isleyici)
print("PORT %d" % s.server_address[1], flush=True)
s.serve_forever()
