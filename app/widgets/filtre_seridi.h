#pragma once

// A strip of named previews, one per entry (the collage's and the photo editor's filters
// and effects): a 64 × 64 preview of the photo seen through each entry's paint, framed in
// the primary colour for the selected one, its name under it. The strip keeps no
// selection: a tap reports the index and the caller sets `secili` again. UI thread.

#include "turev/duzenleme/renk_matrisi.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace kavilo {

// Covers an area with a picture (scaled by the larger ratio, centred) seen through `boya`.
struct OnizlemeBoyaci {
  QImage gorsel;
  std::optional<GorselBoya> boya;

  void paint(QPainter &p, const QRectF &alan) const;
  bool yenidenCizilmeli(const OnizlemeBoyaci &) const { return true; }
};

class FiltreSeridi final : public QWidget {
  Q_OBJECT
public:
  using BoyaUretici = std::function<std::optional<GorselBoya>(int)>;
  explicit FiltreSeridi(QWidget *ust = nullptr);

  // `gorsel` null: plain boxes. The previews are worked out once per call.
  void ayarla(const QImage &gorsel, const QStringList &adlar, BoyaUretici boyaUret, int secili);
  void seciliAyarla(int secili);

  int secili() const { return secili_; }
  int sayi() const { return adlar_.size(); }
  QStringList adlar() const { return adlar_; }
  // Entry i's widget (tests), or null.
  QWidget *girdi(int i) const;

signals:
  void secildi(int i);

private:
  QStringList adlar_;
  QList<QImage> onizlemeler_;
  int secili_ = -1;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *icerik_ = nullptr;
  QHBoxLayout *sira_ = nullptr;
  QList<QWidget *> girdiler_;
};

} // namespace kavilo
