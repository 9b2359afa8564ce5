// Album-share invitations between two real conversation services through the in-memory
// relay (A owns the album, B is invited), with literal frames for what a peer may send
// out of turn: late or second answers, closes of records that are not the sender's,
// and the bounds of an invitation's fields.

#include "l10n/app_l10n.h"
#include "servisler/iletisim/iletisim_ortami.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

class Album : public ::testing::Test {
protected:
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  QHash<QString, test::BellekIletisimYolu *> ag;
  IletisimCihazi a{QStringLiteral("A"), &ag};
  IletisimCihazi b{QStringLiteral("B"), &ag};
  qint64 albumId = 0;
  QStringList paylasimBildirimleri; // A's share-changed notices
  struct Bildirim {
    QString cihaz, baslik, metin;
  };
  std::vector<Bildirim> bildirimler; // B's notifications

  void SetUp() override {
    a.esle(QStringLiteral("B"));
    b.esle(QStringLiteral("A"));
    AlbumlerCompanion c;
    c.ad = QStringLiteral("Tatil");
    c.olusturmaTarihi = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
    albumId = test::tamamla(a.db.klasorler().albumOlustur(c)).id;
    const QDateTime gun(QDate(2024, 5, 1), QTime(9, 0));
    for (const char *uuid : {"u1", "u2"}) {
      auto o = OgelerCompanion::insert(QString::fromLatin1(uuid), QStringLiteral("/r"),
                                       QString::fromLatin1(uuid) + QStringLiteral(".jpg"), QStringLiteral("resim"), gun,
                                       gun);
      test::tamamla(a.db.ogeler().ogeKaydet(o));
      test::tamamla(a.db.klasorler().albumeOgeEkle(albumId, QString::fromLatin1(uuid)));
    }
    a.servis.paylasimDegisti = [this](QString es) -> QCoro::Task<void> {
      paylasimBildirimleri << es;
      co_return;
    };
    b.servis.bildirimGoster = [this](QString c, QString baslik, QString metin, QString) {
      bildirimler.push_back({c, baslik, metin});
    };
    test::tamamla(AppL10n::baslat(b.tercihler));
    test::tamamla(a.servis.baslat());
    test::tamamla(b.servis.baslat());
  }
  IzinTuru izin() { return test::tamamla(SenkronAyarlariServisi(a.db).albumIzinTuru(QStringLiteral("B"), albumId)); }
  IletisimKaydi tek(IletisimCihazi &c, const QString &tur = QStringLiteral("album")) {
    for (const IletisimKaydi &k : c.hepsi())
      if (k.tur == tur)
        return k;
    return {};
  }
  void davetEt() {
    test::tamamla(a.servis.albumDavetGonder(QStringLiteral("B"), QStringLiteral("Tatil"), albumId, 84, QString(), 2));
    ASSERT_TRUE(test::bekleKadar([&] { return !tek(b).id.isEmpty() && a.durum(tek(a).id) == "ulasti"; }));
  }
  static QJsonObject yanit(const QString &id, const QJsonValue &kabul) {
    return {{QStringLiteral("asama"), QStringLiteral("iletisim_album_yanit")},
            {QStringLiteral("id"), id},
            {QStringLiteral("kabul"), kabul}};
  }
  static QJsonObject kapat(const QStringList &ids) {
    return {{QStringLiteral("asama"), QStringLiteral("iletisim_album_kapat")},
            {QStringLiteral("ids"), QJsonArray::fromStringList(ids)}};
  }
};

// The whole life of one share: invitation, acceptance with the permission and the
// notice, a second answer that changes nothing, the owner's close and a late answer.
TEST_F(Album, DavetKabulVeKapanis) {
  davetEt();
  const IletisimKaydi giden = tek(a);
  const IletisimKaydi gelen = tek(b);
  EXPECT_EQ(giden.id, gelen.id);
  EXPECT_EQ((QStringList{giden.icerik, giden.ogeTuru, gelen.dosyaAdi, gelen.ogeTuru, gelen.durum, gelen.icerik}),
            (QStringList{QString::number(albumId), "2", "Tatil", "2", "bekliyor", ""}));
  EXPECT_EQ(gelen.boyut, 84);
  ASSERT_EQ(bildirimler.size(), 1u);
  EXPECT_EQ(bildirimler[0].cihaz, "A");
  EXPECT_TRUE(bildirimler[0].metin.contains(QStringLiteral("Tatil"))) << bildirimler[0].metin.toStdString();
  EXPECT_EQ(izin(), IzinTuru::yok);

  const QDateTime once = test::tamamla(a.db.ogeler().ogeGetir(QStringLiteral("u1")))->guncelleme;
  saat_.ilerlet(5'000);
  test::tamamla(b.servis.albumYanitla(gelen, true));
  ASSERT_TRUE(test::bekleKadar([&] { return a.durum(giden.id) == "indirildi" && !paylasimBildirimleri.isEmpty(); }));
  EXPECT_EQ(izin(), IzinTuru::goruntuleme);
  EXPECT_EQ(paylasimBildirimleri, QStringList{"B"});
  EXPECT_NE(test::tamamla(a.db.ogeler().ogeGetir(QStringLiteral("u1")))->guncelleme, once); // stamped

  // Only the first answer counts, on both sides.
  test::tamamla(b.servis.albumYanitla(tek(b), false));
  EXPECT_EQ(b.durum(gelen.id), "indirildi");
  a.sinyal(QStringLiteral("B"), yanit(giden.id, false));
  EXPECT_EQ(a.durum(giden.id), "indirildi");
  EXPECT_EQ(izin(), IzinTuru::goruntuleme);

  test::tamamla(a.servis.albumPaylasiminiKapat(tek(a)));
  EXPECT_EQ(a.durum(giden.id), "kapatildi");
  EXPECT_EQ(izin(), IzinTuru::yok);
  ASSERT_TRUE(test::bekleKadar([&] { return b.durum(gelen.id) == "kapatildi"; }));
  a.sinyal(QStringLiteral("B"), yanit(giden.id, true));
  EXPECT_EQ(a.durum(giden.id), "kapatildi");
  EXPECT_EQ(izin(), IzinTuru::yok);
}

// The invited side closing an accepted share withdraws the owner's permission; a
// refusal grants nothing; "true" as text is a refusal.
TEST_F(Album, RetVeKarsiKapanis) {
  davetEt();
  const QString id = tek(a).id;
  a.sinyal(QStringLiteral("B"), yanit(id, QStringLiteral("true")));
  EXPECT_EQ(a.durum(id), "reddedildi");
  EXPECT_EQ(izin(), IzinTuru::yok);
  EXPECT_TRUE(paylasimBildirimleri.isEmpty());

  test::tamamla(a.servis.albumDavetGonder(QStringLiteral("B"), QStringLiteral("Tatil"), albumId, 84, QString(), 2));
  ASSERT_TRUE(test::bekleKadar([&] { return b.hepsi().size() == 2; }));
  IletisimKaydi ikinci;
  for (const IletisimKaydi &k : b.hepsi())
    if (k.id != id)
      ikinci = k;
  test::tamamla(b.servis.albumYanitla(ikinci, true));
  ASSERT_TRUE(test::bekleKadar([&] { return izin() == IzinTuru::goruntuleme; }));
  test::tamamla(b.servis.albumPaylasiminiKapat(b.oku(ikinci.id).value()));
  ASSERT_TRUE(test::bekleKadar([&] { return a.durum(ikinci.id) == "kapatildi"; }));
  EXPECT_EQ(izin(), IzinTuru::yok);
}

// What an invitation's fields become, and who may answer or close.
TEST_F(Album, KotuGirdiler) {
  IletisimCihazi c{QStringLiteral("C"), &ag};                                           // B has no row of C
  const QString uzun = QString(119, u'a') + QString::fromUtf8("😀") + QString(10, u'b'); // 131 units
  const auto davet = [](const QString &id, const QJsonValue &ad) {
    return QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_album_davet")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("grupId"), QStringLiteral("A_1")},
                       {QStringLiteral("ad"), ad},
                       {QStringLiteral("ogeSayisi"), QStringLiteral("12")},
                       {QStringLiteral("boyut"), -5},
                       {QStringLiteral("onz"), QStringLiteral("!!")},
                       {QStringLiteral("zaman"), qint64(1'700'000'000'000)}};
  };
  const auto alindilar = [&](const QString &id) {
    int n = 0;
    for (const QJsonObject &m : b.yol.asamalar(QStringLiteral("iletisim_alindi"), QStringLiteral("A")))
      n += m.value(QStringLiteral("ids")).toArray().contains(id);
    return n;
  };
  b.sinyal(QStringLiteral("A"), davet(QString(), QStringLiteral("x")));
  EXPECT_TRUE(b.hepsi().empty());
  EXPECT_TRUE(b.yol.asamalar(QStringLiteral("iletisim_alindi")).empty());
  b.sinyal(QStringLiteral("A"), davet(QStringLiteral("A_1_0"), uzun));
  b.sinyal(QStringLiteral("A"), davet(QStringLiteral("A_1_0"), uzun));
  ASSERT_EQ(b.hepsi().size(), 1u);
  EXPECT_EQ(alindilar(QStringLiteral("A_1_0")), 2);
  const IletisimKaydi k = tek(b);
  EXPECT_EQ(k.dosyaAdi, QString(119, u'a')); // not half of the emoji
  EXPECT_EQ((QStringList{k.ogeTuru, k.onizleme, k.grupId}), (QStringList{"0", "", "A_1"}));
  EXPECT_EQ(k.boyut, 0);
  ASSERT_EQ(bildirimler.size(), 1u);
  EXPECT_TRUE(bildirimler[0].metin.contains(uzun));
  // An unpaired sender's invitation is dropped unanswered.
  b.sinyal(QStringLiteral("C"), davet(QStringLiteral("C_1_0"), QStringLiteral("x")));
  EXPECT_EQ(b.hepsi().size(), 1u);
  EXPECT_EQ(b.durum(QStringLiteral("C_1_0")), "<yok>");

  // On the owner's side: another peer's answer and close, and an answer to an incoming
  // record, change nothing.
  a.esle(QStringLiteral("C"));
  a.yol.bagli = false; // B's acknowledgement must not race the frames below
  test::tamamla(a.servis.albumDavetGonder(QStringLiteral("B"), QStringLiteral("Tatil"), albumId, 84, QString(), 2));
  const QString id = tek(a).id;
  a.kayit(QStringLiteral("gelen1"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"),
          QStringLiteral("album"));
  const QString once = a.durum(id);
  a.sinyal(QStringLiteral("C"), yanit(id, true));
  a.sinyal(QStringLiteral("C"), kapat({id}));
  a.sinyal(QStringLiteral("B"), yanit(QStringLiteral("gelen1"), true));
  EXPECT_EQ(a.durum(id), once);
  EXPECT_EQ(a.durum(QStringLiteral("gelen1")), "bekliyor");
  EXPECT_EQ(izin(), IzinTuru::yok);
}

// Withdrawing in a settings screen closes the open invitations of that album to that
// peer with one message; refused and closed ones, other albums and peers stay.
TEST_F(Album, IzinKapanisi) {
  a.esle(QStringLiteral("C"));
  const QString no = QString::number(albumId);
  const struct {
    const char *id, *es, *durum, *icerik;
    const char *sonra;
  } kayitlar[] = {
      {"k1", "B", "gonderiliyor", "", "kapatildi"}, {"k2", "B", "ulasti", "", "kapatildi"},
      {"k3", "B", "indirildi", "", "kapatildi"},    {"k4", "B", "reddedildi", "", "reddedildi"},
      {"k5", "B", "kapatildi", "", "kapatildi"},    {"k6", "B", "ulasti", "999", "ulasti"},
      {"k7", "C", "ulasti", "", "ulasti"},
  };
  for (const auto &k : kayitlar) {
    auto c = IletisimKayitlariCompanion::insert(QString::fromLatin1(k.id), QString::fromLatin1(k.es),
                                                QStringLiteral("giden"), QStringLiteral("g"), QStringLiteral("album"),
                                                QString::fromLatin1(k.durum), saat_.simdi(), saat_.simdi());
    c.icerik = *k.icerik ? QString::fromLatin1(k.icerik) : no;
    test::tamamla(a.db.iletisim().iletisimKaydet(c));
  }
  test::tamamla(a.servis.albumIzniKapandi(QStringLiteral("B"), albumId));
  for (const auto &k : kayitlar)
    EXPECT_EQ(a.durum(QString::fromLatin1(k.id)), k.sonra) << k.id;
  const auto mesajlar = a.yol.asamalar(QStringLiteral("iletisim_album_kapat"));
  ASSERT_EQ(mesajlar.size(), 1u);
  EXPECT_EQ(a.yol.gidenler.back().hedef, "B");
  EXPECT_EQ(mesajlar[0].value(QStringLiteral("ids")).toArray().toVariantList().size(), 3);
  EXPECT_TRUE(paylasimBildirimleri.isEmpty()); // the permission is the screen's to write
}

// An invitation made while the relay is down goes out with the next pass and stops once
// acknowledged.
TEST_F(Album, BekleyenDavetYenidenGider) {
  a.yol.bagli = false;
  test::tamamla(a.servis.albumDavetGonder(QStringLiteral("B"), QStringLiteral("Tatil"), albumId, 84, QString(), 2));
  EXPECT_TRUE(b.hepsi().empty());
  a.yol.baglan();
  ASSERT_TRUE(test::bekleKadar([&] { return b.hepsi().size() == 1 && a.durum(tek(a).id) == "ulasti"; }));
  ASSERT_FALSE(tek(a).id.isEmpty());
  const std::size_t gonderilen = a.yol.asamalar(QStringLiteral("iletisim_album_davet")).size();
  saat_.ilerlet(IletisimServisi::kPasAraligiMs);
  test::olaylariIsle(200);
  EXPECT_EQ(a.yol.asamalar(QStringLiteral("iletisim_album_davet")).size(), gonderilen);
}

// The invitation's first frame, made from what A stores without reading it back, is the
// frame the pending pass sends again from the stored record: the same bytes, its time
// to the second as the table keeps it.
TEST_F(Album, IlkCerceveKayittanYenidenGidenleAyni) {
  saat_.duvarSaatiAyarla(1'700'000'001'234);
  davetEt();
  const auto ilk = a.yol.asamalar(QStringLiteral("iletisim_album_davet"));
  ASSERT_EQ(ilk.size(), 1u);
  EXPECT_EQ(ilk[0].value(QStringLiteral("zaman")).toInteger(), 1'700'000'001'000);
  IletisimSorgulari::DurumDegisimi d;
  d.idler = QStringList{tek(a).id};
  d.durum = QStringLiteral("gonderiliyor");
  d.eskiDurumlar = QStringList{QStringLiteral("ulasti")};
  ASSERT_EQ(test::tamamla(a.db.iletisim().iletisimDurumDegistir(d)).size(), 1);
  saat_.ilerlet(IletisimServisi::kPasAraligiMs);
  ASSERT_TRUE(test::bekleKadar([&] { return a.yol.asamalar(QStringLiteral("iletisim_album_davet")).size() > 1; }));
  const auto hepsi = a.yol.asamalar(QStringLiteral("iletisim_album_davet"));
  for (std::size_t i = 1; i < hepsi.size(); ++i)
    EXPECT_EQ(QJsonDocument(hepsi[i]).toJson(QJsonDocument::Compact).toStdString(),
              QJsonDocument(ilk[0]).toJson(QJsonDocument::Compact).toStdString());
  EXPECT_EQ(b.hepsi().size(), 1u);
}

TEST(AlbumAdi, GrafemSinirindaKesilir) {
  const struct {
    QString ad;
    qsizetype uzunluk;
  } durumlar[] = {
      {QString(130, u'x'), 120},
      {QString(120, u'x'), 120},
      {QString(119, u'x') + QString::fromUtf8("😀"), 119},
      {QString(118, u'x') + QStringLiteral("e\u0301") + QStringLiteral("yz"), 120},
      {QString(119, u'x') + QStringLiteral("e\u0301") + QStringLiteral("yz"), 119},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(IletisimServisi::albumAdiKes(d.ad).size(), d.uzunluk) << d.ad.size();
}

} // namespace
