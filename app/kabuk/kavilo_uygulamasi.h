#pragma once

// The root view of the application: the custom title bar above a stack of the
// navigator (whose home is the main shell), the transfer panel over the pages, and the
// root state that the tray, the window and the other screens act on.
//
// It lives as long as the process. It owns the current tab (0 home, 1 devices,
// 2 settings, 3 files), whether the left rail is open, the tab requests of
// `sekmeIstegi()`, the tray's clicks and the window's close request (the window hides;
// without a system tray it minimises, so it never becomes unreachable).
//
// Screens of later subsystems join through two registries, set once at start-up before
// the root view is made: `sekmeFabrikasiAyarla(tab, f)` makes the page of a tab (built
// on its first visit only), `ekranFabrikasiAyarla(name, f)` a screen the shell pushes
// (names below). An action whose screen is not registered does nothing but write one log
// line. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/iletisim/paylasim_alici_servisi.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class YayinHapiSeridi;

class AktarimPaneli;
class AnaKabuk;
class GuncellemeAkisi;
class KilitKatmani;
class Gezgin;
class TepsiSimgesi;
class BaslikCubugu;

class KaviloUygulamasi final : public QWidget {
  Q_OBJECT
public:
  // Makes a page or screen as a child of `ust`.
  using SayfaFabrikasi = std::function<QWidget *(QWidget *ust)>;
  // Names of the screens the shell pushes.
  static inline const QString kAramaEkrani = QStringLiteral("dosya_arama");
  static inline const QString kErisimGecmisi = QStringLiteral("erisim_gecmisi");
  static inline const QString kAlbumler = QStringLiteral("albumler");
  static inline const QString kBaglantilar = QStringLiteral("baglantilar");

  // The tab (0 home, 1 devices, 2 settings, 3 files) a screen asks the root view to show;
  // the root view switches and clears it.
  using SekmeIstegi = Gozlenebilir<std::optional<int>>;
  // The request that root views made from now on follow: start-up installs its
  // process-wide `sekmeIstegi()` before making the root view. Null: none is followed.
  static void sekmeIstegiBagla(SekmeIstegi *istek);

  static void sekmeFabrikasiAyarla(int sekme, SayfaFabrikasi f);
  static void ekranFabrikasiAyarla(const QString &ad, SayfaFabrikasi f);
  static bool ekranVar(const QString &ad);
  // The title a tab's page shows while no screen is registered for it.
  static QString sekmeBasligi(int sekme);
  // The page of a tab: the registered screen, else its title.
  static QWidget *ekranYap(int sekme, QWidget *ust);
  // How many tab pages were built so far (each page is built once, on its first visit).
  static int kurulanSayfaSayisi();

  static int sayfadanSekme(int sayfa) { return sayfa == 0 ? 3 : sayfa - 1; }
  static int sekmedenSayfa(int sekme) { return sekme == 3 ? 0 : sekme + 1; }

  // What fills the root at start: the shell once setup is complete, an account exists
  // and the accepted agreement is above version 5; the consent screen when only the
  // agreement is older; otherwise the first-run setup.
  enum class Ev {
    kabuk,
    sozlesmeOnay,
    kurulum
  };
  static Ev evSec(bool kurulumTamam, bool hesapVar, int sozlesmeSurumu);

  explicit KaviloUygulamasi(QWidget *ust = nullptr);
  ~KaviloUygulamasi() override;
  static KaviloUygulamasi *ornek();

  int sekme() const { return sekme_; }
  bool railAcik() const { return railAcik_; }
  bool kurulumTamam();
  Ev ev() const { return ev_; }
  // After setup or the consent screen: starts what waits for a completed setup (a
  // missing service is named once and skipped), reports an accepted agreement to the
  // server 3 s later when `sozlesmeBildir`, and puts the shell in place of the screen.
  // The setup hands over what its sign-in learned: the account's earlier pairings and
  // its other devices (both empty for a new account and the consent screen).
  void kurulumSonrasiBaslat(bool sozlesmeBildir, QList<HesapEslesme> hesapEslesmeleri = {},
                            QList<HesapCihaz> kendiCihazlar = {});
  // Start-up tells the root view that the window's first frame is out (the home page,
  // built after it, starts the run's full scan).
  void ilkKareCizildi();
  Gezgin *gezgin() const { return gezgin_; }
  AnaKabuk *kabuk() const { return kabuk_; }
  BaslikCubugu *baslikCubugu() const { return baslik_; }
  AktarimPaneli *aktarimPaneli() const { return panel_; }
  // The strip of the cast pill, over pages and the transfer panel.
  YayinHapiSeridi *yayinHapiSeridi() const { return hapSeridi_; }
  // The app lock's layer: the lock screen in place of the shell while locked.
  KilitKatmani *kilitKatmani() const { return kilit_; }
  Gozlenebilir<int> &sekmeBildirici() { return sekmeBildirici_; }
  Gozlenebilir<bool> &railBildirici() { return railBildirici_; }

  // ---- Operations of the root state ----
  void sekmeAyarla(int sekme);
  void railAyarla(bool acik);
  void eslestirmeAc();
  void cihazGalerisineGit(const QString &cihazId);
  void ayarlaraGit();
  void zorlaYenile();
  // Animates to the tab's page and records the tab.
  void sekmeSec(int sekme);
  // Pushes the registered screen `ad`; false (one log line) when none is registered.
  bool ekranAc(const QString &ad);
  // A back request that no screen handled; true when it did something.
  bool geriIstegi();

  // ---- Tray and window ----
  // The tray to listen to (null: none); also decides what closing the window does.
  void tepsiBagla(TepsiSimgesi *tepsi);
  void tepsiSolTik();
  void tepsiMenuTiklandi(const QString &anahtar);
  // How the process ends after the tray's exit (tests replace it).
  static inline std::function<void(int)> surecBitir;

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  void showEvent(QShowEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  // Drops of other programs and pastes that nothing below took go to the share receiver.
  void dragEnterEvent(QDragEnterEvent *olay) override;
  void dragMoveEvent(QDragMoveEvent *olay) override;
  void dropEvent(QDropEvent *olay) override;
  void keyPressEvent(QKeyEvent *olay) override;

private:
  // The share receiver's batches, routed one at a time (paylasim_karsilama.cpp).
  void paylasimKarsilamasiniKur();
  void paylasimGeldi();
  QCoro::Task<void> paylasimYonlendir(QWidget *baglam, PaylasimPartisi parti);
  static bool paylasimBirakmasiMi(const QDropEvent *olay);
  bool paylasimYonlendiriliyor_ = false;
  bool paylasimTekrarBekliyor_ = false;
  Abonelik paylasimAboneligi_;
  void sekmeIstegiGeldi();
  void kabuguKur();
  void pencereyeBaglan();
  void pencereyiGosterVeOdakla();
  void panelYerlestir();
  // The signalling client's shell side, after the first frame: the reconnect on a new
  // network identity, the server's announcements and the renewal of an invalid sign-in.
  void sinyalIstemcisiniBagla();
  void oturumGecersizGeldi();
  void sunucuMesajiGeldi(const SunucuMesaji &m);
  void kilitAcildi();
  QCoro::Task<void> oturumYenileSor();

  std::optional<bool> kurulumTamam_;
  Ev ev_ = Ev::kabuk;
  int sekme_ = 0;
  bool railAcik_ = false;
  std::optional<qint64> sonGeriBasma_;
  Gozlenebilir<int> sekmeBildirici_{0};
  Gozlenebilir<bool> railBildirici_{false};
  BaslikCubugu *baslik_ = nullptr;
  QWidget *cerceve_ = nullptr;
  Gezgin *gezgin_ = nullptr;
  AnaKabuk *kabuk_ = nullptr;
  AktarimPaneli *panel_ = nullptr;
  YayinHapiSeridi *hapSeridi_ = nullptr;
  KilitKatmani *kilit_ = nullptr;
  // Server announcements that came while locked, shown after the unlock.
  QList<SunucuMesaji> bekleyenMesajlar_;
  QPointer<TepsiSimgesi> tepsi_;
  QPointer<QWidget> pencere_;
  bool kapatmaEngelli_ = false;
  SekmeIstegi *sekmeIstegi_ = nullptr;
  Abonelik sekmeIstegiAboneligi_;
  std::vector<Abonelik> sinyalAbonelikleri_;
  bool oturumDiyaloguAcik_ = false;
  GuncellemeAkisi *guncelleme_ = nullptr;
  bool ilkKareGecti_ = false;
  Abonelik agTuruAboneligi_;
  Abonelik agKimligiAboneligi_;
};

} // namespace kavilo
