#pragma once

// The casting controller. Of it this build has the settings only: whether a video's end
// (and a slide's time) moves on to the next item, stored under "yayin_otomatik_sonraki"
// (default true). The TVs, sessions and pictures come with casting. One instance,
// `ornek()`, made on first use. UI thread.

#include <QObject>

#include <qcoro/qcorotask.h>

namespace kavilo {

class TercihDeposu;

class YayinServisi : public QObject {
  Q_OBJECT
public:
  static inline const QString kOtomatikSonrakiAnahtari = QStringLiteral("yayin_otomatik_sonraki");

  static YayinServisi &ornek();

  // Reads the preferences once per process; notifies in every case.
  QCoro::Task<void> ayarlariYukle();
  bool otomatikSonraki() const { return otomatikSonraki_; }
  // Sets the value, notifies, then stores it (a failed write is ignored).
  QCoro::Task<void> otomatikSonrakiAyarla(bool deger);

  // The store used (absent: the settings store's); tests set their own and start over.
  static void depoAyarla(TercihDeposu *depo);
  void testIcinSifirla();

signals:
  void degisti();

private:
  YayinServisi() = default;
  TercihDeposu *depo() const;

  bool ayarlarYuklendi_ = false;
  bool otomatikSonraki_ = true;
};

} // namespace kavilo
