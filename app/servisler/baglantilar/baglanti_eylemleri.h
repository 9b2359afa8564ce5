#pragma once

// File actions around single links: a link written as a small link file so that it can
// travel like any document, read back when the user opens one; a finished download
// copied into the user's downloads folder; whether an address names a downloadable file.
//
// Link file (".kavilolink"): one compact UTF-8 JSON object, written by hand in its key
// order {"v":1,"adres":…,"baslik":…}. The address is the caller's, untrimmed, without
// credentials; the title trimmed. Files are made in the owner-only temporary folder
// "baglanti_gonder" (klasorler::ozelOnbellek), each name taken with
// O_CREAT|O_EXCL|O_NOFOLLOW and the next " (n)" on EEXIST, so nothing is ever written
// through a planted link or over another file.
//
// Reading takes only a regular file of at most 8192 bytes, opened without following a
// link or blocking on a FIFO, strict UTF-8, an object whose `adres` and `baslik` are
// texts (or missing) and whose trimmed address passes the address gate. It also reads
// the richer files of the link folder mirror, which carry the same two keys.
//
// All members are static; the file work runs on workers. Any failure answers nothing
// with one log line.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class BaglantiEylemleri {
public:
  static constexpr qint64 kDosyaSiniri = 8192;
  static constexpr int kAdUzunlugu = 40;
  static constexpr int kNumaraSiniri = 9999;

  struct Okunan {
    QString adres;
    QString baslik;
    friend bool operator==(const Okunan &, const Okunan &) = default;
  };

  BaglantiEylemleri() = delete;

  // Writes the link file of (adres, baslik); its path, or nothing (no private folder, no
  // free name among the name and its " (1)" … " (9999)", a write that failed).
  static QCoro::Task<std::optional<QString>> baglantiDosyasiYaz(QString adres, QString baslik);
  // The link of a link file, or nothing (the caller then opens the file as a file).
  static QCoro::Task<std::optional<Okunan>> baglantiDosyasiOku(QString yol);
  // Copies a finished download into "KAVILO" of the downloads folder under `ad` (its
  // last path component; " (n)" before the ending when taken): through a hidden
  // temporary there, placed without replacing anything. The copy's path, or nothing.
  static QCoro::Task<std::optional<QString>> indirKlasorunuKaydet(QString dosya, QString ad);
  // The address's path ends in one of the downloadable endings (only the last one counts).
  static bool dosyaBaglantisiMi(const QString &adres);

  // ---- The pure rules (tests and the fuzz target use them directly) ----
  // The file name a link gets, without ".kavilolink": the trimmed title, else the
  // address's host, else "baglanti"; path and reserved characters and line breaks
  // become blanks, control and format characters (a right-to-left override) go; at most
  // 40 whole characters; "baglanti" when nothing is left.
  static QString dosyaAdi(const QString &adres, const QString &baslik);
  // The bytes of the link file of (adres, baslik), as written.
  static QByteArray dosyaMetni(const QString &adres, const QString &baslik);
  // The link in a link file's bytes, by the reading rules above (the size included).
  static std::optional<Okunan> metniOku(const QByteArray &veri);
  // "KAVILO" in the downloads folder; nothing when the platform has none.
  static std::optional<QString> indirmeKlasoru();
};

} // namespace kavilo
