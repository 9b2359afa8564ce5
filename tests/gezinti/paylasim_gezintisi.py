#!/usr/bin/env python3
"""Content shared into the real program, walked with real input events.

The sync harness finishes a home as the setup scripts do (the change notes and every tour
marked seen). The real kavilo runs under an X server (run under xvfb-run) with its
accessibility tree on an AT-SPI bus of the walk's own; pyatspi finds the widgets by their
accessible names, xdotool gives the real input, xclip the clipboard:

- a second `kavilo a.jpg b.jpg page.html` exits 0; the running one shows the web-page
  sheet, then (dismissed) the kind sheet for the two pictures with open, edit, collage,
  send and save; "Kaydet" opens the save dialog, whose confirm copies both pictures into
  the camera folder: sqlite3 shows their two rows;
- two file addresses on the clipboard and Ctrl+V give the kind sheet again; "Kolaj yap"
  opens the collage layout picker for two, a layout opens the collage page, and its save
  through the save dialog leaves one Kolaj_ row;
- a web address on the clipboard and Ctrl+V give the address sheet; "Bağlantılara ekle"
  stores it (sqlite3) and opens the links screen;
- `kavilo --kisiye e.jpg` opens the send screen at once.

Pictures of each step go to the output folder. Skipped (77) without pyatspi, the AT-SPI
bus or xclip.

Usage: paylasim_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import os
import shutil
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

kg.erisim_oturumunda_calis()

import pyatspi  # noqa: E402

KAVILO, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:4])
os.makedirs(CIKTI, exist_ok=True)

# Generous: the CI machine is small and busy.
SURE = 90
T = kg.METINLER
ADRES = "https://ornek.com/tarif/kek"


class Gezinti:
    def __init__(self, ev, ortam, kok):
        self.ev, self.ortam, self.kok = ev, ortam, kok
        self.db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
        self.program = kg.Program(KAVILO, ev, ortam, os.path.join(CIKTI, "paylasim_gezinti.log"), CIKTI,
                                  "paylasim_", sure=SURE)
        self.erisim = kg.Erisim(self.program.p.pid, SURE)
        self.pano = None

    def bul(self, aciklama, sure=SURE, **kosul):
        try:
            return self.erisim.bekle_bul(aciklama, sure, **kosul)
        except SystemExit:
            print("--- görünen ağaç:\n" + self.erisim.dokum())
            print(self.program.durum())
            raise

    def dugme(self, metin, aciklama):
        """The push button whose name ends in `metin` (the sheets put an icon before it)."""
        import re
        return self.bul(aciklama, desen=r"(^|\s)" + re.escape(metin) + "$", rol=pyatspi.ROLE_PUSH_BUTTON)

    def resim(self, ad):
        p = self.program.pencere
        p.geometri()
        kg.ekran_resmi(os.path.join(CIKTI, f"paylasim_{ad}.png"), p.x, p.y, p.w, p.h)

    def sayfa_kapandi(self, baslik, aciklama):
        kg.bekle(lambda: self.erisim.bul(ad=baslik) is None, SURE, aciklama)

    def satirlar(self, kosul, *arg):
        with sqlite3.connect(f"file:{self.db}?mode=ro", uri=True, timeout=5) as c:
            return c.execute(kosul, arg).fetchall()

    def panoya(self, tur, veri):
        """Puts `veri` on the clipboard as `tur`; xclip serves it in the foreground until the
        next owner or the end of the walk."""
        self.pano_bitir()
        self.pano = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", tur, "-i"],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pano.stdin.write(veri.encode())
        self.pano.stdin.close()
        kg.bekle(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", tur], capture_output=True,
                                        timeout=10).stdout.decode() == veri, 20, "pano")

    def pano_bitir(self):
        if self.pano:
            self.pano.terminate()
            self.pano.wait(10)
            self.pano = None

    def yapistir(self):
        p = self.program.pencere
        try:
            subprocess.run(["xdotool", "windowfocus", "--sync", p.id], timeout=10, check=False, capture_output=True)
        except subprocess.TimeoutExpired:
            pass
        kg.xdo("key", "--window", p.id, "ctrl+v")

    def ikinci(self, *arg):
        """A second start with `arg`: it hands them over and must exit 0."""
        r = subprocess.run([KAVILO, *arg], env=self.ortam, cwd=self.ev, capture_output=True, text=True, timeout=SURE)
        if r.returncode != 0:
            raise SystemExit(f"ikinci başlatma {arg}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")

    def kayit_onayla(self, aciklama):
        self.bul(aciklama + ": kayıt penceresi", ad="Onayla", rol=pyatspi.ROLE_PUSH_BUTTON)
        time.sleep(0.5)
        self.resim(aciklama + "_kayit")
        self.erisim.tikla(self.bul(aciklama + ": onay", ad="Onayla", rol=pyatspi.ROLE_PUSH_BUTTON))

    def tur_sayfasi(self, n, aciklama):
        baslik = T["paylasim_secim_baslik"].replace("{n}", str(n))
        self.bul(aciklama, ad=baslik)
        for anahtar in ("paylasim_dosyayi_ac", "paylasim_duzenle", "kolaj_olustur", "gonder", "paylasim_kaydet"):
            self.dugme(T[anahtar], f"{aciklama}: {anahtar}")
        time.sleep(0.5)
        return baslik


def gezinti(g, dosyalar):
    # 1. A second start with two pictures and a web page.
    g.ikinci(dosyalar["a"], dosyalar["b"], dosyalar["page"])
    web = T["paylasim_html_baslik"].replace("{ad}", "page.html")
    g.bul("web sayfası sayfası", ad=web)
    time.sleep(0.5)
    g.resim("01_web_sayfasi")
    g.program.pencere.tikla(20, 20)  # the scrim above the sheet dismisses it
    g.sayfa_kapandi(web, "web sayfası sayfası kapandı")
    baslik = g.tur_sayfasi(2, "tür sayfası")
    g.resim("02_tur_sayfasi")
    g.erisim.tikla(g.dugme(T["paylasim_kaydet"], "kaydet"))
    g.sayfa_kapandi(baslik, "tür sayfası kapandı")
    g.kayit_onayla("03")
    kg.bekle(lambda: len(g.satirlar("SELECT goreli_yol FROM ogeler WHERE silindi = 0 AND goreli_yol LIKE ?",
                                    "%KAVILO_%")) == 2, SURE, "iki kayıt satırı")
    time.sleep(0.5)
    g.resim("04_kaydedildi")

    # 2. Two file addresses pasted: the collage of both.
    g.panoya("text/uri-list", "".join(f"file://{dosyalar[k]}\r\n" for k in ("c", "d")))
    g.yapistir()
    baslik = g.tur_sayfasi(2, "yapıştırılan dosyalar")
    g.resim("05_yapistirilan")
    g.erisim.tikla(g.dugme(T["kolaj_olustur"], "kolaj"))
    # The picker for two: its count box holds 2, its tiles are named by their layouts.
    g.bul("kolaj düzeni: fotoğraf sayısı", ad="2", rol=pyatspi.ROLE_COMBO_BOX)
    karo = g.bul("2-satir karosu", ad="2-satir", rol=pyatspi.ROLE_PUSH_BUTTON)
    time.sleep(0.5)
    g.resim("06_kolaj_duzeni")
    g.erisim.tikla(karo)
    kaydet = g.bul("kolaj sayfası", ad=T["kolaj_kaydet"], rol=pyatspi.ROLE_PUSH_BUTTON)
    time.sleep(1.5)
    g.resim("07_kolaj_sayfasi")
    g.erisim.tikla(kaydet)
    g.kayit_onayla("08")
    kg.bekle(lambda: len(g.satirlar("SELECT goreli_yol FROM ogeler WHERE silindi = 0 AND goreli_yol LIKE ?",
                                    "%Kolaj_%")) == 1, SURE * 2, "kolaj satırı")

    # 3. A web address pasted: stored, and the links screen.
    g.panoya("UTF8_STRING", ADRES)
    g.yapistir()
    adres_basligi = T["paylasim_baglanti_baslik"] + "\nornek.com/tarif/kek"
    g.bul("adres sayfası", ad=adres_basligi)
    time.sleep(0.5)
    g.resim("09_adres_sayfasi")
    g.erisim.tikla(g.dugme(T["baglanti_listeye_ekle"], "bağlantılara ekle"))
    kg.bekle(lambda: g.satirlar("SELECT adres FROM baglantilar WHERE adres = ?", ADRES), SURE, "bağlantı satırı")
    g.bul("bağlantılar ekranı", ad=T["baglantilar"])
    time.sleep(0.8)
    g.resim("10_baglantilar")
    g.pano_bitir()

    # 4. A hand-off to a person: the send screen at once.
    g.ikinci("--kisiye", dosyalar["e"])
    g.bul("gönderim ekranı: arama alanı", ad=T["gonderim_arama_ipucu"], rol=pyatspi.ROLE_TEXT)
    time.sleep(0.8)
    g.resim("11_gonderim")


def main():
    if not shutil.which("xclip"):
        print("atlandı: yok: xclip")
        sys.exit(kg.ATLANDI)

    def medya(resimler):
        kg.exif_tarihli_jpeg(os.path.join(resimler, "ev.jpg"), "gray", "2024:06:01 09:00:00")

    ev, _resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_paylasim_", medya, ["*.debug=false"])
    ortam["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    kok = os.path.join(ev, "paylasilan")
    os.makedirs(kok)
    dosyalar = {}
    for ad, renk in (("a", "red"), ("b", "green"), ("c", "blue"), ("d", "yellow"), ("e", "purple")):
        dosyalar[ad] = os.path.join(kok, ad + ".jpg")
        kg.exif_tarihli_jpeg(dosyalar[ad], renk, "2024:07:01 10:00:00")
    dosyalar["page"] = os.path.join(kok, "page.html")
    with open(dosyalar["page"], "w", encoding="utf-8") as f:
        f.write("<html><body><p>Merhaba</p></body></html>\n")
    g = None
    try:
        g = Gezinti(ev, ortam, kok)
        gezinti(g, dosyalar)
        print("TAMAM: paylaşım gezintisi")
    finally:
        if g:
            g.pano_bitir()
            g.program.bitir()
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
