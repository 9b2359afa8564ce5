/*
 * Connects the account's pairing services to the user interface and to the process's database,
 * settings and signalling client. hesapEslesmeServisleriniBaslat gives the backup service its
 * callbacks and starts it, then starts the automatic pairing of own devices; restoring pairings
 * works only after that start. The other two entry points launch background tasks and return
 * without a result. What needs the screen looks up the window at the moment of use and is skipped
 * when none is showing.
 */
#include "kabuk/hesap_eslesme_baslatici.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/kurulum/geri_yukleme_klasor_dialogu.h"
#include "indeks/indeksleyici_servisi.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/eslesme/eslesme_geri_kurma.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/yedek/uzak_indeks_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QPointer>

namespace kavilo {

namespace {

// The shell's window while it shows; null before the first frame.
QWidget *_kokGorunum() {
  KaviloUygulamasi *kok = KaviloUygulamasi::ornek();
  return kok && kok->isVisible() ? kok->window() : nullptr;
}

// A peer no longer pairs some of its folders with this device: its whole index again,
// over the LAN when it is there, else over the internet.
QCoro::Task<void> _klasorKaldirma(QString cihazId) {
  // The global database is tested again in the callback and after its wait, because it may be gone
  // by the time either continues.
  if (!db)
    co_return;
  auto al = EslesmeAyarYedekServisi::klasorKaldirmaAlindi(*db, cihazId, [](QString id, QString) {
    if (!db)
      return;
    // Runs as a task of its own, so the outer coroutine does not wait for the index. The id is a
    // parameter and not a capture, since the lambda object is gone once the call returns.
    arkaPlandaBaslat(
        [](QString id) -> QCoro::Task<void> {
          auto oku = db->cihazlar().cihazGetir(id);
          const std::optional<Cihaz> c = co_await oku;
          // A device whose row no longer exists is left alone.
          if (!c || !db)
            co_return;
          auto tazele = uzakIndeksiTazele(*db, *c, true);
          co_await tazele;
        }(id),
        QStringLiteral("HesapEslesme"));
  });
  co_await al;
}

} // namespace

void klasorKaldirmaIsle(const QString &cihazId) {
  arkaPlandaBaslat(_klasorKaldirma(cihazId), QStringLiteral("HesapEslesme"));
}

void hesapEslesmeServisleriniBaslat() {
  static bool basladi = false;
  if (basladi)
    return;
  if (!db || !ayarlar || !internetEslesme) {
    birKezYaz(
        QStringLiteral("HesapEslesme/yok"),
        QStringLiteral("HesapEslesme: veritabanı, ayarlar ya da sinyal istemcisi yok → eşleşme yedeği başlamadı."));
    return;
  }
  // Set only after the three dependencies are found, so a call that came too early can be
  // repeated; after a successful one, further calls do nothing.
  basladi = true;
  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  y.klasorSor = [](QList<GeriYuklemeKlasoru> klasorler) -> QCoro::Task<std::optional<QSet<QString>>> {
    QWidget *kok = _kokGorunum();
    // With no window to ask over, the answer is empty, which differs from a set with no folders in
    // it.
    if (!kok)
      co_return std::nullopt;
    auto sor = GeriYuklemeKlasorDialogu::sor(std::move(klasorler), kok);
    co_return co_await sor;
  };
  y.ozetGoster = [](int n) {
    if (QWidget *kok = _kokGorunum())
      KisaBildirim::goster(
          kok, AppL10n::t(QStringLiteral("eslesme_geri_ozet"), {{QStringLiteral("n"), QString::number(n)}}));
  };
  // The callbacks above are assigned first so that work begun by this start finds them. The
  // indexer is looked up when the callback runs, not now, and without one no scan is made.
  y.baslat(*db, internetEslesme, [] {
    if (indeksleyici)
      arkaPlandaBaslat(indeksleyici->tumunuTara(), QStringLiteral("İndeksleyici"));
  });
  KendiCihazlarOtoEslesme::baslat(*db, *internetEslesme, ayarlar->cihazId(), ayarlar->depo());
}

// Both lists are moved into the background task. A call made before the services have started is
// dropped, not kept for later.
void eslesmeleriGeriKurBaslat(QList<HesapEslesme> hesapEslesmeleri, QList<HesapCihaz> kendiCihazlar) {
  if (!internetEslesme || !EslesmeAyarYedekServisi::ornek().basladi())
    return; // hesapEslesmeServisleriniBaslat said why
  arkaPlandaBaslat(eslesmeleriGeriKur(EslesmeAyarYedekServisi::ornek(), *internetEslesme, std::move(hesapEslesmeleri),
                                      std::move(kendiCihazlar),
                                      [](QString metin) {
                                        // The window is looked up for each message, as it may have
                                        // been hidden or closed while the restore was running; the
                                        // message is then lost but the work goes on.
                                        if (QWidget *kok = _kokGorunum())
                                          KisaBildirim::goster(kok, metin);
                                      }),
                   QStringLiteral("HesapEslesme"));
}

} // namespace kavilo
