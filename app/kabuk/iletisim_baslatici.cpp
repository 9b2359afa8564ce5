/*
 * Builds the conversation, group and blocked-list services over the signalling client, and ties
 * them to the shell's dialog and to the pairing handler. `iletisimServisleriniKur` must come
 * first: it publishes the instances that the other functions look up, and without a conversation
 * service those return early or hand out empty hooks. `iletisimBaslat` then sets the service's
 * hooks and starts it in the background, with the groups after it. Pairing traffic runs both ways:
 * the handler's hooks write requests and outcomes into the service, and the service's own hooks
 * carry the user's answers back.
 */
#include "kabuk/iletisim_baslatici.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "indeks/indeksleyici_servisi.h"
#include "kabuk/gezgin.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/tema_renkleri.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kavilo {

namespace {

// Names the background tasks started here and prefixes the keys of the once-only log lines.
const QString kBilesen = QStringLiteral("IletisimBaslat");

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("IletisimBaslat: ") + metin; }

// The road over the signalling client, for as long as the process runs.
std::unique_ptr<IletisimSinyalYolu> &_yol() {
  // The services are handed the bare pointer from this holder, so the object must not be replaced
  // while they live.
  static std::unique_ptr<IletisimSinyalYolu> y;
  return y;
}

// The group keys' secret store, for as long as the process runs.
std::unique_ptr<GizliDepo> &_grupGizli() {
  static std::unique_ptr<GizliDepo> g;
  return g;
}

// Dialog result codes, kept apart from QDialog's own Rejected (0) and Accepted (1), so that
// closing the dialog can't pass for a choice.
constexpr int kMobil = 10;
constexpr int kWifi = 11;

QCoro::Task<void> _iletisimBaslat() {
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s)
    co_return;
  // 1. The file transfer's accept and bulk-send hooks are set by the service's start
  //    (sends of files to one device become conversation offers).
  // 2. The hooks. The notification hook is set by the root view with the desktop
  //    notifications (bildirimEtkilesiminiKur).
  s->wifiSorusu = [](qint64 bayt, bool gonderen) { return iletisimWifiSorusu(bayt, gonderen); };
  // Set only if the LAN service exists by now. The lambda captures nothing and takes the id by
  // value, so its coroutine frame holds all it needs across the wait.
  if (lanAg)
    s->paylasimDegisti = [](QString cihazId) -> QCoro::Task<void> {
      // Asked again because the hook runs long after it was set.
      if (!lanAg)
        co_return;
      auto g = lanAg->paylasimDegisti(cihazId);
      co_await g;
    };
  // 3. The thumbnails' error stamps, once per installation.
  if (db && ayarlar && !ayarlar->depo().mantiksal(QStringLiteral("thumb_hata_sifir_287")).value_or(false)) {
    // A failure here is logged and does not keep the service from starting. The mark is written
    // only after the reset has finished, so a failed reset is tried again at the next start.
    try {
      auto sifirla = db->turevler().thumbHataDamgalariniSifirla();
      co_await sifirla;
      auto isaret = ayarlar->depo().mantiksalYaz(QStringLiteral("thumb_hata_sifir_287"), true);
      co_await isaret;
    } catch (...) {
      _kaydet(QStringLiteral("thumb hata sıfırlama: ") + hataMetni(std::current_exception()));
    }
  }
  // 4. The service.
  auto baslat = s->baslat();
  // The groups start only once this has finished; an exception here would end the coroutine before
  // them.
  co_await baslat;
  // 5. The group service (its notification hook: as the conversations').
  if (GrupServisi *g = GrupServisi::ornek()) {
    auto gb = g->baslat();
    co_await gb;
  }
}

} // namespace

// Builds in order of dependence: the signalling road, the blocked list, the groups, then the
// conversations, since each is passed pointers to those made before it.
void iletisimServisleriniKur() {
  // The conversation service's instance also marks the whole construction as done. A call that
  // stops at the missing prerequisites below leaves it unset, so a later call can still build
  // everything.
  if (IletisimServisi::ornek())
    return;
  if (!db || !ayarlar || !internetEslesme) {
    birKezYaz(kBilesen + QStringLiteral("/yok"),
              QStringLiteral("IletisimBaslat: veritabanı, ayarlar ya da sinyal istemcisi yok → sohbetler yok."));
    return;
  }
  _yol() = eslesmeIletisimYolu(*internetEslesme);
  // The application object is the parent of all three services and deletes them when it goes.
  auto *engel = new EngelServisi(ayarlar->depo(), db, _yol().get(), QCoreApplication::instance());
  EngelServisi::ornekAyarla(engel);
  _grupGizli() = std::make_unique<GizliDepo>();
  GrupBagimliliklari gb;
  gb.db = db;
  gb.sinyal = _yol().get();
  gb.tercihler = &ayarlar->depo();
  gb.gizli = _grupGizli().get();
  // Asked on every call, so the group service sees the current answer and not the one at
  // construction.
  gb.geriAlmaAcik = [] { return EslesmeAyarYedekServisi::ornek().grupGeriAlmaAcik(); };
  auto *grup = new GrupServisi(std::move(gb), QCoreApplication::instance());
  GrupServisi::ornekAyarla(grup);
  IletisimBagimliliklari b;
  b.db = db;
  b.sinyal = _yol().get();
  b.ayarlar = ayarlar;
  b.engel = engel;
  b.grup = grup;
  b.transfer = internetDosyaTransfer;
  b.yenidenTara = [] {
    if (indeksleyici)
      arkaPlandaBaslat(indeksleyici->tumunuTara(), kBilesen);
  };
  auto *iletisim = new IletisimServisi(std::move(b), QCoreApplication::instance());
  IletisimServisi::ornekAyarla(iletisim);
  // The two services refer to each other. The conversations take the groups at construction, so
  // the groups can get their side of the link only now.
  grup->iletisimAyarla(iletisim);
}

void iletisimBaslat() {
  static bool basladi = false;
  // The order of the two tests matters: `exchange` runs only when the service exists, so a call
  // made too early does not use up the single start. The first call with a service reads false and
  // leaves true; later ones return here.
  if (!IletisimServisi::ornek() || std::exchange(basladi, true))
    return;
  arkaPlandaBaslat(_iletisimBaslat(), kBilesen);
}

QCoro::Task<std::optional<bool>> iletisimWifiSorusu(qint64 bayt, bool gonderen) {
  QWidget *baglam = Gezgin::kullanilabilirBaglam();
  // Qt still reports a minimised window as visible, hence the separate test.
  if (!baglam || !baglam->window()->isVisible() || baglam->window()->isMinimized())
    co_return true;
  // The dialog is a child of the main window and can be destroyed with it during the wait; the
  // QPointer then turns null.
  QPointer<QDialog> d = new QDialog(baglam->window());
  d->setObjectName(QStringLiteral("iletisimWifiSorusu"));
  d->setWindowModality(Qt::WindowModal);
  const QString baslik = AppL10n::t(QStringLiteral("iletisim_wifi_baslik"));
  d->setWindowTitle(baslik);
  auto *v = new QVBoxLayout(d);
  auto *simge = new QLabel(d);
  temaliSimge(simge, Simge::wifi, 40, temaRengi(&RenkSemasi::primary));
  simge->setAlignment(Qt::AlignHCenter);
  v->addWidget(simge);
  auto *b = new QLabel(baslik, d);
  QFont kalin = b->font();
  kalin.setBold(true);
  b->setFont(kalin);
  b->setTextFormat(Qt::PlainText);
  b->setAlignment(Qt::AlignHCenter);
  v->addWidget(b);
  // Whole mebibytes, rounded down: 157286400 bytes show as 150, and 5000000 as 4.
  auto *m = new QLabel(
      AppL10n::t(QStringLiteral("iletisim_wifi_aciklama"), {{QStringLiteral("mb"), QString::number(bayt / 1'048'576)}}),
      d);
  m->setWordWrap(true);
  m->setTextFormat(Qt::PlainText);
  m->setMinimumWidth(340);
  v->addWidget(m);
  auto *h = new QHBoxLayout;
  auto *mobil = new QPushButton(
      AppL10n::t(gonderen ? QStringLiteral("iletisim_mobilde_gonder") : QStringLiteral("iletisim_mobilde_indir")), d);
  mobil->setObjectName(QStringLiteral("mobil"));
  auto *wifi = new QPushButton(
      AppL10n::t(gonderen ? QStringLiteral("iletisim_wifide_gonder") : QStringLiteral("iletisim_wifide_indir")), d);
  wifi->setObjectName(QStringLiteral("wifi"));
  // Enter chooses waiting for Wi-Fi, the choice that uses no mobile data.
  wifi->setDefault(true);
  temaliStil(wifi, [] {
    const Tema &t = widgets::tema();
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;padding:6px 16px;}")
        .arg(t.renkler.primary.name(), t.renkler.onPrimary.name());
  });
  h->addWidget(mobil);
  h->addStretch(1);
  h->addWidget(wifi);
  v->addLayout(h);
  QObject::connect(mobil, &QPushButton::clicked, d, [d] { d->done(kMobil); });
  QObject::connect(wifi, &QPushButton::clicked, d, [d] { d->done(kWifi); });
  auto bekle = dialogBekle(d);
  const int sonuc = co_await bekle;
  // The dialog may have gone with its window by now. `deleteLater` leaves the deletion to the
  // event loop, as the dialog's own signal handling may still be on the stack.
  if (d)
    d->deleteLater();
  if (sonuc == kWifi)
    co_return true;
  if (sonuc == kMobil)
    co_return false;
  // Any other code, such as Rejected (0) from Escape, counts as a cancel.
  co_return std::nullopt;
}

InternetEslesmeIsleyicisi::Kancalar iletisimEslesmeKancalari() {
  InternetEslesmeIsleyicisi::Kancalar k;
  if (!IletisimServisi::ornek())
    return k;
  // Returns what the service reported for the record, or false without a service. Only a true
  // result goes on to the notification, so a request reported as not new raises none.
  k.istegiKaydet = [](GelenEslesmeIstegi istek, QString ad) -> QCoro::Task<bool> {
    QPointer<IletisimServisi> s = IletisimServisi::ornek();
    if (!s)
      co_return false;
    auto kaydet = s->eslesmeIstegiKaydet(istek, ad);
    const bool yeni = co_await kaydet;
    // The service is tested again because it may have been destroyed while the record was written.
    if (!yeni || !s)
      co_return yeni;
    // Without the hook only the notification is left out; the record stays and the result is
    // unchanged.
    if (!s->bildirimGoster) {
      birKezYaz(kBilesen + QStringLiteral("/eslesmeBildirim"),
                QStringLiteral("IletisimBaslat: bildirim kancası yok → eşleşme isteği bildirilmedi."));
      co_return yeni;
    }
    const QString hesap = ayarlar ? ayarlar->kullaniciId() : QString();
    const int katman = InternetEslesmeIsleyicisi::istekKatmani(istek, hesap);
    // Layer 1 takes the family text and 2 the friends text; every other value falls to the
    // own-devices text.
    const QString grup = AppL10n::t(katman == 1   ? QStringLiteral("katman_ailem")
                                    : katman == 2 ? QStringLiteral("katman_arkadas")
                                                  : QStringLiteral("katman_kendi"));
    s->bildirimGoster(istek.gonderenCihazId, AppL10n::t(QStringLiteral("iletisim_eslesme_baslik")),
                      AppL10n::t(QStringLiteral("iletisim_eslesme_gelen"),
                                 {{QStringLiteral("kim"), ad}, {QStringLiteral("grup"), grup}}),
                      QString());
    co_return yeni;
  };
  k.iptalGeldi = [](QString eslesmeId) -> QCoro::Task<void> {
    if (QPointer<IletisimServisi> s = IletisimServisi::ornek()) {
      auto iptal = s->eslesmeIptalGeldi(eslesmeId);
      co_await iptal;
    }
  };
  // As with the cancel above, an outcome that arrives when there is no service is dropped.
  k.gidenSonuc = [](QString hedef, QString sonuc) -> QCoro::Task<void> {
    if (QPointer<IletisimServisi> s = IletisimServisi::ornek()) {
      auto yaz = s->gidenEslesmeSonucu(hedef, sonuc);
      co_await yaz;
    }
  };
  return k;
}

void iletisimEslesmeYanitlariniBagla(InternetEslesmeIsleyicisi *isleyici) {
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s || !isleyici)
    return;
  // The root view owns the handler while the service belongs to the application, so the handler
  // can go first. An accept after that answers false.
  QPointer<InternetEslesmeIsleyicisi> i(isleyici);
  s->eslesmeIstegiKabul = [i](GelenEslesmeIstegi istek, QString ad) -> QCoro::Task<bool> {
    if (!i)
      co_return false;
    auto kabul = i->eslesmeIstegiKabulEt(istek, ad);
    co_return co_await kabul;
  };
  s->eslesmeReddet = [](QString eslesmeId) {
    if (!internetEslesme)
      return;
    // The hook itself returns at once and the refusal is sent in the background. The id is passed
    // as a parameter, which the coroutine frame keeps; a capture would die with the temporary
    // lambda.
    arkaPlandaBaslat(
        [](QString id) -> QCoro::Task<void> {
          if (!internetEslesme)
            co_return;
          auto yanit = internetEslesme->eslesmeYanitVer(id, false);
          co_await yanit;
        }(eslesmeId),
        kBilesen);
  };
  s->eslesmeGeriCekKancasi = [](QString hedef) {
    if (internetEslesme)
      internetEslesme->eslesmeIptal(hedef);
  };
}

} // namespace kavilo
