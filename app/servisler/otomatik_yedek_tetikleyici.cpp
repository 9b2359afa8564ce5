/*
 * Turns folder changes and scheduled rounds into syncs with paired devices on the local network.
 * Reported paths gather in bekleyen_ until a quiet period ends, then gonder checks the indexer,
 * the network and the schedule. A scheduled round takes the active folders instead and goes
 * without the schedule check. Both paths meet in isle, which picks devices by their folder
 * settings, sends each reachable one a trigger and queues its backup on AktarimKuyrugu. The queue
 * later calls bilgiIsi and dosyaIsi with the values copied when the job was made.
 */
#include "servisler/otomatik_yedek_tetikleyici.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/aktarim_kuyrugu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan_ag_servisi.h"
#include "servisler/lan_senkron_istemcisi.h"
#include "servisler/lan_senkron_kancalari.h"
#include "servisler/lan_senkron_kurallari.h"
#include "servisler/senkron_zamanlama_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/veritabani.h"

#include <QDebug>

namespace kavilo {

namespace {

// Holds null before init and again after birak, so ornek() can return null.
std::unique_ptr<OtomatikYedekTetikleyici> &tekil() {
  static std::unique_ptr<OtomatikYedekTetikleyici> o;
  return o;
}

void kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("OtomatikYedekTetikleyici: ") + metin; }

// The trigger on its own connection; the client lives as long as the send.
QCoro::Task<void> lanTetikle(Veritabani &db, Cihaz c) {
  LanSenkronIstemcisi i(db, lanIstemciKancalari(AktarimKuyrugu::ornek, &db));
  QCoro::Task<void> g = i.senkronTetikleGonder(c.guvenToken, c.sonIp);
  co_await std::move(g);
}

// The information job: the device's index changes over the LAN.
QCoro::Task<void> bilgiIsi(Veritabani *vt, Cihaz cihaz) {
  // Returning without an error makes the queue count the job as completed. Its tamam is still 0,
  // so no access-log entry is written for it.
  if (!LanAgServisi::lanYoluVar(cihaz)) {
    birKezYaz(QStringLiteral("AktarimKuyrugu: internet senkronu bu sürümde yok, galeri bilgisi yalnız yerel ağdan."));
    co_return;
  }
  LanSenkronIstemcisi i(*vt, lanIstemciKancalari(AktarimKuyrugu::ornek, vt));
  QCoro::Task<QList<YeniOge>> cekim = i.indeksiAl(cihaz.guvenToken, cihaz.sonIp, cihaz.cihazId);
  co_await std::move(cekim);
}

// The file job: tell the device to pull from here, then back up from it, reporting to the
// job and stopping before the next file once it is paused or held for Wi-Fi.
QCoro::Task<void> dosyaIsi(Veritabani *vt, Cihaz cihaz, QString kok, QString baslik, AktarimIsiPtr is) {
  if (!LanAgServisi::lanYoluVar(cihaz)) {
    birKezYaz(QStringLiteral("AktarimKuyrugu: internet senkronu bu sürümde yok, yedek yalnız yerel ağdan."));
    co_return;
  }
  // Started on its own and not awaited, so a slow or failing trigger does not hold up the backup
  // below.
  arkaPlandaBaslat(lanTetikle(*vt, cihaz), QStringLiteral("AktarimKuyrugu"));
  LanSenkronIstemcisi i(*vt, lanIstemciKancalari(AktarimKuyrugu::ornek, vt));
  LanSenkronIstemcisi::YedekSecenekleri s;
  // Besides feeding the view, these writes are the progress the queue's stall guard looks for. An
  // unknown total gives -1, the mark for not measurable.
  s.ilerleme = [is](qint64 tamam, qint64 toplam) {
    is->tamam = tamam;
    is->toplam = toplam;
    is->ilerleme = toplam < 1 ? -1.0 : double(tamam) / double(toplam);
  };
  // Stopping the queue also sets duraklatildi, so this test covers a stop as well as a pause.
  s.iptalMi = [is] { return is->durum == AktarimDurum::duraklatildi || is->durum == AktarimDurum::wifiBekliyor; };
  QCoro::Task<qint64> yedek = i.cihazdanYedekle(kok, cihaz.guvenToken, cihaz.sonIp, baslik, cihaz.cihazId, s);
  const qint64 adet = co_await std::move(yedek);
  // A rescan is only worth its cost when files arrived.
  if (adet > 0 && indeksleyici)
    arkaPlandaBaslat(indeksleyici->hizliTara(false, false), QStringLiteral("İndeksleyici"));
}

} // namespace

void OtomatikYedekTetikleyici::init(Veritabani &db) {
  // A second call keeps the first instance and its database reference; db must outlive it.
  if (!tekil())
    tekil().reset(new OtomatikYedekTetikleyici(db));
}

OtomatikYedekTetikleyici *OtomatikYedekTetikleyici::ornek() { return tekil().get(); }

void OtomatikYedekTetikleyici::birak() { tekil().reset(); }

OtomatikYedekTetikleyici::OtomatikYedekTetikleyici(Veritabani &db) : db_(db) {}

OtomatikYedekTetikleyici::~OtomatikYedekTetikleyici() = default;

// Each call restarts the quiet time while any path is waiting, even if it brings only known paths.
// A burst of changes thus ends in one send after the last of them.
void OtomatikYedekTetikleyici::degisiklikBildir(const QStringList &klasorYollari) {
  for (const QString &y : klasorYollari)
    if (!y.isEmpty() && !bekleyen_.contains(y))
      bekleyen_ << y;
  if (bekleyen_.isEmpty())
    return;
  zamanla(kSakinlesmeMs);
}

void OtomatikYedekTetikleyici::zamanla(qint64 ms) {
  if (zamanlayici_)
    zamanlayici_->durdur();
  zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->baslat(ms, false, [this] { arkaPlandaBaslat(gonder(), QStringLiteral("OtomatikYedekTetikleyici")); });
}

QCoro::Task<void> OtomatikYedekTetikleyici::gonder() {
  // This test comes before bekleyen_ is emptied, so the paths stay waiting for the postponed
  // attempt.
  if (indeksleyici && indeksleyici->mesgul()) {
    zamanla(kMesgulErtelemeMs);
    co_return;
  }
  // Taken before the first co_await: changes reported while this coroutine is suspended go into a
  // fresh list with a timer of their own.
  const QStringList yollar = std::exchange(bekleyen_, {});
  if (yollar.isEmpty())
    co_return;
  QCoro::Task<bool> ag = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  const bool wifi = co_await std::move(ag);
  // The paths are dropped here, not put back; a scheduled round does not need them, as it reads
  // the active folders itself.
  if (SenkronZamanlamaServisi::aktifSiklik(wifi) != SenkronZamanlamaSikligi::anlik) {
    kaydet(QStringLiteral("anında gönderim atlandı (zamanlama ") + (wifi ? QStringLiteral("wifi") : QStringLiteral("mobil")) +
           QStringLiteral(" için \"anlık\" değil) — periyodik tur bekleniyor."));
    co_return;
  }
  QCoro::Task<void> karar = isle(yollar, wifi);
  co_await std::move(karar);
}

QCoro::Task<void> OtomatikYedekTetikleyici::zamanlanmisTuruCalistir() {
  QCoro::Task<std::vector<Klasor>> okuma = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(okuma);
  if (klasorler.empty())
    co_return;
  QStringList yollar;
  for (const Klasor &k : klasorler)
    yollar << k.yol;
  QCoro::Task<bool> ag = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  const bool wifi = co_await std::move(ag);
  QCoro::Task<void> karar = isle(yollar, wifi);
  co_await std::move(karar);
}

QCoro::Task<void> OtomatikYedekTetikleyici::isle(QStringList yollar, bool wifi) {
  if (yollar.isEmpty())
    co_return;
  QCoro::Task<std::vector<Cihaz>> cihazOkuma = db_.cihazlar().tumCihazlar();
  const std::vector<Cihaz> tum = co_await std::move(cihazOkuma);
  std::vector<Cihaz> kendi;
  // A device needs a token and an unbroken pairing to be contacted at all.
  for (const Cihaz &c : tum)
    if (c.katman == 0 && !c.guvenToken.isEmpty() && !c.eslesmeKoptu)
      kendi.push_back(c);
  if (kendi.empty())
    co_return;
  QCoro::Task<std::vector<Klasor>> klasorOkuma = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(klasorOkuma);
  // The folder loop only gathers flags, so a device gets one trigger and one queueing however many
  // of its folders changed.
  for (const Cihaz &c : kendi) {
    bool soylenecek = false;
    bool wifiKurali = false;
    for (const QString &yol : std::as_const(yollar)) {
      // Paths are matched exactly against the active folders; one that is no longer active is
      // skipped.
      const auto k = std::find_if(klasorler.begin(), klasorler.end(), [&](const Klasor &x) { return x.yol == yol; });
      if (k == klasorler.end())
        continue;
      QCoro::Task<std::vector<SenkronAyari>> ayarOkuma = db_.cihazlar().senkronAyarlariGetir({c.cihazId, k->id, {}});
      const std::vector<SenkronAyari> ayarlar = co_await std::move(ayarOkuma);
      if (ayarlar.empty() || !ayarlar.front().otomatikYedek)
        continue;
      const SenkronTuru yon = senkronTuruOku(ayarlar.front().senkronTuru);
      // Only directions that send from this device count, since the trigger asks the other side to
      // fetch from here.
      if (yon != SenkronTuru::ciftYonlu && yon != SenkronTuru::sadeceGiden)
        continue;
      // One allowed folder is enough. On mobile data, with one Wi-Fi-only folder and one
      // unrestricted folder, the device is still told; wifiKurali matters only when no folder
      // qualified.
      if (!ayarlar.front().sadeceWifi || wifi)
        soylenecek = true;
      else
        wifiKurali = true;
    }
    if (soylenecek) {
      if (LanAgServisi::lanYoluVar(c)) {
        kaydet(c.ad + QStringLiteral(" (LAN) senkron_tetikle"));
        arkaPlandaBaslat(lanTetikle(db_, c), QStringLiteral("OtomatikYedekTetikleyici"));
        cihazIcinKuyrugaEkle(c, db_);
      } else {
        birKezYaz(QStringLiteral("OtomatikYedekTetikleyici: internet senkronu bu sürümde yok; yerel ağda olmayan cihaz "
                                 "çevrimdışı sayılıyor."));
        kaydet(c.ad + QStringLiteral(" çevrimdışı — tetikleme ve indirme kuyruğu atlandı."));
      }
    } else if (wifiKurali) {
      kaydet(c.ad + QStringLiteral(" — değişen klasörler \"Sadece Wi-Fi\", mobil verideyken push atlandı."));
    }
  }
}

// ---- Queueing a device backup

void cihazIcinKuyrugaEkle(const Cihaz &cihaz, Veritabani &db) {
  // Does nothing without a live pairing, a token, loaded settings and a pairing folder, the last
  // being where the backup is written.
  if (cihaz.eslesmeKoptu || cihaz.guvenToken.isEmpty() || !ayarlar)
    return;
  const QString kok = ayarlar->eslesmeKlasoru().value_or(QString());
  if (kok.isEmpty())
    return;
  const QString baslik = cihazGorunenAd(std::optional<Cihaz>(cihaz));
  Veritabani *vt = &db;
  // The jobs run after this function has returned, so the lambdas own copies of the device and
  // texts. They call coroutines taking these by value, which keeps them alive across suspensions.
  // The database is held by pointer and must outlive the queued jobs.
  AktarimCalismasi bilgi = [vt, cihaz](AktarimIsiPtr) { return bilgiIsi(vt, cihaz); };
  AktarimCalismasi dosya = [vt, cihaz, kok, baslik](AktarimIsiPtr is) { return dosyaIsi(vt, cihaz, kok, baslik, is); };
  AktarimKuyrugu::ornek.cihazYedekle(baslik, cihaz.cihazId, std::move(dosya), std::move(bilgi));
}

} // namespace kavilo
