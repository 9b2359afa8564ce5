#pragma once

// The keyboard's media keys (play/pause, stop, next, previous), also while the window
// has no focus. The host registers the keys system-wide; this is the application's side:
// a stack of owners that want the keys (the audio player while it plays, the viewer while
// it is open), "kaydet" on the host channel while one exists, "birak" when the last one
// leaves, and each key the host reports ("tus" with "oynatDuraklat", "durdur", "sonraki",
// "onceki") handed to the owner on top. UI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace kavilo {

// The host channel "kavilo/medya_tuslari" from the application's side. The host calls
// MedyaTuslariServisi::gelen with what it sends.
class MedyaTuslariKanali {
public:
  virtual ~MedyaTuslariKanali() = default;
  // True when the host registered at least one key; raises on a channel error.
  virtual QCoro::Task<bool> kaydet() = 0;
  virtual QCoro::Task<void> birak() = 0;
  // What the owner on top reports, for the desktop's player controls: playing, paused, or
  // none (no owner).
  enum class Durum { yok, caliyor, duraklatildi };
  virtual void durumAyarla(Durum) {}
};

class MedyaTuslariServisi {
public:
  using Isleyici = std::function<void(const QString &tus)>;

  static MedyaTuslariServisi &ornek();

  // Puts `sahip` on top (moving it there when it is already in) with `isleyici`, and asks
  // the host to register the keys (at every call).
  void kaydol(QObject *sahip, Isleyici isleyici);
  // Removes `sahip`; when no owner is left, asks the host to let the keys go.
  void birak(QObject *sahip);
  // A call from the host: "tus" with the key name goes to the owner on top; anything
  // else, and a key while no owner exists, is ignored.
  void gelen(const QString &yontem, const QString &arguman);
  // An owner says whether what it shows plays; the host hears the top owner's state (an
  // owner that never reported counts as paused: it holds the keys and would start).
  void durumBildir(QObject *sahip, bool caliyor);
  MedyaTuslariKanali::Durum durum() const;

  // The host's side of the channel (absent until the host registers keys on this
  // platform: "kaydet" and "birak" are then skipped). Not taken over.
  void kanalAyarla(MedyaTuslariKanali *kanal);
  int sahipSayisi() const { return static_cast<int>(sahipler_.size()); }
  QObject *ustSahip() const;

private:
  MedyaTuslariServisi() = default;

  struct Sahip {
    QPointer<QObject> nesne;
    QObject *kimlik;
    Isleyici isleyici;
    bool caliyor = false;
  };
  void durumGonder();
  std::vector<Sahip> sahipler_;
  MedyaTuslariKanali *kanal_ = nullptr;
  MedyaTuslariKanali::Durum gonderilen_ = MedyaTuslariKanali::Durum::yok;
};

} // namespace kavilo
