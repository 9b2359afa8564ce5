/*
 * Lays link tiles side by side in a scroll area, reusing the tile widgets from one list of links
 * to the next. Setting a list trims or extends the tiles, rebinds their taps and lays them out; a
 * resize only lays them out again. Whether tiles take input is settled while the list is set, so
 * `dokunuldu` has to be assigned before that.
 */
#include "widgets/baglantilar/baglanti_seridi.h"

#include "widgets/baglantilar/baglanti_karosu.h"

#include <QScrollBar>

namespace kavilo {

BaglantiSeridi::BaglantiSeridi(int genislik, QWidget *ust)
    : QScrollArea(ust), genislik_(genislik), icerik_(new QWidget) {
  setObjectName(QStringLiteral("baglanti_seridi"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  viewport()->setAutoFillBackground(false);
  icerik_->setAutoFillBackground(false);
  setWidget(icerik_);
}

BaglantiSeridi::~BaglantiSeridi() = default;

void BaglantiSeridi::baglantilariAyarla(std::vector<Baglanti> baglantilar) {
  while (karolar_.size() > baglantilar.size()) {
    delete karolar_.back();
    karolar_.pop_back();
  }
  for (std::size_t i = 0; i < baglantilar.size(); ++i) {
    BaglantiKarosuSecenekleri s;
    s.baglanti = std::move(baglantilar[i]);
    BaglantiKarosu *k = nullptr;
    if (i < karolar_.size()) {
      k = karolar_[i];
      k->seceneklerAyarla(std::move(s));
    } else {
      k = new BaglantiKarosu(std::move(s), icerik_);
      k->show();
      karolar_.push_back(k);
    }
    k->setAttribute(Qt::WA_TransparentForMouseEvents, !dokunuldu);
    if (dokunuldu)
      k->onTap = [this, k] {
        // Checked again at the tap, as the handler may have been cleared since. The link is read
        // from the tile, which may have been given another one.
        if (dokunuldu)
          dokunuldu(k->secenekler().baglanti);
      };
    else
      k->onTap = {};
  }
  yerlestir();
}

void BaglantiSeridi::resizeEvent(QResizeEvent *e) {
  QScrollArea::resizeEvent(e);
  yerlestir();
}

void BaglantiSeridi::yerlestir() {
  const int h = std::max(1, viewport()->height());
  const int n = static_cast<int>(karolar_.size());
  for (int i = 0; i < n; ++i)
    karolar_[std::size_t(i)]->setGeometry(i * (genislik_ + kAralik), 0, genislik_, h);
  // n tiles have n - 1 gaps: three of width 100 make 316, and an empty list gives 0.
  icerik_->resize(std::max(0, n * genislik_ + std::max(0, n - 1) * kAralik), h);
}

} // namespace kavilo
