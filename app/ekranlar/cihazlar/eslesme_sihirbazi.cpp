/*
 * Runs the pairing wizard as a dialog that gathers its data in two rounds and hands it to a
 * replaceable page widget. The constructor puts the pages in place and starts `yukle`, which reads
 * the local database, publishes `veri_` and then starts `karsiYukle` for the peer's folder list;
 * both raise `degisim_` after filling `veri_`. `goster` waits for the dialog and runs the backup
 * flow when it was accepted. The dialog can be destroyed during an await, so its members are read
 * afterwards only once a QPointer shows that it still lives.
 */
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi_sayfalari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/yedek/manuel_yedekleme_akisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/dialog_bekle.h"

#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("EslesmeSihirbazi");

// Made at first use and returned by reference, so `sayfaFabrikasiAyarla` can replace it in place;
// a wizard already open keeps the pages it was built with.
EslesmeSihirbazi::SayfaFabrikasi &_fabrika() {
  static EslesmeSihirbazi::SayfaFabrikasi f = sihirbazSayfalariniYap;
  return f;
}

QCoro::Task<void> _sessizYedek(Cihaz c, QPointer<QObject> ekran, Veritabani &db) {
  return manuelYedeklemeAkisi(std::move(c), std::move(ekran), db, true);
}

EslesmeSihirbazi::YedekAkisi &_yedek() {
  static EslesmeSihirbazi::YedekAkisi f = _sessizYedek;
  return f;
}

} // namespace

void EslesmeSihirbazi::sayfaFabrikasiAyarla(SayfaFabrikasi f) {
  _fabrika() = f ? std::move(f) : SayfaFabrikasi(sihirbazSayfalariniYap);
}
void EslesmeSihirbazi::yedekAkisiAyarla(YedekAkisi f) { _yedek() = f ? std::move(f) : YedekAkisi(_sessizYedek); }

EslesmeSihirbazi::EslesmeSihirbazi(Veritabani &db, Cihaz es, QString cihazId, QString cihazAdi, QWidget *ust)
    : QDialog(ust), db_(db), es_(std::move(es)), cihazId_(std::move(cihazId)), cihazAdi_(std::move(cihazAdi)) {
  setObjectName(QStringLiteral("eslesmeSihirbazi"));
  setWindowTitle(es_.ad);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // The pages are made while `veri_` is still empty and before `yukle` starts, so they can
  // subscribe to `degisim_` before it is first raised.
  v->addWidget(_fabrika()(*this));
  arkaPlandaBaslat(yukle(), kBilesen);
}

EslesmeSihirbazi::~EslesmeSihirbazi() = default;

QCoro::Task<void> EslesmeSihirbazi::yukle() {
  // A wizard closed while it loads stops at the next step: nothing of it is read after.
  QPointer<EslesmeSihirbazi> ben(this);
  Veritabani &db = db_;
  const QString esId = es_.cihazId;
  SihirbazVerisi v;
  try {
    QCoro::Task<std::vector<Klasor>> klasorOkuma = db.klasorler().aktifKlasorler();
    v.klasorler = co_await std::move(klasorOkuma);
    if (!ben)
      co_return;
    QCoro::Task<std::vector<Album>> albumOkuma = db.klasorler().tumAlbumler();
    std::vector<Album> albumler = co_await std::move(albumOkuma);
    if (!ben)
      co_return;
    for (Album &a : albumler)
      if (!a.paylasimModu)
        v.albumler.push_back(std::move(a));
    SenkronAyarlariServisi ayarlar(db);
    QCoro::Task<std::vector<SenkronAyari>> ayarOkuma = ayarlar.cihazAyarlari(esId);
    std::vector<SenkronAyari> satirlar = co_await std::move(ayarOkuma);
    if (!ben)
      co_return;
    // The order matters because each insert below overwrites: with rows 4 and 9 for the same
    // folder, 9 is read last and its values stay.
    std::sort(satirlar.begin(), satirlar.end(),
              [](const SenkronAyari &a, const SenkronAyari &b) { return a.id < b.id; });
    for (const SenkronAyari &s : satirlar) {
      if (s.klasorId) {
        v.otomatikYedek.insert(*s.klasorId, s.otomatikYedek);
        v.yon.insert(*s.klasorId, senkronTuruOku(s.senkronTuru));
        v.izin.insert(*s.klasorId, izinTuruOku(s.izinTuru));
      }
      // Nothing is taken out of the set again, so one row with a permission other than `yok` is
      // enough to count the album as shared.
      if (s.albumId && izinTuruOku(s.izinTuru) != IzinTuru::yok)
        v.paylasilanAlbumler.insert(*s.albumId);
    }
  } catch (const std::exception &e) {
    // The load goes on with whatever was read before the error, so the pages still appear.
    qWarning().noquote() << "EslesmeSihirbazi: yüklenemedi: " + QString::fromUtf8(e.what());
  }
  if (!ben)
    co_return;
  v.albumSecimi = v.paylasilanAlbumler;
  v.yuklendi = true;
  veri_ = std::move(v);
  // Listeners read `veri_`, so it is filled first. The number itself carries no meaning: it goes
  // from 0 to 1 here and to 2 when the peer's list arrives.
  degisim_.ayarla(degisim_.deger() + 1);
  arkaPlandaBaslat(karsiYukle(), kBilesen);
}

QCoro::Task<void> EslesmeSihirbazi::karsiYukle() {
  if (es_.guvenToken.isEmpty())
    co_return;
  QPointer<EslesmeSihirbazi> ben(this);
  const Cihaz es = es_;
  QJsonArray liste;
  if (!es.sonIp.isEmpty()) {
    LanSenkronIstemcisi istemci(db_);
    QCoro::Task<QJsonArray> sorgu = istemci.klasorListesiAl(es.guvenToken, es.sonIp);
    liste = co_await std::move(sorgu);
  }
  // An empty LAN answer is treated like no answer, so the internet is asked as well. Until the
  // check below, only local copies are used.
  if (liste.isEmpty()) {
    if (InternetSenkronYolu *internet = internetSenkronYolu()) {
      QCoro::Task<QJsonArray> sorgu = internet->klasorListesiAl(es.cihazId, es.guvenToken);
      liste = co_await std::move(sorgu);
    } else {
      birKezYaz(
          QStringLiteral("EslesmeSihirbazi: internet senkronu yok → karşı klasör listesi internetten sorulmadı."));
    }
  }
  if (!ben)
    co_return;
  // Stored even when empty: the summary shows an unset list as still loading and an empty one as
  // no folders.
  veri_.karsiKlasorler = liste;
  degisim_.ayarla(degisim_.deger() + 1);
}

QCoro::Task<void> EslesmeSihirbazi::goster(QString cihazAdi, QString cihazId, Cihaz es, QWidget *baglam,
                                           Veritabani &db) {
  if (!baglam)
    co_return;
  QPointer<QWidget> bag(baglam);
  // The wizard is a child of `baglam` and can be destroyed with it, hence a QPointer that is
  // tested again after the wait.
  QPointer<EslesmeSihirbazi> s = new EslesmeSihirbazi(db, es, std::move(cihazId), std::move(cihazAdi), baglam);
  s->setWindowState(s->windowState() | Qt::WindowFullScreen);
  const int sonuc = co_await dialogBekle(s);
  if (s)
    s->deleteLater();
  if (sonuc != QDialog::Accepted || !bag)
    co_return;
  std::optional<Cihaz> yeni;
  try {
    QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(es.cihazId);
    yeni = co_await std::move(okuma);
  } catch (const std::exception &e) {
    qWarning().noquote() << "EslesmeSihirbazi: cihaz okunamadı: " + QString::fromUtf8(e.what());
  }
  if (!bag)
    co_return;
  // The row is read again because saving may have changed it; if it is missing or the read failed,
  // the device passed in is used.
  QCoro::Task<void> yedek = _yedek()(yeni.value_or(es), QPointer<QObject>(bag.data()), db);
  co_await std::move(yedek);
}

} // namespace kavilo
