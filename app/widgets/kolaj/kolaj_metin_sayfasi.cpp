/*
 * Builds the sheet in which a text layer's text, font and colour are entered, and the coroutine
 * that shows it and returns the result. The font and colour live in tip_ and renk_, the text in
 * the field itself. Each control stores its value and calls yenile(), which restyles the field as
 * a preview and sets the checked marks and the confirm button. sonuc() gathers the three values,
 * and metinDuzenleyici() hands them on once the sheet is confirmed.
 */
#include "widgets/kolaj/kolaj_metin_sayfasi.h"

#include "l10n/app_l10n.h"
#include "tema/renk_islemleri.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/kolaj/renk_secici.h"
#include "widgets/tema_renkleri.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace kavilo {

namespace {

class RenkDairesi final : public QAbstractButton {
public:
  RenkDairesi(QColor renk, QWidget *ust) : QAbstractButton(ust), renk_(renk) {
    setFixedSize(34, 34);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(renk.name());
  }
  const QColor &renk() const { return renk_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 3 px inset leaves room for the outer half of the 3 px ring drawn when the circle is
    // checked.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setBrush(renk_);
    p.setPen(isChecked() ? QPen(widgets::tema().renkler.primary, 3) : QPen(QColor(0x9E, 0x9E, 0x9E), 1));
    p.drawEllipse(r);
  }

private:
  QColor renk_;
};

QLabel *baslikEtiketi(const QString &anahtar, QWidget *ust) {
  auto *l = new QLabel(AppL10n::t(anahtar), ust);
  l->setObjectName(anahtar);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// A row that wraps its fixed-size children.
class SarmaSatiri final : public QWidget {
public:
  explicit SarmaSatiri(QWidget *ust) : QWidget(ust) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum); }
  // Add children before the row is shown: setParent() hides a widget, and nothing here shows it
  // again.
  void ekle(QWidget *w) {
    w->setParent(this);
    ogeler_ << w;
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return yerlestir(w, false); }
  QSize sizeHint() const override { return {360, yerlestir(360, false)}; }
  QSize minimumSizeHint() const override { return {120, yerlestir(std::max(width(), 120), false)}; }

protected:
  void resizeEvent(QResizeEvent *) override { yerlestir(width(), true); }

private:
  // Measures and places with one walk, so the height promised to the layout matches the real rows;
  // `uygula` decides whether children move. At width 100, three 40 × 34 children start at x 0, 46
  // and 92; the third would end at 132, so it wraps to y 40 and the result is 74. With no children
  // it is 0.
  int yerlestir(int w, bool uygula) const {
    int x = 0, y = 0, satir = 0;
    for (QWidget *o : ogeler_) {
      // A colour circle has no size hint of its own, so its fixed 34 × 34 arrives through the
      // minimum size.
      const QSize s = o->sizeHint().expandedTo(o->minimumSize());
      // `x > 0` lets a child wider than the row stay first in its row instead of leaving an empty
      // one above it.
      if (x > 0 && x + s.width() > w) {
        x = 0;
        y += satir + 6;
        satir = 0;
      }
      if (uygula)
        o->setGeometry(x, y, s.width(), s.height());
      x += s.width() + 6;
      satir = std::max(satir, s.height());
    }
    return y + satir;
  }
  QList<QWidget *> ogeler_;
};

} // namespace

const QList<QColor> &kolajMetinRenkleri() {
  // The position in this list is also the index in the circles' object names and in renkDairesi().
  static const QList<QColor> l = {Qt::white,           Qt::black,           QColor(0xE5, 0x39, 0x35),
                                  QColor(0xFF, 0x70, 0x43), QColor(0xFF, 0xCA, 0x28), QColor(0x66, 0xBB, 0x6A),
                                  QColor(0x26, 0xC6, 0xDA), QColor(0x1E, 0x88, 0xE5), QColor(0x5E, 0x35, 0xB1),
                                  QColor(0xEC, 0x40, 0x7A), QColor(0x8D, 0x6E, 0x63), QColor(0x78, 0x90, 0x9C)};
  return l;
}

QColor kolajMetinAlaniRengi(const QColor &renk) {
  // The ground is chosen against the text colour so that the preview stays readable: dark behind
  // light text, light behind the rest, a value of exactly 0.6 included.
  return renk::goreliParlaklik(renk) > 0.6 ? QColor(0x2A, 0x2E, 0x37) : QColor(0xF1, 0xF3, 0xF6);
}

KolajMetinSayfasi::KolajMetinSayfasi(std::optional<YaziKatmani> katman, QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("kolaj_metin_sayfasi"));
  // Read before the widgets are made, since the colour picker starts from renk_ and the button's
  // label depends on yeni_.
  yeni_ = !katman.has_value();
  if (katman) {
    renk_ = katman->renk;
    tip_ = katman->yaziTipi;
  }
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);

  alan_ = new QPlainTextEdit(this);
  alan_->setObjectName(QStringLiteral("kolaj_metin_alani"));
  alan_->setFrameShape(QFrame::NoFrame);
  alan_->setTabChangesFocus(true);
  alan_->setPlaceholderText(AppL10n::t(QStringLiteral("kolaj_metin_ipucu")));
  alan_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  alan_->setAttribute(Qt::WA_StyledBackground);
  if (katman)
    alan_->setPlainText(katman->metin);
  QTextOption secenek = alan_->document()->defaultTextOption();
  secenek.setAlignment(Qt::AlignHCenter);
  secenek.setWrapMode(QTextOption::WordWrap);
  alan_->document()->setDefaultTextOption(secenek);
  // The effect sits on the viewport, where the text is painted; yenile() gives it the layer's
  // shadow colour.
  auto *golge = new QGraphicsDropShadowEffect(alan_->viewport());
  golge->setOffset(0, 1);
  golge->setBlurRadius(6);
  alan_->viewport()->setGraphicsEffect(golge);
  // Connected only after the text is filled in: setPlainText() would otherwise run yenile() while
  // dugme_ does not exist yet.
  connect(alan_, &QPlainTextEdit::textChanged, this, [this] {
    yenile();
    alaniBoyutla();
  });
  v->addWidget(alan_);

  v->addWidget(baslikEtiketi(QStringLiteral("kolaj_yazi_tipi"), this));
  auto *fontlar = new SarmaSatiri(this);
  for (const KolajYaziTipi &t : KolajYaziTipi::hepsi()) {
    auto *c = new QPushButton(AppL10n::t(QStringLiteral("kolaj_font_") + t.ad));
    c->setObjectName(QStringLiteral("kolaj_font_") + t.ad);
    c->setCheckable(true);
    c->setCursor(Qt::PointingHandCursor);
    c->setProperty("yaziTipi", t.ad);
    temaliStil(c, [] {
      const Tema &tema = widgets::tema();
      // The fill is written as HexArgb below to keep this alpha; a plain name() would drop it and
      // give a solid colour.
      QColor zemin = tema.renkler.primary;
      zemin.setAlphaF(0.18);
      return QStringLiteral("QPushButton,QPushButton:!checked{background:transparent;color:%1;"
                            "border:1px solid %2;border-radius:16px;padding:6px 14px;}"
                            "QPushButton:checked{background:%3;border:2px solid %4;}")
          .arg(tema.renkler.onSurface.name(), widgets::yuzeyUstuIkincil(tema).name(), zemin.name(QColor::HexArgb),
               tema.renkler.primary.name());
    });
    QFont f = c->font();
    // An empty family keeps the button's own font; otherwise the fallbacks are tried in their
    // order after it.
    if (!t.aile.isEmpty())
      f.setFamilies(QStringList{t.aile} + t.yedekler);
    f.setWeight(t.kalin ? QFont::ExtraBold : QFont::Medium);
    f.setItalic(t.italik);
    c->setFont(f);
    const QString ad = t.ad;
    connect(c, &QPushButton::clicked, this, [this, ad] {
      tip_ = ad;
      yenile();
    });
    fontlar->ekle(c);
    cipler_ << c;
  }
  v->addWidget(fontlar);

  v->addWidget(baslikEtiketi(QStringLiteral("kolaj_renk"), this));
  auto *renkler = new SarmaSatiri(this);
  const QList<QColor> &l = kolajMetinRenkleri();
  for (int i = 0; i < l.size(); ++i) {
    auto *d = new RenkDairesi(l[i], nullptr);
    d->setObjectName(QStringLiteral("kolaj_renk_%1").arg(i));
    const QColor c = l[i];
    connect(d, &QAbstractButton::clicked, this, [this, c] {
      renk_ = c;
      yenile();
    });
    renkler->ekle(d);
    daireler_ << d;
  }
  v->addWidget(renkler);

  secici_ = new RenkSecici(renk_, AppL10n::t(QStringLiteral("kolaj_aciklik")), this);
  connect(secici_, &RenkSecici::degisti, this, [this](const QColor &c) {
    renk_ = c;
    yenile();
  });
  v->addWidget(secici_);

  dugme_ = new QPushButton(AppL10n::t(yeni_ ? QStringLiteral("kolaj_ekle") : QStringLiteral("kolaj_kaydet")), this);
  dugme_->setObjectName(QStringLiteral("kolaj_metin_onay"));
  dugme_->setProperty("dolu", true);
  dugme_->setIcon(simgeIkonu(Simge::onay, 18, Qt::white));
  dugme_->setCursor(Qt::PointingHandCursor);
  connect(dugme_, &QPushButton::clicked, this, [this] {
    // sonuc() trims, so a text of spaces alone counts as empty and is never confirmed.
    if (!sonuc().metin.isEmpty())
      emit onaylandi();
  });
  v->addWidget(dugme_);
  // Runs once all widgets exist, and before alaniBoyutla(), which measures the font set here.
  yenile();
  alaniBoyutla();
  alan_->setFocus();
}

QAbstractButton *KolajMetinSayfasi::fontCipi(const QString &ad) const {
  for (QAbstractButton *c : cipler_)
    if (c->property("yaziTipi").toString() == ad)
      return c;
  return nullptr;
}

QAbstractButton *KolajMetinSayfasi::renkDairesi(int i) const { return daireler_.value(i); }

KolajMetinSonucu KolajMetinSayfasi::sonuc() const { return {alan_->toPlainText().trimmed(), renk_, tip_}; }

void KolajMetinSayfasi::yenile() {
  // A temporary layer supplies the font and shadow colour, so the preview uses the layer's own
  // rules. Its scale is fixed at 1, whatever the size of the layer being edited.
  YaziKatmani k;
  k.olcek = 1;
  k.renk = renk_;
  k.yaziTipi = tip_;
  alan_->setFont(k.stil(26));
  QPalette pal = alan_->palette();
  pal.setColor(QPalette::Base, alanRengi());
  pal.setColor(QPalette::Text, renk_);
  QColor ipucu = renk_;
  ipucu.setAlphaF(0.5);
  pal.setColor(QPalette::PlaceholderText, ipucu);
  alan_->setPalette(pal);
  alan_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:none;border-radius:12px;"
                                      "padding:6px;}")
                           .arg(alanRengi().name(), renk_.name(QColor::HexArgb)));
  if (auto *g = qobject_cast<QGraphicsDropShadowEffect *>(alan_->viewport()->graphicsEffect()))
    g->setColor(k.golgeRengi());
  // A checkable button flips itself when clicked, so a second click on the chosen chip would clear
  // it; setting every mark from tip_ and renk_ puts it back. A picker colour outside the list
  // leaves all circles unchecked.
  for (QAbstractButton *c : std::as_const(cipler_))
    c->setChecked(c->property("yaziTipi").toString() == tip_);
  for (QAbstractButton *d : std::as_const(daireler_))
    d->setChecked(static_cast<RenkDairesi *>(d)->renk().rgba() == renk_.rgba());
  if (secici_ && secici_->renk() != renk_) {
    // Without the blocker a change made here could come back through degisti and run yenile()
    // again.
    const QSignalBlocker b(secici_);
    secici_->renkAyarla(renk_);
  }
  dugme_->setEnabled(!sonuc().metin.isEmpty());
}

void KolajMetinSayfasi::alaniBoyutla() {
  // 1 to 3 lines of the field's font.
  const QFontMetricsF m(alan_->font());
  // A plain text document gives its height in lines, not pixels, with wrapped lines counted.
  // Longer texts scroll inside three lines.
  const int satir = std::clamp(int(alan_->document()->size().height()), 1, 3);
  // With a line spacing of 30, two lines and a margin of 4 this gives 60 + 8 + 14 = 82; rounding
  // up keeps a fraction from cutting the last line.
  const int h = int(std::ceil(m.lineSpacing() * satir + 2 * alan_->document()->documentMargin() + 14));
  alan_->setFixedHeight(h);
}

QCoro::Task<std::optional<KolajMetinSonucu>> metinDuzenleyici(QWidget *baglam, std::optional<YaziKatmani> katman) {
  if (!baglam || !baglam->window())
    co_return std::nullopt;
  // Shared between the coroutine and the sheet's handler, so the value does not depend on which of
  // them ends first.
  auto sonuc = std::make_shared<std::optional<KolajMetinSonucu>>();
  auto *sayfa = new KolajMetinSayfasi(std::move(katman));
  // The result is stored before the sheet is closed, because the waiting coroutine reads it
  // afterwards and does not ask the sheet again.
  QObject::connect(sayfa, &KolajMetinSayfasi::onaylandi, sayfa, [sayfa, sonuc] {
    *sonuc = sayfa->sonuc();
    if (AltSayfaKabi *k = AltSayfaKabi::tasiyan(sayfa))
      k->kapat(true);
  });
  const bool tamam = co_await altSayfadaGoster(baglam, sayfa, true);
  // A sheet closed without confirming gives nothing, whatever was typed in it.
  if (!tamam)
    co_return std::nullopt;
  co_return *sonuc;
}

} // namespace kavilo
