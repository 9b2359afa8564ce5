/*
 * Fills a sparse cache file from byte-range fetches and serves readers from it while the bytes
 * arrive. okuyucu hands out a queue and starts okumaDongusu, which reads stored bytes or asks
 * getirmeBaslat for the gap at its position; getir runs the fetch, veri writes and records each
 * piece, and haberVer wakes the waiters. araliklar_ says what is on disk, getirmeler_ what is
 * under way. ac must succeed before the file is used, so okumaDongusu and onHazirla call it first.
 * Readers and fetches are driven from the event loop of baglam_.
 */
#include "turev/parcali_video_kaynagi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/uygulama_klasorleri.h"
#include "turev/parcali_video_bicim.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kavilo {

namespace {

qint64 sinirla(qint64 x, qint64 alt, qint64 ust) { return std::clamp(x, alt, ust); }

QString mb(qint64 x) { return QString::number(double(x) / 1'048'576.0, 'f', 1); }

// Completes `hedef` when `kaynak` completes (at once when it has).
void bagla(const std::shared_ptr<TekSeferlikBitis> &kaynak, const std::shared_ptr<TekSeferlikBitis> &hedef) {
  if (!kaynak)
    return;
  // A signal already sent does not reach a later connection, so a finished source has to be
  // handled here.
  if (kaynak->bittiMi()) {
    hedef->tamamla();
    return;
  }
  QObject::connect(kaynak.get(), &TekSeferlikBitis::tamamlandi, hedef.get(), [hedef] { hedef->tamamla(); });
}

} // namespace

// ---- ParcaIndirme

ParcaIndirme::ParcaIndirme(std::function<void()> iptalEt)
    : iptalEt_(std::move(iptalEt)), bitis_(std::make_shared<TekSeferlikBitis>()) {}

ParcaIndirme::~ParcaIndirme() = default;

void ParcaIndirme::iptal() {
  if (iptal_)
    return;
  // Set before iptalEt_ runs: should that call report tamamla(true) on its way, the result still
  // comes out false.
  iptal_ = true;
  if (auto f = std::exchange(iptalEt_, {}))
    f();
  // Frees whoever waits in sonuc() even when the cancelled transfer reports nothing more; after an
  // earlier tamamla this does nothing.
  tamamla(false);
}

void ParcaIndirme::tamamla(bool tam) {
  // The first report wins; later ones change neither the result nor the completion.
  if (bitti_)
    return;
  bitti_ = true;
  sonuc_ = tam && !iptal_;
  bitis_->tamamla();
}

QCoro::Task<bool> ParcaIndirme::sonuc() {
  const std::shared_ptr<TekSeferlikBitis> b = bitis_;
  co_await b->bekle();
  co_return sonuc_;
}

// ---- the cache

struct ParcaliVideoKaynagi::Getirme {
  // The range is [bas, son) in file offsets. gelen is an offset too, not a count: the place where
  // the next piece goes, so gelen - bas bytes have arrived.
  qint64 bas = 0;
  qint64 son = 0;
  qint64 gelen = 0;
  std::shared_ptr<ParcaIndirme> indirme;
  // iptalEdildi is set the moment a fetch is given up, bitti only when getir has ended; in
  // between, the fetch is still in getirmeler_ and searches must skip it.
  bool iptalEdildi = false;
  bool bitti = false;
  qint64 baslangic = 0;
  qint64 sonVeri = 0;
  std::shared_ptr<TekSeferlikBitis> bitis = std::make_shared<TekSeferlikBitis>();

  void iptal() {
    iptalEdildi = true;
    if (indirme)
      indirme->iptal();
  }
};

struct ParcaliVideoKaynagi::Okuyucu {
  // konum is the next offset to read from disk; the reader is through once it is past son.
  qint64 konum = 0;
  qint64 son = 0; // inclusive
  bool iptalEdildi = false;
  std::shared_ptr<AkisBlokKuyrugu> kuyruk;
};

// The window sizes are multiples of the byte rate held within fixed bounds. At the fallback of
// 256,000, bolum_ would be 76,800,000 and is cut to 67,108,864, atlamaEsigi_ is 5,120,000 and
// onEsik_ is 15,360,000.
ParcaliVideoKaynagi::ParcaliVideoKaynagi(Getirici getirici, qint64 boyut, QString dosyaYolu, QString etiket,
                                         qint64 baytHizi)
    : getirici_(std::move(getirici)), boyut_(std::max<qint64>(0, boyut)), dosyaYolu_(std::move(dosyaYolu)),
      etiket_(std::move(etiket)), baytHizi_(baytHizi > 0 ? baytHizi : 256'000),
      bolum_(sinirla(baytHizi_ * 300, 2'097'152, 67'108'864)),
      atlamaEsigi_(sinirla(baytHizi_ * 20, 2'097'152, 12'582'912)),
      onEsik_(sinirla(baytHizi_ * 60, 1'048'576, 25'165'824)), baglam_(std::make_unique<QObject>()) {}

// A running getir or okumaDongusu holds a shared pointer to the cache, so neither is active here.
// What remains is to end the queues, cancel the fetches and close the cache's own descriptor.
ParcaliVideoKaynagi::~ParcaliVideoKaynagi() {
  for (const auto &o : okuyucular_)
    o->kuyruk->bitir(false);
  for (const auto &g : getirmeler_)
    g->iptal();
  if (fd_ >= 0)
    ::close(fd_);
}

void ParcaliVideoKaynagi::satir(const QString &metin) const {
  qInfo().noquote() << QStringLiteral("ParcaliVideo[%1]: ").arg(etiket_) + metin;
}

// Answers with a descriptor only when the whole range is already stored, otherwise -1. son is
// inclusive, and a negative one means the end of the file. The caller owns the duplicate and must
// close it; it stays usable after the cache closes fd_.
int ParcaliVideoKaynagi::dosyaTanimlayicisi(qint64 bas, qint64 son) {
  const qint64 ilk = std::max<qint64>(0, bas);
  const qint64 sonBayt = son < 0 ? boyut_ - 1 : std::min(son, boyut_ - 1);
  if (ilk > sonBayt || kapali_)
    return -1;
  int fd = -1;
  {
    std::lock_guard k(kilit_);
    // mevcutSonu gives an exclusive end and sonBayt is inclusive, hence the strict comparison:
    // with [0, 1000) stored, a request up to 999 passes and one up to 1000 does not. The lock
    // keeps the range list and fd_ steady against the loop.
    if (fd_ >= 0 && mevcutSonu(ilk) > sonBayt)
      fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  }
  if (fd < 0)
    return -1;
  // The cache's loop still hears of it: the readers before it end, as they would for a
  // queued reader, and reading ahead goes on from where this answer ends.
  const std::weak_ptr<ParcaliVideoKaynagi> zayif = weak_from_this();
  QMetaObject::invokeMethod(
      baglam_.get(),
      [zayif, sonBayt] {
        const auto k = zayif.lock();
        if (!k || k->kapali_)
          return;
        for (const auto &eski : std::exchange(k->okuyucular_, {})) {
          eski->iptalEdildi = true;
          eski->kuyruk->bitir(false);
        }
        k->onYukle(sonBayt + 1);
      },
      Qt::QueuedConnection);
  return fd;
}

// Returns at once with the consuming end of a bounded queue; the reading itself starts later from
// the loop. The range is clamped to the file, with son inclusive and a negative son meaning the
// last byte.
std::unique_ptr<AkisOkuyucusu> ParcaliVideoKaynagi::okuyucu(qint64 bas, qint64 son) {
  auto kuyruk = std::make_shared<AkisBlokKuyrugu>(kOkuyucuKuyrugu);
  auto o = std::make_shared<Okuyucu>();
  o->konum = std::max<qint64>(0, bas);
  o->son = son < 0 ? boyut_ - 1 : std::min(son, boyut_ - 1);
  o->kuyruk = kuyruk;
  const std::weak_ptr<ParcaliVideoKaynagi> zayif = weak_from_this();
  QMetaObject::invokeMethod(
      baglam_.get(),
      [zayif, o] {
        const auto k = zayif.lock();
        if (!k) {
          o->kuyruk->bitir(false);
          return;
        }
        arkaPlandaBaslat(k->okumaDongusu(o), QStringLiteral("ParcaliVideo"));
      },
      Qt::QueuedConnection);
  return AkisBlokKuyrugu::okuyucuOlarak(std::move(kuyruk));
}

std::optional<QPair<qint64, qint64>> ParcaliVideoKaynagi::kuyrukAraligi(const QByteArray &bas, qint64 boyut) {
  return parcali_bicim::kuyrukAraligi(bas, boyut);
}

bool ParcaliVideoKaynagi::ac() {
  // The first outcome is kept, a failure too: later calls neither retry nor empty a file that is
  // already in use.
  if (acildi_)
    return *acildi_;
  const QString klasor = QFileInfo(dosyaYolu_).absolutePath();
  bool tamam = klasorler::olustur(klasor, true);
  if (tamam) {
    // A new file, never the old one emptied: a descriptor an earlier cache handed out
    // keeps the bytes it was given for.
    const QByteArray yol = QFile::encodeName(dosyaYolu_);
    ::unlink(yol.constData());
    // O_EXCL makes the open fail if something took the name again after the unlink, and O_NOFOLLOW
    // refuses a symbolic link there.
    const int fd = ::open(yol.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    std::lock_guard k(kilit_);
    fd_ = fd;
    tamam = fd_ >= 0;
  }
  if (!tamam)
    satir(QStringLiteral("okuma hatası: önbellek dosyası açılamadı (%1)")
              .arg(QString::fromLocal8Bit(std::strerror(errno))));
  acildi_ = tamam;
  if (tamam) {
    bekci_ = saat().zamanlayiciYap();
    bekci_->baslat(kBekciAraligiMs, true, [this] { bekciTur(); });
  }
  return tamam;
}

void ParcaliVideoKaynagi::bekciTur() {
  if (kapali_)
    return;
  dosyaBoyunaKirp();
  const qint64 simdi = saat().monotonMs();
  // Walks a copy, so the loop stays valid should a cancellation change the list.
  for (const auto &g : std::vector(getirmeler_)) {
    if (g->iptalEdildi || simdi - g->sonVeri <= kDurmaSiniriMs)
      continue;
    satir(QStringLiteral("bölüm %1 sn veri almadı (%2 MB) — kesilip yeniden istenecek.")
              .arg(kDurmaSiniriMs / 1000)
              .arg(mb(g->gelen)));
    // kapsayan skips a cancelled fetch, so a reader still waiting for these bytes gets a new one
    // when it wakes and asks again.
    g->iptal();
  }
}

void ParcaliVideoKaynagi::haberVer() {
  // Each waiter holds its own completion, so the queued wake-up finds it alive.
  for (const std::shared_ptr<TekSeferlikBitis> &b : std::exchange(degisimBekleyenleri_, {}))
    b->tamamla();
}

// Returns on the first of three events: a haberVer, the completion of `ek`, or the time limit. The
// caller is not told which, so it must check its own condition again after every wait.
QCoro::Task<void> ParcaliVideoKaynagi::degisimBekle(std::shared_ptr<TekSeferlikBitis> ek, qint64 enFazlaMs) {
  auto herhangi = std::make_shared<TekSeferlikBitis>();
  if (kapali_)
    co_return;
  degisimBekleyenleri_.push_back(herhangi);
  bagla(ek, herhangi);
  std::unique_ptr<Zamanlayici> z = saat().zamanlayiciYap();
  z->baslat(enFazlaMs, false, [herhangi] { herhangi->tamamla(); });
  co_await herhangi->bekle();
}

// ---- range bookkeeping

void ParcaliVideoKaynagi::aralikEkle(qint64 bas, qint64 son) {
  if (bas >= son)
    return;
  std::lock_guard k(kilit_);
  araliklar_.push_back({bas, son});
  std::sort(araliklar_.begin(), araliklar_.end());
  std::vector<QPair<qint64, qint64>> birlesik;
  for (const auto &a : araliklar_) {
    // Touching ranges merge as well: [0, 100) and [100, 200) become [0, 200). mevcutSonu looks at
    // a single range, so an unmerged seam would look like the end of the stored bytes.
    if (!birlesik.empty() && a.first <= birlesik.back().second)
      birlesik.back().second = std::max(birlesik.back().second, a.second);
    else
      birlesik.push_back(a);
  }
  araliklar_ = std::move(birlesik);
}

// Forgets ranges the file no longer holds, in case it was shortened from outside. With a length of
// 150, [0, 100) and [120, 200) become [0, 100) and [120, 150).
void ParcaliVideoKaynagi::dosyaBoyunaKirp() {
  if (fd_ < 0 || araliklar_.empty())
    return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return;
  const qint64 uzunluk = qint64(st.st_size);
  // The list is sorted and disjoint, so its last range reaches furthest and is enough to check.
  if (araliklar_.back().second <= uzunluk)
    return;
  std::vector<QPair<qint64, qint64>> kalan;
  for (const auto &a : araliklar_)
    if (a.first < uzunluk)
      kalan.push_back({a.first, std::min(a.second, uzunluk)});
  {
    std::lock_guard k(kilit_);
    araliklar_ = std::move(kalan);
  }
  satir(QStringLiteral("önbellek dosyası %1 MB'a kısalmış — ötesi yeniden istenecek.").arg(mb(uzunluk)));
}

// The exclusive end of the stored run holding x, or x itself when that byte is absent; a result
// above x therefore means x is on disk. With [0, 100) and [200, 300) stored, 50 gives 100, 100
// gives 100 and 250 gives 300.
qint64 ParcaliVideoKaynagi::mevcutSonu(qint64 x) const {
  for (const auto &a : araliklar_) {
    if (x >= a.first && x < a.second)
      return a.second;
    if (x < a.first)
      return x;
  }
  return x;
}

qint64 ParcaliVideoKaynagi::sonrakiAralikBasi(qint64 x) const {
  for (const auto &a : araliklar_)
    if (a.first > x)
      return a.first;
  return boyut_;
}

std::shared_ptr<ParcaliVideoKaynagi::Getirme> ParcaliVideoKaynagi::kapsayan(qint64 x) const {
  for (const auto &g : getirmeler_)
    if (!g->iptalEdildi && x >= g->bas && x < g->son)
      return g;
  return nullptr;
}

// How far the data from x on is stored or already being fetched without a gap. With [0, 10)
// stored, a fetch under way for [10, 20) and [20, 30) stored, x = 0 gives 10, then 20, then 30. It
// stops when a round adds nothing, or after 8 rounds.
qint64 ParcaliVideoKaynagi::ilerideSon(qint64 x) const {
  qint64 r = mevcutSonu(x);
  for (int tur = 0; tur < 8; ++tur) {
    const qint64 once = r;
    for (const auto &g : getirmeler_)
      if (!g->iptalEdildi && g->gelen <= r && g->son > r)
        r = g->son;
    if (const qint64 m = mevcutSonu(r); m > r)
      r = m;
    if (r == once)
      break;
  }
  return r;
}

QList<QPair<qint64, qint64>> ParcaliVideoKaynagi::araliklar() const {
  return QList<QPair<qint64, qint64>>(araliklar_.begin(), araliklar_.end());
}

// ---- fetches

std::shared_ptr<ParcaliVideoKaynagi::Getirme> ParcaliVideoKaynagi::getirmeBaslat(qint64 bas, bool okuyucu, qint64 son) {
  if (kapali_ || bas >= boyut_)
    return nullptr;
  if (const std::shared_ptr<Getirme> g = kapsayan(bas)) {
    // A reader waits for a running fetch that will reach it soon and cancels one too far behind.
    // With a threshold of 5,120,000, being 3,000,000 bytes ahead of gelen waits; 10,000,000 ahead
    // starts a new fetch at the reader's place.
    if (!okuyucu || bas - g->gelen <= atlamaEsigi_)
      return g;
    g->iptal();
  }
  // A reader's request displaces every other fetch, while read-ahead gives way to whichever is
  // still active; so at most one fetch that is not cancelled exists at a time.
  if (okuyucu) {
    for (const auto &g : getirmeler_)
      if (!g->iptalEdildi)
        g->iptal();
  } else {
    for (const auto &g : getirmeler_)
      if (!g->iptalEdildi)
        return nullptr;
  }
  qint64 bitis = son >= 0 ? son : bas + bolum_;
  // Ends at the next stored range, so bytes already on disk are not fetched twice.
  bitis = std::min({bitis, boyut_, sonrakiAralikBasi(bas)});
  if (bas >= bitis)
    return nullptr;
  auto g = std::make_shared<Getirme>();
  g->bas = bas;
  g->son = bitis;
  g->gelen = bas;
  // sonVeri starts at the request, so bekciTur also catches a fetch that never delivers a first
  // byte.
  g->baslangic = g->sonVeri = saat().monotonMs();
  getirmeler_.push_back(g);
  satir(QStringLiteral("bölüm isteniyor %1–%2 MB (%3).")
            .arg(mb(bas), mb(bitis), okuyucu ? QStringLiteral("okuyucu") : QStringLiteral("ön-yükleme")));
  // Started from the loop, never inside this call: a fetch that ends at once must not
  // re-enter its starter.
  QMetaObject::invokeMethod(
      baglam_.get(),
      [zayif = weak_from_this(), g] {
        if (const auto k = zayif.lock())
          arkaPlandaBaslat(k->getir(g), QStringLiteral("ParcaliVideo"));
      },
      Qt::QueuedConnection);
  return g;
}

QCoro::Task<void> ParcaliVideoKaynagi::getir(std::shared_ptr<Getirme> g) {
  // Keeps the cache alive across the waits below. The data callback holds only weak pointers, so a
  // source that keeps it does not prolong the life of cache or fetch.
  const std::shared_ptr<ParcaliVideoKaynagi> ben = shared_from_this();
  bool sonuc = false;
  try {
    const std::weak_ptr<ParcaliVideoKaynagi> zayif = ben;
    const std::weak_ptr<Getirme> zg = g;
    QCoro::Task<std::shared_ptr<ParcaIndirme>> istek = getirici_(g->bas, g->son, [zayif, zg](const QByteArray &b) {
      const auto k = zayif.lock();
      const auto gg = zg.lock();
      if (k && gg)
        k->veri(gg, b);
    });
    std::shared_ptr<ParcaIndirme> h = co_await std::move(istek);
    if (h) {
      g->indirme = h;
      // The cancellation may have come while getirici_ was still being awaited, when there was no
      // indirme to pass it to.
      if (g->iptalEdildi)
        h->iptal();
      QCoro::Task<bool> bekleme = h->sonuc();
      sonuc = co_await std::move(bekleme);
    }
  } catch (const std::exception &e) {
    satir(QStringLiteral("bölüm hatası: ") + QString::fromUtf8(e.what()));
    sonuc = false;
  }
  // A fetch counts as done only with every byte of its range on disk.
  sonuc = sonuc && g->gelen >= g->son;
  g->bitti = true;
  // Off the list before anyone is woken, so a waiter that asks again does not run into this
  // finished fetch.
  std::erase(getirmeler_, g);
  g->bitis->tamamla();
  const qint64 alinan = g->gelen - g->bas;
  const double sn = double(saat().monotonMs() - g->baslangic) / 1000.0;
  QString hiz;
  // Bytes to kilobits per second: 1,000,000 bytes in 2 s give 4000.
  if (sn > 0)
    hiz = QStringLiteral(" (~%1 kbit/s)").arg(std::llround(double(alinan) * 8.0 / 1000.0 / sn));
  satir(QStringLiteral("bölüm %1 %2–%3 MB · %4 MB / %5 sn%6.")
            .arg(sonuc            ? QStringLiteral("tamam")
                 : g->iptalEdildi ? QStringLiteral("kesildi")
                                  : QStringLiteral("YARIM"),
                 mb(g->bas), mb(g->son), mb(alinan), QString::number(sn, 'f', 1), hiz));
  haberVer();
  // Read-ahead goes on only after a fetch that worked: a failing one is asked again by
  // the reader that needs it, after its pause, never in a loop from here.
  if (sonuc && !okuyucular_.empty()) {
    qint64 enUzak = 0;
    for (const auto &o : okuyucular_)
      enUzak = std::max(enUzak, o->konum);
    onYukle(enUzak);
  }
}

void ParcaliVideoKaynagi::veri(const std::shared_ptr<Getirme> &g, const QByteArray &bytes) {
  // Pieces may still arrive after a cancellation or a close; they are dropped here.
  if (kapali_ || g->iptalEdildi || g->gelen >= g->son || fd_ < 0)
    return;
  // A source may send more than was asked for; what lies beyond the range is cut off.
  const qint64 n = std::min<qint64>(bytes.size(), g->son - g->gelen);
  if (n <= 0)
    return;
  const qint64 p = g->gelen;
  g->gelen += n;
  g->sonVeri = saat().monotonMs();
  qint64 yazilan = 0;
  while (yazilan < n) {
    // Positional writes leave the file offset alone, which duplicates from dosyaTanimlayicisi
    // share with fd_.
    const ssize_t r = ::pwrite(fd_, bytes.constData() + yazilan, size_t(n - yazilan), off_t(p + yazilan));
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0) {
      satir(QStringLiteral("yazma hatası: ") + QString::fromLocal8Bit(std::strerror(errno)));
      break;
    }
    yazilan += r;
  }
  // Recorded only after the write and only as far as it got, so dosyaTanimlayicisi does not hand
  // out the file for bytes that were not written.
  aralikEkle(p, p + yazilan);
  haberVer();
}

void ParcaliVideoKaynagi::onYukle(qint64 x) {
  if (duraklatildi_ || kapali_)
    return;
  const qint64 l = ilerideSon(x);
  // Fetches more only when less than onEsik_ lies ahead of x. At 15,360,000, a lead of 20,000,000
  // bytes starts nothing, and one of 10,000,000 continues from l.
  if (l < boyut_ && l - x < onEsik_)
    getirmeBaslat(l, false);
}

// ---- readers

std::optional<QByteArray> ParcaliVideoKaynagi::okuDosyadan(qint64 bas, qint64 uzunluk) {
  QByteArray b(uzunluk, Qt::Uninitialized);
  qint64 n = 0;
  while (n < uzunluk) {
    const ssize_t r = ::pread(fd_, b.data() + n, size_t(uzunluk - n), off_t(bas + n));
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0) {
      satir(QStringLiteral("okuma hatası: ") + QString::fromLocal8Bit(std::strerror(errno)));
      return std::nullopt;
    }
    // The end of the file gives a short result and not an error; callers that need the full length
    // compare sizes.
    if (r == 0)
      break;
    n += r;
  }
  b.truncate(n);
  return b;
}

QCoro::Task<void> ParcaliVideoKaynagi::okumaDongusu(std::shared_ptr<Okuyucu> o) {
  const std::shared_ptr<ParcaliVideoKaynagi> ben = shared_from_this();
  if (!ac() || kapali_) {
    o->kuyruk->bitir(false);
    co_return;
  }
  // The newest reader takes over: earlier ones are cancelled and their queues ended, so
  // okuyucular_ holds one reader from here on.
  for (const auto &eski : okuyucular_) {
    eski->iptalEdildi = true;
    eski->kuyruk->bitir(false);
  }
  okuyucular_.clear();
  okuyucular_.push_back(o);
  int hata = 0;
  try {
    for (;;) {
      const qint64 d = o->konum;
      if (d > o->son || kapali_ || o->iptalEdildi || o->kuyruk->kapaliMi())
        break;
      dosyaBoyunaKirp();
      const qint64 c = mevcutSonu(d);
      if (c <= d) {
        // A reader that needs missing bytes lifts an earlier duraklat, since it could not go on
        // otherwise.
        duraklatildi_ = false;
        const std::shared_ptr<Getirme> g = getirmeBaslat(d, true);
        if (!g)
          break;
        co_await degisimBekle(g->bitis, 5'000);
        // Only a fetch that ended without bringing the byte at d counts as a failure; a timeout or
        // any other wake-up just goes round again.
        if (o->iptalEdildi || mevcutSonu(d) > d || !g->bitti || g->gelen > d)
          continue;
        // The pauses grow from 600 ms to 3600 ms, 12.6 s in all; the seventh failure in a row
        // gives up. A block read successfully sets the count back to 0.
        if (++hata <= 6) {
          co_await bekle(hata * 600);
          continue;
        }
        satir(QStringLiteral("%1 MB konumu art arda alınamadı — okuma bırakıldı.").arg(mb(d)));
        break;
      }
      // c is exclusive and son inclusive, hence the + 1: with d = 100, c = 5000 and son = 999, at
      // most 900 bytes are read, or one block if that is less.
      const qint64 n = std::min({std::min(c, o->son + 1) - d, kOkumaBlogu});
      std::optional<QByteArray> b = okuDosyadan(d, n);
      if (!b)
        break;
      if (b->size() < n) {
        // Recorded as filled but not on disk: forget what the file lacks, ask again.
        dosyaBoyunaKirp();
        if (b->isEmpty())
          continue;
      }
      if (o->iptalEdildi)
        break;
      hata = 0;
      o->konum += b->size();
      if (!duraklatildi_ && !kapali_) {
        const qint64 l = ilerideSon(o->konum);
        if (l < boyut_ && l - o->konum < onEsik_)
          getirmeBaslat(l, false);
      }
      bool birakildi = false;
      // A full queue holds the reader here with the same block until the consumer makes room, so a
      // slow consumer also slows the reading.
      while (!kapali_ && !o->iptalEdildi) {
        const AkisBlokKuyrugu::Ekleme e = o->kuyruk->ekle(*b);
        if (e == AkisBlokKuyrugu::Ekleme::eklendi)
          break;
        if (e == AkisBlokKuyrugu::Ekleme::kapali) {
          birakildi = true;
          break;
        }
        auto yer = std::make_shared<TekSeferlikBitis>();
        QObject *baglam = baglam_.get();
        o->kuyruk->yerAcilinca([baglam, yer] {
          // Goes through the loop of baglam_, so the wait is completed there whichever thread the
          // queue calls from.
          QMetaObject::invokeMethod(
              baglam, [yer] { yer->tamamla(); }, Qt::QueuedConnection);
        });
        co_await degisimBekle(yer, 1'000);
      }
      // The break above left only the inner loop; this mark ends the outer one on its next round.
      if (birakildi)
        o->iptalEdildi = true;
    }
  } catch (const std::exception &e) {
    satir(QStringLiteral("okuma hatası: ") + QString::fromUtf8(e.what()));
  }
  std::erase(okuyucular_, o);
  o->kuyruk->bitir(o->konum > o->son);
  haberVer();
}

// ---- pre-warm, pause, close

QCoro::Task<bool> ParcaliVideoKaynagi::araligiIndir(qint64 bas, qint64 son, qint64 sonZaman) {
  // Waits until [bas, son) is stored, the deadline passes or the fetches keep failing. The fifth
  // failure ends it, after pauses of 500, 1000, 1500 and 2000 ms.
  int hata = 0;
  while (!kapali_ && saat().monotonMs() < sonZaman) {
    const qint64 c = mevcutSonu(bas);
    if (c >= son)
      co_return true;
    // Asks as a reader does, so it displaces a running read-ahead, but bounds the fetch at son
    // instead of a whole section.
    const std::shared_ptr<Getirme> g = getirmeBaslat(c, true, son);
    if (!g)
      co_return mevcutSonu(bas) >= son;
    co_await degisimBekle(g->bitis, 3'000);
    if (!g->bitti || g->gelen >= son || mevcutSonu(bas) >= son)
      continue;
    if (++hata > 4)
      co_return false;
    co_await bekle(hata * 500);
  }
  co_return mevcutSonu(bas) >= son;
}

QCoro::Task<bool> ParcaliVideoKaynagi::onHazirla() {
  const std::shared_ptr<ParcaliVideoKaynagi> ben = shared_from_this();
  if (!ac())
    co_return false;
  // One deadline covers head and tail together; a slow head leaves less time for the tail.
  const qint64 sonZaman = saat().monotonMs() + kOnHazirlikMs;
  const qint64 h = std::min<qint64>(boyut_, 524'288);
  QCoro::Task<bool> bas = araligiIndir(0, h, sonZaman);
  if (!co_await std::move(bas))
    co_return false;
  const std::optional<QByteArray> kafa = okuDosyadan(0, h);
  if (!kafa)
    co_return false;
  if (const auto kuyruk = kuyrukAraligi(*kafa, boyut_)) {
    satir(QStringLiteral("ön hazırlık — son kısım %1–%2 MB indiriliyor.").arg(mb(kuyruk->first), mb(kuyruk->second)));
    QCoro::Task<bool> son = araligiIndir(kuyruk->first, kuyruk->second, sonZaman);
    if (!co_await std::move(son))
      co_return false;
  }
  // Started but not awaited: the result says only that the head, and the tail if one is needed,
  // are stored.
  getirmeBaslat(mevcutSonu(0), false);
  co_return true;
}

void ParcaliVideoKaynagi::duraklat() {
  if (kapali_)
    return;
  // Stops fetching, not reading: a reader goes on through the stored bytes, and read-ahead stays
  // off until devam or until a reader meets a gap.
  duraklatildi_ = true;
  for (const auto &g : getirmeler_)
    g->iptal();
}

void ParcaliVideoKaynagi::devam() {
  duraklatildi_ = false;
  if (okuyucular_.empty())
    return;
  // Read-ahead continues from the reader that is furthest on; without readers there is no position
  // to continue from.
  qint64 enUzak = 0;
  for (const auto &o : okuyucular_)
    enUzak = std::max(enUzak, o->konum);
  onYukle(enUzak);
}

QCoro::Task<void> ParcaliVideoKaynagi::kapat() {
  if (kapali_)
    co_return;
  // Set first, so that everything the following steps wake or call back already finds the cache
  // closed and starts no new fetch. fd_ stays open until the destructor, because suspended
  // coroutines may still hold the cache.
  kapali_ = true;
  bekci_.reset();
  for (const auto &g : std::vector(getirmeler_))
    g->iptal();
  for (const auto &o : okuyucular_) {
    o->iptalEdildi = true;
    o->kuyruk->bitir(false);
  }
  haberVer();
  co_return;
}

} // namespace kavilo
