// The gallery's selection: tap, long press and drag over the grid with edge
// auto-scroll, the group check box, select all, the right-click menu and the selection
// bar that takes the top bar's place while selection mode is on.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri/galeri_izgarasi.h"
#include "l10n/app_l10n.h"
#include "servisler/yedek/galeri_silme_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/galeri/galeri_menu_fab.h"
#include "widgets/sag_tik_menusu.h"
#include "widgets/tani/tani_menusu.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavilo {

namespace {

constexpr int kKenarBandi = 72;         // height of the auto-scroll bands
constexpr double kEnHizliKaydirma = 22; // logical pixels per tick at a band's edge
// At this interval the top speed of 22 pixels per tick comes to 1375 pixels per second.
constexpr int kKaydirmaAraligiMs = 16;
constexpr qint64 kSolmaMs = 320; // the fade of a deleted tile

// Debug lines of the selection (off unless QT_LOGGING_RULES turns them on).
Q_LOGGING_CATEGORY(galeriKayitlari, "kavilo.galeri", QtInfoMsg)

} // namespace

// Builds the bar hidden; secimDegisti shows it when selection mode starts. The object names given
// to the buttons are the keys by which secimDugmeleriniGuncelle finds them and which
// secimCubuguDugmeleri returns, so a name changed here must change there too.
void AnaGaleriEkrani::secimCubugunuKur() {
  secimCubugu_ = new QWidget(this);
  secimCubugu_->setObjectName(QStringLiteral("secimCubugu"));
  secimCubugu_->setFixedHeight(56);
  auto *d = new QHBoxLayout(secimCubugu_);
  d->setContentsMargins(0, 0, 8, 0);
  d->setSpacing(0);
  auto *iptal = new QToolButton(secimCubugu_);
  iptal->setObjectName(QStringLiteral("iptal"));
  iptal->setText(QStringLiteral("✕"));
  iptal->setAutoRaise(true);
  iptal->setFixedWidth(58);
  iptal->setToolTip(AppL10n::t(QStringLiteral("iptal")));
  // During an operation the cross hands over to islemGeri and leaves the selection to it;
  // otherwise it clears the selection.
  connect(iptal, &QToolButton::clicked, this, [this] {
    if (islem_)
      islemGeri();
    else
      secimiKapat();
  });
  secimBasligi_ = new QLabel(secimCubugu_);
  secimBasligi_->setFont(SakinYuzey::gecerli().metinler.titleLarge.font());
  d->addWidget(iptal);
  d->addWidget(secimBasligi_, 1);
  secimDugmeDuzeni_ = new QHBoxLayout;
  secimDugmeDuzeni_->setSpacing(6);
  d->addLayout(secimDugmeDuzeni_);
  // Buttons left to right; which of them show depends on the screen (see
  // secimDugmeleriniGuncelle).
  auto baslat = [this](QCoro::Task<void> (AnaGaleriEkrani::*eylem)()) {
    // A click handler cannot await, so the coroutine is started in the background and the click
    // returns at once.
    return [this, eylem] { arkaPlandaBaslat((this->*eylem)(), QStringLiteral("AnaGaleriEkrani")); };
  };
  secimDugmesi(QStringLiteral("galeri_kaydet"), QStringLiteral("⤓"), AppL10n::t(QStringLiteral("galeri_kaydet")),
               baslat(&AnaGaleriEkrani::seciliUzakOgeleriKaydet));
  secimDugmesi(QStringLiteral("klasore_tasi"), QStringLiteral("📁"), AppL10n::t(QStringLiteral("klasore_tasi")),
               baslat(&AnaGaleriEkrani::klasoreTasiDialogu));
  secimDugmesi(QStringLiteral("yeniden_adlandir"), QStringLiteral("✎"), QStringLiteral("Yeniden adlandır"),
               baslat(&AnaGaleriEkrani::topluYenidenAdlandirDialogu));
  secimDugmesi(QStringLiteral("duzenle_resim_duzenle"), QStringLiteral("✐"),
               AppL10n::t(QStringLiteral("duzenle_resim_duzenle")), baslat(&AnaGaleriEkrani::secimiDuzenle));
  secimDugmesi(QStringLiteral("kolaj_secimi_degistir"), QStringLiteral("▤"),
               AppL10n::t(QStringLiteral("kolaj_secimi_degistir")), baslat(&AnaGaleriEkrani::kolajSemaDegistir));
  secimDugmesi(QStringLiteral("kolaj_olustur"), QStringLiteral("▚"), AppL10n::t(QStringLiteral("kolaj_olustur")),
               baslat(&AnaGaleriEkrani::secimdenKolaj));
  secimDugmesi(QStringLiteral("ekle"), QStringLiteral("▦"), AppL10n::t(QStringLiteral("ekle")),
               baslat(&AnaGaleriEkrani::albumeTasiDialogu));
  secimDugmesi(QStringLiteral("paylas"), QStringLiteral("⇪"), QStringLiteral("Paylaş"),
               baslat(&AnaGaleriEkrani::paylas));
  secimDugmesi(QStringLiteral("sil"), QStringLiteral("🗑"), AppL10n::t(QStringLiteral("sil")),
               [this] { arkaPlandaBaslat(silOnayla(), QStringLiteral("AnaGaleriEkrani")); });
  d->addSpacing(8);
  secimCubugu_->hide();
  layout()->addWidget(secimCubugu_);
  // The zero timer puts the reading behind the events already queued, so the positions are not
  // taken in the middle of the show handling.
  if (galeriKayitlari().isDebugEnabled())
    connect(this, &AnaGaleriEkrani::gosterildi, this,
            [this] { QTimer::singleShot(0, this, [this] { yerleriYaz(); }); });
}

void AnaGaleriEkrani::yerleriYaz() const {
  // Where things stand in the window, for walks that drive the program from outside.
  auto merkez = [this](const QWidget *w, QRect r) {
    // Centres are mapped to window coordinates, since the rectangles come from different widgets
    // and would not be comparable otherwise.
    const QPoint m = w->mapTo(window(), r.center());
    return QStringLiteral("%1,%2").arg(m.x()).arg(m.y());
  };
  QStringList l;
  if (izgara_ && !sirali_.empty())
    l << QStringLiteral("hucre=") + merkez(izgara_->viewport(), izgara_->ogeDikdortgeni(sirali_.front()));
  // The first dozen tiles in on-screen order that show whole ("hucre_0" is the first).
  if (izgara_)
    for (size_t k = 0; k < std::min<size_t>(sirali_.size(), 12); ++k)
      if (const QRect r = izgara_->ogeDikdortgeni(sirali_[k]); izgara_->viewport()->rect().contains(r))
        l << QStringLiteral("hucre_%1=").arg(k) + merkez(izgara_->viewport(), r);
  if (auto *b = findChild<QToolButton *>(QStringLiteral("slayt")))
    l << QStringLiteral("slayt=") + merkez(b, b->rect());
  if (auto *b = secimCubugu_->findChild<QToolButton *>(QStringLiteral("sil")); b && b->isVisible())
    l << QStringLiteral("sil=") + merkez(b, b->rect());
  // The reported point is the centre of the widget's bottom right 60 by 60 square, not of the
  // whole widget: at 200 by 300 the rectangle starts at 140,240.
  if (fab_ && fab_->isVisible())
    l << QStringLiteral("fab=") + merkez(fab_, fab_->rect().adjusted(fab_->width() - 60, fab_->height() - 60, 0, 0));
  qCDebug(galeriKayitlari).noquote() << QStringLiteral("Galeri: yerler ") + l.join(u' ');
}

// Appends to the button layout, so the order of the calls is the order on screen. The connection
// keeps the action for as long as the button lives.
QToolButton *AnaGaleriEkrani::secimDugmesi(const QString &anahtar, const QString &simge, const QString &ipucu,
                                           std::function<void()> eylem) {
  auto *b = new QToolButton(secimCubugu_);
  b->setObjectName(anahtar);
  b->setText(simge);
  b->setToolTip(ipucu);
  b->setFixedSize(40, 40);
  temaliStil(b, [] {
    const auto &renk = SakinYuzey::gecerli().renkler;
    return QStringLiteral("QToolButton{border-radius:20px;background:%1;color:%2;font-size:17px;}"
                          "QToolButton:hover{background:%3;}")
        .arg(renk.surfaceContainerHigh.name(), renk.onSurface.name(), renk.surfaceContainerHighest.name());
  });
  connect(b, &QToolButton::clicked, this, [e = std::move(eylem)] { e(); });
  secimDugmeDuzeni_->addWidget(b);
  return b;
}

void AnaGaleriEkrani::secimDugmeleriniGuncelle() {
  auto goster = [this](const char *ad, bool gorunur) {
    if (auto *b = secimCubugu_->findChild<QToolButton *>(QString::fromLatin1(ad)))
      b->setVisible(gorunur);
  };
  // A send picker offers only its send button, which needs the send screen; an
  // operation has only its floating button.
  const bool secici = p_.gondermeSecimi || islem_.has_value();
  // A missing and an empty device id both count as local.
  const bool yerel = !p_.cihazId || p_.cihazId->isEmpty();
  goster("galeri_kaydet", !secici && !yerel);
  goster("klasore_tasi", !secici && yerel && p_.alinanCihazId.has_value());
  goster("yeniden_adlandir", !secici && yerel && !paylasimliAlbum_);
  goster("duzenle_resim_duzenle", !secici && yerel && !paylasimliAlbum_);
  // An operation makes secici true and so hides all the others; in the collage operation this is
  // the one button left.
  goster("kolaj_secimi_degistir", islem_ == GaleriIslem::kolaj);
  goster("kolaj_olustur", !secici);
  goster("ekle", !secici);
  goster("paylas", !secici);
  goster("sil", !secici && !paylasimliAlbum_);
}

// Asks isHidden rather than isVisible: that is the button's own flag, so the answer also holds
// while the bar itself is hidden.
QStringList AnaGaleriEkrani::secimCubuguDugmeleri() const {
  QStringList s;
  if (!secimDugmeDuzeni_)
    return s;
  for (int i = 0; i < secimDugmeDuzeni_->count(); ++i)
    if (auto *w = secimDugmeDuzeni_->itemAt(i)->widget(); w && !w->isHidden())
      s << w->objectName();
  return s;
}

// Brings the bar, the grid and the floating button into line with secilen_ and secimModu_. Whoever
// changes either must call this afterwards; seciliyiAyarla and secimiBosaltinca leave that call to
// their callers.
void AnaGaleriEkrani::secimDegisti() {
  secimDugmeleriniGuncelle();
  // The collage operation shows the count against the number the collage needs, such as "3 / 6".
  if (islem_ == GaleriIslem::kolaj && kolajAyari_)
    secimBasligi_->setText(QLocale().toString(secilen_.size()) + QStringLiteral(" / ") +
                           QLocale().toString(kolajAyari_->adet));
  else
    secimBasligi_->setText(QLocale().toString(secilen_.size()) + u' ' + AppL10n::t(QStringLiteral("secili")));
  // True when the bar disagrees with the mode: hidden while the mode is on, or shown while it is
  // off. The bars are therefore swapped only on a real change, not on each tap.
  const bool degisti = secimCubugu_->isHidden() == secimModu_;
  if (degisti) {
    secimCubugu_->setVisible(secimModu_);
    if (ustCubuk_)
      ustCubuk_->setVisible(!secimModu_);
    if (filtreAlani_)
      filtreAlani_->setVisible(!secimModu_);
    if (kaynakSecici_)
      kaynakSecici_->setVisible(!secimModu_ && kaynakGorunur());
  }
  // Runs even when the mode stays the same, because the set of selected items may have changed.
  if (izgara_)
    izgara_->secimAyarla(secimModu_, [this](int i) { return secili(i); });
  fabGuncelle();
  if (degisti && galeriKayitlari().isDebugEnabled())
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
  // Makes the goster call that was held back during selection. The flag is lowered first, so that
  // a way back into this method would not repeat the call.
  if (!secimModu_ && donukGoster_) {
    donukGoster_ = false;
    goster(true);
  }
}

// Tells whether eklenecek more items fit; without a limit they do. With a limit of 9 and 8
// selected, 1 more passes and 2 more are refused. A refusal also shows a notice, so ask only when
// about to add.
bool AnaGaleriEkrani::kolajSiniriUygun(int eklenecek) {
  if (!kolajSiniri_ || secilen_.size() + eklenecek <= *kolajSiniri_)
    return true;
  KisaBildirim::goster(
      this, AppL10n::t(QStringLiteral("kolaj_en_fazla"), {{QStringLiteral("n"), QString::number(*kolajSiniri_)}}));
  return false;
}

// Replaces the list and the set together. secilen_ keeps the order of selection, seciliKume_
// answers membership quickly, and both must hold the same indices.
void AnaGaleriEkrani::seciliyiAyarla(QList<int> yeni) {
  secilen_ = std::move(yeni);
  seciliKume_ = QSet<int>(secilen_.begin(), secilen_.end());
}

// The limit is checked before the mode is touched, so a refused item does not open selection mode.
// An item that is already selected counts as 0 new ones.
void AnaGaleriEkrani::secimModunaGec(int indeks) {
  if (!kolajSiniriUygun(secili(indeks) ? 0 : 1))
    return;
  secimModu_ = true;
  if (!secili(indeks)) {
    secilen_ << indeks;
    seciliKume_.insert(indeks);
  }
  secimDegisti();
}

// Removing the last item ends selection mode, except in a send picker or an operation, which stay
// in it with nothing selected.
void AnaGaleriEkrani::secimiBosaltinca() {
  if (secilen_.isEmpty() && !p_.gondermeSecimi && !islem_)
    secimModu_ = false;
}

// Does nothing when the item already is in the wanted state. Adding does not switch selection mode
// on; that is the work of secimModunaGec.
void AnaGaleriEkrani::ogeSecimDegistir(int indeks, bool sec) {
  if (sec) {
    if (secili(indeks) || !kolajSiniriUygun(1))
      return;
    secilen_ << indeks;
    seciliKume_.insert(indeks);
  } else {
    if (!seciliKume_.remove(indeks))
      return;
    secilen_.removeOne(indeks);
    secimiBosaltinca();
  }
  secimDegisti();
}

// Adds a group whole or not at all. With a limit of 6 and 4 selected, a group of 3 with 1 of them
// already selected needs 2 places and fits; with none selected it needs 3 and nothing is added.
void AnaGaleriEkrani::grupSecimDegistir(const QVector<int> &indeksler, bool sec) {
  if (sec) {
    const int yeni =
        static_cast<int>(std::count_if(indeksler.begin(), indeksler.end(), [this](int i) { return !secili(i); }));
    if (!kolajSiniriUygun(yeni))
      return;
    // Skipping selected items keeps each index in secilen_ once, which removal relies on:
    // removeOne takes out a single entry.
    for (int i : indeksler)
      if (!secili(i)) {
        secilen_ << i;
        seciliKume_.insert(i);
      }
  } else {
    for (int i : indeksler)
      if (seciliKume_.remove(i))
        secilen_.removeOne(i);
    secimiBosaltinca();
  }
  secimDegisti();
}

// Appends the missing items in on-screen order, behind those selected earlier. As with a group,
// the collage limit admits all of them or none.
void AnaGaleriEkrani::tumunuSec() {
  if (sirali_.empty())
    return;
  const int yeni =
      static_cast<int>(std::count_if(sirali_.begin(), sirali_.end(), [this](int i) { return !secili(i); }));
  if (!kolajSiniriUygun(yeni))
    return;
  secimModu_ = true;
  for (int i : sirali_)
    if (!secili(i)) {
      secilen_ << i;
      seciliKume_.insert(i);
    }
  secimDegisti();
}

// A send picker stays in selection mode and only loses its selection.
void AnaGaleriEkrani::secimiKapat() {
  secimModu_ = p_.gondermeSecimi;
  secilen_.clear();
  seciliKume_.clear();
  secimDegisti();
}

// Gives the item index under a global point. It is -1 when there is no visible grid in its group
// view, and callers take any negative result as no item.
int AnaGaleriEkrani::konumdakiIndeks(const QPoint &global) const {
  if (!izgara_ || izgara_->kip() != GaleriIzgarasi::Kip::Gruplar || !izgara_->isVisible())
    return -1;
  return izgara_->noktadakiOge(izgara_->viewport()->mapFromGlobal(global));
}

// Starts a drag on the item under the pointer. The anchor is the item's position in sirali_, not
// its index, because a range has to follow the on-screen order.
void AnaGaleriEkrani::surukleSecimBasla(const QPoint &global) {
  const int i = konumdakiIndeks(global);
  if (i < 0)
    return;
  const int p = indeksKonumlari_.value(i, -1);
  if (p < 0)
    return;
  if (galeriKayitlari().isDebugEnabled()) {
    const QRect gorunur = izgara_->viewport()->rect();
    const auto n = std::count_if(sirali_.begin(), sirali_.end(),
                                 [&](int x) { return izgara_->ogeDikdortgeni(x).intersects(gorunur); });
    qCDebug(galeriKayitlari).noquote() << QStringLiteral("Galeri: sürükleme başladı, ekranda %1 hücre").arg(n);
  }
  // The first item decides for the whole drag: starting on a selected one removes, starting
  // elsewhere adds. This must be read before secimModu_ is set on the next line.
  surukleEkle_ = !(secimModu_ && secili(i));
  secimModu_ = true;
  surukleOncesi_ = secilen_;
  surukleCapa_ = p;
  surukleKonum_ = global;
  // Needed besides the range call below, which returns early when the set does not change, for
  // example with the collage limit reached; the bar would then miss the new mode.
  secimDegisti();
  surukleAraligiUygula(p);
}

// Rebuilds the selection from the one before the drag plus or minus the range from anchor to
// hedef. Starting afresh each time lets a drag back undo itself: with position 7 selected before,
// going from 5 to 8 selects 5 to 8, and returning to 6 leaves 5, 6 and 7.
void AnaGaleriEkrani::surukleAraligiUygula(int hedef) {
  if (!surukleCapa_)
    return;
  const int c = *surukleCapa_;
  QList<int> calisma = surukleOncesi_;
  QSet<int> kume(calisma.begin(), calisma.end());
  const int sinir = kolajSiniri_.value_or(std::numeric_limits<int>::max());
  // Walking outwards from the anchor gives the nearest items precedence under a limit: with 2 of 4
  // places taken, a drag over 5 new items selects the first 2. Unlike kolajSiniriUygun, this shows
  // no notice.
  const int adim = hedef < c ? -1 : 1;
  const int n = static_cast<int>(sirali_.size());
  for (int d = c;; d += adim) {
    // The anchor was taken at the start of the drag; if sirali_ is shorter by now, the walk stops
    // instead of reading past its end.
    if (d < 0 || d >= n)
      break;
    const int x = sirali_[static_cast<size_t>(d)];
    if (surukleEkle_) {
      if (!kume.contains(x)) {
        if (kume.size() >= sinir)
          break;
        calisma << x;
        kume.insert(x);
      }
    } else if (kume.remove(x)) {
      calisma.removeOne(x);
    }
    if (d == hedef)
      break;
  }
  // Most small pointer moves stay on the same item; equal sets spare the bar and the grid an
  // update.
  if (kume == seciliKume_)
    return;
  seciliyiAyarla(std::move(calisma));
  secimDegisti();
}

// Looks again at what lies under the last pointer position. Auto-scroll needs this, as the content
// then moves under a still pointer. Over a gap the range stays as it was.
void AnaGaleriEkrani::surukleGuncelle() {
  if (!surukleKonum_)
    return;
  const int i = konumdakiIndeks(*surukleKonum_);
  if (i < 0)
    return;
  const int p = indeksKonumlari_.value(i, -1);
  if (p >= 0)
    surukleAraligiUygula(p);
}

// Extends the range and sets the auto-scroll speed, which grows linearly with the depth in a band.
// In a viewport 800 high the lower band starts at 728, so y = 764 gives 11 pixels per tick, and
// 800 or beyond gives 22.
void AnaGaleriEkrani::surukleSecimHareket(const QPoint &global) {
  if (!surukleCapa_)
    return;
  surukleKonum_ = global;
  surukleGuncelle();
  if (!izgara_)
    return;
  const double y = izgara_->viewport()->mapFromGlobal(global).y();
  const double h = izgara_->viewport()->height();
  // The upper band begins below the grid's top padding: with a padding of 56 it reaches to 128,
  // and full speed is met at 56 rather than at 0.
  const double ustSon = izgara_->ustPay() + kKenarBandi;
  const double altBas = h - kKenarBandi;
  if (y < ustSon)
    kaydirmaHizi_ = -kEnHizliKaydirma * std::clamp((ustSon - y) / kKenarBandi, 0.0, 1.0);
  else if (y > altBas)
    kaydirmaHizi_ = kEnHizliKaydirma * std::clamp((y - altBas) / kKenarBandi, 0.0, 1.0);
  else
    kaydirmaHizi_ = 0;
  // Dropping the timer also makes the next entry into a band start from the scroll bar's value at
  // that time.
  if (kaydirmaHizi_ == 0) {
    kaydirmaZamanlayici_.reset();
    return;
  }
  if (!kaydirmaZamanlayici_) {
    // Read only when scrolling starts. Later moves change the speed alone, so the fraction
    // gathered in kaydirmaKonumu_ survives them.
    kaydirmaKonumu_ = izgara_->verticalScrollBar()->value();
    kaydirmaZamanlayici_ = saat().zamanlayiciYap();
    kaydirmaZamanlayici_->baslat(kKaydirmaAraligiMs, true, [this] { kaydirmaTiki(); });
  }
}

// Moves by one tick and keeps the position as a fraction. At 0.4 pixels per tick from 100 the
// first tick gives 100.4 and no movement, the second 100.8 and a step to 101; rounding the stored
// value would keep slow scrolling stuck.
void AnaGaleriEkrani::kaydirmaTiki() {
  if (!izgara_ || kaydirmaHizi_ == 0)
    return;
  QScrollBar *c = izgara_->verticalScrollBar();
  const double hedef = std::clamp(kaydirmaKonumu_ + kaydirmaHizi_, double(c->minimum()), double(c->maximum()));
  kaydirmaKonumu_ = hedef;
  const int yeni = static_cast<int>(std::lround(hedef));
  // Covers both a step below half a pixel and a scroll bar already at its end.
  if (yeni == c->value())
    return;
  c->setValue(yeni);
  surukleGuncelle();
}

// Ends the drag, and does no harm when none is running. A removing drag that empties the selection
// leaves selection mode only here, so that until release the user can drag back and regain the
// items.
void AnaGaleriEkrani::surukleSecimBitti() {
  kaydirmaZamanlayici_.reset();
  kaydirmaHizi_ = 0;
  const bool suruyordu = surukleCapa_.has_value();
  surukleCapa_.reset();
  surukleKonum_.reset();
  surukleOncesi_.clear();
  if (suruyordu && secimModu_) {
    secimiBosaltinca();
    secimDegisti();
  }
}

void AnaGaleriEkrani::sagTikMenusu(const QPoint &global) {
  const int i = konumdakiIndeks(global);
  if (i < 0 || i >= static_cast<int>(gorunen_->size()))
    return;
  // A menu action may run after the screen is gone or the list has changed, so each one tests ben,
  // and those that use the index test its range again.
  QPointer<AnaGaleriEkrani> ben(this);
  auto ogeler = sagTikSecimOgeleri(
      [ben, i] {
        if (ben && i < static_cast<int>(ben->gorunen_->size()))
          ben->ogeTiklandi(i);
      },
      [ben, i, mod = secimModu_, sec = secili(i)] {
        if (!ben || i >= static_cast<int>(ben->gorunen_->size()))
          return;
        // mod and sec are the values from when the menu was built, so the action does what its
        // entry offered.
        if (mod)
          ben->ogeSecimDegistir(i, !sec);
        else
          ben->secimModunaGec(i);
      },
      secili(i), secimModu_,
      [ben] {
        if (ben)
          ben->secimiKapat();
      },
      [ben] {
        if (ben)
          ben->tumunuSec();
      });
  // Last: the diagnostics menu, where the click was.
  ogeler.append(SagTikOgesi{QIcon(), QStringLiteral("Tanı menüsü"), [ben, global] {
                              if (ben)
                                TaniMenusu::baslat(ben, ben->window()->mapFromGlobal(global));
                            }});
  sagTikMenusuGoster(this, global, ogeler);
}

} // namespace kavilo

namespace kavilo {

// Copies the selected items in the order of selection. Indices outside the current list are left
// out, so the result can be shorter than secilen_, or empty.
std::vector<Oge> AnaGaleriEkrani::seciliOgeler() const {
  std::vector<Oge> l;
  for (int i : secilen_)
    if (i >= 0 && i < static_cast<int>(gorunen_->size()))
      l.push_back((*gorunen_)[static_cast<size_t>(i)]);
  return l;
}

// Asks first, then starts the fade, closes the selection and hands the items to the deletion
// service. After the wait only ben may be used, since the screen can close while the question is
// open.
QCoro::Task<void> AnaGaleriEkrani::silOnayla() {
  QPointer<AnaGaleriEkrani> ben(this);
  auto soru = onayDialogu(this, AppL10n::t(QStringLiteral("galeri_sil_onay_baslik")),
                          AppL10n::t(QStringLiteral("galeri_sil_onay_mesaj")), AppL10n::t(QStringLiteral("iptal")),
                          AppL10n::t(QStringLiteral("sil")));
  const bool evet = co_await soru;
  if (!evet || !ben)
    co_return;
  // Taken by value before secimiKapat, which clears the indices this list is made from.
  const std::vector<Oge> ogeler = ben->seciliOgeler();
  if (ogeler.empty())
    co_return;
  qCDebug(galeriKayitlari).noquote() << QStringLiteral("Galeri: silme onaylandı, %1 öğe").arg(ogeler.size());
  ben->silinmeyiBaslat(ogeler);
  ben->secimiKapat();
  // The deletion is the application's from here: it runs even when the screen closes.
  QStringList anahtarlar;
  for (const Oge &o : ogeler)
    anahtarlar << o.uuid;
  // Every key goes to silinmeBitti, whatever list the service reports back.
  GaleriSilmeServisi::baslat(ben->vt_, ogeler, AppL10n::t(QStringLiteral("aktarim_siliniyor")),
                             [ben, anahtarlar](const QStringList &) {
                               if (ben)
                                 ben->silinmeBitti(anahtarlar);
                             });
}

// Notes the start time of each item and gives the grid a function for its fade factor. After 80 ms
// of the 320 it is 0.75; from 320 ms on it stays 0 until silinmeBitti removes the key.
void AnaGaleriEkrani::silinmeyiBaslat(const std::vector<Oge> &ogeler) {
  const qint64 simdi = saat().simdiMs();
  for (const Oge &o : ogeler)
    silinenUuidler_.insert(o.uuid, simdi);
  izgara_->silinmeAyarla([this](const Oge &o) {
    const auto it = silinenUuidler_.constFind(o.uuid);
    if (it == silinenUuidler_.constEnd())
      return 1.0;
    return std::clamp(1.0 - double(saat().simdiMs() - *it) / kSolmaMs, 0.0, 1.0);
  });
  if (!solmaZamanlayici_)
    solmaZamanlayici_ = saat().zamanlayiciYap();
  // One timer serves all deletions: a second one begun during a fade joins the running timer with
  // its own start times.
  if (!solmaZamanlayici_->aktifMi()) {
    solmaZamanlayici_->baslat(16, true, [this] {
      izgara_->viewport()->update();
      const qint64 simdi = saat().simdiMs();
      const bool suren = std::any_of(silinenUuidler_.cbegin(), silinenUuidler_.cend(),
                                     [simdi](qint64 bas) { return simdi - bas < kSolmaMs; });
      // The repaint was requested before this test, so the tick that stops the timer still draws
      // the finished fade.
      if (!suren)
        solmaZamanlayici_->durdur();
    });
  }
}

// Without its key an item has factor 1 again, so one that is still in the grid shows at full
// strength.
void AnaGaleriEkrani::silinmeBitti(const QStringList &anahtarlar) {
  for (const QString &k : anahtarlar)
    silinenUuidler_.remove(k);
  izgara_->viewport()->update();
}

} // namespace kavilo
