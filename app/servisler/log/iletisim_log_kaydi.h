#pragma once

// The record types of the access log (iletisim_loglari.json) for the whole program: the
// direction and kind of an activity, one detail line (an item it touched) and one record.
// Records are plain immutable values; a changed record is a new one. The file form is
// fixed byte for byte: keys in this order, compact, numbers as integers.
//
//   record: {"id","yon","tur","cihazAd","ogeSayisi","tarih","boyut","dosyaTuru"[,"detaylar"]}
//   detail: {"d","i","b"[,"u"]}
//
// `yon` and `tur` are stored by their index; `tarih` in milliseconds since the epoch.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonObject;

namespace kavilo {

enum class LogYon {
  indir = 0,  // data came to this device
  gonder = 1, // data went out, or this device worked on its own items
};

// The order is the stored index; never reorder.
enum class LogTur {
  yedekleme = 0,
  dosyaGonderme = 1,
  galeriErisim = 2,
  thumbnail = 3,
  meta = 4,
  kategorize = 5,
  tarama = 6,
  karsiErisim = 7,
  bizErisim = 8,
  ogeAcma = 9,
  eslesme = 10,
  imza = 11,
  onizleme = 12,
  silme = 13,
};
inline constexpr int kLogTurSayisi = 14;

// The label key of a kind ("log_yedekleme", ...) and its text; with a direction,
// `dosyaGonderme` received reads "log_dosya_alma".
QString logTurAnahtari(LogTur tur);
QString logTurEtiketi(LogTur tur);
QString logTurEtiketi(LogTur tur, LogYon yon);

// The device name of local activities (scans, signatures, previews, deletions).
inline const QString kYerelCihazAdi = QStringLiteral("KAVILO");

// One item an activity touched.
struct ErisimDetay {
  QString ad;       // "d": file name
  QString bilgi;    // "i": action text, the writer's wording
  qint64 boyut = 0; // "b": bytes moved for the item
  QString uuid;     // "u": item key here, "" when none
  bool operator==(const ErisimDetay &) const = default;

  void jsonYaz(QByteArray &o) const;
  // Nothing when a present field has the wrong type.
  static std::optional<ErisimDetay> fromJson(const QJsonObject &o);
};

struct IletisimLogKaydi {
  QString id;
  LogYon yon = LogYon::indir;
  LogTur tur = LogTur::yedekleme;
  QString cihazAd;
  qint64 ogeSayisi = 0;
  qint64 tarihMs = 0; // the latest activity merged into the record
  qint64 boyut = 0;
  QString dosyaTuru; // "" for records of this program; kept as read
  QList<ErisimDetay> detaylar;
  bool operator==(const IletisimLogKaydi &) const = default;

  QDateTime tarih() const { return QDateTime::fromMSecsSinceEpoch(tarihMs); }
  void jsonYaz(QByteArray &o) const;
  QByteArray toJson() const;
  // Nothing for an entry that fails in any way: a wrong type, a direction outside 0..1,
  // a kind outside 0..13, a date out of range, a bad detail. Missing fields take "" or 0.
  static std::optional<IletisimLogKaydi> fromJson(const QJsonObject &o);
};

} // namespace kavilo
