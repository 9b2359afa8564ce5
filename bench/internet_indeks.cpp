// A whole index of 50,000 items by both roads, and its pull over real data channels:
//
// - serving: the serving core's index for a paired own device, the asker's context read
//   first, in each road's entry form and answer: the LAN sync port's one line, the
//   internet sync's message cut into its 64 KiB frames. Internet against LAN; aim ≤ 1.3×.
// - merging: each road's answer read and merged into an empty copy of B's rows for A (the
//   internet's frames reassembled first). Internet against LAN, aim ≤ 1.3×; internet
//   against the sqlite3 shell inserting the same rows in one transaction, aim ≤ 1.5×.
// - a whole pull over webrtcbin between two internet sync services of this process, in a
//   network namespace of its own (10.77.1.1 / 10.77.1.2): its wall time, and the UI
//   loop's longest stall meanwhile (both services' work shares the loop); aim < 16.7 ms.
//
// The sides of each comparison alternate over five rounds; medians are printed.

#include "kabuk.h"
#include "olay_dongusu.h"
#include "takilma_izci.h"
#include "webrtc_yardimci.h"

#include "cekirdek/gorev.h"
#include "platform/saat_dilimi.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/internet/mesaj_parcalari.h"
#include "servisler/lan/indeks_birlestirme.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/senkron/senkron_sunucu_cekirdegi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;
using namespace kavilo::bench;
namespace ls = kavilo::lan_senkron;
namespace im = kavilo::internet_mesaj;

namespace {

constexpr int kGirdi = 50'000;
constexpr int kTur = 5;
constexpr qint64 kSinir = 65'536;
const QString kA = QString(32, u'a'), kB = QString(32, u'b');
const QString kToken = QString(64, u'5');
const QString kKlasor = QStringLiteral("/ev/resimler");

QString anahtar(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

// A's items: every third a video with a duration, a signature on each.
OgelerCompanion yerel(int i, const QDateTime &t) {
  const bool video = i % 3 == 0;
  auto c = OgelerCompanion::insert(anahtar(i), kKlasor, QStringLiteral("IMG_%1.%2").arg(i).arg(video ? u"mp4" : u"jpg"),
                                   video ? QStringLiteral("video") : QStringLiteral("resim"), t.addSecs(-i), t);
  c.cihazId = QString();
  c.goreliYol = QStringLiteral("2024/IMG_%1.%2").arg(i).arg(video ? u"mp4" : u"jpg");
  c.boyut = qint64(1'000'000 + i);
  c.icerikImzasi = QStringLiteral("%1-%2").arg(1'000'000 + i).arg(i, 24, 16, QLatin1Char('0'));
  c.genislik = qint64(video ? 1920 : 4000);
  c.yukseklik = qint64(video ? 1080 : 3000);
  if (video) {
    c.sure = qint64(10'000 + i);
    c.codec = QStringLiteral("h264");
    c.faststart = qint64(1);
  }
  return c;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// ---- serving

struct Sunucu {
  Veritabani &db;
  LanSunucuKancalari kancalar;
  SenkronSunucuCekirdegi cekirdek;
  Cihaz b;

  explicit Sunucu(Veritabani &d, Cihaz c)
      : db(d),
        cekirdek({[this]() -> Veritabani & { return db; }, [this]() -> const LanSunucuKancalari & { return kancalar; },
                  QStringLiteral("bench"), QString()}),
        b(std::move(c)) {}

  // The LAN sync port's answer line.
  QCoro::Task<QByteArray> lan() {
    QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(db, b, true);
    const lan_kural::IzinBaglami ib = co_await std::move(okuma);
    QCoro::Task<SenkronSunucuCekirdegi::Indeks> h = cekirdek.indeksHazirla(ib, {}, {}, lanIndeksGirdiYazici(), true);
    auto indeks = std::make_shared<SenkronSunucuCekirdegi::Indeks>(co_await std::move(h));
    QCoro::Task<QByteArray> kur = isciyeVer([indeks] {
      QList<QByteArray> gunler;
      for (const GunEtiketi &e : indeks->etiketler)
        gunler << ls::gunEtiketiGirdi({klasorSonAd(e.klasorYolu), e.gun, e.etiket, 0});
      return ls::indexDataBirlesik(indeks->ogeler, gunler, indeks->tam, indeks->damga, QStringLiteral("A"));
    });
    co_return co_await std::move(kur);
  }
  // The internet sync's answer, in its frames.
  QCoro::Task<QList<QByteArray>> internet() {
    QCoro::Task<lan_kural::IzinBaglami> okuma = izinBaglamiOku(db, b, true);
    const lan_kural::IzinBaglami ib = co_await std::move(okuma);
    QCoro::Task<SenkronSunucuCekirdegi::Indeks> h = cekirdek.indeksHazirla(ib, {}, {}, im::indeksGirdiYazici(), false);
    auto indeks = std::make_shared<SenkronSunucuCekirdegi::Indeks>(co_await std::move(h));
    QCoro::Task<QByteArray> kur = isciyeVer([indeks] {
      QList<QByteArray> gunler;
      for (const GunEtiketi &e : indeks->etiketler)
        gunler << im::gunEtiketi(e);
      return im::indeksYaniti(indeks->ogeler, gunler, indeks->tam, indeks->damga, QStringLiteral("A"), u"1"_s);
    });
    const QByteArray metin = co_await std::move(kur);
    QCoro::Task<QList<QByteArray>> kes = isciyeVer([metin] { return metniParcala(metin, kSinir, 1); });
    co_return co_await std::move(kes);
  }
};

// ---- merging

BirlesmeKurallari internetKurallari() {
  BirlesmeKurallari k;
  k.sureVeMedya = true;
  k.eksikTur = QStringLiteral("dokuman");
  return k;
}

QCoro::Task<qsizetype> lanBirlestir(Veritabani &db, QByteArray satir) {
  QCoro::Task<std::optional<ls::IndeksYaniti>> coz = isciyeVer([s = std::move(satir)] { return ls::indexDataCoz(s); });
  std::optional<ls::IndeksYaniti> y = co_await std::move(coz);
  if (!y)
    co_return -1;
  const bool tam = yanitTamMi(*y, 0);
  QCoro::Task<IndeksBirlesmesi> b = uzakIndeksiBirlestir(db, kA, std::move(*y), tam, BirlesmeKurallari{}, QString());
  co_return (co_await std::move(b)).yeniler.size();
}

QCoro::Task<qsizetype> internetBirlestir(Veritabani &db, QList<QByteArray> parcalar) {
  ParcaBirlestirici birlestirici;
  QByteArray metin;
  for (const QByteArray &p : parcalar) {
    ParcaBirlestirici::Cikti c = birlestirici.al(p);
    if (c.sonuc == ParcaBirlestirici::Sonuc::mesaj)
      metin = std::move(c.mesaj);
    else if (c.sonuc == ParcaBirlestirici::Sonuc::reddedildi)
      co_return -1;
  }
  QCoro::Task<std::optional<ls::IndeksYaniti>> coz =
      isciyeVer([m = std::move(metin)] { return ls::indexDataCoz(m, ls::IndeksLehcesi::internet); });
  std::optional<ls::IndeksYaniti> y = co_await std::move(coz);
  if (!y)
    co_return -1;
  const bool tam = yanitTamMi(*y, 0);
  QCoro::Task<IndeksBirlesmesi> b = uzakIndeksiBirlestir(db, kA, std::move(*y), tam, internetKurallari(), QString());
  co_return (co_await std::move(b)).yeniler.size();
}

// ---- the pull over data channels

QCoro::Task<std::optional<Cihaz>> satirOku(Veritabani *db, QString id) {
  QCoro::Task<std::optional<Cihaz>> g = db->cihazlar().cihazGetir(id);
  co_return co_await std::move(g);
}

std::unique_ptr<InternetSenkronServisi> servis(IkiliAktarici &y, Veritabani &db) {
  InternetSenkronServisi::Bagimliliklar bag;
  bag.sinyal = &y;
  bag.fabrika = &webrtcBaglantiFabrikasi();
  Veritabani *d = &db;
  bag.cihazGetir = [d](QString id) { return satirOku(d, std::move(id)); };
  bag.db = d;
  bag.taraniyorMu = [] { return false; };
  bag.lanUzerindeMi = [](const QString &) { return false; };
  auto s = std::make_unique<InternetSenkronServisi>(bag);
  s->basizMod = true;
  s->baslat();
  return s;
}

struct KanalCekimi {
  double ms = -1;
  double takilmaMs = 0;
  double cpuMs = 0; // the most CPU time the loop used within one of its gaps
  qsizetype yeni = 0;
};

KanalCekimi kanaldanCek(Veritabani &a, Veritabani &b) {
  IkiliAktarici ya, yb;
  ya.ben = kA;
  yb.ben = kB;
  ya.karsi = &yb;
  yb.karsi = &ya;
  auto sa = servis(ya, a);
  auto sb = servis(yb, b);
  KanalCekimi k;
  // KAVILO_TAKILMA_IZI=1: the stacks of the UI thread through every stall, on stderr.
  std::optional<TakilmaIzci> izci;
  if (qEnvironmentVariableIsSet("KAVILO_TAKILMA_IZI"))
    izci.emplace(10);
  DonguNabzi nabiz;
  nabiz.basla();
  QElapsedTimer t;
  t.start();
  const std::vector<Oge> yeni = tamamla(sb->yeniOgeleriCek(kA, kToken, true), "kanaldan çekme");
  k.ms = msSince(t);
  k.takilmaMs = nabiz.durMs();
  k.cpuMs = nabiz.cpuMs();
  izci.reset();
  k.yeni = qsizetype(yeni.size());
  tamamla(sb->durdur());
  tamamla(sa->durdur());
  return k;
}

int kos(const QTemporaryDir &dir) {
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  std::vector<OgelerCompanion> satirlar;
  satirlar.reserve(kGirdi);
  for (int i = 0; i < kGirdi; ++i)
    satirlar.push_back(yerel(i, an));

  // B's empty template (A's row, no items), the shell's identical copy.
  const QString sablon = dir.filePath("b_sablon.sqlite");
  {
    Veritabani b(sablon);
    auto c = CihazlarCompanion::insert(kA, QStringLiteral("A"));
    c.guvenToken = kToken;
    tamamla(b.cihazlar().cihazKaydet(c));
  }
  const QString kabukDb = dir.filePath("kabuk.sqlite");
  if (!QFile::copy(sablon, kabukDb))
    return 1;
  const double kabuk = kabukSuresi(kabukDb, uzakOgeEklemeBetigi(satirlar, kA), dir.filePath("ice.sql"));
  if (kabuk < 0)
    return 1;

  Veritabani a(dir.filePath("a.sqlite"));
  {
    auto k = KlasorlerCompanion::insert(kKlasor);
    k.aktif = true;
    tamamla(a.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(kB, QStringLiteral("B"));
    c.guvenToken = kToken;
    tamamla(a.cihazlar().cihazKaydet(c));
    tamamla(a.ogeler().ogeleriTopluKaydet(satirlar));
  }
  const std::optional<Cihaz> bSatiri = tamamla(a.cihazlar().cihazGetir(kB));
  if (!bSatiri)
    return 1;
  Sunucu sunucu(a, *bSatiri);

  std::vector<double> sLan, sInt, bLan, bInt;
  QByteArray satir;
  QList<QByteArray> parcalar;
  for (int tur = 0; tur < kTur; ++tur) {
    QElapsedTimer t;
    t.start();
    satir = tamamla(sunucu.lan(), "LAN sunumu");
    sLan.push_back(msSince(t));
    t.restart();
    parcalar = tamamla(sunucu.internet(), "internet sunumu");
    sInt.push_back(msSince(t));

    for (bool internet : {false, true}) {
      const QString yol = dir.filePath(QStringLiteral("b_%1_%2.sqlite").arg(tur).arg(internet));
      if (!QFile::copy(sablon, yol))
        return 1;
      qsizetype yeni = 0;
      double ms = 0;
      {
        Veritabani b(yol);
        tamamla(b.kullaniciSurumu()); // opened before the clock starts
        QElapsedTimer m;
        m.start();
        yeni = internet ? tamamla(internetBirlestir(b, parcalar), "internet birleştirme")
                        : tamamla(lanBirlestir(b, satir), "LAN birleştirme");
        ms = msSince(m);
      }
      QFile::remove(yol);
      if (yeni != kGirdi) {
        std::fprintf(stderr, "%s birleştirmesi %lld yeni öğe verdi, beklenen %d\n", internet ? "internet" : "LAN",
                     qlonglong(yeni), kGirdi);
        return 1;
      }
      (internet ? bInt : bLan).push_back(ms);
    }
  }
  qint64 parcaBayti = 0;
  for (const QByteArray &p : parcalar)
    parcaBayti += p.size();

  std::printf("tam indeks, %d öğe, %d tur (ortanca):\n", kGirdi, kTur);
  std::printf("  sunum: LAN satırı %.1f ms (%.1f MB), internet iletisi ve %lld çerçevesi %.1f ms (%.1f MB); "
              "oran %.2f× (hedef ≤ 1.3×)\n",
              ortanca(sLan), satir.size() / 1e6, qlonglong(parcalar.size()), ortanca(sInt), parcaBayti / 1e6,
              ortanca(sInt) / ortanca(sLan));
  std::printf("  birleştirme: LAN %.1f ms, internet (çerçeveler birleştirilerek) %.1f ms; oran %.2f× (hedef ≤ 1.3×)\n",
              ortanca(bLan), ortanca(bInt), ortanca(bInt) / ortanca(bLan));
  std::printf(
      "  internet birleştirmesi %.1f ms, sqlite3 kabuğu tek işlemde ekleme %.1f ms; oran %.2f× (hedef ≤ 1.5×)\n",
      ortanca(bInt), kabuk, ortanca(bInt) / kabuk);
  std::fflush(stdout);

  if (!webrtcBaglantiFabrikasi().kullanilabilirMi()) {
    std::printf("  veri kanalından çekme: GStreamer webrtcbin yok — atlandı\n");
    return 0;
  }
  std::vector<double> sure, takilma, cpu, bosTakilma, bosCpu;
  for (int tur = 0; tur < 3; ++tur) {
    const QString yol = dir.filePath(QStringLiteral("b_kanal_%1.sqlite").arg(tur));
    if (!QFile::copy(sablon, yol))
      return 1;
    KanalCekimi k;
    {
      Veritabani b(yol);
      tamamla(b.kullaniciSurumu());
      k = kanaldanCek(a, b);
    }
    QFile::remove(yol);
    if (k.ms < 0 || k.yeni != kGirdi) {
      std::fprintf(stderr, "veri kanalından çekme %lld yeni öğe verdi, beklenen %d\n", qlonglong(k.yeni), kGirdi);
      return 1;
    }
    sure.push_back(k.ms);
    takilma.push_back(k.takilmaMs);
    cpu.push_back(k.cpuMs);
    // The reference: the same loop idle for as long (what the machine alone costs it).
    DonguNabzi bos;
    bos.basla();
    QElapsedTimer t;
    t.start();
    bekleKadar([&] { return t.elapsed() >= qint64(k.ms); }, "boş döngü");
    bosTakilma.push_back(bos.durMs());
    bosCpu.push_back(bos.cpuMs());
  }
  std::printf("  veri kanalından tam çekme (webrtcbin, host/host, 3 tur): ortanca %.1f ms; arayüz döngüsünün en "
              "uzun takılması ortanca %.1f ms, en kötü %.1f ms (hedef < 16.7 ms)\n",
              ortanca(sure), ortanca(takilma), *std::max_element(takilma.begin(), takilma.end()));
  std::printf("  aynı döngü aynı süre boşta: en uzun ara ortanca %.1f ms, en kötü %.1f ms (makinenin payı)\n",
              ortanca(bosTakilma), *std::max_element(bosTakilma.begin(), bosTakilma.end()));
  // What the loop itself did: the most CPU time its thread used between two turns (a
  // stall beyond it is time spent waiting for a CPU on a loaded machine).
  std::printf("  döngünün bir aradaki en çok kendi CPU süresi: çekmede ortanca %.1f ms, en kötü %.1f ms (hedef < 16.7 "
              "ms); boşta ortanca %.1f ms\n",
              ortanca(cpu), *std::max_element(cpu.begin(), cpu.end()), ortanca(bosCpu));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (const int r = agAlaniHazirla(argc, argv, "bench_internet_indeks"); r >= 0)
    return r;
  platform::yerelSaatDiliminiSabitle();
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  evKur(ev);
  return kos(ev);
}
