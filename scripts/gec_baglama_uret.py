#!/usr/bin/env python3
"""Writes the late-bound entry points of the application library's heavy libraries.

    gec_baglama_uret.py <output.cpp> <name>=<library file> ...

For each library, every function it exports (nm -D, types T and i, one entry per name)
becomes a small function of the same name, hidden inside the application library: it
jumps through a table slot, and while the slot is empty it goes to the shared resolver
(platform/gec_kitaplik.cpp), which opens the library by its soname on the first call of
any of its functions and fills the slot. The library is then not among the application
library's needed libraries, so the dynamic loader does not map and relocate it (and what
it needs) at every start. Data symbols get no entry: a data reference to one of these
libraries fails the load of the application library at once, in every test.

Without arguments after the output (a build for another architecture) the file holds
only the empty list. x86-64 only: the entry points are written in its assembly."""

import re
import subprocess
import sys

_AD = re.compile(r"[A-Za-z_][A-Za-z0-9_.$]*\Z")


def soname(dosya):
    cikti = subprocess.run(["objdump", "-p", dosya], check=True, capture_output=True, text=True).stdout
    for satir in cikti.splitlines():
        parca = satir.split()
        if len(parca) == 2 and parca[0] == "SONAME":
            return parca[1]
    raise SystemExit(f"gec_baglama_uret: {dosya}: SONAME yok")


def islevler(dosya):
    cikti = subprocess.run(["nm", "-D", "--defined-only", dosya], check=True, capture_output=True,
                           text=True).stdout
    adlar = set()
    for satir in cikti.splitlines():
        parca = satir.split()
        if len(parca) != 3 or parca[1] not in ("T", "i"):
            continue
        ad = parca[2].split("@", 1)[0]
        if _AD.match(ad):
            adlar.add(ad)
    return sorted(adlar)


def kitaplik_yaz(ad, dosya):
    adlar = islevler(dosya)
    satirlar = [f"// {soname(dosya)}: {len(adlar)} functions",
                f'extern "C" {{ __attribute__((visibility("hidden"))) void *kavilo_gec_tablo_{ad}[{len(adlar)}]; }}']
    konum, konumlar = 0, []
    for a in adlar:
        konumlar.append(konum)
        konum += len(a) + 1
    satirlar.append(f"static const char kAdlar_{ad}[] =")
    for a in adlar:
        satirlar.append(f'    "{a}\\0"')
    satirlar.append("    ;")
    satirlar.append(f"static const unsigned kKonumlar_{ad}[] = {{{', '.join(map(str, konumlar))}}};")
    satirlar.append(f'extern "C" {{ __attribute__((visibility("hidden"))) kavilo::GecKitaplik kavilo_gec_{ad} = '
                    f'{{"{soname(dosya)}", kAdlar_{ad}, kKonumlar_{ad}, {len(adlar)}, kavilo_gec_tablo_{ad}, {{}}, '
                    f"nullptr}}; }}")
    for i, a in enumerate(adlar):
        satirlar.append(f'asm(".text\\n.p2align 4\\n.globl {a}\\n.hidden {a}\\n.type {a}, @function\\n{a}:\\n'
                        f'endbr64\\nmovq kavilo_gec_tablo_{ad}+{8 * i}(%rip), %r11\\ntestq %r11, %r11\\njz 1f\\n'
                        f'jmp *%r11\\n1:\\nmovl ${i}, %r11d\\nleaq kavilo_gec_{ad}(%rip), %r10\\n'
                        f'jmp kavilo_gec_coz_giris\\n.size {a}, .-{a}");')
    return "\n".join(satirlar)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    cikti, kitapliklar = sys.argv[1], [a.split("=", 1) for a in sys.argv[2:]]
    govde = ["// Written by scripts/gec_baglama_uret.py at build time; not kept in the tree.",
             '#include "platform/gec_kitaplik.h"', ""]
    for ad, dosya in kitapliklar:
        govde.append(kitaplik_yaz(ad, dosya))
        govde.append("")
    liste = ", ".join(f"&kavilo_gec_{ad}" for ad, _ in kitapliklar)
    govde.append("namespace kavilo {")
    govde.append(f"GecKitaplik *const gecKitapliklar[] = {{{liste or 'nullptr'}}};")
    govde.append(f"const int gecKitaplikSayisi = {len(kitapliklar)};")
    govde.append("} // namespace kavilo")
    yeni = "\n".join(govde) + "\n"
    try:
        with open(cikti, encoding="utf-8") as f:
            if f.read() == yeni:
                return
    except FileNotFoundError:
        pass
    with open(cikti, "w", encoding="utf-8") as f:
        f.write(yeni)


if __name__ == "__main__":
    main()
