// The remote's position slider against the scripted renderer (tests/destek/dlna_betik.py)
// with a video really playing on it: while the finger holds the slider the renderer's
// position answers move on, yet the thumb stays under the finger; letting go sends one
// Seek to where it was let go; then each button sends its action once.

#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/yayin/yayin_konum_satiri.h"
#include "widgets/yayin/yayin_kumandasi.h"

#include "telvora/cast_device.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace std::chrono_literals;

namespace {

// Plays a video on a scripted renderer that runs as a separate Python process, then drives the
// real remote widget with mouse events and checks two sides: the controller's and slider's values
// in this process, and the requests the renderer wrote to its log. The helpers build the
// renderer's answers, read that log back, start coroutines whose results are polled, and send raw
// mouse events. The order matters: the device must be selected and the video's duration known
// before the slider can be dragged.
QJsonObject cevap(const QString &govde) { return QJsonObject{{"body", govde}}; }

// Reads the whole log afresh on each call, one JSON object per line. A file that can't be opened
// gives an empty list, and a line that doesn't parse gives an empty object, which matches no
// action name.
QList<QJsonObject> gunlukOku(const QString &yol) {
  QFile f(yol);
  QList<QJsonObject> out;
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray &s : f.readAll().split('\n'))
      if (!s.isEmpty())
        out << QJsonDocument::fromJson(s).object();
  return out;
}

// Runs `t` on and keeps its result (true for a task without one).
template <typename T>
std::shared_ptr<std::optional<T>> sonucuTut(QCoro::Task<T> t) {
  auto s = std::make_shared<std::optional<T>>();
  // The lambda captures nothing: the task and the result pointer are parameters, so they live in
  // the coroutine's frame after the lambda itself is gone. The shared pointer keeps the slot valid
  // for whichever side finishes last.
  [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> s) -> QCoro::Task<void> {
    *s = co_await std::move(t);
  }(std::move(t), s);
  return s;
}
// An optional can't hold void, so the task is wrapped in one that returns true, and the template
// above takes it from there.
std::shared_ptr<std::optional<bool>> sonucuTut(QCoro::Task<void> t) {
  return sonucuTut([](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(t)));
}

bool dosyaYaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(veri) == veri.size();
}

void fare(QWidget *w, QEvent::Type tur, QPoint p, Qt::MouseButtons basili) {
  // Qt reports a move with no causing button; the held ones go in `basili`. On release the button
  // is already up, so callers pass NoButton there.
  QMouseEvent e(tur, p, w->mapToGlobal(p), tur == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, basili,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

} // namespace

TEST(YayinKaydiriciBetik, SuruklerkenParmaktaKalirBirakinciSeek) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  YayinServisi::depoAyarla(&depo);
  auto &y = YayinServisi::ornek();
  y.testIcinSifirla();
  QTemporaryDir k;
  // Positions move on by a second on every poll from 2:00; ten minutes in all.
  QJsonArray konumlar;
  // The answers run from 2:00 to 2:39, so a reported position stays well below the drag's target.
  for (int s = 0; s < 40; ++s)
    konumlar.append(cevap(QStringLiteral("<RelTime>0:02:%1</RelTime><TrackDuration>0:10:00</TrackDuration>")
                              .arg(s, 2, 10, QLatin1Char('0'))));
  ASSERT_TRUE(
      dosyaYaz(k.filePath("tablo.json"),
               QJsonDocument(QJsonObject{{"GetTransportInfo", QJsonArray{cevap("<CurrentTransportState>"
                                                                               "PLAYING</CurrentTransportState>")}},
                                         {"GetPositionInfo", konumlar},
                                         {"*", QJsonArray{cevap("<ok/>")}}})
                   .toJson()));
  PythonSunucusu tv(
      {QStringLiteral(KAVILO_WIDGETS_DESTEK_KLASORU "/dlna_betik.py"), k.filePath("tablo.json"), k.filePath("g.jsonl")},
      QStringLiteral("port (\\d+)"));
  const telvora::CastDevice cihaz(
      "uuid:tv", "Betik TV", telvora::CastProtocol::dlna, QHostAddress::LocalHost, tv.port(),
      {{"avTransportControlUrl", tv.adres("/avt")}, {"renderingControlUrl", tv.adres("/rc")}});
  const QString video = k.filePath("v.mp4");
  ASSERT_TRUE(dosyaYaz(video, QByteArray(4096, 'v')));
  const auto secim = sonucuTut(y.sec(cihaz));
  ASSERT_TRUE(bekleKadar([&] { return secim->has_value() && y.beklemede(); }, 20000));
  const auto vid = sonucuTut(y.videoGoster("v.mp4", "0123456789abcdef0123456789abcdef", {.dosya = video}));
  ASSERT_TRUE(bekleKadar([&] { return vid->has_value(); }, 20000));
  ASSERT_TRUE(**vid);
  // The slider is enabled only with a known total, so wait until a position answer has brought
  // both values.
  ASSERT_TRUE(bekleKadar([&] { return y.sure.deger() == 10min && y.konum.deger() >= 2min; }, 20000));

  QWidget ust;
  ust.resize(600, 200);
  auto *kumanda = new YayinKumandasi(true, &ust);
  kumanda->setGeometry(0, 0, 600, 200);
  ust.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ust));
  QSlider *kd = kumanda->konumSatiri()->kaydirici();
  ASSERT_TRUE(kd->isEnabled());
  // The handle's place depends on the range and the current value, so the style is asked for it;
  // the press has to land on the handle to grab it. No events run in between that could move it.
  QStyleOptionSlider o;
  o.initFrom(kd);
  o.orientation = kd->orientation();
  o.minimum = kd->minimum();
  o.maximum = kd->maximum();
  o.sliderPosition = kd->sliderPosition();
  o.sliderValue = kd->value();
  const QPoint tutamak = kd->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, kd).center();
  const auto tvKonumu = y.konum.deger();
  fare(kd, QEvent::MouseButtonPress, tutamak, Qt::LeftButton);
  ASSERT_TRUE(kd->isSliderDown());
  const QPoint hedef(kd->width() * 3 / 4, tutamak.y());
  fare(kd, QEvent::MouseMove, (tutamak + hedef) / 2, Qt::LeftButton);
  fare(kd, QEvent::MouseMove, hedef, Qt::LeftButton);
  const int birakilan = kd->value();
  // Slider values are milliseconds: three quarters of ten minutes is about 450000. Being past 5:00
  // lets the wait below, which accepts only positions under 4:00, tell the renderer's answers from
  // the finger's.
  ASSERT_GT(birakilan, 300000);
  // The drag moved the controller's position with the finger.
  EXPECT_EQ(y.konum.deger(), std::chrono::milliseconds(birakilan));
  // Three position answers (2:xx) arrive while the finger holds the slider.
  ASSERT_TRUE(bekleKadar([&] { return y.konum.deger() >= tvKonumu + 3s && y.konum.deger() < 4min; }, 20000));
  EXPECT_EQ(kd->value(), birakilan);
  EXPECT_EQ(kumanda->konumSatiri()->konumYazisi()->text(), sureMetni(std::chrono::milliseconds(birakilan)));
  fare(kd, QEvent::MouseButtonRelease, hedef, Qt::NoButton);
  // One Seek, to where the finger let go (whole seconds).
  auto seekler = [&] {
    QStringList t;
    static const QRegularExpression re(QStringLiteral("<Target>([^<]*)</Target>"));
    for (const auto &g : gunlukOku(k.filePath("g.jsonl")))
      if (g.value("action").toString() == "Seek")
        t << re.match(g.value("body").toString()).captured(1);
    return t;
  };
  ASSERT_TRUE(bekleKadar([&] { return !seekler().isEmpty(); }, 20000));
  // Keep events running after the first Seek, so that a second one would reach the log and fail
  // the comparison.
  olaylariIsle(1500);
  // The division drops the part second: 450900 gives 450, written as 00:07:30.
  const qint64 s = birakilan / 1000;
  EXPECT_EQ(seekler(), QStringList({QStringLiteral("%1:%2:%3")
                                        .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                        .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
                                        .arg(s % 60, 2, 10, QLatin1Char('0'))}));
  // Each button sends its action once.
  auto sayi = [&](const QString &eylem) {
    int n = 0;
    for (const auto &g : gunlukOku(k.filePath("g.jsonl")))
      n += g.value("action").toString() == eylem;
    return n;
  };
  // The counts are taken before any click, since earlier steps have already logged requests: the
  // drag's Seek makes that count 1, so 2 is expected after the button.
  const struct {
    const char *dugme, *eylem;
    int once;
  } dugmeler[] = {{"yayin_ses_artir", "SetVolume", sayi("SetVolume")},
                  {"yayin_oynat_duraklat", "Pause", sayi("Pause")},
                  {"yayin_ileri_sar", "Seek", sayi("Seek")}};
  for (const auto &d : dugmeler) {
    SCOPED_TRACE(d.dugme);
    QTest::mouseClick(kumanda->dugme(QString::fromLatin1(d.dugme)), Qt::LeftButton);
    ASSERT_TRUE(bekleKadar([&] { return sayi(QString::fromLatin1(d.eylem)) > d.once; }, 20000));
    olaylariIsle(1200);
    EXPECT_EQ(sayi(QString::fromLatin1(d.eylem)), d.once + 1);
  }
  // The controller is shared and outlives this test, so it is reset while the store still exists,
  // then let go of the store before that is destroyed.
  y.testIcinSifirla();
  YayinServisi::depoAyarla(nullptr);
}
