#pragma once

// A text whose emoji are drawn without the text's shadows, so that a shadow under the
// letters does not blur the emoji.

#include "tema/sakin_yuzey.h"
#include "widgets/emoji_parcalari.h"

#include <QImage>
#include <QTextLayout>
#include <QWidget>

#include <optional>

namespace kavilo {

// Draws `metin` in the style given (absent: the theme's medium body style). With emoji
// the text is drawn as runs (`parcalar`): the plain runs carry the style's shadows,
// the emoji none. The maximum lines, the overflow (Qt::ElideNone cuts, any other mode
// ends the last line with an ellipsis) and the alignment apply to the whole text.
class EmojiGolgesizMetin : public QWidget {
  Q_OBJECT
public:
  EmojiGolgesizMetin(QString metin, std::optional<MetinStili> stil = std::nullopt,
                     std::optional<int> maksSatir = std::nullopt, std::optional<Qt::TextElideMode> tasma = std::nullopt,
                     std::optional<Qt::Alignment> hiza = std::nullopt, QWidget *ust = nullptr);

  const QString &metin() const { return metin_; }
  // The runs drawn: one plain run for a text without emoji.
  const QList<MetinParcasi> &cizilenParcalar() const { return parcalar_; }
  // The text as laid out at the current width (shortened when it overflows).
  QString gorunenMetin() const;
  MetinStili stil() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int genislik) const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void changeEvent(QEvent *e) override;

private:
  struct Dizilim {
    QString metin;
    QList<MetinParcasi> parcalar;
    std::unique_ptr<QTextLayout> duzen;
    qreal yukseklik = 0;
    qreal genislik = 0;
  };
  Dizilim diz(qreal genislik) const;

  QString metin_;
  std::optional<MetinStili> stil_;
  std::optional<int> maksSatir_;
  Qt::TextElideMode tasma_;
  Qt::Alignment hiza_;
  QList<MetinParcasi> parcalar_;
  // The blurred shadows of the plain runs, kept until the size or the style changes.
  mutable QImage golgeKatmani_;
  mutable QString golgeAnahtari_;
};

} // namespace kavilo
