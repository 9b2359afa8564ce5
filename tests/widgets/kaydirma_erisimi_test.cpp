// The scroll areas' accessible node: the children Qt lists for them, and no node for a
// child index past the end (Qt 6.4's own node reads beyond its list for one, which an
// AT-SPI client asks for when a scroll bar went away after it counted the children).

#include "widgets/kaydirma_erisimi.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

class KendiKaydirmamiz : public QAbstractScrollArea {
public:
  using QAbstractScrollArea::QAbstractScrollArea;
};

QObject *nesnesi(QAccessibleInterface *i) { return i ? i->object() : nullptr; }

} // namespace

TEST(KaydirmaErisimi, CocuklarCubukGidinceAzalirVeTasanSiraBosDoner) {
  kaydirmaErisiminiKur();
  QScrollArea alan;
  alan.resize(200, 150);
  auto *icerik = new QWidget;
  icerik->setFixedSize(180, 2000);
  alan.setWidget(icerik);
  alan.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  alan.show();
  QApplication::processEvents();
  ASSERT_TRUE(alan.verticalScrollBar()->isVisible());

  QAccessibleInterface *d = QAccessible::queryAccessibleInterface(&alan);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->role(), QAccessible::Client);
  ASSERT_EQ(d->childCount(), 2);
  EXPECT_EQ(nesnesi(d->child(0)), alan.viewport());
  EXPECT_EQ(nesnesi(d->child(1)), alan.verticalScrollBar()->parentWidget());
  EXPECT_EQ(d->indexOfChild(d->child(1)), 1);
  EXPECT_EQ(d->child(2), nullptr);
  EXPECT_EQ(d->child(-1), nullptr);

  // The content fits: the bar goes, and the index a client counted before is out of range.
  icerik->setFixedSize(180, 50);
  QApplication::processEvents();
  ASSERT_FALSE(alan.verticalScrollBar()->isVisible());
  EXPECT_EQ(d->childCount(), 1);
  EXPECT_EQ(d->child(1), nullptr);
  EXPECT_EQ(nesnesi(d->child(0)), alan.viewport());
}

TEST(KaydirmaErisimi, YalnizKaydirmaAlanlarinaKendiDugumu) {
  kaydirmaErisiminiKur();
  KendiKaydirmamiz kendi;
  QPlainTextEdit metin;
  QWidget duz;
  // Our own subclass reaches the scroll area's class name and gets the node.
  QAccessibleInterface *k = QAccessible::queryAccessibleInterface(&kendi);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->childCount(), 1);
  EXPECT_EQ(k->child(1), nullptr);
  // A text edit keeps Qt's node for its own class; other widgets are not ours to answer.
  QAccessibleInterface *m = QAccessible::queryAccessibleInterface(&metin);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->role(), QAccessible::EditableText);
  EXPECT_EQ(kaydirmaErisimiYap(QStringLiteral("QWidget"), &duz), nullptr);
  EXPECT_EQ(kaydirmaErisimiYap(QStringLiteral("QScrollArea"), &duz), nullptr);
}
