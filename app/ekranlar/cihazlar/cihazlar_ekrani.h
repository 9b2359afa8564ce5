#pragma once

// The devices screen: the state behind the pairing flows of the devices page, which
// keeps it as a hidden child and reaches its flows directly. The user meets it through
// its dialogs and short messages only:
// - the pairing options (show this device's invitation, or use another device's);
// - this device's invitation (`davet`, one at a time: a new one replaces the LAN code
//   of the last), shown by the page's card and by the full-screen code screen (one at
//   a time; davet_karti.h). The code screen closes when a pairing completes on the
//   LAN and on every internet pairing result or incoming request;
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
#include "ekranlar/cihazlar/davet_karti.h"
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

// The invitation code screen: the screen's current invitation (`CihazlarEkrani::davet`)
// full screen on black, following it; "Yeni kod" asks `yeniKodIste` for the next one;
// "Kopyala" puts the text on the clipboard and closes it, "Kapat" closes it.
class DavetKoduEkrani final : public QDialog {
  Q_OBJECT
public:
  using Davet = DavetBilgisi;
  using KodGecerli = DavetKarti::KodGecerli;

  DavetKoduEkrani(const Gozlenebilir<std::optional<DavetBilgisi>> &davet, std::function<void()> yeniKodIste,
                  KodGecerli kodGecerli, QWidget *ust);
  ~DavetKoduEkrani() override;

  // The invitation shown (opened only with one).
  const Davet &davet() const;
  bool suresiDoldu() const { return kart_->suresiDoldu(); }
  // "482 913".
  static QString kodMetni(const QString &kod) { return DavetKarti::kodMetni(kod); }
  QrGorseli *qr() const { return kart_->qr(); }
  DavetKarti *kart() const { return kart_; }

private:
  DavetKarti *kart_ = nullptr;
  Abonelik abonelik_;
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
  // The rest of `davetiKullan` for a text pasted elsewhere (the page's field): read,
  // the layer, then the LAN or the server road.
  QCoro::Task<void> davetMetniniKullan(QString metin);
  // Makes this device's invitation anew (a fresh LAN code) and publishes it (none when
  // none can be made). Of requests that overlap, the one made last is published.
  QCoro::Task<void> davetYenile();
  // This device's invitation as last made: none before the first or when none could be
  // made (`davetDenendi` tells the two apart). The page's card and the code screen
  // show it.
  const Gozlenebilir<std::optional<DavetBilgisi>> &davet() const { return davet_; }
  bool davetDenendi() const { return davetDenendi_; }
  // Whether the pairing server still holds a usable code (true without one to ask).
  bool kodGecerli() const;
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
  QCoro::Task<std::optional<DavetBilgisi>> davetUret();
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
  Gozlenebilir<std::optional<DavetBilgisi>> davet_;
  bool davetDenendi_ = false;
  int davetIstekSirasi_ = 0, davetYayinSirasi_ = 0;
  std::vector<Abonelik> abonelikler_;
  std::unique_ptr<Zamanlayici> adresZamanlayici_;
};

} // namespace kavilo
