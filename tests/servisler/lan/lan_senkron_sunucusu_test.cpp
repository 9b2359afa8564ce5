// The LAN sync server and the index pull over loopback: a real server of ours on
// 127.0.0.x:34803 against a client speaking the wire with our frame code, and the pull
// against small peers that answer what a test needs.
#include "cekirdek/lan_tel_sifreleme.h"
#include "cekirdek/saat.h"
#include "destek/isci_tutucu.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_yardim.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan/lan_sunucu_erisimi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "turev/zip_okuyucu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kavilo;
using namespace kavilo::test;
namespace ls = kavilo::lan_senkron;

namespace {

const QString kToken = QString(64, u'7');
const QString kEsId = QStringLiteral("es-cihaz");

void dosyaYaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

// One device with a folder F (an item directly in it and one in a sub-folder), a
// folder G whose item is in an album shared with the peer, and a thumbnail per item.
struct Sahne {
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  QString f, g;
  Oge dogrudan, altta, albumde;
  qint64 fId = 0, gId = 0, albumId = 0;

  Sahne() {
    SenkronAyarlariServisi::onbellegiTemizle(); // album maps of an earlier test's device
    f = ev.yol() + QStringLiteral("/F");
    g = ev.yol() + QStringLiteral("/G");
    dogrudan = ogeYap(f, QStringLiteral("a.txt"), "dogrudan");
    altta = ogeYap(f, QStringLiteral("alt/b.txt"), "altta");
    albumde = ogeYap(g, QStringLiteral("c.txt"), "albumde");
    for (const QString &k : {f, g}) {
      auto c = KlasorlerCompanion::insert(k);
      c.aktif = true;
      tamamla(db.klasorler().klasorEkle(c));
    }
    for (const Klasor &k : tamamla(db.klasorler().aktifKlasorler()))
      (k.yol == f ? fId : gId) = k.id;
    const Album a =
        tamamla(db.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("Tatil"), saat().simdi())));
    albumId = a.id;
    tamamla(db.klasorler().albumeOgeEkle(albumId, albumde.uuid));
  }

  Oge ogeYap(const QString &klasor, const QString &goreli, const QByteArray &icerik) {
    Oge o;
    o.uuid = OgeSorgulari::yerelUuidAdayi(klasor + u'/' + goreli, 0);
    // An item of a sub-folder names that folder (as a folder inside another watched one).
    o.klasorYolu = QFileInfo(klasor + u'/' + goreli).path();
    o.goreliYol = QFileInfo(goreli).fileName();
    o.dosyaAdi = QFileInfo(goreli).fileName();
    o.tur = QStringLiteral("belge");
    o.boyut = icerik.size();
    o.tarih = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
    o.thumbnailYolu = klasorler::destek() + QStringLiteral("/thumbs/yerel/") + o.uuid + QStringLiteral(".jpg");
    dosyaYaz(klasor + u'/' + goreli, icerik);
    dosyaYaz(o.thumbnailYolu, "jpeg " + icerik);
    auto c = OgelerCompanion::insert(o.uuid, o.klasorYolu, o.dosyaAdi, o.tur, o.tarih, saat().simdi());
    c.cihazId = QString();
    c.goreliYol = o.goreliYol;
    c.boyut = o.boyut;
    c.thumbnailYolu = o.thumbnailYolu;
    tamamla(db.ogeler().ogeKaydet(c));
    return o;
  }

  void esAyarla(qint64 katman, const QString &izin, bool oto = false) {
    auto c = CihazlarCompanion::insert(kEsId, QStringLiteral("Eş"));
    c.katman = katman;
    c.guvenToken = kToken;
    tamamla(db.cihazlar().cihazKaydet(c));
    tamamla(db.cihazlar().senkronAyarlariTemizle(kEsId));
    auto a = SenkronAyarlariCompanion::insert(kEsId);
    a.klasorId = std::optional<qint64>(fId);
    a.izinTuru = izin;
    a.otomatikYedek = oto;
    tamamla(db.cihazlar().senkronAyariKaydet(a));
    auto ag = SenkronAyarlariCompanion::insert(kEsId);
    ag.klasorId = std::optional<qint64>(gId);
    ag.izinTuru = QStringLiteral("yok");
    tamamla(db.cihazlar().senkronAyariKaydet(ag));
    auto aa = SenkronAyarlariCompanion::insert(kEsId);
    aa.albumId = std::optional<qint64>(albumId);
    aa.katman = 1;
    aa.izinTuru = QStringLiteral("goruntuleme");
    tamamla(db.cihazlar().senkronAyariKaydet(aa));
  }

  // The direction of the peer's setting for F (the rest kept).
  void fYonuYaz(const QString &yon) {
    const auto l = tamamla(db.cihazlar().senkronAyarlariGetir({kEsId, fId, {}}));
    ASSERT_EQ(l.size(), 1u);
    auto a = SenkronAyarlariCompanion::insert(kEsId);
    a.klasorId = std::optional<qint64>(fId);
    a.izinTuru = l.front().izinTuru;
    a.otomatikYedek = l.front().otomatikYedek;
    a.sadeceWifi = l.front().sadeceWifi;
    a.senkronTuru = yon;
    tamamla(db.cihazlar().senkronAyariDegistir(l.front().id, a));
  }
};

// A client connection of the test: sends lines and reads answers with our frame code.
struct Istemci {
  QTcpSocket soket;
  std::unique_ptr<TcpCerceveOkuyucu> okuyucu;

  bool baglan(const QString &ip) {
    soket.connectToHost(QHostAddress(ip), ls::kPort);
    if (!soket.waitForConnected(5000))
      return false;
    okuyucu = std::make_unique<TcpCerceveOkuyucu>(&soket, TcpCerceveOkuyucu::kVarsayilanSinir);
    return true;
  }
  void gonder(const QByteArray &satir) {
    soket.write(satir);
    soket.flush();
  }
  std::optional<QJsonObject> oku(qint64 ms = 5000) { return tamamla(okuyucu->oku(ms)); }
  // True when the server closes without another line.
  bool kapandi() {
    const auto m = tamamla(okuyucu->oku(5000));
    return !m && okuyucu->bitti();
  }
  QString dogrula(const QString &token = kToken) {
    gonder(ls::syncAuth(token) + '\n');
    const auto m = oku();
    return m ? m->value(QLatin1StringView("tip")).toString() : QStringLiteral("kapandı");
  }
};

QStringList uuidler(const QJsonArray &a, const char *alan = "uuid") {
  QStringList l;
  for (const QJsonValue &v : a)
    l << (v.isObject() ? v.toObject().value(QLatin1StringView(alan)).toString() : v.toString());
  return l;
}

struct SunucuKurulumu {
  std::shared_ptr<GuvenTokenKumesi> tokenlar = std::make_shared<GuvenTokenKumesi>(QStringList{kToken});
  QList<LanSunucuKancalari::Erisim> erisimler;
  QList<LanSunucuKancalari::Giden> gidenler;
  // What the notices handed on, one line per call.
  QStringList bildirimler;
  std::unique_ptr<LanSenkronSunucusu> sunucu;

  SunucuKurulumu(Sahne &s) {
    LanSunucuKancalari k;
    k.erisim = [this](const LanSunucuKancalari::Erisim &e) { erisimler << e; };
    k.gidenBasladi = [this](const LanSunucuKancalari::Giden &g) { gidenler << g; };
    k.gelenYedekKabul = [this](const QString &cihaz, const QString &klasor, bool kabul) {
      bildirimler << QStringLiteral("kabul %1 %2 %3").arg(cihaz, klasor, kabul ? u"evet" : u"hayır");
    };
    k.otoKabulKaydet = [this](const QString &cihaz, const QStringList &klasorler) {
      bildirimler << QStringLiteral("otokabul %1 %2").arg(cihaz, klasorler.join(u','));
    };
    k.gelenSilme = [this](const QString &cihaz, const Oge &o) {
      bildirimler << QStringLiteral("sil %1 %2").arg(cihaz, o.uuid);
    };
    k.senkronTetikle = [this](const QString &token, const QString &klasor, const QStringList &otoKabul) {
      bildirimler << QStringLiteral("tetik %1 [%2] %3").arg(token == kToken ? u"token" : u"?", klasor, otoKabul.join(u','));
    };
    sunucu = std::make_unique<LanSenkronSunucusu>(s.db, tokenlar, &s.ayarlar, k);
    EXPECT_TRUE(tamamla(sunucu->baslat()));
  }
};

} // namespace

namespace {

// The index answer as the server built it from whole records: every row read into an
// Oge, then each entry made from an IndeksGirdisi. The reference the answer written
// straight from the rows' stored bytes must match byte for byte.
QByteArray kayitlardanIndeksSatiri(Veritabani &db, const ls::IndeksIstegi &istek, const QString &cihazAdi) {
  const lan_kural::IzinBaglami b = tamamla(lan_erisim::izinBaglamiOku(db, kToken, true));
  const bool tam = !istek.sinceMs;
  const qint64 damga = tamamla(db.cihazlar().yerelIndeksDamgasi());
  const lan_kural::IndeksKumeleri kumeler = lan_kural::indeksKumeleri(b);
  const std::vector<Oge> satirlar = tamamla(db.cihazlar().yerelOgelerDelta(istek.sinceMs.value_or(0)));
  const QHash<QString, QString> albumAdlari = tamamla(db.klasorler().ogeAlbumAdlari());
  std::vector<GunEtiketi> etiketler;
  if (!kumeler.etiketli.isEmpty())
    etiketler = tamamla(db.gunEtiketleri().tumGunEtiketleri());
  QByteArray ogeler;
  qsizetype girdi = 0;
  for (const Oge &o : satirlar) {
    const bool ayiklandi = !istek.kategoriler.isEmpty() && !istek.kategoriler.contains(o.tur);
    const auto paylasim = b.paylasilanAlbum.constFind(o.uuid);
    const bool gizli = !kumeler.gorunen.contains(o.klasorYolu) && paylasim == b.paylasilanAlbum.constEnd();
    if (!o.silindi && !ayiklandi && !gizli) {
      ls::IndeksGirdisi g;
      g.uuid = o.uuid;
      g.tur = o.tur;
      g.boyut = o.boyut;
      g.tarih = o.tarih;
      g.dosyaAdi = o.dosyaAdi;
      g.klasorYolu = o.klasorYolu;
      g.goreliYol = o.goreliYol;
      g.thumbnailYolu = o.thumbnailYolu;
      if (const auto a = albumAdlari.constFind(o.uuid); a != albumAdlari.constEnd())
        g.albumAdi = *a;
      if (paylasim != b.paylasilanAlbum.constEnd())
        g.paylasilanAlbum = *paylasim;
      g.sure = o.sure;
      g.medya = MedyaBilgiDegerleri::ogeden(o);
      g.imza = o.icerikImzasi;
      if (girdi++ > 0)
        ogeler += ',';
      ls::canliGirdiEkle(ogeler, g);
    } else if (!tam && !ayiklandi) {
      if (girdi++ > 0)
        ogeler += ',';
      ls::silinmisGirdiEkle(ogeler, o.uuid);
    }
  }
  QList<QByteArray> gunler;
  for (const GunEtiketi &e : etiketler)
    if (kumeler.etiketli.contains(e.klasorYolu))
      gunler << ls::gunEtiketiGirdi(
          {klasorSonAd(e.klasorYolu), e.gun, e.etiket, e.guncelleme.isValid() ? e.guncelleme.toMSecsSinceEpoch() : 0});
  return ls::indexDataBirlesik(ogeler, gunler, tam, damga, cihazAdi);
}

} // namespace

// The index answer is written while the rows are read, from their stored bytes: over
// rows of every form an entry takes (texts that need escaping, non-ASCII and invalid
// UTF-8, media keys present and absent, dates outside four-digit years, albums, a
// shared album, deleted rows, kinds), each layer and permission, whole and delta, with
// and without kinds asked for, its bytes are those the records gave.
TEST(LanSenkronSunucusu, IndeksYanitiKayitlardanKurulanlaAyniBaytlar) {
  AdresKapsami adres(QStringLiteral("127.0.0.36"));
  Sahne s;
  int sira = 0;
  const auto ekle = [&](const QString &klasor, const QString &ad, const QString &tur,
                        const std::function<void(OgelerCompanion &)> &ayar) {
    const QString uuid = QStringLiteral("%1").arg(++sira, 32, 10, QLatin1Char('0'));
    auto c = OgelerCompanion::insert(uuid, klasor, ad, tur, QDateTime(QDate(2023, 7, 9), QTime(8, 30, 15)),
                                     QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    c.cihazId = QString();
    c.goreliYol = ad;
    c.boyut = qint64(1000 + sira);
    ayar(c);
    tamamla(s.db.ogeler().ogeKaydet(c));
    return uuid;
  };
  const auto hic = [](OgelerCompanion &) {};
  ekle(s.f, QStringLiteral("Çekim ğüşİ 😀.jpg"), QStringLiteral("resim"), hic);
  ekle(s.f, QStringLiteral("tırnak \"ve\" \\ ters.jpg"), QStringLiteral("resim"), hic);
  ekle(s.f, QStringLiteral("sekme\tsatır\nkontrol\x01\x7f.txt"), QStringLiteral("belge"), hic);
  ekle(s.f, QStringLiteral("video.mp4"), QStringLiteral("video"), [](OgelerCompanion &c) {
    c.sure = qint64(61000);
    c.genislik = qint64(1920);
    c.yukseklik = qint64(1080);
    c.donus = qint64(90);
    c.faststart = qint64(1);
    c.codec = QStringLiteral("h264");
    c.icerikImzasi = QStringLiteral("1234-abcd");
  });
  ekle(s.f, QStringLiteral("kodsuz.mp4"), QStringLiteral("video"), [](OgelerCompanion &c) {
    c.faststart = qint64(0);
    c.codec = QStringLiteral("-");
    c.donus = qint64(-90);
  });
  ekle(s.f, QStringLiteral("eski.jpg"), QStringLiteral("resim"),
       [](OgelerCompanion &c) { c.tarih = QDateTime(QDate(999, 12, 31), QTime(23, 59, 59)); });
  ekle(s.f, QStringLiteral("uzak.jpg"), QStringLiteral("resim"),
       [](OgelerCompanion &c) { c.tarih = QDateTime(QDate(10000, 1, 1), QTime(0, 0, 1)); });
  ekle(s.f, QStringLiteral("silinmis.jpg"), QStringLiteral("resim"), [](OgelerCompanion &c) { c.silindi = true; });
  ekle(s.g, QStringLiteral("gizli.jpg"), QStringLiteral("resim"), hic);
  ekle(s.g, QStringLiteral("gizli-silinmis.mp4"), QStringLiteral("video"),
       [](OgelerCompanion &c) { c.silindi = true; });
  const QString albumlu = ekle(s.f, QStringLiteral("albumlu.jpg"), QStringLiteral("resim"), hic);
  tamamla(s.db.klasorler().albumeOgeEkle(s.albumId, albumlu));
  // A text whose stored bytes are not UTF-8 (written by another program).
  const QString bozuk = ekle(s.f, QStringLiteral("bozuk.jpg"), QStringLiteral("resim"), hic);
  tamamla(s.db.calistir([bozuk](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("UPDATE ogeler SET dosya_adi = CAST(x'61ff62c3' AS TEXT) WHERE uuid = ?"), {bozuk});
  }));
  tamamla(s.db.gunEtiketleri().gunEtiketiKaydet(s.f, QStringLiteral("2023-07-09"), QStringLiteral("Deniz")));
  SunucuKurulumu k(s);

  struct Istek {
    std::optional<qint64> since;
    QStringList kategoriler;
  } const istekler[] = {{std::nullopt, {}},
                        {1, {}},
                        {std::nullopt, {QStringLiteral("video")}},
                        {1, {QStringLiteral("resim"), QStringLiteral("belge")}}};
  for (const auto &[katman, izin] : {std::pair<qint64, const char *>{0, "tumu"}, {1, "goruntuleme"}, {2, "yok"}}) {
    s.esAyarla(katman, QString::fromUtf8(izin));
    for (const Istek &i : istekler) {
      const std::string ad =
          QStringLiteral("katman %1, %2, since %3, türler %4")
              .arg(katman)
              .arg(QString::fromUtf8(izin), i.since ? QString::number(*i.since) : QStringLiteral("-"),
                   i.kategoriler.join(u','))
              .toStdString();
      Istemci c;
      ASSERT_TRUE(c.baglan(QStringLiteral("127.0.0.36"))) << ad;
      ASSERT_EQ(c.dogrula(), u"sync_approved") << ad;
      c.gonder(ls::indexRequest(i.since,
                                i.kategoriler.isEmpty() ? std::nullopt : std::optional<QStringList>(i.kategoriler)) +
               '\n');
      const std::optional<QByteArray> satir = tamamla(c.okuyucu->satirOku(5000));
      ASSERT_TRUE(satir) << ad;
      ls::IndeksIstegi istek;
      istek.sinceMs = i.since;
      istek.kategoriler = i.kategoriler;
      EXPECT_EQ(*satir, kayitlardanIndeksSatiri(s.db, istek, s.ayarlar.cihazAdi())) << ad;
      // The forms above all reach the wire where the asker sees F.
      if (katman == 0 && i.kategoriler.isEmpty()) {
        for (const char *parca : {"\"kod\":\"h264\"", "\"album_adi\":\"Tatil\"", "\"sure\":61000", "\\t", "\\u0001",
                                  "\\\"ve\\\"", "0999-12-31T23:59:59.000", "\"imza\":\"1234-abcd\""})
          EXPECT_TRUE(satir->contains(parca)) << ad << " " << parca;
        EXPECT_EQ(satir->contains("\"silindi\":true"), i.since.has_value()) << ad;
      }
    }
  }
}

// Layers 0, 1 and 2 × permission of F × the shared album, over the index, the backup
// list, "oge_var_mi", thumbnails and files, all through the wire. F holds one item and
// one in its sub-folder; the album's item lies in G, whose permission is "yok".
TEST(LanSenkronSunucusu, GorunurlukTablosu) {
  AdresKapsami adres(QStringLiteral("127.0.0.21"));
  Sahne s;
  SunucuKurulumu k(s);
  struct Durum {
    qint64 katman;
    const char *izin;
    bool oto;
    bool fListede, fYedek, fDosya, altDosya;
  } const durumlar[] = {
      {0, "tumu", true, true, true, true, true},
      {0, "goruntuleme", false, true, false, true, true},
      {1, "tumu", false, true, true, true, true},
      {1, "goruntuleme", false, true, true, true, true},
      {1, "yok", false, false, false, false, false},
      {2, "tumu", false, false, false, false, false},
      {2, "goruntuleme", false, false, false, false, false},
      {2, "yok", false, false, false, false, false},
  };
  const QString yokAnahtar = QString(32, u'e');
  for (const auto &d : durumlar) {
    s.esAyarla(d.katman, QString::fromUtf8(d.izin), d.oto);
    const std::string ad = QStringLiteral("katman %1, %2").arg(d.katman).arg(QString::fromUtf8(d.izin)).toStdString();
    Istemci c;
    ASSERT_TRUE(c.baglan(QStringLiteral("127.0.0.21"))) << ad;
    ASSERT_EQ(c.dogrula(), u"sync_approved") << ad;

    c.gonder(ls::indexRequest(0) + '\n');
    const auto indeks = c.oku();
    ASSERT_TRUE(indeks) << ad;
    const QJsonArray ogeler = indeks->value(QLatin1StringView("ogeler")).toArray();
    const QStringList listede = uuidler(ogeler);
    EXPECT_EQ(listede.contains(s.dogrudan.uuid), d.fListede) << ad;
    // The index and the backup list match folders exactly: a sub-folder's item is
    // left out, though its files may be taken (containment).
    EXPECT_FALSE(listede.contains(s.altta.uuid)) << ad;
    EXPECT_TRUE(listede.contains(s.albumde.uuid)) << ad;
    for (const QJsonValue &v : ogeler) {
      if (v.toObject().value(QLatin1StringView("uuid")).toString() == s.albumde.uuid && d.katman != 0) {
        EXPECT_EQ(v.toObject().value(QLatin1StringView("paylasilan_album")).toString(), u"Tatil") << ad;
      }
    }

    c.gonder(ls::yedekListeIstek() + '\n');
    const QStringList yedek = uuidler(c.oku()->value(QLatin1StringView("uuidler")).toArray());
    EXPECT_EQ(yedek.contains(s.dogrudan.uuid), d.fYedek) << ad;
    EXPECT_FALSE(yedek.contains(s.altta.uuid)) << ad;
    EXPECT_FALSE(yedek.contains(s.albumde.uuid)) << ad;

    const QStringList sorulan{s.dogrudan.uuid, yokAnahtar, QStringLiteral("../../etc")};
    c.gonder(ls::ogeVarMi(sorulan) + '\n');
    const QStringList yok = uuidler(c.oku()->value(QLatin1StringView("yok")).toArray());
    EXPECT_EQ(yok, d.katman == 2 ? sorulan : QStringList({yokAnahtar, QStringLiteral("../../etc")})) << ad;

    for (const Oge *o : {&s.dogrudan, &s.altta, &s.albumde}) {
      const bool izinli = o == &s.albumde || (o == &s.dogrudan ? d.fDosya : d.altDosya);
      c.gonder(ls::thumbnailRequest(o->uuid) + '\n');
      const QString bayt = c.oku()->value(QLatin1StringView("bytes")).toString();
      EXPECT_EQ(!bayt.isEmpty(), izinli) << ad << " thumbnail " << o->dosyaAdi.toStdString();

      c.gonder(ls::fileRequest(o->uuid) + '\n');
      const auto ilk = c.oku();
      ASSERT_TRUE(ilk) << ad;
      const ls::DosyaParcasi p = ls::fileDataOku(*ilk);
      if (!izinli) {
        EXPECT_TRUE(p.bayt.isEmpty()) << ad << " file " << o->dosyaAdi.toStdString();
        continue;
      }
      ASSERT_EQ(p.toplam, 1) << ad;
      const auto duz = LanTelSifreleme::coz(kToken, p.bayt);
      ASSERT_TRUE(duz) << ad;
      QFile f(o->klasorYolu + u'/' + o->goreliYol);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(*duz, f.readAll()) << ad;
    }
    c.gonder(ls::syncDone() + '\n');
    EXPECT_TRUE(c.kapandi()) << ad;
  }
  // The outgoing rows and the access log heard of the pulls.
  EXPECT_FALSE(k.gidenler.isEmpty());
  EXPECT_TRUE(std::any_of(k.erisimler.begin(), k.erisimler.end(), [](const auto &e) {
    return e.tur == LanSunucuKancalari::ErisimTuru::karsiErisim && !e.detaylar.isEmpty() &&
           e.detaylar[0].bilgi == u"sınırlandırıldı";
  }));
}

// Files outside the watched folders and the pairing root, and thumbnails outside the
// thumbnail folder, are refused even to an own device; rows of other devices too.
TEST(LanSenkronSunucusu, DosyaVeThumbnailYalnizIzinliYerlerden) {
  AdresKapsami adres(QStringLiteral("127.0.0.22"));
  Sahne s;
  s.esAyarla(0, QStringLiteral("tumu"));
  const QString disari = s.ev.yol() + QStringLiteral("/gizli.txt");
  dosyaYaz(disari, "gizli");
  const QString baglantiYolu = s.f + QStringLiteral("/bag.txt");
  ASSERT_TRUE(QFile::link(disari, baglantiYolu));
  Oge kacak = s.ogeYap(s.f, QStringLiteral("ok.txt"), "x");
  // A row whose relative path leads out, one linking out, one of another device, and a
  // thumbnail outside the thumbnail folder.
  auto yaz = [&](const QString &uuid, std::function<void(OgelerCompanion &)> f) {
    auto c = OgelerCompanion::insert(uuid, s.f, QStringLiteral("x"), QStringLiteral("belge"), saat().simdi(),
                                     saat().simdi());
    f(c);
    tamamla(s.db.ogeler().ogeKaydet(c));
  };
  const QString u1 = QString(32, u'1'), u2 = QString(32, u'2'), u3 = QString(32, u'3');
  yaz(u1, [](OgelerCompanion &c) { c.goreliYol = QStringLiteral("../gizli.txt"); });
  yaz(u2, [](OgelerCompanion &c) { c.goreliYol = QStringLiteral("bag.txt"); });
  yaz(u3, [&](OgelerCompanion &c) {
    c.cihazId = QStringLiteral("baskasi");
    c.klasorYolu = s.ev.yol();
    c.goreliYol = QStringLiteral("gizli.txt");
  });
  tamamla(s.db.ogeler().ogeThumbnailGuncelle(kacak.uuid, disari));

  SunucuKurulumu k(s);
  Istemci c;
  ASSERT_TRUE(c.baglan(QStringLiteral("127.0.0.22")));
  ASSERT_EQ(c.dogrula(), u"sync_approved");
  for (const QString &u : {u1, u2, u3}) {
    c.gonder(ls::fileRequest(u) + '\n');
    EXPECT_TRUE(ls::fileDataOku(*c.oku()).bayt.isEmpty()) << u.toStdString();
  }
  c.gonder(ls::thumbnailRequest(kacak.uuid) + '\n');
  EXPECT_TRUE(c.oku()->value(QLatin1StringView("bytes")).toString().isEmpty());
  // A batch with forbidden, missing and allowed keys holds only the allowed ones.
  c.gonder(
      ls::thumbnailBatchRequest({kacak.uuid, s.dogrudan.uuid, QString(32, u'f'), QStringLiteral("x"), s.albumde.uuid}) +
      '\n');
  const QByteArray zip = QByteArray::fromBase64(c.oku()->value(QLatin1StringView("bytes")).toString().toLatin1());
  QTemporaryFile zf;
  ASSERT_TRUE(zf.open());
  zf.write(zip);
  zf.flush();
  const auto adlar = ZipOkuyucu::dosyaAdlari(zf.fileName());
  ASSERT_TRUE(adlar);
  EXPECT_EQ(*adlar, QStringList({s.dogrudan.uuid + QStringLiteral(".jpg"), s.albumde.uuid + QStringLiteral(".jpg")}));
}

// What a peer may send wrong, and what it gets.
TEST(LanSenkronSunucusu, KotuGirdiTablosu) {
  AdresKapsami adres(QStringLiteral("127.0.0.23"));
  Sahne s;
  s.esAyarla(0, QStringLiteral("tumu"));
  SunucuKurulumu k(s);
  const QString sahipsiz = QString(64, u'9');
  struct Durum {
    const char *ad;
    std::function<QByteArray()> ilk;
    const char *beklenen; // the answer's tip, or "kapandı"
  } const durumlar[] = {
      {"yanlış token", [] { return ls::syncAuth(QString(64, u'0')) + '\n'; }, "sync_rejected"},
      {"boş token", [] { return QByteArray("{\"tip\":\"sync_auth\"}\n"); }, "sync_rejected"},
      {"satırı gitmiş cihazın tokenı", [&] { return ls::syncAuth(sahipsiz) + '\n'; }, "sync_rejected"},
      {"JSON değil", [] { return QByteArray("sync_auth\n"); }, "kapandı"},
      {"nesne değil", [] { return QByteArray("[\"sync_auth\"]\n"); }, "kapandı"},
      {"başka tür", [] { return ls::syncDone() + '\n'; }, "kapandı"},
      {"token metin değil", [] { return QByteArray("{\"tip\":\"sync_auth\",\"guven_token\":7}\n"); }, "kapandı"},
      {"64 KiB üstü", [] { return ls::syncAuth(QString(70'000, u'a')) + '\n'; }, "kapandı"},
      {"doğru token", [] { return ls::syncAuth(kToken) + '\n'; }, "sync_approved"},
  };
  k.tokenlar->degistir({kToken, sahipsiz});
  for (const auto &d : durumlar) {
    Istemci c;
    ASSERT_TRUE(c.baglan(QStringLiteral("127.0.0.23"))) << d.ad;
    c.gonder(d.ilk());
    const auto m = c.oku();
    EXPECT_EQ(m ? m->value(QLatin1StringView("tip")).toString() : QStringLiteral("kapandı"),
              QString::fromUtf8(d.beklenen))
        << d.ad;
  }
  EXPECT_EQ(k.sunucu->dogrulanmamisSayisi(), 0);

  // After authentication: skipped lines, and the ones that end the connection.
  struct Sonra {
    const char *ad;
    QByteArray satir;
    bool kapanir;
    const char *yaniti = nullptr; // the line's own answer, before the count's
  } const sonralar[] = {
      {"nesne değil", "[1,2]\n", false},
      {"bilinmeyen tür", "{\"tip\":\"yeni_bir_tur\"}\n", false},
      {"tipsiz", "{\"a\":1}\n", false},
      {"uuidler metin", "{\"tip\":\"oge_var_mi\",\"uuidler\":\"a\"}\n", true},
      {"sinceMs metin", "{\"tip\":\"index_request\",\"sinceMs\":\"1\"}\n", true},
      {"otomatik_yedek sayı", "{\"tip\":\"karsi_klasor_yon_ayarla\",\"klasor_adi\":\"F\",\"otomatik_yedek\":1}\n",
       true},
      {"otomatik_yedek metin",
       "{\"tip\":\"karsi_klasor_yon_ayarla\",\"klasor_adi\":\"F\",\"otomatik_yedek\":\"yes\"}\n", true},
      {"geçersiz JSON", "{\"tip\":\n", true},
      {"tip sayı", "{\"tip\":3}\n", true},
      // Each kind's line limit: a few KiB for an index request, 64 KiB for a kind not
      // named, more only for the key lists.
      {"index_request 4 KiB üstü",
       "{\"tip\":\"index_request\",\"kategoriler\":[\"" + QByteArray(5000, 'a') + "\"]}\n", true},
      {"index_request 4 KiB altı",
       "{\"tip\":\"index_request\",\"kategoriler\":[\"" + QByteArray(3000, 'a') + "\"]}\n", false, "index_data"},
      {"bilinmeyen tür 64 KiB üstü", "{\"tip\":\"yeni_bir_tur\",\"a\":\"" + QByteArray(70'000, 'a') + "\"}\n", true},
      {"oge_var_mi 64 KiB üstü",
       "{\"tip\":\"oge_var_mi\",\"uuidler\":[\"" + QByteArray(200'000, 'a') + "\"]}\n", false, "oge_var_yanit"},
      {"oge_var_mi tip sonda",
       "{\"uuidler\":[\"" + QByteArray(200'000, 'a') + "\"],\"tip\":\"oge_var_mi\"}\n", true},
  };
  for (const auto &d : sonralar) {
    Istemci c;
    ASSERT_TRUE(c.baglan(QStringLiteral("127.0.0.23"))) << d.ad;
    ASSERT_EQ(c.dogrula(), u"sync_approved") << d.ad;
    c.gonder(d.satir + ls::kayitliSayisiIstek() + '\n');
    if (d.yaniti) {
      const auto y = c.oku();
      EXPECT_EQ(y ? y->value(QLatin1StringView("tip")).toString() : QString(), QString::fromUtf8(d.yaniti)) << d.ad;
    }
    const auto m = c.oku();
    if (d.kapanir)
      EXPECT_TRUE(!m && c.okuyucu->bitti()) << d.ad;
    else
      EXPECT_EQ(m ? m->value(QLatin1StringView("tip")).toString() : QString(), u"kayitli_sayisi_data") << d.ad;
  }

  // A replaced set is read by the next authentication.
  k.tokenlar->degistir({});
  Istemci c;
  ASSERT_TRUE(c.baglan(QStringLiteral("127.0.0.23")));
  EXPECT_EQ(c.dogrula(), u"sync_rejected");
}

// A device that asks faster than it may is served at the server's pace over all its
// connections: the burst at once, then kSaniyedeIstek lines for each second of the clock,
// and a request that has to wait is not dropped.
TEST(LanSenkronSunucusu, CihazinIstekHiziSinirli) {
  const QString ip = QStringLiteral("127.0.0.70");
  AdresKapsami adres(ip);
  Sahne s;
  s.esAyarla(0, QStringLiteral("tumu"));
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  SunucuKurulumu k(s);
  Istemci a, b;
  ASSERT_TRUE(a.baglan(ip));
  ASSERT_EQ(a.dogrula(), u"sync_approved");
  ASSERT_TRUE(b.baglan(ip));
  ASSERT_EQ(b.dogrula(), u"sync_approved");
  int alinan = 0, biten = 0;
  const auto say = [&](Istemci &c) -> QCoro::Task<void> {
    while (co_await c.okuyucu->oku(1'000'000'000))
      ++alinan;
    ++biten;
  };
  auto ga = say(a);
  auto gb = say(b);
  QByteArray satirlar;
  for (int i = 0; i < LanSenkronSunucusu::kHizKovasi; ++i)
    satirlar += ls::kayitliSayisiIstek() + '\n';
  a.gonder(satirlar);
  b.gonder(satirlar);
  EXPECT_TRUE(bekleKadar([&] { return alinan >= LanSenkronSunucusu::kHizKovasi; }));
  olaylariIsle(300);
  EXPECT_EQ(alinan, LanSenkronSunucusu::kHizKovasi);
  saat.ilerlet(1000);
  EXPECT_TRUE(bekleKadar([&] { return alinan >= LanSenkronSunucusu::kHizKovasi + LanSenkronSunucusu::kSaniyedeIstek; }));
  olaylariIsle(300);
  EXPECT_EQ(alinan, LanSenkronSunucusu::kHizKovasi + LanSenkronSunucusu::kSaniyedeIstek);
  saat.ilerlet(1000);
  EXPECT_TRUE(bekleKadar([&] { return alinan == 2 * LanSenkronSunucusu::kHizKovasi; }));
  a.soket.abort();
  b.soket.abort();
  EXPECT_TRUE(bekleKadar([&] { return biten == 2; }));
}

namespace {

// A peer that approves and answers the index request with `yanit` (nothing: closes
// after `yarim` bytes of a line).
struct SahteEs {
  QTcpServer sunucu;
  QByteArray yanit;
  QByteArray yarim;
  bool onaylama = true;
  QList<QTcpSocket *> soketler;
  QList<std::shared_ptr<TcpCerceveOkuyucu>> okuyucular;
  QByteArrayList istekler;

  explicit SahteEs(const QString &ip) {
    EXPECT_TRUE(sunucu.listen(QHostAddress(ip), ls::kPort));
    QObject::connect(&sunucu, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = sunucu.nextPendingConnection()) {
        soketler << s;
        QObject::connect(s, &QIODevice::readyRead, s, [this, s] {
          while (s->canReadLine()) {
            const QByteArray satir = s->readLine().trimmed();
            istekler << satir;
            if (satir.contains("sync_auth") && onaylama)
              s->write(ls::syncApproved() + '\n');
            else if (satir.contains("index_request")) {
              if (!yarim.isEmpty()) {
                s->write(yarim);
                s->flush();
                s->disconnectFromHost();
              } else {
                s->write(yanit + '\n');
              }
            }
          }
        });
      }
    });
  }
};

struct CekmeSahnesi {
  GeciciEv ev;
  Veritabani db;

  CekmeSahnesi() {
    auto c = CihazlarCompanion::insert(kEsId, QString());
    c.guvenToken = kToken;
    c.indeksDamgasi = qint64(5000);
    tamamla(db.cihazlar().cihazKaydet(c));
  }
  QList<YeniOge> cek(const QString &ip, bool tam = false) {
    LanSenkronIstemcisi i(db);
    return tamamla(i.indeksiAl(kToken, ip, kEsId, tam), 30000);
  }
  std::vector<Oge> satirlar() { return tamamla(db.ogeler().uzakCihazOgeleri(kEsId)); }
  qint64 damga() { return tamamla(db.cihazlar().cihazGetir(kEsId))->indeksDamgasi; }
};

QByteArray girdi(const QString &uuid, const QString &goreli = QStringLiteral("a.txt")) {
  ls::IndeksGirdisi g;
  g.uuid = uuid;
  g.tur = QStringLiteral("belge");
  g.boyut = 3;
  g.tarih = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
  g.dosyaAdi = QStringLiteral("a.txt");
  g.klasorYolu = QStringLiteral("/es/F");
  g.goreliYol = goreli;
  return ls::canliGirdi(g);
}

} // namespace

TEST(LanSenkronIstemcisi, YanitTablosu) {
  AdresKapsami adres(QStringLiteral("127.0.0.24"));
  const QString ip = QStringLiteral("127.0.0.25");
  const QString k1 = QString(32, u'1'), k2 = QString(32, u'2');
  CekmeSahnesi c;
  {
    // A good whole answer: two entries, one with a bad key and one with an unsafe path
    // skipped (one log line), the stamp raised, the peer's name taken.
    SahteEs es(ip);
    es.yanit = ls::indexData({girdi(k1), girdi(QStringLiteral("ABC")), girdi(k2, QStringLiteral("../x"))}, {}, true,
                             9000, QStringLiteral("Ofis"));
    LogYakalayici log;
    EXPECT_EQ(c.cek(ip).size(), 1);
    EXPECT_EQ(log.say(QStringLiteral("2 girdi atlandı")), 1);
    ASSERT_EQ(c.satirlar().size(), 1u);
    EXPECT_EQ(c.satirlar()[0].tarih.toSecsSinceEpoch(),
              QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch());
    EXPECT_EQ(c.damga(), 9000);
    EXPECT_EQ(tamamla(c.db.cihazlar().cihazGetir(kEsId))->ad, u"Ofis");
    EXPECT_TRUE(es.istekler.contains(ls::indexRequest(5000)));
  }
  {
    // A lower stamp leaves the stored one.
    SahteEs es(ip);
    es.yanit = ls::indexData({girdi(k1)}, {}, true, 10, QString());
    c.cek(ip);
    EXPECT_EQ(c.damga(), 9000);
  }
  struct Durum {
    const char *ad;
    QByteArray yanit, yarim;
    bool onay;
    const char *log;
  } const durumlar[] = {
      {"öğe nesne değil",
       "{\"tip\":\"index_data\",\"ogeler\":[1],\"tam\":true,\"damga\":99999}",
       {},
       true,
       "Senkron hata:"},
      {"tür yanlış",
       "{\"tip\":\"index_data\",\"ogeler\":[{\"uuid\":\"" + k2.toLatin1() + "\",\"boyut\":\"x\"}],\"tam\":true}",
       {},
       true,
       "Senkron hata:"},
      {"başka tür", "{\"tip\":\"ozet_data\"}", {}, true, nullptr},
      {"yarım satır", {}, "{\"tip\":\"index_data\",\"ogel", true, nullptr},
      {"reddedildi", {}, {}, false, "Senkron: auth reddedildi"},
  };
  for (const auto &d : durumlar) {
    SahteEs es(ip);
    es.yanit = d.yanit;
    es.yarim = d.yarim;
    es.onaylama = d.onay;
    if (!d.onay)
      QObject::connect(&es.sunucu, &QTcpServer::newConnection, [&] {
        for (QTcpSocket *s : es.soketler)
          QObject::connect(s, &QIODevice::readyRead, s, [s] { s->write(ls::syncRejected() + '\n'); });
      });
    LogYakalayici log;
    EXPECT_TRUE(c.cek(ip, true).isEmpty()) << d.ad;
    ASSERT_EQ(c.satirlar().size(), 1u) << d.ad;
    EXPECT_EQ(c.damga(), 9000) << d.ad;
    if (d.log)
      EXPECT_EQ(log.say(QString::fromUtf8(d.log)), 1) << d.ad << " " << log.satirlar.join('|').toStdString();
    else
      EXPECT_EQ(log.say(QStringLiteral("Senkron")), 0) << d.ad << " " << log.satirlar.join('|').toStdString();
  }
  {
    // A whole answer naming nothing marks every stored row deleted; the delta form
    // removes only keys among the peer's rows.
    SahteEs es(ip);
    es.yanit = ls::indexData({}, {}, true, 0, QString());
    c.cek(ip);
    EXPECT_TRUE(c.satirlar().empty());
  }
}

// Time-outs of the pull, with the clock in the test's hand.
TEST(LanSenkronIstemcisi, ZamanAsimlari) {
  AdresKapsami adres(QStringLiteral("127.0.0.26"));
  const QString ip = QStringLiteral("127.0.0.27");
  CekmeSahnesi c;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  for (const bool onayla : {false, true}) {
    SahteEs es(ip);
    es.onaylama = onayla; // approved: the index request then waits for ever
    if (onayla)
      es.yanit.clear();
    LogYakalayici log;
    LanSenkronIstemcisi i(c.db);
    bool bitti = false;
    QList<YeniOge> sonuc;
    // The lambda outlives its coroutine, which refers to its captures.
    auto cek = [&]() -> QCoro::Task<void> {
      sonuc = co_await i.indeksiAl(kToken, ip, kEsId);
      bitti = true;
    };
    auto g = cek();
    ASSERT_TRUE(bekleKadar([&] { return es.istekler.size() >= (onayla ? 2 : 1); }));
    saat.ilerlet(LanSenkronIstemcisi::kIndeksOnayMs + 1);
    if (onayla) {
      olaylariIsle();
      EXPECT_FALSE(bitti);
      saat.ilerlet(LanSenkronIstemcisi::kIndeksYanitMs);
    }
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));
    EXPECT_TRUE(sonuc.isEmpty());
    EXPECT_EQ(log.say(onayla ? QStringLiteral("Senkron zaman aşımı") : QStringLiteral("Senkron: auth reddedildi")), 1)
        << log.satirlar.join('|').toStdString();
  }
}

namespace {

// A device's setting for a folder as one line: direction, permission, automatic backup,
// Wi-Fi only; "yok" without one, "iki satır" when the replacement left two.
QString ayarMetni(Veritabani &db, qint64 klasorId) {
  const auto l = tamamla(db.cihazlar().senkronAyarlariGetir({kEsId, klasorId, {}}));
  if (l.empty())
    return QStringLiteral("yok");
  if (l.size() > 1)
    return QStringLiteral("iki satır");
  return QStringLiteral("%1 %2 %3 %4")
      .arg(l[0].senkronTuru, l[0].izinTuru, l[0].otomatikYedek ? u"oto" : u"elle", l[0].sadeceWifi ? u"wifi" : u"her");
}

// Sends `satirlar` after authenticating, then a request with an answer: lines are handled
// in order, so every notice is done when that answer comes.
void bildir(const QString &ip, const QByteArrayList &satirlar) {
  Istemci c;
  ASSERT_TRUE(c.baglan(ip));
  ASSERT_EQ(c.dogrula(), u"sync_approved");
  for (const QByteArray &satir : satirlar)
    c.gonder(satir + '\n');
  c.gonder(ls::kayitliSayisiIstek() + '\n');
  const auto m = c.oku();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->value(QLatin1StringView("tip")).toString(), u"kayitli_sayisi_data");
  c.gonder(ls::syncDone() + '\n');
}

} // namespace

// The folder notices over the wire: what the setting of the peer for F becomes. The
// starting setting is the one esAyarla writes (direction "cift_yonlu" unless the case
// names another, Wi-Fi only, automatic backup as the case says), or none. A device that
// is not an own device never makes a one-way folder two-way nor switches automatic
// backup on; an own device may.
TEST(LanSenkronSunucusu, KlasorBildirimleriTablosu) {
  const QString ip = QStringLiteral("127.0.0.28");
  AdresKapsami adres(ip);
  Sahne s;
  SunucuKurulumu k(s);
  struct Durum {
    const char *ad;
    qint64 katman;
    const char *izin; // the starting permission of F; nullptr: no setting
    QByteArray satir;
    const char *sonra;
    const char *kanca;         // what the hooks heard ("" for nothing)
    const char *yon = nullptr; // the starting direction of F; nullptr: "cift_yonlu"
    bool oto = false;          // the starting automatic backup of F
  } const durumlar[] = {
      {"aile sadece_giden bildirir: aynalanır, izin kalır", 1, "goruntuleme",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_giden"), std::nullopt),
       "sadece_gelen goruntuleme elle wifi", ""},
      {"sadece_gelen aynalanır", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_gelen"), std::nullopt),
       "sadece_giden tumu elle wifi", ""},
      {"hicbiri kalır, bilinmeyen çift yönlü", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("hicbiri"), std::nullopt), "hicbiri tumu elle wifi", ""},
      {"bilinmeyen yön", 1, "tumu", ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("?"), std::nullopt),
       "cift_yonlu tumu elle wifi", ""},
      {"kendi cihazı oto_kabul ile gönderir", 0, "goruntuleme",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), true), "cift_yonlu goruntuleme oto wifi",
       "kabul es-cihaz F evet"},
      {"kendi cihazı göndermeyen yönle: kabul kapanır", 0, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_gelen"), true), "sadece_giden tumu oto wifi",
       "kabul es-cihaz F hayır"},
      {"aile oto_kabul: kabul yok, otomatik yedek değişmez", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), true), "cift_yonlu tumu elle wifi", ""},
      {"ayarsız aile: izin yok ile yeni satır", 1, nullptr,
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), std::nullopt), "cift_yonlu yok elle wifi",
       ""},
      {"ayarsız kendi cihazı: izin tumu", 0, nullptr,
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_giden"), std::nullopt),
       "sadece_gelen tumu elle wifi", ""},
      {"klasör yoksa ayar yok ama kabul kaydı var", 0, "tumu",
       ls::klasorYonBildir(QStringLiteral("Yok"), QStringLiteral("cift_yonlu"), true), "cift_yonlu tumu elle wifi",
       "kabul es-cihaz Yok evet"},
      {"boş klasör adı", 0, "tumu", ls::klasorYonBildir(QString(), QStringLiteral("hicbiri"), true),
       "cift_yonlu tumu elle wifi", ""},
      {"karşı ayar yalnız klasör adı ile: hepsi kalır", 1, "goruntuleme",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), std::nullopt, std::nullopt, std::nullopt),
       "cift_yonlu goruntuleme elle wifi", ""},
      {"karşı ayar aynalanmaz, ailenin otomatik yedeği açılmaz", 1, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("sadece_giden"), true, false),
       "sadece_giden tumu elle her", ""},
      {"karşı ayar boş yön eskisini tutar", 0, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QString(), std::nullopt, false), "cift_yonlu tumu elle her", ""},
      {"karşı ayar bilinmeyen yön", 0, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("?"), std::nullopt, std::nullopt),
       "cift_yonlu tumu elle wifi", ""},
      {"karşı ayar ayarsız aile: izin yok", 1, nullptr,
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("sadece_gelen"), std::nullopt, std::nullopt),
       "sadece_gelen yok elle wifi", ""},
      {"arkadaşın karşı ayarı bir şey değiştirmez", 2, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("hicbiri"), true, false),
       "cift_yonlu tumu elle wifi", ""},
      {"karşı ayar bilinmeyen klasör", 1, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("Yok"), QStringLiteral("hicbiri"), true, false),
       "cift_yonlu tumu elle wifi", ""},
      // Not an own device: a one-way folder stays one-way, automatic backup stays off.
      {"aile tek yönlüyü çift yönlü bildiremez", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), std::nullopt),
       "sadece_giden tumu elle wifi", "", "sadece_giden"},
      {"aile bilinmeyen yönle de çeviremez", 1, "goruntuleme",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("?"), true), "sadece_gelen goruntuleme elle wifi", "",
       "sadece_gelen"},
      {"aile tek yönlüyü öbür tek yöne çevirir", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_gelen"), std::nullopt),
       "sadece_giden tumu elle wifi", "", "sadece_gelen"},
      {"aile tek yönlüyü kapatabilir", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("hicbiri"), std::nullopt), "hicbiri tumu elle wifi", "",
       "sadece_giden"},
      {"hicbiri tek yönlü sayılmaz", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), std::nullopt),
       "cift_yonlu tumu elle wifi", "", "hicbiri"},
      {"ailenin açık otomatik yedeği kalır", 1, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_giden"), true), "sadece_gelen tumu oto wifi", "",
       nullptr, true},
      {"karşı ayar: aile çift yönlü ve otomatik yedek isteyemez, Wi-Fi uygulanır", 1, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("cift_yonlu"), true, false),
       "sadece_gelen tumu elle her", "", "sadece_gelen"},
      {"karşı ayar: ailenin bilinmeyen yönü tek yönlüyü açmaz", 1, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("?"), std::nullopt, std::nullopt),
       "sadece_giden tumu elle wifi", "", "sadece_giden"},
      {"karşı ayar: aile tek yönü değiştirir", 1, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("sadece_giden"), std::nullopt, std::nullopt),
       "sadece_giden tumu elle wifi", "", "sadece_gelen"},
      {"karşı ayar: aile otomatik yedeği kapatabilir", 1, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("hicbiri"), false, std::nullopt),
       "hicbiri tumu elle wifi", "", "sadece_giden", true},
      {"karşı ayar: ayarsız ailede çift yönlü olur, otomatik yedek açılmaz", 1, nullptr,
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("cift_yonlu"), true, std::nullopt),
       "cift_yonlu yok elle wifi", ""},
      // An own device may widen both.
      {"kendi cihazı tek yönlüyü çift yönlü yapar", 0, "tumu",
       ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), std::nullopt),
       "cift_yonlu tumu elle wifi", "", "sadece_giden"},
      {"karşı ayar: kendi cihazı çift yönlü ve otomatik yedek", 0, "tumu",
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("cift_yonlu"), true, std::nullopt),
       "cift_yonlu tumu oto wifi", "", "sadece_gelen"},
      {"karşı ayar: ayarsız kendi cihazında otomatik yedek açılır", 0, nullptr,
       ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("sadece_gelen"), true, std::nullopt),
       "sadece_gelen tumu oto wifi", ""},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    s.esAyarla(d.katman, d.izin ? QString::fromUtf8(d.izin) : QStringLiteral("tumu"), d.oto);
    if (d.yon)
      s.fYonuYaz(QString::fromUtf8(d.yon));
    if (!d.izin)
      tamamla(s.db.cihazlar().senkronAyarlariTemizle(kEsId));
    k.bildirimler.clear();
    test::LogYakalayici log;
    bildir(ip, {d.satir});
    EXPECT_EQ(ayarMetni(s.db, s.fId), QString::fromUtf8(d.sonra));
    EXPECT_EQ(k.bildirimler.join(u'\n'), QString::fromUtf8(d.kanca));
    // G's setting is never touched by a notice for F.
    if (d.izin) {
      EXPECT_EQ(ayarMetni(s.db, s.gId), QStringLiteral("cift_yonlu yok elle wifi"));
    }
  }

  // The applied direction is logged.
  s.esAyarla(1, QStringLiteral("tumu"));
  test::LogYakalayici log;
  bildir(ip, {ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_giden"), std::nullopt)});
  EXPECT_EQ(log.say(QStringLiteral(
                "LanSenkronSunucusu: Eş → \"F\" yönü sadece_giden bildirildi, yerelde sadece_gelen olarak uygulandı")),
            1);

  // A kept one-way direction is what the line reports as applied, with the reason.
  s.esAyarla(1, QStringLiteral("tumu"));
  s.fYonuYaz(QStringLiteral("sadece_giden"));
  test::LogYakalayici korunan;
  bildir(ip, {ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), std::nullopt)});
  EXPECT_EQ(korunan.say(QStringLiteral(
                "LanSenkronSunucusu: Eş → \"F\" yönü cift_yonlu bildirildi, yerelde sadece_giden olarak uygulandı")),
            1);
  EXPECT_EQ(korunan.say(QStringLiteral("LanSenkronSunucusu: Eş → \"F\" tek yönlü ayar çift yönlüye çevrilmedi")), 1);

  // Notices for one folder on two connections at once leave one setting.
  s.esAyarla(0, QStringLiteral("tumu"));
  Istemci c1, c2;
  ASSERT_TRUE(c1.baglan(ip));
  ASSERT_TRUE(c2.baglan(ip));
  ASSERT_EQ(c1.dogrula(), u"sync_approved");
  ASSERT_EQ(c2.dogrula(), u"sync_approved");
  QByteArray dizi1, dizi2;
  for (int i = 0; i < 5; ++i) {
    dizi1 += ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_giden"), std::nullopt) + '\n';
    dizi2 += ls::karsiKlasorYonAyarla(QStringLiteral("F"), QStringLiteral("hicbiri"), true, std::nullopt) + '\n';
  }
  c1.gonder(dizi1 + ls::kayitliSayisiIstek() + '\n');
  c2.gonder(dizi2 + ls::kayitliSayisiIstek() + '\n');
  ASSERT_TRUE(c1.oku());
  ASSERT_TRUE(c2.oku());
  const QString son = ayarMetni(s.db, s.fId);
  EXPECT_TRUE(son == u"sadece_gelen tumu oto wifi" || son == u"hicbiri tumu oto wifi") << son.toStdString();
}

// "oge_sil" over the wire: which rows reach the deletion hook, and the refusals.
TEST(LanSenkronSunucusu, OgeSilTablosu) {
  const QString ip = QStringLiteral("127.0.0.29");
  AdresKapsami adres(ip);
  Sahne s;
  SunucuKurulumu k(s);
  // Backup copies held here: one of key K taken from the peer, one of the same key from
  // another device, and one of a key that has no row here.
  const QString kAnahtar = s.dogrudan.uuid;
  const QString yalniz = QString(32, u'c');
  const QString kopya = QString(32, u'd'), baskaKopya = QString(32, u'e'), yalnizKopya = QString(32, u'b');
  auto yedekYaz = [&](const QString &uuid, const QString &kimden, const QString &kaynak) {
    auto c = OgelerCompanion::insert(uuid, s.g, QStringLiteral("y.txt"), QStringLiteral("belge"), saat().simdi(),
                                     saat().simdi());
    c.cihazId = QString();
    c.yedekleyenCihazId = kimden;
    c.kaynakUuid = kaynak;
    tamamla(s.db.ogeler().ogeKaydet(c));
  };
  yedekYaz(kopya, kEsId, kAnahtar);
  yedekYaz(baskaKopya, QStringLiteral("baska-cihaz"), kAnahtar);
  yedekYaz(yalnizKopya, kEsId, yalniz);
  // Rows kept of other devices' indexes, in F's path so that every folder rule would let
  // them through: one of a third device (key R, with a copy of R taken from the peer), one
  // of the peer itself (key P), and a row of the peer's index that is being backed up
  // here, which carries the peer as its backer and the source key S.
  const QString uzak = QString(32, u'7'), esinSatiri = QString(32, u'8'), yedekleniyor = QString(32, u'9');
  const QString uzakKopya = QString(32, u'6'), kaynakS = QString(32, u'5');
  const auto uzakYaz = [&](const QString &uuid, const QString &cihaz, const QString &yedekleyen,
                           const QString &kaynak) {
    auto c = OgelerCompanion::insert(uuid, s.f, QStringLiteral("u.txt"), QStringLiteral("belge"), saat().simdi(),
                                     saat().simdi());
    c.cihazId = cihaz;
    c.goreliYol = QStringLiteral("u.txt");
    c.yedekleyenCihazId = yedekleyen;
    c.kaynakUuid = kaynak;
    tamamla(s.db.ogeler().ogeKaydet(c));
  };
  uzakYaz(uzak, QStringLiteral("ucuncu-cihaz"), QString(), QString());
  uzakYaz(esinSatiri, kEsId, QString(), QString());
  uzakYaz(yedekleniyor, kEsId, kEsId, kaynakS);
  yedekYaz(uzakKopya, kEsId, uzak);
  // A key of the wrong form that a copy names as its source.
  const QString buyukHarf = QString(32, u'A');
  yedekYaz(QString(32, u'4'), kEsId, buyukHarf);

  const auto yonYaz = [&](const QString &yon) {
    const auto l = tamamla(s.db.cihazlar().senkronAyarlariGetir({kEsId, s.fId, {}}));
    auto a = SenkronAyarlariCompanion::insert(kEsId);
    a.klasorId = std::optional<qint64>(s.fId);
    a.izinTuru = l.front().izinTuru;
    a.senkronTuru = yon;
    tamamla(s.db.cihazlar().senkronAyariDegistir(l.front().id, a));
  };
  struct Durum {
    const char *ad;
    qint64 katman;
    const char *izin;
    const char *yon;
    QStringList anahtarlar;
    QStringList silinen;
    const char *log; // "" for none
  } const durumlar[] = {
      {"kendi cihazı: öğe ve ondan alınan kopya", 0, "goruntuleme", "cift_yonlu", {kAnahtar}, {kAnahtar, kopya}, ""},
      {"aile tumu", 1, "tumu", "cift_yonlu", {kAnahtar}, {kAnahtar, kopya}, ""},
      {"aile goruntuleme reddedilir", 1, "goruntuleme", "cift_yonlu", {kAnahtar}, {},
       "oge_sil reddedildi: es-cihaz tam izinli değil."},
      {"aile tumu ama tek yönlü", 1, "tumu", "sadece_giden", {kAnahtar}, {},
       "oge_sil atlandı: klasör tek yönlü arşiv (es-cihaz)."},
      {"kendi cihazı tek yönlü klasörde", 0, "tumu", "sadece_gelen", {kAnahtar}, {},
       "oge_sil atlandı: klasör tek yönlü arşiv (es-cihaz)."},
      {"alt klasördeki öğe kapsanır", 1, "tumu", "cift_yonlu", {s.altta.uuid}, {s.altta.uuid}, ""},
      {"arkadaş hiçbir şey silemez", 2, "tumu", "cift_yonlu", {kAnahtar}, {}, ""},
      {"satırı olmayan anahtarın kopyası", 1, "yok", "cift_yonlu", {yalniz}, {yalnizKopya}, ""},
      {"geçersiz anahtar", 0, "tumu", "cift_yonlu", {QStringLiteral("../x")}, {}, ""},
      {"art arda iki satır, sırayla", 0, "tumu", "cift_yonlu", {s.albumde.uuid, kAnahtar},
       {s.albumde.uuid, kAnahtar, kopya}, ""},
      // The rest of layer × permission × direction.
      {"kendi cihazı tumu", 0, "tumu", "cift_yonlu", {kAnahtar}, {kAnahtar, kopya}, ""},
      {"kendi cihazı goruntuleme tek yönlü", 0, "goruntuleme", "sadece_giden", {kAnahtar}, {},
       "oge_sil atlandı: klasör tek yönlü arşiv (es-cihaz)."},
      {"aile goruntuleme tek yönlü: önce izin", 1, "goruntuleme", "sadece_gelen", {kAnahtar}, {},
       "oge_sil reddedildi: es-cihaz tam izinli değil."},
      {"arkadaş tek yönlü", 2, "tumu", "sadece_giden", {kAnahtar}, {}, ""},
      {"arkadaş goruntuleme", 2, "goruntuleme", "cift_yonlu", {kAnahtar}, {}, ""},
      {"arkadaş goruntuleme tek yönlü", 2, "goruntuleme", "sadece_gelen", {kAnahtar}, {}, ""},
      // Only local rows: what this device keeps of other devices' indexes stays.
      {"üçüncü cihazın satırı kalır, eşten alınan kopyası gider", 0, "tumu", "cift_yonlu", {uzak}, {uzakKopya}, ""},
      {"aile tumu: üçüncü cihazın satırı kalır", 1, "tumu", "cift_yonlu", {uzak}, {uzakKopya}, ""},
      {"eşin kendi dizin satırı kalır", 0, "tumu", "cift_yonlu", {esinSatiri}, {}, ""},
      {"yedeklenmekte olan eş satırı kopya sayılmaz", 0, "tumu", "cift_yonlu", {kaynakS}, {}, ""},
      {"büyük harfli anahtar", 0, "tumu", "cift_yonlu", {buyukHarf}, {}, ""},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    s.esAyarla(d.katman, QString::fromUtf8(d.izin));
    yonYaz(QString::fromUtf8(d.yon));
    k.bildirimler.clear();
    test::LogYakalayici log;
    QByteArrayList satirlar;
    for (const QString &u : d.anahtarlar)
      satirlar << ls::ogeSil(u);
    bildir(ip, satirlar);
    QStringList beklenen;
    for (const QString &u : d.silinen)
      beklenen << QStringLiteral("sil es-cihaz ") + u;
    EXPECT_EQ(k.bildirimler, beklenen);
    if (*d.log) {
      EXPECT_EQ(log.say(QString::fromUtf8(d.log)), 1);
    }
    EXPECT_EQ(log.say(QStringLiteral("oge_sil ")), *d.log ? 1 : 0) << log.satirlar.join(u'\n').toStdString();
  }

  // An item already marked deleted changes nothing, its copies included.
  tamamla(s.db.ogeler().ogeSil(kAnahtar));
  s.esAyarla(0, QStringLiteral("tumu"));
  k.bildirimler.clear();
  bildir(ip, {ls::ogeSil(kAnahtar)});
  EXPECT_EQ(k.bildirimler, QStringList());
}

// "senkron_tetikle": an own device's automatic-backup folders are recorded, then the
// trigger runs for everyone.
TEST(LanSenkronSunucusu, SenkronTetikle) {
  const QString ip = QStringLiteral("127.0.0.32");
  AdresKapsami adres(ip);
  Sahne s;
  SunucuKurulumu k(s);
  s.esAyarla(0, QStringLiteral("tumu"));
  bildir(ip, {ls::senkronTetikle({QStringLiteral("F"), QString(), QStringLiteral("G")})});
  EXPECT_EQ(k.bildirimler, QStringList({QStringLiteral("otokabul es-cihaz F,G"), QStringLiteral("tetik token [] F,G")}));

  s.esAyarla(1, QStringLiteral("tumu"));
  k.bildirimler.clear();
  bildir(ip, {ls::senkronTetikle({QStringLiteral("F")}), ls::senkronTetikle({})});
  EXPECT_EQ(k.bildirimler, QStringList({QStringLiteral("tetik token [] F"), QStringLiteral("tetik token [] ")}));
}

// "ozet_istek" counts what the index would list, per kind and per folder path.
TEST(LanSenkronSunucusu, Ozet) {
  const QString ip = QStringLiteral("127.0.0.33");
  AdresKapsami adres(ip);
  Sahne s;
  SunucuKurulumu k(s);
  // A photo beside the documents of F, and a deleted item that never counts.
  const Oge foto = s.ogeYap(s.f, QStringLiteral("d.jpg"), "12345");
  auto fc = OgelerCompanion::insert(foto.uuid, foto.klasorYolu, foto.dosyaAdi, QStringLiteral("foto"), foto.tarih,
                                    saat().simdi());
  tamamla(s.db.ogeler().ogeKaydet(fc));
  const Oge silinen = s.ogeYap(s.f, QStringLiteral("e.txt"), "xx");
  tamamla(s.db.ogeler().ogeSil(silinen.uuid));
  const auto ozet = [&]() -> QString {
    Istemci c;
    EXPECT_TRUE(c.baglan(ip));
    EXPECT_EQ(c.dogrula(), u"sync_approved");
    c.gonder(ls::ozetIstek() + '\n');
    const auto m = c.oku();
    EXPECT_TRUE(m);
    if (!m)
      return {};
    EXPECT_EQ(m->value(QLatin1StringView("tip")).toString(), u"ozet_data");
    QStringList l;
    for (const char *alan : {"kategoriler", "klasorler"}) {
      const QJsonObject o = m->value(QLatin1StringView(alan)).toObject();
      for (auto i = o.begin(); i != o.end(); ++i)
        l << QStringLiteral("%1=%2/%3")
                 .arg(QString(i.key()).replace(s.ev.yol(), QStringLiteral("~")))
                 .arg(i.value().toObject().value(QLatin1StringView("adet")).toInteger())
                 .arg(i.value().toObject().value(QLatin1StringView("boyut")).toInteger());
    }
    c.gonder(ls::syncDone() + '\n');
    return l.join(u' ');
  };
  // dogrudan (8 bytes) and foto (5) in F, altta (5) in F/alt, albumde (7) in G.
  s.esAyarla(0, QStringLiteral("tumu"));
  EXPECT_EQ(ozet(), QStringLiteral("belge=2/15 foto=1/5 ~/F=2/13 ~/G=1/7"));
  s.esAyarla(1, QStringLiteral("goruntuleme"));
  EXPECT_EQ(ozet(), QStringLiteral("belge=2/15 foto=1/5 ~/F=2/13 ~/G=1/7"));
  s.esAyarla(1, QStringLiteral("yok"));
  EXPECT_EQ(ozet(), QStringLiteral("belge=1/7 ~/G=1/7"));
  s.esAyarla(2, QStringLiteral("tumu"));
  EXPECT_EQ(ozet(), QStringLiteral("belge=1/7 ~/G=1/7"));
}

// "esitlenen_istek": the copies this device holds of the asker's items, newest first,
// and nothing of other devices or deleted copies.
TEST(LanSenkronSunucusu, Esitlenenler) {
  const QString ip = QStringLiteral("127.0.0.34");
  AdresKapsami adres(ip);
  Sahne s;
  SunucuKurulumu k(s);
  s.esAyarla(1, QStringLiteral("yok"));
  struct Kopya {
    QString uuid;
    const char *yedekleyen;
    const char *kaynakCihaz;
    QString kaynakUuid;
    int gun;
    bool silindi;
  } const kopyalar[] = {
      {QString(32, u'1'), "es-cihaz", "", QString(32, u'a'), 3, false},   // a backup taken from the peer
      {QString(32, u'2'), "", "es-cihaz", QString(32, u'b'), 5, false},   // saved from the peer
      {QString(32, u'3'), "", "es-cihaz", QString(), 6, false},           // saved, without a source key
      {QString(32, u'4'), "baska", "", QString(32, u'c'), 7, false},      // another device's
      {QString(32, u'5'), "es-cihaz", "", QString(32, u'd'), 8, true},    // deleted
  };
  for (const Kopya &k : kopyalar) {
    auto c = OgelerCompanion::insert(k.uuid, s.g, QStringLiteral("k.jpg"), QStringLiteral("foto"),
                                     QDateTime(QDate(2024, 1, k.gun), QTime(9, 0)), saat().simdi());
    c.cihazId = QString();
    c.yedekleyenCihazId = QString::fromUtf8(k.yedekleyen);
    c.kaynakCihazId = QString::fromUtf8(k.kaynakCihaz);
    c.kaynakUuid = k.kaynakUuid;
    c.boyut = qint64(k.gun * 100);
    c.silindi = k.silindi;
    tamamla(s.db.ogeler().ogeKaydet(c));
  }
  Istemci c;
  ASSERT_TRUE(c.baglan(ip));
  ASSERT_EQ(c.dogrula(), u"sync_approved");
  c.gonder(ls::esitlenenIstek() + '\n');
  const auto m = c.oku();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->value(QLatin1StringView("tip")).toString(), u"esitlenen_yanit");
  QStringList l;
  for (const QJsonValue &v : m->value(QLatin1StringView("ogeler")).toArray()) {
    const QJsonObject o = v.toObject();
    l << QStringLiteral("%1 %2 %3 %4 %5 %6")
             .arg(o.value(QLatin1StringView("uuid")).toString().left(1),
                  o.value(QLatin1StringView("kaynak_uuid")).toString().left(1),
                  o.value(QLatin1StringView("tur")).toString())
             .arg(o.value(QLatin1StringView("boyut")).toInteger())
             .arg(o.value(QLatin1StringView("tarih")).toString(), o.value(QLatin1StringView("dosya_adi")).toString());
  }
  EXPECT_EQ(l, QStringList({QStringLiteral("2 b foto 500 2024-01-05T09:00:00.000 k.jpg"),
                            QStringLiteral("1 a foto 300 2024-01-03T09:00:00.000 k.jpg")}));
}

// The program's own hooks behind the wire: an own device's folder notices and triggers
// fill its accepted-backup list, and its deletion notice removes the item's file and
// thumbnail here (collected, 400 ms after the last notice).
TEST(LanSenkronSunucusu, ProgramKancalariKabulVeSilmeyiUygular) {
  const QString ip = QStringLiteral("127.0.0.35");
  AdresKapsami adres(ip);
  Sahne s;
  GelenYedekKabul::depoAyarla(&s.depo);
  const LanSunucuKancalari kancalar = lanSunucuKancalari(AktarimKuyrugu::ornek, IletisimLogServisi::instance, &s.db);
  LanSenkronSunucusu sunucu(s.db, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}), &s.ayarlar, kancalar);
  ASSERT_TRUE(tamamla(sunucu.baslat()));
  s.esAyarla(0, QStringLiteral("tumu"));
  const QString anahtar = QStringLiteral("gelen_yedek_kabul_") + kEsId;

  bildir(ip, {ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("cift_yonlu"), true)});
  EXPECT_TRUE(bekleKadar([&] { return s.depo.metinListesi(anahtar) == QStringList{QStringLiteral("F")}; }, 3000));
  bildir(ip, {ls::klasorYonBildir(QStringLiteral("F"), QStringLiteral("sadece_gelen"), true)});
  EXPECT_TRUE(bekleKadar([&] { return !s.depo.iceriyor(anahtar); }, 3000)) << "a non-sending direction removes it";
  bildir(ip, {ls::senkronTetikle({QStringLiteral("G"), QString(), QStringLiteral("F")})});
  EXPECT_TRUE(bekleKadar(
      [&] {
        return s.depo.metinListesi(anahtar) == QStringList({QStringLiteral("G"), QStringLiteral("F")});
      },
      3000));
  EXPECT_TRUE(tamamla(gelenYedekKabulEdiliyor(s.db, kEsId)));

  // A family device's trigger records nothing.
  s.esAyarla(1, QStringLiteral("tumu"));
  test::tamamla(GelenYedekKabul::ayarla(kEsId, QStringLiteral("G"), false));
  test::tamamla(GelenYedekKabul::ayarla(kEsId, QStringLiteral("F"), false));
  bildir(ip, {ls::senkronTetikle({QStringLiteral("F")})});
  test::olaylariIsle(100);
  EXPECT_FALSE(s.depo.iceriyor(anahtar));

  s.esAyarla(0, QStringLiteral("tumu"));
  const QString dosya = s.f + QStringLiteral("/a.txt");
  ASSERT_TRUE(QFile::exists(dosya));
  ASSERT_TRUE(QFile::exists(s.dogrudan.thumbnailYolu));
  bildir(ip, {ls::ogeSil(s.dogrudan.uuid)});
  EXPECT_TRUE(bekleKadar([&] { return !QFile::exists(dosya); }, 3000));
  tamamla(GelenSilmeToplayici::bitisiBekle());
  EXPECT_FALSE(QFile::exists(s.dogrudan.thumbnailYolu));
  EXPECT_TRUE(tamamla(s.db.ogeler().ogeGetir(s.dogrudan.uuid))->silindi);
  EXPECT_TRUE(QFile::exists(s.f + QStringLiteral("/alt/b.txt"))) << "only the named item goes";
  GelenYedekKabul::depoAyarla(nullptr);
}

// The server destroyed while requests wait for the database, the settings and the
// hooks' owner gone after it, and the database kept or gone as well (its answers still
// queued): the connections' tasks end when the answers come without touching any of
// them (the sanitizer build sees every such use), and the peers are closed unanswered.
TEST(LanSenkronSunucusu, SunucuGidinceBekleyenIstekSessizBiter) {
  const QString ip = QStringLiteral("127.0.0.157");
  AdresKapsami adres(ip);
  struct Sahip {
    TercihDeposu depo;
    AyarlarServisi ayarlar{depo};
    QStringList olaylar;
    explicit Sahip(const QString &yol) : depo(yol) {}
  };
  for (const bool vtGider : {false, true}) {
    SCOPED_TRACE(vtGider ? "veritabanı da gidiyor" : "veritabanı kalıyor");
    auto s = std::make_unique<Sahne>();
    s->esAyarla(0, QStringLiteral("tumu"));
    auto sahip = std::make_unique<Sahip>(s->ev.yol() + QStringLiteral("/sahip.json"));
    Sahip *o = sahip.get();
    LanSunucuKancalari k;
    k.erisim = [o](const LanSunucuKancalari::Erisim &) { o->olaylar << QStringLiteral("erisim"); };
    k.gidenBasladi = [o](const LanSunucuKancalari::Giden &) { o->olaylar << QStringLiteral("giden"); };
    k.gidenBitti = [o](const LanSunucuKancalari::Giden &, bool, qint64) { o->olaylar << QStringLiteral("bitti"); };
    k.otoKabulKaydet = [o](const QString &, const QStringList &) { o->olaylar << QStringLiteral("otokabul"); };
    k.senkronTetikle = [o](const QString &, const QString &, const QStringList &) {
      o->olaylar << QStringLiteral("tetik");
    };
    auto sunucu = std::make_unique<LanSenkronSunucusu>(s->db, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}),
                                                       &sahip->ayarlar, k);
    ASSERT_TRUE(tamamla(sunucu->baslat()));
    const QByteArray istekler[] = {ls::indexRequest(0), ls::senkronTetikle({QStringLiteral("F")})};
    std::vector<std::unique_ptr<Istemci>> istemciler;
    for (std::size_t i = 0; i < std::size(istekler); ++i) {
      istemciler.push_back(std::make_unique<Istemci>());
      ASSERT_TRUE(istemciler.back()->baglan(ip));
      ASSERT_EQ(istemciler.back()->dogrula(), u"sync_approved");
    }
    IsciTutucu tutucu(s->db);
    ASSERT_TRUE(tutucu.tutuyor());
    for (std::size_t i = 0; i < std::size(istekler); ++i)
      istemciler[i]->gonder(istekler[i] + '\n');
    // Queued behind the held job: the index's sender and rights, the trigger's device.
    ASSERT_TRUE(bekleKadar([&] { return s->db.bekleyenIsSayisi() >= 3; }));

    sunucu.reset();
    sahip.reset();
    tutucu.birak();
    if (vtGider) {
      s.reset(); // runs the queued jobs; their answers arrive with the next events
      olaylariIsle(100);
    } else {
      // Every round trip lets the waiting tasks take one more step.
      for (int i = 0; i < 8; ++i)
        tamamla(s->db.kullaniciSurumu());
    }
    for (const auto &c : istemciler)
      EXPECT_TRUE(c->kapandi());
  }
}
