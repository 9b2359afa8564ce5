#pragma once

// What the sources of InternetDosyaTransferServisi (internet_dosya_transfer_servisi,
// internet_dosya_transfer_sinyalleri, internet_dosya_transfer_gonderimi,
// internet_dosya_transfer_alimi) share among themselves: the log helpers, the keys of
// received transfers, the writers' pool, the records of an offer and a transfer. Not for
// other callers.

#include "servisler/internet/internet_dosya_transfer_servisi.h"

#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "platform/indirme_dosyasi.h"
#include "platform/webrtc_baglantisi.h"

#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace kavilo {

namespace dosya_transfer {

// The log line of one transfer: "DosyaTransfer[<id>]: " and the text.
void yaz(const QString &id, const QString &metin);

// The key of a received transfer (sender "\n" id) and the id it holds.
QString anahtarYap(const QString &gonderen, const QString &id);
QString anahtarKimligi(const QString &anahtar);

// The one-thread pool of every write, clean-up and final rename of received files.
QThreadPool &yaziHavuzu();

} // namespace dosya_transfer

struct InternetDosyaTransferServisi::Teklif {
  DosyaTeklifi teklif;
  WebrtcTanim tanim;
  std::vector<QJsonObject> adaylar;
  std::unique_ptr<Zamanlayici> omur;
};

struct InternetDosyaTransferServisi::Transfer {
  quint64 nesil = 0;
  bool gonderen = false;
  QString anahtar, id, karsi, dosyaAdi;
  std::unique_ptr<WebrtcBaglantisi> pc;
  QPointer<WebrtcVeriKanali> kanal;
  std::vector<QJsonObject> adaylar;
  bool uzakTanimVar = false;
  std::unique_ptr<Zamanlayici> izleme;
  qint64 toplam = 0, aktarilan = 0;
  qint64 sonIlerlemeMs = -1;
  bool bitti = false;
  // Sending.
  QString yol;
  bool akisBasladi = false, yerAldi = false, yanitAlindi = false, eofGonderildi = false;
  TekSeferlikYanitPtr<bool> onay = std::make_shared<TekSeferlikYanit<bool>>();
  // Receiving.
  QString klasor, gecici;
  std::shared_ptr<IndirmeDosyasi> yazici;
  std::shared_ptr<std::atomic<bool>> yaziHatasi = std::make_shared<std::atomic<bool>>(false);
  bool eofGeldi = false, yerinde = false;
};

} // namespace kavilo
