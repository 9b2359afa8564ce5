#pragma once

// The target folders of received files by kind: photos and videos, documents, audio,
// other. Each row shows the folder in use (the settings store's default while none is
// stored) and a change button that opens the folder picker at that folder; a new
// choice is stored under "hedef_" + kind. Folders are read afresh at every rebuild.
//
// With moving offered (the settings screen; setup offers none) and files in the old
// folder — for photos and videos its "KAVILO" subfolder — the panel asks first, then
// stores the new target and moves that content into the new folder (for photos into its
// "KAVILO") through the file tools (never overwriting; copied and removed across file
// systems). A new folder inside the folder being moved is refused before anything is
// stored ("hedef_tasima_reddedildi"). While a move runs every change button is off; a
// panel closed meanwhile lets the move and its rows complete. UI thread only.

#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace kavilo {

class AyarlarServisi;
class Veritabani;

class HedefKlasorlerPaneli final : public QWidget {
  Q_OBJECT
public:
  HedefKlasorlerPaneli(AyarlarServisi &ayarlar, Veritabani &db, QWidget *ust = nullptr, bool tasimaTeklif = false);

  struct Satir {
    QString tur;     // "ana_foto", "dokuman", "ses", "diger"
    QString baslik;  // text key
    QString klasor;  // the folder in use
    QString gorunen; // as displayed
    QString tasinan; // the folder whose content moves
  };
  QList<Satir> satirlar() const;

  // Opens the picker for the row of `tur`; stores a new, different choice (and moves the
  // old content as above).
  QCoro::Task<void> degistir(QString tur);
  bool tasiniyor() const { return tasiniyor_; }

private:
  void kur();
  void tasimaAyarla(bool t);

  AyarlarServisi &ayarlar_;
  Veritabani &db_;
  bool tasimaTeklif_;
  bool tasiniyor_ = false;
  QVBoxLayout *satirKutusu_;
  QWidget *ilerleme_;
};

} // namespace kavilo
