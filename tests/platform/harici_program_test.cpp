#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/harici_program.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <signal.h>

using namespace kavilo;
using D = ProgramSonucu::Durum;

TEST(HariciProgram, CiktiCikisKoduVeOrtam) {
  const auto s = test::tamamla(HariciProgram::calistir(
      "/bin/sh", {"-c", "printf 'dil=%s\\r\\nikinci\\n' \"$LC_ALL\"; echo uyari >&2; exit 3"}, 10000));
  EXPECT_EQ(s.durum, D::bitti);
  EXPECT_EQ(s.cikisKodu, 3);
  EXPECT_FALSE(s.basarili());
  EXPECT_EQ(s.cikti, "dil=C\r\nikinci\n");
  EXPECT_EQ(s.hataCiktisi, "uyari\n");

  const auto tamam = test::tamamla(HariciProgram::calistir("/bin/true", {}, 10000));
  EXPECT_TRUE(tamam.basarili());
}

TEST(HariciProgram, ArgumanlarKabugaGitmez) {
  const auto s = test::tamamla(HariciProgram::calistir("printf", {"%s|", "a b", "$HOME;echo x", "'\"", "*"}, 10000));
  ASSERT_TRUE(s.basarili()) << s.hata.toStdString();
  EXPECT_EQ(s.cikti, "a b|$HOME;echo x|'\"|*|");
}

TEST(HariciProgram, BaslatilamayanVeCokenProgram) {
  const auto yok = test::tamamla(HariciProgram::calistir("/yok/boyle-bir-program", {}, 10000));
  EXPECT_EQ(yok.durum, D::baslatilamadi);
  EXPECT_FALSE(yok.hata.isEmpty());

  const auto coken = test::tamamla(HariciProgram::calistir("/bin/sh", {"-c", "kill -9 $$"}, 10000));
  EXPECT_EQ(coken.durum, D::coktu);
}

TEST(HariciProgram, ZamanAsimindaOldurulur) {
  SahteSaat s;
  SaatKapsami kapsam(s);
  auto gorev = HariciProgram::calistir("/bin/sh", {"-c", "echo basladi; exec sleep 60"}, 4000);
  test::olaylariIsle(50);
  s.ilerlet(3999);
  test::olaylariIsle(50);
  EXPECT_FALSE(gorev.isReady());
  s.ilerlet(1);
  const auto sonuc = test::tamamla(std::move(gorev), 10000);
  EXPECT_EQ(sonuc.durum, D::zamanAsimi);
  EXPECT_FALSE(sonuc.basarili());
}

// What the caller gives is the whole of standard input (a read after it sees its end, so
// a prompt never waits), and the program has no terminal: it leads a session of its own.
TEST(HariciProgram, GirdiSonraDosyaSonuVeKendiOturumu) {
  const char *betik = "IFS= read -r a; echo \"a=$a\"; if read -r b; then echo fazla; else echo son; fi;"
                      " [ \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" ] && echo oturum;"
                      " ( : </dev/tty ) 2>/dev/null || echo terminalsiz";
  const auto s = test::tamamla(HariciProgram::calistir("/bin/sh", {"-c", betik}, 10000, "gizli söz\n"));
  ASSERT_TRUE(s.basarili()) << s.hata.toStdString() << s.hataCiktisi.toStdString();
  EXPECT_EQ(s.cikti, QByteArray("a=gizli söz\nson\noturum\nterminalsiz\n"));

  const auto bos = test::tamamla(HariciProgram::calistir("/bin/sh", {"-c", "cat; echo bitti"}, 10000));
  EXPECT_EQ(bos.cikti, "bitti\n");
}

// Lines as they come (a CR before the end of line dropped, the last one without an end
// of line too), the whole output still collected; a cancel kills the program at once,
// and a handle cancelled before the start keeps it from starting.
TEST(HariciProgram, SatirSatirIzlemeVeIptal) {
  QList<QByteArray> satirlar;
  ProgramIzleme iz;
  iz.satir = [&](const QByteArray &s) { satirlar << s; };
  const auto s = test::tamamla(HariciProgram::izleyerekCalistir(
      "/bin/sh", {"-c", "printf 'bir\\r\\n'; sleep 0.2; printf 'iki\\n\\nuc'"}, 10000, iz));
  ASSERT_TRUE(s.basarili()) << s.hata.toStdString();
  EXPECT_EQ(satirlar, (QList<QByteArray>{"bir", "iki", "", "uc"}));
  EXPECT_EQ(s.cikti, "bir\r\niki\n\nuc");

  ProgramIzleme iptalli;
  iptalli.iptal = std::make_shared<ProgramIptali>();
  auto ip = iptalli.iptal;
  iptalli.satir = [ip](const QByteArray &satir) {
    if (satir == "basladi")
      ip->iptalEt();
  };
  const auto kesilen = test::tamamla(
      HariciProgram::izleyerekCalistir("/bin/sh", {"-c", "echo basladi; exec sleep 60"}, 60000, iptalli), 20000);
  EXPECT_EQ(kesilen.durum, D::coktu);
  EXPECT_EQ(kesilen.hata, "iptal edildi");

  // already cancelled: not started at all
  const auto hic = test::tamamla(HariciProgram::izleyerekCalistir("/bin/sh", {"-c", "exit 0"}, 10000, iptalli));
  EXPECT_EQ(hic.durum, D::baslatilamadi);
  EXPECT_EQ(hic.hata, "iptal edildi");
}

namespace {

// The live (not yet dead) processes of process group `grup`, from /proc.
QStringList gruptakiCanlilar(qint64 grup) {
  QStringList l;
  for (const QString &ad : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile f(QStringLiteral("/proc/") + ad + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    const QByteArray stat = f.readAll();
    // "pid (comm) state ppid pgrp ..."; comm may hold spaces, so from the last ')'.
    const QList<QByteArray> alanlar = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (alanlar.size() > 2 && alanlar[2].toLongLong() == grup && alanlar[0] != "Z" && alanlar[0] != "X")
      l << ad;
  }
  return l;
}

} // namespace

// A time-out and a cancel kill the program's whole process group: a shell that started a
// child and waits for it leaves no process of its group behind.
TEST(HariciProgram, ZamanAsimiVeIptalGrubuOldurur) {
  for (const bool iptalle : {false, true}) {
    SCOPED_TRACE(iptalle ? "iptal" : "zaman aşımı");
    SahteSaat saat;
    SaatKapsami kapsam(saat);
    ProgramIzleme iz;
    iz.iptal = std::make_shared<ProgramIptali>();
    qint64 grup = 0;
    iz.satir = [&](const QByteArray &satir) { grup = satir.toLongLong(); };
    auto gorev = HariciProgram::izleyerekCalistir("/bin/sh", {"-c", "sleep 300 & echo $$; wait"}, 4000, iz);
    ASSERT_TRUE(test::bekleKadar([&] { return grup > 0 && gruptakiCanlilar(grup).size() == 2; }, 10000)) << grup;
    if (iptalle)
      iz.iptal->iptalEt();
    else
      saat.ilerlet(4000);
    const auto sonuc = test::tamamla(std::move(gorev), 10000);
    EXPECT_EQ(sonuc.durum, iptalle ? D::coktu : D::zamanAsimi);
    EXPECT_TRUE(test::bekleKadar([&] { return gruptakiCanlilar(grup).isEmpty(); }, 5000))
        << gruptakiCanlilar(grup).join(' ').toStdString();
    if (grup > 1)
      ::kill(-pid_t(grup), SIGKILL); // what a failed run left
  }
}
