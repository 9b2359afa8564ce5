/*
 * Checks how a batch of shared items is routed through its sheets, and how shared files are saved
 * into a folder. For routing, paylasimiYonlendir talks to a scripted face that answers each sheet
 * from a queue and logs each sheet and action as text; the log must then equal the expected list,
 * order included. No window or real file takes part in that. The folder test works on real files
 * instead, with the folder chooser replaced and one copy run under a size limit so that it breaks
 * off midway.
 */
#include "ekranlar/paylasim/paylasim_secim_sayfasi.h"

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/gezgin/paylasim_penceresi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

// A face that answers each sheet from a script and writes down what was asked and done.
class KayitYuzu final : public PaylasimYuzu {
public:
  // Answers are used from the front, one for each sheet; an empty optional stands for a sheet
  // closed without a choice.
  explicit KayitYuzu(std::deque<std::optional<QString>> cevaplar) : cevaplar_(std::move(cevaplar)) {}

  bool gorunuyor() override { return true; }
  // Logs the result codes of the entries offered, e.g. sayfa(ac,gonder,kaydet), and leaves the
  // title out. The scripted answer is not checked against those entries, which lets a case answer
  // with a choice the sheet did not offer.
  QCoro::Task<std::optional<QString>> sayfaSec(QString, QList<AltSayfaGirdisi> girdiler) override {
    QStringList s;
    for (const AltSayfaGirdisi &g : girdiler)
      s << g.sonuc;
    olaylar << u"sayfa("_s + s.join(u',') + u')';
    std::optional<QString> c;
    // A script that has run out answers like a closed sheet, so a sheet too many shows up as an
    // extra log entry and not as a crash.
    if (!cevaplar_.empty()) {
      c = cevaplar_.front();
      cevaplar_.pop_front();
    }
    co_return c;
  }
  QCoro::Task<void> gonderimAc(std::vector<PaylasilanOge> ogeler) override {
    olaylar << u"gonderim("_s + adlar(ogeler) + u')';
    co_return;
  }
  QCoro::Task<void> arsivAc(QString yol) override {
    olaylar << u"arsiv("_s + paylasim_bicim::ad(yol) + u')';
    co_return;
  }
  QCoro::Task<void> medyaAc(std::vector<PaylasilanOge> ogeler) override {
    olaylar << u"medya("_s + adlar(ogeler) + u')';
    co_return;
  }
  QCoro::Task<void> disaridaAc(QString yol) override {
    olaylar << u"disarida("_s + paylasim_bicim::ad(yol) + u')';
    co_return;
  }
  QCoro::Task<void> belgelerdeAc(PaylasilanOge oge) override {
    olaylar << u"belgelerde("_s + oge.ad + u')';
    co_return;
  }
  QCoro::Task<void> klasoreKaydet(std::vector<PaylasilanOge> ogeler) override {
    olaylar << u"klasor("_s + adlar(ogeler) + u')';
    co_return;
  }
  QCoro::Task<void> duzenle(QStringList resimler) override {
    olaylar << u"duzenle("_s + yollarinAdlari(resimler) + u')';
    co_return;
  }
  QCoro::Task<void> kolaj(QStringList resimler) override {
    olaylar << u"kolaj("_s + yollarinAdlari(resimler) + u')';
    co_return;
  }
  // Logs the kind with the name, e.g. video:v.mp4, since the kind given to each file is part of
  // what the cases check.
  QCoro::Task<void> kaydet(std::vector<KameraCekim> cekimler) override {
    QStringList s;
    for (const KameraCekim &c : cekimler)
      s << c.tur + u':' + paylasim_bicim::ad(c.yol);
    olaylar << u"kaydet("_s + s.join(u',') + u')';
    co_return;
  }
  // The flag picks the logged name, so storing addresses and storing them to open are told apart
  // in the expected lists.
  QCoro::Task<void> adresleriKaydet(QStringList adresler, bool ac) override {
    olaylar << (ac ? u"adresAc("_s : u"adresEkle("_s) + adresler.join(u',') + u')';
    co_return;
  }
  QCoro::Task<void> adresGonder(QString adres) override {
    olaylar << u"adresGonder("_s + adres + u')';
    co_return;
  }
  QCoro::Task<void> listeAc(PaylasilanOge liste) override {
    olaylar << u"liste("_s + liste.ad + u')';
    co_return;
  }
  // Counted and not logged, so the expected lists do not depend on when or how often the router
  // cleans up.
  void temizle() override { ++temizleme; }

  static QString yollarinAdlari(const QStringList &yollar) {
    QStringList s;
    for (const QString &y : yollar)
      s << paylasim_bicim::ad(y);
    return s.join(u',');
  }
  static QString adlar(const std::vector<PaylasilanOge> &o) {
    QStringList s;
    for (const PaylasilanOge &x : o)
      s << x.ad;
    return s.join(u',');
  }

  QStringList olaylar;
  int temizleme = 0;

private:
  std::deque<std::optional<QString>> cevaplar_;
};

// Nothing is created under /p/, so the router has only the name and the size of 10 to go by.
PaylasilanOge o(const QString &ad) { return paylasim_bicim::dosyaOgesi(u"/p/"_s + ad, 10); }

TEST(PaylasimYonlendirme, SayfaSiralari) {
  struct Durum {
    const char *ad;
    std::vector<PaylasilanOge> parti;
    std::deque<std::optional<QString>> cevaplar;
    QStringList beklenen;
  };
  const std::optional<QString> yok;
  // In the first case page.html gets its own sheet first and the answer "dosya" saves it to a
  // folder; the two pictures then share a second sheet, where "gonder" sends both. In the second
  // case the web page's sheet is closed, which drops only that page: both lists are still opened,
  // without a sheet and in batch order, before the picture gets its sheet.
  const std::vector<Durum> durumlar{
      {"resimler ve sayfa",
       {o(u"1.jpg"_s), o(u"page.html"_s), o(u"2.png"_s)},
       {u"dosya"_s, u"gonder"_s},
       {u"sayfa(ac,gonder,dosya)"_s, u"klasor(page.html)"_s, u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s,
        u"gonderim(1.jpg,2.png)"_s}},
      {"sayfa ve listeler: listeler sırayla içe aktarılır, dosyalar ardından",
       {o(u"page.html"_s), o(u"a.m3u"_s), o(u"1.jpg"_s), o(u"b.pls"_s)},
       {yok, u"gonder"_s},
       {u"sayfa(ac,gonder,dosya)"_s, u"liste(a.m3u)"_s, u"liste(b.pls)"_s, u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s,
        u"gonderim(1.jpg)"_s}},
      {"yalnız liste", {o(u"a.m3u"_s)}, {}, {u"liste(a.m3u)"_s}},
      {"arşiv", {o(u"a.zip"_s)}, {u"ac"_s}, {u"sayfa(ac,gonder,kaydet)"_s, u"arsiv(a.zip)"_s}},
      {"tanınmayan", {o(u"x.qwe"_s)}, {u"ac"_s}, {u"sayfa(ac,gonder,dosya)"_s, u"belgelerde(x.qwe)"_s}},
      {"web sayfası masaüstünde", {o(u"page.html"_s)}, {u"ac"_s}, {u"sayfa(ac,gonder,dosya)"_s, u"disarida(page.html)"_s}},
      {"adresler",
       {paylasim_bicim::adresOgesi(u"https://a.com/x"_s), paylasim_bicim::adresOgesi(u"https://b.com"_s)},
       {u"ekle"_s},
       {u"sayfa(ekle,ac,gonder)"_s, u"adresEkle(https://a.com/x,https://b.com)"_s}},
      {"adres gönder", {paylasim_bicim::adresOgesi(u"https://a.com/x"_s)}, {u"gonder"_s},
       {u"sayfa(ekle,ac,gonder)"_s, u"adresGonder(https://a.com/x)"_s}},
      {"kapatılan sayfa", {o(u"1.jpg"_s)}, {yok}, {u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s}},
      // Which choices show for which content, and what each is given.
      {"bir resim: düzenle", {o(u"1.jpg"_s)}, {u"duzenle"_s},
       {u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s, u"duzenle(1.jpg)"_s}},
      {"resimler ve video: kolaj yalnız resimlerle", {o(u"1.jpg"_s), o(u"v.mp4"_s), o(u"2.png"_s)}, {u"kolaj"_s},
       {u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s, u"kolaj(1.jpg,2.png)"_s}},
      {"resimler ve video: düzenle yalnız resimlerle", {o(u"v.mp4"_s), o(u"1.jpg"_s)}, {u"duzenle"_s},
       {u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s, u"duzenle(1.jpg)"_s}},
      {"video", {o(u"v.mp4"_s)}, {u"kaydet"_s}, {u"sayfa(ac,gonder,kaydet)"_s, u"kaydet(video:v.mp4)"_s}},
      {"belgeler ve ses: kayıtlar türleriyle, türsüz arşiv resim olarak",
       {o(u"a.pdf"_s), o(u"s.mp3"_s), o(u"a.zip"_s)},
       {u"kaydet"_s},
       {u"sayfa(ac,gonder,kaydet)"_s, u"kaydet(dokuman:a.pdf,ses:s.mp3,resim:a.zip)"_s}},
      {"resimde kaydet", {o(u"1.jpg"_s), o(u"a.pdf"_s)}, {u"kaydet"_s},
       {u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s, u"kaydet(resim:1.jpg,dokuman:a.pdf)"_s}},
      {"video için gelmeyen seçim yok sayılır", {o(u"v.mp4"_s)}, {u"duzenle"_s}, {u"sayfa(ac,gonder,kaydet)"_s}},
      {"adres ve resim: adres sayfası, ardından tür sayfası",
       {paylasim_bicim::adresOgesi(u"https://a.com/x"_s), o(u"1.jpg"_s)},
       {u"ekle"_s, u"kolaj"_s},
       {u"sayfa(ekle,ac,gonder)"_s, u"adresEkle(https://a.com/x)"_s, u"sayfa(ac,duzenle,kolaj,gonder,kaydet)"_s,
        u"kolaj(1.jpg)"_s}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A new face for each case gives it an empty log and its own copy of the answers, as the face
    // uses them up.
    KayitYuzu y(d.cevaplar);
    tamamla(paylasimiYonlendir(y, d.parti));
    EXPECT_EQ(y.olaylar, d.beklenen);
    // Cleaning up is required in every case, also when the sheet was closed without a choice.
    EXPECT_GE(y.temizleme, 1);
  }
}

// Saving into a folder: the next free " (n)" name, nothing for a folder that cannot be
// written, and no file under a final name when a copy fails midway.
TEST(PaylasimYonlendirme, KlasoreKaydet) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + u"/tercihler.json"_s);
  tamamla(AppL10n::baslat(depo));
  QTemporaryDir kaynak, hedef;
  ASSERT_TRUE(kaynak.isValid() && hedef.isValid());
  // The file is closed when the lambda returns, so its full size is on disk before the next step
  // reads it. A failed ASSERT leaves only the lambda.
  const auto yaz = [](const QString &yol, qint64 boyut) {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(boyut, 'x'));
  };
  yaz(kaynak.filePath(u"a.jpg"_s), 10);
  yaz(hedef.filePath(u"a.jpg"_s), 1);
  // With a.jpg and a (2).jpg taken, the next free name is a (3).jpg. The files already there have
  // 1 byte and the source has 10, so the sizes tell them apart.
  yaz(hedef.filePath(u"a (2).jpg"_s), 1);
  QString secilen = hedef.path();
  // The chooser reads secilen by reference, so assigning to it later changes the folder without
  // installing a new chooser.
  const KlasorSecici onceki = klasorSeciciAyarla([&](QWidget *, const QString &) { return secilen; });
  QWidget w;
  w.resize(400, 600);
  w.show();
  const PaylasilanOge a = paylasim_bicim::dosyaOgesi(kaynak.filePath(u"a.jpg"_s), 10);
  tamamla(dosyayaKaydet(&w, {a}));
  // QFileInfo gives size 0 for a missing file, so this one check covers both the name and the
  // copied length.
  EXPECT_EQ(QFileInfo(hedef.filePath(u"a (3).jpg"_s)).size(), 10);
  ASSERT_TRUE(KisaBildirim::gorunen(&w));
  EXPECT_EQ(KisaBildirim::gorunen(&w)->text(),
            AppL10n::t(u"paylasim_dosya_kaydedildi"_s, {{u"n"_s, u"1"_s}, {u"klasor"_s, hedef.path()}}));

  // A folder nobody can write into (also not root): nothing copied, the failure shown.
  secilen = u"/proc"_s;
  tamamla(dosyayaKaydet(&w, {a}));
  EXPECT_EQ(KisaBildirim::gorunen(&w)->text(), AppL10n::t(u"paylasim_dosya_acilamadi"_s));
  // The replacement refers to a local of this test, so the earlier chooser has to be back before
  // the test ends.
  klasorSeciciAyarla(onceki);

  // A copy that fails midway (the disk full at 64 KiB) leaves no file under its name.
  yaz(kaynak.filePath(u"buyuk.bin"_s), 1 << 20);
  const QString buyuk = kaynak.filePath(u"buyuk.bin"_s);
  const QString klasor = hedef.path();
  // The source has 1,048,576 bytes against a limit of 65,536, so the copy cannot finish. The
  // lambda is true when no saved path is reported.
  EXPECT_EQ(sinirliCocuktaCalistir(64 * 1024, [&] { return paylasimKopyalariniKaydet({buyuk}, klasor).isEmpty(); }), 0);
  // Hidden files are listed too, so a partial copy left under a dot name would also fail the
  // comparison. By name, the space in "a (2).jpg" sorts before the dot in "a.jpg".
  const QStringList kalan = QDir(klasor).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(kalan, (QStringList{u"a (2).jpg"_s, u"a (3).jpg"_s, u"a.jpg"_s}));
}

} // namespace
