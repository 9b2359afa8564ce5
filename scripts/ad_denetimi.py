#!/usr/bin/env python3
"""The reserved-name check of the sources.

C++ reserves to the implementation every name that begins with an underscore and a
capital letter, and every name that holds a double underscore. This check refuses such a
name where our code declares it: a class, struct, union or enum, a macro, or a function
(declared or defined; a call is not a declaration). Comments and string literals are left
out. The findings end the check with exit code 1, one line each: the file, the line and
the name.

The names the platform asks a program to declare (feature-test macros, the sanitizers'
hooks) are allowed by name in IZINLI.

Usage: ad_denetimi.py [--kok DIR]   (DIR: the repository, by default the one this script
lives in)
"""

import argparse
import pathlib
import re
import sys

KLASORLER = ["app", "sunucu", "telvora", "tests", "host", "bench"]
UZANTILAR = {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"}

# Names our code may declare although their form is reserved: the system asks for them.
IZINLI = {
    "_GNU_SOURCE",
    "_DEFAULT_SOURCE",
    "_POSIX_C_SOURCE",
    "_XOPEN_SOURCE",
    "_FILE_OFFSET_BITS",
    "_LARGEFILE64_SOURCE",
    "__lsan_default_suppressions",
    "__asan_default_options",
    "__ubsan_default_options",
}

AD = r"[A-Za-z_][A-Za-z0-9_]*"
# A reserved form: an underscore and a capital first, or a double underscore anywhere.
AYRILMIS = re.compile(r"^(_[A-Z]|.*__)")

TUR = re.compile(r"\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)*(" + AD + ")")
MAKRO = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(" + AD + ")", re.M)
# A name before "(" with a type, "*", "&" or ">" before it (a qualified name is a call,
# or the definition of a member its class declares).
ISLEV = re.compile(r"(" + AD + r"|[*&>])\s*\b(" + AD + r")\s*\(")
# The compiler's own words of that form, used but never declared.
DERLEYICININ = re.compile(r"^(__attribute__|__declspec|__asm__|__typeof__|__extension__|__has_\w+|__builtin_\w+)$")
# Words before a name and "(" that make it a call or an expression, not a declaration.
CAGRI_ONU = {"return", "co_return", "co_yield", "co_await", "throw", "new", "delete", "else", "case", "sizeof",
             "alignof", "decltype", "typeid", "and", "or", "not", "if", "while", "for", "switch", "do", "goto",
             "static_assert", "noexcept", "requires"}


def yorumsuz(metin):
    """`metin` with comments and string and character literals blanked (lines kept)."""
    desen = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)

    def bosalt(m):
        return re.sub(r"[^\n]", " ", m.group(0))

    return desen.sub(bosalt, metin)


def _satir(metin, konum):
    return metin.count("\n", 0, konum) + 1


def dosya_bulgulari(yol, goreli):
    metin = yorumsuz(yol.read_text(encoding="utf-8", errors="replace"))
    bulgular = set()
    for m in TUR.finditer(metin):
        bulgular.add((m.start(1), m.group(1)))
    for m in MAKRO.finditer(metin):
        bulgular.add((m.start(1), m.group(1)))
    for m in ISLEV.finditer(metin):
        once, ad = m.group(1), m.group(2)
        if once in CAGRI_ONU:
            continue
        bulgular.add((m.start(2), ad))
    return sorted("%s:%d: reserved name %s" % (goreli, _satir(metin, konum), ad)
                  for konum, ad in bulgular if AYRILMIS.match(ad) and ad not in IZINLI and not DERLEYICININ.match(ad))


def denetle(kok):
    bulgular = []
    for klasor in KLASORLER:
        taban = kok / klasor
        if not taban.is_dir():
            continue
        for yol in sorted(taban.rglob("*")):
            if yol.suffix in UZANTILAR and yol.is_file():
                bulgular += dosya_bulgulari(yol, yol.relative_to(kok).as_posix())
    return bulgular


def main():
    ayrac = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ayrac.add_argument("--kok", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent)
    bulgular = denetle(ayrac.parse_args().kok)
    for b in bulgular:
        print(b)
    return 1 if bulgular else 0


if __name__ == "__main__":
    sys.exit(main())
