// The group service over real database files, preferences, secret-store files and
// conversation services, devices joined by the in-memory relay of the conversation tests
// (the road through kavilo-sunucu itself is the conversations' end-to-end test's), on a
// fake clock.

#include "servisler/grup/grup_cihazi.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

TEST_F(GrupAgi, DavetYanitVeDagitim) {
  const QJsonObject davet{{QStringLiteral("asama"), QStringLiteral("grup_davet")},
                          {QStringLiteral("id"), QStringLiteral("gd_x_1")},
                          {QStringLiteral("durum"), imzaliOrnek(v1, fA).toJson()}};
  // Twice: one record, two acknowledgements.
  m2->sinyal(kF, davet);
  m2->sinyal(kF, davet);
  EXPECT_EQ(m2->satirDurumu(), "bekliyor");
  EXPECT_EQ(m2->yol.asamalar("iletisim_alindi", kF).size(), 2u);
  const auto kayit = tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_x_1"));
  ASSERT_TRUE(kayit);
  EXPECT_EQ(kayit->durum, "bekliyor");
  EXPECT_TRUE(kayit->icerik.startsWith(R"({"kume":")" + kKume + R"(","ad":"Aile")"));
  // Dropped and not acknowledged: from a friend for a family group, signed by another,
  // from an own device.
  for (const auto &[cihaz, katman] :
       {std::pair(QStringLiteral("A0000009"), 2), std::pair(QStringLiteral("K0000009"), 0)}) {
    m2->esle(cihaz, katman);
    GrupDurumu onun = v1;
    onun.kume = cihaz + "_k";
    onun.uyeler[0].c = cihaz;
    onun.imzalayan = cihaz;
    m2->sinyal(cihaz,
               QJsonObject{{"asama", "grup_davet"}, {"id", "gd_" + cihaz}, {"durum", imzaliOrnek(onun, fA).toJson()}});
  }
  GrupDurumu baskasi = v1;
  baskasi.imzalayan = kM1;
  m2->sinyal(kF, QJsonObject{{"asama", "grup_davet"}, {"id", "gd_z"}, {"durum", imzaliOrnek(baskasi, m1A).toJson()}});
  EXPECT_EQ(m2->yol.asamalar("iletisim_alindi").size(), 2u);
  EXPECT_FALSE(tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_z")));

  // An outgoing invitation record on F moves with the answer.
  auto k = IletisimKayitlariCompanion::insert(QStringLiteral("gd_") + kKume + u'_' + kM2 + QStringLiteral("_5"), kM2,
                                              "giden", "g", "grup_davet", "ulasti", saat().simdi(), saat().simdi());
  k.kumeId = kKume;
  tamamla(f->db.iletisim().iletisimKaydet(k));
  // A key that is not base64 of 32 bytes adds nobody and keeps the record's status.
  for (const QString &kotu : {QString(), QStringLiteral("AAAA"), QString::fromLatin1(QByteArray(33, 'x').toBase64())})
    f->sinyal(kM2, QJsonObject{{"asama", "grup_yanit"}, {"kume", kKume}, {"kabul", true}, {"pk", kotu}});
  EXPECT_EQ(f->surum(), 1);
  EXPECT_EQ(tamamla(f->db.iletisim().iletisimKaydiGetir(*k.id))->durum, "ulasti");

  f->sinyal(kM2, QJsonObject{{"asama", "grup_yanit"},
                             {"kume", kKume},
                             {"kabul", true},
                             {"pk", m2A.acikAnahtar},
                             {"kimlik", QJsonObject{{"ad", "Sahte"}, {"kullaniciAdi", "baska"}}}});
  EXPECT_EQ(tamamla(f->db.iletisim().iletisimKaydiGetir(*k.id))->durum, "indirildi");
  ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(2) && m2->satirDurumu() == u"aktif"; }));
  // The inviter's row gave the name and handle, not the answer's identity.
  const auto v2 = tamamla(f->grup.durumOku(kKume));
  ASSERT_TRUE(v2 && v2->uye(kM2));
  EXPECT_EQ(v2->uye(kM2)->a, "Masa");
  EXPECT_EQ(v2->uye(kM2)->u, "u" + kM2);
  EXPECT_EQ(v2->uye(kM2)->r, "uye");
  // Each device applied it once and passed it on once: F to both, M1 and M2 each to the
  // other only (never back to its sender).
  EXPECT_EQ(f->yol.asamalar("grup_durum").size(), 2u);
  ASSERT_TRUE(bekleKadar([&] { return m1->yol.asamalar("grup_durum").size() == 1u; }));
  EXPECT_EQ(m1->yol.asamalar("grup_durum", kM2).size(), 1u);
  EXPECT_EQ(m2->yol.asamalar("grup_durum", kM1).size(), m2->yol.asamalar("grup_durum").size());
  EXPECT_LE(m2->yol.asamalar("grup_durum").size(), 1u);
  EXPECT_TRUE(tamamla(m1->grup.yoneticiMi(kKume, kF)));
  EXPECT_TRUE(tamamla(m1->grup.uyeMi(kKume, kM2)));
  EXPECT_EQ(tamamla(m1->grup.alicilar(kKume)), (QStringList{kF, kM2}));
}

TEST_F(GrupAgi, DoluGrupVeRet) {
  // A refusal deletes the invited row and marks the record refused.
  f->sinyal(kM2, QJsonObject{{"asama", "grup_yanit"}, {"kume", kKume}, {"kabul", "true"}});
  EXPECT_EQ(f->uyeler().size(), 2u);
  EXPECT_EQ(f->surum(), 1);
  // A full group: refused, nobody joins.
  std::vector<GrupUyesiDurum> sekiz = v1.uyeler;
  for (int j = 0; j < 6; ++j)
    sekiz.push_back(ornekUye(QStringLiteral("Z%1").arg(j), "uye", m2A));
  GrupDurumu dolu = *v1.yeniSurum(kF, {.uyeler = sekiz});
  f->tut(imzaliOrnek(dolu, fA), &fA);
  f->davetli(kM2);
  f->sinyal(kM2, QJsonObject{{"asama", "grup_yanit"}, {"kume", kKume}, {"kabul", true}, {"pk", m2A.acikAnahtar}});
  EXPECT_EQ(f->surum(), 2);
  for (const GrupUyesi &u : f->uyeler())
    EXPECT_NE(u.cihazId, kM2);
}

TEST_F(GrupAgi, KotuDurumlarHicbirSeyDegistirmez) {
  katil();
  const qint64 gidenF = qint64(f->yol.gidenler.size());
  GrupDurumu v3 = *tamamla(f->grup.durumOku(kKume))->yeniSurum(kM2, {.ad = QStringLiteral("X")});
  const ImzaliGrupDurumu v2 = *tamamla(f->grup.imzaliOku(kKume));
  GrupDurumu rol = v3;
  rol.imzalayan = kF;
  for (GrupUyesiDurum &u : rol.uyeler)
    if (u.c == kM2)
      u.r = "admin";
  std::vector<QJsonObject> kotuler{durumSinyali(imzaliOrnek(v3, m2A)), durumSinyali(v2),
                                   durumSinyali(GrupImza::imzalaEszamanli(rol, m2A))};
  // Not read at all: 2^53, a device twice, 257 members.
  QJsonObject tavan = imzaliOrnek(v3, m2A).toJson();
  QJsonObject d = tavan["d"].toObject();
  d["surum"] = qint64(1) << 53;
  tavan["d"] = d;
  kotuler.push_back({{"asama", "grup_durum"}, {"durum", tavan}});
  QJsonObject iki = imzaliOrnek(v3, m2A).toJson();
  d = iki["d"].toObject();
  QJsonArray l = d["uyeler"].toArray();
  l.append(l.at(0));
  d["uyeler"] = l;
  iki["d"] = d;
  kotuler.push_back({{"asama", "grup_durum"}, {"durum", iki}});
  for (int j = 0; j < 257; ++j)
    l.append(QJsonObject{{"c", QStringLiteral("Y%1").arg(j)}});
  d["uyeler"] = l;
  iki["d"] = d;
  kotuler.push_back({{"asama", "grup_durum"}, {"durum", iki}});
  for (const QJsonObject &k : kotuler)
    f->sinyal(kM2, k);
  EXPECT_EQ(f->surum(), 2);
  EXPECT_EQ(*tamamla(f->grup.imzaliOku(kKume)), v2);
  EXPECT_EQ(qint64(f->yol.gidenler.size()), gidenF);
  // From an unknown group, or a leave request from the founder: nothing.
  m1->sinyal(kF, QJsonObject{{"asama", "grup_ayril"}, {"kume", kKume}});
  EXPECT_EQ(m1->surum(), 2);
}

TEST_F(GrupAgi, SiraSonrakiniOncekininAltinaKoymaz) {
  katil();
  // v3 and v4 from F arrive at M1 together: M1 ends on v4 whatever the interleaving.
  const GrupDurumu v2 = *tamamla(f->grup.durumOku(kKume));
  const GrupDurumu v3 = *v2.yeniSurum(kF, {.ad = QStringLiteral("Uc")});
  const GrupDurumu v4 = *v3.yeniSurum(kF, {.ad = QStringLiteral("Dort")});
  bool bir = false, iki = false;
  auto calistir = [](GrupCihazi *c, QJsonObject v, bool *bitti) -> QCoro::Task<void> {
    auto g = c->grup.sinyalIsle(kF, "grup_durum", v);
    co_await g;
    *bitti = true;
  };
  arkaPlandaBaslat(calistir(m1.get(), durumSinyali(imzaliOrnek(v3, fA)), &bir), "test");
  arkaPlandaBaslat(calistir(m1.get(), durumSinyali(imzaliOrnek(v4, fA)), &iki), "test");
  ASSERT_TRUE(bekleKadar([&] { return bir && iki; }));
  EXPECT_EQ(m1->surum(), 4);
  EXPECT_EQ(tamamla(m1->db.iletisim().grupGetir(kKume))->ad, "Dort");
}

TEST_F(GrupAgi, EsZamanliSurumlerKucukOzetteBirlesir) {
  katil();
  // F and M1 each make v3 at once: every device ends on the smaller digest.
  arkaPlandaBaslat(
      [](GrupCihazi *c) -> QCoro::Task<void> {
        auto g = c->grup.surumYap(kKume, {.ad = QStringLiteral("F")});
        co_await g;
      }(f.get()),
      "test");
  arkaPlandaBaslat(
      [](GrupCihazi *c) -> QCoro::Task<void> {
        auto g = c->grup.surumYap(kKume, {.simge = QStringLiteral("x")});
        co_await g;
      }(m1.get()),
      "test");
  ASSERT_TRUE(bekleKadar([&] {
    if (!hepsiSurumde(3))
      return false;
    const QString o = tamamla(f->grup.durumOku(kKume))->ozet();
    return tamamla(m1->grup.durumOku(kKume))->ozet() == o && tamamla(m2->grup.durumOku(kKume))->ozet() == o;
  }));
}

TEST_F(GrupAgi, GeriYuklemeVeAnahtarYenileme) {
  katil();
  // M1 loses its group data and seed; the restore window opens.
  tamamla(m1->db.iletisim().grupSil(kKume));
  tamamla(m1->gizli.sil(GrupServisi::anahtarKey(kKume)));
  const auto klasor = m1->klasorPtr;
  m1.reset();
  m1 = std::make_unique<GrupCihazi>(kM1, &ag, klasor);
  m1->geriAcik = true;
  // 25 s after start the sweep asks both.
  sahte.ilerlet(25'000);
  ASSERT_TRUE(bekleKadar([&] { return m1->yol.asamalar("grup_sorgu").size() == 2u; }));
  // It adopts v2 and renews: v3 with its new key, accepted by F and M2 by the renewal rule.
  ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(3); }));
  const auto v3 = tamamla(f->grup.durumOku(kKume));
  EXPECT_EQ(v3->imzalayan, kM1);
  EXPECT_NE(v3->uye(kM1)->p, m1A.acikAnahtar);
  EXPECT_TRUE(m1->tercihler.mantiksal(GrupServisi::yenilemeKey(kKume)).value_or(false));
  EXPECT_EQ(m1->yol.asamalar("grup_anahtar_yenile").size(), 2u);
  // One renewal only, however many answers came.
  // M1's next version is accepted everywhere.
  tamamla(m1->grup.surumYap(kKume, {.ad = QStringLiteral("Yedi")}));
  ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(4); }));
  EXPECT_EQ(m1->grup.cevaplayanlar().size(), 2u);
  EXPECT_EQ(m1->tercihler.metinListesi("grup_geri_cevaplayan").value_or(QStringList{}).size(), 2);
  // After a restart, no query to an answered device, however many sweeps run.
  m1.reset();
  m1 = std::make_unique<GrupCihazi>(kM1, &ag, klasor);
  m1->geriAcik = true;
  sahte.ilerlet(25'000 + 2 * 120'000);
  tamamla(m1->grup.geriSorgulari());
  EXPECT_TRUE(m1->yol.asamalar("grup_sorgu").empty());
  // The window shut: answers are not adopted.
}

TEST_F(GrupAgi, CevrimiciItmeVeSorguAraligi) {
  katil();
  m2->yol.bagli = false;
  tamamla(f->grup.surumYap(kKume, {.ad = QStringLiteral("Uc")}));
  ASSERT_TRUE(bekleKadar([&] { return m1->surum() == 3; }));
  EXPECT_EQ(m2->surum(), 2);
  m2->yol.bagli = true;
  // Presence reports every 30 s: one push per arrival.
  const std::size_t once = f->yol.asamalar("grup_durum", kM2).size();
  f->grup.cevrimiciOldu(kM2);
  ASSERT_TRUE(bekleKadar([&] { return m2->surum() == 3; }));
  for (int j = 0; j < 4; ++j) {
    sahte.ilerlet(30'000);
    f->grup.cevrimiciOldu(kM2);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(f->yol.asamalar("grup_durum", kM2).size(), once + 1);
  // Reported offline, then online again 10 s later: pushed again, once.
  f->yol.cevrimdisiOldu(kM2);
  sahte.ilerlet(10'000);
  f->grup.cevrimiciOldu(kM2);
  ASSERT_TRUE(bekleKadar([&] { return f->yol.asamalar("grup_durum", kM2).size() == once + 2; }));
  sahte.ilerlet(30'000);
  f->grup.cevrimiciOldu(kM2);
  QCoreApplication::processEvents();
  EXPECT_EQ(f->yol.asamalar("grup_durum", kM2).size(), once + 2);
  // With the window open, a query at most every 90 s across sweep and presence (to a
  // paired device that never answers: an answer would end its queries for good).
  const QString sessiz = QStringLiteral("N0000009");
  f->esle(sessiz);
  f->geriAcik = true;
  f->grup.cevrimiciOldu(sessiz);
  ASSERT_TRUE(bekleKadar([&] { return f->yol.asamalar("grup_sorgu", sessiz).size() == 1u; }));
  tamamla(f->grup.geriSorgulari());
  EXPECT_EQ(f->yol.asamalar("grup_sorgu", sessiz).size(), 1u);
  sahte.ilerlet(90'000);
  tamamla(f->grup.geriSorgulari());
  ASSERT_TRUE(bekleKadar([&] { return f->yol.asamalar("grup_sorgu", sessiz).size() == 2u; }));
  // The window shut: no query at all.
  f->geriAcik = false;
  sahte.ilerlet(300'000);
  tamamla(f->grup.geriSorgulari());
  EXPECT_EQ(f->yol.asamalar("grup_sorgu", sessiz).size(), 2u);
}

TEST_F(GrupAgi, YenilemeAyniSurumleYarisir) {
  // M1 renewed its key (v3, key X) while F made an ordinary v3: in both delivery orders at
  // M2 and both digest orders, every device ends on one state that holds X for M1.
  const GrupAnahtari x = sabitAnahtar(9);
  for (const bool olagandiKucuk : {true, false})
    for (const bool yenilemeOnce : {true, false}) {
      SCOPED_TRACE(testing::Message() << "olagan kucuk " << olagandiKucuk << ", yenileme once " << yenilemeOnce);
      m2.reset();
      m1.reset();
      f.reset();
      SetUp();
      katil();
      const GrupDurumu v2 = *tamamla(f->grup.durumOku(kKume));
      std::vector<GrupUyesiDurum> uyeler = v2.uyeler;
      for (GrupUyesiDurum &u : uyeler)
        if (u.c == kM1)
          u.p = x.acikAnahtar;
      const ImzaliGrupDurumu r3 = imzaliOrnek(*v2.yeniSurum(kM1, {.uyeler = uyeler}), x);
      ImzaliGrupDurumu o3;
      for (int n = 0;; ++n) {
        o3 = imzaliOrnek(*v2.yeniSurum(kF, {.ad = QStringLiteral("Ad %1").arg(n)}), fA);
        if ((o3.d.ozet() < r3.d.ozet()) == olagandiKucuk)
          break;
      }
      f->tut(o3, nullptr);
      m1->tut(r3, &x);
      tamamla(m1->tercihler.mantiksalYaz(GrupServisi::yenilemeKey(kKume), true));
      const QJsonObject yenileme = durumSinyali(r3, "grup_anahtar_yenile"), olagan = durumSinyali(o3);
      if (yenilemeOnce) {
        m2->sinyal(kM1, yenileme);
        m2->sinyal(kF, olagan);
      } else {
        m2->sinyal(kF, olagan);
        m2->sinyal(kM1, yenileme);
      }
      f->sinyal(kM1, yenileme);
      m1->sinyal(kF, olagan);
      ASSERT_TRUE(bekleKadar([&] {
        const auto a = tamamla(f->grup.durumOku(kKume)), b = tamamla(m1->grup.durumOku(kKume)),
                   c = tamamla(m2->grup.durumOku(kKume));
        return a && b && c && a->ozet() == b->ozet() && b->ozet() == c->ozet() && a->uye(kM1)->p == x.acikAnahtar;
      }));
      // M1 signs on with its key, and every device takes it.
      tamamla(m1->grup.surumYap(kKume, {.simge = QStringLiteral("s")}));
      const qint64 son = m1->surum();
      ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(son); }));
    }
}

TEST_F(GrupAgi, UygulamaKatilmaVeDavetliyiKorur) {
  // Applying keeps each member's join time and the invited rows not yet in the version.
  const QDateTime once = saat().simdi();
  sahte.ilerlet(60'000);
  tamamla(f->grup.surumYap(kKume, {.ad = QStringLiteral("Yeni")}));
  const auto uyeler = f->uyeler();
  ASSERT_EQ(uyeler.size(), 3u);
  for (const GrupUyesi &u : uyeler) {
    EXPECT_EQ(u.katilma, once) << u.cihazId.toStdString();
    if (u.cihazId == kM2) {
      EXPECT_EQ(u.durum, "davetli");
      EXPECT_EQ(u.kullaniciAdi, "u" + kM2);
    } else {
      EXPECT_EQ(u.durum, "aktif");
    }
  }
  EXPECT_EQ(tamamla(f->db.iletisim().grupGetir(kKume))->ad, "Yeni");
}

TEST_F(GrupAgi, GrupTeklifiYalnizUyedenGelir) {
  katil();
  // A group offer from a member is stored under the group; one from a paired device that
  // is not a member leaves nothing, as does one for a group this device is not in.
  const QString yabanci = QStringLiteral("N0000009");
  m1->esle(yabanci);
  auto teklif = [](const QString &id, const QString &kume) {
    return QJsonObject{
        {"asama", "iletisim_teklif"},
        {"grupId", id + "_g"},
        {"kumeId", kume},
        {"kayitlar", QJsonArray{QJsonObject{{"id", id}, {"ad", "a.jpg"}, {"boyut", 5}, {"tur", "resim"}}}}};
  };
  tamamla(m1->servis.sinyalIsle(WebrtcSinyal{kM2, teklif("t_uye", kKume)}));
  tamamla(m1->servis.sinyalIsle(WebrtcSinyal{yabanci, teklif("t_yabanci", kKume)}));
  tamamla(m1->servis.sinyalIsle(WebrtcSinyal{kM2, teklif("t_baska", "X_k")}));
  const auto k = tamamla(m1->db.iletisim().iletisimKaydiGetir("t_uye"));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->kumeId, kKume);
  EXPECT_FALSE(tamamla(m1->db.iletisim().iletisimKaydiGetir("t_yabanci")));
  EXPECT_FALSE(tamamla(m1->db.iletisim().iletisimKaydiGetir("t_baska")));
  // The group's notification title names the group and the member's handle.
  EXPECT_EQ(tamamla(m1->grup.bildirimBasligi(kKume, kM2)).left(7), "Aile · ");
}
