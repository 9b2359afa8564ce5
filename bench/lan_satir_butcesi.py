#!/usr/bin/env python3
"""The sync port under 24 held lines: 24 authenticated connections, each sending 250 MB of
a request line without its line feed, against one instance of the harness on loopback.
Prints the server's peak RSS beside its idle RSS before the load (aim: peak <= idle +
300 MB), and whether its own device was still served afterwards.

Usage: lan_satir_butcesi.py <kavilo_senkron_kosucu>
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "senkron_kosum"))
import saldiri_iki_surec_testi as t  # noqa: E402

t.KOSUCU = sys.argv[1]
t.Saldiri.setUpClass()
try:
    yuk = t.UzunSatirlar(t.Saldiri.sunucu.p.pid, t.Saldiri.token, 250)
    try:
        sonuc = t.Saldiri("test_2_uzun_satirlar_bellegi_doldurmaz").yokla(3, medya=False)
    finally:
        yuk.birak()
    hizmet = sum(1 for _, tamam, _ in sonuc if tamam)
    print(f"senkron portu, 24 tutulan satır x 250 MB: tepe RSS {yuk.tepe:.0f} MB, boşta {yuk.bos:.0f} MB "
          f"(tepe - boşta {yuk.tepe - yuk.bos:.0f} MB, hedef <= 300 MB; oran {yuk.tepe / yuk.bos:.2f}x); "
          f"eşleşmiş cihaz {hizmet}/{len(sonuc)} yanıt aldı")
finally:
    t.Saldiri.tearDownClass()
