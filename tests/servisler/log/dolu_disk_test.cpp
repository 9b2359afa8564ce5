// A disk that fills while the preferences store, the thumbnail pipeline and the operation
// log are at work, and then gets room again. The run under the full disk is a child
// process of its own (this program once more, with one disabled test enabled), so the
// limits it lives under touch nothing else:
// - everywhere: a file-size limit (RLIMIT_FSIZE, with SIGXFSZ ignored), under which a
//   write past the limit fails with EFBIG as writes fail with ENOSPC on a full disk;
// - as root, where a private mount namespace can be had: a small tmpfs over the home
//   folder that a filler file fills for real.
// Afterwards every file under a final name (preferences, thumbnails, medium images, the
// log's mirror) is whole or absent, nothing is left aside as damaged, and a later start
// keeps the device id of the first.

#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/islem_log_bicim.h"
#include "turev/kucuk_resim_servisi.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kavilo;

namespace {

constexpr int kResimSayisi = 24;
constexpr rlim_t kDosyaSiniri = 48 * 1024;
constexpr qint64 kTmpfsKalanBosluk = 96 * 1024;

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool yaz(const QString &yol, const QByteArray &veri) {
  QFile f(yol);
  return f.open(QIODevice::WriteOnly) && f.write(veri) == veri.size();
}

// Pictures whose JPEG sizes spread from a few kilobytes (smooth) to well past the limit
// (noise), so that some images fit in the room left and others do not.
void kaynakResimleriYap(const QString &klasor) {
  QDir().mkpath(klasor);
  QRandomGenerator rastgele(7);
  for (int i = 0; i < kResimSayisi; ++i) {
    QImage r(800, 600, QImage::Format_RGB32);
    const int gurultu = (i % 4) * 60;
    for (int y = 0; y < r.height(); ++y) {
      auto *satir = reinterpret_cast<QRgb *>(r.scanLine(y));
      for (int x = 0; x < r.width(); ++x) {
        const int g = gurultu ? int(rastgele.bounded(gurultu)) : 0;
        satir[x] = qRgb((x / 4 + g) & 255, (y / 3 + g) & 255, (i * 10 + g) & 255);
      }
    }
    ASSERT_TRUE(r.save(klasor + QStringLiteral("/resim%1.png").arg(i)));
  }
}

// Whether `yol` holds a whole JPEG: its start and end markers, and it decodes.
bool butunJpeg(const QString &yol) {
  const QByteArray b = oku(yol);
  return b.size() > 4 && b.startsWith("\xFF\xD8") && b.endsWith("\xFF\xD9") && !QImage::fromData(b, "JPG").isNull();
}

// What is wrong with the files under `destek` and `belgeler`: each line names a file
// that is not whole, or one that is not under a final name.
QStringList sorunlar(const QString &destek, const QString &belgeler) {
  QStringList s;
  static const QRegularExpression resimAdi(QStringLiteral("^([0-9a-f]{32}|[0-9a-f]{64})\\.jpg$"));
  for (const QString &alt : {QStringLiteral("thumbs/yerel"), QStringLiteral("orta")}) {
    const QDir d(destek + u'/' + alt);
    for (const QString &ad : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      if (!resimAdi.match(ad).hasMatch())
        s << QStringLiteral("artık dosya: ") + alt + u'/' + ad;
      else if (!butunJpeg(d.filePath(ad)))
        s << QStringLiteral("yarım görüntü: ") + alt + u'/' + ad;
    }
  }
  for (const QString &ad : QDir(destek).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (ad != u"tercihler.json")
      s << QStringLiteral("artık dosya: ") + ad;
  if (QFileInfo::exists(destek + QStringLiteral("/tercihler.json"))) {
    QJsonParseError hata{};
    const QJsonDocument belge = QJsonDocument::fromJson(oku(destek + QStringLiteral("/tercihler.json")), &hata);
    if (hata.error != QJsonParseError::NoError || belge.object().value(QStringLiteral("bicim")).toInt() != 1)
      s << QStringLiteral("yarım tercihler.json");
  }
  for (const QString &ad : QDir(belgeler).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (ad != u"islem_loglari.json")
      s << QStringLiteral("artık dosya: belgeler/") + ad;
    else if (!islemLogJsonOku(oku(belgeler + u'/' + ad)))
      s << QStringLiteral("yarım islem_loglari.json");
  }
  return s;
}

void kopyala(const QString &kaynak, const QString &hedef) {
  QDirIterator it(kaynak, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString yol = it.next();
    const QString yeni = hedef + u'/' + QDir(kaynak).relativeFilePath(yol);
    QDir().mkpath(QFileInfo(yeni).absolutePath());
    QFile::copy(yol, yeni);
  }
}

// The full disk of one form: fills on dolsun(), makes room on bosalsin().
class DoluDisk {
public:
  DoluDisk(QString bicim, QString ev) : bicim_(std::move(bicim)), ev_(std::move(ev)) {}
  ~DoluDisk() { bosalsin(); }

  void dolsun() {
    if (bicim_ == u"sinir") {
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &eskiSinir_), 0);
      const rlimit r{kDosyaSiniri, eskiSinir_.rlim_max};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0);
      sinirli_ = true;
      return;
    }
    // Writes until the file system has no room, then gives a little back.
    const QByteArray dolgu = QFile::encodeName(ev_ + QStringLiteral("/.dolgu"));
    dolguFd_ = ::open(dolgu.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(dolguFd_, 0);
    const QByteArray parca(64 * 1024, 'd');
    qint64 yazilan = 0;
    for (;;) {
      const ssize_t n = ::write(dolguFd_, parca.constData(), size_t(parca.size()));
      if (n <= 0)
        break;
      yazilan += n;
    }
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(::ftruncate(dolguFd_, std::max<qint64>(0, yazilan - kTmpfsKalanBosluk)), 0);
  }

  void bosalsin() {
    if (sinirli_) {
      ::setrlimit(RLIMIT_FSIZE, &eskiSinir_);
      sinirli_ = false;
    } else if (dolguFd_ >= 0) {
      ::close(dolguFd_);
      dolguFd_ = -1;
      ::unlink(QFile::encodeName(ev_ + QStringLiteral("/.dolgu")).constData());
    }
  }

private:
  QString bicim_;
  QString ev_;
  int dolguFd_ = -1;
  rlimit eskiSinir_{};
  bool sinirli_ = false;
};

QCoro::Task<QStringList> resimleriUret(KucukResimServisi &servis, const QString &kaynak) {
  // Every job starts at once, as the indexer's workers keep several in flight.
  std::vector<QCoro::Task<QString>> isler;
  for (int i = 0; i < kResimSayisi; ++i) {
    const QString yol = kaynak + QStringLiteral("/resim%1.png").arg(i);
    const QString uuid = QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'));
    isler.push_back(servis.uret(yol, QStringLiteral("resim"), uuid, false));
    isler.push_back(servis.ortaUret(yol, uuid));
  }
  QStringList sonuclar;
  for (auto &is : isler) {
    QString s;
    try {
      s = co_await std::move(is);
    } catch (const std::exception &) { // a folder that could not be made: this job only
    }
    sonuclar << s;
  }
  co_return sonuclar;
}

struct AsamaSonucu {
  int cikis = -1;
  QByteArray cikti;
};

// Runs the disabled test below as a child process under the full disk of `bicim`.
AsamaSonucu asamayiCalistir(const QString &bicim, const QString &ev, const QString &kaynak, const QString &rapor) {
  QProcess p;
  p.setProgram(QCoreApplication::applicationFilePath());
  p.setArguments({QStringLiteral("--gtest_filter=DoluDiskAsamasi.DISABLED_Calis"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("HOME"), ev);
  ortam.insert(QStringLiteral("XDG_DATA_HOME"), ev + QStringLiteral("/.local/share"));
  ortam.insert(QStringLiteral("XDG_CONFIG_HOME"), ev + QStringLiteral("/.config"));
  ortam.insert(QStringLiteral("XDG_CACHE_HOME"), rapor + QStringLiteral("/onbellek"));
  ortam.insert(QStringLiteral("KAVILO_DOLU_DISK_BICIM"), bicim);
  ortam.insert(QStringLiteral("KAVILO_DOLU_DISK_KAYNAK"), kaynak);
  ortam.insert(QStringLiteral("KAVILO_DOLU_DISK_RAPOR"), rapor);
  p.setProcessEnvironment(ortam);
  p.setProcessChannelMode(QProcess::MergedChannels);
  const QByteArray evAdi = QFile::encodeName(ev);
  const bool tmpfs = bicim == u"tmpfs";
  p.setChildProcessModifier([evAdi, tmpfs] {
    ::signal(SIGXFSZ, SIG_IGN);
    if (tmpfs && (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                  ::mount("tmpfs", evAdi.constData(), "tmpfs", 0, "size=16m,mode=0700") != 0))
      ::_exit(77);
  });
  p.start();
  AsamaSonucu s;
  if (!p.waitForFinished(100'000)) {
    p.kill();
    p.waitForFinished();
  }
  s.cikti = p.readAll();
  s.cikis = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return s;
}

// One form from start to end: the run under the full disk, then the files it left and
// a later start on them.
void doluDiskDene(const QString &bicim) {
  test::GeciciEv kok;
  const QString ev = kok.yol() + QStringLiteral("/ev");
  const QString kaynak = kok.yol() + QStringLiteral("/kaynak");
  const QString rapor = kok.yol() + QStringLiteral("/rapor");
  ASSERT_TRUE(QDir().mkpath(ev));
  ASSERT_TRUE(QDir().mkpath(rapor));
  kaynakResimleriYap(kaynak);

  const AsamaSonucu s = asamayiCalistir(bicim, ev, kaynak, rapor);
  if (s.cikis == 77)
    GTEST_SKIP() << "özel bağlama alanında tmpfs kurulamadı";
  ASSERT_EQ(s.cikis, 0) << s.cikti.toStdString();
  ASSERT_TRUE(s.cikti.contains("[  PASSED  ] 1 test")) << s.cikti.toStdString();

  // Under tmpfs the files lived in the child's mount; it left a copy of them.
  const QString kalan = bicim == u"tmpfs" ? rapor + QStringLiteral("/kopya") : ev;
  const QString destek = kalan + u'/' + QString::fromUtf8(oku(rapor + QStringLiteral("/destek")));
  const QString belgeler = kalan + u'/' + QString::fromUtf8(oku(rapor + QStringLiteral("/belgeler")));
  EXPECT_EQ(sorunlar(destek, belgeler), QStringList());
  EXPECT_EQ(QDir(destek + QStringLiteral("/thumbs/yerel")).entryList(QDir::Files).size(), kResimSayisi);

  // A later start with room keeps everything, the device id first.
  TercihDeposu depo(destek + QStringLiteral("/tercihler.json"));
  EXPECT_EQ(depo.yuklemeDurumu(), TercihDeposu::YuklemeDurumu::okundu);
  auto ayar = test::tamamla(AyarlarServisi::yukle(depo));
  EXPECT_EQ(ayar->cihazId(), QString::fromUtf8(oku(rapor + QStringLiteral("/ilk_id"))));
  EXPECT_EQ(ayar->cihazAdi(), QStringLiteral("masaüstü"));
  EXPECT_EQ(depo.metin(QStringLiteral("bosalinca")), QStringLiteral("1"));
}

} // namespace

TEST(DoluDisk, DosyaBoyutuSiniriAltindaVeriBozulmaz) { doluDiskDene(QStringLiteral("sinir")); }

TEST(DoluDisk, DolanTmpfsAltindaVeriBozulmaz) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "tmpfs bağlamak yönetici ister";
  doluDiskDene(QStringLiteral("tmpfs"));
}

// The child's run (started by the tests above, never on its own).
TEST(DoluDiskAsamasi, DISABLED_Calis) {
  const QString bicim = qEnvironmentVariable("KAVILO_DOLU_DISK_BICIM");
  const QString kaynak = qEnvironmentVariable("KAVILO_DOLU_DISK_KAYNAK");
  const QString rapor = qEnvironmentVariable("KAVILO_DOLU_DISK_RAPOR");
  ASSERT_FALSE(bicim.isEmpty());
  const QString ev = QDir::homePath();
  ::signal(SIGXFSZ, SIG_IGN);

  // With room: the first start, a few settings, a log saved once.
  TercihDeposu depo(TercihDeposu::varsayilanYol());
  auto ayar = test::tamamla(AyarlarServisi::yukle(depo));
  const QString id = ayar->cihazId();
  ASSERT_TRUE(test::tamamla(ayar->cihazAdiGuncelle(QStringLiteral("masaüstü"))));
  const QString destek = klasorler::destek();
  const QString belgeler = klasorler::belgeler();
  ASSERT_TRUE(QDir().mkpath(belgeler));
  ASSERT_TRUE(yaz(rapor + QStringLiteral("/ilk_id"), id.toUtf8()));
  ASSERT_TRUE(yaz(rapor + QStringLiteral("/destek"), QDir(ev).relativeFilePath(destek).toUtf8()));
  ASSERT_TRUE(yaz(rapor + QStringLiteral("/belgeler"), QDir(ev).relativeFilePath(belgeler).toUtf8()));
  test::tamamla(GeciciIslemLogServisi::baslat());
  GeciciIslemLogServisi::kaydiBaslat();
  GeciciIslemLogServisi::kaydet(QStringLiteral("test"), QStringLiteral("yer varken"), IslemLogSeviye::islem);
  ASSERT_TRUE(test::tamamla(GeciciIslemLogServisi::dosyayiKaydet()));
  const QByteArray iyiTercihler = oku(depo.dosyaYolu());

  KucukResimServisi servis;
  {
    DoluDisk disk(bicim, ev);
    disk.dolsun();

    // The store runs on: a save that does not fit reports false and the good file stays.
    QStringList buyuk;
    for (int i = 0; i < 2000; ++i)
      buyuk << QStringLiteral("%1-bir-tercih-degeri-ki-yer-kaplasin-").arg(i).repeated(2);
    EXPECT_FALSE(test::tamamla(depo.metinListesiYaz(QStringLiteral("buyuk"), buyuk)));
    EXPECT_EQ(oku(depo.dosyaYolu()), iyiTercihler);

    // The pipeline: a path is given only for a file written whole.
    const QStringList sonuclar = test::tamamla(resimleriUret(servis, kaynak), 90'000);
    int yapilmayan = 0;
    for (const QString &s : sonuclar) {
      if (s.isEmpty())
        ++yapilmayan;
      else
        EXPECT_TRUE(butunJpeg(s)) << s.toStdString();
    }
    EXPECT_GT(yapilmayan, 0) << "the disk never ran out of room";

    // The log's mirror grows past the room left: the save fails, the old file stays.
    const QString uzun = QStringLiteral("ayrıntı ").repeated(500);
    for (int i = 0; i < 40; ++i)
      GeciciIslemLogServisi::kaydet(QStringLiteral("test"), QStringLiteral("dolu disk %1").arg(i),
                                    IslemLogSeviye::islem, uzun + QString::number(i));
    EXPECT_FALSE(test::tamamla(GeciciIslemLogServisi::dosyayiKaydet()));

    EXPECT_EQ(sorunlar(destek, belgeler), QStringList());
    EXPECT_EQ(oku(depo.dosyaYolu()), iyiTercihler);
  }

  // Room again: everything that failed is made and saved now.
  EXPECT_TRUE(test::tamamla(depo.metinYaz(QStringLiteral("bosalinca"), QStringLiteral("1"))));
  const QStringList sonuclar = test::tamamla(resimleriUret(servis, kaynak), 90'000);
  for (const QString &s : sonuclar)
    EXPECT_TRUE(!s.isEmpty() && butunJpeg(s)) << s.toStdString();
  EXPECT_TRUE(test::tamamla(GeciciIslemLogServisi::dosyayiKaydet()));
  EXPECT_EQ(sorunlar(destek, belgeler), QStringList());
  GeciciIslemLogServisi::kaydiDurdur();

  if (bicim == u"tmpfs")
    kopyala(ev, rapor + QStringLiteral("/kopya"));
}
