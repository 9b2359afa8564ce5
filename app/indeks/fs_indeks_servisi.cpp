#include "indeks/fs_indeks_servisi.h"

#include "cekirdek/arama_katla.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/saat.h"
#include "cekirdek/uzun_is_havuzu.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kavilo {

namespace {

constexpr qint64 kEnCokOkuma = 256LL * 1024 * 1024;

// ---- names ------------------------------------------------------------------------

// The extension lower-cased as text; a plain ASCII one is compared in place, since the
// walk asks it of every file.
bool _medyaMi(QStringView ad) {
  static constexpr std::string_view kUzantilar[] = {".jpg",  ".jpeg", ".png",   ".webp",     ".gif", ".heic",
                                                    ".heif", ".bmp",  ".mp4",   ".mov",      ".mkv", ".3gp",
                                                    ".avi",  ".webm", ".thumb", ".thumbnail"};
  const qsizetype nokta = ad.lastIndexOf(u'.');
  if (nokta <= 0 || ad.size() - nokta > 11)
    return false;
  const QStringView uzanti = ad.mid(nokta);
  char kucuk[12];
  for (qsizetype i = 0; i < uzanti.size(); ++i) {
    const char16_t c = uzanti[i].unicode();
    if (c >= 0x80) {
      const QString k = uzanti.toString().toLower();
      return std::any_of(std::begin(kUzantilar), std::end(kUzantilar),
                         [&k](std::string_view u) { return k == QLatin1StringView(u.data(), qsizetype(u.size())); });
    }
    kucuk[i] = (c >= u'A' && c <= u'Z') ? char(c + 32) : char(c);
  }
  const std::string_view k(kucuk, size_t(uzanti.size()));
  return std::find(std::begin(kUzantilar), std::end(kUzantilar), k) != std::end(kUzantilar);
}

bool _utf8Gecerli(const char *s, size_t n) {
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int ek = 0;
    unsigned alt = 0;
    if ((c & 0xE0) == 0xC0) {
      ek = 1;
      alt = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      ek = 2;
      alt = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      ek = 3;
      alt = 0x10000;
    } else {
      return false;
    }
    if (i + size_t(ek) >= n)
      return false;
    unsigned kod = c & (0x3F >> ek);
    for (int k = 1; k <= ek; ++k) {
      if ((p[i + size_t(k)] & 0xC0) != 0x80)
        return false;
      kod = (kod << 6) | (p[i + size_t(k)] & 0x3F);
    }
    if (kod < alt || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF))
      return false;
    i += size_t(ek) + 1;
  }
  return true;
}

// The folded query and its match against a name; plain ASCII names take a short road
// (their folding is ASCII lower case).
class Eslestirici {
public:
  explicit Eslestirici(const QString &sorgu) : q_(aramaKatla(sorgu)), qb_(q_.toUtf8()) {}

  bool eslesir(QStringView ad) const {
    if (q_.isEmpty())
      return true;
    bool ascii = true;
    for (const QChar c : ad)
      if (c.unicode() >= 0x80) {
        ascii = false;
        break;
      }
    if (!ascii)
      return aramaKatla(ad).contains(q_);
    if (ad.size() < q_.size())
      return false;
    tampon_.resize(ad.size());
    for (qsizetype i = 0; i < ad.size(); ++i) {
      const char c = char(ad[i].unicode());
      tampon_[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    return ::memmem(tampon_.constData(), size_t(tampon_.size()), qb_.constData(), size_t(qb_.size())) != nullptr;
  }

  // The same answer as `eslesir` on each name of `alan` (names parted by "/") in one
  // pass, when `alan` is plain ASCII and the query holds no "/" (so no match can span
  // two names); nullopt otherwise.
  std::optional<bool> asciiAlandaEslesir(QStringView alan) const {
    if (q_.isEmpty())
      return true;
    if (q_.contains(u'/'))
      return std::nullopt;
    tampon_.resize(alan.size());
    char *t = tampon_.data();
    const char16_t *k = alan.utf16();
    for (qsizetype i = 0; i < alan.size(); ++i) {
      const char16_t c = k[i];
      if (c >= 0x80)
        return std::nullopt;
      t[i] = (c >= u'A' && c <= u'Z') ? char(c + 32) : char(c);
    }
    return ::memmem(t, size_t(alan.size()), qb_.constData(), size_t(qb_.size())) != nullptr;
  }

private:
  QString q_;
  QByteArray qb_;
  mutable QByteArray tampon_;
};

QString _normal(const QString &yol) { return QDir::cleanPath(yol); }

bool _icinde(const QString &yol, const QString &klasor);

// Name match: the file's own name, or a folder's up to (and including) the search root,
// or up to the file-system root when there is none.
bool _eslesmeVar(const QString &yol, const std::optional<QString> &kok, const Eslestirici &e) {
  // Under the root the names searched are the path from the root's own name on.
  if (!kok || _icinde(yol, *kok)) {
    qsizetype bas = 0;
    if (kok && *kok != u"/") {
      const QStringView k = QStringView(*kok).chopped(kok->endsWith(u'/') ? 1 : 0);
      bas = k.lastIndexOf(u'/') + 1;
    }
    if (const std::optional<bool> tek = e.asciiAlandaEslesir(QStringView(yol).mid(bas)))
      return *tek;
  }
  qsizetype son = yol.lastIndexOf(u'/');
  if (e.eslesir(QStringView(yol).mid(son + 1)))
    return true;
  while (son > 0) {
    const QStringView klasor = QStringView(yol).left(son);
    if (kok && !(klasor == *kok || (klasor.startsWith(*kok) && klasor.size() > kok->size() &&
                                    (kok->endsWith(u'/') || klasor[kok->size()] == u'/'))))
      return false;
    const qsizetype onceki = klasor.lastIndexOf(u'/');
    if (e.eslesir(klasor.mid(onceki + 1)))
      return true;
    son = onceki;
  }
  return false;
}

bool _icinde(const QString &yol, const QString &klasor) {
  if (klasor == u"/")
    return yol.startsWith(u'/') && yol.size() > 1;
  return yol.size() > klasor.size() && yol.startsWith(klasor) && yol[klasor.size()] == u'/';
}

// ---- the folders walks never enter --------------------------------------------------

struct Baglama {
  QString yer;
  QString tur;
};

QString _mountinfoCoz(QByteArray s) {
  // \040 and the like: octal escapes of the kernel
  QByteArray o;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      bool tamam = false;
      const int k = s.mid(i + 1, 3).toInt(&tamam, 8);
      if (tamam) {
        o += char(k);
        i += 3;
        continue;
      }
    }
    o += s[i];
  }
  return QString::fromUtf8(o);
}

QList<Baglama> _baglamalar() {
  QList<Baglama> sonuc;
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly))
    return sonuc;
  for (const QByteArray &satir : f.readAll().split('\n')) {
    const QList<QByteArray> p = satir.split(' ');
    const qsizetype ayrac = p.indexOf("-");
    if (p.size() < 5 || ayrac < 0 || ayrac + 1 >= p.size())
      continue;
    sonuc.append({_mountinfoCoz(p[4]), QString::fromUtf8(p[ayrac + 1])});
  }
  return sonuc;
}

QSet<QString> _girilmezler() {
  static const QSet<QString> sanal = {
      "proc",        "sysfs",    "devtmpfs",   "devpts",   "cgroup",    "cgroup2",         "securityfs", "debugfs",
      "tracefs",     "pstore",   "bpf",        "configfs", "fusectl",   "mqueue",          "hugetlbfs",  "autofs",
      "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
  QSet<QString> s = {"/proc", "/sys", "/dev", "/run"};
  for (const Baglama &b : _baglamalar())
    if (sanal.contains(b.tur) && b.yer != u"/")
      s.insert(b.yer);
  return s;
}

// ---- listing one folder ---------------------------------------------------------------

struct Girdi {
  QString yol; // the folder's path and the name, made once here
  qsizetype adBas = 0;
  bool klasor = false;
  bool dosya = false;
  qint64 boyut = 0;
  qint64 degisimMs = 0;
  bool bilgiVar = false;
  QStringView ad() const { return QStringView(yol).mid(adBas); }
};

// The entries of `yol` (no link followed): names beginning with "." and names that are
// not UTF-8 left out (the latter logged for the folder); file facts read when `bilgi`.
// False when the folder cannot be listed.
bool _listele(const QString &yol, bool bilgi, QList<Girdi> &girdiler, const std::atomic<bool> *dur = nullptr) {
  girdiler.clear();
  const int fd = ::open(QFile::encodeName(yol).constData(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  DIR *d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  bool utf8Disi = false;
  const QString onek = yol.endsWith(u'/') ? yol : yol + u'/';
  while (dirent *g = ::readdir(d)) {
    if (dur && dur->load(std::memory_order_relaxed))
      break;
    if (g->d_name[0] == '.')
      continue;
    const size_t n = std::strlen(g->d_name);
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i)
      ascii = (uchar(g->d_name[i]) & 0x80) == 0;
    if (!ascii && !_utf8Gecerli(g->d_name, n)) {
      utf8Disi = true;
      continue;
    }
    Girdi e;
    unsigned char tur = g->d_type;
    struct stat st {};
    bool statVar = false;
    if (tur == DT_UNKNOWN || (tur == DT_REG && bilgi)) {
      if (::fstatat(::dirfd(d), g->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        statVar = true;
        tur = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      } else if (tur == DT_UNKNOWN) {
        continue;
      }
    }
    if (tur != DT_DIR && tur != DT_REG)
      continue;
    // One allocation for the path: a plain ASCII name is widened in place.
    if (ascii) {
      e.yol = QString(onek.size() + qsizetype(n), Qt::Uninitialized);
      char16_t *y = reinterpret_cast<char16_t *>(e.yol.data());
      std::copy_n(onek.utf16(), onek.size(), y);
      std::copy_n(reinterpret_cast<const uchar *>(g->d_name), n, y + onek.size());
    } else {
      e.yol = onek + utf8MetniBomlarla(QByteArrayView(g->d_name, qsizetype(n))); // a leading U+FEFF kept
    }
    e.adBas = onek.size();
    e.klasor = tur == DT_DIR;
    e.dosya = tur == DT_REG;
    if (statVar && e.dosya) {
      e.boyut = st.st_size;
      e.degisimMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
      e.bilgiVar = true;
    }
    girdiler.append(std::move(e));
  }
  ::closedir(d);
  if (utf8Disi)
    qInfo().noquote() << "FsIndeks: UTF-8 olmayan adlar atlandı: " + yol;
  return true;
}

bool _atlananKlasor(QStringView ad) { return ad == u"data" || ad == u"obb"; }

// ---- one record of the saved file ----------------------------------------------------

// Appends `[path,size,time]` as the saved file holds it, after a comma unless `ilk`: a
// path of plain printable ASCII without a quote or backslash is copied straight, any
// other goes through jsonMetniEkle; both give the same bytes.
void _kayitEkle(QByteArray &o, const DosyaKaydi &d, bool ilk) {
  const qsizetype n = d.yol.size();
  const char16_t *k = reinterpret_cast<const char16_t *>(d.yol.utf16());
  bool duz = true;
  for (qsizetype i = 0; i < n && duz; ++i)
    duz = k[i] >= 0x20 && k[i] < 0x80 && k[i] != u'"' && k[i] != u'\\';
  const qsizetype bas = o.size();
  constexpr qsizetype kSayilar = 2 * 20 + 4; // two numbers, two commas and "]"
  if (duz) {
    o.resize(bas + n + 4 + kSayilar);
    char *p = o.data() + bas;
    if (!ilk)
      *p++ = ',';
    *p++ = '[';
    *p++ = '"';
    for (qsizetype i = 0; i < n; ++i)
      *p++ = char(k[i]);
    *p++ = '"';
    o.resize(p - o.constData());
  } else {
    if (!ilk)
      o += ',';
    o += '[';
    jsonMetniEkle(o, d.yol);
  }
  const qsizetype orta = o.size();
  o.resize(orta + kSayilar);
  char *p = o.data() + orta;
  char *const son = p + kSayilar;
  *p++ = ',';
  p = std::to_chars(p, son, d.boyut).ptr;
  *p++ = ',';
  p = std::to_chars(p, son, d.degisimMs).ptr;
  *p++ = ']';
  o.resize(p - o.constData());
}

// ---- the walk ------------------------------------------------------------------------

struct TaramaSonucu {
  QList<DosyaKaydi> dosyalar;
  QHash<QString, KlasorOzeti> ozet;
  QByteArray dosyaMetni; // the saved file's records, side by side as _kayitMetni writes them
};

// The walk's records, taken over in batches by a thread of its own that gathers them
// into the one list and writes their part of the saved file while the walk goes on.
// Batches are taken in the order they were handed over; `bitir` waits for the last.
class KayitYazici {
public:
  KayitYazici() : is_([this] { calis(); }) {}
  ~KayitYazici() { bitir(); }

  void ver(QList<DosyaKaydi> &&parti) {
    if (parti.isEmpty())
      return;
    {
      std::lock_guard k(kilit_);
      kuyruk_.push_back(std::move(parti));
    }
    parti = {};
    uyandir_.notify_one();
  }

  void bitir() {
    {
      std::lock_guard k(kilit_);
      if (bitti_)
        return;
      bitti_ = true;
    }
    uyandir_.notify_one();
    is_.join();
  }

  // After bitir.
  QList<DosyaKaydi> dosyalar;
  QByteArray metin;

private:
  void calis() {
    std::unique_lock k(kilit_);
    for (;;) {
      uyandir_.wait(k, [this] { return bitti_ || !kuyruk_.empty(); });
      if (kuyruk_.empty())
        return; // ended, and every batch taken
      QList<DosyaKaydi> parti = std::move(kuyruk_.front());
      kuyruk_.pop_front();
      k.unlock();
      // Room grows by doubling (a reserve of each batch would copy the whole list again).
      if (metin.capacity() - metin.size() < parti.size() * 96)
        metin.reserve(std::max(2 * metin.capacity(), metin.size() + parti.size() * 96));
      for (DosyaKaydi &d : parti) {
        _kayitEkle(metin, d, dosyalar.isEmpty());
        dosyalar.append(std::move(d));
      }
      parti = {};
      k.lock();
    }
  }

  std::mutex kilit_;
  std::condition_variable uyandir_;
  std::deque<QList<DosyaKaydi>> kuyruk_; // guarded by kilit_
  bool bitti_ = false;                   // guarded by kilit_
  std::thread is_;
};

// The walk goes depth first on one thread, in the order the records keep; the folders it
// is about to enter are listed ahead of it (their entries read and their files stat'ed)
// by a few reader threads, at most kEnCokOnceden at a time, so that the system calls of
// many folders overlap while the records come out exactly as a plain walk gives them.
// The records go to a KayitYazici in batches of kParti.
class Tarayici {
public:
  explicit Tarayici(const FsIndeksSinirlari &s) : s_(s), girilmez_(_girilmezler()) {
    okuyucular_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  }
  ~Tarayici() {
    // Listings that were never taken (none in a finished walk) are waited for here.
    okuyucular_.clear();
    okuyucular_.waitForDone();
  }

  KlasorOzeti yuru(const QString &klasor, int seviye) {
    KlasorOzeti oz;
    if (seviye > s_.derinlik) {
      sonuc.ozet.insert(klasor, oz);
      return oz;
    }
    QList<Girdi> girdiler = listeAl(klasor);
    const auto girilir = [this](const Girdi &g) { return !_atlananKlasor(g.ad()) && !girilmez_.contains(g.yol); };
    if (seviye + 1 <= s_.derinlik)
      for (const Girdi &g : std::as_const(girdiler))
        if (g.klasor && girilir(g))
          oncedenListele(g.yol);
    for (Girdi &g : girdiler) {
      if (g.klasor) {
        if (!girilir(g))
          continue;
        const KlasorOzeti alt = yuru(g.yol, seviye + 1);
        oz.adet += alt.adet;
        oz.boyut += alt.boyut;
        continue;
      }
      const bool medya = _medyaMi(g.ad());
      if (medya ? medyaSayisi_ < s_.medya : kayitSayisi_ < s_.kayit) {
        parti_.append({std::move(g.yol), g.boyut, g.degisimMs});
        ++kayitSayisi_;
        if (medya)
          ++medyaSayisi_;
        if (parti_.size() >= kParti)
          yazici_.ver(std::move(parti_));
      }
      oz.adet += 1;
      oz.boyut += g.boyut;
    }
    sonuc.ozet.insert(klasor, oz);
    return oz;
  }

  // The result, once every root was walked.
  TaramaSonucu bitir() {
    yazici_.ver(std::move(parti_));
    yazici_.bitir();
    sonuc.dosyalar = std::move(yazici_.dosyalar);
    sonuc.dosyaMetni = std::move(yazici_.metin);
    return std::move(sonuc);
  }

private:
  static constexpr qsizetype kEnCokOnceden = 256;
  static constexpr qsizetype kParti = 4096;

  static QList<Girdi> listele(const QString &klasor) {
    if (const auto &once = FsIndeksServisi::taramaOkumadanOnce)
      once(klasor);
    QList<Girdi> g;
    _listele(klasor, true, g);
    return g;
  }
  void oncedenListele(const QString &klasor) {
    if (onceden_.size() >= kEnCokOnceden || onceden_.contains(klasor))
      return;
    onceden_.insert(klasor, QtConcurrent::run(&okuyucular_, [klasor] { return listele(klasor); }));
  }
  // A listing read ahead is waited for (one not started yet runs here); others are read now.
  QList<Girdi> listeAl(const QString &klasor) {
    auto it = onceden_.find(klasor);
    if (it == onceden_.end())
      return listele(klasor);
    QFuture<QList<Girdi>> f = std::move(*it);
    onceden_.erase(it);
    return f.takeResult();
  }

  TaramaSonucu sonuc;
  FsIndeksSinirlari s_;
  QSet<QString> girilmez_;
  qsizetype kayitSayisi_ = 0;
  qsizetype medyaSayisi_ = 0;
  QList<DosyaKaydi> parti_;
  KayitYazici yazici_;
  QThreadPool okuyucular_;
  QHash<QString, QFuture<QList<Girdi>>> onceden_;
};

// ---- the saved file --------------------------------------------------------------------

QString _tarihMetni(const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

// The saved file up to its records: the time, the folder totals and the opening of the
// list; the records and "]}" follow.
QByteArray _kayitBasi(const QDateTime &tarih, const QHash<QString, KlasorOzeti> &ozet, qsizetype ayrilacak) {
  QByteArray o;
  o.reserve(ayrilacak + ozet.size() * 60 + 64);
  o += "{\"tarih\":";
  jsonMetniEkle(o, _tarihMetni(tarih));
  o += ",\"ozet\":{";
  QStringList klasorler = ozet.keys();
  std::sort(klasorler.begin(), klasorler.end());
  bool ilk = true;
  for (const QString &k : klasorler) {
    if (!ilk)
      o += ',';
    ilk = false;
    const KlasorOzeti oz = ozet.value(k);
    jsonMetniEkle(o, k);
    o += ":[" + QByteArray::number(oz.adet) + ',' + QByteArray::number(oz.boyut) + ']';
  }
  o += "},\"dosyalar\":[";
  return o;
}

QByteArray _kayitMetni(const QDateTime &tarih, const QHash<QString, KlasorOzeti> &ozet,
                       const QList<DosyaKaydi> &dosyalar) {
  QByteArray o = _kayitBasi(tarih, ozet, dosyalar.size() * 96);
  // The file records in slices written side by side, joined in order.
  constexpr qsizetype kDilim = 32'768;
  const qsizetype dilimSayisi = (dosyalar.size() + kDilim - 1) / kDilim;
  const auto dilimYaz = [&dosyalar](qsizetype i) {
    QByteArray p;
    const qsizetype bas = i * kDilim, son = std::min(dosyalar.size(), bas + kDilim);
    p.reserve((son - bas) * 96);
    for (qsizetype j = bas; j < son; ++j)
      _kayitEkle(p, dosyalar[j], j == 0);
    return p;
  };
  std::vector<QFuture<QByteArray>> dilimler;
  for (qsizetype i = 1; i < dilimSayisi; ++i)
    dilimler.push_back(QtConcurrent::run(dilimYaz, i));
  if (dilimSayisi > 0)
    o += dilimYaz(0);
  for (QFuture<QByteArray> &f : dilimler)
    o += f.result();
  o += "]}";
  return o;
}

qint64 _tamSayi(const QJsonValue &v) { return qint64(std::clamp(std::trunc(v.toDouble()), -9.2e18, 9.2e18)); }

struct OkunanKayit {
  bool ozetVar = false;
  QHash<QString, KlasorOzeti> ozet;
  std::optional<QList<DosyaKaydi>> dosyalar;
  std::optional<std::optional<QDateTime>> tarih;
  QString hata; // why the file, or part of it, was not taken
};

OkunanKayit _kayitOku(const QByteArray &metin) {
  OkunanKayit k;
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(metin, &pe);
  if (pe.error != QJsonParseError::NoError) {
    k.hata = pe.errorString();
    return k;
  }
  const QJsonObject o = doc.object();
  const QJsonValue ozetDegeri = o.value(QLatin1String("ozet"));
  const QJsonValue dosyaDegeri = o.value(QLatin1String("dosyalar"));
  // A file of another shape is of no use: nothing of it is taken.
  if (!doc.isObject() || (!ozetDegeri.isUndefined() && !ozetDegeri.isObject()) ||
      (!dosyaDegeri.isUndefined() && !dosyaDegeri.isArray())) {
    k.hata = QStringLiteral("beklenen biçimde değil");
    return k;
  }
  k.ozetVar = true;
  const QJsonObject ozet = ozetDegeri.toObject();
  qsizetype atlanan = 0;
  for (auto it = ozet.begin(); it != ozet.end(); ++it) {
    if (!it.value().isArray() || it.key().isEmpty()) {
      ++atlanan;
      continue;
    }
    const QJsonArray a = it.value().toArray();
    k.ozet.insert(it.key(), {_tamSayi(a.at(0)), _tamSayi(a.at(1))});
  }
  if (dosyaDegeri.isArray()) {
    QList<DosyaKaydi> d;
    const QJsonArray a = dosyaDegeri.toArray();
    d.reserve(a.size());
    for (const QJsonValue &v : a) {
      const QJsonArray r = v.toArray();
      // A record without a path names nothing.
      if (!r.at(0).isString() || r.at(0).toString().isEmpty()) {
        ++atlanan;
        continue;
      }
      d.append({r.at(0).toString(), _tamSayi(r.at(1)), _tamSayi(r.at(2))});
    }
    k.dosyalar = std::move(d);
  }
  if (atlanan > 0)
    k.hata = QStringLiteral("%1 bozuk kayıt atlandı").arg(atlanan);
  const QJsonValue t = o.value(QLatin1String("tarih"));
  if (t.isString()) {
    const QDateTime dt = QDateTime::fromString(t.toString(), Qt::ISODateWithMs);
    k.tarih = dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
  }
  return k;
}

// What was read takes the place of the summaries, and of the list and the time when the
// file has them; nothing when it could not be read.
void _uygula(FsIndeksServisi &s, OkunanKayit k) {
  if (!k.ozetVar)
    return;
  s.klasorOzetleri = std::move(k.ozet);
  if (k.dosyalar)
    s.dosyalar = std::move(*k.dosyalar);
  if (k.tarih)
    s.tarih = *k.tarih;
  s.degisimSayaci.ayarla(s.degisimSayaci.deger() + 1);
}

// ---- the live search worker ------------------------------------------------------------

const QSet<QString> &_canliAtlanan() {
  static const QSet<QString> s = {"windows",       "$recycle.bin",        "system volume information",
                                  "program files", "program files (x86)", "programdata"};
  return s;
}

} // namespace

// ---- the live search ---------------------------------------------------------------------

struct CanliAramaOturumu::Paylasilan {
  QMutex kilit;
  QList<DosyaKaydi> bekleyen;         // guarded by kilit
  bool bitti = false;                 // guarded by kilit
  std::atomic<bool> dur{false};       // set under kilit by the owner's side (durdur)
  CanliAramaOturumu *sahip = nullptr; // the owner's thread only
  QObject *baglam = nullptr;          // the application object, when the owner runs on its thread

  void durdur() {
    QMutexLocker k(&kilit);
    dur.store(true);
  }
};

namespace {

class CanliYuruyucu {
public:
  CanliYuruyucu(std::shared_ptr<CanliAramaOturumu::Paylasilan> p, const FsIndeksSinirlari &s, const QString &sorgu)
      : p_(std::move(p)), s_(s), e_(sorgu), girilmez_(_girilmezler()),
        son_(std::chrono::steady_clock::now() + std::chrono::milliseconds(s.canliSureMs)) {}

  void yuru(const QString &klasor, int seviye, bool ustEslesti) {
    if (seviye > s_.derinlik || eslesme_ >= s_.canliEslesme || std::chrono::steady_clock::now() > son_ ||
        p_->dur.load(std::memory_order_relaxed))
      return;
    QList<Girdi> girdiler;
    if (!_listele(klasor, false, girdiler, &p_->dur))
      return;
    QList<DosyaKaydi> bulunan;
    for (const Girdi &g : std::as_const(girdiler)) {
      if (p_->dur.load(std::memory_order_relaxed))
        return;
      const QString &yol = g.yol;
      if (g.klasor) {
        if (_atlananKlasor(g.ad()) || _canliAtlanan().contains(g.ad().toString().toLower()) || girilmez_.contains(yol))
          continue;
        gonder(bulunan);
        yuru(yol, seviye + 1, ustEslesti || e_.eslesir(g.ad()));
        continue;
      }
      if (!ustEslesti && !e_.eslesir(g.ad()))
        continue;
      struct stat st {};
      if (::lstat(QFile::encodeName(yol).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        continue;
      bulunan.append({yol, st.st_size, qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000});
      ++eslesme_;
    }
    gonder(bulunan);
  }

  void kok(const QString &k) {
    const QString n = _normal(k);
    const qsizetype i = n.lastIndexOf(u'/');
    yuru(n, 0, e_.eslesir(QStringView(n).mid(i + 1)) && n != u"/");
  }

private:
  void gonder(QList<DosyaKaydi> &bulunan) {
    if (bulunan.isEmpty())
      return;
    QMutexLocker k(&p_->kilit);
    p_->bekleyen.append(std::move(bulunan));
    bulunan.clear();
  }

  std::shared_ptr<CanliAramaOturumu::Paylasilan> p_;
  FsIndeksSinirlari s_;
  Eslestirici e_;
  QSet<QString> girilmez_;
  std::chrono::steady_clock::time_point son_;
  int eslesme_ = 0;
};

} // namespace

CanliAramaOturumu::CanliAramaOturumu(qint64 aralikMs) : p_(std::make_shared<Paylasilan>()) {
  p_->sahip = this;
  if (QCoreApplication *u = QCoreApplication::instance(); u && u->thread() == QThread::currentThread())
    p_->baglam = u;
  zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->baslat(aralikMs, true, [this] { topla(); });
}

CanliAramaOturumu::~CanliAramaOturumu() {
  p_->sahip = nullptr;
  p_->durdur();
}

void CanliAramaOturumu::topla() {
  if (kapali_)
    return;
  QList<DosyaKaydi> parti;
  bool bitti = false;
  {
    QMutexLocker k(&p_->kilit);
    parti.swap(p_->bekleyen);
    bitti = p_->bitti;
  }
  if (!parti.isEmpty())
    akis.yayinla(parti);
  if (bitti && !kapali_) {
    kapat();
    son.yayinla(QStringLiteral("bitti"));
  }
}

void CanliAramaOturumu::kapat() {
  if (kapali_)
    return;
  kapali_ = true;
  p_->durdur();
  if (zamanlayici_)
    zamanlayici_->durdur();
}

// ---- the service ---------------------------------------------------------------------

FsIndeksServisi &FsIndeksServisi::instance() {
  static FsIndeksServisi *s = new FsIndeksServisi();
  return *s;
}

void FsIndeksServisi::degisti() { degisimSayaci.ayarla(degisimSayaci.deger() + 1); }

QString FsIndeksServisi::dosyaYolu() const { return klasorler::destek() + QStringLiteral("/fs_klasor_indeks.json"); }

QByteArray FsIndeksServisi::kayitMetni() const {
  return _kayitMetni(tarih.value_or(QDateTime::currentDateTime()), klasorOzetleri, dosyalar);
}

void FsIndeksServisi::kayitMetniniUygula(const QByteArray &metin) { _uygula(*this, _kayitOku(metin)); }

QCoro::Task<void> FsIndeksServisi::tara(QStringList kokler) {
  if (tariyor || kokler.isEmpty())
    co_return;
  tariyor = true;
  degisti();
  try {
    QFuture<TaramaSonucu> yuruyus = QtConcurrent::run([kokler, s = sinirlar] {
      Tarayici t(s);
      for (const QString &k : kokler)
        t.yuru(_normal(k), 0);
      return t.bitir();
    });
    TaramaSonucu sonuc = co_await yuruyus;
    // The lists they replace are freed on a worker: hundreds of thousands of paths.
    uzunIsHavuzu().start([eskiOzet = std::exchange(klasorOzetleri, std::move(sonuc.ozet)),
                          eskiDosyalar = std::exchange(dosyalar, std::move(sonuc.dosyalar))]() mutable {
      eskiOzet = {};
      eskiDosyalar = {};
    });
    tarih = QDateTime::currentDateTime();
    // The records' part of the file was written during the walk; the rest is put before it.
    QFuture<QString> kayit = QtConcurrent::run(
        [t = *tarih, o = klasorOzetleri, metin = std::move(sonuc.dosyaMetni), yol = dosyaYolu()]() mutable {
          if (!klasorler::destekHazirla())
            return QStringLiteral("uygulama klasörü yok");
          const QByteArray bas = _kayitBasi(t, o, 0);
          metin += "]}";
          QString hata;
          const bool yazildi = atomikYaz(
              yol, [&](QIODevice &c) { return c.write(bas) == bas.size() && c.write(metin) == metin.size(); }, false,
              &hata);
          metin = {};
          return yazildi ? QString() : hata;
        });
    const QString hata = co_await kayit;
    if (!hata.isEmpty())
      throw std::runtime_error(hata.toStdString());
    qInfo().noquote() << QStringLiteral("FsIndeks: tarama bitti — %1 klasör, %2 dosya")
                             .arg(klasorOzetleri.size())
                             .arg(dosyalar.size());
  } catch (const std::exception &h) {
    qWarning().noquote() << "FsIndeks: tarama hatası: " + QString::fromUtf8(h.what());
  }
  tariyor = false;
  degisti();
}

QCoro::Task<void> FsIndeksServisi::yukle() {
  QFuture<OkunanKayit> is = QtConcurrent::run([yol = dosyaYolu()] {
    QFile f(yol);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kEnCokOkuma)
      return OkunanKayit{};
    return _kayitOku(f.read(kEnCokOkuma));
  });
  OkunanKayit k = co_await is;
  if (!k.hata.isEmpty())
    qWarning().noquote() << QStringLiteral("FsIndeks: kayıtlı indeks bozuk (%1): %2").arg(dosyaYolu(), k.hata);
  _uygula(*this, std::move(k));
}

QCoro::Task<QList<DosyaKaydi>> FsIndeksServisi::araAsync(std::optional<QString> klasor, QString sorgu) {
  QFuture<QList<DosyaKaydi>> is = QtConcurrent::run([kopya = dosyalar, klasor, sorgu, enCok = sinirlar.aramaSonucu] {
    const Eslestirici e(sorgu);
    const std::optional<QString> f = klasor ? std::optional<QString>(_normal(*klasor)) : std::nullopt;
    QList<DosyaKaydi> sonuc;
    for (const DosyaKaydi &d : kopya) {
      if (f && !_icinde(d.yol, *f))
        continue;
      if (!_eslesmeVar(d.yol, f, e))
        continue;
      sonuc.append(d);
      if (sonuc.size() >= enCok)
        break;
    }
    std::stable_sort(sonuc.begin(), sonuc.end(),
                     [](const DosyaKaydi &a, const DosyaKaydi &b) { return a.degisimMs > b.degisimMs; });
    return sonuc;
  });
  co_return co_await is;
}

std::shared_ptr<CanliAramaOturumu> FsIndeksServisi::canliAra(QStringList kokler, QString sorgu) {
  std::shared_ptr<CanliAramaOturumu> o(new CanliAramaOturumu(sinirlar.topluAralikMs));
  try {
    std::thread([p = o->p_, kokler, sorgu, s = sinirlar, bitmedenOnce = canliBitmedenOnce] {
      CanliYuruyucu y(p, s, sorgu);
      for (const QString &k : kokler)
        y.kok(k);
      if (bitmedenOnce)
        bitmedenOnce();
      QMutexLocker k(&p->kilit);
      p->bitti = true;
      // The end goes over at once, with what is still pending, not at the next batch's
      // turn. Under the lock a search still open means its owner, and so the
      // application object, is still there.
      if (p->baglam && !p->dur.load())
        QMetaObject::invokeMethod(
            p->baglam,
            [p] {
              if (p->sahip)
                p->sahip->topla();
            },
            Qt::QueuedConnection);
    }).detach();
  } catch (const std::exception &h) {
    qWarning().noquote() << "FsIndeks: canlı arama başlatılamadı: " + QString::fromUtf8(h.what());
    o->kapat();
  }
  return o;
}

void FsIndeksServisi::canliEkle(const QList<DosyaKaydi> &kayitlar) {
  QSet<QString> var;
  var.reserve(dosyalar.size() + kayitlar.size());
  for (const DosyaKaydi &d : dosyalar)
    var.insert(d.yol);
  bool eklendi = false;
  for (const DosyaKaydi &d : kayitlar) {
    if (var.contains(d.yol))
      continue;
    var.insert(d.yol);
    dosyalar.append(d);
    eklendi = true;
  }
  if (eklendi)
    degisti();
}

std::optional<KlasorOzeti> FsIndeksServisi::ozet(const QString &klasor) const {
  const auto it = klasorOzetleri.constFind(_normal(klasor));
  if (it == klasorOzetleri.constEnd())
    return std::nullopt;
  return *it;
}

std::optional<YolGunEtiketi> FsIndeksServisi::gunEtiketiCoz(const QString &yol) {
  static const QRegularExpression desen(QStringLiteral("(\\d{2})-([^/\\\\()]+?) \\(([^()/\\\\]+)\\)"));
  QStringList parcalar = QString(yol).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
  for (qsizetype i = parcalar.size() - 1; i >= 0; --i) {
    const QRegularExpressionMatch m = desen.match(parcalar[i]);
    if (m.hasMatch())
      return YolGunEtiketi{m.captured(1).toInt(), m.captured(2).trimmed(), m.captured(3).trimmed()};
  }
  return std::nullopt;
}

QStringList FsIndeksServisi::suruculer() {
  QStringList s = {QStringLiteral("/")};
  for (const Baglama &b : _baglamalar())
    for (const char *onek : {"/media/", "/mnt/", "/run/media/"})
      if (b.yer.startsWith(QLatin1String(onek)) && !s.contains(b.yer))
        s.append(b.yer);
  return s;
}

void FsIndeksServisi::testIcinSifirla() {
  klasorOzetleri.clear();
  dosyalar.clear();
  tariyor = false;
  tarih.reset();
  sinirlar = FsIndeksSinirlari{};
}

} // namespace kavilo
