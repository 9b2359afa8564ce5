/*
 * Shows the stored links as tiles or rows and carries out what the user does with them. Rows
 * arrive from a database watch into satirlar_; yenidenKur() turns them and the search text into
 * icerik_ and hands that to the list widget, while cubuguGuncelle() derives the visible buttons
 * from the selection, search and drag state. The list widget reports touches and drops back as
 * indices into icerik_.gosterilen. Playing, sharing and deleting run as coroutines that check a
 * QPointer after waiting, since the screen may be gone by then.
 */
#include "ekranlar/baglantilar/baglantilar_ekrani.h"

#include "cekirdek/akis.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "l10n/app_l10n.h"
#include "l10n/tarih_bicim.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/tema_renkleri.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Debug messages are off at this threshold, so the place and state lines of yerleriYaz() appear
// only when the category is enabled for debug.
Q_LOGGING_CATEGORY(baglantiKayitlari, "kavilo.baglantilar", QtInfoMsg)

TercihDeposu *&_sabitDepo() {
  static TercihDeposu *d = nullptr;
  return d;
}

// Stands in for QDrag::exec when set; while it is empty, suruklemeyeBasla() runs the real drag
// loop.
BaglantilarEkrani::SuruklemeCalistirici &_suruklemeCalistirici() {
  static BaglantilarEkrani::SuruklemeCalistirici c;
  return c;
}

QString t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

bool _secili(const std::vector<qint64> &secim, qint64 id) {
  return std::find(secim.begin(), secim.end(), id) != secim.end();
}

QToolButton *_dugme(QWidget *ust, const char *ad, Simge s, const char *ipucu) {
  auto *d = new QToolButton(ust);
  d->setObjectName(QString::fromLatin1(ad));
  d->setAutoRaise(true);
  temaliSimge(d, s, 22, temaRengi(&RenkSemasi::onSurface));
  d->setIconSize(QSize(22, 22));
  d->setToolTip(t(ipucu));
  return d;
}

} // namespace

BaglantiSayfalari &baglantiSayfalari() {
  static BaglantiSayfalari s;
  return s;
}

// Chooses the page factory by `tur`: "liste" opens the folder page, "sayfa" the browser, anything
// else the player, which alone receives `liste`. The link and the list are taken by value because
// the coroutine outlives the caller's statement. The task finishes only when the opened page has
// been destroyed, or at once when nothing could be opened.
QCoro::Task<void> baglantiAc(QWidget *baglam, Veritabani &db, Baglanti baglanti, std::vector<Baglanti> liste) {
  Q_UNUSED(baglam);
  const BaglantiSayfalari &s = baglantiSayfalari();
  QWidget *sayfa = nullptr;
  if (baglanti.tur == u"liste") {
    if (!s.klasor) {
      birKezYaz(u"Baglantilar: bağlantı klasörü ekranı yok → klasör açılmadı."_s);
      co_return;
    }
    sayfa = s.klasor(db, baglanti);
  } else if (baglanti.tur == u"sayfa") {
    if (!s.tarayici) {
      birKezYaz(u"Baglantilar: uygulama içi tarayıcı yok → sayfa açılmadı."_s);
      co_return;
    }
    sayfa = s.tarayici(db, baglanti.adres);
  } else {
    if (!s.oynatici) {
      birKezYaz(u"Baglantilar: bağlantı oynatıcısı yok → bağlantı oynatılmadı."_s);
      co_return;
    }
    sayfa = s.oynatici(db, baglanti, std::move(liste));
  }
  if (!sayfa)
    co_return;
  const auto &it = ekranKancalari().it;
  if (!it) {
    birKezYaz(u"Baglantilar: gezgin yok → sayfa açılmadı."_s);
    // Without a navigator nobody takes the new page over, so it is deleted here.
    delete sayfa;
    co_return;
  }
  // Completes when the page goes (a signal of the dying object itself is not awaited).
  auto kapandi = std::make_shared<TekSeferlikBitis>();
  // Connected before the page is handed to the navigator, so that a page destroyed during that
  // call is still noticed. The lambda's shared pointer keeps the completion object alive as long
  // as the connection.
  QObject::connect(sayfa, &QObject::destroyed, kapandi.get(), [kapandi] { kapandi->tamamla(); });
  it(sayfa);
  co_await kapandi->bekle();
}

// ---- BaglantilarEkrani ----

void BaglantilarEkrani::tercihDeposuAyarla(TercihDeposu *depo) { _sabitDepo() = depo; }
void BaglantilarEkrani::suruklemeCalistiriciAyarla(SuruklemeCalistirici c) { _suruklemeCalistirici() = std::move(c); }

// The store set through tercihDeposuAyarla wins over the one of the settings service; with neither
// the result is null, and callers then skip reading or saving the view choice.
TercihDeposu *BaglantilarEkrani::depo() const {
  if (_sabitDepo())
    return _sabitDepo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

// Paints the drag's picture, a rounded 72 by 72 square with the number of dragged links.
// suruklemeyeBasla() puts the hot spot at 36, 36, its centre, so a change of size must be made in
// both places.
QPixmap BaglantilarEkrani::suruklemeResmi(int n) {
  QPixmap r(72, 72);
  r.fill(Qt::transparent);
  QPainter p(&r);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tm = widgets::tema();
  p.setPen(Qt::NoPen);
  p.setBrush(tm.renkler.primary);
  p.drawRoundedRect(QRectF(0, 0, 72, 72), 16, 16);
  QFont f = p.font();
  f.setPixelSize(26);
  f.setBold(true);
  p.setFont(f);
  p.setPen(widgets::yedekliRenk(tm.renkler.onPrimary, Qt::white));
  p.drawText(QRectF(0, 0, 72, 72), Qt::AlignCenter, QString::number(n));
  return r;
}

// Builds the bar, the list and the floating buttons first and subscribes to data last: a delivered
// row list runs satirlarGeldi(), which reaches into cubuguGuncelle() and so needs ekle_ and
// silmeHedefi_ to exist.
BaglantilarEkrani::BaglantilarEkrani(Veritabani &db, QWidget *ust) : QWidget(ust), db_(db) {
  setObjectName(u"baglantilar_ekrani"_s);
  setFocusPolicy(Qt::StrongFocus);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  cubuguKur();
  v->addWidget(cubuk_);
  liste_w_ = new BaglantiListesi(this);
  liste_w_->setObjectName(u"baglanti_listesi"_s);
  v->addWidget(liste_w_, 1);
  liste_w_->dokunuldu = [this](int i) { dokun(i); };
  liste_w_->uzunBasildi = [this](int i) {
    // A row: add it. A search's child: only while it is not selected.
    secimeEkle(icerik_.gosterilen[std::size_t(i)].id);
  };
  // In the grid a right click selects only a child link brought up by a search; in the list view
  // it selects whichever row was clicked.
  liste_w_->sagTiklandi = [this](int i) {
    const Baglanti &b = icerik_.gosterilen[std::size_t(i)];
    if (liste_ || baglantilar::aramaCocuguMu(b))
      secimeEkle(b.id);
  };
  liste_w_->suruklemeBasladi = [this](int i) { suruklemeyeBasla(i); };
  liste_w_->sekmeDokunuldu = [this](int k) {
    const auto &kart = liste_w_->sekmeKartlari()[std::size_t(k)];
    if (!baglantiSayfalari().tarayici) {
      birKezYaz(u"Baglantilar: uygulama içi tarayıcı yok → sekme açılmadı."_s);
      return;
    }
    // For a page baglantiAc() reads only `tur` and `adres`, so a link put together here, with id
    // -1 and no stored row, is enough.
    Baglanti sayfa;
    sayfa.id = -1;
    sayfa.tur = u"sayfa"_s;
    sayfa.adres = kart.sekme.adres;
    arkaPlandaBaslat(baglantiAc(this, db_, sayfa), u"Baglantilar"_s);
  };
  liste_w_->sekmeKapatildi = [this](int k) {
    const auto &kart = liste_w_->sekmeKartlari()[std::size_t(k)];
    // The card's own index is passed, not k, because cards leave out tabs whose address does not
    // begin with "http": with a blank tab first and a web page second, card 0 stands for tab 1.
    arkaPlandaBaslat(BaglantiServisi::sekmeKapat(kart.indeks, kart.sekme.adres), u"Baglantilar"_s);
  };
  liste_w_->geriIstendi = [this] {
    // A request to go back first clears the selection; the screen closes only when there was none.
    if (!geriYakala())
      if (auto &kapat = ekranKancalari().kapat)
        kapat(this);
  };
  liste_w_->klasorRengi = [](const Baglanti &b) -> std::optional<quint32> {
    if (KlasorAyarlari *a = KlasorAyarlari::ornek())
      return a->oku(b.uuid).renk;
    return std::nullopt;
  };

  silmeHedefi_ = new BaglantiSilmeHedefi(this);
  silmeHedefi_->hide();
  // Accepts only the link this screen is dragging at the moment, so a drag begun elsewhere cannot
  // trigger a deletion here.
  silmeHedefi_->kabul = [this](qint64 id) { return surukleniyor_ && suruklenen_ == id; };
  // The drop is only noted; suruklemeyeBasla() acts on it after the drag loop has ended.
  silmeHedefi_->birakildi = [this] { silmeyeBirakildi_ = true; };
  silmeHedefi_->boyutOturdu = [this] { yerleriPlanla(); };

  // Decided once, at construction: the browser factory must be in place before this screen is made
  // for the button to exist. Elsewhere tarayici_ is therefore tested for null.
  if (baglantiSayfalari().tarayici) {
    tarayici_ = new QToolButton(this);
    tarayici_->setObjectName(u"baglanti_tarayici"_s);
    tarayici_->setText(t("baglanti_tarayici"));
    temaliSimge(tarayici_, Simge::kure, 20, temaRengi(&RenkSemasi::onPrimaryContainer));
    tarayici_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(tarayici_, &QToolButton::clicked, this, [this] {
      // The address stays empty, which asks the browser for no particular start page.
      Baglanti sayfa;
      sayfa.id = -1;
      sayfa.tur = u"sayfa"_s;
      arkaPlandaBaslat(baglantiAc(this, db_, sayfa), u"Baglantilar"_s);
    });
  } else {
    birKezYaz(u"Baglantilar: uygulama içi tarayıcı yok → tarayıcı düğmesi gösterilmedi."_s);
  }
  ekle_ = new QToolButton(this);
  ekle_->setObjectName(u"baglanti_ekle"_s);
  ekle_->setText(t("ekle"));
  temaliSimge(ekle_, Simge::baglantiEkle, 20, temaRengi(&RenkSemasi::onPrimaryContainer));
  ekle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(ekle_, &QToolButton::clicked, this, [this] { ekleMenusuAc(); });
  birKezYaz(u"Baglantilar: gönderim ekranı yok → liste gönder sunulmadı."_s);
  liste_w_->klasorMenusuIstendi = [this](int i, QPoint genel) {
    klasorMenusuAc(icerik_.gosterilen[std::size_t(i)], genel);
  };
  // A top-level tile takes another link of this screen's drag while it is not selected.
  liste_w_->birakmaKabul = [this](int i, qint64 id) {
    const Baglanti &b = icerik_.gosterilen[std::size_t(i)];
    return surukleniyor_ && suruklenen_ == id && b.id != id && !b.listeId && !_secili(secim_, b.id);
  };
  // Keeps a copy of the link rather than its index, since rows delivered during the drag can
  // rebuild icerik_ and shift the positions.
  liste_w_->karoyaBirakildi = [this](int i) { karoyaBirakildi_ = icerik_.gosterilen[std::size_t(i)]; };

  // The view choice: only a stored bool counts.
  if (TercihDeposu *d = depo())
    liste_ = d->mantiksal(u"baglanti_liste_gorunum"_s).value_or(false);

  QPointer<BaglantilarEkrani> ben(this);
  if (KlasorAyarlari *a = KlasorAyarlari::ornek()) {
    // Subscribed before loading starts, so a change announced while the settings load still
    // recolours the folders.
    ayarAboneligi_ = std::make_unique<Abonelik>(a->degisim.dinle(this, [this](const qint64 &) { yenidenKur(); }));
    arkaPlandaBaslat(a->yukle(), u"Baglantilar"_s);
  } else {
    birKezYaz(u"Baglantilar: klasör ayarları yok → klasör renkleri varsayılan."_s);
  }
  sekmeAboneligi_ = std::make_unique<Abonelik>(BaglantiServisi::sekmeDegisim().dinle(
      this, [this](const int &) { arkaPlandaBaslat(sekmeleriOku(), u"Baglantilar"_s); }));
  arkaPlandaBaslat(sekmeleriOku(), u"Baglantilar"_s);
  satirAboneligi_ = std::make_unique<Abonelik>(db_.baglantilar().tumBaglantiSatirlariniIzle().dinle(
      this, [this](const std::vector<Baglanti> &satirlar) { satirlarGeldi(satirlar); }));
  // Shows the empty state, or the rows if some have already come, without waiting for the next
  // delivery.
  yenidenKur();
  cubuguGuncelle();
}

BaglantilarEkrani::~BaglantilarEkrani() = default;

// Creates the top bar with the buttons of both modes side by side; cubuguGuncelle() later decides
// which of them are visible.
void BaglantilarEkrani::cubuguKur() {
  cubuk_ = new QWidget(this);
  cubuk_->setObjectName(u"baglanti_cubugu"_s);
  cubuk_->setFixedHeight(56);
  auto *h = new QHBoxLayout(cubuk_);
  h->setContentsMargins(8, 0, 8, 0);
  kapat_ = _dugme(cubuk_, "secim_kapat", Simge::kapat, "iptal");
  connect(kapat_, &QToolButton::clicked, this, [this] { secimiTemizle(); });
  h->addWidget(kapat_);
  baslik_ = new QLabel(cubuk_);
  baslik_->setObjectName(u"baglanti_baslik"_s);
  baslik_->setTextFormat(Qt::PlainText);
  QFont f = baslik_->font();
  f.setPixelSize(20);
  f.setBold(true);
  baslik_->setFont(f);
  h->addWidget(baslik_, 1);
  arama_ = new QLineEdit(cubuk_);
  arama_->setObjectName(u"baglanti_arama"_s);
  arama_->setFrame(false);
  arama_->setPlaceholderText(t("baglanti_ara"));
  // Each keystroke refilters the rows held in memory; no database query is made.
  connect(arama_, &QLineEdit::textChanged, this, [this] { yenidenKur(); });
  h->addWidget(arama_, 1);
  ara_ = _dugme(cubuk_, "baglanti_ara", Simge::ara, "baglanti_ara");
  connect(ara_, &QToolButton::clicked, this, [this] { aramaDegistir(); });
  gorunum_ = _dugme(cubuk_, "baglanti_gorunum", Simge::izgara, "baglanti_gorunum_liste");
  connect(gorunum_, &QToolButton::clicked, this, [this] { gorunumDegistir(); });
  hepsiniCal_ = _dugme(cubuk_, "baglanti_hepsini_cal", Simge::sagOk, "baglanti_hepsini_cal");
  connect(hepsiniCal_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(hepsiniCal(), u"Baglantilar"_s); });
  paylas_ = _dugme(cubuk_, "baglanti_liste_paylas", Simge::disariAc, "baglanti_liste_paylas");
  connect(paylas_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(listeyiPaylas(), u"Baglantilar"_s); });
  klasorOlustur_ = _dugme(cubuk_, "baglanti_klasor_olustur", Simge::klasor, "baglanti_klasor_olustur");
  connect(klasorOlustur_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(klasorOlustur(), u"Baglantilar"_s); });
  albumeEkle_ = _dugme(cubuk_, "baglanti_albume_ekle", Simge::album, "ekle");
  connect(albumeEkle_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(albumeEkle(), u"Baglantilar"_s); });
  sil_ = _dugme(cubuk_, "sil", Simge::sil, "sil");
  connect(sil_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(sil(), u"Baglantilar"_s); });
  for (QToolButton *d : {ara_, gorunum_, hepsiniCal_, paylas_, klasorOlustur_, albumeEkle_, sil_})
    h->addWidget(d);
}

// Brings the bar, the floating buttons and the delete target in line with secim_, aramaModu_,
// liste_ and surukleniyor_. Whatever changes one of these has to call this afterwards. A selection
// takes precedence over search: the search field hides while links are selected, but its text
// stays in force and returns with it.
void BaglantilarEkrani::cubuguGuncelle() {
  const bool secim = !secim_.empty();
  kapat_->setVisible(secim);
  baslik_->setVisible(secim || !aramaModu_);
  baslik_->setText(secim ? QString::number(secim_.size()) + u' ' + t("secili") : t("baglantilar"));
  arama_->setVisible(!secim && aramaModu_);
  ara_->setVisible(!secim);
  temaliSimge(ara_, aramaModu_ ? Simge::kapat : Simge::ara, 22, temaRengi(&RenkSemasi::onSurface));
  gorunum_->setVisible(!secim);
  gorunum_->setToolTip(t(liste_ ? "baglanti_gorunum_karo" : "baglanti_gorunum_liste"));
  temaliSimge(gorunum_, liste_ ? Simge::izgara : Simge::oklar, 22, temaRengi(&RenkSemasi::onSurface));
  // Play all while the player exists.
  hepsiniCal_->setVisible(secim && bool(baglantiSayfalari().oynatici));
  paylas_->setVisible(secim);
  klasorOlustur_->setVisible(secim);
  albumeEkle_->setVisible(secim);
  sil_->setVisible(secim);
  if (tarayici_)
    tarayici_->setVisible(!secim && !surukleniyor_);
  ekle_->setVisible(!secim && !surukleniyor_);
  silmeHedefi_->setVisible(surukleniyor_);
  // Button sizes depend on their text and icons, so the floating parts are placed again after each
  // update.
  yerlestir();
  yerleriPlanla();
}

// Joins several requests into one report: the first sets yerPlanli_ and queues a zero timer, and
// later ones do nothing until yerleriYaz() clears the flag. With debug logging off the flag is not
// touched and no timer starts.
void BaglantilarEkrani::yerleriPlanla() {
  if (baglantiKayitlari().isDebugEnabled() && !std::exchange(yerPlanli_, true))
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
}

void BaglantilarEkrani::yerleriYaz() {
  // What the screen shows and where its parts stand in the window, for walks that drive
  // the program from outside.
  yerPlanli_ = false;
  // The flag is cleared before this return, so the request made by showEvent() can queue a new
  // report once the screen is visible.
  if (!isVisible())
    return;
  auto merkez = [this](const QWidget *w, const QRect &r) {
    const QPoint m = w->mapTo(window(), r.center());
    return u"%1,%2"_s.arg(m.x()).arg(m.y());
  };
  QStringList l;
  for (QToolButton *d : {ara_, gorunum_, sil_, kapat_, klasorOlustur_, albumeEkle_, ekle_})
    if (d->isVisible())
      l << d->objectName() + u'=' + merkez(d, d->rect());
  if (tarayici_ && tarayici_->isVisible())
    l << tarayici_->objectName() + u'=' + merkez(tarayici_, tarayici_->rect());
  if (silmeHedefi_->isVisible())
    l << u"hedef="_s + merkez(silmeHedefi_, silmeHedefi_->rect());
  const QRect gorunur = liste_w_->viewport()->rect();
  for (int k = 0; k < int(liste_w_->sekmeKartlari().size()); ++k)
    if (gorunur.contains(liste_w_->kapatDugmesi(k)))
      l << u"kart%1="_s.arg(k) + merkez(liste_w_->viewport(), liste_w_->sekmeKartiDikdortgeni(k))
        << u"kapat%1="_s.arg(k) + merkez(liste_w_->viewport(), liste_w_->kapatDugmesi(k));
  for (int i = 0; i < int(icerik_.gosterilen.size()); ++i) {
    const QRect r = liste_w_->ogeDikdortgeni(i);
    // An item counts as visible by its centre, the point that is reported, even if its edges are
    // cut off.
    if (!r.isEmpty() && gorunur.contains(r.center()))
      l << u"oge:"_s + icerik_.gosterilen[std::size_t(i)].uuid + u'=' + merkez(liste_w_->viewport(), r);
  }
  qCDebug(baglantiKayitlari).noquote() << u"Baglantilar: yerler "_s + l.join(u' ');
  // The state comes last: whoever waits for it finds the places above it current.
  int gunler = 0;
  // Each heading row adds one, which gives the number of day groups on show.
  for (const BaglantiListesi::Satir &s : liste_w_->satirlar())
    gunler += s.tur == BaglantiListesi::SatirTuru::Baslik;
  qCDebug(baglantiKayitlari).noquote()
      << u"Baglantilar: durum gorunum=%1 arama=%2 gunler=%3 kartlar=%4 gosterilen=%5 secim=%6 surukleme=%7 hedef=%8"_s
             .arg(liste_ ? u"liste"_s : u"izgara"_s)
             .arg(int(aramaModu_))
             .arg(gunler)
             .arg(liste_w_->sekmeKartlari().size())
             .arg(icerik_.gosterilen.size())
             .arg(secim_.size())
             .arg(int(surukleniyor_))
             .arg(int(silmeHedefi_->cap()));
}

// Places the parts that float over the list and raises them above it, since they are outside the
// layout. The delete target's centre lies 28 pixels above the bottom edge: with a screen 800 high
// and a target 56 high, its top is at 800 - 28 - 28 = 744. The two buttons keep 16 pixels from
// their corners.
void BaglantilarEkrani::yerlestir() {
  silmeHedefi_->move((width() - silmeHedefi_->width()) / 2, height() - 28 - silmeHedefi_->height() / 2);
  silmeHedefi_->raise();
  if (tarayici_) {
    tarayici_->adjustSize();
    tarayici_->move(16, height() - 16 - tarayici_->height());
    tarayici_->raise();
  }
  ekle_->adjustSize();
  ekle_->move(width() - 16 - ekle_->width(), height() - 16 - ekle_->height());
  ekle_->raise();
}

void BaglantilarEkrani::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  yerleriPlanla();
}

void BaglantilarEkrani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerlestir();
  yerleriPlanla();
}

// Takes a new delivery of rows. The selection is pruned before yenidenKur() passes it to the list,
// and the bar is updated last because its count may have shrunk.
void BaglantilarEkrani::satirlarGeldi(const std::vector<Baglanti> &satirlar) {
  satirlar_ = satirlar;
  satirlarGeldi_ = true;
  // Links deleted elsewhere (a folder's children, a sync) leave the selection.
  secim_ = baglantilar::secimiBuda(secim_, satirlar_);
  liste_w_->dosyalariTazele();
  yenidenKur();
  cubuguGuncelle();
}

// Rebuilds icerik_ from the rows and the search text and gives it to the list widget in the same
// step. The indices in the list's callbacks are used directly on icerik_.gosterilen, so the two
// must not be changed apart from each other.
void BaglantilarEkrani::yenidenKur() {
  // Outside search mode the text is ignored, whatever the field still holds.
  icerik_ = baglantilar::icerikKur(satirlar_, aramaModu_ ? arama_->text() : QString());
  galeri::gunGruplariniBasliklandir(icerik_.gruplar, [](const QDate &d) { return TarihBicim::gunBasligi(d); });
  liste_w_->icerikAyarla(icerik_, liste_, t(icerik_.aramada ? "baglanti_ara_bos" : "baglanti_bos"));
  liste_w_->secimAyarla(secim_);
  yerleriPlanla();
}

// Reads the open tabs and shows them as cards. Each call takes a new number from sekmeNesli_, and
// only the latest may deliver: if a change starts read 2 while read 1 is waiting, read 1 finds 1
// != 2 and drops its older list.
QCoro::Task<void> BaglantilarEkrani::sekmeleriOku() {
  QPointer<BaglantilarEkrani> ben(this);
  const quint64 nesil = ++sekmeNesli_;
  const Sekmeler s = co_await BaglantiServisi::sekmeleriOku();
  if (!ben || nesil != sekmeNesli_)
    co_return;
  auto kartlar = baglantilar::sekmeKartlari(s);
  const QString baslik = t("baglanti_sekmeler") + u" ("_s + QString::number(kartlar.size()) + u')';
  liste_w_->sekmeleriAyarla(std::move(kartlar), baslik);
  yerleriPlanla();
}

// The mode flips before the field is cleared, because clearing emits textChanged and so runs
// yenidenKur(), which must already see search as off. The explicit rebuild covers a field that was
// empty and sent no signal. Focus comes last, after cubuguGuncelle() has made the field visible.
void BaglantilarEkrani::aramaDegistir() {
  aramaModu_ = !aramaModu_;
  if (!aramaModu_)
    arama_->clear();
  cubuguGuncelle();
  yenidenKur();
  if (aramaModu_)
    arama_->setFocus();
}

void BaglantilarEkrani::gorunumDegistir() {
  liste_ = !liste_;
  yenidenKur();
  cubuguGuncelle();
  // The small coroutine turns the store's Task<bool> into the Task<void> that is started in the
  // background, dropping the result. The task is a parameter, not a capture, so it lives in the
  // coroutine's frame after the lambda itself is gone.
  if (TercihDeposu *d = depo())
    arkaPlandaBaslat([](QCoro::Task<bool> yaz) -> QCoro::Task<void> { co_await std::move(yaz); }(
                                                   d->mantiksalYaz(u"baglanti_liste_gorunum"_s, liste_)),
                     u"Baglantilar"_s);
}

void BaglantilarEkrani::secimiTemizle() {
  secim_.clear();
  liste_w_->secimAyarla(secim_);
  cubuguGuncelle();
}

// Returns true when going back was used up by clearing a selection; on false the caller closes the
// screen. Search mode is not ended by it.
bool BaglantilarEkrani::geriYakala() {
  if (secim_.empty())
    return false;
  secimiTemizle();
  return true;
}

void BaglantilarEkrani::keyPressEvent(QKeyEvent *e) {
  const bool geri = e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) ||
                    e->key() == Qt::Key_Back;
  // Other keys go on to the base class; Escape, Alt+Left and the Back key mean going back.
  if (!geri)
    return QWidget::keyPressEvent(e);
  e->accept();
  if (!geriYakala())
    if (auto &kapat = ekranKancalari().kapat)
      kapat(this);
}

// Adds without toggling, so a repeated long press or the start of a drag leaves an already
// selected link selected.
void BaglantilarEkrani::secimeEkle(qint64 id) {
  if (_secili(secim_, id))
    return;
  secim_.push_back(id);
  liste_w_->secimAyarla(secim_);
  cubuguGuncelle();
}

// With no selection a tap opens the link and passes the shown links along for the player; once
// something is selected, a tap toggles the link instead. Removing the last one ends the selection
// mode.
void BaglantilarEkrani::dokun(int indeks) {
  const Baglanti b = icerik_.gosterilen[std::size_t(indeks)];
  if (secim_.empty()) {
    arkaPlandaBaslat(baglantiAc(this, db_, b, icerik_.gosterilen), u"Baglantilar"_s);
    return;
  }
  if (auto it = std::find(secim_.begin(), secim_.end(), b.id); it != secim_.end())
    secim_.erase(it);
  else
    secim_.push_back(b.id);
  liste_w_->secimAyarla(secim_);
  cubuguGuncelle();
}

// Starts dragging one link in two steps: the state and the QDrag are prepared now, and the loop
// runs from a zero timer. During the loop the drop callbacks only record where the link landed,
// and the matching action starts after the drag state has been reset.
void BaglantilarEkrani::suruklemeyeBasla(int indeks) {
  const Baglanti b = icerik_.gosterilen[std::size_t(indeks)];
  // Counted before secimeEkle() alters the selection: dragging one of three selected links shows
  // 3, dragging an unselected link shows 1.
  const int n = _secili(secim_, b.id) ? int(secim_.size()) : 1;
  secimeEkle(b.id);
  surukleniyor_ = true;
  suruklenen_ = b.id;
  // Results of an earlier drag are cleared, so that only a drop made in this one is acted on.
  silmeyeBirakildi_ = false;
  karoyaBirakildi_.reset();
  liste_w_->suruklenenAyarla(b.id);
  // With surukleniyor_ set this hides the two floating buttons and shows the delete target, so the
  // target is there before the drag begins.
  cubuguGuncelle();
  auto *surukle = new QDrag(liste_w_);
  auto *veri = new QMimeData;
  veri->setData(QString::fromLatin1(kBaglantiMime), QByteArray::number(b.id));
  surukle->setMimeData(veri);
  surukle->setPixmap(suruklemeResmi(n));
  surukle->setHotSpot(QPoint(36, 36));
  // The drag runs its own loop: start it once the press handling has returned.
  QPointer<BaglantilarEkrani> ben(this);
  QPointer<QDrag> d(surukle);
  QTimer::singleShot(0, this, [ben, d] {
    if (!ben || !d)
      return;
    if (const auto &c = _suruklemeCalistirici())
      c(d);
    else
      d->exec(Qt::MoveAction);
    // The loop processes events, so the screen can be destroyed while it runs; both pointers are
    // checked again before use.
    if (!ben)
      return;
    if (d)
      d->deleteLater();
    ben->surukleniyor_ = false;
    ben->suruklenen_.reset();
    ben->liste_w_->suruklenenAyarla(std::nullopt);
    ben->cubuguGuncelle();
    // A drop on the delete target goes first, then one on a tile; a drag dropped elsewhere only
    // leaves the link selected. The exchanges empty the records as they are read.
    if (std::exchange(ben->silmeyeBirakildi_, false))
      arkaPlandaBaslat(ben->sil(), u"Baglantilar"_s);
    else if (auto hedef = std::exchange(ben->karoyaBirakildi_, std::nullopt))
      arkaPlandaBaslat(ben->birlestir(*hedef), u"Baglantilar"_s);
  });
}

// Replaces each folder by its links, in place and one level deep: A, folder (B, C), D becomes A,
// B, C, D, and an empty folder adds nothing. The database reference is taken before the first wait
// so that the loop does not go through `this` later. A failed read is thrown on to the caller.
QCoro::Task<std::vector<Baglanti>> BaglantilarEkrani::acilmisHedef(std::vector<Baglanti> hedef) {
  Veritabani &db = db_;
  std::vector<Baglanti> acik;
  for (Baglanti &b : hedef) {
    if (b.tur != u"liste") {
      acik.push_back(std::move(b));
      continue;
    }
    auto cocuklar = co_await db.baglantilar().listeKanallari(b.id);
    for (Baglanti &c : cocuklar)
      acik.push_back(std::move(c));
  }
  co_return acik;
}

QCoro::Task<void> BaglantilarEkrani::hepsiniCal() {
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  std::vector<Baglanti> acik;
  try {
    acik = co_await acilmisHedef(baglantilar::hedefListe(icerik_.gosterilen, secim_));
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: hepsini çal okunamadı: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (!ben)
    co_return;
  // Pages have nothing for the player; when only pages were chosen, nothing opens.
  std::erase_if(acik, [](const Baglanti &b) { return b.tur == u"sayfa"; });
  if (acik.empty())
    co_return;
  // Copied before the list is moved into the call, as a reference to its first element would not
  // survive.
  const Baglanti ilk = acik.front();
  co_await baglantiAc(ben, db, ilk, std::move(acik));
}

QCoro::Task<void> BaglantilarEkrani::listeyiPaylas() {
  QPointer<BaglantilarEkrani> ben(this);
  const std::vector<Baglanti> hedef = baglantilar::hedefListe(icerik_.gosterilen, secim_);
  // Named from the unexpanded targets: after acilmisHedef() a single selected folder would have
  // been replaced by its links and its title lost.
  const QString ad = baglantilar::listeAdi(hedef);
  QString yol;
  try {
    std::vector<Baglanti> acik = co_await acilmisHedef(hedef);
    if (!ben)
      co_return;
    yol = co_await BaglantiServisi::listeDosyasiYaz(ad, std::move(acik));
  } catch (const std::exception &h) {
    qWarning().noquote() << u"Baglantilar: liste dosyası yazılamadı: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (!ben)
    co_return;
  const QStringList yollar{yol};
  auto pencere = PaylasimPenceresi::ac(ben, yollar);
  co_await std::move(pencere);
}

// Asks once, then deletes the selected links one at a time. The first failure stops the run: with
// 4, 7, 9 selected and 7 failing, 4 is gone, 7 and 9 stay selected and 9 is not tried. If the
// screen goes away in between, the remaining links are not deleted.
QCoro::Task<void> BaglantilarEkrani::sil() {
  if (secim_.empty())
    co_return;
  QPointer<BaglantilarEkrani> ben(this);
  Veritabani &db = db_;
  const QString n = QString::number(secim_.size());
  const QString baslik = AppL10n::t(u"baglanti_sil_baslik"_s, {{u"n"_s, n}});
  auto soru = onayDialogu(this, baslik, t("baglanti_sil_metin"), t("iptal"), t("sil"));
  const bool evet = co_await std::move(soru);
  if (!ben || !evet)
    co_return;
  // The loop works on a copy, because secim_ shrinks under it, both by the erase below and by
  // satirlarGeldi() when the watch reports a deleted row.
  const std::vector<qint64> silinecek = secim_;
  for (qint64 id : silinecek) {
    bool hata = false;
    try {
      co_await db.baglantilar().baglantiSil(id);
    } catch (const std::exception &h) {
      qWarning().noquote() << u"Baglantilar: silinemedi: "_s + QString::fromUtf8(h.what());
      hata = true;
    }
    if (!ben)
      co_return;
    if (hata) {
      // What went is gone from the watch; the rest stays selected.
      ben->liste_w_->secimAyarla(ben->secim_);
      ben->cubuguGuncelle();
      KisaBildirim::goster(ben, t("baglanti_sil_hata"));
      co_return;
    }
    // Does nothing if a delivery of rows has already pruned this id.
    std::erase(ben->secim_, id);
  }
  // The list widget was not told of the single removals, so this also refreshes its marks and
  // returns the bar to its normal state.
  ben->secimiTemizle();
}

} // namespace kavilo
