#pragma once

// A round avatar: the person's photo cropped to the circle, or their initials.

#include <QImage>
#include <QString>
#include <QWidget>

namespace kavilo {

namespace detail {
// Initials of a name: "?" for a blank name, the first two user-perceived characters
// of a single word, else the first character of the first and of the last word;
// upper-cased. Words are split at runs of (Unicode) white space.
QString basHarfleri(const QString &ad);
} // namespace detail

// A circle of the given diameter on the theme's highest surface-container colour with
// the calm-surface border. The photo is used when the path is not empty and the file
// exists and reads as an image when the avatar is built (decoded photos are kept, a few
// MB, while the file's size and modification time stay the same); it fills the circle,
// cropped to cover it. Otherwise the initials (`basHarfleri`) stand in the middle, bold, at 0.36 of
// the diameter, in the on-surface-variant colour.
class AvatarGorseli : public QWidget {
  Q_OBJECT
public:
  AvatarGorseli(QString fotoYolu, QString ad, qreal cap, QWidget *ust = nullptr);

  bool fotoVar() const { return !foto_.isNull(); }
  const QString &basHarfler() const { return basHarfler_; }
  qreal cap() const { return cap_; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void changeEvent(QEvent *e) override;

private:
  QImage foto_;
  QString basHarfler_;
  qreal cap_;
};

} // namespace kavilo
