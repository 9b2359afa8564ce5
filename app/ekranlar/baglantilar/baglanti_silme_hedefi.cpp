// The links screen's delete target (BaglantiSilmeHedefi): a round target that grows
// while a dragged link is over it, and takes only this program's dragged links that
// its owner accepts.
#include "ekranlar/baglantilar/baglantilar_ekrani.h"

#include "cekirdek/saat.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

// The step timer comes from the same clock object that hedefe() reads its time from, so ticks and
// elapsed time share one source.
BaglantiSilmeHedefi::BaglantiSilmeHedefi(QWidget *ust) : QWidget(ust), adim_(saat().zamanlayiciYap()) {
  setObjectName(u"baglanti_sil_hedefi"_s);
  setAcceptDrops(true);
  // The widget is fixed at the grown diameter plus 8, so growing only repaints and never moves the
  // surrounding layout.
  setFixedSize(kUstunde + 8, kUstunde + 8);
  setAttribute(Qt::WA_TranslucentBackground);
}

BaglantiSilmeHedefi::~BaglantiSilmeHedefi() = default;

// Starts the size change towards the state given. A repeated state returns at once, since
// restarting the clock would stretch a running change.
void BaglantiSilmeHedefi::hedefe(bool ustunde) {
  if (ustunde_ == ustunde)
    return;
  ustunde_ = ustunde;
  // Starting from the diameter now shown lets a change reversed halfway continue from there
  // without a jump.
  baslangicCap_ = cap_;
  baslangicMs_ = saat().simdiMs();
  // The diameter is computed from elapsed time, not added up per tick, so late ticks do not
  // lengthen the change: at half of kSureMs it is halfway.
  adim_->baslat(16, true, [this] {
    const double t = std::clamp(double(saat().simdiMs() - baslangicMs_) / kSureMs, 0.0, 1.0);
    const double hedef = ustunde_ ? kUstunde : kBos;
    cap_ = baslangicCap_ + (hedef - baslangicCap_) * t;
    update();
    if (t >= 1.0) {
      adim_->durdur();
      if (boyutOturdu)
        boyutOturdu();
    }
  });
}

void BaglantiSilmeHedefi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tm = widgets::tema();
  // Runs from 0 at kBos to 1 at kUstunde and drives colours and symbol alike; halfway the symbol
  // measures 35.
  const double oran = (cap_ - kBos) / double(kUstunde - kBos);
  const QColor zemin = widgets::yedekliRenk(tm.renkler.errorContainer, QColor(0xF9, 0xDE, 0xDC));
  const QColor vurgu = widgets::yedekliRenk(tm.renkler.error, QColor(0xB3, 0x26, 0x1E));
  auto karisim = [oran](const QColor &a, const QColor &b) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * oran),
                            float(a.greenF() + (b.greenF() - a.greenF()) * oran),
                            float(a.blueF() + (b.blueF() - a.blueF()) * oran));
  };
  QRectF daire(0, 0, cap_, cap_);
  daire.moveCenter(QRectF(rect()).center());
  p.setPen(Qt::NoPen);
  p.setBrush(karisim(zemin, vurgu));
  p.drawEllipse(daire);
  const double simge = 30 + 10 * oran;
  QRectF s(0, 0, simge, simge);
  s.moveCenter(daire.center());
  simgeCiz(p, Simge::sil, s, karisim(widgets::yedekliRenk(tm.renkler.onErrorContainer, vurgu),
                                     widgets::yedekliRenk(tm.renkler.onError, Qt::white)));
}

// Needs this program's format, a callback and a payload that parses fully as a number; the
// callback is asked last.
bool BaglantiSilmeHedefi::kabulEder(const QMimeData *veri) const {
  const QString tur = QString::fromLatin1(kBaglantiMime);
  if (!veri || !veri->hasFormat(tur) || !kabul)
    return false;
  bool tamam = false;
  const qint64 id = veri->data(tur).toLongLong(&tamam);
  return tamam && kabul(id);
}

void BaglantiSilmeHedefi::dragEnterEvent(QDragEnterEvent *e) {
  if (!kabulEder(e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  hedefe(true);
}

void BaglantiSilmeHedefi::dragLeaveEvent(QDragLeaveEvent *) { hedefe(false); }

// The payload is checked again, and the shrinking starts before the owner is told.
void BaglantiSilmeHedefi::dropEvent(QDropEvent *e) {
  if (!kabulEder(e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  hedefe(false);
  if (birakildi)
    birakildi();
}

} // namespace kavilo
