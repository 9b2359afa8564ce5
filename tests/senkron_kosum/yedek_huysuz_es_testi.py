#!/usr/bin/env python3
"""A backup pass from a peer whose media port misbehaves for a few files: a relay of the
test stands between device B and device A (a real instance) and, for three chosen files,
answers the probe and then stalls, closes in the middle of the body, or answers 200 with
the whole file to a range request; the sync port is passed through except that a request
naming one of those files is cut, so they have no other road. Each of the three fails
alone: every other file lands equal to its source while the stalled one still waits, the
three leave nothing under a final name, and the pass names each of them.

A serves on 127.0.0.183, the relay listens on 127.0.0.184 and reaches A from B's own
address 127.0.0.185, so that A sees the paired device it knows.

Usage: yedek_huysuz_es_testi.py <kavilo_senkron_kosucu>
"""

import hashlib
import http.client
import http.server
import os
import secrets
import shutil
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import kosum_surecleri

KOSUCU = None
A_IP, ROLE_IP, B_IP = "127.0.0.183", "127.0.0.184", "127.0.0.185"
SENKRON_PORTU, MEDYA_PORTU = 34803, 34804
A_ID, B_ID = "a" * 32, "b" * 32
CIHAZ_ADI = "Ev"
GECICI_SONU = ".kavilo-indir"
KUCUK, BUYUK = 24, 2
DURGUN, YARIM, TAM200 = "belge05.doc", "belge10.doc", "buyuk1.doc"


def calistir(ev, *arglar, adres=None, zaman=120):
    komut = [KOSUCU, *arglar, "--ev", ev] + (["--adres", adres] if adres else [])
    r = subprocess.run(komut, capture_output=True, text=True, timeout=zaman)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def ozet(yol):
    with open(yol, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class SenkronRolesi:
    """A's sync port on ROLE_IP, joined to A from B_IP; a connection whose client sends a
    line naming a blocked key is cut."""

    def __init__(self, engelli):
        self.engelli = [k.encode() for k in engelli]
        self.s = socket.socket()
        self.s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.s.bind((ROLE_IP, SENKRON_PORTU))
        self.s.listen(32)
        threading.Thread(target=self._kabul, daemon=True).start()

    def _kabul(self):
        while True:
            try:
                istemci, _ = self.s.accept()
            except OSError:
                return
            try:
                karsi = socket.create_connection((A_IP, SENKRON_PORTU), timeout=5, source_address=(B_IP, 0))
                karsi.settimeout(None)
            except OSError:
                istemci.close()
                continue
            threading.Thread(target=self._aktar, args=(istemci, karsi, True), daemon=True).start()
            threading.Thread(target=self._aktar, args=(karsi, istemci, False), daemon=True).start()

    def _aktar(self, kaynak, hedef, denetle):
        birikmis = b""
        try:
            while True:
                veri = kaynak.recv(65536)
                if not veri:
                    break
                if denetle:
                    birikmis = (birikmis + veri)[-4096:]
                    if any(k in birikmis for k in self.engelli):
                        break
                hedef.sendall(veri)
        except OSError:
            pass
        for s in (kaynak, hedef):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def kapat(self):
        self.s.close()


class MedyaRolesi(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def medya_isleyicisi(kotuler, bitis):
    """Requests go to A's media port from B_IP; `kotuler` maps a key to its misbehaviour."""

    class Isleyici(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def do_GET(self):
            anahtar = self.path.split("?")[0].rsplit("/", 1)[-1]
            aralik = self.headers.get("Range")
            kotu = kotuler.get(anahtar)
            probe = aralik == "bytes=0-0"
            k = http.client.HTTPConnection(A_IP, MEDYA_PORTU, timeout=30, source_address=(B_IP, 0))
            basliklar = {"Range": aralik} if aralik else {}
            # The misbehaving answers ask A for the whole file.
            if kotu and not probe:
                basliklar = {}
            k.request("GET", self.path, headers=basliklar)
            y = k.getresponse()
            govde = y.read()
            k.close()
            if not kotu or probe:
                self.send_response(y.status)
                for ad in ("Content-Type", "Content-Range", "Accept-Ranges", "Last-Modified"):
                    if y.getheader(ad):
                        self.send_header(ad, y.getheader(ad))
                self.send_header("Content-Length", str(len(govde)))
                self.end_headers()
                self.wfile.write(govde)
                return
            if kotu == "tam200":  # the whole file, 200, to a range request
                self.send_response(200)
                self.send_header("Content-Length", str(len(govde)))
                self.end_headers()
                self.wfile.write(govde)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(govde)))
            self.end_headers()
            self.wfile.write(govde[: len(govde) // 2])
            self.wfile.flush()
            if kotu == "yarim":  # closed in the middle of the body
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
                return
            bitis.wait(120)  # stalls until the test ends
            self.close_connection = True

    return Isleyici


class HuysuzEs(unittest.TestCase):
    def setUp(self):
        self.kok = tempfile.mkdtemp(prefix="kavilo-yedek-huysuz-")
        self.a_ev, self.b_ev = os.path.join(self.kok, "a"), os.path.join(self.kok, "b")
        self.f = os.path.join(self.kok, "a-dosyalar", "Belgeler")
        os.makedirs(self.f)
        self.kaynaklar = {}
        for i in range(KUCUK + BUYUK):
            ad = f"belge{i:02}.doc" if i < KUCUK else f"buyuk{i - KUCUK}.doc"
            with open(os.path.join(self.f, ad), "wb") as d:
                d.write(secrets.token_bytes(20 * 1024 if i < KUCUK else 1 << 20))
            self.kaynaklar[ad] = ozet(os.path.join(self.f, ad))
        self.token = secrets.token_hex(32)
        calistir(self.a_ev, "hazirla", "--cihaz", B_ID, "--token", self.token, "--katman", "0", "--ad", "B",
                 "--klasor", self.f, "--oto")
        calistir(self.a_ev, "tara", zaman=180)
        b_kendi = os.path.join(self.kok, "b-dosyalar")
        os.makedirs(b_kendi)
        calistir(self.b_ev, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0", "--ad",
                 CIHAZ_ADI, "--klasor", b_kendi, "--oto")
        self.eslesme = os.path.join(self.kok, "b-eslesme")
        self.a = kosum_surecleri.Sunucu(KOSUCU, self.a_ev, A_IP)
        self.bitis = threading.Event()
        self.roleler = []

    def tearDown(self):
        self.bitis.set()
        for r in self.roleler:
            if isinstance(r, MedyaRolesi):
                r.shutdown()
                r.server_close()
            else:
                r.kapat()
        self.a.durdur()
        shutil.rmtree(self.kok, ignore_errors=True)

    def test_kotu_davranan_dosyalar_tek_basina_basarisiz(self):
        # B learns A's keys through the plain road first.
        gecis = SenkronRolesi([])
        self.roleler.append(gecis)
        calistir(self.b_ev, "cek", "--hedef", ROLE_IP, "--token", self.token, "--cihaz", A_ID, adres=B_IP)
        anahtar = {}
        for s in calistir(self.b_ev, "satirlar", "--cihaz", A_ID).splitlines():
            if s.startswith("SATIR "):
                p = s.split(" ")
                anahtar[p[4]] = p[1]
        kotuler = {anahtar[DURGUN]: "durgun", anahtar[YARIM]: "yarim", anahtar[TAM200]: "tam200"}
        gecis.engelli = [k.encode() for k in kotuler]
        medya = MedyaRolesi((ROLE_IP, MEDYA_PORTU), medya_isleyicisi(kotuler, self.bitis))
        threading.Thread(target=medya.serve_forever, daemon=True).start()
        self.roleler.append(medya)

        r = subprocess.run([KOSUCU, "yedekle", "--ev", self.b_ev, "--adres", B_IP, "--hedef", ROLE_IP, "--token",
                            self.token, "--cihaz", A_ID, "--ad", CIHAZ_ADI, "--kok", self.eslesme],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
        cikti = r.stdout
        self.assertEqual(r.returncode, 0, cikti)
        toplam = KUCUK + BUYUK
        self.assertIn(f"YEDEK {toplam - 3}", cikti)
        yerinde = {}
        for d, _, adlar in os.walk(self.eslesme):
            for ad in adlar:
                if not ad.startswith("."):
                    yerinde[ad] = ozet(os.path.join(d, ad))
        beklenen = {ad: o for ad, o in self.kaynaklar.items() if ad not in (DURGUN, YARIM, TAM200)}
        self.assertEqual(yerinde, beklenen)
        gecici = [n for _, _, ns in os.walk(self.eslesme) for n in ns if n.endswith(GECICI_SONU)]
        self.assertEqual(gecici, [])
        for ad in (DURGUN, YARIM, TAM200):
            self.assertIn(f"LAN yedekleme dosya hata ({ad})", cikti)
        self.assertIn("3 dosya alınamadı", cikti)
        # The window went on: every other file was through before the stalled one gave up.
        satirlar = cikti.splitlines()
        son_ilerleme = max(i for i, s in enumerate(satirlar) if s.startswith(f"ILERLEME {toplam - 1}/"))
        durgun_hata = next(i for i, s in enumerate(satirlar) if f"LAN yedekleme dosya hata ({DURGUN})" in s)
        self.assertLess(son_ilerleme, durgun_hata, cikti)


if __name__ == "__main__":
    KOSUCU = os.path.abspath(sys.argv.pop(1))
    unittest.main()
