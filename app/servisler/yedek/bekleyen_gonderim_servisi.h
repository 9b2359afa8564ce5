#pragma once

// Sends that wait: files the user sent to a device that could not be reached, or to a
// person not paired yet. They live in "bekleyen_gonderimler.json" in the
// application-support folder (a JSON array in queue order, written atomically) until
// they are handed over. Sends to a device are tried every 30 s (saat()) once the device
// is reachable; sends to a person start when a pairing with one of that person's devices
// is made.
//
// A send is handed over to the transfer service (`teslimEt`), which answers once every
// file's transfer ended: the send then keeps only its failed files (refused ones leave,
// with one log line) and leaves the file when none is left, or when none of its files
// exists any more; a hand-over that throws keeps the send whole for the next pass. Each
// hand-over of a pass runs on its own, without holding the pass, and a send being handed
// over is not taken a second time. Unset, a pass logs once and keeps every send. A send
// to a person, handed over to that person's new device, belongs to the device after.
//
// Reading is forgiving: an element that is not a send is skipped with one log line; a
// file that does not decode at all leaves the list empty and is moved aside as
// "bekleyen_gonderimler.json.bozuk-<time>" before the next write replaces it.
//
// UI thread only; one instance for the process (`instance`); tests make their own.

#include "cekirdek/akis.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class Veritabani;
class Zamanlayici;

struct BekleyenGonderim {
  QString id;
  QStringList dosyalar;
  std::optional<QString> kullaniciId;
  std::optional<QString> cihazId;
  std::optional<QString> eposta;
  std::optional<QString> telefon;
  QString ad;
  QDateTime olusturma;

  // The file's object: "id", "dosyalar", "kullaniciId", "cihazId", "eposta", "telefon",
  // "ad", "olusturma" (local time, ISO 8601 with milliseconds, no zone), in that order.
  QByteArray toJson() const;
  // None without a text "id"; a missing "dosyalar" is empty, a missing "ad" "", an
  // "olusturma" that is not a date and time `simdi`.
  static std::optional<BekleyenGonderim> fromJson(const QJsonObject &o, const QDateTime &simdi);
  bool operator==(const BekleyenGonderim &) const = default;
};

class BekleyenGonderimServisi {
public:
  static constexpr qint64 kDenemeAraligiMs = 30'000;
  static constexpr const char *kDosyaAdi = "bekleyen_gonderimler.json";

  enum class TeslimSonucu {
    gonderildi,
    reddedildi,
    basarisiz
  };
  struct DosyaTeslimi {
    QString dosya;
    TeslimSonucu sonuc = TeslimSonucu::basarisiz;
  };
  // The files of one send to a device, each with how its transfer ended; a failure to
  // hand them over at all is thrown.
  using Teslim = std::function<QCoro::Task<QList<DosyaTeslimi>>(QStringList dosyalar, QString cihazId)>;
  // Whether a device is reachable now; unset: CevrimKontrolServisi::sor.
  using Erisim = std::function<QCoro::Task<bool>(Veritabani &, QString cihazId)>;

  static BekleyenGonderimServisi &instance();
  // `dosyaYolu` empty: the file in the application-support folder.
  explicit BekleyenGonderimServisi(QString dosyaYolu = {});
  ~BekleyenGonderimServisi();

  Teslim teslimEt;
  Erisim erisilebilirMi;

  const Gozlenebilir<QList<BekleyenGonderim>> &gonderimler() const { return gonderimler_; }

  QCoro::Task<void> yukle();
  // Queues `g` and writes the file; false when the write failed (the send stays queued in
  // memory and the next successful write keeps it).
  QCoro::Task<bool> ekle(BekleyenGonderim g);
  QCoro::Task<void> sil(QString id);
  // Starts the 30 s retry and runs one pass now.
  void cihazBeklemeyiBaslat(Veritabani &db);
  QCoro::Task<void> cihazlariDene(Veritabani &db);
  // The sends waiting for `kullaniciId` go to the new device, one after the other; the
  // number of files sent. A failing hand-over keeps its send.
  QCoro::Task<int> eslesmeKuruldu(QString cihazId, std::optional<QString> kullaniciId);

  QString dosyaYolu() const;

private:
  // Writes the whole list; false when it did not reach the file.
  QCoro::Task<bool> kaydet();
  // The existing files of `g`, in order.
  static QStringList mevcutDosyalar(const BekleyenGonderim &g);
  void listedenCikar(const QString &id);
  // Hands one send over and keeps what failed; adds the files sent to `gonderilen`.
  QCoro::Task<void> teslimCalistir(QString id, QStringList dosyalar, QString cihazId, int *gonderilen);

  QString sabitYol_;
  Gozlenebilir<QList<BekleyenGonderim>> gonderimler_;
  std::unique_ptr<Zamanlayici> denemeZamanlayici_;
  Veritabani *db_ = nullptr;
  bool deneniyor_ = false;
  bool bozuk_ = false;  // the file did not decode: moved aside before the next write
  QSet<QString> yolda_; // sends being handed over
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

} // namespace kavilo
