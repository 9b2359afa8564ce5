#pragma once

// The conversation with one paired device or one group: a title bar naming the peer or
// the group, the timeline (one list view over the rows of iletisim_satirlari.h, drawn
// by one delegate), and at the foot the composer or a notice that says why nothing can
// be sent. It reads database watches and calls the conversation service; every message
// on the wire is the service's own.
//
// Read marks move only while this screen is the top page of a visible, active window:
// on a delivery, when it becomes so again, and when it closes. Balloon buttons are real
// buttons laid over the visible rows; each stays with its record while the row is in
// sight, so a scroll only moves them. Checks of the records' files run off the UI
// thread, tagged with the delivery they belong to; previews are decoded on workers when
// their rows come near the visible ones. UI thread only.

#include "ekranlar/iletisim/iletisim_balon_cizici.h" // BalonYerlesimi
#include "ekranlar/iletisim/iletisim_balonlari.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "veritabani/iletisim_sorgulari.h" // KonusmaSayimi
#include "veritabani/kayitlar.h"

#include "cekirdek/akis.h"

#include <QDate>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QTimer;
class QToolButton;

namespace kavilo {

class IletisimBalonDugmesi;
class IletisimBesteci;
class IletisimSatirModeli;
class Veritabani;

class IletisimEkrani final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kUzunBasmaMs = 450;
  // A conversation with at least this many records shows its newest ones (the rows they
  // alone decide) before it has been read whole.
  static constexpr int kIlkOkunan = 200;

  // Exactly one of `esCihazId` (a device conversation) and `kumeId` (a group's) is set.
  IletisimEkrani(Veritabani &db, QString esCihazId, QString kumeId, QWidget *ust = nullptr);
  ~IletisimEkrani() override;

  bool grupMu() const { return grup_; }
  const QString &es() const { return es_; }
  const QString &kumeId() const { return kumeId_; }
  QString okunduAnahtari() const { return grup_ ? kumeId_ : es_; }

  // What the screen shows now (tests and the walks read these).
  QString baslik() const;
  QString altBaslik() const;
  // The notice in place of the composer, or empty when the composer shows.
  QString bildirim() const;
  QListView *liste() const { return liste_; }
  // The balloons' buttons now shown, top to bottom (for the screen's accessible node).
  std::vector<QPushButton *> gorunenDugmeler() const;
  IletisimSatirModeli *model() const { return model_; }
  IletisimBesteci *besteci() const { return besteci_; }
  const std::vector<IletisimKaydi> &kayitlar() const { return *kayitlar_; }
  // Busy flags of answers on the way, by record id (they outlive a rebuilt row).
  bool mesgul(const QString &kayitId) const { return mesguller_.contains(kayitId); }
  // How many rows were built from records since the screen opened: a whole build counts
  // every row, a change of a few records the rows of the days they left or joined.
  qint64 kurulanSatirlar() const { return kurulanSatirlar_; }
  // Whether the preview of `k` is decoded and kept for its cells.
  bool onizlemeHazir(const IletisimKaydi &k) const { return onizlemeler_.contains(onizlemeAnahtari(k)); }
  // The decoded previews kept: at most `kOnizlemeBellegi` bytes (a peer's preview may
  // decode to a megabyte) and `kOnizlemeSayisi` of them, the oldest going first.
  static constexpr qint64 kOnizlemeBellegi = 192 * 1024 * 1024;
  static constexpr qsizetype kOnizlemeSayisi = 20'000;
  qint64 onizlemeBaytlari() const { return onizlemeBaytlari_; }
  void onizlemeBelleginiSinirla(qint64 bayt) { onizlemeSiniri_ = bayt; }

  // A balloon button's action on the row with `anahtar`.
  void dugmeEylemi(const QString &anahtar, BalonDugmesi dugme);
  // Answers a pairing request's balloon ("kabul" after its password, "red", "engelle").
  QCoro::Task<void> eslesmeYanitla(IletisimKaydi kayit, QString karar);
  // A tap on the row's balloon: opens its ready files, or an accepted invitation's album.
  QCoro::Task<void> ac(QString anahtar);
  // Pushes the gallery on the album of an accepted invitation, else a short notice.
  QCoro::Task<void> albumAc(IletisimKaydi kayit);
  // The long-press menu of the row's balloon.
  QCoro::Task<void> menuAc(QString anahtar);
  // The title menu's entries: block the peer; report it with a reason chosen in a dialog,
  // which blocks it too. A short notice says what was done.
  QCoro::Task<void> engelle();
  QCoro::Task<void> sikayetEt();

  // Whether the screen is the top page of a visible, active window.
  bool gorunurVeUstte() const;

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;
  void showEvent(QShowEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  // A device conversation with a paired-device row: the title bar's backdrop, tinted by
  // the device's connection state as on the device screen.
  void paintEvent(QPaintEvent *olay) override;

private:
  void baslikKur();
  void teslimGeldi(const KonusmaTeslimi &t);
  // A delivery of few changed records: those that leave every row in place are put in
  // their rows; when one is added, removed or goes to another row, only the rows of the
  // days it left or joined are built again. False when the delivery needs the whole
  // rebuild.
  bool degisenleriUygula(const KonusmaTeslimi &t);
  // Builds rows again with `kur`, the view kept where it was: at the bottom when it was
  // there, else with the row at its top where it stood.
  void gorunumuKoruyarakKur(const std::function<void()> &kur);
  // Builds the rows of these local days again from kayitlar_ and puts them in place of
  // the days' rows now shown.
  void gunleriKur(const QSet<QDate> &gunler);
  void kayitlarGeldi(std::shared_ptr<const std::vector<IletisimKaydi>> l);
  // The newest kIlkOkunan records, read before the watch's first delivery.
  void sonKayitlarGeldi(std::vector<IletisimKaydi> l);
  // Which files exist, of every record or only of `yalniz`.
  void hazirlariDenetle(const std::vector<IletisimKaydi> *yalniz = nullptr);
  // The local items of the files of `adaylar` (id, path) found ready, in one job, and
  // whether their thumbnail files exist; `hepsi`: every ready file, so entries of other
  // paths go.
  void hazirOgeleriOku(const QList<QPair<QString, QString>> &adaylar, const QSet<QString> &hazir, bool hepsi);
  // Asks for the preview a cell shows; the asks of one loop turn are decoded in one job.
  void onizlemeIste(const QString &anahtar, const QString &metin, int kenar);
  void onizlemeleriCoz();
  // Asks for the previews of the rows within two viewport heights above the visible
  // ones and one below, and for their balloons' backgrounds, so that a scroll finds them
  // made.
  void onizlemeleriOndenIste();
  // Calls `f(row, its rectangle, row)` for each row visible or within `ustPay` pixels
  // above and `altPay` below the viewport, top to bottom.
  void gorunurSatirlar(const std::function<void(int, const QRect &, const IletisimSatiri &)> &f, int ustPay = 0,
                       int altPay = 0) const;
  // The rows within two viewport heights above the first view of the whole conversation,
  // painted once off screen, one per loop turn: the glyphs, emoji and balloon shapes of
  // their kinds are then cached before the first turns of the wheel reach them.
  void cizimiIsit();
  void satirIsit();
  void baslikGuncelle();
  void altGuncelle();
  void dugmeleriYerlestir();
  // One placement on the loop's next turn, however many changes ask for it meanwhile.
  void dugmeleriSonraYerlestir();
  void okunduIsaretleGerekirse();
  void notGoster(const QString &metin);
  const IletisimSatiri *satirBul(const QString &anahtar) const;

  Veritabani &db_;
  QString es_, kumeId_;
  bool grup_;
  std::shared_ptr<const std::vector<IletisimKaydi>> kayitlar_ = std::make_shared<const std::vector<IletisimKaydi>>();
  quint64 teslimSurumu_ = 0;
  bool kayitGeldi_ = false;
  bool cizimIsitildi_ = false;
  QStringList isitilacaklar_;
  std::vector<Cihaz> cihazlar_;
  std::vector<KaynakCihaz> kaynaklar_;
  std::optional<IletisimCihazi> esGirdisi_;
  std::optional<Grup> grupSatiri_;
  QHash<QString, QString> uyeEtiketleri_;
  QSet<QString> mesguller_;
  quint64 nesil_ = 0;
  // What checks of a few records found during the whole check of `nesil_` (id → ready):
  // they saw newer files than that check, so its result does not undo them.
  QHash<QString, bool> kismiHazirlar_;
  // The local item of a ready file, by path: its kind and its thumbnail file when that
  // exists. A cell draws the thumbnail, else a picture file itself.
  struct HazirOge {
    QString tur, kucukResim;
  };
  QHash<QString, HazirOge> hazirOgeler_;
  quint64 ogeNesli_ = 0;
  // Decoded previews by "{id}|{hash of the text}", those being decoded, and those asked
  // for since the last job (key, text, and the side of the cell that shows it, 0 when
  // unknown: the workers round the cell's copy for the delegate too).
  QHash<QString, QPixmap> onizlemeler_;
  std::deque<QString> onizlemeSirasi_; // their keys, oldest first
  qint64 onizlemeBaytlari_ = 0, onizlemeSiniri_ = kOnizlemeBellegi;
  void onizlemeKoy(const QString &anahtar, const QPixmap &resim);
  QSet<QString> cozulenler_;
  struct OnizlemeIstegi {
    QString anahtar, metin;
    int kenar = 0;
  };
  QList<OnizlemeIstegi> istenenOnizlemeler_;
  // Balloon backgrounds the rows ahead will want, made with the previews' job (their
  // kept keys: being made).
  QList<BalonSusuIstegi> istenenSuslar_;
  QSet<QString> yapilanSuslar_;
  bool isPlanli_ = false;
  // One job for what the asks of this loop turn want.
  void isiPlanla();
  // Record id → its preview text and that text's cache key, so that a repaint hashes
  // only previews that changed.
  mutable QHash<QString, std::pair<QString, QString>> onizlemeAnahtarlari_;
  QString onizlemeAnahtari(const IletisimKaydi &k) const;
  // The delivery's records summed up for the title.
  KonusmaSayimi sayim_;
  qint64 kurulanSatirlar_ = 0;
  bool isaretBekliyor_ = false;
  bool yenidenKuruluyor_ = false; // the rows are being rebuilt, then laid out at once
  bool yerlesimBekliyor_ = false;

  QWidget *baslikCubugu_ = nullptr;
  QLabel *resim_ = nullptr;
  QLabel *baslik_ = nullptr;
  QLabel *altBaslik_ = nullptr;
  QToolButton *grupKurDugmesi_ = nullptr;
  QToolButton *klasorDugmesi_ = nullptr;
  QToolButton *menuDugmesi_ = nullptr;
  QToolButton *uyelerDugmesi_ = nullptr;
  QListView *liste_ = nullptr;
  QLabel *bos_ = nullptr;
  QLabel *bildirim_ = nullptr;
  IletisimBesteci *besteci_ = nullptr;
  IletisimSatirModeli *model_ = nullptr;
  IletisimBalonCizici *cizici_ = nullptr;
  std::vector<QPointer<IletisimBalonDugmesi>> dugmeHavuzu_;
  std::vector<QPointer<IletisimBalonDugmesi>> dugmeSirasi_; // the shown ones, top to bottom
  // Row key → its buttons (in row coordinates) since the last change of any row; a
  // scroll lays out only the rows that came into sight.
  QHash<QString, QList<BalonYerlesimi::Dugme>> dugmeOnbellegi_;
  // The top visible row when previews were last asked for ahead (-2: ask again), and
  // the rows (keys) asked for since any row last changed: those of `sorulanNesli_`.
  // A change starts a new generation instead of emptying the table, which keeps its
  // size: refilled from empty during a scroll, it would rehash within frames.
  int onizlemeUstSatiri_ = -2;
  QHash<QString, quint32> onizlemesiSorulanlar_;
  quint32 sorulanNesli_ = 1;
  QTimer *uzunBasma_ = nullptr;
  QString basilanAnahtar_;
  QTimer *isaretZamanlayici_ = nullptr;
  std::vector<Abonelik> abonelikler_;
};

// Pushes the device's conversation (the navigator's fade), at once.
void iletisimEkraniniAc(QWidget *baglam, Veritabani &db, const QString &cihazId);
// Pushes a group's conversation.
void grupIletisiminiAc(QWidget *baglam, Veritabani &db, const QString &kumeId);

} // namespace kavilo
