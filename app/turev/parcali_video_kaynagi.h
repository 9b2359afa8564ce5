#pragma once

// The sparse ranged cache of one remote video: a local file of the remote file's size,
// filled range by range with bytes asked for through a fetch function, and served to
// readers (the loopback stream server's answers) as soon as the bytes are on disk.
//
// It knows nothing of the network, the item or the player: only sizes, offsets and the
// fetch function. Piece size, jump threshold and read-ahead window scale with the video's
// byte rate (300 s, 20 s and 60 s of video, clamped). Missing bytes that a reader needs
// are fetched from its position (a reader far ahead of a running fetch cancels it, one
// near it waits); read-ahead keeps one window ahead of the reader while nothing else is
// fetched; a fetch that brings nothing for 12 s is cut by the watchdog (every 2 s) and
// asked again; a reader gives up after seven fetches in a row that did not bring its
// position. A range counts as fetched only when every byte of it arrived; bytes past a
// fetch's end or after its cancel are dropped. Filled ranges past the file's length (the
// file cut short on disk) are forgotten, per read and per watchdog round, and fetched
// again.
//
// Threads: the cache runs on the event loop of the thread that made it (timers of saat(),
// pread and pwrite on one descriptor; the fetch function and its data callback are
// called there). okuyucu() and boyut() may be called from any thread: a reader is a
// bounded queue (AkisBlokKuyrugu) filled on the cache's loop; a range already whole on
// disk is handed out as a descriptor of the cache file instead (dosyaTanimlayicisi).
// Hold it by shared_ptr.
//
// The cache file is always started empty as a new file (0600, its folder 0700; one left
// at the path is unlinked first, so a descriptor handed out by an earlier cache of the
// same path never sees these bytes) and never deleted here; it counts as in use
// (KullanimdakiAkisDosyasi) while the cache lives.

#include "cekirdek/akis_okuyucusu.h"
#include "cekirdek/buyuyen_akis_kaynagi.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavilo {

class TekSeferlikBitis;
class Zamanlayici;

// The handle of one range request in flight, made by the fetch function: the fetcher
// completes it (true only when every byte of the range was delivered); `iptal` stops it
// (the outcome is then false; a second call does nothing). On the cache's loop.
class ParcaIndirme {
public:
  explicit ParcaIndirme(std::function<void()> iptalEt = {});
  ~ParcaIndirme();
  void iptal();
  void tamamla(bool tam);
  bool bittiMi() const { return bitti_; }
  bool iptalEdildiMi() const { return iptal_; }
  QCoro::Task<bool> sonuc();

private:
  std::function<void()> iptalEt_;
  bool bitti_ = false;
  bool sonuc_ = false;
  bool iptal_ = false;
  std::shared_ptr<TekSeferlikBitis> bitis_;
};

class ParcaliVideoKaynagi final : public AkisKaynagi, public std::enable_shared_from_this<ParcaliVideoKaynagi> {
public:
  // Delivers bytes [bas, son) of the remote file to `veriGeldi`, in order from `bas`;
  // none when the request could not be sent at all.
  using Getirici = std::function<QCoro::Task<std::shared_ptr<ParcaIndirme>>(
      qint64 bas, qint64 son, std::function<void(const QByteArray &)> veriGeldi)>;

  static constexpr qint64 kDurmaSiniriMs = 12'000;
  static constexpr qint64 kBekciAraligiMs = 2'000;
  static constexpr qint64 kOkumaBlogu = 262'144;
  static constexpr qint64 kOkuyucuKuyrugu = 1'048'576;
  static constexpr qint64 kOnHazirlikMs = 40'000;

  // `baytHizi`: size × 1000 ÷ duration in ms, or 256,000 when the duration is unknown.
  ParcaliVideoKaynagi(Getirici getirici, qint64 boyut, QString dosyaYolu, QString etiket, qint64 baytHizi);
  ~ParcaliVideoKaynagi() override;

  // AkisKaynagi: any thread. A new reader displaces the one before it.
  qint64 boyut() const override { return boyut_; }
  std::unique_ptr<AkisOkuyucusu> okuyucu(qint64 bas, qint64 son) override;
  int dosyaTanimlayicisi(qint64 bas, qint64 son) override;

  // The tail range a player needs before it can start (an MP4 whose index lies after its
  // media data), or none.
  static std::optional<QPair<qint64, qint64>> kuyrukAraligi(const QByteArray &bas, qint64 boyut);

  // The cache's loop only.
  QCoro::Task<bool> onHazirla();
  void duraklat();
  void devam();
  QCoro::Task<void> kapat();
  bool kapaliMi() const { return kapali_; }
  bool duraklatildiMi() const { return duraklatildi_; }
  // The filled ranges [start, end), sorted, neither overlapping nor touching.
  QList<QPair<qint64, qint64>> araliklar() const;
  qint64 bolum() const { return bolum_; }
  qint64 atlamaEsigi() const { return atlamaEsigi_; }
  qint64 onEsik() const { return onEsik_; }
  // Fetches in progress, cancelled ones included until they finish.
  int getirmeSayisi() const { return int(getirmeler_.size()); }

private:
  struct Getirme;
  struct Okuyucu;

  bool ac();
  void bekciTur();
  QCoro::Task<void> okumaDongusu(std::shared_ptr<Okuyucu> o);
  std::optional<QByteArray> okuDosyadan(qint64 bas, qint64 uzunluk);
  QCoro::Task<void> degisimBekle(std::shared_ptr<TekSeferlikBitis> ek, qint64 enFazlaMs);
  void haberVer();
  std::shared_ptr<Getirme> getirmeBaslat(qint64 bas, bool okuyucu, qint64 son = -1);
  QCoro::Task<void> getir(std::shared_ptr<Getirme> g);
  void veri(const std::shared_ptr<Getirme> &g, const QByteArray &bytes);
  void aralikEkle(qint64 bas, qint64 son);
  void dosyaBoyunaKirp();
  qint64 mevcutSonu(qint64 x) const;
  qint64 sonrakiAralikBasi(qint64 x) const;
  std::shared_ptr<Getirme> kapsayan(qint64 x) const;
  qint64 ilerideSon(qint64 x) const;
  void onYukle(qint64 x);
  QCoro::Task<bool> araligiIndir(qint64 bas, qint64 son, qint64 sonZaman);
  void satir(const QString &metin) const;

  Getirici getirici_;
  const qint64 boyut_;
  const QString dosyaYolu_;
  const KullanimdakiAkisDosyasi kullanimda_{dosyaYolu_};
  const QString etiket_;
  const qint64 baytHizi_;
  const qint64 bolum_;
  const qint64 atlamaEsigi_;
  const qint64 onEsik_;
  std::unique_ptr<QObject> baglam_; // lives on the cache's thread; readers are posted to it
  // fd_ and araliklar_ change only on the cache's loop, under kilit_; other threads read
  // them under it.
  mutable std::mutex kilit_;
  int fd_ = -1;
  std::optional<bool> acildi_;
  std::vector<QPair<qint64, qint64>> araliklar_;
  std::vector<std::shared_ptr<Getirme>> getirmeler_;
  std::vector<std::shared_ptr<Okuyucu>> okuyucular_;
  std::atomic<bool> kapali_ = false;
  bool duraklatildi_ = false;
  std::vector<std::shared_ptr<TekSeferlikBitis>> degisimBekleyenleri_;
  std::unique_ptr<Zamanlayici> bekci_;
};

} // namespace kavilo
