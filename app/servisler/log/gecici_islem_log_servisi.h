#pragma once

// The temporary operation log: a process-wide diagnostic log of what the application
// does while the user hunts for a problem. It keeps at most 1500 records in memory,
// newest first, and mirrors them into "islem_loglari.json" in the documents folder so
// that the log of a run that ended badly is there at the next start.
//
// Recording is off at every start. The sources are attached by baslat() and stay
// attached; nothing becomes a record until kaydiBaslat(). Other code never calls the
// service: its log lines arrive through Qt's message output (qDebug, qInfo, qWarning…)
// and its uncaught errors through KaviloUygulamaNesnesi (exceptions escaping event
// handlers), arkaPlandaBaslat (failed detached tasks) and std::terminate.
//
// Threads: the state belongs to the UI thread. Log lines and kaydet() calls from any
// other thread are prepared there (shortened, masked) and handed to the UI thread,
// which records them on its next turn, in arrival order. Everything else is UI thread
// only.

#include "cekirdek/akis.h"
#include "servisler/log/islem_log_kaydi.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

// One rendered frame's moments in microseconds (any common origin).
struct KareZamani {
  qint64 vsyncBaslangic = 0;
  qint64 buildBaslangic = 0;
  qint64 buildBitis = 0;
  qint64 rasterBaslangic = 0;
  qint64 rasterBitis = 0;
};

// Figures of the decoded-image cache for the memory samples.
struct GoruntuOnbellegiDurumu {
  qint64 bayt = 0;
  int adet = 0;
  int canli = 0;
};

class GeciciIslemLogServisi {
public:
  static constexpr int kEnFazlaKayit = 1500;
  static constexpr qint64 kTekrarAraligiMs = 10'000;
  static constexpr qint64 kKayitAraligiMs = 10'000;
  static constexpr qint64 kBellekAraligiMs = 15'000;
  static constexpr qint64 kYavasKareMs = 50;
  static constexpr int kSaniyedeEnFazlaYavasKare = 3;
  // Lines waiting for the UI thread beyond this many are dropped oldest first (and
  // counted in one record), so a flood from workers cannot grow memory without end.
  static constexpr int kEnFazlaBekleyen = 3000;

  GeciciIslemLogServisi() = delete;

  // Takes "islem_loglari.json" in the documents folder as the log file, loads it,
  // attaches the sources (message handler, event-handler errors, task failures and
  // std::terminate, frame timing) and starts the periodic save (every 10 s while
  // recording). A second call does nothing. Never fails.
  static QCoro::Task<void> baslat();

  // The records, newest first; every change publishes a new list object.
  static const Gozlenebilir<IslemLogListesi> &kayitlar();
  // Whether recording is on.
  static const Gozlenebilir<bool> &kayitAktif();

  // Records one line (see the rules in the .cpp). Does nothing while recording is off;
  // never fails. Any thread.
  static void kaydet(const QString &etiket, const QString &mesaj, IslemLogSeviye seviye,
                     std::optional<QString> ekVeri = std::nullopt, std::optional<qint64> sureMs = std::nullopt);

  // Recording on: restarts the periodic save and the memory sampling (every 15 s) and
  // takes one memory sample at once.
  static void kaydiBaslat();
  // Recording off; the memory sampling stops, the periodic save ticks do nothing.
  static void kaydiDurdur();
  // An empty list, the repeat detector forgotten, the periodic save stopped until the
  // next kaydiBaslat. The file keeps the old records until the next save.
  static void temizle();

  // The screen now shown; recorded as "<ad> açıldı" while recording.
  static void ekranAcildi(const QString &ad);
  // The screen now shown, without a record (a pop or a replacement).
  static void gecerliEkraniAyarla(std::optional<QString> ad);
  // The application's lifecycle state (resumed, inactive, hidden, paused, detached);
  // recorded as "Uygulama durumu: <durum>" while recording.
  static void yasamDongusu(const QString &durum);
  static std::optional<QString> gecerliEkran();
  static std::optional<QString> gecerliDurum();

  // The log file, or nothing when the documents folder is not available.
  static std::optional<QString> dosyaYolu();
  // Starts a save without waiting. Saves run one at a time on a worker; a request made
  // during a save runs once after it. The list counts as saved only when the write
  // succeeded, so a failed save is tried again at the next request.
  static void kaydetmeyiBaslat();
  // Requests a save and completes when the list current at the call is on disk (true)
  // or the save failed or there is no file (false).
  static QCoro::Task<bool> dosyayiKaydet();
  // Reads the log file and publishes its records (no cap) when it is sound; a missing or
  // bad file leaves the list as it is and gives false. baslat() calls it.
  static QCoro::Task<bool> dosyadanYukle();

  // Sources. A batch of frame timings (the frame watcher sends them).
  static void kareZamanlariniIsle(const QList<KareZamani> &kareler);
  // An error escaping an event handler ("FrameworkError"); `yigin` is the stack trace.
  static void cerceveHatasi(const QString &aciklama, std::optional<QString> yigin);
  // An error no code caught ("PlatformError"). Any thread.
  static void platformHatasi(const QString &metin, std::optional<QString> yigin);
  // Takes one memory sample now (while recording).
  static void bellekOrnegiAl();
  // Where memory samples read the decoded-image cache; while unset they show 0.
  static void goruntuOnbellegiOkuyucusuAyarla(std::function<std::optional<GoruntuOnbellegiDurumu>()> okuyucu);

  // Records the lines handed over by other threads (and by the message handler) now.
  static void bekleyenleriIsle();
  // Writes `satir` to Qt's message output without recording it (the handlers installed
  // before the log still see it). For the sources' own console lines.
  static void konsolaYaz(QtMsgType tur, const QString &satir);

  // The report (islem_log_raporu.cpp). The records of `kayitlar` that pass the search
  // and the levels (islemLogFiltrele).
  static QList<IslemLogKaydi> filtrele(const QString &arama, const QList<IslemLogKaydi> &kayitlar,
                                       const std::optional<QList<IslemLogSeviye>> &seviyeler = std::nullopt);
  // The Markdown report of the current records that pass; "" when none does.
  static QString aiAnalizRaporu(const QString &arama = {},
                                const std::optional<QList<IslemLogSeviye>> &seviyeler = std::nullopt);
  // Its UTF-8 form (empty for the empty report).
  static QByteArray aiAnalizRaporuBaytlari(const QString &arama = {},
                                           const std::optional<QList<IslemLogSeviye>> &seviyeler = std::nullopt);
  // "kavilo_islem_log_yyyyMMdd_HHmmss.md" for the current local time.
  static QString disariAktarDosyaAdi();

  // Tests only: recording off, empty list, detector and throttle reset, timers stopped,
  // screen and state forgotten, nothing marked saved, and the log file taken anew from
  // the current documents folder. The attached sources stay.
  static void testIcinSifirla();
  // Tests only: whether the frame watcher runs while recording (it does unless told
  // otherwise); off, a test's own stalls leave no slow-frame records.
  static void testIcinKareIzleme(bool acik);
  // Tests only: writes that reached the disk since start.
  static int tamamlananYazimSayisi();
};

// Follows the application's navigator: a pushed screen is recorded as opened, a pop or
// a replacement only changes the current screen name. A route is the screen's widget
// (or any QObject); its name is its objectName when set, else its class name.
class GeciciIslemLogRotaGozlemcisi {
public:
  void itildi(const QObject *rota);
  // `ustteKalan` is the route now on top (nullptr when none).
  void cikarildi(const QObject *ustteKalan);
  void degistirildi(const QObject *yeni);
  void kaldirildi(const QObject *rota);

  static std::optional<QString> adAl(const QObject *rota);
};

// Follows the application's lifecycle: Qt's application state (active → "resumed",
// inactive → "inactive", hidden → "hidden", suspended → "paused") and aboutToQuit
// ("detached"). On "paused" and "inactive" the log is saved, recording or not.
class GeciciIslemLogYasamDongusu : public QObject {
  Q_OBJECT
public:
  explicit GeciciIslemLogYasamDongusu(QObject *ebeveyn = nullptr);

  static QString durumAdi(Qt::ApplicationState durum);
  void durumDegisti(const QString &durum);
};

} // namespace kavilo
