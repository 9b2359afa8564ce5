/*
 * Runs guided tours in two halves. The first decides whether a tour starts: goster picks the
 * texts, gosterAnahtarli launches the coroutine _turGoster, and that waits, turns target names
 * into live widgets through a shared table, stores the seen mark and creates a TurKatmani. The
 * second is that overlay, which walks its target list by sira_, building a card and placing it for
 * each step it shows, until ileri runs past the end or atla stops it. The flag _turEkranda joins
 * the halves: raised before the mark is written and lowered by the overlay's destructor, it holds
 * back a second tour.
 */
#include "widgets/kurulum/tanitim_turu.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

const QString kGorulduOnEki = QStringLiteral("tanitim_goruldu_");
constexpr double kKoyuluk = 0.82;
constexpr qreal kKose = 18;
constexpr qreal kBosluk = 6;
constexpr int kKartEnCok = 360;

bool _turEkranda = false;

// The table holds guarded pointers, so a slot whose widget was destroyed reads as null.
QHash<QString, QPointer<QWidget>> &_hedefler() {
  static QHash<QString, QPointer<QWidget>> h;
  return h;
}

bool _ekrandaMi(QWidget *w) { return w && w->isVisible() && w->width() > 0 && w->height() > 0 && w->window(); }

// A lookup that gives back the key itself is taken as a missing translation, and the default is
// used.
QString _metin(const QString &anahtar, const QString &varsayilan) {
  const QString t = AppL10n::t(anahtar);
  return t == anahtar ? varsayilan : t;
}

// The parameters are taken by value because the coroutine suspends: references to the caller's
// strings and lists could be dead when it resumes.
QCoro::Task<void> _turGoster(QPointer<QWidget> baglam, QString tur, QList<TanitimTuru::Giris> girisler, int gecikmeMs,
                             QMap<QString, TanitimTuru::Sekil> sekiller) {
  // Checked before the wait so that a tour already seen sets no timer. The flag is read again
  // after it, as another tour may have started meanwhile.
  if (_turEkranda || TanitimTuru::gorulduMu(tur))
    co_return;
  auto bekleme = bekle(gecikmeMs);
  co_await std::move(bekleme);
  // No tour while the app lock is on: it is offered again on a later visit.
  if (_turEkranda || !baglam || !baglam->isVisible() || UygulamaKilidiServisi::ornek().kilitli().deger())
    co_return;
  QList<TurKatmani::Hedef> hedefler;
  for (const TanitimTuru::Giris &g : girisler) {
    QWidget *w = TanitimTuru::hedef(g.hedef);
    // A target in another window is left out as well: delik maps positions with mapTo, which needs
    // the overlay's parent to be an ancestor of the target.
    if (!_ekrandaMi(w) || w->window() != baglam->window())
      continue;
    hedefler.append({w, g.baslik, g.metin, sekiller.value(g.hedef, TanitimTuru::Sekil::daire)});
  }
  if (hedefler.isEmpty())
    co_return;
  // Raised before the write is awaited, so another tour that wakes up during the write stops at
  // the check above.
  _turEkranda = true;
  if (ayarlar) {
    auto yaz = ayarlar->depo().mantiksalYaz(kGorulduOnEki + tur, true);
    co_await std::move(yaz);
  }
  // The screen may have gone during the write. No overlay exists yet whose destructor would lower
  // the flag, so it is lowered here.
  if (!baglam || !baglam->window()) {
    _turEkranda = false;
    co_return;
  }
  // The window owns the overlay, which otherwise deletes itself when the tour ends.
  auto *k = new TurKatmani(baglam->window(), std::move(hedefler));
  k->show();
}

} // namespace

QPointer<QWidget> &TanitimTuru::hedef(const QString &ad) { return _hedefler()[ad]; }

bool TanitimTuru::ekranda() { return _turEkranda; }

bool TanitimTuru::gorulduMu(const QString &tur) {
  // Without a readable store no tour is shown.
  if (!ayarlar)
    return true;
  return ayarlar->depo().mantiksal(kGorulduOnEki + tur).value_or(false);
}

void TanitimTuru::sifirla() {
  if (!ayarlar)
    return;
  // The keys are found by prefix, so no list of tour names is needed. The lambda gets the key as a
  // parameter, which gives its coroutine a copy of its own.
  for (const QString &a : ayarlar->depo().anahtarlar())
    if (a.startsWith(kGorulduOnEki))
      arkaPlandaBaslat(
          [](QString a) -> QCoro::Task<void> {
            if (!ayarlar)
              co_return;
            auto sil = ayarlar->depo().sil(a);
            co_await std::move(sil);
          }(a),
          QStringLiteral("TanitimTuru"));
}

void TanitimTuru::goster(QWidget *baglam, const QString &tur, const QList<Giris> &girisler, int gecikmeMs) {
  QList<Giris> secilen;
  for (const Giris &g : girisler) {
    // For tour "ev" and target "ara" the title is looked up as "tur_ev_ara_b" and the text as
    // "tur_ev_ara_a".
    const QString kok = QStringLiteral("tur_") + tur + u'_' + g.hedef;
    secilen.append({g.hedef, _metin(kok + QStringLiteral("_b"), g.baslik), _metin(kok + QStringLiteral("_a"), g.metin)});
  }
  gosterAnahtarli(baglam, tur, secilen, gecikmeMs);
}

void TanitimTuru::gosterAnahtarli(QWidget *baglam, const QString &tur, const QList<Giris> &girisler, int gecikmeMs,
                                  const QMap<QString, Sekil> &sekiller) {
  arkaPlandaBaslat(_turGoster(baglam, tur, girisler, gecikmeMs, sekiller), QStringLiteral("TanitimTuru"));
}

// Needs at least one target, since kartKur reads the entry at sira_ straight away; _turGoster
// returns early on an empty list. The card must be built before yerlestir, which measures it.
TurKatmani::TurKatmani(QWidget *pencere, QList<Hedef> hedefler) : QWidget(pencere), hedefler_(std::move(hedefler)) {
  setObjectName(QStringLiteral("tur_katmani"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  // The overlay is in no layout of the window, so it follows size changes by watching the window's
  // events.
  pencere->installEventFilter(this);
  // Under the lock layer: hidden while locked, back when it opens.
  kilitAboneligi_ = UygulamaKilidiServisi::ornek().kilitli().dinle(this, [this](const bool &kilitli) {
    setVisible(!kilitli);
    if (!kilitli) {
      raise();
      setFocus();
    }
  });
  kartKur();
  yerlestir();
  raise();
  setFocus();
}

TurKatmani::~TurKatmani() { _turEkranda = false; }

QRectF TurKatmani::delik() const {
  // With the target gone the area is empty: paintEvent then leaves no hole, and yerlestir takes
  // (0, 0) as the centre, which puts the card near the top left.
  if (sira_ >= hedefler_.size() || !hedefler_[sira_].w)
    return {};
  QWidget *w = hedefler_[sira_].w;
  const QRectF r(w->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(w->size()));
  return r.adjusted(-kBosluk, -kBosluk, kBosluk, kBosluk);
}

void TurKatmani::kartKur() {
  delete kart_;
  const Hedef &h = hedefler_[sira_];
  // The last step has no skip button, and its remaining button carries the closing label.
  const bool son = sira_ + 1 >= hedefler_.size();
  kart_ = new QWidget(this);
  kart_->setObjectName(QStringLiteral("tur_karti"));
  kart_->setAttribute(Qt::WA_StyledBackground);
  kart_->setStyleSheet(QStringLiteral("#tur_karti { background: palette(base); border-radius: 14px; }"));
  kart_->setMaximumWidth(kKartEnCok);
  auto *v = new QVBoxLayout(kart_);
  v->setContentsMargins(16, 14, 16, 12);
  auto *ust = new QHBoxLayout;
  auto *baslik = new QLabel(h.baslik, kart_);
  baslik->setObjectName(QStringLiteral("baslik"));
  // Plain text keeps characters such as < in a translation from being read as markup.
  baslik->setTextFormat(Qt::PlainText);
  baslik->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
  baslik->setWordWrap(true);
  auto *konum = new QLabel(QStringLiteral("%1/%2").arg(sira_ + 1).arg(hedefler_.size()), kart_);
  konum->setObjectName(QStringLiteral("konum"));
  ust->addWidget(baslik, 1);
  ust->addWidget(konum, 0, Qt::AlignTop);
  v->addLayout(ust);
  auto *metin = new QLabel(h.metin, kart_);
  metin->setObjectName(QStringLiteral("metin"));
  metin->setTextFormat(Qt::PlainText);
  metin->setWordWrap(true);
  v->addWidget(metin);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  if (!son) {
    auto *atla = new QPushButton(AppL10n::t(QStringLiteral("tanitim_atla")), kart_);
    atla->setObjectName(QStringLiteral("atla"));
    atla->setFlat(true);
    connect(atla, &QPushButton::clicked, this, &TurKatmani::atla);
    dugmeler->addWidget(atla);
  }
  auto *ileri = new QPushButton(AppL10n::t(son ? QStringLiteral("tanitim_anladim") : QStringLiteral("tanitim_ileri")), kart_);
  ileri->setObjectName(QStringLiteral("ileri"));
  connect(ileri, &QPushButton::clicked, this, &TurKatmani::ileri);
  dugmeler->addWidget(ileri);
  v->addLayout(dugmeler);
  // A child added to a parent that is already visible stays hidden until shown, which is the case
  // from the second card on.
  kart_->show();
}

void TurKatmani::yerlestir() {
  QWidget *p = parentWidget();
  setGeometry(p->rect());
  const QRectF d = delik();
  // A window 800 wide gives a card of 360, one of 320 gives 288, and one of 200 stops at the lower
  // limit of 200.
  const int genislik = std::min(kKartEnCok, std::max(200, width() - 32));
  kart_->setFixedWidth(genislik);
  kart_->adjustSize();
  const int yukseklik = kart_->sizeHint().height();
  const QPointF merkez = d.center();
  // Centred on the target, then kept 16 from the sides: in a window 400 wide, a target centred at
  // 380 asks for x = 200 and gets 24. The inner max keeps the upper bound from falling below the
  // lower one, which std::clamp requires.
  const int x = std::clamp(int(merkez.x()) - genislik / 2, 16, std::max(16, width() - genislik - 16));
  const bool ustte = merkez.y() > 0.55 * height();
  const int y = ustte ? int(d.top()) - 12 - yukseklik : int(d.bottom()) + 12;
  kart_->setGeometry(x, std::clamp(y, 8, std::max(8, height() - yukseklik - 8)), genislik, yukseklik);
  update();
}

void TurKatmani::ileri() {
  if (sira_ + 1 >= hedefler_.size()) {
    // Deletion is deferred because this runs inside the overlay's own event handlers or its
    // button's signal; hiding takes it off the screen at once.
    deleteLater();
    hide();
    return;
  }
  // The index counts through the full list, so if the second of three targets is gone the card
  // goes from 1/3 to 3/3.
  ++sira_;
  // A target gone meanwhile is passed over.
  while (sira_ < hedefler_.size() && !_ekrandaMi(hedefler_[sira_].w))
    ++sira_;
  if (sira_ >= hedefler_.size()) {
    deleteLater();
    hide();
    return;
  }
  kartKur();
  yerlestir();
}

void TurKatmani::atla() {
  deleteLater();
  hide();
}

void TurKatmani::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath yol;
  // With the odd-even rule, points inside both the window rectangle and the target shape count
  // twice and stay unpainted, which makes the hole.
  yol.setFillRule(Qt::OddEvenFill);
  yol.addRect(rect());
  const QRectF d = delik();
  if (!d.isEmpty()) {
    if (hedefler_[sira_].sekil == TanitimTuru::Sekil::daire) {
      // Half the longer side: a target of 40 by 20 has an area of 52 by 32 and gets a radius of
      // 26.
      const qreal r = std::max(d.width(), d.height()) / 2;
      yol.addEllipse(d.center(), r, r);
    } else {
      yol.addRoundedRect(d, kKose, kKose);
    }
  }
  p.fillPath(yol, QColor(0, 0, 0, int(255 * kKoyuluk)));
}

void TurKatmani::mousePressEvent(QMouseEvent *olay) {
  // Accepting the press keeps it from reaching the window beneath. A press on the card outside its
  // buttons also arrives here, because plain widgets and labels pass it on to their parent.
  olay->accept();
  ileri();
}

void TurKatmani::keyPressEvent(QKeyEvent *olay) {
  if (olay->key() == Qt::Key_Escape)
    atla();
  else if (olay->key() == Qt::Key_Return || olay->key() == Qt::Key_Enter)
    ileri();
  else
    QWidget::keyPressEvent(olay);
}

bool TurKatmani::eventFilter(QObject *nesne, QEvent *olay) {
  // The event is only watched; the base class lets it go on to the window.
  if (nesne == parentWidget() && (olay->type() == QEvent::Resize || olay->type() == QEvent::LayoutRequest))
    yerlestir();
  return QWidget::eventFilter(nesne, olay);
}

} // namespace kavilo
