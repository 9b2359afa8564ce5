#!/usr/bin/env python3
"""Tests of scripts/katman_denetimi.py: small trees with one fault each, and the real tree."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

BETIK = pathlib.Path(__file__).resolve().parent / "katman_denetimi.py"
DEPO = BETIK.parent.parent

def calistir(kok):
    r = subprocess.run([sys.executable, str(BETIK), "--kok", str(kok)], capture_output=True, text=True)
    return r.returncode, r.stdout


class Agac:
    """A temporary repository of `dosyalar` (relative path -> text)."""

    def __init__(self, dosyalar):
        self.dizin = tempfile.TemporaryDirectory()
        self.kok = pathlib.Path(self.dizin.name)
        for yol, metin in dosyalar.items():
            (self.kok / yol).parent.mkdir(parents=True, exist_ok=True)
            (self.kok / yol).write_text(metin, encoding="utf-8")

    def __enter__(self):
        return self.kok

    def __exit__(self, *a):
        self.dizin.cleanup()


TEMIZ = {
    "app/cekirdek/akis.h": "#pragma once\n",
    "app/platform/klasor.cpp": '#include "platform/klasor.h"\n#include "cekirdek/akis.h"\n',
    "app/indeks/tarama.cpp": '#include "turev/onbellek.h"\n#include "platform/klasor.h"\n',
    "app/turev/onbellek.h": '#include "cekirdek/akis.h"\n',
    "app/widgets/kutu.cpp": '#include "widgets/kutu.h"\n#include "tema/renk.h"\n// #include "kabuk/x.h"\n',
    "app/kabuk/kabuk.cpp": '#include "widgets/kutu.h"\n#include "ekranlar/galeri.h"\n',
    "host/main.cpp": '#include "baslangic/baslangic.h"\n',
}


class KatmanDenetimi(unittest.TestCase):
    def test_temiz_agac_gecer(self):
        with Agac(TEMIZ) as kok:
            self.assertEqual(calistir(kok), (0, ""))

    def test_yukari_include_dosya_satir_ve_iki_klasorle_bildirilir(self):
        durumlar = [
            ("app/widgets/kutu.cpp", '#include "widgets/kutu.h"\n\n#include "kabuk/kabuk_cizim.h"\n',
             "app/widgets/kutu.cpp:3: widgets includes kabuk, a higher layer"),
            ("app/platform/tepsi.h", '#pragma once\n#include "veritabani/tablolar.h"\n',
             "app/platform/tepsi.h:2: platform includes veritabani, a higher layer"),
            ("app/kabuk/uygulama.cpp", '#include  "baslangic/baslangic.h"\n',
             "app/kabuk/uygulama.cpp:1: kabuk includes baslangic, a higher layer"),
            ("app/veritabani/uyeler/uye.h", '# include "l10n/metin.h"\n#include "ekranlar/e.h"\n',
             "app/veritabani/uyeler/uye.h:2: veritabani includes ekranlar, a higher layer"),
        ]
        for yol, metin, beklenen in durumlar:
            with self.subTest(yol=yol), Agac({**TEMIZ, yol: metin}) as kok:
                rc, cikti = calistir(kok)
                self.assertEqual(rc, 1)
                bulgular = [s for s in cikti.splitlines() if "includes" in s]
                self.assertEqual(len(bulgular), 1, cikti)
                self.assertIn(beklenen, bulgular[0])

    def test_bir_seviyedeki_dongu_her_adimiyla_bildirilir(self):
        agac = {**TEMIZ, "app/turev/onbellek.cpp": '#include "turev/onbellek.h"\n#include "indeks/tarama.h"\n'}
        with Agac(agac) as kok:
            rc, cikti = calistir(kok)
        self.assertEqual(rc, 1)
        self.assertIn("include cycle between folders of one level: indeks -> turev -> indeks: "
                      "indeks -> turev (app/indeks/tarama.cpp:1), turev -> indeks (app/turev/onbellek.cpp:2)",
                      cikti)
        # Three folders: one cycle, named once.
        agac = {**TEMIZ, "app/turev/a.cpp": '#include "servisler/s.h"\n',
                "app/servisler/s.cpp": '#include "indeks/t.h"\n'}
        with Agac(agac) as kok:
            rc, cikti = calistir(kok)
        self.assertEqual(rc, 1)
        self.assertEqual(cikti.count("include cycle"), 1, cikti)
        self.assertIn("indeks -> turev -> servisler -> indeks", cikti)

    def test_cmake_sirasi_farkliysa_bildirilir(self):
        def cmake(liste):
            return {**TEMIZ, "app/CMakeLists.txt": "set(KAVILO_KATMANLAR\n  %s)\n" % liste}
        dogru = "cekirdek platform veri\n  veritabani l10n tema\n  indeks turev servisler\n" \
                "  widgets ekranlar kabuk baslangic"
        with Agac(cmake(dogru)) as kok:
            self.assertEqual(calistir(kok)[0], 0)
        with Agac(cmake(dogru.replace("ekranlar kabuk", "kabuk ekranlar"))) as kok:
            rc, cikti = calistir(kok)
        self.assertEqual(rc, 1)
        self.assertIn("KAVILO_KATMANLAR", cikti)

    def test_sunucu_ve_ortak_sql_parcalari_yalniz_ortak_kitapligi_gorur(self):
        temiz = {**TEMIZ,
                 "app/veritabani/tablo.h": '#include "veritabani/sql_deger.h"\n#include "cekirdek/akis.h"\n',
                 "app/veritabani/veritabani.h": '#include "veritabani/tablo.h"\n#include "platform/klasor.h"\n',
                 "sunucu/depo.cpp": '#include "cekirdek/saat.h"\n#include "veritabani/sql_baglantisi.h"\n'}
        with Agac(temiz) as kok:
            self.assertEqual(calistir(kok), (0, ""))
        durumlar = [
            ("sunucu/ana.cpp", '#include "veritabani/veritabani.h"\n',
             "sunucu/ana.cpp:1: sunucu includes veritabani/veritabani.h, outside cekirdek"),
            ("sunucu/a/b.h", '#pragma once\n#include "widgets/kutu.h"\n',
             "sunucu/a/b.h:2: sunucu includes widgets/kutu.h"),
            ("app/veritabani/sql_deger.cpp", '#include "veritabani/kayitlar.h"\n',
             "app/veritabani/sql_deger.cpp:1: a shared SQL piece includes veritabani/kayitlar.h"),
            ("app/veritabani/tablo.cpp", '#include "platform/klasor.h"\n',
             "app/veritabani/tablo.cpp:1: a shared SQL piece includes platform/klasor.h"),
        ]
        for yol, metin, beklenen in durumlar:
            with self.subTest(yol=yol), Agac({**temiz, yol: metin}) as kok:
                rc, cikti = calistir(kok)
                self.assertEqual(rc, 1)
                self.assertEqual(len(cikti.splitlines()), 2, cikti)  # the finding and the count
                self.assertIn(beklenen, cikti)

    def test_telvora_uygulamayi_ve_widgets_i_gormez(self):
        temiz = {**TEMIZ,
                 "telvora/src/core/a.cpp": '#include "telvora/a.h"\n#include <QTcpSocket>\n',
                 "app/servisler/yayin.cpp": '#include "telvora/cast_device.h"\n'}
        with Agac(temiz) as kok:
            self.assertEqual(calistir(kok), (0, ""))
        durumlar = [
            ("telvora/src/core/b.cpp", '#include "cekirdek/akis.h"\n',
             "telvora/src/core/b.cpp:1: telvora includes cekirdek/akis.h of the application"),
            ("telvora/include/telvora/c.h", '#pragma once\n#include <QWidget>\n',
             "telvora/include/telvora/c.h:2: telvora includes a Qt Widgets header"),
        ]
        for yol, metin, beklenen in durumlar:
            with self.subTest(yol=yol), Agac({**temiz, yol: metin}) as kok:
                rc, cikti = calistir(kok)
                self.assertEqual(rc, 1)
                self.assertIn(beklenen, cikti)

    def test_bir_katmanin_alt_klasorleri_arasindaki_dongu_iki_dosyayla_bildirilir(self):
        temiz = {**TEMIZ,
                 "app/servisler/ayarlar.h": "#pragma once\n",
                 "app/servisler/lan/soket.cpp": '#include "servisler/lan/soket.h"\n#include "servisler/ayarlar.h"\n',
                 "app/servisler/senkron/kuyruk.cpp": '#include "servisler/lan/soket.h"\n#include "servisler/ayarlar.h"\n'}
        with Agac(temiz) as kok:
            self.assertEqual(calistir(kok), (0, ""))
        durumlar = [
            # two subfolders
            ({"app/servisler/lan/sunucu.cpp": '#include "servisler/senkron/kuyruk.h"\n'},
             "include cycle between subfolders of servisler: servisler/lan -> servisler/senkron -> servisler/lan: "
             "servisler/lan -> servisler/senkron (app/servisler/lan/sunucu.cpp:1), "
             "servisler/senkron -> servisler/lan (app/servisler/senkron/kuyruk.cpp:1)"),
            # the layer's own files and a subfolder
            ({"app/servisler/ayarlar.cpp": '#include "servisler/ayarlar.h"\n#include "servisler/senkron/kuyruk.h"\n'},
             "include cycle between subfolders of servisler: servisler -> servisler/senkron -> servisler: "
             "servisler -> servisler/senkron (app/servisler/ayarlar.cpp:2), "
             "servisler/senkron -> servisler (app/servisler/senkron/kuyruk.cpp:2)"),
            # three subfolders of the screens
            ({"app/ekranlar/a/x.cpp": '#include "ekranlar/b/y.h"\n', "app/ekranlar/b/y.cpp": '#include "ekranlar/c/z.h"\n',
              "app/ekranlar/c/z.cpp": '#include "ekranlar/a/x.h"\n'},
             "include cycle between subfolders of ekranlar: ekranlar/a -> ekranlar/b -> ekranlar/c -> ekranlar/a"),
        ]
        for ek, beklenen in durumlar:
            with self.subTest(beklenen=beklenen[:60]), Agac({**temiz, **ek}) as kok:
                rc, cikti = calistir(kok)
                self.assertEqual(rc, 1)
                self.assertEqual(cikti.count("include cycle"), 1, cikti)
                self.assertIn(beklenen, cikti)

    def test_kaynak_listeleri_diskteki_dosyalarla_karsilastirilir(self):
        agac = {**TEMIZ, "app/CMakeLists.txt": "set(KAVILO_KATMANLAR\n  cekirdek platform veri\n  veritabani l10n "
                "tema\n  indeks turev servisler\n  widgets ekranlar kabuk baslangic)\n"
                "include(${klasor}/kaynaklar.cmake)\n",
                "app/servisler/lan/soket.cpp": "", "app/servisler/lan/soket.h": "",
                "tests/servisler/lan/soket_test.cpp": ""}
        for klasor in ("cekirdek", "platform", "indeks", "turev", "widgets", "kabuk"):
            dosyalar = sorted(y.split("/")[-1] for y in TEMIZ if y.startswith("app/%s/" % klasor))
            agac["app/%s/kaynaklar.cmake" % klasor] = "kavilo_kaynaklar(%s %s)\n" % (klasor, " ".join(dosyalar))
        agac["app/servisler/kaynaklar.cmake"] = "kavilo_kaynaklar(servisler/lan\n  soket.cpp\n  soket.h)\n"
        agac["tests/servisler/kaynaklar.cmake"] = "kavilo_test_kaynaklari(servisler/lan soket_test.cpp)\n"
        with Agac(agac) as kok:
            self.assertEqual(calistir(kok), (0, ""))
        durumlar = [
            ({"app/servisler/lan/yeni.cpp": ""}, ["app/servisler/kaynaklar.cmake: app/servisler/lan/yeni.cpp is not listed"]),
            ({"app/servisler/kaynaklar.cmake": "kavilo_kaynaklar(servisler/lan soket.cpp soket.h eski.h)\n"},
             ["app/servisler/kaynaklar.cmake: app/servisler/lan/eski.h is listed but not on disk"]),
            ({"app/servisler/kaynaklar.cmake": "kavilo_kaynaklar(servisler/lan soket.cpp soket.h)\n"
                                               "kavilo_kaynaklar(servisler/lan soket.h)\n"},
             ["app/servisler/lan/soket.h is listed twice"]),
            ({"tests/servisler/lan/yeni_test.cpp": ""},
             ["tests/servisler/kaynaklar.cmake: tests/servisler/lan/yeni_test.cpp is not listed"]),
            ({"app/ekranlar/galeri.cpp": ""}, ["app/ekranlar: no kaynaklar.cmake lists its sources"]),
        ]
        for ek, beklenenler in durumlar:
            with self.subTest(beklenen=beklenenler[0]), Agac({**agac, **ek}) as kok:
                rc, cikti = calistir(kok)
                self.assertEqual(rc, 1)
                self.assertEqual(len(cikti.splitlines()), len(beklenenler) + 1, cikti)
                for b in beklenenler:
                    self.assertIn(b, cikti)

    def test_bolunmus_katmanin_klasorleri_sinirli_sayida_dosya_tutar(self):
        agac = dict(TEMIZ)
        agac.update({"app/widgets/d%02d.h" % i: "" for i in range(39)})  # and kutu.cpp
        agac.update({"app/widgets/video/v%02d.h" % i: "" for i in range(45)})
        with Agac(agac) as kok:
            self.assertEqual(calistir(kok)[0], 0)
        for fazla, beklenen in [("app/widgets/d39.h", "app/widgets holds 41 files, more than 40"),
                                ("app/widgets/video/v45.h", "app/widgets/video holds 46 files, more than 45")]:
            with self.subTest(fazla=fazla), Agac({**agac, fazla: ""}) as kok:
                rc, cikti = calistir(kok)
                self.assertEqual(rc, 1)
                self.assertIn(beklenen, cikti)

    def test_gercek_agac_temiz(self):
        rc, cikti = calistir(DEPO)
        self.assertEqual((rc, cikti), (0, ""))


if __name__ == "__main__":
    unittest.main()
