// Video streaming between two internet sync services with databases of their own, over
// in-memory connections and relay, on a SahteSaat: the owner's offer (copy × hd × rate ×
// unprobeable duration, refusals), the wire of byte ranges asked on a raw channel (the
// clamps, plain pieces never tagged, tagged pieces, the acknowledgement window and its
// 20 s cut, cancels counted only from the asker), and the viewing side's sparse cache
// filled through chunk requests byte for byte.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/akis_okuyucusu.h"
#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "destek/internet_ikilisi.h"
#include "destek/test_ortami.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ag_yardim.h"
#include "servisler/internet/etiketli_parca.h"
#include "turev/parcali_video_kaynagi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/video/uzak_parcali_video.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

#include <deque>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kVA = QStringLiteral("A");
const QString kVB = QStringLiteral("B");
const QString kVC = QStringLiteral("C");

template <typename T>
QCoro::Task<void> videoSakla(QCoro::Task<T> t, std::optional<T> *cikti) {
  T v = co_await std::move(t);
  cikti->emplace(std::move(v));
}

QCoro::Task<bool> videoBekle(QCoro::Task<void> t) {
  co_await std::move(t);
  co_return true;
}

QByteArray videoIcerigi(qint64 n, char tohum) {
  QByteArray b(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i)
    b[i] = char((i * 131 + tohum + i / 7) & 0xff);
  // The tagged header at the start of a piece and inside one.
  for (qint64 at : {qint64(0), qint64(65'536), qint64(65'536 + 1000), qint64(200'000)})
    if (at + 4 <= n)
      b.replace(at, 4, "MPV2");
  return b;
}

// A live encoding for the tests: its blocks in order; at block `kapiSirasi` it waits for
// `kapi`; at the end an empty block, or none when `hata`.
struct SahteCanliAkis {
  std::deque<QByteArray> bloklar;
  std::shared_ptr<TekSeferlikBitis> kapi = std::make_shared<TekSeferlikBitis>();
  int kapiSirasi = -1;
  int verilen = 0;
  bool hata = false;
  bool iptal = false;
};

QCoro::Task<std::optional<QByteArray>> sahteSonraki(std::shared_ptr<SahteCanliAkis> c) {
  if (c->verilen == c->kapiSirasi)
    co_await c->kapi->bekle();
  if (c->bloklar.empty())
    co_return c->hata ? std::nullopt : std::optional<QByteArray>(QByteArray());
  ++c->verilen;
  QByteArray b = c->bloklar.front();
  c->bloklar.pop_front();
  co_return b;
}

struct VideoSaati {
  SahteSaat saat{1'760'000'000'000};
  SaatKapsami kapsam{saat};
};

struct VideoAgi : VideoSaati, InternetAgi {
  std::map<QString, QString> proxyKopyalari; // key → file of A's low-resolution copy
  qint64 olculenSure = 0;                    // what probing a file gives
  std::shared_ptr<SahteCanliAkis> canli;     // the next live encoding, none when unset
  std::optional<QString> olusan;             // what building a copy gives

  VideoAgi() {
    bagimlilikAyari = [this](const QString &, InternetSenkronServisi::Bagimliliklar &b) {
      b.proxy.onbellekte = [this](QString uuid) -> std::optional<QString> {
        auto i = proxyKopyalari.find(uuid);
        return i == proxyKopyalari.end() ? std::nullopt : std::optional<QString>(i->second);
      };
      b.proxy.sureAl = [this](QString) -> QCoro::Task<qint64> { co_return olculenSure; };
      b.proxy.canliBaslat = [this](QString, QString) -> QCoro::Task<std::optional<CanliVideoAkisi>> {
        std::shared_ptr<SahteCanliAkis> c = canli;
        if (!c)
          co_return std::nullopt;
        CanliVideoAkisi a;
        a.sonraki = [c] { return sahteSonraki(c); };
        a.iptal = [c] { c->iptal = true; };
        co_return a;
      };
      b.proxy.olustur = [this](QString, QString, qint64) -> QCoro::Task<std::optional<QString>> {
        co_return olusan;
      };
    };
    ekle(kVA);
    ekle(kVB);
    satir(kVA, kVB, 1);
    satir(kVB, kVA, 1);
  }
  template <typename T>
  T bitir(QCoro::Task<T> t, qint64 adimMs = 200, int adimlar = 2000) {
    std::optional<T> sonuc;
    auto g = videoSakla(std::move(t), &sonuc);
    for (int i = 0; i < adimlar && !sonuc; ++i)
      if (!bekleKadar([&] { return sonuc.has_value(); }, 20))
        saat.ilerlet(adimMs);
    EXPECT_TRUE(sonuc.has_value());
    return sonuc ? std::move(*sonuc) : T{};
  }
  // A file of A in its folder F with its row of kind `tur`.
  QString video(const QString &ad, const QByteArray &b, qint64 sure, const QString &tur = QStringLiteral("video")) {
    const QString yol = aygitlar[kVA].klasor + u'/' + ad;
    QDir().mkpath(QFileInfo(yol).path());
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
    f.close();
    const QString klasor = aygitlar[kVA].klasor;
    const QString uuid = OgeSorgulari::yerelUuidAdayi(yol, 0);
    auto c = OgelerCompanion::insert(uuid, klasor, ad, tur, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), saat.simdi());
    c.cihazId = QString();
    c.goreliYol = ad;
    c.boyut = b.size();
    c.sure = sure;
    tamamla(db(kVA).ogeler().ogeKaydet(c));
    return uuid;
  }
  QString kopya(const QString &uuid, qint64 n) {
    const QString yol = ev.yol() + QStringLiteral("/proxy/") + uuid + QStringLiteral(".mp4");
    QDir().mkpath(QFileInfo(yol).path());
    QFile f(yol);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(videoIcerigi(n, 5));
    proxyKopyalari[uuid] = yol;
    return yol;
  }
};

// A channel of `ben`'s pool to `karsi`, approved, with everything that arrives on it.
struct HamKanal {
  QPointer<WebrtcVeriKanali> k;
  std::vector<QJsonObject> metinler;
  std::vector<QByteArray> ikililer;

  HamKanal(VideoAgi &ag, const QString &ben, const QString &karsi) {
    IstemciKanallari &h = ag.s(ben).istemciKanallari();
    k = ag.bitir(h.oduncAl(karsi));
    EXPECT_TRUE(k);
    EXPECT_TRUE(ag.bitir(h.yetkiliMiSagla(karsi, k.data(), kInternetTokeni)));
    QObject::connect(k.data(), &WebrtcVeriKanali::metinGeldi, k.data(),
                     [this](const QByteArray &m) { metinler.push_back(QJsonDocument::fromJson(m).object()); });
    QObject::connect(k.data(), &WebrtcVeriKanali::baytGeldi, k.data(), [this](const QByteArray &m) { ikililer.push_back(m); });
  }
  void gonder(const QJsonObject &o) {
    ASSERT_TRUE(k);
    k->metinGonder(QJsonDocument(o).toJson(QJsonDocument::Compact));
  }
  const QJsonObject *bul(const QString &tip, const QString &id) const {
    for (const QJsonObject &m : metinler)
      if (m.value(QStringLiteral("tip")).toString() == tip && m.value(QStringLiteral("istekId")).toString() == id)
        return &m;
    return nullptr;
  }
  qint64 ikiliBayt() const {
    qint64 n = 0;
    for (const QByteArray &b : ikililer)
      n += b.size();
    return n;
  }
};

QJsonObject parcaIstegi(const QString &uuid, const QString &id, const QJsonObject &ek) {
  QJsonObject o{{QStringLiteral("tip"), QStringLiteral("parca_istek")},
                {QStringLiteral("uuid"), uuid},
                {QStringLiteral("istekId"), id}};
  for (auto i = ek.begin(); i != ek.end(); ++i)
    o.insert(i.key(), i.value());
  return o;
}

} // namespace

// The owner's offer: a copy without hd, the file with hd whatever the copy, live above
// 8 Mbit/s without hd (which the chunked way refuses), an unprobeable duration never
// live, a probed one stored in the owner's row, each file probed once per run; no row,
// another kind or no permission are "yok".
TEST(InternetSenkronVideo, KaynakTeklifi) {
  VideoAgi ag;
  const QString yavas = ag.video(QStringLiteral("yavas.mp4"), videoIcerigi(1'000'000, 1), 120'000);
  const QString hizli = ag.video(QStringLiteral("hizli.mp4"), videoIcerigi(3'000'000, 2), 1'000);
  const QString suresiz = ag.video(QStringLiteral("suresiz.mp4"), videoIcerigi(3'000'000, 3), 0);
  const QString suresiz2 = ag.video(QStringLiteral("suresiz2.mp4"), videoIcerigi(3'000'000, 5), 0);
  const QString resim = ag.video(QStringLiteral("resim.jpg"), videoIcerigi(1000, 4), 0, QStringLiteral("resim"));
  ag.kopya(hizli, 5000);
  auto teklif = [&](const QString &uuid, bool hd) {
    const auto k = ag.bitir(ag.s(kVB).videoBilgiAl(kVA, kInternetTokeni, uuid, hd));
    return k ? QStringLiteral("%1/%2/%3").arg(k->kaynak).arg(k->boyut).arg(k->sureMs) : QStringLiteral("-");
  };
  LogYakalayici log;
  EXPECT_EQ(teklif(yavas, false), QStringLiteral("orijinal/1000000/120000"));
  EXPECT_EQ(teklif(hizli, false), QStringLiteral("proxy/5000/1000"));
  EXPECT_EQ(teklif(hizli, true), QStringLiteral("orijinal/3000000/1000"));
  ag.proxyKopyalari.clear();
  EXPECT_EQ(teklif(hizli, false), QStringLiteral("-"));
  EXPECT_EQ(log.say(QStringLiteral("parçalı akış önerilmedi (kaynak=canli, boyut=3000000)")), 1);
  EXPECT_EQ(teklif(suresiz, false), QStringLiteral("orijinal/3000000/0"));
  // A file is probed once per run: a peer asking again starts no probe.
  ag.olculenSure = 2'000;
  EXPECT_EQ(teklif(suresiz, true), QStringLiteral("orijinal/3000000/0"));
  EXPECT_EQ(teklif(suresiz2, true), QStringLiteral("orijinal/3000000/2000"));
  EXPECT_EQ(tamamla(ag.db(kVA).ogeler().ogeGetir(suresiz2))->sure, 2'000);
  EXPECT_EQ(teklif(resim, false), QStringLiteral("-"));
  EXPECT_EQ(teklif(QString(32, u'e'), false), QStringLiteral("-"));
  ag.satir(kVA, kVB, 1, QStringLiteral("yok"));
  EXPECT_EQ(teklif(yavas, true), QStringLiteral("-"));
  EXPECT_EQ(log.say(QStringLiteral("parçalı akış önerilmedi (kaynak=yok")), 3);
}

// Ranges on the wire: the clamp of every bad field, plain pieces of at most 64 KiB none
// of which starts "MPV2", tagged pieces under the request's tag; a start past the end or
// an end before the start sends nothing and ends at once without iptal; a copy asked for
// without one, an unknown key or no permission is dosya_yok; a cancel sent before the
// request ends it before its first piece, unless another device sent it.
TEST(InternetSenkronVideo, AralikTablosu) {
  VideoAgi ag;
  const QByteArray b = videoIcerigi(300'000, 7);
  const QString uuid = ag.video(QStringLiteral("r.mp4"), b, 60'000);
  HamKanal h(ag, kVB, kVA);
  struct Durum {
    const char *ad;
    QJsonObject ek;
    qint64 bas, son; // what must come
    bool v2;
  } const tablo[] = {
      {"düz", {{"bas", 1000}, {"son", 201'000}}, 1000, 201'000, false},
      {"son yok", {{"bas", 299'000}}, 299'000, 300'000, false},
      {"sondan öte", {{"bas", 400'000}}, 300'000, 300'000, false},
      {"ters", {{"bas", 5000}, {"son", 10}}, 5000, 5000, false},
      {"bozuk", {{"bas", -5}, {"son", "x"}}, 0, 300'000, false},
      {"çok büyük", {{"bas", 1e300}}, 300'000, 300'000, false},
      {"kesirli etiketli", {{"bas", 10.7}, {"son", 100'000.2}, {"v2", true}, {"etiket", 7}}, 10, 100'000, true},
      {"etiket metin", {{"bas", 0}, {"son", 70'000}, {"v2", true}, {"etiket", "9"}}, 0, 70'000, true},
      {"v2 metin", {{"bas", 0}, {"son", 70'000}, {"v2", "true"}, {"etiket", 3}}, 0, 70'000, false},
  };
  int n = 0;
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    const QString id = QStringLiteral("ham%1").arg(n++);
    h.ikililer.clear();
    h.gonder(parcaIstegi(uuid, id, d.ek));
    ASSERT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_eof"), id) != nullptr; }));
    const QJsonObject *meta = h.bul(QStringLiteral("dosya_meta"), id);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->value(QStringLiteral("boyut")).toInteger(), d.son - d.bas);
    EXPECT_EQ(meta->value(QStringLiteral("toplam")).toInteger(), 300'000);
    EXPECT_FALSE(h.bul(QStringLiteral("dosya_eof"), id)->contains(QStringLiteral("iptal")));
    QByteArray gelen;
    for (const QByteArray &m : h.ikililer) {
      if (d.v2) {
        const auto p = etiketli_parca::oku(m);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->etiket, d.ek.value(QStringLiteral("etiket")).isDouble() ? 7U : 0U);
        EXPECT_LE(p->veri.size(), etiketli_parca::kVeriEnFazla);
        gelen += p->veri.toByteArray();
      } else {
        EXPECT_LE(m.size(), 65'536);
        EXPECT_FALSE(m.size() >= 8 && m.startsWith("MPV2"));
        gelen += m;
      }
    }
    EXPECT_EQ(gelen, b.mid(d.bas, d.son - d.bas));
  }
  // Refusals.
  h.gonder(parcaIstegi(uuid, QStringLiteral("p1"), {{"kaynak", "proxy"}}));
  h.gonder(parcaIstegi(QString(32, u'e'), QStringLiteral("p2"), {}));
  h.gonder(QJsonObject{{"tip", "parca_istek"}, {"uuid", 5}, {"istekId", "p3"}});
  for (const char *id : {"p1", "p2", "p3"})
    EXPECT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_yok"), QString::fromLatin1(id)); })) << id;
  // A cancel before the request: iptal, no data.
  h.ikililer.clear();
  h.gonder({{"tip", "medya_istek_iptal"}, {"istekId", "onceden"}});
  h.gonder(parcaIstegi(uuid, QStringLiteral("onceden"), {{"v2", true}, {"etiket", 1}}));
  ASSERT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_eof"), QStringLiteral("onceden")); }));
  EXPECT_EQ(h.bul(QStringLiteral("dosya_eof"), QStringLiteral("onceden"))->value(QStringLiteral("iptal")), true);
  EXPECT_EQ(h.ikiliBayt(), 0);
  // Another device's cancel of the same id stops nothing of B's.
  ag.ekle(kVC);
  ag.satir(kVA, kVC, 1);
  ag.satir(kVC, kVA, 1);
  HamKanal c(ag, kVC, kVA);
  LogYakalayici log;
  c.gonder({{"tip", "medya_istek_iptal"}, {"istekId", "yabanci"}});
  ASSERT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("akış iptali alındı (istekId=yabanci)")) == 1; }));
  h.ikililer.clear();
  h.gonder(parcaIstegi(uuid, QStringLiteral("yabanci"), {}));
  ASSERT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_eof"), QStringLiteral("yabanci")); }));
  EXPECT_FALSE(h.bul(QStringLiteral("dosya_eof"), QStringLiteral("yabanci"))->contains(QStringLiteral("iptal")));
  EXPECT_EQ(h.ikiliBayt(), 300'000);
  // No permission: dosya_yok.
  ag.satir(kVA, kVB, 1, QStringLiteral("yok"));
  h.gonder(parcaIstegi(uuid, QStringLiteral("izinsiz"), {}));
  EXPECT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_yok"), QStringLiteral("izinsiz")); }));
}

// The window: a tagged range nobody acknowledges stops after 2 MiB plus at most one
// piece; an acknowledgement moves it on, a smaller later one does not take it back; 20 s
// after the last move it is cut ("alıcı 20 sn onay göndermedi", "parça KESİLDİ") with
// iptal.
TEST(InternetSenkronVideo, OnayPenceresi) {
  VideoAgi ag;
  const QByteArray b = videoIcerigi(6 * 1024 * 1024, 3);
  const QString uuid = ag.video(QStringLiteral("b.mp4"), b, 60'000);
  HamKanal h(ag, kVB, kVA);
  LogYakalayici log;
  const QString id = QStringLiteral("pencere");
  h.gonder(parcaIstegi(uuid, id, {{"v2", true}, {"etiket", 4}}));
  constexpr qint64 kPencere = 2 * 1024 * 1024 + etiketli_parca::kVeriEnFazla;
  auto veri = [&] { return h.ikiliBayt() - qint64(h.ikililer.size()) * 8; };
  ASSERT_TRUE(bekleKadar([&] { return veri() > 2 * 1024 * 1024; }));
  bekleKadar([] { return false; }, 100);
  EXPECT_LE(veri(), kPencere);
  h.gonder({{"tip", "parca_ack"}, {"istekId", id}, {"alinan", 1024 * 1024}});
  ASSERT_TRUE(bekleKadar([&] { return veri() > 3 * 1024 * 1024; }));
  bekleKadar([] { return false; }, 100);
  const qint64 sonra = veri();
  EXPECT_LE(sonra, kPencere + 1024 * 1024);
  h.gonder({{"tip", "parca_ack"}, {"istekId", id}, {"alinan", 512 * 1024}});
  bekleKadar([] { return false; }, 100);
  EXPECT_EQ(veri(), sonra);
  EXPECT_FALSE(h.bul(QStringLiteral("dosya_eof"), id));
  for (int i = 0; i < 105 && !h.bul(QStringLiteral("dosya_eof"), id); ++i) {
    ag.saat.ilerlet(200);
    bekleKadar([] { return false; }, 5);
  }
  ASSERT_TRUE(h.bul(QStringLiteral("dosya_eof"), id));
  EXPECT_EQ(h.bul(QStringLiteral("dosya_eof"), id)->value(QStringLiteral("iptal")), true);
  EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("alıcı 20 sn onay göndermedi")) == 1; }));
  EXPECT_EQ(log.say(QStringLiteral("parça KESİLDİ")), 1);
  EXPECT_EQ(veri(), sonra);
}

// A viewer that acknowledges at 4 Mbit/s: the range first runs 2 MiB ahead (nothing is
// known yet); once the acknowledgements show the rate, it holds no more than the step
// plus two pieces ahead, so a cancel leaves about a second on such a link. A viewer
// that then stops acknowledging gets the whole 2 MiB after a second.
TEST(InternetSenkronVideo, OnayPenceresiYavasAlicidaDaralir) {
  VideoAgi ag;
  const QByteArray b = videoIcerigi(8 * 1024 * 1024, 5);
  const QString uuid = ag.video(QStringLiteral("y.mp4"), b, 60'000);
  HamKanal h(ag, kVB, kVA);
  const QString id = QStringLiteral("yavas");
  h.gonder(parcaIstegi(uuid, id, {{"v2", true}, {"etiket", 2}}));
  auto veri = [&] { return h.ikiliBayt() - qint64(h.ikililer.size()) * 8; };
  ASSERT_TRUE(bekleKadar([&] { return veri() > 2 * 1024 * 1024; }));
  constexpr qint64 kAdim = 262'144 + etiketli_parca::kVeriEnFazla;
  constexpr qint64 kTaban = kAdim + 2 * video_akis::OnayPenceresi::kParca;
  qint64 onaylanan = 0;
  qint64 enFazlaOnde = 0;
  for (int tur = 0; tur < 14 && !h.bul(QStringLiteral("dosya_eof"), id); ++tur) {
    bekleKadar([] { return false; }, 30);
    if (tur >= 8) // 2 MiB sent at once drains first; then the narrowed window holds
      enFazlaOnde = std::max(enFazlaOnde, veri() - onaylanan);
    ag.saat.ilerlet(770); // kAdim at 4 Mbit/s
    onaylanan = std::min(veri(), onaylanan + kAdim);
    h.gonder({{"tip", "parca_ack"}, {"istekId", id}, {"alinan", onaylanan}});
  }
  EXPECT_GT(enFazlaOnde, 0);
  EXPECT_LE(enFazlaOnde, kTaban + etiketli_parca::kVeriEnFazla);
  // No acknowledgement for over a second: the whole 2 MiB again, never more.
  for (int i = 0; i < 7; ++i) {
    ag.saat.ilerlet(200);
    bekleKadar([] { return false; }, 10);
  }
  EXPECT_GT(veri() - onaylanan, 3 * kTaban);
  EXPECT_LE(veri() - onaylanan, 2 * 1024 * 1024 + etiketli_parca::kVeriEnFazla);
  EXPECT_FALSE(h.bul(QStringLiteral("dosya_eof"), id));
}

// The viewing side: a sparse cache over chunk requests fills to A's bytes exactly (the
// tagged header inside included) with acknowledgements on the way; a second range of the
// item cancels the first at the owner, whose late pieces are dropped; a range asked
// against a changed file length is cut; closing the device's requests ends them.
TEST(InternetSenkronVideo, ParcaliOnbellekDoluyor) {
  VideoAgi ag;
  const QByteArray b = videoIcerigi(3 * 1024 * 1024 + 17, 9);
  const QString uuid = ag.video(QStringLiteral("v.mp4"), b, 30'000);
  const auto teklif = ag.bitir(ag.s(kVB).videoBilgiAl(kVA, kInternetTokeni, uuid, true));
  ASSERT_TRUE(teklif);
  ASSERT_EQ(teklif->boyut, b.size());
  InternetSenkronServisi *s = &ag.s(kVB);
  const qint64 toplam = teklif->boyut;
  const ParcaliVideoKaynagi::Getirici getirici =
      uzakParcaGetiricisi(s, kVA, kInternetTokeni, uuid, QStringLiteral("orijinal"), toplam);
  const QString onbellek = ag.ev.yol() + QStringLiteral("/onbellek/v.mp4.parca");
  LogYakalayici log;
  auto kaynak = std::make_shared<ParcaliVideoKaynagi>(getirici, toplam, onbellek, uuid.left(8),
                                                      toplam * 1000 / teklif->sureMs);
  std::unique_ptr<AkisOkuyucusu> r = kaynak->okuyucu(0, toplam - 1);
  QByteArray gelen;
  QByteArray tampon(65'536, Qt::Uninitialized);
  for (int i = 0; i < 20'000; ++i) {
    const qint64 n = r->al(tampon.data(), tampon.size(), [] {});
    if (n > 0) {
      gelen.append(tampon.constData(), n);
      continue;
    }
    if (n < 0)
      break;
    if (!bekleKadar([] { return false; }, 2))
      ag.saat.ilerlet(20);
  }
  EXPECT_EQ(gelen.size(), b.size());
  EXPECT_TRUE(gelen == b);
  ASSERT_EQ(kaynak->araliklar().size(), 1);
  EXPECT_EQ(kaynak->araliklar()[0], qMakePair(qint64(0), toplam));
  QFile f(onbellek);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll() == b);
  EXPECT_GE(log.say(QStringLiteral("istek geldi: parca_ack")), 1);
  r.reset();
  EXPECT_TRUE(ag.bitir(videoBekle(kaynak->kapat())));

  // Two ranges of the item: the second cancels the first at the owner.
  std::optional<bool> birinci, ikinci;
  qint64 birinciBayt = 0;
  auto i1 = ag.bitir(s->parcaIstemiBaslat(kVA, kInternetTokeni, uuid, QStringLiteral("orijinal"), toplam, 0, toplam,
                                          [&](const QByteArray &v) { birinciBayt += v.size(); },
                                          [&](bool t) { birinci = t; }));
  ASSERT_TRUE(i1);
  qint64 ikinciBayt = 0;
  auto i2 = ag.bitir(s->parcaIstemiBaslat(kVA, kInternetTokeni, uuid, QStringLiteral("orijinal"), toplam, 100, 200,
                                          [&](const QByteArray &v) { ikinciBayt += v.size(); },
                                          [&](bool t) { ikinci = t; }));
  ASSERT_TRUE(i2);
  EXPECT_EQ(birinci, false);
  const qint64 kesildigi = birinciBayt;
  EXPECT_TRUE(bekleKadar([&] { return ikinci.has_value(); }));
  EXPECT_EQ(ikinci, true);
  EXPECT_EQ(ikinciBayt, 100);
  EXPECT_EQ(birinciBayt, kesildigi);
  EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("akış iptali alındı")) >= 1; }));

  // A length unlike the one offered: the file changed, the range is cut and the item
  // reported as changed.
  QStringList degisenler;
  Abonelik degisimAboneligi = s->degisenDosyalar().dinle(nullptr, [&](const QString &u) { degisenler << u; });
  std::optional<bool> degisik;
  auto i3 = ag.bitir(s->parcaIstemiBaslat(kVA, kInternetTokeni, uuid, QStringLiteral("orijinal"), toplam + 1, 0, 1000,
                                          [](const QByteArray &) {}, [&](bool t) { degisik = t; }));
  ASSERT_TRUE(i3);
  EXPECT_TRUE(bekleKadar([&] { return degisik.has_value(); }));
  EXPECT_EQ(degisik, false);
  EXPECT_EQ(log.say(QStringLiteral("dosya boyu değişmiş")), 1);
  EXPECT_EQ(degisenler, QStringList{uuid});

  // Closing the device's requests ends the running one as not whole.
  std::optional<bool> kapanan;
  auto i4 = ag.bitir(s->parcaIstemiBaslat(kVA, kInternetTokeni, uuid, QStringLiteral("orijinal"), toplam, 0, toplam,
                                          [](const QByteArray &) {}, [&](bool t) { kapanan = t; }));
  ASSERT_TRUE(i4);
  s->parcaIstemleriniKapat(kVA);
  EXPECT_EQ(kapanan, false);
}

// The low-resolution stream: the cached copy as a whole file; else a live encoding with
// open length (no piece starting "MPV2" goes plain), cut with iptal when the viewer
// cancels it (the encoder stopped) or the encoder fails; else a copy built first; else
// the file itself. Another kind of item, or a third stream of one asker at once, is
// dosya_yok.
TEST(InternetSenkronVideo, DusukCozunurlukAkisi) {
  VideoAgi ag;
  const QByteArray b = videoIcerigi(150'000, 2);
  const QString uuid = ag.video(QStringLiteral("p.mp4"), b, 10'000);
  const QString resim = ag.video(QStringLiteral("p.jpg"), videoIcerigi(100, 1), 0, QStringLiteral("resim"));
  HamKanal h(ag, kVB, kVA);
  LogYakalayici log;
  auto iste = [&](const QString &id, const QString &u) {
    h.ikililer.clear();
    h.gonder({{"tip", "video_proxy_istek"}, {"uuid", u}, {"istekId", id}});
  };
  auto bitti = [&](const QString &id) {
    EXPECT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_eof"), id) != nullptr; })) << id.toStdString();
    h.gonder({{"tip", "dosya_eof_ack"}, {"istekId", id}});
  };
  auto gelen = [&] {
    QByteArray g;
    for (const QByteArray &m : h.ikililer) {
      EXPECT_FALSE(m.size() >= 8 && m.startsWith("MPV2"));
      g += m;
    }
    return g;
  };

  // The cached copy.
  const QString kopya = ag.kopya(uuid, 40'000);
  iste(QStringLiteral("k1"), uuid);
  bitti(QStringLiteral("k1"));
  EXPECT_EQ(h.bul(QStringLiteral("dosya_meta"), QStringLiteral("k1"))->value(QStringLiteral("boyut")).toInteger(), 40'000);
  EXPECT_EQ(h.bul(QStringLiteral("dosya_meta"), QStringLiteral("k1"))->value(QStringLiteral("sure")).toInteger(), 10'000);
  EXPECT_TRUE(gelen() == videoIcerigi(40'000, 5));
  ag.proxyKopyalari.clear();

  // Live, whole.
  ag.canli = std::make_shared<SahteCanliAkis>();
  QByteArray ilk = videoIcerigi(70'000, 3);
  ag.canli->bloklar = {ilk, QByteArray("MPV2abcdefgh"), videoIcerigi(1000, 4)};
  iste(QStringLiteral("c1"), uuid);
  bitti(QStringLiteral("c1"));
  EXPECT_EQ(h.bul(QStringLiteral("dosya_meta"), QStringLiteral("c1"))->value(QStringLiteral("boyut")).toInteger(), -1);
  EXPECT_FALSE(h.bul(QStringLiteral("dosya_eof"), QStringLiteral("c1"))->contains(QStringLiteral("iptal")));
  EXPECT_TRUE(gelen() == ilk + QByteArray("MPV2abcdefgh") + videoIcerigi(1000, 4));

  // Live, the encoder failing: cut.
  ag.canli = std::make_shared<SahteCanliAkis>();
  ag.canli->bloklar = {videoIcerigi(5000, 6)};
  ag.canli->hata = true;
  iste(QStringLiteral("c2"), uuid);
  bitti(QStringLiteral("c2"));
  EXPECT_EQ(h.bul(QStringLiteral("dosya_eof"), QStringLiteral("c2"))->value(QStringLiteral("iptal")), true);
  EXPECT_TRUE(ag.canli->iptal);

  // Live, cancelled by the viewer between two blocks.
  ag.canli = std::make_shared<SahteCanliAkis>();
  ag.canli->bloklar = {videoIcerigi(5000, 7), videoIcerigi(5000, 8)};
  ag.canli->kapiSirasi = 1;
  iste(QStringLiteral("c3"), uuid);
  ASSERT_TRUE(bekleKadar([&] { return h.ikiliBayt() == 5000; }));
  h.gonder({{"tip", "medya_istek_iptal"}, {"istekId", "c3"}});
  ASSERT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("akış iptali alındı (istekId=c3)")) == 1; }));
  ag.canli->kapi->tamamla();
  bitti(QStringLiteral("c3"));
  EXPECT_EQ(h.bul(QStringLiteral("dosya_eof"), QStringLiteral("c3"))->value(QStringLiteral("iptal")), true);
  EXPECT_EQ(h.ikiliBayt(), 5000);
  EXPECT_TRUE(ag.canli->iptal);
  EXPECT_EQ(log.say(QStringLiteral("canlı video akışı iptal edildi")), 1);

  // No live encoding: a copy built first, else the file itself.
  ag.canli.reset();
  ag.olusan = kopya;
  iste(QStringLiteral("y1"), uuid);
  bitti(QStringLiteral("y1"));
  EXPECT_TRUE(gelen() == videoIcerigi(40'000, 5));
  ag.olusan.reset();
  iste(QStringLiteral("y2"), uuid);
  bitti(QStringLiteral("y2"));
  EXPECT_TRUE(gelen() == b);

  // At most two at once per asker: a third is dosya_yok.
  ag.canli = std::make_shared<SahteCanliAkis>();
  ag.canli->bloklar = {videoIcerigi(10, 1)};
  ag.canli->kapiSirasi = 0;
  iste(QStringLiteral("s1"), uuid);
  iste(QStringLiteral("s2"), uuid);
  ASSERT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_meta"), QStringLiteral("s2")) != nullptr; }));
  iste(QStringLiteral("s3"), uuid);
  EXPECT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_yok"), QStringLiteral("s3")) != nullptr; }));
  ag.canli->kapi->tamamla();
  bitti(QStringLiteral("s1"));
  bitti(QStringLiteral("s2"));
  iste(QStringLiteral("s4"), uuid);
  bitti(QStringLiteral("s4"));

  iste(QStringLiteral("r1"), resim);
  EXPECT_TRUE(bekleKadar([&] { return h.bul(QStringLiteral("dosya_yok"), QStringLiteral("r1")) != nullptr; }));
}

namespace {

// Moves the clock in `adimMs` steps until the item's stream has ended.
void akisBitene(VideoAgi &ag, InternetSenkronServisi &s, const QString &uuid, qint64 adimMs) {
  for (int i = 0; i < 4000 && s.akisSuruyorMu(uuid); ++i)
    if (!bekleKadar([&] { return !s.akisSuruyorMu(uuid); }, 10))
      ag.saat.ilerlet(adimMs);
  EXPECT_FALSE(s.akisSuruyorMu(uuid));
}

QByteArray dosyaIcerigi(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

QByteArray okuyucudanHepsi(AkisOkuyucusu &r, qint64 *son) {
  QByteArray g;
  char t[8192];
  for (;;) {
    const qint64 n = r.al(t, sizeof t, [] {});
    if (n <= 0) {
      *son = n;
      return g;
    }
    g.append(t, n);
  }
}

} // namespace

// The whole stream of the file itself against owners that misbehave: the announced length
// decides (more bytes are dropped, fewer fail), a file that shrinks on the owner's disk
// once its length went out ends at once as cut (the owner says "iptal"), a stream that
// flows past 120 s is not cut,
// one that stops or never starts fails after 120 s without data (the owner told to stop),
// and its size waiter gives none within 30 s. The channels still serve afterwards.
TEST(InternetSenkronVideo, ButunAkisSahibinDavranisinaGore) {
  VideoAgi ag;
  InternetSenkronServisi &b = ag.s(kVB);
  const QString klasor = ag.ev.yol() + QStringLiteral("/akis");
  QDir().mkpath(klasor);
  struct Satir {
    const char *kip;
    qint64 n;
    bool tam;
    qint64 tutulan; // bytes the cache file keeps
    std::optional<qint64> boyut;
    qint64 enAzMs, enCokMs;
    const char *satir; // a log line of this side
  } const tablo[] = {
      {"", 150'000, true, 150'000, 150'000, 0, 5'000, nullptr},
      {"kisalan", 150'000, false, 150'000, 150'001, 0, 5'000, "sahibi kesti"},
      {"fazla", 150'000, true, 149'999, 149'999, 0, 5'000, nullptr},
      {"kisa", 150'000, false, 150'000, 150'001, 0, 5'000, "akış eksik bitti"},
      {"dur", 150'000, false, -1, 150'000, 120'000, 126'000, "akış 120 sn veri getirmedi"},
      {"yavas", 150'000, true, 20, 20, 200'000, 215'000, nullptr},
      {"sessiz", 150'000, false, 0, std::nullopt, 120'000, 126'000, "akış 120 sn veri getirmedi"},
  };
  int i = 0;
  for (const Satir &s : tablo) {
    SCOPED_TRACE(s.kip);
    const QByteArray icerik = videoIcerigi(s.n, char(i));
    const QString uuid = ag.video(QStringLiteral("v%1.mp4").arg(i++), icerik, 10'000);
    if (*s.kip)
      ag.s(kVA).siradakiDosyaYanitiAyarla(uuid, QString::fromLatin1(s.kip));
    LogYakalayici log;
    const QString yol = klasor + u'/' + uuid + QStringLiteral(".akis");
    const qint64 bas = ag.saat.simdiMs();
    ASSERT_TRUE(ag.bitir(b.dosyaAkisBaslat(kVA, kInternetTokeni, uuid, yol)));
    EXPECT_TRUE(b.akisSuruyorMu(uuid));
    EXPECT_EQ(b.akisDosyasi(uuid), yol);
    const qint64 adim = QByteArray(s.kip) == "yavas" || QByteArray(s.kip) == "sessiz" ? 5000 : 1000;
    std::optional<std::optional<qint64>> boyut;
    auto boyutGorevi = videoSakla(b.akisBoyutuBekle(uuid), &boyut);
    akisBitene(ag, b, uuid, adim);
    const qint64 sure = ag.saat.simdiMs() - bas;
    EXPECT_GE(sure, s.enAzMs);
    EXPECT_LE(sure, s.enCokMs);
    ASSERT_TRUE(bekleKadar([&] { return boyut.has_value(); }));
    EXPECT_EQ(*boyut, s.boyut);
    std::shared_ptr<BuyuyenAkisKaynagi> k = b.akisKaynagi(uuid);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->tamMi(), s.tam);
    const QByteArray disk = dosyaIcerigi(yol);
    if (s.tutulan >= 0) {
      EXPECT_EQ(disk.size(), s.tutulan);
    }
    const QByteArray beklenen = QByteArray(s.kip) == "yavas" ? QByteArray("abcdefghijklmnopqrst") : icerik.left(disk.size());
    EXPECT_TRUE(disk == beklenen);
    if (s.satir) {
      EXPECT_EQ(log.say(QString::fromUtf8(s.satir)), 1) << log.satirlar.join(u'\n').toStdString();
    }
    if (QByteArray(s.kip) == "dur") {
      EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("akış iptali alındı")) == 1; }));
    }
    // A channel held back for a given-up stream comes back or closes.
    for (int t = 0; t < 35; ++t) {
      ag.saat.ilerlet(1000);
      bekleKadar([] { return false; }, 5);
    }
    EXPECT_EQ(b.akisSayisi(), 0);
  }
  const QString son = ag.video(QStringLiteral("son.mp4"), videoIcerigi(1000, 9), 1000);
  const QString yol = klasor + QStringLiteral("/son.akis");
  ASSERT_TRUE(ag.bitir(b.dosyaAkisBaslat(kVA, kInternetTokeni, son, yol)));
  akisBitene(ag, b, son, 200);
  EXPECT_TRUE(dosyaIcerigi(yol) == videoIcerigi(1000, 9));
}

// The low-resolution copy as a whole stream (the cached copy with its length, a live
// encoding with an open one), read by its one live listener while it comes; a second
// listener gets none; a new stream of the item ends the one before, whose reader keeps
// its own bytes; cancelling everything of the device ends the running stream and tells
// the owner, and does nothing when nothing runs.
TEST(InternetSenkronVideo, DusukCozunurlukButunAkisVeTopluIptal) {
  VideoAgi ag;
  InternetSenkronServisi &b = ag.s(kVB);
  const QString klasor = ag.ev.yol() + QStringLiteral("/akis");
  QDir().mkpath(klasor);
  const QString uuid = ag.video(QStringLiteral("p.mp4"), videoIcerigi(90'000, 2), 10'000);
  const QString yol = klasor + QStringLiteral("/p.akis");
  ag.kopya(uuid, 40'000);

  ASSERT_TRUE(ag.bitir(b.videoProxyAkisBaslat(kVA, kInternetTokeni, uuid, yol)));
  std::unique_ptr<AkisOkuyucusu> dinleyici = b.akisAl(uuid);
  if (!dinleyici) {
    // On a quick machine the whole copy can come before anyone listens: there is no live
    // reader then, and a listener follows the stream's file.
    ASSERT_FALSE(b.akisSuruyorMu(uuid));
    ASSERT_TRUE(b.akisKaynagi(uuid));
    dinleyici = b.akisKaynagi(uuid)->okuyucu(0, -1);
  }
  ASSERT_TRUE(dinleyici);
  EXPECT_FALSE(b.akisAl(uuid));
  EXPECT_EQ(ag.bitir(b.akisBoyutuBekle(uuid)), std::optional<qint64>(40'000));
  akisBitene(ag, b, uuid, 200);
  qint64 son = 0;
  EXPECT_TRUE(okuyucudanHepsi(*dinleyici, &son) == videoIcerigi(40'000, 5));
  EXPECT_EQ(son, AkisOkuyucusu::kBitti);
  EXPECT_FALSE(b.akisAl(uuid)); // ended: none
  ag.proxyKopyalari.clear();

  // Live: an open length, every byte kept.
  ag.canli = std::make_shared<SahteCanliAkis>();
  const QByteArray canliVeri = videoIcerigi(70'000, 3) + QByteArray("MPV2abcdefgh") + videoIcerigi(1000, 4);
  ag.canli->bloklar = {canliVeri.left(70'000), canliVeri.mid(70'000, 12), canliVeri.mid(70'012)};
  ASSERT_TRUE(ag.bitir(b.videoProxyAkisBaslat(kVA, kInternetTokeni, uuid, yol)));
  EXPECT_EQ(ag.bitir(b.akisBoyutuBekle(uuid)), std::optional<qint64>(-1));
  akisBitene(ag, b, uuid, 200);
  EXPECT_TRUE(b.akisKaynagi(uuid)->tamMi());
  EXPECT_TRUE(dosyaIcerigi(yol) == canliVeri);

  // A stream that never starts, replaced by the next one of the item.
  ag.canli = std::make_shared<SahteCanliAkis>();
  ag.canli->bloklar = {videoIcerigi(5000, 7)};
  ag.canli->kapiSirasi = 1;
  ASSERT_TRUE(ag.bitir(b.videoProxyAkisBaslat(kVA, kInternetTokeni, uuid, yol)));
  std::unique_ptr<AkisOkuyucusu> ilk = b.akisAl(uuid);
  ASSERT_TRUE(ilk);
  ASSERT_TRUE(bekleKadar([&] { return b.akisKaynagi(uuid)->yazilan() == 5000; }));
  const std::shared_ptr<BuyuyenAkisKaynagi> ilkKaynak = b.akisKaynagi(uuid);
  ag.canli = std::make_shared<SahteCanliAkis>();
  ag.canli->bloklar = {videoIcerigi(3000, 8)};
  ag.canli->kapiSirasi = 1;
  LogYakalayici log;
  ASSERT_TRUE(ag.bitir(b.videoProxyAkisBaslat(kVA, kInternetTokeni, uuid, yol)));
  EXPECT_TRUE(ilkKaynak->bittiMi());
  EXPECT_FALSE(ilkKaynak->tamMi());
  EXPECT_TRUE(okuyucudanHepsi(*ilk, &son) == videoIcerigi(5000, 7));
  EXPECT_EQ(son, AkisOkuyucusu::kKesildi);
  ASSERT_TRUE(bekleKadar([&] { return b.akisKaynagi(uuid)->yazilan() == 3000; }));
  EXPECT_TRUE(dosyaIcerigi(yol) == videoIcerigi(3000, 8));

  // Everything of the device: the running stream ends, the owner is told.
  b.medyaAkisIptalEtTumu(kVA);
  EXPECT_EQ(log.say(QStringLiteral("TÜM akışlar iptal ediliyor (1 istek")), 1);
  EXPECT_FALSE(b.akisSuruyorMu(uuid));
  EXPECT_EQ(b.akisSayisi(), 0);
  EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("akış iptali alındı")) >= 2; }));
  ag.canli->kapi->tamamla();
  b.medyaAkisIptalEtTumu(kVA);
  EXPECT_EQ(log.say(QStringLiteral("TÜM akışlar iptal ediliyor")), 1);
  b.akisUnut(uuid);
  EXPECT_FALSE(b.akisDosyasi(uuid));
}
