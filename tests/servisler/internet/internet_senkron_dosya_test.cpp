// Files, thumbnails, medium images and the backup pull between two internet sync
// services with databases of their own, over in-memory connections and relay, on a
// SahteSaat: whole files of the sizes around a piece, refusals, the time limits, short,
// long and stalled answers, the backup pull into the target folders with its free names,
// and the thumbnails and the medium image with their access-log rows.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/saat.h"
#include "destek/dusmanca_adlar.h"
#include "destek/internet_ikilisi.h"
#include "destek/test_ortami.h"
#include "indeks/icerik_imzasi.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_yardim.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan/thumbnail_arsivi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"
#include "widgets/thumbnail/uzak_thumbnail_kaynagi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");
const QString &kToken = kInternetTokeni;

template <typename T>
QCoro::Task<void> saklaDosya(QCoro::Task<T> t, std::optional<T> *cikti) {
  T v = co_await std::move(t);
  cikti->emplace(std::move(v));
}

struct DosyaSaati {
  SahteSaat saat{1'750'000'000'000};
  SaatKapsami kapsam{saat};
};

QByteArray icerik(qint64 n, char tohum) {
  QByteArray b(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i)
    b[i] = char((i * 31 + tohum) & 0xff);
  return b;
}

void yaz(const QString &yol, const QByteArray &b) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

// Every entry under `kok` with its content's digest, the subtrees in `haric` left out.
QStringList agacDokumu(const QString &kok, const QStringList &haric) {
  QStringList l;
  QDirIterator it(kok, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString yol = it.next();
    if (std::any_of(haric.begin(), haric.end(), [&](const QString &h) { return yol == h || yol.startsWith(h + u'/'); }))
      continue;
    const QFileInfo b(yol);
    l << yol + u' ' +
             (b.isFile() && !b.isSymLink() ? QString::fromLatin1(QCryptographicHash::hash(oku(yol), QCryptographicHash::Sha256).toHex())
                                           : QStringLiteral("-"));
  }
  l.sort();
  return l;
}

// Temporaries of downloads left anywhere under `kok`.
int geciciSayisi(const QString &kok) {
  int n = 0;
  QDirIterator it(kok, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    n += indirmeGeciciMi(it.fileName()) ? 1 : 0;
  }
  return n;
}

struct Ag : DosyaSaati, InternetAgi {
  // A and B with each other's rows (layer `katman`, A's setting for B `izin`), automatic
  // backup both ways for the folders.
  void cift(qint64 katman = 0, const QString &izin = QStringLiteral("tumu")) {
    ekle(A);
    ekle(B);
    satir(A, B, katman, izin, false, QStringLiteral("Cihaz B"));
    satir(B, A, katman, QStringLiteral("tumu"), false, QStringLiteral("Cihaz A"));
    otomatik(A, B);
    otomatik(B, A);
  }
  // x's settings for y: every active folder backed up both ways.
  void otomatik(const QString &x, const QString &y) {
    tamamla(db(x).cihazlar().senkronAyarlariTemizle(y));
    for (const Klasor &k : tamamla(db(x).klasorler().aktifKlasorler())) {
      auto a = SenkronAyarlariCompanion::insert(y);
      a.klasorId = std::optional<qint64>(k.id);
      a.izinTuru = QStringLiteral("tumu");
      a.senkronTuru = QStringLiteral("cift_yonlu");
      a.otomatikYedek = true;
      tamamla(db(x).cihazlar().senkronAyariKaydet(a));
    }
  }
  // Runs `t` to its end, moving the clock on by `adimMs` whenever it waits.
  template <typename T>
  T bitir(QCoro::Task<T> t, qint64 adimMs = 1000, int adimlar = 600) {
    std::optional<T> sonuc;
    auto g = saklaDosya(std::move(t), &sonuc);
    for (int i = 0; i < adimlar && !sonuc; ++i)
      if (!bekleKadar([&] { return sonuc.has_value(); }, 200))
        saat.ilerlet(adimMs);
    EXPECT_TRUE(sonuc.has_value());
    return sonuc ? std::move(*sonuc) : T{};
  }
  // A file of A in its folder `klasor` (F when empty) with its row; its key.
  QString dosya(const QString &ad, const QByteArray &b, const QString &klasor = {}, const QString &tur = {}) {
    const QString k = klasor.isEmpty() ? aygitlar[A].klasor : klasor;
    const QString yol = k + u'/' + ad;
    yaz(yol, b);
    const QString uuid = OgeSorgulari::yerelUuidAdayi(yol, 0);
    auto c = OgelerCompanion::insert(uuid, k, ad, tur.isEmpty() ? QStringLiteral("resim") : tur,
                                     QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(sayac++), saat.simdi());
    c.cihazId = QString();
    c.goreliYol = ad;
    c.boyut = b.size();
    c.icerikImzasi = IcerikImzasi::hesaplaEszamanli(yol).value_or(QString());
    tamamla(db(A).ogeler().ogeKaydet(c));
    return uuid;
  }
  // Another active folder of A.
  QString klasorEkle(const QString &yol) {
    QDir().mkpath(yol);
    auto k = KlasorlerCompanion::insert(yol);
    k.aktif = true;
    tamamla(db(A).klasorler().klasorEkle(k));
    return yol;
  }
  QString indirilen(const QString &ad) { return ev.yol() + QStringLiteral("/indir/") + ad; }
  int sayac = 0;
};

} // namespace

// The piece cutter: pieces of at most 64 KiB; a piece starting "MPV2" sends its first
// byte alone, so no plain piece looks tagged.
TEST(InternetSenkronDosya, ParcaKesici) {
  QByteArray mpv0 = icerik(70'000, 1);
  mpv0.replace(0, 4, "MPV2");
  QByteArray mpv64 = icerik(70'000, 2);
  mpv64.replace(65'536, 4, "MPV2");
  struct Durum {
    const char *ad;
    QByteArray blok;
    std::vector<qsizetype> uzunluklar;
  } const durumlar[] = {
      {"0", {}, {}},
      {"1", icerik(1, 3), {1}},
      {"65535", icerik(65'535, 4), {65'535}},
      {"65536", icerik(65'536, 5), {65'536}},
      {"65537", icerik(65'537, 6), {65'536, 1}},
      {"MPV2 at 0", mpv0, {1, 65'536, 70'000 - 65'537}},
      {"MPV2 at 65536", mpv64, {65'536, 1, 70'000 - 65'537}},
      {"MPV2 short", QByteArray("MPV2abc"), {7}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::vector<qsizetype> l;
    QByteArray birlesik;
    for (const auto &[bas, n] : internet_mesaj::veriParcalari(d.blok, 65'536)) {
      l.push_back(n);
      const QByteArray p = d.blok.sliced(bas, n);
      EXPECT_FALSE(p.size() >= 8 && p.startsWith("MPV2"));
      birlesik += p;
    }
    EXPECT_EQ(l, d.uzunluklar);
    EXPECT_EQ(birlesik, d.blok);
  }
}

// Whole files of the sizes around a piece and with the tagged header inside land byte
// for byte; a taken name is never replaced (the next free name); a key without a row and
// a refused item give false at once, the refusal with its access-log row.
TEST(InternetSenkronDosya, TamDosyalarVeRetler) {
  Ag ag;
  ag.cift(1);
  QByteArray mpv = icerik(70'000, 9);
  mpv.replace(65'536, 4, "MPV2");
  QByteArray mpv0 = icerik(70'000, 8);
  mpv0.replace(0, 4, "MPV2");
  const std::vector<std::pair<QString, QByteArray>> dosyalar = {
      {QStringLiteral("bos.bin"), {}},
      {QStringLiteral("bir.bin"), icerik(1, 1)},
      {QStringLiteral("p1.bin"), icerik(65'535, 2)},
      {QStringLiteral("p2.bin"), icerik(65'536, 3)},
      {QStringLiteral("p3.bin"), icerik(65'537, 4)},
      {QStringLiteral("mpv.bin"), mpv},
      {QStringLiteral("mpv0.bin"), mpv0},
      {QStringLiteral("buyuk.bin"), icerik(3 * 1024 * 1024 + 17, 5)},
  };
  for (const auto &[ad, b] : dosyalar) {
    SCOPED_TRACE(ad.toStdString());
    const QString uuid = ag.dosya(ad, b);
    const std::optional<QString> yol = ag.bitir(ag.s(B).dosyaIndirYol(A, kToken, uuid, ag.indirilen(ad)));
    ASSERT_TRUE(yol);
    EXPECT_EQ(*yol, ag.indirilen(ad));
    EXPECT_EQ(oku(*yol), b);
  }
  // Again into the same names: the files there stay, the copies take free names.
  const QString p3 = ag.dosya(QStringLiteral("p4.bin"), icerik(10, 7));
  yaz(ag.indirilen(QStringLiteral("p4.bin")), "kullanicinin");
  const std::optional<QString> ikinci = ag.bitir(ag.s(B).dosyaIndirYol(A, kToken, p3, ag.indirilen(QStringLiteral("p4.bin"))));
  ASSERT_TRUE(ikinci);
  EXPECT_EQ(*ikinci, ag.indirilen(QStringLiteral("p4 (2).bin")));
  EXPECT_EQ(oku(ag.indirilen(QStringLiteral("p4.bin"))), "kullanicinin");
  EXPECT_EQ(geciciSayisi(ag.ev.yol()), 0);

  // No row: dosya_yok, false without waiting for a limit.
  const qint64 once = ag.saat.simdiMs();
  EXPECT_FALSE(ag.bitir(ag.s(B).dosyaIndir(A, kToken, QString(32, u'e'), ag.indirilen(QStringLiteral("x")))));
  EXPECT_LT(ag.saat.simdiMs() - once, 5000);

  // A family device without permission: refused, with the "sınırlandırıldı" row.
  ag.satir(A, B, 1, QStringLiteral("yok"));
  const QString gizli = ag.dosya(QStringLiteral("gizli.bin"), icerik(100, 1));
  LogYakalayici log;
  EXPECT_FALSE(ag.bitir(ag.s(B).dosyaIndir(A, kToken, gizli, ag.indirilen(QStringLiteral("gizli.bin")))));
  EXPECT_FALSE(QFileInfo::exists(ag.indirilen(QStringLiteral("gizli.bin"))));
  ASSERT_FALSE(ag.aygitlar[A].erisimler.empty());
  const auto &e = ag.aygitlar[A].erisimler.back();
  ASSERT_EQ(e.detaylar.size(), 1);
  EXPECT_EQ(e.detaylar[0].bilgi, u"sınırlandırıldı");
  EXPECT_EQ(e.detaylar[0].ad, u"gizli.bin");
  EXPECT_EQ(log.say(QStringLiteral("tam dosya reddedildi")), 1);
}

// The limits on the clock and the answers that do not match their announcement: more
// bytes than announced fail at once and cancel the sender, fewer fail at the end, a file
// whose read ends short on the owner fails at once (the owner sends "iptal"), a stall
// fails after the idle limit (20 s here, not before), no answer after 120 s, and a
// transfer that keeps flowing is not cut at 120 s. Nothing is left behind.
TEST(InternetSenkronDosya, SinirlarVeBozukYanitlar) {
  Ag ag;
  ag.cift();
  struct Durum {
    const char *kip;
    std::optional<qint64> bostaMs;
    bool basarili;
    qint64 enAzMs, enCokMs; // how long it took on the clock
  } const durumlar[] = {
      {"fazla", std::nullopt, false, 0, 5'000},
      {"kisa", std::nullopt, false, 0, 5'000},
      {"kisalan", std::nullopt, false, 0, 5'000},
      {"dur", 20'000, false, 20'000, 23'000},
      {"sessiz", std::nullopt, false, 120'000, 126'000},
      {"yavas", 20'000, true, 200'000, 215'000},
  };
  int i = 0;
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.kip);
    const QString ad = QStringLiteral("d%1.bin").arg(i++);
    const QString uuid = ag.dosya(ad, icerik(200'000, char(i)));
    ag.s(A).siradakiDosyaYanitiAyarla(uuid, QString::fromLatin1(d.kip));
    InternetSenkronServisi::DosyaIndirSecenekleri s;
    s.zamanAsimiMs = d.bostaMs;
    LogYakalayici log;
    const qint64 bas = ag.saat.simdiMs();
    // The slow sender (10 s per byte) and the silent one move the clock by 5 s steps.
    const qint64 adim = QByteArray(d.kip) == "yavas" || QByteArray(d.kip) == "sessiz" ? 5000 : 1000;
    const bool sonuc = ag.bitir(ag.s(B).dosyaIndir(A, kToken, uuid, ag.indirilen(ad), s), adim);
    const qint64 sure = ag.saat.simdiMs() - bas;
    EXPECT_EQ(sonuc, d.basarili);
    EXPECT_GE(sure, d.enAzMs);
    EXPECT_LE(sure, d.enCokMs);
    EXPECT_EQ(QFileInfo::exists(ag.indirilen(ad)), d.basarili);
    EXPECT_EQ(geciciSayisi(ag.ev.yol()), 0);
    if (QByteArray(d.kip) == "fazla" || QByteArray(d.kip) == "dur") {
      EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("akış iptali alındı")) == 1; }));
    }
    if (QByteArray(d.kip) == "kisalan") {
      EXPECT_EQ(log.say(QStringLiteral("dosya okunamadı ya da kısaldı")), 1);
      EXPECT_EQ(log.say(QStringLiteral("dosya gönderildi")), 0);
    }
    // Let a channel held back for a given-up transfer come back or close.
    for (int k = 0; k < 35; ++k) {
      ag.saat.ilerlet(1000);
      bekleKadar([] { return false; }, 5);
    }
  }
  // The channels still serve.
  const QString son = ag.dosya(QStringLiteral("son.bin"), icerik(1000, 3));
  EXPECT_TRUE(ag.bitir(ag.s(B).dosyaIndir(A, kToken, son, ag.indirilen(QStringLiteral("son.bin")))));
}

// The backup pull of an own device: every copy equal to its source in the target
// folders, with its row (backing device, source key, the date as modification time); two
// "Camera" folders and a user's file at a target name keep every file; the second pass
// downloads nothing.
TEST(InternetSenkronDosya, YedekCekme) {
  Ag ag;
  ag.ekle(A);
  ag.ekle(B);
  const QString kameraX = ag.klasorEkle(ag.ev.yol() + QStringLiteral("/A/X/Camera"));
  const QString kameraY = ag.klasorEkle(ag.ev.yol() + QStringLiteral("/A/Y/Camera"));
  ag.satir(A, B, 0, QStringLiteral("tumu"), false, QStringLiteral("Cihaz B"));
  ag.satir(B, A, 0, QStringLiteral("tumu"), false, QStringLiteral("Cihaz A"));
  ag.otomatik(A, B);
  ag.otomatik(B, A);
  std::map<QString, QByteArray> kaynak; // key → bytes
  QStringList eskidenYeniye;            // the keys in the order of their dates
  for (int i = 0; i < 20; ++i) {
    const QByteArray b = icerik(5000 + i * 100, char(i));
    const QString uuid = ag.dosya(QStringLiteral("foto%1.jpg").arg(i), b);
    kaynak[uuid] = b;
    eskidenYeniye << uuid;
  }
  QByteArray mpv = icerik(100'000, 7);
  mpv.replace(65'536, 4, "MPV2");
  kaynak[ag.dosya(QStringLiteral("mpv.bin"), mpv)] = mpv;
  kaynak[ag.dosya(QStringLiteral("bos.txt"), {})] = {};
  kaynak[ag.dosya(QStringLiteral("IMG_1.jpg"), icerik(3000, 1), kameraX)] = icerik(3000, 1);
  kaynak[ag.dosya(QStringLiteral("IMG_1.jpg"), icerik(3100, 2), kameraY)] = icerik(3100, 2);
  kaynak[ag.dosya(QStringLiteral("kullanici.jpg"), icerik(4000, 3))] = icerik(4000, 3);

  const QString kok = ag.ev.yol() + QStringLiteral("/eslesme");
  const QString fKlasoru = kok + QStringLiteral("/Cihaz A/F");
  yaz(fKlasoru + QStringLiteral("/kullanici.jpg"), "benim dosyam");
  // What a killed pass left: gone after the next one.
  yaz(fKlasoru + QStringLiteral("/.yarim.jpg.kavilo-indir"), "yarım");
  yaz(kok + QStringLiteral("/Cihaz A/Camera/.IMG_1.jpg.kavilo-indir"), "yarım");

  LogYakalayici log;
  const qint64 n = ag.bitir(ag.s(B).cihazdanYedekle(A, kToken, QStringLiteral("Cihaz A"), kok));
  EXPECT_EQ(n, qint64(kaynak.size()));
  EXPECT_EQ(oku(fKlasoru + QStringLiteral("/kullanici.jpg")), "benim dosyam");
  // Newest first: the few files in flight at once may reach A a place apart, no more.
  QStringList istenen;
  for (const QString &satir : log.satirlar)
    if (const qsizetype i = satir.indexOf(QStringLiteral("dosya_istek aldı (uuid=")); i >= 0)
      istenen << satir.mid(i + 23, 32);
  QStringList fotolar;
  for (const QString &u : istenen)
    if (eskidenYeniye.contains(u))
      fotolar << u;
  ASSERT_EQ(fotolar.size(), eskidenYeniye.size());
  for (qsizetype i = 0; i < fotolar.size(); ++i)
    EXPECT_LT(std::abs(eskidenYeniye.size() - 1 - eskidenYeniye.indexOf(fotolar[i]) - i), 3) << i;
  EXPECT_EQ(oku(kok + QStringLiteral("/Cihaz A/Camera/IMG_1.jpg")).size() +
                oku(kok + QStringLiteral("/Cihaz A/Camera/IMG_1 (2).jpg")).size(),
            3000 + 3100);
  EXPECT_EQ(geciciSayisi(kok), 0);

  // Every row of a copy names a file equal to its source, dated as the item.
  const std::vector<Oge> kopyalar = tamamla(ag.db(B).ogeler().yedeklenmisOgeler(A));
  std::map<QString, Oge> uzak;
  for (const Oge &o : tamamla(ag.db(B).ogeler().uzakCihazOgeleri(A)))
    uzak[o.uuid] = o;
  int eslesen = 0;
  for (const Oge &k : kopyalar) {
    SCOPED_TRACE(k.dosyaAdi.toStdString());
    EXPECT_EQ(k.yedekleyenCihazId, A);
    ASSERT_TRUE(kaynak.count(k.kaynakUuid));
    const QString yol = k.klasorYolu + u'/' + k.goreliYol;
    EXPECT_EQ(QCryptographicHash::hash(oku(yol), QCryptographicHash::Sha256),
              QCryptographicHash::hash(kaynak[k.kaynakUuid], QCryptographicHash::Sha256));
    EXPECT_EQ(QFileInfo(yol).lastModified(), uzak[k.kaynakUuid].tarih);
    ++eslesen;
  }
  EXPECT_EQ(eslesen, int(kaynak.size()));
  EXPECT_EQ(ag.aygitlar[A].erisimler.back().detaylar[0].bilgi, u"yedeklendi");

  // A second pass finds everything in place.
  EXPECT_EQ(ag.bitir(ag.s(B).cihazdanYedekle(A, kToken, QStringLiteral("Cihaz A"), kok)), 0);
  // Copies a crash left in place without their rows: the next pass records them, as they
  // were, and asks A for none of them.
  tamamla(ag.db(B).calistir([](vt::SqlBaglantisi &b) {
    return b.calistir("DELETE FROM ogeler WHERE cihaz_id = '' AND dosya_adi LIKE 'foto%'", {}, {"ogeler"});
  }));
  ASSERT_EQ(tamamla(ag.db(B).ogeler().yedeklenmisOgeler(A)).size(), kopyalar.size() - 20);
  {
    LogYakalayici log2;
    EXPECT_EQ(ag.bitir(ag.s(B).cihazdanYedekle(A, kToken, QStringLiteral("Cihaz A"), kok)), 0);
    for (const QString &satir : log2.satirlar)
      EXPECT_FALSE(satir.contains(QStringLiteral("dosya_istek aldı"))) << satir.toStdString();
  }
  std::map<QString, Oge> yeniden;
  for (const Oge &k : tamamla(ag.db(B).ogeler().yedeklenmisOgeler(A)))
    yeniden[k.kaynakUuid] = k;
  ASSERT_EQ(yeniden.size(), kopyalar.size());
  for (const Oge &k : kopyalar) {
    SCOPED_TRACE(k.dosyaAdi.toStdString());
    ASSERT_TRUE(yeniden.count(k.kaynakUuid));
    EXPECT_EQ(yeniden[k.kaynakUuid].klasorYolu + u'/' + yeniden[k.kaynakUuid].goreliYol,
              k.klasorYolu + u'/' + k.goreliYol);
    EXPECT_EQ(yeniden[k.kaynakUuid].yedekleyenCihazId, A);
  }
  // An empty root asks nothing.
  EXPECT_EQ(ag.bitir(ag.s(B).cihazdanYedekle(A, kToken, QStringLiteral("Cihaz A"), QString())), 0);
}

// A stop mid-file: the download is cancelled, the sender logs it and sends no end, and
// nothing lands; the pass stops there.
TEST(InternetSenkronDosya, YedekDurdurma) {
  Ag ag;
  ag.cift();
  const QString uuid = ag.dosya(QStringLiteral("yavas.bin"), icerik(50'000, 1));
  ag.s(A).siradakiDosyaYanitiAyarla(uuid, QStringLiteral("yavas"));
  const QString kok = ag.ev.yol() + QStringLiteral("/eslesme");
  bool dur = false;
  InternetSenkronServisi::YedekSecenekleri s;
  s.iptalMi = [&dur, &ag, bas = ag.saat.simdiMs()] {
    dur = dur || ag.saat.simdiMs() - bas > 30'000;
    return dur;
  };
  LogYakalayici log;
  EXPECT_EQ(ag.bitir(ag.s(B).cihazdanYedekle(A, kToken, QStringLiteral("Cihaz A"), kok, s)), 0);
  EXPECT_TRUE(dur);
  EXPECT_FALSE(QFileInfo::exists(kok + QStringLiteral("/Cihaz A/F/yavas.bin")));
  EXPECT_EQ(geciciSayisi(kok), 0);
  EXPECT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("akış iptali alındı")) == 1; }));
}

// A stop between small files, while several are in flight: the files that landed all
// have their rows by the time the pass returns (and it counts exactly them), the rest
// never landed, and no temporary stays.
TEST(InternetSenkronDosya, YedekArasindaDurdurma) {
  Ag ag;
  ag.cift();
  for (int i = 0; i < 30; ++i)
    ag.dosya(QStringLiteral("k%1.bin").arg(i), icerik(2000 + i, char(i)));
  const QString kok = ag.ev.yol() + QStringLiteral("/eslesme");
  qint64 biten = 0;
  InternetSenkronServisi::YedekSecenekleri s;
  s.ilerleme = [&biten](qint64 tamam, qint64) { biten = tamam; };
  s.iptalMi = [&biten] { return biten >= 7; };
  const qint64 n = ag.bitir(ag.s(B).cihazdanYedekle(A, kToken, QStringLiteral("Cihaz A"), kok, s));
  EXPECT_GE(n, 7);
  EXPECT_LT(n, 30);
  QStringList satirli; // the local rows of copies (the peer's own rows carry A too)
  for (const Oge &k : tamamla(ag.db(B).ogeler().yedeklenmisOgeler(A)))
    if (k.cihazId.isEmpty())
      satirli << k.klasorYolu + u'/' + k.goreliYol;
  QStringList diskte;
  QDirIterator it(kok + QStringLiteral("/Cihaz A/F"), QDir::Files | QDir::Hidden);
  while (it.hasNext())
    diskte << it.next();
  satirli.sort();
  diskte.sort();
  EXPECT_EQ(diskte.join(u'\n').toStdString(), satirli.join(u'\n').toStdString());
  EXPECT_EQ(qint64(satirli.size()), n);
  // Newest first: the newest files are the ones that landed.
  for (qint64 i = 30 - n; i < 30; ++i)
    EXPECT_TRUE(satirli.contains(kok + QStringLiteral("/Cihaz A/F/k%1.bin").arg(i))) << i;
  EXPECT_EQ(geciciSayisi(kok), 0);
}

// The sender's wait for an empty queue before dosya_eof, when the library's report of
// the emptied queue never comes (the first read after the sends still counts them): the
// end still follows within a few steps, not after the wait's whole 5 s limit.
// The owner keeps the asker's row and permissions between requests: a change of the
// folder, of its setting for the asker or of the asker's row, made after a file was
// served, holds for the very next request; undone, the next one is served again.
TEST(InternetSenkronDosya, IzinDegisikligiSonrakiIstekteGecerli) {
  struct Durum {
    const char *ad;
    qint64 katman;                              // of B on A
    std::function<void(Ag &)> degistir, geriAl; // no geriAl: not tried again
    bool yanitsiz;                              // refused without an answer (120 s limit)
  };
  auto ayar = [](Ag &ag, const QString &izin) {
    tamamla(ag.db(A).cihazlar().senkronAyarlariTemizle(B));
    auto a = SenkronAyarlariCompanion::insert(B);
    a.klasorId = std::optional<qint64>(tamamla(ag.db(A).klasorler().aktifKlasorler()).front().id);
    a.izinTuru = izin;
    tamamla(ag.db(A).cihazlar().senkronAyariKaydet(a));
  };
  auto klasorAktif = [](Ag &ag, bool aktif) {
    auto k = KlasorlerCompanion::insert(ag.aygitlar[A].klasor);
    k.aktif = aktif;
    tamamla(ag.db(A).klasorler().klasorEkle(k));
  };
  const Durum durumlar[] = {
      {"own device, folder no longer watched", 0, [&](Ag &ag) { klasorAktif(ag, false); },
       [&](Ag &ag) { klasorAktif(ag, true); }, false},
      {"family, folder no longer watched", 1, [&](Ag &ag) { klasorAktif(ag, false); },
       [&](Ag &ag) { klasorAktif(ag, true); }, false},
      {"family, setting now yok", 1, [&](Ag &ag) { ayar(ag, QStringLiteral("yok")); },
       [&](Ag &ag) { ayar(ag, QStringLiteral("tumu")); }, false},
      {"own device, pairing broken", 0, [](Ag &ag) { ag.satir(A, B, 0, QStringLiteral("tumu"), true); }, {}, true},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    Ag ag;
    ag.cift(d.katman);
    const QString ilk = ag.dosya(QStringLiteral("ilk.bin"), icerik(100, 1));
    const QString ikinci = ag.dosya(QStringLiteral("ikinci.bin"), icerik(100, 2));
    ASSERT_TRUE(ag.bitir(ag.s(B).dosyaIndir(A, kToken, ilk, ag.indirilen(QStringLiteral("ilk.bin")))));
    d.degistir(ag);
    const qint64 once = ag.saat.simdiMs();
    EXPECT_FALSE(ag.bitir(ag.s(B).dosyaIndir(A, kToken, ikinci, ag.indirilen(QStringLiteral("ikinci.bin"))), 10'000));
    EXPECT_FALSE(QFileInfo::exists(ag.indirilen(QStringLiteral("ikinci.bin"))));
    if (!d.yanitsiz) {
      EXPECT_LT(ag.saat.simdiMs() - once, 5000) << "refused by dosya_yok, not by a limit";
    }
    if (!d.geriAl)
      continue;
    d.geriAl(ag);
    const std::optional<QString> yol =
        ag.bitir(ag.s(B).dosyaIndirYol(A, kToken, ikinci, ag.indirilen(QStringLiteral("ikinci.bin"))));
    ASSERT_TRUE(yol);
    EXPECT_EQ(oku(*yol), icerik(100, 2));
  }
}

TEST(InternetSenkronDosya, BosalmaRaporuGelmeseDeSonGecikmez) {
  Ag ag;
  ag.cift();
  const QByteArray b = icerik(20'480, 5);
  const QString uuid = ag.dosya(QStringLiteral("k.bin"), b);
  ag.f.gecikenTampon = true;
  QElapsedTimer t;
  t.start();
  const std::optional<QString> yol =
      ag.bitir(ag.s(B).dosyaIndirYol(A, kToken, uuid, ag.indirilen(QStringLiteral("k.bin"))));
  ASSERT_TRUE(yol.has_value());
  EXPECT_EQ(oku(*yol), b);
  EXPECT_LT(t.elapsed(), 2500) << "the end waited out the drain's limit";
}

// Thumbnails: one alone, a batch of 50 in one archive, an unknown key answered at once,
// and one too large for a message refused; the medium image with its access-log row
// once within 300 s.
TEST(InternetSenkronDosya, ThumbnailVeOrta) {
  Ag ag;
  ag.ortaUret = [](QString yol, QString) -> QCoro::Task<QString> { co_return yol; };
  ag.cift();
  const QString thumbs = klasorler::destek() + QStringLiteral("/thumbs/yerel");
  QStringList anahtarlar;
  for (int i = 0; i < 51; ++i) {
    const QString uuid = ag.dosya(QStringLiteral("t%1.jpg").arg(i), icerik(100, char(i)));
    const QString t = thumbs + QStringLiteral("/t%1.jpg").arg(i);
    yaz(t, icerik(i == 50 ? 70'000 : 2000 + i, char(i)));
    OgeSorgulari::OgeAlanlari a;
    a.thumbnailYolu = t;
    tamamla(ag.db(A).ogeler().ogeGuncelle(uuid, a));
    anahtarlar << uuid;
  }
  ag.bitir(ag.s(B).yeniOgeleriCek(A, kToken, true));
  const QString uzak = uzakThumbnailKlasoru();
  EXPECT_TRUE(ag.bitir(ag.s(B).thumbnailIndir(A, kToken, anahtarlar[0])));
  EXPECT_EQ(oku(uzak + u'/' + anahtarlar[0] + QStringLiteral(".jpg")), icerik(2000, 0));
  const qint64 bas = ag.saat.simdiMs();
  EXPECT_FALSE(ag.bitir(ag.s(B).thumbnailIndir(A, kToken, QString(32, u'd'))));
  EXPECT_FALSE(ag.bitir(ag.s(B).thumbnailIndir(A, kToken, anahtarlar[50])));
  EXPECT_LT(ag.saat.simdiMs() - bas, 5000);

  const QStringList elli = anahtarlar.mid(1, 50) << QString(32, u'd');
  EXPECT_EQ(ag.bitir(ag.s(B).thumbnailleriTopluIndir(A, kToken, elli)), 50);
  EXPECT_EQ(oku(uzak + u'/' + anahtarlar[49] + QStringLiteral(".jpg")), icerik(2049, 49));

  const QString orta = ag.ev.yol() + QStringLiteral("/orta/o.jpg");
  auto ortaSatirlari = [&] {
    int n = 0;
    for (const auto &e : ag.aygitlar[A].erisimler)
      n += e.detaylar.size() == 1 && e.detaylar[0].bilgi == u"açtı (önizleme)" ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(ag.bitir(ag.s(B).ortaIndir(A, kToken, anahtarlar[3], orta)));
  EXPECT_EQ(oku(orta), icerik(100, 3));
  EXPECT_TRUE(ag.bitir(ag.s(B).ortaIndir(A, kToken, anahtarlar[3], orta)));
  EXPECT_EQ(ortaSatirlari(), 1);
  ag.saat.ilerlet(301'000);
  EXPECT_TRUE(ag.bitir(ag.s(B).ortaIndir(A, kToken, anahtarlar[3], orta)));
  EXPECT_EQ(ortaSatirlari(), 2);
  EXPECT_FALSE(ag.bitir(ag.s(B).ortaIndir(A, kToken, QString(32, u'd'), orta)));
}

// The archive entry filter: names with folders are stored under their base name, other
// entries (outside names, unasked or malformed keys, oversize, duplicates) are ignored,
// and a truncated archive gives the entries before the break.
TEST(InternetSenkronDosya, ArsivGirdileri) {
  const QString k1(32, u'a'), k2(32, u'b'), k3(32, u'c');
  const QByteArray zip = zipYaz({{k1 + QStringLiteral(".jpg"), "bir"},
                                 {QStringLiteral("../") + k2 + QStringLiteral(".jpg"), "disari"},
                                 {QStringLiteral("alt/") + k2 + QStringLiteral(".jpg"), "iki"},
                                 {k1 + QStringLiteral(".jpg"), "ikinci"},
                                 {QString(32, u'f') + QStringLiteral(".jpg"), "sorulmadi"},
                                 {QStringLiteral("kisa.jpg"), "anahtar degil"},
                                 {k3 + QStringLiteral(".jpg"), QByteArray(5 * 1024 * 1024, 'x')}});
  const QSet<QString> istenen{k1, k2, k3};
  const auto g = zipGirdileri(zip, istenen, 4 * 1024 * 1024);
  ASSERT_EQ(g.size(), 2);
  EXPECT_EQ(g[0], std::pair(k1, QByteArray("bir")));
  EXPECT_EQ(g[1], std::pair(k2, QByteArray("iki")));
  const auto kesik = zipGirdileri(zip.left(zip.indexOf("iki") + 1), istenen, 4 * 1024 * 1024);
  ASSERT_EQ(kesik.size(), 1);
  EXPECT_EQ(kesik[0].first, k1);
}

// The gallery's single remote thumbnail with the owner off the LAN: it comes over the
// internet road into the remote-thumbnail folder, and an unknown key brings nothing.
TEST(InternetSenkronDosya, GaleriThumbnailiInternettenGelir) {
  Ag ag;
  ag.cift();
  const QString uuid = ag.dosya(QStringLiteral("g.jpg"), icerik(100, 1));
  const QString t = klasorler::destek() + QStringLiteral("/thumbs/yerel/g.jpg");
  yaz(t, icerik(3000, 9));
  OgeSorgulari::OgeAlanlari alan;
  alan.thumbnailYolu = t;
  tamamla(ag.db(A).ogeler().ogeGuncelle(uuid, alan));
  ag.bitir(ag.s(B).yeniOgeleriCek(A, kToken, true));
  std::optional<Oge> uzak = tamamla(ag.db(B).ogeler().ogeGetir(uuid));
  ASSERT_TRUE(uzak && uzak->cihazId == A);
  internetSenkronYoluAyarla(&ag.s(B));
  UzakThumbnailKaynakServisi &k = UzakThumbnailKaynakServisi::kur(ag.db(B));
  struct Kaldir {
    ~Kaldir() {
      UzakThumbnailKaynakServisi::kaldir();
      internetSenkronYoluAyarla(nullptr);
    }
  } kaldir;
  const QString yol = ag.bitir(k.getir(*uzak));
  EXPECT_EQ(yol, uzakThumbnailKlasoru() + u'/' + uuid + QStringLiteral(".jpg"));
  EXPECT_EQ(oku(yol), icerik(3000, 9));
  Oge bilinmeyen = *uzak;
  bilinmeyen.uuid = QString(32, u'd');
  EXPECT_EQ(ag.bitir(k.getir(bilinmeyen)), QString());
  EXPECT_FALSE(QFileInfo::exists(uzakThumbnailKlasoru() + u'/' + bilinmeyen.uuid + QStringLiteral(".jpg")));
}

// About two hundred hostile names in A's rows, sent as they are in its index, as the
// file name, as the relative path's folders and as the folder: nothing lands outside
// the target root, a name that is not one clean component (a newline included) lands
// nothing, and what lands is named in a row and equals its source.
TEST(InternetSenkronDosya, DusmancaAdlarKokDisinaYazmaz) {
  Ag ag;
  ag.cift();
  const QStringList adlar = dusmancaAdlar();
  ASSERT_GE(adlar.size(), 190);
  const QString klasor = ag.aygitlar[A].klasor;
  const QString kok = ag.ev.yol() + QStringLiteral("/eslesme");
  // Sentinels beside and above the root and the device folder.
  yaz(ag.ev.yol() + QStringLiteral("/kacak.txt"), "nöbetçi");
  yaz(kok + QStringLiteral("/kacak.txt"), "nöbetçi");
  yaz(ag.ev.yol() + QStringLiteral("/tmp/kacak"), "nöbetçi");
  const QStringList haric{kok + QStringLiteral("/Cihaz A"), ag.ev.yol() + QStringLiteral("/A"), klasorler::destek()};
  auto disarisi = [&] {
    QStringList l = agacDokumu(ag.ev.yol(), haric);
    l.removeIf([](const QString &s) { return s.contains(QStringLiteral(".sqlite")); });
    return l;
  };
  const QStringList once = disarisi();

  std::map<QString, QByteArray> kaynak;
  const QDateTime tarih(QDate(2024, 3, 1), QTime(9, 0));
  for (qsizetype i = 0; i < adlar.size(); ++i) {
    const QString &ad = adlar[i];
    for (int tur = 0; tur < 3; ++tur) {
      // 0: the name as `dosyaAdi`; 1: as the folders of `goreliYol`; 2: as the folder.
      const QString dosyaAdi = tur == 0 ? ad : QStringLiteral("d%1-%2.bin").arg(tur).arg(i);
      const QString goreli = tur == 1 ? ad + u'/' + dosyaAdi : dosyaAdi;
      const QString kayitKlasoru = tur == 2 ? klasor + u'/' + ad : klasor;
      const QByteArray b = "içerik " + QByteArray::number(i * 3 + tur);
      // The file where A's own lookup finds it, when that lies inside its folder.
      const QString disk = QDir::cleanPath(kayitKlasoru + u'/' + goreli);
      const QString uuid = OgeSorgulari::yerelUuidAdayi(kayitKlasoru + u'/' + goreli, 0);
      QByteArray dosyada = b;
      if (!ad.contains(QChar(0)) && disk.startsWith(klasor + u'/')) {
        // Names this file system refuses (a component past 255 bytes) leave no file.
        if (!QFileInfo::exists(disk) && QDir().mkpath(QFileInfo(disk).path())) {
          QFile f(disk);
          if (f.open(QIODevice::WriteOnly))
            f.write(b);
        }
        if (QFileInfo(disk).isFile()) {
          dosyada = oku(disk);
          kaynak[uuid] = dosyada;
        }
      }
      auto c = OgelerCompanion::insert(uuid, kayitKlasoru, dosyaAdi, QStringLiteral("resim"),
                                       tarih.addSecs(ag.sayac++), ag.saat.simdi());
      c.cihazId = QString();
      c.goreliYol = goreli;
      c.boyut = dosyada.size();
      tamamla(ag.db(A).ogeler().ogeKaydet(c));
    }
  }
  LogYakalayici log;
  const qint64 n = ag.bitir(ag.s(B).cihazdanYedekle(A, kToken, QStringLiteral("Cihaz A"), kok), 1000, 6000);
  EXPECT_GT(n, 40);

  EXPECT_EQ(disarisi().join(u'\n').toStdString(), once.join(u'\n').toStdString());
  EXPECT_EQ(geciciSayisi(kok), 0);
  // What landed: named by a row of B, under the device folder, equal to its source,
  // every component of its path free of control characters.
  const QString cihazKlasoru = kok + QStringLiteral("/Cihaz A/");
  int satirlar = 0;
  for (const Oge &k : tamamla(ag.db(B).ogeler().yedeklenmisOgeler(A))) {
    if (!k.cihazId.isEmpty())
      continue; // B's row of A's item, marked as backed up
    const QString yol = k.klasorYolu + u'/' + k.goreliYol;
    SCOPED_TRACE(yol.toStdString());
    EXPECT_TRUE(QDir::cleanPath(yol).startsWith(cihazKlasoru));
    ASSERT_TRUE(kaynak.count(k.kaynakUuid));
    EXPECT_EQ(oku(yol), kaynak[k.kaynakUuid]);
    for (const QString &p : QDir::cleanPath(yol).mid(kok.size() + 1).split(u'/'))
      EXPECT_TRUE(internet_mesaj::dosyaAdiGecerliMi(p)) << p.toStdString();
    ++satirlar;
  }
  EXPECT_EQ(satirlar, n);
  int dosyalar = 0;
  QDirIterator it(cihazKlasoru, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    dosyalar += it.fileName() == hedef_bicim::kCihazDosyasi ? 0 : 1;
  }
  EXPECT_EQ(dosyalar, n);
  EXPECT_EQ(log.say(kToken), 0);
}

// The file-name rule for what a peer names: one clean component.
TEST(InternetSenkronDosya, DosyaAdiKurali) {
  const struct {
    QString ad;
    bool gecerli;
  } durumlar[] = {
      {QStringLiteral("IMG_1.jpg"), true},   {QStringLiteral("caf\u00e9 (2).jpg"), true},
      {QStringLiteral("..x"), true},         {QStringLiteral(" x "), true},
      {QString(), false},                    {QStringLiteral("."), false},
      {QStringLiteral(".."), false},         {QStringLiteral("a/b"), false},
      {QStringLiteral("a\\b"), false},       {QStringLiteral("x\ny"), false},
      {QStringLiteral("x\ty"), false},       {QStringLiteral("x\u007fy"), false},
      {QStringLiteral("a") + QChar(0), false}, {QStringLiteral("x\u0085y"), false},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(internet_mesaj::dosyaAdiGecerliMi(d.ad), d.gecerli) << d.ad.toStdString();
}
