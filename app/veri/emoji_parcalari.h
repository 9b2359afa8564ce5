#pragma once

// Finding emoji in a text: flags (two regional indicators), keycaps, and pictographs
// with their variation selector and skin-tone modifiers, joined by zero-width joiners
// into sequences such as families. Pure functions.

#include <QList>
#include <QString>

namespace kavilo {

// One run of a text: either the text between emoji, or one emoji.
struct MetinParcasi {
  QString metin;
  bool emoji = false;
  bool operator==(const MetinParcasi &) const = default;
};

// The ends of the user-perceived characters (grapheme clusters) of `metin`, ascending,
// the text's end included. Qt 6.4 splits a flag that follows a pictograph (its regional
// indicator pairing restarts wrongly there), so every run of regional indicators is
// re-paired from its start.
QList<qsizetype> karakterSinirlari(const QString &metin);

// Whether `metin` contains at least one emoji.
bool emojiVarMi(const QString &metin);

// `metin` cut into runs of plain text and single emoji, in order; joined back they give
// `metin`. An emoji run always ends on a user-perceived character boundary, so
// a sequence the pattern only partly covers (a tag flag, a trailing combining mark)
// stays whole. A text without emoji is one plain run; an empty text gives no runs.
QList<MetinParcasi> parcalar(const QString &metin);

} // namespace kavilo
