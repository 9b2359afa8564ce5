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
enum class IslemLogSeviye { hata, uyari, bilgi, islem, performans };

inline constexpr std::array<IslemLogSeviye, 5> kIslemLogSeviyeleri = {
    IslemLogSeviye::hata, IslemLogSeviye::uyari, IslemLogSeviye::bilgi, IslemLogSeviye::islem,
    IslemLogSeviye::performans};

QString islemLogSeviyeAdi(IslemLogSeviye s);
// The level named `ad` exactly; nothing for any other text.
std::optional<IslemLogSeviye> islemLogSeviyeBul(const QString &ad);

// One record. `mesaj` and `ekVeri` are already shortened and masked.
struct IslemLogKaydi {
  QDateTime zaman;     // local time, millisecond part
  int zamanMikro = 0;  // the microseconds beyond `zaman`'s milliseconds (0-999)
  IslemLogSeviye seviye = IslemLogSeviye::bilgi;
  QString etiket;
  QString mesaj;
  std::optional<qint64> sureMs;
  std::optional<QString> ekVeri;

  bool operator==(const IslemLogKaydi &) const = default;
};

// A published list of records, newest first. Never changed once published: every change
// of the log publishes a new object, so holders may keep it and compare by identity.
using IslemLogListesi = std::shared_ptr<const QList<IslemLogKaydi>>;

} // namespace kavilo
