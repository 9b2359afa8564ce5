/*
 * Keeps the list of transfers, runs this device's own jobs one after another and publishes the
 * list as it changes. ekle places a job and wakes dongu, which picks with siradaki and waits in
 * takilmaKoruyla until the work ends or stalls. Rows for sends run elsewhere share the list but
 * are driven by progress calls and timers. A job's durum is the shared control: pause, hold and
 * stop write it, and the work and the loop read it. Timer callbacks and resumed coroutines test
 * canli_ before touching the queue, which may be gone by then.
 */
#include "servisler/senkron/aktarim_kuyrugu.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/ag_okuyucu.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/log/iletisim_log_servisi.h"

#include <QDebug>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <utility>

namespace kavilo {

namespace {

void _uyar(const QString &satir) { qWarning().noquote() << satir; }

bool _wifiVar(const QList<BaglantiTuru> &l) {
  return l.contains(BaglantiTuru::wifi) || l.contains(BaglantiTuru::ethernet);
}

} // namespace

// The one-shot end of a guarded run: the work's end or the stall, whichever comes first.
struct AktarimKuyrugu::Bitis {
  bool bitti = false;
  std::exception_ptr hata;
  std::coroutine_handle<> bekleyen;
  // The first call decides the result; a later one, such as the late end of a work already given
  // up on, is ignored. resume() runs the waiting coroutine inside this call, so the state is
  // complete and the handle cleared beforehand.
  void bitir(std::exception_ptr e) {
    if (bitti)
      return;
    bitti = true;
    hata = std::move(e);
    if (auto h = std::exchange(bekleyen, {}))
      h.resume();
  }
  struct Bekleyici {
    std::shared_ptr<Bitis> b;
    // A work that finishes without suspending ends before anyone waits; the waiter then goes
    // straight on.
    bool await_ready() const noexcept { return b->bitti; }
    void await_suspend(std::coroutine_handle<> h) { b->bekleyen = h; }
    void await_resume() const {
      if (b->hata)
        std::rethrow_exception(b->hata);
    }
  };
};

// Allocated and not deleted, so the reference stays valid while other static objects are destroyed
// at exit.
AktarimKuyrugu &AktarimKuyrugu::ornek = *new AktarimKuyrugu(ProgramKuyrugu{});

AktarimKuyrugu::AktarimKuyrugu(IletisimLogServisi *log) : log_(log) {}

AktarimKuyrugu::AktarimKuyrugu(ProgramKuyrugu) : programLogu_(true) {}

IletisimLogServisi *AktarimKuyrugu::log() const { return programLogu_ ? &IletisimLogServisi::instance : log_; }

// Callbacks and coroutines hold their own copy of this flag, so they can still read it after the
// queue is destroyed.
AktarimKuyrugu::~AktarimKuyrugu() { *canli_ = false; }

AktarimIsiPtr AktarimKuyrugu::isYap(QString id, AktarimTuru tur, AktarimYonu yon, QString baslik,
                                    AktarimCalismasi calistir) {
  auto is = std::make_shared<AktarimIsi>();
  is->id = std::move(id);
  is->tur = tur;
  is->yon = yon;
  is->baslik = std::move(baslik);
  is->calistir = std::move(calistir);
  return is;
}

void AktarimKuyrugu::baslat(std::shared_ptr<AgOkuyucu> okuyucu) {
  if (std::exchange(baslatildi_, true))
    return;
  okuyucu_ = okuyucu ? std::move(okuyucu) : varsayilanAgOkuyucu();
  baglantiAboneligi_ = okuyucu_->degisimler().dinle(nullptr, [this](const QList<BaglantiTuru> &l) {
    if (_wifiVar(l))
      wifiGeldi();
  });
}

void AktarimKuyrugu::yayinla() {
  // Publishing happens between steps of the loop and of the row updates, so a listener's exception
  // is kept from cutting those short.
  try {
    isler_.ayarla(AktarimIsleri{liste_, ++surum_});
  } catch (const std::exception &e) {
    _uyar(QStringLiteral("AktarimKuyrugu: dinleyici hata: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    _uyar(QStringLiteral("AktarimKuyrugu: dinleyici bilinmeyen hatayla bitti"));
  }
}

void AktarimKuyrugu::zamanlayiciCalistir(const char *ne, const std::function<void()> &f) {
  try {
    f();
  } catch (...) {
    _uyar(QStringLiteral("AktarimKuyrugu: zamanlayıcı hata (%1): %2")
              .arg(QString::fromUtf8(ne), hataMetni(std::current_exception())));
  }
}

void AktarimKuyrugu::ekle(AktarimIsiPtr is) {
  if (!is)
    return;
  const int sira = static_cast<int>(is->tur);
  // With a waiting metaveri and a waiting dosya in the list, a new thumbnail lands between them.
  // Finished rows are passed over as insertion points.
  const auto yer = std::find_if(liste_.begin(), liste_.end(), [sira](const AktarimIsiPtr &x) {
    return !x->bittiMi() && static_cast<int>(x->tur) > sira;
  });
  liste_.insert(yer, std::move(is));
  yayinla();
  donguyuBaslat();
}

void AktarimKuyrugu::cihazYedekle(const QString &baslik, const QString &cihazId, AktarimCalismasi dosyaIsi,
                                  AktarimCalismasi bilgiIsi) {
  // A paused or held job counts as unfinished and blocks a duplicate; a failed one does not, so a
  // new request can try again.
  auto var = [this, &cihazId](AktarimTuru t) {
    return std::any_of(liste_.cbegin(), liste_.cend(),
                       [&](const AktarimIsiPtr &x) { return x->id == cihazId && x->tur == t && !x->bittiMi(); });
  };
  if (!var(AktarimTuru::metaveri))
    ekle(isYap(cihazId, AktarimTuru::metaveri, AktarimYonu::indir,
               baslik + QStringLiteral(" · ") + AppL10n::t(QStringLiteral("aktarim_galeri_bilgileri")),
               std::move(bilgiIsi)));
  if (!var(AktarimTuru::dosya))
    ekle(isYap(cihazId, AktarimTuru::dosya, AktarimYonu::indir, baslik, std::move(dosyaIsi)));
}

// The waiting job of the lowest kind, the nearest the front among equals; a device
// whose earlier work still runs (given up on by the stall guard) waits for it.
AktarimIsiPtr AktarimKuyrugu::siradaki() const {
  AktarimIsiPtr en;
  for (const AktarimIsiPtr &x : liste_) {
    if (x->durum != AktarimDurum::bekliyor || surenIsler_.value(x->id) > 0)
      continue;
    if (!en || static_cast<int>(x->tur) < static_cast<int>(en->tur))
      en = x;
  }
  return en;
}

void AktarimKuyrugu::donguyuBaslat() {
  // Set before the coroutine starts, so a call made from within its first steps cannot start a
  // second loop.
  if (std::exchange(donguCalisiyor_, true))
    return;
  arkaPlandaBaslat(dongu(), QStringLiteral("AktarimKuyrugu"));
}

QCoro::Task<void> AktarimKuyrugu::dongu() {
  const std::shared_ptr<bool> canli = canli_;
  try {
    for (;;) {
      AktarimIsiPtr is = siradaki();
      if (!is) {
        // Nothing suspends between finding no job and clearing the flag, so a job added later sees
        // an idle queue and starts a new loop.
        donguCalisiyor_ = false;
        co_return;
      }
      is->durum = AktarimDurum::calisiyor;
      yayinla();
      std::exception_ptr hata;
      try {
        auto koruma = takilmaKoruyla(is);
        co_await koruma;
      } catch (...) {
        hata = std::current_exception();
      }
      // The queue may have been destroyed during the wait; from here only locals may be used until
      // this test passes.
      if (!*canli)
        co_return;
      if (hata) {
        _uyar(QStringLiteral("AktarimKuyrugu iş hata (") + is->baslik + QStringLiteral("): ") + hataMetni(hata));
        // Only a job still marked as running gets a result. One paused or held meanwhile keeps
        // that state, so it can be set waiting again and run anew.
        if (is->durum == AktarimDurum::calisiyor)
          is->durum = AktarimDurum::hata;
      } else if (is->durum == AktarimDurum::calisiyor) {
        is->durum = AktarimDurum::tamamlandi;
        is->ilerleme = 1.0;
      }
      yayinla();
      if (is->durum == AktarimDurum::tamamlandi) {
        gunlukle(*is);
        // Leaves the completed row visible for a moment; the next job starts only after this wait.
        // Failed jobs are not removed here and stay in the list.
        co_await bekle(kKaldirmaMs);
        if (!*canli)
          co_return;
        kaldir(is);
        yayinla();
      }
    }
  } catch (...) {
    // Without this, an escaped error would leave the queue marked busy and no later job would
    // start.
    if (*canli)
      donguCalisiyor_ = false;
    throw;
  }
}

// Static, with the queue passed as a pointer, because the work may outlive both the stall guard's
// wait and the queue itself.
QCoro::Task<void> AktarimKuyrugu::isiCalistir(AktarimKuyrugu *k, AktarimIsiPtr is, std::shared_ptr<Bitis> bitis,
                                              std::shared_ptr<bool> canli) {
  std::exception_ptr hata;
  try {
    if (!is->calistir)
      throw std::runtime_error("işin çalışması yok");
    auto calisma = is->calistir(is);
    co_await std::move(calisma);
  } catch (...) {
    hata = std::current_exception();
  }
  // Must come before bitir, which resumes the loop at once: with the count still raised, siradaki
  // would skip this device's next job and the loop could go idle.
  if (*canli)
    k->isBitti(is->id);
  bitis->bitir(std::move(hata));
}

void AktarimKuyrugu::isBitti(const QString &id) {
  auto it = surenIsler_.find(id);
  if (it != surenIsler_.end() && --*it <= 0)
    surenIsler_.erase(it);
  // A work the stall guard gave up on has returned: its device's next job may run.
  if (!donguCalisiyor_ && siradaki())
    donguyuBaslat();
}

QCoro::Task<void> AktarimKuyrugu::takilmaKoruyla(AktarimIsiPtr is) {
  struct Iz {
    qint64 tamam;
    double ilerleme;
    qint64 degisimMs;
  };
  auto bitis = std::make_shared<Bitis>();
  auto iz = std::make_shared<Iz>(Iz{is->tamam, is->ilerleme, saat().simdiMs()});
  std::shared_ptr<Zamanlayici> denetim = saat().zamanlayiciYap();
  // A weak pointer, so the repeating check does not keep the job alive.
  std::weak_ptr<AktarimIsi> zayif = is;
  denetim->baslat(kTakilmaDenetimMs, true, [this, bitis, iz, zayif, canli = canli_] {
    if (!*canli)
      return;
    zamanlayiciCalistir("takılma denetimi", [&] {
      const AktarimIsiPtr j = zayif.lock();
      if (!j || bitis->bitti)
        return;
      // Progress is dated when a check notices it. With checks every 10 s, a change at 12 s is
      // noted at 20 s and the job fails at 110 s if nothing follows. A change of toplam alone does
      // not count.
      if (j->tamam != iz->tamam || j->ilerleme != iz->ilerleme) {
        *iz = Iz{j->tamam, j->ilerleme, saat().simdiMs()};
        return;
      }
      if (saat().simdiMs() - iz->degisimMs >= kTakilmaMs) {
        _uyar(QStringLiteral("AktarimKuyrugu: takıldı, bırakıldı (") + j->baslik + QStringLiteral(")"));
        bitis->bitir(std::make_exception_ptr(AktarimZamanAsimi(kTakilmaMs)));
      }
    });
  });
  // Counted before the start, since a work that ends without suspending calls isBitti during the
  // next line.
  ++surenIsler_[is->id];
  arkaPlandaBaslat(isiCalistir(this, is, bitis, canli_), QStringLiteral("AktarimKuyrugu"));
  // The error is held back so that the repeating check is stopped on both outcomes before it goes
  // on to the loop.
  std::exception_ptr hata;
  // A named awaiter: g++ 12 destroys a temporary of a co_await expression twice, which
  // would release the shared end one time too many.
  Bitis::Bekleyici bekleyici{bitis};
  try {
    co_await bekleyici;
  } catch (...) {
    hata = std::current_exception();
  }
  denetim->durdur();
  if (hata)
    std::rethrow_exception(hata);
}

void AktarimKuyrugu::gunlukle(const AktarimIsi &is) {
  IletisimLogServisi *hedef = log();
  // An index pull that merged nothing leaves no log entry.
  if (!hedef || (is.tur == AktarimTuru::metaveri && is.tamam <= 0))
    return;
  // A title such as "Tablet · Galeri" is logged under "Tablet".
  QString cihaz = is.baslik.section(QStringLiteral("·"), 0, 0).trimmed();
  if (cihaz.isEmpty())
    cihaz = QStringLiteral("—");
  LogTur tur = LogTur::meta;
  if (is.tur == AktarimTuru::thumbnail)
    tur = LogTur::thumbnail;
  else if (is.tur == AktarimTuru::dosya)
    tur = is.yon == AktarimYonu::gonder ? LogTur::dosyaGonderme : LogTur::yedekleme;
  IletisimLogServisi::Ekleme e;
  // Falls back to the announced total when the work counted nothing itself.
  e.ogeSayisi = is.tamam >= 1 ? is.tamam : is.toplam;
  arkaPlandaBaslat(hedef->ekle(cihaz, tur, is.yon == AktarimYonu::gonder ? LogYon::gonder : LogYon::indir, e),
                   QStringLiteral("AktarimKuyrugu"));
}

void AktarimKuyrugu::kaldir(const AktarimIsiPtr &is) { liste_.removeOne(is); }

void AktarimKuyrugu::sonraKaldir(AktarimIsiPtr is, qint64 ms) {
  std::shared_ptr<Zamanlayici> z = saat().zamanlayiciYap();
  // The callback holds its timer weakly; a strong pointer would make the timer own itself.
  // kaldirmalar_ is the owner until it fires.
  std::weak_ptr<Zamanlayici> zz = z;
  kaldirmalar_.push_back(z);
  z->baslat(ms, false, [this, is, zz, canli = canli_] {
    if (!*canli)
      return;
    zamanlayiciCalistir("satır kaldırma", [&] {
      std::shared_ptr<Zamanlayici> kendisi = zz.lock(); // freed after this call
      kaldirmalar_.removeOne(kendisi);
      kaldir(is);
      yayinla();
    });
  });
}

void AktarimKuyrugu::gonderIlerleme(const QString &anahtar, const QString &baslik, Gonderim g) {
  AktarimIsiPtr satir = gonderSatirlari_.value(anahtar);
  // A completed row is on its way out, so a new call gets a fresh row instead of reviving it.
  if (!satir || satir->durum == AktarimDurum::tamamlandi) {
    satir = isYap(anahtar, AktarimTuru::dosya, AktarimYonu::gonder, baslik, {});
    satir->durum = AktarimDurum::calisiyor;
    satir->bilgi = g.bilgi;
    gonderSatirlari_.insert(anahtar, satir);
    liste_.push_back(satir);
  }
  // One call about a file turns the row into a file row for good; later information calls do not
  // turn it back.
  if (!g.bilgi)
    satir->bilgi = false;
  if (!g.dosyaAdi.isEmpty())
    satir->dosyaAdi = g.dosyaAdi;
  if (g.yedek)
    satir->yedek = true;
  if (g.toplam > 0) {
    satir->toplam = g.toplam;
    // A count beyond the total is capped: 7 of 5 shows as 5 of 5 and a progress of 1.0.
    satir->tamam = std::clamp<qint64>(g.tamam, 0, g.toplam);
    satir->ilerleme = double(satir->tamam) / double(satir->toplam);
  } else if (!g.bilgi) {
    ++satir->tamam;
  }
  // One timer per key, restarted by each call, so the row completes only after kGonderBitisMs
  // without news.
  std::shared_ptr<Zamanlayici> &z = gonderZamanlayicilari_[anahtar];
  if (!z)
    z = saat().zamanlayiciYap();
  z->durdur();
  z->baslat(kGonderBitisMs, false, [this, anahtar, satir, canli = canli_] {
    if (!*canli)
      return;
    zamanlayiciCalistir("gönderim bitişi", [&] {
      std::shared_ptr<Zamanlayici> kendisi = gonderZamanlayicilari_.take(anahtar); // freed after this call
      // The key is released only if it still points to this row, so a newer row under the same key
      // is left alone.
      if (gonderSatirlari_.value(anahtar) == satir)
        gonderSatirlari_.remove(anahtar);
      satir->durum = AktarimDurum::tamamlandi;
      sonraKaldir(satir, kSatirKaldirmaMs);
      yayinla();
    });
  });
  yayinla();
}

void AktarimKuyrugu::topluGonderimGuncelle(std::optional<double> oran, bool bitti, qint64 tamam, qint64 toplam) {
  // Closing uses the row's last known total, as the call may bring 0. Without an open row it
  // changes nothing.
  if (bitti || toplam < 1 || tamam >= toplam) {
    if (AktarimIsiPtr s = std::exchange(topluSatir_, nullptr)) {
      s->tamam = s->toplam;
      s->durum = AktarimDurum::tamamlandi;
      sonraKaldir(s, kSatirKaldirmaMs);
      yayinla();
    }
    return;
  }
  if (!topluSatir_) {
    topluSatir_ =
        isYap(QString(), AktarimTuru::dosya, AktarimYonu::gonder, AppL10n::t(QStringLiteral("log_dosya_gonderme")), {});
    topluSatir_->durum = AktarimDurum::calisiyor;
    liste_.push_back(topluSatir_);
  }
  topluSatir_->tamam = tamam;
  topluSatir_->toplam = toplam;
  // Without a ratio the previous progress stays as it was.
  if (oran)
    topluSatir_->ilerleme = std::clamp(*oran, 0.0, 1.0);
  yayinla();
}

void AktarimKuyrugu::hepsiniDuraklat() {
  bool degisti = false;
  // Only the state changes here; a running work stops when it next tests for cancellation.
  for (const AktarimIsiPtr &x : std::as_const(liste_))
    if (!x->bittiMi() && x->durum != AktarimDurum::duraklatildi) {
      x->durum = AktarimDurum::duraklatildi;
      degisti = true;
    }
  if (degisti)
    yayinla();
}

QCoro::Task<void> AktarimKuyrugu::hepsiniWifiBekle() {
  const std::shared_ptr<bool> canli = canli_;
  auto soru = AgBaglantiServisi::wifiYaDaEthernetVarMi();
  const bool wifi = co_await soru;
  // The list is read only after the network answer, so jobs added or finished during the wait are
  // judged by their current state.
  if (!*canli)
    co_return;
  bool degisti = false;
  for (const AktarimIsiPtr &x : std::as_const(liste_)) {
    if (wifi && (x->durum == AktarimDurum::duraklatildi || x->durum == AktarimDurum::wifiBekliyor)) {
      x->durum = AktarimDurum::bekliyor;
      degisti = true;
    } else if (!wifi && !x->bittiMi() && x->durum != AktarimDurum::wifiBekliyor) {
      x->durum = AktarimDurum::wifiBekliyor;
      degisti = true;
    }
  }
  if (!degisti)
    co_return;
  yayinla();
  if (wifi)
    donguyuBaslat();
}

void AktarimKuyrugu::hepsiniDurdur() {
  // Marked before removal because the loop and a running work keep their own pointers to the job:
  // the work sees the stop, and the loop records no result. It also leaves no row running, so
  // removeIf empties the list.
  for (const AktarimIsiPtr &x : std::as_const(liste_))
    if (!x->bittiMi())
      x->durum = AktarimDurum::duraklatildi;
  liste_.removeIf([](const AktarimIsiPtr &x) { return x->durum != AktarimDurum::calisiyor; });
  // The mirror rows went with the list: later calls start new ones.
  gonderSatirlari_.clear();
  gonderZamanlayicilari_.clear();
  topluSatir_.reset();
  yayinla();
}

// Resumes held jobs only; unlike hepsiniWifiBekle, it leaves those the user paused alone.
void AktarimKuyrugu::wifiGeldi() {
  bool degisti = false;
  for (const AktarimIsiPtr &x : std::as_const(liste_))
    if (x->durum == AktarimDurum::wifiBekliyor) {
      x->durum = AktarimDurum::bekliyor;
      degisti = true;
    }
  if (!degisti)
    return;
  yayinla();
  donguyuBaslat();
}

} // namespace kavilo
