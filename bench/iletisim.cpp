// The conversations, each beside a reference of the same run:
//
// 1. `iletisim_alindi` for 1,875 ids (the most one 150,000-character offer carries), from
//    the frame's arrival at the router to the commit of their `ulasti`, against the
//    sqlite3 shell running the same UPDATE statements in one transaction (`.timer on`) on
//    a copy of the same file. Aim: ≤ 2×.
// 2. A one-entry offer, from A's pass to its record's `ulasti` on A (A → kavilo-sunucu →
//    B stores and acknowledges → kavilo-sunucu → A commits), p50 and p99 over 1,000,
//    against the bare relay round trip of a frame of that size between two WebSockets
//    through the same server. The offers go 30 ms apart, inside the pace of 40 a second
//    that conversation sends keep, so that the pace itself is not what is measured.
//    Aim: p50 ≤ 2×. The road commits two database writes (the offer stored on B, its
//    acknowledgement on A), which the bare relay does not: beside it the bench prints one
//    such write of the same database and the floor of relay plus two writes.
// 3. `onizlemeUret` over 12-megapixel JPEGs against `vipsthumbnail --size 32` on the same
//    files (one process for all of them). Aim: ≤ 1.5×.

#include "iletisim_cihazi.h"
#include "olay_dongusu.h"
#include "sinyal_yardimci.h"

#include "cekirdek/gorev.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/iletisim/sinyal_temposu.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;

namespace {

double _ortanca(std::vector<double> v) { return bench::yuzdelik(std::move(v), 0.5); }

using Cihaz = bench::IletisimAygiti;

// ---- 1. The acknowledgement of 1,875 ids against the sqlite3 shell ----

void alindiOlcumu() {
  constexpr int kId = 1'875, kTur = 15;
  QTemporaryDir d;
  const QString dosya = d.filePath(QStringLiteral("kavilo.sqlite"));
  QStringList ids;
  {
    Veritabani db(dosya);
    std::vector<IletisimKayitlariCompanion> l;
    const QDateTime t = QDateTime::currentDateTime();
    for (int i = 0; i < kId; ++i) {
      ids << QStringLiteral("A_1700000000000000_%1").arg(i);
      auto c = IletisimKayitlariCompanion::insert(ids.back(), QStringLiteral("B"), QStringLiteral("giden"),
                                                  QStringLiteral("A_1700000000000000"), QStringLiteral("oge"),
                                                  QStringLiteral("gonderiliyor"), t, t);
      c.dosyaAdi = QStringLiteral("IMG_%1.jpg").arg(i);
      l.push_back(c);
    }
    bench::tamamla(db.iletisim().iletisimYoksaEkle(l));
    // 20,000 records of other peers beside them, as a used database holds.
    l.clear();
    for (int i = 0; i < 20'000; ++i)
      l.push_back(IletisimKayitlariCompanion::insert(QStringLiteral("Z_%1").arg(i), QStringLiteral("Z%1").arg(i % 40),
                                                     QStringLiteral("gelen"), QStringLiteral("Z"),
                                                     QStringLiteral("oge"), QStringLiteral("indirildi"), t, t));
    bench::tamamla(db.iletisim().iletisimYoksaEkle(l));
    CihazlarCompanion c = CihazlarCompanion::insert(QStringLiteral("B"), QStringLiteral("B"));
    c.guvenToken = QStringLiteral("t");
    bench::tamamla(db.cihazlar().cihazKaydet(c));
  }
  // The reference: the same statements (runs of 500 ids) in one transaction, on a copy.
  QString betik = QStringLiteral(".timer on\nBEGIN;\n");
  for (int i = 0; i < kId; i += 500) {
    QStringList parca;
    for (int j = i; j < std::min(kId, i + 500); ++j)
      parca << u'\'' + ids[j] + u'\'';
    betik +=
        QStringLiteral(
            "UPDATE \"iletisim_kayitlari\" SET \"durum\" = 'ulasti', \"guncelleme\" = 1700000100 WHERE \"id\" IN (%1) "
            "AND \"es_cihaz_id\" = 'B' AND \"yon\" = 'giden' AND \"durum\" <> 'silindi' AND \"durum\" <> 'ulasti' "
            "AND \"durum\" NOT IN ('reddedildi', 'kapatildi') AND COALESCE(CASE \"durum\" WHEN 'gonderiliyor' "
            "THEN 0 WHEN 'bekliyor' THEN 0 WHEN 'ulasti' THEN 1 WHEN 'indiriliyor' THEN 2 WHEN 'indirildi' "
            "THEN 3 END, -1) < 1;\n")
            .arg(parca.join(u','));
  }
  betik += QStringLiteral("COMMIT;\n");
  std::vector<double> kabuk, servis;
  const QJsonObject alindi{{QStringLiteral("asama"), QStringLiteral("iletisim_alindi")},
                           {QStringLiteral("ids"), QJsonArray::fromStringList(ids)}};
  Veritabani db(dosya);
  IletisimBagimliliklari b;
  b.db = &db;
  b.wifiVarMi = []() -> QCoro::Task<bool> { co_return true; };
  b.agTuruDegisimleri = Akis<bool>();
  IletisimServisi s(b);
  bench::tamamla(s.baslat());
  for (int tur = 0; tur < kTur; ++tur) {
    // The shell on a fresh copy of the file (the service's writes reset first).
    bench::tamamla(db.calistir([](vt::SqlBaglantisi &c) {
      c.calistir(
          QStringLiteral("UPDATE \"iletisim_kayitlari\" SET \"durum\" = 'gonderiliyor' WHERE \"es_cihaz_id\" = 'B'"));
      c.calistir(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }));
    const QString kopya = d.filePath(QStringLiteral("kopya.sqlite"));
    QFile::remove(kopya);
    QFile::copy(dosya, kopya);
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {kopya});
    p.write(betik.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60'000);
    double toplam = 0;
    const QString cikti = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression kGercek(QStringLiteral("Run Time: real ([0-9.]+)"));
    for (auto it = kGercek.globalMatch(cikti); it.hasNext();)
      toplam += it.next().captured(1).toDouble();
    kabuk.push_back(toplam * 1000.0);
    QElapsedTimer t;
    t.start();
    bench::tamamla(s.sinyalIsle(WebrtcSinyal{QStringLiteral("B"), alindi}));
    servis.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  const qint64 degisen = bench::tamamla(db.calistir([](vt::SqlBaglantisi &c) {
    return std::get<qint64>(
        *c.tekDeger(QStringLiteral("SELECT count(*) FROM \"iletisim_kayitlari\" WHERE \"durum\" = 'ulasti'")));
  }));
  if (degisen != kId) {
    std::fprintf(stderr, "alindi uygulanmadı: %lld/%d\n", static_cast<long long>(degisen), kId);
    std::exit(1);
  }
  const double o = _ortanca(servis), k = _ortanca(kabuk);
  std::printf("iletisim_alindi, %d kimlik (yanında 20 000 kayıt), varıştan işlemeye, %d tur ortancası\n", kId, kTur);
  std::printf("  servis        %8.2f ms\n", o);
  std::printf("  sqlite3 kabuk %8.2f ms   (aynı UPDATE'ler, tek işlem, .timer on, dosyanın kopyası)\n", k);
  std::printf("  oran          %.2f×   (hedef: ≤ 2×)\n", o / k);
}

// ---- 2. One offer's road against the bare relay round trip ----

void teklifOlcumu() {
  constexpr int kTeklif = 1'000, kArayaMs = 30;
  QTemporaryDir d;
  const auto tls = bench_sinyal::sertifikaYap(d);
  QProcess sunucu;
  const QString url = bench_sinyal::sunucuBaslat(sunucu, d, tls, QStringLiteral("s.sqlite"));
  Cihaz a(QStringLiteral("bench-a-iletisim"), url, tls.first), b(QStringLiteral("bench-b-iletisim"), url, tls.first);
  a.esle(QStringLiteral("bench-b-iletisim"));
  b.esle(QStringLiteral("bench-a-iletisim"));
  bench::tamamla(a.istemci->baslat());
  bench::tamamla(b.istemci->baslat());
  if (!a.istemci->bagli() || !b.istemci->bagli()) {
    std::fprintf(stderr, "sinyal istemcileri bağlanmadı\n");
    std::exit(1);
  }
  bench::tamamla(a.servis->baslat());
  bench::tamamla(b.servis->baslat());

  // The reference: two plain WebSockets through the same server, B sending each frame back.
  const QSslConfiguration istemciTls = bench_sinyal::istemciTls(tls.first);
  auto [x, y] = bench_sinyal::yankiCifti(url, istemciTls);

  std::vector<double> yol, yalin, yazimlar;
  qint64 boyut = 0;
  QDateTime t0 = QDateTime::currentDateTime();
  int atlanan = 0;
  for (int i = 0; int(yol.size()) < kTeklif; ++i) {
    // One outgoing record of A, stored untimed.
    const QString id = QStringLiteral("bench-a-iletisim_%1_0").arg(1'700'000'000'000'000 + i);
    auto c = IletisimKayitlariCompanion::insert(id, QStringLiteral("bench-b-iletisim"), QStringLiteral("giden"),
                                                id.chopped(2), QStringLiteral("oge"), QStringLiteral("gonderiliyor"),
                                                t0, t0);
    c.dosyaAdi = QStringLiteral("IMG_%1.jpg").arg(i);
    c.boyut = 2'345'678;
    c.ogeTuru = QStringLiteral("resim");
    const qint64 eklemeden = a.servis->degisimSayaci().deger();
    QElapsedTimer yazim;
    yazim.start();
    bench::tamamla(a.db.iletisim().iletisimKaydet(c));
    if (i >= 50)
      yazimlar.push_back(double(yazim.nsecsElapsed()) / 1000.0);
    bench_sinyal::bekle([] { return false; }, kArayaMs);
    // The service's own passes (8 s after its start, every 45 s) may have offered the
    // record meanwhile: that one is not counted.
    const qint64 once = a.servis->degisimSayaci().deger();
    if (once != eklemeden) {
      ++atlanan;
      continue;
    }
    QElapsedTimer t;
    t.start();
    arkaPlandaBaslat(a.servis->esIcinBekleyenleriIsle(QStringLiteral("bench-b-iletisim")), QStringLiteral("bench"));
    if (!bench_sinyal::bekle([&] { return a.servis->degisimSayaci().deger() != once; }, 60'000)) {
      std::fprintf(stderr, "teklif ulaşmadı (%d): A bağlı %d, B bağlı %d, A sırası %d, B sırası %d\n", i,
                   int(a.istemci->bagli()), int(b.istemci->bagli()), a.servis->temposu()->bekleyenSayisi(),
                   b.servis->temposu()->bekleyenSayisi());
      std::exit(1);
    }
    const double us = double(t.nsecsElapsed()) / 1000.0;
    if (i >= 50)
      yol.push_back(us);
    if (boyut == 0) {
      IletisimSorgulari::IletisimSorgusu s;
      s.esCihazId = QStringLiteral("bench-b-iletisim");
      const auto l = bench::tamamla(a.db.iletisim().iletisimSorgu(s));
      boyut = QJsonDocument(iletisim::teklifMesajlari(
                                {l.front().grupId, {}, 0, {QStringLiteral("Masa bench-a-iletisim"), {}, {}}},
                                {{l.front().id, l.front().dosyaAdi, l.front().boyut, l.front().ogeTuru, {}}})
                                .front())
                  .toJson(QJsonDocument::Compact)
                  .size();
    }
  }
  const QString cerceve =
      QStringLiteral(R"({"tip":"webrtc_sinyal","hedefCihazId":"bench-y","veri":{"asama":"bench","d":"%1"}})")
          .arg(QString(int(std::max<qint64>(1, boyut - 20)), u'x'));
  for (int i = 0; i < kTeklif + 50; ++i) {
    bench_sinyal::bekle([] { return false; }, kArayaMs);
    bool geldi = false;
    auto baglanti = QObject::connect(x, &QWebSocket::textMessageReceived, [&geldi](const QString &) { geldi = true; });
    QElapsedTimer t;
    t.start();
    x->sendTextMessage(cerceve);
    bench_sinyal::bekle([&] { return geldi; }, 10'000);
    QObject::disconnect(baglanti);
    if (i >= 50)
      yalin.push_back(double(t.nsecsElapsed()) / 1000.0);
  }
  const double y50 = bench::yuzdelik(yol, 0.5), y99 = bench::yuzdelik(yol, 0.99);
  const double r50 = bench::yuzdelik(yalin, 0.5), r99 = bench::yuzdelik(yalin, 0.99);
  std::printf("tek girdili teklif, A'nın geçişinden A'da ulasti'ye (A→sunucu→B kaydeder ve onaylar→sunucu→A), "
              "%d teklif × %lld B, %d ms arayla\n",
              kTeklif, static_cast<long long>(boyut), kArayaMs);
  std::printf("  teklif       p50 %8.1f µs   p99 %8.1f µs   (%d, servisin kendi geçişinin aldığı, sayılmadı)\n", y50,
              y99, atlanan);
  std::printf("  yalın aktarma p50 %8.1f µs   p99 %8.1f µs   (iki WebSocket, aynı sunucu, aynı boyut)\n", r50, r99);
  std::printf("  oran         p50 %.2f×   p99 %.2f×   (hedef: p50 ≤ 2×)\n", y50 / r50, y99 / r99);
  // The road stores the offer on B and the acknowledgement on A, each a committed write of
  // the database: the floor the bare relay leaves out.
  const double w50 = bench::yuzdelik(yazimlar, 0.5);
  std::printf("  tek kayıt yazımı p50 %8.1f µs   (aynı veritabanının bir yazma işi, işlemiyle)\n", w50);
  std::printf("  taban: aktarma + 2 yazım p50 %8.1f µs   teklif / taban %.2f×\n", r50 + 2 * w50, y50 / (r50 + 2 * w50));
  x->close();
  y->close();
  a.servis.reset();
  b.servis.reset();
  bench::tamamla(a.istemci->durdur());
  bench::tamamla(b.istemci->durdur());
  sunucu.terminate();
  sunucu.waitForFinished(5000);
}

// ---- 3. The preview against vipsthumbnail ----

void onizlemeOlcumu() {
  constexpr int kDosya = 8, kTur = 3;
  QTemporaryDir d;
  QStringList dosyalar;
  QRandomGenerator r(7);
  for (int i = 0; i < kDosya; ++i) {
    QImage resim(4000, 3000, QImage::Format_RGB32);
    QPainter p(&resim);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor::fromHsv(int(r.bounded(360)), 200, 220));
    g.setColorAt(1, QColor::fromHsv(int(r.bounded(360)), 180, 90));
    p.fillRect(resim.rect(), g);
    for (int k = 0; k < 400; ++k)
      p.fillRect(QRect(int(r.bounded(3900)), int(r.bounded(2900)), 100, 100), QColor::fromRgb(r.generate()));
    p.end();
    dosyalar << d.filePath(QStringLiteral("r%1.jpg").arg(i));
    resim.save(dosyalar.back(), "JPEG", 90);
  }
  std::vector<double> bizim, vips;
  for (int tur = 0; tur < kTur; ++tur) {
    QElapsedTimer t;
    t.start();
    for (const QString &f : dosyalar)
      if (bench::tamamla(IletisimServisi::onizlemeUret(f, QString(), QStringLiteral("resim"))).isEmpty()) {
        std::fprintf(stderr, "önizleme yapılamadı\n");
        std::exit(1);
      }
    bizim.push_back(double(t.nsecsElapsed()) / 1e6 / kDosya);
    QProcess p;
    t.restart();
    p.start(QStringLiteral("vipsthumbnail"), QStringList{QStringLiteral("--size"), QStringLiteral("32"),
                                                         QStringLiteral("-o"), d.filePath(QStringLiteral("v_%s.jpg"))} +
                                                 dosyalar);
    if (!p.waitForFinished(120'000) || p.exitCode() != 0) {
      std::fprintf(stderr, "vipsthumbnail çalışmadı: %s\n", p.readAllStandardError().constData());
      std::exit(1);
    }
    vips.push_back(double(t.nsecsElapsed()) / 1e6 / kDosya);
  }
  const double b = _ortanca(bizim), v = _ortanca(vips);
  std::printf("onizlemeUret, 12 MP JPEG (%d dosya, %d tur ortancası), dosya başına\n", kDosya, kTur);
  std::printf("  onizlemeUret           %8.2f ms   (32 px, Gauss r2, JPEG q45, Base64)\n", b);
  std::printf("  vipsthumbnail --size 32 %7.2f ms   (tek süreç, bütün dosyalar)\n", v);
  std::printf("  oran                   %.2f×   (hedef: ≤ 1.5×)\n", b / v);
}

} // namespace

int main(int argc, char **argv) {
  // No keyring daemon is asked: the secret store keeps its file.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication uyg(argc, argv);
  alindiOlcumu();
  teklifOlcumu();
  onizlemeOlcumu();
  return 0;
}
