#pragma once

// Adding links: the address dialog and what follows it, saving one address with the
// duplicate question and the named second copy, and importing a playlist text with its
// summary, saved as a link folder or played without saving. The links screen's add menu
// runs baglantiAdresiGir; the in-app browser and the share router call baglantiEkleSor
// and listeMetniniIceAktar. Each answers the link saved, found or imported, or nothing
// (a dismissed dialog, a refused address, the calling screen closed meanwhile: then no
// notice shows). Notices go to the foot of `baglam`. UI thread only.

#include "veritabani/kayitlar.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace kavilo {

class Veritabani;

// The clipboard's first address prefills the field; a playlist address whose text
// parses is imported, anything else is saved as one link.
QCoro::Task<std::optional<Baglanti>> baglantiAdresiGir(QWidget *baglam, Veritabani &db);

QCoro::Task<std::optional<Baglanti>> baglantiEkleSor(QWidget *baglam, Veritabani &db, QString adres,
                                                     QString baslik = {}, QString kaynak = {},
                                                     std::optional<QString> tur = std::nullopt);

// `ad` names the list when the text names none; `kaynak` is the address the text came
// from ("" for none).
QCoro::Task<std::optional<Baglanti>> listeMetniniIceAktar(QWidget *baglam, Veritabani &db, QString metin,
                                                          QString ad = {}, QString kaynak = {});

} // namespace kavilo
