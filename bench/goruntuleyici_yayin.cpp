// Paging the viewer with a TV chosen: the UI loop's longest stall while 40 local 1080p
// photos are paged every 600 ms (so every page rests long enough to go to the TV: JPEG
// work on a worker, the picture server, SetAVTransportURI to the scripted renderer of the
// tests), against the same paging with no TV, measured in the same run. The stall is the
// largest gap between two runs of a 1 ms timer. Aim: below the 16.7 ms frame budget.

#include "arayuz_ortami.h"
#include "olay_dongusu.h"

#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "servisler/medya/yayin_servisi.h"
#include "veritabani/veritabani.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"

#include "telvora/cast_device.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kFotoSayisi = 40;
constexpr int kSayfaAraligiMs = 600;
constexpr double kKareButcesi = 1000.0 / 60.0;

// The longest gap of the UI loop while the viewer pages through every photo once.
double enUzunTakilma(Veritabani &vt, const std::shared_ptr<const std::vector<Oge>> &l) {
  MedyaGoruntuleyiciEkrani v(vt, l, 0);
  v.resize(1280, 800);
  v.show();
  bench::bekleKadar([&] { return v.isVisible(); });
  QElapsedTimer saat;
  saat.start();
  qint64 onceki = saat.nsecsElapsed();
  double enUzun = 0;
  QTimer nabiz;
  nabiz.setInterval(1);
  QObject::connect(&nabiz, &QTimer::timeout, [&] {
    const qint64 simdi = saat.nsecsElapsed();
    enUzun = std::max(enUzun, (simdi - onceki) / 1e6);
    onceki = simdi;
  });
  nabiz.start();
  for (int i = 1; i < int(l->size()); ++i) {
    v.gezici()->atla(i);
    QEventLoop d;
    QTimer::singleShot(kSayfaAraligiMs, &d, &QEventLoop::quit);
    d.exec();
  }
  nabiz.stop();
  return enUzun;
}

} // namespace

int main(int argc, char **argv) {
  bench::ArayuzOrtami ortam(argc, argv);
  const QTemporaryDir &ev = ortam.ev();
  Veritabani vt(ev.path() + QStringLiteral("/bench.sqlite"));

  auto l = std::make_shared<std::vector<Oge>>();
  for (int i = 0; i < kFotoSayisi; ++i) {
    QImage r(1920, 1080, QImage::Format_RGB32);
    r.fill(QColor::fromHsv(i * 37 % 360, 180, 200));
    const QString ad = QStringLiteral("f%1.jpg").arg(i);
    r.save(ev.filePath(ad), "JPG", 90);
    Oge o;
    o.uuid = QStringLiteral("%1").arg(i + 1, 32, 10, QChar(u'0'));
    o.klasorYolu = ev.path();
    o.dosyaAdi = o.goreliYol = ad;
    o.tur = QStringLiteral("resim");
    l->push_back(std::move(o));
  }

  // The scripted renderer: every action answered, the volume read.
  QFile tablo(ev.filePath("tablo.json"));
  tablo.open(QIODevice::WriteOnly);
  tablo.write(QJsonDocument(QJsonObject{
                                {"GetVolume", QJsonArray{QJsonObject{{"body", "<CurrentVolume>50</CurrentVolume>"}}}},
                                {"*", QJsonArray{QJsonObject{{"body", "<ok/>"}}}}})
                  .toJson());
  tablo.close();
  QProcess tv;
  tv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  tv.start(QStringLiteral("python3"), {QStringLiteral(KAVILO_DLNA_BETIK_YOLU), tablo.fileName(), ev.filePath("g.jsonl")});
  bench::bekleKadar([&] { return tv.canReadLine() || tv.state() == QProcess::NotRunning; });
  const auto m = QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromUtf8(tv.readLine()));
  if (!m.hasMatch()) {
    std::fprintf(stderr, "the scripted renderer did not start\n");
    return 1;
  }
  const quint16 port = m.captured(1).toUShort();
  auto adres = [port](const char *yol) { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(yol); };

  std::printf("Görüntüleyici, TV seçiliyken sayfalama: %d foto, %d ms arayla; UI döngüsünün en uzun takılması\n",
              kFotoSayisi, kSayfaAraligiMs);
  const double referans = enUzunTakilma(vt, l);
  YayinServisi &y = YayinServisi::ornek();
  bench::tamamla(y.sec(telvora::CastDevice(QStringLiteral("uuid:tv"), "Bench TV", telvora::CastProtocol::dlna,
                                           QHostAddress::LocalHost, port,
                                           {{"avTransportControlUrl", adres("/avt")},
                                            {"renderingControlUrl", adres("/rc")}})));
  bench::bekleKadar([&] { return y.durum() == YayinDurumu::yayinda; });
  const double tvIle = enUzunTakilma(vt, l);
  std::printf("  TV yok:  %.1f ms\n  TV ile:  %.1f ms  (hedef < %.1f ms) %s\n", referans, tvIle, kKareButcesi,
              tvIle < kKareButcesi ? "tamam" : "HEDEFİN ÜSTÜNDE");
  bench::tamamla(y.durdur());
  tv.kill();
  tv.waitForFinished();
  return 0;
}
