#include "platform/paylasim_hedefi.h"

#include "platform/uygulama_klasorleri.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <thread>

namespace kavilo {

namespace {

class LinuxPaylasimHedefi final : public PaylasimHedefi {
public:
  bool paketliMi() override { return false; }
  std::unique_ptr<PaylasimEtkinlestirmesi> etkinlestirme() override { return nullptr; }
};

} // namespace

std::unique_ptr<PaylasimHedefi> platformPaylasimHedefi() { return std::make_unique<LinuxPaylasimHedefi>(); }

QStringList paylasilanDosyalariTopla(PaylasimHedefi &hedef) {
  QStringList sonuc;
  if (!hedef.paketliMi())
    return sonuc;
  try {
    // The result is read only after the join, so it needs no lock.
    std::thread isci([&hedef, &sonuc] { paylasilanDosyalariAktar(hedef, sonuc); });
    isci.join();
  } catch (const std::system_error &) {
    // no thread: start without shared files
  }
  return sonuc;
}

void paylasilanDosyalariAktar(PaylasimHedefi &hedef, QStringList &sonuc) {
  try {
    std::unique_ptr<PaylasimEtkinlestirmesi> paylasim = hedef.etkinlestirme();
    if (!paylasim)
      return;
    if (paylasim->depolamaOgeleriVar()) {
      const QString klasor = paylasimKlasoruOlustur();
      if (!klasor.isEmpty()) {
        const QList<PaylasimEtkinlestirmesi::Oge> ogeler = paylasim->ogeler();
        for (const PaylasimEtkinlestirmesi::Oge &oge : ogeler) {
          if (!oge.dosya)
            continue;
          try {
            // The name stays inside the import folder whatever the share calls it.
            const QString ad = QFileInfo(oge.ad).fileName();
            if (ad.isEmpty() || ad == QLatin1String(".") || ad == QLatin1String(".."))
              continue;
            sonuc << paylasim->kopyala(oge, klasor, benzersizAd(klasor, ad));
          } catch (...) {
            // only this file is missing from the arguments
          }
        }
      }
    }
    try {
      paylasim->tamamlandiBildir();
    } catch (...) {
    }
  } catch (...) {
    // reading the share failed: the import ends with what it has
  }
}

QString paylasimKlasoruOlustur() {
  const QString gecici = klasorler::gecici();
  if (gecici.isEmpty())
    return {};
  const QString kok = QDir(gecici).filePath(QStringLiteral("kavilo_paylasim"));
  QDir().mkpath(kok); // an existing folder is simply reused
  const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString yol = QDir(kok).filePath(guid);
  if (!QDir().mkdir(yol))
    return {};
  return yol;
}

QString benzersizAd(const QString &klasor, const QString &ad) {
  const QDir d(klasor);
  if (!QFileInfo::exists(d.filePath(ad)))
    return ad;
  const qsizetype nokta = ad.lastIndexOf(QLatin1Char('.'));
  const QString kok = nokta > 0 ? ad.left(nokta) : ad;
  const QString uzanti = nokta > 0 ? ad.mid(nokta) : QString();
  for (int i = 2;; ++i) {
    const QString aday = QStringLiteral("%1 (%2)%3").arg(kok).arg(i).arg(uzanti);
    if (!QFileInfo::exists(d.filePath(aday)))
      return aday;
  }
}

} // namespace kavilo
