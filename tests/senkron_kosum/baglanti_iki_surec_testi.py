#!/usr/bin/env python3
"""Link sync between two instances of the harness as each other's own device.

A runs on 127.0.0.2 and B on 127.0.0.3, each with the real LAN service (beaconing to the
other) and the real link service, sharing one trust token. Commands go to each over its
standard input (`baglanti-sun`): A switches sync on for B (B's switch follows through the
request's notice), links made on A reach B through the notice 4 s after the last change,
a rename on B comes back to A and the exchange then stops, a folder deleted on A goes
from B with its links; with B's switch off, or with A only a family device on B, B
refuses and nothing is merged.

Usage: baglanti_iki_surec_testi.py <kavilo_senkron_kosucu>
"""

import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import kosum_surecleri

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "destek"))
from surec_ciktisi import SurecCiktisi  # noqa: E402

KOSUCU = None
A_IP, B_IP = "127.0.0.2", "127.0.0.3"
A_ID, B_ID = "a" * 32, "b" * 32


def calistir(ev, *arglar):
    r = subprocess.run([KOSUCU, *arglar, "--ev", ev], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


class Ornek:
    """A running `baglanti-sun`: commands in, their lines out."""

    def __init__(self, ev, adres, kesif):
        self.cikti = SurecCiktisi()
        self.p = subprocess.Popen([KOSUCU, "baglanti-sun", "--ev", ev, "--adres", adres, "--kesif", kesif],
                                  stdin=subprocess.PIPE, stdout=self.cikti.dosya, stderr=subprocess.STDOUT)
        if not self.bekle("HAZIR", 20):
            self.durdur()
            raise AssertionError("başlamadı: " + self.metin)

    def satirlar(self):
        return self.cikti.oku().splitlines()

    def bekle(self, parca, zaman, sonra=0):
        """The first line from line `sonra` on holding `parca`, None after `zaman` s."""
        son = time.monotonic() + zaman
        while True:
            for s in self.satirlar()[sonra:]:
                if parca in s:
                    return s
            if time.monotonic() > son or self.p.poll() is not None:
                return None
            time.sleep(0.05)

    def say(self, parca, sonra=0):
        return sum(parca in s for s in self.satirlar()[sonra:])

    def komut(self, *arglar):
        """Runs one command; its own output lines."""
        once = len(self.satirlar())
        self.p.stdin.write(("\t".join(arglar) + "\n").encode())
        self.p.stdin.flush()
        son = time.monotonic() + 30
        while time.monotonic() < son and self.p.poll() is None:
            l = self.satirlar()[once:]
            if "TAMAM" in l:
                l = l[:l.index("TAMAM")]
                hata = [s for s in l if s.startswith("HATA ")]
                if hata:
                    raise AssertionError(f"{arglar}: {hata}")
                return l
            time.sleep(0.02)
        raise AssertionError(f"{arglar}: yanıt yok\n" + "\n".join(self.satirlar()[once:]))

    def ilk(self, *arglar):
        """The word after the first line's tag (a new row's uuid)."""
        return self.komut(*arglar)[-1].split(" ", 1)[1]

    def kayitlar(self):
        """{uuid: (address, title, kind, folder uuid)} of the rows."""
        l = {}
        for s in self.komut("satirlar"):
            if s.startswith("BAGLANTI "):
                u, adres, baslik, tur, klasor = s[len("BAGLANTI "):].split("|")
                l[u] = (adres, baslik, tur, klasor)
        return l

    def durdur(self):
        if self.cikti.kapali:
            return self.metin
        if self.p.poll() is None:
            self.p.stdin.close()
            try:
                self.p.wait(15)
            except subprocess.TimeoutExpired:
                self.p.terminate()
                self.p.wait(10)
        self.metin = self.cikti.kapat()
        return self.metin


class BaglantiIkiSurec(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.kok = tempfile.mkdtemp(prefix="kavilo-baglanti-iki-surec-")
        cls.a_ev = os.path.join(cls.kok, "a")
        cls.b_ev = os.path.join(cls.kok, "b")
        token = secrets.token_hex(32)
        calistir(cls.a_ev, "kurulum", "--kimlik", A_ID, "--ad", "A")
        calistir(cls.b_ev, "kurulum", "--kimlik", B_ID, "--ad", "B")
        calistir(cls.a_ev, "hazirla", "--cihaz", B_ID, "--token", token, "--katman", "0", "--ad", "B",
                 "--ip", B_IP)
        calistir(cls.b_ev, "hazirla", "--cihaz", A_ID, "--token", token, "--katman", "0", "--ad", "A",
                 "--ip", A_IP)
        cls.a = Ornek(cls.a_ev, A_IP, B_IP)
        cls.b = Ornek(cls.b_ev, B_IP, A_IP)

    @classmethod
    def tearDownClass(cls):
        for o in (cls.a, cls.b):
            metin = o.durdur()
            if any(s in metin for s in ("ASSERT", "Segmentation")):
                print(metin, file=sys.stderr)
        shutil.rmtree(cls.kok, ignore_errors=True)

    def esit_mi(self, zaman):
        """Waits until both sides hold the same rows (a sourced playlist's channels stay
        on A: B loads its own from the source); B's rows."""
        son = time.monotonic() + zaman
        while True:
            a, b = self.a.kayitlar(), self.b.kayitlar()
            a = {u: r for u, r in a.items() if not r[0].startswith("http://kanal.test/")}
            if a == b or time.monotonic() > son:
                self.assertEqual(a, b)
                return a
            time.sleep(0.3)

    def test_esitleme(self):
        a, b = self.a, self.b
        # Both see each other on the LAN first (a pull before that asks nobody).
        self.assertTrue(a.bekle("çevrimiçi cihazlar: [" + B_ID, 20), "\n".join(a.satirlar()))
        self.assertTrue(b.bekle("çevrimiçi cihazlar: [" + A_ID, 20), "\n".join(b.satirlar()))
        self.assertEqual(b.komut("tercih", A_ID), ["TERCIH 0"])
        a.komut("ac", B_ID)
        self.assertEqual(a.komut("tercih", B_ID), ["TERCIH 1"])
        # A's notice switched B on for A.
        self.assertEqual(b.komut("tercih", A_ID), ["TERCIH 1"])

        # Three links, a folder of two and a playlist of five with its source, made on A.
        isaret = len(b.satirlar())
        baslangic = time.monotonic()
        tekil = [a.ilk("ekle", f"https://site{i}.test/", f"Site {i}") for i in range(3)]
        klasor = a.ilk("klasor", "Klasör")
        icinde = [a.ilk("ekle", f"https://ic{i}.test/", f"İç {i}") for i in range(2)]
        for u in icinde:
            a.komut("tasi", u, klasor)
        liste = a.ilk("liste", "Liste", "http://kaynak.test/liste.m3u", "5")
        self.assertEqual(len([r for r in a.kayitlar().values() if r[3] == liste]), 5)
        satirlar = self.esit_mi(4 + 10)
        self.assertLess(time.monotonic() - baslangic, 4 + 10, "\n".join(b.satirlar()[isaret:]))
        self.assertEqual(len(satirlar), 7)
        for u in tekil + icinde + [klasor, liste]:
            self.assertIn(u, satirlar)
        for u in icinde:
            self.assertEqual(satirlar[u][3], klasor)
        self.assertEqual(satirlar[liste][2], "liste")
        # The playlist came without its channels.
        self.assertFalse(any(r[3] == liste for r in satirlar.values()))

        # A rename on B reaches A; afterwards no exchange goes on.
        a_isaret = len(a.satirlar())
        b.komut("duzenle", tekil[0], "Yeni ad")
        self.assertTrue(a.bekle(B_ID + " ile eşitlendi", 15, a_isaret))
        self.assertEqual(self.esit_mi(10)[tekil[0]][1], "Yeni ad")
        time.sleep(2)
        a_isaret, b_isaret = len(a.satirlar()), len(b.satirlar())
        time.sleep(12)
        self.assertEqual(a.say("ile eşitlendi", a_isaret) + b.say("ile eşitlendi", b_isaret), 0,
                         "\n".join(a.satirlar()[a_isaret:] + b.satirlar()[b_isaret:]))

        # A deletes the folder: B drops it with its links.
        b_isaret = len(b.satirlar())
        a.komut("sil", klasor)
        self.assertTrue(b.bekle(A_ID + " ile eşitlendi", 15, b_isaret))
        satirlar = self.esit_mi(10)
        for u in [klasor] + icinde:
            self.assertNotIn(u, satirlar)
        self.assertEqual(len(satirlar), 4)

        # B switches off: A's pull is refused, nothing merged.
        b.komut("kapat", A_ID)
        once = b.kayitlar()
        a.komut("ekle", "https://kapali.test/", "Kapalıyken")
        a_isaret = len(a.satirlar())
        a.komut("esitle", B_ID)
        self.assertTrue(a.bekle(B_ID + " bağlantı listesi vermedi", 10, a_isaret))
        time.sleep(5)
        self.assertEqual(b.kayitlar(), once)

        # On again, but A is only a family device on B: refused as well.
        b.komut("katman", A_ID, "1")
        b.komut("ac", A_ID)
        self.assertEqual(b.komut("tercih", A_ID), ["TERCIH 1"])
        a_isaret = len(a.satirlar())
        a.komut("esitle", B_ID)
        self.assertTrue(a.bekle(B_ID + " bağlantı listesi vermedi", 10, a_isaret))
        self.assertEqual(b.kayitlar(), once)


if __name__ == "__main__":
    KOSUCU = os.path.abspath(sys.argv.pop(1))
    unittest.main()
