#pragma once

// A day group's label, once the user confirmed it: what happens to the files and rows.
// Like a deletion it belongs to the application: it runs to its end even when the screen
// that asked closes meanwhile.
//
// Only days that lie in a categorised folder (or below one) can carry a label. The label
// names an album (the one of that exact name, else a new one) that gets every item of
// the group; the group's own local files move into that album's folder inside their
// categorised folder (AlbumKlasorServisi::gunGrubunuTasi), and in every categorised
// folder the day's folder of the date tree takes the new label and the label is stored
// (MedyaKategorizeServisi). Label and album names become folder names only through the
// date tree's and the album folders' own safe-name rules. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kavilo {

class Veritabani;
struct Oge;

class GunEtiketiServisi {
public:
  GunEtiketiServisi() = delete;

  // Labels the day group `ogeler` (`gunBasligi`: its heading as shown) with `etiket`.
  // False, changing nothing, when none of the items lies in a categorised folder.
  static QCoro::Task<bool> uygula(Veritabani &db, QString etiket, QString gunBasligi, std::vector<Oge> ogeler);
};

} // namespace kavilo
