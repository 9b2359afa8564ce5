// The devices screen's pairing flows against a second real instance of our LAN service
// (kavilo_eslesme_kosucu: its own home and loopback address; this process has another,
// a pair of its own for each test so that they run side by side with the other LAN
// tests), driven
// through the real dialogs with clicks: a pasted invitation pairs both sides, a refusal
// and a wrong code end in "eslesme_reddedildi" without the server road, a code that is
// not six digits takes the road through a real kavilo-sunucu (and its limit of waiting
// requests), the code shown twice, its expiry on a fake clock
// and after five wrong codes; the QR code read back from a screenshot; the bad pastes;
// the password dialog; the broken-pairing check and the removal of a device.

#define ZX_USE_UTF8
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/satirli_surec.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihazlar_ekrani.h"
#include "ekranlar/cihazlar/cihazlar_kurallari.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "ekranlar/cihazlar/davet_karti.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/qr_gorseli.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kBId = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");

// This process's address and the second instance's, for the running test.
QString kA = QStringLiteral("127.0.0.20"), kB = QStringLiteral("127.0.0.21");
void adresler(int n) {
  kA = QStringLiteral("127.0.0.%1").arg(20 + 2 * n);
  kB = QStringLiteral("127.0.0.%1").arg(21 + 2 * n);
}

// The second instance: set up in its own home, then its LAN service on `kB`; its
// approval dialogs are answered by a scripted click ("--ret": refused).
class IkinciOrnek {
public:
  explicit IkinciOrnek(bool ret = false) {
    QProcess kurulum;
    kurulum.start(QStringLiteral(KAVILO_SENKRON_KOSUCU),
                  {QStringLiteral("kurulum"), QStringLiteral("--ev"), ev_.path(), QStringLiteral("--kimlik"), kBId,
                   QStringLiteral("--ad"), QStringLiteral("B")});
    EXPECT_TRUE(kurulum.waitForFinished(30000));
    EXPECT_EQ(kurulum.exitCode(), 0) << kurulum.readAllStandardError().toStdString();
    QStringList arglar{QStringLiteral("--ev"),    ev_.path(), QStringLiteral("--adres"), kB,
                       QStringLiteral("--kesif"), kA};
    if (ret)
      arglar << QStringLiteral("--ret");
    s_.baslat(QStringLiteral(KAVILO_ESLESME_KOSUCU), arglar);
  }
  void yaz(const QString &komut) { s_.yaz(komut); }
  QString bekle(const QString &desen, int ms = 20000) { return s_.bekle(desen, ms); }
  QString davet() {
    yaz(QStringLiteral("davet"));
    return bekle(QStringLiteral("^DAVET .*$")).mid(6);
  }
  QString cikti() const { return s_.cikti(); }
  QString ev() const { return ev_.path(); }

private:
  QTemporaryDir ev_;
  SatirliSurec s_;
};

// The signalling client of a device signed in to `sunucu` under an account of its own.
std::unique_ptr<InternetEslesmeServisi> girisYapmisIstemci(SinyalSunucusuSureci &sunucu, const QString &ad,
                                                           const QString &id, TercihDeposu &tercihler,
                                                           GizliDepo &gizli) {
  InternetEslesmeServisi::Secenekler s;
  s.birincilUrl = sunucu.url();
  s.caDosyasi = sinyalSertifikasi();
  s.pingAraligiMs = 0;
  s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  auto i = std::make_unique<InternetEslesmeServisi>(ad, id, QStringLiteral("hw-") + id, QString(), QString(),
                                                    QStringLiteral("pc"), tercihler, gizli, s);
  tamamla(i->baslat());
  EXPECT_TRUE(tamamla(i->hesapOlustur(ad.toLower() + QStringLiteral("@ornek.com"),
                                      ad.toLower() + QStringLiteral("_kisi"), QStringLiteral("Parola123"), {}))
                  .ok);
  return i;
}

// This device: settings, the database, the LAN service on `kA` and the signalling
// client (without `sunucu` not connected: what it would send is dropped), the page in
// a window.
struct Sahne {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayar{depo};
  Veritabani vt;
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  std::unique_ptr<InternetEslesmeServisi> internet;
  std::unique_ptr<LanAgServisi> lan;
  QWidget pencere;
  CihazlarSayfasi *sayfa = nullptr;
  std::vector<Abonelik> abonelikler;
  int bekleyisler = 0; // this device waited for the peer's approval
  int bekleyisIptalleri = 0;
  bool sunucuda = false;
  std::vector<Cihaz> acilanlar;

  explicit Sahne(bool lanBaslat = true, SinyalSunucusuSureci *sunucu = nullptr) {
    qputenv("KAVILO_LAN_ADRESI", kA.toLatin1());
    qputenv("KAVILO_KESIF_HEDEFI", kB.toLatin1());
    tamamla(AppL10n::baslat(depo));
    tamamla(depo.metinYaz(QStringLiteral("cihaz_adi"), QStringLiteral("A")));
    ayarlar = &ayar;
    db = &vt;
    sunucuda = sunucu != nullptr;
    if (sunucu)
      internet = girisYapmisIstemci(*sunucu, QStringLiteral("A"), ayar.cihazId(), depo, gizli);
    else
      internet = std::make_unique<InternetEslesmeServisi>(QStringLiteral("A"), ayar.cihazId(), QStringLiteral("hw"),
                                                          QStringLiteral("a"), QStringLiteral("ua"),
                                                          QStringLiteral("pc"), depo, gizli);
    lan = std::make_unique<LanAgServisi>();
    lanAg = lan.get();
    if (lanBaslat) {
      tamamla(lan->baslat(QStringLiteral("A"), ayar.cihazId(), vt, &ayar));
      EXPECT_TRUE(lan->eslesmeSunucusu());
      // The root view's part: this process's user approves every pairing by code.
      abonelikler.push_back(lan->lanEslesmeOnayIstekleri().dinle(
          &pencere, [](const LanEslesmeOnayIstegi &i) { i.yanit->tamamla(true); }));
      abonelikler.push_back(lan->istemciOnayBekliyorlari().dinle(&pencere, [this](const QString &) { ++bekleyisler; }));
      abonelikler.push_back(
          lan->istemciBekleIptalleri().dinle(&pencere, [this](const bool &) { ++bekleyisIptalleri; }));
    }
    auto *v = new QVBoxLayout(&pencere);
    sayfa = new CihazlarSayfasi(
        vt, [this](QWidget *, Cihaz c) { acilanlar.push_back(c); }, &ayar, lan.get(), internet.get(), &pencere);
    v->addWidget(sayfa);
    pencere.resize(720, 640);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  ~Sahne() {
    delete sayfa;
    abonelikler.clear();
    lanAg = nullptr;
    lan.reset();
    if (sunucuda)
      tamamla(internet->durdur());
    internet.reset();
    db = nullptr;
    ayarlar = nullptr;
    qunsetenv("KAVILO_LAN_ADRESI");
    qunsetenv("KAVILO_KESIF_HEDEFI");
  }
  CihazlarEkrani *ekran() const { return sayfa->ekran(); }

  QDialog *dialog(const QString &ad) {
    QDialog *bulunan = nullptr;
    bekleKadar([&] {
      for (QDialog *d : sayfa->findChildren<QDialog *>(ad))
        if (d->isVisible())
          bulunan = d;
      return bulunan != nullptr;
    });
    return bulunan;
  }
  void tikla(QDialog *d, const QString &dugme) {
    ASSERT_TRUE(d);
    auto *b = d->findChild<QPushButton *>(dugme);
    ASSERT_TRUE(b) << dugme.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  QString mesaj() {
    KisaBildirim *k = KisaBildirim::gorunen(&pencere);
    return k ? k->text() : QString();
  }
  // Pastes `metin` and picks the layer (none: stops at the paste).
  void yapistir(const QString &metin, std::optional<QString> katman = QStringLiteral("cihazlar_ailem")) {
    arkaPlandaBaslat(ekran()->davetiKullan(), QStringLiteral("test"));
    tikla(dialog(QStringLiteral("davetYontemi")), QStringLiteral("davet_metni_yapistir_kisa"));
    QDialog *d = dialog(QStringLiteral("davetYapistir"));
    ASSERT_TRUE(d);
    d->findChild<QPlainTextEdit *>(QStringLiteral("davetMetni"))->setPlainText(metin);
    tikla(d, QStringLiteral("devam"));
    if (!katman)
      return;
    QDialog *k = dialog(QStringLiteral("katmanDialogu"));
    tikla(k, *katman);
    tikla(k, QStringLiteral("eslestir"));
  }
  std::optional<Cihaz> satir(const QString &id) { return tamamla(vt.cihazlar().cihazGetir(id)); }
};

// The signalling server's limit of waiting requests from one device.
constexpr int kSunucuBekleyenSiniri = 200;

// One statement run by the sqlite3 program on the server's data file (the server
// writes it in WAL mode, so the two share it); its output.
QString sunucuSql(SinyalSunucusuSureci &sunucu, const QString &sql) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), sunucu.veri(), sql});
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void kaydet(QWidget *w, const QString &ad) {
  const QString dosya =
      QDir(ciktiKlasoru()).filePath(QStringLiteral("%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(w->grab().save(dosya)) << dosya.toStdString();
}

} // namespace

TEST(CihazlarEkraniLan, YapistirilanDavetIkiTaraftaEsler) {
  adresler(0);
  IkinciOrnek b;
  Sahne a;
  const QString davet = b.davet();
  ASSERT_TRUE(davet.contains(QStringLiteral("qr_kod"))) << b.cikti().toStdString();
  a.yapistir(davet);
  ASSERT_FALSE(b.bekle(QStringLiteral("^TAMAM ") + a.ayar.cihazId() + u'$').isEmpty()) << b.cikti().toStdString();
  ASSERT_TRUE(bekleKadar([&] { return a.satir(kBId).has_value() && !a.ekran()->mesgul(); }));
  const Cihaz bizde = *a.satir(kBId);
  EXPECT_EQ(bizde.katman, 1);
  EXPECT_EQ(bizde.sonIp, kB);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(bizde.guvenToken).hasMatch());
  b.yaz(QStringLiteral("satir ") + a.ayar.cihazId());
  EXPECT_EQ(b.bekle(QStringLiteral("^SATIR .*$")), QStringLiteral("SATIR 1 ") + bizde.guvenToken);
  // The page lists it as paired; nothing went the server road.
  ASSERT_TRUE(bekleKadar([&] { return !a.sayfa->liste().eslesmisler.empty(); }));
  EXPECT_EQ(a.sayfa->liste().eslesmisler.front().cihazId, kBId);
  EXPECT_EQ(a.bekleyisler, 1);
  kaydet(&a.pencere, QStringLiteral("cihazlar_sayfasi_eslesmis"));
}

TEST(CihazlarEkraniLan, RetVeYanlisKodSunucuyaGitmez) {
  adresler(1);
  struct Durum {
    bool ret;
    bool yanlisKod;
    int bekleyis;
  } tablo[] = {{true, false, 1}, {false, true, 0}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ret ? "ret" : "yanlış kod");
    IkinciOrnek b(d.ret);
    Sahne a;
    QString davet = b.davet();
    if (d.yanlisKod) {
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"qr_kod\":\"(\\d{6})\"")).match(davet);
      ASSERT_TRUE(m.hasMatch());
      const QString yanlis = m.captured(1) == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
      davet.replace(m.captured(1), yanlis);
    }
    a.yapistir(davet);
    ASSERT_TRUE(bekleKadar([&] { return a.mesaj() == AppL10n::t(QStringLiteral("eslesme_reddedildi")); }, 20000));
    EXPECT_FALSE(a.ekran()->mesgul());
    EXPECT_FALSE(a.satir(kBId));
    EXPECT_EQ(a.bekleyisler, d.bekleyis);
  }
}

// Codes that are not six ASCII digits: the LAN client refuses them, so the request goes
// through the real server to the inviting device (its own signalling client under B's
// id), once and without a password digest, and B's LAN side hears nothing. With as many
// waiting requests as the server allows (put in its data file with sqlite3) the server
// answers "limit": the page says so, the wait for the peer ends and nothing stays pending.
TEST(CihazlarEkraniLan, BicimsizKodSunucuYolunaDuser) {
  adresler(2);
  SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  IkinciOrnek b;
  Sahne a(true, &sunucu);
  ASSERT_TRUE(a.internet->bagli());
  // B's own signalling client: the inviting device signed in to the same server.
  struct SunucudakiB {
    QTemporaryDir ev;
    TercihDeposu tercih{ev.filePath(QStringLiteral("tercihler.json"))};
    GizliDepo gizli{QStringLiteral("kavilo-test"), ev.filePath(QStringLiteral("gizli.json"))};
    std::unique_ptr<InternetEslesmeServisi> istemci;
    ~SunucudakiB() {
      if (istemci)
        tamamla(istemci->durdur());
    }
  } bS;
  bS.istemci = girisYapmisIstemci(sunucu, QStringLiteral("B"), kBId, bS.tercih, bS.gizli);
  InternetEslesmeServisi *bSunucuda = bS.istemci.get();
  ASSERT_TRUE(bSunucuda->bagli());
  std::vector<GelenEslesmeIstegi> gelenler;
  QObject baglam;
  Abonelik ab = bSunucuda->gelenIstekler().dinle(&baglam, [&](const GelenEslesmeIstegi &g) { gelenler.push_back(g); });
  const QString aId = a.ayar.cihazId();
  ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Za-z-]+$")).match(aId).hasMatch());
  const auto bekleyenSayisi = [&] {
    return sunucuSql(sunucu, QStringLiteral("SELECT count(*) FROM istekler WHERE gonderen = '%1';").arg(aId)).toInt();
  };
  const QString limit = AppL10n::t(QStringLiteral("cihazlar_limit_doldu"));

  struct Durum {
    QString kod;
    bool dolu; // the server already holds the most waiting requests it takes from this device
  } tablo[] = {{QStringLiteral("48291"), false},
               {QStringLiteral("４８２９１３"), false},
               {QStringLiteral("48291a"), false},
               {QStringLiteral("48291"), true}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.kod.toStdString() + (d.dolu ? " (dolu)" : ""));
    if (d.dolu) {
      sunucuSql(sunucu, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO istekler (eslesme_id, gonderen, hedef, kategori, zaman_ms) "
                                       "SELECT 'dolu' || i, '%2', 'hedef' || i, 'arkadas', %3 FROM n;")
                            .arg(kSunucuBekleyenSiniri)
                            .arg(aId)
                            .arg(QDateTime::currentMSecsSinceEpoch()));
      ASSERT_EQ(bekleyenSayisi(), kSunucuBekleyenSiniri);
    }
    QString davet = b.davet();
    davet.replace(QRegularExpression(QStringLiteral("\"qr_kod\":\"\\d{6}\"")),
                  QStringLiteral("\"qr_kod\":\"") + d.kod + u'"');
    const std::size_t once = gelenler.size();
    const int bekleyis = a.bekleyisler, iptal = a.bekleyisIptalleri;
    a.yapistir(davet);
    // The server road: this device waits for the peer's answer there.
    ASSERT_TRUE(bekleKadar([&] { return a.bekleyisler == bekleyis + 1 && !a.ekran()->mesgul(); }));
    if (!d.dolu) {
      ASSERT_TRUE(bekleKadar([&] { return gelenler.size() == once + 1; }));
      EXPECT_EQ(gelenler.back().gonderenCihazId, aId);
      EXPECT_EQ(gelenler.back().kategori, QStringLiteral("aile"));
      EXPECT_TRUE(gelenler.back().sifreOzet.isEmpty());
      olaylariIsle(500);
      EXPECT_EQ(gelenler.size(), once + 1);
      EXPECT_EQ(a.bekleyisIptalleri, iptal);
      EXPECT_NE(a.mesaj(), limit);
      // Withdrawn before the next paste: the server keeps one request per pair.
      a.internet->eslesmeIptal(kBId);
      ASSERT_TRUE(bekleKadar([&] { return bekleyenSayisi() == 0; }));
    } else {
      ASSERT_TRUE(bekleKadar([&] { return a.mesaj() == limit; }));
      EXPECT_EQ(a.bekleyisIptalleri, iptal + 1);
      olaylariIsle(500);
      EXPECT_EQ(gelenler.size(), once);
      EXPECT_EQ(bekleyenSayisi(), kSunucuBekleyenSiniri);
      // The refused request is not listed as waiting.
      QStringList bekleyenler;
      for (const BekleyenEslesme &e : a.internet->bekleyenEslesmeler().deger())
        bekleyenler << e.hedef;
      EXPECT_FALSE(bekleyenler.contains(kBId)) << bekleyenler.join(u' ').toStdString();
    }
    EXPECT_FALSE(a.satir(kBId));
  }
  EXPECT_FALSE(b.cikti().contains(QStringLiteral("DIYALOG")));
  EXPECT_FALSE(b.cikti().contains(QStringLiteral("TAMAM")));
}

TEST(CihazlarEkraniLan, GosterilenKodIkiKezVeQrOkunur) {
  adresler(3);
  IkinciOrnek b;
  Sahne a;
  arkaPlandaBaslat(a.ekran()->davetimiGoster(), QStringLiteral("test"));
  ASSERT_TRUE(bekleKadar([&] { return a.ekran()->kodEkrani() && a.ekran()->kodEkrani()->isVisible(); }));
  DavetKoduEkrani *e = a.ekran()->kodEkrani();
  ASSERT_TRUE(e->davet().kod);
  const QString ilk = *e->davet().kod;
  // The page's own card shows the same invitation; B found on the network takes the
  // section's empty line away.
  ASSERT_TRUE(a.sayfa->davetKarti()->davet().has_value());
  EXPECT_EQ(a.sayfa->davetKarti()->davet()->kod, ilk);
  ASSERT_TRUE(bekleKadar([&] { return !a.ekran()->kesifler().isEmpty(); }, 15000));
  auto *agBos = a.sayfa->findChild<QWidget *>(QStringLiteral("cihazlar_ag_bos"));
  ASSERT_NE(agBos, nullptr);
  EXPECT_TRUE(bekleKadar([&] { return !agBos->isVisible(); }, 3000));
  auto *kod = e->findChild<QLabel *>(QStringLiteral("kod"));
  EXPECT_EQ(kod->accessibleName(), DavetKoduEkrani::kodMetni(ilk));
  EXPECT_EQ(kod->text().size(), 7);
  // The QR code in the screenshot reads back as the invitation text.
  const QImage resim = e->qr()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
  const ZXing::Result r = ZXing::ReadBarcode(
      {resim.constBits(), resim.width(), resim.height(), ZXing::ImageFormat::Lum, int(resim.bytesPerLine())});
  ASSERT_TRUE(r.isValid());
  EXPECT_EQ(QString::fromStdString(r.text()), e->davet().metin);
  kaydet(e, QStringLiteral("davet_kodu_ekrani"));
  // A second request raises the open one.
  arkaPlandaBaslat(a.ekran()->davetimiGoster(), QStringLiteral("test"));
  olaylariIsle(100);
  EXPECT_EQ(a.sayfa->findChildren<DavetKoduEkrani *>().size(), 1);
  a.tikla(e, QStringLiteral("kapat"));
  ASSERT_TRUE(bekleKadar([&] { return !a.ekran()->kodEkrani(); }));

  // "Kopyala" puts the invitation on the clipboard and closes the screen; the page's card
  // still shows that code, and the pairing server still holds it.
  arkaPlandaBaslat(a.ekran()->davetimiGoster(), QStringLiteral("test"));
  ASSERT_TRUE(bekleKadar([&] { return a.ekran()->kodEkrani() && a.ekran()->kodEkrani()->isVisible(); }));
  const DavetKoduEkrani::Davet kopyalanan = a.ekran()->kodEkrani()->davet();
  ASSERT_TRUE(kopyalanan.kod);
  QGuiApplication::clipboard()->clear();
  a.tikla(a.ekran()->kodEkrani(), QStringLiteral("kopyala"));
  ASSERT_TRUE(bekleKadar([&] { return !a.ekran()->kodEkrani(); }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kopyalanan.metin);
  EXPECT_EQ(a.sayfa->davetKarti()->davet()->kod, kopyalanan.kod);
  EXPECT_TRUE(a.ekran()->kodGecerli());

  arkaPlandaBaslat(a.ekran()->davetimiGoster(), QStringLiteral("test"));
  ASSERT_TRUE(bekleKadar([&] { return a.ekran()->kodEkrani() && a.ekran()->kodEkrani()->isVisible(); }));
  ASSERT_TRUE(a.ekran()->kodEkrani()->davet().kod);
  const QString ikinci = *a.ekran()->kodEkrani()->davet().kod;
  b.yaz(QStringLiteral("esles ") + kA + u' ' + ilk + QStringLiteral(" 2"));
  EXPECT_TRUE(b.bekle(QStringLiteral("^SONUC .*$")).startsWith(QStringLiteral("SONUC 0")));
  b.yaz(QStringLiteral("esles ") + kA + u' ' + ikinci + QStringLiteral(" 2"));
  EXPECT_EQ(b.bekle(QStringLiteral("^SONUC .*$")), QStringLiteral("SONUC 1"));
  // The completed pairing closes the code screen.
  ASSERT_TRUE(bekleKadar([&] { return !a.ekran()->kodEkrani(); }));
  ASSERT_TRUE(bekleKadar([&] { return a.satir(kBId).has_value(); }));
  EXPECT_EQ(a.satir(kBId)->katman, 2);
}

TEST(CihazlarEkraniLan, KodSuresiVeBesYanlisKod) {
  adresler(4);
  IkinciOrnek b;
  Sahne a;
  {
    SahteSaat sahte(QDateTime::currentMSecsSinceEpoch());
    SaatKapsami kapsam(sahte);
    arkaPlandaBaslat(a.ekran()->davetimiGoster(), QStringLiteral("test"));
    ASSERT_TRUE(bekleKadar([&] { return a.ekran()->kodEkrani() && a.ekran()->kodEkrani()->isVisible(); }));
    DavetKoduEkrani *e = a.ekran()->kodEkrani();
    ASSERT_TRUE(e->davet().kod);
    const QString eski = *e->davet().kod;
    auto *yeni = e->findChild<QPushButton *>(QStringLiteral("yeniKod"));
    sahte.ilerlet(119'000);
    EXPECT_FALSE(e->suresiDoldu());
    EXPECT_FALSE(yeni->isVisible());
    sahte.ilerlet(1'000);
    EXPECT_TRUE(e->suresiDoldu());
    EXPECT_TRUE(e->qr()->soluk());
    EXPECT_TRUE(yeni->isVisible());
    kaydet(e, QStringLiteral("davet_kodu_doldu"));
    b.yaz(QStringLiteral("esles ") + kA + u' ' + eski + QStringLiteral(" 2"));
    EXPECT_TRUE(b.bekle(QStringLiteral("^SONUC .*$")).startsWith(QStringLiteral("SONUC 0")));
    QTest::mouseClick(yeni, Qt::LeftButton);
    ASSERT_TRUE(bekleKadar([&] { return !e->suresiDoldu(); }));
    EXPECT_NE(*e->davet().kod, eski);
    EXPECT_FALSE(e->qr()->soluk());
    a.tikla(e, QStringLiteral("kapat"));
    ASSERT_TRUE(bekleKadar([&] { return !a.ekran()->kodEkrani(); }));
  }
  // Five wrong codes void the code: the screen offers a new one.
  arkaPlandaBaslat(a.ekran()->davetimiGoster(), QStringLiteral("test"));
  ASSERT_TRUE(bekleKadar([&] { return a.ekran()->kodEkrani() && a.ekran()->kodEkrani()->isVisible(); }));
  DavetKoduEkrani *e = a.ekran()->kodEkrani();
  ASSERT_TRUE(e->davet().kod);
  const QString yanlis = *e->davet().kod == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
  for (int i = 0; i < LanEslesmeSunucusu::kEnFazlaHata; ++i) {
    b.yaz(QStringLiteral("esles ") + kA + u' ' + yanlis + QStringLiteral(" 2"));
    EXPECT_TRUE(b.bekle(QStringLiteral("^SONUC .*$")).startsWith(QStringLiteral("SONUC 0")));
  }
  EXPECT_TRUE(bekleKadar([&] { return e->suresiDoldu(); }, 3000));
}

TEST(CihazlarEkrani, BozukYapistirmalarHicbirSeyGondermez) {
  Sahne a(false);
  struct Durum {
    QString metin;
    const char *mesaj;
  } tablo[] = {
      {QStringLiteral("merhaba"), "davet_gecersiz"},
      {QStringLiteral(R"({"tip":"kavilo_davet_v1","cihazId":"x"})"), "davet_gecersiz"},
      {QStringLiteral(R"({"tip":"kavilo_davet_v2"})"), "davet_gecersiz"},
      {QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":")") + a.ayar.cihazId() + QStringLiteral("\"}"),
       "davet_kendi"},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.mesaj);
    a.yapistir(d.metin, std::nullopt);
    ASSERT_TRUE(bekleKadar([&] { return a.mesaj() == AppL10n::t(QString::fromLatin1(d.mesaj)); }));
    olaylariIsle(50);
    EXPECT_FALSE(a.sayfa->findChild<QDialog *>(QStringLiteral("katmanDialogu")));
    EXPECT_FALSE(a.ekran()->mesgul());
    KisaBildirim::gorunen(&a.pencere)->deleteLater();
    olaylariIsle(20);
  }
  // The page closed during the layer dialog: a silent stop.
  a.yapistir(QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":"c1"})"), std::nullopt);
  ASSERT_TRUE(a.dialog(QStringLiteral("katmanDialogu")));
  delete a.sayfa;
  a.sayfa = nullptr;
  olaylariIsle(50);
  EXPECT_EQ(a.bekleyisler, 0);
  a.sayfa = new CihazlarSayfasi(a.vt, {}, &a.ayar, a.lan.get(), a.internet.get(), &a.pencere);
}

TEST(CihazlarEkrani, EslesmeSifresiDialogu) {
  Sahne a(false);
  struct Durum {
    QString metin;
    bool acik;
    std::optional<QString> sonuc;
  } tablo[] = {{QStringLiteral("    "), false, {}},
               {QStringLiteral("  abc "), false, {}},
               {QStringLiteral("abcd "), true, QStringLiteral("abcd")}};
  for (const Durum &d : tablo) {
    std::optional<std::optional<QString>> sonuc;
    arkaPlandaBaslat(
        [](QWidget *b, std::optional<std::optional<QString>> &s) -> QCoro::Task<void> {
          s = co_await eslesmeSifresiSor(b);
        }(a.ekran(), sonuc),
        QStringLiteral("test"));
    QDialog *dlg = a.dialog(QStringLiteral("eslesmeSifresiDialogu"));
    ASSERT_TRUE(dlg);
    auto *alan = dlg->findChild<QLineEdit *>(QStringLiteral("sifre"));
    EXPECT_EQ(alan->echoMode(), QLineEdit::Password);
    QTest::keyClicks(alan, d.metin);
    auto *gonder = dlg->findChild<QPushButton *>(QStringLiteral("gonder"));
    EXPECT_EQ(gonder->isEnabled(), d.acik) << d.metin.toStdString();
    a.tikla(dlg, d.acik ? QStringLiteral("gonder") : QStringLiteral("vazgec"));
    ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }));
    EXPECT_EQ(*sonuc, d.sonuc);
  }
}

TEST(CihazlarEkrani, KopukEslesmeKontroluVeKaldirma) {
  Sahne a(false);
  tamamla(a.ayar.sifreYaz(QStringLiteral("Uygulama1!")));
  auto ekle = [&](const QString &id) {
    CihazlarCompanion c = CihazlarCompanion::insert(id, QStringLiteral("Ofis"));
    c.guvenToken = QString(64, u'a');
    c.eslesmeKoptu = true;
    tamamla(a.vt.cihazlar().cihazKaydet(c));
  };
  ekle(QStringLiteral("k1"));
  // Still paired on the peer: the message, no dialog.
  KoptuBaglantilari b;
  std::optional<bool> cevap = true;
  b.durumSorgula = [&cevap](QString) -> QCoro::Task<std::optional<bool>> { co_return cevap; };
  tamamla(eslesmeKoptuKontrolEtVeUyar(*a.satir(QStringLiteral("k1")), a.ekran(), b));
  EXPECT_EQ(a.mesaj(), QStringLiteral("Ofis ile eşleşme otomatik onarıldı."));
  EXPECT_FALSE(a.sayfa->findChild<QDialog *>(QStringLiteral("tekrarEslesmeUyarisi")));

  // Gone: the warning; "Kapat" and a wrong password change nothing.
  struct Durum {
    QString dugme;
    QString sifre;
    bool kalir;
  } tablo[] = {{QStringLiteral("kapat"), {}, true},
               {QStringLiteral("kaldir"), QStringLiteral("yanlis"), true},
               {QStringLiteral("kaldir"), QStringLiteral("Uygulama1!"), false}};
  cevap = std::nullopt;
  // Its items with a remote thumbnail, its sync settings and its photo.
  const QString thumb = QDir(klasorler::destek()).filePath(QStringLiteral("thumbs/uzak/u1.jpg"));
  QDir().mkpath(QFileInfo(thumb).path());
  {
    QFile f(thumb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpg");
  }
  OgelerCompanion o =
      OgelerCompanion::insert(QStringLiteral("u1"), QStringLiteral("/foto"), QStringLiteral("a.jpg"),
                              QStringLiteral("resim"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
  o.cihazId = QStringLiteral("k1");
  o.thumbnailYolu = thumb;
  tamamla(a.vt.ogeler().ogeKaydet(o));
  tamamla(a.vt.cihazlar().senkronAyariKaydet(SenkronAyarlariCompanion::insert(QStringLiteral("k1"))));
  const std::optional<QString> foto = ProfilFotoServisi::ornek.uzakYolu(QStringLiteral("k1"));
  ASSERT_TRUE(foto);
  QDir().mkpath(QFileInfo(*foto).path());
  {
    QFile f(*foto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpg");
  }
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.dugme.toStdString() + " " + d.sifre.toStdString());
    bool bitti = false;
    arkaPlandaBaslat(
        [](Cihaz c, QWidget *w, KoptuBaglantilari k, bool &son) -> QCoro::Task<void> {
          co_await eslesmeKoptuKontrolEtVeUyar(c, w, k);
          son = true;
        }(*a.satir(QStringLiteral("k1")), a.ekran(), b, bitti),
        QStringLiteral("test"));
    QDialog *uyari = a.dialog(QStringLiteral("tekrarEslesmeUyarisi"));
    ASSERT_TRUE(uyari);
    EXPECT_EQ(uyari->findChild<QLabel *>(QStringLiteral("metin"))->text(),
              QStringLiteral("Ofis ile eşleşme karşı cihazdan kaldırıldı. Bu cihazla senkron durdu."));
    a.tikla(uyari, d.dugme);
    if (!d.sifre.isEmpty()) {
      QDialog *s = a.dialog(QStringLiteral("uygulamaSifresiDialogu"));
      ASSERT_TRUE(s);
      s->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(d.sifre);
      a.tikla(s, QStringLiteral("onay"));
      if (d.kalir) {
        // A wrong password keeps the dialog open with its error; cancelling ends it.
        auto *hata = s->findChild<QLabel *>(QStringLiteral("hata"));
        ASSERT_TRUE(bekleKadar([&] { return hata->isVisible(); }));
        EXPECT_EQ(hata->text(), QStringLiteral("Şifre yanlış"));
        EXPECT_TRUE(s->isVisible());
        a.tikla(s, QStringLiteral("iptal"));
      }
    }
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));
    EXPECT_EQ(a.satir(QStringLiteral("k1")).has_value(), d.kalir);
    EXPECT_EQ(KendiCihazlarOtoEslesme::cikarildiMi(a.depo, QStringLiteral("k1")), !d.kalir);
    EXPECT_EQ(QFile::exists(thumb), d.kalir);
    EXPECT_EQ(QFile::exists(*foto), d.kalir);
    EXPECT_EQ(tamamla(a.vt.ogeler().ogeGetir(QStringLiteral("u1"))).has_value(), d.kalir);
    EXPECT_EQ(tamamla(a.vt.cihazlar().senkronAyarlariGetir()).empty(), !d.kalir);
  }
}
