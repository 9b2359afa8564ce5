#!/usr/bin/env python3
"""A loopback web server for the in-app browser's tests: serves a folder, writes one JSON
line per request (path, Host, Referer, Origin, Cookie, User-Agent) to a log, and prints its port.
Paths under /yok answer 404; paths under /sessiz never answer; a file whose name starts
with "yavas_" comes in ten parts over about four seconds (a page still loading)."""
import http.server
import json
import os
import sys
import threading
import time

kok, gunluk = sys.argv[1], sys.argv[2]
kilit = threading.Lock()


class Isleyici(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=kok, **k)

    def log_message(self, *a):
        pass

    def _yaz(self):
        with kilit, open(gunluk, "a", encoding="utf-8") as f:
            f.write(json.dumps({"yol": self.path, "host": self.headers.get("Host", ""),
                                "referer": self.headers.get("Referer", ""),
                                "origin": self.headers.get("Origin", ""),
                                "cookie": self.headers.get("Cookie", ""),
                                "ua": self.headers.get("User-Agent", "")}) + "\n")

    def do_GET(self):
        self._yaz()
        if self.path.startswith("/yok"):
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.wfile.write(b"<html><body>yok</body></html>")
            return
        if self.path.startswith("/sessiz"):
            time.sleep(3600)
            return
        if self.path.startswith("/yavas_"):
            with open(os.path.join(kok, self.path[1:].split("?")[0]), "rb") as f:
                govde = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(govde)))
            self.end_headers()
            parca = len(govde) // 10 + 1
            for i in range(0, len(govde), parca):
                self.wfile.write(govde[i:i + parca])
                self.wfile.flush()
                time.sleep(0.4)
            return
        super().do_GET()

    def guess_type(self, path):
        if str(path).lower().endswith(".m3u8"):
            return "application/vnd.apple.mpegurl"
        return super().guess_type(path)


sunucu = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Isleyici)
print(sunucu.server_address[1], flush=True)
sunucu.serve_forever()
