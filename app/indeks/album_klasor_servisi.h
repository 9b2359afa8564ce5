#pragma once

// Album folders of categorised folders: when the user names a day group, its files move
// out of the date tree into <watched folder>/<Albums folder of the interface language>/
// <safe album name>/, and the album file ".kavilo_album.json" there records which album
// it is. After a scan, album folders this installation has not seen yet (under the
// Albums folder name of any language) are read back into albums, so that albums made on
// disk come back after a reinstall or for a folder added again.
//
// The album file is compact JSON in this key order: {"v":1,"ad":…,"olusturma":<ms>,
// "sabitMi":…,"gun":…,"kategorizeDisi":true}, written atomically. Album folders seen
// are remembered as markers "<watched folder>|<Albums name>/<folder name>" in the
// preference "album_klasor_okunan_v1". An album file is data: read at most 1 MiB, its
// content never names a path. UI thread only; file work on workers.

#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kavilo {

class TercihDeposu;
class Veritabani;

class AlbumKlasorServisi {
public:
  static inline const QString kDosyaAdi = QStringLiteral(".kavilo_album.json");
  static inline const QString kOkunanlarAnahtari = QStringLiteral("album_klasor_okunan_v1");
  static constexpr qint64 kOkumaSiniri = 1024 * 1024;

  AlbumKlasorServisi() = delete;

  // The preferences store of the read markers (start-up sets it; unset, the markers are
  // neither read nor kept, logged once).
  static void depoAyarla(TercihDeposu *depo);

  // Moves the day group's own items of categorised active folders (not another device's,
  // not deleted, not backups, not already under an Albums folder) into the album's
  // folder, writes its album file and marker, and parks the emptied top-level folders;
  // the number moved. `gun` is the day's heading as the caller shows it.
  static QCoro::Task<qint64> gunGrubunuTasi(Album album, Veritabani &db, QString gun, std::vector<Oge> ogeler);
  // Reads the album folders not seen yet into albums (the items indexed below them).
  static QCoro::Task<void> taramaBitti(Veritabani &db);

  // The album file's bytes.
  static QByteArray bilgiMetni(const Album &album, const QString &gun);
  // The marker of an album folder.
  static QString isaret(const QString &klasorYolu, const QString &albumlerAdi, const QString &klasorAdi);
  // The read markers (empty on any error).
  static QSet<QString> okunanlar();
};

} // namespace kavilo
