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

  // (The decode itself is GoruntuCozucu::coz, turev/goruntu_cozucu.h.)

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
