#pragma once

// The byte and name rules of the embedded previews, apart from any file or image codec:
// the ID3 tag length, the picture scan over a block of bytes, and the choice of an entry
// of a ZIP container or of an image beside an audio file. Qt Core only (the fuzz target
// builds them on their own); every function is pure and reentrant.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace kavilo::gomulu {

// Bytes of an ID3v2 tag header.
inline constexpr qsizetype id3BaslikBoyu = 10;

// The length of the ID3 tag (its header included) that `baslik` begins, or nothing when
// it holds fewer than ten bytes or does not begin with "ID3". The four size bytes are
// combined as they are (top bits not masked), as old writers left them.
std::optional<qint64> id3EtiketBoyu(const QByteArray &baslik);

// A picture found in a block: the bytes from `bas` up to (not including) `son`.
struct ResimAraligi {
  qsizetype bas = 0;
  qsizetype son = 0;
  bool operator==(const ResimAraligi &) const = default;
};

// Looks for the first start of a JPEG (FF D8 FF) or PNG (89 50 4E 47) image at the
// positions 0 ≤ i < blok.size() − `sinirPayi`. A JPEG ends after the last FF D9 pair of
// the block past its start (the block's end without one); a PNG runs to the block's end.
// `sinirPayi` is 3 for an MP3 tag, 4 for other audio.
std::optional<ResimAraligi> resimTara(const QByteArray &blok, int sinirPayi);

// The entry of an office, ODF or e-book container that holds its picture: the index in
// `adlar` (file entries in archive order) of the first document thumbnail, else the
// first ODF thumbnail, else the first JPEG/PNG whose name holds "cover" or "kapak";
// names compared lower-cased. Nothing when none passes.
std::optional<qsizetype> zipOnizlemeSec(const QStringList &adlar);

// The launcher icon of an Android package: among the PNG/WebP entries under "res/"
// whose name holds "ic_launcher", the one of the highest density score (ties to the
// earlier entry). Nothing when there is no candidate.
std::optional<qsizetype> apkIkonuSec(const QStringList &adlar);
// The density score of one lower-cased entry name (one off for a round icon).
int apkYogunlukPuani(const QString &kucukAd);

// Whether a lower-cased file name has one of the image extensions looked for beside an
// audio file.
bool albumResmiUzantisi(const QString &dosyaAdi);
// The album art among `resimler` (image file names of the folder, in listing order) for
// the audio file `sesDosyasiAdi`: the image of the same base name, else the first whose
// base name starts with "albumart", else the only image. Names compared lower-cased.
std::optional<qsizetype> albumKapagiSec(const QStringList &resimler, const QString &sesDosyasiAdi);

// The lower-cased extension of a file name or path with its dot ("" when it has none).
QString kucukUzanti(const QString &yol);

} // namespace kavilo::gomulu
