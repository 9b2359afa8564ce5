// The recent files of the file browser: the root's card for those that still exist
// (tested on a worker whenever the list changes) and the page that lists them, each
// opened on its own.

#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/gorev.h"
#include "indeks/dosya_turleri.h"
#include "servisler/gezgin_sabit_servisi.h"

#include <QFileInfo>
#include <QToolButton>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QCoro::Task<void> _sonlariSina(QPointer<KlasorGezginiEkrani> ekran, QStringList yollar,
                               std::function<void(QStringList)> uygula) {
  QFuture<QStringList> is = QtConcurrent::run([yollar] {
    QStringList var;
    for (const QString &y : yollar)
      if (QFileInfo(y).isFile())
        var << y;
    return var;
  });
  QStringList var = co_await is;
  if (ekran)
    uygula(std::move(var));
}

} // namespace

void KlasorGezginiEkrani::sonDosyalariIzle() {
  if (p_.dosyaListesi || !yigin_.isEmpty())
    return; // only the root shows the card
  auto degisti = [this](const QStringList &yollar) {
    const quint64 nesil = ++sonNesli_;
    arkaPlandaBaslat(_sonlariSina(this, yollar,
                                  [this, nesil](QStringList var) {
                                    if (nesil != sonNesli_ || var == sonMevcut_)
                                      return;
                                    sonMevcut_ = std::move(var);
                                    yenidenKur();
                                  }),
                     u"KlasorGezgini"_s);
  };
  sonAboneligi_ = GezginSabitServisi::sonDosyalar().dinle(this, degisti);
  degisti(GezginSabitServisi::sonDosyalar().deger());
  arkaPlandaBaslat(GezginSabitServisi::yukle(), u"KlasorGezgini"_s);
}

void KlasorGezginiEkrani::dosyaListesiKur(const QStringList &yollar) {
  std::vector<gezgin::DosyaGirdi> l;
  for (const QString &y : yollar) {
    const QFileInfo fi(y);
    gezgin::DosyaGirdi d;
    d.yol = y;
    d.yerel = QFile::encodeName(y);
    d.boyut = fi.size();
    d.tarihMs = fi.lastModified().toMSecsSinceEpoch();
    l.push_back(std::move(d));
  }
  aramaSonuclari_ = std::move(l);
  koklerHazir_ = true;
  for (QToolButton *b : {araDugme_, yapistirDugme_, yeniKlasorDugme_})
    b->hide();
}

} // namespace kavilo
