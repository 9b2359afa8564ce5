#pragma once

// The viewer's local videos: one video session per page that holds one (only the
// current page and its neighbours), opened paused at the stored position, given up with
// its resume point on a page change and on closing; auto-advance at a video's end; the
// controls (widgets/video_kontrolleri) with their 2 s auto-hide, the gestures of the
// video page (its zoom, 1–4×, by Ctrl+wheel or a pinch), the brightness layer, the awake
// display while playing and the pause when the window is minimised or hidden. The
// viewer owns one and hands it what it needs in `Baglam`. UI thread.

#include "cekirdek/akis.h"
#include "ekranlar/goruntuleyici/uzak_sahip_bekcisi.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace kavilo {

class ParcaliVideoKaynagi;
namespace uzak_akis {
enum class Sonuc;
}
class TekSeferlikBitis;
class Veritabani;
class VideoKontrolleri;
class VideoOturumu;
class VideoSayfasi;
class Zamanlayici;

class GoruntuleyiciVideo : public QObject {
  Q_OBJECT
public:
  struct Baglam {
    Veritabani *db = nullptr;
    std::function<const Oge &(int)> oge;
    int sayi = 0;
    std::function<int()> guncel;
    std::function<std::optional<QString>(const Oge &)> yerelYol;
    std::function<QWidget *(int)> sayfa;
    std::function<void(int)> sayfayaGit; // by a step
    std::function<bool()> kontrollerGorunur;
    std::function<void(bool)> kontrollerGorunurAyarla;
    std::function<void(const QString &)> gosterge;
    std::function<bool()> tamEkran;
    std::function<void(bool)> tamEkranAyarla;
    std::function<double()> sesSeviyesi;
    std::function<void(double)> sesSeviyesiAyarla;
    std::function<void()> kapat;
    std::function<void()> yerlesim;
    std::optional<int> slaytSaniye;
  };

  GoruntuleyiciVideo(Baglam b, QWidget *ekran);
  ~GoruntuleyiciVideo() override;

  // The page of a local video item (the session is attached when it exists).
  QWidget *sayfaKur(int indeks, QWidget *ust);
  // Opens the session of page `indeks` when it has none (local files only).
  void videoYukle(int indeks);
  // The viewer moved to `yeni` (its current index already set).
  void sayfaDegisti(int yeni);
  // Closing: every resume point stored, every session released, timers stopped.
  void kapanis();

  // The media names for a current item that is not audio; true when handled.
  bool medyaTusu(const QString &ad);
  // Space: true when the current page's session knows its picture size.
  bool bosluk();
  // The viewer's volume changed: the current session follows.
  void sesUygula();
  // Places the controls and the brightness layer over `alan` (the pages).
  void yerlestir(QRect alan, bool yatay, int seritPayi);

  VideoOturumu *oturum(int indeks) const;
  int oturumSayisi() const { return int(oturumlar_.size()); }
  QList<int> oturumIndeksleri() const;
  VideoKontrolleri *kontroller() const { return kontroller_; }
  VideoSayfasi *videoSayfasi(int indeks) const;
  double parlaklik() const { return parlaklik_; }
  int donus(int indeks) const { return donusler_.value(indeks, 0); }
  double zoom() const { return zoom_; }
  bool gizlemeBekliyor() const;
  // The controls show for the current page (a ready video session).
  bool kontrollerVar() const;
  // The thumbnail strip gives way: the current video plays or is about to.
  bool seritiGizler() const;

  // (Re)starts the 2 s auto-hide of the controls; cancels it.
  void gizlemeyiBaslat();
  void gizlemeyiDurdur();
  // The SD/HD choice of a remote video (SD by default): a change lets the page's session
  // go and opens it again the chosen way.
  bool hdMi(const QString &uuid) const { return hdIstenen_.contains(uuid); }
  void hdAyarla(int indeks, bool hd);
  // The choice alone, for an item that is not a video (a remote image's pill).
  void hdIsaretle(const QString &uuid, bool hd) {
    if (hd)
      hdIstenen_.insert(uuid);
    else
      hdIstenen_.remove(uuid);
  }
  // Asked before a full download of a remote video that failed to stream (the item);
  // unset: the viewer's dialog ("uzak_akis_basarisiz_baslik", "evet"/"hayir").
  std::function<QCoro::Task<bool>(Oge)> indirmeSorusu;
  // A remote page whose playback waited this long for data, or whose owner went (the
  // watch of UzakSahipBekcisi), stops with "goruntuleyici_uzak_koptu"; a tap reopens it
  // where it stood.
  qint64 uzakBeklemeSiniriMs = 30'000;
  bool koptuMu(int indeks) const { return koptu_.contains(indeks); }
  // Skips the current session by `saniye`.
  void saniyeAtla(int saniye);
  // Rotates the current page's video a quarter turn clockwise.
  void dondur();
  void otomatikGecisDegistir();
  // Once page `indeks`'s session is ready: to `konumUs` (when above 0), then playing.
  void yerelDevamEt(int indeks, qint64 konumUs);

signals:
  // The current page's zoom lock changed (the pager stops paging while zoomed).
  void yakinlastirmaDegisti(bool yakin);
  // A full download of a remote item moved on (its share, 0 … 1).
  void indirmeIlerledi(const QString &uuid, double pay);

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  QCoro::Task<void> oturumAc(int indeks, QString yol, std::optional<qint64> bilinenSureUs);
  // Opens page `indeks`'s session on `yol` within `sinirMs`: "" when it opened, else why
  // (the session gone again; kVazgecildi when the page or viewer went meanwhile).
  // `lanSahibi`: the owner's LAN address when `yol` is its media server's URL.
  QCoro::Task<QString> oturumAcDene(int indeks, QString yol, std::optional<qint64> bilinenSureUs, qint64 sinirMs,
                                    QString lanSahibi);
  void oturumuAt(int indeks, VideoOturumu *o);
  static inline const QString kVazgecildi = QStringLiteral("vazgeçildi");
  void acilamadi(int indeks, VideoOturumu *o, const QString &neden);
  void sayfaBagla(int indeks);
  void videoBitti(int indeks);
  void konumKaydet(int indeks, VideoOturumu &o);
  void birak(int indeks);
  // A paired device's video without a copy here (goruntuleyici_uzak_video.cpp): the
  // owner's media server on the LAN, else over the internet sync the chunked way (a
  // sparse cache), else a whole stream, each served to the player by the loopback stream
  // server; else, once asked, a full download.
  QCoro::Task<void> uzakOturumAc(int indeks, std::optional<qint64> bilinenSureUs);
  // One road each (uzak_akis::Yol); uzakOturumAc asks uzak_akis::sonrakiYol for the next.
  QCoro::Task<uzak_akis::Sonuc> uzakLanDene(int indeks, Oge oge, Cihaz c, bool hd, std::optional<qint64> bilinen);
  QCoro::Task<uzak_akis::Sonuc> uzakParcaliDene(int indeks, Oge oge, Cihaz c, bool hd, std::optional<qint64> bilinen);
  QCoro::Task<uzak_akis::Sonuc> uzakAkisDene(int indeks, Oge oge, Cihaz c, bool hd, std::optional<qint64> bilinen);
  QCoro::Task<uzak_akis::Sonuc> uzakAkisDosyasiDene(int indeks, Oge oge, std::optional<qint64> bilinen);
  QCoro::Task<void> uzakTamIndir(int indeks, Oge oge, bool sor);
  bool istenir(int indeks, const QString &uuid) const;
  void uzakBekciTik();
  void uzakKoptu(int indeks, const QString &neden);
  // The owner's file changed under a chunked cache: made afresh once, else the failure.
  void uzakDosyaDegisti(const QString &uuid);
  void uzakBirak(int indeks);
  void durumDegisti(int indeks);
  void uyanikGuncelle();
  void pencereArkadaMi();
  void zoomAyarla(double z);
  VideoOturumu *guncelOturum() const { return oturum(b_.guncel()); }

  Baglam b_;
  QWidget *ekran_;
  std::map<int, std::unique_ptr<VideoOturumu>> oturumlar_;
  QSet<int> acilamayan_;
  struct UzakVideo {
    QString uuid;
    QString cihazId;
    QString yol; // the cache file, deleted when the page lets it go
    std::shared_ptr<ParcaliVideoKaynagi> kaynak; // the chunked way; none: a whole stream
    bool akis = false;                           // a whole stream at /video_akis/
    bool lan = false;                            // the owner's media server on the LAN
    QUrl lanUrl;                                 // its address (lan only)
    std::optional<UzakSahipBekcisi> bekci; // the watch of the owner, from the first tick with a session
  };
  std::map<int, UzakVideo> uzaklar_;
  QSet<int> uzakAciliyor_;
  QSet<QString> hdIstenen_;
  QSet<int> koptu_;
  QSet<int> yenidenAcilacak_;   // pages whose owner's file changed while they opened
  QSet<int> hdYenidenAcilacak_; // pages whose SD/HD choice changed while they opened
  QSet<QString> tazelenenler_; // items whose cache was made afresh once
  Abonelik degisimAboneligi_;
  // Sparse caches being closed, by path: a new one at the path waits for its end.
  std::map<QString, std::shared_ptr<TekSeferlikBitis>> kapanislar_;
  std::unique_ptr<Zamanlayici> uzakBekci_;
  QSet<QString> akisCihazlari_;          // devices this viewer streamed from
  QHash<QString, QString> indirilenler_; // full downloads of this viewer, by uuid
  QHash<QString, double> indirmeYuzdesi_; // running full downloads' shares, by uuid
  qint64 sonYuzdeCizimi_ = 0;
  void yuzdeGuncelle(const QString &uuid, qint64 alinan, qint64 toplam);
  void indirmeGoster(const QString &uuid, std::optional<double> pay);
  QHash<QString, qint64> sonKonumlar_; // resume points stored in this viewer, by uuid
  QHash<int, int> donusler_;
  double parlaklik_ = 1;
  double zoom_ = 1;
  VideoKontrolleri *kontroller_ = nullptr;
  QWidget *karartma_ = nullptr;
  std::unique_ptr<Zamanlayici> gizleme_, komsu_, devam_;
  int devamTik_ = 0;
  bool kapandi_ = false;
  QPointer<QWidget> pencere_;
};

} // namespace kavilo
