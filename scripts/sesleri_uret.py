#!/usr/bin/env python3
"""Synthesises the six notification sounds into assets/ses/.

Three short melodies ("bag", "halka", "kavusma"), each in two timbres: "marimba" (a
struck bar: a decaying sine with its fourth and tenth partials) and "ud" (a plucked
string by the Karplus-Strong method). 16-bit mono PCM at 22 050 Hz, each under 1.5 s.
The output is the same byte for byte at every run (the string's noise is seeded).

    python3 scripts/sesleri_uret.py [output folder]
"""

import math
import os
import random
import struct
import sys
import wave

ORNEK_HIZI = 22050
EN_UZUN_SN = 1.4

# Notes as (start in seconds, MIDI note, length in seconds).
EZGILER = {
    "bag": [(0.00, 76, 0.35), (0.14, 81, 0.55)],
    "halka": [(0.00, 72, 0.30), (0.11, 76, 0.30), (0.22, 79, 0.30), (0.33, 84, 0.60)],
    "kavusma": [(0.00, 79, 0.30), (0.16, 74, 0.30), (0.32, 81, 0.70)],
}


def frekans(nota):
    return 440.0 * 2.0 ** ((nota - 69) / 12.0)


def marimba(f, n):
    out = []
    for i in range(n):
        t = i / ORNEK_HIZI
        taban = math.exp(-t * 7.0) * math.sin(2 * math.pi * f * t)
        dort = 0.35 * math.exp(-t * 22.0) * math.sin(2 * math.pi * f * 3.932 * t)
        on = 0.12 * math.exp(-t * 45.0) * math.sin(2 * math.pi * f * 9.538 * t)
        vurus = min(1.0, t * 800.0)  # 1.25 ms attack, no click
        out.append(vurus * (taban + dort + on))
    return out


def ud(f, n, rng):
    periyot = max(2, int(round(ORNEK_HIZI / f)))
    tampon = [rng.uniform(-1.0, 1.0) for _ in range(periyot)]
    out = []
    onceki = 0.0
    for i in range(n):
        j = i % periyot
        deger = tampon[j]
        sonraki = tampon[(j + 1) % periyot]
        yeni = 0.996 * 0.5 * (deger + sonraki)
        tampon[j] = yeni
        # A light low-pass keeps the pluck soft.
        onceki = 0.6 * deger + 0.4 * onceki
        out.append(onceki)
    return out


def sentezle(ezgi, enstruman):
    toplam = int(EN_UZUN_SN * ORNEK_HIZI)
    karisim = [0.0] * toplam
    rng = random.Random(f"{ezgi}-{enstruman}")
    for bas, nota, uzunluk in EZGILER[ezgi]:
        n = min(int(uzunluk * ORNEK_HIZI), toplam - int(bas * ORNEK_HIZI))
        f = frekans(nota) if enstruman == "marimba" else frekans(nota - 12)
        parca = marimba(f, n) if enstruman == "marimba" else ud(f, n, rng)
        ilk = int(bas * ORNEK_HIZI)
        for i, d in enumerate(parca):
            # A short fade at the note's end.
            kalan = n - i
            if kalan < 400:
                d *= kalan / 400.0
            karisim[ilk + i] += d
    # Trim the silent tail, fade the last 20 ms, normalise to -3 dBFS.
    son = max((i for i, d in enumerate(karisim) if abs(d) > 1e-3), default=0) + 1
    karisim = karisim[:son]
    solma = int(0.02 * ORNEK_HIZI)
    for i in range(min(solma, len(karisim))):
        karisim[-1 - i] *= i / solma
    tepe = max(abs(d) for d in karisim) or 1.0
    olcek = 0.707 / tepe
    return [int(round(d * olcek * 32767)) for d in karisim]


def yaz(yol, ornekler):
    with wave.open(yol, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(ORNEK_HIZI)
        w.writeframes(b"".join(struct.pack("<h", o) for o in ornekler))


def main():
    klasor = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "ses")
    os.makedirs(klasor, exist_ok=True)
    for ezgi in EZGILER:
        for enstruman in ("marimba", "ud"):
            ornekler = sentezle(ezgi, enstruman)
            assert len(ornekler) < 1.5 * ORNEK_HIZI
            yaz(os.path.join(klasor, f"kavilo_ses_{ezgi}_{enstruman}.wav"), ornekler)


if __name__ == "__main__":
    main()
