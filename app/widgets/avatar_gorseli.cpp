#include "widgets/avatar_gorseli.h"

#include "widgets/emoji_parcalari.h"
#include "widgets/tema_renkleri.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace kavilo {

namespace {

// The first `adet` grapheme clusters of `metin`.
QString _ilkKarakterler(const QString &metin, int adet) {
  const QList<qsizetype> sinirlar = karakterSinirlari(metin);
  if (sinirlar.isEmpty())
    return {};
  return metin.left(sinirlar.value(adet - 1, sinirlar.last()));
}

// Decoded photos by path, modification time, size and decoded size; at most about 8 MB.
QCache<QString, QImage> &_fotolar() {
  static QCache<QString, QImage> c(8 * 1024);
  return c;
}

} // namespace

namespace detail {

QString basHarfleri(const QString &ad) {
  static const QRegularExpression bosluk(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList parcalar = ad.trimmed().split(bosluk, Qt::SkipEmptyParts);
  if (parcalar.isEmpty())
    return QStringLiteral("?");
  if (parcalar.size() == 1)
    return _ilkKarakterler(parcalar.first(), 2).toUpper();
  return (_ilkKarakterler(parcalar.first(), 1) + _ilkKarakterler(parcalar.last(), 1)).toUpper();
}

} // namespace detail

AvatarGorseli::AvatarGorseli(QString fotoYolu, QString ad, qreal cap, QWidget *ust)
    : QWidget(ust), basHarfler_(detail::basHarfleri(ad)), cap_(cap) {
  const QFileInfo bilgi(fotoYolu);
  if (!fotoYolu.isEmpty() && bilgi.isFile()) {
    const int hedef = static_cast<int>(std::ceil(cap_ * 3));
    // Lists make the same people's avatars again and again: a decoded photo is kept while
    // its file's size and modification time stay the same.
    const QString anahtar = fotoYolu + u'|' + QString::number(bilgi.lastModified().toMSecsSinceEpoch()) + u'|' +
                            QString::number(bilgi.size()) + u'|' + QString::number(hedef);
    if (const QImage *kayitli = _fotolar().object(anahtar)) {
      foto_ = *kayitli;
    } else {
      QImageReader okuyucu(fotoYolu);
      okuyucu.setAutoTransform(true);
      // a photo far larger than the circle is decoded at a reduced size
      const QSize kaynak = okuyucu.size();
      if (kaynak.isValid() && std::min(kaynak.width(), kaynak.height()) > hedef)
        okuyucu.setScaledSize(kaynak.scaled(hedef, hedef, Qt::KeepAspectRatioByExpanding));
      foto_ = okuyucu.read();
      if (!foto_.isNull())
        _fotolar().insert(anahtar, new QImage(foto_), std::max<qsizetype>(1, foto_.sizeInBytes() / 1024));
    }
  }
  const int kenar = static_cast<int>(std::ceil(cap_));
  setFixedSize(kenar, kenar);
  setAccessibleName(ad);
}

QSize AvatarGorseli::sizeHint() const { return size(); }

void AvatarGorseli::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ApplicationPaletteChange)
    update();
}

void AvatarGorseli::paintEvent(QPaintEvent *) {
  const Tema &t = widgets::tema();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF daire((width() - cap_) / 2, (height() - cap_) / 2, cap_, cap_);
  QPainterPath yol;
  yol.addEllipse(daire);
  p.fillPath(yol, widgets::enYuksekYuzey(t));
  if (!foto_.isNull()) {
    // cover: the shorter side fills the diameter, the rest is cut off evenly
    const QSizeF boyut = QSizeF(foto_.size()).scaled(daire.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF hedef(daire.center() - QPointF(boyut.width() / 2, boyut.height() / 2), boyut);
    p.save();
    p.setClipPath(yol);
    p.drawImage(hedef, foto_);
    p.restore();
  } else {
    QFont yazi;
    yazi.setFamilies(SakinYuzey::yaziAileleri());
    yazi.setPixelSize(std::max(1, static_cast<int>(std::lround(0.36 * cap_))));
    yazi.setWeight(QFont::Bold);
    p.setFont(yazi);
    p.setPen(widgets::yuzeyUstuIkincil(t));
    p.drawText(daire, Qt::AlignCenter | Qt::TextSingleLine, basHarfler_);
  }
  SakinYuzey::kenarCiz(p, daire, cap_ / 2, SakinYuzey::kenar(t));
}

} // namespace kavilo
