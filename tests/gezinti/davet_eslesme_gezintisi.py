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

import pyatspi  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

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


class Taraf:
    """One side of the walk: its home, its program, its accessibility tree and its pictures."""

    def __init__(self, harf, kok, sunucu, tur, sonek):
        c = CIHAZLAR[harf]
        self.harf, self.ad, self.kimlik, self.sonek = harf, c["ad"], c["kimlik"], sonek
        self.hesap = c["hesap"]
        self.ev, _resimler, self.ortam = kg.kurulmus_ev(KOSUCU, f"kavilo_esler_{harf}_", lambda _r: None,
                                                         ["*.debug=false"], kimlik=c["kimlik"], ad=c["ad"],
                                                         adres=c["adres"])
        self.ortam.update({"KAVILO_KESIF_HEDEFI": c["karsi"], "KAVILO_SINYAL_URL": sunucu.url,
                           "KAVILO_SINYAL_CA": sunucu.sertifika, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.destek = os.path.join(self.ev, ".local/share/kavilo")
        self.db = os.path.join(self.destek, "kavilo.sqlite")
        self.kayit = os.path.join(kok, f"{harf}_{tur}.log")
        ag = Ag(AG, self.ev, sunucu.url, sunucu.sertifika)
        try:
            ag.komut("baslat")
            ag.bekle("baslatildi")
            ag.komut(f"hesap {self.hesap}@ornek.test {self.hesap} {SIFRE}")
            hesap = ag.bekle("hesapSonuc", sure=SURE)
            if not hesap["ok"]:
                raise SystemExit("hesap açılamadı: " + hesap["hata"])
            assert ag.cihaz_id == self.kimlik, (ag.cihaz_id, self.kimlik)
        finally:
            ag.bitir()
        tercihler = os.path.join(self.destek, "tercihler.json")
        kg.tercih_yaz(tercihler, "kullanici_id", {"s": hesap["kullaniciId"]})
        kg.tercih_yaz(tercihler, "kullanici_adi", {"s": self.hesap})
        if tur == "koyu":
            kg.tercih_yaz(tercihler, "tema_modu", {"i": "2"})
        self.program = None

    def baslat(self):
        self.program = kg.Program(KAVILO, self.ev, self.ortam, self.kayit, CIKTI, f"davet_{self.harf}_", sure=SURE)
        p = self.program.pencere
        x, y = YERLER[self.harf]
        kg.xdo("windowmove", p.id, x, y)
        kg.bekle(lambda: (p.geometri(), (p.x, p.y) == (x, y))[1], SURE, f"{self.harf} penceresi yerinde")
        self.erisim = kg.Erisim(self.program.p.pid, SURE)

    def resim(self, ad):
        p = self.program.pencere
        p.geometri()
        kg.ekran_resmi(os.path.join(CIKTI, f"davet_{self.harf}_{ad}{self.sonek}.png"), p.x, p.y, p.w, p.h)

    def bul(self, aciklama, **kosul):
        return self.erisim.bekle_bul(f"{self.harf}: {aciklama}", SURE, **kosul)

    def dialog(self, baslik):
        """The showing dialog (or window) titled `baslik`."""
        return self.bul("pencere " + baslik, ad=baslik, rol=pyatspi.ROLE_DIALOG)

    def dugme(self, ad, kok=None):
        return self.bul("düğme " + ad, ad=ad, rol=pyatspi.ROLE_PUSH_BUTTON, kok=kok)

    def tikla_bekle(self, hedef, sonra, aciklama):
        """Clicks `hedef` until `sonra()` holds: a click that came before the widget took input
        (a busy machine) is made again, never more than needed."""
        son = time.time() + SURE
        while time.time() < son:
            try:
                self.erisim.tikla(hedef)
            except self.erisim.GLib.GError:
                # Gone from the tree: the click before took effect and its result is coming.
                pass
            ara = time.time() + 15
            while time.time() < ara:
                if sonra():
                    return
                time.sleep(0.15)
        raise SystemExit(f"zaman aşımı: {self.harf}: {aciklama}")

    def cihazlar_sekmesi(self):
        """The rail (opened by the profile button) and its devices entry."""
        e = self.erisim
        sekme = kg.METINLER["sekme_cihazlar"]
        arama = kg.METINLER["cihazlar_arama_ipucu"]
        profil = self.bul("profil düğmesi", ad="@" + self.hesap, rol=pyatspi.ROLE_LABEL)
        if e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER) is None:
            self.tikla_bekle(profil, lambda: e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER) is not None, "ray")
        self.tikla_bekle(e.bul(ad=sekme, rol=pyatspi.ROLE_FILLER), lambda: e.bul(ad=arama) is not None,
                         "cihazlar sayfası")

    def satir(self, ad, aciklama):
        """The showing row of the directory named `ad`."""
        return self.bul(aciklama, ad=ad, rol=pyatspi.ROLE_FILLER)

    def eslestir_dugmesi(self, satir):
        """The showing pair button inside `satir`, or None."""
        return self.erisim.bul(ad=kg.METINLER["cihazlar_eslestir"], rol=pyatspi.ROLE_PUSH_BUTTON, kok=satir)

    def davet_menusu(self, karsi):
        """The other's row among the devices on the network, its pair button and the sheet's
        invitation entry: the pairing options dialog. The sheet is a popup menu, which the
        accessibility tree does not hold (Qt leaves popups out of it): its entries are taken
        with the keyboard the menu grabs, the second ("cihazlar_menu_qr") by two Downs, and
        the dialog that only that entry opens shows the choice was right."""
        e = self.erisim
        satir = self.satir(karsi.ad, "ağda bulunan " + karsi.ad)
        dugme = kg.bekle_deger(lambda: self.eslestir_dugmesi(satir), SURE, f"{self.harf}: {karsi.ad} eşleştir")
        pid = self.program.p.pid
        once = kg.Pencere.pencere_sayisi(pid)
        baslik = kg.METINLER["cihazlar_eslestir"]
        son = time.time() + SURE
        while e.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG) is None:
            if time.time() > son:
                raise SystemExit(f"zaman aşımı: {self.harf}: eşleştirme seçenekleri")
            if kg.Pencere.pencere_sayisi(pid) <= once:
                self.tikla_bekle(dugme, lambda: kg.Pencere.pencere_sayisi(pid) > once, "cihaz menüsü")
                time.sleep(0.3)  # the menu's first frame, for the picture only
                self.resim("menu")
            kg.xdo("key", "Down", "Down", "Return")
            kg.bekle_deger(lambda: e.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG), 10, "seçenekler", hata=False)
        return self.dialog(baslik)

    def eslesmis_mi(self, karsi):
        """Whether the page lists `karsi` among its paired devices: the heading shows, and
        `karsi`'s row shows with no pair button."""
        e = self.erisim
        if e.bul(ad=kg.METINLER["rehber_eslesmis_baslik"]) is None:
            return False
        satirlar = [s for s in e.hepsi() if s.get_role() == pyatspi.ROLE_FILLER and s.get_name() == karsi.ad]
        return bool(satirlar) and all(self.eslestir_dugmesi(s) is None for s in satirlar)

    def bitir(self):
        if self.program:
            self.program.bitir()
            self.program = None


def cihaz_satirlari(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=5) as c:
        return c.execute("SELECT cihaz_id, guven_token, katman FROM cihazlar").fetchall()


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

    # A shows its invitation.
    secenekler = a.davet_menusu(b)
    a.resim("secenekler")
    goster = a.dugme(kg.METINLER["davet_kodu_goster"], kok=secenekler)
    a.tikla_bekle(goster, lambda: a.erisim.bul(desen=r"^\d{3} \d{3}$", rol=pyatspi.ROLE_LABEL) is not None,
                  "kod ekranı")
    kod_etiketi = a.bul("kod", desen=r"^\d{3} \d{3}$", rol=pyatspi.ROLE_LABEL)
    kod = kod_etiketi.get_name().replace(" ", "")
    time.sleep(0.5)  # the QR's first frame, for the picture only
    a.resim("davet_kodu")
    kopyala = a.dugme("Kopyala")
    a.erisim.tikla(kopyala)

    # B pastes it.
    secenekler = b.davet_menusu(a)
    b.resim("secenekler")
    kullan = b.dugme(kg.METINLER["davet_kodu_okut"], kok=secenekler)
    yontem_basligi = kg.METINLER["davet_yontem_sec"]
    b.tikla_bekle(kullan, lambda: b.erisim.bul(ad=yontem_basligi, rol=pyatspi.ROLE_DIALOG) is not None,
                  "davet yöntemi")
    yontem = b.dialog(yontem_basligi)
    b.resim("yontem")
    yapistir_basligi = kg.METINLER["davet_metnini_yapistir"]
    b.tikla_bekle(b.dugme(kg.METINLER["davet_metni_yapistir_kisa"], kok=yontem),
                  lambda: b.erisim.bul(ad=yapistir_basligi, rol=pyatspi.ROLE_DIALOG) is not None, "yapıştırma")
    yapistir = b.dialog(yapistir_basligi)
    alan = b.bul("davet metni alanı", ad=yapistir_basligi, rol=pyatspi.ROLE_TEXT, kok=yapistir)

    def yapistirildi():
        return f'"qr_kod":"{kod}"' in b.erisim.metin(alan)

    son = time.time() + SURE
    while not yapistirildi():
        if time.time() > son:
            raise SystemExit("zaman aşımı: b: davet yapıştırılamadı: " + b.erisim.metin(alan))
        b.erisim.klavye_ver(alan)
        kg.xdo("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
        if kg.bekle_deger(lambda: yapistirildi() or None, 5, "yapıştırma", hata=False):
            break
        a.erisim.tikla(kopyala)  # a copy that did not take: once more (the same text)
    metin = b.erisim.metin(alan)
    assert '"tip":"kavilo_davet_v2"' in metin and f'"cihazId":"{a.kimlik}"' in metin, metin
    assert '"ip":"127.0.0.2"' in metin, metin
    b.resim("yapistirildi")
    katman_basligi = kg.METINLER["eslesme_katmani"]
    b.tikla_bekle(b.dugme("Devam", kok=yapistir),
                  lambda: b.erisim.bul(ad=katman_basligi, rol=pyatspi.ROLE_DIALOG) is not None, "katman")
    katman = b.dialog(katman_basligi)
    # A segment of the picker: a checkable button (its role is a toggle's, not a push button's).
    aile = b.bul("katman " + kg.METINLER["cihazlar_ailem"], ad=kg.METINLER["cihazlar_ailem"], kok=katman)
    b.tikla_bekle(aile, lambda: aile.get_state_set().contains(pyatspi.STATE_CHECKED), "aile seçili")
    b.resim("katman")
    b.tikla_bekle(b.dugme(kg.METINLER["cihazlar_eslestir"], kok=katman),
                  lambda: b.erisim.bul(ad=katman_basligi, rol=pyatspi.ROLE_DIALOG) is None, "katman kapandı")

    # A approves; its code screen closes.
    onay = a.dialog("Eşleşme isteği")
    assert a.erisim.bul(desen="^" + re.escape(b.ad) + " cihazı seninle", kok=onay) is not None, "onay metni"
    a.resim("onay")
    b.dialog("Onay bekleniyor")  # B waits for A's user
    b.resim("bekliyor")
    a.tikla_bekle(a.dugme("Onayla", kok=onay), lambda: a.erisim.bul(ad="Eşleşme isteği", rol=pyatspi.ROLE_DIALOG)
                  is None, "onay kapandı")
    kg.bekle(lambda: a.erisim.bul(desen=r"^\d{3} \d{3}$", rol=pyatspi.ROLE_LABEL) is None, SURE,
             "a: kod ekranı kapandı")
    kg.bekle(lambda: b.erisim.bul(ad="Onay bekleniyor", rol=pyatspi.ROLE_DIALOG) is None, SURE,
             "b: bekleme kapandı")

    # Both rows, the same token, the family layer.
    def satirlar_tamam():
        try:
            sa, sb = cihaz_satirlari(a.db), cihaz_satirlari(b.db)
        except sqlite3.Error:
            return False
        return len(sa) == 1 and len(sb) == 1 and sa[0][1] and sb[0][1]

    kg.bekle(satirlar_tamam, SURE, "iki tarafta cihaz satırı")
    (a_id, a_jeton, a_katman), = cihaz_satirlari(a.db)
    (b_id, b_jeton, b_katman), = cihaz_satirlari(b.db)
    assert (a_id, b_id) == (b.kimlik, a.kimlik), (a_id, b_id)
    assert re.fullmatch(r"[0-9a-f]{64}", a_jeton) and a_jeton == b_jeton, (a_jeton, b_jeton)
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
            taraflar = [Taraf("a", kok, sunucu, tur, sonek), Taraf("b", kok, sunucu, tur, sonek)]
            try:
                gezinti(*taraflar, sunucu)
            except BaseException:
                for t in taraflar:
                    if t.program and getattr(t, "erisim", None):
                        t.resim("hata")
                        print(f"--- {t.harf}: erişilebilirlik ağacı\n" + t.erisim.dokum())
                raise
            finally:
                for t in taraflar:
                    t.bitir()
                    shutil.rmtree(t.ev, ignore_errors=True)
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
