/*
 * Keeps the restore marks in one process-wide struct and copies each change to the preferences.
 * The setters change memory first and then start the writes without waiting, while the getters
 * answer from memory alone. Marking a restore as needed resets the scope, so geriYuklemeKapsami
 * has to be called after geriYuklemeGerekliIsaretle for its choice to last.
 */
#include "servisler/eslesme_ayar_yedek_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"

#include <QString>

namespace kavilo {

namespace {

struct Durum {
  bool gerekli = false;
  bool sadeceKendi = false;
  qint64 baslangicMs = 0;
};

Durum &_durum() {
  static Durum d;
  return d;
}

// Null tells the setters to skip the writes; the marks in memory are set by then.
TercihDeposu *_depo() {
  if (ayarlar)
    return &ayarlar->depo();
  birKezYaz(QStringLiteral("EslesmeAyarYedek/depo"),
            QStringLiteral("EslesmeAyarYedek: ayarlar yok → geri yükleme işaretleri yalnız bellekte."));
  return nullptr;
}

// The writes run on; a failure is only logged by the store.
void _yaz(QCoro::Task<bool> yazim) {
  // The write task is moved into the coroutine's parameter, so the frame owns it until it
  // finishes, after the setter has long returned.
  arkaPlandaBaslat(
      [](QCoro::Task<bool> y) -> QCoro::Task<void> { co_await std::move(y); }(std::move(yazim)),
      QStringLiteral("EslesmeAyarYedek"));
}

} // namespace

void EslesmeAyarYedekServisi::geriYuklemeGerekliIsaretle() {
  Durum &d = _durum();
  d.gerekli = true;
  d.sadeceKendi = false;
  if (TercihDeposu *depo = _depo()) {
    _yaz(depo->mantiksalYaz(QStringLiteral("eslesme_geri_yukleme_gerekli"), true));
    _yaz(depo->mantiksalYaz(QStringLiteral("eslesme_geri_yukleme_sadece_kendi"), false));
  }
}

void EslesmeAyarYedekServisi::geriYuklemeKapsami(bool sadeceKendi) {
  Durum &d = _durum();
  d.sadeceKendi = sadeceKendi;
  // Narrowing to own devices writes 0 over the start time of an earlier wide scope, in memory and
  // in the store.
  d.baslangicMs = sadeceKendi ? 0 : saat().simdiMs();
  if (TercihDeposu *depo = _depo()) {
    _yaz(depo->mantiksalYaz(QStringLiteral("eslesme_geri_yukleme_sadece_kendi"), sadeceKendi));
    _yaz(depo->tamsayiYaz(QStringLiteral("eslesme_geri_yukleme_baslangic"), d.baslangicMs));
  }
}

bool EslesmeAyarYedekServisi::geriYuklemeGerekli() { return _durum().gerekli; }
bool EslesmeAyarYedekServisi::sadeceKendi() { return _durum().sadeceKendi; }
qint64 EslesmeAyarYedekServisi::baslangicMs() { return _durum().baslangicMs; }

} // namespace kavilo
