// The PDF marks file: where it lies, what it holds byte for byte, how it reads back, and
// what becomes of files that are corrupt, locked, linked or in folders that cannot be
// written.

#include "cekirdek/kripto.h"
#include "destek/test_ortami.h"
#include "indeks/yetkisiz_calistirma.h"
#include "servisler/ag_yardim.h"
#include "servisler/medya/pdf_isaret_deposu.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool yaz(const QString &yol, const QByteArray &b) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// A plain connection of the test's own, for what a store must find in the file.
class Baglanti {
public:
  explicit Baglanti(const QString &yol) { sqlite3_open(QFile::encodeName(yol).constData(), &db_); }
  ~Baglanti() { sqlite3_close(db_); }
  bool calistir(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  QStringList satirlar(const char *sql) {
    QStringList r;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
      return {QStringLiteral("HATA ") + QString::fromUtf8(sqlite3_errmsg(db_))};
    while (sqlite3_step(st) == SQLITE_ROW) {
      QStringList h;
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        h << (sqlite3_column_type(st, i) == SQLITE_NULL
                  ? QStringLiteral("NULL")
                  : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
      r << h.join(u'|');
    }
    sqlite3_finalize(st);
    return r;
  }

private:
  sqlite3 *db_ = nullptr;
};

IsaretCizgisi kalem(int sayfa, std::vector<QPointF> n) {
  IsaretCizgisi c;
  c.sayfa = sayfa;
  c.kalinlik = 0.0045;
  c.noktalar = std::move(n);
  return c;
}

QStringList bozukDosyalar(const QString &klasor) {
  return QDir(klasor).entryList({QStringLiteral("*.bozuk-*")}, QDir::Files | QDir::Hidden);
}

struct Ortam {
  test::GeciciEv ev;
  QTemporaryDir d;
  QString pdf = d.filePath(QStringLiteral("rapor.pdf"));
  QString yan = d.filePath(QStringLiteral(".rapor.pdf.isaret.db"));
  Ortam() { yaz(pdf, "%PDF-1.4\n"); }
  QString yedek(const QString &p) const {
    return ev.destek() + QStringLiteral("/isaret_db/") + kripto::sha1Hex(p.toUtf8()) + QStringLiteral(".db");
  }
};

} // namespace

// Viewing creates nothing; the first save makes the side file with both tables, the
// column of text highlights added by its own statement: the stored schema text is the
// script's, whitespace and all.
TEST(PdfIsaretDeposu, IlkKayitYanDosyayiSemasiylaYaratir) {
  Ortam o;
  EXPECT_EQ(PdfIsaretDeposu::yanDosyaYolu(o.pdf), o.yan);
  PdfIsaretDeposu::Durum durum;
  EXPECT_EQ(PdfIsaretDeposu::varsaAc(o.pdf, &durum), nullptr);
  EXPECT_EQ(durum, PdfIsaretDeposu::Durum::yok);
  EXPECT_FALSE(QFileInfo::exists(o.yan));
  EXPECT_FALSE(QFileInfo::exists(o.yedek(o.pdf)));

  auto depo = PdfIsaretDeposu::ac(o.pdf, &durum);
  ASSERT_NE(depo, nullptr);
  EXPECT_EQ(durum, PdfIsaretDeposu::Durum::acildi);
  EXPECT_EQ(depo->dosyaYolu(), o.yan);
  EXPECT_TRUE(depo->cizgiler().empty());
  EXPECT_EQ(depo->sonSayfa(), std::nullopt);
  depo->sonSayfaYaz(2);
  depo->kapat();

  Baglanti b(o.yan);
  EXPECT_EQ(b.satirlar("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
                       "ORDER BY name"),
            (QStringList{QStringLiteral("cizgi|CREATE TABLE cizgi (\n"
                                        "        id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                        "        sayfa INTEGER NOT NULL,\n"
                                        "        vurgu INTEGER NOT NULL,\n"
                                        "        renk INTEGER NOT NULL,\n"
                                        "        kalinlik REAL NOT NULL,\n"
                                        "        noktalar TEXT NOT NULL\n"
                                        "      , kutular TEXT)"),
                         QStringLiteral("meta|CREATE TABLE meta (k TEXT PRIMARY KEY, v TEXT)")}));
  EXPECT_EQ(b.satirlar("SELECT k, v FROM meta"), QStringList{QStringLiteral("son_sayfa|2")});
  EXPECT_EQ(b.satirlar("PRAGMA journal_mode"), QStringList{QStringLiteral("delete")});
  // Opening again finds it, beside the PDF only.
  auto yine = PdfIsaretDeposu::varsaAc(o.pdf);
  ASSERT_NE(yine, nullptr);
  EXPECT_EQ(yine->sonSayfa(), 2);
  EXPECT_FALSE(QFileInfo::exists(o.yedek(o.pdf)));
}

// What goes in comes back: colours as unsigned 32 bits, points rounded to five decimals
// in any locale, boxes unrounded, a lone point kept, an empty mark left out; stored
// forms from other writers read as the format allows.
TEST(PdfIsaretDeposu, CizgilerGidipGelir) {
  Ortam o;
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
  auto depo = PdfIsaretDeposu::ac(o.pdf);
  ASSERT_NE(depo, nullptr);
  IsaretCizgisi vurgu;
  vurgu.sayfa = 3;
  vurgu.vurgu = true;
  vurgu.renk = 4293212469u;
  vurgu.kutular = std::vector<QRectF>{{72.125, 760.0703125, 30.333333333333332, 18.5}};
  std::vector<IsaretCizgisi> yazilan{kalem(1, {{0.123456, 0.5}, {1, 0}}), IsaretCizgisi{}, vurgu,
                                     kalem(2, {{0.25, 0.75}})};
  yazilan[1].sayfa = 4; // neither points nor boxes
  depo->cizgileriYaz(yazilan);
  Baglanti b(o.yan);
  EXPECT_EQ(b.satirlar("SELECT sayfa, vurgu, renk, noktalar, kutular FROM cizgi ORDER BY id"),
            (QStringList{QStringLiteral("1|0|4293212469|[0.12346,0.5,1,0]|NULL"),
                         QStringLiteral("3|1|4293212469|[]|[72.125,760.0703125,30.333333333333332,18.5]"),
                         QStringLiteral("2|0|4293212469|[0.25,0.75]|NULL")}));
  const std::vector<IsaretCizgisi> okunan = depo->cizgiler();
  ASSERT_EQ(okunan.size(), 3u);
  EXPECT_EQ(okunan[0].noktalar, (std::vector<QPointF>{{0.12346, 0.5}, {1, 0}}));
  EXPECT_EQ(okunan[1], vurgu);
  EXPECT_EQ(okunan[2], yazilan[3]);
  for (double x : {0.123455, 0.9999951, -0.000001, 0.1, 1e-7})
    EXPECT_EQ(QString::fromLatin1(PdfIsaretDeposu::yuvarlakSayi(x)).toDouble(), QString::number(x, 'f', 5).toDouble())
        << x;
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, "C");

  // Rows another writer left: an odd count of numbers, an incomplete box, a colour
  // stored signed, a width stored as an integer, vurgu other than 1, an empty box text.
  ASSERT_TRUE(b.calistir("DELETE FROM cizgi;"
                         "INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar, kutular) VALUES "
                         "(1, 2, -1674827, 0, '[0.1,0.2,0.3]', '[1,2,3,4,5,6,7]'),"
                         "(5, 1, 4293212469, 1, '[]', ''),"
                         "(6, 0, 1, 0.028, '[0.5, 0.5]', NULL);"
                         "INSERT OR REPLACE INTO meta VALUES ('son_sayfa', 'iki');"));
  const std::vector<IsaretCizgisi> baska = depo->cizgiler();
  ASSERT_EQ(baska.size(), 3u);
  EXPECT_FALSE(baska[0].vurgu);
  EXPECT_EQ(baska[0].renk, 4293292469u);
  EXPECT_EQ(baska[0].noktalar, (std::vector<QPointF>{{0.1, 0.2}}));
  EXPECT_EQ(baska[0].kutular, (std::vector<QRectF>{{1, 2, 3, 4}}));
  EXPECT_TRUE(baska[1].vurgu);
  EXPECT_EQ(baska[1].kalinlik, 1.0);
  EXPECT_EQ(baska[1].kutular, std::nullopt);
  EXPECT_EQ(baska[2].kutular, std::nullopt);
  EXPECT_EQ(depo->sonSayfa(), std::nullopt);
}

// A file of the older form, without the column of boxes, gets it and keeps its rows.
TEST(PdfIsaretDeposu, EskiDosyayaKutularSutunuEklenir) {
  Ortam o;
  {
    Baglanti b(o.yan);
    ASSERT_TRUE(b.calistir(PdfIsaretDeposu::kSema));
    ASSERT_TRUE(b.calistir("INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar) "
                           "VALUES (2, 0, 4293212469, 0.0045, '[0.5,0.5,0.6,0.6]')"));
  }
  auto depo = PdfIsaretDeposu::varsaAc(o.pdf);
  ASSERT_NE(depo, nullptr);
  const auto c = depo->cizgiler();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].sayfa, 2);
  EXPECT_EQ(c[0].kutular, std::nullopt);
  Baglanti b(o.yan);
  EXPECT_EQ(b.satirlar("SELECT count(*) FROM pragma_table_info('cizgi') WHERE name = 'kutular'"),
            QStringList{QStringLiteral("1")});
}

// A write that fails at its third row (a trigger of the file's) rolls back: the marks
// stored before stay exactly as they were, and the store still works.
TEST(PdfIsaretDeposu, YarimKalanYazimHicbirSeyDegistirmez) {
  Ortam o;
  auto depo = PdfIsaretDeposu::ac(o.pdf);
  ASSERT_NE(depo, nullptr);
  const std::vector<IsaretCizgisi> eski{kalem(1, {{0.1, 0.1}}), kalem(2, {{0.2, 0.2}})};
  depo->cizgileriYaz(eski);
  {
    Baglanti b(o.yan);
    ASSERT_TRUE(b.calistir("CREATE TRIGGER ucuncu BEFORE INSERT ON cizgi WHEN NEW.sayfa = 7 "
                           "BEGIN SELECT RAISE(ABORT, 'ucuncu satir'); END"));
  }
  const QByteArray once = oku(o.yan);
  EXPECT_THROW(depo->cizgileriYaz({kalem(5, {{0.5, 0.5}}), kalem(6, {{0.6, 0.6}}), kalem(7, {{0.7, 0.7}})}),
               IsaretDeposuHatasi);
  EXPECT_EQ(depo->cizgiler(), eski);
  EXPECT_EQ(oku(o.yan), once);
  depo->cizgileriYaz({kalem(3, {{0.3, 0.3}})});
  EXPECT_EQ(depo->cizgiler().size(), 1u);
}

// Corrupt side files, one row per way of being corrupt: viewing leaves them as they are
// and gives no store; saving moves them aside with their bytes and starts a new file.
TEST(PdfIsaretDeposu, BozukDosyalarKenaraAlinir) {
  struct Durum {
    const char *ad;
    std::function<void(const QString &)> hazirla;
    bool satirlarBozuk; // the file opens, its rows do not parse
  };
  const std::vector<Durum> durumlar{
      {"veritabani degil", [](const QString &y) { yaz(y, QByteArray(4096, 'x')); }, false},
      {"64 MiB ustu",
       [](const QString &y) {
         QFile f(y);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(PdfIsaretDeposu::kDosyaSiniri + 1));
       },
       false},
      {"noktalar JSON degil",
       [](const QString &y) {
         Baglanti b(y);
         b.calistir(PdfIsaretDeposu::kSema);
         b.calistir("ALTER TABLE cizgi ADD COLUMN kutular TEXT");
         b.calistir("INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar) VALUES (1, 0, 1, 0, 'abc')");
       },
       true},
      {"noktalar sayi degil",
       [](const QString &y) {
         Baglanti b(y);
         b.calistir(PdfIsaretDeposu::kSema);
         b.calistir("ALTER TABLE cizgi ADD COLUMN kutular TEXT");
         b.calistir("INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar) VALUES (1, 0, 1, 0, '[\"a\"]')");
       },
       true},
      {"4 MiB ustu deger",
       [](const QString &y) {
         Baglanti b(y);
         b.calistir(PdfIsaretDeposu::kSema);
         b.calistir("ALTER TABLE cizgi ADD COLUMN kutular TEXT");
         b.calistir("INSERT INTO cizgi (sayfa, vurgu, renk, kalinlik, noktalar) "
                    "VALUES (1, 0, 1, 0, '[' || replace(hex(zeroblob(2200000)), '00', '0,') || '0]')");
       },
       true},
      {"sutunu eksik tablo",
       [](const QString &y) {
         Baglanti b(y);
         b.calistir("CREATE TABLE cizgi (id INTEGER PRIMARY KEY, sayfa INTEGER)");
         b.calistir("INSERT INTO cizgi (sayfa) VALUES (1)");
       },
       false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    d.hazirla(o.yan);
    const QByteArray bayt = oku(o.yan);
    const qint64 boyut = QFileInfo(o.yan).size();
    test::LogYakalayici log;
    auto acilan = PdfIsaretDeposu::varsaAc(o.pdf);
    EXPECT_EQ(QFileInfo(o.yan).size(), boyut);
    if (d.satirlarBozuk) {
      // It opens; its rows tell it is corrupt, and the viewer moves it aside.
      ASSERT_NE(acilan, nullptr);
      try {
        acilan->cizgiler();
        ADD_FAILURE() << "okundu";
      } catch (const IsaretDeposuHatasi &e) {
        EXPECT_EQ(e.tur(), IsaretDeposuHatasi::Tur::bozuk) << e.what();
      }
      EXPECT_TRUE(acilan->bozukKenaraAl());
    } else {
      EXPECT_EQ(acilan, nullptr);
      EXPECT_EQ(oku(o.yan), bayt);
      EXPECT_GE(log.say(QStringLiteral("PdfIsaretDeposu: açılamadı: ")), 1);
    }
    auto yeni = PdfIsaretDeposu::ac(o.pdf);
    ASSERT_NE(yeni, nullptr);
    EXPECT_EQ(yeni->dosyaYolu(), o.yan);
    EXPECT_TRUE(yeni->cizgiler().empty());
    const QStringList kenar = bozukDosyalar(o.d.path());
    ASSERT_EQ(kenar.size(), 1);
    EXPECT_TRUE(kenar[0].startsWith(QStringLiteral(".rapor.pdf.isaret.db.bozuk-")));
    EXPECT_EQ(oku(o.d.filePath(kenar[0])), bayt);
    EXPECT_EQ(log.say(QStringLiteral("bozuk;")), 1);
  }
}

// A side file another program holds (BEGIN EXCLUSIVE) is waited for briefly, then left
// alone: no store, no fallback, its bytes and its place unchanged.
TEST(PdfIsaretDeposu, KilitliDosyaYerindeKalir) {
  Ortam o;
  {
    auto depo = PdfIsaretDeposu::ac(o.pdf);
    ASSERT_NE(depo, nullptr);
    depo->cizgileriYaz({kalem(1, {{0.1, 0.1}})});
  }
  const QByteArray bayt = oku(o.yan);
  Baglanti tutan(o.yan);
  ASSERT_TRUE(tutan.calistir("BEGIN EXCLUSIVE"));
  PdfIsaretDeposu::Durum durum;
  EXPECT_EQ(PdfIsaretDeposu::varsaAc(o.pdf, &durum), nullptr);
  EXPECT_EQ(durum, PdfIsaretDeposu::Durum::kilitli);
  EXPECT_EQ(PdfIsaretDeposu::ac(o.pdf, &durum), nullptr);
  EXPECT_EQ(durum, PdfIsaretDeposu::Durum::kilitli);
  ASSERT_TRUE(tutan.calistir("COMMIT"));
  EXPECT_EQ(oku(o.yan), bayt);
  EXPECT_TRUE(bozukDosyalar(o.d.path()).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(o.yedek(o.pdf)));
  auto sonra = PdfIsaretDeposu::varsaAc(o.pdf);
  ASSERT_NE(sonra, nullptr);
  EXPECT_EQ(sonra->cizgiler().size(), 1u);
}

// A side file that is a link is nobody's marks file here: never followed, never moved.
TEST(PdfIsaretDeposu, BaglantiOlanYanDosyaIzlenmez) {
  Ortam o;
  const QString hedef = o.d.filePath(QStringLiteral("hedef.db"));
  {
    Baglanti b(hedef);
    b.calistir(PdfIsaretDeposu::kSema);
  }
  const QByteArray bayt = oku(hedef);
  ASSERT_EQ(::symlink(QFile::encodeName(hedef).constData(), QFile::encodeName(o.yan).constData()), 0);
  PdfIsaretDeposu::Durum durum;
  EXPECT_EQ(PdfIsaretDeposu::ac(o.pdf, &durum), nullptr);
  EXPECT_EQ(durum, PdfIsaretDeposu::Durum::hata);
  EXPECT_TRUE(QFileInfo(o.yan).isSymLink());
  EXPECT_EQ(oku(hedef), bayt);
}

// A PDF in a folder this user cannot write (a non-ASCII path): the side file cannot be
// made, so the marks go to isaret_db/<sha1 of the path>.db, and are found there again.
TEST(PdfIsaretDeposu, YazilamayanKlasordeYedekYolKullanilir) {
  if (test::yetkisizKopyadaCalistir())
    return;
  test::GeciciEv ev;
  QTemporaryDir d;
  const QString klasor = d.filePath(QStringLiteral("Şirket Belgeleri"));
  ASSERT_TRUE(QDir().mkpath(klasor));
  const QString pdf = klasor + QStringLiteral("/çizelge ğüş.pdf");
  ASSERT_TRUE(yaz(pdf, "%PDF-1.4\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(klasor).constData(), 0555), 0);
  test::LogYakalayici log;
  auto depo = PdfIsaretDeposu::ac(pdf);
  ASSERT_NE(depo, nullptr);
  const QString yedek =
      ev.destek() + QStringLiteral("/isaret_db/") + kripto::sha1Hex(pdf.toUtf8()) + QStringLiteral(".db");
  EXPECT_EQ(depo->dosyaYolu(), yedek);
  EXPECT_EQ(log.say(QStringLiteral("PdfIsaretDeposu: ") + PdfIsaretDeposu::yanDosyaYolu(pdf) +
                    QStringLiteral(" yazılamadı: ")),
            1);
  depo->cizgileriYaz({kalem(1, {{0.5, 0.5}})});
  depo.reset();
  auto yine = PdfIsaretDeposu::varsaAc(pdf);
  ASSERT_NE(yine, nullptr);
  EXPECT_EQ(yine->dosyaYolu(), yedek);
  EXPECT_EQ(yine->cizgiler().size(), 1u);
  EXPECT_EQ(QDir(klasor).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
  ::chmod(QFile::encodeName(klasor).constData(), 0755);
}
