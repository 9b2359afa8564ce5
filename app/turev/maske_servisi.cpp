/*
 * Finds, unpacks and imports mask packs and registers their licence texts. Masks come from two
 * places: catalogue folders, read as they stand, and pack files in the drawings folder, which
 * zipAc unpacks into a private work folder before klasordenMaske reads them. The coroutines read
 * the folder preference first, then do the file work on a worker. They share the preference
 * store's pointer and, under a mutex, the set of mask ids whose licences are already registered.
 */
#include "turev/maske_servisi.h"

#include "cekirdek/lisans_kayitlari.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace kavilo {

namespace {

const TercihDeposu *_tercihler = nullptr;

QMutex &_kilit() {
  static QMutex m;
  return m;
}

QSet<QString> &_kayitliLisanslar() {
  static QSet<QString> s;
  return s;
}

// The owner-only work folder of masks ("maske" in the private cache folder).
QString _geciciKok() {
  const std::optional<QString> kok = klasorler::ozelOnbellek(QStringLiteral("maske"));
  if (!kok)
    throw std::runtime_error("maske çalışma klasörü yapılamadı");
  return *kok;
}

QString _katalogKlasoru() { return klasorler::belgeler() + QStringLiteral("/maskeler"); }

// The name without its extension; none for "", "." and ".." (never a folder of ours).
std::optional<QString> _govde(const QString &dosyaAdi) {
  // Cuts at the last dot: "kedi.v2.zip" gives "kedi.v2". ".zip" leaves nothing and "...zip" leaves
  // "..", which as a folder name would point outside the work folder.
  const qsizetype nokta = dosyaAdi.lastIndexOf(u'.');
  const QString g = nokta >= 0 ? dosyaAdi.left(nokta) : dosyaAdi;
  if (g.isEmpty() || g == u"." || g == u"..")
    return std::nullopt;
  return g;
}

bool _hepsiniYaz(int fd, const char *p, size_t n) {
  // write() may take only part of the bytes or be interrupted by a signal, so the loop goes on
  // from where it stopped. A result of 0 counts as failure and cannot make it spin.
  while (n > 0) {
    const ssize_t y = ::write(fd, p, n);
    if (y < 0 && errno == EINTR)
      continue;
    if (y <= 0)
      return false;
    p += y;
    n -= size_t(y);
  }
  return true;
}

QString _cizimKlasoruYolu(const std::optional<QString> &eslesme) {
  // The fallback differs from _katalogKlasoru only in case, so the two can be one folder where the
  // file system ignores case. The scans still stay apart: one takes subfolders, the other files.
  if (eslesme && !eslesme->trimmed().isEmpty())
    return *eslesme + QStringLiteral("/Maskeler");
  return klasorler::belgeler() + QStringLiteral("/Maskeler");
}

std::optional<QString> _eslesmeKlasoru() {
  if (!_tercihler)
    return std::nullopt;
  return _tercihler->metin(QStringLiteral("eslesme_klasoru"));
}

// The masks of both folders; `olustur` makes the folders that are missing (start-up
// leaves a fresh home as it is: a missing folder holds no mask).
QList<Maske> _kurulular(const QString &cizimKlasoru, bool olustur) {
  QList<Maske> sonuc;
  const QString katalog = _katalogKlasoru();
  if (!olustur && !QFileInfo(katalog).isDir() && !QFileInfo(cizimKlasoru).isDir())
    return sonuc;
  if (olustur && !QDir().mkpath(katalog))
    throw std::runtime_error(("katalog klasörü yok: " + katalog).toStdString());
  const QDir kd(katalog);
  if (!kd.isReadable())
    throw std::runtime_error(("katalog klasörü okunamadı: " + katalog).toStdString());
  for (const QFileInfo &fi : kd.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
    if (!fi.isSymLink())
      if (std::optional<Maske> m = MaskeServisi::klasordenMaske(fi.filePath()))
        sonuc.append(*m);

  // Errors from here on are logged and the masks found so far are returned, whereas a failure in
  // the catalogue above throws and ends the whole listing.
  try {
    const QDir cd(cizimKlasoru);
    if (!olustur && !cd.exists())
      return sonuc;
    if (!cd.exists() || !cd.isReadable())
      throw std::runtime_error(("okunamadı: " + cizimKlasoru).toStdString());
    const QString cikarma = _geciciKok() + QStringLiteral("/maske_cizim");
    if (!klasorler::olustur(cikarma, true))
      throw std::runtime_error(("oluşturulamadı: " + cikarma).toStdString());
    for (const QFileInfo &fi : cd.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
      const QString k = fi.fileName().toLower();
      if (fi.isSymLink() || !(k.endsWith(QStringLiteral(".zip")) || k.endsWith(QStringLiteral(".kvmask"))))
        continue;
      const std::optional<QString> govde = _govde(fi.fileName());
      if (!govde)
        continue;
      const QString hedef = cikarma + u'/' + *govde;
      const QFileInfo manifest(hedef + QStringLiteral("/manifest.json"));
      // The unpacked copy is kept between calls and made again only when its manifest is missing
      // or older than the pack. The result of zipAc is not needed, as klasordenMaske judges by
      // what the folder holds.
      if (!manifest.exists() || manifest.lastModified() < fi.lastModified())
        MaskeServisi::zipAc(fi.filePath(), hedef);
      if (std::optional<Maske> m = MaskeServisi::klasordenMaske(hedef, true))
        sonuc.append(*m);
    }
  } catch (const std::exception &h) {
    qWarning().noquote() << "Çizim maskeleri okunamadı: " + QString::fromUtf8(h.what());
  }
  return sonuc;
}

// Copies `kaynak` to a new file `hedef` (made O_EXCL); errno, 0 on success.
int _yeniDosyayaKopyala(const QString &kaynak, const QString &hedef) {
  QFile k(kaynak);
  if (!k.open(QIODevice::ReadOnly))
    return EIO;
  // O_EXCL makes the test for a free name and the creation one step, so an existing file is never
  // overwritten. EEXIST then tells _iceAktar to try the next name.
  const int fd = ::open(QFile::encodeName(hedef).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644);
  if (fd < 0)
    return errno;
  std::vector<char> tampon(256 * 1024);
  bool tamam = true;
  for (;;) {
    const qint64 n = k.read(tampon.data(), qint64(tampon.size()));
    if (n < 0)
      tamam = false;
    if (n <= 0)
      break;
    if (!_hepsiniYaz(fd, tampon.data(), size_t(n))) {
      tamam = false;
      break;
    }
  }
  // The copy counts only once fsync has succeeded too. Removing a failed one cannot hit an older
  // file, since O_EXCL ensured that this call created it.
  tamam = ::fsync(fd) == 0 && tamam;
  ::close(fd);
  if (!tamam) {
    ::unlink(QFile::encodeName(hedef).constData());
    return EIO;
  }
  return 0;
}

bool _iceAktar(const QString &yol, const QString &cizimKlasoru) {
  const QFileInfo fi(yol);
  if (!fi.isFile())
    throw std::runtime_error("dosya yok");
  if (fi.size() > MaskeServisi::paketDosyaSiniri)
    throw std::runtime_error(QStringLiteral("paket çok büyük (%1 bayt)").arg(fi.size()).toStdString());
  const std::optional<QString> govde = _govde(fi.fileName());
  if (!govde)
    throw std::runtime_error("paket adı geçersiz");

  // The pack is unpacked into a folder of its own only to learn whether it holds a manifest. zipAc
  // reports its errors as false, so the folder is removed before either answer is acted on.
  const QString deneme = _geciciKok() + QStringLiteral("/maske_ice_") +
                         QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + u'_' +
                         QString::number(QRandomGenerator::global()->generate(), 36);
  const bool gecerli = MaskeServisi::zipAc(yol, deneme);
  QDir(deneme).removeRecursively();
  if (!gecerli)
    return false;

  if (!QDir().mkpath(cizimKlasoru))
    throw std::runtime_error("çizim klasörü oluşturulamadı");
  // kedi.zip is stored as kedi.kvmask or, while names are taken, as kedi_2.kvmask, kedi_3.kvmask
  // and so on. Only EEXIST moves the loop on.
  for (qint64 n = 1;; ++n) {
    const QString ad = n == 1 ? *govde + QStringLiteral(".kvmask") : *govde + QStringLiteral("_%1.kvmask").arg(n);
    const int e = _yeniDosyayaKopyala(yol, cizimKlasoru + u'/' + ad);
    if (e == 0)
      return true;
    if (e != EEXIST)
      throw std::runtime_error(("kopyalanamadı: " + ad).toStdString());
  }
}

} // namespace

// Only the pointer is kept, so the store has to outlive its use here or be replaced by null, which
// stands for no preference.
void MaskeServisi::tercihDeposuAyarla(const TercihDeposu *tercihler) { _tercihler = tercihler; }

// True only when this call put a manifest.json in place and the archive was read to its end.
// Unsuitable entries are skipped without failing the pack, and files already placed stay in hedef
// when a later error gives false.
bool MaskeServisi::zipAc(const QString &paket, const QString &hedef) {
  try {
    std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(paket).constData(), 64 * 1024) != ARCHIVE_OK)
      throw std::runtime_error(archive_error_string(a.get()) ? archive_error_string(a.get()) : "açılamadı");
    if (!klasorler::olustur(hedef, true))
      throw std::runtime_error("hedef oluşturulamadı");
    // Files are created and renamed relative to this descriptor, so they land in the folder opened
    // here even if its path changes meanwhile.
    const int kok = ::open(QFile::encodeName(hedef).constData(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (kok < 0)
      throw std::runtime_error("hedef açılamadı");
    bool manifestVar = false;
    qint64 toplam = 0;
    std::vector<char> tampon(64 * 1024);
    archive_entry *e = nullptr;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
      const char *adC = archive_entry_pathname_utf8(e);
      const QString ad = adC ? QString::fromUtf8(adC) : QString();
      if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) || !maskeGirdiAdiGecerli(ad))
        continue;
      // An early skip where a size is declared; the loop below counts the real bytes, which also
      // covers entries that declare none.
      if (archive_entry_size_is_set(e) && archive_entry_size(e) > girdiSiniri)
        continue;
      // Accepted entry names cannot begin with a dot, so a temporary name never meets one. An
      // entry appears under its own name only once it is complete.
      const QByteArray gecici = QByteArray(".yaz_") + QByteArray::number(QRandomGenerator::global()->generate(), 36);
      const int fd = ::openat(kok, gecici.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0)
        continue;
      qint64 yazilan = 0;
      bool tamam = true;
      for (;;) {
        const la_ssize_t n = archive_read_data(a.get(), tampon.data(), tampon.size());
        if (n < 0) {
          tamam = false;
          break;
        }
        if (n == 0)
          break;
        // Counted before the write, so a chunk that crosses a limit is not written. toplam holds
        // finished entries only, hence the sum in the test.
        yazilan += n;
        // by what it really unpacks to, whatever its header claims
        if (yazilan > girdiSiniri || toplam + yazilan > paketYazmaSiniri ||
            !_hepsiniYaz(fd, tampon.data(), size_t(n))) {
          tamam = false;
          break;
        }
      }
      ::close(fd);
      const QByteArray hedefAd = QFile::encodeName(ad);
      if (tamam && ::renameat(kok, gecici.constData(), kok, hedefAd.constData()) == 0) {
        toplam += yazilan;
        manifestVar = manifestVar || ad == u"manifest.json";
      } else {
        ::unlinkat(kok, gecici.constData(), 0);
      }
    }
    ::close(kok);
    if (r != ARCHIVE_EOF)
      throw std::runtime_error(archive_error_string(a.get()) ? archive_error_string(a.get()) : "okunamadı");
    return manifestVar;
  } catch (const std::exception &h) {
    qWarning().noquote() << "Maske zip açılamadı: " + QString::fromUtf8(h.what());
    return false;
  }
}

std::optional<Maske> MaskeServisi::klasordenMaske(const QString &klasor, bool cizim) {
  QFile f(klasor + QStringLiteral("/manifest.json"));
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  // At most girdiSiniri + 1 bytes are read however long the file is; a manifest cut off in
  // mid-object does not parse and gives no mask.
  std::optional<Maske> m = maskeManifestiOku(f.read(girdiSiniri + 1), klasor, cizim);
  const QString onizleme = klasor + QStringLiteral("/onizleme.png");
  if (m && QFileInfo::exists(onizleme))
    m->onizleme = onizleme;
  return m;
}

QCoro::Task<QString> MaskeServisi::cizimKlasoru() {
  const QString yol = _cizimKlasoruYolu(_eslesmeKlasoru());
  QFuture<void> is = QtConcurrent::run([yol] { QDir().mkpath(yol); });
  co_await is;
  co_return yol;
}

namespace {

QCoro::Task<QList<Maske>> _kurululariOku(QString cizim, bool olustur) {
  QFuture<std::pair<QList<Maske>, QString>> is = QtConcurrent::run([cizim, olustur] {
    // The error crosses from the worker as text beside an empty list and is thrown again after the
    // await; empty text means success.
    try {
      return std::pair{_kurulular(cizim, olustur), QString()};
    } catch (const std::exception &h) {
      return std::pair{QList<Maske>(), QString::fromUtf8(h.what())};
    }
  });
  const auto sonuc = co_await is;
  if (!sonuc.second.isEmpty())
    throw std::runtime_error(sonuc.second.toStdString());
  co_return sonuc.first;
}

} // namespace

QCoro::Task<QList<Maske>> MaskeServisi::kurulular() {
  const QString cizim = co_await cizimKlasoru();
  QList<Maske> maskeler = co_await _kurululariOku(cizim, true);
  co_return maskeler;
}

QCoro::Task<bool> MaskeServisi::iceAktar(QString yol) {
  const QString cizim = _cizimKlasoruYolu(_eslesmeKlasoru());
  // One string carries three outcomes: empty for success, "-" for a pack that zipAc turned down,
  // and other text for an error, which is logged after the await.
  QFuture<QString> is = QtConcurrent::run([yol, cizim]() -> QString {
    try {
      return _iceAktar(yol, cizim) ? QString() : QStringLiteral("-");
    } catch (const std::exception &h) {
      return QString::fromUtf8(h.what());
    }
  });
  const QString hata = co_await is;
  if (hata.isEmpty())
    co_return true;
  if (hata != u"-")
    qWarning().noquote() << "Maske içe aktarılamadı: " + hata;
  co_return false;
}

void MaskeServisi::lisanslariKaydet(const QList<Maske> &maskeler) {
  // One lock spans the test and the insert, so two calls at once cannot add a text twice. The id
  // is the key: a changed text of a mask already registered is not added again.
  QMutexLocker k(&_kilit());
  for (const Maske &m : maskeler) {
    if (!m.lisans || m.lisans->trimmed().isEmpty() || _kayitliLisanslar().contains(m.id))
      continue;
    _kayitliLisanslar().insert(m.id);
    LisansKayitlari::metinEkle(QStringLiteral("KAVILO maske: ") + m.ad, *m.lisans);
  }
}

QCoro::Task<void> MaskeServisi::baslangicLisanslari() {
  // An exception stops here, so masks that cannot be read cost only their licence texts and not
  // the start-up.
  try {
    const QList<Maske> maskeler = co_await _kurululariOku(_cizimKlasoruYolu(_eslesmeKlasoru()), false);
    lisanslariKaydet(maskeler);
  } catch (...) {
  }
}

void MaskeServisi::testIcinSifirla() {
  // Texts already handed to LisansKayitlari are not taken back, so registering the same mask after
  // this hands its text over again.
  QMutexLocker k(&_kilit());
  _kayitliLisanslar().clear();
  _tercihler = nullptr;
}

} // namespace kavilo
