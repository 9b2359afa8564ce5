#!/usr/bin/env python3
"""Links that open, walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home that the
sync harness finished as the setup scripts do, beside nginx on a free loopback port serving
a playlist of three channels (a 150 s HLS VOD and a 20 s one made by ffmpeg at 160x120, and
an MP4 named with user information) and logging each request's Referer and Origin.
sqlite3 seeds six links (one with the page it was found on) and an empty folder. Then, with xdotool:

- xclip puts "izle: http://127.0.0.1:P/tv.m3u." on the clipboard; the links screen's add
  button, its menu's address entry: the address dialog comes prefilled without the dot,
  Return;
- the playlist's import summary names 3 channels and "127.0.0.1" with the private network
  warning and the credentials note, Return ("ekle"): sqlite3 holds a folder of three whose
  source is that address, and the folder screen opens on it (grid, then its list and back);
- a click on the long VOD plays it in the link player (its debug line), the slider dragged
  to a minute; once the watch position holds that minute (the preferences file), the
  player is closed and the VOD opened again: the resume notice names "1:0x";
- the capture button writes baglanti_kucuk/<uuid>.jpg (sqlite3 points at it), the full
  view and back; closed, the folder screen's tile shows the picture (a pixel probe);
- nginx logged the VOD's requests (and the playlist's download) without Referer or
  Origin: a channel keeps no source of its own, only its folder does;
- from the links screen, a stream link found on a page plays with the page as Referer
  (without its user information and fragment) and its origin as Origin (nginx's log); a
  live playlist shows "CANLI"; an address answering 404 shows the error;
- the empty folder's screen; the address of a stored link typed into the address dialog:
  the duplicate question, "ayrı ekle", the name dialog with a taken name (its error, "ekle"
  disabled), cancelled: nothing added;
- link A held and dropped on link B: the folder dialog, a colour, a name and the album
  switch: a folder of both (sqlite3), its colour and album in the folder settings, the
  album named after the folder holding both;
- the third link selected, "albüme ekle", the folder's album chosen: the album holds it;
- the folder's menu on its row, "sil" and the confirmation: the folder, its children, its
  settings and its album are gone.

Pictures in the output folder: add menu, address dialog, import summary, folder screen as
grid, list and empty, player playing, live, in error, with the resume notice and in the
full view with its controls, the captured picture on the tile, the duplicate question, the name dialog with
its error, the folder dialog with a colour, the album chooser, the folder menu.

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
import uuid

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

    def klasor_ekrani(self):
        """The folder screen's last "yerler" line: (grid, count, {name: (x, y)}), or None."""
        m = self.son(r"BaglantiListe: yerler izgara=(\d) adet=(\d+) ?(.*)$")
        if not m:
            return None
        yerler = {}
        for parca in m.group(3).split():
            ad, _, deger = parca.rpartition("=")
            x, y = deger.split(",")
            yerler[ad] = (int(x), int(y))
        return m.group(1) == "1", int(m.group(2)), yerler

    def bekle_klasor(self, aciklama, kosul):
        try:
            return kg.bekle_deger(lambda: (lambda d: d if d and kosul(*d) else None)(self.klasor_ekrani()), SURE,
                                  aciklama)
        except SystemExit:
            print("son klasör ekranı:", self.klasor_ekrani())
            raise

    def dialog(self, ad, baslangic, aciklama):
        """The links dialog `ad` written after output line `baslangic`: (its positions, its
        texts, its disabled buttons), from its last lines."""
        def oku():
            yerler = metinler = None
            kapali = set()
            for satir in self.satirlar()[baslangic:]:
                m = re.search(rf"BaglantiDialog: {ad} yerler (.*)$", satir)
                if m:
                    yerler = {a: tuple(map(int, d.split(","))) for a, _, d in
                              (x.rpartition("=") for x in m.group(1).split())}
                m = re.search(rf"BaglantiDialog: {ad} kapali=(\S*) metinler (.*)$", satir)
                if m:
                    kapali = set(filter(None, m.group(1).split(",")))
                    metinler = dict(x.split("=", 1) for x in m.group(2).split("\t") if "=" in x)
            return (yerler, metinler, kapali) if yerler is not None and metinler is not None else None

        return kg.bekle_deger(oku, SURE, aciklama)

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
    """Two HLS VODs (150 s and 20 s, 1 s segments) and a 10 s MP4, at 160x120; the short one
    copied twice, once as a live playlist."""
    for ad, saniye in (("vod", 150), ("kisa", 20)):
        os.makedirs(os.path.join(klasor, ad))
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc=size=160x120:rate=10:duration={saniye}", "-c:v", "mpeg2video", "-g", "10",
                        "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_filename",
                        os.path.join(klasor, ad, "p%d.ts"), os.path.join(klasor, ad, "v.m3u8")], check=True,
                       timeout=120)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=10",
                    "-c:v", "mpeg4", os.path.join(klasor, "klip.mp4")], check=True, timeout=120)
    # The short VOD again for a link with a source page, and as a live playlist (no end, no
    # kind: the player sees no duration).
    shutil.copytree(os.path.join(klasor, "kisa"), os.path.join(klasor, "sayfadan"))
    shutil.copytree(os.path.join(klasor, "kisa"), os.path.join(klasor, "canli"))
    yol = os.path.join(klasor, "canli", "v.m3u8")
    with open(yol, encoding="utf-8") as f:
        satirlar = [s for s in f.read().splitlines() if s not in ("#EXT-X-ENDLIST", "#EXT-X-PLAYLIST-TYPE:VOD")]
    with open(yol, "w", encoding="utf-8") as f:
        f.write("\n".join(satirlar) + "\n")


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


def pencere_yeri(w):
    d = dict(s.split("=") for s in kg.xdo("getwindowgeometry", "--shell", w).split())
    return int(d["X"]), int(d["Y"])


def dialog_tikla(w, yer):
    """Clicks `yer` (in the window `w`'s coordinates)."""
    x, y = pencere_yeri(w)
    kg.xdo("mousemove", x + yer[0], y + yer[1], "click", 1)
    time.sleep(0.35)


def kirp(p, x, y, w, h):
    """The RGB bytes of a w x h part of the window `p` at (x, y)."""
    ekran = os.environ.get("DISPLAY", ":99")
    r = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", f"{w}x{h}",
                        "-i", f"{ekran}+{p.x + x},{p.y + y}", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                        "-"], check=True, capture_output=True, timeout=30)
    return r.stdout


def renk_sayisi(veri):
    """How many colours (4 bits a channel) the RGB bytes hold."""
    return len({(veri[i] >> 4, veri[i + 1] >> 4, veri[i + 2] >> 4) for i in range(0, len(veri) - 2, 3)})


def fark(a, b):
    """The mean difference of two RGB byte runs of one size, per channel."""
    return sum(abs(x - y) for x, y in zip(a, b)) / max(1, len(a))


def tohumla(db, nginx):
    """Three top-level links and an empty folder, seeded while the program is stopped; the
    uuids by name."""
    u = {ad: str(uuid.uuid4()) for ad in ("a", "b", "c", "bos", "sayfadan", "canli", "bozuk")}
    satirlar = [("a", nginx.adres("a.mp4"), "Sabah haberleri", "video", 1773130000, ""),
                ("b", nginx.adres("b.mp4"), "Gece haberleri", "video", 1773130100, ""),
                ("c", nginx.adres("c.mp3"), "Gece radyosu", "ses", 1773130200, ""),
                ("bos", "liste:" + str(uuid.uuid4()), "Boş klasör", "liste", 1773130300, ""),
                ("sayfadan", nginx.adres("sayfadan/v.m3u8"), "Sayfadan yayın", "canli", 1773130400,
                 KAYNAK.format(port=nginx.port)),
                ("canli", nginx.adres("canli/v.m3u8"), "Canlı yayın", "canli", 1773130500, ""),
                ("bozuk", nginx.adres("yok/v.m3u8"), "Kayıp yayın", "canli", 1773130600, "")]
    with sqlite3.connect(db, timeout=10) as c:
        for ad, adres, baslik, tur, olusturma, kaynak in satirlar:
            c.execute("INSERT INTO baglantilar (uuid, adres, baslik, tur, olusturma, kaynak) VALUES (?, ?, ?, ?, ?, ?)",
                      (u[ad], adres, baslik, tur, olusturma, kaynak))
    return u


# The page a stream link was found on, with user information and a fragment: the player
# sends it as Referer without either, and its scheme and host as Origin.
KAYNAK = "http://kul:parola@127.0.0.1:{port}/sayfa.html?s=1#parca"


def klasor_ayarlari(tercihler):
    """The folder settings of the preferences file, folder uuid to its dict ({} while none)."""
    try:
        with open(tercihler, encoding="utf-8") as f:
            deger = json.load(f)["degerler"].get("klasor_ayarlari_v1")
        return json.loads(deger["s"]) if deger else {}
    except (OSError, ValueError, KeyError, TypeError):
        return {}


def yeni_pencere(program, once, aciklama):
    """The program's window that shows next, beside those in `once`; it gets the keyboard."""
    kg.bekle(lambda: bg.pencereler(program.p.pid) - once, SURE, aciklama)
    w = sorted(bg.pencereler(program.p.pid) - once)[0]
    bg.odakla(w)
    time.sleep(0.6)
    return w


def ekleme_dialogu(program, menu_resmi):
    """The add button, its menu's address entry (its picture if `menu_resmi`): the address
    dialog's window."""
    p = program.pencere
    pid = program.p.pid
    once = bg.pencereler(pid)
    p.tikla(*program.bekle_yer("baglanti_ekle", "ekle düğmesi"))
    try:
        kg.bekle(lambda: bg.pencereler(pid) - once, 10, "ekleme menüsü")
    except SystemExit:
        pass  # a pop-up that xdotool does not list still holds the keyboard
    time.sleep(0.6)
    if menu_resmi:
        p.resim("ekle_menusu")
    once = bg.pencereler(pid)
    kg.xdo("key", "Down", "Return")
    return yeni_pencere(program, once, "adres dialogu")


def ice_aktar(program, nginx, db):
    """The clipboard's address in the address dialog and the playlist's import: the VOD's
    uuid."""
    p = program.pencere
    liste = nginx.adres("tv.m3u")
    satir = len(program.satirlar())
    ekleme_dialogu(program, True)
    _yerler, metinler, _ = program.dialog("baglanti_adres_dialogu", satir, "adres dialogu satırı")
    assert metinler.get("baglanti_adres_alani") == liste, metinler
    p.resim("adres_dialogu")
    once = bg.pencereler(program.p.pid)
    satir = len(program.satirlar())
    kg.xdo("key", "Return")

    # The import summary: 3 channels on 127.0.0.1, both warnings; "ekle" is its default.
    yeni_pencere(program, once, "içe aktarma özeti")
    _yerler, metinler, _ = program.dialog("baglanti_liste_dialogu", satir, "içe aktarma özeti satırı")
    print("özet:", metinler)
    ozet = metinler.get("baglanti_liste_ozet", "")
    assert re.search(r"(?<!\d)3(?!\d)", ozet) and "127.0.0.1" in ozet, ozet
    assert "baglanti_liste_ozel_ag" in metinler and "baglanti_liste_kimlikli" in metinler, metinler
    p.resim("ice_aktarma_ozeti")
    kg.xdo("key", "Return")
    try:
        kg.bekle(lambda: any(k[1] == liste and len(k[2]) == 3 for k in klasorler(db)), SURE, "üç kanallı klasör")
    finally:
        print("klasörler:", klasorler(db))
    _kuuid, _kaynak, cocuklar = next(k for k in klasorler(db) if k[1] == liste)
    return next(c for c in cocuklar if c[1] == nginx.adres("vod/v.m3u8"))[0]


def kaydirici_surukle(program, d, hedef_ms):
    p = program.pencere
    sol, sag, y = map(int, d["kaydirici"].split(","))
    sure = int(d["sure"])
    x0 = sol + (sag - sol) * int(d["konum"]) * 1000 // sure
    x1 = sol + (sag - sol) * hedef_ms // sure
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


def yer(d, ad):
    return tuple(map(int, d[ad].split(",")))


def kontrollerle(program, ad, aciklama):
    """The player's state once its control `ad` shows: a tap on the picture brings the
    controls (they hide after a while of playing)."""
    son = time.time() + SURE
    while True:
        d = program.oynatici()
        if d and ad in d:
            return d
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: {aciklama} (son: {d})")
        if d and "alan" in d:
            program.pencere.tikla(*yer(d, "alan"))
        kg.bekle_deger(lambda: (lambda x: x if x and ad in x else None)(program.oynatici()), 5, aciklama, hata=False)


def oynatici_kapat(program):
    once_satir = len(program.satirlar())
    program.pencere.tikla(*yer(program.oynatici(), "geri"))
    kg.bekle(lambda: any("oynatıcı kapandı" in s for s in program.satirlar()[once_satir:]), SURE,
             "oynatıcı kapandı")
    time.sleep(0.5)
    program.tazele()


def oynat_ve_devam(program, nginx, db, tercihler, destek, vod):
    """The VOD played, dragged to a minute, closed and opened again with the resume notice;
    its picture captured, the full view; closed: the tile shows the picture."""
    p = program.pencere
    # With no stored view choice the folder screen shows its list; its grid then (the
    # choice is shared with the links screen, which shows its grid for it).
    grid, _adet, yerler = program.bekle_klasor("klasör ekranında VOD", lambda g, n, y: "oge:" + vod in y)
    time.sleep(0.8)
    if not grid:
        p.resim("klasor_ekrani_liste")
        p.tikla(*yerler["baglanti_gorunum"])
    _g, _n, yerler = program.bekle_klasor("klasör ızgarası", lambda g, n, y: g and "oge:" + vod in y)
    time.sleep(0.8)
    p.resim("klasor_ekrani")
    if grid:
        p.tikla(*yerler["baglanti_gorunum"])
        program.bekle_klasor("klasör listesi", lambda g, n, y: not g and "oge:" + vod in y)
        time.sleep(0.6)
        p.resim("klasor_ekrani_liste")
        p.tikla(*yerler["baglanti_gorunum"])
        _g, _n, yerler = program.bekle_klasor("klasör ızgarası", lambda g, n, y: g and "oge:" + vod in y)
    # The tile's middle before any picture of it (its logo).
    tx, ty = yerler["oge:" + vod]
    kutu = (tx - 30, ty - 30, 60, 40)
    once_kare = kirp(p, *kutu)

    p.tikla(tx, ty)
    d = program.bekle_oynatici("VOD oynuyor",
                               lambda d: d["uuid"] == vod and d["oynuyor"] == "1" and int(d["sure"]) >= 149000
                               and "kaydirici" in d)
    program.tazele()
    time.sleep(0.5)
    p.resim("oynatici")

    # The slider dragged to a minute.
    kaydirici_surukle(program, d, 60000)
    program.bekle_oynatici("bir dakikada", lambda d: d["uuid"] == vod and 58 <= int(d["konum"]) < 100)

    # Saved (every 10 s, written 2 s later), closed, opened again: the notice names it.
    anahtar = "baglanti_" + vod
    kg.bekle(lambda: (izleme_konumu(tercihler, anahtar) or 0) >= 58000, SURE, "izleme konumu kaydı")
    kayitli = izleme_konumu(tercihler, anahtar)
    print("kayıtlı konum:", kayitli)
    # The folder screen stands under the player where it was.
    oynatici_kapat(program)
    p.tikla(*kg.bekle_deger(lambda: program.klasor_yeri(vod), SURE, "klasör ekranında VOD"))
    d = program.bekle_oynatici("devam bildirimi", lambda d: d["uuid"] == vod and d["devam"] != "-")
    program.tazele()
    dakika = kayitli // 1000
    beklenen = f"{dakika // 60}:{dakika % 60:02d}"
    assert beklenen in d["devam"] and re.search(r"(?<!\d)1:0\d(?!\d)", d["devam"]), d["devam"]
    time.sleep(0.5)
    p.resim("devam_bildirimi")

    # The capture button: the picture in baglanti_kucuk/<uuid>.jpg, the row pointing at it
    # (an earlier automatic capture, if any, is written over).
    jpg = os.path.join(destek, "baglanti_kucuk", vod + ".jpg")
    onceki = os.stat(jpg).st_mtime_ns if os.path.exists(jpg) else 0
    program.bekle_oynatici("video oynuyor", lambda d: d["uuid"] == vod and d["oynuyor"] == "1")
    d = kontrollerle(program, "kare_al", "kare düğmesi")
    p.tikla(*yer(d, "kare_al"))

    def yakalandi():
        try:
            return os.stat(jpg).st_mtime_ns > onceki and os.path.getsize(jpg) > 0
        except OSError:
            return False

    kg.bekle(yakalandi, SURE, "kare dosyası")
    kg.bekle(lambda: kg.sorgula(db, "SELECT kucuk_resim_yolu FROM baglantilar WHERE uuid = ?", vod) == [(jpg,)],
             SURE, "küçük resim yolu")
    with open(jpg, "rb") as f:
        assert f.read(3) == b"\xff\xd8\xff", "kare JPEG değil"

    # The full view with its controls, and back.
    d = kontrollerle(program, "tam_ekran", "tam ekran düğmesi")
    p.tikla(*yer(d, "tam_ekran"))
    program.bekle_oynatici("tam görünüm", lambda d: d["tam"] == "1")
    program.tazele()
    d = kontrollerle(program, "tam_geri", "tam görünümün kontrolleri")
    time.sleep(0.5)
    p.resim("tam_gorunum")
    p.tikla(*yer(d, "tam_geri"))
    program.bekle_oynatici("tam görünümden çıktı", lambda d: d["tam"] == "0")
    program.tazele()

    # Closed: the folder screen's tile shows the picture (many colours, unlike its logo).
    oynatici_kapat(program)
    program.bekle_klasor("klasör ekranı", lambda g, n, y: g and "oge:" + vod in y)
    sonra = [None]

    def gosteriliyor():
        sonra[0] = kirp(p, *kutu)
        return fark(sonra[0], once_kare) > 20 and renk_sayisi(sonra[0]) >= 8

    try:
        kg.bekle(gosteriliyor, SURE, "karoda küçük resim")
    finally:
        print("karo: fark", round(fark(sonra[0] or once_kare, once_kare), 1), "renk", renk_sayisi(sonra[0] or b""),
              "önce renk", renk_sayisi(once_kare))
    p.resim("klasor_kucuk_resim")

    # A playlist's channel keeps no source of its own (only the folder does): its requests
    # carry no Referer and no Origin, the playlist's download neither.
    vodlar = [s.split("|") for s in nginx.satirlar() if s.startswith("/vod/") or s.startswith("/tv.m3u")]
    print("nginx satırları:", len(vodlar), vodlar[:2])
    assert any(v[0].startswith("/vod/") for v in vodlar), "nginx VOD isteği görmedi"
    for uri, referer, origin in vodlar:
        assert referer == "-" and origin == "-", (uri, referer, origin)

    # Back to the links screen.
    _g, _n, yerler = program.klasor_ekrani()
    p.tikla(*yerler["geri"])


def oynatici_durumlari(program, nginx, u):
    """From the links screen: the link found on a page plays with that page as Referer
    (without user information and fragment) and its origin as Origin; the live playlist
    shows "CANLI" (no duration); an address answering 404 shows the error."""
    p = program.pencere
    p.tikla(*program.bekle_yer("oge:" + u["sayfadan"], "sayfadan karosu"))
    program.bekle_oynatici("sayfadan oynuyor", lambda d: d["uuid"] == u["sayfadan"] and d["oynuyor"] == "1")
    istekler = kg.bekle_deger(lambda: [s.split("|") for s in nginx.satirlar() if s.startswith("/sayfadan/")] or None,
                              SURE, "sayfadan istekleri")
    print("sayfadan:", len(istekler), istekler[:2])
    referer = f"http://127.0.0.1:{nginx.port}/sayfa.html?s=1"
    origin = f"http://127.0.0.1:{nginx.port}"
    for uri, r, o in istekler:
        assert (r, o) == (referer, origin), (uri, r, o)
    oynatici_kapat(program)

    program.bekle_durum("bağlantılar ekranı", secim=0)
    p.tikla(*program.bekle_yer("oge:" + u["canli"], "canlı karosu"))
    program.bekle_oynatici("canlı oynuyor",
                           lambda d: d["uuid"] == u["canli"] and d["oynuyor"] == "1" and d["sure"] == "0")
    program.tazele()
    time.sleep(0.8)
    p.resim("canli")
    oynatici_kapat(program)

    program.bekle_durum("bağlantılar ekranı", secim=0)
    p.tikla(*program.bekle_yer("oge:" + u["bozuk"], "bozuk karosu"))
    program.bekle_oynatici("oynatıcı hatası", lambda d: d["uuid"] == u["bozuk"] and d["hata"] == "1")
    program.tazele()
    time.sleep(0.5)
    p.resim("hata")
    oynatici_kapat(program)
    program.bekle_durum("bağlantılar ekranı", secim=0)


def bos_klasor(program, u):
    """The empty folder's screen, and back."""
    p = program.pencere
    p.tikla(*program.bekle_yer("oge:" + u["bos"], "boş klasör karosu"))
    _g, _n, yerler = program.bekle_klasor("boş klasör ekranı", lambda g, n, y: n == 0 and "geri" in y)
    time.sleep(0.6)
    p.resim("klasor_bos")
    p.tikla(*yerler["geri"])


def yinelenen(program, db, u, nginx):
    """A stored link's address in the address dialog: the duplicate question, "ayrı ekle",
    the name dialog with a taken name (its error), cancelled."""
    p = program.pencere
    once_satirlar = kg.sorgula(db, "SELECT count(*) FROM baglantilar")
    satir = len(program.satirlar())
    ekleme_dialogu(program, False)
    program.dialog("baglanti_adres_dialogu", satir, "adres dialogu satırı")
    kg.xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    kg.xdo("type", "--delay", "30", nginx.adres("a.mp4"))
    once = bg.pencereler(program.p.pid)
    satir = len(program.satirlar())
    kg.xdo("key", "Return")
    w = yeni_pencere(program, once, "yinelenen sorusu")
    yerler, metinler, _ = program.dialog("baglanti_yinelenen_dialogu", satir, "yinelenen sorusu satırı")
    print("yinelenen:", metinler)
    assert any("Sabah haberleri" in m for m in metinler.values()), metinler
    p.resim("yinelenen_sorusu")
    once = bg.pencereler(program.p.pid)
    satir = len(program.satirlar())
    dialog_tikla(w, yerler["baglanti_ayri_ekle"])
    yeni_pencere(program, once, "ad dialogu")
    program.dialog("baglanti_ad_dialogu", satir, "ad dialogu satırı")
    kg.xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    kg.xdo("type", "--delay", "30", " gece HABERLERI ")

    def hatali():
        _y, m, k = program.dialog("baglanti_ad_dialogu", satir, "ad dialogu satırı")
        return "baglanti_ad_hatasi" in m and "ekle" in k and m.get("baglanti_ad_alani") == "gece HABERLERI"

    kg.bekle(hatali, SURE, "ad dialogunda hata")
    time.sleep(0.4)
    p.resim("ad_dialogu_hata")
    kg.xdo("key", "Escape")
    kg.bekle(lambda: len(bg.pencereler(program.p.pid)) == 1, SURE, "ad dialogu kapandı")
    time.sleep(1.0)
    assert kg.sorgula(db, "SELECT count(*) FROM baglantilar") == once_satirlar, "vazgeçilen ad bir şey ekledi"


def birak(program, kaynak, hedef):
    """Holds `kaynak` past the 500 ms hold and drops it on `hedef`."""
    p = program.pencere
    x0, y0 = p.x + kaynak[0], p.y + kaynak[1]
    x1, y1 = p.x + hedef[0], p.y + hedef[1]
    kg.xdo("mousemove", x0, y0)
    time.sleep(0.3)
    kg.xdo("mousedown", 1)
    try:
        program.bekle_durum("sürükleme başladı", surukleme=1)
        for i in range(1, 21):
            kg.xdo("mousemove", int(x0 + (x1 - x0) * i / 20), int(y0 + (y1 - y0) * i / 20))
            time.sleep(0.05)
        kg.xdo("mousemove", x1 + 2, y1 + 2)
        time.sleep(0.4)
    finally:
        kg.xdo("mouseup", 1)


def klasore_birak(program, db, tercihler, u):
    """A dropped on B: the folder dialog with a colour, a name and the album switch; a
    folder of both, its settings and the album named after it holding both. Its uuid and
    album id."""
    p = program.pencere
    program.bekle_durum("bağlantılar ekranı", gorunum="izgara", secim=0)
    a = program.bekle_yer("oge:" + u["a"], "A karosu")
    b = program.bekle_yer("oge:" + u["b"], "B karosu")
    once = bg.pencereler(program.p.pid)
    satir = len(program.satirlar())
    birak(program, a, b)
    w = yeni_pencere(program, once, "klasör dialogu")
    yerler, _m, _k = program.dialog("klasor_dialogu", satir, "klasör dialogu satırı")
    dialog_tikla(w, yerler["klasor_renk_3"])
    dialog_tikla(w, yerler["klasor_ad_alani"])
    kg.xdo("type", "--delay", "30", "Haber klasoru")
    dialog_tikla(w, yerler["klasor_albumda"])
    time.sleep(0.4)
    p.resim("klasor_dialogu")
    dialog_tikla(w, yerler["tamam"])

    def klasor():
        for kuuid, _kaynak, cocuklar in klasorler(db):
            if {c[0] for c in cocuklar} == {u["a"], u["b"]}:
                return kuuid
        return None

    try:
        kuuid = kg.bekle_deger(klasor, SURE, "A ve B klasörde")
    finally:
        print("klasörler:", klasorler(db))
    assert kg.sorgula(db, "SELECT baslik, liste_id FROM baglantilar WHERE uuid = ?", kuuid) == [("Haber klasoru", None)]
    ayar = kg.bekle_deger(lambda: (lambda a: a if a.get("a") else None)(klasor_ayarlari(tercihler).get(kuuid, {})),
                          SURE, "klasör ayarı")
    print("klasör ayarı:", ayar)
    assert ayar.get("r"), ayar
    album = int(ayar["a"])
    assert kg.sorgula(db, "SELECT ad FROM albumler WHERE id = ?", album) == [("Haber klasoru",)]
    kg.bekle(lambda: set(kg.sorgula(db, "SELECT b.uuid FROM baglanti_albumleri ba JOIN baglantilar b ON "
                                        "b.id = ba.baglanti_id WHERE ba.album_id = ?", album))
             == {(u["a"],), (u["b"],)}, SURE, "albümde A ve B")
    program.bekle_durum("taşındıktan sonra", secim=0, surukleme=0)
    return kuuid, album


def albume_ekle(program, db, u, album):
    """In the list, C selected by a right click, "albüme ekle", the folder's album chosen:
    the album holds C."""
    p = program.pencere
    p.tikla(*program.bekle_yer("baglanti_gorunum", "görünüm düğmesi"))
    program.bekle_durum("liste görünümü", gorunum="liste")
    # A right click that came before the window took input again (a busy machine).
    son = time.time() + SURE
    while program.durum()["secim"] != "1":
        if time.time() > son:
            p.resim("c_secilmedi")
            for w in bg.pencereler(program.p.pid):
                print("pencere", w, kg.xdo("getwindowname", w), kg.xdo("getwindowgeometry", w))
            raise SystemExit(f"zaman aşımı: C seçili (son durum: {program.durum()})")
        c = program.bekle_yer("oge:" + u["c"], "C karosu")
        kg.xdo("mousemove", p.x + c[0], p.y + c[1], "click", 3)
        kg.bekle_deger(lambda: program.durum()["secim"] == "1" or None, 5, "C seçili", hata=False)
    satir = len(program.satirlar())
    p.tikla(*program.bekle_yer("baglanti_albume_ekle", "albüme ekle düğmesi"))

    def secici():
        for s in reversed(program.satirlar()[satir:]):
            m = re.search(rf"AlbumSecici: yerler .*\balbum{album}=(\d+),(\d+)", s)
            if m:
                return int(m.group(1)), int(m.group(2))
        return None

    yeri = kg.bekle_deger(secici, SURE, "albüm seçici")
    time.sleep(0.4)
    p.resim("album_secici")
    # The chooser covers the main window: its positions are the window's.
    p.tikla(*yeri)
    kg.bekle(lambda: (u["c"],) in kg.sorgula(db, "SELECT b.uuid FROM baglanti_albumleri ba JOIN baglantilar b ON "
                                                 "b.id = ba.baglanti_id WHERE ba.album_id = ?", album), SURE,
             "albümde C")
    program.bekle_durum("seçim bitti", secim=0)


def klasoru_sil(program, db, tercihler, u, kuuid, album):
    """In the list, the folder's menu on its row, "sil" and the confirmation: folder, children, settings
    and album gone."""
    p = program.pencere
    pid = program.p.pid
    program.bekle_durum("liste görünümü", gorunum="liste", secim=0)
    _x, y = program.bekle_yer("oge:" + kuuid, "klasör satırı")
    once = bg.pencereler(pid)
    son = time.time() + SURE
    while not bg.pencereler(pid) - once:
        if time.time() > son:
            raise SystemExit("zaman aşımı: klasör menüsü")
        p.geometri()
        p.tikla(p.w - 35, y)
        kg.bekle_deger(lambda: bg.pencereler(pid) - once or None, 10, "klasör menüsü", hata=False)
    menu = set(bg.pencereler(pid) - once)
    time.sleep(0.4)
    p.resim("klasor_menusu")
    kg.xdo("key", "Down", "Return")
    kg.bekle(lambda: bg.pencereler(pid) - once - menu, SURE, "silme onayı")
    bg.odakla(sorted(bg.pencereler(pid) - once - menu)[0])
    time.sleep(0.5)
    kg.xdo("key", "Return")
    kg.bekle(lambda: not kg.sorgula(db, "SELECT uuid FROM baglantilar WHERE uuid IN (?, ?, ?)", kuuid, u["a"], u["b"]),
             SURE, "klasör ve çocukları silindi")
    kg.bekle(lambda: kuuid not in klasor_ayarlari(tercihler), SURE, "klasör ayarı silindi")
    kg.bekle(lambda: not kg.sorgula(db, "SELECT id FROM albumler WHERE id = ?", album), SURE, "klasör albümü silindi")
    assert not kg.sorgula(db, "SELECT * FROM baglanti_albumleri WHERE album_id = ?", album)
    assert kg.sorgula(db, "SELECT count(*) FROM baglantilar WHERE uuid IN (?, ?)", u["c"], u["bos"]) == [(2,)]


def gezinti(program, nginx, db, tercihler, destek, u):
    bg.baglantilari_ac(program)
    program.bekle_durum("bağlantılar ekranı", gosterilen=len(u))
    adim("bağlantılar ekranı")
    vod = ice_aktar(program, nginx, db)
    adim("liste içe aktarıldı")
    oynat_ve_devam(program, nginx, db, tercihler, destek, vod)
    adim("oynatıldı, devam edildi, kare alındı")
    program.tazele()
    program.bekle_durum("bağlantılar ekranına dönüldü", gosterilen=len(u) + 1)
    oynatici_durumlari(program, nginx, u)
    adim("kaynaklı, canlı ve hatalı oynatıcı")
    bos_klasor(program, u)
    program.bekle_durum("bağlantılar ekranına dönüldü", gosterilen=len(u) + 1)
    yinelenen(program, db, u, nginx)
    adim("yinelenen sorusu ve ad dialogu")
    kuuid, album = klasore_birak(program, db, tercihler, u)
    adim("A, B'nin üstüne bırakıldı")
    albume_ekle(program, db, u, album)
    adim("seçim albüme eklendi")
    klasoru_sil(program, db, tercihler, u, kuuid, album)
    adim("klasör menüsünden silindi")


BASLANGIC = time.time()


def adim(metin):
    print(f"[{time.time() - BASLANGIC:6.1f} s] {metin}", flush=True)


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_oynatici_nginx_")
    os.chmod(kok, 0o755)  # nginx's worker reads as another user
    medya_yap(os.path.join(kok, "d"))
    nginx = nginx_baslat(kok)
    with open(os.path.join(kok, "d", "tv.m3u"), "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n"
                f"#EXTINF:-1,Uzun film\n{nginx.adres('vod/v.m3u8')}\n"
                f"#EXTINF:-1,Kısa film\n{nginx.adres('kisa/v.m3u8')}\n"
                f"#EXTINF:-1,Klip\n{nginx.adres('klip.mp4').replace('http://', 'http://izle:gizli@')}\n")
    ev, _resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_oynatici_", lambda _r: None,
                                         ["kavilo.baglantilar.debug=true", "kavilo.kabuk.debug=true",
                                          "kavilo.album_secici.debug=true"])
    kg.turlar_goruldu(ev)
    destek = os.path.join(ev, ".local/share/kavilo")
    db = os.path.join(destek, "kavilo.sqlite")
    tercihler = os.path.join(destek, "tercihler.json")
    ortam = dict(ortam, KAVILO_MPV_AO="null")
    u = tohumla(db, nginx)
    # xclip serves the clipboard in the foreground until it goes.
    pano = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pano.stdin.write(f"izle: {nginx.adres('tv.m3u')}.".encode())
    pano.stdin.close()
    program = None
    try:
        program = Program(ev, ortam)
        gezinti(program, nginx, db, tercihler, destek, u)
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
