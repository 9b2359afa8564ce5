// The language files built into the library: tr.json holds every key the code uses,
// en.json exactly the same keys, every other language a subset; all values are texts
// that show (none garbled).

#include "l10n/app_l10n.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QJsonObject oku(const QString &kod, std::string *hata) {
  QFile f(QStringLiteral(":/assets/l10n/") + kod + QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly)) {
    *hata = "dosya yok";
    return {};
  }
  QJsonParseError e{};
  const QJsonDocument belge = QJsonDocument::fromJson(f.readAll(), &e);
  if (e.error != QJsonParseError::NoError)
    *hata = e.errorString().toStdString();
  else if (!belge.isObject())
    *hata = "nesne değil";
  return belge.object();
}

// Keys as written, one per line: a key written twice is read once (the later text wins),
// so the earlier text is silently lost.
QStringList yazilanAnahtarlar(const QString &kod) {
  QFile f(QStringLiteral(":/assets/l10n/") + kod + QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  static const QRegularExpression desen(QStringLiteral(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*:)re"),
                                        QRegularExpression::MultilineOption);
  QStringList l;
  for (auto it = desen.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();)
    l << it.next().captured(1);
  return l;
}

QSet<QString> anahtarlar(const QJsonObject &o) {
  const QStringList l = o.keys();
  return {l.begin(), l.end()};
}

} // namespace

TEST(DilDosyalari, AnahtarlarTurkceListeyeUyarVeMetinlerSaglam) {
  std::string hata;
  const QJsonObject tr = oku("tr", &hata);
  ASSERT_EQ(hata, "");
  const QSet<QString> ana = anahtarlar(tr);
  ASSERT_FALSE(ana.isEmpty());
  for (const AppDil &d : AppDil::diller()) {
    const std::string kod = d.kod.toStdString();
    hata.clear();
    const QJsonObject o = oku(d.kod, &hata);
    ASSERT_EQ(hata, "") << kod;
    const QSet<QString> k = anahtarlar(o);
    const QStringList yazilan = yazilanAnahtarlar(d.kod);
    EXPECT_EQ(yazilan.size(), o.size()) << kod << ": bir anahtar iki kez yazılmış";
    if (d.kod == "en") {
      EXPECT_EQ(k, ana) << "en.json ile tr.json'un anahtarları farklı";
    }
    for (const QString &a : k)
      EXPECT_TRUE(ana.contains(a)) << kod << ": tr.json'da olmayan anahtar " << a.toStdString();
    for (auto it = o.begin(); it != o.end(); ++it) {
      EXPECT_TRUE(it.value().isString()) << kod << ": " << it.key().toStdString();
      EXPECT_FALSE(AppL10n::metinBozukMu(it.value().toString())) << kod << ": " << it.key().toStdString();
    }
  }
}

TEST(DilDosyalari, KodunKullandigiAnahtarlarVar) {
  // Known-folder labels and the theme pickers.
  const char *kullanilan[] = {"gezgin_kk_masaustu", "gezgin_kk_belgeler", "gezgin_indirilenler", "gezgin_kk_resimler",
                              "gezgin_kk_muzik",    "gezgin_kk_videolar", "tema_buton",          "ayarlar_tema_rengi",
                              "kurulum_tema_rengi", "tema_baslik_alta",   "tema_baslik_uste",    "kurulum_tema_sistem",
                              "kurulum_tema_acik",  "kurulum_tema_koyu"};
  std::string hata;
  const QJsonObject tr = oku("tr", &hata);
  for (const char *a : kullanilan)
    EXPECT_TRUE(tr.contains(QLatin1String(a))) << a;
}
