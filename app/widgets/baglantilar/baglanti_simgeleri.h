#pragma once

// The icons a link is drawn with: its kind's icon and the few that only links use (the
// live-TV set, the broadcast mark, film, the check circle), in the line style of
// cizgi_simgeleri. Pure drawing; UI thread.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace kavilo {

enum class BaglantiSimgesi {
  nota,   // audio track
  canliTv,
  kure,   // globe
  klasor, // filled folder
  film,
  yayin, // broadcast (sensors)
  onayDairesi
};

// The kind icon: "ses" a note, "canli" live TV, "sayfa" a globe, "liste" a folder, any
// other film. `rozet`: the bottom-right badge, where "canli" shows the broadcast mark.
BaglantiSimgesi turSimgesi(const QString &tur, bool rozet = false);

void baglantiSimgesiCiz(QPainter &p, BaglantiSimgesi s, const QRectF &alan, const QColor &renk);

} // namespace kavilo
