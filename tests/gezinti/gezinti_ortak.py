"""What the walks through the real program share: xdotool, waiting on a condition, a free
port for the single-instance channel, the program's process with its output and its window
(its place, clicks, the wheel and pictures of it taken with ffmpeg from the X server),
a home the sync harness finished, the preferences file, and EXIF-dated photos."""

import json
import os
import random
import re
import socket
import struct
import subprocess
import tempfile
import time


def bos_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def xdo(*arg):
    return subprocess.run(["xdotool", *map(str, arg)], check=True, capture_output=True, text=True).stdout


def bekle(kosul, sure, aciklama):
    son = time.time() + sure
    while time.time() < son:
        if kosul():
            return
        time.sleep(0.1)
    raise SystemExit("zaman aşımı: " + aciklama)


class Pencere:
    """The visible window of process `pid`; pictures go to `cikti` as <onek><ad>.png."""

    def __init__(self, pid, cikti, onek, sure=20):
        self.cikti, self.onek = cikti, onek
        bekle(lambda: self._bul(pid), sure, "pencere")
        self.geometri()

    def _bul(self, pid):
        try:
            ids = xdo("search", "--onlyvisible", "--pid", pid).split()
        except subprocess.CalledProcessError:
            return False
        if not ids:
            return False
        self.id = ids[-1]
        return True

    @staticmethod
    def pencere_sayisi(pid):
        """How many visible windows process `pid` has (a dialog over the main one makes two)."""
        try:
            return len(xdo("search", "--onlyvisible", "--pid", pid).split())
        except subprocess.CalledProcessError:
            return 0

    def geometri(self):
        d = dict(s.split("=") for s in xdo("getwindowgeometry", "--shell", self.id).split())
        self.x, self.y, self.w, self.h = (int(d[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def tikla(self, x, y):
        """Clicks at (x, y) inside the window; negative values count from the right/bottom."""
        px = self.x + int(x if x >= 0 else self.w + x)
        py = self.y + int(y if y >= 0 else self.h + y)
        xdo("mousemove", px, py, "click", 1)
        time.sleep(0.35)

    def tekerlek(self, x, y, kez, tus=5):
        xdo("mousemove", self.x + int(x), self.y + int(y))
        xdo("click", "--repeat", kez, "--delay", 15, tus)

    def _yakala(self, *cikis):
        self.geometri()
        ekran = os.environ.get("DISPLAY", ":99")
        return subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                               f"{self.w}x{self.h}", "-i", f"{ekran}+{self.x},{self.y}", "-frames:v", "1", *cikis],
                              check=False, capture_output=True)

    def resim(self, ad):
        self._yakala(os.path.join(self.cikti, f"{self.onek}{ad}.png"))


def exif_tarihli_jpeg(yol, renk, tarih):
    """A 640x480 JPEG of one colour whose EXIF DateTime (IFD0) is `tarih`."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"color=c={renk}:s=640x480",
                    "-frames:v", "1", yol], check=True)
    metin = tarih.encode() + b"\0"
    tiff = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHII", 0x0132, 2, len(metin), 8 + 2 + 12 + 4) + struct.pack("<I", 0) + metin
    app1 = b"Exif\0\0" + tiff
    with open(yol, "rb") as f:
        jpeg = f.read()
    with open(yol, "wb") as f:
        f.write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + jpeg[2:])


class Program:
    """A kavilo process (`kavilo`) on the home `ev`, its output in `kayit_yolu`; its window
    takes pictures into `cikti` as <onek><ad>.png; its window must show within `sure` seconds."""

    def __init__(self, kavilo, ev, ortam, kayit_yolu, cikti, onek, sure=20):
        self.kayit_yolu = kayit_yolu
        self.kayit = open(kayit_yolu, "w")
        self.p = subprocess.Popen([kavilo], env=ortam, cwd=ev, stdout=self.kayit, stderr=subprocess.STDOUT)
        self.pencere = Pencere(self.p.pid, cikti, onek, sure)

    def satirlar(self):
        """The output's whole lines; a last one still being written is left for later."""
        with open(self.kayit_yolu, encoding="utf-8", errors="replace") as f:
            metin = f.read()
        return metin[: metin.rfind("\n") + 1].splitlines()

    def son(self, desen):
        """The last match of `desen` in the output, or None."""
        bulunan = None
        for s in self.satirlar():
            m = re.search(desen, s)
            if m:
                bulunan = m
        return bulunan

    def bitir(self):
        self.p.terminate()
        try:
            self.p.wait(10)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait(10)
        self.kayit.close()


def tercih_yaz(yol, anahtar, deger):
    """Sets `anahtar` in the preferences file `yol` (the program is not running)."""
    with open(yol, encoding="utf-8") as f:
        d = json.load(f)
    d["degerler"][anahtar] = deger
    with open(yol, "w", encoding="utf-8") as f:
        json.dump(d, f, ensure_ascii=False)


def kurulmus_ev(kosucu, onek, medya, kayit_kurallari):
    """A temporary home that the sync harness `kosucu` finished as the setup scripts do (an
    account, the agreement, setup complete) with its Pictures watched; `medya` fills
    Pictures first. The home, Pictures and the program's environment (its LAN services
    on a loopback address of its own, the debug lines `kayit_kurallari` on)."""
    ev = tempfile.mkdtemp(prefix=onek)
    resimler = os.path.join(ev, "Pictures")
    os.makedirs(resimler)
    medya(resimler)
    adres = f"127.0.0.{random.randint(120, 220)}"
    ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                 XDG_CACHE_HOME=ev + "/.cache", KAVILO_TEKIL_PORT=str(bos_port()), QT_QPA_PLATFORM="xcb",
                 KAVILO_LAN_ADRESI=adres, KAVILO_KESIF_HEDEFI=adres, QT_LOGGING_RULES="\n".join(kayit_kurallari))
    subprocess.run([kosucu, "kurulum", "--ev", ev, "--kimlik", "0123456789abcdef0123456789abcd00", "--ad", "Masaustu",
                    "--klasor", resimler], env=dict(ortam, QT_QPA_PLATFORM="offscreen"), check=True,
                   capture_output=True)
    return ev, resimler, ortam
