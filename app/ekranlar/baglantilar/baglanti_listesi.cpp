// The links screen's virtualised view (BaglantiListesi): the layout of the tab strip,
// day headings, tiles or rows and the end space from known heights, hit tests, the
// paint of only what is on screen, and the pointer (a tap, a held press that selects or
// drags, a tab card's close button) and the wheel.
#include "ekranlar/baglantilar/baglantilar_ekrani.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/baglantilar/baglanti_logosu.h"
#include "widgets/baglantilar/baglanti_simgeleri.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The strip's row holds its heading, the cards and 12 px of space below. Painting and hit tests
// place the cards by the same heading height.
constexpr int kSekmeBaslikYuksekligi = 30;
constexpr int kSekmeSatiri = kSekmeBaslikYuksekligi + BaglantiListesi::kSekmeKartYuksekligi + 12;
constexpr int kGunBaslikYuksekligi = 40;

// A plain line of text elided at character boundaries (never Qt's rich-text guess).
void _metin(QPainter &p, const QRectF &r, const QString &metin, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
  p.drawText(r, flags | Qt::TextSingleLine, p.fontMetrics().elidedText(metin, Qt::ElideRight, int(r.width())));
}

} // namespace

// Wires the repaint signals and the press timer. The three signals repaint the viewport because a
// picture or logo can arrive after the paint that wanted it.
BaglantiListesi::BaglantiListesi(QWidget *ust)
    : QAbstractScrollArea(ust), denetci_(new KaroDosyaDenetcisi(this)), uzunBasma_(saat().zamanlayiciYap()) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, move events come only while a button is held, which is all mouseMoveEvent
  // needs.
  viewport()->setMouseTracking(false);
  // Drops land on the viewport, not on the scroll area itself; viewportEvent handles them.
  viewport()->setAcceptDrops(true);
  verticalScrollBar()->setSingleStep(48);
  auto ciz = [this] { viewport()->update(); };
  connect(denetci_, &KaroDosyaDenetcisi::hazir, this, ciz);
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, ciz);
  connect(&LogoYukleyici::ornek(), &LogoYukleyici::yuklendi, this, ciz);
}

BaglantiListesi::~BaglantiListesi() = default;

// Entries, child counts and groups are replaced together, since gruplar_ holds indices into
// gosterilen_ and a mix of old and new would point at wrong links. The selection stays, as it is
// kept by id.
void BaglantiListesi::icerikAyarla(const baglantilar::Icerik &icerik, bool listeGorunumu, QString bosMetni) {
  gosterilen_ = icerik.gosterilen;
  cocukSayisi_ = icerik.cocukSayisi;
  gruplar_ = icerik.gruplar;
  liste_ = listeGorunumu;
  bosMetni_ = std::move(bosMetni);
  yerlesimiKur();
}

// Needs a full layout and not just a repaint: the strip's row comes and goes with the cards, and
// fewer cards can shorten the sideways scroll range.
void BaglantiListesi::sekmeleriAyarla(std::vector<baglantilar::SekmeKarti> kartlar, QString baslik) {
  kartlar_ = std::move(kartlar);
  sekmeBasligi_ = std::move(baslik);
  yerlesimiKur();
}

// Ids, not indices, so a selection survives a reordered list. Heights don't depend on it, so a
// repaint is enough.
void BaglantiListesi::secimAyarla(std::vector<qint64> secim) {
  secim_ = QSet<qint64>(secim.begin(), secim.end());
  viewport()->update();
}

void BaglantiListesi::suruklenenAyarla(std::optional<qint64> id) {
  suruklenen_ = id;
  viewport()->update();
}

void BaglantiListesi::dosyalariTazele() {
  denetci_->tazele();
  viewport()->update();
}

// Builds the rows from top to bottom (tab strip, then headings and items with the end space, or
// the empty text) and the running sum of their heights. Call it after a change of content, mode,
// cards or size; painting and hit tests read its results and don't recompute them.
void BaglantiListesi::yerlesimiKur() {
  const double W = std::max(1, viewport()->width() - 2 * kKenar);
  // Rounding the column count up makes tiles shrink to fill the width, so none gets wider than
  // kKaroEnFazla.
  sutun_ = std::max(1, int(std::ceil((W + kAralik) / (kKaroEnFazla + kAralik))));
  karoG_ = (W - kAralik * (sutun_ - 1)) / sutun_;
  // Tiles are a little taller than wide: 135 wide gives 150 high.
  karoY_ = karoG_ / 0.9;
  satirlar_.clear();
  if (!kartlar_.empty())
    satirlar_.push_back({SatirTuru::Sekmeler});
  if (gosterilen_.empty()) {
    satirlar_.push_back({SatirTuru::Bos});
  } else {
    // One entry stands for a heading or for a whole row of items. bas and son are positions in the
    // group's indeksler, with son excluded, not indices into gosterilen_.
    for (const galeri::Satir &s : galeri::satirlariKur(gruplar_, sutun_, liste_))
      satirlar_.push_back({s.baslik ? SatirTuru::Baslik : SatirTuru::Ogeler, s.grup, s.bas, s.son});
    satirlar_.push_back({SatirTuru::Alt});
  }
  // konum_ starts with 0 and gets one sum per row, so it is one longer than satirlar_ and row r
  // spans konum_[r] to konum_[r + 1]. Heights 40, 130 and 130 give 0, 40, 170, 300.
  konum_.assign(1, 0.0);
  // A tile row's height includes the gap below it; karo leaves that gap out, so a click there hits
  // no tile.
  const double ogeY = liste_ ? kSatirYuksekligi : karoY_ + kAralik;
  for (const Satir &s : satirlar_) {
    double h = 0;
    switch (s.tur) {
    case SatirTuru::Sekmeler:
      h = kSekmeSatiri;
      break;
    case SatirTuru::Baslik:
      h = kGunBaslikYuksekligi;
      break;
    case SatirTuru::Ogeler:
      h = ogeY;
      break;
    case SatirTuru::Bos:
      // Fills what the strip leaves of the viewport, so the text sits in the middle of the free
      // space, but never goes below 120 px.
      h = std::max(120, viewport()->height() - (kartlar_.empty() ? 0 : kSekmeSatiri));
      break;
    case SatirTuru::Alt:
      h = kAltBosluk;
      break;
    }
    konum_.push_back(konum_.back() + h);
  }
  const int toplam = int(std::ceil(konum_.back()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, toplam - viewport()->height()));
  // The furthest the cards can slide before the last one is in view; 0 when they fit. wheelEvent
  // uses the same formula, so change both together. The clamp pulls the strip back after cards
  // close or the window widens.
  const int enCok = std::max(0, kKenar + int(kartlar_.size()) * (kSekmeKartGenisligi + 8) - viewport()->width());
  sekmeKaydirma_ = std::clamp(sekmeKaydirma_, 0, enCok);
  viewport()->update();
}

// Binary search for the row holding a content coordinate, or -1 outside the content. With sums 0,
// 40, 170, 300, y = 170 finds 300 as the first larger value at position 3, so the row is 2: a
// border belongs to the row below it.
int BaglantiListesi::satirBul(double y) const {
  if (satirlar_.empty() || y < 0 || y >= konum_.back())
    return -1;
  auto it = std::upper_bound(konum_.begin(), konum_.end(), y);
  return int(it - konum_.begin()) - 1;
}

// Viewport rect of an item, from its row and its place within the row. In the list a row holds a
// single item, so konum plays no part.
QRectF BaglantiListesi::karo(int satir, int konum) const {
  const double ust = satirUstu(satir) - verticalScrollBar()->value();
  if (liste_)
    return QRectF(0, ust, viewport()->width(), kSatirYuksekligi);
  return QRectF(kKenar + konum * (karoG_ + kAralik), ust, karoG_, karoY_);
}

// Searches the item rows for the one holding this index, as grouping decides where an entry lands.
// The cost grows with the list, so avoid calling it for every entry.
QRect BaglantiListesi::ogeDikdortgeni(int indeks) const {
  for (int r = 0; r < int(satirlar_.size()); ++r) {
    const Satir &s = satirlar_[std::size_t(r)];
    if (s.tur != SatirTuru::Ogeler)
      continue;
    const auto &ix = gruplar_[std::size_t(s.grup)].indeksler;
    for (int k = s.bas; k < s.son; ++k)
      if (ix[k] == indeks)
        return karo(r, k - s.bas).toRect();
  }
  return {};
}

QRect BaglantiListesi::klasorMenuDugmesi(int indeks) const {
  if (indeks < 0 || indeks >= int(gosterilen_.size()))
    return {};
  const Baglanti &b = gosterilen_[std::size_t(indeks)];
  // A selected list row has no menu button because satirCiz paints the check mark in that spot;
  // the two must agree.
  if (b.tur != u"liste" || (liste_ && secim_.contains(b.id)))
    return {};
  const QRect k = ogeDikdortgeni(indeks);
  if (k.isEmpty())
    return {};
  // Within a pixel, the box satirCiz paints the dots in: 24 px widened by 3 on each side.
  if (liste_)
    return QRect(k.right() - kKenar - 27, k.center().y() - 15, 30, 30);
  return QRect(k.right() - 30, k.top() + 4, 26, 26);
}

// Gives -1 over a folder's menu button as well, since isabet reports that as Menu.
int BaglantiListesi::noktadakiOge(const QPoint &nokta) const {
  const Isabet i = isabet(nokta);
  return i.tur == Isabet::Oge ? i.indeks : -1;
}

QRect BaglantiListesi::sekmeKartiDikdortgeni(int kart) const {
  if (kartlar_.empty() || kart < 0 || kart >= int(kartlar_.size()))
    return {};
  // When there are cards, the strip is row 0 by the order in yerlesimiKur.
  const double ust = satirUstu(0) - verticalScrollBar()->value() + kSekmeBaslikYuksekligi;
  return QRect(kKenar + kart * (kSekmeKartGenisligi + 8) - sekmeKaydirma_, int(ust), kSekmeKartGenisligi,
               kSekmeKartYuksekligi);
}

QRect BaglantiListesi::kapatDugmesi(int kart) const {
  const QRect k = sekmeKartiDikdortgeni(kart);
  return k.isEmpty() ? QRect() : QRect(k.right() - 26, k.top() + 4, 22, 22);
}

// Finds the row by height first, then tests only what that row holds. Headings, the empty text and
// the end space give an empty result.
BaglantiListesi::Isabet BaglantiListesi::isabet(const QPoint &nokta) const {
  const int r = satirBul(nokta.y() + verticalScrollBar()->value());
  if (r < 0)
    return {};
  const Satir &s = satirlar_[std::size_t(r)];
  if (s.tur == SatirTuru::Sekmeler) {
    for (int k = 0; k < int(kartlar_.size()); ++k) {
      // The close button lies inside its card, so it must be tested first or it could not be hit.
      if (kapatDugmesi(k).contains(nokta))
        return {Isabet::Kapat, k};
      if (sekmeKartiDikdortgeni(k).contains(nokta))
        return {Isabet::Kart, k};
    }
    return {};
  }
  if (s.tur != SatirTuru::Ogeler)
    return {};
  const auto &ix = gruplar_[std::size_t(s.grup)].indeksler;
  for (int k = s.bas; k < s.son; ++k)
    if (karo(r, k - s.bas).contains(nokta)) {
      // Same order as for the cards: the menu button lies within the item and takes precedence.
      // The lookup by index runs only for the item under the pointer.
      if (klasorMenuDugmesi(ix[k]).contains(nokta))
        return {Isabet::Menu, ix[k]};
      return {Isabet::Oge, ix[k]};
    }
  return {};
}

// The list can be replaced between press and release or during a long press, leaving the same
// index on another link; comparing ids catches that. Cards have no such check and count as
// unchanged.
bool BaglantiListesi::halaBasilan(const Isabet &i) const {
  if (i.tur != Isabet::Oge && i.tur != Isabet::Menu)
    return true;
  return i.indeks >= 0 && i.indeks < int(gosterilen_.size()) && gosterilen_[std::size_t(i.indeks)].id == basilanId_;
}

void BaglantiListesi::resizeEvent(QResizeEvent *e) {
  QAbstractScrollArea::resizeEvent(e);
  yerlesimiKur();
}

void BaglantiListesi::sekmeleriCiz(QPainter &p, const QRectF &satir) {
  const Tema &tm = widgets::tema();
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(tm.renkler.onSurface);
  _metin(p, QRectF(kKenar, satir.top(), satir.width() - 2 * kKenar, kSekmeBaslikYuksekligi), sekmeBasligi_);
  for (int k = 0; k < int(kartlar_.size()); ++k) {
    const QRectF r = sekmeKartiDikdortgeni(k);
    // Cards slid out to either side are skipped.
    if (r.right() < 0 || r.left() > satir.right())
      continue;
    const auto &kart = kartlar_[std::size_t(k)];
    p.setPen(kart.aktif ? QPen(tm.renkler.primary, 2) : Qt::NoPen);
    p.setBrush(kart.aktif ? widgets::yedekliRenk(tm.renkler.primaryContainer, widgets::yuksekYuzey(tm))
                          : widgets::yuksekYuzey(tm));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
    // The right inset of 30 keeps the text clear of the close button, which starts 26 px from the
    // card's edge.
    const QRectF metin = r.adjusted(10, 8, -30, -8);
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(tm.renkler.onSurface);
    _metin(p, QRectF(metin.left(), metin.top(), metin.width(), metin.height() / 2), kart.baslik);
    f.setPixelSize(11);
    f.setBold(false);
    p.setFont(f);
    p.setPen(widgets::yuzeyUstuIkincil(tm));
    _metin(p, QRectF(metin.left(), metin.center().y(), metin.width(), metin.height() / 2), kart.host);
    simgeCiz(p, Simge::kapat, QRectF(kapatDugmesi(k)).adjusted(5, 5, -5, -5), widgets::yuzeyUstuIkincil(tm));
  }
}

void BaglantiListesi::satirCiz(QPainter &p, const QRectF &kutu, int indeks) {
  const Tema &tm = widgets::tema();
  const Baglanti &b = gosterilen_[std::size_t(indeks)];
  const bool secili = secim_.contains(b.id);
  const bool klasor = b.tur == u"liste";
  if (secili) {
    QColor c = tm.renkler.primary;
    c.setAlphaF(0.14);
    p.fillRect(kutu, c);
  }
  BaglantiKarosuSecenekleri s;
  s.baglanti = b;
  s.kompakt = true;
  // The count is set only for ids present in cocukSayisi_; others leave the option at its default.
  if (auto it = cocukSayisi_.constFind(b.id); it != cocukSayisi_.cend())
    s.adet = *it;
  const QRectF yuz(kutu.left() + kKenar, kutu.top() + 6, 52, 52);
  baglantiKarosuCiz(p, yuz, s, denetci_->bul(b));
  // Leaves 48 px at the right for the mark or menu. Subtracting yuz.right() as a width works
  // because list rows start at x 0.
  const QRectF metin(yuz.right() + 12, kutu.top() + 10, kutu.width() - yuz.right() - 12 - 48, kutu.height() - 20);
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(tm.renkler.onSurface);
  _metin(p, QRectF(metin.left(), metin.top(), metin.width(), metin.height() / 2), BaglantiServisi::gorunenBaslik(b));
  QStringList alt;
  const auto uzanti = BaglantiServisi::uzantiEtiketi(b);
  // A folder shows its item count, 0 if none is recorded, then the extension label if there is
  // one; other links show the label first and then the address.
  if (klasor) {
    alt << AppL10n::t(u"baglanti_oge_n"_s, {{u"n"_s, QString::number(cocukSayisi_.value(b.id, 0))}});
    if (uzanti)
      alt << *uzanti;
  } else {
    if (uzanti)
      alt << *uzanti;
    alt << BaglantiServisi::gorunenAdres(b.adres);
  }
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(widgets::yuzeyUstuIkincil(tm));
  _metin(p, QRectF(metin.left(), metin.center().y(), metin.width(), metin.height() / 2), alt.join(u" · "_s));
  const QRectF sag(kutu.right() - kKenar - 24, kutu.center().y() - 12, 24, 24);
  // One mark per row: selection wins over the folder menu, and the folder menu over the type icon.
  if (secili)
    baglantiSimgesiCiz(p, BaglantiSimgesi::onayDairesi, sag, tm.renkler.primary);
  else if (klasor)
    menuDugmesiCiz(p, sag.adjusted(-3, -3, 3, 3), false);
  else
    baglantiSimgesiCiz(p, turSimgesi(b.tur), sag.adjusted(2, 2, -2, -2), widgets::yuzeyUstuIkincil(tm));
}

void BaglantiListesi::menuDugmesiCiz(QPainter &p, const QRectF &r, bool koyu) {
  // Three dots, 18 tall: white on a translucent black circle on tiles, plain on rows.
  const Tema &tm = widgets::tema();
  // The caller goes on painting with its own pen and brush, so they are put back at the end.
  p.save();
  p.setPen(Qt::NoPen);
  if (koyu) {
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(r);
  }
  p.setBrush(koyu ? QColor(Qt::white) : widgets::yuzeyUstuIkincil(tm));
  const QPointF m = r.center();
  for (int i = -1; i <= 1; ++i)
    p.drawEllipse(QPointF(m.x(), m.y() + i * 6), 1.8, 1.8);
  p.restore();
}

void BaglantiListesi::birakmaHedefiAyarla(int indeks) {
  // Drag moves arrive in a stream; without this test each would repaint the view even while the
  // target stays the same.
  if (birakmaHedefi_ == indeks)
    return;
  birakmaHedefi_ = indeks;
  viewport()->update();
}

bool BaglantiListesi::viewportEvent(QEvent *e) {
  // Tiles take only the screen's own link drag, and only where the screen says so.
  switch (e->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // One cast serves both events, since QDragEnterEvent derives from QDragMoveEvent.
    auto *d = static_cast<QDragMoveEvent *>(e);
    const QByteArray veri = d->mimeData()->data(QString::fromLatin1(kBaglantiMime));
    bool tamam = false;
    // The payload is the dragged link's id as decimal text. Another kind of drag has no such data,
    // the conversion fails, and tamam refuses it.
    const qint64 id = veri.toLongLong(&tamam);
    const int i = noktadakiOge(d->position().toPoint());
    const Isabet is = isabet(d->position().toPoint());
    // noktadakiOge gives -1 over the menu button, so the hit test fills in the folder and the
    // whole tile works as a target.
    const int hedef = i >= 0 ? i : (is.tur == Isabet::Menu ? is.indeks : -1);
    const bool kabul = tamam && !liste_ && hedef >= 0 && birakmaKabul && birakmaKabul(hedef, id);
    birakmaHedefiAyarla(kabul ? hedef : -1);
    // Qt sends no moves after a refused enter, so a link drag is accepted here even if it enters
    // over a gap or a tile that won't take it.
    if (e->type() == QEvent::DragEnter && tamam) {
      d->acceptProposedAction(); // moves are judged tile by tile
    } else if (kabul) {
      d->acceptProposedAction();
    } else {
      d->ignore();
    }
    return true;
  }
  case QEvent::DragLeave:
    birakmaHedefiAyarla(-1);
    return true;
  case QEvent::Drop: {
    auto *d = static_cast<QDropEvent *>(e);
    // Uses the target the last accepted move left behind and clears it before the callback, so the
    // highlight is gone whatever the callback does.
    const int hedef = birakmaHedefi_;
    birakmaHedefiAyarla(-1);
    if (hedef < 0) {
      d->ignore();
      return true;
    }
    d->acceptProposedAction();
    if (karoyaBirakildi)
      karoyaBirakildi(hedef);
    return true;
  }
  default:
    return QAbstractScrollArea::viewportEvent(e);
  }
}

void BaglantiListesi::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tm = widgets::tema();
  const int y0 = verticalScrollBar()->value();
  const int h = viewport()->height();
  // Starts at the row under the upper edge and stops at the first row below the viewport, so the
  // cost follows the visible rows. satirBul can give -1, which becomes row 0.
  for (int r = std::max(0, satirBul(y0)); r >= 0 && r < int(satirlar_.size()); ++r) {
    const double ust = satirUstu(r) - y0;
    if (ust > h)
      break;
    const Satir &s = satirlar_[std::size_t(r)];
    const QRectF satir(0, ust, viewport()->width(), konum_[std::size_t(r) + 1] - satirUstu(r));
    switch (s.tur) {
    case SatirTuru::Sekmeler:
      sekmeleriCiz(p, satir);
      break;
    case SatirTuru::Baslik: {
      QFont f = font();
      f.setPixelSize(14);
      f.setBold(true);
      p.setFont(f);
      p.setPen(tm.renkler.onSurface);
      _metin(p, satir.adjusted(kKenar, 8, -kKenar, 0), gruplar_[std::size_t(s.grup)].anahtar);
      break;
    }
    case SatirTuru::Ogeler: {
      const auto &ix = gruplar_[std::size_t(s.grup)].indeksler;
      for (int k = s.bas; k < s.son; ++k) {
        const int i = ix[k];
        const QRectF kutu = karo(r, k - s.bas);
        if (liste_) {
          satirCiz(p, kutu, i);
          continue;
        }
        const Baglanti &b = gosterilen_[std::size_t(i)];
        BaglantiKarosuSecenekleri sec;
        sec.baglanti = b;
        sec.secili = secim_.contains(b.id);
        if (auto it = cocukSayisi_.constFind(b.id); it != cocukSayisi_.cend())
          sec.adet = *it;
        // The colour callback is optional; without it a folder keeps the option's default colour.
        if (b.tur == u"liste" && klasorRengi)
          sec.renk = klasorRengi(b);
        // With no drag under way the optional is empty and equals no id, so nothing is dimmed.
        sec.soluk = suruklenen_ == b.id;
        baglantiKarosuCiz(p, kutu, sec, denetci_->bul(b));
        if (b.tur == u"liste")
          menuDugmesiCiz(p, klasorMenuDugmesi(i), true);
        if (birakmaHedefi_ == i) {
          p.save();
          p.setPen(QPen(tm.renkler.primary, 3));
          p.setBrush(Qt::NoBrush);
          // The inset is half the 3 px pen, which keeps the outline inside the tile.
          p.drawRoundedRect(kutu.adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
          p.restore();
        }
      }
      break;
    }
    case SatirTuru::Bos: {
      QFont f = font();
      f.setPixelSize(15);
      p.setFont(f);
      p.setPen(widgets::yuzeyUstuIkincil(tm));
      p.drawText(satir.adjusted(kKenar, 0, -kKenar, 0), Qt::AlignCenter | Qt::TextWordWrap, bosMetni_);
      break;
    }
    case SatirTuru::Alt:
      break;
    }
  }
}

void BaglantiListesi::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::BackButton) {
    if (geriIstendi)
      geriIstendi();
    return;
  }
  basilan_ = isabet(e->position().toPoint());
  // Remembers which link was pressed, not only its index, for halaBasilan to compare later. Places
  // without a link get 0.
  basilanId_ =
      (basilan_.tur == Isabet::Oge || basilan_.tur == Isabet::Menu) ? gosterilen_[std::size_t(basilan_.indeks)].id : 0;
  basmaNoktasi_ = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    // A right click must not end as a tap, and a long press already waiting finds the press no
    // longer valid.
    basmaGecerli_ = false;
    if (basilan_.tur == Isabet::Oge && sagTiklandi)
      sagTiklandi(basilan_.indeks);
    return;
  }
  if (e->button() != Qt::LeftButton)
    return;
  basmaGecerli_ = basilan_.tur != Isabet::Hic;
  // Only an item itself can be held; cards, close buttons and menu buttons react to a tap alone.
  if (basilan_.tur != Isabet::Oge)
    return;
  uzunBasma_->baslat(500, false, [this] {
    // Clearing the flag uses up the press, so the release that follows a long press does not also
    // count as a tap. The id is checked again because the list may have changed while waiting.
    if (!std::exchange(basmaGecerli_, false) || basilan_.tur != Isabet::Oge || !halaBasilan(basilan_))
      return;
    const int i = basilan_.indeks;
    const bool ust = !baglantilar::aramaCocuguMu(gosterilen_[std::size_t(i)]);
    // In tiles a held entry starts a drag unless aramaCocuguMu is true for it. Such entries, and
    // everything in the list view, get the long-press callback instead.
    if (!liste_ && ust) {
      if (suruklemeBasladi)
        suruklemeBasladi(i);
    } else if (uzunBasildi) {
      uzunBasildi(i);
    }
  });
}

void BaglantiListesi::mouseMoveEvent(QMouseEvent *e) {
  // Past the platform's drag distance the press is neither a tap nor a long press, and moving back
  // doesn't revive it.
  if (basmaGecerli_ &&
      (e->position().toPoint() - basmaNoktasi_).manhattanLength() > QApplication::startDragDistance()) {
    basmaGecerli_ = false;
    uzunBasma_->durdur();
  }
}

void BaglantiListesi::mouseReleaseEvent(QMouseEvent *e) {
  // Stopped before anything else, so the long press can't fire after the button is up.
  uzunBasma_->durdur();
  if (e->button() != Qt::LeftButton || !std::exchange(basmaGecerli_, false))
    return;
  const Isabet simdi = isabet(e->position().toPoint());
  // A tap needs the same kind of target, the same index and the same link as the press; starting
  // on a card and ending on its close button does nothing.
  if (simdi.tur != basilan_.tur || simdi.indeks != basilan_.indeks || !halaBasilan(simdi))
    return;
  switch (simdi.tur) {
  case Isabet::Oge:
    if (dokunuldu)
      dokunuldu(simdi.indeks);
    break;
  case Isabet::Kart:
    if (sekmeDokunuldu)
      sekmeDokunuldu(simdi.indeks);
    break;
  case Isabet::Kapat:
    if (sekmeKapatildi)
      sekmeKapatildi(simdi.indeks);
    break;
  case Isabet::Menu:
    // The menu opens at the button's lower left corner, in screen coordinates.
    if (klasorMenusuIstendi)
      klasorMenusuIstendi(simdi.indeks, viewport()->mapToGlobal(klasorMenuDugmesi(simdi.indeks).bottomLeft()));
    break;
  case Isabet::Hic:
    break;
  }
}

void BaglantiListesi::wheelEvent(QWheelEvent *e) {
  // Over the tab strip a sideways wheel (or Shift) moves the cards.
  const int r = satirBul(e->position().y() + verticalScrollBar()->value());
  const bool yana = e->angleDelta().x() != 0 || (e->modifiers() & Qt::ShiftModifier);
  if (r >= 0 && satirlar_[std::size_t(r)].tur == SatirTuru::Sekmeler && yana) {
    // A real sideways delta wins; otherwise Shift turns the vertical one sideways.
    const int d = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    const int enCok = std::max(0, kKenar + int(kartlar_.size()) * (kSekmeKartGenisligi + 8) - viewport()->width());
    // Half the delta in pixels: one notch of 120 moves the cards by 60, and a positive delta moves
    // back towards the first card.
    sekmeKaydirma_ = std::clamp(sekmeKaydirma_ - d / 2, 0, enCok);
    viewport()->update();
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

} // namespace kavilo
