// The operation log's report: the filter, a ten-record report byte for byte, its edge
// cases (repeats, long extra data, fences, masking, the empty report) and the names of
// its export files.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/islem_log_raporu.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// QDateTime built without a zone means local time, so the clock times in the expected report match
// these arguments wherever the test runs. The log counts in microseconds, hence the factor of
// 1000.
qint64 _us(int saat, int dk, int sn, int ms) {
  return QDateTime(QDate(2025, 3, 7), QTime(saat, dk, sn, ms)).toMSecsSinceEpoch() * 1000;
}

// Duration and extra data are optional: without a duration the timeline prints no [ms] part and
// the record stays out of the slow table.
IslemLogKaydi _kayit(qint64 us, IslemLogSeviye s, const QString &etiket, const QString &mesaj,
                     std::optional<qint64> sure = std::nullopt, std::optional<QString> ek = std::nullopt) {
  return IslemLogKaydi{us, s, etiket, mesaj, sure, ek};
}

// Ten records, newest first, as the log holds them.
QList<IslemLogKaydi> _onKayit() {
  using S = IslemLogSeviye;
  // Eleven lines of extra data exceed what the timeline shows of one record: s1 to s8 are printed
  // and the rest becomes "… (+3 satır)".
  QStringList onBir;
  for (int i = 1; i <= 11; ++i)
    onBir << u"s"_s + QString::number(i);
  // Written oldest first for reading. The values sit on the report's edges: 499 ms stays out of
  // the slow table while 500 ms enters it, a 32-digit hex key is kept while a 64-digit one is
  // masked, and two "boom" errors share tag and message but not their stacks.
  QList<IslemLogKaydi> c{
      _kayit(_us(9, 5, 3, 42), S::bilgi, "debugPrint", "öğe 0123456789abcdef0123456789abcdef silindi"),
      _kayit(_us(9, 5, 4, 100), S::islem, "ekran", "AnaGaleriEkrani açıldı"),
      _kayit(_us(9, 5, 5, 0), S::uyari, "jank", "UI takılması 612ms (build 500 · raster 100 · vsync 12)", 612),
      _kayit(_us(9, 5, 6, 0), S::hata, "FrameworkError", "boom", std::nullopt, u"#0 a\n#1 b"_s),
      _kayit(_us(9, 5, 7, 0), S::performans, "perf", "yükleme", 499),
      _kayit(_us(9, 5, 8, 0), S::hata, "FrameworkError", "boom", std::nullopt, u"#0 c"_s),
      _kayit(_us(9, 5, 9, 0), S::bilgi, "x", "a|b\nc", 500),
      _kayit(_us(9, 5, 10, 0), S::hata, "PlatformError", "kod ```x``` bitti"),
      _kayit(_us(9, 5, 11, 0), S::bilgi, "debugPrint",
             "token=*** geldi 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
      _kayit(_us(9, 5, 12, 0), S::islem, "ekran", "hata ekranı açıldı", std::nullopt, onBir.join(u'\n')),
  };
  // The report turns the order round again for its timeline, so after this step index 0 is the
  // 09:05:12 record.
  std::reverse(c.begin(), c.end());
  return c;
}

// The total of 12 differs from the ten records on purpose, so the report's two counts cannot be
// mixed up unnoticed.
IslemLogRaporBaglami _baglam() {
  IslemLogRaporBaglami b;
  b.simdi = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 13, 500));
  b.platform = u"linux Debian GNU/Linux 12 (bookworm)"_s;
  b.kayitAktif = true;
  b.toplam = 12;
  b.durum = u"resumed"_s;
  return b;
}

} // namespace

TEST(IslemLogRaporu, OnKayitBaytBayt) {
  // A fence is longer than any run of backticks inside it: the "boom" block needs three, but the
  // message holding ```x``` forces four, both in its own block and round the whole timeline. In a
  // table cell the pipe is escaped and the line break becomes a space, so "a|b\nc" reads a\|b c
  // there, while the timeline keeps it raw.
  const QString beklenen = QStringLiteral(R"RAPOR(# KAVILO — İşlem Günlüğü (AI analiz raporu)

> Bu dosyayı ChatGPT, Cursor, Claude vb. bir AI asistanına vererek performans sorunlarını, hataları ve UI takılmalarını analiz ettirebilirsiniz.

## Meta
- **Dışa aktarma:** 2025-03-07 09:05:13.500
- **Platform:** linux Debian GNU/Linux 12 (bookworm)
- **Kayıt durumu:** aktif
- **Kayıt sayısı:** 10 (toplam buffer: 12)
- **Uygulama durumu:** resumed

## Özet istatistik
| Seviye | Adet |
|--------|------|
| hata | 3 |
| uyari | 1 |
| bilgi | 3 |
| islem | 2 |
| performans | 1 |

## Yavaş işlemler (≥500ms)
| ms | etiket | mesaj |
|----|--------|-------|
| 612 | jank | UI takılması 612ms (build 500 · raster 100 · vsync 12) |
| 500 | x | a\|b c |

## UI takılması (jank)
| zaman | ms | mesaj |
|-------|-----|-------|
| 09:05:05.000 | 612 | UI takılması 612ms (build 500 · raster 100 · vsync 12) |

## Hatalar (tam detay, 3 kayıt → 2 benzersiz)

### 1. FrameworkError @ 09:05:06.000 — **2 kez tekrarlandı** (09:05:06.000 → 09:05:08.000)
```
boom
#0 a
#1 b
#0 c
```

### 2. PlatformError @ 09:05:10.000
````
kod ```x``` bitti
````

## Zaman çizelgesi (kronolojik — eskiden yeniye)
````text
[09:05:03.042] bilgi/debugPrint öğe 0123456789abcdef0123456789abcdef silindi
[09:05:04.100] islem/ekran AnaGaleriEkrani açıldı
[09:05:05.000] uyari/jank [612ms] UI takılması 612ms (build 500 · raster 100 · vsync 12)
[09:05:06.000] hata/FrameworkError boom
  #0 a
  #1 b
[09:05:07.000] performans/perf [499ms] yükleme
[09:05:08.000] hata/FrameworkError boom
  #0 c
[09:05:09.000] bilgi/x [500ms] a|b
c
[09:05:10.000] hata/PlatformError kod ```x``` bitti
[09:05:11.000] bilgi/debugPrint token=*** geldi ***
[09:05:12.000] islem/ekran hata ekranı açıldı
  s1
  s2
  s3
  s4
  s5
  s6
  s7
  s8
  … (+3 satır)
````

## AI için analiz isteği (örnek)
Bu logda performans darboğazlarını, tekrarlayan hataları ve jank kök nedenlerini bul. Öncelik sırasına göre düzeltme öner.
)RAPOR");
  const QString rapor = islemLogRaporu(_onKayit(), _baglam());
  EXPECT_EQ(rapor.toStdString(), beklenen.toStdString());
}

TEST(IslemLogRaporu, Filtre) {
  const QList<IslemLogKaydi> l = _onKayit();
  using S = IslemLogSeviye;
  // No level list and an empty one both mean every level. When text and levels are given, a record
  // must pass both: "boom" occurs only in errors, so asking for it among bilgi finds nothing.
  struct Durum {
    QString arama;
    std::optional<QList<S>> seviyeler;
    qsizetype adet;
  } durumlar[] = {
      {"", std::nullopt, 10},
      {"", QList<S>{}, 10},
      {"  HATA  ", std::nullopt, 1}, // trimmed, lower-cased; the level name is not searched
      {"#0 C", std::nullopt, 1},     // extra data
      {"frameworkerror", std::nullopt, 2},
      {"", QList<S>{S::hata, S::uyari}, 4},
      {"boom", QList<S>{S::bilgi}, 0},
      {"AÇILDI", std::nullopt, 2},    // dotless ı found from a capital I
      {"takilmasi", std::nullopt, 1}, // typed without Turkish letters
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(islemLogFiltrele(d.arama, l, d.seviyeler).size(), d.adet) << d.arama.toStdString();
  // Order kept.
  const auto hatalar = islemLogFiltrele("", l, QList<S>{S::hata});
  // Fatal on a wrong count, because the lines below index into the list.
  ASSERT_EQ(hatalar.size(), 3);
  EXPECT_EQ(hatalar[0].etiket, "PlatformError");
  EXPECT_EQ(hatalar[2].ekVeri, u"#0 a\n#1 b"_s);
}

TEST(IslemLogRaporu, FiltreSatirlariVeBosRapor) {
  using S = IslemLogSeviye;
  IslemLogRaporBaglami b = _baglam();
  b.arama = u"  HATA  "_s;
  // The filter line repeats this order, uyari before hata, although the summary table puts hata
  // first.
  b.seviyeler = QList<S>{S::uyari, S::hata}; // in the order of selection
  b.durum = QString();
  b.kayitAktif = false;
  // The text alone matches the 09:05:12 record, but its level is islem, which is not selected, so
  // nothing remains.
  const QString r = islemLogRaporu(islemLogFiltrele(b.arama, _onKayit(), b.seviyeler), b);
  EXPECT_TRUE(r.isEmpty()) << "no record passes both";
  // The context's filters are only printed, not applied: this islem record is reported although
  // the levels name uyari and hata.
  const QString r2 = islemLogRaporu(_onKayit().mid(0, 1), b);
  EXPECT_TRUE(r2.contains(u"- **Arama filtresi:** `HATA`\n- **Seviye filtresi:** uyari, hata\n\n"_s));
  EXPECT_TRUE(r2.contains(u"- **Kayıt durumu:** durduruldu\n- **Kayıt sayısı:** 1 (toplam buffer: 12)\n"_s));
  EXPECT_FALSE(r2.contains(u"Uygulama durumu"_s));
  EXPECT_FALSE(r2.contains(u"## Yavaş"_s));
  EXPECT_FALSE(r2.contains(u"## Hatalar"_s));
  // The summary lists only levels that occur, and sections without records vanish with their
  // headings, so the timeline follows directly.
  EXPECT_TRUE(r2.contains(u"|--------|------|\n| islem | 1 |\n\n## Zaman"_s));
  EXPECT_TRUE(islemLogRaporu({}, b).isEmpty());
}

TEST(IslemLogRaporu, UcTekrarliHataVeCitler) {
  using S = IslemLogSeviye;
  // Newest first again, while the merged error runs from oldest to newest. The stack shared by two
  // records appears once, and the four backticks in the third push the fence to five.
  QList<IslemLogKaydi> l{
      _kayit(_us(10, 0, 2, 0), S::hata, "E", "aynı", std::nullopt, u"yığın-2 ````"_s),
      _kayit(_us(10, 0, 1, 0), S::hata, "E", "aynı", std::nullopt, u"yığın-1"_s),
      _kayit(_us(10, 0, 0, 0), S::hata, "E", "aynı", std::nullopt, u"yığın-1"_s),
  };
  const QString r = islemLogRaporu(l, _baglam());
  EXPECT_TRUE(r.contains(u"## Hatalar (tam detay, 3 kayıt → 1 benzersiz)\n\n### 1. E @ 10:00:00.000 — **3 kez "
                         "tekrarlandı** (10:00:00.000 → 10:00:02.000)\n`````\naynı\nyığın-1\nyığın-2 ````\n`````\n"_s))
      << r.toStdString();
}

TEST(IslemLogRaporu, UzunAnahtarlarGizlenir) {
  const QString hex64(64, u'a'), hex48(48, u'b'), hex47 = QString(47, u'c') + u' ', b64 = QString(43, u'Z');
  EXPECT_EQ(islemLogUzunAnahtarlariGizle(u"t "_s + hex64 + u" s"_s), u"t *** s"_s);
  EXPECT_EQ(islemLogUzunAnahtarlariGizle(hex48), u"***"_s);
  // Masking stops at the first character that cannot belong to a key, so "?x" survives. 43
  // characters are enough to be masked; the 42 below are not.
  EXPECT_EQ(islemLogUzunAnahtarlariGizle(b64 + u"?x"_s), u"***?x"_s);
  EXPECT_EQ(islemLogUzunAnahtarlariGizle(QString(42, u'Q')), QString(42, u'Q'));
  const QString anahtar = u"0123456789abcdef0123456789abcdef"_s; // an item key stays
  // The space splits the keys into two runs of 32, each short enough to stay.
  EXPECT_EQ(islemLogUzunAnahtarlariGizle(anahtar + u" "_s + anahtar), anahtar + u" "_s + anahtar);
}

TEST(IslemLogRaporu, DosyaAdiVeServis) {
  test::GeciciEv ev;
  // At 999 ms the name still says 03, so the seconds are cut, not rounded, and one more
  // millisecond reaches 04.
  SahteSaat sahte(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 999)).toMSecsSinceEpoch());
  SaatKapsami kapsam(sahte);
  EXPECT_EQ(GeciciIslemLogServisi::disariAktarDosyaAdi(), u"kavilo_islem_log_20250307_090503.md"_s);
  sahte.ilerlet(1); // the same second → the same name; the next second → the next
  EXPECT_EQ(GeciciIslemLogServisi::disariAktarDosyaAdi(), u"kavilo_islem_log_20250307_090504.md"_s);
  test::tamamla(GeciciIslemLogServisi::baslat());
  GeciciIslemLogServisi::testIcinSifirla();
  GeciciIslemLogServisi::testIcinKareIzleme(false);
  GeciciIslemLogServisi::goruntuOnbellegiOkuyucusuAyarla([] { return std::nullopt; });
  // With no records the byte form is empty too, like the report text.
  EXPECT_TRUE(GeciciIslemLogServisi::aiAnalizRaporuBaytlari().isEmpty());
  GeciciIslemLogServisi::kaydiBaslat();
  GeciciIslemLogServisi::kaydet("test", "ilk satır", IslemLogSeviye::uyari);
  GeciciIslemLogServisi::kaydet("test", "ikinci satır", IslemLogSeviye::bilgi);
  GeciciIslemLogServisi::bekleyenleriIsle();
  const QString r = GeciciIslemLogServisi::aiAnalizRaporu("  IKINCI ");
  EXPECT_TRUE(r.contains(u"- **Platform:** linux"_s));
  EXPECT_TRUE(r.contains(u"- **Kayıt durumu:** aktif\n"_s));
  EXPECT_TRUE(r.contains(u"(toplam buffer: "_s));
  EXPECT_TRUE(r.contains(u"bilgi/test ikinci satır\n"_s));
  EXPECT_FALSE(r.contains(u"ilk satır"_s));
  // The report prints its export time to the millisecond, so the two calls can match only at the
  // same time; nothing advances the fake clock between them.
  EXPECT_EQ(GeciciIslemLogServisi::aiAnalizRaporuBaytlari("  IKINCI "), r.toUtf8());
  // The service is used through static calls, so records left here could reach a later test in the
  // same process.
  GeciciIslemLogServisi::testIcinSifirla();
}
