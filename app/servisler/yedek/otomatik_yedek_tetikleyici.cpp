/*
 * Turns changes in watched folders into sync requests to the user's own devices and queued backups
 * from them. Reported paths gather in one list behind a restartable timer. When it fires, the list
 * is held back while the indexer is busy, then taken whole and dropped unless the current
 * network's schedule is "at once". The scheduled pass skips the waiting and both of those checks
 * and hands over all active folders. Both ways end in the same decision, which weighs every path
 * for a device first and then contacts it at most once.
 */
#include "servisler/yedek/otomatik_yedek_tetikleyici.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "servisler/yedek/manuel_yedekleme_akisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/veritabani.h"

#include <QDebug>

namespace kavilo {

namespace {

std::unique_ptr<OtomatikYedekTetikleyici> &tekil() {
  static std::unique_ptr<OtomatikYedekTetikleyici> o;
  return o;
}

void kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("OtomatikYedekTetikleyici: ") + metin; }

} // namespace

void OtomatikYedekTetikleyici::init(Veritabani &db) {
  if (!tekil())
    tekil().reset(new OtomatikYedekTetikleyici(db));
}

OtomatikYedekTetikleyici *OtomatikYedekTetikleyici::ornek() { return tekil().get(); }

void OtomatikYedekTetikleyici::birak() { tekil().reset(); }

OtomatikYedekTetikleyici::OtomatikYedekTetikleyici(Veritabani &db) : db_(db) {}

OtomatikYedekTetikleyici::~OtomatikYedekTetikleyici() = default;

void OtomatikYedekTetikleyici::degisiklikBildir(const QStringList &klasorYollari) {
  // Empty and already waiting paths are dropped here, so a folder reported many times during one
  // burst is weighed once.
  for (const QString &y : klasorYollari)
    if (!y.isEmpty() && !bekleyen_.contains(y))
      bekleyen_ << y;
  if (bekleyen_.isEmpty())
    return;
  zamanla(kSakinlesmeMs);
}

void OtomatikYedekTetikleyici::zamanla(qint64 ms) {
  // Each call restarts the wait: changes at 0 s and 2 s with the 3 s delay lead to one send at 5
  // s.
  if (zamanlayici_)
    zamanlayici_->durdur();
  zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->baslat(ms, false, [this] { arkaPlandaBaslat(gonder(), QStringLiteral("OtomatikYedekTetikleyici")); });
}

QCoro::Task<void> OtomatikYedekTetikleyici::gonder() {
  // The list is left untouched while the indexer works, so paths reported meanwhile join the same
  // batch.
  if (indeksleyici && indeksleyici->mesgul()) {
    zamanla(kMesgulErtelemeMs);
    co_return;
  }
  // Emptied before the first suspension: a change reported while this coroutine waits starts a new
  // list and a new timer instead of being lost.
  const QStringList yollar = std::exchange(bekleyen_, {});
  if (yollar.isEmpty())
    co_return;
  QCoro::Task<bool> ag = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  const bool wifi = co_await std::move(ag);
  // Paths dropped here are not put back; the periodic pass covers them because it takes every
  // active folder.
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
  // Tier 0 with a token and an unbroken pairing is what counts as an own device that can be told.
  for (const Cihaz &c : tum)
    if (c.katman == 0 && !c.guvenToken.isEmpty() && !c.eslesmeKoptu)
      kendi.push_back(c);
  if (kendi.empty())
    co_return;
  QCoro::Task<std::vector<Klasor>> klasorOkuma = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(klasorOkuma);
  for (const Cihaz &c : kendi) {
    bool soylenecek = false;
    bool wifiKurali = false;
    for (const QString &yol : std::as_const(yollar)) {
      // Paths are compared whole, so one that is no longer an active folder is passed over.
      const auto k = std::find_if(klasorler.begin(), klasorler.end(), [&](const Klasor &x) { return x.yol == yol; });
      if (k == klasorler.end())
        continue;
      QCoro::Task<std::vector<SenkronAyari>> ayarOkuma = db_.cihazlar().senkronAyarlariGetir({c.cihazId, k->id, {}});
      const std::vector<SenkronAyari> ayarlar = co_await std::move(ayarOkuma);
      // A missing settings row counts as automatic backup being off.
      if (ayarlar.empty() || !ayarlar.front().otomatikYedek)
        continue;
      const SenkronTuru yon = senkronTuruOku(ayarlar.front().senkronTuru);
      if (yon != SenkronTuru::ciftYonlu && yon != SenkronTuru::sadeceGiden)
        continue;
      // One folder allowed to go is enough. On mobile data, a Wi-Fi-only folder and an
      // unrestricted one together still get the device told; wifiKurali matters only when no
      // folder qualifies.
      if (!ayarlar.front().sadeceWifi || wifi)
        soylenecek = true;
      else
        wifiKurali = true;
    }
    if (soylenecek) {
      if (LanAgServisi::lanYoluVar(c)) {
        kaydet(c.ad + QStringLiteral(" (LAN) senkron_tetikle"));
        // Not awaited, so a slow device does not hold up the ones after it in the loop.
        arkaPlandaBaslat(lanSenkronTetikle(db_, c), QStringLiteral("OtomatikYedekTetikleyici"));
        cihazIcinKuyrugaEkle(c, db_);
      } else {
        bool cevrimici = false;
        if (InternetSenkronYolu *internet = internetSenkronYolu()) {
          QCoro::Task<bool> soru = internet->cevrimiciMi(c.cihazId);
          cevrimici = co_await std::move(soru);
        } else {
          internetYokYaz(QStringLiteral("OtomatikYedekTetikleyici"), QStringLiteral("senkron_tetikle"));
        }
        // Fetched again because the internet sync may have changed while the online question was
        // suspended.
        InternetSenkronYolu *internet = internetSenkronYolu();
        if (cevrimici && internet) {
          kaydet(c.ad + QStringLiteral(" (WebRTC) senkron_tetikle"));
          internet->senkronTetikleGonder(c.cihazId);
          cihazIcinKuyrugaEkle(c, db_);
        } else {
          kaydet(c.ad + QStringLiteral(" çevrimdışı — tetikleme ve indirme kuyruğu atlandı."));
        }
      }
    } else if (wifiKurali) {
      kaydet(c.ad + QStringLiteral(" — değişen klasörler \"Sadece Wi-Fi\", mobil verideyken push atlandı."));
    }
  }
}

} // namespace kavilo
