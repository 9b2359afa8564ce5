#!/usr/bin/env python3
"""Files and the backup pull over the internet sync, end to end in a network namespace of
the test's own, the real kavilo-sunucu on 10.77.1.1 (port 0), no LAN road between the
devices (each one's LAN service bound to an address of its own):

- A and B real kavilo programs, own devices of each other with automatic backup both
  ways. A holds 20 files, a 32 MiB file, an empty file, a file with the tagged-piece
  header at 64 KiB and "IMG_1.txt" in two "Camera" folders; B has a file of its user at
  one target name. After `yedekle A` every copy's SHA-256 equals its source's, each has
  its row (backing device, source key), both Camera files are kept, the user's file is
  untouched and no temporary is left; a second pass downloads nothing.
- A's scripted answers (`dosya-yanit`): one byte more than announced and one byte less
  land nothing; a real download afterwards still works on the same session.

Usage: internet_dosya_testi.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU
"""

import glob
import hashlib
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Sunucu  # noqa: E402

KAVILO, SUNUCU, KOSUCU = map(os.path.abspath, sys.argv[1:4])
A_ID, B_ID = "a1" * 16, "b2" * 16
TOKEN = "internet-dosya-anahtari"


def kosucu(ev, *arglar, zaman=300):
    r = subprocess.run([KOSUCU, *arglar, "--ev", ev], capture_output=True, text=True, timeout=zaman)
    if r.returncode != 0:
        raise AssertionError("%s: kod %d\n%s\n%s" % (arglar[0], r.returncode, r.stdout, r.stderr))
    return r.stdout


def sorgu(ev, sql, *degerler):
    l = glob.glob(os.path.join(ev, "**", "kavilo.sqlite"), recursive=True, include_hidden=True)
    assert l, "veritabanı yok: " + ev
    with sqlite3.connect("file:%s?mode=ro" % l[0], uri=True, timeout=30) as c:
        return c.execute(sql, degerler).fetchall()


def ozet(yol):
    h = hashlib.sha256()
    with open(yol, "rb") as f:
        for parca in iter(lambda: f.read(1 << 20), b""):
            h.update(parca)
    return h.hexdigest()


def yaz(yol, veri):
    os.makedirs(os.path.dirname(yol), exist_ok=True)
    with open(yol, "wb") as f:
        f.write(veri)


class InternetDosya(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"), adres=wo.ADRES)
        self.programlar = []

    def tearDown(self):
        for p in self.programlar:
            p.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def ev(self, harf, kimlik, ad, klasorler, es, es_ad):
        ev = os.path.join(self.kok, harf)
        os.makedirs(ev)
        kurulum = ["kurulum", "--kimlik", kimlik, "--ad", ad]
        for k in klasorler:
            kurulum += ["--klasor", k]
        kosucu(ev, *kurulum)
        kosucu(ev, "hazirla", "--cihaz", es, "--token", TOKEN, "--katman", "0", "--ad", es_ad, "--izin", "tumu",
               "--oto")
        return ev

    def test_yedek_cekme(self):
        foto = os.path.join(self.kok, "A-dosyalar", "Foto")
        kamera_x = os.path.join(self.kok, "A-dosyalar", "X", "Camera")
        kamera_y = os.path.join(self.kok, "A-dosyalar", "Y", "Camera")
        kaynak = {}
        for i in range(20):
            kaynak[os.path.join(foto, "not%02d.txt" % i)] = os.urandom(5000 + 97 * i)
        kaynak[os.path.join(foto, "buyuk.txt")] = os.urandom(32 << 20)
        kaynak[os.path.join(foto, "bos.txt")] = b""
        mpv = bytearray(os.urandom(100_000))
        mpv[65536:65540] = b"MPV2"
        kaynak[os.path.join(foto, "mpv.txt")] = bytes(mpv)
        kaynak[os.path.join(foto, "kullanici.txt")] = os.urandom(3000)
        kaynak[os.path.join(kamera_x, "IMG_1.txt")] = os.urandom(3001)
        kaynak[os.path.join(kamera_y, "IMG_1.txt")] = os.urandom(3002)
        for yol, veri in kaynak.items():
            yaz(yol, veri)
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        hedef_kok = os.path.join(self.kok, "eslesme")
        kullanici = os.path.join(hedef_kok, "Masa A", "Foto", "kullanici.txt")
        yaz(kullanici, b"B'nin kullanicisinin dosyasi")

        self.ev("A", A_ID, "Masa A", [foto, kamera_x, kamera_y], B_ID, "Masa B")
        self.ev("B", B_ID, "Masa B", [b_klasor], A_ID, "Masa A")
        a = Kavilo(KAVILO, KOSUCU, self.kok, "A", A_ID, self.sunucu, "127.0.0.61", ev_hazir=True, tara=True)
        self.programlar.append(a)
        b = Kavilo(KAVILO, KOSUCU, self.kok, "B", B_ID, self.sunucu, "127.0.0.62", ev_hazir=True)
        self.programlar.append(b)
        wo.gorus(a, A_ID, b, B_ID)
        self.assertEqual(len(sorgu(a.ev, "SELECT uuid FROM ogeler WHERE cihaz_id = ''")), len(kaynak))

        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        sonuc = b.bekle("yedeklendi", 600)
        self.assertEqual(sonuc["sayi"], len(kaynak), sonuc)
        with open(kullanici, "rb") as f:
            self.assertEqual(f.read(), b"B'nin kullanicisinin dosyasi", "the user's file is untouched")
        kopyalar = {}
        for yol in glob.glob(os.path.join(hedef_kok, "**", "*"), recursive=True, include_hidden=True):
            if os.path.isfile(yol) and not os.path.basename(yol).startswith("."):
                kopyalar[os.path.relpath(yol, hedef_kok)] = ozet(yol)
        gecici = [y for y in glob.glob(os.path.join(hedef_kok, "**", ".*.kavilo-indir"), recursive=True,
                                       include_hidden=True)]
        self.assertEqual(gecici, [])
        self.assertEqual(sorted(ozet_ for ozet_ in kopyalar.values() if ozet_ != ozet(kullanici)),
                         sorted(hashlib.sha256(v).hexdigest() for v in kaynak.values()))
        self.assertIn(os.path.join("Masa A", "Camera", "IMG_1.txt"), kopyalar)
        self.assertIn(os.path.join("Masa A", "Camera", "IMG_1 (2).txt"), kopyalar)
        self.assertIn(os.path.join("Masa A", "Foto", "kullanici (2).txt"), kopyalar)

        satirlar = sorgu(b.ev, "SELECT kaynak_uuid, klasor_yolu, goreli_yol FROM ogeler WHERE cihaz_id = '' AND "
                               "yedekleyen_cihaz_id = ? AND silindi = 0", A_ID)
        self.assertEqual(len(satirlar), len(kaynak))
        a_ozet = {u: ozet(os.path.join(k, g)) for u, k, g in
                  sorgu(a.ev, "SELECT uuid, klasor_yolu, goreli_yol FROM ogeler WHERE cihaz_id = ''")}
        for kaynak_uuid, klasor, goreli in satirlar:
            self.assertEqual(ozet(os.path.join(klasor, goreli)), a_ozet[kaynak_uuid])

        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        self.assertEqual(b.bekle("yedeklendi", 300)["sayi"], 0, "a second pass downloads nothing")

        # A's scripted answers: more or fewer bytes than announced land nothing.
        uuid = sorgu(a.ev, "SELECT uuid FROM ogeler WHERE dosya_adi = 'not03.txt'")[0][0]
        for kip in ("fazla", "kisa"):
            a.komut("dosya-yanit %s %s" % (uuid, kip))
            a.bekle("dosyaYanitiHazir")
            hedef = os.path.join(self.kok, "indir", kip + ".txt")
            b.komut("indir %s %s %s" % (A_ID, uuid, hedef))
            self.assertIsNone(b.bekle("indirildi", 200)["yol"], kip)
            self.assertFalse(os.path.exists(hedef))
        hedef = os.path.join(self.kok, "indir", "tam.txt")
        b.komut("indir %s %s %s" % (A_ID, uuid, hedef))
        self.assertEqual(b.bekle("indirildi", 200)["yol"], hedef)
        self.assertEqual(ozet(hedef), a_ozet[uuid])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
