#!/usr/bin/env python3
"""Every symbol the program draws as text is in an installed font.

Collects the symbol characters (Unicode categories So, Sm and Sk beyond Latin-1, and any
unassigned or private-use one) of the string literals under app/ (with their \\uXXXX and
\\UXXXXXXXX escapes) and of the texts of assets/l10n/*.json, and looks each up in the
character sets of the fonts fontconfig knows (`fc-list`). A symbol no font has is drawn
as a missing-glyph box; the fonts that cover them are installed by
scripts/bagimliliklari_kur.sh.

Usage: simge_yazi_denetimi.py [repository root]. Exit 0 when every symbol is covered,
1 with the list of the others (and where each is used). With --liste first, prints the
symbols' code points in hexadecimal, one a line, and checks nothing (the widgets' tests
ask Qt's own font fall-back for each of them).
"""

import bisect
import json
import pathlib
import re
import subprocess
import sys
import unicodedata

_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
_ESCAPE = re.compile(r'\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})|\\(.)')


def _literal_text(body):
    """The characters of a C++ string literal's body, its Unicode escapes decoded."""
    out = []
    pos = 0
    for m in _ESCAPE.finditer(body):
        out.append(body[pos:m.start()])
        if m.group(1) or m.group(2):
            out.append(chr(int(m.group(1) or m.group(2), 16)))
        pos = m.end()
    out.append(body[pos:])
    return ''.join(out)


def is_symbol(ch):
    cp = ord(ch)
    if cp < 0x100:
        return False
    return unicodedata.category(ch) in ('So', 'Sm', 'Sk', 'Cn', 'Co')


def symbols_of(root):
    """{code point: [where it is used]}"""
    found = {}

    def add(text, where):
        for ch in text:
            if is_symbol(ch):
                found.setdefault(ord(ch), []).append(where)

    for path in sorted((root / 'app').rglob('*')):
        if path.suffix not in ('.cpp', '.h'):
            continue
        for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            if line.lstrip().startswith('//'):
                continue
            for m in _LITERAL.finditer(line):
                add(_literal_text(m.group(1)), f'{path.relative_to(root)}:{number}')
    for path in sorted((root / 'assets' / 'l10n').glob('*.json')):
        for key, value in json.loads(path.read_text(encoding='utf-8')).items():
            if isinstance(value, str):
                add(value, f'{path.relative_to(root)}: {key}')
    return found


def installed_coverage():
    """The code points some installed font has, as sorted, disjoint (first, last) ranges."""
    out = subprocess.run(['fc-list', '--format', '%{charset}\n'], capture_output=True, text=True, check=True).stdout
    ranges = []
    for line in out.splitlines():
        for part in line.split():
            first, _, last = part.partition('-')
            ranges.append((int(first, 16), int(last or first, 16)))
    merged = []
    for first, last in sorted(ranges):
        if merged and first <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(merged[-1][1], last))
        else:
            merged.append((first, last))
    return merged


def covered(cp, ranges):
    i = bisect.bisect_right(ranges, (cp, sys.maxunicode + 1)) - 1
    return i >= 0 and ranges[i][0] <= cp <= ranges[i][1]


def missing(root):
    ranges = installed_coverage()
    return {cp: where for cp, where in symbols_of(root).items() if not covered(cp, ranges)}


def main():
    args = sys.argv[1:]
    only_list = bool(args) and args[0] == '--liste'
    if only_list:
        args = args[1:]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    if only_list:
        for cp in sorted(symbols_of(root)):
            print(f'{cp:X}')
        return 0
    absent = missing(root)
    if not absent:
        return 0
    for cp, where in sorted(absent.items()):
        name = unicodedata.name(chr(cp), '?')
        print(f'U+{cp:04X} {name}: in no installed font; used at {", ".join(where[:3])}')
    return 1


if __name__ == '__main__':
    sys.exit(main())
