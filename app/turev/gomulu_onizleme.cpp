/*
 * Turns a file into the bytes of a small preview picture. gomuluOnizlemeCikar picks a route by
 * extension: ZIP containers and audio files first yield a run of encoded image bytes, which
 * gomulu::kucult shrinks, while plain image files and album art go straight from the open file to
 * cihaziKucult. Both ways meet in cihazdanCoz for decoding and jpegKodla for encoding; only icon
 * files leave as PNG at their decoded size. Which entry, byte range or neighbouring image to use
 * is decided by the rules in gomulu_onizleme_bicim. The functions share no changing state, and a
 * failed step comes back as an empty optional.
 */
#include "turev/gomulu_onizleme.h"

#include "turev/gomulu_onizleme_bicim.h"
#include "turev/zip_okuyucu.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 zipSiniri = 120 * MiB;
constexpr qint64 resimDosyasiSiniri = 80 * MiB;
constexpr qint64 albumResmiSiniri = 40 * MiB;
constexpr qint64 sesOkumaSiniri = 2 * MiB;
constexpr qint64 sesEnAz = 32;
constexpr qint64 id3OkumaSiniri = 6 * MiB;
constexpr int kucukKalite = 78;

// `hedef` is asked about the upright size, but the reader scales before it turns the picture, so
// the answer is transposed back. A photo stored as 4000x3000 with a quarter turn is offered as
// 3000x4000; kucukBoyut answers 360x480, and the reader is told 480x360.
std::optional<QImage> cihazdanCoz(QIODevice *cihaz, const QByteArray &bicim, const std::function<QSize(QSize)> &hedef) {
  QImageReader okuyucu(cihaz, bicim);
  // A named format is taken as given; without one, the content decides, since a bare device has no
  // file name to go by.
  okuyucu.setDecideFormatFromContent(bicim.isEmpty());
  okuyucu.setAutoTransform(true);
  okuyucu.setQuality(90); // smooth scaling where the codec scales while decoding
  const QSize depolanan = okuyucu.size();
  if (depolanan.isValid()) {
    // Rotate90 is a single bit that the 270 degree turn and the mirrored quarter turns also carry,
    // so this test covers all the cases where width and height swap.
    const bool yanYatik = okuyucu.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize dik = yanYatik ? depolanan.transposed() : depolanan;
    const QSize h = hedef(dik);
    if (h.isValid() && !h.isEmpty() && h != dik)
      okuyucu.setScaledSize(yanYatik ? h.transposed() : h);
  }
  QImage resim = okuyucu.read();
  if (resim.isNull())
    return std::nullopt;
  // read() has already turned the picture here, so its size is upright and needs no transposing.
  if (!depolanan.isValid()) { // the codec could not tell the size before decoding
    const QSize h = hedef(resim.size());
    if (h.isValid() && !h.isEmpty() && h != resim.size())
      resim = resim.scaled(h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return resim;
}

// The size for a shrunk preview: the longer side 480 px once a side exceeds 512 px.
QSize kucukBoyut(QSize s) {
  // The default QSize is invalid, which cihazdanCoz takes as "keep the full size"; small pictures
  // are therefore never enlarged.
  if (s.width() <= 512 && s.height() <= 512)
    return {};
  // 1024x600 becomes 480x281. The floor of 1 matters for extreme strips: 5000x4 would round to a
  // height of 0, an empty size that cihazdanCoz ignores, leaving the picture at full size.
  if (s.width() >= s.height())
    return {480, std::max(1, int(std::lround(s.height() * 480.0 / s.width())))};
  return {std::max(1, int(std::lround(s.width() * 480.0 / s.height()))), 480};
}

// The device must already be open for reading. The picture is re-encoded even when it was small
// enough to keep its size.
std::optional<QByteArray> cihaziKucult(QIODevice *cihaz) {
  const auto resim = cihazdanCoz(cihaz, {}, kucukBoyut);
  if (!resim)
    return std::nullopt;
  QByteArray jpeg = gomulu::jpegKodla(*resim, kucukKalite);
  if (jpeg.isEmpty())
    return std::nullopt;
  return jpeg;
}

// Gives -1 for a missing path or a folder, so the callers' `boy <= 0` test turns away those and
// empty files together.
qint64 dosyaBoyu(const QString &yol) {
  const QFileInfo bilgi(yol);
  return bilgi.isFile() ? bilgi.size() : -1;
}

// The size is checked before the archive is listed, so an oversized file costs no more than a
// stat.
std::optional<QStringList> zipAc(const QString &yol) {
  const qint64 boy = dosyaBoyu(yol);
  if (boy <= 0 || boy > zipSiniri)
    return std::nullopt;
  return ZipOkuyucu::dosyaAdlari(yol);
}

// `sira` counts entries in the order of the list that zipAc returned for the same file; an empty
// one means that no name qualified.
std::optional<QByteArray> zipGirdisiniKucult(const QString &yol, std::optional<qsizetype> sira) {
  if (!sira)
    return std::nullopt;
  const auto bayt = ZipOkuyucu::resimOku(yol, *sira);
  if (!bayt)
    return std::nullopt;
  return gomulu::kucult(*bayt);
}

std::optional<QByteArray> zipOnizleme(const QString &yol) {
  const auto adlar = zipAc(yol);
  if (!adlar)
    return std::nullopt;
  return zipGirdisiniKucult(yol, gomulu::zipOnizlemeSec(*adlar));
}

std::optional<QByteArray> apkIkonZip(const QString &yol) {
  const auto adlar = zipAc(yol);
  if (!adlar)
    return std::nullopt;
  return zipGirdisiniKucult(yol, gomulu::apkIkonuSec(*adlar));
}

// The size callback returns an invalid QSize, so the icon is not scaled, and PNG keeps its
// transparency, which JPEG would lose.
std::optional<QByteArray> icoPng(const QString &yol) {
  const qint64 boy = dosyaBoyu(yol);
  if (boy <= 0 || boy > ZipOkuyucu::resimSiniri)
    return std::nullopt;
  QFile dosya(yol);
  if (!dosya.open(QIODevice::ReadOnly))
    return std::nullopt;
  const auto resim = cihazdanCoz(&dosya, "ico", [](QSize) { return QSize(); });
  if (!resim)
    return std::nullopt;
  QByteArray png;
  QBuffer tampon(&png);
  tampon.open(QIODevice::WriteOnly);
  if (!resim->save(&tampon, "PNG"))
    return std::nullopt;
  return png;
}

// Cuts the found range out of the block. The scan only matches signatures, so a chance match is
// weeded out when kucult fails to decode it.
std::optional<QByteArray> blokResmi(const QByteArray &blok, int sinirPayi) {
  const auto aralik = gomulu::resimTara(blok, sinirPayi);
  if (!aralik)
    return std::nullopt;
  return gomulu::kucult(blok.mid(aralik->bas, aralik->son - aralik->bas));
}

// Reads the ten header bytes first to learn the tag's length, then the tag as one block to scan
// for a picture. Without an ID3 tag at the start there is no result, and the caller turns to the
// folder.
std::optional<QByteArray> mp3Kapak(const QString &yol) {
  QFile dosya(yol);
  if (!dosya.open(QIODevice::ReadOnly))
    return std::nullopt;
  const qint64 boy = dosya.size();
  if (boy < gomulu::id3BaslikBoyu)
    return std::nullopt;
  const auto etiket = gomulu::id3EtiketBoyu(dosya.read(gomulu::id3BaslikBoyu));
  if (!etiket)
    return std::nullopt;
  // The tag's length comes from the file: never past the file, never above the cap.
  const qint64 okunacak = std::min({*etiket, id3OkumaSiniri, boy});
  // The length counts from the start of the file, header included, so reading has to begin again
  // at 0.
  if (!dosya.seek(0))
    return std::nullopt;
  return blokResmi(dosya.read(okunacak), 3);
}

// Parses no container structure: the start of the file is searched for an image signature, which
// lets one routine serve all the formats in `sesler`.
std::optional<QByteArray> sesKapakTara(const QString &yol) {
  QFile dosya(yol);
  if (!dosya.open(QIODevice::ReadOnly))
    return std::nullopt;
  const qint64 boy = dosya.size();
  if (boy < sesEnAz)
    return std::nullopt;
  return blokResmi(dosya.read(std::min(boy, sesOkumaSiniri)), 4);
}

} // namespace

namespace gomulu {

std::optional<QImage> resimCoz(const QByteArray &bayt, const std::function<QSize(QSize)> &hedef) {
  QBuffer tampon;
  tampon.setData(bayt);
  if (!tampon.open(QIODevice::ReadOnly))
    return std::nullopt;
  return cihazdanCoz(&tampon, {}, hedef);
}

// The writer fills `jpeg` through the buffer; a failed write returns an empty array, so partly
// written bytes do not get out.
QByteArray jpegKodla(const QImage &resim, int kalite) {
  QByteArray jpeg;
  QBuffer tampon(&jpeg);
  tampon.open(QIODevice::WriteOnly);
  QImageWriter yazici(&tampon, "jpeg");
  yazici.setQuality(kalite);
  // JPEG holds no transparency: lay the picture on white rather than on black.
  QImage duz = resim;
  if (resim.hasAlphaChannel()) {
    duz = QImage(resim.size(), QImage::Format_RGB32);
    duz.fill(Qt::white);
    // The painter lives only in this block, so it has finished with `duz` before the writer reads
    // it.
    QPainter boyaci(&duz);
    boyaci.drawImage(0, 0, resim);
  }
  if (!yazici.write(duz))
    return {};
  return jpeg;
}

std::optional<QByteArray> kucult(const QByteArray &bayt) {
  QBuffer tampon;
  tampon.setData(bayt);
  if (!tampon.open(QIODevice::ReadOnly))
    return std::nullopt;
  return cihaziKucult(&tampon);
}

} // namespace gomulu

// The extension arrives lower-cased with its dot, so the lists must be written that way too. An
// extension outside them gives nothing without the file being opened.
std::optional<QByteArray> gomuluOnizlemeCikar(const QString &yol) {
  const QString uzanti = gomulu::kucukUzanti(yol);
  static const QStringList zipler{u".docx"_qs, u".xlsx"_qs, u".pptx"_qs, u".odt"_qs,
                                  u".ods"_qs,  u".odp"_qs,  u".epub"_qs};
  static const QStringList sesler{u".m4a"_qs, u".flac"_qs, u".ogg"_qs, u".opus"_qs, u".aac"_qs, u".wav"_qs};
  if (zipler.contains(uzanti))
    return zipOnizleme(yol);
  if (uzanti == u".apk")
    return apkIkonZip(yol);
  if (uzanti == u".ico")
    return icoPng(yol);
  if (uzanti == u".mp3") {
    // The folder is searched on every kind of failure: no tag, no picture in it, or one that does
    // not decode.
    if (auto kapak = mp3Kapak(yol))
      return kapak;
    return klasorAlbumKapagiTara(yol);
  }
  if (sesler.contains(uzanti)) {
    if (auto kapak = sesKapakTara(yol))
      return kapak;
    return klasorAlbumKapagiTara(yol);
  }
  return std::nullopt;
}

// Unlike gomuluOnizlemeCikar, this ignores the extension and lets the content decide the format.
std::optional<QByteArray> resimOnizlemeDecode(const QString &yol) {
  const qint64 boy = dosyaBoyu(yol);
  if (boy <= 0 || boy > resimDosyasiSiniri)
    return std::nullopt;
  QFile dosya(yol);
  if (!dosya.open(QIODevice::ReadOnly))
    return std::nullopt;
  return cihaziKucult(&dosya);
}

std::optional<QByteArray> klasorAlbumKapagiTara(const QString &yol) {
  const QFileInfo ses(yol);
  const QDir klasor = ses.absoluteDir();
  if (!klasor.exists())
    return std::nullopt;
  // Hidden and system files are included, so art marked that way is still found; symbolic links
  // are left out. The listing is unsorted, so "first" in albumKapagiSec means the order the file
  // system gives.
  const QFileInfoList girdiler =
      klasor.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
  // The two lists grow in step: the index chosen among the names is used to pick the path.
  QStringList resimler;
  QStringList yollar;
  for (const QFileInfo &g : girdiler) {
    if (!g.isFile() || g.isSymLink() || !gomulu::albumResmiUzantisi(g.fileName()))
      continue;
    resimler.append(g.fileName());
    yollar.append(g.filePath());
  }
  const auto secilen = gomulu::albumKapagiSec(resimler, ses.fileName());
  if (!secilen)
    return std::nullopt;
  const QString resimYolu = yollar[*secilen];
  // Only the chosen image is measured; if it is empty or too large, no other image is tried.
  const qint64 boy = dosyaBoyu(resimYolu);
  if (boy <= 0 || boy > albumResmiSiniri)
    return std::nullopt;
  QFile dosya(resimYolu);
  if (!dosya.open(QIODevice::ReadOnly))
    return std::nullopt;
  return cihaziKucult(&dosya);
}

} // namespace kavilo
