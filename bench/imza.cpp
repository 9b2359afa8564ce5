// Content signatures of 10 000 files (sizes spread from 0 to 4 MiB, in a temporary
// folder, on a warm cache) against plain read()s of the same head and tail ranges in C,
// and against those reads followed by the same SHA-256 (the work a signature cannot
// avoid). Prints the three times and the ratios; checks that every signature matches the
// reference's. A third reference reads the same heads and tails with standard tools: one
// `sh` loop running `head -c` and `tail -c` on every tenth file (the cost is the two
// programs started per file, so a tenth is timed and scaled to all the files).

#include "cekirdek/kripto.h"
#include "indeks/icerik_imzasi.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kDosya = 10'000;
constexpr qint64 kPencere = IcerikImzasi::kPencere;
constexpr qint64 kEnBuyuk = 4 * 1024 * 1024;

// A quarter of the files up to 128 KiB (head and tail overlap there), the rest up to
// 4 MiB. Only the sampled ranges are written; the middle of a large file is a hole.
bool dosyalariYaz(const QTemporaryDir &d, std::vector<QByteArray> &yollar, qint64 &ornekBayt) {
  QRandomGenerator r(20230415);
  QByteArray veri(int(kPencere), Qt::Uninitialized);
  for (auto &c : veri)
    c = char(r.generate());
  ornekBayt = 0;
  for (int i = 0; i < kDosya; ++i) {
    const qint64 boyut =
        i % 4 == 0 ? qint64(r.bounded(2 * kPencere + 1)) : 2 * kPencere + qint64(r.bounded(kEnBuyuk - 2 * kPencere));
    yollar.push_back(QFile::encodeName(d.filePath(QStringLiteral("d%1.bin").arg(i))));
    const int fd = ::open(yollar.back().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
      return false;
    veri[0] = char(i); // no two files alike
    veri[1] = char(i >> 8);
    const qint64 bas = std::min(boyut, kPencere);
    const qint64 kuyrukBasi = boyut > kPencere ? std::max(boyut - kPencere, kPencere) : boyut;
    bool tamam = ::pwrite(fd, veri.constData(), size_t(bas), 0) == bas;
    if (boyut > bas)
      tamam = tamam && ::pwrite(fd, veri.constData(), size_t(boyut - kuyrukBasi), kuyrukBasi) == boyut - kuyrukBasi;
    tamam = tamam && ::ftruncate(fd, boyut) == 0;
    ::close(fd);
    if (!tamam)
      return false;
    ornekBayt += bas + (boyut - kuyrukBasi);
  }
  return true;
}

// The reference: open, fstat, pread of the head and of the tail, close. With `ozet` it
// also hashes them and gives the signature text.
bool basKuyrukOku(const QByteArray &yol, QByteArray &tampon, bool ozet, QString *imza) {
  const int fd = ::open(yol.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  const qint64 boyut = st.st_size;
  const qint64 bas = std::min(boyut, kPencere);
  const qint64 kuyrukBasi = boyut > kPencere ? std::max(boyut - kPencere, kPencere) : boyut;
  const qint64 kuyruk = boyut - kuyrukBasi;
  bool tamam = ::pread(fd, tampon.data(), size_t(bas), 0) == bas;
  if (kuyruk > 0)
    tamam = tamam && ::pread(fd, tampon.data() + bas, size_t(kuyruk), kuyrukBasi) == kuyruk;
  ::close(fd);
  if (tamam && ozet) {
    const QByteArray hex = kripto::sha256(QByteArray::fromRawData(tampon.constData(), qsizetype(bas + kuyruk))).toHex();
    if (imza)
      *imza = QString::number(boyut) + u'-' + QLatin1String(hex.constData(), 24);
  }
  return tamam;
}

// The head and tail of every tenth file read by `head -c` and `tail -c` in one `sh` loop,
// output discarded; ms for all the files (scaled), or -1 when the shell failed.
double araclarSuresi(const QTemporaryDir &d, const std::vector<QByteArray> &yollar) {
  QFile liste(d.filePath(QStringLiteral("liste.txt")));
  if (!liste.open(QIODevice::WriteOnly))
    return -1;
  qsizetype adet = 0;
  for (size_t i = 0; i < yollar.size(); i += 10, ++adet)
    liste.write(yollar[i] + '\n');
  liste.close();
  const QString betik =
      QStringLiteral("while IFS= read -r f; do head -c %1 \"$f\"; tail -c %1 \"$f\"; done < \"$1\"").arg(kPencere);
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("sh"), {QStringLiteral("-c"), betik, QStringLiteral("sh"), liste.fileName()});
  if (!p.waitForFinished(600'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "imza: head/tail betiği çalışmadı: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return t.nsecsElapsed() / 1e6 * double(yollar.size()) / double(adet);
}

} // namespace

int main() {
  QTemporaryDir d;
  std::vector<QByteArray> yollar;
  qint64 ornekBayt = 0;
  QElapsedTimer t;
  t.start();
  if (!d.isValid() || !dosyalariYaz(d, yollar, ornekBayt)) {
    std::fprintf(stderr, "imza: deneme dosyaları yazılamadı\n");
    return 1;
  }
  std::printf("imza: %d dosya yazıldı (%.0f ms), örneklenen %.0f MiB\n", kDosya, t.nsecsElapsed() / 1e6,
              double(ornekBayt) / (1 << 20));

  std::vector<QString> adlar;
  for (const auto &y : yollar)
    adlar.push_back(QFile::decodeName(y));
  QByteArray tampon(int(2 * kPencere), Qt::Uninitialized);

  // Correctness and warm-up: every signature equals the reference's.
  for (size_t i = 0; i < yollar.size(); ++i) {
    QString beklenen;
    const auto imza = IcerikImzasi::hesaplaEszamanli(adlar[i]);
    if (!basKuyrukOku(yollar[i], tampon, true, &beklenen) || !imza || *imza != beklenen) {
      std::fprintf(stderr, "imza: %s için imza tutmadı\n", yollar[i].constData());
      return 1;
    }
  }

  double imzaMs = 1e300, okumaMs = 1e300, ozetliMs = 1e300;
  for (int tur = 0; tur < 3; ++tur) {
    t.restart();
    qsizetype uzunluk = 0;
    for (const auto &a : adlar)
      uzunluk += IcerikImzasi::hesaplaEszamanli(a).value_or(QString()).size();
    imzaMs = std::min(imzaMs, t.nsecsElapsed() / 1e6);
    if (uzunluk == 0)
      return 1;

    t.restart();
    for (const auto &y : yollar)
      if (!basKuyrukOku(y, tampon, false, nullptr))
        return 1;
    okumaMs = std::min(okumaMs, t.nsecsElapsed() / 1e6);

    t.restart();
    for (const auto &y : yollar)
      if (!basKuyrukOku(y, tampon, true, nullptr))
        return 1;
    ozetliMs = std::min(ozetliMs, t.nsecsElapsed() / 1e6);
  }

  const double araclarMs = araclarSuresi(d, yollar);
  if (araclarMs < 0)
    return 1;

  std::printf("imza, %d dosya (en iyi 3 tur, sıcak önbellek):\n", kDosya);
  std::printf("  IcerikImzasi::hesaplaEszamanli     %8.1f ms\n", imzaMs);
  std::printf("  C read(): baş + kuyruk             %8.1f ms  oran %.2f (hedef ≤ 1.5)\n", okumaMs, imzaMs / okumaMs);
  std::printf("  C read() + OpenSSL SHA-256         %8.1f ms  oran %.2f\n", ozetliMs, imzaMs / ozetliMs);
  std::printf("  bunun SHA-256 payı                 %8.1f ms (%.0f MiB/s)\n", ozetliMs - okumaMs,
              double(ornekBayt) / (1 << 20) / ((ozetliMs - okumaMs) / 1000));
  std::printf("  sh: head -c + tail -c (1/10 ölçekli) %8.1f ms  oran %.3f (hedef ≤ 1.5)\n", araclarMs,
              imzaMs / araclarMs);
  return 0;
}
