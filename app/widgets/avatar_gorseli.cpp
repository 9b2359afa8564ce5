#include "widgets/avatar_gorseli.h"

#include "widgets/emoji_parcalari.h"

#include <QRegularExpression>

namespace kavilo {

namespace {

// The first `adet` grapheme clusters of `metin`.
QString _ilkKarakterler(const QString &metin, int adet) {
  const QList<qsizetype> sinirlar = karakterSinirlari(metin);
  if (sinirlar.isEmpty())
    return {};
  return metin.left(sinirlar.value(adet - 1, sinirlar.last()));
}

} // namespace

namespace detail {

QString _basHarfler(const QString &ad) {
  static const QRegularExpression bosluk(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList parcalar = ad.trimmed().split(bosluk, Qt::SkipEmptyParts);
  if (parcalar.isEmpty())
    return QStringLiteral("?");
  if (parcalar.size() == 1)
    return _ilkKarakterler(parcalar.first(), 2).toUpper();
  return (_ilkKarakterler(parcalar.first(), 1) + _ilkKarakterler(parcalar.last(), 1)).toUpper();
}

} // namespace detail

} // namespace kavilo
