#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/arkada_silinen.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/uzun_is_havuzu.h"
#include "ekranlar/gezgin/klasor_gezgini_baslangic.h"
#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/kabuk_arayuzu.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tam_yenileme_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/gezgin_sabit_servisi.h"
#include "tema/renk_islemleri.h"
#include "tema/sakin_yuzey.h"
#include "turev/dosya_acici.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/sag_tik_menusu.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"
#include "widgets/thumbnail/dosya_onizleme.h"
#include "widgets/thumbnail/dosya_turu_rozeti.h"

#include <QApplication>
#include <QCache>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QToolButton>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

void _kaydet(const QString &m) { qInfo().noquote() << u"KlasorGezgini: "_s + m; }

KlasorGezginiEkrani::GoruntuleyiciAc &_goruntuleyici() {
  static KlasorGezginiEkrani::GoruntuleyiciAc ac;
  return ac;
}

constexpr int kSatirYuksekligi = 62;
constexpr int kListeResmi = 140;
constexpr int kIzgaraResmi = 300;
constexpr int kAralik = 13;
constexpr int kKenar = 6;
constexpr qreal kKartOrani = 0.78;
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

// A row's picture: the item's thumbnail when it has one on disk, else the file's own
// preview, else nothing (the caller draws the document tile). Asked only by paints, so
// only entries on screen load anything.
class GezginResimleri final : public QObject {
  Q_OBJECT
public:
  explicit GezginResimleri(QObject *ust) : QObject(ust), onizlemeler_(400) {
    connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this] { emit degisti(); });
  }

  QPixmap resim(const gezgin::DosyaGirdi &d, int genislik) {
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

  // A new paint of the view begins; entries not painted in the last one are off screen.
  void turBasladi() { ++tur_; }
  bool gorunur(const QString &yol) const { return cizilen_.value(yol, 0) + 2 >= tur_; }
  void unut() {
    kucukVar_.clear();
    yok_.clear();
  }

signals:
  void degisti();

private:
  QCoro::Task<void> onizlemeYukle(QString yol, QString tur, int genislik) {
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

  QCache<QString, QPixmap> onizlemeler_;
  QSet<QString> istenen_, yok_;
  QHash<QString, bool> kucukVar_;
  QHash<QString, quint64> cizilen_;
  quint64 tur_ = 2;
};

// ---- The list model ----

void GezginListeModeli::koy(std::shared_ptr<const gezgin::Model> m) {
  // The replaced listing is freed where its last reference drops; the screen's listings
  // are made by arkadaSilinen, so never on the UI thread.
  beginResetModel();
  std::shared_ptr<const gezgin::Model> eski = std::exchange(m_, std::move(m));
  endResetModel();
}

int GezginListeModeli::rowCount(const QModelIndex &ust) const {
  return ust.isValid() ? 0 : int(m_->klasorlar.size() + m_->dosyalar.size());
}

QVariant GezginListeModeli::data(const QModelIndex &i, int rol) const {
  if (rol != Qt::DisplayRole && rol != Qt::ToolTipRole)
    return {};
  if (const gezgin::KlasorGirdi *k = klasor(i.row()))
    return k->gorunenAd.isEmpty() ? gezgin::sonParca(k->yol) : k->gorunenAd;
  if (const gezgin::DosyaGirdi *d = dosya(i.row()))
    return gezgin::sonParca(d->yol);
  return {};
}

const gezgin::KlasorGirdi *GezginListeModeli::klasor(int satir) const {
  return satir >= 0 && std::size_t(satir) < m_->klasorlar.size() ? &m_->klasorlar[std::size_t(satir)] : nullptr;
}

const gezgin::DosyaGirdi *GezginListeModeli::dosya(int satir) const {
  const std::size_t i = std::size_t(satir) - m_->klasorlar.size();
  return satir >= 0 && std::size_t(satir) >= m_->klasorlar.size() && i < m_->dosyalar.size() ? &m_->dosyalar[i]
                                                                                             : nullptr;
}

// ---- The two delegates ----

struct GezginCizimBaglami {
  std::function<bool(const QString &)> korumali;
  // Whether a row's entry is selected now.
  std::function<bool(const gezgin::KlasorGirdi *, const gezgin::DosyaGirdi *)> secili;
  std::function<const Surucu *(const QString &)> surucu;
  // The row whose drag runs now (drawn at 40 %).
  std::function<bool(int)> suruklenen;
  // Picker mode: whether a file is picked (unset: no pick buttons).
  std::function<bool(const gezgin::DosyaGirdi &)> secilmis;
};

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

class GezginSatirCizici final : public QStyledItemDelegate {
public:
  GezginSatirCizici(GezginResimleri *r, GezginCizimBaglami b, QObject *ust)
      : QStyledItemDelegate(ust), r_(r), b_(std::move(b)) {}

  QSize sizeHint(const QStyleOptionViewItem &s, const QModelIndex &) const override {
    return {s.rect.width(), kSatirYuksekligi};
  }

  void paint(QPainter *p, const QStyleOptionViewItem &s, const QModelIndex &i) const override {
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

private:
  GezginResimleri *r_;
  GezginCizimBaglami b_;
};

class GezginKartCizici final : public QStyledItemDelegate {
public:
  GezginKartCizici(GezginResimleri *r, GezginCizimBaglami b, QObject *ust)
      : QStyledItemDelegate(ust), r_(r), b_(std::move(b)) {}
  const GezginCizimBaglami &baglam() const { return b_; }

  QSize hucre;
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return hucre; }

  void paint(QPainter *p, const QStyleOptionViewItem &s, const QModelIndex &i) const override {
    const auto *m = static_cast<const GezginListeModeli *>(i.model());
    const RenkSemasi &r = widgets::tema().renkler;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (b_.suruklenen(i.row()))
      p->setOpacity(0.4);
    const QRectF kart(s.rect.left() + kKenar, s.rect.top() + kKenar, s.rect.width() - kAralik,
                      s.rect.height() - kAralik);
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

private:
  GezginResimleri *r_;
  GezginCizimBaglami b_;
};

// ---- The screen ----

void KlasorGezginiEkrani::goruntuleyiciAyarla(GoruntuleyiciAc ac) { _goruntuleyici() = std::move(ac); }

namespace {
TercihDeposu *&_secilenDepo() {
  static TercihDeposu *d = nullptr;
  return d;
}
} // namespace

void KlasorGezginiEkrani::tercihDeposuAyarla(TercihDeposu *depo) { _secilenDepo() = depo; }

TercihDeposu *KlasorGezginiEkrani::depo() {
  if (_secilenDepo())
    return _secilenDepo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

KlasorGezginiEkrani::KlasorGezginiEkrani(Veritabani &db, Parametreler p, QWidget *ust)
    : QWidget(ust), db_(db), p_(std::move(p)) {
  setObjectName(u"klasor_gezgini"_s);
  setFocusPolicy(Qt::StrongFocus);
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(0, 0, 0, 0);
  dikey->setSpacing(0);

  auto *cubuk = new QWidget(this);
  cubuk->setFixedHeight(56);
  auto *yatayDuzen = new QHBoxLayout(cubuk);
  yatayDuzen->setContentsMargins(8, 0, 8, 0);
  const RenkSemasi &renk = widgets::tema().renkler;
  geriDugme_ = new QToolButton(cubuk);
  geriDugme_->setObjectName(u"gezgin_geri"_s);
  geriDugme_->setAutoRaise(true);
  geriDugme_->setIcon(simgeIkonu(Simge::solOk, 22, renk.onSurface));
  geriDugme_->setIconSize(QSize(22, 22));
  connect(geriDugme_, &QToolButton::clicked, this, [this] {
    if (!geriYakala())
      if (auto &kapat = ekranKancalari().kapat)
        kapat(this);
  });
  baslik_ = new QLabel(cubuk);
  baslik_->setObjectName(u"gezgin_baslik"_s);
  baslik_->setTextFormat(Qt::PlainText);
  QFont bf = baslik_->font();
  bf.setPixelSize(18);
  bf.setWeight(QFont::DemiBold);
  baslik_->setFont(bf);
  menuDugme_ = new QToolButton(cubuk);
  menuDugme_->setObjectName(u"gezgin_gorunum_menusu"_s);
  menuDugme_->setAutoRaise(true);
  menuDugme_->setIcon(simgeIkonu(Simge::oklar, 22, renk.onSurface));
  menuDugme_->setIconSize(QSize(22, 22));
  menuDugme_->setToolTip(AppL10n::t(u"gezgin_gorunum_siralama"_s));
  connect(menuDugme_, &QToolButton::clicked, this, [this] {
    QMenu *m = gorunumMenusuYap(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(menuDugme_->mapToGlobal(QPoint(0, menuDugme_->height())));
  });
  yapistirDugme_ = new QToolButton(cubuk);
  yapistirDugme_->setObjectName(u"gezgin_yapistir"_s);
  yapistirDugme_->setAutoRaise(true);
  yapistirDugme_->setText(AppL10n::t(u"gezgin_yapistir"_s));
  yapistirDugme_->setToolTip(AppL10n::t(u"gezgin_yapistir"_s));
  connect(yapistirDugme_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(yapistir(), u"KlasorGezgini"_s); });
  yeniKlasorDugme_ = new QToolButton(cubuk);
  yeniKlasorDugme_->setObjectName(u"gezgin_yeni_klasor"_s);
  yeniKlasorDugme_->setAutoRaise(true);
  yeniKlasorDugme_->setIcon(simgeIkonu(Simge::klasor, 22, renk.onSurface));
  yeniKlasorDugme_->setIconSize(QSize(22, 22));
  yeniKlasorDugme_->setToolTip(AppL10n::t(u"klasor_yeni_olustur"_s));
  connect(yeniKlasorDugme_, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(klasorEkle(), u"KlasorGezgini"_s); });
  yatayDuzen->addWidget(geriDugme_);
  yatayDuzen->addWidget(baslik_, 1);
  araDugme_ = new QToolButton(cubuk);
  araDugme_->setObjectName(u"gezgin_ara"_s);
  araDugme_->setAutoRaise(true);
  araDugme_->setIcon(simgeIkonu(Simge::ara, 22, renk.onSurface));
  araDugme_->setIconSize(QSize(22, 22));
  connect(araDugme_, &QToolButton::clicked, this, [this] { aramaAc(); });
  yatayDuzen->addWidget(araDugme_);
  if (p_.secici) {
    ekleDugme_ = new QPushButton(cubuk);
    ekleDugme_->setObjectName(u"gezgin_ekle"_s);
    connect(ekleDugme_, &QPushButton::clicked, this, [this] { seciciBitir(); });
    yatayDuzen->addWidget(ekleDugme_);
    seciciDugmesiniGuncelle();
  }
  yatayDuzen->addWidget(yapistirDugme_);
  yatayDuzen->addWidget(yeniKlasorDugme_);
  yatayDuzen->addWidget(menuDugme_);
  dikey->addWidget(cubuk);
  cubuk_ = cubuk;
  ustBarKur();
  dikey->addWidget(ustBar_);
  secimCubuguKur();
  dikey->addWidget(secimCubugu_);
  aramaCubuguKur();
  dikey->addWidget(aramaCubugu_);

  hata_ = new QLabel(this);
  hata_->setObjectName(u"gezgin_hata"_s);
  hata_->setTextFormat(Qt::PlainText);
  hata_->setWordWrap(true);
  hata_->setContentsMargins(16, 8, 16, 8);
  hata_->setStyleSheet(u"color: %1;"_s.arg(renk.error.name()));
  hata_->hide();
  dikey->addWidget(hata_);

  govde_ = new QStackedWidget(this);
  bos_ = new QLabel(govde_);
  bos_->setObjectName(u"gezgin_govde_metni"_s);
  bos_->setTextFormat(Qt::PlainText);
  bos_->setAlignment(Qt::AlignCenter);
  bos_->setWordWrap(true);
  bos_->setContentsMargins(32, 32, 32, 32);
  gorunum_ = new QListView(govde_);
  gorunum_->setObjectName(u"gezgin_listesi"_s);
  gorunum_->setUniformItemSizes(true);
  // Long listings are laid out a batch per turn of the event loop.
  gorunum_->setLayoutMode(QListView::Batched);
  gorunum_->setBatchSize(2000);
  gorunum_->setSelectionMode(QAbstractItemView::NoSelection);
  gorunum_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gorunum_->setFrameShape(QFrame::NoFrame);
  gorunum_->setMouseTracking(true);
  gorunum_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  gorunum_->setContextMenuPolicy(Qt::CustomContextMenu);
  gorunum_->setAcceptDrops(true);
  gorunum_->viewport()->setAcceptDrops(true);
  gorunum_->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  gorunum_->viewport()->installEventFilter(this);
  liste_ = new GezginListeModeli(this);
  gorunum_->setModel(liste_);
  resimler_ = new GezginResimleri(this);
  connect(resimler_, &GezginResimleri::degisti, gorunum_->viewport(), qOverload<>(&QWidget::update));
  GezginCizimBaglami b;
  b.korumali = [this](const QString &yol) { return korumalilar_.contains(yol); };
  b.secili = [this](const gezgin::KlasorGirdi *k, const gezgin::DosyaGirdi *d) {
    if (!secimModu_)
      return false;
    return k ? seciliKlasorler_.contains(k->yol) : d && seciliDosyalar_.contains(gezgin::dosyaAnahtari(*d));
  };
  b.surucu = [this](const QString &yol) -> const Surucu * {
    for (const Surucu &s : std::as_const(suruculer_))
      if (s.kok == yol)
        return &s;
    return nullptr;
  };
  b.suruklenen = [this](int satir) { return satir == suruklenenSatir_; };
  if (p_.secici)
    b.secilmis = [this](const gezgin::DosyaGirdi &d) { return seciliDosyalar_.contains(gezgin::dosyaAnahtari(d)); };
  satirCizici_ = new GezginSatirCizici(resimler_, b, this);
  kartCizici_ = new GezginKartCizici(resimler_, b, this);
  connect(gorunum_, &QListView::clicked, this, [this](const QModelIndex &i) {
    if (!std::exchange(tiklamaYutulur_, false))
      dokun(i.row());
  });
  connect(gorunum_, &QListView::customContextMenuRequested, this, [this](const QPoint &yer) {
    const QModelIndex i = gorunum_->indexAt(yer);
    if (i.isValid())
      sagTik(i.row(), gorunum_->viewport()->mapToGlobal(yer));
  });
  govde_->addWidget(bos_);
  govde_->addWidget(gorunum_);
  dikey->addWidget(govde_, 1);
  // The banner slot under the body stays empty: this build shows no banner.

  // 1. The first folder enters the stack in its canonical form.
  if (p_.baslangicYolu) {
    const QByteArray yerel = kanonikYerel(*p_.baslangicYolu);
    yigin_.append({yerel, QFile::decodeName(yerel)});
    yiginTaban_ = 1;
  }
  // 2. The view preferences.
  if (TercihDeposu *d = depo())
    tercih_ = gezgin::tercihleriOku(*d);
  gorunumuUygula();
  // A page of given files lists only them.
  if (p_.dosyaListesi)
    dosyaListesiKur(*p_.dosyaListesi);
  // 3.–5. Protected folders, drives, user folders and the whole-drive index.
  sonDosyalariIzle();
  arkaPlandaBaslat(korumaliYukle(), u"KlasorGezgini"_s);
  arkaPlandaBaslat(kokleriYukle(), u"KlasorGezgini"_s);
  fsAboneligi_ = gezgin::fsDinle(this, [this] { fsDegisti(); });
  // 7. The item watch.
  ogeAboneligi_ = db_.ozetler().ogeleriIzle().dinle(
      this, [this](const std::vector<Oge> &satirlar) { arkaPlandaBaslat(indeksKur(satirlar), u"KlasorGezgini"_s); });
  cubuguGuncelle();
  yenidenKur();
}

KlasorGezginiEkrani::~KlasorGezginiEkrani() { canliAramayiDurdur(); }

std::optional<KlasorGezginiEkrani::Dizin> KlasorGezginiEkrani::mevcutDizin() const {
  if (yigin_.isEmpty())
    return std::nullopt;
  return yigin_.last();
}

bool KlasorGezginiEkrani::yatay() const {
  const QWidget *w = window();
  return w->width() > w->height();
}

int KlasorGezginiEkrani::sutunSayisi() const { return sutunlar_.sayi(yatay()); }

QWidget *KlasorGezginiEkrani::grupluSayfa() const {
  return gruplu_ && govde_->currentWidget() == gruplu_ ? gruplu_ : nullptr;
}

QString KlasorGezginiEkrani::govdeMetni() const { return govde_->currentWidget() == bos_ ? bos_->text() : QString(); }

QString KlasorGezginiEkrani::baslik() const { return baslik_->text(); }

bool KlasorGezginiEkrani::okunuyor() const {
  const auto d = mevcutDizin();
  return d && okunuyor_.contains(d->yerel);
}

void KlasorGezginiEkrani::cubuguGuncelle() {
  const auto d = mevcutDizin();
  QString ad = AppL10n::t(p_.dosyaListesi ? u"ana_son_goruntulenenler"_s : u"gezgin_tum_dosyalar_baslik"_s);
  if (d)
    ad = volumKokleri_.contains(d->yol) ? d->yol : gezgin::sonParca(d->yol);
  baslik_->setText(ad);
  // The shell's page at its root has the shell's own back handling.
  geriDugme_->setVisible(!(p_.gomulu && yigin_.isEmpty()));
  yapistirDugme_->setVisible(pano_.has_value() && d && !p_.secici);
  yeniKlasorDugme_->setVisible(d && !p_.secici);
  ustCubukSec();
}

void KlasorGezginiEkrani::gorunumuUygula() {
  const bool izgara = tercih_.gorunum == gezgin::Gorunum::izgara;
  if (izgara) {
    const int n = sutunSayisi();
    const int genislik = std::max(1, gorunum_->viewport()->width());
    const int hucre = std::max(40, (genislik - 2 * kKenar + kAralik) / n);
    const int kartGenisligi = hucre - kAralik;
    const QSize yeni(hucre, int(kartGenisligi / kKartOrani) + kAralik);
    if (gorunum_->itemDelegate() == kartCizici_ && kartCizici_->hucre == yeni)
      return;
    kartCizici_->hucre = yeni;
    gorunum_->setItemDelegate(kartCizici_);
    gorunum_->setFlow(QListView::LeftToRight);
    gorunum_->setWrapping(true);
    gorunum_->setResizeMode(QListView::Adjust);
    gorunum_->setGridSize(kartCizici_->hucre);
  } else {
    gorunum_->setItemDelegate(satirCizici_);
    gorunum_->setFlow(QListView::TopToBottom);
    gorunum_->setWrapping(false);
    gorunum_->setGridSize(QSize());
  }
  gorunum_->doItemsLayout();
  gorunum_->viewport()->update();
}

void KlasorGezginiEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  railYerlestir();
  if (KabukArayuzu *k = kabukArayuzu(); k && profil_)
    k->profilDugmesiAyarla(profil_, railAcik_, k->railGenisligi(this), int(width() * 0.44));
  // The orientation may have turned: the column bounds with it.
  if (tercih_.gorunum == gezgin::Gorunum::izgara)
    gorunumuUygula();
}

void KlasorGezginiEkrani::ayarla(int sutun) {
  if (sutunlar_.ayarla(sutun, yatay()))
    gorunumuUygula();
}

// ---- Reading, merging, swapping in ----

void KlasorGezginiEkrani::resimleriUnut() { resimler_->unut(); }

void KlasorGezginiEkrani::cacheTemizle() {
  diskCache_.clear();
  okunuyor_.clear();
  ++cacheNesli_;
}

void KlasorGezginiEkrani::yenidenKur() {
  if (const auto d = mevcutDizin(); d && !diskCache_.contains(d->yerel) && !okunuyor_.contains(d->yerel))
    arkaPlandaBaslat(diskOku(d->yerel), u"KlasorGezgini"_s);
  if (kuruluyor_) {
    tekrarKur_ = true;
    return;
  }
  arkaPlandaBaslat(modeliKur(), u"KlasorGezgini"_s);
}

QCoro::Task<void> KlasorGezginiEkrani::diskOku(QByteArray yerel) {
  QPointer<KlasorGezginiEkrani> ben(this);
  const quint64 nesil = cacheNesli_;
  const bool gizli = tercih_.gizli;
  okunuyor_.insert(yerel);
  QFuture<std::shared_ptr<const KlasorOkumasi>> is =
      QtConcurrent::run(&uzunIsHavuzu(), [yerel, gizli] { return arkadaSilinen(klasorOku(yerel, gizli)); });
  std::shared_ptr<const KlasorOkumasi> okuma = co_await is;
  // A clear meanwhile (refresh, the hidden rule) forgot this read: its result is of the
  // old question.
  if (!ben || nesil != cacheNesli_)
    co_return;
  if (okuma->hata)
    _kaydet(u"%1 okunamadı: %2"_s.arg(QFile::decodeName(yerel), *okuma->hata));
  okunuyor_.remove(yerel);
  diskCache_.insert(yerel, std::move(okuma));
  yenidenKur();
}

QCoro::Task<void> KlasorGezginiEkrani::indeksKur(std::vector<Oge> satirlar) {
  QPointer<KlasorGezginiEkrani> ben(this);
  const quint64 nesil = ++indeksNesli_;
  const QStringList kokler = volumKokleri_, korumali = korumalilar_;
  QFuture<std::shared_ptr<const gezgin::Indeks>> is =
      QtConcurrent::run(&uzunIsHavuzu(), [s = std::move(satirlar), kokler, korumali] {
        return arkadaSilinen(gezgin::indeksHesapla(s, kokler, korumali));
      });
  std::shared_ptr<const gezgin::Indeks> ix = co_await is;
  if (!ben || nesil != indeksNesli_)
    co_return;
  indeks_ = std::move(ix);
  yenidenKur();
}

QCoro::Task<void> KlasorGezginiEkrani::modeliKur() {
  QPointer<KlasorGezginiEkrani> ben(this);
  kuruluyor_ = true;
  do {
    tekrarKur_ = false;
    gezgin::BoyutKaynagi b;
    b.ozet = gezgin::fsOzetOkuyucu();
    b.taraniyor = gezgin::fsTaraniyor();
    b.indeks = indeks_;
    const std::optional<Dizin> d = mevcutDizin();
    std::shared_ptr<const KlasorOkumasi> okuma = d ? diskCache_.value(d->yerel) : nullptr;
    const gezgin::Sirala s = tercih_.siralama;
    const bool artan = tercih_.artan;
    QList<gezgin::KokGirdisi> kokler;
    if (!d) {
      for (const Surucu &x : std::as_const(suruculer_))
        kokler.append({x.kok, x.kok});
      for (const KullaniciKlasoru &k : std::as_const(kullaniciKlasorleri_))
        kokler.append({kanonikYol(k.yol), AppL10n::t(k.etiketAnahtari)});
      // A picker's root is the drives and the user folders only.
      if (!p_.secici)
        kokler.append(ekKokler_);
      if (!sonMevcut_.isEmpty() && !p_.secici)
        kokler.append({kSonDosyalarGirdisi, AppL10n::t(u"ana_son_goruntulenenler"_s)});
    }
    // While a search has results they stand in for the folder's entries.
    const std::optional<std::vector<gezgin::DosyaGirdi>> sonuclar = aramaSonuclari_;
    QFuture<std::shared_ptr<const gezgin::Model>> is = QtConcurrent::run(&uzunIsHavuzu(), [=] {
      // The listing may hold 100 000 entries: whoever drops it last, it is freed on a
      // worker (see arkadaSilinen).
      if (sonuclar) {
        gezgin::Model m;
        m.dosyalar = *sonuclar;
        for (gezgin::DosyaGirdi &g : m.dosyalar) {
          if (b.indeks)
            g.oge = b.indeks->ogeler.value(g.yol);
          g.tur = g.oge ? g.oge->tur : DosyaTurleri::turBul(g.yol).value_or(QString());
        }
        return arkadaSilinen(std::move(m));
      }
      if (!d)
        return arkadaSilinen(gezgin::kokModeli(kokler, b));
      return arkadaSilinen(gezgin::modelKur(d->yol, okuma.get(), b, s, artan));
    });
    std::shared_ptr<const gezgin::Model> m = co_await is;
    if (!ben)
      co_return;
    if (tekrarKur_ && mevcutDizin() != d)
      continue; // the folder changed meanwhile: this listing is of another one
    liste_->koy(std::move(m));
    const gezgin::Model &yeni = liste_->model();
    const bool bos = yeni.klasorlar.empty() && yeni.dosyalar.empty();
    dizinOkunuyor_ = okunuyor();
    if (yeni.hata)
      hata_->setText(AppL10n::t(u"gezgin_klasor_okunamadi"_s, {{u"hata"_s, *yeni.hata}}));
    hata_->setVisible(yeni.hata.has_value() && !bos);
    if (!bos) {
      if (!grupluGoster())
        govde_->setCurrentWidget(gorunum_);
    } else {
      bos_->setText(araniyor_         ? AppL10n::t(u"gezgin_araniyor"_s)
                    : aramaSonuclari_ ? AppL10n::t(u"gezgin_arama_sonuc_yok"_s)
                    : dizinOkunuyor_  ? AppL10n::t(u"yukleniyor"_s)
                    : yeni.hata       ? AppL10n::t(u"gezgin_klasor_okunamadi"_s, {{u"hata"_s, *yeni.hata}})
                                      : AppL10n::t(u"gezgin_klasor_bos"_s));
      govde_->setCurrentWidget(bos_);
    }
    cubuguGuncelle();
    secimCubugunuGuncelle();
    emit listelendi();
  } while (tekrarKur_);
  kuruluyor_ = false;
}

QCoro::Task<void> KlasorGezginiEkrani::korumaliYukle() {
  QPointer<KlasorGezginiEkrani> ben(this);
  QCoro::Task<std::vector<Klasor>> is = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(is);
  if (!ben)
    co_return;
  korumalilar_.clear();
  for (const Klasor &k : klasorler)
    korumalilar_ << kanonikYol(k.yol);
  gorunum_->viewport()->update();
}

QCoro::Task<void> KlasorGezginiEkrani::kokleriYukle() {
  QPointer<KlasorGezginiEkrani> ben(this);
  // The mount table is read on a worker: a dead network mount must not hold the page.
  QFuture<QList<Surucu>> surucuIs = QtConcurrent::run([] { return suruculer(); });
  QList<Surucu> bulunan = co_await surucuIs;
  if (!ben)
    co_return;
  suruculer_ = std::move(bulunan);
  volumKokleri_.clear();
  for (const Surucu &s : std::as_const(suruculer_))
    volumKokleri_ << s.kok;
  volumKokleri_.sort();
  QList<KullaniciKlasoru> kk;
  try {
    QCoro::Task<QList<KullaniciKlasoru>> is = KullaniciKlasorleri::getir();
    kk = co_await std::move(is);
  } catch (const std::exception &e) {
    _kaydet(u"kullanıcı klasörleri okunamadı: "_s + QString::fromLocal8Bit(e.what()));
  }
  if (!ben)
    co_return;
  // The Downloads card stands in for missing user folders; the sync folder has its own
  // card unless it is the Downloads folder. Their existence is tested on a worker.
  const std::optional<QString> esitleme = depo() ? depo()->metin(u"eslesme_klasoru"_s) : std::nullopt;
  QFuture<std::pair<std::optional<QString>, std::optional<QString>>> ekIs =
      QtConcurrent::run([esitleme, kkBos = kk.isEmpty()] {
        const std::optional<QString> indirilen = gezgin::indirilenYol();
        return std::make_pair(kkBos ? indirilen : std::nullopt,
                              gezgin::esitlemeKartiGosterilir(esitleme, indirilen) ? esitleme : std::nullopt);
      });
  const auto [indirilen, esitlemeKarti] = co_await ekIs;
  if (!ben)
    co_return;
  QList<gezgin::KokGirdisi> ek;
  if (indirilen)
    ek.append({kanonikYol(*indirilen), AppL10n::t(u"gezgin_indirilenler"_s)});
  if (esitlemeKarti)
    ek.append({kanonikYol(*esitlemeKarti), AppL10n::t(u"gezgin_kavilo_esitleme"_s)});
  kullaniciKlasorleri_ = kk;
  ekKokler_ = std::move(ek);
  koklerHazir_ = true;
  yenidenKur();
  // The saved whole-drive index unless one is in memory already; a scan when it is empty
  // or over six hours old.
  if (!gezgin::fsSonTarama() && gezgin::fsOzetYok()) {
    QCoro::Task<void> yukleme = gezgin::fsYukle();
    co_await std::move(yukleme);
    if (!ben)
      co_return;
  }
  const QDateTime simdi = saat().simdi();
  const std::optional<QDateTime> son = gezgin::fsSonTarama();
  const bool eski = !son || son->msecsTo(simdi) > 6 * 3600 * 1000;
  if (!gezgin::fsTaraniyor() && (gezgin::fsOzetYok() || eski) && !volumKokleri_.isEmpty())
    arkaPlandaBaslat(gezgin::fsTara(volumKokleri_), u"KlasorGezgini"_s);
}

// ---- Navigation, menu, opening ----

void KlasorGezginiEkrani::gir(const gezgin::KlasorGirdi &k) {
  if (k.yol == kSonDosyalarGirdisi) {
    Parametreler p;
    p.cihazSecildi = p_.cihazSecildi;
    p.dosyaListesi = sonMevcut_;
    auto *ekran = new KlasorGezginiEkrani(db_, std::move(p));
    if (auto &it = ekranKancalari().it)
      it(ekran);
    else
      delete ekran;
    return;
  }
  const QByteArray yerel = kanonikYerel(k.yerel.isEmpty() ? QFile::encodeName(k.yol) : k.yerel);
  if (p_.gomulu) {
    Parametreler p;
    p.cihazSecildi = p_.cihazSecildi;
    p.baslangicYolu = yerel;
    auto *ekran = new KlasorGezginiEkrani(db_, std::move(p));
    if (auto &it = ekranKancalari().it)
      it(ekran);
    else {
      delete ekran;
      birKezYaz(u"KlasorGezgini: gezgin yok → klasör açılmadı"_s);
    }
    return;
  }
  secimiKapat();
  yigin_.append({yerel, QFile::decodeName(yerel)});
  cubuguGuncelle();
  yenidenKur();
  gorunum_->scrollToTop();
}

bool KlasorGezginiEkrani::geri() {
  if (yigin_.size() <= yiginTaban_)
    return false;
  secimiKapat();
  yigin_.removeLast();
  cubuguGuncelle();
  yenidenKur();
  return true;
}

bool KlasorGezginiEkrani::geriYakala() {
  // A refused back request undoes the innermost state: the rail, the selection, the
  // search, then one folder.
  if (railAcik_) {
    railAyarla(false);
    return true;
  }
  if (secimModu_) {
    secimiKapat();
    return true;
  }
  if (aramaAcik_) {
    aramaKapat();
    return true;
  }
  return geri();
}

void KlasorGezginiEkrani::keyPressEvent(QKeyEvent *olay) {
  const bool geriTusu = olay->key() == Qt::Key_Escape ||
                        (olay->key() == Qt::Key_Left && olay->modifiers() == Qt::AltModifier) ||
                        olay->key() == Qt::Key_Back;
  if (!geriTusu)
    return QWidget::keyPressEvent(olay);
  olay->accept();
  if (!geriYakala())
    if (auto &kapat = ekranKancalari().kapat)
      kapat(this);
}

bool KlasorGezginiEkrani::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne != gorunum_->viewport())
    return QWidget::eventFilter(nesne, olay);
  switch (olay->type()) {
  case QEvent::Paint:
    resimler_->turBasladi();
    break;
  case QEvent::Show:
    yerleriYazIste();
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    if (surukleOlayi(olay))
      return true;
    break;
  case QEvent::Resize:
    // The cards share the viewport's width.
    if (tercih_.gorunum == gezgin::Gorunum::izgara)
      QMetaObject::invokeMethod(this, &KlasorGezginiEkrani::gorunumuUygula, Qt::QueuedConnection);
    break;
  case QEvent::MouseButtonPress: {
    auto *f = static_cast<QMouseEvent *>(olay);
    // The pick button of a file takes its press and release; the rest of the entry
    // still opens it.
    if (f->button() == Qt::LeftButton && p_.secici) {
      const QModelIndex i = gorunum_->indexAt(f->position().toPoint());
      if (i.isValid() && liste_->dosya(i.row()) &&
          seciciDugmeAlani(gorunum_->visualRect(i), tercih_.gorunum == gezgin::Gorunum::izgara)
              .contains(f->position().toPoint())) {
        seciciBasildi_ = true;
        seciciDegistir(i.row());
        return true;
      }
    }
    if (f->button() == Qt::LeftButton) {
      surukleBaslangic_ = f->position().toPoint();
      surukleSatir_ = gorunum_->indexAt(surukleBaslangic_).row();
      surukleMesafe_ = 0;
      uzunBasildi_ = false;
      tiklamaYutulur_ = false;
      uzunBasma_.reset();
      if (surukleSatir_ >= 0 && !p_.secici) {
        uzunBasma_ = saat().zamanlayiciYap();
        uzunBasma_->baslat(500, false, [this] { uzunBasmaDoldu(); });
      }
    }
    if (f->button() == Qt::BackButton) {
      if (!geriYakala())
        if (auto &kapat = ekranKancalari().kapat)
          kapat(this);
      return true;
    }
    break;
  }
  case QEvent::MouseButtonRelease: {
    auto *f = static_cast<QMouseEvent *>(olay);
    if (f->button() != Qt::LeftButton)
      break;
    if (std::exchange(seciciBasildi_, false))
      return true;
    uzunBasma_.reset();
    // A hold released in place selects the entry and turns selection mode on; the
    // release is then no tap (the view's click is swallowed).
    const int satir = std::exchange(surukleSatir_, -1);
    if (std::exchange(uzunBasildi_, false) && surukleMesafe_ < 28 && !secimModu_ && satir >= 0) {
      secimModu_ = true;
      const gezgin::KlasorGirdi *k = liste_->klasor(satir);
      const gezgin::DosyaGirdi *d = liste_->dosya(satir);
      if (k && !seciliKlasorler_.contains(k->yol))
        seciliKlasorler_ << k->yol;
      else if (d && !seciliDosyalar_.contains(gezgin::dosyaAnahtari(*d)))
        seciliDosyalar_ << gezgin::dosyaAnahtari(*d);
      secimCubugunuGuncelle();
    }
    break;
  }
  case QEvent::MouseMove: {
    auto *f = static_cast<QMouseEvent *>(olay);
    if (surukleSatir_ < 0 || !(f->buttons() & Qt::LeftButton))
      break;
    surukleMesafe_ = std::max(surukleMesafe_, int(QLineF(f->position(), QPointF(surukleBaslangic_)).length()));
    // A move before the hold ends it (the press drags at once, as the desktop's lists
    // do); after the hold the entry drags from 28 px on.
    const int esik = uzunBasildi_ ? 28 : QApplication::startDragDistance();
    if (surukleMesafe_ < esik)
      break;
    uzunBasma_.reset();
    const gezgin::KlasorGirdi *k = liste_->klasor(surukleSatir_);
    const int satir = std::exchange(surukleSatir_, -1);
    uzunBasildi_ = false;
    // Protected folders are never dragged, nor is anything in picker mode.
    if (p_.secici || (k && korumalilar_.contains(k->yol)))
      break;
    surukle(satir);
    return true;
  }
  case QEvent::Wheel: {
    auto *t = static_cast<QWheelEvent *>(olay);
    if (t->modifiers() & Qt::ControlModifier && tercih_.gorunum == gezgin::Gorunum::izgara) {
      const int adim = t->angleDelta().y();
      if (adim != 0)
        ayarla(sutunSayisi() + (adim > 0 ? -1 : 1));
      return true;
    }
    break;
  }
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel: {
    // The list view takes touches as the mouse input Qt makes of them. The grid takes
    // the whole sequence, since a pinch's second finger reaches only a widget that took
    // the first: two fingers zoom, one scrolls and, lifted near where it went down, taps.
    if (tercih_.gorunum != gezgin::Gorunum::izgara)
      break;
    auto *t = static_cast<QTouchEvent *>(olay);
    if (olay->type() == QEvent::TouchBegin && !t->points().isEmpty()) {
      dokunmaBasi_ = dokunmaSon_ = t->points().front().position();
      dokunmaIkiParmak_ = false;
    }
    for (const QEventPoint &n : t->points()) {
      if (n.state() == QEventPoint::Pressed)
        parmaklar_.bas(n.id(), n.position(), sutunSayisi());
      else if (n.state() == QEventPoint::Released || olay->type() == QEvent::TouchCancel)
        parmaklar_.kaldir(n.id());
      else if (n.state() != QEventPoint::Updated)
        continue; // a finger that did not move has nothing to tell
      else if (const std::optional<int> istek = parmaklar_.tasi(n.id(), n.position()))
        ayarla(*istek);
    }
    if (parmaklar_.basili() >= 2)
      dokunmaIkiParmak_ = true;
    if (!dokunmaIkiParmak_ && t->points().size() == 1) {
      const QPointF yer = t->points().front().position();
      QScrollBar *kaydirma = gorunum_->verticalScrollBar();
      kaydirma->setValue(kaydirma->value() - qRound(yer.y() - dokunmaSon_.y()));
      dokunmaSon_ = yer;
      if (olay->type() == QEvent::TouchEnd && QLineF(yer, dokunmaBasi_).length() < 28) {
        const QModelIndex i = gorunum_->indexAt(yer.toPoint());
        if (i.isValid())
          dokun(i.row());
      }
    }
    olay->accept();
    return true;
  }
  default:
    break;
  }
  return QWidget::eventFilter(nesne, olay);
}

namespace {
QCoro::Task<void> tercihleriKaydet(TercihDeposu *d, gezgin::Tercihler t) {
  QCoro::Task<bool> is = gezgin::tercihleriYaz(*d, t);
  const bool tamam = co_await std::move(is);
  if (!tamam)
    _kaydet(u"görünüm tercihleri kaydedilemedi"_s);
}
} // namespace

void KlasorGezginiEkrani::tercihKaydet() {
  if (TercihDeposu *d = depo())
    arkaPlandaBaslat(tercihleriKaydet(d, tercih_), u"KlasorGezgini"_s);
}

void KlasorGezginiEkrani::menuSecim(const QString &deger) {
  if (deger == u"yenile") {
    cacheTemizle();
    resimler_->unut();
    yenidenKur();
    if (!volumKokleri_.isEmpty())
      arkaPlandaBaslat(gezgin::fsTara(volumKokleri_), u"KlasorGezgini"_s);
    return;
  }
  const gezgin::Tercihler once = tercih_;
  tercih_ = gezgin::menuUygula(tercih_, deger);
  if (tercih_.gizli != once.gizli)
    cacheTemizle(); // open folders are read again under the new rule
  if (tercih_.gorunum != once.gorunum)
    gorunumuUygula();
  yenidenKur();
  tercihKaydet();
}

QMenu *KlasorGezginiEkrani::gorunumMenusuYap(QWidget *ust) {
  auto *m = new QMenu(ust);
  m->setObjectName(u"gezgin_gorunum_menu"_s);
  const RenkSemasi &renk = widgets::tema().renkler;
  for (const gezgin::MenuGirdisi &g : gezgin::menuGirdileri(tercih_)) {
    switch (g.tur) {
    case gezgin::MenuGirdisi::Tur::baslik: {
      auto *e = new QLabel(AppL10n::t(g.anahtar), m);
      e->setTextFormat(Qt::PlainText);
      e->setContentsMargins(12, 6, 12, 2);
      e->setStyleSheet(u"color: %1; font-weight: bold; font-size: 11px;"_s.arg(renk.primary.name()));
      auto *a = new QWidgetAction(m);
      a->setDefaultWidget(e);
      a->setEnabled(false);
      m->addAction(a);
      break;
    }
    case gezgin::MenuGirdisi::Tur::ayirici:
      m->addSeparator();
      break;
    case gezgin::MenuGirdisi::Tur::secim:
    case gezgin::MenuGirdisi::Tur::eylem: {
      QAction *a = m->addAction(AppL10n::t(g.anahtar));
      a->setData(g.deger);
      if (g.tur == gezgin::MenuGirdisi::Tur::secim) {
        a->setCheckable(true);
        a->setChecked(g.isaretli);
      } else {
        a->setIcon(simgeIkonu(Simge::yenile, 18, renk.onSurface));
      }
      const QString deger = g.deger;
      connect(a, &QAction::triggered, this, [this, deger] { menuSecim(deger); });
      break;
    }
    }
  }
  return m;
}

void KlasorGezginiEkrani::dokun(int satir) {
  if (secimModu_) {
    secimDegistir(satir);
    return;
  }
  if (const gezgin::KlasorGirdi *k = liste_->klasor(satir))
    gir(*k);
  else if (const gezgin::DosyaGirdi *d = liste_->dosya(satir))
    arkaPlandaBaslat(dosyaAc(*d), u"KlasorGezgini"_s);
}

QMenu *KlasorGezginiEkrani::sagTik(int satir, const QPoint &global) {
  if (satir < 0 || satir >= liste_->rowCount())
    return nullptr;
  QPointer<KlasorGezginiEkrani> ben(this);
  const gezgin::KlasorGirdi *k = liste_->klasor(satir);
  const gezgin::DosyaGirdi *d = liste_->dosya(satir);
  const bool secili = k ? seciliKlasorler_.contains(k->yol) : seciliDosyalar_.contains(gezgin::dosyaAnahtari(*d));
  const QList<SagTikOgesi> ogeler = sagTikSecimOgeleri(
      [ben, satir] {
        if (ben)
          ben->dokun(satir);
      },
      [ben, satir] {
        if (ben)
          ben->secimAc(satir);
      },
      secili && secimModu_, secimModu_,
      [ben] {
        if (ben)
          ben->secimiKapat();
      });
  return sagTikMenusuGoster(this, global, ogeler);
}

QCoro::Task<void> KlasorGezginiEkrani::dosyaAc(gezgin::DosyaGirdi d,
                                               std::optional<std::vector<gezgin::DosyaGirdi>> baglam) {
  QPointer<KlasorGezginiEkrani> ben(this);
  arkaPlandaBaslat(GezginSabitServisi::sonEkle(d.yol), u"KlasorGezgini"_s);
  if (gezgin::acilisYolu(d.yol, d.tur) == gezgin::Acilis::arsiv && adMetneSadik(d.yerel)) {
    arsivAc(d.yol);
    co_return;
  }
  auto bildir = [ben](const QString &m) {
    if (ben)
      KisaBildirim::goster(ben, m);
  };
  const bool sadik = adMetneSadik(d.yerel);
  if (d.tur.isEmpty() || !sadik) {
    if (!d.tur.isEmpty())
      _kaydet(u"adı metne dönmeyen dosya görüntüleyicide açılmaz, dışarıda açılıyor: "_s + d.yol);
    QCoro::Task<void> is = DosyaAcici::acVeyaKurYerel(this, d.yerel, bildir);
    co_await std::move(is);
    co_return;
  }
  // The viewer gets the folder's files with a kind, at the tapped one; files without an
  // index row become synthetic items (their status is read on a worker).
  std::vector<gezgin::DosyaGirdi> dosyalar;
  if (p_.dosyaListesi)
    dosyalar.push_back(d); // a recent file opens alone
  else
    for (const gezgin::DosyaGirdi &x : baglam ? *baglam : liste_->model().dosyalar)
      if (!x.tur.isEmpty() && adMetneSadik(x.yerel))
        dosyalar.push_back(x);
  const QByteArray hedef = d.yerel;
  QFuture<std::pair<std::shared_ptr<const std::vector<Oge>>, int>> is =
      QtConcurrent::run(&uzunIsHavuzu(), [dosyalar, hedef] {
        auto ogeler = std::make_shared<std::vector<Oge>>();
        ogeler->reserve(dosyalar.size());
        int konum = 0;
        for (const gezgin::DosyaGirdi &x : dosyalar) {
          if (x.yerel == hedef)
            konum = int(ogeler->size());
          ogeler->push_back(x.oge ? *x.oge : sentetikOge(x.yol, x.tur));
        }
        return std::pair<std::shared_ptr<const std::vector<Oge>>, int>(std::move(ogeler), konum);
      });
  const auto [ogeler, konum] = co_await is;
  if (!ben)
    co_return;
  if (_goruntuleyici()) {
    _goruntuleyici()(ogeler, konum);
    co_return;
  }
  if (auto &it = ekranKancalari().it)
    it(new MedyaGoruntuleyiciEkrani(db_, ogeler, konum));
  else
    birKezYaz(u"KlasorGezgini: gezgin yok → görüntüleyici açılmadı"_s);
}

// ---- Search: the grouped results ----

bool KlasorGezginiEkrani::grupluGoster() {
  if (!aramaSonuclari_ || p_.dosyaListesi)
    return false;
  const std::vector<gezgin::AramaGrubu> gruplar = gezgin::aramaGrupla(liste_->model().dosyalar, gezgin::fsGunEtiketi);
  if (gruplar.empty() || (gruplar.size() == 1 && gruplar.front().anahtar == u"~diger"))
    return false; // no labelled day among them: the plain listing
  if (!gruplu_) {
    auto *alan = new QScrollArea(govde_);
    alan->setObjectName(u"gezgin_gruplu"_s);
    alan->setWidgetResizable(true);
    alan->setFrameShape(QFrame::NoFrame);
    govde_->addWidget(alan);
    gruplu_ = alan;
  }
  auto *alan = static_cast<QScrollArea *>(gruplu_);
  auto *icerik = new QWidget;
  auto *dikey = new QVBoxLayout(icerik);
  dikey->setContentsMargins(kKenar, 8, kKenar, 40);
  const RenkSemasi &renk = widgets::tema().renkler;
  const int sutun = yatay() ? 8 : 4;
  const int genislik = std::max(200, alan->viewport()->width() - 2 * kKenar);
  const int hucreGenisligi = std::max(40, genislik / sutun);
  const QSize hucre(hucreGenisligi, int((hucreGenisligi - kAralik) / kKartOrani) + kAralik);
  auto *cizici = new GezginKartCizici(resimler_, kartCizici_->baglam(), icerik);
  cizici->hucre = hucre;
  for (const gezgin::AramaGrubu &g : gruplar) {
    auto *baslik = new QLabel(icerik);
    baslik->setObjectName(u"gezgin_grup_baslik"_s);
    baslik->setTextFormat(Qt::PlainText);
    baslik->setAlignment(Qt::AlignHCenter);
    if (g.anahtar == u"~diger") {
      baslik->setText(AppL10n::t(u"gezgin_diger_sonuclar"_s));
      baslik->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
      dikey->addWidget(baslik);
    } else {
      baslik->setText(u"📅  "_s + g.etiket);
      baslik->setStyleSheet(u"font-weight: bold; font-size: 20px;"_s);
      auto *tarih = new QLabel(g.tarihSatiri, icerik);
      tarih->setObjectName(u"gezgin_grup_tarihi"_s);
      tarih->setTextFormat(Qt::PlainText);
      tarih->setAlignment(Qt::AlignHCenter);
      tarih->setStyleSheet(u"font-size: 11px; color: %1;"_s.arg(renk.onSurfaceVariant.name()));
      dikey->addWidget(baslik);
      dikey->addWidget(tarih);
    }
    auto *cizgi = new QFrame(icerik);
    cizgi->setFrameShape(QFrame::HLine);
    cizgi->setStyleSheet(u"color: %1;"_s.arg(renk.outlineVariant.name()));
    dikey->addWidget(cizgi);
    // The group's own grid: it does not scroll, the page does.
    auto *model = new GezginListeModeli(icerik);
    auto m = std::make_shared<gezgin::Model>();
    m->dosyalar = g.sonuclar;
    model->koy(std::move(m));
    auto *izgara = new QListView(icerik);
    izgara->setObjectName(u"gezgin_grup_izgarasi"_s);
    izgara->setModel(model);
    izgara->setItemDelegate(cizici);
    izgara->setFlow(QListView::LeftToRight);
    izgara->setWrapping(true);
    izgara->setResizeMode(QListView::Adjust);
    izgara->setGridSize(hucre);
    izgara->setUniformItemSizes(true);
    izgara->setSelectionMode(QAbstractItemView::NoSelection);
    izgara->setFrameShape(QFrame::NoFrame);
    izgara->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    izgara->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int satir = (int(g.sonuclar.size()) + sutun - 1) / sutun;
    izgara->setFixedHeight(satir * hucre.height() + 4);
    const std::vector<gezgin::DosyaGirdi> grup = g.sonuclar;
    connect(izgara, &QListView::clicked, this, [this, grup](const QModelIndex &i) {
      if (i.row() >= 0 && std::size_t(i.row()) < grup.size())
        arkaPlandaBaslat(dosyaAc(grup[std::size_t(i.row())], grup), u"KlasorGezgini"_s);
    });
    dikey->addWidget(izgara);
  }
  dikey->addStretch(1);
  alan->setWidget(icerik); // the previous page is deleted
  govde_->setCurrentWidget(alan);
  return true;
}

} // namespace kavilo

#include "klasor_gezgini_ekrani.moc"
