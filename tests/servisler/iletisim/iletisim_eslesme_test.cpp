// Pairing requests kept as conversation records: incoming ones answered (the accept
// hook first), cancelled and blocked; outgoing ones and the server's outcomes, which
// never undo an answer or a withdrawal.

#include "servisler/iletisim/iletisim_ortami.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

class Eslesme : public ::testing::Test {
protected:
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  QHash<QString, test::BellekIletisimYolu *> ag;
  IletisimCihazi a{QStringLiteral("A"), &ag};
  std::vector<std::pair<GelenEslesmeIstegi, QString>> kabuller;
  bool kabulGider = true; // whether the answer reaches the server
  QStringList retler, geriCekilenler;

  void SetUp() override {
    a.servis.eslesmeIstegiKabul = [this](GelenEslesmeIstegi i, QString ad) -> QCoro::Task<bool> {
      kabuller.emplace_back(i, ad);
      co_return kabulGider;
    };
    a.servis.eslesmeReddet = [this](QString id) { retler << id; };
    a.servis.eslesmeGeriCekKancasi = [this](QString h) { geriCekilenler << h; };
    test::tamamla(a.servis.baslat());
  }
  static GelenEslesmeIstegi istek(const QString &id, const QString &kategori = QStringLiteral("aile"),
                                  const QString &kullanici = QStringLiteral("hesap-C"),
                                  const QString &handle = QStringLiteral("cem")) {
    GelenEslesmeIstegi i;
    i.eslesmeId = id;
    i.gonderenCihazId = QStringLiteral("C");
    i.gonderenKullaniciId = kullanici;
    i.gonderenHandle = handle;
    i.kategori = kategori;
    i.sifreOzet = QStringLiteral("ozet");
    i.zaman = 1'700'000'000'000;
    return i;
  }
  bool kaydet(const GelenEslesmeIstegi &i) { return test::tamamla(a.servis.eslesmeIstegiKaydet(i, "Cem PC")); }
  QJsonObject icerik(const QString &id) { return QJsonDocument::fromJson(a.oku(id)->icerik.toUtf8()).object(); }
  bool yanitla(const QString &id, const char *karar) {
    return test::tamamla(a.servis.eslesmeYanitla(*a.oku(id), QString::fromLatin1(karar)));
  }
};

// A request recorded once, accepted through the hook, then deaf to a cancel and to a
// second answer.
TEST_F(Eslesme, KayitVeKabul) {
  EXPECT_TRUE(kaydet(istek("e1")));
  EXPECT_FALSE(kaydet(istek("e1")));
  const IletisimKaydi k = *a.oku("eslesme_e1");
  EXPECT_EQ((QStringList{k.esCihazId, k.yon, k.grupId, k.tur, k.dosyaAdi, k.durum}),
            (QStringList{"C", "gelen", "eslesme_e1", "eslesme", "Cem PC", "bekliyor"}));
  EXPECT_EQ(k.zaman.toMSecsSinceEpoch(), 1'700'000'000'000);
  EXPECT_EQ(icerik("eslesme_e1").value("sifreOzet").toString(), "ozet");
  const auto coz = IletisimServisi::eslesmeIstegiCoz(k);
  ASSERT_TRUE(coz);
  EXPECT_EQ((QStringList{coz->eslesmeId, coz->gonderenCihazId, coz->gonderenKullaniciId, coz->gonderenKullaniciAdi,
                         coz->gonderenHandle, coz->kategori, coz->sifreOzet}),
            (QStringList{"e1", "C", "hesap-C", "Cem PC", "cem", "aile", "ozet"}));

  EXPECT_TRUE(yanitla("eslesme_e1", "kabul"));
  ASSERT_EQ(kabuller.size(), 1u);
  EXPECT_EQ(kabuller[0].first.eslesmeId, "e1");
  EXPECT_EQ(kabuller[0].second, "Cem PC");
  EXPECT_EQ(a.durum("eslesme_e1"), "indirildi");
  EXPECT_FALSE(icerik("eslesme_e1").contains("sifreOzet"));
  EXPECT_EQ(icerik("eslesme_e1").value("kategori").toString(), "aile");

  test::tamamla(a.servis.eslesmeIptalGeldi("e1"));
  EXPECT_EQ(a.durum("eslesme_e1"), "indirildi");
  EXPECT_FALSE(yanitla("eslesme_e1", "red"));
  EXPECT_TRUE(retler.isEmpty());
  EXPECT_EQ(kabuller.size(), 1u);
}

// An acceptance whose answer could not go out leaves the request waiting, answerable
// again; without the hook it changes nothing.
TEST_F(Eslesme, KabulGitmezseBekler) {
  kaydet(istek("e2"));
  kabulGider = false;
  EXPECT_FALSE(yanitla("eslesme_e2", "kabul"));
  EXPECT_EQ(a.durum("eslesme_e2"), "bekliyor");
  EXPECT_EQ(icerik("eslesme_e2").value("sifreOzet").toString(), "ozet");
  kabulGider = true;
  EXPECT_TRUE(yanitla("eslesme_e2", "kabul"));
  EXPECT_EQ(a.durum("eslesme_e2"), "indirildi");
  kaydet(istek("e3"));
  a.servis.eslesmeIstegiKabul = nullptr;
  EXPECT_FALSE(yanitla("eslesme_e3", "kabul"));
  EXPECT_EQ(a.durum("eslesme_e3"), "bekliyor");
}

// Refusing counts under the account when there is one; blocking labels with the handle,
// else the display name; both answer the server with a refusal.
TEST_F(Eslesme, RetVeEngel) {
  const struct {
    const char *id, *karar, *kullanici, *handle;
    const char *anahtar, *etiket; // etiket "": a refusal count
  } durumlar[] = {
      {"r1", "red", "hesap-C", "cem", "hesap-C", ""},
      {"r2", "red", "", "cem", "C", ""},
      {"r3", "engelle", "hesap-C", "cem", "hesap-C", "@cem"},
      {"r4", "engelle", "", "", "C", "Cem PC"},
  };
  for (const auto &d : durumlar) {
    kaydet(istek(d.id, "aile", d.kullanici, d.handle));
    const qint64 once = a.engel.redSayilari().value(d.anahtar);
    EXPECT_TRUE(yanitla(QStringLiteral("eslesme_") + d.id, d.karar)) << d.id;
    EXPECT_EQ(a.durum(QStringLiteral("eslesme_") + d.id), "reddedildi") << d.id;
    EXPECT_EQ(retler.last(), d.id);
    if (*d.etiket) {
      ASSERT_TRUE(a.engel.engelliMi(d.anahtar)) << d.id;
      EXPECT_EQ(a.engel.liste().last().ad, d.etiket) << d.id;
    } else {
      EXPECT_EQ(a.engel.redSayilari().value(d.anahtar), once + 1) << d.id;
      EXPECT_FALSE(a.engel.engelliMi(d.anahtar));
    }
  }
  EXPECT_TRUE(kabuller.empty());
}

// A cancel closes a waiting request and empties it; an undecodable record is shown but
// cannot be answered; an own-device request from another account becomes a friend's.
TEST_F(Eslesme, IptalBozukVeKendim) {
  kaydet(istek("i1"));
  test::tamamla(a.servis.eslesmeIptalGeldi("i1"));
  EXPECT_EQ(a.durum("eslesme_i1"), "kapatildi");
  EXPECT_EQ(a.oku("eslesme_i1")->icerik, "");
  EXPECT_FALSE(yanitla("eslesme_i1", "kabul"));

  a.kayit("eslesme_bozuk", "C", "gelen", "bekliyor", "eslesme");
  EXPECT_FALSE(yanitla("eslesme_bozuk", "kabul"));
  EXPECT_EQ(a.durum("eslesme_bozuk"), "bekliyor");
  EXPECT_TRUE(kabuller.empty());

  kaydet(istek("k1", "kendim", "hesap-baskasi"));
  kaydet(istek("k2", "kendim", "hesap-A"));
  EXPECT_EQ(icerik("eslesme_k1").value("kategori").toString(), "arkadas");
  EXPECT_EQ(icerik("eslesme_k2").value("kategori").toString(), "kendim");
  yanitla("eslesme_k1", "kabul");
  ASSERT_EQ(kabuller.size(), 1u);
  EXPECT_EQ(kabuller[0].first.kategori, "arkadas");
}

// Outcomes of an outgoing request: mapped, and never undoing an outcome or a withdrawal.
TEST_F(Eslesme, GidenSonuclari) {
  const struct {
    QStringList sonuclar;
    bool geriCek; // withdrawn after the first outcome
    const char *beklenen;
  } durumlar[] = {
      {{"beklemede"}, false, "ulasti"},
      {{"onaylandi"}, false, "indirildi"},
      {{"beklemede", "onaylandi"}, false, "indirildi"},
      {{"xyz"}, false, "reddedildi"},
      {{"onaylandi", "beklemede"}, false, "indirildi"},
      {{"reddedildi", "onaylandi"}, false, "reddedildi"},
      {{"beklemede", "beklemede"}, true, "kapatildi"},
      {{"beklemede", "onaylandi"}, true, "kapatildi"},
  };
  for (const auto &d : durumlar) {
    test::tamamla(a.servis.gidenEslesmeKaydet("H", "Hedef", "aile"));
    for (int i = 0; i < d.sonuclar.size(); ++i) {
      test::tamamla(a.servis.gidenEslesmeSonucu("H", d.sonuclar[i]));
      if (i == 0 && d.geriCek)
        test::tamamla(a.servis.gidenEslesmeGeriCek(*a.oku("eslesme_giden_H")));
    }
    EXPECT_EQ(a.durum("eslesme_giden_H"), d.beklenen) << d.sonuclar.join(',').toStdString();
  }
  EXPECT_EQ(geriCekilenler, (QStringList{"H", "H"}));
  // A new request replaces the old record, waiting again with the newer group.
  test::tamamla(a.servis.gidenEslesmeKaydet("H", "Hedef", "arkadas"));
  int n = 0;
  for (const IletisimKaydi &k : a.hepsi())
    n += k.id == u"eslesme_giden_H";
  EXPECT_EQ(n, 1);
  EXPECT_EQ(a.durum("eslesme_giden_H"), "gonderiliyor");
  EXPECT_EQ(icerik("eslesme_giden_H").value("kategori").toString(), "arkadas");
  test::tamamla(a.servis.gidenEslesmeSonucu("yok", "onaylandi")); // no record: nothing
  EXPECT_EQ(a.durum("eslesme_giden_yok"), "<yok>");
}

} // namespace
