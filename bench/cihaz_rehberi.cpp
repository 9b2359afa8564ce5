// The device directory over 300 paired devices, 100 conversation peers without a pairing,
// 50 groups (200 members) and 20 000 conversation records:
//  - the first build, from the view's creation until every section is there, against
//    the sqlite3 shell reading the same rows (the five sources and one share summary per
//    paired device) from the same file;
//  - one rebuild of the full directory after a change of the search text, as the longest
//    stall of the event loop while it runs;
//  - 10 s of presence churn at 10 Hz (ten devices going on and off the LAN and one new
//    device appearing on and leaving the network list at each step), the view standing
//    at the paired devices: the rebuilds, the most rebuilds inside one 16.7 ms frame, the
//    rows repainted for a new colour and the event loop's longest stall against the
//    16.7 ms frame budget.

#include "kabuk.h"
#include "olay_dongusu.h"

#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kEslesmis = 300, kEs = 100, kGrup = 50, kUye = 4, kKayit = 20'000;
constexpr qint64 kZaman = 1'700'000'000; // seconds

QString cihazId(int i) { return QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')); }
QString esId(int i) { return QStringLiteral("e%1").arg(i, 5, 10, QLatin1Char('0')); }

// The rows, written by the sqlite3 shell into the schema the application made.
QString doldurmaBetigi() {
  QString s;
  QTextStream b(&s);
  b << "BEGIN;\n";
  for (int i = 0; i < kEslesmis; ++i)
    b << "INSERT INTO cihazlar (cihaz_id, ad, guven_token, son_ip, kullanici_adi) VALUES ('" << cihazId(i)
      << "', 'Cihaz " << i << "', 't" << i << "', '10.0." << i / 200 << '.' << i % 200 << "', "
      << (i % 3 == 0 ? QStringLiteral("'kisi%1'").arg(i) : QStringLiteral("''")) << ");\n";
  for (int g = 0; g < kGrup; ++g) {
    b << "INSERT INTO gruplar (kume_id, ad, tur, kurucu_cihaz_id, olusturma, guncelleme) VALUES ('g" << g << "', 'Grup "
      << g << "', 'aile', '" << cihazId(g) << "', " << kZaman << ", " << kZaman + g << ");\n";
    for (int u = 0; u < kUye; ++u)
      b << "INSERT INTO grup_uyeleri (kume_id, cihaz_id, katilma) VALUES ('g" << g << "', '"
        << cihazId((g * kUye + u) % kEslesmis) << "', " << kZaman << ");\n";
  }
  for (int k = 0; k < kKayit; ++k) {
    // One record in ten belongs to a group (never a peer's); a quarter go to the peers.
    const bool grup = k % 10 == 1;
    const QString es = k % 4 == 0 ? esId((k / 4) % kEs) : cihazId(k % kEslesmis);
    b << "INSERT INTO iletisim_kayitlari (id, es_cihaz_id, yon, grup_id, tur, dosya_adi, boyut, yerel_yol, durum, "
         "kume_id, zaman, guncelleme) VALUES ('k"
      << k << "', '" << es << "', '" << (k % 2 ? "gelen" : "giden") << "', '', '" << (k % 5 ? "oge" : "metin")
      << "', 'f" << k << ".jpg', " << 1000 + k << ", '/yok/f" << k << ".jpg', '"
      << (k % 7 == 0 ? "silindi" : (k % 2 ? "indirildi" : "ulasti")) << "', '"
      << (grup ? QStringLiteral("g%1").arg(k % kGrup) : QString()) << "', " << kZaman + k << ", " << kZaman + k
      << ");\n";
  }
  b << "COMMIT;\n";
  b.flush();
  return s;
}

// What the directory's watches read, as the shell reads it.
QString okumaBetigi() {
  QString s;
  QTextStream b(&s);
  b << "SELECT * FROM cihazlar;\n"
       "SELECT * FROM gruplar ORDER BY guncelleme DESC;\n"
       "SELECT * FROM grup_uyeleri;\n"
       "SELECT * FROM iletisim_kayitlari ORDER BY zaman DESC;\n"
       "SELECT * FROM kaynak_cihazlar;\n";
  for (int i = 0; i < kEslesmis; ++i)
    b << "SELECT count(*), coalesce(sum(boyut), 0) FROM ogeler WHERE cihaz_id = '" << cihazId(i)
      << "' AND silindi = 0;\n";
  b.flush();
  return s;
}

QCoro::Task<void> bekle(int ms) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  co_await t;
}

bool tamMi(const CihazRehberGorunumu &r) {
  const RehberBolumleri &b = r.bolumler();
  return b.gruplar.size() == std::size_t(kGrup) && b.eslesmisler.size() == std::size_t(kEslesmis) &&
         b.esler.size() == std::size_t(kEs);
}

} // namespace

int main(int argc, char **argv) {
  // The LAN service writes every change of its online set: kept out of the figures' output.
  qInstallMessageHandler([](QtMsgType tur, const QMessageLogContext &, const QString &m) {
    if (tur != QtInfoMsg && tur != QtDebugMsg)
      std::fprintf(stderr, "%s\n", qPrintable(m));
  });
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  const QString dosya = ev.filePath(QStringLiteral("kavilo.sqlite"));
  {
    Veritabani v(dosya);
    bench::tamamla(v.kullaniciSurumu(), "sema");
  }
  if (bench::kabukSuresi(dosya, doldurmaBetigi(), ev.filePath(QStringLiteral("doldur.sql"))) < 0)
    return 1;
  const double kabukMs = bench::kabukSuresi(dosya, okumaBetigi(), ev.filePath(QStringLiteral("oku.sql")));
  if (kabukMs < 0)
    return 1;

  // The LAN service the rows' connection state follows, on an address of its own.
  qputenv("KAVILO_LAN_ADRESI", "127.0.0.131");
  Veritabani v(dosya);
  LanKesifServisi::Ayarlar kesif;
  kesif.adres = QHostAddress(QStringLiteral("127.0.0.131"));
  kesif.hedefler = {QHostAddress(QStringLiteral("127.0.0.132"))};
  LanAgServisi lan(kesif);
  LanAgBaglantilari lb;
  lb.kuyrukKancalari = false;
  bench::tamamla(lan.baslat(QStringLiteral("B"), QStringLiteral("bench-b"), v, nullptr, lb), "lan");
  bench::tamamla(bekle(300), "lan ilk geçiş");
  lanAg = &lan;

  // The first build.
  QElapsedTimer t;
  t.start();
  CihazRehberGorunumu rehber(v, {});
  rehber.resize(480, 900);
  rehber.show();
  bench::bekleKadar([&] { return tamMi(rehber); }, "ilk kurulum");
  const double ilkMs = t.nsecsElapsed() / 1e6;
  const int ilkKurulum = rehber.kurulumSayisi();
  bench::tamamla(bekle(500), "sakin");

  // One rebuild of everything: filter to nothing, then back to the full lists.
  CihazRehberGorunumu::Ayar ayar;
  ayar.arama = QStringLiteral("bulunmaz");
  rehber.ayarla(ayar);
  bench::bekleKadar([&] { return rehber.bolumler().eslesmisler.empty(); }, "süzme");
  bench::tamamla(bekle(100), "sakin");
  bench::DonguNabzi nabiz;
  nabiz.basla();
  ayar.arama.clear();
  rehber.ayarla(ayar);
  bench::bekleKadar([&] { return tamMi(rehber); }, "yeniden kurulum");
  const double yenidenMs = nabiz.durMs();

  // Presence churn: 10 Hz for 10 s, the view standing at the paired devices.
  rehber.kaydirma()->verticalScrollBar()->setValue(rehber.girdiAlani(cihazId(0)).top());
  bench::tamamla(bekle(100), "kaydırma");
  const int kurulumOnce = rehber.kurulumSayisi(), boyamaOnce = rehber.boyamaSayisi();
  std::vector<qint64> kurulumAnlari; // ns of each rebuild seen
  QElapsedTimer saat;
  saat.start();
  int sonKurulum = rehber.kurulumSayisi();
  QTimer gozcu;
  gozcu.setInterval(1);
  gozcu.setTimerType(Qt::PreciseTimer);
  QObject::connect(&gozcu, &QTimer::timeout, [&] {
    for (; sonKurulum < rehber.kurulumSayisi(); ++sonKurulum)
      kurulumAnlari.push_back(saat.nsecsElapsed());
  });
  int adim = 0;
  QTimer calkanti;
  calkanti.setInterval(100);
  calkanti.setTimerType(Qt::PreciseTimer);
  QObject::connect(&calkanti, &QTimer::timeout, [&] {
    ++adim;
    for (int i = 0; i < 10; ++i) {
      const QString id = cihazId((adim * 7 + i * 29) % kEslesmis);
      if ((adim + i) % 2)
        LanAgServisi::manuelCevrimiciIsaretle(id);
      else
        LanAgServisi::manuelCevrimdisiIsaretle(id);
    }
    CihazRehberGorunumu::Ayar a;
    if (adim % 2)
      a.lan = {KesifCihaz{QStringLiteral("yeni"), QStringLiteral("Yeni"), QStringLiteral("10.9.9.9")}};
    rehber.ayarla(a);
  });
  bench::DonguNabzi calkantiNabzi;
  calkantiNabzi.basla();
  gozcu.start();
  calkanti.start();
  bench::tamamla(bekle(10'000), "çalkantı");
  calkanti.stop();
  bench::tamamla(bekle(50), "son kare");
  gozcu.stop();
  const double calkantiDuraklamaMs = calkantiNabzi.durMs();
  const double sureMs = double(saat.nsecsElapsed()) / 1e6;
  const int kurulum = rehber.kurulumSayisi() - kurulumOnce;
  const int boyama = rehber.boyamaSayisi() - boyamaOnce;
  // The most rebuilds whose times lie within one frame of each other.
  int kareBasinaEnFazla = kurulumAnlari.empty() ? 0 : 1;
  for (std::size_t i = 0, j = 0; j < kurulumAnlari.size(); ++j) {
    while (kurulumAnlari[j] - kurulumAnlari[i] >= 16'700'000)
      ++i;
    kareBasinaEnFazla = std::max(kareBasinaEnFazla, int(j - i + 1));
  }
  lanAg = nullptr;

  std::printf(
      "cihaz rehberi, %d eşli cihaz + %d eş + %d grup (%d üye), %d kayıt: ilk kurulum %.1f ms (%d kurulum), "
      "aynı satırları okuyan sqlite3 kabuğu %.1f ms, oran %.2f; tam yeniden kurulumda en uzun döngü duraklaması "
      "%.1f ms\n",
      kEslesmis, kEs, kGrup, kGrup * kUye, kKayit, ilkMs, ilkKurulum, kabukMs, ilkMs / kabukMs, yenidenMs);
  std::printf("varlık çalkantısı %d adım / %.0f ms (10 Hz): %d yeniden kurulum, karede en çok %d (sınır 1), "
              "%d satır rengi için boyandı, en uzun döngü duraklaması %.1f ms (kare bütçesi 16.7 ms, oran %.2f)\n",
              adim, sureMs, kurulum, kareBasinaEnFazla, boyama, calkantiDuraklamaMs, calkantiDuraklamaMs / 16.7);
  return kareBasinaEnFazla <= 1 ? 0 : 1;
}
