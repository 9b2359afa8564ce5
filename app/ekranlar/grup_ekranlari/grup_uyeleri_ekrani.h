#pragma once

// The members screen of one group: its members and invited devices in rank order and,
// by this device's role, the management actions (invite, withdraw, roles, founder
// hand-over, remove, rename, close, leave, delete the archive). It follows the groups
// table and the group's member rows and rebuilds at most once per frame (16 ms on
// saat()), reading the device rows once per rebuild. Every change goes through
// GrupServisi, which checks the rights again; errors show as `grup_hata_<code>`.
// Peer names are plain text; results arriving after the screen closed are dropped.

#include "cekirdek/akis.h"
#include "ekranlar/grup_ekranlari/grup_kurallari.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kavilo {

class Veritabani;
class Zamanlayici;

class GrupUyeleriEkrani final : public QWidget {
public:
  GrupUyeleriEkrani(Veritabani &db, QString kumeId, QWidget *ust = nullptr);
  ~GrupUyeleriEkrani() override;

  const std::optional<Grup> &grup() const { return grup_; }
  const GrupGorunumu &gorunum() const { return gorunum_; }
  int yenilemeSayisi() const { return yenileme_; }
  // One control's action, as its menu entry or row does (tests, the tour).
  void eylem(const QString &deger, const QString &cihazId = {});

private:
  void kirlet();
  QCoro::Task<void> yenile();
  void ciz(const std::vector<Cihaz> &cihazlar);
  QCoro::Task<void> calistir(QString deger, QString cihazId);
  QCoro::Task<bool> onay(QString metin);
  void hataGoster(const std::optional<QString> &hata);

  Veritabani &db_;
  QString kumeId_;
  std::optional<Grup> grup_;
  std::vector<GrupUyesi> uyeler_;
  GrupGorunumu gorunum_;
  int yenileme_ = 0;
  bool yenileniyor_ = false, yineKirli_ = false;
  QLabel *baslik_ = nullptr;
  QToolButton *menu_ = nullptr;
  QWidget *govde_ = nullptr;
  QVBoxLayout *govdeDuzeni_ = nullptr;
  std::unique_ptr<Zamanlayici> kare_;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
