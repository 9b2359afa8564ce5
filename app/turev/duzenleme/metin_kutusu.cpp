/*
 * Models, measures and draws the movable text boxes. `metinStili` derives a style from a box, and
 * `yerlestir` breaks the text into lines under a width limit. Both the sizing functions and
 * `metinKutusuCiz` rely on that one layout, so a box grown to fit its text has room for the same
 * lines when drawn. The margin of 8 on each side appears as 16 in the sizing and again in the
 * drawing, and must stay equal in both.
 */
#include "turev/duzenleme/metin_kutusu.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kavilo {

QString cerceveTipiAdi(MetinKutuCerceveTipi t) {
  switch (t) {
  case MetinKutuCerceveTipi::yok: return QStringLiteral("yok");
  case MetinKutuCerceveTipi::dikdortgen: return QStringLiteral("dikdortgen");
  case MetinKutuCerceveTipi::elips: return QStringLiteral("elips");
  case MetinKutuCerceveTipi::kalp: return QStringLiteral("kalp");
  case MetinKutuCerceveTipi::konusma: return QStringLiteral("konusma");
  case MetinKutuCerceveTipi::dusunce: return QStringLiteral("dusunce");
  }
  // Reached only by a value outside the enum, which then counts as having no frame.
  return QStringLiteral("yok");
}

QString cerceveTipiEtiketAnahtari(MetinKutuCerceveTipi t) {
  switch (t) {
  case MetinKutuCerceveTipi::yok: return QStringLiteral("cizim_cerceve_yok");
  case MetinKutuCerceveTipi::dikdortgen: return QStringLiteral("cizim_dikdortgen");
  // The label key for the ellipse says "daire", unlike the recipe name "elips" in
  // `cerceveTipiAdi`; the two sets are separate and can't be derived from each other.
  case MetinKutuCerceveTipi::elips: return QStringLiteral("cizim_daire");
  case MetinKutuCerceveTipi::kalp: return QStringLiteral("cizim_kalp");
  case MetinKutuCerceveTipi::konusma: return QStringLiteral("cizim_konusma");
  case MetinKutuCerceveTipi::dusunce: return QStringLiteral("cizim_dusunce");
  }
  return QStringLiteral("cizim_cerceve_yok");
}

DraggedTextBox DraggedTextBox::yeni(QRectF alan) {
  DraggedTextBox k;
  k.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  k.x = alan.x();
  k.y = alan.y();
  k.width = alan.width();
  k.height = alan.height();
  return k;
}

SiraliJson DraggedTextBox::toJson() const {
  SiraliJson o = SiraliJson::nesne();
  o.ekle(QStringLiteral("id"), SiraliJson::metin(id));
  o.ekle(QStringLiteral("x"), SiraliJson::gercek(x));
  o.ekle(QStringLiteral("y"), SiraliJson::gercek(y));
  o.ekle(QStringLiteral("width"), SiraliJson::gercek(width));
  o.ekle(QStringLiteral("height"), SiraliJson::gercek(height));
  o.ekle(QStringLiteral("rotation"), SiraliJson::gercek(rotation));
  o.ekle(QStringLiteral("content"), SiraliJson::metin(content));
  o.ekle(QStringLiteral("kalin"), SiraliJson::mantiksal(kalin));
  o.ekle(QStringLiteral("italik"), SiraliJson::mantiksal(italik));
  o.ekle(QStringLiteral("altiCizili"), SiraliJson::mantiksal(altiCizili));
  o.ekle(QStringLiteral("fontFamily"), SiraliJson::metin(fontFamily));
  o.ekle(QStringLiteral("fontSize"), SiraliJson::gercek(fontSize));
  o.ekle(QStringLiteral("metinRengi"), SiraliJson::sayi(qint64(quint32(metinRengi))));
  o.ekle(QStringLiteral("zeminRengi"), SiraliJson::sayi(qint64(quint32(zeminRengi))));
  o.ekle(QStringLiteral("cerceveTipi"), SiraliJson::metin(cerceveTipiAdi(cerceveTipi)));
  // Written as a constant; the field `metinHizala` is not consulted.
  o.ekle(QStringLiteral("metinHizala"), SiraliJson::metin(QStringLiteral("center")));
  return o;
}

QFont MetinKutuStili::font() const {
  QFont f(aile);
  // QFont takes whole pixel sizes above 0, so the size is rounded and held at 1 or more.
  f.setPixelSize(std::max(1, int(std::lround(boyut))));
  f.setWeight(agirlik >= 700 ? QFont::Bold : QFont::Normal);
  f.setItalic(italik);
  f.setUnderline(altiCizili);
  return f;
}

namespace MetinKutuYardimcisi {

MetinKutuStili metinStili(const DraggedTextBox &kutu) {
  MetinKutuStili s;
  s.renk = kutu.metinRengi;
  s.boyut = kutu.fontSize;
  s.agirlik = kutu.kalin ? 700 : 400;
  s.italik = kutu.italik;
  s.satirYuksekligi = 1.25 * kutu.fontSize;
  s.altiCizili = kutu.altiCizili;
  s.aile = kutu.fontFamily;
  // A fully transparent background leaves `zemin` unset, which makes the drawing skip the line
  // rectangles.
  if (qAlpha(kutu.zeminRengi) != 0)
    s.zemin = kutu.zeminRengi;
  return s;
}

MetinYerlesimi yerlestir(const MetinKutuStili &stil, const QString &metin, double enFazlaGenislik) {
  MetinYerlesimi y;
  QTextLayout duzen(metin, stil.font());
  QTextOption secenek;
  // Breaks at word boundaries, and inside a word only when it doesn't fit on a line by itself.
  secenek.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  duzen.setTextOption(secenek);
  QString satirSonlu = metin;
  // QTextLayout breaks lines at the line separator character, not at '\n'. The swap is one
  // character for one, so the stored line ranges also fit the original text.
  satirSonlu.replace(u'\n', QChar::LineSeparator);
  duzen.setText(satirSonlu);
  duzen.beginLayout();
  for (;;) {
    QTextLine s = duzen.createLine();
    if (!s.isValid())
      break;
    // A box no wider than its margins would give a limit of zero or below; 1 keeps the layout
    // going, with text broken into very short lines.
    s.setLineWidth(std::max(1.0, enFazlaGenislik));
    const double g = std::min(s.naturalTextWidth(), std::max(1.0, enFazlaGenislik));
    y.satirlar.append({s.textStart(), s.textLength(), g});
    y.genislik = std::max(y.genislik, g);
  }
  duzen.endLayout();
  // Lines are spaced by the style's line height, not by the font's own, so the lines get no
  // position here; the drawing places them by index.
  y.yukseklik = double(y.satirlar.size()) * stil.satirYuksekligi;
  return y;
}

QSizeF icerikMinBoyut(const DraggedTextBox &kutu, double genislik) {
  // The space gives an empty box the height of one line: at size 24 that is 30 + 16 = 46.
  const QString metin = kutu.content.isEmpty() ? QStringLiteral(" ") : kutu.content;
  const MetinYerlesimi y = yerlestir(metinStili(kutu), metin, genislik - 16);
  return {std::max(80.0, y.genislik + 16), std::max(36.0, y.yukseklik + 16)};
}

void icerigeGoreBuyut(DraggedTextBox &kutu) {
  // Measured at the current width, so long text wraps and mainly the height grows: three lines at
  // size 24 need 3 × 30 + 16 = 106. The width changes only when it is below the minimum of 80.
  const QSizeF b = icerikMinBoyut(kutu, kutu.width);
  kutu.width = std::max(kutu.width, b.width());
  kutu.height = std::max(kutu.height, b.height());
}

DraggedTextBox kopyala(const DraggedTextBox &kutu) {
  DraggedTextBox k = kutu;
  k.metinHizala = Qt::AlignHCenter;
  return k;
}

QList<DraggedTextBox> listeKopyala(const QList<DraggedTextBox> &liste) {
  QList<DraggedTextBox> l;
  l.reserve(liste.size());
  for (const DraggedTextBox &k : liste)
    l.append(kopyala(k));
  return l;
}

} // namespace MetinKutuYardimcisi

namespace {

QPainterPath kalpYolu(double w, double h) {
  // Starts at the bottom tip, curves up the left side to the notch at 0.38 of the height, and
  // returns down the right side as its mirror image.
  QPainterPath p(QPointF(0.5 * w, 0.88 * h));
  p.cubicTo(0.05 * w, 0.55 * h, 0.05 * w, 0.15 * h, 0.5 * w, 0.38 * h);
  p.cubicTo(0.95 * w, 0.15 * h, 0.95 * w, 0.55 * h, 0.5 * w, 0.88 * h);
  p.closeSubpath();
  return p;
}

} // namespace

void MetinKutuCercevePainter::paint(QPainter &p, QSizeF boyut) const {
  if (tip == MetinKutuCerceveTipi::yok)
    return;
  const double w = boyut.width(), h = boyut.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPen kalem(QColor::fromRgba(cizgiRengi), cizgiKalinligi);
  const bool doldur = dolgu && qAlpha(*dolgu) > 0;
  // each shape: the fill (when any), then the stroke
  auto ciz = [&](const QPainterPath &yol) {
    if (doldur)
      p.fillPath(yol, QColor::fromRgba(*dolgu));
    p.strokePath(yol, kalem);
  };
  const double cx = w / 2;
  switch (tip) {
  case MetinKutuCerceveTipi::yok: break;
  case MetinKutuCerceveTipi::dikdortgen: {
    QPainterPath y;
    y.addRect(QRectF(0, 0, w, h));
    ciz(y);
    break;
  }
  case MetinKutuCerceveTipi::elips: {
    QPainterPath y;
    y.addEllipse(QRectF(0, 0, w, h));
    ciz(y);
    break;
  }
  case MetinKutuCerceveTipi::kalp: ciz(kalpYolu(w, h)); break;
  case MetinKutuCerceveTipi::konusma: {
    // The corner radius is 12% of the body's shorter side, held between 4 and 24: a 200 × 100 box
    // has a body 82 high and a radius of 9.84.
    const double r = std::clamp(0.12 * std::min(w, 0.82 * h), 4.0, 24.0);
    QPainterPath govde;
    govde.addRoundedRect(QRectF(0, 0, w, 0.82 * h), r, r);
    ciz(govde);
    // The tail is an open path, 24 wide at its base, and is stroked without the fill that `ciz`
    // would add.
    QPainterPath kuyruk(QPointF(cx - 12, 0.82 * h));
    kuyruk.lineTo(cx, h);
    kuyruk.lineTo(cx + 12, 0.82 * h);
    p.strokePath(kuyruk, kalem);
    break;
  }
  case MetinKutuCerceveTipi::dusunce: {
    const double s = 0.35 * std::abs(std::min(w, h));
    // Below 4, when the shorter side is under about 11.4, nothing is drawn for this style. The
    // break still leads to the restore at the end.
    if (s < 4)
      break;
    QPainterPath bulut;
    bulut.addEllipse(QPointF(cx, s), s, 0.8 * s);
    ciz(bulut);
    QPainterPath halkalar;
    halkalar.addEllipse(QPointF(cx - 0.5 * s, h - 0.3 * s), 0.35 * s, 0.35 * s);
    // Centred on the bottom edge, so the lower half of this small ring lies outside the box.
    halkalar.addEllipse(QPointF(cx - 0.85 * s, h), 0.22 * s, 0.22 * s);
    p.strokePath(halkalar, kalem);
    break;
  }
  }
  p.restore();
}

void metinKutusuCiz(QPainter &p, const DraggedTextBox &kutu) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Moves the origin to the box's centre, turns there, then moves back by half the size. After
  // this, (0, 0) is the box's top left corner and the rest is drawn unrotated; another order would
  // turn it about a different point.
  p.translate(kutu.x + kutu.width / 2, kutu.y + kutu.height / 2);
  p.rotate(kutu.rotation * 180.0 / M_PI);
  p.translate(-kutu.width / 2, -kutu.height / 2);
  if (kutu.cerceveTipi != MetinKutuCerceveTipi::yok) {
    QRgb cizgi = kutu.metinRengi;
    // The frame takes the text's colour, but its alpha is replaced by 217 (0.85 × 255, rounded),
    // whatever the text's own alpha.
    cizgi = qRgba(qRed(cizgi), qGreen(cizgi), qBlue(cizgi), int(std::lround(0.85 * 255)));
    MetinKutuCercevePainter{kutu.cerceveTipi, cizgi, std::nullopt, 1.5}.paint(p, {kutu.width, kutu.height});
  }
  if (!kutu.content.isEmpty()) {
    const MetinKutuStili stil = MetinKutuYardimcisi::metinStili(kutu);
    const double alanG = kutu.width - 16, alanY = kutu.height - 16;
    const MetinYerlesimi y = MetinKutuYardimcisi::yerlestir(stil, kutu.content, alanG);
    const QFont font = stil.font();
    const QFontMetricsF olcu(font);
    // the half-leading above and below the glyphs of each line
    const double ustBosluk = (stil.satirYuksekligi - (olcu.ascent() + olcu.descent())) / 2;
    // Centres the block inside the margins. Text taller than that area gives a negative offset and
    // overflows equally above and below.
    const double ust = 8 + (alanY - y.yukseklik) / 2;
    QString metin = kutu.content;
    // The same swap as in `yerlestir`, so its line ranges can be cut from this string.
    metin.replace(u'\n', QChar::LineSeparator);
    p.setFont(font);
    p.setPen(QColor::fromRgba(stil.renk));
    for (qsizetype i = 0; i < y.satirlar.size(); ++i) {
      const MetinSatiri &s = y.satirlar[i];
      const double sol = 8 + (alanG - s.genislik) / 2;
      const double satirUst = ust + double(i) * stil.satirYuksekligi;
      if (stil.zemin)
        p.fillRect(QRectF(sol, satirUst, s.genislik, stil.satirYuksekligi), QColor::fromRgba(*stil.zemin));
      // A line's range may include its separator and the spaces at its ends, which are dropped
      // before drawing.
      const QString parca = metin.mid(s.bas, s.uzunluk).remove(QChar::LineSeparator).trimmed();
      // drawText expects the baseline, hence the line's top plus the half-leading plus the ascent.
      p.drawText(QPointF(sol, satirUst + ustBosluk + olcu.ascent()), parca);
    }
  }
  p.restore();
}

} // namespace kavilo
