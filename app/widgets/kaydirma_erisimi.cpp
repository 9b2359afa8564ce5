/*
 * Gives scroll areas an accessible node whose count, lookup and index search all use one child
 * list, built afresh at each request. No child pointer is kept between requests, so a bar that
 * hides simply drops out: with a viewport and one bar, index 1 is valid before and yields nullptr
 * after.
 */
#include "widgets/kaydirma_erisimi.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace kavilo {

namespace {

class KaydirmaErisimi final : public QAccessibleWidget {
public:
  explicit KaydirmaErisimi(QAbstractScrollArea *alan) : QAccessibleWidget(alan, QAccessible::Client) {}

  int childCount() const override { return static_cast<int>(cocuklar().size()); }

  QAccessibleInterface *child(int i) const override {
    const QList<QWidget *> l = cocuklar();
    if (i < 0 || i >= l.size())
      return nullptr;
    return QAccessible::queryAccessibleInterface(l[i]);
  }

  int indexOfChild(const QAccessibleInterface *c) const override {
    if (!c || !c->object() || !c->object()->isWidgetType())
      return -1;
    return static_cast<int>(cocuklar().indexOf(static_cast<QWidget *>(c->object())));
  }

private:
  QList<QWidget *> cocuklar() const {
    QList<QWidget *> l;
    auto *alan = qobject_cast<QAbstractScrollArea *>(object());
    if (!alan)
      return l; // the area went away before its node
    if (QWidget *v = alan->viewport())
      l.append(v);
    // Screen readers get the container a bar sits in, not the bar itself; a bar placed directly in
    // the area is skipped, since its parent would be the area's own node.
    for (QScrollBar *c : {alan->horizontalScrollBar(), alan->verticalScrollBar()})
      if (c && c->isVisible() && c->parentWidget() && c->parentWidget() != alan)
        l.append(c->parentWidget());
    if (QWidget *k = alan->cornerWidget(); k && k->isVisible())
      l.append(k);
    return l;
  }
};

} // namespace

QAccessibleInterface *kaydirmaErisimiYap(const QString &sinif, QObject *nesne) {
  if (sinif != QLatin1String("QScrollArea") && sinif != QLatin1String("QAbstractScrollArea"))
    return nullptr;
  auto *alan = qobject_cast<QAbstractScrollArea *>(nesne);
  return alan ? new KaydirmaErisimi(alan) : nullptr;
}

void kaydirmaErisiminiKur() {
  // Factories installed later are asked first, so this one stands before Qt's own.
  static const bool kuruldu = [] {
    // The static's initialiser runs once, so repeated calls do not install the factory again.
    QAccessible::installFactory(&kaydirmaErisimiYap);
    return true;
  }();
  (void)kuruldu;
}

} // namespace kavilo
