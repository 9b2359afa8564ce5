#pragma once

// The records of the operation log: level, one immutable record and the published list.

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace kavilo {

// Level of a record. The order is the order of the log screen's chips and the report's
// table; the text form is the enumerator's name.
enum class IslemLogSeviye {
  hata,
  uyari,
  bilgi,
  islem,
  performans
};

inline constexpr std::array<IslemLogSeviye, 5> kIslemLogSeviyeleri = {IslemLogSeviye::hata, IslemLogSeviye::uyari,
                                                                      IslemLogSeviye::bilgi, IslemLogSeviye::islem,
                                                                      IslemLogSeviye::performans};

QString islemLogSeviyeAdi(IslemLogSeviye s);
// The level named `ad` exactly; nothing for any other text.
std::optional<IslemLogSeviye> islemLogSeviyeBul(const QString &ad);

// One record. `mesaj` and `ekVeri` are already shortened and masked.
struct IslemLogKaydi {
  // When the record was made, in microseconds since the Unix epoch. Kept as a number
  // because turning it into a local date-time costs a time-zone look-up; zaman() does
  // that where a record is shown or written.
  qint64 zamanUs = 0;
  IslemLogSeviye seviye = IslemLogSeviye::bilgi;
  QString etiket;
  QString mesaj;
  std::optional<qint64> sureMs;
  std::optional<QString> ekVeri;

  // The local date and time, to the millisecond, and the microseconds beyond it (0-999).
  QDateTime zaman() const { return QDateTime::fromMSecsSinceEpoch(zamanMs()); }
  int zamanMikro() const { return int(zamanUs - zamanMs() * 1000); }
  qint64 zamanMs() const { return zamanUs >= 0 ? zamanUs / 1000 : -((-zamanUs + 999) / 1000); }

  bool operator==(const IslemLogKaydi &) const = default;
};

// A published list of records, newest first. Never changed once published: every change
// of the log publishes a new object, so holders may keep it and compare by identity.
using IslemLogListesi = std::shared_ptr<const QList<IslemLogKaydi>>;

} // namespace kavilo
