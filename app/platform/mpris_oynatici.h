#pragma once

// The program as a media player on the session bus (MPRIS), the way desktops route the
// keyboard's media keys to an application here: there is no global key grab on Wayland,
// the desktop sends the keys to the player that holds an "org.mpris.MediaPlayer2.*" name.
//
// kaydet() takes "org.mpris.MediaPlayer2.kavilo" (or "….kavilo.instance<pid>" when another
// connection holds it) and serves /org/mpris/MediaPlayer2 with the interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player; birak() lets the name go.
// Play/pause, stop, next and previous come out through `tus` as "oynatDuraklat",
// "durdur", "sonraki" and "onceki"; Raise through `oneGetir`. Everything else a client may
// ask (OpenUri, Seek, SetPosition, property writes, Quit) answers NotSupported: every
// process of the user's session can call this object. Metadata carries only a track id and
// the title "KAVILO", so no file name reaches panels or lock screens. UI thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class MprisNesnesi;

class MprisOynatici {
public:
  enum class Durum { durdu, caliyor, duraklatildi };

  struct Geri {
    std::function<void(const QString &tus)> tus;
    std::function<void()> oneGetir;
  };

  // `baglanti` is the bus to serve on (the session bus by default; tests give their own).
  explicit MprisOynatici(Geri geri, std::optional<QDBusConnection> baglanti = std::nullopt);
  ~MprisOynatici();
  MprisOynatici(const MprisOynatici &) = delete;
  MprisOynatici &operator=(const MprisOynatici &) = delete;

  // True when a name is held (after this call or from an earlier one); no bus: false and
  // one line.
  bool kaydet();
  // Lets the name go and removes the object; nothing when none is held.
  void birak();
  bool kayitli() const { return !ad_.isEmpty(); }
  // The name held, empty when none.
  QString ad() const { return ad_; }

  // PlaybackStatus; a change is announced with PropertiesChanged.
  void durumAyarla(Durum d);
  Durum durum() const { return durum_; }

  // The form of a status on the bus: "Playing", "Paused", "Stopped".
  static QString durumAdi(Durum d);

private:
  friend class MprisNesnesi;
  QDBusConnection baglanti();

  Geri geri_;
  std::optional<QDBusConnection> baglanti_;
  std::unique_ptr<MprisNesnesi> nesne_;
  QString ad_;
  Durum durum_ = Durum::durdu;
  // The last call acted on and when (monotonic ms): one repeated within 100 ms counts once.
  QString sonCagri_;
  qint64 sonCagriMs_ = -1'000'000;
};

} // namespace kavilo
