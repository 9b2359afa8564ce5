// The loopback stream server over a sparse cache that already holds the whole 256 MiB
// file, against the LAN media port (/medya) serving the same file from disk, both
// fetched by the same curl on loopback: the whole file in one stream, and 192 ranges of
// 1 MiB at scattered offsets in one curl run (one kept-alive connection). The cache is
// filled first by one whole read through the loopback server (its fetcher reads the
// source file in-process). Each figure is the best of five, taken in turns, printed
// beside the /medya figure as a ratio (aim >= 0.8).

#include "olay_dongusu.h"
#include "platform/saat_dilimi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_medya_http_sunucusu.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "turev/parcali_video_kaynagi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace kavilo;

namespace {

const QString kAnahtar = QString(32, u'7');
const QString kToken = QString(64, u'5');
constexpr qint64 kBoyut = 256LL * 1024 * 1024;
constexpr int kAralikSayisi = 192;
constexpr qint64 kAralik = 1024 * 1024;

bool kaynakYaz(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  QByteArray blok(1 << 20, '\0');
  for (qint64 yazilan = 0; yazilan < kBoyut; yazilan += blok.size()) {
    for (qsizetype i = 0; i < blok.size(); ++i)
      blok[i] = char(((yazilan + i) * 131 / 7) & 0xff);
    if (f.write(blok) != blok.size())
      return false;
  }
  return true;
}

// The ranges of `url` in one curl run, each to /dev/null.
QStringList araliklar(const QString &url) {
  QStringList k{QStringLiteral("-sf")};
  for (int i = 0; i < kAralikSayisi; ++i) {
    const qint64 yer = kBoyut / kAralikSayisi;
    const qint64 bas = (qint64(i) * 40'009 % kAralikSayisi) * yer + (qint64(i) * 4096 % (yer - kAralik));
    if (i > 0)
      k << QStringLiteral("--next") << QStringLiteral("-sf");
    k << QStringLiteral("-r") << QStringLiteral("%1-%2").arg(bas).arg(bas + kAralik - 1) << QStringLiteral("-o")
      << QStringLiteral("/dev/null") << url;
  }
  return k;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);
  qputenv("KAVILO_LAN_ADRESI", "127.0.0.1");
  const QString kok = ev.filePath(QStringLiteral("medya"));
  QDir().mkpath(kok);
  const QString kaynak = kok + QStringLiteral("/klip.mp4");
  if (!kaynakYaz(kaynak))
    return 1;

  Veritabani db;
  {
    auto k = KlasorlerCompanion::insert(kok);
    k.aktif = true;
    bench::tamamla(db.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(QStringLiteral("b"), QStringLiteral("B"));
    c.guvenToken = kToken;
    c.katman = 0;
    bench::tamamla(db.cihazlar().cihazKaydet(c));
    const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    auto o = OgelerCompanion::insert(kAnahtar, kok, QStringLiteral("klip.mp4"), QStringLiteral("video"), an, an);
    o.cihazId = QString();
    o.goreliYol = QStringLiteral("klip.mp4");
    o.boyut = kBoyut;
    bench::tamamla(db.ogeler().ogeleriTopluKaydet({o}));
  }
  LanMedyaHttpSunucusu::Secenekler sec;
  sec.port = 0;
  LanMedyaHttpSunucusu lan(db, std::make_shared<GuvenTokenKumesi>(QStringList{kToken}), nullptr, {}, sec);
  if (!bench::tamamla(lan.baslat()))
    return 1;
  const QString lanUrl =
      QStringLiteral("http://127.0.0.1:%1/medya/%2?token=%3").arg(lan.port()).arg(kAnahtar, kToken);

  // The sparse cache, its fetcher reading the source file on the next turn of the loop.
  QFile okunan(kaynak);
  if (!okunan.open(QIODevice::ReadOnly))
    return 1;
  ParcaliVideoKaynagi::Getirici getirici = [&okunan](qint64 bas, qint64 son,
                                                     std::function<void(const QByteArray &)> veri)
      -> QCoro::Task<std::shared_ptr<ParcaIndirme>> {
    auto h = std::make_shared<ParcaIndirme>();
    QTimer::singleShot(0, [&okunan, bas, son, veri = std::move(veri), h] {
      okunan.seek(bas);
      for (qint64 x = bas; x < son && !h->bittiMi();) {
        const QByteArray p = okunan.read(std::min<qint64>(65'536, son - x));
        if (p.isEmpty())
          break;
        veri(p);
        x += p.size();
      }
      if (!h->bittiMi())
        h->tamamla(true);
    });
    co_return h;
  };
  auto onbellek = std::make_shared<ParcaliVideoKaynagi>(getirici, kBoyut, ev.filePath(QStringLiteral("klip.parca")),
                                                        QStringLiteral("bench"), kBoyut / 120);
  YerelAkisSunucusu yerel;
  if (!yerel.baslat())
    return 1;
  yerel.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, kAnahtar, onbellek);
  const QString yerelUrl = yerel.url(YerelAkisSunucusu::Rota::videoParca, kAnahtar);
  if (bench::curlCalistir({QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null"), yerelUrl}) < 0)
    return 1;
  const auto dolu = onbellek->araliklar();
  if (dolu.size() != 1 || dolu[0] != qMakePair(qint64(0), kBoyut)) {
    std::fprintf(stderr, "önbellek dolmadı\n");
    return 1;
  }

  struct Olcum {
    double tek = 1e9, aralik = 1e9;
  } biz, lanOlcum;
  for (int tekrar = 0; tekrar < 5; ++tekrar) {
    for (auto [url, o] : {std::pair{yerelUrl, &biz}, std::pair{lanUrl, &lanOlcum}}) {
      const double tek = bench::curlCalistir({QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
      const double ar = bench::curlCalistir(araliklar(url));
      if (tek < 0 || ar < 0)
        return 1;
      o->tek = std::min(o->tek, tek);
      o->aralik = std::min(o->aralik, ar);
    }
  }
  bench::tamamla(onbellek->kapat());
  yerel.durdur();

  const double mib = kBoyut / 1048576.0, arMib = kAralikSayisi * kAralik / 1048576.0;
  std::printf("tek akış %.0f MiB (dolu önbellek): yerel akış %.0f MiB/s, /medya %.0f MiB/s, oran %.2f (hedef >= 0.8)\n",
              mib, mib / biz.tek, mib / lanOlcum.tek, lanOlcum.tek / biz.tek);
  std::printf("%d × 1 MiB aralık tek bağlantıda: yerel akış %.0f MiB/s, /medya %.0f MiB/s, oran %.2f (hedef >= 0.8)\n",
              kAralikSayisi, arMib / biz.aralik, arMib / lanOlcum.aralik, lanOlcum.aralik / biz.aralik);
  return 0;
}
