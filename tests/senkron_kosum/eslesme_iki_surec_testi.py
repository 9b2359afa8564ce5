#!/usr/bin/env python3
"""Two instances of the LAN service with the root view's pairing dialogs, on loopback.

A binds 127.0.0.2 and B 127.0.0.3, each in its own home (setup finished, an account);
A watches a folder of documents (scanned first, and one other paired device so that its
sync port is open). Through their standard input: A makes a code, B pairs with it by
`eslesKod`; A's "Eşleşme isteği" dialog is answered by a scripted click. Then: both
databases hold one token and layer, B's layer notice passes A's address test, B pulls
A's index at once; five wrong codes void the next code; a LAN re-pairing leaves one new
identical token and one index reset on each side; an unpair from B marks A's row broken
and A's sync port refuses B's token.

Usage: eslesme_iki_surec_testi.py <kavilo_senkron_kosucu> <kavilo_eslesme_kosucu>
"""

import json
import os
import re
import secrets
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

KOSUCU = ESLESME = None
A_IP, B_IP = "127.0.0.2", "127.0.0.3"
A_ID, B_ID = "a" * 32, "b" * 32
DIGER_ID = "e" * 32


def calistir(ev, *arglar):
    r = subprocess.run([KOSUCU, *arglar, "--ev", ev], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")


def satir(ev, sql, *arg):
    yol = os.path.join(ev, ".local", "share", "kavilo", "kavilo.sqlite")
    b = sqlite3.connect(f"file:{yol}?mode=ro", uri=True, timeout=10)
    try:
        return b.execute(sql, arg).fetchall()
    finally:
        b.close()


def cihaz(ev, cihaz_id):
    l = satir(ev, "SELECT guven_token, katman, eslesme_koptu, son_ip FROM cihazlar WHERE cihaz_id = ?", cihaz_id)
    return l[0] if l else None


def senkron_onayi(kaynak, hedef, token):
    """What A's sync port says to the token from `kaynak`: its answer's kind, or None."""
    s = socket.socket()
    s.settimeout(5)
    s.bind((kaynak, 0))
    try:
        s.connect((hedef, 34803))
        s.sendall(json.dumps({"tip": "sync_auth", "guven_token": token}).encode() + b"\n")
        veri = b""
        while b"\n" not in veri:
            parca = s.recv(4096)
            if not parca:
                break
            veri += parca
        return json.loads(veri.split(b"\n")[0]).get("tip") if veri else None
    except OSError:
        return None
    finally:
        s.close()


class Ornek:
    """One running kavilo_eslesme_kosucu: lines in, lines out (kept with their arrival)."""

    def __init__(self, ev, adres, kesif):
        self.p = subprocess.Popen([ESLESME, "--ev", ev, "--adres", adres, "--kesif", kesif], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.kilit = threading.Lock()
        self.satirlar = []
        self.t = threading.Thread(target=self._oku, daemon=True)
        self.t.start()
        assert self.bekle("HAZIR", 30), self.metin()

    def _oku(self):
        for ham in self.p.stdout:
            with self.kilit:
                self.satirlar.append(ham.decode("utf-8", "replace").rstrip("\n"))

    def yaz(self, komut):
        self.p.stdin.write((komut + "\n").encode())
        self.p.stdin.flush()

    def isaret(self):
        with self.kilit:
            return len(self.satirlar)

    def bul(self, desen, sonra=0):
        with self.kilit:
            return [s for s in self.satirlar[sonra:] if re.search(desen, s)]

    def bekle(self, desen, zaman=20.0, sonra=0):
        son = time.monotonic() + zaman
        while time.monotonic() < son and self.p.poll() is None:
            l = self.bul(desen, sonra)
            if l:
                return l[0]
            time.sleep(0.02)
        return None

    def kod(self):
        m = self.isaret()
        self.yaz("kod")
        s = self.bekle(r"^KOD ", sonra=m)
        assert s, self.metin()
        return s.split()[1]

    def esles(self, ip, kod, katman=0):
        m = self.isaret()
        self.yaz(f"esles {ip} {kod} {katman}")
        s = self.bekle(r"^SONUC ", 40, sonra=m)
        assert s, self.metin()
        return s

    def metin(self):
        with self.kilit:
            return "\n".join(self.satirlar)

    def durdur(self):
        if self.p.poll() is None:
            self.p.stdin.close()
            try:
                self.p.wait(10)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait(10)
        self.t.join(5)
        self.p.stdin.close() if not self.p.stdin.closed else None
        self.p.stdout.close()


class IkiSurecEslesme(unittest.TestCase):
    def setUp(self):
        self.kok = tempfile.mkdtemp(prefix="kavilo-eslesme-")
        self.a_ev, self.b_ev = os.path.join(self.kok, "a"), os.path.join(self.kok, "b")
        klasor = os.path.join(self.kok, "a-dosyalar", "Belgeler")
        os.makedirs(klasor)
        for i in range(3):
            with open(os.path.join(klasor, f"belge{i}.doc"), "wb") as f:
                f.write(secrets.token_bytes(2000 + i))
        calistir(self.a_ev, "kurulum", "--kimlik", A_ID, "--ad", "A")
        calistir(self.a_ev, "hazirla", "--cihaz", DIGER_ID, "--token", secrets.token_hex(32), "--katman", "1",
                 "--ad", "Diğer", "--klasor", klasor)
        calistir(self.a_ev, "tara")
        calistir(self.b_ev, "kurulum", "--kimlik", B_ID, "--ad", "B")
        self.a = Ornek(self.a_ev, A_IP, B_IP)
        self.b = Ornek(self.b_ev, B_IP, A_IP)

    def tearDown(self):
        for o in (self.a, self.b):
            o.durdur()
        if os.environ.get("KAVILO_KOSUM_DOKUM"):
            print("---- A\n" + self.a.metin() + "\n---- B\n" + self.b.metin())

    def test_kodla_eslesme_tekrar_eslesme_ve_kopma(self):
        a, b = self.a, self.b
        # Five wrong codes void the code: the right one is refused and nobody is asked.
        kod = a.kod()
        yanlis = "000000" if kod != "000000" else "000001"
        for _ in range(5):
            self.assertEqual(b.esles(A_IP, yanlis), "SONUC 0 QR kodu geçersiz veya süresi doldu")
        self.assertEqual(b.esles(A_IP, kod), "SONUC 0 QR kodu geçersiz veya süresi doldu")
        self.assertEqual(a.bul("^DIYALOG"), [])
        # Codes of a wrong form never leave B.
        self.assertEqual(b.esles(A_IP, "12a456"), "SONUC 0 Geçersiz kod (6 haneli olmalı)")

        # A fresh code: A's user approves by a click, both store one token and layer.
        m_a, m_b = a.isaret(), b.isaret()
        self.assertEqual(b.esles(A_IP, a.kod(), 0), "SONUC 1")
        self.assertEqual(a.bul("^DIYALOG", m_a), ["DIYALOG Eşleşme isteği"])
        self.assertTrue(a.bekle("^TAMAM " + B_ID, sonra=m_a))
        self.assertTrue(b.bekle("^TAMAM " + A_ID, sonra=m_b))
        a_b, b_a = cihaz(self.a_ev, B_ID), cihaz(self.b_ev, A_ID)
        self.assertRegex(a_b[0], r"^[0-9a-f]{64}$")
        self.assertEqual(a_b[:3], b_a[:3])
        self.assertEqual((a_b[1], a_b[2]), (0, 0))
        self.assertEqual((a_b[3], b_a[3]), (B_IP, A_IP))
        # B's layer notice passes A's address test; B pulls A's index at once, over the
        # LAN (the pairing itself reached A there).
        self.assertTrue(a.bekle(r"LanAgServisi: B katman bildirdi: 0 \(kayıtlı 0\)", sonra=m_a), a.metin())
        self.assertTrue(b.bekle(r"Senkron: 3 yeni öğe alındı", 20, sonra=m_b), b.metin())
        self.assertEqual(b.bul("LAN'da olmayan cihazların indeksi tazelenmiyor", m_b), [],
                         "the first pull took the LAN road")
        son = time.monotonic() + 20
        while time.monotonic() < son and len(satir(self.b_ev, "SELECT uuid FROM ogeler WHERE cihaz_id = ?", A_ID)) < 3:
            time.sleep(0.1)
        self.assertEqual(len(satir(self.b_ev, "SELECT uuid FROM ogeler WHERE cihaz_id = ?", A_ID)), 3)
        self.assertEqual(senkron_onayi(B_IP, A_IP, a_b[0]), "sync_approved")

        # A LAN re-pairing from B: A's user approves; one new identical token, one index
        # reset on each side.
        sifirlama = r"için eşleşme sonrası indeks sıfırlanıyor"
        m_a, m_b = a.isaret(), b.isaret()
        b.yaz("tekrar " + A_ID)
        self.assertTrue(b.bekle("^TAMAM " + A_ID, 30, sonra=m_b), a.metin() + "\n----\n" + b.metin())
        self.assertEqual(a.bul("^DIYALOG", m_a), ["DIYALOG Tekrar eşleşme isteği"])
        self.assertTrue(a.bekle(sifirlama, sonra=m_a))
        son = time.monotonic() + 10
        while time.monotonic() < son and cihaz(self.a_ev, B_ID)[0] != cihaz(self.b_ev, A_ID)[0]:
            time.sleep(0.05)
        yeni_a_b, yeni_b_a = cihaz(self.a_ev, B_ID), cihaz(self.b_ev, A_ID)
        self.assertNotEqual(yeni_a_b[0], a_b[0])
        self.assertEqual(yeni_a_b[0], yeni_b_a[0])
        self.assertEqual(len(a.bul(sifirlama, m_a)), 1)
        self.assertEqual(len(b.bul(sifirlama, m_b)), 1)
        self.assertEqual(senkron_onayi(B_IP, A_IP, a_b[0]), "sync_rejected", "the old token is gone")
        self.assertEqual(senkron_onayi(B_IP, A_IP, yeni_a_b[0]), "sync_approved")

        # Unpair from B: A marks its row broken and its sync port refuses B's token.
        m_a = a.isaret()
        b.yaz("unpair " + A_ID)
        self.assertTrue(b.bekle("^UNPAIR"))
        self.assertTrue(a.bekle("^KOPTU B", sonra=m_a), a.metin())
        self.assertEqual(cihaz(self.a_ev, B_ID)[2], 1)
        self.assertEqual(senkron_onayi(B_IP, A_IP, yeni_a_b[0]), "sync_rejected")


if __name__ == "__main__":
    KOSUCU, ESLESME = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
