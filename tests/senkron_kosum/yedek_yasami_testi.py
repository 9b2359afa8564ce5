#!/usr/bin/env python3
"""The life of a backup between two kavilo programs on loopback, as each other's own
device: A binds 127.0.0.2 and B 127.0.0.3, with homes of their own seeded by the
harness (setup finished, an account, the agreement, the pairing row of the other with
one trust token and its address). A watches "Resimler" (backed up automatically, both
ways) and "Notlar" (not backed up); B has a pairing root.

The program's entry points that no screen calls yet (propagating a deletion, a
reconciliation check on demand, keeping an item offline) are run by the harness on the
stopped program's own home, from its own address, with the other device marked online.

Usage: yedek_yasami_testi.py <kavilo_senkron_kosucu> <kavilo>
"""

import os
import secrets
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

import kosum_surecleri

KOSUCU = KAVILO = None
A_IP, B_IP = "127.0.0.2", "127.0.0.3"
A_ID, B_ID = "a" * 32, "b" * 32
BELGELER = {f"belge{i}.doc": secrets.token_bytes(3000 + i) for i in range(3)}
NOT = secrets.token_bytes(1500)


def calistir(ev, *arglar, adres=None):
    komut = [KOSUCU, *arglar, "--ev", ev] + (["--adres", adres] if adres else [])
    r = subprocess.run(komut, capture_output=True, text=True, timeout=90)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout + r.stderr


def veritabani(ev):
    return os.path.join(ev, ".local", "share", "kavilo", "kavilo.sqlite")


def sorgu(ev, sql, *degerler):
    b = sqlite3.connect(veritabani(ev), timeout=10)
    try:
        l = b.execute(sql, degerler).fetchall()
        b.commit()
        return l
    finally:
        b.close()


def dosyalar_altinda(kok):
    """{file name: bytes} of every file under the folder (hidden ones aside)."""
    l = {}
    for klasor, _, adlar in os.walk(kok):
        for ad in adlar:
            if not ad.startswith("."):
                with open(os.path.join(klasor, ad), "rb") as f:
                    l[ad] = f.read()
    return l


def bul(kok, ad):
    for klasor, _, adlar in os.walk(kok):
        if ad in adlar:
            return os.path.join(klasor, ad)
    return None


class YedekYasami(unittest.TestCase):
    def setUp(self):
        self.kok = tempfile.mkdtemp(prefix="kavilo-yedek-yasami-")
        self.surecler = []
        self.token = secrets.token_hex(32)
        self.a_ev, self.b_ev = os.path.join(self.kok, "a"), os.path.join(self.kok, "b")
        self.resimler = os.path.join(self.kok, "a-dosyalar", "Resimler")
        self.notlar = os.path.join(self.kok, "a-dosyalar", "Notlar")
        self.b_klasor = os.path.join(self.kok, "b-dosyalar")
        self.b_eslesme = os.path.join(self.kok, "b-eslesme")
        for k in (self.resimler, self.notlar, self.b_klasor):
            os.makedirs(k)
        for ad, veri in BELGELER.items():
            with open(os.path.join(self.resimler, ad), "wb") as f:
                f.write(veri)
        with open(os.path.join(self.notlar, "not.txt"), "wb") as f:
            f.write(NOT)
        calistir(self.a_ev, "kurulum", "--kimlik", A_ID, "--ad", "A")
        calistir(self.a_ev, "hazirla", "--cihaz", B_ID, "--token", self.token, "--katman", "0", "--ad", "B",
                 "--ip", B_IP, "--klasor", self.resimler, "--klasor", self.notlar, "--oto")
        # "Notlar" goes to B in A's index, but not as a backup.
        sorgu(self.a_ev, "UPDATE senkron_ayarlari SET otomatik_yedek = 0 WHERE klasor_id = "
                         "(SELECT id FROM klasorler WHERE yol = ?)", self.notlar)
        calistir(self.a_ev, "tara")
        calistir(self.b_ev, "kurulum", "--kimlik", B_ID, "--ad", "B", "--kok", self.b_eslesme)
        calistir(self.b_ev, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0", "--ad", "A",
                 "--ip", A_IP, "--klasor", self.b_klasor, "--oto")
        self.anahtar = {}
        for s in calistir(self.a_ev, "satirlar", "--cihaz", "").splitlines():
            if s.startswith("SATIR "):
                p = s.split(" ")
                self.anahtar[p[4]] = p[1]

    def tearDown(self):
        for s in self.surecler:
            s.oldur()
        shutil.rmtree(self.kok, ignore_errors=True)

    def kavilo(self, ev, adres, hedef):
        k = kosum_surecleri.Kavilo(KAVILO, ev, adres, hedef)
        self.surecler.append(k)
        return k

    def bekle(self, k, parca, zaman=60.0, sonra=0):
        r = k.bekle(parca, zaman, sonra)
        self.assertIsNotNone(r, f"beklenen satır gelmedi: {parca}\n--- {k.adres}:\n{k.metin()}")
        return r

    def b_kopyasi(self, ad):
        """B's live backup copy row of A's file `ad`: (uuid, kaynak_uuid) or None."""
        l = sorgu(self.b_ev, "SELECT uuid, kaynak_uuid FROM ogeler WHERE cihaz_id = '' AND yedekleyen_cihaz_id = ? "
                             "AND dosya_adi = ? AND silindi = 0", A_ID, ad)
        return l[0] if l else None

    def test_kopya_kaynagini_izler(self):
        b = self.kavilo(self.b_ev, B_IP, A_IP)
        self.bekle(b, "LanEslesmeServisi: 34801 portunda dinleniyor.")
        a = self.kavilo(self.a_ev, A_IP, B_IP)
        self.bekle(b, "LAN yedekleme: A → eşitleme klasörü, 3 dosya.")
        self.assertEqual(dosyalar_altinda(self.b_eslesme), BELGELER)
        self.bekle(b, "İndeksleyici: hızlı tarama bitti")

        # 1. A JPEG copied into A's watched folder: A's watcher (8 s), the trigger's quiet
        # time (3 s), one trigger over the LAN, and B backs the new file up.
        resim = os.path.join(self.kok, "resim.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=blue:s=64x48",
                        "-frames:v", "1", resim], check=True, timeout=60)
        with open(resim, "rb") as f:
            jpeg = f.read()
        a_isaret, b_isaret = a.isaret(), b.isaret()
        kopya_t = time.monotonic()
        shutil.copy(resim, os.path.join(self.resimler, "tatil.jpg"))
        tetik_t, _ = self.bekle(a, "OtomatikYedekTetikleyici: B (LAN) senkron_tetikle", 60, a_isaret)
        self.bekle(b, "LAN yedekleme: A → eşitleme klasörü, 1 dosya.", 60, b_isaret)
        print(f"kopyadan tetiğe {tetik_t - kopya_t:.1f} s", file=sys.stderr)
        self.assertGreaterEqual(tetik_t - kopya_t, 8.0 + 3.0 - 0.5)
        time.sleep(4.0)  # a second decision would come 3 s after a second change
        self.assertEqual(len(a.bul("(LAN) senkron_tetikle", a_isaret)), 1, a.metin())
        self.assertEqual(dosyalar_altinda(self.b_eslesme).get("tatil.jpg"), jpeg)

        # 2. A deletes belge0.doc and tells B (silmeyiYay): B's copy and its file go.
        a.oldur()
        b_isaret = b.isaret()
        self.assertIn("YAY", calistir(self.a_ev, "yay", "--cihaz", B_ID, "--anahtar", self.anahtar["belge0.doc"],
                                      adres=A_IP))
        self.bekle(b, "SenkronHedef: 1 gelen silme uygulandı", 20, b_isaret)
        self.assertIsNone(bul(self.b_eslesme, "belge0.doc"))
        self.assertIsNone(self.b_kopyasi("belge0.doc"))
        a = self.kavilo(self.a_ev, A_IP, B_IP)
        self.bekle(a, "LanSenkronSunucusu: 34803 portunda dinleniyor", 60)

        # 3. B's copy file of belge1.doc deleted by hand comes back at B's next check.
        b.oldur()
        os.remove(bul(self.b_eslesme, "belge1.doc"))
        cikti = calistir(self.b_ev, "denetle", "--cihaz", A_ID, adres=B_IP)
        self.assertIn("YedekUzlastirma[A]: sil=0, indir=1, koru=0.", cikti)
        self.assertEqual(dosyalar_altinda(self.b_eslesme).get("belge1.doc"), BELGELER["belge1.doc"])
        self.assertEqual(sorted(dosyalar_altinda(self.b_eslesme)), ["belge1.doc", "belge2.doc", "tatil.jpg"])

        # 5. A's note, which B does not back up, kept offline on B: it lands in B's pairing
        # folder with a local row naming A's key; releasing it removes both.
        anahtar = self.anahtar["not.txt"]
        cikti = calistir(self.b_ev, "cevrimdisi", "--cihaz", A_ID, "--anahtar", anahtar, adres=B_IP)
        satir = [s for s in cikti.splitlines() if s.startswith("CEVRIMDISI ")]
        self.assertEqual(len(satir), 1, cikti)
        _, tamam, yol = satir[0].split(" ", 2)
        self.assertEqual(tamam, "1")
        self.assertTrue(yol.startswith(self.b_eslesme + os.sep), yol)
        with open(yol, "rb") as f:
            self.assertEqual(f.read(), NOT)
        yerel = sorgu(self.b_ev, "SELECT kaynak_cihaz_id, yedekleyen_cihaz_id FROM ogeler WHERE cihaz_id = '' AND "
                                 "kaynak_uuid = ? AND silindi = 0", anahtar)
        self.assertEqual(yerel, [(A_ID, "")])
        self.assertEqual(sorgu(self.b_ev, "SELECT yerel_onbellek_yolu, cevrimdisi_kayitli FROM ogeler WHERE uuid = ?",
                               anahtar), [(yol, 1)])
        self.assertIn("BIRAKILDI", calistir(self.b_ev, "cevrimdisi", "--cihaz", A_ID, "--anahtar", anahtar, "--tam",
                                            adres=B_IP))
        self.assertFalse(os.path.exists(yol))
        self.assertEqual(sorgu(self.b_ev, "SELECT count(*) FROM ogeler WHERE cihaz_id = '' AND kaynak_uuid = ? "
                                          "AND silindi = 0", anahtar), [(0,)])
        self.assertEqual(sorgu(self.b_ev, "SELECT yerel_onbellek_yolu, cevrimdisi_kayitli FROM ogeler WHERE uuid = ?",
                               anahtar), [("", 0)])

        # 4. A loses its drive and its item rows (the pairing stays): every key B asks
        # about is gone. B's next check, 6 s after its first frame, deletes nothing and
        # says why.
        a.oldur()
        kayip = os.path.join(self.kok, "kayip")
        shutil.move(os.path.join(self.kok, "a-dosyalar"), kayip)
        os.makedirs(self.resimler)
        os.makedirs(self.notlar)
        sorgu(self.a_ev, "DELETE FROM ogeler WHERE cihaz_id = ''")
        a = self.kavilo(self.a_ev, A_IP, B_IP)
        self.bekle(a, "LanSenkronSunucusu: 34803 portunda dinleniyor", 60)
        b = self.kavilo(self.b_ev, B_IP, A_IP)
        self.bekle(b, f"YedekUzlastirma[A]: cihaz {A_ID} sorulan 3 kopyanın 3 tanesini yok dedi; toplu silme "
                      "şüphesi, hiçbiri silinmedi.", 60)
        time.sleep(1.0)
        self.assertEqual(b.bul("YedekUzlastirma[A]: sil="), [], b.metin())
        self.assertEqual(sorted(dosyalar_altinda(self.b_eslesme)), ["belge1.doc", "belge2.doc", "tatil.jpg"])
        for ad in ("belge1.doc", "belge2.doc", "tatil.jpg"):
            self.assertIsNotNone(self.b_kopyasi(ad), ad)
        if os.environ.get("KAVILO_TEST_GUNLUK"):
            print(a.metin(), "\n-----\n", b.metin(), file=sys.stderr)


if __name__ == "__main__":
    KOSUCU, KAVILO = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
