#pragma once

// A watched folder with item rows on a real database in a home of the test's own, for
// the tests of the date tree, the folder catalogue, the album folders and the recovery
// scan.

#include "destek/test_ortami.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kavilo::test {

inline void dosyaYaz(const QString &yol, const QByteArray &veri = "x") {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << yol.toStdString();
  ASSERT_EQ(f.write(veri), veri.size());
}

inline QByteArray dosyaOku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `kok` (links included, not followed), relative, sorted.
inline QStringList agactakiDosyalar(const QString &kok) {
  QStringList l;
  const QDir d(kok);
  for (const QString &ad : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString yol = kok + u'/' + ad;
    if (QFileInfo(yol).isDir() && !QFileInfo(yol).isSymLink()) {
      for (const QString &alt : agactakiDosyalar(yol))
        l << ad + u'/' + alt;
    } else {
      l << ad;
    }
  }
  l.sort();
  return l;
}

struct IzlenenKlasor {
  GeciciEv ev;
  Veritabani db;
  QString kok;
  Klasor klasor;

  explicit IzlenenKlasor(bool kategorize = true, bool otomatik = false, const QString &ad = QStringLiteral("Foto")) {
    kok = ev.yol() + u'/' + ad;
    QDir().mkpath(kok);
    klasor = ekle(kok, kategorize, otomatik);
  }

  Klasor ekle(const QString &yol, bool kategorize, bool otomatik) {
    KlasorlerCompanion c = KlasorlerCompanion::insert(yol);
    c.kategorizeEt = kategorize;
    c.otomatikSiniflandir = otomatik;
    tamamla(db.klasorler().klasorEkle(c));
    for (const Klasor &k : tamamla(db.klasorler().tumKlasorler()))
      if (k.yol == yol)
        return k;
    ADD_FAILURE() << "klasör satırı yok";
    return {};
  }

  // A file below the folder with its row (the capture date given, a local item).
  QString oge(const QString &goreli, const QDateTime &tarih, const QByteArray &veri = "x",
              const QString &klasorYolu = {}) {
    const QString k = klasorYolu.isEmpty() ? kok : klasorYolu;
    const QString yol = k + u'/' + goreli;
    dosyaYaz(yol, veri);
    const QString uuid = OgeSorgulari::yerelUuidAdayi(yol, 0);
    OgelerCompanion c = OgelerCompanion::insert(uuid, k, QFileInfo(yol).fileName(), QStringLiteral("resim"), tarih,
                                                QDateTime::currentDateTime());
    c.goreliYol = goreli;
    c.boyut = veri.size();
    tamamla(db.ogeler().ogeKaydet(c));
    return uuid;
  }

  Oge satir(const QString &uuid) {
    const std::optional<Oge> o = tamamla(db.ogeler().ogeGetir(uuid));
    EXPECT_TRUE(o.has_value());
    return o.value_or(Oge{});
  }

  QStringList dosyalar() const { return agactakiDosyalar(kok); }
};

} // namespace kavilo::test
