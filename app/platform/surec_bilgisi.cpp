/*
 * Reads memory figures of the running process from files under /proc and turns the call stack into
 * text. The memory functions open their file anew on each call and keep no state between calls.
 * yiginIzi collects raw frames and passes each symbol line through cerceveMetni.
 */
#include "platform/surec_bilgisi.h"

#include <QFile>

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace kavilo {

std::optional<qint64> surecYerlesikBellek() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QList<QByteArray> alanlar = f.readAll().simplified().split(' ');
  if (alanlar.size() < 2)
    return std::nullopt;
  bool ok = false;
  // The second field counts resident pages, not bytes: 2560 pages of 4096 bytes give 10485760.
  const qint64 sayfa = alanlar[1].toLongLong(&ok);
  const long boyut = sysconf(_SC_PAGESIZE);
  if (!ok || boyut <= 0)
    return std::nullopt;
  return sayfa * boyut;
}

std::optional<qint64> surecTepeBellek() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  static constexpr char kAnahtar[] = "VmHWM:";
  for (const QByteArray &satir : f.readAll().split('\n')) {
    if (!satir.startsWith(kAnahtar))
      continue;
    bool ok = false;
    // The array's size includes its closing NUL, hence the minus one. "VmHWM:   10240 kB" leaves
    // "10240", which the next line turns into 10485760 bytes.
    const qint64 kib = satir.mid(sizeof kAnahtar - 1).trimmed().split(' ').value(0).toLongLong(&ok);
    return ok ? std::optional<qint64>(kib * 1024) : std::nullopt;
  }
  return std::nullopt;
}

bool surecTepeBellegiSifirla() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

namespace {

// "/path/lib.so(_ZN6kavilo3fooEv+0x1c) [0x7f…]" → "/path/lib.so(kavilo::foo()+0x1c) [0x7f…]"
QString cerceveMetni(const char *ham) {
  const QString satir = QString::fromLocal8Bit(ham);
  const qsizetype ac = satir.indexOf(u'(');
  const qsizetype arti = satir.indexOf(u'+', ac + 1);
  // A frame without a symbol name, such as "lib.so(+0x1c)", has the plus right after the bracket
  // and stays as it is.
  if (ac < 0 || arti <= ac + 1)
    return satir;
  const QByteArray ad = satir.mid(ac + 1, arti - ac - 1).toLocal8Bit();
  int durum = 0;
  std::unique_ptr<char, void (*)(void *)> cozulmus(abi::__cxa_demangle(ad.constData(), nullptr, nullptr, &durum),
                                                   std::free);
  if (durum != 0 || !cozulmus)
    return satir;
  return satir.left(ac + 1) + QString::fromLocal8Bit(cozulmus.get()) + satir.mid(arti);
}

} // namespace

QString yiginIzi(int atla) {
  constexpr int kEnFazla = 64;
  void *adresler[kEnFazla];
  const int n = backtrace(adresler, kEnFazla);
  // The strings lie in the same block as the pointer array, so one free releases them all.
  std::unique_ptr<char *, void (*)(void *)> semboller(backtrace_symbols(adresler, n), std::free);
  QString metin;
  // Frame 0 is this function itself. With `atla` = 2 the loop starts at frame 3, which is printed
  // as #0.
  for (int i = 1 + atla; i < n; ++i) {
    metin += u'#' + QString::number(i - 1 - atla) + u' ';
    metin += semboller ? cerceveMetni(semboller.get()[i])
                       : QStringLiteral("0x") + QString::number(quintptr(adresler[i]), 16);
    metin += u'\n';
  }
  return metin;
}

} // namespace kavilo
