#pragma once

// The single running copy of the application and the hand-off to it.
//
// The first copy holds a TCP port on 127.0.0.1 (34809; KAVILO_TEKIL_PORT moves it, for
// tests and for a second test copy) and answers one request line per connection:
//
//   "PING"                -> "VERSION 417"
//   "SHOW"                -> "OK" once the window has been brought forward
//   "QUIT"                -> "OK", then the process ends with exit code 0
//   (a copy without a window answers SHOW, GONDER, KISIYE and KISIAD with "BASIZ")
//   "GONDER " + base64    -> "OK"  (UTF-8 JSON array of paths)
//   "KISIYE " + base64    -> "OK"  (the same, for a person chosen on the send screen)
//   "KISIAD " + base64    -> "OK"  (JSON object {"kisi","dosyalar","hemen"}, in that order)
//   "LIST …", "SEND …"    -> the command interface's lines, or "ERR: komut sistemi hazır değil"
//   "UYANDIR " + base64   -> "OK" once the receiver registered as "kavilo_fcm_uyandirma" took
//                            the JSON object (a push's data); no reply without a receiver,
//                            for Base64 that does not decode or for anything but an object
//   anything else         -> no reply
//
// Command words compare without regard to case; every reply line ends with a line feed
// and the server closes its side after the reply.
//
// The port is shared by every user of the machine. The owner of each connection is
// looked up by its exact address pair (platform/soket_sahibi.h, a hash lookup in the
// kernel however many sockets exist) and another user's connection, or one whose owner
// cannot be found, is closed before a byte of it is read. Limits of the server (all of
// the clock in force, cekirdek/saat.h): a request line longer than 8 MiB; a connection
// that sends nothing for 30 s, or whose line has not ended 30 s after its first byte
// however slowly it trickles; at most 64 connections open, at most 16 of them still
// before their first complete line, and 24 MiB buffered across those. A connection past
// a limit is closed without a reply; when a new one would pass the count of unfinished
// connections, the oldest unfinished one makes room, so a flood cannot keep a genuine
// hand-off out.
//
// A later start that cannot take the port first checks, by the same lookup, that the
// listener belongs to this user; another user's listener is sent nothing and this copy
// runs on its own, without the guard and local commands. With our own listener it asks
// for the version: an older copy is told to quit and the port taken over; a copy of
// this version or newer is handed the files (or asked to come forward), and only an
// "OK" reply counts as a hand-off; "BASIZ" (a copy without a window) is told to quit and
// the port taken over as from an older copy. A listener that does not answer within the bounded
// waits is never told to quit: the start says it could not reach the running copy and
// ends with a non-zero code.
//
// All members are static; UI thread only.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace kavilo {

class TekilSunucu;

class TekilCalismaServisi {
public:
  TekilCalismaServisi() = delete;

  static constexpr quint16 kVarsayilanPort = 34809;
  // The build number of this release; a running copy reporting less is replaced.
  static constexpr int kSurum = 417;
  static constexpr int kBaglanmaZamanAsimiMs = 2000;
  static constexpr int kYanitZamanAsimiMs = 4000;
  static constexpr int kDevralmaDenemesi = 40;
  static constexpr int kDevralmaAraligiMs = 300;
  static constexpr int kQuitGecikmesiMs = 150;
  static constexpr qsizetype kIstekSiniri = 8 * 1024 * 1024;
  // Nothing sent since the connection came, or no line feed since the first byte.
  static constexpr int kBostaZamanAsimiMs = 30'000;
  static constexpr int kSatirSuresiMs = 30'000;
  static constexpr int kBaglantiSiniri = 64;
  static constexpr int kSatirsizBaglantiSiniri = 16;
  static constexpr qint64 kToplamTamponSiniri = 24 * 1024 * 1024;
  // Hand-offs kept while nobody takes them: paths, and characters of those paths.
  static constexpr qsizetype kErkenDosyaSiniri = 10'000;
  static constexpr qsizetype kErkenKarakterSiniri = 2 * 1024 * 1024;

  // The port in use: KAVILO_TEKIL_PORT when it holds a port number (1–65535), else 34809.
  static quint16 port();

  // Hooks filled by start-up; each is tested before use.
  // Shows and focuses the main window.
  static inline std::function<QCoro::Task<void>()> pencereyiGoster;
  // Delivers handed-over paths (and the to-person flag) to the share receiver.
  static inline std::function<void(QStringList, bool)> dosyaTeslimi;
  // Paths handed over while `dosyaTeslimi` was unset (at most kErkenDosyaSiniri paths of
  // kErkenKarakterSiniri characters; later ones are dropped with a line naming their
  // count), and whether any was for a person. erkenDosyalariAl() takes them.
  static inline QStringList erkenGelenDosyalar;
  static inline bool erkenKisiye = false;
  // Person and at-once flag of the last KISIAD hand-over or of `--kisi` at start; the
  // send screen takes them and sets them back to none and false.
  static inline std::optional<QString> bekleyenKisi;
  static inline bool bekleyenHemen = false;
  // The handler of LIST and SEND: (request line, reply writer) → completes when done.
  using YanitYazici = std::function<void(const QString &)>;
  static inline std::function<QCoro::Task<void>(QString, YanitYazici)> komutIsleyici;
  // Named message ports of this process: what arrives for a name goes to its receiver
  // (on the UI thread, after the reply). The root view registers the wake-up port.
  static constexpr const char *kUyandirmaPortu = "kavilo_fcm_uyandirma";
  static inline std::map<QString, std::function<void(const QJsonObject &)>> mesajPortlari;
  // Hands a push's data to this user's running copy: true when it answered "OK".
  static QCoro::Task<bool> uyandirmaGonder(QJsonObject veri, quint16 hedefPort);

  // What a start does after asking for the port.
  enum class Karar {
    Calis,         // this copy holds the port and runs
    TekilsizCalis, // another user's program holds the port: run without the guard
    Devredildi,    // the running copy took the hand-off: exit 0
    Basarisiz,     // the running copy could not be reached or refused: exit non-zero
  };

  // Takes the port, or hands over to (or replaces) the running copy. `yollar` are
  // absolute paths.
  static QCoro::Task<Karar> baslatilabilirMi(QStringList yollar, bool hemen, QString kisi, bool kisiye);

  // The same without taking the port, for a start that has made nothing yet: Devredildi
  // or Basarisiz as above, Calis when this copy should go on to a full start (nobody
  // listens, an older copy runs, or the listener is another user's).
  static QCoro::Task<Karar> yalnizcaDevret(QStringList yollar, bool hemen, QString kisi, bool kisiye);

  // Client side of one request: the reply text (one byte per character), "" when the
  // reply did not end within 4 s, none on any connection failure or when the listener
  // is not this user's (then nothing was sent).
  static QCoro::Task<std::optional<QString>> komutGonder(QString satir, quint16 hedefPort);

  // The version a running copy on `hedefPort` reports, none without a usable answer.
  static QCoro::Task<std::optional<qint64>> digerKopyaninSurumu(quint16 hedefPort);

  // Hands paths on to `dosyaTeslimi`, or keeps them (bounded) in the early list.
  static void dosyalariTeslimEt(const QStringList &yollar, bool kisiye);

  // The early list and its to-person flag, emptied.
  static std::pair<QStringList, bool> erkenDosyalariAl();

  // Stops this copy's listener, so that a copy started next (a restart) runs rather
  // than hands over to this one.
  static void dinlemeyiBirak();

private:
  static bool kilidiAl();
  static inline TekilSunucu *sunucu_ = nullptr;
};

// The server of one copy. TekilCalismaServisi keeps one for the process; tests start
// further ones (an older copy, for instance) on ports of their own.
class TekilSunucu : public QObject {
  Q_OBJECT
public:
  struct Secenekler {
    // The version answered to PING.
    int surum = TekilCalismaServisi::kSurum;
    // Ends the process after QUIT; the default leaves the event loop with code 0.
    std::function<void()> cikis;
    // A copy without a window: SHOW, GONDER, KISIYE and KISIAD are answered "BASIZ" and
    // nothing is handed over.
    bool basiz = false;
  };

  explicit TekilSunucu(Secenekler secenekler, QObject *ebeveyn = nullptr);
  explicit TekilSunucu(QObject *ebeveyn = nullptr) : TekilSunucu(Secenekler{}, ebeveyn) {}
  ~TekilSunucu() override;

  // Binds 127.0.0.1:`port`; false when the port is taken.
  bool dinle(quint16 port);
  // Stops listening (the copy's port becomes free); open connections finish.
  void kapat();
  bool dinliyorMu() const;

  const Secenekler &secenekler() const { return secenekler_; }

  // Open connections, and those still before their first complete line.
  int baglantiSayisi() const;
  int satirsizBaglantiSayisi() const;
  // Bytes buffered across the unfinished connections.
  qint64 tamponBaytlari() const;

  // The bookkeeping of open connections (defined with them).
  struct Defter;

private:
  void baglantilariAl();
  Secenekler secenekler_;
  QTcpServer *dinleyici_;
  std::unique_ptr<Defter> defter_;
};

// Pure forms used by the service; exposed for tests.
namespace tekil_bicim {

// The first `VERSION\s+(\d+)` of a reply, its digits as a number.
std::optional<qint64> surumAyikla(const QString &yanit);

// The request that hands `yollar` over, as the client sends it (without the line feed):
// "SHOW" with no paths, else "KISIAD …" when `kisi` is non-empty, else "KISIYE …" when
// `kisiye`, else "GONDER …".
QString devirIstegi(const QStringList &yollar, bool hemen, const QString &kisi, bool kisiye);

} // namespace tekil_bicim

} // namespace kavilo
