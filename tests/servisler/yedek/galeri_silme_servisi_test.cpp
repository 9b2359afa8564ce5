// The gallery's deletion for good: the delay, the progress rule, what is unlinked and
// what stays, rows whose file could not go, the access log, and that it finishes
// without the screen that asked.

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/yedek/galeri_silme_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

void dosyaYaz(const QString &yol, const QByteArray &veri = "x") {
  QDir().mkpath(QFileInfo(yol).absolutePath());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
}

struct SilmeOrtami {
  test::GeciciEv ev;
  SahteSaat sahte;
  SaatKapsami kapsam{sahte};
  Veritabani db{ev.yol() + "/kavilo.sqlite"};
  QString medya = ev.yol() + "/medya";
  QString thumbs = klasorler::destek() + "/thumbs";
  std::vector<std::optional<AktarimIslemi>> islemler;
  Abonelik abonelik = aktarim::islem().dinle(nullptr, [this](const auto &i) { islemler.push_back(i); });

  SilmeOrtami() {
    aktarim::islem().ayarla(std::nullopt);
    aktarim::olaylar().ayarla({});
    islemler.clear();
  }
  ~SilmeOrtami() { aktarim::olaylar().ayarla({}); }

  Oge oge(const QString &uuid, const QString &cihazId = {}, qint64 boyut = 100) {
    auto c = OgelerCompanion::insert(uuid, medya, uuid + ".jpg", "resim", QDateTime::currentDateTime(),
                                     QDateTime::currentDateTime());
    c.goreliYol = uuid + ".jpg";
    c.cihazId = cihazId;
    c.boyut = boyut;
    c.thumbnailYolu = thumbs + "/" + uuid + ".jpg";
    dosyaYaz(thumbs + "/" + uuid + ".jpg");
    if (cihazId.isEmpty())
      dosyaYaz(medya + "/" + uuid + ".jpg");
    test::tamamla(db.ogeler().ogeKaydet(c));
    return *test::tamamla(db.ogeler().ogeGetir(uuid));
  }
  bool silindi(const QString &uuid) { return test::tamamla(db.ogeler().ogeGetir(uuid))->silindi; }

  // Starts the deletion, moves the clock over the delay and waits for the end.
  QStringList sil(std::vector<Oge> l) {
    QStringList sonuc;
    bool bitti = false;
    GaleriSilmeServisi::baslat(db, std::move(l), "Siliniyor", [&](const QStringList &s) {
      sonuc = s;
      bitti = true;
    });
    sahte.ilerlet(GaleriSilmeServisi::kGecikmeMs - 1);
    EXPECT_FALSE(bitti);
    sahte.ilerlet(1);
    EXPECT_TRUE(test::bekleKadar([&] { return bitti; }));
    return sonuc;
  }
};

} // namespace

TEST(GaleriSilme, IlerlemeYalnizYirmiVeUstu) {
  struct Durum {
    int adet;
    std::vector<int> tamamlar; // the progress records' done counts, in order
  };
  for (const Durum &d : {Durum{19, {}}, Durum{20, {0, 10, 20}}, Durum{25, {0, 10, 20, 25}}}) {
    SilmeOrtami o;
    std::vector<Oge> l;
    for (int i = 0; i < d.adet; ++i)
      l.push_back(o.oge(QStringLiteral("o%1").arg(i)));
    EXPECT_EQ(o.sil(l).size(), d.adet);
    std::vector<int> tamamlar;
    for (const auto &i : o.islemler)
      if (i) {
        tamamlar.push_back(i->tamam);
        EXPECT_EQ(i->toplam, d.adet);
        EXPECT_EQ(i->metin, "Siliniyor");
      }
    EXPECT_EQ(tamamlar, d.tamamlar) << d.adet;
    EXPECT_FALSE(aktarim::islem().deger().has_value()) << "cleared at the end";
    for (const Oge &g : l) {
      EXPECT_TRUE(o.silindi(g.uuid));
      EXPECT_FALSE(QFile::exists(o.medya + "/" + g.uuid + ".jpg"));
      EXPECT_FALSE(QFile::exists(o.thumbs + "/" + g.uuid + ".jpg"));
    }
  }
}

TEST(GaleriSilme, YalnizBuCihazdakilerSilinir) {
  SilmeOrtami o;
  // A paired device's row: its path names the owner's file. A file at that very path
  // here is not ours to remove; only our cached copy and the thumbnail go.
  const Oge yerel = o.oge("yerel");
  Oge uzak = o.oge("uzak", "esli-cihaz");
  dosyaYaz(o.medya + "/uzak.jpg", "sahibinin yolu");
  const QString kopya = klasorler::destek() + "/uzak_medya/esli-cihaz/uzak.jpg";
  dosyaYaz(kopya);
  OgeSorgulari::OgeAlanlari a;
  a.yerelOnbellekYolu = kopya;
  test::tamamla(o.db.ogeler().ogeGuncelle("uzak", a));
  uzak = *test::tamamla(o.db.ogeler().ogeGetir("uzak"));
  // A thumbnail path outside thumbs/ stays.
  auto c = OgelerCompanion::insert("disari", o.medya, "disari.jpg", "resim", QDateTime::currentDateTime(),
                                   QDateTime::currentDateTime());
  c.goreliYol = "disari.jpg";
  c.thumbnailYolu = o.ev.yol() + "/baska.jpg";
  dosyaYaz(o.ev.yol() + "/baska.jpg");
  dosyaYaz(o.medya + "/disari.jpg");
  test::tamamla(o.db.ogeler().ogeKaydet(c));
  const Oge disari = *test::tamamla(o.db.ogeler().ogeGetir("disari"));

  // Far from any earlier record of the process's log, so this one is not merged.
  o.sahte.ilerlet(60000);
  const auto yeniMi = [&] {
    const auto &l = IletisimLogServisi::instance.kayitlar().deger();
    return !l.isEmpty() && l.front().tarihMs >= o.sahte.simdiMs() - 1000;
  };
  ASSERT_FALSE(yeniMi());
  EXPECT_EQ(o.sil({yerel, uzak, disari}).size(), 3);
  EXPECT_FALSE(QFile::exists(o.medya + "/yerel.jpg"));
  EXPECT_FALSE(QFile::exists(kopya));
  EXPECT_FALSE(QFile::exists(o.thumbs + "/uzak.jpg"));
  EXPECT_TRUE(QFile::exists(o.medya + "/uzak.jpg")) << "the owner's path is never touched";
  EXPECT_FALSE(QFile::exists(o.medya + "/disari.jpg"));
  EXPECT_TRUE(QFile::exists(o.ev.yol() + "/baska.jpg"));
  // One access-log record for the three, of this program.
  ASSERT_TRUE(test::bekleKadar(yeniMi));
  const auto &k = IletisimLogServisi::instance.kayitlar().deger().front();
  EXPECT_EQ(k.cihazAd, "KAVILO");
  EXPECT_EQ(k.tur, LogTur::silme);
  EXPECT_EQ(k.yon, LogYon::gonder);
  EXPECT_EQ(k.ogeSayisi, 3);
}

TEST(GaleriSilme, SilinemeyenDosyaninSatiriGeriGelir) {
  SilmeOrtami o;
  std::vector<Oge> l;
  for (int i = 0; i < 4; ++i)
    l.push_back(o.oge(QStringLiteral("s%1").arg(i)));
  // The unlink of s1 fails: its path is a folder that holds a file. (A read-only folder
  // does the same for an ordinary user; these tests may run as root.)
  QFile::remove(o.medya + "/s1.jpg");
  dosyaYaz(o.medya + "/s1.jpg/icinde");
  const QStringList silinen = o.sil(l);
  EXPECT_EQ(silinen, (QStringList{"s0", "s2", "s3"}));
  EXPECT_FALSE(o.silindi("s1")) << "the file stays, so does its row";
  EXPECT_TRUE(o.silindi("s0"));
  const auto olaylar = aktarim::olaylar().deger();
  ASSERT_EQ(olaylar.size(), 1);
  EXPECT_TRUE(olaylar[0].hata);
  EXPECT_EQ(olaylar[0].metin, "1/4 — " + AppL10n::t("galeri_silme_kalan"));
}
