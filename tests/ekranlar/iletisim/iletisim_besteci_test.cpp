// The composer: the 84 emoji byte for byte, repeated emoji joined into one message, the
// 64-unit bound, expressions in picking order, the strip's header and the received
// summary; on the real widget, one entry per path and the send button's state; a group
// send that reaches nobody.

#include "ekranlar/iletisim/iletisim_besteci.h"

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "servisler/grup/grup_cihazi.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"

#include <QFile>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QString _t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

TEST(IletisimBesteci, SeksenDortEmojiBaytBayt) {
  const QStringList &l = besteciEmojileri();
  ASSERT_EQ(l.size(), 84);
  EXPECT_EQ(
      l.join(QString()).toUtf8().toHex(),
      QByteArray(
          "f09f9880f09f9881f09f9882f09fa4a3f09f988af09f988df09fa5b0f09f9898f09f988ef09fa4a9f09fa5b3f09f9887f09f9982f09f"
          "9889f09f988bf09f989cf09fa497f09fa494f09f98b4f09f98a2f09f98adf09f98a1f09f98b1f09fa4afe29da4efb88ff09fa7a1f09f"
          "929bf09f929af09f9299f09f929cf09f96a4f09fa48df09f9296f09f9295f09f92afe29ca8e2ad90f09f8c9ff09f94a5f09f8e89f09f"
          "8e8af09f8e88f09f8e81f09f8e82f09f8db0e29895f09f8d95f09f8da6f09f8cb8f09f8cb9f09f8cbbf09f8cb7f09f8d80f09f8c88e2"
          "9880efb88ff09f8c99e29d84efb88ff09f8c8af09f8f96efb88fe29bb0efb88ff09f918df09f918ff09f998cf09fa49de29c8cefb88f"
          "f09f918cf09f92aaf09f998ff09f91b6f09f91a8e2808df09f91a9e2808df09f91a7f09f90b6f09f90b1e29c88efb88ff09f9a97f09f"
          "8fa0f09f93b7f09f8eb5e29abdf09f8f86f09f8e93f09f928df09f9191f09f958cf09f87b9f09f87b7"));
  EXPECT_EQ(l[24], QStringLiteral("\u2764\uFE0F"));
  EXPECT_EQ(l[69], QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
}

TEST(IletisimBesteci, SecimKurallari) {
  // 😀 three times fits and joins; a pick that would pass 64 units is refused.
  QStringList secilen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(emojiSigarMi(secilen, QStringLiteral("😀")));
    secilen << QStringLiteral("😀");
  }
  EXPECT_EQ(secilen.join(QString()), QStringLiteral("😀😀😀"));
  QStringList dolu;
  for (int i = 0; i < 32; ++i)
    dolu << QStringLiteral("😀"); // 64 units
  EXPECT_FALSE(emojiSigarMi(dolu, QStringLiteral("😀")));
  dolu.removeLast();
  EXPECT_TRUE(emojiSigarMi(dolu, QStringLiteral("😀")));
  EXPECT_FALSE(emojiSigarMi(dolu, QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")));

  QStringList ifadeler = ifadeDegistir({}, QStringLiteral("if_03"));
  ifadeler = ifadeDegistir(ifadeler, QStringLiteral("if_01"));
  EXPECT_EQ(ifadeler, (QStringList{QStringLiteral("if_03"), QStringLiteral("if_01")}));
  EXPECT_EQ(ifadeDegistir(ifadeler, QStringLiteral("if_03")), QStringList{QStringLiteral("if_01")});
  EXPECT_EQ(ifadeKodlari().size(), 24);
  EXPECT_EQ(ifadeKodlari().front(), QStringLiteral("if_01"));
  EXPECT_EQ(ifadeKodlari().back(), QStringLiteral("if_24"));

  EXPECT_EQ(seritBasligi(2, 2048, {QStringLiteral("😀"), QStringLiteral("😀")}, 1),
            QStringLiteral("2 ") + _t("iletisim_oge") + QStringLiteral(" · ") + boyutFormatla(2048) +
                QStringLiteral("  ·  😀😀  ·  1 ") + _t("iletisim_ifade_birak").toLower());
  EXPECT_EQ(seritBasligi(0, 0, {}, 0), QStringLiteral("0 ") + _t("iletisim_oge") + QStringLiteral(" · "));
}

TEST(IletisimBesteci, AlinanOzeti) {
  std::vector<IletisimKaydi> l(4);
  for (IletisimKaydi &k : l) {
    k.yon = QStringLiteral("gelen");
    k.tur = QStringLiteral("oge");
    k.durum = QStringLiteral("indirildi");
    k.boyut = 1000;
  }
  l[1].durum = QStringLiteral("bekliyor");
  l[2].yon = QStringLiteral("giden");
  l[3].tur = QStringLiteral("album");
  EXPECT_EQ(alinanOzeti(l), _t("iletisim_alinan") + QStringLiteral(": 1 · ") + boyutFormatla(1000));
  EXPECT_EQ(alinanOzeti({}), _t("iletisim_alinan") + QStringLiteral(": 0 · "));
}

TEST(IletisimBesteci, AyniYolBirKezVeGonderDugmesi) {
  GeciciEv ev;
  Veritabani vt;
  IletisimBesteci b(vt, QStringLiteral("E1"), {});
  QString bildirilen;
  b.bildir = [&](const QString &m) { bildirilen = m; };
  auto *gonder = b.findChild<QPushButton *>(QStringLiteral("besteci_gonder"));
  ASSERT_TRUE(gonder);
  EXPECT_FALSE(gonder->isEnabled());
  const QString yol = ev.yol() + QStringLiteral("/a.jpg");
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(1500, 'x'));
  f.close();
  b.dosyaEkle({yol, std::nullopt});
  b.dosyaEkle({yol, std::nullopt});
  EXPECT_EQ(b.dosyalar().size(), 1u);
  EXPECT_TRUE(gonder->isEnabled());
  EXPECT_TRUE(b.seritMetni().startsWith(QStringLiteral("1 ")));
  EXPECT_TRUE(b.seritMetni().contains(boyutFormatla(1500)));
  // A picked file deleted before the send counts 0 and stays.
  QFile::remove(yol);
  b.dosyaEkle({ev.yol() + QStringLiteral("/b.jpg"), std::nullopt});
  EXPECT_EQ(b.dosyalar().size(), 2u);
  EXPECT_TRUE(b.seritMetni().endsWith(QStringLiteral(" · ")));

  for (int i = 0; i < 32; ++i)
    ASSERT_TRUE(b.emojiEkle(QStringLiteral("😀")));
  EXPECT_FALSE(b.emojiEkle(QStringLiteral("😀")));
  EXPECT_EQ(bildirilen, _t("iletisim_emoji_sinir"));
  EXPECT_EQ(b.emojiler().size(), 32);

  // Panels: the same button closes, the other switches.
  b.panelDegistir(IletisimBesteci::Panel::emoji);
  b.panelDegistir(IletisimBesteci::Panel::emoji);
  EXPECT_EQ(b.panel(), IletisimBesteci::Panel::yok);
  b.panelDegistir(IletisimBesteci::Panel::emoji);
  b.panelDegistir(IletisimBesteci::Panel::ifade);
  EXPECT_EQ(b.panel(), IletisimBesteci::Panel::ifade);

  // Without a started conversation service a send clears the picks and reports it.
  tamamla(b.gonder());
  EXPECT_FALSE(b.dolu());
  EXPECT_EQ(bildirilen, _t("iletisim_gonderilemedi"));
}

// A group send goes step by step, and the last step says whether anyone was reached. The
// founder alone holds the group, its other member only invited: nobody is reached and the
// composer says so, once. With M1 holding the group as well, the same send reaches M1
// and says nothing.
TEST(IletisimBesteci, GrupGonderimiKimseyeUlasmazsaSoyler) {
  SahteSaat sahte;
  SaatKapsami kapsam{sahte};
  QHash<QString, BellekIletisimYolu *> ag;
  GrupCihazi f(kF, &ag), m1(kM1, &ag);
  f.esle(kM1);
  m1.esle(kF);
  const GrupAnahtari fA = sabitAnahtar(1), m1A = sabitAnahtar(2);
  f.tut(imzaliOrnek(ornekDurum(kKume, 1, {ornekUye(kF, QStringLiteral("kurucu"), fA)}, kF), fA), &fA);
  f.davetli(kM1);
  GrupServisi::ornekAyarla(&f.grup);
  IletisimBesteci b(f.db, QString(), kKume);
  b.show();
  QStringList bildirilen;
  b.bildir = [&](const QString &m) { bildirilen << m; };
  b.ifadeDokun(QStringLiteral("if_03"));
  ASSERT_TRUE(b.emojiEkle(QStringLiteral("😀")));
  tamamla(b.gonder());
  EXPECT_EQ(bildirilen, QStringList{_t("grup_alici_yok")});

  const ImzaliGrupDurumu v2 = imzaliOrnek(
      ornekDurum(kKume, 2, {ornekUye(kF, QStringLiteral("kurucu"), fA), ornekUye(kM1, QStringLiteral("uye"), m1A)}, kF),
      fA);
  f.tut(v2, &fA);
  m1.tut(v2, &m1A);
  bildirilen.clear();
  ASSERT_TRUE(b.emojiEkle(QStringLiteral("😀")));
  tamamla(b.gonder());
  EXPECT_TRUE(bildirilen.isEmpty()) << bildirilen.join(u'|').toStdString();
  const auto gidenler = tamamla(f.db.iletisim().kumeKonusmasiSonu(kKume, 10));
  EXPECT_TRUE(std::any_of(gidenler.begin(), gidenler.end(), [](const IletisimKaydi &k) {
    return k.esCihazId == kM1 && k.tur == u"emoji" && k.icerik == u"😀";
  }));
  GrupServisi::ornekAyarla(nullptr);
}

} // namespace
