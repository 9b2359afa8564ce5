/*
 * Shows the casting state as a small dark pill and keeps it centred in a strip across the top of
 * the parent. The pill reads everything from YayinServisi in tazele(), which runs on the service's
 * change signal, on progress and once at construction; its buttons start service tasks and wait
 * for those signals instead of changing the pill themselves. tazele() ends with boyutDegisti, on
 * which the strip measures the pill again and cuts its own mask to the pill's outline. A click on
 * the pill's body opens the menu through the callbacks given at construction.
 */
#include "widgets/yayin/yayin_hapi.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/yayin/yayin_dugmeleri.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace kavilo {

namespace {

const QString kHapBileseni = QStringLiteral("YayinHapi");
const QColor kTuruncu(0xFF, 0x98, 0x00);

} // namespace

YayinHapi::YayinHapi(std::function<QWidget *()> baglam, std::function<void(QWidget *)> menuAc, QWidget *ust)
    : QWidget(ust), baglam_(std::move(baglam)), menuAc_(std::move(menuAc)) {
  setObjectName(QStringLiteral("yayin_hapi"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(14, 4, 6, 4);
  h->setSpacing(6);
  halka_ = new IlerlemeHalkasi(16, 2, Qt::white, this);
  halka_->setObjectName(QStringLiteral("yayin_hapi_halka"));
  simge_ = new QLabel(this);
  simge_->setObjectName(QStringLiteral("yayin_hapi_simge"));
  simge_->setFixedSize(18, 18);
  etiket_ = new QLabel(this);
  etiket_->setObjectName(QStringLiteral("yayin_hapi_etiket"));
  etiket_->setTextFormat(Qt::PlainText);
  etiket_->setStyleSheet(QStringLiteral("color:white;"));
  etiket_->setMaximumWidth(kEtiketGenisligi);
  oynat_ = yayinDugmesi(this, QStringLiteral("yayin_duraklat"), YayinIkonu::duraklat, Qt::white, 32);
  beklet_ = yayinDugmesi(this, QStringLiteral("yayin_beklet"), YayinIkonu::durdur, Qt::white, 32);
  // Takes the place of the hold button while casting is on hold, so the content does not run into
  // the rounded end.
  bosluk_ = new QWidget(this);
  bosluk_->setFixedWidth(10);
  h->addWidget(halka_);
  h->addWidget(simge_);
  h->addWidget(etiket_);
  h->addWidget(oynat_);
  h->addWidget(beklet_);
  h->addWidget(bosluk_);
  auto &s = YayinServisi::ornek();
  // The capture refers to the service object itself, not to the local name `s`, so it stays valid
  // after the constructor returns.
  connect(oynat_, &QToolButton::clicked, this, [&s] { arkaPlandaBaslat(s.oynatDuraklat(), kHapBileseni); });
  connect(beklet_, &QToolButton::clicked, this, [&s] { arkaPlandaBaslat(s.beklet(), kHapBileseni); });
  connect(&s, &YayinServisi::degisti, this, &YayinHapi::tazele);
  ilerlemeAboneligi_ = s.ilerleme.dinle(this, [this](const std::optional<int> &) { tazele(); });
  tazele();
}

void YayinHapi::tazele() {
  const auto &s = YayinServisi::ornek();
  const bool var = s.cihaz() != nullptr;
  if (!var) {
    setVisible(false);
    // Also sent when hiding: the strip must drop its mask and let the mouse through.
    emit boyutDegisti();
    return;
  }
  if (s.durum() == YayinDurumu::yukleniyor)
    gosterge_ = QStringLiteral("yukleniyor");
  else if (s.durum() == YayinDurumu::hata)
    gosterge_ = QStringLiteral("hata");
  else
    gosterge_ = QStringLiteral("bagli");
  halka_->setVisible(gosterge_ == QLatin1String("yukleniyor"));
  simge_->setVisible(gosterge_ != QLatin1String("yukleniyor"));
  const bool hata = gosterge_ == QLatin1String("hata");
  simge_->setPixmap(
      yayinIkonu(hata ? YayinIkonu::hata : YayinIkonu::yayinBagli, hata ? kTuruncu : QColor(Qt::white), 18)
          .pixmap(18, 18));
  // Gives the icon's colour as text, since it cannot be read back easily from the pixmap.
  simge_->setProperty("renk", hata ? kTuruncu.name() : QColor(Qt::white).name());
  const std::optional<int> yuzde = s.ilerleme.deger();
  // While a preparation percentage is known it replaces the device's name. etiketMetni_ keeps the
  // full text; the label gets a one-line, shortened copy.
  etiketMetni_ =
      yuzde ? AppL10n::t(QStringLiteral("yayin_hazirlaniyor"), {{QStringLiteral("yuzde"), QString::number(*yuzde)}})
            : s.cihazAdi();
  // One line: line breaks of a name from the network become blanks.
  QString tek = etiketMetni_;
  tek.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  etiket_->setText(etiket_->fontMetrics().elidedText(tek, Qt::ElideRight, kEtiketGenisligi));
  etiket_->setToolTip(QString());
  oynat_->setVisible(s.videoAcik());
  oynatDuraklatAyarla(oynat_, s.duraklatildi(), Qt::white);
  beklet_->setVisible(!s.beklemede());
  bosluk_->setVisible(s.beklemede());
  // Without a parent, making the pill visible would open it as a window of its own.
  if (parentWidget())
    setVisible(true);
  adjustSize();
  emit boyutDegisti();
}

void YayinHapi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  // One pixel is left free all round, which gives the shadow, drawn first and one pixel lower,
  // room below the pill.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.drawRoundedRect(r.translated(0, 1), r.height() / 2, r.height() / 2);
  p.setBrush(QColor(0, 0, 0, int(0.78 * 255)));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void YayinHapi::mouseReleaseEvent(QMouseEvent *e) {
  // Letting go outside the pill cancels the click.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
    return;
  // Asked at click time, so the menu opens on the widget that is current then; without a callback,
  // or if it returns null, the pill itself serves.
  QWidget *b = baglam_ ? baglam_() : nullptr;
  if (menuAc_)
    menuAc_(b ? b : this);
}

YayinHapiSeridi::YayinHapiSeridi(std::function<QWidget *()> baglam, std::function<void(QWidget *)> menuAc, QWidget *ust)
    : QWidget(ust) {
  setObjectName(QStringLiteral("yayin_hapi_seridi"));
  setAttribute(Qt::WA_TranslucentBackground);
  hap_ = new YayinHapi(std::move(baglam), std::move(menuAc), this);
  connect(hap_, &YayinHapi::boyutDegisti, this, &YayinHapiSeridi::yerlestir);
  // `ust` must not be null. The filter is needed because a child is not told when its parent's
  // size changes, and the strip's width follows the parent's.
  ust->installEventFilter(this);
  yerlestir();
  show();
}

void YayinHapiSeridi::yerlestir() {
  if (!parentWidget())
    return;
  setGeometry(0, kUstBosluk, parentWidget()->width(), kYukseklik);
  // At least two pixels stay free above and below the pill, and a pill wider than the parent is
  // cut to its width.
  const QSize b = hap_->sizeHint().boundedTo(QSize(width(), kYukseklik - 4));
  hap_->setGeometry((width() - b.width()) / 2, (kYukseklik - b.height()) / 2, b.width(), b.height());
  // Only the pill's stadium takes clicks; with no TV nothing does.
  const QRect g = hap_->geometry();
  const int c = g.height();
  // isHidden() and not isVisible(): the constructor lays out before the strip is shown, when a
  // pill that is meant to be seen does not yet count as visible.
  if (!hap_->isHidden() && c > 0) {
    // A rectangle between two circles. A pill at 120, 160 wide and 36 high, gives a rectangle from
    // 138, 124 wide, and circles starting at 120 and 244; right() is the last pixel inside, hence
    // the + 1.
    QRegion r(QRect(g.left() + c / 2, g.top(), std::max(0, g.width() - c), c));
    r += QRegion(QRect(g.left(), g.top(), c, c), QRegion::Ellipse);
    r += QRegion(QRect(g.right() - c + 1, g.top(), c, c), QRegion::Ellipse);
    setMask(r);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
  } else {
    // With no pill to outline, the strip lets all mouse input through to what lies under it.
    clearMask();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }
}

bool YayinHapiSeridi::eventFilter(QObject *o, QEvent *e) {
  if (o == parent() && e->type() == QEvent::Resize)
    yerlestir();
  // The event is only observed; the parent still handles its own resize.
  return QWidget::eventFilter(o, e);
}

} // namespace kavilo
