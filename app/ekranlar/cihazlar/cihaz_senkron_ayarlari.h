#pragma once

// The settings page of one paired device, full screen: its layer, which of this
// device's folders are backed up to it and how, how the peer's own folders are set for
// this device, which folders and albums the peer may see. The layer selector, the
// own-folder controls and the circles only stage choices; "kaydet" applies them through
// CihazAyarKaydi (one transaction, then the notices), once, with the button disabled
// while it runs. A peer folder's change goes to the peer at once. The page's result:
// true saved as the user's own device, false saved with another layer, none when
// cancelled, closed or unpaired. Peer texts are shown as plain text. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/cihazlar/cihaz_ayar_kaydi.h"
#include "veritabani/kayitlar.h"
#include "veritabani/kodlar.h"

#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace kavilo {

class Veritabani;
class IzinDaireleri;

// One of the peer's folders as its list gives it, read safely: the entry has a
// non-empty text `ad` or is left out; a missing `yon` is "hicbiri", any other word goes
// through the direction reader; a non-boolean `otomatik_yedek` counts as absent (on for
// every direction but "hicbiri"), a non-boolean `sadece_wifi` as true.
struct KarsiKlasor {
  QString ad;
  SenkronTuru yon = SenkronTuru::hicbiri;
  bool otomatikYedek = false;
  bool sadeceWifi = true;
  IzinTuru izin = IzinTuru::yok;
  bool operator==(const KarsiKlasor &) const = default;
};
// The readable entries, in order; one log line when some were left out.
std::vector<KarsiKlasor> karsiKlasorleriOku(const QJsonArray &liste);

class CihazSenkronAyarlari final : public QDialog {
  Q_OBJECT
public:
  // The manual backup flow (the immediate sync and what follows a save as own device;
  // tests replace it).
  using YedekAkisi = std::function<QCoro::Task<void>(Cihaz, QPointer<QObject>, Veritabani &, bool sessiz)>;
  static void yedekAkisiAyarla(YedekAkisi f);
  // The application password question before unpairing (tests replace it).
  using SifreSorusu = std::function<QCoro::Task<bool>(QWidget *baglam, QString baslik)>;
  static void sifreSorusuAyarla(SifreSorusu f);

  CihazSenkronAyarlari(Veritabani &db, Cihaz cihaz, QString kendiId, QString kendiAdi, QWidget *ust = nullptr);
  ~CihazSenkronAyarlari() override;

  // Opens the page over `baglam` and waits for its result.
  static QCoro::Task<std::optional<bool>> ac(QString kendiAdi, QString kendiId, Cihaz cihaz, QWidget *baglam,
                                             Veritabani &db);

  const Cihaz &cihaz() const { return cihaz_; }
  const CihazAyarSecimleri &secimler() const { return s_; }
  const std::vector<Klasor> &klasorler() const { return klasorler_; }
  const std::vector<KarsiKlasor> &karsiKlasorler() const { return karsi_; }
  bool yuklendi() const { return yuklendi_; }
  bool kaydediliyor() const { return kaydediliyor_; }
  std::optional<bool> sonuc() const { return sonuc_; }
  // Raised after every load and rebuild.
  Gozlenebilir<int> &degisim() { return degisim_; }

  // The controls' actions (the buttons call them; tests too).
  void katmanSec(EslesmeKatmani k);
  void kaydet();
  void karsiKlasorAyarGonder(QString ad, std::optional<bool> otomatikYedek, std::optional<bool> sadeceWifi,
                             std::optional<SenkronTuru> yon);
  void simdiEsitle(qint64 klasorId);
  void kaldirSor();

private:
  QCoro::Task<void> yukle();
  QCoro::Task<void> karsiKlasorleriYukle();
  void kur();
  void sonra(std::function<void()> is);
  void blokBaslik(QVBoxLayout *v, const QString &metin, const std::function<void()> &paylas = {},
                  const std::function<void()> &gizle = {});
  QWidget *klasorKarti(const Klasor &k);
  QWidget *karsiKlasorKarti(const KarsiKlasor &e);
  void karsiListesi(QVBoxLayout *v, bool okunur);
  void aileBlogu(QVBoxLayout *v);
  void albumBlogu(QVBoxLayout *v);
  void kendiBlogu(QVBoxLayout *v);
  void bitir(std::optional<bool> sonuc);

  Veritabani &db_;
  Cihaz cihaz_;
  QString kendiId_, kendiAdi_;
  CihazAyarSecimleri s_;
  std::vector<Klasor> klasorler_;
  std::vector<Album> albumler_;
  QHash<QString, std::pair<qint64, qint64>> ozetler_;
  QSet<qint64> esitlenen_;
  std::vector<KarsiKlasor> karsi_;
  bool karsiYukleniyor_ = false;
  bool yuklendi_ = false;
  bool kaydediliyor_ = false;
  std::optional<bool> sonuc_;
  QWidget *icerik_ = nullptr;
  QVBoxLayout *icerikDuzeni_ = nullptr;
  QPushButton *kaydetDugmesi_ = nullptr;
  QPushButton *iptalDugmesi_ = nullptr;
  Gozlenebilir<int> degisim_{0};
};

// What the device detail screen and the wizard's advanced button call: opens the page
// and, when it was saved as the user's own device and `baglam` still lives, runs the
// quiet manual backup with the device row read again.
QCoro::Task<void> cihazAyarlariniAc(QString kendiAdi, QString kendiId, Cihaz cihaz, QWidget *baglam, Veritabani &db);

} // namespace kavilo
