// Sorting 10 000 EXIF-dated photos of one folder into the date tree
// (klasoruKategorizeEt: the rows read with their capture dates, the moves on workers in
// batches, one transaction of row writes per batch) against a C loop that makes the
// same year / month / day folders with mkdir and moves the same files to the same
// targets with renameat2(RENAME_NOREPLACE): the file-system work alone. Both run on
// one file system, each over a fresh copy of the same tree. Prints both times, the
// ratio (ours over the loop's: the aim is at most 3) and where our time went.

#include "indeks/medya_kategorize_servisi.h"
#include "olay_dongusu.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace kavilo;

namespace {

constexpr int kDosya = 10'000;

// A small JPEG head with an EXIF DateTime, as a camera writes it.
QByteArray exifliJpeg(const QDateTime &t) {
  const QByteArray metin = t.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1() + '\0';
  QByteArray tiff("II*\0\x08\0\0\0\x01\0", 10);
  const auto le16 = [&](quint16 v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
  const auto le32 = [&](quint32 v) {
    for (int i = 0; i < 4; ++i)
      tiff.append(char((v >> (8 * i)) & 0xff));
  };
  le16(0x0132);
  le16(2);
  le32(quint32(metin.size()));
  le32(26);
  le32(0);
  tiff += metin;
  const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray j("\xff\xd8\xff\xe1", 4);
  j.append(char((app1.size() + 2) >> 8)).append(char((app1.size() + 2) & 0xff));
  j += app1;
  j += QByteArray(2048, 'j');
  j += "\xff\xd9";
  return j;
}

QDateTime tarih(int i) { return QDateTime(QDate(2021, 1, 1).addDays(i % 400), QTime(8 + i % 12, i % 60)); }

void agacYaz(const QString &kok) {
  QDir().mkpath(kok);
  for (int i = 0; i < kDosya; ++i) {
    const QByteArray veri = exifliJpeg(tarih(i));
    const QByteArray yol = QFile::encodeName(QStringLiteral("%1/IMG_%2.jpg").arg(kok).arg(i, 5, 10, QChar(u'0')));
    const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, veri.constData(), size_t(veri.size())) != veri.size())
      std::fprintf(stderr, "yazılamadı: %s\n", yol.constData());
    if (fd >= 0)
      ::close(fd);
  }
  ::sync();
}

// The reference: mkdir of each level (EEXIST ignored) and renameat2 for every file.
double cDongusu(const QString &kok) {
  std::vector<std::pair<QByteArray, std::vector<QByteArray>>> isler;
  for (int i = 0; i < kDosya; ++i) {
    const QDate d = tarih(i).date();
    const QString ay = kok + u'/' + ayYolu(d);
    const QString gun = ay + u'/' + gunKlasorAdi(d);
    const QString ad = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'));
    isler.push_back({QFile::encodeName(kok + u'/' + ad),
                     {QFile::encodeName(kok + u'/' + QString::number(d.year())), QFile::encodeName(ay),
                      QFile::encodeName(gun), QFile::encodeName(gun + u'/' + ad)}});
  }
  QElapsedTimer t;
  t.start();
  for (const auto &[kaynak, h] : isler) {
    for (int k = 0; k < 3; ++k)
      if (::mkdir(h[k].constData(), 0755) != 0 && errno != EEXIST)
        std::perror("mkdir");
    if (::renameat2(AT_FDCWD, kaynak.constData(), AT_FDCWD, h[3].constData(), RENAME_NOREPLACE) != 0)
      std::perror("renameat2");
  }
  return double(t.nsecsElapsed()) / 1e6;
}

int kalanUstte(const QString &kok) { return int(QDir(kok).entryList(QDir::Files).size()); }

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  const QString ref = ev.filePath(QStringLiteral("referans"));
  const QString kok = ev.filePath(QStringLiteral("Resimler"));
  agacYaz(ref);
  const double c = cDongusu(ref);
  const int cKalan = kalanUstte(ref);

  agacYaz(kok);
  Veritabani db(ev.filePath(QStringLiteral("kavilo.sqlite")));
  KlasorlerCompanion kc = KlasorlerCompanion::insert(kok);
  kc.kategorizeEt = true;
  bench::tamamla(db.klasorler().klasorEkle(kc), "klasör");
  std::vector<OgelerCompanion> kayitlar;
  const QDateTime an = QDateTime::currentDateTime();
  for (int i = 0; i < kDosya; ++i) {
    const QString ad = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'));
    auto o = OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(kok + u'/' + ad, 0), kok, ad, QStringLiteral("resim"),
                                     tarih(i), an);
    o.goreliYol = ad;
    o.boyut = 2100;
    kayitlar.push_back(std::move(o));
  }
  bench::tamamla(db.ogeler().ogeleriTopluKaydet(std::move(kayitlar)), "satırlar");
  const Klasor klasor = bench::tamamla(db.klasorler().aktifKlasorler(), "klasör").at(0);
  QElapsedTimer t;
  t.start();
  const qint64 tasinan = bench::tamamla(MedyaKategorizeServisi::klasoruKategorizeEt(db, klasor), "sınıflandırma");
  const double biz = double(t.nsecsElapsed()) / 1e6;
  const KategorizeOlcumu &o = MedyaKategorizeServisi::sonOlcum();
  const auto pay = [biz](qint64 ns) { return double(ns) / 1e6 / biz * 100.0; };

  std::printf("%d EXIF tarihli fotoğraf, tek dosya sistemi\n", kDosya);
  std::printf("klasoruKategorizeEt (satırlarla):  %8.1f ms  (%lld taşındı, üstte kalan %d)\n", biz,
              static_cast<long long>(tasinan), kalanUstte(kok));
  std::printf("  satırlar ve tarihler okundu:     %8.1f ms  %%%.0f\n", double(o.okumaNs) / 1e6, pay(o.okumaNs));
  std::printf("  taşımalar (işçilerde):           %8.1f ms  %%%.0f\n", double(o.tasimaNs) / 1e6, pay(o.tasimaNs));
  std::printf("  satır yazımları:                 %8.1f ms  %%%.0f\n", double(o.satirNs) / 1e6, pay(o.satirNs));
  std::printf("C döngüsü mkdir + renameat2:       %8.1f ms  (üstte kalan %d)  oran %.2f (hedef ≤ 3)\n", c, cKalan,
              biz / c);
  return tasinan == kDosya && cKalan == 0 ? 0 : 1;
}
