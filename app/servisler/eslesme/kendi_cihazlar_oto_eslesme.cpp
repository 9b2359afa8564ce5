/*
 * Sends silent pairing requests to the account's own devices on a timer and keeps the preference
 * list of devices the user took out. The timers set up by baslat start tur in the background; tur
 * asks for the account's device list and hands it to istekleriGonder, which filters it against the
 * database rows and the preference list. Edits to that list go through one shared helper, and a
 * later pass reads it afresh, so an edit needs no new baslat. The timers and the running flag sit
 * in one process-wide static.
 */
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QSet>

#include <memory>

namespace kavilo {

bool KendiCihazlarOtoEslesme::cikarildiMi(const TercihDeposu &tercihler, const QString &cihazId) {
  if (cihazId.isEmpty())
    return false;
  // A preference that was never written counts as an empty list.
  return tercihler.metinListesi(QString::fromLatin1(kCikarilanlarTercihi)).value_or(QStringList()).contains(cihazId);
}

namespace {

QCoro::Task<bool> _listeyiDegistir(TercihDeposu &tercihler, QString cihazId, bool ekle) {
  if (cihazId.isEmpty())
    co_return false;
  const QString anahtar = QString::fromLatin1(KendiCihazlarOtoEslesme::kCikarilanlarTercihi);
  QStringList liste = tercihler.metinListesi(anahtar).value_or(QStringList());
  // Already as wanted: present when adding, or absent when taking off. This keeps an id from being
  // listed twice and saves a write.
  if (liste.contains(cihazId) == ekle)
    co_return true;
  // removeAll also drops repeats, so one call is enough for a stored list that holds the id twice.
  if (ekle)
    liste.append(cihazId);
  else
    liste.removeAll(cihazId);
  auto yaz = tercihler.metinListesiYaz(anahtar, liste);
  const bool tamam = co_await yaz;
  co_return tamam;
}

} // namespace

QCoro::Task<bool> KendiCihazlarOtoEslesme::cikarildiIsaretle(TercihDeposu &tercihler, QString cihazId) {
  return _listeyiDegistir(tercihler, std::move(cihazId), true);
}

QCoro::Task<bool> KendiCihazlarOtoEslesme::cikarilmayiKaldir(TercihDeposu &tercihler, QString cihazId) {
  return _listeyiDegistir(tercihler, std::move(cihazId), false);
}

namespace {

struct Zamanlayicilar {
  std::unique_ptr<Zamanlayici> ilk, periyodik;
  // True while a pass runs; tur sets and clears it, and it is independent of the timers.
  bool calisiyor = false;
};

Zamanlayicilar &_z() {
  static Zamanlayicilar z;
  return z;
}

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("KendiCihazlarOtoEslesme: ") + metin; }

} // namespace

void KendiCihazlarOtoEslesme::baslat(Veritabani &db, InternetEslesmeServisi &sinyal, QString kendiCihazId,
                                     TercihDeposu &tercihler) {
  Zamanlayicilar &z = _z();
  // The three services are captured by reference and must outlive the timers; the id is a copy.
  const auto calistir = [&db, &sinyal, kendiCihazId, &tercihler] {
    // The inner lambda captures nothing and takes its values as parameters, because a coroutine
    // keeps its parameters in its own frame, while captures would be gone with the temporary
    // lambda at the first suspension.
    arkaPlandaBaslat(
        [](Veritabani &db, InternetEslesmeServisi &sinyal, QString id, TercihDeposu &t) -> QCoro::Task<void> {
          auto gecis = tur(db, sinyal, id, t);
          co_await gecis;
        }(db, sinyal, kendiCihazId, tercihler),
        QStringLiteral("KendiCihazlarOtoEslesme"));
  };
  // The first pass of an earlier call still runs once; only the periodic timer is replaced.
  if (!z.ilk || !z.ilk->aktifMi()) {
    z.ilk = saat().zamanlayiciYap();
    z.ilk->baslat(kIlkTurMs, false, calistir);
  }
  z.periyodik = saat().zamanlayiciYap();
  z.periyodik->baslat(kTurAraligiMs, true, calistir);
}

// A pass that is already running goes on to its end. With `ilk` empty again, a later baslat
// schedules a first pass anew.
void KendiCihazlarOtoEslesme::durdur() {
  Zamanlayicilar &z = _z();
  z.ilk.reset();
  z.periyodik.reset();
}

QCoro::Task<int> KendiCihazlarOtoEslesme::istekleriGonder(Veritabani &db, InternetEslesmeServisi &sinyal,
                                                          QString kendiCihazId, TercihDeposu &tercihler,
                                                          QList<HesapCihaz> hesap) {
  auto oku = db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> satirlar = co_await oku;
  // Only unbroken rows with a token count as paired, so a device whose pairing broke is asked
  // again.
  QSet<QString> eslesik;
  for (const Cihaz &c : satirlar)
    if (!c.eslesmeKoptu && !c.guvenToken.isEmpty())
      eslesik.insert(c.cihazId);
  const QStringList cikarilan = tercihler.metinListesi(QString::fromLatin1(kCikarilanlarTercihi)).value_or(QStringList());
  int gonderilen = 0;
  for (const HesapCihaz &h : hesap) {
    if (h.cihazId.isEmpty() || h.cihazId == kendiCihazId || eslesik.contains(h.cihazId) ||
        cikarilan.contains(h.cihazId) || !h.cevrimici)
      continue;
    // The wait comes before each request except the first, and skipped devices cost none: three
    // requests take two waits, 1600 ms.
    if (gonderilen > 0) {
      auto ara = bekle(kIstekAraligiMs);
      co_await ara;
    }
    _kaydet(h.ad + QStringLiteral(" için sessiz eşleşme isteniyor."));
    sinyal.hesapKurtarmaEsleCihaz(h.cihazId, 0);
    ++gonderilen;
  }
  co_return gonderilen;
}

QCoro::Task<int> KendiCihazlarOtoEslesme::tur(Veritabani &db, InternetEslesmeServisi &sinyal, QString kendiCihazId,
                                              TercihDeposu &tercihler) {
  Zamanlayicilar &z = _z();
  // Nothing suspends between this test and setting the flag, so on the one UI thread two passes
  // cannot both get through.
  if (z.calisiyor)
    co_return 0;
  z.calisiyor = true;
  int gonderilen = 0;
  // A std::exception from the query or the sending ends in the log here, so the flag is still
  // cleared below and the next pass can run.
  try {
    if (sinyal.bagli()) {
      auto sor = sinyal.cihazlarimSorgu();
      const CihazListesiSonuc hesap = co_await sor;
      if (!hesap.cihazlar.isEmpty()) {
        auto gonder = istekleriGonder(db, sinyal, kendiCihazId, tercihler, hesap.cihazlar);
        gonderilen = co_await gonder;
      }
    }
  } catch (const std::exception &e) {
    _kaydet(QString::fromUtf8(e.what()));
  }
  z.calisiyor = false;
  co_return gonderilen;
}

} // namespace kavilo
