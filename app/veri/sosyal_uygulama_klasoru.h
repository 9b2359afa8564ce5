#pragma once

// The chat and social apps whose media folders get an app badge, name and colour.
//
// Other code stores and passes the key (`anahtar`), never the entry. The table is fixed
// and lives for the process; the pointers handed out stay valid. Any thread.

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

namespace kavilo {

struct SosyalUygulamaKlasoru {
  QString anahtar;           // "whatsapp", "instagram", ...
  QString ad;                // display name
  QString paketId;           // Android package id
  QRgb renk;                 // brand colour, opaque
  QStringList klasorSonlari; // folder-path endings, with "/" between segments
};

// The five entries, in table order.
const QList<SosyalUygulamaKlasoru> &sosyalUygulamalar();

// The entry with key `anahtar`, or nullptr (a null or unknown key).
const SosyalUygulamaKlasoru *sosyalUygulamaBul(const QString &anahtar);

// The entry whose folder ending matches the folder `yol`, or nullptr. Case and the
// separator ("\" or "/") do not matter; the ending must start at a segment boundary,
// so "x/MyWhatsApp/Media" is not a WhatsApp folder. Separators at the end of `yol` are
// ignored. Entries are tried in table order, endings in list order; the first wins.
const SosyalUygulamaKlasoru *sosyalUygulamaYoldanTahminEt(const QString &yol);

} // namespace kavilo
