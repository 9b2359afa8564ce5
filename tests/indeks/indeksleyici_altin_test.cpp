// The whole indexer against a committed record: a generated tree of a few hundred files
// of every kind (photos with EXIF dates, PNG, MP4 made with ffmpeg, audio, documents,
// nested, hidden and skipped folders, duplicates, a name that is not UTF-8) indexed by
// the real indexer and the real thumbnail service. Every column of `ogeler` except the
// time of writing, row by row in path order, and the SHA-256 of every thumbnail and
// medium file must match `altin/tarama_dokumu.txt` beside this file. Content and
// modification times are fixed, and the paths of this run's folders and the item keys
// (derived from them) are written as placeholders, so the record is the same on every
// run. KAVILO_ALTIN_YAZ=1 writes the record instead of comparing.

#include "cekirdek/kripto.h"
#include "indeksleyici_yardim.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/klasor_sorgulari.h"

#include <QDirIterator>
#include <QPainter>
#include <QProcess>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kKayit = QStringLiteral(KAVILO_INDEKS_TEST_KLASORU "/altin/tarama_dokumu.txt");

// A fixed modification time per file: 2020-01-01 plus `n` hours and 0.5 s.
void zamanAyarla(const QString &yol, int n) {
  timespec t[2];
  t[0].tv_sec = t[1].tv_sec = 1577836800 + qint64(n) * 3600;
  t[0].tv_nsec = t[1].tv_nsec = 500'000'000;
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(yol).constData(), t, AT_SYMLINK_NOFOLLOW), 0) << yol.toStdString();
}

void dosyaYaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(icerik);
}

// A small picture whose pixels depend on `n` only.
QImage resim(int n, int en = 64, int boy = 48) {
  QImage r(en, boy, QImage::Format_RGB32);
  r.fill(QColor::fromHsv((n * 37) % 360, 160 + n % 90, 120 + (n * 13) % 130));
  QPainter p(&r);
  p.fillRect(n % (en / 2), n % (boy / 2), en / 3, boy / 4, QColor::fromHsv((n * 71) % 360, 255, 255));
  return r;
}

void exifTarihiYaz(const QString &yol, const std::string &tarih) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto r = Exiv2::ImageFactory::open(QFile::encodeName(yol).toStdString());
  ASSERT_TRUE(r.get());
  r->readMetadata();
  r->exifData()["Exif.Image.Make"] = std::string("Kavilo test");
  r->exifData()["Exif.Photo.DateTimeOriginal"] = tarih;
  r->writeMetadata();
#pragma GCC diagnostic pop
}

// A mono 16-bit WAV of `ornek` samples of a fixed saw wave.
QByteArray wav(int ornek, int adim) {
  QByteArray veri;
  for (int i = 0; i < ornek; ++i) {
    const qint16 d = qint16(((i * adim) % 2000) - 1000);
    veri.append(char(d & 0xff)).append(char((d >> 8) & 0xff));
  }
  auto le32 = [](quint32 v) {
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
      b[i] = char((v >> (8 * i)) & 0xff);
    return b;
  };
  auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xff)) + QByteArray(1, char(v >> 8)); };
  QByteArray b = "RIFF" + le32(36 + quint32(veri.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
                 le32(16000) + le16(2) + le16(16) + "data" + le32(quint32(veri.size()));
  return b + veri;
}

// A one-page PDF drawing one rectangle, written byte for byte.
QByteArray pdf(int n) {
  const QByteArray icerik = "0 0 1 rg " + QByteArray::number(10 + n) + " 10 100 60 re f";
  QList<QByteArray> nesneler = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Contents 4 0 R >>",
      "<< /Length " + QByteArray::number(icerik.size()) + " >>\nstream\n" + icerik + "\nendstream",
  };
  QByteArray b = "%PDF-1.4\n";
  QList<qsizetype> yerler;
  for (int i = 0; i < nesneler.size(); ++i) {
    yerler << b.size();
    b += QByteArray::number(i + 1) + " 0 obj\n" + nesneler[i] + "\nendobj\n";
  }
  const qsizetype xref = b.size();
  b += "xref\n0 " + QByteArray::number(nesneler.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype y : yerler)
    b += QByteArray::number(y).rightJustified(10, '0') + " 00000 n \n";
  b += "trailer\n<< /Size " + QByteArray::number(nesneler.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
       QByteArray::number(xref) + "\n%%EOF\n";
  return b;
}

bool calistir(const QStringList &argumanlar) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), argumanlar);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Builds the tree below `kok`; every file gets a fixed modification time.
void agacKur(const QString &kok) {
  int saatNo = 0;
  QStringList yazilan;
  auto kaydet = [&](const QString &goreli) {
    yazilan << kok + u'/' + goreli;
    return kok + u'/' + goreli;
  };
  // Photos with EXIF dates, in nested folders by year and month.
  for (int i = 0; i < 90; ++i) {
    const QString y = kaydet(QStringLiteral("Kamera/%1/%2/IMG_%3.jpg")
                                 .arg(2015 + i % 6)
                                 .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                 .arg(i, 4, 10, QChar(u'0')));
    QDir().mkpath(QFileInfo(y).absolutePath());
    ASSERT_TRUE(resim(i).save(y, "JPG", 85));
    exifTarihiYaz(y, QStringLiteral("%1:%2:%3 %4:%5:%6")
                         .arg(2015 + i % 6)
                         .arg(1 + i % 12, 2, 10, QChar(u'0'))
                         .arg(1 + i % 28, 2, 10, QChar(u'0'))
                         .arg(i % 24, 2, 10, QChar(u'0'))
                         .arg(i % 60, 2, 10, QChar(u'0'))
                         .arg((i * 7) % 60, 2, 10, QChar(u'0'))
                         .toStdString());
  }
  // Photos without EXIF: the date comes from the name or the modification time.
  for (int i = 0; i < 40; ++i) {
    const QString ad = i % 2 ? QStringLiteral("IMG_2019%1%2_101010.jpg")
                                   .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                   .arg(1 + i % 27, 2, 10, QChar(u'0'))
                             : QStringLiteral("resim_%1.JPEG").arg(i);
    const QString y = kaydet(QStringLiteral("Indirilenler/") + ad);
    QDir().mkpath(QFileInfo(y).absolutePath());
    ASSERT_TRUE(resim(100 + i, 80, 60).save(y, "JPG", 80));
  }
  // PNG, some deep down, one larger than a thumbnail.
  for (int i = 0; i < 50; ++i) {
    const QString y =
        kaydet(i < 10 ? QStringLiteral("a/b/c/d/e/derin_%1.png").arg(i) : QStringLiteral("Ekran/ekran_%1.png").arg(i));
    QDir().mkpath(QFileInfo(y).absolutePath());
    ASSERT_TRUE(resim(200 + i).save(y, "PNG"));
  }
  {
    const QString y = kaydet(QStringLiteral("Ekran/buyuk.png"));
    ASSERT_TRUE(resim(299, 900, 700).save(y, "PNG"));
  }
  // WebP and BMP.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(resim(300 + i).save(kaydet(QStringLiteral("Ekran/cizim_%1.bmp").arg(i)), "BMP"));
    ASSERT_TRUE(resim(310 + i).save(kaydet(QStringLiteral("Ekran/web_%1.webp").arg(i)), "WEBP", 100));
  }
  // Videos made with ffmpeg (bit-exact), one with its index at the front, and copies.
  QDir().mkpath(kok + QStringLiteral("/Videolar"));
  const QStringList ortak = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")};
  const QStringList kodlama = {QStringLiteral("-c:v"),     QStringLiteral("mpeg4"),     QStringLiteral("-threads"),
                               QStringLiteral("1"),        QStringLiteral("-fflags"),   QStringLiteral("+bitexact"),
                               QStringLiteral("-flags:v"), QStringLiteral("+bitexact"), QStringLiteral("-map_metadata"),
                               QStringLiteral("-1")};
  ASSERT_TRUE(calistir(ortak +
                       QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=size=96x64:rate=10:duration=2")} +
                       kodlama + QStringList{kaydet(QStringLiteral("Videolar/klip.mp4"))}));
  ASSERT_TRUE(calistir(ortak +
                       QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=size=64x96:rate=5:duration=3")} +
                       kodlama +
                       QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                                   kaydet(QStringLiteral("Videolar/dik_basta.mp4"))}));
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(QFile::copy(kok + QStringLiteral("/Videolar/klip.mp4"),
                            kaydet(QStringLiteral("Videolar/kopya_%1.mp4").arg(i))));
  // Audio: WAV by hand, MP3 with ffmpeg.
  for (int i = 0; i < 6; ++i)
    dosyaYaz(kaydet(QStringLiteral("Muzik/ses_%1.wav").arg(i)), wav(4000 + 800 * i, 3 + i));
  ASSERT_TRUE(calistir(
      ortak + QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:duration=1:sample_rate=8000"), QStringLiteral("-c:a"),
                          QStringLiteral("libmp3lame"), QStringLiteral("-fflags"), QStringLiteral("+bitexact"),
                          QStringLiteral("-flags:a"), QStringLiteral("+bitexact"), QStringLiteral("-map_metadata"),
                          QStringLiteral("-1"), kaydet(QStringLiteral("Muzik/ton.mp3"))}));
  // Documents: PDFs, texts, and kinds that get no thumbnail.
  for (int i = 0; i < 4; ++i)
    dosyaYaz(kaydet(QStringLiteral("Belgeler/rapor_%1.pdf").arg(i)), pdf(i));
  for (int i = 0; i < 40; ++i)
    dosyaYaz(kaydet(QStringLiteral("Belgeler/notlar/not_%1.txt").arg(i)),
             QByteArray("not ") + QByteArray::number(i) + QByteArray(i * 11, 'x'));
  dosyaYaz(kaydet(QStringLiteral("Belgeler/eski.doc")), QByteArray(3000, 'd'));
  dosyaYaz(kaydet(QStringLiteral("Belgeler/kitap.epub")), QByteArray(1500, 'e'));
  // Duplicates: the same bytes under other names and folders.
  QDir().mkpath(kok + QStringLiteral("/Kopyalar"));
  QDir().mkpath(kok + QStringLiteral("/.gizli_klasor"));
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(QFile::copy(yazilan[i], kaydet(QStringLiteral("Kopyalar/k_%1.jpg").arg(i))));
  // What the scans leave alone: hidden files and folders, "Android" at the top, files of
  // no kind, and a name that is not UTF-8.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(resim(400 + i).save(kaydet(QStringLiteral(".gizli_klasor/g_%1.jpg").arg(i)), "JPG"));
    ASSERT_TRUE(resim(410 + i).save(kaydet(QStringLiteral("Kamera/.gizli_%1.jpg").arg(i)), "JPG"));
  }
  QDir().mkpath(kok + QStringLiteral("/Android/media"));
  ASSERT_TRUE(resim(420).save(kaydet(QStringLiteral("Android/media/a.jpg")), "JPG"));
  dosyaYaz(kaydet(QStringLiteral("Belgeler/veri.bin")), QByteArray(100, 'b'));
  dosyaYaz(kaydet(QStringLiteral("Belgeler/ayar.json")), "{}");
  {
    const QByteArray ad = QFile::encodeName(kok) + "/Kamera/bozuk_\xff\xfe.jpg";
    const int fd = ::open(ad.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bozuk", 5), 5);
    ::close(fd);
    timespec t[2];
    t[0].tv_sec = t[1].tv_sec = 1577836800;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, ad.constData(), t, 0), 0);
  }
  for (const QString &y : std::as_const(yazilan))
    zamanAyarla(y, saatNo++);
}

QString sha256(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return QStringLiteral("okunamadi");
  return kripto::sha256Hex(f.readAll());
}

// The record of one indexed tree: rows, then thumbnail and medium files.
QString dokum(const QString &vtYolu, const QString &kok, const QString &destek) {
  sqlite3 *vt = nullptr;
  EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(vtYolu).constData(), &vt, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt *st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(vt, "SELECT * FROM ogeler", -1, &st, nullptr), SQLITE_OK);
  // Key -> "<relative path>", learned from the rows themselves.
  std::map<QString, QString> satirlar; // relative path -> line
  QList<std::pair<QString, QString>> anahtarlar;
  std::vector<std::vector<std::pair<QString, QString>>> ham;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::pair<QString, QString>> sutunlar;
    QString uuid, goreli;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const QString ad = QString::fromUtf8(sqlite3_column_name(st, i));
      QString deger;
      switch (sqlite3_column_type(st, i)) {
      case SQLITE_NULL:
        deger = QStringLiteral("NULL");
        break;
      case SQLITE_INTEGER:
        deger = QString::number(sqlite3_column_int64(st, i));
        break;
      default:
        deger = u'"' + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))) + u'"';
      }
      if (ad == QStringLiteral("uuid"))
        uuid = deger.mid(1, deger.size() - 2);
      if (ad == QStringLiteral("goreli_yol"))
        goreli = deger.mid(1, deger.size() - 2);
      if (ad == QStringLiteral("guncelleme")) // the time of writing
        continue;
      sutunlar.emplace_back(ad, deger);
    }
    EXPECT_FALSE(uuid.isEmpty());
    anahtarlar.append({uuid, u'<' + goreli + u'>'});
    ham.push_back(std::move(sutunlar));
  }
  sqlite3_finalize(st);
  sqlite3_close(vt);
  auto yerlestir = [&](QString s) {
    s.replace(destek, QStringLiteral("<DESTEK>"));
    s.replace(kok, QStringLiteral("<KOK>"));
    for (const auto &[u, yer] : std::as_const(anahtarlar))
      s.replace(u, yer);
    return s;
  };
  for (const auto &sutunlar : ham) {
    QString satir, goreli;
    for (const auto &[ad, deger] : sutunlar) {
      satir += u' ' + ad + u'=' + yerlestir(deger);
      if (ad == QStringLiteral("goreli_yol"))
        goreli = deger;
    }
    satirlar[goreli] = QStringLiteral("oge") + satir;
  }
  QString metin;
  for (const auto &[_, satir] : satirlar)
    metin += satir + u'\n';
  std::map<QString, QString> dosyalar;
  QDirIterator it(destek + QStringLiteral("/thumbs"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString y = it.next();
    dosyalar[yerlestir(y)] = sha256(y);
  }
  for (const auto &[y, ozet] : dosyalar)
    metin += QStringLiteral("dosya ") + y + u' ' + ozet + u'\n';
  return metin;
}

} // namespace

TEST(IndeksleyiciAltinKayit, UretilenAgacKayitlaAyni) {
  GeciciEv ev;
  const QString destek = ev.destek();
  QDir().mkpath(destek);
  const QString vtYolu = destek + QStringLiteral("/kavilo.sqlite");
  const QString kok = ev.yol() + QStringLiteral("/Medya");
  ASSERT_NO_FATAL_FAILURE(agacKur(kok));
  {
    Veritabani v(vtYolu);
    TercihDeposu tercihler(destek + QStringLiteral("/tercihler.json"));
    KucukResimServisi thumb;
    auto c = KlasorlerCompanion::insert(kok);
    c.aktif = true;
    tamamla(v.klasorler().klasorEkle(c));
    IndeksleyiciServisi s(v, tercihler, &thumb);
    bool bittiMi = false;
    QObject::connect(&s, &IndeksleyiciServisi::hatBitti, [&] { bittiMi = true; });
    tamamla(s.tumunuTara(), 60000);
    ASSERT_TRUE(bekleKadar([&] { return bittiMi && s.bosta(); }, 90000));
  }
  const QString bulunan = dokum(vtYolu, kok, destek);
  EXPECT_GT(bulunan.count(QStringLiteral("oge ")), 250);
  if (qEnvironmentVariableIsSet("KAVILO_ALTIN_YAZ")) {
    dosyaYaz(kKayit, bulunan.toUtf8());
    GTEST_SKIP() << "kayıt yazıldı: " << kKayit.toStdString();
  }
  QFile f(kKayit);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kKayit.toStdString();
  const QString beklenen = QString::fromUtf8(f.readAll());
  if (bulunan != beklenen) {
    const QStringList a = beklenen.split(u'\n'), b = bulunan.split(u'\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
      if (a.value(i) != b.value(i)) {
        ADD_FAILURE() << "ilk fark, satır " << i + 1 << "\nbeklenen: " << a.value(i).toStdString()
                      << "\nbulunan:  " << b.value(i).toStdString();
        break;
      }
  }
}
