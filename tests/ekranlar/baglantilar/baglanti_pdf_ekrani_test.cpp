#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglanti_pdf_ekrani.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/indirme_sunuculari.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/veritabani.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

QByteArray pdfBaytlari() {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  {
    QPdfWriter w(&b);
    QPainter p(&w);
    p.drawText(100, 100, u"Merhaba"_s);
  }
  return b.data();
}

// Shortened limits for the silent servers; restored at the end.
struct PdfSinirlari {
  BaglantiServisi::DosyaSinirlari once = BaglantiServisi::dosyaSinirlari();
  PdfSinirlari() {
    auto &s = BaglantiServisi::dosyaSinirlari();
    s.dosyaIstekMs = 3000;
    s.dosyaBasliklarMs = 1500;
    s.dosyaAktarimMs = 1500;
  }
  ~PdfSinirlari() { BaglantiServisi::dosyaSinirlari() = once; }
};

} // namespace

// The download's states: no size announced (the ring spins, then the document shows
// under its safe name), a 404, a size above the limit, a silent server (the failure text
// and no actions), and closing mid-download (nothing left in the downloads folder).
TEST(BaglantiPdfEkrani, IndirmeDurumlari) {
  test::GeciciEv ev;
  QTemporaryDir kok;
  Veritabani v{kok.path() + "/kavilo.sqlite"};
  PdfSinirlari sinir;
  const QByteArray pdf = pdfBaytlari();
  QByteArray istek;
  bool sessiz = false;
  test::HataliSunucu s([&](const QByteArray &) -> test::HataliSunucu::Yanit { return {istek, sessiz}; });
  auto ac = [&](const QByteArray &yanit) {
    istek = yanit;
    auto e = std::make_unique<BaglantiPdfEkrani>(v, u"http://127.0.0.1:%1/belge.pdf"_s.arg(s.port()));
    e->resize(600, 500);
    e->show();
    return e;
  };
  const QString klasor = ev.yol() + "/.cache/kavilo/baglanti_indirme";
  {
    // No Content-Length: the ring spins to the end; the name comes from the server, made safe.
    auto e = ac("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
                "filename=\"../../x.pdf\"\r\nConnection: close\r\n\r\n" +
                pdf);
    EXPECT_FALSE(e->ilerleme());
    ASSERT_TRUE(test::bekleKadar([&] { return e->indirmeBitti(); }, 15000));
    EXPECT_FALSE(e->ilerleme());
    ASSERT_TRUE(e->dosya());
    EXPECT_FALSE(e->ad().contains(u'/'));
    EXPECT_TRUE(e->ad().endsWith(u"x.pdf"_s)) << e->ad().toStdString();
    EXPECT_EQ(QFileInfo(*e->dosya()).absolutePath(), klasor);
    EXPECT_TRUE(e->gorunum()->isVisible());
    EXPECT_TRUE(e->findChild<QToolButton *>("kaydet")->isVisible());
    EXPECT_FALSE(e->findChild<QToolButton *>("gonder"));
    const QString yol = *e->dosya();
    e.reset();
    EXPECT_FALSE(QFile::exists(yol)); // a shown file goes with the screen
  }
  {
    // Announced size: the ring fills.
    auto e = ac(test::HataliSunucu::cevap(200, "Content-Type: application/pdf\r\n", pdf));
    ASSERT_TRUE(test::bekleKadar([&] { return e->indirmeBitti(); }, 15000));
    ASSERT_TRUE(e->ilerleme());
    EXPECT_DOUBLE_EQ(*e->ilerleme(), 1.0);
  }
  struct Hata {
    const char *ad;
    QByteArray yanit;
    bool sessiz;
  };
  for (const Hata &h : {Hata{"404", test::HataliSunucu::cevap(404, "", "yok"), false},
                        Hata{"300 MiB", test::HataliSunucu::cevap(200, "", "", 300LL * 1024 * 1024), false},
                        Hata{"sessiz", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nab", true}}) {
    SCOPED_TRACE(h.ad);
    istek = h.yanit;
    sessiz = h.sessiz;
    BaglantiPdfEkrani e(v, u"http://127.0.0.1:%1/b.pdf"_s.arg(s.port()));
    e.show();
    ASSERT_TRUE(test::bekleKadar([&] { return e.indirmeBitti(); }, 15000));
    EXPECT_TRUE(e.basarisiz());
    EXPECT_FALSE(e.dosya());
    EXPECT_FALSE(e.findChild<QToolButton *>("kaydet")->isVisible());
    EXPECT_TRUE(QDir(klasor).entryList(QDir::Files).isEmpty());
  }
  // Closed while the body is still coming: the partial file does not stay.
  sessiz = true;
  istek = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(5000, 'x');
  {
    auto e = ac(istek);
    ASSERT_TRUE(test::bekleKadar([&] { return !QDir(klasor).entryList(QDir::Files).isEmpty(); }, 15000));
    e.reset();
  }
  EXPECT_TRUE(test::bekleKadar([&] { return QDir(klasor).entryList(QDir::Files).isEmpty(); }, 15000));
}

// Pictures for a person to look at, light and dark: downloading (the ring part filled),
// shown, failed (a 404) and saved into the gallery (the save button's check).
TEST(BaglantiPdfEkranGoruntusu, AcikVeKoyu) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + u"/tercihler.json"_s);
  AyarlarServisi ayar(depo);
  Veritabani v{ev.yol() + u"/kavilo.sqlite"_s};
  IndeksleyiciServisi ind(v, depo, nullptr);
  Veritabani *eskiDb = db;
  IndeksleyiciServisi *eskiInd = indeksleyici;
  AyarlarServisi *eskiAyar = ayarlar;
  db = &v;
  indeksleyici = &ind;
  ayarlar = &ayar;
  AppL10n::sifirla();
  test::tamamla(AppL10n::baslat(depo));
  const QByteArray pdf = pdfBaytlari();
  QByteArray istek;
  bool sessiz = false;
  test::HataliSunucu s([&](const QByteArray &) -> test::HataliSunucu::Yanit { return {istek, sessiz}; });
  for (const auto &[tema, p] : {std::pair("acik", Parlaklik::acik), std::pair("koyu", Parlaklik::koyu)}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), p));
    auto kaydet = [&](QWidget *e, const char *ad) {
      test::olaylariIsle(60);
      const QString yol = test::ciktiKlasoru() + u"/baglanti_pdf_%1_%2.png"_s.arg(QLatin1String(tema), ad);
      EXPECT_TRUE(e->grab().save(yol)) << yol.toStdString();
    };
    auto ac = [&](const QByteArray &yanit, bool sus) {
      istek = yanit;
      sessiz = sus;
      auto e = std::make_unique<BaglantiPdfEkrani>(v, u"http://127.0.0.1:%1/Rapor.pdf"_s.arg(s.port()));
      e->resize(600, 500);
      e->show();
      return e;
    };
    {
      auto e = ac("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 100000\r\n\r\n" +
                      QByteArray(40000, 'x'),
                  true);
      ASSERT_TRUE(test::bekleKadar([&] { return e->ilerleme() && *e->ilerleme() > 0.3; }, 15000));
      kaydet(e.get(), "indiriliyor");
    }
    {
      auto e = ac(test::HataliSunucu::cevap(404, "", "yok"), false);
      ASSERT_TRUE(test::bekleKadar([&] { return e->indirmeBitti(); }, 15000));
      ASSERT_TRUE(e->basarisiz());
      kaydet(e.get(), "basarisiz");
    }
    auto e = ac(test::HataliSunucu::cevap(200, "Content-Type: application/pdf\r\n", pdf), false);
    ASSERT_TRUE(test::bekleKadar([&] { return e->indirmeBitti(); }, 15000));
    ASSERT_TRUE(e->dosya());
    kaydet(e.get(), "gosteriliyor");
    test::tamamla(e->kaydet());
    ASSERT_TRUE(e->kaydedildi());
    kaydet(e.get(), "kaydedildi");
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  AppL10n::sifirla();
  db = eskiDb;
  indeksleyici = eskiInd;
  ayarlar = eskiAyar;
}
