#pragma once

// The pairing wizard after a new pairing: a full-screen dialog whose pages (the folders,
// the albums, the summary, by the peer's layer) read what its loading gathered: this
// device's active folders and its albums not in sharing mode, the settings already
// stored for the peer (a later row for a folder replaces an earlier one; unknown words
// read as two-way and "all"), and the peer's own folder list (over its LAN sync port
// when it has an address, else over the internet sync). The pages are
// made by a replaceable factory, by default the wizard's own pages
// (eslesme_sihirbazi_sayfalari). Closed with true (saved with a folder backed up to an own
// device), `goster` runs the silent manual backup with the device read again. UI thread
// only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"
#include "veritabani/kodlar.h"

#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;

struct SihirbazVerisi {
  bool yuklendi = false;
  std::vector<Klasor> klasorler;
  std::vector<Album> albumler;
  QHash<qint64, bool> otomatikYedek;
  QHash<qint64, SenkronTuru> yon;
  QHash<qint64, IzinTuru> izin;
  QSet<qint64> paylasilanAlbumler;
  QSet<qint64> albumSecimi;
  std::optional<QJsonArray> karsiKlasorler;
};

class EslesmeSihirbazi final : public QDialog {
  Q_OBJECT
public:
  // Makes the wizard's page body; it closes the wizard with accept() once saved. An empty
  // one restores the wizard's own pages.
  using SayfaFabrikasi = std::function<QWidget *(EslesmeSihirbazi &sihirbaz)>;
  static void sayfaFabrikasiAyarla(SayfaFabrikasi f);
  // What runs after a saved wizard (the manual backup flow; tests replace it; an empty
  // one restores it).
  using YedekAkisi = std::function<QCoro::Task<void>(Cihaz, QPointer<QObject>, Veritabani &)>;
  static void yedekAkisiAyarla(YedekAkisi f);

  EslesmeSihirbazi(Veritabani &db, Cihaz es, QString cihazId, QString cihazAdi, QWidget *ust = nullptr);
  ~EslesmeSihirbazi() override;

  const Cihaz &es() const { return es_; }
  Veritabani &db() const { return db_; }
  const QString &kendiId() const { return cihazId_; }
  const QString &kendiAdi() const { return cihazAdi_; }
  const SihirbazVerisi &veri() const { return veri_; }
  // Raised when the loading filled something.
  Gozlenebilir<int> &degisim() { return degisim_; }

  static QCoro::Task<void> goster(QString cihazAdi, QString cihazId, Cihaz es, QWidget *baglam, Veritabani &db);

private:
  QCoro::Task<void> yukle();
  QCoro::Task<void> karsiYukle();

  Veritabani &db_;
  Cihaz es_;
  QString cihazId_, cihazAdi_;
  SihirbazVerisi veri_;
  Gozlenebilir<int> degisim_{0};
};

} // namespace kavilo
