#!/usr/bin/env python3
"""The in-app browser walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run, in a network namespace of its
own) in a temporary home that the sync harness finished as the setup scripts do, beside
nginx on a free loopback port. The engine maps ads.doubleclick.net to loopback (its
resolver rules, with the sandbox off as root needs), so the page's advert script reaches
the same nginx, which logs each request's path, host, Referer and Origin. Then, with
xdotool:

- the rail's links entry, the links screen's browser button; the site's address typed
  into the address field and Return: the page's player fetches an HLS master, and the
  streams badge counts it;
- nginx logged the advert script; the shield on and the reload: no new advert line, and
  the page finished loading;
- the add button saves the page: sqlite3 holds a "sayfa" link of its address;
- the program closed and started again: the tabs file holds the page as the active tab,
  and the links screen shows it as a tab card.

Pictures in the output folder: the page with its streams badge, the page with adverts
blocked, the links screen with the tab card.

Usage: tarayici_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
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
import baglanti_gezintisi as bg  # noqa: E402
import gezinti_ortak as kg  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
# Generous: the CI machine is small and busy, and the web engine starts slowly.
SURE = 90
NGINX = None  # for failure messages

MASTER = """#EXTM3U
#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=640x360
v0.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=320x180
v1.m3u8
"""


class Program(bg.Program):
    """The program with the shell's, the links screen's and the browser's debug lines."""

    def __init__(self, ev, ortam, ad):
        kg.Program.__init__(self, KAVILO, ev, ortam, os.path.join(CIKTI, f"tarayici_gezinti_{ad}.log"), CIKTI,
                            "tarayici_", sure=SURE)

    def tazele(self):
        """The main window again: the largest visible one (the page's GL view makes Qt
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
            if not enbuyuk:
                return None
            # The window may go again between the two questions: then once more.
            self.pencere.id = enbuyuk[1]
            try:
                self.pencere.geometri()
            except subprocess.CalledProcessError:
                return None
            return enbuyuk[1]

        kg.bekle_deger(bul, SURE, "ana pencere")

    def tikla(self, ad):
        """Clicks the browser's control `ad` where its last "yerler" line puts it."""
        self.tazele()
        self.pencere.tikla(*kg.bekle_deger(lambda: self.tarayici_yeri(ad), SURE, ad))

    def resim(self, ad):
        self.tazele()
        self.pencere.resim(ad)

    def tarayici(self):
        """The browser's last "durum" line as a dict, or None."""
        m = self.son(r"Tarayici: durum (.*)$")
        return dict(p.split("=", 1) for p in m.group(1).split()) if m else None

    def tarayici_yeri(self, ad):
        m = self.son(rf"Tarayici: yerler .*\b{ad}=(\d+),(\d+)")
        return (int(m.group(1)), int(m.group(2))) if m else None

    def bekle_tarayici(self, aciklama, kosul):
        try:
            return kg.bekle_deger(lambda: (lambda d: d if d and kosul(d) else None)(self.tarayici()), SURE,
                                  aciklama)
        except SystemExit:
            print("son durum:", self.tarayici(), self.durum())
            if NGINX:
                print("nginx:", NGINX.satirlar()[-20:])
            self.resim("hata")
            raise


def sayfa_baglantilari(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10) as c:
        return [(r[0], r[1]) for r in c.execute("SELECT adres, tur FROM baglantilar")]


def sekmeler(destek):
    try:
        with open(os.path.join(destek, "baglanti_sekmeler.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def reklam_satirlari(nginx):
    return [s for s in nginx.satirlar() if s.startswith("/r.js|")]


def main():
    ev, _resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_tarayici_", lambda _r: None,
                                         ["kavilo.baglantilar.debug=true", "kavilo.kabuk.debug=true",
                                          "kavilo.tarayici.debug=true"])
    # As root the engine starts only without its sandbox; adverts resolve to loopback.
    ortam["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox --host-resolver-rules=\"MAP *.doubleclick.net 127.0.0.1\""
    destek = os.path.join(ev, ".local/share/kavilo")
    db = os.path.join(destek, "kavilo.sqlite")
    kok = tempfile.mkdtemp(prefix="kavilo_tarayici_nginx_")
    os.chmod(kok, 0o755)  # nginx's worker reads as another user
    nginx = kg.Nginx(kok, http_ek="log_format kayit '$request_uri|$http_host|$http_referer|$http_origin';",
                     log_bicimi="kayit")
    global NGINX
    NGINX = nginx
    program = None
    try:
        d = os.path.join(kok, "d")
        os.makedirs(os.path.join(d, "canli"), exist_ok=True)
        with open(os.path.join(d, "canli", "ana.m3u8"), "w") as f:
            f.write(MASTER)
        with open(os.path.join(d, "r.js"), "w") as f:
            f.write("window.reklam = 1;")
        with open(os.path.join(d, "akis.html"), "w") as f:
            f.write("<html><head><title>Akis sayfasi</title>"
                    f"<script src='http://ads.doubleclick.net:{nginx.port}/r.js'></script></head>"
                    "<body><h1>Akis</h1><video id=v></video>"
                    "<script>fetch('canli/ana.m3u8?k=1').then(function(r){return r.text();});</script>"
                    "</body></html>")
        site = nginx.adres("akis.html")

        program = Program(ev, ortam, "ilk")
        p = program.pencere
        bg.baglantilari_ac(program)
        program.bekle_durum("bağlantılar ekranı", kartlar=0)
        p.tikla(*program.bekle_yer("baglanti_tarayici", "tarayıcı düğmesi"))
        kg.bekle(lambda: program.tarayici_yeri("adres_alani") is not None, SURE, "tarayıcı")
        time.sleep(1.0)
        program.tazele()

        # The site typed into the address field.
        program.tikla("adres_alani")
        time.sleep(0.5)
        kg.xdo("key", "ctrl+a")
        kg.xdo("type", "--delay", "30", site)
        kg.xdo("key", "Return")
        program.bekle_tarayici("akış bulundu", lambda d: int(d["yukleme"]) >= 1 and int(d["akislar"]) >= 1)
        time.sleep(1.0)
        program.resim("akis_rozeti")
        kg.bekle(lambda: reklam_satirlari(nginx), SURE, "reklam betiği istendi")
        istek = [s for s in nginx.satirlar() if s.startswith("/canli/ana.m3u8")]
        assert istek, nginx.satirlar()

        # The shield, then the reload: the advert is no longer fetched.
        program.tikla("baglanti_reklam_engel")
        program.bekle_tarayici("reklam engeli", lambda d: d["reklam"] == "1")
        once = len(reklam_satirlari(nginx))
        yukleme = int(program.tarayici()["yukleme"])
        sayfa_istekleri = len([s for s in nginx.satirlar() if s.startswith("/akis.html")])
        program.tikla("yenile")
        program.bekle_tarayici("yeniden yüklendi", lambda d: int(d["yukleme"]) > yukleme)
        time.sleep(1.0)
        assert len([s for s in nginx.satirlar() if s.startswith("/akis.html")]) > sayfa_istekleri, nginx.satirlar()
        assert len(reklam_satirlari(nginx)) == once, reklam_satirlari(nginx)
        program.resim("reklamsiz")

        # The page saved as a link.
        program.tikla("baglanti_sayfayi_ekle")
        try:
            kg.bekle(lambda: (site, "sayfa") in sayfa_baglantilari(db), SURE, "sayfa bağlantısı")
        finally:
            print("bağlantılar:", sayfa_baglantilari(db))
        kg.bekle(lambda: (sekmeler(destek) or {}).get("s"), SURE, "sekme dosyası")
        program.bitir()
        program = None

        # Started again: the tab is back, as the links screen's card.
        s = sekmeler(destek)
        print("sekmeler:", s)
        assert s["s"][s["aktif"]]["a"] == site, s
        program = Program(ev, ortam, "ikinci")
        bg.baglantilari_ac(program)
        program.bekle_durum("sekme kartı", kartlar=1)
        time.sleep(1.0)
        program.resim("sekme_karti")
        print("TAMAM: tarayıcı gezintisi")
    finally:
        if program:
            program.bitir()
        nginx.bitir()
        shutil.rmtree(kok, ignore_errors=True)
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
