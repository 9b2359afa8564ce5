#pragma once

// The text tool's style strip under the editor's top bar: new box, selection mode, frame,
// bold, italic, underline, font, size, text colour and background colour. It holds no
// style of its own: it shows the values it is given and reports each choice. The font
// picker (`FontSecici`) is a frameless panel in the window with one tile per font; a press
// anywhere outside it closes it and still reaches what lies under it. UI thread.

#include "turev/duzenleme/metin_kutusu.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMenu;
class QToolButton;

namespace kavilo {

struct MetinSeritDegerleri {
  bool kalin = true, italik = false, altiCizili = false;
  QString aile = QStringLiteral("Playfair Display");
  double boyut = 32;
  QRgb metinRengi = 0xFF000000, zeminRengi = 0xFFFFFFFF;
  MetinKutuCerceveTipi cerceve = MetinKutuCerceveTipi::yok;
  bool secimModu = true, yerlestirmeModu = false;
  bool operator==(const MetinSeritDegerleri &) const = default;
};

namespace metin_serit {
// The colours of both colour menus, and the sizes of the size menu.
const QList<QRgb> &renkler();
const QList<double> &boyutlar();
// The size button's text: the size's whole-number part.
QString boyutMetni(double boyut);
} // namespace metin_serit

class MetinSerit final : public QWidget {
  Q_OBJECT
public:
  explicit MetinSerit(bool koyu, QWidget *ust = nullptr);
  void ayarla(const MetinSeritDegerleri &d);
  const MetinSeritDegerleri &degerler() const { return d_; }
  // The button of a label key ("cizim_yazi_tipi", …) (tests and the walk).
  QToolButton *dugme(const QString &anahtar) const;

signals:
  void kalinSecildi(bool);
  void italikSecildi(bool);
  void altiCiziliSecildi(bool);
  void yeniIstendi();
  void secimIstendi();
  void fontIstendi(QWidget *dugme);
  void boyutSecildi(double);
  void metinRengiSecildi(QRgb);
  void zeminRengiSecildi(QRgb);
  void cerceveSecildi(MetinKutuCerceveTipi);

private:
  QToolButton *ekle(const QString &anahtar);
  void menuAc(QToolButton *d, QMenu *m);
  void yenile();

  bool koyu_;
  MetinSeritDegerleri d_;
  QList<QToolButton *> dugmeler_;
};

class FontSecici final : public QFrame {
  Q_OBJECT
public:
  // Shown at once in `pencere`, under `dugme`; `gecerli` is the current family.
  FontSecici(QWidget *pencere, const QWidget *dugme, const QString &gecerli);
  ~FontSecici() override;
  QToolButton *karo(const QString &aile) const;

signals:
  void secildi(const QString &aile);
  void kapandi();

protected:
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void kapat();
  bool kapaniyor_ = false;
};

} // namespace kavilo
