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
- B's screen of A shows A's thumbnails: they land as A made them, and the cells of its
  gallery card are painted with them (light and dark pictures); pictures of both
  transfer panels while a large file of a backup pass moves.
- "Keep offline" of A's video: the whole file under a free name beside B's backup copy,
  with its rows; ending it removes that copy only.
- One folder of A backed up over the LAN road (the sync harness serving A's home) and
  over the internet road into fresh homes: the same files at the same places, and the
  same rows.

Usage: internet_dosya_testi.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU [TEST…]
(pictures into KAVILO_TEST_CIKTILARI, by default build/test-ciktilari)
"""

import glob
import hashlib
import os
import re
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
CIKTI = os.environ.get("KAVILO_TEST_CIKTILARI",
                       os.path.join(os.path.dirname(os.path.dirname(KAVILO)), "test-ciktilari"))
A_ID, B_ID, C_ID = "a1" * 16, "b2" * 16, "c3" * 16
# B's stand-in on the LAN road, a fresh device of A's own.
L_ID = "b4" * 16
TOKEN = "internet-dosya-anahtari"
TOKEN_C = "internet-dosya-aile-anahtari"
TOKEN_L = "internet-dosya-lan-anahtari"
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


def dosyalar_altinda(kok):
    """Relative path to (SHA-256, mtime in whole seconds) of every file under `kok` but
    the hidden ones."""
    d = {}
    for yol in glob.glob(os.path.join(kok, "**", "*"), recursive=True):
        if os.path.isfile(yol):
            d[os.path.relpath(yol, kok)] = (ozet(yol), int(os.path.getmtime(yol)))
    return d


def ikizsiz(yol):
    """`yol` without a free name's suffix: "a/IMG_1 (2).txt" → "a/IMG_1.txt"."""
    klasor, ad = os.path.split(yol)
    govde, uzanti = os.path.splitext(ad)
    return os.path.join(klasor, re.sub(r" \(\d+\)$", "", govde) + uzanti)


def orta_renk(png, kutu):
    """The mean (r, g, b) of the box `kutu` ([x, y, w, h]) of the picture `png`, decoded by
    ffmpeg: its middle half across, a quarter of its height below the middle (clear of the
    transfer panel, which may reach over the top of the first row)."""
    x, y, w, h = kutu
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-vf",
                        "crop=%d:%d:%d:%d" % (w // 2, h // 4, x + w // 4, y + h * 5 // 8), "-f", "rawvideo",
                        "-pix_fmt", "rgb24", "-"], capture_output=True, check=True, timeout=60)
    n = len(r.stdout) // 3
    assert n, (png, kutu)
    return tuple(sum(r.stdout[i::3]) // n for i in range(3))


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

    def ev(self, harf, kimlik, ad, klasorler, es, es_ad, kok=None, token=TOKEN):
        """The home `harf` (pairing root `kok` when given) with its own device of `es`."""
        ev = os.path.join(self.kok, harf)
        os.makedirs(ev)
        kurulum = ["kurulum", "--kimlik", kimlik, "--ad", ad]
        if kok:
            kurulum += ["--kok", kok]
        for k in klasorler:
            kurulum += ["--klasor", k]
        kosucu(ev, *kurulum)
        kosucu(ev, "hazirla", "--cihaz", es, "--token", token, "--katman", "0", "--ad", es_ad, "--izin", "tumu",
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

    def test_cihaz_ekrani_ve_aktarim_panelleri(self):
        """B's screen of A, reached over the internet road only: A's thumbnails land in
        B's remote-thumbnail folder as A made them, and the cells of the gallery card are
        painted with them, light and dark. Then pictures of both transfer panels while
        the large file of a backup pass moves."""
        foto = os.path.join(self.kok, "A-dosyalar", "Foto")
        os.makedirs(foto)
        renkler = {"kirmizi": (220, 40, 40), "yesil": (40, 180, 60), "mavi": (40, 70, 220),
                   "sari": (230, 200, 30), "mor": (140, 50, 170), "turuncu": (240, 130, 20)}
        simdi = time.time()
        for i, (ad, rgb) in enumerate(renkler.items()):
            yol = os.path.join(foto, ad + ".jpg")
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0x%02x%02x%02x:s=640x480" % rgb,
                            "-frames:v", "1", "-q:v", "2", yol], check=True, timeout=60)
            os.utime(yol, (simdi - 86400 * (i + 1),) * 2)
        # The newest: the backup pass starts with it.
        yaz(os.path.join(foto, "film.txt"), os.urandom(BUYUK_MIB << 20))
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        self.ev("A", A_ID, "Masa A", [foto], B_ID, "Masa B")
        kosucu(os.path.join(self.kok, "A"), "tara", "--kucukresim")
        self.ev("B", B_ID, "Masa B", [b_klasor], A_ID, "Masa A")
        a, b = self.program("A"), self.program("B")
        wo.gorus(a, A_ID, b, B_ID)
        a_resim = {u: (t, os.path.splitext(d)[0]) for u, t, d in sorgu(
            a.ev, "SELECT uuid, thumbnail_yolu, dosya_adi FROM ogeler WHERE cihaz_id = '' AND dosya_adi LIKE '%.jpg'")}
        self.assertEqual(len(a_resim), len(renkler))
        self.assertTrue(all(t and os.path.isfile(t) for t, _ in a_resim.values()), "A made every thumbnail")

        b.komut("detay-ac " + A_ID)
        self.assertTrue(b.bekle("detayAcildi")["ok"])
        uzak = os.path.join(b.ev, ".local", "share", "kavilo", "thumbs", "uzak")
        son = time.monotonic() + 180
        while True:
            b_satir = dict(sorgu(b.ev, "SELECT uuid, thumbnail_yolu FROM ogeler WHERE cihaz_id = ?", A_ID))
            if all(b_satir.get(u) and os.path.isfile(b_satir[u]) for u in a_resim):
                break
            self.assertLess(time.monotonic(), son, "A's thumbnails on B's rows: %r\n%s" % (b_satir, b.gunluk()[-6000:]))
            time.sleep(0.5)
        for u, (t, _) in a_resim.items():
            self.assertEqual(b_satir[u], os.path.join(uzak, u + ".jpg"))
            self.assertEqual(ozet(b_satir[u]), ozet(t), "B's copy of A's thumbnail")

        for tur in ("acik", "koyu"):
            resim = os.path.join(CIKTI, "internet_cihaz_ekrani_%s.png" % tur)
            son = time.monotonic() + 60
            while True:
                b.komut("detay-ekran %s %s" % (tur, resim))
                e = b.bekle("detayEkran", 60)
                hucre = {h["uuid"]: h for h in e["hucreler"] if h["uuid"] in a_resim}
                if e["ok"] and len(hucre) == len(a_resim) and all(h["boyanan"] == b_satir[u] for u, h in hucre.items()):
                    break
                self.assertLess(time.monotonic(), son, "cells painted with the thumbnails: %r" % e)
                time.sleep(0.5)
            for u, h in hucre.items():
                beklenen = renkler[a_resim[u][1]]
                boyanan = orta_renk(resim, h["kutu"])
                self.assertTrue(all(abs(x - y) <= 24 for x, y in zip(boyanan, beklenen)),
                                "%s: %s cell painted %r, its thumbnail is %r" % (tur, a_resim[u][1], boyanan, beklenen))

        # Both transfer panels under the large file.
        hedef_kok = os.path.join(self.kok, "eslesme")
        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        buyuyen_gecici(hedef_kok, 4 << 20, b)
        atlanan = []
        for tur in ("acik", "koyu"):
            for p in (a, b):
                p.komut("aktarim-ekran %s %s" % (os.path.join(CIKTI, "internet_yedek_paneli_%s_%s.png" % (p.harf, tur)),
                                                 tur))
                e = p.bekle("aktarimEkran", 60, atlananlar=atlanan)
                self.assertTrue(e["ok"] and e["satirlar"], (p.harf, tur, e))
        sonuc = [o for o in atlanan if o.get("olay") == "yedeklendi"]
        sonuc = sonuc[0] if sonuc else b.bekle("yedeklendi", 600)
        self.assertEqual(sonuc["sayi"], len(renkler) + 1, sonuc)

    def test_cevrimdisi_kopya(self):
        """"Keep offline" of A's video from B over the internet road, beside B's backup
        copy of it: the whole file lands under a free name, its row and the item's name
        it; ending it removes that copy and its row only, never the backup copy."""
        foto = os.path.join(self.kok, "A-dosyalar", "Foto")
        os.makedirs(foto)
        video = os.path.join(foto, "klip.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25", "-t", "4",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", video], check=True, timeout=120)
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        hedef_kok = os.path.join(self.kok, "eslesme")
        self.ev("A", A_ID, "Masa A", [foto], B_ID, "Masa B")
        self.ev("B", B_ID, "Masa B", [b_klasor], A_ID, "Masa A", kok=hedef_kok)
        a, b = self.program("A", tara=True), self.program("B")
        wo.gorus(a, A_ID, b, B_ID)
        uuid = sorgu(a.ev, "SELECT uuid FROM ogeler WHERE dosya_adi = 'klip.mp4'")[0][0]
        boyut = os.path.getsize(video)

        b.komut("yedekle %s %s" % (A_ID, hedef_kok))
        b.bekle("yedeklendi", 300)
        yedek = os.path.join(hedef_kok, "Masa A", "Foto", "klip.mp4")
        self.assertEqual(ozet(yedek), ozet(video))
        yedek_satiri = sorgu(b.ev, "SELECT uuid FROM ogeler WHERE cihaz_id = '' AND yedekleyen_cihaz_id = ? AND "
                                   "kaynak_uuid = ? AND silindi = 0", A_ID, uuid)
        self.assertEqual(len(yedek_satiri), 1)
        b.komut("cek " + A_ID)
        b.bekle("cekildi", 120)

        b.komut("cevrimdisi " + uuid)
        e = b.bekle("cevrimdisi", 300)
        kopya = os.path.join(hedef_kok, "Masa A", "Foto", "klip (2).mp4")
        self.assertEqual((e["ok"], e["yol"]), (True, kopya), "%r\n%s" % (e, b.gunluk()[-8000:]))
        self.assertEqual(os.path.getsize(kopya), boyut)
        self.assertEqual(ozet(kopya), ozet(video))
        self.assertEqual(ozet(yedek), ozet(video), "the backup copy is untouched")
        self.assertEqual(gecicileri(hedef_kok), [])
        self.assertEqual(sorgu(b.ev, "SELECT yerel_onbellek_yolu, cevrimdisi_kayitli FROM ogeler WHERE cihaz_id = ? "
                                     "AND uuid = ?", A_ID, uuid), [(kopya, 1)])

        def kayit():
            return sorgu(b.ev, "SELECT kaynak_cihaz_id, yedekleyen_cihaz_id, dosya_adi, boyut, silindi FROM ogeler "
                               "WHERE cihaz_id = '' AND klasor_yolu = ? AND goreli_yol = ?",
                         os.path.dirname(kopya), os.path.basename(kopya))
        son = time.monotonic() + 60
        while not kayit():
            self.assertLess(time.monotonic(), son, "the copy's own row")
            time.sleep(0.3)
        self.assertEqual(kayit(), [(A_ID, "", "klip (2).mp4", boyut, 0)])

        b.komut("cevrimdisi %s --birak" % uuid)
        self.assertEqual(b.bekle("cevrimdisiBirakildi", 60)["yol"], "")
        self.assertFalse(os.path.exists(kopya))
        self.assertIn(kayit(), ([], [(A_ID, "", "klip (2).mp4", boyut, 1)]))
        self.assertEqual(ozet(yedek), ozet(video), "the backup copy another live row names stays")
        self.assertEqual(sorgu(b.ev, "SELECT uuid FROM ogeler WHERE cihaz_id = '' AND yedekleyen_cihaz_id = ? AND "
                                     "kaynak_uuid = ? AND silindi = 0", A_ID, uuid), yedek_satiri)
        self.assertEqual(sorgu(b.ev, "SELECT yerel_onbellek_yolu, cevrimdisi_kayitli FROM ogeler WHERE cihaz_id = ? "
                                     "AND uuid = ?", A_ID, uuid), [("", 0)])

    def test_iki_yoldan_ayni_yedek(self):
        """One folder of A backed up over the LAN road (the sync harness serving A's home
        to the harness's pass) and over the internet road (real programs), each into a
        fresh home of an own device: byte-equal files at the same relative paths with the
        same mtimes, and backup rows equal in every column (the folder below its root) but
        the local key, made from the copy's path, and the time the row was written, which
        differ by design, and the thumbnail path, which names the home (a later scan may
        fill it in either home)."""
        foto = os.path.join(self.kok, "A-dosyalar", "Foto")
        kamera_x = os.path.join(self.kok, "A-dosyalar", "X", "Camera")
        kamera_y = os.path.join(self.kok, "A-dosyalar", "Y", "Camera")
        kaynak = {os.path.join(foto, "not%02d.txt" % i): os.urandom(3000 + 811 * i) for i in range(8)}
        kaynak[os.path.join(foto, "alt", "derin.txt")] = os.urandom(70_000)
        kaynak[os.path.join(foto, "bos.txt")] = b""
        kaynak[os.path.join(foto, "buyuk.txt")] = os.urandom(3 << 20)
        kaynak[os.path.join(kamera_x, "IMG_1.txt")] = os.urandom(3001)
        kaynak[os.path.join(kamera_y, "IMG_1.txt")] = os.urandom(3002)
        simdi = int(time.time())
        for i, (yol, veri) in enumerate(sorted(kaynak.items())):
            yaz(yol, veri)
            os.utime(yol, (simdi - 3600 * (i + 1),) * 2)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=1", "-frames:v", "1",
                        os.path.join(foto, "resim.jpg")], check=True, timeout=60)
        a_ev = self.ev("A", A_ID, "Masa A", [foto, kamera_x, kamera_y], B_ID, "Masa B")
        kosucu(a_ev, "hazirla", "--cihaz", L_ID, "--token", TOKEN_L, "--katman", "0", "--ad", "Masa L", "--izin",
               "tumu", "--oto")
        kosucu(a_ev, "tara", "--kucukresim")
        adet = len(kaynak) + 1

        # The LAN road: the harness serves A's home on A's address and pulls into L.
        os.makedirs(os.path.join(self.kok, "L-dosyalar"))
        l_ev = self.ev("L", L_ID, "Masa L", [os.path.join(self.kok, "L-dosyalar")], A_ID, "Masa A", token=TOKEN_L)
        kok_lan = os.path.join(self.kok, "eslesme-lan")
        sun = subprocess.Popen([KOSUCU, "sun", "--ev", a_ev, "--adres", "127.0.0.61", "--medya-port", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        try:
            for satir in sun.stdout:
                if satir.startswith("HAZIR"):
                    break
            cikti = kosucu(l_ev, "yedekle", "--adres", "127.0.0.64", "--hedef", "127.0.0.61", "--token", TOKEN_L,
                           "--cihaz", A_ID, "--kok", kok_lan, "--ad", "Masa A")
            self.assertIn("YEDEK %d\n" % adet, cikti)
        finally:
            sun.terminate()
            sun.wait(10)
            sun.stdout.close()

        # The internet road: real programs, A off B's LAN.
        os.makedirs(os.path.join(self.kok, "B-dosyalar"))
        self.ev("B", B_ID, "Masa B", [os.path.join(self.kok, "B-dosyalar")], A_ID, "Masa A")
        kok_net = os.path.join(self.kok, "eslesme-internet")
        a, b = self.program("A"), self.program("B")
        wo.gorus(a, A_ID, b, B_ID)
        b.komut("yedekle %s %s" % (A_ID, kok_net))
        self.assertEqual(b.bekle("yedeklendi", 600)["sayi"], adet)

        # The two Camera files share one target name: which of them keeps it is the order
        # their downloads reserved names in, which neither road fixes; each copy is
        # compared under its name without the free-name suffix.
        self.maxDiff = None
        lan, net = dosyalar_altinda(kok_lan), dosyalar_altinda(kok_net)
        self.assertEqual(len(lan), adet)
        self.assertEqual(sorted(lan), sorted(net))
        self.assertIn(os.path.join("Masa A", "Camera", "IMG_1 (2).txt"), net)
        self.assertEqual(sorted((ikizsiz(k), v) for k, v in lan.items()), sorted((ikizsiz(k), v) for k, v in net.items()))

        ortak = ("dosya_adi, goreli_yol, tur, boyut, tarih, orijinal_yerel_mi, silindi, kaynak_cihaz_id, "
                 "yerel_onbellek_yolu, yedekleyen_cihaz_id, kaynak_uuid, sure, cevrimdisi_kayitli, son_konum_ms, "
                 "son_sayfa, thumb_hata_boyut, icerik_imzasi, genislik, yukseklik, donus, faststart, codec")

        def satirlar(ev, kok):
            l = sorgu(ev, "SELECT klasor_yolu, %s FROM ogeler WHERE cihaz_id = '' AND yedekleyen_cihaz_id = ?"
                          % ortak, A_ID)
            return sorted((os.path.relpath(k, kok), ikizsiz(d), ikizsiz(g)) + tuple(r) for k, d, g, *r in l)
        lan_satir, net_satir = satirlar(l_ev, kok_lan), satirlar(b.ev, kok_net)
        self.assertEqual(len(lan_satir), adet)
        self.assertEqual(lan_satir, net_satir)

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
