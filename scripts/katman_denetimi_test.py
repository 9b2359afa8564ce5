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

    def test_gercek_agac_temiz(self):
        rc, cikti = calistir(DEPO)
        self.assertEqual((rc, cikti), (0, ""))


if __name__ == "__main__":
    unittest.main()
