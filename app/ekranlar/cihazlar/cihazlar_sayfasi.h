#pragma once

// The devices page (tab 1): search first. A search field on top and, below it, one
// scrolling list: the paired devices, the devices found on the network that have no row,
// the people found on the signalling server and, by the search mode ("@" people, "/"
// own items, "#" shared items and albums), what the name search found. The devices
// screen (`CihazlarEkrani`) lives inside it as a hidden child: its pairing options and
// invitation flow are reached from the network rows, the search menu and the
// folder-mode row.
//
// The search runs 350 ms after the last change of the trimmed text (the clock in
// force); a query of fewer than 3 characters asks the server nothing, and people that
// arrive while no user search is running are ignored. F5 asks every paired device for
// reachability and reads the rows again. The directory (`CihazRehberGorunumu`) draws
// groups, paired devices, conversation peers and network devices; the page fills its
// people block and its trailing block. The tours do not exist in this build (one log
// line).
//
// Outside a search the people block starts with what a device needs to pair, whatever
// the network: with no paired device the paired section's empty state; with nothing
// found on the network that section's line (no LAN service, no LAN address, no mDNS,
// or none found); this device's invitation (its QR code, and with a LAN address the
// six-digit code and the time left; made when the page is first shown, again when it
// is shown after the code went void, and on `davetIstegi`); a field to paste another
// device's invitation; the people section's hint. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "veritabani/kayitlar.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kavilo {

class AyarlarServisi;
class BekleyenIsteklerKarti;
class CihazlarEkrani;
class CihazRehberGorunumu;
class RehberAramaSonuclari;
class DavetKarti;
class InternetEslesmeServisi;
class LanAgServisi;
class Veritabani;
class Zamanlayici;
struct RehberListesi;

class CihazlarSayfasi final : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 kAramaGecikmesiMs = 350;
  using CihazAc = std::function<void(QWidget *baglam, Cihaz cihaz)>;

  CihazlarSayfasi(Veritabani &db, CihazAc cihaziAc, AyarlarServisi *ayarlar, LanAgServisi *lan,
                  InternetEslesmeServisi *internet, QWidget *ust = nullptr);
  ~CihazlarSayfasi() override;

  // Every change moves the keyboard focus to the search field of the page alive.
  static Gozlenebilir<int> &aramayaOdakIstegi();
  // Every change makes the page alive show a fresh invitation and scroll to it (the
  // rail's "Cihaz eşleştir").
  static Gozlenebilir<int> &davetIstegi();

  CihazlarEkrani *ekran() const { return ekran_; }
  CihazRehberGorunumu *rehber() const { return rehber_; }
  BekleyenIsteklerKarti *bekleyenIstekler() const { return bekleyenler_; }
  QLineEdit *aramaAlani() const { return arama_; }
  DavetKarti *davetKarti() const { return davetKarti_; }
  QPlainTextEdit *davetAlani() const { return davetAlani_; }
  bool klasorKipi() const { return klasorKipi_; }
  bool kullaniciAramasiSuruyor() const { return kullaniciAramasi_; }
  const QString &sorguMetni() const { return sorgu_; }
  const std::vector<Oge> &bulunanOgeler() const { return ogeler_; }
  // What the list shows now.
  RehberListesi liste() const;

  QCoro::Task<void> klasorKipiDegistir();
  QCoro::Task<void> yenile();
  QCoro::Task<void> lanEslestir(KesifCihaz cihaz);
  QCoro::Task<void> eslesmeBaslat(BulunanKullanici kisi, BulunanCihaz cihaz);
  QCoro::Task<void> aramaMenusuGoster();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void keyPressEvent(QKeyEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  void showEvent(QShowEvent *olay) override;

private:
  void aramaDegisti();
  QCoro::Task<void> ara(QString metin);
  void yenidenKur();
  QString kisilerImzasi(const RehberListesi &r, const QString &kendiId) const;
  QString sonuclarImzasi(const RehberListesi &r) const;
  void kisileriKur(const RehberListesi &r, const QString &kendiId);
  void sonuclariKur(const RehberListesi &r);
  QWidget *kisiSatiri(const BulunanKullanici &k, const BulunanCihaz &c);
  QCoro::Task<void> miniProfil(BulunanKullanici kisi);
  void kisiyeDokun(const BulunanKullanici &k);
  // What a page with no paired device shows first: the empty state and the two ways to
  // pair, this device's invitation and another's pasted.
  QWidget *bosDurumKartiYap(QWidget *ust);
  // The network section's line, the invitation, the paste field and the people hint.
  QWidget *agBosYap(QWidget *ust);
  QWidget *eslesmeKartiYap(QWidget *ust);
  QWidget *kisilerIpucuYap(QWidget *ust);
  void davetiTazele(bool kaydir);

  Veritabani &db_;
  CihazAc cihaziAc_;
  AyarlarServisi *ayarlar_;
  InternetEslesmeServisi *internet_;
  LanAgServisi *lan_;
  CihazlarEkrani *ekran_ = nullptr;
  QLineEdit *arama_ = nullptr;
  CihazRehberGorunumu *rehber_ = nullptr;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *icerik_ = nullptr;
  RehberAramaSonuclari *rehberSonuclari_ = nullptr;
  QWidget *bosDurum_ = nullptr;
  QWidget *agBos_ = nullptr;
  QLabel *agBosMetni_ = nullptr;
  QWidget *eslesmeKarti_ = nullptr;
  DavetKarti *davetKarti_ = nullptr;
  QPlainTextEdit *davetAlani_ = nullptr;
  QWidget *kisilerIpucu_ = nullptr;
  BekleyenIsteklerKarti *bekleyenler_ = nullptr;
  QVBoxLayout *liste_ = nullptr;    // the people block
  QVBoxLayout *sonListe_ = nullptr; // albums and items found
  QToolButton *klasorDugmesi_ = nullptr;
  std::unique_ptr<Zamanlayici> gecikme_;
  QString sorgu_;
  bool klasorKipi_ = false;
  bool kullaniciAramasi_ = false;
  QList<BulunanKullanici> kisiler_;
  std::vector<Oge> ogeler_;
  std::vector<Album> albumler_;
  std::vector<Abonelik> abonelikler_;
  bool kurulumBekliyor_ = false;
  bool cihazVar_ = false; // any device row, paired or its pairing removed
  QString kisiImzasi_, sonImzasi_;
};

} // namespace kavilo
