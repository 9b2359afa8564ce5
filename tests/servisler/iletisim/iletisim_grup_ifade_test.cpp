// A group admin's forwarded reaction, received by the founder over real group and
// conversation services: the author is looked up for blocking under its device id and
// under each account it is known by (its member entry, its source row).

#include "servisler/grup/grup_cihazi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "veritabani/klasor_sorgulari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QJsonObject aktarilmisIfade(const QString &id) {
  return {{QStringLiteral("asama"), QStringLiteral("iletisim_ifade")},
          {QStringLiteral("id"), id},
          {QStringLiteral("grupId"), QStringLiteral("M2000001_1")},
          {QStringLiteral("kumeId"), kKume},
          {QStringLiteral("asil"), kM2},
          {QStringLiteral("tur"), QStringLiteral("ifade")},
          {QStringLiteral("icerik"), QStringLiteral("if_05")},
          {QStringLiteral("zaman"), qint64(1'700'000'000'000)}};
}

} // namespace

TEST_F(GrupAgi, AktarilanIfadeninYazariHesaplariylaEngellenir) {
  katil();
  // F knows M2's account only from its member entry and (from one case on) a source row.
  bool girdiVar = false;
  for (const GrupUyesi &u : f->uyeler())
    girdiVar |= u.cihazId == kM2 && u.kullaniciId == u"hesap-M2000001";
  ASSERT_TRUE(girdiVar);
  tamamla(f->db.klasorler().kaynakCihazKaydet(QStringLiteral("Masa"), kM2, QStringLiteral("uM2"),
                                              QStringLiteral("kaynak-M2")));
  const struct {
    const char *engelli; // blocked on F for this case
    bool saklanir;
  } durumlar[] = {
      {"", true},
      {"M2000001", false},
      {"hesap-M2000001", false},
      {"kaynak-M2", false},
      {"hesap-baska", true},
  };
  int i = 0;
  for (const auto &d : durumlar) {
    const QString engelli = QString::fromLatin1(d.engelli);
    if (!engelli.isEmpty()) {
      ASSERT_TRUE(tamamla(f->engel.engelle(engelli, QStringLiteral("x"))));
    }
    const QString id = QStringLiteral("M2000001_a%1_0").arg(++i);
    tamamla(f->servis.sinyalIsle(WebrtcSinyal{kM1, aktarilmisIfade(id)}));
    const std::optional<IletisimKaydi> k = tamamla(f->db.iletisim().iletisimKaydiGetir(id));
    EXPECT_EQ(k.has_value(), d.saklanir) << d.engelli;
    if (k) {
      EXPECT_EQ(k->esCihazId, kM2);
      EXPECT_EQ(k->kumeId, kKume);
    }
    if (!engelli.isEmpty()) {
      ASSERT_TRUE(tamamla(f->engel.engeliKaldir(engelli)));
    }
  }
  // A forwarded copy is never acknowledged, stored or not.
  for (const auto &[hedef, veri] : f->yol.gidenler)
    EXPECT_NE(veri.value(QStringLiteral("asama")).toString(), u"iletisim_alindi") << hedef.toStdString();
}
