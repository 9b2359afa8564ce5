/*
 * Decides which file or thumbnail of an item may be handed out, by comparing canonical paths with
 * canonical roots, so that a link inside a watched folder cannot lead out of it. The permission
 * context read for a token supplies the active folders that serve as roots, and the pairing root
 * joins them when set. One route resolves the whole file path on each call; the other, for many
 * requests on one context, resolves roots once and remembers each item's folder.
 */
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
  // The qualified name picks the function of the outer namespace, which takes the device; an
  // unknown token reaches it as an empty optional.
  QCoro::Task<IzinBaglami> okuma = ::kavilo::izinBaglamiOku(db, std::move(cihaz), albumlerle);
  co_return co_await std::move(okuma);
}

std::optional<QString> sunulabilirDosyaYolu(const IzinBaglami &b, const Oge &oge,
                                            const std::optional<QString> &eslesmeKoku) {
  // An empty device id marks a local row; rows kept for other devices' items stop here.
  if (!oge.cihazId.isEmpty() || oge.silindi)
    return std::nullopt;
  const auto y = OgeSorgulari::yerelDosyaYolu(oge);
  if (!y)
    return std::nullopt;
  const QString k = kanonik(*y);
  // The canonical path is empty for a missing file, and a folder is refused too.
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

KanonikYollar::KanonikYollar(const IzinBaglami &b, const std::optional<QString> &eslesmeKoku) {
  const QString destek = klasorler::destek();
  onbellekKlasoru_ = destek.isEmpty() ? QString() : destek + QStringLiteral("/uzak_medya");
  for (const Klasor &kl : b.klasorler)
    kokler_ << kanonik(kl.yol);
  if (eslesmeKoku && !eslesmeKoku->trimmed().isEmpty())
    kokler_ << kanonik(*eslesmeKoku);
  // A root that does not exist became "". Left in the list, it would be a prefix of every path and
  // let any absolute path through icinde().
  kokler_.removeAll(QString());
}

bool KanonikYollar::icinde(const QString &yol) const {
  // Canonical paths: no "." or ".." components, no doubled or trailing separator.
  return std::any_of(kokler_.begin(), kokler_.end(), [&](const QString &kok) {
    // The root "/" already ends in the separator, so the test below would look one character too
    // far. For other roots that test keeps to whole components: "/a/foto" holds "/a/foto/x.jpg"
    // but not "/a/foto2/x.jpg".
    if (kok == QStringLiteral("/"))
      return yol.startsWith(u'/');
    return yol.startsWith(kok) && (yol.size() == kok.size() || yol.at(kok.size()) == u'/');
  });
}

std::optional<QString> KanonikYollar::dosyaYolu(const Oge &oge) const {
  if (!oge.cihazId.isEmpty() || oge.silindi)
    return std::nullopt;
  const auto y = OgeSorgulari::yerelDosyaYolu(oge, onbellekKlasoru_);
  if (!y)
    return std::nullopt;
  const qsizetype bolu = y->lastIndexOf(u'/');
  const QString ad = bolu < 0 ? QString() : y->mid(bolu + 1);
  // The name is appended after the folder has been resolved, so ".." would climb out of it
  // unnoticed. A path without a folder part, such as "/x.jpg" (bolu is 0), is refused as well.
  if (bolu <= 0 || ad.isEmpty() || ad == QStringLiteral(".") || ad == QStringLiteral(".."))
    return std::nullopt;
  const QString klasor = y->left(bolu);
  QString k;
  bool var = false;
  {
    std::lock_guard kilit(kilit_);
    if (const auto i = klasorler_.constFind(klasor); i != klasorler_.constEnd()) {
      k = *i;
      var = true;
    }
  }
  if (!var) {
    // Resolved outside the lock, so a slow disk does not hold up other threads. Two threads may
    // resolve the same folder; the later insert just replaces the entry.
    k = kanonik(klasor);
    std::lock_guard kilit(kilit_);
    // Bounds the memory: once full, further folders are resolved on every call. Missing folders
    // are stored too, as "".
    if (klasorler_.size() < 65'536)
      klasorler_.insert(klasor, k);
  }
  if (k.isEmpty())
    return std::nullopt;
  const QString yol = k == QStringLiteral("/") ? u'/' + ad : k + u'/' + ad;
  if (!icinde(yol))
    return std::nullopt;
  return yol;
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
