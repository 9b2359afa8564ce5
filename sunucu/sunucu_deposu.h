#pragma once

// What the signalling server keeps, behind an asynchronous interface so that a later
// form with several nodes replaces only this (and the online map).
//
// - Devices: the id a device registered under, the SHA-256 of the session key bound to
//   that id (never the key), what its last proven registration said of it, the public
//   address it came from, and the account it belongs to (set only by account creation,
//   sign-in and removal, never by what a registration claims).
// - Accounts: user name, e-mail (lower case), phone, the scrypt form of the password
//   ("scrypt$N$r$p$salt$hash", never the password), the profile photos and the pairing
//   settings backup.
// - Pairing requests waiting for their target (one per requester and target), the
//   pairings the server saw made (the two devices and the layer, never the trust token),
//   the address questions devices asked about each other, the notices waiting for an
//   offline device (one frame each), and the password attempts of the last minutes.
//
// Calls are made from the server's event loop; each returns a task that resumes there.
// A failure is logged and gives the empty result.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo::sunucu {

struct CihazKaydi {
  QString cihazId;
  QString anahtarOzeti; // lower-case hex SHA-256 of the bound key; "" while none is bound
  QString cihazAdi;
  QString platform;
  QString cihazDonanimId;
  QString kullaniciId; // what the registration said; never used to decide anything
  QString kullaniciAdi;
  QString dil;
  QString yerelIp;
  std::optional<qint64> yerelPort;
  QString altAg;
  qint64 sonGorulmeMs = 0;
  QString hesapId; // the account the device belongs to; "" for none
  QString genelIp; // the address its last registration came from
  qint64 sozlesmeSurumu = 0;
  // The public UDP endpoint the device reported and the server saw ask (NAT test); ""
  // and nothing while there is none.
  QString udpIp;
  std::optional<qint64> udpPort;
};

// A complaint as the server keeps it: the reporter's device and account (and its user
// name then) from the server's own rows, the target device with the account the client
// named and the account the server holds for it, the reason and the evidence.
struct SikayetKaydi {
  QString gonderen;
  QString gonderenHesap;
  QString gonderenKullanici;
  QString hedefCihaz;
  QString hedefKullanici;
  QString hedefHesap;
  QString sebep;
  QString ogeler; // compact JSON array of {ad, tur, boyut}
  qint64 zamanMs = 0;
};

struct HesapKaydi {
  QString hesapId;
  QString kullaniciAdi;
  QString eposta;
  QString telefon;
  QString sifreOzeti;
  bool profilFotoVar = false;
};

// A pairing request waiting for its target: a device, or every device of an account
// (`hedefHesap`).
struct IstekKaydi {
  QString eslesmeId;
  QString gonderen;
  QString hedef;
  bool hedefHesap = false;
  QString kategori;
  QString cihazAdi;
  QString sifreOzet;
  bool hesapKurtarma = false;
  qint64 zamanMs = 0;
};

struct EslesmeKaydi {
  QString cihazA;
  QString cihazB;
  qint64 katman = 2;
};

// A presence question one device asked about another, and when.
struct SoruKaydi {
  QString soran;
  QString hedef;
  qint64 zamanMs = 0;
};

// What presence, registration and the waiting notices and requests read, all of it:
// read once at start by a store that keeps it in memory.
struct DepoDokumu {
  std::vector<CihazKaydi> cihazlar;
  std::vector<EslesmeKaydi> eslesmeler;
  std::vector<SoruKaydi> sorular;
  std::vector<IstekKaydi> istekler;
  QStringList bildirimHedefleri; // the devices with kept notices
};

// A person found by search: the account and its devices.
struct BulunanHesap {
  HesapKaydi hesap;
  std::vector<CihazKaydi> cihazlar;
};

// The keys one password attempt counts under: this account (or typed identity) from this
// address, this address, and the account from anywhere.
struct DenemeAnahtarlari {
  QString hesapAdres;
  QString adres;
  QString hesap;
};

// A place for one password check. `izin` false: over a limit, nothing recorded. The
// counts are those before this attempt.
struct DenemeYeri {
  bool izin = false;
  int hesapAdresSayisi = 0;
  int adresSayisi = 0;
  int hesapSayisi = 0;
  QList<qint64> satirlar; // the rows that record it
};

// Linking an identity of a provider to an account.
enum class BagYazimi { tamam, alinmis, hata };

enum class HesapYazimi { tamam, kullaniciAdiAlinmis, epostaAlinmis, telefonAlinmis, hata };

// The account fields that change one at a time.
enum class HesapAlani { kullaniciAdi, telefon, sifreOzeti };

class SunucuDeposu {
public:
  virtual ~SunucuDeposu() = default;

  // ---- Devices ----
  // The row of `cihazId`, or nothing (also on a failure, which is logged).
  virtual QCoro::Task<std::optional<CihazKaydi>> cihazGetir(QString cihazId) = 0;
  // Binds `anahtarOzeti` to `cihazId` when no key is bound to it yet (a row is made when
  // there is none). True only when this call bound it: of two first registrations of
  // one id, one wins.
  virtual QCoro::Task<bool> anahtarBagla(QString cihazId, QString anahtarOzeti) = 0;
  // Binds a new key over the old one (a proof of ownership came first); the row must exist.
  virtual QCoro::Task<bool> anahtarYenile(QString cihazId, QString anahtarOzeti) = 0;
  // Writes the descriptive fields of `kayit` (never the key's digest nor the account),
  // making the row when there is none.
  virtual QCoro::Task<bool> bilgiYaz(CihazKaydi kayit) = 0;
  // The local address a device reported (`yerel_adres_bildir`).
  virtual QCoro::Task<bool> yerelAdresYaz(QString cihazId, QString yerelIp, std::optional<qint64> yerelPort,
                                          QString altAg) = 0;
  virtual QCoro::Task<bool> sonGorulmeYaz(QString cihazId, qint64 zamanMs) = 0;
  virtual QCoro::Task<bool> cihazAdiYaz(QString cihazId, QString ad) = 0;
  virtual QCoro::Task<bool> sozlesmeYaz(QString cihazId, qint64 surum) = 0;
  // Puts the device in the account (`hesapId` "" takes it out); the row is made when missing.
  virtual QCoro::Task<bool> cihazHesabiYaz(QString cihazId, QString hesapId) = 0;
  // The devices of an account, in registration order.
  virtual QCoro::Task<std::vector<CihazKaydi>> hesapCihazlari(QString hesapId) = 0;
  // The public UDP endpoint of the device (the row must exist).
  virtual QCoro::Task<bool> udpUcNoktasiYaz(QString cihazId, QString ip, qint64 port) = 0;

  // ---- Accounts ----
  // Adds the account; its user name, e-mail and phone must be free.
  virtual QCoro::Task<HesapYazimi> hesapEkle(HesapKaydi hesap) = 0;
  // The account whose user name or e-mail (both compared in lower case) or phone is `kimlik`.
  virtual QCoro::Task<std::optional<HesapKaydi>> hesapBul(QString kimlik) = 0;
  virtual QCoro::Task<std::optional<HesapKaydi>> hesapGetir(QString hesapId) = 0;
  virtual QCoro::Task<HesapYazimi> hesapAlaniYaz(QString hesapId, HesapAlani alan, QString deger) = 0;
  // Removes the account with its devices, their pairings, requests, notices and
  // questions, its photos and backup; the removed device ids.
  virtual QCoro::Task<QStringList> hesapSil(QString hesapId) = 0;
  // Up to `sinir` accounts whose user name begins with `onEk` (taken literally), by name.
  virtual QCoro::Task<std::vector<BulunanHesap>> kullaniciAra(QString onEk, int sinir) = 0;

  // ---- Identities of a sign-in provider, each (issuer, subject) linked to one account;
  // removed with the account ----
  // The account linked to (`saglayici`, `konu`); nothing when none (or on a failure).
  virtual QCoro::Task<std::optional<QString>> kimlikHesabi(QString saglayici, QString konu) = 0;
  // Links them to `hesapId`: tamam (also when they are its already), alinmis (another
  // account's), hata.
  virtual QCoro::Task<BagYazimi> kimlikBagla(QString saglayici, QString konu, QString hesapId) = 0;
  // Whether `hesapId` has an identity of `saglayici` linked.
  virtual QCoro::Task<bool> kimlikBagliMi(QString hesapId, QString saglayici) = 0;

  // ---- Photos and the pairing settings backup ----
  virtual QCoro::Task<bool> fotoYaz(QString hesapId, QByteArray kucuk, std::optional<QByteArray> tam) = 0;
  // The full photo, else the small one; nothing without either.
  virtual QCoro::Task<std::optional<QByteArray>> fotoGetir(QString hesapId) = 0;
  // The same, waited for on the calling thread: for a worker, never the server loop.
  virtual std::optional<QByteArray> fotoOkuBekleyerek(const QString &hesapId) = 0;
  // One snapshot per device: a device's new one replaces its old one.
  virtual QCoro::Task<bool> ayarYedekYaz(QString hesapId, QString cihazId, QString veri, qint64 zamanMs) = 0;
  // The asking device's own snapshot, else the account's newest; nothing without either.
  virtual QCoro::Task<std::optional<QString>> ayarYedekGetir(QString hesapId, QString cihazId) = 0;

  // ---- Password attempts ----
  // Takes a place for one password check, in one transaction, so that parallel requests
  // never check more than the limits allow: when `hesapAdres` has fewer than
  // `hesapAdresSiniri` and `adres` fewer than `adresSiniri` attempts since `sonrasiMs`,
  // the attempt is recorded under all three keys (dropping those older than
  // `sonrasiMs`). An attempt stays as a failure unless it is withdrawn.
  virtual QCoro::Task<DenemeYeri> denemeAyir(DenemeAnahtarlari anahtarlar, qint64 zamanMs, qint64 sonrasiMs,
                                             int hesapAdresSiniri, int adresSiniri) = 0;
  // Withdraws an attempt (the password was right, or it was never checked).
  virtual QCoro::Task<bool> denemeGeriAl(QList<qint64> satirlar) = 0;

  // ---- Pairing requests and pairings ----
  // Stores `istek` unless its requester already waits on the same target: the stored
  // request and whether it is new.
  virtual QCoro::Task<std::optional<std::pair<IstekKaydi, bool>>> istekEkle(IstekKaydi istek) = 0;
  virtual QCoro::Task<std::optional<IstekKaydi>> istekGetir(QString eslesmeId) = 0;
  virtual QCoro::Task<bool> istekSil(QString eslesmeId) = 0;
  // The waiting request of `gonderen` to `hedef`, removed; nothing when there is none.
  virtual QCoro::Task<std::optional<IstekKaydi>> istekGeriAl(QString gonderen, QString hedef) = 0;
  // The requests waiting for `cihazId` or for its account `hesapId`, oldest first.
  virtual QCoro::Task<std::vector<IstekKaydi>> hedefIstekleri(QString cihazId, QString hesapId) = 0;
  virtual QCoro::Task<int> gonderenIstekSayisi(QString gonderen) = 0;
  virtual QCoro::Task<bool> eslesmeKaydet(EslesmeKaydi eslesme) = 0;
  // The pairings that have one of `cihazlar` on a side.
  virtual QCoro::Task<std::vector<EslesmeKaydi>> eslesmeler(QStringList cihazlar) = 0;
  // The devices `cihazId` may see the presence of: a pairing the server recorded, a
  // device of the same account, or a device that asked about it and was asked about.
  virtual QCoro::Task<QSet<QString>> eslesikCihazlar(QString cihazId) = 0;
  // A presence question: records that `soran` asked about each of `hedefler`, then
  // gives the rows of those it may see (eslesikCihazlar), in one step; a target it may
  // not see, or without a row, is not in the answer.
  virtual QCoro::Task<QHash<QString, CihazKaydi>> adresSorusu(QString soran, QStringList hedefler, qint64 zamanMs) = 0;
  // Records that `soran` asked about each of `hedefler` at `zamanMs` (itself skipped).
  virtual QCoro::Task<bool> sorulariYaz(QString soran, QStringList hedefler, qint64 zamanMs) = 0;
  // The questions asked about `hedef`.
  virtual QCoro::Task<std::vector<SoruKaydi>> hedefSorulari(QString hedef) = 0;

  // ---- Notices for offline devices ----
  // Keeps `cerceve` for `hedef` (the oldest go beyond `sinir`).
  virtual QCoro::Task<bool> bildirimEkle(QString hedef, QString cerceve, qint64 zamanMs, int sinir) = 0;
  // The frames kept for `hedef`, oldest first, removed from the store.
  virtual QCoro::Task<QStringList> bildirimleriAl(QString hedef) = 0;

  // ---- Notices that are only kept ----
  // A complaint, stored unless the reporting account filed one about the same device in
  // the 24 hours before `zamanMs` (tekrar) or already filed 20 in them (sinir).
  enum class SikayetSonucu {
    eklendi,
    tekrar,
    sinir,
    hata
  };
  virtual QCoro::Task<SikayetSonucu> sikayetEkle(SikayetKaydi sikayet) = 0;
  virtual QCoro::Task<bool> transferEkle(QString cihazId, bool gonderilen, qint64 bayt, qint64 ogeSayisi) = 0;

  // ---- At start ----
  // Everything DepoDokumu holds, waited for on the calling thread; nothing on a failure.
  virtual std::optional<DepoDokumu> dokumOkuBekleyerek() = 0;
};

// The store in one SQLite file at `yol`, on a worker thread of its own. Nothing when the
// file cannot be opened (logged).
std::unique_ptr<SunucuDeposu> sqliteDeposuAc(const QString &yol);

// `ic` with the devices, pairings, presence questions and what waits for each device
// kept in memory on the server's loop: registration and presence are answered without a
// trip to the store's thread, and a write changes the memory once the store has made it
// (the store stays the truth; a restart reads it again). Nothing when `ic` cannot be read.
std::unique_ptr<SunucuDeposu> bellekliDepoYap(std::unique_ptr<SunucuDeposu> ic);

} // namespace kavilo::sunucu
