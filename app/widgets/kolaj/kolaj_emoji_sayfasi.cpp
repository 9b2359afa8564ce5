#include "widgets/kolaj/kolaj_emoji_sayfasi.h"

#include "turev/kolaj/kolaj_emojileri.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace kavilo {

namespace {

class EmojiHucresi final : public QAbstractButton {
public:
  EmojiHucresi(const QString &emoji, QWidget *ust) : QAbstractButton(ust) {
    setText(emoji);
    setAccessibleName(emoji);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(44, 44);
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
    p.setPen(palette().color(QPalette::WindowText));
    kolajEmojiCiz(p, QRectF(rect()), text(), font());
  }
};

} // namespace

QFont KolajEmojiSayfasi::emojiFontu() {
  QFont f;
  f.setPixelSize(kBoyut);
  return kolajEmojiFontu(f);
}

KolajEmojiSayfasi::KolajEmojiSayfasi(int pencereGenisligi, QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("kolaj_emoji_sayfasi"));
  sutun_ = pencereGenisligi > 600 ? 12 : 8;
  auto *izgara = new QGridLayout(this);
  izgara->setContentsMargins(0, 0, 0, 0);
  izgara->setSpacing(2);
  const QStringList &l = kolajEmojileri();
  for (int i = 0; i < l.size(); ++i) {
    auto *h = new EmojiHucresi(l[i], this);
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
