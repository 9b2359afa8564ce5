// Item offers: sending files as outgoing records, offering them, receiving offers,
// asking for downloads, the user's download and decline, and the preview.

#include "servisler/iletisim/iletisim_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/dosya_turleri.h"
#include "l10n/app_l10n.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/iletisim/sinyal_temposu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <array>
#include <cmath>
#include <map>

namespace kavilo {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Iletisim: ") + metin; }

// The key names what is missing, so one missing piece's notice does not use up another's.
void _yok(const char *anahtar, const QString &metin) {
  birKezYaz(QStringLiteral("Iletisim/") + QLatin1String(anahtar), QStringLiteral("Iletisim: ") + metin);
}

using Bekci = QPointer<IletisimServisi>;

constexpr int kOnizlemeGenisligi = 32;
constexpr int kOnizlemeKalitesi = 45;
constexpr int kBulanikYaricap = 2;

// A Gaussian blur of radius `r` (a kernel of 2r + 1 taps, σ = 2r/3), along the rows and
// then the columns, edges repeated.
QImage bulaniklastir(const QImage &kaynak, int r) {
  // RGB32 gives four bytes to a pixel, which lets the passes below read and write scan lines as
  // QRgb; any transparency is dropped.
  QImage g = kaynak.convertToFormat(QImage::Format_RGB32);
  // The radius must be at least 1, as a σ of 0 would divide by zero. For r = 2, σ is 1.33 and the
  // raw weights are 0.325, 0.755, 1, 0.755, 0.325, about 3.16 in total.
  const double sigma = 2.0 * r / 3.0;
  std::vector<double> cekirdek(std::size_t(2 * r + 1));
  double toplam = 0;
  for (int i = -r; i <= r; ++i)
    toplam += cekirdek[std::size_t(i + r)] = std::exp(-double(i * i) / (2 * sigma * sigma));
  // Weights that sum to 1 keep the brightness and hold every rounded channel within 0..255. For r
  // = 2 they become about 0.103, 0.239, 0.317, 0.239, 0.103.
  for (double &c : cekirdek)
    c /= toplam;
  // One pass along a single axis. It writes into a new image because the taps of later pixels
  // still need the unblurred values of earlier ones.
  auto gecis = [&](const QImage &a, bool yatay) {
    QImage b(a.size(), QImage::Format_RGB32);
    const int w = a.width(), h = a.height();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double kr = 0, kg = 0, kb = 0;
        for (int i = -r; i <= r; ++i) {
          // Clamping repeats the edge pixel: at x = 0 with r = 2 the taps read columns 0, 0, 0, 1,
          // 2, so the weights still sum to 1 and the edges do not darken.
          const int xx = yatay ? std::clamp(x + i, 0, w - 1) : x;
          const int yy = yatay ? y : std::clamp(y + i, 0, h - 1);
          const QRgb p = reinterpret_cast<const QRgb *>(a.constScanLine(yy))[xx];
          const double c = cekirdek[std::size_t(i + r)];
          kr += c * qRed(p);
          kg += c * qGreen(p);
          kb += c * qBlue(p);
        }
        reinterpret_cast<QRgb *>(b.scanLine(y))[x] =
            qRgb(int(std::lround(kr)), int(std::lround(kg)), int(std::lround(kb)));
      }
    return b;
  };
  // A Gaussian separates by axis, so two passes of 5 taps give the result of a 25-tap square,
  // apart from the rounding between them.
  return gecis(gecis(g, true), false);
}

// The preview of an image file, on a worker.
QString onizlemeVerisi(const QString &kaynak) {
  QImageReader okuyucu(kaynak);
  // Applies the orientation stored in the file. It happens after the scaling, while size() reports
  // the stored, unrotated dimensions; the width check further down depends on this.
  okuyucu.setAutoTransform(true);
  // A 4000 × 3000 picture is asked for as 32 × 24. The height is held at 1 or more, since a 10000
  // × 100 strip would otherwise round to a height of 0.
  const QSize boyut = okuyucu.size();
  // The decoder scales while it reads (a JPEG's DCT scaling) when the size is known.
  if (boyut.isValid() && boyut.width() > 0)
    okuyucu.setScaledSize(QSize(kOnizlemeGenisligi, std::max(1, int(std::lround(double(boyut.height()) *
                                                                                kOnizlemeGenisligi / boyut.width())))));
  QImage resim = okuyucu.read();
  if (resim.isNull())
    return {};
  // Still needed when the size was unknown, or when the orientation turned the picture: one scaled
  // to 32 × 24 and rotated by 90° arrives as 24 × 32 and is enlarged to a width of 32, about 43
  // high.
  if (resim.width() != kOnizlemeGenisligi)
    resim = resim.scaledToWidth(kOnizlemeGenisligi, Qt::SmoothTransformation);
  if (resim.isNull())
    return {};
  QByteArray jpeg;
  QBuffer tampon(&jpeg);
  tampon.open(QIODevice::WriteOnly);
  // The blur runs on the 32-pixel image, so its cost does not grow with the source. A failed
  // encode gives an empty preview, as an unreadable source does.
  if (!bulaniklastir(resim, kBulanikYaricap).save(&tampon, "JPEG", kOnizlemeKalitesi))
    return {};
  return QString::fromLatin1(jpeg.toBase64());
}

} // namespace

// An existing thumbnail wins over the file, which is how an item that is not an image, such as a
// video, can have a preview. Without a thumbnail only the type `resim` is read directly.
QCoro::Task<QString> IletisimServisi::onizlemeUret(QString yol, QString kucukResimYolu, QString ogeTuru) {
  QString kaynak;
  if (!kucukResimYolu.isEmpty() && QFileInfo::exists(kucukResimYolu))
    kaynak = kucukResimYolu;
  else if (ogeTuru == u"resim")
    kaynak = yol;
  if (kaynak.isEmpty())
    co_return QString();
  // A preview is optional: an exception from the worker ends as an empty string, so it cannot stop
  // the send that asked for it.
  try {
    // The path is captured by value because the lambda runs on another thread.
    auto is = isciyeVer([kaynak] { return onizlemeVerisi(kaynak); });
    co_return co_await is;
  } catch (...) {
    co_return QString();
  }
}

// ---- Sending ----

QCoro::Task<int> IletisimServisi::gonder(QString cihazId, QStringList dosyalar, GonderimSecenekleri secenekler) {
  if (dosyalar.isEmpty() || !basladi_ || cihazId.isEmpty())
    co_return 0;
  // The service may be destroyed while a coroutine is suspended. `ben` then turns null, so it is
  // checked after an await and before any member is used again. The other coroutines here follow
  // the same rule.
  Bekci ben(this);
  auto oku = b_.db->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> satir = co_await oku;
  if (!ben)
    co_return 0;
  qint64 toplam = 0;
  for (const QString &f : dosyalar)
    toplam += std::max<qint64>(0, QFileInfo(f).size());
  bool wifiBekle = false;
  // Applies to a device of layer 0 or one without a row; sends to other devices never wait for
  // Wi-Fi. The limit is exclusive: exactly 104,857,600 bytes go at once, one byte more needs Wi-Fi
  // or an answer.
  if ((!satir || satir->katman == 0) && toplam > kWifiSiniri) {
    auto wifi = wifiVar();
    const bool var = co_await wifi;
    if (!ben)
      co_return 0;
    if (!var) {
      // Only the user's own action is asked; otherwise the send waits for Wi-Fi.
      if (!secenekler.kullaniciEylemi) {
        wifiBekle = true;
      } else {
        // Nothing has been stored yet, so a missing hook or a cancelled question leaves no trace
        // and returns 0. An answer of true stores the records as waiting for Wi-Fi, false sends
        // them over the present network.
        if (!wifiSorusu)
          co_return 0;
        auto sor = wifiSorusu(toplam, true);
        const std::optional<bool> cevap = co_await sor;
        if (!ben || !cevap)
          co_return 0;
        wifiBekle = *cevap;
      }
    }
  }
  // Taken after the question, which may stay open for a while, and shared by all records of the
  // batch; the offer later sends the first record's time for the whole batch.
  const QDateTime simdi = saat().simdi();
  const QString kendi = b_.sinyal ? b_.sinyal->kendiCihazId() : QString();
  // A group send passes the same batch id for each peer. The record prefix then also carries part
  // of the peer's id, which keeps the record ids of different peers apart.
  const QString grupId = secenekler.grupIdOrtak ? *secenekler.grupIdOrtak : iletisim::grupKimligi(kendi, yeniMikro());
  const QString onEk = iletisim::kayitOnEki(grupId, cihazId, !secenekler.kumeId.isEmpty());
  std::vector<IletisimKayitlariCompanion> kayitlar;
  for (const QString &dosya : std::as_const(dosyalar)) {
    const QFileInfo fi(dosya);
    // Missing files and folders are skipped. The id's index is the number of records made so far,
    // so of three files with the second missing the ids end in _0 and _1.
    if (!fi.isFile())
      continue;
    auto ogeOku = b_.db->ogeler().yerelOgeYoldan(fi.absoluteFilePath());
    const std::optional<Oge> oge = co_await ogeOku;
    if (!ben)
      co_return 0;
    const QString tur = DosyaTurleri::turBul(fi.fileName()).value_or(QStringLiteral("diger"));
    const QString kucukResim = oge ? oge->thumbnailYolu : QString();
    QString onizleme;
    // The map is keyed by absolute path, so a group send makes each preview once and not again for
    // every peer.
    if (auto hazir = secenekler.onizlemeler.constFind(fi.absoluteFilePath()); hazir != secenekler.onizlemeler.cend()) {
      onizleme = *hazir;
    } else {
      auto uret = onizlemeUret(fi.absoluteFilePath(), kucukResim, tur);
      onizleme = co_await uret;
      if (!ben)
        co_return 0;
    }
    auto c = IletisimKayitlariCompanion::insert(onEk + u'_' + QString::number(kayitlar.size()), cihazId,
                                                QStringLiteral("giden"), grupId, QStringLiteral("oge"),
                                                QStringLiteral("gonderiliyor"), simdi, simdi);
    c.dosyaAdi = fi.fileName();
    c.boyut = fi.size();
    c.ogeTuru = tur;
    c.onizleme = onizleme;
    c.yerelYol = fi.absoluteFilePath();
    c.wifiBekle = wifiBekle;
    c.kumeId = secenekler.kumeId;
    kayitlar.push_back(std::move(c));
  }
  if (kayitlar.empty())
    co_return 0;
  // The count returned is that of the rows newly stored here, whether or not the peer can be
  // reached now.
  auto ekle = b_.db->iletisim().iletisimYoksaEkle(kayitlar);
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  if (!ben)
    co_return 0;
  _kaydet(QStringLiteral("[gonder] %1: %2 kayıt (%3 bayt)").arg(cihazId).arg(r.yeniler.size()).arg(toplam));
  degisti(cihazId);
  // Wi-Fi may have come while the previews were made, so it is asked again. If it is still absent
  // the records stay stored for a later pass.
  if (wifiBekle) {
    auto wifi = wifiVar();
    const bool var = co_await wifi;
    if (!ben || !var)
      co_return int(r.yeniler.size());
  }
  auto pas = esIcinBekleyenleriIsle(cihazId);
  co_await pas;
  co_return int(r.yeniler.size());
}

// ---- Offering ----

QCoro::Task<void> IletisimServisi::teklifleriGonder(QString cihazId) {
  // Nothing here changes a record's status: a sent offer stays `gonderiliyor` until the peer's
  // acknowledgement, so a lost message is simply offered again by the next pass.
  if (!b_.sinyal || !b_.sinyal->bagliMi())
    co_return;
  Bekci ben(this);
  // Only peers trusted now are offered to; the records of others wait as they are. (Both
  // reads go to the database at once.)
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = cihazId;
  s.yon = QStringLiteral("giden");
  s.durumlar = QStringList{QStringLiteral("gonderiliyor")};
  s.grupDahil = true;
  auto guven = guvenilirEs(cihazId);
  auto sorgu = b_.db->iletisim().iletisimSorgu(s);
  const bool guvenilir = co_await guven;
  const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
  if (!ben || !guvenilir || kayitlar.empty())
    co_return;
  // The notice carries one word, taken from the first record that is neither a pairing request nor
  // a group invitation. With only those two kinds pending it stays empty and no notice goes out.
  QString kelime;
  for (const IletisimKaydi &k : kayitlar)
    if (k.tur != u"eslesme" && k.tur != u"grup_davet") {
      kelime = k.tur == u"oge"     ? QStringLiteral("dosya")
               : k.tur == u"album" ? QStringLiteral("album")
                                   : QStringLiteral("mesaj");
      break;
    }
  // Three answers are possible. Online: offers only. Offline: the notice only, and the records
  // wait. Unknown: both, since the peer may be reachable after all.
  const std::optional<bool> cevrimici = b_.sinyal->sunucuCevrimiciMi(cihazId);
  if (cevrimici != true && !kelime.isEmpty())
    b_.sinyal->iletisimHaberGonder(cihazId, kelime);
  if (cevrimici == false)
    co_return;
  auto wifiSor = wifiVar();
  const bool wifi = co_await wifiSor;
  if (!ben)
    co_return;
  const iletisim::Kimlik kimlik = benimKimlik();
  // Batches in the order of their first record.
  std::vector<QString> sira;
  // The map sorts by batch id, so `sira` keeps the order of first appearance. The pointers refer
  // into `kayitlar`, which is const and outlives every await below.
  std::map<QString, std::vector<const IletisimKaydi *>> partiler;
  int gonderilen = 0;
  for (const IletisimKaydi &k : kayitlar) {
    if (k.wifiBekle && !wifi)
      continue;
    // Pairing requests share the table but are not sent from here.
    if (k.tur == u"eslesme")
      continue;
    if (k.tur == u"oge") {
      if (!partiler.count(k.grupId))
        sira.push_back(k.grupId);
      partiler[k.grupId].push_back(&k);
    } else if (k.tur == u"album") {
      if (k.kumeId.isEmpty()) {
        albumDavetiYolla(cihazId, k);
        ++gonderilen;
      }
    } else if (k.tur == u"grup_davet") {
      // The record's content is the message itself as JSON. Stage, id and identity are written
      // over it on each send, so a resend carries the current name; content that is not an object
      // is passed over.
      const QJsonDocument d = QJsonDocument::fromJson(k.icerik.toUtf8());
      if (!d.isObject())
        continue;
      QJsonObject m = d.object();
      m.insert(QStringLiteral("asama"), QStringLiteral("grup_davet"));
      m.insert(QStringLiteral("id"), k.id);
      m.insert(QStringLiteral("kimlik"), kimlik.json());
      auto g = mesajGonder(cihazId, m, true);
      co_await g;
      if (!ben)
        co_return;
      ++gonderilen;
    } else {
      // Whatever is left goes out as a reaction message with its own `tur`, so a new record type
      // that needs another message must get its branch above.
      QJsonObject m{{QStringLiteral("asama"), QStringLiteral("iletisim_ifade")},
                    {QStringLiteral("id"), k.id},
                    {QStringLiteral("grupId"), k.grupId},
                    {QStringLiteral("tur"), k.tur},
                    {QStringLiteral("icerik"), k.icerik},
                    {QStringLiteral("zaman"), k.zaman.toMSecsSinceEpoch()},
                    {QStringLiteral("kimlik"), kimlik.json()}};
      if (!k.kumeId.isEmpty()) {
        m.insert(QStringLiteral("kumeId"), k.kumeId);
        auto hedefler = grup_->aktarHedefleri(k.kumeId, cihazId);
        const QStringList aktar = co_await hedefler;
        if (!ben)
          co_return;
        if (!aktar.isEmpty())
          m.insert(QStringLiteral("aktar"), QJsonArray::fromStringList(aktar));
      }
      auto g = mesajGonder(cihazId, m, true);
      co_await g;
      if (!ben)
        co_return;
      ++gonderilen;
    }
  }
  int teklifler = 0, girdiler = 0;
  for (const QString &grupId : sira) {
    const auto &parti = partiler[grupId];
    // Group and time come from the first record, which stands for the batch because `gonder`
    // stores the same values in all of its records.
    iletisim::TeklifBasligi baslik{grupId, parti.front()->kumeId, parti.front()->zaman.toMSecsSinceEpoch(), kimlik};
    std::vector<iletisim::TeklifGirdisi> girdi;
    for (const IletisimKaydi *k : parti)
      girdi.push_back({k->id, k->dosyaAdi, k->boyut, k->ogeTuru, k->onizleme});
    girdiler += int(girdi.size());
    // One batch can become several messages, so records and messages are counted apart: 30 items
    // in 2 messages plus one reaction are logged as 31 records and 3 messages.
    std::vector<QJsonObject> mesajlar = iletisim::teklifMesajlari(baslik, girdi);
    for (QJsonObject &m : mesajlar) {
      auto g = mesajGonder(cihazId, std::move(m), true);
      co_await g;
      if (!ben)
        co_return;
      ++teklifler;
    }
  }
  if (teklifler + gonderilen > 0)
    _kaydet(QStringLiteral("[iletisim_teklif] %1: %2 kayıt, %3 mesaj")
                .arg(cihazId)
                .arg(girdiler + gonderilen)
                .arg(teklifler + gonderilen));
}

// ---- Receiving an offer ----

QCoro::Task<void> IletisimServisi::teklifGeldi(QString gonderen, QJsonObject veri, std::optional<Cihaz> satir) {
  Bekci ben(this);
  const qint64 simdiMs = saat().simdiMs();
  // An offer that does not pass the reader is dropped without an answer. `t` must live to the end
  // of the function, as `girdiler` points into its entries.
  const std::optional<iletisim::GelenTeklif> t = iletisim::teklifOku(veri, simdiMs);
  if (!t)
    co_return;
  if (!t->kumeId.isEmpty()) {
    // Being a trusted peer is not enough for a group offer: the sender must also be a member of
    // the group it names.
    auto uye = grup_->uyeMi(t->kumeId, gonderen);
    const bool uyeMi = co_await uye;
    if (!ben || !uyeMi)
      co_return;
  }
  // An offer from a device of layer 0 is marked as wanted at once. Any other stays `bekliyor`
  // until the user asks for it through `indir`.
  const bool indirIstendi = satir && satir->katman == 0;
  const QDateTime zaman = QDateTime::fromMSecsSinceEpoch(t->zamanMs);
  const QDateTime simdi = QDateTime::fromMSecsSinceEpoch(simdiMs);
  std::vector<IletisimKayitlariCompanion> kayitlar;
  QHash<QString, const iletisim::TeklifGirdisi *> girdiler;
  for (const iletisim::TeklifGirdisi &g : t->kayitlar) {
    // The peer is the signal's sender, not a field of the message. The time shown is the sender's,
    // while the last argument is this device's clock.
    auto c = IletisimKayitlariCompanion::insert(g.id, gonderen, QStringLiteral("gelen"), t->grupId,
                                                QStringLiteral("oge"), QStringLiteral("bekliyor"), zaman, simdi);
    c.kumeId = t->kumeId;
    c.dosyaAdi = g.ad;
    c.boyut = g.boyut;
    c.ogeTuru = g.tur;
    c.onizleme = g.onz;
    c.indirIstendi = indirIstendi;
    kayitlar.push_back(std::move(c));
    girdiler.insert(g.id, &g);
  }
  if (kayitlar.empty())
    co_return;
  auto ekle = b_.db->iletisim().iletisimYoksaEkle(kayitlar);
  const IletisimSorgulari::YoksaEkleSonucu r = co_await ekle;
  if (!ben)
    co_return;
  _kaydet(QStringLiteral("[iletisim_teklif] %1: %2 girdi, %3 yeni, %4 alındı")
              .arg(gonderen)
              .arg(t->kayitlar.size())
              .arg(r.yeniler.size())
              .arg(r.eslesenler.size()));
  // Every entry that is the sender's incoming record is acknowledged, new or not; one
  // that names another's record or an outgoing one is not.
  std::vector<QJsonObject> alindilar = iletisim::idMesajlari(QStringLiteral("iletisim_alindi"), r.eslesenler);
  // A repeated offer brings no new rows but is acknowledged again; without that, one lost
  // acknowledgement would keep the sender offering for good.
  for (QJsonObject &m : alindilar) {
    auto g = mesajGonder(gonderen, std::move(m), false);
    co_await g;
    if (!ben)
      co_return;
  }
  // The sender's identity after the acknowledgement, which waits for nothing but the records.
  if (t->kimlik) {
    auto kimlik = kimlikKaydet(gonderen, *t->kimlik, esliMi(satir));
    co_await kimlik;
    if (!ben)
      co_return;
  }
  // A repeated offer ends here, so it neither notifies twice nor moves the change counter.
  if (r.yeniler.isEmpty())
    co_return;
  degisti(gonderen);
  qint64 yeniBayt = 0;
  // Types other than image and video, such as documents, are counted together under `diger`.
  int resim = 0, video = 0, diger = 0;
  for (const QString &id : r.yeniler) {
    const iletisim::TeklifGirdisi *g = girdiler.value(id);
    yeniBayt += g->boyut;
    (g->tur == u"resim" ? resim : g->tur == u"video" ? video : diger) += 1;
  }
  if (bildirimGoster) {
    QString baslik;
    if (!t->kumeId.isEmpty()) {
      auto b = grup_->bildirimBasligi(t->kumeId, gonderen);
      baslik = co_await b;
    } else {
      auto b = bildirimKimligi(gonderen);
      baslik = co_await b;
    }
    if (!ben)
      co_return;
    QStringList liste;
    // Fixes the order in the text and leaves out empty kinds: 3 images and 1 document give two
    // parts joined by a comma, with no mention of videos.
    const std::array<std::pair<const char *, int>, 3> turler{{{"resim", resim}, {"video", video}, {"diger", diger}}};
    for (const auto &[tur, n] : turler)
      if (n > 0)
        liste << AppL10n::t(QStringLiteral("iletisim_tur_") + QLatin1String(tur),
                            {{QStringLiteral("n"), QString::number(n)}});
    // Tested again because the hook is a public member and may have been cleared while the title
    // was awaited.
    if (bildirimGoster)
      bildirimGoster(gonderen, baslik,
                     AppL10n::t(QStringLiteral("iletisim_bildirim_turlu"),
                                {{QStringLiteral("liste"), liste.join(QStringLiteral(", "))},
                                 {QStringLiteral("boyut"), iletisim::boyutMetni(yeniBayt)}}),
                     QString());
  } else {
    _yok("bildirim", QStringLiteral("bildirim kancası yok → sohbet bildirimleri gösterilmiyor."));
  }
  // Asks now instead of leaving the request to the next pass, up to 45 s away.
  if (indirIstendi) {
    auto iste = indirmeIste(gonderen);
    co_await iste;
  }
}

// ---- Download requests ----

QCoro::Task<void> IletisimServisi::indirmeIste(QString cihazId) {
  if (!b_.sinyal || !b_.sinyal->bagliMi())
    co_return;
  Bekci ben(this);
  auto guven = guvenilirEs(cihazId);
  const bool guvenilir = co_await guven;
  if (!ben || !guvenilir)
    co_return;
  auto wifiSor = wifiVar();
  const bool wifi = co_await wifiSor;
  if (!ben)
    co_return;
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = cihazId;
  s.yon = QStringLiteral("gelen");
  // Only waiting records are asked for. Asking does not change their status, so a request that got
  // lost is made again by the next pass.
  s.durumlar = QStringList{QStringLiteral("bekliyor")};
  s.grupDahil = true;
  auto sorgu = b_.db->iletisim().iletisimSorgu(s);
  const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
  if (!ben)
    co_return;
  // A download that would leave less than 256 MiB free waits until space frees.
  const qint64 bos = bosAlan(gelenKoku());
  QStringList ids;
  int yerYok = 0;
  for (const IletisimKaydi &k : kayitlar) {
    if (!k.indirIstendi || (k.wifiBekle && !wifi))
      continue;
    // A negative figure means the free space is unknown, and the check is skipped. With 300 MiB
    // free a record may have up to 44 MiB; with 200 MiB free the limit is below zero and even an
    // empty file waits.
    if (bos >= 0 && k.boyut > bos - kBosAlanPayi) {
      ++yerYok;
      continue;
    }
    ids << k.id;
  }
  if (yerYok > 0)
    _kaydet(QStringLiteral("[iletisim_indir] %1: %2 kayıt için yer yok, bekliyor.").arg(cihazId).arg(yerYok));
  if (ids.isEmpty())
    co_return;
  _kaydet(QStringLiteral("[iletisim_indir] %1: %2 kayıt isteniyor.").arg(cihazId).arg(ids.size()));
  std::vector<QJsonObject> istekler = iletisim::idMesajlari(QStringLiteral("iletisim_indir"), ids);
  for (QJsonObject &m : istekler) {
    auto g = mesajGonder(cihazId, std::move(m), true);
    co_await g;
    if (!ben)
      co_return;
  }
}

// ---- The user's download and decline ----

QCoro::Task<bool> IletisimServisi::indir(QString cihazId, QStringList ids) {
  if (!basladi_)
    co_return false;
  Bekci ben(this);
  QStringList tutulan;
  qint64 toplam = 0;
  for (const QString &id : std::as_const(ids)) {
    auto oku = b_.db->iletisim().iletisimKaydiGetir(id);
    const std::optional<IletisimKaydi> k = co_await oku;
    if (!ben)
      co_return false;
    // Ids of another peer, outgoing records and those no longer waiting are left out silently, so
    // a stale selection on a screen does no harm.
    if (k && k->esCihazId == cihazId && k->yon == u"gelen" && k->durum == u"bekliyor") {
      tutulan << id;
      toplam += k->boyut;
    }
  }
  if (tutulan.isEmpty())
    co_return false;
  bool wifiBekle = false;
  // Unlike in `gonder`, the peer's layer plays no part: any download over the limit needs Wi-Fi or
  // the user's answer.
  if (toplam > kWifiSiniri) {
    auto wifi = wifiVar();
    const bool var = co_await wifi;
    if (!ben)
      co_return false;
    if (!var) {
      if (!wifiSorusu)
        co_return false;
      auto sor = wifiSorusu(toplam, false);
      const std::optional<bool> cevap = co_await sor;
      if (!ben || !cevap)
        co_return false;
      wifiBekle = *cevap;
    }
  }
  // Only these two fields are set. Writing `wifiBekle` even when false lifts an earlier wait, so a
  // user who now chooses to go ahead is not held back by the previous choice.
  IletisimKayitlariCompanion c;
  c.wifiBekle = wifiBekle;
  c.indirIstendi = true;
  auto guncelle = b_.db->iletisim().iletisimGuncelle(tutulan, c);
  co_await guncelle;
  if (!ben)
    co_return false;
  degisti(cihazId);
  auto iste = indirmeIste(cihazId);
  co_await iste;
  // True means the wish is stored, not that a transfer runs: with `wifiBekle` set and no Wi-Fi,
  // `indirmeIste` passes the records over until a later pass.
  co_return true;
}

QCoro::Task<int> IletisimServisi::reddet(QString cihazId, QStringList ids) {
  if (!basladi_)
    co_return 0;
  Bekci ben(this);
  IletisimSorgulari::DurumDegisimi d;
  d.idler = ids;
  d.durum = QStringLiteral("reddedildi");
  // The change applies only from these statuses, and only to this peer's incoming records.
  // Declining is thus still possible during or after a download, while a deleted record stays
  // deleted.
  d.eskiDurumlar = QStringList{QStringLiteral("bekliyor"), QStringLiteral("indiriliyor"), QStringLiteral("indirildi"),
                               QStringLiteral("suresi_doldu"), QStringLiteral("hata")};
  d.esCihazId = cihazId;
  d.yon = QStringLiteral("gelen");
  auto degistir = b_.db->iletisim().iletisimDurumDegistir(d);
  const QStringList degisen = co_await degistir;
  if (!ben || degisen.isEmpty())
    co_return 0;
  degisti(cihazId);
  _kaydet(QStringLiteral("[reddet] %1: %2 kayıt").arg(cihazId).arg(degisen.size()));
  // The peer hears only of the ids that really changed; declining the same records twice sends
  // nothing the second time. No check of `ben` follows the await, as only a local list is read
  // after it.
  auto g = mesajGonder(cihazId, iletisim::durumMesaji(degisen, QStringLiteral("reddedildi")), false);
  co_await g;
  co_return int(degisen.size());
}

} // namespace kavilo
