#pragma once

// A preview made from a file itself: a scaled picture, the first page of a PDF, or the
// picture embedded in an office, e-book, package, icon or audio file. Previews are kept
// in memory (240 entries, oldest out first) and on disk ("gezgin_onizleme" in the
// application-support folder, "<key>.img"; an empty file records that none can be made),
// keyed by the SHA-1 of the path and its modification time. At most four are made at once
// (`Gecit`), in request order. `DosyaOnizleme` shows one, or the caller's fallback view
// until one exists and when none can be made. UI thread; the work runs on workers.

#include "widgets/tek_seferlik_sonuc.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

namespace kavilo {

// A gate of `yer` places with a first-in-first-out queue of waiters.
class Gecit {
public:
  explicit Gecit(int yer) : yer_(yer) {}
  QCoro::Task<void> gir();
  void cik();
  int dolu() const { return dolu_; }
  int bekleyen() const { return static_cast<int>(kuyruk_.size()); }

private:
  int yer_;
  int dolu_ = 0;
  std::deque<TekSeferlikSonucPtr> kuyruk_;
};

namespace dosya_onizleme {

inline constexpr int kBellekSiniri = 240;
inline constexpr qint64 kPdfSuresiMs = 15'000;

// 40 lower-case hex characters: SHA-1 of `yol` + "|" + `degisimMs`, each UTF-16 code unit
// taken as one byte (its low 8 bits).
QString anahtar(const QString &yol, qint64 degisimMs);

// The disk cache folder (created on first use); "" when there is no support folder.
QString klasor();

// The preview of the file at `yol` of kind `tur`: bytes, or none (also for a missing
// file). `halaGerekli` is asked after the wait for the gate; false drops the request.
QCoro::Task<std::optional<QByteArray>> yukle(QString yol, QString tur, std::function<bool()> halaGerekli = {});

// The memory cache (tests and the settings' clean-up).
bool bellekte(const QString &anahtar);
int bellekBoyutu();
void bellegiBosalt();
Gecit &gecit();

} // namespace dosya_onizleme

class DosyaOnizleme : public QWidget {
  Q_OBJECT
public:
  // `yedek` (may be null) is shown until a preview exists; the widget takes it.
  DosyaOnizleme(QString yol, QString tur, QWidget *yedek, QWidget *ust = nullptr);
  void yolAyarla(const QString &yol);
  bool onizlemeVar() const { return !resim_.isNull(); }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void onizlemeyiYukle();
  QString yol_, tur_;
  QPointer<QWidget> yedek_;
  QPixmap resim_;
  quint64 nesil_ = 0;
};

} // namespace kavilo
