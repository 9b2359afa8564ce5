#!/usr/bin/env python3
"""The include-order check of the application's layers.

A folder of app/ (and host/) includes only folders of its own level or below; a folder's
subfolders (servisler/lan/, ekranlar/galeri/, …) belong to its layer. These findings end
the check with exit code 1, one line each:

  - an include that goes up the order: the file, the line and both folders;
  - a cycle of includes between folders of one level: every folder of the cycle and, for
    each step, one include (file and line) that makes it;
  - a cycle of includes between the subfolders of one layer (a layer's own files count as
    one more folder of it), named the same way;
  - a source file of app/ or of a test program's folder under tests/ that the folder's
    kaynaklar.cmake does not list, or a listed file that is not on disk;
  - a folder of app/servisler, app/ekranlar or app/widgets that holds more files of its
    own than it may (40 in the layer's own folder, 45 in a subfolder).

The order below is the only place it is written; app/CMakeLists.txt lists the same
folders in the same order (KAVILO_KATMANLAR), and the check fails when the two differ.

Two more rules belong to the static library that the application and the signalling
server share (kavilo_ortak: cekirdek/ and the SQL pieces of veritabani/ in ORTAK_SQL):

  - sunucu/ (the server, no Widgets) includes only cekirdek/ and those SQL pieces;
  - those SQL pieces include only cekirdek/ and each other.

The casting library (telvora/) stands apart: it includes nothing of app/ (no
"cekirdek/…", "servisler/…", …) and no Qt Widgets header; app may include its public
headers ("telvora/…").

Usage: katman_denetimi.py [--kok DIR]   (DIR: the repository, by default the one this
script lives in)
"""

import argparse
import pathlib
import re
import sys

# Lowest first; the folders of one inner list form one level.
KATMANLAR = [
    ["cekirdek"],
    ["platform", "veri"],
    ["veritabani", "l10n", "tema"],
    ["indeks", "turev", "servisler"],
    ["widgets"],
    ["ekranlar"],
    ["kabuk"],
    ["baslangic"],
    ["host"],
]

SEVIYE = {klasor: i for i, seviye in enumerate(KATMANLAR) for klasor in seviye}
UZANTILAR = {".h", ".cpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/([^"]*)"')

# The layers whose folders are split by subsystem, and how many files a folder of them
# holds of its own: the layer's folder, and each subfolder.
BOLUNMUS = {"servisler", "ekranlar", "widgets"}
EN_COK_KATMAN, EN_COK_ALT = 40, 45

# The source lists: kaynaklar.cmake in each layer folder of app/ and in each test
# program's folder of tests/, with one call of this function per folder.
LISTE_CAGRISI = re.compile(r"(kavilo_kaynaklar|kavilo_test_kaynaklari)\(\s*([^\s)]+)([^)]*)\)")
TEST_UZANTILARI = {".h", ".cpp"}

# The files of veritabani/ that belong to the shared static library (by their stem).
ORTAK_SQL = {"sql_baglantisi", "tablo", "sql_deger", "deger"}


def kaynaklar(kok):
    """(folder, path) of every source under app/<folder>/ and host/."""
    for klasor in sorted(SEVIYE):
        taban = kok / ("host" if klasor == "host" else "app/" + klasor)
        if not taban.is_dir():
            continue
        for yol in sorted(taban.rglob("*")):
            if yol.suffix in UZANTILAR and yol.is_file():
                yield klasor, yol


def _satirlar(yol):
    with open(yol, encoding="utf-8", errors="replace") as f:
        yield from enumerate(f, 1)


def includelar(kok):
    """(source folder, target folder, relative path, line number, line) of each include
    of another known folder."""
    for klasor, yol in kaynaklar(kok):
        goreli = yol.relative_to(kok).as_posix()
        for no, satir in _satirlar(yol):
            m = INCLUDE.match(satir)
            if m and m.group(1) in SEVIYE and m.group(1) != klasor:
                yield klasor, m.group(1), goreli, no, satir.strip()


def _ortak_sql_mi(yol_metni):
    """Whether "<file>" (a path below veritabani/) is one of the shared SQL pieces."""
    return "/" not in yol_metni and pathlib.PurePosixPath(yol_metni).stem in ORTAK_SQL


def ortak_bulgulari(kok):
    """The findings of the shared library's two rules."""
    bulgular = []
    sunucu = kok / "sunucu"
    if sunucu.is_dir():
        for yol in sorted(sunucu.rglob("*")):
            if yol.suffix not in UZANTILAR or not yol.is_file():
                continue
            goreli = yol.relative_to(kok).as_posix()
            for no, satir in _satirlar(yol):
                m = INCLUDE.match(satir)
                if not m or m.group(1) not in SEVIYE:
                    continue
                if m.group(1) == "cekirdek" or (m.group(1) == "veritabani" and _ortak_sql_mi(m.group(2))):
                    continue
                bulgular.append("%s:%d: sunucu includes %s/%s, outside cekirdek and veritabani's SQL pieces: %s"
                                % (goreli, no, m.group(1), m.group(2), satir.strip()))
    vt = kok / "app/veritabani"
    if vt.is_dir():
        for yol in sorted(vt.iterdir()):
            if yol.suffix not in UZANTILAR or not yol.is_file() or yol.stem not in ORTAK_SQL:
                continue
            goreli = yol.relative_to(kok).as_posix()
            for no, satir in _satirlar(yol):
                m = INCLUDE.match(satir)
                if not m or m.group(1) not in SEVIYE or m.group(1) == "cekirdek":
                    continue
                if m.group(1) == "veritabani" and _ortak_sql_mi(m.group(2)):
                    continue
                bulgular.append("%s:%d: a shared SQL piece includes %s/%s, outside the shared library: %s"
                                % (goreli, no, m.group(1), m.group(2), satir.strip()))
    return bulgular


def alt_klasor_bulgulari(kok):
    """The cycles of includes between the subfolders of each layer of app/."""
    kenarlar, ornek = {}, {}
    for klasor, yol in kaynaklar(kok):
        if klasor == "host":
            continue
        goreli = yol.relative_to(kok).as_posix()
        kaynak = yol.parent.relative_to(kok / "app").as_posix()
        for no, satir in _satirlar(yol):
            m = INCLUDE.match(satir)
            if not m or m.group(1) != klasor:
                continue
            hedef = pathlib.PurePosixPath(klasor, m.group(2)).parent.as_posix()
            if hedef != kaynak:
                kenarlar.setdefault(kaynak, set()).add(hedef)
                ornek.setdefault((kaynak, hedef), "%s:%d" % (goreli, no))
    bulgular = []
    for dongu in en_kisa_donguler(kenarlar):
        adimlar = []
        for i, kaynak in enumerate(dongu):
            hedef = dongu[(i + 1) % len(dongu)]
            adimlar.append("%s -> %s (%s)" % (kaynak, hedef, ornek[(kaynak, hedef)]))
        bulgular.append("include cycle between subfolders of %s: %s -> %s: %s" %
                        (dongu[0].split("/")[0], " -> ".join(dongu), dongu[0], ", ".join(adimlar)))
    return bulgular


def en_kisa_donguler(kenarlar):
    """One cycle for each group of folders that reach each other (a strongly connected
    component of more than one folder): the shortest one through its smallest folder.
    A layer of many subfolders has many more elementary cycles than are worth reading."""
    dugumler = sorted(set(kenarlar) | {h for hs in kenarlar.values() for h in hs})
    def ulasilan(bas):
        gorulen, yigin = {bas}, [bas]
        while yigin:
            for h in kenarlar.get(yigin.pop(), ()):
                if h not in gorulen:
                    gorulen.add(h)
                    yigin.append(h)
        return gorulen
    erisim = {d: ulasilan(d) for d in dugumler}
    donguler, islenen = [], set()
    for d in dugumler:
        if d in islenen:
            continue
        bilesen = {e for e in erisim[d] if d in erisim[e]}
        islenen |= bilesen
        if len(bilesen) < 2:
            continue
        # breadth first from d back to d, inside the component
        onceki, sira = {d: None}, [d]
        bulunan = None
        while sira and bulunan is None:
            yeni_sira = []
            for u in sira:
                for h in sorted(kenarlar.get(u, ())):
                    if h == d:
                        bulunan = u
                        break
                    if h in bilesen and h not in onceki:
                        onceki[h] = u
                        yeni_sira.append(h)
                if bulunan is not None:
                    break
            sira = yeni_sira
        yol = []
        while bulunan is not None:
            yol.append(bulunan)
            bulunan = onceki[bulunan]
        donguler.append(list(reversed(yol)))
    return donguler


def _liste_denetle(kok, taban, liste, uzantilar):
    """The findings of one kaynaklar.cmake (`liste`) for the files below `taban`."""
    bulgular = []
    metin = liste.read_text(encoding="utf-8")
    adi = liste.relative_to(kok).as_posix()
    listelenen = set()
    for m in LISTE_CAGRISI.finditer(metin):
        klasor = m.group(2)
        for ad in m.group(3).split():
            yol = taban.parent / klasor / ad
            goreli = yol.relative_to(kok).as_posix()
            if goreli in listelenen:
                bulgular.append("%s: %s is listed twice" % (adi, goreli))
            listelenen.add(goreli)
            if not yol.is_file():
                bulgular.append("%s: %s is listed but not on disk" % (adi, goreli))
    for yol in sorted(taban.rglob("*")):
        if yol.suffix in uzantilar and yol.is_file():
            goreli = yol.relative_to(kok).as_posix()
            if goreli not in listelenen:
                bulgular.append("%s: %s is not listed" % (adi, goreli))
    return bulgular


def liste_bulgulari(kok):
    """The source lists of app/'s layers (where app/CMakeLists.txt reads them) and of the
    test programs' folders that have one."""
    bulgular = []
    cmake = kok / "app/CMakeLists.txt"
    if cmake.is_file() and "kaynaklar.cmake" in cmake.read_text(encoding="utf-8"):
        for klasor in sorted(SEVIYE):
            taban = kok / "app" / klasor
            if klasor == "host" or not taban.is_dir():
                continue
            liste = taban / "kaynaklar.cmake"
            if not liste.is_file():
                bulgular.append("app/%s: no kaynaklar.cmake lists its sources" % klasor)
                continue
            bulgular += _liste_denetle(kok, taban, liste, UZANTILAR)
    testler = kok / "tests"
    if testler.is_dir():
        for liste in sorted(testler.glob("*/kaynaklar.cmake")):
            bulgular += _liste_denetle(kok, liste.parent, liste, TEST_UZANTILARI)
    return bulgular


def boyut_bulgulari(kok):
    """The folders of the split layers that hold more files of their own than they may."""
    bulgular = []
    for katman in sorted(BOLUNMUS):
        taban = kok / "app" / katman
        if not taban.is_dir():
            continue
        for klasor in [taban] + sorted(p for p in taban.rglob("*") if p.is_dir()):
            sayi = sum(1 for p in klasor.iterdir() if p.is_file())
            sinir = EN_COK_KATMAN if klasor == taban else EN_COK_ALT
            if sayi > sinir:
                bulgular.append("%s holds %d files, more than %d: give its subsystems folders of their own"
                                % (klasor.relative_to(kok).as_posix(), sayi, sinir))
    return bulgular


def basit_donguler(kenarlar):
    """Every elementary cycle of the folder graph `kenarlar` (folder -> set), each once,
    starting at its smallest folder."""
    donguler = []
    for bas in sorted(kenarlar):
        yigin = [(bas, [bas])]
        while yigin:
            dugum, yol = yigin.pop()
            for sonraki in sorted(kenarlar.get(dugum, ())):
                if sonraki == bas:
                    donguler.append(yol)
                elif sonraki > bas and sonraki not in yol:
                    yigin.append((sonraki, yol + [sonraki]))
    return sorted(donguler)


WIDGETS = re.compile(r"^\s*#\s*include\s*<(QtWidgets/|Q(Widget|Application|Dialog|Label|PushButton|Layout|"
                     r"VBoxLayout|HBoxLayout|MainWindow|AbstractButton)\b)")


def telvora_bulgulari(kok):
    """Includes of the casting library that reach into app/ or Qt Widgets."""
    bulgular = []
    taban = kok / "telvora"
    if not taban.is_dir():
        return bulgular
    for yol in sorted(taban.rglob("*")):
        if yol.suffix not in UZANTILAR or not yol.is_file():
            continue
        goreli = yol.relative_to(kok).as_posix()
        for no, satir in _satirlar(yol):
            m = INCLUDE.match(satir)
            if m and m.group(1) in SEVIYE:
                bulgular.append("%s:%d: telvora includes %s/%s of the application: %s"
                                % (goreli, no, m.group(1), m.group(2), satir.strip()))
            elif WIDGETS.match(satir):
                bulgular.append("%s:%d: telvora includes a Qt Widgets header: %s" % (goreli, no, satir.strip()))
    return bulgular


def cmake_sirasi(kok):
    """The folders of KAVILO_KATMANLAR in app/CMakeLists.txt, or None without the file."""
    yol = kok / "app/CMakeLists.txt"
    if not yol.is_file():
        return None
    m = re.search(r"set\(KAVILO_KATMANLAR\s+([^)]*)\)", yol.read_text(encoding="utf-8"))
    return m.group(1).split() if m else []


def denetle(kok):
    """The findings as lines, in a fixed order."""
    bulgular = []
    beklenen = [k for seviye in KATMANLAR for k in seviye if k != "host"]
    cmake = cmake_sirasi(kok)
    if cmake is not None and cmake != beklenen:
        bulgular.append(
            "app/CMakeLists.txt: KAVILO_KATMANLAR (%s) differs from the order of "
            "scripts/katman_denetimi.py (%s)" % (" ".join(cmake), " ".join(beklenen)))
    kenarlar = {}
    ornek = {}
    for kaynak, hedef, dosya, no, satir in includelar(kok):
        if SEVIYE[hedef] > SEVIYE[kaynak]:
            bulgular.append("%s:%d: %s includes %s, a higher layer: %s" % (dosya, no, kaynak, hedef, satir))
        elif SEVIYE[hedef] == SEVIYE[kaynak]:
            kenarlar.setdefault(kaynak, set()).add(hedef)
            ornek.setdefault((kaynak, hedef), "%s:%d" % (dosya, no))
    for dongu in basit_donguler(kenarlar):
        adimlar = []
        for i, kaynak in enumerate(dongu):
            hedef = dongu[(i + 1) % len(dongu)]
            adimlar.append("%s -> %s (%s)" % (kaynak, hedef, ornek[(kaynak, hedef)]))
        bulgular.append("include cycle between folders of one level: %s -> %s: %s" %
                        (" -> ".join(dongu), dongu[0], ", ".join(adimlar)))
    return (bulgular + alt_klasor_bulgulari(kok) + ortak_bulgulari(kok) + telvora_bulgulari(kok) +
            liste_bulgulari(kok) + boyut_bulgulari(kok))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--kok", default=pathlib.Path(__file__).resolve().parent.parent, type=pathlib.Path)
    kok = ap.parse_args().kok.resolve()
    bulgular = denetle(kok)
    for b in bulgular:
        print("katman_denetimi: " + b)
    if bulgular:
        print("katman_denetimi: %d finding(s); the order is in scripts/katman_denetimi.py" % len(bulgular))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
