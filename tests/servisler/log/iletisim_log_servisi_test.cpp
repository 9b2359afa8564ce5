// The access log: the 5 s merge of like records, the 3-day and 400 limits at load and
// on addition, the byte counters, the fixed file form, ten calls giving one write, and
// the file written atomically and owner-only.

#include "destek/test_ortami.h"
#include "indeks/indeksleyici_servisi.h"
#include "servisler/ag_yardim.h"
#include "servisler/log/iletisim_log_servisi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;

namespace {

constexpr qint64 kGun = 24LL * 3600 * 1000;

// The member order matters: yol is built from ev and log from yol, and destruction runs backwards,
// so the service goes before its folder and before the clock and network that the test drives.
struct LogOrtami {
  test::AgOrtami ag;
  test::GeciciEv ev;
  QString yol = ev.yol() + "/destek/iletisim_loglari.json";
  std::unique_ptr<IletisimLogServisi> log = std::make_unique<IletisimLogServisi>(yol);
  // A save the clock let fire finishes before the folder goes.
  ~LogOrtami() {
    if (log)
      test::tamamla(log->yazimlarBitsin());
  }

  void ekle(const QString &cihaz, LogTur tur, LogYon yon, IletisimLogServisi::Ekleme e = {}) {
    test::tamamla(log->ekle(cihaz, tur, yon, std::move(e)));
  }
  // Lets the debounced save fire and waits for the write.
  void kaydet() {
    // The clock has to move first: yazimlarBitsin waits for writes already started and does not
    // fire a save that is still waiting.
    ag.saat.ilerlet(IletisimLogServisi::kKayitGecikmesiMs);
    test::tamamla(log->yazimlarBitsin());
  }
  const QList<IletisimLogKaydi> &kayitlar() const { return log->kayitlar().deger(); }
};

IletisimLogKaydi kayit(const QString &id, qint64 tarihMs, LogTur tur = LogTur::tarama, LogYon yon = LogYon::gonder) {
  IletisimLogKaydi k;
  k.id = id;
  k.tur = tur;
  k.yon = yon;
  k.cihazAd = "KAVILO";
  k.ogeSayisi = 1;
  k.tarihMs = tarihMs;
  return k;
}

// ASSERT_TRUE leaves only this function, not the test that called it, and needs the void return
// type. QFile closes as f goes out of scope, so the bytes are in the file before the caller lets
// the service load it.
void dosyaYaz(const QString &yol, const QByteArray &veri) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(veri);
}

} // namespace

TEST(IletisimLog, BesSaniyeIcindekiBenzerKayitlarBirlesir) {
  struct Durum {
    const char *ad;
    qint64 araMs;
    QString ikinciCihaz;
    LogTur ikinciTur;
    LogYon ikinciYon;
    int kayitSayisi;
  };
  // The limit is inclusive: 5000 ms still merges, 6000 ms does not. The last three rows stay well
  // inside the window at 1000 ms and change one field, which shows that device, kind and direction
  // each have to match.
  const std::vector<Durum> durumlar = {
      {"4 s arayla aynı etkinlik", 4000, "Telefon", LogTur::yedekleme, LogYon::gonder, 1},
      {"tam 5 s", 5000, "Telefon", LogTur::yedekleme, LogYon::gonder, 1},
      {"6 s arayla", 6000, "Telefon", LogTur::yedekleme, LogYon::gonder, 2},
      {"başka cihaz", 1000, "Tablet", LogTur::yedekleme, LogYon::gonder, 2},
      {"başka tür", 1000, "Telefon", LogTur::meta, LogYon::gonder, 2},
      {"başka yön", 1000, "Telefon", LogTur::yedekleme, LogYon::indir, 2},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    LogOrtami o;
    o.ekle("Telefon", LogTur::yedekleme, LogYon::gonder, {.boyut = 100, .ogeSayisi = 2, .sayacaYaz = false});
    o.ag.saat.ilerlet(d.araMs);
    o.ekle(d.ikinciCihaz, d.ikinciTur, d.ikinciYon, {.boyut = 50, .ogeSayisi = 3, .sayacaYaz = false});
    ASSERT_EQ(o.kayitlar().size(), d.kayitSayisi);
    if (d.kayitSayisi == 1) {
      EXPECT_EQ(o.kayitlar()[0].ogeSayisi, 5);
      EXPECT_EQ(o.kayitlar()[0].boyut, 150);
      EXPECT_EQ(o.kayitlar()[0].tarihMs, o.ag.saat.simdiMs()) << "the window slides with the latest activity";
    }
  }

  // A merge keeps the first record's id and moves it to the top; details are added
  // once per file name and action text, the first one's bytes staying.
  LogOrtami o;
  o.ekle("Telefon", LogTur::yedekleme, LogYon::gonder, {.detaylar = {{"a.jpg", "yedeklendi", 10, "u1"}}});
  o.ag.saat.ilerlet(1000);
  o.ekle("Tablet", LogTur::yedekleme, LogYon::gonder);
  const QString ilkId = o.kayitlar()[1].id;
  o.ag.saat.ilerlet(3000);
  // This comes 4000 ms after the first Telefon record, inside the window, though the Tablet record
  // now lies on top. The search for a partner therefore has to go past the newest entry.
  o.ekle("Telefon", LogTur::yedekleme, LogYon::gonder,
         {.detaylar = {{"a.jpg", "yedeklendi", 99, ""}, {"a.jpg", "açtı", 5, ""}, {"b.jpg", "yedeklendi", 7, ""}}});
  ASSERT_EQ(o.kayitlar().size(), 2);
  EXPECT_EQ(o.kayitlar()[0].id, ilkId);
  EXPECT_EQ(o.kayitlar()[0].cihazAd, "Telefon");
  // Old details come first and new ones follow in the order given. The repeated a.jpg with
  // yedeklendi changes nothing: 10 is not replaced by 99, nor u1 by the empty text.
  const QList<ErisimDetay> beklenen = {
      {"a.jpg", "yedeklendi", 10, "u1"}, {"a.jpg", "açtı", 5, ""}, {"b.jpg", "yedeklendi", 7, ""}};
  EXPECT_EQ(o.kayitlar()[0].detaylar, beklenen);
}

// Merges made where the entry is: what a listener was given stays as it was given, the
// duplicates stay out when merges alternate between two entries, and a run of a
// thousand deliveries into one entry keeps each once, in order.
TEST(IletisimLog, YerindeBirlesmeDinleyiciyeVerileniDegistirmez) {
  LogOrtami o;
  // QList shares its storage between copies until one is written to. Keeping the values the
  // listener gets therefore exposes a merge that edits shared entries without detaching them
  // first.
  QList<QList<IletisimLogKaydi>> verilenler;
  const Abonelik abone =
      o.log->kayitlar().dinle(qApp, [&](const QList<IletisimLogKaydi> &l) { verilenler.push_back(l); });
  auto detay = [](const QString &ad) { return ErisimDetay{ad, "yedeklendi", 1, ""}; };
  // The names of the details of the entry of `cihaz` in `l`.
  auto adlar = [](const QList<IletisimLogKaydi> &l, const QString &cihaz) {
    QStringList a;
    for (const IletisimLogKaydi &k : l)
      if (k.cihazAd == cihaz)
        for (const ErisimDetay &d : k.detaylar)
          a << d.ad;
    return a.join(',').toStdString();
  };
  auto ekle = [&](const QString &cihaz, QList<ErisimDetay> detaylar) {
    // One millisecond per call gives each addition a later date yet keeps it within 5 s of the
    // last one for the same device, so A and B each stay a single entry.
    o.ag.saat.ilerlet(1);
    o.ekle(cihaz, LogTur::yedekleme, LogYon::gonder, {.detaylar = std::move(detaylar)});
  };
  ekle("A", {detay("1.jpg")});
  ekle("B", {detay("x.jpg")});
  ekle("A", {detay("2.jpg"), detay("1.jpg")});
  ekle("B", {detay("x.jpg"), detay("y.jpg")});
  ekle("A", {detay("2.jpg"), detay("3.jpg"), detay("3.jpg")});
  ASSERT_EQ(verilenler.size(), 5);
  EXPECT_EQ(adlar(verilenler[0], "A"), "1.jpg");
  EXPECT_EQ(adlar(verilenler[2], "A"), "1.jpg,2.jpg");
  ASSERT_EQ(o.kayitlar().size(), 2);
  EXPECT_EQ(o.kayitlar()[0].cihazAd, "A");
  EXPECT_EQ(adlar(o.kayitlar(), "A"), "1.jpg,2.jpg,3.jpg");
  EXPECT_EQ(adlar(o.kayitlar(), "B"), "x.jpg,y.jpg");
  // Items are counted per addition, not per detail: three calls for A, each with the default of 1.
  EXPECT_EQ(o.kayitlar()[0].ogeSayisi, 3);

  std::string beklenen = adlar(o.kayitlar(), "A");
  for (int i = 0; i < 1000; ++i) {
    // Names run from belge0 to belge699, then i = 700 to 999 brings belge0 to belge299 again. The
    // entry ends with 3 + 700 names but 3 + 1000 items, as repeats still count as items.
    const QString ad = QStringLiteral("belge%1.doc").arg(i % 700);
    ekle("A", {detay(ad)});
    if (i < 700)
      beklenen += "," + ad.toStdString();
  }
  ASSERT_EQ(o.kayitlar().size(), 2);
  EXPECT_EQ(adlar(o.kayitlar(), "A"), beklenen);
  EXPECT_EQ(o.kayitlar()[0].ogeSayisi, 1003);
  EXPECT_EQ(adlar(verilenler[2], "A"), "1.jpg,2.jpg") << "a value once given is never changed after";
}

TEST(IletisimLog, SayaclarVeVarsayilanlar) {
  struct Durum {
    const char *ad;
    IletisimLogServisi::Ekleme e;
    QList<BaglantiTuru> ag;
    qint64 wifi, mobil;
  };
  // The record keeps its size in every row; sayacaYaz decides only whether the 500 bytes also
  // reach a counter, and the network type decides which one.
  const std::vector<Durum> durumlar = {
      {"varsayılanlar: 1 öğe, 0 bayt, sayaç yok", {}, {BaglantiTuru::wifi}, 0, 0},
      {"sayaca yazılmaz", {.boyut = 500, .sayacaYaz = false}, {BaglantiTuru::wifi}, 0, 0},
      {"Wi-Fi sayacı", {.boyut = 500}, {BaglantiTuru::wifi}, 500, 0},
      {"Ethernet de Wi-Fi sayılır", {.boyut = 500}, {BaglantiTuru::ethernet}, 500, 0},
      {"mobil sayaç", {.boyut = 500}, {BaglantiTuru::mobil}, 0, 500},
      {"bağlantı yok: mobil", {.boyut = 500}, {BaglantiTuru::yok}, 0, 500},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    LogOrtami o;
    o.ag.okuyucu->turler = d.ag;
    o.ekle("Telefon", LogTur::karsiErisim, LogYon::gonder, d.e);
    ASSERT_EQ(o.kayitlar().size(), 1);
    EXPECT_EQ(o.kayitlar()[0].ogeSayisi, d.e.ogeSayisi);
    EXPECT_EQ(o.kayitlar()[0].boyut, d.e.boyut);
    EXPECT_EQ(o.log->wifiBayt().deger(), d.wifi);
    EXPECT_EQ(o.log->mobilBayt().deger(), d.mobil);
  }
  LogOrtami o;
  // A negative amount is ignored: the Wi-Fi counter ends at 3, not at -2. The second argument
  // picks Wi-Fi when true and mobile when false.
  test::tamamla(o.log->baytEkle(-5, true));
  test::tamamla(o.log->baytEkle(7, false));
  test::tamamla(o.log->baytEkle(3, true));
  EXPECT_EQ(o.log->mobilBayt().deger(), 7);
  EXPECT_EQ(o.log->wifiBayt().deger(), 3);
}

TEST(IletisimLog, DosyaBicimiBaytBayt) {
  IletisimLogKaydi k = kayit("log5_0", 5, LogTur::meta, LogYon::gonder);
  k.cihazAd = "Ayşe \"tel\"";
  k.ogeSayisi = 0;
  IletisimLogKaydi d = kayit("log6_1", 6, LogTur::yedekleme, LogYon::indir);
  d.boyut = 12;
  d.dosyaTuru = "resim";
  d.detaylar = {{"a.jpg", "yedeklendi", 12, ""}, {"b.jpg", "açtı", 0, "0123456789abcdef0123456789abcdef"}};
  // The keys are not in alphabetical order, which is what QJsonObject would give, so the
  // comparison pins an order the service has to produce itself. Empty detaylar and u are left out,
  // but a b of 0 and an empty dosyaTuru are written.
  const QByteArray beklenen =
      R"({"mobilBayt":1,"wifiBayt":2,"kayitlar":[)"
      R"({"id":"log5_0","yon":1,"tur":4,"cihazAd":"Ayşe \"tel\"","ogeSayisi":0,"tarih":5,"boyut":0,"dosyaTuru":""},)"
      R"({"id":"log6_1","yon":0,"tur":0,"cihazAd":"KAVILO","ogeSayisi":1,"tarih":6,"boyut":12,"dosyaTuru":"resim",)"
      R"("detaylar":[{"d":"a.jpg","i":"yedeklendi","b":12},{"d":"b.jpg","i":"açtı","b":0,)"
      R"("u":"0123456789abcdef0123456789abcdef"}]}]})";
  EXPECT_EQ(IletisimLogServisi::dosyaMetni(1, 2, {k, d}), beklenen);
  // And back.
  const QJsonObject o = QJsonDocument::fromJson(beklenen).object();
  // Equality holds only if keys left out of the file are read as empty: no detaylar for k, no u
  // for the first detail of d.
  EXPECT_EQ(IletisimLogKaydi::fromJson(o["kayitlar"].toArray()[0].toObject()), k);
  EXPECT_EQ(IletisimLogKaydi::fromJson(o["kayitlar"].toArray()[1].toObject()), d);
}

TEST(IletisimLog, YuklemeTazelikSinirBozukKayitlar) {
  LogOrtami o;
  const qint64 simdi = o.ag.saat.simdiMs();
  QList<IletisimLogKaydi> l;
  for (int i = 0; i < 450; ++i) // fresh, oldest first in the file
    l << kayit(QString("t%1").arg(i), simdi - 3 * kGun + 1000 + i);
  l << kayit("tam3gun", simdi - 3 * kGun) << kayit("eski", simdi - 3 * kGun - 1000);
  QByteArray veri = IletisimLogServisi::dosyaMetni(10, 20, l);
  // Entries that fail alone: kind 14, direction 2, a negative index, a wrong type, a
  // bad detail, a date out of range, and an entry that is not an object.
  veri.chop(2);
  // The closing ]} of the text was cut off above so that these entries can be joined on, and the
  // last piece puts it back. T becomes the current time, so the entries that carry it are not
  // dropped for their age.
  QByteArray bozuklar = R"(,{"id":"tur14","tur":14,"tarih":T},{"id":"yon2","yon":2,"tarih":T},)"
                        R"({"id":"eksi","tur":-1,"tarih":T},{"id":"metin","ogeSayisi":"3","tarih":T},)"
                        R"({"id":"detay","detaylar":[{"d":5}],"tarih":T},{"id":"tarih","tarih":1e300},7,)"
                        R"({"id":"varsayilan","tarih":T}]})";
  // This replaces each capital T in the text, so ids and keys added above must not contain one.
  veri += bozuklar.replace("T", QByteArray::number(simdi));
  dosyaYaz(o.yol, veri);
  test::tamamla(o.log->yukle());
  EXPECT_EQ(o.log->mobilBayt().deger(), 10);
  EXPECT_EQ(o.log->wifiBayt().deger(), 20);
  ASSERT_EQ(o.kayitlar().size(), IletisimLogServisi::kEnCokKayit);
  EXPECT_EQ(o.kayitlar()[0].id, "varsayilan") << "newest first";
  EXPECT_EQ(o.kayitlar()[0].tur, LogTur::yedekleme);
  EXPECT_EQ(o.kayitlar()[0].yon, LogYon::indir);
  EXPECT_EQ(o.kayitlar()[1].id, "t449");
  // Of the 400 places varsayilan takes one and t449 down to t51 the other 399. tam3gun is lost
  // here to the limit, not to its age, hence the separate check further down.
  EXPECT_EQ(o.kayitlar().back().id, "t51");
  for (const auto &k : o.kayitlar())
    EXPECT_FALSE(QStringList({"tur14", "yon2", "eksi", "metin", "detay", "tarih", "eski"}).contains(k.id))
        << k.id.toStdString();

  // Exactly three days old is still fresh.
  LogOrtami p;
  dosyaYaz(p.yol, IletisimLogServisi::dosyaMetni(0, 0,
                                                 {kayit("tam3gun", p.ag.saat.simdiMs() - 3 * kGun),
                                                  kayit("eski", p.ag.saat.simdiMs() - 3 * kGun - 1000)}));
  test::tamamla(p.log->yukle());
  ASSERT_EQ(p.kayitlar().size(), 1);
  EXPECT_EQ(p.kayitlar()[0].id, "tam3gun");

  // A new record drops the records that aged past three days and keeps 400.
  p.ag.saat.ilerlet(1);
  // The step of 1 ms has made tam3gun one millisecond too old. It goes because ekle clears out
  // aged records itself, with no load in between.
  p.ekle("Telefon", LogTur::meta, LogYon::gonder);
  ASSERT_EQ(p.kayitlar().size(), 1);
  EXPECT_EQ(p.kayitlar()[0].cihazAd, "Telefon");
}

TEST(IletisimLog, BozukDosyaGunlugeYazilirUzerineYazilir) {
  LogOrtami o;
  test::LogYakalayici loglar;
  dosyaYaz(o.yol, R"({"mobilBayt":4,"kayitlar":{}})");
  test::tamamla(o.log->yukle());
  EXPECT_EQ(loglar.say("IletisimLog: yükle hata "), 1);
  EXPECT_EQ(o.log->mobilBayt().deger(), 4) << "what was read before the error stays";
  o.ekle("Telefon", LogTur::meta, LogYon::gonder);
  o.kaydet();
  QFile f(o.yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject j = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(j["mobilBayt"].toInteger(), 4);
  EXPECT_EQ(j["kayitlar"].toArray().size(), 1);
}

TEST(IletisimLog, YuklemeSirasindaEklenenKaybolmaz) {
  LogOrtami o;
  // Both dates are well over 5 s from now and from each other, so none of the three records can
  // merge and the expected count is exact.
  dosyaYaz(o.yol, IletisimLogServisi::dosyaMetni(
                      0, 0, {kayit("a", o.ag.saat.simdiMs() - 60'000), kayit("b", o.ag.saat.simdiMs() - 50'000)}));
  auto yukleme = o.log->yukle(); // still reading on its worker
  // The load may finish before or after this addition. In both orders it has to join what it read
  // to the list instead of replacing the list.
  auto ekleme = o.log->ekle("Telefon", LogTur::eslesme, LogYon::gonder);
  test::tamamla(std::move(ekleme));
  test::tamamla(std::move(yukleme));
  ASSERT_EQ(o.kayitlar().size(), 3);
  EXPECT_EQ(o.kayitlar()[0].tur, LogTur::eslesme);
}

TEST(IletisimLog, OnCagriBirYazimAtomikVeYalnizSahibe) {
  LogOrtami o;
  // An older file, readable by everybody, held open by a reader.
  dosyaYaz(o.yol, IletisimLogServisi::dosyaMetni(0, 0, {}));
  ASSERT_EQ(::chmod(o.yol.toUtf8().constData(), 0644), 0);
  // While this descriptor is open the old inode cannot be reused, which makes the inode comparison
  // below meaningful.
  const int eskiFd = ::open(o.yol.toUtf8().constData(), O_RDONLY);
  ASSERT_GE(eskiFd, 0);
  struct stat eski {};
  ASSERT_EQ(::fstat(eskiFd, &eski), 0);

  for (int i = 0; i < 10; ++i) {
    o.ekle(QString("Cihaz %1").arg(i), LogTur::karsiErisim, LogYon::gonder);
    o.ag.saat.ilerlet(150);
  }
  test::tamamla(o.log->yazimlarBitsin());
  EXPECT_EQ(o.log->yazimSayisi(), 0) << "nothing before 2 s of quiet";
  // 150 ms have already passed since the last addition, so this stops at 1999 ms, 1 ms short.
  // Since the first addition 3349 ms have gone by, which shows that each addition starts the wait
  // again.
  o.ag.saat.ilerlet(1999 - 150);
  EXPECT_EQ(o.log->yazimSayisi(), 0);
  o.kaydet();
  EXPECT_EQ(o.log->yazimSayisi(), 1);
  o.ag.saat.ilerlet(10'000);
  test::tamamla(o.log->yazimlarBitsin());
  EXPECT_EQ(o.log->yazimSayisi(), 1);

  // A new file took the old one's place: the reader still sees the old content whole.
  struct stat yeni {};
  ASSERT_EQ(::stat(o.yol.toUtf8().constData(), &yeni), 0);
  EXPECT_NE(yeni.st_ino, eski.st_ino);
  EXPECT_EQ(yeni.st_mode & 0777, 0600u);
  QFile eskiDosya;
  ASSERT_TRUE(eskiDosya.open(eskiFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
  EXPECT_EQ(eskiDosya.readAll(), IletisimLogServisi::dosyaMetni(0, 0, {}));
  QFile f(o.yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), IletisimLogServisi::dosyaMetni(0, 0, o.kayitlar()));
  // QDir::Hidden is needed to list a temporary file whose name starts with a dot.
  EXPECT_EQ(QDir(QFileInfo(o.yol).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"iletisim_loglari.json"})
      << "no temporary file left behind";
}

TEST(IletisimLog, YenileHemenYazarVeGeriOkur) {
  LogOrtami o;
  o.ekle("Telefon", LogTur::bizErisim, LogYon::indir, {.boyut = 3, .sayacaYaz = false});
  // Nothing has been saved yet, so the record exists only in memory. yenile has to write it before
  // reading the file, or the reading would lose it.
  test::tamamla(o.log->yenile());
  EXPECT_EQ(o.log->yazimSayisi(), 1);
  ASSERT_EQ(o.kayitlar().size(), 1);
  o.ag.saat.ilerlet(IletisimLogServisi::kKayitGecikmesiMs);
  test::tamamla(o.log->yazimlarBitsin());
  EXPECT_EQ(o.log->yazimSayisi(), 1) << "the pending save was cancelled";
}

TEST(IletisimLog, YenileYetmisIkiSaatVeDortYuzKayit) {
  {
    // Exactly 72 h old survives a refresh, a second older does not; the counters come
    // from the file.
    LogOrtami o;
    const qint64 simdi = o.ag.saat.simdiMs();
    dosyaYaz(o.yol, IletisimLogServisi::dosyaMetni(5, 7,
                                                   {kayit("tam", simdi - IletisimLogServisi::kTazelikMs),
                                                    kayit("eski", simdi - IletisimLogServisi::kTazelikMs - 1000)}));
    // No addition is waiting here, so yenile takes over what the file holds instead of first
    // writing its own empty list over it.
    test::tamamla(o.log->yenile());
    ASSERT_EQ(o.kayitlar().size(), 1);
    EXPECT_EQ(o.kayitlar().front().id, "tam");
    EXPECT_EQ(o.log->mobilBayt().deger(), 5);
    EXPECT_EQ(o.log->wifiBayt().deger(), 7);
    o.ag.saat.ilerlet(1000);
    test::tamamla(o.log->yenile());
    EXPECT_TRUE(o.kayitlar().isEmpty());
  }
  {
    // 401 fresh records: the newest 400, newest first.
    LogOrtami o;
    const qint64 simdi = o.ag.saat.simdiMs();
    QList<IletisimLogKaydi> l;
    // The file runs oldest first, from k400 to k0, so the load has to reorder before it cuts: k400
    // goes and k399 becomes the last.
    for (int i = 400; i >= 0; --i)
      l << kayit(QStringLiteral("k%1").arg(i), simdi - i * 1000);
    dosyaYaz(o.yol, IletisimLogServisi::dosyaMetni(0, 0, l));
    test::tamamla(o.log->yenile());
    ASSERT_EQ(o.kayitlar().size(), IletisimLogServisi::kEnCokKayit);
    EXPECT_EQ(o.kayitlar().front().id, "k0");
    EXPECT_EQ(o.kayitlar().back().id, "k399");
  }
}

TEST(IletisimLog, DizinEtkinligiYerelKayitOlur) {
  LogOrtami o;
  // These calls are not awaited, hence the polling below. The kind arrives as text: onizleme maps
  // to a LogTur, while bilinmeyen has no match and adds no record.
  o.log->indeksEtkinligiEkle(IndeksEtkinligi{"onizleme", 12, {{"jpg: 12", "ort. 4 ms", 0, {}}}});
  o.log->indeksEtkinligiEkle(IndeksEtkinligi{"bilinmeyen", 1, {}});
  ASSERT_TRUE(test::bekleKadar([&] { return o.kayitlar().size() == 1; }));
  const IletisimLogKaydi &k = o.kayitlar()[0];
  EXPECT_EQ(k.cihazAd, kYerelCihazAdi);
  EXPECT_EQ(k.tur, LogTur::onizleme);
  EXPECT_EQ(k.yon, LogYon::gonder);
  EXPECT_EQ(k.ogeSayisi, 12);
  EXPECT_EQ(k.detaylar, (QList<ErisimDetay>{{"jpg: 12", "ort. 4 ms", 0, ""}}));
}

// A record added just before the program quits reaches the file: on the application's
// quit, and when the service goes; a write still running on the worker never puts an
// older state over the newer one.
TEST(IletisimLog, CikarkenBekleyenKayitYazilir) {
  enum class Cikis {
    uygulama,
    yikici
  };
  for (const Cikis cikis : {Cikis::uygulama, Cikis::yikici}) {
    for (const bool yazimSuruyor : {false, true}) {
      SCOPED_TRACE(testing::Message() << "uygulama=" << (cikis == Cikis::uygulama) << " suruyor=" << yazimSuruyor);
      LogOrtami o;
      test::tamamla(o.log->yukle());
      o.ekle("Telefon", LogTur::eslesme, LogYon::gonder);
      // The clock moves but nobody waits, so the write holding only the Telefon record can still
      // be running when the Tablet record comes in.
      if (yazimSuruyor)
        o.ag.saat.ilerlet(IletisimLogServisi::kKayitGecikmesiMs); // its write starts on the worker
      o.ekle("Tablet", LogTur::karsiErisim, LogYon::gonder);
      const QByteArray beklenen = IletisimLogServisi::dosyaMetni(0, 0, o.kayitlar());
      ASSERT_EQ(o.kayitlar().size(), 2);
      if (cikis == Cikis::uygulama) {
        // quit does nothing before the event loop runs, so it is queued and exec picks it up.
        // aboutToQuit is emitted as exec ends.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec(); // its end announces the quit
      } else {
        o.log.reset();
      }
      // With the service gone there is nothing to wait on. Events are processed for a while
      // instead, so that a late write with the older state would land and be caught by the
      // comparison.
      if (o.log)
        test::tamamla(o.log->yazimlarBitsin());
      else
        test::olaylariIsle(200);
      QFile f(o.yol);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), beklenen);
      if (o.log) {
        // Nothing is left to write: the pending save was the one just done.
        const int yazim = o.log->yazimSayisi();
        o.ag.saat.ilerlet(IletisimLogServisi::kKayitGecikmesiMs);
        test::tamamla(o.log->yazimlarBitsin());
        EXPECT_EQ(o.log->yazimSayisi(), yazim);
        o.log.reset();
      }
    }
  }
}
