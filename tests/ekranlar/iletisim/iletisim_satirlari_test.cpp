// The timeline's rows from literal records: date pills by the local day (in two time
// zones, on the day Europe moves its clocks), bursts of items within 300 s of the one
// before, traces that leave a burst open, rows of the other kinds that close it, and a
// group's sends shown once with every member's copy.

#include "ekranlar/iletisim/iletisim_satirlari.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace kavilo;

namespace {

// Switches the whole process to time zone tz for the object's lifetime and puts the earlier TZ
// back at the end of the scope. TZ is process-wide state, so two of these must be nested, the
// inner one ending first.
class SaatDilimi {
public:
  // The initialisers read TZ before the body overwrites it, so both fields describe the state to
  // return to.
  explicit SaatDilimi(const char *tz) : eski_(qgetenv("TZ")), vardi_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", tz);
    // The C library takes up the changed variable here; without this, local times could still be
    // worked out in the previous zone.
    tzset();
  }
  ~SaatDilimi() {
    if (vardi_)
      qputenv("TZ", eski_);
    else
      qunsetenv("TZ");
    tzset();
  }

private:
  QByteArray eski_;
  // Tells an unset TZ from one set to an empty string, as qgetenv gives an empty array for both.
  bool vardi_;
};

// A local time on 2025-03-30 (the day the clocks of Europe/Berlin jump).
QDateTime _yerel(int saat, int dk, int sn, int gun = 30) {
  // The wall-clock time is read in the zone in force, so a SaatDilimi must exist before the call.
  return QDateTime(QDate(2025, 3, gun), QTime(saat, dk, sn), Qt::LocalTime);
}

// One literal record for the tables. They fill it by position, so the order of the fields matters;
// trailing ones left out keep their defaults, an outgoing, delivered item with es1.
struct K {
  QString id;
  QString yon = QStringLiteral("giden");
  QString tur = QStringLiteral("oge");
  QDateTime zaman;
  QString durum = QStringLiteral("ulasti");
  QString es = QStringLiteral("es1");
  // The batch of a group send. Left empty, _kayit uses the record's own id, which makes it a batch
  // of one.
  QString grupId;
};

IletisimKaydi _kayit(const K &k) {
  IletisimKaydi r;
  r.id = k.id;
  r.yon = k.yon;
  r.tur = k.tur;
  r.zaman = k.zaman;
  r.durum = k.durum;
  r.esCihazId = k.es;
  r.grupId = k.grupId.isEmpty() ? k.id : k.grupId;
  // Each record gets a file of its own by default, so records are not taken for copies of one
  // another by their file.
  r.dosyaAdi = k.id + QStringLiteral(".jpg");
  r.yerelYol = QStringLiteral("/f/") + r.dosyaAdi;
  return r;
}

// The rows as one line each: "T" for a date row, else the kind's letter and the ids.
QStringList _ozet(const std::vector<IletisimSatiri> &satirlar) {
  QStringList l;
  for (const IletisimSatiri &s : satirlar) {
    QString harf;
    // There is no default branch: a kind without a case would leave the letter empty and show up
    // as a line starting with a colon.
    switch (s.tur) {
    case IletisimSatirTuru::tarih:
      l << QStringLiteral("T") + s.gun.toString(QStringLiteral("dd"));
      continue;
    case IletisimSatirTuru::silindi:
      harf = QStringLiteral("S");
      break;
    case IletisimSatirTuru::album:
      harf = QStringLiteral("A");
      break;
    case IletisimSatirTuru::eslesme:
      harf = QStringLiteral("E");
      break;
    case IletisimSatirTuru::grupDavet:
      harf = QStringLiteral("D");
      break;
    case IletisimSatirTuru::oge:
      harf = QStringLiteral("O");
      break;
    case IletisimSatirTuru::ifade:
      harf = QStringLiteral("I");
      break;
    }
    QStringList ids;
    // Only the records the row shows are listed. Member copies folded into a group row are in
    // uyeKayitlari and do not appear here.
    for (const IletisimKaydi &k : s.kayitlar)
      ids << k.id;
    l << harf + u':' + ids.join(u',');
  }
  return l;
}

struct Durum {
  const char *ad;
  std::vector<K> kayitlar;
  bool grup;
  QStringList beklenen;
};

// Built afresh on each call and not kept in a static, because the times inside depend on the zone
// the calling test has set.
std::vector<Durum> _durumlar() {
  const QString gelen = QStringLiteral("gelen");
  const QString giden = QStringLiteral("giden");
  // The gap is measured from the previous item, not from the start of the burst: 10:00, 10:04,
  // 10:08 and 10:12 share a row though it spans 720 s. From 10:05:00 to 10:10:01 is 301 s, so c
  // starts a new one. In a group, incoming items also split by sender, while outgoing batches g1
  // and g2 join although their members differ.
  return {
      {"bos", {}, false, {}},
      {"gece_yarisi_boler",
       {{"a", giden, "oge", _yerel(23, 59, 40, 29)}, {"b", giden, "oge", _yerel(0, 0, 10)}},
       false,
       {"T29", "O:a", "T30", "O:b"}},
      {"dort_sekiz_on_iki_dakika",
       {{"a", giden, "oge", _yerel(10, 0, 0)},
        {"b", giden, "oge", _yerel(10, 4, 0)},
        {"c", giden, "oge", _yerel(10, 8, 0)},
        {"d", giden, "oge", _yerel(10, 12, 0)}},
       false,
       {"T30", "O:a,b,c,d"}},
      {"tam_300_katilir_301_ayirir",
       {{"a", giden, "oge", _yerel(10, 0, 0)},
        {"b", giden, "oge", _yerel(10, 5, 0)},
        {"c", giden, "oge", _yerel(10, 10, 1)}},
       false,
       {"T30", "O:a,b", "O:c"}},
      {"gelen_araya_girer",
       {{"a", giden, "oge", _yerel(10, 0, 0)},
        {"b", gelen, "oge", _yerel(10, 0, 5)},
        {"c", giden, "oge", _yerel(10, 0, 9)}},
       false,
       {"T30", "O:a", "O:b", "O:c"}},
      {"ifade_ve_album_kapatir",
       {{"a", giden, "oge", _yerel(10, 0, 0)},
        {"b", giden, "ifade", _yerel(10, 0, 5)},
        {"c", giden, "oge", _yerel(10, 0, 9)},
        {"d", gelen, "album", _yerel(10, 0, 10)},
        {"e", giden, "oge", _yerel(10, 0, 11)},
        {"f", gelen, "emoji", _yerel(10, 0, 12)},
        {"g", gelen, "eslesme", _yerel(10, 0, 13)},
        {"h", gelen, "grup_davet", _yerel(10, 0, 14)},
        {"i", gelen, "xyz", _yerel(10, 0, 15)}},
       false,
       {"T30", "O:a", "I:b", "O:c", "A:d", "O:e", "I:f", "E:g", "D:h", "I:i"}},
      {"iz_burstu_acik_birakir",
       {{"a", giden, "oge", _yerel(10, 0, 0)},
        {"b", giden, "ifade", _yerel(10, 0, 5), "silindi"},
        {"c", giden, "oge", _yerel(10, 0, 9)}},
       false,
       {"T30", "O:a,c", "S:b"}},
      {"silinen_oge_iz_olur",
       {{"a", gelen, "oge", _yerel(10, 0, 0), "silindi"}, {"b", gelen, "oge", _yerel(10, 0, 1)}},
       false,
       {"T30", "S:a", "O:b"}},
      {"grupta_iki_gonderen_iki_satir",
       {{"a", gelen, "oge", _yerel(10, 0, 0), "indirildi", "u1"},
        {"b", gelen, "oge", _yerel(10, 0, 5), "indirildi", "u2"},
        {"c", giden, "oge", _yerel(10, 0, 6), "ulasti", "u1", "g1"},
        {"d", giden, "oge", _yerel(10, 0, 7), "ulasti", "u2", "g2"}},
       true,
       {"T30", "O:a", "O:b", "O:c,d"}},
      {"grupta_ayni_gonderen_tek_satir",
       {{"a", gelen, "oge", _yerel(10, 0, 0), "bekliyor", "u1"},
        {"b", gelen, "oge", _yerel(10, 0, 5), "bekliyor", "u1"}},
       true,
       {"T30", "O:a,b"}},
      {"dogrudan_farkli_es_ayni_satir",
       {{"a", gelen, "oge", _yerel(10, 0, 0), "bekliyor", "u1"},
        {"b", gelen, "oge", _yerel(10, 0, 5), "bekliyor", "u2"}},
       false,
       {"T30", "O:a,b"}},
  };
}

class IletisimSatirlariTZ : public ::testing::TestWithParam<const char *> {};

TEST_P(IletisimSatirlariTZ, DurumTablosu) {
  SaatDilimi tz(GetParam());
  for (const Durum &d : _durumlar()) {
    std::vector<IletisimKaydi> kayitlar;
    for (const K &k : d.kayitlar)
      kayitlar.push_back(_kayit(k));
    // A failed case is reported by name and the rest of the table still runs.
    EXPECT_EQ(_ozet(satirlar(kayitlar, d.grup)), d.beklenen) << d.ad;
  }
}

TEST_P(IletisimSatirlariTZ, YazSaatiGecisiAyniGun) {
  SaatDilimi tz(GetParam());
  // 01:59:00 and, 2 minutes of real time later, 03:01:00 in Berlin (02:01 in Istanbul
  // terms is just two minutes on): one day, one burst.
  const QDateTime ilk = _yerel(1, 59, 0);
  // addSecs counts elapsed seconds. Comparing wall clocks in Berlin instead would give 62 minutes,
  // or 3720 s, and split the burst.
  std::vector<IletisimKaydi> kayitlar{_kayit({"a", "giden", "oge", ilk}),
                                      _kayit({"b", "giden", "oge", ilk.addSecs(120)})};
  EXPECT_EQ(_ozet(satirlar(kayitlar, false)), (QStringList{"T30", "O:a,b"}));
}

// Records every 37 minutes from 2025-03-28 to 2025-04-01 (midnights and the clock jump),
// oldest first and newest first: each row stands under the pill of its records' own
// local day, and there is one pill per day seen.
TEST_P(IletisimSatirlariTZ, TarihSatirlariHerKaydinKendiGunu) {
  SaatDilimi tz(GetParam());
  for (const bool yeniIlk : {false, true}) {
    SCOPED_TRACE(yeniIlk);
    std::vector<IletisimKaydi> kayitlar;
    const QDateTime bas = _yerel(0, 5, 0, 28);
    // 5760 / 37 gives 155 records, the last 5698 minutes after the start: 23:03 on 31 March in
    // Istanbul, but 00:03 on 1 April in Berlin because of the lost hour. Neighbours are 2220 s
    // apart and alternate in direction, so none of them join.
    for (int i = 0; i < 4 * 24 * 60 / 37; ++i)
      kayitlar.push_back(_kayit({QStringLiteral("r%1").arg(i), i % 2 ? "gelen" : "giden", "oge", bas.addSecs(i * 37 * 60)}));
    if (yeniIlk)
      std::reverse(kayitlar.begin(), kayitlar.end());
    // Stays invalid until the first pill, so a record standing before any pill fails the date
    // check below.
    QDate gun;
    QSet<QDate> gunler, beklenenGunler;
    for (const IletisimSatiri &r : satirlar(kayitlar, false)) {
      if (r.tur == IletisimSatirTuru::tarih) {
        gun = r.gun;
        EXPECT_FALSE(gunler.contains(gun)) << gun.toString(Qt::ISODate).toStdString();
        gunler.insert(gun);
        continue;
      }
      for (const IletisimKaydi &k : r.kayitlar) {
        EXPECT_EQ(k.zaman.toLocalTime().date(), gun) << k.id.toStdString();
        beklenenGunler.insert(k.zaman.toLocalTime().date());
      }
    }
    // Also catches a pill with no records under it.
    EXPECT_EQ(gunler, beklenenGunler);
  }
}

// Berlin skips an hour on the tested day and Istanbul does not, so each table runs with and
// without a clock change.
INSTANTIATE_TEST_SUITE_P(Dilimler, IletisimSatirlariTZ, ::testing::Values("Europe/Istanbul", "Europe/Berlin"));

// The keys checked are the date for a pill, b_ with the first record's id for a burst, and the
// bare record id for a single emoji.
TEST(IletisimSatirlari, AnahtarlarTarihSatiriIlkKayitlaVeGunle) {
  SaatDilimi tz("Europe/Istanbul");
  std::vector<IletisimKaydi> kayitlar{_kayit({"a", "giden", "oge", _yerel(9, 0, 0)}),
                                      _kayit({"b", "giden", "oge", _yerel(9, 1, 0)}),
                                      _kayit({"c", "gelen", "emoji", _yerel(9, 2, 0)})};
  const auto s = satirlar(kayitlar, false);
  // Stops here on a wrong count, since the lines below index the rows.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].anahtar(), QStringLiteral("t_2025-03-30"));
  EXPECT_EQ(s[0].zaman, kayitlar[0].zaman);
  EXPECT_EQ(s[1].anahtar(), QStringLiteral("b_a"));
  EXPECT_TRUE(s[1].giden);
  EXPECT_EQ(s[2].anahtar(), QStringLiteral("c"));
  EXPECT_FALSE(s[2].giden);
}

TEST(IletisimSatirlari, GrubaGonderimBirKezGorunurUyeKopyalariylaBirlikte) {
  SaatDilimi tz("Europe/Istanbul");
  // One item to three members (one batch), then a second batch 10 s later to two.
  std::vector<IletisimKaydi> kayitlar;
  for (const char *uye : {"u1", "u2", "u3"})
    kayitlar.push_back(_kayit({QStringLiteral("x_") + uye, "giden", "oge", _yerel(12, 0, 0), "ulasti", uye, "g1"}));
  for (const char *uye : {"u1", "u2"})
    kayitlar.push_back(_kayit({QStringLiteral("y_") + uye, "giden", "oge", _yerel(12, 0, 10), "ulasti", uye, "g2"}));
  // The copies carry one file: the key ignores the member and the record id.
  for (IletisimKaydi &k : kayitlar) {
    // Replaces the names _kayit made from the ids: x_u1, x_u2 and x_u3 all become g1.jpg, and the
    // second batch g2.jpg.
    k.dosyaAdi = k.grupId + QStringLiteral(".jpg");
    k.yerelYol = QStringLiteral("/f/") + k.dosyaAdi;
  }
  const auto s = satirlar(kayitlar, true);
  // The first copy of each batch stands for it, and the two batches, 10 s apart, form one burst.
  ASSERT_EQ(_ozet(s), (QStringList{"T30", "O:x_u1,y_u1"}));
  QStringList uyeler;
  for (const IletisimKaydi &k : s[1].uyeKayitlari)
    uyeler << k.id;
  // Every copy is kept behind the row, in input order, including the two that represent their
  // batches.
  EXPECT_EQ(uyeler, (QStringList{"x_u1", "x_u2", "x_u3", "y_u1", "y_u2"}));
  // A device conversation keeps every record.
  EXPECT_EQ(satirlar(kayitlar, false)[1].kayitlar.size(), 5u);
  EXPECT_TRUE(satirlar(kayitlar, false)[1].uyeKayitlari.empty());
}

TEST(IletisimSatirlari, OnBinKayitTekBurstDokuzHucrelik) {
  SaatDilimi tz("Europe/Istanbul");
  std::vector<IletisimKaydi> kayitlar;
  const QDateTime t0 = _yerel(8, 0, 0);
  // Steps of 30 ms put the last record 299.97 s after the first, so the burst never meets a gap
  // near the limit.
  for (int i = 0; i < 10000; ++i)
    kayitlar.push_back(_kayit({QString::number(i), "gelen", "oge", t0.addMSecs(i * 30), "bekliyor"}));
  const auto s = satirlar(kayitlar, false);
  ASSERT_EQ(s.size(), 2u);
  // The row holds every record; none are dropped for a long burst.
  EXPECT_EQ(s[1].kayitlar.size(), 10000u);
}

} // namespace
