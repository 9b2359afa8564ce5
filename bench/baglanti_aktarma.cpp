// A downloaded-size playlist imported into a database that already holds 6000 links:
// a generated M3U of 3000 entries (titles, logos, 5 % repeated addresses) parsed and
// stored as one link folder (parse, the one transaction, the change-log notices),
// against the sqlite3 shell inserting the same rows in one transaction on a copy of the
// same file. Prints both times, their ratio and the share of each step.

#include "kabuk.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kVarOlan = 6000;
constexpr int kGirdi = 3000;

// Passes the notices on to the log and counts the time they take.
class OlcenAlici : public BaglantiDegisimAlicisi {
public:
  explicit OlcenAlici(std::shared_ptr<BaglantiDegisimKaydi> k) : kayit_(std::move(k)) {}
  qint64 ns = 0;
  void degisti(const QString &uuid) override {
    QElapsedTimer t;
    t.start();
    kayit_->degisti(uuid);
    ns += t.nsecsElapsed();
  }
  void silindi(const QString &uuid) override { kayit_->silindi(uuid); }

private:
  std::shared_ptr<BaglantiDegisimKaydi> kayit_;
};

QString m3u() {
  QString m = QStringLiteral("#EXTM3U\n#PLAYLIST:Kanallar\n");
  for (int i = 0; i < kGirdi; ++i) {
    const int n = i % 20 == 19 ? i - 7 : i; // every twentieth repeats an earlier address
    m += QStringLiteral("#EXTINF:-1 tvg-id=\"k%1\" tvg-logo=\"https://logo.example/%1.png\" group-title=\"Haber\","
                        "Kanal %1 HD\nhttp://yayin.example/canli/%2/index.m3u8?token=abcdef\n")
             .arg(i)
             .arg(n);
  }
  return m;
}

QCoro::Task<void> doldur(Veritabani &v) {
  auto is = [](vt::SqlBaglantisi &b) {
    const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int i = 0; i < kVarOlan; ++i) {
      auto c = BaglantilarCompanion::insert(QStringLiteral("var-%1").arg(i),
                                            QStringLiteral("https://site.example/%1").arg(i), an);
      c.baslik = QStringLiteral("Bağlantı %1").arg(i);
      c.tur = QStringLiteral("sayfa");
      b.ekle(c);
    }
  };
  co_await v.islem(std::move(is));
}

struct Olcum {
  double ayristirMs = 0, toplamMs = 0, bildirimMs = 0;
  std::vector<Baglanti> kanallar;
  Baglanti klasor;
};

QCoro::Task<Olcum> aktar(QString yol, QString metin, QString tercihYolu) {
  Olcum o;
  TercihDeposu depo(tercihYolu);
  auto kayit = std::make_shared<BaglantiDegisimKaydi>(depo);
  co_await kayit->yukle();
  auto alici = std::make_shared<OlcenAlici>(kayit);
  Veritabani v(yol);
  v.baglantilar().baglantiDegisimAlicisiAyarla(alici);
  co_await v.kullaniciSurumu(); // open outside the measurement
  QElapsedTimer t;
  t.start();
  const ListeAyristirmasi a = BaglantiServisi::listeAyristir(metin);
  o.ayristirMs = t.nsecsElapsed() / 1e6;
  auto gorev =
      BaglantiServisi::listeOlustur(v, a.girdiler, a.ad.value_or(QString()), QStringLiteral("https://k/tv.m3u"));
  o.klasor = co_await std::move(gorev);
  o.toplamMs = t.nsecsElapsed() / 1e6;
  o.bildirimMs = alici->ns / 1e6;
  auto okuma = v.baglantilar().listeKanallari(o.klasor.id);
  o.kanallar = co_await std::move(okuma);
  co_return o;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString ilk = dir.filePath("kavilo.sqlite");
  {
    Veritabani v(ilk);
    QCoro::waitFor(doldur(v));
  }
  const QString kabukDb = dir.filePath("kabuk.sqlite");
  if (!QFile::copy(ilk, kabukDb))
    return 1;

  const Olcum o = QCoro::waitFor(aktar(ilk, m3u(), dir.filePath("tercihler.json")));

  // The shell's input: the rows the import stored, written out.
  QString betik;
  QTextStream s(&betik);
  s << "BEGIN;\n";
  // The copy holds the same 6000 rows, so the folder gets the same id there.
  auto satir = [&s](const Baglanti &b) {
    auto c = BaglantilarCompanion::insert(b.uuid, b.adres, b.olusturma);
    c.baslik = b.baslik;
    c.tur = b.tur;
    c.listeId = b.listeId;
    c.logo = b.logo;
    c.kaynak = b.kaynak;
    QStringList adlar, degerler;
    for (const auto &[ad, d] : vt::sutunHaritasi<BaglantilarTable>(c)) {
      adlar << QString::fromUtf8(ad);
      degerler << bench::sqlLiterali(d);
    }
    s << "INSERT INTO baglantilar (" << adlar.join(u',') << ") VALUES (" << degerler.join(u',') << ");\n";
  };
  satir(o.klasor);
  for (const auto &k : o.kanallar)
    satir(k);
  s << "COMMIT;\n";
  s.flush();
  const double kabukMs = bench::kabukSuresi(kabukDb, betik, dir.filePath("ekle.sql"));
  if (kabukMs < 0)
    return 1;

  const double islemMs = o.toplamMs - o.ayristirMs - o.bildirimMs;
  std::printf("liste aktarma, %d girdi (%zu kanal) %d bağlantılı veritabanına: kavilo %.1f ms, sqlite3 kabuğu %.1f ms, "
              "oran %.2f (hedef ≤ 1.5); payları: ayrıştırma %.1f ms (%%%.0f), işlem %.1f ms (%%%.0f), bildirimler %.1f "
              "ms (%%%.0f)\n",
              kGirdi, o.kanallar.size(), kVarOlan, o.toplamMs, kabukMs, o.toplamMs / kabukMs, o.ayristirMs,
              100 * o.ayristirMs / o.toplamMs, islemMs, 100 * islemMs / o.toplamMs, o.bildirimMs,
              100 * o.bildirimMs / o.toplamMs);
  return 0;
}
