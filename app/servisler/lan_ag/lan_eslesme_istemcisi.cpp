/*
 * Runs the asking side of pairing, one connection per exchange. Pairing and re-pairing connect,
 * build a reader, send one request and pass the answer through a shared wait that allows for a
 * user being asked on the other side; whatever happens is turned into an EslesmeSonucu. The
 * notices share one sender that writes a single line, waits for it to leave and reads nothing
 * back. The connection object lives inside the try block, so it is closed on each way out,
 * exceptions included.
 */
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"

#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"

#include <QDebug>
#include <QTcpSocket>

#include <memory>
#include <stdexcept>

namespace kavilo {

namespace le = lan_eslesme;

namespace {

// One connection of one exchange, closed gracefully when the exchange's frame ends.
struct Baglanti {
  // Owned by this object and released through kapatVeSil; the deleted copy operations keep it to
  // one owner.
  QTcpSocket *s = new QTcpSocket;
  std::unique_ptr<TcpCerceveOkuyucu> okuyucu;

  Baglanti() = default;
  Baglanti(const Baglanti &) = delete;
  Baglanti &operator=(const Baglanti &) = delete;
  ~Baglanti() {
    // The reader holds the raw socket pointer, so it has to go before the socket does.
    okuyucu.reset();
    kapatVeSil(s);
  }
};

// The values are given by position, with `mesaj` as the fifth member of EslesmeSonucu, so a field
// inserted before it would shift them. `yanitGeldi` keeps its default of false.
EslesmeSonucu basarisiz(const QString &mesaj) { return EslesmeSonucu{false, {}, {}, {}, mesaj}; }
EslesmeSonucu basarisiz(const char *mesaj) { return basarisiz(QString::fromUtf8(mesaj)); }

// The first answer; after "pairing_pending" (which runs `beklemede`) the one that follows.
QCoro::Task<std::optional<QJsonObject>> yanitOku(Baglanti &b, std::function<void()> beklemede) {
  QCoro::Task<std::optional<QJsonObject>> ilk = b.okuyucu->oku(LanEslesmeIstemcisi::kYanitMs);
  std::optional<QJsonObject> m = co_await std::move(ilk);
  // An answer without a "tip" becomes an empty text, which matches no kind and is returned as it
  // is.
  if (m && lan_senkron::mesajTipi(*m).value_or(QString()) == QLatin1StringView(le::tip::pairingPending)) {
    // The callback may be empty. It runs before the second wait starts, so the user can be told
    // while the peer decides.
    if (beklemede)
      beklemede();
    // The second limit starts afresh, so an exchange can wait up to 60 s and then another 310 s.
    // Only one pending answer is waited out; whatever comes next is returned as final.
    QCoro::Task<std::optional<QJsonObject>> son = b.okuyucu->oku(LanEslesmeIstemcisi::kOnayMs);
    m = co_await std::move(son);
  }
  co_return m;
}

} // namespace

QCoro::Task<EslesmeSonucu> LanEslesmeIstemcisi::eslesKod(QString cihazAd, QString cihazId, qint64 katman, QString ip,
                                                         QString kod, std::function<void()> beklemede, quint16 port) {
  // Checked before the socket exists, so a mistyped code costs no connection.
  if (!le::kodBicimindeMi(kod))
    co_return basarisiz(le::kGecersizKodBicimi);
  try {
    Baglanti b;
    QCoro::Task<void> baglanma = lanPortunaBaglan(*b.s, ip, port, kBaglantiMs);
    co_await std::move(baglanma);
    b.okuyucu = std::make_unique<TcpCerceveOkuyucu>(b.s);
    tcpJsonGonder(*b.s, le::pairingRequestQr(cihazId, cihazAd, kod, katman));
    QCoro::Task<std::optional<QJsonObject>> okuma = yanitOku(b, beklemede);
    const std::optional<QJsonObject> m = co_await std::move(okuma);
    // No message at all is reported as a lost connection, with `yanitGeldi` left false.
    if (!m)
      co_return basarisiz(le::kBaglantiKesildi);
    if (lan_senkron::mesajTipi(*m).value_or(QString()) == QLatin1StringView(le::tip::pairingApproved)) {
      EslesmeSonucu s;
      s.basarili = true;
      // Reads a member without raising: an absent member or one that is not a string becomes an
      // empty optional.
      const auto secimli = [&m](const char *anahtar) -> std::optional<QString> {
        const QJsonValue v = m->value(QLatin1StringView(anahtar));
        if (!v.isString())
          return std::nullopt;
        return v.toString();
      };
      s.guvenToken = secimli("guven_token");
      s.sunucuId = secimli("sunucu_id");
      s.sunucuAd = secimli("sunucu_ad");
      co_return s;
    }
    // Each kind other than an approval arrives here, not only an explicit rejection. The peer's
    // own text is preferred, and the fixed one fills in when it is empty.
    const QString mesaj = le::metinOku(*m, QLatin1StringView("mesaj"));
    EslesmeSonucu red = basarisiz(mesaj.isEmpty() ? QString::fromUtf8(le::kReddedildi) : mesaj);
    // Set only on this path, to separate a peer that said no from one that was not reached.
    red.yanitGeldi = true;
    co_return red;
  } catch (const ZamanAsimiHatasi &) {
    // Time-outs have their own handler so that the user gets a fixed text; other errors below show
    // the exception's text.
    qWarning().noquote() << "LanEslesmeIstemcisi: eslesKod zaman aşımı (" + ip + ")";
    co_return basarisiz(le::kZamanAsimi);
  } catch (const std::exception &e) {
    qWarning().noquote() << "LanEslesmeIstemcisi: eslesKod hata (" + ip + "): " + QString::fromUtf8(e.what());
    co_return basarisiz(QString::fromUtf8(e.what()));
  }
}

// Uses the standard port, as there is no parameter for another. An empty address fails before a
// connection is tried.
QCoro::Task<EslesmeSonucu> LanEslesmeIstemcisi::tekrarEslesmeIste(QString cihazAd, QString cihazId, QString ip) {
  if (ip.isEmpty())
    co_return basarisiz(le::kIpBilinmiyor);
  try {
    Baglanti b;
    QCoro::Task<void> baglanma = lanPortunaBaglan(*b.s, ip, le::kPort, kBaglantiMs);
    co_await std::move(baglanma);
    b.okuyucu = std::make_unique<TcpCerceveOkuyucu>(b.s);
    tcpJsonGonder(*b.s, le::tekrarEslesmeIstegi(cihazId, cihazAd));
    // With no callback a pending answer is simply waited out, under the same longer limit as in
    // eslesKod.
    QCoro::Task<std::optional<QJsonObject>> okuma = yanitOku(b, {});
    const std::optional<QJsonObject> m = co_await std::move(okuma);
    // A closed connection and an answer of another kind are both reported as no answer.
    if (!m || lan_senkron::mesajTipi(*m).value_or(QString()) != QLatin1StringView(le::tip::tekrarEslesmeYanit))
      co_return basarisiz(le::kYanitYok);
    const QJsonValue token = m->value(QLatin1StringView("guven_token"));
    // Success needs both a true "onay" and a token that is a string. An approval without a usable
    // token therefore ends as a refusal below.
    if (le::mantikOku(*m, QLatin1StringView("onay")).value_or(false) && token.isString()) {
      EslesmeSonucu s;
      s.basarili = true;
      s.guvenToken = token.toString();
      s.sunucuId = le::metinOku(*m, QLatin1StringView("sunucu_id"));
      s.sunucuAd = le::metinOku(*m, QLatin1StringView("sunucu_ad"));
      co_return s;
    }
    co_return basarisiz(le::kReddedildi);
  } catch (const std::exception &e) {
    qWarning().noquote() << "LanEslesmeIstemcisi: tekrarEslesmeIste hata (" + ip + "): " + QString::fromUtf8(e.what());
    co_return basarisiz(QString::fromUtf8(e.what()));
  }
}

// `satir` is a finished message. `islem` is only a pointer kept across the waits, so it must
// outlive the task; the callers here pass the message kind constants.
QCoro::Task<void> LanEslesmeIstemcisi::bildirimGonder(QString ip, QByteArray satir, const char *islem) {
  if (ip.isEmpty())
    co_return;
  try {
    Baglanti b;
    QCoro::Task<void> baglanma = lanPortunaBaglan(*b.s, ip, le::kPort, kBildirimBaglantiMs);
    co_await std::move(baglanma);
    tcpJsonGonder(*b.s, satir);
    // Holds the connection open until the line has left or the limit passes. The result is
    // dropped, since a notice reports nothing to its caller. Connecting and draining each have
    // their own 5 s.
    QCoro::Task<bool> bosalma = ciktiyiBekle(*b.s, 0, kBildirimBaglantiMs);
    co_await std::move(bosalma);
  } catch (const std::exception &e) {
    qInfo().noquote() << QStringLiteral("LanEslesmeIstemcisi: %1 gönderilemedi (%2): %3")
                             .arg(QLatin1StringView(islem), ip, QString::fromUtf8(e.what()));
  }
}

// Not a coroutine itself: the line is built during the call, and the returned task holds its own
// copies of address and line. The other four notices work the same way.
QCoro::Task<void> LanEslesmeIstemcisi::unpairBildir(QString cihazId, QString ip) {
  return bildirimGonder(ip, le::unpair(cihazId), le::tip::unpair);
}

QCoro::Task<void> LanEslesmeIstemcisi::adBildir(QString cihazId, QString ip, QString yeniAd) {
  return bildirimGonder(ip, le::adBildir(cihazId, yeniAd), le::tip::adBildir);
}

QCoro::Task<void> LanEslesmeIstemcisi::katmanBildir(QString cihazId, QString ip, qint64 katman) {
  return bildirimGonder(ip, le::katmanBildir(cihazId, katman), le::tip::katmanBildir);
}

QCoro::Task<void> LanEslesmeIstemcisi::katmanIstegiGonder(QString cihazId, QString ip, qint64 katman) {
  return bildirimGonder(ip, le::katmanIstegi(cihazId, katman), le::tip::katmanIstegi);
}

QCoro::Task<void> LanEslesmeIstemcisi::katmanYanitGonder(QString cihazId, QString ip, bool onay, qint64 katman) {
  // The layer comes before the answer here, the reverse of this method's parameters. A bool and a
  // qint64 convert to each other silently, so a swap would still compile.
  return bildirimGonder(ip, le::katmanYanit(cihazId, katman, onay), le::tip::katmanYanit);
}

} // namespace kavilo
