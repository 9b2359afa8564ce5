#!/usr/bin/env python3
"""The kill test of the backup pass in its full size: a pass of 2,000 files whose receiving
program is SIGKILLed at 20 random moments, each followed by a restart, then a clean pass;
afterwards every file is there once and equal to its source, no partial file sits under a
final name, no copy took a " (n)" name and no row lacks its file
(tests/senkron_kosum/yedek_oldurme_testi.py, which `make test` runs with 200 files and 5
kills). Prints the test's verdict and its wall time.

Usage: lan_yedek_oldurme.py <kavilo_senkron_kosucu>
"""

import os
import subprocess
import sys
import time

TEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "senkron_kosum",
                    "yedek_oldurme_testi.py")

bas = time.perf_counter()
r = subprocess.run([sys.executable, TEST, sys.argv[1], "2000", "20"])
sure = time.perf_counter() - bas
print(f"yedekleme, 2000 dosya, 20 öldürme ve yeniden başlatma: {'hiçbir şey kaybolmadı' if r.returncode == 0 else 'BAŞARISIZ'}"
      f" ({sure:.1f} s)")
sys.exit(r.returncode)
