#!/usr/bin/env python3
"""Sign-in with Google in the real program, against an independent OpenID provider.

oauth2-mock-server (tests/google, installed into the build by npm ci) runs on 127.0.0.1 at
a port of its own, its tokens carrying `sub`, `email`, `email_verified` and a `picture`
that Python's http.server serves on loopback; kavilo-sunucu on a loopback port is given its
issuer; the real kavilo runs under an X server with KAVILO_TARAYICI set to the tests'
browser, which follows the sign-in address with curl -sL. Widgets are found by accessible
name over AT-SPI (a D-Bus session of the walk's own):

- A, a fresh home, walks to the account page, switches to registering and presses "Google
  ile kaydol": the completion dialog opens with the identity's e-mail and the proposed
  user name, the photo comes from the identity; a password typed twice registers, the lock
  page follows, and the server holds the account with the identity linked;
- B, another fresh home, presses "Google ile giriş yap" on the sign-in form: the device
  choice (the account has A's device, of this same machine's hardware), a new device is chosen
  and A's kept, the account's password is asked and given, the device is named, and B signs in
  to the same account; nothing more is linked;
- C, started without the provider's settings, shows no Google button.

Pictures of the pages and dialogs go to the output folder. Without node, the package, curl
or the accessibility tools the walk is skipped (exit 77).

Usage: google_gezintisi.py <kavilo> <kavilo-sunucu> <output folder>
"""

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

from gezinti_ortak import Program, alan_bul, bekle, bos_port, tikla_bekle, yaz  # noqa: E402

KAVILO, SUNUCU, CIKTI = map(os.path.abspath, sys.argv[1:4])
os.makedirs(CIKTI, exist_ok=True)
KOK = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(KOK, "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

SURE = 90
SIFRE = "Guclu1sifre"
ISTEMCI = "kavilo-gezinti"
MODULLER = os.path.join(os.path.dirname(os.path.dirname(KAVILO)), "google", "node_modules")
M = kg.METINLER


def saglayici_baslat(klasor, resim_adresi):
    iddialar = os.path.join(klasor, "iddialar.json")
    with open(iddialar, "w") as f:
        json.dump({"sub": "g-gezinti", "email": "Gez.Inti@ornek.com", "email_verified": True,
                   "picture": resim_adresi}, f)
    p = subprocess.Popen(["node", os.path.join(KOK, "..", "google", "saglayici.js"), iddialar],
                         stdout=subprocess.PIPE, text=True, env=dict(os.environ, NODE_PATH=MODULLER))
    return p, json.loads(p.stdout.readline())["issuer"]


def resim_sunucusu(klasor):
    """Python's http.server on loopback, serving a JPEG at /p=s512-c."""
    jpeg = os.path.join(klasor, "p=s512-c")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0x2080c0:s=256x256", "-frames:v", "1",
                    "-f", "image2", "-c:v", "mjpeg", jpeg], check=True)
    port = bos_port()
    p = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port)], cwd=klasor,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bekle(lambda: subprocess.run(["curl", "-sf", "-o", "/dev/null", f"http://127.0.0.1:{port}/p=s512-c"]).returncode == 0,
          20, "resim sunucusu")
    return p, f"http://127.0.0.1:{port}/p=s96-c"


def ev_ortami(kok, ad, sunucu, saglayici=None):
    ev = os.path.join(kok, ad)
    os.makedirs(os.path.join(ev, "Pictures"))
    ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                 XDG_CACHE_HOME=ev + "/.cache", KAVILO_TEKIL_PORT=str(bos_port()), QT_QPA_PLATFORM="xcb",
                 KAVILO_SINYAL_URL=sunucu.url, KAVILO_SINYAL_CA=sunucu.sertifika,
                 QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    for k in ("KAVILO_OIDC_SAGLAYICI", "KAVILO_OIDC_ISTEMCI", "KAVILO_TARAYICI"):
        ortam.pop(k, None)
    if saglayici:
        ortam.update(KAVILO_OIDC_SAGLAYICI=saglayici, KAVILO_OIDC_ISTEMCI=ISTEMCI,
                     KAVILO_TARAYICI=os.path.join(KOK, "..", "google", "tarayici.py"))
    return ev, ortam


def dialog(e, baslik):
    return e.bul(ad=baslik, rol=e.pyatspi.ROLE_DIALOG)


def dugme(e, ad, kok=None):
    return e.bul(ad=ad, rol=e.pyatspi.ROLE_PUSH_BUTTON, kok=kok)


def dialog_resmi(e, baslik, ad):
    time.sleep(0.5)  # its first frame, for the picture only
    x, y, w, h = e.kutu(dialog(e, baslik))
    kg.ekran_resmi(os.path.join(CIKTI, f"google_gezintisi_{ad}.png"), x, y, w, h)


def kilit_sayfasi(e):
    return e.bul(ad=M["kilit_kurulum_baslik"], rol=e.pyatspi.ROLE_LABEL) is not None


def a_kaydol(a, e):
    r = e.pyatspi
    kg.hesap_sayfasina_git(a, e, SURE)
    tikla_bekle(e, lambda: e.bul(ad=M["kurulum_yeni_hesap"], rol=r.ROLE_CHECK_BOX), lambda: dugme(e, M["kurulum_google_kaydol"]) is not None,
                "a: kayıt formu", SURE)
    a.pencere.resim("sayfa_saglayicili")
    baslik = M["kurulum_google_tamamla_baslik"]
    tikla_bekle(e, lambda: dugme(e, M["kurulum_google_kaydol"]), lambda: dialog(e, baslik) is not None,
                "a: tamamlama dialogu", SURE, ara=20)
    d = dialog(e, baslik)
    kullanici = alan_bul(e, M["kurulum_kullanici_adi"], (r.ROLE_TEXT, r.ROLE_ENTRY), kok=d)
    assert kullanici is not None and e.metin(kullanici) == "gez.inti", kullanici and e.metin(kullanici)
    sifreler = (r.ROLE_PASSWORD_TEXT, r.ROLE_TEXT, r.ROLE_ENTRY)
    yaz(e, alan_bul(e, M["kurulum_sifre"], sifreler, kok=d), SIFRE)
    yaz(e, alan_bul(e, M["kurulum_sifre_tekrar"], sifreler, kok=d), SIFRE)
    dialog_resmi(e, baslik, "a_tamamlama")
    tikla_bekle(e, lambda: dugme(e, M["kurulum_google_tamamla_kaydet"], dialog(e, baslik)), lambda: kilit_sayfasi(e),
                "a: uygulama kilidi sayfası", SURE, ara=20)


def b_giris(b, e):
    r = e.pyatspi
    kg.hesap_sayfasina_git(b, e, SURE)
    secim = M["kurulum_cihaz_secimi_baslik"]
    tikla_bekle(e, lambda: dugme(e, M["kurulum_google_giris"]), lambda: dialog(e, secim) is not None,
                "b: cihaz seçimi", SURE, ara=20)
    dialog_resmi(e, secim, "b_cihaz_secimi")
    sifre, eski = M["kurulum_sifre_dialog_baslik"], M["kurulum_cihaz_eski_sil_baslik"]
    # A's device has this machine's hardware: asked whether it is an old record, it is kept.
    tikla_bekle(e, lambda: dugme(e, "+  " + M["kurulum_yeni_cihaz_ekle"], dialog(e, secim)),
                lambda: dialog(e, eski) is not None, "b: eski kayıt sorusu", SURE)
    tikla_bekle(e, lambda: dugme(e, M["kurulum_cihaz_eski_sil_hayir"], dialog(e, eski)),
                lambda: dialog(e, sifre) is not None, "b: şifre dialogu", SURE)
    yaz(e, alan_bul(e, M["kurulum_sifre_dialog_alan"], (r.ROLE_PASSWORD_TEXT, r.ROLE_TEXT), kok=dialog(e, sifre)), SIFRE)
    dialog_resmi(e, sifre, "b_sifre")
    ad = "Yeni cihaza isim ver"
    tikla_bekle(e, lambda: dugme(e, M["kurulum_cihaz_devam"], dialog(e, sifre)), lambda: dialog(e, ad) is not None,
                "b: cihaz adı", SURE, ara=20)
    tikla_bekle(e, lambda: dugme(e, M["kurulum_kaydet_kelime"], dialog(e, ad)), lambda: kilit_sayfasi(e),
                "b: uygulama kilidi sayfası", SURE, ara=20)


def sunucu_sorgu(veri, sql):
    with sqlite3.connect("file:%s?mode=ro" % veri, uri=True) as db:
        return db.execute(sql).fetchall()


def tercih(ev, anahtar):
    with open(os.path.join(ev, ".local/share/kavilo/tercihler.json"), encoding="utf-8") as f:
        d = json.load(f)["degerler"].get(anahtar)
    return next(iter(d.values())) if d else None


def main():
    eksik = [p for p in ("node", "curl", "ffmpeg") if not shutil.which(p)]
    if eksik or not os.path.isdir(os.path.join(MODULLER, "oauth2-mock-server")):
        print("Google gezintisi atlandı: %s yok" % (", ".join(eksik) or "oauth2-mock-server"))
        sys.exit(77)
    kok = tempfile.mkdtemp(prefix="kavilo_google_")
    surecler, programlar = [], []
    sunucu = None
    try:
        os.makedirs(os.path.join(kok, "resim"))
        resim, resim_adresi = resim_sunucusu(os.path.join(kok, "resim"))
        surecler.append(resim)
        saglayici, yayinci = saglayici_baslat(kok, resim_adresi)
        surecler.append(saglayici)
        os.makedirs(os.path.join(kok, "sunucu"))
        sunucu = Sunucu(SUNUCU, os.path.join(kok, "sunucu"), ek=["--oidc-saglayici", yayinci, "--oidc-istemci", ISTEMCI])

        def program(ad, saglayici_adresi, adim):
            """The program on a fresh home, walked by `adim(program, tree)`; on a failure its
            accessibility tree and a picture."""
            ev, ortam = ev_ortami(kok, ad, sunucu, saglayici_adresi)
            p = Program(KAVILO, ev, ortam, os.path.join(kok, ad + ".log"), CIKTI, f"google_gezintisi_{ad}_", sure=SURE)
            programlar.append(p)
            e = kg.Erisim(p.p.pid, SURE)
            try:
                adim(p, e)
            except BaseException:
                print(f"--- {ad}: erişilebilirlik ağacı\n" + e.dokum())
                p.pencere.resim("hata")
                raise
            return ev, p, e

        ev_a, a, e = program("a", yayinci, a_kaydol)
        a.pencere.resim("kilit_sayfasi")
        hesap = sunucu_sorgu(sunucu.veri, "SELECT hesap_id, kullanici_adi, eposta FROM hesaplar")
        assert [h[1:] for h in hesap] == [("gez.inti", "gez.inti@ornek.com")], hesap
        assert sunucu_sorgu(sunucu.veri, "SELECT hesap_id FROM kimlik_baglari") == [(hesap[0][0],)]
        assert tercih(ev_a, "profil_foto_var") is True
        a.bitir()

        ev_b, b, e = program("b", yayinci, b_giris)
        assert tercih(ev_b, "kullanici_id") == hesap[0][0]
        assert sunucu_sorgu(sunucu.veri, "SELECT count(*) FROM kimlik_baglari") == [(1,)]
        b.bitir()

        ev_c, c, e = program("c", None, lambda p, e: kg.hesap_sayfasina_git(p, e, SURE))
        time.sleep(1)
        assert e.bul(ad=M["kurulum_google_giris"], rol=e.pyatspi.ROLE_PUSH_BUTTON) is None, "sağlayıcısız Google düğmesi"
        c.pencere.resim("sayfa_saglayicisiz")
        assert any("Google düğmeleri gösterilmiyor" in s for s in c.satirlar())
        c.bitir()
        print("tamam: Google ile kayıt bağlandı, ikinci evde aynı kimlikle giriş, sağlayıcısız düğme yok")
    except BaseException:
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-60:]))
        if sunucu:
            print("--- kavilo-sunucu\n" + "\n".join(sunucu.durdur().splitlines()[-40:]))
        raise
    finally:
        for p in programlar:
            if p.p.poll() is None:
                p.bitir()
        for p in surecler:
            p.kill()
            p.wait()
        if sunucu:
            sunucu.durdur()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
