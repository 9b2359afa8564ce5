#pragma once

// The platform's user verification (face, fingerprint or a PIN asked by the system).
//
// This platform has none a copied program folder can use: a polkit prompt needs an
// action file installed system-wide and a session agent. So the verifier answers "not
// supported" to every query and a verification fails with that as its error; nothing
// pretends success. Tests install a fake through `UygulamaKilidiServisi`. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class KullaniciDogrulayici {
public:
  struct Sonuc {
    bool dogrulandi = false;
    QString hata; // empty when the platform answered (yes or no)
  };

  virtual ~KullaniciDogrulayici() = default;
  // Whether this device can verify its user at all.
  virtual QCoro::Task<bool> destekleniyor();
  // Whether face recognition is among the available kinds.
  virtual QCoro::Task<bool> yuzVar();
  // One verification with `sebep` shown as the reason.
  virtual QCoro::Task<Sonuc> dogrula(QString sebep);
};

} // namespace kavilo
