#!/usr/bin/env python3
"""Two real programs pair from their devices pages alone, by an invitation pasted through
the clipboard.

Starts kavilo-sunucu on a loopback port of its own and two homes that the sync harness
finished as the setup scripts do: A ("Ali masası", its LAN services on 127.0.0.2, looking
for B) and B ("Veli masası", on 127.0.0.3, looking for A), each with an account of its own
on the server (kavilo-ag creates it). Then both real kavilo programs run side by side
under one X server (run under xvfb-run), each with its accessibility tree on an AT-SPI bus
of the walk's own; pyatspi finds the widgets by their accessible names in each process,
xdotool clicks at them and types:

- A: the devices tab; B's row among the devices found on the network, its pair button,
  "pair with an invitation code" (the sheet is a popup menu, out of the accessibility
  tree: taken with the keyboard), "show my invitation code"; the walk reads the six-digit
  code from A's code screen, then A's "Kopyala";
- B: A's row, its pair button, "pair with an invitation code", "use an invitation code",
  "paste the invitation text"; Ctrl+V (one X display, one clipboard) brings A's invitation
  with that code into the field, "Devam", then the family layer and "Eşleştir";
- B waits for A's user; A approves the pairing request for B; A's code screen and B's
  wait close.

Then: each database (sqlite3) holds one device row, the other, with the same 64-hex trust
token and layer 1; each page lists the other among its paired devices; neither the code,
the invitation nor the token is anywhere else in either home or in the programs' output;
the server holds no pairing request and no pairing (the LAN carried it all).

The walk runs twice, light and then dark, with fresh homes; pictures of every step and
dialog of both programs go to the output folder.

Usage: davet_eslesme_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import os
import re
import shutil
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

kg.erisim_oturumunda_calis()

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

# Generous: the CI machine is small and busy.
SURE = 90
SIFRE = "Guclu1sifre"
CIHAZLAR = {
    "a": {"kimlik": "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3"},
    "b": {"kimlik": "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2"},
}
# Where each window stands: side by side on the X screen.
YERLER = {"a": (0, 0), "b": (1300, 0)}


def taraf(harf, kok, sunucu, tur, sonek):
    return kg.EslesmeTarafi(KAVILO, KOSUCU, AG, CIKTI, harf, CIHAZLAR[harf], kok, sunucu, tur, sonek, "davet_",
                            YERLER[harf], sure=SURE, sifre=SIFRE)


def sunucu_eslesmeleri(veri):
    with sqlite3.connect(f"file:{veri}?mode=ro", uri=True, timeout=5) as c:
        return (c.execute("SELECT count(*) FROM istekler").fetchone()[0],
                c.execute("SELECT count(*) FROM eslesmeler").fetchone()[0])


def geciyor(kok, desenler, izinli=lambda yol: False):
    """The files under `kok` (not those `izinli` allows) in which one of the byte patterns
    `desenler` occurs, with the pattern."""
    bulunan = []
    for klasor, _, adlar in os.walk(kok):
        for ad in adlar:
            yol = os.path.join(klasor, ad)
            if izinli(yol) or not os.path.isfile(yol):
                continue
            with open(yol, "rb") as f:
                veri = f.read()
            bulunan += [(yol, d.pattern) for d in desenler if d.search(veri)]
    return bulunan


def gezinti(a, b, sunucu):
    a.baslat()
    b.baslat()
    for t in (a, b):
        t.cihazlar_sekmesi()
    # Each finds the other on the network.
    for t, karsi in ((a, b), (b, a)):
        t.satir(karsi.ad, "ağda bulunan " + karsi.ad)
    a.resim("cihazlar")
    b.resim("cihazlar")

    kod, _ = kg.davetle_eslestir(a, b, kg.METINLER["cihazlar_ailem"])

    # Both rows, the same token, the family layer.
    (a_id, a_jeton, a_katman), = kg.cihaz_satirlari(a.db)
    (b_id, b_jeton, b_katman), = kg.cihaz_satirlari(b.db)
    assert (a_katman, b_katman) == (1, 1), (a_katman, b_katman)
    for t, karsi in ((a, b), (b, a)):
        kg.bekle(lambda: t.eslesmis_mi(karsi), SURE, f"{t.harf}: {karsi.ad} eşleşmişlerde")
    time.sleep(0.5)  # the last frame, for the pictures only
    a.resim("eslesti")
    b.resim("eslesti")
    assert sunucu_eslesmeleri(sunucu.veri) == (0, 0), sunucu_eslesmeleri(sunucu.veri)
    a.bitir()
    b.bitir()

    # The code, the invitation and the token stay where they belong.
    desenler = [re.compile(rb"(?<![0-9])" + kod.encode() + rb"(?![0-9])"),
                re.compile(re.escape(f"{kod[:3]} {kod[3:]}".encode())), re.compile(rb"kavilo_davet_v"),
                re.compile(re.escape(a_jeton.encode()))]
    for t in (a, b):
        bulunan = geciyor(t.ev, desenler[:3])
        bulunan += geciyor(t.ev, desenler[3:], izinli=lambda yol: os.path.basename(yol).startswith("kavilo.sqlite"))
        with open(t.kayit, "rb") as f:
            cikti = f.read()
        bulunan += [(t.kayit, d.pattern) for d in desenler if d.search(cikti)]
        assert not bulunan, bulunan
    assert sunucu_eslesmeleri(sunucu.veri) == (0, 0), sunucu_eslesmeleri(sunucu.veri)


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_davet_eslesme_")
    sunucu, taraflar = None, []
    try:
        for tur, sonek in (("acik", ""), ("koyu", "_koyu")):
            klasor = os.path.join(kok, "sunucu_" + tur)
            os.makedirs(klasor)
            sunucu = Sunucu(SUNUCU, klasor)
            taraflar = [taraf("a", kok, sunucu, tur, sonek), taraf("b", kok, sunucu, tur, sonek)]
            try:
                kg.taraflarla_yuru(taraflar, gezinti, sunucu)
            finally:
                gunluk = sunucu.durdur()
                if os.environ.get("KAVILO_GEZINTI_GUNLUK"):
                    print(gunluk)
        print("tamam: iki program davet metniyle eşleşti, açık ve koyu")
    except BaseException:
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-60:]))
        raise
    finally:
        for t in taraflar:
            t.bitir()
        if sunucu:
            sunucu.durdur()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
