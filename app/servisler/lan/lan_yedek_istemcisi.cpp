// The backup pass over one peer and the three backup queries of the sync port; members
// of LanSenkronIstemcisi.
#include "servisler/lan/lan_senkron_istemcisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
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
#include <QNetworkAccessManager>
#include <QTcpSocket>

#include <algorithm>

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
constexpr qint64 kTopluYerineKoymaMs = 1500;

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

// A peer item that will be downloaded, with where it goes.
struct Aday {
  Oge oge;
  QString hedefKlasor;
};

// What the pass decides on a worker from the rows read beforehand.
struct AdayTaramasi {
  std::vector<Aday> adaylar;
  // Target paths whose file looked complete but has no own-copy row: the row that
  // describes it is looked up before the item counts as present.
  std::vector<std::pair<Aday, YedekDosyaDurumu>> sorulacak;
};

// Removes the download temporaries a stopped pass left under the device folder.
void bayatGecicileriSil(const QString &cihazKlasoru) {
  if (cihazKlasoru.isEmpty() || !QFileInfo(cihazKlasoru).isDir())
    return;
  QDirIterator it(cihazKlasoru, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString yol = it.next();
    if (indirmeGeciciMi(it.fileName()))
      QFile::remove(yol);
  }
}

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
  std::vector<OgelerCompanion> kayitlar;
  QStringList isaretler;
  kayitlar.reserve(kopyalar.size());
  for (const auto &[uzak, hedefYol] : kopyalar) {
    const QFileInfo fi(hedefYol);
    const qint64 boyut = fi.isFile() ? fi.size() : uzak.boyut;
    QCoro::Task<QString> anahtar = db_.ogeler().yerelUuidAta(hedefYol);
    const QString uuid = co_await std::move(anahtar);
    // The copy may have taken a free name ("ad (2).uzanti"): the row names the file as
    // it is on disk, as a scan of the folder would. The download gave it the item's date.
    auto c = OgelerCompanion::insert(uuid, fi.path(), fi.fileName(), uzak.tur, uzak.tarih, saat().simdi());
    c.cihazId = QString();
    c.goreliYol = fi.fileName();
    c.boyut = boyut;
    c.thumbnailYolu = QString();
    c.orijinalYerelMi = true;
    c.silindi = false;
    c.yedekleyenCihazId = cihazId;
    c.kaynakUuid = uzak.uuid;
    kayitlar.push_back(std::move(c));
    isaretler << uzak.uuid;
  }
  QCoro::Task<void> yazma = db_.ogeler().ogeleriTopluKaydet(std::move(kayitlar));
  co_await std::move(yazma);
  // The peer's rows are no longer being backed up.
  arkaPlandaBaslat(db_.ogeler().ogelerYedekleyenIsaretle(std::move(isaretler), QString()),
                   QStringLiteral("cihazdanYedekle"));
}

QCoro::Task<std::vector<std::pair<Oge, QString>>> LanSenkronIstemcisi::yedekPlani(QString eslesmeKlasoru,
                                                                                  QString guvenToken, QString ip,
                                                                                  QString cihazAdi, QString cihazId,
                                                                                  bool bayatlariSil) {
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

  // Target folders are computed here: the first one stamps the device folder.
  std::vector<Aday> sirali;
  for (Oge &o : uzaklar) {
    if (o.silindi || !liste.contains(o.uuid))
      continue;
    HedefKlasorSecenekleri h;
    h.kaynakKlasorYolu = o.klasorYolu;
    h.goreliYol = o.goreliYol;
    QString klasor = hedefKlasorHesapla(eslesmeKlasoru, cihazAdi, cihazId, h);
    sirali.push_back(Aday{std::move(o), std::move(klasor)});
  }
  std::stable_sort(sirali.begin(), sirali.end(),
                   [](const Aday &a, const Aday &b) { return a.oge.tarih > b.oge.tarih; });
  const QString cihazKlasoru = hedefKlasorHesapla(eslesmeKlasoru, cihazAdi, QString(), {});

  auto tara = [sirali = std::move(sirali), kopyalar = std::move(kopyalar), cihazId, cihazKlasoru,
               bayatlariSil]() mutable {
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
      if (tekBilesenMi(a.oge.dosyaAdi))
        g.hedef = dosyaDurumu(a.hedefKlasor + u'/' + a.oge.dosyaAdi);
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
  for (auto &[a, durum] : t.sorulacak) {
    QCoro::Task<std::optional<Oge>> satirOkuma = db_.ogeler().yerelOgeYoldan(a.hedefKlasor + u'/' + a.oge.dosyaAdi);
    std::optional<Oge> satir = co_await std::move(satirOkuma);
    YedekVarlikGirdisi g;
    g.uzak = a.oge;
    g.cihazId = cihazId;
    g.hedef = durum;
    g.hedefSatiri = std::move(satir);
    if (!yedekMevcutMu(g))
      t.adaylar.push_back(std::move(a));
  }
  // Newest first again, with the items whose path held another row's file.
  std::vector<Aday> adaylar = std::move(t.adaylar);
  std::stable_sort(adaylar.begin(), adaylar.end(),
                   [](const Aday &a, const Aday &b) { return a.oge.tarih > b.oge.tarih; });
  std::vector<std::pair<Oge, QString>> plan;
  plan.reserve(adaylar.size());
  for (Aday &a : adaylar)
    plan.emplace_back(std::move(a.oge), std::move(a.hedefKlasor));
  co_return plan;
}

QCoro::Task<qint64> LanSenkronIstemcisi::yedekAlinacakSayisi(QString eslesmeKlasoru, QString guvenToken, QString ip,
                                                             QString cihazAdi, QString cihazId) {
  if (eslesmeKlasoru.isEmpty() || !QDir::isAbsolutePath(eslesmeKlasoru))
    co_return 0;
  QCoro::Task<std::vector<std::pair<Oge, QString>>> planlama =
      yedekPlani(eslesmeKlasoru, guvenToken, ip, cihazAdi, cihazId, false);
  co_return qint64((co_await std::move(planlama)).size());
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
  QCoro::Task<std::vector<std::pair<Oge, QString>>> planlama =
      yedekPlani(eslesmeKlasoru, guvenToken, ip, cihazAdi, cihazId, true);
  std::vector<Aday> adaylar;
  for (auto &[o, klasor] : co_await std::move(planlama))
    adaylar.push_back(Aday{std::move(o), std::move(klasor)});

  const qint64 toplam = qint64(adaylar.size());
  QStringList isaretlenecek;
  for (const Aday &a : adaylar)
    isaretlenecek << a.oge.uuid;
  arkaPlandaBaslat(db_.ogeler().ogelerYedekleyenIsaretle(std::move(isaretlenecek), cihazId),
                   QStringLiteral("cihazdanYedekle"));
  if (secenek.ilerleme)
    secenek.ilerleme(0, toplam);
  IndirmeIlerlemeServisi::yedeklemeOturumBaslat(cihazAdi, toplam);

  // Downloads stay in their temporaries until a batch is put in place with one sync:
  // every 64 files, 64 MiB or 1.5 s, and at the end. Only then are their rows written.
  std::vector<std::pair<const Aday *, QString>> bekleyen;
  qint64 bekleyenBayt = 0;
  qint64 bekleyenIlkMs = 0;
  qint64 sayi = 0;
  auto yerineKoy = [this, &bekleyen, &bekleyenBayt, &sayi, cihazId]() -> QCoro::Task<void> {
    QStringList yollar;
    for (const auto &[a, yol] : bekleyen)
      yollar << yol;
    QCoro::Task<QSet<QString>> koyma = ertelenenleriYerineKoy(yollar);
    const QSet<QString> yerinde = co_await std::move(koyma);
    std::vector<std::pair<Oge, QString>> kopyalar;
    qint64 bayt = 0;
    for (const auto &[a, yol] : bekleyen) {
      if (!yerinde.contains(yol))
        continue;
      kopyalar.emplace_back(a->oge, yol);
      bayt += std::max<qint64>(a->oge.boyut, 0);
    }
    bekleyen.clear();
    bekleyenBayt = 0;
    if (kopyalar.empty())
      co_return;
    const qint64 adet = qint64(kopyalar.size());
    try {
      QCoro::Task<void> kayit = yerelOgeKayitlariYaz(std::move(kopyalar), cihazId);
      co_await std::move(kayit);
      sayi += adet;
      if (bayt > 0)
        arkaPlandaBaslat(IletisimLogServisi::instance.baytEkle(bayt), QStringLiteral("cihazdanYedekle"));
    } catch (const std::exception &e) {
      qWarning().noquote() << "LAN yedekleme dosya hata (" + QString::number(adet) +
                                  " dosyanın kaydı): " + QString::fromUtf8(e.what());
    }
  };

  // One HTTP manager for the pass: its files go one after the other over one connection
  // to the peer's media port instead of a connection (and a manager's thread) each.
  QNetworkAccessManager yonetici;
  qint64 sira = 0;
  for (const Aday &a : adaylar) {
    if (secenek.iptalMi && secenek.iptalMi())
      break;
    ++sira;
    try {
      QCoro::Task<void> bekleme = SenkronOncelikYoneticisi::beklemedeyseBekle(cihazId);
      co_await std::move(bekleme);
      if (!tekBilesenMi(a.oge.dosyaAdi))
        throw std::runtime_error("geçersiz dosya adı");
      DosyaIndirSecenekleri d;
      d.sessizIlerleme = true;
      d.yedek = true;
      d.yedekToplam = toplam;
      d.yedekSira = sira;
      d.yedekleyenCihazId = cihazId;
      d.yerineKoymaErtele = true;
      d.ortakYonetici = &yonetici;
      QCoro::Task<std::optional<QString>> indirme = dosyaIndir(guvenToken, a.hedefKlasor, ip, a.oge.uuid, std::move(d));
      const std::optional<QString> yol = co_await std::move(indirme);
      if (yol) {
        if (bekleyen.empty())
          bekleyenIlkMs = saat().simdiMs();
        bekleyen.emplace_back(&a, *yol);
        bekleyenBayt += std::max<qint64>(a.oge.boyut, 0);
      }
    } catch (const std::exception &e) {
      qWarning().noquote() << "LAN yedekleme dosya hata (" + a.oge.dosyaAdi + "): " + QString::fromUtf8(e.what());
    }
    if (qint64(bekleyen.size()) >= kTopluYerineKoyma || bekleyenBayt >= kTopluYerineKoymaBayt ||
        (!bekleyen.empty() && saat().simdiMs() - bekleyenIlkMs >= kTopluYerineKoymaMs)) {
      QCoro::Task<void> koyma = yerineKoy();
      co_await std::move(koyma);
    }
    IndirmeIlerlemeServisi::yedeklemeDosyaTamam(cihazAdi);
    if (secenek.ilerleme)
      secenek.ilerleme(sira, toplam);
  }
  if (!bekleyen.empty()) {
    QCoro::Task<void> koyma = yerineKoy();
    co_await std::move(koyma);
  }
  IndirmeIlerlemeServisi::yedeklemeOturumIptal(toplam - sira);
  if (sayi > 0)
    qInfo().noquote() << "LAN yedekleme: " + cihazAdi + " → eşitleme klasörü, " + QString::number(sayi) + " dosya.";
  co_return sayi;
}

} // namespace kavilo
