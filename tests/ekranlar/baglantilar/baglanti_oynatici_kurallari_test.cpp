#include "ekranlar/baglantilar/baglanti_oynatici_kurallari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

Baglanti oynatmaBaglantisi(qint64 id, const QString &adres, const char *tur = "video", const QString &kaynak = {}) {
  Baglanti b;
  b.id = id;
  b.uuid = u"u%1"_s.arg(id);
  b.adres = adres;
  b.tur = QString::fromLatin1(tur);
  b.kaynak = kaynak;
  return b;
}

std::vector<qint64> parcaIdleri(const OynatmaListesi &o) {
  std::vector<qint64> r;
  for (const Baglanti &b : o.parcalar)
    r.push_back(b.id);
  return r;
}

} // namespace

// The play list at open: pages and refused addresses left out; a list of pages plays
// the start link alone; a start link failing the gate makes no player.
TEST(BaglantiOynaticiKurallari, OynatmaListesi) {
  const Baglanti v1 = oynatmaBaglantisi(1, u"http://h.test/a.mp4"_s);
  const Baglanti p2 = oynatmaBaglantisi(2, u"https://h.test/sayfa"_s, "sayfa");
  const Baglanti k3 = oynatmaBaglantisi(3, u"file:///etc/passwd"_s);
  const Baglanti c4 = oynatmaBaglantisi(4, u"rtsp://h.test/kamera"_s, "canli");
  auto o = oynatmaListesi(c4, {v1, p2, k3, c4});
  ASSERT_TRUE(o);
  EXPECT_EQ(parcaIdleri(*o), (std::vector<qint64>{1, 4}));
  EXPECT_EQ(o->baslangic, 1);
  // A start link not in the list starts the list at its first entry.
  o = oynatmaListesi(oynatmaBaglantisi(9, u"http://h.test/x"_s), {v1, c4});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->baslangic, 0);
  // Only pages: the start link alone (it passes the gate).
  o = oynatmaListesi(p2, {p2});
  ASSERT_TRUE(o);
  EXPECT_EQ(parcaIdleri(*o), (std::vector<qint64>{2}));
  // No list: the start link alone.
  o = oynatmaListesi(v1, {});
  ASSERT_TRUE(o);
  EXPECT_EQ(parcaIdleri(*o), (std::vector<qint64>{1}));
  // A start link failing the gate, alone or among other refused ones: no player.
  EXPECT_FALSE(oynatmaListesi(k3, {}));
  EXPECT_FALSE(oynatmaListesi(k3, {k3, p2}));
  EXPECT_FALSE(oynatmaListesi(oynatmaBaglantisi(5, u"ftp://h.test/x"_s), {}));
}

// Headers per entry: the source's Referer without credentials or fragment and its
// Origin as scheme://host[:port]; a given map wins; folders and non-web sources none;
// a header holding CR, LF or NUL is dropped.
TEST(BaglantiOynaticiKurallari, KaynakBasliklari) {
  struct Durum {
    QString kaynak;
    const char *tur;
    IstekBasliklari verilen;
    IstekBasliklari beklenen;
  };
  const IstekBasliklari yok;
  for (const Durum &d : {
           Durum{u"https://u:p@site.test:8443/liste.m3u#x"_s,
                 "canli",
                 yok,
                 {{u"Referer"_s, u"https://site.test:8443/liste.m3u"_s}, {u"Origin"_s, u"https://site.test:8443"_s}}},
           Durum{u"http://site.test/a?b=c"_s,
                 "video",
                 yok,
                 {{u"Referer"_s, u"http://site.test/a?b=c"_s}, {u"Origin"_s, u"http://site.test"_s}}},
           Durum{u"http://site.test/a"_s, "liste", yok, yok},
           Durum{u"rtsp://site.test/a"_s, "canli", yok, yok},
           Durum{u"http:///yol"_s, "canli", yok, yok},
           Durum{u""_s, "canli", yok, yok},
           Durum{u"http://site.test/a"_s,
                 "canli",
                 {{u"User-Agent"_s, u"A, B; (C)"_s},
                  {u"X\r\nY"_s, u"1"_s},
                  {u"Z"_s, u"a\nSet-Cookie: x"_s},
                  {u"N"_s, QString(u"a\0b"_s)},
                  {u"Cookie"_s, u"k=v; l=w"_s}},
                 {{u"User-Agent"_s, u"A, B; (C)"_s}, {u"Cookie"_s, u"k=v; l=w"_s}}},
       }) {
    Baglanti b = oynatmaBaglantisi(1, u"http://akis.test/a.m3u8"_s, d.tur, d.kaynak);
    EXPECT_EQ(kaynakBasliklari(b, d.verilen), d.beklenen) << d.kaynak.toStdString();
  }
}

TEST(BaglantiOynaticiKurallari, ZamanlarVeKararlar) {
  for (const auto &[ms, metin] : std::vector<std::pair<qint64, QString>>{{0, u"00:00"_s},
                                                                         {187'000, u"03:07"_s},
                                                                         {3'599'999, u"59:59"_s},
                                                                         {3'787'000, u"1:03:07"_s},
                                                                         {-5, u"00:00"_s}})
    EXPECT_EQ(sureYaz(ms), metin) << ms;
  EXPECT_EQ(devamZamani(3'787'000), "63:07");
  EXPECT_EQ(devamZamani(65'000), "1:05");
  // Resume: more than 30 s before the end, or a live stream.
  EXPECT_TRUE(devamEdilirMi(60'000, 150'000));
  EXPECT_FALSE(devamEdilirMi(125'000, 150'000));
  EXPECT_FALSE(devamEdilirMi(120'000, 150'000));
  EXPECT_TRUE(devamEdilirMi(60'000, 0));
  // Saving: 119 s never, live never, every 10 whole seconds.
  EXPECT_FALSE(konumSaklanirMi(false, false, 119'999, 100'000, 0));
  EXPECT_FALSE(konumSaklanirMi(false, false, 0, 100'000, 0));
  EXPECT_TRUE(konumSaklanirMi(false, false, 120'000, 100'000, 0));
  EXPECT_FALSE(konumSaklanirMi(false, false, 150'000, 19'999, 10'000));
  EXPECT_TRUE(konumSaklanirMi(false, false, 150'000, 20'000, 10'000));
  EXPECT_FALSE(konumSaklanirMi(true, false, 150'000, 100'000, 0));
  EXPECT_FALSE(konumSaklanirMi(false, true, 150'000, 100'000, 0));
}
