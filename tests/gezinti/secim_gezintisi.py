#!/usr/bin/env python3
"""Selection and deletion in the gallery walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home that the
sync harness finished as the setup scripts do, with Pictures watched and holding 60
generated photos over 30 days. From the home page's "tumu" card into the gallery, then
with xdotool: press the first tile, hold, drag below the window's edge until the grid
scrolls, release, the bar's delete, the dialog's confirm. Then:

- the deleted rows are the first K in on-screen order (newest first), K more than a
  screenful and more than 19;
- their files and thumbnails are gone, every other file byte-identical;
- pictures, light and dark, go to the output folder: the selection, the fade, the
  progress row, the menu button's list, the bar, the dialogs and the slideshow.

Usage: secim_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import hashlib
import os
import shutil
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
FOTO = 60


class Program(kg.Program):
    """A kavilo process on the home `ev` with the gallery's and the home's debug lines on."""

    def __init__(self, ev, ortam, ad):
        super().__init__(KAVILO, ev, ortam, os.path.join(CIKTI, f"secim_gezinti_{ad}.log"), CIKTI, "secim_")

    def yer(self, ad):
        """The window position of `ad` from the gallery's last "yerler" line, or None."""
        m = self.son(rf"Galeri: yerler .*\b{ad}=(\d+),(\d+)")
        return (int(m.group(1)), int(m.group(2))) if m else None


def fotolar(klasor):
    renkler = ["red", "green", "blue", "yellow", "orange", "purple", "cyan", "magenta", "navy", "olive"]
    for i in range(FOTO):
        gun, saat = 1 + i // 2, 9 + (i % 2) * 6
        kg.exif_tarihli_jpeg(os.path.join(klasor, f"foto_{i:02d}.jpg"), renkler[i % len(renkler)],
                             f"2023:06:{gun:02d} {saat:02d}:{i % 60:02d}:00")


def satirlar(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=2) as c:
        return c.execute("SELECT uuid, klasor_yolu, goreli_yol, dosya_adi, tarih, thumbnail_yolu, silindi FROM ogeler "
                         "WHERE cihaz_id = '' AND tur = 'resim'").fetchall()


def ozet(yol):
    with open(yol, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def galeriyi_ac(program):
    """The home's "tumu" card opens the gallery; waits for its first layout. The cards
    stand in 280 px cells, two a row, in the logged order (the conversations card first)."""
    kg.bekle(lambda: program.son(r"Anasayfa: kartlar (\S+)") is not None, 60, "ana sayfa kartları")
    time.sleep(1.0)
    kartlar = program.son(r"Anasayfa: kartlar (\S+)").group(1).split(",")
    hucreler = [(320, 238), (950, 238), (320, 532), (950, 532)]
    program.pencere.tikla(*hucreler[kartlar.index("tumu")])
    kg.bekle(lambda: program.yer("hucre") is not None, 20, "galeri")
    time.sleep(1.0)


def main():
    ev, resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_secim_", fotolar,
                                         ["kavilo.anasayfa.debug=true", "kavilo.galeri.debug=true"])
    db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
    tercihler = os.path.join(ev, ".local/share/kavilo/tercihler.json")
    try:
        program = Program(ev, ortam, "1")
        try:
            p = program.pencere
            kg.bekle(lambda: os.path.exists(db) and len(satirlar(db)) == FOTO, 60, "60 fotoğraf indekslendi")
            galeriyi_ac(program)
            p.resim("galeri")
            # Thumbnails of what is shown are made on demand: give them a moment, then take
            # the state before the deletion.
            time.sleep(2.0)
            once = satirlar(db)
            ozetler = {u: ozet(os.path.join(k, g)) for u, k, g, *_ in once}
            # On-screen order: newest first (the photos have distinct times).
            sira = [r[0] for r in sorted(once, key=lambda r: r[4], reverse=True)]

            # The drag: the first tile held past 500 ms, then below the window's edge.
            x, y = program.yer("hucre")
            x0, y0 = p.x + x, p.y + y
            kg.xdo("mousemove", x0, y0)
            time.sleep(0.3)
            kg.xdo("mousedown", 1)
            time.sleep(0.8)
            alt = p.y + p.h + 30
            for i in range(1, 16):
                kg.xdo("mousemove", x0, int(y0 + (alt - y0) * i / 15))
                time.sleep(0.03)
            time.sleep(0.4)
            p.resim("secim_suruyor")
            time.sleep(1.4)
            kg.xdo("mouseup", 1)
            time.sleep(0.6)
            ekranda = int(program.son(r"Galeri: sürükleme başladı, ekranda (\d+) hücre").group(1))
            p.resim("secim_cubugu")
            kg.bekle(lambda: program.yer("sil") is not None, 10, "seçim çubuğu")
            p.tikla(*program.yer("sil"))
            time.sleep(0.5)
            p.resim("silme_dialogu")
            kg.xdo("key", "Return")
            time.sleep(0.12)
            p.resim("solma")
            time.sleep(0.3)
            p.resim("ilerleme")
            m = program.son(r"Galeri: silme onaylandı, (\d+) öğe")
            assert m, "silme onaylanmadı"
            k = int(m.group(1))
            print(f"K = {k}, ekranda {ekranda} hücre")
            assert k > 19 and k > ekranda, (k, ekranda)

            def silinenler():
                return {r[0] for r in satirlar(db) if r[6]}

            kg.bekle(lambda: len(silinenler()) == k, 30, "satırlar silindi")
            assert silinenler() == set(sira[:k]), "silinenler ekran sırasındaki ilk K değil"
            for u, klasor, goreli, _ad, _t, thumb, _s in once:
                yol = os.path.join(klasor, goreli)
                if u in sira[:k]:
                    assert not os.path.exists(yol), yol
                    assert not thumb or not os.path.exists(thumb), thumb
                else:
                    assert ozet(yol) == ozetler[u], yol
            thumbsuz = sum(1 for r in once if r[0] in sira[:k] and not r[5])
            print(f"silinen {k} öğenin {k - thumbsuz} küçük resmi vardı")
            time.sleep(1.0)
            p.resim("silindi")

            # The menu button's list and the slideshow with its dialog.
            kg.bekle(lambda: program.yer("fab") is not None, 10, "menü düğmesi")
            p.tikla(*program.yer("fab"))
            time.sleep(0.6)
            p.resim("menu")
            p.tikla(*program.yer("fab"))
            time.sleep(0.5)
            p.tikla(*program.yer("slayt"))
            time.sleep(0.6)
            p.resim("slayt_dialogu")
            kg.xdo("key", "Return")
            time.sleep(1.5)
            p.resim("slayt")
            kg.xdo("key", "Escape")
            time.sleep(0.8)
        finally:
            program.bitir()

        # Dark: the bar, the right-click menu and the slideshow.
        kg.tercih_yaz(tercihler, "tema_modu", {"i": "2"})
        program = Program(ev, ortam, "2")
        try:
            p = program.pencere
            galeriyi_ac(program)
            x, y = program.yer("hucre")
            kg.xdo("mousemove", p.x + x, p.y + y, "click", 3)
            time.sleep(0.6)
            p.resim("sagtik_koyu")
            kg.xdo("key", "Down", "Down", "Return")
            time.sleep(0.6)
            p.resim("secim_cubugu_koyu")
            kg.bekle(lambda: program.yer("sil") is not None, 10, "seçim çubuğu")
            p.tikla(*program.yer("sil"))
            time.sleep(0.5)
            p.resim("silme_dialogu_koyu")
            kg.xdo("key", "Escape")
            time.sleep(0.5)
        finally:
            program.bitir()
        print("TAMAM: seçim gezintisi")
    finally:
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
