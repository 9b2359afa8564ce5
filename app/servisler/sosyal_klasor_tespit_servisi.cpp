#include "servisler/sosyal_klasor_tespit_servisi.h"

#include "cekirdek/denetim.h"

namespace kavilo {

namespace {

// Installed apps and their media folders are known only where the apps themselves
// live (a phone); a look through the home folder would only guess.
void _yokYaz() {
  birKezYaz(QStringLiteral("SosyalKlasorTespit/yok"),
            QStringLiteral("SosyalKlasorTespit: bu platformda sosyal uygulama klasörü yok → liste boş."));
}

} // namespace

QCoro::Task<QList<SosyalUygulamaKlasoru>> SosyalKlasorTespitServisi::kuruluOlanlar() {
  _yokYaz();
  co_return QList<SosyalUygulamaKlasoru>{};
}

QCoro::Task<std::optional<QString>> SosyalKlasorTespitServisi::klasoruBul(SosyalUygulamaKlasoru) {
  _yokYaz();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> SosyalKlasorTespitServisi::ikonYukle(SosyalUygulamaKlasoru) {
  _yokYaz();
  co_return std::nullopt;
}

} // namespace kavilo
