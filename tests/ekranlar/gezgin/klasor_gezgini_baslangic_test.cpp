// The start page's rules: the fill colour and level of a drive, the Downloads folder and
// the sync folder's card in a temporary home, and the day-label groups of search results.

#include "destek/test_ortami.h"
#include "ekranlar/gezgin/klasor_gezgini_baslangic.h"
#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "l10n/app_l10n.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::gezgin;
using namespace Qt::StringLiterals;

// The colour and the fill level are checked apart: dolulukRengi takes the free fraction of a
// drive, doluluk takes free and total bytes and may return nothing.
TEST(KlasorGezginiBaslangic, DolulukRengiVeCubuk) {
  struct Renk {
    double bos;
    const char *renk;
  };
  // Both ends are flat: 0.0 and 0.2 give the same red, 0.8 and 1.0 the same green. Between them
  // each channel is blended, so 0.35, halfway from 0.2 to 0.5, has red (229 + 253) / 2 = 241,
  // which is f1.
  for (const Renk &r : {Renk{0.0, "#e53935"}, Renk{0.2, "#e53935"}, Renk{0.5, "#fdd835"}, Renk{0.8, "#43a047"},
                        Renk{1.0, "#43a047"}, Renk{0.35, "#f18935"}, Renk{0.65, "#a0bc3e"}}) {
    EXPECT_EQ(dolulukRengi(r.bos).name(), QString::fromLatin1(r.renk)) << r.bos;
    EXPECT_EQ(dolulukRengi(r.bos).alpha(), 255);
  }
  struct Durum {
    const char *ad;
    qint64 bos, toplam;
    bool var;
    double cubuk;
    int dolu, bosYuzde;
  };
  // Free space above the total counts as the total, and the bar still keeps a sliver of 0.02. The
  // two percentages are rounded separately: 1 of 200 free is 99.5 and 0.5, shown as 100 and 1, so
  // they need not add up to 100. A zero total or negative free space gives no value.
  for (const Durum &d :
       {Durum{"boşu toplamdan çok", 200, 100, true, 0.02, 0, 100}, Durum{"tam dolu", 0, 100, true, 1.0, 100, 0},
        Durum{"yarım yuvarlanır", 1, 200, true, 0.995, 100, 1}, Durum{"üçte bir", 1, 3, true, 2.0 / 3, 67, 33},
        Durum{"toplam yok", 50, 0, false, 0, 0, 0}, Durum{"eksi boş", -1, 100, false, 0, 0, 0}}) {
    SCOPED_TRACE(d.ad);
    const std::optional<Doluluk> x = doluluk(d.bos, d.toplam);
    ASSERT_EQ(x.has_value(), d.var);
    if (!x)
      continue;
    EXPECT_NEAR(x->cubuk, d.cubuk, 1e-9);
    EXPECT_EQ(x->doluYuzde, d.dolu);
    EXPECT_EQ(x->bosYuzde, d.bosYuzde);
  }
}

TEST(KlasorGezginiBaslangic, IndirilenlerVeEsitlemeKarti) {
  test::GeciciEv ev;
  // Asked before the folder exists and again after, so an answer kept from the first call would
  // fail the next check.
  EXPECT_FALSE(indirilenYol());
  const QString indir = ev.yol() + u"/Downloads"_s;
  ASSERT_TRUE(QDir().mkpath(indir));
  ASSERT_EQ(indirilenYol(), std::optional<QString>(indir));
  QDir().mkpath(ev.yol() + u"/Esitle"_s);
  // Differs from Downloads only in case, so it is a second folder only where the file system tells
  // case apart.
  QDir().mkpath(ev.yol() + u"/downloads"_s);
  struct Durum {
    const char *ad;
    std::optional<QString> esitleme;
    bool kart;
  };
  // The card needs an absolute path to an existing folder other than Downloads. "." exists but is
  // relative, and a trailing slash does not make Downloads a different folder.
  for (const Durum &d : {Durum{"ayar yok", std::nullopt, false}, Durum{"boş", u""_s, false},
                         Durum{"göreli", u"."_s, false}, Durum{"yok", ev.yol() + u"/Yok"_s, false},
                         Durum{"indirilenler", indir, false}, Durum{"indirilenler /", indir + u"/"_s, false},
                         Durum{"harf farkı başka klasör", ev.yol() + u"/downloads"_s, true},
                         Durum{"kendi klasörü", ev.yol() + u"/Esitle"_s, true}}) {
    EXPECT_EQ(esitlemeKartiGosterilir(d.esitleme, indirilenYol()), d.kart) << d.ad;
  }
  // Without a Downloads folder there is nothing to coincide with, so an existing folder is enough.
  EXPECT_TRUE(esitlemeKartiGosterilir(ev.yol() + u"/Esitle"_s, std::nullopt));
}

TEST(KlasorGezginiBaslangic, AramaGruplari) {
  // The expected keys hold Turkish month and day names, so the language must be set before
  // grouping.
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(u"tr"_s).value()));
  auto girdi = [](const QString &yol, QDate gun) {
    DosyaGirdi d;
    d.yol = yol;
    d.tarihMs = QDateTime(gun, QTime(12, 0)).toMSecsSinceEpoch();
    return d;
  };
  const std::vector<DosyaGirdi> sonuclar = {
      girdi(u"/r/2024/05-Pazar (Tatil)/a.jpg"_s, QDate(2024, 5, 5)),
      girdi(u"/r/x/b.jpg"_s, QDate(2024, 6, 1)),
      girdi(u"/r/2024/06-Pazartesi/c.jpg"_s, QDate(2024, 5, 6)), // no label: no group
      girdi(u"/r/2025/12-Cuma (Düğün)/alt/d.jpg"_s, QDate(2025, 12, 12)),
      girdi(u"/r/2024/05-Pazar (Tatil)/e.jpg"_s, QDate(2024, 5, 5)),
  };
  const std::vector<AramaGrubu> g = aramaGrupla(sonuclar, fsGunEtiketi);
  struct Beklenen {
    const char *anahtar;
    std::vector<const char *> adlar;
  };
  // The 2025 group leads although its file is fourth in the input, and d.jpg gets its label from a
  // folder two levels up. Files without a label share "~diger", which stays last even though b.jpg
  // is newer than the Tatil files. Inside a group the input order holds.
  const std::vector<Beklenen> beklenen = {
      {"Düğün|12 Aralık 2025 Cuma", {"d.jpg"}},
      {"Tatil|05 Mayıs 2024 Pazar", {"a.jpg", "e.jpg"}},
      {"~diger", {"b.jpg", "c.jpg"}},
  };
  ASSERT_EQ(g.size(), beklenen.size());
  for (std::size_t i = 0; i < g.size(); ++i) {
    EXPECT_EQ(g[i].anahtar, QString::fromUtf8(beklenen[i].anahtar));
    std::vector<QString> adlar;
    for (const DosyaGirdi &d : g[i].sonuclar)
      adlar.push_back(sonParca(d.yol));
    std::vector<QString> b;
    for (const char *a : beklenen[i].adlar)
      b.push_back(QString::fromUtf8(a));
    EXPECT_EQ(adlar, b) << i;
  }
  // No results means no groups at all, not an empty "~diger".
  EXPECT_TRUE(aramaGrupla({}, fsGunEtiketi).empty());
}

TEST(KlasorGezginiBaslangic, SurucuBasligi) {
  struct Durum {
    const char *kok, *etiket, *baslik;
  };
  // A label goes on a line above the path; one of spaces only counts as missing.
  for (const Durum &d : {Durum{"/", "", "/"}, Durum{"/mnt/veri", "", "/mnt/veri"},
                         Durum{"/media/u/YEDEK", "YEDEK", "YEDEK\n/media/u/YEDEK"}, Durum{"/mnt/x", "  ", "/mnt/x"},
                         Durum{"/", "Sistem", "Sistem\n/"}}) {
    Surucu s;
    s.kok = QString::fromUtf8(d.kok);
    s.etiket = QString::fromUtf8(d.etiket);
    EXPECT_EQ(surucuBasligi(s), QString::fromUtf8(d.baslik)) << d.kok;
  }
  // The label comes through from the mount table.
  BagliBirim b;
  // The trailing slash is gone from the title expected below.
  b.kok = u"/media/u/YEDEK/"_s;
  b.tur = u"vfat"_s;
  b.aygit = u"/dev/sdb1"_s;
  b.etiket = u"YEDEK"_s;
  const QList<Surucu> l = suruculeriSec({b});
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(surucuBasligi(l[0]), u"YEDEK\n/media/u/YEDEK"_s);
}
