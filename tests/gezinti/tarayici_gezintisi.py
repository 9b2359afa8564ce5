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
  streams badge counts it while the page still loads (a slow picture keeps it loading);
- the streams button opens the streams sheet over a still image of the page; its play
  button opens the link player, which fetches the stream with the page's Referer, Origin,
  cookie and user agent (nginx logs them); back, the sheet again and its add button: a
  "canli" link of the master whose source is the page (sqlite3);
- nginx logged the advert script; the shield on and the reload: no new advert line, and
  the page finished loading;
- the add button saves the page: sqlite3 holds a "sayfa" link of its address;
- a second page typed: a right click on its picture in a link inside the page's player
  element opens the long-press menu with its three sections (picture, media, link); its
  gallery row saves the picture into the camera folder, and the program indexes it (an
  item row); a right click on the page's zip link and the menu's download row: the file
  in Downloads/KAVILO; a click on its PDF link: the PDF screen shows the document;
- the program closed and started again: the tabs file holds the second page as the
  active tab, and the links screen shows it as a tab card.

Pictures in the output folder: the bars with the progress line and the streams badge, the
loaded page with its badge, the streams sheet, the page with adverts blocked, the
three-section long-press menu, the PDF screen, the links screen with the tab card.

Usage: tarayici_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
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
import belge_gezintisi as bgz  # noqa: E402
import gezinti_ortak as kg  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
# Generous: the CI machine is small and busy, and the web engine starts slowly.
SURE = 90
NGINX = None  # for failure messages



def hls_yap(klasor):
    """An HLS master of two variants (180 and 90 lines, 1 s segments, 3 s), by ffmpeg."""
    os.makedirs(klasor, exist_ok=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10:duration=3",
                    "-map", "0:v", "-map", "0:v", "-c:v", "mpeg2video", "-g", "10", "-s:v:0", "320x180",
                    "-s:v:1", "160x90", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
                    "-master_pl_name", "ana.m3u8", "-var_stream_map", "v:0 v:1", "-hls_segment_filename",
                    os.path.join(klasor, "v%v_%03d.ts"), os.path.join(klasor, "v%v.m3u8")], check=True)


def resim_yap(yol, boyut="320x240"):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={boyut}", "-frames:v", "1",
                    yol], check=True)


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

    def menu(self, sonra):
        """The long-press menu's line written after output line `sonra`: its sections, its
        box on the screen and each row's place on the screen, or None."""
        for satir in self.satirlar()[sonra:]:
            m = re.search(r"Tarayici: menu (.*)$", satir)
            if m:
                d = dict(p.split("=", 1) for p in m.group(1).split())
                return {k: tuple(int(v) for v in d[k].split(",")) if "," in d[k] else int(d[k]) for k in d}
        return None

    def pdf(self):
        m = self.son(r"BaglantiPdf: durum (.*)$")
        return dict(p.split("=", 1) for p in m.group(1).split()) if m else None

    def oynatici(self):
        m = self.son(r"BaglantiOynatici: durum (.*)$")
        return dict(p.split("=", 1) for p in m.group(1).split()) if m else None

    def sayfa_yeri(self, x, y):
        """The window's place of the page's CSS place (x, y)."""
        m = kg.bekle_deger(lambda: self.son(r"Tarayici: yerler .*\bsayfa=(\d+),(\d+),([\d.]+)"), SURE, "sayfa")
        z = float(m.group(3))
        return int(m.group(1)) + int(x * z), int(m.group(2)) + int(y * z)

    def sag_tikla_menu(self, x, y, aciklama):
        """A right click at the page's CSS place (x, y); the long-press menu it opens."""
        self.tazele()
        wx, wy = self.sayfa_yeri(x, y)
        sonra = len(self.satirlar())
        kg.xdo("mousemove", self.pencere.x + wx, self.pencere.y + wy, "click", 3)
        return kg.bekle_deger(lambda: self.menu(sonra), SURE, aciklama)

    def akislari_ac(self):
        """The streams button; the sheet slides in and its buttons' places are written."""
        self.tikla("baglanti_akislar")
        self.bekle_tarayici("akış sayfası", lambda d: d["sayfa_menusu"] == "1")
        time.sleep(1.0)
        kg.bekle(lambda: (lambda y: y and y[1] < self.pencere.h)(self.tarayici_yeri("akis_ekle")), SURE,
                 "akış sayfasının düğmeleri")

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


def baglanti_kaynaklari(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10) as c:
        return [tuple(r) for r in c.execute("SELECT adres, tur, kaynak FROM baglantilar")]


def ogeler(db):
    """The item rows: (the file's whole path, kind)."""
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10) as c:
        return [(os.path.join(r[0], r[1]), r[2])
                for r in c.execute("SELECT klasor_yolu, goreli_yol, tur FROM ogeler WHERE silindi = 0")]


def sekmeler(destek):
    try:
        with open(os.path.join(destek, "baglanti_sekmeler.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def reklam_satirlari(nginx):
    return [s for s in nginx.satirlar() if s.startswith("/r.js|")]


def menu_resmi(program, menu, ad):
    """The window and the menu beside it, as one picture of the screen."""
    p = program.pencere
    p.geometri()
    mx, my, mw, mh = menu["kutu"]
    x0, y0 = min(p.x, mx), min(p.y, my)
    x1, y1 = max(p.x + p.w, mx + mw), max(p.y + p.h, my + mh)
    kg.ekran_resmi(os.path.join(CIKTI, f"tarayici_{ad}.png"), x0, y0, x1 - x0, y1 - y0)


def menu_tikla(menu, secim):
    x, y = menu[secim]
    kg.xdo("mousemove", x, y, "click", 1)
    time.sleep(0.35)


# The stream page's tail, which nginx sends over about five seconds: the page is still
# loading when its player has fetched the stream.
AKIS_DOLGUSU = "dolgu " * 4000

# The second page's places (CSS pixels): its player element holds a picture in a link.
RESIM_YERI = (40 + 80, 40 + 60)
ZIP_YERI = (40 + 30, 230)
PDF_YERI = (40 + 30, 300)


def main():
    ev, _resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_tarayici_", lambda _r: None,
                                         ["kavilo.baglantilar.debug=true", "kavilo.kabuk.debug=true",
                                          "kavilo.tarayici.debug=true"])
    # As root the engine starts only without its sandbox; adverts resolve to loopback.
    ortam["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox --host-resolver-rules=\"MAP *.doubleclick.net 127.0.0.1\""
    ortam["KAVILO_MPV_AO"] = "null"
    destek = os.path.join(ev, ".local/share/kavilo")
    db = os.path.join(destek, "kavilo.sqlite")
    kok = tempfile.mkdtemp(prefix="kavilo_tarayici_nginx_")
    os.chmod(kok, 0o755)  # nginx's worker reads as another user
    d = os.path.join(kok, "d")
    hls_yap(os.path.join(d, "canli"))
    with open(os.path.join(d, "r.js"), "w") as f:
        f.write("window.reklam = 1;")
    resim_yap(os.path.join(d, "kapak.png"))
    os.makedirs(os.path.join(d, "dosyalar"))
    paket = os.urandom(20000)
    with open(os.path.join(d, "dosyalar", "paket.zip"), "wb") as f:
        f.write(paket)
    bgz.pdf_yaz(os.path.join(d, "belge.pdf"))
    nginx = kg.Nginx(kok, http_ek="log_format kayit '$request_uri|$http_host|$http_referer|$http_origin|$http_cookie|"
                                  "$http_user_agent';\n  types { text/html html; image/png png; application/pdf pdf; "
                                  "application/zip zip; application/vnd.apple.mpegurl m3u8; video/mp2t ts; "
                                  "application/javascript js; }",
                     sunucu_ek=f"location = /akis.html {{ root {d}; limit_rate {len(AKIS_DOLGUSU) // 5}; }}",
                     log_bicimi="kayit")
    global NGINX
    NGINX = nginx
    program = None
    try:
        with open(os.path.join(d, "akis.html"), "w") as f:
            f.write("<html><head><title>Akis sayfasi</title>"
                    f"<script src='http://ads.doubleclick.net:{nginx.port}/r.js'></script></head>"
                    "<body><h1>Akis</h1><video id=v></video>"
                    "<script>document.cookie='oturum=42; path=/';"
                    "fetch('canli/ana.m3u8?k=1').then(function(r){return r.text();});</script>"
                    f"<!-- {AKIS_DOLGUSU} --></body></html>")
        # The player element is the page's own (another namespace: it lays out its children,
        # as a page's player widget does), holding its source and a picture in a link.
        with open(os.path.join(d, "menu.html"), "w") as f:
            f.write("<html><head><title>Menu sayfasi</title><style>body{margin:0;font:20px sans-serif}"
                    "#kutu{position:absolute;left:40px;top:40px}"
                    "#zip{position:absolute;left:40px;top:215px}#pdf{position:absolute;left:40px;top:285px}</style>"
                    "</head><body><div id=kutu></div>"
                    "<a id=zip href='dosyalar/paket.zip'>paket.zip</a><a id=pdf href='belge.pdf'>belge.pdf</a>"
                    "<script>var o=document.createElementNS('urn:kavilo:oynatici','video');"
                    "var k=document.createElement('source');k.src='canli/ana.m3u8';o.appendChild(k);"
                    "var a=document.createElement('a');a.href='kart.html';var i=document.createElement('img');"
                    "i.src='kapak.png';i.width=160;i.height=120;i.style.display='block';a.appendChild(i);"
                    "o.appendChild(a);document.getElementById('kutu').appendChild(o);</script></body></html>")
        site = nginx.adres("akis.html")
        ikinci = nginx.adres("menu.html")
        master = nginx.adres("canli/ana.m3u8?k=1")
        koken = f"http://127.0.0.1:{nginx.port}"

        program = Program(ev, ortam, "ilk")
        p = program.pencere
        bg.baglantilari_ac(program)
        program.bekle_durum("bağlantılar ekranı", kartlar=0)
        p.tikla(*program.bekle_yer("baglanti_tarayici", "tarayıcı düğmesi"))
        kg.bekle(lambda: program.tarayici_yeri("adres_alani") is not None, SURE, "tarayıcı")
        time.sleep(1.0)
        program.tazele()

        # The site typed into the address field: the stream is found while the slow
        # picture still loads (the progress line and the badge), then the page finishes.
        yukleme = int(program.bekle_tarayici("ilk sayfa", lambda d: True)["yukleme"])
        program.tikla("adres_alani")
        time.sleep(0.5)
        kg.xdo("key", "ctrl+a")
        kg.xdo("type", "--delay", "30", site)
        kg.xdo("key", "Return")
        program.bekle_tarayici("yüklenirken akış bulundu",
                               lambda d: int(d["akislar"]) >= 1 and 0 < int(d["ilerleme"]) < 100)
        program.resim("ilerleme_rozet")
        program.bekle_tarayici("akış bulundu", lambda d: int(d["yukleme"]) > yukleme and int(d["akislar"]) >= 1)
        time.sleep(1.0)
        program.resim("akis_rozeti")
        kg.bekle(lambda: reklam_satirlari(nginx), SURE, "reklam betiği istendi")
        istek = [s for s in nginx.satirlar() if s.startswith("/canli/ana.m3u8")]
        assert istek, nginx.satirlar()

        # The streams sheet; its play button: the link player fetches the stream with the
        # page's headers.
        program.akislari_ac()
        program.resim("akis_sayfasi")
        yer = program.tarayici_yeri("akis_baglanti_cihazda_oynat")
        once = len(nginx.satirlar())
        program.pencere.tikla(*yer)
        program.bekle_tarayici("akış sayfası kapandı", lambda d: d["sayfa_menusu"] == "0")
        try:
            oynatici = kg.bekle_deger(lambda: (lambda o: o if o and o["oynuyor"] == "1" else None)(program.oynatici()),
                                      SURE, "bağlantı oynatıcısı oynuyor")
            kg.bekle(lambda: any(s.startswith("/canli/") and ".ts|" in s for s in nginx.satirlar()[once:]), SURE,
                     "oynatıcının parça isteği")
        finally:
            print("oynatıcı:", program.oynatici())
            print("nginx:", nginx.satirlar()[once:])
        oynatici_istekleri = [s.split("|") for s in nginx.satirlar()[once:] if s.startswith("/canli/")]
        assert any(s[0] == "/canli/ana.m3u8?k=1" for s in oynatici_istekleri), oynatici_istekleri
        for yol, _host, referer, origin, cerez, ajan in oynatici_istekleri:
            assert referer == site and origin == koken and cerez == "oturum=42" and "Chrome/" in ajan, \
                (yol, referer, origin, cerez, ajan)
        time.sleep(1.0)
        program.resim("oynatici")
        geri = tuple(int(v) for v in oynatici["geri"].split(","))
        program.tazele()
        program.pencere.tikla(*geri)
        time.sleep(2.0)

        # The sheet again, its add button: a live link of the master, its source the page.
        program.akislari_ac()
        program.tikla("akis_ekle")
        try:
            kg.bekle(lambda: (master, "canli", site) in baglanti_kaynaklari(db), SURE, "canlı bağlantı")
        finally:
            print("bağlantılar:", baglanti_kaynaklari(db))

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

        # The second page; a right click on its picture: the menu of three sections, and
        # its gallery row saves the picture into the camera folder.
        yukleme = int(program.tarayici()["yukleme"])
        program.tikla("adres_alani")
        time.sleep(0.5)
        kg.xdo("key", "ctrl+a")
        kg.xdo("type", "--delay", "30", ikinci)
        kg.xdo("key", "Return")
        program.bekle_tarayici("ikinci sayfa", lambda d: int(d["yukleme"]) > yukleme)
        time.sleep(1.0)
        menu = program.sag_tikla_menu(*RESIM_YERI, "resmin menüsü")
        print("menü:", menu)
        assert menu["bolumler"] == 3 and "r_galeri" in menu and "m_baglanti" in menu and "l_sekme" in menu, menu
        menu_resmi(program, menu, "uzun_bas_menusu")
        menu_tikla(menu, "r_galeri")
        kamera = os.path.join(ev, "Pictures", "KAVILO Kamera")
        try:
            kg.bekle(lambda: os.path.isdir(kamera) and os.listdir(kamera), SURE, "kamera klasöründe dosya")
            dosya = os.listdir(kamera)[0]
            with open(os.path.join(kamera, dosya), "rb") as f, open(os.path.join(d, "kapak.png"), "rb") as g:
                assert f.read() == g.read(), dosya
            kg.bekle(lambda: (os.path.join(kamera, dosya), "resim") in ogeler(db), SURE, "kamera öğesi")
        finally:
            print("kamera:", os.listdir(kamera) if os.path.isdir(kamera) else None, ogeler(db))

        # A right click on the zip link: the menu's download row puts it into Downloads/KAVILO.
        time.sleep(1.0)
        menu = program.sag_tikla_menu(*ZIP_YERI, "zip bağlantısının menüsü")
        print("menü:", menu)
        assert menu["bolumler"] == 1 and "l_indir" in menu and "r_galeri" not in menu, menu
        menu_tikla(menu, "l_indir")
        indirilen = os.path.join(ev, "Downloads", "KAVILO", "paket.zip")
        try:
            kg.bekle(lambda: os.path.exists(indirilen) and os.path.getsize(indirilen) == len(paket), SURE,
                     "indirilen zip")
        finally:
            klasor = os.path.dirname(indirilen)
            print("indirilenler:", os.listdir(klasor) if os.path.isdir(klasor) else None)
        with open(indirilen, "rb") as f:
            assert f.read() == paket

        # A click on the PDF link: the PDF screen shows the document's three pages.
        time.sleep(1.0)
        program.tazele()
        p.tikla(*program.sayfa_yeri(*PDF_YERI))
        try:
            kg.bekle(lambda: (program.pdf() or {}).get("sayfalar") == "3", SURE, "PDF ekranı")
        finally:
            print("pdf:", program.pdf())
        time.sleep(1.0)
        program.resim("pdf_ekrani")
        kg.bekle(lambda: (sekmeler(destek) or {}).get("s") and
                 sekmeler(destek)["s"][sekmeler(destek)["aktif"]]["a"] == ikinci, SURE, "sekme dosyası")
        program.bitir()
        program = None

        # Started again: the tab is back, as the links screen's card.
        s = sekmeler(destek)
        print("sekmeler:", s)
        assert s["s"][s["aktif"]]["a"] == ikinci, s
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
