#pragma once

// A QR code of a text: error correction level M, byte mode, a quiet zone of four modules,
// drawn with whole-pixel modules (the largest that fits) on white. Dimmed, it is drawn
// faded behind a light veil. UI thread only.

#include <QImage>
#include <QWidget>

namespace kavilo {

// The code's picture with `modulPiksel` pixels per module, quiet zone included; a null
// image when the text cannot be encoded.
QImage qrResmi(const QByteArray &metin, int modulPiksel);

class QrGorseli final : public QWidget {
  Q_OBJECT
public:
  explicit QrGorseli(QWidget *ust = nullptr);

  void metinAyarla(const QByteArray &metin);
  void solukAyarla(bool soluk);
  bool soluk() const { return soluk_; }
  // Modules across, quiet zone included (0 without a code).
  int modulSayisi() const { return resim_.width(); }

  QSize sizeHint() const override { return {264, 264}; }

protected:
  void paintEvent(QPaintEvent *olay) override;

private:
  QImage resim_; // one pixel per module
  bool soluk_ = false;
};

} // namespace kavilo
