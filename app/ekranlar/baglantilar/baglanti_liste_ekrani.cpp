/*
 * Keeps a folder's links on screen in step with the database: the subscription calls geldi, which
 * replaces baglantilar_ and calls guncelle, and guncelle hands the same list and the view flag to
 * the painted view. That view turns them into a column count, tile size and scroll range, which
 * painting and hit tests both read, so yerlesimiKur must run after a change of list, mode or size.
 * A tap comes back as an index through dokunuldu and is looked up in the screen's own list.
 * Playing, sharing and saving the view choice run as coroutine tasks started with
 * arkaPlandaBaslat.
 */
#include "ekranlar/baglantilar/baglanti_liste_ekrani.h"

#include "cekirdek/akis.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/baglantilar/baglanti_logosu.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tema_renkleri.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Debug messages of this category stay off until a logging rule turns them on; yerleriPlanla tests
// that before doing any work.
Q_LOGGING_CATEGORY(klasorEkraniKayitlari, "kavilo.baglantilar", QtInfoMsg)

TercihDeposu *&_klasorEkraniDepo() {
  // Returned by reference so that tercihDeposuAyarla can assign through the call. It starts null
  // and the store is not owned here.
  static TercihDeposu *d = nullptr;
  return d;
}

QString lt(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// Elides with the painter's current font, so the caller must set the font on p first.
void _tekSatirCiz(QPainter &p, const QRectF &r, const QString &metin) {
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             p.fontMetrics().elidedText(metin, Qt::ElideRight, int(r.width())));
}

// ipucu is a localisation key, not shown text. The object name matters too: yerleriYaz skips
// buttons without one and prints the others under it.
QToolButton *_cubukDugmesi(QWidget *ust, const char *ad, Simge s, const char *ipucu) {
  auto *d = new QToolButton(ust);
  d->setObjectName(QString::fromLatin1(ad));
  d->setAutoRaise(true);
  temaliSimge(d, s, 22, temaRengi(&RenkSemasi::onSurface));
  d->setIconSize(QSize(22, 22));
  d->setToolTip(lt(ipucu));
  return d;
}

} // namespace

// ---- BaglantiKlasorGorunumu ----

BaglantiKlasorGorunumu::BaglantiKlasorGorunumu(QWidget *ust)
    : QAbstractScrollArea(ust), denetci_(new KaroDosyaDenetcisi(this)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(48);
  auto ciz = [this] { viewport()->update(); };
  connect(denetci_, &KaroDosyaDenetcisi::hazir, this, ciz);
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, ciz);
  connect(&LogoYukleyici::ornek(), &LogoYukleyici::yuklendi, this, ciz);
}

void BaglantiKlasorGorunumu::ayarla(const std::vector<Baglanti> &baglantilar, bool izgara) {
  baglantilar_ = baglantilar;
  izgara_ = izgara;
  // The pressed index pointed into the old list; if kept, a release could open another link that
  // now has that index.
  basilan_ = -1;
  denetci_->tazele();
  yerlesimiKur();
}

void BaglantiKlasorGorunumu::yerlesimiKur() {
  const double W = std::max(1, viewport()->width() - 2 * kKenar);
  // Rounding up keeps a tile no wider than kKaroEnFazla. In a 500 px viewport W is 480 and 486 /
  // 156 is 3.1, so there are 4 columns, each (480 - 18) / 4 = 115.5 wide and about 128.3 high.
  sutun_ = std::max(1, int(std::ceil((W + kAralik) / (kKaroEnFazla + kAralik))));
  karoG_ = (W - kAralik * (sutun_ - 1)) / sutun_;
  karoY_ = karoG_ / 0.9;
  const int n = int(baglantilar_.size());
  double toplam = 0;
  if (izgara_) {
    // Rounds up to whole rows: 10 tiles in 4 columns make 3 rows, about 20 + 385 + 12 = 417 px
    // with margins and gaps.
    const int satir = (n + sutun_ - 1) / sutun_;
    toplam = satir == 0 ? 0 : 2 * kKenar + satir * karoY_ + (satir - 1) * kAralik;
  } else {
    toplam = double(n) * kSatir;
  }
  verticalScrollBar()->setPageStep(viewport()->height());
  // The scroll bar clamps its value to the new range, so a list that shrank does not stay scrolled
  // past its end.
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(toplam)) - viewport()->height()));
  viewport()->update();
}

// An index out of range gives an empty rect. An item scrolled out of view still gets one, lying
// outside the viewport.
QRect BaglantiKlasorGorunumu::ogeDikdortgeni(int i) const {
  if (i < 0 || i >= int(baglantilar_.size()))
    return {};
  const int y0 = verticalScrollBar()->value();
  if (!izgara_)
    return QRect(0, i * kSatir - y0, viewport()->width(), kSatir);
  const int satir = i / sutun_, sutun = i % sutun_;
  return QRectF(kKenar + sutun * (karoG_ + kAralik), kKenar + satir * (karoY_ + kAralik) - y0, karoG_, karoY_).toRect();
}

int BaglantiKlasorGorunumu::noktadakiOge(const QPoint &p) const {
  const int y = p.y() + verticalScrollBar()->value();
  // Integer division rounds toward zero, so -5 / 64 would otherwise name row 0.
  if (y < 0)
    return -1;
  int i = -1;
  if (!izgara_) {
    i = y / kSatir;
  } else {
    const double x = p.x() - kKenar;
    const double yy = y - kKenar;
    if (x < 0 || yy < 0)
      return -1;
    const int sutun = int(x / (karoG_ + kAralik)), satir = int(yy / (karoY_ + kAralik));
    // Right of the last column, the sum below would name the first tile of the next row.
    if (sutun >= sutun_)
      return -1;
    i = satir * sutun_ + sutun;
  }
  // The divisions count a gap as part of the tile before it; the rect test rejects such points.
  if (i < 0 || i >= int(baglantilar_.size()) || !ogeDikdortgeni(i).contains(p))
    return -1;
  return i;
}

void BaglantiKlasorGorunumu::resizeEvent(QResizeEvent *e) {
  QAbstractScrollArea::resizeEvent(e);
  yerlesimiKur();
}

void BaglantiKlasorGorunumu::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tm = widgets::tema();
  const int n = int(baglantilar_.size());
  const int y0 = verticalScrollBar()->value(), h = viewport()->height();
  int bas = 0, son = n;
  if (izgara_) {
    const double satirY = karoY_ + kAralik;
    // Takes whole rows around the visible span. With 4 columns, a row step of 134.3, y0 = 300 and
    // h = 600, the first row is 2 (tile 8) and the end is row 6 + 2 = 8 (tile 32), capped at n.
    bas = std::max(0, int((y0 - kKenar) / satirY)) * sutun_;
    son = std::min(n, (int((y0 + h) / satirY) + 2) * sutun_);
  } else {
    bas = std::max(0, y0 / kSatir);
    // The + 1 brings in the row cut by the lower edge: y0 = 100 and h = 600 paint rows 1 to 10.
    son = std::min(n, (y0 + h) / kSatir + 1);
  }
  QFont f = font();
  for (int i = bas; i < son; ++i) {
    const Baglanti &b = baglantilar_[std::size_t(i)];
    const QRectF r = ogeDikdortgeni(i);
    if (izgara_) {
      BaglantiKarosuSecenekleri s;
      s.baglanti = b;
      baglantiKarosuCiz(p, r, s, denetci_->bul(b));
      continue;
    }
    const QRectF logo(r.left() + 16, r.top() + 12, 40, 40);
    baglantiLogosuCiz(p, logo, b);
    const QRectF metin(logo.right() + 16, r.top() + 10, r.width() - logo.right() - 32, r.height() - 20);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(tm.renkler.onSurface);
    _tekSatirCiz(p, QRectF(metin.left(), metin.top(), metin.width(), metin.height() / 2),
                 BaglantiServisi::gorunenBaslik(b));
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(widgets::yuzeyUstuIkincil(tm));
    _tekSatirCiz(p, QRectF(metin.left(), metin.center().y(), metin.width(), metin.height() / 2),
                 BaglantiServisi::gorunenAdres(b.adres));
  }
}

void BaglantiKlasorGorunumu::mousePressEvent(QMouseEvent *e) {
  basilan_ = e->button() == Qt::LeftButton ? noktadakiOge(e->position().toPoint()) : -1;
}

void BaglantiKlasorGorunumu::mouseReleaseEvent(QMouseEvent *e) {
  // Taken and cleared in one step, so a press counts for one release. Sliding to another item
  // before letting go cancels the tap.
  const int i = std::exchange(basilan_, -1);
  if (e->button() == Qt::LeftButton && i >= 0 && noktadakiOge(e->position().toPoint()) == i && dokunuldu)
    dokunuldu(i);
}

// ---- BaglantiListeEkrani ----

void BaglantiListeEkrani::tercihDeposuAyarla(TercihDeposu *depo) { _klasorEkraniDepo() = depo; }

// A store set through tercihDeposuAyarla wins over the one from the settings. The result can be
// null, so callers test it before use.
TercihDeposu *BaglantiListeEkrani::depo() const {
  if (_klasorEkraniDepo())
    return _klasorEkraniDepo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

// db is held by reference and must outlive the screen. The folder record is a copy, so the title
// text stays as it was on opening while the count follows the list.
BaglantiListeEkrani::BaglantiListeEkrani(Veritabani &db, Baglanti klasor, QWidget *ust)
    : QWidget(ust), db_(db), klasor_(std::move(klasor)) {
  setObjectName(u"baglanti_liste_ekrani"_s);
  // Lets the screen itself take the focus, which keyPressEvent needs to receive the back keys.
  setFocusPolicy(Qt::StrongFocus);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto *cubuk = new QWidget(this);
  cubuk->setFixedHeight(56);
  auto *h = new QHBoxLayout(cubuk);
  h->setContentsMargins(8, 0, 8, 0);
  auto *geri = _cubukDugmesi(cubuk, "geri", Simge::solOk, "kapat");
  connect(geri, &QToolButton::clicked, this, [this] {
    if (auto &k = ekranKancalari().kapat)
      k(this);
  });
  h->addWidget(geri);
  baslik_ = new QLabel(cubuk);
  baslik_->setObjectName(u"baglanti_liste_basligi"_s);
  // The title is stored data; markup in it is shown as typed, not rendered.
  baslik_->setTextFormat(Qt::PlainText);
  QFont f = baslik_->font();
  f.setPixelSize(20);
  f.setBold(true);
  baslik_->setFont(f);
  // Without an explicit minimum the label would demand the width of its whole text, and a long
  // title would keep the window wide.
  baslik_->setMinimumWidth(40);
  h->addWidget(baslik_, 1);
  gorunumDugmesi_ = _cubukDugmesi(cubuk, "baglanti_gorunum", Simge::izgara, "baglanti_gorunum_karo");
  connect(gorunumDugmesi_, &QToolButton::clicked, this, [this] { gorunumDegistir(); });
  hepsiniCal_ = _cubukDugmesi(cubuk, "baglanti_hepsini_cal", Simge::sagOk, "baglanti_hepsini_cal");
  connect(hepsiniCal_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(hepsiniCal(), u"BaglantiListe"_s); });
  paylas_ = _cubukDugmesi(cubuk, "baglanti_liste_paylas", Simge::disariAc, "baglanti_liste_paylas");
  connect(paylas_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(paylas(), u"BaglantiListe"_s); });
  for (QToolButton *d : {gorunumDugmesi_, hepsiniCal_, paylas_})
    h->addWidget(d);
  birKezYaz(u"BaglantiListe: gönderim ekranı yok → liste gönder sunulmadı."_s);
  v->addWidget(cubuk);
  gorunum_ = new BaglantiKlasorGorunumu(this);
  gorunum_->setObjectName(u"baglanti_klasor_gorunumu"_s);
  // The index fits baglantilar_ because guncelle passes that same list to the view. cal takes its
  // link by value, so the task keeps it when the list is replaced.
  gorunum_->dokunuldu = [this](int i) { arkaPlandaBaslat(cal(baglantilar_[std::size_t(i)]), u"BaglantiListe"_s); };
  v->addWidget(gorunum_, 1);

  // The view: a stored bool only; none shows the list here.
  if (TercihDeposu *d = depo())
    izgara_ = !d->mantiksal(u"baglanti_liste_gorunum"_s).value_or(true);
  abonelik_ = std::make_unique<Abonelik>(
      db_.baglantilar().listeKanallariniIzle(klasor_.id).dinle(this, [this](const std::vector<Baglanti> &s) {
        geldi(s);
      }));
  // Runs even if no rows have come yet; the title then ends in 0, and play and share are disabled.
  guncelle();
}

// Defined here because the header only forward-declares Abonelik, and unique_ptr needs the
// complete type to delete it.
BaglantiListeEkrani::~BaglantiListeEkrani() = default;

QString BaglantiListeEkrani::baslik() const {
  // The stored title as given (no fallback), " · " and the live count.
  return klasor_.baslik + u" · "_s + QString::number(baglantilar_.size());
}

void BaglantiListeEkrani::geldi(const std::vector<Baglanti> &satirlar) {
  baglantilar_ = satirlar;
  guncelle();
}

// The one place that brings title, buttons and view in line with baglantilar_ and izgara_; call it
// after changing either.
void BaglantiListeEkrani::guncelle() {
  baslik_->setText(baslik());
  const bool bos = baglantilar_.empty();
  hepsiniCal_->setEnabled(!bos);
  paylas_->setEnabled(!bos);
  // Tooltip and icon show the view a click leads to, not the current one.
  gorunumDugmesi_->setToolTip(lt(izgara_ ? "baglanti_gorunum_liste" : "baglanti_gorunum_karo"));
  temaliSimge(gorunumDugmesi_, izgara_ ? Simge::oklar : Simge::izgara, 22, temaRengi(&RenkSemasi::onSurface));
  gorunum_->ayarla(baglantilar_, izgara_);
  yerleriPlanla();
}

void BaglantiListeEkrani::yerleriPlanla() {
  // yerPlanli_ folds several calls into one log line, written when control returns to the event
  // loop. The debug test comes first, so the flag is not set when no timer will clear it.
  if (klasorEkraniKayitlari().isDebugEnabled() && !std::exchange(yerPlanli_, true))
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
}

void BaglantiListeEkrani::yerleriYaz() {
  // Where the shown links stand in the window, for walks that drive the program from
  // outside.
  yerPlanli_ = false;
  if (!isVisible())
    return;
  QStringList l;
  for (const QToolButton *d : findChildren<QToolButton *>())
    if (d->isVisible() && !d->objectName().isEmpty()) {
      const QPoint m = d->mapTo(window(), d->rect().center());
      l << u"%1=%2,%3"_s.arg(d->objectName()).arg(m.x()).arg(m.y());
    }
  const QRect gorunur = gorunum_->viewport()->rect();
  for (int i = 0; i < int(baglantilar_.size()); ++i) {
    const QRect r = gorunum_->ogeDikdortgeni(i);
    if (r.isEmpty() || !gorunur.contains(r.center()))
      continue;
    const QPoint m = gorunum_->viewport()->mapTo(window(), r.center());
    l << u"oge:%1=%2,%3"_s.arg(baglantilar_[std::size_t(i)].uuid).arg(m.x()).arg(m.y());
  }
  qCDebug(klasorEkraniKayitlari).noquote()
      << u"BaglantiListe: yerler izgara=%1 adet=%2 "_s.arg(int(izgara_)).arg(baglantilar_.size()) + l.join(u' ');
}

void BaglantiListeEkrani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerleriPlanla();
}

void BaglantiListeEkrani::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  yerleriPlanla();
}

void BaglantiListeEkrani::gorunumDegistir() {
  izgara_ = !izgara_;
  guncelle();
  // The view has already switched; without a store the choice lasts only as long as this screen.
  // The small coroutine drops the bool result to get a Task<void>, and it owns the write task as a
  // by-value parameter.
  if (TercihDeposu *d = depo())
    arkaPlandaBaslat([](QCoro::Task<bool> yaz) -> QCoro::Task<void> { co_await std::move(yaz); }(
                                                   d->mantiksalYaz(u"baglanti_liste_gorunum"_s, !izgara_)),
                     u"BaglantiListe"_s);
}

QCoro::Task<void> BaglantiListeEkrani::cal(Baglanti baglanti) {
  // A page opens in the browser; anything else plays with the folder's non-pages.
  std::vector<Baglanti> liste;
  // For a folder of link, page, link, tapping the third passes the first and third in folder
  // order; tapping the page passes an empty list.
  if (baglanti.tur != u"sayfa")
    for (const Baglanti &b : baglantilar_)
      if (b.tur != u"sayfa")
        liste.push_back(b);
  co_await baglantiAc(this, db_, std::move(baglanti), std::move(liste));
}

QCoro::Task<void> BaglantiListeEkrani::hepsiniCal() {
  // front() on an empty vector is undefined, and the list can become empty between the click and
  // this call.
  if (baglantilar_.empty())
    co_return;
  co_await cal(baglantilar_.front());
}

QCoro::Task<void> BaglantiListeEkrani::paylas() {
  if (baglantilar_.empty())
    co_return;
  // The screen can be closed while the file is being written; the guarded pointer turns null then,
  // and the test after the wait stops before using it as the window's parent.
  QPointer<BaglantiListeEkrani> ben(this);
  QString yol;
  try {
    yol = co_await BaglantiServisi::listeDosyasiYaz(klasor_.baslik, baglantilar_);
  } catch (const std::exception &h) {
    qWarning().noquote() << u"BaglantiListe: liste dosyası yazılamadı: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (!ben)
    co_return;
  const QStringList yollar{yol};
  auto pencere = PaylasimPenceresi::ac(ben, yollar);
  co_await std::move(pencere);
}

void BaglantiListeEkrani::keyPressEvent(QKeyEvent *e) {
  // Alt must be the sole modifier with the left arrow. Other keys go to the base class, which
  // passes them on to the parent.
  const bool geri = e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) ||
                    e->key() == Qt::Key_Back;
  if (!geri)
    return QWidget::keyPressEvent(e);
  e->accept();
  if (auto &k = ekranKancalari().kapat)
    k(this);
}

} // namespace kavilo
