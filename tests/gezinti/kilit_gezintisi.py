#!/usr/bin/env python3
"""The app lock and the account deletion in the real program against a real server.

Starts kavilo-sunucu on a port of its own and one home that the sync harness finished as
the setup scripts do, with an account on the server, the app password stored and a photo
indexed ("Ali masası", its LAN services on 127.0.0.2). The real kavilo runs under an X
server (run under xvfb-run) beside the walk's stand-in for a window manager's iconify
(simge_yoneticisi), its accessibility tree on an AT-SPI bus of the walk's own; pyatspi
finds the widgets by their accessible names, xdotool clicks, types, minimises and maps:

- the security screen (behind the app password) sets the lock to "at once" behind the
  lock card's password prompt: "kilit_sure_sn" is 0;
- minimised (`xdotool windowminimize`) and mapped again, the program shows the lock
  screen, and its tree over AT-SPI holds nothing of the shell (hidden nodes included);
  five wrong passwords show the wrong-password text, the sixth the wait with its 30
  seconds; once the wait is over the right one brings the shell back;
- started again with the lock on, its first painted frame is the lock screen (the frame
  matches the lock screen's picture, not the shell's), and the tree holds no shell node;
- the account deletion (the security screen): a wrong password keeps the dialog with the
  server's refusal; the right one deletes the account on the server, and the program ends
  and a new copy opens on the setup without the account's keys.

The whole walk runs in a network namespace of its own; pictures of the lock screen, its
wait and the first frame go to the output folder.

Usage: kilit_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ayar_gezintisi_ortak as ao  # noqa: E402 (first: the walk's namespace and session)
import gezinti_ortak as kg  # noqa: E402
import pyatspi  # noqa: E402
from ayar_gezintisi_ortak import AG, CIKTI, KAVILO, KOSUCU, SUNUCU, SURE, T  # noqa: E402
from sinyal_surecleri import Sunucu  # noqa: E402 (the path: ayar_gezintisi_ortak)
from simge_yoneticisi import SimgeYoneticisi  # noqa: E402

CIHAZ = {"kimlik": "a9a9a9a9a9a9a9a9a9a9a9a9a9a9a9a9", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
         "karsi": "127.0.0.9"}
BEKLEME = 30  # the wait after the sixth wrong password


def hazirla(ev, ortam):
    kg.exif_tarihli_jpeg(os.path.join(ev, "Pictures", "a_0.jpg"), "navy", "2024:05:01 10:00:00")
    r = subprocess.run([KOSUCU, "tara", "--ev", ev], capture_output=True, text=True, timeout=240,
                       env=dict(ortam, QT_QPA_PLATFORM="offscreen"))
    if r.returncode != 0:
        raise SystemExit(f"kosucu tara: {r.returncode}\n{r.stdout}\n{r.stderr}")


def gorunur_mu(t):
    return kg.Pencere.pencere_sayisi(t.pid()) > 0


def kilit_ekrani_bekle(t, aciklama):
    alan = kg.bekle_deger(t.kilit_alani, SURE, f"{t.harf}: kilit ekranı ({aciklama})")
    fazla = t.kabuk_dugumleri()
    assert not fazla, f"{aciklama}: kilitliyken ağaçta kabuk düğümleri: {fazla[:20]}"
    ao.adim(f"{t.harf}: kilitliyken ağaçta {t.son_agac_boyu} düğüm, hepsi kilit ekranında ya da başlık çubuğunda")
    return alan


def kilit_hatasi(t):
    """The lock screen's error line: the wrong-password text or the wait, or None."""
    bekle = T["kilit_bekle"].split("{")[0]
    for a in t.erisim.hepsi():
        try:
            if a.get_role() == pyatspi.ROLE_LABEL and (a.get_name() == T["kilit_sifre_hatali"] or
                                                       a.get_name().startswith(bekle)):
                return a.get_name()
        except t.erisim.GLib.GError:
            continue
    return None


def kilit_sifresi(t, sifre):
    """Types `sifre` into the lock screen and presses Enter: the error line once the try
    was answered (the field emptied), or None when the lock went."""
    alan = t.kilit_alani()
    t.yaz(alan, sifre, gizli=True)
    kg.xdo("key", "Return")
    sonuc = {}

    def cevap():
        if t.kilit_alani() is None:
            sonuc["hata"] = None
            return True
        if t.uzunluk(alan) == 0 and kilit_hatasi(t) is not None:
            sonuc["hata"] = kilit_hatasi(t)
            return True
        return False

    kg.bekle(cevap, SURE, f"{t.harf}: kilit ekranının cevabı")
    return sonuc["hata"]


def kabuk_dondu(t):
    return t.kilit_alani() is None and t.var(ad=T["ayarlar_sifre_degistir"], rol=pyatspi.ROLE_FILLER)


def kilit(a, simge):
    a.baslat()
    ao.adim("a: başladı")
    a.guvenlige_gir()
    ao.adim("a: güvenlik ekranı")
    # The lock card's "at once" chip, behind its own password prompt.
    cip = a.bul("hemen çipi", ad=T["kilit_sure_aninda"])
    baslik = T["kilit_sifre_dogrula_baslik"]
    a.tikla_bekle(cip, lambda: not a.dialog_yok(baslik), "kilit şifre sorusu")
    a.sifre_sor(baslik, T["kilit_sifre"], T["tamam"], ao.SIFRE)
    kg.bekle(lambda: ao.tercihler(a).get("kilit_sure_sn") == "0", SURE, "kilit_sure_sn = 0")
    a.resim("kilit_hemen")
    kabuk = ao.kare(pencere_kutusu(a))

    # Minimised by the desktop's request, mapped again.
    pencere = a.program.pencere.id
    kg.xdo("windowminimize", pencere)
    kg.bekle(lambda: not gorunur_mu(a), SURE, "a: pencere simge durumunda")
    assert int(pencere) in simge.simgede
    kg.xdo("windowmap", pencere)
    kg.bekle(lambda: gorunur_mu(a), SURE, "a: pencere yeniden göründü")
    kilit_ekrani_bekle(a, "küçültüp geri getirince")
    ao.adim("a: küçültüp geri getirince kilit ekranı")
    a.resim("kilit_ekrani")

    for i in range(1, 6):
        assert kilit_sifresi(a, f"yanlis{i}") == T["kilit_sifre_hatali"], i
    bekleme = kilit_sifresi(a, "yanlis6")
    bekleme_basi = time.time()
    assert bekleme == T["kilit_bekle"].replace("{saniye}", str(BEKLEME)), bekleme
    a.resim("kilit_bekle")
    ao.adim("a: altıncı yanlış şifre → bekleme")
    assert ao.tercihler(a).get("sifre_hatali_deneme") == "6"
    # Nothing is tried while the wait stands (a try then is refused unhashed anyway).
    kg.bekle(lambda: time.time() - bekleme_basi > BEKLEME + 1, BEKLEME + 10, "bekleme bitti")
    assert kilit_sifresi(a, ao.SIFRE) is None
    kg.bekle(lambda: kabuk_dondu(a), SURE, "a: kabuk geri geldi")
    ao.adim("a: doğru şifre → kabuk")
    assert "sifre_hatali_deneme" not in ao.tercihler(a)
    return kabuk


def pencere_kutusu(t):
    p = t.program.pencere
    p.geometri()
    return p.x, p.y, p.w, p.h


def kilitle_baslat(a, kabuk):
    """Started again with the lock on: the first painted frame is the lock screen's."""
    a.bitir()
    a.program = kg.Program(KAVILO, a.ev, a.ortam, a.kayit, CIKTI, "kilit_a_", sure=SURE)
    ilk = None
    son = time.time() + 20
    while time.time() < son:
        k = ao.kare(pencere_kutusu(a))
        if ao.dolu(k):
            ilk = k
            break
    assert ilk, "a: boyanmış kare yok"
    a.resim("ilk_kare")
    kg.xdo("windowmove", a.program.pencere.id, *a.yer)
    kg.bekle(lambda: (pencere_kutusu(a)[:2]) == tuple(a.yer), SURE, "a: pencere yerinde")
    a.erisim = kg.Erisim(a.pid(), SURE)
    kilit_ekrani_bekle(a, "kilitle başlayınca")
    kilitli = ao.kare(pencere_kutusu(a))
    f_kilit, f_kabuk = ao.fark(ilk, kilitli), ao.fark(ilk, kabuk)
    print(f"ilk kare: kilit ekranına fark {f_kilit:.1f}, kabuğa fark {f_kabuk:.1f}")
    assert f_kilit < 6 and f_kilit * 3 < f_kabuk, (f_kilit, f_kabuk)
    assert kilit_sifresi(a, ao.SIFRE) is None
    kg.bekle(lambda: a.kilit_alani() is None, SURE, "a: kilit açıldı")
    ao.adim("a: kilitle başladı, ilk kare kilit ekranı, kilit açıldı")


def hesap_silme(a, sunucu):
    a.guvenlige_gir()
    baslik = T["ayar_hesabimi_sil"]
    a.tikla_bekle(a.satir("ayar_hesabimi_sil"), lambda: not a.dialog_yok(baslik), "hesap silme dialogu")
    alan = T["ayar_hesap_sifresi"]
    a.sifre_sor(baslik, alan, T["ayar_hesabi_sil"], "Yanlis1sifre", beklenen=T["genel_sifre_yanlis"])
    a.resim("hesap_sil_yanlis")
    assert any(k == CIHAZ["hesap"] for k, _ in ao.sunucu_hesaplari(sunucu))
    resim = os.path.join(a.resimler, "a_0.jpg")
    medya = {resim: os.path.getsize(resim)}
    a.sifre_sor(baslik, alan, T["ayar_hesabi_sil"], ao.SIFRE)
    kg.bekle(lambda: not any(k == CIHAZ["hesap"] for k, _ in ao.sunucu_hesaplari(sunucu)), SURE,
             "sunucuda hesap silindi")
    ao.adim("a: hesap sunucuda silindi")
    a.yeni_kopyaya_gec()
    kg.bekle(a.kurulumda_mi, SURE, "a: yeni kopya kurulumda")
    ao.adim("a: yeni kopya kurulumda")
    a.resim("kurulum")
    ao.yerel_silindi(a, medya)


def gezinti(a, sunucu, simge):
    kabuk = kilit(a, simge)
    kilitle_baslat(a, kabuk)
    hesap_silme(a, sunucu)
    a.bitir()
    cikti = "\n".join(a.satirlar())
    for s in (ao.SIFRE, "Yanlis1sifre", "yanlis6"):
        assert s not in cikti, "şifre çıktıda"


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_kilit_")
    sunucu = simge = None
    try:
        simge = SimgeYoneticisi()
        sunucu = Sunucu(SUNUCU, tempfile.mkdtemp(prefix="sunucu_", dir=kok))
        a = ao.Taraf(KAVILO, KOSUCU, AG, CIKTI, "a", CIHAZ, kok, sunucu, "kilit_", (0, 0), hazirla=hazirla)
        ao.yuru([a], gezinti, sunucu, simge)
        print("tamam: kilit küçültünce ve başlarken, bekleme, hesap silme")
    finally:
        if simge:
            simge.bitir()
        if sunucu:
            sunucu.durdur()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
