#pragma once

// The main shell that the root view shows as its home page: the four-page view (tab 3
// files on page 0, tabs 0 to 2 on pages 1 to 3), the app bar with its pill buttons, and
// the left rail, beside the pages when the window is at least 800 logical pixels wide
// and as a drawer over a scrim below that.
//
// Pages are built on their first visit only, through the factory registered for their
// tab (`KaviloUygulamasi::sekmeFabrikasiAyarla`); a tab without one shows its title.
// State (tab, rail) belongs to the root view; the shell shows it. The rail is not on the
// first frame (it starts closed): it is built on the event-loop turn after the shell's
// first paint, or earlier when something opens or asks for it. UI thread only.

#include "cekirdek/akis.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QMenu;
class QPropertyAnimation;
class QVariantAnimation;

namespace kavilo {

class HapButon;
class KaviloUygulamasi;
class SakinFabMenu;
class SolMenuRail;

// A page slot that builds its page on the first request and keeps it.
class GecikmeliSekme final : public QWidget {
  Q_OBJECT
public:
  GecikmeliSekme(int sayfa, std::function<QWidget *(QWidget *)> kurucu, QWidget *ust);
  void kur();
  QWidget *sayfa() const { return sayfa_; }

protected:
  void resizeEvent(QResizeEvent *olay) override;

private:
  int sayfaNo_;
  std::function<QWidget *(QWidget *)> kurucu_;
  QPointer<QWidget> sayfa_;
};

// The horizontal page view: one page fills it; programmatic page changes slide over
// 300 ms (ease in and out).
class SayfaGorunumu final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal konum READ konum WRITE konumAyarla)
public:
  SayfaGorunumu(std::array<GecikmeliSekme *, 4> sayfalar, int ilk, QWidget *ust);
  qreal konum() const { return konum_; }
  void konumAyarla(qreal k);
  // Moves to `sayfa`; without animation when the view has not been laid out yet. Before
  // `ilkKaredenSonra` the page is only chosen, not built.
  void sayfayaGit(int sayfa, bool animasyonlu = true);
  // The shell's first frame is on screen: the chosen page is built now, and every later
  // move builds its page at once.
  void ilkKaredenSonra();
  bool ilkKareGecti() const { return ilkKareGecti_; }
  int hedef() const { return hedef_; }
  bool yerlesti() const { return yerlesti_; }

protected:
  void resizeEvent(QResizeEvent *olay) override;

private:
  void yerlestir();
  std::array<GecikmeliSekme *, 4> sayfalar_;
  qreal konum_;
  int hedef_;
  bool yerlesti_ = false;
  bool ilkKareGecti_ = false;
  QPropertyAnimation *animasyon_;
};

// The app bar's parts, for a screen that stands as a home of its own: the profile
// button (`ayarla`: whether the rail is open beside it, the rail's width and the widest
// it may grow otherwise), the icon and name, and the theme-mode menu.
QWidget *railProfilButonuYap(std::function<void()> dokun, QWidget *ust);
void railProfilButonuAyarla(QWidget *dugme, bool railAcik, qreal railGenisligi, int enFazla);
QWidget *kabukLogosuYap(std::function<void()> dokun, QWidget *ust);
QMenu *temaMenusuYap(QWidget *ust);

class AnaKabuk final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kAppBarYuksekligi = 56;
  static constexpr int kGenisEsik = 800;

  explicit AnaKabuk(KaviloUygulamasi *kok, QWidget *ust = nullptr);

  bool genis() const { return width() >= kGenisEsik; }
  SayfaGorunumu *sayfalar() const { return gorunum_; }
  GecikmeliSekme *sekmeYuvasi(int sekme) const;
  // The rail, built now if it was not yet.
  SolMenuRail *rail();
  bool railKuruldu() const { return rail_ != nullptr; }
  QWidget *perde() const { return perde_; }
  QWidget *appBar() const { return appBar_; }
  HapButon *aramaHapi() const { return ara_; }
  HapButon *yenilemeHapi() const { return baglantiYenile_; }
  // The theme-mode pill; its menu is there from the first frame on.
  HapButon *temaHapi() const { return temaHapi_; }
  // The tab or rail state changed: show it.
  void durumTazele(bool animasyonlu = true);

protected:
  bool event(QEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void appBarKur();
  // Gives the theme-mode pill its menu if it has none yet.
  void temaMenusuKur();
  // The rail's share of the tab and rail state: the selected entry and whether it takes
  // input.
  void railDurumu();
  void yerlestir();
  void yerleriYaz();
  // The floating menu of the home and devices tabs (found a group, full sync, all files,
  // pair); the gallery send mode and the in-app browser are not offered (logged once).
  void fabKur();
  SakinFabMenu *fab_ = nullptr;
  std::vector<Abonelik> fabAbonelikleri_;
  KaviloUygulamasi *kok_;
  SayfaGorunumu *gorunum_ = nullptr;
  std::array<GecikmeliSekme *, 4> yuvalar_{};
  QWidget *appBar_ = nullptr;
  QWidget *profil_ = nullptr;
  HapButon *ara_ = nullptr;
  HapButon *baglantiYenile_ = nullptr;
  HapButon *temaHapi_ = nullptr;
  SolMenuRail *rail_ = nullptr;
  QWidget *perde_ = nullptr;
  QVariantAnimation *cekmece_ = nullptr;    // rail offset: 0 open … -240 closed (narrow shape)
  QVariantAnimation *perdeSolma_ = nullptr; // scrim opacity 0 … 1
  qreal cekmeceX_ = -240;
  qreal perdeOpak_ = 0;
  friend class Perde;
  bool oncekiGenis_ = true;
  bool yerPlanli_ = false;
  bool ilkKare_ = false;
  QPointF suruklemeBasi_;
  QElapsedTimer suruklemeSaati_;
};

} // namespace kavilo
