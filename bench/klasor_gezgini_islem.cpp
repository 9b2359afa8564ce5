// The file browser's search and paste against reference tools in the same run:
// - a one-letter query over 400 000 index records, for a letter in no path (the whole
//   list walked, nothing kept) and one in every path (the 5 000 cap and the sort), on a
//   worker, against `grep -ci` over a text file of the same paths;
// - pasting a copy of 1 000 files of 4 KiB into a folder and reading it again, against
//   `cp -r` of the same folder.
// Both with the longest gap of a 1 ms UI-loop timer meanwhile.

#include "olay_dongusu.h"

#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "indeks/tam_yenileme_servisi.h"
#include "platform/klasor_okuyucu.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace kavilo::bench {
void fsKayitlariKoy(const QStringList &yollar);
} // namespace kavilo::bench

namespace {

double enIyi(int kez, const std::function<double()> &f) {
  double r = 1e18;
  for (int i = 0; i < kez; ++i)
    r = std::min(r, f());
  return r;
}

double programMs(const QString &ad, const QStringList &argumanlar) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(ad, argumanlar);
  if (!p.waitForFinished(300'000))
    qFatal("%s çalışmadı", qPrintable(ad));
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication uygulama(argc, argv);

  // ---- Search ----
  constexpr int kKayit = 400'000;
  QStringList yollar;
  yollar.reserve(kKayit);
  QByteArray metin;
  for (int i = 0; i < kKayit; ++i) {
    yollar << u"/veri/klasor_%1/dosya_%2.jpg"_s.arg(i / 400).arg(i);
    metin += yollar.last().toUtf8() + '\n';
  }
  const QString liste = ev.path() + u"/yollar.txt"_s;
  {
    QFile f(liste);
    if (!f.open(QIODevice::WriteOnly) || f.write(metin) != metin.size())
      qFatal("yol listesi yazılamadı");
  }
  bench::fsKayitlariKoy(yollar);
  bench::DonguNabzi nabiz;
  for (const auto &[harf, ne] : {std::pair{u"z"_s, "hiçbir yolda yok"}, std::pair{u"o"_s, "her yolda var"}}) {
    double enUzun = 0;
    std::size_t bulunan = 0;
    const double biz = enIyi(5, [&, h = harf] {
      nabiz.basla();
      QElapsedTimer t;
      t.start();
      const std::vector<gezgin::DosyaGirdi> s = bench::tamamla(gezgin::fsAra(std::nullopt, h), "arama");
      const double ms = t.nsecsElapsed() / 1e6;
      enUzun = std::max(enUzun, nabiz.durMs());
      bulunan = s.size();
      return ms;
    });
    const double grep = enIyi(5, [&, h = harf] { return programMs(u"grep"_s, {u"-ci"_s, h, liste}); });
    std::printf("klasor_gezgini_arama: \"%s\" (%s), 400000 kayıt, %zu sonuç: %.1f ms, grep -ci %.1f ms, oran %.2f "
                "(hedef ≤ 2); en uzun UI takılması %.1f ms (hedef < 16.7)\n",
                qPrintable(harf), ne, bulunan, biz, grep, biz / grep, enUzun);
  }

  // ---- Paste ----
  const QString kaynak = ev.path() + u"/kaynak"_s;
  QDir().mkpath(kaynak);
  const QByteArray dortK(4096, 'k');
  std::vector<Oge> ogeler;
  for (int i = 0; i < 1000; ++i) {
    const QString y = kaynak + u"/dosya_%1.jpg"_s.arg(i);
    QFile f(y);
    if (!f.open(QIODevice::WriteOnly) || f.write(dortK) != dortK.size())
      qFatal("kaynak yazılamadı");
    ogeler.push_back(sentetikOge(y, u"resim"_s));
  }
  Veritabani vt(ev.path() + u"/bench.sqlite"_s);
  DosyaIslemServisi servis(vt);
  double enUzun = 0;
  int tur = 0;
  const double biz = enIyi(3, [&] {
    const QString hedef = ev.path() + u"/hedef_%1"_s.arg(tur++);
    nabiz.basla();
    QElapsedTimer t;
    t.start();
    const int n = bench::tamamla(servis.ogeleriTasi(ogeler, hedef, true), "yapıştırma");
    const KlasorOkumasi okuma = klasorOku(QFile::encodeName(hedef), false);
    const double ms = t.nsecsElapsed() / 1e6;
    enUzun = std::max(enUzun, nabiz.durMs());
    if (n != 1000 || okuma.dosyalar.size() != 1000)
      qFatal("yapıştırma eksik: %d", n);
    return ms;
  });
  const double cp = enIyi(3, [&] { return programMs(u"cp"_s, {u"-r"_s, kaynak, ev.path() + u"/cp_%1"_s.arg(tur++)}); });
  std::printf("klasor_gezgini_yapistir: 1000 × 4 KiB kopya, yeniden okunan klasöre %.1f ms, cp -r %.1f ms, oran %.2f "
              "(hedef ≤ 2); en uzun UI takılması %.1f ms (hedef < 16.7)\n",
              biz, cp, biz / cp, enUzun);
  return 0;
}
