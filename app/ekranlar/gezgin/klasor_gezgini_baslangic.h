#pragma once

// The file browser's start page as plain values: a drive's fill level and the colour of
// its bar, the Downloads folder, whether the sync folder gets a card of its own, and the
// day-label groups of a search's results. Pure; the grouping names months in the
// current language (UI thread), the rest runs anywhere.

#include "ekranlar/gezgin/klasor_gezgini_modeli.h"
#include "platform/suruculer.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo::gezgin {

// The accent for a free share `bos` (0…1): red up to 0.2, green from 0.8, through yellow
// between, channel by channel.
QColor dolulukRengi(double bos);

// A drive's fill level, when it reports a total of at least one byte.
struct Doluluk {
  double bos = 0;    // free share, 0…1
  double cubuk = 0;  // the bar's width as a share of the card: the used share, at least 0.02
  int doluYuzde = 0; // rounded, halves away from zero
  int bosYuzde = 0;
};
std::optional<Doluluk> doluluk(qint64 bos, qint64 toplam);

// A drive's title, one or two lines: under its label the mount point, else the mount
// point alone.
QString surucuBasligi(const Surucu &s);

// The Downloads folder: the desktop's download folder when it is an absolute path that
// exists as a folder, else none.
std::optional<QString> indirilenYol();
// The sync folder's card shows when the preference names an absolute folder that exists
// and is not the Downloads folder (compared as paths, case-sensitively).
bool esitlemeKartiGosterilir(const std::optional<QString> &esitleme, const std::optional<QString> &indirilen);

// The results of a search grouped by the labelled day folder above each ("07-Pazar
// (Tatil)"): groups keyed "<label>|<date line>", newest first by their first result's
// date; results without one go last under "~diger".
struct AramaGrubu {
  QString anahtar;
  QString etiket;      // the label ("" for "~diger")
  QString tarihSatiri; // "07 Mayıs 2024 Pazar"
  std::vector<DosyaGirdi> sonuclar;
};
// `etiketCoz` reads the day label of a path (the whole-drive index's rule).
struct GunEtiketiBilgisi {
  int gun = 0;
  QString gunAdi, etiket;
};
std::vector<AramaGrubu> aramaGrupla(const std::vector<DosyaGirdi> &sonuclar,
                                    const std::function<std::optional<GunEtiketiBilgisi>(const QString &)> &etiketCoz);

} // namespace kavilo::gezgin
