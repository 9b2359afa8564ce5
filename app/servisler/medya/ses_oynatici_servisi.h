#pragma once

// The process's one audio player. The viewer opens audio items in it as a playlist of
// local files, the audio control bar shows and drives it, and the media keys belong to
// it while it plays. Per item it remembers where listening stopped (the item's
// `sonKonumMs`) and resumes there.
//
// The player is an audio-only libmpv core (no video, no configuration, no scripts, no
// URL downloaders, nothing loaded from beside the file), made on first use, so that
// start-up never opens libmpv. It is given plain absolute paths, or one stream URL of a
// remote item, and its load hook refuses any other source. libmpv moves the entries of a shuffled playlist, so the
// current entry is mapped to its item by path, never by index.
//
// A position is saved when the player moves to another entry (for the entry it left),
// when the playlist runs out and in `durdur`; there is no periodic save. Within 3 s of
// a known end the saved position is 0, so a finished item opens from its start.
//
// UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class MpvOynatici;
class Veritabani;

enum class TekrarModu {
  kapali, // off
  tumu,   // the playlist repeats
  tek     // the item repeats
};

class SesOynaticiServisi final : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kSonaYakinMs = 3000;
  static constexpr int kYuklemeSuresiMs = 15000;

  // The one service of the process, made on first use.
  static SesOynaticiServisi &ornek();
  // The user-facing error of the last failed `calmaListesiAc`, cleared by the next
  // successful one. The viewer shows it once and sets it back to none.
  static Gozlenebilir<std::optional<QString>> &sesHatasi();

  // The position to store for an item left at `konumMs` of `sureMs` (none: not known):
  // 0 within kSonaYakinMs of a known end, else the position (never below 0).
  static qint64 saklanacakKonum(qint64 konumMs, std::optional<qint64> sureMs);

  // One-time start (later calls do nothing): the media keys follow the playing flag,
  // the audio session pauses on interruptions. Does not open libmpv.
  void baslat();

  // Plays the audio items of `ogeler` whose local file exists, in order, starting at the
  // one keyed `baslangicUuid` (else the first) at its saved position. The same playlist
  // again only moves to that item (when the player is on another) and plays. `db`
  // receives the saved positions. A failure to open writes one line and sets sesHatasi.
  QCoro::Task<void> calmaListesiAc(std::vector<Oge> ogeler, QString baslangicUuid, Veritabani *db);
  // Plays one remote audio item from a stream URL (the loopback stream server's, or the
  // owner's media server at `lanAdresi`; MpvOynatici::akisAc allows nothing else), at its
  // saved position. True once the player opened it, and when a newer request or durdur
  // took over meanwhile (nothing is sought or played then); false, with one log line that
  // never holds the URL, when it could not be opened within kYuklemeSuresiMs (the loaded
  // item is forgotten then). An item of another kind: false.
  QCoro::Task<bool> uzakAkisAc(Oge oge, QString url, Veritabani *db, QString lanAdresi = {});
  // True when exactly one item is loaded and it has that key.
  bool uzakAkisAktifMi(const QString &uuid) const;
  // Saves the position, unloads, stops. The next calmaListesiAc loads afresh.
  void durdur();

  // The controls; each calls the player directly (nothing while there is none).
  void oynatDuraklat();
  // Pauses (a paused or stopped player stays as it is).
  void duraklat() { duraklat(true); }
  // To the start of the previous or next item in the player's order (shuffle and loop
  // follow it; in loop mode "one" that is the current item); nothing when there is none.
  void onceki();
  void sonraki();
  // Volume in 0…1; outside values are clamped.
  void sesAyarla(double deger);
  // Seeks within the current item (ms from its start).
  void ara(qint64 ms);
  void karistirDegistir();
  // Off → all → one → off.
  void tekrarModuDegistir();
  // The handler given to the media keys: "oynatDuraklat", "durdur", "sonraki", "onceki".
  void medyaTusu(const QString &ad);

  // Live values of the player for the UI. Position, duration and buffered position in
  // milliseconds; the duration is none until the player reports a length.
  const Gozlenebilir<bool> &oynuyor() const { return oynuyor_; }
  const Gozlenebilir<qint64> &konum() const { return konum_; }
  const Gozlenebilir<std::optional<qint64>> &sure() const { return sure_; }
  const Gozlenebilir<qint64> &tampon() const { return tampon_; }
  const Gozlenebilir<double> &ses() const { return ses_; }
  const Gozlenebilir<TekrarModu> &tekrarModu() const { return tekrarModu_; }
  const Gozlenebilir<bool> &karisik() const { return karisik_; }
  // The key of the item the player is on ("" when none).
  const Gozlenebilir<QString> &guncelUuid() const { return guncelUuid_; }

  const QStringList &calinanUuidler() const { return calinanUuidler_; }
  // The player, once made (tests read its properties back).
  MpvOynatici *oynatici() const { return oynatici_.get(); }

  // Tests: the audio output the player is made with ("null" plays without a device);
  // takes effect for the next player made.
  static void sesCikisiAyarla(QByteArray ao);
  // Tests: stops, forgets every playlist, position and mode, and drops the player.
  void testIcinSifirla();

private:
  explicit SesOynaticiServisi(QObject *ust);
  ~SesOynaticiServisi() override;

  MpvOynatici *oynaticiSagla();
  // The player, paused, with nothing opened or failed yet: a load may start (raises
  // without a player).
  MpvOynatici *yuklemeyeHazirla();
  void ozellikDegisti(const QByteArray &ad, const QVariant &deger);
  // Pauses or plays; the playing flag follows at once.
  void duraklat(bool evet);
  void oynuyorGuncelle();
  void tekrarGuncelle();
  void girisDegisti(const QString &yol);
  void konumuKaydet(const QString &uuid, qint64 konumMs, std::optional<qint64> sureMs);
  // The key of the loaded item whose file is `yol` ("" when none).
  QString yoldakiUuid(const QString &yol) const;
  // libmpv's playlist position of `yol`, or -1.
  int listedekiYeri(const QString &yol) const;
  std::optional<QString> oynaticiYolu() const;
  qint64 baslangicKonumu(const Oge &oge) const;

  // Something a wait looks at happened (a file opened or failed, a request was
  // overtaken, the chain moved on): every waiter resumes and looks again.
  void uyandir();
  // Waits for the next such event, or `ms` (none when negative).
  QCoro::Task<void> olayBekle(qint64 ms);
  // The chain of player requests: each waits for the one before it.
  QCoro::Task<void> siradaBekle(quint64 bilet);
  void siradanCik(quint64 bilet);
  // Waits until the player has opened `yol`; raises when it cannot, returns false when
  // the request `istek` was overtaken meanwhile.
  QCoro::Task<bool> yuklenmesiniBekle(QString yol, quint64 istek);
  QCoro::Task<void> yeniListeyiCal(QStringList yollar, int baslangic, qint64 konumMs, quint64 istek);
  QCoro::Task<void> ayniListedeGit(QString yol, qint64 konumMs, quint64 istek);

  std::unique_ptr<MpvOynatici> oynatici_;
  QStringList calinanUuidler_;
  std::vector<Oge> calinanOgeler_;
  QStringList calinanYollar_; // absolute clean paths, as libmpv reports them
  Veritabani *konumVeritabani_ = nullptr;
  quint64 istekNo_ = 0;
  quint64 sonBilet_ = 0;
  quint64 bitenBilet_ = 0;
  bool basladi_ = false;

  // What the player reported of the entry it is on (its key is guncelUuid_).
  QString sonYol_;
  QString yuklenenYol_; // the entry whose file the player opened last
  qint64 sonKonum_ = 0;
  std::optional<qint64> sonSure_;
  bool duraklatildi_ = true;
  bool bosta_ = true;
  QString dosyaTekrari_ = QStringLiteral("no"), listeTekrari_ = QStringLiteral("no");
  QString hataMetni_; // of the last failed load, for the waiting request
  // Positions saved in this process, newer than the items the callers hold.
  QHash<QString, qint64> kaydedilenler_;
  double istenenSes_ = 1;
  std::vector<std::weak_ptr<QObject>> bekleyenler_;

  Gozlenebilir<bool> oynuyor_{false};
  Gozlenebilir<qint64> konum_{0};
  Gozlenebilir<std::optional<qint64>> sure_;
  Gozlenebilir<qint64> tampon_{0};
  Gozlenebilir<double> ses_{1.0};
  Gozlenebilir<TekrarModu> tekrarModu_{TekrarModu::kapali};
  Gozlenebilir<bool> karisik_{false};
  Gozlenebilir<QString> guncelUuid_;
  Abonelik medyaTusuAboneligi_, kesintiAboneligi_, cikisAboneligi_;
};

} // namespace kavilo
