#pragma once

// The controls the viewer shows while an audio item is open: a progress line with
// seeking (and the buffered part behind it), the volume button, previous, play or
// pause, next, stop, loop mode and shuffle. It holds no state of its own: every part
// follows a live value of the audio player service and changes with it. Two forms: a
// horizontal bar (times beside the progress line, a faint top border) and a vertical
// column. Previous, next and stop are the viewer's (it pages and closes); the other
// controls drive the player. UI thread only.

#include "cekirdek/akis.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QLabel;

namespace kavilo {

class SesSeviyesiPopupButonu;

// A playing time: MM:SS under one hour, HH:MM:SS from one hour, each field two digits
// (65 s is 01:05, 3725 s is 01:02:05). Negative times count as 0.
QString sur(qint64 ms);

class SesKontrolCubugu : public QWidget {
  Q_OBJECT
public:
  static constexpr int kYatayYukseklik = 92;
  static constexpr int kDikeyGenislik = 64;

  SesKontrolCubugu(QColor arkaPlanRengi, QColor onPlanRengi, bool dikey, QWidget *ust = nullptr);

  void renkAyarla(QColor arkaPlanRengi, QColor onPlanRengi);
  bool dikey() const { return dikey_; }

  // What the bar shows (tests and the screen's checks).
  qint64 ilerlemeDegeri() const;
  qint64 ilerlemeAzami() const;
  QString konumMetni() const;
  QString sureMetni() const;
  QWidget *ilerleme() const;
  SesSeviyesiPopupButonu *sesDugmesi() const { return ses_; }

signals:
  void durdurIstendi();
  void oncekiIstendi();
  void sonrakiIstendi();

protected:
  void paintEvent(QPaintEvent *olay) override;

private:
  class Ilerleme;
  class Dugme;

  void ilerlemeyiGuncelle();
  void dugmeleriGuncelle();

  bool dikey_;
  QColor arka_, on_;
  Ilerleme *ilerleme_ = nullptr;
  QLabel *konumYazisi_ = nullptr;
  QLabel *sureYazisi_ = nullptr;
  SesSeviyesiPopupButonu *ses_ = nullptr;
  Dugme *onceki_ = nullptr, *oynat_ = nullptr, *sonraki_ = nullptr, *durdur_ = nullptr, *tekrar_ = nullptr,
        *karistir_ = nullptr;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
