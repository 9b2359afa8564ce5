// The file browser's painting: a row's or a card's picture (the item's thumbnail, else
// the file's preview, loaded only for entries on screen), the row and card delegates,
// and the parts of a card that are alike for many entries, copied from pixmaps.
#include "ekranlar/gezgin/klasor_gezgini_cizim.h"

#include "cekirdek/gorev.h"
#include "cekirdek/uzun_is_havuzu.h"
#include "ekranlar/gezgin/klasor_gezgini_baslangic.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "l10n/app_l10n.h"
#include "tema/renk_islemleri.h"
#include "tema/sakin_yuzey.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"
#include "widgets/thumbnail/dosya_onizleme.h"
#include "widgets/thumbnail/dosya_turu_rozeti.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

using gezgin::kAralik;
using gezgin::kKenar;

constexpr int kSatirYuksekligi = 62;
constexpr int kListeResmi = 140;
constexpr int kIzgaraResmi = 300;
constexpr int kAdYuksekligi = 32;

QString _klasorAltBilgi(const gezgin::KlasorGirdi &k) {
  if (k.hesaplaniyor)
    return AppL10n::t(u"hesaplaniyor"_s);
  return k.boyut < 1 ? u"—"_s : boyutFormatla(k.boyut);
}

QString _dosyaAltBilgi(const gezgin::DosyaGirdi &d) {
  const QString ad = gezgin::sonParca(d.yol);
  QString boyut = boyutFormatla(d.boyut);
  if (boyut.isEmpty())
    boyut = u"0 B"_s;
  const QString uzanti = gezgin::kucukUzanti(ad);
  return uzanti.isEmpty() ? boyut : uzanti.mid(1).toUpper() + u"  ·  "_s + boyut;
}

// Draws `resim` over `alan`, cropped to fill it.
void _doldurarakCiz(QPainter &p, const QRectF &alan, const QPixmap &resim, qreal yaricap) {
  const QSizeF kaynak = resim.deviceIndependentSize();
  const qreal olcek = std::max(alan.width() / kaynak.width(), alan.height() / kaynak.height());
  const QSizeF gorunen(alan.width() / olcek, alan.height() / olcek);
  const QRectF parca(QPointF((kaynak.width() - gorunen.width()) / 2, (kaynak.height() - gorunen.height()) / 2),
                     gorunen);
  const qreal dpr = resim.devicePixelRatio();
  QPainterPath yol;
  yol.addRoundedRect(alan, yaricap, yaricap);
  p.save();
  p.setClipPath(yol);
  p.drawPixmap(alan, resim, QRectF(parca.topLeft() * dpr, parca.size() * dpr));
  p.restore();
}

// Draws what `ciz` paints over `alan` (in coordinates from `alan`'s top left) through a
// pixmap kept under `anahtar`: the parts of a card that are alike for many entries
// (gradients under a rounded clip, large glyph runs, antialiased outlines) cost a frame
// when a screenful is painted afresh. Drawn directly where `alan` does not sit on whole
// device pixels.
void _onbellektenCiz(QPainter &p, const QRectF &alan, const QString &anahtar,
                     const std::function<void(QPainter &, const QRectF &)> &ciz) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QTransform &t = p.deviceTransform();
  const QRectF cihazda = t.mapRect(alan);
  const QSizeF olcu = alan.size() * dpr;
  auto tamMi = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
  if (t.type() > QTransform::TxScale || !tamMi(cihazda.x()) || !tamMi(cihazda.y()) || !tamMi(olcu.width()) ||
      !tamMi(olcu.height()) || std::abs(cihazda.width() - olcu.width()) > 1e-6 ||
      std::abs(cihazda.height() - olcu.height()) > 1e-6 || olcu.isEmpty()) {
    p.save();
    p.translate(alan.topLeft());
    ciz(p, QRectF(QPointF(0, 0), alan.size()));
    p.restore();
    return;
  }
  static QCache<QString, QPixmap> kareler(96);
  const QString tam = anahtar + u'|' + QString::number(qRound(olcu.width())) + u'x' +
                      QString::number(qRound(olcu.height())) + u'|' + QString::number(qRound(dpr * 1000)) + u'|' +
                      QString::number(int(p.renderHints()));
  QPixmap *kare = kareler.object(tam);
  if (!kare) {
    auto *yeni = new QPixmap(olcu.toSize());
    yeni->setDevicePixelRatio(dpr);
    yeni->fill(Qt::transparent);
    {
      QPainter c(yeni);
      c.setRenderHints(p.renderHints());
      c.setFont(p.font());
      ciz(c, QRectF(QPointF(0, 0), alan.size()));
    }
    kareler.insert(tam, yeni);
    kare = yeni;
  }
  // Qt 6.4 splits a blit of 96 device rows or more across the global thread pool and
  // waits for the pieces: on a busy machine every such wait costs a scheduler wake-up
  // and a screenful of cards stalls the loop. Bands of 64 rows are blended here.
  constexpr int kSerit = 64;
  const int yukseklik = kare->height();
  for (int y = 0; y < yukseklik; y += kSerit) {
    const int h = std::min(kSerit, yukseklik - y);
    p.drawPixmap(QPointF(alan.left(), alan.top() + y / dpr), *kare, QRectF(0, y, kare->width(), h));
  }
}

// The document tile of a file without a picture: alike for every name of one type.
void _dokumanKaresiCiz(QPainter &p, const QRectF &alan, const QString &ad, qreal yaricap) {
  const QString anahtar = u"dokuman|"_s + dokumanUzantisi(ad).toUpper() + u'|' +
                          dokumanZeminRengi(ad).name(QColor::HexArgb) + u'|' + QString::number(yaricap) + u'|' +
                          SakinYuzey::gecerli().metinler.headlineSmall.font().key();
  _onbellektenCiz(p, alan, anahtar,
                  [&ad, yaricap](QPainter &c, const QRectF &a) { dokumanThumbnailCiz(c, a, ad, false, yaricap); });
}

// A drive's fill behind its entry: the used share from the start edge (at least 2 %),
// a gradient of the free share's colour; nothing when the drive reports no total.
void _dolulukCiz(QPainter &p, const QRectF &alan, const Surucu &s, qreal yaricap) {
  const std::optional<gezgin::Doluluk> d = gezgin::doluluk(s.bos, s.toplam);
  if (!d)
    return;
  const RenkSemasi &r = widgets::tema().renkler;
  const qreal c = r.koyu() ? 0.62 : 0.5;
  const QColor renk = gezgin::dolulukRengi(d->bos);
  const QRectF cubuk(alan.left(), alan.top(), alan.width() * d->cubuk, alan.height());
  QLinearGradient g(cubuk.topLeft(), cubuk.topRight());
  g.setColorAt(0, renk::opaklikla(renk, 0.35 * c));
  g.setColorAt(1, renk::opaklikla(renk, c));
  QPainterPath kirp;
  kirp.addRoundedRect(alan, yaricap, yaricap);
  p.save();
  p.setClipPath(kirp);
  p.fillRect(cubuk, g);
  p.restore();
}

// "%62 dolu · %38 boş" for a drive that reports its total.
QString _dolulukMetni(const Surucu &s) {
  const std::optional<gezgin::Doluluk> d = gezgin::doluluk(s.bos, s.toplam);
  if (!d)
    return {};
  return AppL10n::t(u"gezgin_dolu_yuzde"_s, {{u"sayi"_s, QString::number(d->doluYuzde)}}) + u"  ·  "_s +
         AppL10n::t(u"gezgin_bos_yuzde"_s, {{u"sayi"_s, QString::number(d->bosYuzde)}});
}

} // namespace

// ---- The pictures of the entries on screen ----

GezginResimleri::GezginResimleri(QObject *ust) : QObject(ust), onizlemeler_(400) {
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this] { emit degisti(); });
}

QPixmap GezginResimleri::resim(const gezgin::DosyaGirdi &d, int genislik) {
  cizilen_.insert(d.yol, tur_);
  if (d.oge && !d.oge->thumbnailYolu.isEmpty()) {
    const QString &k = d.oge->thumbnailYolu;
    auto it = kucukVar_.find(k);
    if (it == kucukVar_.end())
      it = kucukVar_.insert(k, QFileInfo::exists(k));
    if (*it) {
      QPixmap pm;
      switch (GoruntuYukleyici::ornek().durum(k, genislik, &pm)) {
      case GoruntuYukleyici::Durum::Hazir:
        return pm;
      case GoruntuYukleyici::Durum::Yok:
        GoruntuYukleyici::ornek().iste(k, genislik);
        return {};
      case GoruntuYukleyici::Durum::Yukleniyor:
        return {};
      case GoruntuYukleyici::Durum::Bozuk:
        break;
      }
    }
  }
  // The preview reads the file by its text path: a name whose bytes differ from it
  // gets the document tile.
  if (!adMetneSadik(d.yerel))
    return {};
  if (QPixmap *pm = onizlemeler_.object(d.yol))
    return *pm;
  if (!yok_.contains(d.yol) && !istenen_.contains(d.yol)) {
    istenen_.insert(d.yol);
    arkaPlandaBaslat(onizlemeYukle(d.yol, d.tur.isEmpty() ? u"dokuman"_s : d.tur, genislik), u"KlasorGezgini"_s);
  }
  return {};
}

QCoro::Task<void> GezginResimleri::onizlemeYukle(QString yol, QString tur, int genislik) {
  QPointer<GezginResimleri> ben(this);
  auto halaGerekli = [ben, yol] { return ben && ben->gorunur(yol); };
  QCoro::Task<std::optional<QByteArray>> is = dosya_onizleme::yukle(yol, tur, halaGerekli);
  const std::optional<QByteArray> veri = co_await std::move(is);
  if (!ben)
    co_return;
  istenen_.remove(yol);
  if (!veri) {
    // None can be made, or it was dropped off screen: ask again only when seen again.
    if (!gorunur(yol))
      co_return;
    yok_.insert(yol);
    emit degisti();
    co_return;
  }
  const QByteArray bayt = *veri;
  QFuture<QImage> cozum = QtConcurrent::run(&uzunIsHavuzu(), [bayt, genislik] {
    QImage r = QImage::fromData(bayt);
    return r.width() > genislik ? r.scaledToWidth(genislik, Qt::SmoothTransformation) : r;
  });
  const QImage resim = co_await cozum;
  if (!ben)
    co_return;
  if (resim.isNull())
    yok_.insert(yol);
  else
    onizlemeler_.insert(yol, new QPixmap(QPixmap::fromImage(resim)));
  emit degisti();
}

// ---- The two delegates ----

namespace {
// The picker's round button: a 2-pixel white ring, the primary colour and a check when
// the file is picked, else dark and translucent.
void _seciciDugmesiCiz(QPainter &p, const QRect &alan, bool secili) {
  const RenkSemasi &r = widgets::tema().renkler;
  p.save();
  p.setOpacity(1);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(secili ? r.primary : QColor(0, 0, 0, 110));
  p.drawEllipse(QRectF(alan).adjusted(1, 1, -1, -1));
  if (secili)
    simgeCiz(p, Simge::onay, QRectF(alan).adjusted(5, 5, -5, -5), Qt::white);
  p.restore();
}
} // namespace

QSize GezginSatirCizici::sizeHint(const QStyleOptionViewItem &s, const QModelIndex &) const {
  return {s.rect.width(), kSatirYuksekligi};
}

void GezginSatirCizici::paint(QPainter *p, const QStyleOptionViewItem &s, const QModelIndex &i) const {
  const auto *m = static_cast<const GezginListeModeli *>(i.model());
  const RenkSemasi &r = widgets::tema().renkler;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (b_.suruklenen(i.row()))
    p->setOpacity(0.4);
  const QRect alan = s.rect;
  if (b_.secili(m->klasor(i.row()), m->dosya(i.row())))
    p->fillRect(alan, renk::opaklikla(r.primary, 0.18));
  else if (s.state & QStyle::State_MouseOver)
    p->fillRect(alan, renk::opaklikla(r.primary, 0.06));
  const QRectF resim(alan.left() + 12, alan.top() + (alan.height() - 46) / 2.0, 46, 46);
  const int metinSol = int(resim.right()) + 12;
  QString ad, alt;
  if (const gezgin::KlasorGirdi *k = m->klasor(i.row())) {
    ad = k->gorunenAd.isEmpty() ? gezgin::sonParca(k->yol) : k->gorunenAd;
    alt = _klasorAltBilgi(*k);
    if (const Surucu *surucu = b_.surucu(k->yol)) {
      _dolulukCiz(*p, QRectF(alan).adjusted(4, 3, -4, -3), *surucu, 10);
      if (const QString y = _dolulukMetni(*surucu); !y.isEmpty())
        alt = y;
      // A labelled drive: the label, and its mount point before the fill.
      const QStringList satirlar = gezgin::surucuBasligi(*surucu).split(u'\n');
      ad = satirlar.front();
      if (satirlar.size() > 1)
        alt = satirlar[1] + u"  ·  "_s + alt;
    }
    const QColor renk = b_.korumali(k->yol) ? r.tertiary : r.primary;
    simgeCiz(*p,
             k->yol == KlasorGezginiEkrani::kSonDosyalarGirdisi ? Simge::gecmis
             : b_.surucu(k->yol)                                ? Simge::depolama
                                                                : Simge::klasor,
             resim.adjusted(7, 7, -7, -7), renk);
    simgeCiz(*p, Simge::sagOk, QRectF(alan.right() - 30, alan.center().y() - 9, 18, 18), r.onSurfaceVariant);
  } else if (const gezgin::DosyaGirdi *d = m->dosya(i.row())) {
    ad = gezgin::sonParca(d->yol);
    alt = _dosyaAltBilgi(*d);
    const QPixmap pm = r_->resim(*d, kListeResmi);
    if (!pm.isNull())
      _doldurarakCiz(*p, resim, pm, 8);
    else
      _dokumanKaresiCiz(*p, resim, ad, 8);
    if (b_.secilmis)
      _seciciDugmesiCiz(*p, KlasorGezginiEkrani::seciciDugmeAlani(alan, false), b_.secilmis(*d));
  }
  const int metinGenislik = alan.right() - 40 - metinSol;
  QFont f = s.font;
  f.setPixelSize(14);
  p->setFont(f);
  p->setPen(r.onSurface);
  const QFontMetrics fm(f);
  p->drawText(QRect(metinSol, alan.top() + 10, metinGenislik, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              fm.elidedText(ad, Qt::ElideRight, metinGenislik));
  QFont k = f;
  k.setPixelSize(11);
  p->setFont(k);
  p->setPen(r.onSurfaceVariant);
  const QFontMetrics km(k);
  p->drawText(QRect(metinSol, alan.top() + 12 + fm.height(), metinGenislik, km.height()),
              Qt::AlignLeft | Qt::AlignVCenter, km.elidedText(alt, Qt::ElideRight, metinGenislik));
  p->restore();
}

void GezginKartCizici::paint(QPainter *p, const QStyleOptionViewItem &s, const QModelIndex &i) const {
  const auto *m = static_cast<const GezginListeModeli *>(i.model());
  const RenkSemasi &r = widgets::tema().renkler;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (b_.suruklenen(i.row()))
    p->setOpacity(0.4);
  const QRectF kart(s.rect.left() + kKenar, s.rect.top() + kKenar, s.rect.width() - kAralik, s.rect.height() - kAralik);
  QFont f = s.font;
  if (const gezgin::KlasorGirdi *k = m->klasor(i.row())) {
    const Surucu *surucu = b_.surucu(k->yol);
    // A drive: the first line of its title on one line, the second (the mount point
    // under a label) small below; another folder: its name on at most two lines.
    const QStringList baslik = surucu ? gezgin::surucuBasligi(*surucu).split(u'\n') : QStringList();
    const QString ad = surucu ? baslik.front() : (k->gorunenAd.isEmpty() ? gezgin::sonParca(k->yol) : k->gorunenAd);
    f.setPixelSize(surucu ? 16 : 13);
    f.setWeight(surucu ? QFont::Bold : QFont::DemiBold);
    const QFontMetrics fm(f);
    const QRectF adAlani = kart.adjusted(10, 10, -10, 0);
    const QRectF adKutusu(adAlani.topLeft(), QSizeF(adAlani.width(), fm.height() * 2 + 2));
    QFont a = f;
    a.setPixelSize(11);
    a.setWeight(QFont::Normal);
    const QFontMetrics am(a);
    const QRectF altAlani(kart.left() + 8, kart.bottom() - am.height() - 10, kart.width() - 16, am.height());
    const qreal ikonBoyu = std::max<qreal>(16, std::min(kart.width() * 0.5, altAlani.top() - adKutusu.bottom() - 8));
    const QRectF ikon(kart.center().x() - ikonBoyu / 2, (adKutusu.bottom() + altAlani.top() - ikonBoyu) / 2, ikonBoyu,
                      ikonBoyu);
    const Simge simge = k->yol == KlasorGezginiEkrani::kSonDosyalarGirdisi ? Simge::gecmis
                        : surucu                                           ? Simge::depolama
                                                                           : Simge::klasor;
    const QColor ikonRengi = b_.korumali(k->yol) ? r.tertiary : r.primary;
    // The frame, and for a folder its icon too (it lies between the two texts), are
    // alike for every card of one size: copied from a pixmap.
    const QColor kenar = renk::opaklikla(r.outlineVariant, 0.8);
    QString anahtar = u"klasor_karti|"_s + kenar.name(QColor::HexArgb) + r.surfaceContainerLow.name(QColor::HexArgb);
    if (!surucu)
      anahtar += u'|' + QString::number(int(simge)) + ikonRengi.name(QColor::HexArgb) + f.key() + a.key();
    _onbellektenCiz(*p, kart, anahtar, [&](QPainter &c, const QRectF &alan) {
      c.setPen(QPen(kenar, 1));
      c.setBrush(r.surfaceContainerLow);
      c.drawRoundedRect(alan.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
      if (!surucu)
        simgeCiz(c, simge, ikon.translated(-kart.topLeft()), ikonRengi);
    });
    if (surucu)
      _dolulukCiz(*p, kart.adjusted(1, 1, -1, -1), *surucu, 13);
    p->setFont(f);
    p->setPen(r.onSurface);
    if (surucu) {
      p->drawText(QRectF(adAlani.topLeft(), QSizeF(adAlani.width(), fm.height())), Qt::AlignHCenter | Qt::AlignTop,
                  fm.elidedText(ad, Qt::ElideRight, int(adAlani.width())));
      QFont k2 = f;
      k2.setPixelSize(11);
      k2.setWeight(QFont::Normal);
      const QFontMetrics km(k2);
      if (baslik.size() > 1) {
        p->setFont(k2);
        p->setPen(r.onSurfaceVariant);
        p->drawText(QRectF(adAlani.left(), adAlani.top() + fm.height() + 2, adAlani.width(), km.height()),
                    Qt::AlignHCenter | Qt::AlignTop, km.elidedText(baslik[1], Qt::ElideMiddle, int(adAlani.width())));
      }
    } else {
      const QString satirlar = fm.elidedText(ad, Qt::ElideRight, int(adAlani.width()) * 2 - fm.averageCharWidth());
      p->drawText(adKutusu, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, satirlar);
    }
    QString alt = _klasorAltBilgi(*k);
    if (surucu && !_dolulukMetni(*surucu).isEmpty())
      alt = _dolulukMetni(*surucu);
    else if (surucu && surucu->bos > 0)
      alt += u"  ·  "_s + AppL10n::t(u"gezgin_bos"_s, {{u"sayi"_s, boyutFormatla(surucu->bos)}});
    if (surucu)
      simgeCiz(*p, simge, ikon, ikonRengi);
    p->setFont(a);
    p->setPen(r.onSurfaceVariant);
    p->drawText(altAlani, Qt::AlignCenter, am.elidedText(alt, Qt::ElideRight, int(altAlani.width())));
  } else if (const gezgin::DosyaGirdi *d = m->dosya(i.row())) {
    const QString ad = gezgin::sonParca(d->yol);
    const QRectF resimAlani(kart.left(), kart.top(), kart.width(), kart.height() - kAdYuksekligi);
    const QPixmap pm = r_->resim(*d, kIzgaraResmi);
    if (!pm.isNull())
      _doldurarakCiz(*p, resimAlani, pm, 12);
    else
      _dokumanKaresiCiz(*p, resimAlani, ad, 12);
    dosyaTuruRozetiCiz(*p, resimAlani.bottomRight() - QPointF(6, 6), ad);
    f.setPixelSize(11);
    p->setFont(f);
    p->setPen(r.onSurface);
    const QFontMetrics fm(f);
    const QRectF adAlani(kart.left(), resimAlani.bottom() + 3, kart.width(), kAdYuksekligi - 3);
    const QString kisa = fm.elidedText(ad, Qt::ElideMiddle, int(adAlani.width()) * 2 - fm.averageCharWidth() * 2);
    p->drawText(adAlani, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, kisa);
    if (b_.secilmis)
      _seciciDugmesiCiz(*p, KlasorGezginiEkrani::seciciDugmeAlani(s.rect, true), b_.secilmis(*d));
  }
  if (b_.secili(m->klasor(i.row()), m->dosya(i.row()))) {
    p->setBrush(renk::opaklikla(r.primary, 0.18));
    p->setPen(QPen(r.primary, 2.5));
    p->drawRoundedRect(kart.adjusted(1, 1, -1, -1), 12, 12);
    const QRectF isaret(kart.right() - 28, kart.top() + 6, 22, 22);
    p->setBrush(r.primary);
    p->setPen(Qt::NoPen);
    p->drawEllipse(isaret);
    simgeCiz(*p, Simge::onay, isaret.adjusted(4, 4, -4, -4), r.onPrimary);
  }
  p->restore();
}

} // namespace kavilo
