#pragma once

// A one-line plain-text label for outside text (device and person names from peers): it
// keeps the whole text, turns line breaks into blanks and shows as much as its width
// holds, ending in "…". It takes the width its layout gives it rather than asking for the
// text's. UI thread only.

#include <QLabel>

namespace kavilo {

class SigdirilanEtiket final : public QLabel {
public:
  explicit SigdirilanEtiket(QWidget *ust = nullptr);

  void metinAyarla(const QString &metin);
  const QString &tamMetin() const { return tam_; }

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  void kisalt();
  QString tam_;
};

} // namespace kavilo
