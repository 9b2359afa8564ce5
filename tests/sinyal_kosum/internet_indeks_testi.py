#!/usr/bin/env python3
"""The index and listings over the internet sync, end to end in a network namespace of
the test's own, the real kavilo-sunucu on 10.77.1.1 (port 0), no LAN road between the
devices (each one's LAN service bound to an address of its own):

- A and B real kavilo programs, own devices of each other: A's 1,000 files in two
  folders reach B as 1,000 rows with A's stamp; after two files change and one goes and
  A rescans, B's delta carries those three entries, one a deletion;
- a 50,000-item whole pull from a kavilo-ag into a real program arrives whole, with no
  channel message over its limit on either side;
- family C (a real program, "goruntuleme" on folder 1 and one album shared) gets folder
  1's items and the album's with its name, no day label; its delete request is refused;
- literal answers from A's harness (`indeks-yanit`): a delta without "tam" deletes
  nothing it does not name, B's own keys change nothing, a size of the wrong type writes
  nothing, an unsafe path is skipped;
- fifty triggers of a family device give at most two pulls;
- one index pulled by both roads (the LAN sync port of the sync harness, the internet
  of kavilo-ag) leaves equal rows in every column both write;
- link sync between own devices over the data channels: B switches it on for A, A's
  links and folder reach B with their keys, B's change asks A to pull back, which finds
  nothing new; a device A holds as family is refused and gets nothing.

Usage: internet_indeks_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import glob
import os
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU = map(os.path.abspath, sys.argv[1:5])
A_ID, B_ID, C_ID = "a1" * 16, "b2" * 16, "c3" * 16
TOKEN = "internet-indeks-anahtari"


def kosucu(ev, *arglar, zaman=300):
    r = subprocess.run([KOSUCU, *arglar, "--ev", ev], capture_output=True, text=True, timeout=zaman)
    if r.returncode != 0:
        raise AssertionError("%s: kod %d\n%s\n%s" % (arglar[0], r.returncode, r.stdout, r.stderr))
    return r.stdout


def veritabani(ev):
    l = glob.glob(os.path.join(ev, "**", "kavilo.sqlite"), recursive=True, include_hidden=True)
    assert l, "veritabanı yok: " + ev
    return l[0]


def sorgu(ev, sql, *degerler):
    with sqlite3.connect("file:%s?mode=ro" % veritabani(ev), uri=True, timeout=30) as b:
        return b.execute(sql, degerler).fetchall()


def bekle_kosul(kosul, sure, aciklama):
    son = time.time() + sure
    while time.time() < son:
        try:
            if kosul():
                return
        except sqlite3.OperationalError:
            pass
        time.sleep(0.2)
    raise AssertionError(aciklama)


def yerel_canli(ev):
    return sorgu(ev, "SELECT COUNT(*) FROM ogeler WHERE cihaz_id = '' AND silindi = 0")[0][0]


def durgun(ev, sure=3):
    """Waits until the home's local rows have not changed for `sure` seconds."""
    onceki, zaman = None, time.time()
    while True:
        simdi = sorgu(ev, "SELECT MAX(guncelleme), COUNT(*) FROM ogeler WHERE cihaz_id = ''")[0]
        if simdi != onceki:
            onceki, zaman = simdi, time.time()
        elif time.time() - zaman >= sure:
            return simdi
        time.sleep(0.2)


class InternetIndeks(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"), adres=wo.ADRES)
        self.programlar, self.ajanlar = [], []

    def tearDown(self):
        for p in self.programlar:
            p.bitir()
        for a in self.ajanlar:
            a.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def program(self, harf, kimlik, lan, **k):
        p = Kavilo(KAVILO, KOSUCU, self.kok, harf, kimlik, self.sunucu, lan, **k)
        self.programlar.append(p)
        return p

    def ajan(self, ad, kimlik=None):
        ev = os.path.join(self.kok, ad)
        a = Ag(AG, ev, self.sunucu.url, self.sunucu.sertifika)
        self.ajanlar.append(a)
        if kimlik:
            a.komut("kimlik " + kimlik)
        a.komut("baslat")
        a.bekle("baslatildi", 30)
        return a

    def esle(self, x, x_id, y, y_id, katman_x_de_y=0, katman_y_de_x=0, token=TOKEN):
        x.komut("esle %s %s %d" % (y_id, token, katman_x_de_y))
        y.komut("esle %s %s %d" % (x_id, token, katman_y_de_x))
        x.bekle("eslendi")
        y.bekle("eslendi")
        wo.gorus(x, x_id, y, y_id)

    def cek(self, b, a_id, tam=False, sure=240):
        b.komut("cek %s%s" % (a_id, " --tam" if tam else ""))
        return b.bekle("cekildi", sure)

    def test_bin_oge_iki_klasorde_ve_delta(self):
        klasorler = [os.path.join(self.kok, "A-dosyalar", ad) for ad in ("Bir", "Iki")]
        for i, k in enumerate(klasorler):
            os.makedirs(k)
            for j in range(500):
                with open(os.path.join(k, "not%03d.txt" % j), "w") as f:
                    f.write("%d-%d\n" % (i, j))
        a = self.program("A", A_ID, "127.0.0.41", klasorler=klasorler, tara=True)
        b = self.program("B", B_ID, "127.0.0.42")
        self.esle(a, A_ID, b, B_ID)
        bekle_kosul(lambda: yerel_canli(a.ev) == 1000, 120, "A'nın 1000 öğesi yok")
        durgun(a.ev)
        # One file changed alone first: A's stamp then names only its row.
        x, y, z = (os.path.join(klasorler[0], "not00%d.txt" % i) for i in range(3))
        once = sorgu(a.ev, "SELECT MAX(guncelleme) FROM ogeler WHERE cihaz_id = ''")[0][0]
        with open(x, "a") as f:
            f.write("ilk değişiklik\n")
        bekle_kosul(lambda: sorgu(a.ev, "SELECT MAX(guncelleme) FROM ogeler WHERE cihaz_id = ''")[0][0] > once, 60,
                    "A değişikliği taramadı")
        durgun(a.ev)
        c = self.cek(b, A_ID)
        self.assertEqual(c["adet"], 1000, c)
        damga = sorgu(a.ev, "SELECT MAX(guncelleme) FROM ogeler WHERE cihaz_id = ''")[0][0] * 1000
        self.assertEqual(c["damga"], damga, c)

        time.sleep(1.1)  # the next changes fall in a later second than the stamp
        for yol in (x, y):
            with open(yol, "a") as f:
                f.write("ikinci değişiklik\n")
        os.remove(z)
        anahtar = {ad: sorgu(a.ev, "SELECT uuid FROM ogeler WHERE cihaz_id = '' AND klasor_yolu = ? AND dosya_adi = ?",
                             klasorler[0], ad)[0][0] for ad in ("not000.txt", "not001.txt", "not002.txt")}
        bekle_kosul(lambda: sorgu(a.ev, "SELECT silindi FROM ogeler WHERE uuid = ?", anahtar["not002.txt"]) == [(1,)],
                    60, "A silmeyi taramadı")
        bekle_kosul(lambda: sorgu(a.ev, "SELECT COUNT(*) FROM ogeler WHERE cihaz_id = '' AND guncelleme * 1000 > ?",
                                  damga)[0][0] >= 3, 60, "A değişiklikleri taramadı")
        durgun(a.ev)
        c = self.cek(b, A_ID)
        self.assertEqual(c["adet"], 999, c)
        wo.gunlukte_bekle(a.gunluk, "index_yanit gönderiliyor — 3 öğe, 0 gün etiketi (delta", 20, "A")
        self.assertEqual(sorgu(b.ev, "SELECT silindi FROM ogeler WHERE cihaz_id = ? AND uuid = ?", A_ID,
                               anahtar["not002.txt"]), [(1,)])
        boyutlar = {ad: sorgu(b.ev, "SELECT boyut FROM ogeler WHERE cihaz_id = ? AND uuid = ?", A_ID, anahtar[ad])
                    for ad in ("not000.txt", "not001.txt")}
        self.assertEqual(boyutlar, {"not000.txt": [(os.path.getsize(x),)], "not001.txt": [(os.path.getsize(y),)]})
        for p in (a, b):
            self.assertNotIn(TOKEN, p.gunluk())

    def test_elli_bin_oge_tam_cekim(self):
        a_ev = os.path.join(self.kok, "A")
        os.makedirs(a_ev)
        kosucu(a_ev, "kurulum", "--kimlik", A_ID, "--ad", "Arşiv")
        self.assertIn("URETILDI 50000", kosucu(a_ev, "ogeler-uret", "--klasor", os.path.join(self.kok, "F"),
                                               "--sayi", "50000"))
        a = self.ajan("A")
        b = self.program("B", B_ID, "127.0.0.43")
        self.esle(a, A_ID, b, B_ID)
        c = self.cek(b, A_ID, tam=True, sure=500)
        self.assertEqual(c["adet"], 50000, c)
        for p in (a, b):
            p.komut("istatistik")
            i = p.bekle("istatistik")
            self.assertEqual(i["sinirUstu"], 0, i)
            self.assertLessEqual(i["enBuyuk"], 65536, i)

    def test_aile_paylasilan_album_ve_silme_reddi(self):
        a_ev = os.path.join(self.kok, "A")
        os.makedirs(a_ev)
        bir, iki = os.path.join(self.kok, "Bir"), os.path.join(self.kok, "Iki")
        kosucu(a_ev, "kurulum", "--kimlik", A_ID, "--ad", "Aile bilgisayarı")
        kosucu(a_ev, "ogeler-uret", "--klasor", bir, "--sayi", "20")
        kosucu(a_ev, "hazirla", "--cihaz", C_ID, "--token", TOKEN, "--katman", "1", "--izin", "goruntuleme")
        kosucu(a_ev, "ogeler-uret", "--klasor", iki, "--sayi", "10")  # no setting of C's
        ikidekiler = [u for (u,) in sorgu(a_ev, "SELECT uuid FROM ogeler WHERE klasor_yolu = ? ORDER BY uuid LIMIT 3",
                                          iki)]
        kosucu(a_ev, "paylas", "--cihaz", C_ID, "--ad", "Tatil", *sum((["--anahtar", u] for u in ikidekiler), []))
        a = self.ajan("A")
        c = self.program("C", C_ID, "127.0.0.44")
        c.komut("esle %s %s 1" % (A_ID, TOKEN))
        c.bekle("eslendi")
        wo.gorus(a, A_ID, c, C_ID)
        ck = self.cek(c, A_ID, tam=True)
        self.assertEqual(ck["adet"], 23, ck)
        albumler = sorgu(c.ev, "SELECT ad FROM albumler WHERE paylasim_modu = 1")
        self.assertEqual(len(albumler), 1, albumler)
        self.assertTrue(albumler[0][0].startswith("Tatil · "), albumler)
        bagli = sorgu(c.ev, "SELECT COUNT(*) FROM album_ogeler")[0][0]
        self.assertEqual(bagli, 3)
        self.assertEqual(sorgu(c.ev, "SELECT COUNT(*) FROM gun_etiketleri WHERE klasor_yolu LIKE 'uzak:%'")[0][0], 0)
        # A delete request from a family device with view rights is refused.
        birdeki = sorgu(a_ev, "SELECT uuid FROM ogeler WHERE klasor_yolu = ? LIMIT 1", bir)[0][0]
        c.komut("sil-iste %s %s" % (A_ID, birdeki))
        c.bekle("silIstendi")
        son = time.time() + 30
        while time.time() < son and "tam izinli değil." not in "".join(a.gunluk):
            time.sleep(0.2)
        self.assertIn("WebRTC oge_sil reddedildi: %s tam izinli değil." % C_ID, "".join(a.gunluk))
        self.assertFalse(any(o.get("olay") == "silinecek" for o in a.olaylari_topla(1)))

    def test_hazir_yanitlar(self):
        a_ev = os.path.join(self.kok, "A")
        os.makedirs(a_ev)
        kosucu(a_ev, "kurulum", "--kimlik", A_ID, "--ad", "Senaryo")
        kosucu(a_ev, "ogeler-uret", "--klasor", os.path.join(self.kok, "F"), "--sayi", "10")
        b_klasor = os.path.join(self.kok, "B-dosyalar")
        os.makedirs(b_klasor)
        with open(os.path.join(b_klasor, "benim.txt"), "w") as f:
            f.write("B'nin kendi dosyası\n")
        a = self.ajan("A")
        b = self.program("B", B_ID, "127.0.0.45", klasorler=[b_klasor], tara=True)
        # A family device to B: B's automatic sync (own devices only) takes no answer meant for a pull here.
        self.esle(a, A_ID, b, B_ID, 0, 1)
        self.assertEqual(self.cek(b, A_ID)["adet"], 10)
        yerel = sorgu(b.ev, "SELECT uuid, dosya_adi, boyut FROM ogeler WHERE cihaz_id = ''")
        self.assertEqual(len(yerel), 1)
        yeni = "7" * 32

        def yanit(metin, **kosul):
            a.komut("indeks-yanit " + metin)
            a.bekle("indeksYanitiHazir")
            return self.cek(b, A_ID)

        c = yanit('{"tip":"index_yanit","ogeler":[{"uuid":"%s","dosyaAdi":"yeni.jpg","boyut":3}],"damga":1}' % yeni)
        self.assertEqual(c["adet"], 11, "a delta without tam deletes nothing it does not name")
        c = yanit('{"tip":"index_yanit","tam":false,"ogeler":[{"uuid":"%s","dosyaAdi":"ele.jpg","boyut":9}]}'
                  % yerel[0][0])
        self.assertEqual(c["adet"], 11)
        self.assertEqual(sorgu(b.ev, "SELECT uuid, dosya_adi, boyut FROM ogeler WHERE cihaz_id = ''"), yerel)
        c = yanit('{"tip":"index_yanit","tam":true,"ogeler":[{"uuid":"%s","boyut":"12"}]}' % yeni)
        self.assertEqual(c["adet"], 11, "an answer of the wrong type writes nothing")
        self.assertEqual(sorgu(b.ev, "SELECT boyut FROM ogeler WHERE uuid = ?", yeni), [(3,)])
        c = yanit('{"tip":"index_yanit","tam":false,"ogeler":[{"uuid":"%s","dosyaAdi":"x","goreliYol":"../../x"}]}'
                  % ("8" * 32))
        self.assertEqual(c["adet"], 11)
        wo.gunlukte_bekle(b.gunluk, "1 girdi atlandı (geçersiz anahtar ya da yol)", 10, "B")

    def test_elli_tetik_en_cok_iki_cekim(self):
        a_ev = os.path.join(self.kok, "A")
        os.makedirs(a_ev)
        f = os.path.join(self.kok, "F")
        kosucu(a_ev, "kurulum", "--kimlik", A_ID, "--ad", "Tetikçi")
        kosucu(a_ev, "ogeler-uret", "--klasor", f, "--sayi", "10")
        kosucu(a_ev, "hazirla", "--cihaz", B_ID, "--token", TOKEN, "--katman", "1", "--klasor", f, "--izin", "tumu")
        a = self.ajan("A")
        b = self.program("B", B_ID, "127.0.0.46")
        b.komut("esle %s %s 1" % (A_ID, TOKEN))
        b.bekle("eslendi")
        wo.gorus(a, A_ID, b, B_ID)
        b.komut("cek " + A_ID)
        b.bekle("cekildi", 60)
        b.komut("istatistik")
        once = b.bekle("istatistik")["indeksIstekleri"]
        for _ in range(50):
            a.komut('sinyal %s {"asama":"senkron_tetikle","klasor_adi":""}' % B_ID)
        time.sleep(15)
        b.komut("istatistik")
        sonra = b.bekle("istatistik")
        self.assertGreaterEqual(sonra["indeksIstekleri"] - once, 1, sonra)
        self.assertLessEqual(sonra["indeksIstekleri"] - once, 2, sonra)
        b.komut("satirlar " + A_ID)
        self.assertEqual(b.bekle("satirlar")["adet"], 10)

    def test_iki_yoldan_ayni_satirlar(self):
        a_ev, b1_ev = os.path.join(self.kok, "A"), os.path.join(self.kok, "B1")
        os.makedirs(a_ev)
        os.makedirs(b1_ev)
        f = os.path.join(self.kok, "F")
        kosucu(a_ev, "kurulum", "--kimlik", A_ID, "--ad", "İki yol")
        kosucu(a_ev, "ogeler-uret", "--klasor", f, "--sayi", "300")
        kosucu(a_ev, "hazirla", "--cihaz", "b1" * 16, "--token", TOKEN + "-lan", "--katman", "0")
        kosucu(b1_ev, "hazirla", "--cihaz", A_ID, "--token", TOKEN + "-lan", "--katman", "0")
        # The LAN road: the harness serves A's sync port and pulls into B1.
        sun = subprocess.Popen([KOSUCU, "sun", "--ev", a_ev, "--adres", "127.0.0.47", "--medya-port", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            for satir in sun.stdout:
                if satir.startswith("HAZIR"):
                    break
            cikti = kosucu(b1_ev, "cek", "--adres", "127.0.0.48", "--hedef", "127.0.0.47", "--token",
                           TOKEN + "-lan", "--cihaz", A_ID, "--tam")
            self.assertIn("YENI 300", cikti)
        finally:
            sun.terminate()
            sun.wait(10)
        # The internet road: kavilo-ag on A's home serves B2, a kavilo-ag of its own.
        a = self.ajan("A")
        b2 = self.ajan("B2", kimlik="b2" * 16)
        self.esle(a, A_ID, b2, "b2" * 16)
        self.assertEqual(self.cek(b2, A_ID, tam=True)["adet"], 300)
        a.bitir()
        b2.bitir()
        sutunlar = ("uuid, klasor_yolu, dosya_adi, goreli_yol, tur, boyut, tarih, thumbnail_yolu, silindi, sure, "
                    "genislik, yukseklik, donus, faststart, codec, icerik_imzasi")
        sql = "SELECT %s FROM ogeler WHERE cihaz_id = ? ORDER BY uuid" % sutunlar
        lan, internet = sorgu(b1_ev, sql, A_ID), sorgu(b2.ev, sql, A_ID)
        self.assertEqual(len(lan), 300)
        self.assertEqual(lan, internet)

    def test_baglanti_esitlemesi(self):
        a_ev = os.path.join(self.kok, "A")
        os.makedirs(a_ev)
        kosucu(a_ev, "kurulum", "--kimlik", A_ID, "--ad", "Bağlantılar")
        for i in range(3):
            self.assertIn("EKLENDI", kosucu(a_ev, "baglantilar", "ekle", "https://site%d.test/" % i, "Site %d" % i))
        klasor = kosucu(a_ev, "baglantilar", "klasor", "Okunacaklar").split()[1]
        ic = kosucu(a_ev, "baglantilar", "ekle", "https://ic.test/yazi", "İç yazı").split()[1]
        kosucu(a_ev, "baglantilar", "tasi", ic, klasor)
        a_satirlar = sorted(kosucu(a_ev, "baglantilar", "satirlar").splitlines())
        self.assertEqual(len(a_satirlar), 5, a_satirlar)
        a = self.program("A", A_ID, "127.0.0.51", ev_hazir=True)
        b = self.program("B", B_ID, "127.0.0.52")
        c = self.program("C", C_ID, "127.0.0.53")
        self.esle(a, A_ID, b, B_ID)
        # A holds C as family; C holds A as its own device and asks.
        self.esle(a, A_ID, c, C_ID, katman_x_de_y=1, katman_y_de_x=0, token=TOKEN + "-c")
        c.komut("baglanti-ac " + A_ID)
        self.assertEqual(c.bekle("baglantiEsitlendi", 120)["adet"], 0)
        wo.gunlukte_bekle(a.gunluk, "InternetSenkron[%s]: (sunucu) bağlantı listesi reddedildi." % C_ID, 20, "A")
        wo.gunlukte_bekle(c.gunluk, "BaglantiEsitleme: %s bağlantı listesi vermedi" % A_ID, 20, "C")

        # Switching on at B asks A to switch on too and brings A's links over the channel.
        b.komut("baglanti-ac " + A_ID)
        adet = b.bekle("baglantiEsitlendi", 120)["adet"]
        if adet != 5:  # what each side said of it, for the reader of a failed run
            for ad, p in (("A", a), ("B", b)):
                satirlar = [s for s in p.gunluk().splitlines() if "aglant" in s or "InternetSenkron" in s]
                print("--- %s:\n" % ad + "\n".join(satirlar)[-6000:], flush=True)
        self.assertEqual(adet, 5)
        wo.gunlukte_bekle(a.gunluk, "InternetSenkron[%s]: (sunucu) bağlantı listesi gönderiliyor" % B_ID, 20, "A")
        wo.gunlukte_bekle(b.gunluk, "BaglantiEsitleme: %s ile eşitlendi, 5 değişiklik" % A_ID, 20, "B")
        # B changed: its notice makes A pull B's list, which holds nothing new for A.
        wo.gunlukte_bekle(a.gunluk, "BaglantiEsitleme: %s ile eşitlendi, 0 değişiklik" % B_ID, 120, "A")
        for p in (a, b, c):
            self.assertNotIn(TOKEN, p.gunluk())
        for p in (a, b, c):
            p.bitir()
        self.assertEqual(sorted(kosucu(b.ev, "baglantilar", "satirlar").splitlines()), a_satirlar)
        self.assertEqual(kosucu(c.ev, "baglantilar", "satirlar").split(), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
