// The MP4 reader over arbitrary bytes: whole, and through a reader whose reads start
// failing after a few (the count taken from the first byte); and the summary over them.
// Any result must be one the reader can give.

#include "indeks/mp4_bilgisi.h"

#include <cstdint>
#include <cstdlib>

namespace {

class BozulanOkuyucu final : public kavilo::Mp4Okuyucu {
public:
  BozulanOkuyucu(QByteArray veri, int basarili) : ic_(std::move(veri)), kalan_(basarili) {}
  qint64 uzunluk() const override { return ic_.uzunluk(); }
  qint64 oku(qint64 konum, char *hedef, qint64 adet) override {
    return kalan_-- > 0 ? ic_.oku(konum, hedef, adet) : -1;
  }

private:
  kavilo::BellekMp4Okuyucu ic_;
  int kalan_;
};

void denetle(const std::optional<kavilo::Mp4Bilgi> &b) {
  if (!b)
    return;
  // A codec is a name of the table ("mpeg4" the longest) or at most four characters.
  if (b->donus % 90 != 0 || b->donus < 0 || b->donus > 270 || b->genislik < 0 || b->genislik > 65535 ||
      b->yukseklik < 0 || b->yukseklik > 65535 || b->codec.size() > 5)
    std::abort();
}

void denetle(const std::optional<kavilo::Mp4Ozeti> &o) {
  if (o && (o->donus % 90 != 0 || o->donus < 0 || o->donus > 270 || o->genislik < 1 || o->genislik > 65535 ||
            o->yukseklik < 1 || o->yukseklik > 65535 || o->sureMs < 0))
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray bayt(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  kavilo::BellekMp4Okuyucu butun(bayt);
  const auto sonuc = kavilo::Mp4Bilgi::coz(butun);
  denetle(sonuc);
  if (boyut > 0) {
    BozulanOkuyucu bozulan(bayt, veri[0] % 8);
    const auto b = kavilo::Mp4Bilgi::coz(bozulan);
    denetle(b);
    if (b && b != sonuc) // a reader that did not fail reads the same as the whole
      std::abort();
  }
  kavilo::BellekMp4Okuyucu ozetIcin(bayt);
  const auto ozet = kavilo::Mp4Ozeti::coz(ozetIcin);
  denetle(ozet);
  if (ozet && (!sonuc || ozet->donus != sonuc->donus)) // a summary only of a file the reader reads
    std::abort();
  return 0;
}
