#!/usr/bin/env python3
"""The home page walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home that
the sync harness finished as the setup scripts do (an account, the agreement, setup
complete) with Pictures watched. Pictures holds generated photos, PDFs, MP3s and an
album folder ("Albümler/Yaz" with its album file). Then:

- the cards' counts (their summaries as the home logs them) equal what sqlite3 counts;
- the conversations card ("gelenler") stands first, whatever the stored order;
- "tumu" is held and dragged onto "dokuman" with xdotool; after a restart the stored
  order "anasayfa_kart_sirasi" reads [son, albumler, dokuman, tumu, reklam, ses,
  baglantilar, sosyal, gelenler] and the cards stand in that order;
- the album is renamed to an emoji name through its dialog (pasted from the clipboard
  xclip serves), then deleted through the other; its files stay;
- pictures of the home, light and dark, go to the output folder.

Usage: anasayfa_gezintisi.py <kavilo> <output folder> <kavilo_senkron_kosucu>
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The walks' helpers: the window, clicks, pictures and EXIF-dated photos.
import gezinti_ortak as kg  # noqa: E402

KAVILO, CIKTI, KOSUCU = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
SIRA = ["son", "albumler", "dokuman", "tumu", "reklam", "ses", "baglantilar", "sosyal", "gelenler"]
# The cards shown first, and after the move (the conversations card always first).
ILK = ["gelenler", "tumu", "albumler", "dokuman", "ses", "baglantilar"]
TASINMIS = ["gelenler", "albumler", "dokuman", "tumu", "ses", "baglantilar"]


def xdo(*arg):
    return kg.xdo(*arg)


def yeniden_adlandir(p, db):
    """The album's rename from its menu, the clipboard's name pasted over the old one."""
    for deneme in range(3):
        secenek(p, 1)
        p.resim("album_ad_dialogu")
        time.sleep(0.3)
        xdo("key", "--clearmodifiers", "ctrl+a")
        xdo("key", "--clearmodifiers", "ctrl+v")
        time.sleep(0.3)
        p.resim("album_ad_yazildi")
        xdo("key", "--clearmodifiers", "Return")
        time.sleep(0.5)
        p.resim("album_ad_cevaplandi")
        try:
            kg.bekle(lambda: albumler(db) == ["🌊"], 10, "yeniden adlandırma")
            return
        except SystemExit:
            if deneme == 2:
                raise
        finally:
            print("albümler:", albumler(db))


class Program(kg.Program):
    """A kavilo process on the home `ev` with the home's debug lines on."""

    def __init__(self, ev, ortam, ad):
        super().__init__(KAVILO, ev, ortam, os.path.join(CIKTI, f"anasayfa_gezinti_{ad}.log"), CIKTI, "gezinti_")


def medya(resimler):
    renkler = ["red", "green", "blue", "yellow", "orange", "purple", "cyan", "magenta"]
    for i, renk in enumerate(renkler):
        kg.exif_tarihli_jpeg(os.path.join(resimler, f"foto_{i:02d}.jpg"), renk, f"2023:09:07 1{i}:00:00")
    for i in range(3):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"sine=frequency={300 + 100 * i}:duration=1",
                        "-q:a", "9", os.path.join(resimler, f"kayit_{i}.mp3")], check=True)
    for i in range(4):
        with open(os.path.join(resimler, f"rapor_{i}.pdf"), "wb") as f:
            f.write(b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
                    b"endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")
    album = os.path.join(resimler, "Albümler", "Yaz")
    os.makedirs(album)
    for i, renk in enumerate(["navy", "olive", "teal"]):
        kg.exif_tarihli_jpeg(os.path.join(album, f"yaz_{i}.jpg"), renk, f"2022:07:0{i + 1} 09:00:00")
    with open(os.path.join(album, ".kavilo_album.json"), "w", encoding="utf-8") as f:
        f.write('{"v":1,"ad":"Yaz","olusturma":1656666000000,"sabitMi":false,"gun":"","kategorizeDisi":true}')


def sayimlar(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=2) as c:
        ortak = ("silindi = 0 AND cihaz_id = '' AND yedekleyen_cihaz_id = '' AND klasor_yolu NOT IN "
                 "(SELECT yol FROM klasorler WHERE aktif = 1 AND kaynak_uygulama IS NOT NULL)")
        tumu = c.execute(f"SELECT COUNT(*), COALESCE(SUM(boyut), 0) FROM ogeler WHERE {ortak}").fetchone()
        dokuman = c.execute(f"SELECT COUNT(*), COALESCE(SUM(boyut), 0) FROM ogeler WHERE {ortak} AND tur = 'dokuman'").fetchone()
        ses = c.execute(f"SELECT COUNT(*), COALESCE(SUM(boyut), 0) FROM ogeler WHERE {ortak} AND tur = 'ses'").fetchone()
        albumler = c.execute("SELECT COUNT(*) FROM albumler").fetchone()[0]
    return {"klasor_tumu": tumu, "klasor_dokuman": dokuman, "klasor_ses": ses, "klasor_albumler": albumler}


# Where the cards stand in a 1280×720 window (landscape: two columns of 280 px cells
# below the shell's title and app bars): the centres of the four cells.
HUCRELER = [(320, 238), (950, 238), (320, 532), (950, 532)]


def bekle_sayim(program, db):
    """Waits until every card's last logged summary equals the sqlite3 count."""

    def esit():
        if not os.path.exists(db):
            return False
        try:
            beklenen = sayimlar(db)
        except sqlite3.Error:
            return False
        for kart, deger in beklenen.items():
            if kart == "klasor_albumler":
                m = program.son(rf"kapak {kart} sayi=(\d+)")
                if not m or int(m.group(1)) != deger:
                    return False
            else:
                m = program.son(rf"kapak {kart} sayi=(\d+) boyut=(\d+)")
                if not m or (int(m.group(1)), int(m.group(2))) != tuple(deger):
                    return False
        return beklenen["klasor_tumu"][0] == 18 and beklenen["klasor_albumler"] == 1

    try:
        kg.bekle(esit, 60, "kart sayıları")
    finally:
        print("sqlite3:", sayimlar(db) if os.path.exists(db) else None)


def kartlar(program):
    m = program.son(r"Anasayfa: kartlar (\S+)")
    return m.group(1).split(",") if m else []


def surukle(p, kaynak, hedef):
    """Holds the pointer on `kaynak` past the 450 ms hold, moves to `hedef` and lets go."""
    x0, y0 = p.x + kaynak[0], p.y + kaynak[1]
    x1, y1 = p.x + hedef[0], p.y + hedef[1]
    xdo("mousemove", x0, y0)
    time.sleep(0.3)
    xdo("mousedown", 1)
    time.sleep(0.8)
    for i in range(1, 21):
        xdo("mousemove", int(x0 + (x1 - x0) * i / 20), int(y0 + (y1 - y0) * i / 20))
        time.sleep(0.04)
    time.sleep(0.4)
    xdo("mouseup", 1)
    time.sleep(0.8)


def albumler(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=2) as c:
        return [r[0] for r in c.execute("SELECT ad FROM albumler")]


def secenek(p, menu_adimi):
    """The album card's options button (the first card of the album list), then the
    menu's entry `menu_adimi` (1 = rename, 2 = share through a conversation, 3 = send, 4 =
    delete)."""
    p.tikla(int(os.environ.get("KAVILO_GEZINTI_SECENEK_X", "598")), int(os.environ.get("KAVILO_GEZINTI_SECENEK_Y", "355")))
    time.sleep(0.5)
    for _ in range(menu_adimi):
        xdo("key", "Down")
    xdo("key", "Return")
    time.sleep(0.8)


def main():
    ev, resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_anasayfa_", medya, ["kavilo.anasayfa.debug=true"])
    db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
    tercihler = os.path.join(ev, ".local/share/kavilo/tercihler.json")
    try:
        # 1. The first run: the scan fills the cards; their numbers are the database's. The links
        # card shows (with no links) since the links screen exists.
        program = Program(ev, ortam, "1")
        try:
            p = program.pencere
            bekle_sayim(program, db)
            kg.bekle(lambda: kartlar(program) == ILK, 20, "ilk kartlar")
            time.sleep(1.0)
            p.resim("anasayfa_acik")
            # 2. "tumu" held and dropped on "dokuman".
            surukle(p, HUCRELER[ILK.index("tumu")], HUCRELER[ILK.index("dokuman")])
            kg.bekle(lambda: kartlar(program) == TASINMIS, 10, "taşıma")
            p.resim("anasayfa_tasindi")
            time.sleep(0.5)
        finally:
            program.bitir()
        with open(tercihler, encoding="utf-8") as f:
            sira = json.load(f)["degerler"]["anasayfa_kart_sirasi"]["l"]
        print("anasayfa_kart_sirasi:", sira)
        assert sira == SIRA, sira
        # 3. A restart in the dark theme: the cards follow the stored order.
        kg.tercih_yaz(tercihler, "tema_modu", {"i": "2"})
        program = Program(ev, ortam, "2")
        try:
            p = program.pencere
            kg.bekle(lambda: kartlar(program) == TASINMIS, 30, "yeniden başlatma")
            bekle_sayim(program, db)
            time.sleep(1.0)
            p.resim("anasayfa_koyu")
            # 4. The album list from the albums card: rename to an emoji, then delete.
            p.tikla(*HUCRELER[TASINMIS.index("albumler")])
            time.sleep(0.8)
            p.resim("album_listesi")
            # The emoji is pasted: xdotool types a character outside the keymap by remapping a
            # spare key for it, and on a loaded machine the program can take the key before
            # the remap. xclip serves the clipboard in the foreground until it goes. A paste
            # can still land before the dialog has the keyboard: then the rename is asked
            # again, up to three times.
            pano = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            pano.stdin.write("🌊".encode())
            pano.stdin.close()
            try:
                yeniden_adlandir(p, db)
            finally:
                pano.kill()
                pano.wait(10)
            secenek(p, 4)
            p.resim("album_sil_dialogu")
            xdo("key", "Return")
            kg.bekle(lambda: albumler(db) == [], 10, "silme")
            time.sleep(0.5)
            p.resim("album_silindi")
            yaz = os.path.join(resimler, "Albümler", "Yaz")
            kalan = sorted(a for a in os.listdir(yaz) if a.endswith(".jpg"))
            assert kalan == ["yaz_0.jpg", "yaz_1.jpg", "yaz_2.jpg"], kalan
            with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=2) as c:
                satir = c.execute("SELECT COUNT(*) FROM ogeler WHERE silindi = 0 AND klasor_yolu = ? AND goreli_yol LIKE ?",
                                  (resimler, "Albümler/Yaz/%")).fetchone()[0]
            assert satir == 3, satir
        finally:
            program.bitir()
        print("TAMAM: anasayfa gezintisi")
    finally:
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
