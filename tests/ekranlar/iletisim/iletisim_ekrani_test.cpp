// The conversation screen over a real database: the title and the notice for a device
// without a pairing, a paired one before the conversations start, a group that is
// missing, pending, closed or active; the empty text; the rows as records arrive, kept by
// key (no reset); the buttons laid over a balloon, named by action and record id, kept
// with their records through a scroll; what screen readers read from the rows.

#include "ekranlar/iletisim/iletisim_ekrani.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/iletisim/iletisim_balon_cizici.h"
#include "ekranlar/iletisim/iletisim_balon_dugmesi.h"
#include "ekranlar/iletisim/iletisim_besteci.h"
#include "ekranlar/iletisim/iletisim_satir_modeli.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/cihaz_son_acilma.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QAccessible>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QString _t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

struct Ortam {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Veritabani vt;
  Ortam() {
    tamamla(AppL10n::baslat(depo));
    CihazSonAcilma::testIcinSifirla();
    CihazSonAcilma::depoAyarla(&depo);
  }
  ~Ortam() {
    CihazSonAcilma::depoAyarla(nullptr);
    CihazSonAcilma::testIcinSifirla();
  }
  void cihaz(const QString &id, const QString &ad, const QString &kullanici, bool token, int katman = 1) {
    CihazlarCompanion k = CihazlarCompanion::insert(id, ad);
    if (token)
      k.guvenToken = QStringLiteral("t-") + id;
    k.kullaniciAdi = kullanici;
    k.katman = katman;
    tamamla(vt.cihazlar().cihazKaydet(k));
  }
  void kayit(const QString &id, const QString &es, const QString &yon, const QString &durum, qint64 ms,
             const QString &kume = {}) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    auto k =
        IletisimKayitlariCompanion::insert(id, es, yon, QStringLiteral("g_") + id, QStringLiteral("oge"), durum, t, t);
    k.dosyaAdi = id + QStringLiteral(".jpg");
    k.boyut = 1234;
    k.kumeId = kume;
    tamamla(vt.iletisim().iletisimKaydet(k));
  }
  void grup(const QString &kume, const QString &durum) {
    const QDateTime t = QDateTime::currentDateTimeUtc();
    auto g = GruplarCompanion::insert(kume, QStringLiteral("Aile"), QStringLiteral("aile"), QStringLiteral("F"), t, t);
    g.durum = durum;
    g.simge = QStringLiteral("🏠");
    tamamla(vt.iletisim().grupKaydet(g));
  }
};

TEST(IletisimEkrani, EslesmemisCihazBasligiVeBildirimi) {
  Ortam o;
  IletisimEkrani e(o.vt, QStringLiteral("ABCDEFGHIJ"), {});
  e.resize(420, 640);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return !e.bildirim().isEmpty(); }));
  EXPECT_EQ(e.bildirim(), _t("iletisim_eslesmemis"));
  EXPECT_FALSE(e.besteci()->isVisible());
  auto *bos = e.findChild<QLabel *>(QStringLiteral("iletisim_bos"));
  ASSERT_TRUE(bos);
  EXPECT_EQ(bos->text(), _t("iletisim_bos"));
  // A record from an unknown peer names it by the first 8 characters of its id.
  o.kayit(QStringLiteral("r1"), QStringLiteral("ABCDEFGHIJ"), QStringLiteral("gelen"), QStringLiteral("bekliyor"),
          1'750'000'000'000);
  ASSERT_TRUE(bekleKadar([&] { return e.model()->rowCount() == 2; }));
  EXPECT_EQ(e.baslik(), QStringLiteral("ABCDEFGH"));
  EXPECT_FALSE(bos->isVisible());
  EXPECT_FALSE(e.findChild<QToolButton *>(QStringLiteral("iletisim_grup_kur"))->isVisible());
  EXPECT_FALSE(e.findChild<QToolButton *>(QStringLiteral("iletisim_cihaz_klasoru"))->isVisible());
  EXPECT_TRUE(e.findChild<QToolButton *>(QStringLiteral("iletisim_menu"))->isVisible());
  // The pending item's buttons are real buttons, named by action and record id.
  ASSERT_TRUE(bekleKadar([&] {
    auto *b = e.findChild<QPushButton *>(QStringLiteral("indir|r1"));
    return b && b->isVisible();
  }));
  EXPECT_TRUE(e.findChild<QPushButton *>(QStringLiteral("reddet|r1"))->isVisible());
}

// The title bar's colour near its top right corner.
QColor baslikRengi(QWidget &w) { return w.grab().toImage().pixelColor(w.width() - 4, 2); }

TEST(IletisimEkrani, EsliCihazBaslikSatirlarVeHazirDegilBildirimi) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 640);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.baslik() == QStringLiteral("@veli"); }));
  EXPECT_EQ(e.altBaslik(), QStringLiteral("Masa"));
  // Paired, but the conversations have not started (no account yet).
  EXPECT_EQ(e.bildirim(), _t("iletisim_hazir_degil"));
  EXPECT_TRUE(e.findChild<QToolButton *>(QStringLiteral("iletisim_grup_kur"))->isVisible());
  EXPECT_TRUE(e.findChild<QToolButton *>(QStringLiteral("iletisim_cihaz_klasoru"))->isVisible());
  // The title bar stands on the device screen's backdrop, tinted by the connection (out
  // of reach here: no network services, #C62828 over the base colour).
  const QColor taban = e.palette().color(QPalette::Window);
  const auto kirmizimsi = [&](const QColor &c) { return c.red() - c.green() > taban.red() - taban.green() + 40; };
  EXPECT_TRUE(bekleKadar([&] { return kirmizimsi(baslikRengi(e)); })) << baslikRengi(e).name().toStdString();

  QSignalSpy sifirlama(e.model(), &QAbstractItemModel::modelReset);
  const qint64 t0 = 1'750'000'000'000;
  o.kayit(QStringLiteral("a"), QStringLiteral("P1"), QStringLiteral("giden"), QStringLiteral("ulasti"), t0);
  ASSERT_TRUE(bekleKadar([&] { return e.model()->rowCount() == 2; }));
  o.kayit(QStringLiteral("b"), QStringLiteral("P1"), QStringLiteral("giden"), QStringLiteral("ulasti"), t0 + 300'000);
  ASSERT_TRUE(bekleKadar([&] { return e.model()->satir(1).kayitlar.size() == 2; }));
  o.kayit(QStringLiteral("c"), QStringLiteral("P1"), QStringLiteral("giden"), QStringLiteral("ulasti"), t0 + 601'000);
  ASSERT_TRUE(bekleKadar([&] { return e.model()->rowCount() == 3; }));
  EXPECT_EQ(e.model()->satir(1).anahtar(), QStringLiteral("b_a"));
  EXPECT_EQ(e.model()->satir(2).anahtar(), QStringLiteral("b_c"));
  EXPECT_EQ(sifirlama.count(), 0);
  // The backdrop goes with the paired-device row.
  tamamla(o.vt.cihazlar().cihazSil(QStringLiteral("P1")));
  EXPECT_TRUE(bekleKadar([&] { return baslikRengi(e) == taban; })) << baslikRengi(e).name().toStdString();
}

// A status change reaches the rows as that record's change: only the row holding it is
// told (no row added, removed or moved) and holds the new status; a change that moves a
// record into another burst gives the rows a whole delivery would. The first delivery
// inserts its rows at once.
TEST(IletisimEkrani, DurumDegisimiYalnizKendiSatiriniDegistirir) {
  Ortam o;
  const qint64 t0 = 1'750'000'000'000;
  o.kayit(QStringLiteral("a"), QStringLiteral("P1"), QStringLiteral("giden"), QStringLiteral("ulasti"), t0);
  o.kayit(QStringLiteral("b"), QStringLiteral("P1"), QStringLiteral("giden"), QStringLiteral("ulasti"), t0 + 1000);
  o.kayit(QStringLiteral("c"), QStringLiteral("P1"), QStringLiteral("giden"), QStringLiteral("ulasti"), t0 + 900'000);
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  QSignalSpy ilk(e.model(), &QAbstractItemModel::rowsInserted);
  e.resize(420, 640);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.model()->rowCount() == 3 && e.kayitlar().size() == 3; }));
  ASSERT_EQ(ilk.count(), 1);
  EXPECT_EQ(ilk.front().at(1).toInt(), 0);
  EXPECT_EQ(ilk.front().at(2).toInt(), 2);
  QSignalSpy degisen(e.model(), &QAbstractItemModel::dataChanged);
  QSignalSpy eklenen(e.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy silinen(e.model(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy tasinan(e.model(), &QAbstractItemModel::rowsMoved);
  IletisimKayitlariCompanion c;
  c.durum = QStringLiteral("indirildi");
  tamamla(o.vt.iletisim().iletisimGuncelle({QStringLiteral("b")}, c));
  ASSERT_TRUE(bekleKadar([&] { return e.model()->satir(1).kayitlar.back().durum == u"indirildi"; }));
  olaylariIsle(50);
  ASSERT_EQ(degisen.count(), 1);
  EXPECT_EQ(degisen.front().at(0).toModelIndex().row(), 1);
  EXPECT_EQ(degisen.front().at(1).toModelIndex().row(), 1);
  EXPECT_EQ(eklenen.count() + silinen.count() + tasinan.count(), 0);
  EXPECT_EQ(e.kayitlar()[1].durum, QStringLiteral("indirildi"));
  EXPECT_EQ(e.model()->satir(1).kayitlar.front().durum, QStringLiteral("ulasti"));

  IletisimKayitlariCompanion z;
  z.zaman = QDateTime::fromMSecsSinceEpoch(t0 + 2000);
  tamamla(o.vt.iletisim().iletisimGuncelle({QStringLiteral("c")}, z));
  ASSERT_TRUE(bekleKadar([&] { return e.model()->rowCount() == 2; }));
  EXPECT_EQ(e.model()->satir(1).kayitlar.size(), 3u);
  EXPECT_EQ(e.model()->satir(1).kayitlar.back().id, QStringLiteral("c"));
}

// A record added, removed, moved to another burst or another day, or deleted into a
// trace: only the rows of the days it left or joined are built again (the screen's
// count of built rows grows by theirs), the rows come out as a whole build makes them,
// and the other days' rows keep their records and their buttons (the same widgets).
TEST(IletisimEkrani, YerDegistirenKayitYalnizGunununSatirlariniKurar) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  const qint64 gun = 86'400'000;
  // Noon of three days, whatever the zone.
  const qint64 t1 = QDateTime(QDate(2025, 6, 10), QTime(12, 0)).toMSecsSinceEpoch(), t2 = t1 + gun, t3 = t2 + gun;
  const QString P = QStringLiteral("P1"), giden = QStringLiteral("giden"), gelen = QStringLiteral("gelen"),
                ulasti = QStringLiteral("ulasti"), bekliyor = QStringLiteral("bekliyor");
  o.kayit(QStringLiteral("p1"), P, gelen, bekliyor, t1);
  o.kayit(QStringLiteral("p2"), P, gelen, bekliyor, t1 + 400'000);
  o.kayit(QStringLiteral("a"), P, giden, ulasti, t2);
  o.kayit(QStringLiteral("b"), P, giden, ulasti, t2 + 1000);
  o.kayit(QStringLiteral("c"), P, giden, ulasti, t2 + 900'000);
  o.kayit(QStringLiteral("d"), P, giden, ulasti, t2 + 2'000'000);
  o.kayit(QStringLiteral("p3"), P, gelen, bekliyor, t3);
  IletisimEkrani e(o.vt, P, {});
  e.resize(420, 1600);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == 7u; }));
  for (const char *ad : {"indir|p1", "indir|p2", "indir|p3"})
    ASSERT_TRUE(bekleKadar([&] {
      auto *b = e.findChild<QPushButton *>(QString::fromLatin1(ad));
      return b && b->isVisible();
    })) << ad;
  const auto gunu = [](const QDateTime &t) { return t.toLocalTime().date(); };
  const auto zaman = [](qint64 ms) {
    IletisimKayitlariCompanion c;
    c.zaman = QDateTime::fromMSecsSinceEpoch(ms);
    return c;
  };
  struct Durum {
    const char *ad;
    std::function<void()> yap;
    std::function<bool()> geldi;
    std::vector<qint64> dokunulanGunler; // any time of each day whose rows are built again
  };
  const auto kaydi = [&](const char *id) -> const IletisimKaydi * {
    for (const IletisimKaydi &k : e.kayitlar())
      if (k.id == QLatin1String(id))
        return &k;
    return nullptr;
  };
  IletisimKayitlariCompanion silindi;
  silindi.durum = QStringLiteral("silindi");
  const std::vector<Durum> durumlar = {
      {"başka patlamaya",
       [&] { tamamla(o.vt.iletisim().iletisimGuncelle({QStringLiteral("c")}, zaman(t2 + 2000))); },
       [&] { return kaydi("c") && kaydi("c")->zaman.toMSecsSinceEpoch() == t2 + 2000; },
       {t2}},
      {"yeni kayıt",
       [&] { o.kayit(QStringLiteral("e"), P, gelen, ulasti, t2 + 3'000'000); },
       [&] { return kaydi("e") != nullptr; },
       {t2}},
      {"silinen kayıt",
       [&] { tamamla(o.vt.iletisim().iletisimSilKalici({QStringLiteral("b")})); },
       [&] { return kaydi("b") == nullptr; },
       {t2}},
      {"iz olan kayıt",
       [&] { tamamla(o.vt.iletisim().iletisimGuncelle({QStringLiteral("c")}, silindi)); },
       [&] { return kaydi("c") && kaydi("c")->durum == u"silindi"; },
       {t2}},
      {"başka güne",
       [&] { tamamla(o.vt.iletisim().iletisimGuncelle({QStringLiteral("d")}, zaman(t1 + 500'000))); },
       [&] { return kaydi("d") && kaydi("d")->zaman.toMSecsSinceEpoch() == t1 + 500'000; },
       {t1, t2}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    QSet<QDate> dokunulan;
    for (qint64 ms : d.dokunulanGunler)
      dokunulan.insert(gunu(QDateTime::fromMSecsSinceEpoch(ms)));
    // The rows of the other days, their record storage and their buttons, before.
    QHash<QString, const IletisimKaydi *> digerleri;
    QDate satirGunu;
    for (int i = 0; i < e.model()->rowCount(); ++i) {
      const IletisimSatiri &s = e.model()->satir(i);
      if (s.tur == IletisimSatirTuru::tarih)
        satirGunu = s.gun;
      if (!dokunulan.contains(satirGunu) && !s.kayitlar.empty())
        digerleri.insert(e.model()->anahtar(i), s.kayitlar.data());
    }
    QHash<QString, QPushButton *> dugmeler;
    for (QPushButton *b : e.gorunenDugmeler())
      dugmeler.insert(b->objectName(), b);
    ASSERT_FALSE(digerleri.isEmpty());
    const qint64 once = e.kurulanSatirlar();
    d.yap();
    ASSERT_TRUE(bekleKadar(d.geldi));
    olaylariIsle(50);
    // The rows a whole build makes.
    const std::vector<IletisimSatiri> butun = satirlar(e.kayitlar(), false);
    ASSERT_EQ(e.model()->rowCount(), int(butun.size()));
    qint64 beklenen = 0;
    for (std::size_t i = 0; i < butun.size(); ++i) {
      const IletisimSatiri &s = e.model()->satir(int(i));
      EXPECT_EQ(s.anahtar(), butun[i].anahtar()) << i;
      ASSERT_EQ(s.kayitlar.size(), butun[i].kayitlar.size()) << i;
      for (std::size_t k = 0; k < s.kayitlar.size(); ++k) {
        EXPECT_EQ(s.kayitlar[k].id, butun[i].kayitlar[k].id);
        EXPECT_EQ(s.kayitlar[k].durum, butun[i].kayitlar[k].durum);
        EXPECT_EQ(s.kayitlar[k].zaman, butun[i].kayitlar[k].zaman);
      }
      const QDate g = butun[i].tur == IletisimSatirTuru::tarih ? butun[i].gun : gunu(butun[i].ilk().zaman);
      if (dokunulan.contains(g))
        ++beklenen;
    }
    EXPECT_EQ(e.kurulanSatirlar() - once, beklenen);
    EXPECT_LT(beklenen, qint64(butun.size()));
    for (auto it = digerleri.cbegin(); it != digerleri.cend(); ++it) {
      const int i = e.model()->bul(it.key());
      ASSERT_GE(i, 0) << it.key().toStdString();
      EXPECT_EQ(e.model()->satir(i).kayitlar.data(), it.value()) << it.key().toStdString();
    }
    for (auto it = dugmeler.cbegin(); it != dugmeler.cend(); ++it) {
      const QString id = it.key().section(u'|', 1);
      const IletisimKaydi *k = kaydi(id.toLatin1().constData());
      if (!k || dokunulan.contains(gunu(k->zaman)))
        continue;
      EXPECT_EQ(e.findChild<QPushButton *>(it.key()), it.value()) << it.key().toStdString();
      EXPECT_TRUE(it.value()->isVisible()) << it.key().toStdString();
    }
  }
}

// A whole file check that finds every item's file changes each item row, and the view
// lays its rows out once for all of them, not once a row.
TEST(IletisimEkrani, DosyaDenetimiSatirlariBirKezYerlestirir) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  const qint64 t0 = 1'750'000'000'000;
  constexpr int n = 12;
  for (int i = 0; i < n; ++i) {
    const QString id = QStringLiteral("d%1").arg(i);
    const QString yol = o.ev.yol() + u'/' + id + QStringLiteral(".jpg");
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(t0 + i * 400'000);
    auto k = IletisimKayitlariCompanion::insert(id, QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("g"),
                                                QStringLiteral("oge"), QStringLiteral("indirildi"), t, t);
    k.dosyaAdi = id + QStringLiteral(".jpg");
    k.yerelYol = yol;
    tamamla(o.vt.iletisim().iletisimKaydet(k));
  }
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  QSignalSpy satir(e.model(), &IletisimSatirModeli::satirDegisti);
  QSignalSpy yerlesim(e.model(), &IletisimSatirModeli::cizimlerDegisti);
  e.resize(420, 640);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.model()->hazirlar().size() == n; }));
  olaylariIsle(50);
  EXPECT_EQ(satir.count(), n);
  EXPECT_EQ(yerlesim.count(), 1);
}

// A ready file's cell shows its local item's thumbnail when the item has one (a video),
// else a picture file itself; a ready file of another kind without a thumbnail draws
// nothing (its placeholder). The items are read in one job after the file check.
TEST(IletisimEkrani, HazirHucreOgeninKucukResminiGosterir) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  const auto jpeg = [&](const QString &ad, QRgb renk) {
    QImage r(64, 48, QImage::Format_RGB32);
    r.fill(renk);
    const QString yol = o.ev.yol() + u'/' + ad;
    EXPECT_TRUE(r.save(yol, "JPEG", 95));
    return yol;
  };
  const auto dosya = [&](const QString &ad) {
    const QString yol = o.ev.yol() + u'/' + ad;
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return yol;
  };
  const qint64 t0 = 1'750'000'000'000;
  const auto kayit = [&](const QString &id, const QString &yol, qint64 dk) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(t0 + dk * 60'000);
    auto k = IletisimKayitlariCompanion::insert(id, QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("g"),
                                                QStringLiteral("oge"), QStringLiteral("indirildi"), t, t);
    k.dosyaAdi = QFileInfo(yol).fileName();
    k.yerelYol = yol;
    tamamla(o.vt.iletisim().iletisimKaydet(k));
  };
  const QString video = dosya(QStringLiteral("v1.mp4"));
  kayit(QStringLiteral("v1"), video, 0);
  auto oge =
      OgelerCompanion::insert(QStringLiteral("u-v1"), o.ev.yol(), QStringLiteral("v1.mp4"), QStringLiteral("video"),
                              QDateTime::currentDateTime(), QDateTime::currentDateTime());
  oge.thumbnailYolu = jpeg(QStringLiteral("v1_kucuk.jpg"), qRgb(220, 30, 30));
  tamamla(o.vt.ogeler().ogeKaydet(oge));
  kayit(QStringLiteral("p1"), jpeg(QStringLiteral("p1.jpg"), qRgb(30, 60, 220)), 20);
  kayit(QStringLiteral("v2"), dosya(QStringLiteral("v2.mp4")), 40);

  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 640);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.model()->hazirlar().size() == 3; }));
  auto *cizici = qobject_cast<IletisimBalonCizici *>(e.liste()->itemDelegate());
  ASSERT_NE(cizici, nullptr);
  const auto kaydi = [&](const QString &id) {
    for (const IletisimKaydi &k : e.kayitlar())
      if (k.id == id)
        return k;
    return IletisimKaydi{};
  };
  const auto orta = [&](const QString &id) {
    const QPixmap p = cizici->hucreResmi(kaydi(id), true, 100);
    return p.isNull() ? QColor() : p.toImage().pixelColor(p.width() / 2, p.height() / 2);
  };
  const auto yakin = [](const QColor &c, QRgb r) {
    return c.isValid() && std::abs(c.red() - qRed(r)) < 30 && std::abs(c.green() - qGreen(r)) < 30 &&
           std::abs(c.blue() - qBlue(r)) < 30;
  };
  EXPECT_TRUE(bekleKadar([&] { return yakin(orta(QStringLiteral("v1")), qRgb(220, 30, 30)); }))
      << orta(QStringLiteral("v1")).name().toStdString();
  EXPECT_TRUE(bekleKadar([&] { return yakin(orta(QStringLiteral("p1")), qRgb(30, 60, 220)); }))
      << orta(QStringLiteral("p1")).name().toStdString();
  olaylariIsle(200);
  EXPECT_FALSE(orta(QStringLiteral("v2")).isValid());
}

// A scroll leaves every button with the record it stood for (moved with its row, not
// handed to another balloon); rows that come into sight get theirs; no two buttons share
// a name; Tab goes through the shown buttons top to bottom.
TEST(IletisimEkrani, KaydirmadaDugmelerKayitlariylaKalir) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  const qint64 t0 = 1'750'000'000'000;
  for (int i = 0; i < 30; ++i)
    o.kayit(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("P1"), QStringLiteral("gelen"),
            QStringLiteral("bekliyor"), t0 + i * 400'000);
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 1200);
  e.show();
  QPushButton *son = nullptr;
  ASSERT_TRUE(bekleKadar([&] {
    son = e.findChild<QPushButton *>(QStringLiteral("indir|r29"));
    return son && son->isVisible();
  }));
  auto gorunenler = [&] {
    std::vector<QPushButton *> l;
    for (QPushButton *b : e.liste()->viewport()->findChildren<QPushButton *>())
      if (b->isVisible())
        l.push_back(b);
    std::sort(l.begin(), l.end(),
              [](QPushButton *a, QPushButton *b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    return l;
  };
  auto denetle = [&] {
    QSet<QString> adlar;
    for (QPushButton *b : e.liste()->viewport()->findChildren<QPushButton *>()) {
      EXPECT_FALSE(adlar.contains(b->objectName())) << b->objectName().toStdString();
      adlar.insert(b->objectName());
    }
    const std::vector<QPushButton *> l = gorunenler();
    for (std::size_t i = 1; i < l.size(); ++i)
      EXPECT_EQ(l[i - 1]->nextInFocusChain(), l[i]) << l[i]->objectName().toStdString();
    return l;
  };
  ASSERT_FALSE(denetle().empty());
  // Each shown button stands where its balloon's layout puts it, after steps that bring
  // no row into sight as after those that do.
  auto *cizici = qobject_cast<IletisimBalonCizici *>(e.liste()->itemDelegate());
  ASSERT_NE(cizici, nullptr);
  auto yerlerinde = [&] {
    int bakilan = 0;
    for (int r = 0; r < e.model()->rowCount(); ++r) {
      const QRect alan = e.liste()->visualRect(e.model()->index(r));
      if (alan.bottom() < 0 || alan.top() > e.liste()->viewport()->height())
        continue;
      for (const BalonYerlesimi::Dugme &d : cizici->yerlesim(r, alan.width()).dugmeler) {
        const QString ad = dugmeAdi(d.tur) + u'|' + e.model()->satir(r).ilk().id;
        auto *b = e.findChild<QPushButton *>(ad);
        EXPECT_TRUE(b && b->isVisible()) << ad.toStdString();
        if (b) {
          EXPECT_EQ(b->geometry(), d.alan.translated(alan.topLeft())) << ad.toStdString();
        }
        ++bakilan;
      }
    }
    EXPECT_GT(bakilan, 0);
  };
  yerlerinde();
  // Up until another row comes into sight at the top, the newest one still in sight.
  QScrollBar *c = e.liste()->verticalScrollBar();
  const QPoint yer = son->pos();
  const int ust = e.liste()->indexAt(QPoint(4, 0)).row();
  int adim = 0;
  while (e.liste()->indexAt(QPoint(4, 0)).row() == ust && adim < 40) {
    c->setValue(c->value() - 10);
    QCoreApplication::processEvents();
    yerlerinde();
    ++adim;
  }
  ASSERT_LT(e.liste()->indexAt(QPoint(4, 0)).row(), ust);
  ASSERT_LT(son->y(), e.liste()->viewport()->height());
  EXPECT_EQ(e.findChild<QPushButton *>(QStringLiteral("indir|r29")), son);
  EXPECT_EQ(son->pos(), yer + QPoint(0, 10 * adim));
  denetle();
  yerlerinde();
  // Far up: the newest row's buttons are gone from sight, the oldest rows' are shown.
  e.liste()->scrollToTop();
  ASSERT_TRUE(bekleKadar([&] {
    auto *b = e.findChild<QPushButton *>(QStringLiteral("reddet|r00"));
    return b && b->isVisible();
  }));
  EXPECT_FALSE(son->isVisible() && son->objectName() == u"indir|r29");
  const std::vector<QPushButton *> l = denetle();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.front()->objectName(), QStringLiteral("indir|r00"));
  yerlerinde();
}

// A long conversation shows its newest records before it has been read whole: with the
// database held after that first reading, the rows shown are the last rows of the whole
// conversation (none an older record would change, each with the same records and
// members' copies), at the bottom, with their buttons; when the rest comes, the rows are
// the whole conversation's, still at the bottom. The newest record is stored first, so a
// reading by storage order would miss it. A group shows whole days only, and one send
// whose copies to three members lie on both sides of the first reading's oldest record
// and of midnight stays one row on the day of its first copy.
TEST(IletisimEkrani, UzunKonusmaOnceEnYenileriGosterir) {
  for (const bool grup : {false, true}) {
    SCOPED_TRACE(grup ? "grup" : "cihaz");
    Ortam o;
    o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
    const QString kume = grup ? QStringLiteral("K1") : QString();
    if (grup)
      o.grup(kume, QStringLiteral("aktif"));
    // 100 records a day, five minutes apart (one burst but for the expressions between),
    // the newest burst incoming and waiting; the first reading begins inside a burst.
    // In the group, 47 more on the last days and four at the end of day 4 (a send's
    // first copy at 23:57, one incoming at 23:58, two copies after midnight), so that
    // the first reading's oldest record is the one at 23:58.
    const int kSayi = 3 * IletisimEkrani::kIlkOkunan + (grup ? 97 : 50);
    const qint64 t0 = QDateTime(QDate(2025, 6, 10), QTime(0, 30)).toMSecsSinceEpoch();
    const auto zamani = [&](int i) { return t0 + qint64(i / 100) * 86'400'000 + qint64(i % 100) * 300'000; };
    std::vector<int> sira(kSayi);
    std::iota(sira.begin(), sira.end(), 0);
    std::rotate(sira.begin(), sira.end() - 1, sira.end());
    for (int i : sira) {
      const QDateTime t = QDateTime::fromMSecsSinceEpoch(zamani(i));
      const bool gelen = i >= kSayi - 5 || (i / 7) % 2 == 0;
      const QString id = QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
      auto k = IletisimKayitlariCompanion::insert(
          id, QStringLiteral("P1"), gelen ? QStringLiteral("gelen") : QStringLiteral("giden"),
          QStringLiteral("g%1").arg(i), i % 10 == 5 ? QStringLiteral("if_03") : QStringLiteral("oge"),
          gelen ? QStringLiteral("bekliyor") : QStringLiteral("ulasti"), t, t);
      k.dosyaAdi = id + QStringLiteral(".jpg");
      k.kumeId = kume;
      tamamla(o.vt.iletisim().iletisimKaydet(k));
    }
    if (grup) {
      const QDateTime gece(QDate(2025, 6, 15), QTime(0, 0));
      const auto ekle = [&](const QString &id, const QString &es, const QString &yon, qint64 saniye) {
        const QDateTime t = gece.addSecs(saniye);
        auto k = IletisimKayitlariCompanion::insert(id, es, yon, yon == u"giden" ? QStringLiteral("gS") : id,
                                                    QStringLiteral("oge"), QStringLiteral("ulasti"), t, t);
        k.dosyaAdi = QStringLiteral("S.jpg");
        k.kumeId = kume;
        tamamla(o.vt.iletisim().iletisimKaydet(k));
      };
      ekle(QStringLiteral("s1"), QStringLiteral("U1"), QStringLiteral("giden"), -180);
      ekle(QStringLiteral("x1"), QStringLiteral("P1"), QStringLiteral("gelen"), -120);
      ekle(QStringLiteral("s2"), QStringLiteral("U2"), QStringLiteral("giden"), 60);
      ekle(QStringLiteral("s3"), QStringLiteral("U3"), QStringLiteral("giden"), 120);
    }
    const int kToplam = kSayi + (grup ? 4 : 0);
    IletisimSorgulari::IletisimSorgusu sorgu;
    if (grup)
      sorgu.kumeId = kume;
    else
      sorgu.esCihazId = QStringLiteral("P1");
    std::vector<IletisimKaydi> hepsi = tamamla(o.vt.iletisim().iletisimSorgu(sorgu));
    ASSERT_EQ(hepsi.size(), std::size_t(kToplam));
    std::stable_sort(hepsi.begin(), hepsi.end(),
                     [](const IletisimKaydi &a, const IletisimKaydi &b) { return a.zaman < b.zaman; });
    // A row as its key, its records and its members' copies.
    const auto ozet = [](const IletisimSatiri &r) {
      QString s = r.anahtar() + u':';
      for (const IletisimKaydi &k : r.kayitlar)
        s += k.id + u' ';
      s += u'|';
      for (const IletisimKaydi &k : r.uyeKayitlari)
        s += k.id + u' ';
      return s;
    };
    std::vector<QString> butun;
    // The newest item row's first record, whose download button it shows.
    QString enYeniOge;
    for (const IletisimSatiri &r : satirlar(hepsi, grup)) {
      butun.push_back(ozet(r));
      if (r.tur == IletisimSatirTuru::oge)
        enYeniOge = r.ilk().id;
    }
    if (grup) {
      ASSERT_NE(std::find(butun.begin(), butun.end(), QStringLiteral("b_s1:s1 |s1 s2 s3 ")), butun.end());
    }
    // The worker is held before the screen asks anything and again after its first job.
    std::atomic<int> serbest{0};
    auto tut = [&](int n) {
      return o.vt.calistir([&serbest, n](vt::SqlBaglantisi &) {
        while (serbest.load() < n)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    };
    QCoro::Task<void> ilk = tut(1);
    IletisimEkrani e(o.vt, grup ? QString() : QStringLiteral("P1"), kume);
    QCoro::Task<void> ikinci = tut(2);
    e.resize(420, 900);
    e.show();
    serbest = 1;
    const auto gosterilen = [&] {
      std::vector<QString> l;
      for (int i = 0; i < e.model()->rowCount(); ++i)
        l.push_back(ozet(e.model()->satir(i)));
      return l;
    };
    QScrollBar *c = e.liste()->verticalScrollBar();
    const auto yeniDugme = [&] {
      auto *b = e.findChild<QPushButton *>(QStringLiteral("indir|") + enYeniOge);
      return b && b->isVisible();
    };
    ASSERT_TRUE(bekleKadar([&] { return e.model()->rowCount() > 0 && yeniDugme(); }));
    olaylariIsle(50);
    EXPECT_TRUE(e.kayitlar().empty());
    EXPECT_NE(e.model()->kayitBul(QStringLiteral("r%1").arg(kSayi - 1)), nullptr);
    const std::vector<QString> ilkler = gosterilen();
    ASSERT_LT(ilkler.size(), butun.size());
    EXPECT_TRUE(std::equal(ilkler.begin(), ilkler.end(), butun.end() - std::ptrdiff_t(ilkler.size())));
    if (grup) {
      EXPECT_EQ(e.model()->satir(0).tur, IletisimSatirTuru::tarih);
    }
    EXPECT_GT(c->maximum(), 0);
    EXPECT_EQ(c->value(), c->maximum());
    EXPECT_FALSE(e.findChild<QLabel *>(QStringLiteral("iletisim_bos"))->isVisible());
    serbest = 2;
    ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == std::size_t(kToplam); }));
    olaylariIsle(50);
    EXPECT_EQ(gosterilen(), butun);
    EXPECT_EQ(c->value(), c->maximum());
    EXPECT_TRUE(yeniDugme());
    tamamla(std::move(ilk));
    tamamla(std::move(ikinci));
  }
}

// `sayi` delivered outgoing items ten minutes apart (a row each), "{onek}00" on, each with
// a JPEG of `boyut` filled with `renk` as its preview.
void onizlemeliGidenler(Ortam &o, int sayi, const QString &onek, QSize boyut, QRgb renk) {
  QImage kaynak(boyut, QImage::Format_RGB32);
  kaynak.fill(renk);
  QByteArray jpeg;
  QBuffer tampon(&jpeg);
  tampon.open(QIODevice::WriteOnly);
  kaynak.save(&tampon, "JPEG", 85);
  const qint64 t0 = QDateTime(QDate(2025, 6, 10), QTime(6, 0)).toMSecsSinceEpoch();
  for (int i = 0; i < sayi; ++i) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(t0 + qint64(i) * 600'000);
    const QString id = onek + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    auto k = IletisimKayitlariCompanion::insert(id, QStringLiteral("P1"), QStringLiteral("giden"), id,
                                                QStringLiteral("oge"), QStringLiteral("ulasti"), t, t);
    k.dosyaAdi = id + QStringLiteral(".jpg");
    k.onizleme = QString::fromLatin1(jpeg.toBase64());
    tamamla(o.vt.iletisim().iletisimKaydet(k));
  }
}

// Previews are decoded ahead for the rows up to two viewport heights above those in sight,
// rows without buttons as well: scrolled up step by step through delivered outgoing items
// (no buttons), the row one and a half viewports above the view has its preview before
// any paint has shown it.
TEST(IletisimEkrani, OnizlemelerDugmesizSatirlardaDaOndenCozulur) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  constexpr int kSayi = 60;
  onizlemeliGidenler(o, kSayi, QStringLiteral("o"), QSize(40, 30), qRgb(120, 60, 200));
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 600);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == std::size_t(kSayi) && e.model()->rowCount() > kSayi; }));
  olaylariIsle(200);
  ASSERT_TRUE(e.gorunenDugmeler().empty());
  QScrollBar *c = e.liste()->verticalScrollBar();
  const int h = e.liste()->viewport()->height();
  ASSERT_GT(c->maximum(), 6 * h);
  // Three viewports up, a fifth of one at a time.
  for (int i = 0; i < 15; ++i) {
    c->setValue(c->value() - h / 5);
    olaylariIsle(20);
  }
  const QModelIndex yukari = e.liste()->indexAt(QPoint(4, -h * 3 / 2));
  ASSERT_TRUE(yukari.isValid());
  const IletisimSatiri &s = e.model()->satir(yukari.row());
  ASSERT_EQ(s.tur, IletisimSatirTuru::oge);
  EXPECT_TRUE(bekleKadar([&] { return e.onizlemeHazir(s.ilk()); }));
}

// Decoded previews are kept within a byte budget, the oldest going first: scrolled from
// the bottom to the top of 40 rows of 200 × 200 previews (160 KB each decoded) under a
// 2 MB budget, what is kept never passes it, and the rows in sight at the top show theirs.
TEST(IletisimEkrani, OnizlemeBellegiSinirli) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  constexpr int kSayi = 40;
  onizlemeliGidenler(o, kSayi, QStringLiteral("b"), QSize(200, 200), qRgb(30, 160, 90));
  constexpr qint64 kSinir = 2 * 1024 * 1024;
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.onizlemeBelleginiSinirla(kSinir);
  e.resize(420, 600);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == std::size_t(kSayi); }));
  olaylariIsle(200);
  QScrollBar *c = e.liste()->verticalScrollBar();
  const int h = e.liste()->viewport()->height();
  qint64 enCok = 0;
  while (c->value() > 0) {
    c->setValue(c->value() - h / 5);
    olaylariIsle(20);
    enCok = std::max(enCok, e.onizlemeBaytlari());
  }
  olaylariIsle(200);
  // Enough went through for the budget to matter.
  EXPECT_GT(enCok, kSinir / 2);
  EXPECT_LE(enCok, kSinir);
  const QModelIndex ust = e.liste()->indexAt(QPoint(4, 4));
  ASSERT_TRUE(ust.isValid());
  for (int r = ust.row(); r < e.model()->rowCount() && e.liste()->visualRect(e.model()->index(r)).top() < h; ++r)
    for (const IletisimKaydi &k : e.model()->satir(r).kayitlar) {
      if (!k.onizleme.isEmpty()) {
        EXPECT_TRUE(bekleKadar([&] { return e.onizlemeHazir(k); })) << k.id.toStdString();
      }
    }
  EXPECT_LE(e.onizlemeBaytlari(), kSinir);
}

// A balloon's background (its gradient and shadow, kept per size, colour and theme) is
// made before any paint shows it, for the rows within two viewport heights above the
// view: those above the first view once the conversation is open, and those ahead of a
// scroll up. Older bursts of one to nine items, in three states, give balloons of sizes
// and colours that the newest rows (single delivered items) do not have.
TEST(IletisimEkrani, BalonSuslariGorunmedenHazir) {
  QPixmapCache::clear();
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  const qint64 t0 = 1'750'000'000'000;
  const QString durumlar[] = {QStringLiteral("bekliyor"), QStringLiteral("indirildi"), QStringLiteral("ulasti")};
  qint64 t = t0;
  int n = 0;
  for (int tur = 0; tur < 4; ++tur)
    for (int adet = 1; adet <= 9; ++adet) {
      t += 900'000;
      for (int i = 0; i < adet; ++i)
        o.kayit(QStringLiteral("e%1").arg(n++, 3, 10, QLatin1Char('0')), QStringLiteral("P1"),
                adet % 2 ? QStringLiteral("gelen") : QStringLiteral("giden"), durumlar[(adet + tur) % 3], t + i * 1000);
    }
  for (int i = 0; i < 2; ++i)
    o.kayit(QStringLiteral("y%1").arg(i), QStringLiteral("P1"), QStringLiteral("giden"), QStringLiteral("ulasti"),
            t + 900'000 * (i + 1));
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 600);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == std::size_t(n + 2); }));
  olaylariIsle(300);
  QListView *l = e.liste();
  auto *cizici = qobject_cast<IletisimBalonCizici *>(l->itemDelegate());
  ASSERT_NE(cizici, nullptr);
  const int h = l->viewport()->height();
  const qreal dpr = l->viewport()->devicePixelRatioF();
  // The rows whose tops lie `ust` to `alt` viewport heights above the view's top.
  const auto yukaridakiler = [&](double ust, double alt) {
    std::vector<int> satirlar;
    for (int r = 0; r < e.model()->rowCount(); ++r) {
      const QRect a = l->visualRect(e.model()->index(r));
      if (a.bottom() < -alt * h && a.top() >= -ust * h)
        satirlar.push_back(r);
    }
    return satirlar;
  };
  const auto eksikler = [&](const std::vector<int> &satirlar) {
    int eksik = 0;
    for (int r : satirlar)
      eksik += cizici->eksikBalonSusu(r, l->visualRect(e.model()->index(r)).width(), l->palette(), dpr).has_value();
    return eksik;
  };
  const std::vector<int> ilkUstler = yukaridakiler(2, 0);
  ASSERT_GE(ilkUstler.size(), 3u);
  // Some of them are of a height no row in sight has: a background the first view did
  // not make.
  QSet<int> gorunenBoylar;
  for (int r = 0; r < e.model()->rowCount(); ++r)
    if (const QRect a = l->visualRect(e.model()->index(r)); a.bottom() >= 0 && a.top() < h)
      gorunenBoylar.insert(a.height());
  ASSERT_TRUE(std::any_of(ilkUstler.begin(), ilkUstler.end(),
                          [&](int r) { return !gorunenBoylar.contains(l->visualRect(e.model()->index(r)).height()); }));
  EXPECT_EQ(eksikler(ilkUstler), 0);
  // Far above, nothing was made yet: the test's balloons do differ.
  const std::vector<int> uzaktakiler = yukaridakiler(8, 4);
  ASSERT_FALSE(uzaktakiler.empty());
  EXPECT_GT(eksikler(uzaktakiler), 0);
  // Three viewports up, a fifth of one at a time: what lies one to two heights above is made.
  QScrollBar *c = l->verticalScrollBar();
  for (int i = 0; i < 15; ++i) {
    c->setValue(c->value() - h / 5);
    olaylariIsle(20);
  }
  const std::vector<int> ondekiler = yukaridakiler(2, 1);
  ASSERT_FALSE(ondekiler.empty());
  EXPECT_TRUE(bekleKadar([&] { return eksikler(ondekiler) == 0; }));
}

// The balloons' buttons paint themselves from pictures kept per look, with no style sheet
// of their own: two buttons of one look share one picture, the round download button
// is filled with the status green; Enter presses a focused button.
TEST(IletisimEkrani, BalonDugmeleriKendiResimleriyle) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  const qint64 t0 = 1'750'000'000'000;
  o.kayit(QStringLiteral("r1"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("bekliyor"), t0);
  o.kayit(QStringLiteral("r2"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("bekliyor"),
          t0 + 400'000);
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 900);
  e.show();
  const auto dugme = [&](const char *ad) {
    IletisimBalonDugmesi *b = nullptr;
    EXPECT_TRUE(bekleKadar([&] {
      b = qobject_cast<IletisimBalonDugmesi *>(e.findChild<QPushButton *>(QString::fromLatin1(ad)));
      return b && b->isVisible();
    })) << ad;
    return b;
  };
  IletisimBalonDugmesi *i1 = dugme("indir|r1"), *i2 = dugme("indir|r2"), *r1 = dugme("reddet|r1");
  ASSERT_TRUE(i1 && i2 && r1);
  for (IletisimBalonDugmesi *b : {i1, i2, r1})
    EXPECT_TRUE(b->styleSheet().isEmpty()) << b->objectName().toStdString();
  EXPECT_EQ(i1->resim().cacheKey(), i2->resim().cacheKey());
  EXPECT_NE(i1->resim().cacheKey(), r1->resim().cacheKey());
  const QImage resim = i1->resim().toImage();
  EXPECT_EQ(resim.pixel(6, resim.height() / 2), QColor::fromRgba(balon_renk::yesil).rgba());
  QSignalSpy basildi(i1, &QAbstractButton::clicked);
  i1->setFocus();
  QTest::keyClick(i1, Qt::Key_Return);
  EXPECT_TRUE(bekleKadar([&] { return basildi.count() == 1; }));
  // A button handed another round kind shows its colour at once, its text unchanged.
  i2->setTur(BalonDugmesi::reddet);
  olaylariIsle(50);
  const QPoint yer = i2->mapTo(e.window(), QPoint(6, i2->height() / 2));
  const QImage ekran = e.screen()->grabWindow(e.window()->winId(), yer.x(), yer.y(), 1, 1).toImage();
  EXPECT_EQ(ekran.pixel(0, 0), QColor::fromRgba(balon_renk::kirmizi).rgba());
}

// A scroll paints only the strip that came into sight (cells outside it are skipped):
// what the window shows after many small steps is what a whole repaint draws.
TEST(IletisimEkrani, KaydirmaSeritleriButunBoyamaylaAyni) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  const qint64 t0 = 1'750'000'000'000;
  // Bursts of nine items, every third row of cells a strip boundary somewhere.
  for (int i = 0; i < 45; ++i)
    o.kayit(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("P1"),
            (i / 9) % 2 ? QStringLiteral("gelen") : QStringLiteral("giden"), QStringLiteral("ulasti"),
            t0 + (i / 9) * 900'000 + (i % 9) * 1000);
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 700);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == 45u; }));
  olaylariIsle(100);
  QWidget *vp = e.liste()->viewport();
  auto goruntu = [&] {
    const QPoint yer = vp->mapTo(e.window(), QPoint(0, 0));
    return e.screen()->grabWindow(e.window()->winId(), yer.x(), yer.y(), vp->width(), vp->height()).toImage();
  };
  QScrollBar *c = e.liste()->verticalScrollBar();
  for (int i = 0; i < 30; ++i) {
    c->setValue(c->value() - 7);
    olaylariIsle(5);
  }
  const QImage adimlarla = goruntu();
  vp->repaint();
  olaylariIsle(20);
  const QImage butun = goruntu();
  ASSERT_FALSE(butun.isNull());
  ASSERT_EQ(adimlarla.size(), butun.size());
  // Antialiased edges cut at a strip's border may differ by a shade; a cell left out
  // differs over its whole area.
  int farkli = 0;
  for (int y = 0; y < butun.height(); ++y)
    for (int x = 0; x < butun.width(); ++x) {
      const QRgb a = adimlarla.pixel(x, y), b = butun.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24)
        ++farkli;
    }
  EXPECT_LT(farkli, 200);
}

// A preview cell is painted from a kept copy with rounded corners, on the screen one that
// the workers made with the preview. At twice the pixels,
// whether through the picture's ratio or through a QWidget::render painter's scale, it
// matches the cell drawn straight under the painter's own 2× scale (which the kept copy
// does not serve), corners included; a second paint gives the same pixels.
TEST(IletisimEkrani, OnizlemeHucresiYuvarlakKopyasindan) {
  Ortam o;
  o.cihaz(QStringLiteral("P1"), QStringLiteral("Masa"), QStringLiteral("veli"), true);
  QImage kaynak(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < kaynak.height(); ++y)
    for (int x = 0; x < kaynak.width(); ++x)
      kaynak.setPixel(x, y, qRgb(200 + x, 20 + y * 2, 40));
  QByteArray jpeg;
  QBuffer tampon(&jpeg);
  tampon.open(QIODevice::WriteOnly);
  kaynak.save(&tampon, "JPEG", 90);
  const qint64 t0 = 1'750'000'000'000;
  for (int i = 0; i < 3; ++i) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(t0 + i * 1000);
    const QString id = QStringLiteral("o%1").arg(i);
    auto k = IletisimKayitlariCompanion::insert(id, QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("g"),
                                                QStringLiteral("oge"), QStringLiteral("bekliyor"), t, t);
    k.dosyaAdi = id + QStringLiteral(".jpg");
    k.onizleme = QString::fromLatin1(jpeg.toBase64());
    tamamla(o.vt.iletisim().iletisimKaydet(k));
  }
  IletisimEkrani e(o.vt, QStringLiteral("P1"), {});
  e.resize(420, 700);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == 3u && e.model()->rowCount() == 2; }));
  QListView *l = e.liste();
  auto *cizici = qobject_cast<IletisimBalonCizici *>(l->itemDelegate());
  ASSERT_NE(cizici, nullptr);
  const QModelIndex satir = e.model()->index(1);
  QStyleOptionViewItem secenek;
  secenek.initFrom(l->viewport());
  secenek.rect = QRect(QPoint(0, 0), l->visualRect(satir).size());
  const BalonYerlesimi y = cizici->yerlesim(1, secenek.rect.width());
  ASSERT_EQ(y.hucreler.size(), 3);
  enum Yol {
    oranla,
    olcekle,
    cizerek
  };
  auto boya = [&](Yol yol) {
    QImage r(secenek.rect.size() * 2, QImage::Format_ARGB32_Premultiplied);
    r.fill(Qt::black);
    if (yol == oranla)
      r.setDevicePixelRatio(2);
    QPainter p(&r);
    if (yol == cizerek) {
      p.scale(2, 2);
      p.fillRect(secenek.rect, secenek.palette.window());
      cizici->paint(&p, secenek, satir);
    } else {
      QWidget kap;
      kap.setPalette(secenek.palette);
      kap.setAutoFillBackground(true);
      kap.resize(secenek.rect.size());
      if (yol == olcekle)
        p.scale(2, 2);
      // The widget's own paint: the row painted through the delegate into `kap`'s place.
      struct Satir : QWidget {
        std::function<void(QPainter &)> ciz;
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *) override {
          QPainter q(this);
          ciz(q);
        }
      } satirKutusu(&kap);
      satirKutusu.resize(kap.size());
      satirKutusu.ciz = [&](QPainter &q) { cizici->paint(&q, secenek, satir); };
      kap.render(&p);
    }
    p.end();
    r.setDevicePixelRatio(1);
    return r;
  };
  // On the screen, the cells come from the copies the workers rounded with the previews.
  QWidget *vp = l->viewport();
  const QPoint ekranda = vp->mapTo(e.window(), l->visualRect(satir).topLeft() + y.hucreler[0].center());
  ASSERT_TRUE(bekleKadar([&] {
    const QColor c =
        e.screen()->grabWindow(e.window()->winId(), ekranda.x(), ekranda.y(), 1, 1).toImage().pixelColor(0, 0);
    return c.red() > 150 && c.green() < 120;
  })) << "the preview was never painted";
  EXPECT_EQ(cizici->arayuzdeYuvarlanan(), 0);
  const QImage duz = boya(cizerek);
  for (Yol yol : {oranla, olcekle}) {
    SCOPED_TRACE(yol);
    const QImage kopyadan = boya(yol);
    EXPECT_EQ(kopyadan, boya(yol));
    for (const QRect &h : y.hucreler) {
      const QRect alan(h.topLeft() * 2, h.size() * 2);
      int farkli = 0, enBuyuk = 0;
      for (int yy = alan.top(); yy <= alan.bottom(); ++yy)
        for (int xx = alan.left(); xx <= alan.right(); ++xx) {
          const QRgb a = kopyadan.pixel(xx, yy), b = duz.pixel(xx, yy);
          const int f =
              std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
          enBuyuk = std::max(enBuyuk, f);
          farkli += f > 2;
        }
      // Only antialiased corner pixels may round one way or the other.
      EXPECT_LE(enBuyuk, 8) << h.x();
      EXPECT_LT(farkli, 40) << h.x();
    }
  }
  // Twice the pixels, either way, were rounded here once per cell.
  EXPECT_EQ(cizici->arayuzdeYuvarlanan(), 3);
}

TEST(IletisimEkrani, OzCihazGrupKurmaSunmaz) {
  Ortam o;
  o.cihaz(QStringLiteral("K1"), QStringLiteral("Dizüstü"), {}, true, 0);
  IletisimEkrani e(o.vt, QStringLiteral("K1"), {});
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.baslik() == QStringLiteral("Dizüstü"); }));
  EXPECT_FALSE(e.findChild<QToolButton *>(QStringLiteral("iletisim_grup_kur"))->isVisible());
  EXPECT_TRUE(e.findChild<QToolButton *>(QStringLiteral("iletisim_cihaz_klasoru"))->isVisible());
}

TEST(IletisimEkrani, GrupBildirimleri) {
  Ortam o;
  IletisimEkrani e(o.vt, {}, QStringLiteral("G1"));
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.bildirim() == _t("grup_yok"); }));
  EXPECT_EQ(e.baslik(), _t("grup_baslik"));
  EXPECT_EQ(baslikRengi(e), e.palette().color(QPalette::Window)); // no backdrop
  EXPECT_FALSE(e.findChild<QToolButton *>(QStringLiteral("iletisim_uyeler"))->isEnabled());
  EXPECT_EQ(e.findChild<QLabel *>(QStringLiteral("iletisim_bos"))->text(), _t("grup_bos"));
  o.grup(QStringLiteral("G1"), QStringLiteral("bekliyor"));
  ASSERT_TRUE(bekleKadar([&] { return e.bildirim() == _t("grup_bekliyor_bilgi"); }));
  EXPECT_EQ(e.baslik(), QStringLiteral("Aile"));
  EXPECT_TRUE(e.findChild<QToolButton *>(QStringLiteral("iletisim_uyeler"))->isEnabled());
  o.grup(QStringLiteral("G1"), QStringLiteral("kapali"));
  ASSERT_TRUE(bekleKadar([&] { return e.bildirim() == _t("grup_kapali_bilgi"); }));
  o.grup(QStringLiteral("G1"), QStringLiteral("cikarildi"));
  ASSERT_TRUE(bekleKadar([&] { return e.bildirim() == _t("grup_cikarildi_bilgi"); }));
  // Active: the composer's place, held by the not-started notice while there is no service.
  o.grup(QStringLiteral("G1"), QStringLiteral("aktif"));
  ASSERT_TRUE(bekleKadar([&] { return e.bildirim() == _t("iletisim_hazir_degil"); }));
  tamamla(o.vt.iletisim().grupSil(QStringLiteral("G1")));
  ASSERT_TRUE(bekleKadar([&] { return e.bildirim() == _t("grup_yok"); }));
  EXPECT_EQ(e.baslik(), _t("grup_baslik"));
}

} // namespace

#include "servisler/iletisim/iletisim_ortami.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QMenu>
#include <QTest>

namespace {

// The conversation service over its real database, as the one process instance.
struct ServisOrtami {
  kavilo::test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/m.json")};
  SahteSaat sahte{1'750'000'000'000};
  SaatKapsami kapsam{sahte};
  QHash<QString, kavilo::test::BellekIletisimYolu *> ag;
  kavilo::test::IletisimCihazi a{QStringLiteral("A"), &ag};
  ServisOrtami() {
    tamamla(AppL10n::baslat(depo));
    CihazSonAcilma::testIcinSifirla();
    CihazSonAcilma::depoAyarla(&depo);
    a.esle(QStringLiteral("B"));
    tamamla(a.servis.baslat());
    IletisimServisi::ornekAyarla(&a.servis);
  }
  ~ServisOrtami() {
    IletisimServisi::ornekAyarla(nullptr);
    CihazSonAcilma::depoAyarla(nullptr);
    CihazSonAcilma::testIcinSifirla();
  }
  int okunmamis() {
    int n = 0;
    for (const IletisimKaydi &k : a.hepsi())
      if (k.yon == u"gelen" && k.zaman.toMSecsSinceEpoch() > a.servis.okunduMs(QStringLiteral("B")))
        ++n;
    return n;
  }
};

TEST(IletisimEkraniServisle, OkunduYalnizGorunurVeEtkinkenIlerler) {
  ServisOrtami o;
  ASSERT_TRUE(o.a.servis.okunduYukluMu());
  QWidget pencere;
  pencere.resize(420, 640);
  auto *e = new IletisimEkrani(o.a.db, QStringLiteral("B"), {}, &pencere);
  e->resize(420, 640);
  // The window is not shown (in the tray): a delivery marks nothing.
  o.sahte.ilerlet(1000);
  o.a.kayit(QStringLiteral("r1"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  ASSERT_TRUE(bekleKadar([&] { return e->kayitlar().size() == 1; }));
  olaylariIsle(50);
  EXPECT_EQ(o.okunmamis(), 1);
  // Paired and started: the composer, no notice.
  EXPECT_TRUE(e->bildirim().isEmpty());
  // Shown and active: marked read.
  o.sahte.ilerlet(1000);
  pencere.show();
  pencere.activateWindow();
  QApplication::setActiveWindow(&pencere);
  ASSERT_TRUE(bekleKadar([&] { return o.okunmamis() == 0; }));
}

// The title menu blocks the peer, or reports it with a reason from the dialog (the five
// in order) and blocks it; a dialog closed without a reason does nothing. Each says so
// in a short notice.
TEST(IletisimEkraniServisle, BaslikMenusuEngellerVeSikayetEder) {
  ServisOrtami o;
  EngelServisi::ornekAyarla(&o.a.engel);
  o.a.kayit(QStringLiteral("r1"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  IletisimEkrani e(o.a.db, QStringLiteral("B"), {});
  e.resize(420, 640);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == 1; }));
  auto *menu = e.findChild<QMenu *>(QStringLiteral("iletisim_menu_listesi"));
  ASSERT_TRUE(menu);
  const auto eylem = [&](const char *ad) { return menu->findChild<QAction *>(QString::fromLatin1(ad)); };
  const auto not_ = [&] {
    const KisaBildirim *k = KisaBildirim::gorunen(&e);
    return k ? k->text() : QString();
  };
  ASSERT_TRUE(eylem("engelle") && eylem("bildir"));
  eylem("engelle")->trigger();
  ASSERT_TRUE(bekleKadar([&] { return o.a.engel.engelliMi(QStringLiteral("B")); }));
  EXPECT_TRUE(bekleKadar([&] { return not_() == _t("iletisim_engellendi"); })) << not_().toStdString();
  tamamla(o.a.engel.engeliKaldir(QStringLiteral("B")));

  const auto dialog = [&] {
    QDialog *d = nullptr;
    EXPECT_TRUE(bekleKadar([&] {
      d = e.window()->findChild<QDialog *>(QStringLiteral("iletisim_bildir_dialogu"));
      return d && d->isVisible();
    }));
    return d;
  };
  // Closed without a reason: nothing sent, nothing blocked.
  eylem("bildir")->trigger();
  QDialog *d = dialog();
  ASSERT_TRUE(d);
  QStringList sebepler;
  for (const QString &kod : EngelServisi::sebepler()) {
    auto *b = d->findChild<QPushButton *>(QStringLiteral("sebep_") + kod);
    ASSERT_TRUE(b) << kod.toStdString();
    EXPECT_EQ(b->text(), AppL10n::t(QStringLiteral("iletisim_sebep_") + kod));
    sebepler << kod;
  }
  EXPECT_EQ(sebepler, (QStringList{QStringLiteral("istenmeyen"), QStringLiteral("taciz"), QStringLiteral("yasa_disi"),
                                   QStringLiteral("spam"), QStringLiteral("diger")}));
  d->reject();
  olaylariIsle(100);
  EXPECT_TRUE(o.a.yol.sikayetler.empty());
  EXPECT_FALSE(o.a.engel.engelliMi(QStringLiteral("B")));
  // A reason: the complaint with the incoming record as evidence, and the block.
  eylem("bildir")->trigger();
  d = dialog();
  ASSERT_TRUE(d);
  QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("sebep_spam")), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return o.a.yol.sikayetler.size() == 1; }));
  const QJsonObject sikayet = o.a.yol.sikayetler.front();
  EXPECT_EQ(sikayet.value(QStringLiteral("sebep")).toString(), QStringLiteral("spam"));
  EXPECT_EQ(sikayet.value(QStringLiteral("hedefCihazId")).toString(), QStringLiteral("B"));
  EXPECT_EQ(sikayet.value(QStringLiteral("ogeler")).toArray().size(), 1);
  ASSERT_TRUE(bekleKadar([&] { return o.a.engel.engelliMi(QStringLiteral("B")); }));
  EXPECT_TRUE(bekleKadar([&] { return not_() == _t("iletisim_bildirildi"); })) << not_().toStdString();
  EngelServisi::ornekAyarla(nullptr);
}

TEST(IletisimEkraniServisle, IndirDugmesiKaydiIndirmeyeIsaretler) {
  ServisOrtami o;
  o.a.kayit(QStringLiteral("r1"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  IletisimEkrani e(o.a.db, QStringLiteral("B"), {});
  e.resize(420, 640);
  e.show();
  QPushButton *indir = nullptr;
  ASSERT_TRUE(bekleKadar([&] {
    indir = e.findChild<QPushButton *>(QStringLiteral("indir|r1"));
    return indir && indir->isVisible();
  }));
  QTest::mouseClick(indir, Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] {
    const auto k = o.a.oku(QStringLiteral("r1"));
    return k && k->indirIstendi;
  }));
  // The balloon gives way to the ring: no download button any more.
  ASSERT_TRUE(bekleKadar([&] {
    auto *b = e.findChild<QPushButton *>(QStringLiteral("indir|r1"));
    return !b || !b->isVisible();
  }));
}

// The album and pairing balloons' buttons answer through the service: an accepted
// invitation tells the owner; a pairing acceptance whose answer cannot go out keeps the
// request waiting and says so; a refusal closes it.
TEST(IletisimEkraniServisle, AlbumVeEslesmeDugmeleri) {
  ServisOrtami o;
  o.a.kayit(QStringLiteral("d1"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"),
            QStringLiteral("album"));
  GelenEslesmeIstegi istek;
  istek.eslesmeId = QStringLiteral("e1");
  istek.gonderenCihazId = QStringLiteral("B");
  istek.kategori = QStringLiteral("aile");
  ASSERT_TRUE(tamamla(o.a.servis.eslesmeIstegiKaydet(istek, QStringLiteral("Bora"))));
  int kabulDenemesi = 0;
  o.a.servis.eslesmeIstegiKabul = [&](GelenEslesmeIstegi, QString) -> QCoro::Task<bool> {
    ++kabulDenemesi;
    co_return false; // the server is out of reach
  };
  QStringList retler;
  o.a.servis.eslesmeReddet = [&](QString id) { retler << id; };
  IletisimEkrani e(o.a.db, QStringLiteral("B"), {});
  e.resize(420, 900);
  e.show();
  const auto tikla = [&](const QString &ad) {
    QPushButton *b = nullptr;
    const bool var = bekleKadar([&] {
      b = e.findChild<QPushButton *>(ad);
      return b && b->isVisible() && b->isEnabled();
    });
    EXPECT_TRUE(var) << ad.toStdString();
    if (var)
      QTest::mouseClick(b, Qt::LeftButton);
  };
  // Screen readers read each balloon's lines and its status from the list's rows (the
  // row's accessible name), as the balloon paints them; they follow its answers.
  auto *liste = e.findChild<QListView *>();
  ASSERT_TRUE(liste);
  const auto okunan = [&](const QString &kayit) -> QString {
    QAccessibleInterface *l = QAccessible::queryAccessibleInterface(liste);
    if (!l)
      return {};
    const int satir = [&] {
      for (int i = 0; i < e.model()->rowCount(); ++i)
        if (!e.model()->satir(i).kayitlar.empty() && e.model()->satir(i).ilk().id == kayit)
          return i;
      return -1;
    }();
    QAccessibleInterface *h = satir < 0 ? nullptr : l->child(satir);
    return h ? h->text(QAccessible::Name) : QString();
  };
  ASSERT_TRUE(bekleKadar([&] { return okunan(QStringLiteral("eslesme_e1")).contains(u"Bora"); }));
  // The balloons' buttons are in the screen's accessibility tree too (a list's own tree
  // holds its rows only), each named by its action.
  const std::function<int(QAccessibleInterface *, const QString &)> erisimde = [&](QAccessibleInterface *a,
                                                                                   const QString &ad) {
    if (!a)
      return 0;
    int n = a->role() == QAccessible::Button && a->text(QAccessible::Name) == ad && !a->state().invisible ? 1 : 0;
    for (int i = 0; i < a->childCount(); ++i)
      n += erisimde(a->child(i), ad);
    return n;
  };
  QAccessibleInterface *ekran = QAccessible::queryAccessibleInterface(&e);
  for (const char *ad : {"iletisim_engelle", "iletisim_reddet", "iletisim_eslesme_kabul"})
    EXPECT_TRUE(bekleKadar([&] { return erisimde(ekran, _t(ad)) >= 1; })) << ad;
  EXPECT_EQ(erisimde(ekran, _t("iletisim_engelle")), 1);
  EXPECT_EQ(okunan(QStringLiteral("eslesme_e1")).split(u'\n').front(), _t("iletisim_eslesme_baslik"));
  EXPECT_FALSE(okunan(QStringLiteral("eslesme_e1")).contains(_t("iletisim_durum_reddedildi")));
  EXPECT_FALSE(okunan(QStringLiteral("d1")).contains(_t("iletisim_album_kabul_edildi")));
  tikla(QStringLiteral("album_kabul|d1"));
  ASSERT_TRUE(bekleKadar([&] { return o.a.durum(QStringLiteral("d1")) == "indirildi"; }));
  EXPECT_TRUE(bekleKadar([&] { return okunan(QStringLiteral("d1")).endsWith(_t("iletisim_album_kabul_edildi")); }))
      << okunan(QStringLiteral("d1")).toStdString();
  const auto yanitlar = o.a.yol.asamalar(QStringLiteral("iletisim_album_yanit"), QStringLiteral("B"));
  ASSERT_EQ(yanitlar.size(), 1u);
  EXPECT_EQ(yanitlar[0].value(QStringLiteral("kabul")), QJsonValue(true));

  tikla(QStringLiteral("eslesme_kabul|eslesme_e1"));
  ASSERT_TRUE(bekleKadar([&] { return kabulDenemesi == 1; }));
  olaylariIsle(100);
  EXPECT_EQ(o.a.durum(QStringLiteral("eslesme_e1")), "bekliyor");
  tikla(QStringLiteral("eslesme_reddet|eslesme_e1"));
  ASSERT_TRUE(bekleKadar([&] { return !retler.isEmpty(); }));
  EXPECT_EQ(o.a.durum(QStringLiteral("eslesme_e1")), "reddedildi");
  EXPECT_EQ(retler, QStringList{QStringLiteral("e1")});
  EXPECT_TRUE(bekleKadar([&] {
    return okunan(QStringLiteral("eslesme_e1")).endsWith(_t("iletisim_durum_reddedildi"));
  })) << okunan(QStringLiteral("eslesme_e1")).toStdString();
}

} // namespace
