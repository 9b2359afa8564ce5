#pragma once

// What the LAN pairing handlers, the reachability queries and the connection-state
// decision ask of the internet road, as interfaces that the signalling client and the
// internet sync implement and install. Until one is installed its calls are skipped
// (one log line each) and its questions answer as nothing: not connected, no presence,
// no WebRTC connection, nobody asleep. UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"
#include "veritabani/kodlar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

// One presence report of the signalling server about a device.
struct CevrimiciDurumu {
  QString cihazId;
  bool cevrimici = false;
  bool uyuyor = false;
  bool ayniAgda = false;
  std::optional<QString> yerelIp; // trimmed; none when the report carried none

  // The server reports both devices on one network and the device told its address.
  bool lanDenenebilir() const { return ayniAgda && yerelIp && !yerelIp->isEmpty(); }
};

// The signalling client, as these parts use it.
class InternetSinyalYolu {
public:
  virtual ~InternetSinyalYolu() = default;
  // The server connection is open now.
  virtual bool bagliMi() const = 0;
  // The last presence report of the device when it arrived at most 6 s ago.
  virtual std::optional<CevrimiciDurumu> tazeDurum(const QString &cihazId) const = 0;
  // The online flag of the last presence notice when it is at most 60 s old.
  virtual std::optional<bool> sunucuCevrimiciMi(const QString &cihazId) const = 0;
  // Every presence report the server sends (answers to address queries included).
  virtual const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const = 0;
  // {"tip":"adres_sorgu",...} / {"tip":"adres_sorgu_toplu",...} while connected, else nothing.
  virtual void adresSorgula(const QString &cihazId) = 0;
  virtual void adresSorgulaToplu(const QStringList &cihazIdleri) = 0;
  // {"tip":"ag_degisti_bildir","hedefCihazId":id} while connected; otherwise the id joins
  // the pending network-change notices sent right after the next connection.
  virtual void agDegistiBildir(const QString &cihazId) = 0;
  // A relayed peer signal ({"tip":"webrtc_sinyal","hedefCihazId":id,"veri":veri}).
  virtual void webrtcSinyalGonder(const QString &cihazId, const QJsonObject &veri) = 0;
};

// The internet sync, as these parts use it: its senders of relayed pairing signals and
// its view of the peer connections.
class InternetSenkronYolu {
public:
  virtual ~InternetSenkronYolu() = default;
  virtual void katmanBildir(const QString &cihazId, qint64 katman) = 0;
  virtual void katmanIstegiGonder(const QString &cihazId, qint64 katman) = 0;
  virtual void katmanYanitGonder(const QString &cihazId, qint64 katman, bool onay) = 0;
  virtual void tekrarEslesmeIstegiGonder(const QString &cihazId, const QString &kendiAd) = 0;
  virtual void tekrarEslesmeYanitGonder(const QString &cihazId, bool onay, const std::optional<QString> &token) = 0;
  virtual void eslesmeDurumYanitGonder(const QString &cihazId, bool eslesmeVar) = 0;
  virtual void eslesmeKoptuBildir(const QString &cihazId) = 0;
  // One data channel to the device obtained and given back at once.
  virtual QCoro::Task<bool> erisilebilirMi(QString cihazId) = 0;
  // The device is online for the internet road: a connected session, a fresh cached
  // report, or the server's answer to a presence question.
  virtual QCoro::Task<bool> cevrimiciMi(QString cihazId) = 0;

  // ---- the pull (each never raises: a failure gives the empty or false result)

  // Refreshes the device's index over the internet (started, not awaited by callers).
  virtual QCoro::Task<void> indexYenileYeniOgeler(QString cihazId, QString guvenToken) = 0;
  // Pulls the device's index (its changes since the stored stamp; `tamZorla`: whole)
  // and gives the device's live rows whose keys were new, newest first.
  virtual QCoro::Task<std::vector<Oge>> yeniOgeleriCek(QString cihazId, QString guvenToken, bool tamZorla) = 0;
  // The same; true when an index answer was merged.
  virtual QCoro::Task<bool> indexYenile(QString cihazId, QString guvenToken) = 0;
  // The keys the device offers for backup; none on any failure.
  virtual QCoro::Task<std::optional<QSet<QString>>> yedekListesiAl(QString cihazId, QString guvenToken) = 0;
  // Of `uuidler`, those the device does not hold (only asked keys); empty at once for
  // none; none on any failure.
  virtual QCoro::Task<std::optional<QSet<QString>>> yedekEksikleriSorgula(QString cihazId, QString guvenToken,
                                                                          QStringList uuidler) = 0;
  // The device's list of the items it holds as synced from this device; empty on failure.
  virtual QCoro::Task<QList<QJsonObject>> esitlenenOgeleriGetir(QString cihazId, QString guvenToken) = 0;
  // The device's folders with their settings for this device ("ad", "yon",
  // "otomatik_yedek", "sadece_wifi", "izin_turu"); empty on failure.
  virtual QCoro::Task<QJsonArray> klasorListesiAl(QString cihazId, QString guvenToken) = 0;
  // Sets the device's setting for one of its folders (its "ad"); not answered.
  virtual void karsiKlasorYonAyarla(QString cihazId, QString guvenToken, QString klasorAdi,
                                    std::optional<bool> otomatikYedek, std::optional<bool> sadeceWifi,
                                    std::optional<SenkronTuru> yon) = 0;
  // Asks the device to pull from this one (the relayed "senkron_tetikle", with the
  // folders that back up to it automatically); returns at once.
  virtual void senkronTetikleGonder(QString cihazId) = 0;
  // Tells the device that the item `uuid` was deleted here (the relayed "oge_sil").
  virtual void ogeSilBildir(QString cihazId, QString uuid) = 0;
  // Starts the automatic sync of every own device (tray, forced refresh).
  virtual void tumEslesmisleriOtomatikSenkronla() = 0;
  // The item `uuid` of the device into `hedefYol` (a free name beside it when that is
  // taken), `zamanAsimiMs` the idle limit, `ilerleme` (may be empty) told the bytes
  // received and the total: the path written, or none.
  virtual QCoro::Task<std::optional<QString>> dosyaIndirHedefe(QString cihazId, QString guvenToken, QString uuid,
                                                               QString hedefYol, std::optional<qint64> zamanAsimiMs,
                                                               std::function<void(qint64, qint64)> ilerleme) = 0;
  // Thumbnails of the device's items into the remote-thumbnail folder and their rows.
  virtual QCoro::Task<bool> thumbnailIndir(QString cihazId, QString guvenToken, QString uuid) = 0;
  virtual QCoro::Task<qint64> thumbnailleriTopluIndir(QString cihazId, QString guvenToken, QStringList uuidler) = 0;

  virtual bool cihazWebrtcBagliMi(const QString &cihazId) = 0;
  virtual bool cihazSunucudaUyuyorMu(const QString &cihazId) const = 0;
  virtual bool cihazKirmiziGosterilsinMi(const QString &cihazId) const = 0;
  // The connection-state version views rebuild on, and its raise.
  virtual const Gozlenebilir<qint64> &baglantiSurumu() const = 0;
  virtual void baglantiSurumunuArttir() = 0;
};

// Installs the process's signalling client / internet sync (nullptr removes it). Not
// owned: each must stay alive while installed.
void internetSinyalYoluAyarla(InternetSinyalYolu *yol);
InternetSinyalYolu *internetSinyalYolu();
void internetSenkronYoluAyarla(InternetSenkronYolu *yol);
InternetSenkronYolu *internetSenkronYolu();

// Writes the one line of a skipped internet step (`neyi`: what was not sent or asked).
void internetYokYaz(const QString &bilesen, const QString &neyi);

} // namespace kavilo
