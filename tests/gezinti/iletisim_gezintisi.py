#!/usr/bin/env python3
"""The conversation screen between two real programs, with real input events.

kavilo-sunucu on a loopback port of its own; two homes that the sync harness finished as
the setup scripts do, each with an account on the server: A ("ali", LAN on 127.0.0.2) and
B ("veli", LAN on 127.0.0.3), family, paired through the server by kavilo-ag before the
programs start (as in album_daveti_gezintisi); two photos in A's Pictures. Both real kavilo
programs run side by side under one X server (run under xvfb-run), each with its
accessibility tree on an AT-SPI bus of the walk's own; pyatspi finds the widgets by their
accessible names, xdotool clicks:

- A: the home's conversation strip, B's card (the strip's first): B's conversation;
- A, in the composer: the emoji panel's 😀 twice, the expression panel's `if_03`, the attach
  button ("Öğe seç", its menu taken with the keyboard: the gallery picker is not built, the
  file browser opens as a picker), Pictures, the two photos' pick buttons, "Ekle (2)", then
  "Gönder";
- B's database (sqlite3) then holds from A one `ifade` record `if_03`, one `emoji` record
  "😀😀" and two `oge` records waiting (`bekliyor`);
- A's records then read `ulasti` and, in a picture of A's screen, the photos' balloon's
  background (a strip between its left edge and its cells) is blue;
- B: the rail's devices entry, A's row, the device screen's conversation button; the
  photos' balloon's download button (the balloon's buttons carry the record id as their
  accessible description): B's two records `indirildi`, their files in B's home with the
  photos' bytes, A's two outgoing records `indirildi`, and A's photos' balloon is green;
- A: a right click on its photos' balloon, the sheet's "İki cihazdan da sil" (only the
  sender's sheet offers it): both sides' item records `silindi`, the expression's and the
  emoji's untouched;
- A minimised (simge_yoneticisi), B's conversation its open page, while B sends it one more
  photo with `kavilo --kisi ali/<A's device> --hemen`: A's database holds the incoming
  record, and A's read mark for B (`iletisim_okundu` in A's preferences) stays older than
  it; A's window mapped again and given the focus: the read mark moves past the record.

Pictures of each step go to the output folder. Skipped (77) without pyatspi or the AT-SPI
bus.

Usage: iletisim_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import colorsys
import hashlib
import json
import os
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
from simge_yoneticisi import SimgeYoneticisi  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

# Generous: the CI machine is small and busy.
SURE = 90
T = kg.METINLER
CIHAZLAR = {
    "a": {"kimlik": "a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3"},
    "b": {"kimlik": "b8b8b8b8b8b8b8b8b8b8b8b8b8b8b8b8", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2"},
}
YERLER = {"a": (0, 0), "b": (1300, 0)}
FOTOLAR = {"kirmizi.jpg": ("red", "2024:07:14 10:00:00"), "yesil.jpg": ("green", "2024:07:14 11:00:00")}
EMOJI = "\U0001F600"
IFADE = "if_03"
# A strip card of the home's conversation strip (IletisimBandi: kKartGenislik 88, kKartYukseklik 128).
KART_GENISLIK, KART_YUKSEKLIK = 88, 128


def taraf(harf, kok, sunucu):
    return kg.EslesmeTarafi(KAVILO, KOSUCU, AG, CIKTI, harf, CIHAZLAR[harf], kok, sunucu, "acik", "", "iletisim_",
                            YERLER[harf], sure=SURE)


def kayitlar(t, karsi):
    """(direction, type, content, status, file name, local path, id) of the records `t`
    holds with `karsi`, oldest first."""
    try:
        return kg.sorgula(t.db, "SELECT yon, tur, icerik, durum, dosya_adi, yerel_yol, id FROM iletisim_kayitlari "
                                "WHERE es_cihaz_id = ? ORDER BY zaman, id", karsi.kimlik)
    except sqlite3.Error:
        return []


def ogeler(t, karsi, yon):
    return [k for k in kayitlar(t, karsi) if k[1] == "oge" and k[0] == yon]


# Qt's buttons over AT-SPI: a checkable one (the composer's panel toggles, the expressions)
# reads as a check box.
DUGME_ROLLERI = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)


def dugmeler(e, ad):
    """The showing push buttons named `ad`, in tree order."""
    sonuc = []
    for d in e.hepsi():
        try:
            if d.get_name() == ad and d.get_role() in DUGME_ROLLERI:
                sonuc.append(d)
        except e.GLib.GError:
            pass
    return sonuc


def dugme(e, ad):
    l = dugmeler(e, ad)
    return l[0] if l else None


def tikla(e, d):
    """A real click at `d`; a node gone meanwhile is no error (the caller's wait tries again)."""
    if d is None:
        return
    try:
        e.tikla(d)
    except (e.GLib.GError, SystemExit):
        pass


def sohbet_acik(t):
    """`t` shows a conversation: its composer's send button and its timeline."""
    e = t.erisim
    return dugme(e, T["gonder"]) is not None and e.bul(ad=T["iletisim_baslik"], rol=pyatspi.ROLE_LIST) is not None


def bantan_sohbet(a, b):
    """A's home: the conversation strip (named as the conversations' title; no list), a
    click on its first card (B's, the only paired device): B's conversation opens."""
    e = a.erisim

    def serit():
        for d in e.hepsi():
            try:
                if d.get_name() == T["iletisim_baslik"] and d.get_role() not in (pyatspi.ROLE_LIST,
                                                                                 pyatspi.ROLE_PUSH_BUTTON):
                    x, y, w, h = e.kutu(d)
                    if w >= KART_GENISLIK and h >= KART_YUKSEKLIK // 2:
                        return d
            except e.GLib.GError:
                pass
        return None

    bant = kg.bekle_deger(serit, SURE, "a: ana sayfanın iletişim şeridi")
    time.sleep(0.5)  # the strip's first frame, for the picture only
    a.resim("anasayfa")

    def kart():
        d = serit() or bant
        try:
            x, y, w, h = e.kutu(d)
        except e.GLib.GError:
            return
        kg.xdo("mousemove", x + KART_GENISLIK // 2, y + min(h, KART_YUKSEKLIK) // 2, "click", 1)

    kg.yinele_bekle(kart, lambda: sohbet_acik(a), SURE, 8, "a: şeritteki b kartından sohbet")


def cip_sayisi(e, ad):
    """How many push buttons are named `ad` beside the one panel button of that name (the
    composer's strip puts a chip of the same accessible name for each pick)."""
    return len(dugmeler(e, ad)) - 1


def paneli_ac(e, dugme_adi, icerik_adi, aciklama):
    """The composer's panel toggle `dugme_adi` until a button `icerik_adi` of its panel shows."""
    kg.yinele_bekle(lambda: tikla(e, dugme(e, dugme_adi)), lambda: dugme(e, icerik_adi) is not None, SURE, 5,
                    aciklama)


def emojiler(a):
    e = a.erisim
    paneli_ac(e, T["iletisim_emoji"], EMOJI, "a: emoji paneli")
    for n in (1, 2):
        # The panel's button stands after the strip's chips in the tree (the strip is above).
        kg.yinele_bekle(lambda: tikla(e, dugmeler(e, EMOJI)[-1]), lambda: cip_sayisi(e, EMOJI) >= n, SURE, 6,
                        f"a: {n}. emoji")
    assert cip_sayisi(e, EMOJI) == 2, cip_sayisi(e, EMOJI)
    a.resim("emoji")


def ifade(a):
    e = a.erisim
    ad = T["iletisim_" + IFADE]
    paneli_ac(e, T["iletisim_ifade_birak"], ad, "a: ifade paneli")
    # Picked, the panel's row reads "…  ✓" and the strip shows a chip of the plain name.
    kg.yinele_bekle(lambda: tikla(e, dugme(e, ad)), lambda: dugme(e, ad + "  \u2713") is not None, SURE, 6,
                    "a: ifade " + IFADE)
    assert len(dugmeler(e, ad)) == 1, "a: ifade çipi"
    a.resim("ifade")


def secici_dugmesi(e, n):
    return dugme(e, f"{T['ekle']} ({n})")


def liste_ogesi(e, ad):
    for d in e.hepsi():
        try:
            if d.get_name() == ad and d.get_role() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL):
                return d
        except e.GLib.GError:
            pass
    return None


def fotograflar(a):
    """The attach button's menu (a popup, out of the tree: its first entry, the gallery,
    taken with the keyboard it grabs; it falls back to the file browser as a picker),
    Pictures, the photos' pick buttons (a grid card's top left corner), "Ekle (2)"."""
    e = a.erisim
    pid = a.program.p.pid
    son = time.time() + SURE
    while secici_dugmesi(e, 0) is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: a: dosya gezgini seçici olarak açılmadı")
        once = kg.Pencere.pencere_sayisi(pid)
        tikla(e, dugme(e, T["iletisim_oge_sec"]))
        if kg.bekle_deger(lambda: kg.Pencere.pencere_sayisi(pid) > once or None, 10, "ekle menüsü", hata=False):
            time.sleep(0.3)  # the menu's first frame, for the picture only
            a.resim("ekle_menusu")
            kg.xdo("key", "Down", "Return")
        kg.bekle_deger(lambda: secici_dugmesi(e, 0), 15, "seçici", hata=False)
    time.sleep(0.5)
    a.resim("secici")
    # Pictures from the start page, unless the picker opened in it.
    if not all(liste_ogesi(e, f) for f in FOTOLAR):
        # The start page names the watched Pictures by its shown name ("Resimler").
        kg.yinele_bekle(lambda: tikla(e, liste_ogesi(e, "Resimler") or liste_ogesi(e, "Pictures")),
                        lambda: all(liste_ogesi(e, f) for f in FOTOLAR), SURE, 8, "a: seçicide Pictures")
    for n, f in enumerate(sorted(FOTOLAR), 1):
        def sec(f=f):
            d = liste_ogesi(e, f)
            if d is None:
                return
            x, y, w, h = e.kutu(d)
            # KlasorGezginiEkrani::seciciDugmeAlani of a grid card: 24 px, 10 px in.
            kg.xdo("mousemove", x + 10 + 12, y + 10 + 12, "click", 1)
        kg.yinele_bekle(sec, lambda n=n: secici_dugmesi(e, n) is not None, SURE, 6, f"a: seçicide {f}")
    time.sleep(0.3)
    a.resim("secildi")
    kg.yinele_bekle(lambda: tikla(e, secici_dugmesi(e, 2)), lambda: secici_dugmesi(e, 2) is None and sohbet_acik(a),
                    SURE, 8, "a: Ekle (2)")
    # Back in the conversation: one chip a photo ("name · size").
    kg.bekle(lambda: all(e.bul(desen="^" + f.replace(".", r"\.") + "( |$)", rol=pyatspi.ROLE_PUSH_BUTTON)
                         for f in FOTOLAR), SURE, "a: bestecide iki fotoğraf çipi")
    a.resim("besteci_dolu")


def gonder(a, b):
    e = a.erisim
    acik = lambda: kg.durumda(dugme(e, T["gonder"]), pyatspi.STATE_SENSITIVE)  # noqa: E731
    kg.bekle(acik, SURE, "a: gönder düğmesi açık")
    # Sent, the composer is empty and its send button closed.
    kg.yinele_bekle(lambda: tikla(e, dugme(e, T["gonder"])), lambda: not acik(), SURE, 8, "a: gönder")


def b_aldi(a, b):
    def tamam():
        k = kayitlar(b, a)
        ifadeler = [(r[2], r[3]) for r in k if r[1] == "ifade" and r[0] == "gelen"]
        emoji = [r[2] for r in k if r[1] == "emoji" and r[0] == "gelen"]
        oge = [(r[4], r[3]) for r in ogeler(b, a, "gelen")]
        return (len(ifadeler) == 1 and ifadeler[0][0] == IFADE and emoji == [EMOJI * 2]
                and sorted(oge) == sorted((f, "bekliyor") for f in FOTOLAR))

    son = time.time() + SURE * 2
    while not tamam():
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: b: a'nın kayıtları: {kayitlar(b, a)} (a'da: {kayitlar(a, b)})")
        time.sleep(0.3)
    assert sorted(r[1] for r in kayitlar(b, a)) == ["emoji", "ifade", "oge", "oge"], kayitlar(b, a)


def indir(a, b):
    """B's conversation of A, the photos' balloon's download button (found by the record id
    it carries as its description): both sides' item records `indirildi`, the files in B's
    home with the photos' bytes."""
    kg.cihazdan_sohbet(b, a)
    e = b.erisim
    kimlikler = {r[6] for r in ogeler(b, a, "gelen")}

    def indir_dugmesi():
        for d in dugmeler(e, T["iletisim_indir"]):
            try:
                if d.get_description() in kimlikler:
                    return d
            except e.GLib.GError:
                pass
        return None

    kg.bekle_deger(indir_dugmesi, SURE, "b: balonun indir düğmesi")
    time.sleep(0.5)  # the balloon's first frame, for the picture only
    b.resim("balon")

    def indirildi():
        return (sorted(r[3] for r in ogeler(b, a, "gelen")) == ["indirildi"] * 2
                and sorted(r[3] for r in ogeler(a, b, "giden")) == ["indirildi"] * 2)

    kg.yinele_bekle(lambda: tikla(e, indir_dugmesi()),
                    lambda: indirildi() or all(r[3] != "bekliyor" for r in ogeler(b, a, "gelen")), SURE * 2, 20,
                    "b: indir")
    son = time.time() + SURE * 2
    while not indirildi():
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: indirildi: b: {ogeler(b, a, 'gelen')} a: {ogeler(a, b, 'giden')}")
        time.sleep(0.3)
    for _, _, _, _, ad, yol, _ in ogeler(b, a, "gelen"):
        assert yol and os.path.isfile(yol) and os.path.realpath(yol).startswith(os.path.realpath(b.ev)), (ad, yol)
        with open(yol, "rb") as f, open(os.path.join(a.resimler, ad), "rb") as g:
            assert hashlib.sha256(f.read()).digest() == hashlib.sha256(g.read()).digest(), (ad, yol)
    time.sleep(0.5)
    b.resim("indirildi")


def iki_taraftan_sil(a, b):
    """A's photos' balloon (its newest row: the files went after the expression and the
    emoji), a right click on it opens its sheet (altSayfaSec); "İki cihazdan da sil": A's
    and B's item records `silindi`, the expression's and the emoji's untouched. (Only the
    sender's sheet offers the deletion from both devices: an incoming balloon's offers
    "Benden sil" alone.)"""
    e = a.erisim
    ad = T["iletisim_iki_cihazdan_sil"]

    def sag_tik():
        satirlar = kg.balon_satirlari(a)
        if not satirlar:
            return
        try:
            x, y, w, h = e.kutu(satirlar[-1])
        except e.GLib.GError:
            return
        if w > 0 and h > 0:
            # An outgoing balloon stands 12 px in from the row's right: its photos' middle.
            kg.xdo("mousemove", x + w - 12 - 70, y + h // 2, "click", 3)

    kg.yinele_bekle(sag_tik, lambda: dugme(e, ad) is not None, SURE, 8, "a: balonun menüsü")
    time.sleep(0.5)  # the sheet's slide, for the picture only
    a.resim("sil_menusu")

    def silindi():
        return (sorted(r[3] for r in ogeler(a, b, "giden")) == ["silindi"] * 2
                and sorted(r[3] for r in ogeler(b, a, "gelen")) == ["silindi"] * 2)

    kg.yinele_bekle(lambda: tikla(e, dugme(e, ad)), lambda: dugme(e, ad) is None or silindi(), SURE, 8,
                    "a: iki cihazdan da sil")
    son = time.time() + SURE
    while not silindi():
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: silindi: a: {ogeler(a, b, 'giden')} b: {ogeler(b, a, 'gelen')}")
        time.sleep(0.3)
    for t, karsi in ((a, b), (b, a)):
        kalan = sorted((r[1], r[3]) for r in kayitlar(t, karsi) if r[1] != "oge")
        assert [k[0] for k in kalan] == ["emoji", "ifade"] and "silindi" not in [k[1] for k in kalan], (t.harf, kalan)
    time.sleep(0.5)
    a.resim("silindi")
    b.resim("silindi")


# An outgoing photos' balloon (IletisimBalonCizici::yerlesim): 12 px in from its row's
# right, 290 px wide for two photos, its top 4 px below the row's, its cells 6 px inside it.
BALON_KENAR, BALON_GENISLIK, BALON_UST, HUCRE_PAYI = 12, 290, 4, 6


def balon_zemini(a):
    """The pixels (r, g, b) of a 3 px wide strip of A's photos' balloon (the newest row):
    inside its left edge, in the 6 px between the edge and its cells, down the cells'
    height; None while the row is not there."""
    satirlar = kg.balon_satirlari(a)
    if not satirlar:
        return None
    try:
        x, y, w, h = a.erisim.kutu(satirlar[-1])
    except a.erisim.GLib.GError:
        return None
    if w <= 0 or h <= 100:
        return None
    sol = x + w - BALON_KENAR - min(BALON_GENISLIK, w - 2 * BALON_KENAR)
    ekran = os.environ.get("DISPLAY", ":99")
    r = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "3x60",
                        "-i", f"{ekran}+{sol + 2},{y + BALON_UST + HUCRE_PAYI + 20}", "-frames:v", "1",
                        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=False, capture_output=True)
    v = r.stdout
    if r.returncode != 0 or len(v) < 3 * 3 * 60:
        return None
    return [tuple(v[i:i + 3]) for i in range(0, 3 * 3 * 60, 3)]


def ton(renk):
    """(hue in degrees, saturation) of (r, g, b), as HSV reads them."""
    h, s, _ = colorsys.rgb_to_hsv(*(c / 255 for c in renk))
    return h * 360, s


def balon_renginde(a, alt, ust):
    """Every sampled pixel of A's photos' balloon is a saturated colour of hue in [alt, ust]
    (the balloon's gradient keeps its colour's hue: blue 1E88E5 near 208°, green 43A047
    near 123°; the window's white, the sending grey or the red photo's cell beside the
    strip would not pass)."""
    p = balon_zemini(a)
    return bool(p) and all(alt <= ton(c)[0] <= ust and ton(c)[1] > 0.3 for c in p)


def balon_rengi_bekle(a, b, alt, ust, aciklama):
    son = time.time() + SURE
    while not balon_renginde(a, alt, ust):
        if time.time() > son:
            p = balon_zemini(a) or []
            raise SystemExit(f"zaman aşımı: {aciklama}: balon zemini {sorted(set(p))[:6]} "
                             f"(ton {[round(ton(c)[0]) for c in p[:3]]}), a: {ogeler(a, b, 'giden')}")
        time.sleep(0.3)


def mavi_balon(a, b):
    """A's photos reached B (A's records `ulasti`): A's photos' balloon is blue."""
    son = time.time() + SURE
    while sorted(r[3] for r in ogeler(a, b, "giden")) != ["ulasti"] * 2:
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: a: kayıtlar ulaştı: {ogeler(a, b, 'giden')}")
        time.sleep(0.3)
    balon_rengi_bekle(a, b, 185, 235, "a: ulaşan fotoğrafların balonu mavi")
    a.resim("balon_mavi")


def yesil_balon(a, b):
    """B downloaded A's photos (A's records `indirildi`): A's photos' balloon is green."""
    assert sorted(r[3] for r in ogeler(a, b, "giden")) == ["indirildi"] * 2, ogeler(a, b, "giden")
    balon_rengi_bekle(a, b, 100, 150, "a: indirilen fotoğrafların balonu yeşil")
    a.resim("balon_yesil")


def okundu_izi(a, b):
    """A's read mark for B's conversation (ms): `iletisim_okundu` in A's preferences (a JSON
    object of conversation key, B's device id, to ms), else the marks' base
    `iletisim_okundu_taban`; None while the file cannot be read."""
    try:
        with open(os.path.join(a.destek, "tercihler.json"), encoding="utf-8") as f:
            d = json.load(f)["degerler"]
    except (OSError, ValueError, KeyError):
        return None
    izler = json.loads(d.get("iletisim_okundu", {}).get("s", "{}"))
    if b.kimlik in izler:
        return int(izler[b.kimlik])
    taban = d.get("iletisim_okundu_taban", {}).get("i")
    return int(taban) if taban else None


def simgedeyken_gelen(a, b):
    """A minimised (simge_yoneticisi, as in album_daveti_gezintisi), B's conversation its
    open page; B sends A one more photo with `kavilo --kisi ali/<A's device> --hemen`: A's
    database holds the incoming record and A's read mark for B stays older than it. A's
    window mapped again and given the focus (no window manager: what the desktop does on a
    click at its icon): the read mark moves past the record."""
    pid, pencere = a.program.p.pid, a.program.pencere.id
    simge = SimgeYoneticisi()
    try:
        kg.simge_durumuna_al(a, simge, SURE)
        foto = os.path.join(b.ev, "kum.jpg")
        kg.exif_tarihli_jpeg(foto, "yellow", "2024:07:15 10:00:00")
        kg.hemen_gonder(KAVILO, b, a, foto, SURE)

        def gelen():
            try:
                k = kg.sorgula(a.db, "SELECT zaman FROM iletisim_kayitlari WHERE es_cihaz_id = ? AND yon = 'gelen' "
                                     "AND tur = 'oge' AND dosya_adi = 'kum.jpg'", b.kimlik)
            except sqlite3.Error:
                return None
            return k[0][0] if k else None

        # The record's time is in seconds; an incoming record counts unread while its time in
        # ms is past the mark.
        zaman = kg.bekle_deger(gelen, SURE * 2, "a: simgedeyken b'nin fotoğrafının kaydı") * 1000
        time.sleep(1)  # a read mark written on the record's arrival would be in the file by now
        iz = kg.bekle_deger(lambda: okundu_izi(a, b), SURE, "a: okundu izi")
        assert iz < zaman, f"a: simgedeyken gelen kayıt okundu sayıldı (iz {iz}, kayıt {zaman})"
        assert kg.Pencere.pencere_sayisi(pid) == 0, "a: pencere kendiliğinden açıldı"

        def goster():
            kg.xdo("windowmap", pencere)
            kg.bekle(lambda: kg.Pencere.pencere_sayisi(pid) > 0, SURE, "a: pencere yeniden eşlendi")
            try:
                kg.xdo("windowfocus", pencere)
            except subprocess.CalledProcessError:
                pass

        kg.yinele_bekle(goster, lambda: (okundu_izi(a, b) or 0) >= zaman, SURE, 10,
                        f"a: pencere açılınca okundu izi kaydı geçti (iz {okundu_izi(a, b)}, kayıt {zaman})")
        assert sohbet_acik(a), "a: b'nin sohbeti açık değil"
        time.sleep(0.5)  # the conversation's frame, for the picture only
        a.resim("simgeden_sohbet")
    finally:
        simge.bitir()


def gezinti(a, b, sunucu):
    kg.aileyle_esles(AG, sunucu, a, b, SURE)
    for ad, (renk, tarih) in FOTOLAR.items():
        kg.exif_tarihli_jpeg(os.path.join(a.resimler, ad), renk, tarih)
    a.baslat()
    b.baslat()

    bantan_sohbet(a, b)
    a.resim("sohbet")
    emojiler(a)
    ifade(a)
    fotograflar(a)
    gonder(a, b)
    b_aldi(a, b)
    a.resim("gonderildi")
    mavi_balon(a, b)
    indir(a, b)
    a.resim("indirildi")
    yesil_balon(a, b)
    iki_taraftan_sil(a, b)
    simgedeyken_gelen(a, b)


def main():
    baslangic = time.time()
    kok = tempfile.mkdtemp(prefix="kavilo_iletisim_")
    sunucu, taraflar = None, []
    try:
        klasor = os.path.join(kok, "sunucu")
        os.makedirs(klasor)
        sunucu = Sunucu(SUNUCU, klasor)
        taraflar = [taraf(h, kok, sunucu) for h in "ab"]
        try:
            kg.taraflarla_yuru(taraflar, gezinti, sunucu)
        finally:
            gunluk = sunucu.durdur()
            if os.environ.get("KAVILO_GEZINTI_GUNLUK"):
                print(gunluk)
        print(f"tamam: sohbet ekranı: emoji, ifade, iki fotoğraf gönderildi (mavi), indirildi (yeşil), iki cihazdan "
              f"silindi, simgedeyken gelen okunmadı, pencere açılınca okundu "
              f"({time.time() - baslangic:.0f} sn)")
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
