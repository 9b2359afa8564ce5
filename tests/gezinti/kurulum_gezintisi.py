#!/usr/bin/env python3
"""The first-run setup walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home whose
Pictures folder holds a dozen generated photos, and walks the wizard with xdotool:
the introduction, the agreement scrolled and accepted, the media-access dialog,
Pictures ticked, finish. Then the gallery must show the photos: their rows in
"ogeler" and their thumbnails under "thumbs/yerel/". Pictures of the steps are saved
in the output folder (the first argument after the program).

Usage: kurulum_gezintisi.py <kavilo> <output folder>
"""

import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

KAVILO, CIKTI = sys.argv[1], sys.argv[2]
os.makedirs(CIKTI, exist_ok=True)


def bos_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def xdo(*arg):
    return subprocess.run(["xdotool", *map(str, arg)], check=True, capture_output=True, text=True).stdout


# A page slides in over 320 ms and the header changes form over 420 ms: clicks inside a
# page and pictures wait for that; the bottom bar's buttons stay in place meanwhile.
GECIS = 0.5


def gecis_bekle():
    time.sleep(GECIS)


def bekle(kosul, sure, aciklama):
    son = time.time() + sure
    while time.time() < son:
        if kosul():
            return
        time.sleep(0.1)
    raise SystemExit("zaman aşımı: " + aciklama)


class Pencere:
    def __init__(self, pid):
        bekle(lambda: self._bul(pid), 20, "pencere")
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

    def geometri(self):
        d = dict(s.split("=") for s in xdo("getwindowgeometry", "--shell", self.id).split())
        self.x, self.y, self.w, self.h = (int(d[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def tikla(self, x, y):
        """Clicks at (x, y) inside the window; negative values count from the right/bottom."""
        px = self.x + (x if x >= 0 else self.w + x)
        py = self.y + (y if y >= 0 else self.h + y)
        xdo("mousemove", px, py, "click", 1)
        time.sleep(0.35)

    def tekerlek(self, x, y, kez):
        xdo("mousemove", self.x + x, self.y + y)
        xdo("click", "--repeat", kez, "--delay", 15, 5)

    def resim(self, ad):
        self.geometri()
        ekran = os.environ.get("DISPLAY", ":99")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                        f"{self.w}x{self.h}", "-i", f"{ekran}+{self.x},{self.y}", "-frames:v", "1",
                        os.path.join(CIKTI, f"gezinti_{ad}.png")], check=False)


def main():
    ev = tempfile.mkdtemp(prefix="kavilo_gezinti_")
    resimler = os.path.join(ev, "Pictures")
    os.makedirs(resimler)
    renkler = ["red", "green", "blue", "yellow", "orange", "purple", "cyan", "magenta", "white",
               "gray", "brown", "pink"]
    for i, renk in enumerate(renkler):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        f"color=c={renk}:s=640x480", "-frames:v", "1",
                        os.path.join(resimler, f"foto_{i:02d}.jpg")], check=True)
    ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                 KAVILO_TEKIL_PORT=str(bos_port()), QT_QPA_PLATFORM="xcb")
    kayit = open(os.path.join(CIKTI, "gezinti_kavilo.log"), "w")
    surec = subprocess.Popen([KAVILO], env=ortam, stdout=kayit, stderr=subprocess.STDOUT)
    try:
        p = Pencere(surec.pid)
        time.sleep(1.0)
        p.geometri()
        p.resim("00_karsilama")
        # The right button of the bottom bar: 20 from the right, 16 from the bottom.
        ileri = (-75, -36)
        for i in range(16):
            p.tikla(*ileri)
        gecis_bekle()
        p.resim("16_sozlesme")
        # Scroll the agreement to its end, then accept.
        p.tekerlek(p.w // 2, p.h // 2, 80)
        time.sleep(0.5)
        p.resim("16_sozlesme_sonu")
        p.tikla(*ileri)
        time.sleep(0.8)
        # The media-access dialog: its default button allows.
        p.resim("18_erisim")
        xdo("key", "Return")
        time.sleep(0.8)
        p.resim("19_klasorler")
        # Pictures: the first standard row's tick at the right edge of the panel.
        p.tikla(int(os.environ.get("KAVILO_GEZINTI_TIK_X", "-41")), int(os.environ.get("KAVILO_GEZINTI_TIK_Y", "177")))
        p.resim("19_resimler_secili")
        p.tikla(*ileri)
        gecis_bekle()
        p.resim("20_esitleme")
        p.tikla(*ileri)
        time.sleep(1.0)
        db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
        destek = os.path.dirname(db)

        def say():
            if not os.path.exists(db):
                return (0, 0)
            try:
                with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=1) as c:
                    oge = c.execute("SELECT COUNT(*) FROM ogeler WHERE klasor_yolu = ?", (resimler,)).fetchone()[0]
            except sqlite3.Error:
                oge = 0
            thumbs = os.path.join(destek, "thumbs", "yerel")
            kucuk = len(os.listdir(thumbs)) if os.path.isdir(thumbs) else 0
            return (oge, kucuk)

        try:
            bekle(lambda: say() >= (12, 12), 60, "galeri")
        finally:
            p.resim("galeri")
            print("ogeler, küçük resimler:", say())
        print("TAMAM: kurulum gezintisi")
    finally:
        surec.terminate()
        surec.wait(10)
        kayit.close()
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
