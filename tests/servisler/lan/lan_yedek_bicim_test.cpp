// When the backup pass counts a peer's item as already held.
#include "servisler/lan/lan_yedek_bicim.h"

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Shared by items and files alike, so a row that names no other date compares two equal timestamps
// and turns on size or ownership alone.
const QDateTime kTarih(QDate(2024, 7, 1), QTime(10, 0, 0));

// Describes a file that is present; the tables write an empty YedekDosyaDurumu for one that is
// missing.
YedekDosyaDurumu dosya(qint64 boyut, QDateTime degisim = kTarih) { return {true, boyut, degisim}; }

// Passing two empty strings gives a row with neither a backing-up device nor a source uuid, which
// is how the tables express the user's own file.
Oge satir(const QString &yedekleyen, const QString &kaynak, const QString &cihazId = {}) {
  Oge o;
  o.cihazId = cihazId;
  o.yedekleyenCihazId = yedekleyen;
  o.kaynakUuid = kaynak;
  return o;
}

struct Durum {
  const char *ad;
  qint64 boyut;                          // the peer item's size
  QDateTime tarih;                       // the peer item's date
  // nullopt means no copy is known, while an empty state inside the optional means a copy is known
  // but its file is gone. Neither counts as held when the target path is empty too.
  std::optional<YedekDosyaDurumu> kopya; // this device's own copy
  YedekDosyaDurumu hedef;                // the file at the target path
  std::optional<Oge> hedefSatiri;        // the row that describes it
  bool beklenen;
};

TEST(YedekVarligi, KopyaVeYolTablosu) {
  const QString es = QStringLiteral("es");
  const QString u = QStringLiteral("u1");
  // The date check is one-sided: an item 2 seconds newer than the file still passes, 3 seconds
  // newer fails, and one five days older passes. An item size of 0 matches a file of any size, yet
  // the date still counts, so 60 seconds newer fails. A row describing the target file must match
  // both device and uuid, even when size and date fit.
  const Durum durumlar[] = {
      {"hiçbir şey yok", 100, kTarih, std::nullopt, {}, std::nullopt, false},
      {"kendi kopyası doğru boyutta", 100, kTarih, dosya(100), {}, std::nullopt, true},
      {"kendi kopyası eksik, yol da yok", 100, kTarih, dosya(60), {}, std::nullopt, false},
      {"kendi kopyasının dosyası gitmiş", 100, kTarih, YedekDosyaDurumu{}, {}, std::nullopt, false},
      {"boyutu 0 olan öğe: kopya her boyutta tamam", 0, kTarih, dosya(7), {}, std::nullopt, true},
      {"satırsız dosya, boyut ve tarih uygun", 100, kTarih, std::nullopt, dosya(100), std::nullopt, true},
      {"satırsız dosya daha küçük", 100, kTarih, std::nullopt, dosya(99), std::nullopt, false},
      {"satırsız dosya daha büyük", 100, kTarih, std::nullopt, dosya(101), std::nullopt, false},
      {"öğe dosyadan 2 sn sonra: hâlâ tamam", 100, kTarih.addSecs(2), std::nullopt, dosya(100), std::nullopt, true},
      {"öğe dosyadan 3 sn sonra: yeniden", 100, kTarih.addSecs(3), std::nullopt, dosya(100), std::nullopt, false},
      {"öğe dosyadan eski: tamam", 100, kTarih.addDays(-5), std::nullopt, dosya(100), std::nullopt, true},
      {"boyutu 0 olan öğe: yoldaki dosya her boyutta", 0, kTarih, std::nullopt, dosya(5), std::nullopt, true},
      {"boyutu 0, ama öğe daha yeni", 0, kTarih.addSecs(60), std::nullopt, dosya(5), std::nullopt, false},
      {"yoldaki dosya başka bir eşin öğesinin", 100, kTarih, std::nullopt, dosya(100), satir(es, QStringLiteral("u2")),
       false},
      {"yoldaki dosya başka bir cihazın yedeği", 100, kTarih, std::nullopt, dosya(100),
       satir(QStringLiteral("baska"), u), false},
      {"yoldaki dosya kullanıcının kendi dosyası", 100, kTarih, std::nullopt, dosya(100), satir({}, {}), false},
      {"yoldaki dosya bu öğenin kendi satırı", 100, kTarih, std::nullopt, dosya(100), satir(es, u), true},
  };
  for (const Durum &d : durumlar) {
    YedekVarlikGirdisi g;
    g.uzak.uuid = u;
    g.uzak.cihazId = es;
    g.uzak.boyut = d.boyut;
    g.uzak.tarih = d.tarih;
    // Same device id as the peer item, so the row built with "baska" fails on its device alone,
    // its uuid being the right one.
    g.cihazId = es;
    g.kendiKopyasi = d.kopya;
    g.hedef = d.hedef;
    g.hedefSatiri = d.hedefSatiri;
    // The streamed name identifies the failing row, and EXPECT lets the remaining rows run.
    EXPECT_EQ(yedekMevcutMu(g), d.beklenen) << d.ad;
  }
}

// A copy put in place whose row was never written: recorded only when nothing else can
// explain the file.
TEST(YedekVarligi, KayitsizKopyaTablosu) {
  const QString es = QStringLiteral("es");
  const QString u = QStringLiteral("u1");
  struct KayitsizDurum {
    const char *ad;
    qint64 boyut;
    std::optional<YedekDosyaDurumu> kopya;
    YedekDosyaDurumu hedef;
    std::optional<Oge> hedefSatiri;
    bool beklenen;
  };
  // Stricter than the table above: size 0 is no wildcard here, so a 5-byte file is refused for an
  // empty item, and one millisecond of difference is enough to refuse. A describing row or an own
  // copy also rules the file out, even with size and date exact.
  const KayitsizDurum durumlar[] = {
      {"boyutu ve tarihi tam: kayıtsız kopya", 100, std::nullopt, dosya(100), std::nullopt, true},
      {"boş öğenin boş kopyası", 0, std::nullopt, dosya(0), std::nullopt, true},
      {"dosya yok", 100, std::nullopt, {}, std::nullopt, false},
      {"boyutu farklı", 100, std::nullopt, dosya(99), std::nullopt, false},
      {"boş öğe, dolu dosya (kullanıcının)", 0, std::nullopt, dosya(5), std::nullopt, false},
      {"tarihi bir milisaniye farklı", 100, std::nullopt, dosya(100, kTarih.addMSecs(1)), std::nullopt, false},
      {"tarihi bir saniye sonra (yine mevcut, ama kopya değil)", 100, std::nullopt, dosya(100, kTarih.addSecs(1)),
       std::nullopt, false},
      {"dosyayı bir satır anlatıyor", 100, std::nullopt, dosya(100), satir({}, {}), false},
      {"öğenin kendi kopyası var", 100, dosya(100), dosya(100), std::nullopt, false},
  };
  for (const KayitsizDurum &d : durumlar) {
    YedekVarlikGirdisi g;
    g.uzak.uuid = u;
    g.uzak.cihazId = es;
    g.uzak.boyut = d.boyut;
    // The item's date stays fixed and the file's date moves, the reverse of the first test.
    g.uzak.tarih = kTarih;
    g.cihazId = es;
    g.kendiKopyasi = d.kopya;
    g.hedef = d.hedef;
    g.hedefSatiri = d.hedefSatiri;
    EXPECT_EQ(kayitsizKopyaMi(g), d.beklenen) << d.ad;
  }
}

} // namespace
