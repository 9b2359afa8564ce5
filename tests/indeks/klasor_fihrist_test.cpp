/*
 * Tests a service that keeps a folder's day labels, flags and albums in a JSON file at the
 * folder's root and restores them from it. Database changes reach the service as events, and a
 * write follows once a quiet time has passed on a fake clock, so the tests move time by hand.
 * Reading happens at start, which is why rows and a catalogue file are put in place before
 * `baslat`. Expected texts are compared with the same generator the service's format comes from,
 * except in the first test, which spells out the bytes.
 */
#include "agac_yardim.h"
#include "cekirdek/saat.h"
#include "indeks/klasor_fihrist_servisi.h"
#include "indeksleyici_yardim.h"
#include "platform/tercih_deposu.h"
#include "veritabani/gun_etiketi_sorgulari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QDateTime kAlbumZamani = QDateTime::fromSecsSinceEpoch(1'694'347'200); // 2023-09-10 12:00 UTC

QString fihristYolu(const IzlenenKlasor &f) { return f.kok + "/.kavilo_fihrist.json"; }

// A catalogue service on the fake clock, its folders read once.
struct FihristOrtami {
  // The order of the members matters: the preferences path comes from `f`, and the service,
  // declared last, is destroyed first, while the database, preferences and fake clock it works
  // with still exist.
  IzlenenKlasor f;
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  TercihDeposu tercihler{f.ev.yol() + "/tercihler.json"};
  KlasorFihristServisi s;

  explicit FihristOrtami(bool kategorize = true) : f(kategorize) {}
  // Kept apart from the constructor so that a test can first add rows, a catalogue file or a log
  // catcher.
  void baslat() {
    s.baslat(f.db, tercihler);
    tamamla(s.taramaBitti());
  }
  // Lets the change reports of the database arrive, then moves the clock.
  void ilerlet(qint64 ms) {
    // Events go first so that a pending change is known before time moves; otherwise its quiet
    // time would start after the jump and the write would come too late.
    olaylariIsle(5);
    saat.ilerlet(ms);
  }
  // The pass due after the quiet time, awaited.
  void yazimTuru() {
    // The count is taken before the clock moves, or a pass that ends during the move would be
    // missed and the wait would run out. Passes are counted, not writes, because a pass may find
    // nothing to write.
    const int once = s.turSayisi();
    ilerlet(KlasorFihristServisi::kYazmaGecikmesiMs);
    ASSERT_TRUE(bekleKadar([&] { return s.turSayisi() > once && !s.yaziyor(); }));
  }
};

} // namespace

// Two labels, an album of three files and text outside ASCII, byte for byte.
TEST(KlasorFihrist, AltinMetin) {
  IzlenenKlasor f(true, false);
  const QString a = f.oge("a.jpg", kAlbumZamani);
  const QString b = f.oge(QStringLiteral("b/ç.jpg"), kAlbumZamani);
  const QString c = f.oge("2023/x.jpg", kAlbumZamani);
  // This file lies outside the watched folder, so it is missing from the expected text although it
  // joins the album below.
  const QString disari = f.oge("d.jpg", kAlbumZamani, "x", f.ev.yol());
  auto &g = f.db.gunEtiketleri();
  // Labels are saved out of date order and come out sorted by day. The blank one and the one
  // stored under another folder's key must not appear.
  tamamla(g.gunEtiketiKaydet(f.kok, "2023-09-07", QStringLiteral("Okul: ilk gün")));
  tamamla(g.gunEtiketiKaydet(f.kok, "2023-08-01", QStringLiteral("Yaz \"tatili\" ☀")));
  tamamla(g.gunEtiketiKaydet(f.kok, "2023-10-01", "   "));
  tamamla(g.gunEtiketiKaydet("uzak:es/Foto", "2023-09-07", "başkasının"));
  AlbumlerCompanion yeni = AlbumlerCompanion::insert(QStringLiteral("Gezi — İzmir"), kAlbumZamani);
  yeni.sabitMi = true;
  const Album album = tamamla(f.db.klasorler().albumOlustur(yeni));
  // Added as b, a, c and the outsider, but listed by relative path: "2023/x.jpg", "a.jpg",
  // "b/ç.jpg".
  for (const QString &u : {b, a, c, disari})
    tamamla(f.db.klasorler().albumeOgeEkle(album.id, u));
  const QByteArray beklenen = QStringLiteral("{\n"
                                             " \"surum\": 1,\n"
                                             " \"klasor\": {\n"
                                             "  \"kategorizeEt\": true,\n"
                                             "  \"otomatikSiniflandir\": false\n"
                                             " },\n"
                                             " \"gunEtiketleri\": {\n"
                                             "  \"2023-08-01\": \"Yaz \\\"tatili\\\" ☀\",\n"
                                             "  \"2023-09-07\": \"Okul: ilk gün\"\n"
                                             " },\n"
                                             " \"albumler\": [\n"
                                             "  {\n"
                                             "   \"ad\": \"Gezi — İzmir\",\n"
                                             "   \"olusturma\": 1694347200000,\n"
                                             "   \"sabitMi\": true,\n"
                                             "   \"ogeler\": [\n"
                                             "    \"2023/x.jpg\",\n"
                                             "    \"a.jpg\",\n"
                                             "    \"b/ç.jpg\"\n"
                                             "   ]\n"
                                             "  }\n"
                                             " ]\n"
                                             "}")
                                  .toUtf8();
  EXPECT_EQ(tamamla(KlasorFihristServisi::fihristUret(f.db, f.klasor)).girintili(), beklenen);
}

// Twenty changes within 4 s give one write 5 s after the last; a folder with nothing to
// say gets no file until it has, and a catalogue that became empty is rewritten empty.
TEST(KlasorFihrist, ErtelenmisYazim) {
  // With the folder's flags off and no labels or albums there is nothing to store, so the first
  // pass ends without a write.
  FihristOrtami o(false);
  o.baslat();
  o.yazimTuru();
  EXPECT_FALSE(QFileInfo::exists(fihristYolu(o.f)));
  EXPECT_EQ(o.s.yazimSayisi(), 0);

  const QString u = o.f.oge("a.jpg", kAlbumZamani);
  for (int i = 0; i < 20; ++i) {
    tamamla(o.f.db.gunEtiketleri().gunEtiketiKaydet(o.f.kok, "2023-09-07", QStringLiteral("etiket %1").arg(i)));
    o.ilerlet(200);
  }
  // The loop already moved 200 ms past the last change, so this stops 1 ms short of the delay: 200
  // + 4799 = 4999 of 5000 ms.
  o.ilerlet(KlasorFihristServisi::kYazmaGecikmesiMs - 200 - 1);
  EXPECT_EQ(o.s.yazimSayisi(), 0);
  o.yazimTuru();
  EXPECT_EQ(o.s.yazimSayisi(), 1);
  EXPECT_TRUE(dosyaOku(fihristYolu(o.f)).contains("\"2023-09-07\": \"etiket 19\""));

  // The label goes blank and an album comes and goes: the file stays, rewritten empty.
  tamamla(o.f.db.gunEtiketleri().gunEtiketiKaydet(o.f.kok, "2023-09-07", " "));
  // The blank label and the new album fall within one quiet time and share a single write.
  const Album a = tamamla(o.f.db.klasorler().albumOlustur(AlbumlerCompanion::insert("A", kAlbumZamani)));
  tamamla(o.f.db.klasorler().albumeOgeEkle(a.id, u));
  o.yazimTuru();
  EXPECT_TRUE(dosyaOku(fihristYolu(o.f)).contains("\"ad\": \"A\""));
  tamamla(o.f.db.klasorler().albumSil(a.id));
  o.yazimTuru();
  EXPECT_EQ(dosyaOku(fihristYolu(o.f)), KlasorFihristServisi::fihristNesnesi(Klasor{}, {}, {}).girintili());
  // One write for the twenty labels, one for the album and one for its deletion.
  EXPECT_EQ(o.s.yazimSayisi(), 3);
}

// A catalogue found on a new installation: its labels (those the database has win),
// flags and albums come back.
TEST(KlasorFihrist, OkunurVeUygulanir) {
  FihristOrtami o(false);
  const QString a = o.f.oge("a.jpg", kAlbumZamani);
  const QString b = o.f.oge("alt/b.jpg", kAlbumZamani);
  tamamla(o.f.db.gunEtiketleri().gunEtiketiKaydet(o.f.kok, "2023-09-07", QStringLiteral("Veritabanından")));
  // "alt\\b.jpg" is JSON for a path with a backslash, which must still find alt/b.jpg. The other
  // entries test what is dropped: an empty label, a key that is no date, an unknown member, a
  // nameless album and a number in place of an album.
  dosyaYaz(fihristYolu(o.f),
           QStringLiteral(R"({"surum": 1, "klasor": {"kategorizeEt": true, "otomatikSiniflandir": true},
    "gunEtiketleri": {"2023-09-07": "Dosyadan", "2023-09-08": " Yeni ", "2023-09-09": "", "bozuk gün": "x"},
    "albumler": [{"ad": "Gezi", "olusturma": 1694347200000, "sabitMi": true, "ogeler": ["a.jpg", "alt\\b.jpg", "yok.jpg"]},
                 {"ad": "Boş", "olusturma": 1694347200000, "ogeler": ["yok.jpg"]},
                 {"ad": "", "olusturma": 5, "ogeler": ["a.jpg"]}, 7]})")
               .toUtf8());
  o.baslat();
  auto &g = o.f.db.gunEtiketleri();
  EXPECT_EQ(tamamla(g.gunEtiketiGetir(o.f.kok, "2023-09-07"))->etiket, QStringLiteral("Veritabanından"));
  EXPECT_EQ(tamamla(g.gunEtiketiGetir(o.f.kok, "2023-09-08"))->etiket, "Yeni");
  // The database's own label for the 7th and the trimmed one for the 8th; the empty label and the
  // bad date leave no row.
  EXPECT_EQ(tamamla(g.tumGunEtiketleri()).size(), 2u);
  const Klasor k = tamamla(o.f.db.klasorler().aktifKlasorler()).at(0);
  EXPECT_TRUE(k.kategorizeEt);
  EXPECT_TRUE(k.otomatikSiniflandir);
  const std::vector<Album> albumler = tamamla(o.f.db.klasorler().tumAlbumler());
  // "Boş" is not created because its only member is unknown here, while "Gezi" merely loses that
  // member.
  ASSERT_EQ(albumler.size(), 1u);
  EXPECT_EQ(albumler[0].ad, "Gezi");
  EXPECT_TRUE(albumler[0].sabitMi);
  EXPECT_EQ(albumler[0].olusturmaTarihi, kAlbumZamani);
  QStringList uyeler = tamamla(o.f.db.klasorler().albumOgeUuidleri(albumler[0].id));
  uyeler.sort();
  QStringList beklenen{a, b};
  beklenen.sort();
  EXPECT_EQ(uyeler, beklenen);
  // The folder's path in this preferences list marks its catalogue as read.
  EXPECT_EQ(o.tercihler.metinListesi(KlasorFihristServisi::kOkunanlarAnahtari), QStringList{o.f.kok});
  // Read once: a second pass applies nothing again.
  dosyaYaz(fihristYolu(o.f), R"({"gunEtiketleri": {"2023-09-10": "sonradan"}})");
  tamamla(o.s.taramaBitti());
  EXPECT_FALSE(tamamla(g.gunEtiketiGetir(o.f.kok, "2023-09-10")));
}

// What cannot be read is copied aside, logged once and rewritten from the database
// 5 s later; valid JSON that is not an object is left alone.
TEST(KlasorFihrist, BozukFihrist) {
  struct Durum {
    const char *ad;
    QByteArray metin;
    bool bozuk;
  };
  // The last damaged case is one byte over the read limit; the array at the top level is the only
  // one expected to give neither a copy nor a log line.
  const Durum durumlar[] = {
      {"bozuk JSON", "{\"surum\": 1, ", true},
      {"gunEtiketleri dizi", R"({"gunEtiketleri": ["2023-09-07"]})", true},
      {"olusturma metin", R"({"albumler": [{"ad": "A", "olusturma": "x", "ogeler": ["a.jpg"]}]})", true},
      {"sınırdan büyük", QByteArray(KlasorFihristServisi::kOkumaSiniri + 1, ' '), true},
      {"en üstte dizi", "[1, 2]", false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A fresh environment per case, since the read mark and the database would carry over to the
    // next one.
    FihristOrtami o(true);
    o.f.oge("a.jpg", kAlbumZamani);
    dosyaYaz(fihristYolu(o.f), d.metin);
    // Must exist before `baslat`, where the reading and its log line happen.
    LogYakalayici log;
    o.baslat();
    const QString bozukYol = o.f.kok + "/.kavilo_fihrist.json.bozuk";
    EXPECT_EQ(QFileInfo::exists(bozukYol), d.bozuk);
    if (d.bozuk) {
      // The copy holds the whole text, even when it is over the read limit.
      EXPECT_EQ(dosyaOku(bozukYol), d.metin);
    }
    EXPECT_EQ(LogYakalayici::iceriyor("KlasorFihrist: " + o.f.kok + " okunamadı: "), d.bozuk);
    // Nothing is applied in part: the album with a text as its time is not created, though its
    // member a.jpg exists.
    EXPECT_EQ(tamamla(o.f.db.klasorler().tumAlbumler()).size(), 0u);
    o.yazimTuru();
    // Holds for the array case too: it is not copied aside, but the due pass still replaces it
    // with the catalogue.
    EXPECT_EQ(dosyaOku(fihristYolu(o.f)), tamamla(KlasorFihristServisi::fihristUret(o.f.db, o.f.klasor)).girintili());
  }
}
