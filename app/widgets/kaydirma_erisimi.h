#pragma once

// The accessible node of a scroll area (QScrollArea and our QAbstractScrollArea
// subclasses) for screen readers and the AT-SPI bridge.
//
// Qt 6.4's own node for them answers a child index past the end of its list by reading
// beyond the list: an AT-SPI client that counted the children before a scroll bar went
// away and then asks for the last one makes the program dereference whatever lies behind
// that memory. A request of that kind comes from the event loop at any moment (a screen
// reader or a test walking the tree while a list grows or shrinks), so the program could
// crash with no fault of its own code. This node lists the same children (the viewport,
// each shown scroll bar's container, the corner widget when shown) and answers an index
// out of range with no node.
//
// kaydirmaErisiminiKur() installs it once for the whole process; the application object
// must exist. Accessible nodes of more derived Qt classes (text edits, item views) are
// unchanged: Qt finds theirs before reaching the scroll area's class name.

#include <QString>

class QAccessibleInterface;
class QObject;

namespace kavilo {

void kaydirmaErisiminiKur();

// The factory itself (tests): a node for a QScrollArea or QAbstractScrollArea named by
// `sinif`, else nullptr.
QAccessibleInterface *kaydirmaErisimiYap(const QString &sinif, QObject *nesne);

} // namespace kavilo
