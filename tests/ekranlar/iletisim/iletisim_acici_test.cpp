// The ways into a conversation from below it: without the opener the device menu has
// no conversation entry and a call does nothing; with it the menu offers the entry and
// the call reaches the opener with the device or the group.

#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/iletisim_acici.h"

#include "destek/test_ortami.h"
#include "veritabani/veritabani.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

bool _sohbetGirdisiVar(const std::optional<Cihaz> &c) {
  for (const AltSayfaGirdisi &g : cihazMenusuGirdileri(c))
    if (g.sonuc == u"iletisim")
      return true;
  return false;
}

TEST(IletisimAcici, YokkenHicbirSeyYapmazVarkenCihazVeGrupUlasir) {
  GeciciEv ev;
  Veritabani vt;
  iletisimAciciKur({});
  EXPECT_FALSE(iletisimAciciVar());
  EXPECT_FALSE(_sohbetGirdisiVar(std::nullopt));
  iletisimAc(nullptr, vt, QStringLiteral("P1")); // logged once, nothing else

  QStringList acilan;
  iletisimAciciKur(
      [&](QWidget *, Veritabani &, QString cihazId, QString kumeId) { acilan << cihazId + u'|' + kumeId; });
  EXPECT_TRUE(_sohbetGirdisiVar(std::nullopt));
  Cihaz c;
  c.cihazId = QStringLiteral("P1");
  EXPECT_TRUE(_sohbetGirdisiVar(c));
  iletisimAc(nullptr, vt, QStringLiteral("P1"));
  iletisimAc(nullptr, vt, {}, QStringLiteral("G1"));
  EXPECT_EQ(acilan, (QStringList{QStringLiteral("P1|"), QStringLiteral("|G1")}));
  iletisimAciciKur({});
}

} // namespace
