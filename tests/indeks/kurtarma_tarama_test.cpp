#include "agac_yardim.h"
#include "indeks/kurtarma_tarama_servisi.h"
#include "indeks/medya_izin_servisi.h"
#include "veritabani/cihaz_sorgulari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

// Two known devices (one by its device file under another folder name, one by its
// display name with ":" written as "_"), a stranger, a hidden folder, a link to "/", a
// broken device file and a file whose row was deleted.
TEST(KurtarmaTarama, YedekKlasorlerindenSatirKurar) {
  GeciciEv ev;
  Veritabani db;
  const QString kok = ev.yol() + "/KAVILO";
  tamamla(db.cihazlar().cihazKaydet(CihazlarCompanion::insert("bir", "Telefon: Deniz")));
  tamamla(db.cihazlar().cihazKaydet(CihazlarCompanion::insert("iki", "Tablet")));
  dosyaYaz(kok + "/Telefon_ Deniz/Camera/a.jpg");
  dosyaYaz(kok + "/Telefon_ Deniz/Camera/not.unknownext");
  dosyaYaz(kok + "/Telefon_ Deniz/.gizli/b.jpg");
  dosyaYaz(kok + "/Eski Ad/.kavilo_cihaz.json", R"({"cihazId":"iki","ad":"Tablet"})");
  dosyaYaz(kok + "/Eski Ad/c.mp4");
  dosyaYaz(kok + "/Eski Ad/silinmis.jpg");
  dosyaYaz(kok + "/Yabanci/d.jpg");
  dosyaYaz(kok + "/Tablet/.kavilo_cihaz.json", "{bozuk");
  dosyaYaz(kok + "/Tablet/e.jpg");
  dosyaYaz(kok + "/.gizli/f.jpg");
  ASSERT_EQ(::symlink("/", QFile::encodeName(kok + "/kok").constData()), 0);
  // A row, deleted, for one of the files: it is not added again.
  const QString silinmis = kok + "/Eski Ad/silinmis.jpg";
  OgelerCompanion s =
      OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(silinmis, 0), kok + "/Eski Ad", "silinmis.jpg", "resim",
                              QDateTime::currentDateTime(), QDateTime::currentDateTime());
  s.silindi = true;
  tamamla(db.ogeler().ogeKaydet(s));

  EXPECT_EQ(tamamla(KurtarmaTaramaServisi::tara(db, kok)), (KurtarmaSonucu{3, 3}));
  QHash<QString, QString> yedekleyen;
  for (const Oge &o : tamamla(db.ogeler().tumYerelOgeler())) {
    yedekleyen.insert(o.dosyaAdi, o.yedekleyenCihazId);
    EXPECT_TRUE(o.cihazId.isEmpty());
    EXPECT_EQ(o.goreliYol, o.dosyaAdi);
    EXPECT_TRUE(o.orijinalYerelMi);
    EXPECT_EQ(o.tarih.toSecsSinceEpoch(), QFileInfo(o.klasorYolu + "/" + o.dosyaAdi).lastModified().toSecsSinceEpoch());
  }
  EXPECT_EQ(yedekleyen, (QHash<QString, QString>{{"a.jpg", "bir"}, {"c.mp4", "iki"}, {"e.jpg", "iki"}}));
  // A second run adds nothing.
  EXPECT_EQ(tamamla(KurtarmaTaramaServisi::tara(db, kok)), (KurtarmaSonucu{0, 3}));
  EXPECT_EQ(tamamla(KurtarmaTaramaServisi::tara(db, ev.yol() + "/yok")), (KurtarmaSonucu{0, 0}));
}

// The permission logic with the system's answer given: kontrolEt refreshes the flag and
// runs the callback only for a permission newly present; iste shows the dialog only when
// it is still missing.
TEST(MedyaIzin, KontrolVeIstek) {
  int cagri = 0;
  const auto geri = [&] { ++cagri; };
  const auto cevap = [](bool var) { return [var]() -> QCoro::Task<bool> { co_return var; }; };
  EXPECT_TRUE(tamamla(MedyaIzinServisi::tamMi()));
  struct Adim {
    bool var;
    bool eksik;
    int cagri;
  };
  for (const Adim &a :
       {Adim{true, false, 0}, Adim{false, true, 0}, Adim{false, true, 0}, Adim{true, false, 1}, Adim{true, false, 1}}) {
    tamamla(MedyaIzinServisi::kontrolEt(geri, cevap(a.var)));
    EXPECT_EQ(MedyaIzinServisi::eksik().deger(), a.eksik);
    EXPECT_EQ(cagri, a.cagri);
  }
  int dialog = 0;
  const auto dialogCevabi = [&dialog](bool ac) {
    return [&dialog, ac]() -> QCoro::Task<bool> {
      ++dialog;
      co_return ac;
    };
  };
  // Present at once: true, no callback, no dialog (this platform's case).
  cagri = 0;
  EXPECT_TRUE(tamamla(MedyaIzinServisi::iste(dialogCevabi(true), geri)));
  EXPECT_EQ(cagri, 0);
  EXPECT_EQ(dialog, 0);
  // Still missing after asking: the flag, the dialog, false.
  EXPECT_FALSE(tamamla(MedyaIzinServisi::iste(dialogCevabi(true), geri, cevap(false))));
  EXPECT_TRUE(MedyaIzinServisi::eksik().deger());
  EXPECT_EQ(dialog, 1);
  // Granted on the second question: the callback, true.
  bool ilk = true;
  MedyaIzinServisi::Cevap ikinciKez = [&ilk]() -> QCoro::Task<bool> { co_return !std::exchange(ilk, false); };
  EXPECT_TRUE(tamamla(MedyaIzinServisi::iste(dialogCevabi(false), geri, ikinciKez)));
  EXPECT_EQ(cagri, 1);
  EXPECT_FALSE(MedyaIzinServisi::eksik().deger());
  EXPECT_EQ(dialog, 1);
}
