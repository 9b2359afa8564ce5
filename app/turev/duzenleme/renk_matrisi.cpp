#include "turev/duzenleme/renk_matrisi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavilo {

RenkMatrisi kolajMatrisBirlestir(const RenkMatrisi &a, const RenkMatrisi &b) {
  RenkMatrisi c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) {
      double t = 0;
      for (int k = 0; k < 4; ++k)
        t += b[5 * i + k] * a[5 * k + j];
      if (j == 4)
        t += b[5 * i + 4];
      c[5 * i + j] = t;
    }
  return c;
}

namespace gorsel_boya {

namespace {

inline int kanal(float v) {
  // clamp first, so the rounding add never leaves the range
  v = v < 0.f ? 0.f : (v > 255.f ? 255.f : v);
  return int(v + 0.5f);
}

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
    std::copy(s, s + size_t(genislik) * 4, tampon.begin());
    const uchar *t = tampon.data();
    for (int c = 0; c < 4; ++c) {
      int toplam = 0;
      for (int i = -r; i <= r; ++i)
        toplam += t[std::clamp(i, 0, genislik - 1) * 4 + c];
      for (int x = 0; x < genislik; ++x) {
        s[x * 4 + c] = uchar((toplam + r) / w);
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
    const uchar *giren = satirAl(y + r + 1), *cikan = satirAl(y - r);
    for (size_t k = 0; k < satir; ++k)
      toplam[k] += giren[k] - cikan[k];
  }
}

} // namespace

std::array<int, 3> kutuGenislikleri(double sigma) {
  if (!(sigma > 0))
    return {1, 1, 1};
  // Three passes of widths wl, wl or wu = wl + 2 whose variances (w² − 1) / 12 add up to σ².
  const double n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0)
    --wl;
  wl = std::max(wl, 1);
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
  const bool opak = !resim.hasAlphaChannel() && alfaDegismez(m);
  QImage o = resim.convertToFormat(opak ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  float f[20];
  for (int i = 0; i < 20; ++i)
    f[i] = float(m[size_t(i)]);
  const int w = o.width(), h = o.height();
  for (int y = 0; y < h; ++y) {
    auto *s = reinterpret_cast<QRgb *>(o.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb p = s[x];
      const float r = float(qRed(p)), g = float(qGreen(p)), b = float(qBlue(p)), a = opak ? 255.f : float(qAlpha(p));
      const int nr = kanal(f[0] * r + f[1] * g + f[2] * b + f[3] * a + f[4]);
      const int ng = kanal(f[5] * r + f[6] * g + f[7] * b + f[8] * a + f[9]);
      const int nb = kanal(f[10] * r + f[11] * g + f[12] * b + f[13] * a + f[14]);
      const int na = opak ? 255 : kanal(f[15] * r + f[16] * g + f[17] * b + f[18] * a + f[19]);
      s[x] = qRgba(nr, ng, nb, na);
    }
  }
  return o;
}

QImage bulaniklastir(const QImage &resim, double sigma) {
  if (resim.isNull())
    return {};
  const auto g = kutuGenislikleri(sigma);
  if (g == std::array<int, 3>{1, 1, 1})
    return resim;
  const bool alfa = resim.hasAlphaChannel();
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
  QImage o = boya.matris ? matrisUygula(resim, *boya.matris) : resim;
  if (boya.sigma > 0)
    o = bulaniklastir(o, boya.sigma);
  return o;
}

} // namespace gorsel_boya
} // namespace kavilo
