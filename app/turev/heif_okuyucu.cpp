#include "turev/heif_okuyucu.h"

#include <QFile>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

namespace kavilo::heif {

bool dosyaMi(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bas = f.read(12);
  if (bas.size() < 12 || bas.mid(4, 4) != "ftyp")
    return false;
  const QByteArray marka = bas.mid(8, 4);
  for (const char *m : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif"})
    if (marka == m)
      return true;
  return false;
}

QImage oku(const QString &yol, int kenar) {
  std::unique_ptr<heif_context, void (*)(heif_context *)> baglam(heif_context_alloc(), heif_context_free);
  if (!baglam)
    return {};
  heif_context_set_maximum_image_size_limit(baglam.get(), kEnBuyukKenar);
  if (heif_context_read_from_file(baglam.get(), QFile::encodeName(yol).constData(), nullptr).code != heif_error_Ok)
    return {};
  heif_image_handle *tutamakHam = nullptr;
  if (heif_context_get_primary_image_handle(baglam.get(), &tutamakHam).code != heif_error_Ok)
    return {};
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> tutamak(tutamakHam,
                                                                                  heif_image_handle_release);
  const int g = heif_image_handle_get_width(tutamak.get());
  const int y = heif_image_handle_get_height(tutamak.get());
  if (g <= 0 || y <= 0 || g > kEnBuyukKenar || y > kEnBuyukKenar)
    return {};
  heif_image *resimHam = nullptr;
  if (heif_decode_image(tutamak.get(), &resimHam, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return {};
  std::unique_ptr<heif_image, void (*)(const heif_image *)> resim(resimHam, heif_image_release);
  int adim = 0;
  const uint8_t *veri = heif_image_get_plane_readonly(resim.get(), heif_channel_interleaved, &adim);
  const int rg = heif_image_get_width(resim.get(), heif_channel_interleaved);
  const int ry = heif_image_get_height(resim.get(), heif_channel_interleaved);
  if (!veri || rg <= 0 || ry <= 0 || adim < rg * 4)
    return {};
  // Wraps libheif's buffer, then copies: the result outlives the decoded image.
  QImage sonuc = QImage(veri, rg, ry, adim, QImage::Format_RGBA8888).copy();
  if (kenar > 0 && std::max(rg, ry) > kenar)
    sonuc = sonuc.scaled(QSize(kenar, kenar), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return sonuc;
}

} // namespace kavilo::heif
