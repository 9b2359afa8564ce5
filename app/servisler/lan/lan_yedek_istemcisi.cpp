// The backup pass over one peer and the three backup queries of the sync port; members
// of LanSenkronIstemcisi.
#include "servisler/lan/lan_senkron_istemcisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/lan_yedek_bicim.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QTcpSocket>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>

namespace kavilo {

namespace ls = lan_senkron;

namespace {

constexpr qint64 kBaglantiMs = 5'000;
constexpr qint64 kOnayMs = 20'000;
// A batch of downloads put in place together.
constexpr qint64 kTopluYerineKoyma = 64;
constexpr qint64 kTopluYerineKoymaBayt = 64LL << 20;
// A batch is also closed this long after its first file came down, so that a slow link
// keeps what it moved when the pass is cut short.
constexpr qint64 kTopluYerineKoymaMs = 1000;
// A pass's window starts another file while it holds less than this in flight (and two
// files always): many small files hide each other's round trips, two large ones (each
// in ranges) fill the link between them, and a slow link still finishes files early.
constexpr qint64 kPencereBayt = 1LL << 20;
// How often the bytes of a pass's copies are added to the access log's counters.
constexpr qint64 kBaytSayimiMs = 5'000;

// One request after approval and its one answer: sends `istek`, reads one line within
// `yanitMs`, sends "sync_done" as soon as the read returned (also when it returned
// nothing) and gives the answer when its kind is `beklenen`. None on a refusal, a
// time-out, a closed connection, another kind or any error; no log line.
QCoro::Task<std::optional<QJsonObject>> tekSorgu(QString guvenToken, QString ip, QFuture<QByteArray> istek,
                                                 QLatin1StringView beklenen, qint64 yanitMs, qint64 satirSiniri) {
  auto *s = new QTcpSocket;
  std::optional<QJsonObject> sonuc;
  try {
    QCoro::Task<void> baglanma = senkronPortunaBaglan(*s, ip, kBaglantiMs);
    co_await std::move(baglanma);
    TcpCerceveOkuyucu okuyucu(s);
    QCoro::Task<bool> onaylama = tokenOnaylat(*s, okuyucu, guvenToken, kOnayMs);
    if (!co_await std::move(onaylama))
      throw std::runtime_error("reddedildi");
    okuyucu.sinirAyarla(satirSiniri);
    if (!istek.isFinished()) {
      QFuture<void> hazir(istek);
      co_await hazir;
    }
    if (istek.isCanceled() || istek.resultCount() == 0)
      throw std::runtime_error("soru yazılamadı");
    tcpJsonGonder(*s, istek.result());
    std::optional<QJsonObject> yanit;
    try {
      QCoro::Task<std::optional<QJsonObject>> okuma = okuyucu.oku(yanitMs);
      yanit = co_await std::move(okuma);
    } catch (const std::exception &) {
      yanit.reset();
    }
    tcpJsonGonder(*s, ls::syncDone());
    if (yanit) {
      const std::optional<QString> tip = ls::mesajTipi(*yanit);
      if (tip && *tip == beklenen)
        sonuc = std::move(yanit);
    }
  } catch (const std::exception &) {
    sonuc.reset();
  }
  kapatVeSil(s);
  co_return sonuc;
}

QSet<QString> metinKumesi(const QJsonValue &v) {
  QSet<QString> k;
  for (const QJsonValue &e : v.toArray()) {
    if (e.isString())
      k.insert(e.toString());
    else if (e.isDouble())
      k.insert(QString::number(qint64(e.toDouble())));
    else if (e.isBool())
      k.insert(e.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
  }
  return k;
}

YedekDosyaDurumu dosyaDurumu(const QString &yol) {
  const QFileInfo fi(yol);
  YedekDosyaDurumu d;
  d.var = fi.isFile();
  if (d.var) {
    d.boyut = fi.size();
    d.degisim = fi.lastModified();
  }
  return d;
}

using Aday = LanYedekPlani::Aday;

// Nothing at all at the path: no file, folder or link (a dangling one included).
bool yolBos(const QString &yol) {
  struct stat st {};
  return ::lstat(QFile::encodeName(yol).constData(), &st) != 0 && errno == ENOENT;
}

// What the pass decides on a worker from the rows read beforehand.
struct AdayTaramasi {
  std::vector<Aday> adaylar;
  // Target paths whose file looked complete but has no own-copy row: the row that
  // describes it is looked up before the item counts as present.
  std::vector<std::pair<Aday, YedekDosyaDurumu>> sorulacak;
};

// What one file of a pass's window came to.
struct PencereSonucu {
  std::size_t indeks = 0;     // its place among the candidates
  std::optional<QString> yol; // the target it waits in its temporary for; none: failed
  QString hata;               // an error raised on the way
  bool basladi = false;       // it was in flight (not refused before it started)
};

// What the files and batches of a pass's window report to the pass (UI thread).
struct YedekPenceresi {
  std::deque<PencereSonucu> bitenler;
  // Copies recorded by each finished batch, and their bytes.
  std::deque<std::pair<qint64, qint64>> yerlesenler;
  std::shared_ptr<TekSeferlikBitis> uyandirici;
  void uyandir() {
    if (uyandirici)
      uyandirici->tamamla();
  }
};

} // namespace

QCoro::Task<std::optional<QSet<QString>>> LanSenkronIstemcisi::yedekListesiAl(QString guvenToken, QString ip) {
  QCoro::Task<std::optional<QJsonObject>> sorgu =
      tekSorgu(std::move(guvenToken), std::move(ip), QtFuture::makeReadyFuture(ls::yedekListeIstek()),
               QLatin1StringView(ls::tip::yedekListe), 60'000, satirSiniri_);
  const std::optional<QJsonObject> y = co_await std::move(sorgu);
  if (!y)
    co_return std::nullopt;
  co_return metinKumesi(y->value(QLatin1StringView("uuidler")));
}

QCoro::Task<std::optional<QSet<QString>>> LanSenkronIstemcisi::yedekEksikleriSorgula(QString guvenToken, QString ip,
                                                                                     QStringList uuidler) {
  if (uuidler.isEmpty())
    co_return QSet<QString>{};
  QCoro::Task<std::optional<QSet<QString>>> sorgu =
      yedekEksikleriSorgula(std::move(guvenToken), std::move(ip), QtFuture::makeReadyFuture(ls::ogeVarMi(uuidler)));
  co_return co_await std::move(sorgu);
}

QCoro::Task<std::optional<QSet<QString>>> LanSenkronIstemcisi::yedekEksikleriSorgula(QString guvenToken, QString ip,
                                                                                     QFuture<QByteArray> istek) {
  QCoro::Task<std::optional<QJsonObject>> sorgu =
      tekSorgu(std::move(guvenToken), std::move(ip), std::move(istek), QLatin1StringView(ls::tip::ogeVarYanit), 30'000,
               satirSiniri_);
  const std::optional<QJsonObject> y = co_await std::move(sorgu);
  if (!y)
    co_return std::nullopt;
  co_return metinKumesi(y->value(QLatin1StringView("yok")));
}

QCoro::Task<QList<QJsonObject>> LanSenkronIstemcisi::esitlenenOgeleriGetir(QString guvenToken, QString ip) {
  QCoro::Task<std::optional<QJsonObject>> sorgu =
      tekSorgu(std::move(guvenToken), std::move(ip), QtFuture::makeReadyFuture(ls::esitlenenIstek()),
               QLatin1StringView(ls::tip::esitlenenYanit), 30'000, satirSiniri_);
  const std::optional<QJsonObject> y = co_await std::move(sorgu);
  QList<QJsonObject> l;
  if (!y)
    co_return l;
  for (const QJsonValue &v : y->value(QLatin1StringView("ogeler")).toArray())
    if (v.isObject())
      l << v.toObject();
  co_return l;
}

QCoro::Task<void> LanSenkronIstemcisi::yerelOgeKayitlariYaz(std::vector<std::pair<Oge, QString>> kopyalar,
                                                            QString cihazId) {
  QCoro::Task<void> yazma = yedekKopyalariniKaydet(db_, std::move(kopyalar), std::move(cihazId));
  co_await std::move(yazma);
}

QCoro::Task<std::pair<qint64, qint64>>
LanSenkronIstemcisi::yedekPartisiniYerlestir(std::vector<std::pair<Oge, QString>> indirilenler,
                                             QSet<QString> yalnizBosa, QString cihazId) {
  QStringList yollar;
  for (const auto &[o, yol] : indirilenler)
    yollar << yol;
  QCoro::Task<QSet<QString>> koyma = ertelenenleriYerineKoy(yollar, std::move(yalnizBosa));
  const QSet<QString> yerinde = co_await std::move(koyma);
  std::vector<std::pair<Oge, QString>> kopyalar;
  qint64 bayt = 0;
  for (auto &[o, yol] : indirilenler) {
    if (!yerinde.contains(yol))
      continue;
    bayt += std::max<qint64>(o.boyut, 0);
    kopyalar.emplace_back(std::move(o), std::move(yol));
  }
  if (kopyalar.empty())
    co_return std::pair<qint64, qint64>(0, 0);
  const qint64 adet = qint64(kopyalar.size());
  try {
    QCoro::Task<void> kayit = yerelOgeKayitlariYaz(std::move(kopyalar), cihazId);
    co_await std::move(kayit);
  } catch (const std::exception &e) {
    qWarning().noquote() << "LAN yedekleme dosya hata (" + QString::number(adet) +
                                " dosyanın kaydı): " + QString::fromUtf8(e.what());
    co_return std::pair<qint64, qint64>(0, 0);
  }
  co_return std::pair(adet, bayt);
}

QCoro::Task<LanYedekPlani> LanSenkronIstemcisi::yedekPlani(QString eslesmeKlasoru, QString guvenToken, QString ip,
                                                           QString cihazAdi, QString cihazId, bool bayatlariSil) {
  QCoro::Task<bool> kabulSorusu = gelenYedekKabulEdiliyor(db_, cihazId);
  if (!co_await std::move(kabulSorusu)) {
    qInfo().noquote() << "cihazdanYedekle[" + cihazId +
                             "]: alıcı bu eşten otomatik dosya almıyor (hiçbir klasör \"gelen\" değil) — yalnız "
                             "index/thumbnail.";
    co_return {};
  }
  QCoro::Task<std::optional<QSet<QString>>> listeAlma = yedekListesiAl(guvenToken, ip);
  const std::optional<QSet<QString>> alinanListe = co_await std::move(listeAlma);
  const QSet<QString> liste = alinanListe ? *alinanListe : QSet<QString>{};

  QCoro::Task<std::vector<Oge>> uzakOkuma = db_.ogeler().uzakCihazOgeleri(cihazId);
  std::vector<Oge> uzaklar = co_await std::move(uzakOkuma);
  QCoro::Task<std::vector<Oge>> kopyaOkuma = db_.ogeler().yedeklenmisOgeler(cihazId);
  std::vector<Oge> kopyalar = co_await std::move(kopyaOkuma);

  // The device folder is stamped once, when it is first a target; the target folders
  // themselves are worked out on the worker.
  const bool adayVar =
      std::any_of(uzaklar.begin(), uzaklar.end(), [&](const Oge &o) { return !o.silindi && liste.contains(o.uuid); });
  const QString cihazKlasoru = hedefKlasorHesapla(eslesmeKlasoru, cihazAdi, adayVar ? cihazId : QString(), {});

  auto tara = [uzaklar = std::move(uzaklar), liste, kopyalar = std::move(kopyalar), eslesmeKlasoru, cihazAdi, cihazId,
               cihazKlasoru, bayatlariSil]() mutable {
    std::vector<Aday> sirali;
    for (Oge &o : uzaklar) {
      if (o.silindi || !liste.contains(o.uuid))
        continue;
      HedefKlasorSecenekleri h;
      h.kaynakKlasorYolu = o.klasorYolu;
      h.goreliYol = o.goreliYol;
      QString klasor = hedef_bicim::hedefKlasorYolu(eslesmeKlasoru, cihazAdi, h);
      sirali.push_back(Aday{std::move(o), std::move(klasor), false});
    }
    std::stable_sort(sirali.begin(), sirali.end(),
                     [](const Aday &a, const Aday &b) { return a.oge.tarih > b.oge.tarih; });
    if (bayatlariSil)
      bayatGecicileriSil(cihazKlasoru);
    QHash<QString, const Oge *> kendi;
    for (const Oge &k : kopyalar)
      if (k.cihazId.isEmpty() && !k.kaynakUuid.isEmpty())
        kendi.insert(k.kaynakUuid, &k);
    AdayTaramasi t;
    for (Aday &a : sirali) {
      YedekVarlikGirdisi g;
      g.uzak = a.oge;
      g.cihazId = cihazId;
      if (const Oge *k = kendi.value(a.oge.uuid)) {
        if (const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(*k))
          g.kendiKopyasi = dosyaDurumu(*yol);
      }
      if (tekBilesenMi(a.oge.dosyaAdi)) {
        const QString hedef = a.hedefKlasor + u'/' + a.oge.dosyaAdi;
        g.hedef = dosyaDurumu(hedef);
        a.hedefBos = !g.hedef.var && yolBos(hedef);
      }
      YedekVarlikGirdisi yalnizKopya = g;
      yalnizKopya.hedef = {};
      if (yedekMevcutMu(yalnizKopya))
        continue;
      if (yedekMevcutMu(g)) {
        // Complete by the path alone: whose file it is decides (below).
        t.sorulacak.emplace_back(std::move(a), g.hedef);
        continue;
      }
      t.adaylar.push_back(std::move(a));
    }
    return t;
  };
  QCoro::Task<AdayTaramasi> tarama = isciyeVer(std::move(tara));
  AdayTaramasi t = co_await std::move(tarama);
  LanYedekPlani plan;
  for (auto &[a, durum] : t.sorulacak) {
    const QString hedef = a.hedefKlasor + u'/' + a.oge.dosyaAdi;
    QCoro::Task<std::optional<Oge>> satirOkuma = db_.ogeler().yerelOgeYoldan(hedef);
    std::optional<Oge> satir = co_await std::move(satirOkuma);
    YedekVarlikGirdisi g;
    g.uzak = a.oge;
    g.cihazId = cihazId;
    g.hedef = durum;
    g.hedefSatiri = std::move(satir);
    if (!yedekMevcutMu(g))
      t.adaylar.push_back(std::move(a));
    else if (kayitsizKopyaMi(g))
      plan.kayitsizlar.emplace_back(std::move(a.oge), hedef);
  }
  // Newest first again, with the items whose path held another row's file.
  plan.adaylar = std::move(t.adaylar);
  std::stable_sort(plan.adaylar.begin(), plan.adaylar.end(),
                   [](const Aday &a, const Aday &b) { return a.oge.tarih > b.oge.tarih; });
  co_return plan;
}

QCoro::Task<qint64> LanSenkronIstemcisi::yedekAlinacakSayisi(QString eslesmeKlasoru, QString guvenToken, QString ip,
                                                             QString cihazAdi, QString cihazId) {
  if (eslesmeKlasoru.isEmpty() || !QDir::isAbsolutePath(eslesmeKlasoru))
    co_return 0;
  QCoro::Task<LanYedekPlani> planlama = yedekPlani(eslesmeKlasoru, guvenToken, ip, cihazAdi, cihazId, false);
  co_return qint64((co_await std::move(planlama)).adaylar.size());
}

QCoro::Task<qint64> LanSenkronIstemcisi::cihazdanYedekle(QString eslesmeKlasoru, QString guvenToken, QString ip,
                                                         QString cihazAdi, QString cihazId, YedekSecenekleri secenek) {
  if (eslesmeKlasoru.isEmpty())
    co_return 0;
  if (!QDir::isAbsolutePath(eslesmeKlasoru)) {
    // No target folder lies under a relative root; nothing is asked of the peer either.
    qWarning().noquote() << "cihazdanYedekle[" + cihazId + "]: eşleşme klasörü mutlak bir yol değil, yedeklenmedi.";
    co_return 0;
  }
  try {
    QCoro::Task<QList<YeniOge>> cekme = indeksiAl(guvenToken, ip, cihazId);
    co_await std::move(cekme);
  } catch (const std::exception &) {
    // the pull never raises; a failure leaves the stored index as it was
  }
  QCoro::Task<LanYedekPlani> planlama = yedekPlani(eslesmeKlasoru, guvenToken, ip, cihazAdi, cihazId, true);
  LanYedekPlani plan = co_await std::move(planlama);
  std::vector<Aday> adaylar = std::move(plan.adaylar);
  if (!plan.kayitsizlar.empty()) {
    // Copies an earlier pass put in place without writing their rows: recorded now,
    // not downloaded again.
    const qint64 n = qint64(plan.kayitsizlar.size());
    try {
      QCoro::Task<void> kayit = yerelOgeKayitlariYaz(std::move(plan.kayitsizlar), cihazId);
      co_await std::move(kayit);
      qInfo().noquote() << "LAN yedekleme: " + cihazAdi + " — yerinde bulunan " + QString::number(n) +
                               " kopyanın kaydı yazıldı.";
    } catch (const std::exception &e) {
      qWarning().noquote() << "LAN yedekleme dosya hata (" + QString::number(n) +
                                  " dosyanın kaydı): " + QString::fromUtf8(e.what());
    }
  }

  const qint64 toplam = qint64(adaylar.size());
  QStringList isaretlenecek;
  for (const Aday &a : adaylar)
    isaretlenecek << a.oge.uuid;
  arkaPlandaBaslat(db_.ogeler().ogelerYedekleyenIsaretle(std::move(isaretlenecek), cihazId),
                   QStringLiteral("cihazdanYedekle"));
  if (secenek.ilerleme)
    secenek.ilerleme(0, toplam);
  IndirmeIlerlemeServisi::yedeklemeOturumBaslat(cihazAdi, toplam);

  // A window of files in flight (at most `pencere` files, kPencereBayt), started in
  // the pass's order (newest first): each file is written to its temporary as it
  // arrives, whatever the others do. Finished files wait in their temporaries until a
  // batch is put in place with one sync (every 64 files, 64 MiB or 1 s after its first
  // file, and at the end) and its rows are written in one transaction;
  // a batch is put in place while the window goes on. A stop drops what is in flight.
  const int pencere = std::max(1, secenek.pencere > 0 ? secenek.pencere : kYedekPenceresi);
  auto p = std::make_shared<YedekPenceresi>();
  auto durdur = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::pair<Oge, QString>> bekleyen;
  QSet<QString> bekleyenBos; // of them, the targets taken while nothing was there
  qint64 bekleyenBayt = 0;
  qint64 bekleyenIlkMs = 0;
  qint64 sayi = 0;       // copies recorded
  qint64 sira = 0;       // files finished, in the order they finished
  qint64 baslatilan = 0; // files started (their place goes to the peer)
  int ucusta = 0;
  qint64 ucustakiBayt = 0;
  int koymada = 0;
  qint64 hatali = 0;
  qint64 bildirilmemis = 0;  // files ended, not yet told to the backup progress
  qint64 sayilmamisBayt = 0; // bytes of recorded copies not yet counted as traffic
  qint64 sonBaytMs = saat().simdiMs();
  bool durdu = false;
  std::size_t sonraki = 0;
  // Each file and each batch runs as a task of its own that reports to `p`; the pass
  // waits for all of them before it ends, so `this` outlives them.
  auto indir = [](LanSenkronIstemcisi *ist, std::shared_ptr<YedekPenceresi> p, std::size_t indeks, QString token,
                  QString klasor, QString ip, QString uuid, DosyaIndirSecenekleri d) -> QCoro::Task<void> {
    PencereSonucu r{indeks, std::nullopt, QString(), true};
    try {
      QCoro::Task<std::optional<QString>> indirme =
          ist->dosyaIndir(std::move(token), std::move(klasor), std::move(ip), std::move(uuid), std::move(d));
      r.yol = co_await std::move(indirme);
    } catch (const std::exception &e) {
      r.hata = QString::fromUtf8(e.what());
    }
    p->bitenler.push_back(std::move(r));
    p->uyandir();
  };
  auto yerlestir = [](LanSenkronIstemcisi *ist, std::shared_ptr<YedekPenceresi> p,
                      std::vector<std::pair<Oge, QString>> parti, QSet<QString> bos,
                      QString cihazId) -> QCoro::Task<void> {
    std::pair<qint64, qint64> n{0, 0};
    try {
      QCoro::Task<std::pair<qint64, qint64>> koyma =
          ist->yedekPartisiniYerlestir(std::move(parti), std::move(bos), std::move(cihazId));
      n = co_await std::move(koyma);
    } catch (const std::exception &) {
      n = {0, 0}; // yedekPartisiniYerlestir logs its own failure
    }
    p->yerlesenler.push_back(n);
    p->uyandir();
  };
  auto partiyiBaslat = [&] {
    ++koymada;
    arkaPlandaBaslat(yerlestir(this, p, std::exchange(bekleyen, {}), std::exchange(bekleyenBos, {}), cihazId),
                     QStringLiteral("cihazdanYedekle"));
    bekleyenBayt = 0;
  };
  for (;;) {
    while (!durdu && ucusta < pencere && sonraki < adaylar.size() && (ucusta < 2 || ucustakiBayt < kPencereBayt)) {
      if (secenek.iptalMi && secenek.iptalMi()) {
        durdu = true;
        *durdur = true;
        break;
      }
      QCoro::Task<void> bekleme = SenkronOncelikYoneticisi::beklemedeyseBekle(cihazId);
      co_await std::move(bekleme);
      const Aday &a = adaylar[sonraki];
      ++baslatilan;
      if (!tekBilesenMi(a.oge.dosyaAdi)) {
        p->bitenler.push_back(PencereSonucu{sonraki++, std::nullopt, QStringLiteral("geçersiz dosya adı")});
        continue;
      }
      DosyaIndirSecenekleri d;
      d.sessizIlerleme = true;
      d.yedek = true;
      d.yedekToplam = toplam;
      d.yedekSira = baslatilan;
      d.yedekleyenCihazId = cihazId;
      d.yerineKoymaErtele = true;
      d.satir = a.oge;
      d.hedefBos = a.hedefBos;
      d.durdur = durdur;
      ++ucusta;
      ucustakiBayt += std::max<qint64>(a.oge.boyut, 0);
      arkaPlandaBaslat(indir(this, p, sonraki++, guvenToken, a.hedefKlasor, ip, a.oge.uuid, std::move(d)),
                       QStringLiteral("cihazdanYedekle"));
    }
    while (!p->yerlesenler.empty()) {
      sayi += p->yerlesenler.front().first;
      sayilmamisBayt += p->yerlesenler.front().second;
      p->yerlesenler.pop_front();
      --koymada;
    }
    // The access log's traffic counters learn of the copies' bytes every few seconds
    // (asking the network's kind each time costs the UI thread a walk of the interfaces).
    if (sayilmamisBayt > 0 && saat().simdiMs() - sonBaytMs >= kBaytSayimiMs) {
      arkaPlandaBaslat(IletisimLogServisi::instance.baytEkle(std::exchange(sayilmamisBayt, 0)),
                       QStringLiteral("cihazdanYedekle"));
      sonBaytMs = saat().simdiMs();
    }
    if (p->bitenler.empty()) {
      // The backup progress learns of the files that ended since the last wait at once:
      // one publication per wake of the pass, not one per file.
      IndirmeIlerlemeServisi::yedeklemeDosyalariTamam(cihazAdi, std::exchange(bildirilmemis, 0));
      if (ucusta == 0 && koymada == 0 && (durdu || sonraki >= adaylar.size()))
        break;
      auto uyandirici = std::make_shared<TekSeferlikBitis>();
      // A batch is closed on time also while no file finishes.
      std::unique_ptr<Zamanlayici> zaman;
      if (!bekleyen.empty() && !durdu) {
        const qint64 kalan = bekleyenIlkMs + kTopluYerineKoymaMs - saat().simdiMs();
        if (kalan <= 0) {
          partiyiBaslat();
          continue;
        }
        zaman = saat().zamanlayiciYap();
        zaman->baslat(kalan, false, [uyandirici] { uyandirici->tamamla(); });
      }
      p->uyandirici = uyandirici;
      QCoro::Task<void> bekleme = uyandirici->bekle();
      co_await std::move(bekleme);
      p->uyandirici.reset();
      if (zaman)
        zaman->durdur();
      continue;
    }
    PencereSonucu r = std::move(p->bitenler.front());
    p->bitenler.pop_front();
    const Aday &a = adaylar[r.indeks];
    if (r.basladi) {
      --ucusta;
      ucustakiBayt -= std::max<qint64>(a.oge.boyut, 0);
    }
    if (durdu) {
      // Stopped: what was still in flight is dropped.
      if (r.yol) {
        QFile::remove(indirmeGeciciYolu(*r.yol));
        bosHedefYoluBirak(*r.yol);
      }
      continue;
    }
    if (r.yol) {
      if (bekleyen.empty())
        bekleyenIlkMs = saat().simdiMs();
      if (a.hedefBos && kokIcindeBirlestir(a.hedefKlasor, a.oge.dosyaAdi) == r.yol)
        bekleyenBos.insert(*r.yol);
      bekleyen.emplace_back(a.oge, *r.yol);
      bekleyenBayt += std::max<qint64>(a.oge.boyut, 0);
    } else {
      ++hatali;
      qWarning().noquote() << "LAN yedekleme dosya hata (" + a.oge.dosyaAdi +
                                  "): " + (r.hata.isEmpty() ? QStringLiteral("indirilemedi") : r.hata);
    }
    ++sira;
    ++bildirilmemis;
    if (secenek.ilerleme)
      secenek.ilerleme(sira, toplam);
    if (secenek.iptalMi && secenek.iptalMi()) {
      durdu = true;
      *durdur = true;
    }
    const bool son = ucusta == 0 && p->bitenler.empty() && (durdu || sonraki >= adaylar.size());
    if (!bekleyen.empty() &&
        (son || qint64(bekleyen.size()) >= kTopluYerineKoyma || bekleyenBayt >= kTopluYerineKoymaBayt ||
         saat().simdiMs() - bekleyenIlkMs >= kTopluYerineKoymaMs))
      partiyiBaslat();
  }
  if (!bekleyen.empty()) { // only when stopped with finished files not yet in a batch
    QCoro::Task<std::pair<qint64, qint64>> koyma =
        yedekPartisiniYerlestir(std::exchange(bekleyen, {}), std::exchange(bekleyenBos, {}), cihazId);
    const auto [n, b] = co_await std::move(koyma);
    sayi += n;
    sayilmamisBayt += b;
  }
  if (sayilmamisBayt > 0)
    arkaPlandaBaslat(IletisimLogServisi::instance.baytEkle(sayilmamisBayt), QStringLiteral("cihazdanYedekle"));
  IndirmeIlerlemeServisi::yedeklemeDosyalariTamam(cihazAdi, std::exchange(bildirilmemis, 0));
  if (hatali > 0)
    qWarning().noquote() << "LAN yedekleme: " + cihazAdi + " — " + QString::number(hatali) + " dosya alınamadı.";
  IndirmeIlerlemeServisi::yedeklemeOturumIptal(toplam - sira);
  if (sayi > 0)
    qInfo().noquote() << "LAN yedekleme: " + cihazAdi + " → eşitleme klasörü, " + QString::number(sayi) + " dosya.";
  co_return sayi;
}

} // namespace kavilo
