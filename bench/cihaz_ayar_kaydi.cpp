// One save of a device's settings page: 200 folder settings (each over its stored row)
// and 100 album settings withdrawn with their items stamped (10 items each), through
// SenkronAyarlariServisi::topluKaydet in one transaction, against the sqlite3 shell
// doing the same reads, deletes, inserts and stamps in one transaction on a copy of the
// same file. Prints both times, their ratio, and the event loop's longest stall during
// the save.
//
// Then the move of the main target's content that the target panel offers: 2 000 files
// of 4 KiB with their item rows under Pictures/KAVILO moved to <new>/KAVILO on the same
// file system (DosyaIslemServisi::klasorIceriginiTasi, rows following), against `mv -t`
// of as many files of a twin folder, with the longest stall of a 1 ms UI-loop timer
// during the move and, as the machine's floor, over as long an idle wait.

#include "kabuk.h"
#include "olay_dongusu.h"

#include "cekirdek/saat.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kKlasor = 200, kAlbum = 100, kAlbumOgesi = 10, kTasinan = 2'000;
const QString kCihaz = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");

QCoro::Task<void> doldur(Veritabani &v) {
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'600'000'000);
  for (int i = 1; i <= kKlasor; ++i) {
    auto c = SenkronAyarlariCompanion::insert(kCihaz);
    c.klasorId = qint64(i);
    c.senkronTuru = QStringLiteral("hicbiri");
    QCoro::Task<SenkronAyari> k = v.cihazlar().senkronAyariKaydet(c);
    co_await std::move(k);
  }
  for (int a = 0; a < kAlbum; ++a) {
    QCoro::Task<Album> o = v.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("A%1").arg(a), an));
    const Album al = co_await std::move(o);
    auto c = SenkronAyarlariCompanion::insert(kCihaz);
    c.albumId = al.id;
    c.izinTuru = QStringLiteral("goruntuleme");
    QCoro::Task<SenkronAyari> k = v.cihazlar().senkronAyariKaydet(c);
    co_await std::move(k);
    for (int i = 0; i < kAlbumOgesi; ++i) {
      const QString u = QStringLiteral("u%1-%2").arg(a).arg(i);
      QCoro::Task<void> oge = v.ogeler().ogeKaydet(OgelerCompanion::insert(u, "/m", u + ".jpg", "resim", an, an));
      co_await std::move(oge);
      QCoro::Task<void> b = v.klasorler().albumeOgeEkle(al.id, u);
      co_await std::move(b);
    }
  }
}

// `n` files of 4 KiB in `klasor`; their paths.
QStringList dosyalarYaz(const QString &klasor, int n) {
  QDir().mkpath(klasor);
  const QByteArray icerik(4096, 'k');
  QStringList l;
  for (int i = 0; i < n; ++i) {
    const QString y = QStringLiteral("%1/IMG_%2.jpg").arg(klasor).arg(i, 5, 10, QLatin1Char('0'));
    QFile f(y);
    if (!f.open(QIODevice::WriteOnly) || f.write(icerik) != icerik.size())
      qFatal("dosya yazılamadı: %s", qPrintable(y));
    l << y;
  }
  return l;
}

// The main target's move; returns false when the files or rows did not all follow.
bool tasimaOlc(const QString &kok) {
  const QString resimler = kok + QStringLiteral("/Resimler"), yeni = kok + QStringLiteral("/Yeni");
  const QString kaynak = resimler + QStringLiteral("/KAVILO"), hedef = yeni + QStringLiteral("/KAVILO");
  const QStringList yollar = dosyalarYaz(kaynak, kTasinan);
  // The user's own photo beside KAVILO stays where it is.
  dosyalarYaz(resimler, 1);
  QDir().mkpath(yeni);
  Veritabani v(kok + QStringLiteral("/tasima.sqlite"));
  bench::tamamla(
      [](Veritabani &v, QStringList yollar) -> QCoro::Task<void> {
        const QDateTime an = QDateTime::fromSecsSinceEpoch(1'600'000'000);
        for (const QString &y : yollar) {
          const QFileInfo b(y);
          auto k = OgelerCompanion::insert(QStringLiteral("t-") + b.fileName(), b.absolutePath(), b.fileName(),
                                           QStringLiteral("resim"), an, an);
          QCoro::Task<void> kayit = v.ogeler().ogeKaydet(std::move(k));
          co_await std::move(kayit);
        }
      }(v, yollar),
      "tasima satirlari");

  DosyaIslemServisi servis(v);
  bench::DonguNabzi nabiz;
  nabiz.basla();
  QElapsedTimer t;
  t.start();
  const int tasinan = bench::tamamla(servis.klasorIceriginiTasi(kaynak, hedef), "tasima");
  const double kaviloMs = t.nsecsElapsed() / 1e6;
  const double duraklamaMs = nabiz.durMs();
  // The loop's own floor on this machine now: the longest gap of the same timer over as
  // long with nothing to do.
  nabiz.basla();
  bench::tamamla(bekle(std::max<qint64>(1, qint64(kaviloMs))), "bosta");
  const double bostaMs = nabiz.durMs();
  const auto satirlar = bench::tamamla(v.ogeler().yerelOgeler(), "tasima okuma");
  std::size_t yeniYerde = 0;
  for (const Oge &o : satirlar)
    yeniYerde += QDir::cleanPath(o.klasorYolu) == QDir::cleanPath(hedef) ? 1 : 0;

  // The same number of renames by `mv` from a twin folder into another on this file system.
  const QString ikizKaynak = kok + QStringLiteral("/ikiz/KAVILO"), ikizHedef = kok + QStringLiteral("/ikizYeni/KAVILO");
  QStringList arglar{QStringLiteral("-t"), ikizHedef};
  arglar << dosyalarYaz(ikizKaynak, kTasinan);
  QDir().mkpath(ikizHedef);
  QProcess mv;
  QElapsedTimer mt;
  mt.start();
  mv.start(QStringLiteral("mv"), arglar);
  if (!mv.waitForFinished(300'000) || mv.exitCode() != 0)
    qFatal("mv çalışmadı");
  const double mvMs = mt.nsecsElapsed() / 1e6;
  const bool kullanicininKaldi = QFile::exists(resimler + QStringLiteral("/IMG_00000.jpg"));
  std::printf("ana hedef taşıma, %d dosya × 4 KiB (satırlarıyla) aynı dosya sisteminde: kavilo %.1f ms, mv -t %.1f ms, "
              "oran %.2f; taşıma sırasında en uzun döngü duraklaması %.1f ms (hedef < 16.7; aynı süre boşta %.1f ms); "
              "taşınan %d, yeni yerde satır %zu, kullanıcının fotoğrafı %s\n",
              kTasinan, kaviloMs, mvMs, kaviloMs / mvMs, duraklamaMs, bostaMs, tasinan, yeniYerde,
              kullanicininKaldi ? "yerinde" : "YOK");
  return tasinan == kTasinan && yeniYerde == std::size_t(kTasinan) && kullanicininKaldi;
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString ilk = dir.filePath("kavilo.sqlite");
  std::vector<qint64> albumler;
  {
    Veritabani v(ilk);
    bench::tamamla(doldur(v), "doldur");
    for (const Album &a : bench::tamamla(v.klasorler().tumAlbumler(), "albumler"))
      albumler.push_back(a.id);
  }
  const QString kabukDb = dir.filePath("kabuk.sqlite");
  if (!QFile::copy(ilk, kabukDb))
    return 1;

  SenkronAyarlariServisi::TopluKayit k;
  k.cihazId = kCihaz;
  for (int i = 1; i <= kKlasor; ++i)
    k.klasorler.emplace_back(
        i, SenkronAyarlariServisi::KlasorAyari{.senkronTuru = SenkronTuru::ciftYonlu, .otomatikYedek = true});
  for (const qint64 a : albumler) {
    k.albumler.emplace_back(a, IzinTuru::yok);
    k.damgalanacakAlbumler.push_back(a);
  }

  Veritabani v(ilk);
  bench::tamamla(v.kullaniciSurumu(), "ac");
  SenkronAyarlariServisi s(v);
  bench::DonguNabzi nabiz;
  nabiz.basla();
  QElapsedTimer t;
  t.start();
  bench::tamamla(s.topluKaydet(k), "kaydet");
  const double kaviloMs = t.nsecsElapsed() / 1e6;
  const double duraklamaMs = nabiz.durMs();
  const auto satirlar = bench::tamamla(v.cihazlar().senkronAyarlariGetir({.cihazId = kCihaz}), "oku");

  // The shell does what the save does: per folder a read of its rows, the delete and the
  // insert; per album the delete and the insert; per album the stamp of its items.
  QString betik;
  QTextStream b(&betik);
  b << "BEGIN;\n";
  for (int i = 1; i <= kKlasor; ++i)
    b << "SELECT * FROM senkron_ayarlari WHERE cihaz_id = '" << kCihaz << "' AND klasor_id = " << i
      << " ORDER BY id;\nDELETE FROM senkron_ayarlari WHERE cihaz_id = '" << kCihaz << "' AND klasor_id = " << i
      << ";\nINSERT INTO senkron_ayarlari (cihaz_id, klasor_id, album_id, katman, senkron_turu, izin_turu, "
         "otomatik_yedek, sadece_wifi) VALUES ('"
      << kCihaz << "', " << i << ", NULL, 0, 'cift_yonlu', 'yok', 1, 1);\n";
  for (const qint64 a : albumler)
    b << "SELECT * FROM senkron_ayarlari WHERE cihaz_id = '" << kCihaz << "' AND album_id = " << a
      << " ORDER BY id;\nDELETE FROM senkron_ayarlari WHERE cihaz_id = '" << kCihaz << "' AND album_id = " << a
      << ";\nINSERT INTO senkron_ayarlari (cihaz_id, klasor_id, album_id, katman, senkron_turu, izin_turu, "
         "otomatik_yedek, sadece_wifi) VALUES ('"
      << kCihaz << "', NULL, " << a << ", 1, 'cift_yonlu', 'yok', 0, 1);\n";
  for (const qint64 a : albumler)
    b << "UPDATE ogeler SET guncelleme = 1700000000 WHERE uuid IN (SELECT oge_uuid FROM album_ogeler WHERE album_id = "
      << a << ");\n";
  b << "COMMIT;\n";
  b.flush();
  const double kabukMs = bench::kabukSuresi(kabukDb, betik, dir.filePath("kaydet.sql"));
  if (kabukMs < 0)
    return 1;
  std::printf("cihaz ayarı kaydı, %d klasör + %d albüm (%d öğe damgası) tek işlemde: kavilo %.1f ms, sqlite3 kabuğu "
              "%.1f ms, oran %.2f; kayıt sırasında en uzun döngü duraklaması %.1f ms; satır %zu\n",
              kKlasor, kAlbum, kAlbum * kAlbumOgesi, kaviloMs, kabukMs, kaviloMs / kabukMs, duraklamaMs,
              satirlar.size());
  const bool tasindi = tasimaOlc(dir.path());
  return satirlar.size() == std::size_t(kKlasor + kAlbum) && tasindi ? 0 : 1;
}
