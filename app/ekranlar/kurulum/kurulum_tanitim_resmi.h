#pragma once

// The picture of an introduction page of the setup, scaled to fit its space without
// cropping. While its page is the current one it is fully opaque and in place;
// otherwise it is at 15 % opacity and lower by 6 % of its height. A change can move
// over `kSureMs`: the opacity linearly, the shift with an ease-out cubic curve, from
// wherever the picture is. Without a picture (none is in this build) the space stays
// empty and the state still moves. Painted with an offset and an opacity of its own,
// no graphics effect. UI thread only.

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace kavilo {

class KurulumTanitimResmi final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSureMs = 650;
  static constexpr qreal kSolukOpaklik = 0.15;
  static constexpr qreal kKayma = 0.06;

  explicit KurulumTanitimResmi(bool gecerli, QWidget *ust = nullptr);

  void resimAyarla(const QPixmap &resim);
  bool resimVar() const { return !resim_.isNull(); }
  const QPixmap &resim() const { return resim_; }

  bool gecerli() const { return gecerli_; }
  // To the state of a current or another page, over `sureMs` (0: at once).
  void gecerliAyarla(bool gecerli, int sureMs);

  qreal opaklik() const { return opaklik_; }
  // The shift down, as a share of the height.
  qreal kayma() const { return kayma_; }
  // The running change (tests drive it by its current time); null before the first
  // animated change.
  QVariantAnimation *animasyon() const { return animasyon_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  bool gecerli_;
  qreal opaklik_;
  qreal kayma_;
  qreal basOpaklik_ = 1;
  qreal basKayma_ = 0;
  QPixmap resim_;
  QVariantAnimation *animasyon_ = nullptr;
};

} // namespace kavilo
