/*
 * Works out the folder a paired device's files go to, keeps the per-device list of folders
 * accepted for incoming backup, and deletes items together with their files. Incoming deletions
 * gather in GelenSilmeToplayici and reach ogeleriSilDosyayla as one batch, which decides which
 * files must stay, marks the rows, removes files through several workers and revives the rows
 * whose file could not be removed. The collector, the set of folders already tried and the test
 * store are function statics shared by the whole process.
 */
#include "servisler/senkron/senkron_hedef_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "cekirdek/saat.h"
#include "platform/atomik_dosya.h"
#include "platform/kok_icinde_dosya.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/yedek_uzlastirma_kurallari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <memory>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

void _yaz(const QString &metin) { qInfo().noquote() << u"SenkronHedef: "_s + metin; }

// Both slash kinds separate, and a run of them counts as one, so paths from either kind of system
// split alike. A leading or trailing separator still gives an empty part, which the callers skip.
QStringList _parcalar(const QString &yol) {
  static const QRegularExpression ayrac(u"[/\\\\]+"_s);
  return yol.split(ayrac);
}

bool _noktaMi(const QString &s) { return s == u"."_s || s == u".."_s; }

// Folders whose device file was written (or tried) in this process.
QSet<QString> &_damgalananlar() {
  static QSet<QString> s;
  return s;
}

// A file to remove and the folder it must lie inside.
struct Silinecek {
  QString kok, yol;
};
using Silinecekler = QList<Silinecek>;

// The files of a row that may be removed here: its own file inside its chosen folder (a
// cached copy inside the cache folder), and its thumbnail when that lies inside the
// thumbnail folder.
Silinecekler _silinecekYollar(const Oge &o, const QString &thumbKoku) {
  Silinecekler l;
  if (const auto dosya = OgeSorgulari::yerelDosyaYolu(o))
    l << Silinecek{o.yerelOnbellekYolu.isEmpty() ? o.klasorYolu : klasorler::destek() + u"/uzak_medya"_s, *dosya};
  if (!o.thumbnailYolu.isEmpty() && !thumbKoku.isEmpty() && QDir::isAbsolutePath(o.thumbnailYolu)) {
    // Cleaning folds any ".." before the prefix test, and the added slash keeps a sibling such as
    // "thumbs2/a.jpg" from passing as part of "thumbs".
    const QString t = QDir::cleanPath(o.thumbnailYolu);
    if (t.startsWith(thumbKoku + u'/'))
      l << Silinecek{thumbKoku, t};
  }
  return l;
}

// Empty when there is no support folder, which switches thumbnail removal off instead of making
// "/thumbs" the root.
QString _thumbKoku() {
  const QString destek = klasorler::destek();
  return destek.isEmpty() ? QString() : QDir::cleanPath(destek + u"/thumbs"_s);
}

// Removes each existing file inside its folder (worker pool); the paths still there
// afterwards because removing failed. A path that leads out of its folder (a link on the
// way or at the end) is left alone with one log line and not counted as staying.
QCoro::Task<QStringList> _dosyalariSil(Silinecekler yollar) {
  if (yollar.isEmpty())
    co_return QStringList();
  auto is = isciyeVer([yollar] {
    QStringList kalan;
    for (const Silinecek &y : yollar) {
      const KokIcindeSonuc s = kokIcindeSil(y.kok, y.yol);
      if (s == KokIcindeSonuc::hata)
        kalan << y.yol;
      else if (s == KokIcindeSonuc::disarida)
        _yaz(y.yol + u": "_s + kokIcindeMetni(s));
    }
    return kalan;
  });
  co_return co_await is;
}

TercihDeposu *&_testDeposu() {
  static TercihDeposu *d = nullptr;
  return d;
}

// The test store wins over the settings' store. With neither, callers get null and treat it as an
// empty list or skip the write.
TercihDeposu *_depo() {
  if (_testDeposu())
    return _testDeposu();
  if (ayarlar)
    return &ayarlar->depo();
  birKezYaz(u"SenkronHedef: ayar deposu yok, gelen yedek listesi okunamadı"_s);
  return nullptr;
}

// `sira` holds the waiting keys in arrival order and `bekleyen` the latest row for each, so the
// two must be filled and cleared together. `suren` counts batches already handed over and still
// running.
struct Toplayici {
  Veritabani *db = nullptr;
  QStringList sira;
  QHash<QString, Oge> bekleyen;
  std::unique_ptr<Zamanlayici> zamanlayici;
  int suren = 0;
};

Toplayici &_toplayici() {
  static Toplayici t;
  return t;
}

} // namespace

// Walks back to the last part that is not blank: "/a/Kamera/" gives "Kamera". A path of separators
// alone has no such part and comes back trimmed, so "/" stays "/".
QString klasorSonParca(const QString &yol) {
  const QStringList p = _parcalar(yol);
  for (auto it = p.crbegin(); it != p.crend(); ++it)
    if (!it->trimmed().isEmpty())
      return it->trimmed();
  return yol.trimmed();
}

// The last part is taken as the file name and dropped. "DCIM/../Kamera/1.jpg" loses its ".." first
// and gives DCIM and Kamera.
QStringList goreliDizinParcalari(const QString &goreliYol) {
  QStringList kalan;
  for (const QString &p : _parcalar(goreliYol)) {
    const QString t = p.trimmed();
    if (!t.isEmpty() && !_noktaMi(t))
      kalan << t;
  }
  // A single part is just a file name, so there is no folder to recreate.
  if (kalan.size() < 2)
    return {};
  kalan.removeLast();
  for (QString &p : kalan)
    p = klasorAdiTemizle(p);
  return kalan;
}

namespace hedef_bicim {

// The test runs on the cleaned name, because cleaning may leave nothing; an empty or dot name
// would otherwise point at the root itself or its parent.
QString cihazKlasorAdi(const QString &cihazAdi) {
  const QString t = klasorAdiTemizle(cihazAdi);
  return t.isEmpty() || _noktaMi(t) ? kBilinmeyenCihaz : t;
}

// A given subfolder replaces both the source folder's name and the relative folders. Without one,
// root "/k", device "Tel", source "/sd/DCIM/Kamera" and relative path "yaz/1.jpg" give
// "/k/Tel/Kamera/yaz", provided cleaning leaves those names as they are.
QString hedefKlasorYolu(const QString &kok, const QString &cihazAdi, const HedefKlasorSecenekleri &s) {
  QStringList parcalar{QDir(kok).filePath(cihazKlasorAdi(cihazAdi))};
  if (!s.altKlasor.trimmed().isEmpty()) {
    parcalar << klasorAdiTemizle(s.altKlasor);
  } else {
    if (!s.kaynakKlasorYolu.trimmed().isEmpty()) {
      const QString kaynak = klasorAdiTemizle(klasorSonParca(s.kaynakKlasorYolu));
      if (!kaynak.isEmpty() && !_noktaMi(kaynak))
        parcalar << kaynak;
    }
    parcalar << goreliDizinParcalari(s.goreliYol);
  }
  return parcalar.join(u'/');
}

QByteArray cihazDosyasiMetni(const QString &cihazId, const QString &ad) {
  QByteArray o = "{\"cihazId\":";
  jsonMetniEkle(o, cihazId);
  o += ",\"ad\":";
  jsonMetniEkle(o, ad);
  o += '}';
  return o;
}

} // namespace hedef_bicim

// False covers two cases: the folder was already tried in this process, or this attempt failed.
// The second is logged.
QCoro::Task<bool> cihazBilgiDosyasiYaz(QString cihazKlasoru, QString cihazId, QString ad) {
  // Marked before trying, so a failed attempt is not repeated in this process.
  if (_damgalananlar().contains(cihazKlasoru))
    co_return false;
  _damgalananlar().insert(cihazKlasoru);
  const QByteArray veri = hedef_bicim::cihazDosyasiMetni(cihazId, ad);
  auto is = isciyeVer([cihazKlasoru, veri] {
    if (!QDir().mkpath(cihazKlasoru))
      return false;
    return atomikYaz(QDir(cihazKlasoru).filePath(hedef_bicim::kCihazDosyasi), veri, false);
  });
  const bool yazildi = co_await is;
  if (!yazildi)
    _yaz(u"cihaz dosyası yazılamadı: "_s + cihazKlasoru);
  co_return yazildi;
}

// Returns the path without waiting for the device file, whose writing runs in the background and
// does not affect the result. An empty device id skips that file.
QString hedefKlasorHesapla(const QString &kok, const QString &cihazAdi, const QString &cihazId,
                           const HedefKlasorSecenekleri &s) {
  // A relative root would put a peer's files under the working folder.
  KAVILO_ASSERT(QDir::isAbsolutePath(kok), return QString());
  if (!cihazId.isEmpty()) {
    const QString ad = klasorAdiTemizle(cihazAdi);
    const QString klasor = QDir(kok).filePath(hedef_bicim::cihazKlasorAdi(cihazAdi));
    // The lambda takes its values as parameters, not captures: a coroutine keeps its parameters in
    // its own frame, while captures would die with the temporary lambda at the end of this
    // statement.
    arkaPlandaBaslat(
        [](QString k, QString id, QString a) -> QCoro::Task<void> {
          auto yazim = cihazBilgiDosyasiYaz(std::move(k), std::move(id), std::move(a));
          co_await yazim;
        }(klasor, cihazId, ad),
        u"SenkronHedef"_s);
  }
  return hedef_bicim::hedefKlasorYolu(kok, cihazAdi, s);
}

namespace {

// The active folders, in query order, whose first setting for the device has automatic
// backup on, each with that setting. Throws as the queries do.
QCoro::Task<std::vector<std::pair<Klasor, SenkronAyari>>> otomatikYedekliKlasorler(Veritabani &db, QString cihazId) {
  auto klasorOkuma = db.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await klasorOkuma;
  CihazSorgulari::SenkronAyariSecimi secim;
  secim.cihazId = cihazId;
  auto ayarOkuma = db.cihazlar().senkronAyarlariGetir(secim);
  std::vector<SenkronAyari> satirlar = co_await ayarOkuma;
  const QHash<qint64, SenkronAyari> ayarlar = lan_kural::klasorAyarlari(std::move(satirlar));
  std::vector<std::pair<Klasor, SenkronAyari>> l;
  for (const Klasor &k : klasorler) {
    // A folder with no setting for this device is left out, the same as one whose automatic backup
    // is off.
    const auto it = ayarlar.constFind(k.id);
    if (it != ayarlar.cend() && it->otomatikYedek)
      l.emplace_back(k, *it);
  }
  co_return l;
}

} // namespace

// An accepted folder name in the stored list is enough and saves the queries. Otherwise one
// automatically backed-up folder whose direction receives is needed; a failed read is logged and
// answers false.
QCoro::Task<bool> gelenYedekKabulEdiliyor(Veritabani &db, QString cihazId) {
  if (GelenYedekKabul::var(cihazId))
    co_return true;
  try {
    auto okuma = otomatikYedekliKlasorler(db, cihazId);
    const std::vector<std::pair<Klasor, SenkronAyari>> klasorler = co_await okuma;
    for (const auto &[k, ayar] : klasorler) {
      const SenkronTuru yon = senkronTuruOku(ayar.senkronTuru);
      if (yon == SenkronTuru::sadeceGelen || yon == SenkronTuru::ciftYonlu)
        co_return true;
    }
  } catch (const std::exception &e) {
    _yaz(u"gelen yedek kabulü okunamadı: "_s + QString::fromUtf8(e.what()));
  }
  co_return false;
}

// The result holds the last path part of each backed-up folder whose direction sends. The read
// completes before the first name is added, so a failed query gives an empty list, not a partial
// one.
QCoro::Task<QStringList> otoKabulKlasorAdlari(Veritabani &db, QString cihazId) {
  QStringList adlar;
  try {
    auto okuma = otomatikYedekliKlasorler(db, cihazId);
    const std::vector<std::pair<Klasor, SenkronAyari>> klasorler = co_await okuma;
    for (const auto &[k, ayar] : klasorler)
      if (lan_kural::yonGonderirMi(ayar.senkronTuru))
        adlar << klasorSonAd(k.yol);
  } catch (const std::exception &e) {
    _yaz(u"otomatik yedek klasörleri okunamadı: "_s + QString::fromUtf8(e.what()));
  }
  co_return adlar;
}

QCoro::Task<void> otoKabulKaydet(Veritabani &db, QString cihazId, QStringList adlar) {
  if (adlar.isEmpty())
    co_return;
  auto okuma = db.cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> cihaz = co_await okuma;
  // Names are stored just for a device that has a row and whose `katman` is 0.
  if (!cihaz || cihaz->katman != 0)
    co_return;
  // One name at a time: ayarla reads the whole list, changes it and writes it back, so overlapping
  // calls could lose each other's names.
  for (const QString &ad : std::as_const(adlar)) {
    if (ad.isEmpty())
      continue;
    auto ayar = GelenYedekKabul::ayarla(cihazId, ad, true);
    co_await ayar;
  }
}

bool GelenYedekKabul::var(const QString &cihazId) { return !liste(cihazId).isEmpty(); }

QStringList GelenYedekKabul::liste(const QString &cihazId) {
  TercihDeposu *d = _depo();
  if (!d)
    return {};
  return d->metinListesi(kAnahtarOnEki + cihazId).value_or(QStringList());
}

QCoro::Task<void> GelenYedekKabul::ayarla(QString cihazId, QString klasorAdi, bool ekle) {
  TercihDeposu *d = _depo();
  if (!d)
    co_return;
  const QString anahtar = kAnahtarOnEki + cihazId;
  QStringList l = d->metinListesi(anahtar).value_or(QStringList());
  l.removeDuplicates();
  if (ekle && !l.contains(klasorAdi))
    l << klasorAdi;
  else if (!ekle)
    l.removeAll(klasorAdi);
  bool tamam = false;
  // An empty list is stored as no key at all. Removing "Kamera" from a list holding just that name
  // deletes the key, and `var` then answers false.
  if (l.isEmpty()) {
    // Nothing was stored and nothing is left to store, so this ends without a write or a failure
    // message.
    if (!d->iceriyor(anahtar))
      co_return;
    auto silme = d->sil(anahtar);
    tamam = co_await silme;
  } else {
    auto yazma = d->metinListesiYaz(anahtar, l);
    tamam = co_await yazma;
  }
  if (!tamam)
    _yaz(u"gelen yedek listesi kaydedilemedi: "_s + cihazId);
}

// Passing null returns to the settings' store.
void GelenYedekKabul::depoAyarla(TercihDeposu *depo) { _testDeposu() = depo; }

namespace {

// The keys of the backup copies among `ogeler` whose file must stay: a copy's file goes
// only when it lies inside the pairing folder and no live row outside `ogeler` names it.
// Another row's file, or one that a wrong path points at, is never removed for a copy.
QCoro::Task<QSet<QString>> _dosyasiKalacakKopyalar(Veritabani &db, const std::vector<Oge> &ogeler) {
  QSet<QString> kalacak;
  // Without settings or a pairing folder the root is empty, and the test below then keeps the file
  // of every backup copy.
  const QString kok = ayarlar ? yedek_kural::kanonikYol(ayarlar->eslesmeKlasoru().value_or(QString())) : QString();
  QStringList yollar, haric;
  QHash<QString, QString> yolunAnahtari;
  for (const Oge &o : ogeler) {
    // Keys of all given rows go in, copies or not, so rows deleted together do not protect each
    // other's files.
    haric << o.uuid;
    if (o.yedekleyenCihazId.isEmpty())
      continue;
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya)
      continue;
    const QString yol = QDir::cleanPath(*dosya);
    // Also with links resolved: a link inside the root may point anywhere.
    const QString gercekKlasor = QFileInfo(QFileInfo(yol).path()).canonicalFilePath();
    const QString gercekKok = kok.isEmpty() ? QString() : QFileInfo(kok).canonicalFilePath();
    // The path must lie inside the root both as written and with links resolved. Only the parent
    // folder is resolved, and the file name is added back, so the file itself need not exist.
    if (kok.isEmpty() || !yedek_kural::kokIcindeMi(kok, yol) || gercekKlasor.isEmpty() || gercekKok.isEmpty() ||
        !yedek_kural::kokIcindeMi(gercekKok, gercekKlasor + u'/' + QFileInfo(yol).fileName())) {
      kalacak.insert(o.uuid);
      continue;
    }
    yollar << yol;
    yolunAnahtari.insert(yol, o.uuid);
  }
  if (!yollar.isEmpty()) {
    // Asked once for all paths that passed the folder test; each path returned is turned back into
    // its row's key.
    QCoro::Task<QSet<QString>> sorgu = db.ogeler().baskaSatirinYollari(yollar, haric);
    const QSet<QString> baskasinin = co_await std::move(sorgu);
    for (const QString &y : baskasinin)
      kalacak.insert(yolunAnahtari.value(y));
  }
  co_return kalacak;
}

// Drops the row's own file from the list by comparing paths, so a thumbnail stored elsewhere is
// still removed when the file stays.
Silinecekler _silinecekYollar(const Oge &o, const QString &thumbKoku, bool dosyaKalsin) {
  Silinecekler l = _silinecekYollar(o, thumbKoku);
  if (dosyaKalsin)
    if (const auto dosya = OgeSorgulari::yerelDosyaYolu(o))
      l.removeIf([&](const Silinecek &s) { return s.yol == *dosya; });
  return l;
}

} // namespace

// Removes the file first and marks the row last, the reverse of ogeleriSilDosyayla, so a failed
// removal needs no revival. A file kept on purpose does not hold the row back: the row is still
// marked deleted.
QCoro::Task<void> ogeSilDosyayla(Veritabani &db, QString uuid) {
  auto okuma = db.ogeler().ogeGetir(uuid);
  const std::optional<Oge> o = co_await okuma;
  if (!o)
    co_return;
  const std::vector<Oge> tek{*o};
  QCoro::Task<QSet<QString>> koruma = _dosyasiKalacakKopyalar(db, tek);
  const QSet<QString> kalacak = co_await std::move(koruma);
  const bool dosyaKalsin = kalacak.contains(uuid);
  auto silme = _dosyalariSil(_silinecekYollar(*o, _thumbKoku(), dosyaKalsin));
  const QStringList kalan = co_await silme;
  // A file that could not be removed keeps its live row: the row and the file agree.
  if (const auto dosya = OgeSorgulari::yerelDosyaYolu(*o); !dosyaKalsin && dosya && kalan.contains(*dosya)) {
    _yaz(u"dosya silinemedi, öğe kalıyor: "_s + uuid);
    co_return;
  }
  auto isaret = db.ogeler().ogeSil(uuid);
  co_await isaret;
}

namespace {

// Lets go of `ogeler` on the worker pool: releasing thousands of records (each a
// handful of strings) costs the UI thread a frame.
void _iscideBirak(std::vector<Oge> ogeler) {
  (void)QtConcurrent::run([o = std::move(ogeler)] {});
}

// Shared by all workers of one batch. `imlec` is the next item to take and `tamam` the number
// finished; `ogeler` must keep its size and place while workers run, as they hold references into
// it across waits.
struct SilmeIsi {
  std::vector<Oge> ogeler;
  std::size_t imlec = 0;
  qint64 tamam = 0;
  QStringList kalanlar; // keys whose own file stayed
  QString thumbKoku;
  QSet<QString> dosyasiKalacak;
  std::function<void(qint64, qint64)> ilerleme;
};

QCoro::Task<void> _silmeIscisi(std::shared_ptr<SilmeIsi> is) {
  while (is->imlec < is->ogeler.size()) {
    // The index moves on before the worker first waits, so another worker running meanwhile takes
    // the next item and none is handled twice.
    const Oge &o = is->ogeler[is->imlec++];
    // Caught per item, so one error does not end the worker. The item still counts as finished and
    // the progress reaches the total.
    try {
      const bool dosyaKalsin = is->dosyasiKalacak.contains(o.uuid);
      auto silme = _dosyalariSil(_silinecekYollar(o, is->thumbKoku, dosyaKalsin));
      const QStringList kalan = co_await silme;
      const auto dosya = OgeSorgulari::yerelDosyaYolu(o);
      if (!dosyaKalsin && dosya && kalan.contains(*dosya)) {
        _yaz(u"dosya silinemedi, öğe geri geliyor: "_s + o.uuid);
        is->kalanlar << o.uuid;
      }
    } catch (const std::exception &e) {
      _yaz(u"dosya silinemedi: "_s + QString::fromUtf8(e.what()));
    }
    ++is->tamam;
    if (is->ilerleme)
      is->ilerleme(is->tamam, qint64(is->ogeler.size()));
  }
}

} // namespace

QCoro::Task<QStringList> ogeleriSilDosyayla(Veritabani &db, std::vector<Oge> ogeler, OgeSilmeSecenekleri s) {
  if (ogeler.empty())
    co_return QStringList();
  // The keys are copied out before `ogeler` is moved into the shared job.
  QStringList anahtarlar;
  for (const Oge &o : ogeler)
    anahtarlar << o.uuid;
  // Decided before any row is marked: if this query throws, no row has changed and no file is
  // gone.
  QCoro::Task<QSet<QString>> koruma = _dosyasiKalacakKopyalar(db, ogeler);
  QSet<QString> kalacak = co_await std::move(koruma);
  // The rows are marked before the files go; those whose file proves impossible to remove are
  // brought back at the end.
  auto isaret = db.ogeler().ogeleriSil(anahtarlar);
  co_await isaret;
  auto is = std::make_shared<SilmeIsi>();
  is->dosyasiKalacak = std::move(kalacak);
  is->ogeler = std::move(ogeler);
  is->thumbKoku = _thumbKoku();
  is->ilerleme = std::move(s.ilerleme);
  constexpr int kIsci = 6;
  std::vector<QCoro::Task<void>> isciler;
  isciler.reserve(kIsci);
  // A QCoro task starts running when it is created, so all six overlap; the loop after this one
  // just waits for them. With two items, the workers that find the cursor at the end finish at
  // once.
  for (int i = 0; i < kIsci; ++i)
    isciler.push_back(_silmeIscisi(is));
  for (auto &t : isciler)
    co_await t;
  // Allowed only after every worker has ended, because they refer to these rows.
  _iscideBirak(std::exchange(is->ogeler, {}));
  if (!is->kalanlar.isEmpty()) {
    auto canlandir = db.ogeler().ogeleriCanlandir(is->kalanlar);
    co_await canlandir;
  }
  co_return is->kalanlar;
}

// Each call starts the wait again, so a burst becomes one batch once `kBeklemeMs` passes without a
// new item. A repeated key keeps its place in the order, but its latest row replaces the earlier
// one.
void GelenSilmeToplayici::ekle(Veritabani &db, const Oge &oge) {
  Toplayici &t = _toplayici();
  t.db = &db;
  if (!t.bekleyen.contains(oge.uuid))
    t.sira << oge.uuid;
  t.bekleyen.insert(oge.uuid, oge);
  // A new timer each time: the one before stops with it.
  t.zamanlayici = saat().zamanlayiciYap();
  t.zamanlayici->baslat(kBeklemeMs, false, [] {
    Toplayici &t = _toplayici();
    std::vector<Oge> ogeler;
    for (const QString &k : std::as_const(t.sira))
      ogeler.push_back(t.bekleyen.value(k));
    // Emptied before the deletion starts, so items arriving while it runs form a batch of their
    // own.
    t.sira.clear();
    t.bekleyen.clear();
    if (ogeler.empty() || !t.db)
      return;
    // Raised before the task starts and lowered by the destructor of `bitis`, which also runs when
    // the deletion throws; otherwise bitisiBekle would wait forever.
    ++t.suren;
    arkaPlandaBaslat(
        [](Veritabani &db, std::vector<Oge> l) -> QCoro::Task<void> {
          struct Bitis {
            ~Bitis() { --_toplayici().suren; }
          } bitis;
          // Counted here because the next line moves the rows away.
          const qsizetype n = qsizetype(l.size());
          auto silme = ogeleriSilDosyayla(db, std::move(l));
          co_await silme;
          _yaz(QString::number(n) + u" gelen silme uygulandı"_s);
        }(*t.db, std::move(ogeler)),
        u"SenkronHedef"_s);
  });
}

// Lists items still waiting for the timer; a batch already being deleted no longer appears.
QStringList GelenSilmeToplayici::bekleyenler() { return _toplayici().sira; }

QCoro::Task<void> GelenSilmeToplayici::bitisiBekle() {
  // Waits for running batches alone. Items whose timer has not fired do not hold it, so it can
  // return while bekleyenler still lists keys.
  while (_toplayici().suren > 0) {
    auto an = QCoro::sleepFor(std::chrono::milliseconds(10));
    co_await an;
  }
}

} // namespace kavilo
