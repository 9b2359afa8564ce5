#include "kabuk/kavilo_uygulamasi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ayarlar/hesap_tamamlama.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/sozlesme_onay_ekrani.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/medya_izin_servisi.h"
#include "kabuk/acilista_baslat_servisi.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/baslik_cubugu.h"
#include "kabuk/bildirim_yonlendirici.h"
#include "kabuk/dosya_teklifleri.h"
#include "kabuk/gezgin.h"
#include "kabuk/guncelleme_akisi.h"
#include "kabuk/hesap_eslesme_baslatici.h"
#include "kabuk/iletisim_baslatici.h"
#include "kabuk/kabuk_cizim.h"
#include "kabuk/kilit_katmani.h"
#include "kabuk/tani_katmanlari.h"
#include "kabuk/lan_eslesme_diyaloglari.h"
#include "kabuk/pencere_odak_servisi.h"
#include "kabuk/sunucu_diyaloglari.h"
#include "kabuk/tepsi_simgesi.h"
#include "l10n/app_l10n.h"
#include "platform/dosya_yoneticisi.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/internet_eslesme_isleyicisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/internet_nat_test_servisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/uygulama/kurulum_cakisma_servisi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "servisler/yedek/uzak_indeks_servisi.h"
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "veritabani/veritabani.h"
#include "widgets/kurulum/degisiklik_notlari.h"
#include "widgets/kurulum/onboarding_baslik.h"
#include "widgets/yayin/yayin_hapi.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace kavilo {

namespace {

void _kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("Kabuk: ") + m; }

// A line written once per process for each missing thing.
// A push handed to this running copy: "uyan" brings the signalling connection back when
// it is down and runs the automatic internet sync (its own checks decide which own
// devices it pulls); "haber" belongs to the conversations' notifications, which do not
// exist.
void uyandirmaGeldi(const QJsonObject &veri) {
  const QString tip = veri.value(QStringLiteral("tip")).toString();
  if (tip == QLatin1String("uyan")) {
    qInfo().noquote() << QStringLiteral("FcmServisi: uyandırma alındı.");
    if (internetEslesme && !internetEslesme->bagli())
      arkaPlandaBaslat(internetEslesme->zorlaYenidenBagla(), QStringLiteral("FcmServisi"));
    if (internetSenkron)
      internetSenkron->tumEslesmisleriOtomatikSenkronla();
    else
      birKezYaz(QStringLiteral("FcmServisi: internet senkronu yok → uyandırmada çalıştırılmadı."));
  } else if (tip == QLatin1String("haber")) {
    birKezYaz(QStringLiteral("FcmServisi: sohbet bildirimleri yok → haber gösterilmedi."));
  }
}

void birKezKaydet(const QString &anahtar, const QString &m) {
  birKezYaz(QStringLiteral("Kabuk/") + anahtar, QStringLiteral("Kabuk: ") + m);
}

std::array<KaviloUygulamasi::SayfaFabrikasi, 4> &_sekmeFabrikalari() {
  static std::array<KaviloUygulamasi::SayfaFabrikasi, 4> f;
  return f;
}
QHash<QString, KaviloUygulamasi::SayfaFabrikasi> &_ekranFabrikalari() {
  static QHash<QString, KaviloUygulamasi::SayfaFabrikasi> f;
  return f;
}
int _kurulanSayfa = 0;
QPointer<KaviloUygulamasi> _ornek;
KaviloUygulamasi::SekmeIstegi *bagliSekmeIstegi = nullptr;

} // namespace

void KaviloUygulamasi::sekmeIstegiBagla(SekmeIstegi *istek) { bagliSekmeIstegi = istek; }

void KaviloUygulamasi::sekmeFabrikasiAyarla(int sekme, SayfaFabrikasi f) {
  if (sekme < 0 || sekme > 3)
    return;
  _sekmeFabrikalari()[static_cast<std::size_t>(sekme)] = std::move(f);
}

void KaviloUygulamasi::ekranFabrikasiAyarla(const QString &ad, SayfaFabrikasi f) {
  if (f)
    _ekranFabrikalari().insert(ad, std::move(f));
  else
    _ekranFabrikalari().remove(ad);
}

bool KaviloUygulamasi::ekranVar(const QString &ad) { return _ekranFabrikalari().contains(ad); }

QString KaviloUygulamasi::sekmeBasligi(int sekme) {
  static const char *anahtarlar[] = {"sekme_galeri", "sekme_cihazlar", "sekme_ayarlar",
                                     "anasayfa_tooltip_tum_dosyalar"};
  if (sekme < 0 || sekme > 3)
    return {};
  return AppL10n::t(QString::fromLatin1(anahtarlar[sekme]));
}

QWidget *KaviloUygulamasi::ekranYap(int sekme, QWidget *ust) {
  ++_kurulanSayfa;
  if (const auto &f = _sekmeFabrikalari()[static_cast<std::size_t>(sekme)])
    if (QWidget *w = f(ust))
      return w;
  auto *l = new QLabel(sekmeBasligi(sekme), ust);
  l->setAlignment(Qt::AlignCenter);
  QFont yazi = l->font();
  yazi.setPixelSize(22);
  yazi.setBold(true);
  l->setFont(yazi);
  l->setObjectName(QStringLiteral("sekme_basligi"));
  return l;
}

int KaviloUygulamasi::kurulanSayfaSayisi() { return _kurulanSayfa; }

KaviloUygulamasi::KaviloUygulamasi(QWidget *ust) : QWidget(ust) {
  _ornek = this;
  setObjectName(QStringLiteral("kavilo_uygulamasi"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  baslik_ = new BaslikCubugu(this);
  v->addWidget(baslik_);
  cerceve_ = new QWidget(this);
  v->addWidget(cerceve_, 1);
  gezgin_ = new Gezgin(cerceve_);
  panel_ = new AktarimPaneli(cerceve_);
  // The cast pill under the app bar, above pages and the transfer panel; the lock layer
  // hides it with the shell area.
  hapSeridi_ = new YayinHapiSeridi([] { return Gezgin::kullanilabilirBaglam(); },
                                   [](QWidget *baglam) {
                                     arkaPlandaBaslat(tvMenusuAc(baglam), QStringLiteral("YayinHapi"));
                                   },
                                   cerceve_);
  cerceve_->installEventFilter(this);
  // The lock screen takes the place of everything below the title bar while locked.
  kilit_ = new KilitKatmani(this, v, cerceve_);
  connect(kilit_, &KilitKatmani::acildi, this, &KaviloUygulamasi::kilitAcildi);
  // Diagnostics over the shell area: hidden with it while locked.
  new TaniKatmanlari(this, cerceve_, gezgin_);
  OnboardingBaslik::simgeKaynagiAyarla(&kabuk::uygulamaSimgesi);
  // The LAN service's approvals, waits and notices meet the user here.
  if (lanAg)
    new LanEslesmeDiyaloglari(*lanAg, db, this);
  // File offers from other devices, the transfers' ends and the bulk send's progress.
  if (internetDosyaTransfer)
    new DosyaTeklifleri(*internetDosyaTransfer, db, this);
  // Notification clicks and actions, and the conversations' notifications.
  bildirimEtkilesiminiKur(db);
  // The update check: after the first frame, on resume and on the server's notice.
  guncelleme_ = new GuncellemeAkisi(this, [this] { return kurulumTamam(); }, {}, {}, this);
  connect(qApp, &QGuiApplication::applicationStateChanged, guncelleme_, [this](Qt::ApplicationState durum) {
    if (durum == Qt::ApplicationActive && ilkKareGecti_)
      guncelleme_->kontrol();
  });
  // Push wake-ups handed over by `kavilo --arkaplan-mesaji` through the single-instance port.
  TekilCalismaServisi::mesajPortlari[QString::fromLatin1(TekilCalismaServisi::kUyandirmaPortu)] =
      [](const QJsonObject &veri) { uyandirmaGeldi(veri); };
  if (!ayarlar || !db) {
    birKezKaydet(QStringLiteral("kurulum"),
                 QStringLiteral("ayarlar ya da veritabanı yok → kurulum atlandı, ana kabuk gösteriliyor."));
    ev_ = Ev::kabuk;
  } else {
    ev_ = evSec(ayarlar->kurulumTamam(), ayarlar->hesapVar(), ayarlar->sozlesmeKabulSurumu());
  }
  // The home is made inside the navigator, its final parent: a tree moved under another
  // parent is styled again widget by widget (the style sheets' rules resolved anew and
  // every size recomputed), which took the setup screens longer than building them.
  if (ev_ == Ev::kabuk) {
    kabuguKur();
  } else if (ev_ == Ev::sozlesmeOnay) {
    gezgin_->kokKoy(new SozlesmeOnayEkrani(
        *ayarlar, [this] { kurulumSonrasiBaslat(true); }, gezgin_));
  } else {
    KurulumBaglantilari b;
    b.acilistaAcikMi = [] { return AcilistaBaslatServisi::acikMi(); };
    b.acilistaAyarla = [](bool acik) -> QCoro::Task<void> {
      auto g = AcilistaBaslatServisi::ayarla(acik);
      co_await g;
    };
    // The finish hands over the account's pairings and devices its sign-in kept.
    auto ekran = std::make_shared<QPointer<KurulumEkrani>>();
    *ekran = new KurulumEkrani(
        *ayarlar, *db,
        [this, ekran] {
          // A fresh installation never shows the notes of its own build.
          DegisiklikNotlari::tabanAyarla();
          if (*ekran)
            kurulumSonrasiBaslat(false, (*ekran)->hesap().eslesmeler, (*ekran)->hesap().digerCihazlar);
          else
            kurulumSonrasiBaslat(false);
        },
        std::move(b), gezgin_);
    gezgin_->kokKoy(*ekran);
  }
  panel_->raise();
  hapSeridi_->raise();
  // Back in the foreground after setup: the media permission is checked again, and a
  // newly granted one scans everything.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState durum) {
    if (durum != Qt::ApplicationActive || !kurulumTamam_)
      return;
    arkaPlandaBaslat(MedyaIzinServisi::kontrolEt([] {
                       if (indeksleyici)
                         arkaPlandaBaslat(indeksleyici->tumunuTara(), QStringLiteral("İndeksleyici"));
                     }),
                     QStringLiteral("MedyaIzin"));
  });
  // Content shared into the application, routed once the shell stands.
  paylasimKarsilamasiniKur();
  sekmeIstegi_ = bagliSekmeIstegi;
  if (!sekmeIstegi_) {
    birKezKaydet(QStringLiteral("sekme_istegi"), QStringLiteral("sekme isteği bağlanmadı → istekler izlenmiyor."));
    return;
  }
  sekmeIstegiAboneligi_ = sekmeIstegi_->dinle(this, [this](const auto &) { sekmeIstegiGeldi(); });
  // A request made before the root view existed.
  if (sekmeIstegi_->deger())
    QTimer::singleShot(0, this, [this] { sekmeIstegiGeldi(); });
}

KaviloUygulamasi::Ev KaviloUygulamasi::evSec(bool kurulumTamam, bool hesapVar, int sozlesmeSurumu) {
  if (kurulumTamam && hesapVar)
    return sozlesmeSurumu > 5 ? Ev::kabuk : Ev::sozlesmeOnay;
  return Ev::kurulum;
}

void KaviloUygulamasi::kabuguKur() {
  if (kabuk_)
    return;
  kurulumTamam_ = true;
  kabuk_ = new AnaKabuk(this, gezgin_);
  gezgin_->kokKoy(kabuk_);
  panel_->raise();
  hapSeridi_->raise();
  // The home tab's page is the start page, built after the shell's first frame.
  kabuk_->sayfalar()->sayfayaGit(sekmedenSayfa(sekme_), false);
  if (sekmeIstegi_ && sekmeIstegi_->deger())
    QTimer::singleShot(0, this, [this] { sekmeIstegiGeldi(); });
  // Shared content that waited for setup is routed now.
  QTimer::singleShot(0, this, [this] { paylasimGeldi(); });
  // 4 s after the shell's first build: the change notes, then the account is checked for
  // what it lacks.
  QTimer::singleShot(4000, this, [this] {
    QPointer<QWidget> baglam = Gezgin::kullanilabilirBaglam();
    if (!baglam)
      baglam = gezgin_;
    arkaPlandaBaslat(
        [](QPointer<QWidget> baglam) -> QCoro::Task<void> {
          auto notlar = DegisiklikNotlari::goster(baglam);
          co_await std::move(notlar);
          if (!baglam)
            co_return;
          auto hesap = HesapTamamlama::kontrolEt(baglam);
          co_await std::move(hesap);
        }(baglam),
        QStringLiteral("HesapTamamlama"));
  });
}

void KaviloUygulamasi::ilkKareCizildi() {
  sinyalIstemcisiniBagla();
  ilkKareGecti_ = true;
  // An action a departed process left, once.
  if (ayarlar)
    arkaPlandaBaslat(bekleyenBildirimAksiyonuIsle(ayarlar->depo(), uygulamaBildirimYonlendiricisi(db)),
                     QStringLiteral("Bildirim"));
  guncelleme_->kontrol();
  // The installation-conflict check, 8 s after the first frame once setup is complete.
  QTimer::singleShot(8000, this, [this] {
    if (!ayarlar || !kurulumTamam())
      return;
    QPointer<KaviloUygulamasi> ben(this);
    arkaPlandaBaslat(KurulumCakismaServisi::kontrolEt(
                         ayarlar->depo(),
                         [ben]() -> QCoro::Task<std::optional<bool>> {
                           auto kilit = kilitAcilincaBekle();
                           co_await std::move(kilit);
                           std::optional<bool> cevap;
                           if (!ben)
                             co_return cevap;
                           auto soru = kurulumCakismaSor(ben);
                           cevap = co_await std::move(soru);
                           co_return cevap;
                         },
                         [] { klasordeGoster(QCoreApplication::applicationDirPath()); }),
                     QStringLiteral("KurulumCakisma"));
  });
  // Another kind of network: every paired device hears of it, then all are asked. The
  // stream loads the network-information backend, which waits for the first frame.
  // A new network identity does the same (discovery browses again on its own).
  const auto agDegisti = [] {
    if (!db)
      return;
    arkaPlandaBaslat(
        []() -> QCoro::Task<void> {
          QCoro::Task<void> bildirim = BaglantiSorguServisi::tumEslesmisleriAgDegistiBildir(*db);
          co_await std::move(bildirim);
          if (internetSenkron) {
            QCoro::Task<void> yenile = internetSenkron->agDegistiIceYenile();
            co_await std::move(yenile);
          }
          QCoro::Task<void> sorgu = BaglantiSorguServisi::tumunuSorgula(*db);
          co_await std::move(sorgu);
        }(),
        QStringLiteral("BaglantiSorgu"));
  };
  if (!agTuruAboneligi_.aktifMi()) {
    agTuruAboneligi_ = AgBaglantiServisi::agTuruDegisimleri().dinle(this, [agDegisti](const bool &) { agDegisti(); });
    agKimligiAboneligi_ = AgBaglantiServisi::agKimligiDegisimleri().dinle(
        this, [agDegisti](const std::optional<QString> &) { agDegisti(); });
  }
  // Backup copies are checked against their sources once the window is up.
  QTimer::singleShot(6000, this, [] {
    if (YedekUzlastirmaServisi *y = YedekUzlastirmaServisi::ornek())
      arkaPlandaBaslat(y->denetle(), QStringLiteral("YedekUzlastirma"));
  });
}

void KaviloUygulamasi::sinyalIstemcisiniBagla() {
  if (!sinyalAbonelikleri_.empty())
    return;
  if (!internetEslesme) {
    birKezKaydet(QStringLiteral("sinyal"), QStringLiteral("sinyal istemcisi yok → sunucu olayları izlenmiyor."));
    return;
  }
  // A new network: the signalling socket is made again and the local address reported.
  // (LAN discovery, WebRTC and the connection checks refresh through their own services.)
  sinyalAbonelikleri_.push_back(
      AgBaglantiServisi::agKimligiDegisimleri().dinle(this, [](const std::optional<QString> &) {
        arkaPlandaBaslat(
            []() -> QCoro::Task<void> {
              _kaydet(QStringLiteral("ağ kimliği değişti → sinyal bağlantısı yenileniyor."));
              // The UDP mapping of the old network is gone with it.
              if (internetNatTest)
                internetNatTest->adresiUnut();
              if (!internetEslesme)
                co_return;
              auto yeniden = internetEslesme->zorlaYenidenBagla();
              co_await yeniden;
              if (!internetEslesme)
                co_return;
              auto bildir = internetEslesme->yerelAdresBildir();
              co_await bildir;
            }(),
            QStringLiteral("Kabuk"));
      }));
  sinyalAbonelikleri_.push_back(internetEslesme->sunucuMesajlari().dinle(
      this, [this](const SunucuMesaji &m) { sunucuMesajiGeldi(m); }));
  sinyalAbonelikleri_.push_back(
      internetEslesme->oturumGecersiz().dinle(this, [this](const bool &) { oturumGecersizGeldi(); }));
  sinyalAbonelikleri_.push_back(internetEslesme->yeniSurumBildirimleri().dinle(
      this, [this](const YeniSurumBildirimi &) { guncelleme_->bildirimGeldi(); }));
  // Incoming pairing requests and the results of this device's own, answered in the
  // conversations (the pairing wizard plugs in here once it exists).
  if (db && ayarlar) {
    auto *isleyici = new InternetEslesmeIsleyicisi(*internetEslesme, *db, ayarlar->depo(), iletisimEslesmeKancalari(),
                                                   this);
    iletisimEslesmeYanitlariniBagla(isleyici);
    isleyici->baslat();
  } else
    birKezKaydet(QStringLiteral("eslesme_isleyici"),
                 QStringLiteral("veritabanı yok → internet eşleşme olayları işlenmiyor."));
  // A flag set before the root view listened.
  QTimer::singleShot(3000, this, [this] { oturumGecersizGeldi(); });
}

void KaviloUygulamasi::sunucuMesajiGeldi(const SunucuMesaji &m) {
  if (!pencere_)
    return; // without a window the announcement is dropped
  if (kilit_->kilitli()) {
    bekleyenMesajlar_.append(m); // shown once the lock is opened
    return;
  }
  arkaPlandaBaslat(
      [](QPointer<QWidget> pencere, SunucuMesaji m) -> QCoro::Task<void> {
        PencereOdakServisi::oneGetir(pencere);
        if (!pencere)
          co_return;
        auto goster = sunucuMesajiGoster(pencere, m);
        co_await goster;
      }(pencere_, m),
      QStringLiteral("Kabuk"));
}

void KaviloUygulamasi::kilitAcildi() {
  const auto mesajlar = std::exchange(bekleyenMesajlar_, {});
  for (const auto &m : mesajlar)
    sunucuMesajiGeldi(m);
  oturumGecersizGeldi();
}

void KaviloUygulamasi::oturumGecersizGeldi() {
  if (!internetEslesme || !internetEslesme->oturumGecersiz().deger() || oturumDiyaloguAcik_)
    return;
  // The renewal asks for the password over the window: not while the lock is up.
  if (!pencere_ || !isVisible() || kilit_->kilitli()) {
    QTimer::singleShot(3000, this, [this] { oturumGecersizGeldi(); });
    return;
  }
  arkaPlandaBaslat(oturumYenileSor(), QStringLiteral("Kabuk"));
}

QCoro::Task<void> KaviloUygulamasi::oturumYenileSor() {
  oturumDiyaloguAcik_ = true;
  QPointer<KaviloUygulamasi> ben(this);
  auto *d = new OturumYenileDiyalogu(
      [](QString sifre) -> QCoro::Task<bool> {
        if (!internetEslesme)
          co_return false;
        auto yenile = internetEslesme->oturumYenile(sifre);
        co_return co_await yenile;
      },
      pencere_);
  d->setAttribute(Qt::WA_DeleteOnClose);
  auto sor = d->sor();
  co_await sor;
  if (ben)
    oturumDiyaloguAcik_ = false;
}

void KaviloUygulamasi::kurulumSonrasiBaslat(bool sozlesmeBildir, QList<HesapEslesme> hesapEslesmeleri,
                                            QList<HesapCihaz> kendiCihazlar) {
  // The change-notes baseline, the LAN service, the signalling client's identity, the NAT
  // test, file transfer, conversations, internet sync, the profile-photo upload, the
  // pairing-settings backup, the restore of pairings and own-device auto-pairing start
  // here once they exist.
  if (lanAg && db && ayarlar)
    arkaPlandaBaslat(lanAgiBaslat(*db, *ayarlar), QStringLiteral("LanAgServisi"));
  if (internetEslesme && ayarlar)
    internetEslesme->kimlikAyarla(ayarlar->kullaniciAdi(), ayarlar->kullaniciId(), ayarlar->cihazTipi());
  hesapEslesmeServisleriniBaslat();
  iletisimBaslat();
  internetSenkronuBaslat();
  internetNatTestiBaslat();
  dosyaAktarimServisleriniBaslat();
  eslesmeleriGeriKurBaslat(std::move(hesapEslesmeleri), std::move(kendiCihazlar));
  if (sozlesmeBildir) {
    arkaPlandaBaslat(
        []() -> QCoro::Task<void> {
          co_await bekle(3000);
          if (internetEslesme)
            internetEslesme->sozlesmeKabulBildir();
          else
            _kaydet(QStringLiteral("sinyal istemcisi yok → sozlesme_kabul (surum 6) bildirilmedi."));
        }(),
        QStringLiteral("Kabuk"));
  }
  // The screen that called us is still running: the shell replaces it on the next turn.
  // Its home page would start the run's full scan only once the shell's first frame and
  // the page itself were built; it starts with the shell instead, so that the walk runs
  // on its workers meanwhile (the home page then finds the indexer at work).
  QTimer::singleShot(0, this, [this] {
    if (indeksleyici && !indeksleyici->mesgul())
      arkaPlandaBaslat(indeksleyici->tumunuTara(), QStringLiteral("İndeksleyici"));
    kabuguKur();
  });
}

KaviloUygulamasi::~KaviloUygulamasi() {
  if (pencere_)
    pencere_->removeEventFilter(this);
}

KaviloUygulamasi *KaviloUygulamasi::ornek() { return _ornek; }

bool KaviloUygulamasi::kurulumTamam() {
  if (!kurulumTamam_) {
    bool tamam = false;
    if (ayarlar)
      tamam = ayarlar->depo().mantiksal(QStringLiteral("kurulum_tamam")).value_or(false) && ayarlar->hesapVar() &&
              ayarlar->sozlesmeKabulSurumu() > 5;
    kurulumTamam_ = tamam;
  }
  return *kurulumTamam_;
}

void KaviloUygulamasi::sekmeIstegiGeldi() {
  if (!kabuk_) // the setup screens: the request waits for the shell
    return;
  const std::optional<int> istek = sekmeIstegi_->deger();
  if (!istek)
    return;
  sekmeIstegi_->ayarla(std::nullopt);
  const int sekme = *istek;
  if (sekme < 0 || sekme > 3) {
    _kaydet(QStringLiteral("geçersiz sekme isteği yok sayıldı: %1").arg(sekme));
    return;
  }
  kabuk_->sayfalar()->sayfayaGit(sekmedenSayfa(sekme), kabuk_->sayfalar()->yerlesti());
  sekmeAyarla(sekme);
  railAyarla(false);
}

void KaviloUygulamasi::sekmeAyarla(int sekme) {
  sekme_ = sekme;
  sekmeBildirici_.ayarla(sekme);
  // The devices tour belongs to the setup subsystem's guided tours.
  if (kabuk_)
    kabuk_->durumTazele();
}

void KaviloUygulamasi::railAyarla(bool acik) {
  railAcik_ = acik;
  railBildirici_.ayarla(acik);
  if (kabuk_)
    kabuk_->durumTazele();
}

void KaviloUygulamasi::sekmeSec(int sekme) {
  if (sekme < 0 || sekme > 3 || !kabuk_)
    return;
  kabuk_->sayfalar()->sayfayaGit(sekmedenSayfa(sekme));
  sekmeAyarla(sekme);
}

void KaviloUygulamasi::eslestirmeAc() {
  railAyarla(false);
  sekmeSec(1);
  // The devices page shows a fresh invitation and scrolls to it.
  Gozlenebilir<int> &istek = CihazlarSayfasi::davetIstegi();
  istek.ayarla(istek.deger() + 1);
}

void KaviloUygulamasi::cihazGalerisineGit(const QString &) { sekmeSec(0); }

void KaviloUygulamasi::ayarlaraGit() { sekmeSec(2); }

void KaviloUygulamasi::zorlaYenile() {
  AktarimPaneli::olay(AppL10n::t(QStringLiteral("zorla_yenile_basladi")));
  if (indeksleyici)
    arkaPlandaBaslat(indeksleyici->zorlaDurdurVeYenidenBaslat(QStringLiteral("kullanıcı düğmesi")),
                     QStringLiteral("İndeksleyici"));
  if (lanAg)
    arkaPlandaBaslat(lanAg->tumEslesmisleriSimdiSenkronla(), QStringLiteral("LanAgServisi"));
  if (db) {
    arkaPlandaBaslat(tumUzakIndeksleriTazele(*db), QStringLiteral("UzakIndeks"));
    arkaPlandaBaslat(BaglantiSorguServisi::tumunuSorgula(*db, true), QStringLiteral("BaglantiSorgu"));
  }
  if (internetSenkron)
    internetSenkron->tumEslesmisleriOtomatikSenkronla();
  else
    birKezKaydet(QStringLiteral("senkron"), QStringLiteral("internet senkronu yok → yalnız yerel ağ yenilendi."));
}

bool KaviloUygulamasi::ekranAc(const QString &ad) {
  const auto f = _ekranFabrikalari().value(ad);
  if (!f) {
    birKezKaydet(ad, QStringLiteral("ekran yok: ") + ad);
    return false;
  }
  QWidget *ekran = f(nullptr);
  if (!ekran)
    return false;
  auto it = gezgin_->it(ekran);
  arkaPlandaBaslat([](QCoro::Task<QVariant> g) -> QCoro::Task<void> { co_await std::move(g); }(std::move(it)),
                   QStringLiteral("Kabuk"));
  return true;
}

bool KaviloUygulamasi::geriIstegi() {
  if (gezgin_->geriIstegi())
    return true;
  if (sekme_ != 0) {
    sekmeSec(0);
    return true;
  }
  const qint64 simdi = saat().simdiMs();
  if (sonGeriBasma_ && simdi - *sonGeriBasma_ < 2000) {
    if (pencere_)
      pencere_->close();
    return true;
  }
  sonGeriBasma_ = simdi;
  AktarimPaneli::olay(AppL10n::t(QStringLiteral("genel_cikis_tekrar_geri")));
  return true;
}

void KaviloUygulamasi::tepsiBagla(TepsiSimgesi *tepsi) {
  if (tepsi_)
    disconnect(tepsi_, nullptr, this, nullptr);
  tepsi_ = tepsi;
  kapatmaEngelli_ = true; // closing hides (or minimises without a tray) from now on
  if (!tepsi)
    return;
  connect(tepsi, &TepsiSimgesi::solTiklandi, this, &KaviloUygulamasi::tepsiSolTik);
  connect(tepsi, &TepsiSimgesi::menuTiklandi, this, &KaviloUygulamasi::tepsiMenuTiklandi);
}

void KaviloUygulamasi::pencereyiGosterVeOdakla() {
  PencereOdakServisi::oneGetir(pencere_ ? pencere_.data() : window());
}

void KaviloUygulamasi::tepsiSolTik() {
  QWidget *p = pencere_ ? pencere_.data() : window();
  if (p->isVisible() && !p->isMinimized())
    p->hide();
  else
    pencereyiGosterVeOdakla();
}

void KaviloUygulamasi::tepsiMenuTiklandi(const QString &anahtar) {
  // While locked the tray shows the window or quits, nothing else.
  if (kilit_->kilitli() && anahtar != QLatin1String("goster") && anahtar != QLatin1String("cikis"))
    return;
  if (anahtar == QLatin1String("goster")) {
    pencereyiGosterVeOdakla();
  } else if (anahtar == QLatin1String("galeri")) {
    sekmeSec(0);
    pencereyiGosterVeOdakla();
  } else if (anahtar.startsWith(QLatin1String("cihaz_"))) {
    cihazGalerisineGit(anahtar.mid(6));
    pencereyiGosterVeOdakla();
  } else if (anahtar == QLatin1String("yeni_cihaz")) {
    pencereyiGosterVeOdakla();
    if (Gezgin::kullanilabilirBaglam())
      eslestirmeAc();
  } else if (anahtar == QLatin1String("senkron_baslat")) {
    if (lanAg)
      arkaPlandaBaslat(lanAg->tumEslesmisleriSimdiSenkronla(), QStringLiteral("LanAgServisi"));
    if (internetSenkron)
      internetSenkron->tumEslesmisleriOtomatikSenkronla();
  } else if (anahtar == QLatin1String("cikis")) {
    kapatmaEngelli_ = false;
    if (QWidget *p = pencere_ ? pencere_.data() : window())
      p->close();
    _kaydet(QStringLiteral("tepsiden çıkış."));
    QTimer::singleShot(300, QCoreApplication::instance(), [] {
      if (surecBitir)
        surecBitir(0);
      else
        QCoreApplication::exit(0);
    });
  }
}

void KaviloUygulamasi::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  pencereyeBaglan();
  kilit_->pencereBagla(window());
}

void KaviloUygulamasi::pencereyeBaglan() {
  QWidget *p = window();
  if (pencere_ == p)
    return;
  if (pencere_)
    pencere_->removeEventFilter(this);
  pencere_ = p;
  p->installEventFilter(this);
  tamEkranPenceresiAyarla(p);
}

bool KaviloUygulamasi::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == cerceve_ && olay->type() == QEvent::Resize) {
    gezgin_->setGeometry(cerceve_->rect());
    panelYerlestir();
  } else if (nesne == pencere_ && olay->type() == QEvent::Close && kapatmaEngelli_) {
    // The window's close button only hides it; the tray brings it back. Without a tray
    // it is minimised so that it stays reachable.
    olay->ignore();
    if (tepsi_ && tepsi_->kurulu())
      pencere_->hide();
    else
      pencere_->showMinimized();
    return true;
  } else if (nesne == pencere_ && olay->type() == QEvent::MouseButtonPress &&
             static_cast<QMouseEvent *>(olay)->button() == Qt::BackButton) {
    geriIstegi();
    return true;
  }
  return false;
}

void KaviloUygulamasi::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::BackButton) {
    geriIstegi();
    return;
  }
  QWidget::mousePressEvent(olay);
}

void KaviloUygulamasi::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  panelYerlestir();
}

void KaviloUygulamasi::panelYerlestir() {
  panel_->yerlestir(cerceve_->rect());
  panel_->raise();
  hapSeridi_->yerlestir();
  hapSeridi_->raise();
}

} // namespace kavilo
