/*
 * Keeps the full text apart from the shown one, and cuts it afresh on a new text or width.
 */
#include "widgets/cihazlar/sigdirilan_etiket.h"

#include <QResizeEvent>

#include <algorithm>

namespace kavilo {

SigdirilanEtiket::SigdirilanEtiket(QWidget *ust) : QLabel(ust) {
  setTextFormat(Qt::PlainText);
  // Ignored stops the text's length from widening the layout; the shown text follows the width
  // instead.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void SigdirilanEtiket::metinAyarla(const QString &metin) {
  tam_ = metin;
  tam_.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  setToolTip(QString());
  kisalt();
}

void SigdirilanEtiket::resizeEvent(QResizeEvent *e) {
  QLabel::resizeEvent(e);
  kisalt();
}

void SigdirilanEtiket::kisalt() { setText(fontMetrics().elidedText(tam_, Qt::ElideRight, std::max(40, width()))); }

} // namespace kavilo
