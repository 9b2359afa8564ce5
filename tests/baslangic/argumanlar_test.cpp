// The command line as the start reads it: one table, with the files that "exist" given
// by the table so that nothing touches the disk.

#include "baslangic/uygulama_baslangici.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace kavilo;

namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and consist
// of letters, digits and underscores.
struct Durum {
  const char *ad;
  QStringList argumanlar;
  BaslangicArgumanlari beklenen;
};

// GoogleTest finds this by argument type and shows the row's name in a failure in place of a dump
// of its bytes.
void PrintTo(const Durum &d, std::ostream *os) { *os << d.ad; }

// Start folder /bas; these absolute paths name files, "/bas/klasor" is a folder.
const QSet<QString> kDosyalar = {"/bas/a.jpg", "/bas/b.png", "/abs/c.mp4", "/bas/Ali", "/bas/alt/d.pdf"};

// Builds the expected result; defaults stand for options not given. The three flags are
// positional, so swapping two compiles without complaint.
BaslangicArgumanlari b(QStringList yollar, QString kisi = {}, bool hemen = false, bool kisiye = false,
                       bool gizli = false) {
  BaslangicArgumanlari a;
  a.yollar = std::move(yollar);
  a.kisi = std::move(kisi);
  a.hemen = hemen;
  a.kisiye = kisiye;
  a.gizli = gizli;
  return a;
}

class ArgumanTablosu : public ::testing::TestWithParam<Durum> {};

// Comparing field by field makes a failure name the value that differs.
TEST_P(ArgumanTablosu, OkunanDegerler) {
  const Durum &d = GetParam();
  const BaslangicArgumanlari a =
      argumanlariOku(d.argumanlar, "/bas", [](const QString &yol) { return kDosyalar.contains(yol); });
  EXPECT_EQ(a.yollar, d.beklenen.yollar);
  EXPECT_EQ(a.kisi, d.beklenen.kisi);
  EXPECT_EQ(a.hemen, d.beklenen.hemen);
  EXPECT_EQ(a.kisiye, d.beklenen.kisiye);
  EXPECT_EQ(a.gizli, d.beklenen.gizli);
}

// The rows with a value after --kisi belong together: the value becomes the name and sets kisiye,
// yet it is also tested as a path. "Veli" is not in kDosyalar and stays a name, while "Ali"
// resolves to /bas/Ali and appears in both places. A --kisi without a value leaves both fields
// unset, and of several names the last one counts.
INSTANTIATE_TEST_SUITE_P(
    Baslangic, ArgumanTablosu,
    ::testing::Values(
        Durum{"bos", {}, b({})},
        Durum{"goreliVeMutlakYollarSiraylaMutlakOlur",
              {"a.jpg", "/abs/c.mp4", "alt/d.pdf"},
              b({"/bas/a.jpg", "/abs/c.mp4", "/bas/alt/d.pdf"})},
        Durum{"klasorEksikDosyaVeBosArgumanDusurulur", {"klasor", "yok.jpg", "", "b.png"}, b({"/bas/b.png"})},
        Durum{"kisiSonrakiArgumaniAlir", {"a.jpg", "--kisi", "Veli"}, b({"/bas/a.jpg"}, "Veli", false, true)},
        Durum{"kisiSondaIseKimseyiAdlandirmaz", {"a.jpg", "--kisi"}, b({"/bas/a.jpg"})},
        Durum{"kisiEsittirBosIseKisiyeDeYok", {"a.jpg", "--kisi="}, b({"/bas/a.jpg"})},
        Durum{"kisiEsittirAd", {"--kisi=Ayşe Nur", "b.png"}, b({"/bas/b.png"}, "Ayşe Nur", false, true)},
        Durum{"sonrakiKisiEsittirKazanir", {"--kisi", "A", "--kisi=B"}, b({}, "B", false, true)},
        Durum{"sonrakiKisiKazanir", {"--kisi=B", "--kisi", "A"}, b({}, "A", false, true)},
        Durum{"kisiAdiDosyaIseHemAdHemYol", {"--kisi", "Ali"}, b({"/bas/Ali"}, "Ali", false, true)},
        Durum{"hemenVeKisiye", {"--hemen", "a.jpg", "--kisiye"}, b({"/bas/a.jpg"}, {}, true, true)},
        Durum{"gizliVeBilinmeyenSecenekler",
              {"--gizli", "--ac", "a.jpg", "-x", "--kisiler"},
              b({"/bas/a.jpg"}, {}, false, false, true)},
        Durum{"tireIleBaslayanYolSayilmaz", {"-a.jpg"}, b({})}),
    [](const ::testing::TestParamInfo<Durum> &i) { return std::string(i.param.ad); });

} // namespace
