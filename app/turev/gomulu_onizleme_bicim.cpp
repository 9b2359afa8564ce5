/*
 * Finds where a preview picture sits, from bytes and names alone. For audio, id3EtiketBoyu tells
 * how much to read and resimTara finds the image in what was read. The selectors for archive
 * entries and album art return an index into the caller's list, so the caller can go back to the
 * entry or path behind the name. kucukUzanti supplies the extension rule that albumResmiUzantisi
 * and kokAd build on.
 */
#include "turev/gomulu_onizleme_bicim.h"

#include <array>
#include <utility>

namespace kavilo::gomulu {

std::optional<qint64> id3EtiketBoyu(const QByteArray &baslik) {
  if (baslik.size() < id3BaslikBoyu || !baslik.startsWith("ID3"))
    return std::nullopt;
  // char may be signed: without the quint8 step a byte above 127 would turn negative and spoil the
  // combined value.
  const auto b = [&](int i) { return qint64(quint8(baslik[i])); };
  // Each byte counts for seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257, plus the header 267.
  return ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9)) + id3BaslikBoyu;
}

std::optional<ResimAraligi> resimTara(const QByteArray &blok, int sinirPayi) {
  const qsizetype n = blok.size();
  // The margin must be at least 3 to keep v[i + 3] inside the block: with n = 10, i stops at 6 and
  // reads up to 9. A shorter block makes m zero or negative and skips the loop.
  const qsizetype m = n - sinirPayi;
  const auto *v = reinterpret_cast<const quint8 *>(blok.constData());
  for (qsizetype i = 0; i < m; ++i) {
    if (v[i] == 0xFF && v[i + 1] == 0xD8 && v[i + 2] == 0xFF) {
      qsizetype son = n;
      // Searching from the back keeps the end marker of a thumbnail nested in the JPEG from
      // cutting the picture short.
      for (qsizetype j = n - 2; j >= i + 1; --j) {
        if (v[j] == 0xFF && v[j + 1] == 0xD9) {
          son = j + 2;
          break;
        }
      }
      return ResimAraligi{i, son};
    }
    if (v[i] == 0x89 && v[i + 1] == 0x50 && v[i + 2] == 0x4E && v[i + 3] == 0x47)
      return ResimAraligi{i, n};
  }
  return std::nullopt;
}

std::optional<qsizetype> zipOnizlemeSec(const QStringList &adlar) {
  QStringList kucuk;
  kucuk.reserve(adlar.size());
  for (const QString &a : adlar)
    kucuk.append(a.toLower());
  // Each call walks the whole list, so the order of the calls below outranks archive order: a
  // thumbnail wins over a cover stored before it.
  const auto ilk = [&](auto &&gecer) -> std::optional<qsizetype> {
    for (qsizetype i = 0; i < kucuk.size(); ++i)
      if (gecer(kucuk[i]))
        return i;
    return std::nullopt;
  };
  if (auto i = ilk([](const QString &a) {
        return a == u"docprops/thumbnail.jpeg" || a == u"docprops/thumbnail.jpg" || a == u"docprops/thumbnail.png";
      }))
    return i;
  if (auto i =
          ilk([](const QString &a) { return a == u"thumbnails/thumbnail.png" || a == u"thumbnails/thumbnail.jpeg"; }))
    return i;
  return ilk([](const QString &a) {
    return (a.endsWith(u".jpg") || a.endsWith(u".jpeg") || a.endsWith(u".png")) &&
           (a.contains(u"cover") || a.contains(u"kapak"));
  });
}

int apkYogunlukPuani(const QString &kucukAd) {
  // Longer words come first because "xxxhdpi" also contains "xxhdpi", "xhdpi" and "hdpi"; the
  // first hit ends the search.
  static const std::array<std::pair<const char16_t *, int>, 6> yogunluklar{
      {{u"xxxhdpi", 6}, {u"xxhdpi", 5}, {u"xhdpi", 4}, {u"hdpi", 3}, {u"anydpi", 2}, {u"mdpi", 1}}};
  int puan = 0;
  for (const auto &[kelime, deger] : yogunluklar) {
    if (kucukAd.contains(QStringView(kelime))) {
      puan = deger;
      break;
    }
  }
  // A round xxhdpi icon scores 5 - 1 = 4, level with a plain xhdpi one; a round icon without a
  // density word gets -1.
  if (kucukAd.contains(u"round"))
    --puan;
  return puan;
}

std::optional<qsizetype> apkIkonuSec(const QStringList &adlar) {
  std::optional<qsizetype> secilen;
  int enIyi = -1;
  for (qsizetype i = 0; i < adlar.size(); ++i) {
    const QString a = adlar[i].toLower();
    if (!a.startsWith(u"res/") || !a.contains(u"ic_launcher") || !(a.endsWith(u".png") || a.endsWith(u".webp")))
      continue;
    const int puan = apkYogunlukPuani(a);
    // The first candidate is taken whatever its score, since -1 would not beat the starting value.
    if (!secilen || puan > enIyi) {
      secilen = i;
      enIyi = puan;
    }
  }
  return secilen;
}

QString kucukUzanti(const QString &yol) {
  const qsizetype bolu = yol.lastIndexOf(u'/');
  const qsizetype nokta = yol.lastIndexOf(u'.');
  // A dot in a folder name does not count either: "/a.b/c" has its last dot before the last slash.
  if (nokta <= bolu + 1) // none, or the name only begins with a dot
    return {};
  return yol.mid(nokta).toLower();
}

namespace {

// Only the last extension goes: "Track.01.MP3" becomes "track.01".
QString kokAd(const QString &dosyaAdi) {
  const QString ad = dosyaAdi.mid(dosyaAdi.lastIndexOf(u'/') + 1);
  const QString uzanti = kucukUzanti(ad);
  return ad.left(ad.size() - uzanti.size()).toLower();
}

} // namespace

bool albumResmiUzantisi(const QString &dosyaAdi) {
  const QString u = kucukUzanti(dosyaAdi);
  return u == u".jpg" || u == u".jpeg" || u == u".png" || u == u".webp" || u == u".bmp";
}

std::optional<qsizetype> albumKapagiSec(const QStringList &resimler, const QString &sesDosyasiAdi) {
  const QString sesKok = kokAd(sesDosyasiAdi);
  for (qsizetype i = 0; i < resimler.size(); ++i)
    if (kokAd(resimler[i]) == sesKok)
      return i;
  for (qsizetype i = 0; i < resimler.size(); ++i)
    if (kokAd(resimler[i]).startsWith(u"albumart"))
      return i;
  // A lone image is accepted whatever its name; among several without a match none is picked.
  if (resimler.size() == 1)
    return 0;
  return std::nullopt;
}

} // namespace kavilo::gomulu
