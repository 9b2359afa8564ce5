#pragma once

// The asking side of the LAN pairing port (TCP 34801): pairing with another instance by
// its six-digit code, asking a paired instance for a new trust token, and the five small
// notices. It holds no state: its operations are static. Every operation opens its own
// connection and closes it before it returns; none raises. Pairing and re-pairing give
// an EslesmeSonucu (`mesaj` says why it failed, for the user); notices give nothing and
// are not retried. Neither the code nor a token reaches a log line. UI thread only.

#include "servisler/lan_ag/lan_eslesme_mesajlari.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

struct EslesmeSonucu {
  bool basarili = false;
  std::optional<QString> guvenToken;
  std::optional<QString> sunucuId;
  std::optional<QString> sunucuAd;
  std::optional<QString> mesaj;
  // The peer answered (a refusal comes from it, not from the road to it).
  bool yanitGeldi = false;
};

class LanEslesmeIstemcisi {
public:
  static constexpr qint64 kBaglantiMs = 10'000;
  static constexpr qint64 kYanitMs = 60'000;
  // The wait for the final answer after "pairing_pending": the server's 300 s for its
  // user, and a margin so that its verdict, not our time-out, ends the exchange.
  static constexpr qint64 kOnayMs = 310'000;
  static constexpr qint64 kBildirimBaglantiMs = 5'000;

  // Pairs by code with the server at `ip`:`port` under the layer `katman` (`cihazAd` and
  // `cihazId` are this device's). `beklemede` runs once when the server says its user is
  // being asked. A code that is not six ASCII digits fails at once, without connecting.
  static QCoro::Task<EslesmeSonucu> eslesKod(QString cihazAd, QString cihazId, qint64 katman, QString ip, QString kod,
                                      std::function<void()> beklemede = {}, quint16 port = lan_eslesme::kPort);
  // Asks the paired device at `ip` for a new trust token.
  static QCoro::Task<EslesmeSonucu> tekrarEslesmeIste(QString cihazAd, QString cihazId, QString ip);

  static QCoro::Task<void> unpairBildir(QString cihazId, QString ip);
  static QCoro::Task<void> adBildir(QString cihazId, QString ip, QString yeniAd);
  static QCoro::Task<void> katmanBildir(QString cihazId, QString ip, qint64 katman);
  static QCoro::Task<void> katmanIstegiGonder(QString cihazId, QString ip, qint64 katman);
  static QCoro::Task<void> katmanYanitGonder(QString cihazId, QString ip, bool onay, qint64 katman);

private:
  static QCoro::Task<void> bildirimGonder(QString ip, QByteArray satir, const char *islem);
};

} // namespace kavilo
