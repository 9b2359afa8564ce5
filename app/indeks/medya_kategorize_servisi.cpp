/*
 * Carries files from loose places in a watched folder into its date tree and keeps their database
 * rows in step. The order is the same throughout: take KlasorKilidi, read rows, move on a worker,
 * then write the rows, with a move back if that write fails. The sort hands items to workers in
 * batches, gathers the moved files and writes their rows in larger transactions that overlap with
 * later moves. Date repair and day folder renames follow the same pattern for single files and
 * whole folders. Path helpers, the access-log batch and the timing record serve these flows;
 * emptied folders are parked last.
 */
#include "indeks/medya_kategorize_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/cekim_tarihi.h"
#include "indeks/hazirlik_nabzi.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/klasor_kilidi.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/kok_icinde_dosya.h"
#include "platform/yazmadan_tasima.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "veritabani/yol_guvenligi.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

void _yaz(const QString &metin) { qInfo().noquote() << u"MedyaKategorize: "_s + metin; }

// The relative path of a row as its file lies ("\" read as "/"; the file name when the
// relative path is empty).
QString _goreli(const Oge &o) {
  QString y = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
  y.replace(u'\\', u'/');
  return y;
}

// Joins without doubling the slash: "/a" and "b" give "/a/b", while "/" and "b" give "/b". Paths
// are later compared as plain text, so a doubled slash would make equal places look different.
QString _birlestir(const QString &klasor, const QString &goreli) {
  return klasor.endsWith(u'/') ? klasor + goreli : klasor + u'/' + goreli;
}

// The reverse of _birlestir. The slash is added before the prefix test so that "/foto2/x" is not
// taken as lying below "/foto"; a path that is not below the folder comes back unchanged.
QString _goreliOlarak(const QString &klasor, const QString &yol) {
  const QString on = klasor.endsWith(u'/') ? klasor : klasor + u'/';
  return yol.startsWith(on) ? yol.mid(on.size()) : yol;
}

// The indexer's epoch, readable from workers; a counter that never moves without one.
std::shared_ptr<const std::atomic<qint64>> _epochOkuyucu() {
  // Handed out as a shared_ptr because a worker reads the counter while it moves files, so the
  // counter has to stay alive for as long as the worker's lambda does.
  if (indeksleyici)
    return indeksleyici->epochOkuyucu();
  static const auto sabit = std::make_shared<const std::atomic<qint64>>(0);
  return sabit;
}

void _ilerleme(qint64 yapilan, qint64 toplam, const QString &detay) {
  if (indeksleyici)
    indeksleyici->hazirlikGuncelle(u"kategorize"_s, yapilan, toplam, detay);
  else
    birKezYaz(u"MedyaKategorize: dizinleyici yok; sınıflandırma ilerlemesi bildirilmiyor"_s);
}

void _etkinlik(IndeksEtkinligi e) {
  if (indeksleyici)
    indeksleyici->etkinlik(std::move(e));
  else
    birKezYaz(u"MedyaKategorize: dizinleyici yok; sınıflandırma günlüğe yazılmıyor"_s);
}

// The access-log batch of one folder's moves: one entry per 500 moves and one at the end.
struct LogParti {
  QString ad;
  qint64 adet = 0;
  qint64 bayt = 0;
  QList<IndeksEtkinligi::Detay> detaylar;

  // Called for files whose rows were written. Counts and bytes cover each of them, while details
  // stop at kEnCokDetay: a full entry stands for 500 moves but names 60. 1200 moves give entries
  // of 500, 500 and 200, the last from the closing yaz().
  void ekle(const TasinanOge &t) {
    ++adet;
    bayt += t.boyut;
    if (detaylar.size() < MedyaKategorizeServisi::kEnCokDetay)
      detaylar << IndeksEtkinligi::Detay{t.dosyaAdi, u"sınıflandırıldı"_s, t.boyut, t.uuid};
    if (adet >= MedyaKategorizeServisi::kLogAdimi)
      yaz();
  }
  // Resets the batch after writing, and does nothing when it is empty. After exactly 1000 moves
  // the closing call therefore adds no third entry.
  void yaz() {
    if (adet == 0)
      return;
    _etkinlik(IndeksEtkinligi{u"kategorize"_s, adet, detaylar, ad, bayt});
    adet = 0;
    bayt = 0;
    detaylar.clear();
  }
};

// Whether the folder holds no file at any depth (a link counts as a file; a folder that
// cannot be listed counts as holding one).
bool _dosyasizMi(const std::filesystem::path &klasor) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With the option `none`, links to folders are not entered and a folder without read permission
  // raises an error instead of being skipped, so its unknown content counts as a file.
  fs::recursive_directory_iterator it(klasor, fs::directory_options::none, ec);
  if (ec)
    return false;
  for (const fs::recursive_directory_iterator son; it != son; it.increment(ec)) {
    if (ec)
      return false;
    const fs::file_status st = it->symlink_status(ec);
    if (ec || !fs::is_directory(st))
      return false;
  }
  // A failed increment turns the iterator into the end iterator, so the loop ends without reaching
  // the check in its body. This last test keeps a listing that was cut short from passing as
  // empty.
  return !ec;
}

// Removes the empty folders below and including `klasor`, deepest first; stops at
// anything that is not an empty folder (rmdir fails on it).
void _bosKlasorleriSil(const std::filesystem::path &klasor) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Sub-folders are collected before the first removal, so the directory is not changed while it
  // is being listed. Links are not collected, because symlink_status reports the link itself, and
  // so nothing behind a link is touched.
  std::vector<fs::path> altlar;
  for (fs::directory_iterator it(klasor, ec), son; !ec && it != son; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (!ec && fs::is_directory(st))
      altlar.push_back(it->path());
  }
  for (const fs::path &a : altlar)
    _bosKlasorleriSil(a);
  ::rmdir(klasor.c_str());
}

// Exactly four ASCII digits: "2024" passes, "2024a" and digits of other scripts do not. Parking
// relies on this to leave the year folders of the tree in place.
bool _yilMi(const QString &ad) {
  if (ad.size() != 4)
    return false;
  for (QChar c : ad)
    if (c < u'0' || c > u'9')
      return false;
  return true;
}

// A regular file, link or other non-folder entry exists at `yol` (links not followed).
bool _dosyaVar(const QString &yol, struct stat *st = nullptr) {
  struct stat s {};
  const bool var = ::lstat(QFile::encodeName(yol).constData(), &s) == 0 && !S_ISDIR(s.st_mode);
  if (var && st)
    *st = s;
  return var;
}

// Uses lstat, so a link to a folder is not a folder here. Parking and day folder renames therefore
// do nothing when the folder they are given is itself a link.
bool _klasorVar(const QString &yol) {
  struct stat s {};
  return ::lstat(QFile::encodeName(yol).constData(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Blocks on file access, so callers run it on a worker. An unreadable file yields `simdi`, which
// means a caller that stores the result must first make sure the file exists, as tarihleriOnar
// does.
QDateTime _dosyaTarihi(const QString &yol, const QString &tur, const QDateTime &simdi) {
  struct stat st {};
  if (::stat(QFile::encodeName(yol).constData(), &st) != 0)
    return simdi;
  // Seconds and nanoseconds are joined into milliseconds, the rest cut off: 12 s and 345,678,901
  // ns give 12,345 ms.
  const QDateTime degisim =
      QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000);
  return CekimTarihi::cozEszamanli(yol, tur, degisim, simdi);
}

// The labels of one folder by day key.
QCoro::Task<QHash<QString, QString>> _klasorEtiketleri(Veritabani &db, QString klasorYolu) {
  // One read of the stored labels serves a whole sort, instead of one query per file. The folder
  // is matched by its exact path text, so a label stored under another spelling of the path is not
  // found.
  auto okuma = db.gunEtiketleri().tumGunEtiketleri();
  const std::vector<GunEtiketi> hepsi = co_await okuma;
  QHash<QString, QString> s;
  for (const GunEtiketi &e : hepsi)
    if (e.klasorYolu == klasorYolu)
      s.insert(e.gun, e.etiket);
  co_return s;
}

// No value means the day has no label and its folder gets the plain name.
std::optional<QString> _etiket(const QHash<QString, QString> &etiketler, const QDate &gun) {
  const auto it = etiketler.constFind(gunAnahtari(gun));
  if (it == etiketler.cend())
    return std::nullopt;
  return *it;
}

// An item to sort, as the worker needs it.
struct Aday {
  QString uuid;
  QString yol;
  QString dosyaAdi;
  QString tur;
  QDateTime tarih; // the row's; invalid: resolved from the file
  qint64 boyut = 0;
};

// A stopped batch still returns the files it had moved, because their rows have to be written all
// the same.
struct PartiSonucu {
  std::vector<TasinanOge> tasinanlar;
  bool durdu = false; // the epoch moved: stopped before the next file
};

// The deepest part of `klasor` that exists is `kok` or a folder inside it, itself no link
// and with no link on the way.
bool _agacIcinde(const QString &kok, const QString &klasor) {
  const QString k = QDir::cleanPath(kok);
  QString y = QDir::cleanPath(klasor);
  struct stat st {};
  // Climbs to the first part that exists and leaves its status in `st`. For "/foto/2024/a/b" with
  // "/foto/2024" present, two steps up end at "/foto/2024". A path outside `k` fails the prefix
  // test at once, so `st` stays zeroed.
  while (y != k && y.startsWith(k + u'/') && ::lstat(QFile::encodeName(y).constData(), &st) != 0)
    y = y.left(y.lastIndexOf(u'/'));
  // Reaching the root means nothing of the target exists yet, and `st` is not consulted. Otherwise
  // the part found has to be a real folder; the zeroed `st` of a path outside the root fails
  // S_ISDIR and gives false.
  return y == k || (S_ISDIR(st.st_mode) && kokIcindeGercekten(k, y));
}

// One batch of the sort on a worker. `klasorler` holds the folders known to exist.
PartiSonucu _partiyiTasi(const std::vector<Aday> &adaylar, const QString &klasorYolu,
                         const QHash<QString, QString> &etiketler, const std::atomic<qint64> &epoch, qint64 ep,
                         const QDateTime &simdi, QSet<QString> &klasorler) {
  PartiSonucu s;
  for (const Aday &a : adaylar) {
    // Tested before each file, not during a move, so a restart leaves no file half handled: each
    // is either untouched or listed in `tasinanlar`.
    if (epoch.load() != ep) {
      s.durdu = true;
      break;
    }
    // The file is read for its date just when the row has none, which saves a file access per item
    // in the common case of a dated row.
    const QDateTime tarih = a.tarih.isValid() ? a.tarih : _dosyaTarihi(a.yol, a.tur, simdi);
    const QDate gun = tarih.date();
    const QString hedef = _birlestir(klasorYolu, agacGoreliYolu(gun, _etiket(etiketler, gun), a.dosyaAdi));
    // The file already lies where its date and label put it. Without this test the move would find
    // the name taken, by the file itself.
    if (hedef == a.yol)
      continue;
    // The file, and the part of the tree that exists already, must lie inside the watched
    // folder with no link on the way: a link to a folder elsewhere never takes a file in
    // or out.
    if (!kokIcindeGercekten(klasorYolu, a.yol)) {
      _yaz(a.yol + u": "_s + kokIcindeMetni(KokIcindeSonuc::disarida));
      continue;
    }
    const QString hedefKlasoru = hedef.left(hedef.lastIndexOf(u'/'));
    // Checking and creating a target folder is needed once per sort, as many files share a day. A
    // folder enters the set after both steps succeeded, so a failed one is tried again for the
    // next file.
    if (!klasorler.contains(hedefKlasoru)) {
      if (!_agacIcinde(klasorYolu, hedefKlasoru)) {
        _yaz(hedefKlasoru + u": "_s + kokIcindeMetni(KokIcindeSonuc::disarida));
        continue;
      }
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(hedefKlasoru).toStdString()), ec);
      if (ec)
        continue; // the file stays where it was
      klasorler.insert(hedefKlasoru);
    }
    // A file gone since the scan fails here and is left out.
    const std::optional<QString> son = yazmadanTasi(a.yol, hedef, TasimaAdlandirma::dosya);
    if (!son)
      continue;
    // The relative path comes from `*son`, not from `hedef`: when the name was taken the file got
    // a " (n)" name, and the row has to name that one. `dosyaAdi` keeps the name from the row.
    s.tasinanlar.push_back({a.uuid, a.yol, *son, _goreliOlarak(klasorYolu, *son), a.dosyaAdi, a.boyut});
  }
  return s;
}

} // namespace

// ---- Moves ----

std::optional<QString> MedyaKategorizeServisi::tasi(const QString &dosya, const QString &hedef, QString *hata) {
  // `hedef` has to be a full path: what stands before its last "/" is the folder to create.
  // Folders made here stay even if the move then fails.
  const QString klasor = hedef.left(hedef.lastIndexOf(u'/'));
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(klasor).toStdString()), ec);
  if (ec) {
    if (hata)
      *hata = klasor + u": "_s + QString::fromLocal8Bit(ec.message());
    return std::nullopt;
  }
  TasimaHatasi h;
  std::optional<QString> son = yazmadanTasi(dosya, hedef, TasimaAdlandirma::dosya, &h);
  if (!son && hata)
    *hata = h.metin;
  return son;
}

// The list is taken by value and `konumlar` is built as a separate copy, because the write
// consumes `konumlar` while the old and new paths are still needed to undo the moves.
QCoro::Task<bool> MedyaKategorizeServisi::satirlariYaz(Veritabani &db, std::vector<TasinanOge> tasinanlar) {
  if (tasinanlar.empty())
    co_return true;
  std::vector<std::pair<QString, QString>> konumlar;
  konumlar.reserve(tasinanlar.size());
  for (const TasinanOge &t : tasinanlar)
    konumlar.emplace_back(t.uuid, t.goreliYol);
  // Declared outside the try block because C++ does not allow co_await inside a catch handler. The
  // handler just keeps the message, and the undo runs after it.
  QString hata;
  try {
    auto yazim = db.ogeler().ogeleriYenidenKonumla(std::move(konumlar));
    co_await yazim;
    co_return true;
  } catch (const std::exception &e) {
    hata = QString::fromUtf8(e.what());
  }
  // The rows still name the old places: the files go back there, so that the next scan
  // finds each under its key (and its albums) again.
  auto geri = isciyeVer([tasinanlar] {
    // A file that cannot be moved back is counted and the loop goes on, so one failure does not
    // strand the files behind it.
    qint64 kalan = 0;
    for (const TasinanOge &t : tasinanlar)
      if (!yazmadanTasi(t.yeniYol, t.eskiYol, TasimaAdlandirma::tek))
        ++kalan;
    return kalan;
  });
  const qint64 kalan = co_await geri;
  // The first number is the size of the whole list, the second how many of those could not be
  // returned: 10 and 1 mean that nine files are back at their old places.
  qWarning().noquote() << u"MedyaKategorize: satırlar yazılamadı, "_s + QString::number(tasinanlar.size()) +
                              u" dosya geri taşındı ("_s + QString::number(kalan) + u" taşınamadı): "_s + hata;
  co_return false;
}

// ---- Categorising ----

QCoro::Task<void> MedyaKategorizeServisi::taramaSonrasiKategorize(Veritabani &db) {
  auto okuma = db.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await okuma;
  for (const Klasor &k : klasorler) {
    // Both switches are needed: a folder categorised on request but not set to sort automatically
    // is left alone after a scan.
    if (!k.kategorizeEt || !k.otomatikSiniflandir)
      continue;
    // The folder lock is taken inside this call, not around the loop, so it is released between
    // two folders. A database read error leaves the loop and the remaining folders are not sorted
    // in this pass.
    auto siralama = klasoruKategorizeEt(db, k);
    co_await siralama;
  }
}

namespace {

// One record shared by successive sorts: klasoruKategorizeEt resets it after getting the lock, and
// _bekleyenleriYaz adds the write times. The row writes of tarihleriOnar call satirlariYaz
// directly and are not measured.
KategorizeOlcumu _olcum;

// The rows of moved files in one transaction: the moved files whose rows were written
// (none when the write failed and the files went back).
QCoro::Task<std::vector<TasinanOge>> _bekleyenleriYaz(Veritabani &db, std::vector<TasinanOge> tasinanlar) {
  QElapsedTimer sure;
  sure.start();
  // A copy is passed, since the list is also the answer. It is emptied when the write failed, so
  // that the caller neither counts nor logs files that went back.
  auto yazim = MedyaKategorizeServisi::satirlariYaz(db, tasinanlar);
  const bool yazildi = co_await yazim;
  _olcum.satirNs += sure.nsecsElapsed();
  if (!yazildi)
    tasinanlar.clear();
  co_return tasinanlar;
}

} // namespace

// Returns the live record, not a snapshot: its numbers change while a sort is running.
const KategorizeOlcumu &MedyaKategorizeServisi::sonOlcum() { return _olcum; }

QCoro::Task<qint64> MedyaKategorizeServisi::klasoruKategorizeEt(Veritabani &db, Klasor klasor) {
  // The lock comes before the rows are read. Rows read earlier could name places that a scan or
  // another sort changed during the wait.
  auto kilitGorevi = KlasorKilidi::al();
  KlasorKilidi::Tutucu kilit = co_await kilitGorevi;
  _olcum = {};
  QElapsedTimer sure;
  sure.start();
  const std::shared_ptr<const std::atomic<qint64>> epoch = _epochOkuyucu();
  // Sampled once the lock is held: a restart during the wait does not cancel this sort, while one
  // from here on does.
  const qint64 ep = epoch->load();
  const QString klasorYolu = klasor.yol;

  auto okuma = db.ogeler().tumYerelOgeler();
  std::vector<Oge> ogeler = co_await okuma;
  auto etiketOkuma = _klasorEtiketleri(db, klasorYolu);
  const QHash<QString, QString> etiketler = co_await etiketOkuma;
  std::vector<Aday> adaylar;
  for (Oge &o : ogeler) {
    // The query returns the local items of all folders, so this folder's are picked here; rows
    // that name a backing-up device belong to received copies and stay put.
    if (o.klasorYolu != klasorYolu || !o.yedekleyenCihazId.isEmpty())
      continue;
    const QString goreli = _goreli(o);
    // Skipping what already lies in the tree lets the sort run after each scan without moving
    // sorted files again. A wrong day inside the tree is therefore not corrected here but in
    // tarihleriOnar.
    if (YedekKlasorAdlari::albumAltindaMi(goreli) || zatenAgacta(goreli))
      continue;
    adaylar.push_back({o.uuid, _birlestir(klasorYolu, goreli), o.dosyaAdi, o.tur, o.tarih, o.boyut});
  }
  ogeler.clear();
  _olcum.okumaNs = sure.nsecsElapsed();
  const qint64 n = qint64(adaylar.size());
  LogParti log{klasorSonAd(klasorYolu), 0, 0, {}};
  qint64 tasinan = 0;
  // Folders known to exist (made or seen by an earlier batch), handed from batch to batch.
  auto klasorler = std::make_shared<QSet<QString>>();
  std::vector<TasinanOge> bekleyen; // moved, rows not written yet
  // The rows of one transaction are written while the next batches move; one write at a
  // time, in the order of the moves.
  std::optional<QCoro::Task<std::vector<TasinanOge>>> yazim;
  // Takes the task out of `yazim` before waiting, so the slot is free again when it returns. The
  // lambda has to stay a named local: its captures live in the lambda object, which must outlast
  // the suspended coroutine.
  const auto yazimiBekle = [&]() -> QCoro::Task<void> {
    if (!yazim)
      co_return;
    QCoro::Task<std::vector<TasinanOge>> y = std::move(*yazim);
    yazim.reset();
    const std::vector<TasinanOge> yazilan = co_await std::move(y);
    // Logging and counting happen here, after the transaction, so files that were moved back
    // because their rows failed appear in neither.
    for (const TasinanOge &t : yazilan)
      log.ekle(t);
    tasinan += qint64(yazilan.size());
  };
  bool durdu = false;
  // With 600 items the batches cover 0 to 255, 256 to 511 and 512 to 599. The epoch is tested here
  // between batches and by the worker between files.
  for (qint64 bas = 0; bas < n && !durdu && epoch->load() == ep; bas += kTopluTasima) {
    HazirlikNabzi::nabiz();
    _ilerleme(bas + 1, n, log.ad);
    const qint64 son = std::min(n, bas + kTopluTasima);
    std::vector<Aday> parca(adaylar.begin() + bas, adaylar.begin() + son);
    // The clock is read here and handed over, so the files of one batch are resolved against the
    // same present moment.
    const QDateTime simdi = saat().simdi();
    sure.restart();
    // The set of known folders is shared without a lock. That holds because each trip is awaited
    // before the next starts, so one worker at a time touches it; running batches in parallel
    // would break it.
    auto is = isciyeVer([parca = std::move(parca), klasorYolu, etiketler, epoch, ep, simdi, klasorler] {
      return _partiyiTasi(parca, klasorYolu, etiketler, *epoch, ep, simdi, *klasorler);
    });
    PartiSonucu sonuc = co_await is;
    _olcum.tasimaNs += sure.nsecsElapsed();
    durdu = sonuc.durdu;
    for (TasinanOge &t : sonuc.tasinanlar)
      bekleyen.push_back(std::move(t));
    // Rows go in transactions of kTopluSatir, and before the sort stops.
    if (qint64(bekleyen.size()) >= kTopluSatir) {
      // The previous write has to finish first: emplace would otherwise destroy its task and lose
      // the result. At most 2047 files wait when a batch of up to 256 arrives, so a transaction
      // holds no more than 2303 rows.
      co_await yazimiBekle();
      yazim.emplace(_bekleyenleriYaz(db, std::exchange(bekleyen, {})));
    }
    _ilerleme(son, n, log.ad);
  }
  // Runs after a stop as well, because the files moved so far lie at new places and their rows
  // have to follow. The write in flight is awaited first, then the remainder gets its own
  // transaction.
  co_await yazimiBekle();
  if (!bekleyen.empty()) {
    yazim.emplace(_bekleyenleriYaz(db, std::exchange(bekleyen, {})));
    co_await yazimiBekle();
  }
  log.yaz();
  // `tasinan` counts written rows, so a sort whose files all went back parks nothing. After a
  // restart the parking is skipped too and left to a later sort.
  if (tasinan > 0 && epoch->load() == ep) {
    auto park = bosKlasorleriTasi(klasorYolu);
    co_await park;
  }
  co_return tasinan;
}

// ---- Dates ----

QCoro::Task<QDateTime> MedyaKategorizeServisi::olusturmaTarihi(QString yol, QString tur) {
  const QDateTime simdi = saat().simdi();
  auto is = isciyeVer([yol, tur, simdi] { return _dosyaTarihi(yol, tur, simdi); });
  co_return co_await is;
}

QCoro::Task<QString> MedyaKategorizeServisi::hedefGoreliYol(Veritabani &db, QString klasorYolu, QDateTime tarih,
                                                            QString dosyaAdi) {
  const QDate gun = tarih.date();
  // Builds the path from the label stored at this moment and does not look at the disk. The name
  // may be taken, so the final path is the one the move reports.
  auto okuma = db.gunEtiketleri().gunEtiketiGetir(klasorYolu, gunAnahtari(gun));
  const std::optional<GunEtiketi> e = co_await okuma;
  co_return agacGoreliYolu(gun, e ? std::optional<QString>(e->etiket) : std::nullopt, dosyaAdi);
}

QCoro::Task<qint64> MedyaKategorizeServisi::tarihleriOnar(Veritabani &db) {
  auto klasorOkuma = db.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await klasorOkuma;
  QHash<QString, Klasor> aktif;
  for (const Klasor &k : klasorler)
    aktif.insert(k.yol, k);
  auto okuma = db.ogeler().tumYerelOgeler();
  std::vector<Oge> ogeler = co_await okuma;
  std::vector<Oge> bakilacak;
  for (Oge &o : ogeler)
    if ((o.tur == u"resim"_s || o.tur == u"video"_s) && aktif.contains(o.klasorYolu))
      bakilacak.push_back(std::move(o));
  ogeler.clear();

  // The dates are read on a worker; only the corrections come back.
  struct Duzeltme {
    Oge oge;
    QDateTime yeni;
  };
  const QDateTime simdi = saat().simdi();
  auto is = isciyeVer([bakilacak = std::move(bakilacak), simdi] {
    std::vector<Duzeltme> d;
    for (const Oge &o : bakilacak) {
      // The cheap test comes first: a stored date that agrees with the date in the name is
      // accepted without touching the file. A disagreeing name is not adopted directly; the new
      // date comes from _dosyaTarihi.
      const std::optional<QDateTime> addan = CekimTarihi::dosyaAdindan(o.dosyaAdi, simdi);
      if (addan && !tarihFarkiBuyukMu(*addan, o.tarih))
        continue;
      const QString yol = _birlestir(o.klasorYolu, _goreli(o));
      // Needed because _dosyaTarihi answers with the present time for a file it cannot read, and
      // that would be stored as the date of a missing file.
      if (!_dosyaVar(yol))
        continue;
      const QDateTime yeni = _dosyaTarihi(yol, o.tur, simdi);
      if (!tarihFarkiBuyukMu(yeni, o.tarih))
        continue;
      d.push_back({o, yeni});
    }
    return d;
  });
  const std::vector<Duzeltme> duzeltmeler = co_await is;
  if (duzeltmeler.empty())
    co_return 0;

  // Taken after the dates were read, so the slow pass over the files does not keep scans and sorts
  // waiting, and not taken at all when there is nothing to correct.
  auto kilitGorevi = KlasorKilidi::al();
  KlasorKilidi::Tutucu kilit = co_await kilitGorevi;
  qint64 sayi = 0;
  // A set, so that a folder is parked once at the end, however many of its items moved.
  QSet<QString> tasinanKlasorler;
  QHash<QString, QHash<QString, QString>> etiketOnbellegi;
  for (const Duzeltme &d : duzeltmeler) {
    HazirlikNabzi::nabiz();
    auto yazim = db.ogeler().ogeTarihGuncelle(d.oge.uuid, d.yeni);
    co_await yazim;
    // Counts corrected dates, not moves: an item that stays in place or fails to move is included.
    ++sayi;
    // The items were filtered by `aktif.contains`, so the key exists and operator[] inserts
    // nothing. The map is not changed later, which keeps this reference valid across the awaits
    // below.
    const Klasor &k = aktif[d.oge.klasorYolu];
    const QString goreli = _goreli(d.oge);
    // Received copies and album items get their date corrected but stay where they are. Unlike in
    // klasoruKategorizeEt, an item already in the tree goes on: its wrong date may have put it
    // under the wrong day.
    if (!k.kategorizeEt || !d.oge.yedekleyenCihazId.isEmpty() || YedekKlasorAdlari::albumAltindaMi(goreli))
      continue;
    if (!etiketOnbellegi.contains(k.yol)) {
      auto etiketOkuma = _klasorEtiketleri(db, k.yol);
      QHash<QString, QString> e = co_await etiketOkuma;
      etiketOnbellegi.insert(k.yol, std::move(e));
    }
    const QDate gun = d.yeni.date();
    const QString eski = _birlestir(k.yol, goreli);
    const QString hedef = _birlestir(k.yol, agacGoreliYolu(gun, _etiket(etiketOnbellegi[k.yol], gun), d.oge.dosyaAdi));
    if (hedef == eski)
      continue;
    // A failure here leaves the file in place and the corrected date stored.
    auto tasima = isciyeVer([eski, hedef] { return tasi(eski, hedef); });
    const std::optional<QString> son = co_await tasima;
    if (!son)
      continue;
    // The date was stored separately, so a failure here undoes just the move: the item keeps its
    // corrected date and its old path.
    auto satir = satirlariYaz(db, {{d.oge.uuid, eski, *son, _goreliOlarak(k.yol, *son), d.oge.dosyaAdi, d.oge.boyut}});
    const bool yazildi = co_await satir;
    if (yazildi)
      tasinanKlasorler.insert(k.yol);
  }
  kilit.birak();
  for (const QString &k : std::as_const(tasinanKlasorler)) {
    auto park = bosKlasorleriTasi(k);
    co_await park;
  }
  co_return sayi;
}

// ---- Parking ----

QCoro::Task<void> MedyaKategorizeServisi::bosKlasorleriTasi(QString klasorYolu) {
  auto is = isciyeVer([klasorYolu] { bosKlasorleriTasiEszamanli(klasorYolu); });
  co_await is;
}

void MedyaKategorizeServisi::bosKlasorleriTasiEszamanli(const QString &klasorYolu) {
  namespace fs = std::filesystem;
  const fs::path kok(QFile::encodeName(klasorYolu).toStdString());
  if (!_klasorVar(klasorYolu))
    return;
  std::error_code ec;
  // The listing is completed before anything is moved, since parking changes the very directory
  // being read. An error on the way returns at once, so an incomplete listing parks nothing.
  std::vector<std::pair<QString, fs::path>> altlar;
  for (fs::directory_iterator it(kok, ec), son; it != son; it.increment(ec)) {
    if (ec)
      return;
    const fs::file_status st = it->symlink_status(ec);
    if (ec)
      return;
    if (!fs::is_directory(st))
      continue;
    const QString ad = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
    // "(Old)" is the destination and cannot go into itself; year folders belong to the tree and
    // stay even when empty.
    if (ad == tarih_agaci::kEskiKlasor || _yilMi(ad))
      continue;
    altlar.emplace_back(ad, it->path());
  }
  // Catches a folder that could not be opened and a failed increment; both leave the iterator at
  // its end, where the checks in the loop body are not reached.
  if (ec)
    return;
  const QString eski = _birlestir(klasorYolu, tarih_agaci::kEskiKlasor);
  for (const auto &[ad, yol] : altlar) {
    if (!_dosyasizMi(yol))
      continue;
    if (kategorize_test::parkOncesi)
      kategorize_test::parkOncesi(QFile::decodeName(QByteArray::fromStdString(yol.string())));
    const QString kaynak = QFile::decodeName(QByteArray::fromStdString(yol.string()));
    // "(Old)" is made when the first folder needs it, so a folder with nothing to park gets none.
    // The result of mkdir is judged by the next check: if a file or link holds the name, that
    // check fails and the empty folders are removed instead.
    if (!_klasorVar(eski))
      ::mkdir(QFile::encodeName(eski).constData(), 0755);
    if (_klasorVar(eski) && yazmadanTasi(kaynak, eski + u'/' + ad, TasimaAdlandirma::tek))
      continue;
    // Not parked: its empty folders go, and anything that arrived since the check stays.
    _bosKlasorleriSil(yol);
  }
}

// ---- Day labels ----

QCoro::Task<bool> MedyaKategorizeServisi::gunKlasorunuYenidenAdlandir(Veritabani &db, std::optional<QString> eskiEtiket,
                                                                      QString klasorYolu, QDate tarih,
                                                                      QString yeniEtiket) {
  const QString eskiAd = gunKlasorAdiEtiketli(tarih, eskiEtiket);
  const QString yeniAd = gunKlasorAdiEtiketli(tarih, yeniEtiket);
  // Setting the same label again gives equal names and ends here. False thus also means that there
  // was nothing to rename, not just that a rename failed.
  if (eskiAd == yeniAd || !tarih.isValid())
    co_return false;
  const QString ay = ayYolu(tarih);
  const QString eskiGoreli = ay + u'/' + eskiAd;
  const QString eskiYol = _birlestir(klasorYolu, eskiGoreli);
  auto kilitGorevi = KlasorKilidi::al();
  KlasorKilidi::Tutucu kilit = co_await kilitGorevi;
  // Checked under the lock, as a sort may create or move folders during the wait. A day without a
  // folder is normal, for instance when a label arrives before its files.
  if (!_klasorVar(eskiYol))
    co_return false;
  // The rows below the day folder: the folder's own (by relative path) and those kept
  // with the day folder, or a folder below it, as their folder (backup copies).
  auto okuma = db.ogeler().klasordekiOgeler(klasorYolu, eskiGoreli);
  const std::vector<Oge> icindekiler = co_await okuma;
  auto tumOkuma = db.ogeler().tumYerelOgeler();
  std::vector<Oge> tumu = co_await tumOkuma;
  std::vector<Oge> kopyalar;
  // The slash in the prefix test keeps a neighbour whose name merely begins with the same text,
  // such as "12 b" beside "12", out of the list.
  for (Oge &o : tumu)
    if (o.klasorYolu == eskiYol || o.klasorYolu.startsWith(eskiYol + u'/'))
      kopyalar.push_back(std::move(o));
  tumu.clear();

  const QString istenen = _birlestir(klasorYolu, ay + u'/' + yeniAd);
  auto tasima = isciyeVer([eskiYol, istenen] { return yazmadanTasi(eskiYol, istenen, TasimaAdlandirma::klasor); });
  const std::optional<QString> son = co_await tasima;
  if (!son) {
    _yaz(u"gün klasörü yeniden adlandırılamadı: "_s + eskiYol);
    co_return false;
  }
  // The move may have added " (n)" to the wanted name, so the rows are built from the folder's
  // actual name.
  const QString secilen = son->mid(son->lastIndexOf(u'/') + 1);
  std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>> guncellemeler;
  for (const Oge &o : icindekiler) {
    OgeSorgulari::OgeAlanlari a;
    // Swaps the leading folder part and keeps the rest. With month "M" and day folder "D" becoming
    // "E", `eskiGoreli` is "M/D", 3 characters long; "M/D/a.jpg" leaves "/a.jpg" and becomes
    // "M/E/a.jpg".
    a.goreliYol = ay + u'/' + secilen + _goreli(o).mid(eskiGoreli.size());
    guncellemeler.emplace_back(o.uuid, std::move(a));
  }
  for (const Oge &o : kopyalar) {
    OgeSorgulari::OgeAlanlari a;
    // These rows hold the day folder's absolute path as their folder, so that field is rewritten
    // from `*son`. Their relative path starts below it and is left unset.
    a.klasorYolu = *son + o.klasorYolu.mid(eskiYol.size());
    guncellemeler.emplace_back(o.uuid, std::move(a));
  }
  QString hata;
  try {
    auto yazim = db.ogeler().ogeleriGuncelle(std::move(guncellemeler));
    co_await yazim;
    co_return true;
  } catch (const std::exception &e) {
    hata = QString::fromUtf8(e.what());
  }
  // The rows name the old folder: it gets its name back.
  const QString hedef = *son;
  auto geri = isciyeVer([hedef, eskiYol] { return yazmadanTasi(hedef, eskiYol, TasimaAdlandirma::tek).has_value(); });
  const bool dondu = co_await geri;
  qWarning().noquote() << u"MedyaKategorize: gün klasörünün satırları yazılamadı ("_s +
                              (dondu ? u"klasör eski adına döndü"_s : u"klasör eski adına döndürülemedi"_s) + u"): "_s +
                              hata;
  co_return false;
}

QCoro::Task<void> MedyaKategorizeServisi::gunEtiketiAta(Veritabani &db, QString klasorYolu, QDate tarih,
                                                        QString etiket) {
  // Stores the label and renames nothing. A caller that wants the day folder to follow has to call
  // gunKlasorunuYenidenAdlandir with the former label, which this write replaces.
  auto yazim = db.gunEtiketleri().gunEtiketiKaydet(klasorYolu, gunAnahtari(tarih), etiket);
  co_await yazim;
}

QCoro::Task<void> MedyaKategorizeServisi::senkronGunEtiketleriniUygula(Veritabani &db, QString cihazId,
                                                                       QList<UzakGunEtiketi> etiketler,
                                                                       QString eslesmeKlasoru) {
  if (etiketler.isEmpty())
    co_return;
  KAVILO_ASSERT(!cihazId.isEmpty(), co_return );
  // Phase 1: the labels under their remote keys.
  for (const UzakGunEtiketi &e : etiketler) {
    // Trimmed before and after the cut, since a space can also follow the last slash: " /a/ b "
    // becomes "/a/ b", then " b", then "b".
    const QString klasorAdi = klasorSonAd(e.klasor.trimmed()).trimmed();
    const QString gun = e.gun.trimmed();
    const QString etiket = e.etiket.trimmed();
    if (klasorAdi.isEmpty() || gun.isEmpty() || etiket.isEmpty())
      continue;
    const QString anahtar = uzakEtiketAnahtari(cihazId, klasorAdi);
    QCoro::Task<std::optional<GunEtiketi>> okuma = db.gunEtiketleri().gunEtiketiGetir(anahtar, gun);
    const std::optional<GunEtiketi> mevcut = co_await std::move(okuma);
    // Equal times count as up to date, so receiving the same index again writes nothing: with 2000
    // ms stored, 2000 is skipped and 2001 is written. A stored label without a valid time is
    // replaced.
    if (mevcut && mevcut->guncelleme.isValid() && mevcut->guncelleme.toMSecsSinceEpoch() >= e.guncellemeMs)
      continue;
    QCoro::Task<void> yazma = db.gunEtiketleri().gunEtiketiKaydet(anahtar, gun, etiket);
    co_await std::move(yazma);
  }

  // Phase 2: the local copy of that device's folders.
  const QString kok = eslesmeKlasoru.trimmed();
  if (kok.isEmpty())
    co_return;
  // One try block covers the whole second phase: the first error ends it for the remaining labels
  // too, while the labels stored under remote keys in phase 1 stay.
  try {
    auto cihazOkuma = db.cihazlar().cihazGetir(cihazId);
    const std::optional<Cihaz> cihaz = co_await cihazOkuma;
    if (!cihaz)
      co_return;
    const QString cihazAdi = klasorAdiTemizle(cihazGorunenAd(cihaz));
    // A peer names its device: it must stay one folder below the root.
    if (cihazAdi.isEmpty() || guvenliGoreliYol(cihazAdi) != cihazAdi) {
      _yaz(u"cihaz adı klasör adı olamaz, gün etiketleri yedek klasörüne uygulanmadı"_s);
      co_return;
    }
    const QString cihazKoku = _birlestir(QDir::cleanPath(kok), cihazAdi);
    for (const UzakGunEtiketi &e : etiketler) {
      const QString gun = e.gun.trimmed();
      const QString etiket = e.etiket.trimmed();
      const QString ad = klasorAdiTemizle(klasorSonAd(e.klasor.trimmed()));
      // A name counts as a single plain segment when guvenliGoreliYol returns it unchanged. A
      // failing record is skipped alone, whereas a failing device name ends the phase, as each
      // path is built on it.
      if (gun.isEmpty() || etiket.isEmpty() || ad.isEmpty() || guvenliGoreliYol(ad) != ad)
        continue;
      const QString yerel = _birlestir(cihazKoku, ad);
      // Looked up under the local path, a different key from phase 1, so each place has its own
      // age check and phase 2 can apply a label that phase 1 found already stored.
      auto okuma = db.gunEtiketleri().gunEtiketiGetir(yerel, gun);
      const std::optional<GunEtiketi> mevcut = co_await okuma;
      if (mevcut && mevcut->guncelleme.isValid() && mevcut->guncelleme.toMSecsSinceEpoch() >= e.guncellemeMs)
        continue;
      // A day key that does not parse as a date names no day folder, so the rename is left out and
      // the label is still stored.
      if (const std::optional<QDate> tarih = gunAnahtariCoz(gun)) {
        // The former label is part of the folder's present name, so the rename needs it and has to
        // run before the write below replaces it.
        const std::optional<QString> eski = mevcut ? std::optional<QString>(mevcut->etiket) : std::nullopt;
        auto adlandirma = gunKlasorunuYenidenAdlandir(db, eski, yerel, *tarih, etiket);
        co_await adlandirma;
      }
      auto yazma = db.gunEtiketleri().gunEtiketiKaydet(yerel, gun, etiket);
      co_await yazma;
    }
  } catch (const std::exception &e) {
    _yaz(u"gün etiketleri yedek klasörüne uygulanamadı: "_s + QString::fromUtf8(e.what()));
  }
}

} // namespace kavilo
