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
- A large file first in the pass (newest): a stop on B under it cancels the file, which
  A logs, and A logs no finished send of it; A killed (SIGKILL) under it stops B's pass
  with nothing under the final name and no temporary; B killed under it leaves its
  temporary, which B's next pass (a new program on the same home) clears while it copies
  every file whole.
- 50 thumbnails in one archive and one alone land in B's remote-thumbnail folder as A
  made them, a medium image lands at most 1280 px wide, and C, family with "yok", is
  refused a file while A's access log records the refusal.
- B asks over the channel to delete one of A's items: A removes that file and its row,
  and nothing else.

Usage: internet_dosya_testi.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU [TEST…]
"""

import glob
import hashlib
import os
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Sunucu  # noqa: E402

KAVILO, SUNUCU, KOSUCU = map(os.path.abspath, sys.argv[1:4])
A_ID, B_ID, C_ID = "a1" * 16, "b2" * 16, "c3" * 16
TOKEN = "internet-dosya-anahtari"
TOKEN_C = "internet-dosya-aile-anahtari"
# The large file the kills and the stop fall under (MiB).
BUYUK_MIB = int(os.environ.get("KAVILO_BUYUK_DOSYA_MIB", "192"))


def kosucu(ev, *arglar, zaman=300):
    r = subprocess.run([KOSUCU, *arglar, "--ev", ev], capture_output=True, text=True, timeout=zaman,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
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


def gecicileri(kok):
    return glob.glob(os.path.join(kok, "**", ".*.kavilo-indir"), recursive=True, include_hidden=True)


def buyuyen_gecici(kok, en_az, p, sure=180):
    """The path of a download temporary under `kok` once it holds `en_az` bytes (the
    downloading program `p`'s log in the failure)."""
    son = time.monotonic() + sure
    while time.monotonic() < son:
        for yol in gecicileri(kok):
            try:
                if os.path.getsize(yol) >= en_az:
                    return yol
            except OSError:
                pass
        time.sleep(0.05)
    raise AssertionError("no temporary of %d bytes under %s within %d s\n%s" % (en_az, kok, sure, p.gunluk()[-6000:]))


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

    def program(self, harf, tara=False):
        """A (LAN address 127.0.0.61), B (127.0.0.62) or C (127.0.0.63) started on its
        finished home."""
        kimlik, adres = {"A": (A_ID, "127.0.0.61"), "B": (B_ID, "127.0.0.62"), "C": (C_ID, "127.0.0.63")}[harf]
        p = Kavilo(KAVILO, KOSUCU, self.kok, harf, kimlik, self.sunucu, adres, ev_hazir=True, tara=tara)
        self.programlar.append(p)
        return p

    def ikili(self, a_klasorleri, b_klasoru):
        """A with `a_klasorleri` (scanned) and B with `b_klasoru`, own devices of each other
        with automatic backup both ways, each seeing the other online."""
        self.ev("A", A_ID, "Masa A", a_klasorleri, B_ID, "Masa B")
        self.ev("B", B_ID, "Masa B", [b_klasoru], A_ID, "Masa A")
        a, b = self.program("A", tara=True), self.program("B")
        wo.gorus(a, A_ID, b, B_ID)
        return a, b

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

        a, b = self.ikili([foto, kamera_x, kamera_y], b_klasor)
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

    def test_kucuk_resimler_orta_resim_ve_aile(self):
        """50 thumbnails in one archive and one alone land in B's remote-thumbnail folder
        as A made them; a medium image lands at most 1280 px wide; family C, whose
        permission is "yok", is refused a file, and A's access log says so."""
        foto = os.path.join(self.kok, "A-dosyalar", "Foto")
        os.makedirs(foto)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=1", "-frames:v", "51",
                        "-q:v", "4", os.path.join(foto, "foto%02d.jpg")], check=True, timeout=120)
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        self.ev("A", A_ID, "Masa A", [foto], B_ID, "Masa B")
        kosucu(os.path.join(self.kok, "A"), "hazirla", "--cihaz", C_ID, "--token", TOKEN_C, "--katman", "1",
               "--ad", "Masa C", "--izin", "yok")
        kosucu(os.path.join(self.kok, "A"), "tara", "--kucukresim")
        self.ev("B", B_ID, "Masa B", [b_klasor], A_ID, "Masa A")
        c_ev = os.path.join(self.kok, "C")
        os.makedirs(c_ev)
        kosucu(c_ev, "kurulum", "--kimlik", C_ID, "--ad", "Masa C")
        kosucu(c_ev, "hazirla", "--cihaz", A_ID, "--token", TOKEN_C, "--katman", "1", "--ad", "Masa A")
        a, b, c = self.program("A"), self.program("B"), self.program("C")
        wo.gorus(a, A_ID, b, B_ID)
        wo.gorus(a, A_ID, c, C_ID)

        satirlar = sorgu(a.ev, "SELECT uuid, thumbnail_yolu, klasor_yolu, goreli_yol FROM ogeler "
                               "WHERE cihaz_id = '' ORDER BY dosya_adi")
        self.assertEqual(len(satirlar), 51)
        self.assertTrue(all(t and os.path.isfile(t) for _, t, _, _ in satirlar), "A made every thumbnail")
        uzak = os.path.join(b.ev, ".local", "share", "kavilo", "thumbs", "uzak")

        def indi(uuid, a_thumb):
            yol = os.path.join(uzak, uuid + ".jpg")
            return os.path.isfile(yol) and ozet(yol) == ozet(a_thumb)

        toplu, tek = satirlar[:50], satirlar[50]
        b.komut("thumb %s %s" % (A_ID, " ".join(u for u, _, _, _ in toplu)))
        self.assertEqual(b.bekle("thumb", 120)["sayi"], 50)
        self.assertEqual([u for u, t, _, _ in toplu if not indi(u, t)], [])
        b.komut("thumb %s %s" % (A_ID, tek[0]))
        self.assertEqual(b.bekle("thumb", 120)["sayi"], 1)
        self.assertTrue(indi(tek[0], tek[1]))

        hedef = os.path.join(self.kok, "orta", "foto.jpg")
        os.makedirs(os.path.dirname(hedef))
        b.komut("orta %s %s %s" % (A_ID, tek[0], hedef))
        self.assertTrue(b.bekle("orta", 120)["ok"])
        r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height", "-of", "csv=p=0", hedef],
                           capture_output=True, text=True, timeout=60, check=True)
        kodek, en, boy = r.stdout.strip().split(",")
        self.assertEqual(kodek, "mjpeg")
        self.assertLessEqual(max(int(en), int(boy)), 1280)
        self.assertGreater(int(en), 160, "a medium image, not the thumbnail")

        # Family C with "yok": refused, nothing written, and A's access log holds the row.
        hedef_c = os.path.join(self.kok, "C-indir", "foto.jpg")
        c.komut("indir %s %s %s" % (A_ID, tek[0], hedef_c))
        self.assertIsNone(c.bekle("indirildi", 200)["yol"])
        self.assertFalse(os.path.exists(hedef_c))

        def sinirlandi():
            for yol in glob.glob(os.path.join(a.ev, "**", "iletisim_loglari.json"), recursive=True,
                                 include_hidden=True):
                with open(yol, encoding="utf-8") as f:
                    if "sınırlandırıldı" in f.read():
                        return True
            return False
        son = time.monotonic() + 30
        while not sinirlandi() and time.monotonic() < son:
            time.sleep(0.5)
        self.assertTrue(sinirlandi(), "A's access log has no \"sınırlandırıldı\" row")

    def test_oldurme_ve_durdurma(self):
        foto = os.path.join(self.kok, "A-dosyalar", "Foto")
        kaynak = {}
        simdi = time.time()
        for i in range(5):
            yol = os.path.join(foto, "eski%d.txt" % i)
            kaynak[yol] = os.urandom(10_000 + i)
        buyuk = os.path.join(foto, "film.txt")
        kaynak[buyuk] = os.urandom(BUYUK_MIB << 20)
        for yol, veri in kaynak.items():
            yaz(yol, veri)
            # The large file is the newest, so every pass starts with it.
            zaman = simdi if yol == buyuk else simdi - 86400 * (2 + len(yol) % 5)
            os.utime(yol, (zaman, zaman))
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        hedef_kok = os.path.join(self.kok, "eslesme")
        a, b = self.ikili([foto], b_klasor)
        film_uuid = sorgu(a.ev, "SELECT uuid FROM ogeler WHERE dosya_adi = 'film.txt'")[0][0]
        nihai = os.path.join(hedef_kok, "Masa A", "Foto", "film.txt")

        # A stop on B under the large file.
        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        buyuyen_gecici(hedef_kok, 4 << 20, b)
        b.komut("yedek-dur %s" % A_ID)
        b.bekle("yedekDurduruldu")
        self.assertEqual(b.bekle("yedeklendi", 300)["sayi"], 0)
        self.assertFalse(os.path.exists(nihai))
        iptal = "dosya gönderimi iptal edildi (%s" % film_uuid
        son = time.monotonic() + 120
        while iptal not in a.gunluk():
            self.assertLess(time.monotonic(), son, "A logs the cancelled send")
            time.sleep(0.2)
        self.assertNotIn("dosya gönderildi (%d bayt, uuid=%s)" % (len(kaynak[buyuk]), film_uuid), a.gunluk())
        self.assertEqual(gecicileri(hedef_kok), [])

        # A killed under the large file: B's pass ends, nothing under the final name.
        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        buyuyen_gecici(hedef_kok, 4 << 20, b)
        a.p.kill()
        a.p.wait()
        sonuc = b.bekle("yedeklendi", 400)
        self.assertEqual(sonuc["sayi"], 0, sonuc)
        self.assertFalse(os.path.exists(nihai))
        self.assertEqual(gecicileri(hedef_kok), [])

        # A again; B, still running, notices its session to the killed program is dead
        # and sets up a new one.
        a = self.program("A")
        wo.gorus(a, A_ID, b, B_ID)

        # B killed under the large file leaves its temporary; its next pass clears it and
        # copies every file whole.
        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        kalan = buyuyen_gecici(hedef_kok, 4 << 20, b)
        b.p.kill()
        b.p.wait()
        self.assertTrue(os.path.exists(kalan))
        b = self.program("B")
        wo.gorus(a, A_ID, b, B_ID)
        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        self.assertEqual(b.bekle("yedeklendi", 600)["sayi"], len(kaynak))
        self.assertEqual(gecicileri(hedef_kok), [])
        kopyalar = sorted(ozet(os.path.join(k, g)) for k, g in sorgu(
            b.ev, "SELECT klasor_yolu, goreli_yol FROM ogeler WHERE cihaz_id = '' AND yedekleyen_cihaz_id = ? AND "
                  "silindi = 0", A_ID))
        self.assertEqual(kopyalar, sorted(hashlib.sha256(v).hexdigest() for v in kaynak.values()))
        self.assertEqual(ozet(nihai), hashlib.sha256(kaynak[buyuk]).hexdigest())

    def test_silme_istegi(self):
        foto = os.path.join(self.kok, "A-dosyalar", "Foto")
        for i in range(3):
            yaz(os.path.join(foto, "s%d.txt" % i), os.urandom(1000 + i))
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        a, b = self.ikili([foto], b_klasor)
        uuid = sorgu(a.ev, "SELECT uuid FROM ogeler WHERE dosya_adi = 's1.txt'")[0][0]
        b.komut("sil-iste %s %s" % (A_ID, uuid))
        b.bekle("silIstendi")
        wo.gunlukte_bekle(a.gunluk, "SenkronHedef: 1 gelen silme uygulandı", 60, "A")
        self.assertFalse(os.path.exists(os.path.join(foto, "s1.txt")))
        for kalan in ("s0.txt", "s2.txt"):
            self.assertTrue(os.path.exists(os.path.join(foto, kalan)), kalan)
        canli = sorgu(a.ev, "SELECT dosya_adi FROM ogeler WHERE cihaz_id = '' AND silindi = 0 ORDER BY dosya_adi")
        self.assertEqual(canli, [("s0.txt",), ("s2.txt",)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
