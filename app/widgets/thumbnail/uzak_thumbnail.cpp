/*
 * Fetches missing thumbnails of items kept on other devices and paints them. `UzakThumbnailState`
 * runs one attempt per `indir` coroutine: it checks the device, joins or starts the item's shared
 * transfer, then stores the path, plans a retry or gives up, and reports through `degisti`.
 * Transfers in flight, slots, breaker counts, give-ups and repairs are static tables without
 * locks, so everything must stay on one thread. A state can be destroyed during any `co_await`, so
 * `indir` tests its `QPointer` before touching members again.
 */
#include "widgets/thumbnail/uzak_thumbnail.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/uygulama_klasorleri.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tek_seferlik_sonuc.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <deque>

namespace kavilo {

namespace {

constexpr int kSlot = 3;
constexpr int kKesiciEsigi = 8;
constexpr qint64 kKesiciSuresiMs = 45'000;
constexpr int kDenemeSiniri = 4;
// Counts restarts, not cycles: the first cycle and two restarts of four attempts make at most 12.
// An open breaker or an unreachable device can end the run sooner.
constexpr int kDonguSiniri = 2;
constexpr qint64 kDenemeAdimiMs = 3'000;
constexpr qint64 kDonguAraMs = 6'000;
constexpr qint64 kDuraklatmaAdimiMs = 500;
// 60 steps of 500 ms: a pause holds a download back for about 30 s of waiting, after which it goes
// on even if the flag is still set.
constexpr int kDuraklatmaSiniri = 60;

UzakThumbnailKaynagi *&_kaynak() {
  static UzakThumbnailKaynagi *k = nullptr;
  return k;
}

void kaynakYokBildir() {
  birKezYaz(QStringLiteral("UzakThumbnail: uzak cihazlardan thumbnail getiren bir hizmet yok; uzak öğeler yer "
                           "tutucuyla gösteriliyor"));
}

// Transfers in flight by item uuid; cells of the same item wait on the same result.
QHash<QString, TekSeferlikSonucPtr> &_devamEdenIstekler() {
  static QHash<QString, TekSeferlikSonucPtr> t;
  return t;
}
// Items given up during this run; they are not tried again, even on a continue signal.
QSet<QString> &_vazgecilenler() {
  static QSet<QString> s;
  return s;
}
QSet<QString> &_onarilanlar() {
  static QSet<QString> s;
  return s;
}

struct KesiciDurumu {
  QHash<QString, int> ardArda;
  // The time the breaker opened, by device; no entry means closed.
  QHash<QString, qint64> acilis;
};
KesiciDurumu &_kesici() {
  static KesiciDurumu k;
  return k;
}

struct SinirlayiciDurumu {
  int tutulan = 0;
  // Waiters in request order. Completing a waiter's result is what gives it the slot.
  std::deque<TekSeferlikSonucPtr> kuyruk;
};
SinirlayiciDurumu &_sinirlayici() {
  static SinirlayiciDurumu s;
  return s;
}

// The fetch shared by every cell of one item: a slot, the transfer, the slot back.
QCoro::Task<void> getir(TekSeferlikSonucPtr sonuc, Oge oge) {
  auto izin = EszamanliIndirmeSinirlayici::izinAl();
  co_await std::move(izin);
  QString yol;
  // Nothing may leave this block by exception: the slot would never come back, and three such
  // losses would block all later transfers.
  try {
    if (UzakThumbnailKaynagi *k = uzakThumbnailKaynagi()) {
      auto g = k->getir(oge);
      yol = co_await std::move(g);
    }
  } catch (...) {
    yol.clear(); // an unexpected error counts as a failed attempt
  }
  // The slot and the table entry are given up before the result is completed, so a waiter that
  // tries again starts a new transfer instead of joining the finished one.
  EszamanliIndirmeSinirlayici::birak();
  auto it = _devamEdenIstekler().find(oge.uuid);
  // `sifirla` may have emptied the table and a newer request taken the same uuid; that entry must
  // stay.
  if (it != _devamEdenIstekler().end() && it.value() == sonuc)
    _devamEdenIstekler().erase(it);
  sonuc->tamamla(yol);
}

// Only files of our own remote-thumbnail folder are ever deleted by a repair.
bool uzakThumbKlasorunde(const QString &yol) {
  const QString destek = klasorler::destek();
  if (destek.isEmpty() || !QDir::isAbsolutePath(yol))
    return false;
  // The closing slash keeps a sibling such as "thumbs/uzak2" from matching, and `cleanPath`
  // resolves ".." first, so "thumbs/uzak/../x" counts as outside.
  const QString kok = QDir::cleanPath(destek + QStringLiteral("/thumbs/uzak")) + u'/';
  return QDir::cleanPath(yol).startsWith(kok);
}

} // namespace

void uzakThumbnailKaynagiAyarla(UzakThumbnailKaynagi *kaynak) { _kaynak() = kaynak; }
UzakThumbnailKaynagi *uzakThumbnailKaynagi() { return _kaynak(); }

Gozlenebilir<bool> &UzakThumbnailKuyrugu::duraklat() {
  static Gozlenebilir<bool> d(false);
  return d;
}
Gozlenebilir<qint64> &UzakThumbnailKuyrugu::devamDamgasi() {
  static Gozlenebilir<qint64> d(0);
  return d;
}

void ThumbDevreKesici::basarisiz(const QString &cihazId) {
  auto &k = _kesici();
  const int n = ++k.ardArda[cihazId];
  // Further failures beyond the threshold renew the opening time, so the 45 s run from the latest
  // one.
  if (n >= kKesiciEsigi)
    k.acilis[cihazId] = saat().simdiMs();
}

void ThumbDevreKesici::basari(const QString &cihazId) {
  _kesici().ardArda[cihazId] = 0;
  _kesici().acilis.remove(cihazId);
}

// Asking can change the state. A breaker opened at 10,000 ms answers true up to 54,999; the first
// question from 55,000 on closes it and zeroes the count, so eight new failures are needed to open
// it again.
bool ThumbDevreKesici::acikMi(const QString &cihazId) {
  auto &k = _kesici();
  auto it = k.acilis.constFind(cihazId);
  if (it == k.acilis.constEnd())
    return false;
  if (saat().simdiMs() - it.value() < kKesiciSuresiMs)
    return true;
  k.acilis.remove(cihazId);
  k.ardArda[cihazId] = 0;
  return false;
}

void ThumbDevreKesici::sifirla() { _kesici() = {}; }

// Every successful `izinAl` needs one `birak`; without it the slot stays taken.
QCoro::Task<void> EszamanliIndirmeSinirlayici::izinAl() {
  auto &s = _sinirlayici();
  if (s.tutulan >= kSlot) {
    auto bekleyen = yeniSonuc();
    s.kuyruk.push_back(bekleyen);
    auto b = sonucuBekle(bekleyen);
    co_await std::move(b); // the slot is handed over: the count stays
    co_return;
  }
  ++s.tutulan;
}

// Passes the slot to the first waiter not yet completed and leaves the count alone: with 3 held
// and 2 queued, one call gives 3 held and 1 queued. The count drops only when nobody waits.
void EszamanliIndirmeSinirlayici::birak() {
  auto &s = _sinirlayici();
  while (!s.kuyruk.empty()) {
    TekSeferlikSonucPtr ilk = std::move(s.kuyruk.front());
    s.kuyruk.pop_front();
    if (!ilk->hazir()) {
      ilk->tamamla(QString());
      return;
    }
  }
  // A transfer started before `sifirla` still returns its slot afterwards; the test keeps the
  // count from going below zero.
  if (s.tutulan > 0)
    --s.tutulan;
}

int EszamanliIndirmeSinirlayici::tutulan() { return _sinirlayici().tutulan; }
int EszamanliIndirmeSinirlayici::bekleyen() { return static_cast<int>(_sinirlayici().kuyruk.size()); }
void EszamanliIndirmeSinirlayici::sifirla() { _sinirlayici() = {}; }

// The extension is compared in lower case, so "A.PDF" passes. Kinds other than documents are never
// refused here.
bool UzakThumbnailState::uretilemez(const Oge &oge) {
  return oge.tur == QLatin1String("dokuman") && !oge.dosyaAdi.toLower().endsWith(QLatin1String(".pdf"));
}

bool UzakThumbnailState::vazgecildi(const QString &uuid) { return _vazgecilenler().contains(uuid); }

void UzakThumbnailState::sifirla() {
  _vazgecilenler().clear();
  _onarilanlar().clear();
  _devamEdenIstekler().clear();
}

UzakThumbnailState::UzakThumbnailState(Oge oge, Veritabani *vt, QObject *ust)
    : QObject(ust), oge_(std::move(oge)), vt_(vt) {
  QPointer<UzakThumbnailState> ben(this);
  devam_ = UzakThumbnailKuyrugu::devamDamgasi().dinle(this, [ben](const qint64 &) {
    if (ben)
      ben->devamSinyali();
  });
  // May start a download at once, or end as final before the constructor returns, when nobody can
  // be connected to `degisti` yet. Owners must read the getters for the first state.
  yoluAyarla();
}

UzakThumbnailState::~UzakThumbnailState() = default;

void UzakThumbnailState::sifirlaSayaclar() {
  // Destroys the timer of a planned retry, so it cannot start a download beside the one the caller
  // is about to begin.
  yeniden_.reset();
  nihai_ = false;
  deneme_ = 0;
  dongu_ = 0;
  bekliyor_ = false;
}

// Settles the starting state: a stored path is used as it is, an item known to be hopeless becomes
// final, anything else is downloaded. Emits nothing itself for the first two, so `ogeAyarla`
// signals afterwards.
void UzakThumbnailState::yoluAyarla() {
  yol_ = oge_.thumbnailYolu;
  if (!yol_.isEmpty())
    return;
  if (uretilemez(oge_) || thumbnailHatasiKayitli(oge_) || _vazgecilenler().contains(oge_.uuid)) {
    nihai_ = true;
    return;
  }
  indirBaslat();
}

void UzakThumbnailState::indirBaslat() { arkaPlandaBaslat(indir(), QStringLiteral("UzakThumbnail")); }

void UzakThumbnailState::nihaiYap() {
  nihai_ = true;
  emit degisti();
}

// One attempt from start to end. Retries do not loop in here: a timer starts a new `indir`, and
// the counters in the members carry over.
QCoro::Task<void> UzakThumbnailState::indir() {
  QPointer<UzakThumbnailState> ben(this);
  // Copies, because the device and item ids are still needed after awaits during which `oge_` may
  // change.
  const QString cihaz = oge_.cihazId;
  const QString uuid = oge_.uuid;
  UzakThumbnailKaynagi *k = uzakThumbnailKaynagi();
  if (!k) {
    kaynakYokBildir();
    nihaiYap();
    co_return;
  }
  // No retry is planned here. The state rests with `bekliyor_` set until `devamSinyali` starts it
  // again.
  if (k->onCekCalisiyorMu(cihaz)) {
    bekliyor_ = true;
    emit degisti();
    co_return;
  }
  // Ends without counting a failure or recording a give-up, so a later continue signal can still
  // try.
  if (k->kisaSureliErisilemez(cihaz) || ThumbDevreKesici::acikMi(cihaz)) {
    nihaiYap();
    co_return;
  }
  {
    auto soru = k->erisilebilirMi(cihaz);
    const bool ulasilir = co_await std::move(soru);
    // The source is not owned and may be removed or replaced during the await, so the old pointer
    // must not be used again.
    k = uzakThumbnailKaynagi();
    if (!ben || !k)
      co_return;
    k->erisimIsaretle(cihaz, ulasilir);
    if (!ulasilir) {
      nihaiYap();
      co_return;
    }
  }
  for (int i = 0; i < kDuraklatmaSiniri && UzakThumbnailKuyrugu::duraklat().deger(); ++i) {
    auto b = bekle(kDuraklatmaAdimiMs);
    co_await std::move(b);
    if (!ben)
      co_return;
  }
  TekSeferlikSonucPtr ortak = _devamEdenIstekler().value(uuid);
  if (!ortak) {
    ortak = yeniSonuc();
    _devamEdenIstekler().insert(uuid, ortak);
    // The transfer gets its own copy of the item and runs apart from this object, so it finishes
    // for the other cells even if this one goes.
    arkaPlandaBaslat(getir(ortak, ben->oge_), QStringLiteral("UzakThumbnail"));
  }
  auto bekleme = sonucuBekle(ortak);
  const QString sonuc = co_await std::move(bekleme);
  // Stands before the `ben` test, so a transfer that outlives its cell still gets the cache
  // clean-up.
  if (!sonuc.isEmpty())
    if (UzakThumbnailKaynagi *t = uzakThumbnailKaynagi())
      t->onbellekTemizle();
  if (!ben)
    co_return;
  if (!sonuc.isEmpty()) {
    ThumbDevreKesici::basari(cihaz);
    // The new file may have the same path as one that failed to decode. The loader must forget it
    // before `degisti` causes a repaint.
    GoruntuYukleyici::ornek().unut(sonuc);
    yol_ = sonuc;
    nihai_ = false;
    emit degisti();
    co_return;
  }
  ThumbDevreKesici::basarisiz(cihaz);
  ++deneme_;
  auto zamanla = [this, ben](qint64 ms) {
    yeniden_ = saat().zamanlayiciYap();
    yeniden_->baslat(ms, false, [ben] {
      if (!ben)
        return;
      // This callback belongs to the timer: drop it on the next turn, not now.
      std::shared_ptr<Zamanlayici> eski(std::move(ben->yeniden_));
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [eski] {}, Qt::QueuedConnection);
      ben->indirBaslat();
    });
  };
  // The delay grows with the count: failures 1, 2 and 3 wait 3, 6 and 9 s, and the fourth falls
  // through to the end of the cycle.
  if (deneme_ < kDenemeSiniri) {
    zamanla(deneme_ * kDenemeAdimiMs);
    emit degisti();
    co_return;
  }
  if (dongu_ >= kDonguSiniri) {
    // The set covers this run, and the database record, written with the item's size, covers later
    // ones. The record is skipped if the database is already gone.
    _vazgecilenler().insert(uuid);
    if (vt_)
      vt_->turevler().thumbnailHatasiErtelenmisIsaretle(uuid, oge_.boyut);
    nihaiYap();
    co_return;
  }
  k = uzakThumbnailKaynagi(); // the one asked before may have gone during the transfer
  if (!k) {
    nihaiYap();
    co_return;
  }
  auto soru = k->erisilebilirMi(cihaz);
  const bool ulasilir = co_await std::move(soru);
  if (!ben)
    co_return;
  if (UzakThumbnailKaynagi *t = uzakThumbnailKaynagi())
    t->erisimIsaretle(cihaz, ulasilir);
  // An unreachable device says nothing about the item, so this ends as final without a recorded
  // give-up.
  if (!ulasilir) {
    nihaiYap();
    co_return;
  }
  ++dongu_;
  // A new cycle gets four fresh attempts, the first after 6 s.
  deneme_ = 0;
  zamanla(kDonguAraMs);
  emit degisti();
}

// Reaction to the continue stamp: a state that is final, waiting for the prefetch or counting
// failures starts over with zeroed counters. Items with a path or a lasting refusal stay as they
// are.
void UzakThumbnailState::devamSinyali() {
  if (!yol_.isEmpty() || uretilemez(oge_) || thumbnailHatasiKayitli(oge_) || _vazgecilenler().contains(oge_.uuid))
    return;
  if (!nihai_ && deneme_ == 0 && !bekliyor_)
    return; // a download is in flight
  sifirlaSayaclar();
  emit degisti();
  indirBaslat();
}

void UzakThumbnailState::ogeAyarla(const Oge &oge) {
  // Compared before `oge_` is overwritten. With the same uuid and path, only the item's data is
  // refreshed, and a running download or planned retry goes on undisturbed.
  const bool ayni = oge.uuid == oge_.uuid && oge.thumbnailYolu == oge_.thumbnailYolu;
  oge_ = oge;
  if (ayni)
    return;
  sifirlaSayaclar();
  yoluAyarla();
  emit degisti();
}

void UzakThumbnailState::bozukOnar() {
  if (yol_.isEmpty() || _onarilanlar().contains(oge_.uuid))
    return;
  // Marked before the deferred work, so repaints until then do not queue a second repair; a file
  // that is broken again after the new fetch keeps its placeholder.
  _onarilanlar().insert(oge_.uuid);
  const QString hatirlanan = yol_;
  QPointer<UzakThumbnailState> ben(this);
  // Called from `paintEvent`, so deleting, signalling and fetching wait for the next turn of the
  // event loop.
  QTimer::singleShot(0, this, [ben, hatirlanan] {
    // By then another item or a new path may have been set, and that file must not be deleted.
    if (!ben || ben->yol_ != hatirlanan)
      return;
    // A file outside the folder stays on disk, but the thumbnail is still fetched anew.
    if (uzakThumbKlasorunde(hatirlanan))
      QFile::remove(hatirlanan);
    ben->yol_.clear();
    ben->sifirlaSayaclar();
    emit ben->degisti();
    ben->indirBaslat();
  });
}

UzakThumbnailGorseli::UzakThumbnailGorseli(Oge oge, Veritabani *vt, YerTutucu yerTutucu, QWidget *ust)
    : QWidget(ust), durum_(new UzakThumbnailState(std::move(oge), vt, this)), yerTutucu_(std::move(yerTutucu)) {
  // Connected after the state was built, so its first result is seen through the getters at the
  // first paint.
  connect(durum_, &UzakThumbnailState::degisti, this, qOverload<>(&QWidget::update));
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol) {
    if (yol == durum_->yol())
      update();
  });
}

void UzakThumbnailGorseli::ogeAyarla(const Oge &oge) { durum_->ogeAyarla(oge); }

void UzakThumbnailGorseli::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF alan = rect();
  auto yerTutucu = [&] {
    if (yerTutucu_)
      yerTutucu_(p, alan, durum_->oge().tur);
  };
  // With no path yet, `nihai` separates "nothing will come" (placeholder) from "still trying"
  // (waiting look).
  if (durum_->yol().isEmpty()) {
    if (durum_->nihai())
      yerTutucu();
    else
      bekleyenThumbnailCiz(p, alan);
    return;
  }
  auto &y = GoruntuYukleyici::ornek();
  QPixmap resim;
  switch (y.durum(durum_->yol(), 240, &resim)) {
  case GoruntuYukleyici::Durum::Hazir:
    kaplayarakCiz(p, alan, resim);
    return;
  case GoruntuYukleyici::Durum::Bozuk:
    durum_->bozukOnar();
    yerTutucu();
    return;
  case GoruntuYukleyici::Durum::Yok:
    // Requested on the first paint that needs it and shown as loading; `yuklendi` for this path
    // then brings the repaint.
    y.iste(durum_->yol(), 240);
    [[fallthrough]];
  case GoruntuYukleyici::Durum::Yukleniyor:
    bekleyenThumbnailCiz(p, alan);
    return;
  }
}

} // namespace kavilo
