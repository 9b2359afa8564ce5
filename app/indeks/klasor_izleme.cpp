#include "indeks/klasor_izleme.h"

#include "cekirdek/saat.h"
#include "platform/klasor_izleyici.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

// Starts the watcher of `yol` on the calling worker and hands it to `hedef`, the UI
// thread, where its events are read and delivered. Adding a watch to each folder of a
// large tree takes tens of milliseconds that the UI thread must not spend; the watcher
// is a QObject made on this thread, so this thread may give it away.
std::unique_ptr<KlasorIzleyici> _baslat(const QString &yol, QThread *hedef) {
  QString hata;
  std::unique_ptr<KlasorIzleyici> izleyici = KlasorIzleyici::baslat(yol, &hata);
  if (izleyici)
    izleyici->moveToThread(hedef);
  return izleyici;
}

} // namespace

KlasorIzleme::KlasorIzleme(Veritabani &db, QObject *baglam, std::function<void()> degisti)
    : db_(db), baglam_(baglam), degisti_(std::move(degisti)) {}

KlasorIzleme::~KlasorIzleme() = default;

QCoro::Task<void> KlasorIzleme::senkronla(std::optional<QStringList> aktifYollar) {
  if (senkronCalisiyor_) {
    senkronTekrar_ = true;
    co_return;
  }
  senkronCalisiyor_ = true;
  do {
    senkronTekrar_ = false;
    auto guncelleme = guncelle(std::exchange(aktifYollar, std::nullopt));
    co_await guncelleme;
  } while (senkronTekrar_);
  senkronCalisiyor_ = false;
}

QCoro::Task<void> KlasorIzleme::guncelle(std::optional<QStringList> aktifYollar) {
  QSet<QString> yeni;
  if (!aktifYollar) {
    try {
      auto klasorGorevi = db_.klasorler().aktifKlasorler();
      const std::vector<Klasor> klasorler = co_await klasorGorevi;
      aktifYollar.emplace();
      for (const Klasor &k : klasorler)
        *aktifYollar << k.yol;
    } catch (...) {
      co_return; // the old set stays, so the next update tries again
    }
  }
  for (const QString &yol : std::as_const(*aktifYollar))
    if (QFileInfo(yol).isDir())
      yeni.insert(yol);
  if (yeni == izlenenKlasorler_)
    co_return;
  abonelikler_.clear();
  auto eskiler = std::move(izleyiciler_);
  izleyiciler_.clear();
  for (auto &e : eskiler) {
    auto iptal = e->iptal();
    co_await iptal;
  }
  eskiler.clear();
  // All new watchers in one worker job, which the full scan's walk may wait for on its
  // own worker instead of for this thread's next turn.
  // Its result is read, not taken: taking it would reset the shared state that a
  // waiting worker still looks at.
  using Izleyiciler = std::vector<std::unique_ptr<KlasorIzleyici>>;
  QThread *const buIplik = QThread::currentThread();
  const QStringList yollar(yeni.cbegin(), yeni.cend());
  QFuture<std::shared_ptr<Izleyiciler>> baslatma = QtConcurrent::run([yollar, buIplik] {
    auto izleyiciler = std::make_shared<Izleyiciler>();
    for (const QString &yol : yollar)
      izleyiciler->push_back(_baslat(yol, buIplik));
    return izleyiciler;
  });
  baslatma_ = QFuture<void>(baslatma);
  co_await baslatma;
  baslatma_.reset();
  const std::shared_ptr<Izleyiciler> baslayanlar = baslatma.result();
  for (std::unique_ptr<KlasorIzleyici> &izleyici : *baslayanlar) {
    if (!izleyici)
      continue; // left unwatched; the next full scan still covers it
    abonelikler_.push_back(izleyici->olaylar().dinle(
        baglam_, [this](const KlasorOlayi &o) { olay(o); }, [](std::exception_ptr) {}));
    izleyiciler_.push_back(std::move(izleyici));
  }
  izlenenKlasorler_ = yeni;
}

void KlasorIzleme::olay(const KlasorOlayi &olay) {
  if (olay.tur == KlasorOlayTuru::yenidenTaramaGerekli)
    qInfo().noquote() << u"İndeksleyici: izleyici değişiklik kaçırmış olabilir, tam tarama planlandı: "_s + olay.yol;
  else if (gizliDosyaOlayiMi(olay))
    return;
  if (!erteleme_)
    erteleme_ = saat().zamanlayiciYap();
  erteleme_->durdur();
  erteleme_->baslat(kErtelemeMs, false, [this] { degisti_(); });
}

} // namespace kavilo
