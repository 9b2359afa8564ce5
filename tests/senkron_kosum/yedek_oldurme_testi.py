#!/usr/bin/env python3
"""Nothing is lost when the receiving program is killed: device B backs up its own device
A (small files and a few large ones that go in ranges), and its pass is SIGKILLed at
random moments while files are in flight, each time started again. After every kill no
final name holds a partial file, no copy took a " (n)" name, and no row of B lacks its
file; after the last one a clean pass ends by itself and every file of A is there once,
equal to its source.

A serves on 127.0.0.181, B backs up from 127.0.0.182.

Usage: yedek_oldurme_testi.py <kavilo_senkron_kosucu> [files kills]   (default 200 5)
"""

import hashlib
import os
import random
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import kosum_surecleri

KOSUCU = None
DOSYA_SAYISI, OLDURME_SAYISI = 200, 5
A_IP, B_IP = "127.0.0.181", "127.0.0.182"
A_ID, B_ID = "a" * 32, "b" * 32
CIHAZ_ADI = "Ev"
GECICI_SONU = ".kavilo-indir"
KOPYA_ADI = re.compile(r" \(\d+\)(\.[^.]*)?$")


def calistir(ev, *arglar, adres=None, zaman=300):
    komut = [KOSUCU, *arglar, "--ev", ev] + (["--adres", adres] if adres else [])
    r = subprocess.run(komut, capture_output=True, text=True, timeout=zaman)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def ozet(yol):
    h = hashlib.sha256()
    with open(yol, "rb") as f:
        for b in iter(lambda: f.read(1 << 20), b""):
            h.update(b)
    return h.hexdigest()


class OldurulenYedek(unittest.TestCase):
    def setUp(self):
        self.kok = tempfile.mkdtemp(prefix="kavilo-yedek-oldurme-")
        self.a_ev, self.b_ev = os.path.join(self.kok, "a"), os.path.join(self.kok, "b")
        self.f = os.path.join(self.kok, "a-dosyalar", "Belgeler")
        self.kaynaklar = {}  # file name -> digest
        rastgele = random.Random(int.from_bytes(secrets.token_bytes(4), "big"))
        for i in range(DOSYA_SAYISI):
            alt = os.path.join(self.f, f"k{i % 4}")
            os.makedirs(alt, exist_ok=True)
            # Most small, one in twenty past 512 KiB (ranges), some empty.
            boyut = rastgele.choice([0, 700_000 + rastgele.randrange(1_500_000)]) if i % 20 == 0 \
                else rastgele.randrange(1, 64 * 1024)
            yol = os.path.join(alt, f"belge{i:05}.doc")
            with open(yol, "wb") as d:
                d.write(secrets.token_bytes(boyut))
            self.kaynaklar[os.path.basename(yol)] = ozet(yol)
        self.token = secrets.token_hex(32)
        calistir(self.a_ev, "hazirla", "--cihaz", B_ID, "--token", self.token, "--katman", "0", "--ad", "B",
                 "--klasor", self.f, "--oto")
        calistir(self.a_ev, "tara", zaman=600)
        b_kendi = os.path.join(self.kok, "b-dosyalar")
        os.makedirs(b_kendi)
        calistir(self.b_ev, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0", "--ad",
                 CIHAZ_ADI, "--klasor", b_kendi, "--oto")
        self.eslesme = os.path.join(self.kok, "b-eslesme")
        self.a = kosum_surecleri.Sunucu(KOSUCU, self.a_ev, A_IP)

    def tearDown(self):
        self.a.durdur()
        shutil.rmtree(self.kok, ignore_errors=True)

    def yerindekiler(self):
        """Files under final names: name -> [paths]."""
        l = {}
        for d, _, adlar in os.walk(self.eslesme):
            for ad in adlar:
                if ad.endswith(GECICI_SONU) or ad.startswith("."):
                    continue
                l.setdefault(ad, []).append(os.path.join(d, ad))
        return l

    def denetle(self, ne):
        yerinde = self.yerindekiler()
        for ad, yollar in yerinde.items():
            self.assertIsNone(KOPYA_ADI.search(ad), f"{ne}: kopya adı {ad}")
            self.assertIn(ad, self.kaynaklar, ne)
            self.assertEqual(len(yollar), 1, f"{ne}: {ad} iki kez: {yollar}")
            self.assertEqual(ozet(yollar[0]), self.kaynaklar[ad], f"{ne}: {ad} kaynağından farklı")
        satirlar = 0
        for s in calistir(self.b_ev, "satirlar").splitlines():
            if not s.startswith("SATIR "):
                continue
            _, _, _, silindi, ad, klasor = s.split(" ", 5)
            if silindi == "1":
                continue
            satirlar += 1
            self.assertTrue(os.path.isfile(os.path.join(klasor, ad)), f"{ne}: dosyası olmayan satır {klasor}/{ad}")
        return yerinde, satirlar

    def gecis(self):
        return subprocess.Popen([KOSUCU, "yedekle", "--ev", self.b_ev, "--adres", B_IP, "--hedef", A_IP, "--token",
                                 self.token, "--cihaz", A_ID, "--ad", CIHAZ_ADI, "--kok", self.eslesme],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def test_oldurulen_gecisler_hicbir_sey_kaybetmez(self):
        rastgele = random.Random()
        olduruldu = 0
        for k in range(OLDURME_SAYISI * 3):
            if olduruldu == OLDURME_SAYISI:
                break
            kalan = DOSYA_SAYISI - len(self.yerindekiler())
            if kalan < 4:
                break
            p = self.gecis()
            # A random moment while files are in flight: after a random number of finished
            # files of this pass, and a little more.
            hedef = rastgele.randrange(1, max(2, kalan - 2))
            biten = 0
            for satir in p.stdout:
                if satir.startswith("ILERLEME ") and not satir.startswith("ILERLEME 0/"):
                    biten += 1
                    if biten >= hedef:
                        break
            time.sleep(rastgele.uniform(0, 0.02))
            if p.poll() is None:
                p.send_signal(signal.SIGKILL)
                olduruldu += 1
            p.stdout.close()
            p.wait(30)
            self.denetle(f"öldürme {k + 1}")
        self.assertGreater(olduruldu, 0)
        p = self.gecis()
        cikti, _ = p.communicate(timeout=600)
        self.assertEqual(p.returncode, 0, cikti)
        yerinde, satirlar = self.denetle("son geçiş")
        self.assertEqual(set(yerinde), set(self.kaynaklar))
        # A kill between a batch's renames and its rows leaves those copies without a row
        # (the next pass takes them as present by their path): never a row without a file.
        self.assertLessEqual(satirlar, DOSYA_SAYISI)
        gecici = [n for _, _, ns in os.walk(self.eslesme) for n in ns if n.endswith(GECICI_SONU)]
        self.assertEqual(gecici, [])
        print(f"{olduruldu} öldürme, {DOSYA_SAYISI} dosya", file=sys.stderr)


if __name__ == "__main__":
    KOSUCU = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 2 and sys.argv[1].isdigit():
        DOSYA_SAYISI, OLDURME_SAYISI = int(sys.argv.pop(1)), int(sys.argv.pop(1))
    unittest.main()
