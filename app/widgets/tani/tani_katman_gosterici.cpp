/*
 * Lets a person press a spot in the running window and read which widget lies there. The layer
 * covers the content and takes the presses; dokunuldu lets the hit test look through it, keeps the
 * resulting analysis for the highlight and opens a sheet that shows the names, the chain of
 * ancestors and, on demand, the subtree. The pressed point and the stored rectangle are in window
 * coordinates and are converted where they are used. While a sheet exists the layer ignores the
 * mouse; the sheet's destruction makes it take presses again.
 */
#include "widgets/tani/tani_katman_gosterici.h"

#include "servisler/log/tani_debug_yardimcisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace Qt::StringLiterals;

namespace kavilo {

// ---- Names

namespace tani {

namespace {

// The class name without this program's namespace, as the meta object holds it.
QLatin1StringView _sinifAdi(const QObject *o) {
  QLatin1StringView ad(o->metaObject()->className());
  // The longer prefix comes first: "kavilo::" also matches the start of the longer one and would
  // leave "(anonymous namespace)::" in the name. The view points into the meta object's own
  // string, so nothing is copied.
  for (QLatin1StringView onek : {"kavilo::(anonymous namespace)::"_L1, "kavilo::"_L1})
    if (ad.startsWith(onek))
      return ad.sliced(onek.size());
  return ad;
}

// The core of a name: up to its "-[" object name and a template's '<', trimmed.
QStringView _cekirdek(QStringView s) {
  if (const qsizetype i = s.indexOf(QLatin1StringView("-[")); i >= 0)
    s.truncate(i);
  if (const qsizetype i = s.indexOf(u'<'); i >= 0)
    s.truncate(i);
  return s.trimmed();
}

// The same of a bare class name, which holds no object name.
QLatin1StringView _sinifCekirdegi(QLatin1StringView s) {
  if (const void *p = std::memchr(s.data(), '<', size_t(s.size())))
    s.truncate(static_cast<const char *>(p) - s.data());
  return s.trimmed();
}

// A name as the inspector shows it: the class name, then "-[" object name "]" when set.
QString _ad(QLatin1StringView sinif, const QString &nesne) {
  if (nesne.isEmpty())
    return QString(sinif);
  QString ad;
  ad.reserve(sinif.size() + nesne.size() + 3);
  ad.append(sinif).append("-["_L1).append(nesne).append(u']');
  return ad;
}

// Qt's generic building blocks: containers, frames, plain text, scrolling, splitting.
constexpr QLatin1StringView kGenel[] = {
    "QWidget"_L1,       "QFrame"_L1,      "QLabel"_L1,          "QStackedWidget"_L1, "QScrollArea"_L1,
    "QAbstractScrollArea"_L1, "QSplitter"_L1, "QSplitterHandle"_L1, "QScrollBar"_L1, "QSizeGrip"_L1,
    "QFocusFrame"_L1,   "QRubberBand"_L1, "QStackedLayout"_L1,  "QSpacerItem"_L1,    "QMainWindow"_L1,
    "QWidgetWindow"_L1, "QOpenGLWidget"_L1,
};

// Only the whole name counts, so a class derived from QLabel with a name of its own is not
// generic. The template takes a QString or a Latin-1 view without converting either.
template <typename Metin> bool _genelMi(Metin cekirdek) {
  return std::any_of(std::begin(kGenel), std::end(kGenel), [&](QLatin1StringView g) { return cekirdek == g; });
}

} // namespace

QString ogeAdi(const QObject *o) { return _ad(_sinifAdi(o), o->objectName()); }

QString cekirdekAd(const QString &ad) { return _cekirdek(QStringView(ad)).toString(); }

bool genelMi(const QString &cekirdek) { return _genelMi(cekirdek); }

namespace {

// Short names a person reads for some of this program's widgets, by core name.
struct KisaAdSatiri {
  QLatin1StringView cekirdek;
  const char16_t *ad;
};
// Rows match on the whole core name, so "SakinFab" does not catch "SakinFabMenu" and their order
// does not matter.
constexpr KisaAdSatiri kKisaAdlar[] = {
    {"SakinFabMenu"_L1, u"Fab Menü Butonu (sağ altta, ana açma/kapama düğmesi)"},
    {"SakinFab"_L1, u"Fab Menü İçindeki Tekil Aksiyon Butonu"},
    {"KlasorKarti"_L1, u"Klasör Kartı"},
    {"OnboardingBaslik"_L1, u"Kurulum Ekranı Üst Marka Başlığı (ikon + KAVILO)"},
    {"SolMenuRail"_L1, u"Sol Menü (Rail) Paneli"},
    {"HapButon"_L1, u"Üst Bar İkon Hapı (arama/tema/yenile)"},
    {"RailProfilButon"_L1, u"Üst Bar Profil/Menü Açma Butonu"},
    {"CihazSecimDialog"_L1, u"Kurulum \"Bu Cihaz Hangisi?\" Dialoğu"},
};

template <typename Metin> std::optional<QString> _kisaAd(Metin cekirdek) {
  for (const KisaAdSatiri &s : kKisaAdlar)
    if (cekirdek == s.cekirdek)
      return QString::fromUtf16(s.ad);
  return std::nullopt;
}

} // namespace

std::optional<QString> kisaAd(const QString &cekirdek) { return _kisaAd(cekirdek); }

namespace {

// Windows parented to a widget, such as dialogs, are not part of its area and are left out.
// isHidden() asks about the widget itself, not its ancestors, so children of a parent that is off
// screen still count.
QList<const QWidget *> _cocuklar(const QWidget *w) {
  QList<const QWidget *> l;
  for (const QObject *c : w->children())
    if (c->isWidgetType() && !static_cast<const QWidget *>(c)->isWindow() &&
        !static_cast<const QWidget *>(c)->isHidden())
      l << static_cast<const QWidget *>(c);
  return l;
}

// Writes one line per widget, parents before children, two spaces deeper per level. Once the line
// limit is reached the walk still goes on, only to count in `atlanan` the lines left out, so the
// closing note can give their number.
void _yaz(const QWidget *w, int d, QStringList &satirlar, qsizetype &atlanan) {
  if (satirlar.size() >= kAltAgacEnFazlaSatir) {
    ++atlanan;
  } else {
    satirlar << QString(2 * d, u' ') + ogeAdi(w);
  }
  if (d >= kAltAgacDerinlik) {
    if (satirlar.size() >= kAltAgacEnFazlaSatir)
      ++atlanan;
    else
      satirlar << QString(2 * (d + 1), u' ') + u"…"_s;
    return;
  }
  for (const QWidget *c : _cocuklar(w))
    _yaz(c, d + 1, satirlar, atlanan);
}

} // namespace

QString altAgacYaz(const QWidget *baslangic) {
  QStringList satirlar;
  qsizetype atlanan = 0;
  _yaz(baslangic, 0, satirlar, atlanan);
  QString s = satirlar.join(u'\n') + u'\n';
  if (atlanan > 0)
    s += u"… (+"_s + QString::number(atlanan) + u" satır)\n"_s;
  return s;
}

std::optional<KatmanAnalizi> analizEt(QWidget *kok, QPoint pencereKonumu) {
  if (!kok || !kok->isVisible())
    return std::nullopt;
  const QPoint yerel = kok->mapFrom(kok->window(), pencereKonumu);
  if (!kok->rect().contains(yerel))
    return std::nullopt;
  // childAt() skips widgets that are transparent for the mouse, which is how dokunuldu keeps the
  // layer out of the result. It gives null where no child lies, and then the root itself is the
  // hit.
  QWidget *hedef = kok->childAt(yerel);
  if (!hedef)
    hedef = kok;
  // The chain, tapped … content root, with each one's class name and its core (a class
  // name holds no "-[", so its core needs no search for it).
  struct Halka {
    const QWidget *w;
    QLatin1StringView sinif, cekirdek;
  };
  QVarLengthArray<Halka, 16> zincir;
  // The hit is the root or one of its descendants, so the chain holds at least one link and ends
  // at the root; front() below relies on that.
  for (const QWidget *w = hedef; w; w = w->parentWidget()) {
    const QLatin1StringView sinif = _sinifAdi(w);
    zincir.append({w, sinif, _sinifCekirdegi(sinif)});
    if (w == kok)
      break;
  }
  KatmanAnalizi a;
  a.ataZinciri.reserve(zincir.size());
  for (const Halka &h : zincir)
    a.ataZinciri << _ad(h.sinif, h.w->objectName());
  a.dokunulan = a.ataZinciri.front();
  a.dikdortgen = QRect(hedef->mapTo(hedef->window(), QPoint(0, 0)), hedef->size());
  // The nearest link that is not a generic Qt class gives the telling name. For a QLabel in a
  // QFrame in a KlasorKarti, `dokunulan` is the QLabel, `ozelIsim` the KlasorKarti and `kisaAd`
  // "Klasör Kartı". When every link is generic, the pressed widget's own name is used.
  const auto ozel = std::find_if(zincir.begin(), zincir.end(), [](const Halka &h) { return !_genelMi(h.cekirdek); });
  a.ozelIsim = ozel == zincir.end() ? a.dokunulan : a.ataZinciri[ozel - zincir.begin()];
  a.kisaAd = _kisaAd(ozel == zincir.end() ? zincir.front().cekirdek : ozel->cekirdek);
  for (const Halka &h : zincir)
    if (h.cekirdek.endsWith("Ekrani"_L1) || h.cekirdek.endsWith("Sayfasi"_L1)) {
      a.ekranAdi = QString(h.cekirdek);
      break;
    }
  // The subtree starts six levels above the pressed widget, or at the root when the chain is too
  // short for that, so the text shows the surroundings without always covering the whole content.
  a.altAgacKoku = const_cast<QWidget *>(zincir.size() > 6 ? zincir[6].w : kok);
  return a;
}

} // namespace tani

QString KatmanAnalizi::kisaMetin() const {
  QString s = u"Özel isim: "_s + ozelIsim + u'\n';
  if (kisaAd)
    s += u"Kısa ad: "_s + *kisaAd + u'\n';
  s += u"Dokunulan: "_s + dokunulan + u'\n';
  if (ekranAdi)
    s += u"Ekran: "_s + *ekranAdi + u'\n';
  return s;
}

// The tree is walked on the first call and the text kept, so it shows the widgets as they stood
// then, not at the time of the press. A null root gives an empty text, which is kept as well.
QString KatmanAnalizi::altAgac() const {
  if (!altAgac_)
    altAgac_ = altAgacKoku ? tani::altAgacYaz(altAgacKoku) : QString();
  return *altAgac_;
}

QString KatmanAnalizi::tamMetin() const {
  return kisaMetin() + u"\nAta zinciri (dokunulandan köke):\n"_s + ataZinciri.join(u" ← "_s) +
         u"\n\nAlt ağaç (çocuk/torunlar dahil):\n"_s + altAgac() + u'\n';
}

// ---- The layer

TaniKatmanGosterici::TaniKatmanGosterici(QWidget *icerik, QWidget *ust) : QWidget(ust), icerik_(icerik) {
  setObjectName(u"TaniKatmanGosterici"_s);
  kapat_ = new QToolButton(this);
  kapat_->setObjectName(u"katmanKapat"_s);
  kapat_->setText(u"✕"_s);
  kapat_->setFixedSize(36, 36);
  kapat_->setStyleSheet(u"QToolButton{background:rgba(20,20,24,220);color:white;border-radius:18px;font-size:16px;}"_s);
  connect(kapat_, &QToolButton::clicked, this, [] { TaniDebugYardimcisi::katmanModuAktif().ayarla(false); });
}

// The sheet is a child of the window, not of the layer, so it would outlive the layer unless
// deleted here.
TaniKatmanGosterici::~TaniKatmanGosterici() {
  if (sayfa_)
    sayfa_->deleteLater();
}

void TaniKatmanGosterici::hideEvent(QHideEvent *olay) {
  QWidget::hideEvent(olay);
  // The inspector went (switched off, or the lock hid the area): its sheet goes too.
  if (sayfa_)
    sayfa_->close();
}

void TaniKatmanGosterici::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  kapat_->move(width() - kapat_->width() - 8, 8);
}

void TaniKatmanGosterici::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x8E, 0x24, 0xAA, 200), 3));
  // The 3 px pen is centred on the rectangle's edge, so an inset of half its width keeps the whole
  // border inside the widget.
  p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  // sayfaKapandi leaves `analiz_` as it is, so the last hit stays marked after its sheet has
  // closed.
  if (analiz_ && analiz_->dikdortgen) {
    const QRect r(mapFrom(window(), analiz_->dikdortgen->topLeft()), analiz_->dikdortgen->size());
    p.setPen(QPen(QColor(0xFF, 0x98, 0x00), 2));
    p.setBrush(QColor(0xFF, 0x98, 0x00, 50));
    p.drawRect(r);
  }
}

void TaniKatmanGosterici::mousePressEvent(QMouseEvent *olay) {
  olay->accept(); // nothing reaches the application below
  if (sayfa_)
    return;
  dokunuldu(mapTo(window(), olay->position().toPoint()));
}

void TaniKatmanGosterici::dokunuldu(QPoint pencereKonumu) {
  if (sayfa_)
    return;
  // The layer and the recording button beside it lie over the content: the hit test
  // looks through them.
  QList<QPair<QWidget *, bool>> gecirgen;
  if (QWidget *ust = parentWidget())
    for (QObject *c : ust->children())
      if (auto *w = qobject_cast<QWidget *>(c); w && (w == this || w->objectName() == u"TaniKayitFab"_s)) {
        // The old flag is kept with each widget, as one of them may have been transparent already.
        gecirgen.append({w, w->testAttribute(Qt::WA_TransparentForMouseEvents)});
        w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
      }
  std::optional<KatmanAnalizi> a = tani::analizEt(icerik_, pencereKonumu);
  // Put back before the early return below, or a press outside the content would leave the layer
  // deaf to the mouse.
  for (const auto &[w, eski] : gecirgen)
    w->setAttribute(Qt::WA_TransparentForMouseEvents, eski);
  if (!a)
    return;
  analiz_ = std::move(a);
  update();
  // The sheet hangs on the window because a widget transparent for the mouse passes that on to its
  // children: inside the layer the sheet would get no presses.
  sayfa_ = new KatmanSonucSayfasi(*analiz_, window());
  // While the sheet is open, presses pass to it.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  connect(sayfa_, &QObject::destroyed, this, &TaniKatmanGosterici::sayfaKapandi);
}

void TaniKatmanGosterici::sayfaKapandi() { setAttribute(Qt::WA_TransparentForMouseEvents, false); }

// ---- The result sheet

KatmanSonucSayfasi::KatmanSonucSayfasi(const KatmanAnalizi &a, QWidget *pencere) : QWidget(pencere), a_(a) {
  setObjectName(u"KatmanSonucSayfasi"_s);
  setAttribute(Qt::WA_DeleteOnClose);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(16, 18, 16, 12);
  auto *ust = new QHBoxLayout;
  auto *basliklar = new QVBoxLayout;
  baslik_ = new QLabel(this);
  baslik_->setTextFormat(Qt::PlainText);
  QFont bf = baslik_->font();
  bf.setBold(true);
  bf.setPixelSize(16);
  baslik_->setFont(bf);
  baslik_->setText(baslik());
  // Ignored lets the title be narrower than its text, so a long class name does not widen the
  // sheet.
  baslik_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  basliklar->addWidget(baslik_);
  altBaslik_ = new QLabel(altBaslik(), this);
  altBaslik_->setTextFormat(Qt::PlainText);
  QFont kf = altBaslik_->font();
  kf.setPixelSize(11);
  altBaslik_->setFont(kf);
  altBaslik_->setWordWrap(true);
  basliklar->addWidget(altBaslik_);
  ust->addLayout(basliklar, 1);
  const auto dugmeEkle = [&](const QString &ad, const QString &metin, const QString &ipucu, auto f) {
    auto *b = new QToolButton(this);
    b->setObjectName(ad);
    b->setText(metin);
    b->setToolTip(ipucu);
    b->setAutoRaise(true);
    b->setFixedSize(36, 36);
    connect(b, &QToolButton::clicked, this, f);
    ust->addWidget(b);
  };
  dugmeEkle(u"kisaKopyala"_s, u"⧉"_s, u"Yalnızca üst özeti kopyala"_s, [this] {
    QGuiApplication::clipboard()->setText(a_.kisaMetin());
    KisaBildirim::goster(parentWidget(), u"Kısa özet panoya kopyalandı"_s);
  });
  dugmeEkle(u"tamKopyala"_s, u"⎘"_s, u"Tamamını (ata zinciri + alt ağaç) kopyala"_s, [this] {
    QGuiApplication::clipboard()->setText(a_.tamMetin());
    KisaBildirim::goster(parentWidget(), u"Tamamı panoya kopyalandı"_s);
  });
  dugmeEkle(u"kapat"_s, u"✕"_s, u"Kapat"_s, [this] { close(); });
  v->addLayout(ust);

  auto *alan = new QScrollArea(this);
  alan->setWidgetResizable(true);
  alan->setFrameShape(QFrame::NoFrame);
  auto *govde = new QWidget(alan);
  auto *g = new QVBoxLayout(govde);
  g->setContentsMargins(0, 8, 0, 8);
  auto *zBaslik = new QLabel(u"ATA ZİNCİRİ (dokunulandan köke)"_s, govde);
  QFont hf = zBaslik->font();
  hf.setBold(true);
  hf.setPixelSize(11);
  zBaslik->setFont(hf);
  g->addWidget(zBaslik);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  for (qsizetype i = 0; i < a_.ataZinciri.size(); ++i) {
    auto *l = new QLabel(govde);
    l->setTextFormat(Qt::PlainText);
    l->setFont(mono);
    l->setText(i == 0 ? u"→ "_s + a_.ataZinciri[i] : a_.ataZinciri[i]);
    // Each link is indented 10 px more than the one before, up to 120 px: the fourth sits at 30
    // px, the thirteenth and later ones at 120 px.
    l->setContentsMargins(int(std::min<qsizetype>(10 * i, 120)), 0, 0, 0);
    if (i == 0) {
      QFont f = mono;
      f.setBold(true);
      l->setFont(f);
      l->setStyleSheet(u"color:palette(highlight);"_s);
    }
    g->addWidget(l);
  }
  auto *detay = new QPushButton(u"Detay göster (alt ağaç)"_s, govde);
  detay->setObjectName(u"detayGoster"_s);
  connect(detay, &QPushButton::clicked, this, [this] { altAgaciGoster(true); });
  detayDugmesi_ = detay;
  g->addWidget(detay, 0, Qt::AlignLeft);
  altAgacKutusu_ = new QWidget(govde);
  auto *ak = new QVBoxLayout(altAgacKutusu_);
  ak->setContentsMargins(0, 0, 0, 0);
  auto *abs = new QHBoxLayout;
  auto *aBaslik = new QLabel(u"ALT AĞAÇ (çocuk/torunlar dahil)"_s, altAgacKutusu_);
  aBaslik->setFont(hf);
  abs->addWidget(aBaslik, 1);
  auto *gizle = new QPushButton(u"Gizle"_s, altAgacKutusu_);
  gizle->setObjectName(u"gizle"_s);
  connect(gizle, &QPushButton::clicked, this, [this] { altAgaciGoster(false); });
  abs->addWidget(gizle);
  ak->addLayout(abs);
  altAgac_ = new QPlainTextEdit(altAgacKutusu_);
  altAgac_->setReadOnly(true);
  altAgac_->setFont(mono);
  altAgac_->setMinimumHeight(200);
  ak->addWidget(altAgac_);
  altAgacKutusu_->hide();
  g->addWidget(altAgacKutusu_);
  g->addStretch(1);
  alan->setWidget(govde);
  v->addWidget(alan, 1);

  pencere->installEventFilter(this);
  yerlestir();
  show();
  raise();
}

QString KatmanSonucSayfasi::baslik() const { return a_.kisaAd ? *a_.kisaAd : a_.ozelIsim; }

// Leaves out what the title already says. When the title is a short name, the class follows here;
// a pressed widget that is itself the named one is not repeated.
QString KatmanSonucSayfasi::altBaslik() const {
  QStringList p;
  if (a_.kisaAd)
    p << u"Sınıf: "_s + a_.ozelIsim;
  if (a_.ekranAdi)
    p << u"Ekran: "_s + *a_.ekranAdi;
  if (a_.dokunulan != a_.ozelIsim)
    p << u"Dokunulan: "_s + a_.dokunulan;
  return p.join(u"  ·  "_s);
}

QToolButton *KatmanSonucSayfasi::dugme(const QString &ad) const { return findChild<QToolButton *>(ad); }

// The text is fetched while the box is still empty, so opening the sheet does not walk the tree by
// itself. Of the details button and the box, one is shown at a time.
void KatmanSonucSayfasi::altAgaciGoster(bool goster) {
  if (goster && altAgac_->document()->isEmpty())
    altAgac_->setPlainText(a_.altAgac());
  altAgacKutusu_->setVisible(goster);
  detayDugmesi_->setVisible(!goster);
}

// The bounds keep the sheet between 30 % and 95 % of the parent's height, so its top edge stays
// within reach of the pointer.
void KatmanSonucSayfasi::oranAyarla(qreal oran) {
  oran_ = std::clamp(oran, 0.3, 0.95);
  yerlestir();
}

void KatmanSonucSayfasi::yerlestir() {
  const QWidget *p = parentWidget();
  const int h = int(p->height() * oran_);
  setGeometry(0, p->height() - h, p->width(), h);
}

bool KatmanSonucSayfasi::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == parent() && olay->type() == QEvent::Resize)
    yerlestir();
  return QWidget::eventFilter(nesne, olay);
}

// Dragging the top edge (its first 18 px) sizes the sheet.
void KatmanSonucSayfasi::mousePressEvent(QMouseEvent *olay) {
  // Cleared first, so a press below the top strip ends any earlier drag and the moves after it do
  // nothing.
  suruklemeY_.reset();
  if (olay->position().y() < 18)
    suruklemeY_ = olay->scenePosition().y();
  olay->accept();
}

void KatmanSonucSayfasi::mouseMoveEvent(QMouseEvent *olay) {
  if (!suruklemeY_ || !parentWidget())
    return;
  // The top edge moves while it is dragged, so the position is taken in the window, where it does
  // not shift with the sheet.
  const qreal y = olay->scenePosition().y();
  // Dragging up by 80 px in a parent 800 px high adds 0.1 to the ratio.
  oranAyarla(oran_ + (*suruklemeY_ - y) / parentWidget()->height());
  suruklemeY_ = y;
}

void KatmanSonucSayfasi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::Window));
  // The shape reaches 16 px below the widget, so its lower corners are cut off and only the upper
  // ones look round.
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 16), 16, 16);
  QColor t = palette().color(QPalette::Text);
  t.setAlphaF(0.3);
  p.setBrush(t);
  p.drawRoundedRect(QRectF(width() / 2.0 - 18, 6, 36, 4), 2, 2);
}

} // namespace kavilo
