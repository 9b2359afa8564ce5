/*
 * Keeps the links of paired devices in step, with one shared Durum holding the running syncs, the
 * merge queue, the notice timer and the transport paths. A change in the change log leads, after a
 * delay, to a notice to the devices that have sync switched on. esitle fetches a peer's export
 * over the local network or else the internet, and birlestir plans its merge on a worker, writes
 * it and then updates the change log. istegiYanitla is the answering side and returns this
 * device's own export. The preference store has to be set first, since without it acikMi reports
 * sync as off.
 */
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"

#include "cekirdek/akis.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <exception>
#include <memory>
#include <utility>

namespace kavilo {

namespace {

const QString kListe = QStringLiteral("liste");

// sifirla clears the run state here but leaves `depo`, `lan` and `internet` as they were set, so a
// later baslat goes on with the same store and paths.
struct Durum {
  bool basladi = false;
  QPointer<Veritabani> db;
  QSet<QString> calisan;
  // Completed when that device's running sync ends.
  QHash<QString, std::shared_ptr<TekSeferlikBitis>> calisanBitisi;
  std::unique_ptr<Zamanlayici> zamanlayici;
  Abonelik abonelik;
  // The tail of the merge queue: the completion of the merge that joined last, which the next one
  // waits for.
  std::shared_ptr<TekSeferlikBitis> sonBirlesme;
  TercihDeposu *depo = nullptr;
  BaglantiEsitlemeServisi::LanYolu lan;
  BaglantiEsitlemeServisi::InternetYolu internet;
  std::function<QCoro::Task<void>()> kanca;
};

Durum &durum() {
  static Durum d;
  return d;
}

// Context object for the change log listener. It lives as long as the process, so it is dropping
// the Abonelik in sifirla that lets go of the subscription.
QObject &baglam() {
  static QObject o;
  return o;
}

QString tercihAdi(const QString &cihazId) { return QLatin1StringView(BaglantiEsitlemeServisi::kTercihOnEki) + cihazId; }

// Takes the device into the running set for as long as it lives.
struct Calisan {
  QString id;
  explicit Calisan(QString i) : id(std::move(i)) {
    durum().calisan.insert(id);
    durum().calisanBitisi.insert(id, std::make_shared<TekSeferlikBitis>());
  }
  // The id leaves both containers before the completion fires, so a waiter in esitle that wakes up
  // finds the device free. After sifirla the map no longer holds the entry and take gives null,
  // hence the check.
  ~Calisan() {
    durum().calisan.remove(id);
    if (const std::shared_ptr<TekSeferlikBitis> b = durum().calisanBitisi.take(id))
      b->tamamla();
  }
  Calisan(const Calisan &) = delete;
  Calisan &operator=(const Calisan &) = delete;
};

// Completes the merge's place in the queue whichever way it ends.
struct SiraBitisi {
  std::shared_ptr<TekSeferlikBitis> bitis;
  ~SiraBitisi() { bitis->tamamla(); }
};

void internetYokYaz(const char *ne) {
  birKezYaz(QStringLiteral("BaglantiEsitleme/internet/") + QLatin1StringView(ne),
            QStringLiteral("BaglantiEsitleme: internet eşitlemesi yok, %1 atlandı").arg(QLatin1StringView(ne)));
}

} // namespace

void BaglantiEsitlemeServisi::lanYoluAyarla(LanYolu yol) { durum().lan = std::move(yol); }

void BaglantiEsitlemeServisi::internetYoluAyarla(InternetYolu yol) { durum().internet = std::move(yol); }

void BaglantiEsitlemeServisi::depoAyarla(TercihDeposu *depo) { durum().depo = depo; }

// Handed out by reference so that a caller can assign it. birlestir awaits it between planning and
// writing, the window in which local links can change after the snapshot was taken.
std::function<QCoro::Task<void>()> &BaglantiEsitlemeServisi::birlesmeArasiKancasi() { return durum().kanca; }

void BaglantiEsitlemeServisi::sifirla() {
  Durum &d = durum();
  d.basladi = false;
  d.db.clear();
  d.calisan.clear();
  // The map is emptied before its completions fire, so a waiter that resumes and registers its
  // device again does not alter the container being walked.
  for (const std::shared_ptr<TekSeferlikBitis> &b : std::exchange(d.calisanBitisi, {}))
    b->tamamla();
  d.zamanlayici.reset();
  d.abonelik = Abonelik();
  d.sonBirlesme.reset();
  d.kanca = nullptr;
}

// The gate for notices, syncs and requests alike. A token is required because the fetches and the
// local notice pass it on to the transport.
bool BaglantiEsitlemeServisi::uygunMu(const Cihaz &cihaz) {
  return cihaz.katman == 0 && !cihaz.eslesmeKoptu && !cihaz.guvenToken.isEmpty();
}

QCoro::Task<bool> BaglantiEsitlemeServisi::acikMi(QString cihazId) {
  TercihDeposu *depo = durum().depo;
  if (!depo) {
    birKezYaz(QStringLiteral("BaglantiEsitleme: tercih deposu yok, bağlantı eşitlemesi kapalı sayılıyor"));
    co_return false;
  }
  // A device whose preference was never written counts as off.
  co_return depo->mantiksal(tercihAdi(cihazId)).value_or(false);
}

// A write that reports failure is only logged; the caller is not told, so istegiYanitla goes on to
// answer that request all the same.
QCoro::Task<void> BaglantiEsitlemeServisi::ayarla(QString cihazId, bool acik) {
  TercihDeposu *depo = durum().depo;
  if (!depo) {
    birKezYaz(QStringLiteral("BaglantiEsitleme: tercih deposu yok, bağlantı eşitlemesi ayarı saklanmadı"));
    co_return;
  }
  QCoro::Task<bool> yazim = depo->mantiksalYaz(tercihAdi(cihazId), acik);
  if (!co_await std::move(yazim))
    qWarning().noquote() << "BaglantiEsitleme: ayar saklanamadı";
}

void BaglantiEsitlemeServisi::baslat(Veritabani &db) {
  Durum &d = durum();
  if (d.basladi)
    return;
  // Set before the change log is looked up, so the log's instance must exist by the first call: a
  // repeated call returns at once until sifirla has run.
  d.basladi = true;
  d.db = &db;
  BaglantiDegisimKaydi *kayit = BaglantiDegisimKaydi::ornek();
  if (!kayit) {
    birKezYaz(QStringLiteral("BaglantiEsitleme: değişim kaydı yok, değişiklik bildirimi başlamadı"));
    return;
  }
  arkaPlandaBaslat(kayit->yukle(), QStringLiteral("BaglantiEsitleme"));
  d.abonelik = kayit->surum.dinle(&baglam(), [](const qint64 &) {
    Durum &d = durum();
    if (!d.zamanlayici)
      d.zamanlayici = saat().zamanlayiciYap();
    // Stopping and restarting the one timer turns a burst of changes into a single pass,
    // kHaberGecikmesiMs after the last of them.
    d.zamanlayici->durdur();
    d.zamanlayici->baslat(kHaberGecikmesiMs, false, [] {
      if (Veritabani *v = durum().db)
        arkaPlandaBaslat(haberTuru(v), QStringLiteral("BaglantiEsitleme"));
    });
  });
}

// Devices are told one after another. The database may go away during an await, so it is tracked
// by a QPointer and looked at again before each device. A failed notice is caught inside
// karsiyaHaberVer and does not end the pass; the catch here covers reading the devices and their
// switches.
QCoro::Task<void> BaglantiEsitlemeServisi::haberTuru(Veritabani *vt) {
  QPointer<Veritabani> db(vt);
  try {
    QCoro::Task<std::vector<Cihaz>> okuma = db->cihazlar().tumCihazlar();
    const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
    for (const Cihaz &c : cihazlar) {
      if (!db)
        co_return;
      if (!uygunMu(c))
        continue;
      QCoro::Task<bool> acik = acikMi(c.cihazId);
      if (!co_await std::move(acik))
        continue;
      QCoro::Task<void> haber = karsiyaHaberVer(*db, c);
      co_await std::move(haber);
    }
  } catch (const std::exception &) {
    // An error ends the pass; the next change starts another.
  }
}

QCoro::Task<void> BaglantiEsitlemeServisi::karsiyaHaberVer(Veritabani &db, Cihaz cihaz) {
  try {
    // A local copy, so that setting another path during the await does not replace the function
    // being run. Once the local network is chosen the internet is not tried, even if the local
    // notice fails.
    const LanYolu lan = durum().lan;
    if (!cihaz.sonIp.isEmpty() && lan.lanUzerindeMi && lan.lanUzerindeMi(cihaz.cihazId) && lan.senkronTetikle) {
      QCoro::Task<void> tetik = lan.senkronTetikle(db, cihaz.guvenToken, cihaz.sonIp);
      co_await std::move(tetik);
      co_return;
    }
    const InternetYolu internet = durum().internet;
    if (!internet.cevrimiciMi || !internet.senkronTetikle) {
      internetYokYaz("senkron tetiği");
      co_return;
    }
    QCoro::Task<bool> soru = internet.cevrimiciMi(cihaz.cihazId);
    if (co_await std::move(soru))
      internet.senkronTetikle(cihaz.cihazId);
  } catch (const std::exception &) {
    // Errors are ignored: the next change or sync tries again.
  }
}

// With `bildir` the local switch is not consulted, and the flag goes along with the fetch. `cihaz`
// is taken by value because the coroutine reads it again after its awaits.
QCoro::Task<void> BaglantiEsitlemeServisi::esitle(Veritabani &db, Cihaz cihaz, bool bildir) {
  if (!uygunMu(cihaz))
    co_return;
  QPointer<Veritabani> vt(&db);
  if (!bildir) {
    QCoro::Task<bool> acik = acikMi(cihaz.cihazId);
    if (!co_await std::move(acik))
      co_return;
  }
  // A sync of the device already running: an automatic one ends here; one that was asked
  // for with the switch-on notice waits for it to end and then runs, since the running one
  // asked without the notice and the other side may have refused it for that.
  while (durum().calisan.contains(cihaz.cihazId)) {
    // The shared pointer keeps the completion alive after Calisan has dropped it from the map. The
    // check is a loop because several waiters can wake together: the first takes the device and
    // the others wait again.
    const std::shared_ptr<TekSeferlikBitis> suren = durum().calisanBitisi.value(cihaz.cihazId);
    if (!bildir || !suren)
      co_return;
    QCoro::Task<void> bitis = suren->bekle();
    co_await std::move(bitis);
    if (!vt)
      co_return;
  }
  // Nothing suspends between the check above and this line, so two syncs cannot both find the
  // device free. It is held until the coroutine ends, the closing notice included.
  Calisan kayit(cihaz.cihazId);
  try {
    std::optional<QJsonObject> veri;
    const LanYolu lan = durum().lan;
    if (!cihaz.sonIp.isEmpty() && lan.lanUzerindeMi && lan.lanUzerindeMi(cihaz.cihazId) && lan.baglantilariAl) {
      QCoro::Task<std::optional<QJsonObject>> alim = lan.baglantilariAl(db, bildir, cihaz.guvenToken, cihaz.sonIp);
      veri = co_await std::move(alim);
    }
    // The internet is the fallback when the local path was not usable or gave no value. An empty
    // object still counts as an answer, and an exception from the local fetch goes to the catch
    // without a second attempt.
    if (!veri && vt) {
      const InternetYolu internet = durum().internet;
      if (internet.baglantilariAl) {
        QCoro::Task<std::optional<QJsonObject>> alim =
            internet.baglantilariAl(cihaz.cihazId, cihaz.guvenToken, bildir);
        veri = co_await std::move(alim);
      } else {
        internetYokYaz("bağlantı listesi isteği");
      }
    }
    if (!vt)
      co_return;
    if (!veri) {
      qInfo().noquote() << "BaglantiEsitleme: " + cihaz.cihazId + " bağlantı listesi vermedi";
      co_return;
    }
    QCoro::Task<int> birlesme = birlestir(*vt, std::move(*veri));
    const int n = co_await std::move(birlesme);
    qInfo().noquote() << QStringLiteral("BaglantiEsitleme: %1 ile eşitlendi, %2 değişiklik").arg(cihaz.cihazId).arg(n);
    // The peer is told only when something was written here, so two devices that already agree
    // stop after one exchange instead of notifying each other in turn.
    if (n > 0 && vt) {
      QCoro::Task<void> haber = karsiyaHaberVer(*vt, cihaz);
      co_await std::move(haber);
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << "BaglantiEsitleme: eşitleme hatası: " + QString::fromUtf8(e.what());
  }
}

// Returns the number of links changed: deletions, children kept from a deleted folder, inserts and
// updates. A deleted folder with three children of which one stays gives 2, as children deleted
// with it are not counted. It is 0 without a change log or after an error.
QCoro::Task<int> BaglantiEsitlemeServisi::birlestir(Veritabani &db, QJsonObject veri) {
  const std::shared_ptr<BaglantiDegisimKaydi> kayit = BaglantiDegisimKaydi::ornekPaylasimi();
  if (!kayit) {
    birKezYaz(QStringLiteral("BaglantiEsitleme: değişim kaydı yok, bağlantılar birleştirilmedi"));
    co_return 0;
  }
  QPointer<Veritabani> vt(&db);
  // One merge at a time: each waits for the one before it.
  const std::shared_ptr<TekSeferlikBitis> onceki = durum().sonBirlesme;
  SiraBitisi bitis{std::make_shared<TekSeferlikBitis>()};
  // Joins the queue before the first await, so a merge that starts meanwhile lines up behind this
  // one: with A, B and C, B waits for A and C for B.
  durum().sonBirlesme = bitis.bitis;
  if (onceki)
    co_await onceki->bekle();
  int n = 0;
  try {
    QCoro::Task<void> yukleme = kayit->yukle();
    co_await std::move(yukleme);
    if (!vt)
      co_return 0;
    QCoro::Task<std::vector<Baglanti>> okuma = vt->baglantilar().tumBaglantilarListe();
    std::vector<Baglanti> anlik = co_await std::move(okuma);
    // The log as it is now: the notices of every write the snapshot holds have come.
    QCoro::Task<baglanti_esitleme::BirlesmePlani> planlama =
        isciyeVer([anlik = std::move(anlik), degisim = kayit->degisim, silinen = kayit->silinen,
                   veri = std::move(veri)] { return baglanti_esitleme::planKur(anlik, degisim, silinen, veri); });
    baglanti_esitleme::BirlesmePlani plan = co_await std::move(planlama);
    if (plan.atlanan > 0)
      qWarning().noquote() << QStringLiteral("BaglantiEsitleme: %1 öğe geçersiz olduğu için atlandı").arg(plan.atlanan);
    if (plan.dusen > 0)
      qWarning().noquote()
          << QStringLiteral("BaglantiEsitleme: klasörü bulunamayan %1 öğe bırakıldı").arg(plan.dusen);
    if (plan.kesilen > 0)
      qWarning().noquote() << QStringLiteral("BaglantiEsitleme: sınırı aşan %1 öğe alınmadı").arg(plan.kesilen);
    if (auto &kanca = durum().kanca) {
      QCoro::Task<void> ara = kanca();
      co_await std::move(ara);
    }
    if (!vt)
      co_return 0;
    // Stays empty when the plan has no writes; the loops below then do nothing and only the bare
    // deletion records reach the log.
    BaglantiBirlesimi::Sonuc sonuc;
    if (const BaglantiBirlesimi &y = plan.yazim;
        !y.silmeler.empty() || !y.eklemeler.empty() || !y.guncellemeler.empty()) {
      // The write set goes to the database's thread whole, not copied here.
      QCoro::Task<BaglantiBirlesimi::Sonuc> yazim = vt->baglantilar().baglantiBirlesimiUygula(std::move(plan.yazim));
      sonuc = co_await std::move(yazim);
    }
    // The log follows what was written, after the commit.
    BaglantiDegisimKaydi::Birlesim b;
    // A child that stayed was moved to the top level here, so it gets this device's present time.
    // Inserts and updates keep the peer's time instead: an element logged with 500 meets 500 when
    // the same export comes again, and planKur leaves it alone.
    const qint64 simdi = saat().simdiMs();
    // The result's lists run parallel to the plan's, so index i names the same write in both and
    // neither may be reordered. The result's flags decide, not the plan's expectation, since a
    // planned write may not have gone through.
    for (std::size_t i = 0; i < sonuc.silindi.size(); ++i) {
      if (!sonuc.silindi[i])
        continue;
      ++n;
      b.silinen.push_back(plan.silmeKayitlari[i]);
      for (std::size_t c = 0; c < sonuc.cocukKaldi[i].size(); ++c)
        if (sonuc.cocukKaldi[i][c]) {
          ++n;
          b.degisim.emplace_back(plan.cocukUuidleri[i][c], simdi);
        }
    }
    for (std::size_t i = 0; i < sonuc.eklendi.size(); ++i)
      if (sonuc.eklendi[i]) {
        ++n;
        b.degisim.push_back(plan.eklemeKayitlari[i]);
      }
    for (std::size_t i = 0; i < sonuc.guncellendi.size(); ++i)
      if (sonuc.guncellendi[i]) {
        ++n;
        b.degisim.push_back(plan.guncellemeKayitlari[i]);
      }
    // These deletions touch no row here, so they depend on no result and do not add to the count.
    for (const auto &k : plan.yalnizKayitlar)
      b.silinen.push_back(k);
    // Reached only when the write did not throw, so a failed write leaves no times in the log.
    kayit->birlesimKaydet(b);
    // Tens of thousands of texts: freed on a worker, not between two frames.
    isciyeBirak(std::move(plan), std::move(b));
  } catch (const std::exception &e) {
    qWarning().noquote() << "BaglantiEsitleme: birleştirme hatası: " + QString::fromUtf8(e.what());
    // The count may already have grown when a later step throws; back at 0, it keeps esitle from
    // sending a notice.
    n = 0;
  }
  co_return n;
}

// `db` is used after the first await, so the caller must keep it alive until the links are read.
// Without a change log the export still goes out, with creation times as change times and no
// deletions.
QCoro::Task<BaglantiDisaAktarimi> BaglantiEsitlemeServisi::disaAktar(Veritabani &db) {
  const std::shared_ptr<BaglantiDegisimKaydi> kayit = BaglantiDegisimKaydi::ornekPaylasimi();
  if (kayit) {
    QCoro::Task<void> yukleme = kayit->yukle();
    co_await std::move(yukleme);
  }
  QCoro::Task<std::vector<Baglanti>> okuma = db.baglantilar().tumBaglantilarListe();
  std::vector<Baglanti> satirlar = co_await std::move(okuma);
  QSet<QString> haric;
  if (KlasorAyarlari *ka = KlasorAyarlari::ornek()) {
    QCoro::Task<void> ayarYukleme = ka->yukle();
    co_await std::move(ayarYukleme);
    // Asked for again because the instance may have gone during the await. The settings are read
    // here into a plain set, so the worker does not touch KlasorAyarlari.
    if (KlasorAyarlari *k = KlasorAyarlari::ornek())
      for (const Baglanti &b : satirlar)
        if (b.tur == kListe && !k->oku(b.uuid).yedek)
          haric.insert(b.uuid);
  }
  QHash<QString, qint64> degisim, silinen;
  if (kayit) {
    degisim = kayit->degisim;
    silinen = kayit->silinen;
  }
  QCoro::Task<BaglantiDisaAktarimi> kurma =
      isciyeVer([satirlar = std::move(satirlar), degisim = std::move(degisim), silinen = std::move(silinen),
                 haric = std::move(haric)] {
        return baglanti_esitleme::disaAktarimKur(satirlar, degisim, silinen,
                                                 [&haric](const QString &u) { return !haric.contains(u); });
      });
  co_return co_await std::move(kurma);
}

QCoro::Task<std::optional<BaglantiDisaAktarimi>>
BaglantiEsitlemeServisi::istegiYanitla(Veritabani &db, std::optional<Cihaz> cihaz, bool bildir) {
  // Comes before the `bildir` branch, so a notice cannot switch sync on for a device that is
  // unknown or not eligible.
  if (!cihaz || !uygunMu(*cihaz))
    co_return std::nullopt;
  // The other side's switch-on notice turns sync on here too, which is why the stored switch is
  // consulted only without it.
  if (bildir) {
    QCoro::Task<void> yazim = ayarla(cihaz->cihazId, true);
    co_await std::move(yazim);
  } else {
    QCoro::Task<bool> acik = acikMi(cihaz->cihazId);
    if (!co_await std::move(acik))
      co_return std::nullopt;
  }
  QCoro::Task<BaglantiDisaAktarimi> aktarim = disaAktar(db);
  co_return co_await std::move(aktarim);
}

// Not a coroutine itself: it passes on the worker's task, and the export is moved into the job so
// that it lives as long as the job needs it.
QCoro::Task<QByteArray> BaglantiEsitlemeServisi::uyeleriYaz(BaglantiDisaAktarimi d) {
  return isciyeVer([d = std::move(d)] { return baglanti_esitleme::uyeleriYaz(d); });
}

QCoro::Task<QByteArray> BaglantiEsitlemeServisi::belgeYaz(BaglantiDisaAktarimi d) {
  return isciyeVer([d = std::move(d)] { return baglanti_esitleme::belgeYaz(d); });
}

} // namespace kavilo
