#pragma once

// Where file offers from other devices meet the user, for the root view: an offer from
// an own device (a layer-0 row with an unbroken pairing and a trust token) is accepted at
// once; the others are collected per sender while offers keep coming within 1200 ms of
// each other, then put in one dialog per batch whose answer applies to every offer of
// it. One dialog per sender at a time: what arrives while it is open forms the next
// batch, shown after it closes. The dialog names the folder the files will land in
// (the transfer service's own choice) and shows a single offer's preview when it
// decodes as a JPEG of at most 64 KiB and 512×512, written under a local counter's name
// into the owner-only temporary folder and removed when the dialog closes.
//
// The ends of received transfers go to the transfer panel ("transfer_alindi_govde", or
// "transfer_basarisiz" with the offer's name for a failed one this device accepted); a
// batch's summary goes there too, and the bulk send's state drives the transfer
// queue's summary row. Offer batches are also desktop notifications with accept and
// refuse actions (the first answer of a batch wins); received files and bulk ends are
// notified while the window is not in front. UI thread only; the root view makes one
// for the process's service.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QDialog;

namespace kavilo {

class Veritabani;
class Zamanlayici;

class DosyaTeklifleri final : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kSessizlikMs = 1200;
  // A batch closes 1200 ms after its last offer, or this long after its first.
  static constexpr qint64 kPartiSiniriMs = 15'000;

  DosyaTeklifleri(InternetDosyaTransferServisi &servis, Veritabani *db, QObject *ust = nullptr);
  ~DosyaTeklifleri() override;

  // The dialog's texts (the user sees them exactly so).
  static QString boyutMetni(qint64 bayt);
  static QString mesajMetni(const QString &gonderenAdi, const QList<DosyaTeklifi> &teklifler, const QString &klasor);
  // A byte count for a notification: "1.5 GB", "12.0 MB", or whole KB rounded up below 1 MiB.
  static QString boyutMetniMb(qint64 bayt);
  // A finished bulk send's notification: its title from the targets' conversation names
  // (none, one, several) and its body, the summary with the total size and the first
  // three file names (" +N" for the rest).
  static QString topluBaslik(const QStringList &hedefAdlari);
  static QString topluGovde(const QString &ozet, qint64 toplamBayt, const QStringList &dosyalar);
  // A preview file for `onizleme` (Base64), or empty: the bytes must decode as a JPEG of
  // at most 64 KiB and 512×512.
  static QString teklifOnizlemeYaz(const std::optional<QString> &onizleme);

  // The offer dialog now open, for the test commands.
  static QDialog *acikDialog();

  // A notification action on a batch (its transfer ids, from the notification `bildirimId`):
  // the first answer of a batch wins and the dialog goes; ids of no batch this process
  // asked about change nothing. Whether a batch took it.
  bool bildirimdenYanitla(const QStringList &ids, bool kabul, uint bildirimId);
  // The process's instance (the root view's), or null.
  static DosyaTeklifleri *ornek();

  void dosyaTeklifiGeldi(const DosyaTeklifi &teklif);
  void transferTamamlandi(const TransferTamamlandi &olay);
  void topluOzetGeldi(const QString &ozet);

private:
  struct Gonderen {
    QList<DosyaTeklifi> teklifler;
    std::unique_ptr<Zamanlayici> zamanlayici;
    bool dialogAcik = false;
    bool hazir = false; // the quiet time passed while a dialog was open
    std::optional<Cihaz> satir;
    qint64 ilkMs = 0; // the collecting batch's first offer
  };
  // A batch put to the user: answered once, from its dialog or its notification.
  struct Parti {
    QList<DosyaTeklifi> teklifler;
    QPointer<QDialog> dialog;
    std::optional<uint> bildirim;
    bool cevaplandi = false;
  };
  void partiyiYanitla(const std::shared_ptr<Parti> &p, bool kabul);
  // A desktop notification while the window is not in front (received files, bulk ends).
  static void arkadaysaBildir(const QString &baslik, const QString &govde);
  void partiBildir(std::shared_ptr<Parti> p, const QString &ad, const QString &metin);
  QCoro::Task<void> teklifGeldiGercek(DosyaTeklifi teklif);
  void sessizlikBitti(const QString &cihazId);
  QCoro::Task<void> teklifBirikimiIsle(QString cihazId, std::optional<Cihaz> cihaz, QList<DosyaTeklifi> teklifler);
  void ilerlemeBildirimleriBaslat();
  QCoro::Task<void> topluBitisiniBildir(QString ozet, QStringList hedefler, qint64 bayt, QStringList dosyalar);

  InternetDosyaTransferServisi &servis_;
  Veritabani *db_;
  std::map<QString, Gonderen> gonderenler_;
  std::vector<std::shared_ptr<Parti>> partiler_;
  std::vector<Abonelik> abonelikler_;
  // The targets' conversation names, for the life of the process.
  QHash<QString, QString> hedefAdlari_;
};

// Starts the process's file transfer (the gated start and the end of setup) and hands
// the pending sends to it.
void dosyaAktarimServisleriniBaslat();

} // namespace kavilo
