/*
 * Builds the right-click entries of an item and shows a list of such entries as a popup menu. The
 * two functions meet only in the list: its order is the row order, and each entry carries the
 * action its row runs.
 */
#include "widgets/sag_tik_menusu.h"

#include "l10n/app_l10n.h"

#include <QMenu>
#include <QPointer>
#include <QStyle>

namespace kavilo {

QList<SagTikOgesi> sagTikSecimOgeleri(std::function<void()> ac, std::function<void()> secimDegistir, bool secili,
                                      bool secimModu, std::function<void()> secimiKapat,
                                      std::function<void()> tumunuSec) {
  QList<SagTikOgesi> l;
  if (!secimModu)
    l << SagTikOgesi{QIcon::fromTheme(QStringLiteral("document-open")), AppL10n::t(QStringLiteral("sagtik_ac")),
                     std::move(ac)};
  // Both entries run the same callback and differ only in icon and text, so `secimDegistir` has to
  // toggle the item's selection.
  if (!secili)
    l << SagTikOgesi{QIcon::fromTheme(QStringLiteral("checkbox")), AppL10n::t(QStringLiteral("sagtik_sec")),
                     secimDegistir};
  else
    l << SagTikOgesi{QIcon::fromTheme(QStringLiteral("list-remove")),
                     AppL10n::t(QStringLiteral("sagtik_secimden_cikar")), secimDegistir};
  if (tumunuSec)
    l << SagTikOgesi{QIcon::fromTheme(QStringLiteral("edit-select-all")),
                     AppL10n::t(QStringLiteral("sagtik_tumunu_sec")), std::move(tumunuSec)};
  if (secimModu)
    l << SagTikOgesi{QIcon::fromTheme(QStringLiteral("window-close")),
                     AppL10n::t(QStringLiteral("sagtik_secimi_kapat")), std::move(secimiKapat)};
  return l;
}

QMenu *sagTikMenusuGoster(QWidget *baglam, const QPoint &global, const QList<SagTikOgesi> &ogeler) {
  if (ogeler.isEmpty() || !baglam)
    return nullptr;
  auto *menu = new QMenu(baglam);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(QStringLiteral("QMenu::item{min-height:48px;padding:0 16px 0 8px;}"));
  for (int i = 0; i < ogeler.size(); ++i) {
    QAction *a = menu->addAction(ogeler[i].ikon, ogeler[i].metin);
    a->setData(i);
    // The action runs after the menu closed, so it may open dialogs or close the screen.
    QObject::connect(a, &QAction::triggered, baglam, [aksiyon = ogeler[i].aksiyon] {
      // An empty function would throw when called, so a row without an action does nothing.
      if (aksiyon)
        aksiyon();
    });
  }
  // popup() returns at once, so a row may be picked after `ogeler` is gone; the lambda therefore
  // holds its own copy of the action.
  menu->popup(global);
  return menu;
}

} // namespace kavilo
