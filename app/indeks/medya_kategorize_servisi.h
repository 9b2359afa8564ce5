#pragma once

// The day labels that arrive with a paired device's index.
//
// Only the labels' remote keys are kept here so far: the date tree of categorised
// folders (moving files into year/month/day folders and renaming labelled day
// folders) does not exist in this build, so the copy of a label onto the local backup
// folder of that device is skipped, logged once. UI thread only.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class Veritabani;

// One label as a peer sends it.
struct UzakGunEtiketi {
  QString klasor;          // the peer's folder (the peer sends its last segment)
  QString gun;             // day key, yyyy-MM-dd
  QString etiket;          // the label text
  qint64 guncellemeMs = 0; // the label's last change on the peer, ms since the epoch

  bool operator==(const UzakGunEtiketi &) const = default;
};

class MedyaKategorizeServisi {
public:
  MedyaKategorizeServisi() = delete;

  // Stores each label under uzakEtiketAnahtari(cihazId, klasorSonAd(klasor)) and its day,
  // unless a stored label of that key and day is as new or newer; the stored label is
  // stamped with the local time of the write. Texts are trimmed; a record with an empty
  // folder name, day or label is skipped. An empty list does nothing. Database errors
  // reach the caller.
  static QCoro::Task<void> senkronGunEtiketleriniUygula(Veritabani &db, QString cihazId,
                                                        QList<UzakGunEtiketi> etiketler);
};

} // namespace kavilo
