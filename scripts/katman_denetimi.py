#!/usr/bin/env python3
"""The include-order check of the application's layers.

A folder of app/ (and host/) includes only folders of its own level or below. Two kinds
of finding end the check with exit code 1, one line each:

  - an include that goes up the order: the file, the line and both folders;
  - a cycle of includes between folders of one level: every folder of the cycle and, for
    each step, one include (file and line) that makes it.

The order below is the only place it is written; app/CMakeLists.txt lists the same
folders in the same order (KAVILO_KATMANLAR), and the check fails when the two differ.

Two more rules belong to the static library that the application and the signalling
server share (kavilo_ortak: cekirdek/ and the SQL pieces of veritabani/ in ORTAK_SQL):

  - sunucu/ (the server, no Widgets) includes only cekirdek/ and those SQL pieces;
  - those SQL pieces include only cekirdek/ and each other.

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
    return bulgular + ortak_bulgulari(kok)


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
