#pragma once

// Where the LAN service meets the user: it asks, through one-shot answers, whether a
// device may pair by code on a layer and whether a known device may renew its pairing;
// it reports that a paired device wants to move this device to another layer; while
// this device waits for another device's approval it wants a waiting dialog; and after
// a pairing completed on either side the steps after pairing run (an access-log record,
// the index reset, then the pairing wizard on the navigator's usable context; the
// pending sends join when they exist).
//
// Each request brings the window to the front and shows a modal dialog on the
// navigator's usable context (Gezgin::kullanilabilirBaglam()); without one an approval
// is answered no at once, a layer request is dropped unanswered and the waiting dialog
// is not shown. The root view makes one for the process's LAN service. UI thread only.

#include "servisler/lan_ag/lan_ag_servisi.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>


namespace kavilo {

class TekSeferlikBitis;
class Veritabani;

class LanEslesmeDiyaloglari final : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kBeklemeSuresiMs = 300'000;

  LanEslesmeDiyaloglari(LanAgServisi &lan, Veritabani *db, QObject *ust = nullptr);
  ~LanEslesmeDiyaloglari() override;

  // The short group name of a layer: own device, family, anything else friend.
  static QString grupAdiKisa(qint64 katman);
  // The dialog texts (the user sees them exactly so).
  static QString onayMetni(const QString &cihazAdi, qint64 katman);
  static QString tekrarMetni(const QString &cihazAdi);
  static QString katmanMetni(const QString &cihazAdi, qint64 katman);
  static QString kalanMetni(qint64 kalanMs);

  void eslesmeBekleDialogAc(QString cihazAdi);
  void eslesmeBekleDialogKapat();
  QCoro::Task<void> lanEslesmeOnayIstegiGeldi(LanEslesmeOnayIstegi istek);
  QCoro::Task<void> tekrarEslesmeIstegiGeldi(TekrarEslesmeOnayIstegi istek);
  QCoro::Task<void> katmanIstegiGeldi(KatmanIstegi istek);
  QCoro::Task<void> eslesmeSonrasiAyarlariAc(QString cihazId);

  // The waiting dialog while it is open (tests).
  QDialog *beklemeDialogu() const { return bekleme_ && bekleme_->isVisible() ? bekleme_.data() : nullptr; }

private:
  void kisaBildirim(const QString &metin);

  LanAgServisi &lan_;
  Veritabani *db_;
  std::shared_ptr<TekSeferlikBitis> beklemeBitisi_;
  QPointer<QDialog> bekleme_;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
