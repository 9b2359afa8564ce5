// The links' browser storage: the open tabs and the visit history, each one JSON file in
// the support folder (read and written on a worker, atomically; a damaged entry leaves
// the others), and the tab change counter the screens watch.
#include "servisler/baglantilar/baglanti_servisi.h"

#include "cekirdek/saat.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

// Both files sit in the support folder under these fixed names. Changing a name would make the
// stored tabs or visits read as none, because a file that cannot be opened counts as empty.
const QString kSekmeDosyasi = QStringLiteral("baglanti_sekmeler.json");
const QString kGecmisDosyasi = QStringLiteral("baglanti_gecmis.json");

// An integer JSON value (a whole number held as a double), or nothing.
std::optional<qint64> tamSayi(const QJsonValue &v) {
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  // The bound lies just under 2^53 (about 9.007e15), up to which a double holds every whole number
  // exactly, so the cast below neither rounds nor overflows. 12.5 is refused here, while 12.0
  // passes as 12.
  if (d != std::floor(d) || d < -9.0e15 || d > 9.0e15)
    return std::nullopt;
  return qint64(d);
}

std::optional<QString> destekDosyasi(const QString &ad) {
  // Preparing the folder touches the disk, so both callers run this inside their worker lambdas.
  const auto destek = klasorler::destekHazirla();
  if (!destek)
    return std::nullopt;
  return *destek + u'/' + ad;
}

// The whole file, or nothing when it is missing or unreadable. Worker thread.
std::optional<QByteArray> dosyaOku(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  return f.readAll();
}

QCoro::Task<std::optional<QByteArray>> destekDosyasiOku(QString ad) {
  // The lambda holds its own copy of the name, as it runs on another thread. A folder that cannot
  // be prepared and a file that cannot be opened give the same answer, nothing, which the readers
  // turn into an empty list.
  auto is = QtConcurrent::run([ad]() -> std::optional<QByteArray> {
    const auto yol = destekDosyasi(ad);
    return yol ? dosyaOku(*yol) : std::nullopt;
  });
  co_return co_await std::move(is);
}

QCoro::Task<bool> destekDosyasiYaz(QString ad, QByteArray veri) {
  auto is = QtConcurrent::run([ad, veri]() -> bool {
    const auto yol = destekDosyasi(ad);
    QString hata;
    // The path is tested first, so it is not dereferenced when the folder is missing; in that case
    // `hata` stays empty and the log names only the file.
    if (!yol || !atomikYaz(*yol, veri, true, &hata)) {
      qWarning().noquote() << "BaglantiServisi: " + ad + " yazılamadı " + hata;
      return false;
    }
    return true;
  });
  co_return co_await std::move(is);
}

} // namespace

// One counter for the whole program, created at the first call. Its value has no meaning of its
// own; only the change matters.
Gozlenebilir<int> &BaglantiServisi::sekmeDegisim() {
  static Gozlenebilir<int> g{0};
  return g;
}

Sekmeler BaglantiServisi::sekmeleriAyristir(const QByteArray &veri) {
  const QJsonDocument belge = QJsonDocument::fromJson(veri);
  if (!belge.isObject())
    return {};
  const QJsonObject o = belge.object();
  if (!o.value(u"s").isArray())
    return {};
  Sekmeler s;
  for (const QJsonValue e : o.value(u"s").toArray()) {
    // An element that is not an object turns into an empty object here, so it has no `a` and is
    // skipped like any other damaged tab.
    const QJsonValue a = e.toObject().value(u"a");
    if (!a.isString())
      continue; // one damaged tab leaves the others
    const QJsonValue b = e.toObject().value(u"b");
    s.sekmeler.push_back({a.toString(), b.isString() ? b.toString() : QString()});
  }
  const qint64 aktif = tamSayi(o.value(u"aktif")).value_or(0);
  // An index of 5 with 3 tabs becomes 2, and -1 becomes 0. The empty case is handled apart because
  // the upper bound would be -1, below the lower one, which std::clamp does not allow.
  s.aktif = s.sekmeler.empty() ? 0 : int(std::clamp<qint64>(aktif, 0, qint64(s.sekmeler.size()) - 1));
  return s;
}

QCoro::Task<Sekmeler> BaglantiServisi::sekmeleriOku() {
  const auto veri = co_await destekDosyasiOku(kSekmeDosyasi);
  co_return veri ? sekmeleriAyristir(*veri) : Sekmeler{};
}

QCoro::Task<void> BaglantiServisi::sekmeleriYaz(int aktif, std::vector<Sekme> sekmeler) {
  QJsonArray s;
  for (const auto &t : sekmeler)
    s.append(QJsonObject{{QStringLiteral("a"), t.adres}, {QStringLiteral("b"), t.baslik}});
  const QJsonObject o{{QStringLiteral("aktif"), aktif}, {QStringLiteral("s"), s}};
  co_await destekDosyasiYaz(kSekmeDosyasi, QJsonDocument(o).toJson(QJsonDocument::Compact));
  // Raised only after the write has ended, so a screen that reads the file again on this change
  // does not get the content from before it.
  sekmeDegisim().ayarla(sekmeDegisim().deger() + 1);
}

QCoro::Task<void> BaglantiServisi::sekmeKapat(int i, QString adres) {
  // The tabs are read afresh because `i` comes from what the screen showed, which may be older
  // than the file.
  Sekmeler s = co_await sekmeleriOku();
  if (i < 0 || i >= int(s.sekmeler.size()) || s.sekmeler[std::size_t(i)].adres != adres)
    co_return;
  s.sekmeler.erase(s.sekmeler.begin() + i);
  int aktif = s.aktif;
  // The size is the one after the erase. With tab 2 of 4 active, closing 0 moves the index to 1 so
  // the same tab stays active, and closing 3 leaves it at 2. Closing the active tab hands its
  // index to the next one, or to the previous one if it was last. Closing the only tab gives 0.
  if (i < aktif || aktif >= int(s.sekmeler.size()))
    aktif = std::max(0, aktif - 1);
  co_await sekmeleriYaz(aktif, std::move(s.sekmeler));
}

std::vector<GecmisGirdisi> BaglantiServisi::gecmisiAyristir(const QByteArray &veri) {
  const QJsonDocument belge = QJsonDocument::fromJson(veri);
  std::vector<GecmisGirdisi> g;
  // Text that is not JSON, or whose root is not an array, yields an empty array here and so an
  // empty history.
  for (const QJsonValue e : belge.array()) {
    const QJsonObject o = e.toObject();
    const QJsonValue a = o.value(u"a");
    const auto t = tamSayi(o.value(u"t"));
    if (!a.isString() || !t)
      continue; // one damaged visit leaves the others
    const QJsonValue b = o.value(u"b");
    g.push_back({a.toString(), b.isString() ? b.toString() : QString(), QDateTime::fromMSecsSinceEpoch(*t)});
  }
  return g;
}

QCoro::Task<std::vector<GecmisGirdisi>> BaglantiServisi::gecmisOku() {
  const auto veri = co_await destekDosyasiOku(kGecmisDosyasi);
  co_return veri ? gecmisiAyristir(*veri) : std::vector<GecmisGirdisi>{};
}

QCoro::Task<void> BaglantiServisi::gecmiseEkle(QString adres, QString baslik) {
  // The comparison is case-sensitive, and a refused address ends the call before any file is read.
  if (!adres.startsWith(u"http"))
    co_return;
  // Taken before the file is read, so the wait does not shift the time of the visit.
  const qint64 simdi = saat().simdiMs();
  const auto eski = co_await gecmisOku();
  QJsonArray dizi;
  dizi.append(QJsonObject{{QStringLiteral("a"), adres}, {QStringLiteral("b"), baslik}, {QStringLiteral("t"), simdi}});
  for (const auto &g : eski) {
    // The new visit is already counted. With 300 older entries of other addresses, 299 are copied
    // and the last one, the oldest, drops out.
    if (std::size_t(dizi.size()) >= kGecmisSiniri)
      break;
    if (g.adres != adres)
      dizi.append(QJsonObject{{QStringLiteral("a"), g.adres},
                              {QStringLiteral("b"), g.baslik},
                              {QStringLiteral("t"), g.zaman.toMSecsSinceEpoch()}});
  }
  co_await destekDosyasiYaz(kGecmisDosyasi, QJsonDocument(dizi).toJson(QJsonDocument::Compact));
}

QCoro::Task<void> BaglantiServisi::gecmisiTemizle() {
  auto is = QtConcurrent::run([] {
    // The file is deleted rather than emptied, since gecmisOku reads a missing file as no visits.
    if (const auto yol = destekDosyasi(kGecmisDosyasi); yol && QFileInfo::exists(*yol))
      QFile::remove(*yol);
  });
  co_await std::move(is);
}

} // namespace kavilo
