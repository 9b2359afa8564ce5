#pragma once

// Where the user stopped watching a stream or video, so that playback can resume: per
// key of the caller (the link player uses "baglanti_" + the link's uuid) the position,
// the total duration (0 when unknown) and when it was saved, as one JSON object under
// "izleme_konumlari_v1" ({"k": ms, "s": ms, "t": ms since the epoch}). Loaded on first
// use, entries older than 7 days dropped then; saved 2 s after the last change.
// Positions under 20 s are not kept, and one within 30 s of a known end forgets the
// key. One object per process (ornek(), made by start-up); tests make their own over a
// store of their own. Times and the timer come from saat(). UI thread only.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kavilo {

class TercihDeposu;
class Zamanlayici;

class IzlemeKonumlari {
public:
  static constexpr auto kAnahtar = "izleme_konumlari_v1";
  static constexpr qint64 kEnAzKonumMs = 20'000;
  static constexpr qint64 kSonPayiMs = 30'000;
  static constexpr qint64 kOmurMs = 604'800'000;
  static constexpr qint64 kYazmaGecikmesiMs = 2'000;

  explicit IzlemeKonumlari(TercihDeposu &depo);
  ~IzlemeKonumlari();

  static IzlemeKonumlari *ornek();
  static void ornekAyarla(std::unique_ptr<IzlemeKonumlari> konumlar);

  // The saved position when it is at least 20 s.
  QCoro::Task<std::optional<std::chrono::milliseconds>> oku(QString anahtar);
  QCoro::Task<void> yaz(QString anahtar, std::chrono::milliseconds konum, std::chrono::milliseconds sure);
  QCoro::Task<void> sil(QString anahtar);

private:
  void yukle();
  void silHemen(const QString &anahtar);
  void yazPlanla();
  void kaydet();

  TercihDeposu &depo_;
  std::optional<QJsonObject> harita_;
  std::unique_ptr<Zamanlayici> zamanlayici_;
};

} // namespace kavilo
