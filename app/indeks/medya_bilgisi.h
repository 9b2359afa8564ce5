#pragma once

// The media-information record of an item: five columns that describe a video's picture
// and layout (width, height, rotation, faststart, codec), how they are read from a file,
// and their short JSON form that the index exchanges put into each item's entry.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace kavilo {

struct Oge;

// The five column values as an item row holds them (`faststart` -1 = not read yet,
// `codec` "-" = the file could not be read as MP4).
struct MedyaBilgiDegerleri {
  qint64 genislik = 0;
  qint64 yukseklik = 0;
  qint64 donus = 0;
  qint64 faststart = -1;
  QString codec;

  static MedyaBilgiDegerleri ogeden(const Oge &oge);
  bool operator==(const MedyaBilgiDegerleri &) const = default;
};

// The columns to write for one file: each absent (keep the stored value) or a value.
struct MedyaBilgiAlanlari {
  std::optional<qint64> genislik;
  std::optional<qint64> yukseklik;
  std::optional<qint64> donus;
  std::optional<qint64> faststart;
  std::optional<QString> codec;

  bool operator==(const MedyaBilgiAlanlari &) const = default;
};

// The columns for a file of kind `tur` at `yol`. Nothing for kinds other than "video"
// and for a file that is gone; faststart 0 and codec "-" for a video that cannot be read
// as MP4 (.mkv, .avi, .webm, .gif, damaged files), so that it is not tried again.
// Blocking, safe on any thread; never throws.
MedyaBilgiAlanlari medyaBilgiAlanlariEszamanli(const QString &tur, const QString &yol);

// The same on a worker thread; resumes on the caller's thread.
QCoro::Task<MedyaBilgiAlanlari> medyaBilgiAlanlari(QString tur, QString yol);

// A member of the JSON form that has the wrong type.
class MedyaBilgiTurHatasi : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// JSON form: "gen" (width > 0), "yuk" (height > 0), "don" (rotation ≠ 0), "fs"
// (faststart ≥ 0), "kod" (codec neither "" nor "-"), in that order; nothing known gives
// an empty object.
class MedyaBilgiJson {
public:
  static QJsonObject yaz(const Oge &oge);
  static QJsonObject yaz(const MedyaBilgiDegerleri &d);

  // The members as compact JSON text in the fixed order, comma-separated, without
  // braces ("" when nothing is known): for writers that give an entry's bytes explicitly.
  static QByteArray uyeMetni(const MedyaBilgiDegerleri &d);
  // The same members appended to `o`, each after a comma: for a writer whose object
  // already has members.
  static void uyeleriEkle(QByteArray &o, const MedyaBilgiDegerleri &d);
  // The object as compact JSON text: "{" + uyeMetni + "}".
  static QByteArray metin(const MedyaBilgiDegerleri &d);

  // The five values of a decoded entry. A number is truncated to an integer; an absent
  // or null member gives the not-read value. Throws MedyaBilgiTurHatasi for a member of
  // another type or a number outside the 64-bit range.
  static MedyaBilgiDegerleri oku(const QJsonObject &nesne);
};

} // namespace kavilo
