#pragma once

// The link folder mirror: a copy of the user's links as files in the sync folder, read
// back into the database on a fresh installation (or when the sync folder changes), so
// that links survive a reinstallation or move with the folder.
//
// The mirror folder is the first sub-folder of the sync folder that exists among the
// localised names for links (YedekKlasorAdlari::baglantiAdlariSirali), else the one of
// the current language, created at the first write that has something to write. One
// "<uuid>.kavilolink" per top-level link, its folder's links embedded (one level), and
// "<uuid>.kavilothumb", a copy of its picture. Bytes written by hand in their key order:
//   {"v":1,"uuid":…,"adres":…,"baslik":…,"tur":…,"olusturma":ms,"logo":…,"kaynak":…
//    [,"cocuklar":[{"uuid":…,"adres":…,"baslik":…,"tur":…,"olusturma":ms,"logo":…},…]]}
//
// Writing: 8 s after the last change of the links (a watch), one pass at a time; a file
// whose text differs from the one this process last wrote goes to a temporary in the
// folder renamed over its name (a planted link is replaced, never followed); a picture is
// copied when its length or modification time differs (the copy keeps the source's);
// files of links that are gone are removed. Nothing is written before the mirror was
// read back once from this sync folder ("baglanti_klasor_okundu_v1" and the folder in
// "baglanti_klasor_kaynagi_v1"): until then a restore is tried every 30 s and before every
// pass, and a sync folder pointed elsewhere is restored from before anything is written
// there. A restore that could not read a file answers false and is tried again.
//
// Reading: files of the folder opened without following links or blocking (regular
// files only), link files of at most 4 MiB with at most 3000 children, pictures of at
// most 4 MiB. Every value is checked as link sync checks a peer's: a uuid that can name
// a file, a known kind ("video" when missing), an address through the gate (a folder's
// "liste:" and a UUID), a logo or source through the gate or "". Links already stored
// are left alone. Restored links are not told to the change log.
//
// One process-wide instance (ornek()) that start-up starts; tests make their own. Timers
// come from saat(). UI thread only; the file work runs on workers.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class TercihDeposu;
class Veritabani;
class Zamanlayici;

class BaglantiKlasorServisi {
public:
  static constexpr qint64 kYazmaGecikmesiMs = 8000;
  static constexpr qint64 kYenidenDenemeMs = 30000;
  static constexpr qint64 kDosyaSiniri = 4 * 1024 * 1024;
  static constexpr qint64 kResimSiniri = 4 * 1024 * 1024;
  static constexpr int kCocukSiniri = 3000;
  static constexpr auto kOkunduAnahtari = "baglanti_klasor_okundu_v1";
  static constexpr auto kKaynakAnahtari = "baglanti_klasor_kaynagi_v1";

  // `depo` keeps the two preferences (outlives this).
  explicit BaglantiKlasorServisi(TercihDeposu *depo = nullptr);
  ~BaglantiKlasorServisi();
  BaglantiKlasorServisi(const BaglantiKlasorServisi &) = delete;
  BaglantiKlasorServisi &operator=(const BaglantiKlasorServisi &) = delete;

  static BaglantiKlasorServisi &ornek();
  void depoAyarla(TercihDeposu *depo) { depo_ = depo; }

  // Only the first call counts: restores when needed, then follows the links.
  // `klasor` answers the sync folder's path at each call ("" when none).
  QCoro::Task<void> baslat(Veritabani &db, std::function<QString()> klasor);

  // One write pass now (the debounce's, the retry's); done when it ended.
  QCoro::Task<void> yaz();
  bool geriYuklendi() const { return geriYuklendi_; }
  // Passes that wrote or removed anything, in this process (tests, the bench).
  int gecisSayisi() const { return gecisSayisi_; }

  // ---- Pure parts (tests, the bench) ----
  // The file text of a top-level link with its children (database order).
  static QByteArray dosyaMetni(const Baglanti &baglanti, const std::vector<const Baglanti *> &cocuklar);
  // The mirror folder under `kok` (an absolute folder that exists): the first of `adlar`
  // that is a folder there, else `kok`/`varsayilan`, created when `olustur`. None when
  // `kok` is not usable or the folder could not be made.
  static std::optional<QString> dizinBul(const QString &kok, const QStringList &adlar, const QString &varsayilan,
                                         bool olustur);

  // What a pass last wrote for one top-level link: the text, and the link and its children
  // it was made from, so that a later pass over the same values need not make it again.
  struct Yazilan {
    QByteArray metin;
    std::vector<Baglanti> kaynak;
  };
  // One write pass over `satirlar` into the mirror folder `dizin` (file work only): what
  // it was given as last written comes back updated.
  struct Gecis {
    QHash<QString, Yazilan> yazilanlar;
    int yazilan = 0;
    int kopyalanan = 0;
    int silinen = 0;
    QStringList hatalar;
  };
  static Gecis gecisYap(const QString &dizin, const std::vector<Baglanti> &satirlar,
                        QHash<QString, Yazilan> yazilanlar);

private:
  QCoro::Task<bool> geriYukle(QString kok);
  QCoro::Task<void> yazIc();
  void planla();
  QString kok() const;
  bool kaynakAyni(const QString &kok) const;
  QCoro::Task<void> okunduKaydet(QString kok);

  TercihDeposu *depo_ = nullptr;
  QPointer<Veritabani> db_;
  std::function<QString()> klasor_;
  bool geriYuklendi_ = false;
  bool calisiyor_ = false;
  bool tekrar_ = false;
  int gecisSayisi_ = 0;
  std::unique_ptr<Zamanlayici> yazmaZamanlayici_;
  std::unique_ptr<Zamanlayici> denemeZamanlayici_;
  QHash<QString, Yazilan> yazilanlar_;
  QString sonDizin_; // the folder those texts were written into
  Abonelik abonelik_;
  QObject baglam_;
  // Shared with the passes still running, so that a pass outliving this stops.
  std::shared_ptr<bool> yasiyor_ = std::make_shared<bool>(true);
};

} // namespace kavilo
