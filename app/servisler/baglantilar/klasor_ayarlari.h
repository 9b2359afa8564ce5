#pragma once

// The settings of each link folder (by its uuid): a colour, the album bound to it and
// whether it takes part in link sync. Kept as one JSON object under
// "klasor_ayarlari_v1" (uuid → {"r": ARGB colour when set, "a": album id, "y": sync
// flag}), loaded once and saved whole at every change. A stored field of the wrong kind
// reads as its default (no colour, album 0, sync on). One object per process (ornek(),
// made by start-up); tests make their own over a store of their own. UI thread only.

#include "cekirdek/akis.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

class TercihDeposu;

struct KlasorAyari {
  std::optional<quint32> renk;
  qint64 albumId = 0;
  bool yedek = true;
  friend bool operator==(const KlasorAyari &, const KlasorAyari &) = default;
};

// What KlasorAyarlari::yaz changes: the fields given; `renkSil` drops the colour even
// when `renk` is given too.
struct KlasorAyariDegisikligi {
  std::optional<qint64> albumId;
  std::optional<quint32> renk;
  bool renkSil = false;
  std::optional<bool> yedek;
};

class KlasorAyarlari {
public:
  static constexpr auto kAnahtar = "klasor_ayarlari_v1";

  explicit KlasorAyarlari(TercihDeposu &depo) : depo_(depo) {}

  static KlasorAyarlari *ornek();
  static void ornekAyarla(std::unique_ptr<KlasorAyarlari> ayarlar);

  // Reads the stored settings once; raises `degisim`.
  QCoro::Task<void> yukle();
  // The folder's settings; the defaults before the load.
  KlasorAyari oku(const QString &uuid) const;
  QCoro::Task<void> yaz(QString uuid, KlasorAyariDegisikligi degisiklik);
  // Forgets the folder's settings (nothing is raised or saved when it had none).
  QCoro::Task<void> sil(QString uuid);

  // Raised on the first load and on every change.
  Gozlenebilir<qint64> degisim{0};

private:
  QCoro::Task<void> kaydet();
  void yukleHemen();

  TercihDeposu &depo_;
  std::optional<QJsonObject> harita_;
};

} // namespace kavilo
