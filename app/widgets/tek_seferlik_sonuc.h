#pragma once

// A result that is completed once and may be awaited by many: the shared future of a
// thumbnail job or a handed-over slot. UI thread only.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kavilo {

class TekSeferlikSonuc : public QObject {
  Q_OBJECT
public:
  bool hazir() const { return hazir_; }
  const QString &deger() const { return deger_; }
  // The first call wins; later ones are ignored.
  void tamamla(QString deger);

signals:
  void tamamlandi();

private:
  bool hazir_ = false;
  QString deger_;
};

using TekSeferlikSonucPtr = std::shared_ptr<TekSeferlikSonuc>;

inline TekSeferlikSonucPtr yeniSonuc() { return std::make_shared<TekSeferlikSonuc>(); }

// Waits for `s` (at once when it is complete) and returns its value.
QCoro::Task<QString> sonucuBekle(TekSeferlikSonucPtr s);

} // namespace kavilo
