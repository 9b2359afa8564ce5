#pragma once

// The send screen: where the user chooses to whom a set of files goes (paired devices,
// the groups this device is an active member of, users found by the server's user
// search), pushed full-screen on the navigator. The rules are in
// paylasim_gonderim_kurallari.h; this is the page and its wiring to the services.
//
// Every "send" of the application reaches it through `gonderimEkraniniAc`
// (ekranlar/gonderim_girisi.h), which `gonderimGirisiniKur` binds to it. UI thread only.

#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/paylasim/paylasim_gonderim_kurallari.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace kavilo {

class Veritabani;
class Zamanlayici;

class PaylasimGonderimEkrani final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kAramaBeklemeMs = 350;

  // `partiNo`: the shared-in batch these items came from (the close control clears it).
  PaylasimGonderimEkrani(std::vector<PaylasilanOge> ogeler, Veritabani &vt, std::optional<quint64> partiNo = {},
                         QWidget *ust = nullptr);
  ~PaylasimGonderimEkrani() override;

  // Services in place of the process's own (tests).
  static void servisleriAyarla(std::function<gonderim_bicim::GonderimServisleri(Veritabani &)> f);

  const std::vector<gonderim_bicim::Alici> &secim() const { return secim_; }
  const std::vector<gonderim_bicim::Alici> &gruplar() const { return gruplar_; }
  std::vector<Cihaz> kullanilabilirCihazlar() const;
  bool araniyor() const { return araniyor_; }
  bool gonderiliyor() const { return gonderiliyor_; }
  bool yuklendi() const { return yuklendi_; }
  QLineEdit *aramaAlani() const { return arama_; }
  QPushButton *gonderDugmesi() const { return gonder_; }

  bool seciliMi(const gonderim_bicim::Alici &a) const;
  void secimDegistir(const gonderim_bicim::Alici &a);
  void tumunuSecVeyaKaldir();
  // Found users (the server's latest list).
  void bulunanlariAyarla(QList<BulunanKullanici> liste);
  QCoro::Task<void> gonderBaslat();
  // What the screen closed with: set after a send (true when something was started or
  // queued), none otherwise.
  std::shared_ptr<std::optional<bool>> sonuc() const { return sonuc_; }

protected:
  void resizeEvent(QResizeEvent *olay) override;

private:
  QCoro::Task<void> yukle();
  void aramaDegisti(const QString &metin);
  void sonuclariKur();
  void cipleriKur();
  // The selection shown in the rows and cards already built.
  void secimiYansit();
  void satiriYansit(const QString &anahtar, QWidget *satir);
  void dugmeyiTazele();
  void kapatVeTemizle();

  std::vector<PaylasilanOge> ogeler_;
  Veritabani &vt_;
  std::optional<quint64> partiNo_;
  std::vector<Cihaz> tumCihazlar_;
  std::vector<gonderim_bicim::Alici> gruplar_;
  std::vector<gonderim_bicim::Alici> secim_;
  QList<BulunanKullanici> bulunanlar_;
  bool araniyor_ = false;
  bool gonderiliyor_ = false;
  bool yuklendi_ = false;
  bool aramaKipinde_ = false; // what the result area shows: found users (else devices)
  bool hemen_ = false;
  std::optional<QString> komutAlicisi_;
  std::unique_ptr<Zamanlayici> aramaZamanlayici_;
  Abonelik aramaAboneligi_;
  std::shared_ptr<std::optional<bool>> sonuc_ = std::make_shared<std::optional<bool>>();

  QLineEdit *arama_ = nullptr;
  QWidget *cipler_ = nullptr;
  QHBoxLayout *ciplerYatay_ = nullptr;
  QScrollArea *sonuclar_ = nullptr;
  QPushButton *gonder_ = nullptr;
  QPushButton *tumuDugmesi_ = nullptr;
  std::vector<std::pair<QString, std::function<void(bool)>>> yansitmalar_;
  // The device cards are made when their cell comes within a screen of the view: each
  // card keeps a live summary query, and hundreds at once held the first frame. The cells
  // still waiting and their devices.
  std::vector<std::pair<QPointer<QWidget>, Cihaz>> bekleyenKartlar_;
  void kartlariKur();
};

// Makes items of the entries whose files exist now and pushes the send screen over them:
// none at once (nothing opened) when no file is left, else true after a send and none
// when the user closed it.
QCoro::Task<std::optional<bool>> gonderimEkraniDosyalarla(Veritabani &vt, std::vector<GonderimDosyasi> dosyalar);
// Binds the application's send entry to this screen.
void gonderimGirisiniKur();
// Pushes the send screen over items already made (the router, the shell's direct send).
QCoro::Task<std::optional<bool>> gonderimEkraniniIt(std::vector<PaylasilanOge> ogeler, Veritabani &vt,
                                                    std::optional<quint64> partiNo = {});

} // namespace kavilo
