#!/usr/bin/env python3
"""Desktop notifications end to end through a real notification server: dunst on an Xvfb
screen and a private session bus of the test's own (both stopped by PID), kavilo-sunucu
on port 0, real kavilo programs A ("ali") and B ("veli", family) whose notifications go
to that bus, and a kavilo-ag D ("dana", unpaired), in a network namespace of the test's
own (the harness of iletisim_ortak.py).

- A invites B to the album "Tatil": dunst shows B's notification from "KAVILO" naming it.
- B sends A a photo: A shows one notification, "@veli · …" (a picture of the popup, ffmpeg
  x11grab); `dunstctl action 0` clicks it and A opens B's conversation.
- Another program's notification carrying "teklif_toplu_kabul_…", its action chosen
  through dunst's menu (`dunstctl context` with a chooser script): that program hears the
  choice, A does nothing with it.
- Three offers from B: one dialog ("3 medya") and one notification with actions; "Kabul Et"
  chosen in dunst's menu accepts all three (they land in A's folder) and closes the dialog.
- A asks the account of a kavilo-ag E ("eda") to pair: the outgoing record is kept under
  the account's id and turns `indirildi` once E accepts.
- D asks A to pair: A shows one notification; A blocks D in the conversation; D's next
  request makes no record and no notification; its file offer (D has no device row on A:
  its account is the one its request named) is refused at once, with no dialog and no
  notification.

Usage: bildirim_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

import iletisim_ortak as it  # noqa: E402

CIKTI = os.environ.get("KAVILO_TEST_CIKTILARI",
                       os.path.join(os.path.dirname(os.path.dirname(it.KAVILO)), "test-ciktilari"))
ARACLAR = ("Xvfb", "dbus-daemon", "dunst", "dunstctl", "notify-send", "busctl", "ffmpeg")


class Masaustu:
    """Xvfb, a session bus and dunst, with a chooser script for dunst's action menu."""

    def __init__(self, kok):
        self.kok = os.path.join(kok, "masaustu")
        os.makedirs(self.kok)
        self.surecler = []
        okuma, yazma = os.pipe()
        x = subprocess.Popen(["Xvfb", "-displayfd", str(yazma), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                             pass_fds=(yazma,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(yazma)
        self.surecler.append(x)
        with os.fdopen(okuma) as f:
            self.ekran = ":" + f.readline().strip()
        b = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
        self.surecler.append(b)
        self.veriyolu = b.stdout.readline().strip()
        self.ortam = dict(os.environ, DISPLAY=self.ekran, DBUS_SESSION_BUS_ADDRESS=self.veriyolu)
        self.menu = os.path.join(self.kok, "menu.txt")
        secici = os.path.join(self.kok, "secici.sh")
        with open(secici, "w") as f:
            f.write("#!/bin/sh\ncat > '%s'\ngrep -m1 Kabul '%s'\n" % (self.menu, self.menu))
        os.chmod(secici, 0o755)
        ayar = os.path.join(self.kok, "dunstrc")
        with open(ayar, "w") as f:
            f.write("[global]\ndmenu = %s\n" % secici)
            # Nothing leaves the screen by itself: the test closes what it has read.
            for u in ("urgency_low", "urgency_normal", "urgency_critical"):
                f.write("[%s]\ntimeout = 0\n" % u)
        self.kayit = open(os.path.join(self.kok, "dunst.log"), "w")
        self.surecler.append(subprocess.Popen(["dunst", "-config", ayar], env=self.ortam, stdout=self.kayit,
                                              stderr=subprocess.STDOUT))
        son = time.time() + 60
        while self.ctl("count", "displayed", kontrol=False).returncode != 0:
            if time.time() > son:
                raise AssertionError("dunst başlamadı")
            time.sleep(0.2)

    def ctl(self, *arg, kontrol=True):
        return subprocess.run(["dunstctl", *arg], env=self.ortam, capture_output=True, text=True, check=kontrol,
                              timeout=30)

    def gorunen(self):
        return int(self.ctl("count", "displayed").stdout.strip())

    def gorunen_bekle(self, n, sure=60):
        son = time.time() + sure
        while self.gorunen() < n:
            if time.time() > son:
                raise AssertionError("dunst'ta %d bildirim görünmedi" % n)
            time.sleep(0.2)

    def gecmis(self):
        """Closes what shows and gives every notification so far, the latest first."""
        self.ctl("close-all")
        time.sleep(0.3)
        veri = json.loads(self.ctl("history").stdout)["data"][0]
        return [{k: v["data"] for k, v in n.items()} for n in veri]

    def resim(self, yol):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1024x768", "-i",
                        self.ekran, "-frames:v", "1", yol], check=True, capture_output=True, timeout=60)

    def bitir(self):
        for p in reversed(self.surecler):
            if p.poll() is None:
                os.kill(p.pid, signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    os.kill(p.pid, signal.SIGKILL)
                    p.wait()
        self.kayit.close()


class MasaustuKavilo(it.Kavilo):
    """A kavilo whose notifications go to the test's bus."""
    veriyolu = None

    def baslat(self):
        self.ortam["DBUS_SESSION_BUS_ADDRESS"] = MasaustuKavilo.veriyolu
        super().baslat()


def kavilolu(l):
    return [n for n in l if n.get("appname") == "KAVILO"]


class BildirimUcUca(it.IletisimOrtami):

    def tearDown(self):
        super().tearDown()
        if getattr(self, "masaustu", None):
            self.masaustu.bitir()

    def program(self, harf, ev, lan):
        p = MasaustuKavilo(self.kok, harf, ev, self.sunucu, lan)
        self.programlar.append(p)
        return p

    def test_bildirimler_dunst_ile(self):
        eksik = [a for a in ARACLAR if not shutil.which(a)]
        if eksik:
            print("atlandı: %s yok" % ", ".join(eksik))
            sys.exit(77)
        evler, ids, _ = self.hazirla()
        self.masaustu = m = Masaustu(self.kok)
        MasaustuKavilo.veriyolu = m.veriyolu
        with sqlite3.connect(os.path.join(evler["A"], ".local", "share", "kavilo", "kavilo.sqlite")) as db:
            album = db.execute("INSERT INTO albumler (ad, olusturma_tarihi) VALUES ('Tatil', ?)",
                               (int(time.time() * 1000),)).lastrowid
        a = self.program("A", evler["A"], "127.0.0.41")
        b = self.program("B", evler["B"], "127.0.0.42")

        # The album invitation: B's notification names the album.
        a.komut("album-davet %s %d" % (ids["B"], album))
        self.assertTrue(a.bekle("albumDavet")["ok"])
        b.kayitlari_bekle(ids["A"], lambda l: any(k["tur"] == "album" for k in l), 60, "B'de davet")
        m.gorunen_bekle(1)
        [davet] = kavilolu(m.gecmis())
        self.assertIn("Tatil", davet["body"])
        self.assertTrue(davet["summary"].startswith("@ali"), davet)

        # A photo from B: one notification on A; a click opens B's conversation.
        foto = self.dosya("deniz.jpg", 2000)
        b.komut("gonder %s %s" % (ids["A"], foto))
        self.assertEqual(b.bekle("gonderildi")["kayit"], 1)
        a.kayitlari_bekle(ids["B"], lambda l: len(it.gelen(l)) == 1, 60, "A'da fotoğraf")
        m.gorunen_bekle(1)
        os.makedirs(CIKTI, exist_ok=True)
        m.resim(os.path.join(CIKTI, "dunst_bildirimi.png"))
        self.assertNotIn("Bildirim: sohbet açıldı", a.gunluk())
        m.ctl("action", "0")
        son = time.time() + 30
        while "Bildirim: sohbet açıldı: " + ids["B"] not in a.gunluk():
            if time.time() > son:
                raise AssertionError("A sohbeti açmadı:\n" + a.gunluk()[-4000:])
            time.sleep(0.2)
        simdiye = kavilolu(m.gecmis())
        fotograflar = [n for n in simdiye if n["summary"].startswith("@veli")]
        self.assertEqual(len(fotograflar), 1, simdiye)

        # Another program's notification with an offer batch's action key, chosen in dunst's
        # menu: it reaches that program only; A answers nothing.
        sahte = subprocess.Popen(["notify-send", "-A", "teklif_toplu_kabul_t1,t2=Kabul", "--wait", "Sahte", "teklif"],
                                 env=m.ortam, stdout=subprocess.PIPE, text=True)
        m.gorunen_bekle(1)
        m.ctl("context")
        cikti, _ = sahte.communicate(timeout=30)
        self.assertEqual(cikti.strip(), "teklif_toplu_kabul_t1,t2")
        time.sleep(1)
        self.assertNotIn("teklif bildirimden", a.gunluk())
        self.assertNotIn("bilinmeyen teklif yanıtı", a.gunluk())

        # Three offers from B: one dialog and one notification with actions; "Kabul Et" chosen
        # in dunst's menu accepts all three and closes the dialog.
        teklifler = [self.dosya("teklif%d.jpg" % i, 3000 + i) for i in range(3)]
        self.assertEqual(m.gorunen(), 0)
        b.komut("teklif-gonder %s %s" % (ids["A"], " ".join(teklifler)))
        dialog = a.bekle("teklifDialogu", 60)
        self.assertIn("3 medya", dialog["metin"])
        m.gorunen_bekle(1)
        m.ctl("context")
        self.assertEqual(b.bekle("teklifSonuc", 120)["sonuclar"], ["gonderildi"] * 3)
        with open(m.menu, encoding="utf-8") as f:
            self.assertIn("3 öğe", f.read())
        wo.gunlukte_bekle(a.gunluk, "teklif bildirimden yanıtlandı (3 öğe)", 30, "A")
        a.komut("teklif-yanitla evet")
        self.assertFalse(a.bekle("teklifYanitlandi")["ok"], "the dialog closed with the notification's answer")
        # Where the transfer service put them (its incoming folder for B), each whole.
        def alinanlar():
            return {f: os.path.getsize(os.path.join(k, f)) for k, _, l in os.walk(evler["A"]) for f in l
                    if f.startswith("teklif") and f.endswith(".jpg") and ".kavilo" not in f}
        son = time.time() + 60
        while alinanlar() != {"teklif%d.jpg" % i: 3000 + i for i in range(3)}:
            if time.time() > son:
                raise AssertionError("A'da dosyalar yok: %s" % alinanlar())
            time.sleep(0.2)
        teklif_bildirimleri = [n for n in kavilolu(m.gecmis()) if "3 öğe" in n["summary"]]
        self.assertEqual(len(teklif_bildirimleri), 1)

        # A asks an account found on the server, as the devices screen's people search does:
        # the outgoing record is kept under the account's id, and the server's outcome for
        # that id reaches it.
        e = self.ag(self.ev("E", "e" * 32))
        e.komut("hesap eda@ornek.com eda %s" % it.SIFRE)
        eda = e.bekle("hesapSonuc")
        self.assertTrue(eda["ok"])
        a.komut("eslesme-iste %s 2 @eda" % eda["kullaniciId"])
        self.assertTrue(a.bekle("eslesmeIstendi")["ok"])
        giden = a.kayitlari_bekle(eda["kullaniciId"], lambda l: len(l) == 1, 30, "A'da giden istek")
        self.assertEqual((giden[0]["id"], giden[0]["yon"], giden[0]["tur"]),
                         ("eslesme_giden_" + eda["kullaniciId"], "giden", "eslesme"))
        istek_e = e.bekle("istek", 30)
        e.komut("kabul " + istek_e["eslesmeId"])
        self.assertTrue(e.bekle("kabulEdildi", 30)["ok"])
        a.kayitlari_bekle(eda["kullaniciId"], lambda l: [k["durum"] for k in l] == ["indirildi"], 30,
                          "A'da kabul edilen istek")

        # A pairing request from D: one notification; blocked, the next one makes none.
        d = self.ag(self.ev("D", "d" * 32))
        d.komut("hesap dana@ornek.com dana %s" % it.SIFRE)
        self.assertTrue(d.bekle("hesapSonuc")["ok"])

        def istekler(l):
            return [k for k in l if k["tur"] == "eslesme"]

        once = len(kavilolu(m.gecmis()))
        d.komut("esles %s 2" % ids["A"])
        [istek] = istekler(a.kayitlari_bekle(d.cihaz_id, lambda l: len(istekler(l)) == 1, 60, "A'da istek"))
        m.gorunen_bekle(1)
        self.assertEqual(len(kavilolu(m.gecmis())), once + 1)
        a.komut("eslesme-yanit %s engelle" % istek["id"])
        self.assertTrue(a.bekle("eslesmeYanit")["ok"])
        reddedildi = lambda o: o["durum"] not in ("onaylandi", "beklemede")  # noqa: E731
        d.bekle("sonuc", 30, kosul=reddedildi)
        d.komut("esles %s 2" % ids["A"])
        d.bekle("sonuc", 30, kosul=reddedildi)
        time.sleep(1)
        self.assertEqual([k["durum"] for k in istekler(a.kayitlar(d.cihaz_id))], ["reddedildi"])
        self.assertEqual(m.gorunen(), 0)
        self.assertEqual(len(kavilolu(m.gecmis())), once + 1)

        # A file offer from the blocked D: refused at once, no dialog, no notification.
        dialoglar = len([o for o in a.olaylar if o.get("olay") == "teklifDialogu"])
        d.komut('teklif %s {"transferId":"dana1","dosyaAdi":"x.jpg","boyut":10,"sdp":"v=0","sdpType":"offer"}'
                % ids["A"])
        wo.gunlukte_bekle(a.gunluk, "DosyaTransfer[dana1]: engelli gönderen, reddedildi.", 30, "A")
        time.sleep(2)  # past the 1200 ms an offer waits before its dialog
        self.assertNotIn("toplu teklif dialogu gösteriliyor (1 öğe, %s)" % d.cihaz_id, a.gunluk())
        self.assertEqual(len([o for o in a.olaylar if o.get("olay") == "teklifDialogu"]), dialoglar)
        self.assertEqual(m.gorunen(), 0)
        self.assertEqual(len(kavilolu(m.gecmis())), once + 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
