#pragma once

// Mask packs: small ZIP archives (`.kvmask`) with textures, head-geometry factors, free
// layers, a manifest and an optional artwork licence. Finds the installed masks (the
// catalogue folder `maskeler` in the documents folder, and the packs of the drawing
// folder `Maskeler`, unpacked into the temporary folder), imports packs received from
// peers and registers each mask's licence once.
//
// Packs come from others: only top-level entries named like "eye_1.png" are ever
// written, each checked by the bytes it really unpacks to (at most 8 MiB, at most 64 MiB
// per pack), never through a link. The temporary folders are under "maske" in the
// private cache folder (klasorler::ozelOnbellek), owner-only.
//
// Static; the coroutines run on the UI thread and do the file work on workers.

#include "turev/maske_manifest.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class TercihDeposu;

class MaskeServisi {
public:
  MaskeServisi() = delete;

  static constexpr qint64 girdiSiniri = 8LL * 1024 * 1024;
  static constexpr qint64 paketYazmaSiniri = 64LL * 1024 * 1024;
  static constexpr qint64 paketDosyaSiniri = 64LL * 1024 * 1024;

  // Where the preference "eslesme_klasoru" is read (start-up sets it once; none: the
  // documents folder holds the drawing folder).
  static void tercihDeposuAyarla(const TercihDeposu *tercihler);

  static QCoro::Task<QList<Maske>> kurulular();
  static QCoro::Task<bool> iceAktar(QString yol);
  static QCoro::Task<void> baslangicLisanslari();
  static void lisanslariKaydet(const QList<Maske> &maskeler);
  static QCoro::Task<QString> cizimKlasoru();

  // One mask folder: none when its manifest is missing or unreadable.
  static std::optional<Maske> klasordenMaske(const QString &klasor, bool cizim = false);
  // Unpacks the pack at `paket` into `hedef` by the entry rules; true when a manifest
  // was written.
  static bool zipAc(const QString &paket, const QString &hedef);

  static void testIcinSifirla();
};

} // namespace kavilo
