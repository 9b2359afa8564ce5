/*
 * Shows a PDF through a page view made by the caller and keeps a list of marks over it: pen
 * strokes as page fractions and text highlights as PDF boxes. A drag reaches the drawing layer,
 * becomes the current stroke and, when it ends, joins `cizgiler_`; then the layer picture is
 * rebuilt, the marks are saved and a sending to the TV is scheduled. New marks are saved after
 * `depoHazirla`, which first settles an unreadable or damaged store. Buttons, frame and layers
 * follow from the state through `dugmeleriGuncelle` and then `yerlestir`.
 */
#include "widgets/pdf/pdf_isaretli_goruntuleyici.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTouchEvent>

#include <cmath>

namespace kavilo {

namespace {

// The add-text-highlight operation of each open PDF page, by item key; a later page with
// the same key takes the entry over, and removal is by key.
QHash<QString, QPointer<PdfIsaretliGoruntuleyici>> &_vurguEkleyiciler() {
  // Entries hold QPointers, so a destroyed page reads as null instead of dangling.
  static QHash<QString, QPointer<PdfIsaretliGoruntuleyici>> h;
  return h;
}

// The send-to-TV operation of each open PDF page, by item key, kept like the highlights'.
QHash<QString, QPointer<PdfIsaretliGoruntuleyici>> &_gondericiler() {
  static QHash<QString, QPointer<PdfIsaretliGoruntuleyici>> h;
  return h;
}

QColor _renk(quint32 argb) { return QColor::fromRgba(argb); }

// What the TV receives, over the view: a 2 px frame in the primary colour at 85 %.
class TvCercevesi : public QWidget {
public:
  explicit TvCercevesi(QWidget *ust) : QWidget(ust) {
    setObjectName(QStringLiteral("pdfTvCercevesi"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QColor c = palette().color(QPalette::Highlight);
    c.setAlphaF(0.85);
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
};

QToolButton *_yuvarlak(Simge s, const QString &ipucu, QWidget *ust) {
  auto *b = new QToolButton(ust);
  b->setFixedSize(40, 40);
  b->setIcon(simgeIkonu(s, 20, Qt::white));
  b->setIconSize(QSize(20, 20));
  b->setToolTip(ipucu);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,115);border-radius:20px;}"
                                  "QToolButton:hover{background:rgba(0,0,0,160);}"));
  return b;
}

// Points and thickness are fractions of the page, so a stroke scales with the zoom: thickness
// 0.004 on a page drawn 500 wide is 2, and it never goes below 1.
void _cizgiBoya(QPainter &p, const IsaretCizgisi &c, const QRectF &r) {
  if (c.noktalar.empty())
    return;
  QColor renk = _renk(c.renk);
  if (c.vurgu)
    renk.setAlphaF(0.38);
  const double kalinlik = std::max(1.0, c.kalinlik * r.width());
  auto yer = [&r](QPointF n) { return QPointF(r.left() + n.x() * r.width(), r.top() + n.y() * r.height()); };
  // A tap leaves one point; a path without a segment would have no line to stroke, so it becomes a
  // disc.
  if (c.noktalar.size() == 1) {
    p.setPen(Qt::NoPen);
    p.setBrush(renk);
    p.drawEllipse(yer(c.noktalar.front()), kalinlik / 2, kalinlik / 2);
    return;
  }
  QPainterPath yol(yer(c.noktalar.front()));
  for (std::size_t i = 1; i < c.noktalar.size(); ++i)
    yol.lineTo(yer(c.noktalar[i]));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(renk, kalinlik, Qt::SolidLine, c.vurgu ? Qt::SquareCap : Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(yol);
}

void _vurguBoya(QPainter &p, const IsaretCizgisi &c, const QRectF &r, const PdfSayfaGorunumu::SayfaBilgisi &s) {
  QPainterPath yol;
  for (const QRectF &k : *c.kutular)
    yol.addRect(PdfSayfaGorunumu::pdfdenCizime(k, s, r));
  // With the default odd-even rule, two overlapping boxes would leave a hole where they meet. The
  // rule has to be set before `simplified`, which merges them into one outline under it.
  yol.setFillRule(Qt::WindingFill);
  QColor renk = _renk(c.renk);
  renk.setAlphaF(0.38);
  p.fillPath(yol.simplified(), renk);
}

// Where a stroke's ink can reach on the page drawn at `r`.
QRectF _cizgiAlani(const IsaretCizgisi &c, const QRectF &r) {
  // The bounds start inverted, so the first point sets both ends; points lie in 0 to 1. Without
  // points the normalised box is the whole page.
  double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  for (const QPointF &n : c.noktalar) {
    x0 = std::min(x0, n.x());
    y0 = std::min(y0, n.y());
    x1 = std::max(x1, n.x());
    y1 = std::max(y1, n.y());
  }
  const double yari = std::max(1.0, c.kalinlik * r.width()) / 2 + 2;
  return QRectF(QPointF(r.left() + x0 * r.width(), r.top() + y0 * r.height()),
                QPointF(r.left() + x1 * r.width(), r.top() + y1 * r.height()))
      .normalized()
      .adjusted(-yari, -yari, yari, yari);
}

// The marks of page `s` from `bas` on, in list order. Strokes that fall wholly outside
// the painter's device are skipped: a zoomed page's band holds only a few of them.
void _isaretleriBoya(QPainter &p, const std::vector<IsaretCizgisi> &l, std::size_t bas, const QRectF &r,
                     const PdfSayfaGorunumu::SayfaBilgisi &s) {
  // The device's bounds in the painter's own coordinates, through the inverse of its transform, so
  // that they compare with `r`. An empty box turns the skipping off.
  const QRectF cihaz =
      p.device() ? p.worldTransform().inverted().mapRect(QRectF(0, 0, p.device()->width(), p.device()->height()))
                 : QRectF();
  for (std::size_t i = bas; i < l.size(); ++i) {
    const IsaretCizgisi &c = l[i];
    if (c.sayfa != s.numara)
      continue;
    if (c.kutular)
      _vurguBoya(p, c, r, s);
    else if (cihaz.isEmpty() || _cizgiAlani(c, r).intersects(cihaz))
      _cizgiBoya(p, c, r);
  }
}

} // namespace

// The layer over the whole page that takes every drag while marking.
class PdfIsaretliGoruntuleyici::CizimKatmani : public QWidget {
public:
  // A child of the page and so a sibling of the view: while visible it receives the drags instead
  // of the view, which therefore does not scroll.
  explicit CizimKatmani(PdfIsaretliGoruntuleyici *sahip) : QWidget(sahip), sahip_(sahip) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
    setProperty("kavilo_kendiSurukler", true);
  }

protected:
  // The view's viewport is a sibling's child, not one of ours: through the common parent.
  QPointF gorunumde(QPointF p) const { return sahip_->gorunum_->viewport()->mapFrom(sahip_, mapTo(sahip_, p)); }
  void mousePressEvent(QMouseEvent *o) override {
    if (o->button() == Qt::LeftButton)
      sahip_->cizimBasla(gorunumde(o->position()));
    o->accept();
  }
  void mouseMoveEvent(QMouseEvent *o) override {
    if (o->buttons() & Qt::LeftButton)
      sahip_->cizimSurdur(gorunumde(o->position()));
  }
  void mouseReleaseEvent(QMouseEvent *o) override {
    if (o->button() == Qt::LeftButton)
      sahip_->cizimBitir();
  }
  bool event(QEvent *o) override {
    switch (o->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      // The first finger alone draws. Accepting the events, including the begin, keeps the
      // sequence coming here and stops Qt from turning unhandled touches into mouse events, which
      // would start the stroke a second time. A cancelled touch ends the stroke like a lifted
      // finger, so what was drawn stays.
      auto *t = static_cast<QTouchEvent *>(o);
      if (!t->points().isEmpty()) {
        const QPointF p = gorunumde(t->points().front().position());
        if (o->type() == QEvent::TouchBegin)
          sahip_->cizimBasla(p);
        else if (o->type() == QEvent::TouchUpdate)
          sahip_->cizimSurdur(p);
      }
      if (o->type() == QEvent::TouchEnd || o->type() == QEvent::TouchCancel)
        sahip_->cizimBitir();
      o->accept();
      return true;
    }
    default:
      return QWidget::event(o);
    }
  }

private:
  PdfIsaretliGoruntuleyici *sahip_;
};

// Loads the store before the view is made, as the view needs the opening page; the marks are
// handed over after, by `isaretlerDegisti`, which needs the view. The tools come last, and the two
// closing calls give them their state and place.
PdfIsaretliGoruntuleyici::PdfIsaretliGoruntuleyici(Secenekler s, QWidget *ust) : QWidget(ust), s_(std::move(s)) {
  setProperty("kavilo_kendiSurukler", true);
  _vurguEkleyiciler().insert(s_.uuid, this);
  _gondericiler().insert(s_.uuid, this);
  sayfa_ = std::max(1, s_.baslangicSayfasi);
  yukle();

  // The callbacks given to the view hold a QPointer, not `this`, and do nothing once the page is
  // gone.
  QPointer<PdfIsaretliGoruntuleyici> ben(this);
  std::vector<PdfSayfaGorunumu::Boyaci> boyacilar{
      [ben](QPainter &p, const QRectF &r, const PdfSayfaGorunumu::SayfaBilgisi &sb) {
        if (ben)
          ben->sayfaBoya(p, r, sb);
      }};
  KAVILO_ASSERT(bool(s_.goruntuleyiciKur), return );
  gorunum_ = s_.goruntuleyiciKur(this, acilisSayfasi_, std::move(boyacilar), [ben](int n) {
    if (ben)
      ben->sayfaDegisti(n);
  });
  KAVILO_ASSERT(gorunum_, return );
  // The opening page as the view could place it (a stored page past the end is clamped).
  sayfa_ = gorunum_->guncelSayfa();
  isaretlerDegisti(false);
  // Scrolled or zoomed: the TV follows 700 ms later (not while marking).
  connect(gorunum_, &PdfSayfaGorunumu::gorunumDegisti, this, [this] {
    if (!isaretModu_)
      tvZamanla(700);
  });
  yayinBaglantisi_ =
      connect(&YayinServisi::ornek(), &YayinServisi::degisti, this, &PdfIsaretliGoruntuleyici::yayinDegisti);
  tvCercevesi_ = new TvCercevesi(this);
  tvCercevesi_->hide();

  katman_ = new CizimKatmani(this);
  katman_->hide();

  dugmeler_ = new QWidget(this);
  auto *dl = new QHBoxLayout(dugmeler_);
  dl->setContentsMargins(0, 0, 0, 0);
  isaretle_ = _yuvarlak(Simge::kalem, AppL10n::t(QStringLiteral("pdf_isaretle")), dugmeler_);
  isaretle_->setObjectName(QStringLiteral("pdfIsaretle"));
  connect(isaretle_, &QToolButton::clicked, this, &PdfIsaretliGoruntuleyici::isaretModunuAc);
  dl->addWidget(isaretle_);
  dl->addSpacing(8);
  tvBantDugmesi_ = _yuvarlak(Simge::kirp, AppL10n::t(QStringLiteral("pdf_tv_bant")), dugmeler_);
  tvBantDugmesi_->setObjectName(QStringLiteral("pdfTvBant"));
  connect(tvBantDugmesi_, &QToolButton::clicked, this, &PdfIsaretliGoruntuleyici::tvBantDegistir);
  dl->addWidget(tvBantDugmesi_);
  dugmeler_->adjustSize();

  arac_ = new QWidget(this);
  arac_->setObjectName(QStringLiteral("pdfAracCubugu"));
  arac_->setAttribute(Qt::WA_StyledBackground);
  arac_->setStyleSheet(QStringLiteral("#pdfAracCubugu{background:rgba(0,0,0,170);border-radius:14px;}"
                                      "QToolButton{border:none;background:transparent;}"
                                      "QToolButton:disabled{opacity:0.4;}"));
  auto *dis = new QHBoxLayout(arac_);
  dis->setContentsMargins(6, 4, 6, 4);
  auto *kaydirma = new QScrollArea(arac_);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  kaydirma->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  kaydirma->viewport()->setAutoFillBackground(false);
  auto *satir = new QWidget;
  satir->setAutoFillBackground(false);
  auto *l = new QHBoxLayout(satir);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(2);
  auto arac = [this, satir, l](Simge sm, const char *anahtar, const char *ad) {
    auto *b = new QToolButton(satir);
    b->setObjectName(QLatin1String(ad));
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(22, 22));
    b->setToolTip(AppL10n::t(QLatin1String(anahtar)));
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("simge", int(sm));
    l->addWidget(b);
    return b;
  };
  kalem_ = arac(Simge::kalem, "pdf_isaret_kalem", "pdfKalem");
  connect(kalem_, &QToolButton::clicked, this, [this] { kalemSec(false); });
  vurguDugmesi_ = arac(Simge::vurguKalemi, "pdf_isaret_vurgu", "pdfVurguKalemi");
  connect(vurguDugmesi_, &QToolButton::clicked, this, [this] { kalemSec(true); });
  for (quint32 r : kRenkler) {
    auto *b = new QToolButton(satir);
    b->setFixedSize(34, 34);
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("renk", r);
    connect(b, &QToolButton::clicked, this, [this, r] { renkSec(r); });
    l->addWidget(b);
    renkDugmeleri_.push_back(b);
  }
  geriAlDugmesi_ = arac(Simge::geriAl, "pdf_isaret_geri_al", "pdfGeriAl");
  geriAlDugmesi_->setIcon(simgeIkonu(Simge::geriAl, 22, Qt::white));
  connect(geriAlDugmesi_, &QToolButton::clicked, this, &PdfIsaretliGoruntuleyici::geriAl);
  temizleDugmesi_ = arac(Simge::temizle, "pdf_isaret_temizle", "pdfTemizle");
  temizleDugmesi_->setIcon(simgeIkonu(Simge::temizle, 22, Qt::white));
  connect(temizleDugmesi_, &QToolButton::clicked, this, &PdfIsaretliGoruntuleyici::sayfayiTemizle);
  l->addSpacing(4);
  auto *bitti = new QPushButton(AppL10n::t(QStringLiteral("pdf_isaret_bitti")), satir);
  bitti->setObjectName(QStringLiteral("pdfBitti"));
  bitti->setFocusPolicy(Qt::NoFocus);
  bitti->setStyleSheet(QStringLiteral("QPushButton{background:palette(highlight);color:palette(highlighted-text);"
                                      "border:none;border-radius:16px;padding:6px 16px;font-weight:600;}"));
  connect(bitti, &QPushButton::clicked, this, &PdfIsaretliGoruntuleyici::isaretBitti);
  l->addWidget(bitti);
  l->addStretch(1);
  kaydirma->setWidget(satir);
  dis->addWidget(kaydirma);
  arac_->setFixedHeight(52);
  arac_->hide();

  dugmeleriGuncelle();
  yerlestir();
}

QWidget *PdfIsaretliGoruntuleyici::cizimKatmani() const { return katman_; }

PdfIsaretliGoruntuleyici::~PdfIsaretliGoruntuleyici() {
  // A later page with the same key may have taken the entry over; then it is left alone. The entry
  // goes when it is this page's or already null.
  if (_vurguEkleyiciler().value(s_.uuid) == this || !_vurguEkleyiciler().value(s_.uuid))
    _vurguEkleyiciler().remove(s_.uuid);
  if (_gondericiler().value(s_.uuid) == this || !_gondericiler().value(s_.uuid))
    _gondericiler().remove(s_.uuid);
  disconnect(yayinBaglantisi_);
  // Timers go first so that no delayed save or sending runs during teardown; the last save must
  // come before the store is closed.
  tvZamanlayici_.reset();
  sayfaZamanlayici_.reset();
  kaydet();
  if (depo_)
    depo_->kapat();
}

void PdfIsaretliGoruntuleyici::vurguEkle(const QString &uuid,
                                         const std::vector<PdfSayfaGorunumu::MetinAraligi> &araliklar, quint32 renk) {
  if (PdfIsaretliGoruntuleyici *g = _vurguEkleyiciler().value(uuid))
    g->vurguEkleIc(araliklar, renk);
}

// ---- Loading and saving ----

void PdfIsaretliGoruntuleyici::yukle() {
  // The stored last page wins over the requested one: asked for page 1 with 7 stored, the view is
  // opened at 7.
  int sayfa = sayfa_;
  PdfIsaretDeposu::Durum durum;
  depo_ = PdfIsaretDeposu::varsaAc(s_.yol, &durum);
  if (!depo_) {
    // A file that is there but could not be opened is kept from being written over.
    okunamadi_ = durum == PdfIsaretDeposu::Durum::kilitli || durum == PdfIsaretDeposu::Durum::hata;
  } else {
    try {
      cizgiler_ = depo_->cizgiler();
      if (const std::optional<int> s = depo_->sonSayfa())
        sayfa = *s;
    } catch (const IsaretDeposuHatasi &e) {
      // The marks may have been read before the page number failed, so they are cleared. A damaged
      // store stays in hand for `depoHazirla` to move aside; after other errors it is let go and
      // `okunamadi_` blocks writing until a later attempt settles it.
      cizgiler_.clear();
      qWarning().noquote() << QStringLiteral("PdfIsaretliGoruntuleyici: %1 okunamadı: %2")
                                  .arg(depo_->dosyaYolu(), QString::fromUtf8(e.what()));
      if (e.tur() == IsaretDeposuHatasi::Tur::bozuk) {
        depoBozuk_ = true;
      } else {
        depo_.reset();
        okunamadi_ = true;
      }
    }
  }
  acilisSayfasi_ = sayfa_ = std::max(1, sayfa);
}

// Makes the store ready for a save and tells whether there is one. A damaged file is moved aside
// first; if that fails it counts as unreadable. An unreadable one is opened again, and while that
// fails `okunamadi_` stays set, so `kaydet` writes nothing over it and the next call tries again.
bool PdfIsaretliGoruntuleyici::depoHazirla() {
  if (depo_ && depoBozuk_) {
    const bool tasindi = depo_->bozukKenaraAl();
    depo_.reset();
    depoBozuk_ = false;
    okunamadi_ = !tasindi;
  }
  if (okunamadi_) {
    PdfIsaretDeposu::Durum durum;
    std::unique_ptr<PdfIsaretDeposu> d = PdfIsaretDeposu::varsaAc(s_.yol, &durum);
    // A missing or damaged file goes on to `ac` below; another failure, such as a locked file,
    // ends the attempt.
    if (!d && durum != PdfIsaretDeposu::Durum::yok && durum != PdfIsaretDeposu::Durum::bozuk)
      return false;
    if (d) {
      try {
        // Its marks were never shown: they come first, the ones drawn since after.
        std::vector<IsaretCizgisi> eski = d->cizgiler();
        cizgiler_.insert(cizgiler_.begin(), eski.begin(), eski.end());
        // The merged list differs from the file, so it has to be written; and as the old marks
        // shift the positions of the new ones, the drawn layers are counted afresh.
        kirli_ = true;
        isaretlerDegisti(false);
      } catch (const IsaretDeposuHatasi &e) {
        if (e.tur() != IsaretDeposuHatasi::Tur::bozuk || !d->bozukKenaraAl())
          return false;
        d.reset();
      }
    }
    okunamadi_ = false;
    depo_ = std::move(d);
  }
  if (!depo_)
    depo_ = PdfIsaretDeposu::ac(s_.yol);
  return depo_ != nullptr;
}

void PdfIsaretliGoruntuleyici::kaydet() {
  if (!depo_ || depoBozuk_ || okunamadi_) {
    if (kirli_)
      kaydedilemedi(QStringLiteral("işaret dosyası yok"));
    return;
  }
  try {
    if (kirli_) {
      depo_->cizgileriYaz(cizgiler_);
      // Cleared after the write, so a throwing write leaves the flag set and the next save repeats
      // it.
      kirli_ = false;
    }
    depo_->sonSayfaYaz(sayfa_);
  } catch (const IsaretDeposuHatasi &e) {
    kaydedilemedi(QString::fromUtf8(e.what()));
  }
}

void PdfIsaretliGoruntuleyici::kaydedilemedi(const QString &neden) {
  qWarning().noquote()
      << QStringLiteral("PdfIsaretliGoruntuleyici: %1 işaretleri kaydedilemedi: %2").arg(s_.yol, neden);
  // The log gets each failure, the user at most the first one: `exchange` returns the old flag and
  // sets it.
  if (std::exchange(hataBildirildi_, true))
    return;
  if (QWidget *w = window(); w && isVisible())
    KisaBildirim::goster(w, AppL10n::t(QStringLiteral("pdf_isaret_kaydedilemedi")));
}

void PdfIsaretliGoruntuleyici::sayfaDegisti(int sayfa) {
  sayfa_ = sayfa;
  // Replacing the timer drops the pending one, so paging quickly from 3 to 9 writes 9 once,
  // `kSonSayfaMs` after the last change. A PDF without a store gets none for its page alone.
  sayfaZamanlayici_ = saat().zamanlayiciYap();
  QPointer<PdfIsaretliGoruntuleyici> ben(this);
  sayfaZamanlayici_->baslat(kSonSayfaMs, false, [ben] {
    if (!ben || !ben->depo_ || ben->depoBozuk_)
      return;
    try {
      ben->depo_->sonSayfaYaz(ben->sayfa_);
    } catch (const IsaretDeposuHatasi &) { // the next save tries again
    }
  });
}

// ---- Marking ----

void PdfIsaretliGoruntuleyici::isaretModunuAc() {
  isaretModu_ = true;
  dugmeleriGuncelle();
  yerlestir();
}

void PdfIsaretliGoruntuleyici::kalemSec(bool vurgu) {
  vurguKalemi_ = vurgu;
  dugmeleriGuncelle();
}

void PdfIsaretliGoruntuleyici::renkSec(quint32 renk) {
  renk_ = renk;
  dugmeleriGuncelle();
}

// Drops an unfinished stroke, then saves; `depoHazirla` has to come before `kaydet`, which does
// not open a store itself.
void PdfIsaretliGoruntuleyici::isaretBitti() {
  isaretModu_ = false;
  mevcutCizgi_.reset();
  dugmeleriGuncelle();
  yerlestir();
  depoHazirla();
  kaydet();
  tvZamanla(150);
}

void PdfIsaretliGoruntuleyici::geriAl() {
  if (cizgiler_.empty())
    return;
  // Takes the newest mark whatever page it is on; a highlight across two pages is two marks and
  // needs two steps. Not saved here: `kirli_` holds the change for the next `kaydet`.
  cizgiler_.pop_back();
  kirli_ = true;
  isaretlerDegisti(false);
  dugmeleriGuncelle();
}

void PdfIsaretliGoruntuleyici::sayfayiTemizle() {
  const int sayfa = gorunum_ ? gorunum_->guncelSayfa() : sayfa_;
  const auto once = cizgiler_.size();
  std::erase_if(cizgiler_, [sayfa](const IsaretCizgisi &c) { return c.sayfa == sayfa; });
  if (cizgiler_.size() == once)
    return;
  kirli_ = true;
  isaretlerDegisti(false);
  dugmeleriGuncelle();
}

QPointF PdfIsaretliGoruntuleyici::normalize(QPointF nokta, const QRectF &sayfa) const {
  const QPointF d = gorunum_->gorunumdenBelgeye(nokta);
  // Clamped, so a drag past the edge runs along it: on a page from 100 with width 400, x 300 gives
  // 0.5 and x 600 gives 1.
  return {std::clamp((d.x() - sayfa.left()) / sayfa.width(), 0.0, 1.0),
          std::clamp((d.y() - sayfa.top()) / sayfa.height(), 0.0, 1.0)};
}

void PdfIsaretliGoruntuleyici::cizimBasla(QPointF nokta) {
  if (!gorunum_ || !gorunum_->hazir())
    return;
  const QPointF d = gorunum_->gorunumdenBelgeye(nokta);
  const std::vector<QRectF> &duzen = gorunum_->sayfaDuzeni();
  for (std::size_t i = 0; i < duzen.size(); ++i) {
    const QRectF &r = duzen[i];
    // Left and top count as inside, right and bottom do not, so a point on a shared edge belongs
    // to one page. Between pages nothing starts, and the later moves are ignored as there is no
    // current stroke.
    if (r.left() <= d.x() && d.x() < r.right() && r.top() <= d.y() && d.y() < r.bottom()) {
      mevcutSayfaKutusu_ = r;
      IsaretCizgisi c;
      c.sayfa = int(i) + 1;
      c.vurgu = vurguKalemi_;
      c.renk = renk_;
      c.kalinlik = vurguKalemi_ ? kVurguKalinligi : kKalemKalinligi;
      c.noktalar.push_back(normalize(nokta, r));
      mevcutCizgi_ = std::move(c);
      yenidenBoya();
      return;
    }
  }
}

void PdfIsaretliGoruntuleyici::cizimSurdur(QPointF nokta) {
  if (!mevcutCizgi_ || !mevcutSayfaKutusu_)
    return;
  mevcutCizgi_->noktalar.push_back(normalize(nokta, *mevcutSayfaKutusu_));
  yenidenBoya();
}

void PdfIsaretliGoruntuleyici::cizimBitir() {
  // Taken out first, so a second end without a new begin finds nothing and returns.
  std::optional<IsaretCizgisi> c = std::exchange(mevcutCizgi_, std::nullopt);
  mevcutSayfaKutusu_.reset();
  if (!c)
    return;
  cizgiler_.push_back(std::move(*c));
  kirli_ = true;
  isaretlerDegisti(true);
  dugmeleriGuncelle();
  depoHazirla();
  kaydet();
  // The longest of the delays: strokes that follow within 1.2 s restart the timer and go to the TV
  // as one picture.
  tvZamanla(1200);
}

void PdfIsaretliGoruntuleyici::vurguEkleIc(const std::vector<PdfSayfaGorunumu::MetinAraligi> &araliklar, quint32 renk) {
  // Groups the boxes by page in order of first appearance, one mark a page: ranges on pages 3, 3
  // and 4 give two marks. The negated size test also drops boxes whose size is NaN.
  std::vector<std::pair<int, std::vector<QRectF>>> sayfalar;
  for (const PdfSayfaGorunumu::MetinAraligi &a : araliklar)
    for (const QRectF &k : a.parcalar) {
      if (!(k.width() > 0) || !(k.height() > 0))
        continue;
      auto it = std::find_if(sayfalar.begin(), sayfalar.end(), [&](const auto &s) { return s.first == a.sayfa; });
      if (it == sayfalar.end())
        it = sayfalar.insert(sayfalar.end(), {a.sayfa, {}});
      it->second.push_back(k);
    }
  if (sayfalar.empty())
    return;
  for (auto &[sayfa, kutular] : sayfalar) {
    IsaretCizgisi c;
    c.sayfa = sayfa;
    c.vurgu = true;
    c.renk = renk;
    c.kalinlik = 0;
    c.kutular = std::move(kutular);
    cizgiler_.push_back(std::move(c));
  }
  kirli_ = true;
  isaretlerDegisti(true);
  dugmeleriGuncelle();
  depoHazirla();
  kaydet();
  tvZamanla(300);
}

// ---- Painting ----

void PdfIsaretliGoruntuleyici::yenidenBoya() {
  if (gorunum_ && gorunum_->hazir())
    gorunum_->gecersizKil();
}

void PdfIsaretliGoruntuleyici::sayfaBoya(QPainter &p, const QRectF &r, const PdfSayfaGorunumu::SayfaBilgisi &s) const {
  p.setRenderHint(QPainter::Antialiasing);
  // The marks added since the page's picture was drawn, until the next one comes.
  const quint64 gosterilen = gorunum_ ? gorunum_->gosterilenKatmanNesli(s.numara) : 0;
  // `katmanSayilari_` pairs a layer generation with the number of marks it holds. With (5, 3) and
  // (6, 4) noted and a picture of generation 5 shown, the marks from index 3 on are painted here;
  // once 6 shows, none are, as a translucent mark painted twice would look darker.
  if (!katmanSayilari_.empty() && gosterilen != katmanSayilari_.back().first) {
    std::optional<std::size_t> bas;
    // Generation 0 starts from the oldest count noted; a generation no longer in the list adds
    // nothing.
    if (gosterilen == 0)
      bas = katmanSayilari_.front().second;
    for (const auto &[nesil, sayi] : katmanSayilari_)
      if (nesil == gosterilen)
        bas = sayi;
    if (bas)
      _isaretleriBoya(p, cizgiler_, *bas, r, s);
  }
  if (mevcutCizgi_ && mevcutCizgi_->sayfa == s.numara)
    _cizgiBoya(p, *mevcutCizgi_, r);
}

// Hands the view a fresh layer and repaints. `eklendi` means the marks were appended, so the
// earlier counts still point at the right places; after a removal, an insertion at the front or
// the first load they do not, and the list of counts starts over.
void PdfIsaretliGoruntuleyici::isaretlerDegisti(bool eklendi) {
  if (gorunum_) {
    // A copy shared with the drawing function, so later changes to `cizgiler_` do not reach a
    // layer already handed out.
    auto liste = std::make_shared<const std::vector<IsaretCizgisi>>(cizgiler_);
    auto k = std::make_shared<PdfSayfaGorunumu::Katman>();
    for (const IsaretCizgisi &c : *liste)
      if (std::find(k->sayfalar.begin(), k->sayfalar.end(), c.sayfa) == k->sayfalar.end())
        k->sayfalar.push_back(c.sayfa);
    k->ciz = [liste](QPainter &p, const QRectF &r, const PdfSayfaGorunumu::SayfaBilgisi &s) {
      p.setRenderHint(QPainter::Antialiasing);
      _isaretleriBoya(p, *liste, 0, r, s);
    };
    if (!eklendi)
      katmanSayilari_.clear();
    katmanSayilari_.emplace_back(gorunum_->katmanAyarla(std::move(k)), cizgiler_.size());
  }
  yenidenBoya();
}

// ---- Layout ----

void PdfIsaretliGoruntuleyici::aktifAyarla(bool aktif) {
  // The same value changes nothing. A page turned inactive gives up the TV layout, marking and an
  // unfinished stroke, and saves if it was marking.
  if (aktif == s_.aktif)
    return;
  s_.aktif = aktif;
  if (!aktif)
    tvDuzeni_ = false;
  if (!aktif && isaretModu_) {
    isaretModu_ = false;
    mevcutCizgi_.reset();
    mevcutSayfaKutusu_.reset();
    kaydet();
  }
  dugmeleriGuncelle();
  yerlestir();
}

void PdfIsaretliGoruntuleyici::altBoslukAyarla(double b) {
  s_.altBosluk = b;
  yerlestir();
}

void PdfIsaretliGoruntuleyici::dugmelerGorunurAyarla(bool g) {
  s_.dugmelerGorunur = g;
  yerlestir();
}

void PdfIsaretliGoruntuleyici::dugmeleriGuncelle() {
  if (!kalem_)
    return;
  const QColor birincil = palette().color(QPalette::Highlight);
  QColor soluk(Qt::white);
  soluk.setAlphaF(0.7);
  kalem_->setIcon(simgeIkonu(Simge::kalem, 22, vurguKalemi_ ? soluk : birincil));
  vurguDugmesi_->setIcon(simgeIkonu(Simge::vurguKalemi, 22, vurguKalemi_ ? birincil : soluk));
  for (QToolButton *b : renkDugmeleri_) {
    const quint32 r = b->property("renk").toUInt();
    const bool secili = r == renk_;
    b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:13px;margin:4px;border:%2;}")
                         .arg(_renk(r).name(), secili ? QStringLiteral("3px solid white")
                                                      : QStringLiteral("1px solid rgba(255,255,255,61)")));
  }
  const bool var = !cizgiler_.empty();
  geriAlDugmesi_->setEnabled(var);
  temizleDugmesi_->setEnabled(var);
  const bool tv = tvdeBu();
  tvBantDugmesi_->setVisible(tv);
  tvBantDugmesi_->setIcon(simgeIkonu(tvBant_ ? Simge::kirp : Simge::tamEkran, 20, Qt::white));
  tvBantDugmesi_->setToolTip(AppL10n::t(tvBant_ ? QStringLiteral("pdf_tv_bant") : QStringLiteral("pdf_tv_tum_ekran")));
  dugmeler_->adjustSize();
}

void PdfIsaretliGoruntuleyici::yerlestir() {
  if (!gorunum_)
    return;
  // The band B = W × 9 / 16 across the middle: the frame shows it while this PDF is on
  // the TV in band mode, and the TV layout moves the view down to line up with it.
  const int w = width(), h = height();
  // A page of 800 × 1000 gives a band of 450 from 275 on; in the TV layout the view then starts at
  // 275 and is 725 high. If the band is not more than 1 px shorter than the page, there is no
  // frame and no shift.
  const double b = w * 9.0 / 16.0;
  const bool bantSigar = b < h - 1;
  const int ust = int(std::lround((h - b) / 2));
  const int icUst = tvDuzeni_ && tvBant_ && bantSigar ? ust : 0;
  gorunum_->setGeometry(0, icUst, w, std::max(1, h - icUst));
  tvCercevesi_->setVisible(tvdeBu() && tvBant_ && bantSigar);
  tvCercevesi_->setGeometry(0, ust, w, int(std::lround(b)));
  tvCercevesi_->raise();
  katman_->setGeometry(rect());
  katman_->setVisible(isaretModu_ && s_.aktif);
  // The order of the `raise` calls is the stacking: the layer covers the view and the frame, while
  // the toolbar ends up above the layer and can still be clicked during marking.
  katman_->raise();
  const int alt = int(std::lround(s_.altBosluk));
  dugmeler_->setVisible(s_.dugmelerGorunur && s_.aktif && !isaretModu_);
  dugmeler_->move(12, height() - alt - 6 - dugmeler_->height());
  dugmeler_->raise();
  arac_->setGeometry(8, height() - alt - 4 - arac_->height(), std::max(0, width() - 16), arac_->height());
  arac_->setVisible(isaretModu_ && s_.aktif);
  arac_->raise();
}

// ---- Mirroring to the TV ----

bool PdfIsaretliGoruntuleyici::tvdeBu() const {
  const YayinServisi &y = YayinServisi::ornek();
  // The key is the one `tvyeGonderIc` passes along with the picture; an empty one never matches,
  // or pages without a key would take each other's picture for their own.
  return y.cihaz() && !s_.uuid.isEmpty() && y.anahtar() == s_.uuid;
}

void PdfIsaretliGoruntuleyici::tvBantDegistir() {
  tvBant_ = !tvBant_;
  dugmeleriGuncelle();
  yerlestir();
  tvZamanla(150);
}

bool PdfIsaretliGoruntuleyici::tvGonderimiBekliyor() const { return tvZamanlayici_ && tvZamanlayici_->aktifMi(); }

void PdfIsaretliGoruntuleyici::tvZamanla(int ms) {
  // Refreshes a picture that is already on the TV; a first sending goes through `tvyeGonder`. A
  // new timer replaces the pending one, so a burst of changes sends once.
  if (!tvdeBu())
    return;
  tvZamanlayici_ = saat().zamanlayiciYap();
  tvZamanlayici_->baslat(ms, false, [this] {
    arkaPlandaBaslat(
        [](QCoro::Task<bool> t) -> QCoro::Task<void> { co_await std::move(t); }(tvyeGonderIc()),
        QStringLiteral("PdfIsaretliGoruntuleyici"));
  });
}

QCoro::Task<bool> PdfIsaretliGoruntuleyici::tvyeGonder(QString uuid) {
  QPointer<PdfIsaretliGoruntuleyici> g = _gondericiler().value(uuid);
  if (!g)
    co_return false;
  auto gonder = g->tvyeGonderIc();
  co_return co_await std::move(gonder);
}

// Sends the current view. The wait gives the moved view time to settle; later sendings skip it
// while `tvDuzeni_` stays set. During it the page may be closed or the device lost, so both are
// checked again.
QCoro::Task<bool> PdfIsaretliGoruntuleyici::tvyeGonderIc() {
  QPointer<PdfIsaretliGoruntuleyici> ben(this);
  if (!YayinServisi::ornek().cihaz())
    co_return false;
  if (tvBant_ && !tvDuzeni_) {
    // The view moves to line its band up with the frame, and settles first.
    tvDuzeni_ = true;
    yerlestir();
    co_await bekle(kTvDuzeniMs);
    if (!ben || !YayinServisi::ornek().cihaz())
      co_return false;
  }
  QImage resim = ben->yakala();
  if (resim.isNull())
    co_return false;
  // After the call below nothing of the page is used, so it may close while the sending runs.
  const QString uuid = ben->s_.uuid;
  auto goster = YayinServisi::ornek().gorselGoster(std::move(resim), uuid);
  co_return co_await std::move(goster);
}

QImage PdfIsaretliGoruntuleyici::yakala() const {
  if (!gorunum_ || gorunum_->width() <= 0 || gorunum_->height() <= 0)
    return {};
  const int w = gorunum_->width(), h = gorunum_->height();
  // Aims at 1920 pixels across with a factor from 1 to 3: 800 wide gives 2.4 and 1920 pixels, 400
  // stops at 3 and 1200 pixels, and 2560 stays at 1.
  const double r = std::clamp(1920.0 / w, 1.0, 3.0);
  QImage resim(int(std::ceil(w * r)), int(std::ceil(h * r)), QImage::Format_RGB32);
  if (resim.isNull())
    return {};
  resim.fill(Qt::black);
  resim.setDevicePixelRatio(r);
  // Children without the window background, so the black fill shows where they paint nothing.
  // Frame, buttons and drawing layer are siblings of the view and do not get into the picture.
  gorunum_->render(&resim, QPoint(), QRegion(), QWidget::DrawChildren);
  const double bant = w * 9.0 / 16.0 * r;
  if (tvBant_ && resim.height() > bant + 1) {
    const int bh = int(std::lround(bant));
    QImage kesit = resim.copy(0, (resim.height() - bh) / 2, resim.width(), bh);
    kesit.setDevicePixelRatio(r);
    return kesit;
  }
  return resim;
}

void PdfIsaretliGoruntuleyici::yayinDegisti() {
  // Without a device the shift is undone; the next sending in band mode shifts and waits again.
  if (tvDuzeni_ && !YayinServisi::ornek().cihaz())
    tvDuzeni_ = false;
  dugmeleriGuncelle();
  yerlestir();
}

void PdfIsaretliGoruntuleyici::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  yerlestir();
}

} // namespace kavilo
