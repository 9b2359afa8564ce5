#pragma once

// What the indexer's tests share: a home folder, a database and a preferences store of
// their own, a watched folder to fill with files, a thumbnail maker that writes real
// small files (and can be held to keep a stage running), and a log catcher.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/kucuk_resim_uretici.h"
#include "platform/tercih_deposu.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kavilo::test {

// Awaits `gorev`, then sets `bitti` (a coroutine with no captures to outlive).
inline QCoro::Task<void> bittigindeIsaretle(QCoro::Task<void> gorev, bool *bitti) {
  co_await std::move(gorev);
  *bitti = true;
}

// Writes thumbnails as tiny files in its own folder. While `tut` is set, every call waits
// (on the real clock) until it is cleared.
class DenemeUretici final : public KucukResimUretici {
public:
  explicit DenemeUretici(QString klasor) : klasor_(std::move(klasor)) { QDir().mkpath(klasor_); }
  QCoro::Task<QString> uret(QString yol, QString tur, QString uuid, bool yenile) override {
    ++cagri;
    yollar << yol;
    yenileler << yenile;
    ++bekleyen;
    while (tut)
      co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    --bekleyen;
    if (basarisizlar.contains(QFileInfo(yol).fileName()))
      co_return QString();
    const QString hedef = klasor_ + u'/' + uuid + QStringLiteral(".jpg");
    QFile f(hedef);
    if (!f.open(QIODevice::WriteOnly))
      co_return QString();
    f.write("thumb");
    (void)tur;
    co_return hedef;
  }
  QCoro::Task<qint64> sureAlMs(QString) override { co_return 1234; }

  int cagri = 0;
  int bekleyen = 0;
  bool tut = false;
  QStringList yollar;
  QList<bool> yenileler;
  QStringList basarisizlar; // file names that get no thumbnail

private:
  QString klasor_;
};

// Collects the lines written to Qt's message output while it lives.
class LogYakalayici {
public:
  LogYakalayici() {
    satirlar().clear();
    onceki_ =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { satirlar().append(m); });
  }
  ~LogYakalayici() { qInstallMessageHandler(onceki_); }
  static QStringList &satirlar() {
    static QStringList s;
    return s;
  }
  static bool iceriyor(const QString &parca) {
    for (const QString &s : satirlar())
      if (s.contains(parca))
        return true;
    return false;
  }

private:
  QtMessageHandler onceki_;
};

// A home, a database, preferences and one watched folder "kok" for one test.
class IndeksOrtami {
public:
  explicit IndeksOrtami(bool uretici = false)
      : v(hazir(ev.destek()) + QStringLiteral("/kavilo.sqlite")),
        tercihler(ev.destek() + QStringLiteral("/tercihler.json")) {
    kok = ev.yol() + QStringLiteral("/Resimler");
    QDir().mkpath(kok);
    if (uretici)
      thumb = std::make_unique<DenemeUretici>(ev.destek() + QStringLiteral("/thumbs"));
  }
  ~IndeksOrtami() {
    if (thumb)
      thumb->tut = false;
    if (s) {
      EXPECT_TRUE(bekleKadar([this] { return s->bosta(); }, 20000)) << "the indexer was still at work at the end";
    }
  }

  static QString hazir(const QString &klasor) {
    QDir().mkpath(klasor);
    return klasor;
  }
  IndeksleyiciServisi &servis(IndeksleyiciBaglantilari b = {}) {
    s = std::make_unique<IndeksleyiciServisi>(v, tercihler, thumb.get(), std::move(b));
    return *s;
  }
  void klasorEkle(const QString &yol, bool aktif = true) {
    auto c = KlasorlerCompanion::insert(yol);
    c.aktif = aktif;
    tamamla(v.klasorler().klasorEkle(c));
  }
  QString yaz(const QString &goreli, const QByteArray &icerik = "veri", const QString &taban = {}) {
    const QString yol = (taban.isEmpty() ? kok : taban) + u'/' + goreli;
    QDir().mkpath(QFileInfo(yol).absolutePath());
    QFile f(yol);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(icerik);
    return yol;
  }
  QString resim(const QString &goreli, const char *bicim = "JPG") {
    const QString yol = kok + u'/' + goreli;
    QDir().mkpath(QFileInfo(yol).absolutePath());
    QImage r(24, 16, QImage::Format_RGB32);
    r.fill(Qt::darkCyan);
    r.save(yol, bicim);
    return yol;
  }
  // Runs a full scan and waits until nothing of the indexer runs any more; a scan that
  // does not come to rest in time fails the test.
  void tara() {
    tamamla(s->tumunuTara());
    EXPECT_TRUE(bekleKadar([this] { return s->bosta(); }, 20000)) << "the scan and its pipeline did not come to rest";
  }
  std::vector<Oge> satirlar() { return tamamla(v.ogeler().tumYerelOgelerSilinmisDahil()); }
  std::optional<Oge> satir(const QString &dosyaAdi) {
    for (Oge &o : satirlar())
      if (o.dosyaAdi == dosyaAdi)
        return o;
    return std::nullopt;
  }

  GeciciEv ev;
  Veritabani v;
  TercihDeposu tercihler;
  QString kok;
  std::unique_ptr<DenemeUretici> thumb;
  std::unique_ptr<IndeksleyiciServisi> s;
};

} // namespace kavilo::test
