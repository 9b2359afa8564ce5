#!/usr/bin/env python3
"""The home's conversations card walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home that the
sync harness finished as the setup scripts do (an account, the agreement, setup
complete). Before the start, sqlite3 writes two paired friends ("Masa" and "Zeynep")
and their conversation records into the program's database: Zeynep's are the newest, so
her card leads the strip. Then:

- the conversations card stands first on the home (its order as the home logs it);
- a click on the strip's first card opens Zeynep's conversation: the screen marks her
  last-opened time ("cihaz_son_acilma" in the preferences names her id, not Masa's);
- pictures of the home and of the conversation go to the output folder.

Usage: iletisim_karti_gezintisi.py <kavilo> <output folder> <kavilo_senkron_kosucu>
"""

import json
import os
import shutil
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The walks' helpers: the window, clicks and pictures.
import gezinti_ortak as kg  # noqa: E402

KAVILO, CIKTI, KOSUCU = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
MASA = "e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1"
ZEYNEP = "e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2"
# The first strip card of the conversations card in the home's first cell of a
# 1280×720 window (the strip lies above the card's title row, at the cell's top left).
ILK_KART = (66, 171)


class Program(kg.Program):
    def __init__(self, ev, ortam, ad):
        super().__init__(KAVILO, ev, ortam, os.path.join(CIKTI, f"iletisim_karti_gezinti_{ad}.log"), CIKTI,
                         "gezinti_iletisim_karti_")


def kayitlar_yaz(db):
    """Two trusted friends and their records; Zeynep's newest (times in seconds)."""
    simdi = int(time.time())
    with sqlite3.connect(db, timeout=10) as c:
        for kimlik, ad in ((MASA, "Masa"), (ZEYNEP, "Zeynep")):
            c.execute("INSERT INTO cihazlar (cihaz_id, ad, guven_token, katman) VALUES (?, ?, ?, 2)",
                      (kimlik, ad, "t-" + kimlik[:4]))
        satirlar = [("m1", MASA, "gelen", "indirildi", 1000, simdi - 7200),
                    ("z1", ZEYNEP, "gelen", "indirildi", 2000, simdi - 3600),
                    ("z2", ZEYNEP, "giden", "ulasti", 5000, simdi - 3500)]
        for kimlik, es, yon, durum, boyut, zaman in satirlar:
            c.execute("INSERT INTO iletisim_kayitlari (id, es_cihaz_id, yon, grup_id, tur, dosya_adi, boyut, durum, "
                      "zaman, guncelleme) VALUES (?, ?, ?, ?, 'oge', ?, ?, ?, ?, ?)",
                      (kimlik, es, yon, "g_" + kimlik, kimlik + ".jpg", boyut, durum, zaman, zaman))


def kartlar(program):
    m = program.son(r"Anasayfa: kartlar (\S+)")
    return m.group(1).split(",") if m else []


def son_acilma(tercihler):
    """The device ids of "cihaz_son_acilma" in the preferences file, or an empty set."""
    try:
        with open(tercihler, encoding="utf-8") as f:
            deger = json.load(f)["degerler"].get("cihaz_son_acilma")
    except (OSError, ValueError, KeyError):
        return set()
    if not deger:
        return set()
    metin = next(iter(deger.values())) if isinstance(deger, dict) else deger
    try:
        return set(json.loads(metin).keys())
    except (ValueError, AttributeError):
        return set()


def main():
    ev, _, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_iletisim_karti_", lambda resimler: None,
                                  ["kavilo.anasayfa.debug=true"])
    db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
    tercihler = os.path.join(ev, ".local/share/kavilo/tercihler.json")
    try:
        kg.turlar_goruldu(ev)
        kayitlar_yaz(db)
        program = Program(ev, ortam, "1")
        try:
            p = program.pencere
            kg.bekle(lambda: kartlar(program)[:1] == ["gelenler"], 60, "iletişim kartı ilk sırada")
            time.sleep(1.5)
            p.resim("anasayfa")
            assert ZEYNEP not in son_acilma(tercihler), son_acilma(tercihler)
            # The strip's first card: Zeynep's conversation opens (it marks her last opening).
            # A click that lands before the strip has its cards is tried again.
            son = time.time() + 60
            while ZEYNEP not in son_acilma(tercihler):
                if time.time() > son:
                    raise SystemExit(f"sohbet açılmadı: {son_acilma(tercihler)}")
                p.tikla(*ILK_KART)
                for _ in range(20):
                    if ZEYNEP in son_acilma(tercihler):
                        break
                    time.sleep(0.25)
            time.sleep(1.0)
            p.resim("sohbet")
            acilan = son_acilma(tercihler)
            print("cihaz_son_acilma:", sorted(acilan))
            assert MASA not in acilan, acilan
        finally:
            program.bitir()
        print("TAMAM: iletişim kartı gezintisi")
    finally:
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
