#!/usr/bin/env python3
"""Album invitations and pairing requests in conversations end to end: kavilo-sunucu on
port 0, real kavilo programs A ("ali") and B ("veli", family; paired through the server)
driven on standard input, and a kavilo-ag D ("dana", unpaired), in a network namespace
of the test's own (the harness of iletisim_ortak.py).

- A invites B to the album "Tatil": B holds one waiting record named so, A's turns
  `ulasti`. B accepts: A's record `indirildi` and A's sync setting for (B, album)
  `goruntuleme` (sqlite3). A closes the share: B's record `kapatildi`, A's setting `yok`.
- D asks A to pair: A holds one waiting request record of D. A blocks it: D hears the
  refusal; D's next request makes no record.

Usage: davet_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import os
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

import iletisim_ortak as it  # noqa: E402


def veritabani(ev):
    return os.path.join(ev, ".local", "share", "kavilo", "kavilo.sqlite")


def izin(ev, cihaz, album):
    with sqlite3.connect("file:%s?mode=ro" % veritabani(ev), uri=True) as db:
        satir = db.execute("SELECT izin_turu FROM senkron_ayarlari WHERE cihaz_id = ? AND album_id = ? "
                           "ORDER BY id DESC LIMIT 1", (cihaz, album)).fetchone()
    return satir[0] if satir else None


def izin_bekle(ev, cihaz, album, beklenen, sure=30):
    """The owner writes the permission right after the record's status: wait for it."""
    son = time.time() + sure
    while izin(ev, cihaz, album) != beklenen and time.time() < son:
        time.sleep(0.2)
    return izin(ev, cihaz, album)


class DavetUcUca(it.IletisimOrtami):

    def test_album_daveti_ve_eslesme_istegi(self):
        evler, ids, _ = self.hazirla()
        with sqlite3.connect(veritabani(evler["A"])) as db:
            album = db.execute("INSERT INTO albumler (ad, olusturma_tarihi) VALUES ('Tatil', ?)",
                               (int(time.time() * 1000),)).lastrowid
        a = self.program("A", evler["A"], "127.0.0.31")
        b = self.program("B", evler["B"], "127.0.0.32")

        def albumler(l):
            return [k for k in l if k["tur"] == "album"]

        a.komut("album-davet %s %d" % (ids["B"], album))
        self.assertTrue(a.bekle("albumDavet")["ok"])
        [gelen] = albumler(b.kayitlari_bekle(ids["A"], lambda l: len(albumler(l)) == 1, 60, "B'de davet"))
        self.assertEqual((gelen["durum"], gelen["dosyaAdi"], gelen["yon"]), ("bekliyor", "Tatil", "gelen"))
        a.kayitlari_bekle(ids["B"], lambda l: [k["durum"] for k in albumler(l)] == ["ulasti"], 30, "A'da ulasti")
        self.assertIsNone(izin(evler["A"], ids["B"], album))

        b.komut("album-yanit %s evet" % gelen["id"])
        self.assertTrue(b.bekle("albumYanit")["ok"])
        a.kayitlari_bekle(ids["B"], lambda l: [k["durum"] for k in albumler(l)] == ["indirildi"], 30,
                          "A'da kabul")
        self.assertEqual(izin_bekle(evler["A"], ids["B"], album, "goruntuleme"), "goruntuleme")

        a.komut("album-kapat %s" % gelen["id"])
        self.assertTrue(a.bekle("albumKapat")["ok"])
        b.kayitlari_bekle(ids["A"], lambda l: [k["durum"] for k in albumler(l)] == ["kapatildi"], 30,
                          "B'de kapatildi")
        self.assertEqual(izin_bekle(evler["A"], ids["B"], album, "yok"), "yok")

        # A pairing request from someone found on the server, blocked in the conversation.
        d_ev = self.ev("D", "d" * 32)
        d = self.ag(d_ev)
        d.komut("hesap dana@ornek.com dana %s" % it.SIFRE)
        self.assertTrue(d.bekle("hesapSonuc")["ok"])

        def istekler(l):
            return [k for k in l if k["tur"] == "eslesme"]

        d.komut("esles %s 2" % ids["A"])
        [istek] = istekler(a.kayitlari_bekle(d.cihaz_id, lambda l: len(istekler(l)) == 1, 60, "A'da istek"))
        self.assertEqual((istek["durum"], istek["yon"]), ("bekliyor", "gelen"))
        a.komut("eslesme-yanit %s engelle" % istek["id"])
        self.assertTrue(a.bekle("eslesmeYanit")["ok"])
        reddedildi = lambda o: o["durum"] not in ("onaylandi", "beklemede")  # noqa: E731
        d.bekle("sonuc", 30, kosul=reddedildi)
        # Asked again: refused at once by the blocked list, no new record.
        d.komut("esles %s 2" % ids["A"])
        d.bekle("sonuc", 30, kosul=reddedildi)
        self.assertEqual([k["durum"] for k in istekler(a.kayitlar(d.cihaz_id))], ["reddedildi"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
