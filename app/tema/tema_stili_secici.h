#pragma once

// The card title position: two segments, titles below or above the content. Follows
// TemaServisi's value and changes it. UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

namespace kavilo {

// Two segments: titles below (false) and above (true) the card's content.
class TemaStiliSecici : public QWidget {
  Q_OBJECT
public:
  explicit TemaStiliSecici(QWidget *ebeveyn = nullptr);
  bool secili() const;
  // Where the segment of `ustte` stands.
  QRect bolumAlani(bool ustte) const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void changeEvent(QEvent *e) override;

private:
  Abonelik abonelik_;
  Abonelik dilAboneligi_;
};

} // namespace kavilo
