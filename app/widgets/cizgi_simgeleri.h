#pragma once

// The line icons of the shell and the screens, drawn with strokes of one colour.

#include "tema/renk_semasi.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QPainter;
class QWidget;

namespace kavilo {

enum class Simge {
  tamEkran,
  eksi,
  kare,
  kapat,
  yenile,
  ara,
  parlaklik,
  galeri,
  cihazlar,
  klasor,
  album,
  kure,
  ayarlar,
  gecmis,
  yayin,
  yayinBagli,
  baglantiEkle,
  solOk,
  sagOk,
  onay,
  hata,
  bilgi, // a circle with an "i"
  oklar,
  baglantiYok,
  wifi,
  hucresel,
  ay,
  engel,
  gruplar,
  belge,
  muzik,
  sohbet,
  raptiye,
  ucNokta,
  kalem,
  grupEkle,
  gonder,
  sil,
  bilgisayar,
  tablet,
  telefon,
  izgara,
  depolama,
  uygulamalar,
  vurguKalemi,
  geriAl,
  temizle,
  disariAc,
  goz,
  kilitAcik,
  kilit,
  baglanti,
  arti,
  // the image editor's tools
  ileriAl,
  el,
  dondur,
  kirp,
  daire,
  cizgi,
  okSag,
  metin,
  filtre,
  sihirDegnegi,
  kaydiricilar,
  kalinlik,
  // the camera
  kamera,
  flasAcik,
  flasOtomatik,
  flasKapali,
  fener,
  // the collage's toolbar
  resimEkle,
  boyaKovasi,
  gulenYuz,
  oneGetir,
  arkayaGonder
};

// Draws `s` inside `alan` with strokes of `renk`.
void simgeCiz(QPainter &p, Simge s, const QRectF &alan, const QColor &renk);
QIcon simgeIkonu(Simge s, int boyut, const QColor &renk);

// Where a theme-following icon takes its colour, asked again each time it is drawn.
using SimgeRengi = std::function<QColor(const QWidget &)>;
// The role's colour in the theme applied last.
SimgeRengi temaRengi(QColor RenkSemasi::*rol);
// The role's colour in the widget's own palette.
SimgeRengi paletRengi(QPalette::ColorRole rol);

// Gives the button the icon `s` of `boyut` in `renk`, and draws it again whenever the
// button's palette or style changes (the theme switched while it is shown). A later call
// on the same button replaces icon and colour.
void temaliSimge(QAbstractButton *dugme, Simge s, int boyut, SimgeRengi renk);
// The same for a label's picture.
void temaliSimge(QLabel *etiket, Simge s, int boyut, SimgeRengi renk);
// The same for an icon `ciz` draws in the colour it is given (a label shows it at
// `boyut`).
using IkonCizici = std::function<QIcon(const QColor &)>;
void temaliIkon(QAbstractButton *dugme, IkonCizici ciz, SimgeRengi renk);
void temaliIkon(QLabel *etiket, IkonCizici ciz, int boyut, SimgeRengi renk);

// Gives the widget the style sheet `stil` builds, and builds it again whenever the
// widget's palette or style changes, so that colours it reads from the theme (or the
// palette) follow a theme switch. The sheet is set only when its text changed; the style
// change setting it sends is not answered. A later call on the same widget replaces the
// builder (a widget whose sheet also follows its own state calls it again with the new
// state, never setStyleSheet beside it).
using StilYapici = std::function<QString()>;
void temaliStil(QWidget *w, StilYapici stil);

} // namespace kavilo
