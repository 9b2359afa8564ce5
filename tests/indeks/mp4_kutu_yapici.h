#pragma once

// Hand-built ISO base media boxes for the MP4 reader's tests and fuzz seeds.

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <cstring>

namespace kavilo::test::mp4 {

inline QByteArray be32(quint32 v) {
  QByteArray b(4, Qt::Uninitialized);
  qToBigEndian(v, b.data());
  return b;
}

inline QByteArray be64(quint64 v) {
  QByteArray b(8, Qt::Uninitialized);
  qToBigEndian(v, b.data());
  return b;
}

// A box with a 32-bit size field.
inline QByteArray kutu(const char *tur, const QByteArray &yuk = {}) {
  return be32(quint32(8 + yuk.size())) + QByteArray(tur, 4) + yuk;
}

// A box with size field 1 and a 64-bit size (`boyut` when given, else the true size).
inline QByteArray kutu64(const char *tur, const QByteArray &yuk = {}, quint64 boyut = 0) {
  return be32(1) + QByteArray(tur, 4) + be64(boyut ? boyut : quint64(16 + yuk.size())) + yuk;
}

// A box header with a size field of our choosing and no payload.
inline QByteArray baslik(quint32 boyut, const char *tur) { return be32(boyut) + QByteArray(tur, 4); }

inline QByteArray ftyp() { return kutu("ftyp", QByteArray("isom") + be32(0x200) + "isomiso2avc1mp41"); }

// The track header's payload. The matrix entries a, b, c, d are in 16.16; width and
// height in whole pixels.
inline QByteArray tkhd(int surum, qint32 a, qint32 b, qint32 c, qint32 d, quint32 genislik, quint32 yukseklik) {
  const int matris = surum == 1 ? 52 : 40;
  QByteArray p(matris + 44, '\0');
  p[0] = char(surum);
  p[3] = 3; // enabled, in movie
  const std::array<qint32, 9> m{a, b, 0, c, d, 0, 0, 0, 0x40000000};
  for (int i = 0; i < 9; ++i)
    qToBigEndian(quint32(m[size_t(i)]), p.data() + matris + 4 * i);
  qToBigEndian(genislik << 16, p.data() + matris + 36);
  qToBigEndian(yukseklik << 16, p.data() + matris + 40);
  return p;
}

inline QByteArray tkhd0(quint32 genislik = 320, quint32 yukseklik = 240) {
  return tkhd(0, 0x10000, 0, 0, 0x10000, genislik, yukseklik);
}

inline QByteArray hdlr(const char *isleyici) {
  return kutu("hdlr", be32(0) + be32(0) + QByteArray(isleyici, 4) + QByteArray(12, '\0') + QByteArray("V\0", 2));
}

// A sample description with one entry of type `girdi`.
inline QByteArray stsd(const char *girdi) {
  return kutu("stsd", be32(0) + be32(1) + be32(86) + QByteArray(girdi, 4) + QByteArray(78, '\0'));
}

inline QByteArray trak(const QByteArray &tkhdYuku, const char *isleyici, const char *girdi = "avc1") {
  const QByteArray stbl = kutu("stbl", stsd(girdi));
  const QByteArray mdia = kutu("mdia", kutu("mdhd", QByteArray(24, '\0')) + hdlr(isleyici) + kutu("minf", stbl));
  return kutu("trak", kutu("tkhd", tkhdYuku) + mdia);
}

inline QByteArray moov(const QByteArray &cocuklar) {
  return kutu("moov", kutu("mvhd", QByteArray(100, '\0')) + cocuklar);
}

inline QByteArray mdat(int uzunluk = 64) { return kutu("mdat", QByteArray(uzunluk, '\x5a')); }

// A small faststart file: ftyp, moov with one video track, mdat.
inline QByteArray dosya(const QByteArray &tkhdYuku = tkhd0(), const char *girdi = "avc1") {
  return ftyp() + moov(trak(tkhdYuku, "vide", girdi)) + mdat();
}

} // namespace kavilo::test::mp4
