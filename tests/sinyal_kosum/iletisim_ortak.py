"""What the conversations' end-to-end tests share: the server, homes made by the setup
runner, pairings made by kavilo-ag on them, and real kavilo programs driven on standard
input (KAVILO_AG_KOMUTLARI=1), offscreen with homes of their own.

Importing it changes nothing; the test that imports it enters its network namespace
itself (webrtc_ortak.ag_alaninda_calis) first. The programs are the first four arguments:
KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU.
"""

import glob
import hashlib
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU = map(os.path.abspath, sys.argv[1:5])
SIFRE = "Parola123"
# The periodic pass runs every 45 s.
PAS_S = 45


def ozet(yol):
    with open(yol, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tercihler_yolu(ev):
    [yol] = glob.glob(os.path.join(ev, ".local", "share", "**", "tercihler.json"), recursive=True)
    return yol


def tercih(ev, anahtar):
    with open(tercihler_yolu(ev), encoding="utf-8") as f:
        return json.load(f)["degerler"].get(anahtar, {}).get("s")


def tercih_yaz(ev, degerler):
    yol = tercihler_yolu(ev)
    with open(yol, encoding="utf-8") as f:
        d = json.load(f)
    for k, v in degerler.items():
        d["degerler"][k] = {"s": v}
    with open(yol, "w", encoding="utf-8") as f:
        json.dump(d, f, ensure_ascii=False, indent=4)


class Kavilo:
    """A real kavilo on the finished home `ev`: every event it prints kept in `olaylar`
    (and queued for bekle), its log in a file that survives restarts."""

    def __init__(self, kok, harf, ev, sunucu, lan_adresi):
        self.harf, self.ev = harf, ev
        self.ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                          XDG_CACHE_HOME=ev + "/.cache", QT_QPA_PLATFORM="offscreen",
                          KAVILO_TEKIL_PORT=str(wo.bos_port(adres="127.0.0.1")), KAVILO_LAN_ADRESI=lan_adresi,
                          KAVILO_KESIF_HEDEFI=lan_adresi, KAVILO_SINYAL_URL=sunucu.url,
                          KAVILO_SINYAL_CA=sunucu.sertifika, KAVILO_AG_KOMUTLARI="1")
        # No session bus, and none started for it: with DISPLAY set and no address, libdbus
        # would launch one through dbus-launch (dbus-x11), whose accessibility bus then
        # takes the X screen from the walks' own.
        self.ortam["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kavilo-oturum-yok"
        self.kayit_yolu = os.path.join(kok, harf + ".log")
        self.kayit = open(self.kayit_yolu, "a")
        self.p = None
        self.baslat()

    def baslat(self):
        self.olaylar, self.kuyruk = [], queue.Queue()
        self.p = subprocess.Popen([KAVILO], env=self.ortam, cwd=self.ev, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=self.kayit, text=True)
        threading.Thread(target=self._oku, args=(self.p, self.kuyruk, self.olaylar), daemon=True).start()
        # The reader prints "hazir" and the conversations "iletisimHazir", in either order.
        son = time.time() + 120
        while not {"hazir", "iletisimHazir"} <= {o.get("olay") for o in list(self.olaylar)}:
            if time.time() > son or self.p.poll() is not None:
                raise AssertionError("%s başlamadı; günlük:\n%s" % (self.harf, self.gunluk()[-6000:]))
            time.sleep(0.1)

    @staticmethod
    def _oku(p, kuyruk, olaylar):
        for satir in p.stdout:
            try:
                o = json.loads(satir)
            except ValueError:
                continue
            olaylar.append(o)
            kuyruk.put(o)

    def gunluk(self):
        self.kayit.flush()
        with open(self.kayit_yolu, encoding="utf-8", errors="replace") as f:
            return f.read()

    def komut(self, satir):
        self.p.stdin.write(satir + "\n")
        self.p.stdin.flush()

    def bekle(self, olay, sure=30, kosul=lambda o: True):
        son = time.time() + sure
        while True:
            kalan = son - time.time()
            if kalan <= 0:
                raise AssertionError("%s: '%s' gelmedi; günlük:\n%s" % (self.harf, olay, self.gunluk()[-6000:]))
            try:
                o = self.kuyruk.get(timeout=kalan)
            except queue.Empty:
                continue
            if o.get("olay") == olay and kosul(o):
                return o

    def kayitlar(self, es):
        self.komut("kayitlar " + es)
        return self.bekle("kayitlar", kosul=lambda o: o["cihazId"] == es)["kayitlar"]

    def kayitlari_bekle(self, es, kosul, sure, aciklama):
        son = time.time() + sure
        while True:
            l = self.kayitlar(es)
            if kosul(l):
                return l
            if time.time() > son:
                raise AssertionError("%s: %s olmadı: %s\n%s" % (self.harf, aciklama, l, self.gunluk()[-4000:]))
            time.sleep(0.5)

    def sinyaller(self, asama, gonderen):
        return [o for o in list(self.olaylar)
                if o.get("olay") == "iletisimSinyali" and o["asama"] == asama and o["gonderenCihazId"] == gonderen]

    def durdur(self):
        if self.p and self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(20)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        for akis in (self.p.stdin, self.p.stdout):
            try:
                akis.close()
            except OSError:
                pass

    def bitir(self):
        self.durdur()
        self.kayit.close()


def gelen(l, yon="gelen"):
    """The item records of direction `yon`."""
    return [k for k in l if k["yon"] == yon and k["tur"] == "oge"]


class IletisimOrtami(unittest.TestCase):
    """The server, the homes and their programs of one test; everything stopped and removed
    at its end."""

    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"), adres=wo.ADRES)
        self.programlar, self.aglar = [], []
        self.dosyalar = os.path.join(self.kok, "dosyalar")
        os.mkdir(self.dosyalar)

    def tearDown(self):
        for p in self.programlar:
            p.bitir()
        for a in self.aglar:
            a.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def dosya(self, ad, boyut=1000):
        yol = os.path.join(self.dosyalar, ad)
        with open(yol, "wb") as f:
            f.write(os.urandom(boyut))
        return yol

    def ev(self, harf, kimlik, ad=None):
        ev = os.path.join(self.kok, harf)
        os.makedirs(ev, exist_ok=True)
        subprocess.run([KOSUCU, "kurulum", "--ev", ev, "--kimlik", kimlik, "--ad", ad or "Masa " + harf], check=True,
                       capture_output=True, timeout=120)
        return ev

    def ag(self, ev):
        a = Ag(AG, ev, self.sunucu.url, self.sunucu.sertifika)
        self.aglar.append(a)
        a.komut("baslat")
        self.assertTrue(a.bekle("baslatildi", 30)["bagli"])
        return a

    def esles(self, isteyen, hedef, kategori):
        isteyen.komut("esles %s %d" % (hedef.cihaz_id, kategori))
        istek = hedef.bekle("istek", 30)
        hedef.komut("kabul " + istek["eslesmeId"])
        self.assertTrue(hedef.bekle("kabulEdildi", 30)["ok"])
        isteyen.bekle("sonuc", 30, kosul=lambda o: o["durum"] == "onaylandi")

    def hazirla(self, adlar=None):
        """Three homes with accounts and pairings made by kavilo-ag on the same homes (device
        names from `adlar`, by letter, else "Masa X")."""
        adlar = adlar or {}
        evler = {h: self.ev(h, (h.lower() * 32)[:32], adlar.get(h)) for h in "ABC"}
        a, b, c = (self.ag(evler[h]) for h in "ABC")
        a.komut("hesap ali@ornek.com ali %s" % SIFRE)
        ali = a.bekle("hesapSonuc")
        b.komut("hesap veli@ornek.com veli %s" % SIFRE)
        veli = b.bekle("hesapSonuc")
        c.komut("giris ali %s" % SIFRE)
        self.assertTrue(ali["ok"] and veli["ok"] and c.bekle("girisSonuc")["ok"])
        self.esles(a, b, 1)
        self.esles(c, a, 0)
        self.esles(c, b, 1)
        for x, es, katman in ((a, b, 1), (a, c, 0), (b, a, 1), (b, c, 1), (c, a, 0)):
            x.komut("satir " + es.cihaz_id)
            self.assertEqual(x.bekle("satir")["katman"], katman)
        ids = {h: x.cihaz_id for h, x in zip("ABC", (a, b, c))}
        for x in (a, b, c):
            x.bitir()
        self.aglar.clear()
        for h, kimlik_, ad in (("A", ali["kullaniciId"], "ali"), ("B", veli["kullaniciId"], "veli"),
                               ("C", ali["kullaniciId"], "ali")):
            tercih_yaz(evler[h], {"kullanici_id": kimlik_, "kullanici_adi": ad})
        return evler, ids, ali["kullaniciId"]

    def program(self, harf, ev, lan):
        p = Kavilo(self.kok, harf, ev, self.sunucu, lan)
        self.programlar.append(p)
        return p
