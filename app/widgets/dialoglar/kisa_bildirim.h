#pragma once

// The snack bar: a short message at the foot of a widget that goes away by itself.
// One at a time per widget: a new message replaces the one shown. UI thread only.

#include <QLabel>
#include <QPointer>

namespace kavilo {

class KisaBildirim final : public QLabel {
  Q_OBJECT
public:
  static constexpr int kSureMs = 4000;

  // Shows `metin` over the lower edge of `ust` for `sureMs`.
  static KisaBildirim *goster(QWidget *ust, const QString &metin, int sureMs = kSureMs);
  // The message shown over `ust`, or null.
  static KisaBildirim *gorunen(const QWidget *ust);

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  explicit KisaBildirim(QWidget *ust);
  void yerlestir();
};

} // namespace kavilo
