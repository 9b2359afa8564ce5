// Saving 100 captures of 5 MB into the gallery (`KameraServisi::cekimleriKaydet`: each
// copied to a hidden name in the camera folder, placed without replacing, the folder
// registered and the files indexed on a real database) against `cp` of the same files into
// a folder, and against `cp` followed by `sync` of the copies (each of our copies is on
// disk before its staged file may go), side by side in the same run; the median of three
// of each, each round in a fresh home with the sources warm in the page cache. Aim ≤ 1.3×
// of cp + sync: a save is reported only once its copies are on disk, which plain cp does
// not wait for, so plain cp is printed beside it as the floor of the copying alone.

#include "olay_dongusu.h"

#include "indeks/indeksleyici_servisi.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/kamera_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;
using bench::tamamla;

namespace {

constexpr int kAdet = 100;
constexpr qint64 kBoyut = 5 * 1024 * 1024;

double kkOrtanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One capture: a small real JPEG followed by filler up to 5 MB (readers stop at its end),
// each file's filler its own, so no two have the same content.
bool kkCekimYaz(const QString &yol, const QByteArray &jpeg, int sira) {
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(jpeg);
  QByteArray dolgu(kBoyut - jpeg.size(), '\0');
  QRandomGenerator r(quint32(sira + 1));
  r.fillRange(reinterpret_cast<quint32 *>(dolgu.data()), dolgu.size() / 4);
  return f.write(dolgu) == dolgu.size();
}

// A fresh home: Pictures watched, the services over its own database; our save timed.
double kkBizimTur(const QTemporaryDir &kok, int tur, const std::vector<KameraCekim> &cekimler) {
  const QString ev = kok.filePath(QStringLiteral("ev_%1").arg(tur));
  const QString resimler = ev + QStringLiteral("/Pictures");
  QDir().mkpath(resimler);
  TercihDeposu depo(ev + QStringLiteral("/tercihler.json"));
  AyarlarServisi ayar(depo);
  Veritabani vt(ev + QStringLiteral("/kavilo.sqlite"));
  IndeksleyiciServisi ind(vt, depo, nullptr);
  db = &vt;
  indeksleyici = &ind;
  ayarlar = &ayar;
  auto k = KlasorlerCompanion::insert(resimler);
  k.aktif = true;
  tamamla(vt.klasorler().klasorEkle(std::move(k)));
  QElapsedTimer t;
  t.start();
  const std::vector<Oge> ogeler = tamamla(KameraServisi::cekimleriKaydet(cekimler));
  const double ms = t.nsecsElapsed() / 1e6;
  db = nullptr;
  indeksleyici = nullptr;
  ayarlar = nullptr;
  if (int(ogeler.size()) != kAdet) {
    std::fprintf(stderr, "saved %d of %d\n", int(ogeler.size()), kAdet);
    return -1;
  }
  QDir(ev).removeRecursively();
  return ms;
}

// cp of the sources into a folder; with `esitle`, then `sync` of the copies.
double kkCpTur(const QTemporaryDir &kok, int tur, const QStringList &kaynaklar, bool esitle) {
  const QString hedef = kok.filePath(QStringLiteral("cp_%1").arg(tur));
  QDir().mkpath(hedef);
  QElapsedTimer t;
  t.start();
  QProcess cp;
  cp.start(QStringLiteral("cp"), kaynaklar + QStringList{hedef + u'/'});
  cp.waitForFinished(600000);
  bool tamam = cp.exitCode() == 0;
  if (esitle && tamam) {
    QStringList kopyalar;
    for (const QString &k : kaynaklar)
      kopyalar << hedef + u'/' + QFileInfo(k).fileName();
    QProcess sync;
    sync.start(QStringLiteral("sync"), kopyalar);
    sync.waitForFinished(600000);
    tamam = sync.exitCode() == 0;
  }
  const double ms = t.nsecsElapsed() / 1e6;
  QDir(hedef).removeRecursively();
  return tamam ? ms : -1;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  QTemporaryDir kok;
  qputenv("HOME", kok.path().toUtf8());
  qputenv("XDG_DATA_HOME", kok.filePath(QStringLiteral("veri")).toUtf8());
  qputenv("XDG_CONFIG_HOME", kok.filePath(QStringLiteral("ayar")).toUtf8());

  QImage resim(640, 480, QImage::Format_RGB32);
  resim.fill(QColor(40, 120, 200));
  QByteArray jpeg;
  {
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    resim.save(&b, "JPEG", 90);
  }
  const QString kaynakKlasoru = kok.filePath(QStringLiteral("kaynak"));
  QDir().mkpath(kaynakKlasoru);
  std::vector<KameraCekim> cekimler;
  QStringList kaynaklar;
  for (int i = 0; i < kAdet; ++i) {
    const QString yol = kaynakKlasoru + QStringLiteral("/%1.jpg").arg(i, 3, 10, QChar(u'0'));
    if (!kkCekimYaz(yol, jpeg, i)) {
      std::fprintf(stderr, "the captures could not be written\n");
      return 1;
    }
    cekimler.push_back({yol, QStringLiteral("resim")});
    kaynaklar << yol;
  }
  kkCpTur(kok, -1, kaynaklar, false); // the sources into the page cache

  std::vector<double> bizim, referans, esitlenmis;
  for (int tur = 0; tur < 3; ++tur) {
    const double r = kkCpTur(kok, tur, kaynaklar, false);
    const double re = kkCpTur(kok, tur, kaynaklar, true);
    const double b = kkBizimTur(kok, tur, cekimler);
    if (r < 0 || re < 0 || b < 0) {
      std::fprintf(stderr, "a round failed\n");
      return 1;
    }
    referans.push_back(r);
    esitlenmis.push_back(re);
    bizim.push_back(b);
  }
  const double b = kkOrtanca(bizim), r = kkOrtanca(referans), re = kkOrtanca(esitlenmis);
  std::printf("camera save, %d × 5 MB: ours %.0f ms; cp + sync %.0f ms, %.2f× (aim ≤ 1.3×); plain cp %.0f ms, %.2f×\n",
              kAdet, b, re, re > 0 ? b / re : 0.0, r, r > 0 ? b / r : 0.0);
  return 0;
}
