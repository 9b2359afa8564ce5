// Screenshots of the photo editor in the light and the dark theme: at rest, crop mode, a
// drawing tool with its rows, the text tool with its strip, an edited box with the font
// picker, the view panel's three tabs, a set of three, the save dialog and a picture that
// does not open. They go to build/test-ciktilari/.

#include "cekirdek/gorev.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "widgets/duzenleme/metin_kutu_ogesi.h"

#include "destek/test_ortami.h"

#include <QDialog>
#include <QFile>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Holds a theme for one scope: the constructor applies a surface made from a fixed seed and the
// given brightness. The destructor doesn't return to whatever was applied before, but applies the
// light surface of kIlkTohum.
class DuzenleTemaKapsami {
public:
  explicit DuzenleTemaKapsami(Parlaklik p) { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), p)); }
  ~DuzenleTemaKapsami() {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  }
};

// Paints a 1200 × 800 scene and returns `yol`, so a call can stand where the path is needed. The
// green ellipse is centred below the picture at y 900 with a vertical radius of 380, so only its
// top, from y 520 down, shows as a hill.
QString manzara(const QString &yol, QColor gok) {
  QImage r(1200, 800, QImage::Format_RGB32);
  QPainter p(&r);
  QLinearGradient g(0, 0, 0, 800);
  g.setColorAt(0, gok);
  g.setColorAt(1, gok.darker(160));
  p.fillRect(r.rect(), g);
  p.setBrush(QColor(60, 140, 70));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(300, 900), 700, 380);
  p.setBrush(QColor(250, 220, 90));
  p.drawEllipse(QPointF(950, 180), 90, 90);
  p.end();
  r.save(yol);
  return yol;
}

// Runs the event loop for 150 ms first so that pending layout and painting get into the grab. The
// platform's name ends the file name, as in duzenle_kalem_koyu_offscreen.png, which keeps runs on
// different platforms apart.
void resimKaydet(QWidget *w, const QString &ad) {
  olaylariIsle(150);
  const QString yol = ciktiKlasoru() + QStringLiteral("/duzenle_") + ad + u'_' + QGuiApplication::platformName() +
                      QStringLiteral(".png");
  EXPECT_TRUE(w->grab().save(yol)) << yol.toStdString();
}

} // namespace

TEST(DuzenleEkranGoruntusu, DurumlarAcikVeKoyu) {
  QTemporaryDir d;
  const QByteArray eski = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", (d.path() + "/onbellek").toUtf8());
  const QString a = manzara(d.filePath("a.png"), QColor(120, 170, 230));
  const QString b = manzara(d.filePath("b.png"), QColor(230, 150, 110));
  const QString c = manzara(d.filePath("c.png"), QColor(150, 110, 200));
  QFile bozuk(d.filePath("bozuk.jpg"));
  ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
  // Plain text under a .jpg name: the file exists and can be read, but holds no picture to decode.
  bozuk.write("resim değil");
  bozuk.close();
  for (const auto &[tema, ad] : {std::pair{Parlaklik::acik, "acik"}, std::pair{Parlaklik::koyu, "koyu"}}) {
    // Declared before the editors of this pass, so the theme is put back only after they are
    // deleted.
    DuzenleTemaKapsami kapsam(tema);
    const QString son = QString::fromLatin1(ad);
    // Opens an editor that the caller must delete. The list of paths is filled only for a set; a
    // single picture goes by `resimYolu` alone.
    auto ac = [&](QStringList yollar) {
      ResimDuzenleOturumu::Ayarlar ay;
      ay.resimYolu = yollar.first();
      if (yollar.size() > 1)
        ay.resimYollari = yollar;
      auto *e = new ResimDuzenleEkrani(ay);
      e->resize(900, 820);
      e->show();
      // Either outcome ends the wait, so the broken file doesn't run into the timeout. EXPECT is
      // used because a fatal assertion can't return from a lambda that gives back a value.
      EXPECT_TRUE(bekleKadar([&] { return !e->oturum().resim().isNull() || e->oturum().acmaHatasi(); }));
      olaylariIsle(100);
      return e;
    };
    {
      ResimDuzenleEkrani *e = ac({a});
      resimKaydet(e, "dinlenme_" + son);
      e->aracDegistir(AracTip::kalem);
      // A sawtooth: x goes from 130 to 700 in steps of 30 while y runs through 460, 420, 380, 340
      // and 500.
      e->oturum().cizimBaslat({100, 500});
      for (int i = 1; i <= 20; ++i)
        e->oturum().cizimGuncelle({100.0 + i * 30, 500.0 - (i % 5) * 40});
      e->oturum().cizimBitir();
      resimKaydet(e, "kalem_" + son);
      e->aracDegistir(AracTip::kirpma);
      bekleKadar([&] { return e->oturum().kirpmaDikdortgeni().has_value(); });
      resimKaydet(e, "kirpma_" + son);
      e->oturum().kirpmaIptal();
      e->aracDegistir(AracTip::metin);
      resimKaydet(e, "metin_" + son);
      e->metinKutuTekDokunus({400, 300});
      const QString id = e->oturum().metinKutulari()[0].id;
      // textCursor() returns a copy, but inserting through it still edits the item's document.
      e->kutuOgesi(id)->metinAlani()->textCursor().insertText(QStringLiteral("Merhaba"));
      e->stilDegistir([](MetinSeritDegerleri &s) { s.cerceve = MetinKutuCerceveTipi::konusma; });
      e->metinKutuFontOverlayGoster(e->metinSerit()->dugme(QStringLiteral("cizim_yazi_tipi")));
      resimKaydet(e, "kutu_font_" + son);
      e->metinDuzenlemeOnay();
      e->aracDegistir(AracTip::tasima);
      for (int sekme = 1; sekme <= 3; ++sekme) {
        e->gorunumSekmeAc(sekme);
        resimKaydet(e, QStringLiteral("panel%1_").arg(sekme) + son);
      }
      // Started without waiting for its result, because the test itself has to answer the dialog
      // it brings up.
      arkaPlandaBaslat(e->kaydetVeDon(), QStringLiteral("test"));
      QDialog *soru = nullptr;
      // The assignment is also the condition: the wait ends once the search gives a non-null
      // dialog.
      ASSERT_TRUE(bekleKadar([&] { return (soru = e->window()->findChild<QDialog *>("duzenleKayitDialogu")); }));
      resimKaydet(soru, "kayit_" + son);
      soru->reject();
      // Gives the save task time to take in the rejection before its editor is deleted.
      olaylariIsle(50);
      delete e;
    }
    {
      ResimDuzenleEkrani *e = ac({a, b, c});
      resimKaydet(e, "uc_resim_" + son);
      delete e;
    }
    {
      ResimDuzenleEkrani *e = ac({d.filePath("bozuk.jpg")});
      resimKaydet(e, "acilamayan_" + son);
      delete e;
    }
  }
  olaylariIsle(50);
  qputenv("XDG_CACHE_HOME", eski);
}
