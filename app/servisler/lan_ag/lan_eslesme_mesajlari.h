#pragma once

// The messages of the LAN pairing port (TCP 34801): one builder per kind, writing the
// compact JSON bytes with "tip" first and the other keys in their fixed order, strict
// readers of the fields, the QR data of a one-time code and the rules on codes and
// layers. Builders give the bytes without the line feed (tcpJsonGonder adds it).
// Readers throw MesajTurHatasi for a field of the wrong JSON type, or a layer outside
// 0-2: the connection then ends without an answer. Any thread.

#include "servisler/lan/mesaj_alanlari.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kavilo::lan_eslesme {

inline constexpr quint16 kPort = 34801;

namespace tip {
inline constexpr auto pairingRequestQr = "pairing_request_qr";
inline constexpr auto pairingPending = "pairing_pending";
inline constexpr auto pairingApproved = "pairing_approved";
inline constexpr auto pairingRejected = "pairing_rejected";
inline constexpr auto tekrarEslesmeIstegi = "tekrar_eslesme_istegi";
inline constexpr auto tekrarEslesmeYanit = "tekrar_eslesme_yanit";
inline constexpr auto unpair = "unpair";
inline constexpr auto adBildir = "ad_bildir";
inline constexpr auto katmanBildir = "katman_bildir";
inline constexpr auto katmanIstegi = "katman_istegi";
inline constexpr auto katmanYanit = "katman_yanit";
} // namespace tip

// The server's rejection texts.
inline constexpr auto kKodGecersiz = "QR kodu geçersiz veya süresi doldu";
inline constexpr auto kKayitYapamiyor = "Karşı cihaz eşleşme kaydı yapamıyor";
inline constexpr auto kReddetti = "Karşı cihaz eşleşmeyi reddetti";
// The client's failure texts.
inline constexpr auto kGecersizKodBicimi = "Geçersiz kod (6 haneli olmalı)";
inline constexpr auto kBaglantiKesildi = "Bağlantı kesildi";
inline constexpr auto kReddedildi = "Reddedildi";
inline constexpr auto kZamanAsimi = "Zaman aşımı";
inline constexpr auto kIpBilinmiyor = "IP bilinmiyor";
inline constexpr auto kYanitYok = "Yanıt yok";
inline constexpr auto kBilinmeyenCihaz = "Bilinmeyen Cihaz";

// A code is exactly six ASCII digits ("+12345", " 12345" and full-width digits are not).
bool kodBicimindeMi(const QString &kod);
// A layer the pairing knows: 0 own device, 1 family, 2 friend.
inline bool katmanGecerliMi(qint64 katman) { return katman >= 0 && katman <= 2; }

// ---- builders

QByteArray pairingRequestQr(const QString &cihazId, const QString &cihazAd, const QString &qrKod, qint64 katman);
QByteArray pairingPending();
QByteArray pairingApproved(const QString &guvenToken, const QString &sunucuId, const QString &sunucuAd);
QByteArray pairingRejected(const QString &mesaj);
QByteArray tekrarEslesmeIstegi(const QString &cihazId, const QString &cihazAd);
// Approved with a token, refused after asking (the server's id and name follow), or
// refused without asking (`sunucu` none: "onay" only).
QByteArray tekrarEslesmeYanit(bool onay, const std::optional<QString> &guvenToken,
                              const std::optional<std::pair<QString, QString>> &sunucu);
QByteArray unpair(const QString &cihazId);
QByteArray adBildir(const QString &cihazId, const QString &yeniAd);
QByteArray katmanBildir(const QString &cihazId, qint64 katman);
QByteArray katmanIstegi(const QString &cihazId, qint64 katman);
QByteArray katmanYanit(const QString &cihazId, qint64 katman, bool onay);

// The QR data of a one-time code, keys in this order.
struct QrEslesmeVerisi {
  QString ip;
  quint16 port = kPort;
  QString sunucuId;
  QString sunucuAd;
  QString qrKod;
  qint64 gecerlilikMs = 0;

  QByteArray json() const;
  QJsonObject nesne() const;
};

// ---- readers

// Text and boolean members as every LAN line reads them.
using mesaj_alani::mantikOku;
using mesaj_alani::metinOku;
// "katman": absent or null gives none; a number is cut towards zero ("1.7" is 1); another
// type, or a value outside 0-2, throws.
std::optional<qint64> katmanOku(const QJsonObject &m);

} // namespace kavilo::lan_eslesme
