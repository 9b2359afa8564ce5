// `kopru` of kavilo-ag: the device registers with kavilo-sunucu and becomes a bridge for
// a WebRTC stack of another make (tests/webrtc_es/es.js): every relayed `webrtc_sinyal`
// comes out as the usual "sinyal" event line, and every line
//
//   {"hedefCihazId": ID, "veri": {...}}
//
// on standard input goes out as a `webrtc_sinyal` to ID. Once registered it prints
// {"olay":"kopru","cihazId":…,"bagli":…}.

#include "servisler/internet/internet_eslesme_servisi.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cstdio>

namespace kavilo {

QCoro::Task<void> kopruBaslat(InternetEslesmeServisi &istemci, QString cihazId) {
  if (!istemci.bagli()) {
    auto g = istemci.baslat();
    co_await g;
  }
  for (int i = 0; i < 200 && !istemci.bagli(); ++i) {
    QTimer t;
    t.setSingleShot(true);
    t.start(100);
    co_await t;
  }
  const QJsonObject o{{QStringLiteral("olay"), QStringLiteral("kopru")},
                      {QStringLiteral("cihazId"), cihazId},
                      {QStringLiteral("bagli"), istemci.bagli()}};
  std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
  std::fflush(stdout);
}

bool kopruSatiri(InternetEslesmeServisi *istemci, const QString &satir) {
  const QJsonDocument d = QJsonDocument::fromJson(satir.toUtf8());
  if (istemci == nullptr || !d.isObject())
    return false;
  const QJsonObject o = d.object();
  const QJsonValue hedef = o.value(QStringLiteral("hedefCihazId"));
  const QJsonValue veri = o.value(QStringLiteral("veri"));
  if (!hedef.isString() || !veri.isObject())
    return false;
  istemci->webrtcSinyalGonder(hedef.toString(), veri.toObject());
  return true;
}

} // namespace kavilo
