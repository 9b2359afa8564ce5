#pragma once

// The casting controller's own DLNA actions, apart from any session: a picture put on
// the TV, the volume read and set, the TV left blank when casting ends, and a renderer
// looked for at an address the user typed. All on the UI loop; none of them logs a URL.

#include "telvora/cast_device.h"
#include "telvora/dlna_session.h"
#include "telvora/dlna_soap.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kavilo::yayin_dlna {

// The waits of the TV clear; tests make them short.
struct Beklemeler {
  std::chrono::milliseconds durdurmaArasi{700};
  std::chrono::milliseconds klipOncesi{1200};
  std::chrono::milliseconds klipYenidenOncesi{1500};
  std::chrono::milliseconds klipSuresi{3000};
};

// The TV video folder: "tv_video" under `taban` (empty: the cache location), made 0700 and
// refused (empty) when it is a link, not a folder or another user's.
QString tvVideoKlasoru(const QString &taban = {});
// "kapat.mp4" in that folder, written from the built-in clip (0600, through a temporary
// name) when missing or under 1024 bytes; empty on failure.
QString kapatmaKlibi(const QString &klasor);

// Replaces the picture on the TV by the clip (Stop, a wait, a session loading the clip,
// once more after a refusal, 3 s of clip), then disposes the session. Never raises.
QCoro::Task<void> bekleResminiKapat(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, QString klip,
                                    telvora::DlnaSession::Options oturum = {}, Beklemeler b = {});

// An AVTransport action to the device's control URL; the answer. Throws
// telvora::StateError "AVTransport yok" when the metadata has none.
QCoro::Task<QString> avTransport(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, QString eylem,
                                 QString zarf);

// The picture at `url` on the TV: SetAVTransportURI (after a refusal: Stop and once
// more, whose failure is raised), then Play (its failure ignored).
QCoro::Task<void> fotoYukle(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, QString url,
                            bool onceDurdur = false);

// The TV's volume 0 … 1, or nothing without RenderingControl or on any failure.
QCoro::Task<std::optional<double>> sesOku(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz);
// Sends round(level × 100); false without RenderingControl. Failures are raised.
QCoro::Task<bool> sesGonder(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, double seviye);

// Stops the TV until it reports NO_MEDIA_PRESENT (or STOPPED from the second attempt on),
// at most four attempts, then empties its transport and stops it once more. Never raises.
QCoro::Task<void> tvdeDurdur(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, Beklemeler b = {});

// The description URLs tried for a typed address, in order; empty for a blank text.
QStringList adresAdaylari(const QString &metin);
// The first candidate whose description (5 s, 256 KiB, status 200, no redirects) names
// a renderer; nothing when none does.
QCoro::Task<std::optional<telvora::CastDevice>> adresleBul(QString metin);

} // namespace kavilo::yayin_dlna
