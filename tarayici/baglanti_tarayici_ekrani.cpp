/*
 * Runs the browser screen: an address bar, a strip of tabs, the page area and a bottom bar around
 * one web view. Handlers change member state, and cubuklariGuncelle then derives from it what is
 * shown, enabled and coloured. The constructor builds the widgets first and reads the stored tabs
 * asynchronously; until they arrive sekmelerYuklendi_ is false and the strip stays hidden.
 * Opening, choosing or closing a tab changes sekmeler_, brings the strip and, where needed, the
 * page into line, and queues a save. The coroutines here that touch the screen after a wait hold a
 * QPointer to it and stop if it has gone.
 */
#include "baglanti_tarayici_ekrani.h"

#include "baglanti_tarayici_sayfasi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "ekranlar/baglantilar/baglanti_tarayici_yukleyici.h"
#include "ekranlar/gonderim_girisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_eylemleri.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWebEngineView>

#include <qcoro/qcorotimer.h>

#include <initializer_list>
#include <utility>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The places and state walks read ("kavilo.tarayici.debug=true"); no address is written.
Q_LOGGING_CATEGORY(tarayiciKayitlari, "kavilo.tarayici", QtInfoMsg)

QString tt(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// The object name is more than a label: yerleriYaz finds some of these buttons by it. A null ipucu
// leaves the button without a tooltip.
QToolButton *_tDugme(QWidget *ust, const char *ad, Simge s, const char *ipucu) {
  auto *d = new QToolButton(ust);
  d->setObjectName(QString::fromLatin1(ad));
  d->setAutoRaise(true);
  d->setIcon(simgeIkonu(s, 22, widgets::tema().renkler.onSurface));
  d->setIconSize(QSize(22, 22));
  if (ipucu)
    d->setToolTip(tt(ipucu));
  return d;
}

// The tab chips: one row that scrolls sideways under the wheel's either direction (a
// mouse wheel turns vertically, a touchpad also sideways), keeping the active chip in
// view when the row or the strip changes.
class _tSekmeKaydirma final : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  // Guarded because chips are deleted when the strip is rebuilt; a deleted chip reads as null
  // here, and aktifiGoster does nothing.
  QPointer<QWidget> aktif;
  // The scroll bar's range is brought up to date here: the row may have changed size
  // while the strip was hidden, before the scroll area heard of it.
  void aktifiGoster() {
    if (!aktif || !widget())
      return;
    QScrollBar *h = horizontalScrollBar();
    const int gorunen = viewport()->width();
    h->setRange(0, std::max(0, widget()->width() - gorunen));
    h->setPageStep(gorunen);
    // Scrolls only as far as needed, with 12 px to spare on either side. With 300 px in view at
    // position 0, a chip at x 400 and 100 wide gives sag 512, so the row moves to 212; a chip
    // already in view moves nothing.
    const int sol = aktif->x() - 12, sag = aktif->x() + aktif->width() + 12;
    if (sol < h->value())
      h->setValue(sol);
    else if (sag > h->value() + gorunen)
      h->setValue(sag - gorunen);
  }

protected:
  void wheelEvent(QWheelEvent *e) override {
    const QPoint piksel = e->pixelDelta(), aci = e->angleDelta();
    int d = 0;
    // Pixel deltas are preferred when the device sends them; otherwise a notch's 120 units become
    // 40 px. The stronger axis is taken, so a slightly slanted gesture does not add both.
    if (!piksel.isNull())
      d = std::abs(piksel.x()) > std::abs(piksel.y()) ? piksel.x() : piksel.y();
    else
      d = (std::abs(aci.x()) > std::abs(aci.y()) ? aci.x() : aci.y()) / 3; // a notch is 40 px
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d);
    e->accept();
  }
  void resizeEvent(QResizeEvent *e) override {
    QScrollArea::resizeEvent(e);
    // A narrower strip can leave the active chip outside the view, so it is scrolled back in after
    // each resize.
    aktifiGoster();
  }
};

// Tabs are written by one writer, one file write after the other; the latest state wins.
struct SekmeYazici {
  // A single slot, not a queue: a newer state replaces one that has not been written yet.
  std::optional<Sekmeler> bekleyen;
  bool yaziyor = false;
};
// One writer is shared by all the screens of the process and outlives each of them, so a save
// begun by a closing screen still runs to its end.
SekmeYazici &_tYazici() {
  static SekmeYazici y;
  return y;
}
QCoro::Task<void> _tYazmayaDevam() {
  SekmeYazici &y = _tYazici();
  // A call made during a write returns at once; the running loop will pick up what the caller left
  // in bekleyen.
  if (y.yaziyor)
    co_return;
  y.yaziyor = true;
  // The slot is emptied before the wait, so a state that arrives during the write is seen by the
  // next turn. If B and then C are queued while A is being written, C replaces B, and only A and C
  // reach the store.
  while (y.bekleyen) {
    Sekmeler s = std::move(*y.bekleyen);
    y.bekleyen.reset();
    co_await BaglantiServisi::sekmeleriYaz(s.aktif, std::move(s.sekmeler));
  }
  y.yaziyor = false;
}

// Completes `bitti` once `gorev` ends (also by a failure, which goes on to the caller).
QCoro::Task<void> _tBitinceBildir(QCoro::Task<void> gorev, std::shared_ptr<TekSeferlikYanit<bool>> bitti) {
  try {
    co_await std::move(gorev);
  } catch (...) {
    // The waiter is released before the failure goes on; cikisGorseli would otherwise sit out its
    // full time limit after a failed preview.
    bitti->tamamla(false);
    throw;
  }
  bitti->tamamla(true);
}

} // namespace

#ifndef KAVILO_ARAMA_MOTORU
// A build may define its own search page; this is the fallback.
#define KAVILO_ARAMA_MOTORU "https://www.google.com"
#endif

// Both parts are needed: during a write the slot is usually empty, and a queued state may wait
// while another is being written.
bool BaglantiTarayiciEkrani::sekmeYaziyor() { return _tYazici().yaziyor || _tYazici().bekleyen.has_value(); }

QString BaglantiTarayiciEkrani::aramaMotoru() {
  if (ayarlar) {
    if (const auto m = ayarlar->depo().metin(u"tarayici_arama_motoru"_s); m && m->startsWith(u"https://"_s))
      return *m;
  }
  return QStringLiteral(KAVILO_ARAMA_MOTORU);
}

// Returned by reference, so the source of the keyboard's height can be replaced. The default reads
// the input method and gives 0 while no on-screen keyboard is visible.
std::function<double()> &BaglantiTarayiciEkrani::klavyeInsetiKaynagi() {
  static std::function<double()> kaynak = [] {
    const QInputMethod *im = QGuiApplication::inputMethod();
    return im && im->isVisible() ? im->keyboardRectangle().height() : 0.0;
  };
  return kaynak;
}

BaglantiTarayiciEkrani::BaglantiTarayiciEkrani(Veritabani &db, QString adres, QWidget *ust)
    : QWidget(ust), db_(db), baslangic_(std::move(adres)) {
  setObjectName(u"baglanti_tarayici_ekrani"_s);
  // Comes before the subscriptions, since their handlers and the lines below use the widgets made
  // here.
  arayuzuKur();
  adresAlani_->setText(baslangic_);
  // The TV menu's stream source is this screen until another registers.
  akisKaynagiOl();
  // A request before the stored tabs are in is ignored: sekmeleriYukle replaces sekmeler_ as a
  // whole and would lose the new tab.
  yeniSekmeAbonelik_ = tarayiciYeniSekmeIstegi().dinle(this, [this](int) {
    if (gosteriliyor() && sekmelerYuklendi_)
      yeniSekme();
  });
  akisAbonelik_ = akislar_.dinle(this, [this](const QStringList &) { cubuklariGuncelle(); });
  // The live page hides while the TV menu is open.
  tvMenusuAbonelik_ = TvMenusuKaynagi::acik().dinle(this, [this](bool acik) {
    cubuklariGuncelle();
    // Walks click the sheet's buttons once it has slid in.
    if (acik && tarayiciKayitlari().isDebugEnabled())
      QTimer::singleShot(600, this, [this] { yerleriYaz(); });
  });
  // The keyboard rule follows the on-screen keyboard and the address field's focus.
  if (QInputMethod *im = QGuiApplication::inputMethod()) {
    connect(im, &QInputMethod::keyboardRectangleChanged, this, &BaglantiTarayiciEkrani::cubuklariGuncelle);
    connect(im, &QInputMethod::visibleChanged, this, &BaglantiTarayiciEkrani::cubuklariGuncelle);
  }
  // The signal fires for focus moves anywhere in the application; only those into or out of the
  // address field bear on the keyboard rule.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *eski, QWidget *yeni) {
    if (eski == adresAlani_ || yeni == adresAlani_)
      cubuklariGuncelle();
  });
  taramaZamanlayici_ = new QTimer(this);
  taramaZamanlayici_->setInterval(3000);
  connect(taramaZamanlayici_, &QTimer::timeout, this,
          [this] { arkaPlandaBaslat(jsIleTara(), QStringLiteral("Tarayici")); });
  taramaZamanlayici_->start();
  // The batch's room is there before the first request (no growth in the engine's call).
  bekleyenIstekler_.reserve(1024);
  // Single shot: each start leads to one run of istekleriIsle 20 ms later, so requests that come
  // close together are handled as one batch.
  istekZamanlayici_ = new QTimer(this);
  istekZamanlayici_->setSingleShot(true);
  istekZamanlayici_->setInterval(20);
  connect(istekZamanlayici_, &QTimer::timeout, this, &BaglantiTarayiciEkrani::istekleriIsle);
  // Without a settings service, or with nothing stored, blocking stays off.
  if (ayarlar)
    reklamEngel_ = ayarlar->depo().mantiksal(u"baglanti_reklam_engel"_s).value_or(false);
  sekmeleriYukle();
  cubuklariGuncelle();
}

BaglantiTarayiciEkrani::~BaglantiTarayiciEkrani() {
  // The children go after this body; the focus leaving them must not reach the bars.
  disconnect(qApp, nullptr, this, nullptr);
  if (QInputMethod *im = QGuiApplication::inputMethod())
    disconnect(im, nullptr, this, nullptr);
  // akislar_ is a member and goes with this screen, so the TV menu's source has to let go of its
  // address first.
  TvMenusuKaynagi::yuvalariBosalt(&akislar_);
  // The page goes before its view and its interceptor.
  if (gorunum_)
    gorunum_->setPage(nullptr);
  delete sayfa_;
  sayfa_ = nullptr;
}

// A screen without a parent counts as shown even while hidden; one placed inside another widget
// has to be visible.
bool BaglantiTarayiciEkrani::gosteriliyor() const { return isVisible() || !parentWidget(); }

// Builds the column from top to bottom: top bar, progress line, list band, page area, then the tab
// strip and buttons. Only the page area stretches. What is visible is mostly left to
// cubuklariGuncelle, which the constructor calls at its end.
void BaglantiTarayiciEkrani::arayuzuKur() {
  const auto &r = widgets::tema().renkler;
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  ustCubuk_ = new QWidget(this);
  ustCubuk_->setObjectName(u"ust_cubuk"_s);
  auto *u = new QHBoxLayout(ustCubuk_);
  u->setContentsMargins(4, 4, 4, 4);
  auto *geri = _tDugme(ustCubuk_, "cikis", Simge::solOk, "kapat");
  connect(geri, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(cikis(), QStringLiteral("Tarayici")); });
  u->addWidget(geri);
  adresAlani_ = new QLineEdit(ustCubuk_);
  adresAlani_->setObjectName(u"adres_alani"_s);
  adresAlani_->setPlaceholderText(tt("baglanti_adres_ipucu"));
  adresAlani_->setFrame(false);
  connect(adresAlani_, &QLineEdit::returnPressed, this, [this] { git(adresAlani_->text()); });
  u->addWidget(adresAlani_, 1);
  kalkan_ = _tDugme(ustCubuk_, "baglanti_reklam_engel", Simge::engel, "baglanti_reklam_engel");
  kalkan_->setCheckable(true);
  connect(kalkan_, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(reklamDegistir(), QStringLiteral("Tarayici")); });
  u->addWidget(kalkan_);
  auto *paylas = _tDugme(ustCubuk_, "tarayici_paylas", Simge::disariAc, "tarayici_paylas");
  connect(paylas, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(sayfaPaylas(), QStringLiteral("Tarayici")); });
  u->addWidget(paylas);
  auto *gecmis = _tDugme(ustCubuk_, "baglanti_gecmis", Simge::gecmis, "baglanti_gecmis");
  connect(gecmis, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(gecmisiGoster(), QStringLiteral("Tarayici")); });
  u->addWidget(gecmis);
  ekleDugmesi_ = _tDugme(ustCubuk_, "baglanti_sayfayi_ekle", Simge::baglantiEkle, "baglanti_sayfayi_ekle");
  // No title is passed, so ekle uses mevcutBaslik_; the empty argument is the source and the last
  // one the type. The returned task is not kept, as a QCoro task starts with the call and runs on
  // without its owner.
  connect(ekleDugmesi_, &QToolButton::clicked, this, [this] { ekle(mevcutAdres_, std::nullopt, {}, u"sayfa"_s); });
  u->addWidget(ekleDugmesi_);
  v->addWidget(ustCubuk_);

  ilerlemeCizgisi_ = new QProgressBar(this);
  ilerlemeCizgisi_->setObjectName(u"ilerleme"_s);
  ilerlemeCizgisi_->setRange(0, 100);
  ilerlemeCizgisi_->setTextVisible(false);
  ilerlemeCizgisi_->setFixedHeight(2);
  v->addWidget(ilerlemeCizgisi_);

  listeBandi_ = new QWidget(this);
  listeBandi_->setObjectName(u"liste_bandi"_s);
  // Without this the palette's Window colour would not be painted on a plain child widget.
  listeBandi_->setAutoFillBackground(true);
  QPalette bp = listeBandi_->palette();
  bp.setColor(QPalette::Window, r.primaryContainer);
  listeBandi_->setPalette(bp);
  auto *lb = new QHBoxLayout(listeBandi_);
  lb->setContentsMargins(12, 4, 12, 4);
  lb->addWidget(new QLabel(tt("baglanti_liste_sayfasi"), listeBandi_), 1);
  auto *aktar = new QToolButton(listeBandi_);
  aktar->setObjectName(u"baglanti_liste_ice_et"_s);
  aktar->setText(tt("baglanti_liste_ice_et"));
  connect(aktar, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(sayfadanListeAktar(), QStringLiteral("Tarayici")); });
  lb->addWidget(aktar);
  v->addWidget(listeBandi_);

  sayfaAlani_ = new QWidget(this);
  sayfaAlani_->setObjectName(u"sayfa_alani"_s);
  auto *sv = new QVBoxLayout(sayfaAlani_);
  sv->setContentsMargins(0, 0, 0, 0);
  // Not added to the layout: it has to lie exactly over the web view, so cubuklariGuncelle gives
  // it the view's geometry whenever it is shown. The button below floats over the page in the same
  // way.
  donukResim_ = new QLabel(sayfaAlani_);
  donukResim_->setObjectName(u"donuk_resim"_s);
  donukResim_->setScaledContents(true);
  donukResim_->hide();
  gosterDugmesi_ = new QToolButton(sayfaAlani_);
  gosterDugmesi_->setObjectName(u"tarayici_cubuklari_goster"_s);
  gosterDugmesi_->setToolTip(tt("tarayici_cubuklari_goster"));
  gosterDugmesi_->setIcon(simgeIkonu(Simge::oklar, 18, Qt::white));
  gosterDugmesi_->setStyleSheet(u"QToolButton{background:rgba(128,128,128,115);border-radius:16px;}"_s);
  gosterDugmesi_->setFixedSize(32, 32);
  gosterDugmesi_->hide();
  // Clears both reasons for hiding, the user's and the scroll's; with either one left set the bars
  // would stay away. The scroll's running total starts again from zero.
  connect(gosterDugmesi_, &QToolButton::clicked, this, [this] {
    kullaniciGizledi_ = false;
    kaydirma_.gizli = false;
    kaydirma_.birikim = 0;
    cubuklariGuncelle();
  });
  v->addWidget(sayfaAlani_, 1);

  altAlan_ = new QWidget(this);
  auto *av = new QVBoxLayout(altAlan_);
  av->setContentsMargins(0, 0, 0, 0);
  av->setSpacing(0);
  sekmeSeridi_ = new QWidget(altAlan_);
  sekmeSeridi_->setObjectName(u"sekme_seridi"_s);
  sekmeSeridi_->setFixedHeight(42);
  auto *seritSatiri = new QHBoxLayout(sekmeSeridi_);
  seritSatiri->setContentsMargins(0, 0, 6, 0);
  seritSatiri->setSpacing(0);
  sekmeKaydirma_ = new _tSekmeKaydirma(sekmeSeridi_);
  sekmeKaydirma_->setObjectName(u"sekme_kaydirma"_s);
  sekmeKaydirma_->setFrameShape(QFrame::NoFrame);
  // The bars are hidden but still hold the scroll position, which the wheel handler and
  // aktifiGoster set through them.
  sekmeKaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sekmeKaydirma_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sekmeKaydirma_->setWidgetResizable(false);
  sekmeKaydirma_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  sekmeKaydirma_->viewport()->setAutoFillBackground(false);
  // Made without a parent because setWidget below hands it to the scroll area.
  sekmeKabi_ = new QWidget;
  sekmeKabi_->setObjectName(u"sekme_kabi"_s);
  sekmeSatiri_ = new QHBoxLayout(sekmeKabi_);
  sekmeSatiri_->setContentsMargins(6, 4, 6, 4);
  sekmeSatiri_->setSpacing(4);
  // The row always has the size its chips ask for. As the scroll area does not resize its widget,
  // the row can grow wider than the strip, and that is what makes it scroll.
  sekmeSatiri_->setSizeConstraint(QLayout::SetFixedSize);
  sekmeKaydirma_->setWidget(sekmeKabi_);
  seritSatiri->addWidget(sekmeKaydirma_, 1);
  // The add button stays at the end of the strip, outside the scrolled row.
  auto *arti = _tDugme(sekmeSeridi_, "baglanti_sekme_yeni", Simge::arti, "baglanti_sekme_yeni");
  connect(arti, &QToolButton::clicked, this, [this] { yeniSekme(); });
  seritSatiri->addWidget(arti);
  sekmeSeridi_->hide();
  av->addWidget(sekmeSeridi_);
  auto *alt = new QWidget(altAlan_);
  alt->setFixedHeight(56);
  auto *ah = new QHBoxLayout(alt);
  geriDugmesi_ = _tDugme(alt, "geri", Simge::solOk, nullptr);
  connect(geriDugmesi_, &QToolButton::clicked, this, [this] {
    // The view may not exist yet while the stored tabs are being read, so each of these buttons
    // checks for it.
    if (gorunum_)
      gorunum_->back();
  });
  ileriDugmesi_ = _tDugme(alt, "ileri", Simge::sagOk, nullptr);
  connect(ileriDugmesi_, &QToolButton::clicked, this, [this] {
    if (gorunum_)
      gorunum_->forward();
  });
  auto *yenile = _tDugme(alt, "yenile", Simge::yenile, nullptr);
  connect(yenile, &QToolButton::clicked, this, [this] {
    if (gorunum_)
      gorunum_->reload();
  });
  akisDugmesi_ = _tDugme(alt, "baglanti_akislar", Simge::yayin, nullptr);
  akisDugmesi_->setText(tt("baglanti_akislar"));
  akisDugmesi_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(akisDugmesi_, &QToolButton::clicked, this, [this] { akislariGoster(); });
  // A child of the button and outside any layout, so that the count sits over the icon's upper
  // right corner.
  rozet_ = new QLabel(akisDugmesi_);
  rozet_->setObjectName(u"akis_rozeti"_s);
  rozet_->setAlignment(Qt::AlignCenter);
  rozet_->setStyleSheet(u"QLabel{background:%1;color:%2;border-radius:8px;font-size:10px;padding:0 4px;}"_s.arg(
      r.error.name(), r.onError.name()));
  rozet_->move(14, 0);
  auto *tam = _tDugme(alt, "tarayici_cubuklari_gizle", Simge::tamEkran, "tarayici_cubuklari_gizle");
  connect(tam, &QToolButton::clicked, this, [this] {
    kullaniciGizledi_ = true;
    cubuklariGuncelle();
  });
  for (QToolButton *d : {geriDugmesi_, ileriDugmesi_, yenile, akisDugmesi_, tam})
    ah->addWidget(d, 1, Qt::AlignCenter);
  av->addWidget(alt);
  v->addWidget(altAlan_);
}

// The one place where state becomes appearance. It may be called at any moment after arayuzuKur
// and any number of times: it works from the current members, and does without the view if there
// is none.
void BaglantiTarayiciEkrani::cubuklariGuncelle() {
  const bool gizli = kullaniciGizledi_ || kaydirma_.gizli;
  const tarayici::KlavyeSonucu klavye =
      tarayici::klavyeKurali(klavye_, klavyeInsetiKaynagi()(), adresAlani_->hasFocus());
  ustCubuk_->setVisible(!gizli);
  // With the keyboard up for the page, rather than for the address field, the bottom bars give
  // their height to the page.
  altAlan_->setVisible(!gizli && !klavye.sayfadaKlavye);
  sayfaAlani_->layout()->setContentsMargins(0, 0, 0, qRound(klavye.altBosluk));
  // The line shows only strictly between start and end: at 0 nothing is loading and at 1 the page
  // is done. The bar counts in hundredths, so 0.5 becomes 50.
  ilerlemeCizgisi_->setVisible(!gizli && ilerleme_ > 0 && ilerleme_ < 1);
  ilerlemeCizgisi_->setValue(int(ilerleme_ * 100));
  listeBandi_->setVisible(listeSayfasi_);
  // Offered only when the user hid the bars by the button; bars hidden by scrolling do not bring
  // it up.
  gosterDugmesi_->setVisible(kullaniciGizledi_);
  if (kullaniciGizledi_) {
    // Placed by hand 12 px from the lower right corner: in an area 800 px wide the 32 px button
    // starts at x 756. It is raised so that the web view does not cover it.
    gosterDugmesi_->move(sayfaAlani_->width() - 12 - gosterDugmesi_->width(),
                         sayfaAlani_->height() - 12 - gosterDugmesi_->height());
    gosterDugmesi_->raise();
  }
  ekleDugmesi_->setEnabled(!mevcutAdres_.isEmpty());
  geriDugmesi_->setEnabled(geriOlur_);
  ileriDugmesi_->setEnabled(ileriOlur_);
  kalkan_->setChecked(reklamEngel_);
  const auto &r = widgets::tema().renkler;
  kalkan_->setIcon(simgeIkonu(Simge::engel, 22, reklamEngel_ ? r.primary : r.onSurface));
  const qsizetype n = akislar_.deger().size();
  rozet_->setVisible(n > 0);
  rozet_->setText(QString::number(n));
  rozet_->adjustSize();
  akisDugmesi_->setIcon(simgeIkonu(Simge::yayin, 22, n > 0 ? r.primary : r.onSurface));
  if (gorunum_) {
    // While a sheet is open the page is a still image of itself: the live view is hidden
    // (not painted, no input), and without the image its area would stand empty.
    const bool donuk = donuk_ || TvMenusuKaynagi::acik().deger();
    // The picture is taken while the view is still visible, before the setVisible below hides it.
    // Later calls with the sheet still open find the view hidden and keep the first picture.
    if (donuk && gorunum_->isVisible()) {
      donukResim_->setPixmap(gorunum_->grab());
      donukResim_->setGeometry(gorunum_->geometry());
      donukResim_->show();
      donukResim_->raise();
    } else if (!donuk && donukResim_->isVisible()) {
      donukResim_->hide();
      // Lets go of the page's picture, which can be as large as the window.
      donukResim_->clear();
    }
    gorunum_->setVisible(!donuk);
  }
  // Many updates in one turn of the event loop lead to one log entry: the first sets yerPlanli_
  // and the rest find it set. The zero timer lets the current changes finish before places are
  // measured.
  if (tarayiciKayitlari().isDebugEnabled() && !std::exchange(yerPlanli_, true))
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
}

void BaglantiTarayiciEkrani::yerleriYaz() {
  // Where the controls stand in the window and what the screen holds, for walks that
  // drive the program from outside.
  yerPlanli_ = false;
  if (!isVisible())
    return;
  QStringList l;
  for (QWidget *w : std::initializer_list<QWidget *>{adresAlani_, kalkan_, ekleDugmesi_, akisDugmesi_})
    if (w && w->isVisible()) {
      // Centres are given in window coordinates, so that a click can be sent straight to the place
      // logged.
      const QPoint m = w->mapTo(window(), w->rect().center());
      l << w->objectName() + u"=%1,%2"_s.arg(m.x()).arg(m.y());
    }
  // The reload button is not kept as a member, so it is looked up by its object name.
  if (auto *yenile = findChild<QToolButton *>(u"yenile"_s); yenile && yenile->isVisible()) {
    const QPoint m = yenile->mapTo(window(), yenile->rect().center());
    l << u"yenile=%1,%2"_s.arg(m.x()).arg(m.y());
  }
  // The page's top left corner and zoom: a place in the page is one in the window.
  if (gorunum_ && gorunum_->isVisible()) {
    const QPoint k = gorunum_->mapTo(window(), QPoint(0, 0));
    l << u"sayfa=%1,%2,%3"_s.arg(k.x()).arg(k.y()).arg(gorunum_->zoomFactor());
  }
  // The streams sheet's first card, while it is open (a sheet over the whole window).
  if (TvMenusuKaynagi::acik().deger())
    if (QWidget *kart = window()->findChild<QWidget *>(u"akis_karti_1"_s); kart && kart->isVisible())
      for (const char *ad : {"baglanti_cihazda_oynat", "ekle"})
        if (auto *d = kart->findChild<QToolButton *>(QString::fromLatin1(ad)); d && d->isVisible()) {
          const QPoint m = d->mapTo(window(), d->rect().center());
          l << u"akis_%1=%2,%3"_s.arg(QString::fromLatin1(ad)).arg(m.x()).arg(m.y());
        }
  qCDebug(tarayiciKayitlari).noquote() << u"Tarayici: yerler "_s + l.join(u' ');
  // Only counts, indexes and flags are written; progress is in percent, so 0.42 is logged as 42.
  qCDebug(tarayiciKayitlari).noquote()
      << u"Tarayici: durum yukleme=%1 akislar=%2 sekmeler=%3 aktif=%4 reklam=%5 liste=%6 ilerleme=%7 sayfa_menusu=%8"_s
             .arg(yuklemeSayaci_)
             .arg(akislar_.deger().size())
             .arg(sekmeler_.sekmeler.size())
             .arg(sekmeler_.aktif)
             .arg(int(reklamEngel_))
             .arg(int(listeSayfasi_))
             .arg(qRound(ilerleme_ * 100))
             .arg(int(TvMenusuKaynagi::acik().deger()));
}

void BaglantiTarayiciEkrani::sekmeSeridiniKur() {
  // A chip may be the sender of this change: the old ones go later.
  while (QLayoutItem *o = sekmeSatiri_->takeAt(0)) {
    if (QWidget *w = o->widget()) {
      // Until deleteLater takes effect the old chip is still a child; without its name cleared, a
      // search for sekme_0 could find it instead of the new one.
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    // takeAt hands the layout item to the caller; deleting it frees the item and not the chip,
    // which deleteLater handles.
    delete o;
  }
  auto *kaydirma = static_cast<_tSekmeKaydirma *>(sekmeKaydirma_);
  kaydirma->aktif = nullptr;
  const auto &r = widgets::tema().renkler;
  // The strip is built anew instead of being patched. The handlers below capture the index i,
  // which holds because the chips are rebuilt when a tab is opened, chosen or closed.
  for (int i = 0; i < int(sekmeler_.sekmeler.size()); ++i) {
    const auto &s = sekmeler_.sekmeler[std::size_t(i)];
    auto *cip = new QWidget(sekmeKabi_);
    cip->setObjectName(u"sekme_%1"_s.arg(i));
    cip->setMaximumWidth(160);
    cip->setAutoFillBackground(true);
    QPalette p = cip->palette();
    p.setColor(QPalette::Window, i == sekmeler_.aktif ? r.primaryContainer : r.surface);
    cip->setPalette(p);
    auto *h = new QHBoxLayout(cip);
    h->setContentsMargins(8, 0, 2, 0);
    auto *ad = new QToolButton(cip);
    ad->setObjectName(u"sekme_sec"_s);
    ad->setAutoRaise(true);
    QString metin = s.baslik.trimmed();
    // A page without a title, or with only spaces in it, is named by its address.
    if (metin.isEmpty())
      metin = BaglantiServisi::gorunenAdres(s.adres);
    QFont f = ad->font();
    f.setPixelSize(12);
    f.setWeight(i == sekmeler_.aktif ? QFont::Bold : QFont::Medium);
    ad->setFont(f);
    // Measured with the chip's own font, bold for the active tab, so the text is cut at 120 px as
    // drawn and leaves room for the close button within the chip's 160.
    ad->setText(QFontMetrics(f).elidedText(metin, Qt::ElideRight, 120));
    connect(ad, &QToolButton::clicked, this, [this, i] { sekmeSec(i); });
    h->addWidget(ad, 1);
    auto *kapat = _tDugme(cip, "sekme_kapat", Simge::kapat, nullptr);
    kapat->setIconSize(QSize(14, 14));
    connect(kapat, &QToolButton::clicked, this, [this, i] { sekmeKapat(i); });
    h->addWidget(kapat);
    sekmeSatiri_->addWidget(cip);
    cip->show(); // counted by the row's layout at once
    if (i == sekmeler_.aktif)
      kaydirma->aktif = cip;
  }
  sekmeSeridi_->setVisible(sekmelerYuklendi_);
  // The row takes its chips' width at once, so that the active chip can be scrolled to.
  sekmeSatiri_->activate();
  kaydirma->aktifiGoster();
  // Repeated once the event loop has run, when the strip just made visible has its real width. The
  // scroll area is the timer's context, so nothing runs if it is gone by then.
  QTimer::singleShot(0, kaydirma, [kaydirma] { kaydirma->aktifiGoster(); });
}

// ---- Tabs ----

void BaglantiTarayiciEkrani::sekmeleriYukle() {
  // The pointer is a parameter and not a capture: a coroutine keeps its parameters in its own
  // frame, while captures would die with the lambda when this method returns.
  auto yukle = [](QPointer<BaglantiTarayiciEkrani> p) -> QCoro::Task<void> {
    const Sekmeler kayitli = co_await BaglantiServisi::sekmeleriOku();
    if (!p)
      co_return;
    std::vector<tarayici::SekmeDurumu::Girdi> g;
    for (const Sekme &s : kayitli.sekmeler)
      g.push_back({s.adres, s.baslik});
    std::optional<QString> bas;
    // An address given to the constructor goes through the same correction as typed text; with
    // none, the stored tabs alone decide.
    if (!p->baslangic_.isEmpty())
      bas = tarayici::duzelt(p->baslangic_, aramaMotoru());
    p->sekmeler_ = tarayici::sekmeleriKur(std::move(g), kayitli.aktif, bas, aramaMotoru());
    // Indexed without a check, here and in aktifSekmeyiAc: there has to be at least one tab, and
    // aktif has to point into the list.
    const auto &a = p->sekmeler_.sekmeler[std::size_t(p->sekmeler_.aktif)];
    p->mevcutAdres_ = a.adres;
    p->mevcutBaslik_ = a.baslik;
    p->adresAlani_->setText(a.adres);
    // Set before the strip is built, because sekmeSeridiniKur shows the strip by this flag.
    p->sekmelerYuklendi_ = true;
    p->sekmeSeridiniKur();
    p->web();
    p->cubuklariGuncelle();
  };
  arkaPlandaBaslat(yukle(this), QStringLiteral("Tarayici"));
}

// Copies the whole tab state into the writer's slot, so later changes here do not reach into a
// write. The slot is filled before the writer is started, since the writer ends at once on an
// empty slot.
void BaglantiTarayiciEkrani::sekmeKaydet() {
  Sekmeler s;
  s.aktif = sekmeler_.aktif;
  for (const auto &g : sekmeler_.sekmeler)
    s.sekmeler.push_back({g.adres, g.baslik});
  _tYazici().bekleyen = std::move(s);
  arkaPlandaBaslat(_tYazmayaDevam(), QStringLiteral("Tarayici"));
}

// Makes the screen follow sekmeler_ after the active tab has changed: address, title, page, strip
// and bars. It does not save; its callers do that afterwards.
void BaglantiTarayiciEkrani::aktifSekmeyiAc() {
  const auto &a = sekmeler_.sekmeler[std::size_t(sekmeler_.aktif)];
  mevcutAdres_ = a.adres;
  mevcutBaslik_ = a.baslik;
  adresAlani_->setText(a.adres);
  // The streams found belong to the page being left, so the list and its badge start again from
  // nothing.
  akislar_.ayarla({});
  if (gorunum_) {
    // A page still loading (one that opened this tab) would swallow the new load.
    gorunum_->stop();
    gorunum_->load(QUrl(a.adres));
  }
  sekmeSeridiniKur();
  cubuklariGuncelle();
}

void BaglantiTarayiciEkrani::yeniSekme(std::optional<QString> adres) {
  // Without an address the new tab opens on the search page.
  tarayici::yeniSekme(sekmeler_, adres.value_or(aramaMotoru()));
  aktifSekmeyiAc();
  sekmeKaydet();
}

void BaglantiTarayiciEkrani::sekmeSec(int i) {
  // On false the page is not loaded again and nothing is saved, so such a press leaves what the
  // user is viewing alone.
  if (!tarayici::sekmeSec(sekmeler_, i))
    return;
  aktifSekmeyiAc();
  sekmeKaydet();
}

void BaglantiTarayiciEkrani::sekmeKapat(int i) {
  // The page is loaded only when the call returns true; otherwise the shown page stays as it is
  // and just the chips are redrawn, with their new indexes. The state is saved in both cases.
  if (tarayici::sekmeKapat(sekmeler_, i, aramaMotoru()))
    aktifSekmeyiAc();
  else
    sekmeSeridiniKur();
  sekmeKaydet();
}

// Takes typed text as well as full addresses; duzelt makes an address of either, with the search
// page at hand. Neither mevcutAdres_ nor the tab's entry is changed here.
void BaglantiTarayiciEkrani::git(const QString &metin) {
  const QString adres = tarayici::duzelt(metin, aramaMotoru());
  akislar_.ayarla({});
  if (gorunum_) {
    gorunum_->stop();
    gorunum_->load(QUrl(adres));
  }
}

// ---- History, sharing, saving ----

QCoro::Task<void> BaglantiTarayiciEkrani::gecmisiGoster() {
  QPointer<BaglantiTarayiciEkrani> p(this);
  const std::vector<GecmisGirdisi> gecmis = co_await BaglantiServisi::gecmisOku();
  // The history is read asynchronously; by now the screen may be gone or covered, and a menu would
  // open over something else.
  if (!p || !gosteriliyor())
    co_return;
  QMenu menu(this);
  menu.setObjectName(u"gecmis_menusu"_s);
  // An empty history still opens a menu, with one disabled line that says so.
  if (gecmis.empty())
    menu.addAction(tt("baglanti_gecmis_bos"))->setEnabled(false);
  for (const GecmisGirdisi &g : gecmis) {
    const QString ad = g.baslik.trimmed().isEmpty() ? BaglantiServisi::gorunenAdres(g.adres) : g.baslik.trimmed();
    QAction *a = menu.addAction(ad);
    a->setToolTip(g.adres);
    // The address is captured by value, because g refers to an element of a local list.
    connect(a, &QAction::triggered, this, [this, adres = g.adres] { git(adres); });
  }
  if (!gecmis.empty()) {
    menu.addSeparator();
    QAction *temizle = menu.addAction(tt("baglanti_gecmis_temizle"));
    temizle->setObjectName(u"baglanti_gecmis_temizle"_s);
    connect(temizle, &QAction::triggered, this,
            [] { arkaPlandaBaslat(BaglantiServisi::gecmisiTemizle(), QStringLiteral("Tarayici")); });
  }
  // Opens under the top bar's right end: on a screen 1000 px wide the menu's corner is at x 740,
  // 48 px down.
  menu.exec(mapToGlobal(QPoint(width() - 260, 48)));
}

QCoro::Task<void> BaglantiTarayiciEkrani::sayfaPaylas() {
  const bool gonderim = gonderimVar();
  const std::vector<tarayici::MenuSatiri> satirlar = tarayici::paylasimSatirlari(mevcutAdres_, gonderim);
  // No rows for this address means no menu at all.
  if (satirlar.empty())
    co_return;
  if (!gonderim)
    birKezYaz(u"Tarayici: gönderim ekranı yok → sayfa gönderilmiyor."_s);
  QPointer<BaglantiTarayiciEkrani> p(this);
  QMenu menu(this);
  menu.setObjectName(u"paylasim_menusu"_s);
  for (const tarayici::MenuSatiri &s : satirlar) {
    QAction *a = menu.addAction(simgeIkonu(s.secim == u"kavilo" ? Simge::gonder : Simge::disariAc, 18,
                                           widgets::tema().renkler.onSurface),
                                AppL10n::t(s.anahtar));
    // The row's key travels as the action's object name and is compared again once the menu
    // returns.
    a->setObjectName(s.secim);
  }
  QAction *secilen = menu.exec(mapToGlobal(QPoint(width() - 260, 48)));
  // A menu closed without a choice gives null. The screen is checked too, since exec runs an event
  // loop in which it may have been closed or covered.
  if (!p || !secilen || !gosteriliyor())
    co_return;
  if (secilen->objectName() == u"kavilo")
    co_await baglantiGonder(mevcutAdres_, mevcutBaslik_);
  else
    co_await metinPaylas(mevcutAdres_);
}

QCoro::Task<void> BaglantiTarayiciEkrani::metinPaylas(QString metin) {
  // The desktop has no share sheet for a text: the clipboard takes it.
  QApplication::clipboard()->setText(metin);
  ipucu(tt("baglanti_kopyalandi"));
  // Nothing is awaited here; the co_return is what makes the body a coroutine, as its Task return
  // type requires.
  co_return;
}

QCoro::Task<void> BaglantiTarayiciEkrani::baglantiGonder(QString adres, QString baslik) {
  if (!gonderimVar()) {
    birKezYaz(u"Tarayici: gönderim ekranı yok → bağlantı gönderilmiyor."_s);
    co_return;
  }
  QPointer<BaglantiTarayiciEkrani> p(this);
  const std::optional<QString> yol =
      co_await BaglantiEylemleri::baglantiDosyasiYaz(BaglantiServisi::kimliksiz(adres), baslik);
  // Without a written file there is nothing to send, and the method ends without a message.
  if (!p || !yol)
    co_return;
  std::vector<GonderimDosyasi> dosyalar;
  dosyalar.push_back(GonderimDosyasi{QStringLiteral("dokuman"), *yol});
  co_await gonderimEkraniniAc(db_, std::move(dosyalar));
}

QCoro::Task<void> BaglantiTarayiciEkrani::ekle(QString adres, std::optional<QString> baslik, QString kaynak,
                                               std::optional<QString> tur) {
  QPointer<BaglantiTarayiciEkrani> p(this);
  BaglantiEkleSecenekleri s;
  // The fallback title is read before the wait, so it belongs to the page shown at the press even
  // if the user moves on meanwhile.
  s.baslik = baslik.value_or(mevcutBaslik_);
  s.kaynak = kaynak;
  s.tur = tur;
  const std::optional<Baglanti> b = co_await BaglantiServisi::ekle(db_, adres, s);
  if (!p)
    co_return;
  // The preview is of the page shown.
  if (b && b->tur == u"sayfa" && b->adres == mevcutAdres_)
    arkaPlandaBaslat(sayfaGorseli(*b), QStringLiteral("Tarayici"));
  ipucu(tt(b ? "baglanti_eklendi" : "baglanti_eklenemedi"));
}

QCoro::Task<void> BaglantiTarayiciEkrani::cikis() {
  // A second press while the preview is taken changes nothing.
  if (std::exchange(cikiyor_, true))
    co_return;
  QPointer<BaglantiTarayiciEkrani> p(this);
  co_await cikisGorseli();
  if (!p)
    co_return;
  // A registered hook gets the first say and returns true if it has closed the screen itself;
  // otherwise the screen removes itself. deleteLater is used because this coroutine is still
  // running as a member of it.
  if (auto &k = ekranKancalari().kapat; k && k(this))
    co_return;
  deleteLater();
}

QCoro::Task<void> BaglantiTarayiciEkrani::cikisGorseli() {
  // Two pages may have a saved entry: the one the screen was opened with, tried first, and the one
  // shown now. If they are the same it is looked up once.
  QStringList adresler;
  if (!baslangic_.isEmpty())
    adresler << baslangic_;
  if (!mevcutAdres_.isEmpty() && !adresler.contains(mevcutAdres_))
    adresler << mevcutAdres_;
  QPointer<BaglantiTarayiciEkrani> p(this);
  Veritabani *db = &db_;
  for (const QString &adres : adresler) {
    std::optional<Baglanti> b;
    try {
      b = co_await db->baglantilar().sayfaBaglantisi(adres);
    } catch (const std::exception &e) {
      qWarning().noquote() << u"Tarayici: sayfa bağlantısı okunamadı: "_s + QString::fromUtf8(e.what());
      // A failed read only costs the preview; cikis goes on and closes the screen.
      co_return;
    }
    if (!p)
      co_return;
    if (!b)
      continue;
    // A slow icon server never keeps the user here: the preview goes on alone.
    auto bitti = std::make_shared<TekSeferlikYanit<bool>>();
    arkaPlandaBaslat(_tBitinceBildir(sayfaGorseli(*b), bitti), QStringLiteral("Tarayici"));
    // Waits at most six seconds, then leaving goes on. The return below means that only the first
    // saved address found gets a preview.
    co_await bitti->bekle(6000);
    co_return;
  }
}

// Steps back in the page's history while there is one, then leaves the screen. The true result
// tells the caller that the press has been dealt with.
bool BaglantiTarayiciEkrani::geriYakala() {
  if (gorunum_ && geriOlur_) {
    gorunum_->back();
    return true;
  }
  // Leaving takes the saved page's preview first, as the back arrow does.
  arkaPlandaBaslat(cikis(), QStringLiteral("Tarayici"));
  return true;
}

void BaglantiTarayiciEkrani::ipucu(const QString &metin) {
  // A message that arrives after the user has left for another screen is dropped rather than shown
  // over it.
  if (gosteriliyor())
    KisaBildirim::goster(this, metin);
}

void BaglantiTarayiciEkrani::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // Takes up the periodic scan that hideEvent stopped; the first one comes a full three seconds
  // after the screen appears.
  taramaZamanlayici_->start();
}

void BaglantiTarayiciEkrani::hideEvent(QHideEvent *e) {
  QWidget::hideEvent(e);
  // No scan while something covers the browser.
  taramaZamanlayici_->stop();
}

void BaglantiTarayiciEkrani::keyPressEvent(QKeyEvent *e) {
  // The modifiers have to be Alt alone, so Ctrl+Alt+Left is passed on. Accepting the event keeps a
  // parent from acting on the same press.
  if (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) {
    e->accept();
    if (!geriYakala())
      arkaPlandaBaslat(cikis(), QStringLiteral("Tarayici"));
    return;
  }
  QWidget::keyPressEvent(e);
}

void BaglantiTarayiciEkrani::mousePressEvent(QMouseEvent *e) {
  // The mouse's back button takes the same path as Alt+Left; other buttons get the default
  // handling.
  if (e->button() == Qt::BackButton) {
    e->accept();
    if (!geriYakala())
      arkaPlandaBaslat(cikis(), QStringLiteral("Tarayici"));
    return;
  }
  QWidget::mousePressEvent(e);
}

} // namespace kavilo
