#pragma once

// What the widgets of this folder read from the current theme: the colour roles with
// their fall-backs, and the theme's shadows in the form the shadow painter takes.

#include "tema/sakin_yuzey.h"
#include "widgets/cizim_yardimcilari.h"

namespace kavilo::widgets {

// The theme the widgets paint with (the one applied last).
inline const Tema &tema() { return SakinYuzey::gecerli(); }

inline QColor yedekliRenk(const QColor &renk, const QColor &yedek) { return renk.isValid() ? renk : yedek; }

// Highest and high surface-container colours, else the surface colour.
inline QColor enYuksekYuzey(const Tema &t) { return yedekliRenk(t.renkler.surfaceContainerHighest, t.renkler.surface); }
inline QColor yuksekYuzey(const Tema &t) { return yedekliRenk(t.renkler.surfaceContainerHigh, t.renkler.surface); }
// On-surface-variant, else on-surface.
inline QColor yuzeyUstuIkincil(const Tema &t) { return yedekliRenk(t.renkler.onSurfaceVariant, t.renkler.onSurface); }

inline QList<Golge> golgeler(const QList<KutuGolgesi> &liste) {
  QList<Golge> g;
  for (const auto &k : liste)
    g.append({k.renk, k.kayma, k.bulaniklik, k.yayilma});
  return g;
}

inline qreal enGenisUzanim(const QList<Golge> &liste) {
  qreal pay = 0;
  for (const auto &g : liste)
    pay = std::max(pay, golgeUzanimi(g));
  return pay;
}

} // namespace kavilo::widgets
