// The window commands on a small window of real widgets: a widget found by its text, its
// object or accessible name (in quotes with blanks), a click delivered to the widget that
// lies at the point (a point counted from either edge), a menu entry of the open popup,
// the right button's context-menu request, the back button, typing and a key, waiting for
// a widget to show and to go, the picture of the window with a dialog over it, and what
// is not understood.

#include "baslangic/ekran_komutlari.h"

#include "destek/test_ortami.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct Pencere : QWidget {
  QPushButton *kaydet, *cift, *sol, *sag;
  QWidget *ikili;
  QLineEdit *alan;
  QLabel *durum;
  int geriSayisi = 0;

  Pencere() {
    auto *v = new QVBoxLayout(this);
    kaydet = new QPushButton(QStringLiteral("&Kaydet"), this);
    cift = new QPushButton(QStringLiteral("Çift sözcük"), this);
    ikili = new QWidget(this);
    ikili->setObjectName(QStringLiteral("ikili"));
    ikili->setFixedSize(200, 40);
    auto *h = new QHBoxLayout(ikili);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    sol = new QPushButton(QStringLiteral("<"), ikili);
    sag = new QPushButton(QStringLiteral(">"), ikili);
    for (QPushButton *d : {sol, sag}) {
      d->setFixedSize(100, 40);
      h->addWidget(d);
    }
    alan = new QLineEdit(this);
    alan->setAccessibleName(QStringLiteral("Ad alanı"));
    durum = new QLabel(QStringLiteral("Hazır"), this);
    durum->hide();
    for (QWidget *w : {static_cast<QWidget *>(kaydet), static_cast<QWidget *>(cift), ikili,
                       static_cast<QWidget *>(alan), static_cast<QWidget *>(durum)})
      v->addWidget(w);
    v->addStretch(1);
    resize(600, 400);
  }

protected:
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() == Qt::BackButton)
      ++geriSayisi;
  }
};

struct Sahne {
  Pencere p;
  QJsonObject son;
  QList<QJsonObject> hepsi;

  Sahne() {
    p.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
  }
  QJsonObject calistir(const QString &satir) {
    tamamla(ekranKomutuCalistir(&p, satir, [this](const QJsonObject &o) {
      son = o;
      hepsi << o;
    }));
    return son;
  }
};

} // namespace

TEST(EkranKomutlari, AdlaBulurVeAltindakineTiklar) {
  Sahne s;
  int kaydet = 0, cift = 0, sol = 0, sag = 0;
  QObject::connect(s.p.kaydet, &QPushButton::clicked, [&] { ++kaydet; });
  QObject::connect(s.p.cift, &QPushButton::clicked, [&] { ++cift; });
  QObject::connect(s.p.sol, &QPushButton::clicked, [&] { ++sol; });
  QObject::connect(s.p.sag, &QPushButton::clicked, [&] { ++sag; });
  struct Durum {
    const char *satir;
    bool ok;
    int kaydet, cift, sol, sag;
  } tablo[] = {
      {"tikla Kaydet", true, 1, 0, 0, 0},            // the text, without its mnemonic mark
      {"tikla \"Çift sözcük\"", true, 1, 1, 0, 0},   // a name with a blank, in quotes
      {"tikla ikili 5 20", true, 1, 1, 1, 0},        // the point from the left edge
      {"tikla ikili -5 20", true, 1, 1, 1, 1},       // ... and from the right
      {"tikla Yok", false, 1, 1, 1, 1},              // nothing of that name
      {"tikla Hazır", false, 1, 1, 1, 1},            // hidden: not found
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.satir);
    const QJsonObject y = s.calistir(QString::fromUtf8(d.satir));
    EXPECT_EQ(y.value(QStringLiteral("olay")).toString(), QStringLiteral("tikla"));
    EXPECT_EQ(y.value(QStringLiteral("ok")).toBool(), d.ok);
    EXPECT_EQ(kaydet, d.kaydet);
    EXPECT_EQ(cift, d.cift);
    EXPECT_EQ(sol, d.sol);
    EXPECT_EQ(sag, d.sag);
  }

  // An entry of the open popup menu, by its text.
  QMenu menu(&s.p);
  int secildi = 0;
  QObject::connect(menu.addAction(QStringLiteral("&Aç")), &QAction::triggered, [&] { ++secildi; });
  QObject::connect(menu.addAction(QStringLiteral("Seç")), &QAction::triggered, [&] { secildi += 10; });
  menu.popup(s.p.mapToGlobal(QPoint(50, 50)));
  ASSERT_TRUE(bekleKadar([&] { return menu.isVisible(); }));
  EXPECT_TRUE(s.calistir(QStringLiteral("tikla Seç")).value(QStringLiteral("ok")).toBool());
  EXPECT_TRUE(bekleKadar([&] { return secildi == 10; }, 3000)) << secildi;

  // The right button asks for the widget's context menu; the back button reaches the window.
  int baglam = 0;
  s.p.alan->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(s.p.alan, &QWidget::customContextMenuRequested, [&](const QPoint &n) {
    ++baglam;
    EXPECT_EQ(n, QPoint(7, 9));
  });
  EXPECT_TRUE(s.calistir(QStringLiteral("sag \"Ad alanı\" 7 9")).value(QStringLiteral("ok")).toBool());
  EXPECT_EQ(baglam, 1);
  s.calistir(QStringLiteral("geri"));
  EXPECT_EQ(s.p.geriSayisi, 1);

  // Typing goes to the focus widget, a key after it.
  s.p.activateWindow();
  s.p.alan->setFocus();
  ASSERT_TRUE(bekleKadar([&] { return s.p.alan->hasFocus(); }));
  s.calistir(QStringLiteral("yaz merhaba dünya"));
  EXPECT_EQ(s.p.alan->text(), QStringLiteral("merhaba dünya"));
  EXPECT_TRUE(s.calistir(QStringLiteral("tus Backspace")).value(QStringLiteral("ok")).toBool());
  EXPECT_EQ(s.p.alan->text(), QStringLiteral("merhaba düny"));
  EXPECT_FALSE(s.calistir(QStringLiteral("tus Yokboyle")).value(QStringLiteral("ok")).toBool());
}

TEST(EkranKomutlari, BeklerVeResimCeker) {
  Sahne s;
  QTimer::singleShot(200, s.p.durum, [&] { s.p.durum->show(); });
  QJsonObject y = s.calistir(QStringLiteral("bekle Hazır 5000"));
  EXPECT_TRUE(y.value(QStringLiteral("ok")).toBool());
  EXPECT_TRUE(s.p.durum->isVisible());
  QTimer::singleShot(200, s.p.durum, [&] { s.p.durum->hide(); });
  EXPECT_TRUE(s.calistir(QStringLiteral("kaybol Hazır 5000")).value(QStringLiteral("ok")).toBool());
  EXPECT_FALSE(s.calistir(QStringLiteral("bekle Hazır 100")).value(QStringLiteral("ok")).toBool());

  // The window with a dialog over it: the dialog's pixels at its place.
  QDialog d(&s.p);
  d.setObjectName(QStringLiteral("kirmizi"));
  d.setStyleSheet(QStringLiteral("#kirmizi { background: #ff0000; }"));
  d.resize(100, 80);
  d.show();
  d.move(s.p.geometry().topLeft() + QPoint(300, 200));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  olaylariIsle(100);
  QTemporaryDir klasor;
  const QString yol = klasor.filePath(QStringLiteral("pencere.png"));
  y = s.calistir(QStringLiteral("resim ") + yol);
  EXPECT_TRUE(y.value(QStringLiteral("ok")).toBool());
  const QImage resim(yol);
  ASSERT_FALSE(resim.isNull());
  EXPECT_EQ(resim.size(), s.p.size());
  EXPECT_EQ(QColor(resim.pixel(350, 240)), QColor(Qt::red));
  EXPECT_NE(QColor(resim.pixel(250, 240)), QColor(Qt::red));
  EXPECT_EQ(y.value(QStringLiteral("pencereler")).toArray().size(), 2);

  // What is not understood is answered so.
  for (const char *satir : {"uc", "tikla", "boyut 10", "gorunum mor", "renk kirmizimsi"}) {
    SCOPED_TRACE(satir);
    EXPECT_EQ(s.calistir(QString::fromLatin1(satir)).value(QStringLiteral("olay")).toString(), QStringLiteral("hata"));
  }
}
