#pragma once

// Keeps the display awake while a screen that registered is open and the user works in
// it: the awake display (EkranUyanikTutucu) is renewed on pointer activity at most every
// 2 s and given up after 600 s without any, when the application leaves the foreground,
// or when the last screen unregisters. Each screen registers under its own key with the
// reason the desktop shows ("Resim düzenleniyor"; the first screen's is sent), so one that
// closes never releases another's. The times come from saat(). Process-wide; UI thread only.

#include <QObject>
#include <QString>

namespace kavilo {

class WakelockOturumYoneticisi {
public:
  static constexpr qint64 kEtkilesimsizlikMs = 600'000;
  static constexpr qint64 kYenilemeAraligiMs = 2'000;

  WakelockOturumYoneticisi() = delete;
  // A screen opened / closed (the photo editor's key is "resim_duzenle").
  static void baslat(const QString &anahtar = QStringLiteral("resim_duzenle"),
                     const QString &sebep = QStringLiteral("Resim düzenleniyor"));
  static void durdur(const QString &anahtar = QStringLiteral("resim_duzenle"));
  // A pointer went down, moved or turned a wheel.
  static void etkilesimKaydet();
  // The application's state changed: active renews, any other state releases.
  static void uygulamaYasamDongusu(Qt::ApplicationState durum);

  // Whether the awake display is asked for now.
  static bool acikMi();
  // How many renewals there were (tests).
  static int yenilemeSayisi();
  // Whether the inactivity timer runs.
  static bool zamanlayiciVar();
};

// Reports pointer activity inside `hedef` (and its children) to the manager while it
// lives; the events still reach their widgets.
class WakelockEtkilesimSarici final : public QObject {
public:
  explicit WakelockEtkilesimSarici(QObject *hedef);
  ~WakelockEtkilesimSarici() override;

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  QObject *hedef_;
};

} // namespace kavilo
