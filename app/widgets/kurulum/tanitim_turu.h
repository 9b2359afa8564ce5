#pragma once

// Guided tours: on the first use of a screen the window darkens, the screen's controls are
// highlighted one after another and a small card explains each. Every tour shows once per
// installation ("tanitim_goruldu_" + its name) until the tours are reset.
//
// Screens fill target slots by name (`hedefBagla`) with the control to highlight and start
// their tour with `goster`. A target that is not laid out on screen with a size is left
// out; a tour with none left records nothing. One tour at a time; while the app lock is on
// none starts, and a tour on screen hides under the lock until it opens. The overlay
// (`TurKatmani`) lies over the window's content: 0.82 black with a hole round the target
// (radius 18, 6 of space), the card beside it at most 360 wide, above the target when its
// centre is lower than 0.55 of the window's height. Enter, a click on the target or on the
// dark area goes on; Escape skips. UI thread.

#include "cekirdek/akis.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kavilo {

class TanitimTuru {
public:
  TanitimTuru() = delete;

  enum class Sekil { daire, yuvarlakDikdortgen };
  struct Giris {
    QString hedef;
    QString baslik; // default title
    QString metin;  // default text
  };

  static constexpr int kVarsayilanGecikmeMs = 900;

  // The slot of a target name (made on first request).
  static QPointer<QWidget> &hedef(const QString &ad);
  static void hedefBagla(const QString &ad, QWidget *w) { hedef(ad) = w; }

  // Titles and texts from "tur_<tour>_<target>_b" / "_a", else the entry's defaults.
  static void goster(QWidget *baglam, const QString &tur, const QList<Giris> &girisler,
                     int gecikmeMs = kVarsayilanGecikmeMs);
  // The entries as given (title and text already chosen); `sekiller` per target name.
  static void gosterAnahtarli(QWidget *baglam, const QString &tur, const QList<Giris> &girisler, int gecikmeMs,
                              const QMap<QString, Sekil> &sekiller = {});

  static bool gorulduMu(const QString &tur);
  static void sifirla();
  // Whether a tour is on screen. Cleared when its overlay goes, whatever ended it.
  static bool ekranda();
};

// The overlay of one tour over `pencere`.
class TurKatmani final : public QWidget {
  Q_OBJECT
public:
  struct Hedef {
    QPointer<QWidget> w;
    QString baslik, metin;
    TanitimTuru::Sekil sekil = TanitimTuru::Sekil::daire;
  };
  TurKatmani(QWidget *pencere, QList<Hedef> hedefler);
  ~TurKatmani() override;

  int sira() const { return sira_; }
  int sayi() const { return int(hedefler_.size()); }
  // The highlighted area in this overlay's coordinates.
  QRectF delik() const;
  QWidget *kart() const { return kart_; }
  void ileri();
  void atla();

protected:
  void paintEvent(QPaintEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void keyPressEvent(QKeyEvent *olay) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void yerlestir();
  void kartKur();

  QList<Hedef> hedefler_;
  int sira_ = 0;
  QWidget *kart_ = nullptr;
  Abonelik kilitAboneligi_;
};

} // namespace kavilo
