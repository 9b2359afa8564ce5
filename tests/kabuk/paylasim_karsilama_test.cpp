// The root view's side of shared content: other programs' drops and pastes reach the
// share receiver as one batch; what is not a local file or a web address does not.

#include "destek/test_ortami.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "servisler/iletisim/paylasim_alici_servisi.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

// Each test gets a root view in a shown window and a folder with two real files and a subfolder.
// The share receiver is one object for the whole process, so it is reset before and after each
// test to keep batches from leaking into the next.
class PaylasimKarsilamaTest : public ::testing::Test {
protected:
  void SetUp() override {
    PaylasimAliciServisi::instance().sifirla();
    auto *v = new QVBoxLayout(&pencere_);
    v->setContentsMargins(0, 0, 0, 0);
    kok_ = new KaviloUygulamasi;
    v->addWidget(kok_);
    pencere_.resize(800, 600);
    pencere_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere_));
    ASSERT_TRUE(dir_.isValid());
    for (const char *ad : {"a.jpg", "b.jpg"}) {
      QFile f(dir_.filePath(QString::fromLatin1(ad)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
    QDir(dir_.path()).mkdir(u"klasor"_s);
  }
  void TearDown() override { PaylasimAliciServisi::instance().sifirla(); }

  // Drops `m` on the root view as another program would; whether it was taken.
  bool birak(QMimeData *m) {
    const QPoint yer(400, 300);
    QDragEnterEvent giris(yer, Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(kok_, &giris);
    if (!giris.isAccepted()) {
      delete m;
      return false;
    }
    QDropEvent birakma(QPointF(yer), Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(kok_, &birakma);
    delete m;
    return birakma.isAccepted();
  }
  // The batch published after the receiver's wait, or none within 3 s.
  std::optional<PaylasimPartisi> parti() {
    bekleKadar([] { return PaylasimAliciServisi::instance().kuyrukUzunlugu() > 0; }, 3000);
    return PaylasimAliciServisi::instance().siradaki();
  }

  QWidget pencere_;
  KaviloUygulamasi *kok_ = nullptr;
  QTemporaryDir dir_;
};

TEST_F(PaylasimKarsilamaTest, YabanciUriListesiBirPartiOlur) {
  auto *m = new QMimeData;
  m->setUrls({QUrl::fromLocalFile(dir_.filePath(u"a.jpg"_s)), QUrl::fromLocalFile(dir_.filePath(u"b.jpg"_s))});
  ASSERT_TRUE(birak(m));
  const std::optional<PaylasimPartisi> p = parti();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->ogeler.size(), 2u);
  EXPECT_EQ(p->ogeler[0].ad, u"a.jpg"_s);
  // Both files share one batch. The length is still 1 after parti(), so reading the next batch
  // does not remove it from the queue.
  EXPECT_EQ(PaylasimAliciServisi::instance().kuyrukUzunlugu(), 1);
}

TEST_F(PaylasimKarsilamaTest, AdresBaglantiOlur) {
  auto *m = new QMimeData;
  m->setUrls({QUrl(u"https://ornek.com/sayfa"_s)});
  ASSERT_TRUE(birak(m));
  const std::optional<PaylasimPartisi> p = parti();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->ogeler.size(), 1u);
  EXPECT_EQ(p->ogeler[0].tur, u"baglanti"_s);
}

TEST_F(PaylasimKarsilamaTest, BosVeYabanciHostluBirakmalarHicbirSeyVermez) {
  auto *bos = new QMimeData;
  EXPECT_FALSE(birak(bos));
  auto *baskaHost = new QMimeData;
  // Written as raw bytes, since the case needs a file address that carries a foreign host name.
  baskaHost->setData(u"text/uri-list"_s, "file://baskahost/x\r\n");
  EXPECT_FALSE(birak(baskaHost));
  // A folder is taken as a drop but dropped by the receiver's check.
  auto *klasor = new QMimeData;
  klasor->setUrls({QUrl::fromLocalFile(dir_.filePath(u"klasor"_s))});
  // The result is not checked, because the rule under test is that no batch comes out, whether or
  // not the view took the drop.
  birak(klasor);
  EXPECT_FALSE(parti());
}

TEST_F(PaylasimKarsilamaTest, YapistirmaDosyalarVeAdresler) {
  auto *m = new QMimeData;
  m->setData(u"x-special/gnome-copied-files"_s,
             "copy\n" + QUrl::fromLocalFile(dir_.filePath(u"a.jpg"_s)).toEncoded());
  // The clipboard takes ownership of `m`, so it is not deleted here.
  QApplication::clipboard()->setMimeData(m);
  kok_->setFocus();
  QTest::keyClick(kok_, Qt::Key_V, Qt::ControlModifier);
  std::optional<PaylasimPartisi> p = parti();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ogeler.size(), 1u);
  // The batch just read is still queued and would be returned again by the next parti(), so the
  // queue is emptied first.
  PaylasimAliciServisi::instance().sifirla();

  // Text that is not a web address must yield nothing, even though it has a scheme.
  QApplication::clipboard()->setText(u"javascript:alert(1)"_s);
  QTest::keyClick(kok_, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_FALSE(parti());
  QApplication::clipboard()->setText(u"  https://ornek.com/a  "_s);
  QTest::keyClick(kok_, Qt::Key_Insert, Qt::ShiftModifier);
  p = parti();
  ASSERT_TRUE(p);
  // The spaces around the pasted address are trimmed before it is stored.
  EXPECT_EQ(p->ogeler[0].yol, u"https://ornek.com/a"_s);
}

} // namespace
