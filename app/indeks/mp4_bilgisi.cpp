#include "indeks/mp4_bilgisi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace kavilo {

namespace {

// Box types as their four bytes read big-endian.
constexpr quint32 tip(const char (&s)[5]) {
  return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8) |
         quint32(uchar(s[3]));
}

constexpr quint32 kFtyp = tip("ftyp"), kMoov = tip("moov"), kMdat = tip("mdat"), kWide = tip("wide"),
                  kFree = tip("free"), kSkip = tip("skip"), kTrak = tip("trak"), kMdia = tip("mdia"),
                  kTkhd = tip("tkhd"), kHdlr = tip("hdlr"), kVide = tip("vide"), kMinf = tip("minf"),
                  kStbl = tip("stbl"), kStsd = tip("stsd"), kMvhd = tip("mvhd"), kSoun = tip("soun");

quint32 be32(const uchar *p) {
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 be64(const uchar *p) { return (quint64(be32(p)) << 32) | be32(p + 4); }

// A byte range [bas, son) of the movie-header buffer: the payload of a box.
struct Kutu {
  qint64 bas = 0;
  qint64 son = 0;
  qint64 uzunluk() const { return son - bas; }
};

// One box found inside a range: its type and its payload.
struct AltKutu {
  quint32 tur = 0;
  Kutu yuk;
};

// The child boxes of a range, one after the other. A header that does not fit, a size
// below its header or a box running past the range ends the list.
class Kutular {
public:
  Kutular(const uchar *veri, Kutu aralik) : veri_(veri), konum_(aralik.bas), son_(aralik.son) {}

  std::optional<AltKutu> sonraki() {
    const qint64 kalan = son_ - konum_;
    if (kalan < 8)
      return std::nullopt;
    const uchar *p = veri_ + konum_;
    quint64 boyut = be32(p);
    qint64 baslik = 8;
    if (boyut == 1) {
      if (kalan < 16)
        return bitir();
      boyut = be64(p + 8);
      baslik = 16;
    } else if (boyut == 0) {
      boyut = quint64(kalan);
    }
    if (boyut < quint64(baslik) || boyut > quint64(kalan))
      return bitir();
    AltKutu k{be32(p + 4), {konum_ + baslik, konum_ + qint64(boyut)}};
    konum_ += qint64(boyut);
    return k;
  }

private:
  std::optional<AltKutu> bitir() {
    konum_ = son_;
    return std::nullopt;
  }

  const uchar *veri_;
  qint64 konum_;
  qint64 son_;
};

// The first child of `aralik` of type `tur`.
std::optional<Kutu> _bul(const uchar *veri, Kutu aralik, quint32 tur) {
  Kutular cocuklar(veri, aralik);
  while (auto k = cocuklar.sonraki())
    if (k->tur == tur)
      return k->yuk;
  return std::nullopt;
}

// Rotation of a track from the first two entries of its matrix (16.16 fixed point),
// quantised to quarter turns.
int _donus(qint32 a, qint32 b) {
  const double derece = std::atan2(b / 65536.0, a / 65536.0) * 180.0 / std::numbers::pi;
  long aci = std::lround(derece) % 360; // lround: halves away from zero
  if (aci < 0)
    aci += 360;
  return int(((aci + 45) / 90) * 90 % 360);
}

struct Iz {
  int genislik = 0;
  int yukseklik = 0;
  int donus = 0;
  QString codec;
  // the picture size of the first sample entry: after the entry's size and type, 6
  // reserved bytes, the data reference and 16 bytes of version, revision, vendor and
  // qualities come width and height (16 bits each); 0 without them
  int ornekGenislik = 0;
  int ornekYukseklik = 0;
};

// Width, height, rotation and codec of the first video track in the movie header.
std::optional<Iz> _videoIzi(const uchar *veri, Kutu moov) {
  Kutular cocuklar(veri, moov);
  while (auto trak = cocuklar.sonraki()) {
    if (trak->tur != kTrak)
      continue;
    const auto mdia = _bul(veri, trak->yuk, kMdia);
    const auto tkhd = _bul(veri, trak->yuk, kTkhd);
    if (!mdia || !tkhd)
      continue;
    const auto hdlr = _bul(veri, *mdia, kHdlr);
    if (!hdlr || hdlr->uzunluk() < 12 || be32(veri + hdlr->bas + 8) != kVide)
      continue;
    if (tkhd->uzunluk() < 1)
      continue;
    const bool surum1 = veri[tkhd->bas] == 1;
    const qint64 matris = surum1 ? 52 : 40;
    const qint64 en = surum1 ? 88 : 76;
    if (tkhd->uzunluk() < en + 8)
      continue;

    const uchar *t = veri + tkhd->bas;
    Iz iz;
    iz.donus = _donus(qint32(be32(t + matris)), qint32(be32(t + matris + 4)));
    iz.genislik = int(be32(t + en) >> 16);
    iz.yukseklik = int(be32(t + en + 4) >> 16);

    const auto minf = _bul(veri, *mdia, kMinf);
    const auto stbl = minf ? _bul(veri, *minf, kStbl) : std::nullopt;
    const auto stsd = stbl ? _bul(veri, *stbl, kStsd) : std::nullopt;
    if (stsd && stsd->uzunluk() >= 16)
      iz.codec = Mp4Bilgi::codecAdi(QByteArray(reinterpret_cast<const char *>(veri + stsd->bas + 12), 4));
    if (stsd && stsd->uzunluk() >= 44 && be32(veri + stsd->bas + 8) >= 36) {
      const uchar *g = veri + stsd->bas + 8;
      iz.ornekGenislik = int((quint32(g[32]) << 8) | g[33]);
      iz.ornekYukseklik = int((quint32(g[34]) << 8) | g[35]);
    }
    return iz;
  }
  return std::nullopt;
}

// The movie header as read: its bytes (the box with its header) and where its payload
// starts, and whether it comes before the media data.
struct Moov {
  QByteArray veri;
  qint64 baslik = 8;
  bool faststart = false;
  const uchar *bayt() const { return reinterpret_cast<const uchar *>(veri.constData()); }
  Kutu yuk() const { return Kutu{baslik, veri.size()}; }
};

std::optional<Moov> _moovOku(Mp4Okuyucu &kaynak) {
  const qint64 uzunluk = kaynak.uzunluk();
  if (uzunluk < 0)
    return std::nullopt;

  // Top level: 16 bytes per box until both "moov" and "mdat" are known.
  qint64 konum = 0;
  std::optional<qint64> moovKonum, mdatKonum;
  quint64 moovBoyut = 0;
  while (uzunluk - konum >= 8) {
    uchar baslik[16];
    const qint64 okunan = kaynak.oku(konum, reinterpret_cast<char *>(baslik), 16);
    if (okunan < 0)
      return std::nullopt;
    if (okunan < 8)
      break;
    quint64 boyut = be32(baslik);
    quint64 baslikBoyu = 8;
    if (boyut == 1) {
      if (okunan < 16)
        break;
      boyut = be64(baslik + 8);
      baslikBoyu = 16;
    } else if (boyut == 0) {
      boyut = quint64(uzunluk - konum);
    }
    if (boyut < baslikBoyu)
      break;
    const quint32 tur = be32(baslik + 4);
    if (konum == 0 && tur != kFtyp && tur != kMoov && tur != kMdat && tur != kWide && tur != kFree && tur != kSkip)
      return std::nullopt;
    if (tur == kMoov && !moovKonum) {
      moovKonum = konum;
      moovBoyut = boyut;
    } else if (tur == kMdat && !mdatKonum) {
      mdatKonum = konum;
    }
    if (moovKonum && mdatKonum)
      break;
    if (boyut > quint64(uzunluk - konum)) // runs past the end: nothing follows it
      break;
    konum += qint64(boyut);
  }

  if (!moovKonum || moovBoyut > quint64(Mp4Bilgi::kEnBuyukMoov) || moovBoyut > quint64(uzunluk - *moovKonum))
    return std::nullopt;

  Moov m;
  m.veri = QByteArray(qsizetype(moovBoyut), Qt::Uninitialized);
  for (qint64 alinan = 0; alinan < qint64(moovBoyut);) {
    const qint64 n = kaynak.oku(*moovKonum + alinan, m.veri.data() + alinan, qint64(moovBoyut) - alinan);
    if (n <= 0)
      return std::nullopt;
    alinan += n;
  }
  m.baslik = be32(m.bayt()) == 1 ? 16 : 8;
  if (m.baslik > qint64(moovBoyut))
    return std::nullopt;
  m.faststart = !mdatKonum || *moovKonum < *mdatKonum;
  return m;
}

std::optional<Mp4Bilgi> _coz(Mp4Okuyucu &kaynak) {
  const std::optional<Moov> moov = _moovOku(kaynak);
  if (!moov)
    return std::nullopt;
  const auto iz = _videoIzi(moov->bayt(), moov->yuk());
  if (!iz)
    return std::nullopt;
  Mp4Bilgi b;
  b.genislik = iz->genislik;
  b.yukseklik = iz->yukseklik;
  b.donus = iz->donus;
  b.codec = iz->codec;
  b.faststart = moov->faststart;
  return b;
}

// The handler type of a track ("vide", "soun", …), 0 without one.
quint32 _isleyici(const uchar *veri, Kutu trak) {
  const auto mdia = _bul(veri, trak, kMdia);
  const auto hdlr = mdia ? _bul(veri, *mdia, kHdlr) : std::nullopt;
  return hdlr && hdlr->uzunluk() >= 12 ? be32(veri + hdlr->bas + 8) : 0;
}

std::optional<Mp4Ozeti> _ozetCoz(Mp4Okuyucu &kaynak) {
  const std::optional<Moov> moov = _moovOku(kaynak);
  if (!moov)
    return std::nullopt;
  const uchar *veri = moov->bayt();
  const auto iz = _videoIzi(veri, moov->yuk());
  if (!iz)
    return std::nullopt;
  Mp4Ozeti o;
  o.donus = iz->donus;
  o.genislik = iz->ornekGenislik;
  o.yukseklik = iz->ornekYukseklik;
  if (o.genislik <= 0 || o.yukseklik <= 0)
    return std::nullopt;
  Kutular cocuklar(veri, moov->yuk());
  while (auto k = cocuklar.sonraki()) {
    if (k->tur == kMvhd && o.sureMs == 0) {
      // version 0: times of 32 bits; version 1: creation and modification of 64, the
      // time scale of 32, the duration of 64
      const bool surum1 = k->yuk.uzunluk() >= 1 && veri[k->yuk.bas] == 1;
      const qint64 gerekli = surum1 ? 32 : 20;
      if (k->yuk.uzunluk() < gerekli)
        continue;
      const uchar *m = veri + k->yuk.bas;
      const quint32 olcek = be32(m + (surum1 ? 20 : 12));
      const quint64 sure = surum1 ? be64(m + 24) : be32(m + 16);
      // all ones means unknown; a count of 2^52 or more is no real duration either
      const bool bilinmiyor = surum1 ? sure == ~quint64(0) : sure == 0xFFFFFFFFu;
      if (olcek > 0 && !bilinmiyor && sure < (quint64(1) << 52))
        o.sureMs = qint64(std::llround(double(sure) * 1000.0 / double(olcek)));
    } else if (k->tur == kTrak && _isleyici(veri, k->yuk) == kSoun) {
      o.ses = true;
    }
  }
  return o;
}

} // namespace

qint64 BellekMp4Okuyucu::oku(qint64 konum, char *hedef, qint64 adet) {
  if (konum < 0 || adet < 0 || konum > veri_.size())
    return -1;
  const qint64 n = std::min<qint64>(adet, veri_.size() - konum);
  if (n > 0)
    std::memcpy(hedef, veri_.constData() + konum, size_t(n));
  return n;
}

std::optional<Mp4Bilgi> Mp4Bilgi::coz(Mp4Okuyucu &kaynak) {
  try {
    return _coz(kaynak);
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
}

std::optional<Mp4Ozeti> Mp4Ozeti::coz(Mp4Okuyucu &kaynak) {
  try {
    return _ozetCoz(kaynak);
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
}

QString Mp4Bilgi::codecAdi(const QByteArray &ornekGirdisi) {
  static const struct {
    const char *tur;
    const char *ad;
  } kAdlar[] = {{"avc1", "h264"}, {"avc3", "h264"}, {"hvc1", "hevc"}, {"hev1", "hevc"},
                {"av01", "av1"},  {"vp09", "vp9"},  {"vp08", "vp8"},  {"mp4v", "mpeg4"}};
  for (const auto &a : kAdlar)
    if (ornekGirdisi == a.tur)
      return QString::fromLatin1(a.ad);
  return QString::fromLatin1(ornekGirdisi).trimmed();
}

} // namespace kavilo
