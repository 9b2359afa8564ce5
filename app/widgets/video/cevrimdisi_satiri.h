#pragma once

// The offline-keeping row of a paired device's audio item, under the audio controls: a
// stateless view of what it is given.
// - A save running: a 16 px ring of stroke 2 showing its progress (turning while none is
//   known) and "ses_cevrimdisi_kaydet", followed by " · %N" when the progress is known;
//   the row takes no taps.
// - Kept offline: the filled offline icon (18) and "ses_cevrimdisi_kaldir" in #2E7D32.
// - Not kept: the outlined offline icon (18) and "ses_cevrimdisi_kaydet" in the
//   foreground at 85 %.
// Icon, 8 px, label (13, semi-bold), centred on the background, darker while pressed; a
// tap emits `tiklandi`. UI thread.

#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

namespace kavilo {

class CevrimdisiSatiri : public QWidget {
  Q_OBJECT
public:
  static constexpr int kYukseklik = 34;
  static constexpr QRgb kKayitliRengi = 0xFF2E7D32;

  explicit CevrimdisiSatiri(QWidget *ust = nullptr);

  // `ilerleme`: 0 … 1 (held to it), or none; read only while `kaydediliyor`.
  void ayarla(QColor arka, QColor on, bool kayitli, bool kaydediliyor, std::optional<double> ilerleme);

  QString etiket() const;
  QColor renk() const;
  bool kaydediliyor() const { return kaydediliyor_; }
  QSize sizeHint() const override { return {240, kYukseklik}; }

signals:
  void tiklandi();

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  QColor arka_ = Qt::black, on_ = Qt::white;
  bool kayitli_ = false, kaydediliyor_ = false, basili_ = false;
  std::optional<double> ilerleme_;
  int aci_ = 0;
  QTimer *donus_;
};

} // namespace kavilo
