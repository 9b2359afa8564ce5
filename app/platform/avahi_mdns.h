#pragma once

// mDNS/DNS-SD over the Avahi client library: advertise one service instance and browse
// one service type, on Qt's event loop (AvahiQtYoklayici).
//
// Every Linux desktop runs avahi-daemon, which owns UDP 5353; this is its client, not a
// responder of our own. Without the daemon there is nothing: baglan() gives none with
// one log line per process. Browsing reports two kinds of event: an instance resolved
// (with all the host addresses it was found under so far, in the order they came) and an
// instance lost (with the TXT attributes it had); an instance found on one more
// interface, or gone from one of several, is reported as resolved again with the new
// list. Events reach the listener from the event loop, never from inside the library's
// callbacks, so a listener may stop or restart the browse. UI thread only.

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kavilo {

struct MdnsOlayi {
  enum class Tur {
    cozuldu,
    kayboldu
  };
  Tur tur = Tur::cozuldu;
  QString ad;                 // the instance name
  QStringList adresler;       // host addresses as text (resolved only)
  QMap<QString, QString> txt; // TXT attributes
  quint16 port = 0;           // the SRV port (resolved only)
  QStringList txtMetinleri;   // the TXT strings as the record holds them, in order

  bool operator==(const MdnsOlayi &) const = default;
};

// What the browse knows of each instance: the addresses per interface and protocol
// (`yer`) it was resolved on, and its latest TXT attributes. Turns the library's
// per-interface answers into the events above. Plain data, any thread.
class MdnsCozumDefteri {
public:
  // The instance `ad` resolved at `yer` to `adres` with `txt`.
  MdnsOlayi cozuldu(const QString &ad, qint64 yer, const QString &adres, QMap<QString, QString> txt, quint16 port = 0,
                    QStringList txtMetinleri = {});
  // The instance `ad` left `yer`: lost when no place is left, resolved again with the
  // remaining addresses otherwise; none when the place was not known.
  std::optional<MdnsOlayi> kayboldu(const QString &ad, qint64 yer);
  void temizle() { kayitlar_.clear(); }

private:
  struct Kayit {
    QList<std::pair<qint64, QString>> adresler;
    QMap<QString, QString> txt;
    quint16 port = 0;
    QStringList txtMetinleri;
  };
  QHash<QString, Kayit> kayitlar_;
};

class AvahiMdns {
public:
  // A client of avahi-daemon; none when the daemon does not answer.
  static std::unique_ptr<AvahiMdns> baglan();
  ~AvahiMdns();
  AvahiMdns(const AvahiMdns &) = delete;
  AvahiMdns &operator=(const AvahiMdns &) = delete;

  // Advertises the instance `ad` of `tur` on `port` with `txt` (replacing an earlier
  // advertisement), now or once the daemon is ready. A name taken on the network gets
  // the daemon's alternative ("ad #2"). Errors are logged and otherwise ignored.
  void yayinla(const QString &ad, const QString &tur, quint16 port, const QMap<QString, QString> &txt);
  void yayiniKaldir();
  // Browses `tur` (replacing an earlier browse); `olay` gets every event.
  void taramaBaslat(const QString &tur, std::function<void(const MdnsOlayi &)> olay);
  void taramaDurdur();

  // The longest instance name in bytes of UTF-8 (one DNS label).
  static constexpr int kEnUzunAd = 63;
  // `ad` cut to at most kEnUzunAd bytes of UTF-8, at a character boundary.
  static QString adiKisalt(const QString &ad);

  struct Ic;

private:
  AvahiMdns();
  std::unique_ptr<Ic> ic_;
};

} // namespace kavilo
