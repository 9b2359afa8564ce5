/*
 * Backs up from a paired device on request and has that device fetch what it lacks. There are two
 * ways: cihazIcinKuyrugaEkle gives the transfer queue an information job and a file job, while
 * manuelYedeklemeAkisi, unless katman is 0, pulls the index, counts both directions, asks the user
 * and then copies. Both try the LAN first; the internet carries only index data and the request to
 * pull, never files. The callbacks towards the interface sit in one process-wide
 * ManuelYedekArayuzu, which manuelYedekArayuzuAyarla must fill before a confirmation can be asked.
 */
#include "servisler/yedek/manuel_yedekleme_akisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/cihaz_yedek_sirasi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QSet>

namespace kavilo {

namespace {

ManuelYedekArayuzu &arayuz() {
  static ManuelYedekArayuzu a;
  return a;
}

// Only a null `ad` is left out of the substitutions; an empty one still replaces its placeholder.
// `n` is optional for the same reason: 0 is a number to show.
QString metin(const char *anahtar, const QString &ad = {}, std::optional<qint64> n = std::nullopt) {
  AppL10n::Degistirmeler d;
  if (!ad.isNull())
    d.append({QStringLiteral("ad"), ad});
  if (n)
    d.append({QStringLiteral("n"), QString::number(*n)});
  return AppL10n::t(QString::fromLatin1(anahtar), d);
}

void olay(const QString &m, bool hata = false) {
  qInfo().noquote() << QStringLiteral("ManuelYedekleme: ") + m;
  if (arayuz().olay)
    arayuz().olay(m, hata);
  else
    birKezYaz(QStringLiteral("ManuelYedekleme: aktarım paneli yok, olaylar yalnız günlüğe yazılıyor."));
}

// Empty both when there are no settings and when no folder is chosen; callers stop on either.
QString eslesmeKoku() { return ayarlar ? ayarlar->eslesmeKlasoru().value_or(QString()) : QString(); }

LanSenkronIstemcisi istemci(Veritabani &db) { return LanSenkronIstemcisi(db, lanIstemciKancalari(AktarimKuyrugu::ornek, &db)); }

void hizliTaraYedeksiz() {
  if (indeksleyici)
    arkaPlandaBaslat(indeksleyici->hizliTara(false, false), QStringLiteral("İndeksleyici"));
}

// The device's index changes over the LAN; false when the pull failed.
QCoro::Task<bool> lanIndeksCek(Veritabani &db, Cihaz cihaz) {
  // Success is learnt from the indeksBitti hook, since the list that indeksiAl returns is dropped.
  // It starts false, so a pull that ends without calling the hook counts as failed.
  auto basarili = std::make_shared<bool>(false);
  LanIstemciKancalari k = lanIstemciKancalari(AktarimKuyrugu::ornek, &db);
  auto onceki = k.indeksBitti;
  // Wraps the hook already installed rather than replacing it, so its receiver still hears of the
  // end of the index.
  k.indeksBitti = [basarili, onceki](const QString &id, qint64 yeni, bool tamam) {
    *basarili = tamam;
    if (onceki)
      onceki(id, yeni, tamam);
  };
  LanSenkronIstemcisi i(db, std::move(k));
  QCoro::Task<QList<YeniOge>> cekim = i.indeksiAl(cihaz.guvenToken, cihaz.sonIp, cihaz.cihazId);
  co_await std::move(cekim);
  co_return *basarili;
}

// A backup pass over the LAN in the device's turn.
QCoro::Task<qint64> lanYedekle(Veritabani &db, Cihaz cihaz, QString kok, QString baslik,
                               LanSenkronIstemcisi::YedekSecenekleri s) {
  QCoro::Task<CihazYedekSirasi::Sira> alma = CihazYedekSirasi::al(cihaz.cihazId);
  // Declared before the client, so destroyed after it: the turn is held until the whole pass is
  // over.
  CihazYedekSirasi::Sira sira = co_await std::move(alma);
  LanSenkronIstemcisi i = istemci(db);
  QCoro::Task<qint64> yedek = i.cihazdanYedekle(kok, cihaz.guvenToken, cihaz.sonIp, baslik, cihaz.cihazId, s);
  co_return co_await std::move(yedek);
}

// Files are not fetched over the internet in this build (one line).
void internettenDosyaYok() {
  birKezYaz(QStringLiteral("ManuelYedekleme: dosyalar internetten bu sürümde indirilmiyor; yerel ağda olmayan "
                           "cihazdan yalnız galeri bilgisi alınır."));
}

// The device's index over the internet; false without internet sync (one line) or when
// no answer was merged.
QCoro::Task<bool> internettenIndeksCek(Cihaz cihaz) {
  InternetSenkronYolu *internet = internetSenkronYolu();
  if (!internet) {
    internetYokYaz(QStringLiteral("ManuelYedekleme"), QStringLiteral("galeri bilgisi"));
    co_return false;
  }
  QCoro::Task<bool> cekim = internet->indexYenile(cihaz.cihazId, cihaz.guvenToken);
  co_return co_await std::move(cekim);
}

// Asks the device to pull from here over the internet.
void internettenTetikle(const Cihaz &cihaz) {
  if (InternetSenkronYolu *internet = internetSenkronYolu())
    internet->senkronTetikleGonder(cihaz.cihazId);
  else
    internetYokYaz(QStringLiteral("ManuelYedekleme"), QStringLiteral("senkron_tetikle"));
}

// The information job: the device's index changes over the LAN, else the internet.
QCoro::Task<void> bilgiIsi(Veritabani *vt, Cihaz cihaz) {
  if (LanAgServisi::lanYoluVar(cihaz)) {
    QCoro::Task<bool> cekim = lanIndeksCek(*vt, cihaz);
    // A failed LAN pull does not end the job; the internet is tried next.
    if (co_await std::move(cekim))
      co_return;
  }
  QCoro::Task<bool> cekim = internettenIndeksCek(cihaz);
  // The answer is dropped: the job ends the same way whether or not anything was merged.
  co_await std::move(cekim);
}

// The file job: tell the device to pull from here, then back up from it, reporting to the
// job and stopping before the next file once it is paused or held for Wi-Fi.
QCoro::Task<void> dosyaIsi(Veritabani *vt, Cihaz cihaz, QString kok, QString baslik, AktarimIsiPtr is) {
  if (!LanAgServisi::lanYoluVar(cihaz)) {
    internettenTetikle(cihaz);
    internettenDosyaYok();
    co_return;
  }
  // Not awaited: the other device can start pulling while this one downloads, and the backup does
  // not wait for the request.
  arkaPlandaBaslat(lanSenkronTetikle(*vt, cihaz), QStringLiteral("AktarimKuyrugu"));
  LanSenkronIstemcisi::YedekSecenekleri s;
  s.ilerleme = [is](qint64 tamam, qint64 toplam) {
    is->tamam = tamam;
    is->toplam = toplam;
    // 3 of 12 gives 0.25. A total below 1 gives -1.0, which also avoids dividing by zero.
    is->ilerleme = toplam < 1 ? -1.0 : double(tamam) / double(toplam);
  };
  // Reads the job's state at each call, so a pause set while a file is being copied is noticed at
  // the next question.
  s.iptalMi = [is] { return is->durum == AktarimDurum::duraklatildi || is->durum == AktarimDurum::wifiBekliyor; };
  QCoro::Task<qint64> yedek = lanYedekle(*vt, cihaz, kok, baslik, std::move(s));
  const qint64 adet = co_await std::move(yedek);
  if (adet > 0)
    hizliTaraYedeksiz();
}

} // namespace

void manuelYedekArayuzuAyarla(ManuelYedekArayuzu a) { arayuz() = std::move(a); }

// The device is taken by value because callers start this without waiting: the coroutine keeps its
// own copy. `db` is only referenced and must outlive the request.
QCoro::Task<void> lanSenkronTetikle(Veritabani &db, Cihaz c) {
  LanSenkronIstemcisi i = istemci(db);
  QCoro::Task<void> g = i.senkronTetikleGonder(c.guvenToken, c.sonIp);
  co_await std::move(g);
}

// Returns without a message when the pairing is broken, the token is empty or no folder is chosen;
// nothing is queued then.
void cihazIcinKuyrugaEkle(const Cihaz &cihaz, Veritabani &db) {
  if (cihaz.eslesmeKoptu || cihaz.guvenToken.isEmpty())
    return;
  const QString kok = eslesmeKoku();
  if (kok.isEmpty())
    return;
  const QString baslik = cihazGorunenAd(std::optional<Cihaz>(cihaz));
  Veritabani *vt = &db;
  // The jobs can run after this function has returned, so they capture copies, and the database as
  // a pointer that must stay valid. The lambdas are not coroutines themselves: they pass their
  // captures by value to bilgiIsi and dosyaIsi, whose frames then no longer depend on the lambda.
  AktarimCalismasi bilgi = [vt, cihaz](AktarimIsiPtr) { return bilgiIsi(vt, cihaz); };
  AktarimCalismasi dosya = [vt, cihaz, kok, baslik](AktarimIsiPtr is) { return dosyaIsi(vt, cihaz, kok, baslik, is); };
  // Both jobs have the same type, so the compiler would not notice a swap: the file job goes
  // first, the information job second.
  AktarimKuyrugu::ornek.cihazYedekle(baslik, cihaz.cihazId, std::move(dosya), std::move(bilgi));
}

// Uses the same folder, address and display name as the later lanYedekle pass, so the number shown
// to the user refers to the same backup.
QCoro::Task<qint64> manuelAlinacakSayisi(Veritabani &db, Cihaz cihaz, QString eslesmeKlasoru) {
  LanSenkronIstemcisi i = istemci(db);
  QCoro::Task<qint64> sayim = i.yedekAlinacakSayisi(eslesmeKlasoru, cihaz.guvenToken, cihaz.sonIp,
                                                    cihazGorunenAd(std::optional<Cihaz>(cihaz)), cihaz.cihazId);
  co_return co_await std::move(sayim);
}

// Estimates the count from the local database, without asking the device: first the folders that
// go to it, then their items whose file name none of the device's rows has. It is therefore only
// as fresh as the last index pull.
QCoro::Task<qint64> manuelGonderilecekSayisi(Veritabani &db, Cihaz cihaz, bool wifi) {
  SenkronAyarlariServisi ayar(db);
  QCoro::Task<std::vector<Klasor>> klasorOkuma = db.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(klasorOkuma);
  QSet<QString> gidenler;
  for (const Klasor &k : klasorler) {
    QCoro::Task<bool> gonderilir = ayar.klasorGonderilirMi(cihaz.cihazId, k.id);
    if (!co_await std::move(gonderilir))
      continue;
    // Without Wi-Fi or Ethernet, folders limited to Wi-Fi drop out; otherwise that setting is not
    // even read.
    if (!wifi) {
      QCoro::Task<bool> sadeceWifi = ayar.klasorSadeceWifi(cihaz.cihazId, k.id);
      if (co_await std::move(sadeceWifi))
        continue;
    }
    gidenler.insert(k.yol);
  }
  // Spares reading both item lists when no folder is sent.
  if (gidenler.isEmpty())
    co_return 0;
  QCoro::Task<std::vector<Oge>> uzakOkuma = db.ogeler().uzakCihazOgeleri(cihaz.cihazId);
  const std::vector<Oge> uzaklar = co_await std::move(uzakOkuma);
  QSet<QString> uzakAdlar;
  for (const Oge &o : uzaklar)
    uzakAdlar.insert(o.dosyaAdi);
  QCoro::Task<std::vector<Oge>> yerelOkuma = db.ogeler().yerelOgeler();
  const std::vector<Oge> yereller = co_await std::move(yerelOkuma);
  qint64 n = 0;
  // Names are compared without their folders. With /A sent, a.jpg and b.jpg in /A, c.jpg in /B and
  // a b.jpg on the device, only a.jpg counts and n is 1. Rows with a yedekleyenCihazId are not
  // counted.
  for (const Oge &o : yereller)
    if (o.yedekleyenCihazId.isEmpty() && gidenler.contains(o.klasorYolu) && !uzakAdlar.contains(o.dosyaAdi))
      ++n;
  co_return n;
}

// `ekran` turns null when the screen is destroyed, so it is checked again after the waits that
// precede the dialog and the copying. `sessizBossa` silences only the "started" and "up to date"
// messages; errors and the final result are still reported.
QCoro::Task<void> manuelYedeklemeAkisi(Cihaz cihaz, QPointer<QObject> ekran, Veritabani &db, bool sessizBossa) {
  if (cihaz.eslesmeKoptu) {
    olay(metin("mya_eslesme_kaldirildi", cihaz.ad), true);
    co_return;
  }
  const QString kok = eslesmeKoku();
  if (kok.isEmpty()) {
    olay(metin("mya_klasor_sec"), true);
    co_return;
  }
  if (cihaz.katman == 0) {
    cihazIcinKuyrugaEkle(cihaz, db);
    if (!sessizBossa)
      olay(metin("mya_basladi", cihaz.ad));
    co_return;
  }
  bool lan = LanAgServisi::lanYoluVar(cihaz);
  QCoro::Task<bool> agSorusu = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  const bool wifi = co_await std::move(agSorusu);
  if (lan) {
    QCoro::Task<bool> cekim = lanIndeksCek(db, cihaz);
    // A LAN path whose pull failed counts as no LAN from here on, for the counts as well as for
    // the copying.
    lan = co_await std::move(cekim);
  }
  if (!lan) {
    QCoro::Task<bool> cekim = internettenIndeksCek(cihaz);
    // The index must be fresh before anything is counted, so the run stops when neither road
    // delivered it.
    if (!co_await std::move(cekim)) {
      olay(metin("mya_ulasilamadi"), true);
      co_return;
    }
  }

  ManuelYedekOzeti ozet;
  ozet.ad = cihaz.ad;
  ozet.gorunenAd = cihazGorunenAd(std::optional<Cihaz>(cihaz));
  ozet.mobil = !wifi;
  if (lan) {
    QCoro::Task<qint64> alinacak = manuelAlinacakSayisi(db, cihaz, kok);
    ozet.alinacak = co_await std::move(alinacak);
  } else {
    // Nothing can be received over the internet yet: the dialog promises what the run does.
    internettenDosyaYok();
  }
  QCoro::Task<qint64> gonderilecek = manuelGonderilecekSayisi(db, cihaz, wifi);
  ozet.gonderilecek = co_await std::move(gonderilecek);
  if (ozet.alinacak == 0 && ozet.gonderilecek == 0) {
    if (!sessizBossa)
      olay(metin("mya_guncel"));
    co_return;
  }
  if (!ekran)
    co_return;
  if (!arayuz().onayla) {
    birKezYaz(QStringLiteral("ManuelYedekleme: onay penceresi yok, elle yedekleme yapılmıyor."));
    co_return;
  }
  QCoro::Task<bool> soru = arayuz().onayla(ekran, ozet);
  const bool onay = co_await std::move(soru);
  // A yes is not enough if the screen closed during the question. After this point the screen is
  // not looked at again, so a confirmed run goes on even when it closes.
  if (!onay || !ekran)
    co_return;

  qint64 alinan = 0;
  if (ozet.alinacak >= 1 && lan) {
    // Empty options: unlike the queued file job, this pass sets neither a progress callback nor a
    // stop condition.
    QCoro::Task<qint64> yedek = lanYedekle(db, cihaz, kok, ozet.gorunenAd, {});
    alinan = co_await std::move(yedek);
  }
  // Sent after the own pass has finished, whereas dosyaIsi sends it before its pass starts.
  if (ozet.gonderilecek > 0) {
    if (lan)
      arkaPlandaBaslat(lanSenkronTetikle(db, cihaz), QStringLiteral("ManuelYedekleme"));
    else
      internettenTetikle(cihaz);
  }
  if (alinan > 0)
    hizliTaraYedeksiz();
  // With 5 received and 3 to send, the text for 5 is followed by the one for 3. The second number
  // is the earlier count, not a confirmed transfer, because the request's outcome is not awaited.
  QString sonuc = metin("mya_sonuc", {}, alinan);
  if (ozet.gonderilecek >= 1)
    sonuc += metin("mya_sonuc_gonderme", {}, ozet.gonderilecek);
  olay(sonuc);
}

} // namespace kavilo
