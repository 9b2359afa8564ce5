#pragma once

// A row of link tiles that scrolls sideways: each tile `genislik` wide and as high as the
// strip, 8 apart, in the order given. With `dokunuldu` set a tap on a tile runs it with
// that tile's link; without it the tiles take no input, so a press reaches the parent (a
// card that opens on a tap). UI thread only.

#include "veritabani/kayitlar.h"

#include <QScrollArea>

#include <functional>
#include <vector>

namespace kavilo {

class BaglantiKarosu;

class BaglantiSeridi : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int kAralik = 8;
  explicit BaglantiSeridi(int genislik, QWidget *ust = nullptr);
  ~BaglantiSeridi() override;

  void baglantilariAyarla(std::vector<Baglanti> baglantilar);
  const std::vector<BaglantiKarosu *> &karolar() const { return karolar_; }
  std::function<void(const Baglanti &)> dokunuldu;

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  void yerlestir();
  int genislik_;
  QWidget *icerik_;
  std::vector<BaglantiKarosu *> karolar_;
};

} // namespace kavilo
