#!/usr/bin/env python3
"""Casting end to end: a real kavilo (on an Xvfb screen of its own, a finished home of its
own, driven on standard input with KAVILO_AG_KOMUTLARI=1) in namespace A of the casting network
(tests/destek/yayin_ad_alanlari.sh: gmediarender as "Test TV" in B), with kavilo-sunucu
on A's loopback. What the renderer does is read from it over SOAP, not from the program.

- `tv-ara` lists "Test TV" (DLNA) and the two Chromecast names published in B.
- `tv-sec "Test TV"`: the renderer's URI is the standby JPEG of the program's picture
  server (fetched: a 1920×1080 JPEG).
- `tv-foto`: a new picture URL sent, serving the photo; `tv-video` of a local MP4: PLAYING
  with OP=01; `tv-sar +10` moves the renderer's position; `tv-ses +0.05` makes GetVolume
  read 5 more; `tv-durdur`: NO_MEDIA_PRESENT or STOPPED.
- Chosen again, the video playing and a long rotated video converting: `cik` ends the
  program within a few seconds, with no ffmpeg left, no temporary file in tv_video, and
  the renderer told to stop.

- Then the same on "Salon-TV", answered by the castv2 test receiver started in B on its
  advertised port: the photo link's first request 1001, the standby card and the photo
  as image/jpeg, the video's LOAD of the proxy's URL, SEEK, SET_VOLUME and the close.

- First, on the screen (Xvfb, clicks through xdotool at the places the accessibility tree
  gives, in a D-Bus session of the walk's own): the rail's casting entry opens the picker,
  which lists "Test TV" and the receiver; choosing "Test TV" puts it in the pill under the
  title bar and the controller's standby card on it; a tap on the pill opens the TV menu,
  whose power button clears the TV and the pill (waited for to the renderer's last Stop).
  Between the pill and the menu, the viewer (the home's media card, the gallery's first
  tile, a library of a 4:3 photo, a 16:9 photo, a video and a 3:4 photo): the photo is
  sent to the renderer as a JPEG of its shape, the TV slideshow sends the next one about
  8 s later and then the video, which the renderer plays under the TV layer with its
  remote; the pill's pause gives PAUSED_PLAYBACK; a left fling on the layer sends the last
  photo, and the standby card follows it about 8 s later.
  Pictures of the picker, the pill, the TV layer and the menu go to KAVILO_TEST_CIKTILARI;
  the same again in the dark theme at the end, the program started anew on the same home
  (there the viewer only until the layer's picture).

Usage: yayin_ad_alanlari.sh yayin_gezintisi.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU [ALICI_MODULLERI]
"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402
from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Sunucu  # noqa: E402

if not os.environ.get("KAVILO_YAYIN_ALANI"):
    print("yayin_gezintisi: yayin_ad_alanlari.sh içinde çalışır → atlandı")
    sys.exit(77)

KAVILO, SUNUCU, KOSUCU = map(os.path.abspath, sys.argv[1:4])
CIKTI = os.environ.get("KAVILO_TEST_CIKTILARI", "")
T = kg.METINLER


def _erisim_var():
    """Whether the screen's half can read the program's accessibility tree."""
    import importlib.util
    import shutil
    dizinler = (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":")
    return bool(shutil.which("dbus-run-session") and shutil.which("xdotool") and shutil.which("Xvfb")
                and importlib.util.find_spec("pyatspi")
                and any(os.path.exists(os.path.join(d, "dbus-1", "services", "org.a11y.Bus.service"))
                        for d in dizinler if d))


# The screen's half runs in a D-Bus session whose only service is the accessibility bus;
# without what it needs, the standard input half runs alone (said once).
if _erisim_var():
    kg.erisim_oturumunda_calis()
else:
    print("yayin_gezintisi: erişilebilirlik yok (pyatspi, dbus-run-session, at-spi2-core, xdotool) "
          "→ ekran yarısı atlandı", flush=True)
# The test receiver's packages (castv2, npm ci into the build folder); without them the
# Chromecast half is skipped with one line.
ALICI_MODULLERI = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
ALICI_BETIGI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "telvora", "alici", "alici.js")
B_ADRESI = "10.77.2.2"
A_ADRESI = "10.77.2.1"
TV_TANIM = "http://10.77.2.2:49494/description.xml"
AVT = "urn:schemas-upnp-org:service:AVTransport:1"
RC = "urn:schemas-upnp-org:service:RenderingControl:1"


def kadar(kosul, sure, neden):
    """Waits for `kosul()` to give something true, within `sure` seconds."""
    son = time.time() + sure
    while True:
        try:
            d = kosul()
        except OSError:
            d = None
        if d:
            return d
        if time.time() > son:
            raise AssertionError("olmadı: " + neden)
        time.sleep(0.2)


def ffmpeg(*arglar):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arglar], check=True, capture_output=True, timeout=300)


class Tv:
    """gmediarender's control URLs, from its description."""

    def __init__(self):
        with urllib.request.urlopen(TV_TANIM, timeout=10) as r:
            kok = ET.fromstring(r.read())
        self.url = {}
        for s in kok.iter():
            if s.tag.endswith("}service"):
                tur = next(c.text for c in s if c.tag.endswith("}serviceType"))
                yol = next(c.text for c in s if c.tag.endswith("}controlURL"))
                self.url[tur] = urllib.parse.urljoin(TV_TANIM, yol)

    def eylem(self, servis, ad, govde="<InstanceID>0</InstanceID>"):
        zarf = ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"'
                ' s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:%s xmlns:u="%s">%s</u:%s>'
                '</s:Body></s:Envelope>' % (ad, servis, govde, ad))
        istek = urllib.request.Request(self.url[servis], data=zarf.encode(), method="POST", headers={
            "Content-Type": 'text/xml; charset="utf-8"', "SOAPAction": '"%s#%s"' % (servis, ad)})
        with urllib.request.urlopen(istek, timeout=10) as r:
            return r.read().decode("utf-8", "replace")

    @staticmethod
    def alan(metin, ad):
        m = re.search("<%s>(.*?)</%s>" % (ad, ad), metin, re.S)
        return m.group(1) if m else ""

    def durum(self):
        return self.alan(self.eylem(AVT, "GetTransportInfo"), "CurrentTransportState")

    def uri(self):
        return self.alan(self.eylem(AVT, "GetMediaInfo"), "CurrentURI").replace("&amp;", "&")

    def konum(self):
        t = self.alan(self.eylem(AVT, "GetPositionInfo"), "RelTime")
        try:
            s, d, n = t.split(":")
            return int(s) * 3600 + int(d) * 60 + float(n)
        except ValueError:
            return -1

    def ses(self):
        return int(self.alan(self.eylem(RC, "GetVolume", "<InstanceID>0</InstanceID><Channel>Master</Channel>"),
                             "CurrentVolume") or -1)


def getir(url):
    with urllib.request.urlopen(url, timeout=20) as r:
        return r.read()


def jpeg_boyutu(veri):
    """(width, height) from a JPEG's first SOF marker."""
    i = 2
    while i + 9 < len(veri):
        if veri[i] != 0xFF:
            return None
        isaret, uzunluk = veri[i + 1], int.from_bytes(veri[i + 2:i + 4], "big")
        if 0xC0 <= isaret <= 0xCF and isaret not in (0xC4, 0xC8, 0xCC):
            return int.from_bytes(veri[i + 7:i + 9], "big"), int.from_bytes(veri[i + 5:i + 7], "big")
        i += 2 + uzunluk
    return None


def cocuk_ffmpegler(pid):
    """The ffmpeg processes whose parent is `pid`."""
    l = []
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    alanlar = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/comm" % d) as f:
                    ad = f.read().strip()
            except OSError:
                continue
            if int(alanlar[1]) == pid and ad == "ffmpeg":
                l.append(int(d))
    return l


class Alici:
    """The castv2 test receiver (tests/telvora/alici/alici.js) in B on B_ADRESI:8009, where
    the casting network publishes "Salon-TV": every message it receives kept in order."""

    def __init__(self, klasor):
        anahtar, sert = os.path.join(klasor, "alici-anahtar.pem"), os.path.join(klasor, "alici-sertifika.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-subj", "/CN=test-alici", "-days", "1", "-keyout", anahtar, "-out", sert],
                       check=True, capture_output=True, timeout=60)
        self.mesajlar, self.satirlar = [], []
        self.p = subprocess.Popen(["nsenter", "-t", os.environ["KAVILO_YAYIN_B_PID"], "-n", "-m", "--", "node",
                                   ALICI_BETIGI, anahtar, sert, B_ADRESI, "8009"],
                                  env=dict(os.environ, NODE_PATH=ALICI_MODULLERI), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self._oku, daemon=True).start()
        kadar(lambda: any(s.startswith("PORT ") for s in self.satirlar) or self.p.poll() is not None, 30,
              "alıcı başlamadı")
        if self.p.poll() is not None:
            raise AssertionError("alıcı başlamadı: " + "".join(self.satirlar))

    def _oku(self):
        for satir in self.p.stdout:
            self.satirlar.append(satir)
            try:
                o = json.loads(satir)
            except ValueError:
                continue
            if "m" in o:
                try:
                    o["m"]["yuk"] = json.loads(o["m"]["data"])
                except (ValueError, TypeError):
                    o["m"]["yuk"] = {}
                self.mesajlar.append(o["m"])

    def bul(self, tur, kosul=lambda y: True):
        return [m["yuk"] for m in list(self.mesajlar) if m["yuk"].get("type") == tur and kosul(m["yuk"])]

    def bitir(self):
        if self.p.poll() is None:
            self.p.stdin.close()
            try:
                self.p.wait(5)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        self.p.stdout.close()


def tv_yasiyor():
    """Whether gmediarender still answers on its port."""
    try:
        with urllib.request.urlopen(TV_TANIM, timeout=5) as r:
            return r.status == 200
    except OSError:
        return False


def tv_baslat(klasor):
    """gmediarender in B again, as yayin_ad_alanlari.sh starts it: gstreamer inside it
    sometimes crashes (SIGSEGV) on a video that follows a picture, which is the renderer's
    fault, not what this walk looks at. The process, once ready."""
    gunluk = open(os.path.join(klasor, "tv-yeniden.log"), "w")
    p = subprocess.Popen(["nsenter", "-t", os.environ["KAVILO_YAYIN_B_PID"], "-n", "-m", "--", "gmediarender", "-I",
                          "vb", "-p", "49494", "-f", "Test TV", "-u", "0a1b2c3d-0000-4000-8000-000000000002",
                          "--gstout-videopipe", "fakesink sync=true", "--gstout-audiopipe", "fakesink sync=true"],
                         stdout=gunluk, stderr=subprocess.STDOUT)
    gunluk.close()
    kadar(tv_yasiyor, 60, "gmediarender yeniden başlamadı")
    return p


def yasiyor(pid):
    """Whether `pid` is a process that has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def xvfb_baslat():
    """An Xvfb screen in this namespace: (the process, its DISPLAY), or (None, None) without Xvfb."""
    okuma, yazma = os.pipe()
    try:
        p = subprocess.Popen(["Xvfb", "-displayfd", str(yazma), "-nolisten", "tcp", "-screen", "0", "1280x800x24"],
                             pass_fds=(yazma,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        os.close(okuma)
        os.close(yazma)
        return None, None
    os.close(yazma)
    with os.fdopen(okuma) as f:
        numara = f.readline().strip()
    if not numara:
        p.kill()
        p.wait(10)
        return None, None
    return p, ":" + numara


class TvIzleyici:
    """Every 0.2 s on a thread of its own: the picture URLs of our server the program sent
    the TV (SetAVTransportURI in its log), the paths the picture server gave the renderer
    (its debug lines), and the renderer's CurrentURI, each with the time first seen."""

    DESEN = re.compile(r"<CurrentURI>(http://%s:\d+/f/[^<]+)</CurrentURI>|YayinFotoSunucusu: %s GET (/f/\S+) → 200"
                       % (re.escape(A_ADRESI), re.escape(B_ADRESI)))

    def __init__(self, k, tv):
        self.k, self.tv = k, tv
        self.ofset = len(k.gunluk())
        self.gonderilen, self.tvde, self.alinan = [], {}, {}
        self.bitti = False
        self.t = threading.Thread(target=self._calis, daemon=True)
        self.t.start()

    def _calis(self):
        while not self.bitti:
            g = self.k.gunluk()
            for m in self.DESEN.finditer(g, self.ofset):
                if m.group(1):
                    self.gonderilen.append((m.group(1).replace("&amp;", "&"), time.time()))
                else:
                    self.alinan.setdefault(m.group(2), time.time())
                self.ofset = m.end()
            try:
                self.tvde.setdefault(self.tv.uri(), time.time())
            except OSError:
                pass
            time.sleep(0.2)

    def bitir(self):
        self.bitti = True
        self.t.join(30)

    def tv_aldi_mi(self, url):
        """Whether the renderer took `url` (gmediarender does not always take a picture's
        URI over another picture's while it "plays" it: its fault, said, not failed)."""
        if url not in self.tvde:
            print("yayin_gezintisi: gmediarender %s adresini hiç göstermedi (gördükleri: %s)"
                  % (url, sorted(self.tvde)), flush=True)
        return url in self.tvde


class YayinGezintisi(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.makedirs(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"))
        self.k = None
        self.alici = None
        self.tvler = []
        self.xvfb, self.ekran = xvfb_baslat()
        if not self.ekran:
            print("yayin_gezintisi: Xvfb yok → program ekransız", flush=True)

    def tearDown(self):
        if self.k:
            self.k.bitir()
        if self.alici:
            self.alici.bitir()
        for p in self.tvler:
            p.terminate()
            p.wait(10)
        self.sunucu.durdur()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(10)
        self.gecici.cleanup()

    def test_tv_arama_secim_foto_video_durdurma_cikis(self):
        try:
            self.yuru()
        except (AssertionError, SystemExit):
            # What the renderer and the program said, for the failure's reader.
            for ad, yol in (("tv.log", os.path.join(os.environ.get("KAVILO_YAYIN_KLASORU", ""), "tv.log")),
                            ("kavilo", self.k.kayit_yolu if self.k else "")):
                if yol and os.path.exists(yol):
                    with open(yol, encoding="utf-8", errors="replace") as f:
                        metin = "\n".join(s for s in f.read().splitlines() if not s.startswith("Cast[DEBUG"))
                    print("--- %s\n%s" % (ad, metin[-12000:]), file=sys.stderr)
            raise

    def video_gonder(self, k, yol):
        """`tv-video`: true when sent. A renderer that crashed on the way is started again
        and the send repeated once (said on the output)."""
        k.komut("tv-video " + yol)
        if k.bekle("tvVideo", 90)["ok"]:
            return True
        if tv_yasiyor():
            return False
        print("yayin_gezintisi: gmediarender çöktü → yeniden başlatılıp video yeniden gönderiliyor")
        self.tvler.append(tv_baslat(self.kok))
        k.komut("tv-video " + yol)
        return k.bekle("tvVideo", 90)["ok"]

    def yuru(self):
        video = os.path.join(self.kok, "v.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=40", "-f", "lavfi", "-i",
               "sine=duration=40", "-c:v", "libx264", "-preset", "ultrafast", "-profile:v", "baseline",
               "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart", video)
        foto = os.path.join(self.kok, "f.jpg")
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=800x600:duration=1", "-frames:v", "1", foto)
        # A long rotated video (copies of a short one, the rotation written on the copy):
        # its conversion outlasts the steps below.
        parca = os.path.join(self.kok, "parca.mp4")
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=10", "-c:v", "libx264", "-preset",
               "ultrafast", "-pix_fmt", "yuv420p", parca)
        donuk = os.path.join(self.kok, "donuk.mp4")
        ffmpeg("-stream_loop", "59", "-i", parca, "-c", "copy", "-metadata:s:v:0", "rotate=90", donuk)

        ekran = {"QT_QPA_PLATFORM": "xcb", "DISPLAY": self.ekran} if self.ekran else None
        erisim = bool(ekran and os.environ.get("KAVILO_ERISIM_OTURUMU"))
        klasorler = ()
        if erisim:
            # The session's bus carries the accessibility bus's address to the program; the
            # gallery says where its tiles stand.
            ekran.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                          "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
                          "QT_LOGGING_RULES": "kavilo.galeri.debug=true\nkavilo.yayin.foto.debug=true"})
            os.environ["DISPLAY"] = self.ekran
            klasorler = (self.kutuphane(),)
        self.k = Kavilo(KAVILO, KOSUCU, self.kok, "A", "c5" * 16, self.sunucu, A_ADRESI, ek_ortam=ekran,
                        klasorler=klasorler, tara=bool(klasorler))
        k = self.k
        tv = Tv()
        if self.ekran:
            # The program's window is on the walk's own screen.
            kadar(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Kavilo"],
                                         env=dict(os.environ, DISPLAY=self.ekran), capture_output=True,
                                         text=True).stdout.strip(), 30, "pencere Xvfb ekranında yok")
        if erisim:
            self.ekrandan(k, tv)

        # The search: "Test TV" and the two receivers of B.
        k.komut("tv-ara")
        liste = k.bekle("tvListe", 60, lambda o: any(c["ad"] == "Test TV" for c in o["cihazlar"]) and any(
            c["protokol"] != "dlna" for c in o["cihazlar"]))
        [test_tv] = [c for c in liste["cihazlar"] if c["ad"] == "Test TV"]
        self.assertEqual(test_tv["protokol"], "dlna")
        self.assertTrue(any(c["protokol"] != "dlna" for c in liste["cihazlar"]), liste)

        # Chosen: the standby card is what the renderer plays.
        k.komut('tv-sec "Test TV"')
        self.assertTrue(k.bekle("tvSecildi", 30)["ok"])
        k.bekle("tvDurum", 60, lambda o: o["durum"] == "yayinda" and o["anahtar"] == "_kavilo_bekleme")
        bekleme = kadar(lambda: (lambda u: u if "/f/" in u else None)(tv.uri()), 30, "bekleme resmi TV'de")
        self.assertTrue(bekleme.startswith("http://%s:" % A_ADRESI), bekleme)
        self.assertEqual(jpeg_boyutu(getir(bekleme)), (1920, 1080))

        # A photo: a new picture URI.
        k.komut("tv-foto " + foto)
        self.assertTrue(k.bekle("tvFoto", 60)["ok"])
        # Sent to the renderer as a new picture URL, which serves the photo, upright and
        # whole. (gmediarender does not always take a picture's URI over another's while it
        # "plays" it, so its own state is not what is checked here.)
        def foto_adresi():
            l = re.findall(r"<CurrentURI>(http://%s:\d+/f/[^<]+)</CurrentURI>" % re.escape(A_ADRESI), k.gunluk())
            return l and l[-1] != bekleme and l[-1]
        foto_url = kadar(foto_adresi, 30, "foto TV'ye gönderilmedi")
        genislik, yukseklik = jpeg_boyutu(getir(foto_url))
        self.assertEqual(genislik * 3, yukseklik * 4, (genislik, yukseklik))

        # A local video: PLAYING from the session's proxy, announced with OP=01.
        self.assertTrue(self.video_gonder(k, video))
        kadar(lambda: tv.durum() == "PLAYING", 30, "video oynamıyor")
        meta = tv.eylem(AVT, "GetMediaInfo")
        self.assertIn("/file/", tv.uri())
        self.assertIn("DLNA.ORG_OP=01", meta.replace("&amp;", "&").replace("&quot;", '"'))
        kadar(lambda: tv.konum() >= 1, 30, "konum ilerlemiyor")

        # Forward 10 s: the renderer's position is past 10 s.
        k.komut("tv-sar +10")
        k.bekle("tvKonum", 30)
        kadar(lambda: tv.konum() >= 10, 30, "sarma TV'ye ulaşmadı")

        # The volume: 5 steps more on the renderer.
        once = kadar(lambda: (lambda v: v if v >= 0 else None)(tv.ses()), 20, "ses okunamadı") or 0
        k.komut("tv-ses +0.05")
        ses = k.bekle("tvSes", 30)["ses"]
        kadar(lambda: tv.ses() == round(ses * 100), 20, "ses TV'de değişmedi (önce %d)" % once)

        # Stopped: the renderer is left without media.
        k.komut("tv-durdur")
        # Clip, then up to four Stop/GetTransportInfo rounds, each exchange bounded at 10 s.
        k.bekle("tvDurdu", 180)
        self.assertIn(tv.durum(), ("NO_MEDIA_PRESENT", "STOPPED"))

        self.chromecast(k, foto, video)

        # Again, the video playing and the rotated one converting: quitting is quick and
        # leaves neither ffmpeg nor a temporary file. `tv-sec` looks in the latest list, so
        # a search that has seen "Test TV" comes first. A renderer that crashed on the way
        # (see tv_baslat) is started again first.
        if not tv_yasiyor():
            print("yayin_gezintisi: gmediarender çöktü → aramadan önce yeniden başlatılıyor")
            self.tvler.append(tv_baslat(self.kok))
        k.komut("tv-ara")
        k.bekle("tvListe", 60, lambda o: any(c["ad"] == "Test TV" for c in o["cihazlar"]))
        k.komut('tv-sec "Test TV"')
        self.assertTrue(k.bekle("tvSecildi", 30)["ok"])
        self.assertTrue(self.video_gonder(k, video))
        kadar(lambda: tv.durum() == "PLAYING", 30, "ikinci video oynamıyor")
        k.komut("tv-video " + donuk)
        k.bekle("tvDurum", 60, lambda o: o["ilerleme"] == 0)

        def donusturme():
            klasorler = glob.glob(os.path.join(k.ev, ".cache", "**", "tv_video"), recursive=True)
            return (klasorler and any(".yeni." in a for a in os.listdir(klasorler[0])) and cocuk_ffmpegler(k.p.pid)
                    and klasorler[0])
        klasor = kadar(donusturme, 60, "dönüştürme başlamadı")
        ffmpegler = cocuk_ffmpegler(k.p.pid)
        self.assertEqual(tv.durum(), "PLAYING")
        basla = time.time()
        k.komut("cik")
        k.bekle("cikiyor", 20)
        try:
            kod = k.p.wait(30)
        except subprocess.TimeoutExpired:
            self.fail("kavilo 30 s içinde kapanmadı; günlük:\n" + k.gunluk()[-6000:])
        sure = time.time() - basla
        print("yayin_gezintisi: çıkış %.2f s, kod %d" % (sure, kod))
        self.assertEqual(kod, 0, k.gunluk()[-4000:])
        # Generous for a loaded machine; the program itself aims at 2 s.
        self.assertLess(sure, 10)
        kadar(lambda: not any(yasiyor(p) for p in ffmpegler), 10, "ffmpeg kaldı: %s" % ffmpegler)
        kalan = [a for a in os.listdir(klasor) if ".yeni." in a or a.endswith(".part")]
        self.assertEqual(kalan, [])
        # The renderer was told: the video no longer plays.
        self.assertIn(tv.durum(), ("NO_MEDIA_PRESENT", "STOPPED"))

        if erisim:
            # The screen's half once more, in the dark theme, on the same home.
            kg.tercih_yaz(os.path.join(k.ev, ".local", "share", "kavilo", "tercihler.json"), "tema_modu", {"i": "2"})
            if not tv_yasiyor():
                print("yayin_gezintisi: gmediarender çöktü → koyu temadan önce yeniden başlatılıyor")
                self.tvler.append(tv_baslat(self.kok))
            self.k.bitir()
            self.k = Kavilo(KAVILO, KOSUCU, self.kok, "A", "c5" * 16, self.sunucu, A_ADRESI, ek_ortam=ekran,
                            ev_hazir=True)
            self.ekrandan(self.k, tv, "_koyu")
    def ekrandan(self, k, tv, sonek=""):
        """The rail's entry, the picker, the pill and the TV menu's power button, clicked."""
        e = kg.Erisim(k.p.pid, 60)
        r = e.pyatspi
        pencere = kg.Pencere(k.p.pid, CIKTI, "yayin_gezinti_", 60)

        def resim(ad):
            nonlocal pencere
            if not CIKTI:
                return
            os.makedirs(CIKTI, exist_ok=True)
            try:
                pencere.geometri()
            except subprocess.CalledProcessError:
                # The window was made anew (the viewer goes full screen).
                pencere = kg.Pencere(k.p.pid, CIKTI, "yayin_gezinti_", 60)
            # The part of the window on the screen (1280×800).
            w, h = min(pencere.w, 1280 - pencere.x), min(pencere.h, 800 - pencere.y)
            r = subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                                "-video_size", "%dx%d" % (w, h), "-i",
                                "%s+%d,%d" % (self.ekran, pencere.x, pencere.y), "-frames:v", "1",
                                os.path.join(CIKTI, "yayin_gezinti_%s%s.png" % (ad, sonek))], capture_output=True, text=True)
            if r.returncode:
                print("yayin_gezintisi: resim %s alınamadı: %s" % (ad, r.stderr.strip()[-300:]), flush=True)

        try:
            # The rail opens from the profile button when it is not shown.
            if e.bul(ad=T["yayin_tv"], rol=r.ROLE_FILLER) is None:
                e.tikla(e.bekle_bul("profil düğmesi", 60, desen=r"^@", rol=r.ROLE_LABEL))
            giris = e.bekle_bul("raydaki yayın girişi", 60, ad=T["yayin_tv"], rol=r.ROLE_FILLER)
            e.tikla(giris)
            # The picker: "Test TV" (DLNA) and the receiver published in B.
            test_tv = e.bekle_bul("seçicide Test TV", 60, ad="Test TV", rol=r.ROLE_PUSH_BUTTON)
            e.bekle_bul("seçicide alıcı", 60, desen=r"^Salon", rol=r.ROLE_PUSH_BUTTON)
            resim("secici")
            e.tikla(test_tv)
            kg.bekle(lambda: e.bul(desen=r"^Salon", rol=r.ROLE_PUSH_BUTTON) is None, 60, "seçici kapanmadı")
            # The pill names the TV, and the controller shows the standby card on it (what the
            # renderer plays is checked below, where a renderer that crashed is started again).
            hap = e.bekle_bul("hapta Test TV", 60, ad="Test TV", rol=r.ROLE_LABEL)
            k.bekle("tvDurum", 60, lambda o: o["durum"] == "yayinda" and o["anahtar"] == "_kavilo_bekleme")
            resim("hap")
            self.goruntuleyicide(k, tv, e, resim, tam=not sonek)
            # A tap on the pill opens the TV menu; its power button clears the TV.
            hap = self.hap(e)
            e.tikla(hap)
            guc = e.bekle_bul("TV menüsünün güç düğmesi", 60, ad=T["yayin_baglantiyi_kes"], rol=r.ROLE_PUSH_BUTTON)
            resim("tv_menusu")
            once = len(k.gunluk())
            e.tikla(guc)
            k.bekle("tvDurum", 60, lambda o: o["durum"] == "kapali")
            kg.bekle(lambda: e.bul(ad="Test TV", rol=r.ROLE_LABEL) is None, 60, "hap kalktı")

            # The stop runs to its end (the TV emptied, then a last Stop) before the next steps.
            def bosaltildi():
                g = k.gunluk()[once:]
                i = g.find("<CurrentURI></CurrentURI>")
                return i >= 0 and "SOAP Stop request" in g[i:]
            kadar(bosaltildi, 120, "TV boşaltılmadı")
            # A renderer that crashed on the way (see tv_baslat) has nothing left to show;
            # what the program sent is checked above, and the next steps need one again.
            if tv_yasiyor():
                self.assertIn(tv.durum(), ("NO_MEDIA_PRESENT", "STOPPED"))
            else:
                print("yayin_gezintisi: gmediarender çöktü → güç düğmesinden sonra yeniden başlatılıyor", flush=True)
                self.tvler.append(tv_baslat(self.kok))
        except (AssertionError, SystemExit):
            print("--- erişilebilirlik ağacı\n" + e.dokum(), file=sys.stderr)
            try:
                print("--- GetMediaInfo\n" + tv.eylem(AVT, "GetMediaInfo"), file=sys.stderr)
            except OSError as h:
                print("--- GetMediaInfo: " + str(h), file=sys.stderr)
            resim("hata")
            raise

    # The library's files, newest first (the gallery's tiles 0 to 3).
    ADLAR = ("a.jpg", "b.jpg", "c.mp4", "d.jpg")

    def kutuphane(self):
        """The watched folder of the viewer's part, newest first by file time: a 4:3 photo, a
        16:9 photo, a video and a 3:4 photo (told apart on the TV by their shapes)."""
        klasor = os.path.join(self.kok, "medya")
        os.makedirs(klasor)
        simdi = time.time()
        for i, (ad, arglar) in enumerate(zip(self.ADLAR, (
                ("-f", "lavfi", "-i", "testsrc=size=800x600:duration=1", "-frames:v", "1"),
                ("-f", "lavfi", "-i", "testsrc=size=1280x720:duration=1", "-frames:v", "1"),
                ("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60", "-f", "lavfi", "-i",
                 "sine=duration=60", "-c:v", "libx264", "-preset", "ultrafast", "-profile:v", "baseline",
                 "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart"),
                ("-f", "lavfi", "-i", "testsrc=size=600x800:duration=1", "-frames:v", "1")))):
            yol = os.path.join(klasor, ad)
            ffmpeg(*arglar, yol)
            os.utime(yol, (simdi - 86400 * (i + 1), simdi - 86400 * (i + 1)))
        return klasor

    @staticmethod
    def dugumler(e, ad=None, rol=None, aciklama=None):
        """The showing nodes with that name, role and tooltip."""
        l = []
        for a in e.hepsi():
            try:
                if ((ad is None or (a.get_name() or "") == ad) and (rol is None or a.get_role() == rol)
                        and (aciklama is None or (a.get_description() or "") == aciklama)):
                    l.append(a)
            except e.GLib.GError:
                continue
        return l

    def hap(self, e):
        """The pill's label: the highest "Test TV" on the window (the remote may name it too)."""
        l = self.dugumler(e, ad="Test TV", rol=e.pyatspi.ROLE_LABEL)
        return min(l, key=lambda a: e.kutu(a)[1]) if l else None

    def hap_dugmesi(self, e, ad):
        """The pill's button named `ad`: the one on the pill label's line."""
        hap = self.hap(e)
        if hap is None:
            return None
        _, y, _, h = e.kutu(hap)
        for d in self.dugumler(e, ad=ad, rol=e.pyatspi.ROLE_PUSH_BUTTON):
            _, dy, _, dh = e.kutu(d)
            if dy <= y + h // 2 <= dy + dh:
                return d
        return None

    @staticmethod
    def karo(k, n, once):
        """The window position of the gallery's tile `n` from its last "yerler" line after
        `once` in the log, or None."""
        l = re.findall(r"Galeri: yerler (.*)", k.gunluk()[once:])
        m = l and re.search(r"\bhucre_%d=(\d+),(\d+)" % n, l[-1])
        return (int(m.group(1)), int(m.group(2))) if m else None

    def goruntuleyicide_ac(self, k, e, n):
        """The home's media card, then the gallery's tile `n`: the viewer opens on it."""
        r = e.pyatspi
        pencere = kg.Pencere(k.p.pid, CIKTI, "yayin_gezinti_", 60)
        once = len(k.gunluk())
        kg.tikla_bekle(e, lambda: e.bul(ad=T["ana_medyalar"], rol=r.ROLE_FILLER),
                       lambda: self.karo(k, 2, once) is not None, "galeride üç karo")
        # The viewer's title: the file's name.
        geri = lambda: e.bul(ad=self.ADLAR[n], rol=r.ROLE_LABEL) is not None
        son = time.time() + 90
        while not geri():
            if time.time() > son:
                raise AssertionError("olmadı: görüntüleyici açılmadı")
            try:
                pencere.geometri()
            except subprocess.CalledProcessError:
                # The window was made anew (the viewer going full screen): found again.
                pencere = kg.Pencere(k.p.pid, CIKTI, "yayin_gezinti_", 60)
                continue
            pencere.tikla(*self.karo(k, n, once))
            bitis = time.time() + 8
            while time.time() < bitis and not geri():
                time.sleep(0.2)

    def goruntuleyiciden_cik(self, e):
        """The viewer's back button: no file's name stands as a title any more."""
        r = e.pyatspi
        kg.tikla_bekle(e, lambda: next(iter(self.dugumler(e, aciklama=T["galeri_geri"], rol=r.ROLE_PUSH_BUTTON)),
                                       None),
                       lambda: not any(e.bul(ad=ad, rol=r.ROLE_LABEL) for ad in self.ADLAR),
                       "görüntüleyici kapanmadı")

    def tvde_resim(self, izleyici, yer, oran, neden, sure=60):
        """Waits for the next picture sent to the TV after the first `yer[0]` the watcher
        saw (a send repeated is passed over): its bytes are a JPEG of the shape `oran`
        (width, height). (url, when it was sent); `yer` moves past it."""
        def sonraki():
            l = list(izleyici.gonderilen)
            for i in range(yer[0], len(l)):
                if l[i][0] != yer[1]:
                    return i, l[i]
            return None
        i, (url, zaman) = kadar(sonraki, sure, neden)
        yer[0], yer[1] = i + 1, url
        # The renderer fetched it from our picture server.
        kadar(lambda: urllib.parse.urlsplit(url).path in izleyici.alinan, 30, neden + ": TV resmi almadı")
        boyut = jpeg_boyutu(getir(url))
        self.assertIsNotNone(boyut, url)
        self.assertEqual(boyut[0] * oran[1], boyut[1] * oran[0], (neden, boyut, oran))
        return url, zaman

    def tv_yeniden(self, k):
        """A renderer that crashed is started again and chosen anew (the stdin commands)."""
        print("yayin_gezintisi: gmediarender çöktü → yeniden başlatılıp yeniden seçiliyor", flush=True)
        self.tvler.append(tv_baslat(self.kok))
        k.komut("tv-ara")
        k.bekle("tvListe", 60, lambda o: any(c["ad"] == "Test TV" for c in o["cihazlar"]))
        k.komut('tv-sec "Test TV"')
        self.assertTrue(k.bekle("tvSecildi", 30)["ok"])

    @staticmethod
    def video_oynuyor(tv):
        """Whether the renderer plays a video of the session's proxy (a picture it "plays"
        reads PLAYING too)."""
        return tv.durum() == "PLAYING" and "/file/" in tv.uri()

    def video_tvde(self, k, tv, e):
        """The viewer's video page playing on the renderer, with the TV layer over it; a
        renderer that crashed on the way is started again, chosen anew and the viewer opened
        again on the first photo (the TV slideshow brings the video back)."""
        r = e.pyatspi
        for deneme in range(2):
            try:
                kadar(lambda: self.video_oynuyor(tv) or not tv_yasiyor() and "cokmus", 90, "video TV'de oynamıyor")
            except AssertionError:
                if deneme or tv_yasiyor():
                    raise
            if tv_yasiyor() and self.video_oynuyor(tv):
                break
            self.tv_yeniden(k)
            self.goruntuleyiciden_cik(e)
            self.goruntuleyicide_ac(k, e, 0)
        katman = e.bekle_bul("TV katmanı", 60, ad=T["yayin_tvde_oynuyor"], rol=r.ROLE_LABEL)
        # The remote on the layer (its seek buttons are the remote's alone).
        for ad in ("yayin_geri_sar", "yayin_ileri_sar"):
            e.bekle_bul("katmandaki kumanda: " + ad, 30, ad=T[ad], rol=r.ROLE_PUSH_BUTTON)
        return katman

    def firlat(self, e, katman):
        """A fast left fling over the TV layer, made again while the layer stays."""
        r = e.pyatspi

        def gitti():
            return e.bul(ad=T["yayin_tvde_oynuyor"], rol=r.ROLE_LABEL) is None
        son = time.time() + 60
        while not gitti():
            if time.time() > son:
                raise AssertionError("olmadı: fırlatma sayfayı değiştirmedi")
            x, y, w, h = e.kutu(katman)
            orta, yy = x + w // 2, y - 120
            kg.xdo("mousemove", orta + 300, yy)
            kg.xdo("mousedown", 1)
            for i in range(1, 7):
                kg.xdo("mousemove", orta + 300 - 100 * i, yy)
            kg.xdo("mouseup", 1)
            bitis = time.time() + 5
            while time.time() < bitis and not gitti():
                time.sleep(0.2)

    def goruntuleyicide(self, k, tv, e, resim, tam):
        """The viewer with "Test TV" chosen. In full: opened on the 4:3 photo, which reaches
        the renderer as a JPEG; about 8 s later the next photo's (the TV slideshow), then the
        video: the TV layer with the remote over it, the pill's pause gives PAUSED_PLAYBACK;
        a left fling on the layer moves on to the last photo, and after it the standby card.
        Else: opened on the first photo, the TV slideshow left to reach the video, the layer
        pictured."""
        if not tam:
            self.goruntuleyicide_ac(k, e, 0)
            self.video_tvde(k, tv, e)
            time.sleep(0.5)
            resim("tv_katmani")
            self.goruntuleyiciden_cik(e)
            return
        izleyici = TvIzleyici(k, tv)
        try:
            yer = [0, None]
            self.goruntuleyicide_ac(k, e, 0)
            ilk_url, ilk = self.tvde_resim(izleyici, yer, (4, 3), "ilk foto TV'ye gitmedi")
            ikinci_url, ikinci = self.tvde_resim(izleyici, yer, (16, 9), "slayt ikinci fotoya geçmedi")
            aralik = ikinci - ilk
            print("yayin_gezintisi: TV slaytı %.1f s sonra ikinci fotoda" % aralik, flush=True)
            # 8 s on the TV, then the next page cast 450 ms later (generous above for a
            # loaded machine).
            self.assertGreater(aralik, 6.5)
            self.assertLess(aralik, 40)
            katman = self.video_tvde(k, tv, e)
            # The pill's pause: the renderer pauses.
            kg.tikla_bekle(e, lambda: self.hap_dugmesi(e, T["yayin_duraklat"]),
                           lambda: tv.durum() == "PAUSED_PLAYBACK", "hapın duraklatması TV'ye ulaşmadı", sure=60,
                           ara=10)
            time.sleep(0.5)
            resim("tv_katmani")
            yer = [len(izleyici.gonderilen), None]
            self.firlat(e, katman)
            son_url, son = self.tvde_resim(izleyici, yer, (3, 4), "fırlatma son fotoyu TV'ye vermedi")
            # After the last photo: the standby card (1920×1080).
            bekleme, sonra = self.tvde_resim(izleyici, yer, (16, 9), "son fotodan sonra bekleme kartı yok")
            self.assertEqual(jpeg_boyutu(getir(bekleme)), (1920, 1080))
            self.assertGreater(sonra - son, 6.5)
            # What the renderer reported meanwhile: said (see TvIzleyici.tv_aldi_mi).
            time.sleep(2)
            alinan = [u for u in (ilk_url, ikinci_url, son_url, bekleme) if izleyici.tv_aldi_mi(u)]
            print("yayin_gezintisi: gmediarender 4 resmin %d tanesini gösterdi" % len(alinan), flush=True)
        finally:
            izleyici.bitir()
        self.goruntuleyiciden_cik(e)

    def chromecast(self, k, foto, video):
        """The same on "Salon-TV", answered by the test receiver."""
        if not ALICI_MODULLERI or not os.path.isdir(os.path.join(ALICI_MODULLERI, "castv2")):
            print("yayin_gezintisi: castv2 paketleri yok → Chromecast yarısı atlandı")
            return
        self.alici = a = Alici(self.kok)
        k.komut("tv-ara")
        liste = k.bekle("tvListe", 60, lambda o: any(c["protokol"] != "dlna" and c["adres"].startswith(B_ADRESI)
                                                     and "abc" in c["id"] for c in o["cihazlar"]))
        [salon] = [c for c in liste["cihazlar"] if c["protokol"] != "dlna" and "abc" in c["id"]]
        k.komut("tv-sec " + salon["id"])
        self.assertTrue(k.bekle("tvSecildi", 30)["ok"])
        k.bekle("tvDurum", 60, lambda o: o["durum"] == "yayinda" and o["anahtar"] == "_kavilo_bekleme")
        # The photo link: its first request 1001, the standby card as image/jpeg from the
        # picture server, fetched back whole.
        # The receiver's lines are read on a thread of their own: each is waited for.
        [kart] = kadar(lambda: a.bul("LOAD"), 30, "kart alıcıya gelmedi")
        istekler = [m["yuk"]["requestId"] for m in list(a.mesajlar) if "requestId" in m["yuk"]]
        self.assertEqual(istekler[0], 1001, istekler)
        self.assertEqual(kart["media"]["contentType"], "image/jpeg")
        self.assertEqual(jpeg_boyutu(getir(kart["media"]["contentId"])), (1920, 1080))
        k.komut("tv-foto " + foto)
        self.assertTrue(k.bekle("tvFoto", 60)["ok"])
        kadar(lambda: len(a.bul("LOAD", lambda y: y["media"]["contentType"] == "image/jpeg")) == 2, 30,
              "foto alıcıya gelmedi")

        # A video through the session: a LOAD of the proxy's URL, then seek and volume.
        k.komut("tv-video " + video)
        self.assertTrue(k.bekle("tvVideo", 90)["ok"])
        [yukle] = kadar(lambda: a.bul("LOAD", lambda y: y["media"]["contentType"] != "image/jpeg"), 30,
                        "video alıcıya gelmedi")
        self.assertEqual(yukle["media"]["contentType"], "video/mp4")
        self.assertIn("/file/", yukle["media"]["contentId"])
        k.komut("tv-sar +10")
        k.bekle("tvKonum", 60)
        kadar(lambda: a.bul("SEEK", lambda y: y.get("currentTime", 0) >= 10), 30, "SEEK alıcıya gelmedi")
        k.komut("tv-ses +0.05")
        k.bekle("tvSes", 60)
        kadar(lambda: a.bul("SET_VOLUME"), 30, "SET_VOLUME alıcıya gelmedi")
        k.komut("tv-durdur")
        k.bekle("tvDurdu", 60)
        kadar(lambda: a.bul("STOP") or a.bul("CLOSE"), 30, "alıcı bırakılmadı")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
