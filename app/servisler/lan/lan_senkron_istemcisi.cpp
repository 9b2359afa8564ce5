/*
 * Pulls a peer's index over one socket and merges it into the local database.
 * LanSenkronIstemcisi::indeksiAl connects, has the token approved, asks for changes since the
 * stored stamp, parses the single answer line on a worker, merges it and sends a closing message.
 * A pull that fails before approval calls no hook; after approval, indeksBasladi is followed by
 * one indeksBitti that tells success or failure.
 */
#include "servisler/lan/lan_senkron_istemcisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/medya_kategorize_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/indeks_birlestirme.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "veritabani/yol_guvenligi.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTcpSocket>

#include <memory>
#include <utility>

namespace kavilo {

namespace ls = lan_senkron;

namespace {

// Closes the socket when the operation's frame ends, whatever the path.
struct SoketKapatici {
  QTcpSocket *s;
  ~SoketKapatici() { kapatVeSil(s); }
};

// The answer line read as an index answer, on a worker.
struct Cozum {
  // While this is false, yanit is only a default value and must not be merged.
  bool indeksMi = false;
  ls::IndeksYaniti yanit;
};

Cozum yanitiCoz(const QByteArray &satir) {
  Cozum c;
  std::optional<ls::IndeksYaniti> y = ls::indexDataCoz(satir);
  if (!y)
    return c;
  c.indeksMi = true;
  c.yanit = std::move(*y);
  return c;
}

// Exceptions derived from std::exception stop here. Without that, a listener throwing in
// indeksBasladi would land in the catch of indeksiAl and fail a healthy pull.
template <typename F, typename... A>
void kanca(const F &f, A &&...a) {
  if (!f)
    return;
  try {
    f(std::forward<A>(a)...);
  } catch (const std::exception &e) {
    qWarning().noquote() << "Senkron: kanca hatası:" << e.what();
  }
}

} // namespace

LanSenkronIstemcisi::LanSenkronIstemcisi(Veritabani &db, LanIstemciKancalari kancalar)
    : db_(db), kancalar_(std::move(kancalar)), satirSiniri_(TcpCerceveOkuyucu::kVarsayilanSinir) {}

QCoro::Task<QList<YeniOge>> LanSenkronIstemcisi::indeksiAl(QString guvenToken, QString ip, QString cihazId,
                                                           bool tamZorla) {
  auto *s = new QTcpSocket;
  // Declared outside the try block, so the reader made inside it is destroyed first, while its
  // socket still exists.
  SoketKapatici kapatici{s};
  // Remembers that indeksBasladi was called, so the error path at the end reports indeksBitti only
  // for a pull the listener saw start.
  bool basladi = false;
  QList<YeniOge> sonuc;
  try {
    QCoro::Task<void> baglanma = senkronPortunaBaglan(*s, ip, kIndeksBaglantiMs);
    co_await std::move(baglanma);

    TcpCerceveOkuyucu okuyucu(s);
    QCoro::Task<bool> onaylama = tokenOnaylat(*s, okuyucu, guvenToken, kIndeksOnayMs);
    const bool onay = co_await std::move(onaylama);
    if (!onay) {
      qInfo().noquote() << "Senkron: auth reddedildi";
      s->abort();
      co_return sonuc;
    }
    basladi = true;
    kanca(kancalar_.indeksBasladi, cihazId);

    // Stays 0, which asks for the whole index, when tamZorla is set or the device has no row.
    qint64 damga = 0;
    QCoro::Task<std::optional<Cihaz>> cihazOkuma = db_.cihazlar().cihazGetir(cihazId);
    const std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);
    if (!tamZorla && cihaz)
      damga = cihaz->indeksDamgasi;
    tcpJsonGonder(*s, ls::indexRequest(damga));
    // The index line has its own limit, which must be in place before satirOku starts.
    okuyucu.sinirAyarla(satirSiniri_);
    QCoro::Task<std::optional<QByteArray>> satirOkuma = okuyucu.satirOku(kIndeksYanitMs);
    std::optional<QByteArray> satir = co_await std::move(satirOkuma);
    if (!satir) {
      s->abort();
      kanca(kancalar_.indeksBitti, cihazId, qint64(0), false);
      co_return sonuc;
    }
    // The bytes move into the lambda, so the worker owns what it parses and shares nothing with
    // this frame.
    auto coz = [b = std::move(*satir)] { return yanitiCoz(b); };
    QCoro::Task<Cozum> cozme = isciyeVer(std::move(coz));
    Cozum cozum = co_await std::move(cozme);
    if (!cozum.indeksMi) {
      s->abort();
      kanca(kancalar_.indeksBitti, cihazId, qint64(0), false);
      co_return sonuc;
    }
    // The entry count and yanitTamMi both read the answer, so they must come before it is moved
    // into the merge.
    kanca(kancalar_.indeksIlerleme, cihazId, qint64(cozum.yanit.canlilar.size() + cozum.yanit.silinenler.size()));
    // Without "tam" an answer is whole only when the whole index was asked for.
    const bool tam = yanitTamMi(cozum.yanit, damga);
    const QString eslesmeKoku = ayarlar ? ayarlar->eslesmeKlasoru().value_or(QString()) : QString();
    QCoro::Task<IndeksBirlesmesi> birlesme =
        uzakIndeksiBirlestir(db_, cihazId, std::move(cozum.yanit), tam, BirlesmeKurallari{}, eslesmeKoku);
    IndeksBirlesmesi b = co_await std::move(birlesme);
    if (b.atlanan > 0)
      qInfo().noquote() << "Senkron:" << b.atlanan << "girdi atlandı (geçersiz anahtar ya da yol)";
    sonuc = std::move(b.yeniler);

    // Sent only once the merge has returned; if the merge throws, the peer gets no closing
    // message.
    tcpJsonGonder(*s, ls::syncDone());
    qInfo().noquote() << "Senkron:" << sonuc.size() << "yeni öğe alındı (" + cihazId + ")";
    kanca(kancalar_.indeksBitti, cihazId, qint64(sonuc.size()), true);
    co_return sonuc;
  } catch (const ZamanAsimiHatasi &) {
    qWarning().noquote() << "Senkron zaman aşımı";
  } catch (const std::exception &e) {
    qWarning().noquote() << "Senkron hata:" << e.what();
  }
  // Both catch blocks continue here, while the refusals above have already returned, so
  // indeksBitti is not called twice.
  s->abort();
  if (basladi)
    kanca(kancalar_.indeksBitti, cihazId, qint64(0), false);
  // A failure gives a new empty list, even if sonuc was already filled when the error came.
  co_return QList<YeniOge>{};
}

} // namespace kavilo
