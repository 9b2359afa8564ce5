/*
 * Makes small 480-pixel-wide MP4 copies of videos with ffmpeg and keeps them in one cache folder,
 * one file per item key. A copy is either built whole and returned as a path, or streamed while
 * ffmpeg still writes it, the same bytes going to the reader and to a partial file. Both ways
 * write under a random temporary name, and yerineKoy moves the result to its final name only after
 * success, so lookups never meet a half-written copy. Running builds, live streams and temporary
 * files are tracked in static containers without a lock, so all calls belong on one event loop
 * thread.
 */
#include "turev/video_proxy_servisi.h"

#include "cekirdek/kripto.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/uygulama_klasorleri.h"
#include "turev/ffmpeg_yoneticisi.h"
#include "veritabani/kodlar.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace kavilo {

namespace {

constexpr qint64 kOkumaBlogu = 64 * 1024;

// Files of runs of this process (spared by the sweep).
QSet<QString> &suranDosyalar() {
  static QSet<QString> s;
  return s;
}
// Builds in progress by item key; later callers for the same key wait on the stored completion.
QHash<QString, std::shared_ptr<TekSeferlikBitis>> &suranYapimlar() {
  static QHash<QString, std::shared_ptr<TekSeferlikBitis>> h;
  return h;
}
int &calisanYapimSayisi() {
  static int n = 0;
  return n;
}

QString proxyYolu(const QString &klasor, const QString &uuid) { return klasor + u'/' + uuid + QStringLiteral(".mp4"); }

// A file below kGecerliEnAz bytes counts as absent, so a stub left under the final name is built
// again instead of being served.
bool gecerliMi(const QString &yol) {
  return QFileInfo(yol).isFile() && QFileInfo(yol).size() >= VideoProxyServisi::kGecerliEnAz;
}

// Puts `gecici` under `hedef` (0600) when it counts and nothing is there yet; else deletes it.
bool yerineKoy(const QString &gecici, const QString &hedef, bool basarili) {
  suranDosyalar().remove(gecici);
  // If a valid target already exists it is kept and the new file dropped, which still returns true
  // for a successful run. A failed run returns false even when a valid target is there.
  if (!basarili || !gecerliMi(gecici) || gecerliMi(hedef)) {
    QFile::remove(gecici);
    return basarili && gecerliMi(hedef);
  }
  // Whatever is still here is too small to count, and it has to go because QFile::rename does not
  // overwrite.
  QFile::remove(hedef);
  QFile::setPermissions(gecici, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (QFile::rename(gecici, hedef))
    return true;
  QFile::remove(gecici);
  return false;
}

} // namespace

// State of one live stream, shared by the stream object, its pending sonraki calls and, through
// weak pointers, the process and pipe callbacks. The run is over only when `bitti` is set, either
// by bitirGerekirse (pipe at its end and process exited) or by iptal; after that neither changes
// anything.
struct CanliProxyAkisi::Ic : std::enable_shared_from_this<Ic> {
  QString uuid;
  QString parcaYolu;
  QString hedefYolu;
  std::unique_ptr<QProcess> surec;
  qint64 pid = 0;
  int okumaFd = -1;
  std::unique_ptr<QSocketNotifier> bildirici;
  QFile parca;
  std::deque<QByteArray> bekleyen;
  qint64 bekleyenBayt = 0;
  bool ciktiBitti = false;
  bool surecBitti = false;
  // Stays -1 until a normal exit is seen, so a crashed or unfinished process never passes for
  // success.
  int cikisKodu = -1;
  bool hata = false;
  bool bitti = false;
  std::shared_ptr<TekSeferlikBitis> uyanis = std::make_shared<TekSeferlikBitis>();

  // Weak entries: the map finds a running stream by key but does not keep it alive.
  static QHash<QString, std::weak_ptr<Ic>> &aktifSurecler() {
    static QHash<QString, std::weak_ptr<Ic>> h;
    return h;
  }

  // Each completion serves one wake-up. The fresh one is put in place before the old one is
  // completed, so a reader that wakes and finds nothing waits on a new completion, not on one
  // already spent.
  void uyandir() { std::exchange(uyanis, std::make_shared<TekSeferlikBitis>())->tamamla(); }

  void oku() {
    if (okumaFd < 0)
      return;
    QByteArray b(kOkumaBlogu, Qt::Uninitialized);
    const ssize_t n = ::read(okumaFd, b.data(), size_t(b.size()));
    if (n < 0) {
      // Nothing was lost here: the notifier fires again while the pipe has data.
      if (errno == EAGAIN || errno == EINTR)
        return;
      qWarning().noquote() << QStringLiteral("VideoProxyServisi akış hatası (%1): %2")
                                  .arg(uuid, QString::fromLocal8Bit(std::strerror(errno)));
      hata = true;
    }
    // Zero means that every write end of the pipe is closed. A read error ends the output in the
    // same way, but with `hata` set, so the file is not kept.
    if (n <= 0) {
      bildirici.reset();
      ::close(std::exchange(okumaFd, -1));
      ciktiBitti = true;
      bitirGerekirse();
      return;
    }
    b.truncate(n);
    // A failed disk write does not stop the stream: the reader still gets these bytes, but the
    // file is discarded and the stream ends in failure.
    if (parca.write(b) != n)
      hata = true;
    bekleyenBayt += n;
    bekleyen.push_back(std::move(b));
    // Back-pressure: with the notifier off the pipe fills up and ffmpeg blocks in its write until
    // sonraki makes room. Reads happen only below the limit, so the queue can pass it by less than
    // one block of 65,536 bytes.
    if (bekleyenBayt >= VideoProxyServisi::kCanliTamponEnFazla && bildirici)
      bildirici->setEnabled(false);
    uyandir();
  }

  void bitirGerekirse() {
    // The pipe's end and the process's exit arrive in either order, and both call this; the second
    // one does the work.
    if (bitti || !ciktiBitti || !surecBitti)
      return;
    // A newer stream for the same key may have taken the entry; only its own may be removed.
    if (aktifSurecler().value(uuid).lock().get() == this)
      aktifSurecler().remove(uuid);
    // Closing writes out what QFile still buffers, so the error is checked only afterwards.
    parca.close();
    if (parca.error() != QFileDevice::NoError)
      hata = true;
    yerineKoy(parcaYolu, hedefYolu, !hata && cikisKodu == 0);
    bitti = true;
    uyandir();
  }

  void iptal() {
    if (bitti)
      return;
    // The negative pid signals the whole process group, which setsid in the child made equal to
    // its pid. After the exit was seen the number may belong to another process, hence the
    // surecBitti check.
    if (pid > 0 && !surecBitti)
      ::kill(-pid_t(pid), SIGKILL);
    if (aktifSurecler().value(uuid).lock().get() == this)
      aktifSurecler().remove(uuid);
    bildirici.reset();
    if (okumaFd >= 0)
      ::close(std::exchange(okumaFd, -1));
    parca.close();
    suranDosyalar().remove(parcaYolu);
    QFile::remove(parcaYolu);
    bekleyen.clear();
    bekleyenBayt = 0;
    // With both flags set, a later exit signal does nothing and a waiting sonraki returns none.
    hata = true;
    bitti = true;
    uyandir();
  }
};

CanliProxyAkisi::CanliProxyAkisi(std::shared_ptr<Ic> ic) : ic_(std::move(ic)) {}

CanliProxyAkisi::~CanliProxyAkisi() {
  // Does nothing after a normal end, so the finished file stays; a stream dropped midway loses its
  // partial file.
  ic_->iptal();
  if (ic_->surec && ic_->surec->state() != QProcess::NotRunning) {
    ic_->surec->disconnect();
    // Waits up to 5 s for the killed process to be reaped; its signals are disconnected first so
    // no handler runs during teardown.
    ic_->surec->waitForFinished(5000);
  }
}

qint64 CanliProxyAkisi::bekleyenBayt() const { return ic_->bekleyenBayt; }

bool CanliProxyAkisi::bittiMi() const { return ic_->bitti && ic_->bekleyen.empty(); }

void CanliProxyAkisi::iptal() { ic_->iptal(); }

// Returns the next block, an empty array at a clean end, or none after a failure or cancel. Blocks
// already queued are handed out before a failure is reported, except after iptal, which clears
// them.
QCoro::Task<std::optional<QByteArray>> CanliProxyAkisi::sonraki() {
  // Held by the coroutine itself, because the stream object may be destroyed while it waits.
  const std::shared_ptr<Ic> ic = ic_;
  while (ic->bekleyen.empty() && !ic->bitti) {
    const std::shared_ptr<TekSeferlikBitis> u = ic->uyanis;
    co_await u->bekle();
  }
  if (!ic->bekleyen.empty()) {
    QByteArray b = std::move(ic->bekleyen.front());
    ic->bekleyen.pop_front();
    ic->bekleyenBayt -= b.size();
    // Resumes reading once the queue is below the limit again.
    if (ic->bildirici && ic->bekleyenBayt < VideoProxyServisi::kCanliTamponEnFazla)
      ic->bildirici->setEnabled(true);
    co_return b;
  }
  if (ic->hata || ic->cikisKodu != 0)
    co_return std::nullopt;
  co_return QByteArray();
}

std::optional<QString> VideoProxyServisi::klasor() {
  const QString destek = klasorler::destek();
  if (destek.isEmpty())
    return std::nullopt;
  const QString k = destek + QStringLiteral("/video_proxy");
  if (!klasorler::olustur(k, true))
    return std::nullopt;
  return k;
}

std::optional<QString> VideoProxyServisi::onbellekteVarMi(const QString &uuid) {
  // Checked before the key becomes part of a path.
  if (!ogeAnahtariMi(uuid))
    return std::nullopt;
  const std::optional<QString> k = klasor();
  if (!k)
    return std::nullopt;
  const QString yol = proxyYolu(*k, uuid);
  if (!gecerliMi(yol))
    return std::nullopt;
  return yol;
}

QCoro::Task<std::optional<QString>> VideoProxyServisi::proxyGetirVeyaOlustur(QString uuid, QString kaynakYol,
                                                                             qint64 sureMs) {
  try {
    if (std::optional<QString> var = onbellekteVarMi(uuid))
      co_return var;
    if (!ogeAnahtariMi(uuid) || !QFileInfo(kaynakYol).isFile())
      co_return std::nullopt;
    const std::optional<QString> k = klasor();
    if (!k)
      co_return std::nullopt;
    // One build per item: a second caller takes the first one's result.
    if (const std::shared_ptr<TekSeferlikBitis> b = suranYapimlar().value(uuid)) {
      co_await b->bekle();
      // If the first build failed, the waiter gets none too; it does not start a build of its own.
      co_return onbellekteVarMi(uuid);
    }
    const auto benim = std::make_shared<TekSeferlikBitis>();
    // No co_await lies between the lookup above and this insert, so two callers cannot both start
    // a build.
    suranYapimlar().insert(uuid, benim);
    // Runs on every way out, exceptions included, so waiters are always released. The entry is
    // removed before the completion, so a woken caller that asks again does not find a finished
    // build.
    struct Bitir {
      QString u;
      std::shared_ptr<TekSeferlikBitis> b;
      ~Bitir() {
        if (suranYapimlar().value(u) == b)
          suranYapimlar().remove(u);
        b->tamamla();
      }
    } bitir{uuid, benim};

    QCoro::Task<std::optional<QString>> arama = FfmpegYoneticisi::ffmpegYoluBekle();
    const std::optional<QString> ffmpeg = co_await std::move(arama);
    if (!ffmpeg) {
      qWarning().noquote() << QStringLiteral("VideoProxyServisi._masaustuProxy: ffmpeg bulunamadı/indirilemedi.");
      co_return std::nullopt;
    }
    const QString hedef = proxyYolu(*k, uuid);
    // The random part keeps runs apart, and the ending does two jobs: artiklariTemizle matches
    // .yapim.mp4, and ffmpeg picks the MP4 format from .mp4.
    const QString gecici = *k + u'/' + uuid + u'.' + kripto::rastgeleHex(6) + QStringLiteral(".yapim.mp4");
    suranDosyalar().insert(gecici);
    // Width 480 with the height kept in proportion and rounded to an even number, as H.264 with
    // 4:2:0 colour needs: 1920x1080 becomes 480x270, 1080x1920 becomes 480x854. The faststart flag
    // moves the index to the front, which works because the output is a seekable file.
    const QStringList argumanlar{QStringLiteral("-y"),
                                 QStringLiteral("-v"),
                                 QStringLiteral("error"),
                                 QStringLiteral("-i"),
                                 FfmpegYoneticisi::dosyaArgumani(kaynakYol),
                                 QStringLiteral("-vf"),
                                 QStringLiteral("scale=480:-2"),
                                 QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"),
                                 QStringLiteral("-preset"),
                                 QStringLiteral("veryfast"),
                                 QStringLiteral("-crf"),
                                 QStringLiteral("30"),
                                 QStringLiteral("-c:a"),
                                 QStringLiteral("aac"),
                                 QStringLiteral("-b:a"),
                                 QStringLiteral("64k"),
                                 QStringLiteral("-movflags"),
                                 QStringLiteral("+faststart"),
                                 gecici};
    // Three times the video's length, but at least kYapimSuresiEnAzMs: 600,000 ms of video allows
    // 1,800,000 ms if the floor is lower.
    const qint64 sinir = std::max(kYapimSuresiEnAzMs, 3 * sureMs);
    ++calisanYapimSayisi();
    QCoro::Task<ProgramSonucu> calisma = FfmpegYoneticisi::calistir(*ffmpeg, argumanlar, sinir);
    const ProgramSonucu s = co_await std::move(calisma);
    --calisanYapimSayisi();
    if (!s.basarili() || !QFileInfo(gecici).isFile()) {
      qWarning().noquote() << QStringLiteral("VideoProxyServisi._masaustuProxy ffmpeg başarısız (exit %1): %2")
                                  .arg(s.cikisKodu)
                                  .arg(QString::fromUtf8(s.hataCiktisi.left(2000)));
      yerineKoy(gecici, hedef, false);
      co_return std::nullopt;
    }
    if (!yerineKoy(gecici, hedef, true))
      co_return std::nullopt;
    co_return hedef;
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("VideoProxyServisi.proxyGetirVeyaOlustur hata (%1): %2")
                                .arg(uuid, QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
}

QCoro::Task<std::shared_ptr<CanliProxyAkisi>> VideoProxyServisi::proxyAkisiBaslat(QString uuid, QString kaynakYol) {
  if (!ogeAnahtariMi(uuid) || !QFileInfo(kaynakYol).isFile())
    co_return std::shared_ptr<CanliProxyAkisi>();
  // One live stream per key: a new request cancels the running one, whose reader then gets none.
  if (const std::shared_ptr<CanliProxyAkisi::Ic> eski = CanliProxyAkisi::Ic::aktifSurecler().value(uuid).lock())
    eski->iptal();
  QCoro::Task<std::optional<QString>> arama = FfmpegYoneticisi::ffmpegYoluBekle();
  const std::optional<QString> ffmpeg = co_await std::move(arama);
  const std::optional<QString> k = klasor();
  if (!ffmpeg || !k)
    co_return std::shared_ptr<CanliProxyAkisi>();
  auto ic = std::make_shared<CanliProxyAkisi::Ic>();
  ic->uuid = uuid;
  ic->hedefYolu = proxyYolu(*k, uuid);
  ic->parcaYolu = *k + u'/' + uuid + u'.' + kripto::rastgeleHex(6) + QStringLiteral(".mp4.parca");
  ic->parca.setFileName(ic->parcaYolu);
  auto basarisiz = [&](const QString &neden) -> std::shared_ptr<CanliProxyAkisi> {
    qWarning().noquote()
        << QStringLiteral("VideoProxyServisi.proxyAkisiBaslat başlatılamadı (%1): %2").arg(uuid, neden);
    ic->parca.close();
    QFile::remove(ic->parcaYolu);
    return nullptr;
  };
  if (!ic->parca.open(QIODevice::WriteOnly | QIODevice::Truncate))
    co_return basarisiz(ic->parca.errorString());
  ic->parca.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  suranDosyalar().insert(ic->parcaYolu);

  int boru[2] = {-1, -1};
  // Only the read end is made non-blocking, so oku never stalls the event loop; ffmpeg's end keeps
  // blocking, which the queue limit relies on. O_CLOEXEC keeps both descriptors out of other
  // programs started meanwhile.
  if (::pipe2(boru, O_CLOEXEC) != 0)
    co_return basarisiz(QString::fromLocal8Bit(std::strerror(errno)));
  ::fcntl(boru[0], F_SETFL, ::fcntl(boru[0], F_GETFL) | O_NONBLOCK);
  ic->surec = std::make_unique<QProcess>();
  QProcess &p = *ic->surec;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  p.setProcessEnvironment(ortam);
  p.setProgram(*ffmpeg);
  // A pipe cannot be rewound to write an index, so the MP4 is fragmented with an empty index up
  // front. A key frame is forced at 0, 2, 4 s and so on, and each one starts a fragment, so
  // playable data comes out about every two seconds of video.
  p.setArguments({QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-i"),
                  FfmpegYoneticisi::dosyaArgumani(kaynakYol),
                  QStringLiteral("-vf"),
                  QStringLiteral("scale=480:-2"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-preset"),
                  QStringLiteral("veryfast"),
                  QStringLiteral("-crf"),
                  QStringLiteral("30"),
                  QStringLiteral("-force_key_frames"),
                  QStringLiteral("expr:gte(t,n_forced*2)"),
                  QStringLiteral("-c:a"),
                  QStringLiteral("aac"),
                  QStringLiteral("-b:a"),
                  QStringLiteral("64k"),
                  QStringLiteral("-movflags"),
                  QStringLiteral("frag_keyframe+empty_moov+default_base_moof"),
                  QStringLiteral("-f"),
                  QStringLiteral("mp4"),
                  QStringLiteral("pipe:1")});
  p.setStandardInputFile(QProcess::nullDevice());
  // Replaced in the child by dup2 below; this only keeps QProcess from making a pipe of its own.
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  // A group of its own, and its standard output on the pipe the notifier reads.
  const int yaz = boru[1];
  p.setChildProcessModifier([yaz] {
    ::setsid();
    ::dup2(yaz, STDOUT_FILENO);
  });
  // The state owns the process and the notifier, so a strong capture in their handlers would be a
  // cycle that never frees it.
  const std::weak_ptr<CanliProxyAkisi::Ic> zayif = ic;
  QObject::connect(&p, &QProcess::finished, &p, [zayif](int kod, QProcess::ExitStatus durum) {
    if (const auto i = zayif.lock()) {
      i->surecBitti = true;
      i->cikisKodu = durum == QProcess::NormalExit ? kod : -1;
      i->bitirGerekirse();
    }
  });
  // The parent's write end is closed right after the start: while it stayed open, the read end
  // would never report the end of output.
  p.start();
  ::close(yaz);
  // Blocks the calling thread for up to 10 s.
  if (!p.waitForStarted(10'000)) {
    ::close(boru[0]);
    suranDosyalar().remove(ic->parcaYolu);
    co_return basarisiz(p.errorString());
  }
  ic->pid = p.processId();
  ic->okumaFd = boru[0];
  ic->bildirici = std::make_unique<QSocketNotifier>(boru[0], QSocketNotifier::Read);
  QObject::connect(ic->bildirici.get(), &QSocketNotifier::activated, ic->bildirici.get(), [zayif] {
    if (const auto i = zayif.lock())
      i->oku();
  });
  CanliProxyAkisi::Ic::aktifSurecler().insert(uuid, ic);
  co_return std::shared_ptr<CanliProxyAkisi>(new CanliProxyAkisi(ic));
}

void VideoProxyServisi::artiklariTemizle() {
  const std::optional<QString> k = klasor();
  if (!k)
    return;
  const QDir d(*k);
  // Finished copies end in plain .mp4 and match neither pattern. Files of running work are spared
  // by comparing full paths as text, so the set must hold the same absolute spelling.
  for (const QFileInfo &f : d.entryInfoList({QStringLiteral("*.parca"), QStringLiteral("*.yapim.mp4")}, QDir::Files)) {
    if (!suranDosyalar().contains(f.absoluteFilePath()))
      QFile::remove(f.absoluteFilePath());
  }
}

// Counts whole builds and live streams whose process has not been seen to exit; a cancelled stream
// has already left the map.
int VideoProxyServisi::calisanSurecSayisi() {
  int n = calisanYapimSayisi();
  for (const auto &z : CanliProxyAkisi::Ic::aktifSurecler())
    if (const auto i = z.lock(); i && !i->surecBitti)
      ++n;
  return n;
}

} // namespace kavilo
