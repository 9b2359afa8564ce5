#pragma once

// The pairing settings kept on the signalling server, so that a fresh installation of the
// same account can pair again: which devices are paired, under which layer, and how each
// watched folder is synced with each of them.
//
// Backup: whenever the device table, the sync settings or the sync schedule change, a
// snapshot is built 15 s (saat()) after the last change and handed to the signalling
// client when its bytes differ from the last one written. The snapshot's keys come in a
// fixed order and `esler` in the device table's insertion order (rowid), so the same
// state always gives the same text. A snapshot counts as sent only when the client wrote
// it on an open connection; one over 1 MiB (the server refuses it) is not sent (one log
// line per content).
//
// Restore (eslesme_ayar_geri_yukleme.cpp): after a sign-in on a fresh installation the
// account's stored snapshot is asked for; its schedule is applied at once, its devices not
// paired here wait in `bekleyenler` (persisted) until a pairing with them is made, and
// then their stored settings are written. Folders of the snapshot are offered in a dialog
// (existing ones marked) before anything is added; a path that is not absolute on this
// system, or a root, is declined. Own devices (layer 0, of this account) are asked through
// the silent account-recovery request; family and friends get an ordinary request their
// user decides.
//
// The restore marks live in the preferences "eslesme_geri_yukleme_*"; failing writes are
// ignored. UI thread only; one instance for the process (`ornek`).

#include "cekirdek/akis.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class InternetEslesmeServisi;
class Veritabani;
class Zamanlayici;
struct Cihaz;
struct Klasor;
struct SenkronAyari;

// One folder of a restore that the user is asked about.
struct GeriYuklemeKlasoru {
  QString yol;
  QStringList esler; // names of the snapshot devices that list it
  QString tur;
  bool mevcut = false; // a directory is there already
};

class EslesmeAyarYedekServisi {
public:
  static constexpr qint64 kYedekGecikmeMs = 15'000;
  static constexpr qint64 kTurAraligiMs = 180'000;
  static constexpr qint64 kIlkDenemeMs = 12'000;
  static constexpr qint64 kIstekAraligiMs = 600;
  static constexpr qint64 kGrupPenceresiMs = 1'209'600'000; // 14 days
  static constexpr qint64 kYedekSiniri = 1024 * 1024;       // the server refuses more

  static EslesmeAyarYedekServisi &ornek();
  ~EslesmeAyarYedekServisi();

  // ---- Restore marks (the setup sets them after a sign-in) ----
  // A restore is needed, of everything until the scope says otherwise.
  static void geriYuklemeGerekliIsaretle();
  // Own devices only (start 0), or everything from now (saat(), ms since the epoch).
  static void geriYuklemeKapsami(bool sadeceKendi);
  static bool geriYuklemeGerekli();
  static bool sadeceKendi();
  static qint64 baslangicMs();
  // A restore of every device began less than 14 days ago.
  bool grupGeriAlmaAcik() const;

  // ---- Start ----
  // Once: reads the persisted restore state, watches the device table and the sync
  // settings, the schedule and the client's connections, starts the 180 s timer and plans
  // the first backup. Later calls do nothing.
  void baslat(Veritabani &db, InternetEslesmeServisi *sinyal, std::function<void()> klasorEklendi);
  bool basladi() const { return db_ != nullptr; }

  // The folders dialog of a restore: the paths chosen to be watched, or none while no
  // root view can show it (the folders are asked again at the next pass). Unset: the
  // same as none. Set by the shell.
  std::function<QCoro::Task<std::optional<QSet<QString>>>(QList<GeriYuklemeKlasoru>)> klasorSor;
  // The restore's summary on the root view: the number of devices waiting; unset: not shown.
  std::function<void(int)> ozetGoster;

  // ---- Backup ----
  void yedekPlanla();
  QCoro::Task<void> yedekle();
  // The snapshot's compact text.
  QCoro::Task<QByteArray> anlikGoruntu();
  // The snapshot of these rows (`cihazlar` in the table's order) and pending entries.
  static QByteArray anlikGoruntuOlustur(const std::vector<Cihaz> &cihazlar, const std::vector<Klasor> &klasorler,
                                         const std::vector<SenkronAyari> &ayarlar,
                                         const std::vector<std::pair<QString, QJsonObject>> &bekleyenler,
                                         const QJsonObject &zamanlama);
  // The schedule's four values as "zamanlama".
  static QJsonObject zamanlamaNesnesi();
  const std::optional<QString> &sonYedekJson() const { return sonYedekJson_; }
  // Read-outs: snapshots written to the client, backups planned.
  int gonderimSayisi() const { return gonderimSayisi_; }
  int planlamaSayisi() const { return planlamaSayisi_; }

  // ---- Restore ----
  // True: a snapshot with devices was taken; false: it holds none; none: no answer from
  // the server, or a restore is running already.
  QCoro::Task<std::optional<bool>> geriYuklemeBaslat();
  // A pairing with `cihazId` was made: applies its stored settings when it was pending.
  // True: the caller is not to open the post-pairing settings.
  QCoro::Task<bool> eslesmeKuruldu(QString cihazId, std::optional<QString> kullaniciId);
  bool sessizMi(const QString &cihazId, const std::optional<QString> &kullaniciId) const;
  void sessizEkle(const QString &id) { sessizler_.insert(id); }
  // A received "klasor_eslesme_kaldir": only for a sender with a trust token and an
  // unbroken pairing, its index stamp goes to 0 and `yenile(cihazId, token)` runs.
  static QCoro::Task<bool> klasorKaldirmaAlindi(Veritabani &db, QString cihazId,
                                                std::function<void(QString, QString)> yenile);
  QCoro::Task<void> bekleyenleriDene();
  // Applies a snapshot's "zamanlama" (values that are not the schedule's are ignored).
  static QCoro::Task<void> zamanlamaUygula(QJsonValue zamanlama);
  // Whether two folder paths name one folder: Windows-style paths (a drive letter or a
  // backslash) by the slash-normalised lower-case form; others exactly, trailing slashes
  // dropped.
  static bool yolEsit(const QString &a, const QString &b);
  // A path this system can watch: absolute here and not a root.
  static bool yolKabulEdilir(const QString &yol);

  const QHash<QString, QJsonObject> &bekleyenler() const { return bekleyenler_; }
  const QStringList &bekleyenSirasi() const { return bekleyenSirasi_; }
  const QSet<QString> &reddedilenler() const { return reddedilenler_; }
  bool geriYuklemeSuruyor() const { return geriYuklemeSuruyor_; }

  // Back to the state of a new process (tests).
  static void testIcinSifirla();

private:
  EslesmeAyarYedekServisi();
  void durumuOku();
  static void gerekliKaldir();
  QCoro::Task<std::optional<bool>> geriYukle();
  QCoro::Task<void> klasorleriCoz();
  QCoro::Task<void> esAyariniUygula(QString cihazId, QJsonObject giris);
  void bekleyenKoy(const QString &cihazId, const QJsonObject &giris);
  void bekleyenCikar(const QString &cihazId);
  void kaydet();
  void turZamani();
  QCoro::Task<void> geriYuklemeTuru();

  Veritabani *db_ = nullptr;
  InternetEslesmeServisi *sinyal_ = nullptr;
  std::function<void()> klasorEklendi_;
  QHash<QString, QJsonObject> bekleyenler_;
  QStringList bekleyenSirasi_; // the insertion order of `bekleyenler_`
  QSet<QString> reddedilenler_;
  QStringList reddedilenSirasi_;
  QSet<QString> sessizler_;
  QSet<QString> siradanIstenenler_; // family and friends asked in this process
  bool klasorCozumuGerekli_ = false;  // a restore's folders still to be offered
  bool geriYuklemeSuruyor_ = false;
  int gonderimSayisi_ = 0;
  int planlamaSayisi_ = 0;
  std::optional<QString> sonYedekJson_;
  std::optional<QString> sonBuyukJson_;
  std::unique_ptr<Zamanlayici> yedekZamanlayici_;
  std::unique_ptr<Zamanlayici> turZamanlayici_;
  std::unique_ptr<Zamanlayici> ilkZamanlayici_;
  std::vector<Abonelik> abonelikler_;
  std::unique_ptr<QObject> baglam_;
  // False once the instance is gone: a task waiting on the clock stops there (tests
  // replace the instance).
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

} // namespace kavilo
