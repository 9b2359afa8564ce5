#pragma once

// The round icon buttons of the casting controls (pill, remotes, TV menu) and their icons,
// and the text lines of the casting sheets.
// A button carries its tooltip's key as its object name, so that one button is found by
// what it does. UI thread only.

#include "widgets/cizgi_simgeleri.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace kavilo {

enum class YayinIkonu {
  oynat,
  duraklat,
  durdur,
  geri,
  ileri,
  sesAzalt,
  sesArtir,
  otomatikSonraki,
  yayin,
  yayinBagli,
  guc,
  gecmis,
  hata
};

QIcon yayinIkonu(YayinIkonu i, const QColor &renk, int boyut = 24);
// A flat round button of `cap` pixels with the icon and the looked-up tooltip `anahtar`.
QToolButton *yayinDugmesi(QWidget *ust, const QString &anahtar, YayinIkonu i, const QColor &renk, int cap);
// The same with the icon's colour asked again on each theme switch (temaliIkon).
QToolButton *yayinDugmesi(QWidget *ust, const QString &anahtar, YayinIkonu i, SimgeRengi renk, int cap);
// Sets the icon and tooltip (and the object name) of a play/pause button.
void oynatDuraklatAyarla(QToolButton *d, bool duraklatildi, const QColor &renk);
// The same with the colour asked again on each theme switch; a button set this way is
// always set this way.
void oynatDuraklatAyarla(QToolButton *d, bool duraklatildi, SimgeRengi renk);
// A wrapped plain-text line named `ad`, bold or not, its font scaled by `oran`.
QLabel *yayinYazisi(QWidget *ust, const QString &ad, const QString &metin, bool kalin = false, qreal oran = 1);

} // namespace kavilo
