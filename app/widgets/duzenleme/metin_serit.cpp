/*
 * Draws a row of style buttons from one set of values and turns each click into a signal, plus a
 * font panel that closes itself. A click never changes the values held in d_: the owner receives
 * the signal, decides, and passes the result back through ayarla, which redraws the icons in
 * yenile. Buttons are found by their label key, so the keys in the constructor, in yenile and in
 * the menus have to agree. The font panel works on its own: it places itself against a button,
 * reports a family and then deletes itself.
 */
#include "widgets/duzenleme/metin_serit.h"

#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/duzenleme/metin_kutu_geometrisi.h"
#include "widgets/duzenleme/yazi_tipleri.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace kavilo {

namespace metin_serit {

// The last entry has zero alpha and means no colour; ornekIkonu draws it as a sign rather than a
// swatch. The list is built on the first call and lives until exit, so the returned reference
// stays valid.
const QList<QRgb> &renkler() {
  static const QList<QRgb> l = {0xFF000000, 0xFF1565C0, 0xFFC62828, 0xFF2E7D32,
                                0xFF6A1B9A, 0xFFE65100, 0xFFFFFFFF, 0x00000000};
  return l;
}

const QList<double> &boyutlar() {
  static const QList<double> l = {12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 56, 64, 72};
  return l;
}

// Cuts towards zero instead of rounding: 18.9 gives "18".
QString boyutMetni(double boyut) { return QString::number(static_cast<long long>(std::trunc(boyut))); }

} // namespace metin_serit

namespace {

// Makes a square swatch for a colour. The rectangle is inset by half a pixel so that the one-pixel
// outline falls on whole pixels: at size 22 it runs from 0.5 to 21.5.
QIcon ornekIkonu(QRgb renk, int boyut) {
  QPixmap pm(boyut, boyut);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0.5, 0.5, boyut - 1, boyut - 1);
  // Only the alpha is tested, so a colour with zero alpha gets the sign whatever its other
  // channels hold. At size 22 the circle is inset by 4.84 on each side of the 21-wide square,
  // which leaves it 11.32 across.
  if (qAlpha(renk) == 0) {
    p.setPen(QPen(Qt::gray, 1));
    p.drawRoundedRect(r, 4, 4);
    // the no-entry sign
    const QRectF i = r.adjusted(boyut * 0.22, boyut * 0.22, -boyut * 0.22, -boyut * 0.22);
    p.setPen(QPen(QColor(0xC6, 0x28, 0x28), 1.5));
    p.drawEllipse(i);
    p.drawLine(i.topRight(), i.bottomLeft());
  } else {
    // Opaque white gets a grey outline because it would vanish on a light menu; the other colours
    // are filled without one.
    p.setPen(renk == 0xFFFFFFFF ? QPen(Qt::gray, 1) : QPen(Qt::NoPen));
    p.setBrush(QColor::fromRgba(renk));
    p.drawRoundedRect(r, 4, 4);
  }
  return QIcon(pm);
}

// Draws a frame type inside a margin of 15 percent: at size 22 the margin is 3.3 and the shape
// gets 15.4 by 15.4. Type yok has no outline to show, so four corner marks stand for it, each arm
// 30 percent of the side, here 4.62.
QIcon cerceveIkonu(MetinKutuCerceveTipi t, int boyut, const QColor &renk) {
  QPixmap pm(boyut, boyut);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double m = boyut * 0.15;
  p.translate(m, m);
  const QSizeF s(boyut - 2 * m, boyut - 2 * m);
  if (t == MetinKutuCerceveTipi::yok) {
    // corner marks
    p.setPen(QPen(renk, 1.5));
    const double k = s.width() * 0.3;
    p.drawPolyline(QPolygonF{{0, k}, {0, 0}, {k, 0}});
    p.drawPolyline(QPolygonF{{s.width() - k, 0}, {s.width(), 0}, {s.width(), k}});
    p.drawPolyline(QPolygonF{{s.width(), s.height() - k}, {s.width(), s.height()}, {s.width() - k, s.height()}});
    p.drawPolyline(QPolygonF{{k, s.height()}, {0, s.height()}, {0, s.height() - k}});
  } else {
    MetinKutuCercevePainter{t, renk.rgba(), std::nullopt, 1.5}.paint(p, s);
  }
  return QIcon(pm);
}

// Renders a short text as an icon in the caller's font, whose weight, slant or underline shows the
// style. Only the pixel size is replaced, on a copy: size 22 gives 17, since 17.6 is truncated.
QIcon yaziIkonu(const QString &harf, const QFont &font, int boyut, const QColor &renk) {
  QPixmap pm(boyut, boyut);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f = font;
  f.setPixelSize(int(boyut * 0.8));
  p.setFont(f);
  p.setPen(renk);
  p.drawText(QRect(0, 0, boyut, boyut), Qt::AlignCenter, harf);
  return QIcon(pm);
}

} // namespace

// The order matters here: the buttons must exist before the connects look them up with dugme, and
// yenile comes last because it sets an icon on each of them.
MetinSerit::MetinSerit(bool koyu, QWidget *ust) : QWidget(ust), koyu_(koyu) {
  setObjectName(QStringLiteral("metinSerit"));
  auto *dis = new QHBoxLayout(this);
  dis->setContentsMargins(0, 0, 0, 0);
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  kaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setFixedHeight(66);
  auto *icerik = new QWidget(kaydirma);
  auto *sira = new QHBoxLayout(icerik);
  sira->setContentsMargins(6, 2, 6, 2);
  sira->setSpacing(2);
  sira->addStretch(1);
  kaydirma->setWidget(icerik);
  dis->addWidget(kaydirma);
  for (const char *a :
       {"cizim_metin_yeni", "cizim_secim", "cizim_cerceve", "cizim_kalin", "cizim_italik", "cizim_alti_cizgi",
        "cizim_yazi_tipi", "cizim_font_boyutu", "cizim_metin_rengi", "cizim_zemin_rengi"}) {
    QToolButton *b = ekle(QString::fromLatin1(a));
    b->setParent(icerik);
    // count() - 1 is the index of the stretch, so each button lands just before it and the row
    // keeps the order of the key list: the first goes to index 0, the second to 1.
    sira->insertWidget(sira->count() - 1, b);
  }
  sira->addStretch(1);
  connect(dugme(QStringLiteral("cizim_metin_yeni")), &QToolButton::clicked, this, &MetinSerit::yeniIstendi);
  connect(dugme(QStringLiteral("cizim_secim")), &QToolButton::clicked, this, &MetinSerit::secimIstendi);
  // The toggles emit the opposite of the value in d_ and leave d_ alone. With kalin true a click
  // emits false, and a second click emits false again unless ayarla has brought the new value in
  // between.
  connect(dugme(QStringLiteral("cizim_kalin")), &QToolButton::clicked, this, [this] { emit kalinSecildi(!d_.kalin); });
  connect(dugme(QStringLiteral("cizim_italik")), &QToolButton::clicked, this,
          [this] { emit italikSecildi(!d_.italik); });
  connect(dugme(QStringLiteral("cizim_alti_cizgi")), &QToolButton::clicked, this,
          [this] { emit altiCiziliSecildi(!d_.altiCizili); });
  // The button itself goes out with the signal so that the receiver can place a panel against it,
  // as the FontSecici constructor needs.
  connect(dugme(QStringLiteral("cizim_yazi_tipi")), &QToolButton::clicked, this,
          [this] { emit fontIstendi(dugme(QStringLiteral("cizim_yazi_tipi"))); });
  // The menu is built anew on each click, so the bold entry and the colours follow d_ and the
  // theme as they are at that moment.
  connect(dugme(QStringLiteral("cizim_cerceve")), &QToolButton::clicked, this, [this] {
    auto *m = new QMenu(this);
    m->setObjectName(QStringLiteral("cerceveMenusu"));
    const QColor birincil = widgets::tema().renkler.primary;
    // Walks the enum by number, which relies on its values running without gaps from 0 to dusunce.
    // A type added after dusunce would not appear in the menu.
    for (int i = 0; i <= int(MetinKutuCerceveTipi::dusunce); ++i) {
      const auto t = MetinKutuCerceveTipi(i);
      const bool gecerli = t == d_.cerceve;
      QAction *a = m->addAction(cerceveIkonu(t, 20, gecerli ? birincil : palette().windowText().color()),
                                AppL10n::t(cerceveTipiEtiketAnahtari(t)));
      QFont f = a->font();
      f.setBold(gecerli);
      a->setFont(f);
      connect(a, &QAction::triggered, this, [this, t] { emit cerceveSecildi(t); });
    }
    menuAc(dugme(QStringLiteral("cizim_cerceve")), m);
  });
  connect(dugme(QStringLiteral("cizim_font_boyutu")), &QToolButton::clicked, this, [this] {
    auto *m = new QMenu(this);
    m->setObjectName(QStringLiteral("boyutMenusu"));
    for (double b : metin_serit::boyutlar()) {
      QAction *a = m->addAction(metin_serit::boyutMetni(b));
      QFont f = a->font();
      // An exact comparison is enough for the whole numbers of the table. A size outside it, such
      // as 30, leaves no entry bold.
      f.setBold(b == d_.boyut);
      a->setFont(f);
      connect(a, &QAction::triggered, this, [this, b] { emit boyutSecildi(b); });
    }
    menuAc(dugme(QStringLiteral("cizim_font_boyutu")), m);
  });
  // Both colour menus share this code and differ in the key and the signal, passed as a member
  // pointer. The inner lambda captures them by value because clicks arrive long after the
  // constructor's locals are gone.
  auto renkMenusu = [this](const QString &anahtar, void (MetinSerit::*sinyal)(QRgb)) {
    connect(dugme(anahtar), &QToolButton::clicked, this, [this, anahtar, sinyal] {
      auto *m = new QMenu(this);
      m->setObjectName(QStringLiteral("renkMenusu"));
      for (QRgb r : metin_serit::renkler()) {
        QAction *a = m->addAction(ornekIkonu(r, 18), QString());
        connect(a, &QAction::triggered, this, [this, r, sinyal] { emit(this->*sinyal)(r); });
      }
      menuAc(dugme(anahtar), m);
    });
  };
  renkMenusu(QStringLiteral("cizim_metin_rengi"), &MetinSerit::metinRengiSecildi);
  renkMenusu(QStringLiteral("cizim_zemin_rengi"), &MetinSerit::zeminRengiSecildi);
  // Gives the buttons their first icons from the default values. Without it an ayarla call with
  // those same defaults would return early and leave the buttons bare.
  yenile();
}

// The key serves three times: as object name for dugme, as label and as tooltip. The button starts
// as a child of the strip, and the constructor moves it into the scrolled content.
QToolButton *MetinSerit::ekle(const QString &anahtar) {
  auto *b = new QToolButton(this);
  b->setObjectName(anahtar);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setIconSize(QSize(22, 22));
  b->setFixedWidth(56);
  b->setText(AppL10n::t(anahtar));
  b->setToolTip(AppL10n::t(anahtar));
  QFont f = b->font();
  f.setPixelSize(9);
  b->setFont(f);
  dugmeler_.append(b);
  return b;
}

// Returns null for an unknown key. The callers in this class use the result unchecked, so a key
// they pass must be in the constructor's list.
QToolButton *MetinSerit::dugme(const QString &anahtar) const {
  for (QToolButton *b : dugmeler_)
    if (b->objectName() == anahtar)
      return b;
  return nullptr;
}

// popup returns at once, so the menu has to outlive this call; deleting it on close keeps menus
// from piling up under the strip, one per click. It opens 40 pixels below the button's top edge.
void MetinSerit::menuAc(QToolButton *d, QMenu *m) {
  m->setAttribute(Qt::WA_DeleteOnClose);
  m->popup(d->mapToGlobal(QPoint(0, 40)));
}

// Equal values return early, which spares redrawing ten icons. No signal is emitted from here, so
// an owner can call it while handling one of the strip's signals without starting a loop.
void MetinSerit::ayarla(const MetinSeritDegerleri &d) {
  if (d == d_)
    return;
  d_ = d;
  yenile();
}

// The colours are baked into the pixmaps, so a changed state needs new icons and not just a
// repaint.
void MetinSerit::yenile() {
  const RenkSemasi &r = widgets::tema().renkler;
  const QColor ikon = koyu_ ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 222);
  auto renk = [&](bool secili) { return secili ? r.primary : ikon; };
  QFont kalin = font();
  kalin.setBold(true);
  QFont italik = font();
  italik.setItalic(true);
  QFont alti = font();
  alti.setUnderline(true);
  auto kur = [this](const char *a, const QIcon &i, bool secili) {
    QToolButton *b = dugme(QString::fromLatin1(a));
    b->setIcon(i);
    b->setProperty("secili", secili);
  };
  kur("cizim_metin_yeni", yaziIkonu(QStringLiteral("+"), font(), 22, renk(d_.yerlestirmeModu)), d_.yerlestirmeModu);
  kur("cizim_secim", yaziIkonu(QStringLiteral("☝"), font(), 22, renk(d_.secimModu)), d_.secimModu);
  // The frame button counts as selected for any type but yok, and its icon shows the current frame
  // itself.
  kur("cizim_cerceve", cerceveIkonu(d_.cerceve, 22, d_.cerceve == MetinKutuCerceveTipi::yok ? ikon : r.primary),
      d_.cerceve != MetinKutuCerceveTipi::yok);
  kur("cizim_kalin", yaziIkonu(QStringLiteral("B"), kalin, 22, renk(d_.kalin)), d_.kalin);
  kur("cizim_italik", yaziIkonu(QStringLiteral("I"), italik, 22, renk(d_.italik)), d_.italik);
  kur("cizim_alti_cizgi", yaziIkonu(QStringLiteral("U"), alti, 22, renk(d_.altiCizili)), d_.altiCizili);
  QFont aileFontu(d_.aile);
  kur("cizim_yazi_tipi", yaziIkonu(QStringLiteral("Aa"), aileFontu, 22, ikon), false);
  // Replaces the label that ekle set with the family's short name: "Playfair Display" shows as
  // "Playfair", and a family outside the table as "Times".
  dugme(QStringLiteral("cizim_yazi_tipi"))->setText(NotYaziTipleri::etiketKisa(d_.aile));
  QFont boyutFontu = font();
  boyutFontu.setWeight(QFont::DemiBold);
  kur("cizim_font_boyutu", yaziIkonu(metin_serit::boyutMetni(d_.boyut), boyutFontu, 22, ikon), false);
  kur("cizim_metin_rengi", ornekIkonu(d_.metinRengi, 22), false);
  kur("cizim_zemin_rengi", ornekIkonu(d_.zeminRengi, 22), false);
}

// ---- the font picker ----

FontSecici::FontSecici(QWidget *pencere, const QWidget *dugme, const QString &gecerli) : QFrame(pencere) {
  setObjectName(QStringLiteral("fontSecici"));
  setFrameShape(QFrame::StyledPanel);
  temaliStil(this, [] {
    const RenkSemasi &r = widgets::tema().renkler;
    return QStringLiteral("#fontSecici{background:%1;border-radius:14px;border:1px solid %2;}")
        .arg(widgets::yuksekYuzey(widgets::tema()).name(), r.outlineVariant.name());
  });
  auto *dis = new QHBoxLayout(this);
  dis->setContentsMargins(8, 8, 8, 8);
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  kaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setStyleSheet(QStringLiteral("background:transparent;"));
  auto *icerik = new QWidget(kaydirma);
  auto *sira = new QHBoxLayout(icerik);
  sira->setContentsMargins(0, 0, 0, 0);
  sira->setSpacing(6);
  for (const NotYaziTipi &t : NotYaziTipleri::liste()) {
    auto *b = new QToolButton(icerik);
    b->setObjectName(t.aile);
    b->setFixedSize(54, 40);
    b->setText(t.kisa);
    QFont f(t.aile);
    f.setPixelSize(11);
    const bool secili = t.aile == gecerli;
    f.setBold(secili);
    b->setFont(f);
    temaliStil(b, [secili] {
      const RenkSemasi &r = widgets::tema().renkler;
      return QStringLiteral("QToolButton{border-radius:8px;border:1px solid %1;background:%2;}")
          .arg(secili ? r.primary.name() : r.outlineVariant.name(),
               secili ? r.primaryContainer.name() : widgets::enYuksekYuzey(widgets::tema()).name());
    });
    // The choice is reported before the panel closes, so a receiver gets secildi first and kapandi
    // after it. The family is copied because the handler runs after the loop has ended.
    connect(b, &QToolButton::clicked, this, [this, aile = t.aile] {
      emit secildi(aile);
      kapat();
    });
    sira->addWidget(b);
  }
  kaydirma->setWidget(icerik);
  dis->addWidget(kaydirma);
  const QSizeF pencereBoyutu = pencere->size();
  // mapTo requires `pencere` to be an ancestor of the button; the rectangle is then in the same
  // coordinates as the panel's geometry.
  const QRectF d(dugme->mapTo(pencere, QPoint(0, 0)), dugme->size());
  const QPointF konum = tuval_geometrisi::fontPaneliKonumu(d, pencereBoyutu);
  // The width is the constant, reduced to the window's width less 16 but never below 40 by the
  // window limit: a 50-wide window gives 40, not 34.
  const int genislik = int(std::min(tuval_geometrisi::kFontPaneliGenislik, std::max(40.0, pencereBoyutu.width() - 16)));
  setGeometry(int(konum.x()), int(konum.y()), genislik, int(tuval_geometrisi::kFontPaneliYukseklik) + 8);
  show();
  raise();
  // A filter on the application sees presses meant for other widgets too, which a filter on the
  // panel alone would miss.
  qApp->installEventFilter(this);
}

// Covers the case where the window destroys the panel without kapat having run; removing a filter
// that is already gone does nothing.
FontSecici::~FontSecici() { qApp->removeEventFilter(this); }

QToolButton *FontSecici::karo(const QString &aile) const { return findChild<QToolButton *>(aile); }

// The flag makes a second call do nothing, so kapandi is emitted once. Deletion is deferred
// because this runs inside a tile's click or inside the event filter, where the object is still in
// use.
void FontSecici::kapat() {
  if (kapaniyor_)
    return;
  kapaniyor_ = true;
  qApp->removeEventFilter(this);
  hide();
  emit kapandi();
  deleteLater();
}

// Closes the panel on a press in the same top-level window that hits neither the panel nor a child
// of it. Receivers that are not widgets fail the cast and are ignored, and a press in another
// window, such as a popup menu, leaves the panel open.
bool FontSecici::eventFilter(QObject *o, QEvent *e) {
  if (!kapaniyor_ && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::TouchBegin)) {
    auto *w = qobject_cast<QWidget *>(o);
    if (w && w != this && !isAncestorOf(w) && w->window() == window())
      kapat(); // the press goes on to what lies under
  }
  return QFrame::eventFilter(o, e);
}

} // namespace kavilo
