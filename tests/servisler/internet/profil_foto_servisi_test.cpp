// Profile photos: the key rule for cache file names, the own photo made from a real JPEG
// with an EXIF orientation (upright, centred square, sizes and JPEG quality read back
// from the quantisation table), and downloads from a small HTTP server on loopback,
// including the size limit and addresses that are refused.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

using namespace kavilo;
using namespace kavilo::test;
using P = ProfilFotoServisi;

namespace {

QByteArray dosyaOku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void dosyaYaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(veri);
}

// The signalling client the account server's address comes from (its preference
// "hesap_api_url"), for one test; it never connects.
class Ayarli {
public:
  Ayarli() : depo_(ev_.yol() + u"/tercihler.json"_qs), a_(depo_), onceki_(ayarlar), oncekiIstemci_(internetEslesme) {
    ayarlar = &a_;
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = QString();
    istemci_ = std::make_unique<InternetEslesmeServisi>(u"Masa"_qs, u"c1"_qs, QString(), QString(), QString(),
                                                        u"pc"_qs, depo_, gizli_, s);
    internetEslesme = istemci_.get();
  }
  ~Ayarli() {
    istemci_.reset();
    internetEslesme = oncekiIstemci_;
    ayarlar = onceki_;
  }
  void sunucuAdresi(const QString &adres) { tamamla(depo_.metinYaz(u"hesap_api_url"_qs, adres)); }
  GeciciEv &ev() { return ev_; }

private:
  GeciciEv ev_;
  TercihDeposu depo_;
  AyarlarServisi a_;
  GizliDepo gizli_{u"kavilo-test"_qs, ev_.yol() + u"/gizli.json"_qs};
  std::unique_ptr<InternetEslesmeServisi> istemci_;
  AyarlarServisi *onceki_;
  InternetEslesmeServisi *oncekiIstemci_;
};

// A minimal HTTP/1.1 server on 127.0.0.1: one answer per path, "Connection: close".
// A path it does not know gets 404.
class AvatarSunucusu {
public:
  struct Cevap {
    int durum = 200; // 0: the request is read and never answered
    QByteArray govde;
    bool uzunlukYaz = true; // without Content-Length the body ends with the connection
  };
  QHash<QString, Cevap> yollar;
  int istekSayisi = 0;
  QStringList istenenler;

  AvatarSunucusu() {
    EXPECT_TRUE(sunucu_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&sunucu_, &QTcpServer::newConnection, &sunucu_, [this] { kabulEt(); });
  }
  QString taban() const { return u"http://127.0.0.1:%1"_qs.arg(sunucu_.serverPort()); }

private:
  QTcpServer sunucu_;

  void kabulEt() {
    while (QTcpSocket *s = sunucu_.nextPendingConnection()) {
      auto gelen = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, gelen] {
        *gelen += s->readAll();
        if (!gelen->contains("\r\n\r\n") || gelen->isEmpty())
          return;
        const QList<QByteArray> ilk = gelen->left(gelen->indexOf("\r\n")).split(' ');
        gelen->clear();
        ++istekSayisi;
        const QString yol = ilk.size() > 1 ? QString::fromLatin1(ilk[1]) : QString();
        istenenler << yol;
        const Cevap c = yollar.value(yol, Cevap{404, "yok", true});
        if (c.durum == 0)
          return; // never answers
        QByteArray b = "HTTP/1.1 " + QByteArray::number(c.durum) + (c.durum == 200 ? " OK" : " Not Found") +
                       "\r\nConnection: close\r\nContent-Type: image/jpeg\r\n";
        if (c.uzunlukYaz)
          b += "Content-Length: " + QByteArray::number(c.govde.size()) + "\r\n";
        s->write(b + "\r\n" + c.govde);
        s->disconnectFromHost();
      });
    }
  }
};

// --- JPEG fixtures and read-back ---

// The luminance table of the JPEG standard (Annex K.1), natural order.
constexpr std::array<int, 64> kIsikTablosu = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kZikzak = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The luminance table an encoder with the usual quality scaling writes for `kalite`, in
// the file's (zig-zag) order.
std::vector<int> beklenenTablo(int kalite) {
  const int olcek = kalite < 50 ? 5000 / kalite : 200 - 2 * kalite;
  std::vector<int> t;
  for (int i = 0; i < 64; ++i)
    t.push_back(std::clamp((kIsikTablosu[kZikzak[i]] * olcek + 50) / 100, 1, 255));
  return t;
}

// The 8-bit quantisation table 0 of a JPEG file, as stored.
std::vector<int> isikTablosuOku(const QByteArray &jpeg) {
  for (qsizetype i = 2; i + 4 < jpeg.size();) {
    if (static_cast<uchar>(jpeg[i]) != 0xFF)
      return {};
    const uchar isaret = static_cast<uchar>(jpeg[i + 1]);
    const int uzunluk = (static_cast<uchar>(jpeg[i + 2]) << 8) | static_cast<uchar>(jpeg[i + 3]);
    if (isaret == 0xDB) {
      for (qsizetype j = i + 4; j + 65 <= i + 2 + uzunluk;) {
        const uchar pt = static_cast<uchar>(jpeg[j]);
        const int boy = (pt >> 4) ? 128 : 64;
        if ((pt & 0x0F) == 0 && boy == 64) {
          std::vector<int> t;
          for (int k = 0; k < 64; ++k)
            t.push_back(static_cast<uchar>(jpeg[j + 1 + k]));
          return t;
        }
        j += 1 + boy;
      }
    }
    if (isaret == 0xDA)
      return {};
    i += 2 + uzunluk;
  }
  return {};
}

// A 4000 × 3000 JPEG in four upright bands from left to right: green 500, red 1500,
// blue 1500, green 500, stored with EXIF orientation `yon`.
QString seritliFoto(const QTemporaryDir &d, int yon) {
  QImage r(4000, 3000, QImage::Format_RGB32);
  QPainter p(&r);
  p.fillRect(0, 0, 500, 3000, Qt::green);
  p.fillRect(500, 0, 1500, 3000, Qt::red);
  p.fillRect(2000, 0, 1500, 3000, Qt::blue);
  p.fillRect(3500, 0, 500, 3000, Qt::green);
  p.end();
  const QString yol = d.filePath(u"foto_%1.jpg"_qs.arg(yon));
  EXPECT_TRUE(r.save(yol, "JPG", 90));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto resim = Exiv2::ImageFactory::open(QFile::encodeName(yol).toStdString());
  EXPECT_TRUE(resim.get());
  resim->readMetadata();
  resim->exifData()["Exif.Image.Orientation"] = uint16_t(yon);
  resim->writeMetadata();
#pragma GCC diagnostic pop
  return yol;
}

enum class Renk {
  kirmizi,
  mavi,
  baska
};

Renk renk(QRgb c) {
  if (qRed(c) > 180 && qGreen(c) < 70 && qBlue(c) < 70)
    return Renk::kirmizi;
  if (qBlue(c) > 180 && qRed(c) < 70 && qGreen(c) < 70)
    return Renk::mavi;
  return Renk::baska;
}

} // namespace

TEST(ProfilFotoServisi, AnahtarKuraliDosyaAdlari) {
  GeciciEv ev;
  struct Durum {
    QString anahtar;
    bool gecerli;
  };
  const std::vector<Durum> durumlar = {
      {u"7f3c2a10-9b1e-4d2c-8e55-0a1b2c3d4e5f"_qs, true},
      {u"kullanici_42"_qs, true},
      {u"."_qs, true}, // "..jpg" is an ordinary file in the folder
      {u"Benim"_qs, true},
      {u""_qs, false},
      {u"a/b"_qs, false},
      {u"/etc/passwd"_qs, false},
      {u"a\\b"_qs, false},
      {u"C:x"_qs, false},
      {u".."_qs, false},
      {u"a..b"_qs, false},
      {u"..\\..\\x"_qs, false},
      {u"a\nb"_qs, false},
      {u"a"_qs + QChar(0) + u"b"_qs, false},
      {u"benim"_qs, false},    // would overwrite the own 512 photo
      {u"benim_sd"_qs, false}, // would overwrite the own small photo
  };
  const QString klasor = ev.destek() + u"/avatar"_qs;
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.anahtar.toStdString());
    EXPECT_EQ(P::anahtarGecerli(d.anahtar), d.gecerli);
    const auto yol = P::ornek.uzakYolu(d.anahtar);
    ASSERT_EQ(yol.has_value(), d.gecerli);
    if (yol) {
      EXPECT_EQ(*yol, klasor + u"/"_qs + d.anahtar + u".jpg"_qs);
    }
  }

  // A removal for a refused key deletes nothing, not even a file its text points at.
  dosyaYaz(klasor + u"/benim.jpg"_qs, "ESKI");
  dosyaYaz(klasor + u"/x.jpg"_qs, "ESKI");
  P::ornek.kaldirPeer(u"benim"_qs);
  P::ornek.kaldirPeer(u"../avatar/x"_qs);
  EXPECT_EQ(dosyaOku(klasor + u"/benim.jpg"_qs), "ESKI");
  EXPECT_EQ(dosyaOku(klasor + u"/x.jpg"_qs), "ESKI");
  P::ornek.kaldirPeer(u"x"_qs);
  EXPECT_FALSE(QFile::exists(klasor + u"/x.jpg"_qs));
}

TEST(ProfilFotoServisi, AdresKurallari) {
  struct Izin {
    const char *adres;
    bool izinli;
  };
  for (const auto &d : std::vector<Izin>{
           {"https://hesap.ornek.test/avatar/u1", true},
           {"https://10.0.0.5:8443/x", true},
           {"http://127.0.0.1:8080/avatar/u1", true},
           {"http://127.0.0.9/x", true},
           {"http://[::1]:9/x", true},
           {"http://localhost/x", true},
           {"http://hesap.ornek.test/avatar/u1", false},
           {"http://192.168.1.20/x", false},
           {"http://127.0.0.1.ornek.test/x", false},
           {"ftp://127.0.0.1/x", false},
           {"file:///etc/passwd", false},
           {"https:///yol", false},
           {"", false},
       }) {
    SCOPED_TRACE(d.adres);
    EXPECT_EQ(P::adresIzinli(QUrl(QString::fromLatin1(d.adres))), d.izinli);
  }

  struct Adres {
    const char *taban;
    QString kullanici;
    std::optional<QString> beklenen;
  };
  for (const auto &d : std::vector<Adres>{
           {"https://hesap.ornek.test", u"u1"_qs, u"https://hesap.ornek.test/avatar/u1"_qs},
           {" https://hesap.ornek.test/api/ ", u"u1"_qs, u"https://hesap.ornek.test/api/avatar/u1"_qs},
           {"https://hesap.ornek.test", u"a b/../c?d"_qs, u"https://hesap.ornek.test/avatar/a%20b%2F..%2Fc%3Fd"_qs},
           {"http://127.0.0.1:5000", u"u1"_qs, u"http://127.0.0.1:5000/avatar/u1"_qs},
           {"http://hesap.ornek.test", u"u1"_qs, std::nullopt},
           {"https://hesap.ornek.test/?k=1", u"u1"_qs, std::nullopt},
           {"https://hesap.ornek.test", u""_qs, std::nullopt},
           {"", u"u1"_qs, std::nullopt},
       }) {
    SCOPED_TRACE(d.taban);
    const auto a = P::avatarAdresi(QString::fromLatin1(d.taban), d.kullanici);
    ASSERT_EQ(a.has_value(), d.beklenen.has_value());
    if (a) {
      EXPECT_EQ(a->toString(QUrl::FullyEncoded), *d.beklenen);
    }
  }
}

TEST(ProfilFotoServisi, KendiFotografiDikKareBoyutVeKalite) {
  GeciciEv ev;
  QTemporaryDir d;
  struct Durum {
    int yon;
    Renk solUst, sagUst, solAlt, sagAlt;
  };
  // Stored bands run left to right; orientation 6 turns the picture a quarter clockwise
  // (its left edge goes to the top), 8 a quarter anticlockwise, 3 a half turn. The green
  // outer bands lie outside the centred square in every case.
  const std::vector<Durum> durumlar = {
      {1, Renk::kirmizi, Renk::mavi, Renk::kirmizi, Renk::mavi},
      {3, Renk::mavi, Renk::kirmizi, Renk::mavi, Renk::kirmizi},
      {6, Renk::kirmizi, Renk::kirmizi, Renk::mavi, Renk::mavi},
      {8, Renk::mavi, Renk::mavi, Renk::kirmizi, Renk::kirmizi},
  };
  QStringList atilanlar;
  P::onbellekTemizleyiciAyarla([&](const QString &yol) { atilanlar << yol; });
  const QStringList ikisi = {P::ornek.benimTamYolu(), P::ornek.benimSdYolu()};
  for (const auto &dr : durumlar) {
    SCOPED_TRACE(dr.yon);
    atilanlar.clear();
    const int once = P::degisimSayaci.deger();
    const auto kucuk = tamamla(P::ornek.ayarla(seritliFoto(d, dr.yon)));
    ASSERT_TRUE(kucuk.has_value());
    olaylariIsle();
    EXPECT_EQ(P::degisimSayaci.deger(), once + 1);
    EXPECT_EQ(atilanlar, ikisi); // the UI's decoded copies of both files go

    const QByteArray tamBayt = dosyaOku(P::ornek.benimTamYolu());
    const QByteArray sdBayt = dosyaOku(P::ornek.benimSdYolu());
    EXPECT_EQ(*kucuk, sdBayt);
    EXPECT_EQ(P::ornek.benimSdBaytlari(), sdBayt);
    EXPECT_EQ(isikTablosuOku(tamBayt), beklenenTablo(88));
    EXPECT_EQ(isikTablosuOku(sdBayt), beklenenTablo(80));

    const QImage tam = QImage::fromData(tamBayt, "JPG");
    const QImage sd = QImage::fromData(sdBayt, "JPG");
    ASSERT_EQ(tam.size(), QSize(512, 512));
    ASSERT_EQ(sd.size(), QSize(128, 128));
    for (const QImage *r : {&tam, &sd}) {
      const int u = r->width() - 1 - r->width() / 12, a = r->width() / 12;
      EXPECT_EQ(renk(r->pixel(a, a)), dr.solUst);
      EXPECT_EQ(renk(r->pixel(u, a)), dr.sagUst);
      EXPECT_EQ(renk(r->pixel(a, u)), dr.solAlt);
      EXPECT_EQ(renk(r->pixel(u, u)), dr.sagAlt);
    }
  }

  // Removal: both files go, the counter rises once.
  atilanlar.clear();
  const int once = P::degisimSayaci.deger();
  P::ornek.kaldir();
  olaylariIsle();
  EXPECT_EQ(P::degisimSayaci.deger(), once + 1);
  EXPECT_EQ(atilanlar, ikisi);
  P::onbellekTemizleyiciAyarla({});
  EXPECT_FALSE(QFile::exists(P::ornek.benimTamYolu()));
  EXPECT_FALSE(QFile::exists(P::ornek.benimSdYolu()));
  EXPECT_FALSE(P::ornek.benimSdBaytlari().has_value());
}

TEST(ProfilFotoServisi, OkunamayanResimDosyalaraDokunmaz) {
  GeciciEv ev;
  QTemporaryDir d;
  dosyaYaz(P::ornek.benimTamYolu(), "ESKI-TAM");
  dosyaYaz(P::ornek.benimSdYolu(), "ESKI-SD");
  const QString metin = d.filePath(u"not.jpg"_qs);
  dosyaYaz(metin, "bu bir resim değil\n");
  const QString kesik = d.filePath(u"kesik.jpg"_qs);
  {
    QImage r(64, 64, QImage::Format_RGB32);
    r.fill(Qt::red);
    QByteArray b;
    QBuffer t(&b);
    t.open(QIODevice::WriteOnly);
    r.save(&t, "JPG");
    dosyaYaz(kesik, b.left(20));
  }
  const int once = P::degisimSayaci.deger();
  for (const QString &yol : {metin, kesik, d.filePath(u"yok.jpg"_qs)}) {
    SCOPED_TRACE(yol.toStdString());
    EXPECT_FALSE(tamamla(P::ornek.ayarla(yol)).has_value());
  }
  olaylariIsle();
  EXPECT_EQ(P::degisimSayaci.deger(), once);
  EXPECT_EQ(dosyaOku(P::ornek.benimTamYolu()), "ESKI-TAM");
  EXPECT_EQ(dosyaOku(P::ornek.benimSdYolu()), "ESKI-SD");
}

TEST(ProfilFotoServisi, UzakIndirmeSinirVeHatalar) {
  GeciciEv ev;
  AvatarSunucusu s;
  const QByteArray kucuk(1500, 'k');
  const QByteArray sinirda(P::kIndirmeSiniri, 's');
  const QByteArray buyuk(300'000, 'b');
  s.yollar[u"/avatar/u1"_qs] = {200, kucuk};
  s.yollar[u"/avatar/sinirda"_qs] = {200, sinirda};
  s.yollar[u"/avatar/buyuk"_qs] = {200, buyuk};
  s.yollar[u"/avatar/buyuk_uzunluksuz"_qs] = {200, buyuk, false};
  s.yollar[u"/avatar/bos"_qs] = {200, {}};
  s.yollar[u"/avatar/hata"_qs] = {500, "hata"};

  struct Durum {
    QString yol;
    std::optional<QByteArray> yeni; // what the cache file holds afterwards; none: the old file stays
  };
  const std::vector<Durum> durumlar = {
      {u"/avatar/u1"_qs, kucuk},           {u"/avatar/sinirda"_qs, sinirda},
      {u"/avatar/buyuk"_qs, std::nullopt}, {u"/avatar/buyuk_uzunluksuz"_qs, std::nullopt},
      {u"/avatar/bos"_qs, std::nullopt},   {u"/avatar/yok"_qs, std::nullopt},
      {u"/avatar/hata"_qs, std::nullopt},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.yol.toStdString());
    const QString dosya = *P::ornek.uzakYolu(u"cihaz-1"_qs);
    dosyaYaz(dosya, "ESKI");
    const auto sonuc = tamamla(P::ornek.uzakIndir(u"cihaz-1"_qs, s.taban() + d.yol));
    EXPECT_EQ(sonuc.has_value(), d.yeni.has_value());
    if (sonuc) {
      EXPECT_EQ(*sonuc, dosya);
    }
    EXPECT_EQ(dosyaOku(dosya), d.yeni.value_or("ESKI"));
  }
  // (Qt's HTTP client may send a request again when it ended the transfer itself.)
  EXPECT_GE(s.istekSayisi, static_cast<int>(durumlar.size())) << s.istenenler.join(u' ').toStdString();
  const int istekler = s.istekSayisi;

  // A key that may not name a file stores nothing and asks nothing; neither does an
  // address that is not https.
  for (const QString &anahtar : {u"..\\x"_qs, u"benim"_qs, u""_qs})
    EXPECT_FALSE(tamamla(P::ornek.uzakIndir(anahtar, s.taban() + u"/avatar/u1"_qs)).has_value());
  EXPECT_FALSE(tamamla(P::ornek.uzakIndir(u"cihaz-2"_qs, u"http://192.0.2.10/avatar/u1"_qs)).has_value());
  EXPECT_EQ(s.istekSayisi, istekler) << s.istenenler.join(u' ').toStdString();
  EXPECT_FALSE(QFile::exists(ev.destek() + u"/avatar/benim.jpg"_qs));
  EXPECT_FALSE(QFile::exists(*P::ornek.uzakYolu(u"cihaz-2"_qs)));
}

TEST(ProfilFotoServisi, KendiFotografiniSunucudanIndirir) {
  Ayarli ayar;
  AvatarSunucusu s;
  const QByteArray foto(4096, 'f');
  s.yollar[u"/avatar/u%201"_qs] = {200, foto};

  // No address set: nothing is asked.
  EXPECT_FALSE(tamamla(P::ornek.benimIndir(u"u 1"_qs)).has_value());

  ayar.sunucuAdresi(s.taban());
  int once = P::degisimSayaci.deger();
  const auto yol = tamamla(P::ornek.benimIndir(u"u 1"_qs));
  ASSERT_TRUE(yol.has_value());
  EXPECT_EQ(*yol, P::ornek.benimTamYolu());
  EXPECT_EQ(dosyaOku(P::ornek.benimTamYolu()), foto);
  EXPECT_EQ(dosyaOku(P::ornek.benimSdYolu()), foto);
  olaylariIsle();
  EXPECT_EQ(P::degisimSayaci.deger(), once + 1);
  EXPECT_EQ(s.istekSayisi, 1);

  // 404, and a 300,000-byte photo: none, the own files stay, the counter stays.
  s.yollar[u"/avatar/buyuk"_qs] = {200, QByteArray(300'000, 'b'), false};
  once = P::degisimSayaci.deger();
  for (const QString &kullanici : {u"baskasi"_qs, u"buyuk"_qs}) {
    SCOPED_TRACE(kullanici.toStdString());
    EXPECT_FALSE(tamamla(P::ornek.benimIndir(kullanici)).has_value());
    EXPECT_EQ(dosyaOku(P::ornek.benimTamYolu()), foto);
    EXPECT_EQ(dosyaOku(P::ornek.benimSdYolu()), foto);
  }
  olaylariIsle();
  EXPECT_EQ(P::degisimSayaci.deger(), once);
  const int istekler = s.istekSayisi;

  // A plain-http server that is not on loopback is refused before any request.
  ayar.sunucuAdresi(u"http://192.0.2.10:8080"_qs);
  EXPECT_FALSE(tamamla(P::ornek.benimIndir(u"u 1"_qs)).has_value());
  EXPECT_EQ(dosyaOku(P::ornek.benimTamYolu()), foto);
  EXPECT_EQ(s.istekSayisi, istekler) << s.istenenler.join(u' ').toStdString();
}

TEST(ProfilFotoServisi, YanitGelmeyenIndirmeSekizSaniyedeBiter) {
  GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  AvatarSunucusu s;
  s.yollar[u"/avatar/sessiz"_qs] = {0, {}};
  const QString dosya = *P::ornek.uzakYolu(u"cihaz-1"_qs);
  dosyaYaz(dosya, "ESKI");

  std::optional<std::optional<QString>> sonuc;
  // The coroutine reads its captures through the lambda: the lambda outlives it.
  auto indirici = [&]() -> QCoro::Task<void> {
    auto indirme = P::ornek.uzakIndir(u"cihaz-1"_qs, s.taban() + u"/avatar/sessiz"_qs);
    sonuc = co_await std::move(indirme);
  };
  auto gorev = indirici();
  EXPECT_TRUE(bekleKadar([&] { return s.istekSayisi == 1; }));
  saat.ilerlet(7999);
  olaylariIsle(50);
  EXPECT_FALSE(sonuc.has_value());
  saat.ilerlet(1);
  ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }));
  EXPECT_FALSE(sonuc->has_value());
  EXPECT_EQ(dosyaOku(dosya), "ESKI");
}
