#pragma once

// The conversations' commands on standard input for the end-to-end tests (the reader of
// ag_komutlari.h, KAVILO_AG_KOMUTLARI=1), each answered by one JSON event line:
//
//   gonder CIHAZ DOSYA...     offers the files: "gonderildi" ("kayit": records stored)
//   indir CIHAZ ID...         the user's download: "indir" ("ok")
//   reddet CIHAZ ID...        the user's decline: "reddet" ("sayi")
//   iletisim CIHAZ JSON       relays the literal object JSON to CIHAZ: "iletisimGitti"
//   kayitlar CIHAZ            the device's records, group ones too: "kayitlar" ("kayitlar":
//                             id, yon, durum, tur, grupId, dosyaAdi, boyut, indirIstendi,
//                             icerik, yerelYol)
//   tekrar CIHAZ GRUP         sends a batch again: "tekrar" ("sayi": new records)
//   ifade CIHAZ ICERIK        a reaction, a code "if_NN" or emoji text: "ifade" ("ok")
//   sil CIHAZ ID... [--ikisi] deletes records (for both): "silindi"
//   tasi ID...                moves received files into the gallery: "tasindi" ("sayi")
//   dosya-teklif CIHAZ DOSYA AD64 KAYIT
//                             a bare file offer of DOSYA under the name whose UTF-8 is the
//                             Base64 AD64, with ek.iletisimId KAYIT: "dosyaTeklif" ("ok")
//   engelle CIHAZ             blocks the peer (its account, else its device): "engellendi"
//   engel-kaldir ID           unblocks an id: "engelKaldirildi"
//   bildir CIHAZ SEBEP        reports and blocks: "bildirildi" ("durum": gonderildi,
//                             sirada or gecersiz)
//
// Besides, "iletisimHazir" once the conversation service has started, and
// "iletisimSinyali" ("gonderenCihazId", "asama", "ids", "kayitSayisi") for every relayed
// "iletisim_*" signal that arrives, before the service judges it. File names and
// previews go only to standard output, never to the log.

#include <QJsonObject>
#include <QString>

#include <functional>

namespace kavilo {

// Runs one command line of the table above; false when it is none of them.
bool iletisimKomutuCalistir(const QString &satir, const std::function<void(const QJsonObject &)> &yaz);

// The events above (once; nothing without the conversation service).
void iletisimKomutlariniBaslat(const std::function<void(const QJsonObject &)> &yaz);

} // namespace kavilo
