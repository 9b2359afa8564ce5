// The gallery's floating button and the operations it starts: the user first chooses
// what to do (make a collage, add to an album, share), then selects, then presses the
// operation button. Sending to a device and the camera need screens this build does not
// have: their options are not offered.

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"
#include "ekranlar/kolaj/kolaj_sema_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/kamera_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dugmeler/sakin_fab.h"
#include "widgets/galeri/galeri_menu_fab.h"

#include <QPointer>
#include <QResizeEvent>

namespace kavilo {

namespace {

// Gap in pixels that fabYerlestir keeps between the floating button and the right and bottom edges
// of the screen.
constexpr int kKenar = 16;

QIcon islemIkonu(GaleriIslem x) {
  switch (x) {
  case GaleriIslem::album:
    return simgeIkonu(Simge::album, 24, Qt::black);
  case GaleriIslem::paylas:
    return simgeIkonu(Simge::disariAc, 24, Qt::black);
  case GaleriIslem::gonder:
    return simgeIkonu(Simge::gonder, 24, Qt::black);
  case GaleriIslem::kolaj:
    return simgeIkonu(Simge::izgara, 24, Qt::black);
  }
  return {};
}

// The text is more than a tooltip: fabGuncelle compares it with the button's current tooltip to
// see whether the button already shows this operation. Two operations with the same text would not
// be told apart there.
QString islemIpucu(GaleriIslem x) {
  switch (x) {
  case GaleriIslem::album:
    return AppL10n::t(QStringLiteral("galeri_menu_album"));
  case GaleriIslem::paylas:
    return AppL10n::t(QStringLiteral("galeri_menu_paylas"));
  case GaleriIslem::gonder:
    return AppL10n::t(QStringLiteral("galeri_menu_gonder"));
  case GaleriIslem::kolaj:
    return AppL10n::t(QStringLiteral("kolaj_olustur"));
  }
  return {};
}

} // namespace

// Starts an operation that needs nothing but a selection; a collage goes through kolajBaslat,
// since its layout comes first. The operation and the mode are set before the selection is
// emptied, so code run by the last two calls already reads the new state.
void AnaGaleriEkrani::islemBaslat(GaleriIslem x) {
  islem_ = x;
  secimModu_ = true;
  seciliyiAyarla({});
  secimDegisti();
}

void AnaGaleriEkrani::islemGeri() {
  // A collage goes back to its layout chooser first.
  if (islem_ == GaleriIslem::kolaj)
    arkaPlandaBaslat(kolajSemaDegistir(), QStringLiteral("AnaGaleriEkrani"));
  else
    islemiBitir();
}

// Asks for a layout, then enters selection for it. No member is written before the wait ends, so
// closing the chooser leaves the screen as it was. `ben` is tested first after the wait because
// the screen may have been destroyed meanwhile.
QCoro::Task<void> AnaGaleriEkrani::kolajBaslat() {
  QPointer<AnaGaleriEkrani> ben(this);
  auto secici = kolajSemaSec(this, kolajAyari_);
  const std::optional<KolajAyar> a = co_await std::move(secici);
  if (!ben || !a)
    co_return;
  kolajAyari_ = *a;
  kolajSiniriAyarla(a->adet);
  islem_ = GaleriIslem::kolaj;
  secimModu_ = true;
  seciliyiAyarla({});
  secimDegisti();
  goster(false); // images only while the collage operation runs
}

// Reopens the layout chooser during a running collage, starting from the current setting. Unlike
// in kolajBaslat, closing it without a choice ends the whole operation, which is how going back
// leaves collage mode.
QCoro::Task<void> AnaGaleriEkrani::kolajSemaDegistir() {
  QPointer<AnaGaleriEkrani> ben(this);
  auto secici = kolajSemaSec(this, kolajAyari_);
  const std::optional<KolajAyar> a = co_await std::move(secici);
  if (!ben)
    co_return;
  if (!a) {
    islemiBitir();
    co_return;
  }
  kolajAyari_ = *a;
  kolajSiniriAyarla(a->adet);
  // A smaller layout keeps the first picks and drops the rest: with 5 selected and a layout for 3,
  // the entries at positions 0 to 2 stay.
  if (a->adet < secilen_.size())
    seciliyiAyarla(secilen_.mid(0, a->adet));
  secimDegisti();
}

// Makes a collage out of a selection that already exists, without setting islem_. The selection is
// closed only after a saved collage; a cancelled chooser or editor keeps it.
QCoro::Task<void> AnaGaleriEkrani::secimdenKolaj() {
  QPointer<AnaGaleriEkrani> ben(this);
  int resim = 0;
  // secilen_ holds indexes into gorunen_. An index outside the list is skipped, and only images
  // count towards the number handed to the chooser.
  for (int i : secilen_)
    if (i >= 0 && size_t(i) < gorunen_->size() && (*gorunen_)[size_t(i)].tur == QLatin1String("resim"))
      ++resim;
  auto secim = kolajAyariSec(this, resim);
  const std::optional<KolajAyar> a = co_await std::move(secim);
  if (!ben || !a)
    co_return;
  auto kolaj = seciliylerleKolaj(*a);
  const bool kaydedildi = co_await std::move(kolaj);
  if (kaydedildi && ben)
    ben->secimiKapat();
}

// Shared by secimdenKolaj and islemUygula. Returns true only if the editor reported a save and the
// screen still exists; both callers use that to decide whether the selection may be dropped. The
// setting is taken by value so that the coroutine owns it across its waits.
QCoro::Task<bool> AnaGaleriEkrani::seciliylerleKolaj(KolajAyar ayar) {
  QPointer<AnaGaleriEkrani> ben(this);
  auto hazirlik = seciliDosyalar();
  const std::optional<std::vector<Dosya>> dosyalar = co_await std::move(hazirlik);
  if (!ben || !dosyalar)
    co_return false;
  QStringList yollar;
  // Files of other kinds are left out: three images and one video give three paths. If no image
  // remains, the editor is not opened.
  for (const Dosya &d : *dosyalar)
    if (d.tur == QLatin1String("resim"))
      yollar << d.yol;
  if (yollar.isEmpty())
    co_return false;
  auto duzenle = kolajDuzenle(this, std::move(ayar), yollar);
  const bool kaydedildi = co_await std::move(duzenle);
  co_return kaydedildi &&ben;
}

// True means the back action was used up here. For a collage that is only the start of it: the
// chooser opens and the operation may well go on.
bool AnaGaleriEkrani::geriYakala() {
  if (!islem_)
    return false;
  islemGeri();
  return true;
}

// Puts the screen back to its state before the operation. The kind is read before islem_ is reset,
// because only a collage narrowed the view and needs it reloaded. A send picker stays in selection
// mode, as that is its normal state.
void AnaGaleriEkrani::islemiBitir() {
  const bool kolajdi = islem_ == GaleriIslem::kolaj;
  islem_.reset();
  kolajSiniri_.reset();
  kolajAyari_.reset();
  secimModu_ = p_.gondermeSecimi;
  seciliyiAyarla({});
  secimDegisti();
  if (kolajdi)
    goster(false); // every kind again
}

// Runs the operation on the current selection. Sharing, collage and sending end it only on
// success, so a cancelled step keeps the selection for another try; the album case ends it once
// the dialog is done, whatever was chosen.
QCoro::Task<void> AnaGaleriEkrani::islemUygula() {
  if (!islem_)
    co_return;
  QPointer<AnaGaleriEkrani> ben(this);
  switch (*islem_) {
  case GaleriIslem::album: {
    if (seciliOgeler().empty()) {
      KisaBildirim::goster(this, AppL10n::t(QStringLiteral("galeri_secim_yap")));
      co_return;
    }
    auto dialog = albumeTasiDialogu();
    co_await dialog;
    // The operation is tested again as well as the screen, since it can have been ended during the
    // wait.
    if (ben && ben->islem_)
      ben->islemiBitir();
    co_return;
  }
  case GaleriIslem::paylas: {
    auto paylasim = seciliDosyalariPaylas();
    const bool paylasildi = co_await paylasim;
    if (paylasildi && ben)
      ben->islemiBitir();
    co_return;
  }
  case GaleriIslem::kolaj: {
    if (!kolajAyari_)
      co_return;
    // A copy, because islemiBitir can reset kolajAyari_ while the editor is still open.
    const KolajAyar ayar = *kolajAyari_;
    if (ayar.serbest() && secilen_.isEmpty()) {
      KisaBildirim::goster(this, AppL10n::t(QStringLiteral("kolaj_en_az_bir")));
      co_return;
    }
    // A fixed layout needs exactly its number of items: with a layout for 4 and 3 selected, the
    // message gets n = 4 and secili = 3. A free layout only needs one.
    if (!ayar.serbest() && secilen_.size() != ayar.adet) {
      KisaBildirim::goster(this, AppL10n::t(QStringLiteral("kolaj_eksik"),
                                            {{QStringLiteral("n"), QString::number(ayar.adet)},
                                             {QStringLiteral("secili"), QString::number(secilen_.size())}}));
      co_return;
    }
    auto kolaj = seciliylerleKolaj(ayar);
    const bool kaydedildi = co_await std::move(kolaj);
    if (kaydedildi && ben && ben->islem_)
      ben->islemiBitir();
    co_return;
  }
  case GaleriIslem::gonder: {
    if (!gonderimVar()) {
      birKezYaz(QStringLiteral("AnaGaleriEkrani: gönderme ekranı yok, işlem uygulanmıyor"));
      co_return;
    }
    auto hazirlik = seciliDosyalar();
    const auto dosyalar = co_await hazirlik;
    if (!dosyalar || !ben)
      co_return;
    std::vector<GonderimDosyasi> g;
    for (const Dosya &f : *dosyalar)
      g.push_back({f.tur, f.yol});
    auto ac = gonderimEkraniniAc(vt_, std::move(g));
    const std::optional<bool> gonderildi = co_await ac;
    // No answer counts as not sent, so the operation and its selection stay.
    if (gonderildi.value_or(false) && ben && ben->islem_)
      ben->islemiBitir();
    co_return;
  }
  }
}

// Brings the button in line with the current mode and can be called at any time: it creates the
// button on first need and changes its content only when the mode or the operation differs from
// what it shows.
void AnaGaleriEkrani::fabGuncelle() {
  // A send picker has no floating button (the one that hands items back to a
  // conversation needs the conversations); nor has selection mode without an operation.
  const bool gorunur = !p_.gondermeSecimi && (islem_ || !secimModu_);
  if (!gorunur) {
    if (fab_)
      fab_->hide();
    return;
  }
  if (!fab_) {
    fab_ = new GaleriMenuFab({}, this);
  }
  if (islem_) {
    if (!fab_->islemModunda() || fab_->anaButon()->toolTip() != islemIpucu(*islem_))
      fab_->islemModu(islemIkonu(*islem_), islemIpucu(*islem_),
                      [this] { arkaPlandaBaslat(islemUygula(), QStringLiteral("AnaGaleriEkrani")); });
  } else if (fab_->islemModunda() || !fab_->secenekSatiri(0)) {
    // A missing or empty device id means the local gallery. Only there is the album entry offered.
    const bool yerel = !p_.cihazId || p_.cihazId->isEmpty();
    QList<GaleriMenuSecenegi> l;
    l << GaleriMenuSecenegi{simgeIkonu(Simge::kamera, 20, Qt::black), AppL10n::t(QStringLiteral("galeri_menu_kamera")),
                            [this] { arkaPlandaBaslat(KameraServisi::ac(this), QStringLiteral("AnaGaleriEkrani")); },
                            AppL10n::t(QStringLiteral("tanitim_galeri_kamera_a"))};
    l << GaleriMenuSecenegi{simgeIkonu(Simge::izgara, 20, Qt::black), AppL10n::t(QStringLiteral("galeri_menu_kolaj")),
                            [this] { arkaPlandaBaslat(kolajBaslat(), QStringLiteral("AnaGaleriEkrani")); },
                            AppL10n::t(QStringLiteral("tanitim_galeri_kolaj_a"))};
    if (yerel)
      l << GaleriMenuSecenegi{simgeIkonu(Simge::album, 20, Qt::black), AppL10n::t(QStringLiteral("galeri_menu_album")),
                              [this] { islemBaslat(GaleriIslem::album); },
                              AppL10n::t(QStringLiteral("tanitim_galeri_album_a"))};
    l << GaleriMenuSecenegi{
        simgeIkonu(Simge::disariAc, 20, Qt::black), AppL10n::t(QStringLiteral("galeri_menu_paylas")),
        [this] { islemBaslat(GaleriIslem::paylas); }, AppL10n::t(QStringLiteral("tanitim_galeri_paylas_a"))};
    if (gonderimVar())
      l << GaleriMenuSecenegi{
          simgeIkonu(Simge::gonder, 20, Qt::black), AppL10n::t(QStringLiteral("galeri_menu_gonder")),
          [this] { islemBaslat(GaleriIslem::gonder); }, AppL10n::t(QStringLiteral("tanitim_galeri_gonder_a"))};
    fab_->menuModu(std::move(l));
  }
  fab_->show();
  // Placed again on each refresh, because the size hint can differ between the menu and the single
  // operation button.
  fabYerlestir();
}

// Pins the button to the bottom right corner: on an 800 x 600 screen a 56 x 56 button lands at
// 728, 528. Raising it keeps it above sibling widgets created later.
void AnaGaleriEkrani::fabYerlestir() {
  if (!fab_)
    return;
  fab_->resize(fab_->sizeHint());
  fab_->move(width() - fab_->width() - kKenar, height() - fab_->height() - kKenar);
  fab_->raise();
}

void AnaGaleriEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  fabYerlestir();
}

} // namespace kavilo
