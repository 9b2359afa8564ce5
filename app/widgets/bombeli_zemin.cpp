/*
 * Paints a domed panel from layered gradients and maps audio formats to base colours. The
 * constructor nests two layouts without margins, so a rounded container fills the panel and the
 * content fills the container. Painting goes from bottom to top inside one rounded clip: diagonal
 * gradient, thin edge, highlight, then shade.
 */
#include "widgets/bombeli_zemin.h"

#include "widgets/cizim_yardimcilari.h"

#include <QHash>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace kavilo {

QColor sesUzantiRengi(const QString &uzantiVeyaAd) {
  QString uzanti = uzantiVeyaAd;
  const qsizetype nokta = uzanti.lastIndexOf(QLatin1Char('.'));
  // Keeps the text from the last dot on, so "a.b.MP3" ends as "mp3"; text without a dot is taken
  // whole.
  if (nokta >= 0)
    uzanti = uzanti.mid(nokta);
  uzanti = uzanti.toLower().remove(QLatin1Char('.'));
  static const QHash<QString, QRgb> tablo = [] {
    QHash<QString, QRgb> t;
    auto ekle = [&t](std::initializer_list<const char *> adlar, QRgb renk) {
      for (const char *a : adlar)
        t.insert(QString::fromLatin1(a), renk);
    };
    ekle({"mp3"}, 0xFFD81B60);
    ekle({"m4a", "aac", "m4b"}, 0xFF8E24AA);
    ekle({"wav", "wave", "aif", "aiff"}, 0xFF1E88E5);
    ekle({"flac", "alac"}, 0xFF00897B);
    ekle({"ogg", "oga", "opus"}, 0xFF43A047);
    ekle({"amr", "3gp", "awb"}, 0xFFF4511E);
    ekle({"wma"}, 0xFF6D4C41);
    ekle({"mid", "midi"}, 0xFF546E7A);
    return t;
  }();
  return QColor::fromRgba(tablo.value(uzanti, 0xFF5E35B1));
}

BombeliZemin::BombeliZemin(QColor taban, QWidget *icerik, std::optional<qreal> koseYaricapi, QWidget *ust)
    : QWidget(ust), taban_(std::move(taban)), yaricap_(koseYaricapi.value_or(0)), icerik_(icerik) {
  auto *kap = new widgets::YuvarlakKap(yaricap_, this);
  auto *duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(0, 0, 0, 0);
  duzen->addWidget(kap);
  auto *icDuzen = new QVBoxLayout(kap);
  icDuzen->setContentsMargins(0, 0, 0, 0);
  // Adding the content to this layout makes `kap` its Qt parent, so it is deleted along with the
  // panel.
  if (icerik_)
    icDuzen->addWidget(icerik_);
}

void BombeliZemin::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF alan = rect();
  QPainterPath yol;
  yol.addRoundedRect(alan, yaricap_, yaricap_);
  p.setClipPath(yol);

  QLinearGradient capraz(alan.topLeft(), alan.bottomRight());
  capraz.setColorAt(0.0, widgets::karistir(taban_, Qt::white, 0.16));
  capraz.setColorAt(0.42, taban_);
  capraz.setColorAt(1.0, widgets::karistir(taban_, Qt::black, 0.5));
  p.fillRect(alan, capraz);
  const qreal kalinlik = 0.8;
  // A pen is centred on its path, so the edge is inset by half its width to lie wholly inside the
  // clip. The corner radius shrinks by the same 0.4, from 12 to 11.6 for example, and stops at 0
  // for square corners.
  const QRectF kenar = alan.adjusted(kalinlik / 2, kalinlik / 2, -kalinlik / 2, -kalinlik / 2);
  p.setPen(QPen(widgets::opakligiyla(Qt::white, 0.14), kalinlik));
  p.setBrush(Qt::NoBrush);
  const qreal r = std::max<qreal>(0, yaricap_ - kalinlik / 2);
  p.drawRoundedRect(kenar, r, r);

  // highlight centred at (−0.55, −0.7) of the area, radius 0.95 of its shorter side
  const QPointF merkez(alan.center().x() - 0.55 * alan.width() / 2, alan.center().y() - 0.7 * alan.height() / 2);
  // In an area of 200x100 the centre falls at (45, 15) and the radius is 95.
  QRadialGradient isik(merkez, 0.95 * std::min(alan.width(), alan.height()));
  isik.setColorAt(0.0, QColor(255, 255, 255, 0x47));
  isik.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.fillRect(alan, isik);

  // The shade starts at mid-height. Above that the gradient continues its first colour, which is
  // fully transparent, so the upper half stays as it was.
  QLinearGradient golge(QPointF(alan.center().x(), alan.center().y()), QPointF(alan.center().x(), alan.bottom()));
  golge.setColorAt(0.0, QColor(0, 0, 0, 0));
  golge.setColorAt(1.0, QColor(0, 0, 0, 0x40));
  p.fillRect(alan, golge);
}

} // namespace kavilo
