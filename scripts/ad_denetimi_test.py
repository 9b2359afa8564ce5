#!/usr/bin/env python3
"""Tests of scripts/ad_denetimi.py: one small tree holding every reserved form our code
could declare beside the uses that are no declaration, and the real tree."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

BETIK = pathlib.Path(__file__).resolve().parent / "ad_denetimi.py"
DEPO = BETIK.parent.parent


def calistir(kok):
    r = subprocess.run([sys.executable, str(BETIK), "--kok", str(kok)], capture_output=True, text=True)
    return r.returncode, r.stdout


KAYNAK = """\
#define _GNU_SOURCE
#define _KOTU_MAKRO 1
#define iyi__makro 2
namespace {
class _Gizli {};
struct ikili__yapi {};
enum class _Renk { a };
int _Islev(int x) { return x; }
static void
cift__islev();
}
extern "C" const char *__lsan_default_suppressions() { return "leak:_Yok\\n"; }
extern "C" __attribute__((visibility("default"))) int dogru(int a) {
  // _Yorum() and class _YorumSinifi are only words here
  const char *s = "struct _Metin {}";
  if (__builtin_expect(a, 0))
    return std::_Exit(1), abi::__cxa_demangle(s, nullptr, nullptr, nullptr) != nullptr;
  return _Islev(a);
}
"""


class AdDenetimiTest(unittest.TestCase):
    def test_ayrilmis_bicimde_bildirilen_her_ad_bulunur(self):
        with tempfile.TemporaryDirectory() as d:
            kok = pathlib.Path(d)
            for klasor in ["app/a", "sunucu", "telvora/src", "tests/t"]:
                (kok / klasor).mkdir(parents=True)
                (kok / klasor / "x.cpp").write_text(KAYNAK, encoding="utf-8")
            kod, cikti = calistir(kok)
            self.assertEqual(kod, 1)
            for klasor in ["app/a", "sunucu", "telvora/src", "tests/t"]:
                bulunan = sorted(s.split("reserved name ")[1] for s in cikti.splitlines() if s.startswith(klasor))
                self.assertEqual(bulunan, ["_Gizli", "_Islev", "_KOTU_MAKRO", "_Renk", "cift__islev", "ikili__yapi",
                                           "iyi__makro"], cikti)
            self.assertIn("app/a/x.cpp:5: reserved name _Gizli", cikti)

    def test_gercek_agac_temiz(self):
        kod, cikti = calistir(DEPO)
        self.assertEqual((kod, cikti), (0, ""))


if __name__ == "__main__":
    unittest.main()
