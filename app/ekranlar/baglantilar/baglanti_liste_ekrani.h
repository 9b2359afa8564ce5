#pragma once

// The link folder screen: the links inside one link folder (an imported playlist or a
// folder made on the links screen), followed live through the database's watch, as 64 px
// rows (logo, title, address) or tiles. From here a link or the whole folder plays in
// the link player (pages open in the in-app browser), the view switches (the preference
// "baglanti_liste_gorunum", shared with the links screen, default list here), and the
// folder is shared as an M3U file. Send is offered only while the send screen exists.
//
// One virtualised view (BaglantiKlasorGorunumu) draws the body: a folder holds up to
// 3000 links and no widget stands for a row or a tile. UI thread only.

#include "ekranlar/ekran_kancalari.h"
#include "veritabani/kayitlar.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace kavilo {

class Abonelik;
class KaroDosyaDenetcisi;
class TercihDeposu;
class Veritabani;

class BaglantiKlasorGorunumu : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr int kSatir = 64;
  static constexpr int kKaroEnFazla = 150;
  static constexpr int kAralik = 6;
  static constexpr int kKenar = 10;

  explicit BaglantiKlasorGorunumu(QWidget *ust = nullptr);
  void ayarla(const std::vector<Baglanti> &baglantilar, bool izgara);
  bool izgara() const { return izgara_; }
  int adet() const { return int(baglantilar_.size()); }
  // Viewport coordinates; empty when scrolled away.
  QRect ogeDikdortgeni(int i) const;
  int noktadakiOge(const QPoint &p) const;

  std::function<void(int)> dokunuldu;

protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  void yerlesimiKur();
  std::vector<Baglanti> baglantilar_;
  bool izgara_ = false;
  int sutun_ = 1;
  double karoG_ = 1, karoY_ = 1;
  int basilan_ = -1;
  KaroDosyaDenetcisi *denetci_ = nullptr;
};

class BaglantiListeEkrani final : public QWidget {
  Q_OBJECT
public:
  BaglantiListeEkrani(Veritabani &db, Baglanti klasor, QWidget *ust = nullptr);
  ~BaglantiListeEkrani() override;

  // The preference store (tests); null: the settings store's.
  static void tercihDeposuAyarla(TercihDeposu *depo);

  const Baglanti &klasor() const { return klasor_; }
  const std::vector<Baglanti> &baglantilar() const { return baglantilar_; }
  bool izgara() const { return izgara_; }
  BaglantiKlasorGorunumu *gorunum() const { return gorunum_; }
  QString baslik() const;

  void gorunumDegistir();
  QCoro::Task<void> cal(Baglanti baglanti);
  QCoro::Task<void> hepsiniCal();
  QCoro::Task<void> paylas();

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

private:
  void geldi(const std::vector<Baglanti> &satirlar);
  void guncelle();
  // Debug line "kavilo.baglantilar": the shown links' places in the window.
  void yerleriPlanla();
  void yerleriYaz();
  TercihDeposu *depo() const;

  Veritabani &db_;
  Baglanti klasor_;
  std::vector<Baglanti> baglantilar_;
  bool izgara_ = false;
  QLabel *baslik_ = nullptr;
  QToolButton *gorunumDugmesi_ = nullptr;
  QToolButton *hepsiniCal_ = nullptr;
  QToolButton *paylas_ = nullptr;
  BaglantiKlasorGorunumu *gorunum_ = nullptr;
  std::unique_ptr<Abonelik> abonelik_;
  bool yerPlanli_ = false;
};

} // namespace kavilo
