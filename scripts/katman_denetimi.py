#!/usr/bin/env python3
"""The include-order check of the application's layers.

A folder of app/ (and host/) includes only folders of its own level or below. Two kinds
of finding end the check with exit code 1, one line each:

  - an include that goes up the order: the file, the line and both folders;
  - a cycle of includes between folders of one level: every folder of the cycle and, for
    each step, one include (file and line) that makes it.

The order below is the only place it is written; app/CMakeLists.txt lists the same
folders in the same order (KAVILO_KATMANLAR), and the check fails when the two differ.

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
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/')


def kaynaklar(kok):
    """(folder, path) of every source under app/<folder>/ and host/."""
    for klasor in sorted(SEVIYE):
        taban = kok / ("host" if klasor == "host" else "app/" + klasor)
        if not taban.is_dir():
            continue
        for yol in sorted(taban.rglob("*")):
            if yol.suffix in UZANTILAR and yol.is_file():
                yield klasor, yol


def includelar(kok):
    """(source folder, target folder, relative path, line number, line) of each include
    of another known folder."""
    for klasor, yol in kaynaklar(kok):
        goreli = yol.relative_to(kok).as_posix()
        with open(yol, encoding="utf-8", errors="replace") as f:
            for no, satir in enumerate(f, 1):
                m = INCLUDE.match(satir)
                if m and m.group(1) in SEVIYE and m.group(1) != klasor:
                    yield klasor, m.group(1), goreli, no, satir.strip()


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
    return bulgular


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
