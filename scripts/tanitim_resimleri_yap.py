#!/usr/bin/env python3
"""Makes the pictures of the setup's introduction pages from this program's own screens.

Generates the demo library (scripts/ornek_kutuphane.py) in a fresh home, starts the real
program on it under the offscreen platform with its window commands on standard input
(KAVILO_EKRAN_KOMUTLARI=1, app/baslangic/ekran_komutlari.h), walks to the screen each
introduction page speaks of, in the light and then in the dark look, and writes each at
most 960 pixels wide as a compressed WebP image under assets/tanitim/<language>/:
<key>.webp and, where the screen has a look of its own in the dark, <key>_koyu.webp (the
viewer is dark in both looks). The program runs in the language given ("tr", the
default, or "en", which the pages of every language but Turkish show). Where it can, it runs in a network namespace of its own (unshare), so the
program's LAN services stay off every real network. Run it again when the screens
change, and commit its output.

Usage: scripts/tanitim_resimleri_yap.py [build folder]   (default: build; built first)
        --dil tr|en    the program's language and the pictures' folder (default: tr)
        --ham KLASOR   keeps the full-size PNG screens and the programs' output there too
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ornek_kutuphane  # noqa: E402

KOK = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AG_ALANI = "KAVILO_RESIM_AG_ALANI"
# The language the program runs in (main sets it from --dil).
DIL = "tr"


def metinler(dil):
    with open(os.path.join(KOK, "assets", "l10n", f"{dil}.json"), encoding="utf-8") as f:
        return json.load(f)


T = metinler(DIL)


def M(anahtar, tirnakli=False):
    """The program's text of `anahtar` in its language; quoted for a command when asked."""
    metin = T[anahtar]
    return f'"{metin}"' if tirnakli else metin


def ekran_ayari(klasor):
    """The offscreen platform's configuration of one 1400 × 900 screen, written in `klasor`."""
    yol = os.path.join(klasor, "ekran.json")
    with open(yol, "w", encoding="utf-8") as f:
        json.dump({"screens": [{"name": "ekran", "x": 0, "y": 0, "width": 1400, "height": 900, "logicalDpi": 96,
                                "logicalBaseDpi": 96, "dpr": 1}]}, f)
    return yol


def bos_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    """The real program of `cihaz` (an entry of ornek_kutuphane.CIHAZLAR) in its home under
    `kok`; with `ekran` (the offscreen screen's configuration), driven by its window
    commands, else left to itself."""

    def __init__(self, kavilo, kok, cihaz, kayit, ekran=None):
        e = ornek_kutuphane.ortam(kok, cihaz)
        e.update(KAVILO_TEKIL_PORT=str(bos_port()), QT_LOGGING_RULES="*.debug=false")
        for ad in ("DISPLAY", "WAYLAND_DISPLAY"):
            e.pop(ad, None)
        komutlu = ekran is not None
        if komutlu:
            e["KAVILO_EKRAN_KOMUTLARI"] = "1"
            # A screen of 1400 × 900: the window (1280 × 720) and its dialogs, centred over
            # it as on a desktop, fit on it.
            e["QT_QPA_PLATFORM"] = "offscreen:configfile=" + ekran
        self.kayit = open(kayit, "w")
        self.p = subprocess.Popen([kavilo], env=e, cwd=os.path.join(kok, cihaz["ev"]),
                                  stdin=subprocess.PIPE if komutlu else subprocess.DEVNULL,
                                  stdout=subprocess.PIPE if komutlu else self.kayit, stderr=self.kayit, text=True,
                                  bufsize=1)
        if komutlu:
            self._bekle_olay("hazir", 90)

    def _bekle_olay(self, olay, sure):
        son = time.time() + sure
        while time.time() < son:
            satir = self.p.stdout.readline()
            if not satir:
                raise SystemExit(f"program bitti ({olay} beklenirken); kayıt: {self.kayit.name}")
            if not satir.startswith("{"):
                continue
            try:
                d = json.loads(satir)
            except json.JSONDecodeError:
                continue
            if d.get("olay") in (olay, "hata"):
                if d["olay"] == "hata":
                    raise SystemExit(f"komut anlaşılmadı: {d.get('metin')}")
                return d
        raise SystemExit(f"zaman aşımı: {olay}")

    def komut(self, satir, gerekli=True, sure=60):
        self.p.stdin.write(satir + "\n")
        self.p.stdin.flush()
        d = self._bekle_olay(satir.split()[0], sure)
        if gerekli and not d.get("ok"):
            raise SystemExit(f"olmadı: {satir}: {d}")
        return d

    def tikla(self, ad, *yer, bekle=True):
        if bekle:
            self.komut(f"bekle {ad} 20000")
        self.komut(" ".join(["tikla", ad, *map(str, yer)]))

    def bitir(self):
        try:
            if self.p.stdin:
                self.p.stdin.close()
        except OSError:
            pass
        self.p.terminate()
        try:
            self.p.wait(10)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait(10)
        self.kayit.close()


def _resim(p, cikti, ad, tur, dur):
    time.sleep(dur)  # thumbnails decode and animations end
    p.komut(f"resim {os.path.join(cikti, f'{ad}_{tur}.png')}")


def kilit_ekrani(p, cikti, tur):
    """The program `p`, started locked: its lock screen with the password typed (dots)."""
    p.komut("bekle kilitSifre 30000")
    p.komut(f"yaz {ornek_kutuphane.SIFRE}")
    _resim(p, cikti, "kilit", tur, 0.5)


def ekranlar(p, cikti, tur):
    """Walks the program `p` (in the look `tur`, its paired devices running) through the
    screens the pages speak of, as a person would, and saves each as
    <cikti>/<screen>_<tur>.png."""
    koyu = tur == "koyu"

    def panel_kapat():
        """The transfer panel put away by its button (its top right corner), if it shows."""
        if p.komut("bekle aktarim_paneli 200", gerekli=False)["ok"]:
            p.komut("tikla aktarim_paneli -22 20")
            p.komut("kaybol aktarim_paneli 5000", gerekli=False)

    def resim(ad, dur=1.5, panel=False):
        """The screen after `dur` seconds, without the transfer panel unless `panel`."""
        time.sleep(dur)
        if not panel:
            panel_kapat()
        _resim(p, cikti, ad, tur, 0.3)

    def sakin():
        """The start's passes with the paired devices (their index, their thumbnails) over:
        the transfer panel shows and closes by itself, or is put away after a minute."""
        p.komut("bekle aktarim_paneli 20000", gerekli=False)
        if not p.komut("kaybol aktarim_paneli 60000", gerekli=False)["ok"]:
            panel_kapat()

    def ray_acik():
        return p.komut("bekle sol_menu_rail 300", gerekli=False)["ok"]

    def ray(acik):
        if ray_acik() != acik:
            p.tikla("ana_rail")
            p.komut(("bekle" if acik else "kaybol") + " sol_menu_rail 5000")
            time.sleep(0.5)

    def git(ad):
        """The rail's entry `ad`, the rail closed again."""
        ray(True)
        p.tikla(f'"{ad}"')
        time.sleep(1)
        ray(False)

    # The gallery: every kind of item by day; a few photos chosen (a collage starts from
    # such a choice); grouped by folder, the camera's among them.
    sakin()
    p.tikla("klasor_tumu")
    resim("medya", 2.5)
    p.komut("sag . 54 260")
    p.tikla(M("sagtik_sec", True))
    for x, y in ((160, 205), (265, 205), (160, 585), (370, 585)):
        p.komut(f"tikla . {x} {y}")
    resim("kolaj", 1)
    p.tikla("iptal")
    p.tikla("⇅")
    p.tikla(M("anasayfa_yerlesim_klasor", True), 10, 10)  # the radio button's mark: its row is wider than its text
    p.tikla(M("uygula", True))
    resim("kamera", 2)
    p.tikla("⇅")
    p.tikla(M("anasayfa_yerlesim_tarih", True), 10, 10)  # the radio button's mark: its row is wider than its text
    p.tikla(M("uygula", True))
    time.sleep(1.5)

    # The viewer is dark in both looks: its pictures come from the light walk.
    if not koyu:
        p.komut("tikla . 54 450")  # the clip, paused, with its controls
        p.komut("bekle videoOynatHap 20000")
        resim("oynatici", 3)
        p.komut("geri")
        time.sleep(1)
        p.komut("tikla . 160 260")  # a photo
        p.komut("bekle goruntuleyiciUstCubuk 20000")
        resim("tv", 2.5)
        p.komut("geri")
        time.sleep(1)
    p.komut("geri")
    time.sleep(1)

    # The file browser: the drives and the user folders.
    git(M("anasayfa_tooltip_tum_dosyalar"))
    resim("ucretsiz", 2)

    # The settings' look: mode and colours, a colour chosen for the picture and put back.
    git(M("sekme_ayarlar"))
    p.tikla(M("ayarlar_tema_rengi", True))
    p.komut("renk #00897B")
    resim("renkler", 1.5)
    p.komut("renk #000000")
    p.komut("tus Escape")
    p.komut("kaybol ayar_tema_sayfasi 5000")

    # The home, once the start's passes with the paired devices ended.
    git(M("sekme_galeri"))
    resim("ana", 2)

    # The devices: both paired devices reached over the LAN, the rail listing them.
    git(M("sekme_cihazlar"))
    ray(True)
    resim("gonder", 3)
    ray(False)
    # The family's phone: its gallery and the albums it shares.
    p.tikla('"Annemin telefonu"', 300, 30)
    p.komut(f'bekle {M("baglanti_lan", True)} 30000')
    resim("aile", 5)
    p.komut("geri")
    time.sleep(1)
    # The own laptop's gallery, straight from it; then a backup to it started.
    p.tikla("Dizüstü", 300, 30)
    p.komut(f'bekle {M("baglanti_lan", True)} 30000')
    p.tikla(M("detay_cihaz_galerisi", True))
    resim("bulut", 4)
    p.komut("geri")
    time.sleep(1)
    p.tikla("simdiYedekle")
    p.komut("bekle aktarim_paneli 20000")
    resim("yedek", 0.8, panel=True)
    p.komut("geri")
    p.komut("kaybol aktarim_paneli 60000", gerekli=False)

    # The wide window: the rail beside the home.
    p.komut("boyut 1400 860")
    git(M("sekme_galeri"))
    ray(True)
    resim("pencere", 2)


def webp(kaynak, hedef):
    subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-i", kaynak, "-vf",
                    "scale='min(960,iw)':-2:flags=lanczos", "-c:v", "libwebp", "-quality", "74",
                    "-compression_level", "6", hedef], check=True)


def ag_alaninda_calis():
    """Runs this script again inside a network namespace of its own with `lo` up, when one
    can be made here (as root, or in a user namespace); returns there, or at once when
    none can be made (the program's LAN services then stay on 127.0.0.1)."""
    if os.environ.get(AG_ALANI) or not shutil.which("unshare"):
        return
    secenek = ["-n"] if os.geteuid() == 0 else ["-rn"]
    if subprocess.run(["unshare", *secenek, "true"], capture_output=True).returncode != 0:
        print("ağ ad alanı kurulamadı: program 127.0.0.1 üzerinde çalışacak")
        return
    komut = f'ip link set lo up && exec "$0" "$@"'
    r = subprocess.run(["unshare", *secenek, "sh", "-c", komut, sys.executable, *sys.argv],
                       env=dict(os.environ, **{AG_ALANI: "1"}))
    sys.exit(r.returncode)


def main():
    a = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a.add_argument("build", nargs="?", default="build")
    a.add_argument("--ham", help="the full-size screens also go here")
    a.add_argument("--dil", choices=("tr", "en"), default="tr", help="the program's language")
    s = a.parse_args()
    global DIL, T
    DIL, T = s.dil, metinler(s.dil)
    hedef = os.path.join(KOK, "assets", "tanitim", DIL)
    build = s.build if os.path.isabs(s.build) else os.path.join(KOK, s.build)
    kavilo = os.path.join(build, "host", "kavilo")
    kosucu = os.path.join(build, "tests", "kavilo_senkron_kosucu")
    for yol in (kavilo, kosucu):
        if not os.access(yol, os.X_OK):
            sys.exit(f"Önce derleyin: make build BUILD={os.path.basename(build)} (yok: {yol})")
    ag_alaninda_calis()

    gecici = tempfile.mkdtemp(prefix="kavilo_tanitim_")
    try:
        cikti = s.ham or os.path.join(gecici, "ekranlar")
        os.makedirs(cikti, exist_ok=True)
        kutuphane = os.path.join(gecici, "kutuphane")
        ornek_kutuphane.kur(os.path.join(gecici, "ornek"), kosucu)
        shutil.copytree(os.path.join(gecici, "ornek"), kutuphane, symlinks=True)
        bu = ornek_kutuphane.CIHAZLAR[0]
        for tur in ("acik", "koyu"):
            # Each look starts on the library as it was made (at the same place: its rows
            # hold their paths), in that look: first locked (the lock on, for its screen
            # alone), then with its paired devices running.
            kok = os.path.join(gecici, "ornek")
            shutil.rmtree(kok, ignore_errors=True)
            shutil.copytree(kutuphane, kok, symlinks=True)
            for cihaz in ornek_kutuphane.CIHAZLAR:
                ornek_kutuphane.tercih_yaz(ornek_kutuphane.tercihler(os.path.join(kok, cihaz["ev"])),
                                           {"tema_modu": 2 if tur == "koyu" else 1, "secili_dil": DIL})
            tercihler = ornek_kutuphane.tercihler(os.path.join(kok, bu["ev"]))
            with open(tercihler, encoding="utf-8") as f:
                kilitsiz = f.read()
            ornek_kutuphane.tercih_yaz(tercihler, {"kilit_sure_sn": 0})
            p = Program(kavilo, kok, bu, os.path.join(gecici, f"{bu['ev']}_{tur}_kilit.log"), ekran_ayari(gecici))
            try:
                kilit_ekrani(p, cikti, tur)
            finally:
                p.bitir()
            with open(tercihler, "w", encoding="utf-8") as f:
                f.write(kilitsiz)
            esler = [Program(kavilo, kok, c, os.path.join(gecici, f"{c['ev']}_{tur}.log"))
                     for c in ornek_kutuphane.CIHAZLAR[1:]]
            try:
                p = Program(kavilo, kok, bu, os.path.join(gecici, f"{bu['ev']}_{tur}.log"), ekran_ayari(gecici))
                try:
                    ekranlar(p, cikti, tur)
                finally:
                    p.bitir()
            finally:
                for e in esler:
                    e.bitir()
        os.makedirs(hedef, exist_ok=True)
        for anahtar, (ekran, koyusu) in RESIMLER.items():
            webp(os.path.join(cikti, f"{ekran}_acik.png"), os.path.join(hedef, f"{anahtar}.webp"))
            koyu = os.path.join(hedef, f"{anahtar}_koyu.webp")
            if koyusu:
                webp(os.path.join(cikti, f"{ekran}_koyu.png"), koyu)
            elif os.path.exists(koyu):
                os.remove(koyu)
        print(f"{len(RESIMLER)} resim: {hedef}")
    except BaseException:
        for ad in sorted(os.listdir(gecici)):
            if ad.endswith(".log"):
                with open(os.path.join(gecici, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-40:]))
        raise
    finally:
        if s.ham:  # the programs' output beside their screens
            for ad in os.listdir(gecici):
                if ad.endswith(".log"):
                    shutil.copy(os.path.join(gecici, ad), s.ham)
        shutil.rmtree(gecici, ignore_errors=True)


# The page's key: the screen it shows (a name of `ekranlar`), and whether the dark look
# has a picture of its own (the viewer is dark in both).
RESIMLER = {
    "bulut": ("bulut", True),
    "ucretsiz": ("ucretsiz", True),
    "renkler": ("renkler", True),
    "ana": ("ana", True),
    "kilit": ("kilit", True),
    "yedek": ("yedek", True),
    "medya": ("medya", True),
    "aile": ("aile", True),
    "gonder": ("gonder", True),
    "oynatici": ("oynatici", False),
    "tv": ("tv", False),
    "kamera": ("kamera", True),
    "kolaj": ("kolaj", True),
    "pencere": ("pencere", True),
}

if __name__ == "__main__":
    main()
