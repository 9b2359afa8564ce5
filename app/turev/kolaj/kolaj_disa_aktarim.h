#pragma once

// The collage's print-size JPEG: A4 at 300 dpi (2480 × 3508, or 3508 × 2480 in
// landscape), every shown photo decoded once at the width its largest use needs, the
// collage drawn from a copy of the document, encoded at quality 92 and written to a
// private temporary file (0600, never replacing anything) in the cache folder "kolaj".
// Also the collage's bounded decode, for the previews and the export. Pure and any
// thread except where said: the whole export runs on a worker.

#include "turev/kolaj/kolaj_belgesi.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

inline constexpr int kKolajJpegKalitesi = 92;
inline constexpr int kKolajOnizlemeGenisligi = 1400;

QSize kolajBaskiBoyutu(bool yatay);

// Decodes `yol` upright, `genislik` wide at most (never enlarged): only a regular file
// within the picture-file limits is read; null otherwise and on any failure.
QImage kolajCoz(const QString &yol, int genislik);

// The pixels each shown photo needs on paper `kagit`, in the order first met: for each
// use the longer side of its cell or item box × its zoom within 1…3, the largest use per
// photo. Photos that no cell or item shows are left out.
std::vector<std::pair<int, double>> kolajIhtiyaclari(const KolajBelgesi &belge, QSizeF kagit);
// The decode width for a need: 1.15 × need within 256…4096, rounded.
int kolajCozGenisligi(double ihtiyac);

// Draws `belge` at print size; `gorselBul` as for KolajBelgesi::ciz. Null when the image
// cannot be allocated.
QImage kolajBaskiCiz(const KolajBelgesi &belge, const KolajBelgesi::GorselBul &gorselBul);
// JPEG bytes of `resim` at quality 92; empty on failure.
QByteArray kolajJpegKodla(const QImage &resim);

using KolajCozucu = std::function<QImage(const QString &yol, int genislik)>;

// The whole export: decodes (with `coz`, kolajCoz when unset) each shown photo at its
// width, draws at print size falling back to `onizlemeler` and then to the placeholder,
// encodes. Empty bytes (with the reason in `hata`) on failure.
QByteArray kolajDisaAktar(const KolajBelgesi &belge, const QHash<int, QImage> &onizlemeler, const KolajCozucu &coz = {},
                          QString *hata = nullptr);

// Writes `jpeg` as a new "kolaj_<ms>_XXXXXX.jpg" in `klasor` (0600, O_EXCL); its path, or
// nothing (with the reason in `hata`).
std::optional<QString> kolajGeciciYaz(const QString &klasor, const QByteArray &jpeg, qint64 simdiMs,
                                      QString *hata = nullptr);
// The private folder of the collage's temporary files (ozelOnbellek("kolaj")).
std::optional<QString> kolajGeciciKlasoru();

// The default collage name for local time `zaman`: "Kolaj_YYYYMMDD_HHMMSS".
QString kolajVarsayilanAd(const QDateTime &zaman);

} // namespace kavilo
