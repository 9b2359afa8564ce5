/*
 * Keeps typed settings in a hash in memory and saves them as one JSON file in the background. The
 * constructor loads the file and tells sound, empty, damaged and unreadable content apart; reads
 * are then answered from the hash. A write changes the hash first and then waits on a promise
 * shared by the writes of the same round, while a zero timer starts the save on a worker thread.
 * One save runs at a time, and writes made meanwhile form the next. The flags and promises have no
 * lock, so calls belong on the object's own thread.
 */
#include "platform/tercih_deposu.h"

#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace kavilo {

namespace {

// File form: {"bicim": 1, "degerler": {"<key>": {"<type>": <value>}}} with the types
// "s" text, "b" bool, "i" 64-bit int (as decimal text, exact), "f" double, "l" text list.
constexpr int kBicim = 1;

// An entry must be an object with exactly one member, whose name is the type tag and whose value
// has the JSON type of that tag. {"b": "true"} is refused, since nothing is converted. One bad
// element refuses a whole list.
std::optional<QVariant> girdiOku(const QJsonValue &v) {
  if (!v.isObject())
    return std::nullopt;
  const QJsonObject o = v.toObject();
  if (o.size() != 1)
    return std::nullopt;
  const QString tur = o.begin().key();
  const QJsonValue d = o.begin().value();
  if (tur == u"s" && d.isString())
    return QVariant(d.toString());
  if (tur == u"b" && d.isBool())
    return QVariant(d.toBool());
  if (tur == u"i" && d.isString()) {
    bool ok = false;
    const qint64 n = d.toString().toLongLong(&ok);
    if (ok)
      return QVariant(n);
    return std::nullopt;
  }
  if (tur == u"f" && d.isDouble())
    return QVariant(d.toDouble());
  if (tur == u"l" && d.isArray()) {
    QStringList l;
    for (const auto &e : d.toArray()) {
      if (!e.isString())
        return std::nullopt;
      l << e.toString();
    }
    return QVariant(l);
  }
  return std::nullopt;
}

// Whether `icerik` holds nothing at all: no byte but white space or NUL.
bool bosMu(const QByteArray &icerik) {
  // An empty file passes too, as the test holds for no bytes at all. The cast keeps bytes above
  // 127 from turning into negative values.
  return std::all_of(icerik.begin(), icerik.end(), [](char c) { return c == '\0' || QChar::isSpace(uchar(c)); });
}

// The entries of a parsed document; `saglam` turns false for every entry that is not
// sound (skipped) and for a document of another shape (nothing).
QHash<QString, QVariant> belgedenOku(const QJsonDocument &belge, bool *saglam) {
  QHash<QString, QVariant> okunan;
  const QJsonObject kok = belge.object();
  const QJsonValue bicim = kok.value(QStringLiteral("bicim"));
  // A version that is not a number reads as 0 here and is refused like any other foreign version.
  if (!belge.isObject() || !kok.value(QStringLiteral("degerler")).isObject() ||
      (!bicim.isUndefined() && bicim.toInt() != kBicim)) {
    *saglam = false;
    return okunan;
  }
  // Without a version the entries are still read, but the file does not count as sound, so yukle
  // puts it aside and writes a new one.
  if (bicim.isUndefined())
    *saglam = false;
  const QJsonObject d = kok.value(QStringLiteral("degerler")).toObject();
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (auto v = girdiOku(it.value()))
      okunan.insert(it.key(), *v);
    else
      *saglam = false;
  }
  return okunan;
}

// Reads the store's file. A document that does not parse (cut off by a failed write of
// an older build, garbled further on) gives the whole entries before the damage: the
// longest prefix that ends with an entry and parses once the open objects are closed.
QHash<QString, QVariant> cozumle(const QByteArray &icerik, bool *saglam) {
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(icerik, &hata);
  if (hata.error == QJsonParseError::NoError) {
    *saglam = true;
    return belgedenOku(belge, saglam);
  }
  *saglam = false;
  // Every try parses a prefix from its start, so a large damaged file could take very long. Two
  // tries per brace means that at most the last 2048 closing braces are looked at.
  constexpr int kEnFazlaDeneme = 4096;
  int deneme = 0;
  for (qsizetype i = icerik.lastIndexOf('}'); i > 0 && deneme < kEnFazlaDeneme; i = icerik.lastIndexOf('}', i - 1)) {
    // Two endings are needed because the brace found may close an entry or the object around the
    // entries. In {"degerler":{"a":{"b":true},"c":{"s":"x the last brace closes "a", and "}}"
    // completes the document with "a" kept and "c" lost. If the brace closed "degerler" itself,
    // "}" is enough.
    for (const char *kapanis : {"}}", "}"}) {
      ++deneme;
      const QJsonDocument parca = QJsonDocument::fromJson(icerik.left(i + 1) + kapanis, &hata);
      if (hata.error != QJsonParseError::NoError)
        continue;
      // The verdict on the fragment is not needed: the caller has already been told that the
      // document is damaged.
      bool yoksay = true;
      QHash<QString, QVariant> okunan = belgedenOku(parca, &yoksay);
      if (!okunan.isEmpty())
        return okunan;
    }
  }
  return {};
}

// The counterpart of girdiOku: tags and value forms must stay the same in both, or saved values
// are refused at the next load. Another type gives an empty object, which girdiOku rejects.
QJsonObject girdiYaz(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::QString:
    return {{QStringLiteral("s"), v.toString()}};
  case QMetaType::Bool:
    return {{QStringLiteral("b"), v.toBool()}};
  case QMetaType::LongLong:
    return {{QStringLiteral("i"), QString::number(v.toLongLong())}};
  case QMetaType::Double:
    return {{QStringLiteral("f"), v.toDouble()}};
  case QMetaType::QStringList:
    return {{QStringLiteral("l"), QJsonArray::fromStringList(v.toStringList())}};
  default:
    return {};
  }
}

} // namespace

TercihDeposu::TercihDeposu(QString dosyaYolu, QObject *ebeveyn) : QObject(ebeveyn), yol_(std::move(dosyaYolu)) {
  yukle();
}

TercihDeposu::~TercihDeposu() {
  // A save still collecting writes is written now, so nothing written is lost.
  if (kayitSuruyor_) {
    // The watcher's handler needs the event loop and cannot be counted on here, so its log line
    // and its answer are given directly. Waiting first also keeps the two writes to the same path
    // in order, with the newer values last.
    suren_.waitForFinished();
    const QString hata = suren_.result();
    if (!hata.isEmpty())
      qWarning().noquote() << QStringLiteral("TercihDeposu: %1 kaydedilemedi: %2").arg(yol_, hata);
    surenSoz_->addResult(hata.isEmpty());
    surenSoz_->finish();
  }
  if (bekleyen_) {
    QString hata;
    const bool ok = !saltOkunur_ && atomikYaz(yol_, serilestir(degerler_), true, &hata);
    bekleyen_->addResult(ok);
    bekleyen_->finish();
  }
}

QString TercihDeposu::varsayilanYol() {
  const auto d = klasorler::destekHazirla();
  return QDir(d.value_or(klasorler::gecici())).filePath(QStringLiteral("tercihler.json"));
}

void TercihDeposu::yukle() {
  const QFileInfo bilgi(yol_);
  // A link whose target is gone does not exist for exists(), yet it is not a first start: it goes
  // on and ends as unreadable. With no file at all, the hash stays empty and saving stays
  // possible.
  if (!bilgi.exists() && !bilgi.isSymLink())
    return;
  QFile f(yol_);
  QByteArray icerik;
  bool okundu = bilgi.isFile() && f.open(QIODevice::ReadOnly);
  if (okundu) {
    icerik = f.readAll();
    // A short read counts as a failure to read. Otherwise the missing tail would look like damage,
    // and an intact file would be put aside.
    okundu = f.error() == QFileDevice::NoError && icerik.size() == f.size();
  }
  if (!okundu) {
    durum_ = YuklemeDurumu::okunamadi;
    // The file may still hold good values that were not seen, so nothing may overwrite it during
    // this run.
    saltOkunur_ = true;
    qWarning().noquote() << QStringLiteral(
                                "TercihDeposu: %1 okunamadı (%2); bu çalışmada değişiklikler kaydedilmeyecek.")
                                .arg(yol_, f.errorString());
    return;
  }
  f.close();

  // Tested before parsing, because empty content does not parse and would be treated as damage.
  // There is nothing to preserve here, so the file stays in place and the next save replaces it.
  if (bosMu(icerik)) {
    durum_ = YuklemeDurumu::bos;
    qWarning().noquote()
        << QStringLiteral("TercihDeposu: %1 boş (yarım kalmış bir yazımdan); varsayılanlarla başlanıyor.").arg(yol_);
    return;
  }

  bool saglam = true;
  QHash<QString, QVariant> okunan = cozumle(icerik, &saglam);
  if (saglam) {
    durum_ = YuklemeDurumu::okundu;
    degerler_ = std::move(okunan);
    return;
  }

  durum_ = YuklemeDurumu::bozuk;
  degerler_ = std::move(okunan);
  // Milliseconds keep names apart when two files are put aside within one second; neither rename
  // nor copy replaces an existing target.
  const QString kenar =
      yol_ + QStringLiteral(".bozuk-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  // The copy is tried when the rename fails. If both fail, the damaged file is the sole record of
  // the old values, and the store turns read-only to preserve it.
  const bool kenaraAlindi = QFile::rename(yol_, kenar) || QFile::copy(yol_, kenar);
  if (!kenaraAlindi)
    saltOkunur_ = true;
  const QString kalan = degerler_.isEmpty() ? QStringLiteral("varsayılanlarla")
                                            : QStringLiteral("okunabilen %1 değerle").arg(degerler_.size());
  qWarning().noquote()
      << (kenaraAlindi
              ? QStringLiteral("TercihDeposu: %1 bozuk; %2 olarak saklandı, %3 başlanıyor.").arg(yol_, kenar, kalan)
              : QStringLiteral("TercihDeposu: %1 bozuk ve kenara alınamadı; %2, kaydetmeden başlanıyor.")
                    .arg(yol_, kalan));
  // What could be kept goes back to disk under the file's own name.
  if (kenaraAlindi && !degerler_.isEmpty()) {
    // Sets up the same state as kayitBekle, but with nobody waiting for the answer. The save
    // starts once the event loop runs; writes made before then find the promise and the flag
    // already set and join it.
    bekleyen_ = std::make_shared<QPromise<bool>>();
    bekleyen_->start();
    kayitPlanli_ = true;
    QTimer::singleShot(0, this, &TercihDeposu::kaydetmeyiBaslat);
  }
}

QByteArray TercihDeposu::serilestir(const QHash<QString, QVariant> &degerler) {
  QJsonObject d;
  for (auto it = degerler.begin(); it != degerler.end(); ++it)
    d.insert(it.key(), girdiYaz(it.value()));
  // The object keeps its keys sorted, so "bicim" comes before "degerler" and a file cut off among
  // the entries still carries its version.
  QJsonObject kok{{QStringLiteral("bicim"), kBicim}, {QStringLiteral("degerler"), d}};
  return QJsonDocument(kok).toJson(QJsonDocument::Indented);
}

// The stored type must match exactly: a number saved as text "5" is not found by tamsayi, although
// QVariant could convert it.
std::optional<QVariant> TercihDeposu::turluOku(const QString &a, int tur) const {
  const auto it = degerler_.constFind(a);
  if (it == degerler_.cend() || it->typeId() != tur)
    return std::nullopt;
  return *it;
}

std::optional<QString> TercihDeposu::metin(const QString &a) const {
  const auto v = turluOku(a, QMetaType::QString);
  return v ? std::optional(v->toString()) : std::nullopt;
}
// A missing or empty text gives an empty object silently; text that is not a JSON object gives the
// same result with a log line that starts with `kim`.
QJsonObject TercihDeposu::jsonNesnesi(const QString &a, const char *kim) const {
  const std::optional<QString> m = metin(a);
  if (!m || m->isEmpty())
    return {};
  QJsonParseError hata;
  const QJsonDocument d = QJsonDocument::fromJson(m->toUtf8(), &hata);
  if (hata.error == QJsonParseError::NoError && d.isObject())
    return d.object();
  qWarning().noquote() << QString::fromLatin1(kim) + QStringLiteral(": kayıt bir JSON nesnesi değil, boş başlandı");
  return {};
}
std::optional<bool> TercihDeposu::mantiksal(const QString &a) const {
  const auto v = turluOku(a, QMetaType::Bool);
  return v ? std::optional(v->toBool()) : std::nullopt;
}
std::optional<qint64> TercihDeposu::tamsayi(const QString &a) const {
  const auto v = turluOku(a, QMetaType::LongLong);
  return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
}
std::optional<double> TercihDeposu::ondalik(const QString &a) const {
  const auto v = turluOku(a, QMetaType::Double);
  return v ? std::optional(v->toDouble()) : std::nullopt;
}
std::optional<QStringList> TercihDeposu::metinListesi(const QString &a) const {
  const auto v = turluOku(a, QMetaType::QStringList);
  return v ? std::optional(v->toStringList()) : std::nullopt;
}

QCoro::Task<bool> TercihDeposu::metinYaz(const QString &a, const QString &d) { return yazVeKaydet(a, QVariant(d)); }
QCoro::Task<bool> TercihDeposu::mantiksalYaz(const QString &a, bool d) { return yazVeKaydet(a, QVariant(d)); }
QCoro::Task<bool> TercihDeposu::tamsayiYaz(const QString &a, qint64 d) {
  // The type must be the one that tamsayi and girdiYaz look for, or the value could be neither
  // read back nor saved.
  return yazVeKaydet(a, QVariant(static_cast<qlonglong>(d)));
}
QCoro::Task<bool> TercihDeposu::ondalikYaz(const QString &a, double d) { return yazVeKaydet(a, QVariant(d)); }
QCoro::Task<bool> TercihDeposu::metinListesiYaz(const QString &a, const QStringList &d) {
  return yazVeKaydet(a, QVariant(d));
}

// A save is requested even when the key was not there.
QCoro::Task<bool> TercihDeposu::sil(const QString &a) {
  degerler_.remove(a);
  return kayitBekle();
}

// The hash changes before anything is saved, so readers see the new value at once and keep seeing
// it even if the save fails. This is a plain function, not a coroutine: `a` is used before any
// suspension and need not outlive the call.
QCoro::Task<bool> TercihDeposu::yazVeKaydet(const QString &a, QVariant d) {
  degerler_.insert(a, std::move(d));
  return kayitBekle();
}

// Callers of one round share one promise and so get the same answer. A read-only store answers
// false at once, though the change stays in memory.
QCoro::Task<bool> TercihDeposu::kayitBekle() {
  if (saltOkunur_)
    co_return false;
  if (!bekleyen_) {
    bekleyen_ = std::make_shared<QPromise<bool>>();
    bekleyen_->start();
  }
  // During a running save no timer is set, since its finish handler starts the next round.
  // Otherwise the zero timer gathers what is written in one turn of the event loop: three writes
  // in a row cost one save and receive one common result.
  if (!kayitPlanli_ && !kayitSuruyor_) {
    kayitPlanli_ = true;
    QTimer::singleShot(0, this, &TercihDeposu::kaydetmeyiBaslat);
  }
  // The future is held locally because kaydetmeyiBaslat moves the promise out of the member while
  // this coroutine is suspended. After the wait no member is touched, so the store may be gone by
  // then.
  QFuture<bool> sonuc = bekleyen_->future();
  const bool basarili = co_await sonuc;
  co_return basarili;
}

void TercihDeposu::kaydetmeyiBaslat() {
  kayitPlanli_ = false;
  if (!bekleyen_ || kayitSuruyor_)
    return;
  // The promise leaves the member together with the snapshot taken below. A write that arrives
  // during the save is not in that snapshot, so it must open a new promise and wait for the next
  // round.
  auto soz = std::move(bekleyen_);
  bekleyen_.reset();
  kayitSuruyor_ = true;
  // Kept as a member too, so that the destructor can answer the waiting callers if the handler no
  // longer runs.
  surenSoz_ = soz;
  // The values as they are now (shared, not copied): the large texts some keys hold are
  // turned into the file's bytes on the worker, not on this thread.
  const QHash<QString, QVariant> degerler = degerler_;
  const QString yol = yol_;
  auto *izleyici = new QFutureWatcher<QString>(this);
  connect(izleyici, &QFutureWatcherBase::finished, this, [this, izleyici, soz, yol] {
    const QString hata = izleyici->result();
    izleyici->deleteLater();
    if (!hata.isEmpty())
      qWarning().noquote() << QStringLiteral("TercihDeposu: %1 kaydedilemedi: %2").arg(yol, hata);
    soz->addResult(hata.isEmpty());
    soz->finish();
    surenSoz_.reset();
    // Cleared before the next call, which would otherwise return at once and leave the waiting
    // writes without a save.
    kayitSuruyor_ = false;
    if (bekleyen_)
      kaydetmeyiBaslat();
  });
  // The worker gets its own copies of path and values and does not touch the object. An empty text
  // means success, which is why a failure without a message is given one.
  suren_ = QtConcurrent::run([yol, degerler]() -> QString {
    QString hata;
    if (atomikYaz(yol, serilestir(degerler), true, &hata))
      return QString();
    return hata.isEmpty() ? QStringLiteral("bilinmeyen hata") : hata;
  });
  // Set after the connection is made, so the finish of a very quick save cannot be missed.
  izleyici->setFuture(suren_);
}

} // namespace kavilo
