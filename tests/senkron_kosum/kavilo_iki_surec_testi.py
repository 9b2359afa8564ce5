#!/usr/bin/env python3
"""Two kavilo programs as each other's own device on loopback, with the LAN service the
program starts after its first frame.

A binds 127.0.0.2 and B 127.0.0.3, each beaconing to the other. The harness seeds both
homes (setup finished, an account, the agreement; the pairing row of the other with one
trust token and its address), A watches a folder of documents and B has a pairing root.
The harness also speaks for A where the program has no sender of its own yet (the sync
trigger and item deletions), always from A's address with A's token. A forged beacon
with A's id comes from 127.0.0.9, where a listener on the sync port waits for a
connection that must never come; A's second life binds 127.0.0.4.

Usage: kavilo_iki_surec_testi.py <kavilo_senkron_kosucu> <kavilo>
"""

import os
import re
import secrets
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import kosum_surecleri

KOSUCU = KAVILO = None
A_IP, B_IP, A_YENI_IP, SAHTE_IP = "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.9"
KESIF_PORTU, SENKRON_PORTU = 34802, 34803
A_ID, B_ID = "a" * 32, "b" * 32
DOSYALAR = {f"belge{i}.doc": secrets.token_bytes(3000 + i) for i in range(3)}


def calistir(ev, *arglar, adres=None):
    komut = [KOSUCU, *arglar, "--ev", ev] + (["--adres", adres] if adres else [])
    r = subprocess.run(komut, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def isaret_bayti(cihaz_id, ad):
    """A discovery beacon, byte for byte as the program writes it."""
    return ('{"tip":"kavilo_discovery","id":"%s","ad":"%s","port":34801}' % (cihaz_id, ad)).encode()


def son_ip(ev, cihaz_id):
    """The stored address of the device in the home's database."""
    yol = os.path.join(ev, ".local", "share", "kavilo", "kavilo.sqlite")
    b = sqlite3.connect(f"file:{yol}?mode=ro", uri=True, timeout=10)
    try:
        return b.execute("SELECT son_ip FROM cihazlar WHERE cihaz_id = ?", (cihaz_id,)).fetchone()[0]
    finally:
        b.close()


def dosyalar_altinda(kok):
    """{file name: bytes} of every file under the folder (the hidden device files aside)."""
    l = {}
    for klasor, _, adlar in os.walk(kok):
        for ad in adlar:
            if ad.startswith("."):
                continue
            with open(os.path.join(klasor, ad), "rb") as f:
                l[ad] = f.read()
    return l


class Dinleyici:
    """A plain TCP listener that counts the connections it accepts."""

    def __init__(self, adres, port):
        self.s = socket.socket()
        self.s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.s.bind((adres, port))
        self.s.listen(8)
        self.s.settimeout(0.2)
        self.baglantilar = 0
        self.dur = False
        self.t = threading.Thread(target=self._dongu, daemon=True)
        self.t.start()

    def _dongu(self):
        while not self.dur:
            try:
                c, _ = self.s.accept()
                self.baglantilar += 1
                c.close()
            except socket.timeout:
                pass

    def kapat(self):
        self.dur = True
        self.t.join(2)
        self.s.close()


def cevrimici(kimlikler):
    return "LanAgServisi: çevrimiçi cihazlar: [" + ", ".join(sorted(kimlikler)) + "]"


class IkiKavilo(unittest.TestCase):
    def setUp(self):
        self.kok = tempfile.mkdtemp(prefix="kavilo-iki-program-")
        self.surecler = []
        self.token = secrets.token_hex(32)
        self.a_ev, self.b_ev = os.path.join(self.kok, "a"), os.path.join(self.kok, "b")
        self.araci_ev = os.path.join(self.kok, "araci")  # the harness's own home as A's voice
        self.a_klasor = os.path.join(self.kok, "a-dosyalar", "Belgeler")
        self.b_klasor = os.path.join(self.kok, "b-dosyalar")
        self.b_eslesme = os.path.join(self.kok, "b-eslesme")
        os.makedirs(self.a_klasor)
        os.makedirs(self.b_klasor)
        for ad, veri in DOSYALAR.items():
            with open(os.path.join(self.a_klasor, ad), "wb") as f:
                f.write(veri)
        calistir(self.a_ev, "kurulum", "--kimlik", A_ID, "--ad", "A")
        calistir(self.a_ev, "hazirla", "--cihaz", B_ID, "--token", self.token, "--katman", "0", "--ad", "B",
                 "--ip", B_IP, "--klasor", self.a_klasor, "--oto")
        calistir(self.a_ev, "tara")
        calistir(self.b_ev, "kurulum", "--kimlik", B_ID, "--ad", "B", "--kok", self.b_eslesme)
        calistir(self.b_ev, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0", "--ad", "A",
                 "--ip", A_IP, "--klasor", self.b_klasor, "--oto")
        self.a_anahtarlar = {}
        for s in calistir(self.a_ev, "satirlar", "--cihaz", "").splitlines():
            if s.startswith("SATIR "):
                p = s.split(" ")
                self.a_anahtarlar[p[4]] = p[1]
        self.assertEqual(sorted(self.a_anahtarlar), sorted(DOSYALAR))

    def tearDown(self):
        for s in self.surecler:
            s.oldur()
        shutil.rmtree(self.kok, ignore_errors=True)

    def kavilo(self, ev, adres, hedef):
        k = kosum_surecleri.Kavilo(KAVILO, ev, adres, hedef)
        self.surecler.append(k)
        return k

    def a_olarak(self, *arglar):
        """A harness command speaking for A: from A's first address, with A's token."""
        return calistir(self.araci_ev, *arglar, "--hedef", B_IP, "--token", self.token, adres=A_IP)

    def bekle(self, k, parca, zaman=60.0, sonra=0):
        r = k.bekle(parca, zaman, sonra)
        self.assertIsNotNone(r, f"beklenen satır gelmedi: {parca}\n--- {k.adres}:\n{k.metin()}")
        return r

    def test_iki_program_birbirini_bulur_esitler_ve_adresi_yalniz_kanitla_degisir(self):
        b = self.kavilo(self.b_ev, B_IP, A_IP)
        self.bekle(b, "LanEslesmeServisi: 34801 portunda dinleniyor.")
        a = self.kavilo(self.a_ev, A_IP, B_IP)

        # B lists A on its beacons, pulls A's index, backs A's files up into its pairing
        # root and runs a quick scan that starts no backup of its own.
        self.bekle(b, cevrimici([A_ID]))
        self.bekle(b, f"Senkron: 3 yeni öğe alındı ({A_ID})")
        yedek_t, _ = self.bekle(b, "LAN yedekleme: A → eşitleme klasörü, 3 dosya.")
        tarama = b.bekle("İndeksleyici: hızlı tarama bitti", 60, 0)
        self.assertIsNotNone(tarama, b.metin())
        self.assertIn("yedek tetiklenmez", tarama[1])
        self.assertGreaterEqual(tarama[0], yedek_t)
        self.assertEqual(dosyalar_altinda(self.b_eslesme), DOSYALAR)

        # A's trigger: B pulls again at once (forced past the 900 s rule; without it the
        # next pull would be 600 s away).
        isaret = b.isaret()
        self.assertIn("TETIK", self.a_olarak("tetikle"))
        geldi, _ = self.bekle(b, "LanAgServisi: A senkron_tetikle → çekme turu.", 10, isaret)
        bitis, _ = self.bekle(b, f"Senkron: 0 yeni öğe alındı ({A_ID})", 10, isaret)
        print(f"tetikten çekimin sonuna {(bitis - geldi) * 1000:.0f} ms", file=sys.stderr)
        self.assertLess(bitis - geldi, 1.0, b.metin())

        # A deletes two items of a two-way folder: B's copies go in one batch.
        isaret = b.isaret()
        silinen = ["belge0.doc", "belge2.doc"]
        self.assertIn("SIL 1", self.a_olarak("sil", *sum((["--anahtar", self.a_anahtarlar[d]] for d in silinen), [])))
        self.bekle(b, "gelen silme uygulandı", 5, isaret)
        time.sleep(1.0)  # a second batch would come 400 ms after the first
        toplu = b.bul(re.compile(r"SenkronHedef: (\d+) gelen silme uygulandı"), isaret)
        self.assertEqual(len(toplu), 1, b.metin())
        # Each key: B's backup copy of it. A's rows as B knows them are another device's
        # rows, which a notice never changes: the next pull brings their deletion.
        self.assertEqual(toplu[0][1].split("SenkronHedef: ")[1], "2 gelen silme uygulandı")
        self.assertEqual(dosyalar_altinda(self.b_eslesme), {"belge1.doc": DOSYALAR["belge1.doc"]})

        # A dies: B drops it when its last beacon is 10 s old.
        isaret = b.isaret()
        olum = time.monotonic()
        a.oldur()
        dusus, _ = self.bekle(b, cevrimici([]), 20, isaret)
        print(f"B, A'yı {dusus - olum:.1f} s sonra düşürdü", file=sys.stderr)
        self.assertLess(dusus - olum, 13.0)

        # A beacon with A's id from elsewhere: a candidate only. Even a forced pull while
        # only that beacon lists A goes to the stored address, never to the beacon's.
        dinleyici = Dinleyici(SAHTE_IP, SENKRON_PORTU)
        sahte = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sahte.bind((SAHTE_IP, 0))
        try:
            isaret = b.isaret()
            sahte.sendto(isaret_bayti(A_ID, "A"), (B_IP, KESIF_PORTU))
            self.bekle(b, f"LanAgServisi: A ({A_ID}) IP güncellendi: {A_IP} → {SAHTE_IP}", 5, isaret)
            self.bekle(b, cevrimici([A_ID]), 5, isaret)
            isaret = b.isaret()
            self.a_olarak("tetikle")
            sahte.sendto(isaret_bayti(A_ID, "A"), (B_IP, KESIF_PORTU))
            self.bekle(b, "LanAgServisi: A senkron_tetikle → çekme turu.", 5, isaret)
            self.bekle(b, re.compile("Senkron (hata|zaman aşımı)"), 10, isaret)
            time.sleep(1.0)
            self.assertEqual(dinleyici.baglantilar, 0)
            self.assertEqual(son_ip(self.b_ev, A_ID), A_IP)
        finally:
            sahte.close()
            dinleyici.kapat()

        # A's second life on another address: B learns it when A proves its token there
        # (A's first poll probes B at once).
        isaret = b.isaret()
        self.kavilo(self.a_ev, A_YENI_IP, B_IP)
        self.bekle(b, f"LanAgServisi: A ({A_ID}) adresi doğrulandı: {A_IP} → {A_YENI_IP}", 30, isaret)
        son = time.monotonic() + 5
        while son_ip(self.b_ev, A_ID) != A_YENI_IP and time.monotonic() < son:
            time.sleep(0.05)
        self.assertEqual(son_ip(self.b_ev, A_ID), A_YENI_IP)
        if os.environ.get("KAVILO_TEST_GUNLUK"):
            print(b.metin(), file=sys.stderr)


if __name__ == "__main__":
    KOSUCU, KAVILO = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
