#pragma once

// Saving files into the gallery (captures of the camera, received or shared files, the
// in-app browser's downloads, documents): the target folder, its registration as a
// watched folder, the names, the copies and their index rows; and albums made and filled
// for them. The camera screen and its recovery list come with the camera.
//
// The root folder: the sync folder ("eslesme_klasoru") joined with "Kavilo-Camera" or
// "Kavilo-Belge"; without one, the first active watched folder that is not such a save
// folder or inside one (else the documents folder) joined with "KAVILO Kamera" or
// "KAVILO Belgeler". A copy goes to a hidden
// temporary in the folder and is placed under its name without replacing anything: a
// taken name gets "_(2)", "_(3)", … before the ending, whether it was chosen or made from
// the time, so two saves within one second never overwrite each other.
//
// All members are static and use the process's database, indexer and settings (`db`,
// `indeksleyici`, `ayarlar`); errors of folders, copies and the index reach the caller.
// UI thread only; the copies run on a worker.

#include "cekirdek/akis.h"
#include "servisler/video_bicim.h"
#include "veritabani/kayitlar.h"

#include <QString>

class QWidget;

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {


// One capture or file to save: its path now and its kind ("resim", "video", "dokuman").
struct KameraCekim {
  QString yol;
  QString tur;
  friend bool operator==(const KameraCekim &, const KameraCekim &) = default;
};

struct KayitSecenekleri {
  std::optional<QString> ad;       // base name of the copies
  std::optional<QString> albumAdi; // a sub-folder of that name
  bool dokuman = false;            // the documents folder
  // Called with (source, copy) for every file copied.
  std::function<void(const QString &kaynak, const QString &hedef)> eslesme;
};

class KameraServisi {
public:
  static constexpr int kNumaraSiniri = 9999;
  static constexpr size_t kAyniAndaKopya = 4; // copies in flight at once
  static constexpr size_t kPartiBoyu = 32;    // copies written before the first of them is synced
  static constexpr qsizetype kAdBaytSiniri = 200;

  KameraServisi() = delete;

  // Opens the camera screen over `baglam` (through the hook start-up installs; absent,
  // logged once), waits until it closes, then starts a quick scan unawaited.
  static QCoro::Task<void> ac(QWidget *baglam);
  static std::function<QCoro::Task<void>(QWidget *baglam)> &ekranAcKancasi();
  // Camera screens open now; the transfer panel hides while it is at least 1.
  static Gozlenebilir<int> &acikSayaci();
  static void acildi();
  static void kapandi();

  // Copies every capture whose file exists into the save folder and indexes the copies:
  // the index rows of the copies it added (only files of a known kind inside an active
  // watched folder become rows).
  static QCoro::Task<std::vector<Oge>> cekimleriKaydet(std::vector<KameraCekim> cekimler, KayitSecenekleri s = {});
  // A new album named by the safe form of `ad`.
  static QCoro::Task<Album> albumOlustur(QString ad);
  // Adds each item to the album, one after the other.
  static QCoro::Task<void> albumeBagla(qint64 albumId, std::vector<Oge> ogeler);

  // ---- The rules (tests use them directly) ----
  // The root folder for documents or for captures.
  static QCoro::Task<QString> genelKok(bool dokuman);
  // A name safe for a file or a folder: control characters are dropped, each of
  // \ / : * ? " < > | becomes "_", then trimmed; nothing or only dots gives "Albüm"; at
  // most kAdBaytSiniri bytes of UTF-8 (whole characters).
  static QString guvenliAd(const QString &ad);
  // Makes the folder a watched one unless a watched ancestor covers it (then a separate
  // registration of exactly it goes, with its items).
  static QCoro::Task<void> klasoruAktifYap(QString yol);
  // The folder with its links resolved; the path itself when that fails.
  static QString kanonik(const QString &yol);
  // The name of the i-th capture (0-based) of `adet` with base name `ad` (none: from the
  // time `zaman`), ending in `uzanti`.
  static QString hedefAdi(const std::optional<QString> &ad, const QString &tur, int i, int adet,
                          const QDateTime &zaman, const QString &uzanti);
  // The capture's ending with its dot; by kind when the path has none.
  static QString uzanti(const KameraCekim &c);
};

} // namespace kavilo
