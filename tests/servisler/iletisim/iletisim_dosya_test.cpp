// Conversation files over real database files and folders, on a fake clock: one write
// 4 s after a burst of changes, the file's form, and the restore of planted, damaged,
// oversized and foreign files on a new installation.

#include "servisler/iletisim/iletisim_ortami.h"

#include "cekirdek/sirali_json.h"
#include "platform/atomik_dosya.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <tuple>

using namespace kavilo;
using test::IletisimCihazi;

namespace {

// Drives one device's conversation service against a real database and a temporary folder while a
// fake clock decides when delayed work falls due. A test puts rows or files in place, starts the
// service, moves the clock or calls the service, then checks the bytes on disk and the rows. What
// a start has to restore must be there before baslat, because the restore runs during the start.
// The write hook feeds one counter shared by the fixture, so a test that needs an exact count
// zeroes it after the start.
class SohbetDosyasi : public ::testing::Test {
protected:
  // Declared before kapsam_ and the device, which rely on it: members are destroyed in reverse
  // order, so the clock outlives both. Its start value is also the "zaman" that the first test
  // expects in the file.
  SahteSaat saat_{1'750'000'000'000};
  SaatKapsami kapsam_{saat_};
  // The device keeps a pointer to this map, so it has to be declared before a.
  QHash<QString, test::BellekIletisimYolu *> ag;
  IletisimCihazi a{QStringLiteral("A"), &ag};
  // Atomic so that the count holds even if the hook runs on a thread other than the test's.
  std::atomic<int> yazimlar{0};

  void SetUp() override {
    // The hook ignores the path it is given, so the counter covers other files written the same
    // way, preferences included, and not just the conversation file.
    atomik_test::yerineKoymadan = [this](const QString &) { ++yazimlar; };
  }
  // The hook is global and captures this fixture; left set, a later write would call into a
  // destroyed object.
  void TearDown() override { atomik_test::yerineKoymadan = nullptr; }
  // Returns once the restore has finished, not merely once the start call has. A failed ASSERT
  // here leaves this helper only; the calling test runs on.
  void baslat(IletisimCihazi &c) {
    test::tamamla(c.servis.baslat());
    ASSERT_TRUE(test::bekleKadar([&] { return c.servis.geriYuklemeBittiMi(); }));
  }
  static QString kok(IletisimCihazi &c) { return c.klasor.filePath(QStringLiteral("gelen")); }
  // Creates the parent folders first, since QFile::open does not make them. The file is closed
  // when f goes out of scope, so its content is on disk for the next step.
  static void yaz(const QString &yol, const QByteArray &veri) {
    QDir().mkpath(QFileInfo(yol).path());
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(veri);
  }
};

// Three changes within 3 s write the file once, 4 s after the third; the file holds the
// peer's direct records in the fixed key order, without group records or pairing ones.
TEST_F(SohbetDosyasi, BirYazimVeBicim) {
  a.esle(QStringLiteral("B"), 0);
  baslat(a);
  a.kayit(QStringLiteral("r1"), QStringLiteral("B"), QStringLiteral("giden"), QStringLiteral("ulasti"));
  a.kayit(QStringLiteral("r2"), QStringLiteral("B"), QStringLiteral("gelen"), QStringLiteral("eslesme"),
          QStringLiteral("eslesme"));
  // r3 shares r1's peer but carries a kumeId, which is what must keep it out of that peer's file.
  auto g = IletisimKayitlariCompanion::insert(QStringLiteral("r3"), QStringLiteral("B"), QStringLiteral("giden"),
                                              QStringLiteral("g"), QStringLiteral("ifade"), QStringLiteral("ulasti"),
                                              saat().simdi(), saat().simdi());
  g.kumeId = QStringLiteral("kume");
  test::tamamla(a.db.iletisim().iletisimKaydet(g));
  // The folder bears the peer's display name. The leading dot hides the file, so the listing below
  // needs QDir::Hidden to see it.
  const QString dosya = kok(a) + QStringLiteral("/Cihaz B/.iletisim.json");
  test::olaylariIsle(100);
  yazimlar = 0; // the start's own preference writes
  for (int i = 0; i < 3; ++i) {
    // No record has this id, so the rows stay as they are, yet the call still counts as a change
    // and restarts the wait.
    test::tamamla(a.servis.sil(QStringLiteral("B"), {QStringLiteral("yok")}));
    // The changes fall at 0, 1500 and 3000 ms, and the loop ends at 4500. A delay counted from the
    // first change would already have written at 4000.
    saat_.ilerlet(1'500);
    test::olaylariIsle(50);
  }
  // With the delay at 4000, this adds 2499 ms and stops at 6999, one millisecond before the third
  // change's deadline of 7000.
  saat_.ilerlet(IletisimServisi::kYazmaGecikmesiMs - 1'500 - 1);
  // Gives a premature write real time to show up; without it the zero count below would prove
  // little.
  test::olaylariIsle(200);
  EXPECT_EQ(yazimlar.load(), 0);
  EXPECT_FALSE(QFile::exists(dosya));
  saat_.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return yazimlar.load() == 1 && QFile::exists(dosya); }));
  // A second, superfluous write would arrive during this wait and break the exact count.
  test::olaylariIsle(200);
  EXPECT_EQ(yazimlar.load(), 1);
  QFile f(dosya);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  // Compared as raw bytes because parsing would hide the key order: QJsonObject keeps its keys
  // sorted.
  EXPECT_TRUE(b.startsWith(R"({"surum":1,"benimCihazId":"A","es":{"cihazId":"B","ad":"Cihaz B","kullaniciAdi":"")"))
      << b.toStdString();
  const QJsonArray kayitlar = QJsonDocument::fromJson(b).object().value(QStringLiteral("kayitlar")).toArray();
  ASSERT_EQ(kayitlar.size(), 1);
  EXPECT_TRUE(b.contains(R"({"id":"r1","yon":"giden","grupId":"g","tur":"oge","ad":"","boyut":0,"ogeTuru":"",)"
                         R"("onz":"","icerik":"","yol":"","tasinan":"","durum":"ulasti","zaman":1750000000000})"))
      << b.toStdString();
  // No temporary is left beside it.
  EXPECT_EQ(QDir(kok(a) + QStringLiteral("/Cihaz B")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral(".iletisim.json")});
}

// The file as the encoder before the one writing stored bytes straight made it: the
// records as the record reader decodes them, through the ordered JSON tree.
QByteArray eskiKodlayiciyla(IletisimCihazi &c, const QString &es) {
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = es;
  const std::vector<IletisimKaydi> kayitlar = test::tamamla(c.db.iletisim().iletisimSorgu(s));
  // The source row may be missing; the three name keys are then still written, with empty text.
  const std::optional<KaynakCihaz> kaynak = test::tamamla(c.db.klasorler().kaynakCihazGetir(es));
  SiraliJson e = SiraliJson::nesne();
  e.ekle(QStringLiteral("cihazId"), SiraliJson::metin(es))
      .ekle(QStringLiteral("ad"), SiraliJson::metin(kaynak ? kaynak->ad : QString()))
      .ekle(QStringLiteral("kullaniciAdi"), SiraliJson::metin(kaynak ? kaynak->kullaniciAdi : QString()))
      .ekle(QStringLiteral("kullaniciId"), SiraliJson::metin(kaynak ? kaynak->kullaniciId : QString()));
  SiraliJson liste = SiraliJson::dizi();
  for (const IletisimKaydi &k : kayitlar) {
    // The comparison works on decoded text. r9's stored kind has a byte order mark in front, which
    // decoding drops, so it equals "eslesme" here and is skipped.
    if (k.tur == u"eslesme" || !k.kumeId.isEmpty())
      continue;
    SiraliJson o = SiraliJson::nesne();
    // The order of these calls is the order of the keys in the output, so moving one changes the
    // bytes. Several keys differ from their fields: "ad" is dosyaAdi, "onz" is onizleme and "yol"
    // is yerelYol.
    o.ekle(QStringLiteral("id"), SiraliJson::metin(k.id))
        .ekle(QStringLiteral("yon"), SiraliJson::metin(k.yon))
        .ekle(QStringLiteral("grupId"), SiraliJson::metin(k.grupId))
        .ekle(QStringLiteral("tur"), SiraliJson::metin(k.tur))
        .ekle(QStringLiteral("ad"), SiraliJson::metin(k.dosyaAdi))
        .ekle(QStringLiteral("boyut"), SiraliJson::sayi(k.boyut))
        .ekle(QStringLiteral("ogeTuru"), SiraliJson::metin(k.ogeTuru))
        .ekle(QStringLiteral("onz"), SiraliJson::metin(k.onizleme))
        .ekle(QStringLiteral("icerik"), SiraliJson::metin(k.icerik))
        .ekle(QStringLiteral("yol"), SiraliJson::metin(k.yerelYol))
        .ekle(QStringLiteral("tasinan"), SiraliJson::metin(k.tasinanYol))
        .ekle(QStringLiteral("durum"), SiraliJson::metin(k.durum))
        .ekle(QStringLiteral("zaman"), SiraliJson::sayi(k.zaman.toMSecsSinceEpoch()));
    liste.ekle(std::move(o));
  }
  SiraliJson o = SiraliJson::nesne();
  o.ekle(QStringLiteral("surum"), SiraliJson::sayi(1))
      .ekle(QStringLiteral("benimCihazId"), SiraliJson::metin(c.yol.kendiCihazId()))
      .ekle(QStringLiteral("es"), std::move(e))
      .ekle(QStringLiteral("kayitlar"), std::move(liste));
  // The compact form, without spaces or line breaks, since the result is compared byte for byte.
  return o.sikisik();
}

// The file's bytes are what a new installation restores: written from the stored bytes,
// they are the ones the decoded records gave, for every kind of text a row can hold
// (beyond ASCII, escapes, byte order marks, malformed UTF-8, a NUL, a number or a blob in
// a text column), for numbers at their edges, and with the rows the file leaves out
// (pairing records, also under a byte order mark; group records; another peer's) mixed in.
TEST_F(SohbetDosyasi, BaytlarKayitlardanKodlanmisGibi) {
  a.esle(QStringLiteral("B"), 0);
  // The quote, the newline and the non-ASCII letter put the header's escaping to the test as well.
  // The folder is still expected under the pairing name, "Cihaz B".
  test::tamamla(a.db.klasorler().kaynakCihazKaydet(QStringLiteral("Masa \"B\" ş"), QStringLiteral("B"),
                                                   QStringLiteral("pelin\n"), QStringLiteral("hesap-B")));
  baslat(a);
  struct Satir {
    const char *id;
    QString ad, icerik, yol;
    qint64 boyut, zamanSn;
    const char *tur = "oge";
  };
  // 768 bytes are 256 groups of three, which gives 1024 Base64 characters without padding.
  const QString onizleme = QString::fromLatin1(QByteArray(768, '\xA5').toBase64());
  // r3 covers byte order marks at the start, doubled and in mid-text. r4's size, 2^63 - 1, has no
  // exact double, so a detour through floating point would show. r3's time, -86400 s, lies one day
  // before the epoch.
  const std::vector<Satir> satirlar{
      {"r1", QStringLiteral("IMG_0001.jpg"), QString(), QStringLiteral("/k/Masa B/2024/IMG_0001.jpg"), 3'000'000,
       1'700'000'000},
      {"r2", QStringLiteral("Perşembe 😀 ığüşöç.mp4"), QStringLiteral("\"alıntı\" \\ yol\tsekme\nsatır\r\b\f"),
       QStringLiteral("/k/Gelen Dosyalar/Ağustos/ü.mp4"), 0, 1'700'000'000},
      {"r3", QChar(0xFEFF) + QStringLiteral("bom"), QChar(0xFEFF) + (QChar(0xFEFF) + QStringLiteral("iki")),
       QStringLiteral("orta") + QChar(0xFEFF) + QStringLiteral("bom"), -1, -86'400},
      {"r4", QString(QChar(1)) + QChar(0x1F) + QChar(0x7F) + QChar(0x2028), QStringLiteral("\u202Egpj.exe"), QString(),
       std::numeric_limits<qint64>::max(), 0},
      {"r5", QStringLiteral("eslesme"), QStringLiteral("çift"), QString(), 1, 1'700'000'001, "eslesme"},
      {"r6", QStringLiteral("kume"), QString(), QString(), 1, 1'700'000'002},
      {"r7", QStringLiteral("C'nin"), QString(), QString(), 1, 1'700'000'003},
      {"r8", QStringLiteral("ham"), QString(), QString(), std::numeric_limits<qint64>::min(), 4'102'444'800},
      {"r9", QStringLiteral("son"), QString(), QString(), 7, 1'700'000'004, "ifade"},
  };
  for (const Satir &r : satirlar) {
    // r7 goes to peer C and must stay out of B's file. The direction follows the parity of the
    // size: 3,000,000 gives "giden", while -1 % 2 is -1, not 0, and gives "gelen". The group id
    // repeats the name, so the odd text reaches that column too.
    auto c = IletisimKayitlariCompanion::insert(
        QString::fromLatin1(r.id), QString::fromLatin1(r.id) == u"r7" ? QStringLiteral("C") : QStringLiteral("B"),
        r.boyut % 2 == 0 ? QStringLiteral("giden") : QStringLiteral("gelen"), QStringLiteral("g-") + r.ad,
        QString::fromLatin1(r.tur), QStringLiteral("indirildi"), QDateTime::fromSecsSinceEpoch(r.zamanSn),
        QDateTime::fromSecsSinceEpoch(r.zamanSn));
    c.dosyaAdi = r.ad;
    c.boyut = r.boyut;
    c.ogeTuru = QStringLiteral("resim");
    c.onizleme = onizleme;
    c.icerik = r.icerik;
    c.yerelYol = r.yol;
    c.tasinanYol = r.yol.isEmpty() ? QString() : r.yol + QStringLiteral(" (1)");
    if (QString::fromLatin1(r.id) == u"r6")
      c.kumeId = QStringLiteral("kume");
    test::tamamla(a.db.iletisim().iletisimKaydet(c));
  }
  // What only SQL can store: malformed UTF-8, a NUL, a blob, a number, a pairing record
  // whose kind begins with a byte order mark.
  test::tamamla(a.db.calistir([](vt::SqlBaglantisi &b) {
    // SQLite casts a blob to text without checking the bytes, which lets malformed UTF-8 into a
    // text value; the bare X'...' for onizleme stays a blob.
    b.calistir(QStringLiteral("UPDATE iletisim_kayitlari SET dosya_adi = CAST(X'61C0AF62EDA080E282' AS TEXT), "
                              "icerik = CAST(X'610062' AS TEXT), onizleme = X'C3A7FF', oge_turu = 42, "
                              "yerel_yol = CAST(X'EFBBBF2FF09F98' AS TEXT) WHERE id = 'r8'"),
               {}, {QStringLiteral("iletisim_kayitlari")});
    // Until this update r9 is an ordinary "ifade" record that belongs in the file; its new kind
    // turns it into a pairing record.
    b.calistir(QStringLiteral("UPDATE iletisim_kayitlari SET tur = CAST(X'EFBBBF' AS TEXT) || 'eslesme' "
                              "WHERE id = 'r9'"),
               {}, {QStringLiteral("iletisim_kayitlari")});
  }));
  // Taken after the SQL updates, so that both encoders work from the same rows.
  const QByteArray beklenen = eskiKodlayiciyla(a, QStringLiteral("B"));
  // Keeps the comparison from passing emptily: the expected text must contain the row altered by
  // SQL and lack both pairing records.
  ASSERT_TRUE(beklenen.contains(R"("id":"r8")") && !beklenen.contains(R"("id":"r9")") &&
              !beklenen.contains(R"("id":"r5")"));
  const QString dosya = kok(a) + QStringLiteral("/Cihaz B/.iletisim.json");
  // The rows were put into the database directly, past the service, so the change is announced by
  // hand to arm the delayed write.
  a.servis.degisti(QStringLiteral("B"));
  saat_.ilerlet(IletisimServisi::kYazmaGecikmesiMs);
  // The counter was not zeroed after the start, so it may already hold preference writes; it is
  // the file's existence that decides here.
  ASSERT_TRUE(test::bekleKadar([&] { return yazimlar.load() >= 1 && QFile::exists(dosya); }));
  QFile f(dosya);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), beklenen);
}

// The restore of a new installation: what each planted file gives.
TEST_F(SohbetDosyasi, GeriYukleme) {
  const QString k = kok(a);
  QDir().mkpath(k);
  // This file and b.jpg both exist on disk, so the different outcomes for "icerde" and "disarda"
  // come from their location alone.
  const QString icerdeki = k + QStringLiteral("/P1/2024/a.jpg");
  yaz(icerdeki, "x");
  QTemporaryDir disari;
  yaz(disari.filePath(QStringLiteral("b.jpg")), "y");
  const QJsonObject p1{
      {QStringLiteral("surum"), 1},
      {QStringLiteral("es"), QJsonObject{{QStringLiteral("cihazId"), QStringLiteral("P1")},
                                         {QStringLiteral("ad"), QStringLiteral("Eski PC")}}},
      {QStringLiteral("kayitlar"),
       QJsonArray{
           QJsonObject{{"id", "bekleyen"}, {"yon", "gelen"}, {"durum", "bekliyor"}, {"zaman", 1'700'000'000'000.0}},
           QJsonObject{{"id", "durumsuz"}, {"yon", "gelen"}},
           QJsonObject{{"id", "var"}, {"yon", "gelen"}, {"durum", "silindi"}},
           QJsonObject{{"id", "ssh"}, {"yon", "giden"}, {"durum", "ulasti"}, {"yol", "/etc/passwd"}},
           QJsonObject{{"id", "icerde"}, {"yon", "gelen"}, {"durum", "indirildi"}, {"yol", icerdeki}},
           QJsonObject{{"id", "disarda"},
                       {"yon", "gelen"},
                       {"durum", "indirildi"},
                       {"yol", disari.filePath(QStringLiteral("b.jpg"))}},
           QJsonObject{{"id", ""}},
       }}};
  yaz(k + QStringLiteral("/P1/.iletisim.json"), QJsonDocument(p1).toJson());
  yaz(k + QStringLiteral("/P2/.iletisim.json"), "{");
  // Well-formed JSON whose peer id is empty: it must yield neither a record nor a source row.
  yaz(k + QStringLiteral("/P3/.iletisim.json"),
      R"({"surum":1,"es":{"cihazId":"","ad":"Hayalet"},"kayitlar":[{"id":"hayalet","durum":"indirildi"}]})");
  yaz(k + QStringLiteral("/P4/.iletisim.json"), "{");
  // One byte over the limit. The content is as broken as P2's, so a restore that parsed it would
  // set it aside too; staying in place shows that the size is checked first.
  QFile(k + QStringLiteral("/P4/.iletisim.json")).resize(IletisimServisi::kSohbetDosyasiSiniri + 1);
  // The database already holds "var" as waiting while P1's file calls it "silindi"; the existing
  // row has to win.
  a.kayit(QStringLiteral("var"), QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  // Items an older version received from P1, one deleted, and one of this device's own.
  const QDateTime gun(QDate(2023, 9, 7), QTime(10, 0));
  // Of the three items only u1 may become a record: u2 is deleted and u3 has no source device.
  for (const auto &[uuid, kaynak, silindi] :
       {std::tuple{"u1", "P1", false}, std::tuple{"u2", "P1", true}, std::tuple{"u3", "", false}}) {
    auto o =
        OgelerCompanion::insert(QString::fromLatin1(uuid), k + QStringLiteral("/eski"),
                                QString::fromLatin1(uuid) + QStringLiteral(".jpg"), QStringLiteral("resim"), gun, gun);
    o.kaynakCihazId = QString::fromLatin1(kaynak);
    o.silindi = silindi;
    o.boyut = 42;
    test::tamamla(a.db.ogeler().ogeKaydet(o));
  }
  baslat(a);
  // baslat waits for the restore only. The transfer of older items has its own flag, and an unset
  // preference counts as not done yet.
  ASSERT_TRUE(test::bekleKadar(
      [&] { return a.tercihler.mantiksal(QStringLiteral("iletisim_eski_aktarildi")).value_or(false); }));
  const auto eski = a.oku(QStringLiteral("eski_u1"));
  ASSERT_TRUE(eski);
  // The group id joins the source device and the item's day, "eski_P1_2023-09-07", and the path
  // joins the item's folder and file name.
  EXPECT_EQ((QStringList{eski->esCihazId, eski->yon, eski->durum, eski->grupId, eski->yerelYol}),
            (QStringList{QStringLiteral("P1"), QStringLiteral("gelen"), QStringLiteral("indirildi"),
                         QStringLiteral("eski_P1_2023-09-07"), k + QStringLiteral("/eski/u1.jpg")}));
  EXPECT_EQ(eski->boyut, 42);
  EXPECT_FALSE(a.oku(QStringLiteral("eski_u2")));
  EXPECT_FALSE(a.oku(QStringLiteral("eski_u3")));

  // A request still waiting in the file comes back as expired, with its original time kept.
  EXPECT_EQ(a.durum(QStringLiteral("bekleyen")), u"suresi_doldu");
  EXPECT_EQ(a.oku(QStringLiteral("bekleyen"))->zaman.toMSecsSinceEpoch(), 1'700'000'000'000);
  // A record without a status is taken as downloaded.
  EXPECT_EQ(a.durum(QStringLiteral("durumsuz")), u"indirildi");
  EXPECT_EQ(a.durum(QStringLiteral("var")), u"bekliyor");
  // A path outside the receiving root is emptied, but the record itself is kept.
  EXPECT_EQ(a.oku(QStringLiteral("ssh"))->yerelYol, QString());
  EXPECT_EQ(a.oku(QStringLiteral("icerde"))->yerelYol, icerdeki);
  EXPECT_EQ(a.oku(QStringLiteral("disarda"))->yerelYol, QString());
  EXPECT_EQ(a.oku(QStringLiteral("ssh"))->esCihazId, u"P1");
  EXPECT_FALSE(a.oku(QStringLiteral("hayalet")));
  const auto kaynak = test::tamamla(a.db.klasorler().kaynakCihazGetir(QStringLiteral("P1")));
  ASSERT_TRUE(kaynak);
  EXPECT_EQ(kaynak->ad, u"Eski PC");
  EXPECT_FALSE(test::tamamla(a.db.klasorler().kaynakCihazGetir(QString())));
  // The damaged file is kept aside, the oversized one left as it is.
  const QStringList p2 = QDir(k + QStringLiteral("/P2")).entryList(QDir::Files | QDir::Hidden);
  // Exactly one entry means the damaged file was renamed, not copied: its old name is gone.
  ASSERT_EQ(p2.size(), 1);
  EXPECT_TRUE(p2[0].startsWith(u".iletisim.json.bozuk-")) << p2[0].toStdString();
  EXPECT_EQ(QFileInfo(k + QStringLiteral("/P4/.iletisim.json")).size(), IletisimServisi::kSohbetDosyasiSiniri + 1);
  // The restore counts as done in spite of the damaged and oversized files.
  EXPECT_TRUE(a.tercihler.mantiksal(QStringLiteral("iletisim_geri_yuklendi")).value_or(false));
}

} // namespace

namespace {

// Received files move into the gallery folders once, never over a file, only from
// under the root; the targets become watched folders unless one already holds them.
TEST_F(SohbetDosyasi, GaleriyeTasi) {
  const QString ev = a.klasor.path();
  test::tamamla(a.tercihler.metinYaz(QStringLiteral("hedef_ana_foto"), ev + QStringLiteral("/Resimler")));
  test::tamamla(a.tercihler.metinYaz(QStringLiteral("hedef_dokuman"), ev + QStringLiteral("/X/Belgeler")));
  test::tamamla(a.tercihler.metinYaz(QStringLiteral("hedef_ses"), ev + QStringLiteral("/X/Belgeler/Ses")));
  // A deliberate near miss: "/X/Bel" is a string prefix of "/X/Belgeler" but not a parent folder
  // of it.
  test::tamamla(a.db.klasorler().klasorEkle(KlasorlerCompanion::insert(ev + QStringLiteral("/X/Bel"))));
  test::tamamla(
      a.db.klasorler().kaynakCihazKaydet(QStringLiteral("PC"), QStringLiteral("P"), QStringLiteral("ali"), QString()));
  baslat(a);
  const QDateTime zaman(QDate(2024, 3, 5), QTime(12, 0));
  QTemporaryDir disari;
  // Writes the file, with its id as content, and a matching downloaded record, because a move
  // needs both.
  auto gelenDosya = [&](const QString &id, const QString &yol) {
    yaz(yol, id.toUtf8());
    auto c = IletisimKayitlariCompanion::insert(id, QStringLiteral("P"), QStringLiteral("gelen"), QStringLiteral("g"),
                                                QStringLiteral("oge"), QStringLiteral("indirildi"), zaman, zaman);
    c.yerelYol = yol;
    test::tamamla(a.db.iletisim().iletisimKaydet(c));
  };
  const QString k = kok(a);
  gelenDosya(QStringLiteral("f1"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a.jpg"));
  gelenDosya(QStringLiteral("f2"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a (1).jpg"));
  gelenDosya(QStringLiteral("d1"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/b.pdf"));
  gelenDosya(QStringLiteral("s1"), k + QStringLiteral("/PC/2024/03-Mart/05-Salı/c.mp3"));
  gelenDosya(QStringLiteral("dis"), disari.filePath(QStringLiteral("d.jpg")));
  // The second a.jpg arrives under the first one's name, so the taken name gets " (1)".
  QFile::rename(k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a (1).jpg"), k + QStringLiteral("/PC/2024/03-Mart/a.jpg"));
  // The row must follow the rename, or f2 would point to a path where no file is left.
  IletisimKayitlariCompanion yeniYol;
  yeniYol.yerelYol = k + QStringLiteral("/PC/2024/03-Mart/a.jpg");
  test::tamamla(a.db.iletisim().iletisimGuncelle({QStringLiteral("f2")}, yeniYol));

  // Three ids go in and two are counted, since "dis" lies outside the root and is passed over.
  EXPECT_EQ(test::tamamla(a.servis.galeriyeTasi({QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("dis")})),
            2);
  // The day folder comes from the record's time, 5 March 2024, and not from the old path: f2 lay
  // directly in 03-Mart and is still expected under 05-Salı.
  const QString gun = ev + QString::fromUtf8("/Resimler/KAVILO/2024/03-Mart/05-Salı/");
  EXPECT_EQ(a.oku(QStringLiteral("f1"))->tasinanYol, gun + QStringLiteral("(ali-PC gelen) a.jpg"));
  // f1 is moved first and takes the plain name, so f2 gets the suffix, placed before the
  // extension.
  EXPECT_EQ(a.oku(QStringLiteral("f2"))->tasinanYol, gun + QStringLiteral("(ali-PC gelen) a (1).jpg"));
  EXPECT_TRUE(QFile::exists(gun + QStringLiteral("(ali-PC gelen) a (1).jpg")));
  EXPECT_FALSE(QFile::exists(k + QStringLiteral("/PC/2024/03-Mart/05-Salı/a.jpg")));
  EXPECT_TRUE(QFile::exists(disari.filePath(QStringLiteral("d.jpg"))));
  EXPECT_EQ(a.oku(QStringLiteral("dis"))->tasinanYol, QString());
  // Again: nothing.
  EXPECT_EQ(test::tamamla(a.servis.galeriyeTasi({QStringLiteral("f1"), QStringLiteral("f2")})), 0);
  // "/X/Bel" does not hold "/X/Belgeler"; "/X/Belgeler" holds "/X/Belgeler/Ses".
  EXPECT_EQ(test::tamamla(a.servis.galeriyeTasi({QStringLiteral("d1"), QStringLiteral("s1")})), 2);
  QStringList izlenen;
  for (const Klasor &kl : test::tamamla(a.db.klasorler().aktifKlasorler()))
    izlenen << QDir(ev).relativeFilePath(kl.yol) + u':' + kl.tur;
  // Sorted so that the check does not depend on the order in which the database returns the
  // folders.
  izlenen.sort();
  // Four folders are involved but three are watched: "X/Belgeler/Ses" is already covered by
  // "X/Belgeler". For photos the KAVILO folder inside the target is watched, not the target
  // itself.
  EXPECT_EQ(izlenen, (QStringList{QStringLiteral("Resimler/KAVILO:medya"), QStringLiteral("X/Bel:medya"),
                                  QStringLiteral("X/Belgeler:dokuman")}))
      << izlenen.join(u", ").toStdString();
}

} // namespace
