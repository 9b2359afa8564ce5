// The serving core both roads share, on a temporary database: what each layer and
// permission sees of items directly in a folder and in its sub-folder, in a shared
// album or not, through the whole and the delta index (written and read back in each
// road's own form), the day labels, the backup list, the existence check and the folder
// list; the delete request and the remote folder setting.

#include "servisler/senkron/senkron_sunucu_cekirdegi.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <gtest/gtest.h>

#include <map>

using namespace kavilo;
using namespace kavilo::test;
namespace ls = kavilo::lan_senkron;
namespace im = kavilo::internet_mesaj;

namespace {

const QString kEs = QStringLiteral("es-cihaz");

// A device with folder F holding one item directly and one in its sub-folder "alt", each
// once in an album shared with the peer and once not; a deleted item of F; a day label
// of F; folder G; a row of a third device's index.
struct Sahne {
  GeciciEv ev;
  Veritabani db;
  LanSunucuKancalari kancalar;
  QStringList silinen;
  SenkronSunucuCekirdegi cekirdek{SenkronSunucuCekirdegi::Yol{
      [this]() -> Veritabani & { return db; }, [this]() -> const LanSunucuKancalari & { return kancalar; },
      QStringLiteral("Deneme"), QStringLiteral("WebRTC ")}};
  QString f, g;
  qint64 fId = 0, gId = 0, albumId = 0;
  std::map<QString, Oge> ogeler; // by name: "f", "fa" (in the album), "s", "sa", "silinmis"
  QString ucuncu;                // key of a third device's row

  Sahne() {
    SenkronAyarlariServisi::onbellegiTemizle();
    f = ev.yol() + QStringLiteral("/F");
    g = ev.yol() + QStringLiteral("/G");
    for (const QString &k : {f, g}) {
      auto c = KlasorlerCompanion::insert(k);
      c.aktif = true;
      tamamla(db.klasorler().klasorEkle(c));
    }
    for (const Klasor &k : tamamla(db.klasorler().aktifKlasorler()))
      (k.yol == f ? fId : gId) = k.id;
    ekle(QStringLiteral("f"), f);
    ekle(QStringLiteral("fa"), f);
    ekle(QStringLiteral("s"), f + QStringLiteral("/alt"));
    ekle(QStringLiteral("sa"), f + QStringLiteral("/alt"));
    ekle(QStringLiteral("silinmis"), f, true);
    ucuncu = QString(32, u'3');
    auto u =
        OgelerCompanion::insert(ucuncu, QStringLiteral("/baska/F"), QStringLiteral("u.jpg"), QStringLiteral("resim"),
                                QDateTime(QDate(2024, 1, 1), QTime(1, 0)), saat().simdi());
    u.cihazId = QStringLiteral("ucuncu-cihaz");
    tamamla(db.ogeler().ogeKaydet(u));
    const Album a =
        tamamla(db.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("Tatil"), saat().simdi())));
    albumId = a.id;
    tamamla(db.klasorler().albumeOgeEkle(albumId, ogeler[QStringLiteral("fa")].uuid));
    tamamla(db.klasorler().albumeOgeEkle(albumId, ogeler[QStringLiteral("sa")].uuid));
    tamamla(db.gunEtiketleri().gunEtiketiKaydet(f, QStringLiteral("2024-05-01"), QStringLiteral("Bayram")));
    kancalar.gelenSilme = [this](const QString &, const Oge &o) { silinen << o.uuid; };
  }

  void ekle(const QString &ad, const QString &klasor, bool silindi = false) {
    Oge o;
    o.uuid = OgeSorgulari::yerelUuidAdayi(klasor + u'/' + ad, 0);
    o.klasorYolu = klasor;
    o.dosyaAdi = ad + QStringLiteral(".jpg");
    auto c = OgelerCompanion::insert(o.uuid, klasor, o.dosyaAdi, QStringLiteral("resim"),
                                     QDateTime(QDate(2024, 5, 1), QTime(12, 0)), saat().simdi());
    c.cihazId = QString();
    c.goreliYol = o.dosyaAdi;
    c.boyut = 7;
    c.silindi = silindi;
    tamamla(db.ogeler().ogeKaydet(c));
    ogeler[ad] = o;
  }

  // The peer's layer and its setting for F (nullptr: none); its album setting shares the
  // album; `yon` the direction of the setting.
  Cihaz esAyarla(qint64 katman, const char *izin, const QString &yon = QStringLiteral("cift_yonlu")) {
    SenkronAyarlariServisi::onbellegiTemizle();
    auto c = CihazlarCompanion::insert(kEs, QStringLiteral("Eş"));
    c.katman = katman;
    c.guvenToken = QStringLiteral("T");
    tamamla(db.cihazlar().cihazKaydet(c));
    tamamla(db.cihazlar().senkronAyarlariTemizle(kEs));
    if (izin) {
      auto a = SenkronAyarlariCompanion::insert(kEs);
      a.klasorId = std::optional<qint64>(fId);
      a.izinTuru = QString::fromUtf8(izin);
      a.otomatikYedek = true;
      a.senkronTuru = yon;
      tamamla(db.cihazlar().senkronAyariKaydet(a));
    }
    auto aa = SenkronAyarlariCompanion::insert(kEs);
    aa.albumId = std::optional<qint64>(albumId);
    aa.katman = 1;
    aa.izinTuru = QStringLiteral("goruntuleme");
    tamamla(db.cihazlar().senkronAyariKaydet(aa));
    return *tamamla(db.cihazlar().cihazGetir(kEs));
  }

  lan_kural::IzinBaglami baglam(const Cihaz &c, bool albumlerle = true) {
    return tamamla(izinBaglamiOku(db, c, albumlerle));
  }
  QString ad(const QString &uuid) const {
    for (const auto &[a, o] : ogeler)
      if (o.uuid == uuid)
        return a;
    return uuid == ucuncu ? QStringLiteral("ucuncu") : uuid;
  }
  // "ad" of each key, sorted, joined.
  QString adlar(const QStringList &l) const {
    QStringList a;
    for (const QString &u : l)
      a << ad(u);
    a.sort();
    return a.join(u' ');
  }
};

// One index answer of the core for `b`, in each road's wire form, read back by that
// road's reader: "live keys | deleted keys | keys with a shared album | labels".
QString indeksOzeti(Sahne &s, const lan_kural::IzinBaglami &b, std::optional<qint64> since, bool internet) {
  const SenkronSunucuCekirdegi::Indeks i = tamamla(
      s.cekirdek.indeksHazirla(b, since, {}, internet ? im::indeksGirdiYazici() : lanIndeksGirdiYazici(), !internet));
  QList<QByteArray> gunler;
  for (const GunEtiketi &e : i.etiketler)
    gunler << (internet ? im::gunEtiketi(e) : ls::gunEtiketiGirdi({QStringLiteral("F"), e.gun, e.etiket, 0}));
  const QByteArray satir = internet ? im::indeksYaniti(i.ogeler, gunler, i.tam, i.damga, QString(), QStringLiteral("r"))
                                    : ls::indexDataBirlesik(i.ogeler, gunler, i.tam, i.damga, QString());
  const auto y = ls::indexDataCoz(satir, internet ? ls::IndeksLehcesi::internet : ls::IndeksLehcesi::lan);
  EXPECT_TRUE(y);
  if (!y)
    return {};
  QStringList canli, albumlu;
  for (const auto &g : y->canlilar) {
    canli << g.uuid;
    if (g.paylasilanAlbum)
      albumlu << g.uuid;
  }
  return s.adlar(canli) + u'|' + s.adlar(y->silinenler) + u'|' + s.adlar(albumlu) + u'|' +
         QString::number(y->gunEtiketleri.size());
}

} // namespace

// Layers 0, 1, 2 and 7 (read as a friend) × F's setting × shared album × exact or
// sub-folder path, over both roads' forms.
TEST(SenkronSunucuCekirdegi, GorunurlukTablosu) {
  Sahne s;
  struct Durum {
    qint64 katman;
    const char *izin;
    const char *tam, *delta; // the index summaries
    const char *yedek;       // the backup list
    bool klasorler;          // the folder list is given
  } const durumlar[] = {
      // An own device sees every item of F by its exact path; no album map.
      {0, "tumu", "f fa|||1", "f fa|s sa silinmis||1", "f fa", true},
      {0, "goruntuleme", "f fa|||1", "f fa|s sa silinmis||1", "f fa", true},
      {0, "yok", "f fa|||1", "f fa|s sa silinmis||1", "f fa", true},
      {0, nullptr, "f fa|||1", "f fa|s sa silinmis||1", "", true},
      // Family: F by its permission; album items anywhere, with their album.
      {1, "tumu", "f fa sa||fa sa|1", "f fa sa|s silinmis|fa sa|1", "f fa", true},
      {1, "goruntuleme", "f fa sa||fa sa|0", "f fa sa|s silinmis|fa sa|0", "f fa", true},
      {1, "yok", "fa sa||fa sa|0", "fa sa|f s silinmis|fa sa|0", "", true},
      {1, nullptr, "fa sa||fa sa|0", "fa sa|f s silinmis|fa sa|0", "", true},
      // A friend, and a layer outside 0-2: only the shared album.
      {2, "tumu", "fa sa||fa sa|0", "fa sa|f s silinmis|fa sa|0", "", false},
      {2, nullptr, "fa sa||fa sa|0", "fa sa|f s silinmis|fa sa|0", "", false},
      {7, "tumu", "fa sa||fa sa|0", "fa sa|f s silinmis|fa sa|0", "", false},
      {7, "goruntuleme", "fa sa||fa sa|0", "fa sa|f s silinmis|fa sa|0", "", false},
  };
  const QString yokAnahtar = QString(32, u'e');
  for (const Durum &d : durumlar) {
    const Cihaz c = s.esAyarla(d.katman, d.izin);
    SCOPED_TRACE(QStringLiteral("katman %1 %2").arg(d.katman).arg(d.izin ? d.izin : "-").toStdString());
    const lan_kural::IzinBaglami b = s.baglam(c);
    for (const bool internet : {false, true}) {
      SCOPED_TRACE(internet ? "internet" : "LAN");
      EXPECT_EQ(indeksOzeti(s, b, std::nullopt, internet).toStdString(), d.tam);
      EXPECT_EQ(indeksOzeti(s, b, 1, internet).toStdString(), d.delta);
    }
    const lan_kural::IzinBaglami sade = s.baglam(c, false);
    EXPECT_EQ(s.adlar(tamamla(s.cekirdek.yedekListesi(sade))).toStdString(), d.yedek);
    // Only local live rows count as held; a friend is told every key is missing.
    const QStringList sorulan{s.ogeler[QStringLiteral("f")].uuid, s.ogeler[QStringLiteral("silinmis")].uuid, s.ucuncu,
                              yokAnahtar, QStringLiteral("../x")};
    const QStringList yok = tamamla(s.cekirdek.eksikAnahtarlar(sade, sorulan));
    EXPECT_EQ(yok, d.klasorler ? QStringList({sorulan[1], s.ucuncu, yokAnahtar, sorulan[4]}) : sorulan);
    const std::vector<SunulanKlasor> klasorler = SenkronSunucuCekirdegi::klasorListesi(sade);
    ASSERT_EQ(klasorler.size(), d.klasorler ? 2u : 0u);
    if (d.klasorler) {
      EXPECT_EQ(klasorler[0].ad, u"F");
      EXPECT_EQ(klasorler[0].izinTuru, d.izin ? QString::fromUtf8(d.izin) : QStringLiteral("yok"));
      EXPECT_EQ(klasorler[0].yon, d.izin ? QStringLiteral("cift_yonlu") : QStringLiteral("hicbiri"));
      EXPECT_EQ(klasorler[1], (SunulanKlasor{QStringLiteral("G")}));
    }
  }
}

// "oge_sil": only this device's own live rows, by the asker's rights, and the backup copy
// taken from the asker.
TEST(SenkronSunucuCekirdegi, OgeSilTablosu) {
  Sahne s;
  // A backup copy of the peer's item "k" held here.
  const QString kaynak = QString(32, u'9');
  auto kopya = OgelerCompanion::insert(QString(32, u'8'), s.g, QStringLiteral("k.jpg"), QStringLiteral("resim"),
                                       saat().simdi(), saat().simdi());
  kopya.cihazId = QString();
  kopya.kaynakUuid = kaynak;
  kopya.yedekleyenCihazId = kEs;
  tamamla(s.db.ogeler().ogeKaydet(kopya));
  struct Durum {
    qint64 katman;
    const char *izin;
    const char *yon;
    const char *oge; // a name of the scene, "kaynak", "ucuncu" or a word that is no key
    const char *silinen;
    const char *satir; // a log line, or nullptr
  } const durumlar[] = {
      {0, "tumu", "cift_yonlu", "f", "f", nullptr},
      {0, nullptr, "cift_yonlu", "s", "s", nullptr},
      {1, "tumu", "cift_yonlu", "s", "s", nullptr},
      {1, "goruntuleme", "cift_yonlu", "f", "", "WebRTC oge_sil reddedildi: es-cihaz tam izinli değil."},
      {1, "tumu", "sadece_giden", "f", "", "WebRTC oge_sil atlandı: klasör tek yönlü arşiv (es-cihaz)."},
      {1, "yok", "cift_yonlu", "fa", "", "WebRTC oge_sil reddedildi: es-cihaz tam izinli değil."},
      {0, "tumu", "cift_yonlu", "silinmis", "", nullptr},
      {0, "tumu", "cift_yonlu", "ucuncu", "", nullptr},
      {0, "tumu", "cift_yonlu", "../x", "", nullptr},
      {1, "goruntuleme", "cift_yonlu", "kaynak", "kopya", nullptr},
      {2, "tumu", "cift_yonlu", "f", "", nullptr},
      {2, "tumu", "cift_yonlu", "kaynak", "", nullptr},
      {7, "tumu", "cift_yonlu", "f", "", nullptr},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(QStringLiteral("katman %1 %2 %3").arg(d.katman).arg(d.izin ? d.izin : "-", d.oge).toStdString());
    const Cihaz c = s.esAyarla(d.katman, d.izin, QString::fromUtf8(d.yon));
    const QString ad = QString::fromUtf8(d.oge);
    const QString uuid = ad == u"kaynak"      ? kaynak
                         : ad == u"ucuncu"    ? s.ucuncu
                         : s.ogeler.count(ad) ? s.ogeler[ad].uuid
                                              : ad;
    s.silinen.clear();
    LogYakalayici log;
    tamamla(s.cekirdek.ogeSilAlindi(s.baglam(c, false), uuid));
    QString silinen = s.adlar(s.silinen);
    silinen.replace(QString(32, u'8'), QStringLiteral("kopya"));
    EXPECT_EQ(silinen.toStdString(), d.silinen);
    if (d.satir) {
      EXPECT_EQ(log.say(QString::fromUtf8(d.satir)), 1);
    }
  }
}

// The peer's setting for one of this device's folders: a friend changes nothing; with
// `aileYeniAyarKurmaz` a family device changes only an existing setting, never its
// permission; an own device gets a new setting with "tumu".
TEST(SenkronSunucuCekirdegi, KarsiKlasorAyariTablosu) {
  Sahne s;
  struct Durum {
    qint64 katman;
    const char *izin;
    bool aileYeniAyarKurmaz;
    const char *yon;
    std::optional<bool> oto, wifi;
    const char *sonra; // "yon izin oto wifi" of F's setting, "-" for none
  } const durumlar[] = {
      {1, nullptr, true, "sadece_gelen", std::nullopt, std::nullopt, "-"},
      {1, nullptr, false, "sadece_gelen", std::nullopt, std::nullopt, "sadece_gelen yok 0 1"},
      {1, "goruntuleme", true, "sadece_gelen", std::nullopt, false, "sadece_gelen goruntuleme 1 0"},
      {1, "tumu", true, "", false, std::nullopt, "cift_yonlu tumu 0 1"},
      {0, nullptr, true, "sadece_gelen", std::nullopt, std::nullopt, "sadece_gelen tumu 0 1"},
      {2, "tumu", true, "hicbiri", false, false, "cift_yonlu tumu 1 1"},
      {7, "tumu", true, "hicbiri", false, false, "cift_yonlu tumu 1 1"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(QStringLiteral("katman %1 %2").arg(d.katman).arg(d.izin ? d.izin : "-").toStdString());
    const Cihaz c = s.esAyarla(d.katman, d.izin);
    SenkronSunucuCekirdegi::KarsiAyar a;
    a.klasorAdi = QStringLiteral("F");
    a.yon = QString::fromUtf8(d.yon);
    a.otomatikYedek = d.oto;
    a.sadeceWifi = d.wifi;
    tamamla(s.cekirdek.karsiKlasorYonAyarla(s.baglam(c, false), a, d.aileYeniAyarKurmaz));
    const auto l = tamamla(s.db.cihazlar().senkronAyarlariGetir({kEs, s.fId, {}}));
    const QString sonra = l.empty() ? QStringLiteral("-")
                                    : QStringLiteral("%1 %2 %3 %4")
                                          .arg(l.front().senkronTuru, l.front().izinTuru)
                                          .arg(int(l.front().otomatikYedek))
                                          .arg(int(l.front().sadeceWifi));
    EXPECT_EQ(sonra.toStdString(), d.sonra);
  }
}
