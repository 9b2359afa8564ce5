#!/usr/bin/env python3
"""A video of A streamed to B over the internet sync's data channels, end to end in a
network namespace of the test's own with the real kavilo-sunucu on 10.77.1.1 (port 0)
and no LAN road between the devices:

- A holds a 20 s H.264/AAC clip ffmpeg made (index at the end) with the tagged-piece
  header written into it at a piece boundary and inside a piece, and a file of no video
  kind. B prepares the chunked way (`parcali`, the owner's offer and a sparse cache fed
  by chunk requests), reads a range from the middle first and then the whole file
  through the cache's readers: both equal A's bytes, the cache holds one range over the
  whole file. With `--hd` the same. A logs the ranges it sent; the file of no video kind
  and an unknown key get no offer.
- Whole streams (`akis`): the file itself, read by the live listener as it comes, equal
  to A's bytes; the live low-resolution copy A's ffmpeg makes, an H.264 clip for ffprobe;
  an unknown key, no stream.
- B's viewer (`ac`, `durum`, `ara`, `kare`, `kapat`) plays the clip the chunked way from
  its loopback server, seeks, and leaves no player, stream or cache file when closed.
- B's viewer on A's audio item plays it through a whole stream at /ses_akis/ to its end,
  the stream file equal to A's bytes, and leaves no stream or file when closed.
- A's low-resolution copies: a 1280-wide clip above 8 Mbit/s opened SD on B plays
  through A's live copy (a whole stream, 480 wide, ffprobe reads it); the copy that run
  leaves cached on A then plays SD the chunked way (480 wide), and HD the original (1280).
- Each program's loopback stream server listens on 127.0.0.1 only (ss), and answers a
  path without its secret with 404 (curl).
- With A seen on B's LAN (discovery beacons to each other): B's viewer plays A's video
  from A's media server (SD and HD) and A's audio item likewise, with no stream file;
  A stopped (SIGSTOP) for 20 s under the video: B plays on once it goes on; A killed
  (SIGKILL) under the audio: B stops it and says the owner went within 30 s, answering its
  commands throughout.

Usage: internet_video_testi.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU
"""

import glob
import hashlib
import os
import signal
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
A_ID, B_ID = "a3" * 16, "b4" * 16
A_LAN, B_LAN = "127.0.0.63", "127.0.0.64"
TOKEN = "internet-video-anahtari"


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


def ozet(veri):
    return hashlib.sha256(veri).hexdigest()


class InternetVideo(unittest.TestCase):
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

    def ev(self, harf, kimlik, ad, klasor, es, es_ad):
        ev = os.path.join(self.kok, harf)
        os.makedirs(ev)
        kosucu(ev, "kurulum", "--kimlik", kimlik, "--ad", ad, "--klasor", klasor)
        kosucu(ev, "hazirla", "--cihaz", es, "--token", TOKEN, "--katman", "0", "--ad", es_ad, "--izin", "tumu")
        return ev

    def iki_program(self, a_klasor, b_ortam=None, a_ortam=None):
        """A (indexing `a_klasor`) and B, paired, each seeing the other over the server."""
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        self.ev("A", A_ID, "Masa A", a_klasor, B_ID, "Masa B")
        self.ev("B", B_ID, "Masa B", b_klasor, A_ID, "Masa A")
        a = Kavilo(KAVILO, KOSUCU, self.kok, "A", A_ID, self.sunucu, A_LAN, ev_hazir=True, tara=True, ek_ortam=a_ortam)
        self.programlar.append(a)
        b = Kavilo(KAVILO, KOSUCU, self.kok, "B", B_ID, self.sunucu, B_LAN, ev_hazir=True, ek_ortam=b_ortam)
        self.programlar.append(b)
        wo.gorus(a, A_ID, b, B_ID)
        return a, b

    def durum_bekle(self, b, kosul, sure=120, her=None):
        son = None
        for _ in range(sure * 4):
            b.komut("durum")
            son = b.bekle("durum", 30)
            if her:
                her(son)
            if kosul(son):
                return son
            time.sleep(0.25)
        self.fail("durum: %s" % son)

    def test_uzak_ses(self):
        """B's viewer plays A's audio item through a whole stream at its loopback server's
        /ses_akis/ to its end: the stream file holds A's bytes, and closing leaves no
        stream or file."""
        a_klasor = os.path.join(self.kok, "A-dosyalar")
        os.makedirs(a_klasor)
        parca = os.path.join(a_klasor, "parca.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=8", "-c:a",
                        "libmp3lame", "-b:a", "192k", parca], check=True, timeout=120)
        with open(parca, "rb") as f:
            veri = f.read()
        a, b = self.iki_program(a_klasor, {"KAVILO_MPV_AO": "null"})
        satir = sorgu(a.ev, "SELECT uuid, tur FROM ogeler WHERE dosya_adi = 'parca.mp3' AND cihaz_id = ''")
        self.assertEqual(len(satir), 1, satir)
        uuid, tur = satir[0]
        self.assertEqual(tur, "ses")
        b.komut("cek %s --tam" % A_ID)
        b.bekle("cekildi", 300)
        b.komut("ac %s" % uuid)
        self.assertTrue(b.bekle("ac", 60)["bulundu"])

        d = self.durum_bekle(b, lambda o: o.get("sesAkisi") == uuid and o.get("sesOynuyor"))
        self.assertEqual(d.get("sesYol"), "ses_akis", d)
        self.assertEqual(d["sesUuid"], uuid, d)
        dosyalar = glob.glob(os.path.join(b.ev, "**", "ses_akis_indirilen", A_ID, uuid + ".mp3"), recursive=True,
                             include_hidden=True)
        self.assertEqual(len(dosyalar), 1, "the stream file")
        for _ in range(240):
            if os.path.getsize(dosyalar[0]) >= len(veri):
                break
            time.sleep(0.25)
        with open(dosyalar[0], "rb") as f:
            self.assertEqual(ozet(f.read()), ozet(veri), "the stream file holds A's bytes")
        self.assertEqual(os.stat(dosyalar[0]).st_mode & 0o077, 0)

        # To its end: the player runs out of its one entry after the last position.
        goruldu = {"konum": 0, "sure": 0}

        def izle(o):
            if o.get("sesUuid") == uuid:
                goruldu["konum"] = max(goruldu["konum"], o.get("sesKonumMs") or 0)
                goruldu["sure"] = max(goruldu["sure"], o.get("sesSureMs") or 0)

        self.durum_bekle(b, lambda o: o.get("sesUuid") == "" and not o.get("sesOynuyor"), 120, izle)
        self.assertGreaterEqual(goruldu["sure"], 7500, goruldu)
        self.assertGreaterEqual(goruldu["konum"], goruldu["sure"] - 1500, goruldu)
        self.assertIn("SesAkis[%s]: WebRTC relay akışı açıldı." % uuid, b.gunluk())

        b.komut("kapat")
        self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["akislar"] == 0)
        for _ in range(120):
            if not os.path.exists(dosyalar[0]):
                break
            time.sleep(0.25)
        self.assertFalse(os.path.exists(dosyalar[0]), "no stream file left")

    def test_lan_yolu(self):
        """A seen on B's LAN: B plays A's video and audio from A's media server; the owner
        stopped or killed mid-play ends each with the owner-gone state."""
        a_klasor = os.path.join(self.kok, "A-dosyalar")
        os.makedirs(a_klasor)
        klip = os.path.join(a_klasor, "uzun.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi",
                        "-i", "sine=frequency=440", "-t", "120", "-c:v", "libx264", "-preset", "ultrafast", "-b:v",
                        "600k", "-c:a", "aac", "-pix_fmt", "yuv420p", klip], check=True, timeout=300)
        parca = os.path.join(a_klasor, "uzun.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=120", "-c:a",
                        "libmp3lame", "-b:a", "64k", parca], check=True, timeout=120)
        a, b = self.iki_program(a_klasor, {"KAVILO_MPV_AO": "null", "KAVILO_KESIF_HEDEFI": A_LAN},
                                {"KAVILO_KESIF_HEDEFI": B_LAN})
        satirlar = dict(sorgu(a.ev, "SELECT dosya_adi, uuid FROM ogeler WHERE cihaz_id = ''"))
        video, ses = satirlar["uzun.mp4"], satirlar["uzun.mp3"]
        b.komut("cek %s --tam" % A_ID)
        b.bekle("cekildi", 300)
        cevrimici = "LanAgServisi: çevrimiçi cihazlar: [%s]" % A_ID

        def landa_bekle(kac):
            for _ in range(240):
                if b.gunluk().count(cevrimici) >= kac:
                    return
                time.sleep(0.25)
            self.fail("B does not see A on its LAN")

        landa_bekle(1)

        # The video, SD then HD, from A's media server; B's stream folders stay empty.
        for ek, yol in (("", "lan_proxy"), (" --hd", "lan")):
            b.komut("ac %s%s" % (video, ek))
            self.assertTrue(b.bekle("ac", 60)["bulundu"])
            self.durum_bekle(b, lambda o: o.get("hazir"))
            b.komut("oynat")
            self.assertTrue(b.bekle("oynat", 30)["tamam"])
            d = self.durum_bekle(b, lambda o: o.get("oynuyor") and o.get("konumMs", 0) > 0)
            self.assertEqual(d["yol"], yol, d)
            self.assertEqual(d["hata"], "", d)
            if ek:
                # HD chosen as the viewer opened: one opening, the HD way.
                self.assertEqual(b.gunluk().count("VideoAkis[%s]: sahibin LAN adresi deneniyor (hd=true)." % video), 1)
                break
            b.komut("kapat")
            self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["motorlar"] == 0)
        self.assertEqual(glob.glob(os.path.join(b.ev, "**", "video_*_indirilen", A_ID, "*"), recursive=True,
                                   include_hidden=True), [])

        # A stopped for 20 s mid-play drops off B's LAN, but its kernel still takes a
        # connection on the media port: B keeps the page, answering throughout, and plays on
        # from where it stood once A goes on.
        cevrimdisi = "LanAgServisi: çevrimiçi cihazlar: []"
        onceki = b.gunluk().count(cevrimdisi)
        durdu = self.durum_bekle(b, lambda o: o.get("oynuyor") and o.get("konumMs", 0) > 0)["konumMs"]
        os.kill(a.p.pid, signal.SIGSTOP)
        try:
            bitis = time.time() + 20
            while time.time() < bitis:
                b.komut("durum")
                o = b.bekle("durum", 5)
                self.assertTrue(o.get("oturum") and o["hata"] == "", o)
                time.sleep(0.5)
            self.assertGreater(b.gunluk().count(cevrimdisi), onceki, "A never went off B's LAN while stopped")
        finally:
            os.kill(a.p.pid, signal.SIGCONT)
        d = self.durum_bekle(b, lambda o: o.get("oynuyor") and o.get("konumMs", 0) > durdu + 3000, 60)
        self.assertEqual((d["hata"], d["yol"]), ("", "lan"), d)
        self.assertNotIn("VideoAkis[%s]: sahibine ulaşılamıyor" % video, b.gunluk())
        b.komut("kapat")
        self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["motorlar"] == 0)
        landa_bekle(2)

        # The audio item, from A's media server (no stream file); A killed mid-play.
        b.komut("ac %s" % ses)
        self.assertTrue(b.bekle("ac", 60)["bulundu"])
        d = self.durum_bekle(b, lambda o: o.get("sesAkisi") == ses and o.get("sesOynuyor")
                             and (o.get("sesKonumMs") or 0) > 0)
        self.assertEqual(d.get("sesYol"), "lan", d)
        self.assertIn("SesAkis[%s]: LAN akışı açıldı." % ses, b.gunluk())
        self.assertNotIn("SesAkis[%s]: dosyaAkisBaslat" % ses, b.gunluk())
        self.assertEqual(glob.glob(os.path.join(b.ev, "**", "ses_akis_indirilen", A_ID, "*"), recursive=True,
                                   include_hidden=True), [])
        a.p.kill()
        oldu = time.time()
        a.p.wait(30)
        d = self.durum_bekle(b, lambda o: o.get("sesKoptu"), 60)
        self.assertLess(time.time() - oldu, 30, "the owner-gone message came late")
        self.assertTrue(d["sesBasarisiz"], d)
        self.assertFalse(d["sesOynuyor"], d)
        self.assertEqual(d["sesAkisi"], "", d)
        self.assertIn("SesAkis[%s]: sahibine ulaşılamıyor (LAN'da artık görünmüyor, medya portu yanıtsız)" % ses,
                      b.gunluk())
        b.komut("kapat")
        self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["sesUuid"] == "" and o["akislar"] == 0)
        # The LAN URLs carried the pair's token: it reached no log line.
        for p in (a, b):
            self.assertNotIn(TOKEN, p.gunluk(), p.harf)

    def test_parcali_video(self):
        a_klasor = os.path.join(self.kok, "A-dosyalar")
        os.makedirs(a_klasor)
        klip = os.path.join(a_klasor, "klip.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi",
                        "-i", "sine=frequency=440", "-t", "20", "-c:v", "libx264", "-b:v", "2M", "-c:a", "aac",
                        "-pix_fmt", "yuv420p", klip], check=True, timeout=300)
        with open(klip, "r+b") as f:
            veri = bytearray(f.read())
            # The tagged header where a plain piece starts and inside a tagged piece; past
            # the first boxes so the clip stays a clip for the indexer.
            for at in (65536 * 3, 61440 * 5 + 1000):
                veri[at:at + 4] = b"MPV2"
            f.seek(0)
            f.write(veri)
        veri = bytes(veri)
        with open(os.path.join(a_klasor, "not.txt"), "wb") as f:
            f.write(os.urandom(5000))
        a, b = self.iki_program(a_klasor)
        satirlar = dict(sorgu(a.ev, "SELECT dosya_adi, uuid FROM ogeler WHERE cihaz_id = ''"))
        self.assertEqual(sorgu(a.ev, "SELECT tur FROM ogeler WHERE dosya_adi = 'klip.mp4'"), [("video",)])

        for i, ek in enumerate(("", " --hd")):
            onbellek = os.path.join(self.kok, "B", "onbellek%d.parca" % i)
            b.komut("parcali %s %s %s%s" % (A_ID, satirlar["klip.mp4"], onbellek, ek))
            o = b.bekle("parcali", 300)
            self.assertEqual(o["kaynak"], "orijinal", o)
            self.assertEqual(o["boyut"], len(veri))
            self.assertEqual(o["araOzet"], ozet(veri[o["araBas"]:o["araSon"]]), "the middle range")
            self.assertEqual(o["ozet"], ozet(veri), "the whole file")
            self.assertEqual(o["araliklar"], [[0, len(veri)]])
            with open(onbellek, "rb") as f:
                self.assertEqual(ozet(f.read()), ozet(veri), "the cache file on disk")
        a_gunluk = a.gunluk()
        self.assertIn("parça gönderildi (%s, v2=true)" % satirlar["klip.mp4"], a_gunluk)
        self.assertNotIn("parca_istek bu sürümde yok", a_gunluk)

        for uuid in (satirlar["not.txt"], "e" * 32):
            b.komut("parcali %s %s %s" % (A_ID, uuid, os.path.join(self.kok, "B", "yok.parca")))
            self.assertIsNone(b.bekle("parcali", 60)["kaynak"], uuid)
        self.assertIn("parçalı akış önerilmedi (kaynak=yok", b.gunluk())

        # Whole streams: the file itself, its announced length kept and read by the live
        # listener as it came; then the live low-resolution copy A's ffmpeg makes (open
        # length), a clip ffprobe reads.
        akis_yol = os.path.join(self.kok, "B", "akis.mp4")
        b.komut("akis %s %s %s" % (A_ID, satirlar["klip.mp4"], akis_yol))
        o = b.bekle("akis", 300)
        self.assertTrue(o["basladi"], o)
        self.assertEqual(o["boyut"], len(veri))
        self.assertTrue(o["tam"], o)
        self.assertEqual(o["ozet"], ozet(veri), "the live listener")
        with open(akis_yol, "rb") as f:
            self.assertEqual(ozet(f.read()), ozet(veri), "the stream file")
        self.assertEqual(os.stat(akis_yol).st_mode & 0o077, 0)
        b.komut("akis %s %s %s --proxy" % (A_ID, satirlar["klip.mp4"], akis_yol))
        o = b.bekle("akis", 300)
        self.assertTrue(o["basladi"], o)
        self.assertEqual(o["boyut"], -1)
        self.assertTrue(o["tam"], o)
        with open(akis_yol, "rb") as f:
            self.assertEqual(ozet(f.read()), o["ozet"])
        probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width", "-of", "csv=p=0", akis_yol],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        self.assertTrue(probe.stdout.strip().startswith("h264,"), probe.stdout)
        b.komut("akis %s %s %s" % (A_ID, "e" * 32, akis_yol))
        o = b.bekle("akis", 120)
        self.assertIsNone(o.get("boyut"), o)
        self.assertFalse(o.get("tam", False), o)

        # B's viewer on A's item (A is not on B's LAN): the chunked way, at the loopback
        # server's /video_parca/; a seek; closing leaves no player, stream or cache file.
        b.komut("cek %s --tam" % A_ID)
        b.bekle("cekildi", 300)
        b.komut("ac %s" % satirlar["klip.mp4"])
        self.assertTrue(b.bekle("ac", 60)["bulundu"])

        def durum_bekle(kosul, sure=120):
            return self.durum_bekle(b, kosul, sure)

        d = durum_bekle(lambda o: o.get("hazir"))
        self.assertEqual(d["yol"], "video_parca", d)
        self.assertEqual(d["hata"], "", d)
        b.komut("kare")
        k = b.bekle("kare", 30)
        self.assertIn("r", k)
        b.komut("ara 15")
        self.assertTrue(b.bekle("ara", 30)["tamam"])
        durum_bekle(lambda o: abs(o.get("konumMs", 0) - 15000) < 1500)
        b.komut("kapat")
        durum_bekle(lambda o: not o["goruntuleyici"] and o["motorlar"] == 0 and o["akislar"] == 0)
        parca_klasoru = glob.glob(os.path.join(b.ev, "**", "video_parca_indirilen", A_ID), recursive=True,
                                  include_hidden=True)
        self.assertEqual(len(parca_klasoru), 1, "the cache folder of A")
        for _ in range(120):
            if not os.listdir(parca_klasoru[0]):
                break
            time.sleep(0.25)
        self.assertEqual(os.listdir(parca_klasoru[0]), [], "no cache file left")
        self.assertIn("parçalı akış açılıyor (hd=false)", b.gunluk())

        # The loopback stream servers: 127.0.0.1 only, 404 without the secret.
        for p in (a, b):
            p.komut("yerel-akis")
            port = p.bekle("yerelAkis", 60)["port"]
            self.assertGreater(port, 0, p.harf)
            dinleyenler = subprocess.run(["ss", "-Hltn"], capture_output=True, text=True, check=True).stdout
            yerel = [s.split()[3] for s in dinleyenler.splitlines() if s.split()[3].endswith(":%d" % port)]
            self.assertEqual(yerel, ["127.0.0.1:%d" % port], p.harf)
            kod = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                                  "http://127.0.0.1:%d/%s/video_parca/%s" % (port, "0" * 64, satirlar["klip.mp4"])],
                                 capture_output=True, text=True, timeout=30).stdout
            self.assertEqual(kod, "404", p.harf)


    def test_sahip_proxy_yollari(self):
        """A (not on B's LAN) holds two 1280-wide clips, one above 8 Mbit/s. Opened SD on
        B, the dense one plays through A's live low-resolution copy, a whole stream 480
        wide that ffprobe reads, and the other as it is, 1280 wide. A live run leaves A's
        cached copy (the stream's bytes): the viewer's for the dense clip, B's whole
        stream of the copy (`akis --proxy`) for the other. Then SD plays each copy the
        chunked way, 480 wide, and HD the original, 1280 wide."""
        a_klasor = os.path.join(self.kok, "A-dosyalar")
        os.makedirs(a_klasor)
        for ad, hiz in (("yogun.mp4", "12M"), ("sakin.mp4", "1M")):
            klip = os.path.join(a_klasor, ad)
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f",
                            "lavfi", "-i", "sine=frequency=440", "-t", "6", "-c:v", "libx264", "-preset", "ultrafast",
                            "-b:v", hiz, "-minrate", hiz, "-maxrate", hiz, "-bufsize", "4M", "-x264-params",
                            "nal-hrd=cbr", "-c:a", "aac", "-pix_fmt", "yuv420p", klip], check=True, timeout=120)
            sure = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                         "csv=p=0", klip], capture_output=True, text=True, check=True,
                                        timeout=60).stdout)
            self.assertEqual(os.path.getsize(klip) * 8 / sure > 8_500_000, ad == "yogun.mp4", "%s's rate" % ad)
        a, b = self.iki_program(a_klasor, {"KAVILO_MPV_AO": "null"})
        satirlar = dict(sorgu(a.ev, "SELECT dosya_adi, uuid FROM ogeler WHERE cihaz_id = ''"))
        yogun, sakin = satirlar["yogun.mp4"], satirlar["sakin.mp4"]
        b.komut("cek %s --tam" % A_ID)
        b.bekle("cekildi", 300)

        def ac(uuid, ek):
            b.komut("ac %s%s" % (uuid, ek))
            self.assertTrue(b.bekle("ac", 60)["bulundu"])
            d = self.durum_bekle(b, lambda o: o.get("hazir") and o.get("genislik", 0) > 0)
            self.assertEqual(d["hata"], "", d)
            b.komut("kapat")
            self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["motorlar"] == 0 and o["akislar"] == 0)
            return d["yol"], d["genislik"]

        def kopyasi(uuid, akis_yolu):
            """A's cached copy once the live run ended, and the stream's bytes equal to it."""
            for _ in range(240):
                kopya = glob.glob(os.path.join(a.ev, "**", "video_proxy", uuid + ".mp4"), recursive=True,
                                  include_hidden=True)
                if kopya and os.path.getsize(akis_yolu) >= os.path.getsize(kopya[0]):
                    break
                time.sleep(0.25)
            self.assertTrue(kopya, "the live run left A's cached copy")
            with open(kopya[0], "rb") as f, open(akis_yolu, "rb") as g:
                self.assertEqual(ozet(g.read()), ozet(f.read()), "the stream holds the copy's bytes")
            probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width", "-of", "csv=p=0", akis_yolu],
                                   capture_output=True, text=True, timeout=60)
            self.assertEqual(probe.returncode, 0, probe.stderr)
            self.assertEqual(probe.stdout.strip(), "h264,480")

        # No copy yet. The dense clip: A offers its live copy, so the chunked way steps
        # aside for a whole stream of A's encoding (the stream file checked while open).
        b.komut("ac %s" % yogun)
        self.assertTrue(b.bekle("ac", 60)["bulundu"])
        d = self.durum_bekle(b, lambda o: o.get("hazir") and o.get("genislik", 0) > 0)
        self.assertEqual((d["yol"], d["genislik"], d["hata"]), ("video_akis", 480, ""), d)
        self.assertIn("parçalı akış önerilmedi (kaynak=canli", b.gunluk())
        akis = glob.glob(os.path.join(b.ev, "**", "video_proxy_indirilen", A_ID, yogun + ".mp4"), recursive=True,
                         include_hidden=True)
        self.assertEqual(len(akis), 1, "the stream file")
        kopyasi(yogun, akis[0])
        b.komut("kapat")
        self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["motorlar"] == 0 and o["akislar"] == 0)
        # The other: the original the chunked way; B's whole stream of its copy leaves one.
        self.assertEqual(ac(sakin, ""), ("video_parca", 1280))
        akis_yolu = os.path.join(self.kok, "B", "sakin-akis.mp4")
        b.komut("akis %s %s %s --proxy" % (A_ID, sakin, akis_yolu))
        o = b.bekle("akis", 120)
        self.assertTrue(o["basladi"] and o["tam"], o)
        kopyasi(sakin, akis_yolu)

        # With the copies cached: SD plays each the chunked way, HD the original.
        for uuid in (yogun, sakin):
            for ek, genislik in (("", 480), (" --hd", 1280)):
                self.assertEqual(ac(uuid, ek), ("video_parca", genislik), (uuid, ek))
        self.assertEqual(b.gunluk().count("parçalı akış önerilmedi (kaynak=canli"), 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
