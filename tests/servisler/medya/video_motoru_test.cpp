// The video engine over clips ffmpeg makes in the test, drawn through the software
// road: the shown frame is the right file's frame, an exact seek lands on its frame, a
// frame still held is never drawn over, the software view's black around the picture,
// files that are no video are refused; the end rule and the resume point as one table;
// the release chain under a fake clock with a release that hangs; the auto-advance
// setting.

#include "servisler/video_klipleri.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/mpv_cizici.h"
#include "platform/mpv_oynatici.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/video/video_gorunumu.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

class LogYakalayici {
public:
  LogYakalayici() {
    satirlar().clear();
    onceki_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
      if (m.startsWith(u"Video"))
        satirlar().append(m);
    });
  }
  ~LogYakalayici() { qInstallMessageHandler(onceki_); }
  static QStringList &satirlar() {
    static QStringList s;
    return s;
  }

private:
  QtMessageHandler onceki_;
};

// The engine's next frame at `boyut` once `kosul` holds for it.
QImage kareBekle(MpvMotor &m, QSize boyut, const std::function<bool(const QImage &)> &kosul, int sureMs = 10000) {
  m.yazilimCizici()->boyutAyarla(boyut);
  QImage son;
  test::bekleKadar(
      [&] {
        son = m.yazilimCizici()->sonKare();
        return !son.isNull() && kosul(son);
      },
      sureMs);
  return son;
}

struct Klipler {
  QTemporaryDir d;
  QString a = d.filePath(u"a.mp4"_s), b = d.filePath(u"b.mp4"_s);
  Klipler() {
    test::videoTestOrtami();
    EXPECT_TRUE(test::renkliKlip(a, 5, 0));
    EXPECT_TRUE(test::renkliKlip(b, 5, 200));
  }
};

} // namespace

TEST(VideoMotoru, GosterilenKareDogruDosyanin) {
  Klipler k;
  ASSERT_EQ(videoCizimYolu(), VideoCizimYolu::yazilim);
  const QSize boyut(160, 120);
  const QImage a0 = test::ffmpegKaresi(k.a, 0, boyut), b0 = test::ffmpegKaresi(k.b, 0, boyut);
  const QImage a74 = test::ffmpegKaresi(k.a, 74, boyut), a75 = test::ffmpegKaresi(k.a, 75, boyut),
               a76 = test::ffmpegKaresi(k.a, 76, boyut);
  ASSERT_FALSE(a0.isNull());
  ASSERT_FALSE(a75.isNull());
  ASSERT_GT(test::resimFarki(a0, b0), 30); // the clips tell apart

  auto m = std::make_unique<MpvMotor>();
  const QString hata = test::tamamla(m->ac(k.a));
  ASSERT_TRUE(hata.isEmpty()) << hata.toStdString();
  ASSERT_TRUE(test::bekleKadar([&] { return m->genislik.deger().has_value(); }));
  EXPECT_EQ(m->genislik.deger(), 160);
  EXPECT_EQ(m->yukseklik.deger(), 120);
  EXPECT_FALSE(m->oynuyor.deger()); // opened paused
  const QImage ilk = kareBekle(*m, boyut, [&](const QImage &r) { return test::resimFarki(r, a0) < 8; });
  EXPECT_LT(test::resimFarki(ilk, a0), 8);
  EXPECT_GT(test::resimFarki(ilk, b0), 30);

  // An exact seek to 3.0 s: the position within one frame, ffmpeg's frame 75.
  m->git(3'000'000);
  const QImage s = kareBekle(*m, boyut, [&](const QImage &r) {
    return std::abs(m->konumUs.deger() - 3'000'000) <= 40'000 && test::resimFarki(r, a75) < 8;
  });
  EXPECT_NEAR(m->konumUs.deger(), 3'000'000, 40'000);
  EXPECT_LT(test::resimFarki(s, a75), 8);
  EXPECT_GT(test::resimFarki(s, a74), 20);
  EXPECT_GT(test::resimFarki(s, a76), 20);
  EXPECT_EQ(m->sureUs.deger() / 100'000, 50);
  test::tamamla(m->dispose());
  EXPECT_EQ(VideoMotoru::canliSayisi(), 0);
}

// Frames are drawn into a small ring of blocks: a frame someone still holds is never
// drawn over while later frames come, however many.
TEST(VideoMotoru, TutulanKareninUstuneCizilmez) {
  Klipler k;
  const QSize boyut(160, 120);
  auto m = std::make_unique<MpvMotor>();
  ASSERT_TRUE(test::tamamla(m->ac(k.a)).isEmpty());
  ASSERT_TRUE(test::bekleKadar([&] { return m->genislik.deger().has_value(); }));
  const QImage tutulan = kareBekle(*m, boyut, [](const QImage &) { return true; });
  ASSERT_FALSE(tutulan.isNull());
  EXPECT_EQ(tutulan.format(), MpvYazilimCizici::kQtBicimi);
  const QImage kopya = tutulan.copy();
  const quint64 once = m->yazilimCizici()->kareSayisi();
  m->oynat();
  ASSERT_TRUE(test::bekleKadar([&] { return m->yazilimCizici()->kareSayisi() >= once + 12; }));
  const QImage son = m->yazilimCizici()->sonKare();
  EXPECT_GT(test::resimFarki(son, kopya), 20); // the picture moved on
  EXPECT_NE(son.constBits(), tutulan.constBits());
  EXPECT_TRUE(tutulan == kopya);
  test::tamamla(m->dispose());
  EXPECT_EQ(VideoMotoru::canliSayisi(), 0);
}

// The software view paints black only around the picture and, while frames keep their
// size, only the picture again; a frame of another shape repaints the whole, so the new
// picture and its black both show. Read from what the window shows.
TEST(VideoMotoru, YazilimGorunumuSiyahKenarlar) {
  Klipler k;
  MpvMotor m;
  std::unique_ptr<QWidget> v(videoGorunumuYap(m, nullptr));
  v->resize(400, 200);
  v->show();
  const auto siyah = [](const QImage &r, QPoint n) { return (r.pixel(n) & 0xffffff) == 0; };
  const auto gosterir = [&](QPoint resimde, QPoint siyahta) {
    QImage r;
    return test::bekleKadar([&] {
      r = v->screen()->grabWindow(v->winId()).toImage();
      return !r.isNull() && !siyah(r, resimde) && siyah(r, siyahta);
    });
  };
  ASSERT_TRUE(test::tamamla(m.ac(k.a)).isEmpty());
  ASSERT_TRUE(test::bekleKadar([&] { return m.yazilimCizici()->kareSayisi() > 0; }));
  const QImage kare = m.yazilimCizici()->sonKare();
  const QRgb renk = kare.pixel(kare.width() / 2, kare.height() / 2);
  ASSERT_GT(qRed(renk) + qGreen(renk) + qBlue(renk), 60);
  EXPECT_TRUE(gosterir({200, 100}, {20, 100})); // 4:3 in 400×200: black at the sides
  // The same frame drawn 320×60 (libmpv boxes the picture inside it): black now above
  // and below, where the last frame was.
  const auto ciz = [&](QSize b) {
    const quint64 once = m.yazilimCizici()->kareSayisi();
    m.yazilimCizici()->boyutAyarla(b);
    return test::bekleKadar([&] { return m.yazilimCizici()->kareSayisi() > once; });
  };
  ASSERT_TRUE(ciz({320, 60}));
  EXPECT_TRUE(gosterir({200, 100}, {200, 20}));
  EXPECT_TRUE(gosterir({200, 100}, {100, 100})); // libmpv's own box, inside the frame
  // And back: the picture again where the black was.
  ASSERT_TRUE(ciz({160, 120}));
  EXPECT_TRUE(gosterir({200, 20}, {20, 100}));
  test::tamamla(m.dispose());
}

TEST(VideoMotoru, DonukKlipGenislikVeYukseklikDondurulmus) {
  Klipler k;
  const QString r = k.d.filePath(u"donuk.mp4"_s);
  ASSERT_TRUE(test::renkliKlip(r, 0.4, 10, {1280, 720}, 90));
  MpvMotor m;
  ASSERT_TRUE(test::tamamla(m.ac(r)).isEmpty());
  ASSERT_TRUE(test::bekleKadar([&] { return m.genislik.deger().has_value(); }));
  EXPECT_EQ(m.genislik.deger(), 720);
  EXPECT_EQ(m.yukseklik.deger(), 1280);
  test::tamamla(m.dispose());
}

// The software road converts with libswscale's unscaled fast path, not zimg's threads;
// the GL road draws on the GPU and keeps libmpv's defaults.
TEST(VideoMotoru, YazilimYoluHizliDonusumle) {
  const auto var = [](bool gl, const QByteArray &ad, const QByteArray &deger) {
    for (const auto &[a, d] : MpvMotor::secenekler(gl))
      if (a == ad)
        return d == deger;
    return false;
  };
  EXPECT_TRUE(var(false, "sws-allow-zimg", "no"));
  EXPECT_TRUE(var(false, "sws-fast", "yes"));
  EXPECT_FALSE(var(true, "sws-allow-zimg", "no"));
  EXPECT_FALSE(var(true, "sws-fast", "yes"));

  // libmpv takes both: an engine of this road is made with them.
  test::videoTestOrtami();
  MpvMotor m;
  ASSERT_NE(m.oynatici(), nullptr);
  EXPECT_EQ(m.oynatici()->bayrakOzellik("sws-fast"), std::optional<bool>(true));
  EXPECT_EQ(m.oynatici()->bayrakOzellik("sws-allow-zimg"), std::optional<bool>(false));
  test::tamamla(m.dispose());
}

TEST(VideoMotoru, VideoOlmayanDosyalarAcilmaz) {
  Klipler k;
  LogYakalayici log;
  // A playlist is never read as one (access-references=no), named .mp4 or .m3u: its
  // URL is not opened (the load hook would refuse it as well).
  const QString metin = k.d.filePath(u"metin.mp4"_s), bos = k.d.filePath(u"bos.mp4"_s),
                liste = k.d.filePath(u"liste.mp4"_s), m3u = k.d.filePath(u"liste.m3u"_s),
                ses = k.d.filePath(u"ses.mp4"_s);
  auto yaz = [](const QString &y, const QByteArray &b) {
    QFile f(y);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
  };
  ASSERT_TRUE(yaz(metin, "bu bir video degil\nikinci satir\n"));
  ASSERT_TRUE(yaz(bos, {}));
  ASSERT_TRUE(yaz(liste, "#EXTM3U\n#EXTINF:10,uzak\nhttp://198.51.100.7/video.mp4?token=gizli\n"));
  ASSERT_TRUE(QFile::copy(liste, m3u));
  ASSERT_TRUE(test::ffmpegCalistir(
      {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=duration=1"_s, u"-c:a"_s, u"aac"_s, u"-f"_s, u"mp4"_s, ses}));
  for (const QString &y : {metin, bos, liste, m3u, ses}) {
    SCOPED_TRACE(y.toStdString());
    MpvMotor m;
    const QString hata = test::tamamla(m.ac(y));
    EXPECT_FALSE(hata.isEmpty());
    EXPECT_FALSE(m.genislik.deger().has_value());
    test::tamamla(m.dispose());
  }
  EXPECT_FALSE(log.satirlar().join(u'\n').contains(u"gizli"_s));
  EXPECT_EQ(VideoMotoru::canliSayisi(), 0);
}

TEST(VideoKurallari, BitisVeDevamKonumuTablosu) {
  struct Satir {
    qint64 konumMs, sureMs;
    bool bitti;      // a "completed" here counts as the end
    qint64 saklanan; // resume point stored on leaving here
  };
  const Satir tablo[] = {
      {3000, 10000, false, 3000},      // leaving at 3 s
      {8000, 10000, true, 0},          // 2 s before the end
      {8500, 10000, true, 0},          // 1.5 s before the recorded end
      {0, 10000, false, 0},            // at the start
      {800, 0, false, 800},            // 0.8 s, length unknown: too early
      {800, 900, false, 0},            // a clip under 1 s never ends by this rule
      {1500, 0, true, 1500},           // length unknown
      {110000, 121000, false, 110000}, // 11 s before the end
      {120000, 121000, true, 0},       // leaving a 121 s video at 120 s
      {100000, 121000, false, 100000},
      {12000, 10000, true, 0}, // the file runs past a short recorded length
  };
  for (const Satir &s : tablo) {
    SCOPED_TRACE(testing::Message() << s.konumMs << "/" << s.sureMs);
    EXPECT_EQ(video_kurallari::bitisKabulMu(s.konumMs * 1000, s.sureMs * 1000), s.bitti);
    EXPECT_EQ(video_kurallari::devamKonumuMs(s.konumMs * 1000, s.sureMs * 1000), s.saklanan);
  }
  // Opening from a stored point: negative or past the end opens at 0.
  EXPECT_EQ(video_kurallari::acilisKonumuUs(3000, 10'000'000), 3'000'000);
  EXPECT_EQ(video_kurallari::acilisKonumuUs(-5, 10'000'000), 0);
  EXPECT_EQ(video_kurallari::acilisKonumuUs(10'000, 10'000'000), 0);
  EXPECT_EQ(video_kurallari::acilisKonumuUs(99'000, 0), 99'000'000);
}

namespace {

// An engine whose release the test holds: it ends when `birak` is completed, or never.
class SahteMotor final : public VideoMotoru {
public:
  SahteMotor(QString ad, QStringList *sira, bool asili) : ad_(std::move(ad)), sira_(sira), asili_(asili) {}
  ~SahteMotor() override {
    if (!yokEdildi())
      arkaPlandaBaslat(dispose(), u"test"_s);
  }
  QCoro::Task<QString> ac(QString, bool) override { co_return QString(); }
  void oynat() override {}
  void duraklat() override {}
  void git(qint64 us) override { konumUs.ayarla(us); }
  void sesAyarla(double) override {}

protected:
  std::function<QCoro::Task<void>()> birakmaIsi() override {
    return [ad = ad_, sira = sira_, asili = asili_]() -> QCoro::Task<void> {
      sira->append(ad + u" başladı"_s);
      if (asili)
        co_await bekle(1'000'000'000); // never within the test
      sira->append(ad + u" bitti"_s);
    };
  }

private:
  QString ad_;
  QStringList *sira_;
  bool asili_;
};

} // namespace

TEST(VideoMotoru, BirakmaZinciriAsiliBirakmayiSekizSaniyedeBirakir) {
  SahteSaat s;
  SaatKapsami kapsam(s);
  LogYakalayici log;
  const int once = VideoMotoru::canliSayisi();
  QStringList sira;
  auto a = std::make_unique<SahteMotor>(u"A"_s, &sira, true);
  auto b = std::make_unique<SahteMotor>(u"B"_s, &sira, false);
  EXPECT_EQ(VideoMotoru::canliSayisi(), once + 2);
  bool bBitti = false;
  arkaPlandaBaslat(a->dispose(), u"test"_s);
  auto bBekle = [](VideoMotoru *m, bool *bitti) -> QCoro::Task<void> {
    co_await m->dispose();
    *bitti = true;
  };
  arkaPlandaBaslat(bBekle(b.get(), &bBitti), u"test"_s);
  a.reset(); // the engine object may go at once; its release stays in the chain
  b.reset();
  test::olaylariIsle(50);
  // B waits for A, which hangs.
  EXPECT_EQ(sira, QStringList{u"A başladı"_s});
  EXPECT_EQ(VideoMotoru::canliSayisi(), once + 2);
  s.ilerlet(7999);
  test::olaylariIsle(50);
  EXPECT_EQ(sira, QStringList{u"A başladı"_s});
  s.ilerlet(1);
  test::bekleKadar([&] { return bBitti; }, 3000);
  EXPECT_TRUE(bBitti);
  EXPECT_EQ(sira, (QStringList{u"A başladı"_s, u"B başladı"_s, u"B bitti"_s}));
  EXPECT_EQ(VideoMotoru::canliSayisi(), once);
  EXPECT_EQ(log.satirlar().filter(u"zaman aşımı"_s).size(), 1);
  EXPECT_EQ(log.satirlar().filter(u"oynatıcı kapandı"_s).size(), 2);
}

TEST(YayinServisi, OtomatikSonrakiVarsayilanAcikVeSaklanir) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + u"/tercihler.json"_s);
  YayinServisi::depoAyarla(&depo);
  YayinServisi &y = YayinServisi::ornek();
  y.testIcinSifirla();
  test::tamamla(y.ayarlariYukle());
  EXPECT_TRUE(y.otomatikSonraki());
  test::tamamla(y.otomatikSonrakiAyarla(false));
  EXPECT_EQ(depo.mantiksal(u"yayin_otomatik_sonraki"_s), false);
  // Read once per process: a later store change is not read again.
  test::tamamla(depo.mantiksalYaz(u"yayin_otomatik_sonraki"_s, true));
  test::tamamla(y.ayarlariYukle());
  EXPECT_FALSE(y.otomatikSonraki());
  y.testIcinSifirla();
  test::tamamla(y.ayarlariYukle());
  EXPECT_TRUE(y.otomatikSonraki());
  YayinServisi::depoAyarla(nullptr);
  y.testIcinSifirla();
}
