#pragma once

// Runs an external program with a time-out and collects its output.
//
// The program gets an argument list (never a shell line) and the environment of this
// process with LC_ALL=C, so its messages and number forms do not depend on the user's
// language. It runs in a session of its own (no controlling terminal, so nothing can
// prompt on one) and its standard input holds what the caller gives, then ends: a
// program that asks for more reads end of file at once instead of waiting. When the
// time-out of `saat()` runs out first the program is killed with its whole process
// group (whatever it started and left in the group goes too). A long job can follow the
// program's output line by line and be cancelled through a handle. UI thread only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kavilo {

struct ProgramSonucu {
  enum class Durum {
    bitti,         // ended by itself; `cikisKodu` holds its exit code
    coktu,         // ended by a signal or crash
    zamanAsimi,    // killed when the time-out ran out
    baslatilamadi, // could not be started (missing, not executable)
  };
  Durum durum = Durum::baslatilamadi;
  int cikisKodu = -1;
  QByteArray cikti;       // standard output
  QByteArray hataCiktisi; // standard error
  QString hata;           // why it did not end by itself, for log lines

  // Ended by itself with exit code 0.
  bool basarili() const { return durum == Durum::bitti && cikisKodu == 0; }
};

// Cancels a program run through it: iptalEt() kills it and its process group when it runs,
// and keeps a program not started yet from starting. Its result then says "iptal edildi".
class ProgramIptali {
public:
  void iptalEt();
  bool istendi() const { return istendi_; }

private:
  friend class HariciProgram;
  std::function<void()> oldur_;
  bool istendi_ = false;
};

struct ProgramIzleme {
  QByteArray girdi;
  // Each whole line of the standard output as it arrives, without its end of line (the
  // output is collected in `cikti` as well).
  std::function<void(const QByteArray &satir)> satir;
  std::shared_ptr<ProgramIptali> iptal;
};

class HariciProgram {
public:
  HariciProgram() = delete;

  // Runs `program` with `argumanlar`, waiting at most `zamanAsimiMs` milliseconds.
  static QCoro::Task<ProgramSonucu> calistir(QString program, QStringList argumanlar, qint64 zamanAsimiMs);
  // The same with `girdi` on its standard input (a password: never in the arguments,
  // which every user of the machine can read in /proc).
  static QCoro::Task<ProgramSonucu> calistir(QString program, QStringList argumanlar, qint64 zamanAsimiMs,
                                             QByteArray girdi);
  // The same, its output followed line by line and cancellable.
  static QCoro::Task<ProgramSonucu> izleyerekCalistir(QString program, QStringList argumanlar, qint64 zamanAsimiMs,
                                                      ProgramIzleme izleme);
};

} // namespace kavilo
