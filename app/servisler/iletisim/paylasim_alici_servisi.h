#pragma once

// Content handed to the running application from outside: the first start's paths, the
// hand-off lines of a later start (GONDER, KISIYE, KISIAD through TekilCalismaServisi),
// the desktop entry's "--ac %F", drops of `text/uri-list` from other programs and
// pastes. Everything ends in `PaylasimAliciServisi`, which waits until nothing new came
// for 800 ms (the clock in force), checks the paths on a worker and publishes them as
// one batch of `PaylasilanOge` items.
//
// Batches queue: the root view routes the head of the queue, and `temizle(no)` drops
// only that batch, so a batch that arrives while another is being routed waits its turn
// instead of being swallowed.
//
// Hand-offs come from any program of this user: only absolute paths that name a
// regular file (links resolved) go in; folders, FIFOs, devices, relative and empty paths
// are dropped with one log line per batch. Dropped or pasted addresses go in only when
// they are http or https. UI thread only.

#include "cekirdek/akis.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class Zamanlayici;

// One item handed to the application or chosen for sending. For kind "baglanti" `yol`
// is a web address.
struct PaylasilanOge {
  QString yol;
  QString ad;
  QString uzanti; // lower case, with its dot; "" when none (the last dot only)
  qint64 boyut = 0;
  std::optional<QString> tur; // resim, video, ses, dokuman, liste, baglanti, or none
  bool operator==(const PaylasilanOge &) const = default;
};

// One published batch: its number (rising), its items and whether it was handed over
// to a person.
struct PaylasimPartisi {
  quint64 no = 0;
  std::vector<PaylasilanOge> ogeler;
  bool kisiyeGonder = false;
  bool operator==(const PaylasimPartisi &) const = default;
};

namespace paylasim_bicim {

// The lower-case extension of the last path segment with its dot ("a.tar.gz" → ".gz");
// "" when the name has no dot or only a leading one.
QString uzanti(const QString &yol);
// The base name: the text after the last "/" (or "\").
QString ad(const QString &yol);
// "liste" for a playlist (BaglantiServisi::listeDosyasiMi), else the indexer's kind.
std::optional<QString> turBul(const QString &yol);
// An item for a file path (size as given); not checked against the disk.
PaylasilanOge dosyaOgesi(const QString &yol, qint64 boyut);
// An item of kind "baglanti" for a web address.
PaylasilanOge adresOgesi(const QString &adres);

// The items of a list of handed-over paths: repeats dropped (exact text, then the
// resolved path), only absolute paths of regular files (links resolved), sizes read
// now. Blocking: for a worker. `atilan` counts the dropped paths.
std::vector<PaylasilanOge> yollariDenetle(const QStringList &yollar, int *atilan = nullptr);

// Whether a text is an http or https address with a host (nothing else becomes a link).
bool webAdresiMi(const QString &metin);

// What a drop or a paste brings: local files and web addresses, in order.
struct GelenIcerik {
  QStringList dosyalar;
  QStringList adresler;
  bool bosMu() const { return dosyalar.isEmpty() && adresler.isEmpty(); }
  bool operator==(const GelenIcerik &) const = default;
};
// The URLs of a `text/uri-list`: "file:" URLs of this host (no host, or "localhost")
// as local paths, http and https as addresses; anything else is dropped.
GelenIcerik urlleriAyir(const QList<QUrl> &urller);
// The text of a `text/uri-list` (RFC 2483: one URI a line, "#" lines are comments).
GelenIcerik uriListesiCoz(const QByteArray &metin);
// `x-special/gnome-copied-files`: "copy" or "cut", then one URI a line.
GelenIcerik gnomeKopyalananCoz(const QByteArray &metin);
// A pasted text: one http(s) address (the whole trimmed text), or nothing.
GelenIcerik duzMetinCoz(const QString &metin);

// The router's split of one batch (order kept): the addresses, the playlists, the web
// pages, the unrecognised files and the file items left for the kind sheet.
struct YonlendirmePlani {
  QStringList adresler;
  std::vector<PaylasilanOge> listeler;
  std::vector<PaylasilanOge> webSayfalari;
  std::vector<PaylasilanOge> taninmayanlar;
  std::vector<PaylasilanOge> dosyalar; // without the web pages and unrecognised files
};
YonlendirmePlani planla(const std::vector<PaylasilanOge> &ogeler);
bool webSayfasiMi(const PaylasilanOge &oge);
bool arsivMi(const QString &yol);

} // namespace paylasim_bicim

class PaylasimAliciServisi {
public:
  static constexpr int kBeklemeMs = 800;

  static PaylasimAliciServisi &instance();

  // This start's paths, filled by start-up before `baslat` (this start's own paths and
  // those handed over before the receiver existed), and their to-a-person flag.
  static inline QStringList baslangicDosyalari;
  static inline bool baslangicKisiye = false;

  PaylasimAliciServisi();
  ~PaylasimAliciServisi();
  PaylasimAliciServisi(const PaylasimAliciServisi &) = delete;
  PaylasimAliciServisi &operator=(const PaylasimAliciServisi &) = delete;

  // Appends the paths, ORs the flag into the pending one and (re)starts the 800 ms wait.
  void dosyalariEkle(const QStringList &yollar, bool kisiyeGonder = false);
  // Appends web addresses (only http and https are kept) with the same wait.
  void adresleriEkle(const QStringList &adresler);
  // Hands `baslangicDosyalari` in and empties it. Once, after start-up bound the hand-off.
  void baslat();

  // The batch to route now (the head of the queue), none when the queue is empty.
  std::optional<PaylasimPartisi> siradaki() const;
  // Called on every change of the queue's head (a batch published, one taken away).
  [[nodiscard]] Abonelik dinle(QObject *baglam, std::function<void()> f) const;
  // Takes batch `no` out of the queue (nothing when it is no longer there).
  void temizle(quint64 no);
  // Number of queued batches, and whether a check runs or paths wait.
  int kuyrukUzunlugu() const { return static_cast<int>(kuyruk_.size()); }
  bool bekleyenVar() const;
  bool denetliyor() const { return denetimSuruyor_; }

  // Back to the state at start (tests).
  void sifirla();

private:
  void bekle();
  void suresiDoldu();
  QCoro::Task<void> denetleVeYayinla(QStringList yollar, QStringList adresler, bool kisiye, quint64 kusak);
  void kuyrugaEkle(std::vector<PaylasilanOge> ogeler, bool kisiye);

  QStringList bekleyenYollar_;
  QStringList bekleyenAdresler_;
  bool bekleyenKisiye_ = false;
  std::unique_ptr<Zamanlayici> zamanlayici_;
  // The check of the paths runs one batch at a time, in order.
  bool denetimSuruyor_ = false;
  bool tekrarGerek_ = false;
  quint64 kusak_ = 1;
  quint64 sonNo_ = 0;
  std::deque<PaylasimPartisi> kuyruk_;
  Akis<int> degisti_;
};

} // namespace kavilo
