#!/usr/bin/env python3
"""The viewer's actions on a paired device's photo and the operation log's report, between
two real programs that are each other's own device.

The sync harness finishes two homes as the setup scripts do and seeds the pairing in both
databases as the LAN harnesses do (one 64-hex trust token, layer 0, the other's address):
A ("Ali masası", its LAN services on 127.0.0.2) with one photo of its own and the
diagnostics button switched on, and B ("Veli masası", on 127.0.0.3) with two photos.
Both real kavilo programs run side by side under one X server (run under xvfb-run), their
accessibility trees on an AT-SPI bus of the walk's own; xdotool gives the real input:

- A's recording starts from the diagnostics button;
- A pulls B's index; on A, B's device screen, its gallery and B's newest photo in the
  viewer: the bar shows save here and delete;
- "save here" puts a copy with B's bytes among A's pictures;
- "delete" asks with B named as the device that loses its original; confirmed, the
  original is gone from B's disk and from B's database;
- Shift + right-click opens the diagnostics menu; "Raporu paylaş/kaydet" writes the report
  into A's "tani_loglari": it holds the screens opened and the save and the delete, and
  none of the seeded 64-hex token's characters in a row.

Pictures of the viewer's bar on B's photo, the delete confirmation and the diagnostics menu
go to the output folder.

Usage: goruntuleyici_eylem_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import glob
import hashlib
import os
import re
import secrets
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402
import gorsel_gezinti_ortak as go  # noqa: E402

kg.erisim_oturumunda_calis()

import pyatspi  # noqa: E402

KAVILO, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:4])
os.makedirs(CIKTI, exist_ok=True)

SURE = 90
T = kg.METINLER
CIHAZLAR = {
    "a": {"kimlik": "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3"},
    "b": {"kimlik": "b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2"},
}
YERLER = {"a": (0, 0), "b": (1300, 0)}
BASLANGIC = time.time()


def adim(metin):
    print(f"[{time.time() - BASLANGIC:6.1f} s] {metin}", flush=True)


def kosucu(ev, *arg):
    return kg.kosucu_calistir(KOSUCU, ev, *arg)




def ozet(yol):
    with open(yol, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()




class Taraf:
    """One side: its home, its program and its accessibility tree."""

    def __init__(self, harf, kok, renkler):
        c = CIHAZLAR[harf]
        self.harf, self.ad, self.kimlik, self.hesap = harf, c["ad"], c["kimlik"], c["hesap"]
        # The plain debug lines stay on: the operation log records them as a user's run would.
        kurallar = ["*.debug=false", "default.debug=true", "kavilo.galeri.debug=true", "kavilo.kabuk.debug=true"]
        self.ev, self.resimler, self.ortam = kg.kurulmus_ev(KOSUCU, f"kavilo_gor_eylem_{harf}_", renkler, kurallar,
                                                            kimlik=c["kimlik"], ad=c["ad"], adres=c["adres"])
        self.ortam.update({"KAVILO_KESIF_HEDEFI": c["karsi"], "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.destek = os.path.join(self.ev, ".local/share/kavilo")
        self.db = os.path.join(self.destek, "kavilo.sqlite")
        self.kayit = os.path.join(kok, f"{harf}.log")
        kg.tercih_yaz(os.path.join(self.destek, "tercihler.json"), "kullanici_adi", {"s": c["hesap"]})
        kg.turlar_goruldu(self.ev)
        self.program = None
        self.erisim = None

    def esle(self, karsi, token):
        kosucu(self.ev, "hazirla", "--cihaz", karsi.kimlik, "--token", token, "--katman", "0", "--ad", karsi.ad,
               "--ip", CIHAZLAR[karsi.harf]["adres"])

    def baslat(self, erisimli=True):
        self.program = kg.Program(KAVILO, self.ev, self.ortam, self.kayit, CIKTI, f"gor_eylem_{self.harf}_",
                                  sure=SURE)
        p = self.program.pencere
        x, y = YERLER[self.harf]
        kg.xdo("windowmove", p.id, x, y)
        kg.bekle(lambda: (p.geometri(), (p.x, p.y) == (x, y))[1], SURE, f"{self.harf} penceresi yerinde")
        if erisimli:
            self.erisim = kg.Erisim(self.program.p.pid, SURE)

    def resim(self, ad):
        p = self.program.pencere
        p.geometri()
        kg.ekran_resmi(os.path.join(CIKTI, f"gor_eylem_{self.harf}_{ad}.png"), p.x, p.y, p.w, p.h)

    def bul(self, aciklama=None, ad=None, rol=None, tanim=None, kok=None):
        e = self.erisim
        for a in e.hepsi(kok):
            try:
                if ad is not None and (a.get_name() or "") != ad:
                    continue
                if tanim is not None and not (a.get_description() or "").startswith(tanim):
                    continue
                if rol is not None and a.get_role() != rol:
                    continue
            except e.GLib.GError:
                continue
            return a
        return None

    def bekle_bul(self, aciklama, **kosul):
        return kg.bekle_deger(lambda: self.bul(**kosul), SURE, f"{self.harf}: {aciklama}")

    def tikla_bekle(self, hedef, sonra, aciklama):
        kg.tikla_bekle(self.erisim, hedef, sonra, f"{self.harf}: {aciklama}", sure=SURE)

    def bitir(self):
        if self.program:
            self.program.bitir()
            self.program = None
            self.erisim = None


def uzak_ogeler(a, b):
    """(uuid, name) of B's pictures in A's database."""
    return kg.sorgula(a.db, "SELECT uuid, dosya_adi FROM ogeler WHERE cihaz_id = ? AND silindi = 0 ORDER BY tarih DESC",
               b.kimlik)


def b_galerisi(a, b):
    """A's devices page, B's row, B's device screen, its gallery card: B's gallery."""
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
    kart = T["detay_cihaz_galerisi"]
    a.tikla_bekle(satir, lambda: e.bul(ad=kart, rol=pyatspi.ROLE_FILLER) is not None, "cihaz ekranı")
    a.tikla_bekle(lambda: e.bul(ad=kart, rol=pyatspi.ROLE_FILLER),
                  lambda: a.program.son(r"Galeri: yerler .*\bhucre_1=") is not None, "B'nin galerisi")


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_gor_eylem_")
    for harf in "ab":
        if not kg.lan_portlari_bos(CIHAZLAR[harf]["adres"]):
            print(f"{CIHAZLAR[harf]['adres']} portları dolu: başka bir LAN testi çalışıyor", flush=True)
            return kg.ATLANDI
    a = Taraf("a", kok, go.fotolar(["gray"]))
    b = Taraf("b", kok, lambda r: [kg.exif_tarihli_jpeg(os.path.join(r, f"veli_{i}.jpg"), renk,
                                                         f"2024:05:{20 - i:02d} 10:00:00")
                                   for i, renk in enumerate(["orange", "purple"])])
    token = secrets.token_hex(32)
    a.esle(b, token)
    b.esle(a, token)
    kg.tercih_yaz(os.path.join(a.destek, "tercihler.json"), "tani_debug_butonu_aktif", {"b": True})
    taraflar = [b, a]
    try:
        b.baslat(erisimli=False)
        a.baslat()
        adim("iki program açıldı")

        # Recording from the diagnostics button.
        fab = a.bekle_bul("tanı düğmesi", tanim="Tanı:")
        a.erisim.tikla(fab)
        kg.bekle(lambda: a.program.son(r"Kayıt başladı|kayıt başladı") is not None or a.bul(
            tanim="Tanı:") is not None, SURE, "kayıt")
        time.sleep(0.5)

        kg.bekle(lambda: len(uzak_ogeler(a, b)) == 2, SURE, "a: B'nin iki fotoğrafı")
        uuid, ad = uzak_ogeler(a, b)[0]
        b_yolu = os.path.join(b.resimler, ad)
        assert os.path.exists(b_yolu), b_yolu
        b_ozet = ozet(b_yolu)
        adim(f"B'nin dizini A'da ({ad})")

        b_galerisi(a, b)
        m = a.program.son(r"Galeri: yerler .*\bhucre_0=(\d+),(\d+)")
        # Below and right of the middle: the diagnostics button stands over the first tile's
        # top left corner.
        a.program.pencere.tikla(int(m.group(1)) + 25, int(m.group(2)) + 25)
        kaydet = a.bekle_bul("buraya kaydet", tanim=T["galeri_kaydet"], rol=pyatspi.ROLE_PUSH_BUTTON)
        a.bekle_bul("sil", tanim=T["galeri_sil"], rol=pyatspi.ROLE_PUSH_BUTTON)
        time.sleep(1.0)
        a.resim("cubuk_uzak")
        adim("görüntüleyici B'nin fotoğrafında")

        # Without a sync folder a saved item goes to the incoming folder of its device.
        gelenler = os.path.join(a.destek, "KAVILO Gelenler")
        a.erisim.tikla(kaydet)

        def kaydedilen():
            for yol in glob.glob(os.path.join(gelenler, "**", "*"), recursive=True):
                if os.path.isfile(yol) and not os.path.basename(yol).startswith(".") and ozet(yol) == b_ozet:
                    return yol
            return None

        kopya = kg.bekle_deger(kaydedilen, SURE, "a: kopya A'nın resimlerinde")
        adim(f"buraya kaydedildi: {os.path.relpath(kopya, a.ev)}")

        a.tikla_bekle(lambda: a.bul(tanim=T["galeri_sil"], rol=pyatspi.ROLE_PUSH_BUTTON),
                      lambda: a.bul(rol=pyatspi.ROLE_DIALOG) is not None, "silme onayı")
        dialog = a.bul(rol=pyatspi.ROLE_DIALOG)
        metinler = " ".join((x.get_name() or "") + " " + a.erisim.metin(x) for x in a.erisim.hepsi(dialog))
        assert b.ad in metinler, f"onay B'yi anmıyor: {metinler!r}"
        a.resim("silme_onayi")
        onay = [x for x in a.erisim.hepsi(dialog) if x.get_role() == pyatspi.ROLE_PUSH_BUTTON and (
            x.get_name() or "") in (T["sil"], T["galeri_sil"], T.get("evet", "Evet"))]
        assert onay, "onay düğmesi yok: " + metinler
        a.erisim.tikla(onay[0])
        kg.bekle(lambda: not os.path.exists(b_yolu), SURE, "b: asıl dosya silindi")
        kg.bekle(lambda: kg.sorgula(b.db, "SELECT count(*) FROM ogeler WHERE uuid = ? AND silindi = 0", uuid)[0][0] == 0,
                 SURE, "b: satır silindi")
        assert os.path.exists(kopya), "A'daki kopya da gitti"
        adim("B'nin aslı silindi, A'daki kopya yerinde")

        # Shift + right-click: the diagnostics menu, the report saved.
        p = a.program.pencere
        p.geometri()
        kg.xdo("mousemove", p.x + p.w // 2, p.y + p.h // 2)
        kg.xdo("keydown", "shift")
        kg.xdo("click", 3)
        kg.xdo("keyup", "shift")
        # The menu is a popup of its own, outside the window's tree: it holds the keyboard,
        # and "Raporu paylaş/kaydet" is its fourth entry.
        kg.bekle(lambda: kg.Pencere.pencere_sayisi(a.program.p.pid) > 1, SURE, "a: tanı menüsü")
        time.sleep(0.5)
        a.resim("tani_menusu")
        kg.xdo("key", "--delay", "120", "Down", "Down", "Down", "Down", "Return")
        klasor = os.path.join(a.destek, "tani_loglari")

        def rapor():
            yollar = sorted(glob.glob(os.path.join(klasor, "kavilo_islem_log_*.md")))
            return yollar[-1] if yollar else None

        yol = kg.bekle_deger(rapor, SURE, f"a: rapor ({klasor})")
        time.sleep(0.5)
        with open(yol, encoding="utf-8") as f:
            metin = f.read()
        shutil.copy(yol, os.path.join(CIKTI, "gor_eylem_rapor.md"))
        for parca in ("cihazDetayEkrani açıldı", "AnaGaleriEkrani açıldı", "MedyaGoruntuleyiciEkrani açıldı",
                      f"uzak öğe bu cihaza kaydedildi ({uuid})", "MedyaGoruntuleyici: silme onaylandı"):
            assert parca in metin, f"raporda yok: {parca}"
        assert token not in metin, "rapor güven belirtecini taşıyor"
        assert not re.search(r"[0-9a-fA-F]{48,}", metin), "raporda uzun bir onaltılık dizi var"
        adim(f"rapor {os.path.basename(yol)}: {len(metin)} karakter, belirteç yok")
        return 0
    except BaseException:
        try:
            kg.ekran_resmi(os.path.join(CIKTI, "gor_eylem_hata.png"), 0, 0, 2600, 900)
        except Exception:  # the X server may be gone
            pass
        for t in taraflar:
            if t.program:
                print(f"--- {t.harf}: {t.program.durum()}", flush=True)
                print("\n".join(t.program.satirlar()[-80:]))
        raise
    finally:
        for t in taraflar:
            t.bitir()
            shutil.rmtree(t.ev, ignore_errors=True)
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
