#!/usr/bin/env python3
"""After a failed ctest run: the last lines of each failed test's output, printed last.

A CI log is often read from its end; with many tests running side by side the output of
an early failure sits far above the summary. This prints, below the summary, up to
SATIR lines of the end of each failed test's output, read from ctest's own record
(Testing/Temporary/LastTest.log and LastTestsFailed.log in the build folder).

Usage: basarisiz_ozeti.py <build folder>
"""

import os
import re
import sys

SATIR = 60
EN_COK = 6


def main():
    gecici = os.path.join(sys.argv[1], "Testing", "Temporary")
    try:
        with open(os.path.join(gecici, "LastTestsFailed.log"), encoding="utf-8", errors="replace") as f:
            adlar = [s.strip().split(":", 1)[1] for s in f if ":" in s]
        with open(os.path.join(gecici, "LastTest.log"), encoding="utf-8", errors="replace") as f:
            kayit = f.read()
    except OSError:
        return
    ciktilar = {}
    for m in re.finditer(r"^\d+/\d+ Test: ([^\n]+)\n(.*?)^Output:\n-+\n(.*?)^<end of output>", kayit, re.M | re.S):
        ciktilar[m.group(1).strip()] = m.group(3)
    for ad in adlar[:EN_COK]:
        satirlar = ciktilar.get(ad, "").rstrip("\n").splitlines()
        print("\n==== %s: son %d satır ====" % (ad, min(SATIR, len(satirlar))))
        print("\n".join(satirlar[-SATIR:]))
    if len(adlar) > EN_COK:
        print("\n(%d başarısız test daha)" % (len(adlar) - EN_COK))


if __name__ == "__main__":
    main()
