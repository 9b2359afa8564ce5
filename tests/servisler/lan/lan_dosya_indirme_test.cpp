// Files and thumbnails from a peer: the name helpers and the free-name rule as tables,
// the streaming decipher against LanTelSifreleme::coz, downloads from our real
// LanSenkronSunucusu over loopback (and from nginx for the HTTP road), a scripted peer
// for what our server never sends (a bad tag, a cut answer, hostile ZIP entries), and
// about two hundred hostile names that must write nothing outside the target root.
#include "cekirdek/kripto.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "destek/dusmanca_adlar.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/indirme_sunuculari.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kavilo;
using namespace kavilo::test;
namespace ls = kavilo::lan_senkron;

namespace {

const QString kToken = QString(64, u'3');
const QString kEsId = QStringLiteral("es-a");

QByteArray dosyaOku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

void dosyaYaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

// Every file and folder under `kok` (links not followed) with a digest of its content,
// leaving out the subtree `haric`.
QStringList agacGoruntusu(const QString &kok, const QString &haric) {
  QStringList l;
  QDirIterator it(kok, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString yol = it.next();
    if (!haric.isEmpty() && (yol == haric || yol.startsWith(haric + u'/')))
      continue;
    const QFileInfo b(yol);
    l << yol + u' ' + (b.isFile() && !b.isSymLink() ? kripto::sha256Hex(dosyaOku(yol)) : QStringLiteral("-"));
  }
  l.sort();
  return l;
}

QStringList gorunmeyenler(const QString &klasor) {
  QStringList l;
  for (const QString &a : QDir(klasor).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
    if (a.startsWith(u'.'))
      l << a;
  return l;
}

// Peer A: a real sync server with one watched folder; the device row of B is its own
// device (layer 0) with the shared token. B's rows live in a database of their own.
struct IkiCihaz {
  GeciciEv ev;
  Veritabani dbA{ev.yol() + QStringLiteral("/a.sqlite")};
  Veritabani dbB{ev.yol() + QStringLiteral("/b.sqlite")};
  QString klasor, hedef;
  std::unique_ptr<LanSenkronSunucusu> sunucu;
  LanSenkronIstemcisi istemci{dbB};

  IkiCihaz() {
    klasor = ev.yol() + QStringLiteral("/A-klasor");
    hedef = ev.yol() + QStringLiteral("/B-kok/hedef");
    QDir().mkpath(klasor);
    QDir().mkpath(hedef);
    auto k = KlasorlerCompanion::insert(klasor);
    k.aktif = true;
    tamamla(dbA.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(QStringLiteral("B"), QStringLiteral("B"));
    c.katman = 0;
    c.guvenToken = kToken;
    tamamla(dbA.cihazlar().cihazKaydet(c));
    auto tokenlar = std::make_shared<GuvenTokenKumesi>(QStringList{kToken});
    sunucu = std::make_unique<LanSenkronSunucusu>(dbA, tokenlar);
    EXPECT_TRUE(tamamla(sunucu->baslat()));
    istemci.medyaPortuAyarla(bosPort(QStringLiteral("127.0.0.1"))); // nobody listens: the sync port serves
  }

  // An item of A: `icerik` at `goreli` in the folder, its row naming `dosyaAdi`.
  Oge ogeEkle(const QString &goreli, const QByteArray &icerik, const QString &dosyaAdi, qint64 boyutFarki = 0) {
    Oge o;
    o.uuid = OgeSorgulari::yerelUuidAdayi(klasor + u'/' + goreli, 0);
    o.klasorYolu = klasor;
    o.goreliYol = goreli;
    o.dosyaAdi = dosyaAdi;
    o.boyut = icerik.size() + boyutFarki;
    o.tarih = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    dosyaYaz(klasor + u'/' + goreli, icerik);
    auto c = OgelerCompanion::insert(o.uuid, o.klasorYolu, o.dosyaAdi, QStringLiteral("belge"), o.tarih,
                                     QDateTime::currentDateTime());
    c.cihazId = QString();
    c.goreliYol = goreli;
    c.boyut = o.boyut;
    tamamla(dbA.ogeler().ogeKaydet(c));
    return o;
  }
  // B's row of A's item (what an index pull would have merged).
  void bSatiri(const Oge &o, const QString &dosyaAdi) {
    auto c = OgelerCompanion::insert(o.uuid, o.klasorYolu, dosyaAdi, QStringLiteral("belge"), o.tarih,
                                     QDateTime::currentDateTime());
    c.cihazId = kEsId;
    c.boyut = o.boyut;
    tamamla(dbB.ogeler().ogeKaydet(c));
  }
  std::optional<QString> indir(const QString &uuid, DosyaIndirSecenekleri s = {}) {
    return tamamla(istemci.dosyaIndir(kToken, hedef, ip(), uuid, std::move(s)), 60000);
  }
  static QString ip() { return QString::fromLatin1(qgetenv("KAVILO_LAN_ADRESI")); }
};

// A peer that speaks the sync port with our message builders and answers each request
// with the lines a test gives (then closes).
class BetikliEs {
public:
  using Cevap = std::function<QList<QByteArray>(const QJsonObject &istek)>;
  // `kapat`: close right after the answer (a cut connection); else wait for the client.
  BetikliEs(const QString &ip, Cevap cevap, bool kapat = false) : cevap_(std::move(cevap)), kapat_(kapat) {
    EXPECT_TRUE(sunucu_.listen(QHostAddress(ip), ls::kPort));
    QObject::connect(&sunucu_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = sunucu_.nextPendingConnection()) {
        auto tampon = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, tampon] {
          *tampon += s->readAll();
          qsizetype i;
          while ((i = tampon->indexOf('\n')) >= 0) {
            const QJsonObject m = QJsonDocument::fromJson(tampon->left(i)).object();
            tampon->remove(0, i + 1);
            const QString tip = m.value(QLatin1StringView("tip")).toString();
            if (tip == u"sync_auth") {
              s->write(ls::syncApproved() + '\n');
            } else if (tip == u"sync_done") {
              ++bitisler;
              s->disconnectFromHost();
            } else {
              for (const QByteArray &satir : cevap_(m))
                s->write(satir + '\n');
              s->flush();
              if (kapat_)
                s->disconnectFromHost();
            }
          }
        });
      }
    });
  }
  int bitisler = 0;

private:
  QTcpServer sunucu_;
  Cevap cevap_;
  bool kapat_;
};

QByteArray zipYap(const QList<std::pair<QByteArray, QByteArray>> &girdiler) {
  QByteArray cikti;
  archive *a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=store");
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open2(
      a, &cikti, nullptr,
      [](archive *, void *veri, const void *tampon, size_t n) -> la_ssize_t {
        static_cast<QByteArray *>(veri)->append(static_cast<const char *>(tampon), qsizetype(n));
        return la_ssize_t(n);
      },
      nullptr, nullptr);
  for (const auto &[ad, bayt] : girdiler) {
    archive_entry *e = archive_entry_new();
    archive_entry_copy_pathname(e, ad.constData());
    archive_entry_set_size(e, bayt.size());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, bayt.constData(), size_t(bayt.size()));
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return cikti;
}


} // namespace

TEST(DosyaIndirmeAdlari, GeciciAd) {
  EXPECT_EQ(indirmeGeciciYolu(QStringLiteral("/a/b/resim.jpg")), QStringLiteral("/a/b/.resim.jpg.kavilo-indir"));
  EXPECT_EQ(indirmeGeciciYolu(QStringLiteral("/x")), QStringLiteral("/.x.kavilo-indir"));
  for (const char *ad : {".resim.jpg.kavilo-indir", ".a.kavilo-indir"})
    EXPECT_TRUE(indirmeGeciciMi(QString::fromUtf8(ad))) << ad;
  for (const char *ad : {"resim.jpg", ".kavilo-indir", "resim.jpg.kavilo-indir", ".resim.jpg", ".."})
    EXPECT_FALSE(indirmeGeciciMi(QString::fromUtf8(ad))) << ad;
  // Names near the component limit still give one valid, distinct component.
  const QString uzun1 = QString(250, QChar(0x00e7)) + u'1', uzun2 = QString(250, QChar(0x00e7)) + u'2';
  const QString g1 = QFileInfo(indirmeGeciciYolu(QStringLiteral("/k/") + uzun1)).fileName();
  const QString g2 = QFileInfo(indirmeGeciciYolu(QStringLiteral("/k/") + uzun2)).fileName();
  EXPECT_LE(g1.toUtf8().size(), 255);
  EXPECT_NE(g1, g2);
  EXPECT_TRUE(indirmeGeciciMi(g1));
  EXPECT_TRUE(tekBilesenMi(g1));
}

TEST(DosyaIndirmeAdlari, TekBilesenVeKok) {
  struct Durum {
    QString ad;
    bool gecerli;
  };
  const std::vector<Durum> durumlar = {
      {QStringLiteral("a.jpg"), true},
      {QStringLiteral("x."), true},
      {QStringLiteral(".gizli"), true},
      {QStringLiteral("..."), true},
      {QStringLiteral(""), false},
      {QStringLiteral("."), false},
      {QStringLiteral(".."), false},
      {QStringLiteral("a/b"), false},
      {QStringLiteral("a\\b"), false},
      {QStringLiteral("/abs"), false},
      {QStringLiteral("a") + QChar(0), false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad.toStdString());
    EXPECT_EQ(tekBilesenMi(d.ad), d.gecerli);
    const auto yol = kokIcindeBirlestir(QStringLiteral("/kok/alt/"), d.ad);
    EXPECT_EQ(yol.has_value(), d.gecerli);
    if (yol) {
      EXPECT_EQ(*yol, QStringLiteral("/kok/alt/") + d.ad);
    }
  }
}

TEST(DosyaIndirmeAdlari, BosAdAdaylari) {
  struct Durum {
    const char *ad;
    int n;
    const char *beklenen;
  };
  for (const Durum &d : {Durum{"a.jpg", 1, "a.jpg"}, Durum{"a.jpg", 2, "a (2).jpg"}, Durum{"a.jpg", 10, "a (10).jpg"},
                         Durum{"arsiv.tar.gz", 3, "arsiv.tar (3).gz"}, Durum{"BENIOKU", 2, "BENIOKU (2)"},
                         Durum{".bashrc", 2, ".bashrc (2)"}, Durum{"x.", 2, "x (2)."}}) {
    EXPECT_EQ(bosAdAdayi(QString::fromUtf8(d.ad), d.n), QString::fromUtf8(d.beklenen)) << d.ad << ' ' << d.n;
  }
}

TEST(DosyaIndirmeAdlari, AdayDurumlari) {
  Oge kendi;
  kendi.yedekleyenCihazId = kEsId;
  kendi.kaynakUuid = QString(32, u'1');
  Oge baska = kendi;
  baska.kaynakUuid = QString(32, u'2');
  Oge baskaCihaz = kendi;
  baskaCihaz.yedekleyenCihazId = QStringLiteral("baska");
  Oge kullanici; // a file the user keeps in that folder
  Oge silinmis = baska;
  silinmis.silindi = true;
  struct Durum {
    const char *ad;
    bool var;
    std::optional<Oge> satir;
    AdayDurumu beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"boş", false, std::nullopt, AdayDurumu::yok},
      {"satırsız dosya", true, std::nullopt, AdayDurumu::sahipsiz},
      {"silinmiş satır", true, silinmis, AdayDurumu::sahipsiz},
      {"kendi kopyası", true, kendi, AdayDurumu::kendiKopyasi},
      {"başka öğe", true, baska, AdayDurumu::baskasinin},
      {"başka cihazın yedeği", true, baskaCihaz, AdayDurumu::baskasinin},
      {"kullanıcının dosyası", true, kullanici, AdayDurumu::baskasinin},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const AdayDurumu s = adayDurumu(d.var, d.satir, kEsId, QString(32, u'1'));
    EXPECT_EQ(s, d.beklenen);
    EXPECT_EQ(adayAlinirMi(s), d.beklenen != AdayDurumu::baskasinin);
  }
}

// The rule against real rows: another item's file is skipped, this item's own copy
// is taken, and a path another download holds is skipped too.
TEST(DosyaIndirmeAdlari, BosHedefYoluSatirlarla) {
  GeciciEv ev;
  Veritabani db(ev.yol() + QStringLiteral("/db.sqlite"));
  const QString k = ev.yol() + QStringLiteral("/hedef");
  const QString uuid = QString(32, u'1');
  const auto satir = [&](const QString &ad, const QString &yedekleyen, const QString &kaynak) {
    dosyaYaz(k + u'/' + ad, "x");
    const QString anahtar = OgeSorgulari::yerelUuidAdayi(k + u'/' + ad, 0);
    auto c = OgelerCompanion::insert(anahtar, k, ad, QStringLiteral("resim"), QDateTime::currentDateTime(),
                                     QDateTime::currentDateTime());
    c.cihazId = QString();
    c.goreliYol = ad;
    c.yedekleyenCihazId = yedekleyen;
    c.kaynakUuid = kaynak;
    tamamla(db.ogeler().ogeKaydet(c));
  };
  satir(QStringLiteral("a.jpg"), kEsId, QString(32, u'2'));
  satir(QStringLiteral("a (2).jpg"), QString(), QString());
  satir(QStringLiteral("a (3).jpg"), kEsId, uuid);
  auto yol = tamamla(bosHedefYolu(db, k, QStringLiteral("a.jpg"), kEsId, uuid));
  ASSERT_TRUE(yol);
  EXPECT_EQ(*yol, k + QStringLiteral("/a (3).jpg"));
  // Reserved now: a second download of another item skips it (and the rows before it).
  auto ikinci = tamamla(bosHedefYolu(db, k, QStringLiteral("a.jpg"), kEsId, QString(32, u'4')));
  ASSERT_TRUE(ikinci);
  EXPECT_EQ(*ikinci, k + QStringLiteral("/a (4).jpg"));
  bosHedefYoluBirak(*yol);
  bosHedefYoluBirak(*ikinci);
  // A file no row describes is taken as it is.
  dosyaYaz(k + QStringLiteral("/b.jpg"), "y");
  EXPECT_EQ(tamamla(bosHedefYolu(db, k, QStringLiteral("b.jpg"), kEsId, uuid)), k + QStringLiteral("/b.jpg"));
  bosHedefYoluBirak(k + QStringLiteral("/b.jpg"));
  // A folder under the name is never replaced; a bad name gives nothing.
  QDir().mkpath(k + QStringLiteral("/c.jpg"));
  EXPECT_EQ(tamamla(bosHedefYolu(db, k, QStringLiteral("c.jpg"), kEsId, uuid)), k + QStringLiteral("/c (2).jpg"));
  bosHedefYoluBirak(k + QStringLiteral("/c (2).jpg"));
  EXPECT_FALSE(tamamla(bosHedefYolu(db, k, QStringLiteral("../c.jpg"), kEsId, uuid)));
}

// The table decoder against Qt's strict one: random texts of the alphabet, and the
// corners (padding, foreign bytes, lengths).
TEST(KatiBase64, QtIleAyni) {
  const auto qt = [](const QByteArray &m) -> std::optional<QByteArray> {
    if (m.size() % 4 != 0)
      return std::nullopt;
    auto r = QByteArray::fromBase64Encoding(m, QByteArray::AbortOnBase64DecodingErrors);
    return r ? std::optional<QByteArray>(*r) : std::nullopt;
  };
  QRandomGenerator r(7);
  QList<QByteArray> durumlar = {"",
                                "QQ==",
                                "QUI=",
                                "QUJD",
                                "Q===",
                                "====",
                                "QQ=A",
                                "Q=Q=",
                                "QUJD\n",
                                " QUJ",
                                "QUJ-",
                                "QUJ_",
                                "QUJ\xc3",
                                "QQ",
                                "QUJDRA==",
                                "QUJDRA=="
                                "QUJD"};
  for (int i = 0; i < 2000; ++i) {
    const QByteArray duz = ornekVeri(r.bounded(40), quint32(i));
    QByteArray m = duz.toBase64();
    if (i % 3 == 0 && !m.isEmpty())
      m[r.bounded(m.size())] = "A+/=\x80 -_"[r.bounded(10)];
    durumlar << m;
  }
  for (const QByteArray &m : durumlar)
    EXPECT_EQ(katiBase64Coz(m), qt(m)) << m.toStdString();
}

// The streaming decipher accepts exactly what the one-shot one does, however split.
TEST(ParcaliCozucu, CozIleAyni) {
  QRandomGenerator r(42);
  const auto dene = [&](const QByteArray &yuk, const QString &token) {
    const std::optional<QByteArray> tek = LanTelSifreleme::coz(token, yuk);
    for (int bolme = 0; bolme < 6; ++bolme) {
      ParcaliCozucu c(token);
      QByteArray duz;
      qsizetype i = 0;
      while (i < yuk.size()) {
        const qsizetype n = bolme == 0 ? yuk.size() : std::min<qsizetype>(yuk.size() - i, 1 + r.bounded(40'000));
        duz += c.besle(yuk.mid(i, n));
        i += n;
      }
      const bool tamam = c.bitir();
      EXPECT_EQ(tamam, tek.has_value()) << yuk.size() << " bölme " << bolme;
      if (tamam && tek) {
        EXPECT_EQ(duz, *tek);
      }
    }
  };
  for (qint64 n : {0, 1, 15, 16, 17, 1000, 524'260, 524'288, 600'000}) {
    const QByteArray duz = ornekVeri(n, quint32(n));
    const QByteArray yuk = LanTelSifreleme::sifrele(kToken, duz);
    dene(yuk, kToken);
    dene(yuk, QString(64, u'4')); // another token
    for (qsizetype yer : {qsizetype(0), qsizetype(12), yuk.size() / 2, yuk.size() - 17, yuk.size() - 1}) {
      QByteArray bozuk = yuk;
      bozuk[yer] = char(bozuk[yer] ^ 0x40);
      dene(bozuk, kToken);
    }
    dene(yuk.chopped(1), kToken);
    dene(yuk + "x", kToken);
  }
  for (int n = 0; n < 28; ++n)
    dene(QByteArray(n, 'q'), kToken);
}

// The sync-port road against our real server: a whole file (in three chunks), the free
// name beside another item's file, a short answer and a bad name.
TEST(DosyaIndirTcp, GercekSunucudan) {
  AdresKapsami adres(QStringLiteral("127.0.0.61"));
  IkiCihaz c;
  const QByteArray veri = ornekVeri(1'200'000, 5);
  const Oge o = c.ogeEkle(QStringLiteral("alt/video.mp4"), veri, QStringLiteral("video.mp4"));
  const auto yol = c.indir(o.uuid);
  ASSERT_TRUE(yol);
  EXPECT_EQ(*yol, c.hedef + QStringLiteral("/video.mp4"));
  EXPECT_EQ(dosyaOku(*yol), veri);
  EXPECT_EQ(QFileInfo(*yol).lastModified(), o.tarih);
  EXPECT_TRUE(gorunmeyenler(c.hedef).isEmpty());

  // Another item's row holds that file now: the next copy takes "video (2).mp4".
  auto satir = OgelerCompanion::insert(QString(32, u'9'), c.hedef, QStringLiteral("video.mp4"), QStringLiteral("video"),
                                       o.tarih, QDateTime::currentDateTime());
  satir.cihazId = QString();
  satir.goreliYol = QStringLiteral("video.mp4");
  tamamla(c.dbB.ogeler().ogeKaydet(satir));
  const auto ikinci = c.indir(o.uuid);
  ASSERT_TRUE(ikinci);
  EXPECT_EQ(*ikinci, c.hedef + QStringLiteral("/video (2).mp4"));
  EXPECT_EQ(dosyaOku(*yol), veri);

  // A recorded size above what the file holds: incomplete, nothing written.
  const Oge kisa = c.ogeEkle(QStringLiteral("kisa.bin"), ornekVeri(5000, 6), QStringLiteral("kisa.bin"), 10);
  EXPECT_FALSE(c.indir(kisa.uuid));
  EXPECT_FALSE(QFileInfo::exists(c.hedef + QStringLiteral("/kisa.bin")));
  // A name that is not one component: refused, nothing written.
  const Oge kotu = c.ogeEkle(QStringLiteral("kotu.bin"), "abc", QStringLiteral("../kacak.bin"));
  EXPECT_FALSE(c.indir(kotu.uuid));
  EXPECT_FALSE(QFileInfo::exists(c.hedef + QStringLiteral("/../kacak.bin")));
  // A 0-byte file is complete.
  const Oge bos = c.ogeEkle(QStringLiteral("bos.txt"), QByteArray(), QStringLiteral("bos.txt"));
  const auto bosYol = c.indir(bos.uuid);
  ASSERT_TRUE(bosYol);
  EXPECT_EQ(QFileInfo(*bosYol).size(), 0);
  EXPECT_TRUE(gorunmeyenler(c.hedef).isEmpty());
}

// The HTTP road through dosyaIndir: nginx on the peer's address serves it; when nginx
// lacks the file the sync port does.
TEST(DosyaIndirTcp, HttpYoluVeGeriDonus) {
  AdresKapsami adres(QStringLiteral("127.0.0.62"));
  IkiCihaz c;
  NginxSunucusu nginx(QStringLiteral("127.0.0.62"));
  ASSERT_TRUE(nginx.calisiyor());
  c.istemci.medyaPortuAyarla(nginx.port());
  const QByteArray veri = ornekVeri(700'000, 8);
  const Oge o = c.ogeEkle(QStringLiteral("foto.jpg"), veri, QStringLiteral("foto.jpg"));
  c.bSatiri(o, QStringLiteral("foto.jpg"));
  nginx.dosyaKoy(o.uuid, veri);
  qint64 sonAlinan = 0;
  DosyaIndirSecenekleri s;
  s.ilerleme = [&](qint64 a, qint64) { sonAlinan = a; };
  IndirmeIlerlemeServisi::testIcinSifirla();
  QList<std::optional<TamBoyutDurumu>> durumlar;
  QObject baglam;
  const Abonelik abone = IndirmeIlerlemeServisi::tamBoyutDurum().dinle(
      &baglam, [&](const std::optional<TamBoyutDurumu> &d) { durumlar << d; });
  const auto yol = c.indir(o.uuid, s);
  ASSERT_TRUE(yol);
  EXPECT_EQ(dosyaOku(*yol), veri);
  EXPECT_EQ(sonAlinan, veri.size());
  // The full-size display saw this file and was ended.
  EXPECT_TRUE(std::any_of(durumlar.begin(), durumlar.end(), [](const auto &d) {
    return d && d->dosyaAdi == u"foto.jpg";
  }));
  EXPECT_FALSE(IndirmeIlerlemeServisi::tamBoyutDurum().deger().has_value());
  // A quiet download stays out of it.
  durumlar.clear();
  DosyaIndirSecenekleri sessiz;
  sessiz.sessizIlerleme = true;
  ASSERT_TRUE(c.indir(o.uuid, sessiz));
  EXPECT_TRUE(std::none_of(durumlar.begin(), durumlar.end(), [](const auto &d) { return d.has_value(); }));
  EXPECT_EQ(QFileInfo(*yol).lastModified(), o.tarih);
  // Gone from nginx: the sync port brings it; the same name (B's own untracked file).
  QFile::remove(nginx.dosyalar() + u'/' + o.uuid);
  const auto tekrar = c.indir(o.uuid);
  ASSERT_TRUE(tekrar);
  EXPECT_EQ(*tekrar, *yol);
  EXPECT_EQ(dosyaOku(*tekrar), veri);
  EXPECT_TRUE(gorunmeyenler(c.hedef).isEmpty());
}

// What our server never sends: a changed byte (the tag fails) and a cut answer.
TEST(DosyaIndirTcp, BozukEtiketVeKesikYanit) {
  AdresKapsami adres(QStringLiteral("127.0.0.63"));
  GeciciEv ev;
  Veritabani db(ev.yol() + QStringLiteral("/b.sqlite"));
  LanSenkronIstemcisi istemci(db);
  istemci.medyaPortuAyarla(bosPort(QStringLiteral("127.0.0.1")));
  const QString hedef = ev.yol() + QStringLiteral("/hedef");
  QDir().mkpath(hedef);
  dosyaYaz(hedef + QStringLiteral("/belge.pdf"), "eski");
  const QByteArray veri = ornekVeri(1'100'000, 9);
  const QString uuid = QString(32, u'5');
  ls::DosyaBasligi b{uuid,
                     QStringLiteral("belge.pdf"),
                     QStringLiteral("/k"),
                     QStringLiteral("belge.pdf"),
                     QStringLiteral("belge"),
                     veri.size(),
                     QDateTime::currentDateTime(),
                     std::nullopt};
  QByteArray yuk = LanTelSifreleme::sifrele(kToken, veri);
  struct Durum {
    const char *ad;
    std::function<QList<QByteArray>()> satirlar;
    bool kes = false;
  };
  const std::vector<Durum> durumlar = {
      {"bozuk etiket",
       [&] {
         QByteArray bozuk = yuk;
         bozuk[bozuk.size() - 3] = char(bozuk[bozuk.size() - 3] ^ 1);
         return ls::fileDataSatirlari(b, bozuk);
       }},
      {"bozuk ortada",
       [&] {
         QByteArray bozuk = yuk;
         bozuk[600'000] = char(bozuk[600'000] ^ 1);
         return ls::fileDataSatirlari(b, bozuk);
       }},
      {"kesik", [&] { return ls::fileDataSatirlari(b, yuk).mid(0, 2); }, true},
      {"başka tür araya",
       [&] {
         QList<QByteArray> l = ls::fileDataSatirlari(b, yuk);
         l.insert(1, ls::syncDone());
         return l;
       }},
      {"boş", [&] { return QList<QByteArray>{ls::fileDataReddi(uuid)}; }},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    BetikliEs es(
        QStringLiteral("127.0.0.63"), [&](const QJsonObject &) { return d.satirlar(); }, d.kes);
    EXPECT_FALSE(tamamla(istemci.dosyaIndir(kToken, hedef, QStringLiteral("127.0.0.63"), uuid), 30000));
    EXPECT_EQ(dosyaOku(hedef + QStringLiteral("/belge.pdf")), "eski");
    EXPECT_EQ(QDir(hedef).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("belge.pdf")});
    if (!d.kes) {
      EXPECT_TRUE(bekleKadar([&] { return es.bitisler == 1; }, 3000)) << "sync_done gönderilmedi";
    }
  }
  // The same peer, with the bytes intact: the file lands beside (the old one has no row).
  BetikliEs es(QStringLiteral("127.0.0.63"), [&](const QJsonObject &) { return ls::fileDataSatirlari(b, yuk); });
  const auto yol = tamamla(istemci.dosyaIndir(kToken, hedef, QStringLiteral("127.0.0.63"), uuid), 30000);
  ASSERT_TRUE(yol);
  EXPECT_EQ(dosyaOku(*yol), veri);
}

// Thumbnails from our real server, one and in a batch.
TEST(ThumbnailIndir, GercekSunucudan) {
  AdresKapsami adres(QStringLiteral("127.0.0.64"));
  IkiCihaz c;
  QStringList anahtarlar;
  QList<QByteArray> icerikler;
  for (int i = 0; i < 3; ++i) {
    const Oge o = c.ogeEkle(QStringLiteral("r%1.jpg").arg(i), "r", QStringLiteral("r%1.jpg").arg(i));
    const QString thumb = klasorler::destek() + QStringLiteral("/thumbs/yerel/") + o.uuid + QStringLiteral(".jpg");
    icerikler << ornekVeri(3000 + i, quint32(i));
    dosyaYaz(thumb, icerikler.last());
    OgeSorgulari::OgeAlanlari a;
    a.thumbnailYolu = thumb;
    tamamla(c.dbA.ogeler().ogeGuncelle(o.uuid, a));
    c.bSatiri(o, o.dosyaAdi);
    anahtarlar << o.uuid;
  }
  const QString uzak = klasorler::destek() + QStringLiteral("/thumbs/uzak/");
  EXPECT_TRUE(tamamla(c.istemci.thumbnailIndir(kToken, IkiCihaz::ip(), anahtarlar[0])));
  EXPECT_EQ(dosyaOku(uzak + anahtarlar[0] + QStringLiteral(".jpg")), icerikler[0]);
  EXPECT_TRUE(bekleKadar(
      [&] {
        const auto o = tamamla(c.dbB.ogeler().ogeGetir(anahtarlar[0]));
        return o && o->thumbnailYolu == uzak + anahtarlar[0] + QStringLiteral(".jpg");
      },
      5000));
  EXPECT_FALSE(tamamla(c.istemci.thumbnailIndir(kToken, IkiCihaz::ip(), QString(32, u'e'))));
  const qint64 adet = tamamla(
      c.istemci.thumbnailleriTopluIndir(kToken, IkiCihaz::ip(), {anahtarlar[1], anahtarlar[2], QString(32, u'e')}));
  EXPECT_EQ(adet, 2);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(dosyaOku(uzak + anahtarlar[i] + QStringLiteral(".jpg")), icerikler[i]);
    EXPECT_EQ(tamamla(c.dbB.ogeler().ogeGetir(anahtarlar[i]))->thumbnailYolu,
              uzak + anahtarlar[i] + QStringLiteral(".jpg"));
  }
  EXPECT_TRUE(gorunmeyenler(uzak).isEmpty());
  EXPECT_EQ(tamamla(c.istemci.thumbnailleriTopluIndir(kToken, IkiCihaz::ip(), {})), 0);
}

// Hostile names through "dosya_adi" (the sync port, from our server's rows), through
// B's own row (the HTTP road, from nginx) and as ZIP entries: nothing lands outside the
// root, and what lands carries the name exactly as given.
TEST(DusmancaAdlar, KokDisinaYazilmaz) {
  AdresKapsami adres(QStringLiteral("127.0.0.65"));
  IkiCihaz c;
  NginxSunucusu nginx(QStringLiteral("127.0.0.65"));
  ASSERT_TRUE(nginx.calisiyor());
  const QStringList adlar = dusmancaAdlar();
  ASSERT_GE(adlar.size(), 190);
  // Sentinels beside and above the root.
  const QString kok = c.hedef;
  dosyaYaz(QFileInfo(kok).path() + QStringLiteral("/kacak.txt"), "nöbetçi");
  dosyaYaz(c.ev.yol() + QStringLiteral("/kacak.bin"), "nöbetçi");
  dosyaYaz(QStringLiteral("%1/tmp/kacak").arg(c.ev.yol()), "nöbetçi");
  const QString uzak = klasorler::destek() + QStringLiteral("/thumbs/uzak");
  QDir().mkpath(uzak);
  const QStringList once = agacGoruntusu(c.ev.yol(), kok);

  int yazilan = 0, reddedilen = 0;
  for (int yol = 0; yol < 2; ++yol) {
    if (yol == 1)
      c.istemci.medyaPortuAyarla(nginx.port());
    for (qsizetype i = 0; i < adlar.size(); ++i) {
      const QString &ad = adlar[i];
      SCOPED_TRACE(QStringLiteral("%1 #%2").arg(yol).arg(i).toStdString());
      const QByteArray icerik = "içerik " + QByteArray::number(i);
      const Oge o = c.ogeEkle(QStringLiteral("d%1-%2.bin").arg(yol).arg(i), icerik, ad);
      if (yol == 1) {
        c.bSatiri(o, ad);
        nginx.dosyaKoy(o.uuid, icerik);
      }
      const auto sonuc = c.indir(o.uuid);
      if (!sonuc) {
        ++reddedilen;
        continue;
      }
      ++yazilan;
      const QFileInfo b(*sonuc);
      EXPECT_EQ(b.path(), kok);
      EXPECT_EQ(dosyaOku(*sonuc), icerik);
      EXPECT_TRUE(tekBilesenMi(ad));
      bool adayi = false;
      for (int n = 1; n <= 4; ++n)
        adayi = adayi || b.fileName() == bosAdAdayi(ad, n);
      EXPECT_TRUE(adayi) << b.fileName().toStdString();
    }
  }
  EXPECT_GT(yazilan, 20);
  EXPECT_GT(reddedilen, 100);

  // ZIP entries: only "<requested key>.<ext>" in one component counts.
  const QString istenen = QString(32, u'a');
  // The good entry first: a broken entry ends the walk, keeping what came before it.
  QList<std::pair<QByteArray, QByteArray>> girdiler{{QByteArray(32, 'a') + ".png", "dogru"}};
  for (const QString &ad : adlar)
    girdiler.append({ad.toUtf8(), "z"});
  for (const char *ad : {"../aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.jpg", "x/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.jpg",
                         "/tmp/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.jpg", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.jpg"})
    girdiler.append({QByteArray(ad), "kacak"});
  const QByteArray zip = zipYap(girdiler);
  {
    AdresKapsami esAdres(QStringLiteral("127.0.0.66"));
    BetikliEs es(QStringLiteral("127.0.0.66"),
                 [&](const QJsonObject &) { return QList<QByteArray>{ls::thumbnailBatchData(zip)}; });
    QStringList sorulan = adlar;
    sorulan << istenen;
    EXPECT_EQ(tamamla(c.istemci.thumbnailleriTopluIndir(kToken, QStringLiteral("127.0.0.66"), sorulan)), 1);
  }
  EXPECT_EQ(dosyaOku(uzak + u'/' + istenen + QStringLiteral(".jpg")), "dogru");
  EXPECT_EQ(QDir(uzak).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{istenen + QStringLiteral(".jpg")});

  // Outside the root (the remote thumbnails aside) nothing changed, and the root holds
  // no temporary file.
  QStringList sonra = agacGoruntusu(c.ev.yol(), kok);
  sonra.removeIf([&](const QString &s) { return s.startsWith(uzak + u'/' + istenen); });
  QStringList onceSuzulmus = once;
  // The databases and the peer's own files change by design.
  const auto degisebilir = [&](const QString &s) {
    return s.startsWith(c.ev.yol() + QStringLiteral("/a.sqlite")) ||
           s.startsWith(c.ev.yol() + QStringLiteral("/b.sqlite")) || s.startsWith(c.klasor + u'/') ||
           s.startsWith(c.klasor + u' ');
  };
  sonra.removeIf(degisebilir);
  onceSuzulmus.removeIf(degisebilir);
  EXPECT_EQ(sonra, onceSuzulmus);
  for (const QString &gizli : gorunmeyenler(kok))
    EXPECT_TRUE(adlar.contains(gizli)) << gizli.toStdString();
}

// A chunk line without "dosya_adi" names the file after its key; an empty one is refused.
TEST(DosyaIndirTcp, AdsizVeBosAdliParca) {
  AdresKapsami adres(QStringLiteral("127.0.0.67"));
  GeciciEv ev;
  Veritabani db(ev.yol() + QStringLiteral("/b.sqlite"));
  LanSenkronIstemcisi istemci(db);
  istemci.medyaPortuAyarla(bosPort(QStringLiteral("127.0.0.1")));
  const QString hedef = ev.yol() + QStringLiteral("/hedef");
  const QByteArray veri = ornekVeri(2000, 3);
  const QString uuid = QString(32, u'6');
  const ls::DosyaBasligi b{uuid, QStringLiteral("x.bin"), QStringLiteral("/k"), QStringLiteral("x.bin"),
                           QStringLiteral("belge"), veri.size(), QDateTime::currentDateTime(), std::nullopt};
  const QByteArray satir = ls::fileDataSatirlari(b, LanTelSifreleme::sifrele(kToken, veri)).first();
  const auto degistir = [&](bool sil) {
    QJsonObject m = QJsonDocument::fromJson(satir).object();
    if (sil)
      m.remove(QStringLiteral("dosya_adi"));
    else
      m.insert(QStringLiteral("dosya_adi"), QString());
    return QJsonDocument(m).toJson(QJsonDocument::Compact);
  };
  {
    BetikliEs es(QStringLiteral("127.0.0.67"), [&](const QJsonObject &) { return QList<QByteArray>{degistir(true)}; });
    const auto yol = tamamla(istemci.dosyaIndir(kToken, hedef, QStringLiteral("127.0.0.67"), uuid), 30000);
    ASSERT_TRUE(yol);
    EXPECT_EQ(*yol, hedef + u'/' + uuid + QStringLiteral(".bin"));
    EXPECT_EQ(dosyaOku(*yol), veri);
  }
  {
    BetikliEs es(QStringLiteral("127.0.0.67"), [&](const QJsonObject &) { return QList<QByteArray>{degistir(false)}; });
    EXPECT_FALSE(tamamla(istemci.dosyaIndir(kToken, hedef, QStringLiteral("127.0.0.67"), uuid), 30000));
    EXPECT_EQ(QDir(hedef).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{uuid + QStringLiteral(".bin")});
  }
}

// A pass's sweep of stale temporaries leaves the ones a download of this process still
// writes (a keep-offline download of the same device into the pairing folder, a save),
// at any depth, and takes them once their download let go; other files stay.
TEST(LanDosyaIndirme, SupurmeCanliGeciciyiBirakir) {
  QTemporaryDir d;
  const QString kok = d.path() + QStringLiteral("/Masa A");
  const QString canli = indirmeGeciciYolu(kok + QStringLiteral("/Foto/klip.mp4"));
  const QString bayat = indirmeGeciciYolu(kok + QStringLiteral("/Foto/eski.mp4"));
  const QString derin = indirmeGeciciYolu(kok + QStringLiteral("/Foto/alt/x.jpg"));
  const QString kullanici = kok + QStringLiteral("/Foto/klip.mp4");
  for (const QString &y : {canli, bayat, derin, kullanici}) {
    QDir().mkpath(QFileInfo(y).path());
    QFile f(y);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bayt");
  }
  {
    const CanliGecici yaziliyor(canli);
    // The same file by another spelling.
    const CanliGecici yine(kok + QStringLiteral("/Foto/../Foto/alt/") + QFileInfo(derin).fileName());
    bayatGecicileriSil(kok);
    EXPECT_TRUE(QFileInfo::exists(canli));
    EXPECT_TRUE(QFileInfo::exists(derin));
    EXPECT_FALSE(QFileInfo::exists(bayat));
    EXPECT_TRUE(CanliGecici::kullanimdaMi(canli));
  }
  EXPECT_FALSE(CanliGecici::kullanimdaMi(canli));
  bayatGecicileriSil(kok);
  EXPECT_FALSE(QFileInfo::exists(canli));
  EXPECT_FALSE(QFileInfo::exists(derin));
  EXPECT_TRUE(QFileInfo::exists(kullanici));
}
