#pragma once

// Group states of the tests: keys from fixed seeds, members, signed versions.

#include "servisler/grup/grup_imza.h"
#include "servisler/grup/grup_modeli.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kavilo::test {

// The key of a seed of 32 equal bytes.
inline GrupAnahtari sabitAnahtar(char bayt) {
  return GrupImza::tohumdan(QString::fromLatin1(QByteArray(32, bayt).toBase64()));
}

inline GrupUyesiDurum ornekUye(const QString &c, const QString &r, const GrupAnahtari &a) {
  return {c, QStringLiteral("hesap-") + c, QStringLiteral("u") + c, QStringLiteral("Masa ") + c, r, a.acikAnahtar};
}

inline GrupDurumu ornekDurum(const QString &kume, qint64 surum, std::vector<GrupUyesiDurum> uyeler,
                             const QString &imzalayan, const QString &tur = QStringLiteral("aile")) {
  GrupDurumu d;
  d.kume = kume;
  d.surum = surum;
  d.ad = QStringLiteral("Aile");
  d.tur = tur;
  d.uyeler = std::move(uyeler);
  d.imzalayan = imzalayan;
  d.zaman = 1'700'000'000'000 + surum;
  return d;
}

// Read back as a receiver reads it (normalised, members in JSON order).
inline ImzaliGrupDurumu imzaliOrnek(const GrupDurumu &d, const GrupAnahtari &a) {
  ImzaliGrupDurumu i = GrupImza::imzalaEszamanli(d, a);
  return *ImzaliGrupDurumu::coz(i.json());
}

} // namespace kavilo::test
