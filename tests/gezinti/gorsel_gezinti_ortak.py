"""What the photo editor's and the collage's walks share: a finished home whose Pictures hold
one-colour EXIF-dated photos, the program with the gallery's and the editor's debug lines on
(where the tiles, the picture and the text boxes' buttons stand in the window), the gallery
opened from the home page, tiles held and clicked, widgets found over AT-SPI by name or by
tooltip, and the pixels of a JPEG or of the screen read through ffmpeg."""

import os
import re
import sqlite3
import subprocess
import time

import gezinti_ortak as kg

SURE = 90


class Program(kg.Program):
    """A kavilo process on the home `ev` with the gallery's, the home's and the editor's debug
    lines on; its accessibility tree in `erisim`."""

    def __init__(self, kavilo, ev, ortam, kayit, cikti, onek):
        super().__init__(kavilo, ev, ortam, kayit, cikti, onek, sure=SURE)
        p = self.pencere
        subprocess.run(["xdotool", "windowfocus", "--sync", p.id], timeout=10, check=False, capture_output=True)
        self.erisim = kg.Erisim(self.p.pid, SURE)
        self.r = self.erisim.pyatspi

    # ---- where things stand (debug lines) ----

    def galeri_yeri(self, ad):
        """The window position of `ad` from the gallery's last "yerler" line, or None."""
        m = self.son(rf"Galeri: yerler .*\b{ad}=(\d+),(\d+)")
        return (int(m.group(1)), int(m.group(2))) if m else None

    def duzenle_yerleri(self):
        """The editor's last "yerler" line: the picture's origin in the window and its zoom,
        and the text boxes (their centres and the buttons under them), or None."""
        m = self.son(r"Duzenle: yerler (.*)$")
        if not m:
            return None
        d = {"kutular": []}
        for parca in m.group(1).split():
            ad, deger = parca.split("=", 1)
            sayilar = [float(x) for x in deger.split(",")]
            if ad == "resim":
                d["resim"] = sayilar
            elif ad == "kutu":
                d["kutular"].append({"kutu": sayilar})
            else:
                d["kutular"][-1][ad] = sayilar
        return d

    def resimde(self, x, y):
        """The screen point of the picture's point (x, y) on the editor's canvas."""
        ox, oy, olcek = self.duzenle_yerleri()["resim"]
        p = self.pencere
        p.geometri()
        return int(round(p.x + ox + x * olcek)), int(round(p.y + oy + y * olcek))

    def pencerede(self, x, y):
        p = self.pencere
        p.geometri()
        return int(p.x + x), int(p.y + y)

    # ---- the accessibility tree ----

    def bul(self, ad=None, rol=None, aciklama=None, kok=None, desen=None):
        """The first showing node with that name (or name pattern), role and tooltip, or None."""
        e = self.erisim
        for a in e.hepsi(kok):
            try:
                if ad is not None and (a.get_name() or "") != ad:
                    continue
                if desen is not None and not re.search(desen, a.get_name() or ""):
                    continue
                if aciklama is not None and (a.get_description() or "") != aciklama:
                    continue
                if rol is not None and a.get_role() != rol:
                    continue
            except e.GLib.GError:
                continue
            return a
        return None

    def bekle_bul(self, aciklama_metni, **kosul):
        return kg.bekle_deger(lambda: self.bul(**kosul), SURE, aciklama_metni)

    def dugme(self, ad=None, aciklama=None):
        return self.bekle_bul(f"düğme {ad or aciklama}", ad=ad, aciklama=aciklama, rol=self.r.ROLE_PUSH_BUTTON)

    def etkin(self, d):
        return kg.durumda(d, self.r.STATE_ENABLED)

    def tikla_bekle(self, hedef, sonra, aciklama, ara=5):
        """Clicks what `hedef()` finds until `sonra()` holds (a click before the widget took
        input is made again)."""
        kg.tikla_bekle(self.erisim, hedef, sonra, aciklama, sure=SURE, ara=ara)

    def kaydirarak_bul(self, aciklama_metni, **kosul):
        """The node `kosul` finds, the page under the pointer wheeled down until its middle
        shows inside the window."""
        p = self.pencere
        son = time.time() + SURE
        while time.time() < son:
            d = self.bekle_bul(aciklama_metni, **kosul)
            p.geometri()
            try:
                x, y, w, h = self.erisim.kutu(d)
            except self.erisim.GLib.GError:
                continue
            if p.y + 60 < y + h // 2 < p.y + p.h - 20:
                return d
            p.tekerlek(p.w // 2, p.h // 2, 3, 5 if y + h // 2 >= p.y + p.h - 20 else 4)
            time.sleep(0.4)
        raise SystemExit("zaman aşımı: görünür " + aciklama_metni)

    def dialog(self, baslik):
        return self.bekle_bul("pencere " + baslik, ad=baslik, rol=self.r.ROLE_DIALOG)

    def resim(self, ad):
        p = self.pencere
        p.geometri()
        kg.ekran_resmi(os.path.join(p.cikti, f"{p.onek}{ad}.png"), p.x, p.y, p.w, p.h)


def fotolar(renkler, ayni_gun=False):
    """A filler of Pictures: foto_<i>.jpg of `renkler[i]`, the first the newest; a day each,
    or all of one day (one row of tiles)."""
    def doldur(klasor):
        for i, renk in enumerate(renkler):
            tarih = f"2023:06:28 12:{59 - i:02d}:00" if ayni_gun else f"2023:06:{28 - i:02d} 12:00:00"
            kg.exif_tarihli_jpeg(os.path.join(klasor, f"foto_{i:02d}.jpg"), renk, tarih)
    return doldur


def satirlar(db):
    """(uuid, path, size, thumbnail) of every local picture row not deleted."""
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=5) as c:
        return c.execute("SELECT uuid, klasor_yolu || '/' || goreli_yol, boyut, thumbnail_yolu FROM ogeler "
                         "WHERE cihaz_id = '' AND tur = 'resim' AND silindi = 0").fetchall()


def galeriyi_ac(program, n):
    """The home's "tumu" card opens the gallery; waits until its first `n` tiles show. The
    cards stand in 280 px cells, two a row, in the logged order (the conversations card
    first when there is one)."""
    kg.bekle(lambda: program.son(r"Anasayfa: kartlar (\S+)") is not None, SURE, "ana sayfa kartları")
    time.sleep(1.0)
    kartlar = program.son(r"Anasayfa: kartlar (\S+)").group(1).split(",")
    hucreler = [(320, 238), (950, 238), (320, 532), (950, 532)]
    yer = hucreler[kartlar.index("tumu")]
    son = time.time() + SURE
    # Clicked again only while the gallery has not shown: there the point may be a tile.
    while program.son(r"Galeri: yerler ") is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: galeri")
        program.pencere.tikla(*yer)
        kg.bekle_deger(lambda: program.son(r"Galeri: yerler "), 8, "galeri", hata=False)
    kg.bekle(lambda: program.galeri_yeri(f"hucre_{n - 1}") is not None, SURE, f"galeride {n} karo")


def tut(program, hucre):
    """Holds tile `hucre` past the long press: the gallery enters selection with it."""
    x, y = program.pencerede(*program.galeri_yeri(f"hucre_{hucre}"))
    kg.xdo("mousemove", x, y)
    time.sleep(0.2)
    kg.xdo("mousedown", 1)
    time.sleep(0.9)
    kg.xdo("mouseup", 1)
    time.sleep(0.4)


def tikla_hucre(program, hucre):
    x, y = program.pencerede(*program.galeri_yeri(f"hucre_{hucre}"))
    kg.xdo("mousemove", x, y, "click", 1)
    time.sleep(0.35)


def secim_basligi(program, metin):
    """Whether the selection bar's title reads `metin` ("2 seçili", "4 / 4")."""
    return program.bul(ad=metin, rol=program.r.ROLE_LABEL) is not None


def surukle(noktalar, adim=0.02):
    """A left-button drag through the screen points `noktalar`."""
    kg.xdo("mousemove", *noktalar[0])
    time.sleep(0.15)
    kg.xdo("mousedown", 1)
    time.sleep(0.1)
    for x, y in noktalar[1:]:
        kg.xdo("mousemove", x, y)
        time.sleep(adim)
    time.sleep(0.1)
    kg.xdo("mouseup", 1)
    time.sleep(0.3)


# ---- pixels ----

def boyut(yol):
    """(width, height) of a picture by ffprobe."""
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                        "-of", "csv=p=0", yol], check=True, capture_output=True, text=True)
    w, h = r.stdout.strip().split(",")[:2]
    return int(w), int(h)


class Piksel:
    """The RGB pixels of a picture file, decoded by ffmpeg."""

    def __init__(self, yol):
        self.w, self.h = boyut(yol)
        self.veri = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", yol, "-f", "rawvideo", "-pix_fmt", "rgb24",
                                    "-"], check=True, capture_output=True).stdout
        assert len(self.veri) == self.w * self.h * 3, (yol, len(self.veri))

    def __call__(self, x, y):
        i = (int(y) * self.w + int(x)) * 3
        return tuple(self.veri[i:i + 3])

    def say(self, kosul, alan=None, adim=1):
        """How many pixels in `alan` (x0, y0, x1, y1; the whole picture) meet `kosul(rgb)`."""
        x0, y0, x1, y1 = alan or (0, 0, self.w, self.h)
        n = 0
        for y in range(max(0, int(y0)), min(self.h, int(y1)), adim):
            for x in range(max(0, int(x0)), min(self.w, int(x1)), adim):
                if kosul(self(x, y)):
                    n += 1
        return n


def ekran_pikselleri(program):
    """The program's window as pixels (a grab of the X screen)."""
    p = program.pencere
    p.geometri()
    yol = os.path.join(p.cikti, f"{p.onek}_piksel.png")
    kg.ekran_resmi(yol, p.x, p.y, p.w, p.h)
    try:
        return Piksel(yol)
    finally:
        os.remove(yol)


def yakin(a, b, tolerans):
    return all(abs(x - y) <= tolerans for x, y in zip(a, b))


def kirmizi(rgb):
    """The pen's default colour (#F44336) as JPEG keeps it."""
    r, g, b = rgb
    return r > 190 and g < 110 and b < 100
