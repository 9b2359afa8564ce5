#!/usr/bin/env python3
"""An album shared from its sharing screen and accepted in the conversation, and a pairing
request with a password from the people search answered in its balloon, all with real
input events.

kavilo-sunucu on a loopback port of its own; three homes that the sync harness finished as
the setup scripts do, each with an account on the server: A ("ali", LAN on 127.0.0.2) and
B ("veli", LAN on 127.0.0.3), family, paired through the server by kavilo-ag on the same
homes before the programs start; one photo in A's Pictures is scanned and sqlite3 puts it
in A's album "Tatil". Both real kavilo programs run side by side under one X server (run
under xvfb-run), each with its accessibility tree on an AT-SPI bus of the walk's own;
pyatspi finds the widgets by their accessible names, xdotool clicks:

- A: the home's albums card, the card "Tatil", its options button and (the menu is a
  popup, out of the tree: taken with the keyboard) "Paylaşıma aç"; on the sharing screen
  B's cover and "Kaydet". B's database then holds one waiting incoming album record
  named "Tatil", and A's own record of it reaches `ulasti`;
- B: the rail's devices entry, A's row, the device screen's conversation button; in the
  conversation the album balloon (its row found in the accessibility tree, its accept
  button where the balloon puts it) accepted with a click: A's record `indirildi` and A's
  sync setting for (B, the album) `goruntuleme` (sqlite3);
- once B's sync (on the LAN, the addresses stored as the LAN harnesses seed them) brought
  the shared copy "Tatil · @ali" with A's photo, a click on the balloon opens it;
- A closes the share from the sharing screen (B's cover again, "Kaydet"): B's record
  `kapatildi`, A's setting `yok`;
- A minimised (the walk's stand-in for a window manager's iconify, simge_yoneticisi: a
  desktop without a tray does the same when the window closes) while B sends it a photo
  with `kavilo --kisi ali/<A's device> --hemen`: A shows one notification, "@veli · …", and
  `dunstctl action 0` clicks it: A's window is mapped again, holds the X focus, its frame
  reads active over AT-SPI, and it shows B's conversation with the photo's balloon;
- three offers from B (B runs its tests' command reader for this, `teklif-gonder`): A
  shows one dialog, "3 medya", and one notification with actions; "Kabul Et" picked in
  dunst's action menu (`dunstctl context`, a chooser script in dmenu's place) closes the
  dialog, B hears "gonderildi" for each and the three files land in A's home;
- B ends and C ("cem", unpaired, LAN on 127.0.0.4) takes its place: its devices page's
  people search ("@ali": the field's menu taken with the keyboard), A's device among the
  results, the family layer and a pairing password. A holds one waiting request; on A's
  devices page C's conversation row, the request's balloon accepted: the password dialog
  takes a wrong password first ("Kalan deneme: 4", the request still waiting), then the
  right one. Both rows hold one 64-hex token, layer 1; C's outgoing record and A's
  incoming one are `indirildi`; C's search marks A's device paired and its conversation
  shows the balloon, which reads "Eşleşme kabul edildi" (the row's accessible name);
- a kavilo-ag D ("dana", unpaired) asks A with a password; A, started again in the dark
  theme, opens D's conversation from its devices page, gets the password wrong once
  ("Kalan deneme: 4"), cancels, and blocks D with the balloon's button: A's record
  `reddedildi`, D told so; D's next request is refused with no new record.

dunst runs on the walk's own session bus as the desktop's notification server (its popups
below the windows): B's notification names "Tatil" (a picture of the popup), A is told of
C's and of D's first request, and of nothing after D is blocked. Without dunst the walk
goes on and says so, leaving out the notification click and the offers. The balloons are
read as screen readers read them after each answer; B shows them again in the dark theme
(started again dark, then light).

Pictures of each step go to the output folder. Skipped (77) without pyatspi or the AT-SPI
bus.

Usage: album_daveti_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import json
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
    "a": {"kimlik": "a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3"},
    "b": {"kimlik": "b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2"},
    # Unpaired, and looking on the LAN at an address no one holds: its request goes through
    # the server.
    "c": {"kimlik": "c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5", "ad": "Cem masası", "adres": "127.0.0.4", "hesap": "cem",
          "karsi": "127.0.0.9"},
}
# C takes B's place once B is done.
YERLER = {"a": (0, 0), "b": (1300, 0), "c": (1300, 0)}
SIFRE = "Kumsal42"
# D: a headless client of the account "dana", unpaired, asking A with a password of its own.
D_KIMLIK = "d6d6d6d6d6d6d6d6d6d6d6d6d6d6d6d6"
D_SIFRE = "Liman77"
# The desktop's notification server on the walk's own bus (None without dunst).
BILDIRIM = None


def taraf(harf, kok, sunucu):
    return kg.EslesmeTarafi(KAVILO, KOSUCU, AG, CIKTI, harf, CIHAZLAR[harf], kok, sunucu, "acik", "", "album_daveti_",
                            YERLER[harf], sure=SURE)


def aileyle_esles(a, b, sunucu):
    kg.aileyle_esles(AG, sunucu, a, b, SURE)


def album_kayitlari(t, karsi):
    """(direction, status, name) of the album records `t` holds with `karsi`."""
    try:
        return kg.sorgula(t.db, "SELECT yon, durum, dosya_adi FROM iletisim_kayitlari WHERE tur = 'album' "
                                "AND es_cihaz_id = ?", karsi.kimlik)
    except sqlite3.Error:
        return None


def paylasilan_albumler(t):
    """The names of the shared copies of albums in `t`'s database."""
    try:
        return [r[0] for r in kg.sorgula(t.db, "SELECT ad FROM albumler WHERE paylasim_modu = 1")]
    except sqlite3.Error:
        return None


def izin(a, b, album):
    try:
        satir = kg.sorgula(a.db, "SELECT izin_turu FROM senkron_ayarlari WHERE cihaz_id = ? AND album_id = ? "
                                 "ORDER BY id DESC LIMIT 1", b.kimlik, album)
    except sqlite3.Error:
        return None
    return satir[0][0] if satir else None


def paylasim_ekrani(a):
    """A's sharing screen of "Tatil", from the home: the albums card, the album's card, its
    options button and the menu's second entry (the menu is a popup, out of the tree: its
    entries are taken with the keyboard it grabs; the screen that only that entry opens
    shows the choice was right)."""
    e = a.erisim
    if e.bul(ad="Tatil", rol=pyatspi.ROLE_FILLER) is None:
        kg.tikla_bekle(e, lambda: e.bul(ad=T["anasayfa_albumler"], rol=pyatspi.ROLE_FILLER),
                       lambda: e.bul(ad="Tatil", rol=pyatspi.ROLE_FILLER) is not None, "a: albümler", SURE)
    kart = a.bul("albüm kartı", ad="Tatil", rol=pyatspi.ROLE_FILLER)
    dugme = a.bul("albüm seçenekleri", ad=T["album_secenekler"], kok=kart)
    pid = a.program.p.pid
    ekran = lambda: e.bul(ad=B_AD)  # noqa: E731
    son = time.time() + SURE
    while ekran() is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: a: paylaşım ekranı")
        once = kg.Pencere.pencere_sayisi(pid)
        a.tikla_bekle(dugme, lambda: kg.Pencere.pencere_sayisi(pid) > once, "albüm menüsü")
        time.sleep(0.3)  # the menu's first frame, for the picture only
        a.resim("menu")
        kg.xdo("key", "Down", "Down", "Return")
        kg.bekle_deger(lambda: ekran(), 10, "paylaşım ekranı", hata=False)
    return ekran()


B_AD = CIHAZLAR["b"]["ad"]


def paylasimi_kaydet(a, ad):
    """On A's sharing screen: B's cover, then "Kaydet"; the screen closes."""
    e = a.erisim
    kapak = paylasim_ekrani(a)
    a.erisim.tikla(kapak)
    time.sleep(0.3)  # the cover's selection frame, for the picture only
    a.resim(ad)
    kaydet = a.dugme(T["kaydet"])
    a.tikla_bekle(kaydet, lambda: e.bul(ad=B_AD) is None, "paylaşım ekranı kapandı")


sohbet = kg.cihazdan_sohbet
balon_satirlari = kg.balon_satirlari
kabul_noktasi = kg.kabul_noktasi


def son_balon_okunan(t):
    """What screen readers read of `t`'s newest balloon (its row's accessible name)."""
    satirlar = balon_satirlari(t)
    try:
        return satirlar[-1].get_name() or "" if satirlar else ""
    except t.erisim.GLib.GError:
        return ""


def balon_okunur(t, metin, aciklama):
    kg.bekle(lambda: son_balon_okunan(t).endswith(metin), SURE, f"{t.harf}: balon: {metin!r} "
             f"(okunan: {son_balon_okunan(t)!r})")


def tema(t, koyu):
    """`t`'s theme for its next start: dark, else light."""
    kg.tercih_yaz(os.path.join(t.destek, "tercihler.json"), "tema_modu", {"i": "2" if koyu else "1"})


def yeniden_baslat(t, koyu, komutlar=False):
    t.bitir()
    tema(t, koyu)
    t.baslat(komutlar=komutlar)


def odak_durumu(t):
    """(the X window holding the keyboard focus, `t`'s main window, (role, name, showing,
    active) of each of `t`'s top-level nodes over AT-SPI): no window manager here, so the
    program's own activation sets the focus."""
    try:
        odak = int(kg.xdo("getwindowfocus"))
    except Exception:  # noqa: BLE001 (no focus yet)
        odak = None
    cerceveler = []
    try:
        u = t.erisim.uygulama
        for i in range(u.get_child_count()):
            c = u.get_child_at_index(i)
            if c is not None:
                cerceveler.append((c.get_role_name(), c.get_name(), kg.durumda(c, pyatspi.STATE_SHOWING),
                                   kg.durumda(c, pyatspi.STATE_ACTIVE)))
    except t.erisim.GLib.GError:
        pass
    return odak, int(t.program.pencere.id), cerceveler


def odakta(t):
    """`t`'s main window holds the focus and one of its showing top-level nodes reads
    active."""
    odak, pencere, cerceveler = odak_durumu(t)
    return odak == pencere and any(c[2] and c[3] for c in cerceveler)


def tepsiden_sohbet(a, b):
    """A minimised (a desktop without a tray: the window's close does the same); B sends A a
    photo with `kavilo --kisi ali/<A's device> --hemen`. A shows one notification, "@veli · …";
    `dunstctl action 0` clicks it: A's window is mapped again, holds the focus, reads
    active, and shows B's conversation with the photo's balloon."""
    if BILDIRIM is None:
        print("dunst yok: bildirim tıklaması yürünmedi")
        return
    onceki = len(BILDIRIM.gecmis())  # what showed so far read and closed
    pid, pencere = a.program.p.pid, a.program.pencere.id
    simge = SimgeYoneticisi()
    try:
        kg.simge_durumuna_al(a, simge, SURE)
        foto = os.path.join(b.ev, "kum.jpg")
        kg.exif_tarihli_jpeg(foto, "yellow", "2024:07:15 10:00:00")
        kg.hemen_gonder(KAVILO, b, a, foto, SURE)
        kg.bekle(lambda: BILDIRIM.gorunen() == 1, SURE, "a: fotoğraf bildirimi")
        time.sleep(0.5)  # the popup's first frame, for the picture only
        kg.ekran_resmi(os.path.join(CIKTI, "album_daveti_a_tepside_bildirim.png"), 1300, 600, 1300, 500)
        assert kg.Pencere.pencere_sayisi(pid) == 0, "a: pencere bildirimden önce açıldı"
        acildi = "Bildirim: sohbet açıldı: " + b.kimlik
        assert a.program.son(re.escape(acildi)) is None, acildi
        BILDIRIM.ctl("action", "0")
        kg.bekle(lambda: kg.Pencere.pencere_sayisi(pid) > 0 and int(pencere) not in simge.simgede, SURE,
                 "a: pencere öne geldi")
        if not kg.bekle_deger(lambda: odakta(a) or None, SURE, "", hata=False):
            raise SystemExit(f"zaman aşımı: a: pencere etkin (odak, pencere, çerçeve etkin: {odak_durumu(a)})")
        kg.bekle(lambda: a.program.son(re.escape(acildi)) is not None, SURE, "a: b'nin sohbeti açıldı")
        # B's conversation on top: its list, the photo's balloon the newest row.
        kg.bekle(lambda: a.erisim.bul(ad=T["iletisim_baslik"], rol=pyatspi.ROLE_LIST) is not None
                 and bool(balon_satirlari(a)), SURE, "a: sohbet listesi")
        # The photo's record in A's database; its balloon the newest row, below the album's.
        kg.bekle(lambda: ("gelen", "kum.jpg") in fotograf_kayitlari(a, b), SURE, "a: fotoğraf kaydı")
        kg.bekle(lambda: son_balon_okunan(a) and not son_balon_okunan(a).endswith(T["iletisim_album_kapatildi"]),
                 SURE, f"a: fotoğraf balonu ({son_balon_okunan(a)!r})")
        time.sleep(0.5)  # the conversation's first frame, for the picture only
        a.resim("bildirimden_sohbet")
        gecmis = BILDIRIM.gecmis()
        [bildirim] = gecmis[:len(gecmis) - onceki]
        assert bildirim["summary"].startswith("@" + b.hesap), bildirim
    finally:
        simge.bitir()


def fotograf_kayitlari(t, karsi):
    """(direction, file name) of the item records `t` holds with `karsi`."""
    try:
        return kg.sorgula(t.db, "SELECT yon, dosya_adi FROM iletisim_kayitlari WHERE tur = 'oge' AND es_cihaz_id = ?",
                          karsi.kimlik)
    except sqlite3.Error:
        return []


def bildirimden_teklif(a, b):
    """Three offers from B (its command reader's `teklif-gonder`): A shows one dialog,
    "3 medya", and one notification with actions; "Kabul Et" chosen in dunst's menu accepts
    all three (they land in A's home, B hears "gonderildi" for each) and closes the
    dialog."""
    if BILDIRIM is None:
        print("dunst yok: teklif bildirimi yürünmedi")
        return
    teklifler = []
    for i, renk in enumerate(("red", "green", "purple")):
        yol = os.path.join(b.ev, f"teklif{i}.jpg")
        kg.exif_tarihli_jpeg(yol, renk, f"2024:07:16 10:0{i}:00")
        teklifler.append(yol)
    boyutlar = {os.path.basename(y): os.path.getsize(y) for y in teklifler}
    assert BILDIRIM.gorunen() == 0, BILDIRIM.gecmis()
    b.program.komut(f"teklif-gonder {a.kimlik} " + " ".join(teklifler))
    baslik = "Dosya Gönderme İsteği"
    dialog = a.dialog(baslik)
    a.bul("3 medya", desen=r"\b3 medya\b", kok=dialog)
    kg.bekle(lambda: BILDIRIM.gorunen() == 1, SURE, "a: teklif bildirimi")
    time.sleep(0.5)  # the dialog's and the popup's first frames, for the pictures only
    a.resim("teklif_dialogu")
    kg.ekran_resmi(os.path.join(CIKTI, "album_daveti_a_teklif_bildirimi.png"), 1300, 600, 1300, 500)
    menu = BILDIRIM.sec("Kabul")
    assert any("Kabul" in s and "3 öğe" in s for s in menu), menu
    kg.bekle(lambda: a.erisim.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG) is None, SURE, "a: teklif dialogu kapandı")
    sonuc = kg.bekle_deger(lambda: b.program.olaylar("teklifSonuc") or None, SURE * 2, "b: teklif sonucu")
    assert sonuc[-1]["sonuclar"] == ["gonderildi"] * 3, sonuc

    def alinanlar():
        return {f: os.path.getsize(os.path.join(k, f)) for k, _, l in os.walk(a.ev) for f in l
                if f in boyutlar and ".kavilo" not in k}

    kg.bekle(lambda: alinanlar() == boyutlar, SURE, f"a: teklif dosyaları ({alinanlar()})")
    teklif_bildirimleri = [n for n in BILDIRIM.gecmis() if "3 öğe" in n.get("summary", "")]
    assert len(teklif_bildirimleri) == 1, teklif_bildirimleri


def bildirim_bekle(kosul, aciklama):
    """The notifications of KAVILO dunst holds once one meeting `kosul` (fields to bool)
    shows; its popup pictured first. Nothing to wait for without dunst."""
    if BILDIRIM is None:
        return []
    son = time.time() + SURE
    while True:
        if BILDIRIM.gorunen() > 0:
            bulunan = BILDIRIM.gecmis()
            if any(kosul(n) for n in bulunan):
                return bulunan
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: bildirim: {aciklama}: {BILDIRIM.gecmis() if BILDIRIM else None}")
        time.sleep(0.2)


def bildirim_metni(n):
    return n.get("summary", "") + "\n" + n.get("body", "")


def gezinti(a, b, c, sunucu):
    aileyle_esles(a, b, sunucu)
    # One photo in A's watched folder, scanned, and the album "Tatil" holding it.
    kg.exif_tarihli_jpeg(os.path.join(a.resimler, "deniz.jpg"), "blue", "2024:07:14 10:00:00")
    kg.kosucu_calistir(KOSUCU, a.ev, "tara", "--kucukresim")
    with sqlite3.connect(a.db, timeout=10) as db:
        album = db.execute("INSERT INTO albumler (ad, olusturma_tarihi) VALUES ('Tatil', ?)",
                          (int(time.time() * 1000),)).lastrowid
        (uuid,), = db.execute("SELECT uuid FROM ogeler").fetchall()
        db.execute("INSERT INTO album_ogeler (album_id, oge_uuid) VALUES (?, ?)", (album, uuid))
    a.baslat()
    b.baslat()

    # A shares "Tatil" with B from the sharing screen.
    paylasimi_kaydet(a, "paylasim_secildi")
    kg.bekle(lambda: album_kayitlari(b, a) == [("gelen", "bekliyor", "Tatil")], SURE, "b: albüm daveti")
    # B's notification names the album (a picture of dunst's popup, bottom right).
    if BILDIRIM is not None:
        kg.bekle(lambda: BILDIRIM.gorunen() > 0, SURE, "b: davet bildirimi görünüyor")
        time.sleep(0.5)  # the popup's first frame, for the picture only
        kg.ekran_resmi(os.path.join(CIKTI, "album_daveti_dunst_bildirimi.png"), 1300, 800, 1300, 300)
    bildirim_bekle(lambda n: "Tatil" in n.get("body", "") and n.get("summary", "").startswith("@" + a.hesap),
                   "b: albüm daveti")
    kg.bekle(lambda: album_kayitlari(a, b) == [("giden", "ulasti", "Tatil")], SURE, "a: davet ulaştı")
    assert izin(a, b, album) in (None, "yok"), izin(a, b, album)
    a.resim("paylasildi")

    # B accepts in the conversation's balloon.
    sohbet(b, a)
    b.resim("davet_balonu")

    def kabul_edildi():
        return album_kayitlari(a, b) == [("giden", "indirildi", "Tatil")]

    son = time.time() + SURE
    while not kabul_edildi():
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: b: kabul: {album_kayitlari(a, b)} / {album_kayitlari(b, a)}")
        nokta = kabul_noktasi(b)
        if nokta is not None:
            kg.xdo("mousemove", *nokta, "click", 1)
        kg.bekle_deger(lambda: kabul_edildi() or None, 15, "kabul", hata=False)
    kg.bekle(lambda: album_kayitlari(b, a) == [("gelen", "indirildi", "Tatil")], SURE, "b: kabul edildi")
    kg.bekle(lambda: izin(a, b, album) == "goruntuleme", SURE, "a: izin görüntüleme")
    balon_okunur(b, T["iletisim_album_kabul_edildi"], "kabul edildi")
    time.sleep(0.5)  # the balloon's new frame, for the picture only
    b.resim("kabul_edildi")

    # Once B's sync brought the shared copy, a tap on the balloon opens it.
    kopya = "Tatil · @" + a.hesap
    kg.bekle(lambda: paylasilan_albumler(b) == [kopya], SURE, "b: paylaşılan kopya")
    # Open: the copy's title shows, which nothing on B showed before the click.
    acildi = lambda: b.erisim.bul(ad=kopya) is not None  # noqa: E731
    assert not acildi(), "b: kopyanın adı dokunmadan görünüyor"
    son = time.time() + SURE
    while not acildi():
        if time.time() > son:
            raise SystemExit("zaman aşımı: b: paylaşılan albüm açılmadı")
        satirlar = balon_satirlari(b)
        if satirlar:
            x, y, w, h = b.erisim.kutu(satirlar[-1])
            # The balloon's album icon, clear of its buttons.
            if w > 0 and h > 0:
                kg.xdo("mousemove", x + 12 + 38, y + 38, "click", 1)
        kg.bekle_deger(lambda: acildi() or None, 15, "paylaşılan albüm", hata=False)
    time.sleep(0.5)  # the album's first frame, for the picture only
    b.resim("paylasilan_album")
    # The same balloon in the dark theme: B started again dark, its conversation opened.
    yeniden_baslat(b, True)
    sohbet(b, a)
    balon_okunur(b, T["iletisim_album_kabul_edildi"], "kabul edildi (koyu)")
    time.sleep(0.5)
    b.resim("kabul_edildi_koyu")

    # A closes the share: B's cover deselected and saved.
    paylasimi_kaydet(a, "paylasim_kapaniyor")
    kg.bekle(lambda: album_kayitlari(b, a) == [("gelen", "kapatildi", "Tatil")], SURE, "b: kapatıldı")
    kg.bekle(lambda: izin(a, b, album) == "yok", SURE, "a: izin yok")
    balon_okunur(b, T["iletisim_album_kapatildi"], "kapatıldı (koyu)")
    time.sleep(0.5)
    b.resim("kapatildi_koyu")
    # Light again, B with the tests' command reader for the offers below.
    yeniden_baslat(b, False, komutlar=True)
    sohbet(b, a)
    balon_okunur(b, T["iletisim_album_kapatildi"], "kapatıldı")
    time.sleep(0.5)
    b.resim("kapatildi")

    # A in the tray; B's photo brings a notification whose click brings A forward on B's
    # conversation; B's offers bring A's dialog, answered from the notification's menu.
    tepsiden_sohbet(a, b)
    bildirimden_teklif(a, b)
    b.bitir()

    # C asks A through its devices page, with a password; A answers in the balloon.
    c.baslat()
    sifreli_istek(a, c)
    istegi_kabul_et(a, c)
    kg.bekle(lambda: eslesme_kayitlari(c) == [("giden", "indirildi")], SURE, "c: istek kabul edildi")
    kg.bekle(lambda: eslesme_kayitlari(a) == [("gelen", "indirildi")], SURE, "a: istek kabul edildi")
    kg.bekle(lambda: c.kimlik in [r[0] for r in kg.cihaz_satirlari(a.db)] and len(kg.cihaz_satirlari(c.db)) == 1,
             SURE, "a ve c'de cihaz satırı")
    (c_id, c_jeton, c_katman), = kg.cihaz_satirlari(c.db)
    [(a_jeton, a_katman)] = [(j, k) for i, j, k in kg.cihaz_satirlari(a.db) if i == c.kimlik]
    assert c_id == a.kimlik, c_id
    assert re.fullmatch(r"[0-9a-f]{64}", c_jeton) and c_jeton == a_jeton, (c_jeton, a_jeton)
    assert (a_katman, c_katman) == (1, 1), (a_katman, c_katman)
    # C's search marks A's device paired; it opens the device screen, whose conversation
    # button shows C's balloon of its request (accepted, as its record says).
    e = c.erisim
    sohbet_adi = T["iletisim_baslik"]
    sonuc = c.bul("eşleşmiş sonuç", ad=a.ad + "  ✔", rol=pyatspi.ROLE_PUSH_BUTTON)
    c.tikla_bekle(sonuc, lambda: e.bul(ad=sohbet_adi, rol=pyatspi.ROLE_PUSH_BUTTON) is not None, "cihaz ekranı")
    kg.tikla_bekle(e, lambda: e.bul(ad=sohbet_adi, rol=pyatspi.ROLE_PUSH_BUTTON),
                   lambda: bool(balon_satirlari(c)), "c: sohbet", SURE)
    balon_okunur(c, T["iletisim_eslesme_kabul_edildi"], "eşleşme kabul edildi")
    time.sleep(0.5)  # the balloon's first frame, for the picture only
    c.resim("eslesme_kabul_edildi")
    a.resim("eslesti")

    # D asks A with a password; A, now dark, gets it wrong once in the balloon, gives up
    # and blocks D there. D's next request leaves no record and no notification.
    engellenen_istek(a, sunucu)


def eslesme_kayitlari(t):
    """(direction, status) of the pairing records `t` holds."""
    try:
        return kg.sorgula(t.db, "SELECT yon, durum FROM iletisim_kayitlari WHERE tur = 'eslesme'")
    except sqlite3.Error:
        return None


def sifreli_istek(a, c):
    """C's people search on its devices page: "@ali", A's device among the results, the
    family layer and a pairing password; A's conversation of C then holds the waiting
    request."""
    c.cihazlar_sekmesi()
    e = c.erisim
    arama = c.bul("arama alanı", ad=T["cihazlar_arama_ipucu"], rol=pyatspi.ROLE_TEXT)
    # A click into the empty field opens its menu (a popup, out of the tree: taken with
    # the keyboard it grabs); its first entry, the people search, puts "@" in the field
    # and the keyboard there.
    pid = c.program.p.pid
    son = time.time() + SURE
    while e.metin(arama) != "@":
        if time.time() > son:
            raise SystemExit("zaman aşımı: c: kişi araması: " + e.metin(arama))
        once = kg.Pencere.pencere_sayisi(pid)
        e.klavye_ver(arama)
        if kg.bekle_deger(lambda: kg.Pencere.pencere_sayisi(pid) > once or None, 10, "arama menüsü", hata=False):
            kg.xdo("key", "Down", "Return")
        kg.bekle_deger(lambda: e.metin(arama) == "@" or None, 10, "@", hata=False)
    kg.xdo("type", "--delay", "15", a.hesap)
    cihaz = c.bul("sonuçlarda " + a.ad, ad=a.ad, rol=pyatspi.ROLE_PUSH_BUTTON)
    c.resim("arama")
    baslik = T["eslesme_katman_baslik"].replace("{ad}", a.ad)
    c.tikla_bekle(cihaz, lambda: e.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG) is not None, "katman")
    katman = c.dialog(baslik)
    c.resim("katman")
    sifre_basligi = "Eşleşme şifresi"
    c.tikla_bekle(c.dugme(T["katman_ailem"], kok=katman),
                  lambda: e.bul(ad=sifre_basligi, rol=pyatspi.ROLE_DIALOG) is not None, "şifre")
    dialog = c.dialog(sifre_basligi)
    alan = c.bul("şifre alanı", ad="Şifre (en az 4 karakter)", kok=dialog)
    kg.yaz(e, alan, SIFRE)
    gonder = c.dugme("İstek gönder", kok=dialog)
    kg.bekle(lambda: kg.durumda(gonder, pyatspi.STATE_SENSITIVE), SURE, "c: gönder açık")
    c.resim("sifre")
    c.tikla_bekle(gonder, lambda: e.bul(ad=sifre_basligi, rol=pyatspi.ROLE_DIALOG) is None, "istek gönderildi")
    kg.bekle(lambda: eslesme_kayitlari(a) == [("gelen", "bekliyor")], SURE, "a: eşleşme isteği")
    bildirim_bekle(lambda n: T["iletisim_eslesme_baslik"] in bildirim_metni(n)
                   and c.hesap in bildirim_metni(n).lower(), "a: c'nin eşleşme isteği")


def istegi_kabul_et(a, c):
    """A's devices page, C's conversation row, the request's balloon: its accept button opens
    the password dialog; a wrong password leaves 4 tries, the right one pairs."""
    e = a.erisim
    # Back from the albums list to the home, where the rail opens.
    geri = lambda: e.bul(ad=T["geri"], rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    kg.tikla_bekle(e, geri, lambda: geri() is None, "a: ana sayfa", SURE)
    a.cihazlar_sekmesi()
    satir_adi = "@" + c.hesap
    kg.tikla_bekle(e, lambda: e.bul(ad=satir_adi, rol=pyatspi.ROLE_FILLER),
                   lambda: bool(balon_satirlari(a)), "a: c'nin sohbeti", SURE)
    a.resim("eslesme_balonu")
    baslik = T["eslesme_sifre_baslik"]
    dialog = lambda: e.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG)  # noqa: E731
    son = time.time() + SURE
    while dialog() is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: a: eşleşme şifresi")
        nokta = kabul_noktasi(a, 320)
        if nokta is not None:
            kg.xdo("mousemove", *nokta, "click", 1)
        kg.bekle_deger(dialog, 15, "şifre", hata=False)
    d = dialog()
    alan = a.bul("parola alanı", ad=T["eslesme_sifre_alan"], rol=pyatspi.ROLE_PASSWORD_TEXT, kok=d)
    kabul = a.dugme(T["iletisim_eslesme_kabul"], kok=d)
    kg.yaz(e, alan, "yanlis1")
    hata = T["eslesme_sifre_yanlis"].replace("{n}", "4")
    a.tikla_bekle(kabul, lambda: e.bul(ad=hata, kok=d) is not None, "kalan deneme 4")
    a.resim("sifre_yanlis")
    assert eslesme_kayitlari(a) == [("gelen", "bekliyor")], eslesme_kayitlari(a)
    kg.yaz(e, alan, SIFRE)
    a.tikla_bekle(kabul, lambda: dialog() is None, "şifre kabul")


def d_istekleri(a, d):
    """(direction, status) of the pairing records A holds from D's device."""
    try:
        return kg.sorgula(a.db, "SELECT yon, durum FROM iletisim_kayitlari WHERE tur = 'eslesme' "
                                "AND es_cihaz_id = ?", d.cihaz_id)
    except sqlite3.Error:
        return None


def engelliler(a):
    """The names on A's blocked list (its preferences)."""
    try:
        with open(os.path.join(a.destek, "tercihler.json"), encoding="utf-8") as f:
            liste = json.load(f)["degerler"].get("engelli_kullanicilar", {}).get("s", "[]")
        return [e.get("ad") for e in json.loads(liste)]
    except (OSError, ValueError):
        return []


def engellenen_istek(a, sunucu):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
    from sinyal_surecleri import Ag
    ev, _, _ = kg.kurulmus_ev(KOSUCU, "kavilo_esler_d_", lambda _r: None, ["*.debug=false"], kimlik=D_KIMLIK,
                              ad="Dana masası", adres="127.0.0.5")
    d = Ag(AG, ev, sunucu.url, sunucu.sertifika)
    try:
        d.komut("baslat")
        if not d.bekle("baslatildi", SURE)["bagli"]:
            raise SystemExit("d: kavilo-ag sunucuya bağlanamadı")
        d.komut("hesap dana@ornek.test dana Guclu1sifre")
        if not d.bekle("hesapSonuc", SURE)["ok"]:
            raise SystemExit("d: hesap açılamadı")
        yeniden_baslat(a, True)
        a.cihazlar_sekmesi()
        d.komut(f"esles {a.kimlik} 2 {D_SIFRE}")
        kg.bekle(lambda: d_istekleri(a, d) == [("gelen", "bekliyor")], SURE, "a: d'nin isteği")
        bildirim_bekle(lambda n: T["iletisim_eslesme_baslik"] in bildirim_metni(n)
                       and "dana" in bildirim_metni(n).lower(), "a: d'nin eşleşme isteği")
        e = a.erisim
        satir_adi = "@dana"
        kg.tikla_bekle(e, lambda: e.bul(ad=satir_adi, rol=pyatspi.ROLE_FILLER),
                       lambda: bool(balon_satirlari(a)), "a: d'nin sohbeti", SURE)
        # A wrong password in the balloon's dialog, as with C, in the dark theme.
        baslik = T["eslesme_sifre_baslik"]
        dialog = lambda: e.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG)  # noqa: E731
        # The balloon's buttons, found in the accessibility tree by their names.
        dugme = lambda ad: e.bul(ad=T[ad], rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
        kg.tikla_bekle(e, lambda: dugme("iletisim_eslesme_kabul"), lambda: dialog() is not None, "a: d'nin şifresi",
                       SURE)
        dd = dialog()
        alan = a.bul("parola alanı", ad=T["eslesme_sifre_alan"], rol=pyatspi.ROLE_PASSWORD_TEXT, kok=dd)
        kg.yaz(e, alan, "yanlis1")
        hata = T["eslesme_sifre_yanlis"].replace("{n}", "4")
        a.tikla_bekle(a.dugme(T["iletisim_eslesme_kabul"], kok=dd), lambda: e.bul(ad=hata, kok=dd) is not None,
                      "kalan deneme 4 (koyu)")
        a.resim("sifre_yanlis_koyu")
        a.tikla_bekle(a.dugme(T["iptal"], kok=dd), lambda: dialog() is None, "şifre dialogu kapandı")
        assert d_istekleri(a, d) == [("gelen", "bekliyor")], d_istekleri(a, d)
        # Blocked with the balloon's button; its buttons go with the answer.
        kg.tikla_bekle(e, lambda: dugme("iletisim_engelle"), lambda: d_istekleri(a, d) == [("gelen", "reddedildi")],
                       "a: engelle", SURE)
        kg.bekle(lambda: dugme("iletisim_engelle") is None and dugme("iletisim_reddet") is None, SURE,
                 "a: balonun düğmeleri kalktı")
        # Blocked, not only refused: the blocked list holds D's account by its handle.
        kg.bekle(lambda: "@dana" in engelliler(a), SURE, f"a: engelli listesi: {engelliler(a)}")
        balon_okunur(a, T["iletisim_durum_reddedildi"], "engellendi")
        time.sleep(0.5)
        a.resim("engellendi_koyu")
        reddedildi = lambda o: o["durum"] not in ("onaylandi", "beklemede")  # noqa: E731
        d.bekle("sonuc", SURE, kosul=reddedildi)
        onceki = BILDIRIM.gecmis() if BILDIRIM else []
        d.komut(f"esles {a.kimlik} 2 {D_SIFRE}")
        d.bekle("sonuc", SURE, kosul=reddedildi)
        time.sleep(2)
        assert d_istekleri(a, d) == [("gelen", "reddedildi")], d_istekleri(a, d)
        if BILDIRIM is not None:
            assert BILDIRIM.gorunen() == 0, BILDIRIM.gecmis()
            sonraki = BILDIRIM.gecmis()
            assert len(sonraki) == len(onceki), sonraki
    finally:
        d.bitir()
        shutil.rmtree(ev, ignore_errors=True)


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_album_daveti_")
    sunucu, taraflar = None, []
    try:
        klasor = os.path.join(kok, "sunucu")
        os.makedirs(klasor)
        sunucu = Sunucu(SUNUCU, klasor)
        global BILDIRIM
        BILDIRIM = kg.Dunst.baslat(kok)
        if BILDIRIM is None:
            print("dunst yok: bildirimler denetlenmeden yürünüyor")
        taraflar = [taraf(h, kok, sunucu) for h in "abc"]
        try:
            kg.taraflarla_yuru(taraflar, gezinti, sunucu)
        finally:
            gunluk = sunucu.durdur()
            if os.environ.get("KAVILO_GEZINTI_GUNLUK"):
                print(gunluk)
        print("tamam: albüm paylaşım ekranından paylaşıldı, balonda kabul edildi, kapatıldı")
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
        if BILDIRIM is not None:
            BILDIRIM.bitir()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
