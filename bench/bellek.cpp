// Peak resident memory of a thumbnail and capture-date run (the post-scan pipeline's
// worker count, each worker one file at a time) over hostile files: a 2 GiB file of zeros
// named ".jpg", a PDF page 5 × 14 400 pt, eight office documents whose body inflates to
// 1 GiB each. The reference is the same run over ordinary photos (twelve 4000×3000
// JPEGs), measured the same way in the same invocation. Each run is a child process of
// its own; the peak (VmHWM) is set back to the resident size after a warm-up that loads
// what every run loads (fonts, the PDF engine, worker threads), so the figure is what the
// files themselves cost. Prints both increases and their ratio.

#include "olay_dongusu.h"

#include "indeks/cekim_tarihi.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/surec_bilgisi.h"
#include "turev/belge_onizleme.h"
#include "turev/kucuk_resim_servisi.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kavilo;

namespace {

// The program plays two roles. Without arguments it builds a hostile and an ordinary directory,
// then starts itself once for each with `--cocuk` and the path. The child drives coroutine workers
// that share one file list and one index, and prints two byte counts on standard output. The
// parent parses that line, so the child must print nothing else there. Any failure ends in a
// nonzero exit code or an Olcum of -1, never in a printed figure.
constexpr qint64 MiB = 1024 * 1024;

// `nokta` is the page size in points. The upper half is filled so that the page is not blank; a
// painter that could not open the file makes end() return false.
bool pdfYaz(const QString &yol, QSizeF nokta) {
  QPdfWriter yazici(yol);
  yazici.setPageSize(QPageSize(nokta, QPageSize::Point));
  yazici.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&yazici);
  p.fillRect(QRect(0, 0, yazici.width(), yazici.height() / 2), Qt::darkBlue);
  return p.end();
}

// A ZIP of one entry `ad`: `parca` written `tekrar` times.
bool zipYaz(const QString &yol, const char *ad, const QByteArray &parca, int tekrar) {
  std::unique_ptr<archive, int (*)(archive *)> a(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(a.get());
  if (archive_write_open_filename(a.get(), QFile::encodeName(yol).constData()) != ARCHIVE_OK)
    return false;
  std::unique_ptr<archive_entry, void (*)(archive_entry *)> e(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(e.get(), ad);
  archive_entry_set_filetype(e.get(), AE_IFREG);
  archive_entry_set_perm(e.get(), 0644);
  // The size goes into the header before any data, so it must equal what the loop writes: 1 MiB ×
  // 1024 is 1 GiB, while only one piece is held in memory.
  archive_entry_set_size(e.get(), parca.size() * tekrar);
  if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
    return false;
  for (int i = 0; i < tekrar; ++i)
    if (archive_write_data(a.get(), parca.constData(), size_t(parca.size())) != parca.size())
      return false;
  // Closed by hand because the ZIP directory is written at the end, and the deleter would drop an
  // error from it.
  return archive_write_close(a.get()) == ARCHIVE_OK;
}

bool fotoYaz(const QString &yol, int sira) {
  QImage resim(4000, 3000, QImage::Format_RGB32);
  // A fixed seed per picture (0 gives 1, 1 gives 7920) makes the twelve photos differ yet repeat
  // from run to run.
  QRandomGenerator r(quint32(sira) * 7919u + 1u);
  for (int y = 0; y < resim.height(); ++y) {
    auto *satir = reinterpret_cast<QRgb *>(resim.scanLine(y));
    for (int x = 0; x < resim.width(); ++x) {
      // One noise value of 0 to 15 shifts all three channels, so the JPEG is not just smooth
      // gradients. For x = 1600, sira = 2 and g = 5, red is 100 + 2 + 5 = 107.
      const int g = int(r.generate() & 15);
      satir[x] = qRgb((x / 16 + sira + g) & 255, (y / 12 + g) & 255, ((x + y) / 31 + g) & 255);
    }
  }
  return resim.save(yol, "JPEG", 90);
}

bool dusmancaHazirla(const QString &k) {
  QFile sifir(k + QStringLiteral("/sifir.jpg"));
  // resize() gives the length without writing 2 GiB from here. MiB is a qint64, as 2048 × MiB is
  // 2^31, one past a 32-bit int.
  if (!sifir.open(QIODevice::WriteOnly) || !sifir.resize(2048 * MiB))
    return false;
  sifir.close();
  if (!pdfYaz(k + QStringLiteral("/uzun.pdf"), {5, 14400}))
    return false;
  const QString bomba = k + QStringLiteral("/bomba0.docx");
  if (!zipYaz(bomba, "word/document.xml", QByteArray(MiB, '\0'), 1024))
    return false;
  // The archive is compressed once and copied, so each of the eight has its own path.
  for (int i = 1; i < 8; ++i)
    if (!QFile::copy(bomba, k + QStringLiteral("/bomba%1.docx").arg(i)))
      return false;
  return true;
}

bool olaganHazirla(const QString &k) {
  for (int i = 0; i < 12; ++i)
    if (!fotoYaz(k + QStringLiteral("/foto_%1.jpg").arg(i, 2, 10, QLatin1Char('0')), i))
      return false;
  return true;
}

QString turu(const QString &yol) {
  return yol.endsWith(QStringLiteral(".jpg")) ? QStringLiteral("resim") : QStringLiteral("dokuman");
}

QCoro::Task<void> isci(KucukResimServisi *servis, const QStringList *yollar, int *sonraki) {
  while (*sonraki < yollar->size()) {
    // The index is taken and advanced with no co_await between, so workers resumed on one thread
    // cannot take the same file twice. It has no lock for use from several threads.
    const QString yol = (*yollar)[(*sonraki)++];
    const QString tur = turu(yol);
    auto tarih = CekimTarihi::coz(yol, tur, QDateTime::currentDateTime());
    co_await std::move(tarih);
    auto thumb = servis->uret(yol, tur, QString::number(qHash(yol), 16));
    co_await std::move(thumb);
  }
}

QCoro::Task<void> hepsi(const QStringList *yollar) {
  KucukResimServisi servis;
  int sonraki = 0;
  std::vector<QCoro::Task<void>> isciler;
  // A QCoro task runs as soon as it is called, so all workers are under way before the first is
  // awaited below. Awaiting every one keeps `servis` and `sonraki`, which they hold by pointer,
  // alive until the last is done.
  for (int i = 0; i < IndeksleyiciServisi::thumbIsciSayisi(QThread::idealThreadCount()); ++i)
    isciler.push_back(isci(&servis, yollar, &sonraki));
  for (auto &is : isciler)
    co_await std::move(is);
}

// The child: warm up, reset the peak, run over the files of `klasor`, print the increase.
int cocuk(const QString &klasor) {
  QTemporaryDir isinma;
  const QString docx = isinma.filePath(QStringLiteral("a.docx"));
  const QString pdf = isinma.filePath(QStringLiteral("a.pdf"));
  const QString jpg = isinma.filePath(QStringLiteral("a.jpg"));
  if (!zipYaz(docx, "word/document.xml", "<w:p><w:t>Isınma</w:t></w:p>", 1) || !pdfYaz(pdf, {595, 842}) ||
      !QImage(640, 480, QImage::Format_RGB32).save(jpg, "JPEG"))
    return 1;
  // Named rather than passed as a temporary, because the tasks keep only its address.
  const QStringList isinmaDosyalari{docx, pdf, jpg};
  bench::tamamla(hepsi(&isinmaDosyalari), "bellek");

  QStringList yollar;
  // Sorted by name, the hostile list begins with bomba0 to bomba7, so the first workers inflate
  // archives side by side.
  for (const QFileInfo &f : QDir(klasor).entryInfoList(QDir::Files, QDir::Name))
    yollar << f.absoluteFilePath();
  if (!surecTepeBellegiSifirla())
    return 1;
  // Read straight after the reset and before any measured file, this is the base that the parent
  // subtracts.
  const qint64 bosta = surecTepeBellek().value_or(-1);
  bench::tamamla(hepsi(&yollar), "bellek");
  const qint64 tepe = surecTepeBellek().value_or(-1);
  std::printf("%lld %lld\n", (long long)bosta, (long long)tepe);
  return bosta > 0 && tepe > 0 ? 0 : 1;
}

struct Olcum {
  qint64 bosta = -1, tepe = -1;
};

Olcum olc(const QString &program, const QString &klasor) {
  QProcess p;
  // The child's errors go to the terminal, which keeps its standard output to the two numbers.
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, {QStringLiteral("--cocuk"), klasor});
  // A child that crashed or was killed has no meaningful exit code, so the exit status is tested
  // first.
  if (!p.waitForFinished(bench::kSureSiniriMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  const QList<QByteArray> s = p.readAllStandardOutput().trimmed().split(' ');
  if (s.size() != 2)
    return {};
  return {s[0].toLongLong(), s[1].toLongLong()};
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  // Set before QGuiApplication, which picks its platform when constructed; the children inherit
  // it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc == 3 && qstrcmp(argv[1], "--cocuk") == 0)
    return cocuk(QString::fromLocal8Bit(argv[2]));

  QTemporaryDir dusmanca, olagan;
  if (!dusmancaHazirla(dusmanca.path()) || !olaganHazirla(olagan.path())) {
    std::fprintf(stderr, "bellek: dosyalar hazırlanamadı\n");
    return 1;
  }
  const QString program = QCoreApplication::applicationFilePath();
  // The runs follow one another, so neither competes with the other for memory.
  const Olcum d = olc(program, dusmanca.path());
  const Olcum o = olc(program, olagan.path());
  if (d.tepe < 0 || o.tepe < 0) {
    std::fprintf(stderr, "bellek: ölçüm alınamadı\n");
    return 1;
  }
  // With a base of 100 MiB and a peak of 250 MiB the increase is 150 MiB.
  const double dArtis = double(d.tepe - d.bosta) / MiB;
  const double oArtis = double(o.tepe - o.bosta) / MiB;
  std::printf("bellek: tepe artışı (VmHWM − ısınmış hâl), %d işçi\n",
              IndeksleyiciServisi::thumbIsciSayisi(QThread::idealThreadCount()));
  std::printf("bellek:   düşmanca (2 GiB sıfır .jpg, 5×14400 pt PDF, 8 × 1 GiB zip bombası): %7.1f MiB "
              "(boşta %.0f MiB)\n",
              dArtis, double(d.bosta) / MiB);
  std::printf("bellek:   olağan (12 fotoğraf 4000×3000):                                  %7.1f MiB "
              "(boşta %.0f MiB)\n",
              oArtis, double(o.bosta) / MiB);
  // Increases of 150 and 600 MiB give 0.25. A reference that did not grow prints 0.00 instead of
  // dividing by zero.
  std::printf("bellek:   oran düşmanca/olağan: %.2f\n", oArtis > 0 ? dArtis / oArtis : 0.0);
  return 0;
}
