#include "ekranlar/iletisim/iletisim_balon_cizici.h"

#include "ekranlar/iletisim/iletisim_satir_modeli.h"
#include "l10n/app_l10n.h"
#include "widgets/cizim_yardimcilari.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kavilo {

using namespace widgets;

namespace {

constexpr int kKenar = 12;
constexpr int kDikey = 4;
constexpr int kIc = 10;
constexpr int kEtiket = 16;
constexpr int kDugmeYuk = 30;
constexpr int kAyrim = 4;

bool _koyu(const QPalette &p) { return p.color(QPalette::Window).lightness() < 128; }

QFont _yazi(qreal px, bool kalin = false, bool egik = false) {
  QFont f = QApplication::font();
  f.setPixelSize(static_cast<int>(px));
  f.setBold(kalin);
  f.setItalic(egik);
  return f;
}

// The key of a text's measure or elided line: font, width and text.
QString _olcuAnahtari(const QFont &f, int genislik, const QString &metin) {
  QString a = f.key();
  a += QChar(0x1F);
  a += QString::number(genislik);
  a += QChar(0x1F);
  a += metin;
  return a;
}

// A text's measure in a font: its width (`genislik` -1), the font's line height (-2), or
// the text's height wrapped to `genislik`. Kept by font, width and text: a conversation repeats its expressions and
// invitation texts, and every layout of a row measures them again. UI thread only.
int _olcu(const QFont &f, int genislik, const QString &metin) {
  static QHash<QString, int> bellek;
  const QString a = _olcuAnahtari(f, genislik, metin);
  if (const auto it = bellek.constFind(a); it != bellek.cend())
    return *it;
  if (bellek.size() >= 4096)
    bellek.clear();
  const QFontMetrics fm(f);
  const int olcu = genislik == -2 ? fm.height()
                   : genislik < 0
                       ? fm.horizontalAdvance(metin)
                       : fm.boundingRect(QRect(0, 0, std::max(genislik, 10), 10000), Qt::TextWordWrap, metin).height();
  bellek.insert(a, olcu);
  return olcu;
}

int _sarilmis(const QFont &f, int genislik, const QString &metin) {
  if (metin.isEmpty())
    return 0;
  return _olcu(f, std::max(genislik, 0), metin);
}

// Buttons laid out at the end of a line from `y`, wrapping to more lines when narrow.
int _dugmeleriDiz(BalonYerlesimi &y, const QList<BalonDugmesi> &dugmeler, const QRect &icAlan, int ust) {
  if (dugmeler.isEmpty())
    return 0;
  const QFontMetrics fm(_yazi(13, true));
  QList<std::pair<BalonDugmesi, int>> genislikler;
  for (BalonDugmesi d : dugmeler)
    genislikler.append({d, std::min(fm.horizontalAdvance(AppL10n::t(dugmeAnahtari(d))) + 28, icAlan.width())});
  int satirUst = ust, toplamYuk = kDugmeYuk;
  int x = icAlan.right() + 1;
  for (auto it = genislikler.rbegin(); it != genislikler.rend(); ++it) {
    if (x - it->second < icAlan.left()) {
      satirUst += kDugmeYuk + kAyrim;
      toplamYuk += kDugmeYuk + kAyrim;
      x = icAlan.right() + 1;
    }
    x -= it->second;
    y.dugmeler.prepend({it->first, QRect(x, satirUst, it->second, kDugmeYuk), AppL10n::t(dugmeAnahtari(it->first))});
    x -= 6;
  }
  return toplamYuk;
}

// A line elided to a width, kept by font, width and text as the measures are: a scroll
// paints the same lines strip after strip. UI thread only.
QString _kisaltilmis(const QFont &f, int genislik, const QString &metin) {
  static QHash<QString, QString> bellek;
  const QString a = _olcuAnahtari(f, genislik, metin);
  if (const auto it = bellek.constFind(a); it != bellek.cend())
    return *it;
  if (bellek.size() >= 4096)
    bellek.clear();
  const QString kisa = QFontMetrics(f).elidedText(metin, Qt::ElideRight, genislik);
  bellek.insert(a, kisa);
  return kisa;
}

// One line of text, elided to a width and laid out once. A scroll paints a row in several
// strips, and shaping its texts is the dearest part of a balloon; laid out, a line is one
// copy of cached glyphs. UI thread only.
struct TekSatirAnahtari {
  QFont yazi;
  int genislik = 0;
  QString metin;
  bool operator==(const TekSatirAnahtari &) const = default;
};

size_t qHash(const TekSatirAnahtari &a, size_t tohum = 0) { return qHashMulti(tohum, a.yazi, a.genislik, a.metin); }

const QStaticText &_tekSatir(const QFont &f, int genislik, const QString &metin) {
  static QHash<TekSatirAnahtari, QStaticText> bellek;
  TekSatirAnahtari a{f, genislik, metin};
  if (const auto it = bellek.constFind(a); it != bellek.cend())
    return *it;
  if (bellek.size() >= 4096)
    bellek.clear();
  // Peer texts are never read as markup.
  QStaticText t(_kisaltilmis(f, genislik, metin));
  t.setTextFormat(Qt::PlainText);
  t.prepare(QTransform(), f);
  return *bellek.insert(std::move(a), std::move(t));
}

// `metin` in `alan` as drawText would place one line by `hiza`. A line that does not fit
// its box is left to drawText, which clips it.
void _satirCiz(QPainter &p, const QRect &alan, const QString &metin, const QFont &f, int hiza) {
  const QStaticText &t = _tekSatir(f, alan.width(), metin);
  const QSizeF z = t.size();
  if (z.width() > alan.width() || z.height() > alan.height()) {
    p.drawText(alan, hiza, t.text());
    return;
  }
  const qreal x = (hiza & Qt::AlignRight)     ? alan.left() + (alan.width() - z.width())
                  : (hiza & Qt::AlignHCenter) ? alan.left() + (alan.width() - z.width()) / 2
                                              : alan.left();
  const qreal y = (hiza & Qt::AlignBottom)    ? alan.top() + (alan.height() - z.height())
                  : (hiza & Qt::AlignVCenter) ? alan.top() + (alan.height() - z.height()) / 2
                                              : alan.top();
  p.drawStaticText(QPointF(x, y), t);
}

QColor _metinRengi(const std::optional<QRgb> &renk, const QPalette &pal) {
  return renk ? QColor(Qt::white) : pal.color(QPalette::WindowText);
}

} // namespace

namespace {

// The balloon's background drawn at `alan`'s size with its top left at the origin; off
// the UI thread with `onbellekli` false.
void _balonSusuCiz(QPainter &p, const QRectF &alan, std::optional<QRgb> renk, bool koyu, bool onbellekli) {
  QLinearGradient g(alan.topLeft(), alan.bottomLeft());
  if (renk) {
    const QColor c = QColor::fromRgba(*renk);
    g.setColorAt(0, karistir(c, Qt::white, 0.22));
    g.setColorAt(1, karistir(c, Qt::black, 0.18));
  } else if (koyu) {
    g.setColorAt(0, QColor(0xFF3A404A));
    g.setColorAt(1, QColor(0xFF22262D));
  } else {
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0xFFECEFF3));
  }
  Golge golge;
  golge.renk = QColor(0, 0, 0, koyu ? 89 : 26);
  golge.kayma = QPointF(0, 2);
  golge.bulaniklik = 6;
  golgeCiz(p, alan, 18, golge, onbellekli);
  QPainterPath yol;
  yol.addRoundedRect(alan, 18, 18);
  p.fillPath(yol, g);
}

// Room around a balloon's background picture for its shadow.
constexpr int kGolgePayi = 16;

} // namespace

QString balonSusuAnahtari(const BalonSusuIstegi &i) {
  return QStringLiteral("kavilo-balon-susu:%1x%2:%3:%4:%5")
      .arg(i.alan.width() + 2 * kGolgePayi)
      .arg(i.alan.height() + 2 * kGolgePayi)
      .arg(i.renk ? *i.renk : 0u, 8, 16)
      .arg(i.renk ? 2 : (i.koyu ? 1 : 0))
      .arg(i.dpr, 0, 'f', 2);
}

QImage balonSusuResmi(const BalonSusuIstegi &i) {
  const QSize boyut = i.alan + QSize(2 * kGolgePayi, 2 * kGolgePayi);
  QImage r((QSizeF(boyut) * i.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  r.setDevicePixelRatio(i.dpr);
  r.fill(Qt::transparent);
  QPainter rp(&r);
  // The delegate's own hint: balloons are painted antialiased.
  rp.setRenderHint(QPainter::Antialiasing);
  _balonSusuCiz(rp, QRectF(QPointF(kGolgePayi, kGolgePayi), QSizeF(i.alan)), i.renk, i.koyu, false);
  rp.end();
  // A copy, so that the painter's state is freed with this thread's picture.
  return r.copy();
}

void balonSusuKoy(const BalonSusuIstegi &i, const QImage &resim) {
  if (!resim.isNull())
    QPixmapCache::insert(balonSusuAnahtari(i), QPixmap::fromImage(resim));
}

void balonSusu(QPainter &p, const QRectF &alan, std::optional<QRgb> renk, bool koyu) {
  // Kept as one picture: a scroll paints strips of the same balloons again and again,
  // and a conversation repeats a few sizes. Only where the picture lands on whole pixels
  // unscaled; elsewhere drawn as it is.
  const qreal dpr = tamPikselOrani(p, alan.adjusted(-kGolgePayi, -kGolgePayi, kGolgePayi, kGolgePayi));
  if (dpr == 0) {
    _balonSusuCiz(p, alan, renk, koyu, true);
    return;
  }
  const BalonSusuIstegi i{alan.size().toSize(), renk, koyu, dpr};
  const QString anahtar = balonSusuAnahtari(i);
  QPixmap pm;
  if (!QPixmapCache::find(anahtar, &pm)) {
    pm = QPixmap::fromImage(balonSusuResmi(i));
    QPixmapCache::insert(anahtar, pm);
  }
  birebirCiz(p, alan.topLeft() - QPointF(kGolgePayi, kGolgePayi), pm);
}

std::optional<BalonSusuIstegi> IletisimBalonCizici::eksikBalonSusu(int satir, int genislik, const QPalette &pal,
                                                                   qreal dpr) const {
  // A picture is kept only where it lands on whole device pixels.
  if (dpr <= 0 || dpr != std::floor(dpr))
    return std::nullopt;
  const IletisimSatiri &s = model_->satir(satir);
  std::optional<QRgb> renk;
  switch (s.tur) {
  case IletisimSatirTuru::tarih:
  case IletisimSatirTuru::silindi:
    return std::nullopt;
  case IletisimSatirTuru::oge:
    renk = ogeBalonu(s, grup_, model_->ilerleme(), model_->hazirlar()).renk;
    break;
  default: {
    const TekBalonBilgisi b = tekBalon(s);
    if (b.zeminYok || b.kart)
      return std::nullopt;
    renk = b.renk;
  }
  }
  const BalonSusuIstegi i{yerlesim(satir, genislik).balon.size(), renk, _koyu(pal), dpr};
  QPixmap pm;
  if (i.alan.isEmpty() || QPixmapCache::find(balonSusuAnahtari(i), &pm))
    return std::nullopt;
  return i;
}

namespace {

// A picture in a cell with rounded corners: scaled to cover the cell, centred, and
// clipped to the corners of radius 8. `h` is in the painter's coordinates.
template <typename Resim>
void _hucreResmiCiz(QPainter &p, const QRect &h, const Resim &resim) {
  QPainterPath yol;
  yol.addRoundedRect(h, 8, 8);
  p.save();
  p.setClipPath(yol);
  const QSize olcek = resim.size().scaled(h.size(), Qt::KeepAspectRatioByExpanding);
  const QRect hedef(QPoint(h.center().x() - olcek.width() / 2, h.center().y() - olcek.height() / 2), olcek);
  if constexpr (std::is_same_v<Resim, QImage>)
    p.drawImage(hedef, resim);
  else
    p.drawPixmap(hedef, resim);
  p.restore();
}

} // namespace

QImage yuvarlakHucre(const QImage &resim, QSize boyut, qreal dpr) {
  if (resim.isNull() || boyut.isEmpty() || dpr <= 0)
    return {};
  QImage r((QSizeF(boyut) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  r.setDevicePixelRatio(dpr);
  r.fill(Qt::transparent);
  QPainter rp(&r);
  // The delegate's own hint: balloons are painted antialiased.
  rp.setRenderHint(QPainter::Antialiasing);
  _hucreResmiCiz(rp, QRect(QPoint(0, 0), boyut), resim);
  rp.end();
  return r;
}

void IletisimBalonCizici::hucreKopyasiKoy(const QPixmap &resim, QSize boyut, qreal dpr, const QPixmap &kopya) const {
  if (resim.isNull() || kopya.isNull())
    return;
  hucreler_.insert(HucreAnahtari{resim.cacheKey(), boyut, dpr}, new QPixmap(kopya),
                   std::max<qsizetype>(1, qsizetype(kopya.width()) * kopya.height() * 4 / 1024));
}

void IletisimBalonCizici::hucreCiz(QPainter &p, const QRect &h, const QPixmap &resim) const {
  // A scroll paints a cell in several strips, and a clip path is the dearest part of a
  // strip: the rounded, scaled cell is kept as one picture with transparent corners, so
  // that each strip is one unscaled copy. Only where it lands on whole pixels unscaled;
  // elsewhere drawn as it is. The screen hands in copies its workers made with the
  // previews; one missing is made here once.
  const qreal dpr = tamPikselOrani(p, h);
  if (dpr == 0) {
    _hucreResmiCiz(p, h, resim);
    return;
  }
  const HucreAnahtari a{resim.cacheKey(), h.size(), dpr};
  if (const QPixmap *kayitli = hucreler_.object(a)) {
    birebirCiz(p, h.topLeft(), *kayitli);
    return;
  }
  ++arayuzdeYuvarlanan_;
  const QPixmap kopya = QPixmap::fromImage(yuvarlakHucre(resim.toImage(), h.size(), dpr));
  birebirCiz(p, h.topLeft(), kopya);
  hucreKopyasiKoy(resim, h.size(), dpr, kopya);
}

IletisimBalonCizici::IletisimBalonCizici(IletisimSatirModeli *model, bool grup, QObject *ust)
    : QStyledItemDelegate(ust), model_(model), grup_(grup) {
  connect(model_, &IletisimSatirModeli::satirDegisti, this, [this](const QString &a) { unut(a); });
  // A removed row's key may come back with other records.
  connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int ilk, int son) {
    for (int i = ilk; i <= son; ++i)
      unut(model_->anahtar(i));
  });
}

bool IletisimBalonCizici::etiketli(const IletisimSatiri &s) const {
  return grup_ && !s.giden && (s.tur == IletisimSatirTuru::oge || s.tur == IletisimSatirTuru::ifade);
}

BalonYerlesimi IletisimBalonCizici::yerlesim(int satir, int genislik) const {
  BalonYerlesimi y;
  const IletisimSatiri &s = model_->satir(satir);
  const int kullanilir = std::max(genislik - 2 * kKenar, 80);
  int ust = kDikey;
  if (etiketli(s)) {
    y.etiket = QRect(kKenar + 6, ust, kullanilir, kEtiket);
    ust += kEtiket;
  }
  auto yatay = [&](int bw) { return s.giden ? genislik - kKenar - bw : kKenar; };
  switch (s.tur) {
  case IletisimSatirTuru::tarih: {
    const int w = _olcu(_yazi(12, true), -1, tarihHapi(s.gun)) + 28;
    y.balon = QRect((genislik - w) / 2, ust + 4, w, 24);
    y.yukseklik = ust + 4 + 24 + 8;
    return y;
  }
  case IletisimSatirTuru::silindi:
    y.balon = QRect(kKenar, ust, kullanilir, 18);
    y.yukseklik = ust + 18 + kDikey;
    return y;
  case IletisimSatirTuru::oge: {
    const OgeBalonBilgisi b = ogeBalonu(s, grup_, model_->ilerleme(), model_->hazirlar());
    const int bw = std::min(b.enFazlaGenislik, kullanilir);
    const int hucre = (bw - 2 * 6 - (b.sutun - 1) * kAyrim) / b.sutun;
    const int satirSayisi = (b.hucre + b.sutun - 1) / b.sutun;
    const int x = yatay(bw);
    y.izgara = QRect(x + 6, ust + 6, bw - 12, satirSayisi * hucre + (satirSayisi - 1) * kAyrim);
    for (int i = 0; i < b.hucre; ++i)
      y.hucreler.append(QRect(y.izgara.left() + (i % b.sutun) * (hucre + kAyrim),
                              y.izgara.top() + (i / b.sutun) * (hucre + kAyrim), hucre, hucre));
    const QPoint orta = y.izgara.center();
    if (b.halka)
      y.halka = QRect(orta.x() - 24, orta.y() - 24, 48, 48);
    int alt = y.izgara.bottom() + 1 + 4 + 20;
    for (BalonDugmesi d : b.dugmeler) {
      if (d == BalonDugmesi::indir)
        y.dugmeler.append({d, QRect(orta.x() - 42, orta.y() - 18, 36, 36), AppL10n::t(dugmeAnahtari(d))});
      else if (d == BalonDugmesi::reddet)
        y.dugmeler.append({d, QRect(orta.x() + 6, orta.y() - 18, 36, 36), AppL10n::t(dugmeAnahtari(d))});
      else {
        y.dugmeler.append({d, QRect(x + 8, alt + 2, bw - 16, 28), AppL10n::t(dugmeAnahtari(d))});
        alt += 32;
      }
    }
    y.balon = QRect(x, ust, bw, alt + 6 - ust);
    y.yukseklik = y.balon.bottom() + 1 + kDikey;
    return y;
  }
  default:
    break;
  }
  const TekBalonBilgisi b = tekBalon(s);
  const int bw = std::min(b.enFazlaGenislik, kullanilir);
  if (b.zeminYok) {
    const QFont f = _yazi(34);
    const int w = std::min(_olcu(f, -1, b.metin) + 8, bw);
    y.balon = QRect(yatay(w), ust, w, _olcu(f, -2, QString()) + 4);
    y.yukseklik = y.balon.bottom() + 1 + kDikey;
    return y;
  }
  const int icGenislik = bw - 2 * kIc - (s.tur == IletisimSatirTuru::album ? 64 : 0);
  int h = kIc;
  if (!b.baslik.isEmpty())
    h += _sarilmis(_yazi(13, true), icGenislik, b.baslik) + 4;
  if (!b.metin.isEmpty())
    h += _sarilmis(_yazi(14), icGenislik, b.metin) + 4;
  if (!b.altSatir.isEmpty())
    h += 16 + 2;
  if (!b.durumMetni.isEmpty())
    h += 16 + 2;
  if (s.tur == IletisimSatirTuru::album)
    h = std::max(h, kIc + 56 + 4);
  const int x = yatay(bw);
  const QRect ic(x + kIc, 0, bw - 2 * kIc, 0);
  h += _dugmeleriDiz(y, b.dugmeler, ic, ust + h);
  if (b.mesgul && b.dugmeler.isEmpty())
    h += kDugmeYuk;
  h += kIc;
  y.balon = QRect(x, ust, bw, h);
  y.yukseklik = y.balon.bottom() + 1 + kDikey;
  return y;
}

TekBalonBilgisi IletisimBalonCizici::tekBalon(const IletisimSatiri &s) const {
  const IletisimKaydi &k = s.ilk();
  if (s.tur == IletisimSatirTuru::album)
    return albumBalonu(k);
  if (s.tur == IletisimSatirTuru::ifade)
    return ifadeBalonu(k);
  if (s.tur == IletisimSatirTuru::eslesme)
    return eslesmeBalonu(k, mesgulMu && mesgulMu(k.id));
  return grupDavetBalonu(k, mesgulMu && mesgulMu(k.id));
}

QString IletisimBalonCizici::erisimMetni(int satir) const {
  const IletisimSatiri &s = model_->satir(satir);
  QStringList satirlar;
  switch (s.tur) {
  case IletisimSatirTuru::tarih:
    return tarihHapi(s.gun);
  case IletisimSatirTuru::silindi:
    return silindiIzi(s.ilk());
  case IletisimSatirTuru::oge: {
    const OgeBalonBilgisi b = ogeBalonu(s, grup_, model_->ilerleme(), model_->hazirlar());
    satirlar << b.altSatir << b.durumMetni;
    break;
  }
  default: {
    const TekBalonBilgisi b = tekBalon(s);
    satirlar << b.baslik << b.metin << b.altSatir << b.durumMetni;
    break;
  }
  }
  if (etiketli(s) && gonderenEtiketi)
    satirlar.prepend(gonderenEtiketi(s.ilk().esCihazId));
  satirlar.removeAll(QString());
  return satirlar.join(u'\n');
}

QSize IletisimBalonCizici::sizeHint(const QStyleOptionViewItem &secenek, const QModelIndex &indeks) const {
  const int genislik = secenek.rect.width() > 0 ? secenek.rect.width() : 360;
  const QString &anahtar = model_->anahtar(indeks.row());
  auto it = yukseklikler_.constFind(anahtar);
  if (it != yukseklikler_.cend() && it->first == genislik)
    return {genislik, it->second};
  const int h = yerlesim(indeks.row(), genislik).yukseklik;
  yukseklikler_.insert(anahtar, {genislik, h});
  return {genislik, h};
}

void IletisimBalonCizici::paint(QPainter *p, const QStyleOptionViewItem &secenek, const QModelIndex &indeks) const {
  const IletisimSatiri &s = model_->satir(indeks.row());
  const BalonYerlesimi y = yerlesim(indeks.row(), secenek.rect.width());
  const QPalette &pal = secenek.palette;
  const bool koyu = _koyu(pal);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->translate(secenek.rect.topLeft());
  // The part of the row being painted (a scroll paints a strip): cells and texts wholly
  // outside it are not drawn at all. Empty: all of it.
  QRect gorunen;
  if (const QPaintEngine *m = p->paintEngine(); m && !m->systemClip().isEmpty())
    gorunen = p->deviceTransform().inverted().mapRect(m->systemClip().boundingRect()).adjusted(-1, -1, 1, 1);
  if (p->hasClipping())
    gorunen =
        gorunen.isNull() ? p->clipBoundingRect().toAlignedRect() : gorunen & p->clipBoundingRect().toAlignedRect();
  auto yaz = [p, &gorunen](const QRect &alan, const QString &metin, const QFont &f, const QColor &renk, int hiza) {
    // Glyphs may stand out of their box (a tall emoji centred in a short line): only a
    // box well away from the painted part is left out.
    if (!gorunen.isNull() && !gorunen.intersects(alan.adjusted(-48, -48, 48, 48)))
      return;
    p->setFont(f);
    p->setPen(renk);
    if (hiza & Qt::TextWordWrap)
      p->drawText(alan, hiza, metin);
    else
      _satirCiz(*p, alan, metin, f, hiza);
  };
  if (!y.etiket.isEmpty() && gonderenEtiketi)
    yaz(y.etiket, guvenliSatir(gonderenEtiketi(s.ilk().esCihazId)), _yazi(11, true), pal.color(QPalette::Highlight),
        Qt::AlignLeft | Qt::AlignVCenter);
  switch (s.tur) {
  case IletisimSatirTuru::tarih: {
    QPainterPath yol;
    yol.addRoundedRect(y.balon, 12, 12);
    p->fillPath(yol, opakligiyla(pal.color(QPalette::WindowText), 0.08));
    yaz(y.balon, tarihHapi(s.gun), _yazi(12, true), pal.color(QPalette::WindowText), Qt::AlignCenter);
    break;
  }
  case IletisimSatirTuru::silindi:
    yaz(y.balon, silindiIzi(s.ilk()), _yazi(11, false, true), pal.color(QPalette::PlaceholderText),
        (s.giden ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    break;
  case IletisimSatirTuru::oge: {
    const OgeBalonBilgisi b = ogeBalonu(s, grup_, model_->ilerleme(), model_->hazirlar());
    balonSusu(*p, y.balon, b.renk, koyu);
    const QColor metin = _metinRengi(b.renk, pal);
    for (int i = 0; i < y.hucreler.size(); ++i) {
      const QRect &h = y.hucreler[i];
      if (!gorunen.isNull() && !gorunen.intersects(h))
        continue;
      const IletisimKaydi &k = s.kayitlar[static_cast<std::size_t>(i)];
      QPainterPath yol;
      yol.addRoundedRect(h, 8, 8);
      const QPixmap resim = hucreResmi ? hucreResmi(k, b.hazirlar.contains(k.id), h.width()) : QPixmap();
      if (!resim.isNull()) {
        hucreCiz(*p, h, resim);
      } else {
        // The placeholder and the "+n" veil fill the rounded cell itself: no clip to set.
        p->fillPath(yol, opakligiyla(metin, 0.12));
        yaz(h.adjusted(4, 4, -4, -4), guvenliSatir(k.dosyaAdi), _yazi(10), metin, Qt::AlignCenter);
      }
      if (i == y.hucreler.size() - 1 && !b.fazlasi.isEmpty()) {
        p->fillPath(yol, QColor(0, 0, 0, 140));
        yaz(h, b.fazlasi, _yazi(18, true), Qt::white, Qt::AlignCenter);
      }
    }
    if (!y.halka.isEmpty()) {
      p->setPen(Qt::NoPen);
      p->setBrush(QColor(0, 0, 0, 120));
      p->drawEllipse(y.halka);
      const QRectF halka = QRectF(y.halka).adjusted(6, 6, -6, -6);
      p->setPen(QPen(QColor(255, 255, 255, 70), 4));
      p->drawEllipse(halka);
      p->setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
      if (b.halkaDegeri) {
        p->drawArc(halka, 90 * 16, -static_cast<int>(std::round(*b.halkaDegeri * 360 * 16)));
        yaz(y.halka, b.halkaMetni, _yazi(11, true), Qt::white, Qt::AlignCenter);
      } else {
        p->drawArc(halka, 90 * 16, -90 * 16);
      }
    }
    const int altUst = y.izgara.bottom() + 1 + 4;
    QString satir = b.altSatir;
    if (b.ikon == BalonIkonu::indirildi)
      satir += QStringLiteral("  ✓✓");
    else if (b.ikon == BalonIkonu::iletildi)
      satir += QStringLiteral("  ➜");
    if (!b.durumMetni.isEmpty())
      satir += QStringLiteral("  ") + b.durumMetni;
    yaz(QRect(y.balon.left() + 10, altUst, y.balon.width() - 20, 20), satir, _yazi(12), metin,
        Qt::AlignLeft | Qt::AlignVCenter);
    break;
  }
  default: {
    const TekBalonBilgisi b = tekBalon(s);
    if (b.zeminYok) {
      yaz(y.balon, b.metin, _yazi(34), pal.color(QPalette::WindowText),
          (s.giden ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      break;
    }
    if (b.kart) {
      QPainterPath yol;
      yol.addRoundedRect(QRectF(y.balon).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
      p->fillPath(yol, pal.color(QPalette::Base));
      p->setPen(QPen(opakligiyla(pal.color(QPalette::Highlight), 0.5), 1));
      p->drawPath(yol);
    } else {
      balonSusu(*p, y.balon, b.renk, koyu);
    }
    const QColor metin = _metinRengi(b.renk, pal);
    QRect ic = y.balon.adjusted(kIc, kIc, -kIc, -kIc);
    if (s.tur == IletisimSatirTuru::album) {
      const QRect kapak(ic.left(), ic.top(), 56, 56);
      QPainterPath yol;
      yol.addRoundedRect(kapak, 10, 10);
      p->fillPath(yol, QColor(255, 255, 255, 60));
      yaz(kapak, QStringLiteral("🖼"), _yazi(24), metin, Qt::AlignCenter);
      ic.setLeft(ic.left() + 64);
    }
    int yy = ic.top();
    auto satirYaz = [&](const QString &t, const QFont &f, const QColor &c, bool sar) {
      if (t.isEmpty())
        return;
      const int h = sar ? _sarilmis(f, ic.width(), t) : 16;
      yaz(QRect(ic.left(), yy, ic.width(), h), t, f, c,
          sar ? (Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop) : (Qt::AlignLeft | Qt::AlignVCenter));
      yy += h + (sar ? 4 : 2);
    };
    satirYaz(b.baslik, _yazi(13, true), b.kart ? pal.color(QPalette::Highlight) : metin, true);
    satirYaz(b.metin, _yazi(14), metin, true);
    satirYaz(b.altSatir, _yazi(11), b.renk ? metin : pal.color(QPalette::PlaceholderText), false);
    satirYaz(b.durumMetni, _yazi(11, false, true), b.renk ? metin : pal.color(QPalette::PlaceholderText), false);
    if (b.mesgul && b.dugmeler.isEmpty())
      yaz(QRect(ic.left(), yy, ic.width(), kDugmeYuk), QStringLiteral("…"), _yazi(18, true), metin,
          Qt::AlignRight | Qt::AlignVCenter);
    break;
  }
  }
  p->restore();
}

} // namespace kavilo
