// The thumbnail archive of both roads: written and read in memory with libarchive.
// Only libarchive and the key form: the entry filter builds alone (fuzzing); the small
// writes into the remote-thumbnail folder live in lan_dosya_indirme.cpp.
#include "servisler/lan/thumbnail_arsivi.h"

#include "veritabani/kodlar.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace kavilo {

QByteArray zipYaz(const QList<std::pair<QString, QByteArray>> &girdiler) {
  QByteArray cikti;
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  if (!a)
    throw std::runtime_error("zip: arşiv açılamadı");
  archive_write_set_format_zip(a.get());
  archive_write_set_options(a.get(), "zip:compression=store");
  archive_write_set_bytes_in_last_block(a.get(), 1);
  auto yaz = [](archive *, void *veri, const void *tampon, size_t n) -> la_ssize_t {
    static_cast<QByteArray *>(veri)->append(static_cast<const char *>(tampon), qsizetype(n));
    return la_ssize_t(n);
  };
  if (archive_write_open2(a.get(), &cikti, nullptr, yaz, nullptr, nullptr) != ARCHIVE_OK)
    throw std::runtime_error("zip: arşiv yazılamadı");
  for (const auto &[ad, bayt] : girdiler) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname_utf8(e.get(), ad.toUtf8().constData());
    archive_entry_set_size(e.get(), bayt.size());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
        archive_write_data(a.get(), bayt.constData(), size_t(bayt.size())) < 0)
      throw std::runtime_error("zip: girdi yazılamadı");
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK)
    throw std::runtime_error("zip: arşiv kapatılamadı");
  return cikti;
}

QList<std::pair<QString, QByteArray>> zipGirdileri(const QByteArray &zip, const QSet<QString> &istenen, qint64 sinir) {
  QList<std::pair<QString, QByteArray>> l;
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
  if (!a)
    return l;
  // Read front to back by the local headers: a damaged central directory still gives
  // the entries before the damage.
  archive_read_support_format_zip_streamable(a.get());
  if (archive_read_open_memory(a.get(), zip.constData(), size_t(zip.size())) != ARCHIVE_OK)
    return l;
  QSet<QString> alinan;
  archive_entry *e = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF || (r != ARCHIVE_OK && r != ARCHIVE_WARN))
      break;
    if (archive_entry_filetype(e) != AE_IFREG)
      continue;
    const char *adC = archive_entry_pathname_utf8(e);
    if (!adC)
      adC = archive_entry_pathname(e);
    const QString tamAd = adC ? QString::fromUtf8(adC) : QString();
    // "sub/<key>.jpg" counts as "<key>.jpg"; "../x.jpg" and the like name no key.
    const QString ad = tamAd.section(u'/', -1);
    // The key form (32 hex digits) leaves the name no room for "." or "..".
    if (tamAd.contains(u'\\') || tamAd.startsWith(u'/') || tamAd.split(u'/').contains(QStringLiteral("..")))
      continue;
    const qsizetype nokta = ad.lastIndexOf(u'.');
    const QString anahtar = nokta < 0 ? ad : ad.left(nokta);
    if (!ogeAnahtariMi(anahtar) || !istenen.contains(anahtar) || alinan.contains(anahtar))
      continue;
    if (archive_entry_size_is_set(e) && archive_entry_size(e) > sinir)
      continue;
    QByteArray veri;
    char tampon[64 * 1024];
    bool asti = false, hata = false;
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), tampon, sizeof tampon);
      if (n < 0) {
        hata = true;
        break;
      }
      if (n == 0)
        break;
      if (veri.size() + n > sinir) {
        asti = true;
        break;
      }
      veri.append(tampon, n);
    }
    if (hata)
      break;
    if (asti || veri.isEmpty())
      continue;
    alinan.insert(anahtar);
    l.append({anahtar, std::move(veri)});
  }
  return l;
}

} // namespace kavilo
