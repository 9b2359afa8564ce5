// The setup's account page, signing in on a connected signalling client to an account
// that has no other device (so no dialog asks): the time from pressing the page's button
// to the page that follows, beside a plain WebSocket client sending the same
// "hesap_giris" to the same server followed by one PBKDF2 of the password at the
// iteration count the settings store keeps (what the page adds of its own is storing the
// answers). Rounds alternate between the two; the medians are compared. The aim is at
// most 1.3× the reference: a fixed wait (a poll, a timer) on the page's road shows here.
//
//   bench_kurulum_giris [tur]

#include "olay_dongusu.h"
#include "sinyal_yardimci.h"

#include "cekirdek/kripto.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace kavilo;

namespace {

const QString kSifre = QStringLiteral("Guclu1sifre");
const QString kKullanici = QStringLiteral("olcum");

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uyg(argc, argv);
  const int turSayisi = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 15;

  QTemporaryDir d;
  const auto sertifikalar = bench_sinyal::sertifikaYap(d);
  QProcess sunucu;
  const QString url = bench_sinyal::sunucuBaslat(sunucu, d, sertifikalar, QStringLiteral("kurulum_giris.sqlite"));
  const QSslConfiguration tls = bench_sinyal::istemciTls(sertifikalar.first);

  TercihDeposu dil(ev.filePath(QStringLiteral("dil.json")));
  bench::tamamla(AppL10n::baslat(dil));
  TercihDeposu depo(ev.filePath(QStringLiteral("tercihler.json")));
  // The agreement accepted: the wizard opens on the account page.
  bench::tamamla(depo.tamsayiYaz(QStringLiteral("sozlesme_kabul_surum"), 6));
  AyarlarServisi a(depo);
  ayarlar = &a;
  GizliDepo gizli(QStringLiteral("kavilo-bench"), ev.filePath(QStringLiteral("gizli.json")));
  Veritabani db(ev.filePath(QStringLiteral("kavilo.sqlite")));
  KurulumEkrani::animasyonOlcegi = 0;
  InternetEslesmeServisi::Secenekler s;
  s.birincilUrl = url;
  s.caDosyasi = sertifikalar.first;
  s.pingAraligiMs = 0;
  s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  InternetEslesmeServisi istemci(a.cihazAdi(), a.cihazId(), DonanimKimlikServisi::kimlikHesapla(QStringLiteral("olcum")),
                                 QString(), QString(), QStringLiteral("pc"), depo, gizli, s);
  internetEslesme = &istemci;
  bench::tamamla(istemci.baslat());
  // The account, made by this installation: signing in again finds only its own device.
  if (!bench::tamamla(istemci.hesapOlustur(QStringLiteral("olcum@ornek.com"), kKullanici, kSifre, QString())).ok) {
    std::fprintf(stderr, "hesap oluşturulamadı\n");
    return 1;
  }

  // The reference: a registered plain client of its own device, on an account of its own
  // made the same way (a device of the page's account would make the page's dialog ask).
  const QString refId = QStringLiteral("0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f");
  const QString refKullanici = QStringLiteral("olcum_ref");
  QWebSocket *ref = bench_sinyal::ac(url, tls);
  ref->sendTextMessage(QStringLiteral(R"({"tip":"kayit","cihazId":"%1","oturumDestek":true})").arg(refId));
  bench_sinyal::yanit(ref, QStringLiteral("kayit_onay"));
  ref->sendTextMessage(QStringLiteral(R"({"tip":"hesap_olustur","cihazId":"%1","oturumDestek":true,"cihazAdi":"R",)"
                                      R"("platform":"pc","cihazDonanimId":"r","eposta":"ref@ornek.com","telefon":"",)"
                                      R"("kullaniciAdi":"%2","sifre":"%3"})")
                           .arg(refId, refKullanici, kSifre));
  if (!bench_sinyal::yanit(ref, QStringLiteral("hesap_sonuc")).value(QStringLiteral("ok")).toBool()) {
    std::fprintf(stderr, "karşılaştırma hesabı oluşturulamadı\n");
    return 1;
  }
  const QString girisCercevesi =
      QStringLiteral(R"({"tip":"hesap_giris","cihazId":"%1","oturumDestek":true,"cihazAdi":"R","platform":"pc",)"
                     R"("cihazDonanimId":"r","kimlik":"%2","sifre":"%3"})")
          .arg(refId, refKullanici, kSifre);
  const QByteArray tuz = kripto::rastgeleBaytlar(16);

  std::vector<double> sayfa, yalin;
  int hata = 0;
  for (int tur = 0; tur < turSayisi + 1; ++tur) {
    // The page, its fields filled; timed from the press.
    auto *pencere = new QWidget;
    auto *v = new QVBoxLayout(pencere);
    v->setContentsMargins(0, 0, 0, 0);
    auto *k = new KurulumEkrani(a, db, [] {});
    v->addWidget(k);
    pencere->resize(1000, 760);
    pencere->show();
    bench_sinyal::bekle([&] { return k->sayfa() == KurulumEkrani::kHesapSayfasi && k->isVisible(); });
    QWidget *hesap = k->sayfaWidget(KurulumEkrani::kHesapSayfasi);
    hesap->findChild<QLineEdit *>(QStringLiteral("kurulum_hesap_kullanici_adi"))->setText(kKullanici);
    hesap->findChild<QLineEdit *>(QStringLiteral("kurulum_hesap_sifre"))->setText(kSifre);
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    hesap->findChild<QPushButton *>(QStringLiteral("kurulum_hesap_ileri"))->click();
    const bool gecti = bench_sinyal::bekle([&] { return k->sayfa() == KurulumEkrani::kKilitSayfasi; }, 10000);
    const double sayfaMs = double(t.nsecsElapsed()) / 1e6;
    delete pencere;
    if (!gecti)
      ++hata;

    // The reference round.
    t.restart();
    ref->sendTextMessage(girisCercevesi);
    const bool ok = bench_sinyal::yanit(ref, QStringLiteral("hesap_giris_sonuc")).value(QStringLiteral("ok")).toBool();
    const QByteArray ozet = kripto::pbkdf2Sha256(kSifre.toUtf8(), tuz, AyarlarServisi::kSifreTurSayisi);
    const double yalinMs = double(t.nsecsElapsed()) / 1e6;
    if (!ok || ozet.isEmpty())
      ++hata;
    // The first round of each warms up (the TLS session, the page's first build).
    if (tur > 0) {
      sayfa.push_back(sayfaMs);
      yalin.push_back(yalinMs);
    }
  }
  const double s1 = ortanca(sayfa), s2 = ortanca(yalin);
  std::printf("kurulum hesap sayfası girişi, %d tur (ortanca), %d hata\n", turSayisi, hata);
  std::printf("  sayfa: düğmeden sonraki sayfaya     %8.1f ms\n", s1);
  std::printf("  yalın WebSocket giriş + PBKDF2 %6d  %8.1f ms\n", AyarlarServisi::kSifreTurSayisi, s2);
  std::printf("  oran                                 %.2f×   (hedef: ≤ 1.3×)\n", s2 > 0 ? s1 / s2 : 0.0);
  ref->close();
  delete ref;
  internetEslesme = nullptr;
  bench::tamamla(istemci.durdur());
  ayarlar = nullptr;
  sunucu.terminate();
  sunucu.waitForFinished(10000);
  return hata == 0 ? 0 : 1;
}
