/*
 * Three coroutines that hand over to one another: a typed address becomes a playlist import or
 * falls through to the save of a single link. Each holds the calling widget in a QPointer and
 * tests it again before opening a further dialog, because the widget can be destroyed while a
 * dialog, a download or a query is pending. What a dialog holds is copied out before it is
 * released. An empty answer covers refusal, dismissal and playback without saving, so a caller
 * that opens what it gets back does nothing then.
 */
#include "ekranlar/baglantilar/baglanti_ekleme.h"

#include "ekranlar/baglantilar/baglanti_dialoglari.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QString et(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// A QPointer whose widget is gone arrives here as null, so callers may pass theirs untested after
// an await and the notice is dropped.
void _bildir(QWidget *w, const QString &metin) {
  if (w)
    KisaBildirim::goster(w, metin);
}

// The clipboard's text, bounded before any search.
QString _pano() {
  // Text past the limit is cut off, so an address that starts beyond it is not offered as the
  // prefill.
  const QClipboard *p = QGuiApplication::clipboard();
  return p ? p->text().left(int(BaglantiServisi::kListeMetniSiniri)) : QString();
}

} // namespace

QCoro::Task<std::optional<Baglanti>> baglantiAdresiGir(QWidget *baglam, Veritabani &db) {
  QPointer<QWidget> ben(baglam);
  if (!ben)
    co_return std::nullopt;
  const QString onDolgu = BaglantiServisi::adresCikar(_pano()).value_or(QString());
  QPointer<AdresDialogu> d = new AdresDialogu(ben->window(), onDolgu);
  const int r = co_await dialogBekle(d);
  QString yanit;
  // d is null here if the dialog was destroyed along with its parent window. The release comes
  // before the early return below, so a dismissed dialog is deleted too.
  if (d) {
    yanit = d->alan()->text();
    d->deleteLater();
  }
  if (!ben || r != QDialog::Accepted)
    co_return std::nullopt;
  const auto adres = BaglantiServisi::adresCikar(yanit);
  if (!adres) {
    _bildir(ben, et("baglanti_gecersiz"));
    co_return std::nullopt;
  }
  // A failed download or a text without entries does not end the flow: it falls through and the
  // address is saved as one link.
  if (listeAdresiMi(*adres)) {
    const std::optional<QString> metin = co_await BaglantiServisi::listeIndir(*adres);
    if (!ben)
      co_return std::nullopt;
    if (metin && !BaglantiServisi::listeAyristir(*metin).girdiler.empty()) {
      const QString ad = listeAdresAdi(*adres);
      auto ice = listeMetniniIceAktar(ben, db, *metin, ad, *adres);
      co_return co_await std::move(ice);
    }
  }
  auto ekle = baglantiEkleSor(ben, db, *adres);
  co_return co_await std::move(ekle);
}

QCoro::Task<std::optional<Baglanti>> baglantiEkleSor(QWidget *baglam, Veritabani &db, QString adres, QString baslik,
                                                     QString kaynak, std::optional<QString> tur) {
  QPointer<QWidget> ben(baglam);
  BaglantiEkleSecenekleri s{baslik, kaynak, tur, false};
  const std::optional<Baglanti> var = co_await db.baglantilar().ustBaglantiAdresle(adres);
  // An address not yet stored is saved without a question and before the widget is tested, so a
  // screen closed during the query does not stop the save.
  if (!var) {
    auto yeni = BaglantiServisi::ekle(db, adres, s);
    co_return co_await std::move(yeni);
  }
  if (!ben)
    co_return std::nullopt;
  const QString gorunen = BaglantiServisi::gorunenBaslik(*var);
  auto soru = yinelenenSor(ben, gorunen);
  const std::optional<Yinelenen> y = co_await std::move(soru);
  if (!ben || !y)
    co_return std::nullopt;
  if (*y == Yinelenen::guncelle) {
    BaglantiSorgulari::BaglantiGuncellemesi g;
    if (!baslik.trimmed().isEmpty())
      g.baslik = baslik.trimmed();
    g.tur = tur;
    Baglanti guncel = *var;
    // A blank title or an absent tur leaves the stored value alone; with neither there is no
    // write, yet the notice still shows. guncel repeats the written values, so the row need not be
    // read again.
    if (g.baslik || g.tur) {
      co_await db.baglantilar().baglantiGuncelle(var->id, g);
      guncel.baslik = g.baslik.value_or(guncel.baslik);
      guncel.tur = g.tur.value_or(guncel.tur);
    }
    _bildir(ben, et("baglanti_guncellendi"));
    co_return guncel;
  }
  const std::vector<Baglanti> hepsi = co_await db.baglantilar().tumBaglantilarListe();
  if (!ben)
    co_return std::nullopt;
  const QString adBasligi = et("baglanti_ayri_ad");
  auto adSorusu = baglantiAdiSor(ben, adBasligi, baslik, alinanAdlar(hepsi));
  const std::optional<QString> ad = co_await std::move(adSorusu);
  if (!ben || !ad)
    co_return std::nullopt;
  // The first attempt above ran with yinele false; it is set on this path alone, once a separate
  // copy was chosen and named.
  s.baslik = *ad;
  s.yinele = true;
  auto ikinci = BaglantiServisi::ekle(db, adres, s);
  co_return co_await std::move(ikinci);
}

QCoro::Task<std::optional<Baglanti>> listeMetniniIceAktar(QWidget *baglam, Veritabani &db, QString metin, QString ad,
                                                          QString kaynak) {
  QPointer<QWidget> ben(baglam);
  const ListeAyristirmasi liste = BaglantiServisi::listeAyristir(metin);
  if (liste.girdiler.empty()) {
    _bildir(ben, et("baglanti_liste_bos"));
    co_return std::nullopt;
  }
  // Stays empty unless a separate copy of a known source is chosen, so names are barred in that
  // case only.
  QSet<QString> alinan;
  if (!kaynak.isEmpty()) {
    const std::optional<Baglanti> var = co_await db.baglantilar().listeKaynaktan(kaynak);
    if (!ben)
      co_return std::nullopt;
    if (var) {
      const std::optional<Yinelenen> y = co_await yinelenenSor(ben, var->baslik);
      if (!ben || !y)
        co_return std::nullopt;
      if (*y == Yinelenen::guncelle) {
        co_await BaglantiServisi::listeyiGuncelle(db, *var, liste.girdiler);
        _bildir(ben, et("baglanti_guncellendi"));
        co_return var;
      }
      const std::vector<Baglanti> hepsi = co_await db.baglantilar().tumBaglantilarListe();
      alinan = alinanListeAdlari(hepsi);
      if (!ben)
        co_return std::nullopt;
    }
  }
  const ListeOzeti ozet = listeOzeti(liste.girdiler);
  // The list's own name wins over ad. For an address ending in kanallar.m3u whose text has no
  // name, ad is "kanallar" and fills the field.
  const QString ilkAd = liste.ad && !liste.ad->isEmpty() ? *liste.ad : ad;
  QPointer<ListeIceAktarDialogu> d =
      new ListeIceAktarDialogu(ben->window(), int(liste.girdiler.size()), ozet, ilkAd, std::move(alinan));
  const int r = co_await dialogBekle(d);
  QString secilenAd;
  bool eklenebilir = false;
  if (d) {
    secilenAd = d->alan()->text();
    eklenebilir = d->ekle()->isEnabled();
    d->deleteLater();
  }
  if (!ben)
    co_return std::nullopt;
  // The entries were found non-empty above, so front() is valid; it is copied because the vector
  // is moved in the same call. Nothing was stored, hence the empty answer, which also keeps
  // adresEkle from opening a second player.
  if (r == 2) {
    std::vector<Baglanti> gecici = geciciBaglantilar(liste.girdiler);
    const Baglanti ilk = gecici.front();
    co_await baglantiAc(ben, db, ilk, std::move(gecici));
    co_return std::nullopt;
  }
  // Code 1 is not enough: the add button must also have been enabled when the dialog closed, which
  // rules out a refused name.
  if (r != 1 || !eklenebilir)
    co_return std::nullopt;
  Baglanti yeni = co_await BaglantiServisi::listeOlustur(db, liste.girdiler, secilenAd, kaynak);
  _bildir(ben, AppL10n::t(u"baglanti_liste_ice_aktarildi"_s, {{u"n"_s, QString::number(liste.girdiler.size())}}));
  co_return yeni;
}

} // namespace kavilo
