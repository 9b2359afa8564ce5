// One save of a device's settings page: 200 folder settings (each over its stored row)
// and 100 album settings withdrawn with their items stamped (10 items each), through
// SenkronAyarlariServisi::topluKaydet in one transaction, against the sqlite3 shell
// doing the same reads, deletes, inserts and stamps in one transaction on a copy of the
// same file. Prints both times, their ratio, and the event loop's longest stall during
// the save.

#include "kabuk.h"
#include "olay_dongusu.h"

#include "servisler/senkron_ayarlari_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kKlasor = 200, kAlbum = 100, kAlbumOgesi = 10;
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

} // namespace

int main(int argc, char **argv) {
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
  return satirlar.size() == std::size_t(kKlasor + kAlbum) ? 0 : 1;
}
