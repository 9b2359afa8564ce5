#pragma once

// The link player: plays one saved link (a live stream, a video or audio address) or a
// list of them with previous and next, over libmpv's network entry with each entry's
// request headers. It resumes where the user stopped (a notice with an action back to
// the start), saves the watch position while playing (throttled), takes a frame as the
// link's thumbnail (by hand and once automatically; never for a link that is not
// stored), offers once to remove a stored link that does not open, and has a full view
// (the window's full screen) holding only the picture. A start link failing the address
// gate makes no player: the screen shows why. An entry without a declared length (a live
// stream) shows "CANLI" in place of the slider and times. The display is kept awake
// while a picture plays; minimising the window or hiding it to the tray pauses, and
// coming back does not resume. With casting installed (`TvYayini`), the cast button
// opens the picker (the TV menu once a TV is connected) and hands the current link over
// to the TV with its headers, then opens the TV menu; while a TV is connected every new
// entry goes to it, the local player stays paused under a cast icon, and resume and
// position saving are off. When the TV goes while it played the link, the link goes on
// here at the TV's last position. UI thread.

#include "cekirdek/akis.h"
#include "ekranlar/baglantilar/baglanti_oynatici_kurallari.h"
#include "ekranlar/ekran_kancalari.h"
#include "veritabani/kayitlar.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <set>
#include <vector>

class QLabel;
class QListWidget;
class QSlider;
class QToolButton;

namespace kavilo {

class MpvMotor;
class TvYayini;
class Veritabani;
class Zamanlayici;

class BaglantiOynaticiEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  static constexpr qint64 kAcilmadiMs = 20'000;
  static constexpr qint64 kKucukResimMs = 4'000;
  static constexpr qint64 kKontrolGizleMs = 3'000;
  static constexpr qint64 kTvAcilisMs = 600;

  BaglantiOynaticiEkrani(Veritabani &db, Baglanti baglanti, std::vector<Baglanti> liste = {},
                         IstekBasliklari basliklar = {}, QWidget *ust = nullptr);
  ~BaglantiOynaticiEkrani() override;

  // The state, for tests.
  const std::vector<Baglanti> &parcalar() const { return parcalar_; }
  int simdiki() const { return simdiki_; }
  const QString &hata() const { return hata_; }
  bool oynuyor() const { return oynuyor_; }
  bool videoVar() const { return videoVar_; }
  qint64 konumMs() const { return konumMs_; }
  qint64 sureMs() const { return sureMs_; }
  bool kontrollerGorunur() const;
  bool tamGorunum() const { return tamEkranIstendi_; }
  MpvMotor *motor() const { return motor_; }

  // The controls' actions.
  void git(int i);
  void oynatDuraklat();
  void ara(qint64 ms);
  void kontrolDegistir();
  QCoro::Task<void> tamEkranDegistir();
  QCoro::Task<void> kareYakala(bool sessiz = false);
  // The cast button: the picker (or the TV menu), then the hand-over and the TV menu.
  QCoro::Task<void> tvDugmesi();
  // The current link to the TV; true when the TV took it.
  QCoro::Task<bool> tvyeGonder();
  bool tvBagli() const;

  bool geriYakala() override;

protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void changeEvent(QEvent *e) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void arayuzKur();
  void motorKur();
  void hataGeldi(const QString &neden);
  void oynuyorGeldi(bool evet);
  void sureGeldi(qint64 ms);
  void konumGeldi(qint64 ms);
  void listeKonumuGeldi(int i);
  QCoro::Task<void> acilmadiOner();
  QCoro::Task<void> devamEt(int i);
  void kucukResimPlanla();
  void kontrolGoster();
  void ipucu(const QString &metin);
  void devamBildirimiGoster(const QString &metin);
  void guncelle();
  // The play list's current row in the theme's selected surface (again on each palette
  // change of the list).
  void listeRenkleriniKoy();
  // The part of guncelle() that follows the position alone: it comes with every frame.
  void konumYaz();
  void yerlestir();
  void pencereyiIzle();
  // Debug line "kavilo.baglantilar": the shown state and the controls' places.
  void durumYaz();
  void arkayaGecti();
  void uyanikGuncelle();
  QString kimlik(const Baglanti &b) const;
  // Casting: set up at open, followed on every change.
  void tvKur();
  void tvDegisti();
  void tvyeGonderBaslat();
  void tvGuncelle();

  Veritabani &db_;
  std::vector<Baglanti> parcalar_;
  IstekBasliklari basliklar_;
  int simdiki_ = 0;
  int istenen_ = -1;     // the entry git() asked for, until it is current
  int hataIndeksi_ = -1; // the entry the last error came from
  MpvMotor *motor_ = nullptr;
  std::vector<Abonelik> abonelikler_;
  qint64 konumMs_ = 0, sureMs_ = 0;
  bool oynuyor_ = false, videoVar_ = false;
  QString hata_;
  bool kontrolBayragi_ = true;
  bool tamEkranIstendi_ = false;
  std::unique_ptr<Zamanlayici> acilmadiSayaci_, kucukResimSayaci_, kontrolSayaci_;
  int kucukResimIndeksi_ = -1;
  std::set<int> kucukResimDenenen_, devamBakilan_;
  std::set<qint64> kaldirmaOnerilen_;
  qint64 sonKayitMs_ = 0;
  std::shared_ptr<bool> kapandi_ = std::make_shared<bool>(false);
  QPointer<QWidget> pencere_; // the window whose minimising pauses
  QString sonDurum_;          // the last debug line written
  QPointer<TvYayini> tv_;
  QMetaObject::Connection tvBaglantisi_;
  std::unique_ptr<Zamanlayici> tvAcilisSayaci_;
  bool tvdeOynuyor_ = false; // the TV plays the current link
  qint64 tvKonumuMs_ = 0;    // its last position there

  QWidget *baslikCubugu_ = nullptr;
  QLabel *baslik_ = nullptr;
  QWidget *alan_ = nullptr;
  QLabel *simge_ = nullptr;
  QWidget *gorunum_ = nullptr;
  QLabel *hataYazisi_ = nullptr;
  QWidget *kontroller_ = nullptr;
  QToolButton *kontrolGeri_ = nullptr;
  QLabel *kontrolBaslik_ = nullptr;
  QToolButton *kare_ = nullptr;
  QToolButton *tvDugme_ = nullptr;
  QToolButton *tamEkran_ = nullptr;
  QToolButton *onceki_ = nullptr;
  QToolButton *oynat_ = nullptr;
  QToolButton *sonraki_ = nullptr;
  QWidget *tamAlt_ = nullptr;
  QLabel *tamKonum_ = nullptr;
  QSlider *tamKaydirici_ = nullptr;
  QLabel *tamSure_ = nullptr;
  QWidget *alt_ = nullptr;
  QSlider *kaydirici_ = nullptr;
  QLabel *konumYazisi_ = nullptr;
  QLabel *sureYazisi_ = nullptr;
  QListWidget *liste_ = nullptr;
  QWidget *devamBildirimi_ = nullptr;
  QLabel *devamYazisi_ = nullptr;
};

} // namespace kavilo
