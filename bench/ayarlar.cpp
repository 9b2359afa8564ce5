// The settings' heavy actions and the tab itself, each beside a reference in the same run:
// - cache cleaning of 20 000 thumbnails (the database reset, the real-path check of every
//   path and the deletions on a worker in batches) against `find thumbs -type f -delete`
//   plus the sqlite3 shell's two UPDATE statements on a copy of the same database, with
//   the UI loop's longest stall meanwhile; a fresh tree for each run, the best of three;
// - removing a watched folder of 100 000 items (one transaction marks them and deletes
//   the row) against the sqlite3 shell running the same UPDATE and DELETE on a copy; the
//   best of three;
// - opening the settings tab (made, laid out, first painted) against a QListWidget of
//   its eleven rows; the best of ten, and each one's first opening in the process apart.
// Prints the times and the ratios (ours over the reference's: below 1 is faster).

#include "kabuk.h"
#include "olay_dongusu.h"

#include "ekranlar/ayarlar/ayarlar_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/yerel_temizlik.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kThumb = 20'000;
constexpr int kOge = 100'000;

void dosyalariYap(const QString &klasor, int n) {
  QDir().mkpath(klasor);
  const QByteArray veri(2048, 'j');
  for (int i = 0; i < n; ++i) {
    QFile f(klasor + QStringLiteral("/%1.jpg").arg(i));
    if (f.open(QIODevice::WriteOnly))
      f.write(veri);
  }
}

// A database of `n` items with a thumbnail each (under `thumbs`), all in one folder.
void veritabaniYap(const QString &yol, int n, const QString &thumbs, const QString &klasor) {
  Veritabani v(yol);
  bench::tamamla(v.islem([=](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("INSERT INTO klasorler (id, yol) VALUES (1, ?)"), {klasor},
               {QStringLiteral("klasorler")});
    for (int i = 0; i < n; ++i)
      b.calistir(QStringLiteral("INSERT INTO ogeler (uuid, klasor_yolu, dosya_adi, tur, tarih, guncelleme, "
                                "thumbnail_yolu, thumb_hata_boyut) VALUES (?, ?, ?, 'resim', 0, 0, ?, 200)"),
                 {QStringLiteral("u%1").arg(i), klasor, QStringLiteral("%1.jpg").arg(i),
                  thumbs.isEmpty() ? QString() : thumbs + QStringLiteral("/%1.jpg").arg(i)},
                 {QStringLiteral("ogeler")});
  }),
                 "doldur");
}

double enIyi(const std::vector<double> &l) { return *std::min_element(l.begin(), l.end()); }

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication app(argc, argv);
  const QString destek = ev.filePath(QStringLiteral("destek"));
  const QString thumbs = destek + QStringLiteral("/thumbs/yerel");
  const QString klasor = ev.filePath(QStringLiteral("Resimler"));

  // ---- Cache cleaning.
  const QString ilk = ev.filePath(QStringLiteral("temizlik.sqlite"));
  veritabaniYap(ilk, kThumb, thumbs, klasor);
  std::vector<double> bizim, referans, takilma;
  for (int tur = 0; tur < 3; ++tur) {
    const QString kopya = ev.filePath(QStringLiteral("t%1.sqlite").arg(tur));
    QFile::remove(kopya);
    QFile::copy(ilk, kopya);
    dosyalariYap(thumbs, kThumb);
    {
      Veritabani v(kopya);
      bench::tamamla(v.kullaniciSurumu(), "ac");
      bench::DonguNabzi nabiz;
      nabiz.basla();
      QElapsedTimer t;
      t.start();
      const auto s = bench::tamamla(yerel_temizlik::onbellegiTemizle(v, destek), "temizle");
      bizim.push_back(t.nsecsElapsed() / 1e6);
      takilma.push_back(nabiz.durMs());
      if (s.silinen != kThumb) {
        std::fprintf(stderr, "temizlik %d dosya sildi, %d bekleniyordu\n", s.silinen, kThumb);
        return 1;
      }
    }
    const QString kabukDb = ev.filePath(QStringLiteral("k%1.sqlite").arg(tur));
    QFile::remove(kabukDb);
    QFile::copy(ilk, kabukDb);
    dosyalariYap(thumbs, kThumb);
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.start(QStringLiteral("find"), {destek + QStringLiteral("/thumbs"), QStringLiteral("-type"),
                                        QStringLiteral("f"), QStringLiteral("-delete")});
    find.waitForFinished(600'000);
    const double findMs = t.nsecsElapsed() / 1e6;
    const double kabukMs =
        bench::kabukSuresi(kabukDb,
                           QStringLiteral("UPDATE ogeler SET thumbnail_yolu = '' WHERE thumbnail_yolu <> '';\n"
                                          "UPDATE ogeler SET thumb_hata_boyut = -1 WHERE thumb_hata_boyut <> -1;\n"),
                           ev.filePath(QStringLiteral("temizle.sql")));
    if (kabukMs < 0)
      return 1;
    referans.push_back(findMs + kabukMs);
  }
  std::printf("önbellek temizliği, %d küçük resim: kavilo %.1f ms, find -delete + sqlite3 UPDATE %.1f ms, oran %.2f "
              "(hedef ≤ 1.5); UI döngüsünün en uzun takılması %.1f ms (hedef < 16.7)\n",
              kThumb, enIyi(bizim), enIyi(referans), enIyi(bizim) / enIyi(referans),
              *std::max_element(takilma.begin(), takilma.end()));

  // ---- Removing a watched folder.
  const QString klasorDb = ev.filePath(QStringLiteral("klasor.sqlite"));
  veritabaniYap(klasorDb, kOge, {}, klasor);
  bizim.clear();
  referans.clear();
  for (int tur = 0; tur < 3; ++tur) {
    const QString kopya = ev.filePath(QStringLiteral("s%1.sqlite").arg(tur));
    QFile::copy(klasorDb, kopya);
    {
      Veritabani v(kopya);
      bench::tamamla(v.kullaniciSurumu(), "ac");
      QElapsedTimer t;
      t.start();
      const qint64 n = bench::tamamla(v.klasorler().klasoruOgeleriyleSil(1, klasor), "sil");
      bizim.push_back(t.nsecsElapsed() / 1e6);
      if (n != kOge) {
        std::fprintf(stderr, "%lld öğe işaretlendi, %d bekleniyordu\n", static_cast<long long>(n), kOge);
        return 1;
      }
    }
    const QString kabukDb = ev.filePath(QStringLiteral("sk%1.sqlite").arg(tur));
    QFile::copy(klasorDb, kabukDb);
    const double kabukMs = bench::kabukSuresi(
        kabukDb,
        QStringLiteral("BEGIN;\nUPDATE ogeler SET silindi = 1, guncelleme = 1700000000 WHERE cihaz_id = '' AND "
                       "silindi = 0 AND klasor_yolu = '%1';\nDELETE FROM klasorler WHERE id = 1;\nCOMMIT;\n")
            .arg(klasor),
        ev.filePath(QStringLiteral("sil.sql")));
    if (kabukMs < 0)
      return 1;
    referans.push_back(kabukMs);
  }
  std::printf(
      "klasör kaldırma, %d öğe: kavilo %.1f ms, sqlite3 kabuğu UPDATE + DELETE %.1f ms, oran %.2f (hedef ≤ 1.5)\n",
      kOge, enIyi(bizim), enIyi(referans), enIyi(bizim) / enIyi(referans));

  // ---- Opening the settings tab.
  TercihDeposu depo(ev.filePath(QStringLiteral("tercihler.json")));
  bench::tamamla(AppL10n::baslat(depo), "dil");
  AyarlarServisi ayar(depo);
  ayarlar = &ayar;
  bench::tamamla(ayar.kurulumuKaydet(QStringLiteral("Masa"), QStringLiteral("a@b.c"), QStringLiteral("ali"),
                                     QStringLiteral("u1"), QStringLiteral("Abcdefg1"), QStringLiteral("+905321234567")),
                 "kayit");
  AyarlarBaglantilari b;
  b.acilistaAcikMi = []() -> QCoro::Task<bool> { co_return false; };
  b.acilistaAyarla = [](bool) -> QCoro::Task<bool> { co_return true; };
  const auto ac = [](QWidget *w) {
    w->resize(520, 960);
    w->show();
    QCoreApplication::processEvents();
    (void)w->grab();
  };
  bizim.clear();
  referans.clear();
  double ilkBizim = 0, ilkReferans = 0;
  for (int tur = 0; tur < 11; ++tur) { // the first of each is a warm-up, printed apart
    {
      QElapsedTimer t;
      t.start();
      AyarlarEkrani e(b);
      ac(&e);
      if (tur > 0)
        bizim.push_back(t.nsecsElapsed() / 1e6);
      else
        ilkBizim = t.nsecsElapsed() / 1e6;
    }
    {
      QElapsedTimer t;
      t.start();
      QListWidget l;
      for (const char *k : {"kurulum_cihaz_adi", "ayarlar_telefon", "ayarlar_dil_sec", "ayarlar_tema_rengi",
                            "ayar_senkron_zamanlama", "ayarlar_hakkinda", "ayarlar_guvenlik", "ayar_acilista_baslat",
                            "ayar_bildirim_sesi", "ayar_tani_butonu", "ayarlar_kullanici_adi"})
        l.addItem(AppL10n::t(QString::fromLatin1(k)));
      ac(&l);
      if (tur > 0)
        referans.push_back(t.nsecsElapsed() / 1e6);
      else
        ilkReferans = t.nsecsElapsed() / 1e6;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::printf("ayarlar sekmesini açma: kavilo %.2f ms, 11 satırlı QListWidget %.2f ms, oran %.2f (hedef ≤ 3); "
              "ilk açılış (ısınmadan) %.2f ms, QListWidget'in ilki %.2f ms\n",
              enIyi(bizim), enIyi(referans), enIyi(bizim) / enIyi(referans), ilkBizim, ilkReferans);
  ayarlar = nullptr;
  return 0;
}
