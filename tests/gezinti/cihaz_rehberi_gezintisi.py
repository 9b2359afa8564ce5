#!/usr/bin/env python3
"""The devices directory, its long-press menu and the device screen between two real
programs that are each other's own device.

The sync harness finishes two homes as the setup scripts do and seeds the pairing in both
databases as the LAN harnesses do (one trust token, layer 0, the other's address): A
("Ali masası", its LAN services on 127.0.0.2, three photos in a two-way folder that B
backs up) and B ("Veli masası", on 127.0.0.3, one photo of its own). Both have an app
password. Then both real kavilo programs run side by side under one X server (run under
xvfb-run), each with its accessibility tree on an AT-SPI bus of the walk's own; pyatspi
finds the widgets by their accessible names (never by their place among their siblings),
xdotool gives the real input:

- after B's backup of A's folder, each device screen's four cards (the device's gallery,
  the items synced with it, the items sent to it, the albums it shares) show the counts
  that sqlite3 reads from both databases; the third card on A and the second on B are
  B's rows synced from A;
- on A, a long press (button down, held until the sheet shows, up) on B's row, the unpair
  entry and its confirmation; a wrong app password keeps the password dialog open with its
  error and changes nothing, the right one removes B: no row, settings or items of B stay
  in A's database;
- B hears it and marks A broken: A's row is red, its menu has no unpair entry, and its
  device screen (opened from the menu) shows the offline banner, refreshes nothing and
  shows the re-pair warning, whose remove button (behind B's password) removes A: neither
  database keeps a row or settings for the other, and neither password is in the output.

The walk runs twice, light and then dark, with fresh homes; pictures of the directory's
rows and folders, both menus, the device screen, the items sent and the offline banner go
to the output folder.

Usage: cihaz_rehberi_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import hashlib
import os
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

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
    "a": {"kimlik": "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3", "sifre": "Ali-uygulama-1", "foto": ["red", "green", "blue"]},
    "b": {"kimlik": "b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2", "sifre": "Veli-uygulama-2", "foto": ["yellow"]},
}
YERLER = {"a": (0, 0), "b": (1300, 0)}
KART_BASLIKLARI = [T["detay_cihaz_galerisi"], T["detay_bu_cihaza_gelenler"], T["detay_karsi_cihaza_gidenler"],
                   T["detay_paylasilan_albumler"]]


def sifre_tercihleri(sifre):
    """The app password's preference values as the program stores them (PBKDF2-SHA256)."""
    tuz = secrets.token_hex(16)
    tur = 200_000
    ozet = hashlib.pbkdf2_hmac("sha256", sifre.encode(), tuz.encode(), tur, 32).hex()
    return {"sifre_tuz": {"s": tuz}, "sifre_tur_sayisi": {"i": str(tur)}, "sifre_hash": {"s": ozet}}


def kosucu(ev, *arg):
    return kg.kosucu_calistir(KOSUCU, ev, *arg)




ESITLENEN = ("silindi = 0 AND (yedekleyen_cihaz_id = ? OR (cihaz_id = '' AND kaynak_cihaz_id = ? AND "
             "kaynak_uuid <> ''))")


def esitlenenler(db, kaynak):
    """(uuid, source key) of the live rows that `db` synced with the device `kaynak` (its
    backups of it and the items it sent)."""
    return kg.sorgula(db, "SELECT uuid, kaynak_uuid FROM ogeler WHERE " + ESITLENEN, kaynak, kaynak)


def beklenen_kartlar(t, karsi):
    """The four counts of `t`'s screen of `karsi`, read with sqlite3 from both databases."""
    p = karsi.kimlik
    galeri = kg.sorgula(t.db, "SELECT count(*) FROM ogeler WHERE silindi = 0 AND cihaz_id = ?", p)[0][0]
    gelen = len(esitlenenler(t.db, p))
    # What the peer holds from here, keyed by the source key it recorded (else its own
    # key), shown when that key is a live item here or the peer's own row for it is.
    giden = 0
    for uuid, kaynak_uuid in esitlenenler(karsi.db, t.kimlik):
        anahtar = kaynak_uuid or uuid
        if kg.sorgula(t.db, "SELECT 1 FROM ogeler WHERE uuid = ? AND silindi = 0", anahtar) or kg.sorgula(
                t.db, "SELECT 1 FROM ogeler WHERE uuid = ? AND cihaz_id = ? AND silindi = 0", uuid, p):
            giden += 1
    (ad, kullanici), = kg.sorgula(t.db, "SELECT ad, kullanici_adi FROM cihazlar WHERE cihaz_id = ?", p)
    etiket = "@" + kullanici.strip() if kullanici.strip() else ad.strip() or "Cihaz"
    albumler = sum(1 for (a,) in kg.sorgula(t.db, "SELECT ad FROM albumler WHERE paylasim_modu = 1")
                   if a.endswith(" · " + etiket))
    return [galeri, gelen, giden, albumler]


class Taraf:
    """One side of the walk: its home, its program, its accessibility tree and its pictures."""

    def __init__(self, harf, kok, tur, sonek, token, karsi_kimlik, karsi_ad):
        c = CIHAZLAR[harf]
        self.harf, self.ad, self.kimlik, self.sonek, self.sifre = harf, c["ad"], c["kimlik"], sonek, c["sifre"]

        def medya(resimler):
            for i, renk in enumerate(c["foto"]):
                kg.exif_tarihli_jpeg(os.path.join(resimler, f"{harf}_{i}.jpg"), renk, f"2024:06:0{i + 1} 09:00:00")

        self.ev, self.resimler, self.ortam = kg.kurulmus_ev(KOSUCU, f"kavilo_rehber_{harf}_", medya,
                                                           ["*.debug=false"], kimlik=c["kimlik"], ad=c["ad"],
                                                           adres=c["adres"])
        self.ortam.update({"KAVILO_KESIF_HEDEFI": c["karsi"], "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.destek = os.path.join(self.ev, ".local/share/kavilo")
        self.db = os.path.join(self.destek, "kavilo.sqlite")
        self.kayit = os.path.join(kok, f"{harf}_{tur}.log")
        # The pairing as the LAN harnesses seed it: the other's row with the shared token,
        # layer 0 and its address, every watched folder two-way with backup.
        kosucu(self.ev, "hazirla", "--cihaz", karsi_kimlik, "--token", token, "--katman", "0", "--ad", karsi_ad,
               "--ip", c["karsi"], "--klasor", self.resimler, "--oto")
        kosucu(self.ev, "tara", "--kucukresim")
        tercihler = os.path.join(self.destek, "tercihler.json")
        degerler = {"kullanici_adi": {"s": c["hesap"]}, **sifre_tercihleri(self.sifre)}
        if harf == "b":  # the pairing root that B's backups of A go into
            self.eslesme_koku = os.path.join(self.ev, "KAVILO")
            degerler["eslesme_klasoru"] = {"s": self.eslesme_koku}
        if tur == "koyu":
            degerler["tema_modu"] = {"i": "2"}
        for anahtar, deger in degerler.items():
            kg.tercih_yaz(tercihler, anahtar, deger)
        self.hesap = c["hesap"]
        self.program = None

    def baslat(self):
        self.program = kg.Program(KAVILO, self.ev, self.ortam, self.kayit, CIKTI, f"rehber_{self.harf}_", sure=SURE)
        p = self.program.pencere
        x, y = YERLER[self.harf]
        kg.xdo("windowmove", p.id, x, y)
        kg.bekle(lambda: (p.geometri(), (p.x, p.y) == (x, y))[1], SURE, f"{self.harf} penceresi yerinde")
        self.erisim = kg.Erisim(self.program.p.pid, SURE)

    def resim(self, ad):
        p = self.program.pencere
        p.geometri()
        kg.ekran_resmi(os.path.join(CIKTI, f"rehber_{self.harf}_{ad}{self.sonek}.png"), p.x, p.y, p.w, p.h)

    def bul(self, aciklama, sure=SURE, **kosul):
        return self.erisim.bekle_bul(f"{self.harf}: {aciklama}", sure, **kosul)

    def dialog(self, baslik):
        return self.bul("pencere " + baslik, ad=baslik, rol=pyatspi.ROLE_DIALOG)

    def dugme(self, ad, kok=None):
        return self.bul("düğme " + ad, ad=ad, rol=pyatspi.ROLE_PUSH_BUTTON, kok=kok)

    def tikla_bekle(self, hedef, sonra, aciklama):
        """Clicks `hedef` until `sonra()` holds: a click that came before the widget took input
        (a busy machine) is made again, never more than needed."""
        son = time.time() + SURE
        while time.time() < son:
            self.erisim.tikla(hedef)
            ara = time.time() + 15
            while time.time() < ara:
                if sonra():
                    return
                time.sleep(0.15)
        raise SystemExit(f"zaman aşımı: {self.harf}: {aciklama}")

    def cihazlar_sekmesi(self):
        """The rail (opened by the profile button) and its devices entry."""
        e = self.erisim
        sekme = T["sekme_cihazlar"]
        profil = self.bul("profil düğmesi", ad="@" + self.hesap, rol=pyatspi.ROLE_LABEL)
        if e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER) is None:
            self.tikla_bekle(profil, lambda: e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER) is not None, "ray")
        self.tikla_bekle(e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER),
                         lambda: e.bul(ad=T["cihazlar_arama_ipucu"]) is not None, "cihazlar sayfası")

    def eslesmis_satir(self, karsi):
        """The showing directory row of the paired `karsi` (named after it, no pair button), or None."""
        for s in self.erisim.hepsi():
            try:
                if s.get_role() != pyatspi.ROLE_FILLER or s.get_name() != karsi.ad:
                    continue
                if self.erisim.bul(ad=T["cihazlar_eslestir"], rol=pyatspi.ROLE_PUSH_BUTTON, kok=s) is None:
                    return s
            except self.erisim.GLib.GError:
                continue
        return None

    def satir(self, karsi):
        return kg.bekle_deger(lambda: self.eslesmis_satir(karsi), SURE, f"{self.harf}: {karsi.ad} satırı")

    def geri(self):
        """The mouse's back button over the window: the top screen closes."""
        p = self.program.pencere
        p.geometri()
        kg.xdo("mousemove", p.x + p.w // 2, p.y + 40, "click", 8)

    def uzun_bas(self, satir, girdi):
        """A long press with real input on `satir`: the button goes down and stays down until
        the sheet's entry `girdi` shows (the 450 ms hold), then comes up; the sheet."""
        x, y, w, h = self.erisim.kutu(satir)
        son = time.time() + SURE
        while time.time() < son:
            kg.xdo("mousemove", x + w // 3, y + h // 2, "mousedown", 1)
            try:
                d = kg.bekle_deger(lambda: self.erisim.bul(ad=girdi, rol=pyatspi.ROLE_PUSH_BUTTON), 15, "sayfa",
                                   hata=False)
            finally:
                kg.xdo("mouseup", 1)
            if d is not None:
                time.sleep(0.4)  # the sheet's slide, for the picture only
                return d
        raise SystemExit(f"zaman aşımı: {self.harf}: uzun basma menüsü")

    def kart_sayilari(self):
        """The four cards' counts on the showing device screen (None for a card not shown or
        with no count yet)."""
        sayilar = []
        for baslik in KART_BASLIKLARI:
            k = self.erisim.bul(ad=baslik, rol=pyatspi.ROLE_FILLER)
            m = re.match(r"\d+", k.get_description() or "") if k is not None else None
            sayilar.append(int(m.group(0)) if m else None)
        return sayilar

    def cihaz_ekrani(self, karsi):
        """Opens `karsi`'s device screen with a tap on its row."""
        satir = self.satir(karsi)
        self.tikla_bekle(satir, lambda: self.erisim.bul(ad=KART_BASLIKLARI[0], rol=pyatspi.ROLE_FILLER) is not None,
                         "cihaz ekranı")

    def bitir(self):
        if self.program:
            self.program.bitir()
            self.program = None






def ortalama_renk(kutu):
    """The mean (r, g, b) of that part of the X screen."""
    x, y, w, h = kutu
    ekran = os.environ.get("DISPLAY", ":99")
    r = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                        f"{w}x{h}", "-i", f"{ekran}+{x},{y}", "-frames:v", "1", "-vf", "scale=1:1:flags=area",
                        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, capture_output=True)
    return tuple(r.stdout[:3])


def kalintilar(t, karsi):
    """What `t`'s database still keeps of `karsi`: its row, its sync settings, its items."""
    return {ad: kg.sorgula(t.db, sql, karsi.kimlik)[0][0] for ad, sql in (
        ("satir", "SELECT count(*) FROM cihazlar WHERE cihaz_id = ?"),
        ("ayar", "SELECT count(*) FROM senkron_ayarlari WHERE cihaz_id = ?"),
        ("oge", "SELECT count(*) FROM ogeler WHERE cihaz_id = ?"))}


def sifre_gir(t, sifre, yanlis):
    """Types `sifre` into the showing app password dialog and confirms: a wrong one leaves
    the dialog open with its error, the right one closes it. The field keeps its text from
    the accessibility tree (a password), so the outcome tells whether the typing took; an
    attempt that did not is made again."""
    baslik = T["uygulama_sifresi_baslik"]
    d = t.dialog(baslik)
    alan = t.bul("şifre alanı", ad=baslik, rol=pyatspi.ROLE_PASSWORD_TEXT, kok=d)
    onay = t.dugme(T["uygulama_sifresi_onay"], kok=d)
    if yanlis:
        def oldu():
            return t.erisim.bul(ad=T["uygulama_sifresi_yanlis"], kok=d) is not None
    else:
        def oldu():
            return t.erisim.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG) is None
    son = time.time() + SURE
    while not oldu():
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: {t.harf}: şifre ({'yanlış' if yanlis else 'doğru'})")
        # The keys go out only once the field has the keyboard: never into another widget.
        t.erisim.klavye_ver(alan)
        if not kg.bekle_deger(lambda: alan.get_state_set().contains(pyatspi.STATE_FOCUSED) or None, 5, "odak",
                              hata=False):
            continue
        kg.xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        kg.xdo("type", "--delay", "40", sifre)
        t.erisim.tikla(onay)
        kg.bekle_deger(lambda: oldu() or None, 15, "şifre", hata=False)
    if yanlis:
        assert t.erisim.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG) is not None, "şifre dialogu kapandı"


def kirmizi(renk):
    r, g, b = renk
    return r > g + 60 and r > b + 60


def gezinti(a, b):
    for c in CIHAZLAR.values():
        kg.bekle(lambda: kg.lan_portlari_bos(c["adres"]), 180, f"{c['adres']} üzerindeki LAN portları boş")
    b.baslat()
    a.baslat()
    for t in (a, b):
        t.cihazlar_sekmesi()
        kg.bekle(lambda: t.program.son("LanEslesmeServisi: .* dinleniyor") or t.program.son("port bağlanamadı"),
                 SURE, f"{t.harf}: eşleşme portu")
        if t.program.son("port bağlanamadı"):
            raise SystemExit(f"{t.harf}: LAN portu başka bir süreçte ({CIHAZLAR[t.harf]['adres']})")
    # B backs A's folder up (its first pull after the start), A learns B's photo.
    kg.bekle(lambda: len(esitlenenler(b.db, a.kimlik)) == len(CIHAZLAR["a"]["foto"]), 240, "B'nin A yedeği")
    kg.bekle(lambda: kg.sorgula(a.db, "SELECT count(*) FROM ogeler WHERE cihaz_id = ? AND silindi = 0", b.kimlik)[0][0]
             >= 1, 240, "A, B'nin öğesini biliyor")
    for t, karsi in ((a, b), (b, a)):
        t.satir(karsi)
        t.resim("rehber")
        klasor = t.bul("klasör düğmesi", ad=T["cihazlar_klasor_goster"])
        t.tikla_bekle(klasor, lambda: t.erisim.bul(ad=T["cihazlar_klasor_gizle"]) is not None, "klasör görünümü")
        time.sleep(0.5)  # the cards' first frame, for the picture only
        t.resim("klasorler")
        t.tikla_bekle(t.bul("klasör düğmesi", ad=T["cihazlar_klasor_gizle"]),
                      lambda: t.erisim.bul(ad=T["cihazlar_klasor_goster"]) is not None, "satır görünümü")

    # Each device screen's cards show what the databases hold.
    for t, karsi in ((a, b), (b, a)):
        t.cihaz_ekrani(karsi)
    son = time.time() + SURE
    while True:
        gorulen = {t.harf: t.kart_sayilari() for t in (a, b)}
        beklenen = {a.harf: beklenen_kartlar(a, b), b.harf: beklenen_kartlar(b, a)}
        if gorulen == beklenen:
            break
        if time.time() > son:
            raise SystemExit(f"kart sayıları: görülen {gorulen}, sqlite3 {beklenen}")
        time.sleep(0.3)
    esitlenen = len(esitlenenler(b.db, a.kimlik))
    assert gorulen["a"][2] == gorulen["b"][1] == esitlenen == len(CIHAZLAR["a"]["foto"]), (gorulen, esitlenen)
    time.sleep(0.5)  # the thumbnails' first frame, for the pictures only
    a.resim("cihaz_ekrani")
    b.resim("cihaz_ekrani")

    # A's items sent to B, then back to the directory.
    baslik = T["detay_karsi_cihaza_gidenler"] + " — " + b.ad
    a.tikla_bekle(a.bul("gidenler kartı", ad=KART_BASLIKLARI[2], rol=pyatspi.ROLE_FILLER),
                  lambda: a.erisim.bul(ad=baslik) is not None, "gidenler ekranı")
    time.sleep(0.8)  # the gallery's first frame, for the picture only
    a.resim("gidenler")
    for _ in range(2):
        a.geri()
        time.sleep(0.4)
    satir = a.satir(b)
    assert not kirmizi(ortalama_renk(a.erisim.kutu(satir))), "A'da B'nin satırı kırmızı"

    # A long press on B's row, the unpair entry and its confirmation.
    kaldir = a.uzun_bas(satir, T["senkron_eslesmeyi_kaldir_baslik"])
    a.dugme(T["cihaz_menu_dosyalar"])
    a.resim("menu")
    onay_basligi = T["senkron_eslesmeyi_kaldir_baslik"]
    a.tikla_bekle(kaldir, lambda: a.erisim.bul(ad=onay_basligi, rol=pyatspi.ROLE_DIALOG) is not None, "onay")
    onay = a.dialog(onay_basligi)
    a.resim("kaldir_onayi")
    a.tikla_bekle(a.dugme(T["kaldir"], kok=onay),
                  lambda: a.erisim.bul(ad=T["uygulama_sifresi_baslik"], rol=pyatspi.ROLE_DIALOG) is not None, "şifre")
    once = kalintilar(a, b)
    assert once["satir"] == 1 and once["ayar"] >= 1 and once["oge"] >= 1, once
    sifre_gir(a, "yanlis-" + a.sifre, yanlis=True)
    a.resim("sifre_yanlis")
    assert kalintilar(a, b) == once, (kalintilar(a, b), once)
    sifre_gir(a, a.sifre, yanlis=False)
    kg.bekle(lambda: kalintilar(a, b) == {"satir": 0, "ayar": 0, "oge": 0}, SURE, "A'da B'den kalanlar")
    kg.bekle(lambda: a.eslesmis_satir(b) is None, SURE, "a: B'nin satırı gitti")
    a.resim("kaldirildi")

    # B hears it: A's row goes red, its menu has no unpair entry.
    kg.bekle(lambda: kg.sorgula(b.db, "SELECT eslesme_koptu FROM cihazlar WHERE cihaz_id = ?", a.kimlik) == [(1,)], SURE,
             "B, A'yı kopmuş işaretledi")
    b.geri()
    kg.bekle(lambda: kirmizi(ortalama_renk(b.erisim.kutu(b.satir(a)))), SURE, "b: A'nın satırı kırmızı")
    b.resim("koptu")
    dosyalar = b.uzun_bas(b.satir(a), T["cihaz_menu_dosyalar"])
    assert b.erisim.bul(ad=T["senkron_eslesmeyi_kaldir_baslik"], rol=pyatspi.ROLE_PUSH_BUTTON) is None, \
        "kopmuş eşleşmenin menüsünde kaldırma var"
    b.dugme(T["cihaz_menu_sil"])
    b.resim("menu_koptu")

    # Its device screen: the offline banner, no refresh, the re-pair warning.
    cekimler = sum(f"yeni öğe alındı ({a.kimlik})" in s or "UzakIndeks" in s for s in b.program.satirlar())
    uyari = "Eşleşme kaldırıldı"
    b.tikla_bekle(dosyalar, lambda: b.erisim.bul(ad=uyari, rol=pyatspi.ROLE_DIALOG) is not None, "tekrar eşleşme")
    b.bul("çevrimdışı bandı", ad=T["anasayfa_cihaz_cevrimdisi"])
    yenile = b.bul("yenile düğmesi", ad=T["detay_galeriyi_yenile"])
    time.sleep(0.5)  # the dialog's first frame, for the picture only
    b.resim("cevrimdisi")
    assert yenile.get_state_set().contains(pyatspi.STATE_ENABLED), "kopmuş cihazın dizini yenileniyor"
    assert sum(f"yeni öğe alındı ({a.kimlik})" in s or "UzakIndeks" in s
               for s in b.program.satirlar()) == cekimler, "kopmuş cihazdan dizin çekildi"
    b.tikla_bekle(b.dugme("Eşleşmeyi Kaldır", kok=b.dialog(uyari)),
                  lambda: b.erisim.bul(ad=T["uygulama_sifresi_baslik"], rol=pyatspi.ROLE_DIALOG) is not None,
                  "b: şifre")
    sifre_gir(b, b.sifre, yanlis=False)
    kg.bekle(lambda: kalintilar(b, a) == {"satir": 0, "ayar": 0, "oge": 0}, SURE, "B'de A'dan kalanlar")
    assert kalintilar(a, b) == {"satir": 0, "ayar": 0, "oge": 0}, kalintilar(a, b)
    b.geri()
    kg.bekle(lambda: b.eslesmis_satir(a) is None, SURE, "b: A'nın satırı gitti")
    b.resim("kaldirildi")
    a.bitir()
    b.bitir()
    for t in (a, b):
        with open(t.kayit, encoding="utf-8", errors="replace") as f:
            cikti = f.read()
        assert a.sifre not in cikti and b.sifre not in cikti, f"{t.harf}: şifre çıktıda"


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_cihaz_rehberi_")
    taraflar = []
    try:
        for tur, sonek in (("acik", ""), ("koyu", "_koyu")):
            token = secrets.token_hex(32)
            a_c, b_c = CIHAZLAR["a"], CIHAZLAR["b"]
            taraflar = [Taraf("a", kok, tur, sonek, token, b_c["kimlik"], b_c["ad"]),
                        Taraf("b", kok, tur, sonek, token, a_c["kimlik"], a_c["ad"])]
            kg.taraflarla_yuru(taraflar, gezinti)
        print("tamam: kart sayıları iki veritabanıyla aynı, eşleşme iki taraftan kaldırıldı, açık ve koyu")
    except BaseException:
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-60:]))
        raise
    finally:
        for t in taraflar:
            t.bitir()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
