#include "platform/gizli_depo.h"

#include "cekirdek/denetim.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <qcoro/qcorotimer.h>
#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace kavilo {

namespace {

struct IsSonucu {
  QKeychain::Error hata = QKeychain::OtherError;
  QString hataMetni;
  QString deger;
  bool bekleniyor = false; // not answered within the wait; the job still runs
};

// Runs one QtKeychain job and waits for it, at most `GizliDepo::servisSuresiMs`: a bus
// that does not answer by then counts as no service for now. A job given up that way
// still runs (the desktop may be asking the user, for a new keyring's password or to
// unlock one): `gec`, when given, gets its result once it ends.
QCoro::Task<IsSonucu> _isCalistir(std::unique_ptr<QKeychain::Job> is,
                                  std::function<void(const IsSonucu &)> gec = nullptr) {
  is->setAutoDelete(false);
  auto bitti = std::make_shared<bool>(false);
  QTimer sure;
  sure.setSingleShot(true);
  // The job's end cuts the wait short; the connection dies with `sure`, so a job that
  // ends after the wait was given up touches nothing here.
  QObject::connect(is.get(), &QKeychain::Job::finished, &sure, [&sure, bitti] {
    *bitti = true;
    sure.start(0);
  });
  sure.start(GizliDepo::servisSuresiMs);
  is->start();
  // The timer's own awaiter: awaiting its private `timeout` signal hands QCoro a null
  // reference for the signal's private tag.
  co_await qCoro(sure).waitForTimeout();
  IsSonucu s;
  if (!*bitti) {
    s.hata = QKeychain::NoBackendAvailable;
    s.hataMetni = QStringLiteral("süre doldu");
    s.bekleniyor = true;
    QKeychain::Job *j = is.release();
    if (gec)
      QObject::connect(j, &QKeychain::Job::finished, j, [j, gec] {
        IsSonucu son;
        son.hata = j->error();
        son.hataMetni = j->errorString();
        gec(son);
      });
    // It deletes itself once it ends.
    j->setAutoDelete(true);
    co_return s;
  }
  s.hata = is->error();
  s.hataMetni = is->errorString();
  if (auto *okuma = qobject_cast<QKeychain::ReadPasswordJob *>(is.get()))
    s.deger = okuma->textData();
  co_return s;
}

bool _servisYok(QKeychain::Error h) { return h != QKeychain::NoError && h != QKeychain::EntryNotFound; }

} // namespace

GizliDepo::GizliDepo(QString servis, QString dosyaYolu) : servis_(std::move(servis)), dosya_(std::move(dosyaYolu)) {
  if (dosya_.isEmpty()) {
    const QString destek = klasorler::destek();
    if (!destek.isEmpty())
      dosya_ = QDir(destek).filePath(QStringLiteral("gizli_depo.json"));
  }
}

void GizliDepo::dosyayaDusuldu(const QString &neden) {
  birKezYaz(QStringLiteral("GizliDepo/dosya"),
            QStringLiteral("GizliDepo: Secret Service yanıt vermedi (%1) → şifrelenmemiş dosya kullanılıyor: %2")
                .arg(neden, dosya_));
}

std::optional<QString> GizliDepo::dosyadanOku(const QString &anahtar) const {
  if (dosya_.isEmpty())
    return std::nullopt;
  QFile f(dosya_);
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  const QJsonValue d = o.value(anahtar);
  if (!d.isString())
    return std::nullopt;
  return d.toString();
}

bool GizliDepo::dosyayaYaz(const QString &anahtar, const std::optional<QString> &deger) {
  if (dosya_.isEmpty())
    return false;
  QJsonObject o;
  {
    QFile f(dosya_);
    if (f.open(QIODevice::ReadOnly))
      o = QJsonDocument::fromJson(f.readAll()).object();
  }
  if (deger)
    o.insert(anahtar, *deger);
  else if (!o.contains(anahtar))
    return true;
  else
    o.remove(anahtar);
  if (!klasorler::olustur(QFileInfo(dosya_).absolutePath(), true))
    return false;
  QString hata;
  if (!atomikYaz(dosya_, QJsonDocument(o).toJson(QJsonDocument::Compact), true, &hata)) {
    qWarning().noquote() << QStringLiteral("GizliDepo: dosya yazılamadı: ") + hata;
    return false;
  }
  return true;
}

QCoro::Task<std::optional<QString>> GizliDepo::oku(QString anahtar) {
  auto is = std::make_unique<QKeychain::ReadPasswordJob>(servis_);
  is->setKey(anahtar);
  auto gorev = _isCalistir(std::move(is));
  const IsSonucu s = co_await gorev;
  if (s.hata == QKeychain::NoError)
    co_return s.deger;
  if (_servisYok(s.hata))
    dosyayaDusuldu(s.hataMetni);
  co_return dosyadanOku(anahtar);
}

QCoro::Task<bool> GizliDepo::yaz(QString anahtar, QString deger) {
  auto is = std::make_unique<QKeychain::WritePasswordJob>(servis_);
  is->setKey(anahtar);
  is->setTextData(deger);
  // A write that answers late (the user answered the keyring's prompt): in the Secret
  // Service at last, the file's copy goes, removed only once the service holds it and
  // only while it is still this value; refused, the file keeps it, said in one line.
  const QString dosya = dosya_;
  auto gec = [dosya, anahtar, deger](const IsSonucu &son) {
    if (son.hata == QKeychain::NoError) {
      GizliDepo yer(QString(), dosya);
      if (yer.dosyadanOku(anahtar) == deger)
        yer.dosyayaYaz(anahtar, std::nullopt);
      qInfo().noquote() << QStringLiteral(
          "GizliDepo: Secret Service yanıt verdi → anahtar dosyadan anahtarlığa taşındı.");
      return;
    }
    birKezYaz(QStringLiteral("GizliDepo/dosya"),
              QStringLiteral("GizliDepo: anahtarlık kullanılamadı (%1) → anahtar şifrelenmemiş dosyada: %2")
                  .arg(son.hataMetni, dosya));
  };
  auto gorev = _isCalistir(std::move(is), gec);
  const IsSonucu s = co_await gorev;
  if (s.hata == QKeychain::NoError) {
    sonYer_ = Yer::gizliServis;
    dosyayaYaz(anahtar, std::nullopt); // a copy of a time without the service goes
    co_return true;
  }
  // Not answered yet: kept in the file meanwhile, so that it is never lost; what the
  // late answer does is `gec`'s.
  if (!s.bekleniyor)
    dosyayaDusuldu(s.hataMetni);
  if (!dosyayaYaz(anahtar, deger))
    co_return false;
  sonYer_ = Yer::dosya;
  co_return true;
}

QCoro::Task<bool> GizliDepo::sil(QString anahtar) {
  auto is = std::make_unique<QKeychain::DeletePasswordJob>(servis_);
  is->setKey(anahtar);
  auto gorev = _isCalistir(std::move(is));
  const IsSonucu s = co_await gorev;
  const bool dosya = dosyayaYaz(anahtar, std::nullopt);
  co_return s.hata == QKeychain::NoError || s.hata == QKeychain::EntryNotFound || dosya;
}

} // namespace kavilo
