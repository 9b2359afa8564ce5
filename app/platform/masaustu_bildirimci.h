#pragma once

// Desktop notifications through the freedesktop notification server
// (org.freedesktop.Notifications on the session bus, or the connection given).
//
// `Notify("KAVILO", 0, "kavilo", summary, body, actions, hints, -1)`: the summary stays
// plain, the body's "&", "<" and ">" are escaped (most servers read bodies as markup; no
// link reaches them). Hints: "desktop-entry" "kavilo"; "suppress-sound" while our own
// sound plays; "sound-name" "message-new-instant" for the desktop's sound. A click is
// the "default" action; further actions are (key, label) pairs. Without the server's
// "actions" capability no action is offered.
//
// Servers may broadcast `ActionInvoked` to every client: an action counts only for an
// id this process got from `Notify`, and only with a key that notification carried.
// Each id keeps its payload and keys, at most 256 (the oldest goes first);
// `NotificationClosed` forgets one. UI thread only.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class MasaustuBildirimci final : public QObject {
  Q_OBJECT
public:
  static constexpr int kIzlenenSiniri = 256;
  static inline const QString kVarsayilanEylem = QStringLiteral("default");

  struct Bildirim {
    QString baslik;
    QString govde;
    QString payload;
    // Actions besides the click, as (key, label).
    std::vector<std::pair<QString, QString>> eylemler;
    bool sessiz = false;     // our own sound plays: "suppress-sound"
    bool sistemSesi = false; // the desktop's sound: "sound-name"
  };

  explicit MasaustuBildirimci(QDBusConnection baglanti = QDBusConnection::sessionBus(), QObject *ebeveyn = nullptr);
  ~MasaustuBildirimci() override;

  // Shows one notification; its id, or none when the server could not be reached.
  QCoro::Task<std::optional<uint>> bildir(Bildirim b);
  // Withdraws a notification of this process.
  void kapat(uint id);
  // Whether the server offers actions (asked once; false until it answered).
  QCoro::Task<bool> eylemlerVarMi();

  // A click (key "default") or an action of a notification of this process, with the
  // payload it was shown with.
  std::function<void(QString payload, QString anahtar, uint id)> eylemGeldi;

  // The body as it goes on the wire.
  static QString govdeKacisi(const QString &govde);
  // The ids followed now.
  int izlenenSayisi() const { return int(izlenen_.size()); }

private Q_SLOTS:
  void eylemSinyali(uint id, const QString &anahtar);
  void kapandiSinyali(uint id, uint sebep);

private:
  QDBusConnection baglanti_;
  std::optional<bool> eylemler_;
  struct Izlenen {
    QString payload;
    QStringList anahtarlar;
  };
  QHash<uint, Izlenen> izlenen_;
  std::deque<uint> sira_;
};

} // namespace kavilo
