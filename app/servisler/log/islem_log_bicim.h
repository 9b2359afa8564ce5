#pragma once

// Pure text work of the operation log: shortening, masking of secrets, the time text,
// the context suffix of slow-frame records and the JSON form of the log file.
// Thread-safe: no shared mutable state.

#include "servisler/log/islem_log_kaydi.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kavilo {

inline constexpr int kIslemLogMesajSiniri = 4000;
inline constexpr int kIslemLogEkVeriHamSiniri = 6000;
inline constexpr int kIslemLogEkVeriSiniri = 4000;
inline constexpr int kIslemLogBaglamSiniri = 160;

// A message over 4000 UTF-16 units keeps its first 4000 followed by "…".
QString islemLogMesajKisalt(QString mesaj);

// Extra data: cut to 6000 units, masked, and when still over 4000 cut to 4000 followed by
// "\n… (kısaltıldı)".
QString islemLogEkVeriHazirla(QString ekVeri);

// Hides secrets in a text. A keyword ("sifre", "şifre", "password", "token", "hash")
// followed by ":" or "=" and a value becomes the keyword as written and "=***". Beyond
// that, the string value of a quoted JSON key that holds one of those words (or
// "authorization" or a session key's name) becomes "***", an "Authorization" value
// becomes "Authorization=***", a "Bearer" credential "Bearer ***" and a session key
// ("oturum_anahtari", "oturumAnahtari", "session_key", "sessionKey") followed by ":" or
// "=" and a value becomes its name and "=***", as does an authorization "code" or
// "code_verifier" (also a query's "code=…" up to its "&", and the string value of a JSON
// key of those names). A text with none of those words comes back unchanged.
QString islemLogMaskele(const QString &metin);

// "yyyy-MM-ddTHH:mm:ss.zzz", followed by the three microsecond digits only when they are
// not all zero; local time, no zone.
QString islemLogZamanMetni(const QDateTime &zaman, int mikro);
// Reads an ISO-8601 date and time (with or without fraction and zone) as local time.
std::optional<std::pair<QDateTime, int>> islemLogZamanOku(const QString &metin);

// The context suffix of a slow-frame record: " · rota: <screen> · durum: <state>" with
// the empty or absent parts left out; "" when both are; cut to 157 units and "…" past 160.
QString islemLogBaglamEki(const std::optional<QString> &ekran, const std::optional<QString> &durum);

// The log file: one compact JSON array of the records in list order, each an object with
// the keys zaman, seviye, etiket, mesaj and, when present, sureMs and ekVeri, in that order.
QByteArray islemLogJsonYaz(const QList<IslemLogKaydi> &kayitlar);
// The records of a log file; nothing when the text is not an array of such objects (any
// bad element, value type, time or level name spoils the whole file). Elements that are
// not objects are skipped.
std::optional<QList<IslemLogKaydi>> islemLogJsonOku(const QByteArray &veri);

} // namespace kavilo
