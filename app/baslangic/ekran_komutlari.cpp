#include "baslangic/ekran_komutlari.h"

#include "baslangic/ag_komutlari.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "tema/tema_servisi.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QJsonArray>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QWheelEvent>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Where a command acts: a widget and the part of it that the name stands for (the
// whole widget, or a menu entry's place in its menu).
struct Hedef {
  QPointer<QWidget> w;
  QRect alan;
};

// A button's or menu entry's text without its mnemonic marks.
QString _duzMetin(QString metin) {
  metin.replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u'\x01', u'&');
  return metin;
}

bool _adiUyar(QWidget *w, const QString &ad) {
  if (w->objectName() == ad || w->accessibleName() == ad)
    return true;
  if (auto *d = qobject_cast<QAbstractButton *>(w))
    return _duzMetin(d->text()) == ad;
  if (auto *l = qobject_cast<QLabel *>(w))
    return l->text() == ad;
  return false;
}

bool _gorunuyor(QWidget *w) { return w->isVisible() && !w->visibleRegion().isEmpty(); }

// The windows a name is looked for in, the one on top first: the open popup, the other
// showing windows (dialogs), the main window.
QList<QWidget *> _pencereler(QWidget *ana) {
  QList<QWidget *> l;
  if (QWidget *p = QApplication::activePopupWidget())
    l << p;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w != ana && w->isVisible() && !l.contains(w) && w->windowType() != Qt::ToolTip)
      l << w;
  if (ana)
    l << ana;
  return l;
}

std::optional<Hedef> _bul(QWidget *ana, const QString &ad) {
  if (ad == u"."_s && ana)
    return Hedef{ana, ana->rect()};
  for (QWidget *pencere : _pencereler(ana)) {
    if (auto *menu = qobject_cast<QMenu *>(pencere))
      for (QAction *a : menu->actions())
        if (a->isVisible() && !a->isSeparator() && _duzMetin(a->text()) == ad)
          return Hedef{menu, menu->actionGeometry(a)};
    if (_adiUyar(pencere, ad))
      return Hedef{pencere, pencere->rect()};
    for (QWidget *w : pencere->findChildren<QWidget *>())
      if (_gorunuyor(w) && _adiUyar(w, ad))
        return Hedef{w, w->rect()};
  }
  return std::nullopt;
}

// The point of `h` at (x, y) counted from its left and top edge, or from its right and
// bottom edge when negative; its middle when not given.
QPoint _nokta(const Hedef &h, std::optional<QPoint> yer) {
  if (!yer)
    return h.alan.center();
  return {yer->x() < 0 ? h.alan.right() + 1 + yer->x() : h.alan.left() + yer->x(),
          yer->y() < 0 ? h.alan.bottom() + 1 + yer->y() : h.alan.top() + yer->y()};
}

// The widget under `nokta` of `h` (what a real pointer there would reach) and the point in it.
std::pair<QWidget *, QPoint> _altindaki(const Hedef &h, QPoint nokta) {
  const QPoint genel = h.w->mapToGlobal(nokta);
  QWidget *pencere = h.w->window();
  QWidget *alt = pencere->childAt(pencere->mapFromGlobal(genel));
  if (!alt)
    alt = pencere;
  return {alt, alt->mapFromGlobal(genel)};
}

// Input goes through the event queue, as the window system's does: a click that opens a
// menu or a dialog with its own loop does not hold this command up.
void _fareTikla(const Hedef &h, QPoint nokta, Qt::MouseButton dugme) {
  const auto [alt, yerel] = _altindaki(h, nokta);
  const QPointF genel = alt->mapToGlobal(QPointF(yerel));
  QCoreApplication::postEvent(
      alt, new QMouseEvent(QEvent::MouseButtonPress, yerel, genel, dugme, dugme, Qt::NoModifier));
  QCoreApplication::postEvent(
      alt, new QMouseEvent(QEvent::MouseButtonRelease, yerel, genel, dugme, Qt::NoButton, Qt::NoModifier));
  if (dugme == Qt::RightButton)
    QCoreApplication::postEvent(alt, new QContextMenuEvent(QContextMenuEvent::Mouse, yerel, genel.toPoint()));
}

// The window as drawn (its backing store where the platform gives it), with the other
// showing windows painted over it at their places, popups last. A full-screen window (a
// page the program shows so) covers the main one: the picture is that window's, with
// what stands over it.
QImage _resim(QWidget *ana) {
  const auto cek = [](QWidget *w) {
    QScreen *ekran = w->screen();
    QPixmap p = ekran ? ekran->grabWindow(w->winId()) : QPixmap();
    return p.isNull() ? w->grab() : p;
  };
  QList<QWidget *> ustler = _pencereler(ana);
  std::reverse(ustler.begin(), ustler.end()); // the main window first, popups last
  std::stable_partition(ustler.begin(), ustler.end(), [](QWidget *w) { return w->windowType() != Qt::Popup; });
  qsizetype taban = 0;
  for (qsizetype i = 0; i < ustler.size(); ++i)
    if (ustler[i]->isFullScreen())
      taban = i;
  QWidget *alt = ustler.value(taban, ana);
  QImage resim = cek(alt).toImage().convertToFormat(QImage::Format_RGB32);
  QPainter p(&resim);
  for (qsizetype i = taban + 1; i < ustler.size(); ++i)
    p.drawPixmap(ustler[i]->geometry().topLeft() - alt->geometry().topLeft(), cek(ustler[i]));
  return resim;
}

QJsonObject _yanit(const QString &olay, bool ok) { return {{u"olay"_s, olay}, {u"ok"_s, ok}}; }

std::optional<QPoint> _yerOku(const QStringList &p, int i) {
  if (p.size() < i + 2)
    return std::nullopt;
  bool x = false, y = false;
  const QPoint n(p[i].toInt(&x), p[i + 1].toInt(&y));
  if (!x || !y)
    return std::nullopt;
  return n;
}

} // namespace

QCoro::Task<void> ekranKomutuCalistir(QWidget *pencere, QString satir, EkranOlayYazici yaz) {
  QPointer<QWidget> ana(pencere);
  const QStringList p = QProcess::splitCommand(satir);
  const QString komut = p.value(0);
  const QString ad = p.value(1);
  if (!ana || komut.isEmpty()) {
    yaz({{u"olay"_s, u"hata"_s}, {u"metin"_s, satir}});
    co_return;
  }
  if ((komut == u"tikla"_s || komut == u"sag"_s) && p.size() >= 2) {
    const std::optional<Hedef> h = _bul(ana, ad);
    if (h)
      _fareTikla(*h, _nokta(*h, _yerOku(p, 2)), komut == u"sag"_s ? Qt::RightButton : Qt::LeftButton);
    co_await bekle(60);
    QJsonObject y = _yanit(komut, h.has_value());
    y.insert(u"ad"_s, ad);
    yaz(y);
  } else if (komut == u"geri"_s && p.size() == 1) {
    // A mouse's back button, which the window takes wherever the pointer is.
    const QPoint orta = ana->rect().center();
    const QPointF genel = ana->mapToGlobal(QPointF(orta));
    for (QEvent::Type tur : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(ana, new QMouseEvent(tur, QPointF(orta), genel, Qt::BackButton,
                                                       tur == QEvent::MouseButtonPress ? Qt::BackButton : Qt::NoButton,
                                                       Qt::NoModifier));
    co_await bekle(60);
    yaz(_yanit(komut, true));
  } else if (komut == u"tekerlek"_s && p.size() == 3) {
    const std::optional<Hedef> h = _bul(ana, ad);
    if (h) {
      // A wheel event made here goes to its receiver alone (Qt passes only the window
      // system's on to the parents): it goes to the scrolling view under the point.
      auto [alt, yerel] = _altindaki(*h, h->alan.center());
      const QPointF genel = alt->mapToGlobal(QPointF(yerel));
      for (QWidget *w = alt; w; w = w->parentWidget())
        if (auto *alan = qobject_cast<QAbstractScrollArea *>(w->parentWidget()); alan && alan->viewport() == w) {
          alt = w;
          break;
        }
      QCoreApplication::postEvent(alt, new QWheelEvent(alt->mapFromGlobal(genel), genel, QPoint(),
                                                       QPoint(0, -120 * p[2].toInt()), Qt::NoButton, Qt::NoModifier,
                                                       Qt::NoScrollPhase, false));
    }
    co_await bekle(60);
    yaz(_yanit(komut, h.has_value()));
  } else if ((komut == u"tus"_s && p.size() == 2) || (komut == u"yaz"_s && p.size() >= 2)) {
    QWidget *odak = QApplication::focusWidget();
    if (!odak)
      odak = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : ana.data();
    if (komut == u"tus"_s) {
      const QKeySequence dizi = QKeySequence::fromString(ad);
      const bool ok = !dizi.isEmpty() && dizi[0].key() != Qt::Key_unknown;
      if (ok) {
        const QKeyCombination k = dizi[0];
        QCoreApplication::postEvent(odak, new QKeyEvent(QEvent::KeyPress, k.key(), k.keyboardModifiers()));
        QCoreApplication::postEvent(odak, new QKeyEvent(QEvent::KeyRelease, k.key(), k.keyboardModifiers()));
      }
      co_await bekle(60);
      yaz(_yanit(komut, ok));
    } else {
      const QString metin = p.mid(1).join(u' ');
      QCoreApplication::postEvent(odak, new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, metin));
      co_await bekle(60);
      yaz(_yanit(komut, true));
    }
  } else if (komut == u"bekle"_s && p.size() >= 2) {
    const qint64 sure = p.size() >= 3 ? p[2].toLongLong() : 10'000;
    const qint64 son = saat().monotonMs() + sure;
    bool var = false;
    while (ana && !(var = _bul(ana, ad).has_value()) && saat().monotonMs() < son)
      co_await bekle(50);
    QJsonObject y = _yanit(komut, var);
    y.insert(u"ad"_s, ad);
    yaz(y);
  } else if (komut == u"kaybol"_s && p.size() >= 2) {
    const qint64 sure = p.size() >= 3 ? p[2].toLongLong() : 10'000;
    const qint64 son = saat().monotonMs() + sure;
    bool gitti = false;
    while (ana && !(gitti = !_bul(ana, ad).has_value()) && saat().monotonMs() < son)
      co_await bekle(50);
    QJsonObject y = _yanit(komut, gitti);
    y.insert(u"ad"_s, ad);
    yaz(y);
  } else if (komut == u"boyut"_s && p.size() == 3) {
    const QSize boyut(p[1].toInt(), p[2].toInt());
    const bool ok = !boyut.isEmpty();
    if (ok)
      ana->resize(boyut);
    co_await bekle(100);
    if (!ana)
      co_return;
    QJsonObject y = _yanit(komut, ok && ana->size() == boyut);
    y.insert(u"genislik"_s, ana->width());
    y.insert(u"yukseklik"_s, ana->height());
    yaz(y);
  } else if (komut == u"gorunum"_s && p.size() == 2 &&
             (ad == u"sistem"_s || ad == u"acik"_s || ad == u"koyu"_s)) {
    const TemaModu mod = ad == u"koyu"_s ? TemaModu::koyu : ad == u"acik"_s ? TemaModu::acik : TemaModu::sistem;
    QCoro::Task<bool> degisim = TemaServisi::temaModuDegistir(mod);
    const bool ok = co_await std::move(degisim);
    co_await bekle(200);
    yaz(_yanit(komut, ok));
  } else if (komut == u"renk"_s && p.size() == 2 && QColor::isValidColorName(ad)) {
    QCoro::Task<bool> degisim = TemaServisi::renkDegistir(QColor::fromString(ad));
    const bool ok = co_await std::move(degisim);
    co_await bekle(200);
    yaz(_yanit(komut, ok));
  } else if (komut == u"resim"_s && p.size() == 2) {
    const QImage resim = _resim(ana);
    QJsonObject y = _yanit(komut, !resim.isNull() && resim.save(ad, "PNG"));
    y.insert(u"genislik"_s, resim.width());
    y.insert(u"yukseklik"_s, resim.height());
    QJsonArray pencereler;
    for (QWidget *w : _pencereler(ana))
      pencereler.append(QJsonObject{{u"ad"_s, w->objectName()},
                                    {u"yer"_s, QJsonArray{w->x(), w->y(), w->width(), w->height()}}});
    y.insert(u"pencereler"_s, pencereler);
    yaz(y);
  } else if (komut == u"adlar"_s && p.size() == 1) {
    QStringList adlar;
    for (QWidget *w : _pencereler(ana))
      for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!_gorunuyor(c))
          continue;
        QString metin;
        if (auto *d = qobject_cast<QAbstractButton *>(c))
          metin = _duzMetin(d->text());
        else if (auto *l = qobject_cast<QLabel *>(c))
          metin = l->text();
        for (const QString &a : {c->objectName(), c->accessibleName(), metin})
          if (!a.isEmpty() && !adlar.contains(a))
            adlar << a;
      }
    QJsonObject y = _yanit(komut, true);
    y.insert(u"adlar"_s, QJsonArray::fromStringList(adlar));
    yaz(y);
  } else {
    yaz({{u"olay"_s, u"hata"_s}, {u"metin"_s, satir}});
  }
}

void ekranKomutlariniBaslat(QWidget *pencere) {
  static bool basladi = false;
  if (qEnvironmentVariable("KAVILO_EKRAN_KOMUTLARI") != u"1"_s || std::exchange(basladi, true))
    return;
  // The lines run one after another: a command that waits holds the next one back.
  struct Okuyucu {
    QByteArray tampon;
    std::deque<QString> sira;
    bool calisiyor = false;
  };
  auto o = std::make_shared<Okuyucu>();
  QPointer<QWidget> ana(pencere);
  auto *bildirici = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(bildirici, &QSocketNotifier::activated, bildirici, [o, ana, bildirici] {
    char parca[4096];
    const ssize_t n = ::read(STDIN_FILENO, parca, sizeof parca);
    if (n <= 0) {
      bildirici->setEnabled(false);
      return;
    }
    o->tampon.append(parca, n);
    for (qsizetype i; (i = o->tampon.indexOf('\n')) >= 0; o->tampon.remove(0, i + 1))
      if (const QString satir = QString::fromUtf8(o->tampon.left(i)).trimmed(); !satir.isEmpty())
        o->sira.push_back(satir);
    if (std::exchange(o->calisiyor, true))
      return;
    arkaPlandaBaslat(
        [](std::shared_ptr<Okuyucu> o, QPointer<QWidget> ana) -> QCoro::Task<void> {
          while (!o->sira.empty()) {
            const QString satir = o->sira.front();
            o->sira.pop_front();
            QCoro::Task<void> calisma = ekranKomutuCalistir(ana, satir, agOlayYaz);
            co_await std::move(calisma);
          }
          o->calisiyor = false;
        }(o, ana),
        u"EkranKomutlari"_s);
  });
  agOlayYaz({{u"olay"_s, u"hazir"_s}});
}

} // namespace kavilo
