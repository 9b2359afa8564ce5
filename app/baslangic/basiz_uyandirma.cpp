/*
 * Keeps a temporary, windowless set of services up so that peers can pull data, then takes it down
 * again. basizUyandirmaCalistir loads the settings, takes the single-instance port, builds the
 * services on one another and publishes them through the program's globals. It then waits in
 * basiz::dongu until peers have been away long enough, the time limit is reached or a QUIT
 * arrives. An error while building or serving leads to the same teardown as a normal end: sync and
 * pairing are stopped, then the objects are released in reverse order, with the port last.
 */
#include "baslangic/basiz_uyandirma.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDebug>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

void yaz(const QString &metin) { qInfo().noquote() << u"Başsız uyandırma: "_s + metin; }

bool calisiyor = false;

} // namespace

QCoro::Task<qint64> basiz::dongu(std::function<bool()> bagliVar, std::function<bool()> dur) {
  // Time is counted in sleep steps, not read from a clock. With 3,000 ms steps, 14 quiet polls
  // make 42,000, which does not exceed 44,000; the 15th makes 45,000 and ends the loop. One poll
  // that finds a peer sets the quiet time back to 0. With peers always present the loop ends after
  // 100 steps.
  qint64 gecen = 0, sessiz = 0;
  while (gecen < kEnCokMs && !dur()) {
    co_await bekle(kYoklamaMs);
    // Asked again after the sleep, so a stop that came during the wait ends the loop without
    // another poll; that last step is not added to the result.
    if (dur())
      break;
    sessiz = bagliVar() ? 0 : sessiz + kYoklamaMs;
    gecen += kYoklamaMs;
    if (sessiz > kSessizSinirMs)
      break;
  }
  co_return gecen;
}

QCoro::Task<void> basizUyandirmaCalistir() {
  if (calisiyor)
    co_return;
  // Set before the first co_await, so a second call made while this one is suspended sees it and
  // returns.
  calisiyor = true;
  // Clears the flag on every way out: the early return, the normal end and the rethrow. Declared
  // before the other locals, it is destroyed after them, so a new run cannot begin while they
  // still exist.
  struct Bayrak {
    ~Bayrak() { calisiyor = false; }
  } bayrak;

  auto tercihler = std::make_unique<TercihDeposu>(TercihDeposu::varsayilanYol());
  auto ayarYukle = AyarlarServisi::yukle(*tercihler);
  std::unique_ptr<AyarlarServisi> ayarlarServisi = co_await std::move(ayarYukle);
  if (!ayarlarServisi->kurulumTamam() || !ayarlarServisi->hesapVar() || ayarlarServisi->sozlesmeKabulSurumu() <= 5) {
    yaz(u"kurulum, hesap ya da sözleşme yok → çalışmıyor."_s);
    co_return;
  }
  ayarlar = ayarlarServisi.get();

  // The port first: a window that starts now finds this run and takes over.
  bool durdur = false;
  TekilSunucu::Secenekler secenek;
  secenek.basiz = true;
  // The callback writes to a local of this coroutine, so the port must be released before the
  // frame ends. The loop notices the flag only after its current sleep, up to 3 s later.
  secenek.cikis = [&durdur] {
    yaz(u"QUIT → pencere devralıyor."_s);
    durdur = true;
  };
  auto port = std::make_unique<TekilSunucu>(secenek);
  if (!port->dinle(TekilCalismaServisi::port()))
    yaz(u"tekil port alınamadı → port tutulmadan çalışıyor."_s);
  TekilCalismaServisi::mesajPortlari[QString::fromLatin1(TekilCalismaServisi::kUyandirmaPortu)] =
      [](const QJsonObject &) { yaz(u"zaten çalışıyor → yeni uyandırma yok sayıldı."_s); };

  // What the run builds, declared before it is built: an error anywhere stops what was
  // started, in reverse order, clears the globals and only then goes to the caller.
  std::unique_ptr<Veritabani> veritabani;
  std::unique_ptr<KucukResimServisi> kucukResim;
  std::unique_ptr<IndeksleyiciServisi> indeks;
  std::unique_ptr<LanAgServisi> lan;
  std::unique_ptr<GizliDepo> gizli;
  std::unique_ptr<InternetEslesmeServisi> eslesme;
  std::unique_ptr<SenkronSinyalYolu> sinyalYolu;
  std::unique_ptr<InternetSenkronServisi> senkron;
  // Each flag is set just before its start call, so a start that throws halfway is still stopped,
  // while a service that was built but never started is only released.
  bool eslesmeBasladi = false, senkronBasladi = false;
  std::exception_ptr hata;
  try {
    auto dil = AppL10n::baslat(*tercihler);
    co_await std::move(dil);
    yaz(u"çekirdek kuruluyor"_s);
    veritabani = std::make_unique<Veritabani>();
    db = veritabani.get();
    kucukResim = std::make_unique<KucukResimServisi>();
    indeks = std::make_unique<IndeksleyiciServisi>(*db, *tercihler, kucukResim.get(), IndeksleyiciBaglantilari{});
    indeksleyici = indeks.get();
    lan = std::make_unique<LanAgServisi>();
    lanAg = lan.get();
    auto donanimGorevi = DonanimKimlikServisi::al();
    const QString donanim = co_await std::move(donanimGorevi);
    gizli = std::make_unique<GizliDepo>();
    eslesme = std::make_unique<InternetEslesmeServisi>(ayarlar->cihazAdi(), ayarlar->cihazId(), donanim,
                                                       ayarlar->kullaniciAdi(), ayarlar->kullaniciId(),
                                                       ayarlar->cihazTipi(), *tercihler, *gizli);
    internetEslesme = eslesme.get();
    sinyalYolu = eslesmeSinyalYolu(*eslesme);
    InternetSenkronServisi::Bagimliliklar bag;
    bag.sinyal = sinyalYolu.get();
    bag.fabrika = &webrtcBaglantiFabrikasi();
    // The hooks below hold plain pointers to objects this function owns, not the globals, which
    // teardown clears. They stay valid because senkron is released before eslesme, kucukResim and
    // veritabani; keep that order when adding a hook.
    Veritabani *v = db;
    bag.cihazGetir = [v](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      auto satir = v->cihazlar().cihazGetir(id);
      co_return co_await std::move(satir);
    };
    bag.stunAdresleri = tercihler->metinListesi(u"stun_sunuculari"_s).value_or(QStringList());
    //   What peers pull while the run lasts: the index, files, thumbnails and medium
    //   images from this database, with the access log's rows and the traffic report.
    bag.db = db;
    bag.ayarlar = ayarlar;
    bag.kancalar = lanSunucuKancalari(AktarimKuyrugu::ornek, IletisimLogServisi::instance, db);
    bag.ortaUret = [k = kucukResim.get()](QString yol, QString uuid) -> QCoro::Task<QString> {
      QCoro::Task<QString> uretim = k->ortaUret(std::move(yol), std::move(uuid));
      co_return co_await std::move(uretim);
    };
    bag.transferBildir = [e = eslesme.get()](qint64 bayt, QString yon) { e->transferBildir(bayt, yon); };
    senkron = std::make_unique<InternetSenkronServisi>(bag);
    senkron->basizMod = true;
    internetSenkron = senkron.get();

    eslesmeBasladi = true;
    auto baslat = eslesme->baslat();
    co_await std::move(baslat);
    senkronBasladi = true;
    senkron->baslat();
    InternetSenkronServisi *s = senkron.get();
    auto donguGorevi = basiz::dongu([s] { return s->sunucuOturumSayisi() > 0; }, [&durdur] { return durdur; });
    const qint64 gecen = co_await std::move(donguGorevi);
    yaz(u"kapanıyor (%1 s)"_s.arg(gecen / 1000));
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the error is kept here and the stops that
    // must be awaited run after the block.
    hata = std::current_exception();
    yaz(u"hata → başlatılanlar durduruluyor."_s);
  }

  TekilCalismaServisi::mesajPortlari.erase(QString::fromLatin1(TekilCalismaServisi::kUyandirmaPortu));
  // Stopping is not allowed to hide the run's own error, nor to leave the rest running.
  if (senkron && senkronBasladi) {
    try {
      auto senkronDur = senkron->durdur();
      co_await std::move(senkronDur);
    } catch (const std::exception &e) {
      yaz(u"internet senkronu durdurulamadı: "_s + QString::fromUtf8(e.what()));
    }
  }
  if (eslesme && eslesmeBasladi) {
    try {
      auto eslesmeDur = eslesme->durdur();
      co_await std::move(eslesmeDur);
    } catch (const std::exception &e) {
      yaz(u"sinyal istemcisi durdurulamadı: "_s + QString::fromUtf8(e.what()));
    }
  }
  internetSenkron = nullptr;
  senkron.reset();
  sinyalYolu.reset();
  internetEslesme = nullptr;
  eslesme.reset();
  gizli.reset();
  lanAg = nullptr;
  lan.reset();
  indeksleyici = nullptr;
  indeks.reset();
  kucukResim.reset();
  db = nullptr;
  veritabani.reset(); // the database is closed here, before the port is given up
  ayarlar = nullptr;
  ayarlarServisi.reset();
  tercihler.reset();
  port.reset();
  if (hata)
    std::rethrow_exception(hata);
  yaz(u"bitti"_s);
}

} // namespace kavilo
