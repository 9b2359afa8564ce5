// The file browser's reading: a folder read from disk, the item index computed from the
// item watch, the listing merged and sorted from both, the protected folders, and the
// root's drives, user folders and whole-drive index. Each runs on a worker over values
// and carries a generation; the screen swaps in only the answer to the question it still
// asks.
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/arkada_silinen.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/uzun_is_havuzu.h"
#include "ekranlar/gezgin/klasor_gezgini_baslangic.h"
#include "ekranlar/gezgin/klasor_gezgini_cizim.h"
#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "indeks/dosya_turleri.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {
void _kaydet(const QString &m) { qInfo().noquote() << u"KlasorGezgini: "_s + m; }
} // namespace

void KlasorGezginiEkrani::resimleriUnut() { resimler_->unut(); }

void KlasorGezginiEkrani::cacheTemizle() {
  diskCache_.clear();
  okunuyor_.clear();
  ++cacheNesli_;
}

void KlasorGezginiEkrani::yenidenKur() {
  if (const auto d = mevcutDizin(); d && !diskCache_.contains(d->yerel) && !okunuyor_.contains(d->yerel))
    arkaPlandaBaslat(diskOku(d->yerel), u"KlasorGezgini"_s);
  if (kuruluyor_) {
    tekrarKur_ = true;
    return;
  }
  arkaPlandaBaslat(modeliKur(), u"KlasorGezgini"_s);
}

QCoro::Task<void> KlasorGezginiEkrani::diskOku(QByteArray yerel) {
  QPointer<KlasorGezginiEkrani> ben(this);
  const quint64 nesil = cacheNesli_;
  const bool gizli = tercih_.gizli;
  okunuyor_.insert(yerel);
  QFuture<std::shared_ptr<const KlasorOkumasi>> is =
      QtConcurrent::run(&uzunIsHavuzu(), [yerel, gizli] { return arkadaSilinen(klasorOku(yerel, gizli)); });
  std::shared_ptr<const KlasorOkumasi> okuma = co_await is;
  // A clear meanwhile (refresh, the hidden rule) forgot this read: its result is of the
  // old question.
  if (!ben || nesil != cacheNesli_)
    co_return;
  if (okuma->hata)
    _kaydet(u"%1 okunamadı: %2"_s.arg(QFile::decodeName(yerel), *okuma->hata));
  okunuyor_.remove(yerel);
  diskCache_.insert(yerel, std::move(okuma));
  yenidenKur();
}

QCoro::Task<void> KlasorGezginiEkrani::indeksKur(std::vector<Oge> satirlar) {
  QPointer<KlasorGezginiEkrani> ben(this);
  const quint64 nesil = ++indeksNesli_;
  const QStringList kokler = volumKokleri_, korumali = korumalilar_;
  QFuture<std::shared_ptr<const gezgin::Indeks>> is =
      QtConcurrent::run(&uzunIsHavuzu(), [s = std::move(satirlar), kokler, korumali] {
        return arkadaSilinen(gezgin::indeksHesapla(s, kokler, korumali));
      });
  std::shared_ptr<const gezgin::Indeks> ix = co_await is;
  if (!ben || nesil != indeksNesli_)
    co_return;
  indeks_ = std::move(ix);
  yenidenKur();
}

QCoro::Task<void> KlasorGezginiEkrani::modeliKur() {
  QPointer<KlasorGezginiEkrani> ben(this);
  kuruluyor_ = true;
  do {
    tekrarKur_ = false;
    gezgin::BoyutKaynagi b;
    b.ozet = gezgin::fsOzetOkuyucu();
    b.taraniyor = gezgin::fsTaraniyor();
    b.indeks = indeks_;
    const std::optional<Dizin> d = mevcutDizin();
    std::shared_ptr<const KlasorOkumasi> okuma = d ? diskCache_.value(d->yerel) : nullptr;
    const gezgin::Sirala s = tercih_.siralama;
    const bool artan = tercih_.artan;
    QList<gezgin::KokGirdisi> kokler;
    if (!d) {
      for (const Surucu &x : std::as_const(suruculer_))
        kokler.append({x.kok, x.kok});
      for (const KullaniciKlasoru &k : std::as_const(kullaniciKlasorleri_))
        kokler.append({kanonikYol(k.yol), AppL10n::t(k.etiketAnahtari)});
      // A picker's root is the drives and the user folders only.
      if (!p_.secici)
        kokler.append(ekKokler_);
      if (!sonMevcut_.isEmpty() && !p_.secici)
        kokler.append({kSonDosyalarGirdisi, AppL10n::t(u"ana_son_goruntulenenler"_s)});
    }
    // While a search has results they stand in for the folder's entries.
    const std::optional<std::vector<gezgin::DosyaGirdi>> sonuclar = aramaSonuclari_;
    QFuture<std::shared_ptr<const gezgin::Model>> is = QtConcurrent::run(&uzunIsHavuzu(), [=] {
      // The listing may hold 100 000 entries: whoever drops it last, it is freed on a
      // worker (see arkadaSilinen).
      if (sonuclar) {
        gezgin::Model m;
        m.dosyalar = *sonuclar;
        for (gezgin::DosyaGirdi &g : m.dosyalar) {
          if (b.indeks)
            g.oge = b.indeks->ogeler.value(g.yol);
          g.tur = g.oge ? g.oge->tur : DosyaTurleri::turBul(g.yol).value_or(QString());
        }
        return arkadaSilinen(std::move(m));
      }
      if (!d)
        return arkadaSilinen(gezgin::kokModeli(kokler, b));
      return arkadaSilinen(gezgin::modelKur(d->yol, okuma.get(), b, s, artan));
    });
    std::shared_ptr<const gezgin::Model> m = co_await is;
    if (!ben)
      co_return;
    if (tekrarKur_ && mevcutDizin() != d)
      continue; // the folder changed meanwhile: this listing is of another one
    liste_->koy(std::move(m));
    const gezgin::Model &yeni = liste_->model();
    const bool bos = yeni.klasorlar.empty() && yeni.dosyalar.empty();
    dizinOkunuyor_ = okunuyor();
    if (yeni.hata)
      hata_->setText(AppL10n::t(u"gezgin_klasor_okunamadi"_s, {{u"hata"_s, *yeni.hata}}));
    hata_->setVisible(yeni.hata.has_value() && !bos);
    if (!bos) {
      if (!grupluGoster())
        govde_->setCurrentWidget(gorunum_);
    } else {
      bos_->setText(araniyor_         ? AppL10n::t(u"gezgin_araniyor"_s)
                    : aramaSonuclari_ ? AppL10n::t(u"gezgin_arama_sonuc_yok"_s)
                    : dizinOkunuyor_  ? AppL10n::t(u"yukleniyor"_s)
                    : yeni.hata       ? AppL10n::t(u"gezgin_klasor_okunamadi"_s, {{u"hata"_s, *yeni.hata}})
                                      : AppL10n::t(u"gezgin_klasor_bos"_s));
      govde_->setCurrentWidget(bos_);
    }
    cubuguGuncelle();
    secimCubugunuGuncelle();
    emit listelendi();
  } while (tekrarKur_);
  kuruluyor_ = false;
}

QCoro::Task<void> KlasorGezginiEkrani::korumaliYukle() {
  QPointer<KlasorGezginiEkrani> ben(this);
  QCoro::Task<std::vector<Klasor>> is = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(is);
  if (!ben)
    co_return;
  korumalilar_.clear();
  for (const Klasor &k : klasorler)
    korumalilar_ << kanonikYol(k.yol);
  gorunum_->viewport()->update();
}

QCoro::Task<void> KlasorGezginiEkrani::kokleriYukle() {
  QPointer<KlasorGezginiEkrani> ben(this);
  // The mount table is read on a worker: a dead network mount must not hold the page.
  QFuture<QList<Surucu>> surucuIs = QtConcurrent::run([] { return suruculer(); });
  QList<Surucu> bulunan = co_await surucuIs;
  if (!ben)
    co_return;
  suruculer_ = std::move(bulunan);
  volumKokleri_.clear();
  for (const Surucu &s : std::as_const(suruculer_))
    volumKokleri_ << s.kok;
  volumKokleri_.sort();
  QList<KullaniciKlasoru> kk;
  try {
    QCoro::Task<QList<KullaniciKlasoru>> is = KullaniciKlasorleri::getir();
    kk = co_await std::move(is);
  } catch (const std::exception &e) {
    _kaydet(u"kullanıcı klasörleri okunamadı: "_s + QString::fromLocal8Bit(e.what()));
  }
  if (!ben)
    co_return;
  // The Downloads card stands in for missing user folders; the sync folder has its own
  // card unless it is the Downloads folder. Their existence is tested on a worker.
  const std::optional<QString> esitleme = depo() ? depo()->metin(u"eslesme_klasoru"_s) : std::nullopt;
  QFuture<std::pair<std::optional<QString>, std::optional<QString>>> ekIs =
      QtConcurrent::run([esitleme, kkBos = kk.isEmpty()] {
        const std::optional<QString> indirilen = gezgin::indirilenYol();
        return std::make_pair(kkBos ? indirilen : std::nullopt,
                              gezgin::esitlemeKartiGosterilir(esitleme, indirilen) ? esitleme : std::nullopt);
      });
  const auto [indirilen, esitlemeKarti] = co_await ekIs;
  if (!ben)
    co_return;
  QList<gezgin::KokGirdisi> ek;
  if (indirilen)
    ek.append({kanonikYol(*indirilen), AppL10n::t(u"gezgin_indirilenler"_s)});
  if (esitlemeKarti)
    ek.append({kanonikYol(*esitlemeKarti), AppL10n::t(u"gezgin_kavilo_esitleme"_s)});
  kullaniciKlasorleri_ = kk;
  ekKokler_ = std::move(ek);
  koklerHazir_ = true;
  yenidenKur();
  // The saved whole-drive index unless one is in memory already; a scan when it is empty
  // or over six hours old.
  if (!gezgin::fsSonTarama() && gezgin::fsOzetYok()) {
    QCoro::Task<void> yukleme = gezgin::fsYukle();
    co_await std::move(yukleme);
    if (!ben)
      co_return;
  }
  const QDateTime simdi = saat().simdi();
  const std::optional<QDateTime> son = gezgin::fsSonTarama();
  const bool eski = !son || son->msecsTo(simdi) > 6 * 3600 * 1000;
  if (!gezgin::fsTaraniyor() && (gezgin::fsOzetYok() || eski) && !volumKokleri_.isEmpty())
    arkaPlandaBaslat(gezgin::fsTara(volumKokleri_), u"KlasorGezgini"_s);
}

} // namespace kavilo
