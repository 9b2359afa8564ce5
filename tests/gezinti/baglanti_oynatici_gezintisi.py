#!/usr/bin/env python3
"""Links that open, walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home that the
sync harness finished as the setup scripts do, beside nginx on a free loopback port serving
a playlist of three channels (a 150 s HLS VOD and a 20 s one made by ffmpeg at 160x120, and
an MP4) and logging each request's Referer and Origin. Then:

- xclip puts "izle: http://127.0.0.1:P/tv.m3u." on the clipboard; the links screen's add
  button, its menu's address entry: the address dialog comes prefilled, Return;
- the playlist's import summary, Return ("ekle"): sqlite3 holds a folder of three whose
  source is the address without the dot, and the folder screen opens on it;
- a click on the long VOD plays it in the link player (its debug line), the slider dragged
  to a minute; once the watch position holds that minute (the preferences file), the
  player is closed and the VOD opened again: the resume notice names "1:0x";
- nginx logged the VOD's requests (and the playlist's download) without Referer or
  Origin: a channel keeps no source of its own, only its folder does.

Pictures in the output folder: address dialog, import summary, folder screen, player
playing, player with the resume notice.

Usage: baglanti_oynatici_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import baglanti_gezintisi as bg  # noqa: E402
import gezinti_ortak as kg  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
SURE = 60


class Program(bg.Program):
    """The program with the links screens' debug lines, its log and pictures named for this walk."""

    def __init__(self, ev, ortam):
        kg.Program.__init__(self, KAVILO, ev, ortam, os.path.join(CIKTI, "baglanti_oynatici_gezinti.log"), CIKTI,
                            "baglanti_oynatici_", sure=SURE)

    def tazele(self):
        """The main window again: the largest visible one (the player's GL view makes Qt
        recreate it, under a new id)."""
        def bul():
            enbuyuk = None
            for w in bg.pencereler(self.p.pid):
                try:
                    d = dict(s.split("=") for s in kg.xdo("getwindowgeometry", "--shell", w).split())
                except subprocess.CalledProcessError:
                    continue
                alan = int(d["WIDTH"]) * int(d["HEIGHT"])
                if not enbuyuk or alan > enbuyuk[0]:
                    enbuyuk = (alan, w)
            return enbuyuk[1] if enbuyuk else None

        self.pencere.id = kg.bekle_deger(bul, SURE, "ana pencere")
        self.pencere.geometri()

    def klasor_yeri(self, uuid):
        m = self.son(rf"BaglantiListe: yerler .*\boge:{uuid}=(\d+),(\d+)")
        return (int(m.group(1)), int(m.group(2))) if m else None

    def oynatici(self):
        """The player's last "durum" line as a dict, or None."""
        m = self.son(r"BaglantiOynatici: durum (.*)$")
        return dict(p.split("=", 1) for p in m.group(1).split()) if m else None

    def bekle_oynatici(self, aciklama, kosul):
        try:
            return kg.bekle_deger(lambda: (lambda d: d if d and kosul(d) else None)(self.oynatici()), SURE,
                                  aciklama)
        except SystemExit:
            print("son oynatıcı durumu:", self.oynatici())
            raise


def nginx_baslat(kok):
    """nginx serving `kok`/d on a free loopback port, logging "$uri|$http_referer|$http_origin"."""
    return kg.Nginx(kok, SURE, log_bicimi="b",
                    http_ek="log_format b '$uri|$http_referer|$http_origin';\n  types { application/vnd.apple.mpegurl "
                            "m3u8; video/mp2t ts; audio/x-mpegurl m3u; video/mp4 mp4; }")


def medya_yap(klasor):
    """Two HLS VODs (150 s and 20 s, 1 s segments) and a 10 s MP4, at 160x120."""
    for ad, saniye in (("vod", 150), ("kisa", 20)):
        os.makedirs(os.path.join(klasor, ad))
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc=size=160x120:rate=10:duration={saniye}", "-c:v", "mpeg2video", "-g", "10",
                        "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_filename",
                        os.path.join(klasor, ad, "p%d.ts"), os.path.join(klasor, ad, "v.m3u8")], check=True,
                       timeout=120)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=10",
                    "-c:v", "mpeg4", os.path.join(klasor, "klip.mp4")], check=True, timeout=120)


def klasorler(db):
    """Each folder (kind "liste") as (uuid, source, the children's (uuid, address, title))."""
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10) as c:
        sonuc = []
        for kid, kuuid, kaynak in c.execute("SELECT id, uuid, kaynak FROM baglantilar WHERE tur = 'liste'"):
            cocuklar = c.execute("SELECT uuid, adres, baslik FROM baglantilar WHERE liste_id = ? ORDER BY id",
                                 (kid,)).fetchall()
            sonuc.append((kuuid, kaynak, cocuklar))
        return sonuc


def izleme_konumu(tercihler, anahtar):
    """The saved watch position (ms) of `anahtar` in the preferences file, or None."""
    try:
        with open(tercihler, encoding="utf-8") as f:
            deger = json.load(f)["degerler"].get("izleme_konumlari_v1")
        return json.loads(deger["s"]).get(anahtar, {}).get("k")
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        return None


def yeni_pencere(program, once, aciklama):
    """The program's window that shows next, beside those in `once`; it gets the keyboard."""
    kg.bekle(lambda: bg.pencereler(program.p.pid) - once, SURE, aciklama)
    w = sorted(bg.pencereler(program.p.pid) - once)[0]
    bg.odakla(w)
    time.sleep(0.6)
    return w


def gezinti(program, nginx, db, tercihler):
    p = program.pencere
    bg.baglantilari_ac(program)
    program.bekle_durum("boş bağlantılar ekranı", gosterilen=0)

    # The clipboard's address, with its dot, in the add menu's address dialog.
    liste = nginx.adres("tv.m3u")
    once = bg.pencereler(program.p.pid)
    p.tikla(*program.bekle_yer("baglanti_ekle", "ekle düğmesi"))
    try:
        kg.bekle(lambda: bg.pencereler(program.p.pid) - once, 10, "ekleme menüsü")
    except SystemExit:
        pass  # a pop-up that xdotool does not list still holds the keyboard
    time.sleep(0.6)
    p.resim("ekle_menusu")
    once = bg.pencereler(program.p.pid)
    kg.xdo("key", "Down", "Return")
    yeni_pencere(program, once, "adres dialogu")
    p.resim("adres_dialogu")
    once = bg.pencereler(program.p.pid)
    kg.xdo("key", "Return")

    # The import summary; "ekle" is its default button.
    yeni_pencere(program, once, "içe aktarma özeti")
    p.resim("ice_aktarma_ozeti")
    kg.xdo("key", "Return")
    try:
        kg.bekle(lambda: any(k[1] == liste and len(k[2]) == 3 for k in klasorler(db)), SURE, "üç kanallı klasör")
    finally:
        print("klasörler:", klasorler(db))
    _kuuid, _kaynak, cocuklar = next(k for k in klasorler(db) if k[1] == liste)
    vod = next(c for c in cocuklar if c[1] == nginx.adres("vod/v.m3u8"))[0]

    # The folder screen opens on it; the long VOD plays.
    yer = kg.bekle_deger(lambda: program.klasor_yeri(vod), SURE, "klasör ekranında VOD")
    time.sleep(0.8)
    p.resim("klasor_ekrani")
    p.tikla(*yer)
    d = program.bekle_oynatici("VOD oynuyor",
                               lambda d: d["uuid"] == vod and d["oynuyor"] == "1" and int(d["sure"]) >= 149000
                               and "kaydirici" in d)
    program.tazele()
    time.sleep(0.5)
    p.resim("oynatici")

    # The slider dragged to a minute.
    sol, sag, y = map(int, d["kaydirici"].split(","))
    sure = int(d["sure"])
    x0 = sol + (sag - sol) * int(d["konum"]) * 1000 // sure
    x1 = sol + (sag - sol) * 60000 // sure
    kg.xdo("mousemove", p.x + x0, p.y + y)
    time.sleep(0.3)
    kg.xdo("mousedown", 1)
    try:
        for i in range(1, 16):
            kg.xdo("mousemove", p.x + x0 + (x1 - x0) * i // 15, p.y + y)
            time.sleep(0.05)
        time.sleep(0.3)
    finally:
        kg.xdo("mouseup", 1)
    program.bekle_oynatici("bir dakikada", lambda d: d["uuid"] == vod and 58 <= int(d["konum"]) < 100)

    # Saved (every 10 s, written 2 s later), closed, opened again: the notice names it.
    anahtar = "baglanti_" + vod
    kg.bekle(lambda: (izleme_konumu(tercihler, anahtar) or 0) >= 58000, SURE, "izleme konumu kaydı")
    kayitli = izleme_konumu(tercihler, anahtar)
    print("kayıtlı konum:", kayitli)
    once_satir = len(program.satirlar())
    p.tikla(*tuple(map(int, program.oynatici()["geri"].split(","))))
    # The folder screen stands under the player where it was.
    kg.bekle(lambda: any("oynatıcı kapandı" in s for s in program.satirlar()[once_satir:]), SURE,
             "oynatıcı kapandı")
    time.sleep(0.5)
    program.tazele()
    p.tikla(*kg.bekle_deger(lambda: program.klasor_yeri(vod), SURE, "klasör ekranında VOD"))
    d = program.bekle_oynatici("devam bildirimi", lambda d: d["uuid"] == vod and d["devam"] != "-")
    program.tazele()
    dakika = kayitli // 1000
    beklenen = f"{dakika // 60}:{dakika % 60:02d}"
    assert beklenen in d["devam"] and re.search(r"(?<!\d)1:0\d(?!\d)", d["devam"]), d["devam"]
    time.sleep(0.5)
    p.resim("devam_bildirimi")

    # A playlist's channel keeps no source of its own (only the folder does): its requests
    # carry no Referer and no Origin, the playlist's download neither.
    vodlar = [s.split("|") for s in nginx.satirlar() if s.startswith("/vod/") or s.startswith("/tv.m3u")]
    print("nginx satırları:", len(vodlar), vodlar[:2])
    assert any(v[0].startswith("/vod/") for v in vodlar), "nginx VOD isteği görmedi"
    for uri, referer, origin in vodlar:
        assert referer == "-" and origin == "-", (uri, referer, origin)


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_oynatici_nginx_")
    os.chmod(kok, 0o755)  # nginx's worker reads as another user
    medya_yap(os.path.join(kok, "d"))
    nginx = nginx_baslat(kok)
    with open(os.path.join(kok, "d", "tv.m3u"), "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n"
                f"#EXTINF:-1,Uzun film\n{nginx.adres('vod/v.m3u8')}\n"
                f"#EXTINF:-1,Kısa film\n{nginx.adres('kisa/v.m3u8')}\n"
                f"#EXTINF:-1,Klip\n{nginx.adres('klip.mp4')}\n")
    ev, _resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_oynatici_", lambda _r: None,
                                         ["kavilo.baglantilar.debug=true", "kavilo.kabuk.debug=true"])
    kg.turlar_goruldu(ev)
    destek = os.path.join(ev, ".local/share/kavilo")
    db = os.path.join(destek, "kavilo.sqlite")
    tercihler = os.path.join(destek, "tercihler.json")
    ortam = dict(ortam, KAVILO_MPV_AO="null")
    # xclip serves the clipboard in the foreground until it goes.
    pano = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pano.stdin.write(f"izle: {nginx.adres('tv.m3u')}.".encode())
    pano.stdin.close()
    program = None
    try:
        program = Program(ev, ortam)
        gezinti(program, nginx, db, tercihler)
        print("TAMAM: bağlantı oynatıcı gezintisi")
    except BaseException:
        if program:
            print(program.durum())
        raise
    finally:
        if program:
            program.bitir()
        pano.kill()
        pano.wait(10)
        nginx.bitir()
        shutil.rmtree(ev, ignore_errors=True)
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
