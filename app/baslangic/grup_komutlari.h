#pragma once

// The groups' commands on standard input for the end-to-end tests (the reader of
// ag_komutlari.h, KAVILO_AG_KOMUTLARI=1), each answered by one JSON event line. Names and
// icons travel as Base64 of their UTF-8 (AD64, SIMGE64), so that blanks and emoji pass.
//
//   grup-yanitla KAYIT evet|hayir   answers an incoming invitation: "grupYanit" ("hata")
//   grup-gonder KUME DOSYA...       sends files to the group: "grupGonderildi" ("alici")
//   grup-ifade KUME ICERIK          a reaction code "if_NN" or emoji text: "grupIfade" ("alici")
//   grup-islem ISLEM ARGUMANLAR     one operation: "grupIslem" ("islem", "hata", "kumeId"):
//     kur TUR AD64 SIMGE64 CIHAZ...   davet KUME CIHAZ    geri KUME CIHAZ    ayril KUME
//     cikar KUME CIHAZ    yonetici KUME CIHAZ evet|hayir    devret KUME CIHAZ
//     ad KUME AD64 SIMGE64    sil KUME    arsiv KUME
//     goster KUME   also "durum" (row status), "surum", "uyeler" (device:role:status)
//   grup-goster KUME                "grupGoster": "durum" (row status or "<yok>"), "ad",
//                                   "surum", "uyeler", "ozet" and "imzali" (the held state)
//   grup-sinyal CIHAZ JSON          a literal signal to the device: "grupSinyalGitti" ("ok")
// Once the reader runs (grupKomutlariniBaslat), each relayed "grup_*" signal that arrives
// prints "grupSinyali": sender, "asama", "kume", and "surum" and "ozet" of the carried
// state when it reads.

#include <QJsonObject>
#include <QString>

#include <functional>

namespace kavilo {

// Runs one command line of the table above; false when it is none of them.
bool grupKomutuCalistir(const QString &satir, const std::function<void(const QJsonObject &)> &yaz);
// Prints the arriving group signals (above); once, after the signalling client exists.
void grupKomutlariniBaslat(const std::function<void(const QJsonObject &)> &yaz);

} // namespace kavilo
