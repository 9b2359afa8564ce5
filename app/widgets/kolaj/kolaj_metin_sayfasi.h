#pragma once

// The collage's text page, carried by the bottom sheet: the text field (the layer's own
// style at a paper width of 26, on a dark field for light text and a light field for
// dark text), a chip per collage font drawn in that font, the twelve text colours, a
// colour picker for any other colour, and the add or save button, enabled only while the
// text has more than white space. UI thread only.

#include "turev/kolaj/kolaj_belgesi.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QPlainTextEdit;
class QPushButton;

namespace kavilo {

class RenkSecici;

struct KolajMetinSonucu {
  QString metin;
  QColor renk;
  QString yaziTipi;
  bool operator==(const KolajMetinSonucu &) const = default;
};

// The twelve text colours, in order.
const QList<QColor> &kolajMetinRenkleri();
// The field behind text of `renk`: #2A2E37 above a relative luminance of 0.6, else #F1F3F6.
QColor kolajMetinAlaniRengi(const QColor &renk);

class KolajMetinSayfasi final : public QWidget {
  Q_OBJECT
public:
  // `katman`: the layer edited, none for a new text.
  explicit KolajMetinSayfasi(std::optional<YaziKatmani> katman, QWidget *ust = nullptr);

  QPlainTextEdit *alan() const { return alan_; }
  QPushButton *dugme() const { return dugme_; }
  RenkSecici *renkSecici() const { return secici_; }
  QAbstractButton *fontCipi(const QString &ad) const;
  QAbstractButton *renkDairesi(int i) const;
  const QColor &renk() const { return renk_; }
  const QString &tip() const { return tip_; }
  QColor alanRengi() const { return kolajMetinAlaniRengi(renk_); }
  // The trimmed text, the colour and the font.
  KolajMetinSonucu sonuc() const;

signals:
  void onaylandi();

private:
  void yenile();
  void alaniBoyutla();

  bool yeni_ = true;
  QColor renk_ = Qt::white;
  QString tip_ = QStringLiteral("normal");
  QPlainTextEdit *alan_ = nullptr;
  QPushButton *dugme_ = nullptr;
  RenkSecici *secici_ = nullptr;
  QList<QAbstractButton *> cipler_;
  QList<QAbstractButton *> daireler_;
};

// Opens the text page for `katman` (none: a new text) in a bottom sheet that may take the
// window's height; the result, or none when the sheet is dismissed.
QCoro::Task<std::optional<KolajMetinSonucu>> metinDuzenleyici(QWidget *baglam, std::optional<YaziKatmani> katman);

} // namespace kavilo
