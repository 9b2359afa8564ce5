#!/usr/bin/env python3
"""Family groups end to end: kavilo-sunucu on port 0 and three real kavilo programs F
("ali"), M1 ("veli") and M2 ("ayse"), each pair family-paired through the server, driven
on standard input (the harness of iletisim_ortak.py, in a network namespace of the test's
own). Every member's view is read with `grup-goster` (the row, its members and the held
signed state with its digest); every group signal that reaches a program is printed by it
(`grupSinyali`).

- F founds "<b>Aile</b>" 🏠 with M1 and M2: each holds one invitation `bekliyor`. F's
  literal copy of M2's invitation, twice: one record, two acknowledgements. M1 accepts. F
  stopped, M2 accepts; F back: M2's answer goes again at F's presence and F adds M2. All
  three hold one signed state: F `kurucu`, M1 and M2 `uye`, the name as typed.
- F makes M1 `yonetici` and renames: all follow. M2's removal of F and its rename: `yetki`.
- From M2, literal states to F and M1: an old version, one it signed itself, a held copy
  with the role "admin", `surum` 2^53, a device twice, 257 members. Nothing changes and
  nothing is forwarded: the next version F makes is held + 1, and it is the only state any
  device passes on.
- M2 stopped; F renames and M1 changes the icon. M2 back ends on M1's version by the
  presence push.
- F and M1 rename at once: all three end on one state, the smaller digest of its number.
- M1's group rows, records and seed deleted, its preferences as a restore of the pairing
  settings leaves them: its first sweep asks F and M2, adopts the state and renews its key
  (held + 1 signed with the new one), taken everywhere, as is M1's next version; both
  answered, so started again it asks neither.
- F sends two files to the group (two recipients); M2 holds them, F removes M2 before it
  downloads: M2 `cikarildi`, F's records to M2 `suresi_doldu`, M2's download request ends
  its records `suresi_doldu` too.
- M1 stopped, F (the founder) leaves. M1 back: at its presence F's handover and leave
  request go again; M1 ends `kurucu` in a version without F, and F's row takes it and
  stays `cikarildi`. F deletes the archive: no row left.
- A second group of F and M2, accepted; M2 stopped, F leaves it; M2 back ends `kurucu`,
  alone, and F's row takes that version.

Usage: grup_testi.py KAVILO KAVILO_SUNUCU KAVILO_AG KAVILO_SENKRON_KOSUCU
"""

import base64
import copy
import glob
import hashlib
import json
import os
import sqlite3
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

wo.ag_alaninda_calis()

import iletisim_ortak as it  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servisler", "grup"))
try:
    from nacl.signing import SigningKey  # noqa: E402
except ImportError:
    sys.exit(77)
from grup_nacl_denetimi import kanonik  # noqa: E402


def b64(s):
    return base64.b64encode(s.encode("utf-8")).decode("ascii")


def uyeler(g):
    """device → (role, status) of the member rows."""
    return {u.split(":")[0]: tuple(u.split(":")[1:]) for u in g.get("uyeler", [])}


def anahtarlar(g):
    """device → public key in the held signed state."""
    return {u["c"]: u["p"] for u in g["imzali"]["d"]["uyeler"]}


def roller(g):
    """device → role in the held signed state."""
    return {u["c"]: u["r"] for u in g["imzali"]["d"]["uyeler"]}


class GrupUcUca(it.IletisimOrtami):
    # The restore sweep's first run after start.
    ILK_SORGU_S = 25

    def hazirla(self):
        """Three homes of three accounts, each pair family-paired by kavilo-ag on them."""
        evler = {h: self.ev(h, (h.lower() * 32)[:32]) for h in "FMN"}
        f, m1, m2 = (self.ag(evler[h]) for h in "FMN")
        hesaplar = {}
        for x, h, ad in ((f, "F", "ali"), (m1, "M", "veli"), (m2, "N", "ayse")):
            x.komut("hesap %s@ornek.com %s %s" % (ad, ad, it.SIFRE))
            s = x.bekle("hesapSonuc")
            self.assertTrue(s["ok"], ad)
            hesaplar[h] = (s["kullaniciId"], ad)
        self.esles(f, m1, 1)
        self.esles(f, m2, 1)
        self.esles(m1, m2, 1)
        for x, es in ((f, m1), (f, m2), (m1, f), (m1, m2), (m2, f), (m2, m1)):
            x.komut("satir " + es.cihaz_id)
            self.assertEqual(x.bekle("satir")["katman"], 1)
        ids = {"F": f.cihaz_id, "M1": m1.cihaz_id, "M2": m2.cihaz_id}
        for x in (f, m1, m2):
            x.bitir()
        self.aglar.clear()
        for h, (kimlik, ad) in hesaplar.items():
            it.tercih_yaz(evler[h], {"kullanici_id": kimlik, "kullanici_adi": ad})
        return evler, ids

    # ---- Reading the programs ----

    def goster(self, x, kume):
        x.komut("grup-goster " + kume)
        return x.bekle("grupGoster", kosul=lambda o: o["kumeId"] == kume)

    def hepsi_bekle(self, programlar, kume, kosul, sure, aciklama):
        """Until `kosul` holds for every program's view; the views."""
        son = time.time() + sure
        while True:
            g = [self.goster(x, kume) for x in programlar]
            if all(kosul(v) for v in g):
                return g
            if time.time() > son:
                raise AssertionError("%s olmadı: %s\n%s" % (aciklama, json.dumps(g, ensure_ascii=False)[:3000],
                                                           "\n".join(x.gunluk()[-3000:] for x in programlar)))
            time.sleep(0.5)

    def islem(self, x, *args):
        x.komut("grup-islem " + " ".join(args))
        return x.bekle("grupIslem", 60, kosul=lambda o: o["islem"] == args[0])

    def cevrimici_bekle(self, x, es, deger, sure=60):
        """Until `x` hears from the server that `es` is (not) online."""
        son = time.time() + sure
        while True:
            x.komut("cevrimici " + es)
            if x.bekle("cevrimici", 20, kosul=lambda o: o["cihazId"] == es)["deger"] == deger:
                return
            if time.time() > son:
                raise AssertionError("%s: %s çevrimiçi %s olmadı" % (x.harf, es, deger))
            time.sleep(0.5)

    @staticmethod
    def cevaplayanlar(ev):
        """The devices that answered this device's restore queries (its preferences)."""
        with open(it.tercihler_yolu(ev), encoding="utf-8") as f:
            return json.load(f)["degerler"].get("grup_geri_cevaplayan", {}).get("l", [])

    def sinyaller(self, x, bas=0):
        return [o for o in list(x.olaylar)[bas:] if o.get("olay") == "grupSinyali"]

    def davet_bekle(self, x, kurucu, kume=None):
        """The one invitation `x` holds from `kurucu` (for group `kume` when given)."""
        def davetler(l):
            return [k for k in l
                    if k["tur"] == "grup_davet" and (kume is None or json.loads(k["icerik"])["kume"] == kume)]
        [d] = davetler(x.kayitlari_bekle(kurucu, lambda l: len(davetler(l)) == 1, 120, "davet"))
        return d

    def test_kurma_yonetme_ayrilma_ve_kurallar(self):
        evler, ids = self.hazirla()
        F, M1, M2 = ids["F"], ids["M1"], ids["M2"]
        f = self.program("F", evler["F"], "127.0.0.41")
        m1 = self.program("M1", evler["M"], "127.0.0.42")
        m2 = self.program("M2", evler["N"], "127.0.0.43")
        hepsi = (f, m1, m2)
        for x, es in ((f, M1), (f, M2), (m1, M2)):
            self.cevrimici_bekle(x, es, True)

        # ---- Founding, invitations, answers (one while the founder is away) ----
        r = self.islem(f, "kur", "aile", b64("<b>Aile</b>"), b64("\U0001F3E0"), M1, M2)
        self.assertIsNone(r["hata"], r)
        kume = r["kumeId"]
        d1, d2 = self.davet_bekle(m1, F), self.davet_bekle(m2, F)
        self.assertEqual((d1["durum"], d2["durum"]), ("bekliyor", "bekliyor"))
        self.assertEqual(self.goster(m2, kume)["durum"], "bekliyor")
        # F's literal copy of M2's invitation, twice (once its own went through): still one
        # record, two acknowledgements.
        f.kayitlari_bekle(M2, lambda l: [k["durum"] for k in l if k["tur"] == "grup_davet"] == ["ulasti"], 60,
                          "F'nin daveti ulaştı")
        v1 = self.goster(f, kume)["imzali"]
        onceki = len(f.sinyaller("iletisim_alindi", M2))
        for _ in range(2):
            f.komut("grup-sinyal %s %s" % (M2, json.dumps({"asama": "grup_davet", "id": d2["id"], "durum": v1},
                                                          ensure_ascii=False)))
            self.assertTrue(f.bekle("grupSinyalGitti")["ok"])
        son = time.time() + 60
        while len([a for a in f.sinyaller("iletisim_alindi", M2)[onceki:] if a["ids"] == [d2["id"]]]) < 2:
            self.assertLess(time.time(), son, "iki alındı gelmedi")
            time.sleep(0.2)
        self.assertEqual([k["id"] for k in m2.kayitlar(F) if k["tur"] == "grup_davet"], [d2["id"]])

        m1.komut("grup-yanitla %s evet" % d1["id"])
        self.assertIsNone(m1.bekle("grupYanit", 60)["hata"])
        v2 = self.hepsi_bekle((f, m1), kume, lambda g: g["durum"] == "aktif" and M1 in roller(g), 60,
                              "M1 katıldı")[0]

        f.durdur()
        self.cevrimici_bekle(m2, F, False)
        m2.komut("grup-yanitla %s evet" % d2["id"])
        self.assertIsNone(m2.bekle("grupYanit", 60)["hata"])
        f.baslat()
        g = self.hepsi_bekle(hepsi, kume, lambda g: g["durum"] == "aktif" and len(roller(g)) == 3, 120,
                             "M2, F dönünce katıldı")
        self.assertEqual(len({v["ozet"] for v in g}), 1, g)
        for v in g:
            self.assertEqual(roller(v), {F: "kurucu", M1: "uye", M2: "uye"})
            self.assertEqual((v["ad"], v["imzali"]["d"]["simge"]), ("<b>Aile</b>", "\U0001F3E0"))
            self.assertEqual({c: s for c, (_, s) in uyeler(v).items()}, {F: "aktif", M1: "aktif", M2: "aktif"})

        # ---- The founder's changes; a plain member has no rights ----
        self.assertIsNone(self.islem(f, "yonetici", kume, M1, "evet")["hata"])
        self.assertIsNone(self.islem(f, "ad", kume, b64("Aile Evi"), b64("\U0001F3E1"))["hata"])
        g = self.hepsi_bekle(hepsi, kume, lambda g: g["ad"] == "Aile Evi" and roller(g).get(M1) == "yonetici", 60,
                             "yönetici ve yeni ad")
        tutulan = g[0]
        for x, args in ((m2, ("cikar", kume, F)), (m2, ("ad", kume, b64("Benim"), b64("\U0001F600"))),
                        (m2, ("yonetici", kume, M2, "evet"))):
            self.assertEqual(self.islem(x, *args)["hata"], "yetki", args)
        self.assertEqual({self.goster(x, kume)["ozet"] for x in hepsi}, {tutulan["ozet"]})

        # ---- Forged, stale and malformed states from a real program ----
        held = tutulan["imzali"]
        sonraki = held["d"]["surum"] + 1
        sahteler = []
        sahteler.append(v2["imzali"])  # an old version, validly signed by F
        d = dict(copy.deepcopy(held["d"]), surum=sonraki, ad="Sahte", imzalayan=M2, zaman=int(time.time() * 1000))
        sahteler.append({"d": d, "i": base64.b64encode(SigningKey.generate().sign(kanonik(d)).signature).decode()})
        d = copy.deepcopy(held["d"])
        for u in d["uyeler"]:
            if u["c"] == M2:
                u["r"] = "admin"
        sahteler.append({"d": dict(d, surum=sonraki), "i": held["i"]})
        sahteler.append({"d": dict(held["d"], surum=2 ** 53), "i": held["i"]})
        sahteler.append({"d": dict(held["d"], surum=sonraki, uyeler=held["d"]["uyeler"] + held["d"]["uyeler"][:1]),
                         "i": held["i"]})
        bircok = [dict(held["d"]["uyeler"][0], c="%032d" % i) for i in range(257)]
        sahteler.append({"d": dict(held["d"], surum=sonraki, uyeler=bircok), "i": held["i"]})
        bas = {x.harf: len(x.olaylar) for x in hepsi}
        for hedef in (F, M1):
            for s in sahteler:
                m2.komut("grup-sinyal %s %s" % (hedef, json.dumps(
                    {"asama": "grup_durum", "kume": kume, "durum": s}, ensure_ascii=False)))
                self.assertTrue(m2.bekle("grupSinyalGitti")["ok"])
        for x in (f, m1):
            son = time.time() + 60
            while len([o for o in self.sinyaller(x, bas[x.harf]) if o["gonderenCihazId"] == M2]) < len(sahteler):
                self.assertLess(time.time(), son, "%s: sahte durumlar gelmedi" % x.harf)
                time.sleep(0.2)
        self.assertEqual({self.goster(x, kume)["ozet"] for x in hepsi}, {tutulan["ozet"]})
        # F's next version is held + 1 and is all that anyone passes on.
        self.assertIsNone(self.islem(f, "ad", kume, b64("Aile Evi 2"), b64("\U0001F3E1"))["hata"])
        g = self.hepsi_bekle(hepsi, kume, lambda g: g["ad"] == "Aile Evi 2", 60, "F'nin sonraki sürümü")
        self.assertEqual({(v["surum"], v["ozet"]) for v in g}, {(sonraki, g[0]["ozet"])})
        gecerli = {(tutulan["surum"], tutulan["ozet"]), (sonraki, g[0]["ozet"])}
        for x in hepsi:
            for o in self.sinyaller(x, bas[x.harf]):
                if o["gonderenCihazId"] != M2 and o["asama"] == "grup_durum":
                    self.assertIn((o.get("surum"), o.get("ozet")), gecerli, (x.harf, o))

        # ---- Catch-up: M2 away while F renames and M1 changes the icon ----
        m2.durdur()
        for x in (f, m1):
            self.cevrimici_bekle(x, M2, False)
        self.assertIsNone(self.islem(f, "ad", kume, b64("Yaz Evi"), b64("\U0001F3E1"))["hata"])
        self.hepsi_bekle((m1,), kume, lambda g: g["ad"] == "Yaz Evi", 60, "M1'de Yaz Evi")
        self.assertIsNone(self.islem(m1, "ad", kume, b64("Yaz Evi"), b64("\U0001F334"))["hata"])
        g = self.hepsi_bekle((f, m1), kume, lambda g: g["imzali"]["d"]["simge"] == "\U0001F334", 60, "yeni simge")
        self.assertEqual(g[0]["imzali"]["d"]["imzalayan"], M1)
        m2.baslat()
        self.hepsi_bekle((m2,), kume, lambda v: v["ozet"] == g[0]["ozet"], 120, "M2 yetişti")

        # ---- Two admins at once: one state everywhere, the smaller digest of its number ----
        bas = {x.harf: len(x.olaylar) for x in hepsi}
        f.komut("grup-islem ad %s %s %s" % (kume, b64("Kış Evi F"), b64("\U0001F3E1")))
        m1.komut("grup-islem ad %s %s %s" % (kume, b64("Kış Evi M"), b64("\U0001F3E1")))
        for x in (f, m1):
            self.assertIsNone(x.bekle("grupIslem", 60, kosul=lambda o: o["islem"] == "ad")["hata"])
        g = self.hepsi_bekle(hepsi, kume, lambda v: v["ad"].startswith("Kış Evi"), 60, "eş zamanlı ad")
        son = time.time() + 60
        while len({v["ozet"] for v in g}) != 1 and time.time() < son:
            time.sleep(0.5)
            g = [self.goster(x, kume) for x in hepsi]
        self.assertEqual(len({(v["surum"], v["ozet"]) for v in g}), 1, g)
        adaylar = {o["ozet"] for x in hepsi for o in self.sinyaller(x, bas[x.harf]) if o.get("surum") == g[0]["surum"]}
        self.assertEqual(g[0]["ozet"], min(adaylar | {g[0]["ozet"]}))

        # ---- Restore: M1 loses its group and seed, asks both, adopts and renews its key ----
        m1.durdur()
        vt = os.path.join(evler["M"], ".local", "share", "kavilo", "kavilo.sqlite")
        with sqlite3.connect(vt) as db:
            for tablo in ("grup_uyeleri", "gruplar", "iletisim_kayitlari"):
                db.execute("DELETE FROM %s WHERE kume_id = ?" % tablo, (kume,))
        [gizli] = glob.glob(os.path.join(evler["M"], ".local", "share", "**", "gizli_depo.json"), recursive=True)
        with open(gizli, encoding="utf-8") as f_:
            sirlar = json.load(f_)
        self.assertIn("grup_anahtar_" + kume, sirlar)
        del sirlar["grup_anahtar_" + kume]
        with open(gizli, "w", encoding="utf-8") as f_:
            json.dump(sirlar, f_)
        # As a restore of the pairing settings leaves them: not own devices only, just begun.
        yol = it.tercihler_yolu(evler["M"])
        with open(yol, encoding="utf-8") as f_:
            t = json.load(f_)
        t["degerler"]["eslesme_geri_yukleme_sadece_kendi"] = {"b": False}
        t["degerler"]["eslesme_geri_yukleme_baslangic"] = {"i": str(int(time.time() * 1000))}
        with open(yol, "w", encoding="utf-8") as f_:
            json.dump(t, f_, ensure_ascii=False, indent=4)
        eski = anahtarlar(g[0])[M1]
        bas = {x.harf: len(x.olaylar) for x in (f, m2)}
        for x in (f, m2):
            self.cevrimici_bekle(x, M1, False)
        m1.baslat()
        # The first sweep, 25 s after start: both asked; the adopted state renewed with a new key.
        g = self.hepsi_bekle(hepsi, kume, lambda v: "imzali" in v and anahtarlar(v).get(M1, eski) != eski, 150,
                             "M1 yeni anahtarla")
        for x in (f, m2):
            self.assertTrue([o for o in self.sinyaller(x, bas[x.harf])
                             if o["asama"] == "grup_sorgu" and o["gonderenCihazId"] == M1], x.harf)
        self.assertEqual(len({(v["surum"], v["ozet"]) for v in g}), 1, g)
        self.assertEqual(g[0]["imzali"]["d"]["imzalayan"], M1)
        self.assertEqual(roller(g[0]), {F: "kurucu", M1: "yonetici", M2: "uye"})
        self.assertEqual(sorted(self.cevaplayanlar(evler["M"])), sorted([F, M2]))
        # M1's next version, signed with the new key, is taken everywhere.
        self.assertIsNone(self.islem(m1, "ad", kume, b64("Yeni Anahtar"), b64("\U0001F511"))["hata"])
        self.hepsi_bekle(hepsi, kume, lambda v: v["ad"] == "Yeni Anahtar", 60, "M1'in yeni anahtarlı sürümü")
        # Started again, it asks nobody: both answered.
        bas = {x.harf: len(x.olaylar) for x in (f, m2)}
        m1.durdur()
        m1.baslat()
        time.sleep(GrupUcUca.ILK_SORGU_S + 10)
        for x in (f, m2):
            self.assertEqual([o for o in self.sinyaller(x, bas[x.harf])
                              if o["asama"] == "grup_sorgu" and o["gonderenCihazId"] == M1], [], x.harf)

        # ---- Sending to the group, then removing a member before it downloads ----
        dosyalar = [self.dosya("grup%d.bin" % i) for i in range(2)]
        f.komut("grup-gonder %s %s" % (kume, " ".join(dosyalar)))
        self.assertEqual(f.bekle("grupGonderildi", 60)["alici"], 2)

        def ogeler(l):
            return [k for k in l if k["tur"] == "oge" and k["yon"] == "gelen"]
        m1.kayitlari_bekle(F, lambda l: len(ogeler(l)) == 2, 120, "M1'de iki kayıt")
        gelen = ogeler(m2.kayitlari_bekle(F, lambda l: len(ogeler(l)) == 2, 120, "M2'de iki kayıt"))
        self.assertEqual(len({k["grupId"] for k in gelen}), 1)
        self.assertEqual({k["durum"] for k in gelen}, {"bekliyor"})
        f.kayitlari_bekle(M2, lambda l: {k["durum"] for k in l if k["tur"] == "oge"} == {"ulasti"}, 60,
                          "F'nin M2'ye kayıtları ulaştı")
        self.assertIsNone(self.islem(f, "cikar", kume, M2)["hata"])
        self.hepsi_bekle((m2,), kume, lambda v: v["durum"] == "cikarildi", 60, "M2 çıkarıldı")
        self.hepsi_bekle((f, m1), kume, lambda v: M2 not in roller(v), 60, "M2'siz sürüm")
        f.kayitlari_bekle(M2, lambda l: {k["durum"] for k in l if k["tur"] == "oge"} == {"suresi_doldu"}, 30,
                          "F'nin M2'ye kayıtları süresi doldu")
        # M2's acknowledgement once more: expired records take it (`ulasti`), but a download
        # is still refused to a device out of the group.
        m2.komut('iletisim %s {"asama":"iletisim_alindi","ids":%s}' % (F, json.dumps([k["id"] for k in gelen])))
        f.kayitlari_bekle(M2, lambda l: {k["durum"] for k in l if k["tur"] == "oge"} == {"ulasti"}, 30,
                          "geç alındı")
        for k in gelen:  # one by one ("indir" with two more words is the sync command's)
            m2.komut("indir %s %s" % (F, k["id"]))
            m2.bekle("indir", 60)
        m2.kayitlari_bekle(F, lambda l: {k["durum"] for k in ogeler(l)} == {"suresi_doldu"}, 60,
                           "M2'nin indirmesi süresi doldu")
        f.kayitlari_bekle(M2, lambda l: {k["durum"] for k in l if k["tur"] == "oge"} == {"suresi_doldu"}, 30,
                          "F'de yine süresi doldu")

        # ---- The founder leaves while the admin is away ----
        m1.durdur()
        self.cevrimici_bekle(f, M1, False)
        f.komut("grup-islem ayril " + kume)
        f.bekle("grupIslem", 60, kosul=lambda o: o["islem"] == "ayril")
        self.hepsi_bekle((f,), kume, lambda v: v["durum"] == "cikarildi", 30, "F ayrıldı")
        m1.baslat()
        g = self.hepsi_bekle((m1,), kume, lambda v: v["durum"] == "aktif" and roller(v) == {M1: "kurucu"}, 120,
                             "M1 kurucu, F'siz")
        self.hepsi_bekle((f,), kume, lambda v: v["durum"] == "cikarildi" and v["ozet"] == g[0]["ozet"], 60,
                         "F, F'siz sürümü aldı")
        f.komut("grup-islem arsiv " + kume)
        f.bekle("grupIslem", 60, kosul=lambda o: o["islem"] == "arsiv")
        self.hepsi_bekle((f,), kume, lambda v: v["durum"] == "<yok>", 30, "arşiv silindi")
        # ---- A second group of F and M2; the founder leaves while its only member is away ----
        r = self.islem(f, "kur", "aile", b64("Biz"), b64("\U0001F3E0"), M2)
        self.assertIsNone(r["hata"], r)
        kume2 = r["kumeId"]
        m2.komut("grup-yanitla %s evet" % self.davet_bekle(m2, F, kume2)["id"])
        self.assertIsNone(m2.bekle("grupYanit", 60)["hata"])
        self.hepsi_bekle((f, m2), kume2, lambda v: v["durum"] == "aktif" and len(roller(v)) == 2, 60, "M2 katıldı")
        m2.durdur()
        self.cevrimici_bekle(f, M2, False)
        f.komut("grup-islem ayril " + kume2)
        f.bekle("grupIslem", 60, kosul=lambda o: o["islem"] == "ayril")
        self.hepsi_bekle((f,), kume2, lambda v: v["durum"] == "cikarildi", 30, "F ikinci gruptan ayrıldı")
        m2.baslat()
        g = self.hepsi_bekle((m2,), kume2, lambda v: v["durum"] == "aktif" and roller(v) == {M2: "kurucu"}, 120,
                             "M2 tek başına kurucu")
        self.hepsi_bekle((f,), kume2, lambda v: v["durum"] == "cikarildi" and v["ozet"] == g[0]["ozet"], 60,
                         "F, M2'nin sürümünü aldı")

        # Seeds, keys and signatures reach no log line.
        for x in hepsi:
            self.assertNotIn(held["i"], x.gunluk())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
