// The loopback stream server with curl and ffprobe as its clients: the range table over a
// file source, the secret and the routes, a pushed source that starts empty and fills
// slowly (the suspended connection), a reader that ends short, where it listens, and
// another user's connection.
#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "destek/test_ortami.h"
#include "platform/mpv_oynatici.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/video_klipleri.h"
#include "turev/parcali_video_kaynagi.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

const QString kAnahtar = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBaskaAnahtar = QStringLiteral("fedcba9876543210fedcba9876543210");

QByteArray yerelDesen(qsizetype n) {
  QByteArray b(n, '\0');
  for (qsizetype i = 0; i < n; ++i)
    b[i] = char((i * 13 + i / 509) & 0xff);
  return b;
}

struct YerelCurl {
  int cikis = -1;
  int durum = 0;
  QByteArray govde;
  QByteArray basliklar; // lower case
};

YerelCurl yerelCurl(const QString &url, const QStringList &ek = {}, const QStringList &once = {}) {
  QTemporaryDir d;
  const QString govde = d.filePath(QStringLiteral("g")), bas = d.filePath(QStringLiteral("b"));
  QProcess p;
  QStringList a = once;
  a << QStringLiteral("curl") << QStringLiteral("-s") << QStringLiteral("--max-time") << QStringLiteral("30")
    << QStringLiteral("-o") << govde << QStringLiteral("-D") << bas << QStringLiteral("-w")
    << QStringLiteral("%{http_code}") << ek << url;
  const QString program = a.takeFirst();
  p.start(program, a);
  YerelCurl y;
  if (!p.waitForFinished(60'000))
    return y;
  y.cikis = p.exitCode();
  y.durum = p.readAllStandardOutput().trimmed().toInt();
  QFile g(govde);
  if (g.open(QIODevice::ReadOnly))
    y.govde = g.readAll();
  QFile b(bas);
  if (b.open(QIODevice::ReadOnly))
    y.basliklar = b.readAll().toLower();
  return y;
}

struct Ortam {
  QTemporaryDir klasor;
  YerelAkisSunucusu sunucu;
  QString dosya = klasor.filePath(QStringLiteral("veri.bin"));
  QByteArray icerik = yerelDesen(300'000);
  Ortam() {
    QFile f(dosya);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
    f.close();
    EXPECT_TRUE(sunucu.baslat());
  }
};

} // namespace

TEST(YerelAkisSunucusu, AralikTablosuGizliVeRotalar) {
  Ortam o;
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, kAnahtar, DosyaAkisKaynagi::ac(o.dosya));
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::sesAkis, kAnahtar,
                     DosyaAkisKaynagi::ac(o.klasor.filePath(QStringLiteral("yok"))));
  const QString u = o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, kAnahtar);
  ASSERT_TRUE(u.startsWith(o.sunucu.onek()));
  ASSERT_TRUE(u.startsWith(QStringLiteral("http://127.0.0.1:")));
  EXPECT_EQ(o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, QStringLiteral("../x")), QString());
  const qint64 n = o.icerik.size();
  struct Durum {
    const char *range;
    int durum;
    qint64 bas, son; // expected body: bytes bas..son; son < bas: empty
    const char *icerikAraligi;
  };
  const Durum tablo[] = {
      {nullptr, 200, 0, n - 1, nullptr},
      {"bytes=0-99", 206, 0, 99, "bytes 0-99/300000"},
      {"bytes=299990-", 206, 299990, n - 1, "bytes 299990-299999/300000"},
      {"bytes=-10", 206, n - 10, n - 1, "bytes 299990-299999/300000"},
      {"bytes=100-999999", 206, 100, n - 1, "bytes 100-299999/300000"},
      {"bytes=300000-", 416, 0, -1, "bytes */300000"},
      {"bytes=-0", 416, 0, -1, "bytes */300000"},
      {"lines=0-5", 200, 0, n - 1, nullptr},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.range ? d.range : "(yok)");
    QStringList ek;
    if (d.range)
      ek << QStringLiteral("-H") << QStringLiteral("Range: ") + QString::fromLatin1(d.range);
    const YerelCurl y = yerelCurl(u, ek);
    EXPECT_EQ(y.durum, d.durum);
    EXPECT_EQ(y.govde, d.son >= d.bas ? o.icerik.mid(d.bas, d.son - d.bas + 1) : QByteArray());
    if (d.icerikAraligi)
      EXPECT_TRUE(y.basliklar.contains(QByteArray("content-range: ") + d.icerikAraligi)) << y.basliklar.constData();
    else
      EXPECT_FALSE(y.basliklar.contains("content-range:"));
  }

  // The secret, the routes and the keys: 404 for all that does not name a source.
  const QString kok = QStringLiteral("http://127.0.0.1:%1/").arg(o.sunucu.port());
  QString yanlisGizli = o.sunucu.onek().mid(kok.size(), 64);
  yanlisGizli[0] = yanlisGizli[0] == u'a' ? u'b' : u'a';
  const QStringList bulunmaz{kok + QStringLiteral("video_parca/") + kAnahtar,
                             kok + yanlisGizli + QStringLiteral("/video_parca/") + kAnahtar,
                             kok + o.sunucu.onek().mid(kok.size(), 63) + QStringLiteral("/video_parca/") + kAnahtar,
                             o.sunucu.url(YerelAkisSunucusu::Rota::videoAkis, kAnahtar),
                             o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, kBaskaAnahtar),
                             o.sunucu.url(YerelAkisSunucusu::Rota::sesAkis, kAnahtar),
                             o.sunucu.onek() + QStringLiteral("medya/") + kAnahtar,
                             u + QStringLiteral("/fazla"),
                             o.sunucu.onek() + QStringLiteral("video_parca/") + kAnahtar.toUpper()};
  for (const QString &b : bulunmaz) {
    SCOPED_TRACE(b.toStdString());
    EXPECT_EQ(yerelCurl(b).durum, 404);
  }
  const YerelCurl bas = yerelCurl(u, {QStringLiteral("-I")});
  EXPECT_EQ(bas.durum, 200);
  EXPECT_TRUE(bas.basliklar.contains("content-length: 300000"));
  EXPECT_TRUE(bas.basliklar.contains("accept-ranges: bytes"));

  o.sunucu.kaynakKaldir(YerelAkisSunucusu::Rota::videoParca, kAnahtar);
  EXPECT_EQ(yerelCurl(u).durum, 404);
  o.sunucu.durdur();
  EXPECT_EQ(o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, kAnahtar), QString());
  EXPECT_EQ(yerelCurl(u).durum, 0);
}

namespace {

// A source whose readers are queues filled by a thread of its own, `blok` bytes at a
// time with a pause between; `kesAt` >= 0 ends the data short there. The server must
// take bytes as they come without a thread of its waiting.
class YavasKaynak final : public AkisKaynagi {
public:
  YavasKaynak(QByteArray veri, bool acik, qint64 kesAt = -1) : veri_(std::move(veri)), acik_(acik), kesAt_(kesAt) {}
  ~YavasKaynak() override {
    for (std::thread &t : isler_)
      t.join();
  }
  qint64 boyut() const override { return acik_ ? -1 : veri_.size(); }
  std::unique_ptr<AkisOkuyucusu> okuyucu(qint64 bas, qint64 son) override {
    auto k = std::make_shared<AkisBlokKuyrugu>(64 * 1024);
    const qint64 bitis = son < 0 ? veri_.size() : son + 1;
    isler_.emplace_back([this, k, bas, bitis] {
      qint64 p = bas;
      while (p < bitis) {
        if (kesAt_ >= 0 && p >= kesAt_) {
          k->bitir(false);
          return;
        }
        const qint64 n = std::min<qint64>(40'000, bitis - p);
        const AkisBlokKuyrugu::Ekleme e = k->ekle(veri_.mid(p, n));
        if (e == AkisBlokKuyrugu::Ekleme::kapali)
          return;
        if (e == AkisBlokKuyrugu::Ekleme::eklendi) {
          p += n;
          enCokBekleyen_ = std::max(enCokBekleyen_.load(), k->bekleyenBayt());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(e == AkisBlokKuyrugu::Ekleme::dolu ? 2 : 15));
      }
      k->bitir(true);
    });
    return AkisBlokKuyrugu::okuyucuOlarak(k);
  }
  std::atomic<qint64> enCokBekleyen_{0};

private:
  QByteArray veri_;
  bool acik_;
  qint64 kesAt_;
  std::vector<std::thread> isler_;
};

} // namespace

TEST(YerelAkisSunucusu, YavasDolanKaynakAskidaBekletilirVeKisaBitisKisaKesilir) {
  Ortam o;
  const QByteArray veri = yerelDesen(1'000'000);
  auto sabit = std::make_shared<YavasKaynak>(veri, false);
  auto acik = std::make_shared<YavasKaynak>(veri, true);
  auto kisa = std::make_shared<YavasKaynak>(veri, false, 500'000);
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, kAnahtar, sabit);
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::videoAkis, kAnahtar, acik);
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::sesAkis, kAnahtar, kisa);

  // Two readers at once on the two threads of the server, and a range from the middle.
  YerelCurl tum, orta;
  std::thread ikinci([&] {
    orta = yerelCurl(o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, kAnahtar),
                     {QStringLiteral("-r"), QStringLiteral("400000-")});
  });
  tum = yerelCurl(o.sunucu.url(YerelAkisSunucusu::Rota::videoAkis, kAnahtar));
  ikinci.join();
  EXPECT_EQ(tum.durum, 200);
  EXPECT_EQ(tum.cikis, 0);
  EXPECT_EQ(tum.govde, veri);
  EXPECT_FALSE(tum.basliklar.contains("accept-ranges"));
  EXPECT_EQ(orta.durum, 206);
  EXPECT_EQ(orta.govde, veri.mid(400'000));
  EXPECT_LE(sabit->enCokBekleyen_.load(), 64 * 1024 + 40'000);

  // Short data never passes for the whole: the answer ends short, curl says so (18).
  const YerelCurl k = yerelCurl(o.sunucu.url(YerelAkisSunucusu::Rota::sesAkis, kAnahtar));
  EXPECT_EQ(k.durum, 200);
  EXPECT_NE(k.cikis, 0);
  EXPECT_LT(k.govde.size(), veri.size());
  EXPECT_EQ(k.govde, veri.left(k.govde.size()));
}

TEST(YerelAkisSunucusu, ffprobeAraligiylaOkurYalnizLoopbackDinlerBaskaKullaniciKapanir) {
  Ortam o;
  const QString klip = o.klasor.filePath(QStringLiteral("klip.mp4"));
  ASSERT_TRUE(renkliKlip(klip, 2.0, 3));
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, kAnahtar, DosyaAkisKaynagi::ac(klip));
  const QString u = o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, kAnahtar);
  QProcess p;
  p.start(QStringLiteral("ffprobe"),
          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
           QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), u});
  ASSERT_TRUE(p.waitForFinished(60'000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  const QByteArray kodekler = p.readAllStandardOutput();
  EXPECT_TRUE(kodekler.contains("h264")) << kodekler.constData();
  EXPECT_TRUE(kodekler.contains("aac")) << kodekler.constData();

  // Listening: 127.0.0.1 only.
  QProcess ss;
  ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH")});
  ASSERT_TRUE(ss.waitForFinished(20'000));
  const QString sonek = QStringLiteral(":%1").arg(o.sunucu.port());
  int bulunan = 0;
  for (const QByteArray &satir : ss.readAllStandardOutput().split('\n')) {
    const QStringList s = QString::fromLatin1(satir).simplified().split(u' ');
    if (s.size() < 4 || !s[3].endsWith(sonek))
      continue;
    ++bulunan;
    EXPECT_EQ(s[3], QStringLiteral("127.0.0.1") + sonek);
  }
  EXPECT_EQ(bulunan, 1);

  // Another user of this machine: the connection is closed, nothing is answered.
  if (::getuid() != 0)
    GTEST_SKIP() << "başka kullanıcı denemesi root ister";
  const YerelCurl baska = yerelCurl(
      u, {}, {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")});
  EXPECT_EQ(baska.durum, 0);
  EXPECT_TRUE(baska.govde.isEmpty());
  EXPECT_EQ(yerelCurl(u, {QStringLiteral("-r"), QStringLiteral("0-9")}).durum, 206);
}

// The player opens the loopback server's URL (and only through its gate), seeks into it
// by ranges and reads the clip's length. A seek further ahead than one piece asks a new
// range, whatever the socket's receive buffer has grown to (libavformat's threshold).
TEST(YerelAkisSunucusu, OynaticiAkisAcIleOynatir) {
  Ortam o;
  const QString klip = o.klasor.filePath(QStringLiteral("klip.mp4"));
  ASSERT_TRUE(renkliKlip(klip, 4.0, 9));
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, kAnahtar, DosyaAkisKaynagi::ac(klip));
  MpvOynatici::yerelAkisOnekiAyarla(o.sunucu.onek());
  MpvOynatici m;
  QString hata;
  ASSERT_TRUE(m.olustur({{"vo", "null"}, {"ao", "null"}, {"idle", "yes"}, {"pause", "yes"}}, &hata))
      << hata.toStdString();
  QSignalSpy yuklenen(&m, &MpvOynatici::dosyaYuklendi);
  EXPECT_FALSE(m.akisAc(o.sunucu.onek() + QStringLiteral("medya/") + kAnahtar, &hata));
  ASSERT_TRUE(m.akisAc(o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, kAnahtar), &hata)) << hata.toStdString();
  ASSERT_TRUE(bekleKadar([&] { return yuklenen.count() >= 1; }, 30'000));
  EXPECT_NEAR(m.ondalikOzellik("duration").value_or(0), 4.0, 0.2);
  EXPECT_EQ(m.metinOzellik("stream-lavf-o").value_or(QString()),
            QStringLiteral("short_seek_size=%1").arg(MpvOynatici::kAkisKisaAtlama));
  ASSERT_TRUE(m.komut({"seek", "3", "absolute", "exact"}));
  EXPECT_TRUE(bekleKadar([&] { return m.ondalikOzellik("time-pos").value_or(0) > 2.5; }, 30'000));
  MpvOynatici::yerelAkisOnekiAyarla({});
  tamamla(m.kapat());
}

// A remote video through its sparse cache: the fetch function reads the "remote" file in
// 64 KiB pieces on the loop, a few milliseconds apart; the player opens the cache's URL
// after the pre-warm (index at the end: the tail comes first), seeks far ahead into
// bytes not fetched, and every range the cache recorded equals the source's bytes.
TEST(YerelAkisSunucusu, ParcaliOnbellekOynaticiyaAtlayarakSunulur) {
  Ortam o;
  const QString klip = o.klasor.filePath(QStringLiteral("uzak.mp4"));
  // Noise at 4 Mbit/s, so that the file is far larger than what read-ahead brings.
  ASSERT_TRUE(
      ffmpegCalistir({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=s=640x480:r=25:d=60,noise=alls=40:allf=t+u"), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-b:v"), QStringLiteral("4M"), QStringLiteral("-g"), QStringLiteral("25"), klip}));
  QFile kf(klip);
  ASSERT_TRUE(kf.open(QIODevice::ReadOnly));
  const QByteArray uzak = kf.readAll();
  int istek = 0;
  auto getirici = [&uzak,
                   &istek](qint64 bas, qint64 son,
                           std::function<void(const QByteArray &)> veri) -> QCoro::Task<std::shared_ptr<ParcaIndirme>> {
    ++istek;
    auto h = std::make_shared<ParcaIndirme>();
    auto konum = std::make_shared<qint64>(bas);
    auto adim = std::make_shared<std::function<void()>>();
    const std::weak_ptr<ParcaIndirme> zh = h;
    *adim = [zh, konum, son, veri, &uzak, adim] {
      const auto hh = zh.lock();
      if (!hh || hh->bittiMi()) {
        *adim = {};
        return;
      }
      const qint64 n = std::min<qint64>(65'536, son - *konum);
      veri(uzak.mid(*konum, n));
      *konum += n;
      if (*konum >= son) {
        hh->tamamla(true);
        *adim = {};
        return;
      }
      QTimer::singleShot(15, [adim] {
        if (*adim)
          (*adim)();
      });
    };
    QTimer::singleShot(0, [adim] {
      if (*adim)
        (*adim)();
    });
    co_return h;
  };
  const qint64 hiz = uzak.size() * 1000 / 60'000;
  const QString onbellek = o.klasor.filePath(QStringLiteral("onbellek/uzak.parca"));
  auto k = std::make_shared<ParcaliVideoKaynagi>(getirici, uzak.size(), onbellek, QStringLiteral("uzak0001"), hiz);
  ASSERT_TRUE(tamamla(k->onHazirla(), 60'000));
  o.sunucu.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, kAnahtar, k);

  MpvOynatici::yerelAkisOnekiAyarla(o.sunucu.onek());
  MpvOynatici m;
  QString hata;
  ASSERT_TRUE(m.olustur({{"vo", "null"}, {"ao", "null"}, {"idle", "yes"}, {"pause", "yes"}}, &hata))
      << hata.toStdString();
  QSignalSpy yuklenen(&m, &MpvOynatici::dosyaYuklendi);
  ASSERT_TRUE(m.akisAc(o.sunucu.url(YerelAkisSunucusu::Rota::videoParca, kAnahtar), &hata)) << hata.toStdString();
  ASSERT_TRUE(bekleKadar([&] { return yuklenen.count() >= 1; }, 60'000));
  EXPECT_NEAR(m.ondalikOzellik("duration").value_or(0), 60.0, 0.5);
  ASSERT_TRUE(m.komut({"seek", "55", "absolute", "exact"}));
  EXPECT_TRUE(bekleKadar([&] { return m.ondalikOzellik("time-pos").value_or(0) > 54.5; }, 60'000));
  k->duraklat();
  const QList<QPair<qint64, qint64>> araliklar = k->araliklar();
  EXPECT_GE(araliklar.size(), 2) << "atlama araya boşluk bırakmadı";
  QFile of(onbellek);
  ASSERT_TRUE(of.open(QIODevice::ReadOnly));
  const QByteArray yerel = of.readAll();
  for (const auto &[bas, son] : araliklar)
    EXPECT_EQ(yerel.mid(bas, son - bas), uzak.mid(bas, son - bas)) << bas << "-" << son;
  MpvOynatici::yerelAkisOnekiAyarla({});
  tamamla(m.kapat());
  o.sunucu.kaynakKaldir(YerelAkisSunucusu::Rota::videoParca, kAnahtar);
  tamamla(k->kapat());
}

// A whole stream's cache file as it grows: readers at the written end wait and are woken;
// a stream of announced length n keeps n bytes however many arrive; an open one keeps
// all; a failure ends the readers still short of the data, never the whole ones; a new
// file at the same path leaves an earlier reader its own bytes. Served to curl while
// another thread writes it, in full and from the middle.
TEST(YerelAkisSunucusu, BuyuyenAkisDosyasiOkuyuculariBekletirVeBoyuTutar) {
  QTemporaryDir d;
  const QString yol = d.filePath(QStringLiteral("akis.bin"));
  const QByteArray veri = yerelDesen(200'000);
  auto oku = [](AkisOkuyucusu &r, int *uyanma = nullptr) {
    QByteArray g;
    char tampon[4096];
    for (;;) {
      const qint64 n = r.al(tampon, sizeof tampon, [uyanma] {
        if (uyanma)
          ++*uyanma;
      });
      if (n > 0)
        g.append(tampon, n);
      else
        return std::make_pair(g, n);
    }
  };

  struct Satir {
    const char *ad;
    qint64 duyurulan; // below 0: open length
    qint64 gelen;     // bytes the producer gives
    bool tam;         // how the stream ends
    qint64 bas, son;  // the reader's range
    QByteArray beklenen;
    qint64 sonDurum;
  };
  const std::vector<Satir> tablo = {
      {"tam, baştan", 200'000, 200'000, true, 0, -1, veri, AkisOkuyucusu::kBitti},
      {"tam, ortadan aralık", 200'000, 200'000, true, 1000, 1999, veri.mid(1000, 1000), AkisOkuyucusu::kBitti},
      {"fazla bayt düşer", 150'000, 200'000, true, 0, -1, veri.left(150'000), AkisOkuyucusu::kBitti},
      {"açık uzunluk hepsini tutar", -1, 200'000, true, 0, -1, veri, AkisOkuyucusu::kBitti},
      {"yarıda kesilen kısa biter", 200'000, 50'000, false, 0, -1, veri.left(50'000), AkisOkuyucusu::kKesildi},
      {"kesilse de alınmış aralık tamdır", 200'000, 50'000, false, 0, 999, veri.left(1000), AkisOkuyucusu::kBitti},
  };
  for (const Satir &s : tablo) {
    SCOPED_TRACE(s.ad);
    auto k = BuyuyenAkisKaynagi::olustur(yol);
    ASSERT_TRUE(k);
    EXPECT_EQ(QFile(yol).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    std::unique_ptr<AkisOkuyucusu> r = k->okuyucu(s.bas, s.son);
    int uyanma = 0;
    char c;
    EXPECT_EQ(r->al(&c, 1, [&] { ++uyanma; }), 0); // nothing yet: waits
    k->boyutAyarla(s.duyurulan);
    EXPECT_EQ(k->boyut(), s.duyurulan < 0 ? -1 : s.duyurulan);
    for (qint64 i = 0; i < s.gelen; i += 30'000)
      k->ekle(QByteArrayView(veri).sliced(i, std::min<qint64>(30'000, s.gelen - i)));
    EXPECT_GE(uyanma, 1);
    k->bitir(s.tam);
    auto [alinan, son] = oku(*r);
    EXPECT_EQ(alinan.size(), s.beklenen.size());
    EXPECT_TRUE(alinan == s.beklenen);
    EXPECT_EQ(son, s.sonDurum);
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), std::min(s.gelen, s.duyurulan < 0 ? s.gelen : s.duyurulan));
  }

  // A new stream at the path: the earlier reader still reads the earlier bytes.
  auto eski = BuyuyenAkisKaynagi::olustur(yol);
  eski->boyutAyarla(1000);
  eski->ekle(QByteArrayView(veri).first(1000));
  std::unique_ptr<AkisOkuyucusu> eskiOkuyucu = eski->okuyucu(0, -1);
  auto yeni = BuyuyenAkisKaynagi::olustur(yol);
  ASSERT_TRUE(yeni);
  yeni->boyutAyarla(1000);
  yeni->ekle(QByteArray(1000, 'z'));
  eski->bitir(true);
  EXPECT_TRUE(oku(*eskiOkuyucu).first == veri.left(1000));

  // Each relay route serves a growing file while it grows (the whole answer and a range
  // from the middle), only under its own route and key and the server's secret, and
  // nothing once released.
  YerelAkisSunucusu sunucu;
  ASSERT_TRUE(sunucu.baslat());
  using Rota = YerelAkisSunucusu::Rota;
  for (const auto &[rota, obur] : {std::pair{Rota::videoAkis, Rota::sesAkis}, std::pair{Rota::sesAkis, Rota::videoAkis}}) {
    SCOPED_TRACE(YerelAkisSunucusu::rotaAdi(rota).toStdString());
    auto k = BuyuyenAkisKaynagi::olustur(d.filePath(QStringLiteral("sunulan.bin")));
    k->boyutAyarla(veri.size());
    sunucu.kaynakKoy(rota, kAnahtar, k);
    const QString url = sunucu.url(rota, kAnahtar);
    YerelCurl tum, orta;
    std::thread curlTum([&] { tum = yerelCurl(url); });
    std::thread curlOrta([&] { orta = yerelCurl(url, {QStringLiteral("-r"), QStringLiteral("150000-")}); });
    for (qint64 i = 0; i < veri.size(); i += 10'000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      k->ekle(QByteArrayView(veri).sliced(i, 10'000));
    }
    k->bitir(true);
    curlTum.join();
    curlOrta.join();
    EXPECT_EQ(tum.durum, 200);
    EXPECT_TRUE(tum.govde == veri);
    EXPECT_EQ(orta.durum, 206);
    EXPECT_TRUE(orta.govde == veri.mid(150'000));
    QString gizlisiz = url;
    gizlisiz.replace(sunucu.onek(), u"http://127.0.0.1:%1/%2/"_s.arg(sunucu.port()).arg(QString(64, u'0')));
    ASSERT_NE(gizlisiz, url);
    struct Yok {
      const char *ad;
      QString url;
    };
    const std::vector<Yok> yoklar = {{"öbür rota", sunucu.url(obur, kAnahtar)},
                                     {"bilinmeyen anahtar", sunucu.url(rota, kBaskaAnahtar)},
                                     {"yanlış gizli", gizlisiz}};
    for (const Yok &y : yoklar) {
      SCOPED_TRACE(y.ad);
      EXPECT_EQ(yerelCurl(y.url).durum, 404);
    }
    sunucu.kaynakKaldir(rota, kAnahtar);
    EXPECT_EQ(yerelCurl(url).durum, 404) << "released";
  }
}

// What an earlier run left in the stream folders goes at start: files and links in each
// device's folder; what a link points at and anything outside those folders stay.
TEST(YerelAkisSunucusu, OncekiCalismaninAkisDosyalariSilinir) {
  QTemporaryDir d;
  auto yaz = [](const QString &yol) {
    QDir().mkpath(QFileInfo(yol).path());
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  };
  const QString disari = d.filePath(QStringLiteral("kullanici/video.mp4"));
  const QString baska = d.filePath(QStringLiteral("uzak_medya/c/v.mp4"));
  yaz(disari);
  yaz(baska);
  QStringList artiklar;
  for (const QString &ad : akisKlasorAdlari())
    artiklar << d.filePath(ad + QStringLiteral("/cihaz1/") + kAnahtar + QStringLiteral(".mp4"));
  artiklar << d.filePath(QStringLiteral("video_parca_indirilen/cihaz2/.gizli"));
  for (const QString &y : artiklar)
    yaz(y);
  const QString baglanti = d.filePath(QStringLiteral("video_hd_indirilen/cihaz1/baglanti"));
  ASSERT_TRUE(QFile::link(disari, baglanti));
  EXPECT_EQ(akisArtiklariniTemizle(d.path()), int(artiklar.size()) + 1);
  for (const QString &y : artiklar)
    EXPECT_FALSE(QFileInfo::exists(y)) << y.toStdString();
  EXPECT_FALSE(QFileInfo(baglanti).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(disari));
  EXPECT_TRUE(QFileInfo::exists(baska));
  EXPECT_EQ(akisArtiklariniTemizle(d.path()), 0);
  EXPECT_EQ(akisArtiklariniTemizle(QString()), 0);
}
