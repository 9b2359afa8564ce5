#pragma once

// The album invitations' and pairing requests' commands on standard input for the
// end-to-end tests (the reader of ag_komutlari.h, KAVILO_AG_KOMUTLARI=1), each answered
// by one JSON event line:
//
//   album-davet CIHAZ ALBUM_ID      invites the peer to the album (figures from its items):
//                                   "albumDavet" ("ok")
//   album-yanit KAYIT evet|hayir    answers an incoming invitation: "albumYanit" ("ok")
//   album-kapat KAYIT               closes a share from either side: "albumKapat" ("ok")
//   eslesme-yanit KAYIT kabul|red|engelle
//                                   answers a pairing request (no password step):
//                                   "eslesmeYanit" ("ok")
//   eslesme-iste KULLANICI KATMAN AD
//                                   asks an account to pair, as the devices screen's
//                                   people search does: "eslesmeIstendi" ("ok")
//
// "ok" is false without the conversation service or the record.

#include <QJsonObject>
#include <QString>

#include <functional>

namespace kavilo {

// Runs one command line of the table above; false when it is none of them.
bool davetKomutuCalistir(const QString &satir, const std::function<void(const QJsonObject &)> &yaz);

} // namespace kavilo
