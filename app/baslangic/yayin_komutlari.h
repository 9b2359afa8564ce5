#pragma once

// The casting controller's commands on standard input for the end-to-end tests (the
// reader of ag_komutlari.h, KAVILO_AG_KOMUTLARI=1), each answered by JSON event lines:
//
//   tv-ara              an 8 s search: "tvListe" ("cihazlar": id, ad, protokol, adres) at
//                       each change, then "tvAramaBitti"
//   tv-sec ID|AD        chooses a TV of the last search by id or name: "tvSecildi" ("ok")
//   tv-adres METIN      a DLNA renderer at a typed address, chosen when found: "tvSecildi"
//   tv-foto YOL         the photo at YOL: "tvFoto" ("ok")
//   tv-ses ±X           the volume by X: "tvSes" ("ses")
//   tv-bekle            the standby card: "tvBekle"
//   tv-durdur           stops casting: "tvDurdu"
//   tv-video YOL|URL [--akis] [--baslangic s] [--kalite q]
//                       a video, audio file or stream: "tvVideo" ("ok")
//   tv-git S, tv-sar ±S to S seconds, or by S: "tvKonum" ("konum")
//   tv-oynat            play or pause: "tvOynat" ("duraklatildi")
//   cik                 "cikiyor", then the program quits as its tray's exit does
//
// Besides, "tvDurum" ("durum", "anahtar", "konum", "sure", "hataKodu", "ilerleme") at
// every notify of the controller. No URL or token is printed.

#include <QJsonObject>
#include <QString>

#include <functional>

namespace kavilo {

bool yayinKomutuCalistir(const QString &satir, const std::function<void(const QJsonObject &)> &yaz);
void yayinKomutlariniBaslat(const std::function<void(const QJsonObject &)> &yaz);

} // namespace kavilo
