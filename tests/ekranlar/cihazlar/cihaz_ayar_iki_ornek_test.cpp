// The device settings saves against a second real instance (kavilo_eslesme_kosucu: the
// program's LAN service and the root view's pairing dialogs, its own home and loopback
// address, every approval answered by a scripted click); this process runs the pages and
// its own LAN service on another address, a pair of addresses per test of its own so
// that they run beside the other LAN tests:
// - the wizard as own device: "Kamera" on, two-way, finish: B's "Kamera" turns two-way,
//   its "Müzik" (left off) none, nothing auto-accepted; then the quiet backup;
// - the page as own device: a chosen direction with backup on reaches B as a direction
//   notice (B's setting of that folder mirrored, the folder on B's list of accepted
//   backups, the log line), a folder switched on with its direction never touched gets
//   no notice, and the peer-folder card changes B's own setting at once;
// - friend → family: the save stores no layer; B gets a layer request, approves it, and
//   both rows then read family; the family trigger reaches B in the same save.

#include "cekirdek/gorev.h"
#include "destek/satirli_surec.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi_sayfalari.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

const QString kBiz = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");
const QString kEs = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");
const QString kToken(64, u'7');

QString kosucu(const QStringList &arglar) {
  QProcess p;
  p.start(QStringLiteral(KAVILO_SENKRON_KOSUCU), arglar);
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString dosyaBul(const QString &ev, const QString &ad) {
  QDirIterator it(ev, {ad}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

// B's rows through the sqlite3 shell.
QString bSql(const QString &ev, const QString &sql) {
  const QString dosya = dosyaBul(ev, QStringLiteral("kavilo.sqlite"));
  if (dosya.isEmpty())
    return QStringLiteral("(veritabanı yok)");
  QProcess p;
  // B writes its database while it runs: wait for its lock rather than fail the statement.
  p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), dosya, sql});
  EXPECT_TRUE(p.waitForFinished(20000));
  const QByteArray hata = p.readAllStandardError();
  EXPECT_TRUE(hata.isEmpty()) << hata.constData();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// B's list of folders whose backups from this device it accepts, read from its
// preferences file as written; none when the key is absent.
std::optional<QStringList> kabulListesi(const QString &ev) {
  QFile f(dosyaBul(ev, QStringLiteral("tercihler.json")));
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QJsonObject degerler = QJsonDocument::fromJson(f.readAll()).object().value(u"degerler").toObject();
  const QJsonValue d = degerler.value(QStringLiteral("gelen_yedek_kabul_") + kBiz);
  if (!d.isObject())
    return std::nullopt;
  QStringList l;
  for (const QJsonValue &v : d.toObject().value(u"l").toArray())
    l << v.toString();
  return l;
}

// The second instance B: set up in its own home with the folders "Kamera" and "Müzik"
// and this device's row (layer `katman`, address `aAdresi`), then its LAN service on
// `bAdresi`, beaconing to `aAdresi`.
class IkinciOrnek {
public:
  IkinciOrnek(const QString &bAdresi, const QString &aAdresi, qint64 katman) {
    const QString kamera = QDir(kok_.path()).filePath(QStringLiteral("Kamera"));
    const QString muzik = QDir(kok_.path()).filePath(QStringLiteral("Müzik"));
    QDir().mkpath(kamera);
    QDir().mkpath(muzik);
    kosucu({QStringLiteral("kurulum"), QStringLiteral("--ev"), ev_.path(), QStringLiteral("--kimlik"), kEs,
            QStringLiteral("--ad"), QStringLiteral("Eş"), QStringLiteral("--klasor"), kamera,
            QStringLiteral("--klasor"), muzik});
    kosucu({QStringLiteral("hazirla"), QStringLiteral("--ev"), ev_.path(), QStringLiteral("--cihaz"), kBiz,
            QStringLiteral("--token"), kToken, QStringLiteral("--katman"), QString::number(katman),
            QStringLiteral("--ad"), QStringLiteral("Biz"), QStringLiteral("--izin"), QStringLiteral("tumu"),
            QStringLiteral("--ip"), aAdresi});
    s_.baslat(QStringLiteral(KAVILO_ESLESME_KOSUCU), {QStringLiteral("--ev"), ev_.path(), QStringLiteral("--adres"),
                                                      bAdresi, QStringLiteral("--kesif"), aAdresi});
  }
  void yaz(const QString &komut) { s_.yaz(komut); }
  QString bekle(const QString &desen, int ms = 20000) { return s_.bekle(desen, ms); }
  // True once B lists this device as on the LAN.
  bool bizLandayiz() {
    return bekleKadar(
        [&] {
          yaz(QStringLiteral("landa ") + kBiz);
          return bekle(QStringLiteral("^LANDA [01]$"), 5000) == QStringLiteral("LANDA 1");
        },
        40000);
  }
  // B's setting for this device of its folder `ad`: "senkron_turu|otomatik_yedek".
  QString sql(const QString &komut) { return bSql(ev_.path(), komut); }
  QString ayar(const QString &ad) {
    return bSql(ev_.path(), QStringLiteral("SELECT s.senkron_turu, s.otomatik_yedek FROM senkron_ayarlari s JOIN "
                                           "klasorler k ON k.id = s.klasor_id WHERE s.cihaz_id = '%1' AND "
                                           "k.yol LIKE '%/%2' ORDER BY s.id LIMIT 1")
                                .arg(kBiz, ad));
  }
  QString cikti() const { return s_.cikti(); }
  QString gunluk() const { return s_.gunluk(); }
  QString ev() const { return ev_.path(); }

private:
  QTemporaryDir ev_, kok_;
  SatirliSurec s_;
};

// This device A: its preferences (id `kBiz`), database with "Kamera" and "Müzik" and
// B's row, its LAN service on `aAdresi` beaconing to `bAdresi`, and a window for the
// page.
struct BuCihaz {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  std::unique_ptr<AyarlarServisi> ayar;
  Veritabani vt;
  std::unique_ptr<LanAgServisi> lan;
  QWidget pencere;
  qint64 kamera = 0, muzik = 0;
  int yedekAkislari = 0, sessizYedekler = 0;

  BuCihaz(const QString &aAdresi, const QString &bAdresi, qint64 katman) {
    qputenv("KAVILO_LAN_ADRESI", aAdresi.toLatin1());
    qputenv("KAVILO_KESIF_HEDEFI", bAdresi.toLatin1());
    tamamla(depo.metinYaz(QStringLiteral("cihaz_id"), kBiz));
    tamamla(depo.metinYaz(QStringLiteral("cihaz_adi"), QStringLiteral("Biz")));
    tamamla(AppL10n::baslat(depo));
    ayar = std::make_unique<AyarlarServisi>(depo);
    ayarlar = ayar.get();
    db = &vt;
    for (const char *ad : {"Kamera", "Müzik"})
      tamamla(vt.klasorler().klasorEkle(KlasorlerCompanion::insert(ev.yol() + u'/' + QString::fromUtf8(ad))));
    for (const Klasor &k : tamamla(vt.klasorler().aktifKlasorler()))
      (k.yol.endsWith(QStringLiteral("Kamera")) ? kamera : muzik) = k.id;
    auto c = CihazlarCompanion::insert(kEs, QStringLiteral("Eş"));
    c.katman = katman;
    c.guvenToken = kToken;
    tamamla(vt.cihazlar().cihazKaydet(c));
    tamamla(vt.cihazlar().cihazSonIpGuncelle(kEs, bAdresi));
    lan = std::make_unique<LanAgServisi>();
    lanAg = lan.get();
    tamamla(lan->baslat(QStringLiteral("Biz"), kBiz, vt, ayar.get()));
    EXPECT_TRUE(lan->eslesmeSunucusu());
    // What follows an own-device save is the manual backup flow: counted, not run.
    CihazSenkronAyarlari::yedekAkisiAyarla([this](Cihaz, QPointer<QObject>, Veritabani &, bool) -> QCoro::Task<void> {
      ++yedekAkislari;
      co_return;
    });
    EslesmeSihirbazi::yedekAkisiAyarla([this](Cihaz, QPointer<QObject>, Veritabani &) -> QCoro::Task<void> {
      ++sessizYedekler;
      co_return;
    });
    pencere.resize(600, 900);
    pencere.show();
  }
  ~BuCihaz() {
    CihazSenkronAyarlari::yedekAkisiAyarla({});
    EslesmeSihirbazi::yedekAkisiAyarla({});
    lanAg = nullptr;
    lan.reset();
    // The LAN requests that ended with the peer (its pull of this index, this device's
    // pull of its) finish their last database reads before the database goes.
    olaylariIsle(500);
    db = nullptr;
    ayarlar = nullptr;
    qunsetenv("KAVILO_LAN_ADRESI");
    qunsetenv("KAVILO_KESIF_HEDEFI");
  }
  Cihaz satir() { return *tamamla(vt.cihazlar().cihazGetir(kEs)); }
  CihazSenkronAyarlari *sayfa() {
    auto *s = new CihazSenkronAyarlari(vt, satir(), kBiz, QStringLiteral("Biz"), &pencere);
    s->resize(pencere.size());
    s->show();
    EXPECT_TRUE(bekleKadar([s] { return s->yuklendi(); }));
    olaylariIsle(50);
    return s;
  }
  std::optional<SenkronAyari> ayari(qint64 klasorId) {
    const auto l = tamamla(vt.cihazlar().senkronAyarlariGetir({.cihazId = kEs, .klasorId = klasorId}));
    return l.empty() ? std::nullopt : std::optional<SenkronAyari>(l.front());
  }
};

QWidget *kart(QWidget *s, const QString &ad) { return s->findChild<QWidget *>(ad); }

// The peer-folder card whose name reads `ad`.
QWidget *karsiKart(QWidget *s, const QString &ad) {
  for (QWidget *k : s->findChildren<QWidget *>(QStringLiteral("karsi_karti")))
    if (auto *l = k->findChild<QLabel *>(QStringLiteral("karsi_ad")); l && l->text() == ad)
      return k;
  return nullptr;
}

} // namespace

TEST(CihazAyarIkinciOrnek, SihirbazKendiCihaz) {
  const QString aAdresi = QStringLiteral("127.0.0.78"), bAdresi = QStringLiteral("127.0.0.79");
  // A first: B, made last, stops first, so that no request of it is in flight while A's
  // services and database go.
  BuCihaz a(aAdresi, bAdresi, 0);
  IkinciOrnek b(bAdresi, aAdresi, 0);
  // B's "Kamera" starts one-way, so that the notice shows.
  b.sql(QStringLiteral("UPDATE senkron_ayarlari SET senkron_turu = 'sadece_gelen' WHERE cihaz_id = '%1'").arg(kBiz));
  ASSERT_EQ(b.ayar(QStringLiteral("Kamera")), QStringLiteral("sadece_gelen|0"));
  // Opened as the devices screens open it, so that a saved wizard runs its follow-up.
  bool bitti = false;
  arkaPlandaBaslat(
      [](BuCihaz &a, bool &son) -> QCoro::Task<void> {
        co_await EslesmeSihirbazi::goster(QStringLiteral("Biz"), kBiz, a.satir(), &a.pencere, a.vt);
        son = true;
      }(a, bitti),
      QStringLiteral("test"));
  QPointer<EslesmeSihirbazi> s;
  ASSERT_TRUE(bekleKadar([&] { return (s = a.pencere.findChild<EslesmeSihirbazi *>()) && s->isVisible(); }));
  auto *p = s->findChild<SihirbazSayfalari *>();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(bekleKadar([&] { return s->veri().yuklendi && p->sagDugme()->isVisible(); }, 20000));
  QWidget *kamera = s->findChild<QWidget *>(QStringLiteral("kendi_klasor_%1").arg(a.kamera));
  ASSERT_NE(kamera, nullptr);
  kamera->findChild<QCheckBox *>(QStringLiteral("yedek"))->click();
  // The card is rebuilt with the direction choice, two-way chosen.
  ASSERT_TRUE(bekleKadar([&] {
    QWidget *k = s->findChild<QWidget *>(QStringLiteral("kendi_klasor_%1").arg(a.kamera));
    auto *cift = k ? k->findChild<QPushButton *>(QStringLiteral("yon_0")) : nullptr;
    return cift && cift->isChecked();
  }));
  s->findChild<QWidget *>(QStringLiteral("kendi_klasor_%1").arg(a.kamera))
      ->findChild<QPushButton *>(QStringLiteral("yon_0"))
      ->click();
  // To the summary, then finish.
  p->sagDugme()->click();
  ASSERT_TRUE(bekleKadar([&] { return p->adim() + 1 == int(p->adimlar().size()); }));
  p->sagDugme()->click();
  // Saved and closed; the follow-up ran.
  ASSERT_TRUE(bekleKadar([&] { return bitti; }, 20000));
  EXPECT_EQ(a.sessizYedekler, 1);

  EXPECT_TRUE(bekleKadar([&] { return b.ayar(QStringLiteral("Kamera")) == QStringLiteral("cift_yonlu|0"); }, 30000))
      << b.ayar(QStringLiteral("Kamera")).toStdString() << "\n"
      << b.gunluk().toStdString();
  // The folder left off is announced as not shared.
  EXPECT_TRUE(bekleKadar([&] { return b.ayar(QStringLiteral("Müzik")) == QStringLiteral("hicbiri|0"); }, 30000))
      << b.ayar(QStringLiteral("Müzik")).toStdString();
  EXPECT_TRUE(bekleKadar([&] {
    return b.gunluk().contains(
        QStringLiteral("Biz → \"Kamera\" yönü cift_yonlu bildirildi, yerelde cift_yonlu olarak uygulandı"));
  })) << b.gunluk().toStdString();
  // The wizard's notices carry no auto-accept: B's list of accepted backups stays as it was.
  EXPECT_EQ(kabulListesi(b.ev()), std::nullopt);
  // A's rows.
  EXPECT_EQ(a.ayari(a.kamera)->senkronTuru, QStringLiteral("cift_yonlu"));
  EXPECT_TRUE(a.ayari(a.kamera)->otomatikYedek);
  EXPECT_EQ(a.ayari(a.muzik)->senkronTuru, QStringLiteral("hicbiri"));
}

TEST(CihazAyarIkinciOrnek, KendiCihazKaydiVeKarsiKlasor) {
  const QString aAdresi = QStringLiteral("127.0.0.74"), bAdresi = QStringLiteral("127.0.0.75");
  // A first: B, made last, stops first, so that no request of it is in flight while A's
  // services and database go.
  BuCihaz a(aAdresi, bAdresi, 0);
  IkinciOrnek b(bAdresi, aAdresi, 0);
  const QString kameraOnce = b.ayar(QStringLiteral("Kamera"));
  const QString muzikOnce = b.ayar(QStringLiteral("Müzik"));
  ASSERT_EQ(kameraOnce, QStringLiteral("cift_yonlu|0")) << b.gunluk().toStdString();

  CihazSenkronAyarlari *s = a.sayfa();
  // "Kamera": backup on and a direction chosen; "Müzik": backup on, direction untouched.
  kart(s, QStringLiteral("klasor_karti_%1").arg(a.kamera))
      ->findChild<QCheckBox *>(QStringLiteral("otomatik_yedek"))
      ->click();
  ASSERT_TRUE(bekleKadar([&] {
    QWidget *k = kart(s, QStringLiteral("klasor_karti_%1").arg(a.kamera));
    return k && k->findChild<QComboBox *>(QStringLiteral("yon_secici"));
  }));
  auto *yon =
      kart(s, QStringLiteral("klasor_karti_%1").arg(a.kamera))->findChild<QComboBox *>(QStringLiteral("yon_secici"));
  const int giden = yon->findData(kod(SenkronTuru::sadeceGiden));
  ASSERT_GE(giden, 0);
  yon->setCurrentIndex(giden);
  emit yon->activated(giden);
  kart(s, QStringLiteral("klasor_karti_%1").arg(a.muzik))
      ->findChild<QCheckBox *>(QStringLiteral("otomatik_yedek"))
      ->click();
  olaylariIsle(100);
  s->findChild<QPushButton *>(QStringLiteral("kaydet"))->click();

  // B: its "Kamera" mirrors A's direction with backup on, the folder is on its list of
  // accepted backups from A, and its log names the notice; "Müzik" got none.
  EXPECT_TRUE(bekleKadar([&] { return b.ayar(QStringLiteral("Kamera")) == QStringLiteral("sadece_gelen|1"); }, 30000))
      << b.ayar(QStringLiteral("Kamera")).toStdString() << "\n"
      << b.gunluk().toStdString();
  EXPECT_TRUE(bekleKadar([&] {
    return b.gunluk().contains(
        QStringLiteral("Biz → \"Kamera\" yönü sadece_giden bildirildi, yerelde sadece_gelen olarak uygulandı"));
  })) << b.gunluk().toStdString();
  EXPECT_TRUE(bekleKadar([&] { return kabulListesi(b.ev()).has_value(); }, 10000));
  olaylariIsle(500);
  EXPECT_EQ(kabulListesi(b.ev()).value_or(QStringList{QStringLiteral("(yok)")}), QStringList{QStringLiteral("Kamera")});
  EXPECT_FALSE(b.gunluk().contains(QStringLiteral("\"Müzik\" yönü"))) << "no notice for an untouched direction";
  EXPECT_EQ(b.ayar(QStringLiteral("Müzik")), muzikOnce);

  // A: both rows stored, the page closed as own device with its follow-up backup.
  ASSERT_TRUE(bekleKadar([&] { return s->sonuc().has_value(); }, 20000));
  EXPECT_EQ(s->sonuc(), true);
  EXPECT_EQ(a.ayari(a.kamera)->senkronTuru, QStringLiteral("sadece_giden"));
  const std::optional<SenkronAyari> muzik = a.ayari(a.muzik);
  ASSERT_TRUE(muzik);
  EXPECT_EQ(muzik->senkronTuru, QStringLiteral("cift_yonlu"));
  EXPECT_TRUE(muzik->sadeceWifi);
  EXPECT_TRUE(muzik->otomatikYedek);
  delete s;

  // The peer-folder card: B's own "Müzik" switched to backup from a new page, at once.
  s = a.sayfa();
  ASSERT_TRUE(bekleKadar([&] { return karsiKart(s, QStringLiteral("Müzik")) != nullptr; }, 20000))
      << b.gunluk().toStdString();
  karsiKart(s, QStringLiteral("Müzik"))->findChild<QCheckBox *>(QStringLiteral("karsi_otomatik_yedek"))->click();
  EXPECT_TRUE(bekleKadar([&] { return b.ayar(QStringLiteral("Müzik")).endsWith(QStringLiteral("|1")); }, 20000))
      << b.ayar(QStringLiteral("Müzik")).toStdString() << "\n"
      << b.gunluk().toStdString();
  // The card shows the change at once; the page stays open.
  EXPECT_TRUE(karsiKart(s, QStringLiteral("Müzik"))
                  ->findChild<QCheckBox *>(QStringLiteral("karsi_otomatik_yedek"))
                  ->isChecked());
  EXPECT_FALSE(s->sonuc().has_value());
  delete s;
}

TEST(CihazAyarIkinciOrnek, ArkadastanAileyeKatmanIstegi) {
  const QString aAdresi = QStringLiteral("127.0.0.76"), bAdresi = QStringLiteral("127.0.0.77");
  // A first: B, made last, stops first, so that no request of it is in flight while A's
  // services and database go.
  BuCihaz a(aAdresi, bAdresi, 2);
  IkinciOrnek b(bAdresi, aAdresi, 2);
  // The request and its answer each take the LAN road once the peer is on the LAN.
  ASSERT_TRUE(bekleKadar([] { return LanAgServisi::cihazLanUzerindeMi(kEs); }, 40000));
  ASSERT_TRUE(b.bizLandayiz()) << b.cikti().toStdString();

  // The peer's answer as this device's LAN service reports it, once it has stored it.
  std::optional<KatmanSonucu> yanit;
  const Abonelik abonelik = a.lan->katmanSonuclari().dinle(&a.pencere, [&](const KatmanSonucu &k) { yanit = k; });
  CihazSenkronAyarlari *s = a.sayfa();
  s->findChild<QAbstractButton *>(QStringLiteral("katman_1"))->click();
  olaylariIsle(50);
  s->findChild<QPushButton *>(QStringLiteral("kaydet"))->click();
  ASSERT_TRUE(bekleKadar([&] { return s->sonuc().has_value(); }, 20000));
  EXPECT_EQ(s->sonuc(), false);
  // Saved, but the stored layer waits for the peer.
  EXPECT_EQ(a.satir().katman, 2);

  // B asks its user, who approves; then both rows read family.
  EXPECT_FALSE(b.bekle(QStringLiteral("^DIYALOG Grup değişikliği isteği$"), 30000).isEmpty())
      << b.cikti().toStdString() << b.gunluk().toStdString();
  ASSERT_TRUE(bekleKadar([&] { return yanit.has_value(); }, 30000)) << b.gunluk().toStdString();
  EXPECT_TRUE(yanit->onay);
  EXPECT_EQ(yanit->yeniKatman, 1);
  EXPECT_EQ(a.satir().katman, 1);
  b.yaz(QStringLiteral("satir ") + kBiz);
  EXPECT_EQ(b.bekle(QStringLiteral("^SATIR .*$")), QStringLiteral("SATIR 1 ") + kToken);
  // The family trigger of the same save reached B's sync port.
  EXPECT_TRUE(bekleKadar([&] { return b.gunluk().contains(QStringLiteral("Biz senkron_tetikle")); }, 20000))
      << b.gunluk().toStdString();
  delete s;
}
