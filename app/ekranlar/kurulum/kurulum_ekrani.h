#pragma once

// The first-run setup wizard: 21 pages in a fixed order (welcome, 14 introduction
// pages, thanks, agreement, account, app lock, folders, sync folder), the brand header
// above them and the bottom bar below. On the last page it writes the choices and hands
// over to the root view through `onTamamlandi`.
//
// Every check goes by `sayfa()`; pages never move by dragging. The account page (17,
// kurulum_hesap.cpp) signs in to or creates an account on the signalling server through
// `internetEslesme`, stores the answers, fetches the photo and settles which device
// identity this installation takes (the device-choice dialogs); only its own button goes
// on, to the app-lock page (18: the lock settings panel, its changes stored at once, no
// password asked), whose forward step asks for media access and the background step and
// goes on to the folders, whatever the answers. The finish creates the sync folder, writes every folder row
// (with its categorising flags) in one transaction, then `eslesme_klasoru` and last
// `kurulum_tamam`, so that a failure leaves nothing half-written and a second press
// repeats it without duplicates; then it starts the recovery scan of the sync folder,
// hands over, and sorts the ticked folders into their date trees in the background.
// One forward step runs at a time. UI thread only.
//
// Movements, none before the wizard's first frame is painted: `gec` slides the pages
// over `kGecisMs` (ease-in-out; forward the new page comes in from the right, back from
// the left), the header changes form over `OnboardingBaslik::kGecisMs`, and the
// pictures of the introduction fade and slide over `KurulumTanitimResmi::kSureMs`.
// `sayfa()` takes the new page at once, so a press during a slide goes by it: a second
// forward press moves on from the new page, and the slide continues from where the
// pages are towards the newer one.

#include "cekirdek/akis.h"
#include "ekranlar/kurulum/kurulum_hesap_kurallari.h"
#include "ekranlar/kurulum/kurulum_klasor_modeli.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "veri/sosyal_uygulama_klasoru.h"
#include "veri/ulke_kodu.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QLabel;
class QComboBox;
class QLineEdit;
class QVariantAnimation;

namespace kavilo {

class AyarlarServisi;
class Veritabani;
class OnboardingBaslik;
class KurulumTanitimResmi;
class AvatarGorseli;
class TelefonAlani;

// The maker's contact address, a setting of the build (KAVILO_ILETISIM_ADRESI); empty
// when none was given.
QString kurulumIletisimAdresi();

// What the wizard uses of the layers above it: start at login belongs to the shell.
struct KurulumBaglantilari {
  std::function<QCoro::Task<bool>()> acilistaAcikMi;
  std::function<QCoro::Task<void>(bool)> acilistaAyarla;
};

class KurulumEkrani final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSayfaSayisi = 21;
  static constexpr int kTesekkurSayfasi = 15;
  static constexpr int kSozlesmeSayfasi = 16;
  static constexpr int kHesapSayfasi = 17;
  static constexpr int kKilitSayfasi = 18;
  static constexpr int kKlasorSayfasi = 19;
  static constexpr int kEsitlemeSayfasi = 20;
  // Milliseconds between a rejected agreement and the end of the process.
  static constexpr int kReddetBeklemeMs = 200;
  // Milliseconds of the slide between two pages.
  static constexpr int kGecisMs = 320;
  // Tests: scales the duration of every movement of the wizard; 0 makes each change at
  // once (pictures of the pages are taken that way).
  static inline qreal animasyonOlcegi = 1.0;

  // Tests: the folder the introduction pictures are read from, "<folder>/<lang>/<key>.webp".
  static inline QString tanitimResimKlasoru = QStringLiteral(":/assets/tanitim");
  // The 14 feature keys of the introduction pages, in page order.
  static const QStringList &tanitimAnahtarlari();
  // Where the wizard opens: the account page once the current agreement was accepted
  // and setup is not complete, else the welcome page.
  static int ilkSayfa(bool kurulumTamam, int sozlesmeSurumu);
  // The default sync folder: "KAVILO" in the user's home folder.
  static QString esitlemeVarsayilanYolu();
  // How the process ends after a rejected agreement (tests replace it).
  static inline std::function<void(int)> surecBitir;

  // `onTamamlandi` runs once, after a successful finish; the account pairings join it
  // with the account page.
  KurulumEkrani(AyarlarServisi &ayarlar, Veritabani &db, std::function<void()> onTamamlandi,
                KurulumBaglantilari baglantilar = {}, QWidget *ust = nullptr);
  ~KurulumEkrani() override;

  int sayfa() const { return sayfa_; }
  bool sozlesmeOkundu() const { return sozlesmeOkundu_; }
  bool erisimVerildi() const { return erisimVerildi_; }
  bool standartlarHazir() const { return standartlarHazir_; }
  const QList<StandartKlasor> &standartKlasorler() const { return standartlar_; }
  const KurulumKlasorModeli &klasorler() const { return klasorler_; }
  const std::optional<QString> &esitlemeKlasoru() const { return esitlemeKlasoru_; }
  bool acilistaBaslat() const { return acilistaBaslat_; }

  // Navigation.
  void gec(int i);
  void geri();
  QCoro::Task<void> ileri();
  // The warning snack bar of the wizard.
  void uyar(const QString &metin);

  // The page widget of index `i` (for tests and screenshots).
  QWidget *sayfaWidget(int i) const;
  // The running slide between pages (tests drive it by its current time); null before
  // the first one.
  QVariantAnimation *sayfaGecisi() const { return gecis_; }
  bool geciste() const;
  OnboardingBaslik *baslik() const { return baslik_; }
  // The picture of introduction page `i` once that page is built, else null.
  KurulumTanitimResmi *tanitimResmi(int i) const;
  // The installed social apps, once their query has answered.
  const std::optional<QList<SosyalUygulamaKlasoru>> &kuruluSosyalUygulamalar() const { return sosyalUygulamalar_; }

  // The account page's state: what the user typed and chose, and what a sign-in kept for
  // the finish (the account's pairings and its other devices).
  struct HesapDurumu {
    bool giris = true;
    kurulum_hesap::KimlikTuru tur = kurulum_hesap::KimlikTuru::kullaniciAdi;
    QString cihazAdi, kullaniciAdi, eposta, telefon, sifre, sifreTekrar;
    UlkeKodu ulke;
    std::optional<QString> fotoYolu;
    bool mesgul = false;
    std::optional<QString> hata;              // the page error's key
    QHash<QString, QString> alanHatalari;     // field name → key
    std::optional<QString> onSecim;           // chosen before the sign-in (the Google path)
    QStringList silinecekler;                 // marked before the sign-in (the Google path)
    std::optional<QString> googleBelirteci;   // the Google path's ID token, linked by the preparation
    bool googleBagli = false;                 // the server reported that identity as linked already
    QList<HesapEslesme> eslesmeler;
    QList<HesapCihaz> digerCihazlar;
  };
  const HesapDurumu &hesap() const { return hesap_; }
  // How the photo menu picks a picture (tests and walks replace it; none: the system's
  // image dialog in the Pictures folder).
  static inline std::function<std::optional<QString>(QWidget *)> fotoSecici;
  // The photo menu, its gallery entry chosen: a picked picture becomes the own photo.
  QCoro::Task<void> fotoSec();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QCoro::Task<void> ileriAdimi();
  // Page 18's forward step: the media access, the background permission, then page 19.
  QCoro::Task<void> kilittenSonra();
  // The account page (kurulum_hesap.cpp).
  QWidget *hesapSayfa();
  void hesapSayfasiniKur();
  void hesapDurumunuGoster();
  void hesapModuAyarla(bool giris);
  bool hesapFormuGecerli();
  QCoro::Task<void> hesapIleri();
  QCoro::Task<bool> hesabiHazirla();
  QCoro::Task<bool> girisHazirla();
  QCoro::Task<bool> kayitHazirla();
  // None: the new device could not be registered.
  QCoro::Task<std::optional<bool>> cihazKimligiCoz(HesapGirisSonuc giris, QString kimlik, QString sifre);
  QCoro::Task<bool> yeniCihazOlarakKaydol(QString kimlik, QString sifre);
  QCoro::Task<void> yeniCihazAdiSor();
  // The Google path (kurulum_google.cpp).
  QPushButton *googleDugmesi(const QString &etiket, QWidget *ust);
  QCoro::Task<void> googleIleDevam();
  QCoro::Task<void> googleKayitliBilgisi(QString eposta, QString kullaniciAdi);
  QCoro::Task<void> googleVarAkisi(GoogleHesapSonuc cevap);
  QCoro::Task<void> googleHesapTamamla();
  // The password of an existing account; none when cancelled.
  QCoro::Task<std::optional<QString>> uygulamaSifresiSor(QString kullaniciAdi);
  void avatarSecMenu();
  QCoro::Task<void> izinDialoguGosterVeIste();
  QCoro::Task<void> bitir();
  QCoro::Task<void> standartlariYukle();
  QCoro::Task<void> acilistaYukle();
  QCoro::Task<void> sosyalUygulamalariYukle();
  QCoro::Task<void> sosyalKlasoruDegistir(SosyalUygulamaKlasoru uygulama, bool secili);
  void reddet();
  void klasorSecEkrani();
  void esitlemeKlasoruSecEkrani();

  void sayfalariKur();
  void sayfayiKur(int i);
  QWidget *sayfaYap(int i);
  void altBariKur();
  void basligiKur(int sureMs);
  void resimleriGuncelle(int sureMs);
  // The duration of a movement of `ms` now: 0 before the first frame or when tests
  // switched movements off.
  int sure(int ms) const;
  void gecisiBaslat(QWidget *eski, int yon, int sureMs);
  void seridiYerlestir(qreal ilerleme);
  void gecisiBitir();
  void klasorSayfasiniKur();
  QWidget *kategorizeKarti(QWidget *ust);
  void esitlemeSayfasiniKur();
  QWidget *karsilamaSayfa();
  QWidget *siteTanitimSayfa(const QString &anahtar, int indeks);
  QWidget *tesekkurSayfa();
  QWidget *sozlesmeSayfa();
  QWidget *kilitSayfa();
  QWidget *panelSarici(QWidget *icerik);
  void temaDegisti();
  void bayraklariKoy();

  AyarlarServisi &ayarlar_;
  Veritabani &db_;
  std::function<void()> onTamamlandi_;
  KurulumBaglantilari baglantilar_;

  int sayfa_ = 0;
  bool sozlesmeOkundu_ = false;
  bool erisimVerildi_ = false;
  bool izinAcik_ = false;
  bool ilerliyor_ = false;
  bool tamamlandi_ = false;
  bool standartlarHazir_ = false;
  KurulumKlasorModeli klasorler_;
  QList<StandartKlasor> standartlar_;
  std::optional<QString> esitlemeKlasoru_;
  bool acilistaBaslat_ = false;
  std::optional<QList<SosyalUygulamaKlasoru>> sosyalUygulamalar_;
  QHash<QString, QPixmap> sosyalSimgeleri_;
  HesapDurumu hesap_;

  QWidget *baslikBandi_ = nullptr;
  OnboardingBaslik *baslik_ = nullptr;
  QStackedWidget *yigin_ = nullptr;
  QWidget *altBar_ = nullptr;
  QPushButton *sol_ = nullptr;
  QPushButton *sag_ = nullptr;
  QScrollArea *klasorAlani_ = nullptr;
  QScrollArea *esitlemeAlani_ = nullptr;
  QLabel *sozlesmeIpucu_ = nullptr;
  QScrollArea *hesapAlani_ = nullptr;
  QPointer<AvatarGorseli> avatar_;
  QPointer<QComboBox> dilSecici_;
  bool ilkKareCizildi_ = false;

  Abonelik dilAboneligi_, seedAboneligi_, modAboneligi_;
  bool tazelemeBekliyor_ = false;
  std::array<bool, kSayfaSayisi> kurulu_{};
  std::array<QPointer<KurulumTanitimResmi>, kSayfaSayisi> resimler_{};

  // The slide: the pages in it at their places (in page widths) when it started, and
  // how far it moves them all.
  struct SeritParcasi {
    QPointer<QWidget> sayfa;
    qreal bas;
  };
  QList<SeritParcasi> serit_;
  qreal seritKayma_ = 0;
  QVariantAnimation *gecis_ = nullptr;
};

} // namespace kavilo
