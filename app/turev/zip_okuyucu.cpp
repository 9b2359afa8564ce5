/*
 * Opens a ZIP file through libarchive, walks its entry headers and unpacks chosen entries into
 * memory under a byte cap. Each call that touches the file starts with ac and owns the handle it
 * gets, which Arsiv frees on every way out. Places count file entries only: dosyaAdlari and oku
 * share the test dosyaMi, and that is what makes an index from one valid in the other. oku and
 * herBiri leave the unpacking to veriOku, which keeps the cap.
 */
#include "turev/zip_okuyucu.h"

#include "cekirdek/denetim.h"

#include <archive.h>
#include <archive_entry.h>

#include <QFile>

#include <memory>

namespace kavilo {

namespace {

struct ArsivSil {
  void operator()(archive *a) const { archive_read_free(a); }
};
using Arsiv = std::unique_ptr<archive, ArsivSil>;

// An archive handle reading `yol` as ZIP only (through its central directory).
Arsiv ac(const QString &yol) {
  Arsiv a(archive_read_new());
  if (!a)
    return {};
  archive_read_support_format_zip_seekable(a.get());
  const QByteArray yerel = QFile::encodeName(yol);
  if (archive_read_open_filename(a.get(), yerel.constData(), 64 * 1024) != ARCHIVE_OK)
    return {};
  return a;
}

// Takes the UTF-8 name when libarchive can give one, else the raw bytes read in the local
// encoding. With neither the name is null, and dosyaMi then goes by the entry type alone.
QString girdiAdi(archive_entry *g) {
  if (const char *u = archive_entry_pathname_utf8(g))
    return QString::fromUtf8(u);
  if (const char *p = archive_entry_pathname(g))
    return QString::fromLocal8Bit(p);
  return {};
}

bool dosyaMi(archive_entry *g, const QString &ad) {
  return archive_entry_filetype(g) != AE_IFDIR && !ad.endsWith(u'/');
}

constexpr qsizetype kBlok = 64 * 1024;

// Reads the current entry's data up to `sinir` bytes; one byte past it tells that there
// was more. `yeter`, when given, may end the reading early (see ZipOkuyucu::oku).
std::optional<ZipOkuyucu::Parca> veriOku(archive *a, qint64 sinir,
                                         const std::function<bool(const QByteArray &)> &yeter = {}) {
  ZipOkuyucu::Parca p;
  char blok[kBlok];
  // `yeter` is first asked once 65,536 bytes are held, then at 131,072, then at 262,144, so
  // repeated checks of the growing data stay few. An entry that ends below 64 KiB is returned
  // without asking.
  qsizetype denetim = kBlok;
  while (true) {
    if (yeter && p.veri.size() >= denetim) {
      if (yeter(p.veri)) {
        p.kesildi = true;
        return p;
      }
      denetim = p.veri.size() * 2;
    }
    const la_ssize_t n = archive_read_data(a, blok, sizeof blok);
    if (n < 0)
      return std::nullopt;
    if (n == 0)
      return p;
    const qint64 kalan = sinir - p.veri.size();
    // With a cap of 100,000 and a first block of 65,536 bytes, 34,464 are left; a longer second
    // block is trimmed to that and marks the cut. An entry of exactly the cap is not cut, since
    // the next read gives 0.
    if (n > kalan) {
      p.veri.append(blok, qsizetype(kalan));
      p.kesildi = true;
      return p;
    }
    p.veri.append(blok, qsizetype(n));
  }
}

} // namespace

std::optional<QStringList> ZipOkuyucu::dosyaAdlari(const QString &yol) {
  Arsiv a = ac(yol);
  if (!a)
    return std::nullopt;
  QStringList adlar;
  archive_entry *g = nullptr;
  while (true) {
    const int r = archive_read_next_header(a.get(), &g);
    if (r == ARCHIVE_EOF)
      return adlar;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      return std::nullopt;
    const QString ad = girdiAdi(g);
    if (dosyaMi(g, ad))
      adlar.append(ad);
  }
}

std::optional<qsizetype> ZipOkuyucu::bul(const QStringList &adlar, const QString &ad) {
  for (qsizetype i = 0; i < adlar.size(); ++i)
    if (adlar[i].compare(ad, Qt::CaseInsensitive) == 0)
      return i;
  return std::nullopt;
}

std::optional<ZipOkuyucu::Parca> ZipOkuyucu::oku(const QString &yol, qsizetype sira, qint64 sinir) {
  return oku(yol, sira, sinir, {});
}

std::optional<ZipOkuyucu::Parca> ZipOkuyucu::oku(const QString &yol, qsizetype sira, qint64 sinir,
                                                 const std::function<bool(const QByteArray &)> &yeter) {
  KAVILO_ASSERT(sira >= 0 && sinir >= 0, return std::nullopt);
  Arsiv a = ac(yol);
  if (!a)
    return std::nullopt;
  archive_entry *g = nullptr;
  qsizetype dosyaSirasi = 0;
  while (true) {
    const int r = archive_read_next_header(a.get(), &g);
    // The end of the archive lands here too, so a place past the last file entry gives nothing.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      return std::nullopt;
    if (!dosyaMi(g, girdiAdi(g)))
      continue;
    if (dosyaSirasi++ == sira)
      return veriOku(a.get(), sinir, yeter);
  }
}

std::optional<QByteArray> ZipOkuyucu::resimOku(const QString &yol, qsizetype sira) {
  auto p = oku(yol, sira, resimSiniri);
  // Part of a picture is of no use to a decoder, so a cut entry counts as none.
  if (!p || p->kesildi)
    return std::nullopt;
  return std::move(p->veri);
}

bool ZipOkuyucu::herBiri(const QString &yol, const std::function<bool(const QString &)> &sec, qint64 toplamSinir,
                         const std::function<void(const QString &, Parca)> &al) {
  Arsiv a = ac(yol);
  if (!a)
    return false;
  qint64 kalan = toplamSinir;
  archive_entry *g = nullptr;
  // The cap is shared by all accepted entries: with a total of 100 and entries of 60 and 70 bytes,
  // the second comes back with 40 bytes and `kesildi` set, and the walk ends with true.
  while (kalan > 0) {
    const int r = archive_read_next_header(a.get(), &g);
    if (r == ARCHIVE_EOF)
      return true;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      return false;
    const QString ad = girdiAdi(g);
    if (!dosyaMi(g, ad) || !sec(ad))
      continue;
    auto p = veriOku(a.get(), kalan);
    if (!p)
      return false;
    kalan -= p->veri.size();
    if (p->kesildi)
      kalan = 0;
    al(ad, std::move(*p));
  }
  return true;
}

} // namespace kavilo
