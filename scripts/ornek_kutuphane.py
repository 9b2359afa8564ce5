#!/usr/bin/env python3
"""Makes a demo library: what a person who has used the program for a while has, for the
pictures of the setup's introduction pages and for trying the program. Three homes under
one folder, one per device of the person and the family:

- masaustu/, this computer ("Çalışma masası" of the user "deniz"): in ~/Pictures
  landscapes drawn by ffmpeg over several days of June 2025 (the date in each file's name,
  as a camera writes it), a "Kamera" folder and the album "Albümler/Yaz" with its album
  file; in ~/Videos a clip with sound (its creation time in the movie header); in
  ~/Documents PDFs with text and a plain-text note; in ~/Music two recordings; the XDG user
  folders pointing there; a profile photo; setup finished (an account, the current
  agreement, the app password "Ornek-parola1"), the folders above watched; saved links
  (pages and a live stream); two paired devices with the folders' sync settings and
  automatic backup: the own laptop "Dizüstü" and the family's "Annemin telefonu" (of the
  user "annem"), reached over the LAN at 127.0.0.2 and 127.0.0.3;
- dizustu/ and annem/, those two devices: a few photos of their own, setup finished, this
  computer paired with the same trust token and layer, at 127.0.0.1.

Each home is scanned once with thumbnails, so a program starts on an indexed library.
`ortam(ad)` gives a program's environment for one of them (its LAN services on its own
address, finding the others), so all three can run at once and see each other; run them in
a network namespace of their own (scripts/tanitim_resimleri_yap.py does) to keep them off
every real network and other programs' ports. The program's own rows are written by the
sync harness (tests/senkron_kosum, `kavilo_senkron_kosucu`), with the program's code.

Usage: scripts/ornek_kutuphane.py KLASOR [--kosucu build/tests/kavilo_senkron_kosucu]
KLASOR must not exist or be empty.
"""

import argparse
import json
import os
import subprocess
import sys

KOK = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SIFRE = "Ornek-parola1"
# The person's devices, this computer first: its home's folder name, id, name, user, LAN
# address, its layer as the others see it, and its own photos' (day, count).
CIHAZLAR = [
    {"ev": "masaustu", "kimlik": "5a1c0de0000000000000000000000001", "ad": "Çalışma masası", "kullanici": "deniz",
     "adres": "127.0.0.1", "katman": 0},
    {"ev": "dizustu", "kimlik": "5a1c0de0000000000000000000000002", "ad": "Dizüstü", "kullanici": "deniz",
     "adres": "127.0.0.2", "katman": 0, "gunler": [(11, 4), (18, 5)]},
    {"ev": "annem", "kimlik": "5a1c0de0000000000000000000000003", "ad": "Annemin telefonu", "kullanici": "annem",
     "adres": "127.0.0.3", "katman": 1, "gunler": [(8, 3), (22, 5)]},
]
BAGLANTILAR = [
    ("sayfa", "https://tarifler.ornek.test/aksam-yemekleri", "Akşam yemeği tarifleri"),
    ("sayfa", "https://gezi.ornek.test/ege-koylari", "Ege'nin en güzel koyları"),
    ("sayfa", "https://haber.ornek.test/", "Günün haberleri"),
    ("canli", "http://tv.ornek.test/canli/yayin.m3u8", "Canlı yayın"),
    ("sayfa", "https://muzik.ornek.test/calma-listesi/yaz", "Yaz çalma listesi"),
]

# A landscape: the sky from `ust` to `alt`, a sun, two rows of hills (far and near);
# the colours as (r, g, b).
MANZARALAR = [
    {"ust": (250, 150, 120), "alt": (190, 110, 160), "gunes": (255, 220, 120), "uzak": (60, 110, 70),
     "yakin": (35, 80, 50)},
    {"ust": (90, 160, 230), "alt": (190, 225, 250), "gunes": (255, 245, 200), "uzak": (70, 140, 90),
     "yakin": (50, 115, 60)},
    {"ust": (20, 30, 70), "alt": (80, 70, 140), "gunes": (240, 240, 220), "uzak": (40, 50, 90),
     "yakin": (20, 25, 50)},
    {"ust": (120, 190, 235), "alt": (230, 240, 250), "gunes": (255, 250, 230), "uzak": (150, 160, 180),
     "yakin": (40, 100, 160)},
    {"ust": (255, 190, 90), "alt": (250, 120, 70), "gunes": (255, 240, 180), "uzak": (140, 80, 60),
     "yakin": (90, 50, 40)},
    {"ust": (150, 200, 170), "alt": (220, 240, 200), "gunes": (255, 255, 230), "uzak": (90, 150, 80),
     "yakin": (140, 110, 60)},
]
# (day, photos of that day, the album's folder or "") in June 2025, newest last.
GUNLER = [(2, 4, ""), (7, 5, ""), (14, 3, "Kamera"), (21, 6, "Albümler/Yaz"), (28, 5, ""), (30, 4, "Kamera")]


def calistir(*komut, **secenek):
    r = subprocess.run(list(komut), **secenek)
    if r.returncode != 0:
        raise SystemExit(f"olmadı ({r.returncode}): {' '.join(komut)}\n{r.stdout or ''}{r.stderr or ''}")


def manzara(yol, m, tohum, genislik=1200, yukseklik=900):
    """One landscape JPEG at `yol`; `tohum` moves the sun and the hills."""
    gx, gy, gr = 250 + (tohum * 173) % 700, 170 + (tohum * 97) % 220, 55 + (tohum * 31) % 40
    f1, f2 = tohum * 0.7, tohum * 1.3
    uzak = f"lt(Y,{int(yukseklik * 0.6)}+45*sin(X/{120 + tohum % 5 * 15}+{f1:.2f})+18*sin(X/37+{f2:.2f}))"
    yakin = f"lt(Y,{int(yukseklik * 0.77)}+28*sin(X/{85 + tohum % 3 * 20}+{f2:.2f}))"
    gunes = f"lt(hypot(X-{gx},Y-{gy}),{gr})"

    def kanal(i):
        ust, alt = m["ust"][i], m["alt"][i]
        return (f"if({uzak},if({gunes},{m['gunes'][i]},{ust}+({alt}-{ust})*Y/{int(yukseklik * 0.6)}),"
                f"if({yakin},{m['uzak'][i]},{m['yakin'][i]}))")

    calistir("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             f"color=c=black:s={genislik}x{yukseklik},format=rgb24", "-frames:v", "1", "-vf",
             f"geq=r='{kanal(0)}':g='{kanal(1)}':b='{kanal(2)}'", "-q:v", "3", yol)


def pdf(yol, baslik, satirlar):
    """A one-page PDF with a heading and a few lines of text (Helvetica)."""
    def kac(metin):
        return metin.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    akis = [f"BT /F1 22 Tf 60 760 Td ({kac(baslik)}) Tj ET"]
    for i, s in enumerate(satirlar):
        akis.append(f"BT /F1 12 Tf 60 {720 - 20 * i} Td ({kac(s)}) Tj ET")
    icerik = "\n".join(akis).encode("latin-1")
    nesneler = [b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
                b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>",
                b"<</Length %d>>stream\n" % len(icerik) + icerik + b"\nendstream",
                b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"]
    govde, yerler = b"%PDF-1.4\n", []
    for i, n in enumerate(nesneler, 1):
        yerler.append(len(govde))
        govde += b"%d 0 obj\n" % i + n + b"\nendobj\n"
    xref = len(govde)
    govde += b"xref\n0 %d\n0000000000 65535 f \n" % (len(nesneler) + 1)
    govde += b"".join(b"%010d 00000 n \n" % y for y in yerler)
    govde += b"trailer<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(nesneler) + 1, xref)
    with open(yol, "wb") as f:
        f.write(govde)


def tercih_yaz(yol, degerler):
    """Sets values in the program's preferences file (the program is not running): a text
    for a str, a number for an int."""
    with open(yol, encoding="utf-8") as f:
        d = json.load(f)
    d["degerler"].update({k: {"i": str(v)} if isinstance(v, int) else {"s": v} for k, v in degerler.items()})
    with open(yol, "w", encoding="utf-8") as f:
        json.dump(d, f, ensure_ascii=False)


def tercihler(ev):
    """The preferences file of the program in the home `ev`."""
    return os.path.join(ev, ".local/share/kavilo/tercihler.json")


def ortam(kok, cihaz):
    """The environment of the program of `cihaz` (an entry of CIHAZLAR) in its home under
    `kok`: its files there, its LAN services on its own address and looking for the others
    there, the offscreen platform, no signalling server."""
    ev = os.path.join(kok, cihaz["ev"])
    e = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
             XDG_CACHE_HOME=ev + "/.cache", QT_QPA_PLATFORM="offscreen", KAVILO_LAN_ADRESI=cihaz["adres"],
             KAVILO_KESIF_HEDEFI=",".join(c["adres"] for c in CIHAZLAR if c is not cihaz))
    for ad in ("KAVILO_SINYAL_URL", "KAVILO_SINYAL_CA", "KAVILO_AG_KOMUTLARI", "KAVILO_EKRAN_KOMUTLARI"):
        e.pop(ad, None)
    return e


def _klasorler(ev):
    klasorler = {ad: os.path.join(ev, ad) for ad in ("Pictures", "Videos", "Documents", "Music")}
    for k in klasorler.values():
        os.makedirs(k, exist_ok=True)
    os.makedirs(ev + "/.config", exist_ok=True)
    with open(ev + "/.config/user-dirs.dirs", "w", encoding="utf-8") as f:
        f.write("".join(f'XDG_{x}_DIR="$HOME/{ad}"\n' for x, ad in
                        (("PICTURES", "Pictures"), ("VIDEOS", "Videos"), ("DOCUMENTS", "Documents"),
                         ("MUSIC", "Music"), ("DOWNLOAD", "Downloads"), ("DESKTOP", "Desktop"))))
    return klasorler


def _medya(klasorler):
    """This computer's photos, clip, recordings and documents."""
    resimler = klasorler["Pictures"]
    sayac = 0
    for gun, adet, alt in GUNLER:
        hedef = os.path.join(resimler, alt) if alt else resimler
        os.makedirs(hedef, exist_ok=True)
        for i in range(adet):
            m = MANZARALAR[sayac % len(MANZARALAR)]
            manzara(os.path.join(hedef, f"IMG_202506{gun:02d}_{9 + i:02d}{(sayac * 7) % 60:02d}00.jpg"), m, sayac)
            sayac += 1
    with open(os.path.join(resimler, "Albümler", "Yaz", ".kavilo_album.json"), "w", encoding="utf-8") as f:
        f.write('{"v":1,"ad":"Yaz","olusturma":1750500000000,"sabitMi":false,"gun":"","kategorizeDisi":true}')

    calistir("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "mandelbrot=s=960x540:rate=25",
             "-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-t", "6", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", "-preset", "veryfast", "-c:a", "aac", "-shortest",
             "-metadata", "creation_time=2025-06-29T18:30:00Z",
             os.path.join(klasorler["Videos"], "VID_20250629_183000.mp4"))
    for i, (ad, hz) in enumerate((("Sabah kaydı", 330), ("Doğum günü şarkısı", 523))):
        calistir("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"sine=frequency={hz}:duration=4",
                 "-metadata", f"title={ad}", "-q:a", "6", os.path.join(klasorler["Music"], f"kayit_{i + 1}.mp3"))
    belgeler = klasorler["Documents"]
    pdf(os.path.join(belgeler, "Tatil planı.pdf"), "Tatil plani",
        ["1. gun: Izmir, Kordon boyu", "2. gun: Alacati ve Cesme", "3. gun: Efes antik kenti"])
    pdf(os.path.join(belgeler, "Fatura Haziran.pdf"), "Elektrik faturasi - Haziran 2025",
        ["Donem: 1-30 Haziran", "Tuketim: 214 kWh", "Toplam: 612,40 TL"])
    with open(os.path.join(belgeler, "Alışveriş listesi.txt"), "w", encoding="utf-8") as f:
        f.write("Ekmek\nPeynir\nDomates\nZeytinyağı\nÇay\n")
    # The documents' and recordings' dates: their modification time, from 24 June 2025.
    sonra = [os.path.join(belgeler, a) for a in sorted(os.listdir(belgeler))]
    sonra += [os.path.join(klasorler["Music"], a) for a in sorted(os.listdir(klasorler["Music"]))]
    for i, yol in enumerate(sonra):
        an = 1750755600 + i * 86400
        os.utime(yol, (an, an))


def _profil_fotografi(ev):
    """A drawn portrait as the program keeps the own profile photo (512 and 128 pixels)."""
    klasor = os.path.join(ev, ".local/share/kavilo/avatar")
    os.makedirs(klasor, exist_ok=True)
    bas = "lt(hypot(X-256,Y-200),95)"
    govde = "lt(hypot((X-256)/1.6,Y-520),150)"
    kanal = {"r": f"if({bas},240,if({govde},40,90))", "g": f"if({bas},190,if({govde},120,170))",
             "b": f"if({bas},150,if({govde},160,200))"}
    for ad, kenar in (("benim.jpg", 512), ("benim_sd.jpg", 128)):
        calistir("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=512x512,format=rgb24",
                 "-frames:v", "1", "-vf", f"geq=r='{kanal['r']}':g='{kanal['g']}':b='{kanal['b']}',scale={kenar}:{kenar}",
                 "-q:v", "3", os.path.join(klasor, ad))


def kur(kok, kosucu):
    """Fills the folder `kok` (new or empty) with the three homes."""
    os.makedirs(kok, exist_ok=True)
    if os.listdir(kok):
        raise SystemExit(f"boş değil: {kok}")
    bu = CIHAZLAR[0]
    for n, cihaz in enumerate(CIHAZLAR):
        ev = os.path.join(kok, cihaz["ev"])
        klasorler = _klasorler(ev)
        if cihaz is bu:
            _medya(klasorler)
        else:
            for gun, adet in cihaz["gunler"]:
                for i in range(adet):
                    tohum = 40 + n * 20 + gun + i
                    manzara(os.path.join(klasorler["Pictures"], f"IMG_202506{gun:02d}_{10 + i:02d}0000.jpg"),
                            MANZARALAR[tohum % len(MANZARALAR)], tohum)
        e = ortam(kok, cihaz)
        izlenen = sum((["--klasor", k] for k in klasorler.values()), [])
        calistir(kosucu, "kurulum", "--ev", ev, "--kimlik", cihaz["kimlik"], "--ad", cihaz["ad"], "--kok",
                 os.path.join(ev, "KAVILO"), "--sifre", SIFRE, *izlenen, env=e, capture_output=True, text=True)
        tercih_yaz(tercihler(ev), {"kullanici_adi": cihaz["kullanici"], "eposta": cihaz["kullanici"] + "@ornek.test"})
        # The pairings: this computer with each other device, one token per pair, the
        # layer the other device is in for this one.
        esler = [c for c in CIHAZLAR if c is not cihaz] if cihaz is bu else [bu]
        for es in esler:
            diger = es if cihaz is bu else cihaz
            calistir(kosucu, "hazirla", "--ev", ev, "--cihaz", es["kimlik"], "--token",
                     f"{CIHAZLAR.index(diger):x}" * 64, "--katman", str(diger["katman"]), "--ad", es["ad"],
                     "--kullanici", es["kullanici"], "--ip", es["adres"], "--oto", env=e, capture_output=True,
                     text=True)
        if cihaz is bu:
            _profil_fotografi(ev)
            for i, (tur, adres, baslik) in enumerate(BAGLANTILAR):
                calistir(kosucu, "baglanti", "--ev", ev, "--tarih", f"2025-06-{20 + i}T20:00:00", tur, adres, baslik,
                         env=e, capture_output=True, text=True)
        calistir(kosucu, "tara", "--ev", ev, "--kucukresim", env=e, capture_output=True, text=True)


def main():
    a = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a.add_argument("klasor")
    a.add_argument("--kosucu", default=os.path.join(KOK, "build", "tests", "kavilo_senkron_kosucu"))
    s = a.parse_args()
    if not os.access(s.kosucu, os.X_OK):
        sys.exit(f"yok: {s.kosucu} (önce derleyin: make build)")
    kur(os.path.abspath(s.klasor), s.kosucu)
    print("örnek kütüphane: " + ", ".join(os.path.join(os.path.abspath(s.klasor), c["ev"]) for c in CIHAZLAR))


if __name__ == "__main__":
    main()
