#!/usr/bin/env python3
"""The pairing wizard and the per-device sync settings page between two real programs.

Starts kavilo-sunucu on a loopback port of its own and two homes that the sync harness
finished as the setup scripts do, each with an account of its own on the server: A ("Ali
masası", its LAN services on 127.0.0.2) watching "Kamera" (two photos) and "Belgeler", and
B ("Veli masası", on 127.0.0.3) watching "Kamera", "Belgeler" and "Müzik"; each has a
pairing folder of its own. Both real kavilo programs run side by side under one X server (run under
xvfb-run), their accessibility trees on an AT-SPI bus of the walk's own; pyatspi finds the
widgets by their accessible names, xdotool clicks and types:

- the two pair as own devices from their devices pages, by A's invitation pasted on B;
- the wizard opens on both sides after the pairing; B skips it; on A "Kamera" is switched
  on, two-way, and finished: A stores Kamera two-way with backup on and the other folders
  off; B's setting for its own "Kamera" becomes two-way ("cift_yonlu", read with sqlite3);
  the quiet backup that follows brings A's photos to B;
- A stops and starts again watching "Müzik" as well; its device detail opens the settings
  page: "Belgeler" backed up and sent only to B, "Müzik" backed up with its direction never
  touched, saved: A stores Belgeler "sadece_giden" and Müzik "cift_yonlu", Wi-Fi only; B's
  log shows A's direction notice for "Belgeler" and B's row follows ("sadece_gelen" seen
  from B); no notice for "Müzik" reaches B;
- a JPEG copied into A's "Belgeler" lands in B's pairing folder.

The walk runs twice, light and then dark, with fresh homes; pictures of the wizard's pages
and of the settings page go to the output folder.

Usage: senkron_ayarlari_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

kg.erisim_oturumunda_calis()

import pyatspi  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

# Generous: the CI machine is small and busy.
SURE = 90
AKTARIM_SURESI = 240
CIHAZLAR = {
    "a": {"kimlik": "a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3"},
    "b": {"kimlik": "b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2"},
}
YERLER = {"a": (0, 0), "b": (1300, 0)}
KLASORLER = {"a": ["Kamera", "Belgeler"], "b": ["Kamera", "Belgeler", "Müzik"]}
KAMERA_FOTOLARI = ["kamera_kirmizi.jpg", "kamera_yesil.jpg"]
YENI_BELGE = "belge_mavi.jpg"
T = kg.METINLER


def kosucu(ev, ortam, *arg):
    r = subprocess.run([KOSUCU, arg[0], "--ev", ev, *arg[1:]], env=dict(ortam, QT_QPA_PLATFORM="offscreen"),
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit(f"kosucu {arg}: {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def hazirlayici(harf):
    """The home's own folders, watched, and its pairing folder beside them; A's camera photos."""
    c = CIHAZLAR[harf]

    def hazirla(ev, ortam):
        ek = []
        for ad in KLASORLER[harf]:
            os.makedirs(os.path.join(ev, ad))
            ek += ["--klasor", os.path.join(ev, ad)]
        if harf == "a":
            for i, (ad, renk) in enumerate(zip(KAMERA_FOTOLARI, ["red", "green"])):
                kg.exif_tarihli_jpeg(os.path.join(ev, "Kamera", ad), renk, f"2024:06:0{i + 1} 09:00:00")
        os.makedirs(os.path.join(ev, "Eslesme"))
        ek += ["--kok", os.path.join(ev, "Eslesme")]
        kosucu(ev, ortam, "kurulum", "--kimlik", c["kimlik"], "--ad", c["ad"], *ek)
        if harf == "a":
            kosucu(ev, ortam, "tara", "--kucukresim")

    return hazirla


def klasor_ayarlari(db, cihaz):
    """{folder's last path component: (direction, backup, Wi-Fi only)} of the settings that
    the database `db` holds for `cihaz` (the last row of a folder wins)."""
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=5) as c:
        satirlar = c.execute("SELECT k.yol, s.senkron_turu, s.otomatik_yedek, s.sadece_wifi FROM senkron_ayarlari s "
                             "JOIN klasorler k ON k.id = s.klasor_id WHERE s.cihaz_id = ? ORDER BY s.id",
                             (cihaz,)).fetchall()
    return {os.path.basename(yol): (yon, bool(oto), bool(wifi)) for yol, yon, oto, wifi in satirlar}


def ayar_bekle(db, cihaz, klasor, beklenen, aciklama):
    def tamam():
        try:
            return klasor_ayarlari(db, cihaz).get(klasor, (None,))[0] == beklenen
        except sqlite3.Error:
            return False

    son = time.time() + SURE
    while not tamam():
        if time.time() > son:
            try:
                simdiki = klasor_ayarlari(db, cihaz)
            except sqlite3.Error as e:
                simdiki = str(e)
            raise SystemExit(f"zaman aşımı: {aciklama}: {simdiki}")
        time.sleep(0.2)


def bulunanlar(kok, adlar):
    """{name: path} of the files named one of `adlar` anywhere under `kok`."""
    bulunan = {}
    for klasor, _, dosyalar in os.walk(kok):
        for ad in dosyalar:
            if ad in adlar:
                bulunan[ad] = os.path.join(klasor, ad)
    return bulunan


def ayni_bayt(bir, iki):
    with open(bir, "rb") as f, open(iki, "rb") as g:
        return f.read() == g.read()


def pencereler(t):
    try:
        return kg.xdo("search", "--onlyvisible", "--pid", t.program.p.pid).split()
    except subprocess.CalledProcessError:
        return []


def tam_ekran(t, baslik):
    """The X window of `t`'s full-screen page titled `baslik` (the wizard, the settings page:
    both carry the peer's name), or None while there is none. With no window manager the
    page keeps its own small size: it is laid over the side's main window (once)."""
    try:
        ids = kg.xdo("search", "--onlyvisible", "--pid", t.program.p.pid, "--name", "^" + re.escape(baslik) + "$")
    except subprocess.CalledProcessError:
        return None
    ids = [p for p in ids.split() if p != t.program.pencere.id]
    if not ids:
        return None
    p = ids[-1]
    if p not in t.yerlesen:
        t.yerlesen.add(p)
        x, y = t.yer
        kg.xdo("windowsize", p, 1280, 780)
        kg.xdo("windowmove", p, x, y)
        time.sleep(0.5)
    return p


def one_al(t, pencere):
    """Raises `pencere` over the other program's windows (no window manager stacks them)."""
    kg.xdo("windowraise", pencere)
    time.sleep(0.3)


def sayfa_resmi(t, ad, pencere):
    time.sleep(0.4)  # the page's slide and last frame, for the picture only
    one_al(t, pencere)
    t.resim(ad, pencere)


def kart_icinde(t, klasor, rol, aciklama, kok=None, ad=None):
    """The `rol` node inside the settings page's card of t's own folder `klasor`, found by its
    path line (the peer's folders of the same names have cards of their own)."""
    etiket = os.path.join(t.ev, klasor)

    def bul():
        e = t.erisim.bul(ad=etiket, rol=pyatspi.ROLE_LABEL, kok=kok)
        if e is None:
            return None
        return t.erisim.bul(ad=ad, rol=rol, kok=e.get_parent())

    return kg.bekle_deger(bul, SURE, f"{t.harf}: {aciklama}")


def isaretli(a):
    try:
        return a.get_state_set().contains(pyatspi.STATE_CHECKED)
    except Exception:
        return False


def sihirbaz(a, b):
    """B skips its wizard; A backs up Kamera two-way and finishes."""
    # B's wizard first: raised over A's, skipped on its first page.
    for t in (b, a):
        t.yerlesen = set()
        kg.bekle_deger(lambda: tam_ekran(t, (a if t is b else b).ad), SURE, f"{t.harf}: sihirbaz")
    pb = tam_ekran(b, a.ad)
    one_al(b, pb)
    sb = b.dialog(a.ad)
    atla = b.dugme(T["sihirbaz_atla"], kok=sb)
    b.tikla_bekle(atla, lambda: tam_ekran(b, a.ad) is None, "b: sihirbaz atlandı")

    pa = tam_ekran(a, b.ad)
    one_al(a, pa)
    sa = a.dialog(b.ad)
    a.bul("klasör sorusu", desen=re.escape(T["sihirbaz_kendim_soru"].split("{")[0]), rol=pyatspi.ROLE_LABEL, kok=sa)
    anahtar = a.bul("Kamera anahtarı", ad="Kamera", rol=pyatspi.ROLE_CHECK_BOX, kok=sa)
    for ad in KLASORLER["a"]:
        assert not isaretli(a.bul(f"{ad} anahtarı", ad=ad, rol=pyatspi.ROLE_CHECK_BOX, kok=sa)), ad
    sayfa_resmi(a, "sihirbaz_klasorler", pa)
    a.tikla_bekle(anahtar, lambda: isaretli(a.erisim.bul(ad="Kamera", rol=pyatspi.ROLE_CHECK_BOX, kok=sa) or anahtar),
                  "Kamera açık")
    # The card is made again with its direction segments; two-way is the one chosen.
    cift = a.bul("iki yönlü", ad=T["sihirbaz_yon_cift"], kok=sa)
    kg.bekle(lambda: isaretli(a.erisim.bul(ad=T["sihirbaz_yon_cift"], kok=sa) or cift), SURE, "a: iki yönlü seçili")
    a.tikla_bekle(a.erisim.bul(ad=T["sihirbaz_yon_cift"], kok=sa),
                  lambda: isaretli(a.erisim.bul(ad=T["sihirbaz_yon_cift"], kok=sa) or cift), "iki yönlü")
    sayfa_resmi(a, "sihirbaz_kamera_acik", pa)

    ozet = T["sihirbaz_ozet_baslik"]
    a.tikla_bekle(a.dugme(T["sihirbaz_ileri"], kok=sa),
                  lambda: a.erisim.bul(ad=ozet, rol=pyatspi.ROLE_LABEL, kok=sa) is not None, "özet")
    yedek_satiri = T["sihirbaz_ozet_yedek"].replace("{liste}", "Kamera")
    a.bul("özet satırı", ad=yedek_satiri, kok=sa)
    sayfa_resmi(a, "sihirbaz_ozet", pa)
    a.tikla_bekle(a.dugme(T["sihirbaz_bitir"], kok=sa), lambda: tam_ekran(a, b.ad) is None, "sihirbaz kapandı")

    ayar_bekle(a.db, b.kimlik, "Kamera", "cift_yonlu", "a: Kamera ayarı")
    ayarlar = klasor_ayarlari(a.db, b.kimlik)
    assert ayarlar["Kamera"][:2] == ("cift_yonlu", True), ayarlar
    assert ayarlar["Belgeler"][:2] == ("hicbiri", False), ayarlar
    ayar_bekle(b.db, a.kimlik, "Kamera", "cift_yonlu", "b: Kamera ayarı A'nın bildirimiyle")

    # The quiet backup after the wizard: A's camera photos reach B.
    kaynak = {ad: os.path.join(a.ev, "Kamera", ad) for ad in KAMERA_FOTOLARI}
    gelen = kg.bekle_deger(lambda: (lambda g: g if len(g) == len(kaynak) else None)(
        bulunanlar(b.ev, set(kaynak))), AKTARIM_SURESI, "b: A'nın Kamera fotoğrafları")
    for ad, yol in gelen.items():
        assert ayni_bayt(yol, kaynak[ad]), (yol, kaynak[ad])
    return gelen


def ayarlar_sayfasi(a, b):
    """A's settings page for B from its device detail: Belgeler sent only to B, Müzik backed
    up with its direction untouched; saved."""
    a.cihazlar_sekmesi()
    kg.bekle(lambda: a.eslesmis_mi(b), SURE, "a: B eşleşmişlerde")
    satir = a.satir(b.ad, "eşleşmiş " + b.ad)
    dugme_adi = T["rail_cihaz_ayarlari"]
    a.tikla_bekle(satir, lambda: a.erisim.bul(ad=dugme_adi, rol=pyatspi.ROLE_PUSH_BUTTON) is not None,
                  "cihaz ayrıntısı")
    a.tikla_bekle(a.dugme(dugme_adi), lambda: tam_ekran(a, b.ad) is not None, "ayarlar sayfası")
    pa = tam_ekran(a, b.ad)
    one_al(a, pa)
    sayfa = a.dialog(b.ad)
    oto = T["otomatik_yedekle_kisa"]
    kamera_once = sum(bool(re.search(re.escape(f'{a.ad} → "Kamera" yönü'), s)) for s in b.program.satirlar())
    for ad in ("Belgeler", "Müzik"):
        kutu = kart_icinde(a, ad, pyatspi.ROLE_CHECK_BOX, ad + " otomatik yedek", kok=sayfa, ad=oto)
        assert not isaretli(kutu), ad
    sayfa_resmi(a, "ayarlar", pa)

    kutu = kart_icinde(a, "Belgeler", pyatspi.ROLE_CHECK_BOX, "Belgeler otomatik yedek", kok=sayfa, ad=oto)
    a.tikla_bekle(kutu, lambda: kart_icinde(a, "Belgeler", pyatspi.ROLE_COMBO_BOX, "Belgeler yön", kok=sayfa)
                  is not None and isaretli(kart_icinde(a, "Belgeler", pyatspi.ROLE_CHECK_BOX, "Belgeler kutusu",
                                                        kok=sayfa, ad=oto)), "Belgeler otomatik yedek açık")
    # The direction list is a popup (out of the accessibility tree): opened by a click, its
    # third entry ("only to B") taken with the keyboard.
    yalniz_b = T["sadece_etiket"].replace("{etiket}", T["senkron_cihaza_yedekle"].replace("{cihaz}", b.ad))
    son = time.time() + SURE
    while True:
        yon = kart_icinde(a, "Belgeler", pyatspi.ROLE_COMBO_BOX, "Belgeler yön", kok=sayfa)
        if yon.get_name() == yalniz_b:
            break
        if time.time() > son:
            raise SystemExit("zaman aşımı: a: Belgeler yönü: " + repr(yon.get_name()))
        once = len(pencereler(a))
        a.erisim.tikla(yon)
        if kg.bekle_deger(lambda: len(pencereler(a)) > once or None, 10, "yön listesi", hata=False):
            time.sleep(0.3)
            a.resim("ayarlar_yon_listesi", pa)
            kg.xdo("key", "Home", "Down", "Down", "Return")
        kg.bekle_deger(lambda: kart_icinde(a, "Belgeler", pyatspi.ROLE_COMBO_BOX, "Belgeler yön", kok=sayfa)
                       .get_name() == yalniz_b or None, 5, "yön", hata=False)

    kutu = kart_icinde(a, "Müzik", pyatspi.ROLE_CHECK_BOX, "Müzik otomatik yedek", kok=sayfa, ad=oto)
    a.tikla_bekle(kutu, lambda: isaretli(kart_icinde(a, "Müzik", pyatspi.ROLE_CHECK_BOX, "Müzik kutusu",
                                                      kok=sayfa, ad=oto)), "Müzik otomatik yedek açık")
    sayfa_resmi(a, "ayarlar_secildi", pa)
    a.tikla_bekle(a.dugme(T["kaydet"], kok=sayfa), lambda: tam_ekran(a, b.ad) is None, "ayarlar kaydedildi")

    ayar_bekle(a.db, b.kimlik, "Belgeler", "sadece_giden", "a: Belgeler ayarı")
    ayar_bekle(a.db, b.kimlik, "Müzik", "cift_yonlu", "a: Müzik ayarı")
    ayarlar = klasor_ayarlari(a.db, b.kimlik)
    assert ayarlar["Belgeler"][:2] == ("sadece_giden", True), ayarlar
    assert ayarlar["Müzik"] == ("cift_yonlu", True, True), ayarlar
    assert ayarlar["Kamera"][:2] == ("cift_yonlu", True), ayarlar
    ayar_bekle(b.db, a.kimlik, "Belgeler", "sadece_gelen", "b: Belgeler ayarı A'nın bildirimiyle")
    bildirim = re.escape(f'LanSenkronSunucusu: {a.ad} → "Belgeler" yönü sadece_giden bildirildi')
    kg.bekle(lambda: b.program.son(bildirim), SURE, "b: Belgeler bildirimi günlükte")
    # The save's other notices (Kamera's once more) go beside it; one for Müzik would come
    # with them: a few seconds more without one.
    kamera = re.escape(f'{a.ad} → "Kamera" yönü')
    kg.bekle(lambda: sum(bool(re.search(kamera, s)) for s in b.program.satirlar()) >= kamera_once + 1, SURE,
             "b: Kamera bildirimi yeniden günlükte")
    son = time.time() + 3
    while time.time() < son:
        assert not b.program.son(re.escape(f'{a.ad} → "Müzik"')), "Müzik için bildirim gitti"
        time.sleep(0.2)
    assert "Müzik" not in klasor_ayarlari(b.db, a.kimlik), klasor_ayarlari(b.db, a.kimlik)


def gezinti(a, b, sunucu):
    a.baslat()
    b.baslat()
    for t in (a, b):
        t.cihazlar_sekmesi()
    for t, karsi in ((a, b), (b, a)):
        t.satir(karsi.ad, "ağda bulunan " + karsi.ad)
    kg.davetle_eslestir(a, b, T["cihazlar_kendi_cihazim"])
    katmanlar = [kg.cihaz_satirlari(t.db)[0][2] for t in (a, b)]
    assert katmanlar == [0, 0], katmanlar

    sihirbaz(a, b)

    # A again, now watching Müzik too (a folder that has no setting for B yet).
    a.bitir()
    os.makedirs(os.path.join(a.ev, "Müzik"))
    # The harness's setup writes its own account keys again: the server's are put back.
    tercihler = os.path.join(a.destek, "tercihler.json")
    with open(tercihler, encoding="utf-8") as f:
        hesap = {k: v for k, v in json.load(f)["degerler"].items() if k in ("kullanici_id", "kullanici_adi", "eposta")}
    kosucu(a.ev, a.ortam, "kurulum", "--kimlik", a.kimlik, "--ad", a.ad, "--klasor", os.path.join(a.ev, "Müzik"))
    for anahtar, deger in hesap.items():
        kg.tercih_yaz(tercihler, anahtar, deger)
    a.baslat()
    ayarlar_sayfasi(a, b)

    # A new photo in A's Belgeler goes to B's pairing folder.
    oncesi = set(bulunanlar(b.ev, {YENI_BELGE}))
    assert not oncesi, oncesi
    gecici = os.path.join(a.ev, "." + YENI_BELGE)
    kg.exif_tarihli_jpeg(gecici, "blue", "2024:06:10 12:00:00")
    os.replace(gecici, os.path.join(a.ev, "Belgeler", YENI_BELGE))
    gelen = kg.bekle_deger(lambda: bulunanlar(b.ev, {YENI_BELGE}).get(YENI_BELGE), AKTARIM_SURESI,
                           "b: yeni belge eşleşme klasöründe")
    kok = os.path.join(b.ev, "Eslesme") + os.sep
    assert gelen.startswith(kok), gelen
    assert ayni_bayt(gelen, os.path.join(a.ev, "Belgeler", YENI_BELGE)), gelen
    time.sleep(0.5)  # the last frame, for the pictures only
    a.resim("son")
    b.resim("son")


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_senkron_ayarlari_")
    sunucu, taraflar = None, []
    try:
        for tur, sonek in (("acik", ""), ("koyu", "_koyu")):
            klasor = os.path.join(kok, "sunucu_" + tur)
            os.makedirs(klasor)
            sunucu = Sunucu(SUNUCU, klasor)
            taraflar = [kg.EslesmeTarafi(KAVILO, KOSUCU, AG, CIKTI, h, CIHAZLAR[h], kok, sunucu, tur, sonek,
                                         "senkron_ayar_", YERLER[h], sure=SURE, hazirla=hazirlayici(h))
                        for h in ("a", "b")]
            try:
                kg.taraflarla_yuru(taraflar, gezinti, sunucu)
            finally:
                sunucu.durdur()
        print("tamam: sihirbaz ve ayarlar sayfası iki programda, açık ve koyu")
    except BaseException:
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-80:]))
        raise
    finally:
        for t in taraflar:
            t.bitir()
        if sunucu:
            sunucu.durdur()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
