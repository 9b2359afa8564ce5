// The photo editor's text boxes: creating, selecting, editing, confirming, cancelling,
// restyling and deleting them, and the font picker (members of ResimDuzenleEkrani).

#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"

#include "ekranlar/duzenleme/resim_duzenle_tuval.h"
#include "l10n/app_l10n.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/duzenleme/metin_kutu_ogesi.h"

#include <QApplication>
#include <QPointer>
#include <QUuid>

namespace kavilo {

namespace {

// Three pieces of state are kept in step here: the session's list of text boxes, the selection and
// edit state in metin_, and the style values in stil_. Boxes are looked up by id and changed by
// handing a modified copy back to the session. Style flows from stil_ into new and selected boxes,
// and back from a box when it is tapped. An edit lasts while metin_.duzenlenen is set; confirming
// drops the copy in duzenlemeOncesi, cancelling writes it back.
void stiliKutuyaYaz(DraggedTextBox &k, const MetinSeritDegerleri &s) {
  k.kalin = s.kalin;
  k.italik = s.italik;
  k.altiCizili = s.altiCizili;
  k.fontFamily = s.aile;
  k.fontSize = s.boyut;
  k.metinRengi = s.metinRengi;
  k.zeminRengi = s.zeminRengi;
  k.cerceveTipi = s.cerceve;
}

// The result points into the list's own storage, so use it before the list changes and copy the
// box before modifying it; null means the id is not there.
const DraggedTextBox *kutuBul(const QList<DraggedTextBox> &l, const QString &id) {
  for (const DraggedTextBox &k : l)
    if (k.id == id)
      return &k;
  return nullptr;
}

} // namespace

// The isAncestorOf test leaves focus alone when it sits outside this screen, and the scene tracks
// its focus item separately from the widgets. Focus ends on the screen itself so that
// keyPressEvent keeps receiving the shortcuts.
void ResimDuzenleEkrani::odagiBirak() {
  if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f))
    f->clearFocus();
  if (sahne_)
    sahne_->clearFocus();
  setFocus(Qt::OtherFocusReason);
}

void ResimDuzenleEkrani::metinKutuTekDokunus(QPointF p) {
  const QSizeF boyut = oturum_->resimBoyutu();
  if (boyut.isEmpty())
    return;
  const QPointF konum = MetinKutuYardimcisi::yeniKutuKonumu(p, boyut);
  DraggedTextBox k = DraggedTextBox::yeni(
      QRectF(konum, QSizeF(MetinKutuYardimcisi::kYeniKutuGenislik, MetinKutuYardimcisi::kYeniKutuYukseklik)));
  k.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  stiliKutuyaYaz(k, stil_);
  // Must be read before secili is overwritten: with A selected, a tap that creates B stores A
  // here, and metinDuzenlemeIptal selects A again.
  metin_.duzenlemeOncesiSecili = metin_.secili;
  metin_.yerlestirme = false;
  // The selection and edit state is set before the box is added, because adding it already
  // redraws.
  metin_.secili = metin_.duzenlenen = k.id;
  metin_.duzenlemeOncesi = MetinKutuYardimcisi::kopyala(k);
  metin_.uzunBasilan.reset();
  oturum_->metinKutusuEkle(k); // records the undo snapshot first; redraws
  if (tuval_)
    tuval_->setFocus(Qt::OtherFocusReason);
  guncelle();
}

void ResimDuzenleEkrani::metinKutuDokunus(const QString &id) {
  const DraggedTextBox *k = kutuBul(oturum_->metinKutulari(), id);
  if (!k)
    return;
  metin_.secili = id;
  metin_.uzunBasilan.reset();
  // Loading the whole style matters because a later strip change writes all of stil_ to the box.
  // With a box of size 24, toggling bold then keeps 24 instead of applying the previous box's
  // size.
  stil_.kalin = k->kalin;
  stil_.italik = k->italik;
  stil_.altiCizili = k->altiCizili;
  stil_.aile = k->fontFamily;
  stil_.boyut = k->fontSize;
  stil_.metinRengi = k->metinRengi;
  stil_.zeminRengi = k->zeminRengi;
  stil_.cerceve = k->cerceveTipi;
  guncelle();
}

void ResimDuzenleEkrani::metinKutuUzunBas(const QString &id) {
  metin_.secili = id;
  metin_.uzunBasilan = id;
  metin_.duzenlenen.reset();
  guncelle();
}

void ResimDuzenleEkrani::metinFabDuzenle(const QString &id) {
  if (metin_.secili != id)
    return;
  const DraggedTextBox *k = kutuBul(oturum_->metinKutulari(), id);
  if (!k)
    return;
  metin_.duzenlemeOncesi = MetinKutuYardimcisi::kopyala(*k);
  metin_.duzenlenen = id;
  metin_.uzunBasilan.reset();
  metin_.yerlestirme = false;
  if (tuval_)
    tuval_->setFocus(Qt::OtherFocusReason);
  guncelle();
}

void ResimDuzenleEkrani::metinDuzenlemeOnay() {
  if (!metin_.duzenlenen)
    return;
  // A copy, since the reset on the next line destroys the stored id.
  const QString id = *metin_.duzenlenen;
  metin_.duzenlenen.reset();
  metin_.duzenlemeOncesi.reset();
  metin_.duzenlemeOncesiSecili.reset();
  metin_.uzunBasilan.reset();
  metin_.secili = id;
  metin_.secim = true;
  metin_.yerlestirme = false;
  guncelle();
  odagiBirak();
}

void ResimDuzenleEkrani::metinDuzenlemeIptal() {
  if (!metin_.duzenlenen)
    return;
  const QString id = *metin_.duzenlenen;
  if (!metin_.duzenlemeOncesi) {
    oturum_->metinKutusuSil(id);
  } else {
    oturum_->metinKutusuGuncelle(MetinKutuYardimcisi::kopyala(*metin_.duzenlemeOncesi));
  }
  metin_.secili = metin_.duzenlemeOncesiSecili;
  metin_.duzenlenen.reset();
  metin_.duzenlemeOncesi.reset();
  metin_.duzenlemeOncesiSecili.reset();
  metin_.uzunBasilan.reset();
  guncelle();
  odagiBirak();
}

// The id is taken by value because the coroutine outlives the caller's argument while the dialog
// is open. The screen may be destroyed during that wait, so ben is checked before any member is
// touched.
QCoro::Task<void> ResimDuzenleEkrani::metinKutuSilOnay(QString id) {
  QPointer<ResimDuzenleEkrani> ben(this);
  auto soru = onayDialogu(this, AppL10n::t(QStringLiteral("cizim_metin_kutu_sil_baslik")),
                          AppL10n::t(QStringLiteral("cizim_metin_kutu_sil_mesaj")), AppL10n::t(QStringLiteral("iptal")),
                          AppL10n::t(QStringLiteral("sil")), true);
  const bool evet = co_await std::move(soru);
  if (!evet || !ben)
    co_return;
  metin_.uzunBasilan.reset();
  metinKutuSil(id);
}

// The id must not refer into metin_, whose fields are reset before its last use.
void ResimDuzenleEkrani::metinKutuSil(const QString &id) {
  if (metin_.secili == id)
    metin_.secili.reset();
  metin_.duzenlenen.reset();
  metin_.uzunBasilan.reset();
  metin_.duzenlemeOncesi.reset();
  oturum_->metinKutusuSil(id); // records the undo snapshot first
  guncelle();
}

void ResimDuzenleEkrani::metinKutuCizimBaslat() {
  metin_.yerlestirme = true;
  metin_.duzenlenen.reset();
  metin_.uzunBasilan.reset();
  guncelle();
  odagiBirak();
}

// An open edit is cancelled, not confirmed. Cancelling leaves secim alone, so each press flips it
// exactly once.
void ResimDuzenleEkrani::metinSecimDugmesi() {
  if (!metin_.duzenlenen)
    metin_.uzunBasilan.reset();
  else
    metinDuzenlemeIptal();
  metin_.secim = !metin_.secim;
  guncelle();
  odagiBirak();
}

// Works on its own copy, and drops an update whose box is no longer in the session.
void ResimDuzenleEkrani::metinKutuCanliGuncelle(DraggedTextBox kutu) {
  MetinKutuYardimcisi::icerigeGoreBuyut(kutu);
  if (!kutuBul(oturum_->metinKutulari(), kutu.id))
    return;
  oturum_->metinKutusuGuncelle(kutu);
}

void ResimDuzenleEkrani::seciliKutuyaStiliUygula() {
  if (!metin_.secili)
    return;
  const DraggedTextBox *k = kutuBul(oturum_->metinKutulari(), *metin_.secili);
  if (!k)
    return;
  DraggedTextBox yeni = *k;
  stiliKutuyaYaz(yeni, stil_);
  metinKutuCanliGuncelle(yeni);
}

// With no box selected, only stil_ changes, and the next new box picks it up.
void ResimDuzenleEkrani::stilDegistir(const std::function<void(MetinSeritDegerleri &)> &degisim) {
  degisim(stil_);
  seciliKutuyaStiliUygula();
  guncelle();
}

void ResimDuzenleEkrani::fontSeciciKapat() {
  if (fontSecici_) {
    fontSecici_->hide();
    fontSecici_->deleteLater();
  }
  fontSecici_.clear();
}

void ResimDuzenleEkrani::metinKutuFontOverlayGoster(QWidget *dugme) {
  if (!dugme || !dugme->isVisible())
    return;
  fontSeciciKapat();
  auto *s = new FontSecici(window(), dugme, stil_.aile);
  fontSecici_ = s;
  connect(s, &FontSecici::secildi, this,
          [this](const QString &aile) { stilDegistir([&aile](MetinSeritDegerleri &d) { d.aile = aile; }); });
  // Closing defers deletion, so an older picker may still signal after a new one opens; comparing
  // with s keeps it from clearing the newer pointer.
  connect(s, &FontSecici::kapandi, this, [this, s] {
    if (fontSecici_ == s)
      fontSecici_.clear();
  });
}

} // namespace kavilo
