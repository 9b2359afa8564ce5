#!/usr/bin/env python3
"""The links screen walked with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a temporary home that the
sync harness finished as the setup scripts do. sqlite3 seeds three links on two days and a
folder with two children; the tabs file holds a file:// tab and an http tab. Then, with
xdotool: the rail's links entry (two day headings, one tab card), the list view and back,
a search for a word in a child's title and in one other title, a right click on the child,
a click on the other, the bar's delete and the dialog's confirm. Then:

- sqlite3: exactly those two rows are gone, and "baglanti_silinen_v1" holds both uuids;
- a held tile shows the delete target, a drop beside it deletes nothing;
- closing the tab card leaves the file:// tab, "aktif" 0;
- the rest deleted from the list view leaves the empty screen.

The walk runs twice, light and then dark (seeded again); its pictures go to the output
folder: grid, list, search, selection, delete target, confirmation, empty.

Usage: baglanti_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import datetime
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
# Generous: the CI machine is small and busy.
SURE = 60
ARANAN = "istanbul"


class Program(kg.Program):
    """A kavilo process on the home `ev` with the shell's and the links screen's debug lines on."""

    def __init__(self, ev, ortam, ad):
        super().__init__(KAVILO, ev, ortam, os.path.join(CIKTI, f"baglanti_gezinti_{ad}.log"), CIKTI, "baglanti_",
                         sure=SURE)

    def durum(self):
        """The links screen's last "durum" line as a dict, or None."""
        m = self.son(r"Baglantilar: durum (.*)$")
        return dict(p.split("=", 1) for p in m.group(1).split()) if m else None

    def yer(self, ad):
        """The window position of `ad` from the links screen's last "yerler" line, or None."""
        m = self.son(r"Baglantilar: yerler (.*)$")
        if not m:
            return None
        for parca in m.group(1).split():
            anahtar, _, deger = parca.rpartition("=")
            if anahtar == ad:
                x, y = deger.split(",")
                return int(x), int(y)
        return None

    def kabuk_yeri(self, ad):
        m = self.son(rf"Kabuk: yerler .*\b{ad}=(\d+),(\d+)")
        return (int(m.group(1)), int(m.group(2))) if m else None

    def bekle_durum(self, aciklama, **beklenen):
        def uyar():
            d = self.durum()
            return d is not None and all(d.get(k) == str(v) for k, v in beklenen.items())

        try:
            kg.bekle(uyar, SURE, aciklama)
        except SystemExit:
            print("son durum:", self.durum())
            raise

    def bekle_yer(self, ad, aciklama):
        kg.bekle(lambda: self.yer(ad) is not None, SURE, aciklama)
        return self.yer(ad)


def an(gun, saat, dakika=0):
    """Seconds since the epoch of a local time in March 2026."""
    return int(datetime.datetime(2026, 3, gun, saat, dakika).timestamp())


def tohumla(db, destek):
    """Three links on two days, a folder with two children, and the tabs file; the uuids by name."""
    u = {ad: str(uuid.uuid4()) for ad in ("sabah", "rehber", "radyo", "klasor", "kopru", "meydan")}
    with sqlite3.connect(db, timeout=10) as c:
        ekle = ("INSERT INTO baglantilar (uuid, adres, baslik, tur, olusturma, liste_id) "
                "VALUES (?, ?, ?, ?, ?, ?)")
        c.execute(ekle, (u["sabah"], "https://haber.ornek.test/canli.m3u8", "Sabah haberleri", "canli", an(10, 10), None))
        c.execute(ekle, (u["rehber"], "https://rehber.ornek.test/", "İSTANBUL rehberi", "sayfa", an(10, 12), None))
        c.execute(ekle, (u["radyo"], "https://radyo.ornek.test/akis.mp3", "Gece radyosu", "ses", an(11, 9), None))
        c.execute(ekle, (u["klasor"], "liste:" + str(uuid.uuid4()), "Kameralar", "liste", an(11, 11), None))
        klasor = c.execute("SELECT id FROM baglantilar WHERE uuid = ?", (u["klasor"],)).fetchone()[0]
        c.execute(ekle, (u["kopru"], "https://kamera.ornek.test/kopru.m3u8", "İstanbul köprü kamerası", "canli",
                         an(11, 11, 5), klasor))
        c.execute(ekle, (u["meydan"], "https://kamera.ornek.test/meydan.m3u8", "Ankara meydan kamerası", "canli",
                         an(11, 11, 6), klasor))
    sekmeler = {"aktif": 1, "s": [{"a": "file:///tmp/yerel_sayfa.html", "b": "Yerel sayfa"},
                                  {"a": "https://www.gezi.ornek.test/yazi", "b": "Gezi yazısı"}]}
    with open(os.path.join(destek, "baglanti_sekmeler.json"), "w", encoding="utf-8") as f:
        json.dump(sekmeler, f, ensure_ascii=False)
    return u


def uuidler(db):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10) as c:
        return {r[0] for r in c.execute("SELECT uuid FROM baglantilar")}


def silinenler(tercihler):
    """The uuids in "baglanti_silinen_v1" of the preferences file (empty while it is unreadable)."""
    try:
        with open(tercihler, encoding="utf-8") as f:
            deger = json.load(f)["degerler"].get("baglanti_silinen_v1")
    except (OSError, ValueError, KeyError):
        return set()
    if not deger:
        return set()
    return set(json.loads(deger.get("s") or "{}"))


def sekmeler(destek):
    try:
        with open(os.path.join(destek, "baglanti_sekmeler.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def tercih_sil(yol, anahtar):
    with open(yol, encoding="utf-8") as f:
        d = json.load(f)
    d["degerler"].pop(anahtar, None)
    with open(yol, "w", encoding="utf-8") as f:
        json.dump(d, f, ensure_ascii=False)


def odakla(pencere):
    """Gives `pencere` the keyboard (no window manager does it here); a slow answer is no error."""
    try:
        subprocess.run(["xdotool", "windowfocus", "--sync", str(pencere)], timeout=10, check=False,
                       capture_output=True)
    except subprocess.TimeoutExpired:
        pass


def pencereler(pid):
    try:
        return set(kg.xdo("search", "--onlyvisible", "--pid", pid).split())
    except subprocess.CalledProcessError:  # nothing matches
        return set()


def onayla(program, resim=None):
    """The bar's delete opens the confirmation (a window of its own); it gets the keyboard
    and Return takes its default button, "sil"."""
    once = pencereler(program.p.pid)
    program.pencere.tikla(*program.bekle_yer("sil", "sil düğmesi"))
    kg.bekle(lambda: pencereler(program.p.pid) - once, SURE, "silme onayı")
    dialog = sorted(pencereler(program.p.pid) - once)[0]
    odakla(dialog)
    time.sleep(0.5)
    if resim:
        resim()
    kg.xdo("key", "Return")


def baglantilari_ac(program):
    """The profile button opens the rail; its links entry opens the links screen."""
    p = program.pencere
    kg.bekle(lambda: program.kabuk_yeri("profil") is not None, SURE, "kabuk")
    odakla(p.id)
    p.tikla(*program.kabuk_yeri("profil"))
    try:
        kg.bekle(lambda: program.kabuk_yeri("baglantilar") is not None, 20, "ray")
    except SystemExit:
        # A click before the window took input: once more, unless the rail opened meanwhile.
        if program.kabuk_yeri("baglantilar") is None:
            p.tikla(*program.kabuk_yeri("profil"))
        kg.bekle(lambda: program.kabuk_yeri("baglantilar") is not None, SURE, "ray")
    p.tikla(*program.kabuk_yeri("baglantilar"))


def surukle_birak(program, kaynak, resim):
    """Holds `kaynak` past the 500 ms hold, moves over the delete target, calls `resim`,
    then drops beside it (in the top bar, which takes no drop)."""
    p = program.pencere
    x0, y0 = p.x + kaynak[0], p.y + kaynak[1]
    kg.xdo("mousemove", x0, y0)
    time.sleep(0.3)
    kg.xdo("mousedown", 1)
    try:
        program.bekle_durum("sürükleme başladı", surukleme=1)
        hx, hy = program.bekle_yer("hedef", "silme hedefi")
        x1, y1 = p.x + hx, p.y + hy
        for i in range(1, 21):
            kg.xdo("mousemove", int(x0 + (x1 - x0) * i / 20), int(y0 + (y1 - y0) * i / 20))
            time.sleep(0.05)
        resim()
        bos = (p.x + p.w // 2, p.y + 28)
        for i in range(1, 11):
            kg.xdo("mousemove", int(x1 + (bos[0] - x1) * i / 10), int(y1 + (bos[1] - y1) * i / 10))
            time.sleep(0.05)
        time.sleep(0.3)
    finally:
        kg.xdo("mouseup", 1)


def gezinti(program, u, db, tercihler, destek, sonek):
    p = program.pencere
    baglantilari_ac(program)
    # Grid: two day headings and the http tab's one card.
    program.bekle_durum("bağlantılar ekranı", gorunum="izgara", gunler=2, kartlar=1, gosterilen=4, secim=0)
    for ad in ("sabah", "rehber", "radyo", "klasor"):
        program.bekle_yer("oge:" + u[ad], "karo " + ad)
    time.sleep(1.0)
    p.resim("izgara" + sonek)

    # The list and back.
    p.tikla(*program.bekle_yer("baglanti_gorunum", "görünüm düğmesi"))
    program.bekle_durum("liste görünümü", gorunum="liste", gunler=2)
    time.sleep(0.5)
    p.resim("liste" + sonek)
    p.tikla(*program.yer("baglanti_gorunum"))
    program.bekle_durum("ızgara görünümü", gorunum="izgara")

    # Search: the child's and one top-level title; "istanbul" finds "İstanbul" and "İSTANBUL".
    p.tikla(*program.bekle_yer("baglanti_ara", "arama düğmesi"))
    program.bekle_durum("arama kipi", arama=1)
    odakla(p.id)
    kg.xdo("type", "--delay", "60", ARANAN)
    program.bekle_durum("arama sonucu", arama=1, gosterilen=2)
    kopru = program.bekle_yer("oge:" + u["kopru"], "aranan çocuk")
    rehber = program.bekle_yer("oge:" + u["rehber"], "aranan bağlantı")
    time.sleep(0.5)
    p.resim("arama" + sonek)

    # A right click selects the child a search brought up; a click then adds the other.
    kg.xdo("mousemove", p.x + kopru[0], p.y + kopru[1], "click", 3)
    program.bekle_durum("sağ tık seçimi", secim=1)
    p.tikla(*rehber)
    program.bekle_durum("iki seçili", secim=2)
    time.sleep(0.5)
    p.resim("secim" + sonek)

    # Delete through the confirmation.
    once = uuidler(db)
    onayla(program, lambda: p.resim("onay" + sonek))
    beklenen = once - {u["kopru"], u["rehber"]}
    try:
        kg.bekle(lambda: uuidler(db) == beklenen, SURE, "iki satır silindi")
    finally:
        print("kalan:", sorted(uuidler(db)))
    program.bekle_durum("silmeden sonra", secim=0, gosterilen=0)
    try:
        kg.bekle(lambda: {u["kopru"], u["rehber"]} <= silinenler(tercihler), SURE, "silinenler kaydı")
    finally:
        print("baglanti_silinen_v1:", sorted(silinenler(tercihler)))

    # Out of search: a held tile shows the delete target; dropped beside it, nothing goes.
    p.tikla(*program.yer("baglanti_ara"))
    program.bekle_durum("arama kapandı", arama=0, gosterilen=3)
    sabah = program.bekle_yer("oge:" + u["sabah"], "karo")

    def hedef_resmi():
        try:
            program.bekle_durum("silme hedefinin üstünde", surukleme=1, hedef=84)
        finally:
            p.resim("silme_hedefi" + sonek)

    surukle_birak(program, sabah, hedef_resmi)
    program.bekle_durum("sürükleme bitti", surukleme=0, secim=1)
    assert uuidler(db) == beklenen, "sürükleme bir şey sildi"
    # The mouse's back button clears the selection instead of closing the screen.
    kg.xdo("mousemove", p.x + sabah[0], p.y + sabah[1], "click", 8)
    program.bekle_durum("geri seçimi temizler", secim=0, gosterilen=3)

    # Closing the card leaves the file:// tab, active index 0.
    p.tikla(*program.bekle_yer("kapat0", "sekme kartı"))
    program.bekle_durum("sekme kapandı", kartlar=0)
    yerel = {"aktif": 0, "s": [{"a": "file:///tmp/yerel_sayfa.html", "b": "Yerel sayfa"}]}
    try:
        kg.bekle(lambda: sekmeler(destek) == yerel, SURE, "sekme dosyası")
    finally:
        print("sekmeler:", sekmeler(destek))

    # The rest, chosen by right clicks on the rows, then the empty screen.
    p.tikla(*program.yer("baglanti_gorunum"))
    program.bekle_durum("liste görünümü", gorunum="liste", gosterilen=3)
    for ad in ("sabah", "radyo", "klasor"):
        x, y = program.bekle_yer("oge:" + u[ad], "satır " + ad)
        sayi = int(program.durum()["secim"])
        kg.xdo("mousemove", p.x + x, p.y + y, "click", 3)
        program.bekle_durum("satır seçildi", secim=sayi + 1)
    onayla(program)
    kg.bekle(lambda: uuidler(db) == set(), SURE, "hepsi silindi")
    program.bekle_durum("boş ekran", gosterilen=0, kartlar=0, secim=0)
    time.sleep(0.8)
    p.resim("bos" + sonek)


def main():
    ev, _resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_baglanti_", lambda _r: None,
                                         ["kavilo.baglantilar.debug=true", "kavilo.kabuk.debug=true"])
    destek = os.path.join(ev, ".local/share/kavilo")
    db = os.path.join(destek, "kavilo.sqlite")
    tercihler = os.path.join(destek, "tercihler.json")
    try:
        for tur, sonek in (("acik", ""), ("koyu", "_koyu")):
            if tur == "koyu":
                kg.tercih_yaz(tercihler, "tema_modu", {"i": "2"})
            tercih_sil(tercihler, "baglanti_liste_gorunum")
            u = tohumla(db, destek)
            program = Program(ev, ortam, tur)
            try:
                gezinti(program, u, db, tercihler, destek, sonek)
            finally:
                program.bitir()
        print("TAMAM: bağlantı gezintisi")
    finally:
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
