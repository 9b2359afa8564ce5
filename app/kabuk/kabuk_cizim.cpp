#include "kabuk/kabuk_cizim.h"

#include "tema/uygulama_simgesi.h"

#include <QFuture>
#include <QImage>
#include <QPixmapCache>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>
#include <vector>

namespace kavilo {

namespace kabuk {

QImage uygulamaSimgesiResmi(int boyut, qreal dpr) { return tema::uygulamaSimgesiResmi(boyut, dpr); }

namespace {

struct SimgeBoyu {
  int boyut;
  qreal dpr;
  bool operator==(const SimgeBoyu &) const = default;
};

// The sizes the title bar (18), the app bar's logo (30), the window (64, at ratio 1) and
// the setup header's large form (96) draw.
std::vector<SimgeBoyu> ilkBoylar(qreal dpr) { return {{18, dpr}, {30, dpr}, {64, 1.0}, {96, dpr}}; }

// One drawing per size, so that a small icon never waits for a large one.
struct Hazirlik {
  std::vector<SimgeBoyu> boylar;
  std::vector<QFuture<QImage>> resimler;
};

Hazirlik &hazirlik() {
  static Hazirlik h;
  return h;
}

QString onbellekAnahtari(int boyut, qreal dpr) {
  return QStringLiteral("kavilo_uygulama_simgesi_%1_%2").arg(boyut).arg(dpr);
}

} // namespace

void uygulamaSimgeleriniHazirla(qreal dpr) {
  Hazirlik &h = hazirlik();
  if (!h.resimler.empty())
    return;
  h.boylar = ilkBoylar(dpr);
  for (const SimgeBoyu &b : h.boylar)
    h.resimler.push_back(QtConcurrent::run([b] { return uygulamaSimgesiResmi(b.boyut, b.dpr); }));
}

QPixmap uygulamaSimgesi(int boyut, qreal dpr) {
  const QString anahtar = onbellekAnahtari(boyut, dpr);
  QPixmap pm;
  if (QPixmapCache::find(anahtar, &pm))
    return pm;
  QImage resim;
  Hazirlik &h = hazirlik();
  for (std::size_t i = 0; i < h.boylar.size(); ++i)
    if (h.boylar[i] == SimgeBoyu{boyut, dpr}) {
      // Waits for the worker when it has not finished (or runs it here if it never began).
      resim = h.resimler[i].result();
      break;
    }
  if (resim.isNull())
    resim = uygulamaSimgesiResmi(boyut, dpr);
  pm = QPixmap::fromImage(std::move(resim));
  QPixmapCache::insert(anahtar, pm);
  return pm;
}

} // namespace kabuk
} // namespace kavilo
