#!/usr/bin/env python3
"""The first-run setup walked with real input events.

Starts kavilo-sunucu on a loopback port and runs the real kavilo against it under an X
server (run under xvfb-run) in a temporary home whose Pictures folder holds a dozen
generated photos with EXIF dates (four of them in "Tatil 2019"), and whose sync folder
KAVILO holds a paired device's folder with its device file and three photos. Walks the
wizard with xdotool: the introduction, the agreement scrolled and accepted, the account
page in register mode with a profile photo chosen in the image dialog, the media-access
dialog, Pictures ticked and marked for categorising (new items too), finish. Then the
server must hold the account, the gallery must show the photos (their rows in "ogeler"
and their thumbnails under "thumbs/yerel/"), the photos must lie in the date tree with
"Tatil 2019" parked under "(Old)", the folder's catalogue must say "kategorizeEt": true,
and the recovery scan must have given the device's three photos rows marked as its
backups. Then every entry of the rail in turn (ilk_saat.py): each page shows what it must
(read from the accessibility tree) and is painted, with a picture in the light theme. A
second start goes straight to the shell, in the dark theme: the rail's entries again. The
whole walk runs in a network namespace of its own with `lo` alone and no avahi-daemon: the
program meets no network, as on a machine without one. Pictures of the steps are saved in
the output folder.

Usage: kurulum_gezintisi.py <kavilo> <kavilo-sunucu> <output folder>
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import gezinti_ortak as kg
import ilk_saat
from gezinti_ortak import Pencere, bos_port, xdo, bekle, exif_tarihli_jpeg

KAVILO, SUNUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

SIFRE = "Guclu1sifre"


# A page slides in over 320 ms and the header changes form over 420 ms: clicks inside a
# page and pictures wait for that; the bottom bar's buttons stay in place meanwhile.
GECIS = 0.5


def gecis_bekle():
    time.sleep(GECIS)


def gunluk_oku(yol):
    with open(yol, encoding="utf-8", errors="replace") as f:
        return f.read()


def sunucu_hesaplari(veri):
    """The server's accounts as (user name, phone) pairs."""
    try:
        with sqlite3.connect(f"file:{veri}?mode=ro", uri=True, timeout=1) as c:
            return c.execute("SELECT kullanici_adi, telefon FROM hesaplar").fetchall()
    except sqlite3.Error:
        return []


def main():
    ilk_saat.agsiz_calis()
    kg.erisim_oturumunda_calis()
    ev = tempfile.mkdtemp(prefix="kavilo_gezinti_")
    resimler = os.path.join(ev, "Pictures")
    os.makedirs(os.path.join(resimler, "Tatil 2019"))
    renkler = ["red", "green", "blue", "yellow", "orange", "purple", "cyan", "magenta", "white",
               "gray", "brown", "pink"]
    for i, renk in enumerate(renkler):
        if i < 4:
            exif_tarihli_jpeg(os.path.join(resimler, "Tatil 2019", f"foto_{i:02d}.jpg"), renk,
                              f"2019:06:01 1{i}:00:00")
        else:
            exif_tarihli_jpeg(os.path.join(resimler, f"foto_{i:02d}.jpg"), renk, f"2023:09:07 1{i - 4}:00:00")
    # A paired device's backups from an earlier installation, with its device file.
    cihaz = os.path.join(ev, "KAVILO", "Telefon")
    os.makedirs(os.path.join(cihaz, "Camera"))
    with open(os.path.join(cihaz, ".kavilo_cihaz.json"), "w") as f:
        json.dump({"cihazId": "0123456789abcdef0123456789abcdef", "ad": "Telefon"}, f)
    for i, renk in enumerate(["navy", "olive", "teal"]):
        exif_tarihli_jpeg(os.path.join(cihaz, "Camera", f"yedek_{i}.jpg"), renk, "2022:01:0%d 09:00:00" % (i + 1))
    sunucu_klasoru = tempfile.mkdtemp(prefix="kavilo_gezinti_sunucu_")
    sunucu = Sunucu(SUNUCU, sunucu_klasoru)
    ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                 KAVILO_TEKIL_PORT=str(bos_port()), QT_QPA_PLATFORM="xcb", KAVILO_SINYAL_URL=sunucu.url,
                 KAVILO_SINYAL_CA=sunucu.sertifika)
    # The walk's own session bus (erisim_oturumunda_calis): the accessibility bus alone, no
    # keyring on it.
    # The tours of the shell after the setup would stand over the tabs this walk reads.
    kg.turlar_goruldu(ev)
    kayit = open(os.path.join(CIKTI, "gezinti_kavilo.log"), "w")
    surec = subprocess.Popen([KAVILO], env=ortam, stdout=kayit, stderr=subprocess.STDOUT)
    try:
        p = Pencere(surec.pid, CIKTI, "gezinti_")
        time.sleep(1.0)
        p.geometri()
        p.resim("00_karsilama")
        # The right button of the bottom bar: 20 from the right, 16 from the bottom.
        ileri = (-75, -36)
        for i in range(16):
            p.tikla(*ileri)
        gecis_bekle()
        p.resim("16_sozlesme")
        # Scroll the agreement to its end, then accept.
        p.tekerlek(p.w // 2, p.h // 2, 80)
        time.sleep(0.5)
        p.resim("16_sozlesme_sonu")
        p.tikla(*ileri)
        gecis_bekle()
        p.resim("17_hesap")
        # The account page: register mode, then the photo through the image dialog.
        p.tikla(int(os.environ.get("KAVILO_GEZINTI_KAYIT_X", "-755")), int(os.environ.get("KAVILO_GEZINTI_KAYIT_Y", "162")))
        time.sleep(0.5)
        p.resim("17_kayit")
        cihaz_alani = (int(os.environ.get("KAVILO_GEZINTI_CIHAZ_X", "-645")),
                       int(os.environ.get("KAVILO_GEZINTI_CIHAZ_Y", "224")))
        p.tikla(*cihaz_alani)
        xdo("key", "Tab", "space")
        time.sleep(0.5)
        p.resim("17_foto_menusu")
        xdo("key", "Down", "Return")
        time.sleep(1.5)
        p.resim("17_resim_dialogu")
        xdo("type", "--delay", "10", os.path.join(resimler, "foto_04.jpg"))
        xdo("key", "Return")
        time.sleep(1.5)
        # The fields in focus order from the device name: the avatar, the user name,
        # the e-mail, the country, the phone (left empty), the password and its repeat,
        # the button.
        p.tikla(*cihaz_alani)
        xdo("key", "ctrl+a")
        xdo("type", "--delay", "10", "Gezinti PC")
        for tus, metin in (("Tab Tab", " Ab.C_1 "), ("Tab", "gezinti@ornek.com"), ("Tab Tab Tab", SIFRE),
                           ("Tab", SIFRE)):
            xdo("key", *tus.split())
            xdo("type", "--delay", "10", metin)
        p.resim("17_kayit_dolu")
        xdo("key", "Tab", "space")
        bekle(lambda: sunucu_hesaplari(sunucu.veri) == [("ab.c_1", "")], 30, "sunucudaki hesap")
        # The account is stored (a loaded machine takes its time over the password's
        # digest) and the app-lock page shows; its forward button asks for media access,
        # which comes up as a window of its own.
        bekle(lambda: "uygulama kilidi sayfası" in gunluk_oku(kayit.name), 60, "hesap sayfasından çıkış")
        gecis_bekle()
        p.resim("18_kilit")
        p.tikla(*ileri)
        try:
            bekle(lambda: p.pencere_sayisi(surec.pid) > 1, 10, "erişim dialogu")
        except SystemExit:
            pass
        time.sleep(0.8)
        # The media-access dialog: its default button allows.
        p.resim("18_erisim")
        xdo("key", "Return")
        time.sleep(0.8)
        p.resim("19_klasorler")
        # Pictures: the first standard row's tick at the right edge of the panel.
        p.tikla(int(os.environ.get("KAVILO_GEZINTI_TIK_X", "-41")), int(os.environ.get("KAVILO_GEZINTI_TIK_Y", "177")))
        p.resim("19_resimler_secili")
        # The categorise card below the chosen folder: its switch, then the row's tick
        # and "Yeni eklenen öğeleri otomatik sınıflandır".
        tik_x = int(os.environ.get("KAVILO_GEZINTI_KATEGORIZE_X", "55"))
        anahtar_y = int(os.environ.get("KAVILO_GEZINTI_ANAHTAR_Y", "364"))
        p.tikla(tik_x, anahtar_y)
        p.tikla(int(os.environ.get("KAVILO_GEZINTI_SATIR_TIK_X", "-75")),
                int(os.environ.get("KAVILO_GEZINTI_SATIR_TIK_Y", "322")))
        p.tikla(tik_x, anahtar_y + int(os.environ.get("KAVILO_GEZINTI_YENI_ARA", "87")))
        p.resim("19_kategorize")
        p.tikla(*ileri)
        gecis_bekle()
        p.resim("20_esitleme")
        p.tikla(*ileri)
        time.sleep(1.0)
        db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
        destek = os.path.dirname(db)

        def say():
            if not os.path.exists(db):
                return (0, 0)
            try:
                with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=1) as c:
                    oge = c.execute("SELECT COUNT(*) FROM ogeler WHERE klasor_yolu = ?", (resimler,)).fetchone()[0]
            except sqlite3.Error:
                oge = 0
            thumbs = os.path.join(destek, "thumbs", "yerel")
            kucuk = len(os.listdir(thumbs)) if os.path.isdir(thumbs) else 0
            return (oge, kucuk)

        try:
            bekle(lambda: say() >= (12, 12), 60, "galeri")
        finally:
            p.resim("galeri")
            print("ogeler, küçük resimler:", say())

        def agac():
            dosyalar = []
            for kok, _, adlar in os.walk(resimler):
                dosyalar += [os.path.relpath(os.path.join(kok, a), resimler) for a in adlar]
            return sorted(dosyalar)

        beklenen = sorted([f"2019/06-Haziran/01-Cumartesi/foto_{i:02d}.jpg" for i in range(4)] +
                          [f"2023/09-Eylül/07-Perşembe/foto_{i:02d}.jpg" for i in range(4, 12)])

        def siralandi():
            return [d for d in agac() if not d.startswith(".")] == beklenen

        def yedekler():
            try:
                with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=1) as c:
                    return c.execute("SELECT COUNT(*) FROM ogeler WHERE yedekleyen_cihaz_id = ?",
                                     ("0123456789abcdef0123456789abcdef",)).fetchone()[0]
            except sqlite3.Error:
                return 0

        fihrist = os.path.join(resimler, ".kavilo_fihrist.json")

        def fihrist_yazildi():
            try:
                with open(fihrist, encoding="utf-8") as f:
                    return json.load(f)["klasor"]["kategorizeEt"] is True
            except (OSError, ValueError, KeyError):
                return False

        try:
            bekle(siralandi, 60, "tarih ağacı")
            bekle(lambda: os.path.isdir(os.path.join(resimler, "(Old)", "Tatil 2019")), 30, "(Old)")
            bekle(fihrist_yazildi, 30, "fihrist")
            bekle(lambda: yedekler() == 3, 30, "kurtarma taraması")
        finally:
            print("ağaç:", agac())
            print("yedek satırları:", yedekler())
        # Right after the finish, the shell the setup built: every rail entry.
        ilk_saat.RailYuruyusu(kg.Erisim(surec.pid), Pencere(surec.pid, CIKTI, "gezinti_ilk_acik_"),
                              "kurulum sonrası: ", pid=surec.pid).yuru(telefon=True)
        # A second start opens the shell, not the wizard; in the dark theme.
        surec.terminate()
        surec.wait(10)
        kayit.close()
        kg.tercih_yaz(os.path.join(destek, "tercihler.json"), "tema_modu", {"i": "2"})
        kayit = open(os.path.join(CIKTI, "gezinti_kavilo_ikinci.log"), "w")
        surec = subprocess.Popen([KAVILO], env=ortam, stdout=kayit, stderr=subprocess.STDOUT)
        p = Pencere(surec.pid, CIKTI, "gezinti_")
        time.sleep(2.0)
        p.resim("ikinci_acilis")
        if "sihirbaz" in gunluk_oku(kayit.name):
            raise SystemExit("ikinci açılış sihirbazı gösterdi")
        ilk_saat.RailYuruyusu(kg.Erisim(surec.pid), Pencere(surec.pid, CIKTI, "gezinti_yeniden_koyu_"),
                              "yeniden açılış: ").yuru()
        print("TAMAM: kurulum gezintisi")
    finally:
        surec.terminate()
        surec.wait(10)
        kayit.close()
        gunluk = sunucu.durdur()
        if SIFRE in gunluk:
            raise SystemExit("şifre sunucu günlüğünde")
        shutil.rmtree(ev, ignore_errors=True)
        shutil.rmtree(sunucu_klasoru, ignore_errors=True)


if __name__ == "__main__":
    main()
