// Pictures of the access history for a person to look at, light and dark, written to the
// test output folder: the history with 400 records, a row expanded with its strip of
// thumbnails, the queued-transfers panel with a paused and a running job, and the
// folders dialog of a pairing-settings restore. Beside each picture it checks what the
// picture is meant to show (400 rows, the row open with its strip loaded, one paused and
// one running row).

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/erisim_gecmisi_ekrani.h"
#include "ekranlar/kurulum/geri_yukleme_klasor_dialogu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

constexpr int kKayit = 400;

void _kaydet(QWidget &w, const QString &ad, const QString &tema) {
  olaylariIsle(200);
  const QString yol = ciktiKlasoru() + QStringLiteral("/erisim_gecmisi_") + ad + u'_' + tema + u'_' +
                      QGuiApplication::platformName() + QStringLiteral(".png");
  EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
}

// 400 fresh records of five devices, newest first; the first records' details name items
// with thumbnails of their own colours.
QList<IletisimLogKaydi> _kayitlar(Veritabani &db, const QString &klasor) {
  std::vector<OgelerCompanion> ogeler;
  for (int i = 0; i < 8; ++i) {
    QImage r(320, 240, QImage::Format_RGB32);
    QPainter p(&r);
    QLinearGradient g(0, 0, 320, 240);
    g.setColorAt(0, QColor::fromHsv(i * 45, 160, 230));
    g.setColorAt(1, QColor::fromHsv((i * 45 + 90) % 360, 200, 120));
    p.fillRect(r.rect(), g);
    p.end();
    const QString uuid = QStringLiteral("u%1").arg(i);
    const QString yol = klasor + u'/' + uuid + QStringLiteral(".jpg");
    r.save(yol);
    OgelerCompanion o = OgelerCompanion::insert(uuid, klasor, uuid + QStringLiteral(".jpg"), QStringLiteral("foto"),
                                                QDateTime::currentDateTime(), QDateTime::currentDateTime());
    o.thumbnailYolu = yol;
    ogeler.push_back(o);
  }
  tamamla(db.ogeler().ogeleriTopluKaydet(ogeler));
  const QStringList cihazlar{QStringLiteral("Salon bilgisayarı"), QStringLiteral("Ofis"),
                             QStringLiteral("Ayşe'nin telefonu"), QStringLiteral("Tablet"), kYerelCihazAdi};
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  QList<IletisimLogKaydi> l;
  for (int i = 0; i < kKayit; ++i) {
    IletisimLogKaydi k;
    k.id = QStringLiteral("k%1").arg(i);
    k.cihazAd = cihazlar[i % cihazlar.size()];
    k.tur = LogTur(i % kLogTurSayisi);
    k.yon = i % 3 ? LogYon::gonder : LogYon::indir;
    k.tarihMs = simdi - qint64(i) * 90'000;
    k.ogeSayisi = i % 7;
    k.boyut = qint64(i % 7) * 2'345'678;
    k.dosyaTuru = k.ogeSayisi ? QStringLiteral("jpg") : QString();
    for (int d = 0; d < i % 7; ++d)
      k.detaylar << ErisimDetay{QStringLiteral("IMG_20260%1_%2.jpg").arg(i % 9 + 1).arg(d, 4, 10, QLatin1Char('0')),
                                QStringLiteral("yedeklendi"), 1'234'567,
                                i < 12 ? QStringLiteral("u%1").arg(d) : QString()};
    l << k;
  }
  return l;
}

} // namespace

TEST(ErisimGecmisiGoruntuleri, KayitlarSeritPanellerVeDialog) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  Veritabani db(ev.yol() + QStringLiteral("/kavilo.sqlite"));
  const QString logYolu = ev.yol() + QStringLiteral("/iletisim_loglari.json");
  {
    QFile f(logYolu);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(IletisimLogServisi::dosyaMetni(48'123'456, 3'456'789'012, _kayitlar(db, ev.yol())));
  }
  IletisimLogServisi log(logYolu);
  tamamla(log.yukle());
  ASSERT_EQ(log.kayitlar().deger().size(), kKayit);

  bool birak = false; // lets the queue's jobs end
  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(adi);
    const QString tema = QString::fromLatin1(adi);
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    AktarimKuyrugu kuyruk(nullptr);
    {
      ErisimGecmisiEkrani ekran(&db, nullptr, &log, &kuyruk);
      ekran.resize(720, 900);
      ekran.show();
      ASSERT_TRUE(bekleKadar([&] { return ekran.model()->rowCount() == kKayit; }));
      // The strips of the rows with one and with six known items are loaded before the picture.
      ASSERT_TRUE(bekleKadar([&] {
        const ErisimLogModeli::Serit *s = ekran.model()->serit(1);
        return s && s->ogeler.size() == 1;
      }));
      ASSERT_TRUE(bekleKadar([&] {
        const ErisimLogModeli::Serit *s = ekran.model()->serit(6);
        return s && s->ogeler.size() == 6;
      }));
      ekran.liste()->viewport()->update();
      _kaydet(ekran, QStringLiteral("400_kayit"), tema);

      // A click on the title of the row with six items opens its details.
      ekran.liste()->scrollTo(ekran.model()->index(6));
      olaylariIsle(50);
      const QRect alan = ekran.liste()->visualRect(ekran.model()->index(6));
      const int yukseklik = alan.height();
      QTest::mouseClick(ekran.liste()->viewport(), Qt::LeftButton, {}, alan.topLeft() + QPoint(60, 12));
      EXPECT_TRUE(ekran.model()->acikMi(6));
      ASSERT_TRUE(bekleKadar([&] { return ekran.liste()->visualRect(ekran.model()->index(6)).height() > yukseklik; }));
      ekran.liste()->scrollTo(ekran.model()->index(6), QAbstractItemView::PositionAtTop);
      _kaydet(ekran, QStringLiteral("acik_satir"), tema);

      // A paused job that had come half way, and a running one at half.
      const auto calisma = [&birak](AktarimIsiPtr is) -> QCoro::Task<void> {
        while (!birak && !is->iptalMi())
          co_await bekle(20);
      };
      const auto is = [&](const char *id, AktarimYonu yon, const QString &baslik) {
        AktarimIsiPtr j = AktarimKuyrugu::isYap(QLatin1String(id), AktarimTuru::dosya, yon, baslik, calisma);
        j->ilerleme = 0.5;
        kuyruk.ekle(j);
        return j;
      };
      birak = false;
      const AktarimIsiPtr a = is("a", AktarimYonu::gonder, QStringLiteral("Salon bilgisayarı · Fotoğraflar"));
      ASSERT_TRUE(bekleKadar([&] { return a->durum == AktarimDurum::calisiyor; }));
      kuyruk.hepsiniDuraklat();
      const AktarimIsiPtr b = is("b", AktarimYonu::indir, QStringLiteral("Ofis · Belgeler"));
      ASSERT_TRUE(bekleKadar([&] { return b->durum == AktarimDurum::calisiyor; }));
      QList<QProgressBar *> cubuklar;
      ASSERT_TRUE(bekleKadar([&] {
        cubuklar = ekran.aktarimBlogu()->findChildren<QProgressBar *>();
        return cubuklar.size() == 2;
      }));
      EXPECT_EQ(cubuklar[0]->value(), 0) << "paused: the bar at 0 although it had progressed";
      EXPECT_EQ(cubuklar[0]->maximum(), 1000);
      EXPECT_EQ(cubuklar[1]->value(), 500);
      ekran.liste()->scrollToTop();
      _kaydet(ekran, QStringLiteral("paneller"), tema);
      kuyruk.hepsiniDurdur();
      birak = true;
      ASSERT_TRUE(bekleKadar([&] { return ekran.aktarimBlogu()->isHidden(); }));
      olaylariIsle(100);
    }

    // The folders dialog of a restore.
    QWidget ust;
    ust.resize(640, 520);
    ust.show();
    const QList<GeriYuklemeKlasoru> klasorler{
        {QStringLiteral("/home/ali/Resimler"),
         {QStringLiteral("Laptop"), QStringLiteral("Salon")},
         QStringLiteral("medya"),
         true},
        {QStringLiteral("/home/ali/Resimler/Tatil 2025"), {QStringLiteral("Laptop")}, QStringLiteral("medya"), false},
        {QStringLiteral("/home/ali/Belgeler"), {QStringLiteral("Ofis")}, QStringLiteral("medya"), false}};
    auto soru = GeriYuklemeKlasorDialogu::sor(klasorler, &ust);
    GeriYuklemeKlasorDialogu *d = nullptr;
    ASSERT_TRUE(bekleKadar([&] {
      d = ust.findChild<GeriYuklemeKlasorDialogu *>();
      return d && d->isVisible();
    }));
    _kaydet(*d, QStringLiteral("geri_yukleme_dialogu"), tema);
    d->findChild<QPushButton *>(QStringLiteral("hayir"))->click();
    EXPECT_EQ(tamamla(std::move(soru)), QSet<QString>());
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
