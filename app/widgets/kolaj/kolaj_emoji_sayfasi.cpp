#include "widgets/kolaj/kolaj_emoji_sayfasi.h"

#include "turev/kolaj/kolaj_emojileri.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFuture>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace kavilo {

namespace {

constexpr int kAtlasSutunu = 12;

// The emoji drawn ahead: for which scale and pen, the worker's result until it is taken.
struct EmojiOnHazirligi {
  qreal dpr = 0;
  QRgb renk = 0;
  QFuture<QImage> is;
  QImage atlas;
  QFuture<QImage> onceki;  // one replaced while it still ran
  bool ekranHazir = false; // the screen's thread has drawn an emoji too
};

EmojiOnHazirligi &emojiOnHazirligi() {
  static EmojiOnHazirligi h;
  return h;
}

const QImage *hazirEmojiAtlasi(qreal dpr, QColor renk) {
  EmojiOnHazirligi &h = emojiOnHazirligi();
  if (h.dpr != dpr || h.renk != renk.rgba())
    return nullptr;
  if (h.atlas.isNull() && h.is.isValid() && h.is.isFinished()) {
    h.atlas = h.is.result();
    h.is = {};
  }
  return h.atlas.isNull() ? nullptr : &h.atlas;
}

class EmojiHucresi final : public QAbstractButton {
public:
  EmojiHucresi(int sira, const QString &emoji, QWidget *ust) : QAbstractButton(ust), sira_(sira) {
    setText(emoji);
    setAccessibleName(emoji);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(KolajEmojiSayfasi::kHucre, KolajEmojiSayfasi::kHucre);
    setFont(KolajEmojiSayfasi::emojiFontu());
    setAttribute(Qt::WA_Hover);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
      QPainterPath yol;
      yol.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
      QColor c = palette().color(QPalette::WindowText);
      c.setAlphaF(isDown() ? 0.16 : 0.08);
      p.fillPath(yol, c);
    }
    const QColor kalem = palette().color(QPalette::WindowText);
    p.setPen(kalem);
    if (const QImage *a = hazirEmojiAtlasi(devicePixelRatioF(), kalem)) {
      const qreal d = a->devicePixelRatio(), h = KolajEmojiSayfasi::kHucre * d;
      p.drawImage(QRectF(rect()), *a, QRectF((sira_ % kAtlasSutunu) * h, (sira_ / kAtlasSutunu) * h, h, h));
      return;
    }
    kolajEmojiCiz(p, QRectF(rect()), text(), font());
  }

private:
  int sira_;
};

} // namespace

QFont KolajEmojiSayfasi::emojiFontu() {
  QFont f;
  f.setPixelSize(kBoyut);
  return kolajEmojiFontu(f);
}

void KolajEmojiSayfasi::onceHazirla(qreal dpr, QColor renk) {
  EmojiOnHazirligi &h = emojiOnHazirligi();
  if (!(dpr > 0) || (h.dpr == dpr && h.renk == renk.rgba() && (h.is.isValid() || !h.atlas.isNull())))
    return;
  // The program does not leave while the worker still draws text (the font database goes
  // with the application object).
  static const bool bekler = qApp && QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
                               emojiOnHazirligi().is.waitForFinished();
                               emojiOnHazirligi().onceki.waitForFinished();
                             });
  Q_UNUSED(bekler);
  QFuture<QImage> onceki = h.is.isValid() && !h.is.isFinished() ? h.is : h.onceki;
  const bool ekranHazir = h.ekranHazir;
  // The font is made on the worker: font engines belong to the thread that uses them.
  h = {dpr,
       renk.rgba(),
       QtConcurrent::run([dpr, renk] { return kolajEmojiAtlasi(kHucre, kAtlasSutunu, dpr, emojiFontu(), renk); }),
       {},
       std::move(onceki),
       ekranHazir};
  if (ekranHazir || !qApp)
    return;
  // Then the screen's own thread opens the colour font once, by one small emoji, while
  // its file is fresh from the worker's reading: the first emoji layer on the paper and
  // the first emoji in a text layer then find it open instead of stalling a frame.
  h.is.then(qApp, [](const QImage &) {
    EmojiOnHazirligi &s = emojiOnHazirligi();
    if (s.ekranHazir)
      return;
    QImage kucuk(8, 8, QImage::Format_ARGB32_Premultiplied);
    kucuk.fill(Qt::transparent);
    QPainter p(&kucuk);
    kolajEmojiCiz(p, QRectF(0, 0, 8, 8), kolajEmojileri().front(), emojiFontu());
    s.ekranHazir = true;
  });
}

bool KolajEmojiSayfasi::ekranHazir() { return emojiOnHazirligi().ekranHazir; }

bool KolajEmojiSayfasi::hazir(qreal dpr, QColor renk) { return hazirEmojiAtlasi(dpr, renk) != nullptr; }

KolajEmojiSayfasi::KolajEmojiSayfasi(int pencereGenisligi, QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("kolaj_emoji_sayfasi"));
  sutun_ = pencereGenisligi > 600 ? 12 : 8;
  auto *izgara = new QGridLayout(this);
  izgara->setContentsMargins(0, 0, 0, 0);
  izgara->setSpacing(2);
  const QStringList &l = kolajEmojileri();
  for (int i = 0; i < l.size(); ++i) {
    auto *h = new EmojiHucresi(i, l[i], this);
    h->setObjectName(QStringLiteral("kolaj_emoji_%1").arg(i));
    const QString e = l[i];
    connect(h, &QAbstractButton::clicked, this, [this, e] { emit secildi(e); });
    izgara->addWidget(h, i / sutun_, i % sutun_, Qt::AlignCenter);
    hucreler_ << h;
  }
}

QWidget *KolajEmojiSayfasi::hucre(int i) const { return hucreler_.value(i); }

QCoro::Task<std::optional<QString>> emojiSec(QWidget *baglam) {
  if (!baglam || !baglam->window())
    co_return std::nullopt;
  auto secim = std::make_shared<std::optional<QString>>();
  KolajEmojiSayfasi::onceHazirla(baglam->devicePixelRatioF(), baglam->palette().color(QPalette::WindowText));
  auto *sayfa = new KolajEmojiSayfasi(baglam->window()->width());
  QObject::connect(sayfa, &KolajEmojiSayfasi::secildi, sayfa, [sayfa, secim](const QString &e) {
    *secim = e;
    if (AltSayfaKabi *k = AltSayfaKabi::tasiyan(sayfa))
      k->kapat(true);
  });
  const bool tamam = co_await altSayfadaGoster(baglam, sayfa, false);
  if (!tamam)
    co_return std::nullopt;
  co_return *secim;
}

} // namespace kavilo
