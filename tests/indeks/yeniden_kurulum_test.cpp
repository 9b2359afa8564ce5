// A reinstall: a categorised folder with a labelled day and an album folder, its
// catalogue written; then the database and the preferences are deleted and the same
// folder is added again and scanned by the real indexer with the after-scan hook of
// start-up. The flags, the label and the album come back, and no file moves.

#include "agac_yardim.h"
#include "cekirdek/saat.h"
#include "indeks/album_klasor_servisi.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/klasor_fihrist_servisi.h"
#include "indeks/medya_kategorize_servisi.h"
#include "platform/tercih_deposu.h"
#include "veritabani/gun_etiketi_sorgulari.h"

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// One life of the program: database, preferences, indexer, catalogue and the hook.
struct Hayat {
  // Declared ahead of the indexer, which is built from references to the database and the
  // preferences; members are destroyed in reverse, so both outlive it.
  Veritabani db;
  TercihDeposu tercihler;
  IndeksleyiciServisi indeks{db, tercihler, nullptr};
  KlasorFihristServisi fihrist;

  // Sets process-wide pointers and a hook that captures `this`, so two lives must not overlap and
  // the object must stay where it was built.
  Hayat(const QString &vt, const QString &tercih) : db(vt), tercihler(tercih) {
    indeksleyici = &indeks;
    AlbumKlasorServisi::depoAyarla(&tercihler);
    fihrist.baslat(db, tercihler);
    // The lambda is no coroutine itself; it passes references on to the static kanca(), whose
    // frame keeps them, so a suspended run does not depend on the lambda's captures.
    IndeksleyiciServisi::taramaSonrasiKancasi = [this]() -> QCoro::Task<void> { return kanca(db, fihrist); };
  }
  ~Hayat() {
    // The destructor's body runs before the members go, so the globals are cleared while what they
    // point to still exists.
    IndeksleyiciServisi::taramaSonrasiKancasi = nullptr;
    AlbumKlasorServisi::depoAyarla(nullptr);
    indeksleyici = nullptr;
  }
  // Each step is awaited before the next begins, so the catalogue step sees the folders as
  // categorising left them, and the album step runs last.
  static QCoro::Task<void> kanca(Veritabani &db, KlasorFihristServisi &fihrist) {
    auto kategorize = MedyaKategorizeServisi::taramaSonrasiKategorize(db);
    co_await kategorize;
    auto okuma = fihrist.taramaBitti();
    co_await okuma;
    auto albumler = AlbumKlasorServisi::taramaBitti(db);
    co_await albumler;
  }
  // A full scan and its pipeline, awaited.
  void tara() {
    bool bitti = false;
    QObject::connect(&indeks, &IndeksleyiciServisi::hatBitti, &indeks, [&] { bitti = true; });
    tamamla(indeks.tumunuTara());
    // Waits for the pipeline's signal as well as an idle indexer.
    ASSERT_TRUE(bekleKadar([&] { return bitti && indeks.bosta(); }, 20000));
  }
  Klasor klasor() { return tamamla(db.klasorler().aktifKlasorler()).at(0); }
};

} // namespace

TEST(YenidenKurulum, EtiketAlbumVeBayraklarGeriGelir) {
  GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  const QString kok = ev.yol() + "/Pictures";
  for (const char *ad : {"IMG_20230907_120000.jpg", "IMG_20230907_130000.jpg", "Tatil 2019/IMG_20190601_100000.jpg",
                         "Tatil 2019/IMG_20190601_110000.jpg"})
    dosyaYaz(kok + "/" + QString::fromUtf8(ad), ad);
  QDir().mkpath(ev.destek());
  const QString vt = ev.destek() + "/kavilo.sqlite";
  const QString tercih = ev.destek() + "/tercihler.json";
  const QDate gun(2023, 9, 7);
  // 2023-09-10 12:00 UTC, a day on which no photo here was taken, so finding it again later shows
  // that the album's creation time was restored and not derived from its photos.
  const QDateTime albumZamani = QDateTime::fromSecsSinceEpoch(1'694'347'200);
  QStringList once;
  {
    // The inner scope ends this life, destroying its database and services before the files under
    // them are deleted.
    Hayat h(vt, tercih);
    KlasorlerCompanion c = KlasorlerCompanion::insert(kok);
    c.kategorizeEt = true;
    c.otomatikSiniflandir = true;
    tamamla(h.db.klasorler().klasorEkle(c));
    h.tara();
    // The rename goes from no label to "Okul", turning "07-Perşembe" into "07-Perşembe (Okul)" on
    // disk; the next call records the label for the same day.
    tamamla(MedyaKategorizeServisi::gunKlasorunuYenidenAdlandir(h.db, std::nullopt, kok, gun, "Okul"));
    tamamla(MedyaKategorizeServisi::gunEtiketiAta(h.db, kok, gun, "Okul"));
    const Album album = tamamla(h.db.klasorler().albumOlustur(AlbumlerCompanion::insert("Tatil", albumZamani)));
    std::vector<Oge> grup;
    // Picks the two 2019 photos by date and makes them members of the album before their files are
    // moved into its folder.
    for (const Oge &o : tamamla(h.db.ogeler().tumYerelOgeler()))
      if (o.tarih.date() == QDate(2019, 6, 1)) {
        tamamla(h.db.klasorler().albumeOgeEkle(album.id, o.uuid));
        grup.push_back(o);
      }
    ASSERT_EQ(grup.size(), 2u);
    EXPECT_EQ(tamamla(AlbumKlasorServisi::gunGrubunuTasi(album, h.db, "01 Haziran 2019 Cumartesi", grup)), 2);
    // The catalogue is written after a delay on the fake clock. The round count is taken before
    // the clock advances, because "not writing" alone would already hold before the write has
    // begun.
    const int tur = h.fihrist.turSayisi();
    olaylariIsle(20);
    saat.ilerlet(KlasorFihristServisi::kYazmaGecikmesiMs);
    ASSERT_TRUE(bekleKadar([&] { return h.fihrist.turSayisi() > tur && !h.fihrist.yaziyor(); }));
    // Taken only after that write, so the list includes the catalogue file and serves as the
    // reference for the second life.
    once = agactakiDosyalar(kok);
  }
  EXPECT_EQ(once, (QStringList{QStringLiteral(".kavilo_fihrist.json"),
                               QStringLiteral("2023/09-Eylül/07-Perşembe (Okul)/IMG_20230907_120000.jpg"),
                               QStringLiteral("2023/09-Eylül/07-Perşembe (Okul)/IMG_20230907_130000.jpg"),
                               QStringLiteral("Albümler/Tatil/.kavilo_album.json"),
                               QStringLiteral("Albümler/Tatil/IMG_20190601_100000.jpg"),
                               QStringLiteral("Albümler/Tatil/IMG_20190601_110000.jpg")}));
  // The reinstall: no database, no preferences.
  for (const QString &y : QDir(ev.destek()).entryList(QDir::Files | QDir::Hidden))
    ASSERT_TRUE(QFile::remove(ev.destek() + "/" + y)) << y.toStdString();
  {
    Hayat h(vt, tercih);
    // The flags are left unset here, unlike in the first life, so the true values checked below
    // must come from the scan and its hook.
    tamamla(h.db.klasorler().klasorEkle(KlasorlerCompanion::insert(kok)));
    h.tara();
    const Klasor k = h.klasor();
    EXPECT_TRUE(k.kategorizeEt);
    EXPECT_TRUE(k.otomatikSiniflandir);
    const std::optional<GunEtiketi> etiket = tamamla(h.db.gunEtiketleri().gunEtiketiGetir(kok, "2023-09-07"));
    ASSERT_TRUE(etiket);
    EXPECT_EQ(etiket->etiket, "Okul");
    const std::vector<Album> albumler = tamamla(h.db.klasorler().tumAlbumler());
    // Stops the test unless there is exactly one album, since the lines below index the first.
    ASSERT_EQ(albumler.size(), 1u);
    EXPECT_EQ(albumler[0].ad, "Tatil");
    EXPECT_EQ(albumler[0].olusturmaTarihi, albumZamani);
    EXPECT_EQ(tamamla(h.db.klasorler().albumOgeUuidleri(albumler[0].id)).size(), 2);
    // A scan with the flags back moves nothing either.
    h.tara();
    // The same list as before the reinstall, order included: a moved, renamed, lost or additional
    // file would show up here, and the next check rules out a second copy of the album.
    EXPECT_EQ(agactakiDosyalar(kok), once);
    EXPECT_EQ(tamamla(h.db.klasorler().tumAlbumler()).size(), 1u);
  }
}
