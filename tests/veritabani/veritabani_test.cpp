#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablo_isleri.h"
#include "vt_yardim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>

using namespace kavilo;
using namespace kavilo::vt;

namespace {

void dosyaYaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

// A documents-folder database with one item, written as another copy of the program
// would have left it: the main file plus its log.
void belgelerdeEskiDosya(const QString &belgeler) {
  SQLite::Database d((belgeler + "/kavilo.sqlite").toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  d.exec("PRAGMA journal_mode = WAL");
  d.exec(olusturmaSql<OgelerTable>().toStdString());
  d.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) VALUES ('eski', '/k', 'a', "
         "'resim', 1, 2)");
  d.exec("PRAGMA user_version = 30");
}

} // namespace

TEST(VeritabaniYolu, DestekKlasorundeAcilirSadeceKullaniciyaAcik) {
  test::GeciciEv ev;
  Veritabani v;
  const QString yol = test::tamamla(v.acikDosyaYolu());
  EXPECT_EQ(yol, ev.destek() + "/kavilo.sqlite");
  EXPECT_EQ(QFileInfo(yol).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
  EXPECT_EQ(QFileInfo(ev.destek()).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
}

TEST(VeritabaniYolu, BelgelerdekiEskiDosyaBirKezDevralinir) {
  test::GeciciEv ev;
  // Keep a second connection open so the log file stays beside the main file.
  belgelerdeEskiDosya(ev.belgeler());
  SQLite::Database tutan((ev.belgeler() + "/kavilo.sqlite").toStdString(), SQLite::OPEN_READWRITE);
  tutan.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) VALUES ('logda', '/k', 'b', "
             "'resim', 1, 2)");
  ASSERT_TRUE(QFileInfo::exists(ev.belgeler() + "/kavilo.sqlite-wal"));
  {
    Veritabani v;
    EXPECT_EQ(test::tamamla(v.acikDosyaYolu()), ev.destek() + "/kavilo.sqlite");
    auto l = test::tamamla(vt::sec<OgelerTable>(v, {}, "uuid"));
    ASSERT_EQ(l.size(), 2u); // the row that was only in the log came along
    EXPECT_EQ(l[0].uuid, "eski");
    EXPECT_EQ(l[1].uuid, "logda");
  }
  EXPECT_TRUE(QFileInfo::exists(ev.belgeler() + "/kavilo.sqlite"));
  EXPECT_TRUE(QDir(ev.destek()).entryList({"*.devir"}).isEmpty());
  // A second start uses the support copy and does not copy again.
  tutan.exec("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme) VALUES ('sonra', '/k', 'c', "
             "'resim', 1, 2)");
  Veritabani ikinci;
  EXPECT_EQ(test::tamamla(vt::sec<OgelerTable>(ikinci)).size(), 2u);
}

TEST(VeritabaniYolu, IkiKlasordeDeVarsaDestektekiAcilir) {
  test::GeciciEv ev;
  belgelerdeEskiDosya(ev.belgeler());
  {
    QDir().mkpath(ev.destek());
    Veritabani v(ev.destek() + "/kavilo.sqlite");
    test::tamamla(v.kullaniciSurumu());
  }
  Veritabani v;
  EXPECT_TRUE(test::tamamla(vt::sec<OgelerTable>(v)).empty());
}

TEST(VeritabaniYolu, DestekKlasoruOlusturulamazsaBelgelerKullanilir) {
  test::GeciciEv ev;
  QDir().mkpath(ev.yol() + "/.local/share");
  dosyaYaz(ev.destek(), "bir dosya, klasör değil"); // the support folder cannot be made
  Veritabani v;
  EXPECT_EQ(test::tamamla(v.acikDosyaYolu()), ev.belgeler() + "/kavilo.sqlite");
  EXPECT_EQ(test::tamamla(v.kullaniciSurumu()), 30);
}

TEST(VeritabaniYolu, DevirYarimKalirsaKopyalarSilinirBelgelerKullanilir) {
  test::GeciciEv ev;
  belgelerdeEskiDosya(ev.belgeler());
  QDir().mkpath(ev.destek());
  // A folder in the way of the main file's temporary name: the copy fails part-way.
  QDir().mkpath(ev.destek() + "/kavilo.sqlite.devir/engel");
  Veritabani v;
  EXPECT_EQ(test::tamamla(v.acikDosyaYolu()), ev.belgeler() + "/kavilo.sqlite");
  EXPECT_FALSE(QFileInfo::exists(ev.destek() + "/kavilo.sqlite"));
  EXPECT_FALSE(QFileInfo::exists(ev.destek() + "/kavilo.sqlite-wal"));
}

TEST(Veritabani, BozukDosyaHerIfadedeAyniHatayiVerir) {
  QTemporaryDir dir;
  const QString yol = dir.filePath("kavilo.sqlite");
  const QByteArray cop(8192, 'x');
  dosyaYaz(yol, cop);
  Veritabani v(yol);
  std::string ilk;
  try {
    test::tamamla(v.kullaniciSurumu());
    FAIL();
  } catch (const VeritabaniHatasi &e) {
    ilk = e.what();
  }
  EXPECT_FALSE(ilk.empty());
  for (int i = 0; i < 2; ++i) {
    try {
      test::tamamla(vt::ekle(v, KlasorlerCompanion::insert("/a")));
      FAIL();
    } catch (const VeritabaniHatasi &e) {
      EXPECT_EQ(e.what(), ilk);
    }
  }
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), cop);
}

TEST(Veritabani, IslerGelisSirasiylaCalisir_IslemYaHepYaHic) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  std::vector<QCoro::Task<qint64>> gorevler;
  for (int i = 0; i < 20; ++i)
    gorevler.push_back(vt::ekle(v, KlasorlerCompanion::insert(QStringLiteral("/k%1").arg(i))));
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(test::tamamla(std::move(gorevler[i])), i + 1); // ids in arrival order

  EXPECT_THROW(test::tamamla(v.islem([](SqlBaglantisi &b) {
                 b.ekle(KlasorlerCompanion::insert("/yeni"));
                 b.ekle(KlasorlerCompanion::insert("/k0")); // UNIQUE: fails
               })),
               VeritabaniHatasi);
  EXPECT_TRUE(test::tamamla(vt::sec<KlasorlerTable>(v, esittir("yol", "/yeni"))).empty());

  // A savepoint inside a transaction rolls back alone.
  test::tamamla(v.islem([](SqlBaglantisi &b) {
    b.ekle(KlasorlerCompanion::insert("/dis"));
    try {
      b.islem([&] {
        b.ekle(KlasorlerCompanion::insert("/ic"));
        throw VeritabaniHatasi("vazgeç");
      });
    } catch (const VeritabaniHatasi &) {
    }
  }));
  EXPECT_EQ(test::tamamla(vt::sec<KlasorlerTable>(v, esittir("yol", "/dis"))).size(), 1u);
  EXPECT_TRUE(test::tamamla(vt::sec<KlasorlerTable>(v, esittir("yol", "/ic"))).empty());
}

TEST(Veritabani, KapatildiktanSonraIslerReddedilir) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  auto bekleyen = vt::ekle(v, KlasorlerCompanion::insert("/a"));
  v.close(); // queued work still runs
  EXPECT_EQ(test::tamamla(std::move(bekleyen)), 1);
  EXPECT_THROW(test::tamamla(v.kullaniciSurumu()), VeritabaniHatasi);
}

namespace {

class IzlemeTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  Veritabani v{dir.filePath("kavilo.sqlite")};
  std::vector<qint64> gelen;
  int calisma = 0;

  SonDegerAkisi<qint64> sayimIzle() {
    auto *sayac = &calisma;
    return v.izle<qint64>({"klasorler"}, [sayac](SqlBaglantisi &b) {
      ++*sayac; // worker thread; read by the test only after results arrived
      return std::get<qint64>(*b.tekDeger("SELECT count(*) FROM klasorler"));
    });
  }
};

} // namespace

TEST_F(IzlemeTest, IlkDinlemedeVeHerOnaylanmisYazimdaTekrarCalisir) {
  auto akis = sayimIzle();
  auto a = akis.dinle(nullptr, [&](qint64 n) { gelen.push_back(n); });
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 1; }));
  EXPECT_EQ(gelen.back(), 0);

  test::tamamla(vt::ekle(v, KlasorlerCompanion::insert("/a")));
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 2; }));
  EXPECT_EQ(gelen.back(), 1);

  // A rolled-back transaction: no re-run.
  EXPECT_THROW(test::tamamla(v.islem([](SqlBaglantisi &b) {
                 b.ekle(KlasorlerCompanion::insert("/b"));
                 throw VeritabaniHatasi("geri al");
               })),
               VeritabaniHatasi);
  // A write to a table the watch does not read: no re-run.
  test::tamamla(vt::ekle(v, CihazlarCompanion::insert("c", "C")));
  // A raw write names no table, but the update hook still catches it.
  test::tamamla(v.calistir([](SqlBaglantisi &b) { return b.calistir("INSERT INTO klasorler (yol) VALUES ('/ham')"); }));
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 3; }));
  test::olaylariIsle(50);
  EXPECT_EQ(gelen, (std::vector<qint64>{0, 1, 2}));
}

TEST_F(IzlemeTest, ArdisikYazimlarBirlesir_GecDinleyiciSonDegeriAlir_SonDinleyiciyleDurur) {
  auto akis = sayimIzle();
  auto a = akis.dinle(nullptr, [&](qint64 n) { gelen.push_back(n); });
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 1; }));
  std::vector<QCoro::Task<qint64>> yazimlar;
  for (int i = 0; i < 10; ++i)
    yazimlar.push_back(vt::ekle(v, KlasorlerCompanion::insert(QStringLiteral("/k%1").arg(i))));
  for (auto &y : yazimlar)
    test::tamamla(std::move(y));
  ASSERT_TRUE(test::bekleKadar([&] { return !gelen.empty() && gelen.back() == 10; }));
  test::olaylariIsle(50);
  EXPECT_LT(gelen.size(), 11u) << "her yazım ayrı bir sorgu çalıştırdı";

  std::vector<qint64> gec;
  auto b = akis.dinle(nullptr, [&](qint64 n) { gec.push_back(n); });
  ASSERT_TRUE(test::bekleKadar([&] { return !gec.empty(); }));
  EXPECT_EQ(gec.front(), 10);

  EXPECT_EQ(v.etkinIzlemeSayisi(), 1);
  a.birak();
  b.birak();
  EXPECT_EQ(v.etkinIzlemeSayisi(), 0);
  const auto sayi = gelen.size();
  test::tamamla(vt::ekle(v, KlasorlerCompanion::insert("/son")));
  test::olaylariIsle(50);
  EXPECT_EQ(gelen.size(), sayi);
}

// An incremental watch is told the rows each committed write changed and reads everything
// when they are unknown: its first run, rows of a transaction (a rolled-back savepoint's
// left out), an update and a delete by condition, then the writes the update hook cannot
// tell by row (DELETE without WHERE, a REPLACE, more rows than are kept), and a first run
// again after the watch stopped.
TEST(ArtimliIzleme, DegisenSatirlarYaDaHepsi) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  auto akis = v.izleArtimli<QString, QString>(
      {"klasorler"},
      [](SqlBaglantisi &, QString &d, const SatirDegisimleri *g) {
        if (!g) {
          d = "tam";
          return;
        }
        const auto it = g->constFind("klasorler");
        if (it == g->cend()) {
          d = "-";
        } else if (it->hepsi) {
          d = "hepsi";
        } else {
          QList<qint64> l(it->rowidler.begin(), it->rowidler.end());
          std::sort(l.begin(), l.end());
          QStringList s;
          for (qint64 r : l)
            s << QString::number(r);
          d = s.join(',');
        }
      },
      [](QString &d) { return d; });
  QStringList gelen;
  auto a = akis.dinle(nullptr, [&](const QString &d) { gelen << d; });
  auto yaz = [&](const std::function<void(SqlBaglantisi &)> &is) {
    const auto n = gelen.size();
    test::tamamla(v.islem(is));
    EXPECT_TRUE(test::bekleKadar([&] { return gelen.size() > n; }));
  };
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 1; }));
  qint64 r1 = 0, r2 = 0, r3 = 0;
  yaz([&](SqlBaglantisi &b) {
    r1 = b.ekle(KlasorlerCompanion::insert("/a"));
    r2 = b.ekle(KlasorlerCompanion::insert("/b"));
  });
  yaz([&](SqlBaglantisi &b) {
    r3 = b.ekle(KlasorlerCompanion::insert("/c"));
    try {
      b.islem([&] {
        b.ekle(KlasorlerCompanion::insert("/geri"));
        throw VeritabaniHatasi("geri al");
      });
    } catch (const VeritabaniHatasi &) {
    }
  });
  yaz([&](SqlBaglantisi &b) { b.calistir("UPDATE klasorler SET yol = '/a2' WHERE yol = '/a'", {}, {"klasorler"}); });
  yaz([&](SqlBaglantisi &b) { b.sil<KlasorlerTable>(esittir("yol", QStringLiteral("/b"))); });
  yaz([&](SqlBaglantisi &b) { b.calistir("INSERT OR REPLACE INTO klasorler (yol) VALUES ('/c')", {}, {"klasorler"}); });
  yaz([&](SqlBaglantisi &b) { b.sil<KlasorlerTable>(); });
  yaz([&](SqlBaglantisi &b) {
    for (int i = 0; i <= SatirDegisimi::kSinir; ++i)
      b.ekle(KlasorlerCompanion::insert(QStringLiteral("/t%1").arg(i)));
  });
  a.birak();
  test::tamamla(v.islem([](SqlBaglantisi &b) { b.ekle(KlasorlerCompanion::insert("/yok")); }));
  auto a2 = akis.dinle(nullptr, [&](const QString &d) { gelen << d; });
  // The new listener gets the last value first (which may already be the new run's),
  // then the new run's.
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 10; })) << gelen.join(' ').toStdString();
  const QString n1 = QString::number(r1), n2 = QString::number(r2), n3 = QString::number(r3);
  EXPECT_EQ(gelen.mid(0, 8), (QStringList{"tam", n1 + ',' + n2, n3, n1, n2, "hepsi", "hepsi", "hepsi"}));
  EXPECT_EQ(gelen.last(), "tam");
}

// A watch's query may let plain jobs queued after it go first, at most eight of them,
// and never shows a state older than the one it was asked in: a write that overtakes it
// is in its first value, and the value after the last write is the final count.
TEST(Veritabani, IzlemeSorgusuSonrakiIsleriSinirliBekler) {
  struct Durum {
    int sonrakiIs;     // plain jobs queued after the watch's first query
    int izlemeninYeri; // how many of them ran before it
  };
  for (const Durum d : {Durum{3, 3}, Durum{12, 8}}) {
    SCOPED_TRACE(d.sonrakiIs);
    QTemporaryDir dir;
    Veritabani v(dir.filePath("kavilo.sqlite"));
    test::tamamla(v.kullaniciSurumu());               // opened
    auto sira = std::make_shared<std::vector<int>>(); // worker thread only until all ran
    std::promise<void> basladi, birak;
    std::shared_future<void> birakildi = birak.get_future().share();
    auto tutucu = v.calistir([&basladi, birakildi](SqlBaglantisi &) {
      basladi.set_value();
      birakildi.wait();
    });
    basladi.get_future().wait(); // the worker holds this job now
    auto akis = v.izle<qint64>({"klasorler"}, [sira](SqlBaglantisi &b) {
      sira->push_back(-1);
      return std::get<qint64>(*b.tekDeger("SELECT count(*) FROM klasorler"));
    });
    std::vector<qint64> gelen;
    auto a = akis.dinle(nullptr, [&](qint64 n) { gelen.push_back(n); });
    test::olaylariIsle(20); // the watch's first query is queued behind the held job
    ASSERT_TRUE(gelen.empty());
    std::vector<QCoro::Task<qint64>> isler;
    for (int i = 0; i < d.sonrakiIs; ++i)
      isler.push_back(v.calistir([sira, i](SqlBaglantisi &b) {
        sira->push_back(i);
        return b.ekle(KlasorlerCompanion::insert(QStringLiteral("/s%1").arg(i)));
      }));
    birak.set_value();
    test::tamamla(std::move(tutucu));
    for (auto &is : isler)
      test::tamamla(std::move(is));
    ASSERT_TRUE(test::bekleKadar([&] { return !gelen.empty() && gelen.back() == d.sonrakiIs; }));
    const auto yer = std::find(sira->begin(), sira->end(), -1) - sira->begin();
    EXPECT_EQ(yer, d.izlemeninYeri);
    EXPECT_EQ(gelen.front(), d.izlemeninYeri);
  }
}

TEST_F(IzlemeTest, SorguHatasiHataKanalinaGider) {
  auto akis = v.izle<qint64>({"klasorler"}, [](SqlBaglantisi &b) {
    return std::get<qint64>(*b.tekDeger("SELECT count(*) FROM olmayan_tablo"));
  });
  bool hata = false;
  auto a = akis.dinle(
      nullptr, [](qint64) {}, [&](std::exception_ptr) { hata = true; });
  EXPECT_TRUE(test::bekleKadar([&] { return hata; }));
}

TEST(Veritabani, GocIfadeleriIzlemeTetiklemez) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  int gelen = 0;
  auto akis = v.izle<int>({"ogeler", "klasorler", "baglantilar"}, [](SqlBaglantisi &) { return 1; });
  auto a = akis.dinle(nullptr, [&](int) { ++gelen; });
  test::tamamla(v.kullaniciSurumu()); // the first job opens, creates and checks the schema
  test::olaylariIsle(50);
  EXPECT_EQ(gelen, 1);
}

// A statement run row after row binds as the generic insert does: the rows read back
// are the same over a table of records (texts ASCII, non-ASCII, with a NUL and empty;
// dates repeated, changed by a second or less, of other kinds of time and invalid),
// whatever the row before it bound.
TEST(TekrarliIfade, GenelEklemeIleAyniSatirlar) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  const QDateTime yaz = QDateTime::fromSecsSinceEpoch(1'698'537'600);
  std::vector<OgelerCompanion> satirlar;
  for (int i = 0; i < 12; ++i) {
    auto c = OgelerCompanion::insert(QStringLiteral("k%1").arg(i), QStringLiteral("/foto"), QStringLiteral("a.jpg"),
                                     QStringLiteral("resim"), an, an);
    c.cihazId = QStringLiteral("p");
    satirlar.push_back(c);
  }
  satirlar[1].dosyaAdi = QStringLiteral("Çekim ğüş 😀.jpg");
  satirlar[2].dosyaAdi = QString();
  satirlar[3].dosyaAdi = QStringLiteral("sıfır") + QChar(0) + QStringLiteral("sonra");
  satirlar[4].tarih = an.addSecs(1);
  satirlar[5].tarih = an.addMSecs(999);
  satirlar[6].tarih = an.toUTC();
  satirlar[7].tarih = an.toOffsetFromUtc(3 * 3600);
  satirlar[8].tarih = QDateTime();
  satirlar[9].tarih = yaz;
  satirlar[10].tarih = yaz.addSecs(3600);
  satirlar[11].boyut = qint64(-5);
  satirlar[11].goreliYol = QStringLiteral("a/b.jpg");
  auto cevir = [](std::vector<Oge> l) {
    for (Oge &o : l)
      o.uuid = o.uuid.mid(1);
    std::sort(l.begin(), l.end(), [](const Oge &a, const Oge &b) { return a.uuid.toInt() < b.uuid.toInt(); });
    return l;
  };
  test::tamamla(v.islem([&](SqlBaglantisi &b) {
    for (const auto &c : satirlar) {
      auto g = c;
      g.uuid = u'g' + *c.uuid;
      b.ekle(g, EklemeKipi::YoksaEkle);
    }
    std::unique_ptr<TekrarliIfade> ifade;
    std::uint64_t sutunlar = 0;
    for (const auto &c : satirlar) {
      auto t = c;
      t.uuid = u't' + *c.uuid;
      if (!ifade || varOlanSutunlar<OgelerTable>(t) != sutunlar) {
        ifade = std::make_unique<TekrarliIfade>(b, eklemeIfadesi<OgelerTable>(t, EklemeKipi::YoksaEkle).sql,
                                                QStringLiteral("ogeler"));
        sutunlar = varOlanSutunlar<OgelerTable>(t);
      }
      ifade->ortakBagla(t);
      EXPECT_EQ(ifade->calistir(), 1);
    }
    // The same key again: left alone, no row changed.
    auto ayni = satirlar.back();
    ayni.uuid = u't' + *ayni.uuid;
    ifade->ortakBagla(ayni);
    EXPECT_EQ(ifade->calistir(), 0);
  }));
  const auto g = cevir(test::tamamla(vt::sec<OgelerTable>(v, vt::Kosul{"uuid LIKE 'g%'", {}})));
  const auto t = cevir(test::tamamla(vt::sec<OgelerTable>(v, vt::Kosul{"uuid LIKE 't%'", {}})));
  ASSERT_EQ(g.size(), satirlar.size());
  EXPECT_EQ(t, g);
}
