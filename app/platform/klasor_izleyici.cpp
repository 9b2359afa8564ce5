/*
 * Watches a folder tree with inotify, one kernel watch per folder, and publishes creations,
 * deletions, changes and moves on a stream. baslat opens the descriptor, watches the root and
 * walks the tree; after that a socket notifier calls okunabilir, which drains the queue into a
 * list and hands it to teslimEt at the very end, because a listener may destroy the watcher.
 * yollar_ maps a watch descriptor to its folder's current path and has to follow creations, moves
 * and drops, since an event carries just the descriptor and a name. durdur ends the watching and
 * leaves the closing to its caller.
 */
#include "platform/klasor_izleyici.h"

#include "cekirdek/gorev.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo {

namespace {

constexpr std::uint32_t kOlaylar =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// Sub-folders: never through a link; events of names already unlinked are not wanted.
constexpr std::uint32_t kAltMaske = kOlaylar | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// The root may be a link to a folder.
constexpr std::uint32_t kKokMaske = kOlaylar | IN_ONLYDIR | IN_EXCL_UNLINK;

QByteArray altYol(const QByteArray &klasor, const char *ad) {
  QByteArray r = klasor;
  if (!r.endsWith('/'))
    r += '/';
  r += ad;
  return r;
}

// The byte after the prefix has to be a slash: with klasor "/k/a", "/k/a/x" matches, while "/k/ab"
// has 'b' at index 4 and does not.
bool altindaMi(const QByteArray &yol, const QByteArray &klasor) {
  return yol == klasor || (yol.size() > klasor.size() && yol.startsWith(klasor) && yol.at(klasor.size()) == '/');
}

QString hataMetni(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

QString izlemeSiniri() {
  QFile f(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
  if (!f.open(QIODevice::ReadOnly))
    return QStringLiteral("?");
  return QString::fromLatin1(f.readAll().trimmed());
}

} // namespace

// Judges the last component alone, trailing slashes skipped: in "/a/.b/" son drops from 6 to 5,
// bas becomes 3 and the dot there gives true, while "/.a/b" gives false.
bool gizliAdMi(const QString &yol) {
  qsizetype son = yol.size();
  while (son > 0 && yol.at(son - 1) == QLatin1Char('/'))
    --son;
  if (son == 0)
    return false;
  const qsizetype bas = yol.lastIndexOf(QLatin1Char('/'), son - 1) + 1;
  return bas < son && yol.at(bas) == QLatin1Char('.');
}

// A move counts as hidden when both names are: ".x" renamed to "x" makes a visible file appear,
// and "x" renamed to ".x" makes one go. A rescan request passes even when the root's own name
// starts with a dot.
bool gizliDosyaOlayiMi(const KlasorOlayi &olay) {
  if (olay.tur == KlasorOlayTuru::yenidenTaramaGerekli)
    return false;
  if (olay.tur == KlasorOlayTuru::tasindi && !gizliAdMi(olay.eskiYol))
    return false;
  return gizliAdMi(olay.yol);
}

std::unique_ptr<KlasorIzleyici> KlasorIzleyici::baslat(const QString &kok, QString *hata,
                                                       KlasorIzleyiciSecenekleri secenekler) {
  auto bildir = [&](const QString &metin) {
    if (hata)
      *hata = metin;
    return nullptr;
  };
  if (kok.isEmpty())
    return bildir(QStringLiteral("klasör yolu boş"));
  // Paths are later compared as bytes, against kok_ and as prefixes, so the root is made absolute
  // and cleaned once here; links in it stay unresolved.
  const QByteArray yol = QFile::encodeName(QDir::cleanPath(QFileInfo(kok).absoluteFilePath()));

  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == EMFILE)
      return bildir(QStringLiteral("inotify örneği kalmadı (fs.inotify.max_user_instances): %1").arg(hataMetni(e)));
    return bildir(QStringLiteral("inotify açılamadı: %1").arg(hataMetni(e)));
  }

  std::unique_ptr<KlasorIzleyici> iz(new KlasorIzleyici(yol, fd, std::move(secenekler)));
  const int wd = iz->izlemeEkle(yol, kKokMaske);
  if (wd < 0) {
    const int e = errno;
    switch (e) {
    case ENOENT:
      return bildir(QStringLiteral("klasör yok: %1").arg(iz->kokMetni_));
    case ENOTDIR:
      return bildir(QStringLiteral("klasör değil: %1").arg(iz->kokMetni_));
    case ENOSPC:
      return bildir(QStringLiteral("izleme tablosu dolu (fs.inotify.max_user_watches = %1): %2")
                        .arg(izlemeSiniri(), iz->kokMetni_));
    default:
      return bildir(QStringLiteral("%1 izlenemiyor: %2").arg(iz->kokMetni_, hataMetni(e)));
    }
  }
  iz->kokWd_ = wd;
  iz->yollar_.insert(wd, yol);

  QList<Teslim> baslangic;
  iz->agacEkle(yol, false, false, baslangic);

  iz->bildirici_ = new QSocketNotifier(fd, QSocketNotifier::Read, iz.get());
  connect(iz->bildirici_, &QSocketNotifier::activated, iz.get(), [p = iz.get()] { p->okunabilir(); });
  if (!baslangic.isEmpty()) {
    // Delivered from the loop, so that a listener subscribing after this call hears it.
    QMetaObject::invokeMethod(
        iz.get(), [p = iz.get(), l = std::move(baslangic)]() mutable { p->teslimEt(std::move(l)); },
        Qt::QueuedConnection);
  }
  return iz;
}

KlasorIzleyici::KlasorIzleyici(QByteArray kok, int fd, KlasorIzleyiciSecenekleri secenekler)
    : kok_(std::move(kok)), kokMetni_(QFile::decodeName(kok_)), fd_(fd), secenekler_(std::move(secenekler)) {}

KlasorIzleyici::~KlasorIzleyici() {
  iptalEdildi_ = true;
  const int fd = durdur();
  if (fd >= 0)
    ::close(fd);
}

QCoro::Task<void> KlasorIzleyici::iptal() {
  iptalEdildi_ = true;
  const int fd = durdur();
  if (fd < 0)
    co_return;
  // Closing drops every watch in the kernel, which takes a while for a large tree.
  auto kapat = isciyeVer([fd] { ::close(fd); });
  co_await kapat;
  // `this` may be gone here.
}

// Hands the descriptor to the caller, who has to close it; a second call gets -1, so iptal
// followed by the destructor closes it once. deleteLater is used because okunabilir gets here from
// the notifier's own signal.
int KlasorIzleyici::durdur() {
  if (bildirici_) {
    bildirici_->setEnabled(false);
    bildirici_->deleteLater();
    bildirici_ = nullptr;
  }
  yollar_.clear();
  kokWd_ = -1;
  return std::exchange(fd_, -1);
}

// A function given in the options takes the place of the kernel call; it has to set errno on a
// negative result, as the callers read it right after.
int KlasorIzleyici::izlemeEkle(const QByteArray &yol, std::uint32_t maske) {
  if (secenekler_.izlemeEkle)
    return secenekler_.izlemeEkle(fd_, yol.constData(), maske);
  return ::inotify_add_watch(fd_, yol.constData(), maske);
}

void KlasorIzleyici::taramaGerekli(QList<Teslim> &cikti) {
  for (const Teslim &t : cikti)
    if (t.hata.isEmpty() && t.olay.tur == KlasorOlayTuru::yenidenTaramaGerekli)
      return; // one per delivery is enough
  cikti.push_back(Teslim{KlasorOlayi{KlasorOlayTuru::yenidenTaramaGerekli, kokMetni_, {}, true}, {}});
}

// Walks klasor and the folders below it with an explicit stack. icerigiBildir reports what is
// found as created; yenidenEsle lets a known watch met at another path take that path; gorulenler
// collects the descriptors met, for kuyrukTastiktan. False means the watch table is full and the
// walk was cut short; other errors skip one folder and the walk goes on.
bool KlasorIzleyici::agacEkle(const QByteArray &klasor, bool icerigiBildir, bool yenidenEsle, QList<Teslim> &cikti,
                              QSet<int> *gorulenler) {
  QSet<int> yerel;
  QSet<int> &gorulen = gorulenler ? *gorulenler : yerel;
  QList<QByteArray> yigin{klasor};
  while (!yigin.isEmpty()) {
    const QByteArray yol = yigin.takeLast();
    const bool kokMu = yol == kok_;
    // The root keeps the watch from baslat: kAltMaske does not follow links and would refuse a
    // root that is one.
    int wd = kokMu ? kokWd_ : izlemeEkle(yol, kAltMaske);
    if (wd < 0) {
      const int e = errno;
      if (e == ENOENT || e == ENOTDIR)
        continue; // gone (or replaced by a file) before its watch: its parent reports that
      if (e == ENOSPC) {
        if (!tabloDoluYazildi_) {
          tabloDoluYazildi_ = true;
          qWarning().noquote() << QStringLiteral("KlasorIzleyici [%1]: izleme tablosu dolu "
                                                 "(fs.inotify.max_user_watches = %2); bazı alt klasörler "
                                                 "izlenmiyor, yeniden tarama gerekli.")
                                      .arg(kokMetni_, izlemeSiniri());
        }
        taramaGerekli(cikti);
        return false; // the rest would fail the same way
      }
      cikti.push_back(Teslim{{}, QStringLiteral("%1 izlenemiyor: %2").arg(QFile::decodeName(yol), hataMetni(e))});
      continue;
    }
    // inotify gives the same descriptor for the same folder whatever its path, which is how
    // repeats and moves show here.
    if (gorulen.contains(wd))
      continue; // one folder reached twice in this walk (a bind mount): walked once
    gorulen.insert(wd);
    const auto bilinen = yollar_.constFind(wd);
    if (bilinen != yollar_.constEnd() && *bilinen != yol) {
      if (!yenidenEsle)
        continue; // already watched under its other path
      yolDegistir(*bilinen, yol);
    } else if (bilinen == yollar_.constEnd()) {
      yollar_.insert(wd, yol);
    }

    // Listed after the watch is set: an entry made around that moment shows in the listing, as an
    // event, or both. The other order could lose it.
    DIR *d = ::opendir(yol.constData());
    if (!d) {
      const int e = errno;
      if (e != ENOENT && e != ENOTDIR)
        cikti.push_back(Teslim{{}, QStringLiteral("%1 okunamıyor: %2").arg(QFile::decodeName(yol), hataMetni(e))});
      continue;
    }
    while (const dirent *g = ::readdir(d)) {
      if (std::strcmp(g->d_name, ".") == 0 || std::strcmp(g->d_name, "..") == 0)
        continue;
      const QByteArray alt = altYol(yol, g->d_name);
      bool klasorMu = g->d_type == DT_DIR;
      if (g->d_type == DT_UNKNOWN) {
        struct stat st {};
        klasorMu = ::lstat(alt.constData(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (icerigiBildir)
        cikti.push_back(Teslim{KlasorOlayi{KlasorOlayTuru::olusturuldu, QFile::decodeName(alt), {}, klasorMu}, {}});
      if (klasorMu)
        yigin.push_back(alt);
    }
    ::closedir(d);
  }
  return true;
}

// A watch follows its folder through a rename, so the descriptors stay and the paths change: with
// eski "/k/a" and yeni "/k/b", "/k/a/x" becomes "/k/b" plus mid(4), "/k/b/x". The new paths are
// gathered first because an insert may invalidate the iterator, and eski itself may refer into
// yollar_.
void KlasorIzleyici::yolDegistir(const QByteArray &eski, const QByteArray &yeni) {
  QList<std::pair<int, QByteArray>> degisen;
  for (auto it = yollar_.cbegin(); it != yollar_.cend(); ++it)
    if (altindaMi(it.value(), eski))
      degisen.push_back({it.key(), yeni + it.value().mid(eski.size())});
  for (const auto &[wd, yol] : degisen)
    yollar_.insert(wd, yol);
}

// A folder moved out of the tree keeps its watches and would go on reporting under old paths. The
// IN_IGNORED that a removal queues finds no entry in yollar_ and is skipped.
void KlasorIzleyici::altAgaciBirak(const QByteArray &klasor) {
  QList<int> birakilan;
  for (auto it = yollar_.cbegin(); it != yollar_.cend(); ++it)
    if (altindaMi(it.value(), klasor))
      birakilan.push_back(it.key());
  for (int wd : birakilan) {
    ::inotify_rm_watch(fd_, wd);
    yollar_.remove(wd);
  }
}

void KlasorIzleyici::kuyrukTastiktan(QList<Teslim> &cikti) {
  // Events were lost, folders created meanwhile among them: walk the tree again. A
  // watched folder met at another path has moved; a watch not met any more is stale
  // (its folder went while the queue was full).
  QSet<int> gorulen;
  if (!agacEkle(kok_, false, true, cikti, &gorulen))
    return; // cut short by a full table: what was not reached may still be there
  const QList<int> hepsi = yollar_.keys();
  for (int wd : hepsi) {
    if (gorulen.contains(wd))
      continue;
    ::inotify_rm_watch(fd_, wd);
    yollar_.remove(wd);
  }
}

void KlasorIzleyici::okunabilir() {
  if (fd_ < 0)
    return;
  QList<Teslim> cikti;
  struct Bekleyen {
    std::uint32_t cerez;
    QByteArray yol;
    bool klasor;
  };
  // Matched by cookie within this one call; a second half read in a later call finds nothing here
  // and counts as a creation.
  QList<Bekleyen> tasinanlar; // moved away, waiting for the other half of the move
  bool tasti = false;
  bool kokGitti = false;
  alignas(inotify_event) char tampon[64 * 1024];

  auto ekle = [&](KlasorOlayTuru tur, const QByteArray &yol, bool klasor, const QByteArray &eski = {}) {
    KlasorOlayi o{tur, QFile::decodeName(yol), eski.isEmpty() ? QString() : QFile::decodeName(eski), klasor};
    if (!cikti.isEmpty() && cikti.last().hata.isEmpty() && cikti.last().olay == o)
      return; // a burst of writes to one file
    cikti.push_back(Teslim{std::move(o), {}});
  };

  while (!kokGitti) {
    const ssize_t n = ::read(fd_, tampon, sizeof tampon);
    if (n < 0) {
      const int e = errno;
      if (e == EINTR)
        continue;
      if (e != EAGAIN) {
        cikti.push_back(Teslim{{}, QStringLiteral("%1: olaylar okunamıyor: %2").arg(kokMetni_, hataMetni(e))});
        kokGitti = true;
      }
      break;
    }
    if (n == 0)
      break;
    for (ssize_t i = 0; i < n && !kokGitti;) {
      const auto *o = reinterpret_cast<const inotify_event *>(tampon + i);
      // Stepped before the continues below, which would otherwise read the same event again. len
      // counts the name's padding: a 16-byte header with len 16 moves i by 32.
      i += static_cast<ssize_t>(sizeof(inotify_event) + o->len);

      // Comes with a descriptor of -1, so it is tested before the lookup would drop it.
      if (o->mask & IN_Q_OVERFLOW) {
        tasti = true;
        continue;
      }
      const auto bulunan = yollar_.constFind(o->wd);
      if (bulunan == yollar_.constEnd())
        continue; // a watch already dropped
      const QByteArray klasor = *bulunan;

      // IN_UNMOUNT and IN_IGNORED arrive unasked. Once the root's watch or path is lost, one
      // deletion stands for the whole tree and the reading ends.
      if (o->wd == kokWd_ && (o->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
        ekle(KlasorOlayTuru::silindi, kok_, true);
        cikti.push_back(Teslim{{}, QStringLiteral("izlenen klasör silindi ya da taşındı: %1").arg(kokMetni_)});
        kokGitti = true;
        break;
      }
      if (o->mask & IN_IGNORED) {
        yollar_.remove(o->wd);
        continue;
      }
      if (o->len == 0 || o->name[0] == '\0') {
        // The watched folder itself: its parent reports it, except for the root.
        if (o->wd == kokWd_ && (o->mask & (IN_MODIFY | IN_ATTRIB)))
          ekle(KlasorOlayTuru::degisti, kok_, true);
        continue;
      }
      const QByteArray yol = altYol(klasor, o->name);
      const bool klasorMu = o->mask & IN_ISDIR;

      if (o->mask & IN_CREATE) {
        ekle(KlasorOlayTuru::olusturuldu, yol, klasorMu);
        // Entries made before the watch was set gave no event, so the walk reports them: when a
        // and a/b are made in quick succession, the listing of a finds b.
        if (klasorMu)
          agacEkle(yol, true, false, cikti);
      } else if (o->mask & IN_MOVED_FROM) {
        tasinanlar.push_back(Bekleyen{o->cookie, yol, klasorMu});
      } else if (o->mask & IN_MOVED_TO) {
        const auto es =
            std::find_if(tasinanlar.begin(), tasinanlar.end(), [&](const Bekleyen &b) { return b.cerez == o->cookie; });
        if (es != tasinanlar.end()) {
          const QByteArray eski = es->yol;
          tasinanlar.erase(es);
          ekle(KlasorOlayTuru::tasindi, yol, klasorMu, eski);
          if (klasorMu)
            yolDegistir(eski, yol);
        } else {
          // No first half in this call: the entry is treated as new, and a folder's contents are
          // reported too, since they gave no events of their own.
          ekle(KlasorOlayTuru::olusturuldu, yol, klasorMu);
          if (klasorMu)
            agacEkle(yol, true, false, cikti);
        }
      } else if (o->mask & IN_DELETE) {
        ekle(KlasorOlayTuru::silindi, yol, klasorMu);
      } else if (o->mask & (IN_MODIFY | IN_ATTRIB)) {
        ekle(KlasorOlayTuru::degisti, yol, klasorMu);
      }
    }
  }

  // A move whose other half did not come left the tree.
  for (const Bekleyen &b : tasinanlar) {
    if (kokGitti)
      break;
    ekle(KlasorOlayTuru::silindi, b.yol, b.klasor);
    if (b.klasor)
      altAgaciBirak(b.yol);
  }
  if (tasti && !kokGitti) {
    if (!kuyrukTasmasiYazildi_) {
      kuyrukTasmasiYazildi_ = true;
      qWarning().noquote() << QStringLiteral("KlasorIzleyici [%1]: olay kuyruğu taştı; değişiklikler kaçmış "
                                             "olabilir, yeniden tarama gerekli.")
                                  .arg(kokMetni_);
    }
    // The request goes first, so that a full table met in the walk adds no second one.
    taramaGerekli(cikti);
    kuyrukTastiktan(cikti);
  }
  if (kokGitti) {
    const int fd = durdur();
    if (fd >= 0)
      ::close(fd);
  }
  teslimEt(std::move(cikti));
}

void KlasorIzleyici::teslimEt(QList<Teslim> liste) {
  // A listener may cancel or destroy the watcher while it is called.
  QPointer<KlasorIzleyici> ben(this);
  // A local copy, so that the call in progress does not run on a member destroyed with the
  // watcher.
  const Akis<KlasorOlayi> akis = olaylar_;
  for (const Teslim &t : liste) {
    if (!ben || ben->iptalEdildi_)
      return;
    if (t.hata.isEmpty())
      akis.yayinla(t.olay);
    else
      akis.hataYayinla(std::make_exception_ptr(KlasorIzlemeHatasi(t.hata.toStdString())));
  }
}

} // namespace kavilo
