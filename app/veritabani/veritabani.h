#pragma once

// The database object: owns kavilo.sqlite through one connection on a worker thread
// of its own.
//
// Every operation is asynchronous: the job is handed to the worker, runs there alone
// and in arrival order, and the awaiting coroutine resumes on the UI thread with the
// result or the error. A job given to islem() runs in one transaction and commits
// together or not at all. The connection opens with the first job (resolving the path,
// taking over an older file from the documents folder, creating or upgrading the
// schema); an opening that fails makes that job and every later one fail with the
// same error.
//
// Watches (izle) re-run their query after every committed write through this object
// to a table they read; re-runs are coalesced, rolled-back writes and the migration
// statements trigger none. Errors are not caught here: they reach the caller.
//
// Call from the UI thread only. Job callables run on the worker: they may use only
// what they capture by value and the connection they are given.

#include "cekirdek/akis.h"
#include "cekirdek/saat.h"
#include "veritabani/goc.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kavilo {

namespace vt {
class SqlBaglantisi;
} // namespace vt

namespace detail {
class VeritabaniIscisi;
struct Izleme;
} // namespace detail

class OgeSorgulari;
class OzetSorgulari;
class TurevSorgulari;
class CihazSorgulari;
class KlasorSorgulari;
class IletisimSorgulari;
class BaglantiSorgulari;
class GunEtiketiSorgulari;

class Veritabani : public QObject {
  Q_OBJECT
public:
  static constexpr int schemaVersion = vt::kSemaSurumu;

  // Resolves the file as the application does: "kavilo.sqlite" in the
  // application-support folder. Nothing touches the disk until the first job.
  explicit Veritabani(QObject *ebeveyn = nullptr);
  // Uses the file at `sabitYol` (tools and benchmarks).
  explicit Veritabani(QString sabitYol, QObject *ebeveyn = nullptr);
  // Runs the queued jobs first; a coroutine still awaiting one of them resumes with an
  // error ("veritabanı kapatıldı") rather than its result.
  ~Veritabani() override;

  // Finishes the queued jobs, closes the connection and ends the worker. Later jobs
  // fail. Called by the destructor too.
  void close();

  // The path of the file to open: the support-folder file, after taking over an older
  // one from the documents folder when only that exists; the documents path when the
  // support folder cannot be made or the take-over fails. Throws when the documents
  // folder is unknown. Blocking file work: the worker calls it.
  static QString veritabaniYolu();

  // Runs `is(SqlBaglantisi&)` on the worker; its result is the task's.
  template <typename F>
  auto calistir(F is) -> QCoro::Task<std::invoke_result_t<F &, vt::SqlBaglantisi &>> {
    return isGorevi<std::invoke_result_t<F &, vt::SqlBaglantisi &>>(
        std::function<std::invoke_result_t<F &, vt::SqlBaglantisi &>(vt::SqlBaglantisi &)>(std::move(is)), false);
  }
  // The same in one transaction: commits when `is` returns, rolls back when it throws.
  template <typename F>
  auto islem(F is) -> QCoro::Task<std::invoke_result_t<F &, vt::SqlBaglantisi &>> {
    return isGorevi<std::invoke_result_t<F &, vt::SqlBaglantisi &>>(
        std::function<std::invoke_result_t<F &, vt::SqlBaglantisi &>(vt::SqlBaglantisi &)>(std::move(is)), true);
  }

  // The file's user_version (opens the database when not open yet).
  QCoro::Task<int> kullaniciSurumu();
  // The path of the open file (opens it when not open yet).
  QCoro::Task<QString> acikDosyaYolu();

  // A watch: runs `sorgu` when the first listener arrives and again after every
  // committed write to one of `tablolar`; each listener gets the latest result first.
  // Errors reach the listeners' error callbacks. Stops with the last listener.
  template <typename T>
  SonDegerAkisi<T> izle(QStringList tablolar, std::function<T(vt::SqlBaglantisi &)> sorgu);
  // A watch that keeps a state `D` on the worker from one run to the next, so that a run
  // after a write may read only the rows the write changed: `oku(b, durum, degisim)` reads
  // everything into a fresh `durum` when `degisim` is null (the first run, the first after
  // an error or after the watch stopped), and otherwise brings `durum` up to date with the
  // rows of `tablolar` changed since the run before (it may read everything again);
  // `ver(durum)` then makes the value the listeners get. Otherwise as izle.
  template <typename T, typename D>
  SonDegerAkisi<T> izleArtimli(QStringList tablolar,
                               std::function<void(vt::SqlBaglantisi &, D &, const vt::SatirDegisimleri *)> oku,
                               std::function<T(D &)> ver);

  // The tables changed by each committed job, as the watches see them (for watches
  // with rules of their own, such as throttling).
  const Akis<QSet<QString>> &degisiklikler() const { return degisiklikler_; }

  // Number of watches that have listeners (for tests).
  int etkinIzlemeSayisi() const;
  // Number of jobs queued and not started yet (for tests).
  int bekleyenIsSayisi() const;

  // The queries of each data area (see their headers). They live as long as this
  // object.
  OgeSorgulari &ogeler() { return *ogeler_; }
  OzetSorgulari &ozetler() { return *ozetler_; }
  TurevSorgulari &turevler() { return *turevler_; }
  CihazSorgulari &cihazlar() { return *cihazlar_; }
  KlasorSorgulari &klasorler() { return *klasorler_; }
  IletisimSorgulari &iletisim() { return *iletisim_; }
  BaglantiSorgulari &baglantilar() { return *baglantilar_; }
  GunEtiketiSorgulari &gunEtiketleri() { return *gunEtiketleri_; }

private:
  // The query classes are part of this object: they run their jobs through isGonder.
  friend class OgeSorgulari;
  friend class OzetSorgulari;
  friend class TurevSorgulari;
  friend class CihazSorgulari;
  friend class KlasorSorgulari;
  friend class IletisimSorgulari;
  friend class BaglantiSorgulari;
  friend class GunEtiketiSorgulari;

  template <typename R>
  struct Sonuc {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> deger;
    std::exception_ptr hata;
  };

  template <typename R>
  struct IsBekleyici {
    Veritabani *v;
    std::function<R(vt::SqlBaglantisi &)> is;
    bool islemli;
    std::shared_ptr<Sonuc<R>> sonuc = std::make_shared<Sonuc<R>>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      auto s = sonuc;
      // Moved, not copied: a job may carry a large batch.
      v->isGonder(
          [s, f = std::move(is)](vt::SqlBaglantisi &b) {
            if constexpr (std::is_void_v<R>) {
              f(b);
              s->deger = true;
            } else {
              s->deger.emplace(f(b));
            }
          },
          islemli,
          [s, h](std::exception_ptr e) {
            s->hata = std::move(e);
            h.resume();
          });
    }
    R await_resume() {
      if (sonuc->hata)
        std::rethrow_exception(sonuc->hata);
      if constexpr (!std::is_void_v<R>)
        return std::move(*sonuc->deger);
    }
  };

  // The one coroutine behind every job; kept to plain statements (g++ 12 mishandles
  // temporaries in co_await expressions nested in other expressions).
  template <typename R>
  QCoro::Task<R> isGorevi(std::function<R(vt::SqlBaglantisi &)> is, bool islemli) {
    IsBekleyici<R> bekleyici{this, std::move(is), islemli};
    // Awaited as an rvalue: g++ 12 copies an awaited lvalue into the frame, and with it
    // the job and every batch it carries, on the UI thread.
    if constexpr (std::is_void_v<R>) {
      co_await std::move(bekleyici);
    } else {
      R sonuc = co_await std::move(bekleyici);
      co_return sonuc;
    }
  }

  // Queues `govde` for the worker; `bitti` runs on the UI thread afterwards with the
  // error, if any, after the committed changes were handed to the watches. A watch's
  // read-only query passes `izleme`: it may run after plain jobs queued later.
  void isGonder(std::function<void(vt::SqlBaglantisi &)> govde, bool islemli,
                std::function<void(std::exception_ptr)> bitti, bool izleme = false);
  void degisiklikleriYayinla(const QSet<QString> &tablolar, const vt::SatirDegisimleri &satirlar);
  void izlemeKaydet(const std::shared_ptr<detail::Izleme> &i);
  void izlemeBirak(detail::Izleme *i);
  // The watch is registered while `akis` has listeners.
  template <typename T>
  void izlemeyiBagla(SonDegerAkisi<T> &akis, const std::shared_ptr<detail::Izleme> &izleme);
  // The end of one run on the UI thread: its error or its value to the stream, then `bitti`.
  template <typename T>
  static std::function<void(std::exception_ptr)> yayinlayanBitis(typename Akis<T>::Zayif hedef,
                                                                 std::shared_ptr<std::optional<T>> sonuc,
                                                                 std::function<void()> bitti);
  void izlemeCalistir(const std::shared_ptr<detail::Izleme> &i);
  void planliIzlemeleriCalistir();
  void alanlariKur();

  std::unique_ptr<detail::VeritabaniIscisi> isci_;
  std::vector<std::shared_ptr<detail::Izleme>> izlemeler_;
  std::vector<std::weak_ptr<detail::Izleme>> planli_;
  bool yenidenCalistirmaPlanli_ = false;
  Akis<QSet<QString>> degisiklikler_;
  std::unique_ptr<OgeSorgulari> ogeler_;
  std::unique_ptr<OzetSorgulari> ozetler_;
  std::unique_ptr<TurevSorgulari> turevler_;
  std::unique_ptr<CihazSorgulari> cihazlar_;
  std::unique_ptr<KlasorSorgulari> klasorler_;
  std::unique_ptr<IletisimSorgulari> iletisim_;
  std::unique_ptr<BaglantiSorgulari> baglantilar_;
  std::unique_ptr<GunEtiketiSorgulari> gunEtiketleri_;
};

namespace detail {

// One watch: which tables it reads and how to run it again.
struct Izleme {
  QSet<QString> tablolar;
  // Runs the query, publishes, then calls bitti; `degisim` is the rows changed since the
  // run before (incremental watches only), none for a run that reads everything.
  std::function<void(std::function<void()> bitti, std::optional<vt::SatirDegisimleri> degisim)> calistir;
  bool calisiyor = false;
  bool kirli = false;
  bool planli = false;
  // Incremental watches: the rows changed since the last run was started, and whether
  // the next run must read everything.
  bool artimli = false;
  bool tamOku = true;
  vt::SatirDegisimleri bekleyen;
};

} // namespace detail

template <typename T>
SonDegerAkisi<T> Veritabani::izle(QStringList tablolar, std::function<T(vt::SqlBaglantisi &)> sorgu) {
  SonDegerAkisi<T> akis;
  auto izleme = std::make_shared<detail::Izleme>();
  izleme->tablolar = QSet<QString>(tablolar.begin(), tablolar.end());
  typename Akis<T>::Zayif hedef(akis);
  QPointer<Veritabani> ben(this);
  izleme->calistir = [ben, hedef, sorgu](std::function<void()> bitti, std::optional<vt::SatirDegisimleri>) {
    if (!ben)
      return;
    auto sonuc = std::make_shared<std::optional<T>>();
    ben->isGonder([sonuc, sorgu](vt::SqlBaglantisi &b) { sonuc->emplace(sorgu(b)); }, false,
                  yayinlayanBitis<T>(hedef, sonuc, std::move(bitti)), true);
  };
  izlemeyiBagla(akis, izleme);
  return akis;
}

template <typename T, typename D>
SonDegerAkisi<T>
Veritabani::izleArtimli(QStringList tablolar,
                        std::function<void(vt::SqlBaglantisi &, D &, const vt::SatirDegisimleri *)> oku,
                        std::function<T(D &)> ver) {
  SonDegerAkisi<T> akis;
  auto izleme = std::make_shared<detail::Izleme>();
  izleme->tablolar = QSet<QString>(tablolar.begin(), tablolar.end());
  izleme->artimli = true;
  typename Akis<T>::Zayif hedef(akis);
  QPointer<Veritabani> ben(this);
  // The state, touched by the worker only (one run of a watch at a time).
  auto durum = std::make_shared<std::optional<D>>();
  izleme->calistir = [ben, hedef, oku, ver, durum](std::function<void()> bitti,
                                                   std::optional<vt::SatirDegisimleri> degisim) {
    if (!ben)
      return;
    auto sonuc = std::make_shared<std::optional<T>>();
    ben->isGonder(
        [sonuc, oku, ver, durum, degisim = std::move(degisim)](vt::SqlBaglantisi &b) {
          try {
            if (!degisim || !durum->has_value()) {
              durum->emplace();
              oku(b, **durum, nullptr);
            } else {
              oku(b, **durum, &*degisim);
            }
            sonuc->emplace(ver(**durum));
          } catch (...) {
            durum->reset();
            throw;
          }
        },
        false, yayinlayanBitis<T>(hedef, sonuc, std::move(bitti)), true);
  };
  izlemeyiBagla(akis, izleme);
  return akis;
}

template <typename T>
void Veritabani::izlemeyiBagla(SonDegerAkisi<T> &akis, const std::shared_ptr<detail::Izleme> &izleme) {
  QPointer<Veritabani> ben(this);
  std::weak_ptr<detail::Izleme> zayif = izleme;
  akis.tembelKaynak(
      [ben, izleme] {
        if (ben)
          ben->izlemeKaydet(izleme);
      },
      [ben, zayif] {
        if (auto i = zayif.lock(); i && ben)
          ben->izlemeBirak(i.get());
      });
}

template <typename T>
std::function<void(std::exception_ptr)> Veritabani::yayinlayanBitis(typename Akis<T>::Zayif hedef,
                                                                    std::shared_ptr<std::optional<T>> sonuc,
                                                                    std::function<void()> bitti) {
  return [sonuc = std::move(sonuc), hedef, bitti = std::move(bitti)](std::exception_ptr e) {
    if (e)
      hedef.hataYayinla(e);
    else if (sonuc->has_value())
      hedef.yayinla(std::move(**sonuc));
    bitti();
  };
}

// The process's database, created by start-up and never closed before exit.
extern Veritabani *db;

} // namespace kavilo
