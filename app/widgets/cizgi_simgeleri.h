#pragma once

// The line icons of the shell and the screens, drawn with strokes of one colour.

#include <QIcon>

class QPainter;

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

} // namespace kavilo
