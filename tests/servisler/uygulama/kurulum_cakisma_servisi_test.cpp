// The installation-conflict check against dpkg itself, pointed at a database folder of the
// test's own (a tiny status file, with and without the package, and the package's file
// list with and without this copy's executable), and the three-day rule on a fake clock.

#include "destek/test_ortami.h"

#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/uygulama/kurulum_cakisma_servisi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// A dpkg database folder: `kurulu` puts the package in the status file as installed;
// `dosyalar` is the package's file list.
struct DpkgKlasoru {
  QTemporaryDir k;
  DpkgKlasoru(bool kurulu, const QStringList &dosyalar) {
    QDir(k.path()).mkpath(QStringLiteral("info"));
    QDir(k.path()).mkpath(QStringLiteral("updates"));
    QFile durum(k.filePath(QStringLiteral("status")));
    EXPECT_TRUE(durum.open(QIODevice::WriteOnly));
    if (kurulu)
      durum.write("Package: kavilo\nStatus: install ok installed\nPriority: optional\nSection: misc\n"
                  "Installed-Size: 1\nMaintainer: Test <test@example.org>\nArchitecture: amd64\n"
                  "Version: 418\nDescription: test\n\n");
    QFile liste(k.filePath(QStringLiteral("info/kavilo.list")));
    EXPECT_TRUE(liste.open(QIODevice::WriteOnly));
    if (kurulu)
      liste.write((dosyalar.join(u'\n') + u'\n').toUtf8());
  }
};

const QString kKopya = QStringLiteral("/opt/kavilo-kopya/kavilo");
const QString kPaket = QStringLiteral("/usr/bin/kavilo");

} // namespace

TEST(KurulumCakisma, DpkgIleIkiKurulum) {
  struct Durum {
    const char *ad;
    bool kurulu;
    QString program;
    bool cakisma;
  };
  const Durum durumlar[] = {
      {"paket ve klasör kopyası", true, kKopya, true},
      {"paketin kendisi", true, kPaket, false},
      {"paket yok", false, kKopya, false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    DpkgKlasoru dpkg(d.kurulu, {QStringLiteral("/usr"), QStringLiteral("/usr/bin"), kPaket});
    EXPECT_EQ(test::tamamla(KurulumCakismaServisi::digerKurulumVarMi(d.program, dpkg.k.path())), d.cakisma);
  }
}

TEST(KurulumCakisma, UcGunKurali) {
  test::GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  TercihDeposu tercihler(ev.yol() + QStringLiteral("/tercihler.json"));
  DpkgKlasoru var(true, {kPaket});
  DpkgKlasoru yok(false, {});
  int sorulan = 0, gosterilen = 0;
  std::optional<bool> cevap = false;
  auto soru = [&]() -> QCoro::Task<std::optional<bool>> {
    ++sorulan;
    std::optional<bool> c = cevap;
    co_return c;
  };
  auto kontrol = [&](const QString &klasor) {
    test::tamamla(KurulumCakismaServisi::kontrolEt(tercihler, soru, [&] { ++gosterilen; }, kKopya, klasor));
  };
  // No package: asked of dpkg every time, nothing stored.
  kontrol(yok.k.path());
  EXPECT_EQ(sorulan, 0);
  EXPECT_FALSE(tercihler.tamsayi(KurulumCakismaServisi::kTercih));
  // "Later": quiet for three days.
  kontrol(var.k.path());
  EXPECT_EQ(sorulan, 1);
  EXPECT_EQ(tercihler.tamsayi(KurulumCakismaServisi::kTercih), saat.simdiMs());
  saat.ilerlet(KurulumCakismaServisi::kAraMs - 1);
  kontrol(var.k.path());
  EXPECT_EQ(sorulan, 1);
  saat.ilerlet(1);
  cevap = true;
  kontrol(var.k.path());
  EXPECT_EQ(sorulan, 2);
  EXPECT_EQ(gosterilen, 1);
  // Closed without an answer: stored all the same.
  saat.ilerlet(KurulumCakismaServisi::kAraMs);
  cevap.reset();
  kontrol(var.k.path());
  EXPECT_EQ(sorulan, 3);
  EXPECT_EQ(gosterilen, 1);
  // A stored time in the future (the clock set back): quiet until three days after it.
  const qint64 gelecek = saat.simdiMs() + 86'400'000;
  test::tamamla(tercihler.tamsayiYaz(KurulumCakismaServisi::kTercih, gelecek));
  saat.ilerlet(KurulumCakismaServisi::kAraMs + 86'400'000 - 1);
  kontrol(var.k.path());
  EXPECT_EQ(sorulan, 3);
  saat.ilerlet(1);
  kontrol(var.k.path());
  EXPECT_EQ(sorulan, 4);
}
