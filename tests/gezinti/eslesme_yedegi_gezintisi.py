#!/usr/bin/env python3
"""The pairing-settings backup, its restore and the pending sends in the real program.

Starts kavilo-sunucu on a loopback port of its own and prepares a home for device A: the
sync harness finishes the setup with Pictures and a second folder watched and seeds two
paired devices with folder settings for both (B, family, with a LAN address of its own,
and a friend); kavilo-ag, the headless client, creates the account "ali" for A's device
on the server (the session key lands in the home's secret store), and the schedule is set
to Wi-Fi at 03:00 and mobile at once. Then the real kavilo runs on that home under an X
server (run under xvfb-run):

- the server holds A's snapshot (read with sqlite3 from the server's store) equal to the one
  the program's own code builds from A's home in another process (the harness's "anlik"),
  with its devices, layers, sorted folders and schedule as seeded, written at least 15 s
  after A started; nothing more is written while A runs;
- a local tool's two SENDs through A's command port (the key read from A's own
  "komut.anahtar", owner-only) queue a photo each for B, who is away: "KUYRUK: …" each,
  and two sends in "bekleyen_gonderimler.json"; LIST names B and the friend offline, and
  a wrong key is refused; A stops and starts again, sends its snapshot once more (the
  first after a start always goes) and keeps the file byte for byte;
- C, a fresh installation signed in as "ali" (kavilo-ag signs in, the preferences say a
  restore is due, as the setup's sign-in leaves them), shows the folders dialog with A's
  folders (one of them removed from disk first); its default button creates the missing
  one and watches both; A and C pair silently as own devices, one token on both sides;
  C's snapshot on the server still lists B and the friend, pending, beside A;
- C stops; B comes back on the LAN at its address (the harness serves its sync port): A's
  pending-sends pass reaches it, logs once that the internet file transfer is absent, and
  the file stays as it was over the next pass.

Pictures of A's and C's windows and of C's dialog go to the output folder.

Usage: eslesme_yedegi_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import base64
import json
import os
import random
import re
import socket
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from gezinti_ortak import Pencere, Program, bekle, bos_port, exif_tarihli_jpeg, kurulmus_ev, tercih_yaz, xdo

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "senkron_kosum"))
import kosum_surecleri  # noqa: E402

SIFRE = "Guclu1sifre"
B = "b0000000000000000000000000000b0b"
ARKADAS = "f0000000000000000000000000000f0f"
C = "c0000000000000000000000000000c0c"
KAYIT_KURALLARI = ["*.debug=false"]


def kosucu(ev, ortam, *arg):
    r = subprocess.run([KOSUCU, arg[0], "--ev", ev, *arg[1:]], env=dict(ortam, QT_QPA_PLATFORM="offscreen"),
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit(f"kosucu {arg}: {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def sunucudaki_yedek(veri, cihaz):
    """(snapshot object, time written in ms) of `cihaz` on the server, or None."""
    try:
        with sqlite3.connect(f"file:{veri}?mode=ro", uri=True, timeout=1) as c:
            satir = c.execute("SELECT veri, zaman_ms FROM ayar_yedekleri WHERE cihaz_id = ?", (cihaz,)).fetchone()
    except sqlite3.Error:
        return None
    return (json.loads(satir[0]), satir[1]) if satir else None


def komut(port, satir, sure=30):
    """One request line to a program's loopback port; the reply's lines once it closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=sure) as s:
        s.sendall(satir.encode() + b"\n")
        gelen = b""
        while True:
            parca = s.recv(65536)
            if not parca:
                break
            gelen += parca
    return gelen.decode().splitlines()


def medya(resimler):
    for i, renk in enumerate(["red", "green", "blue"]):
        exif_tarihli_jpeg(os.path.join(resimler, f"foto_{i}.jpg"), renk, f"2024:05:0{i + 1} 10:00:00")


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_eslesme_yedegi_")
    klasor = os.path.join(kok, "sunucu")
    os.makedirs(klasor)
    sunucu = Sunucu(SUNUCU, klasor)
    ev, resimler, ortam = kurulmus_ev(KOSUCU, "kavilo_eslesme_a_", medya, KAYIT_KURALLARI)
    belgeler = os.path.join(ev, "Belgeler", "Tatil")
    os.makedirs(belgeler)
    ortam.update({"KAVILO_SINYAL_URL": sunucu.url, "KAVILO_SINYAL_CA": sunucu.sertifika})
    ortam.pop("DBUS_SESSION_BUS_ADDRESS", None)  # the secret store is the home's file
    destek = os.path.join(ev, ".local/share/kavilo")
    tercihler = os.path.join(destek, "tercihler.json")
    a = None
    try:
        # The devices and their folder settings: B views both folders and backs them up, the
        # friend sees everything of both.
        adres_b = next(f"127.0.0.{n}" for n in random.sample(range(120, 221), 3)
                       if f"127.0.0.{n}" != ortam["KAVILO_LAN_ADRESI"])
        kosucu(ev, ortam, "hazirla", "--cihaz", B, "--token", "jeton-b", "--katman", "1", "--ad", "Veli masası",
               "--klasor", belgeler, "--izin", "goruntuleme", "--oto", "--ip", adres_b)
        kosucu(ev, ortam, "hazirla", "--cihaz", ARKADAS, "--token", "jeton-f", "--katman", "2", "--ad", "Arkadaş")
        # The account of A's device.
        ag = Ag(AG, ev, sunucu.url, sunucu.sertifika)
        try:
            ag.komut("baslat")
            ag.bekle("baslatildi")
            ag.komut(f"hesap ali@ornek.test ali {SIFRE}")
            hesap = ag.bekle("hesapSonuc", sure=30)
            if not hesap["ok"]:
                raise SystemExit("hesap açılamadı: " + hesap["hata"])
            a_id = ag.cihaz_id
        finally:
            ag.bitir()
        for anahtar, deger in (("kullanici_id", {"s": hesap["kullaniciId"]}), ("kullanici_adi", {"s": "ali"}),
                               ("senkron_zamanlama_wifi_siklik", {"s": "belirliSaat"}),
                               ("senkron_zamanlama_wifi_saat_dakika", {"i": "180"}),
                               ("senkron_zamanlama_mobil_siklik", {"s": "anlik"}),
                               ("senkron_zamanlama_mobil_saat_dakika", {"i": "1350"})):
            tercih_yaz(tercihler, anahtar, deger)

        # What the program's code builds from this home.
        cikti = kosucu(ev, ortam, "anlik")
        satir = next(s for s in cikti.splitlines() if s.startswith("ANLIK "))
        beklenen = json.loads(satir[len("ANLIK "):])
        assert list(beklenen) == ["surum", "esler", "zamanlama"], beklenen
        assert beklenen["zamanlama"] == {"wifi": "belirliSaat", "mobil": "anlik", "wifiSaat": 180,
                                         "mobilSaat": 1350}, beklenen["zamanlama"]
        assert list(beklenen["esler"]) == [B, ARKADAS], list(beklenen["esler"])
        b, f = beklenen["esler"][B], beklenen["esler"][ARKADAS]
        assert (b["ad"], b["katman"], f["ad"], f["katman"]) == ("Veli masası", 1, "Arkadaş", 2), (b, f)
        yollar = sorted([resimler, belgeler])
        for giris, izin, oto in ((b, "goruntuleme", True), (f, "tumu", False)):
            assert [k["yol"] for k in giris["klasorler"]] == yollar, giris["klasorler"]
            assert all(k["izinTuru"] == izin and k["otomatikYedek"] == oto for k in giris["klasorler"]), giris

        # A runs: 15 s after the start's changes settle, the server holds that snapshot.
        baslangic_ms = int(time.time() * 1000)
        a = Program(KAVILO, ev, ortam, os.path.join(kok, "a1.log"), CIKTI, "eslesme_yedegi_", sure=90)
        bekle(lambda: sunucudaki_yedek(sunucu.veri, a_id) is not None, 120, "A'nın yedeği sunucuda")
        yedek, zaman = sunucudaki_yedek(sunucu.veri, a_id)
        assert yedek == beklenen, (yedek, beklenen)
        assert zaman >= baslangic_ms + 15_000, (zaman - baslangic_ms)
        a.pencere.resim("a_calisiyor")
        # Nothing more while A runs (two backup delays and more).
        son = time.time() + 40
        while time.time() < son:
            assert sunucudaki_yedek(sunucu.veri, a_id)[1] == zaman, "A yeniden yedek gönderdi"
            time.sleep(1)

        # A local tool queues a photo each for B, who is away, through A's command port.
        anahtar_yolu = os.path.join(destek, "komut.anahtar")
        assert os.stat(anahtar_yolu).st_mode & 0o777 == 0o600, oct(os.stat(anahtar_yolu).st_mode)
        with open(anahtar_yolu) as d:
            anahtar = d.read().strip()
        assert re.fullmatch(r"[0-9a-f]{64}", anahtar), "anahtar biçimi"
        port_a = int(ortam["KAVILO_TEKIL_PORT"])
        assert komut(port_a, "LIST " + "0" * 64) == ["ERR: yetkisiz (anahtar uyuşmuyor)"]
        with sqlite3.connect(f"file:{os.path.join(destek, 'kavilo.sqlite')}?mode=ro", uri=True, timeout=5) as v:
            etiketler = {r[0]: f"{r[1] or ''}\\{r[2]}"
                         for r in v.execute("SELECT cihaz_id, kullanici_adi, ad FROM cihazlar")}
        liste = komut(port_a, "LIST " + anahtar)
        assert len(liste) == 1 and liste[0].startswith("LIST: "), liste
        assert [(g["cihaz"], g["katman"], g["cevrimici"]) for g in json.loads(liste[0][len("LIST: "):])] == \
            [("Veli masası", 1, False), ("Arkadaş", 2, False)], liste
        fotolar = [os.path.join(resimler, "foto_0.jpg"), os.path.join(resimler, "foto_1.jpg")]
        for foto in fotolar:
            yuk = base64.b64encode(json.dumps({"kisi": "@veli MASA", "dosyalar": [foto, foto + ".yok"]},
                                              ensure_ascii=False).encode()).decode()
            assert komut(port_a, f"SEND {anahtar} {yuk}") == [
                f"KUYRUK: {etiketler[B]} çevrimdışı; çevrimiçi olunca gönderilecek (karşıda onay çıkar)"]
        bekleyen = os.path.join(destek, "bekleyen_gonderimler.json")
        with open(bekleyen, "rb") as d:
            metin = d.read()
        gonderimler = json.loads(metin)
        assert [g["dosyalar"] for g in gonderimler] == [[y] for y in fotolar], gonderimler
        assert all(re.fullmatch(r"[0-9]{16,}_" + B, g["id"]) and g["cihazId"] == B and g["ad"] == etiketler[B]
                   for g in gonderimler), gonderimler
        assert gonderimler[0]["id"] != gonderimler[1]["id"], gonderimler
        a.bitir()
        a = None

        # The two sends wait through A's restart.
        a = Program(KAVILO, ev, ortam, os.path.join(kok, "a2.log"), CIKTI, "eslesme_yedegi_yeniden_", sure=90)
        # The first snapshot after a start goes again: A's account services are up.
        bekle(lambda: sunucudaki_yedek(sunucu.veri, a_id)[1] > zaman, 120, "A'nın yeniden başlayınca yedeği")
        assert sunucudaki_yedek(sunucu.veri, a_id)[0] == beklenen
        with open(bekleyen, "rb") as d:
            assert d.read() == metin, "bekleyen gönderimler değişti"
        a.pencere.resim("a_yeniden")

        # C, a fresh installation of the account: its folders dialog lists A's folders, the
        # second of them no longer on disk; its default button creates and watches both.
        shutil.rmtree(os.path.dirname(belgeler))
        ev_c = tempfile.mkdtemp(prefix="kavilo_eslesme_c_")
        adres_c = next(f"127.0.0.{n}" for n in random.sample(range(120, 221), 3)
                       if f"127.0.0.{n}" not in (ortam["KAVILO_LAN_ADRESI"], adres_b))
        ortam_c = dict(ortam, HOME=ev_c, XDG_DATA_HOME=ev_c + "/.local/share", XDG_CONFIG_HOME=ev_c + "/.config",
                       XDG_CACHE_HOME=ev_c + "/.cache", KAVILO_TEKIL_PORT=str(bos_port()),
                       KAVILO_LAN_ADRESI=adres_c, KAVILO_KESIF_HEDEFI=adres_c)
        kosucu(ev_c, ortam_c, "kurulum", "--kimlik", C, "--ad", "Cemre")
        ag = Ag(AG, ev_c, sunucu.url, sunucu.sertifika)
        try:
            ag.komut("baslat")
            ag.bekle("baslatildi")
            ag.komut(f"giris ali {SIFRE}")
            giris = ag.bekle("girisSonuc", sure=30)
            if not giris["ok"] or giris["cihazLimitiAsildi"]:
                raise SystemExit(f"C giriş yapamadı: {giris}")
        finally:
            ag.bitir()
        tercihler_c = os.path.join(ev_c, ".local/share/kavilo/tercihler.json")
        # What the setup's sign-in leaves: the account, and a restore of everything to do.
        for anahtar, deger in (("kullanici_id", {"s": giris["kullaniciId"]}), ("kullanici_adi", {"s": "ali"}),
                               ("eslesme_geri_yukleme_gerekli", {"b": True}),
                               ("eslesme_geri_yukleme_sadece_kendi", {"b": False}),
                               ("eslesme_geri_yukleme_baslangic", {"i": str(int(time.time() * 1000))})):
            tercih_yaz(tercihler_c, anahtar, deger)
        c = Program(KAVILO, ev_c, ortam_c, os.path.join(kok, "c.log"), CIKTI, "eslesme_yedegi_c_", sure=90)
        try:
            bekle(lambda: Pencere.pencere_sayisi(c.p.pid) > 1, 120, "C'nin klasör dialogu")
            time.sleep(0.8)  # the dialog's first frame
            Pencere(c.p.pid, CIKTI, "eslesme_yedegi_c_").resim("geri_yukleme_dialogu")
            db_c = os.path.join(ev_c, ".local/share/kavilo/kavilo.sqlite")

            def izlenenler():
                try:
                    with sqlite3.connect(f"file:{db_c}?mode=ro", uri=True, timeout=1) as v:
                        return sorted(r[0] for r in v.execute("SELECT yol FROM klasorler WHERE aktif = 1"))
                except sqlite3.Error:
                    return []

            def olustur():
                if Pencere.pencere_sayisi(c.p.pid) > 1:
                    xdo("key", "Return")
                return izlenenler() == yollar

            bekle(olustur, 60, "C'nin izlediği klasörler")
            assert os.path.isdir(belgeler), "eksik klasör oluşturulmadı"
            c.pencere.resim("geri_yuklendi")

            # A and C pair silently as own devices (the first own-device pass 25 s after a
            # start): one token on both sides.
            db_a = os.path.join(destek, "kavilo.sqlite")

            def jeton(db, cihaz):
                try:
                    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=1) as v:
                        r = v.execute("SELECT guven_token, katman FROM cihazlar WHERE cihaz_id = ?",
                                      (cihaz,)).fetchone()
                except sqlite3.Error:
                    return None
                return r if r and r[0] else None

            bekle(lambda: jeton(db_a, C) and jeton(db_c, a_id), 150, "A ile C'nin sessiz eşleşmesi")
            assert jeton(db_a, C) == jeton(db_c, a_id), (jeton(db_a, C), jeton(db_c, a_id))
            assert jeton(db_a, C)[1] == 0 and jeton(db_c, a_id)[1] == 0
            # B and the friend stay pending: in C's uploaded snapshot, beside A.
            bekle(lambda: (sunucudaki_yedek(sunucu.veri, C) or ({"esler": {}}, 0))[0]["esler"].keys()
                  >= {B, ARKADAS, a_id}, 90, "C'nin yedeğinde bekleyenler ve A")
            esler_c = sunucudaki_yedek(sunucu.veri, C)[0]["esler"]
            assert esler_c[B]["katman"] == 1 and esler_c[ARKADAS]["katman"] == 2, esler_c
        finally:
            c.bitir()
            shutil.rmtree(ev_c, ignore_errors=True)

        # B comes back on the LAN at the address A knows: A's pending-sends pass (every 30 s)
        # reaches it, finds the internet file transfer absent, says so once and keeps both.
        ev_b = tempfile.mkdtemp(prefix="kavilo_eslesme_b_")
        try:
            kosucu(ev_b, ortam, "kurulum", "--kimlik", B, "--ad", "Veli")
            b_lan = kosum_surecleri.Sunucu(KOSUCU, ev_b, adres_b, ek=["--medya-port", "0"])
            try:
                yok = "BekleyenGonderim: internet dosya aktarım servisi yok → gönderimler bekliyor."
                bekle(lambda: any(yok in s for s in a.satirlar()), 120, "A'nın B'ye ulaşan geçişi")
                # Over the next pass too: said once, the file as it was.
                son = time.time() + 35
                while time.time() < son:
                    with open(bekleyen, "rb") as d:
                        assert d.read() == metin, "bekleyen gönderimler değişti"
                    time.sleep(1)
                assert sum(yok in s for s in a.satirlar()) == 1, [s for s in a.satirlar() if "BekleyenGonderim" in s]
            finally:
                b_lan.durdur()
        finally:
            shutil.rmtree(ev_b, ignore_errors=True)
        a.bitir()
        a = None
        with open(bekleyen, "rb") as d:
            assert d.read() == metin, "bekleyen gönderimler kapanışta değişti"
        print("tamam: yedek sunucuda, C geri yükledi ve A ile sessizce eşleşti, bekleyen gönderimler yerinde")
    except BaseException:
        # The server's own account of the failure: whether it still ran, and its last lines.
        durum = sunucu.p.poll()
        print(f"--- kavilo-sunucu ({'çalışıyor' if durum is None else 'çıkış kodu ' + str(durum)}; son satırlar)\n"
              + "\n".join(sunucu.durdur().splitlines()[-40:]))
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-60:]))
        raise
    finally:
        if a:
            a.bitir()
        gunluk = sunucu.durdur()
        if os.environ.get("KAVILO_GEZINTI_GUNLUK"):
            print(gunluk)
        shutil.rmtree(kok, ignore_errors=True)
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
