#pragma once

// Which social apps are installed on this device and where they keep their media, for
// the screens that offer those folders for indexing or sync. A desktop here has no
// such app folders: every answer is empty (no app, no folder, no icon), also when a
// folder under the home merely looks like one, and the first question writes one line
// saying so. All members are static. UI thread only.

#include "veri/sosyal_uygulama_klasoru.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class SosyalKlasorTespitServisi {
public:
  SosyalKlasorTespitServisi() = delete;

  // The installed social apps that have media folders: none here.
  static QCoro::Task<QList<SosyalUygulamaKlasoru>> kuruluOlanlar();
  // The media folder of `uygulama`: none here.
  static QCoro::Task<std::optional<QString>> klasoruBul(SosyalUygulamaKlasoru uygulama);
  // The icon of `uygulama` as image bytes: none here.
  static QCoro::Task<std::optional<QByteArray>> ikonYukle(SosyalUygulamaKlasoru uygulama);
};

} // namespace kavilo
