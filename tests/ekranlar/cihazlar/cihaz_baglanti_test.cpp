// The connection icon and the offline banner per state: a real LAN service on an address
// of its own marks the device on the LAN; the internet sync (not part of this program)
// is a test double that says connected or asleep and raises its connection version. The
// icon's glyph is compared with the line icon drawn alone; the banner shows only for a
// device that cannot be reached, and both follow a change without being made again.

#include "cekirdek/saat.h"
#include "destek/sessiz_internet_senkronu.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/indirme_sunuculari.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "servisler/lan_ag/son_bilinen_baglanti.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The internet sync's view of the peer connections, as the decision reads it.
struct SahteSenkron final : SessizInternetSenkronu {
  QSet<QString> bagli, uyuyan;
  bool cihazWebrtcBagliMi(const QString &id) override { return bagli.contains(id); }
  bool cihazSunucudaUyuyorMu(const QString &id) const override { return uyuyan.contains(id); }
  void baglantiSurumunuArttir() override { surum.ayarla(surum.deger() + 1); }
};

// The glyph of `s` as the icon draws it, alone on a clear square.
QImage _simgeResmi(Simge s, int boyut) {
  QImage r(boyut, boyut, QImage::Format_ARGB32_Premultiplied);
  r.fill(Qt::transparent);
  QPainter p(&r);
  simgeCiz(p, s, QRectF(0, 0, boyut, boyut), widgets::tema().renkler.onSurface);
  return r;
}

QImage _ikonResmi(CihazBaglantiIkonu *ikon) {
  QImage r(ikon->size(), QImage::Format_ARGB32_Premultiplied);
  r.fill(Qt::transparent);
  ikon->render(&r, QPoint(), QRegion(), QWidget::DrawChildren);
  return r;
}

Cihaz _cihaz(const QString &id, bool koptu = false, const QString &token = QStringLiteral("t")) {
  Cihaz c;
  c.cihazId = id;
  c.ad = id;
  c.guvenToken = token;
  c.eslesmeKoptu = koptu;
  return c;
}

struct Ortam {
  GeciciEv ev;
  AgOrtami ag;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Veritabani vt{ev.yol() + QStringLiteral("/b.sqlite")};
  // Each test case runs in a process of its own beside the others: each binds its own address.
  QString ip;
  AdresKapsami adres{ip};
  LanAgServisi lan{LanKesifServisi::Ayarlar{QHostAddress(ip), {QHostAddress(ip)}}};
  SahteSenkron senkron;

  explicit Ortam(const QString &adresi) : ip(adresi) {
    tamamla(AppL10n::baslat(depo));
    SonBilinenBaglanti::testIcinSifirla();
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    b.medyaPortu = bosPort(ip);
    tamamla(lan.baslat(QStringLiteral("B"), QStringLiteral("cihaz-b"), vt, nullptr, std::move(b)));
    olaylariIsle(200);
    lanAg = &lan;
    internetSenkronYoluAyarla(&senkron);
  }
  ~Ortam() {
    internetSenkronYoluAyarla(nullptr);
    lanAg = nullptr;
    SonBilinenBaglanti::testIcinSifirla();
  }
  void kaydet(const Cihaz &c) {
    CihazlarCompanion k = CihazlarCompanion::insert(c.cihazId, c.ad);
    k.guvenToken = c.guvenToken;
    k.eslesmeKoptu = c.eslesmeKoptu;
    tamamla(vt.cihazlar().cihazKaydet(k));
  }
};

} // namespace

TEST(CihazBaglanti, IkonVeBantDurumaGore) {
  Ortam o(QStringLiteral("127.0.0.87"));
  struct Durum {
    const char *ad;
    Cihaz cihaz;
    std::function<void()> hazirla;
    CihazBaglantiDurumu durum;
    Simge simge;
    const char *ipucu;
  };
  const std::vector<Durum> durumlar = {
      {"ulaşılamaz", _cihaz("D1"), [] {}, CihazBaglantiDurumu::yok, Simge::engel, "baglanti_yok"},
      {"yerel ağda", _cihaz("D2"), [] { LanAgServisi::manuelCevrimiciIsaretle(QStringLiteral("D2")); },
       CihazBaglantiDurumu::lan, Simge::wifi, "baglanti_lan"},
      {"internetten bağlı", _cihaz("D3"), [&] { o.senkron.bagli.insert(QStringLiteral("D3")); },
       CihazBaglantiDurumu::internet, Simge::hucresel, "baglanti_internet"},
      {"sunucuda uyuyor", _cihaz("D4"), [&] { o.senkron.uyuyan.insert(QStringLiteral("D4")); },
       CihazBaglantiDurumu::uyuyor, Simge::ay, "baglanti_uyuyor"},
      // A broken pairing or a missing token cannot be reached, whatever the roads say.
      {"kopmuş eşleşme ağda", _cihaz("D5", true), [] { LanAgServisi::manuelCevrimiciIsaretle(QStringLiteral("D5")); },
       CihazBaglantiDurumu::yok, Simge::engel, "baglanti_yok"},
      {"tokensiz bağlı", _cihaz("D6", false, QString()), [&] { o.senkron.bagli.insert(QStringLiteral("D6")); },
       CihazBaglantiDurumu::yok, Simge::engel, "baglanti_yok"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    o.kaydet(d.cihaz);
    d.hazirla();
    ASSERT_TRUE(bekleKadar([&] { return CihazBaglantiIkonu::durum(d.cihaz) == d.durum; }, 5000));
    QWidget pencere;
    auto *ikon = new CihazBaglantiIkonu(d.cihaz, 20, &pencere);
    auto *bant = new CevrimdisiBandi(o.vt, d.cihaz.cihazId, &pencere);
    pencere.show();
    EXPECT_EQ(ikon->sonDurum(), d.durum);
    EXPECT_EQ(ikon->toolTip(), AppL10n::t(QString::fromLatin1(d.ipucu)));
    EXPECT_EQ(_ikonResmi(ikon), _simgeResmi(d.simge, 20));
    const bool bantli = d.durum == CihazBaglantiDurumu::yok;
    // The banner waits for its row; then it shows only for a device out of reach.
    EXPECT_TRUE(bekleKadar([&] { return bant->isVisible() == bantli; }, 3000));
    olaylariIsle(50);
    EXPECT_EQ(bant->isVisible(), bantli);
  }
}

// The icon and the banner follow the LAN's online set and the internet version: a
// device that leaves the LAN turns red with the banner, one that connects over the
// internet loses the banner, one that falls asleep keeps it away; a deleted row takes the
// banner with it.
TEST(CihazBaglanti, DegisimleriIzler) {
  Ortam o(QStringLiteral("127.0.0.86"));
  const Cihaz c = _cihaz(QStringLiteral("E1"));
  o.kaydet(c);
  LanAgServisi::manuelCevrimiciIsaretle(c.cihazId);
  ASSERT_TRUE(bekleKadar([&] { return CihazBaglantiIkonu::durum(c) == CihazBaglantiDurumu::lan; }, 5000));
  QWidget pencere;
  auto *ikon = new CihazBaglantiIkonu(c, 20, &pencere);
  auto *bant = new CevrimdisiBandi(o.vt, c.cihazId, &pencere);
  pencere.show();
  olaylariIsle(100);
  EXPECT_EQ(ikon->sonDurum(), CihazBaglantiDurumu::lan);
  EXPECT_FALSE(bant->isVisible());

  LanAgServisi::manuelCevrimdisiIsaretle(c.cihazId);
  EXPECT_TRUE(bekleKadar([&] { return ikon->sonDurum() == CihazBaglantiDurumu::yok && bant->isVisible(); }, 5000));

  o.senkron.bagli.insert(c.cihazId);
  o.senkron.baglantiSurumunuArttir();
  EXPECT_TRUE(
      bekleKadar([&] { return ikon->sonDurum() == CihazBaglantiDurumu::internet && !bant->isVisible(); }, 3000));
  EXPECT_EQ(ikon->toolTip(), AppL10n::t(QStringLiteral("baglanti_internet")));

  o.senkron.bagli.clear();
  o.senkron.uyuyan.insert(c.cihazId);
  o.senkron.baglantiSurumunuArttir();
  EXPECT_TRUE(bekleKadar([&] { return ikon->sonDurum() == CihazBaglantiDurumu::uyuyor; }, 3000));
  EXPECT_FALSE(bant->isVisible());

  o.senkron.uyuyan.clear();
  o.senkron.baglantiSurumunuArttir();
  EXPECT_TRUE(bekleKadar([&] { return bant->isVisible(); }, 3000));
  tamamla(o.vt.cihazlar().cihazSil(c.cihazId));
  EXPECT_TRUE(bekleKadar([&] { return !bant->isVisible(); }, 3000));
}
