#!/usr/bin/env python3
"""Links travelling between two real programs that are each other's own device.

The sync harness finishes two homes as the setup scripts do and seeds the pairing in both
databases as the LAN harnesses do (one trust token, layer 0, the other's address): A
("Ali masası", its LAN services on 127.0.0.2, a sync folder of its own) and B ("Veli
masası", on 127.0.0.3). While both are stopped, sqlite3 seeds their links and the change
log keeps their times: on A three links with pictures, a folder of two and a playlist with
a source and three channels; on B two links of its own. Both real kavilo programs run
side by side under one X server (run under xvfb-run), their accessibility trees on an
AT-SPI bus of the walk's own; xdotool gives the real input:

- on A, B's device screen, its settings page and the link sync switch turned on there:
  A takes B's links and B's switch for A follows; B takes A's back, and both databases
  then hold the same links (sqlite3; a sourced playlist's channels stay on A);
- on A's links screen (from the rail) a link added through the add menu's address
  dialog: on B 4 s after the change and one exchange;
- on B's links screen the folder renamed through its menu and dialog: the name on A;
- on A a link and the folder chosen by right clicks and deleted through the bar and its
  confirmation: gone from B as well (the folder's links with it), their uuids in B's
  "baglanti_silinen_v1";
- A's mirror in its sync folder, written no sooner than 8 s after the deletion, holds
  byte for byte (pictures with their times) what the mirror's own pass builds in the
  harness from A's database;
- a fresh home C on the same sync folder, its real program started once, restores every
  link of A with its uuid, its folder and its picture's bytes.

Pictures of the settings page with the switch off and on, the links screens, the address
dialog, B's folder menu and name dialog, the selection, the confirmation and C's restored
links go to the output folder.

Usage: baglanti_esitleme_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import datetime
import filecmp
import json
import os
import re
import secrets
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

kg.erisim_oturumunda_calis()

import pyatspi  # noqa: E402

KAVILO, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:4])
os.makedirs(CIKTI, exist_ok=True)

# Generous: the CI machine is small and busy.
SURE = 90
T = kg.METINLER
CIHAZLAR = {
    "a": {"kimlik": "a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3"},
    "b": {"kimlik": "b8b8b8b8b8b8b8b8b8b8b8b8b8b8b8b8", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2"},
    "c": {"kimlik": "c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9", "ad": "Yeni masa", "adres": "127.0.0.4", "hesap": "yeni",
          "karsi": "127.0.0.4"},
}
YERLER = {"a": (0, 0), "b": (1300, 0), "c": (0, 0)}
BASLANGIC = time.time()


def adim(metin):
    print(f"[{time.time() - BASLANGIC:6.1f} s] {metin}", flush=True)


def kosucu(ev, *arg):
    return kg.kosucu_calistir(KOSUCU, ev, *arg)




def tercihler(destek):
    """The values of the preferences file under `destek`, key to value ({} while unreadable)."""
    try:
        with open(os.path.join(destek, "tercihler.json"), encoding="utf-8") as f:
            return {k: next(iter(v.values())) for k, v in json.load(f)["degerler"].items()}
    except (OSError, ValueError, KeyError, StopIteration):
        return {}


def silinenler(destek):
    """The uuids of the deletion log "baglanti_silinen_v1" to their times (ms)."""
    metin = tercihler(destek).get("baglanti_silinen_v1")
    try:
        return json.loads(metin) if metin else {}
    except ValueError:
        return {}


def baglantilar(db, kanallar=False):
    """{(uuid, address, title, kind, folder uuid)} of the links in `db`. Without `kanallar` a
    sourced playlist's channels are left out (each side loads its own from the source)."""
    satirlar = kg.sorgula(db, "SELECT b.uuid, b.adres, b.baslik, b.tur, coalesce(p.uuid, ''), coalesce(p.kaynak, '') "
                       "FROM baglantilar b LEFT JOIN baglantilar p ON p.id = b.liste_id")
    return {s[:5] for s in satirlar if kanallar or not s[5]}


def an(gun, saat, dakika=0):
    """Seconds since the epoch of a local time in March 2026."""
    return int(datetime.datetime(2026, 3, gun, saat, dakika).timestamp())


def jpeg(yol, renk):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"color=c={renk}:s=320x180",
                    "-frames:v", "1", yol], check=True)


def tohumla(t, baglanti_listesi):
    """Seeds `t`'s links with sqlite3 (the program stopped) and the change log's times. Each
    entry: (name, address, title, kind, creation, folder name or None, source, picture
    colour or None). The uuids by name."""
    u = {}
    resimler = os.path.join(t.destek, "baglanti_kucuk")
    os.makedirs(resimler, exist_ok=True)
    degisim = {}
    with sqlite3.connect(t.db, timeout=10) as c:
        for ad, adres, baslik, tur, olusturma, klasor, kaynak, renk in baglanti_listesi:
            u[ad] = str(uuid.uuid4())
            if adres is None:
                adres = "liste:" + str(uuid.uuid4())
            resim = ""
            if renk:
                resim = os.path.join(resimler, u[ad] + ".jpg")
                jpeg(resim, renk)
            liste = None
            if klasor:
                liste = c.execute("SELECT id FROM baglantilar WHERE uuid = ?", (u[klasor],)).fetchone()[0]
            c.execute("INSERT INTO baglantilar (uuid, adres, baslik, tur, kucuk_resim_yolu, olusturma, liste_id, "
                      "kaynak) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", (u[ad], adres, baslik, tur, resim, olusturma, liste,
                                                                   kaynak))
            degisim[u[ad]] = olusturma * 1000
    kg.tercih_yaz(os.path.join(t.destek, "tercihler.json"), "baglanti_degisim_v1", {"s": json.dumps(degisim)})
    return u


A_BAGLANTILARI = [
    ("haber", "https://haber.ornek.test/canli.m3u8", "Sabah haberleri", "canli", an(10, 10), None, "", "red"),
    ("rehber", "https://rehber.ornek.test/", "İstanbul rehberi", "sayfa", an(10, 12), None, "", "green"),
    ("radyo", "https://radyo.ornek.test/akis.mp3", "Gece radyosu", "ses", an(11, 9), None, "", "blue"),
    ("klasor", None, "Kameralar", "liste", an(11, 11), None, "", "yellow"),
    ("kopru", "https://kamera.ornek.test/kopru.m3u8", "Köprü kamerası", "canli", an(11, 11, 5), "klasor", "", None),
    ("meydan", "https://kamera.ornek.test/meydan.m3u8", "Meydan kamerası", "canli", an(11, 11, 6), "klasor", "",
     None),
    ("liste", None, "Kanallar", "liste", an(12, 8), None, "http://kaynak.ornek.test/liste.m3u", None),
] + [(f"kanal{i}", f"http://kanal.ornek.test/{i}.m3u8", f"Kanal {i}", "canli", an(12, 8, i + 1), "liste", "", None)
     for i in range(3)]
B_BAGLANTILARI = [
    ("hava", "https://hava.ornek.test/", "Hava durumu", "sayfa", an(9, 7), None, "", None),
    ("muzik", "https://muzik.ornek.test/akis.aac", "Müzik akışı", "ses", an(9, 8), None, "", None),
]
SILINECEK = ("radyo", "klasor")


class Program(kg.Program):
    """A kavilo process with the links screen's and the shell's debug lines read back."""

    def ekran_durumu(self):
        m = self.son(r"Baglantilar: durum (.*)$")
        return dict(p.split("=", 1) for p in m.group(1).split()) if m else None

    def yer(self, ad):
        m = self.son(r"Baglantilar: yerler (.*)$")
        if not m:
            return None
        for parca in m.group(1).split():
            anahtar, _, deger = parca.rpartition("=")
            if anahtar == ad:
                x, y = deger.split(",")
                return int(x), int(y)
        return None

    def kabuk_yeri(self, ad):
        m = self.son(r"Kabuk: yerler (.*)$")
        m = re.search(rf"\b{ad}=(\d+),(\d+)", m.group(1)) if m else None
        return (int(m.group(1)), int(m.group(2))) if m else None

    def bekle_durum(self, aciklama, **beklenen):
        def uyar():
            d = self.ekran_durumu()
            return d is not None and all(d.get(k) == str(v) for k, v in beklenen.items())

        try:
            kg.bekle(uyar, SURE, aciklama)
        except SystemExit:
            print("son durum:", self.ekran_durumu())
            raise

    def bekle_yer(self, ad, aciklama):
        return kg.bekle_deger(lambda: self.yer(ad), SURE, aciklama)


class Taraf:
    """One side: its home, its program, its accessibility tree and its pictures."""

    def __init__(self, harf, kok):
        c = CIHAZLAR[harf]
        self.harf, self.ad, self.kimlik, self.hesap = harf, c["ad"], c["kimlik"], c["hesap"]
        kurallar = ["*.debug=false", "kavilo.baglantilar.debug=true", "kavilo.kabuk.debug=true"]
        self.ev, _resimler, self.ortam = kg.kurulmus_ev(KOSUCU, f"kavilo_bag_esit_{harf}_", lambda _r: None,
                                                        kurallar, kimlik=c["kimlik"], ad=c["ad"], adres=c["adres"])
        self.ortam.update({"KAVILO_KESIF_HEDEFI": c["karsi"], "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.destek = os.path.join(self.ev, ".local/share/kavilo")
        self.db = os.path.join(self.destek, "kavilo.sqlite")
        self.kayit = os.path.join(kok, f"{harf}.log")
        kg.tercih_yaz(os.path.join(self.destek, "tercihler.json"), "kullanici_adi", {"s": c["hesap"]})
        self.program = None
        self.erisim = None

    def esle(self, karsi, token):
        kosucu(self.ev, "hazirla", "--cihaz", karsi.kimlik, "--token", token, "--katman", "0", "--ad", karsi.ad,
               "--ip", CIHAZLAR[karsi.harf]["adres"])

    def senkron_klasoru(self, yol):
        kg.tercih_yaz(os.path.join(self.destek, "tercihler.json"), "eslesme_klasoru", {"s": yol})

    def baslat(self, erisimli=True):
        self.program = Program(KAVILO, self.ev, self.ortam, self.kayit, CIKTI, f"bag_esit_{self.harf}_", sure=SURE)
        p = self.program.pencere
        x, y = YERLER[self.harf]
        kg.xdo("windowmove", p.id, x, y)
        kg.bekle(lambda: (p.geometri(), (p.x, p.y) == (x, y))[1], SURE, f"{self.harf} penceresi yerinde")
        if erisimli:
            self.erisim = kg.Erisim(self.program.p.pid, SURE)

    def resim(self, ad, pencere=None):
        if pencere is None:
            p = self.program.pencere
            p.geometri()
            x, y, w, h = p.x, p.y, p.w, p.h
        else:
            d = dict(s.split("=") for s in kg.xdo("getwindowgeometry", "--shell", pencere).split())
            x, y, w, h = (int(d[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        kg.ekran_resmi(os.path.join(CIKTI, f"bag_esit_{self.harf}_{ad}.png"), x, y, w, h)

    def bul(self, aciklama, **kosul):
        return self.erisim.bekle_bul(f"{self.harf}: {aciklama}", SURE, **kosul)

    def tikla_bekle(self, hedef, sonra, aciklama):
        """Clicks `hedef()` (found afresh each round) until `sonra()` holds: a click that came
        before the widget took input (a busy machine) is made again, never more than needed."""
        son = time.time() + SURE
        while time.time() < son:
            d = hedef()
            if d is not None:
                try:
                    self.erisim.tikla(d)
                except (self.erisim.GLib.GError, SystemExit):
                    pass  # gone or not placed yet: the next round finds it again
            ara = time.time() + 10
            while time.time() < ara:
                if sonra():
                    return
                time.sleep(0.15)
        raise SystemExit(f"zaman aşımı: {self.harf}: {aciklama}")

    def bitir(self):
        if self.program:
            self.program.bitir()
            self.program = None
            self.erisim = None






def tam_ekran(t, baslik):
    """The X window of `t`'s full-screen page titled `baslik`, or None while there is none;
    laid over the side's main window once (no window manager sizes it)."""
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
        x, y = YERLER[t.harf]
        kg.xdo("windowsize", p, 1280, 780)
        kg.xdo("windowmove", p, x, y)
        kg.xdo("windowraise", p)
        time.sleep(0.5)
    return p


def isaretli(a):
    try:
        return a is not None and a.get_state_set().contains(pyatspi.STATE_CHECKED)
    except Exception:  # gone from the tree meanwhile
        return False


def etkin(a):
    try:
        return a is not None and a.get_state_set().contains(pyatspi.STATE_ENABLED)
    except Exception:
        return False


def cihaz_ayarlari(a, b):
    """A's devices page, B's device screen and its settings page: the page's window."""
    e = a.erisim
    sekme = T["sekme_cihazlar"]
    a.tikla_bekle(lambda: e.bul(ad="@" + a.hesap, rol=pyatspi.ROLE_LABEL),
                  lambda: e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER) is not None, "ray")
    a.tikla_bekle(lambda: e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER),
                  lambda: e.bul(ad=T["cihazlar_arama_ipucu"]) is not None, "cihazlar sayfası")

    def satir():
        for s in e.hepsi():
            try:
                if s.get_role() == pyatspi.ROLE_FILLER and s.get_name() == b.ad and e.bul(
                        ad=T["cihazlar_eslestir"], rol=pyatspi.ROLE_PUSH_BUTTON, kok=s) is None:
                    return s
            except e.GLib.GError:
                continue
        return None

    kg.bekle_deger(satir, SURE, "a: B'nin satırı")
    dugme = T["rail_cihaz_ayarlari"]
    # The device screen: known by its first card, which stands where the row stood (a
    # second tap on the row would open that card).
    a.tikla_bekle(satir, lambda: e.bul(ad=T["detay_cihaz_galerisi"], rol=pyatspi.ROLE_FILLER) is not None,
                  "cihaz ekranı")
    a.bul("cihaz ayarları düğmesi", ad=dugme, rol=pyatspi.ROLE_PUSH_BUTTON)
    a.yerlesen = set()
    a.tikla_bekle(lambda: e.bul(ad=dugme, rol=pyatspi.ROLE_PUSH_BUTTON), lambda: tam_ekran(a, b.ad) is not None,
                  "ayarlar sayfası")
    return tam_ekran(a, b.ad)


def anahtari_ac(a, b, pencere):
    """The link sync switch on B's settings page: read in (enabled), off, clicked on."""
    e = a.erisim
    sayfa = a.bul("ayarlar sayfası", ad=b.ad, rol=pyatspi.ROLE_DIALOG)
    ad = T["baglanti_esitle_baslik"]

    def anahtar():
        return e.bul(ad=ad, rol=pyatspi.ROLE_CHECK_BOX, kok=sayfa)

    kg.bekle(lambda: etkin(anahtar()), SURE, "a: anahtar okundu")
    assert not isaretli(anahtar()), "anahtar baştan açık"
    # The row stands at the page's end: scrolled into the window when it is below it.
    px, py, pw, ph = e.kutu(sayfa)
    son = time.time() + SURE
    while True:
        x, y, w, h = e.kutu(anahtar())
        if y + h < py + ph - 70:
            break
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: a: anahtar görünmüyor ({x},{y} {w}x{h} / {px},{py} {pw}x{ph})")
        kg.xdo("mousemove", px + pw // 2, py + ph // 2, "click", "--repeat", 5, "--delay", 20, 5)
        time.sleep(0.3)
    kg.xdo("windowraise", pencere)
    time.sleep(0.3)
    a.resim("anahtar_kapali", pencere)
    a.tikla_bekle(anahtar, lambda: isaretli(anahtar()), "a: anahtar açık")
    time.sleep(0.4)  # the switch's last frame, for the picture only
    a.resim("anahtar_acik", pencere)
    a.tikla_bekle(lambda: e.bul(ad=T["kaydet"], rol=pyatspi.ROLE_PUSH_BUTTON, kok=sayfa),
                  lambda: tam_ekran(a, b.ad) is None, "ayarlar sayfası kapandı")


def odakla(pencere):
    try:
        subprocess.run(["xdotool", "windowfocus", "--sync", str(pencere)], timeout=10, check=False,
                       capture_output=True)
    except subprocess.TimeoutExpired:
        pass


def pencereler(pid):
    try:
        return set(kg.xdo("search", "--onlyvisible", "--pid", pid).split())
    except subprocess.CalledProcessError:
        return set()


def baglantilari_ac(a):
    """Back from B's device screen to the shell, then the links screen from the rail's entry
    (the profile button opens the rail). The device screen stands over the shell, whose
    widgets stay in the tree under it: it goes first (the mouse's back button over the
    window's left margin, beside its cards and the transfers panel), until its first card
    left the tree."""
    e, program = a.erisim, a.program
    p = program.pencere
    kg.xdo("windowraise", p.id)

    def kart():
        return e.bul(ad=T["detay_cihaz_galerisi"], rol=pyatspi.ROLE_FILLER)

    son = time.time() + SURE
    while kart() is not None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: a: cihaz ekranı kapanmadı")
        p.geometri()
        kg.xdo("mousemove", p.x + 8, p.y + p.h // 2, "click", 8)
        kg.bekle_deger(lambda: kart() is None or None, 5, "cihaz ekranı kapandı", hata=False)
    ad = T["baglantilar"]

    def giris():
        """The rail's links entry: the home's links card has the same name, and it may stand at
        the left too, but it is wider than the rail."""
        for d in e.hepsi():
            try:
                x, y, w, h = e.kutu(d)
                if d.get_role() == pyatspi.ROLE_FILLER and d.get_name() == ad and x < p.x + 240 and w <= 300:
                    return d
            except e.GLib.GError:
                continue
        return None

    def profil():
        """The shell's profile button (the rail's own profile line has the same name, below it)."""
        adaylar = []
        for d in e.hepsi():
            try:
                if d.get_role() == pyatspi.ROLE_LABEL and d.get_name() == "@" + a.hesap:
                    adaylar.append((e.kutu(d)[1], d))
            except e.GLib.GError:
                continue
        return min(adaylar, key=lambda x: x[0])[1] if adaylar else None

    son = time.time() + SURE * 2
    while program.ekran_durumu() is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: a: bağlantılar ekranı")
        if giris() is None:
            a.tikla_bekle(profil, lambda: giris() is not None, "ray")
        try:
            e.tikla(giris())
        except (AttributeError, e.GLib.GError, SystemExit):
            continue
        kg.bekle_deger(program.ekran_durumu, 10, "bağlantılar ekranı", hata=False)


def ekle(a, adres):
    """On A's links screen: the add button, its menu's first entry ("Adres gir", taken with
    the keyboard the menu grabs), the address typed into the dialog's field and Return."""
    program = a.program
    p = program.pencere
    pid = program.p.pid
    once = pencereler(pid)
    son = time.time() + SURE
    while not pencereler(pid) - once:
        if time.time() > son:
            raise SystemExit("zaman aşımı: a: ekleme menüsü")
        p.tikla(*program.bekle_yer("baglanti_ekle", "ekle düğmesi"))
        kg.bekle_deger(lambda: pencereler(pid) - once or None, 10, "ekleme menüsü", hata=False)
    menu = sorted(pencereler(pid) - once)
    time.sleep(0.3)
    kg.xdo("key", "Down", "Return")
    kg.bekle(lambda: pencereler(pid) - once - set(menu), SURE, "adres dialogu")
    dialog = sorted(pencereler(pid) - once - set(menu))[0]
    odakla(dialog)
    time.sleep(0.4)
    kg.xdo("type", "--delay", "30", adres)
    time.sleep(0.3)
    p.resim("adres")
    kg.xdo("key", "Return")


def yeniden_adlandir(t, klasor, ad):
    """On `t`'s links screen, in its list: the folder `klasor`'s menu button (at the row's
    right end), the menu's third entry (rename, taken with the keyboard the menu grabs), the
    name typed over the dialog's field and Return."""
    program = t.program
    p = program.pencere
    pid = program.p.pid
    kg.bekle_deger(program.ekran_durumu, SURE, f"{t.harf}: bağlantılar ekranı")
    if program.ekran_durumu()["gorunum"] != "liste":
        p.tikla(*program.bekle_yer("baglanti_gorunum", "görünüm düğmesi"))
        program.bekle_durum("liste görünümü", gorunum="liste")
    _x, y = program.bekle_yer("oge:" + klasor, "klasör satırı")
    once = pencereler(pid)
    son = time.time() + SURE
    while not pencereler(pid) - once:
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: {t.harf}: klasör menüsü")
        p.geometri()
        p.tikla(p.w - 35, y)
        kg.bekle_deger(lambda: pencereler(pid) - once or None, 10, "klasör menüsü", hata=False)
    menu = sorted(pencereler(pid) - once)
    time.sleep(0.3)
    p.resim("klasor_menusu")
    kg.xdo("key", "Down", "Down", "Down", "Return")
    kg.bekle(lambda: pencereler(pid) - once - set(menu), SURE, "klasör dialogu")
    dialog = sorted(pencereler(pid) - once - set(menu))[0]
    odakla(dialog)
    time.sleep(0.4)
    kg.xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    kg.xdo("type", "--delay", "30", ad)
    time.sleep(0.3)
    p.resim("klasor_adi")
    kg.xdo("key", "Return")


def sil(a, u):
    """On A's links screen: the links `SILINECEK` chosen by right clicks, the bar's delete and
    the confirmation (a window of its own, Return takes its default button)."""
    program = a.program
    p = program.pencere
    ust = {ad for ad, _, _, _, _, klasor, _, _ in A_BAGLANTILARI if klasor is None} | {"hava", "muzik", "yeni"}
    program.bekle_durum("bağlantılar ekranı", gorunum="izgara", gosterilen=len(ust), secim=0)
    time.sleep(0.8)  # the pictures' first frame, for the picture only
    p.resim("izgara")
    # The list holds every row within the window (four days of tiles may not).
    p.tikla(*program.bekle_yer("baglanti_gorunum", "görünüm düğmesi"))
    program.bekle_durum("liste görünümü", gorunum="liste", gosterilen=len(ust))
    for ad in SILINECEK:
        program.bekle_yer("oge:" + u[ad], "karo " + ad)
    time.sleep(0.8)  # the pictures' first frame, for the picture only
    p.resim("baglantilar")
    for i, ad in enumerate(SILINECEK):
        x, y = program.bekle_yer("oge:" + u[ad], "karo " + ad)
        son = time.time() + SURE
        while int(program.ekran_durumu()["secim"]) < i + 1:
            if time.time() > son:
                raise SystemExit(f"zaman aşımı: a: {ad} seçilmedi")
            kg.xdo("mousemove", p.x + x, p.y + y, "click", 3)
            kg.bekle_deger(lambda: int(program.ekran_durumu()["secim"]) > i or None, 10, "seçim", hata=False)
    program.bekle_durum("iki seçili", secim=len(SILINECEK))
    time.sleep(0.4)
    p.resim("secim")
    once = pencereler(program.p.pid)
    p.tikla(*program.bekle_yer("sil", "sil düğmesi"))
    kg.bekle(lambda: pencereler(program.p.pid) - once, SURE, "silme onayı")
    dialog = sorted(pencereler(program.p.pid) - once)[0]
    odakla(dialog)
    time.sleep(0.5)
    p.resim("onay")
    kg.xdo("key", "Return")


def ayna_dizini(kok):
    """The links folder of the mirror under the sync folder `kok` (the sub-folder holding link
    files), or None."""
    try:
        for d in sorted(os.listdir(kok)):
            yol = os.path.join(kok, d)
            if os.path.isdir(yol) and any(ad.endswith(".kavilolink") for ad in os.listdir(yol)):
                return yol
    except OSError:
        pass
    return None


def ayna_dosyalari(dizin):
    """{name: (bytes, modification time in ns for a picture)} of the mirror folder `dizin`."""
    d = {}
    for ad in sorted(os.listdir(dizin)) if dizin and os.path.isdir(dizin) else []:
        yol = os.path.join(dizin, ad)
        with open(yol, "rb") as f:
            veri = f.read()
        d[ad] = (veri, os.stat(yol).st_mtime_ns if ad.endswith(".kavilothumb") else None)
    return d


def gezinti(a, b, kok):
    senkron = os.path.join(kok, "senkron_a")
    for c in ("a", "b"):
        adres = CIHAZLAR[c]["adres"]
        kg.bekle(lambda: kg.lan_portlari_bos(adres), 180, f"{adres} üzerindeki LAN portları boş")
    b.baslat()
    a.baslat()
    for t, karsi in ((a, b), (b, a)):
        kg.bekle(lambda: t.program.son(r"çevrimiçi cihazlar: \[.*" + karsi.kimlik), SURE * 2,
                 f"{t.harf}: {karsi.harf} ağda")
    adim("iki program birbirini görüyor")
    a_once, b_once = baglantilar(a.db), baglantilar(b.db)
    assert not a_once & b_once and len(b_once) == len(B_BAGLANTILARI), (a_once, b_once)

    # The switch on B's settings page on A.
    pencere = cihaz_ayarlari(a, b)
    anahtari_ac(a, b, pencere)
    adim("anahtar açıldı")
    kg.bekle(lambda: tercihler(a.destek).get("baglanti_esitle_" + b.kimlik) is True, SURE, "a: anahtar saklandı")
    kg.bekle(lambda: tercihler(b.destek).get("baglanti_esitle_" + a.kimlik) is True, SURE,
             "b: A'nın bildirimiyle B'nin anahtarı açık")
    son = time.time() + SURE * 2
    while baglantilar(a.db) != baglantilar(b.db) or baglantilar(a.db) != a_once | b_once:
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: iki veritabanı aynı değil\nA: {sorted(baglantilar(a.db))}\n"
                             f"B: {sorted(baglantilar(b.db))}")
        time.sleep(0.3)
    # The channels stayed on A; B holds the playlist alone.
    assert len(baglantilar(a.db, kanallar=True)) == len(A_BAGLANTILARI) + len(B_BAGLANTILARI)
    assert len(baglantilar(b.db, kanallar=True)) == len(A_BAGLANTILARI) - 3 + len(B_BAGLANTILARI)
    adim("iki veritabanı aynı")

    # A deletes a link and the folder on its links screen: B drops them (the folder's links
    # with it) and logs their deletion.
    # A adds a link on its links screen: B has it 4 s after the change and one exchange.
    u = a.u
    baglantilari_ac(a)
    yeni = "https://yeni.ornek.test/sayfa"
    ekle(a, yeni)
    kg.bekle(lambda: any(s[1] == yeni for s in baglantilar(a.db)), SURE, "a: yeni bağlantı eklendi")
    eklenme = time.time()
    (yeni_uuid,), = kg.sorgula(a.db, "SELECT uuid FROM baglantilar WHERE adres = ?", yeni)
    kg.bekle(lambda: any(s[0] == yeni_uuid for s in baglantilar(b.db)), SURE, "b: A'nın yeni bağlantısı geldi")
    kg.bekle(lambda: baglantilar(a.db) == baglantilar(b.db), SURE, "yeni bağlantıyla iki veritabanı aynı")
    adim(f"A'da eklenen bağlantı B'de ({time.time() - eklenme:.1f} s)")

    # B renames the folder through its folder menu: the new name comes back to A.
    baglantilari_ac(b)
    yeni_ad = "Kameralar evde"
    yeniden_adlandir(b, u["klasor"], yeni_ad)
    kg.bekle(lambda: kg.sorgula(b.db, "SELECT baslik FROM baglantilar WHERE uuid = ?", u["klasor"]) == [(yeni_ad,)], SURE,
             "b: klasörün adı değişti")
    adlandirma = time.time()
    kg.bekle(lambda: kg.sorgula(a.db, "SELECT baslik FROM baglantilar WHERE uuid = ?", u["klasor"]) == [(yeni_ad,)], SURE,
             "a: B'nin verdiği ad geldi")
    kg.bekle(lambda: baglantilar(a.db) == baglantilar(b.db), SURE, "adlandırmadan sonra iki veritabanı aynı")
    adim(f"B'de verilen klasör adı A'da ({time.time() - adlandirma:.1f} s)")
    sil(a, u)
    giden = {u[ad] for ad in SILINECEK} | {u["kopru"], u["meydan"]}
    kg.bekle(lambda: not {s[0] for s in baglantilar(a.db)} & giden, SURE, "a: silindi")
    a.program.bekle_durum("silmeden sonra", secim=0)
    adim("A'da silindi")
    kg.bekle(lambda: not {s[0] for s in baglantilar(b.db)} & giden, SURE, "b: A'nın silmesi geldi")
    kg.bekle(lambda: {u[ad] for ad in SILINECEK} <= set(silinenler(b.destek)), SURE, "b: silinenler kaydı")
    assert baglantilar(a.db) == baglantilar(b.db), (sorted(baglantilar(a.db)), sorted(baglantilar(b.db)))
    adim("B'de silindi")
    time.sleep(0.5)
    a.program.pencere.resim("silindi")

    # A's mirror: the deleted link's files go no sooner than 8 s after the deletion.
    silinme = kg.bekle_deger(lambda: (lambda s: s if {u[ad] for ad in SILINECEK} <= set(s) else None)(
        silinenler(a.destek)), SURE, "a: silinenler kaydı")
    dizin = kg.bekle_deger(lambda: ayna_dizini(senkron), SURE, "a: ayna klasörü")
    kg.bekle(lambda: not any(ad.startswith(u["radyo"]) for ad in os.listdir(dizin)), SURE,
             "a: silinen bağlantının ayna dosyaları gitti")
    gecikme = os.stat(dizin).st_mtime_ns / 1e6 - max(silinme[u[ad]] for ad in SILINECEK)
    assert gecikme >= 8000 - 50, f"ayna silmeden {gecikme:.0f} ms sonra yazıldı"
    adim(f"A'nın aynası silmeden {gecikme / 1000:.1f} s sonra güncellendi")
    a.bitir()
    b.bitir()

    # The same mirror, built by the mirror's own pass in the harness from A's database.
    kendi = os.path.join(kok, "ayna_kosucu")
    cikti = kosucu(a.ev, "baglantilar", "ayna", kendi)
    assert re.search(r"AYNA \d+ \d+", cikti), cikti
    gorulen, beklenen = ayna_dosyalari(dizin), ayna_dosyalari(kendi)
    assert sorted(gorulen) == sorted(beklenen), (sorted(gorulen), sorted(beklenen))
    farkli = [ad for ad in gorulen if gorulen[ad] != beklenen[ad]]
    assert not farkli, f"ayna dosyaları farklı: {farkli}"
    ust = kg.sorgula(a.db, "SELECT uuid, kucuk_resim_yolu FROM baglantilar WHERE liste_id IS NULL")
    assert sorted(gorulen) == sorted([x + ".kavilolink" for x, _ in ust] + [x + ".kavilothumb" for x, r in ust if r])
    adim(f"A'nın aynası kendi geçişiyle aynı ({len(gorulen)} dosya)")

    # A fresh home on the same sync folder restores every link with its uuid and picture.
    c = Taraf("c", kok)
    c.senkron_klasoru(senkron)
    c.baslat(erisimli=False)
    try:
        beklenen_satirlar = baglantilar(a.db, kanallar=True)
        son = time.time() + SURE * 2
        while baglantilar(c.db, kanallar=True) != beklenen_satirlar:
            if time.time() > son:
                raise SystemExit(f"zaman aşımı: c: geri yükleme\nA: {sorted(beklenen_satirlar)}\n"
                                 f"C: {sorted(baglantilar(c.db, kanallar=True))}")
            time.sleep(0.3)
        kg.bekle(lambda: c.program.son(r"BaglantiKlasor: \d+ bağlantı geri yüklendi"), SURE,
                 "c: geri yükleme satırı")
        for uid, resim in ust:
            (c_resim,), = kg.sorgula(c.db, "SELECT kucuk_resim_yolu FROM baglantilar WHERE uuid = ?", uid)
            if not resim:
                continue
            assert c_resim and c_resim.startswith(c.destek + os.sep), (uid, c_resim)
            assert filecmp.cmp(resim, c_resim, shallow=False), (resim, c_resim)
        # The folder is remembered after the restore's line, in a write of its own.
        kg.bekle(lambda: tercihler(c.destek).get("baglanti_klasor_kaynagi_v1") == senkron, SURE,
                 "c: aynanın klasörü kaydedildi")
        adim(f"C, {len(beklenen_satirlar)} bağlantıyı aynadan geri yükledi")
        time.sleep(0.5)
        c.program.pencere.resim("geri_yuklendi")
    finally:
        c.bitir()
        shutil.rmtree(c.ev, ignore_errors=True)


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_baglanti_esitleme_")
    taraflar = []
    try:
        token = secrets.token_hex(32)
        a, b = Taraf("a", kok), Taraf("b", kok)
        taraflar = [a, b]
        a.esle(b, token)
        b.esle(a, token)
        os.makedirs(os.path.join(kok, "senkron_a"))
        a.senkron_klasoru(os.path.join(kok, "senkron_a"))
        a.u = tohumla(a, A_BAGLANTILARI)
        b.u = tohumla(b, B_BAGLANTILARI)
        kg.taraflarla_yuru(taraflar, gezinti, kok)
        print(f"tamam: bağlantılar iki program arasında eşitlendi, silme gitti, ayna ve geri yükleme "
              f"({time.time() - BASLANGIC:.0f} s)")
    except BaseException:
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-80:]))
        raise
    finally:
        for t in taraflar:
            t.bitir()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
