// Pictures for a person to look at, light and dark, in the test output folder: the album
// invitation balloons of both sides after each answer (waiting, sent, delivered,
// accepted, refused, closed) beside a pairing request, and the pairing password dialog
// after a wrong try (taller by its error line). Beside each it checks what the picture is meant to show: which
// balloons carry the answer and close buttons, and the tries left.

#include "destek/test_ortami.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "ekranlar/iletisim/iletisim_sifre_dialogu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/cihaz_son_acilma.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Runs the event loop for a moment before the grab, so that pending layout and painting reach the
// picture. The name joins picture, theme and platform, such as
// davet_album_balonlari_acik_offscreen.png, so a run on another platform does not overwrite it. A
// failed save is an EXPECT and lets the remaining pictures be made.
void _resimKaydet(QWidget &w, const QString &ad, const QString &tema) {
  olaylariIsle(200);
  const QString yol = ciktiKlasoru() + QStringLiteral("/davet_") + ad + u'_' + tema + u'_' +
                      QGuiApplication::platformName() + QStringLiteral(".png");
  EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
}

TEST(DavetGoruntuleri, AlbumBalonlariVeSifreHatasi) {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/m.json")};
  tamamla(AppL10n::baslat(depo));
  CihazSonAcilma::testIcinSifirla();
  // The store is handed over as a plain pointer to a local, which is why the end of the test sets
  // it back to null.
  CihazSonAcilma::depoAyarla(&depo);
  Veritabani vt;
  CihazlarCompanion c = CihazlarCompanion::insert(QStringLiteral("P1"), QStringLiteral("Ali'nin dizüstü"));
  c.guvenToken = QStringLiteral("t");
  c.kullaniciAdi = QStringLiteral("ali");
  c.katman = 1;
  tamamla(vt.cihazlar().cihazKaydet(c));
  // A fixed start instead of the current time keeps the times in the pictures the same from run to
  // run.
  const qint64 t0 = QDateTime(QDate(2025, 7, 12), QTime(10, 0)).toMSecsSinceEpoch();
  struct Davet {
    const char *yon, *durum, *ad;
  };
  // The order matters: ids are given by position, a1 to a9, and the button check below names a1
  // (incoming, waiting), a2 (incoming, accepted) and a7 (outgoing, accepted).
  const std::vector<Davet> davetler{
      {"gelen", "bekliyor", "Tatil"},      {"gelen", "indirildi", "Deniz"}, {"gelen", "reddedildi", "Kamp"},
      {"gelen", "kapatildi", "Düğün"},     {"giden", "gonderiliyor", "Kış"}, {"giden", "ulasti", "Bahar"},
      {"giden", "indirildi", "Yaz"},       {"giden", "reddedildi", "Okul"}, {"giden", "kapatildi", "Eski ev"},
  };
  int n = 0;
  for (const Davet &d : davetler) {
    // The pre-increment makes n both the id and the minute offset: the first row is a1 at 10:01,
    // the ninth a9 at 10:09.
    const QString id = QStringLiteral("a%1").arg(++n);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(t0 + n * 60'000);
    auto k = IletisimKayitlariCompanion::insert(id, QStringLiteral("P1"), QString::fromLatin1(d.yon), id,
                                                QStringLiteral("album"), QString::fromLatin1(d.durum), t, t);
    k.dosyaAdi = QString::fromUtf8(d.ad);
    k.ogeTuru = QString::number(10 * n);
    k.boyut = 42'000'000LL * n;
    // Only an outgoing invitation carries a number here, the id of the sender's own album;
    // incoming ones leave it empty.
    k.icerik = QString::fromLatin1(d.yon) == u"giden" ? QString::number(n) : QString();
    tamamla(vt.iletisim().iletisimKaydet(k));
  }
  {
    // 10:20 is later than a9 at 10:09, so the pairing request is the newest record.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(t0 + 20 * 60'000);
    auto k = IletisimKayitlariCompanion::insert(QStringLiteral("eslesme_e1"), QStringLiteral("P1"),
                                                QStringLiteral("gelen"), QStringLiteral("eslesme_e1"),
                                                QStringLiteral("eslesme"), QStringLiteral("bekliyor"), t, t);
    k.dosyaAdi = QStringLiteral("Cem");
    k.icerik = QStringLiteral(R"({"eslesmeId":"e1","kategori":"arkadas","sifreOzet":"x","handle":"cem"})");
    tamamla(vt.iletisim().iletisimKaydet(k));
    // Counts the pairing request too, so the screen is expected to hold 10 records.
    ++n;
  }
  // The digest is made with P1, the same id the dialog gets below; the password typed there
  // differs from this one.
  const QString ozet = *InternetEslesmeServisi::sifreOzeti(QStringLiteral("P1"), QStringLiteral("parola"));

  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(adi);
    const QString tema = QString::fromLatin1(adi);
    // The theme is applied before the widgets are built, and each widget lives in its own block,
    // so none is carried over from the light round into the dark one.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    {
      IletisimEkrani e(vt, QStringLiteral("P1"), {});
      e.resize(480, 1700);
      e.show();
      // Records arrive asynchronously; nothing about the balloons can be checked before all of
      // them are there.
      ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == static_cast<std::size_t>(n); }));
      // Answer buttons only on the waiting incoming invitation; close on both accepted ones.
      ASSERT_TRUE(bekleKadar([&] { return e.findChild<QPushButton *>(QStringLiteral("album_kabul|a1")) != nullptr; }));
      QStringList dugmeler;
      for (const QPushButton *b : e.findChildren<QPushButton *>())
        if (b->isVisible() && b->objectName().startsWith(QStringLiteral("album_")))
          dugmeler << b->objectName();
      // Sorting makes the comparison independent of the order in which findChildren walks the
      // widget tree.
      dugmeler.sort();
      EXPECT_EQ(dugmeler, (QStringList{QStringLiteral("album_kabul|a1"), QStringLiteral("album_kapat|a2"),
                                       QStringLiteral("album_kapat|a7"), QStringLiteral("album_reddet|a1")}));
      e.liste()->scrollToTop();
      _resimKaydet(e, QStringLiteral("album_balonlari"), tema);
    }
    {
      EslesmeSifreDialogu d(QStringLiteral("P1"), ozet);
      d.show();
      d.alan()->setText(QStringLiteral("yanlis"));
      QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("eslesme_sifre_kabul")), Qt::LeftButton);
      // The argument n is the number of tries left: one wrong password leaves 4.
      EXPECT_EQ(d.hataMetni(),
                AppL10n::t(QStringLiteral("eslesme_sifre_yanlis"), {{QStringLiteral("n"), QStringLiteral("4")}}));
      olaylariIsle(50);
      // The error line makes the window taller; the wrapped explanation keeps its lines.
      for (const QLabel *l : d.findChildren<QLabel *>())
        if (l->wordWrap()) {
          // A wrapped label squeezed below the height its text needs at its current width would
          // lose lines.
          EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
        }
      _resimKaydet(d, QStringLiteral("eslesme_sifre_hatasi"), tema);
      d.reject();
    }
  }
  // The store is a local of this test, so the global pointer to it has to go before the store is
  // destroyed.
  CihazSonAcilma::depoAyarla(nullptr);
  CihazSonAcilma::testIcinSifirla();
}

} // namespace
