#pragma once

// One text box on the editor's canvas, a scene item in the picture's coordinates: its
// frame and text drawn exactly as the saved picture draws them, the selection border, the
// resize handles, the typing field (a centred text item) and the two small button bars
// under it (confirm and cancel while typing; edit and delete after a long press). Box and
// bars turn about the box's centre, as the saved picture does.
//
// The canvas routes pointers to it (`isabet`, `basildi`, `suruklendi`, `birakildi`) so that
// mouse and touch take one road. While a resize handle is held the box does not move; the
// body moves it. UI thread.

#include "turev/duzenleme/metin_kutusu.h"

#include <QElapsedTimer>
#include <QGraphicsObject>
#include <QTimer>

#include <optional>

class QGraphicsTextItem;

namespace kavilo {

class MetinKutuOgesi final : public QGraphicsObject {
  Q_OBJECT
public:
  struct Durum {
    bool secili = false;
    bool duzenleniyor = false;
    bool uzunBasili = false; // long-pressed and not the edited one
    bool tasinabilir = false;
    bool saltOkunur = false;
    double zoom = 1;
    bool operator==(const Durum &) const = default;
  };
  enum class Isabet {
    yok,
    kutu,
    onay,
    iptal,
    duzenle,
    sil
  };

  explicit MetinKutuOgesi(const DraggedTextBox &kutu, QGraphicsItem *ust = nullptr);
  ~MetinKutuOgesi() override;

  void ayarla(const DraggedTextBox &kutu, const Durum &durum);
  const DraggedTextBox &kutu() const { return kutu_; }
  const Durum &durum() const { return durum_; }
  // Moving and resizing are on: not read-only, not long-pressed, and editing or movable.
  bool hareketModu() const;

  // What a point of the canvas (the parent's coordinates) hits.
  Isabet isabet(QPointF yuzey) const;
  // A pointer went down / moved / came up (`iptal`: cancelled, no tap).
  void basildi(QPointF yuzey);
  void suruklendi(QPointF yuzey);
  void birakildi(bool iptal = false);
  // The handle held, if any (tests).
  std::optional<int> tutulanTutamak() const { return tutamak_; }
  // The centres of the buttons now shown under the box, in the parent's coordinates.
  QList<std::pair<Isabet, QPointF>> dugmeMerkezleri() const;
  // The typing field while editing (tests), else null.
  QGraphicsTextItem *metinAlani() const { return alan_; }

  QRectF boundingRect() const override;
  void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override;

  static constexpr int kUzunBasmaMs = 500;
  static constexpr double kDokunmaPayi = 10; // screen pixels

signals:
  void dokunuldu(const QString &id);
  void degisti(const DraggedTextBox &kutu);
  void uzunBasildi(const QString &id);
  void onaylandi();
  void iptalEdildi();
  void duzenleIstendi(const QString &id);
  void silIstendi(const QString &id);
  void jestBasladi();
  void jestBitti();

private:
  void yerlestir();
  void alaniKur();
  void alaniYerlestir();
  void metinDegisti();
  QPointF yerel(QPointF yuzey) const;
  struct Dugme {
    Isabet tur;
    QPointF merkez; // local
    double yaricap;
  };
  QList<Dugme> dugmeler() const;

  DraggedTextBox kutu_;
  Durum durum_;
  QGraphicsTextItem *alan_ = nullptr;
  bool alanGuncelleniyor_ = false;

  // the pointer held
  bool basili_ = false;
  Isabet basilan_ = Isabet::yok;
  std::optional<int> tutamak_;
  QPointF basNokta_, sonNokta_;
  bool kipirdadi_ = false;
  bool uzunBasmaOldu_ = false;
  QTimer uzunBasma_;
};

} // namespace kavilo
