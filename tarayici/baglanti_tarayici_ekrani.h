#pragma once

// The in-app browser: one page view in the profile of baglanti_tarayici_profili.h, with
// the tabs (stored, back at the next start), the address bar, the history, the streams
// the page plays (found by the page hook, the request interceptor and a scan every 3 s;
// HLS masters read for the TV menu), ad blocking, the page's own headers for the streams
// it played, long-press menus and downloads. Part of the module kavilo_tarayici, which
// the links screens load on the first open.
//
// Pages are hostile: a hook report is at most 2048 characters of http(s); the master
// inspection sends cookies and captured headers only for an address the page really
// requested and never fetches a private host that a public page reports; addresses a
// page hands to tabs, downloads or the menu pass the gate. UI thread only.

#include "ekranlar/baglantilar/baglanti_tarayici_kurallari.h"
#include "ekranlar/ekran_kancalari.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QProgressBar;
class QScrollArea;
class QTimer;
class QToolButton;
class QWebEngineView;
class QWebEnginePage;

namespace kavilo {

class Abonelik;
class Veritabani;
class TarayiciSayfasi;
class TarayiciYakalayici;

class BaglantiTarayiciEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  BaglantiTarayiciEkrani(Veritabani &db, QString adres = {}, QWidget *ust = nullptr);
  ~BaglantiTarayiciEkrani() override;

  bool geriYakala() override;

  // The search engine: KAVILO_ARAMA_MOTORU at build time, the preference
  // "tarayici_arama_motoru" over it.
  static QString aramaMotoru();
  // Whether the tabs' writer still has a state to write (tests wait for it).
  static bool sekmeYaziyor();

  // State, for tests.
  const tarayici::SekmeDurumu &sekmeler() const { return sekmeler_; }
  bool sekmelerYuklendi() const { return sekmelerYuklendi_; }
  const QStringList &akislar() const { return akislar_.deger(); }
  const Gozlenebilir<QStringList> &akisListesi() const { return akislar_; }
  const QString &mevcutAdres() const { return mevcutAdres_; }
  const QString &mevcutBaslik() const { return mevcutBaslik_; }
  bool reklamEngeli() const { return reklamEngel_; }
  bool listeSayfasi() const { return listeSayfasi_; }
  double ilerleme() const { return ilerleme_; }
  const tarayici::BaslikOnbellegi &baslikOnbellegi() {
    istekleriIsle();
    return onbellek_;
  }
  QWebEngineView *gorunum() const { return gorunum_; }
  int yuklemeSayaci() const { return yuklemeSayaci_; } // finished loads
  const tarayici::KlavyeDurumu &klavye() const { return klavye_; }
  // The bottom inset an on-screen keyboard takes: the input method's keyboard while it is
  // shown (a desktop without one: 0). Tests put their own reading here.
  static std::function<double()> &klavyeInsetiKaynagi();

  // ---- Tabs, address bar and history ----
  void sekmeKaydet();
  void yeniSekme(std::optional<QString> adres = std::nullopt);
  void sekmeSec(int i);
  void sekmeKapat(int i);
  void git(const QString &metin);
  QCoro::Task<void> gecmisiGoster();
  QCoro::Task<void> sayfaPaylas();
  QCoro::Task<void> metinPaylas(QString metin);
  QCoro::Task<void> baglantiGonder(QString adres, QString baslik = {});
  QCoro::Task<void> ekle(QString adres, std::optional<QString> baslik = std::nullopt, QString kaynak = {},
                         std::optional<QString> tur = std::nullopt);
  // Leaves the screen once the saved page link of the start or current address has a
  // fresh preview (waited for at most 6 s).
  QCoro::Task<void> cikis();
  QCoro::Task<void> cikisGorseli();

  // ---- Page engine ----
  // A stream candidate; `kopru` for a report of the page hook only.
  void akisBulundu(const QString &adres, bool kesin = false);
  QCoro::Task<void> jsIleTara();
  // Called by the interceptor for every request (the UI thread): only the advert check
  // answers at once; the header capture and the stream check of the requests wait in
  // order for istekleriIsle, which a timer runs within 20 ms and every reader of the
  // header cache or of the requested addresses runs first, so each sees all requests
  // made so far.
  // The addresses are taken over (moved into the batch): the engine's call makes no copy.
  void istekGeldi(QUrl adres, QUrl ilkTaraf, QUrl baslatan, bool &engelle);
  void istekleriIsle();
  bool istendiMi(const QString &adres) {
    istekleriIsle();
    return istenenler_.contains(adres);
  }

  // ---- Ad blocking ----
  QCoro::Task<void> reklamDegistir();

  // ---- Streams and playlists ----
  void akislariGoster();
  // The TV menu's stream source: this screen's list and actions.
  void akisKaynagiOl();
  // Casts a found stream: asks for a TV when none is chosen, with the quality the menu's
  // chips chose for it.
  // A saved watch position is offered first: true to resume, false to start over (the
  // position is forgotten), nothing when the question was closed (nothing is cast).
  QCoro::Task<void> akisTvdeYayinla(QString adres);
  QCoro::Task<void> akisOynat(QString adres);
  QCoro::Task<void> akisEkleSec(QString adres);
  QCoro::Task<void> sayfadanListeAktar();

  // ---- Headers ----
  QCoro::Task<tarayici::Basliklar> akisBasliklariHazirla(QString adres);

  // ---- Long press, downloads ----
  // `sagTik`: the engine's context request names what lies there; a hold has only its
  // position (a stale request would offer another element).
  QCoro::Task<void> uzunBas(QPoint konum, bool sagTik);
  QCoro::Task<void> klasoreIndir(QString adres);
  QCoro::Task<void> indirOnayi(QString adres, QString onerilenAd);
  QCoro::Task<void> pdfAc(QString adres);
  void ipucu(const QString &metin);

  // The page asks for a new window (only http(s) becomes a tab).
  void yeniPencere(const QUrl &adres);
  // The engine's download, cancelled and handled here.
  void indirmeIstendi(const QUrl &adres, const QString &mime, const QString &ad);

signals:
  void sayfaBitti(); // after each load-finished sequence (tests)

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;

private:
  friend class TarayiciSayfasi;
  bool gosteriliyor() const;
  void arayuzuKur();
  void cubuklariGuncelle();
  void yerleriYaz();
  void sekmeSeridiniKur();
  void sekmeleriYukle();
  void aktifSekmeyiAc();
  QWebEngineView *web();
  void yuklemeBasladi();
  QCoro::Task<void> yuklemeBitti(bool basarili, int httpKodu);
  void ilerlemeGeldi(int yuzde);
  void adresDegisti(const QUrl &adres);
  QCoro::Task<void> listeyiIncele(QString adres);
  QCoro::Task<void> navDurumu();
  QCoro::Task<void> sayfaHatasi(QString adres);
  void kaydirildi(int y);
  QCoro::Task<void> listeSayfasiMi();
  QCoro::Task<void> adresListeSor(QString adres);
  void reklamStiliUygula();
  QCoro::Task<QString> betik(QString kod);
  QCoro::Task<std::optional<QByteArray>> sayfaResmi(int enGenislik, int kalite);
  QCoro::Task<void> sayfaGorseli(Baglanti baglanti);
  QCoro::Task<void> uzunBasMenusu(tarayici::UzunBasHedefi hedef);
  // The resume question of a cast stream: true resumes, false starts over, nothing when
  // it was closed unanswered.
  QCoro::Task<std::optional<bool>> devamSorusu(qint64 konumMs);

  Veritabani &db_;
  QString baslangic_;

  // Tabs and frame.
  tarayici::SekmeDurumu sekmeler_;
  bool sekmelerYuklendi_ = false;
  bool kullaniciGizledi_ = false;
  QLineEdit *adresAlani_ = nullptr;
  QToolButton *kalkan_ = nullptr;
  QToolButton *ekleDugmesi_ = nullptr;
  QToolButton *geriDugmesi_ = nullptr;
  QToolButton *ileriDugmesi_ = nullptr;
  QToolButton *akisDugmesi_ = nullptr;
  QToolButton *gosterDugmesi_ = nullptr;
  QLabel *rozet_ = nullptr;
  QProgressBar *ilerlemeCizgisi_ = nullptr;
  QWidget *ustCubuk_ = nullptr;
  QWidget *altAlan_ = nullptr;
  QWidget *listeBandi_ = nullptr;
  QWidget *sekmeSeridi_ = nullptr;
  QScrollArea *sekmeKaydirma_ = nullptr; // the chips, scrolled sideways
  QWidget *sekmeKabi_ = nullptr;
  QHBoxLayout *sekmeSatiri_ = nullptr;
  QWidget *sayfaAlani_ = nullptr;
  QLabel *donukResim_ = nullptr;

  // Page engine.
  QWebEngineView *gorunum_ = nullptr;
  TarayiciSayfasi *sayfa_ = nullptr;
  TarayiciYakalayici *yakalayici_ = nullptr;
  QString mevcutAdres_;
  QString mevcutBaslik_;
  Gozlenebilir<QStringList> akislar_;
  QSet<QString> gizliAkislar_;
  QSet<QString> incelenenler_;
  QSet<QString> sorulanListeler_;
  QSet<QString> bildirilenHatalar_;
  QSet<QString> istenenler_; // stream-like addresses the page really requested
  double ilerleme_ = 0;
  bool geriOlur_ = false;
  bool ileriOlur_ = false;
  tarayici::KaydirmaDurumu kaydirma_;
  tarayici::KlavyeDurumu klavye_;
  QTimer *taramaZamanlayici_ = nullptr;
  bool listeSayfasi_ = false;
  bool reklamEngel_ = false;
  int yuklemeSayaci_ = 0;
  tarayici::BaslikOnbellegi onbellek_;
  tarayici::BaslikTahmini baslikTahmini_;
  // The requests not yet captured, in the order made (istekGeldi).
  struct BekleyenIstek {
    QUrl adres, ilkTaraf, baslatan;
    QString host;
  };
  std::vector<BekleyenIstek> bekleyenIstekler_;
  QTimer *istekZamanlayici_ = nullptr;
  QNetworkAccessManager *inceleme_ = nullptr;
  Abonelik yeniSekmeAbonelik_;
  Abonelik akisAbonelik_;
  Abonelik tvMenusuAbonelik_;
  // A hold of 500 ms on the page is a long press, as a right click is.
  QTimer *basiliTut_ = nullptr;
  QPoint basmaYeri_;

  // One download question and one PDF screen at a time.
  bool soruAcik_ = false;
  bool pdfAcik_ = false;
  // Still image while a sheet is open.
  bool donuk_ = false;
  bool cikiyor_ = false;
  bool yerPlanli_ = false;
};

} // namespace kavilo
