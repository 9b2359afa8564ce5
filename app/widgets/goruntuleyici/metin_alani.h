#pragma once

// A read-only plain-text view for long texts. A jump of the scroll bar of more than a
// screen is drawn off the UI thread: the lines it comes to are laid out and painted into
// a picture on a worker, exactly as the view itself would lay them out, and the view
// shows the last picture until that one is ready. Everything else (small steps, a
// selection, a resize) paints as Qt's own view does.

#include <QImage>
#include <QPlainTextEdit>
#include <QPointF>
#include <QTextOption>

#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class MetinAlani : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit MetinAlani(QWidget *ust = nullptr);
  ~MetinAlani() override;

  // The text of the document just set, as one string, and the position in it where each
  // block begins (the document's own block positions). With them a jump is drawn off the
  // UI thread; an empty `metin` turns that off.
  void arkaPlanCizimi(QString metin, std::vector<qsizetype> blokBaslari);
  // The last paint showed the worker's picture made for the view's present place.
  bool arkaPlanKaresiGosterildi() const { return gosterildi_; }

signals:
  // A picture made on the worker has reached the view (it repaints with it).
  void arkaPlanKaresiGeldi();

protected:
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent *olay) override;

public:
  // What a picture was made for: the view draws it only while all of these still hold.
  struct Anahtar {
    int ilkBlok = -1;
    QPointF ofset;
    QSize boyut;
    qreal olcek = 1;
    QRgb renk = 0;
    QString yazi;
    qreal genislik = 0;
    bool operator==(const Anahtar &) const = default;
  };

private:
  Anahtar simdikiAnahtar() const;
  bool kullanilabilir() const;
  void iste(const Anahtar &a);
  void basla();

  QString metin_;
  std::shared_ptr<const std::vector<qsizetype>> bloklar_;
  QImage kare_, yedek_;
  Anahtar kareAnahtari_;
  void bitti(QImage kare);

  // The picture in hand and its place; the place last asked for (being drawn or waiting);
  // the one being drawn now.
  std::optional<Anahtar> hedef_, istenen_, calisan_;
  bool gosterildi_ = false;
};

} // namespace kavilo
