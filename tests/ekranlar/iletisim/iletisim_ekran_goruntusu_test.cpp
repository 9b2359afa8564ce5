// Pictures of the conversation screens for a person to look at, light and dark, in the
// test output folder: a device conversation with items in every state (a preview, the
// ring, the resend button), album invitations, expressions and emoji, pairing requests,
// a group invitation, traces and two days; and the strip with a badge and the founding
// card. Beside each it checks what the picture is meant to show.

#include "destek/test_ortami.h"
#include "ekranlar/iletisim/iletisim_bandi.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "ekranlar/iletisim/iletisim_satir_modeli.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/cihaz_son_acilma.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Lets events run first so that layout and late updates are in the picture. The theme and the
// platform plugin are part of the file name, as in iletisim_cihaz_acik_offscreen.png, so runs on
// different platforms don't overwrite each other.
void _kaydet(QWidget &w, const QString &ad, const QString &tema) {
  olaylariIsle(200);
  const QString yol = ciktiKlasoru() + QStringLiteral("/iletisim_") + ad + u'_' + tema + u'_' +
                      QGuiApplication::platformName() + QStringLiteral(".png");
  EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
}

// Makes a small colour gradient as base64 JPEG, the form the records' onizleme field is given
// here. The factors keep each channel within a byte: at the far corner red is 226, green 182 and
// blue 107.
QString _onizleme() {
  QImage r(32, 24, QImage::Format_RGB32);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      r.setPixel(x, y, qRgb(40 + x * 6, 90 + y * 4, 200 - x * 3));
  QByteArray b;
  QBuffer t(&b);
  // QBuffer has to be open for writing before save can put the JPEG bytes into b.
  t.open(QIODevice::WriteOnly);
  r.save(&t, "JPEG", 60);
  return QString::fromLatin1(b.toBase64());
}

// Fills one conversation with a record for each look an item can have, then shows the device
// screen and the strip from the same database once per theme.
TEST(IletisimEkranGoruntusu, AcikVeKoyu) {
  // The themes applied below change the application's font, palette and style sheet; the
  // tests after this one measure rows in the ones they started with.
  struct TemaGeriAlici {
    // These initialisers run where geriAlici is declared, before any theme is applied, so they
    // hold the starting look.
    Tema tema = SakinYuzey::gecerli();
    QPalette palet = QApplication::palette();
    QFont yazi = QApplication::font();
    QString sayfa = qApp->styleSheet();
    ~TemaGeriAlici() {
      // The theme goes back first because applying it sets the palette, font and style sheet; the
      // saved values then replace whatever it set. Being a destructor, this also runs when an
      // ASSERT leaves the test early.
      SakinYuzey::uygula(tema);
      QApplication::setPalette(palet);
      QApplication::setFont(yazi);
      qApp->setStyleSheet(sayfa);
    }
  } geriAlici;
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/m.json")};
  tamamla(AppL10n::baslat(depo));
  CihazSonAcilma::testIcinSifirla();
  // The store is a local of this test and is passed by pointer, so the pointer is taken back at
  // the end before the store is destroyed.
  CihazSonAcilma::depoAyarla(&depo);
  Veritabani vt;
  CihazlarCompanion c = CihazlarCompanion::insert(QStringLiteral("P1"), QStringLiteral("Veli'nin dizüstü"));
  c.guvenToken = QStringLiteral("t");
  c.kullaniciAdi = QStringLiteral("veli");
  // This value makes the strip show the founding card next to the device's own.
  c.katman = 1;
  tamamla(vt.cihazlar().cihazKaydet(c));
  // Early evening local time: offsets of a few minutes stay on the first day, and 24 * 60 lands on
  // the next one even if the clocks shift by an hour.
  const qint64 t0 = QDateTime(QDate(2025, 3, 29), QTime(18, 0)).toMSecsSinceEpoch();
  int n = 0;
  // Adds one record dk minutes after t0. The ids follow the order of the calls, from k1, and the
  // expired item is the ninth. Its button is looked up below as k9, so a call added before it
  // would change that id.
  auto kayit = [&](const QString &yon, const QString &tur, const QString &durum, qint64 dk,
                   std::function<void(IletisimKayitlariCompanion &)> ayar = {}) {
    const QString id = QStringLiteral("k%1").arg(++n);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(t0 + dk * 60'000);
    auto k =
        IletisimKayitlariCompanion::insert(id, QStringLiteral("P1"), yon, QStringLiteral("g") + id, tur, durum, t, t);
    k.dosyaAdi = QStringLiteral("IMG_%1.jpg").arg(1000 + n);
    k.boyut = 1'250'000 + n * 10'000;
    k.ogeTuru = QStringLiteral("resim");
    // Runs after the defaults are set, so a caller can replace the file name, size or type, as the
    // album and pairing records do.
    if (ayar)
      ayar(k);
    tamamla(vt.iletisim().iletisimKaydet(k));
  };
  const QString giden = QStringLiteral("giden"), gelen = QStringLiteral("gelen");
  kayit(giden, QStringLiteral("oge"), QStringLiteral("indirildi"), 0);
  kayit(giden, QStringLiteral("oge"), QStringLiteral("indirildi"), 1);
  kayit(gelen, QStringLiteral("emoji"), QStringLiteral("ulasti"), 2, [](auto &k) { k.icerik = QStringLiteral("😀😀"); });
  // This record and the next are both incoming, pending and a minute apart, so they can share a
  // row.
  kayit(gelen, QStringLiteral("oge"), QStringLiteral("bekliyor"), 3, [&](auto &k) { k.onizleme = _onizleme(); });
  kayit(gelen, QStringLiteral("oge"), QStringLiteral("bekliyor"), 4, [&](auto &k) { k.onizleme = _onizleme(); });
  kayit(giden, QStringLiteral("ifade"), QStringLiteral("ulasti"), 5,
        [](auto &k) { k.icerik = QStringLiteral("if_03"); });
  kayit(giden, QStringLiteral("oge"), QStringLiteral("silindi"), 6);
  kayit(gelen, QStringLiteral("album"), QStringLiteral("bekliyor"), 7, [](auto &k) {
    k.dosyaAdi = QStringLiteral("Yaz tatili");
    k.ogeTuru = QStringLiteral("42");
  });
  // The next day.
  kayit(giden, QStringLiteral("oge"), QStringLiteral("suresi_doldu"), 24 * 60);
  kayit(giden, QStringLiteral("oge"), QStringLiteral("ulasti"), 24 * 60 + 1);
  // Pending like the earlier pair, but with the download already asked for, which is the state
  // that shows the ring.
  kayit(gelen, QStringLiteral("oge"), QStringLiteral("bekliyor"), 24 * 60 + 2, [&](auto &k) {
    k.indirIstendi = true;
    k.onizleme = _onizleme();
  });
  kayit(gelen, QStringLiteral("eslesme"), QStringLiteral("bekliyor"), 24 * 60 + 3, [](auto &k) {
    // In a pairing request the file name field carries the other side's name, and the content
    // holds the handle as JSON.
    k.dosyaAdi = QStringLiteral("Ayşe");
    k.icerik = QStringLiteral(R"({"handle":"ayse","kategori":"aile"})");
  });
  kayit(giden, QStringLiteral("grup_davet"), QStringLiteral("ulasti"), 24 * 60 + 4,
        [](auto &k) { k.icerik = QStringLiteral(R"({"simge":"🏠","ad":"Ev","tur":"aile"})"); });
  kayit(giden, QStringLiteral("album"), QStringLiteral("indirildi"), 24 * 60 + 5,
        [](auto &k) { k.dosyaAdi = QStringLiteral("Düğün"); });
  kayit(gelen, QStringLiteral("emoji"), QStringLiteral("silindi"), 24 * 60 + 6);

  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(adi);
    const QString tema = QString::fromLatin1(adi);
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    {
      IletisimEkrani e(vt, QStringLiteral("P1"), {});
      e.resize(480, 1400);
      e.show();
      // Waits for all the records, the two deleted ones included, since the row checks below read
      // a filled model.
      ASSERT_TRUE(bekleKadar([&] { return e.kayitlar().size() == static_cast<std::size_t>(n); }));
      // Two days, the first day's two items in one row, the pending pair in another.
      EXPECT_EQ(e.model()->satir(0).tur, IletisimSatirTuru::tarih);
      EXPECT_EQ(e.model()->satir(1).kayitlar.size(), 2u);
      EXPECT_TRUE(
          bekleKadar([&] { return e.findChild<QPushButton *>(QStringLiteral("tekrar_gonder|k9")) != nullptr; }));
      // Brings the first day into view, so the picture starts at the same place in each run and
      // theme.
      e.liste()->scrollToTop();
      _kaydet(e, QStringLiteral("cihaz"), tema);
    }
    {
      auto *bos = new QLabel(AppL10n::t(QStringLiteral("iletisim_klasor_bos")));
      IletisimBandi bant(vt, bos);
      bant.resize(480, IletisimBandi::kKartYukseklik);
      bant.show();
      // The two cards are P1's and the founding card. back() on the next line relies on this wait
      // having succeeded.
      ASSERT_TRUE(bekleKadar([&] { return bant.kartlar().size() == 2; }));
      EXPECT_EQ(bant.kartlar().back().tur, BantKarti::Tur::grupKur);
      _kaydet(bant, QStringLiteral("bant"), tema);
    }
  }
  // Clears the pointer while depo still exists and then resets the class's shared state, so that
  // later tests don't see this test's store or its values.
  CihazSonAcilma::depoAyarla(nullptr);
  CihazSonAcilma::testIcinSifirla();
}

} // namespace
