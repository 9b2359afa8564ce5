#!/usr/bin/env python3
"""A PDF marked in the real program with real input events, kept across a restart.

Prepares a home with the headless runner (this device set up with an account and the
current agreement, Documents watched and scanned with thumbnails), Documents holding a
generated three-page rapor.pdf whose pages are filled with three pale colours. Runs the
real kavilo under an X server (run under xvfb-run): the PDF's tile opened, the view
scrolled until page 2 lies under the centre, the mark button, two strokes drawn with
xdotool, "Bitti", quit. The marks file ".rapor.pdf.isaret.db" must hold 2 rows, their
points written with at most five decimals, and "son_sayfa" 2. Started again and the tile
opened again: page 2 under the centre, with the red strokes on it. Pictures of the steps
go to the output folder.

Usage: belge_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import zlib

import gezinti_ortak
from gezinti_ortak import bekle, bos_port, xdo

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)

# The pages' fills (pale, so the thumbnail and the page are told apart from the program's
# own greys) and the pen's red.
SAYFA_RENKLERI = [(255, 205, 210), (200, 230, 201), (187, 222, 251)]
KALEM = (0xE5, 0x39, 0x35)
LAN_ADRESI = "127.0.0.61"


def pdf_yaz(yol):
    """Three A4 pages, each filled with its colour and titled "Sayfa N"."""
    nesneler = []
    sayfa_idleri = []
    font_id = 3
    nesneler.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    nesneler.append(None)  # the page tree, once the pages are known
    nesneler.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for i, (r, g, b) in enumerate(SAYFA_RENKLERI):
        akis = (f"{r / 255:.3f} {g / 255:.3f} {b / 255:.3f} rg 0 0 595 842 re f "
                f"0 0 0 rg BT /F1 36 Tf 72 740 Td (Sayfa {i + 1}) Tj ET").encode()
        sikistirilmis = zlib.compress(akis)
        nesneler.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(sikistirilmis) + sikistirilmis +
                        b"\nendstream")
        icerik_id = len(nesneler)
        nesneler.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (icerik_id, font_id))
        sayfa_idleri.append(len(nesneler))
    kids = b" ".join(b"%d 0 R" % i for i in sayfa_idleri)
    nesneler[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(sayfa_idleri))
    veri = bytearray(b"%PDF-1.4\n")
    konumlar = []
    for n, govde in enumerate(nesneler, 1):
        konumlar.append(len(veri))
        veri += b"%d 0 obj\n" % n + govde + b"\nendobj\n"
    xref = len(veri)
    veri += b"xref\n0 %d\n0000000000 65535 f \n" % (len(nesneler) + 1)
    for k in konumlar:
        veri += b"%010d 00000 n \n" % k
    veri += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(nesneler) + 1, xref)
    with open(yol, "wb") as f:
        f.write(veri)


def kosucu(ev, *arg):
    r = subprocess.run([KOSUCU, *arg, "--ev", ev], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit(f"{arg[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")


class Pencere(gezinti_ortak.Pencere):
    def __init__(self, pid):
        super().__init__(pid, CIKTI, "belge_gezinti_", sure=90)

    def kare(self):
        """The window's pixels, rows of (r, g, b) bytes."""
        return Kare(self._yakala("-f", "rawvideo", "-pix_fmt", "rgb24", "-").stdout, self.w, self.h)

    def git(self, x, y):
        xdo("mousemove", self.x + int(x), self.y + int(y))

    def cek(self, a, b, adim=16):
        self.git(*a)
        xdo("mousedown", 1)
        for i in range(1, adim + 1):
            t = i / adim
            self.git(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
            time.sleep(0.02)
        xdo("mouseup", 1)
        time.sleep(0.3)


class Kare:
    def __init__(self, ham, w, h):
        self.ham, self.w, self.h = ham, w, h

    def renk(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.ham[i:i + 3])

    def bul(self, renk, tolerans=12, adim=4):
        """The centre and count of the pixels near `renk` (sampled every `adim` px)."""
        sx = sy = n = 0
        for y in range(0, self.h, adim):
            for x in range(0, self.w, adim):
                c = self.renk(x, y)
                if all(abs(c[k] - renk[k]) <= tolerans for k in range(3)):
                    sx += x
                    sy += y
                    n += 1
        return (sx // n, sy // n, n) if n else None

    def bolge_bul(self, renk, tolerans=12, adim=4, kutu=120):
        """The centre of the pixels near `renk` within the `kutu`-px square that holds most of
        them: one picture of that colour, not the middle of several (or of a smaller spot of
        a similar colour elsewhere)."""
        kumeler = {}
        for y in range(0, self.h, adim):
            for x in range(0, self.w, adim):
                c = self.renk(x, y)
                if all(abs(c[k] - renk[k]) <= tolerans for k in range(3)):
                    kumeler.setdefault((x // kutu, y // kutu), []).append((x, y))
        if not kumeler:
            return None
        noktalar = max(kumeler.values(), key=len)
        return (sum(x for x, _ in noktalar) // len(noktalar), sum(y for _, y in noktalar) // len(noktalar),
                len(noktalar))

    def yakin(self, x, y, renk, tolerans=12):
        return all(abs(a - b) <= tolerans for a, b in zip(self.renk(x, y), renk))


def ortadaki_sayfa(p):
    """The page at the height of the view's centre (read at the right, clear of the titles
    and of the pointer)."""
    k = p.kare()
    for i, renk in enumerate(SAYFA_RENKLERI):
        if k.yakin(int(p.w * 0.85), p.h // 2, renk):
            return i + 1
    return 0


def kutucugu_ac(p):
    """Opens the PDF from its tile: the thumbnail's first page is page 1's colour. The
    program opens on the home page, whose cover cards show the same thumbnail: a click
    there opens the card's gallery, where the tile is clicked in turn. The click goes to
    one picture of that colour (the conversations card's avatars are near it too)."""
    for _ in range(3):
        bekle(lambda: p.kare().bul(SAYFA_RENKLERI[0]) is not None, 60, "karo")
        x, y, _ = p.kare().bolge_bul(SAYFA_RENKLERI[0])
        p.tikla(x, y)
        # The viewer's page fills the middle of the window with page 1's colour.
        son = time.time() + 8
        while time.time() < son:
            if ortadaki_sayfa(p) != 0:
                return
            time.sleep(0.2)
    raise SystemExit("zaman aşımı: görüntüleyici")


def baslat(ev, kayit_adi):
    # The LAN services on an address of their own, beacons only to it: the other tests
    # that run devices on 127.0.0.x keep their ports.
    ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                 KAVILO_TEKIL_PORT=str(bos_port()), QT_QPA_PLATFORM="xcb", KAVILO_LAN_ADRESI=LAN_ADRESI,
                 KAVILO_KESIF_HEDEFI=LAN_ADRESI)
    kayit = open(os.path.join(CIKTI, f"belge_gezinti_{kayit_adi}.log"), "w")
    surec = subprocess.Popen([KAVILO], env=ortam, stdout=kayit, stderr=subprocess.STDOUT)
    return surec, kayit


def kapat(surec, kayit):
    surec.terminate()
    try:
        surec.wait(15)
    except subprocess.TimeoutExpired:
        surec.kill()
        surec.wait(5)
    kayit.close()


def main():
    ev = tempfile.mkdtemp(prefix="kavilo_belge_gezinti_")
    belgeler = os.path.join(ev, "Documents")
    os.makedirs(belgeler)
    pdf = os.path.join(belgeler, "rapor.pdf")
    pdf_yaz(pdf)
    yan = os.path.join(belgeler, ".rapor.pdf.isaret.db")
    try:
        kosucu(ev, "kurulum", "--kimlik", "c" * 32, "--ad", "Masaustu")
        kosucu(ev, "hazirla", "--cihaz", "d" * 32, "--token", "e" * 64, "--katman", "0", "--ad", "Telefon",
               "--klasor", belgeler)
        kosucu(ev, "tara", "--kucukresim")

        surec, kayit = baslat(ev, "ilk")
        try:
            p = Pencere(surec.pid)
            time.sleep(1.5)
            p.resim("01_galeri")
            kutucugu_ac(p)
            time.sleep(1.0)
            p.resim("02_sayfa1")
            # Down a few wheel steps at a time until page 2 is under the centre.
            for _ in range(60):
                if ortadaki_sayfa(p) == 2:
                    break
                p.tekerlek(p.w // 2, p.h // 2, 2)
                time.sleep(0.15)
            if ortadaki_sayfa(p) != 2:
                raise SystemExit("sayfa 2'ye gelinemedi")
            # Rest on it past the last-page timer (800 ms).
            time.sleep(1.5)
            p.resim("03_sayfa2")
            dugme = (int(os.environ.get("KAVILO_BELGE_ISARET_X", "32")),
                     p.h - int(os.environ.get("KAVILO_BELGE_ISARET_ALT", "110")))
            p.tikla(*dugme)
            time.sleep(0.5)
            p.resim("04_isaret_modu")
            orta_x, orta_y = p.w // 2, p.h // 2
            p.cek((orta_x - 150, orta_y - 60), (orta_x + 150, orta_y - 40))
            p.cek((orta_x - 150, orta_y + 40), (orta_x + 120, orta_y + 90))
            p.resim("05_cizgiler")
            k = p.kare().bul(KALEM, tolerans=40, adim=2)
            if not k:
                raise SystemExit("çizgiler ekranda yok")
            # "Bitti" on the toolbar that stands over the mark button's row.
            bitti = (int(os.environ.get("KAVILO_BELGE_BITTI_X", "398")),
                     p.h - int(os.environ.get("KAVILO_BELGE_BITTI_ALT", "115")))
            p.tikla(*bitti)
            time.sleep(1.0)
            p.resim("06_bitti")
        finally:
            kapat(surec, kayit)

        if not os.path.exists(yan):
            raise SystemExit("işaret dosyası yok: " + yan)
        with sqlite3.connect(f"file:{yan}?mode=ro", uri=True) as c:
            satirlar = c.execute("SELECT sayfa, noktalar FROM cizgi").fetchall()
            son = c.execute("SELECT v FROM meta WHERE k = 'son_sayfa'").fetchone()
        print("işaret satırları:", [(s, n[:60]) for s, n in satirlar], "son_sayfa:", son)
        if len(satirlar) != 2 or any(s != 2 for s, _ in satirlar):
            raise SystemExit(f"2 satır, sayfa 2 beklendi: {[(s, len(n)) for s, n in satirlar]}")
        for _, n in satirlar:
            for sayi in re.findall(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?", n):
                if "." in sayi and len(sayi.split(".")[1]) > 5:
                    raise SystemExit("beşten fazla ondalık: " + sayi)
        if son is None or son[0] != "2":
            raise SystemExit(f"son_sayfa 2 beklendi: {son}")

        surec, kayit = baslat(ev, "ikinci")
        try:
            p = Pencere(surec.pid)
            time.sleep(1.5)
            kutucugu_ac(p)
            time.sleep(1.5)
            p.resim("07_yeniden")
            if ortadaki_sayfa(p) != 2:
                raise SystemExit(f"yeniden açılışta sayfa {ortadaki_sayfa(p)}, 2 beklendi")
            if not p.kare().bul(KALEM, tolerans=40, adim=2):
                raise SystemExit("yeniden açılışta çizgiler yok")
        finally:
            kapat(surec, kayit)
        print("TAMAM: belge gezintisi")
    finally:
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
