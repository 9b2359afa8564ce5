#pragma once

// The right-click menu at the pointer, shared by the gallery and the file browser: the
// selection entries of an item and the popup that shows a list of entries. UI thread
// only.

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QPoint;
class QWidget;

namespace kavilo {

struct SagTikOgesi {
  QIcon ikon;
  QString metin; // already localised
  std::function<void()> aksiyon;
};

// The entries of one item, in order: open (only outside selection mode), select or
// unselect, select all (only when `tumunuSec` is given), close selection (only in
// selection mode).
QList<SagTikOgesi> sagTikSecimOgeleri(std::function<void()> ac, std::function<void()> secimDegistir, bool secili,
                                      bool secimModu, std::function<void()> secimiKapat,
                                      std::function<void()> tumunuSec = {});

// Opens the entries as a popup at `global` (one 48 px row each); picking a row runs its
// action, dismissing does nothing. Nothing opens for an empty list or a missing
// context. The menu deletes itself when closed; it is returned for tests.
QMenu *sagTikMenusuGoster(QWidget *baglam, const QPoint &global, const QList<SagTikOgesi> &ogeler);

} // namespace kavilo
