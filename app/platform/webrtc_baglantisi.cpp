// The state names of platform/webrtc_baglantisi.h, as the log lines and the tests read them.

#include "platform/webrtc_baglantisi.h"

using namespace Qt::StringLiterals;

namespace kavilo {

QString WebrtcBaglantisi::durumAdi(Durum d) {
  switch (d) {
  case Durum::yeni:
    return u"new"_s;
  case Durum::baglaniyor:
    return u"connecting"_s;
  case Durum::bagli:
    return u"connected"_s;
  case Durum::kopuk:
    return u"disconnected"_s;
  case Durum::basarisiz:
    return u"failed"_s;
  case Durum::kapali:
    return u"closed"_s;
  }
  return u"?"_s;
}

QString WebrtcBaglantisi::iceDurumuAdi(IceDurumu d) {
  switch (d) {
  case IceDurumu::yeni:
    return u"new"_s;
  case IceDurumu::denetleniyor:
    return u"checking"_s;
  case IceDurumu::bagli:
    return u"connected"_s;
  case IceDurumu::tamamlandi:
    return u"completed"_s;
  case IceDurumu::basarisiz:
    return u"failed"_s;
  case IceDurumu::kopuk:
    return u"disconnected"_s;
  case IceDurumu::kapali:
    return u"closed"_s;
  }
  return u"?"_s;
}

} // namespace kavilo
