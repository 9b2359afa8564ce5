/*
 * Keeps two path lists, pinned and recent, in memory and mirrors them to a preference store. The
 * changing methods wait for yukle, copy the current list, change the copy, publish it and then
 * save it through sakla. kaynakAyarla swaps the source of the store and empties the state, so the
 * next yukle loads from the new one. The shared state has no lock, so all calls belong on one
 * thread.
 */
#include "servisler/gezgin_sabit_servisi.h"

#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"

#include <QDebug>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QSet>

#include <qcoro/qcorofuture.h>

#include <optional>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("GezginSabitServisi");

struct Durum {
  // Empty means the default source, ayarlarDeposu.
  GezginSabitServisi::DepoKaynagi kaynak;
  // Becomes null by itself when the store is destroyed; sakla then writes nothing.
  QPointer<TercihDeposu> depo;
  bool yuklendi = false;
  // The load that is running now; callers arriving meanwhile wait for it.
  std::optional<QFuture<void>> suren;
  // Raised by every change of the source: a load of an older source is not applied.
  quint64 nesil = 0;
  // Limits the missing-store warning to one per source.
  bool depoYokBildirildi = false;
};

Durum &durum() {
  static Durum d;
  return d;
}

QCoro::Task<TercihDeposu *> ayarlarDeposu() { co_return ayarlar ? &ayarlar->depo() : nullptr; }

QCoro::Task<TercihDeposu *> hazirDepo(QPointer<TercihDeposu> depo) { co_return depo.data(); }

// The stored list as it may be used: text lists only, without empty paths and repeats,
// at most `sinir` entries.
QStringList okunanListe(const TercihDeposu &depo, const QString &anahtar, qsizetype sinir) {
  // No list can mean a missing key or a value of another type; only the second is worth a warning.
  const auto liste = depo.metinListesi(anahtar);
  if (!liste) {
    if (depo.iceriyor(anahtar))
      qWarning().noquote()
          << QStringLiteral("%1: \"%2\" bir metin listesi değil; boş okunuyor.").arg(kBilesen, anahtar);
    return {};
  }
  QStringList sonuc;
  QSet<QString> gorulen;
  for (const QString &yol : *liste) {
    if (yol.isEmpty() || gorulen.contains(yol))
      continue;
    // Tested after the skips, so empty and repeated entries use up no place: with `sinir` 2, the
    // entries a, "", a, b, c give a and b, and the log reports 2 of 5.
    if (sonuc.size() == sinir)
      break;
    gorulen.insert(yol);
    sonuc << yol;
  }
  if (sonuc.size() != liste->size())
    qInfo().noquote() << QStringLiteral(
                             "%1: \"%2\" içindeki %3 girdiden %4 tanesi kullanıldı (boş, yinelenen ya da sınır "
                             "ötesi girdiler atlandı).")
                             .arg(kBilesen, anahtar)
                             .arg(liste->size())
                             .arg(sonuc.size());
  return sonuc;
}

QCoro::Task<void> sakla(QString anahtar, QStringList liste) {
  QPointer<TercihDeposu> depo = durum().depo;
  if (!depo)
    co_return;
  auto yazim = depo->metinListesiYaz(anahtar, liste);
  const bool ok = co_await yazim;
  if (!ok)
    qWarning().noquote()
        << QStringLiteral("%1: \"%2\" kaydedilemedi; değişiklik yalnız bu çalışmada geçerli.").arg(kBilesen, anahtar);
}

} // namespace

Gozlenebilir<QStringList> &GezginSabitServisi::sabitler() {
  static Gozlenebilir<QStringList> g;
  return g;
}

Gozlenebilir<QStringList> &GezginSabitServisi::sonDosyalar() {
  static Gozlenebilir<QStringList> g;
  return g;
}

// Dropping `suren` lets the next yukle start its own load at once instead of waiting for the old
// source. The old load runs on, but the raised `nesil` keeps its result out.
void GezginSabitServisi::kaynakAyarla(DepoKaynagi kaynak) {
  auto &d = durum();
  d.kaynak = std::move(kaynak);
  d.depo.clear();
  d.yuklendi = false;
  d.suren.reset();
  ++d.nesil;
  d.depoYokBildirildi = false;
  sabitler().ayarla({});
  sonDosyalar().ayarla({});
}

void GezginSabitServisi::depoAyarla(TercihDeposu *depo) {
  if (!depo) {
    kaynakAyarla({});
    return;
  }
  // The lambda holds a guarded pointer, so a store destroyed before the load yields null instead
  // of a dangling address.
  QPointer<TercihDeposu> p(depo);
  kaynakAyarla([p] { return hazirDepo(p); });
}

// Returns once the lists of the current source are in place. The first caller runs the load and
// the others wait on its future; each then tests `yuklendi` again, since the source may have been
// swapped in between.
QCoro::Task<void> GezginSabitServisi::yukle() {
  auto &d = durum();
  while (!d.yuklendi) {
    if (d.suren) {
      // Someone else loads: wait, then look again (the source may have changed meanwhile).
      QFuture<void> f = *d.suren;
      co_await f;
      continue;
    }
    const quint64 nesil = d.nesil;
    QPromise<void> soz;
    soz.start();
    d.suren = soz.future();

    // A copy, because kaynakAyarla may replace `d.kaynak` while the load is suspended, and the
    // callable with its captures must live until then.
    const DepoKaynagi kaynak = d.kaynak ? d.kaynak : DepoKaynagi(&ayarlarDeposu);
    QPointer<TercihDeposu> depo;
    try {
      auto g = kaynak();
      TercihDeposu *acilan = co_await g;
      depo = acilan;
    } catch (const std::exception &e) {
      qWarning().noquote()
          << QStringLiteral("%1: tercih deposu açılamadı: %2").arg(kBilesen, QString::fromUtf8(e.what()));
    } catch (...) {
      qWarning().noquote() << QStringLiteral("%1: tercih deposu açılamadı.").arg(kBilesen);
    }

    // If the load began at `nesil` 3 and kaynakAyarla made it 4, the result is dropped and
    // `d.suren` stays untouched, as it may belong to a newer load; the loop then goes round again.
    if (nesil == d.nesil) {
      d.depo = depo;
      if (depo) {
        sabitler().ayarla(okunanListe(*depo, kSabitlerAnahtari, kEnFazlaSabit));
        sonDosyalar().ayarla(okunanListe(*depo, kSonDosyalarAnahtari, kEnFazlaSonDosya));
      } else if (!d.depoYokBildirildi) {
        d.depoYokBildirildi = true;
        qWarning().noquote() << QStringLiteral("%1: tercih deposu yok; sabit klasörler ve son dosyalar bu çalışmada "
                                               "saklanmayacak.")
                                    .arg(kBilesen);
      }
      // Set even without a store, so the lists work in memory and no further load is tried until
      // the source changes.
      d.yuklendi = true;
      d.suren.reset();
    }
    // Finished only after the state is set, so woken waiters find it complete; a dropped load must
    // finish too, or its waiters would hang.
    soz.finish();
  }
}

// False for an empty path, a path already pinned or a full list. True means the list changed in
// memory; a failed save is only logged.
QCoro::Task<bool> GezginSabitServisi::ekle(QString yol) {
  if (yol.isEmpty())
    co_return false;
  auto yukleme = yukle();
  co_await yukleme;
  // Read after the wait, with no suspension before the new list is published, so two overlapping
  // calls do not lose each other's entry.
  QStringList liste = sabitler().deger();
  if (liste.contains(yol) || liste.size() >= kEnFazlaSabit)
    co_return false;
  liste << yol;
  sabitler().ayarla(liste);
  auto yazim = sakla(kSabitlerAnahtari, liste);
  co_await yazim;
  co_return true;
}

QCoro::Task<void> GezginSabitServisi::kaldir(QString yol) {
  auto yukleme = yukle();
  co_await yukleme;
  QStringList liste = sabitler().deger();
  liste.removeAll(yol);
  sabitler().ayarla(liste);
  auto yazim = sakla(kSabitlerAnahtari, liste);
  co_await yazim;
}

// Does not load: until yukle has run, the answer is false.
bool GezginSabitServisi::sabitMi(const QString &yol) { return sabitler().deger().contains(yol); }

QCoro::Task<void> GezginSabitServisi::sonEkle(QString yol) {
  if (yol.isEmpty())
    co_return;
  auto yukleme = yukle();
  co_await yukleme;
  // A reference to the live list, so it must be read to the end before ayarla replaces the value
  // below.
  const QStringList &eski = sonDosyalar().deger();
  if (!eski.isEmpty() && eski.first() == yol)
    co_return;
  // Newest first, without repeats: adding b to a, b, c gives b, a, c. When the list is full, a new
  // path pushes out the last one.
  QStringList liste{yol};
  for (const QString &y : eski) {
    if (liste.size() == kEnFazlaSonDosya)
      break;
    if (y != yol)
      liste << y;
  }
  sonDosyalar().ayarla(liste);
  auto yazim = sakla(kSonDosyalarAnahtari, liste);
  co_await yazim;
}

} // namespace kavilo
