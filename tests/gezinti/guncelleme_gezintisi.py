#!/usr/bin/env python3
"""The update offer in the real program against a real server and nginx.

Starts kavilo-sunucu on a port of its own answering GET /surum with a file that offers
build 418 ("beta 418", its SHA-256) for this platform, linked to nginx over TLS on
loopback (the server's own certificate, which the program trusts through
KAVILO_SINYAL_CA), and one home that the sync harness finished as the setup scripts do
(tours and change notes seen), with an account on the server and a Downloads folder. The
real kavilo runs under an X server (run under xvfb-run) beside the walk's stand-in for a
window manager's iconify (simge_yoneticisi), its accessibility tree on an AT-SPI bus of
the walk's own:

- after the first frame the program asks /surum once (the walk counts the server's opens
  of the file through inotify) and asks the user; "now" downloads from nginx, and the
  downloaded dialog names the file, which lies in Downloads with the same bytes, mode
  0644 and no execute bit; nothing was started from it;
- minimised and restored twice within two minutes of that question, the program asks the
  server no more; restored again once 120 s have passed, it asks again and asks the user
  again ("later" closes it).

The whole walk runs in a network namespace of its own; pictures of the question, the
downloaded dialog and the second question go to the output folder.

Usage: guncelleme_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import ctypes
import ctypes.util
import hashlib
import json
import os
import shutil
import stat
import struct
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

CIHAZ = {"kimlik": "b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7", "ad": "Gül masası", "adres": "127.0.0.2", "hesap": "gul",
         "karsi": "127.0.0.9"}
ARALIK = 120  # seconds between two questions to the server on resume
DOSYA = "kavilo_418.deb"


class AcilisSayaci:
    """How often a file was opened since the start (inotify IN_OPEN, through libc)."""

    IN_OPEN = 0x20

    def __init__(self, yol):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, os.fsencode(yol), self.IN_OPEN) < 0:
            raise SystemExit("inotify kurulamadı: " + os.strerror(ctypes.get_errno()))
        self.sayi = 0

    def oku(self):
        while True:
            try:
                veri = os.read(self.fd, 4096)
            except BlockingIOError:
                return self.sayi
            i = 0
            while i + 16 <= len(veri):
                _wd, maske, _cerez, uzunluk = struct.unpack_from("iIII", veri, i)
                if maske & self.IN_OPEN:
                    self.sayi += 1
                i += 16 + uzunluk

    def kapat(self):
        os.close(self.fd)


def tls_nginx(kok, sertifika, anahtar):
    """nginx over TLS on a free loopback port with the server's certificate, serving `kok`/d."""
    return kg.Nginx(kok, SURE, dinleme_ek=" ssl",
                    sunucu_ek=f"ssl_certificate {sertifika}; ssl_certificate_key {anahtar};")


def hazirla(ev, ortam):
    os.makedirs(os.path.join(ev, "Downloads"))
    os.makedirs(os.path.join(ev, ".config"), exist_ok=True)
    # Downloads as the desktop names it, whatever the machine's own settings say.
    with open(os.path.join(ev, ".config", "user-dirs.dirs"), "w", encoding="utf-8") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')


def pencere_dialogu(t, baslik):
    return t.erisim.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG)


def soru_bekle(t, sayac, beklenen):
    """The question dialog, once the server was asked `beklenen` times in all."""
    kg.bekle(lambda: sayac.oku() >= beklenen, SURE, f"/surum {beklenen}. kez soruldu")
    d = t.dialog(T["guncelleme_baslik"])
    assert sayac.oku() == beklenen, sayac.sayi
    return d


def etkin_mi(t):
    """Whether one of the program's windows is the active one (its frame's state over AT-SPI)."""
    try:
        u = t.erisim.uygulama
        return any(c is not None and c.get_state_set().contains(pyatspi.STATE_ACTIVE)
                   for c in (u.get_child_at_index(i) for i in range(u.get_child_count())))
    except t.erisim.GLib.GError:
        return False


def odakla(t, pencere):
    """Gives `pencere` the keyboard until the program counts itself active."""
    son = time.time() + SURE
    while time.time() < son:
        kg.xdo("windowfocus", pencere)
        if kg.bekle_deger(lambda: etkin_mi(t) or None, 5, "etkin", hata=False):
            return
    raise SystemExit(f"zaman aşımı: {t.harf}: pencere etkin olmadı")


def simge_ve_geri(t, simge):
    """Minimised by the desktop's request, mapped again and given the keyboard: the program
    goes to the background (no window of it active any more) and comes back, as a user
    restores it."""
    pencere = t.program.pencere.id
    kg.xdo("windowminimize", pencere)
    kg.bekle(lambda: kg.Pencere.pencere_sayisi(t.pid()) == 0, SURE, f"{t.harf}: pencere simge durumunda")
    assert int(pencere) in simge.simgede
    kg.bekle(lambda: not etkin_mi(t), SURE, f"{t.harf}: program arka planda")
    kg.xdo("windowmap", pencere)
    kg.bekle(lambda: kg.Pencere.pencere_sayisi(t.pid()) > 0, SURE, f"{t.harf}: pencere yeniden göründü")
    odakla(t, pencere)


def gezinti(a, sunucu, simge, nginx, sayac, icerik):
    indirilenler = os.path.join(a.ev, "Downloads")
    a.baslat()
    ao.adim("a: başladı")
    soru = soru_bekle(a, sayac, 1)
    ilk_soru = time.time()
    ao.adim("a: /surum bir kez soruldu, güncelleme sorusu açık")
    a.resim("soru")
    a.tikla_bekle(a.dugme(T["guncelleme_simdi"], kok=soru),
                  lambda: pencere_dialogu(a, T["guncelleme_indirildi_baslik"]) is not None, "indirildi dialogu")
    indirildi = a.dialog(T["guncelleme_indirildi_baslik"])
    ao.adim("a: indirildi dialogu")
    a.resim("indirildi")
    yol = os.path.join(indirilenler, DOSYA)
    assert sorted(os.listdir(indirilenler)) == [DOSYA], os.listdir(indirilenler)
    with open(yol, "rb") as f:
        assert f.read() == icerik, "indirilen dosya farklı"
    kip = stat.S_IMODE(os.stat(yol).st_mode)
    assert kip == 0o644, oct(kip)
    istekler = [s for s in nginx.satirlar() if f"GET /{DOSYA} " in s]
    assert len(istekler) == 1, istekler
    # The dialog names the file; nothing runs it.
    metinler = [x.get_name() for x in a.erisim.hepsi(kok=indirildi)]
    assert any(DOSYA in m for m in metinler), metinler
    assert not ao.ev_surecleri(yol, a.ev)
    a.tikla_bekle(a.dugme(T["guncelleme_tamam"], kok=indirildi),
                  lambda: pencere_dialogu(a, T["guncelleme_indirildi_baslik"]) is None, "indirildi dialogu kapandı")

    odakla(a, a.program.pencere.id)
    # Two restores within the interval: the server is not asked again.
    for i in (1, 2):
        simge_ve_geri(a, simge)
        ao.adim(f"a: {i}. geri geliş")
    gecen = time.time() - ilk_soru
    assert gecen < ARALIK - 5, f"iki geri geliş {gecen:.0f} s sürdü"
    assert sayac.oku() == 1, f"/surum {sayac.sayi} kez soruldu"
    assert pencere_dialogu(a, T["guncelleme_baslik"]) is None
    ao.adim(f"a: {gecen:.0f} s içinde iki geri geliş, /surum yine bir kez")

    # Past the interval a restore asks again, and the user is asked again.
    kg.bekle(lambda: time.time() - ilk_soru > ARALIK + 2, ARALIK + 10, "aralık geçti")
    # Had a restore above asked the server, its open of the file would show by now.
    assert sayac.oku() == 1, f"/surum {sayac.sayi} kez soruldu"
    simge_ve_geri(a, simge)
    ikinci = soru_bekle(a, sayac, 2)
    ao.adim("a: aralıktan sonra geri geliş, /surum ikinci kez, soru yine")
    a.resim("ikinci_soru")
    a.tikla_bekle(a.dugme(T["guncelleme_sonra"], kok=ikinci),
                  lambda: pencere_dialogu(a, T["guncelleme_baslik"]) is None, "soru kapandı")
    assert sorted(os.listdir(indirilenler)) == [DOSYA], os.listdir(indirilenler)
    a.bitir()


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_guncelleme_")
    os.chmod(kok, 0o755)  # nginx's worker reads as another user
    sunucu = simge = nginx = sayac = None
    try:
        icerik = os.urandom(3 * 1024 * 1024 + 17)
        surum = os.path.join(kok, "surum.json")
        with open(surum, "w", encoding="utf-8") as f:
            f.write("{}")
        sayac = AcilisSayaci(surum)
        simge = SimgeYoneticisi()
        sunucu = Sunucu(SUNUCU, tempfile.mkdtemp(prefix="sunucu_", dir=kok), ek=["--surum-dosyasi", surum])
        nginx = tls_nginx(os.path.join(kok, "nginx"), sunucu.sertifika,
                          os.path.join(sunucu.klasor, "anahtar.pem"))
        with open(os.path.join(nginx.kok, "d", DOSYA), "wb") as f:
            f.write(icerik)
        os.chmod(os.path.join(nginx.kok, "d", DOSYA), 0o644)
        teklif = {"linux": {"kod": 418, "ad": "beta 418", "zorunlu": False,
                            "indirmeLinki": f"https://127.0.0.1:{nginx.port}/{DOSYA}",
                            "sha256": hashlib.sha256(icerik).hexdigest()},
                  "windows": {"kod": 999, "indirmeLinki": "https://127.0.0.1:1/x.exe", "sha256": "0" * 64}}
        with open(surum, "w", encoding="utf-8") as f:
            json.dump(teklif, f)
        sayac.oku()
        sayac.sayi = 0  # the walk's own writes above
        a = ao.Taraf(KAVILO, KOSUCU, AG, CIKTI, "a", CIHAZ, kok, sunucu, "guncelleme_", (0, 0), hazirla=hazirla)
        assert sayac.oku() == 0, "hesap açılırken /surum soruldu"
        ao.yuru([a], gezinti, sunucu, simge, nginx, sayac, icerik)
        print("tamam: güncelleme sorusu, nginx'ten indirme, aralık içinde tek soru")
    finally:
        if sayac:
            sayac.kapat()
        if nginx:
            nginx.bitir()
        if simge:
            simge.bitir()
        if sunucu:
            sunucu.durdur()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
