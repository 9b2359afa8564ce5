#pragma once

// The devices screen: the state behind the pairing flows of the devices page, which
// keeps it as a hidden child and reaches its flows directly. The user meets it through
// its dialogs and short messages only:
// - the pairing options (show this device's invitation, or use another device's);
// - the invitation code screen (one at a time): the QR code of the invitation text and,
//   with LAN data, the six-digit code, this device's name and address and the time
//   left; at expiry (or when the pairing server voided the code) QR and code dim and
//   "Yeni kod" makes a new one. It closes when a pairing completes on the LAN and on
//   every internet pairing result or incoming request;
// - using an invitation by pasting its text: the layer, then the LAN pairing by code
//   when the invitation carries usable LAN data (an IPv4 literal, a port 1-65535, a
//   code), else a pairing request through the signalling server. A refusal by the
//   peer (a wrong code, or its user said no) ends with "eslesme_reddedildi"; only a
//   peer that could not be reached, or a code that is not six digits, falls back to
//   the server;
// - pairing with a person found on the server (layer, password for own and family).
// It follows name notices of peers (stored cleaned), internet pairing results (the
// device limit; a reload 400 ms after any) and the LAN service's online set (a reload,
// so addresses the LAN service proved show). It writes no address of its own.
//
// Neither a code, a token nor a pasted text reaches a log line. Every flow checks the
// screen after each wait and stops silently when it is gone. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "veritabani/kayitlar.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace kavilo {

class AyarlarServisi;
class InternetEslesmeServisi;
class LanAgServisi;
class QrGorseli;
class Veritabani;
class Zamanlayici;

// The invitation code screen. `yeniKodIste` gives the next invitation (text and LAN
// expiry, none without LAN data).
class DavetKoduEkrani final : public QDialog {
  Q_OBJECT
public:
  struct Davet {
    QString metin;
    std::optional<QString> kod; // the six digits, with LAN data
    QString cihazAdi, adres;
    qint64 gecerlilikMs = 0;
  };
  using Uretici = std::function<QCoro::Task<std::optional<Davet>>()>;
  // Whether the pairing server still holds the shown code.
  using KodGecerli = std::function<bool()>;

  DavetKoduEkrani(Davet davet, Uretici yeniKodIste, KodGecerli kodGecerli, QWidget *ust);
  ~DavetKoduEkrani() override;

  const Davet &davet() const { return davet_; }
  bool suresiDoldu() const { return doldu_; }
  // "482 913".
  static QString kodMetni(const QString &kod);
  QrGorseli *qr() const { return qr_; }

private:
  void goster(Davet d);
  void tikla();
  QCoro::Task<void> yenile();

  Davet davet_;
  Uretici uretici_;
  KodGecerli kodGecerli_;
  bool doldu_ = false;
  QrGorseli *qr_ = nullptr;
  QLabel *kod_ = nullptr, *cihaz_ = nullptr, *kalan_ = nullptr, *not_ = nullptr;
  QPushButton *yeniKod_ = nullptr;
  std::unique_ptr<Zamanlayici> sayac_;
};

class CihazlarEkrani final : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 kAdresTikiMs = 12'000;
  CihazlarEkrani(AyarlarServisi *ayarlar, Veritabani &db, LanAgServisi *lan, InternetEslesmeServisi *internet,
                 QWidget *ust = nullptr);
  ~CihazlarEkrani() override;

  // The pairing options: show this device's invitation, or use another's.
  QCoro::Task<void> eslestirSecenekGoster();
  QCoro::Task<void> davetimiGoster();
  QCoro::Task<void> davetiKullan();
  QCoro::Task<void> kullaniciEslestir(BulunanKullanici kisi);
  QCoro::Task<void> eslesmisleriYenile();

  bool mesgul() const { return mesgul_; }
  const std::vector<Cihaz> &eslesmisler() const { return eslesmisler_; }
  const QList<KesifCihaz> &kesifler() const { return kesifler_; }
  // The code screen while it is open.
  DavetKoduEkrani *kodEkrani() const { return kodEkrani_; }
  // Raised on every change the page redraws for (rows, discovery, busy).
  Gozlenebilir<int> &degisim() { return degisim_; }

  // A short message at the foot of the window (while this screen exists).
  void uyar(const QString &metin, int sureMs = 4000);

private:
  QCoro::Task<void> adBildirimiAlindi(QString cihazId, QString ad);
  void internetSonucuGeldi(const EslesmeSonucInternet &s);
  QCoro::Task<std::optional<DavetKoduEkrani::Davet>> davetUret();
  void kodEkraniniKapat();
  void mesgulAyarla(bool m);
  void degisti() { degisim_.ayarla(degisim_.deger() + 1); }
  QCoro::Task<void> internetYolu(QString id, QString ad, int katman);

  // Every 12 s while the signalling socket is open: the server's address of the paired
  // devices not on the LAN and not queried just now, in one request.
  void adresTiki();

  AyarlarServisi *ayarlar_;
  Veritabani &db_;
  LanAgServisi *lan_;
  InternetEslesmeServisi *internet_;
  std::vector<Cihaz> eslesmisler_;
  QList<KesifCihaz> kesifler_;
  bool mesgul_ = false;
  QPointer<DavetKoduEkrani> kodEkrani_;
  Gozlenebilir<int> degisim_{0};
  std::vector<Abonelik> abonelikler_;
  std::unique_ptr<Zamanlayici> adresZamanlayici_;
};

} // namespace kavilo
