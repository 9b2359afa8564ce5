#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "turev/pdf_sayfa_donusu.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kavilo {

// The renders of one view: a thread with a document of its own (QtPdf serialises every
// PDF call of the process, so the two documents never run at once), the newest request
// of each page waiting, the page nearest to the current one first.
class PdfSayfaGorunumu::Cizici {
public:
  struct Istek {
    int sayfa = 0;
    int genislik = 0;
    QSize olcekli;
    QRect kirpma;
  };
  using Teslim = std::function<void(const Istek &, QImage)>;

  Cizici(QString yol, Teslim teslim) : yol_(std::move(yol)), teslim_(std::move(teslim)), is_([this] { calis(); }) {}
  ~Cizici() {
    {
      std::lock_guard k(kilit_);
      bitti_ = true;
    }
    uyari_.notify_all();
    is_.join();
  }
  void iste(const Istek &i, int oncelik) {
    {
      std::lock_guard k(kilit_);
      bekleyen_[i.sayfa] = i;
      oncelik_ = oncelik;
    }
    uyari_.notify_one();
  }

private:
  void calis() {
    QPdfDocument belge;
    bool yuklendi = false;
    for (;;) {
      Istek i;
      {
        std::unique_lock k(kilit_);
        uyari_.wait(k, [this] { return bitti_ || !bekleyen_.empty(); });
        if (bitti_)
          return;
        auto secilen = bekleyen_.begin();
        for (auto it = bekleyen_.begin(); it != bekleyen_.end(); ++it)
          if (std::abs(it->first - oncelik_) < std::abs(secilen->first - oncelik_))
            secilen = it;
        i = secilen->second;
        bekleyen_.erase(secilen);
      }
      if (!yuklendi)
        yuklendi = belge.load(yol_) == QPdfDocument::Error::None;
      QPdfDocumentRenderOptions o;
      o.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
      o.setScaledSize(i.olcekli);
      o.setScaledClipRect(i.kirpma);
      const QImage r = yuklendi ? belge.render(i.sayfa, i.kirpma.size(), o) : QImage();
      teslim_(i, opak(r));
    }
  }

  // QtPdf gives the page's ink on transparency, not premultiplied: drawn as it is, each
  // frame would convert and blend every pixel on the UI thread. Laid on the page's white
  // here, once, it is an opaque picture that the UI thread only copies, with the pixels
  // the white under it gave before.
  static QImage opak(const QImage &r) {
    if (r.isNull())
      return r;
    QImage o(r.size(), QImage::Format_RGB32);
    if (o.isNull())
      return o;
    o.fill(Qt::white);
    QPainter p(&o);
    p.drawImage(0, 0, r);
    p.end();
    return o;
  }

  const QString yol_;
  const Teslim teslim_;
  std::mutex kilit_;
  std::condition_variable uyari_;
  std::map<int, Istek> bekleyen_; // guarded by kilit_
  int oncelik_ = 0;               // guarded by kilit_
  bool bitti_ = false;            // guarded by kilit_
  std::thread is_;
};

namespace {

QPointF _cevir(QPointF pdf, int donus, QSizeF duz) {
  // PDF points of the unturned page (W0 × H0, y up) to the drawn page's points (y down).
  switch (donus) {
  case 90:
    return {pdf.y(), pdf.x()};
  case 180:
    return {duz.width() - pdf.x(), pdf.y()};
  case 270:
    return {duz.height() - pdf.y(), duz.width() - pdf.x()};
  default:
    return {pdf.x(), duz.height() - pdf.y()};
  }
}

// The unturned page's size from the drawn one.
QSizeF _duzBoyut(const PdfSayfaGorunumu::SayfaBilgisi &s) {
  return s.donus % 180 == 0 ? s.boyut : s.boyut.transposed();
}

// QtPdf's selection space of a page is the unturned page's x and the drawn height minus
// the unturned y (what QPdfDocument does with FPDF_GetPageHeight); to and from PDF points.
QPointF _secimdenPdfe(QPointF q, const PdfSayfaGorunumu::SayfaBilgisi &s) { return {q.x(), s.boyut.height() - q.y()}; }

// The range a selection of page `i` (from 0) gives, its pieces in PDF space; none when
// it holds no text.
std::optional<PdfSayfaGorunumu::MetinAraligi> _aralik(int i, const QPdfSelection &s,
                                                      const PdfSayfaGorunumu::SayfaBilgisi &sayfa) {
  if (s.text().isEmpty())
    return std::nullopt;
  PdfSayfaGorunumu::MetinAraligi r;
  r.sayfa = i + 1;
  r.metin = s.text();
  for (const QPolygonF &c : s.bounds()) {
    const QRectF k = c.boundingRect();
    const QPointF sol = _secimdenPdfe(k.topLeft(), sayfa);
    r.parcalar.emplace_back(sol.x(), sol.y(), k.width(), k.height());
  }
  return r;
}

// The band of a page drawn at `r` (viewport coordinates) that `alan` shows, in device
// pixels of the scaled page, and that page's scaled width and height.
QRect _bant(const QRectF &r, const QRectF &alan, qreal dpr, int *genislik, int *yukseklik = nullptr) {
  const int w = int(std::lround(r.width() * dpr)), h = int(std::lround(r.height() * dpr));
  *genislik = w;
  if (yukseklik)
    *yukseklik = h;
  const QRectF kesisim = r & alan;
  if (kesisim.isEmpty())
    return {};
  return QRectF((kesisim.topLeft() - r.topLeft()) * dpr, kesisim.size() * dpr).toAlignedRect() & QRect(0, 0, w, h);
}

// Where the picture of band `kirpma` of a page rendered `genislik` pixels wide goes over
// the page drawn at `r`: 1 / dpr logical pixels per pixel at the scale it was made for
// (on whole device pixels), stretched while a new one is on its way.
QRectF _bantHedefi(const QRectF &r, int genislik, const QRect &kirpma, qreal dpr, bool *kendiOlcegi = nullptr) {
  const double k = r.width() / genislik;
  QRectF hedef(r.left() + kirpma.x() * k, r.top() + kirpma.y() * k, kirpma.width() * k, kirpma.height() * k);
  const bool kendi = std::abs(k * dpr - 1) <= 1e-6;
  if (kendi)
    hedef.moveTopLeft(QPointF(std::round(hedef.left() * dpr) / dpr, std::round(hedef.top() * dpr) / dpr));
  if (kendiOlcegi)
    *kendiOlcegi = kendi;
  return hedef;
}

// The whole logical pixels inside `r`.
QRect _icDikdortgen(const QRectF &r) {
  const int x0 = int(std::ceil(r.left())), y0 = int(std::ceil(r.top()));
  const int x1 = int(std::floor(r.right())), y1 = int(std::floor(r.bottom()));
  return x1 > x0 && y1 > y0 ? QRect(x0, y0, x1 - x0, y1 - y0) : QRect();
}

// Draws the picture of band `kirpma` of a page rendered `genislik` pixels wide over the
// page drawn at `r`; with `parca` (within `kirpma`) only that part of it.
void _bantCiz(QPainter &p, const QRectF &r, int genislik, const QRect &kirpma, const QImage &resim, qreal dpr,
              std::optional<QRect> parca = std::nullopt) {
  bool kendi = false;
  const QRectF hedef = _bantHedefi(r, genislik, parca ? *parca : kirpma, dpr, &kendi);
  const QRectF kaynak = parca ? QRectF(parca->translated(-kirpma.topLeft())) : QRectF(resim.rect());
  if (!kendi) {
    p.drawImage(hedef, resim, kaynak);
    return;
  }
  // At its own scale the picture is a plain copy with no filtering.
  const bool yumusak = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(hedef, resim, kaynak);
  p.setRenderHint(QPainter::SmoothPixmapTransform, yumusak);
}

// A band's picture with the layer's picture laid over it at `kayma` (the layer's origin in
// the band's pixels), made on a worker; `teslim` gets it back on the UI thread.
QCoro::Task<void> _birlestir(QImage bant, QImage katman, QPoint kayma, std::function<void(QImage)> teslim) {
  auto is = isciyeVer([bant, katman, kayma] {
    QImage r = bant.convertToFormat(QImage::Format_RGB32);
    if (r.isNull())
      return r;
    r.detach();
    QPainter p(&r);
    p.drawImage(kayma, katman);
    p.end();
    return r;
  });
  QImage r = co_await std::move(is);
  teslim(std::move(r));
}

// Draws a layer's page into the picture of its band `kirpma` on a worker; `teslim` gets
// it back on the UI thread.
QCoro::Task<void> _katmanCiz(std::shared_ptr<const PdfSayfaGorunumu::Katman> k, PdfSayfaGorunumu::SayfaBilgisi s,
                             QSizeF sayfa, QRect kirpma, qreal dpr, std::function<void(QImage)> teslim) {
  auto is = isciyeVer([k, s, sayfa, kirpma, dpr] {
    QImage r(kirpma.size(), QImage::Format_ARGB32_Premultiplied);
    if (r.isNull())
      return r;
    r.fill(Qt::transparent);
    QPainter p(&r);
    p.translate(-kirpma.topLeft());
    p.scale(dpr, dpr);
    k->ciz(p, QRectF(QPointF(0, 0), sayfa), s);
    p.end();
    return r;
  });
  QImage r = co_await std::move(is);
  teslim(std::move(r));
}

} // namespace

PdfSayfaGorunumu::PdfSayfaGorunumu(QWidget *ust) : QAbstractScrollArea(ust), belge_(std::make_unique<QPdfDocument>()) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  p.setColor(QPalette::Base, Qt::black);
  setPalette(p);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
  horizontalScrollBar()->setSingleStep(40);
  yerlesme_ = new QTimer(this);
  yerlesme_->setSingleShot(true);
  yerlesme_->setInterval(kYerlesmeMs);
  connect(yerlesme_, &QTimer::timeout, this, [this] { viewport()->update(); });
}

PdfSayfaGorunumu::~PdfSayfaGorunumu() {
  // The thread first: nothing of it may reach this view afterwards.
  cizici_.reset();
}

const PdfSayfaGorunumu::SayfaBilgisi &PdfSayfaGorunumu::sayfa(int numara) const {
  static const SayfaBilgisi bos;
  return numara >= 1 && numara <= sayfaSayisi() ? sayfalar_[std::size_t(numara - 1)] : bos;
}

bool PdfSayfaGorunumu::yukle(const QString &yol, int baslangicSayfasi) {
  yol_ = yol;
  const QPdfDocument::Error e = belge_->load(yol);
  if (e != QPdfDocument::Error::None || belge_->pageCount() < 1) {
    switch (e) {
    case QPdfDocument::Error::IncorrectPassword:
      hata_ = QStringLiteral("Parola korumalı; burada açılamıyor");
      break;
    case QPdfDocument::Error::None:
      hata_ = QStringLiteral("Hiç sayfası yok");
      break;
    case QPdfDocument::Error::FileNotFound:
      hata_ = QStringLiteral("Dosya bulunamadı");
      break;
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      hata_ = QStringLiteral("Desteklenmeyen bir şifreleme kullanıyor");
      break;
    default:
      hata_ = QStringLiteral("Bozuk ya da okunamayan bir PDF");
      break;
    }
    belge_->close();
    return false;
  }
  const int n = belge_->pageCount();
  sayfalar_.resize(std::size_t(n));
  for (int i = 0; i < n; ++i)
    sayfalar_[std::size_t(i)] = {i + 1, belge_->pagePointSize(i), 0};
  bantlar_.assign(std::size_t(n), std::nullopt);
  birlesikler_.assign(std::size_t(n), std::nullopt);
  birlesikBekliyor_.assign(std::size_t(n), 0);
  katmanlar_.assign(std::size_t(n), std::nullopt);
  katmanBekliyor_.assign(std::size_t(n), 0);
  karakterler_.assign(std::size_t(n), std::nullopt);
  QPointer<PdfSayfaGorunumu> ben(this);
  cizici_ = std::make_unique<Cizici>(yol, [ben](const Cizici::Istek &i, QImage r) {
    QMetaObject::invokeMethod(
        ben.data(),
        [ben, i, r = std::move(r)]() mutable {
          if (ben)
            ben->bantGeldi(i.sayfa, i.genislik, i.kirpma, std::move(r));
        },
        Qt::QueuedConnection);
  });
  // The turns matter only to text geometry, so they may come after the first picture.
  auto donusler = [](QPointer<PdfSayfaGorunumu> ben, QString yol) -> QCoro::Task<void> {
    auto is = isciyeVer([yol] { return pdfSayfaDonusleri(yol); });
    const std::vector<int> d = co_await std::move(is);
    if (!ben || ben->yol_ != yol || d.size() != ben->sayfalar_.size())
      co_return;
    for (std::size_t i = 0; i < d.size(); ++i)
      ben->sayfalar_[i].donus = d[i];
    ben->viewport()->update();
  };
  arkaPlandaBaslat(donusler(ben, yol), QStringLiteral("PdfSayfaGorunumu"));
  duzenle();
  guncel_ = 0;
  sayfayaGit(baslangicSayfasi);
  guncelBul();
  return true;
}

double PdfSayfaGorunumu::olcek() const { return std::max(1, viewport()->width()) * zoom_ / enGenis_; }

void PdfSayfaGorunumu::duzenle() {
  enGenis_ = 1;
  for (const SayfaBilgisi &s : sayfalar_)
    enGenis_ = std::max(enGenis_, s.boyut.width());
  duzen_.clear();
  double y = 0;
  for (const SayfaBilgisi &s : sayfalar_) {
    duzen_.emplace_back((enGenis_ - s.boyut.width()) / 2, y, s.boyut.width(), s.boyut.height());
    y += s.boyut.height();
  }
  toplamYukseklik_ = y;
  kaydiraclariAyarla();
}

void PdfSayfaGorunumu::kaydiraclariAyarla() {
  const double s = olcek();
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::lround(toplamYukseklik_ * s)) - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, std::max(0, int(std::lround(enGenis_ * s)) - viewport()->width()));
}

QPointF PdfSayfaGorunumu::gorunumdenBelgeye(QPointF v) const {
  const double s = olcek();
  return {(v.x() + horizontalScrollBar()->value()) / s, (v.y() + verticalScrollBar()->value()) / s};
}

QRectF PdfSayfaGorunumu::belgedenGorunume(const QRectF &b) const {
  const double s = olcek();
  return {b.x() * s - horizontalScrollBar()->value(), b.y() * s - verticalScrollBar()->value(), b.width() * s,
          b.height() * s};
}

void PdfSayfaGorunumu::sayfayaGit(int numara) {
  if (duzen_.empty())
    return;
  numara = std::clamp(numara, 1, sayfaSayisi());
  // Kept as a document line, so that a view not laid out yet still opens there.
  belgeUst_ = duzen_[std::size_t(numara - 1)].top();
  kaydirmaKoy(belgeUst_);
  guncelBul();
}

void PdfSayfaGorunumu::guncelBul() {
  if (duzen_.empty())
    return;
  const double y = gorunumdenBelgeye(QPointF(0, viewport()->height() / 2.0)).y();
  int n = sayfaSayisi();
  for (std::size_t i = 0; i < duzen_.size(); ++i)
    if (y < duzen_[i].bottom()) {
      n = int(i) + 1;
      break;
    }
  if (n != guncel_) {
    guncel_ = n;
    emit sayfaDegisti(n);
  }
}

void PdfSayfaGorunumu::gecersizKil() { viewport()->update(); }

void PdfSayfaGorunumu::boyacilarAyarla(std::vector<Boyaci> b) {
  boyacilar_ = std::move(b);
  viewport()->update();
}

quint64 PdfSayfaGorunumu::katmanAyarla(std::shared_ptr<const Katman> k) {
  katman_ = std::move(k);
  viewport()->update();
  return ++katmanNesli_;
}

bool PdfSayfaGorunumu::katmanCizer(int sayfa) const {
  return katman_ && std::find(katman_->sayfalar.begin(), katman_->sayfalar.end(), sayfa + 1) != katman_->sayfalar.end();
}

quint64 PdfSayfaGorunumu::gosterilenKatmanNesli(int numara) const {
  if (numara < 1 || numara > sayfaSayisi() || !katmanCizer(numara - 1))
    return katmanNesli_;
  const std::optional<KatmanResmi> &k = katmanlar_[std::size_t(numara - 1)];
  return k ? k->nesil : 0;
}

void PdfSayfaGorunumu::zoomAyarla(double z, QPointF nokta) {
  z = std::clamp(z, 1.0, kEnFazlaZoom);
  if (std::abs(z - zoom_) < 1e-9 || duzen_.empty())
    return;
  yerlesme_->start();
  const QPointF d = gorunumdenBelgeye(nokta);
  const bool eskiYakin = zoom_ > 1.001;
  zoom_ = z;
  kaydiraclariAyarla();
  const double s = olcek();
  horizontalScrollBar()->setValue(int(std::lround(d.x() * s - nokta.x())));
  verticalScrollBar()->setValue(int(std::lround(d.y() * s - nokta.y())));
  belgeUst_ = verticalScrollBar()->value() / s;
  viewport()->update();
  guncelBul();
  emit gorunumDegisti();
  if (eskiYakin != (zoom_ > 1.001))
    emit yakinlastirmaDegisti(zoom_ > 1.001);
}

void PdfSayfaGorunumu::kaydirmaKoy(double belgeUst) {
  programatik_ = true;
  verticalScrollBar()->setValue(int(std::lround(belgeUst * olcek())));
  programatik_ = false;
}

void PdfSayfaGorunumu::resizeEvent(QResizeEvent *olay) {
  // The same document line stays at the top.
  QAbstractScrollArea::resizeEvent(olay);
  kaydiraclariAyarla();
  kaydirmaKoy(belgeUst_);
  guncelBul();
}

void PdfSayfaGorunumu::scrollContentsBy(int, int) {
  if (!programatik_)
    belgeUst_ = verticalScrollBar()->value() / std::max(1e-9, olcek());
  viewport()->update();
  guncelBul();
  emit gorunumDegisti();
}

void PdfSayfaGorunumu::bantlariIste() {
  istekPlanli_ = false;
  if (!cizici_ || duzen_.empty())
    return;
  const qreal dpr = viewport()->devicePixelRatioF();
  const QRectF ekran(QPointF(0, 0), QSizeF(viewport()->size()));
  int ilk = -1, son = -1;
  for (std::size_t i = 0; i < duzen_.size(); ++i)
    if (belgedenGorunume(duzen_[i]).intersects(ekran)) {
      if (ilk < 0)
        ilk = int(i);
      son = int(i);
    }
  if (ilk < 0)
    return;
  for (int i = std::max(0, ilk - 1); i <= std::min(sayfaSayisi() - 1, son + 1); ++i) {
    const QRectF r = belgedenGorunume(duzen_[std::size_t(i)]);
    // A neighbour gets the band of one screen that scrolling shows of it first.
    const QRectF alan = i < ilk   ? ekran.translated(0, -ekran.height())
                        : i > son ? ekran.translated(0, ekran.height())
                                  : ekran;
    int w = 0, h = 0;
    const QRect kirpma = _bant(r, alan, dpr, &w, &h);
    if (kirpma.isEmpty())
      continue;
    const std::optional<Bant> &b = bantlar_[std::size_t(i)];
    if (b && b->genislik == w && b->kirpma.contains(kirpma)) {
      birlesikIste(i);
      continue;
    }
    ++cizimSayisi_;
    cizici_->iste({i, w, QSize(w, h), kirpma}, guncel_ - 1);
  }
  katmanlariIste();
}

void PdfSayfaGorunumu::katmanlariIste() {
  if (!katman_)
    return;
  const qreal dpr = viewport()->devicePixelRatioF();
  const QRectF ekran(QPointF(0, 0), QSizeF(viewport()->size()));
  // A picture covers half a screen more above and below, so that a scroll seldom needs a
  // new one.
  const QRectF genis = ekran.adjusted(0, -ekran.height() / 2, 0, ekran.height() / 2);
  const bool zoomSuruyor = yerlesme_->isActive();
  for (int i = 0; i < sayfaSayisi(); ++i) {
    std::optional<KatmanResmi> &k = katmanlar_[std::size_t(i)];
    const QRectF r = belgedenGorunume(duzen_[std::size_t(i)]);
    if (!katmanCizer(i) || !r.intersects(genis)) {
      // Nothing to draw there, or far from the screen: its picture goes.
      if (!katmanBekliyor_[std::size_t(i)])
        k.reset();
      birlesikler_[std::size_t(i)].reset();
      continue;
    }
    int w = 0, h = 0;
    const QRect gorunen = _bant(r, ekran, dpr, &w, &h);
    if (gorunen.isEmpty() || katmanBekliyor_[std::size_t(i)])
      continue;
    if (k && k->nesil == katmanNesli_) {
      // While a zoom runs the picture is stretched; once it settles it is drawn anew at
      // the scale of the screen.
      if (zoomSuruyor)
        continue;
      if (k->genislik == w && k->kirpma.contains(gorunen))
        continue;
    }
    const QRect kirpma = _bant(r, genis, dpr, &w, &h);
    katmanBekliyor_[std::size_t(i)] = 1;
    ++katmanCizimSayisi_;
    const quint64 nesil = katmanNesli_, sira = ++katmanSirasi_;
    QPointer<PdfSayfaGorunumu> ben(this);
    arkaPlandaBaslat(_katmanCiz(katman_, sayfalar_[std::size_t(i)], QSizeF(w / dpr, h / dpr), kirpma, dpr,
                                [ben, i, nesil, sira, w, kirpma](QImage resim) {
                                  if (ben)
                                    ben->katmanGeldi(i, KatmanResmi{nesil, sira, w, kirpma, std::move(resim)});
                                }),
                     QStringLiteral("PdfSayfaGorunumu"));
  }
}

void PdfSayfaGorunumu::katmanGeldi(int sayfa, KatmanResmi k) {
  if (sayfa < 0 || sayfa >= sayfaSayisi())
    return;
  katmanBekliyor_[std::size_t(sayfa)] = 0;
  std::optional<KatmanResmi> &eski = katmanlar_[std::size_t(sayfa)];
  // An answer to an older request than the one shown is stale.
  if (!k.resim.isNull() && (!eski || k.sira > eski->sira)) {
    eski = std::move(k);
    birlesikIste(sayfa);
  }
  viewport()->update();
  cizildiBildir();
}

void PdfSayfaGorunumu::birlesikIste(int sayfa) {
  const std::optional<Bant> &b = bantlar_[std::size_t(sayfa)];
  const std::optional<KatmanResmi> &k = katmanlar_[std::size_t(sayfa)];
  if (!b || !k || !katmanCizer(sayfa) || b->genislik != k->genislik || !k->kirpma.contains(b->kirpma) ||
      birlesikBekliyor_[std::size_t(sayfa)] || gecerliBirlesik(sayfa))
    return;
  birlesikBekliyor_[std::size_t(sayfa)] = 1;
  const quint64 bs = b->sira, ks = k->sira;
  QPointer<PdfSayfaGorunumu> ben(this);
  arkaPlandaBaslat(_birlestir(b->resim, k->resim, k->kirpma.topLeft() - b->kirpma.topLeft(),
                              [ben, sayfa, bs, ks](QImage resim) {
                                if (ben)
                                  ben->birlesikGeldi(sayfa, Birlesik{bs, ks, std::move(resim)});
                              }),
                   QStringLiteral("PdfSayfaGorunumu"));
}

void PdfSayfaGorunumu::birlesikGeldi(int sayfa, Birlesik b) {
  if (sayfa < 0 || sayfa >= sayfaSayisi())
    return;
  birlesikBekliyor_[std::size_t(sayfa)] = 0;
  // A picture that could not be made (no memory) counts as made: the two are drawn.
  birlesikler_[std::size_t(sayfa)] = std::move(b);
  // Made from pictures replaced meanwhile: one of the new ones.
  if (!gecerliBirlesik(sayfa))
    birlesikIste(sayfa);
}

const PdfSayfaGorunumu::Birlesik *PdfSayfaGorunumu::gecerliBirlesik(int sayfa) const {
  const std::optional<Birlesik> &m = birlesikler_[std::size_t(sayfa)];
  const std::optional<Bant> &b = bantlar_[std::size_t(sayfa)];
  const std::optional<KatmanResmi> &k = katmanlar_[std::size_t(sayfa)];
  return m && b && k && katmanCizer(sayfa) && m->bantSira == b->sira && m->katmanSira == k->sira ? &*m : nullptr;
}

bool PdfSayfaGorunumu::birlesikVar(int numara) const {
  return numara >= 1 && numara <= sayfaSayisi() && gecerliBirlesik(numara - 1);
}

void PdfSayfaGorunumu::cizildiBildir() {
  QPointer<PdfSayfaGorunumu> ben(this);
  QTimer::singleShot(0, this, [ben] {
    if (ben)
      emit ben->cizildi();
  });
}

void PdfSayfaGorunumu::bantGeldi(int sayfa, int genislik, QRect kirpma, QImage resim) {
  if (sayfa < 0 || sayfa >= sayfaSayisi() || resim.isNull())
    return;
  resim.setDevicePixelRatio(1);
  bantlar_[std::size_t(sayfa)] = Bant{genislik, kirpma, std::move(resim), ++bantSirasi_};
  birlesikIste(sayfa);
  viewport()->update();
  cizildiBildir();
}

QSize PdfSayfaGorunumu::bantBoyutu(int numara) const {
  if (numara < 1 || numara > sayfaSayisi() || !bantlar_[std::size_t(numara - 1)])
    return {};
  return bantlar_[std::size_t(numara - 1)]->resim.size();
}

bool PdfSayfaGorunumu::ekranCizili() const {
  if (duzen_.empty())
    return false;
  const qreal dpr = viewport()->devicePixelRatioF();
  const QRectF ekran(QPointF(0, 0), QSizeF(viewport()->size()));
  for (std::size_t i = 0; i < duzen_.size(); ++i) {
    int w = 0;
    const QRect kirpma = _bant(belgedenGorunume(duzen_[i]), ekran, dpr, &w);
    if (kirpma.isEmpty())
      continue;
    const std::optional<Bant> &b = bantlar_[i];
    if (!(b && b->genislik == w && b->kirpma.contains(kirpma)))
      return false;
    const std::optional<KatmanResmi> &k = katmanlar_[i];
    if (katmanCizer(int(i)) && !(k && k->nesil == katmanNesli_ && k->genislik == w && k->kirpma.contains(kirpma)))
      return false;
    // Nor is the picture of the two together on its way.
    if (birlesikBekliyor_[i] || (katmanCizer(int(i)) && k->kirpma.contains(b->kirpma) && !gecerliBirlesik(int(i))))
      return false;
  }
  return true;
}

void PdfSayfaGorunumu::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  if (!istekPlanli_) {
    istekPlanli_ = true;
    QTimer::singleShot(0, this, &PdfSayfaGorunumu::bantlariIste);
  }
  const QRectF ekran(QPointF(0, 0), QSizeF(viewport()->size()));
  const qreal dpr = viewport()->devicePixelRatioF();
  // The black beside the pages and the white of a page go only where no page picture
  // (opaque) covers them: filling a screenful twice under the pictures cost a third of
  // each frame.
  QRegion zemin(viewport()->rect());
  for (std::size_t i = 0; i < duzen_.size(); ++i) {
    const QRectF r = belgedenGorunume(duzen_[i]);
    if (const std::optional<Bant> &b = bantlar_[i]; b && r.intersects(ekran))
      zemin -= _icDikdortgen(_bantHedefi(r, b->genislik, b->kirpma, dpr) & r & ekran);
  }
  p.setClipRegion(zemin);
  p.fillRect(viewport()->rect(), Qt::black);
  for (std::size_t i = 0; i < duzen_.size(); ++i) {
    const QRectF r = belgedenGorunume(duzen_[i]);
    if (r.intersects(ekran))
      p.fillRect(r & ekran, Qt::white);
  }
  p.setClipping(false);
  // While a zoom runs the stretched pictures are drawn without filtering: a smooth
  // transform of two screenfuls costs more than a frame, and they are drawn anew at the
  // scale the zoom settles on.
  const bool zoomSuruyor = yerlesme_->isActive();
  p.setRenderHint(QPainter::SmoothPixmapTransform, !zoomSuruyor);
  for (std::size_t i = 0; i < duzen_.size(); ++i) {
    const QRectF r = belgedenGorunume(duzen_[i]);
    if (!r.intersects(ekran))
      continue;
    const SayfaBilgisi &s = sayfalar_[i];
    const bool secimli =
        std::any_of(secim_.begin(), secim_.end(), [&s](const MetinAraligi &a) { return a.sayfa == s.numara; });
    // A zoom frame stretches the band with its layer over it as one opaque picture when
    // there is one and nothing goes between the two; only the layer's part beyond the band
    // is blended on its own.
    const Birlesik *m = zoomSuruyor && birlesikKullan_ && !secimli ? gecerliBirlesik(int(i)) : nullptr;
    if (m && m->resim.isNull())
      m = nullptr;
    if (const std::optional<Bant> &b = bantlar_[i])
      _bantCiz(p, r, b->genislik, b->kirpma, m ? m->resim : b->resim, dpr);
    p.save();
    p.setClipRect(r);
    for (const MetinAraligi &a : secim_)
      if (a.sayfa == s.numara) {
        QPainterPath yol;
        for (const QRectF &k : a.parcalar)
          yol.addRect(pdfdenCizime(k, s, r));
        p.fillPath(yol, QColor(66, 133, 244, 90));
      }
    if (const std::optional<KatmanResmi> &k = katmanlar_[i]; k && katmanCizer(int(i))) {
      if (!m) {
        _bantCiz(p, r, k->genislik, k->kirpma, k->resim, dpr);
      } else {
        for (const QRect &parca : QRegion(k->kirpma).subtracted(QRegion(bantlar_[i]->kirpma)))
          if (_bantHedefi(r, k->genislik, parca, dpr).intersects(ekran))
            _bantCiz(p, r, k->genislik, k->kirpma, k->resim, dpr, parca);
      }
    }
    for (const Boyaci &b : boyacilar_)
      b(p, r, s);
    p.restore();
  }
}

QRectF PdfSayfaGorunumu::pdfdenCizime(const QRectF &kutu, const SayfaBilgisi &s, const QRectF &cizim) {
  const QSizeF duz = _duzBoyut(s);
  const QPointF a = _cevir(QPointF(kutu.left(), kutu.top()), s.donus, duz);
  const QPointF b = _cevir(QPointF(kutu.left() + kutu.width(), kutu.top() - kutu.height()), s.donus, duz);
  const double kx = cizim.width() / std::max(1e-9, s.boyut.width());
  const double ky = cizim.height() / std::max(1e-9, s.boyut.height());
  return QRectF(QPointF(cizim.left() + std::min(a.x(), b.x()) * kx, cizim.top() + std::min(a.y(), b.y()) * ky),
                QPointF(cizim.left() + std::max(a.x(), b.x()) * kx, cizim.top() + std::max(a.y(), b.y()) * ky));
}

QPointF PdfSayfaGorunumu::cizimdenPdfe(QPointF nokta, const SayfaBilgisi &s, const QRectF &cizim) {
  const QSizeF duz = _duzBoyut(s);
  const double u = (nokta.x() - cizim.left()) * s.boyut.width() / std::max(1e-9, cizim.width());
  const double v = (nokta.y() - cizim.top()) * s.boyut.height() / std::max(1e-9, cizim.height());
  switch (s.donus) {
  case 90:
    return {v, u};
  case 180:
    return {duz.width() - u, v};
  case 270:
    return {duz.width() - v, duz.height() - u};
  default:
    return {u, duz.height() - v};
  }
}

// ---- Selection ----

PdfSayfaGorunumu::Konum PdfSayfaGorunumu::konum(QPointF v) const {
  const QPointF d = gorunumdenBelgeye(v);
  std::size_t i = duzen_.size() - 1;
  for (std::size_t j = 0; j < duzen_.size(); ++j)
    if (d.y() < duzen_[j].bottom()) {
      i = j;
      break;
    }
  const QRectF &r = duzen_[i];
  const QPointF icinde(std::clamp(d.x(), r.left(), r.right()), std::clamp(d.y(), r.top(), r.bottom()));
  const SayfaBilgisi &s = sayfalar_[i];
  const QPointF pdf = cizimdenPdfe(icinde, s, r);
  return {int(i), QPointF(pdf.x(), s.boyut.height() - pdf.y())};
}

const QList<QPolygonF> &PdfSayfaGorunumu::karakterler(int sayfa) const {
  std::optional<QList<QPolygonF>> &k = karakterler_[std::size_t(sayfa)];
  if (!k)
    k = belge_->getAllText(sayfa).bounds();
  return *k;
}

void PdfSayfaGorunumu::secimKur(const Konum &a0, const Konum &b0) {
  Konum a = a0, b = b0;
  if (b.sayfa < a.sayfa)
    std::swap(a, b);
  auto yakin = [this](int sayfa, QPointF q) -> std::optional<QPointF> {
    const QList<QPolygonF> &k = karakterler(sayfa);
    std::optional<QPointF> en;
    double mesafe = 0;
    for (const QPolygonF &c : k) {
      const QRectF r = c.boundingRect();
      const double dx = std::max({r.left() - q.x(), 0.0, q.x() - r.right()});
      const double dy = std::max({r.top() - q.y(), 0.0, q.y() - r.bottom()});
      const double m = dx * dx + dy * dy;
      if (!en || m < mesafe) {
        en = r.center();
        mesafe = m;
      }
    }
    return en;
  };
  auto sayfaSecimi = [&](int sayfa, std::optional<QPointF> bas, std::optional<QPointF> son) -> QPdfSelection {
    const QList<QPolygonF> &k = karakterler(sayfa);
    if (k.isEmpty())
      return belge_->getSelectionAtIndex(sayfa, 0, 0);
    const QPointF p1 = bas ? *bas : k.front().boundingRect().center();
    const QPointF p2 = son ? *son : k.back().boundingRect().center();
    QPdfSelection s = belge_->getSelection(sayfa, p1, p2);
    if (!s.text().isEmpty())
      return s;
    // A point between letters: the nearest letters stand for it.
    const std::optional<QPointF> y1 = yakin(sayfa, p1), y2 = yakin(sayfa, p2);
    if (y1 && y2 && *y1 != *y2)
      return belge_->getSelection(sayfa, *y1, *y2);
    return s;
  };
  std::vector<MetinAraligi> yeni;
  for (int i = a.sayfa; i <= b.sayfa; ++i) {
    std::optional<QPointF> bas, son;
    if (i == a.sayfa)
      bas = a.nokta;
    if (i == b.sayfa)
      son = b.nokta;
    // Pages between the two ends are whole.
    const QPdfSelection s = (i != a.sayfa && i != b.sayfa) ? belge_->getAllText(i) : sayfaSecimi(i, bas, son);
    if (auto r = _aralik(i, s, sayfalar_[std::size_t(i)]))
      yeni.push_back(std::move(*r));
  }
  const bool onceVardi = !secim_.empty();
  secim_ = std::move(yeni);
  tumu_ = false;
  viewport()->update();
  if (onceVardi != !secim_.empty() || !secim_.empty())
    emit secimDegisti(!secim_.empty());
}

void PdfSayfaGorunumu::sec(QPointF bas, QPointF son) {
  if (!duzen_.empty())
    secimKur(konum(bas), konum(son));
}

void PdfSayfaGorunumu::tumunuSec() {
  std::vector<MetinAraligi> yeni;
  for (int i = 0; i < sayfaSayisi(); ++i) {
    if (auto r = _aralik(i, belge_->getAllText(i), sayfalar_[std::size_t(i)]))
      yeni.push_back(std::move(*r));
  }
  secim_ = std::move(yeni);
  tumu_ = !secim_.empty();
  viewport()->update();
  emit secimDegisti(!secim_.empty());
}

void PdfSayfaGorunumu::secimiKaldir() {
  if (secim_.empty())
    return;
  secim_.clear();
  tumu_ = false;
  viewport()->update();
  emit secimDegisti(false);
}

QString PdfSayfaGorunumu::seciliMetin() const {
  QStringList parcalar;
  for (const MetinAraligi &a : secim_)
    parcalar << a.metin;
  return parcalar.join(u'\n');
}

void PdfSayfaGorunumu::kopyala() const {
  if (secimVar() && kopyalamaIzinli())
    QGuiApplication::clipboard()->setText(seciliMetin());
}

// ---- Input ----

void PdfSayfaGorunumu::dokunusBaslat(QPointF nokta) {
  bas_ = nokta;
  suruklendi_ = false;
  secimBas_.reset();
  if (!duzen_.empty())
    secimBas_ = konum(nokta);
}

void PdfSayfaGorunumu::surukle(QPointF nokta) {
  if (!bas_ || !secimBas_)
    return;
  if (!suruklendi_ && (nokta - *bas_).manhattanLength() < QApplication::startDragDistance())
    return;
  suruklendi_ = true;
  secimKur(*secimBas_, konum(nokta));
}

void PdfSayfaGorunumu::dokunusBitir() {
  const bool basili = bas_.has_value();
  bas_.reset();
  if (!basili || suruklendi_)
    return;
  // A click clears a selection; with none it is the page's, once no second one follows.
  if (secimVar()) {
    secimiKaldir();
    return;
  }
  tik_ = saat().zamanlayiciYap();
  QPointer<PdfSayfaGorunumu> ben(this);
  tik_->baslat(QApplication::styleHints()->mouseDoubleClickInterval(), false, [ben] {
    if (ben)
      emit ben->dokunuldu();
  });
}

void PdfSayfaGorunumu::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::RightButton) {
    emit baglamMenusuIstendi(olay->globalPosition().toPoint());
    olay->accept();
    return;
  }
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  dokunusBaslat(olay->position());
  olay->accept();
}

void PdfSayfaGorunumu::mouseMoveEvent(QMouseEvent *olay) {
  if (olay->buttons() & Qt::LeftButton)
    surukle(olay->position());
}

void PdfSayfaGorunumu::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::LeftButton)
    dokunusBitir();
}

void PdfSayfaGorunumu::mouseDoubleClickEvent(QMouseEvent *olay) {
  tik_.reset();
  bas_.reset();
  olay->accept();
}

void PdfSayfaGorunumu::wheelEvent(QWheelEvent *olay) {
  if (olay->modifiers() & Qt::ControlModifier) {
    const int d = olay->angleDelta().y();
    zoomAyarla(zoom_ * std::pow(1.0015, d), olay->position());
    olay->accept();
    return;
  }
  // Unzoomed, a sideways scroll belongs to the viewer's pages.
  const QPoint a = olay->angleDelta();
  if (zoom_ <= 1.001 && std::abs(a.x()) > std::abs(a.y())) {
    olay->ignore();
    return;
  }
  QAbstractScrollArea::wheelEvent(olay);
}

bool PdfSayfaGorunumu::viewportEvent(QEvent *olay) {
  switch (olay->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel: {
    auto *t = static_cast<QTouchEvent *>(olay);
    QList<QPointF> basili;
    for (const QEventPoint &n : t->points())
      if (n.state() != QEventPoint::Released)
        basili << n.position();
    if (olay->type() == QEvent::TouchBegin)
      sikistiriyor_ = false;
    if (basili.size() >= 2) {
      // A pinch zooms at the middle of the fingers; the drag it began is dropped.
      const double aralik = QLineF(basili[0], basili[1]).length();
      if (sikistiriyor_ && dokunAralik_ > 1 && aralik > 1)
        zoomAyarla(zoom_ * aralik / dokunAralik_, (basili[0] + basili[1]) / 2);
      sikistiriyor_ = true;
      dokunAralik_ = aralik;
      bas_.reset();
    } else if (!sikistiriyor_ && basili.size() == 1) {
      if (olay->type() == QEvent::TouchBegin)
        dokunusBaslat(basili.front());
      else
        surukle(basili.front());
    }
    if (olay->type() == QEvent::TouchEnd && !sikistiriyor_)
      dokunusBitir();
    if (olay->type() == QEvent::TouchEnd || olay->type() == QEvent::TouchCancel)
      bas_.reset();
    olay->accept();
    return true;
  }
  case QEvent::NativeGesture: {
    auto *g = static_cast<QNativeGestureEvent *>(olay);
    if (g->gestureType() == Qt::ZoomNativeGesture) {
      zoomAyarla(zoom_ * (1 + g->value()), g->position());
      return true;
    }
    break;
  }
  default:
    break;
  }
  return QAbstractScrollArea::viewportEvent(olay);
}

} // namespace kavilo
