/*
 * Keeps a stack of opened folders and lists the last one in a single QListView, painted as rows or
 * as a grid of cards by two delegates that read the screen's state through callbacks. A tap goes
 * to dokun(), which toggles a selection, pushes a folder through gir() or opens a file through
 * dosyaAc(). After a change of the stack come cubuguGuncelle() for the title and buttons and
 * yenidenKur() for the listing. Back requests run through geriYakala(), which undoes one state at
 * a time. Slow work runs as coroutines, so code after a co_await must check that the screen still
 * exists.
 */
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/uzun_is_havuzu.h"
#include "ekranlar/gezgin/klasor_gezgini_cizim.h"
#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/kabuk_arayuzu.h"
#include "indeks/tam_yenileme_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/gezgin_sabit_servisi.h"
#include "turev/dosya_acici.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/sag_tik_menusu.h"
#include "widgets/tema_renkleri.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

void _kaydet(const QString &m) { qInfo().noquote() << u"KlasorGezgini: "_s + m; }

// One function-local slot, shared by goruntuleyiciAyarla() and dosyaAc(). It stays empty until it
// is set, and dosyaAc() then falls back to opening the viewer screen itself.
KlasorGezginiEkrani::GoruntuleyiciAc &_goruntuleyici() {
  static KlasorGezginiEkrani::GoruntuleyiciAc ac;
  return ac;
}

using gezgin::kAralik;
using gezgin::kKartOrani;
using gezgin::kKenar;

} // namespace

// ---- The list model ----

void GezginListeModeli::koy(std::shared_ptr<const gezgin::Model> m) {
  // The replaced listing is freed where its last reference drops; the screen's listings
  // are made by arkadaSilinen, so never on the UI thread.
  beginResetModel();
  // eski holds the old listing until this method returns, past endResetModel(), so a row pointer
  // into it is still good while the views react to the reset. m must not be null: rowCount() and
  // the row lookups dereference m_ unchecked.
  std::shared_ptr<const gezgin::Model> eski = std::exchange(m_, std::move(m));
  endResetModel();
}

// Rows are flat, folders first and files after them. With 3 folders and 5 files there are 8 rows:
// 0 to 2 are folders, 3 to 7 files. A valid parent gets 0, since no row has children.
int GezginListeModeli::rowCount(const QModelIndex &ust) const {
  return ust.isValid() ? 0 : int(m_->klasorlar.size() + m_->dosyalar.size());
}

// Answers only the text and tooltip roles. A folder shows its display name if it has one, else the
// last part of its path; a row outside the listing gives an empty value.
QVariant GezginListeModeli::data(const QModelIndex &i, int rol) const {
  if (rol != Qt::DisplayRole && rol != Qt::ToolTipRole)
    return {};
  if (const gezgin::KlasorGirdi *k = klasor(i.row()))
    return k->gorunenAd.isEmpty() ? gezgin::sonParca(k->yol) : k->gorunenAd;
  if (const gezgin::DosyaGirdi *d = dosya(i.row()))
    return gezgin::sonParca(d->yol);
  return {};
}

// The pointer leads into the current listing, so it must not be kept past the next koy(). Null
// means that the row is a file or out of range.
const gezgin::KlasorGirdi *GezginListeModeli::klasor(int satir) const {
  return satir >= 0 && std::size_t(satir) < m_->klasorlar.size() ? &m_->klasorlar[std::size_t(satir)] : nullptr;
}

// The unsigned subtraction wraps for a row that is no file, so i counts only together with the
// tests before it. With 3 folders, row 4 gives file 1, while row 2 wraps to a huge number and is
// refused by the second test.
const gezgin::DosyaGirdi *GezginListeModeli::dosya(int satir) const {
  const std::size_t i = std::size_t(satir) - m_->klasorlar.size();
  return satir >= 0 && std::size_t(satir) >= m_->klasorlar.size() && i < m_->dosyalar.size() ? &m_->dosyalar[i]
                                                                                             : nullptr;
}

// ---- The screen ----

void KlasorGezginiEkrani::goruntuleyiciAyarla(GoruntuleyiciAc ac) { _goruntuleyici() = std::move(ac); }

namespace {
// The store set from outside for all browser screens; null means that none was set. Only the
// pointer is kept here, so the store has to outlive its use by the screens.
TercihDeposu *&_secilenDepo() {
  static TercihDeposu *d = nullptr;
  return d;
}
} // namespace

void KlasorGezginiEkrani::tercihDeposuAyarla(TercihDeposu *depo) { _secilenDepo() = depo; }

// The store set by tercihDeposuAyarla() wins over the one of the settings service. The result is
// null when neither exists, so callers test it before reading or saving.
TercihDeposu *KlasorGezginiEkrani::depo() {
  if (_secilenDepo())
    return _secilenDepo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

// The order matters: the bars, the view, the model and both delegates must exist before
// gorunumuUygula(), and the preferences are read before it so that the first layout already
// follows them. The loads are started without waiting, and yenidenKur() at the end builds from
// what is known by then.
KlasorGezginiEkrani::KlasorGezginiEkrani(Veritabani &db, Parametreler p, QWidget *ust)
    : QWidget(ust), db_(db), p_(std::move(p)) {
  setObjectName(u"klasor_gezgini"_s);
  setFocusPolicy(Qt::StrongFocus);
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(0, 0, 0, 0);
  dikey->setSpacing(0);

  auto *cubuk = new QWidget(this);
  cubuk->setFixedHeight(56);
  auto *yatayDuzen = new QHBoxLayout(cubuk);
  yatayDuzen->setContentsMargins(8, 0, 8, 0);
  geriDugme_ = new QToolButton(cubuk);
  geriDugme_->setObjectName(u"gezgin_geri"_s);
  geriDugme_->setAutoRaise(true);
  temaliSimge(geriDugme_, Simge::solOk, 22, temaRengi(&RenkSemasi::onSurface));
  geriDugme_->setIconSize(QSize(22, 22));
  // The button first undoes whatever geriYakala() finds open, and asks the shell to close the
  // screen only when nothing was left to undo.
  connect(geriDugme_, &QToolButton::clicked, this, [this] {
    if (!geriYakala())
      if (auto &kapat = ekranKancalari().kapat)
        kapat(this);
  });
  baslik_ = new QLabel(cubuk);
  baslik_->setObjectName(u"gezgin_baslik"_s);
  baslik_->setTextFormat(Qt::PlainText);
  QFont bf = baslik_->font();
  bf.setPixelSize(18);
  bf.setWeight(QFont::DemiBold);
  baslik_->setFont(bf);
  menuDugme_ = new QToolButton(cubuk);
  menuDugme_->setObjectName(u"gezgin_gorunum_menusu"_s);
  menuDugme_->setAutoRaise(true);
  temaliSimge(menuDugme_, Simge::oklar, 22, temaRengi(&RenkSemasi::onSurface));
  menuDugme_->setIconSize(QSize(22, 22));
  menuDugme_->setToolTip(AppL10n::t(u"gezgin_gorunum_siralama"_s));
  connect(menuDugme_, &QToolButton::clicked, this, [this] {
    // Built anew for each click, so its check marks show the preferences of this moment; it
    // deletes itself on closing.
    QMenu *m = gorunumMenusuYap(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(menuDugme_->mapToGlobal(QPoint(0, menuDugme_->height())));
  });
  yapistirDugme_ = new QToolButton(cubuk);
  yapistirDugme_->setObjectName(u"gezgin_yapistir"_s);
  yapistirDugme_->setAutoRaise(true);
  yapistirDugme_->setText(AppL10n::t(u"gezgin_yapistir"_s));
  yapistirDugme_->setToolTip(AppL10n::t(u"gezgin_yapistir"_s));
  connect(yapistirDugme_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(yapistir(), u"KlasorGezgini"_s); });
  yeniKlasorDugme_ = new QToolButton(cubuk);
  yeniKlasorDugme_->setObjectName(u"gezgin_yeni_klasor"_s);
  yeniKlasorDugme_->setAutoRaise(true);
  temaliSimge(yeniKlasorDugme_, Simge::klasor, 22, temaRengi(&RenkSemasi::onSurface));
  yeniKlasorDugme_->setIconSize(QSize(22, 22));
  yeniKlasorDugme_->setToolTip(AppL10n::t(u"klasor_yeni_olustur"_s));
  connect(yeniKlasorDugme_, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(klasorEkle(), u"KlasorGezgini"_s); });
  yatayDuzen->addWidget(geriDugme_);
  yatayDuzen->addWidget(baslik_, 1);
  araDugme_ = new QToolButton(cubuk);
  araDugme_->setObjectName(u"gezgin_ara"_s);
  araDugme_->setAutoRaise(true);
  temaliSimge(araDugme_, Simge::ara, 22, temaRengi(&RenkSemasi::onSurface));
  araDugme_->setIconSize(QSize(22, 22));
  connect(araDugme_, &QToolButton::clicked, this, [this] { aramaAc(); });
  yatayDuzen->addWidget(araDugme_);
  if (p_.secici) {
    ekleDugme_ = new QPushButton(cubuk);
    ekleDugme_->setObjectName(u"gezgin_ekle"_s);
    connect(ekleDugme_, &QPushButton::clicked, this, [this] { seciciBitir(); });
    yatayDuzen->addWidget(ekleDugme_);
    seciciDugmesiniGuncelle();
  }
  yatayDuzen->addWidget(yapistirDugme_);
  yatayDuzen->addWidget(yeniKlasorDugme_);
  yatayDuzen->addWidget(menuDugme_);
  dikey->addWidget(cubuk);
  cubuk_ = cubuk;
  ustBarKur();
  dikey->addWidget(ustBar_);
  secimCubuguKur();
  dikey->addWidget(secimCubugu_);
  aramaCubuguKur();
  dikey->addWidget(aramaCubugu_);

  hata_ = new QLabel(this);
  hata_->setObjectName(u"gezgin_hata"_s);
  hata_->setTextFormat(Qt::PlainText);
  hata_->setWordWrap(true);
  hata_->setContentsMargins(16, 8, 16, 8);
  temaliStil(hata_, [] {
    const RenkSemasi &renk = widgets::tema().renkler;
    return u"color: %1;"_s.arg(renk.error.name());
  });
  hata_->hide();
  dikey->addWidget(hata_);

  govde_ = new QStackedWidget(this);
  bos_ = new QLabel(govde_);
  bos_->setObjectName(u"gezgin_govde_metni"_s);
  bos_->setTextFormat(Qt::PlainText);
  bos_->setAlignment(Qt::AlignCenter);
  bos_->setWordWrap(true);
  bos_->setContentsMargins(32, 32, 32, 32);
  gorunum_ = new QListView(govde_);
  gorunum_->setObjectName(u"gezgin_listesi"_s);
  // The view may take one item's size for all of them, so the delegate in use must give every row
  // the same size.
  gorunum_->setUniformItemSizes(true);
  // Long listings are laid out a batch per turn of the event loop.
  gorunum_->setLayoutMode(QListView::Batched);
  gorunum_->setBatchSize(2000);
  // The view itself selects nothing. The selection lives in seciliKlasorler_ and seciliDosyalar_,
  // and the delegates learn of it through the callbacks below.
  gorunum_->setSelectionMode(QAbstractItemView::NoSelection);
  gorunum_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gorunum_->setFrameShape(QFrame::NoFrame);
  gorunum_->setMouseTracking(true);
  gorunum_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  gorunum_->setContextMenuPolicy(Qt::CustomContextMenu);
  gorunum_->setAcceptDrops(true);
  gorunum_->viewport()->setAcceptDrops(true);
  gorunum_->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // Events of the viewport pass through this screen's eventFilter() before the list view handles
  // them.
  gorunum_->viewport()->installEventFilter(this);
  liste_ = new GezginListeModeli(this);
  gorunum_->setModel(liste_);
  resimler_ = new GezginResimleri(this);
  // A picture that arrives later only triggers a repaint; the paint then asks resimler_ again and
  // finds it.
  connect(resimler_, &GezginResimleri::degisti, gorunum_->viewport(), qOverload<>(&QWidget::update));
  // The callbacks read the screen's members at each call, so after a change of selection or drag a
  // repaint is enough and nothing has to be pushed to the delegates.
  GezginCizimBaglami b;
  b.korumali = [this](const QString &yol) { return korumalilar_.contains(yol); };
  // Outside selection mode nothing counts as selected, whatever the sets hold. Folders are looked
  // up by path, files by the key from dosyaAnahtari().
  b.secili = [this](const gezgin::KlasorGirdi *k, const gezgin::DosyaGirdi *d) {
    if (!secimModu_)
      return false;
    return k ? seciliKlasorler_.contains(k->yol) : d && seciliDosyalar_.contains(gezgin::dosyaAnahtari(*d));
  };
  // The result points into suruculer_, so it is good only until that list changes. Null means that
  // the path is not the root of a known drive.
  b.surucu = [this](const QString &yol) -> const Surucu * {
    for (const Surucu &s : std::as_const(suruculer_))
      if (s.kok == yol)
        return &s;
    return nullptr;
  };
  b.suruklenen = [this](int satir) { return satir == suruklenenSatir_; };
  if (p_.secici)
    b.secilmis = [this](const gezgin::DosyaGirdi &d) { return seciliDosyalar_.contains(gezgin::dosyaAnahtari(d)); };
  // Each delegate takes its own copy of b, so all callbacks, secilmis included, have to be set
  // before this line.
  satirCizici_ = new GezginSatirCizici(resimler_, b, this);
  kartCizici_ = new GezginKartCizici(resimler_, b, this);
  connect(gorunum_, &QListView::clicked, this, [this](const QModelIndex &i) {
    // A set flag swallows exactly one click and is cleared by it, so the next click works again.
    if (!std::exchange(tiklamaYutulur_, false))
      dokun(i.row());
  });
  connect(gorunum_, &QListView::customContextMenuRequested, this, [this](const QPoint &yer) {
    const QModelIndex i = gorunum_->indexAt(yer);
    if (i.isValid())
      sagTik(i.row(), gorunum_->viewport()->mapToGlobal(yer));
  });
  govde_->addWidget(bos_);
  govde_->addWidget(gorunum_);
  dikey->addWidget(govde_, 1);
  // The banner slot under the body stays empty: this build shows no banner.

  // 1. The first folder enters the stack in its canonical form.
  if (p_.baslangicYolu) {
    // Each stack entry keeps the native bytes next to the decoded text, because a file name need
    // not survive the way to text and back.
    const QByteArray yerel = kanonikYerel(*p_.baslangicYolu);
    yigin_.append({yerel, QFile::decodeName(yerel)});
    // Makes the start folder the floor of the stack: with only that entry geri() sees 1 <= 1 and
    // refuses, so the back button closes the screen instead of showing an empty stack.
    yiginTaban_ = 1;
  }
  // 2. The view preferences.
  if (TercihDeposu *d = depo())
    tercih_ = gezgin::tercihleriOku(*d);
  gorunumuUygula();
  // A page of given files lists only them.
  if (p_.dosyaListesi)
    dosyaListesiKur(*p_.dosyaListesi);
  // 3.–5. Protected folders, drives, user folders and the whole-drive index.
  sonDosyalariIzle();
  arkaPlandaBaslat(korumaliYukle(), u"KlasorGezgini"_s);
  arkaPlandaBaslat(kokleriYukle(), u"KlasorGezgini"_s);
  fsAboneligi_ = gezgin::fsDinle(this, [this] { fsDegisti(); });
  // 7. The item watch.
  ogeAboneligi_ = db_.ozetler().ogeleriIzle().dinle(
      this, [this](const std::vector<Oge> &satirlar) { arkaPlandaBaslat(indeksKur(satirlar), u"KlasorGezgini"_s); });
  cubuguGuncelle();
  yenidenKur();
}

KlasorGezginiEkrani::~KlasorGezginiEkrani() {
  // The rail's application-wide filter goes first: the children destroyed after this body
  // send events it would hand to this half-destroyed screen.
  delete std::exchange(railSuzgeci_, nullptr);
  canliAramayiDurdur();
}

// Without a value no folder is open: the stack is empty, as on the root page or a page of given
// files.
std::optional<KlasorGezginiEkrani::Dizin> KlasorGezginiEkrani::mevcutDizin() const {
  if (yigin_.isEmpty())
    return std::nullopt;
  return yigin_.last();
}

// Judged by the whole window, not by this widget, which may be only a part of it. Equal sides
// count as upright.
bool KlasorGezginiEkrani::yatay() const {
  const QWidget *w = window();
  return w->width() > w->height();
}

int KlasorGezginiEkrani::sutunSayisi() const { return sutunlar_.sayi(yatay()); }

// The grouped page may exist while another page is in front, so it is returned only when it is the
// one shown.
QWidget *KlasorGezginiEkrani::grupluSayfa() const {
  return gruplu_ && govde_->currentWidget() == gruplu_ ? gruplu_ : nullptr;
}

QString KlasorGezginiEkrani::govdeMetni() const { return govde_->currentWidget() == bos_ ? bos_->text() : QString(); }

QString KlasorGezginiEkrani::baslik() const { return baslik_->text(); }

// Looked up by the native bytes of the open folder; with no folder open the answer is false.
bool KlasorGezginiEkrani::okunuyor() const {
  const auto d = mevcutDizin();
  return d && okunuyor_.contains(d->yerel);
}

void KlasorGezginiEkrani::cubuguGuncelle() {
  const auto d = mevcutDizin();
  QString ad = AppL10n::t(p_.dosyaListesi ? u"ana_son_goruntulenenler"_s : u"gezgin_tum_dosyalar_baslik"_s);
  // The root of a drive is titled with its whole path, any other folder with the last part of its
  // path.
  if (d)
    ad = volumKokleri_.contains(d->yol) ? d->yol : gezgin::sonParca(d->yol);
  baslik_->setText(ad);
  // The shell's page at its root has the shell's own back handling.
  geriDugme_->setVisible(!(p_.gomulu && yigin_.isEmpty()));
  // Pasting needs something on the clipboard and an open folder as its target; a picker offers
  // neither pasting nor making folders.
  yapistirDugme_->setVisible(pano_.has_value() && d && !p_.secici);
  yeniKlasorDugme_->setVisible(d && !p_.secici);
  ustCubukSec();
}

// Switches the one list view between rows and cards. Run it again after the view kind, the column
// count or the viewport's width changes, since the card size is derived from them.
void KlasorGezginiEkrani::gorunumuUygula() {
  const bool izgara = tercih_.gorunum == gezgin::Gorunum::izgara;
  if (izgara) {
    const int n = sutunSayisi();
    const int genislik = std::max(1, gorunum_->viewport()->width());
    // A cell is a card plus one gap, and the last card in a line needs no gap after it, hence the
    // added kAralik. With a width of 800 and 4 columns: (800 - 12 + 13) / 4 = 200, a card is 187
    // wide, and the cell is 239 + 13 = 252 high. The lower bounds keep the size positive before
    // the view has been laid out.
    const int hucre = std::max(40, (genislik - 2 * kKenar + kAralik) / n);
    const int kartGenisligi = hucre - kAralik;
    const QSize yeni(hucre, int(kartGenisligi / kKartOrani) + kAralik);
    // A resize often leaves the cell as it was. Flow, wrapping and grid size were already set
    // along with this delegate, so the costly new layout is skipped.
    if (gorunum_->itemDelegate() == kartCizici_ && kartCizici_->hucre == yeni)
      return;
    kartCizici_->hucre = yeni;
    gorunum_->setItemDelegate(kartCizici_);
    gorunum_->setFlow(QListView::LeftToRight);
    gorunum_->setWrapping(true);
    gorunum_->setResizeMode(QListView::Adjust);
    gorunum_->setGridSize(kartCizici_->hucre);
  } else {
    gorunum_->setItemDelegate(satirCizici_);
    gorunum_->setFlow(QListView::TopToBottom);
    gorunum_->setWrapping(false);
    // An invalid size switches the grid off; otherwise the rows would still be placed in the card
    // cells.
    gorunum_->setGridSize(QSize());
  }
  gorunum_->doItemsLayout();
  gorunum_->viewport()->update();
}

void KlasorGezginiEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  railYerlestir();
  if (KabukArayuzu *k = kabukArayuzu(); k && profil_)
    k->profilDugmesiAyarla(profil_, railAcik_, k->railGenisligi(this), int(width() * 0.44));
  // The orientation may have turned: the column bounds with it.
  if (tercih_.gorunum == gezgin::Gorunum::izgara)
    gorunumuUygula();
}

void KlasorGezginiEkrani::ayarla(int sutun) {
  // The bounds depend on the orientation, so the count is set for the one the window has now. The
  // view is laid out anew only when sutunlar_ returns true.
  if (sutunlar_.ayarla(sutun, yatay()))
    gorunumuUygula();
}

// ---- Navigation, menu, opening ----

void KlasorGezginiEkrani::gir(const gezgin::KlasorGirdi &k) {
  // This path is a marker and no real folder. It opens a second browser screen on the list of
  // recent files. The hook takes over the new screen; without a hook nobody would own it, so it is
  // deleted here.
  if (k.yol == kSonDosyalarGirdisi) {
    Parametreler p;
    p.cihazSecildi = p_.cihazSecildi;
    p.dosyaListesi = sonMevcut_;
    auto *ekran = new KlasorGezginiEkrani(db_, std::move(p));
    if (auto &it = ekranKancalari().it)
      it(ekran);
    else
      delete ekran;
    return;
  }
  // The native bytes are preferred, and the text is encoded only when they are empty. k may point
  // into the current listing, so its path is copied out here, before yenidenKur() can replace that
  // listing.
  const QByteArray yerel = kanonikYerel(k.yerel.isEmpty() ? QFile::encodeName(k.yol) : k.yerel);
  // A page embedded in the shell does not descend itself: the folder opens as a screen of its own,
  // with that folder as its start, and the stack here stays as it is.
  if (p_.gomulu) {
    Parametreler p;
    p.cihazSecildi = p_.cihazSecildi;
    p.baslangicYolu = yerel;
    auto *ekran = new KlasorGezginiEkrani(db_, std::move(p));
    if (auto &it = ekranKancalari().it)
      it(ekran);
    else {
      delete ekran;
      birKezYaz(u"KlasorGezgini: gezgin yok → klasör açılmadı"_s);
    }
    return;
  }
  // The selection belongs to the folder being left, so it is closed before the stack changes.
  secimiKapat();
  yigin_.append({yerel, QFile::decodeName(yerel)});
  cubuguGuncelle();
  yenidenKur();
  gorunum_->scrollToTop();
}

// Goes up one entry, but never below yiginTaban_. False tells the caller that nothing was left to
// go back to.
bool KlasorGezginiEkrani::geri() {
  if (yigin_.size() <= yiginTaban_)
    return false;
  secimiKapat();
  yigin_.removeLast();
  cubuguGuncelle();
  yenidenKur();
  return true;
}

// One request undoes one state. With a selection open during a search, the first closes the
// selection, the second the search, and the third leaves the folder. False means that the caller
// may close the screen.
bool KlasorGezginiEkrani::geriYakala() {
  // A refused back request undoes the innermost state: the rail, the selection, the
  // search, then one folder.
  if (railAcik_) {
    railAyarla(false);
    return true;
  }
  if (secimModu_) {
    secimiKapat();
    return true;
  }
  if (aramaAcik_) {
    aramaKapat();
    return true;
  }
  return geri();
}

namespace {
// A free function with the preferences passed by value: it touches no member of the screen, so the
// save does not depend on the screen staying open. The store must live until the write ends. A
// failed write is only logged.
QCoro::Task<void> tercihleriKaydet(TercihDeposu *d, gezgin::Tercihler t) {
  QCoro::Task<bool> is = gezgin::tercihleriYaz(*d, t);
  const bool tamam = co_await std::move(is);
  if (!tamam)
    _kaydet(u"görünüm tercihleri kaydedilemedi"_s);
}
} // namespace

// Without a store the preferences hold for this screen only.
void KlasorGezginiEkrani::tercihKaydet() {
  if (TercihDeposu *d = depo())
    arkaPlandaBaslat(tercihleriKaydet(d, tercih_), u"KlasorGezgini"_s);
}

// Refreshing forgets the cached folders and picture marks before it rebuilds, since the rebuild
// could otherwise reuse them. Any other value changes the preferences, and old and new are
// compared so that only the affected parts are redone.
void KlasorGezginiEkrani::menuSecim(const QString &deger) {
  if (deger == u"yenile") {
    cacheTemizle();
    resimler_->unut();
    yenidenKur();
    if (!volumKokleri_.isEmpty())
      arkaPlandaBaslat(gezgin::fsTara(volumKokleri_), u"KlasorGezgini"_s);
    return;
  }
  const gezgin::Tercihler once = tercih_;
  tercih_ = gezgin::menuUygula(tercih_, deger);
  if (tercih_.gizli != once.gizli)
    cacheTemizle(); // open folders are read again under the new rule
  if (tercih_.gorunum != once.gorunum)
    gorunumuUygula();
  yenidenKur();
  tercihKaydet();
}

// Builds the menu from the current preferences and does not show it. It belongs to ust, so a
// caller that wants it gone earlier has to delete it, as the menu button does on closing.
QMenu *KlasorGezginiEkrani::gorunumMenusuYap(QWidget *ust) {
  auto *m = new QMenu(ust);
  m->setObjectName(u"gezgin_gorunum_menu"_s);
  const RenkSemasi &renk = widgets::tema().renkler;
  for (const gezgin::MenuGirdisi &g : gezgin::menuGirdileri(tercih_)) {
    switch (g.tur) {
    case gezgin::MenuGirdisi::Tur::baslik: {
      auto *e = new QLabel(AppL10n::t(g.anahtar), m);
      e->setTextFormat(Qt::PlainText);
      e->setContentsMargins(12, 6, 12, 2);
      temaliStil(e, [] {
        const RenkSemasi &renk = widgets::tema().renkler;
        return u"color: %1; font-weight: bold; font-size: 11px;"_s.arg(renk.primary.name());
      });
      auto *a = new QWidgetAction(m);
      a->setDefaultWidget(e);
      // Disabled, so that the heading can be neither chosen nor triggered.
      a->setEnabled(false);
      m->addAction(a);
      break;
    }
    case gezgin::MenuGirdisi::Tur::ayirici:
      m->addSeparator();
      break;
    case gezgin::MenuGirdisi::Tur::secim:
    case gezgin::MenuGirdisi::Tur::eylem: {
      QAction *a = m->addAction(AppL10n::t(g.anahtar));
      a->setData(g.deger);
      if (g.tur == gezgin::MenuGirdisi::Tur::secim) {
        a->setCheckable(true);
        a->setChecked(g.isaretli);
      } else {
        a->setIcon(simgeIkonu(Simge::yenile, 18, renk.onSurface));
      }
      // Copied for the connection, because g refers to an entry of a temporary list that is gone
      // when the menu is used.
      const QString deger = g.deger;
      connect(a, &QAction::triggered, this, [this, deger] { menuSecim(deger); });
      break;
    }
    }
  }
  return m;
}

// In selection mode a tap toggles the row instead of opening it. A row outside the listing does
// nothing here. dosyaAc() takes its entry by value, so it can go on after the listing has been
// replaced.
void KlasorGezginiEkrani::dokun(int satir) {
  if (secimModu_) {
    secimDegistir(satir);
    return;
  }
  if (const gezgin::KlasorGirdi *k = liste_->klasor(satir))
    gir(*k);
  else if (const gezgin::DosyaGirdi *d = liste_->dosya(satir))
    arkaPlandaBaslat(dosyaAc(*d), u"KlasorGezgini"_s);
}

QMenu *KlasorGezginiEkrani::sagTik(int satir, const QPoint &global) {
  if (satir < 0 || satir >= liste_->rowCount())
    return nullptr;
  // The menu's callbacks can run after the screen is gone, so they hold a guarded pointer and test
  // it first.
  QPointer<KlasorGezginiEkrani> ben(this);
  const gezgin::KlasorGirdi *k = liste_->klasor(satir);
  const gezgin::DosyaGirdi *d = liste_->dosya(satir);
  // After the range check a row that is no folder is surely a file, so d can be dereferenced here.
  const bool secili = k ? seciliKlasorler_.contains(k->yol) : seciliDosyalar_.contains(gezgin::dosyaAnahtari(*d));
  const QList<SagTikOgesi> ogeler = sagTikSecimOgeleri(
      [ben, satir] {
        if (ben)
          ben->dokun(satir);
      },
      [ben, satir] {
        if (ben)
          ben->secimAc(satir);
      },
      secili && secimModu_, secimModu_,
      [ben] {
        if (ben)
          ben->secimiKapat();
      });
  return sagTikMenusuGoster(this, global, ogeler);
}

// Picks one of four ways: an archive goes to arsivAc(), a file of no kind to the share router if
// bound, a file of no kind without it or with a name that text cannot carry to an outside program,
// and the rest to the viewer. Both parameters are taken by value because they must outlast the
// waits.
QCoro::Task<void> KlasorGezginiEkrani::dosyaAc(gezgin::DosyaGirdi d,
                                               std::optional<std::vector<gezgin::DosyaGirdi>> baglam) {
  QPointer<KlasorGezginiEkrani> ben(this);
  arkaPlandaBaslat(GezginSabitServisi::sonEkle(d.yol), u"KlasorGezgini"_s);
  // arsivAc() gets the path as text, so this way is taken only when the text leads back to the
  // same file.
  if (gezgin::acilisYolu(d.yol, d.tur) == gezgin::Acilis::arsiv && adMetneSadik(d.yerel)) {
    arsivAc(d.yol);
    co_return;
  }
  auto bildir = [ben](const QString &m) {
    if (ben)
      KisaBildirim::goster(ben, m);
  };
  const bool sadik = adMetneSadik(d.yerel);
  // A file of no kind is put to the share router (open outside, send, save into a folder)
  // once it is bound.
  if (d.tur.isEmpty() && sadik && yonlendiriciVar()) {
    QCoro::Task<void> is = dosyayiYonlendir(this, db_, d.yol);
    co_await std::move(is);
    co_return;
  }
  if (d.tur.isEmpty() || !sadik) {
    if (!d.tur.isEmpty())
      _kaydet(u"adı metne dönmeyen dosya görüntüleyicide açılmaz, dışarıda açılıyor: "_s + d.yol);
    // Opened by the native bytes, which still name the file when its text form does not.
    QCoro::Task<void> is = DosyaAcici::acVeyaKurYerel(this, d.yerel, bildir);
    co_await std::move(is);
    co_return;
  }
  // The viewer gets the folder's files with a kind, at the tapped one; files without an
  // index row become synthetic items (their status is read on a worker).
  std::vector<gezgin::DosyaGirdi> dosyalar;
  // The list is copied on the UI thread before the worker starts, because the listing may be
  // replaced during the wait. A given baglam takes the place of the listing.
  if (p_.dosyaListesi)
    dosyalar.push_back(d); // a recent file opens alone
  else
    for (const gezgin::DosyaGirdi &x : baglam ? *baglam : liste_->model().dosyalar)
      if (!x.tur.isEmpty() && adMetneSadik(x.yerel))
        dosyalar.push_back(x);
  const QByteArray hedef = d.yerel;
  QFuture<std::pair<std::shared_ptr<const std::vector<Oge>>, int>> is =
      QtConcurrent::run(&uzunIsHavuzu(), [dosyalar, hedef] {
        auto ogeler = std::make_shared<std::vector<Oge>>();
        ogeler->reserve(dosyalar.size());
        // Becomes the index of the tapped file. For files a, b, c with b tapped, ogeler holds one
        // item when b is reached, so konum is 1. It stays 0 when no entry matches.
        int konum = 0;
        for (const gezgin::DosyaGirdi &x : dosyalar) {
          if (x.yerel == hedef)
            konum = int(ogeler->size());
          ogeler->push_back(x.oge ? *x.oge : sentetikOge(x.yol, x.tur));
        }
        return std::pair<std::shared_ptr<const std::vector<Oge>>, int>(std::move(ogeler), konum);
      });
  const auto [ogeler, konum] = co_await is;
  // The screen may have been closed while the worker ran, so no member is touched before this
  // test.
  if (!ben)
    co_return;
  if (_goruntuleyici()) {
    _goruntuleyici()(ogeler, konum);
    co_return;
  }
  // The viewer is created only once the hook is known to exist, so without one there is nothing to
  // free.
  if (auto &it = ekranKancalari().it)
    it(new MedyaGoruntuleyiciEkrani(db_, ogeler, konum));
  else
    birKezYaz(u"KlasorGezgini: gezgin yok → görüntüleyici açılmadı"_s);
}

} // namespace kavilo
