// The access history: its labels, search, names and summary lines, icons, the strip of
// a record's items, and the queued-transfers panel following the real queue's jobs.

#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/erisim_gecmisi_ekrani.h"
#include "ekranlar/kurulum/geri_yukleme_klasor_dialogu.h"
#include "l10n/app_l10n.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
namespace eg = kavilo::erisim_gecmisi;

namespace {

// Exercises the access history in two layers, then a separate folder dialog. The plain tests pass
// hand-built devices, records and jobs to the formatting functions and compare the returned texts,
// so they need no window. The fixture tests store items and log records first, then build the
// screen over that same database, log and queue, and poll until its model and widgets catch up.
// Jobs put in the queue loop until a local flag or a cancel ends them, so a test has to stop them
// before it returns. The dialog test answers its question by clicking buttons while the pending
// task is held.
Cihaz _cihaz(const QString &ad, qint64 katman, const QString &kullanici) {
  Cihaz c;
  c.cihazId = ad + kullanici;
  c.ad = ad;
  c.katman = katman;
  c.kullaniciAdi = kullanici;
  return c;
}

// The time is fixed at 4 March 2026 05:06 local time, which is what lets the summary test expect
// the literal "04.03 05:06". Each name becomes one detail with size 0 and no item key.
IletisimLogKaydi _kayit(const QString &cihaz, LogTur tur, LogYon yon, QStringList adlar = {}) {
  IletisimLogKaydi k;
  k.id = cihaz + QString::number(int(tur));
  k.cihazAd = cihaz;
  k.tur = tur;
  k.yon = yon;
  k.tarihMs = QDateTime(QDate(2026, 3, 4), QTime(5, 6)).toMSecsSinceEpoch();
  for (const QString &a : adlar)
    k.detaylar << ErisimDetay{a, QStringLiteral("gönderildi"), 0, {}};
  return k;
}

TEST(ErisimGecmisiBicim, EtiketlerAramaVeSatirlar) {
  // Alike names get no label; a family device with a user name does; an own device never.
  const QHash<QString, QString> e = eg::etiketler({_cihaz(QStringLiteral("Masa"), 1, QStringLiteral("ali")),
                                                   _cihaz(QStringLiteral(" Masa "), 2, QStringLiteral("veli")),
                                                   _cihaz(QStringLiteral("Salon"), 1, QStringLiteral("veli")),
                                                   _cihaz(QStringLiteral("Ofis"), 0, QStringLiteral("ali")),
                                                   _cihaz(QStringLiteral("Mutfak"), 2, QString())});
  // Only Salon qualifies. "Masa" and " Masa " count as the same name despite the spaces, Ofis is
  // on layer 0, and Mutfak has no user name. The result is keyed by the device's name, not by its
  // cihazId.
  EXPECT_EQ(e, (QHash<QString, QString>{{QStringLiteral("Salon"), QStringLiteral("@veli - Salon")}}));
  // "foto" by a detail's file name, never by the device's label.
  const QList<IletisimLogKaydi> kayitlar{
      _kayit(QStringLiteral("Salon"), LogTur::yedekleme, LogYon::gonder, {QStringLiteral("Foto_1.jpg")}),
      _kayit(QStringLiteral("fotograf-makinesi"), LogTur::meta, LogYon::indir),
      _kayit(QStringLiteral("Ofis"), LogTur::silme, LogYon::gonder, {QStringLiteral("belge.pdf")})};
  QStringList bulunan;
  // The search ignores case, so "foto" finds "Foto_1.jpg" in Salon's details. The second record
  // has no details and matches by its device name.
  for (const auto &k : eg::suz(kayitlar, QStringLiteral("foto")))
    bulunan << k.cihazAd;
  EXPECT_EQ(bulunan, (QStringList{QStringLiteral("Salon"), QStringLiteral("fotograf-makinesi")}));
  // Salon would be shown as "@veli - Salon", but that label is no part of the record, so searching
  // for it finds nothing.
  EXPECT_TRUE(eg::suz(kayitlar, QStringLiteral("@veli")).isEmpty());
  // An empty query filters nothing out.
  EXPECT_EQ(eg::suz(kayitlar, QString()).size(), 3);
  // The names line and the summary line.
  struct Durum {
    QStringList adlar;
    QString beklenen;
  };
  // No names give an empty line, an empty name is dropped without leaving a stray comma, and of
  // five names the first two are written and the other three counted as "+3".
  const Durum tablo[] = {
      {{}, QString()},
      {{QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral("a, b")},
      {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")},
       QStringLiteral("a, b  +3")}};
  for (const Durum &d : tablo)
    EXPECT_EQ(eg::adlarSatiri(_kayit(QStringLiteral("x"), LogTur::meta, LogYon::gonder, d.adlar)), d.beklenen);
  IletisimLogKaydi k = _kayit(QStringLiteral("x"), LogTur::meta, LogYon::gonder);
  // With count, size and file type left at their defaults, those parts and their separators drop
  // out and only the time remains.
  EXPECT_EQ(eg::ozetSatiri(k), QStringLiteral("04.03 05:06"));
  k.ogeSayisi = 3;
  k.boyut = 2048;
  k.dosyaTuru = QStringLiteral("jpg");
  // The parts come in a fixed order: count, size, type, time. The expected text takes the count
  // and size from the same helpers the program uses, so it holds in whichever language is loaded.
  EXPECT_EQ(eg::ozetSatiri(k),
            AppL10n::t(QStringLiteral("erisim_oge_sayisi"), {{QStringLiteral("n"), QStringLiteral("3")}}) +
                QStringLiteral("  ·  ") + boyutFormatla(2048) + QStringLiteral("  ·  jpg  ·  04.03 05:06"));
  // A received one-off file: the download arrow, blue, "log_dosya_alma".
  EXPECT_EQ(eg::simgeAdi(LogTur::dosyaGonderme, LogYon::indir), QStringLiteral("go-down"));
  EXPECT_EQ(eg::simgeAdi(LogTur::dosyaGonderme, LogYon::gonder), QStringLiteral("go-up"));
  EXPECT_EQ(eg::yonRengi(LogYon::indir), QColor(0x19, 0x76, 0xD2));
  EXPECT_EQ(eg::yonRengi(LogYon::gonder), QColor(0x6D, 0x4C, 0x41));
  EXPECT_EQ(logTurEtiketi(LogTur::dosyaGonderme, LogYon::indir), AppL10n::t(QStringLiteral("log_dosya_alma")));
  // Tiles and their decode width: 3 × the side, within 24..96.
  EXPECT_EQ(eg::karoKenari(17 + 18 * 20), 20);
  // 3 × 5 = 15 is raised to 24, 3 × 20 = 60 is kept, and 3 × 40 = 120 is cut to 96.
  for (const auto &[kenar, genislik] : {std::pair(5, 24), std::pair(20, 60), std::pair(40, 96)})
    EXPECT_EQ(eg::cozmeGenisligi(kenar), genislik);
}

// The title and the direction are joined by a dot with two spaces on either side, the state by a
// dot with one. A paused upload therefore reads title, "  ·  ", the sending text, " · ", the
// paused text.
TEST(ErisimGecmisiBicim, AktarimSatiri) {
  struct Durum {
    AktarimDurum durum;
    AktarimYonu yon;
    const char *ek; // key appended after " · ", or none
  };
  // A running job is the one state without a suffix, hence the null key in the last row.
  const Durum tablo[] = {{AktarimDurum::duraklatildi, AktarimYonu::gonder, "erisim_duraklatildi"},
                         {AktarimDurum::wifiBekliyor, AktarimYonu::indir, "erisim_wifi_bekleniyor"},
                         {AktarimDurum::bekliyor, AktarimYonu::indir, "erisim_sirada"},
                         {AktarimDurum::calisiyor, AktarimYonu::gonder, nullptr}};
  for (const Durum &d : tablo) {
    AktarimIsi is;
    is.baslik = QStringLiteral("Salon · Fotoğraflar");
    is.durum = d.durum;
    is.yon = d.yon;
    QString beklenen = is.baslik + QStringLiteral("  ·  ") +
                       AppL10n::t(d.yon == AktarimYonu::gonder ? QStringLiteral("erisim_gonderiliyor")
                                                               : QStringLiteral("erisim_aliniyor"));
    if (d.ek)
      beklenen += QStringLiteral(" · ") + AppL10n::t(QLatin1String(d.ek));
    EXPECT_EQ(eg::aktarimSatiri(is), beklenen);
  }
}

// The order of the members matters: ev comes first because the paths of db and log are built from
// it, and members are destroyed in reverse, so the folder outlives both. GoogleTest makes a new
// fixture for each test, so records and jobs don't carry over.
class ErisimGecmisiEkraniTest : public ::testing::Test {
protected:
  test::GeciciEv ev;
  Veritabani db{ev.yol() + QStringLiteral("/kavilo.sqlite")};
  IletisimLogServisi log{ev.yol() + QStringLiteral("/iletisim_loglari.json")};
  AktarimKuyrugu kuyruk{nullptr};
};

TEST_F(ErisimGecmisiEkraniTest, SeritVeAramaVeAktarimlar) {
  // Three items with thumbnails, one deleted, one without a thumbnail file.
  const QString resim = ev.yol() + QStringLiteral("/k.jpg");
  // At 400 px wide the picture is well above the 96 px limit, so the width check below shows that
  // it was really scaled down.
  QImage(400, 300, QImage::Format_RGB32).save(resim);
  std::vector<OgelerCompanion> ogeler;
  for (const char *u : {"u1", "u2", "u3"}) {
    OgelerCompanion o =
        OgelerCompanion::insert(QLatin1String(u), QStringLiteral("/f"), QLatin1String(u) + QStringLiteral(".jpg"),
                                QStringLiteral("foto"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    // u2 points to a file the test never creates, while u1 and u3 share the real picture. u3 has a
    // good thumbnail on purpose: what keeps it out of the strip can then only be its deleted mark.
    o.thumbnailYolu = QLatin1String(u) == QLatin1String("u2") ? QStringLiteral("/yok.jpg") : resim;
    o.silindi = QLatin1String(u) == QLatin1String("u3");
    ogeler.push_back(o);
  }
  test::tamamla(db.ogeler().ogeleriTopluKaydet(ogeler));
  IletisimLogServisi::Ekleme e;
  e.sayacaYaz = false;
  // The last field of each detail is the item's key, which ties the record to the rows stored
  // above.
  e.detaylar = {ErisimDetay{QStringLiteral("u1.jpg"), QStringLiteral("yedeklendi"), 10, QStringLiteral("u1")},
                ErisimDetay{QStringLiteral("u2.jpg"), QStringLiteral("yedeklendi"), 0, QStringLiteral("u2")},
                ErisimDetay{QStringLiteral("u3.jpg"), QStringLiteral("yedeklendi"), 0, QStringLiteral("u3")}};
  test::tamamla(log.ekle(QStringLiteral("Salon"), LogTur::yedekleme, LogYon::gonder, e));
  // Logged without details, so this record has neither a strip nor anything to expand.
  test::tamamla(log.ekle(QStringLiteral("Ofis"), LogTur::meta, LogYon::indir));

  ErisimGecmisiEkrani ekran(&db, nullptr, &log, &kuyruk);
  ekran.resize(700, 800);
  ekran.show();
  // The model fills while events are processed, so the rows are waited for and not read straight
  // after show().
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.model()->rowCount() == 2; }));
  // The strip reads the live items and decodes them at no more than 96 px.
  const int salon = ekran.model()->kayit(0).cihazAd == QLatin1String("Salon") ? 0 : 1;
  ekran.model()->serit(salon);
  // serit() may return null until the strip has been read, so it is asked again until there is
  // one.
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.model()->serit(salon) != nullptr; }));
  const ErisimLogModeli::Serit *s = ekran.model()->serit(salon);
  // Three details, but u3 is deleted, which leaves u1 and u2.
  ASSERT_EQ(s->ogeler.size(), 2u);
  EXPECT_LE(s->resimler[0].width(), 96);
  // A null image has width 0 and would pass the limit above, so this check is needed to prove that
  // something was decoded.
  EXPECT_FALSE(s->resimler[0].isNull());
  // An item whose thumbnail can't be read keeps its place with a null image, so ogeler and
  // resimler stay parallel.
  EXPECT_TRUE(s->resimler[1].isNull());
  // A record that names no items gets an empty strip, not a null one.
  EXPECT_EQ(ekran.model()->serit(1 - salon)->ogeler.size(), 0u);
  // Spaces only leave the query empty; "u1" finds the record by its detail.
  ekran.arama()->setText(QStringLiteral("   "));
  EXPECT_EQ(ekran.sorgu(), QString());
  // The query is trimmed and compared without case, so " U1 " matches "u1.jpg". The row count is
  // read at once because the filter is applied within setText().
  ekran.arama()->setText(QStringLiteral(" U1 "));
  EXPECT_EQ(ekran.model()->rowCount(), 1);
  ekran.arama()->setText(QStringLiteral("hiçbiri"));
  // When nothing matches, the empty text takes the place of the list.
  EXPECT_TRUE(ekran.bosMetin()->isVisible());
  EXPECT_FALSE(ekran.liste()->isVisible());
  // Rows with details expand; rows without do not.
  ekran.arama()->clear();
  // This index holds only because clearing the search has brought both rows back.
  const int ofis = 1 - salon;
  ekran.model()->acKapa(ofis);
  // The expectation is read from the record itself: Ofis was logged without details, so toggling
  // it leaves it closed.
  EXPECT_EQ(ekran.model()->acikMi(ofis), !ekran.model()->kayit(ofis).detaylar.isEmpty());

  // The queued transfers: a waiting and a running job show, the block goes with them.
  EXPECT_TRUE(ekran.aktarimBlogu()->isHidden());
  bool birak = false;
  // The job stays alive until the test releases it or the queue cancels it. Waiting 20 ms per
  // round hands control back to the event loop, without which the screen could not update.
  const auto bekleyen = [&birak](AktarimIsiPtr is) -> QCoro::Task<void> {
    is->ilerleme = 0.5;
    while (!birak && !is->iptalMi())
      co_await bekle(20);
  };
  kuyruk.ekle(AktarimKuyrugu::isYap(QStringLiteral("a"), AktarimTuru::dosya, AktarimYonu::gonder, QStringLiteral("A"),
                                    bekleyen));
  kuyruk.ekle(AktarimKuyrugu::isYap(QStringLiteral("b"), AktarimTuru::dosya, AktarimYonu::indir, QStringLiteral("B"),
                                    bekleyen));
  ASSERT_TRUE(test::bekleKadar([&] { return !ekran.aktarimBlogu()->isHidden(); }));
  // Each job has one row widget, found by its object name.
  EXPECT_EQ(ekran.aktarimBlogu()->findChildren<QWidget *>(QStringLiteral("aktarimSatiri")).size(), 2);
  ekran.grab().save(test::ciktiKlasoru() + QStringLiteral("/erisim_gecmisi_") + QGuiApplication::platformName() +
                    QStringLiteral(".png"));
  kuyruk.hepsiniDuraklat();
  // The paused text is only the end of a row's line, after title and direction, so the labels are
  // searched with contains().
  ASSERT_TRUE(test::bekleKadar([&] {
    for (QLabel *l : ekran.aktarimBlogu()->findChildren<QLabel *>())
      if (l->text().contains(AppL10n::t(QStringLiteral("erisim_duraklatildi"))))
        return true;
    return false;
  }));
  kuyruk.hepsiniDurdur();
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.aktarimBlogu()->isHidden(); }));
  // The jobs hold a reference to this local flag, while the queue belongs to the fixture and
  // outlives it. Events are therefore processed once more, so that the loops can end before the
  // test returns.
  birak = true;
  test::olaylariIsle(100);
  EXPECT_TRUE(ekran.canliBlok()->isHidden());
}

TEST_F(ErisimGecmisiEkraniTest, BosSeritSayaclarVeCalisanCubuk) {
  // A record whose items were all deleted and one whose details have no item keys: both
  // rows as high as a row without a strip, once the strips are read.
  OgelerCompanion o =
      OgelerCompanion::insert(QStringLiteral("s1"), QStringLiteral("/f"), QStringLiteral("s1.jpg"),
                              QStringLiteral("foto"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
  o.silindi = true;
  test::tamamla(db.ogeler().ogeleriTopluKaydet({o}));
  // The first record names an item that exists but is marked deleted, the second names none. They
  // reach an empty strip by different ways.
  for (const auto &[cihaz, uuid] : {std::pair{"Silinen", "s1"}, std::pair{"Anahtarsiz", ""}}) {
    IletisimLogServisi::Ekleme e;
    e.sayacaYaz = false;
    e.detaylar = {ErisimDetay{QStringLiteral("s1.jpg"), QStringLiteral("yedeklendi"), 0, QLatin1String(uuid)}};
    test::tamamla(log.ekle(QLatin1String(cihaz), LogTur::yedekleme, LogYon::gonder, e));
  }
  ErisimGecmisiEkrani ekran(&db, nullptr, &log, &kuyruk);
  ekran.resize(700, 800);
  ekran.show();
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.model()->rowCount() == 2; }));
  // Both strips have to be read first, because a row's height may change when its strip arrives.
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.model()->serit(0) && ekran.model()->serit(1); }));
  EXPECT_EQ(ekran.model()->serit(0)->ogeler.size(), 0u);
  EXPECT_EQ(ekran.model()->serit(1)->ogeler.size(), 0u);
  // Gives the list time to lay out its rows again before their rectangles are measured.
  test::olaylariIsle(50);
  EXPECT_EQ(ekran.liste()->visualRect(ekran.model()->index(0)).height(),
            ekran.liste()->visualRect(ekran.model()->index(1)).height());
  // Both counters at zero read "0 KB".
  int sifir = 0;
  // Each matching label adds 1, so the sum is the number of labels that read exactly "0 KB".
  for (QLabel *l : ekran.findChildren<QLabel *>())
    sifir += l->text() == QLatin1String("0 KB");
  EXPECT_EQ(sifir, 2);
  // A running job without a fraction: a moving bar.
  bool birak = false;
  // Unlike the jobs in the test above, this one never sets ilerleme.
  kuyruk.ekle(AktarimKuyrugu::isYap(QStringLiteral("c"), AktarimTuru::dosya, AktarimYonu::indir, QStringLiteral("C"),
                                    [&birak](AktarimIsiPtr is) -> QCoro::Task<void> {
                                      while (!birak && !is->iptalMi())
                                        co_await bekle(20);
                                    }));
  QProgressBar *cubuk = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] {
    const auto &l = kuyruk.isler().deger().liste;
    // The bar is looked up again in each round, since it does not exist until the block has built
    // the job's row.
    cubuk = ekran.aktarimBlogu()->findChild<QProgressBar *>();
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator. The checks for
    // an empty list and a null bar come first, so that neither is used too early.
    return !l.empty() && l.front()->durum == AktarimDurum::calisiyor && cubuk && cubuk->maximum() == 0;
  }));
  kuyruk.hepsiniDurdur();
  birak = true;
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.aktarimBlogu()->isHidden(); }));
  // Lets the cancelled job leave its loop while birak still exists.
  test::olaylariIsle(100);
}

} // namespace

namespace {

TEST(GeriYuklemeKlasorDialoguTest, SecimVeKapanmayanDialog) {
  QWidget ust;
  ust.resize(600, 500);
  ust.show();
  // The first folder has two source devices and is already present; the second has no devices and
  // is not. Between them they cover a row with a subtitle and a row without.
  QList<GeriYuklemeKlasoru> klasorler{{QStringLiteral("/home/u/Foto"),
                                       {QStringLiteral("Laptop"), QStringLiteral("Aile")},
                                       QStringLiteral("medya"),
                                       true},
                                      {QStringLiteral("/home/u/Yeni"), {}, QStringLiteral("medya"), false}};
  auto *d = new GeriYuklemeKlasorDialogu(klasorler, &ust);
  // The class's own static sor() hides the inherited one, so the base has to be named. The
  // returned task stays pending until a button answers it.
  auto soru = d->ZorunluDialog::sor();
  ASSERT_TRUE(test::bekleKadar([&] { return d->isVisible(); }));
  EXPECT_TRUE(d->isModal() || d->windowModality() != Qt::NonModal);
  // Every folder starts out ticked.
  EXPECT_EQ(d->secilenler(), (QSet<QString>{QStringLiteral("/home/u/Foto"), QStringLiteral("/home/u/Yeni")}));
  QStringList altlar;
  for (QLabel *l : d->findChildren<QLabel *>(QStringLiteral("altMetin")))
    altlar << l->text();
  // Exactly one subtitle is expected, since the second folder has neither devices nor the present
  // mark to tell of.
  EXPECT_EQ(altlar, (QStringList{QStringLiteral("→ Laptop, Aile  ·  ") +
                                 AppL10n::t(QStringLiteral("eslesme_geri_klasor_mevcut"))}));
  d->grab().save(test::ciktiKlasoru() + QStringLiteral("/geri_yukleme_klasor_dialogu_") +
                 QGuiApplication::platformName() + QStringLiteral(".png"));
  // Escape and the close button leave it open.
  QTest::keyClick(d, Qt::Key_Escape);
  d->close();
  test::olaylariIsle(50);
  EXPECT_TRUE(d->isVisible());
  // The boxes follow the order of klasorler, so index 1 is "/home/u/Yeni".
  d->kutular().at(1)->setChecked(false);
  EXPECT_EQ(d->secilenler(), QSet<QString>{QStringLiteral("/home/u/Foto")});
  d->findChild<QPushButton *>(QStringLiteral("olustur"))->click();
  EXPECT_EQ(test::tamamla(std::move(soru)), int(QDialog::Accepted));
  // The choice can still be read after the answer, so the dialog does not delete itself when it
  // closes.
  EXPECT_EQ(d->secilenler(), QSet<QString>{QStringLiteral("/home/u/Foto")});
  // Must go before the next dialog opens: findChild() below could otherwise return this closed
  // one, and the wait for a visible dialog would fail.
  delete d;
  // "No" declines everything.
  auto hayir = GeriYuklemeKlasorDialogu::sor(klasorler, &ust);
  QDialog *acik = nullptr;
  // The static sor() returns only the task, so the dialog is reached as a child of the parent
  // window.
  ASSERT_TRUE(test::bekleKadar([&] {
    acik = ust.findChild<GeriYuklemeKlasorDialogu *>();
    return acik && acik->isVisible();
  }));
  acik->findChild<QPushButton *>(QStringLiteral("hayir"))->click();
  // The boxes were still ticked, yet the answer is an empty set.
  EXPECT_EQ(test::tamamla(std::move(hayir)), QSet<QString>());
}

} // namespace
