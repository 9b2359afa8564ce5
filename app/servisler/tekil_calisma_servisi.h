#pragma once

// The single running copy of the application and the hand-off to it.
//
// The first copy holds a TCP port on 127.0.0.1 (34809; KAVILO_TEKIL_PORT moves it, for
// tests and for a second test copy) and answers one request line per connection:
//
//   "PING"                -> "VERSION 417"
//   "SHOW"                -> "OK" once the window has been brought forward
//   "QUIT"                -> "OK", then the process ends with exit code 0
//   "GONDER " + base64    -> "OK"  (UTF-8 JSON array of paths)
//   "KISIYE " + base64    -> "OK"  (the same, for a person chosen on the send screen)
//   "KISIAD " + base64    -> "OK"  (JSON object {"kisi","dosyalar","hemen"}, in that order)
//   "LIST …", "SEND …"    -> the command interface's lines, or "ERR: komut sistemi hazır değil"
//   anything else         -> no reply
//
// Command words compare without regard to case; every reply line ends with a line feed
// and the server closes its side after the reply. A later start that cannot take the
// port asks the running copy for its version and hands over its files (or asks it to
// come forward), or tells an older copy to quit and takes the port over.
//
// Limits of the server: a request line longer than 8 MiB, and a connection that sends
// nothing for 30 s (of the clock in force, cekirdek/saat.h) before its line feed, are
// closed without a reply. Only connections of this process's own user are served: the
// port is shared by every user of the machine, and the owner of the connecting socket
// is looked up in /proc/net/tcp{,6}; a connection whose owner differs, or cannot be
// found, is closed with one log line.
//
// All members are static; UI thread only.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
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
  // The build number of this release; a running copy reporting less (or nothing) is replaced.
  static constexpr int kSurum = 417;
  static constexpr int kBaglanmaZamanAsimiMs = 2000;
  static constexpr int kYanitZamanAsimiMs = 4000;
  static constexpr int kDevralmaDenemesi = 40;
  static constexpr int kDevralmaAraligiMs = 300;
  static constexpr int kQuitGecikmesiMs = 150;
  static constexpr qsizetype kIstekSiniri = 8 * 1024 * 1024;
  static constexpr int kBostaZamanAsimiMs = 30'000;

  // The port in use: KAVILO_TEKIL_PORT when it holds a port number (1–65535), else 34809.
  static quint16 port();

  // Hooks filled by start-up; each is tested before use.
  // Shows and focuses the main window.
  static inline std::function<QCoro::Task<void>()> pencereyiGoster;
  // Delivers handed-over paths (and the to-person flag) to the share receiver.
  static inline std::function<void(QStringList, bool)> dosyaTeslimi;
  // Paths handed over while `dosyaTeslimi` was unset, and whether any was for a person.
  static inline QStringList erkenGelenDosyalar;
  static inline bool erkenKisiye = false;
  // Person and at-once flag of the last KISIAD hand-over or of `--kisi` at start; the
  // send screen takes them and sets them back to none and false.
  static inline std::optional<QString> bekleyenKisi;
  static inline bool bekleyenHemen = false;
  // The handler of LIST and SEND: (request line, reply writer) → completes when done.
  using YanitYazici = std::function<void(const QString &)>;
  static inline std::function<QCoro::Task<void>(QString, YanitYazici)> komutIsleyici;

  // True when this process may run (it now holds the port); false when it handed over
  // to the running copy and must exit. `yollar` are absolute paths.
  static QCoro::Task<bool> baslatilabilirMi(QStringList yollar, bool hemen, QString kisi, bool kisiye);

  // Client side of one request: the reply text (one byte per character), "" when the
  // reply did not end within 4 s, none on any connection failure.
  static QCoro::Task<std::optional<QString>> komutGonder(QString satir, quint16 hedefPort);

  // The version a running copy on `hedefPort` reports, none without a usable answer.
  static QCoro::Task<std::optional<qint64>> digerKopyaninSurumu(quint16 hedefPort);

  // Hands paths on to `dosyaTeslimi`, or keeps them in the early list.
  static void dosyalariTeslimEt(const QStringList &yollar, bool kisiye);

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

private:
  void baglantilariAl();
  Secenekler secenekler_;
  QTcpServer *dinleyici_;
};

// Pure forms used by the service; exposed for tests.
namespace tekil_bicim {

// The first `VERSION\s+(\d+)` of a reply, its digits as a number.
std::optional<qint64> surumAyikla(const QString &yanit);

// The request that hands `yollar` over, as the client sends it (without the line feed):
// "SHOW" with no paths, else "KISIAD …" when `kisi` is non-empty, else "KISIYE …" when
// `kisiye`, else "GONDER …".
QString devirIstegi(const QStringList &yollar, bool hemen, const QString &kisi, bool kisiye);

// A socket end as /proc/net/tcp (`v6` false) or /proc/net/tcp6 writes it: the address
// as hexadecimal words in the machine's byte order, a colon, the port in hexadecimal
// ("0100007F:87F9"). IPv4 addresses take the mapped form in tcp6; an IPv6 address has no
// tcp form (empty).
QByteArray cekirdekUcu(const QHostAddress &adres, quint16 port, bool v6);

// The owner's uid of the socket whose local end is `yerelUc` and remote end `uzakUc`
// in the text of /proc/net/tcp or tcp6; none when no live row matches.
std::optional<uint> tcpTablosundanUid(const QByteArray &tablo, const QByteArray &yerelUc, const QByteArray &uzakUc);

} // namespace tekil_bicim

} // namespace kavilo
