#include "servisler/lan/lan_sunucu_erisimi.h"

#include "platform/uygulama_klasorleri.h"
#include "servisler/senkron/senkron_sunucu_cekirdegi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace kavilo::lan_erisim {

using lan_kural::IzinBaglami;

namespace {

// The canonical form of an existing path; "" when it does not exist.
QString kanonik(const QString &yol) { return QFileInfo(yol).canonicalFilePath(); }

} // namespace

QCoro::Task<IzinBaglami> izinBaglamiOku(Veritabani &db, QString token, bool albumlerle) {
  QCoro::Task<std::optional<Cihaz>> cihazOkuma = db.cihazlar().cihazGetirByToken(token);
  std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);
  QCoro::Task<IzinBaglami> okuma = ::kavilo::izinBaglamiOku(db, std::move(cihaz), albumlerle);
  co_return co_await std::move(okuma);
}

std::optional<QString> sunulabilirDosyaYolu(const IzinBaglami &b, const Oge &oge,
                                            const std::optional<QString> &eslesmeKoku) {
  if (!oge.cihazId.isEmpty() || oge.silindi)
    return std::nullopt;
  const auto y = OgeSorgulari::yerelDosyaYolu(oge);
  if (!y)
    return std::nullopt;
  const QString k = kanonik(*y);
  if (k.isEmpty() || !QFileInfo(k).isFile())
    return std::nullopt;
  QStringList kokler;
  for (const Klasor &kl : b.klasorler)
    kokler << kanonik(kl.yol);
  if (eslesmeKoku && !eslesmeKoku->trimmed().isEmpty())
    kokler << kanonik(*eslesmeKoku);
  kokler.removeAll(QString());
  if (std::none_of(kokler.begin(), kokler.end(), [&](const QString &kok) { return lan_kural::yolIcinde(kok, k); }))
    return std::nullopt;
  return k;
}

std::optional<QString> sunulabilirThumbnailYolu(const Oge &oge) {
  if (oge.thumbnailYolu.isEmpty())
    return std::nullopt;
  const QString kok = kanonik(klasorler::destek() + QStringLiteral("/thumbs"));
  const QString yol = kanonik(oge.thumbnailYolu);
  if (kok.isEmpty() || yol.isEmpty() || !lan_kural::yolIcinde(kok, yol) || !QFileInfo(yol).isFile())
    return std::nullopt;
  return yol;
}

} // namespace kavilo::lan_erisim
