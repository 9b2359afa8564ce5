#pragma once

// The command interface's remote video commands (KAVILO_AG_KOMUTLARI=1), for the
// two-program tests: one viewer window at a time on a paired device's item and what it
// shows, and a whole stream of an item into a file. Each answers with one event line.
//
//   ac <uuid> [--hd]           opens the viewer on the item ("ac": found or not)
//   durum                      the current page: session, ready, road, video width, position, failure
//   ara <s>                    seeks the current session to second s
//   oynat                      plays the current session ("oynat": whether it had one)
//   kare                       the mean colour of the drawn frame ("kare": r, g, b)
//   kapat                      closes the viewer ("kapat": sessions and streams left)
//   akis <device> <uuid> <file> [--proxy]   a whole stream, then its length, end and SHA-256
//
// UI thread.

#include "baslangic/ag_komutlari.h"

#include <QString>

namespace kavilo {

class InternetSenkronServisi;
class Veritabani;

// False when the line is none of these commands.
bool uzakVideoKomutuCalistir(Veritabani &db, InternetSenkronServisi &senkron, const QString &satir,
                             const AgOlayYazici &yaz);

} // namespace kavilo
