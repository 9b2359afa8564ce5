#!/usr/bin/env python3
"""A hostile neighbour against the LAN ports of one harness instance, while the paired
device, a second real instance of our code, keeps being served.

Device A serves its sync and media ports on 127.0.0.2; B, its own device, stored at
127.0.0.3, asks from there: our own client on the sync port, curl on the media port (our
media client, Qt's network manager, cannot choose its source address, so on loopback it
would come from 127.0.0.1). Strangers on 127.0.0.10-17 hold slow heads on both ports;
a holder of B's token sends long lines without a line feed from 24 addresses; curl asks
oversized and NUL-bearing requests of the media port.

Usage: saldiri_iki_surec_testi.py <kavilo_senkron_kosucu> [olcek_mb]
"""

import os
import re
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import kosum_surecleri

KOSUCU = None
# Megabytes each of the 24 long lines sends (the benchmark sends 250).
OLCEK_MB = 40
A_IP, B_IP = "127.0.0.2", "127.0.0.3"
PORT = 34803
A_ID, B_ID = "a" * 32, "b" * 32
SALDIRGANLAR = [f"127.0.0.{10 + i}" for i in range(8)]
# Generous: an answer that waited for the strangers' slow heads would take 60 s.
CEVAP_SINIRI_MS = 10_000
# The server's memory is measured: in a sanitizer build its processes run without
# AddressSanitizer's quarantine, which keeps freed blocks (to catch their later use) and
# would count in the peak. Other builds ignore the variable.
if "quarantine_size_mb" not in os.environ.get("ASAN_OPTIONS", ""):
    os.environ["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))


def calistir(ev, *arglar, adres=None, zaman=120):
    komut = [KOSUCU, *arglar, "--ev", ev]
    if adres:
        komut += ["--adres", adres]
    r = subprocess.run(komut, capture_output=True, text=True, timeout=zaman)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as d:
        for satir in d:
            if satir.startswith("VmRSS:"):
                return int(satir.split()[1]) / 1024
    return 0.0


class YavasBaslar:
    """Eight connections from each stranger address on each port, each sending one byte
    of a head a second and opened again as soon as the server closes it."""

    def __init__(self, portlar):
        self.dur = threading.Event()
        self.acik = 0
        self.kilit = threading.Lock()
        self.is_parcaciklari = [threading.Thread(target=self.tut, args=(a, p), daemon=True)
                                for a in SALDIRGANLAR for p in portlar for _ in range(8)]
        for t in self.is_parcaciklari:
            t.start()

    def tut(self, adres, port):
        while not self.dur.is_set():
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                s.bind((adres, 0))
                s.settimeout(2.0)
                s.connect((A_IP, port))
                with self.kilit:
                    self.acik += 1
                try:
                    bas = b'{"tip":"sync_auth"' if port == PORT else b"GET /medya/"
                    for b in bas:
                        if self.dur.wait(1.0):
                            break
                        s.sendall(bytes([b]))
                finally:
                    with self.kilit:
                        self.acik -= 1
            except OSError:
                self.dur.wait(0.05)
            finally:
                s.close()

    def durdur(self):
        self.dur.set()
        for t in self.is_parcaciklari:
            t.join(5)


class UzunSatirlar:
    """24 authenticated connections from 127.0.1.1-24, each sending `mb` megabytes of an
    "oge_var_mi" line without its line feed; the server's RSS is sampled until birak()."""

    def __init__(self, pid, token, mb):
        self.pid = pid
        self.bos = rss_mb(pid)
        self.tepe = self.bos
        self.dur = threading.Event()
        self.tutulanlar = []
        self.olcer = threading.Thread(target=self.olc, daemon=True)
        self.olcer.start()
        gonderenler = [threading.Thread(target=self.gonder, args=(f"127.0.1.{1 + i}", token, mb))
                       for i in range(24)]
        for t in gonderenler:
            t.start()
        for t in gonderenler:
            t.join(600)
        time.sleep(1.0)

    def olc(self):
        while not self.dur.wait(0.05):
            self.tepe = max(self.tepe, rss_mb(self.pid))

    def gonder(self, adres, token, mb):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind((adres, 0))
            s.settimeout(60)
            s.connect((A_IP, PORT))
            s.sendall(b'{"tip":"sync_auth","guven_token":"' + token.encode() + b'"}\n')
            if s.recv(64).strip() != b'{"tip":"sync_approved"}':
                return
            s.sendall(b'{"tip":"oge_var_mi","uuidler":[')
            parca = b'"' + b"0" * 32 + b'",'
            blok = parca * (1024 * 1024 // len(parca))
            for _ in range(mb):
                s.sendall(blok)
            self.tutulanlar.append(s)
            s = None
        except OSError:
            pass
        finally:
            if s:
                s.close()

    def birak(self):
        self.dur.set()
        self.olcer.join()
        for s in self.tutulanlar:
            s.close()


class Saldiri(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kok = tempfile.mkdtemp(prefix="kavilo-saldiri-")
        cls.a_ev = os.path.join(cls.kok, "a")
        cls.b_ev = os.path.join(cls.kok, "b")
        f = os.path.join(cls.kok, "a-dosyalar", "F")
        os.makedirs(f)
        with open(os.path.join(f, "not.txt"), "w") as d:
            d.write("içerik\n" * 100)
        cls.token = secrets.token_hex(32)
        calistir(cls.a_ev, "hazirla", "--cihaz", B_ID, "--token", cls.token, "--katman", "0", "--ad", "B",
                 "--klasor", f, "--izin", "tumu", "--ip", B_IP)
        calistir(cls.a_ev, "tara")
        calistir(cls.b_ev, "hazirla", "--cihaz", A_ID, "--token", cls.token, "--katman", "0", "--ad", "A")
        cls.anahtar = next(s.split(" ")[1] for s in calistir(cls.a_ev, "satirlar").splitlines()
                           if s.startswith("SATIR "))
        cls.medya_port = kosum_surecleri.bos_port()
        cls.sunucu = kosum_surecleri.Sunucu(KOSUCU, cls.a_ev, A_IP, "sun", ("--medya-port", str(cls.medya_port)))

    @classmethod
    def tearDownClass(cls):
        cls.sunucu.durdur()
        shutil.rmtree(cls.kok, ignore_errors=True)

    def yokla(self, kez, medya=True):
        """B's liveness probes of the sync port, then its downloads of one file from the
        media port: (kind, ok, ms) each."""
        cikti = calistir(self.b_ev, "yokla", "--hedef", A_IP, "--token", self.token, "--kez", str(kez),
                         adres=B_IP, zaman=300)
        sonuc = [(p[0], p[2] == "1", int(p[3])) for p in (s.split(" ") for s in cikti.splitlines())
                 if p[0] == "CANLI"]
        for _ in range(kez if medya else 0):
            durum, sn = self.curl_sureli(f"/medya/{self.anahtar}?token={self.token}")
            sonuc.append(("MEDYA", durum == 200, int(sn * 1000)))
        return sonuc

    def curl_sureli(self, yol, *ek):
        r = subprocess.run(["curl", "-s", "-o", "/dev/null", "--max-time", "60", "--interface", B_IP,
                            "-w", "%{http_code} %{time_total}", *ek, f"http://{A_IP}:{self.medya_port}{yol}"],
                           capture_output=True, text=True, timeout=90)
        durum, sn = (r.stdout.strip() or "0 0").split(" ")
        return int(durum), float(sn)

    def curl(self, yol, *ek):
        return self.curl_sureli(yol, *ek)[0]

    @staticmethod
    def yabanci_kapatildi_mi():
        s = socket.create_connection((A_IP, PORT), timeout=3, source_address=("127.0.0.18", 0))
        s.settimeout(1)
        try:
            return s.recv(1) == b""
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False
        finally:
            s.close()

    def test_1_yavas_baslar_eslesmis_cihazi_engellemez(self):
        saldiri = YavasBaslar([PORT, self.medya_port])
        try:
            son = time.time() + 10
            while saldiri.acik < 2 * 64 and time.time() < son:
                time.sleep(0.05)
            # The strangers' room is full: one more stranger is closed at once (a place
            # may be free for a moment while a cut one comes back).
            self.assertTrue(any(self.yabanci_kapatildi_mi() for _ in range(5)), "the strangers' room is not full")
            sonuclar = self.yokla(20)
        finally:
            saldiri.durdur()
        self.assertEqual([t for t, _, _ in sonuclar], ["CANLI"] * 20 + ["MEDYA"] * 20, sonuclar)
        for tur, tamam, ms in sonuclar:
            self.assertTrue(tamam, (tur, sonuclar))
            self.assertLess(ms, CEVAP_SINIRI_MS, (tur, sonuclar))

    def test_2_uzun_satirlar_bellegi_doldurmaz(self):
        yuk = UzunSatirlar(self.sunucu.p.pid, self.token, OLCEK_MB)
        try:
            sonuclar = self.yokla(3, medya=False)
            self.assertIsNone(self.sunucu.p.poll(), "the server went down")
        finally:
            yuk.birak()
        self.assertLessEqual(yuk.tepe, yuk.bos + 300, f"idle {yuk.bos:.0f} MB, peak {yuk.tepe:.0f} MB")
        self.assertTrue(all(tamam for _, tamam, _ in sonuclar), sonuclar)
        time.sleep(0.5)
        # The log names the device whose line was given up.
        self.assertRegex(self.sunucu.cikti.oku(), re.escape(f"B ({B_ID}) satır bütçesini aştı"))

    def test_3_medya_portunun_tuhaf_istekleri(self):
        yol = f"/medya/{self.anahtar}?token={self.token}"
        self.assertEqual(self.curl(yol), 200)
        aralik = "bytes=" + ",".join(["0-1"] * 1000 + ["10-11"] * 1000)
        self.assertGreater(len(aralik), 10_000)
        self.assertIn(self.curl(yol, "-H", "Range: " + aralik), (416, 431))
        for ad, nul_yol in [("after the key", f"/medya/{self.anahtar}%00.jpg?token={self.token}"),
                            ("inside the key", f"/medya/{self.anahtar[:8]}%00{self.anahtar[8:]}?token={self.token}"),
                            ("in the route", f"/medya%00/{self.anahtar}?token={self.token}")]:
            with self.subTest(ad):
                self.assertEqual(self.curl(nul_yol), 404)
        # The port still answers afterwards.
        self.assertEqual(self.curl(yol), 200)


if __name__ == "__main__":
    KOSUCU = sys.argv.pop(1)
    if len(sys.argv) > 1 and sys.argv[1].isdigit():
        OLCEK_MB = int(sys.argv.pop(1))
    unittest.main(verbosity=2)
