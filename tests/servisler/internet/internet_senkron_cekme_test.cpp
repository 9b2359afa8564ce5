// The index and listings between two internet sync services with databases of their
// own, over in-memory connections and relay, on a SahteSaat: a pull and its delta, the
// serving side's answers to bad requests, scripted answers, a scanning peer, a row gone
// mid-session, triggers that join, the automatic sync's timers and skips, the delete
// request and the remote folder setting.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/saat.h"
#include "destek/internet_ikilisi.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString &kToken = kInternetTokeni;

template <typename T>
QCoro::Task<void> sakla(QCoro::Task<T> t, std::optional<T> *cikti) {
  T v = co_await std::move(t);
  cikti->emplace(std::move(v));
}

struct SaatliAg {
  SahteSaat saat{1'750'000'000'000};
  SaatKapsami kapsam{saat};
};

// The clock is set before the devices are made and outlives them.
struct Ag : SaatliAg, InternetAgi {
  // A and B, each with the other's row as family (A's setting for B `izin`); B's service.
  InternetSenkronServisi &cift(const QString &izin = QStringLiteral("tumu")) {
    ekle(QStringLiteral("A"));
    InternetSenkronServisi &b = ekle(QStringLiteral("B"));
    satir(QStringLiteral("A"), QStringLiteral("B"), 1, izin);
    satir(QStringLiteral("B"), QStringLiteral("A"), 1);
    return b;
  }
  // Runs `t` to its end, moving the clock on by the reply limit when it waits for one.
  template <typename T>
  T bitir(QCoro::Task<T> t) {
    std::optional<T> sonuc;
    auto g = sakla(std::move(t), &sonuc);
    for (int i = 0; i < 6 && !sonuc; ++i)
      if (!bekleKadar([&] { return sonuc.has_value(); }, 1500))
        saat.ilerlet(20'001);
    EXPECT_TRUE(sonuc.has_value());
    return sonuc ? std::move(*sonuc) : T{};
  }
  std::vector<Oge> cek(const QString &x, const QString &y, bool tam = false) {
    return bitir(s(x).yeniOgeleriCek(y, kToken, tam));
  }

  // A request of `x` to `y` as it is written, on an authenticated channel; the answer.
  std::optional<QJsonObject> sor(const QString &x, const QString &y, SiraliJson istek, const QString &tip) {
    IstemciKanallari &h = s(x).istemciKanallari();
    WebrtcVeriKanali *k = bitir(h.oduncAl(y));
    EXPECT_NE(k, nullptr);
    if (!k)
      return std::nullopt;
    EXPECT_TRUE(bitir(h.yetkiliMiSagla(y, k, kToken)));
    std::optional<QJsonObject> y2 = bitir(h.istekGonderVeYanitBekle(y, k, std::move(istek), tip));
    h.geriVer(y, k);
    return y2;
  }
};

SiraliJson istek(const QString &tip, const QByteArray &uye = {}, const QByteArray &deger = {}) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(QStringLiteral("tip"), SiraliJson::metin(tip));
  if (!uye.isEmpty())
    j.ekle(QString::fromLatin1(uye), SiraliJson::ham(deger));
  return j;
}

QStringList dosyalar(const QJsonArray &ogeler) {
  QStringList l;
  for (const QJsonValue &v : ogeler) {
    const QJsonObject o = v.toObject();
    l << (o.value(QStringLiteral("silindi")).toBool() ? QStringLiteral("-") : o.value(QStringLiteral("dosyaAdi")).toString());
  }
  l.sort();
  return l;
}

} // namespace

// B pulls A's index whole, then its changes: a changed size and a deletion; the stamp
// follows A's.
TEST(InternetSenkronCekme, TamSonraDelta) {
  Ag ag;
  ag.cift();
  const QString bir = ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
  const QString iki = ag.oge(QStringLiteral("A"), QStringLiteral("iki.jpg"), 20);
  ag.oge(QStringLiteral("A"), QStringLiteral("uc.jpg"), 30);
  EXPECT_EQ(ag.cek(QStringLiteral("B"), QStringLiteral("A")).size(), 3u);
  EXPECT_EQ(ag.satirlari(QStringLiteral("B"), QStringLiteral("A")), u"bir.jpg:10 iki.jpg:20 uc.jpg:30");
  const qint64 damga = tamamla(ag.db(QStringLiteral("A")).cihazlar().yerelIndeksDamgasi());
  EXPECT_EQ(ag.damga(QStringLiteral("B"), QStringLiteral("A")), damga);

  ag.saat.ilerlet(5000);
  OgeSorgulari::OgeAlanlari a;
  a.boyut = 11;
  tamamla(ag.db(QStringLiteral("A")).ogeler().ogeGuncelle(bir, a));
  tamamla(ag.db(QStringLiteral("A")).ogeler().ogeSil(iki));
  LogYakalayici log;
  EXPECT_TRUE(ag.cek(QStringLiteral("B"), QStringLiteral("A")).empty());
  EXPECT_EQ(ag.satirlari(QStringLiteral("B"), QStringLiteral("A")), u"bir.jpg:11 uc.jpg:30");
  // The delta: the changed row, the deletion and the row stamped as the stamp itself.
  EXPECT_EQ(log.say(QStringLiteral("(sunucu) index_yanit gönderiliyor — 3 öğe, 0 gün etiketi (delta since=")), 1);
  EXPECT_GT(ag.damga(QStringLiteral("B"), QStringLiteral("A")), damga);
}

// What the serving side answers requests of every form with: a wrong type gets no answer
// (the asker waits its limit), the numbers are read as whole numbers.
TEST(InternetSenkronCekme, KotuIstekTablosu) {
  Ag ag;
  ag.cift();
  const QString bir = ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
  struct Durum {
    const char *tip, *uye, *deger;
    const char *beklenen; // "-": no answer; else the answer's "tam" and its entries
  } const durumlar[] = {
      {"index_istek", "", "", "tam bir.jpg"},
      {"index_istek", "sinceMs", "null", "tam bir.jpg"},
      {"index_istek", "sinceMs", "-5", "tam bir.jpg"},
      {"index_istek", "sinceMs", "1.9", "delta bir.jpg"},
      {"index_istek", "sinceMs", "1e300", "delta "},
      {"index_istek", "sinceMs", "\"12\"", "-"},
      {"index_istek", "sinceMs", "true", "-"},
      {"index_istek", "sinceMs", "[]", "-"},
      {"oge_var_mi", "uuidler", "[1,null]", "-"},
      {"oge_var_mi", "uuidler", "\"a\"", "-"},
      {"karsi_klasor_yon_ayarla", "otomatik_yedek", "1", "-"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(d.tip, d.uye, d.deger).toStdString());
    LogYakalayici log;
    const auto y = ag.sor(QStringLiteral("B"), QStringLiteral("A"), istek(QString::fromLatin1(d.tip), d.uye, d.deger),
                          QString::fromLatin1(d.tip));
    if (QByteArray(d.beklenen) == "-") {
      EXPECT_FALSE(y);
      if (QByteArray(d.tip) != "karsi_klasor_yon_ayarla") {
        EXPECT_EQ(log.say(QStringLiteral("istek okunamadı")), 1);
      }
      continue;
    }
    ASSERT_TRUE(y);
    const QString ozet = (y->value(QStringLiteral("tam")).toBool() ? QStringLiteral("tam ") : QStringLiteral("delta ")) +
                         dosyalar(y->value(QStringLiteral("ogeler")).toArray()).join(u' ');
    EXPECT_EQ(ozet.toStdString(), d.beklenen);
  }
  // The existence check: only local live rows; the answer repeats the request's id.
  SiraliJson soru = istek(QStringLiteral("oge_var_mi"));
  soru.ekle(QStringLiteral("uuidler"), SiraliJson::ham("[\"" + bir.toLatin1() + "\",\"" + QByteArray(32, 'e') + "\"]"));
  const auto y = ag.sor(QStringLiteral("B"), QStringLiteral("A"), soru, QStringLiteral("oge_var_mi"));
  ASSERT_TRUE(y);
  EXPECT_EQ(y->value(QStringLiteral("yok")).toArray(), QJsonArray{QString(32, u'e')});
}

// Answers written by hand (the harness's peer): a delta without "tam" deletes nothing it
// does not name, a size of the wrong type writes nothing, unsafe paths and this device's
// own keys change nothing, a scanning peer leaves rows and stamp.
TEST(InternetSenkronCekme, HazirYanitlar) {
  Ag ag;
  ag.cift();
  ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
  ag.oge(QStringLiteral("A"), QStringLiteral("iki.jpg"), 20);
  const QString yerel = ag.oge(QStringLiteral("B"), QStringLiteral("benim.jpg"), 5);
  ag.cek(QStringLiteral("B"), QStringLiteral("A"));
  const QString once = ag.satirlari(QStringLiteral("B"), QStringLiteral("A"));
  ASSERT_EQ(once, u"bir.jpg:10 iki.jpg:20");
  const qint64 damga = ag.damga(QStringLiteral("B"), QStringLiteral("A"));
  const QString yeni = QString(32, u'7');
  struct Durum {
    const char *ad;
    QByteArray yanit;
    const char *sonra;
  } const durumlar[] = {
      {"delta without tam", R"({"tip":"index_yanit","ogeler":[{"uuid":")" + yeni.toLatin1() +
                                R"(","dosyaAdi":"yeni.jpg","boyut":3}],"damga":1})",
       "bir.jpg:10 iki.jpg:20 yeni.jpg:3"},
      {"boyut as text", R"({"tip":"index_yanit","tam":true,"ogeler":[{"uuid":")" + yeni.toLatin1() + R"(","boyut":"12"}]})",
       "bir.jpg:10 iki.jpg:20"},
      {"unsafe path and an own key", R"({"tip":"index_yanit","tam":false,"ogeler":[{"uuid":")" + yeni.toLatin1() +
                                         R"(","dosyaAdi":"x","goreliYol":"../../x"},{"uuid":")" + yerel.toLatin1() +
                                         R"(","dosyaAdi":"ele.jpg","boyut":9}]})",
       "bir.jpg:10 iki.jpg:20"},
      {"tekrarDene", R"({"tip":"index_yanit","ogeler":[],"tam":false,"tekrarDene":true})", "bir.jpg:10 iki.jpg:20"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Back to the state after the first pull.
    tamamla(ag.db(QStringLiteral("B")).cihazlar().uzakIndeksFarkiUygula(QStringLiteral("A"), {}, {}, {yeni}));
    ag.s(QStringLiteral("A")).siradakiIndeksYanitiAyarla(d.yanit);
    ag.cek(QStringLiteral("B"), QStringLiteral("A"));
    EXPECT_EQ(ag.satirlari(QStringLiteral("B"), QStringLiteral("A")).toStdString(), d.sonra);
    EXPECT_EQ(ag.damga(QStringLiteral("B"), QStringLiteral("A")), damga);
    EXPECT_EQ(tamamla(ag.db(QStringLiteral("B")).ogeler().ogeGetir(yerel))->dosyaAdi, u"benim.jpg");
  }
  // A scanning peer, three times: nothing changes, no stamp moves.
  ag.aygitlar[QStringLiteral("A")].taraniyor = true;
  LogYakalayici log;
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(ag.cek(QStringLiteral("B"), QStringLiteral("A"), true).empty());
  EXPECT_EQ(log.say(QStringLiteral("karşı indeks hazır değil, ertelendi.")), 3);
  EXPECT_EQ(ag.satirlari(QStringLiteral("B"), QStringLiteral("A")), once);
  EXPECT_EQ(ag.damga(QStringLiteral("B"), QStringLiteral("A")), damga);
}

// An asker whose row went while its session is open gets no answer (its rows stay).
TEST(InternetSenkronCekme, SatiriGidenYanitAlmaz) {
  Ag ag;
  ag.cift();
  ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
  ag.cek(QStringLiteral("B"), QStringLiteral("A"));
  tamamla(ag.db(QStringLiteral("A")).cihazlar().cihazSil(QStringLiteral("B")));
  LogYakalayici log;
  ag.cek(QStringLiteral("B"), QStringLiteral("A"), true);
  EXPECT_EQ(ag.satirlari(QStringLiteral("B"), QStringLiteral("A")), u"bir.jpg:10");
  EXPECT_EQ(log.say(QStringLiteral("index_yanit gönderiliyor")), 0);
}

// Fifty triggers of a family device: at most one pull runs and one waits; the rest join.
TEST(InternetSenkronCekme, TetiklerBirlesir) {
  Ag ag;
  InternetSenkronServisi &b = ag.cift();
  ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
  const QJsonObject tetik{{QStringLiteral("asama"), QStringLiteral("senkron_tetikle")},
                          {QStringLiteral("klasor_adi"), QString()}};
  for (int i = 0; i < 50; ++i)
    ag.aktaricilar[QStringLiteral("B")]->sinyaller.yayinla(WebrtcSinyal{QStringLiteral("A"), tetik});
  ASSERT_TRUE(bekleKadar([&] { return ag.satirlari(QStringLiteral("B"), QStringLiteral("A")) == u"bir.jpg:10"; }, 10000));
  olaylariIsle(300);
  EXPECT_GE(b.gidenIndeksIstekleri(), 1);
  EXPECT_LE(b.gidenIndeksIstekleri(), 2);
  EXPECT_GE(b.cekmeSirasi().birlesenSayisi(), 48);
}

// The automatic sync: 8 s after start, then every 2700 s, only for own devices that are
// online, off the LAN and paired; none in the headless mode.
TEST(InternetSenkronCekme, OtomatikSenkronZamanlari) {
  struct Durum {
    const char *ad;
    bool basiz;
    qint64 katman;
    bool koptu, landa, cevrimdisi;
    int ilk, sonra; // index requests after 8 s and after 2700 s more
    const char *satir;
  } const durumlar[] = {
      {"own device", false, 0, false, false, false, 1, 2, nullptr},
      {"headless", true, 0, false, false, false, 0, 0, nullptr},
      {"on the LAN", false, 0, false, true, false, 0, 0, "WebRTC otomatik senkron atlandı (LAN önceliği)."},
      {"offline", false, 0, false, false, true, 0, 0, "cihaz çevrimdışı — otomatik eşitleme atlandı"},
      {"broken pairing", false, 0, true, false, false, 0, 0, nullptr},
      {"family", false, 1, false, false, false, 0, 0, nullptr},
      {"friend", false, 2, false, false, false, 0, 0, nullptr},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Ag ag;
    ag.ekle(QStringLiteral("A"));
    ag.satir(QStringLiteral("A"), QStringLiteral("B"), 1);
    ag.ekle(QStringLiteral("B"), d.basiz);
    ag.satir(QStringLiteral("B"), QStringLiteral("A"), d.katman, QStringLiteral("tumu"), d.koptu);
    if (d.landa)
      ag.aygitlar[QStringLiteral("B")].landa.insert(QStringLiteral("A"));
    if (d.cevrimdisi)
      ag.aktaricilar[QStringLiteral("B")]->cevrimici[QStringLiteral("A")] = false;
    ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
    InternetSenkronServisi &b = ag.s(QStringLiteral("B"));
    LogYakalayici log;
    ag.saat.ilerlet(7999);
    olaylariIsle(200);
    EXPECT_EQ(b.gidenIndeksIstekleri(), 0);
    ag.saat.ilerlet(1);
    if (d.ilk > 0) {
      ASSERT_TRUE(bekleKadar([&] { return !ag.satirlari(QStringLiteral("B"), QStringLiteral("A")).isEmpty(); }, 10000));
    }
    olaylariIsle(300);
    const qint64 ilk = b.gidenIndeksIstekleri();
    EXPECT_EQ(ilk > 0, d.ilk > 0);
    ag.saat.ilerlet(2'700'000);
    olaylariIsle(500);
    if (d.sonra > 0) {
      EXPECT_TRUE(bekleKadar([&] { return b.gidenIndeksIstekleri() > ilk; }, 10000));
    } else {
      EXPECT_EQ(b.gidenIndeksIstekleri(), 0);
    }
    if (d.satir) {
      EXPECT_GE(log.say(QString::fromUtf8(d.satir)), 1);
    }
  }
}

// An own device coming online syncs, at most once per 60 s; a headless one never.
TEST(InternetSenkronCekme, CevrimiciOlunca) {
  Ag ag;
  ag.ekle(QStringLiteral("A"));
  ag.ekle(QStringLiteral("B"), false);
  ag.ekle(QStringLiteral("C"));
  ag.satir(QStringLiteral("A"), QStringLiteral("B"), 1);
  ag.satir(QStringLiteral("B"), QStringLiteral("A"), 0);
  ag.satir(QStringLiteral("C"), QStringLiteral("A"), 0);
  ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
  LogYakalayici log;
  auto durum = [&](bool cevrimici, const QString &kime = QStringLiteral("B")) {
    CevrimiciDurumu d;
    d.cihazId = QStringLiteral("A");
    d.cevrimici = cevrimici;
    ag.aktaricilar[kime]->durumlar.yayinla(d);
    olaylariIsle(50);
  };
  durum(true, QStringLiteral("C"));
  olaylariIsle(300);
  EXPECT_EQ(log.say(QStringLiteral("cihaz çevrimiçi oldu — eşitleme başlıyor.")), 0);
  durum(true);
  ASSERT_TRUE(bekleKadar([&] { return !ag.satirlari(QStringLiteral("B"), QStringLiteral("A")).isEmpty(); }, 10000));
  durum(false);
  durum(true);
  olaylariIsle(300);
  EXPECT_EQ(log.say(QStringLiteral("cihaz çevrimiçi oldu — eşitleme başlıyor.")), 1);
  ag.saat.ilerlet(60'000);
  durum(false);
  durum(true);
  EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("cihaz çevrimiçi oldu — eşitleme başlıyor.")) == 2; }));
}

// The relayed delete request and the remote folder setting, by the asker's layer.
TEST(InternetSenkronCekme, SilmeVeKarsiAyar) {
  Ag ag;
  ag.cift(QStringLiteral("goruntuleme"));
  const QString bir = ag.oge(QStringLiteral("A"), QStringLiteral("bir.jpg"), 10);
  const QJsonObject sil{{QStringLiteral("asama"), QStringLiteral("oge_sil")}, {QStringLiteral("uuid"), bir}};
  {
    LogYakalayici log;
    ag.aktaricilar[QStringLiteral("A")]->sinyaller.yayinla(WebrtcSinyal{QStringLiteral("B"), sil});
    EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("tam izinli değil.")) == 1; }));
    EXPECT_TRUE(ag.aygitlar[QStringLiteral("A")].silinenler.isEmpty());
  }
  ag.satir(QStringLiteral("A"), QStringLiteral("B"), 1, QStringLiteral("tumu"));
  ag.aktaricilar[QStringLiteral("A")]->sinyaller.yayinla(WebrtcSinyal{QStringLiteral("B"), sil});
  EXPECT_TRUE(bekleKadar([&] { return ag.aygitlar[QStringLiteral("A")].silinenler == QStringList{bir}; }));

  // Family on a folder without a setting: nothing is made.
  tamamla(ag.db(QStringLiteral("A")).cihazlar().senkronAyarlariTemizle(QStringLiteral("B")));
  ag.s(QStringLiteral("B")).karsiKlasorYonAyarla(QStringLiteral("A"), kToken, QStringLiteral("F"), true, false,
                                                 SenkronTuru::sadeceGelen);
  olaylariIsle(500);
  EXPECT_TRUE(tamamla(ag.db(QStringLiteral("A")).cihazlar().senkronAyarlariGetir({QStringLiteral("B"), {}, {}})).empty());
  // An own device's gets one.
  ag.satir(QStringLiteral("A"), QStringLiteral("B"), 0);
  tamamla(ag.db(QStringLiteral("A")).cihazlar().senkronAyarlariTemizle(QStringLiteral("B")));
  ag.s(QStringLiteral("B")).karsiKlasorYonAyarla(QStringLiteral("A"), kToken, QStringLiteral("F"), true, false,
                                                 SenkronTuru::sadeceGelen);
  EXPECT_TRUE(bekleKadar([&] {
    return tamamla(ag.db(QStringLiteral("A")).cihazlar().senkronAyarlariGetir({QStringLiteral("B"), {}, {}})).size() == 1;
  }));
  const SenkronAyari a =
      tamamla(ag.db(QStringLiteral("A")).cihazlar().senkronAyarlariGetir({QStringLiteral("B"), {}, {}})).front();
  EXPECT_EQ(a.senkronTuru, u"sadece_gelen");
  EXPECT_EQ(a.izinTuru, u"tumu");
  EXPECT_TRUE(a.otomatikYedek);
  EXPECT_FALSE(a.sadeceWifi);
}
