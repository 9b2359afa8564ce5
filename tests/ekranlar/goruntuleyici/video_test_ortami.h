#pragma once

// The viewer's video tests' shared helpers: a catcher of the log lines and a gallery of
// clips ffmpeg makes in the test (software road, audio to nowhere) over the gallery
// tests' fake clock.

#include "ekranlar/galeri_test_yardim.h"
#include "ekranlar/goruntuleyici_test_yardim.h"
#include "servisler/video_klipleri.h"

#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "servisler/medya/yayin_servisi.h"
#include "veritabani/oge_sorgulari.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kavilo::test {

using namespace Qt::StringLiterals;

// The log lines written while it lives (from any thread: the player logs from its own).
class UzakLogYakalayici {
public:
  UzakLogYakalayici() {
    QMutexLocker k(&kilit());
    satirlar().clear();
    eski_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
      QMutexLocker k(&kilit());
      satirlar() << m;
    });
  }
  ~UzakLogYakalayici() { qInstallMessageHandler(eski_); }
  QString hepsi() const {
    QMutexLocker k(&kilit());
    return satirlar().join(u'\n');
  }
  int say(const QString &parca) const {
    QMutexLocker k(&kilit());
    int n = 0;
    for (const QString &s : satirlar())
      n += s.contains(parca) ? 1 : 0;
    return n;
  }

private:
  static QStringList &satirlar() {
    static QStringList s;
    return s;
  }
  static QMutex &kilit() {
    static QMutex m;
    return m;
  }
  QtMessageHandler eski_;
};

struct VideoOrtami : GaleriOrtami {
  QTemporaryDir d;
  std::shared_ptr<std::vector<Oge>> liste = std::make_shared<std::vector<Oge>>();

  // One item per clip length (seconds); 0 makes a text file named .mp4.
  // `yazilim`: the software road (offscreen); otherwise the platform's own choice.
  explicit VideoOrtami(const std::vector<double> &sureler, QSize boyut = {64, 48}, bool yazilim = true) {
    if (yazilim)
      videoTestOrtami();
    qputenv("KAVILO_MPV_AO", "null");
    YayinServisi::ornek().testIcinSifirla();
    std::vector<OgelerCompanion> kayitlar;
    for (std::size_t i = 0; i < sureler.size(); ++i) {
      const QString ad = u"v%1.mp4"_s.arg(i);
      if (sureler[i] > 0) {
        EXPECT_TRUE(renkliKlip(d.filePath(ad), sureler[i], int(i) * 40, boyut));
      } else {
        QFile f(d.filePath(ad));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("metin, video degil\n") > 0);
      }
      auto k = galeriKaydi(u"vid%1"_s.arg(i), d.path(), ad, u"video"_s,
                                 QDateTime(QDate(2024, 5, 1), QTime(10, 0)).addSecs(-qint64(i)));
      k.sure = qint64(sureler[i] * 1000);
      kayitlar.push_back(k);
    }
    kaydet(std::move(kayitlar));
    yenile();
  }
  void yenile() {
    liste = std::make_shared<std::vector<Oge>>();
    for (int i = 0;; ++i) {
      const std::optional<Oge> o = tamamla(vt.ogeler().ogeGetir(u"vid%1"_s.arg(i)));
      if (!o)
        break;
      liste->push_back(*o);
    }
  }
  // Waits for `kosul`, moving the fake clock as real time passes (never faster).
  bool bekle(const std::function<bool()> &kosul, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    qint64 ilerletilen = 0;
    return bekleKadar(
        [&] {
          const qint64 simdi = t.elapsed();
          if (simdi > ilerletilen) {
            sahte.ilerlet(simdi - ilerletilen);
            ilerletilen = simdi;
          }
          return kosul();
        },
        ms);
  }
  static bool hazir(MedyaGoruntuleyiciEkrani &v, int i) {
    VideoOturumu *o = v.video()->oturum(i);
    return o && o->hazir();
  }
  qint64 sonKonum(int i) { return tamamla(vt.ogeler().ogeGetir(u"vid%1"_s.arg(i)))->sonKonumMs; }
};

// Saves a picture of `w` (after its pending work) as
// test-ciktilari/goruntuleyici_<ad>_<ne>_<acik|koyu>_<platform>.png.
inline void temaResmiKaydet(QWidget &w, const QString &ad, const QString &ne, bool koyu) {
  olaylariIsle(400);
  const QString yol = ciktiKlasoru() + u"/goruntuleyici_%1_%2_%3_%4.png"_s.arg(ad, ne, koyu ? u"koyu"_s : u"acik"_s,
                                                                            QGuiApplication::platformName());
  EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
}

inline bool canliSifir() {
  return bekleKadar([] { return VideoMotoru::canliSayisi() == 0; }, 15000);
}

} // namespace kavilo::test
