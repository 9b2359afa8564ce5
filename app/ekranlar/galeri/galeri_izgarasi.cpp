/*
 * Shows gallery items in rows under group headers, or folders as tiles, by painting them all on
 * one viewport. Each change of data, columns or size rebuilds a table of row heights and row tops;
 * painting, hit tests and scroll jumps read that same table, so a cell is clicked where it is
 * drawn. Scrolling and rebuilding also start a timer that tells the cell drawer which items are
 * near the view. Mouse input leaves as signals, while wheel and pinch change the column count.
 * Selection is kept outside and read through a callback by item index.
 */
#include "ekranlar/galeri/galeri_izgarasi.h"

#include "widgets/bicimleyiciler.h"

#include "cekirdek/saat.h"
#include "tema/sakin_yuzey.h"
#include "widgets/galeri/hizli_tarih_kaydirici.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

constexpr int kEkMesafe = 600; // rows announced beyond the visible area
// Height of a list row without the 6 pixel gap that yerlesimiKur adds below it.
constexpr int kListeSatiri = 70;
// Width divided by height of a folder tile: a tile 156 wide is 200 high.
constexpr double kKaroOrani = 0.78;

QFont bantYazisi() {
  QFont f = SakinYuzey::gecerli().metinler.titleSmall.font();
  f.setWeight(QFont::ExtraBold);
  return f;
}

QFont etiketYazisi() {
  QFont f = SakinYuzey::gecerli().metinler.headlineSmall.font();
  f.setWeight(QFont::Bold);
  return f;
}

// A font sized in points reports a pixel size of -1, so its points are converted at 96 dpi: 12 pt
// gives 16 pixels and a line of 18.4.
double etiketSatirYuksekligi(const QFont &f) {
  const double boyut = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
  return boyut * 1.15;
}

// The label laid out at `genislik`, one QTextLayout line per wrapped line: the same
// layout measures and draws, so a tall label is never cut.
std::vector<std::pair<int, int>> etiketSatirlari(const QString &metin, const QFont &f, double genislik) {
  std::vector<std::pair<int, int>> s;
  QTextLayout dizgi(metin, f);
  QTextOption secenek(Qt::AlignHCenter);
  secenek.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  dizgi.setTextOption(secenek);
  dizgi.beginLayout();
  for (QTextLine l = dizgi.createLine(); l.isValid(); l = dizgi.createLine()) {
    // Setting the width is what wraps the line, so it has to come before its start and length are
    // read.
    l.setLineWidth(genislik);
    s.emplace_back(l.textStart(), l.textLength());
  }
  dizgi.endLayout();
  return s;
}

} // namespace

GaleriIzgarasi::GaleriIzgarasi(QWidget *ebeveyn) : QAbstractScrollArea(ebeveyn) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, moves arrive only while a button is down and the hover state would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent must fill the whole damaged area itself
  // before drawing.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->grabGesture(Qt::PinchGesture);
  verticalScrollBar()->setSingleStep(48);
  kaydirici_ = new HizliTarihKaydirici(this);
  // Single shot with no delay: several scrolls or rebuilds in one pass of the event loop end in
  // one call of gorunurleriBildir.
  gorunurZamanlayici_.setSingleShot(true);
  gorunurZamanlayici_.setInterval(0);
  connect(&gorunurZamanlayici_, &QTimer::timeout, this, [this] { gorunurleriBildir(); });
  uzunBasma_ = saat().zamanlayiciYap();
}

GaleriIzgarasi::~GaleriIzgarasi() = default;

// Swaps the cell drawer and cuts the old one's repaint signal. Null is accepted: item rows then
// stay empty, headers are still painted, and a click on an item counts as a click on the cell.
void GaleriIzgarasi::hucreCiziciAyarla(GaleriHucreCizici *cizici) {
  if (yenidenCizBagi_)
    disconnect(yenidenCizBagi_);
  cizici_ = cizici;
  if (cizici) {
    yenidenCizBagi_ = connect(cizici, &GaleriHucreCizici::yenidenCiz, this, [this](const QString &uuid) {
      if (!ogeler_ || kip_ != Kip::Gruplar)
        return;
      // Only visible cells can need it: look among them, not through the whole list.
      const auto [ilk, son] = sonGorunur_;
      // The range includes the margin around the view. Right after a rebuild it is {-1, -1} and
      // the loop does not run, which is fine because the rebuild has already asked for a full
      // repaint.
      for (int r = std::max(0, ilk); r <= son && r < static_cast<int>(satirlar_.size()); ++r) {
        const auto &s = satirlar_[static_cast<size_t>(r)];
        if (s.baslik)
          continue;
        const auto &g = gruplar_[static_cast<size_t>(s.grup)];
        for (int k = s.bas; k < s.son; ++k) {
          const int i = g.indeksler[k];
          if ((*ogeler_)[static_cast<size_t>(i)].uuid == uuid)
            viewport()->update(ogeDikdortgeni(i));
        }
      }
    });
  }
  // Forgetting the last range makes the next report go out even if the rows are the same, so a new
  // drawer gets its list.
  sonGorunur_ = {-1, -1};
  gorunurZamanlayici_.start();
  viewport()->update();
}

// These values are the base for each cell; durumu then overwrites the fields that depend on the
// item or on the grid.
void GaleriIzgarasi::hucreDurumuAyarla(const GaleriHucreDurumu &durum) {
  temelDurum_ = durum;
  viewport()->update();
}

// Shows grouped items as a grid or list. The groups hold indexes into `ogeler`, so the two must
// belong together and are replaced in one call. The hovered index is dropped because it may now
// mean another item.
void GaleriIzgarasi::gruplariAyarla(std::shared_ptr<const std::vector<Oge>> ogeler, galeri::Gruplar gruplar,
                                    QStringList grupEtiketleri, bool listeModu) {
  kip_ = Kip::Gruplar;
  ogeler_ = std::move(ogeler);
  gruplar_ = std::move(gruplar);
  grupEtiketleri_ = std::move(grupEtiketleri);
  listeModu_ = listeModu;
  ustundeki_ = -1;
  yerlesimiKur();
}

// Shows one tile per group. No entries are built in satirlar_ in this mode, so the item lookups
// answer -1 or an empty rectangle and folders have lookups of their own.
void GaleriIzgarasi::klasorKarolariAyarla(std::shared_ptr<const std::vector<Oge>> ogeler, galeri::Gruplar gruplar) {
  kip_ = Kip::KlasorKarolari;
  ogeler_ = std::move(ogeler);
  gruplar_ = std::move(gruplar);
  grupEtiketleri_.clear();
  ustundeki_ = -1;
  yerlesimiKur();
}

void GaleriIzgarasi::ustPayAyarla(int pay) {
  if (pay == ustPay_)
    return;
  ustPay_ = pay;
  yerlesimiKur();
}

// Judged by the window, not by the grid's own size; a square window counts as landscape.
bool GaleriIzgarasi::yatay() const {
  const QSize s = window()->size();
  return s.width() >= s.height();
}

int GaleriIzgarasi::sutunAyari() const { return galeri::sutunSiniri(yatay() ? yatayAyar_ : dikey_); }

// Each orientation keeps its own column count. Changing the one not in use only stores it;
// changing the active one rebuilds the rows and emits sutunDegisti.
void GaleriIzgarasi::sutunAyarla(int n, bool yatayMi) {
  n = galeri::sutunSiniri(n);
  int &ayar = yatayMi ? yatayAyar_ : dikey_;
  if (ayar == n)
    return;
  ayar = n;
  if (yatayMi == yatay()) {
    int ofset = 0;
    // The first visible item and its offset are read while the old rows still stand, then restored
    // after the rebuild, so zooming does not lose the place.
    const int ilk = ilkGorunurOge(&ofset);
    yerlesimiKur();
    if (ilk >= 0)
      ogeyeKaydir(ilk, ofset);
    emit sutunDegisti(n);
  }
}

void GaleriIzgarasi::yakinlastir(int yeni) { sutunAyarla(yeni, yatay()); }

// Header height without its label: 30 pixels of spacing plus the date band, which is at least as
// high as the 26 pixel button. A font height of 20 gives a band of 32 and 62 in all. baslikCiz and
// duzenleButonu subtract the same 30 to get the band back, so the three must change together.
double GaleriIzgarasi::baslikTemelYuksekligi() const {
  QFontMetricsF fm(bantYazisi());
  return 30 + std::max(fm.height() + 12, 26.0);
}

// Height the label adds to a header: two lines of 18.4 give 44.8. The extra 8 are the 4 pixels
// that baslikCiz leaves above and below the text.
double GaleriIzgarasi::etiketYuksekligi(const QString &etiket, double genislik) const {
  if (etiket.isEmpty())
    return 0;
  const QFont f = etiketYazisi();
  const auto satirlar = etiketSatirlari(etiket, f, genislik);
  return static_cast<double>(satirlar.size()) * etiketSatirYuksekligi(f) + 8;
}

// Rebuilds all row geometry. konum_ has one entry more than yukseklik_: entry r is the top of row
// r and the last one is the end of the content. With a top margin of 10 and rows of 62 and 100 it
// holds 10, 72, 172. The scroll bar range is derived afterwards, as it needs the finished table.
void GaleriIzgarasi::yerlesimiKur() {
  const double W = viewport()->width();
  satirlar_.clear();
  yukseklik_.clear();
  konum_.assign(1, ustPay_);
  if (kip_ == Kip::KlasorKarolari) {
    karoSutun_ = yatay() ? 5 : 3;
    // Tiles share what is left after 8 pixels at both sides and between columns: a width of 800
    // with 5 columns gives (800 - 16 - 32) / 5 = 150.4.
    karoGenislik_ = std::max(1.0, (W - 16 - (karoSutun_ - 1) * 8) / karoSutun_);
    karoYukseklik_ = karoGenislik_ / kKaroOrani;
    const int n = static_cast<int>(gruplar_.size());
    // Rounded up, so a partly filled last row counts: 7 tiles in 5 columns take 2 rows.
    const int satir = (n + karoSutun_ - 1) / karoSutun_;
    for (int r = 0; r < satir; ++r) {
      yukseklik_.push_back(karoYukseklik_ + 8);
      konum_.push_back(konum_.back() + yukseklik_.back());
    }
    // Tiles are drawn 8 pixels below their row's top, which fills the row to its end; this adds
    // the same margin under the last row.
    konum_.back() += 8;
  } else {
    const QSize pencere = window()->size();
    const double kisa = std::min(pencere.width(), pencere.height());
    olcu_ = galeri::izgaraOlcusu(kisa, sutunAyari(), W, listeModu_);
    satirlar_ = galeri::satirlariKur(gruplar_, olcu_.sutun, listeModu_);
    // Groups without a label keep 0, also when fewer labels than groups were given.
    std::vector<double> etiketler(gruplar_.size(), 0.0);
    // Must be the width baslikCiz wraps at. With another value the label could take more lines
    // than its header has room for.
    const double etiketGenisligi = std::clamp(W - 24, 20.0, 100000.0);
    for (int g = 0; g < static_cast<int>(gruplar_.size()) && g < grupEtiketleri_.size(); ++g)
      etiketler[static_cast<size_t>(g)] = etiketYuksekligi(grupEtiketleri_[g], etiketGenisligi);
    if (listeModu_) {
      for (const auto &s : satirlar_)
        yukseklik_.push_back(s.baslik ? baslikTemelYuksekligi() + etiketler[static_cast<size_t>(s.grup)]
                                      : kListeSatiri + 6.0);
    } else {
      yukseklik_ = galeri::satirYukseklikleri(satirlar_, olcu_.yukseklik, baslikTemelYuksekligi(), etiketler);
    }
    konum_.reserve(yukseklik_.size() + 1);
    for (double h : yukseklik_)
      konum_.push_back(konum_.back() + h);
  }
  kaydirmaCubugunuGuncelle();
  // The same row numbers may now hold other items, so the next report must not be skipped as
  // unchanged.
  sonGorunur_ = {-1, -1};
  gorunurZamanlayici_.start();
  viewport()->update();
}

void GaleriIzgarasi::kaydirmaCubugunuGuncelle() {
  // Rounded up so the last fraction of a pixel can be reached: content of 1000.2 in a view of 600
  // scrolls to 401.
  const int toplam = static_cast<int>(std::ceil(icerikYuksekligi()));
  const int h = viewport()->height();
  verticalScrollBar()->setPageStep(h);
  verticalScrollBar()->setRange(0, std::max(0, toplam - h));
}

// Finds the row at a content height by binary search for the first top beyond y, then one step
// back. With tops 10, 72 and end 172, y = 72 gives row 1. Values above or below the content are
// clamped to the first or last row, so callers must check the exact position themselves; -1 means
// there are no rows.
int GaleriIzgarasi::satirBul(double y) const {
  if (konum_.size() < 2)
    return -1;
  auto it = std::upper_bound(konum_.begin(), konum_.end(), y);
  if (it == konum_.begin())
    return 0;
  const int r = static_cast<int>(it - konum_.begin()) - 1;
  return std::min(r, static_cast<int>(konum_.size()) - 2);
}

// Cell rectangle in viewport coordinates at the current scroll position, empty if the item is in
// no row. It may lie outside the view.
QRect GaleriIzgarasi::ogeDikdortgeni(int indeks) const {
  if (kip_ != Kip::Gruplar || !ogeler_)
    return {};
  const double ust = verticalScrollBar()->value();
  for (size_t r = 0; r < satirlar_.size(); ++r) {
    const auto &s = satirlar_[r];
    if (s.baslik)
      continue;
    const auto &g = gruplar_[static_cast<size_t>(s.grup)];
    // Skips a row by its first and last index alone. This relies on ascending indexes within a
    // group; in another order an item could be missed.
    if (g.indeksler.isEmpty() || g.indeksler[s.bas] > indeks || g.indeksler[s.son - 1] < indeks)
      continue;
    for (int k = s.bas; k < s.son; ++k) {
      if (g.indeksler[k] != indeks)
        continue;
      // In the grid, the first row of a group starts 4 pixels lower, below the header.
      // noktadakiOge and paintEvent add the same 4, and all three must agree.
      const double y = konum_[r] - ust + (s.bas == 0 && !listeModu_ ? 4 : 0);
      if (listeModu_)
        return QRectF(8, y, viewport()->width() - 16, kListeSatiri).toAlignedRect();
      const double x = 4 + (k - s.bas) * (olcu_.genislik + 4);
      return QRect(static_cast<int>(std::round(x)), static_cast<int>(std::round(y)),
                   static_cast<int>(std::floor(olcu_.genislik)), static_cast<int>(std::floor(olcu_.yukseklik)));
    }
  }
  return {};
}

// The reverse of ogeDikdortgeni: the item under a viewport point, or -1 for headers, gaps, margins
// and the unused end of a short row.
int GaleriIzgarasi::noktadakiOge(const QPoint &nokta) const {
  if (kip_ != Kip::Gruplar || !ogeler_)
    return -1;
  const double y = nokta.y() + verticalScrollBar()->value();
  const int r = satirBul(y);
  if (r < 0)
    return -1;
  const auto &s = satirlar_[static_cast<size_t>(r)];
  if (s.baslik)
    return -1;
  const double icY = y - konum_[static_cast<size_t>(r)] - (s.bas == 0 && !listeModu_ ? 4 : 0);
  const auto &g = gruplar_[static_cast<size_t>(s.grup)];
  if (listeModu_) {
    if (icY < 0 || icY >= kListeSatiri || nokta.x() < 8 || nokta.x() >= viewport()->width() - 8)
      return -1;
    return g.indeksler[s.bas];
  }
  if (icY < 0 || icY >= olcu_.yukseklik)
    return -1;
  const double x = nokta.x() - 4;
  if (x < 0)
    return -1;
  // Each column takes the cell width plus a gap of 4. With cells 100 wide, a point at 110 is 106
  // after the margin: column 1, 2 pixels in. At 105 it is column 0 but 101 pixels in, which is the
  // gap, so the next test rejects it.
  const int k = static_cast<int>(x / (olcu_.genislik + 4));
  if (x - k * (olcu_.genislik + 4) >= olcu_.genislik)
    return -1;
  if (s.bas + k >= s.son)
    return -1;
  return g.indeksler[s.bas + k];
}

// Tiles fill the rows from left to right: with 5 columns, group 7 sits in row 1, column 2. The
// result is in viewport coordinates and is used for both drawing and clicks.
QRectF GaleriIzgarasi::klasorKarosu(int grup) const {
  const int r = grup / karoSutun_;
  const int k = grup % karoSutun_;
  if (static_cast<size_t>(r) + 1 >= konum_.size())
    return {};
  const double y = konum_[static_cast<size_t>(r)] + 8 - verticalScrollBar()->value();
  return QRectF(8 + k * (karoGenislik_ + 8), y, karoGenislik_, karoYukseklik_);
}

int GaleriIzgarasi::noktadakiKlasor(const QPoint &nokta) const {
  if (kip_ != Kip::KlasorKarolari)
    return -1;
  const int r = satirBul(nokta.y() + verticalScrollBar()->value());
  if (r < 0)
    return -1;
  // satirBul may have clamped the row, so each tile of it is tested by its real rectangle; gaps
  // give -1.
  for (int k = 0; k < karoSutun_; ++k) {
    const int g = r * karoSutun_ + k;
    if (g < static_cast<int>(gruplar_.size()) && klasorKarosu(g).contains(nokta))
      return g;
  }
  return -1;
}

// Finds the item that holds the scroll position across a rebuild. Headers are skipped, and the
// offset is the row's top relative to the view: -30 means 30 pixels of it are already scrolled
// away. ogeyeKaydir takes this offset back.
int GaleriIzgarasi::ilkGorunurOge(int *ofset) const {
  if (kip_ != Kip::Gruplar || satirlar_.empty())
    return -1;
  const double ust = verticalScrollBar()->value();
  int r = std::max(0, satirBul(ust));
  for (; r < static_cast<int>(satirlar_.size()); ++r) {
    const auto &s = satirlar_[static_cast<size_t>(r)];
    if (!s.baslik && s.son > s.bas) {
      if (ofset)
        *ofset = static_cast<int>(std::round(konum_[static_cast<size_t>(r)] - ust));
      return gruplar_[static_cast<size_t>(s.grup)].indeksler[s.bas];
    }
  }
  return -1;
}

// Scrolls so that the item's row starts `ofset` pixels below the top of the view. An item that is
// in no row leaves the scroll position alone.
void GaleriIzgarasi::ogeyeKaydir(int indeks, int ofset) {
  for (size_t r = 0; r < satirlar_.size(); ++r) {
    const auto &s = satirlar_[r];
    if (s.baslik)
      continue;
    const auto &g = gruplar_[static_cast<size_t>(s.grup)];
    for (int k = s.bas; k < s.son; ++k)
      if (g.indeksler[k] == indeks) {
        verticalScrollBar()->setValue(static_cast<int>(std::round(konum_[r] - ofset)));
        return;
      }
  }
}

// Top of the group's header, or -1 if it has none. For folder tiles it is -1 too, and grubaKaydir
// then does nothing.
double GaleriIzgarasi::grupKonumu(int grup) const {
  for (size_t r = 0; r < satirlar_.size(); ++r)
    if (satirlar_[r].baslik && satirlar_[r].grup == grup)
      return konum_[r];
  return -1;
}

void GaleriIzgarasi::grubaKaydir(int grup) {
  const double y = grupKonumu(grup);
  if (y >= 0)
    verticalScrollBar()->setValue(static_cast<int>(std::round(y)));
}

// Builds the state for one cell from the base plus what the grid knows. Selection shows only in
// selection mode, and without a deletion callback the base value of `silinme` stays.
GaleriHucreDurumu GaleriIzgarasi::durumu(int indeks) const {
  GaleriHucreDurumu d = temelDurum_;
  d.isaretciUstunde = indeks == ustundeki_;
  d.secimModu = secimModu_;
  d.secili = secimModu_ && seciliMi_ && seciliMi_(indeks);
  if (silinme_ && ogeler_ && indeks >= 0 && indeks < static_cast<int>(ogeler_->size()))
    d.silinme = silinme_((*ogeler_)[static_cast<size_t>(indeks)]);
  return d;
}

// The callback is kept and asked again during painting, for each drawn cell and for whole groups
// in headers, so it should be quick and what it captures must live as long as it is set.
void GaleriIzgarasi::secimAyarla(bool secimModu, std::function<bool(int)> seciliMi) {
  secimModu_ = secimModu;
  seciliMi_ = std::move(seciliMi);
  viewport()->update();
}

void GaleriIzgarasi::silinmeAyarla(std::function<double(const Oge &)> silinme) {
  silinme_ = std::move(silinme);
  viewport()->update();
}

// Click area of the button or check box in a header. It repeats the arithmetic of baslikCiz: 12 in
// from the left, centred in a band that starts 9 pixels below the row's top. Moving one without
// the other would part the click area from the picture.
QRectF GaleriIzgarasi::duzenleButonu(int satir) const {
  const double y = konum_[static_cast<size_t>(satir)] - verticalScrollBar()->value();
  const double bant = baslikTemelYuksekligi() - 30;
  return QRectF(12, y + 12 - 3 + (bant - 26) / 2, 26, 26);
}

void GaleriIzgarasi::baslikCiz(QPainter &p, const QRectF &satir, int grup) {
  const auto &tema = SakinYuzey::gecerli();
  const auto &renk = tema.renkler;
  const auto sade = SadeTema::al(tema);
  const QString baslik = gruplar_[static_cast<size_t>(grup)].anahtar;
  const double bant = baslikTemelYuksekligi() - 30; // the band row's height
  const QRectF icerik = satir.adjusted(12, 12, -12, -2);

  // Date band, centred, fully rounded.
  const QFont f = bantYazisi();
  QFontMetricsF fm(f);
  // Leaves 40 pixels on both sides of the centred band, so a long title is shortened before it
  // reaches the 26 pixel button at the left.
  const double enCok = std::max(40.0, icerik.width() - 80);
  const QString kisa = fm.elidedText(baslik, Qt::ElideRight, enCok - 32);
  const double bw = fm.horizontalAdvance(kisa) + 32;
  const QRectF bantKutu(icerik.center().x() - bw / 2, icerik.top() - 3, bw, bant);
  p.setPen(QPen(sade.kenarRengi, 1));
  p.setBrush(renk.surfaceContainerHigh);
  p.drawRoundedRect(bantKutu, bant / 2, bant / 2);
  p.setPen(renk.onSurface);
  p.setFont(f);
  p.drawText(bantKutu, Qt::AlignCenter, kisa);

  // Selection mode: a check box in the edit button's place, ticked when the whole
  // group is selected.
  if (secimModu_) {
    const QRectF b(icerik.left(), icerik.top() - 3 + (bant - 26) / 2, 26, 26);
    const auto &g = gruplar_[static_cast<size_t>(grup)].indeksler;
    // An empty group must be ruled out first, because all_of is true for an empty range and would
    // tick the box.
    const bool hepsi =
        !g.empty() && seciliMi_ && std::all_of(g.begin(), g.end(), [this](int i) { return seciliMi_(i); });
    p.setPen(QPen(hepsi ? renk.primary : sade.kenarRengi, 1.5));
    p.setBrush(hepsi ? renk.primary : renk.surfaceContainerHigh);
    p.drawRoundedRect(b.adjusted(3, 3, -3, -3), 4, 4);
    if (hepsi) {
      p.setPen(QPen(renk.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tik;
      tik.moveTo(b.left() + 8, b.center().y());
      tik.lineTo(b.center().x() - 1, b.bottom() - 9);
      tik.lineTo(b.right() - 7, b.top() + 8);
      p.setBrush(Qt::NoBrush);
      p.drawPath(tik);
    }
  } else if (!uzakGaleri_) {
    // Edit button (outside a remote gallery).
    const QRectF b(icerik.left(), icerik.top() - 3 + (bant - 26) / 2, 26, 26);
    p.setPen(QPen(sade.kenarRengi, 1));
    p.setBrush(renk.surfaceContainerHigh);
    p.drawRoundedRect(b, 13, 13);
    // A small pencil.
    p.save();
    // The pencil is drawn around the origin, so it has to be moved and turned first; the restore
    // below brings back the coordinates the label needs.
    p.translate(b.center());
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(renk.onSurfaceVariant);
    p.drawRect(QRectF(-1.6, -5.5, 3.2, 8.5));
    QPainterPath uc;
    uc.moveTo(-1.6, 3.4);
    uc.lineTo(1.6, 3.4);
    uc.lineTo(0, 6.2);
    uc.closeSubpath();
    p.drawPath(uc);
    p.restore();
  }

  double y = icerik.top() - 3 + bant;
  // The label: measured and drawn by the same layout.
  const QString etiket = grup < grupEtiketleri_.size() ? grupEtiketleri_[grup] : QString();
  if (!etiket.isEmpty()) {
    const QFont ef = etiketYazisi();
    const double genislik = std::clamp(satir.width() - 24, 20.0, 100000.0);
    const double satirY = etiketSatirYuksekligi(ef);
    y += 4;
    p.setFont(ef);
    p.setPen(renk.onSurface);
    for (const auto &[bas, uzunluk] : etiketSatirlari(etiket, ef, genislik)) {
      // A wrapped line can carry the blank it was broken at; trimming keeps that from pushing the
      // text off centre.
      p.drawText(QRectF(satir.left() + 12, y, genislik, satirY), Qt::AlignHCenter | Qt::AlignVCenter,
                 etiket.mid(bas, uzunluk).trimmed());
      y += satirY;
    }
    y += 4;
  }
  // Divider.
  p.setPen(QPen(sade.kenarRengi, 1));
  // Usually 8 pixels below the band or label. The second limit keeps the line inside the row,
  // whose clip would otherwise cut it off.
  const double cizgi = std::min(y + 8, satir.bottom() - 8);
  p.drawLine(QPointF(icerik.left(), cizgi), QPointF(icerik.right(), cizgi));
}

// Draws a tile from top to bottom: the group's name, a picture, then the item count at the left
// and total size at the right.
void GaleriIzgarasi::klasorKarosuCiz(QPainter &p, const QRectF &kutu, int grup) {
  const auto &tema = SakinYuzey::gecerli();
  const auto &renk = tema.renkler;
  const auto sade = SadeTema::al(tema);
  const auto &g = gruplar_[static_cast<size_t>(grup)];
  p.setPen(QPen(sade.kenarRengi, 1));
  p.setBrush(sade.yuzey.isValid() ? sade.yuzey : renk.surfaceContainer);
  p.drawRoundedRect(kutu, 14, 14);

  const QFont baslikF = tema.metinler.titleSmall.font();
  QFontMetricsF bm(baslikF);
  const double baslikH = bm.height() + 12;
  const double altH = 26;
  const QRectF baslik(kutu.left() + 8, kutu.top() + 2, kutu.width() - 16, baslikH);
  p.setPen(renk.onSurface);
  p.setFont(baslikF);
  p.drawText(baslik, Qt::AlignCenter, bm.elidedText(g.anahtar, Qt::ElideMiddle, baslik.width()));

  const QRectF resimAlani(kutu.left() + 8, baslik.bottom(), kutu.width() - 16, kutu.height() - baslikH - altH - 4);
  QString kucuk;
  qint64 toplam = 0;
  // One pass gets both the total size and the picture, which is the first thumbnail path found.
  // Negative sizes count as 0 so they cannot lower the total.
  for (int i : g.indeksler) {
    const auto &o = (*ogeler_)[static_cast<size_t>(i)];
    toplam += std::max<qint64>(0, o.boyut);
    if (kucuk.isEmpty() && !o.thumbnailYolu.isEmpty())
      kucuk = o.thumbnailYolu;
  }
  QPixmap resim;
  // A picture in the shared cache is reused; otherwise it is read from disk here. If that fails,
  // `resim` stays null and the folder glyph is drawn instead.
  if (!kucuk.isEmpty() && !QPixmapCache::find(kucuk, &resim)) {
    if (resim.load(kucuk))
      QPixmapCache::insert(kucuk, resim);
  }
  QPainterPath kirp;
  kirp.addRoundedRect(resimAlani, 8, 8);
  if (!resim.isNull()) {
    p.save();
    p.setClipPath(kirp);
    // Scaled to cover the area and cut by the rounded clip: a 400 x 200 picture in a 100 x 100
    // area becomes 200 x 100 and loses 50 pixels at each side.
    const QSizeF s = QSizeF(resim.size()).scaled(resimAlani.size(), Qt::KeepAspectRatioByExpanding);
    p.drawPixmap(QRectF(resimAlani.center().x() - s.width() / 2, resimAlani.center().y() - s.height() / 2, s.width(),
                        s.height()),
                 resim, QRectF(resim.rect()));
    p.restore();
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(renk.surfaceContainerHighest);
    p.drawPath(kirp);
    // Folder glyph of 48 px.
    const QRectF k(resimAlani.center().x() - 24, resimAlani.center().y() - 18, 48, 36);
    p.setBrush(renk.primary);
    p.drawRoundedRect(QRectF(k.left(), k.top(), 20, 10), 3, 3);
    p.drawRoundedRect(QRectF(k.left(), k.top() + 5, 48, 31), 4, 4);
  }

  const QFont altF = tema.metinler.labelSmall.font();
  p.setFont(altF);
  p.setPen(renk.onSurfaceVariant);
  const QRectF alt(kutu.left() + 10, kutu.bottom() - altH, kutu.width() - 20, altH - 4);
  p.drawText(alt, Qt::AlignLeft | Qt::AlignVCenter, adetFormatla(static_cast<qint64>(g.indeksler.size())));
  const QString boyut = boyutFormatla(toplam);
  if (!boyut.isEmpty())
    p.drawText(alt, Qt::AlignRight | Qt::AlignVCenter, boyut);
}

// Paints only what meets the damaged rectangle. The background comes first, even when there is no
// data, since nothing else clears the viewport.
void GaleriIzgarasi::paintEvent(QPaintEvent *e) {
  QPainter p(viewport());
  const auto &tema = SakinYuzey::gecerli();
  const auto sade = SadeTema::al(tema);
  p.fillRect(e->rect(), sade.zemin.isValid() ? sade.zemin : tema.renkler.surface);
  if (!ogeler_ || konum_.size() < 2)
    return;
  p.setRenderHint(QPainter::Antialiasing);
  const double ust = verticalScrollBar()->value();
  const double h = viewport()->height();
  // Content position is scroll value plus viewport position. The search goes straight to the first
  // damaged row, so the cost does not grow with the rows above it.
  const int ilk = std::max(0, satirBul(ust + e->rect().top()));
  const int sonY = static_cast<int>(ust + e->rect().bottom());
  if (kip_ == Kip::KlasorKarolari) {
    for (int r = ilk; r < static_cast<int>(yukseklik_.size()) && konum_[static_cast<size_t>(r)] <= sonY; ++r)
      for (int k = 0; k < karoSutun_; ++k) {
        const int g = r * karoSutun_ + k;
        if (g < static_cast<int>(gruplar_.size()))
          klasorKarosuCiz(p, klasorKarosu(g), g);
      }
    return;
  }
  const double W = viewport()->width();
  for (int r = ilk; r < static_cast<int>(satirlar_.size()); ++r) {
    const double y = konum_[static_cast<size_t>(r)] - ust;
    if (y > h || konum_[static_cast<size_t>(r)] > sonY)
      break;
    const auto &s = satirlar_[static_cast<size_t>(r)];
    const QRectF satir(0, y, W, yukseklik_[static_cast<size_t>(r)]);
    if (s.baslik) {
      p.save();
      p.setClipRect(satir); // a header never spills into the next row
      baslikCiz(p, satir, s.grup);
      p.restore();
      continue;
    }
    // Headers need no drawer, so only item rows are skipped without one.
    if (!cizici_)
      continue;
    const auto &g = gruplar_[static_cast<size_t>(s.grup)];
    const double icY = y + (s.bas == 0 && !listeModu_ ? 4 : 0);
    for (int k = s.bas; k < s.son; ++k) {
      const int i = g.indeksler[k];
      QRect hucre;
      if (listeModu_) {
        hucre = QRectF(8, icY, W - 16, kListeSatiri).toAlignedRect();
      } else {
        // Same position and rounding as in ogeDikdortgeni, whose rectangles are used for repaints
        // and clicks.
        const double x = 4 + (k - s.bas) * (olcu_.genislik + 4);
        hucre = QRect(static_cast<int>(std::round(x)), static_cast<int>(std::round(icY)),
                      static_cast<int>(std::floor(olcu_.genislik)), static_cast<int>(std::floor(olcu_.yukseklik)));
      }
      if (!hucre.intersects(e->rect()))
        continue;
      // Saved per cell, so pen, clip or opacity set by the drawer cannot reach the next cell.
      p.save();
      cizici_->ciz(p, hucre, (*ogeler_)[static_cast<size_t>(i)], durumu(i));
      p.restore();
    }
  }
}

// Tells the drawer which items to load, at most once per change of the row range. Small scrolls
// that keep the same first and last row send nothing.
void GaleriIzgarasi::gorunurleriBildir() {
  if (kip_ != Kip::Gruplar || !ogeler_ || satirlar_.empty())
    return;
  const double ust = verticalScrollBar()->value();
  const int ilk = std::max(0, satirBul(ust - kEkMesafe));
  int son = std::max(0, satirBul(ust + viewport()->height() + kEkMesafe));
  son = std::min(son, static_cast<int>(satirlar_.size()) - 1);
  if (sonGorunur_ == std::make_pair(ilk, son))
    return;
  // Stored even without a drawer; the repaint handler later searches this range.
  sonGorunur_ = {ilk, son};
  if (!cizici_)
    return;
  QList<Oge> liste;
  // Visible rows first, then the margin below and above.
  const int gIlk = std::max(0, satirBul(ust));
  // Appends one row's items. With rows 10 to 14 in view and 8 to 16 in the margin, the order is 10
  // to 16, then 9 and 8, so the margin above comes last and nearest first.
  auto ekle = [&](int r) {
    const auto &s = satirlar_[static_cast<size_t>(r)];
    if (s.baslik)
      return;
    const auto &g = gruplar_[static_cast<size_t>(s.grup)];
    for (int k = s.bas; k < s.son; ++k)
      liste.append((*ogeler_)[static_cast<size_t>(g.indeksler[k])]);
  };
  for (int r = gIlk; r <= son; ++r)
    ekle(r);
  for (int r = gIlk - 1; r >= ilk; --r)
    ekle(r);
  cizici_->gorunurOgeler(liste);
}

void GaleriIzgarasi::resizeEvent(QResizeEvent *e) {
  QAbstractScrollArea::resizeEvent(e);
  int ofset = 0;
  // Taken before the rebuild, while konum_ still describes the old width; the same item is then
  // put back at the same offset.
  const int ilk = ilkGorunurOge(&ofset);
  yerlesimiKur();
  if (ilk >= 0)
    ogeyeKaydir(ilk, ofset);
}

// Nothing is shifted here: positions are worked out from the scroll value when painting, so a
// repaint is enough.
void GaleriIzgarasi::scrollContentsBy(int, int) {
  gorunurZamanlayici_.start();
  viewport()->update();
}

// With Ctrl the wheel changes the columns. The event is taken in folder mode too, where it has no
// effect, so it does not scroll there.
void GaleriIzgarasi::wheelEvent(QWheelEvent *e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if (kip_ == Kip::Gruplar)
      yakinlastir(galeri::tekerlekSutunu(sutunAyari(), e->angleDelta().y()));
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

// Begins a possible click. basmaGecerli_ stays true until the press turns into something else, and
// mouseReleaseEvent accepts a click only while it is. A right press reports at once, with -1 when
// no item is under it.
void GaleriIzgarasi::mousePressEvent(QMouseEvent *e) {
  basmaNoktasi_ = e->pos();
  basmaGecerli_ = true;
  basilanOge_ = noktadakiOge(e->pos());
  if (e->button() == Qt::RightButton) {
    basmaGecerli_ = false;
    emit sagTiklandi(basilanOge_, e->globalPosition().toPoint());
    return;
  }
  if (e->button() == Qt::LeftButton)
    uzunBasma_->baslat(500, false, [this] {
      // A press held in place becomes a drag selection. Clearing the flag keeps the later release
      // from also counting as a click.
      if (basmaGecerli_ && kip_ == Kip::Gruplar) {
        basmaGecerli_ = false;
        surukleniyor_ = true;
        emit uzunBasmaBasladi(viewport()->mapToGlobal(basmaNoktasi_));
      }
    });
}

void GaleriIzgarasi::mouseMoveEvent(QMouseEvent *e) {
  if (surukleniyor_) {
    emit uzunBasmaHareket(e->globalPosition().toPoint());
    return;
  }
  if (basmaGecerli_ && (e->buttons() & Qt::LeftButton) &&
      (e->pos() - basmaNoktasi_).manhattanLength() >= QApplication::startDragDistance()) {
    // Moving with the button down is the long press as well: the drag selection starts
    // where the button went down.
    basmaGecerli_ = false;
    // The timer must stop here, or it would still be running during the drag that starts now. In
    // folder mode the move only cancels the click.
    uzunBasma_->durdur();
    if (kip_ == Kip::Gruplar) {
      surukleniyor_ = true;
      emit uzunBasmaBasladi(viewport()->mapToGlobal(basmaNoktasi_));
      // Sent right after the start so the selection reaches the pointer without waiting for
      // another move.
      emit uzunBasmaHareket(e->globalPosition().toPoint());
      return;
    }
  }
  const int yeni = noktadakiOge(e->pos());
  // Only the cell left and the cell entered are repainted, not the whole view.
  if (yeni != ustundeki_) {
    const int eski = ustundeki_;
    ustundeki_ = yeni;
    if (eski >= 0)
      viewport()->update(ogeDikdortgeni(eski));
    if (yeni >= 0)
      viewport()->update(ogeDikdortgeni(yeni));
  }
}

void GaleriIzgarasi::leaveEvent(QEvent *e) {
  if (ustundeki_ >= 0) {
    const int eski = ustundeki_;
    ustundeki_ = -1;
    viewport()->update(ogeDikdortgeni(eski));
  }
  QAbstractScrollArea::leaveEvent(e);
}

// Ends a drag selection first, and only then looks for a click: on a folder tile, on a header's
// button or on an item.
void GaleriIzgarasi::mouseReleaseEvent(QMouseEvent *e) {
  uzunBasma_->durdur();
  if (surukleniyor_ && e->button() == Qt::LeftButton) {
    surukleniyor_ = false;
    basmaGecerli_ = false;
    emit uzunBasmaBitti();
    return;
  }
  if (!basmaGecerli_ || e->button() != Qt::LeftButton)
    return;
  basmaGecerli_ = false;
  if (kip_ == Kip::KlasorKarolari) {
    const int g = noktadakiKlasor(e->pos());
    if (g >= 0)
      emit klasorTiklandi(gruplar_[static_cast<size_t>(g)].anahtar);
    return;
  }
  const int r = satirBul(e->pos().y() + verticalScrollBar()->value());
  // Elsewhere on a header a click does nothing. In selection mode the button's place toggles the
  // group; in a remote gallery outside that mode it is not drawn and does not react.
  if (r >= 0 && satirlar_[static_cast<size_t>(r)].baslik) {
    if (duzenleButonu(r).contains(e->position())) {
      if (secimModu_)
        emit grupSecimTiklandi(satirlar_[static_cast<size_t>(r)].grup);
      else if (!uzakGaleri_)
        emit grupDuzenleTiklandi(satirlar_[static_cast<size_t>(r)].grup);
    }
    return;
  }
  const int i = noktadakiOge(e->pos());
  // Press and release must be on the same item, otherwise it is no click.
  if (i < 0 || i != basilanOge_)
    return;
  const QRect hucre = ogeDikdortgeni(i);
  const auto &oge = (*ogeler_)[static_cast<size_t>(i)];
  // The drawer knows where its badge is, so it decides which part was hit, in coordinates relative
  // to the cell's corner. For `Hicbiri` no signal is sent.
  const auto alan =
      cizici_ ? cizici_->alan(hucre, e->pos() - hucre.topLeft(), oge, durumu(i)) : GaleriHucreAlani::Hucre;
  if (alan == GaleriHucreAlani::CevrimdisiRozeti)
    emit cevrimdisiRozetiTiklandi(i);
  else if (alan == GaleriHucreAlani::Hucre)
    emit ogeTiklandi(i);
}

bool GaleriIzgarasi::viewportEvent(QEvent *e) {
  if (e->type() == QEvent::Gesture && kip_ == Kip::Gruplar) {
    auto *ge = static_cast<QGestureEvent *>(e);
    if (auto *tutam = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture))) {
      // The column count at the start is the fixed base. The total scale factor covers the whole
      // pinch, so applying it to the current count would multiply the change with each event. -1
      // means no pinch is running.
      if (tutam->state() == Qt::GestureStarted)
        tutamBaslangici_ = sutunAyari();
      if (tutamBaslangici_ > 0)
        yakinlastir(galeri::tutamSutunu(tutamBaslangici_, tutam->totalScaleFactor()));
      if (tutam->state() == Qt::GestureFinished || tutam->state() == Qt::GestureCanceled)
        tutamBaslangici_ = -1;
      ge->accept(tutam);
      return true;
    }
  }
  if (e->type() == QEvent::NativeGesture && kip_ == Kip::Gruplar) {
    auto *ne = static_cast<QNativeGestureEvent *>(e);
    switch (ne->gestureType()) {
    case Qt::BeginNativeGesture:
      tutamBaslangici_ = sutunAyari();
      yerelOlcek_ = 1.0;
      return true;
    case Qt::ZoomNativeGesture:
      // A zoom can arrive without a begin event; it then starts from the current columns.
      if (tutamBaslangici_ < 0) {
        tutamBaslangici_ = sutunAyari();
        yerelOlcek_ = 1.0;
      }
      // Native zoom events carry only the change since the last one, so they are multiplied up:
      // two steps of 0.1 give 1.21.
      yerelOlcek_ *= 1.0 + ne->value();
      yakinlastir(galeri::tutamSutunu(tutamBaslangici_, yerelOlcek_));
      return true;
    case Qt::EndNativeGesture:
      tutamBaslangici_ = -1;
      return true;
    default:
      break;
    }
  }
  return QAbstractScrollArea::viewportEvent(e);
}

} // namespace kavilo
