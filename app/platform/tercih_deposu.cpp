#include "platform/tercih_deposu.h"

#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

// File form: {"bicim": 1, "degerler": {"<key>": {"<type>": <value>}}} with the types
// "s" text, "b" bool, "i" 64-bit int (as decimal text, exact), "f" double, "l" text list.
constexpr int kBicim = 1;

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
    suren_.waitForFinished();
    const QString hata = suren_.result();
    if (!hata.isEmpty())
      qWarning().noquote() << QStringLiteral("TercihDeposu: %1 kaydedilemedi: %2").arg(yol_, hata);
    surenSoz_->addResult(hata.isEmpty());
    surenSoz_->finish();
  }
  if (bekleyen_) {
    QString hata;
    const bool ok = !saltOkunur_ && atomikYaz(yol_, serilestir(), true, &hata);
    bekleyen_->addResult(ok);
    bekleyen_->finish();
  }
}

QString TercihDeposu::varsayilanYol() {
  const auto d = klasorler::destekHazirla();
  return QDir(d.value_or(klasorler::gecici())).filePath(QStringLiteral("tercihler.json"));
}

void TercihDeposu::yukle() {
  QFile f(yol_);
  if (!f.exists())
    return;
  if (!f.open(QIODevice::ReadOnly)) {
    saltOkunur_ = true;
    qWarning().noquote() << QStringLiteral("TercihDeposu: %1 okunamadı (%2); bu çalışmada değişiklikler kaydedilmeyecek.")
                                .arg(yol_, f.errorString());
    return;
  }
  const QByteArray icerik = f.readAll();
  f.close();

  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(icerik, &hata);
  bool saglam = hata.error == QJsonParseError::NoError && belge.isObject() &&
                belge.object().value(QStringLiteral("bicim")).toInt() == kBicim &&
                belge.object().value(QStringLiteral("degerler")).isObject();
  QHash<QString, QVariant> okunan;
  if (saglam) {
    const QJsonObject d = belge.object().value(QStringLiteral("degerler")).toObject();
    for (auto it = d.begin(); it != d.end() && saglam; ++it) {
      auto v = girdiOku(it.value());
      if (!v)
        saglam = false;
      else
        okunan.insert(it.key(), *v);
    }
  }
  if (saglam) {
    degerler_ = std::move(okunan);
    return;
  }

  const QString kenar =
      yol_ + QStringLiteral(".bozuk-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  const bool kenaraAlindi = QFile::rename(yol_, kenar) || QFile::copy(yol_, kenar);
  if (!kenaraAlindi)
    saltOkunur_ = true;
  qWarning().noquote() << (kenaraAlindi
                               ? QStringLiteral("TercihDeposu: %1 bozuk; %2 olarak saklandı, varsayılanlarla başlanıyor.")
                                     .arg(yol_, kenar)
                               : QStringLiteral("TercihDeposu: %1 bozuk ve kenara alınamadı; varsayılanlarla, "
                                                "kaydetmeden başlanıyor.")
                                     .arg(yol_));
}

QByteArray TercihDeposu::serilestir() const {
  QJsonObject d;
  for (auto it = degerler_.begin(); it != degerler_.end(); ++it)
    d.insert(it.key(), girdiYaz(it.value()));
  QJsonObject kok{{QStringLiteral("bicim"), kBicim}, {QStringLiteral("degerler"), d}};
  return QJsonDocument(kok).toJson(QJsonDocument::Indented);
}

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
  return yazVeKaydet(a, QVariant(static_cast<qlonglong>(d)));
}
QCoro::Task<bool> TercihDeposu::ondalikYaz(const QString &a, double d) { return yazVeKaydet(a, QVariant(d)); }
QCoro::Task<bool> TercihDeposu::metinListesiYaz(const QString &a, const QStringList &d) {
  return yazVeKaydet(a, QVariant(d));
}

QCoro::Task<bool> TercihDeposu::sil(const QString &a) {
  degerler_.remove(a);
  return kayitBekle();
}

QCoro::Task<bool> TercihDeposu::yazVeKaydet(const QString &a, QVariant d) {
  degerler_.insert(a, std::move(d));
  return kayitBekle();
}

QCoro::Task<bool> TercihDeposu::kayitBekle() {
  if (saltOkunur_)
    co_return false;
  if (!bekleyen_) {
    bekleyen_ = std::make_shared<QPromise<bool>>();
    bekleyen_->start();
  }
  if (!kayitPlanli_ && !kayitSuruyor_) {
    kayitPlanli_ = true;
    QTimer::singleShot(0, this, &TercihDeposu::kaydetmeyiBaslat);
  }
  QFuture<bool> sonuc = bekleyen_->future();
  const bool basarili = co_await sonuc;
  co_return basarili;
}

void TercihDeposu::kaydetmeyiBaslat() {
  kayitPlanli_ = false;
  if (!bekleyen_ || kayitSuruyor_)
    return;
  auto soz = std::move(bekleyen_);
  bekleyen_.reset();
  kayitSuruyor_ = true;
  surenSoz_ = soz;
  const QByteArray veri = serilestir();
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
    kayitSuruyor_ = false;
    if (bekleyen_)
      kaydetmeyiBaslat();
  });
  suren_ = QtConcurrent::run([yol, veri]() -> QString {
    QString hata;
    if (atomikYaz(yol, veri, true, &hata))
      return QString();
    return hata.isEmpty() ? QStringLiteral("bilinmeyen hata") : hata;
  });
  izleyici->setFuture(suren_);
}

} // namespace kavilo
