// The pulling side of InternetSenkronServisi: the index pull and merge, the client
// operations of the listings, the per-device queue, the relayed trigger and delete
// notices it sends, and the automatic sync of the user's own devices.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/saat.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/lan/indeks_birlestirme.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/profil_senkron_servisi.h"
#include "servisler/senkron/senkron_hazirlik.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace im = internet_mesaj;
namespace ls = lan_senkron;

namespace {

// Only the index pull looks at this limit; the other requests go out even right after a refusal.
// The comparison is strict: with a refusal at 0 ms, a pull at 89,999 ms is skipped and one at
// 90,000 ms goes out.
constexpr qint64 kAuthRedSogumaMs = 90'000;
// The limit handed over with each request for its answer, an index or a listing alike. Borrowing
// and authorising the channel come before it and are not counted in it.
constexpr qint64 kIstekSuresiMs = 20'000;
constexpr qint64 kIlkOtomatikMs = 8'000;
// 45 minutes between the periodic rounds (45 × 60 × 1000 ms).
constexpr qint64 kOtomatikAralikMs = 2'700'000;
// The least time between two syncs of one device that are started by its coming online. The
// periodic rounds neither look at it nor set it.
constexpr qint64 kCevrimiciSenkronAraligiMs = 60'000;

QString onek(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

// Gives a borrowed channel back when the operation's frame ends, on every path.
struct KanalIadesi {
  // Both pointers are guarded, because the pool or the channel can go while the operation is
  // suspended; birak then has nothing to give back.
  QPointer<IstemciKanallari> havuz;
  QString peer;
  QPointer<WebrtcVeriKanali> kanal;
  std::shared_ptr<bool> canli;
  // May be called early and again by the destructor. The first call clears `kanal`, so the channel
  // goes back to the pool once and not a second time while another operation may have borrowed it.
  void birak() {
    if (*canli && havuz && kanal)
      havuz->geriVer(peer, kanal.data());
    kanal.clear();
  }
  ~KanalIadesi() { birak(); }
};

// The start of every request here: an object with its "tip" first. The callers add their own
// fields after it, and a request without fields is sent as it is.
SiraliJson yalnizTip(const QString &tip) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(u"tip"_s, SiraliJson::metin(tip));
  return j;
}

// The answer on the bytes, read on a worker: none when it is no index answer; the
// reader's error as text.
struct IndeksCozumu {
  std::optional<ls::IndeksYaniti> yanit;
  QString hata;
};

} // namespace

// A function given in the connections decides when there is one; only without it is the LAN
// service asked.
bool InternetSenkronServisi::lanUzerindeMi(const QString &cihazId) const {
  return b_.lanUzerindeMi ? b_.lanUzerindeMi(cihazId) : LanAgServisi::cihazLanUzerindeMi(cihazId);
}

// ------------------------------------------------------------------ channels

QCoro::Task<WebrtcVeriKanali *> InternetSenkronServisi::istemciKanali(QString cihazId, QString guvenToken,
                                                                      KanalOduncu odunc) {
  // A copy of the shared flag lives in the coroutine's frame, so it can still be read after a
  // suspension when the service itself may be gone. It is tested after a co_await before any
  // member is touched.
  auto canli = canli_;
  QCoro::Task<WebrtcVeriKanali *> alim = istemci_->oduncAl(cihazId, odunc);
  // Held as a guarded pointer because the channel can be destroyed while the authorisation is
  // awaited; `k` is then null and is tested again below.
  QPointer<WebrtcVeriKanali> k = co_await std::move(alim);
  if (!*canli || !k)
    co_return nullptr;
  QCoro::Task<bool> sagla = istemci_->yetkiliMiSagla(cihazId, k.data(), guvenToken);
  const bool yetkili = co_await std::move(sagla);
  if (!*canli)
    co_return nullptr;
  // The caller gets null on a refusal and so has nothing to give back; a channel that still lives
  // must return to the pool here, or it would stay borrowed.
  if (!yetkili || !k) {
    if (k)
      istemci_->geriVer(cihazId, k.data());
    qInfo().noquote() << onek(cihazId) + u"auth reddedildi/zaman aşımı."_s;
    co_return nullptr;
  }
  // On success the loan passes to the caller, who must end it; the callers here put the pointer
  // into a KanalIadesi at once.
  co_return k.data();
}

// One question and one answer on a borrowed, authorised channel. Nothing comes back when no
// channel could be had. The type of the answer is not checked here, so each caller compares "tip"
// itself before it reads a field.
QCoro::Task<std::optional<QJsonObject>> InternetSenkronServisi::basitIstek(QString cihazId, QString guvenToken,
                                                                           KanalOduncu odunc, SiraliJson istek,
                                                                           QString tip) {
  auto canli = canli_;
  QCoro::Task<WebrtcVeriKanali *> alim = istemciKanali(cihazId, guvenToken, odunc);
  WebrtcVeriKanali *k = co_await std::move(alim);
  if (!*canli || k == nullptr)
    co_return std::nullopt;
  // Declared before the question, so it is destroyed after it: the channel goes back only when the
  // request's task has ended, also when that task throws.
  KanalIadesi iade{istemci_.get(), cihazId, k, canli_};
  QCoro::Task<std::optional<QJsonObject>> soru =
      istemci_->istekGonderVeYanitBekle(cihazId, k, std::move(istek), tip, kIstekSuresiMs);
  co_return co_await std::move(soru);
}

// ------------------------------------------------------------------ the index pull

QCoro::Task<std::optional<QStringList>>
InternetSenkronServisi::indexIstekVeKarsilastir(QString cihazId, QString guvenToken, bool tamZorla) {
  auto canli = canli_;
  // A device that refused the authorisation a short while ago is not asked again yet, and no
  // channel is borrowed for it. The result is nothing, the same as for a failed pull.
  if (const std::optional<qint64> red = istemci_->authRedZamani(cihazId);
      red && saat().simdiMs() - *red < kAuthRedSogumaMs) {
    qInfo().noquote() << onek(cihazId) +
                             u"yakında auth reddi oldu — index isteği soğuma süresi dolana kadar atlandı."_s;
    co_return std::nullopt;
  }
  const KanalOduncu odunc{true, true, {}};
  QCoro::Task<WebrtcVeriKanali *> alim = istemci_->oduncAl(cihazId, odunc);
  QPointer<WebrtcVeriKanali> k = co_await std::move(alim);
  if (!*canli)
    co_return std::nullopt;
  if (!k) {
    qInfo().noquote() << onek(cihazId) + u"(istemci) kanal kurulamadı, indexYenile iptal."_s;
    co_return std::nullopt;
  }
  // From here on every exit gives the channel back, so the refusal below needs no geriVer of its
  // own, unlike in istemciKanali.
  KanalIadesi iade{istemci_.get(), cihazId, k, canli_};
  QCoro::Task<bool> sagla = istemci_->yetkiliMiSagla(cihazId, k.data(), guvenToken);
  const bool yetkili = co_await std::move(sagla);
  if (!*canli)
    co_return std::nullopt;
  if (!yetkili || !k) {
    qInfo().noquote() << onek(cihazId) + u"auth reddedildi/zaman aşımı."_s;
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<Cihaz>> okuma = b_.cihazGetir(cihazId);
  const std::optional<Cihaz> satir = co_await std::move(okuma);
  if (!*canli || !k)
    co_return std::nullopt;
  // 0 asks for the whole index, any other value for what changed since that stamp. A stored stamp
  // of 5000 is sent as 5000, but as 0 when a whole index is forced. A device without a row also
  // asks from 0, and the order of the test keeps `satir` from being read when it is empty.
  const qint64 sinceMs = tamZorla || !satir ? 0 : satir->indeksDamgasi;
  SiraliJson istek = yalnizTip(u"index_istek"_s);
  istek.ekle(u"sinceMs"_s, SiraliJson::sayi(sinceMs));
  // Counts the requests as they are sent, whether or not an answer comes.
  ++gidenIndeksIstekleri_;
  // The answer is taken as raw bytes, not as a parsed object, so that even the parsing of a large
  // index can be left to the worker.
  QCoro::Task<std::optional<QByteArray>> soru =
      istemci_->istekGonderVeHamYanitBekle(cihazId, k.data(), std::move(istek), u"index_istek"_s, kIstekSuresiMs);
  std::optional<QByteArray> ham = co_await std::move(soru);
  if (!*canli)
    co_return std::nullopt;
  iade.birak(); // the channel is held for the request only
  if (!ham)
    co_return std::nullopt;

  // The bytes are moved into the worker's function. An exception of the reader is turned into text
  // there, so an unreadable answer ends in a log line below and never reaches the merge.
  auto coz = [m = std::move(*ham)]() {
    IndeksCozumu c;
    try {
      c.yanit = ls::indexDataCoz(m, ls::IndeksLehcesi::internet);
    } catch (const std::exception &e) {
      c.hata = QString::fromUtf8(e.what());
    }
    return c;
  };
  QCoro::Task<IndeksCozumu> cozme = isciyeVer(std::move(coz));
  IndeksCozumu cozum = co_await std::move(cozme);
  if (!*canli)
    co_return std::nullopt;
  if (!cozum.hata.isEmpty()) {
    qInfo().noquote() << onek(cihazId) +
                             u"(istemci) index yanıtı okunamadı: %1 — hiçbir şey yazılmadı."_s.arg(cozum.hata);
    co_return std::nullopt;
  }
  // Neither an error nor an index: the peer answered with some other message. It counts as a
  // failed pull.
  if (!cozum.yanit)
    co_return std::nullopt;
  ls::IndeksYaniti &y = *cozum.yanit;
  // The peer cannot answer yet. Returning nothing, rather than an empty list, keeps this from
  // looking like a pull that found no news; nothing is merged.
  if (y.tekrarDene) {
    qInfo().noquote() << onek(cihazId) + u"karşı indeks hazır değil, ertelendi."_s;
    co_return std::nullopt;
  }
  // Without "tam" an answer is whole only when the whole index was asked for.
  const bool tam = yanitTamMi(y, sinceMs);
  qInfo().noquote() << onek(cihazId) + u"(istemci) index alındı — %1 öğe (%2, damga=%3)."_s
                                           .arg(y.canlilar.size() + y.silinenler.size())
                                           .arg(tam ? u"tam"_s : u"delta"_s)
                                           .arg(y.damga);
  BirlesmeKurallari kurallar;
  kurallar.sureVeMedya = true;
  kurallar.eksikTur = u"dokuman"_s;
  kurallar.albumHataOneki = onek(cihazId) + u"paylaşılan albüm bağlanamadı: "_s;
  // Settings given in the connections come before the process-wide ones. Without settings or
  // without a chosen pairing folder the merge gets an empty root.
  const AyarlarServisi *a = b_.ayarlar ? b_.ayarlar : ayarlar;
  const QString kok = a ? a->eslesmeKlasoru().value_or(QString()) : QString();
  // `y` refers into `cozum` and is moved from here, so whatever is needed of the answer (the
  // counts and the stamp for the log, `tam`) has to be read before this line.
  QCoro::Task<IndeksBirlesmesi> birlesme = uzakIndeksiBirlestir(*b_.db, cihazId, std::move(y), tam, kurallar, kok);
  IndeksBirlesmesi b = co_await std::move(birlesme);
  if (!*canli)
    co_return std::nullopt;
  if (b.atlanan > 0)
    qInfo().noquote() << onek(cihazId) + u"(istemci) %1 girdi atlandı (geçersiz anahtar ya da yol)."_s.arg(b.atlanan);
  // The keys on a worker, where the rows are freed too (a whole index's are many).
  QCoro::Task<QStringList> anahtarlar = isciyeVer([l = std::move(b.yeniler)] {
    QStringList k;
    k.reserve(l.size());
    for (const YeniOge &o : l)
      k << o.oge.uuid;
    return k;
  });
  // An empty list means that the index was merged and held nothing new; only a missing list means
  // that the pull failed. indexYenile relies on this difference.
  co_return co_await std::move(anahtarlar);
}

// The way to the index pull for all callers in this part: it puts indexIstekVeKarsilastir into the
// device's queue under the name "indeks". Nothing is returned without a database, on a failed
// pull, or when the pull or merge throws.
QCoro::Task<std::optional<QStringList>>
InternetSenkronServisi::indeksCek(QString cihazId, QString guvenToken, bool tamZorla,
                                  std::optional<CihazCekmeSirasi::Sira> icinde) {
  auto canli = canli_;
  if (!b_.db) {
    birKezYaz(u"InternetSenkron: veritabanı yok — index çekilmiyor."_s);
    co_return std::nullopt;
  }
  if (tamZorla)
    tamIstenenler_.insert(cihazId);
  // A whole index asked for while a pull of the device waits makes that one whole; the
  // pull reads the wish when its turn comes.
  std::function<QCoro::Task<std::optional<QStringList>>(CihazCekmeSirasi::Sira)> is =
      [this, cihazId, guvenToken](CihazCekmeSirasi::Sira) {
        // Erasing reads the wish and uses it up in one step. If a plain pull waits and a forced
        // one is asked for, the waiting pull erases 1 entry and goes whole; a run after it erases
        // 0 and asks for the changes only. The wish is spent even if the pull then fails.
        const bool tam = tamIstenenler_.erase(cihazId) > 0;
        return indexIstekVeKarsilastir(cihazId, guvenToken, tam);
      };
  try {
    QCoro::Task<std::optional<QStringList>> cekim =
        sira_.calistir<std::optional<QStringList>>(cihazId, u"indeks"_s, std::move(is), std::move(icinde));
    // Awaited inside the try block, since an exception of the queued pull is thrown at this point;
    // returning the task itself would carry it past the catch below.
    co_return co_await std::move(cekim);
  } catch (const std::exception &e) {
    if (*canli)
      qWarning().noquote() << onek(cihazId) +
                                  u"(istemci) index birleştirilemedi: %1"_s.arg(QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

// Pulls the index, then reads all rows of the device and keeps those whose keys the merge reported
// as new. The result is empty both for a failed pull and for one without news; a caller that must
// tell them apart uses indexYenile.
QCoro::Task<std::vector<Oge>>
InternetSenkronServisi::indexYenileYeniOgeler(QString cihazId, QString guvenToken, bool tamZorla,
                                              std::optional<CihazCekmeSirasi::Sira> icinde) {
  auto canli = canli_;
  QCoro::Task<std::optional<QStringList>> cekim =
      indeksCek(cihazId, std::move(guvenToken), tamZorla, std::move(icinde));
  std::optional<QStringList> yeniler = co_await std::move(cekim);
  if (!*canli || !yeniler || yeniler->isEmpty() || !b_.db)
    co_return {};
  QCoro::Task<std::vector<Oge>> okuma = b_.db->ogeler().uzakCihazOgeleri(cihazId);
  std::vector<Oge> satirlar = co_await std::move(okuma);
  // Picked on a worker, where the rows read are freed too.
  QCoro::Task<std::vector<Oge>> secim = isciyeVer([s = std::move(satirlar), y = std::move(*yeniler)]() mutable {
    // The keys go into a set, so each row costs one lookup instead of a walk through the list. The
    // rows keep the order of the database read, and a key whose row is no longer there is simply
    // left out.
    const QSet<QString> kume(y.cbegin(), y.cend());
    std::vector<Oge> sonuc;
    sonuc.reserve(std::size_t(kume.size()));
    for (Oge &o : s)
      if (kume.contains(o.uuid))
        sonuc.push_back(std::move(o));
    return sonuc;
  });
  co_return co_await std::move(secim);
}

QCoro::Task<std::vector<Oge>> InternetSenkronServisi::yeniOgeleriCek(QString cihazId, QString guvenToken,
                                                                     bool tamZorla) {
  return indexYenileYeniOgeler(std::move(cihazId), std::move(guvenToken), tamZorla, std::nullopt);
}

// Runs the same pull for its effect on the database alone: never forced, and the rows it returns
// are dropped.
QCoro::Task<void> InternetSenkronServisi::indexYenileYeniOgeler(QString cihazId, QString guvenToken) {
  QCoro::Task<std::vector<Oge>> g =
      indexYenileYeniOgeler(std::move(cihazId), std::move(guvenToken), false, std::nullopt);
  co_await std::move(g);
}

// True once an index was fetched and merged, even if it brought nothing new. It stops at the keys
// and so saves the reading of the device's rows.
QCoro::Task<bool> InternetSenkronServisi::indexYenile(QString cihazId, QString guvenToken) {
  QCoro::Task<std::optional<QStringList>> g = indeksCek(std::move(cihazId), std::move(guvenToken), false, std::nullopt);
  const std::optional<QStringList> yeniler = co_await std::move(g);
  co_return yeniler.has_value();
}

// ------------------------------------------------------------------ listings

QCoro::Task<std::optional<QSet<QString>>> InternetSenkronServisi::yedekListesiGercek(QString cihazId,
                                                                                     QString guvenToken) {
  QCoro::Task<std::optional<QJsonObject>> soru = basitIstek(cihazId, guvenToken, KanalOduncu{true, true, {}},
                                                            yalnizTip(u"yedek_liste_istek"_s), u"yedek_liste_istek"_s);
  const std::optional<QJsonObject> y = co_await std::move(soru);
  // No answer and an answer of another type are treated alike. Nothing is returned instead of an
  // empty set, which would mean that the peer holds no backups.
  if (!y || y->value(u"tip"_s).toString() != u"yedek_liste_yanit"_s)
    co_return std::nullopt;
  try {
    int atlanan = 0;
    // Two degrees of bad data: a single invalid key is skipped and counted, while a field of the
    // wrong type throws and discards the whole answer.
    QSet<QString> k = im::anahtarKumesi(*y, QLatin1StringView("uuidler"), &atlanan);
    if (atlanan > 0)
      qInfo().noquote() << onek(cihazId) + u"(istemci) yedek listesinde %1 geçersiz anahtar atlandı."_s.arg(atlanan);
    co_return k;
  } catch (const MesajTurHatasi &e) {
    qInfo().noquote() << onek(cihazId) + u"(istemci) yedek listesi okunamadı: %1"_s.arg(QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
}

// Runs yedekListesiGercek in the device's queue under its own name, "yedekListe". An exception on
// the way becomes nothing, like any failed request.
QCoro::Task<std::optional<QSet<QString>>> InternetSenkronServisi::yedekListesiAl(QString cihazId, QString guvenToken) {
  std::function<QCoro::Task<std::optional<QSet<QString>>>(CihazCekmeSirasi::Sira)> is =
      [this, cihazId, guvenToken](CihazCekmeSirasi::Sira) { return yedekListesiGercek(cihazId, guvenToken); };
  try {
    QCoro::Task<std::optional<QSet<QString>>> g =
        sira_.calistir<std::optional<QSet<QString>>>(cihazId, u"yedekListe"_s, std::move(is));
    co_return co_await std::move(g);
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
}

QCoro::Task<QList<QJsonObject>> InternetSenkronServisi::esitlenenGercek(QString cihazId, QString guvenToken) {
  QCoro::Task<std::optional<QJsonObject>> soru = basitIstek(cihazId, guvenToken, KanalOduncu{true, true, {}},
                                                            yalnizTip(u"esitlenen_istek"_s), u"esitlenen_istek"_s);
  const std::optional<QJsonObject> y = co_await std::move(soru);
  // A failure gives an empty list here, so the caller cannot tell it from a device that has no
  // such items.
  if (!y || y->value(u"tip"_s).toString() != u"esitlenen_yanit"_s)
    co_return {};
  try {
    co_return im::nesneListesi(*y, QLatin1StringView("ogeler"));
  } catch (const MesajTurHatasi &) {
    co_return {};
  }
}

QCoro::Task<QList<QJsonObject>> InternetSenkronServisi::esitlenenOgeleriGetir(QString cihazId, QString guvenToken) {
  std::function<QCoro::Task<QList<QJsonObject>>(CihazCekmeSirasi::Sira)> is =
      [this, cihazId, guvenToken](CihazCekmeSirasi::Sira) { return esitlenenGercek(cihazId, guvenToken); };
  try {
    QCoro::Task<QList<QJsonObject>> g = sira_.calistir<QList<QJsonObject>>(cihazId, u"esitlenen"_s, std::move(is));
    co_return co_await std::move(g);
  } catch (const std::exception &) {
    co_return {};
  }
}

// Asks directly, without the per-device queue that the two listings above go through. A failed
// request and a malformed answer both give an empty array.
QCoro::Task<QJsonArray> InternetSenkronServisi::klasorListesiAl(QString cihazId, QString guvenToken) {
  QCoro::Task<std::optional<QJsonObject>> soru =
      basitIstek(cihazId, guvenToken, KanalOduncu{true, true, {}}, yalnizTip(u"klasor_listesi_istek"_s),
                 u"klasor_listesi_istek"_s);
  const std::optional<QJsonObject> y = co_await std::move(soru);
  if (!y || y->value(u"tip"_s).toString() != u"klasor_listesi_yanit"_s)
    co_return {};
  QJsonArray a;
  try {
    for (const QJsonObject &o : im::nesneListesi(*y, QLatin1StringView("klasorler")))
      a.append(o);
  } catch (const MesajTurHatasi &) {
    co_return {};
  }
  co_return a;
}

void InternetSenkronServisi::karsiKlasorYonAyarla(QString cihazId, QString guvenToken, QString klasorAdi,
                                                  std::optional<bool> otomatikYedek, std::optional<bool> sadeceWifi,
                                                  std::optional<SenkronTuru> yon) {
  // Started in the background, so the caller learns nothing of the outcome. The arguments are
  // moved into the task, which outlives this call.
  arkaPlandaBaslat(karsiKlasorYonGonder(std::move(cihazId), std::move(guvenToken), std::move(klasorAdi), otomatikYedek,
                                        sadeceWifi, yon),
                   u"InternetSenkron"_s);
}

QCoro::Task<void> InternetSenkronServisi::karsiKlasorYonGonder(QString cihazId, QString guvenToken, QString klasorAdi,
                                                               std::optional<bool> otomatikYedek,
                                                               std::optional<bool> sadeceWifi,
                                                               std::optional<SenkronTuru> yon) {
  auto canli = canli_;
  QCoro::Task<WebrtcVeriKanali *> alim = istemciKanali(cihazId, guvenToken, KanalOduncu{true, true, {}});
  WebrtcVeriKanali *k = co_await std::move(alim);
  if (!*canli || k == nullptr)
    co_return;
  KanalIadesi iade{istemci_.get(), cihazId, k, canli_};
  SiraliJson m = yalnizTip(u"karsi_klasor_yon_ayarla"_s);
  m.ekle(u"klasorAdi"_s, SiraliJson::metin(klasorAdi));
  // Only the settings that were given are sent. An `otomatikYedek` of false goes out as false,
  // whereas an unset one leaves the field out, so the message itself tells "off" from "not
  // mentioned".
  if (yon)
    m.ekle(u"yon"_s, SiraliJson::metin(kod(*yon)));
  if (otomatikYedek)
    m.ekle(u"otomatik_yedek"_s, SiraliJson::mantiksal(*otomatikYedek));
  if (sadeceWifi)
    m.ekle(u"sadece_wifi"_s, SiraliJson::mantiksal(*sadeceWifi));
  // No answer is asked for and the result of the sending is not used. It is still awaited, because
  // `iade` would otherwise give the channel back while the message is being sent.
  QCoro::Task<bool> gonderim = IstemciKanallari::metinGonder(k, m.sikisik(), ++mesajSayaci_);
  co_await std::move(gonderim);
}

QCoro::Task<std::optional<QSet<QString>>>
InternetSenkronServisi::yedekEksikleriSorgula(QString cihazId, QString guvenToken, QStringList uuidler) {
  // Nothing asked, nothing missing: an empty set without using the network. A missing result, by
  // contrast, means that the peer's state is unknown, and must not be read as "it has everything".
  if (uuidler.isEmpty())
    co_return QSet<QString>{};
  auto canli = canli_;
  // A long question is written on a worker.
  auto yaz = [uuidler] {
    QByteArray a = "[";
    a.reserve(uuidler.size() * 35 + 2);
    for (qsizetype i = 0; i < uuidler.size(); ++i) {
      // The comma goes before each key but the first, so three keys get two commas and none
      // trails.
      if (i > 0)
        a += ',';
      jsonMetniEkle(a, uuidler[i]);
    }
    a += ']';
    return a;
  };
  QCoro::Task<QByteArray> yazma = isciyeVer(std::move(yaz));
  QByteArray dizi = co_await std::move(yazma);
  if (!*canli)
    co_return std::nullopt;
  SiraliJson istek = yalnizTip(u"oge_var_mi"_s);
  // The array is already JSON text and is put in as it is, without being built again as a tree of
  // values on this thread.
  istek.ekle(u"uuidler"_s, SiraliJson::ham(std::move(dizi)));
  QCoro::Task<std::optional<QJsonObject>> soru =
      basitIstek(cihazId, guvenToken, KanalOduncu{}, std::move(istek), u"oge_var_mi"_s);
  const std::optional<QJsonObject> y = co_await std::move(soru);
  if (!*canli || !y || y->value(u"tip"_s).toString() != u"oge_var_yanit"_s)
    co_return std::nullopt;
  try {
    // Only asked keys count as missing.
    const QSet<QString> sorulan(uuidler.cbegin(), uuidler.cend());
    QSet<QString> yok = im::anahtarKumesi(*y, QLatin1StringView("yok"));
    // Asked for A and B, a peer that answers B and C leaves only B.
    yok.intersect(sorulan);
    co_return yok;
  } catch (const MesajTurHatasi &) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QJsonObject>> InternetSenkronServisi::baglantilariAl(QString cihazId, QString guvenToken,
                                                                               bool bildir) {
  auto canli = canli_;
  SiraliJson istek = yalnizTip(u"baglanti_liste_istek"_s);
  // The field is sent only when it is true; a request without it is the plain question for the
  // list.
  if (bildir)
    istek.ekle(u"bildir"_s, SiraliJson::mantiksal(true));
  QCoro::Task<std::optional<QJsonObject>> soru =
      basitIstek(cihazId, guvenToken, KanalOduncu{true, true, {}}, std::move(istek), u"baglanti_liste_istek"_s);
  const std::optional<QJsonObject> y = co_await std::move(soru);
  if (!*canli || !y || y->value(u"tip"_s).toString() != u"baglanti_liste_yanit"_s)
    co_return std::nullopt;
  const QJsonValue veri = y->value(u"veri"_s);
  if (!veri.isString())
    co_return std::nullopt; // "red", "buyuk" or anything else
  QCoro::Task<std::optional<QJsonObject>> cozme =
      isciyeVer([v = veri.toString()] { return im::baglantiAktarimCoz(v); });
  // Nothing after this point touches a member, only the frame's own values, so the flag needs no
  // further test.
  std::optional<QJsonObject> aktarim = co_await std::move(cozme);
  if (!aktarim)
    qInfo().noquote() << u"InternetSenkron.baglantilariAl hata: bağlantı listesi çözülemedi (%1)."_s.arg(cihazId);
  co_return aktarim;
}

// ------------------------------------------------------------------ signals sent

void InternetSenkronServisi::senkronTetikleGonder(QString cihazId) {
  arkaPlandaBaslat(senkronTetikleGonderGercek(std::move(cihazId)), u"InternetSenkron"_s);
}

QCoro::Task<void> InternetSenkronServisi::senkronTetikleGonderGercek(QString cihazId) {
  auto canli = canli_;
  QStringList adlar;
  if (b_.db) {
    // The names must be known before the signal is built, so the sending waits for this read.
    // Without a database there is no suspension, which is why the flag is tested only inside this
    // branch.
    QCoro::Task<QStringList> okuma = otoKabulKlasorAdlari(*b_.db, cihazId);
    adlar = co_await std::move(okuma);
    if (!*canli)
      co_return;
  }
  // The relay sorts an object's keys: "asama", "klasor_adi", "oto_kabul_klasorler" is
  // also their sorted order.
  QJsonObject v{{u"asama"_s, u"senkron_tetikle"_s}, {u"klasor_adi"_s, QString()}};
  // Without such folders the key is left out altogether, not sent as an empty array.
  if (!adlar.isEmpty())
    v.insert(u"oto_kabul_klasorler"_s, QJsonArray::fromStringList(adlar));
  gonder(cihazId, v);
}

// Goes out through `gonder` like the trigger above, so no channel is borrowed for it.
void InternetSenkronServisi::ogeSilBildir(QString cihazId, QString uuid) {
  gonder(cihazId, {{u"asama"_s, u"oge_sil"_s}, {u"uuid"_s, uuid}});
}

// ------------------------------------------------------------------ automatic sync

void InternetSenkronServisi::otomatikSenkronZamanlayicilariniKur() {
  ilkOtomatikZamanlayici_ = saat().zamanlayiciYap();
  ilkOtomatikZamanlayici_->baslat(kIlkOtomatikMs, false, [this] {
    // The coroutine lambda captures nothing and takes the service as a parameter: parameters are
    // copied into the coroutine's frame, while captures would die with the temporary lambda at the
    // first suspension. The guarded pointer shows after the wait whether the service still exists.
    arkaPlandaBaslat(
        [](QPointer<InternetSenkronServisi> s) -> QCoro::Task<void> {
          QCoro::Task<void> kapi = SenkronHazirlik::bekle();
          co_await std::move(kapi);
          if (!s)
            co_return;
          // This only starts the syncs and returns, so the network notice that follows does not
          // wait for them to finish.
          s->tumEslesmisleriOtomatikSenkronla();
          if (s->b_.agDegistiBildir)
            s->b_.agDegistiBildir();
        }(this),
        u"InternetSenkron"_s);
  });
  otomatikSenkronZamanlayici_ = saat().zamanlayiciYap();
  // This round does not wait for the readiness gate itself; otomatikSenkron does so for each
  // device.
  otomatikSenkronZamanlayici_->baslat(kOtomatikAralikMs, true, [this] { tumEslesmisleriOtomatikSenkronla(); });
}

void InternetSenkronServisi::tumEslesmisleriOtomatikSenkronla() {
  if (!b_.db)
    return;
  arkaPlandaBaslat(
      [](QPointer<InternetSenkronServisi> s, Veritabani *db) -> QCoro::Task<void> {
        QCoro::Task<std::vector<Cihaz>> okuma = db->cihazlar().tumCihazlar();
        const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
        if (!s)
          co_return;
        // Each device gets a background task of its own, so a slow or unreachable one does not
        // hold up the rest. The row is passed by value, as the task outlives this vector.
        for (const Cihaz &c : cihazlar)
          if (c.katman == 0 && !c.guvenToken.isEmpty())
            arkaPlandaBaslat(s->otomatikSenkron(c), u"InternetSenkron"_s);
      }(this, b_.db),
      u"InternetSenkron"_s);
}

// Syncs one device in the order index first, backups second, after ruling out a broken pairing, a
// device reachable on the LAN and one that is offline.
QCoro::Task<void> InternetSenkronServisi::otomatikSenkron(Cihaz cihaz) {
  auto canli = canli_;
  const QString id = cihaz.cihazId;
  if (cihaz.eslesmeKoptu)
    co_return;
  QCoro::Task<void> kapi = SenkronHazirlik::bekle();
  co_await std::move(kapi);
  if (!*canli)
    co_return;
  // Asked only after the gate, so the answer is that of the moment at which the sync would really
  // start.
  if (lanUzerindeMi(id)) {
    qInfo().noquote() << onek(id) + u"cihaz LAN'da — WebRTC otomatik senkron atlandı (LAN önceliği)."_s;
    co_return;
  }
  QCoro::Task<bool> soru = cevrimiciMi(id);
  const bool cevrimici = co_await std::move(soru);
  if (!*canli)
    co_return;
  // There is no retry here. The next chance is a later periodic round or cevrimiciOldu, when the
  // device comes online.
  if (!cevrimici) {
    qInfo().noquote() << onek(id) + u"cihaz çevrimdışı — otomatik eşitleme atlandı, cihazdan sinyal bekleniyor."_s;
    co_return;
  }
  try {
    if (b_.db)
      arkaPlandaBaslat(peerProfiliTazele(*b_.db, cihaz), u"InternetSenkron"_s);
    // Wanted for the merge; the rows are not used. A failed pull gives an empty list without
    // throwing, so the backups below are tried in that case too.
    QCoro::Task<std::vector<Oge>> cekim = indexYenileYeniOgeler(id, cihaz.guvenToken, false, std::nullopt);
    co_await std::move(cekim);
    if (!*canli)
      co_return;
    QCoro::Task<void> yedek = otomatikYedekleriTamamla(cihaz);
    co_await std::move(yedek);
  } catch (const std::exception &e) {
    if (*canli)
      qWarning().noquote() << onek(id) + u"otomatik senkron hata: %1"_s.arg(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<void> InternetSenkronServisi::otomatikYedekleriTamamla(Cihaz cihaz) {
  auto canli = canli_;
  if (cihaz.guvenToken.isEmpty())
    co_return;
  // Link sync with the device starts first, not awaited (it keeps its own rules: an own
  // device with an intact pairing and the switch on).
  if (b_.db)
    arkaPlandaBaslat(BaglantiEsitlemeServisi::esitle(*b_.db, cihaz), u"BaglantiEsitleme"_s);
  const AyarlarServisi *a = b_.ayarlar ? b_.ayarlar : ayarlar;
  // A folder name of blanks only counts as none. The check comes after the link sync was started,
  // which therefore does not depend on a pairing folder or on the kind of network.
  const std::optional<QString> kok = a ? a->eslesmeKlasoru() : std::nullopt;
  if (!kok || kok->trimmed().isEmpty())
    co_return;
  QCoro::Task<bool> soru = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  const bool wifi = co_await std::move(soru);
  if (!*canli)
    co_return;
  if (!wifi) {
    qInfo().noquote() << u"InternetSenkron: Wi-Fi yok — otomatik yedek turu atlandı."_s;
    co_return;
  }
  // The pull into the pairing folder, then a quick scan with the backup trigger off.
  QCoro::Task<qint64> yedek = cihazdanYedekle(cihaz.cihazId, cihaz.guvenToken, cihazGorunenAd(cihaz), *kok);
  const qint64 n = co_await std::move(yedek);
  // Nothing was fetched, so there is nothing new in the folder for a scan to find.
  if (!*canli || n <= 0)
    co_return;
  if (b_.yedekSonrasiTara)
    b_.yedekSonrasiTara();
  else
    birKezYaz(u"InternetSenkron: yedekten sonra hızlı tarama kancası yok — tarama atlandı."_s);
}

QCoro::Task<void> InternetSenkronServisi::cevrimiciOldu(QString peer) {
  auto canli = canli_;
  if (!b_.db || basizMod)
    co_return; // nothing to merge a pull into, or no automatic sync
  // A device that comes and goes quickly is not synced each time: after a start at 0 ms, a notice
  // at 59,999 ms is ignored and one at 60,000 ms goes on. A device without an entry always passes.
  const auto son = sonCevrimiciSenkron_.find(peer);
  if (son != sonCevrimiciSenkron_.end() && saat().simdiMs() - son->second < kCevrimiciSenkronAraligiMs)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = b_.cihazGetir(peer);
  const std::optional<Cihaz> satir = co_await std::move(okuma);
  if (!*canli || !satir || satir->katman != 0 || satir->eslesmeKoptu || satir->guvenToken.isEmpty())
    co_return;
  // Asked a second time because the row was read in between. Two notices close together can both
  // pass the first test; the one that resumes later finds the time set by the other and stops
  // here.
  const auto tekrar = sonCevrimiciSenkron_.find(peer);
  if (tekrar != sonCevrimiciSenkron_.end() && saat().simdiMs() - tekrar->second < kCevrimiciSenkronAraligiMs)
    co_return;
  // Set before the sync starts, with no suspension since the test above, so no second notice can
  // slip in between. The interval thus runs from the start of a sync, and one that is skipped or
  // fails uses it up as well.
  sonCevrimiciSenkron_[peer] = saat().simdiMs();
  qInfo().noquote() << onek(peer) + u"cihaz çevrimiçi oldu — eşitleme başlıyor."_s;
  QCoro::Task<void> g = otomatikSenkron(*satir);
  co_await std::move(g);
}

} // namespace kavilo
