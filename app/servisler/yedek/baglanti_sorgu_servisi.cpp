/*
 * Finds a road to a paired device and records the result for the rest of the program. A query
 * probes the stored LAN address, then takes a presence report from the signalling client, probes
 * the LAN address named there, and last tries the internet path; the first LAN answer ends it. The
 * times of queries, failures and index refreshes are kept per device in one process-wide state and
 * hold back repeated work. The bulk query runs one such query per usable device side by side and
 * returns when the last has ended.
 */
#include "servisler/yedek/baglanti_sorgu_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/senkron/profil_senkron_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QHash>
#include <QObject>

#include <memory>
#include <vector>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("BaglantiSorgu");

// Each table maps a device id to a `saat().simdiMs()` time. An entry that has run out may stay,
// since readers compare its age; the state lives in memory only.
struct Durum {
  QHash<QString, qint64> sonSorgu;
  QHash<QString, qint64> erisimBasarisiz;
  QHash<QString, qint64> sonIndexYenileme;
  BaglantiSorguServisi::Yoklayici yoklayici;
};

Durum &durum() {
  static Durum d;
  return d;
}

void yaz(const QString &id, const QString &metin) {
  qInfo().noquote() << QStringLiteral("BaglantiSorgu[") + id + QStringLiteral("]: ") + metin;
}

QString evetHayir(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

bool sogumada(const QString &id) {
  const auto i = durum().sonSorgu.constFind(id);
  return i != durum().sonSorgu.constEnd() && saat().simdiMs() - *i < BaglantiSorguServisi::kSogumaMs;
}

QCoro::Task<bool> yokla(Veritabani &db, QString token, QString ip) {
  // A probe that was set replaces the LAN client altogether; an empty one leaves the client in
  // use.
  if (const BaglantiSorguServisi::Yoklayici &y = durum().yoklayici) {
    QCoro::Task<bool> t = y(token, ip);
    co_return co_await std::move(t);
  }
  // The client lives in this coroutine's frame, so the task is awaited here; handing it back
  // unawaited would leave it working on a destroyed client.
  LanSenkronIstemcisi i(db);
  QCoro::Task<bool> t = i.canliMi(token, ip);
  co_return co_await std::move(t);
}

// A presence report of the device: a fresh one, else the answer to an address query
// within 3 s; none without the signalling client.
QCoro::Task<std::optional<CevrimiciDurumu>> sunucudanDurumAl(QString id) {
  InternetSinyalYolu *s = internetSinyalYolu();
  if (!s) {
    internetYokYaz(kBilesen, QStringLiteral("sunucu durumu"));
    co_return std::nullopt;
  }
  if (std::optional<CevrimiciDurumu> taze = s->tazeDurum(id))
    co_return taze;
  const auto yanit = std::make_shared<TekSeferlikYanit<CevrimiciDurumu>>();
  QObject baglam;
  // Listening starts before the question goes out, so a quick answer is not missed. The stream
  // carries reports of every device, hence the test of the id.
  const Abonelik abonelik = s->cevrimiciDurumlari().dinle(&baglam, [yanit, id](const CevrimiciDurumu &d) {
    if (d.cihazId == id)
      yanit->tamamla(d);
  });
  s->adresSorgula(id);
  QCoro::Task<std::optional<CevrimiciDurumu>> bekleme = yanit->bekle(BaglantiSorguServisi::kDurumBeklemeMs);
  co_return co_await std::move(bekleme);
}

void profilTazele(Veritabani &db, const Cihaz &c) { arkaPlandaBaslat(peerProfiliTazele(db, c), kBilesen); }

// Steps 11 and 12: the internet path of a device the server reports.
QCoro::Task<void> internettenDene(Veritabani &db, Cihaz c, CevrimiciDurumu d, BaglantiSorguServisi::Secenekler s) {
  InternetSenkronYolu *i = internetSenkronYolu();
  if (!i) {
    internetYokYaz(kBilesen, QStringLiteral("internet erişimi"));
    co_return;
  }
  const QString id = c.cihazId;
  Durum &st = durum();
  try {
    // A device reported offline but asleep is tried only when the caller asked for waking. Success
    // clears the failure mark and refreshes the profile; a failure leaves no mark, and neither
    // outcome starts an index refresh.
    if (s.uyandir && !d.cevrimici && d.uyuyor) {
      QCoro::Task<bool> t = i->erisilebilirMi(id);
      if (co_await std::move(t)) {
        st.erisimBasarisiz.remove(id);
        profilTazele(db, c);
      }
      co_return;
    }
    if (!d.cevrimici)
      co_return;
    QCoro::Task<bool> t = i->erisilebilirMi(id);
    if (!co_await std::move(t)) {
      st.erisimBasarisiz.insert(id, saat().simdiMs());
      // The path is fetched again because it may have gone while the check was awaited.
      if (InternetSenkronYolu *j = internetSenkronYolu())
        j->baglantiSurumunuArttir();
      co_return;
    }
    st.erisimBasarisiz.remove(id);
    profilTazele(db, c);
    const auto son = st.sonIndexYenileme.constFind(id);
    // A manual query skips the interval but not the priority test below. An age of exactly
    // `kIndeksAraligiMs` still counts as too recent.
    if (!s.manuel && son != st.sonIndexYenileme.constEnd() &&
        saat().simdiMs() - *son <= BaglantiSorguServisi::kIndeksAraligiMs)
      co_return;
    // Returning before the time is stamped leaves the refresh due, so a later query can start it
    // once the priority work is over.
    if (SenkronOncelikYoneticisi::oncelikliVar(id))
      co_return;
    // No suspension lies between the interval test and this stamp, so two queries running together
    // cannot both start a refresh. A refresh that fails later still uses up the interval.
    st.sonIndexYenileme.insert(id, saat().simdiMs());
    if (InternetSenkronYolu *j = internetSenkronYolu())
      arkaPlandaBaslat(j->indexYenileYeniOgeler(id, c.guvenToken), kBilesen);
  } catch (const std::exception &) {
    // The internet steps' failures are swallowed.
  }
}

} // namespace

QCoro::Task<void> BaglantiSorguServisi::sorgula(Veritabani &db, Cihaz c, Secenekler s) {
  const QString id = c.cihazId;
  if (c.eslesmeKoptu || c.guvenToken.isEmpty())
    co_return;
  // Only a waking query passes the cooldown; a manual one is held back like any other.
  if (sogumada(id) && !s.uyandir)
    co_return;
  // Stamped before the first wait, so a second query for the same device ends at the cooldown
  // while this one is still running.
  durum().sonSorgu.insert(id, saat().simdiMs());

  const bool landa = LanAgServisi::cihazLanUzerindeMi(id);
  // The token goes only to the stored address, never to one a beacon merely named
  // (LanAgServisi::canliIp): a device that moved proves its token from its new address
  // at its next contact, or the signalling server names it below.
  std::optional<QString> adres;
  if (!c.sonIp.isEmpty())
    adres = c.sonIp;
  bool lanDene = false;
  // Without a network change, the stored address is probed if the device was seen on the LAN, or
  // else if Wi-Fi or Ethernet is up. After a change the device is marked offline and that probe is
  // skipped; only an address from the server's report can bring it back to the LAN here.
  if (!s.agDegistiMi) {
    lanDene = landa;
    if (!lanDene) {
      QCoro::Task<bool> ag = AgBaglantiServisi::wifiYaDaEthernetVarMi();
      lanDene = co_await std::move(ag);
    }
  } else {
    LanAgServisi::manuelCevrimdisiIsaretle(id);
  }
  if (lanDene && adres) {
    try {
      QCoro::Task<bool> yoklama = yokla(db, c.guvenToken, *adres);
      if (co_await std::move(yoklama)) {
        LanAgServisi::manuelCevrimiciIsaretle(id);
        LanAgServisi::adresOnaylandi(id, *adres);
        UzakLanErisimDurumu::lanBasariliIsaretle(id, *adres);
        profilTazele(db, c);
        co_return;
      }
      yaz(id, QStringLiteral("LAN (") + *adres + QStringLiteral(") yanıt vermedi."));
    } catch (const std::exception &e) {
      yaz(id, QStringLiteral("LAN denemesi hata: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a silent probe and after an exception alike. Without a stored address there
    // was no probe, and the device keeps its mark.
    LanAgServisi::manuelCevrimdisiIsaretle(id);
  }

  QCoro::Task<std::optional<CevrimiciDurumu>> sunucu = sunucudanDurumAl(id);
  const std::optional<CevrimiciDurumu> d = co_await std::move(sunucu);
  if (!d)
    co_return;
  yaz(id, QStringLiteral("sunucu çevrimiçi=") + evetHayir(d->cevrimici) + QStringLiteral(", ayniAgda=") +
              evetHayir(d->ayniAgda) + QStringLiteral(", yerelIp=") + d->yerelIp.value_or(QStringLiteral("null")));
  // This test has to imply that `yerelIp` is set, because the next line dereferences it unchecked.
  if (d->lanDenenebilir()) {
    const QString ip = *d->yerelIp;
    try {
      QCoro::Task<bool> yoklama = yokla(db, c.guvenToken, ip);
      if (co_await std::move(yoklama)) {
        LanAgServisi::manuelCevrimiciIsaretle(id);
        LanAgServisi::adresOnaylandi(id, ip);
        UzakLanErisimDurumu::lanBasariliIsaretle(id, ip);
        // A changed address is stored so that the next query's first probe already uses it. The
        // write runs in the background and does not delay this result.
        if (c.sonIp != ip)
          arkaPlandaBaslat(
              [](Veritabani &v, QString i, QString a) -> QCoro::Task<void> {
                // The lambda captures nothing and takes its values as parameters: they are copied
                // into the coroutine frame, while captures would be lost with the temporary
                // lambda. The database is held by reference and must outlive the task.
                QCoro::Task<qint64> t = v.cihazlar().cihazSonIpGuncelle(i, a);
                co_await std::move(t);
              }(db, id, ip),
              kBilesen);
        profilTazele(db, c);
        co_return;
      }
      yaz(id, QStringLiteral("sunucunun verdiği LAN (") + ip + QStringLiteral(") yanıt vermedi."));
    } catch (const std::exception &e) {
      yaz(id, QStringLiteral("sunucu LAN denemesi hata: ") + QString::fromUtf8(e.what()));
    }
  }
  // Comes last, when neither LAN address answered or none could be tried.
  QCoro::Task<void> internet = internettenDene(db, c, *d, s);
  co_await std::move(internet);
}

QCoro::Task<void> BaglantiSorguServisi::tumunuSorgula(Veritabani &db, bool manuel) {
  QCoro::Task<std::vector<Cihaz>> okuma = db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> hepsi = co_await std::move(okuma);
  std::vector<Cihaz> cihazlar;
  QStringList idler;
  for (const Cihaz &c : hepsi)
    if (!c.eslesmeKoptu && !c.guvenToken.isEmpty()) {
      cihazlar.push_back(c);
      idler << c.cihazId;
    }
  if (cihazlar.empty())
    co_return;
  if (InternetSinyalYolu *s = internetSinyalYolu()) {
    // The server's answers arrive while the queries start.
    s->adresSorgulaToplu(idler);
    // The pause is made only when there is a signalling client, since otherwise no answers are on
    // their way.
    co_await bekle(kTopluBeklemeMs);
  }
  // All at once: each query's waits run side by side.
  auto kalan = std::make_shared<int>(int(cihazlar.size()));
  const auto bitti = std::make_shared<TekSeferlikBitis>();
  for (const Cihaz &c : cihazlar) {
    arkaPlandaBaslat(
        [](Veritabani &v, Cihaz cihaz, bool m, std::shared_ptr<int> k,
           std::shared_ptr<TekSeferlikBitis> b) -> QCoro::Task<void> {
          // An exception caught here still reaches the countdown below; escaping, it would leave
          // the count above zero and the caller waiting for good.
          try {
            Secenekler s;
            s.manuel = m;
            QCoro::Task<void> t = sorgula(v, cihaz, s);
            co_await std::move(t);
          } catch (const std::exception &e) {
            yaz(cihaz.cihazId, QString::fromUtf8(e.what()));
          }
          // Each query counts down once, also when it ended early at the cooldown: with three
          // devices the count goes 3, 2, 1, 0, and the last to finish releases the waiting caller.
          if (--*k == 0)
            b->tamamla();
        }(db, c, manuel, kalan, bitti),
        kBilesen);
  }
  QCoro::Task<void> bekleme = bitti->bekle();
  co_await std::move(bekleme);
}

QCoro::Task<void> BaglantiSorguServisi::tumEslesmisleriAgDegistiBildir(Veritabani &db) {
  QCoro::Task<std::vector<Cihaz>> okuma = db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> hepsi = co_await std::move(okuma);
  // Looked up after the database read, so the pointer is not carried across a wait.
  InternetSinyalYolu *s = internetSinyalYolu();
  if (!s) {
    internetYokYaz(kBilesen, QStringLiteral("ag_degisti_bildir"));
    co_return;
  }
  // A missing token does not matter here, unlike in the bulk query: a device with an unbroken
  // pairing is told.
  for (const Cihaz &c : hepsi)
    if (!c.eslesmeKoptu)
      s->agDegistiBildir(c.cihazId);
}

bool BaglantiSorguServisi::sogumadaMi(const QString &cihazId) { return sogumada(cihazId); }

bool BaglantiSorguServisi::erisimBasarisizMi(const QString &cihazId) {
  const auto i = durum().erisimBasarisiz.constFind(cihazId);
  // A device with no recorded failure answers false, and so does one whose failure is
  // `kErisimHatasiMs` old or older.
  return i != durum().erisimBasarisiz.constEnd() && saat().simdiMs() - *i < kErisimHatasiMs;
}

void BaglantiSorguServisi::yoklayiciAyarla(Yoklayici y) { durum().yoklayici = std::move(y); }

// Assigned in place, so references to the state stay valid; the probe goes back to the LAN client
// as well.
void BaglantiSorguServisi::testIcinSifirla() { durum() = Durum{}; }

} // namespace kavilo
