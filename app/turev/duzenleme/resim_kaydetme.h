#pragma once

// Writing an edited photo beside its source or over it, without ever losing the photo or
// its capture date. Synchronous; meant for workers (every function takes values only).
//
// - Formats that Qt writes keep theirs: JPEG and WebP at quality 92, PNG, BMP, TIFF. Any
//   other source (GIF, HEIF, …) gets a PNG copy "<name> (düzenlenmiş).png", even when
//   asked to replace: PNG bytes are never written under another format's name.
// - Replacing goes through atomikYaz: synced, renamed over the source, its mode kept; a
//   crash or a full disk leaves the old photo. A link is followed: its target is replaced
//   and the link stays.
// - A copy is written to a hidden temporary name in the source's folder, given the
//   source's modification time plus one second, and placed under the first free name
//   "<name> (düzenlenmiş)<ext>", " (2)", " (3)", … with RENAME_NOREPLACE, so two saves
//   never take one name. Names are shortened to fit 255 bytes.
// - EXIF, XMP and IPTC of the source go into every format exiv2 writes (JPEG, PNG, WebP,
//   TIFF): Orientation 1 (the pixels are upright), the new pixel size, no embedded
//   thumbnail (it would show the old picture).

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace kavilo::resim_kaydetme {

enum class Bicim { jpeg, png, webp, bmp, tiff, yok };

// The format written for a file of this name (by its extension, any case); `yok` when Qt
// writes none for it.
Bicim bicimSec(const QString &yol);
QString bicimAdi(Bicim b);
// The encoded picture; empty when the encoder fails.
QByteArray kodla(const QImage &resim, Bicim bicim);

// Puts the metadata of the file at `kaynak` into the encoded picture `hedef` of size
// `boyut`. True when there was none to carry, or it was carried; false (with the reason)
// when a source that has some could not be written into `hedef`. A source whose
// metadata can't be read counts as having none.
bool metaVeriTasi(const QString &kaynak, QByteArray &hedef, QSize boyut, QString *hata = nullptr);

// "<folder>/<base> (düzenlenmiş)<ext>", the base shortened (never inside a character) so
// that the name fits 255 bytes of UTF-8.
QString kopyaAdi(const QString &kaynak, const QString &uzanti);

struct YazmaSonucu {
  QString yol;
  bool uzerineYazildi = false;
  bool pngKopya = false; // a PNG copy stands for a format Qt does not write
};

struct YazmaHatasi {
  QString neden;
  bool kaynakYok = false; // the source went away before it could be saved
};

// Writes `resim` (upright, edited) for the source `kaynak`: over it when `uzerine`, else as
// a copy. Nothing is changed when it fails.
std::optional<YazmaSonucu> yaz(const QString &kaynak, const QImage &resim, bool uzerine, YazmaHatasi *hata = nullptr);

} // namespace kavilo::resim_kaydetme
