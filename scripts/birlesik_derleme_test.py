#!/usr/bin/env python3
"""Tests of scripts/birlesik_derleme.py: what a source declares, which sources may share a
batch, and the batch files it writes."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

BETIK = pathlib.Path(__file__).resolve().parent / "birlesik_derleme.py"
sys.path.insert(0, str(BETIK.parent))
import birlesik_derleme as bd  # noqa: E402


def kaynak(metin):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False, encoding="utf-8") as f:
        f.write(metin)
    try:
        return bd.oku(f.name)
    finally:
        os.unlink(f.name)


class Adlar(unittest.TestCase):
    # (source, names only this file sees, the other names it declares at namespace scope)
    DURUMLAR = [
        ("namespace kavilo { namespace { int yardim(int a) { return a; } } }", {"yardim"}, set()),
        ("namespace kavilo { static QString ad() { return {}; } }", {"ad"}, set()),
        ("namespace kavilo { QString ad() { return {}; } }", set(), {"ad"}),
        ("namespace { const QString kBilesen = QStringLiteral(\"A\"); }", {"kBilesen"}, set()),
        # a default argument in braces does not end the declaration, nor swallow the next
        ("namespace { QByteArray yanit(const QByteArray &a, const QByteArray &b = {}) { return a + b; }\n"
         "QByteArray girdi(const QByteArray &u) { return yanit(u); }\nstruct Durum { int a; }; }",
         {"yanit", "girdi", "Durum"}, set()),
        # template arguments with commas before the name
        ("namespace { QHash<QString, int> &fabrikalar() { static QHash<QString, int> h; return h; } }",
         {"fabrikalar"}, set()),
        # a constructor's initializers, a qualified type and a destructor declare nothing new
        ("namespace kavilo { A::A(int x) : QObject(nullptr), x_(x), y_{x} {}\nstruct A::Ic { int b; };\n"
         "A::~A() = default; }", set(), set()),
        # the enumerators of an unscoped enum are names of the namespace; a scoped one's not
        ("namespace { enum Renk { kirmizi, mavi = 2 }; enum class Yon { sol, sag }; }",
         {"Renk", "kirmizi", "mavi", "Yon"}, set()),
        # literals that look like code
        ("namespace { const char *k = R\"x({\"a\": \"namespace {\"})x\"; char t = u'\"'; int s = 1'000; }",
         {"k", "t", "s"}, set()),
        ("namespace kavilo { using vt::Kolon; using Harita = QHash<int, int>; namespace ad = kavilo::vt; }",
         set(), {"Kolon", "Harita", "ad"}),
        ("Q_LOGGING_CATEGORY(kayitlar, \"kavilo.x\", QtInfoMsg)\nvoid f() {}", set(), {"kayitlar", "f"}),
        ("TEST(Takim, Durum) { int yerel = 0; }\nTEST_F(Ortam, Baska) {}", set(), set()),
    ]

    def test_durumlar(self):
        for metin, gizli, diger in self.DURUMLAR:
            with self.subTest(metin=metin):
                k = kaynak(metin)
                self.assertIsNone(k.tek_basina)
                self.assertEqual(k.gizliler, gizli)
                self.assertEqual(k.adlar - k.gizliler, diger)

    def test_tek_basina(self):
        for metin in ["#define EXPECT_RENK(a, b) EXPECT_EQ(a, b)\nint x;",
                      "#include \"x.moc\"\n",
                      "namespace kavilo { KV_TABLO_ISLEVLERI(CihazlarTable) }",
                      "namespace kavilo { void f() { if (x) { }",
                      "const char *k = \"satir\nsonu\";"]:
            with self.subTest(metin=metin):
                self.assertIsNotNone(kaynak(metin).tek_basina)

    def test_yonergeler(self):
        k = kaynak("using namespace kavilo;\nusing namespace Qt::StringLiterals;\n"
                   "namespace kavilo { using namespace vt; }")
        self.assertEqual(k.yonergeler, {"vt"})
        self.assertEqual(k.kapsamlar, {"kavilo", "Qt::StringLiterals", "vt", "kavilo::vt"})


def gruplar(metinler, boyut=8):
    kaynaklar = [(ad, kaynak(m)) for ad, m in metinler]
    return bd.grupla(kaynaklar, boyut)


class Gruplama(unittest.TestCase):
    def test_ayni_yerel_ad_ayri_partide(self):
        g, yalniz = gruplar([("a", "namespace { void kaydet() {} }"), ("b", "namespace { void kaydet() {} }"),
                             ("c", "namespace { void sil() {} }"), ("d", "namespace { void oku() {} }")])
        self.assertEqual(g, [["a", "c", "d"]])
        self.assertEqual(yalniz, [("b", bd.TEK)])

    def test_yerel_ad_baskasinin_kullandigi_ad(self):
        # b calls a `yaz` of its headers; a's own `yaz` would make the call ambiguous
        g, _ = gruplar([("a", "namespace { void yaz() {} }"), ("b", "void f() { yaz(1); }"),
                        ("c", "void g() { oku(); }")])
        self.assertEqual(g, [["a", "c"]])

    def test_yonergeli_son_ve_tek(self):
        g, _ = gruplar([("a", "namespace kavilo { using namespace vt; void a() {} }"),
                        ("b", "void b() {}"),
                        ("c", "namespace kavilo { using namespace dosya; void c() {} }"),
                        ("d", "void d() {}")])
        self.assertEqual(g, [["b", "d", "a"]])

    def test_boyut(self):
        g, yalniz = gruplar([(str(i), f"void f{i}() {{}}") for i in range(7)], boyut=3)
        self.assertEqual(g, [["0", "1", "2"], ["3", "4", "5"]])
        self.assertEqual(yalniz, [("6", bd.TEK)])

    def test_baslik_adi_golgesi(self):
        basliklar = kaynak("namespace kavilo { struct Baglanti { int a; }; }\n"
                           "namespace kavilo::vt { int tekSatir(); }").yerler
        # same namespace: ambiguous once a batch-mate includes the header
        self.assertEqual(bd.golgelenenler(kaynak("namespace kavilo { namespace { class Baglanti {}; } }"), basliklar),
                         ["Baglanti"])
        # another namespace: the header's name is not found from here
        self.assertEqual(bd.golgelenenler(kaynak("namespace kavilo { namespace { int tekSatir(); } }"), basliklar),
                         [])
        # unless a directive opens it
        self.assertEqual(bd.golgelenenler(
            kaynak("namespace kavilo { using namespace vt; namespace { int tekSatir(); } }"), basliklar),
            ["tekSatir"])


class Dosyalar(unittest.TestCase):
    def test_yazilanlar(self):
        with tempfile.TemporaryDirectory() as d:
            kok = pathlib.Path(d) / "app"
            kaynaklar = [("lan", "a.cpp", "void a() {}"), ("lan", "b.cpp", "void b() {}"),
                         ("lan", "c.cpp", "namespace { void b() {} }"), ("ui/x", "d.cpp", "#define X 1\nvoid d() {}"),
                         ("ui/x", "e.cpp", "void e() {}"), ("ui/y", "f.cpp", "void f() {}")]
            for klasor, ad, metin in kaynaklar:
                (kok / klasor).mkdir(parents=True, exist_ok=True)
                (kok / klasor / ad).write_text(metin, encoding="utf-8")
            girdi = pathlib.Path(d) / "girdi.txt"
            cikti = pathlib.Path(d) / "cikti"
            girdi.write_text("".join(f"hedef\t{kok}\t{cikti}\t{k}\t{kok / k / a}\n" for k, a, _ in kaynaklar),
                             encoding="utf-8")
            cikti.mkdir()
            (cikti / "hedef_eski_0.cpp").write_text("// no longer made\n")
            komut = [sys.executable, str(BETIK), "--girdi", str(girdi), "--boyut", "8", "--cmake",
                     str(pathlib.Path(d) / "liste.cmake"), "--basliklar", str(kok)]
            subprocess.run(komut, check=True)
            # lan: a and b, c (a second b) alone; ui/x: d defines a macro, e alone in its
            # folder joins f, alone in ui/y, in the layer's batch of leftovers
            partiler = {p.name: p.read_text().splitlines()[1:] for p in cikti.glob("*.cpp")}
            self.assertEqual(partiler, {"hedef_lan_0.cpp": ['#include "lan/a.cpp"', '#include "lan/b.cpp"'],
                                        "hedef_ui_artan_0.cpp": ['#include "ui/x/e.cpp"', '#include "ui/y/f.cpp"']})
            liste = (pathlib.Path(d) / "liste.cmake").read_text()
            self.assertIn("KAVILO_BIRLESIK_hedef_UYELERI", liste)
            for ad in ["a.cpp", "b.cpp", "e.cpp", "f.cpp"]:
                self.assertIn("/" + ad, liste)
            for ad in ["c.cpp", "d.cpp"]:
                self.assertNotIn("/" + ad, liste)
            # a second run with nothing changed leaves the batch files as they were
            eski = (cikti / "hedef_lan_0.cpp").stat().st_mtime_ns - 10**9
            os.utime(cikti / "hedef_lan_0.cpp", ns=(eski, eski))
            subprocess.run(komut, check=True)
            self.assertEqual((cikti / "hedef_lan_0.cpp").stat().st_mtime_ns, eski)


if __name__ == "__main__":
    unittest.main()
