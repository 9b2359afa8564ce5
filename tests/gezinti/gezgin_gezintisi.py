#!/usr/bin/env python3
"""The file browser walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home that the
sync harness finished as the setup scripts do, with Pictures watched and holding
generated photos, two archives and a folder that holds a photo of the same name; the
harness scans the browser's whole-drive index over Pictures, and one more photo is made
after that scan. Then with xdotool, from the rail's files entry:

- the start page; Pictures; a photo held 500 ms and released selects it (the bar); copy;
  the folder "kopya" that holds a file of that name; paste gives "a (1).jpg" with the
  photo's bytes, the other file untouched; the delete dialog, cancelled;
- the archive browser on a ZIP, the password prompt of an encrypted 7z (cancelled), the
  folder picker of the bar's unpack (its back gives nothing, nothing is written);
- in Pictures a search for "tatil": the index's hits and "tatil_yeni.jpg", made after the
  scan, grouped under their day labels.

Pictures, light and dark, go to the output folder. Every step waits for the program's
own debug lines ("kavilo.gezgin", "kavilo.kabuk") by polling, never for a fixed time.

Usage: gezgin_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
GUN = "07-Pazar (Tatil)"
SURE = 60  # seconds any one step may take on a loaded machine


def medya(resimler):
    kg.exif_tarihli_jpeg(os.path.join(resimler, "a.jpg"), "red", "2024:07:07 10:00:00")
    os.makedirs(os.path.join(resimler, "kopya"))
    kg.exif_tarihli_jpeg(os.path.join(resimler, "kopya", "a.jpg"), "blue", "2024:07:06 10:00:00")
    for i, gun in enumerate([GUN, "08-Pazartesi (Tatil)"]):
        klasor = os.path.join(resimler, "2024", gun)
        os.makedirs(klasor)
        kg.exif_tarihli_jpeg(os.path.join(klasor, f"tatil_{i + 1}.jpg"), "green", f"2024:07:0{7 + i} 12:00:00")
    with open(os.path.join(resimler, "oku.txt"), "w") as f:
        f.write("kavilo\n")
    zip_yap(resimler)


def zip_yap(resimler):
    gecici = os.path.join(resimler, ".arsiv_kaynak")
    os.makedirs(os.path.join(gecici, "belgeler"))
    for ad, metin in [("belgeler/not.txt", "not"), ("liste.txt", "liste")]:
        with open(os.path.join(gecici, ad), "w") as f:
            f.write(metin)
    subprocess.run(["zip", "-q", "-r", os.path.join(resimler, "arsiv.zip"), "belgeler", "liste.txt"], cwd=gecici,
                   check=True)
    # Encrypted names: the listing itself needs the password.
    subprocess.run(["7zz", "a", "-bd", "-y", "-pgizli-parola", "-mhe=on", os.path.join(resimler, "gizli.7z"),
                    "liste.txt"], cwd=gecici, check=True, capture_output=True)
    shutil.rmtree(gecici)


def ozet(yol):
    with open(yol, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Program(kg.Program):
    def __init__(self, ev, ortam, ad):
        super().__init__(KAVILO, ev, ortam, os.path.join(CIKTI, f"gezgin_gezinti_{ad}.log"), CIKTI,
                         "gezgin_gezinti_")
        self.sayac = 0

    def isaret(self):
        """The number of output lines so far: later waits look only past it."""
        return len(self.satirlar())

    def yerler(self, baslik, sonra=0, gerekli=()):
        """The entries of the last "yerler" line of the browser titled `baslik` after line
        `sonra` that names everything in `gerekli`, as {name: (x, y)}, or None."""
        bulunan = None
        for s in self.satirlar()[sonra:]:
            i = s.find("Gezgin: yerler [")
            if i < 0:
                continue
            parcalar = s[i:].split("\t")
            if parcalar[0] != f"Gezgin: yerler [{baslik}]":
                continue
            d = {}
            for p in parcalar[1:]:
                ad, _, xy = p.rpartition("=")
                x, _, y = xy.partition(",")
                d[ad] = (int(x), int(y))
            if all(g in d for g in gerekli):
                bulunan = d
        return bulunan

    def bekle_yerler(self, baslik, gerekli, aciklama, sonra=0):
        kg.bekle(lambda: self.yerler(baslik, sonra, gerekli) is not None, SURE, aciklama)
        return self.yerler(baslik, sonra, gerekli)

    def bekle_satir(self, desen, aciklama, sonra=0, sure=SURE):
        def bul():
            for s in self.satirlar()[sonra:]:
                m = re.search(desen, s)
                if m:
                    return m
            return None
        kg.bekle(lambda: bul() is not None, sure, aciklama)
        return bul()

    def tut_birak(self, xy):
        """A press held past the 500 ms of a long press (until the program says so),
        released in place."""
        p = self.pencere
        kg.xdo("mousemove", p.x + xy[0], p.y + xy[1])
        isaret = self.isaret()
        kg.xdo("mousedown", 1)
        try:
            self.bekle_satir(r"Gezgin: basili tutuldu", "basılı tutma", isaret)
        finally:
            kg.xdo("mouseup", 1)

    def resim(self, ad):
        """A picture once the page's fade-in is over (cosmetic: every step before it
        waited for its condition)."""
        time.sleep(0.6)
        self.pencere.resim(ad)

    def pencereler(self, n):
        kg.bekle(lambda: kg.Pencere.pencere_sayisi(self.p.pid) == n, SURE, f"{n} pencere")


def baslangic_sayfasi(program, sonra):
    """The title of the start page's last "yerler" line after line `sonra` (the drive "/"
    and Pictures on it), or None."""
    for s in reversed(program.satirlar()[sonra:]):
        i = s.find("Gezgin: yerler [")
        if i >= 0 and "\t/=" in s and "\tPictures=" in s:
            return s[i:].split("\t")[0][len("Gezgin: yerler ["):-1]
    return None


def dosyalara_git(program):
    """The rail's files entry: the shell's page of the browser at its start page. A closed
    rail opens from the profile button at the app bar's start (under the window's own
    title bar) and slides in; a click that lands while it moves is tried again."""
    kg.bekle(lambda: program.son(r"Anasayfa: kartlar") is not None, SURE, "ana sayfa")
    desen = r"Rail: oge rail_anasayfa_tooltip_tum_dosyalar=(\d+),(\d+)"
    son = time.time() + 2 * SURE
    ilk = True
    while time.time() < son:
        isaret = program.isaret()
        if not (ilk and program.son(desen) is not None):
            # Open it: a new line of the entry comes when it shows.
            for xy in [(60, 62), (60, 28)]:
                program.pencere.tikla(*xy)
                try:
                    program.bekle_satir(desen, "rail", isaret, 10)
                    break
                except SystemExit:
                    pass
        ilk = False
        m = program.son(desen)
        if m is None:
            continue
        time.sleep(0.5)  # the rail's slide
        program.pencere.tikla(int(m.group(1)), int(m.group(2)))
        try:
            kg.bekle(lambda: baslangic_sayfasi(program, isaret) is not None, 15, "başlangıç sayfası")
            return baslangic_sayfasi(program, isaret), isaret
        except SystemExit:
            pass
    raise SystemExit("zaman aşımı: dosyalar sayfası")


def gezinti(program, resimler, sonek, kopyala):
    p = program.pencere
    kok, isaret = dosyalara_git(program)
    yerler = program.yerler(kok, isaret, ["Pictures"])
    program.resim("baslangic" + sonek)

    # Pictures, opened as a browser of its own.
    isaret = program.isaret()
    p.tikla(*yerler["Pictures"])
    yerler = program.bekle_yerler("Pictures", ["a.jpg", "kopya", "arsiv.zip", "gizli.7z"], "Pictures", isaret)

    # A long press selects the photo: the selection bar.
    isaret = program.isaret()
    program.tut_birak(yerler["a.jpg"])
    bar = program.bekle_yerler("Pictures", ["gezgin_kopyala", "gezgin_sil"], "seçim çubuğu", isaret)
    program.resim("secim_cubugu" + sonek)
    if kopyala:
        isaret = program.isaret()
        p.tikla(*bar["gezgin_kopyala"])
        yerler = program.bekle_yerler("Pictures", ["gezgin_yapistir", "kopya"], "yapıştır düğmesi", isaret)
        hedef_eski = ozet(os.path.join(resimler, "kopya", "a.jpg"))
        isaret = program.isaret()
        p.tikla(*yerler["kopya"])
        yerler = program.bekle_yerler("kopya", ["gezgin_yapistir", "a.jpg"], "kopya klasörü", isaret)
        isaret = program.isaret()
        p.tikla(*yerler["gezgin_yapistir"])
        yerler = program.bekle_yerler("kopya", ["a (1).jpg"], "yapıştırılan", isaret)
        yeni = os.path.join(resimler, "kopya", "a (1).jpg")
        assert ozet(yeni) == ozet(os.path.join(resimler, "a.jpg")), "kopya aynı baytlar değil"
        assert ozet(os.path.join(resimler, "kopya", "a.jpg")) == hedef_eski, "var olan dosya değişti"
        assert sorted(os.listdir(os.path.join(resimler, "kopya"))) == ["a (1).jpg", "a.jpg"]
        # The delete dialog for the copy, cancelled: nothing goes.
        isaret = program.isaret()
        program.tut_birak(yerler["a (1).jpg"])
        bar = program.bekle_yerler("kopya", ["gezgin_sil"], "seçim çubuğu (kopya)", isaret)
    p.tikla(*bar["gezgin_sil"])
    program.pencereler(2)
    program.resim("silme_dialogu" + sonek)
    kg.xdo("key", "Escape")
    program.pencereler(1)
    if kopyala:
        assert os.path.exists(os.path.join(resimler, "kopya", "a (1).jpg")), "vazgeçilen silme sildi"
        isaret = program.isaret()
        kg.xdo("key", "Escape")  # selection off
        yerler = program.bekle_yerler("kopya", ["gezgin_geri"], "seçim kapandı", isaret)
        isaret = program.isaret()
        p.tikla(*yerler["gezgin_geri"])
    else:
        isaret = program.isaret()
        kg.xdo("key", "Escape")
    # The Pictures listing does not change below: its places hold while other pages
    # cover it (those pages tell when they are gone).
    yerler = program.bekle_yerler("Pictures", ["arsiv.zip", "gizli.7z", "gezgin_ara"], "Pictures'a dönüş", isaret)

    # The archive browser.
    isaret = program.isaret()
    p.tikla(*yerler["arsiv.zip"])
    m = program.bekle_satir(r"Arsiv: yuklendi \[arsiv\.zip\] (\d+) girdi geri=(\d+),(\d+)", "arşiv gezgini", isaret)
    assert int(m.group(1)) == 2, m.group(0)
    # The archive browser and the picker share one top bar: its back button is here.
    geri = (int(m.group(2)), int(m.group(3)))
    program.resim("arsiv" + sonek)
    isaret = program.isaret()
    p.tikla(int(m.group(2)), int(m.group(3)))
    program.bekle_satir(r"Arsiv: kapandi", "arşivden dönüş", isaret)

    # The password prompt of the encrypted 7z, cancelled: one prompt, then the error.
    isaret = program.isaret()
    p.tikla(*yerler["gizli.7z"])
    program.pencereler(2)
    program.resim("parola" + sonek)
    kg.xdo("key", "Escape")
    m = program.bekle_satir(r"Arsiv: yuklendi \[gizli\.7z\] (\d+) girdi geri=(\d+),(\d+)", "şifreli arşiv", isaret)
    assert kg.Pencere.pencere_sayisi(program.p.pid) == 1, "ikinci parola sorusu"
    isaret = program.isaret()
    p.tikla(int(m.group(2)), int(m.group(3)))
    program.bekle_satir(r"Arsiv: kapandi", "şifreli arşivden dönüş", isaret)

    # The folder picker of the bar's unpack; its back gives nothing and nothing is written.
    once = sorted(os.listdir(resimler))
    isaret = program.isaret()
    program.tut_birak(yerler["arsiv.zip"])
    bar = program.bekle_yerler("Pictures", ["gezgin_cikart"], "çıkart düğmesi", isaret)
    isaret = program.isaret()
    p.tikla(*bar["gezgin_cikart"])
    program.bekle_satir(r"Secici: listelendi \[[^\]]*\]", "klasör seçici", isaret)
    program.resim("secici" + sonek)
    isaret = program.isaret()
    p.tikla(*geri)
    program.bekle_satir(r"Secici: kapandi", "seçiciden dönüş", isaret)
    assert sorted(os.listdir(resimler)) == once, "seçiciden geri dönüş bir şey yazdı"

    # Search in Pictures: the index's hits first, then the live walk's file made after
    # the scan, grouped under the day labels.
    isaret = program.isaret()
    p.tikla(*yerler["gezgin_ara"])
    program.bekle_yerler("Pictures", ["gezgin_arama_alani"], "arama çubuğu", isaret)
    isaret = program.isaret()
    kg.xdo("type", "--delay", 60, "tatil")
    istenen = {"tatil_1.jpg", "tatil_2.jpg", "tatil_yeni.jpg"}

    def sonuclar():
        son = None
        for s in program.satirlar()[isaret:]:
            m = re.search(r"Gezgin: arama \[Pictures\] canli=(\d) gruplu=(\d) sonuclar=(.*)$", s)
            if m:
                son = m
        return son
    kg.bekle(lambda: sonuclar() is not None, SURE, "indeksin cevabı")
    ilk = set(sonuclar().group(3).split("/"))
    assert {"tatil_1.jpg", "tatil_2.jpg"} <= ilk, ilk
    kg.bekle(lambda: set(sonuclar().group(3).split("/")) >= istenen and sonuclar().group(1) == "0", SURE,
             "canlı arama")
    m = sonuclar()
    adlar = m.group(3).split("/")
    assert sorted(adlar) == sorted(istenen), adlar
    assert m.group(2) == "1", "sonuçlar gruplu değil"
    print(f"arama: indeks {sorted(ilk)}, sonunda {adlar}")
    program.resim("arama" + sonek)


def main():
    ev, resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_gezgin_", medya,
                                         ["kavilo.anasayfa.debug=true", "kavilo.gezgin.debug=true",
                                          "kavilo.kabuk.debug=true"])
    tercihler = os.path.join(ev, ".local/share/kavilo/tercihler.json")
    try:
        # The whole-drive index over Pictures, then a file it cannot know.
        cikti = subprocess.run([KOSUCU, "dosya-indeksi", "--ev", ev, "--klasor", resimler],
                               env=dict(ortam, QT_QPA_PLATFORM="offscreen"), check=True, capture_output=True,
                               text=True).stdout
        print(cikti.strip())
        kg.exif_tarihli_jpeg(os.path.join(resimler, "2024", GUN, "tatil_yeni.jpg"), "yellow", "2024:07:07 18:00:00")
        program = Program(ev, ortam, "1")
        try:
            gezinti(program, resimler, "", True)
        finally:
            program.bitir()
        kg.tercih_yaz(tercihler, "tema_modu", {"i": "2"})
        program = Program(ev, ortam, "2")
        try:
            gezinti(program, resimler, "_koyu", False)
        finally:
            program.bitir()
        print("TAMAM: gezgin gezintisi")
    finally:
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
