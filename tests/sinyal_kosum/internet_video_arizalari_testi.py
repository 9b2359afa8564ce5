#!/usr/bin/env python3
"""A's video played by B over the internet sync's data channels (A not on B's LAN), end
to end in a network namespace of the test's own with the real kavilo-sunucu, A's faults
switched in A itself (KAVILO_SAHIP_ARIZASI, honoured in the test command mode only):

- a decision table, one fresh pair per row: no answer to the offer, the offer refused,
  the offer and the live relay refused, bytes past each range, a wrong "toplam", and
  B's cache file cut short under the play; each row gives B's road (or the download
  question and no session), the log lines of both sides and, where bytes reached B's
  cache, every byte B holds equal to A's;
- A stopped for 20 s under the play, then let go: the play goes on; A killed under it:
  the owner-gone state in time, B answering throughout; closing leaves no player, stream
  or cache file;
- A's file replaced under the play: B's cache made afresh once, holding the new bytes;
- A killed under B's play of its audio item over the data channel: the owner-gone
  state from the server's report, in seconds.

Usage: internet_video_arizalari_testi.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU
"""

import glob
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import internet_video_testi as ivt  # noqa: E402  (runs this script inside its namespace)

A_ID, TOKEN, sorgu = ivt.A_ID, ivt.TOKEN, ivt.sorgu


def klip_yap(klasor, oran="600k"):
    """A 2-minute 320x180 H.264/AAC clip at `oran`, index at the end; its path and bytes."""
    os.makedirs(klasor)
    klip = os.path.join(klasor, "uzun.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi",
                    "-i", "sine=frequency=440", "-t", "120", "-c:v", "libx264", "-preset", "ultrafast", "-b:v",
                    oran, "-c:a", "aac", "-pix_fmt", "yuv420p", klip], check=True, timeout=300)
    with open(klip, "rb") as f:
        return klip, f.read()


def farkli_baytlar(tutulan, asil):
    """Offsets where B's cache holds a byte (not a hole's zero) unlike A's file."""
    yanlis = []
    for bas in range(0, len(tutulan), 65536):
        b, a = tutulan[bas:bas + 65536], asil[bas:bas + 65536]
        if b == a or not any(b):
            continue
        yanlis.extend(bas + i for i, (x, y) in enumerate(zip(b, a)) if x and x != y)
        if len(yanlis) > 10:
            break
    return yanlis[:10]


class InternetVideoArizalari(unittest.TestCase):
    setUp = ivt.InternetVideo.setUp
    tearDown = ivt.InternetVideo.tearDown
    ev = ivt.InternetVideo.ev
    iki_program = ivt.InternetVideo.iki_program
    durum_bekle = ivt.InternetVideo.durum_bekle

    def cift(self, ad, a_klasor, ariza, dosya="uzun.mp4"):
        """A fresh pair (and server) under its own folder, A with the fault switches
        `ariza`; B has A's index. Returns A, B and the key of A's item `dosya`."""
        self.kok = os.path.join(self.gecici.name, ad)
        os.makedirs(os.path.join(self.kok, "sunucu"))
        # A server of the pair's own: the devices' keys are new with each pair.
        self.sunucu.durdur()
        self.sunucu = ivt.Sunucu(ivt.SUNUCU, os.path.join(self.kok, "sunucu"), adres=ivt.wo.ADRES)
        a_ortam = {"KAVILO_SAHIP_ARIZASI": ariza} if ariza else None
        a, b = self.iki_program(a_klasor, {"KAVILO_MPV_AO": "null"}, a_ortam)
        video = sorgu(a.ev, "SELECT uuid FROM ogeler WHERE dosya_adi = ? AND cihaz_id = ''", dosya)[0][0]
        b.komut("cek %s --tam" % A_ID)
        b.bekle("cekildi", 300)
        return a, b, video

    def ac(self, b, video):
        b.komut("ac %s" % video)
        self.assertTrue(b.bekle("ac", 60)["bulundu"])

    def oynat(self, b, video, yol="video_parca", konum=1000, hazir_sure=120):
        """B opens A's `video`, ready on the road `yol`, and plays it past `konum` ms; the
        last state."""
        self.ac(b, video)
        d = self.durum_bekle(b, lambda o: o.get("hazir"), hazir_sure)
        self.assertEqual(d["yol"], yol, d)
        b.komut("oynat")
        self.assertTrue(b.bekle("oynat", 30)["tamam"])
        return self.durum_bekle(b, lambda o: o.get("oynuyor") and o.get("konumMs", 0) > konum)

    def kapat(self, b):
        b.komut("kapat")
        self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["motorlar"] == 0 and o["akislar"] == 0)

    def onbellek(self, b):
        l = glob.glob(os.path.join(b.ev, "**", "video_parca_indirilen", A_ID, "*"), recursive=True,
                      include_hidden=True)
        self.assertEqual(len(l), 1, l)
        with open(l[0], "rb") as f:
            return l[0], f.read()

    def test_sahip_arizalari_tablosu(self):
        a_klasor = os.path.join(self.gecici.name, "A-dosyalar")
        _, veri = klip_yap(a_klasor)
        # name, A's switches, B's road ("soru": the download question, then no session),
        # B's log lines, A's log lines.
        satirlar = [
            ("bilgi_yok", "bilgi_yok", "video_akis", ["videoProxyAkisBaslat sonucu: true"], []),
            ("parcali_red", "parcali_red", "video_akis",
             ["parçalı akış önerilmedi (kaynak=yok", "videoProxyAkisBaslat sonucu: true"], []),
            # The relay's request goes (its start is the request sent); the owner's refusal
            # leaves it without a length, and the question follows.
            ("ikisi_red", "parcali_red,akis_red", "soru",
             ["parçalı akış önerilmedi (kaynak=yok", "videoProxyAkisBaslat sonucu: true", "akışın boyutu gelmedi."], []),
            ("fazla", "fazla", "video_parca", ["parçalı akış açılıyor (hd=false)."], ["parça gönderildi ("]),
            ("toplam", "toplam", "hata", ["parça isteğinde dosya boyu değişmiş",
                                          "sahibinin dosyası yine değişti — oynatılmıyor."], []),
            ("kesik", "", "video_parca", ["kısalmış — ötesi yeniden istenecek."], []),
        ]
        for ad, ariza, yol, b_satirlari, a_satirlari in satirlar:
            with self.subTest(ad):
                a, b, video = self.cift(ad, a_klasor, ariza)
                if yol == "soru":
                    self.ac(b, video)
                    b.bekle("indirmeSorusu", 300)
                    self.durum_bekle(b, lambda o: not o.get("oturum") and o["motorlar"] == 0 and o["akislar"] == 0)
                elif yol == "hata":
                    self.ac(b, video)
                    d = self.durum_bekle(b, lambda o: not o.get("oturum") and o.get("hata"), 300)
                    self.assertEqual(d["motorlar"], 0, d)
                else:
                    d = self.oynat(b, video, yol, 2000, 300)
                    self.assertEqual(d["hata"], "", d)
                if ad == "kesik":
                    # B's cache cut to a quarter under the play: the cache sees it (its
                    # watchdog round) and forgets what lay past the cut; the play goes on
                    # past a seek there, and every byte B holds is still A's.
                    yer, _ = self.onbellek(b)
                    os.truncate(yer, len(veri) // 4)
                    for _ in range(240):
                        if "kısalmış — ötesi yeniden istenecek." in b.gunluk():
                            break
                        time.sleep(0.25)
                    b.komut("ara 90")
                    self.assertTrue(b.bekle("ara", 30)["tamam"])
                    d = self.durum_bekle(b, lambda o: o.get("oynuyor") and o.get("konumMs", 0) > 92000, 180)
                    self.assertEqual(d["hata"], "", d)
                if yol == "video_parca":
                    _, tutulan = self.onbellek(b)
                    if ad != "kesik":
                        self.assertEqual(len(tutulan), len(veri))
                    self.assertEqual(farkli_baytlar(tutulan, veri), [], "B's cache holds A's bytes only")
                self.kapat(b)
                b_gunluk = b.gunluk()
                for s in b_satirlari:
                    self.assertIn(s, b_gunluk, (ad, s, [x for x in b_gunluk.splitlines() if "Video" in x][-12:]))
                for s in a_satirlari:
                    self.assertIn(s, a.gunluk(), (ad, s))
                if ariza:
                    self.assertIn("InternetSenkron: test arızaları açık: " + ariza, a.gunluk())
                self.assertNotIn("test arızaları açık", b.gunluk())
                for p in (a, b):
                    self.assertNotIn(TOKEN, p.gunluk(), p.harf)
                    p.bitir()
                    self.programlar.remove(p)

    def test_internet_kesintileri(self):
        """Over the data channel (A not on B's LAN): A stopped for 20 s under B's chunked
        play, then let go: the play goes on, no failure shown. A killed under it: B stops
        the page with the owner-gone text within the time limit, answering its commands
        throughout; closing leaves no player, stream or cache file."""
        a_klasor = os.path.join(self.kok, "A-dosyalar")
        _, veri = klip_yap(a_klasor)
        a, b, video = self.cift("kesinti", a_klasor, "")

        # A stalls for 20 s: B keeps the page (its commands answered meanwhile) and plays on.
        self.oynat(b, video)
        os.kill(a.p.pid, signal.SIGSTOP)
        try:
            bitis = time.monotonic() + 20
            while time.monotonic() < bitis:
                b.komut("durum")
                d = b.bekle("durum", 30)
                self.assertTrue(d.get("oturum"), d)
                time.sleep(0.5)
        finally:
            os.kill(a.p.pid, signal.SIGCONT)
        durdu = d.get("konumMs", 0)
        d = self.durum_bekle(b, lambda o: o.get("oturum") and o.get("konumMs", 0) > durdu + 3000, 120)
        self.assertEqual(d["hata"], "", d)
        self.assertNotIn("VideoAkis[%s]: sahibine ulaşılamıyor" % video, b.gunluk())
        _, tutulan = self.onbellek(b)
        self.assertEqual(farkli_baytlar(tutulan, veri), [], "B's cache holds A's bytes only")
        self.kapat(b)

        # A dies under the play: the owner-gone state, the log line; nothing left after closing.
        self.oynat(b, video)
        a.p.kill()
        a.p.wait(30)
        olum = time.monotonic()
        d = self.durum_bekle(b, lambda o: not o.get("oturum") and o.get("hata") and o["motorlar"] == 0, 90)
        gecen = time.monotonic() - olum
        print("the owner-gone state %.1f s after the kill" % gecen, file=sys.stderr)
        self.assertLess(gecen, 30, "the owner-gone state in time")
        self.assertIn("VideoAkis[%s]: sahibine ulaşılamıyor" % video, b.gunluk())
        self.kapat(b)
        for _ in range(120):
            kalan = [y for y in glob.glob(os.path.join(b.ev, "**", "video_*_indirilen", A_ID, "*"), recursive=True,
                                          include_hidden=True)]
            if not kalan:
                break
            time.sleep(0.25)
        self.assertEqual(kalan, [], "no stream or cache file left")
        self.assertNotIn(TOKEN, b.gunluk())


    def test_dosya_oynarken_degisir(self):
        """A's file replaced under B's chunked play (another encoding of another length put
        at its path while A, slowed, still sends B's read-ahead from the old one): B's next
        range, past what it holds, brings A's "toplam" unlike the offer's "boyut"; B cuts
        it and prepares the page once more, fresh, which plays again; every byte B's cache
        holds is the new file's."""
        a_klasor = os.path.join(self.kok, "A-dosyalar")
        klip, eski = klip_yap(a_klasor)
        yeni_yol, yeni = klip_yap(os.path.join(self.kok, "yeni"), "300k")
        self.assertNotEqual(len(yeni), len(eski))
        a, b, video = self.cift("degisim", a_klasor, "yavas")
        self.oynat(b, video, konum=2000)

        os.replace(yeni_yol, klip)
        b.komut("ara 100")
        self.assertTrue(b.bekle("ara", 30)["tamam"])
        for _ in range(240):
            if "parçalı akış baştan hazırlanıyor." in b.gunluk():
                break
            time.sleep(0.25)
        d = self.durum_bekle(b, lambda o: o.get("hazir") and o.get("yol") == "video_parca", 180)
        # The fresh page plays the new file, from a part B never fetched of it too.
        b.komut("ara 10")
        self.assertTrue(b.bekle("ara", 30)["tamam"])
        b.komut("oynat")
        self.assertTrue(b.bekle("oynat", 30)["tamam"])
        d = self.durum_bekle(b, lambda o: o.get("oynuyor") and 11000 < o.get("konumMs", 0) < 60000, 120)
        self.assertEqual(d["hata"], "", d)
        b_gunluk = b.gunluk()
        izler = [x for x in b_gunluk.splitlines() if "Video" in x or "dosya boyu" in x][-20:]
        self.assertIn("parça isteğinde dosya boyu değişmiş (beklenen %d)" % len(eski), b_gunluk, izler)
        self.assertIn("parçalı akış hazır (%s, kaynak=orijinal, boyut=%d" % (video, len(yeni)), b_gunluk, izler)
        self.assertNotIn("sahibinin dosyası yine değişti", b_gunluk, izler)
        _, tutulan = self.onbellek(b)
        self.assertEqual(len(tutulan), len(yeni))
        self.assertEqual(farkli_baytlar(tutulan, yeni), [], "B's cache holds the new file's bytes only")
        self.kapat(b)
        self.assertNotIn(TOKEN, b.gunluk())

    def test_ses_sahibi_olunce(self):
        """A's audio item played by B over the data channel (a whole stream at /ses_akis/,
        A slowed so that it is still coming), then A killed: the server reports A offline
        and B stops the play within seconds, saying the owner went, its stream ended and
        its file gone."""
        a_klasor = os.path.join(self.kok, "A-dosyalar")
        os.makedirs(a_klasor)
        parca = os.path.join(a_klasor, "uzun.mp3")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=120", "-c:a",
                        "libmp3lame", "-b:a", "320k", parca], check=True, timeout=120)
        a, b, ses = self.cift("ses", a_klasor, "yavas", "uzun.mp3")
        b.komut("ac %s" % ses)
        self.assertTrue(b.bekle("ac", 60)["bulundu"])
        d = self.durum_bekle(b, lambda o: o.get("sesAkisi") == ses and o.get("sesOynuyor")
                             and (o.get("sesKonumMs") or 0) > 500)
        self.assertEqual(d.get("sesYol"), "ses_akis", d)
        dosyalar = glob.glob(os.path.join(b.ev, "**", "ses_akis_indirilen", A_ID, ses + ".mp3"), recursive=True,
                             include_hidden=True)
        self.assertEqual(len(dosyalar), 1, "the stream file")
        self.assertLess(os.path.getsize(dosyalar[0]), os.path.getsize(parca), "the stream is still coming")
        a.p.kill()
        a.p.wait(30)
        olum = time.monotonic()
        d = self.durum_bekle(b, lambda o: o.get("sesKoptu"), 60)
        gecen = time.monotonic() - olum
        print("the audio owner-gone state %.1f s after the kill" % gecen, file=sys.stderr)
        self.assertLess(gecen, 20, "the owner-gone state before the 30 s wait for data")
        self.assertTrue(d["sesBasarisiz"], d)
        self.assertFalse(d["sesOynuyor"], d)
        self.assertEqual(d["sesAkisi"], "", d)
        self.assertIn("SesAkis[%s]: sahibine ulaşılamıyor (sunucu çevrimdışı bildirdi)" % ses, b.gunluk())
        self.assertEqual(d["akislar"], 0, d)
        for _ in range(120):
            if not os.path.exists(dosyalar[0]):
                break
            time.sleep(0.25)
        self.assertFalse(os.path.exists(dosyalar[0]), "no stream file left")
        b.komut("kapat")
        self.durum_bekle(b, lambda o: not o["goruntuleyici"] and o["sesUuid"] == "" and o["akislar"] == 0)
        self.assertNotIn(TOKEN, b.gunluk())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
