#pragma once

// The conversation summaries and the conversations' side of the home and album screens.
//
// `IletisimOzetVerisi` watches the device rows, the source devices and the direct
// conversation records and, once all three have answered and after every change of any
// of them, hands one `IletisimOzeti` per conversation peer, in the peers' order
// (`iletisimOzetleri`). The read marks play no part: the summaries count what arrived.
//
// `EkranIletisimArayuzu` is the `IletisimArayuzu` start-up installs: the summaries and
// the conversation strip (`IletisimBandi`) of the home's conversation card, and the
// album invitations and withdrawals of the sharing screens, through the conversation
// service (`albumDavetleriVar` while it exists; a call without it fails). The send screen is the application's
// one (gonderim_girisi.h). UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "veritabani/kayitlar.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;

class IletisimOzetVerisi final : public QObject {
  Q_OBJECT
public:
  explicit IletisimOzetVerisi(Veritabani &vt, QObject *ust = nullptr);
  ~IletisimOzetVerisi() override;

  const SonDegerAkisi<std::vector<IletisimOzeti>> &ozetler() const { return ozetler_; }

  // Calls `f` with the summaries for as long as `baglam` lives and the handle is kept;
  // the watches end with the handle.
  static Abonelik dinle(Veritabani &vt, QObject *baglam, std::function<void(const std::vector<IletisimOzeti> &)> f);

private:
  void yenile();

  std::optional<std::vector<Cihaz>> cihazlar_;
  std::optional<std::vector<KaynakCihaz>> kaynaklar_;
  std::optional<std::vector<IletisimKaydi>> kayitlar_;
  SonDegerAkisi<std::vector<IletisimOzeti>> ozetler_;
  std::vector<Abonelik> abonelikler_;
};

class EkranIletisimArayuzu final : public IletisimArayuzu {
public:
  Abonelik ozetleriDinle(Veritabani &vt, QObject *baglam,
                         std::function<void(const std::vector<IletisimOzeti> &)> f) override;
  QWidget *iletisimBandi(Veritabani &vt, QWidget *bos, QWidget *ust) override;
  bool albumDavetleriVar() const override;
  QCoro::Task<void> albumDavetGonder(QString cihazId, QString albumAdi, qint64 albumId, qint64 toplamBoyut,
                                     QString kapakYolu, qint64 ogeSayisi) override;
  QCoro::Task<void> albumIzniKapandi(QString cihazId, qint64 albumId) override;
  QCoro::Task<std::optional<bool>> gonderimEkraniniAc(Veritabani &vt, std::vector<GonderimDosyasi> dosyalar) override;
};

// Installs the process's `EkranIletisimArayuzu` (once).
void iletisimArayuzunuKur();

} // namespace kavilo
