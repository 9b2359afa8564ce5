#pragma once

// The cast pill: while a TV is chosen, a dark stadium that shows the preparation's spinner,
// an orange error icon after a failed send, or the connected-cast icon; the TV's name (or
// the preparation's percentage), play/pause with a video, and stand-by unless the stand-by
// card shows. A tap outside its buttons opens the TV menu. With no TV it takes no space.
// Its strip lays it centred across the top of a parent, 48 px high and 60 px down,
// letting every click outside the pill through. UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace kavilo {

class IlerlemeHalkasi;

class YayinHapi final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kEtiketGenisligi = 140;
  // `baglam`: where the TV menu opens (null: the pill itself); `menuAc` opens it there.
  YayinHapi(std::function<QWidget *()> baglam, std::function<void(QWidget *)> menuAc, QWidget *ust = nullptr);

  QLabel *etiket() const { return etiket_; }
  // The whole text the label elides.
  const QString &etiketMetni() const { return etiketMetni_; }
  QToolButton *oynatDugmesi() const { return oynat_; }
  QToolButton *bekletDugmesi() const { return beklet_; }
  IlerlemeHalkasi *halka() const { return halka_; }
  QLabel *simge() const { return simge_; }
  // Which icon shows: "yukleniyor", "hata" or "bagli".
  const QString &gosterge() const { return gosterge_; }
  void tazele();

signals:
  void boyutDegisti();

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  std::function<QWidget *()> baglam_;
  std::function<void(QWidget *)> menuAc_;
  IlerlemeHalkasi *halka_ = nullptr;
  QLabel *simge_ = nullptr;
  QLabel *etiket_ = nullptr;
  QWidget *bosluk_ = nullptr;
  QToolButton *oynat_ = nullptr;
  QToolButton *beklet_ = nullptr;
  QString etiketMetni_;
  QString gosterge_;
  Abonelik ilerlemeAboneligi_;
};

// The strip across `ust` that holds the pill; follows `ust`'s width and stays on top of
// its siblings when raised; masked to the pill, so clicks beside it reach what is below.
class YayinHapiSeridi final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kYukseklik = 48;
  static constexpr int kUstBosluk = 60;
  YayinHapiSeridi(std::function<QWidget *()> baglam, std::function<void(QWidget *)> menuAc, QWidget *ust);
  YayinHapi *hap() const { return hap_; }
  void yerlestir();

protected:
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  YayinHapi *hap_ = nullptr;
};

} // namespace kavilo
