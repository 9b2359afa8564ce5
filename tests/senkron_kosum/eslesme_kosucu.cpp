// A headless instance for the two-process pairing test: the LAN service of the program
// (pairing, sync and media servers, discovery) and the root view's pairing dialogs on an
// offscreen window, in a home folder of its own (--ev, prepared by kavilo_senkron_kosucu
// kurulum), bound to one address (--adres, as KAVILO_LAN_ADRESI), beaconing to --kesif
// (KAVILO_KESIF_HEDEFI). Every approval dialog is answered by a scripted click on
// "Onayla" (--ret: "Reddet").
//
// Commands, one per line on standard input:
//   kod                       prints "KOD <six digits>" (a new code)
//   davet                     prints "DAVET <invitation text>" with a new code
//   satir ID                  prints "SATIR <layer> <token>" of device ID's row, or "YOK ID"
//   landa ID                  prints "LANDA 1" when device ID is on the LAN here, else "LANDA 0"
//   esles IP KOD KATMAN       pairs by code with IP and stores it; prints "SONUC 1", or
//                             "SONUC 0 <reason>"
//   tekrar ID                 renews the pairing with the paired device ID
//   unpair ID                 tells device ID the pairing is removed and deletes its row;
//                             prints "UNPAIR"
// Events: "HAZIR" once started, "DIYALOG <title>" per dialog shown, "TAMAM <id>" per
// completed pairing, "BEKLEME_BITTI" when a wait for the peer ends, "KOPTU <name>".

#include "cekirdek/gorev.h"
#include "cekirdek/sizinti_denetimi.h"
#include "kabuk/gezgin.h"
#include "kabuk/lan_eslesme_diyaloglari.h"
#include "platform/saat_dilimi.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace kavilo;

namespace {

void yaz(const QString &satir) {
  static QTextStream s(stdout);
  s << satir << Qt::endl;
}

QCoro::Task<void> komut(QStringList k, LanAgServisi &lan, Veritabani &db, AyarlarServisi &ayarlar) {
  const QString ad = k.value(0);
  if (ad == u"kod") {
    QCoro::Task<std::optional<lan_eslesme::QrEslesmeVerisi>> uretim = lan.eslesmeSunucusu()->qrEslesmeVerisiUret();
    const std::optional<lan_eslesme::QrEslesmeVerisi> qr = co_await std::move(uretim);
    yaz(QStringLiteral("KOD ") + (qr ? qr->qrKod : QStringLiteral("-")));
  } else if (ad == u"davet") {
    QCoro::Task<std::optional<lan_eslesme::QrEslesmeVerisi>> uretim = lan.eslesmeSunucusu()->qrEslesmeVerisiUret();
    const std::optional<lan_eslesme::QrEslesmeVerisi> qr = co_await std::move(uretim);
    QJsonObject o{{QStringLiteral("tip"), QStringLiteral("kavilo_davet_v2")},
                  {QStringLiteral("cihazId"), ayarlar.cihazId()},
                  {QStringLiteral("cihazAdi"), ayarlar.cihazAdi()}};
    const QJsonObject lanVerisi = qr ? qr->nesne() : QJsonObject();
    for (auto it = lanVerisi.begin(); it != lanVerisi.end(); ++it)
      o.insert(it.key(), it.value());
    yaz(QStringLiteral("DAVET ") + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
  } else if (ad == u"satir") {
    QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(k.value(1));
    const std::optional<Cihaz> c = co_await std::move(okuma);
    yaz(c ? QStringLiteral("SATIR %1 %2").arg(c->katman).arg(c->guvenToken) : QStringLiteral("YOK ") + k.value(1));
  } else if (ad == u"landa") {
    yaz(LanAgServisi::cihazLanUzerindeMi(k.value(1)) ? QStringLiteral("LANDA 1") : QStringLiteral("LANDA 0"));
  } else if (ad == u"esles") {
    const QString ip = k.value(1);
    const qint64 katman = k.value(3).toLongLong();
    QCoro::Task<EslesmeSonucu> eslesme =
        LanEslesmeIstemcisi::eslesKod(ayarlar.cihazAdi(), ayarlar.cihazId(), katman, ip, k.value(2), [&lan] {
          lan.istemciEslesmeBekliyor(QStringLiteral("karşı cihaz"));
        });
    const EslesmeSonucu r = co_await std::move(eslesme);
    lan.istemciEslesmeBekliyorIptal();
    if (!r.basarili) {
      yaz(QStringLiteral("SONUC 0 ") + r.mesaj.value_or(QString()));
      co_return;
    }
    QCoro::Task<void> kayit = lan.istemciLanEslesmesiKaydet(r.sunucuAd.value_or(QString()),
                                                           r.sunucuId.value_or(QString()),
                                                           r.guvenToken.value_or(QString()), ip, katman);
    co_await std::move(kayit);
    yaz(QStringLiteral("SONUC 1"));
  } else if (ad == u"tekrar" || ad == u"unpair") {
    QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(k.value(1));
    const std::optional<Cihaz> c = co_await std::move(okuma);
    if (!c) {
      yaz(QStringLiteral("YOK ") + k.value(1));
      co_return;
    }
    if (ad == u"tekrar") {
      QCoro::Task<void> t = lan.tekrarEslesmeBaslat(*c);
      co_await std::move(t);
      co_return;
    }
    QCoro::Task<void> bildirim = LanEslesmeIstemcisi::unpairBildir(ayarlar.cihazId(), c->sonIp);
    co_await std::move(bildirim);
    QCoro::Task<void> silme = db.cihazlar().cihazSil(c->cihazId);
    co_await std::move(silme);
    QCoro::Task<void> yenileme = lan.senkronSunucusuYenile();
    co_await std::move(yenileme);
    yaz(QStringLiteral("UNPAIR"));
  }
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  bool ret = false;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a = argv[i];
    if (a == "--ev" && i + 1 < argc) {
      const QByteArray ev = argv[i + 1];
      QDir().mkpath(QString::fromLocal8Bit(ev));
      qputenv("HOME", ev);
      qputenv("XDG_DATA_HOME", ev + "/.local/share");
      qputenv("XDG_CONFIG_HOME", ev + "/.config");
    } else if (a == "--adres" && i + 1 < argc) {
      qputenv("KAVILO_LAN_ADRESI", argv[i + 1]);
    } else if (a == "--kesif" && i + 1 < argc) {
      qputenv("KAVILO_KESIF_HEDEFI", argv[i + 1]);
    } else if (a == "--ret") {
      ret = true;
    }
  }
  QApplication uygulama(argc, argv);
  uygulamaKimliginiAyarla();
  Veritabani veritabani;
  TercihDeposu depo(TercihDeposu::varsayilanYol());
  AyarlarServisi ayar(depo);
  db = &veritabani;
  ayarlar = &ayar;
  LanAgServisi lan;
  lanAg = &lan;

  // The root view's place: a window with the navigator, and the pairing dialogs on it.
  QWidget pencere;
  auto *v = new QVBoxLayout(&pencere);
  auto *gezgin = new Gezgin(&pencere);
  v->addWidget(gezgin);
  gezgin->kokKoy(new QWidget);
  pencere.resize(800, 600);
  pencere.show();
  LanEslesmeDiyaloglari diyaloglar(lan, &veritabani);

  QObject baglam;
  std::vector<Abonelik> abonelikler;
  abonelikler.push_back(lan.lanEslesmeTamamlandi().dinle(&baglam, [](const QString &id) { yaz("TAMAM " + id); }));
  abonelikler.push_back(lan.istemciBekleIptalleri().dinle(&baglam, [](const bool &) { yaz("BEKLEME_BITTI"); }));
  abonelikler.push_back(lan.eslesmeKoptuBildirimleri().dinle(&baglam, [](const QString &a) { yaz("KOPTU " + a); }));

  // The scripted user: every approval dialog gets one real click.
  QTimer kullanici;
  QObject::connect(&kullanici, &QTimer::timeout, [&] {
    for (QDialog *d : pencere.findChildren<QDialog *>(QStringLiteral("lan_eslesme_onay"))) {
      // Marked on the dialog itself: a new dialog may take a deleted one's address.
      if (!d->isVisible() || d->property("yanitlandi").toBool() || !QTest::qWaitForWindowExposed(d, 100))
        continue;
      d->setProperty("yanitlandi", true);
      yaz(QStringLiteral("DIYALOG ") + d->windowTitle());
      if (auto *b = d->findChild<QPushButton *>(ret ? QStringLiteral("reddet") : QStringLiteral("onayla")))
        QTest::mouseClick(b, Qt::LeftButton);
    }
  });
  kullanici.start(50);

  QSocketNotifier girdi(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray tampon;
  QObject::connect(&girdi, &QSocketNotifier::activated, [&] {
    char b[4096];
    const ssize_t n = ::read(STDIN_FILENO, b, sizeof b);
    if (n <= 0) {
      uygulama.quit();
      return;
    }
    tampon.append(b, n);
    qsizetype i;
    while ((i = tampon.indexOf('\n')) >= 0) {
      const QString satir = QString::fromUtf8(tampon.left(i)).trimmed();
      tampon.remove(0, i + 1);
      if (!satir.isEmpty())
        arkaPlandaBaslat(komut(satir.split(u' ', Qt::SkipEmptyParts), lan, veritabani, ayar),
                         QStringLiteral("EslesmeKosucu"));
    }
  });

  arkaPlandaBaslat(
      [](LanAgServisi &l, Veritabani &v, AyarlarServisi &a) -> QCoro::Task<void> {
        QCoro::Task<void> baslama = l.baslat(a.cihazAdi(), a.cihazId(), v, &a);
        co_await std::move(baslama);
        yaz(l.eslesmeSunucusu() ? QStringLiteral("HAZIR") : QStringLiteral("BASLAMADI"));
      }(lan, veritabani, ayar),
      QStringLiteral("EslesmeKosucu"));
  const int kod = uygulama.exec();
  lanAg = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  sizintiDenetle();
  ayarlar = nullptr;
  db = nullptr;
  return kod;
}
