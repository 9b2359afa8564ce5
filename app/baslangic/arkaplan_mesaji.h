#pragma once

// Push wake-ups on this desktop. No push service reaches it and nothing registers with
// one; the handler is the program's `kavilo --arkaplan-mesaji`, which reads one push
// message, a JSON object of at most 64 KiB, on standard input: `data`, a map of strings
// (`tip` "haber" or "uyan", `neden`, `gonderenCihazId`, `baslik`), and an optional
// `notification`. It hands the data to this user's running copy through the
// single-instance port's wake-up port ("kavilo_fcm_uyandirma"); with no copy running,
// "uyan" runs the headless wake-up (basiz_uyandirma.h) in this process and "haber"
// shows nothing (the desktop has no notification of its own for it). Anything else only
// logs; the handler never fails.

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

struct PushMesaji {
  QMap<QString, QString> data;
  bool bildirimVar = false; // a notification part, which the push service would show itself
};

inline constexpr qsizetype kPushMesajiEnCok = 64 * 1024;

// The message of `metin`: none (the reason in `hata`) unless it is an object of at most
// 64 KiB whose `data` is an object of strings (or missing) and whose `notification`, when
// present, is an object.
std::optional<PushMesaji> pushMesajiCoz(const QByteArray &metin, QString *hata = nullptr);

struct FcmKancalari {
  // Sends the data to the running copy's wake-up port; true when it took it.
  std::function<QCoro::Task<bool>(QJsonObject)> portaGonder;
  // The headless wake-up in this process.
  std::function<QCoro::Task<void>()> basizUyandir;
};

// What the message asks for: "haber" without a notification part and "uyan" go to the
// running copy, else "uyan" runs the headless wake-up; the rest only logs. The action
// taken ("porta", "basiz", "gosterilmedi", "yok"), for the tests.
QCoro::Task<QString> fcmArkaplanMesaji(PushMesaji mesaj, FcmKancalari kancalar);

// `kavilo --arkaplan-mesaji`: reads standard input, acts and returns the exit code (0).
// `basizCalistir` runs the headless wake-up when one is needed (the full program's).
int arkaplanMesajiCalistir(int &argc, char **argv, const std::function<int()> &basizCalistir);

// `kavilo --basiz`: the wake-up without a push (no push reaches a program that is not
// running; a timer of the user's may start this). A running copy (a window or another
// run) takes the wake-up on its port and this process ends with 0; else the headless run
// (`basizCalistir`) runs here and its exit code is returned.
int basizBaslat(int &argc, char **argv, const std::function<int()> &basizCalistir);

} // namespace kavilo
