#include "tema/golge_maskesi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace kavilo::golge {

namespace {

// Box sizes of three box blurs that together approximate a Gaussian of `sigma`.
std::array<int, 3> kutuBoyutlari(double sigma) {
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
  int alt = static_cast<int>(std::floor(ideal));
  if (alt % 2 == 0)
    --alt;
  const int ust = alt + 2;
  const double m = std::round((12.0 * sigma * sigma - 3.0 * alt * alt - 12.0 * alt - 9.0) / (-4.0 * alt - 4.0));
  std::array<int, 3> b{};
  for (int i = 0; i < 3; ++i)
    b[i] = i < m ? alt : ust;
  return b;
}

// One box blur of radius `r` along rows (yatay) or columns of an 8-bit mask: each pixel
// becomes the rounded mean of the 2r + 1 pixels around it on its line, those outside the
// mask counting as 0. The bytes are read through the row pointers, the columns a row at
// a time with one running sum per column and the few rows the window still needs kept
// aside: a `scanLine()` per pixel (a detach check each, and a column walked across every
// row) made the setup card's shadow the costliest part of the wizard's first frame.
void kutuBulaniklastir(QImage &maske, int r, bool yatay) {
  if (r <= 0 || maske.isNull())
    return;
  const int g = maske.width(), y = maske.height();
  const int pencere = 2 * r + 1;
  // every rounded mean a sum of 2r + 1 bytes can have, looked up instead of divided
  std::vector<uchar> ortalamalar(static_cast<size_t>(255 * pencere + 1));
  for (size_t t = 0; t < ortalamalar.size(); ++t)
    ortalamalar[t] = static_cast<uchar>((static_cast<int>(t) + pencere / 2) / pencere);
  auto ortalama = [&ortalamalar](int toplam) { return ortalamalar[static_cast<size_t>(toplam)]; };
  if (yatay) {
    std::vector<int> satir(static_cast<size_t>(g));
    for (int h = 0; h < y; ++h) {
      uchar *const hat = maske.scanLine(h);
      std::copy(hat, hat + g, satir.begin());
      int toplam = 0;
      for (int i = 0; i <= r && i < g; ++i)
        toplam += satir[static_cast<size_t>(i)];
      for (int i = 0; i < g; ++i) {
        hat[i] = ortalama(toplam);
        if (i - r >= 0)
          toplam -= satir[static_cast<size_t>(i - r)];
        if (i + r + 1 < g)
          toplam += satir[static_cast<size_t>(i + r + 1)];
      }
    }
    return;
  }
  // The rows of the last r + 1 lines as they were before this pass: line i - r, which
  // leaves the window at line i, has been written over by then. Line i + r + 1, which
  // enters it, has not.
  const int halka = r + 1;
  std::vector<uchar> eskiSatirlar(static_cast<size_t>(halka) * static_cast<size_t>(g));
  auto eski = [&](int i) { return eskiSatirlar.data() + static_cast<size_t>(i % halka) * static_cast<size_t>(g); };
  std::vector<int> toplam(static_cast<size_t>(g), 0);
  for (int i = 0; i <= r && i < y; ++i) {
    const uchar *const hat = maske.constScanLine(i);
    for (int x = 0; x < g; ++x)
      toplam[static_cast<size_t>(x)] += hat[x];
  }
  for (int i = 0; i < y; ++i) {
    uchar *const hedef = maske.scanLine(i);
    std::copy(hedef, hedef + g, eski(i));
    for (int x = 0; x < g; ++x)
      hedef[x] = ortalama(toplam[static_cast<size_t>(x)]);
    if (i - r >= 0) {
      const uchar *const cikan = eski(i - r);
      for (int x = 0; x < g; ++x)
        toplam[static_cast<size_t>(x)] -= cikan[x];
    }
    if (i + r + 1 < y) {
      const uchar *const giren = maske.constScanLine(i + r + 1);
      for (int x = 0; x < g; ++x)
        toplam[static_cast<size_t>(x)] += giren[x];
    }
  }
}

// The part of a line the blur leaves alone as one value: lines k0 + 1 to k1 come out
// equal to line k0. None (k1 <= k0) when the run is too short to be worth cutting.
struct Kesim {
  int k0 = 0, k1 = 0;
  int fazla() const { return std::max(0, k1 - k0); }
};

// Every output line within `erisim` of both ends of the run [u0, u1] of identical input
// lines sees only identical lines, so it comes out the same.
Kesim kesimBul(int u0, int u1, int erisim) {
  Kesim k{u0 + erisim, u1 - erisim};
  if (k.k1 - k.k0 < 2)
    return {};
  return k;
}

// The widest run of columns around the middle whose every row holds the middle's value.
Kesim sutunKesimi(const QImage &m, int erisim) {
  const int g = m.width(), orta = g / 2;
  int u0 = 0, u1 = g - 1;
  for (int h = 0; h < m.height() && u1 - u0 >= 2 * erisim + 2; ++h) {
    const uchar *hat = m.constScanLine(h);
    const uchar v = hat[orta];
    int a = orta, b = orta;
    while (a > u0 && hat[a - 1] == v)
      --a;
    while (b < u1 && hat[b + 1] == v)
      ++b;
    u0 = a;
    u1 = b;
  }
  return kesimBul(u0, u1, erisim);
}

// The widest run of rows around the middle equal to the middle row.
Kesim satirKesimi(const QImage &m, int erisim) {
  const int y = m.height(), orta = y / 2;
  const size_t n = static_cast<size_t>(m.width());
  const uchar *ortaHat = m.constScanLine(orta);
  int u0 = orta, u1 = orta;
  while (u0 > 0 && std::memcmp(m.constScanLine(u0 - 1), ortaHat, n) == 0)
    --u0;
  while (u1 < y - 1 && std::memcmp(m.constScanLine(u1 + 1), ortaHat, n) == 0)
    ++u1;
  return kesimBul(u0, u1, erisim);
}

} // namespace

void bulaniklastir(QImage &maske, double sigma) {
  if (sigma <= 0)
    return;
  for (int kb : kutuBoyutlari(sigma)) {
    kutuBulaniklastir(maske, (kb - 1) / 2, true);
    kutuBulaniklastir(maske, (kb - 1) / 2, false);
  }
}

QImage dilimliBulaniklastir(const QImage &maske, double sigma) {
  if (sigma <= 0 || maske.isNull())
    return maske;
  // How far the three passes together reach along a line.
  int erisim = 0;
  for (int kb : kutuBoyutlari(sigma))
    erisim += std::max(0, (kb - 1) / 2);
  const Kesim s = sutunKesimi(maske, erisim), h = satirKesimi(maske, erisim);
  if (s.fazla() == 0 && h.fazla() == 0) {
    QImage sonuc = maske;
    bulaniklastir(sonuc, sigma);
    return sonuc;
  }
  const int g = maske.width(), y = maske.height();
  // The mask with columns k0 + 1 to k1 and rows k0 + 1 to k1 left out.
  QImage kisa(g - s.fazla(), y - h.fazla(), maske.format());
  const size_t sol = static_cast<size_t>(s.fazla() ? s.k0 + 1 : g);
  const size_t sag = static_cast<size_t>(g) - sol - static_cast<size_t>(s.fazla());
  for (int j = 0; j < kisa.height(); ++j) {
    const uchar *kaynak = maske.constScanLine(h.fazla() && j > h.k0 ? j + h.fazla() : j);
    uchar *hedef = kisa.scanLine(j);
    std::memcpy(hedef, kaynak, sol);
    std::memcpy(hedef + sol, kaynak + sol + s.fazla(), sag);
  }
  bulaniklastir(kisa, sigma);
  // Widened again: the left-out lines are copies of line k0.
  QImage sonuc(maske.size(), maske.format());
  for (int i = 0; i < y; ++i) {
    const int j = !h.fazla() || i <= h.k0 ? i : i > h.k1 ? i - h.fazla() : h.k0;
    const uchar *kaynak = kisa.constScanLine(j);
    uchar *hedef = sonuc.scanLine(i);
    std::memcpy(hedef, kaynak, sol);
    if (s.fazla()) {
      std::memset(hedef + sol, kaynak[s.k0], static_cast<size_t>(s.fazla()));
      std::memcpy(hedef + sol + s.fazla(), kaynak + sol, sag);
    }
  }
  return sonuc;
}

} // namespace kavilo::golge
