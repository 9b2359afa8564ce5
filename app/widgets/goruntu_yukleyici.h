#pragma once

// Decodes picture files for drawing, on workers, at a fixed width, into the shared
// decoded-image cache (goruntu_onbellegi). A paint asks `hazir`; when the picture is not
// there it asks `iste` and draws a placeholder; the loader emits `yuklendi` once per
// finished decode. A file that does not decode is remembered as broken (no retry on every
// paint) until `unut`. UI thread; decoding runs on workers.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

namespace kavilo {

class GoruntuYukleyici : public QObject {
  Q_OBJECT
public:
  enum class Durum {
    Yok,
    Yukleniyor,
    Hazir,
    Bozuk
  };

  static GoruntuYukleyici &ornek();

  // Decodes `yol` upright, `genislik` px wide (never larger than the file; 0 = its own
  // size). What counts against the allocation limit is the size actually decoded: a
  // format the reader scales while decoding (JPEG) comes down further, keeping its
  // shape, until it fits; one it decodes whole first is refused when the whole does not
  // fit. Null on failure, with the reason in `hata` when given. Pure; for workers and tests.
  static QImage coz(const QString &yol, int genislik, QString *hata = nullptr);
  // The stored-orientation size `coz` decodes a file of stored size `dosya` at (`donuk`:
  // it is turned a quarter on display); invalid when it is refused.
  static QSize cozulecekBoyut(QSize dosya, bool donuk, bool olceklenebilir, int genislik);
  static constexpr int kAyirmaSiniriMb = 128;

  Durum durum(const QString &yol, int genislik, QPixmap *resim = nullptr) const;
  // Starts a decode unless one runs, it is cached or it is known broken.
  void iste(const QString &yol, int genislik);
  // Forgets that `yol` was broken and drops its cached sizes (the file was rewritten).
  void unut(const QString &yol);
  int calisanSayisi() const { return static_cast<int>(calisanlar_.size()); }

signals:
  void yuklendi(const QString &yol, int genislik, bool basarili);

private:
  QSet<QString> calisanlar_;
  QSet<QString> bozuklar_;
  QHash<QString, quint64> nesiller_; // bumped by `unut`, so a late result of an old file is dropped
};

} // namespace kavilo
