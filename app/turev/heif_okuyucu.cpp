#include "turev/heif_okuyucu.h"

#include "cekirdek/denetim.h"
#include "platform/kitaplik_acici.h"

#include <QFile>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>


namespace kavilo::heif {

// The soname's number is libheif's major version: a header of another major version
// would describe functions that libheif.so.1 does not have.
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "kKitaplikAdi does not match <libheif/heif.h>");

namespace {

// libheif, opened on the first HEIF picture rather than by the dynamic loader at every
// start: with the decoders it brings (HEVC, AV1) it is a large share of the program's
// start-up. One member per function used, named as the function without "heif_".
struct Islevler {
  decltype(&::heif_context_alloc) context_alloc;
  decltype(&::heif_context_free) context_free;
  decltype(&::heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit;
  decltype(&::heif_context_read_from_file) context_read_from_file;
  decltype(&::heif_context_get_primary_image_handle) context_get_primary_image_handle;
  decltype(&::heif_image_handle_release) image_handle_release;
  decltype(&::heif_image_handle_get_width) image_handle_get_width;
  decltype(&::heif_image_handle_get_height) image_handle_get_height;
  decltype(&::heif_decode_image) decode_image;
  decltype(&::heif_image_release) image_release;
  decltype(&::heif_image_get_plane_readonly) image_get_plane_readonly;
  decltype(&::heif_image_get_width) image_get_width;
  decltype(&::heif_image_get_height) image_get_height;
};

bool kitapligiAc(Islevler *tablo, QString *neden) {
  KitaplikAcici kitaplik(kKitaplikAdi);
  Islevler t{};
  kitaplik.bul(t.context_alloc, "heif_context_alloc");
  kitaplik.bul(t.context_free, "heif_context_free");
  kitaplik.bul(t.context_set_maximum_image_size_limit, "heif_context_set_maximum_image_size_limit");
  kitaplik.bul(t.context_read_from_file, "heif_context_read_from_file");
  kitaplik.bul(t.context_get_primary_image_handle, "heif_context_get_primary_image_handle");
  kitaplik.bul(t.image_handle_release, "heif_image_handle_release");
  kitaplik.bul(t.image_handle_get_width, "heif_image_handle_get_width");
  kitaplik.bul(t.image_handle_get_height, "heif_image_handle_get_height");
  kitaplik.bul(t.decode_image, "heif_decode_image");
  kitaplik.bul(t.image_release, "heif_image_release");
  kitaplik.bul(t.image_get_plane_readonly, "heif_image_get_plane_readonly");
  kitaplik.bul(t.image_get_width, "heif_image_get_width");
  kitaplik.bul(t.image_get_height, "heif_image_get_height");
  if (!kitaplik.tut()) {
    *neden = QString::fromStdString(kitaplik.neden());
    return false;
  }
  *tablo = t;
  return true;
}

// The table for this process, or nullptr without libheif (one info line). Any thread;
// the first call of several at once waits for the one that loads; the library stays
// open until the process ends.
const Islevler *islevler() {
  static const Islevler *const tablo = []() -> const Islevler * {
    static Islevler t{};
    QString neden;
    if (kitapligiAc(&t, &neden))
      return &t;
    birKezYaz(QStringLiteral("HeifOkuyucu: %1 yüklenemedi: %2").arg(QString::fromUtf8(kKitaplikAdi), neden));
    return nullptr;
  }();
  return tablo;
}

} // namespace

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
  const Islevler *h = islevler();
  if (!h)
    return {};
  std::unique_ptr<heif_context, void (*)(heif_context *)> baglam(h->context_alloc(), h->context_free);
  if (!baglam)
    return {};
  h->context_set_maximum_image_size_limit(baglam.get(), kEnBuyukKenar);
  if (h->context_read_from_file(baglam.get(), QFile::encodeName(yol).constData(), nullptr).code != heif_error_Ok)
    return {};
  heif_image_handle *tutamakHam = nullptr;
  if (h->context_get_primary_image_handle(baglam.get(), &tutamakHam).code != heif_error_Ok)
    return {};
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> tutamak(tutamakHam, h->image_handle_release);
  const int g = h->image_handle_get_width(tutamak.get());
  const int y = h->image_handle_get_height(tutamak.get());
  if (g <= 0 || y <= 0 || g > kEnBuyukKenar || y > kEnBuyukKenar)
    return {};
  heif_image *resimHam = nullptr;
  if (h->decode_image(tutamak.get(), &resimHam, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return {};
  std::unique_ptr<heif_image, void (*)(const heif_image *)> resim(resimHam, h->image_release);
  int adim = 0;
  const uint8_t *veri = h->image_get_plane_readonly(resim.get(), heif_channel_interleaved, &adim);
  const int rg = h->image_get_width(resim.get(), heif_channel_interleaved);
  const int ry = h->image_get_height(resim.get(), heif_channel_interleaved);
  if (!veri || rg <= 0 || ry <= 0 || adim < rg * 4)
    return {};
  // Wraps libheif's buffer, then copies: the result outlives the decoded image.
  QImage sonuc = QImage(veri, rg, ry, adim, QImage::Format_RGBA8888).copy();
  if (kenar > 0 && std::max(rg, ry) > kenar)
    sonuc = sonuc.scaled(QSize(kenar, kenar), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return sonuc;
}

} // namespace kavilo::heif
