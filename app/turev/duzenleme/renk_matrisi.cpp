/*
 * Combines 4 × 5 colour matrices and applies a paint to an image. `uygula` runs the matrix first
 * and then the blur, which imitates a Gaussian with three box passes, each along rows and then
 * columns. Matrix rows give the new red, green, blue and alpha; the fifth column is an offset in
 * 0–255 units. The sources are not altered: results go into a new or detached image.
 */
#include "turev/duzenleme/renk_matrisi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavilo {

// The result applies `a` first and then `b`, so the arguments can't be swapped. If `a` adds 10 to
// red and `b` doubles it, the combined row gives 2r + 20.
RenkMatrisi kolajMatrisBirlestir(const RenkMatrisi &a, const RenkMatrisi &b) {
  RenkMatrisi c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) {
      double t = 0;
      for (int k = 0; k < 4; ++k)
        t += b[5 * i + k] * a[5 * k + j];
      // The offsets of `a` have passed through the weights of `b` above; the offset of `b` itself
      // is added once, as if both matrices had a last row 0 0 0 0 1.
      if (j == 4)
        t += b[5 * i + 4];
      c[5 * i + j] = t;
    }
  return c;
}

namespace gorsel_boya {

namespace {

bool alfaDegismez(const RenkMatrisi &m) { return m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0; }

// One box pass of width `w` (odd) along rows: `veri` holds `yukseklik` rows of `genislik`
// pixels of four bytes, `adim` bytes apart; edge pixels are repeated.
void yatayKutu(uchar *veri, int genislik, int yukseklik, qsizetype adim, int w, std::vector<uchar> &tampon) {
  if (w <= 1 || genislik <= 0)
    return;
  const int r = w / 2;
  tampon.resize(size_t(genislik) * 4);
  for (int y = 0; y < yukseklik; ++y) {
    uchar *s = veri + y * adim;
    // The row is overwritten as the window moves, while its old values are still needed, so the
    // sums read from this copy.
    std::copy(s, s + size_t(genislik) * 4, tampon.begin());
    const uchar *t = tampon.data();
    for (int c = 0; c < 4; ++c) {
      int toplam = 0;
      for (int i = -r; i <= r; ++i)
        toplam += t[std::clamp(i, 0, genislik - 1) * 4 + c];
      for (int x = 0; x < genislik; ++x) {
        // Adding r, half the odd width, rounds to nearest. For width 3 and values 10, 20, 60, the
        // first sum is 10 + 10 + 20 = 40, giving 13; the next is 40 + 60 − 10 = 90, giving 30.
        s[x * 4 + c] = uchar((toplam + r) / w);
        // Both indexes are held inside the row, which repeats the edge pixel just as the first sum
        // did.
        const int cikan = std::max(x - r, 0), giren = std::min(x + r + 1, genislik - 1);
        toplam += t[giren * 4 + c] - t[cikan * 4 + c];
      }
    }
  }
}

// The same along columns, row by row with one running sum per column and channel.
void dikeyKutu(uchar *veri, int genislik, int yukseklik, qsizetype adim, int w) {
  if (w <= 1 || yukseklik <= 0)
    return;
  const int r = w / 2;
  const size_t satir = size_t(genislik) * 4;
  // The whole picture is copied because the rows above are already blurred when their old values
  // leave the sums.
  std::vector<uchar> kopya(satir * size_t(yukseklik));
  for (int y = 0; y < yukseklik; ++y)
    std::copy(veri + y * adim, veri + y * adim + satir, kopya.begin() + qsizetype(y) * qsizetype(satir));
  std::vector<int> toplam(satir, 0);
  auto satirAl = [&](int y) { return kopya.data() + size_t(std::clamp(y, 0, yukseklik - 1)) * satir; };
  for (int i = -r; i <= r; ++i) {
    const uchar *s = satirAl(i);
    for (size_t k = 0; k < satir; ++k)
      toplam[k] += s[k];
  }
  for (int y = 0; y < yukseklik; ++y) {
    uchar *o = veri + y * adim;
    for (size_t k = 0; k < satir; ++k)
      o[k] = uchar((toplam[k] + r) / w);
    // The sums slide down one row: the row entering below is added and the one leaving above is
    // subtracted, so the cost doesn't depend on the width.
    const uchar *giren = satirAl(y + r + 1), *cikan = satirAl(y - r);
    for (size_t k = 0; k < satir; ++k)
      toplam[k] += giren[k] - cikan[k];
  }
}

} // namespace

std::array<int, 3> kutuGenislikleri(double sigma) {
  // Written as a negation so that NaN also ends here, with widths that change nothing.
  if (!(sigma > 0))
    return {1, 1, 1};
  // Three passes of widths wl, wl or wu = wl + 2 whose variances (w² − 1) / 12 add up to σ².
  const double n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(ideal));
  // The widths must be odd for a window to have a centre pixel.
  if (wl % 2 == 0)
    --wl;
  wl = std::max(wl, 1);
  // The number of passes that use the smaller width. For sigma 2, ideal is about 4.12, so wl is 3
  // and mIdeal is 1.5, rounded to 2: the widths are 3, 3 and 5.
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
  const int m = std::clamp(int(std::lround(mIdeal)), 0, 3);
  std::array<int, 3> g{};
  for (int i = 0; i < 3; ++i)
    g[size_t(i)] = i < m ? wl : wl + 2;
  return g;
}

QImage matrisUygula(const QImage &resim, const RenkMatrisi &m) {
  if (resim.isNull())
    return {};
  // The three-channel path needs both a source without alpha and a matrix whose alpha row is the
  // identity; otherwise alpha is computed like the colours.
  const bool opak = !resim.hasAlphaChannel() && alfaDegismez(m);
  const QImage kaynak = resim.convertToFormat(opak ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  QImage o(kaynak.size(), kaynak.format());
  if (o.isNull())
    return {};
  // Fixed point with 16 fraction bits: one table per weight (the weight times every channel
  // value), the offset with the rounding half in it; an opaque picture's alpha (255) goes
  // into the offset as well. Four lookups and adds a channel instead of float work.
  constexpr int kBir = 1 << 16;
  const int kanallar = opak ? 3 : 4;
  std::vector<qint32> tablo(size_t(kanallar) * 4 * 256);
  qint32 kayma[4] = {};
  for (int i = 0; i < kanallar; ++i) {
    double sabit = m[size_t(5 * i + 4)] + (opak ? 255.0 * m[size_t(5 * i + 3)] : 0.0);
    // bounded so that four terms and the offset never overflow 32 bits
    sabit = std::clamp(sabit, -4096.0, 4096.0);
    kayma[i] = qint32(std::lround(sabit * kBir)) + kBir / 2;
    for (int j = 0; j < 4; ++j) {
      const double w = std::clamp(m[size_t(5 * i + j)], -256.0, 256.0);
      qint32 *t = tablo.data() + (size_t(i) * 4 + size_t(j)) * 256;
      for (int v = 0; v < 256; ++v)
        t[v] = (opak && j == 3) ? 0 : qint32(std::lround(w * v * kBir));
    }
  }
  // The shift drops the 16 fraction bits, rounding down; the half already in the offset makes that
  // round to nearest. Results outside 0–255 are cut off.
  const auto sonuc = [](qint32 v) { return std::clamp(v >> 16, 0, 255); };
  const qint32 *t = tablo.data();
  const int w = o.width(), h = o.height();
  for (int y = 0; y < h; ++y) {
    const auto *g = reinterpret_cast<const QRgb *>(kaynak.constScanLine(y));
    auto *c = reinterpret_cast<QRgb *>(o.scanLine(y));
    if (opak) {
      const qint32 k0 = kayma[0], k1 = kayma[1], k2 = kayma[2];
      for (int x = 0; x < w; ++x) {
        const QRgb p = g[x];
        const int r = qRed(p), gr = qGreen(p), b = qBlue(p);
        // Each table has 256 entries and each output channel four tables, so channel i starts at
        // 1024 × i and its green table at 256 more.
        const int nr = sonuc(t[r] + t[256 + gr] + t[512 + b] + k0);
        const int ng = sonuc(t[1024 + r] + t[1280 + gr] + t[1536 + b] + k1);
        const int nb = sonuc(t[2048 + r] + t[2304 + gr] + t[2560 + b] + k2);
        c[x] = 0xFF000000u | QRgb(nr << 16) | QRgb(ng << 8) | QRgb(nb);
      }
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const QRgb p = g[x];
      const int r = qRed(p), gr = qGreen(p), b = qBlue(p), a = qAlpha(p);
      int n[4];
      for (int i = 0; i < 4; ++i) {
        const qint32 *ti = t + i * 1024;
        n[i] = sonuc(ti[r] + ti[256 + gr] + ti[512 + b] + ti[768 + a] + kayma[i]);
      }
      c[x] = qRgba(n[0], n[1], n[2], n[3]);
    }
  }
  return o;
}

QImage bulaniklastir(const QImage &resim, double sigma) {
  if (resim.isNull())
    return {};
  const auto g = kutuGenislikleri(sigma);
  // A small sigma rounds to no blur at all: 0.5 gives mIdeal 2.625, so all three widths are 1 and
  // the picture is returned in its own format.
  if (g == std::array<int, 3>{1, 1, 1})
    return resim;
  const bool alfa = resim.hasAlphaChannel();
  // Averaging premultiplied values weights each pixel by its alpha, so the hidden colour of
  // transparent pixels doesn't bleed into their neighbours.
  QImage o = resim.convertToFormat(alfa ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  std::vector<uchar> tampon;
  for (int w : g) {
    yatayKutu(o.bits(), o.width(), o.height(), o.bytesPerLine(), w, tampon);
    dikeyKutu(o.bits(), o.width(), o.height(), o.bytesPerLine(), w);
  }
  return alfa ? o.convertToFormat(QImage::Format_ARGB32) : o;
}

QImage uygula(const QImage &resim, const GorselBoya &boya) {
  if (boya.bos() || resim.isNull())
    return resim;
  // The blur works on the recoloured pixels; matrix results are clipped to 0–255 before they are
  // averaged, so swapping the steps could change the picture.
  QImage o = boya.matris ? matrisUygula(resim, *boya.matris) : resim;
  if (boya.sigma > 0)
    o = bulaniklastir(o, boya.sigma);
  return o;
}

} // namespace gorsel_boya
} // namespace kavilo
