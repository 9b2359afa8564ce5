/*
 * Watches on the device table, the sync settings, the schedule and the client's connections all
 * lead to yedekPlanla, which restarts one delay timer. When that fires, yedekle has anlikGoruntu
 * collect rows, pending entries and schedule, lets a worker encode them, and hands the text to the
 * client if it changed. The restore marks sit in one process-wide struct, mirrored to the
 * preferences, and hold backups back while a restore is due. baslat has to come first: it loads
 * the stored state, then subscribes and starts the timers that drive restore attempts.
 */
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/sirali_json.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kavilo {

namespace {

struct Isaretler {
  bool gerekli = false;
  bool sadeceKendi = false;
  qint64 baslangicMs = 0;
};

// A function-local static, apart from the instance, lets the static mark methods work before
// ornek() or baslat has been called.
Isaretler &_isaretler() {
  static Isaretler d;
  return d;
}

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("EslesmeAyarYedek: ") + metin; }

TercihDeposu *_depo() {
  // Without the settings service the callers still change the marks in memory, so a restore works
  // in this process but is forgotten at its end.
  if (ayarlar)
    return &ayarlar->depo();
  birKezYaz(QStringLiteral("EslesmeAyarYedek/depo"),
            QStringLiteral("EslesmeAyarYedek: ayarlar yok → geri yükleme işaretleri yalnız bellekte."));
  return nullptr;
}

// The writes run on; a failure is only logged by the store.
void _yaz(QCoro::Task<bool> yazim) {
  // The task is passed as a parameter, not captured: a coroutine's parameters live in its frame,
  // while captures would die with this temporary lambda at the first suspension. The wrapper also
  // drops the bool result.
  arkaPlandaBaslat(
      [](QCoro::Task<bool> y) -> QCoro::Task<void> { co_await std::move(y); }(std::move(yazim)),
      QStringLiteral("EslesmeAyarYedek"));
}

std::unique_ptr<EslesmeAyarYedekServisi> &_ornekYeri() {
  static std::unique_ptr<EslesmeAyarYedekServisi> o;
  return o;
}

QByteArray _sikisik(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

EslesmeAyarYedekServisi::EslesmeAyarYedekServisi() = default;

// Coroutines holding a copy of this shared flag can still read it after the members are gone, and
// stop before touching them.
EslesmeAyarYedekServisi::~EslesmeAyarYedekServisi() { *canli_ = false; }

EslesmeAyarYedekServisi &EslesmeAyarYedekServisi::ornek() {
  std::unique_ptr<EslesmeAyarYedekServisi> &o = _ornekYeri();
  if (!o)
    o.reset(new EslesmeAyarYedekServisi());
  return *o;
}

void EslesmeAyarYedekServisi::testIcinSifirla() {
  _ornekYeri().reset();
  // The marks live outside the instance, so destroying it does not clear them.
  _isaretler() = Isaretler{};
}

// ---- Restore marks ---------------------------------------------------------------------

void EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle() {
  Isaretler &d = _isaretler();
  d.gerekli = true;
  // Resets the scope to every device but leaves the start time alone; geriYuklemeKapsami sets
  // that, so it belongs after this call.
  d.sadeceKendi = false;
  if (TercihDeposu *depo = _depo()) {
    _yaz(depo->mantiksalYaz(QStringLiteral("eslesme_geri_yukleme_gerekli"), true));
    _yaz(depo->mantiksalYaz(QStringLiteral("eslesme_geri_yukleme_sadece_kendi"), false));
  }
}

void EslesmeAyarYedekServisi::geriYuklemeKapsami(bool sadeceKendi) {
  Isaretler &d = _isaretler();
  d.sadeceKendi = sadeceKendi;
  // Start 0 means no group restore, which grupGeriAlmaAcik tests with its "> 0" check.
  d.baslangicMs = sadeceKendi ? 0 : saat().simdiMs();
  if (TercihDeposu *depo = _depo()) {
    _yaz(depo->mantiksalYaz(QStringLiteral("eslesme_geri_yukleme_sadece_kendi"), sadeceKendi));
    _yaz(depo->tamsayiYaz(QStringLiteral("eslesme_geri_yukleme_baslangic"), d.baslangicMs));
  }
}

void EslesmeAyarYedekServisi::gerekliKaldir() {
  // Scope and start time stay as they are, so the 14-day group window goes on after the restore
  // itself is done.
  _isaretler().gerekli = false;
  if (TercihDeposu *depo = _depo())
    _yaz(depo->mantiksalYaz(QStringLiteral("eslesme_geri_yukleme_gerekli"), false));
}

bool EslesmeAyarYedekServisi::geriYuklemeGerekli() { return _isaretler().gerekli; }
bool EslesmeAyarYedekServisi::sadeceKendi() { return _isaretler().sadeceKendi; }
qint64 EslesmeAyarYedekServisi::baslangicMs() { return _isaretler().baslangicMs; }

bool EslesmeAyarYedekServisi::grupGeriAlmaAcik() const {
  const Isaretler &d = _isaretler();
  // The end is exclusive: with start 1'000'000'000 the window is open at 2'209'599'999 and closed
  // at 2'209'600'000. A clock set back before the start gives a negative difference, which still
  // counts as open.
  return !d.sadeceKendi && d.baslangicMs > 0 && saat().simdiMs() - d.baslangicMs < kGrupPenceresiMs;
}

// ---- Start -------------------------------------------------------------------------------

void EslesmeAyarYedekServisi::durumuOku() {
  // Reads the pointer directly instead of through _depo(), so a missing store writes no log line
  // here and the marks in memory remain untouched.
  TercihDeposu *depo = ayarlar ? &ayarlar->depo() : nullptr;
  if (!depo)
    return;
  Isaretler &d = _isaretler();
  // A key that was never stored reads as false or 0, which means no restore due and a closed group
  // window.
  d.gerekli = depo->mantiksal(QStringLiteral("eslesme_geri_yukleme_gerekli")).value_or(false);
  d.sadeceKendi = depo->mantiksal(QStringLiteral("eslesme_geri_yukleme_sadece_kendi")).value_or(false);
  d.baslangicMs = depo->tamsayi(QStringLiteral("eslesme_geri_yukleme_baslangic")).value_or(0);
  if (const std::optional<QString> metin = depo->metin(QStringLiteral("eslesme_geri_yukleme_bekleyen"))) {
    QJsonParseError hata;
    const QJsonDocument belge = QJsonDocument::fromJson(metin->toUtf8(), &hata);
    if (hata.error != QJsonParseError::NoError || !belge.isObject()) {
      _kaydet(QStringLiteral("yerel durum okunamadı: ") +
              (hata.error != QJsonParseError::NoError ? hata.errorString() : QStringLiteral("nesne değil")));
      return;
    }
    const QJsonObject o = belge.object();
    for (auto it = o.begin(); it != o.end(); ++it)
      if (it->isObject())
        bekleyenKoy(it.key(), it->toObject());
    // Their folders are offered again once the root view asks.
    klasorCozumuGerekli_ = !bekleyenler_.isEmpty();
  }
  for (const QString &yol :
       depo->metinListesi(QStringLiteral("eslesme_geri_yukleme_reddedilen")).value_or(QStringList()))
    if (!reddedilenler_.contains(yol)) {
      // The set answers lookups and the list keeps the order. Both are filled together behind the
      // contains check, so a path stored twice ends up once in each.
      reddedilenler_.insert(yol);
      reddedilenSirasi_ << yol;
    }
}

void EslesmeAyarYedekServisi::baslat(Veritabani &db, InternetEslesmeServisi *sinyal,
                                     std::function<void()> klasorEklendi) {
  // db_ doubles as the "started" flag; a second pass would subscribe every watch again.
  if (db_)
    return;
  db_ = &db;
  sinyal_ = sinyal;
  klasorEklendi_ = std::move(klasorEklendi);
  baglam_ = std::make_unique<QObject>();
  // Has to run before the check for the first attempt below, which depends on the loaded marks and
  // pending entries.
  durumuOku();
  QObject *b = baglam_.get();
  abonelikler_.push_back(db.cihazlar().senkronAyarlariIzle().dinle(b, [this](const auto &) { yedekPlanla(); }));
  abonelikler_.push_back(db.cihazlar().cihazlarIzle().dinle(b, [this](const auto &) { yedekPlanla(); }));
  // The client may be null; yedekle then returns at once. A new connection plans a backup because
  // a text that could not be written offline was not recorded as sent.
  if (sinyal_)
    abonelikler_.push_back(sinyal_->baglantiKuruldu().dinle(b, [this](const auto &) { yedekPlanla(); }));
  abonelikler_.push_back(SenkronZamanlamaServisi::wifiSikligi().dinle(b, [this](const auto &) { yedekPlanla(); }));
  abonelikler_.push_back(SenkronZamanlamaServisi::mobilSikligi().dinle(b, [this](const auto &) { yedekPlanla(); }));
  abonelikler_.push_back(SenkronZamanlamaServisi::wifiSaat().dinle(b, [this](const auto &) { yedekPlanla(); }));
  abonelikler_.push_back(SenkronZamanlamaServisi::mobilSaat().dinle(b, [this](const auto &) { yedekPlanla(); }));
  turZamanlayici_ = saat().zamanlayiciYap();
  turZamanlayici_->baslat(kTurAraligiMs, true, [this] { turZamani(); });
  // Work left from an earlier run gets a try after 12 s instead of waiting for the 180 s round.
  if (geriYuklemeGerekli() || !bekleyenler_.isEmpty()) {
    ilkZamanlayici_ = saat().zamanlayiciYap();
    // The state is tested again when the timer fires, since the restore may have finished or the
    // pending entries may have gone in the meantime.
    ilkZamanlayici_->baslat(kIlkDenemeMs, false, [this] {
      if (geriYuklemeGerekli())
        arkaPlandaBaslat(geriYuklemeTuru(), QStringLiteral("EslesmeAyarYedek"));
      else if (!bekleyenler_.isEmpty())
        arkaPlandaBaslat(bekleyenleriDene(), QStringLiteral("EslesmeAyarYedek"));
    });
  }
  // Falls due 15 s from now, after the 12 s attempt, so a restore that is quick enough has already
  // cleared its mark.
  yedekPlanla();
}

QCoro::Task<void> EslesmeAyarYedekServisi::geriYuklemeTuru() {
  // The result is dropped on purpose: the mark and the pending entries decide what the next round
  // does.
  auto g = geriYuklemeBaslat();
  co_await g;
}

void EslesmeAyarYedekServisi::turZamani() {
  // A due restore goes first, because it is what supplies the pending entries that the other
  // branch retries.
  if (geriYuklemeGerekli())
    arkaPlandaBaslat(geriYuklemeTuru(), QStringLiteral("EslesmeAyarYedek"));
  else
    arkaPlandaBaslat(bekleyenleriDene(), QStringLiteral("EslesmeAyarYedek"));
}

// ---- Backup ------------------------------------------------------------------------------

void EslesmeAyarYedekServisi::yedekPlanla() {
  ++planlamaSayisi_;
  if (!yedekZamanlayici_)
    yedekZamanlayici_ = saat().zamanlayiciYap();
  // Stopping and restarting merges a burst into one backup: changes at 0, 5 and 14 s give a single
  // run at 29 s. Changes that keep coming less than 15 s apart keep pushing it back.
  yedekZamanlayici_->durdur();
  yedekZamanlayici_->baslat(kYedekGecikmeMs, false,
                            [this] { arkaPlandaBaslat(yedekle(), QStringLiteral("EslesmeAyarYedek")); });
}

QJsonObject EslesmeAyarYedekServisi::zamanlamaNesnesi() {
  using namespace senkron_zamanlama_bicim;
  // Reads the live schedule values, so it belongs on the UI thread; anlikGoruntu calls it before
  // handing work to the worker.
  return {{QStringLiteral("wifi"), siklikAdi(SenkronZamanlamaServisi::wifiSikligi().deger())},
          {QStringLiteral("mobil"), siklikAdi(SenkronZamanlamaServisi::mobilSikligi().deger())},
          {QStringLiteral("wifiSaat"), dakikaSaatten(SenkronZamanlamaServisi::wifiSaat().deger())},
          {QStringLiteral("mobilSaat"), dakikaSaatten(SenkronZamanlamaServisi::mobilSaat().deger())}};
}

namespace {

// "zamanlama" in its own key order.
SiraliJson _zamanlamaSirali(const QJsonObject &z) {
  // QJsonObject keeps its keys sorted (mobil, mobilSaat, wifi, wifiSaat), so the wanted order has
  // to be written out here. A missing value becomes an empty text or 0.
  SiraliJson o = SiraliJson::nesne();
  o.ekle(QStringLiteral("wifi"), SiraliJson::metin(z.value(QStringLiteral("wifi")).toString()));
  o.ekle(QStringLiteral("mobil"), SiraliJson::metin(z.value(QStringLiteral("mobil")).toString()));
  o.ekle(QStringLiteral("wifiSaat"), SiraliJson::sayi(z.value(QStringLiteral("wifiSaat")).toInteger()));
  o.ekle(QStringLiteral("mobilSaat"), SiraliJson::sayi(z.value(QStringLiteral("mobilSaat")).toInteger()));
  return o;
}

} // namespace

// The snapshot's text: "surum", "esler" (devices in the rows' order, then pending
// entries as they came), "zamanlama"; each device entry and folder entry in its own key
// order, folder entries by the character codes of their paths.
QByteArray EslesmeAyarYedekServisi::anlikGoruntuOlustur(
    const std::vector<Cihaz> &cihazlar, const std::vector<Klasor> &klasorler, const std::vector<SenkronAyari> &ayarlar,
    const std::vector<std::pair<QString, QJsonObject>> &bekleyenler, const QJsonObject &zamanlama) {
  // The map points into `klasorler`, which must not change while it is in use. The function
  // touches no members, which is what lets it run on a worker.
  QHash<qint64, const Klasor *> klasorHaritasi;
  for (const Klasor &k : klasorler)
    klasorHaritasi.insert(k.id, &k);
  SiraliJson esler = SiraliJson::nesne();
  QSet<QString> yazilan;
  for (const Cihaz &c : cihazlar) {
    // Left out are devices without a trust token, broken pairings and repeated ids, where the
    // first row wins. A device skipped for its token or pairing is not in `yazilan`, so a pending
    // entry for it is still written below.
    if (c.guvenToken.isEmpty() || c.eslesmeKoptu || yazilan.contains(c.cihazId))
      continue;
    std::vector<std::pair<QString, SiraliJson>> girisler;
    for (const SenkronAyari &a : ayarlar) {
      // Settings not tied to a folder are skipped, as are those whose folder row no longer exists.
      // The whole list is scanned for each device: 100 devices with 10'000 settings make 1'000'000
      // comparisons.
      if (a.cihazId != c.cihazId || !a.klasorId)
        continue;
      const Klasor *k = klasorHaritasi.value(*a.klasorId);
      if (!k)
        continue;
      SiraliJson g = SiraliJson::nesne();
      g.ekle(QStringLiteral("yol"), SiraliJson::metin(k->yol))
          .ekle(QStringLiteral("tur"), SiraliJson::metin(k->tur))
          .ekle(QStringLiteral("senkronTuru"), SiraliJson::metin(a.senkronTuru))
          .ekle(QStringLiteral("izinTuru"), SiraliJson::metin(a.izinTuru))
          .ekle(QStringLiteral("otomatikYedek"), SiraliJson::mantiksal(a.otomatikYedek))
          .ekle(QStringLiteral("sadeceWifi"), SiraliJson::mantiksal(a.sadeceWifi));
      girisler.emplace_back(k->yol, std::move(g));
    }
    // Compares UTF-16 code units without any locale, so "/B" sorts before "/a" on each system.
    // Equal paths keep the order of their settings rows.
    std::stable_sort(girisler.begin(), girisler.end(), [](const auto &x, const auto &y) {
      return QStringView(x.first).compare(QStringView(y.first), Qt::CaseSensitive) < 0;
    });
    SiraliJson dizi = SiraliJson::dizi();
    for (auto &g : girisler)
      dizi.ekle(std::move(g.second));
    SiraliJson e = SiraliJson::nesne();
    e.ekle(QStringLiteral("ad"), SiraliJson::metin(c.ad))
        .ekle(QStringLiteral("kullaniciId"), SiraliJson::metin(c.kullaniciId))
        .ekle(QStringLiteral("kullaniciAdi"), SiraliJson::metin(c.kullaniciAdi))
        .ekle(QStringLiteral("platform"), SiraliJson::metin(c.platform))
        .ekle(QStringLiteral("katman"), SiraliJson::sayi(c.katman))
        .ekle(QStringLiteral("otomatikOnay"), SiraliJson::mantiksal(c.otomatikOnay))
        .ekle(QStringLiteral("kategoriler"), SiraliJson::metin(c.sonSecilenKategoriler))
        .ekle(QStringLiteral("klasorler"), std::move(dizi));
    esler.ekle(c.cihazId, std::move(e));
    yazilan.insert(c.cihazId);
  }
  // Without the pending entries a backup would lose the devices still waiting to pair. A real row
  // takes precedence over a pending entry with the same id.
  for (const auto &[id, giris] : bekleyenler)
    if (!yazilan.contains(id)) {
      // The entry goes in as received, including fields this code does not know, instead of being
      // rebuilt field by field.
      esler.ekle(id, SiraliJson::ham(_sikisik(giris)));
      yazilan.insert(id);
    }
  SiraliJson kok = SiraliJson::nesne();
  kok.ekle(QStringLiteral("surum"), SiraliJson::sayi(1))
      .ekle(QStringLiteral("esler"), std::move(esler))
      .ekle(QStringLiteral("zamanlama"), _zamanlamaSirali(zamanlama));
  return kok.sikisik();
}

QCoro::Task<QByteArray> EslesmeAyarYedekServisi::anlikGoruntu() {
  KAVILO_ASSERT(db_, co_return QByteArray{});
  auto klasorGetir = db_->klasorler().tumKlasorler();
  std::vector<Klasor> klasorler = co_await klasorGetir;
  auto ayarGetir = db_->cihazlar().senkronAyarlariGetir();
  // This local hides the global `ayarlar` service used by _depo for the rest of the function.
  std::vector<SenkronAyari> ayarlar = co_await ayarGetir;
  auto cihazGetir = db_->cihazlar().cihazlarEklemeSirasiyla();
  std::vector<Cihaz> cihazlar = co_await cihazGetir;
  // Copied after the last query and before the worker starts, so the worker never reads members
  // that the UI thread may change.
  std::vector<std::pair<QString, QJsonObject>> bekleyen;
  for (const QString &id : std::as_const(bekleyenSirasi_))
    bekleyen.emplace_back(id, bekleyenler_.value(id));
  // Built and encoded on a worker: 100 devices of 100 folders take tens of ms. The rows
  // move there (a copy of 10 000 settings alone holds the UI loop for several ms).
  auto yap = isciyeVer([cihazlar = std::move(cihazlar), klasorler = std::move(klasorler), ayarlar = std::move(ayarlar),
                        bekleyen = std::move(bekleyen), zamanlama = zamanlamaNesnesi()] {
    return anlikGoruntuOlustur(cihazlar, klasorler, ayarlar, bekleyen, zamanlama);
  });
  co_return co_await yap;
}

QCoro::Task<void> EslesmeAyarYedekServisi::yedekle() {
  // While a restore is due this installation lacks the old pairings, and its snapshot would hand
  // the server a poorer state than the one to be restored.
  if (!db_ || !sinyal_ || geriYuklemeGerekli())
    co_return;
  QByteArray metin;
  // Taken before the first suspension, because afterwards `this` may be gone and canli_ with it.
  const std::shared_ptr<bool> canli = canli_;
  try {
    auto yap = anlikGoruntu();
    metin = co_await yap;
    if (!*canli)
      co_return;
  } catch (const std::exception &e) {
    _kaydet(QStringLiteral("yedek hazırlanamadı: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  const QString yazi = QString::fromUtf8(metin);
  if (sonYedekJson_ && *sonYedekJson_ == yazi)
    co_return;
  // The size is in UTF-8 bytes and the limit itself still passes: 1'048'576 is sent, 1'048'577 is
  // not.
  if (metin.size() > kYedekSiniri) {
    if (!sonBuyukJson_ || *sonBuyukJson_ != yazi)
      _kaydet(QStringLiteral("yedek 1 MiB üstü (%1 bayt), gönderilmedi.").arg(metin.size()));
    // Kept apart from sonYedekJson_, which must hold only text that was really written; this one
    // just stops the log line from repeating for the same content.
    sonBuyukJson_ = yazi;
    co_return;
  }
  // Counted as sent only when written on an open connection; otherwise the same text
  // goes at the next connection (its watch plans a backup).
  if (sinyal_->eslesmeAyarYedekle(QJsonDocument::fromJson(metin).object())) {
    sonYedekJson_ = yazi;
    ++gonderimSayisi_;
  }
}

} // namespace kavilo
