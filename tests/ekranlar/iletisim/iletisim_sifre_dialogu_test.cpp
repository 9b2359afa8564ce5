// The pairing password dialog: a wrong password leaves 4 tries and keeps the text, the
// right one (spaces around it too) accepts, five wrong ones close it refused, cancel
// refuses, no password needs no dialog; the field hides what is typed and is cleared.

#include "ekranlar/iletisim/iletisim_sifre_dialogu.h"

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/internet_eslesme_servisi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct Metinler {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/m.json")};
  Metinler() { tamamla(AppL10n::baslat(depo)); }
};

const QString kGonderen = QStringLiteral("GONDEREN1");

QString _ozet() { return *InternetEslesmeServisi::sifreOzeti(kGonderen, QStringLiteral("parola")); }

void _yaz(EslesmeSifreDialogu &d, const QString &metin) {
  d.alan()->setText(metin);
  QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("eslesme_sifre_kabul")), Qt::LeftButton);
}

TEST(EslesmeSifreDialogu, YanlisDogruBesYanlisIptal) {
  Metinler m;
  {
    EslesmeSifreDialogu d(kGonderen, _ozet());
    EXPECT_EQ(d.alan()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.alan()->inputMethodHints() & Qt::ImhSensitiveData);
    d.show();
    _yaz(d, QStringLiteral("4"));
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.hataMetni(),
              AppL10n::t(QStringLiteral("eslesme_sifre_yanlis"), {{QStringLiteral("n"), QStringLiteral("4")}}));
    EXPECT_EQ(d.alan()->text(), QStringLiteral("4")) << "the typed text stays";
    _yaz(d, QStringLiteral(" parola "));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.alan()->text().isEmpty()) << "cleared at close";
  }
  {
    EslesmeSifreDialogu d(kGonderen, _ozet());
    d.show();
    for (int i = 0; i < 4; ++i)
      _yaz(d, QStringLiteral("yanlis"));
    EXPECT_TRUE(d.isVisible());
    _yaz(d, QStringLiteral("yanlis"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.yanlislar(), 5);
  }
  {
    EslesmeSifreDialogu d(kGonderen, _ozet());
    d.show();
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("eslesme_sifre_iptal")), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  // No password: true at once, no dialog.
  EXPECT_TRUE(tamamla(eslesmeSifresiDogrula(nullptr, kGonderen, {})));
}

} // namespace
