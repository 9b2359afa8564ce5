#pragma once

// A small C++ layer over libmpv's client API (mpv/client.h): one player handle, created
// with options, that loads local files, observes properties and brings libmpv's events to
// the thread that owns the object.
//
// Threads: every public method is called on the thread that owns the object (the UI
// thread). libmpv calls its wakeup callback on a thread of its own; the callback only
// posts a queued call, and the owner's thread drains every waiting event and turns each
// into a signal. Nothing here waits for libmpv on the owner's thread except the
// synchronous option and property calls, which libmpv answers at once.
//
// libmpv needs LC_NUMERIC "C"; olustur() sets it before the first mpv_create.
//
// libmpv itself is opened by the first olustur() (platform/mpv_kitapligi), not when the
// program starts.

#include <QByteArray>
#include <QObject>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

class QThreadPool;
struct mpv_handle;
struct mpv_event;

namespace kavilo {

// One network entry of a playlist: an address of a network scheme and the request
// headers it is fetched with ("User-Agent" becomes libmpv's user agent, "Cookie" the
// cookies of that address's host; the rest header lines as they are).
struct MpvAgGirdisi {
  QString adres;
  QList<QPair<QString, QString>> basliklar;
};

class MpvOynatici final : public QObject {
  Q_OBJECT
public:
  // How an observed property's value arrives in ozellikDegisti.
  enum class Bicim {
    tamsayi,
    ondalik,
    metin,
    bayrak // arrives as a bool
  };

  explicit MpvOynatici(QObject *ebeveyn = nullptr);
  // Destroys the player if kapat() was not awaited (this may wait for libmpv's core).
  ~MpvOynatici() override;

  MpvOynatici(const MpvOynatici &) = delete;
  MpvOynatici &operator=(const MpvOynatici &) = delete;

  // Creates and initialises the player with `secenekler` (name, value), set in order
  // before initialisation. False, with the reason in `hata`, when libmpv refuses or is
  // not installed; the object then holds no player. Call once.
  bool olustur(const std::vector<std::pair<QByteArray, QByteArray>> &secenekler, QString *hata);
  bool olusturuldu() const { return mpv_ != nullptr; }

  // Starts loading the local file at `yol` (an existing regular file; made absolute so
  // that libmpv never reads it as an option or a protocol URL). Any later load of a
  // different source (a playlist's entries, a redirect) is stopped before it opens and
  // reported through yuklemeReddedildi. False, with the reason in `hata`, when refused.
  bool dosyaYukle(const QString &yol, QString *hata);

  // Replaces the playlist with the local files `yollar`, in order (each an existing
  // regular file, made absolute). Every one of them, and nothing else, may be opened from
  // then on; the check and the refusal are dosyaYukle's. False, with the reason in
  // `hata`, when the list is empty or one entry is refused; nothing is loaded then.
  bool dosyalarYukle(const QStringList &yollar, QString *hata);

  // The loopback stream server's URL prefix ("http://127.0.0.1:{port}/{secret}/"),
  // installed by start-up once that server listens; "" (the default): none. Any thread.
  static void yerelAkisOnekiAyarla(const QString &onek);
  // Whether `url` may be opened by akisAc: the installed loopback prefix exactly,
  // followed by "video_parca/", "video_akis/" or "ses_akis/" and an item key, nothing
  // more; or, when `lanAdresi` (a paired device's address as its row holds it) is set,
  // "http://{lanAdresi}:34804/medya/{key}" or "/medya_proxy/{key}" with at most a query.
  static bool akisAdresiIzinliMi(const QString &url, const QString &lanAdresi = {});
  // Starts loading the stream at `url`, when akisAdresiIzinliMi allows it; as with
  // dosyaYukle, nothing but that URL may be opened afterwards (a playlist it serves, a
  // reference in it). False, with the reason in `hata` (never the URL), when refused.
  bool akisAc(const QString &url, QString *hata, const QString &lanAdresi = {});
  // How far ahead a seek in such a stream may be read through on its connection; a
  // seek further asks a new range (64 KiB: about one round trip of a slow link).
  static constexpr int kAkisKisaAtlama = 65'536;
  // Replaces the playlist with network addresses (http, https, rtsp, rtsps, rtmp, rtmps,
  // mms, mmsh; no white space or control character) and plays from entry `baslangic`.
  // Only those exact addresses pass the load hook; each is opened with its own headers
  // (as a list, never a joined text) and with libavformat's protocols limited to network
  // ones, so a remote playlist cannot name a local file. A header whose name or value
  // holds CR, LF or NUL is dropped. False, with the reason, when refused; nothing loads.
  bool adreslerYukle(const std::vector<MpvAgGirdisi> &girdiler, int baslangic, QString *hata);
  // The protocols libavformat may open for a network entry.
  static QByteArray agProtokolleri();

  // Observes the property `ad`; each change arrives as ozellikDegisti(ad, value), with
  // an invalid QVariant while the property is unavailable.
  bool ozellikGozle(const QByteArray &ad, Bicim bicim);

  // The current value of a property, or none while it is unavailable.
  std::optional<qint64> tamsayiOzellik(const char *ad) const;
  std::optional<double> ondalikOzellik(const char *ad) const;
  std::optional<bool> bayrakOzellik(const char *ad) const;
  std::optional<QString> metinOzellik(const char *ad) const;

  // Sets a property: a bool as a flag, an integer as int64, a double, or a string. False
  // when there is no player, the type is none of these or libmpv refuses.
  bool ozellikAyarla(const char *ad, const QVariant &deger);

  // Runs a command (its name, then its arguments) and waits for libmpv's answer, which
  // for playback commands (seek, cycle, playlist-next, ...) is immediate. Commands that
  // load or name a source ("loadfile", "loadlist", "run", "subprocess", ...) are refused:
  // sources come in only through dosyaYukle and dosyalarYukle.
  bool komut(const QList<QByteArray> &argumanlar);

  // The handle, for a render context made over this player (platform/ only). That
  // context must be freed before kapat() or the destructor.
  mpv_handle *tutamac() const { return mpv_; }

  // Stops the events, then destroys the player on a worker thread, so that a core that
  // is slow to stop never holds up the owner's thread. Safe to call more than once.
  QCoro::Task<void> kapat();
  // The same, with the destroy run on `havuz`: a core that never stops holds one of its
  // threads and nothing of the shared worker pool.
  QCoro::Task<void> kapat(QThreadPool &havuz);

  // The options every player of the program starts with: nothing of the user's
  // configuration, no scripts, no URL downloaders, no key bindings, no terminal, no
  // saved positions, and nothing loaded from beside the file (subtitles, audio or cover
  // files, a container's references, unsafe playlists). Callers add their own.
  static std::vector<std::pair<QByteArray, QByteArray>> yalitimSecenekleri();

  // libmpv's text for one of its error codes.
  static QString hataMetni(int kod);

signals:
  void ozellikDegisti(const QByteArray &ad, const QVariant &deger);
  // The file is open and its properties are known.
  void dosyaYuklendi();
  // Playback of an entry ended; `neden` is mpv_end_file_reason, `hata` an mpv error code
  // (0 unless the file could not be played).
  void dosyaBitti(int neden, int hata);
  // A load of something other than the file given to dosyaYukle was stopped.
  void yuklemeReddedildi(const QString &kaynak);
  // The core is shutting down (the player is no longer usable).
  void kapaniyor();

private:
  Q_INVOKABLE void olaylariIsle();
  void agSecenekleriniUygula(const MpvAgGirdisi &girdi);
  void akisSecenekleriniUygula();
  void agListeyiTamamla();
  void olayiIsle(const mpv_event &olay);
  void uyandirmayiKes();

  mpv_handle *mpv_ = nullptr;
  std::atomic<bool> uyandirmaBekliyor_{false}; // set by libmpv's thread, cleared by the drain
  QSet<QString> izinliYollar_;                 // the only sources loads are allowed to open
  QHash<QString, MpvAgGirdisi> agGirdileri_;   // the network entries allowed, by address
  std::vector<MpvAgGirdisi> agBekleyen_;       // the list put around the start entry at its load
  int agBaslangic_ = 0;
  std::vector<QByteArray> gozlenenler_;        // observed names, indexed by reply id - 1
  std::vector<Bicim> bicimler_;
};

} // namespace kavilo
