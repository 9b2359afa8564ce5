#pragma once

// Choosing a TV. `yayinCihaziSec` is what every cast button calls: the TV menu when a TV
// is chosen, else the device picker, a bottom sheet that searches the network (and stops
// the search when it closes), lists the TVs found, adds a DLNA TV by its address, opens
// the DLNA guide (by itself once per installation, after a search that found nothing)
// and offers the system's screen mirroring. While a TV is being chosen the rows are
// disabled and the chosen one shows progress; the picker closes when the choice ends.
// Results that arrive after the picker closed are dropped. UI thread only.

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace telvora {
class CastDevice;
class Subscription;
} // namespace telvora

namespace kavilo {

class IlerlemeHalkasi;
class YayinCihazSecici;

// The TV menu when a TV is chosen, else the picker; completes when the sheet closes.
QCoro::Task<void> yayinCihaziSec(QWidget *baglam);
// `secici` in the picker's sheet over `baglam`'s window (taken; deleted without a
// context); completes when the sheet closes.
QCoro::Task<void> seciciyiGoster(QWidget *baglam, YayinCihazSecici *secici);
// The system's screen mirroring: this platform has no settings page to launch, so the
// instructions dialog shows at once (while `baglam` lives); completes when it closes.
QCoro::Task<void> sistemYansitmasiniAc(QWidget *baglam);
// The instructions dialog itself (not shown).
QDialog *yansitmaDialogu(QWidget *ust);
// The address dialog (not shown): its field is "adres".
QDialog *adresDialogu(QWidget *ust);

// The preference that records the automatic guide: true once shown.
inline constexpr char kRehberGosterildiAnahtari[] = "tv_dlna_rehber_gosterildi";

class YayinCihazSecici final : public QWidget {
  Q_OBJECT
public:
  // `baslat`: start a search at once (tests build it without).
  explicit YayinCihazSecici(bool baslat = true, QWidget *ust = nullptr);
  ~YayinCihazSecici() override;

  bool araniyor() const { return araniyor_; }
  int satirSayisi() const;
  QPushButton *satir(int i) const;
  bool seciliyor() const { return seciliyor_; }
  // A new search: the list empties at once; events of the previous search are dropped.
  void ara();
  // What the search's events do (public for the states' tests).
  void cihazlarGeldi(const QList<telvora::CastDevice> &liste);
  void aramaBitti();
  // Chooses the row's TV: rows off, progress on the row, then the picker closes.
  void satirSec(int i);
  // Asks for an address and, when it leads to a TV, chooses it.
  QCoro::Task<void> adresleEkle();
  // The typed text's part after the dialog: nothing for blank text.
  QCoro::Task<void> adresiBul(QString metin);

signals:
  void rehberIstendi();

private:
  void listeyiKur();
  void durumuGoster();
  QCoro::Task<void> sec(telvora::CastDevice cihaz);
  void ilkRehber();
  void kapat();

  QList<telvora::CastDevice> *cihazlar_;
  std::unique_ptr<telvora::Subscription> abonelik_;
  bool araniyor_ = false;
  bool seciliyor_ = false;
  int seciliSatir_ = -1;
  quint64 aramaNo_ = 0;
  QWidget *liste_ = nullptr;
  QVBoxLayout *listeYerlesim_ = nullptr;
  QLabel *yok_ = nullptr;
  QWidget *aramaSatiri_ = nullptr;
  QPushButton *tekrar_ = nullptr;
  QList<QPushButton *> satirlar_;
};

} // namespace kavilo
