// The operation log screen: the search and the level chips, rows that open by record
// (not by position) while records arrive, error rows always open, the recording band
// and the empty texts.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/tani/gecici_islem_log_ekrani.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using Servis = GeciciIslemLogServisi;

namespace {

// Runs the log screen against the real log service, with a fake clock in place of the system one.
// A test adds records with ekle, opens the screen with ac, then presses chips, rows or buttons and
// reads the result from the screen or from the service. The service is static, so it is reset on
// the way in and on the way out, and records do not pass from one test to the next. The fake clock
// is declared before the scope that refers to it, since members are built in that order and
// destroyed in reverse.
struct EkranOrtami {
  test::GeciciEv ev;
  SahteSaat sahte{1'700'000'000'000};
  SaatKapsami kapsam{sahte};
  std::unique_ptr<GeciciIslemLogEkrani> ekran;
  EkranOrtami() {
    test::tamamla(Servis::baslat());
    Servis::testIcinSifirla();
    Servis::testIcinKareIzleme(false);
    Servis::goruntuOnbellegiOkuyucusuAyarla([] { return std::nullopt; });
    Servis::kaydiBaslat();
  }
  ~EkranOrtami() {
    // Left to the member's own destruction, the screen would go only after this body has run, and
    // would still be alive while the service is reset.
    ekran.reset();
    Servis::testIcinSifirla();
  }
  void ekle(const QString &etiket, const QString &mesaj, IslemLogSeviye s, std::optional<QString> ek = std::nullopt) {
    sahte.ilerlet(1); // distinct times
    Servis::kaydet(etiket, mesaj, s, ek);
  }
  // Opens the screen; what the platform prints while showing it is not recorded.
  void ac() {
    // Recording comes back only if it was on before. Records made earlier survive the pause and
    // are shown.
    const bool aktif = Servis::kayitAktif().deger();
    Servis::kaydiDurdur();
    ekran = std::make_unique<GeciciIslemLogEkrani>();
    ekran->resize(700, 800);
    ekran->show();
    test::olaylariIsle();
    if (aktif)
      Servis::kaydiBaslat();
  }
  // Messages in the order shown, after the search and the level filter. The index of a message
  // here also serves as its row number for satiraBasildi and the list model.
  QStringList mesajlar() const {
    QStringList l;
    for (const IslemLogKaydi &k : ekran->gorunenler())
      l << k.mesaj;
    return l;
  }
};

} // namespace

TEST(GeciciIslemLogEkrani, AramaVeSeviyeCipleri) {
  EkranOrtami o;
  o.ekle("ag", "bağlantı hatası oldu", IslemLogSeviye::hata, "yığın");
  o.ekle("ekran", "Galeri açıldı", IslemLogSeviye::islem);
  o.ekle("jank", "UI takılması 80ms", IslemLogSeviye::uyari);
  o.ekle("debugPrint", "sıradan satır", IslemLogSeviye::bilgi);
  o.ac();
  // The newest record comes first, the reverse of the order in which they were added.
  EXPECT_EQ(o.mesajlar(), (QStringList{"sıradan satır", "UI takılması 80ms", "Galeri açıldı", "bağlantı hatası oldu"}));
  EXPECT_TRUE(o.ekran->cip("Tümü")->isChecked());
  // The searches reach different parts of a record: "  HATA  " is trimmed and matched without
  // regard to case, "Yığ" occurs only in the extra data, "ekran" only in a tag. An empty search
  // leaves the choice to the chips alone.
  struct Durum {
    const char *arama;
    QStringList secilen; // chips pressed in this order
    QStringList beklenen;
  } durumlar[] = {
      {"  HATA  ", {}, {"bağlantı hatası oldu"}},
      {"Yığ", {}, {"bağlantı hatası oldu"}},
      {"ekran", {}, {"Galeri açıldı"}},
      {"", {"Uyarı", "Hata"}, {"UI takılması 80ms", "bağlantı hatası oldu"}},
      {"satır", {"Bilgi"}, {"sıradan satır"}},
      {"yok böyle", {}, {}},
  };
  for (const Durum &d : durumlar) {
    // Drops the levels left by the case before. Without it "Bilgi" from the "satır" case would
    // still be chosen in the last one, which expects "Tümü" checked.
    o.ekran->cip("Tümü")->click();
    o.ekran->aramaAlani()->setText(QString::fromUtf8(d.arama));
    for (const QString &c : d.secilen)
      o.ekran->cip(c)->click();
    EXPECT_EQ(o.mesajlar(), d.beklenen) << d.arama;
    EXPECT_EQ(o.ekran->cip("Tümü")->isChecked(), d.secilen.isEmpty()) << d.arama;
  }
  // Chips keep the order of selection; deselecting both brings "Tümü" back.
  o.ekran->cip("Tümü")->click();
  // The last case left a search that matches nothing, and the count of 4 at the end needs every
  // record back.
  o.ekran->aramaAlani()->clear();
  o.ekran->cip("Uyarı")->click();
  o.ekran->cip("Hata")->click();
  EXPECT_EQ(o.ekran->seviyeler(), (QList<IslemLogSeviye>{IslemLogSeviye::uyari, IslemLogSeviye::hata}));
  EXPECT_TRUE(o.ekran->cip("Hata")->isChecked());
  o.ekran->cip("Hata")->click();
  o.ekran->cip("Uyarı")->click();
  EXPECT_TRUE(o.ekran->cip("Tümü")->isChecked());
  EXPECT_FALSE(o.ekran->cip("Hata")->isChecked());
  EXPECT_EQ(o.mesajlar().size(), 4);
}

TEST(GeciciIslemLogEkrani, AcilanSatirKaydiIzler) {
  EkranOrtami o;
  o.ekle("ag", "hata satırı", IslemLogSeviye::hata, "h-yığın");
  o.ekle("x", "açılacak", IslemLogSeviye::bilgi, "ek veri");
  o.ekle("x", "ekisiz", IslemLogSeviye::bilgi);
  o.ac();
  // Finds a record by its message each time, since its position shifts as records arrive. A
  // message that is not shown gives a default record.
  const auto kayit = [&](const QString &m) {
    for (const IslemLogKaydi &k : o.ekran->gorunenler())
      if (k.mesaj == m)
        return k;
    return IslemLogKaydi{};
  };
  EXPECT_TRUE(o.ekran->acikMi(kayit("hata satırı"))) << "errors are always open";
  EXPECT_FALSE(o.ekran->acikMi(kayit("açılacak")));
  // Newest first, the rows are "ekisiz" 0, "açılacak" 1 and "hata satırı" 2, so this presses row
  // 1.
  o.ekran->satiraBasildi(int(o.mesajlar().indexOf("açılacak")));
  EXPECT_TRUE(o.ekran->acikMi(kayit("açılacak")));
  o.ekran->satiraBasildi(int(o.mesajlar().indexOf("ekisiz"))); // no extra data: no reaction
  EXPECT_FALSE(o.ekran->acikMi(kayit("ekisiz")));
  // 50 records arrive: the opened record stays open, the one now at its place does not.
  const int eskiYer = int(o.mesajlar().indexOf("açılacak"));
  for (int i = 0; i < 50; ++i)
    o.ekle("y", QStringLiteral("yeni %1").arg(i), IslemLogSeviye::bilgi, QStringLiteral("ek %1").arg(i));
  test::olaylariIsle();
  ASSERT_EQ(o.mesajlar().size(), 53);
  EXPECT_TRUE(o.ekran->acikMi(kayit("açılacak")));
  EXPECT_FALSE(o.ekran->acikMi(o.ekran->gorunenler()[eskiYer]));
  // A press closes it again, and the row's height follows each toggle.
  QListView *l = o.ekran->liste();
  // Looks the row up again on each call and asks the view for its size hint, so the height
  // measured belongs to the record in its present state.
  const auto yukseklik = [&] {
    return l->sizeHintForIndex(l->model()->index(int(o.mesajlar().indexOf("açılacak")), 0)).height();
  };
  const int acikYukseklik = yukseklik();
  o.ekran->satiraBasildi(int(o.mesajlar().indexOf("açılacak")));
  EXPECT_FALSE(o.ekran->acikMi(kayit("açılacak")));
  const int kapaliYukseklik = yukseklik();
  EXPECT_LT(kapaliYukseklik, acikYukseklik);
  o.ekran->satiraBasildi(int(o.mesajlar().indexOf("açılacak")));
  EXPECT_EQ(yukseklik(), acikYukseklik);
  o.ekran->satiraBasildi(int(o.mesajlar().indexOf("açılacak")));
  EXPECT_EQ(yukseklik(), kapaliYukseklik);
  // The detailed view gives rows more room.
  const int ozet = l->sizeHintForIndex(l->model()->index(0, 0)).height();
  o.ekran->dugme("gorunum")->click();
  EXPECT_TRUE(o.ekran->detayli());
  EXPECT_EQ(o.ekran->dugme("gorunum")->toolTip(), "Özet görünüm");
  EXPECT_GE(l->sizeHintForIndex(l->model()->index(0, 0)).height(), ozet);
}

TEST(GeciciIslemLogEkrani, BantBosMetinVeTemizle) {
  EkranOrtami o;
  o.ac();
  EXPECT_EQ(o.ekran->kayitMetni()->text(), "Kayıt aktif");
  EXPECT_TRUE(o.ekran->bosMetin()->isVisible());
  EXPECT_EQ(o.ekran->bosMetin()->text(), "Henüz kayıt yok");
  // The button switches the service itself, so the test checks the service as well as the band.
  // The empty text depends on whether recording is on.
  o.ekran->kayitDugmesi()->click();
  EXPECT_FALSE(Servis::kayitAktif().deger());
  EXPECT_EQ(o.ekran->kayitMetni()->text(), "Kayıt durduruldu");
  EXPECT_EQ(o.ekran->bosMetin()->text(), "Kaydı başlatın, sonra uygulamayı kullanın");
  o.ekran->kayitDugmesi()->click();
  EXPECT_TRUE(Servis::kayitAktif().deger());
  o.ekle("x", "bir", IslemLogSeviye::bilgi);
  test::olaylariIsle();
  EXPECT_TRUE(o.ekran->liste()->isVisible());
  o.ekran->dugme("temizle")->click();
  EXPECT_EQ(KisaBildirim::gorunen(o.ekran.get())->text(), "Günlük temizlendi");
  EXPECT_TRUE(o.ekran->gorunenler().isEmpty());
  EXPECT_TRUE(o.ekran->bosMetin()->isVisible());
}
