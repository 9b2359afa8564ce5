/*
 * Paints a link as a tile and turns mouse presses into taps and long presses, while the disk
 * checks run on a worker thread. Each paint asks KaroDosyaDenetcisi for the file facts and the
 * image loaders for the pictures; what is not ready yet is requested and a simpler face is drawn.
 * The signals of these sources trigger another paint, which picks up the results. Lookups missed
 * in one turn of the event loop travel as one batch, and nesil_ keeps answers from before a
 * tazele() out of the cache.
 */
#include "widgets/baglantilar/baglanti_karosu.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "widgets/baglantilar/baglanti_logosu.h"
#include "widgets/baglantilar/baglanti_simgeleri.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tema_renkleri.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QtConcurrent>

namespace kavilo {

namespace {

constexpr int kKucukGenislik = 320;
constexpr int kLogoGenislik = 128;

// A new thumbnail path gives a new key, so an old answer is not reused for it. Other changes to
// the link leave the key alone; they need tazele().
QString _anahtar(const Baglanti &b) { return b.uuid + u'\n' + b.kucukResimYolu; }

QCoro::Task<void> _denetle(QPointer<KaroDosyaDenetcisi> d, std::vector<Baglanti> baglantilar,
                           std::function<void(QHash<QString, KaroDosyalari>)> bitti) {
  // The worker gets its own copy of the links and never sees the checker, which is touched only
  // after the wait and only if it still lives.
  auto is = QtConcurrent::run([baglantilar] {
    QHash<QString, KaroDosyalari> h;
    for (const Baglanti &b : baglantilar)
      h.insert(_anahtar(b), karoDosyalariniBul(b));
    return h;
  });
  QHash<QString, KaroDosyalari> yanit = co_await std::move(is);
  if (d)
    bitti(std::move(yanit));
}

// A picture of the decoded-image cache, asked for when it is not there yet.
GoruntuYukleyici::Durum _resim(const QString &yol, int genislik, QPixmap *resim) {
  auto &y = GoruntuYukleyici::ornek();
  // The state returned is the one from before the request, so the caller draws its fallback now
  // and the picture on a later paint.
  const auto d = y.durum(yol, genislik, resim);
  if (d == GoruntuYukleyici::Durum::Yok)
    y.iste(yol, genislik);
  return d;
}

QImage _logo(const QString &adres, int genislik, bool *bozuk) {
  QImage r;
  auto &y = LogoYukleyici::ornek();
  const auto d = y.durum(adres, genislik, &r);
  if (d == LogoYukleyici::Durum::Yok)
    y.iste(adres, genislik);
  *bozuk = y.durum(adres, genislik) == LogoYukleyici::Durum::Bozuk;
  return r;
}

QRectF _ortala(QSizeF s, const QRectF &alan) {
  QRectF r(QPointF(), s);
  r.moveCenter(alan.center());
  return r;
}

void _butun(QPainter &p, const QRectF &kutu, const QImage &resim) {
  // Fits the whole image in without cropping: 128 x 64 in a box of 64 x 64 is drawn 64 x 32, with
  // 16 px free above and below.
  p.drawImage(_ortala(QSizeF(resim.size()).scaled(kutu.size(), Qt::KeepAspectRatio), kutu), resim);
}

// The empty face: a diagonal gradient and one centred element.
void _bos(QPainter &p, const QRectF &kutu, const BaglantiKarosuSecenekleri &s, const std::optional<QString> &logo,
          const QString &logoUrl, bool yuzAcik) {
  const Tema &t = widgets::tema();
  QLinearGradient g(kutu.topLeft(), kutu.bottomRight());
  g.setColorAt(0, widgets::yuksekYuzey(t));
  g.setColorAt(1, widgets::yedekliRenk(t.renkler.secondaryContainer, widgets::enYuksekYuzey(t)));
  p.fillRect(kutu, g);
  // The bare gradient stands while the file facts or the thumbnail are pending, so no symbol
  // flashes up before the picture.
  if (!yuzAcik)
    return;
  const Baglanti &b = s.baglanti;
  auto yedek = [&] {
    baglantiSimgesiCiz(p, turSimgesi(b.tur), _ortala({36, 36}, kutu), widgets::yuzeyUstuIkincil(t));
  };
  if (b.tur == u"liste") {
    const qreal boy = s.kompakt ? 36 : 76;
    QColor renk = s.renk ? QColor::fromRgba(*s.renk) : t.renkler.primary;
    // Only the primary colour used as a fallback is thinned to 75 %; a given colour keeps its own
    // alpha.
    if (!s.renk)
      renk.setAlphaF(0.75);
    const QRectF simge = _ortala({boy, boy}, kutu);
    baglantiSimgesiCiz(p, BaglantiSimgesi::klasor, simge, renk);
    if (s.adet) {
      QFont f = p.font();
      f.setBold(true);
      f.setPixelSize(s.kompakt ? 11 : 18);
      p.setFont(f);
      p.setPen(Qt::white);
      // The number sits a tenth of the symbol's height below its centre: 7.6 px at 76, 3.6 px at
      // 36.
      p.drawText(simge.translated(0, boy * 0.1), Qt::AlignCenter, QString::number(*s.adet));
    }
    return;
  }
  // The logo address counts only when no icon file was passed in. Until the logo is there, or if
  // it cannot be had, the kind symbol stands in.
  if (!logoUrl.isEmpty() && !logo) {
    bool bozuk = false;
    const QImage r = _logo(logoUrl, kLogoGenislik, &bozuk);
    if (!r.isNull())
      _butun(p, _ortala({64, 64}, kutu), r);
    else
      yedek();
    return;
  }
  if (!logo)
    return yedek();
  QPixmap r;
  if (_resim(*logo, kLogoGenislik, &r) == GoruntuYukleyici::Durum::Hazir)
    p.drawPixmap(_ortala({48, 48}, kutu), r, QRectF(r.rect()));
  else
    yedek();
}

// The title in small light type, at most two lines, the second one elided.
void _baslik(QPainter &p, const QRectF &alan, const QString &metin) {
  QFont f = p.font();
  f.setPixelSize(11);
  p.setFont(f);
  const QFontMetricsF fm(f);
  QTextLayout d(metin, f);
  QTextOption secenek;
  secenek.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  d.setTextOption(secenek);
  d.beginLayout();
  QStringList satirlar;
  for (int i = 0; i < 2; ++i) {
    QTextLine s = d.createLine();
    if (!s.isValid())
      break;
    s.setLineWidth(alan.width());
    // The second line takes all the remaining text, not just what the layout put there, so the
    // ellipsis shows that something was cut. simplified() turns line breaks in it into spaces.
    if (i == 1)
      satirlar << fm.elidedText(metin.mid(s.textStart()).simplified(), Qt::ElideRight, alan.width());
    else
      satirlar << metin.mid(s.textStart(), s.textLength()).trimmed();
  }
  d.endLayout();
  p.setPen(QColor(255, 255, 255, 235));
  // The lines are stacked up from the bottom edge, so a single line sits at the bottom and a
  // second one pushes the first up.
  qreal y = alan.bottom() - satirlar.size() * fm.height();
  for (const QString &s : satirlar) {
    p.drawText(QRectF(alan.left(), y, alan.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               s);
    y += fm.height();
  }
}

// The bottom-right badge; answers its width.
qreal _rozet(QPainter &p, const QRectF &kutu, const Baglanti &b) {
  const auto etiket = BaglantiServisi::uzantiEtiketi(b);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  // A text label gets 5 px of padding on each side, so a label 18 px wide makes a badge of 28; the
  // symbol badge is 22 wide.
  const qreal w = etiket ? QFontMetricsF(f).horizontalAdvance(*etiket) + 10 : 22;
  const QRectF r(kutu.right() - 6 - w, kutu.bottom() - 6 - 20, w, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 170));
  p.drawRoundedRect(r, 8, 8);
  if (etiket) {
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, *etiket);
  } else {
    baglantiSimgesiCiz(p, turSimgesi(b.tur, true), _ortala({14, 14}, r), Qt::white);
  }
  return w;
}

} // namespace

// Reads the disk and is called on a worker thread by _denetle(), so it must not touch widgets or
// pixmaps.
KaroDosyalari karoDosyalariniBul(const Baglanti &b) {
  KaroDosyalari d;
  d.kucukVar = !b.kucukResimYolu.isEmpty() && QFileInfo(b.kucukResimYolu).isFile();
  d.ikon = BaglantiServisi::ikonDosyasi(b);
  return d;
}

KaroDosyaDenetcisi::KaroDosyaDenetcisi(QObject *ust) : QObject(ust) {}

// Answers from the cache or queues the link and returns nullopt; hazir() tells when to ask again.
// Without a thumbnail path the icon is not looked up either, and the tile goes straight to the
// face that uses the logo address.
std::optional<KaroDosyalari> KaroDosyaDenetcisi::bul(const Baglanti &b) {
  if (b.kucukResimYolu.isEmpty())
    return KaroDosyalari{}; // nothing to look for
  const QString a = _anahtar(b);
  if (auto it = yanitlar_.constFind(a); it != yanitlar_.cend())
    return *it;
  bekleyenler_.insert(a, b);
  // Only the first miss arms the timer: if 30 links are missed in one turn, toplu() runs once with
  // all 30.
  if (!std::exchange(planli_, true))
    QTimer::singleShot(0, this, [this] { toplu(); });
  return std::nullopt;
}

void KaroDosyaDenetcisi::toplu() {
  // Cleared first, so that misses arriving while this batch runs can plan the next one. The list
  // may be empty here when tazele() came in between.
  planli_ = false;
  if (bekleyenler_.isEmpty())
    return;
  std::vector<Baglanti> liste(bekleyenler_.cbegin(), bekleyenler_.cend());
  bekleyenler_.clear();
  QPointer<KaroDosyaDenetcisi> ben(this);
  arkaPlandaBaslat(_denetle(ben, std::move(liste),
                            [ben, nesil = nesil_](QHash<QString, KaroDosyalari> yanit) {
                              // The number was copied when the batch started. If that was 4 and
                              // tazele() has made it 5, the answer is dropped and the next bul()
                              // asks afresh.
                              if (!ben || nesil != ben->nesil_)
                                return;
                              ben->yanitlar_.insert(yanit);
                              emit ben->hazir();
                            }),
                   QStringLiteral("BaglantiKarosu"));
}

void KaroDosyaDenetcisi::tazele() {
  // Emits nothing, so the caller has to repaint. planli_ stays as it is: a timer already queued
  // still fires and takes whatever has gathered by then.
  ++nesil_;
  yanitlar_.clear();
  bekleyenler_.clear();
}

void baglantiKarosuCiz(QPainter &p, const QRectF &kutu, const BaglantiKarosuSecenekleri &s,
                       const std::optional<KaroDosyalari> &dosyalar) {
  const Baglanti &b = s.baglanti;
  const Tema &t = widgets::tema();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (s.soluk)
    p.setOpacity(0.35);
  QPainterPath kose;
  kose.addRoundedRect(kutu, 10, 10);
  // This clip holds until the final restore(), which is why the plain rectangle fills below also
  // get rounded corners.
  p.setClipPath(kose);

  const QString &P = b.kucukResimYolu;
  // Such a thumbnail is an icon: it is drawn small in the centre instead of filling the tile, and
  // the top-left circle then shows the kind symbol rather than the same icon twice.
  const bool ikonYolu = P.endsWith(u"_ikon.png");
  const std::optional<QString> I = dosyalar ? dosyalar->ikon : std::nullopt;
  if (!dosyalar) {
    // A folder's face needs no file, so it can be drawn in full before the facts arrive.
    _bos(p, kutu, s, std::nullopt, {}, b.tur == u"liste");
  } else if (ikonYolu && I) {
    _bos(p, kutu, s, I, {}, true);
  } else if (!P.isEmpty() && dosyalar->kucukVar) {
    QPixmap r;
    const auto d = _resim(P, kKucukGenislik, &r);
    if (d == GoruntuYukleyici::Durum::Hazir) {
      // Cropped to cover the tile.
      const QSizeF kaplar = QSizeF(r.size()).scaled(kutu.size(), Qt::KeepAspectRatioByExpanding);
      // The overhang is cut by the clip: a square picture on a 160 x 100 tile is drawn 160 x 160
      // and loses 30 px at the top and at the bottom.
      p.drawPixmap(_ortala(kaplar, kutu), r, QRectF(r.rect()));
    } else {
      // Loading: the bare face; a picture that does not decode: the face without logo.
      _bos(p, kutu, s, std::nullopt, {}, d == GoruntuYukleyici::Durum::Bozuk);
    }
  } else {
    _bos(p, kutu, s, std::nullopt, b.logo, true);
  }

  if (!s.kompakt) {
    // Top left: the kind badge, or the site icon in a small circle.
    const QRectF daire(kutu.left() + 6, kutu.top() + 6, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawEllipse(daire);
    QPixmap ikon;
    if (I && !ikonYolu && _resim(*I, kLogoGenislik, &ikon) == GoruntuYukleyici::Durum::Hazir) {
      p.save();
      const QRectF r = _ortala({16, 16}, daire);
      QPainterPath yuvarlak;
      yuvarlak.addEllipse(r);
      // Intersecting keeps the tile's rounded clip in force too; the inner save() and restore()
      // bring it back alone afterwards.
      p.setClipPath(yuvarlak, Qt::IntersectClip);
      p.drawPixmap(r, ikon, QRectF(ikon.rect()));
      p.restore();
    } else {
      baglantiSimgesiCiz(p, turSimgesi(b.tur), _ortala({14, 14}, daire), Qt::white);
    }
    // The bottom: a shade, the title clear of the badge, the badge.
    QLinearGradient golge(kutu.left(), kutu.bottom() - 56, kutu.left(), kutu.bottom());
    golge.setColorAt(0, QColor(0, 0, 0, 0));
    golge.setColorAt(1, QColor(0, 0, 0, 170));
    p.fillRect(QRectF(kutu.left(), kutu.bottom() - 56, kutu.width(), 56), golge);
    // Drawn before the title because its width decides the title's: a 160 px tile with a 22 px
    // badge leaves 160 - 8 - 6 - 22 - 6 = 118.
    const qreal rozet = _rozet(p, kutu, b);
    _baslik(p, QRectF(kutu.left() + 8, kutu.top(), kutu.width() - 8 - 6 - rozet - 6, kutu.height() - 6),
            BaglantiServisi::gorunenBaslik(b));
  }
  // Comes last so that the tint covers the picture, the badges and the title, with the check mark
  // on top.
  if (s.secili) {
    QColor ort = t.renkler.primary;
    ort.setAlphaF(0.35);
    p.fillRect(kutu, ort);
    const qreal boy = s.kompakt ? 18 : 24;
    baglantiSimgesiCiz(p, BaglantiSimgesi::onayDairesi, QRectF(kutu.right() - boy - 4, kutu.top() + 4, boy, boy),
                       Qt::white);
  }
  p.restore();
}

BaglantiKarosu::BaglantiKarosu(BaglantiKarosuSecenekleri s, QWidget *ust)
    : QWidget(ust), s_(std::move(s)), uzunBasma_(saat().zamanlayiciYap()) {
  connect(&denetci_, &KaroDosyaDenetcisi::hazir, this, qOverload<>(&QWidget::update));
  // The loaders' signals are taken without looking at which image has arrived; a repaint for a
  // foreign one just draws the same tile again.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, qOverload<>(&QWidget::update));
  connect(&LogoYukleyici::ornek(), &LogoYukleyici::yuklendi, this, qOverload<>(&QWidget::update));
}

BaglantiKarosu::~BaglantiKarosu() = default;

void BaglantiKarosu::seceneklerAyarla(BaglantiKarosuSecenekleri s) {
  s_ = std::move(s);
  // The cache key covers only the uuid and the thumbnail path, so the old answers are dropped in
  // case something else has changed.
  denetci_.tazele();
  update();
}

void BaglantiKarosu::menuAyarla(QWidget *menu) {
  // The tile owns its menu: the previous one is deleted here and the new one becomes a child. Null
  // just removes the menu.
  delete menu_;
  menu_ = menu;
  if (menu_) {
    menu_->setParent(this);
    // setParent() hides a widget, so it has to be shown again.
    menu_->show();
    // Called directly just to place the menu, so resizeEvent() must not read its event.
    resizeEvent(nullptr);
  }
}

void BaglantiKarosu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  baglantiKarosuCiz(p, QRectF(rect()), s_, denetci_.bul(s_.baglanti));
}

void BaglantiKarosu::resizeEvent(QResizeEvent *) {
  if (menu_)
    menu_->move(width() - menu_->width() - 4, 4);
}

void BaglantiKarosu::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::RightButton) {
    // Ends a left press still being held, so that neither its timer nor its release acts after the
    // right click.
    basili_ = false;
    if (onLongPress)
      onLongPress();
    return;
  }
  if (e->button() != Qt::LeftButton)
    return;
  basili_ = true;
  uzunBasma_->baslat(500, false, [this] {
    // Taking the flag here uses up the press: the release that follows a long press finds it false
    // and does not count as a tap.
    if (!std::exchange(basili_, false))
      return;
    if (onLongPress)
      onLongPress();
  });
}

void BaglantiKarosu::mouseReleaseEvent(QMouseEvent *e) {
  uzunBasma_->durdur();
  if (e->button() != Qt::LeftButton || !std::exchange(basili_, false))
    return;
  // Sliding off the tile before letting go cancels the tap.
  if (rect().contains(e->position().toPoint()) && onTap)
    onTap();
}

} // namespace kavilo
