#!/usr/bin/env python3
"""A backup pass between two processes: device B backs up its own device A over the LAN.

A serves the sync port and the media server on 127.0.0.12, B runs the pass from 127.0.0.13
into its pairing root. A holds twenty photos (one in a sub-folder), a 64 MiB file and an
empty file. Every copy must equal its source byte for byte, carry its source's date and
name A and the source key; a second pass copies nothing; copies left in place without their
row are recorded by the next pass, not copied again; a pass killed in the middle of a
file leaves no partial file under a final name, and the next pass completes; the sync
port alone gives the same files; single and batch thumbnails land.

Usage: yedek_iki_surec_testi.py <kavilo_senkron_kosucu>
"""

import hashlib
import os
import secrets
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

import kosum_surecleri

KOSUCU = None
A_IP, B_IP = "127.0.0.12", "127.0.0.13"
A_ID, B_ID = "a" * 32, "b" * 32
CIHAZ_ADI = "Ofis: PC"
CIHAZ_KLASORU = "Ofis_ PC"  # the device name as a folder name
GECICI_SONU = ".kavilo-indir"


def calistir(ev, *arglar, adres=None, zaman=120):
    komut = [KOSUCU, *arglar, "--ev", ev]
    if adres:
        komut += ["--adres", adres]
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


def Sunucu(ev, ek=()):
    """A running `sun` of A; its output is read after it ends."""
    return kosum_surecleri.Sunucu(KOSUCU, ev, A_IP, ek=ek)


def yedek_cikti(metin):
    n, kopyalar = None, []
    for s in metin.splitlines():
        if s.startswith("YEDEK "):
            n = int(s.split(" ")[1])
        elif s.startswith("KOPYA "):
            p = s.split(" ", 4)
            kopyalar.append({"uuid": p[1], "kaynak": p[2], "yedekleyen": p[3], "yol": p[4]})
    return n, kopyalar


class YedekIkiSurec(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kok = tempfile.mkdtemp(prefix="kavilo-yedek-")
        cls.a_ev = os.path.join(cls.kok, "a")
        cls.f = os.path.join(cls.kok, "a-dosyalar", "Tatil")
        os.makedirs(os.path.join(cls.f, "2024"))
        cls.kaynaklar = {}  # relative path -> source path
        for i in range(20):
            goreli = f"2024/foto{i:02}.jpg" if i == 7 else f"foto{i:02}.jpg"
            yol = os.path.join(cls.f, goreli)
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            f"testsrc=size=96x64:rate=1:duration=1,hue=h={i * 17}", "-frames:v", "1", yol],
                           check=True)
            cls.kaynaklar[goreli] = yol
        buyuk = os.path.join(cls.f, "buyuk.doc")
        with open(buyuk, "wb") as d:
            for _ in range(64):
                d.write(secrets.token_bytes(1 << 20))
        cls.kaynaklar["buyuk.doc"] = buyuk
        bos = os.path.join(cls.f, "bos.txt")
        open(bos, "wb").close()
        cls.kaynaklar["bos.txt"] = bos
        # A second folder of the same name holds a file of the same name: both items have
        # one target path, and both must land.
        cls.ikiz = os.path.join(cls.kok, "a-dosyalar2", "Tatil")
        os.makedirs(cls.ikiz)
        cls.ikiz_kaynak = os.path.join(cls.ikiz, "foto00.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=80x60:rate=1:duration=1", "-frames:v", "1", cls.ikiz_kaynak], check=True)
        cls.token = secrets.token_hex(32)
        calistir(cls.a_ev, "hazirla", "--cihaz", B_ID, "--token", cls.token, "--katman", "0",
                 "--ad", "B", "--klasor", cls.f, "--klasor", cls.ikiz, "--oto")
        calistir(cls.a_ev, "tara", "--kucukresim", zaman=180)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.kok, ignore_errors=True)

    def yeni_b(self, ad):
        ev = os.path.join(self.kok, ad)
        kendi = os.path.join(self.kok, ad + "-dosyalar")
        os.makedirs(kendi, exist_ok=True)
        calistir(ev, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0",
                 "--ad", CIHAZ_ADI, "--klasor", kendi, "--oto")
        return ev, os.path.join(self.kok, ad + "-eslesme")

    def yedekle(self, ev, kok):
        return yedek_cikti(calistir(ev, "yedekle", "--hedef", A_IP, "--token", self.token, "--cihaz", A_ID,
                                    "--ad", CIHAZ_ADI, "--kok", kok, adres=B_IP, zaman=180))

    def hedef(self, kok, goreli):
        return os.path.join(kok, CIHAZ_KLASORU, "Tatil", goreli)

    def kopyalar_dogru(self, kok, kopyalar):
        # The twins: one under the plain name, the other under "foto00 (2).jpg".
        ikizler = {ozet(self.hedef(kok, "foto00.jpg")), ozet(self.hedef(kok, "foto00 (2).jpg"))}
        self.assertEqual(ikizler, {ozet(self.kaynaklar["foto00.jpg"]), ozet(self.ikiz_kaynak)})
        self.assertEqual(len(kopyalar), len(self.kaynaklar) + 1)
        for goreli, kaynak in self.kaynaklar.items():
            if goreli == "foto00.jpg":
                continue
            h = self.hedef(kok, goreli)
            self.assertTrue(os.path.isfile(h), goreli)
            self.assertEqual(ozet(h), ozet(kaynak), goreli)
            self.assertAlmostEqual(os.path.getmtime(h), os.path.getmtime(kaynak), delta=1.0, msg=goreli)
        yollar = {k["yol"]: k for k in kopyalar}
        for goreli in list(self.kaynaklar) + ["foto00 (2).jpg"]:
            k = yollar.get(self.hedef(kok, goreli))
            self.assertIsNotNone(k, goreli)
            self.assertEqual(k["yedekleyen"], A_ID)
            self.assertRegex(k["kaynak"], "^[0-9a-f]{32}$")
        gecici = [os.path.join(d, n) for d, _, ns in os.walk(kok) for n in ns if n.endswith(GECICI_SONU)]
        self.assertEqual(gecici, [])

    def test_gecis_tam_ve_ikincisi_bos(self):
        ev, kok = self.yeni_b("b1")
        a = Sunucu(self.a_ev)
        try:
            n, kopyalar = self.yedekle(ev, kok)
            self.assertEqual(n, len(self.kaynaklar) + 1)
            self.kopyalar_dogru(kok, kopyalar)
            n2, kopyalar2 = self.yedekle(ev, kok)
            self.assertEqual(n2, 0)
            self.kopyalar_dogru(kok, kopyalar2)
        finally:
            a.durdur()

    def test_satirsiz_kalan_kopyalar_kaydedilir(self):
        """A pass stopped between a batch's renames and its rows leaves copies in place
        without a row: the next pass records them, without downloading them again; a file
        at a target path that is not dated as its item (the user's own) gets no row."""
        ev, kok = self.yeni_b("b9")
        a = Sunucu(self.a_ev)
        try:
            n, _ = self.yedekle(ev, kok)
            self.assertEqual(n, len(self.kaynaklar) + 1)
        finally:
            a.durdur()
        kayitsiz = ["foto03.jpg", "2024/foto07.jpg", "buyuk.doc", "bos.txt"]
        kullanicinin = "foto06.jpg"
        vt = sqlite3.connect(os.path.join(ev, ".local", "share", "kavilo", "kavilo.sqlite"))
        for goreli in kayitsiz + [kullanicinin]:
            h = self.hedef(kok, goreli)
            silinen = vt.execute("DELETE FROM ogeler WHERE cihaz_id = '' AND klasor_yolu = ? AND dosya_adi = ?",
                                 (os.path.dirname(h), os.path.basename(h))).rowcount
            self.assertEqual(silinen, 1, goreli)
        vt.commit()
        vt.close()
        h = self.hedef(kok, kullanicinin)
        os.utime(h, (os.path.getatime(h), os.path.getmtime(h) + 1.5))
        dugumler = {g: os.stat(self.hedef(kok, g)).st_ino for g in kayitsiz + [kullanicinin]}
        a = Sunucu(self.a_ev)
        try:
            n, kopyalar = self.yedekle(ev, kok)
        finally:
            metin = a.durdur()
        self.assertEqual(n, 0)
        for goreli in kayitsiz + [kullanicinin]:
            self.assertNotIn("GIDEN_BASLADI " + B_ID + " " + os.path.basename(goreli), metin, goreli)
            self.assertEqual(os.stat(self.hedef(kok, goreli)).st_ino, dugumler[goreli], goreli)
        yollar = {k["yol"]: k for k in kopyalar}
        for goreli in kayitsiz:
            k = yollar.get(self.hedef(kok, goreli))
            self.assertIsNotNone(k, goreli)
            self.assertEqual(k["yedekleyen"], A_ID, goreli)
            self.assertRegex(k["kaynak"], "^[0-9a-f]{32}$")
        self.assertNotIn(self.hedef(kok, kullanicinin), yollar)
        self.assertEqual(len(kopyalar), len(self.kaynaklar))

    def test_yalniz_senkron_portu(self):
        ev, kok = self.yeni_b("b2")
        a = Sunucu(self.a_ev, ek=("--medyasiz",))
        try:
            n, kopyalar = self.yedekle(ev, kok)
            self.assertEqual(n, len(self.kaynaklar) + 1)
            self.kopyalar_dogru(kok, kopyalar)
        finally:
            a.durdur()

    def test_yarida_oldurulen_gecis(self):
        ev, kok = self.yeni_b("b3")
        a = Sunucu(self.a_ev)
        try:
            p = subprocess.Popen([KOSUCU, "yedekle", "--ev", ev, "--adres", B_IP, "--hedef", A_IP, "--token",
                                  self.token, "--cihaz", A_ID, "--ad", CIHAZ_ADI, "--kok", kok],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            buyuk = self.hedef(kok, "buyuk.doc")
            gecici = os.path.join(os.path.dirname(buyuk), "." + os.path.basename(buyuk) + GECICI_SONU)
            son = time.time() + 60
            while time.time() < son and p.poll() is None and not os.path.exists(gecici):
                time.sleep(0.001)
            yakalandi = os.path.exists(gecici)
            p.send_signal(signal.SIGKILL)
            p.wait(10)
            # Whatever the kill caught, no final name holds a partial file.
            self.kismi_dosya_yok(kok)
            if yakalandi:  # the kill came while the large file was on its way
                self.assertFalse(os.path.exists(buyuk))
            n, kopyalar = self.yedekle(ev, kok)
            self.assertGreaterEqual(n, 1)
            self.kopyalar_dogru(kok, kopyalar)
        finally:
            a.durdur()

    def kismi_dosya_yok(self, kok):
        for d, _, ns in os.walk(kok):
            for ad in ns:
                if ad.endswith(GECICI_SONU) or ad.startswith(".kavilo_cihaz"):
                    continue
                yol = os.path.join(d, ad)
                goreli = os.path.relpath(yol, os.path.join(kok, CIHAZ_KLASORU, "Tatil"))
                kaynaklar = {ozet(self.ikiz_kaynak)} if goreli == "foto00 (2).jpg" else set()
                if goreli in ("foto00.jpg", "foto00 (2).jpg"):
                    kaynaklar |= {ozet(self.kaynaklar["foto00.jpg"]), ozet(self.ikiz_kaynak)}
                else:
                    self.assertIn(goreli, self.kaynaklar)
                    kaynaklar = {ozet(self.kaynaklar[goreli])}
                self.assertIn(ozet(yol), kaynaklar, goreli)

    def test_sunucu_yarida_olduruldu(self):
        ev, kok = self.yeni_b("b5")
        a = Sunucu(self.a_ev)
        try:
            p = subprocess.Popen([KOSUCU, "yedekle", "--ev", ev, "--adres", B_IP, "--hedef", A_IP, "--token",
                                  self.token, "--cihaz", A_ID, "--ad", CIHAZ_ADI, "--kok", kok],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            buyuk = self.hedef(kok, "buyuk.doc")
            gecici = os.path.join(os.path.dirname(buyuk), "." + os.path.basename(buyuk) + GECICI_SONU)
            son = time.time() + 60
            while time.time() < son and p.poll() is None and not os.path.exists(gecici):
                time.sleep(0.001)
            a.p.send_signal(signal.SIGKILL)
            a.durdur()
            cikti, _ = p.communicate(timeout=120)
            n, _ = yedek_cikti(cikti)
            self.assertIsNotNone(n)
            self.assertLess(n, len(self.kaynaklar))
            self.kismi_dosya_yok(kok)
        finally:
            a.durdur()
        a = Sunucu(self.a_ev)
        try:
            n, kopyalar = self.yedekle(ev, kok)
            self.assertGreaterEqual(n, 1)
            self.kopyalar_dogru(kok, kopyalar)
        finally:
            a.durdur()

    def test_bos_kok_ve_kabul_etmeyen_cihaz(self):
        a = Sunucu(self.a_ev)
        try:
            ev, kok = self.yeni_b("b6")
            cikti = calistir(ev, "yedekle", "--hedef", A_IP, "--token", self.token, "--cihaz", A_ID, "--kok", "",
                             adres=B_IP)
            self.assertIn("YEDEK 0", cikti)
            # A relative root: nothing is written under the working folder.
            cikti = calistir(ev, "yedekle", "--hedef", A_IP, "--token", self.token, "--cihaz", A_ID, "--kok",
                             "goreli-kok", adres=B_IP)
            self.assertIn("YEDEK 0", cikti)
            self.assertFalse(os.path.exists("goreli-kok"))
            # No folder of B takes automatic backups from A: the index comes, no file.
            ev2 = os.path.join(self.kok, "b7")
            calistir(ev2, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0", "--ad", CIHAZ_ADI)
            n, kopyalar = self.yedekle(ev2, os.path.join(self.kok, "b7-eslesme"))
            self.assertEqual((n, kopyalar), (0, []))
            self.assertFalse(os.path.exists(os.path.join(self.kok, "b7-eslesme", CIHAZ_KLASORU, "Tatil")))
            satir = [s for s in calistir(ev2, "satirlar", "--cihaz", A_ID).splitlines() if s.startswith("SATIR ")]
            self.assertEqual(len(satir), len(self.kaynaklar) + 1)
        finally:
            metin = a.durdur()
        # The empty and the relative root asked nothing of A: one pull (b7's) reached it.
        self.assertEqual(metin.count("GIDEN_BASLADI " + B_ID + " bilgi"), 1)

    def test_iptal_ucuncu_dosyadan_sonra(self):
        ev, kok = self.yeni_b("b8")
        a = Sunucu(self.a_ev)
        try:
            cikti = calistir(ev, "yedekle", "--hedef", A_IP, "--token", self.token, "--cihaz", A_ID, "--ad",
                             CIHAZ_ADI, "--kok", kok, "--iptal-sonra", "3", adres=B_IP)
        finally:
            a.durdur()
        toplam = len(self.kaynaklar) + 1
        ilerleme = [s.split(" ")[1] for s in cikti.splitlines() if s.startswith("ILERLEME ")]
        self.assertEqual(ilerleme, [f"{i}/{toplam}" for i in range(4)])
        self.assertIn("YEDEK 3", cikti)
        self.assertIn("YEDEK_DURUM yok", cikti)

    def test_kucuk_resimler(self):
        ev, kok = self.yeni_b("b4")
        a = Sunucu(self.a_ev)
        try:
            calistir(ev, "cek", "--hedef", A_IP, "--token", self.token, "--cihaz", A_ID, adres=B_IP)
            anahtarlar = []
            for s in calistir(ev, "satirlar", "--cihaz", A_ID).splitlines():
                p = s.split(" ")
                if s.startswith("SATIR ") and p[4].endswith(".jpg"):
                    anahtarlar.append(p[1])
            self.assertEqual(len(anahtarlar), 21)
            arglar = []
            for k in anahtarlar:
                arglar += ["--anahtar", k]
            cikti = calistir(ev, "kucukresim", "--hedef", A_IP, "--token", self.token, *arglar, adres=B_IP)
            self.assertIn("TEK 1", cikti)
            self.assertIn("TOPLU 21", cikti)
            uzak = os.path.join(ev, ".local", "share")
            bulunan = {n[:-4] for d, _, ns in os.walk(uzak) for n in ns
                       if os.path.basename(d) == "uzak" and n.endswith(".jpg")}
            self.assertEqual(bulunan, set(anahtarlar))
        finally:
            a.durdur()


if __name__ == "__main__":
    KOSUCU = sys.argv.pop(1)
    unittest.main(verbosity=2)
