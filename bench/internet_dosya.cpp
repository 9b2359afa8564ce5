// Files over the internet sync's data channels, between two services of this process over
// webrtcbin, in a network namespace of its own (10.77.1.1 / 10.77.1.2):
//
// - one large file (1 GiB; KAVILO_BENCH_MIB) from A's folder into B's disk, whole and
//   checked, against the same bytes one way on a bare webrtcbin channel in 65,536-byte
//   messages with the same back-pressure (above 1 MiB queued, resumed at the low-water
//   report) and no disk. MB/s; aim >= 0.8x.
// - the process's resident memory while that file streams, against the same process idle
//   just before (both sides are this process). Peak growth; aim < +100 MB.
// - 1,000 files of 20 KiB by one backup pass against one 20 MiB file by the next pass on
//   the same pair of services (another pair than the large file's). MB/s; aim >= 0.5x.
//   Beside it the stricter reference: the same 20 MiB file by plain downloads on the same
//   channel (median of three), without the pass's index refresh, list and presence checks.
//   Beside it the bound that many small files meet first: the same 1,000 exchanges of a
//   request, a short text, 20 KiB and an end on three bare webrtcbin channels at once
//   (one answer at a time per channel, as the pass has it), with no disk, database or
//   drain. Its own ratio to the single file shows how far any pass with one answer at a
//   time per channel can reach.
// - bytes of the large file that B has not fetched, read through B's loopback stream
//   server as a player reads a remote video (its sparse cache fetching them over the
//   data channels): one stream, then scattered 1 MiB ranges, against the bare channel's
//   MB/s of the same run. Aim >= 0.8x. Beside it the bare channel over the stream's
//   bytes run just before it (the rounds' median is minutes older), and for the
//   scattered ranges, each of which waits for its own fetch, the same 1 MiB exchanges
//   one at a time on a bare channel. That reference leaves out what the sparse cache's
//   rule costs each range: a reader's fetch asks for a whole piece, which the next range
//   cancels after its 1 MiB, and the owner has by then sent up to its window (2 MiB and a
//   piece) past what was acknowledged. So the scattered ranges' own reference is the same
//   exchanges each carrying 1 MiB plus that window, only the 1 MiB counted.
//   KAVILO_BENCH_YALNIZ_ARALIK=1 runs these lines alone (no rounds, no small files).
//
// The copies are compared with their sources after each run (a wrong copy fails the
// bench). The large-file comparison alternates its two sides over three rounds; medians.

#include "olay_dongusu.h"
#include "webrtc_yardimci.h"

#include "cekirdek/gorev.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/internet/video_akis_bicim.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "turev/parcali_video_kaynagi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"
#include "widgets/video/uzak_parcali_video.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace kavilo;
using namespace kavilo::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kParca = 65'536;
constexpr int kKucukAdet = 1000;
constexpr qint64 kKucuk = 20 * 1024;
constexpr qint64 kOrta = 20 * 1024 * 1024;
constexpr int kTur = 3;
const QString kA = QString(32, u'a'), kB = QString(32, u'b');
const QString kToken = QString(64, u'7');

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

qint64 bellekKb() {
  QFile f(u"/proc/self/status"_s);
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &s : f.readAll().split('\n'))
    if (s.startsWith("VmRSS:"))
      return s.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

QByteArray ozet(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return h.result();
}

// `boyut` bytes that differ block to block (a shifted or repeated block shows).
bool dosyaYaz(const QString &yol, qint64 boyut, quint32 tohum) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  QRandomGenerator r(tohum);
  QByteArray blok(1024 * 1024, Qt::Uninitialized);
  r.fillRange(reinterpret_cast<quint32 *>(blok.data()), blok.size() / 4);
  for (qint64 n = 0, i = 0; n < boyut; ++i) {
    const qint64 m = std::min<qint64>(blok.size(), boyut - n);
    std::memcpy(blok.data(), &i, sizeof i);
    if (f.write(blok.constData(), m) != m)
      return false;
    n += m;
  }
  return true;
}

QCoro::Task<std::optional<Cihaz>> satirOku(Veritabani *db, QString id) {
  auto g = db->cihazlar().cihazGetir(std::move(id));
  co_return co_await std::move(g);
}

// A device: its database, one watched folder, its row of the other one (own device,
// every folder shared and backed up automatically both ways).
struct Aygit {
  Veritabani db;
  QString klasor;
  Aygit(const QString &yol, const QString &klasorYolu, const QString &karsi) : db(yol), klasor(klasorYolu) {
    QDir().mkpath(klasor);
    auto k = KlasorlerCompanion::insert(klasor);
    k.aktif = true;
    tamamla(db.klasorler().klasorEkle(k));
    auto c = CihazlarCompanion::insert(karsi, u"Cihaz"_s);
    c.guvenToken = kToken;
    c.katman = 0;
    tamamla(db.cihazlar().cihazKaydet(c));
    for (const Klasor &f : tamamla(db.klasorler().aktifKlasorler())) {
      auto a = SenkronAyarlariCompanion::insert(karsi);
      a.klasorId = std::optional<qint64>(f.id);
      a.izinTuru = u"tumu"_s;
      a.senkronTuru = u"cift_yonlu"_s;
      a.otomatikYedek = true;
      tamamla(db.cihazlar().senkronAyariKaydet(a));
    }
  }
  // A file of `boyut` bytes in the folder with its row; its key.
  QString dosya(const QString &ad, qint64 boyut, quint32 tohum, const QDateTime &tarih) {
    const QString yol = klasor + u'/' + ad;
    if (!dosyaYaz(yol, boyut, tohum))
      qFatal("dosya yazılamadı: %s", qPrintable(yol));
    const QString uuid = OgeSorgulari::yerelUuidAdayi(yol, 0);
    auto c = OgelerCompanion::insert(uuid, klasor, ad, u"video"_s, tarih, tarih);
    c.cihazId = QString();
    c.goreliYol = ad;
    c.boyut = boyut;
    tamamla(db.ogeler().ogeKaydet(c));
    return uuid;
  }
};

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

// `toplam` bytes one way from `ka` to `kb` in 65,536-byte messages, pausing above 1 MiB
// queued and resuming at the low-water report; MB/s received.
QCoro::Task<double> hamTekYon(QPointer<WebrtcVeriKanali> ka, QPointer<WebrtcVeriKanali> kb, qint64 toplam) {
  QElapsedTimer bekleme;
  bekleme.start();
  while (ka && kb && kb->durum() != WebrtcVeriKanali::Durum::acik && bekleme.elapsed() < 10000)
    co_await bekle(5);
  if (!ka || !kb)
    co_return -1.0;
  ka->tamponEsigiAyarla(kanalTamponAltEsigi);
  qint64 gelen = 0, giden = 0;
  QByteArray parca(kParca, 'h');
  auto pompala = [&] {
    while (ka && giden < toplam && ka->tamponMiktari() <= kanalTamponSiniri) {
      if (!ka->baytGonder(parca))
        return;
      giden += kParca;
    }
  };
  const std::vector<QMetaObject::Connection> baglar{
      QObject::connect(ka.data(), &WebrtcVeriKanali::tamponAzaldi, ka.data(), pompala),
      QObject::connect(kb.data(), &WebrtcVeriKanali::baytGeldi, kb.data(),
                       [&gelen](const QByteArray &p) { gelen += p.size(); })};
  QElapsedTimer t;
  t.start();
  pompala();
  while (ka && gelen < toplam && t.elapsed() < kSureSiniriMs) {
    co_await kanalOlayiniBekle(ka, 20);
    pompala();
  }
  const double s = double(t.nsecsElapsed()) / 1e9;
  for (const QMetaObject::Connection &b : baglar)
    QObject::disconnect(b);
  co_return gelen >= toplam ? double(toplam) / 1e6 / s : -1.0;
}

// `adet` exchanges on `kanalSayisi` channels of a bare pair, one at a time per channel:
// A asks with a short text, B answers a short text, `boyut` bytes and an end text. MB/s
// of answered bytes.
QCoro::Task<double> hamIstekYanit(int kanalSayisi, int adet, qint64 boyut) {
  HamCift c(WebrtcAyarlari{});
  std::vector<QPointer<WebrtcVeriKanali>> bKanallari;
  QObject::connect(c.b.get(), &WebrtcBaglantisi::kanalGeldi, c.b.get(),
                   [&bKanallari](WebrtcVeriKanali *k) { bKanallari.push_back(k); });
  const bool acik = co_await c.ac();
  if (!acik)
    co_return -1.0;
  std::vector<QPointer<WebrtcVeriKanali>> aKanallari{c.ka};
  for (int i = 1; i < kanalSayisi; ++i)
    aKanallari.push_back(c.a->kanalAc(u"senkron%1"_s.arg(i)));
  QElapsedTimer bekleme;
  bekleme.start();
  auto hepsiAcik = [&] {
    if (int(bKanallari.size()) < kanalSayisi)
      return false;
    for (const auto &k : aKanallari)
      if (!k || k->durum() != WebrtcVeriKanali::Durum::acik)
        return false;
    return true;
  };
  while (!hepsiAcik() && bekleme.elapsed() < 10000)
    co_await bekle(5);
  if (!hepsiAcik())
    co_return -1.0;
  const QByteArray veri(qsizetype(boyut), 'y');
  for (const auto &k : bKanallari)
    QObject::connect(k.data(), &WebrtcVeriKanali::metinGeldi, k.data(), [k, &veri](const QByteArray &) {
      k->metinGonder(R"({"tip":"dosya_meta"})");
      for (qsizetype i = 0; i < veri.size(); i += kParca)
        k->baytGonder(veri.mid(i, kParca));
      k->metinGonder(R"({"tip":"dosya_eof"})");
    });
  int istenen = 0, biten = 0;
  for (const auto &k : aKanallari)
    QObject::connect(k.data(), &WebrtcVeriKanali::metinGeldi, k.data(),
                     [k, &istenen, &biten, adet](const QByteArray &m) {
                       if (!m.contains("dosya_eof"))
                         return;
                       ++biten;
                       if (istenen < adet) {
                         ++istenen;
                         k->metinGonder(R"({"tip":"dosya_istek"})");
                       }
                     });
  QElapsedTimer t;
  t.start();
  for (const auto &k : aKanallari)
    if (istenen < adet) {
      ++istenen;
      k->metinGonder(R"({"tip":"dosya_istek"})");
    }
  while (biten < adet && t.elapsed() < kSureSiniriMs)
    co_await bekle(2);
  const double sn = double(t.nsecsElapsed()) / 1e9;
  for (const auto &k : aKanallari)
    if (k)
      QObject::disconnect(k.data(), &WebrtcVeriKanali::metinGeldi, nullptr, nullptr);
  for (const auto &k : bKanallari)
    if (k)
      QObject::disconnect(k.data(), &WebrtcVeriKanali::metinGeldi, nullptr, nullptr);
  co_return biten >= adet ? double(adet) * double(boyut) / 1e6 / sn : -1.0;
}

QCoro::Task<double> hamAkis(qint64 toplam) {
  HamCift c(WebrtcAyarlari{});
  const bool acik = co_await c.ac();
  QElapsedTimer bekleme;
  bekleme.start();
  while (acik && !c.kb && bekleme.elapsed() < 10000)
    co_await bekle(5);
  if (!acik || !c.kb)
    co_return -1.0;
  auto g = hamTekYon(c.ka, c.kb, toplam);
  co_return co_await std::move(g);
}

// The services' download of `uuid` into `hedef`, MB/s (-1 on failure or a wrong copy),
// and the process's peak resident growth meanwhile over `bosKb`.
struct Indirme {
  double mbs = -1;
  qint64 tepeKb = 0;
};

Indirme indir(InternetSenkronServisi &sb, const QString &uuid, const QString &kaynak, const QString &hedef,
              qint64 bosKb) {
  QFile::remove(hedef);
  Indirme r;
  qint64 tepe = bosKb;
  QTimer olcum;
  QObject::connect(&olcum, &QTimer::timeout, [&tepe] { tepe = std::max(tepe, bellekKb()); });
  olcum.start(20);
  QElapsedTimer t;
  t.start();
  const std::optional<QString> yol = tamamla(sb.dosyaIndirYol(kA, kToken, uuid, hedef), "indirme");
  const double s = double(t.nsecsElapsed()) / 1e9;
  olcum.stop();
  tepe = std::max(tepe, bellekKb());
  r.tepeKb = tepe - bosKb;
  if (yol && *yol == hedef && ozet(hedef) == ozet(kaynak))
    r.mbs = double(QFileInfo(hedef).size()) / 1e6 / s;
  QFile::remove(hedef);
  return r;
}

// A backup pass of B from A, timed; the copies compared with their sources. MB/s.
double yedekGecisi(InternetSenkronServisi &sb, const Aygit &a, const QString &kok, qint64 beklenen, qint64 bayt) {
  tamamla(sb.yeniOgeleriCek(kA, kToken, false), "indeks");
  QElapsedTimer t;
  t.start();
  const qint64 n = tamamla(sb.cihazdanYedekle(kA, kToken, u"Cihaz A"_s, kok), "yedek");
  const double s = double(t.nsecsElapsed()) / 1e9;
  if (n != beklenen) {
    std::fprintf(stderr, "yedek geçişi %lld dosya verdi, beklenen %lld\n", qlonglong(n), qlonglong(beklenen));
    return -1;
  }
  QDirIterator it(a.klasor, QDir::Files);
  while (it.hasNext()) {
    const QString yol = it.next();
    if (ozet(yol) != ozet(kok + u"/Cihaz A/F/"_s + it.fileName())) {
      std::fprintf(stderr, "kopya kaynağından farklı: %s\n", qPrintable(it.fileName()));
      return -1;
    }
  }
  return double(bayt) / 1e6 / s;
}

// 1,000 files of 20 KiB by one backup pass, then one 20 MiB file by the next pass on the
// same services (the small ones are in place by then and not fetched again).
int kucukDosyalar(const QTemporaryDir &ev) {
  Aygit a(ev.filePath(u"a2.sqlite"_s), ev.filePath(u"A2/F"_s), kB);
  Aygit b(ev.filePath(u"b2.sqlite"_s), ev.filePath(u"B2/F"_s), kA);
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  for (int i = 0; i < kKucukAdet; ++i)
    a.dosya(u"k%1.bin"_s.arg(i, 4, 10, QChar(u'0')), kKucuk, quint32(100 + i), an.addSecs(-i));
  IkiliAktarici ya, yb;
  ya.ben = kA;
  yb.ben = kB;
  ya.karsi = &yb;
  yb.karsi = &ya;
  auto sa = servis(ya, a.db);
  auto sb = servis(yb, b.db);
  tamamla(sb->yeniOgeleriCek(kA, kToken, true), "indeks");
  const QString kok = ev.filePath(u"eslesme"_s);
  const double kucuk = yedekGecisi(*sb, a, kok, kKucukAdet, qint64(kKucukAdet) * kKucuk);
  const QString orta = a.dosya(u"orta.bin"_s, kOrta, 2, an.addSecs(60));
  const double tek = yedekGecisi(*sb, a, kok, 1, kOrta);
  // The same 20 MiB file by plain downloads on the same channel, without a pass around it
  // (the pass above also refreshes the index, asks for the list and checks the 1,000
  // copies in place, which lowers its MB/s): the median of three.
  std::vector<double> duzler;
  for (int i = 0; i < kTur; ++i)
    duzler.push_back(indir(*sb, orta, a.klasor + u"/orta.bin"_s, ev.filePath(u"indir2/orta.bin"_s), bellekKb()).mbs);
  const double duz = ortanca(duzler);
  tamamla(sb->durdur());
  tamamla(sa->durdur());
  const double istekYanit = tamamla(hamIstekYanit(3, kKucukAdet, kKucuk), "ham istek-yanıt");
  if (kucuk < 0 || tek < 0)
    return 1;
  std::printf("  yedek geçişi: %d × 20 KiB %.1f MB/s (%.0f dosya/s); sonraki geçişte tek 20 MiB dosya %.1f MB/s; "
              "oran %.2f× (hedef ≥ 0.5×)\n",
              kKucukAdet, kucuk, kucuk * 1e6 / double(kKucuk), tek, kucuk / tek);
  if (duz > 0)
    std::printf("  aynı 20 MiB dosya aynı kanalda düz indirmeyle (geçişsiz, %d turun ortancası) %.1f MB/s; yedek "
                "geçişinin buna oranı %.2f× (hedef ≥ 0.5×)\n",
                kTur, duz, kucuk / duz);
  if (istekYanit > 0)
    std::printf("  aynı %d istek-yanıt ham webrtcbin'de 3 kanalda (kanal başına bir yanıt, disk/veritabanı/boşalma "
                "yok) %.1f MB/s (%.0f/s); yedek geçişinin buna oranı %.2f×; bu sınırın kendisi tek dosyanın %.2f× "
                "(düz indirmenin %.2f×)\n",
                kKucukAdet, istekYanit, istekYanit * 1e6 / double(kKucuk), kucuk / istekYanit, istekYanit / tek,
                duz > 0 ? istekYanit / duz : 0.0);
  return 0;
}

// Bytes of A's file that B has not fetched yet, read through B's loopback stream server
// as a player reads a remote video: its sparse cache asks A for them over the data
// channels. One stream over the first part, then 1 MiB ranges at scattered offsets of the
// rest (each further than a jump from the one before, so each waits for its own fetch),
// beside the raw channel's figure of this run. 0 when it worked.
int onbelleksizAraliklar(InternetSenkronServisi &sb, const QString &uuid, qint64 boyut, const QString &onbellek,
                         double hamMbs) {
  const auto hazir = tamamla(uzakParcaliVideoHazirla(QPointer<InternetSenkronServisi>(&sb), kA, kToken, uuid,
                                                     onbellek, false, 0),
                             "parçalı akış");
  if (!hazir) {
    std::fprintf(stderr, "parçalı akış hazırlanamadı\n");
    return 1;
  }
  YerelAkisSunucusu yerel;
  if (!yerel.baslat())
    return 1;
  yerel.kaynakKoy(YerelAkisSunucusu::Rota::videoParca, uuid, hazir->kaynak);
  const QString url = yerel.url(YerelAkisSunucusu::Rota::videoParca, uuid);
  const qint64 akis = std::min<qint64>(boyut / 2, 256LL << 20);
  // The bare channel again just before, over the same bytes: the rounds' median was
  // taken minutes earlier, and on a shared machine the load between them differs.
  const double hamYakin = tamamla(hamAkis(akis), "ham akış (yakın)");
  const double akisSn = bench::curlCalistir({u"-sf"_s, u"-r"_s, u"0-%1"_s.arg(akis - 1), u"-o"_s, u"/dev/null"_s, url});
  constexpr qint64 kAralik = 1 << 20;
  const int adet = int(std::min<qint64>(32, (boyut - akis) / (4 * kAralik)));
  QStringList k;
  for (int i = 0; i < adet; ++i) {
    const qint64 yer = (boyut - akis) / adet;
    const qint64 bas = akis + qint64((i * 7) % adet) * yer;
    if (i > 0)
      k << u"--next"_s;
    k << u"-sf"_s << u"-r"_s << u"%1-%2"_s.arg(bas).arg(bas + kAralik - 1) << u"-o"_s << u"/dev/null"_s << url;
  }
  // Each range waits for its own fetch: bound by a request's round and one range's
  // bytes, not by a stream's rate. Its reference: the same exchanges on a bare channel,
  // one at a time (a request, a short text, 1 MiB in 64 KiB pieces, an end).
  const double hamIstek = adet > 0 ? tamamla(hamIstekYanit(1, adet, kAralik), "ham istek-yanıt (aralık)") : -1;
  constexpr qint64 kKesilen = kAralik + video_akis::OnayPenceresi::kEnFazla + video_akis::OnayPenceresi::kParca;
  const double hamKesilen =
      adet > 0 ? tamamla(hamIstekYanit(1, adet, kKesilen), "ham istek-yanıt (kesilen bölüm)") : -1;
  const double aralikSn = adet > 0 ? bench::curlCalistir(k) : -1;
  tamamla(hazir->kaynak->kapat(), "önbellek kapanışı");
  yerel.durdur();
  if (akisSn <= 0 || (adet > 0 && aralikSn <= 0))
    return 1;
  const double akisMbs = double(akis) / 1e6 / akisSn;
  std::printf("  önbellekte olmayan baytlar yerel akış sunucusundan, veri kanallarıyla getirilerek: tek akış %lld MiB "
              "%.1f MB/s, oran %.2f× ham kanal (hedef ≥ 0.8×)\n",
              qlonglong(akis >> 20), akisMbs, akisMbs / hamMbs);
  if (hamYakin > 0)
    std::printf("  aynı %lld MiB ham kanalda hemen önce %.1f MB/s; tek akışın buna oranı %.2f×\n", qlonglong(akis >> 20),
                hamYakin, akisMbs / hamYakin);
  if (adet > 0) {
    const double aralikMbs = double(adet) * double(kAralik) / 1e6 / aralikSn;
    std::printf("  aynısı, dağınık %d × 1 MiB aralık (her biri kendi getirmesini bekler): %.1f MB/s, oran %.2f× ham "
                "kanal\n",
                adet, aralikMbs, aralikMbs / hamMbs);
    if (hamIstek > 0)
      std::printf("  aynı %d istek-yanıt ham kanalda teker teker (1 MiB, 64 KiB parçalar) hemen önce %.1f MB/s; "
                  "dağınık aralıkların buna oranı %.2f× (kesilen bölümün taşıdığı bunda yok)\n",
                  adet, hamIstek, aralikMbs / hamIstek);
    if (hamKesilen > 0) {
      const double yararli = hamKesilen * double(kAralik) / double(kKesilen);
      std::printf("  aynı %d istek-yanıt, her biri 1 MiB ve sahibin penceresi (2 MiB ve bir parça; kesilen bölümün "
                  "en çok taşıdığı), yalnız 1 MiB sayılarak, hemen önce %.1f MB/s; dağınık aralıkların buna oranı "
                  "%.2f× (hedef ≥ 0.8×)\n",
                  adet, yararli, aralikMbs / yararli);
    }
  }
  std::fflush(stdout);
  return 0;
}

int kos(const QTemporaryDir &ev) {
  const qint64 mib = qEnvironmentVariableIntValue("KAVILO_BENCH_MIB") > 0 ? qEnvironmentVariableIntValue("KAVILO_BENCH_MIB")
                                                                           : 1024;
  const qint64 buyukBoyut = mib * 1024 * 1024;
  Aygit a(ev.filePath(u"a.sqlite"_s), ev.filePath(u"A/F"_s), kB);
  Aygit b(ev.filePath(u"b.sqlite"_s), ev.filePath(u"B/F"_s), kA);
  const QDateTime an = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  const QString buyuk = a.dosya(u"buyuk.bin"_s, buyukBoyut, 1, an);
  std::printf("bench_internet_dosya: %lld MiB, %d × %lld KiB, %lld MiB\n", qlonglong(mib), kKucukAdet,
              qlonglong(kKucuk / 1024), qlonglong(kOrta / 1024 / 1024));
  std::fflush(stdout);

  IkiliAktarici ya, yb;
  ya.ben = kA;
  yb.ben = kB;
  ya.karsi = &yb;
  yb.karsi = &ya;
  auto sa = servis(ya, a.db);
  auto sb = servis(yb, b.db);
  // B knows A's items (and the pair's channel is open and authenticated).
  tamamla(sb->yeniOgeleriCek(kA, kToken, true), "indeks");

  const QString hedefKlasoru = ev.filePath(u"indir"_s);
  QDir().mkpath(hedefKlasoru);
  std::vector<double> bizim, ham;
  qint64 tepeKb = 0, bosKb = 0;
  if (qEnvironmentVariableIntValue("KAVILO_BENCH_YALNIZ_ARALIK") == 1) {
    // The uncached lines alone; their rate reference is then one bare run over 256 MiB.
    const double h = tamamla(hamAkis(256LL << 20), "ham akış");
    std::printf("  (yalnız önbelleksiz satırlar) ham webrtcbin 256 MiB tek yön %.1f MB/s\n", h);
    std::fflush(stdout);
    return h > 0 ? onbelleksizAraliklar(*sb, buyuk, buyukBoyut, ev.filePath(u"onbellek/buyuk.parca"_s), h) : 1;
  }
  for (int tur = 0; tur < kTur; ++tur) {
    const double h = tamamla(hamAkis(buyukBoyut), "ham akış");
    bosKb = bellekKb();
    const Indirme i = indir(*sb, buyuk, a.klasor + u"/buyuk.bin"_s, hedefKlasoru + u"/buyuk.bin"_s, bosKb);
    if (h < 0 || i.mbs < 0) {
      std::fprintf(stderr, "büyük dosya turu %d başarısız (ham %.1f, bizim %.1f)\n", tur, h, i.mbs);
      return 1;
    }
    ham.push_back(h);
    bizim.push_back(i.mbs);
    tepeKb = std::max(tepeKb, i.tepeKb);
  }
  std::printf("  %lld MiB tek kanalda diske, denetimli: ortanca %.1f MB/s; ham webrtcbin aynı baytlar tek yön "
              "(64 KiB, aynı geri basınç, disk yok) %.1f MB/s; oran %.2f× (hedef ≥ 0.8×)\n",
              qlonglong(mib), ortanca(bizim), ortanca(ham), ortanca(bizim) / ortanca(ham));
  std::printf("  akış sırasında yerleşik bellek (iki taraf bu süreçte): boşta %.1f MB, en çok +%.1f MB "
              "(hedef < +100 MB)\n",
              double(bosKb) / 1024, double(tepeKb) / 1024);
  std::printf("  LAN yolu aynı dosya: bu bench'te ölçülmedi\n");
  std::fflush(stdout);
  if (const int r = onbelleksizAraliklar(*sb, buyuk, buyukBoyut, ev.filePath(u"onbellek/buyuk.parca"_s),
                                         ortanca(ham));
      r != 0)
    return r;

  tamamla(sb->durdur());
  tamamla(sa->durdur());
  sb.reset();
  sa.reset();
  return kucukDosyalar(ev);
}


} // namespace

int main(int argc, char **argv) {
  if (const int r = agAlaniHazirla(argc, argv, "bench_internet_dosya"); r >= 0)
    return r;
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir ev;
  evKur(ev);
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi()) {
    std::printf("bench_internet_dosya: GStreamer webrtcbin yok — atlandı\n");
    return 0;
  }
  return kos(ev);
}
