#pragma once

// The target folders of received files by kind: photos and videos, documents, audio,
// other. Each row shows the folder in use (the settings store's default while none is
// stored) and a change button that opens the folder picker at that folder; a new
// choice is stored at once under "hedef_" + kind. Content already in the old folder is
// not moved here. Folders are read afresh at every rebuild. UI thread only.

#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace kavilo {

class AyarlarServisi;
class Veritabani;

class HedefKlasorlerPaneli final : public QWidget {
  Q_OBJECT
public:
  HedefKlasorlerPaneli(AyarlarServisi &ayarlar, Veritabani &db, QWidget *ust = nullptr);

  struct Satir {
    QString tur;      // "ana_foto", "dokuman", "ses", "diger"
    QString baslik;   // text key
    QString klasor;   // the folder in use
    QString gorunen;  // as displayed
  };
  QList<Satir> satirlar() const;

  // Opens the picker for the row of `tur`; stores a new, different choice.
  QCoro::Task<void> degistir(QString tur);

private:
  void kur();

  AyarlarServisi &ayarlar_;
  QVBoxLayout *satirKutusu_;
};

} // namespace kavilo
