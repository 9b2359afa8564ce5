// The save-target dialog, the album chooser and the new-album dialog driven by QTest over
// a real database in a temporary home: the answers of every road through them, the
// rows each choice shows, the thumbnail's refusals, and pictures light and dark.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/png_basligi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Opens the dialogs over a plain parent window, works them with mouse and keys on children found
// by object name or type, and compares the answers. Dialogs built directly give their answer
// through sonuc() or secilen(); those opened by kayitDialoguGoster and albumSecDialogu give it
// through a coroutine, which the test starts, answers by way of the parent's child dialog and then
// waits for. The chooser test also swaps the global db for a database of its own. The last test
// saves pictures in both themes.
QWidget *kart(QWidget *d, const char *ad) { return d->findChild<QWidget *>(QString::fromLatin1(ad)); }

// QTest sends the click to the card itself, even where a child widget covers its centre.
void dokun(QWidget *d, const char *ad) {
  QWidget *k = kart(d, ad);
  ASSERT_NE(k, nullptr) << ad;
  QTest::mouseClick(k, Qt::LeftButton, {}, k->rect().center());
}

// Looks for a QPushButton, unlike dokun, whose cards can be any widget.
void tikla(QWidget *d, const char *ad) {
  auto *b = d->findChild<QPushButton *>(QString::fromLatin1(ad));
  ASSERT_NE(b, nullptr) << ad;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Lists the visible target cards without their prefix. isVisibleTo(d) asks whether a card would
// show if the dialog did, so this also works on dialogs that were not shown.
QStringList hedefler(QWidget *d) {
  QStringList l;
  // The fixed order makes the result comparable; it says nothing about the order on screen. mid(6)
  // cuts "hedef_", so "hedef_album" becomes "album".
  for (const char *ad : {"hedef_galeri", "hedef_album", "hedef_dokuman", "hedef_gonder", "hedef_paylas"})
    if (QWidget *k = kart(d, ad); k && k->isVisibleTo(d))
      l << QString::fromLatin1(ad).mid(6);
  return l;
}

struct Pencere {
  QWidget w;
  Pencere() {
    w.resize(720, 760);
    w.show();
  }
};

// Saves a picture of the widget alone into the output folder, for a person to look at; nothing
// compares it.
void kaydet(QWidget *d, const QString &ad) {
  test::olaylariIsle(250); // the selection fades over 180 ms
  d->grab().save(test::ciktiKlasoru() + u'/' + ad + QStringLiteral(".png"));
}

} // namespace

TEST(KayitDialogu, BaslikVeSatirlar) {
  // Declared before the dialogs so that it is destroyed after them. They are its children on the
  // stack, and a parent going first would try to delete them.
  Pencere p;
  KayitDialogu tek(1, false, "Foto", {}, &p.w);
  EXPECT_EQ(tek.baslik()->text(), "1 çekim nasıl kaydedilsin?");
  // findChild also finds hidden widgets, so these checks mean that the rows were not built at all.
  EXPECT_FALSE(kart(&tek, "format_resim"));
  EXPECT_FALSE(kart(&tek, "video_sd"));
  EXPECT_FALSE(kart(&tek, "uzerine_yaz"));
  EXPECT_EQ(hedefler(&tek), (QStringList{"galeri", "album", "gonder", "paylas"}));
  // Without a send screen the send card is left out.
  KayitDialogu gondermesiz(1, false, "Kolaj", {.gonderGoster = false}, &p.w);
  EXPECT_EQ(hedefler(&gondermesiz), (QStringList{"galeri", "album", "paylas"}));
  // With the second argument true the title carries no count, even for 3.
  KayitDialogu belge(3, true, "Belge", {}, &p.w);
  EXPECT_EQ(belge.baslik()->text(), "Belge nasıl kaydedilsin?");
  EXPECT_TRUE(kart(&belge, "format_pdfMetin"));
  KayitDialogu video(1, false, "Klip", {.video = true}, &p.w);
  EXPECT_EQ(video.baslik()->text(), "Video nasıl kaydedilsin?");
  EXPECT_TRUE(kart(&video, "video_gif"));
  KayitDialogu uc(3, false, "F", {}, &p.w);
  EXPECT_EQ(uc.baslik()->text(), "3 çekim nasıl kaydedilsin?");
}

TEST(KayitDialogu, FormatDegisinceHedefler) {
  Pencere p;
  KayitDialogu d(2, true, "Tarama", {}, &p.w);
  d.show();
  // Galeri gives way to dokuman, and dokuman back to galeri.
  dokun(&d, "format_pdfMetin");
  // No target was tapped here: the format alone moves it from galeri to dokuman.
  EXPECT_EQ(d.format(), KayitFormat::pdfMetin);
  EXPECT_EQ(d.hedef(), KayitHedef::dokuman);
  EXPECT_EQ(hedefler(&d), (QStringList{"dokuman", "gonder", "paylas"}));
  dokun(&d, "format_resim");
  EXPECT_EQ(d.hedef(), KayitHedef::galeri);
  // Album gives way to dokuman too; a chosen "gonder" or "paylas" survives both ways.
  dokun(&d, "hedef_album");
  dokun(&d, "format_pdfGoruntu");
  EXPECT_EQ(d.hedef(), KayitHedef::dokuman);
  // Both rounds start in a PDF format, pdfGoruntu in the first and pdfMetin in the second, so the
  // target crosses to pictures and back each time.
  for (const char *h : {"hedef_gonder", "hedef_paylas"}) {
    dokun(&d, h);
    const KayitHedef secilen = d.hedef();
    dokun(&d, "format_resim");
    EXPECT_EQ(d.hedef(), secilen);
    dokun(&d, "format_pdfMetin");
    EXPECT_EQ(d.hedef(), secilen);
  }
  // The card's check box is a tap target too.
  QWidget *kutu = kart(&d, "format_resim")->findChild<QLabel *>("onay_kutusu");
  ASSERT_NE(kutu, nullptr);
  // The click goes to the label, not to the card beneath it. The format is pdfMetin at this point,
  // so a change to resim proves that the tap counted.
  QTest::mouseClick(kutu, Qt::LeftButton, {}, kutu->rect().center());
  EXPECT_EQ(d.format(), KayitFormat::resim);
}

TEST(KayitDialogu, Sonuclar) {
  Pencere p;
  {
    SCOPED_TRACE("dokunmadan onay");
    KayitDialogu d(1, false, "Öneri", {}, &p.w);
    d.show();
    tikla(&d, "onayla");
    // The fields are format, target, name, delete, video format and overwrite; these are the
    // values when nothing is touched.
    EXPECT_EQ(d.sonuc(), (KayitSecim{KayitFormat::resim, KayitHedef::galeri, "Öneri", false, VideoBicim::sd, false}));
  }
  // The typed name is trimmed, and a blank one falls back to the suggestion.
  for (const auto &[yazilan, beklenen] :
       std::vector<std::pair<QString, QString>>{{"  Tatil  ", "Tatil"}, {"", "Öneri"}, {"   ", "Öneri"}}) {
    SCOPED_TRACE(yazilan.toStdString());
    KayitDialogu d(1, false, "Öneri", {}, &p.w);
    d.show();
    // The field starts with the suggestion, so it is cleared first; for the empty case keyClicks
    // then types nothing.
    d.adAlani()->clear();
    QTest::keyClicks(d.adAlani(), yazilan);
    tikla(&d, "onayla");
    ASSERT_TRUE(d.sonuc());
    EXPECT_EQ(d.sonuc()->ad, beklenen);
  }
  {
    SCOPED_TRACE("üzerine yaz");
    // Overwriting hides the name and the targets, but the answer still carries what was chosen
    // before: paylas, "Yeni ad" and gif.
    KayitDialogu d(1, false, "Öneri", {.uzerineYazGoster = true, .video = true}, &p.w);
    d.show();
    dokun(&d, "hedef_paylas");
    dokun(&d, "video_gif");
    d.adAlani()->setText("Yeni ad");
    dokun(&d, "uzerine_yaz");
    EXPECT_FALSE(d.adAlani()->isVisibleTo(&d));
    EXPECT_TRUE(hedefler(&d).isEmpty());
    tikla(&d, "onayla");
    EXPECT_EQ(d.sonuc(), (KayitSecim{KayitFormat::resim, KayitHedef::paylas, "Yeni ad", false, VideoBicim::gif, true}));
  }
  {
    SCOPED_TRACE("sil");
    KayitDialogu d(2, true, "Öneri", {}, &p.w);
    d.show();
    // A PDF format is chosen first to show that deleting also reports the current choices,
    // including the dokuman target that came with the format.
    dokun(&d, "format_pdfGoruntu");
    tikla(&d, "sil");
    EXPECT_EQ(d.sonuc(), (KayitSecim{KayitFormat::pdfGoruntu, KayitHedef::dokuman, "Öneri", true, VideoBicim::sd, false}));
    KayitDialogu silsiz(1, false, "x", {.silGoster = false}, &p.w);
    EXPECT_FALSE(silsiz.findChild<QPushButton *>("sil"));
  }
}

TEST(KayitDialogu, IptalVeDisariDokunma) {
  Pencere p;
  // Through the awaited form: "İptal", Escape and a press beside the card answer nothing.
  for (const int yol : {0, 1, 2}) {
    SCOPED_TRACE(yol);
    bool bitti = false;
    // Starts with a value, so the empty result at the end can only come from the awaited dialog.
    std::optional<KayitSecim> sonuc{KayitSecim{}};
    // The lambda outlives its coroutine, which refers to its captures.
    auto ac = [&]() -> QCoro::Task<void> {
      sonuc = co_await kayitDialoguGoster(&p.w, 1, false, "x");
      bitti = true;
    };
    // A QCoro task starts at once and runs up to its co_await, which opens the dialog; the task is
    // kept until the answer has arrived.
    auto gorev = ac();
    KayitDialogu *d = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (d = p.w.findChild<KayitDialogu *>()) && d->isVisible(); }));
    // The third road clicks at (4, 4) of the dialog widget itself, which reaches beyond the card,
    // so that point lies outside it.
    if (yol == 0)
      tikla(d, "iptal");
    else if (yol == 1)
      QTest::keyClick(d, Qt::Key_Escape);
    else
      QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(test::bekleKadar([&] { return bitti; }));
    EXPECT_FALSE(sonuc);
    test::olaylariIsle(50); // the dialog is deleted later
  }
  // A press inside the card changes nothing.
  KayitDialogu d(1, false, "x", {}, &p.w);
  d.show();
  // Gives the layout time to place the card, whose geometry is read on the next line.
  test::olaylariIsle(20);
  // The click is sent to the dialog and not to the card, so the dialog must tell from the position
  // that it lies inside.
  QTest::mouseClick(&d, Qt::LeftButton, {}, d.icerik()->geometry().center());
  EXPECT_TRUE(d.isVisible());
}

TEST(KayitDialogu, OnizlemeResmi) {
  Pencere p;
  QTemporaryDir k;
  const QString iyi = k.path() + "/iyi.jpg";
  QImage r(400, 200, QImage::Format_RGB32);
  r.fill(QColor(0x2e7d32));
  ASSERT_TRUE(r.save(iyi, "JPEG"));
  const QString dev = k.path() + "/dev.png";
  {
    QFile f(dev);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The header announces 30000 x 30000, which is 900 million pixels, far too many to decode for
    // a thumbnail.
    f.write(test::devPngBasligi(30000, 30000));
  }
  KayitDialogu var(1, false, "x", {.onizlemeYol = iyi}, &p.w);
  ASSERT_TRUE(test::bekleKadar([&] { return var.onizleme()->isVisibleTo(&var); }));
  // The 400 x 200 source is wide, but the thumbnail's place stays square.
  EXPECT_EQ(var.onizleme()->size(), QSize(56, 56));
  for (const QString &yol : {k.path() + "/yok.jpg", dev}) {
    SCOPED_TRACE(yol.toStdString());
    KayitDialogu d(1, false, "x", {.onizlemeYol = yol}, &p.w);
    // A refusal gives no signal to wait for, so the dialog gets 400 ms in which a thumbnail could
    // still have appeared.
    test::olaylariIsle(400);
    EXPECT_FALSE(d.onizleme()->isVisibleTo(&d));
  }
}

TEST(AlbumSecici, SecimYeniVeBos) {
  test::GeciciEv ev;
  SahteSaat saat; // the albums a second apart, so that "newest first" is one order
  SaatKapsami kapsam(saat);
  Veritabani vt(ev.yol() + "/kavilo.sqlite");
  Veritabani *eski = db;
  db = &vt;
  // Puts the old global back even when an ASSERT leaves the test early. It is declared after vt
  // and so runs before vt is destroyed, which keeps db from pointing at a dead database.
  struct Geri {
    Veritabani *e;
    ~Geri() { db = e; }
  } geri{eski};
  Pencere p;
  // No albums: an empty list, and "Yeni albüm" still there; a blank name makes nothing.
  {
    AlbumSecici s({}, &p.w);
    s.show();
    EXPECT_EQ(s.liste()->count(), 0);
    ASSERT_TRUE(s.yeniDugmesi()->isVisible());
    // The two blanks are typed and confirmed; the null string stands for pressing cancel instead.
    for (const QString &ad : {QStringLiteral("  "), QString()}) {
      QTest::mouseClick(s.yeniDugmesi(), Qt::LeftButton);
      YeniAlbumDialogu *y = nullptr;
      ASSERT_TRUE(test::bekleKadar([&] { return (y = s.findChild<YeniAlbumDialogu *>()) && y->isVisible(); }));
      // The dialog must give its field the focus on its own.
      ASSERT_TRUE(test::bekleKadar([&] { return y->alan()->hasFocus(); }));
      if (ad.isNull())
        tikla(y, "iptal");
      else {
        QTest::keyClicks(y->alan(), ad);
        tikla(y, "olustur");
      }
      test::olaylariIsle(100);
      // Neither road closes the chooser or gives it an answer.
      EXPECT_TRUE(s.isVisible());
      EXPECT_FALSE(s.secilen());
    }
    EXPECT_TRUE(test::tamamla(vt.klasorler().tumAlbumler()).empty());
  }
  // New albums by their safe names, through the awaited chooser.
  for (const auto &[yazilan, ad] : std::vector<std::pair<QString, QString>>{{" .. ", "Albüm"}, {"a/b", "a_b"}, {"Yaz", "Yaz"}}) {
    SCOPED_TRACE(yazilan.toStdString());
    bool bitti = false;
    std::optional<Album> sonuc;
    auto ac = [&]() -> QCoro::Task<void> {
      sonuc = co_await albumSecDialogu(&p.w, vt);
      bitti = true;
    };
    auto gorev = ac();
    AlbumSecici *s = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (s = p.w.findChild<AlbumSecici *>()) && s->isVisible(); }));
    QTest::mouseClick(s->yeniDugmesi(), Qt::LeftButton);
    YeniAlbumDialogu *y = nullptr;
    ASSERT_TRUE(test::bekleKadar([&] { return (y = s->findChild<YeniAlbumDialogu *>()) && y->isVisible(); }));
    QTest::keyClicks(y->alan(), yazilan);
    tikla(y, "olustur");
    // Creating the album also closes the chooser and answers with the new album, without a tap on
    // a row.
    ASSERT_TRUE(test::bekleKadar([&] { return bitti; }));
    ASSERT_TRUE(sonuc);
    EXPECT_EQ(sonuc->ad, ad);
    test::olaylariIsle(50);
    // Separates the creation times: Albüm, a_b and Yaz are made in that order, so newest first
    // gives Yaz, a_b, Albüm.
    saat.ilerlet(1000);
  }
  // Three albums, newest first; a tap on a row answers it.
  AlbumSecici s(test::tamamla(vt.klasorler().tumAlbumler()), &p.w);
  s.show();
  ASSERT_EQ(s.liste()->count(), 3);
  EXPECT_EQ(s.liste()->item(0)->text(), "Yaz");
  // visualItemRect is in viewport coordinates, so the click goes to the viewport. Row 1 is the
  // middle album, a_b.
  QTest::mouseClick(s.liste()->viewport(), Qt::LeftButton, {}, s.liste()->visualItemRect(s.liste()->item(1)).center());
  ASSERT_TRUE(s.secilen());
  EXPECT_EQ(s.secilen()->ad, "a_b");
  EXPECT_FALSE(s.isVisible());
}

TEST(KayitDialogu, Goruntuler) {
  Pencere p;
  QTemporaryDir k;
  const QString resim = k.path() + "/onizleme.jpg";
  QImage r(320, 240, QImage::Format_RGB32);
  r.fill(QColor(0x1565c0));
  ASSERT_TRUE(r.save(resim, "JPEG"));
  for (const bool koyu : {false, true}) {
    SCOPED_TRACE(koyu);
    const QColor tohum(0x3b6ea5);
    // Applied before the dialogs of this round are built, so that they are made under the theme
    // being pictured.
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(tohum) : SakinYuzey::acik(tohum));
    const QString ek = koyu ? QStringLiteral("_koyu") : QStringLiteral("_acik");
    {
      KayitDialogu d(1, false, "KAVILO_20240305", {.onizlemeYol = resim}, &p.w);
      d.show();
      // The thumbnail arrives after the dialog is shown, and the picture would lack it without
      // this wait.
      ASSERT_TRUE(test::bekleKadar([&] { return d.onizleme()->isVisibleTo(&d); }));
      kaydet(&d, "kayit_dialogu_tek" + ek);
    }
    {
      KayitDialogu d(3, true, "Tarama", {}, &p.w);
      d.show();
      dokun(&d, "format_pdfMetin");
      kaydet(&d, "kayit_dialogu_belge_ocr" + ek);
    }
    {
      KayitDialogu d(1, false, "Foto", {.uzerineYazGoster = true}, &p.w);
      d.show();
      dokun(&d, "uzerine_yaz");
      kaydet(&d, "kayit_dialogu_uzerine_yaz" + ek);
    }
    {
      std::vector<Album> albumler;
      // These albums exist in memory alone, so they can share the id 1.
      for (const char *ad : {"Yaz 2024", "Aile", "Kediler"})
        albumler.push_back(Album{1, QString::fromUtf8(ad), {}, false, false});
      AlbumSecici s(albumler, &p.w);
      s.show();
      kaydet(&s, "album_secici_uc" + ek);
      AlbumSecici bos({}, &p.w);
      bos.show();
      kaydet(&bos, "album_secici_bos" + ek);
    }
    {
      YeniAlbumDialogu y(&p.w);
      y.show();
      QTest::keyClicks(y.alan(), "Tatil");
      kaydet(&y, "yeni_album" + ek);
    }
  }
}
