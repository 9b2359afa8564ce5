#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 that misbehaves on purpose, for the playlist, icon and
file download tests: it prints its port on the first line, then serves
  /sessiz          reads the request and never answers
  /takilan         a 200 whose body stops after 100 bytes of 100 000
  /gzip            100 MiB of zeros, gzip-encoded
  /yonlendir/<n>   n redirects in a row, then a one-line M3U
  /boy/<n>         n bytes with their length
  /akis/<n>        n bytes, chunked, no length
  /duyur/<n>       announces n bytes, sends 10 and stalls
  /bos             a 200 with an empty body
  /ad?cd=..&tur=.. 3000 bytes in three pieces, with that Content-Disposition and type
until it is killed."""

import http.server
import socketserver
import sys
import threading
import time
import urllib.parse
import zlib


def gzip_sifirlar(boyut):
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    parca = bytes(1 << 20)
    cikti = [c.compress(parca) for _ in range(boyut >> 20)]
    cikti.append(c.flush())
    return b"".join(cikti)


GZIP = gzip_sifirlar(100 << 20)


class Isleyici(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/sessiz":
            time.sleep(120)
            return
        if self.path == "/takilan":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"#EXTM3U\n" + b"#" * 92)
            self.wfile.flush()
            time.sleep(120)
            return
        if self.path == "/gzip":
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(GZIP)))
            self.end_headers()
            self.wfile.write(GZIP)
            return
        if self.path.startswith("/yonlendir/"):
            n = int(self.path.rsplit("/", 1)[1])
            if n > 0:
                self.send_response(302)
                self.send_header("Location", "/yonlendir/%d" % (n - 1))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            govde = b"#EXTM3U\nhttp://h/son\n"
            self.send_response(200)
            self.send_header("Content-Length", str(len(govde)))
            self.end_headers()
            self.wfile.write(govde)
            return
        yol, _, sorgu = self.path.partition("?")
        if yol.startswith("/boy/"):
            n = int(yol.rsplit("/", 1)[1])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.write(b"\x89" * n)
            return
        if yol.startswith("/akis/"):
            n = int(yol.rsplit("/", 1)[1])
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            parca = 65536
            while n > 0:
                k = min(n, parca)
                try:
                    self.wfile.write(b"%x\r\n" % k + b"\x89" * k + b"\r\n")
                except OSError:
                    return
                n -= k
            self.wfile.write(b"0\r\n\r\n")
            return
        if yol.startswith("/duyur/"):
            self.send_response(200)
            self.send_header("Content-Length", yol.rsplit("/", 1)[1])
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(120)
            return
        if yol == "/bos":
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if yol.startswith("/ad"):
            q = urllib.parse.parse_qs(sorgu)
            self.send_response(200)
            if "cd" in q:
                self.send_header("Content-Disposition", q["cd"][0])
            self.send_header("Content-Type", q.get("tur", ["application/octet-stream"])[0])
            self.send_header("Content-Length", "3000")
            self.end_headers()
            for _ in range(3):
                self.wfile.write(b"a" * 1000)
                self.wfile.flush()
                time.sleep(0.05)
            return
        self.send_error(404)


class Sunucu(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    s = Sunucu(("127.0.0.1", 0), Isleyici)
    print(s.server_address[1], flush=True)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    sys.stdin.read()  # ends when the test closes the pipe or kills the process


if __name__ == "__main__":
    main()
