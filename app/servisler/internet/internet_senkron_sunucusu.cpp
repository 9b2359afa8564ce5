// The serving side of InternetSenkronServisi: the dispatcher of approved requests on
// the channels peers open on their sessions to this device, the index and listing
// answers through the serving core, and the relayed pull trigger and delete request.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/internet/mesaj_parcalari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace im = internet_mesaj;

namespace {

QString onek(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

// The kinds of the serving table (senkron_auth is the channel gate's).
const char *const kSunulanTurler[] = {"index_istek",
                                      "yedek_liste_istek",
                                      "esitlenen_istek",
                                      "oge_var_mi",
                                      "thumb_istek",
                                      "thumb_toplu_istek",
                                      "orta_istek",
                                      "dosya_istek",
                                      "video_bilgi_istek",
                                      "parca_istek",
                                      "parca_ack",
                                      "video_proxy_istek",
                                      "dosya_eof_ack",
                                      "medya_istek_iptal",
                                      "klasor_listesi_istek",
                                      "baglanti_liste_istek",
                                      "karsi_klasor_yon_ayarla"};

// Upper bound for iptalEdilenler_. When 256 entries are still held after the expiry pass, the
// whole table is emptied before the new one goes in, so the cancel branch never leaves more than
// 256 behind.
constexpr std::size_t kIptalSiniri = 256;

// An unset flag prints as "null", so the log tells "not sent" apart from an explicit false.
QString degerMetni(const std::optional<bool> &b) { return b ? (*b ? u"true"_s : u"false"_s) : u"null"_s; }

// The answer to a link-list request of the device `satir` (its row read for this
// request): an own device with an intact pairing whose link sync is on here (or switched
// on by `bildir`) gets the export, written and encoded on workers; any other is refused.
QCoro::Task<QByteArray> baglantiListesiYaniti(Veritabani &db, Cihaz satir, std::optional<QString> istekId,
                                              bool bildir) {
  const QString peer = satir.cihazId;
  QCoro::Task<std::optional<BaglantiDisaAktarimi>> yanit = BaglantiEsitlemeServisi::istegiYanitla(db, satir, bildir);
  std::optional<BaglantiDisaAktarimi> aktarim = co_await std::move(yanit);
  // An empty result is the refusal. The asker still gets a message carrying its istekId, so its
  // wait ends with an answer; a document that cannot be encoded takes the same way out below.
  if (!aktarim) {
    qInfo().noquote() << onek(peer) + u"(sunucu) bağlantı listesi reddedildi."_s;
    co_return im::baglantiListeRed(istekId);
  }
  QCoro::Task<QByteArray> yazim = BaglantiEsitlemeServisi::belgeYaz(std::move(*aktarim));
  QByteArray belge = co_await std::move(yazim);
  QCoro::Task<std::optional<QString>> kodlama =
      isciyeVer([b = std::move(belge)] { return im::baglantiBelgesiKodla(b); });
  const std::optional<QString> veri = co_await std::move(kodlama);
  if (!veri) {
    qWarning().noquote() << onek(peer) + u"(sunucu) bağlantı listesi sıkıştırılamadı — reddedildi."_s;
    co_return im::baglantiListeRed(istekId);
  }
  // The size compared is that of the encoded text, not of the document, and a text exactly at the
  // limit still counts as fitting. The comparison only picks the log wording: baglantiListeYaniti
  // gets veri in both cases.
  qInfo().noquote() << onek(peer) + (veri->size() <= im::kBaglantiVeriSiniri
                                         ? u"(sunucu) bağlantı listesi gönderiliyor (%1 karakter)."_s
                                         : u"(sunucu) bağlantı listesi çok büyük (%1 karakter) — büyük yanıtı."_s)
                                        .arg(veri->size());
  co_return im::baglantiListeYaniti(*veri, istekId);
}

} // namespace

// The settings service in b_ wins over the member ayarlar. With neither set the name is empty, and
// the index answer is built with that empty name.
QString InternetSenkronServisi::buCihazinAdi() const {
  const AyarlarServisi *a = b_.ayarlar ? b_.ayarlar : ayarlar;
  return a ? a->cihazAdi() : QString();
}

// Without a database this returns before anything is registered and cekirdek_ stays null, which is
// the state the handlers below test for. With one, the core is built before the handlers are
// added, so a request that reaches them finds it ready.
void InternetSenkronServisi::sunucuIsleyicileriniKur() {
  if (b_.db == nullptr) {
    birKezYaz(u"InternetSenkron: veritabanı yok — index ve listeler sunulmuyor, çekilen index birleştirilmiyor."_s);
    return;
  }
  SenkronSunucuCekirdegi::Yol yol;
  // Both accessors look into b_ when they are called, not when they are set up, so the core works
  // with whatever b_ holds at that moment.
  yol.db = [this]() -> Veritabani & { return *b_.db; };
  yol.kancalar = [this]() -> const LanSunucuKancalari & { return b_.kancalar; };
  yol.bilesen = u"InternetSenkron"_s;
  yol.ogeSilOneki = u"WebRTC "_s;
  cekirdek_ = std::make_unique<SenkronSunucuCekirdegi>(std::move(yol));
  static const QSet<QString> okunanlar{u"cihazlar"_s, u"klasorler"_s, u"senkron_ayarlari"_s, u"albumler"_s,
                                       u"album_ogeler"_s};
  // Drops the cached device rows and permission contexts when one of the tables they are read from
  // changes. Raising nesil matters as much as clearing: a read already under way compares it
  // afterwards, so a row fetched before the change cannot be put back into the emptied cache.
  dbAboneligi_ = b_.db->degisiklikler().dinle(this, [this](const QSet<QString> &tablolar) {
    if (!tablolar.intersects(okunanlar))
      return;
    ++sunucuOnbellegi_.nesil;
    sunucuOnbellegi_.cihazlar.clear();
    sunucuOnbellegi_.baglamlar.clear();
  });
  // All kinds share one handler, which sorts them again after parsing. sunucuMesajAlindi takes its
  // parameters by value, so the references given to this lambda are copied into the coroutine
  // before the lambda returns.
  for (const char *tip : kSunulanTurler)
    sunucu_->satirliIsleyiciEkle(QString::fromLatin1(tip),
                                 [this](const QString &peer, WebrtcVeriKanali *kanal, const QJsonObject &istek,
                                        const Cihaz &satir) { sunucuMesajAlindi(peer, kanal, istek, satir); });
  // These two arrive as signals, not on a data channel, and bring only the sender's id. Their
  // handlers therefore read the device row themselves and drop a sender that has none.
  sinyalIsleyicisiEkle(u"senkron_tetikle"_s,
                       [this](const QString &gonderen, const QJsonObject &veri) { senkronTetikGeldi(gonderen, veri); });
  sinyalIsleyicisiEkle(u"oge_sil"_s,
                       [this](const QString &gonderen, const QJsonObject &veri) { ogeSilIstegiGeldi(gonderen, veri); });
}

// Returns the device row of an asker, from the cache when possible. An empty result means that the
// row is unknown or that no reader is set.
QCoro::Task<std::optional<Cihaz>> InternetSenkronServisi::sunucuCihazi(QString peer) {
  if (!b_.cihazGetir)
    co_return std::nullopt;
  // Without a database there is no change subscription to clear the cache, so the row is read
  // afresh on each call and not stored.
  if (!b_.db) {
    QCoro::Task<std::optional<Cihaz>> okuma = b_.cihazGetir(peer);
    co_return co_await std::move(okuma);
  }
  // Copies: a value handed to co_return is moved from.
  if (auto i = sunucuOnbellegi_.cihazlar.find(peer); i != sunucuOnbellegi_.cihazlar.end()) {
    std::optional<Cihaz> kopya = i->second;
    co_return kopya;
  }
  auto canli = canli_;
  // The generation is taken before the read and compared after it. If it was 7 here and a change
  // to the devices table makes it 8 during the wait, the row is still returned to this caller but
  // not cached, as it may predate the change.
  const quint64 nesil = sunucuOnbellegi_.nesil;
  QCoro::Task<std::optional<Cihaz>> okuma = b_.cihazGetir(peer);
  std::optional<Cihaz> satir = co_await std::move(okuma);
  // Rows only: an unknown asker is read each time, so the table holds paired devices.
  if (*canli && satir && sunucuOnbellegi_.nesil == nesil)
    sunucuOnbellegi_.cihazlar[peer] = satir;
  co_return satir;
}

// Returns the permission context for a device row, cached when albums play no part: either the
// caller did not ask for them or the device's katman is 0. A device with another katman that needs
// albums is read from the database each time.
QCoro::Task<lan_kural::IzinBaglami> InternetSenkronServisi::sunucuIzinBaglami(Cihaz satir, bool albumlerle) {
  const QString peer = satir.cihazId;
  const bool albumsuz = !albumlerle || satir.katman == 0;
  // A cached context is used only if the row inside it has the same guvenToken and katman as the
  // row given now. A device whose token or katman has changed therefore gets a new read even if
  // its old entry is still there.
  if (albumsuz)
    if (auto i = sunucuOnbellegi_.baglamlar.find(peer); i != sunucuOnbellegi_.baglamlar.end() && i->second.cihaz &&
                                                        i->second.cihaz->guvenToken == satir.guvenToken &&
                                                        i->second.cihaz->katman == satir.katman) {
      lan_kural::IzinBaglami kopya = i->second;
      co_return kopya;
    }
  auto canli = canli_;
  const quint64 nesil = sunucuOnbellegi_.nesil;
  QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(*b_.db, std::move(satir), albumlerle);
  lan_kural::IzinBaglami b = co_await std::move(okuma);
  // Kept without albums only: the same context then serves a request with or without them.
  if (*canli && albumsuz && b.paylasilanAlbum.isEmpty() && sunucuOnbellegi_.nesil == nesil)
    sunucuOnbellegi_.baglamlar[peer] = b;
  co_return b;
}

// Parses one request, then answers it or hands it to the handler of its kind. The channel is a
// QPointer because it can close during any wait, and canli is a local copy of the flag that is
// tested after a wait before members are used again.
QCoro::Task<void> InternetSenkronServisi::sunucuMesajAlindi(QString peer, QPointer<WebrtcVeriKanali> kanal,
                                                            QJsonObject mesaj, Cihaz satir) {
  auto canli = canli_;
  im::Istek istek;
  try {
    istek = im::istekOku(mesaj);
  } catch (const MesajTurHatasi &e) {
    qInfo().noquote() << onek(peer) + u"(sunucu) istek okunamadı (%1): %2 — yanıt yok."_s.arg(
                                          mesaj.value(u"tip"_s).toString(), QString::fromUtf8(e.what()));
    co_return;
  }
  using T = im::Istek::Tur;
  qInfo().noquote() << onek(peer) + u"(sunucu) istek geldi: "_s + istek.tip;
  // Only the kinds that fetch an index or preview media raise the outgoing notice. The call is not
  // awaited, so reading the device name does not hold up the answer.
  if (istek.tur == T::indeks || istek.tur == T::thumb || istek.tur == T::thumbToplu || istek.tur == T::orta ||
      istek.tur == T::videoProxy)
    gidenBildir(peer);
  // The core exists only when sunucuIsleyicileriniKur found a database, so this check also covers
  // the uses of *b_.db in the cases below.
  if (!cekirdek_)
    co_return;
  try {
    switch (istek.tur) {
    case T::indeks: {
      QCoro::Task<void> g = indexIstegiIsle(peer, kanal, satir, istek.istekId, istek.sinceMs);
      co_await std::move(g);
      break;
    }
    case T::yedekListe: {
      // This context is read straight from the database, not through the cache of
      // sunucuIzinBaglami. Albums are left out, as in the other short list answers here.
      QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(*b_.db, satir, false);
      const lan_kural::IzinBaglami b = co_await std::move(okuma);
      QCoro::Task<QStringList> liste = cekirdek_->yedekListesi(b);
      const QStringList uuidler = co_await std::move(liste);
      if (!*canli)
        co_return;
      QCoro::Task<void> g = yanitGonder(peer, kanal, im::yedekListeYaniti(uuidler, istek.istekId));
      co_await std::move(g);
      break;
    }
    case T::esitlenen: {
      QCoro::Task<std::vector<Oge>> okuma = cekirdek_->esitlenenler(peer);
      const std::vector<Oge> ogeler = co_await std::move(okuma);
      if (!*canli)
        co_return;
      QCoro::Task<void> g = yanitGonder(peer, kanal, im::esitlenenYaniti(ogeler, istek.istekId));
      co_await std::move(g);
      break;
    }
    case T::ogeVarMi: {
      QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(*b_.db, satir, false);
      const lan_kural::IzinBaglami b = co_await std::move(okuma);
      QCoro::Task<QStringList> eksik = cekirdek_->eksikAnahtarlar(b, istek.uuidler);
      const QStringList yok = co_await std::move(eksik);
      if (!*canli)
        co_return;
      QCoro::Task<void> g = yanitGonder(peer, kanal, im::ogeVarYaniti(yok, istek.istekId));
      co_await std::move(g);
      break;
    }
    case T::klasorListesi: {
      QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(*b_.db, satir, false);
      const lan_kural::IzinBaglami b = co_await std::move(okuma);
      if (!*canli)
        co_return;
      QCoro::Task<void> g =
          yanitGonder(peer, kanal, im::klasorListesiYaniti(SenkronSunucuCekirdegi::klasorListesi(b), istek.istekId));
      co_await std::move(g);
      break;
    }
    case T::baglantiListe: {
      QCoro::Task<QByteArray> yanit = baglantiListesiYaniti(*b_.db, satir, istek.istekId, istek.bayrak);
      const QByteArray ileti = co_await std::move(yanit);
      if (!*canli)
        co_return;
      QCoro::Task<void> g = yanitGonder(peer, kanal, ileti);
      co_await std::move(g);
      break;
    }
    case T::karsiKlasorYon: {
      QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(*b_.db, satir, false);
      const lan_kural::IzinBaglami b = co_await std::move(okuma);
      // No answer is sent for this kind. The core returns the setting only if it wrote one, and
      // only then is the change logged; values the peer did not send show as "null".
      QCoro::Task<std::optional<SenkronAyari>> degisim = cekirdek_->karsiKlasorYonAyarla(b, istek.karsi, true);
      const std::optional<SenkronAyari> yazilan = co_await std::move(degisim);
      if (yazilan)
        qInfo().noquote() << onek(peer) + u"(sunucu) \"%1\" ayarı güncellendi (yon=%2 oto=%3 wifi=%4)."_s.arg(
                                              istek.karsi.klasorAdi, istek.karsi.yon.value_or(u"null"_s),
                                              degerMetni(istek.karsi.otomatikYedek),
                                              degerMetni(istek.karsi.sadeceWifi));
      break;
    }
    case T::medyaIptal:
      // A cancel without an id names no request and is ignored. Expiry runs when a new cancel
      // arrives: an entry exactly 60000 ms old stays, one of 60001 ms goes.
      if (istek.istekId) {
        qInfo().noquote() << onek(peer) + u"akış iptali alındı (istekId=%1)."_s.arg(*istek.istekId);
        // Ids no sender sees expire after 60 s; the set stays bounded.
        const qint64 simdi = saat().simdiMs();
        std::erase_if(iptalEdilenler_, [simdi](const auto &e) { return simdi - e.second > 60'000; });
        if (iptalEdilenler_.size() >= kIptalSiniri)
          iptalEdilenler_.clear();
        // By asker and id: one peer's cancel never stops another's request.
        iptalEdilenler_[peer + u'\n' + *istek.istekId] = simdi;
      }
      break;
    case T::dosyaEofAck:
      dosyaEofAckAlindi(peer, istek.istekId);
      break;
    case T::thumb: {
      QCoro::Task<void> g = thumbIstegiIsle(peer, kanal, satir, istek.uuid, istek.istekId);
      co_await std::move(g);
      break;
    }
    case T::thumbToplu: {
      QCoro::Task<void> g = thumbTopluIstegiIsle(peer, kanal, satir, istek.uuidler, istek.istekId);
      co_await std::move(g);
      break;
    }
    case T::orta: {
      QCoro::Task<void> g = ortaIstegiIsle(peer, kanal, satir, istek.uuid, istek.istekId);
      co_await std::move(g);
      break;
    }
    case T::dosya: {
      QCoro::Task<void> g = dosyaIstegiIsle(peer, kanal, satir, istek.uuid, istek.istekId, istek.bayrak);
      co_await std::move(g);
      break;
    }
    // Acknowledgements, like cancels, only update the state of a transfer already running, so
    // there is nothing to await and no answer to send.
    case T::parcaAck:
      parcaAckAlindi(peer, istek.istekId, istek.alinan);
      break;
    case T::videoBilgi: {
      QCoro::Task<void> g = videoBilgiIstegiIsle(peer, kanal, satir, istek.uuid, istek.istekId, istek.bayrak);
      co_await std::move(g);
      break;
    }
    case T::parca: {
      // This handler gets the whole message besides the id, since it takes the details of the
      // requested part from the JSON itself.
      QCoro::Task<void> g = parcaIstegiIsle(peer, kanal, satir, mesaj, istek.istekId);
      co_await std::move(g);
      break;
    }
    case T::videoProxy: {
      QCoro::Task<void> g = videoProxyIstegiIsle(peer, kanal, satir, istek.uuid, istek.istekId);
      co_await std::move(g);
      break;
    }
    case T::bilinmeyen:
      break;
    }
  } catch (const std::exception &e) {
    // A handler that fails sends no answer; the asker's wait ends by its own limit.
    qWarning().noquote() << onek(peer) + u"(sunucu) %1 işlenemedi: %2"_s.arg(istek.tip, QString::fromUtf8(e.what()));
  }
}

// Serves one index request: a short retry answer during a scan, otherwise a queued build in which
// the core reads the entries, a worker joins the message and yanitGonder sends it. The core is
// told what was given only after the send has been awaited.
QCoro::Task<void> InternetSenkronServisi::indexIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz cihaz,
                                                          std::optional<QString> istekId, qint64 sinceMs) {
  auto canli = canli_;
  // Checked before the queue is touched, so a request turned away during a scan takes no waiting
  // place.
  if (b_.taraniyorMu && b_.taraniyorMu()) {
    QCoro::Task<void> g = yanitGonder(peer, kanal, im::indeksTekrarDene(istekId));
    co_await std::move(g);
    co_return;
  }
  if (!hazirIndeksYaniti_.isEmpty()) {
    // The harness's scripted answer as it is, once, with the request's id as its last
    // member so that the asker can route it.
    QByteArray metin = std::exchange(hazirIndeksYaniti_, {}).trimmed();
    // The id is spliced in as text: the last brace is cut off and put back after the new member.
    // {"a":1} becomes {"a":1,"istekId":...}, while {} gets no comma and becomes {"istekId":...}. A
    // text that already mentions "istekId" anywhere is left alone.
    if (istekId && metin.endsWith('}') && !metin.contains("\"istekId\"")) {
      metin.chop(1);
      QByteArray id;
      jsonMetniEkle(id, *istekId);
      metin += (metin.trimmed().endsWith('{') ? "" : ",") + QByteArray("\"istekId\":") + id + '}';
    }
    QCoro::Task<void> g = yanitGonder(peer, kanal, metin);
    co_await std::move(g);
    co_return;
  }
  // At most one answer per asker at a time; one more waits, a third is dropped.
  IndeksSirasi &s = indeksSiralari_[peer];
  // Example: A is being built and B arrives, so B waits and bekleyen is 1. C now finds B
  // unfinished and one waiting, and is dropped without an answer. Once A ends, B starts and
  // bekleyen falls to 0, so a later D may wait for B.
  if (s.son && !s.son->bittiMi() && s.bekleyen > 0) {
    qInfo().noquote() << onek(peer) + u"(sunucu) bir index yanıtı hazırlanırken ikinci bekliyor — istek atlandı."_s;
    co_return;
  }
  const std::shared_ptr<TekSeferlikBitis> onceki = s.son;
  const auto benim = std::make_shared<TekSeferlikBitis>();
  s.son = benim;
  // Completes this request's turn on every way out, exceptions and early returns included. Without
  // it the waiting request would never go on, and later ones from the same peer would be dropped.
  struct Bitir {
    std::shared_ptr<TekSeferlikBitis> b;
    ~Bitir() { b->tamamla(); }
  } bitir{benim};
  if (onceki && !onceki->bittiMi()) {
    ++s.bekleyen;
    QCoro::Task<void> sira = onceki->bekle();
    co_await std::move(sira);
    if (!*canli)
      co_return;
    // The entry is looked up again instead of through s, because other requests may have changed
    // the table during the wait.
    --indeksSiralari_[peer].bekleyen;
  }

  QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(*b_.db, cihaz, true);
  const lan_kural::IzinBaglami b = co_await std::move(okuma);
  if (!*canli)
    co_return;
  // Any sinceMs below 1 asks for the whole index; from 1 on it is the start of a delta. So 0 is
  // passed to the core as no limit at all, not as a timestamp.
  const bool tam = sinceMs < 1;
  QCoro::Task<SenkronSunucuCekirdegi::Indeks> hazirlama = cekirdek_->indeksHazirla(
      b, tam ? std::nullopt : std::optional<qint64>(sinceMs), {}, im::indeksGirdiYazici(), false);
  SenkronSunucuCekirdegi::Indeks hazir = co_await std::move(hazirlama);
  if (!*canli)
    co_return;
  qInfo().noquote() << onek(peer) + u"(sunucu) index isteniyor — toplam yerel öğe=%1, aktif klasör=%2, gönderenin "
                                    u"katmanı=%3."_s.arg(hazir.okunan)
                                        .arg(b.klasorler.size())
                                        .arg(cihaz.katman);
  // Shared between the worker and this coroutine. The worker takes the large ogeler text out of
  // it, while the counts, labels and damga stay for the log line and for indeksVerildi. The device
  // name is read here, before the worker starts, because buCihazinAdi uses members of this object.
  auto indeks = std::make_shared<SenkronSunucuCekirdegi::Indeks>(std::move(hazir));
  // The message is made on a worker: a whole index is large.
  auto kur = [indeks, ad = buCihazinAdi(), istekId]() {
    QList<QByteArray> gunler;
    gunler.reserve(qsizetype(indeks->etiketler.size()));
    for (const GunEtiketi &e : indeks->etiketler)
      gunler << im::gunEtiketi(e);
    QByteArray ogeler = std::exchange(indeks->ogeler, {});
    return im::indeksYaniti(ogeler, gunler, indeks->tam, indeks->damga, ad, istekId);
  };
  QCoro::Task<QByteArray> kurma = isciyeVer(std::move(kur));
  QByteArray metin = co_await std::move(kurma);
  if (!*canli)
    co_return;
  const QString kip = tam ? u"tam"_s : u"delta since=%1"_s.arg(sinceMs);
  qInfo().noquote() << onek(peer) + u"(sunucu) index_yanit gönderiliyor — %1 öğe, %2 gün etiketi (%3, damga=%4)."_s
                                        .arg(indeks->girdi)
                                        .arg(indeks->etiketler.size())
                                        .arg(kip)
                                        .arg(indeks->damga);
  QCoro::Task<void> g = yanitGonder(peer, kanal, std::move(metin));
  co_await std::move(g);
  if (!*canli)
    co_return;
  cekirdek_->indeksVerildi(b, *indeks);
}

// Sends one answer, whole or in frames, and does nothing if the channel is already gone. Members
// are used only before the first wait, so no check of canli_ is needed here.
QCoro::Task<void> InternetSenkronServisi::yanitGonder(QString peer, QPointer<WebrtcVeriKanali> kanal,
                                                      QByteArray metin) {
  if (!kanal)
    co_return;
  const qint64 sinir = kanal->enBuyukMesaj();
  // The number is taken before any wait, so answers being cut at the same time get different ids.
  // A text exactly as long as the limit goes out whole; with a limit of 1000 bytes, 1001 are cut
  // into frames.
  const qint64 id = ++mesajSayaci_;
  QList<QByteArray> parcalar;
  if (metin.size() <= sinir) {
    parcalar << std::move(metin);
  } else {
    // The frames of a large answer are made on a worker (Base64 of megabytes).
    QCoro::Task<QList<QByteArray>> kesme =
        isciyeVer([m = std::move(metin), sinir, id] { return metniParcala(m, sinir, id); });
    parcalar = co_await std::move(kesme);
  }
  QCoro::Task<bool> gonderim = IstemciKanallari::parcalariGonder(kanal, std::move(parcalar));
  if (!co_await std::move(gonderim))
    qInfo().noquote() << onek(peer) + u"(sunucu) yanıt gönderilemedi: kanal kapandı."_s;
}

QString InternetSenkronServisi::cihazAdiCoz(const std::optional<Cihaz> &c) const { return cihazGorunenAd(c); }

// Tells the outgoing hook which device is being served. The display name is read once per peer and
// kept in gidenAdlari_; a peer without a row raises no notice and is not stored, so it is looked
// up again next time. A failure here must not disturb the answer, hence the catch.
QCoro::Task<void> InternetSenkronServisi::gidenBildir(QString peer) {
  if (!b_.kancalar.gidenBasladi)
    co_return;
  auto canli = canli_;
  try {
    auto ad = gidenAdlari_.find(peer);
    if (ad == gidenAdlari_.end()) {
      QCoro::Task<std::optional<Cihaz>> okuma = b_.cihazGetir(peer);
      const std::optional<Cihaz> c = co_await std::move(okuma);
      if (!*canli || !c)
        co_return;
      // The iterator is set anew from emplace, since the table may have changed during the read.
      // If another call stored the name meanwhile, emplace keeps that entry and returns it.
      ad = gidenAdlari_.emplace(peer, cihazAdiCoz(c)).first;
    }
    LanSunucuKancalari::Giden g;
    g.cihazId = peer;
    g.cihazAdi = ad->second;
    g.bilgi = true;
    b_.kancalar.gidenBasladi(g);
  } catch (const std::exception &) {
    // errors are ignored
  }
}

// Handles a peer's request that this device pull from it. The folder names are handed to the core
// first, in every case; the pull itself follows only if the peer is not on the LAN and its row
// holds a token.
QCoro::Task<void> InternetSenkronServisi::senkronTetikGeldi(QString peer, QJsonObject veri) {
  auto canli = canli_;
  if (!cekirdek_)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = b_.cihazGetir(peer);
  const std::optional<Cihaz> satir = co_await std::move(okuma);
  if (!*canli || !satir)
    co_return;
  QStringList adlar;
  // Anything but an array gives an empty list, and entries that are not strings are skipped, so a
  // malformed field does not stop the trigger.
  const QJsonValue liste = veri.value(u"oto_kabul_klasorler"_s);
  if (liste.isArray())
    for (const QJsonValue &v : liste.toArray())
      if (v.isString())
        adlar << v.toString();
  QCoro::Task<QStringList> kayit = cekirdek_->senkronTetikleAlindi(satir, adlar);
  co_await std::move(kayit);
  if (!*canli || lanUzerindeMi(peer) || satir->guvenToken.isEmpty())
    co_return; // the LAN sync answers a device that is there
  // A device with a non-zero katman gets only an index pull; one with katman 0 gets the full round
  // of automatic backups. Both run in the background, so this handler ends without waiting for
  // them.
  if (satir->katman != 0) {
    // The service, id and token are parameters, not captures: a coroutine copies its parameters
    // into its own frame, while captures would go with the temporary lambda. The QPointer is
    // tested first, as the service may be gone when the task runs.
    arkaPlandaBaslat(
        [](QPointer<InternetSenkronServisi> s, QString id, QString token) -> QCoro::Task<void> {
          if (!s)
            co_return;
          QCoro::Task<std::optional<QStringList>> g = s->indeksCek(id, token, true, std::nullopt);
          isciyeBirak(co_await std::move(g));
        }(this, peer, satir->guvenToken),
        u"InternetSenkron"_s);
    co_return;
  }
  qInfo().noquote() << onek(peer) + u"senkron_tetikle → çekme turu."_s;
  arkaPlandaBaslat(otomatikYedekleriTamamla(*satir), u"InternetSenkron"_s);
}

// Handles a peer's delete request. The permission context is built from the row read now, without
// albums, and goes to the core together with the uuid; no answer is sent back.
QCoro::Task<void> InternetSenkronServisi::ogeSilIstegiGeldi(QString peer, QJsonObject veri) {
  auto canli = canli_;
  if (!cekirdek_)
    co_return;
  const QJsonValue u = veri.value(u"uuid"_s);
  const QString uuid = u.isString() ? u.toString() : QString();
  QCoro::Task<std::optional<Cihaz>> okuma = b_.cihazGetir(peer);
  std::optional<Cihaz> satir = co_await std::move(okuma);
  if (!*canli || !satir)
    co_return;
  QCoro::Task<lan_kural::IzinBaglami> baglam = izinBaglamiOku(*b_.db, std::move(satir), false);
  const lan_kural::IzinBaglami b = co_await std::move(baglam);
  if (!*canli)
    co_return;
  QCoro::Task<void> silme = cekirdek_->ogeSilAlindi(b, uuid);
  co_await std::move(silme);
}

} // namespace kavilo
