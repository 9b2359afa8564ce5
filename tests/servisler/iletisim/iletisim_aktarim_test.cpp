// Downloads between two real conversation services, each over its own real file
// transfer (in-memory WebRTC connections and relay), on a fake clock: the whole road,
// which requests are served, which transfers are taken, the four-per-peer bound, a
// failed transfer asked for again, sending a batch again, the bulk-send hook, and the
// folders of received files.

#include "servisler/iletisim/iletisim_ortami.h"

#include "cekirdek/gorev.h"
#include "destek/bellek_aktarici.h"
#include "destek/bellek_webrtc.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "veritabani/cihaz_sorgulari.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

QByteArray icerik(qint64 n, char tohum) {
  QByteArray b(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i)
    b[i] = char(tohum + (i * 7 + i / 251) % 23);
  return b;
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Aktarim : public ::testing::Test {
protected:
  struct Es {
    std::unique_ptr<test::Aktarici> aktarici;
    std::unique_ptr<InternetDosyaTransferServisi> transfer;
    std::unique_ptr<IletisimCihazi> cihaz;
    qint64 transferBos = -1; // the free bytes the file transfer sees
  };

  SahteSaat saat_{1'750'000'000'000};
  SaatKapsami kapsam_{saat_};
  test::BellekFabrika fabrika;
  std::map<QString, test::Aktarici *> herkes;
  QHash<QString, test::BellekIletisimYolu *> ag;
  QTemporaryDir kaynak;
  std::map<QString, Es> e;

  IletisimCihazi &cihaz(const QString &id) {
    Es &x = e[id];
    x.aktarici = std::make_unique<test::Aktarici>();
    x.aktarici->ben = id;
    x.aktarici->herkes = &herkes;
    herkes[id] = x.aktarici.get();
    InternetDosyaTransferServisi::Bagimliliklar b;
    b.sinyal = x.aktarici.get();
    b.fabrika = &fabrika;
    b.cihazGetir = [this, id](QString c) -> QCoro::Task<std::optional<Cihaz>> {
      auto g = e[id].cihaz->db.cihazlar().cihazGetir(c);
      co_return co_await g;
    };
    b.bosAlan = [this, id](QString) { return e[id].transferBos; };
    x.transfer = std::make_unique<InternetDosyaTransferServisi>(b);
    x.transfer->baslat();
    x.cihaz = std::make_unique<IletisimCihazi>(id, &ag, true, x.transfer.get());
    return *x.cihaz;
  }

  IletisimCihazi &a = cihaz(QStringLiteral("A"));
  IletisimCihazi &b = cihaz(QStringLiteral("B"));

  void SetUp() override {
    a.esle(QStringLiteral("B"), 0);
    b.esle(QStringLiteral("A"), 0);
    test::tamamla(a.servis.baslat());
    test::tamamla(b.servis.baslat());
  }

  // Runs the loop with the clock going `adim` ms a turn (at most five times as fast as
  // real time, so the workers' real time never looks like a stall) until `kosul` holds.
  bool akit(const std::function<bool()> &kosul, int sureMs = 60000, qint64 adim = 5) {
    return test::bekleKadar(
        [&] {
          QThread::msleep(1);
          saat_.ilerlet(adim);
          return kosul();
        },
        sureMs);
  }
  QString dosya(const QString &ad, const QByteArray &veri) {
    const QString yol = kaynak.filePath(ad);
    QFile f(yol);
    f.open(QIODevice::WriteOnly);
    f.write(veri);
    return yol;
  }
  // An outgoing item record of `cihaz` with its file.
  static void giden(IletisimCihazi &c, const QString &id, const QString &es, const QString &durum, const QString &yol,
                    const QString &grupId = QStringLiteral("g")) {
    auto k = IletisimKayitlariCompanion::insert(id, es, QStringLiteral("giden"), grupId, QStringLiteral("oge"), durum,
                                                saat().simdi(), saat().simdi());
    k.yerelYol = yol;
    k.dosyaAdi = QFileInfo(yol).fileName();
    test::tamamla(c.db.iletisim().iletisimKaydet(k));
  }
  std::vector<IletisimKaydi> gidenler(IletisimCihazi &c) {
    std::vector<IletisimKaydi> l;
    for (const IletisimKaydi &k : c.hepsi())
      if (k.yon == u"giden")
        l.push_back(k);
    std::sort(l.begin(), l.end(), [](const auto &x, const auto &y) { return x.id < y.id; });
    return l;
  }
};

// A sends its own device B two files and a missing one: records _0 and _1, B asks at
// once, the bytes land in B's folder of A under the date tree, both sides downloaded.
TEST_F(Aktarim, YolBastanSona) {
  const QByteArray foto = icerik(300'000, 'a'), video = icerik(2'500'000, 'c');
  const QStringList dosyalar{dosya(QStringLiteral("a.jpg"), foto), kaynak.filePath(QStringLiteral("missing.jpg")),
                             dosya(QStringLiteral("c.mp4"), video)};
  EXPECT_EQ(test::tamamla(a.servis.gonder(QStringLiteral("B"), dosyalar)), 2);
  const std::vector<IletisimKaydi> l = gidenler(a);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].id, l[0].grupId + QStringLiteral("_0"));
  EXPECT_EQ(l[1].id, l[0].grupId + QStringLiteral("_1"));
  ASSERT_TRUE(akit([&] {
    for (const IletisimKaydi &k : l)
      if (a.durum(k.id) != u"indirildi" || b.durum(k.id) != u"indirildi")
        return false;
    return true;
  })) << a.durum(l[0].id).toStdString()
      << " " << b.durum(l[0].id).toStdString();
  const QString klasor = b.klasor.filePath(QStringLiteral("gelen/Cihaz A/")) +
                         IletisimServisi::tarihAgaci(b.oku(l[0].id)->zaman.toLocalTime());
  EXPECT_EQ(b.oku(l[0].id)->yerelYol, klasor + QStringLiteral("/a.jpg"));
  EXPECT_EQ(b.oku(l[1].id)->yerelYol, klasor + QStringLiteral("/c.mp4"));
  EXPECT_EQ(oku(klasor + QStringLiteral("/a.jpg")), foto);
  EXPECT_EQ(oku(klasor + QStringLiteral("/c.mp4")), video);
  EXPECT_TRUE(b.servis.indirmeIlerlemesi().deger().isEmpty());
  // A repeated request for a downloaded record starts nothing.
  const int teklifler = e[QStringLiteral("A")].aktarici->sayi(QStringLiteral("teklif"));
  a.sinyal(QStringLiteral("B"), QJsonObject{{QStringLiteral("asama"), QStringLiteral("iletisim_indir")},
                                            {QStringLiteral("ids"), QJsonArray{l[0].id}}});
  test::olaylariIsle(200);
  EXPECT_EQ(e[QStringLiteral("A")].aktarici->sayi(QStringLiteral("teklif")), teklifler);
}

// What the offering side does with each requested record of B: a transfer, a final
// status, `hata`, or nothing.
TEST_F(Aktarim, IstekKurallari) {
  // B's side of the transfers stays silent, and B hears no offer of A's.
  herkes.erase(QStringLiteral("B"));
  b.yol.bagli = false;
  const QString var = dosya(QStringLiteral("var.bin"), icerik(1000, 'v'));
  const QString bag = kaynak.filePath(QStringLiteral("bag.bin"));
  ASSERT_TRUE(QFile::link(var, bag));
  giden(a, QStringLiteral("gonderiliyor"), QStringLiteral("B"), QStringLiteral("gonderiliyor"), var);
  giden(a, QStringLiteral("ulasti"), QStringLiteral("B"), QStringLiteral("ulasti"), var);
  giden(a, QStringLiteral("indirildi"), QStringLiteral("B"), QStringLiteral("indirildi"), var);
  giden(a, QStringLiteral("hata"), QStringLiteral("B"), QStringLiteral("hata"), var);
  giden(a, QStringLiteral("suresi_doldu"), QStringLiteral("B"), QStringLiteral("suresi_doldu"), var);
  giden(a, QStringLiteral("silindi"), QStringLiteral("B"), QStringLiteral("silindi"), var);
  giden(a, QStringLiteral("reddedildi"), QStringLiteral("B"), QStringLiteral("reddedildi"), var);
  giden(a, QStringLiteral("yok"), QStringLiteral("B"), QStringLiteral("gonderiliyor"), kaynak.filePath("yok.bin"));
  giden(a, QStringLiteral("bag"), QStringLiteral("B"), QStringLiteral("ulasti"), bag);
  giden(a, QStringLiteral("baskasi"), QStringLiteral("C"), QStringLiteral("gonderiliyor"), var);
  a.kayit(QStringLiteral("gelen"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  const QJsonObject istek{
      {QStringLiteral("asama"), QStringLiteral("iletisim_indir")},
      {QStringLiteral("ids"), QJsonArray{"gonderiliyor", "ulasti", "indirildi", "hata", "suresi_doldu", "silindi",
                                         "reddedildi", "yok", "bag", "baskasi", "gelen", "bilinmeyen"}}};
  arkaPlandaBaslat(a.servis.sinyalIsle(WebrtcSinyal{QStringLiteral("B"), istek}), QStringLiteral("test"));
  test::Aktarici &ta = *e[QStringLiteral("A")].aktarici;
  ASSERT_TRUE(akit([&] {
    return ta.sayi(QStringLiteral("teklif")) == 2 && a.yol.asamalar(QStringLiteral("iletisim_durum")).size() == 3 &&
           a.durum(QStringLiteral("bag")) == u"hata";
  }));
  // The offers name the two served records.
  QStringList sunulan;
  for (const auto &[h, v] : ta.giden)
    if (v.value(QStringLiteral("asama")).toString() == u"teklif")
      sunulan << v.value(QStringLiteral("ek")).toObject().value(QStringLiteral("iletisimId")).toString();
  sunulan.sort();
  EXPECT_EQ(sunulan, (QStringList{QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")}));
  std::map<QString, QString> durumlar;
  for (const QJsonObject &m : a.yol.asamalar(QStringLiteral("iletisim_durum")))
    durumlar[m.value(QStringLiteral("ids")).toArray().at(0).toString()] = m.value(QStringLiteral("durum")).toString();
  EXPECT_EQ(durumlar, (std::map<QString, QString>{{QStringLiteral("reddedildi"), QStringLiteral("reddedildi")},
                                                  {QStringLiteral("silindi"), QStringLiteral("silindi")},
                                                  {QStringLiteral("suresi_doldu"), QStringLiteral("suresi_doldu")}}));
  EXPECT_EQ(a.durum(QStringLiteral("yok")), u"hata");
  EXPECT_EQ(a.durum(QStringLiteral("indirildi")), u"indirildi");
  EXPECT_EQ(a.durum(QStringLiteral("hata")), u"hata");
  EXPECT_EQ(a.durum(QStringLiteral("baskasi")), u"gonderiliyor");
  EXPECT_EQ(a.durum(QStringLiteral("gelen")), u"bekliyor");
  // A second request while the transfers wait starts nothing.
  arkaPlandaBaslat(a.servis.sinyalIsle(WebrtcSinyal{QStringLiteral("B"), istek}), QStringLiteral("test"));
  saat_.ilerlet(2'000);
  test::olaylariIsle(300);
  EXPECT_EQ(ta.sayi(QStringLiteral("teklif")), 2);
  // A requester no longer trusted is not served.
  test::tamamla(a.engel.kisiyiEngelle(QStringLiteral("B")));
  const int onceki = int(a.yol.asamalar(QStringLiteral("iletisim_durum")).size());
  a.sinyal(QStringLiteral("B"), istek);
  EXPECT_EQ(int(a.yol.asamalar(QStringLiteral("iletisim_durum")).size()), onceki);
}

// The receiving side takes a transfer only for its own waiting record that asked for it,
// and only into a folder under its root.
TEST_F(Aktarim, KabulKancasi) {
  struct Durum {
    const char *id;
    const char *es;
    const char *yon;
    const char *durum;
    bool istendi;
    bool kabul;
  };
  const std::vector<Durum> durumlar{
      {"istenen", "A", "gelen", "bekliyor", true, true},        {"istenmemis", "A", "gelen", "bekliyor", false, false},
      {"suruyor", "A", "gelen", "indiriliyor", true, false},    {"inmis", "A", "gelen", "indirildi", true, false},
      {"dolmus", "A", "gelen", "suresi_doldu", true, false},    {"silinmis", "A", "gelen", "silindi", true, false},
      {"reddedilmis", "A", "gelen", "reddedildi", true, false}, {"baskasinin", "C", "gelen", "bekliyor", true, false},
      {"giden", "A", "giden", "gonderiliyor", true, false},
  };
  for (const Durum &d : durumlar)
    b.kayit(QString::fromLatin1(d.id), QString::fromLatin1(d.es), QString::fromLatin1(d.yon),
            QString::fromLatin1(d.durum), QStringLiteral("oge"), d.istendi);
  InternetDosyaTransferServisi &t = *e[QStringLiteral("B")].transfer;
  ASSERT_TRUE(t.teklifKabulKancasi);
  int n = 0;
  auto sor = [&](const QString &id) {
    DosyaTeklifi tk{QStringLiteral("A"),
                    QStringLiteral("t%1").arg(++n),
                    QStringLiteral("x.jpg"),
                    10,
                    std::nullopt,
                    QJsonObject{{QStringLiteral("iletisimId"), id}}};
    return test::tamamla(t.teklifKabulKancasi(tk));
  };
  for (const Durum &d : durumlar) {
    const std::optional<QString> k = sor(QString::fromLatin1(d.id));
    EXPECT_EQ(bool(k), d.kabul) << d.id;
    if (k) {
      EXPECT_TRUE(k->startsWith(b.klasor.filePath(QStringLiteral("gelen/Cihaz A/")))) << k->toStdString();
    }
  }
  EXPECT_EQ(b.durum(QStringLiteral("istenen")), u"indiriliyor");
  EXPECT_FALSE(sor(QStringLiteral("bilinmeyen")));
  // The peer's folder is a link out of the root: declined.
  QTemporaryDir disari;
  b.kayit(QStringLiteral("disari"), QStringLiteral("A"), QStringLiteral("gelen"), QStringLiteral("bekliyor"),
          QStringLiteral("oge"), true);
  QDir(b.klasor.filePath(QStringLiteral("gelen/Cihaz A"))).removeRecursively();
  ASSERT_TRUE(QFile::link(disari.path(), b.klasor.filePath(QStringLiteral("gelen/Cihaz A"))));
  EXPECT_FALSE(sor(QStringLiteral("disari")));
  EXPECT_EQ(b.durum(QStringLiteral("disari")), u"bekliyor");
  EXPECT_TRUE(QDir(disari.path()).isEmpty());
}

// At most four transfers run per peer: while B's side of the transfers is silent, A
// starts four and holds the rest; once those fail, the rest go and every file arrives.
TEST_F(Aktarim, EsBasinaDortAktarim) {
  herkes.erase(QStringLiteral("B"));
  QStringList dosyalar;
  for (int i = 0; i < 12; ++i)
    dosyalar << dosya(QStringLiteral("f%1.bin").arg(i), icerik(200'000 + i, char('a' + i)));
  ASSERT_EQ(test::tamamla(a.servis.gonder(QStringLiteral("B"), dosyalar)), 12);
  test::Aktarici &ta = *e[QStringLiteral("A")].aktarici;
  ASSERT_TRUE(akit([&] { return ta.sayi(QStringLiteral("teklif")) == IletisimServisi::kEsBasinaAktarim; }));
  saat_.ilerlet(5'000);
  test::olaylariIsle(300);
  EXPECT_EQ(ta.sayi(QStringLiteral("teklif")), IletisimServisi::kEsBasinaAktarim);
  EXPECT_EQ(e[QStringLiteral("A")].transfer->transferSayisi(), IletisimServisi::kEsBasinaAktarim);
  herkes[QStringLiteral("B")] = e[QStringLiteral("B")].aktarici.get();
  saat_.ilerlet(600'000); // the four unanswered offers fail
  int enCok = 0;
  const std::vector<IletisimKaydi> l = gidenler(a);
  ASSERT_TRUE(akit(
      [&] {
        enCok = std::max(enCok, e[QStringLiteral("A")].transfer->transferSayisi());
        for (const IletisimKaydi &k : l)
          if (b.durum(k.id) != u"indirildi")
            return false;
        return true;
      },
      60000));
  EXPECT_LE(enCok, IletisimServisi::kEsBasinaAktarim);
  for (const IletisimKaydi &k : l)
    EXPECT_EQ(oku(b.oku(k.id)->yerelYol), oku(k.yerelYol)) << k.id.toStdString();
}

// A transfer that fails leaves the record waiting; the next pass asks again and the
// sender, which forgot the failed one, serves it.
TEST_F(Aktarim, BasarisizAktarimYenidenIstenir) {
  e[QStringLiteral("B")].transferBos = 1; // the transfer refuses: no room
  const QString f = dosya(QStringLiteral("a.bin"), icerik(5000, 'q'));
  ASSERT_EQ(test::tamamla(a.servis.gonder(QStringLiteral("B"), {f})), 1);
  const QString id = gidenler(a).front().id;
  test::Aktarici &ta = *e[QStringLiteral("A")].aktarici;
  ASSERT_TRUE(akit([&] {
    return ta.sayi(QStringLiteral("teklif")) == 1 && e[QStringLiteral("A")].transfer->transferSayisi() == 0;
  }));
  EXPECT_EQ(b.durum(id), u"bekliyor");
  e[QStringLiteral("B")].transferBos = -1;
  saat_.ilerlet(IletisimServisi::kPasAraligiMs);
  ASSERT_TRUE(akit([&] { return b.durum(id) == u"indirildi" && a.durum(id) == u"indirildi"; }));
  EXPECT_EQ(ta.sayi(QStringLiteral("teklif")), 2);
  EXPECT_EQ(oku(b.oku(id)->yerelYol), oku(f));
  // A download that would leave under 256 MiB free is not asked for.
  b.bosAlan = 300LL << 20;
  const QString buyuk = dosya(QStringLiteral("b.bin"), icerik(100, 'b'));
  QFile(buyuk).resize(60LL << 20);
  const int istekler = int(b.yol.asamalar(QStringLiteral("iletisim_indir")).size());
  ASSERT_EQ(test::tamamla(a.servis.gonder(QStringLiteral("B"), {buyuk})), 1);
  ASSERT_TRUE(akit([&] { return b.hepsi().size() == 2; }));
  test::olaylariIsle(300);
  EXPECT_EQ(int(b.yol.asamalar(QStringLiteral("iletisim_indir")).size()), istekler);
}

// Sending a batch again replaces its expired and failed records, but only once the new
// ones are stored: a dismissed Wi-Fi question keeps the history.
TEST_F(Aktarim, TekrarGonder) {
  const QString buyuk = dosya(QStringLiteral("buyuk.bin"), QByteArray("x"));
  QFile(buyuk).resize(200LL << 20);
  giden(a, QStringLiteral("g1_0"), QStringLiteral("B"), QStringLiteral("suresi_doldu"), buyuk, QStringLiteral("g1"));
  giden(a, QStringLiteral("g1_1"), QStringLiteral("B"), QStringLiteral("hata"), kaynak.filePath("gitti.bin"),
        QStringLiteral("g1"));
  giden(a, QStringLiteral("g1_2"), QStringLiteral("B"), QStringLiteral("ulasti"), buyuk, QStringLiteral("g1"));
  a.wifi = false;
  a.servis.wifiSorusu = [](qint64, bool) -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; };
  EXPECT_EQ(test::tamamla(a.servis.tekrarGonder(QStringLiteral("B"), QStringLiteral("g1"))), 0);
  EXPECT_EQ(a.hepsi().size(), 3u);
  a.servis.wifiSorusu = [](qint64, bool) -> QCoro::Task<std::optional<bool>> { co_return true; };
  EXPECT_EQ(test::tamamla(a.servis.tekrarGonder(QStringLiteral("B"), QStringLiteral("g1"))), 1);
  QStringList kalan;
  for (const IletisimKaydi &k : a.hepsi())
    kalan << k.id + u':' + k.durum + u':' + (k.wifiBekle ? u'w' : u'-');
  kalan.sort();
  ASSERT_EQ(kalan.size(), 2);
  EXPECT_TRUE(kalan[0].startsWith(u"A_") && kalan[0].endsWith(u"_0:gonderiliyor:w")) << kalan[0].toStdString();
  EXPECT_EQ(kalan[1], u"g1_2:ulasti:-");
  // A batch whose files are all gone loses its records and sends nothing.
  giden(a, QStringLiteral("g2_0"), QStringLiteral("B"), QStringLiteral("hata"), kaynak.filePath("yok"),
        QStringLiteral("g2"));
  EXPECT_EQ(test::tamamla(a.servis.tekrarGonder(QStringLiteral("B"), QStringLiteral("g2"))), 0);
  EXPECT_FALSE(a.oku(QStringLiteral("g2_0")));
}

// Sends from elsewhere become conversation offers; the hook says whether any was stored.
TEST_F(Aktarim, TopluGonderimKancasi) {
  InternetDosyaTransferServisi &t = *e[QStringLiteral("A")].transfer;
  const QString f = dosya(QStringLiteral("k.jpg"), icerik(100, 'k'));
  const QList<DosyaGonderimi> r =
      test::tamamla(t.topluGonder({f, kaynak.filePath(QStringLiteral("yok.jpg"))}, QStringLiteral("B")));
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0].sonuc, DosyaGonderimSonucu::gonderildi);
  EXPECT_EQ(gidenler(a).size(), 1u);
  const QList<DosyaGonderimi> bos = test::tamamla(t.topluGonder({kaynak.filePath(QStringLiteral("yok.jpg"))}, "B"));
  ASSERT_EQ(bos.size(), 1);
  EXPECT_EQ(bos[0].sonuc, DosyaGonderimSonucu::basarisiz);
  EXPECT_TRUE(test::tamamla(t.topluGonderimBaslat({f}, QStringLiteral("B"))));
  EXPECT_EQ(gidenler(a).size(), 2u);
}

// The date tree, and the peer folders of hostile and alike names.
TEST_F(Aktarim, KlasorAdlari) {
  const struct {
    QDate gun;
    const char *agac;
  } gunler[] = {{QDate(2024, 3, 5), "2024/03-Mart/05-Salı"},
                {QDate(2024, 2, 29), "2024/02-Şubat/29-Perşembe"},
                {QDate(2023, 12, 31), "2023/12-Aralık/31-Pazar"}};
  for (const auto &g : gunler)
    EXPECT_EQ(IletisimServisi::tarihAgaci(QDateTime(g.gun, QTime(23, 59))), QString::fromUtf8(g.agac));

  const QString kok = b.klasor.filePath(QStringLiteral("gelen"));
  const QString uzun = QString(300, QChar(0x011F)); // "ğ", two bytes each
  const struct {
    const char *ad;
    qint64 katman;
    QString beklenen;
  } adlar[] = {
      {"../x", 0, QStringLiteral(".._x")},
      {"..", 0, QStringLiteral("bilinmeyen-cihaz")},
      {".", 0, QStringLiteral("bilinmeyen-cihaz")},
      {"....", 0, QStringLiteral("bilinmeyen-cihaz")},
      {"a\nb\tc", 0, QStringLiteral("abc")},
      {"Ali: PC", 1, QStringLiteral("Ali_ PC")},
      {"/etc/passwd", 0, QStringLiteral("_etc_passwd")},
  };
  int i = 0;
  for (const auto &d : adlar) {
    const QString id = QStringLiteral("P%1").arg(++i);
    CihazlarCompanion c = CihazlarCompanion::insert(id, QString::fromUtf8(d.ad));
    c.katman = d.katman;
    c.guvenToken = QStringLiteral("t");
    test::tamamla(b.db.cihazlar().cihazKaydet(c));
    EXPECT_EQ(test::tamamla(b.servis.esKlasoru(id)), kok + u'/' + d.beklenen) << d.ad;
  }
  CihazlarCompanion c = CihazlarCompanion::insert(QStringLiteral("PU"), uzun);
  c.katman = 0;
  test::tamamla(b.db.cihazlar().cihazKaydet(c));
  const QString u = test::tamamla(b.servis.esKlasoru(QStringLiteral("PU")));
  EXPECT_EQ(QFileInfo(u).fileName(), QString(100, QChar(0x011F)));
  // A friend's handle joins the name once.
  CihazlarCompanion f = CihazlarCompanion::insert(QStringLiteral("F1"), QStringLiteral("Ali: PC"));
  f.katman = 2;
  f.kullaniciAdi = QStringLiteral("ali");
  test::tamamla(b.db.cihazlar().cihazKaydet(f));
  EXPECT_EQ(test::tamamla(b.servis.esKlasoru(QStringLiteral("F1"))), kok + QStringLiteral("/@ali - Ali_ PC"));
  // Two devices named alike: the folder that names the first is not the second's.
  for (const char *id : {"ESxxxxxx11", "ESyyyyyy22"}) {
    CihazlarCompanion s = CihazlarCompanion::insert(QString::fromLatin1(id), QStringLiteral("Ev"));
    s.katman = 0;
    test::tamamla(b.db.cihazlar().cihazKaydet(s));
  }
  ASSERT_TRUE(QDir().mkpath(kok + QStringLiteral("/Ev")));
  QFile sahip(kok + QStringLiteral("/Ev/.iletisim.json"));
  ASSERT_TRUE(sahip.open(QIODevice::WriteOnly));
  sahip.write(R"({"surum":1,"benimCihazId":"B","es":{"cihazId":"ESxxxxxx11"},"kayitlar":[]})");
  sahip.close();
  EXPECT_EQ(test::tamamla(b.servis.esKlasoru(QStringLiteral("ESxxxxxx11"))), kok + QStringLiteral("/Ev"));
  EXPECT_EQ(test::tamamla(b.servis.esKlasoru(QStringLiteral("ESyyyyyy22"))), kok + QStringLiteral("/Ev (ESyyyyyy)"));
}

} // namespace
