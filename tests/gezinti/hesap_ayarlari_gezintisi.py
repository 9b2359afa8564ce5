#!/usr/bin/env python3
"""The settings' account and device flows between two real programs and a real server.

Starts kavilo-sunucu on a port of its own and two homes that the sync harness finished as
the setup scripts do, each with an account on the server and the app password stored: A
("Ali masası", its LAN services on 127.0.0.2) and B ("Veli masası", on 127.0.0.3), paired
by seeded rows (one trust token, neither row with a last address at first). Both real
kavilo programs run side by side under one X server (run under xvfb-run), their
accessibility trees on an AT-SPI bus of the walk's own; pyatspi finds the widgets by their
accessible names, xdotool clicks and types:

- A's user name (typed " Ali.Yeni ") and phone ("0 532 765 43 21") change through the
  settings' dialogs: the server holds "ali.yeni" and "+905327654321", and so does A;
- A's password changes through the security screen (behind the app password): a new
  sign-in of another device takes the new password and refuses the old one; A's stored
  app password is the new one;
- A's device name reaches B through the server while A's row for B has no last address
  (and none is learnt), and then, with B away from the server and both rows holding the
  other's address, over the LAN alone; B's row for A carries each new name;
- B's factory reset (the security screen, B's app password): B ends and a new copy opens
  on the setup; B's account keys and its tables are gone, its photo stays, the server
  keeps B's account.

The whole walk runs in a network namespace of its own (the addresses are the walk's
alone); pictures of the dialogs go to the output folder.

Usage: hesap_ayarlari_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import os
import secrets
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ayar_gezintisi_ortak as ao  # noqa: E402 (first: the walk's namespace and session)
import gezinti_ortak as kg  # noqa: E402
import pyatspi  # noqa: E402
from ayar_gezintisi_ortak import AG, CIKTI, KAVILO, KOSUCU, SUNUCU, SURE, T  # noqa: E402
from sinyal_surecleri import Sunucu  # noqa: E402 (the path: ayar_gezintisi_ortak)


# Each side's discovery goes to an address nobody holds: neither learns the other's
# address from a beacon.
CIHAZLAR = {
    "a": {"kimlik": "a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.9"},
    "b": {"kimlik": "b8b8b8b8b8b8b8b8b8b8b8b8b8b8b8b8", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.9"},
}
YERLER = {"a": (0, 0), "b": (1300, 0)}
YENI_SIFRE = "Yeni2sifre"
# A signalling address nothing answers on: B away from the server.
SUNUCUSUZ = "wss://127.0.0.1:9"
def kosucu(ev, ortam, *arg):
    r = subprocess.run([KOSUCU, arg[0], "--ev", ev, *arg[1:]], capture_output=True, text=True, timeout=240,
                       env=dict(ortam, QT_QPA_PLATFORM="offscreen"))
    if r.returncode != 0:
        raise SystemExit(f"kosucu {arg}: {r.returncode}\n{r.stdout}\n{r.stderr}")


def hazirlayici(harf, token):
    """The pairing row of the other side (no address), a photo in Pictures and its row."""
    karsi = CIHAZLAR["b" if harf == "a" else "a"]

    def hazirla(ev, ortam):
        kosucu(ev, ortam, "hazirla", "--cihaz", karsi["kimlik"], "--token", token, "--katman", "0", "--ad",
               karsi["ad"])
        kg.exif_tarihli_jpeg(os.path.join(ev, "Pictures", f"{harf}_0.jpg"), "teal", "2024:05:01 10:00:00")
        kosucu(ev, ortam, "tara")

    return hazirla


def karsi_satiri(t, karsi):
    """(name, last address) of `t`'s row for `karsi`."""
    (satir,) = ao.oku(t.db, "SELECT ad, son_ip FROM cihazlar WHERE cihaz_id = ?", karsi.kimlik)
    return satir


def alan_dialogu(t, baslik, metin, onay, resim):
    """The showing one-field dialog titled `baslik`: `metin` typed into its field (a
    picture `resim`), `onay` pressed until it closes."""
    d = t.dialog(baslik)
    alan = t.bul("alan", rol=pyatspi.ROLE_TEXT, kok=d)
    t.yaz(alan, metin)
    t.resim(resim)
    t.tikla_bekle(t.dugme(onay, kok=d), lambda: t.dialog_yok(baslik), baslik + " kapandı")


def hesap_alanlari(a, sunucu, kok):
    a.ayarlar()
    ao.adim("a: ayarlar sekmesi")
    a.resim("ayarlar")
    # The user name: trimmed and lower-cased, held by the server, then here.
    baslik = T["ayarlar_kullanici_adi"]
    a.tikla_bekle(a.dugme(baslik), lambda: not a.dialog_yok(baslik), "kullanıcı adı dialogu")
    alan_dialogu(a, baslik, " Ali.Yeni ", T["kurulum_kaydet_kelime"], "kullanici_adi")
    kg.bekle(lambda: any(k == "ali.yeni" for k, _ in ao.sunucu_hesaplari(sunucu)), SURE, "sunucuda ali.yeni")
    kg.bekle(lambda: ao.tercihler(a).get("kullanici_adi") == "ali.yeni", SURE, "a: kullanıcı adı saklandı")
    a.bul("başlıkta yeni ad", ad="@ali.yeni", rol=pyatspi.ROLE_LABEL)
    ao.adim("a: kullanıcı adı sunucuda ve yerelde")
    # The phone: the country's code in front, the leading zero and the spaces out.
    baslik = T["ayarlar_telefon"]
    a.tikla_bekle(a.satir("ayarlar_telefon"), lambda: not a.dialog_yok(baslik), "telefon dialogu")
    alan_dialogu(a, baslik, "0 532 765 43 21", T["kurulum_kaydet_kelime"], "telefon")
    kg.bekle(lambda: ("ali.yeni", "+905327654321") in ao.sunucu_hesaplari(sunucu), SURE, "sunucuda telefon")
    kg.bekle(lambda: ao.tercihler(a).get("telefon") == "+905327654321", SURE, "a: telefon saklandı")
    ao.adim("a: telefon sunucuda ve yerelde")

    # The password, behind the app password: the server first, then this device.
    a.guvenlige_gir()
    a.resim("guvenlik")
    baslik = T["ayarlar_sifre_degistir"]
    a.tikla_bekle(a.satir("ayarlar_sifre_degistir"), lambda: not a.dialog_yok(baslik), "şifre dialogu")
    d = a.dialog(baslik)
    for etiket, sifre in (("ayarlar_sifre_eski", ao.SIFRE), ("ayarlar_sifre_yeni", YENI_SIFRE),
                          ("ayarlar_sifre_yeni_tekrar", YENI_SIFRE)):
        a.yaz(a.bul(etiket, ad=T[etiket], rol=pyatspi.ROLE_PASSWORD_TEXT, kok=d), sifre, gizli=True)
    a.resim("sifre_degistir")
    a.tikla_bekle(a.dugme(T["kurulum_kaydet_kelime"], kok=d),
                  lambda: a.dialogda_var(T["ayarlar_sifre_degisti"]), "şifre değişti notu")
    # The note is modal and closes itself after two seconds; until then the window takes
    # no input (the back button below would be lost).
    kg.bekle(lambda: not a.dialogda_var(T["ayarlar_sifre_degisti"]), SURE, "a: şifre notu kapandı")
    kg.bekle(lambda: ao.sifre_tutar(a, YENI_SIFRE), SURE, "a: yeni uygulama şifresi")
    assert not ao.sifre_tutar(a, ao.SIFRE)
    assert not ao.giris_dener(AG, kok, sunucu, "ali.yeni", ao.SIFRE), "eski şifreyle giriş oldu"
    assert ao.giris_dener(AG, kok, sunucu, "ali.yeni", YENI_SIFRE), "yeni şifreyle giriş olmadı"
    ao.adim("a: şifre değişti; yeni girişte yalnız yeni şifre geçiyor")
    kg.bekle(lambda: a.var(ad=T["ayarlar_sifre_degistir"], rol=pyatspi.ROLE_FILLER), SURE, "a: güvenlik ekranı")


def cihaz_adi(a, yeni):
    """A's device name changed from its settings row."""
    a.ayarlar()
    baslik = T["ayar_cihaz_adi"]
    a.tikla_bekle(a.satir("kurulum_cihaz_adi"), lambda: not a.dialog_yok(baslik), "cihaz adı dialogu")
    alan_dialogu(a, baslik, yeni, T.get("Kaydet", "Kaydet"), "cihaz_adi")
    kg.bekle(lambda: ao.tercihler(a).get("cihaz_adi") == yeni, SURE, "a: cihaz adı saklandı")


def cihaz_adi_yolculugu(a, b, sunucu):
    # Through the server: both registered there, A knows no address of B.
    kg.bekle(lambda: ao.kayit_sayisi(sunucu, a.kimlik) >= 1 and ao.kayit_sayisi(sunucu, b.kimlik) >= 1, SURE,
             "iki taraf sunucuda")
    b.cihazlar_sekmesi()
    assert karsi_satiri(a, b)[1] == "", karsi_satiri(a, b)
    a.geri_bekle(lambda: not a.var(ad=T["ayarlar_sifre_degistir"], rol=pyatspi.ROLE_FILLER),
                 "a: güvenlik ekranından çıkış")
    cihaz_adi(a, "Ali sunucudan")
    kg.bekle(lambda: karsi_satiri(b, a)[0] == "Ali sunucudan", SURE, "b: ad sunucudan geldi")
    assert karsi_satiri(a, b)[1] == "", "a, B'nin adresini öğrendi: " + str(karsi_satiri(a, b))
    assert ao.kayit_izle(a, "adresi doğrulandı") is None, ao.kayit_izle(a, "adresi doğrulandı")
    b.resim("ad_sunucudan")
    ao.adim("b: A'nın yeni adı sunucudan geldi")

    # Over the LAN alone: B away from the server, each row with the other's address.
    b.bitir()
    ao.yaz(b.db, "UPDATE cihazlar SET son_ip = ? WHERE cihaz_id = ?", CIHAZLAR["a"]["adres"], a.kimlik)
    ao.yaz(a.db, "UPDATE cihazlar SET son_ip = ? WHERE cihaz_id = ?", CIHAZLAR["b"]["adres"], b.kimlik)
    kayitlar = ao.kayit_sayisi(sunucu, b.kimlik)
    b.baslat({"KAVILO_SINYAL_URL": SUNUCUSUZ})
    b.cihazlar_sekmesi()
    kg.bekle(lambda: b.program.son("LanEslesmeServisi: .* dinleniyor") or b.program.son("port bağlanamadı"), SURE,
             "b: eşleşme portu")
    if b.program.son("port bağlanamadı"):
        raise SystemExit("b: LAN portu başka bir süreçte")
    cihaz_adi(a, "Ali ağdan")
    kg.bekle(lambda: karsi_satiri(b, a)[0] == "Ali ağdan", SURE, "b: ad ağdan geldi")
    assert ao.kayit_sayisi(sunucu, b.kimlik) == kayitlar, "b sunucuya bağlandı"
    b.resim("ad_agdan")
    ao.adim("b: A'nın yeni adı ağdan geldi")


def fabrika_ayarlari(b, sunucu):
    """B's factory reset from its security screen: a wrong password first."""
    b.guvenlige_gir()
    baslik = T["ayar_fabrika"]
    b.tikla_bekle(b.satir("ayar_fabrika"), lambda: not b.dialog_yok(baslik), "fabrika dialogu")
    alan = T["ayar_uygulama_sifresi"]
    b.sifre_sor(baslik, alan, T["genel_sifirla"], "Yanlis1sifre", beklenen=T["genel_sifre_yanlis"])
    b.resim("fabrika_yanlis")
    assert ao.tercihler(b).get("kurulum_tamam")
    resim = os.path.join(b.resimler, "b_0.jpg")
    once = os.path.getsize(resim)
    b.sifre_sor(baslik, alan, T["genel_sifirla"], ao.SIFRE)
    b.yeni_kopyaya_gec()
    kg.bekle(b.kurulumda_mi, SURE, "b: yeni kopya kurulumda")
    ao.adim("b: fabrika ayarları → yeni kopya kurulumda")
    b.resim("kurulum")
    ao.yerel_silindi(b, {resim: once})
    assert any(k == "veli" for k, _ in ao.sunucu_hesaplari(sunucu)), "sunucu B'nin hesabını sildi"


def gezinti(a, b, sunucu, kok):
    b.baslat()
    a.baslat()
    hesap_alanlari(a, sunucu, kok)
    cihaz_adi_yolculugu(a, b, sunucu)
    fabrika_ayarlari(b, sunucu)
    a.bitir()
    b.bitir()
    for t in (a, b):
        cikti = "\n".join(t.satirlar())
        for s in (ao.SIFRE, YENI_SIFRE, "Yanlis1sifre"):
            assert s not in cikti, f"{t.harf}: şifre çıktıda"


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_hesap_ayarlari_")
    sunucu = None
    try:
        sunucu = Sunucu(SUNUCU, tempfile.mkdtemp(prefix="sunucu_", dir=kok))
        token = secrets.token_hex(32)
        taraflar = [ao.Taraf(KAVILO, KOSUCU, AG, CIKTI, h, CIHAZLAR[h], kok, sunucu, "hesap_", YERLER[h],
                             hazirla=hazirlayici(h, token)) for h in ("a", "b")]
        ao.yuru(taraflar, gezinti, sunucu, kok)
        print("tamam: kullanıcı adı, telefon ve şifre sunucuda; cihaz adı sunucudan ve ağdan; fabrika ayarları")
    finally:
        if sunucu:
            sunucu.durdur()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
