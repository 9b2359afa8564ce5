#include "platform/harici_program.h"

#include "cekirdek/saat.h"

#include <QFuture>
#include <QProcess>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace kavilo {

QCoro::Task<ProgramSonucu> HariciProgram::calistir(QString program, QStringList argumanlar, qint64 zamanAsimiMs) {
  return calistir(std::move(program), std::move(argumanlar), zamanAsimiMs, QByteArray());
}

void ProgramIptali::iptalEt() {
  istendi_ = true;
  if (oldur_)
    oldur_();
}

QCoro::Task<ProgramSonucu> HariciProgram::calistir(QString program, QStringList argumanlar, qint64 zamanAsimiMs,
                                                   QByteArray girdi) {
  ProgramIzleme izleme;
  izleme.girdi = std::move(girdi);
  return izleyerekCalistir(std::move(program), std::move(argumanlar), zamanAsimiMs, std::move(izleme));
}

QCoro::Task<ProgramSonucu> HariciProgram::izleyerekCalistir(QString program, QStringList argumanlar,
                                                            qint64 zamanAsimiMs, ProgramIzleme izleme) {
  ProgramSonucu sonuc;
  const std::shared_ptr<ProgramIptali> iptal = izleme.iptal;
  if (iptal && iptal->istendi()) {
    sonuc.hata = QStringLiteral("iptal edildi");
    co_return sonuc;
  }
  QProcess surec;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  surec.setProcessEnvironment(ortam);
  surec.setProgram(program);
  surec.setArguments(argumanlar);
  surec.setChildProcessModifier([] { ::setsid(); });
  // The program leads a process group of its own: a time-out or a cancel kills the whole
  // group (what it started too, a shell's children, a helper of ffmpeg's), then the
  // leader through QProcess as well, in case it had not left the parent's group yet.
  auto oldur = [&surec] {
    if (const qint64 pid = surec.processId(); pid > 0)
      ::kill(-pid_t(pid), SIGKILL);
    surec.kill();
  };

  // The promise is finished once: by the end of the program or by a failed start.
  auto bitis = std::make_shared<QPromise<void>>();
  bitis->start();
  bool sonlandi = false;
  bool zamanDoldu = false;
  auto bitir = [&sonlandi, bitis] {
    if (sonlandi)
      return;
    sonlandi = true;
    bitis->finish();
  };
  QObject::connect(&surec, &QProcess::finished, &surec, [&, bitir](int kod, QProcess::ExitStatus durum) {
    if (zamanDoldu) {
      sonuc.durum = ProgramSonucu::Durum::zamanAsimi;
      sonuc.hata = QStringLiteral("%1 ms içinde bitmedi").arg(zamanAsimiMs);
    } else if (durum == QProcess::NormalExit) {
      sonuc.durum = ProgramSonucu::Durum::bitti;
      sonuc.cikisKodu = kod;
    } else {
      sonuc.durum = ProgramSonucu::Durum::coktu;
      sonuc.hata = surec.errorString();
    }
    bitir();
  });
  QObject::connect(&surec, &QProcess::errorOccurred, &surec, [&, bitir](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart)
      return; // the end arrives through finished
    sonuc.durum = ProgramSonucu::Durum::baslatilamadi;
    sonuc.hata = surec.errorString();
    bitir();
  });

  auto zamanlayici = saat().zamanlayiciYap();
  zamanlayici->baslat(zamanAsimiMs, false, [&] {
    if (sonlandi)
      return;
    zamanDoldu = true;
    oldur();
  });

  // with a line callback the output is read as it comes and handed on line by line
  QByteArray okunan, kalan;
  auto satirlariVer = [&](bool sonu) {
    const QByteArray yeni = surec.readAllStandardOutput();
    okunan += yeni;
    kalan += yeni;
    qsizetype son;
    while ((son = kalan.indexOf('\n')) >= 0) {
      QByteArray satir = kalan.left(son);
      kalan.remove(0, son + 1);
      if (satir.endsWith('\r'))
        satir.chop(1);
      izleme.satir(satir);
    }
    if (sonu && !kalan.isEmpty())
      izleme.satir(std::exchange(kalan, QByteArray()));
  };
  if (izleme.satir)
    QObject::connect(&surec, &QProcess::readyReadStandardOutput, &surec, [&] { satirlariVer(false); });
  if (iptal)
    iptal->oldur_ = oldur;
  QObject::connect(&surec, &QProcess::started, &surec, [&surec, girdi = std::move(izleme.girdi)] {
    if (!girdi.isEmpty())
      surec.write(girdi);
    surec.closeWriteChannel();
  });
  surec.start();
  QFuture<void> bekle = bitis->future();
  co_await bekle;
  zamanlayici->durdur();
  if (iptal) {
    iptal->oldur_ = nullptr;
    if (iptal->istendi())
      sonuc.hata = QStringLiteral("iptal edildi");
  }
  if (izleme.satir)
    satirlariVer(true);
  sonuc.cikti = okunan + surec.readAllStandardOutput();
  sonuc.hataCiktisi = surec.readAllStandardError();
  co_return sonuc;
}

} // namespace kavilo
