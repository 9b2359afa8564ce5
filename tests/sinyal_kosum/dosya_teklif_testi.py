#!/usr/bin/env python3
"""File offers between real kavilo programs in a network namespace of the test's own,
against the real kavilo-sunucu: A sends, B is A's own device (layer 0 both ways), C is
family (layer 1), each row seeded with `esle`.

- A → B: 20 photos, a large file and an empty one are taken without a dialog; every
  SHA-256 is equal; a photo sent again lands as "photo00 (1).jpg"; a batch of 100 files
  arrives whole with no relayed signal dropped by the server.
- A → C: one dialog (its text names the incoming folder; saved as a picture); "hayir"
  fails both sides with "Karşı taraf reddetti"; "evet" lands the files.
- A → C again, C killed with SIGKILL mid-file: no file under a final name on C, A fails;
  then A killed mid-file to B: nothing new under a final name on B, its temporary gone.
- Pictures of the dialog (with and without a preview) and of the bulk row in A's transfer
  panel, light and dark.
- werift (tests/webrtc_es/dosya_es.js behind `kavilo-ag kopru`) as sender and as
  receiver of A's own device row: the same wire, the same bytes.
- The command port's SEND to B and C while they are not running queues both; B back, its
  send becomes one conversation offer that B downloads; C back, its send becomes an offer
  that waits for C's user (no dialog) and is declined on both sides; a SEND to the
  reachable B is one more offer and a success reply.

Usage: dosya_teklif_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU [BUYUK_MB]
"""

import base64
import hashlib
import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

from kavilo_sureci import Kavilo  # noqa: E402
from sinyal_surecleri import Sunucu  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU = map(os.path.abspath, sys.argv[1:5])
KOK = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ES = os.path.join(KOK, "webrtc_es", "dosya_es.js")
ES_MODULLERI = os.path.join(os.path.dirname(os.path.dirname(KAVILO)), "webrtc_es", "node_modules")
BUYUK_MB = int(sys.argv[5]) if len(sys.argv) > 5 else 1024
TOKEN = "dosya-teklif-anahtari"
CIKTI = os.environ.get("KAVILO_TEST_CIKTILARI",
                       os.path.join(os.path.dirname(os.path.dirname(KAVILO)), "test-ciktilari"))


def ozet(yol):
    h = hashlib.sha256()
    with open(yol, "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                return h.hexdigest()
            h.update(b)


def gelen(p, gonderen):
    # The rows that `esle` makes carry the device id as their name.
    return os.path.join(p.ev, "Pictures", "KAVILO Gelen Dosyalar", gonderen.cihaz_id)


def bul(kok, ad):
    for yer, _, adlar in os.walk(kok):
        if ad in adlar:
            return os.path.join(yer, ad)
    return None


def aktarim_satirlari(*programlar):
    """What each program's log says of the transfers that failed: every line naming the id
    of a transfer that logged a failure, on both sides."""
    isaretler = ("hata", "kapandı", "zaman aşımı", "başarısız", "onaylamadan", "uygulanamadı",
                 "oluşturulamadı", "Eksik", "fazla", "okunamadı", "reddetti")
    satirlar = [(p.harf, s) for p in programlar for s in p.gunluk().splitlines() if "DosyaTransfer" in s]
    idler = set()
    for _, s in satirlar:
        if "DosyaTransfer[" in s and any(i in s for i in isaretler):
            idler.add(s.split("DosyaTransfer[", 1)[1].split("]", 1)[0])
    secilen = ["%s: %s" % (h, s) for h, s in satirlar if any(i in s for i in idler)]
    return ("failed transfers: %s\n" % sorted(idler) + "\n".join(secilen))[-12000:]


def dosyalar(klasor):
    if not os.path.isdir(klasor):
        return []
    return sorted(os.listdir(klasor))


class DosyaTeklif(unittest.TestCase):
    def setUp(self):
        self.gecici = tempfile.TemporaryDirectory()
        self.kok = self.gecici.name
        os.mkdir(os.path.join(self.kok, "sunucu"))
        self.sunucu = Sunucu(SUNUCU, os.path.join(self.kok, "sunucu"), adres=wo.ADRES)
        self.programlar = []
        self.esler = []
        self.kaynak = os.path.join(self.kok, "kaynak")
        os.mkdir(self.kaynak)

    def tearDown(self):
        for p in self.esler:
            if p.poll() is None:
                p.stdin.close()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            p.stdout.close()
        for p in self.programlar:
            p.bitir()
        self.sunucu.durdur()
        self.gecici.cleanup()

    def program(self, harf, kimlik, lan):
        p = Kavilo(KAVILO, KOSUCU, self.kok, harf, kimlik, self.sunucu, lan)
        self.programlar.append(p)
        return p

    def fotograflar(self, n):
        yollar = []
        for i in range(n):
            yol = os.path.join(self.kaynak, "photo%02d.jpg" % i)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=%dx240:rate=1" % (320 + i), "-frames:v", "1", yol],
                           check=True, capture_output=True, timeout=60)
            yollar.append(yol)
        return yollar

    def esle(self, x, y, katman):
        x.komut("esle %s %s %d" % (y.cihaz_id, TOKEN, katman))
        x.bekle("eslendi")

    def tanis(self, x, y):
        # The server shows devices without an account each other's presence once each has
        # asked for the other.
        for a, b in ((x, y), (y, x)):
            a.komut("oturum " + b.cihaz_id)
            a.bekle("oturum")
        x.komut("kanal " + y.cihaz_id)
        x.bekle("kanalOzet", 90)
        y.komut("kanal " + x.cihaz_id)
        y.bekle("kanalOzet", 90)

    def transferler(self, p, n, sure, alinan):
        l = []
        son = time.time() + sure
        while len(l) < n:
            l.append(p.bekle("transfer", max(1, son - time.time()), kosul=lambda o: o["alinan"] == alinan))
        return l

    def test_kendi_cihazi_aile_ve_kesinti(self):
        a = self.program("A", "a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3", "127.0.0.31")
        b = self.program("B", "b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4b4", "127.0.0.32")
        c = self.program("C", "c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5", "127.0.0.33")
        self.esle(a, b, 0)
        self.esle(b, a, 0)
        self.esle(a, c, 1)
        self.esle(c, a, 1)
        self.tanis(a, b)
        self.tanis(a, c)

        # A → B: no dialog, everything whole.
        fotolar = self.fotograflar(20)
        buyuk = os.path.join(self.kaynak, "buyuk.bin")
        with open(buyuk, "wb") as f:
            kalip = os.urandom(1 << 20)
            for _ in range(BUYUK_MB):
                f.write(kalip)
        bos = os.path.join(self.kaynak, "bos.txt")
        open(bos, "wb").close()
        hepsi = fotolar + [buyuk, bos]
        a.komut("teklif-gonder %s %s" % (b.cihaz_id, " ".join(hepsi)))
        sonuc = a.bekle("teklifSonuc", 900)
        self.assertEqual(sonuc["sonuclar"], ["gonderildi"] * len(hepsi), aktarim_satirlari(a, b))
        alinanlar = self.transferler(b, len(hepsi), 60, True)
        self.assertTrue(all(t["basarili"] for t in alinanlar), alinanlar)
        hedef = gelen(b, a)
        for yol in hepsi:
            self.assertEqual(ozet(os.path.join(hedef, os.path.basename(yol))), ozet(yol), yol)
        self.assertNotIn("dosya_teklif_dialogu", b.gunluk())
        self.assertNotIn("toplu teklif dialogu", b.gunluk())
        a.komut("teklif-gonder %s %s" % (b.cihaz_id, fotolar[0]))
        self.assertEqual(a.bekle("teklifSonuc", 120)["sonuclar"], ["gonderildi"])
        self.assertIn("photo00 (1).jpg", dosyalar(hedef))
        self.assertEqual(ozet(os.path.join(hedef, "photo00 (1).jpg")), ozet(fotolar[0]))
        self.assertEqual([x for x in dosyalar(hedef) if x.startswith(".")], [])

        # A batch of 100 small files: every one arrives, no relayed signal is dropped by
        # the server's bucket.
        yuz = []
        for i in range(100):
            yol = os.path.join(self.kaynak, "k%03d.txt" % i)
            with open(yol, "w") as f:
                f.write("dosya %d\n" % i)
            yuz.append(yol)
        a.komut("teklif-gonder %s %s" % (b.cihaz_id, " ".join(yuz)))
        # The bulk row in A's transfer panel while the batch goes, light and dark.
        os.makedirs(CIKTI, exist_ok=True)
        atlanan = []
        for tur in ("acik", "koyu"):
            son = time.time() + 60
            while True:
                a.komut("aktarim-ekran %s %s" % (os.path.join(CIKTI, "dosya_teklif_toplu_%s.png" % tur), tur))
                e = a.bekle("aktarimEkran", 30, atlananlar=atlanan)
                if e["ok"] and any("/100" in x for x in e.get("satirlar", [])) or time.time() > son:
                    break
                time.sleep(0.2)
            self.assertTrue(e["ok"] and any("/100" in x for x in e["satirlar"]), e)
        a.komut("aktarim-ekran %s acik" % os.path.join(self.kaynak, "panel.png"))
        a.bekle("aktarimEkran", 30, atlananlar=atlanan)
        sonuclar = [o for o in atlanan if o.get("olay") == "teklifSonuc"]
        sonuc = sonuclar[0] if sonuclar else a.bekle("teklifSonuc", 600)
        self.assertEqual(sonuc["sonuclar"], ["gonderildi"] * 100, aktarim_satirlari(a, b))
        for yol in yuz:
            self.assertEqual(ozet(os.path.join(hedef, os.path.basename(yol))), ozet(yol), yol)
        self.assertNotIn("hız sınırı aşıldı", self.sunucu.cikti.oku())

        # A → C: one dialog for the batch, with the folder named; refused, then accepted.
        a.komut("teklif-gonder %s %s" % (c.cihaz_id, fotolar[1]))
        d = c.bekle("teklifDialogu", 60)
        self.assertIn("KAVILO Gelen Dosyalar/" + a.cihaz_id, d["metin"])
        self.assertIn("photo01.jpg", d["metin"])
        self.assertTrue(d["onizleme"], d)
        os.makedirs(CIKTI, exist_ok=True)
        for tur in ("acik", "koyu"):
            c.komut("teklif-ekran %s %s" % (os.path.join(CIKTI, "dosya_teklif_dialogu_%s.png" % tur), tur))
            self.assertTrue(c.bekle("teklifEkran")["ok"])
        c.komut("teklif-yanitla hayir")
        self.assertTrue(c.bekle("teklifYanitlandi")["ok"])
        self.assertEqual(a.bekle("teklifSonuc", 60)["sonuclar"], ["reddedildi"])
        wo.gunlukte_bekle(a.gunluk, "karşı taraf reddetti.", 10, "A")
        self.assertEqual(dosyalar(gelen(c, a)), [])

        a.komut("teklif-gonder %s %s %s" % (c.cihaz_id, fotolar[2], fotolar[3]))
        d = c.bekle("teklifDialogu", 60)
        self.assertIn("2 medya", d["metin"])
        self.assertFalse(d["onizleme"], d)
        for tur in ("acik", "koyu"):
            c.komut("teklif-ekran %s %s" % (os.path.join(CIKTI, "dosya_teklif_dialogu_onizlemesiz_%s.png" % tur), tur))
            self.assertTrue(c.bekle("teklifEkran")["ok"])
        c.komut("teklif-yanitla evet")
        self.assertEqual(a.bekle("teklifSonuc", 120)["sonuclar"], ["gonderildi"] * 2)
        self.assertEqual(dosyalar(gelen(c, a)), ["photo02.jpg", "photo03.jpg"])

        # C dies mid-file: nothing under a final name, A's transfer fails.
        a.komut("teklif-gonder %s %s" % (c.cihaz_id, buyuk))
        c.bekle("teklifDialogu", 60)
        c.komut("teklif-yanitla evet")
        klasor = gelen(c, a)
        son = time.time() + 60
        while time.time() < son:
            gizli = [x for x in dosyalar(klasor) if x.startswith(".")]
            if gizli and os.path.getsize(os.path.join(klasor, gizli[0])) > (8 << 20):
                break
            time.sleep(0.05)
        os.kill(c.p.pid, signal.SIGKILL)
        c.p.wait()
        self.assertEqual(a.bekle("teklifSonuc", 180)["sonuclar"], ["basarisiz"])
        self.assertNotIn("buyuk.bin", dosyalar(klasor))
        for p in (a, b):
            self.assertNotIn(TOKEN, p.gunluk())

        # A, the sender, dies mid-file to B: B keeps no file under a final name and drops
        # its temporary (the channel closes, or it idles out).
        once = set(dosyalar(hedef))
        a.komut("teklif-gonder %s %s" % (b.cihaz_id, buyuk))
        son = time.time() + 60
        while time.time() < son:
            gizli = [x for x in dosyalar(hedef) if x.startswith(".")]
            if gizli and os.path.getsize(os.path.join(hedef, gizli[0])) > (8 << 20):
                break
            time.sleep(0.05)
        self.assertTrue(gizli, dosyalar(hedef))
        os.kill(a.p.pid, signal.SIGKILL)
        a.p.wait()
        son = time.time() + 90
        while time.time() < son and any(x.startswith(".") for x in dosyalar(hedef)):
            time.sleep(0.2)
        self.assertEqual(set(dosyalar(hedef)), once, b.gunluk()[-3000:])

    def es(self, rol, ek=()):
        """werift behind a kavilo-ag bridge; its events on a queue."""
        ortam = dict(os.environ, NODE_PATH=ES_MODULLERI, KAVILO_SINYAL_URL=self.sunucu.url,
                     KAVILO_SINYAL_CA=self.sunucu.sertifika, QT_QPA_PLATFORM="offscreen")
        # No session bus, and none started for it: with DISPLAY set and no address, libdbus
        # would launch one through dbus-launch (dbus-x11), whose accessibility bus then
        # takes the X screen from the walks' own.
        ortam["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kavilo-oturum-yok"
        ev = os.path.join(self.kok, "es-" + rol)
        os.makedirs(ev)
        p = subprocess.Popen(["node", ES, "--ag", AG, "--ev", ev, "--rol", rol] + list(ek), env=ortam,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        olaylar = queue.Queue()

        def oku():
            for satir in p.stdout:
                try:
                    olaylar.put(json.loads(satir))
                except ValueError:
                    pass
        threading.Thread(target=oku, daemon=True).start()
        self.esler.append(p)

        def bekle(olay, sure=60):
            son = time.time() + sure
            while True:
                o = olaylar.get(timeout=max(0.1, son - time.time()))
                if o.get("olay") == olay:
                    return o
        return p, bekle

    def test_werift_gonderir_ve_alir(self):
        if not os.path.isdir(ES_MODULLERI) or not shutil.which("node"):
            self.skipTest("werift kurulu değil")
        a = self.program("A", "abababababababababababababababab", "127.0.0.61")
        foto = self.fotograflar(1)[0]
        gonderen, gbekle = self.es("gonderen", ["--dosya", foto])
        gid = gbekle("hazir")["cihazId"]
        alici, abekle = self.es("alici")
        aid = abekle("hazir")["cihazId"]
        for x in (gid, aid):
            a.komut("esle %s %s 0" % (x, TOKEN))
            a.bekle("eslendi")
        # werift → A: taken without a dialog, the same bytes under the offered name.
        gonderen.stdin.write("basla %s\n" % a.cihaz_id)
        gonderen.stdin.flush()
        gbekle("onay", 90)
        t = a.bekle("transfer", 30, kosul=lambda o: o["alinan"])
        self.assertTrue(t["basarili"], t)
        self.assertEqual(ozet(t["dosyaYolu"]), ozet(foto))
        self.assertEqual(os.path.basename(t["dosyaYolu"]), os.path.basename(foto))
        # A → werift.
        alici.stdin.write("basla %s\n" % a.cihaz_id)
        alici.stdin.flush()
        abekle("basladi")
        a.komut("teklif-gonder %s %s" % (aid, foto))
        o = abekle("alindi", 90)
        self.assertEqual(o["sha256"], ozet(foto))
        self.assertEqual(o["dosyaAdi"], os.path.basename(foto))
        self.assertEqual(a.bekle("teklifSonuc", 60)["sonuclar"], ["gonderildi"])

    def komut(self, p, yuk):
        """One SEND on p's command port; the reply lines."""
        with open(bul(p.ev, "komut.anahtar")) as f:
            anahtar = f.read().strip()
        satir = "SEND %s %s\n" % (anahtar, base64.b64encode(json.dumps(yuk).encode()).decode())
        with socket.create_connection(("127.0.0.1", int(p.ortam["KAVILO_TEKIL_PORT"])), timeout=60) as s:
            s.sendall(satir.encode())
            veri = b""
            while True:
                b = s.recv(4096)
                if not b:
                    break
                veri += b
        return veri.decode().splitlines()

    def bekleyenler(self, p):
        yol = bul(p.ev, "bekleyen_gonderimler.json")
        if not yol:
            return []
        with open(yol) as f:
            return json.load(f)

    def test_bekleyen_gonderim_teslim_ve_red(self):
        a = self.program("A", "a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8a8", "127.0.0.51")
        b_id, c_id = "b9b9b9b9b9b9b9b9b9b9b9b9b9b9b9b9", "cacacacacacacacacacacacacacacaca"
        a.komut("esle %s %s 0" % (b_id, TOKEN))
        a.bekle("eslendi")
        a.komut("esle %s %s 1" % (c_id, TOKEN))
        a.bekle("eslendi")
        foto = self.fotograflar(2)
        for hedef, dosya in ((b_id, foto[0]), (c_id, foto[1])):
            satirlar = self.komut(a, {"kisi": hedef, "bekle": 5, "dosyalar": [dosya]})
            self.assertTrue(satirlar and satirlar[-1].startswith("KUYRUK: "), satirlar)
        self.assertEqual(len(self.bekleyenler(a)), 2)

        # B comes back: A's next pass finds it and hands the send over as one conversation
        # offer; B, A's own device, downloads it into its folder of A under the date tree.
        b = self.program("B", b_id, "127.0.0.52")
        self.esle(b, a, 0)
        self.tanis(a, b)
        son = time.time() + 120
        while len(self.bekleyenler(a)) != 1 and time.time() < son:
            time.sleep(1)
        self.assertEqual([g["cihazId"] for g in self.bekleyenler(a)], [c_id], a.gunluk()[-3000:])
        son = time.time() + 120
        while not bul(gelen(b, a), "photo00.jpg") and time.time() < son:
            time.sleep(0.5)
        yol = bul(gelen(b, a), "photo00.jpg")
        self.assertTrue(yol, a.gunluk()[-3000:])
        self.assertEqual(ozet(yol), ozet(foto[0]))
        self.assertEqual(len(self.kayitlar(a, b_id)), 1)

        # C comes back: the send leaves the queue as an offer that waits for C's user,
        # without a dialog; declined, it is declined on both sides.
        c = self.program("C", c_id, "127.0.0.53")
        self.esle(c, a, 1)
        self.tanis(a, c)
        son = time.time() + 120
        while self.bekleyenler(a) and time.time() < son:
            time.sleep(0.5)
        self.assertEqual(self.bekleyenler(a), [])
        son = time.time() + 60
        while not self.kayitlar(c, a.cihaz_id) and time.time() < son:
            time.sleep(0.5)
        [k] = self.kayitlar(c, a.cihaz_id)
        self.assertEqual((k["yon"], k["durum"], k["dosyaAdi"]), ("gelen", "bekliyor", "photo01.jpg"))
        self.assertNotIn("dosya_teklif_dialogu", c.gunluk())
        c.komut("reddet %s %s" % (a.cihaz_id, k["id"]))
        self.assertEqual(c.bekle("reddet")["sayi"], 1)
        son = time.time() + 60
        while [x["durum"] for x in self.kayitlar(a, c_id)] != ["reddedildi"] and time.time() < son:
            time.sleep(0.5)
        self.assertEqual([x["durum"] for x in self.kayitlar(a, c_id)], ["reddedildi"])
        self.assertEqual(dosyalar(gelen(c, a)), [])

        # The command port's SEND to the reachable B: one offer more, and a success reply.
        satirlar = self.komut(a, {"kisi": b_id, "bekle": 5, "dosyalar": [foto[1]]})
        self.assertTrue(satirlar and satirlar[-1].startswith("TAMAM: "), satirlar)
        self.assertFalse(any(x.startswith("ERR") for x in satirlar), satirlar)
        self.assertEqual(len(self.kayitlar(a, b_id)), 2)

    def kayitlar(self, p, es):
        p.komut("kayitlar " + es)
        return p.bekle("kayitlar", kosul=lambda o: o["cihazId"] == es)["kayitlar"]


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[6:])
