// The serving side of video streaming over the data channels (members of
// InternetSenkronServisi): video_bilgi_istek (which source the viewer should stream),
// parca_istek (one byte range, plain or in tagged pieces paced by the viewer's
// parca_ack), video_proxy_istek (the low-resolution copy as one stream: cached, encoded
// live, or built first) and the acknowledgement state of the ranges being sent.
//
// Only what dosya_istek may hand out is served: a live local row the asker may see,
// from the path lan_erisim gives (inside an active watched folder or the pairing root);
// the low-resolution copy only from the video proxy's folder. Anything else is answered
// as missing. Cancels and acknowledgements count only from the peer that asked (the
// request id is the asker's). An asker gets at most 8 ranges sent and 2 low-resolution
// streams made at once; more are answered dosya_yok. A file's duration is probed at most
// once per run.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/etiketli_parca.h"
#include "servisler/internet/internet_senkron_mesajlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/internet/video_akis_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_sunucu_erisimi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace im = internet_mesaj;

namespace {

QString videoOneki(const QString &peer) { return u"InternetSenkron[%1]: "_s.arg(peer); }

constexpr qint64 kVideoOkumaBlogu = 1024 * 1024;
constexpr qint64 kDuzParca = 65'536;
constexpr qint64 kAralikTamponSiniri = 524'288;
constexpr qint64 kOnaySiniriMs = 20'000;
constexpr qint64 kDarPencereBeklemesiMs = 1'000;
constexpr qint64 kOnayDilimiMs = 200;
constexpr int kTamponAdimiMs = 20;
constexpr int kParcaAskerSiniri = 8;
constexpr int kProxyAskerSiniri = 2;

QString istekAnahtari(const QString &peer, const QString &id) { return peer + u'\n' + id; }

QThreadPool &videoOkuyucuHavuzu() {
  static QThreadPool *h = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(4);
    return p;
  }();
  return *h;
}

SiraliJson videoYaniti(const QString &tip, const QString &uuid, const std::optional<QString> &istekId) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(u"tip"_s, SiraliJson::metin(tip));
  j.ekle(u"uuid"_s, SiraliJson::metin(uuid));
  if (istekId)
    j.ekle(u"istekId"_s, SiraliJson::metin(*istekId));
  return j;
}

bool kanalAcikMi(const QPointer<WebrtcVeriKanali> &k) { return k && k->durum() == WebrtcVeriKanali::Durum::acik; }

// Reads [bas, bas + n) of the open file on a reader thread.
QFuture<QByteArray> blokOku(std::shared_ptr<QFile> f, qint64 bas, qint64 n) {
  return QtConcurrent::run(&videoOkuyucuHavuzu(), [f, bas, n]() -> QByteArray {
    if (!f->seek(bas))
      return {};
    return f->read(n);
  });
}

VideoProxyKancalari &kurulanVideoKancalari() {
  static VideoProxyKancalari k;
  return k;
}

} // namespace

void videoKancalariniKur(VideoProxyKancalari k) { kurulanVideoKancalari() = std::move(k); }

// The owner's fault switches of the two-program tests, read once: a comma list in
// KAVILO_SAHIP_ARIZASI, honoured only with KAVILO_AG_KOMUTLARI=1 (the tests' command
// mode). "bilgi_yok": no answer to an offer request; "parcali_red": the offer says
// "yok"; "akis_red": the live low-resolution stream is refused; "fazla": each range is
// followed by a tagged piece past its end; "toplam": the range's "toplam" one byte more
// than the file; "yavas": a slow owner, 120 ms after each piece of a range (about
// 0.5 MB/s) and 2 s after each 1 MiB block of a file it sends. Logged once when any is on.
bool InternetSenkronServisi::sahipTestArizasi(QLatin1StringView ad) {
  static const QStringList acik = [] {
    QStringList l;
    if (qEnvironmentVariable("KAVILO_AG_KOMUTLARI") == u"1"_s)
      l = qEnvironmentVariable("KAVILO_SAHIP_ARIZASI").split(u',', Qt::SkipEmptyParts);
    if (!l.isEmpty())
      qInfo().noquote() << u"InternetSenkron: test arızaları açık: "_s + l.join(u',');
    return l;
  }();
  return acik.contains(ad);
}

VideoProxyKancalari InternetSenkronServisi::videoKancalari() const {
  return b_.proxy.bosMu() ? kurulanVideoKancalari() : b_.proxy;
}

struct InternetSenkronServisi::SunulanOge {
  Oge oge;
  QString yol; // the file that may be served (canonical)
};

QCoro::Task<std::optional<InternetSenkronServisi::SunulanOge>>
InternetSenkronServisi::sunulanOge(QString peer, Cihaz satir, QString uuid) {
  auto canli = canli_;
  if (!lan_senkron::ogeAnahtariMi(uuid))
    co_return std::nullopt;
  // The row and the permissions are read at once (each range asks for them): one wait,
  // not two in a row before the first byte.
  QCoro::Task<std::optional<Oge>> okuma = b_.db->ogeler().ogeGetir(uuid);
  QCoro::Task<lan_kural::IzinBaglami> baglam = sunucuIzinBaglami(std::move(satir), true);
  const std::optional<Oge> o = co_await std::move(okuma);
  const lan_kural::IzinBaglami b = co_await std::move(baglam);
  if (!*canli || !o || !lan_kural::ogeIzinliMi(b, *o))
    co_return std::nullopt;
  const std::optional<QString> yol = lan_erisim::sunulabilirDosyaYolu(b, *o, eslesmeKoku());
  if (!yol || !QFileInfo(*yol).isFile()) {
    qInfo().noquote() << videoOneki(peer) + u"(sunucu) %1 için video dosyası yok."_s.arg(uuid);
    co_return std::nullopt;
  }
  co_return SunulanOge{*o, *yol};
}

void InternetSenkronServisi::parcaAckAlindi(const QString &peer, const std::optional<QString> &istekId,
                                            qint64 alinan) {
  if (!istekId)
    return;
  // Only a range being sent keeps a count: a late or stray acknowledgement adds nothing.
  auto i = parcaSunumlari_.find(istekAnahtari(peer, *istekId));
  if (i == parcaSunumlari_.end())
    return;
  if (alinan > i->second.onaylanan) {
    parcaPencereleri_[peer].onaylandi(saat().simdiMs(), alinan - i->second.onaylanan);
    i->second.onaylanan = alinan;
    i->second.sonOnayMs = saat().simdiMs();
  }
  if (auto w = std::exchange(i->second.bekleyen, {}))
    w->tamamla(true);
}

QCoro::Task<void> InternetSenkronServisi::videoBilgiIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal,
                                                               Cihaz satir, QString uuid,
                                                               std::optional<QString> istekId, bool hd) {
  auto canli = canli_;
  if (sahipTestArizasi("bilgi_yok"_L1))
    co_return;
  auto yanit = [&](const video_akis::Kaynak *k) {
    SiraliJson j = SiraliJson::nesne();
    j.ekle(u"tip"_s, SiraliJson::metin(u"video_bilgi_yanit"_s));
    j.ekle(u"kaynak"_s, SiraliJson::metin(k ? k->kaynak : u"yok"_s));
    if (k) {
      j.ekle(u"boyut"_s, SiraliJson::sayi(k->boyut));
      j.ekle(u"sure"_s, SiraliJson::sayi(k->sureMs));
    }
    if (istekId)
      j.ekle(u"istekId"_s, SiraliJson::metin(*istekId));
    IstemciKanallari::kisaMetinGonder(kanal, j);
  };
  QCoro::Task<std::optional<SunulanOge>> bulma = sunulanOge(peer, satir, uuid);
  const std::optional<SunulanOge> s = co_await std::move(bulma);
  if (!*canli)
    co_return;
  if (!s || s->oge.tur != u"video"_s || sahipTestArizasi("parcali_red"_L1)) {
    yanit(nullptr);
    co_return;
  }
  const VideoProxyKancalari vk = videoKancalari();
  qint64 sure = s->oge.sure;
  // A file is probed once per run: a peer asking again never starts another probe.
  if (sure <= 0 && vk.sureAl && sureYoklananlar_.insert(s->oge.uuid).second) {
    QCoro::Task<qint64> yoklama = vk.sureAl(s->yol);
    const qint64 olculen = co_await std::move(yoklama);
    if (!*canli)
      co_return;
    if (olculen >= 1) {
      sure = olculen;
      OgeSorgulari::OgeAlanlari a;
      a.sure = olculen;
      QCoro::Task<qint64> yazim = b_.db->ogeler().ogeGuncelle(s->oge.uuid, a);
      co_await std::move(yazim);
      if (!*canli)
        co_return;
    }
  }
  std::optional<qint64> proxyBoyutu;
  if (!hd && vk.onbellekte)
    if (const std::optional<QString> p = vk.onbellekte(s->oge.uuid))
      proxyBoyutu = QFileInfo(*p).size();
  const video_akis::Kaynak k = video_akis::kaynakSec(hd, proxyBoyutu, QFileInfo(s->yol).size(), std::max<qint64>(sure, 0));
  yanit(&k);
}

QCoro::Task<void> InternetSenkronServisi::parcaIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir,
                                                          QJsonObject istek, std::optional<QString> istekId) {
  auto canli = canli_;
  const QJsonValue uuidDegeri = istek.value(u"uuid"_s);
  const QString uuid = uuidDegeri.isString() ? uuidDegeri.toString() : QString();
  const bool proxyMi = istek.value(u"kaynak"_s) == QJsonValue(u"proxy"_s);
  if (parcaSunumSayilari_[peer] >= kParcaAskerSiniri) {
    qInfo().noquote() << videoOneki(peer) + u"(sunucu) aynı anda çok fazla parça isteği — dosya_yok."_s;
    IstemciKanallari::kisaMetinGonder(kanal, videoYaniti(u"dosya_yok"_s, uuid, istekId));
    co_return;
  }
  // Counted from here, so that requests arriving while this one looks its item up count.
  ++parcaSunumSayilari_[peer];
  struct Sayac {
    std::map<QString, int> *m;
    QString peer;
    std::shared_ptr<bool> canli;
    ~Sayac() {
      if (*canli && --(*m)[peer] <= 0)
        m->erase(peer);
    }
  } sayac{&parcaSunumSayilari_, peer, canli_};

  QCoro::Task<std::optional<SunulanOge>> bulma = sunulanOge(peer, satir, uuid);
  const std::optional<SunulanOge> s = co_await std::move(bulma);
  if (!*canli)
    co_return;
  std::optional<QString> kaynakYolu;
  const VideoProxyKancalari vk = videoKancalari();
  if (s && proxyMi)
    kaynakYolu = vk.onbellekte ? vk.onbellekte(s->oge.uuid) : std::nullopt;
  else if (s)
    kaynakYolu = s->yol;
  auto dosya = kaynakYolu ? std::make_shared<QFile>(*kaynakYolu) : nullptr;
  if (!dosya || !dosya->open(QIODevice::ReadOnly)) {
    IstemciKanallari::kisaMetinGonder(kanal, videoYaniti(u"dosya_yok"_s, uuid, istekId));
    co_return;
  }
  const qint64 toplam = dosya->size();
  const video_akis::Aralik aralik = video_akis::parcaAraligi(istek, toplam);
  {
    SiraliJson meta = SiraliJson::nesne();
    meta.ekle(u"tip"_s, SiraliJson::metin(u"dosya_meta"_s));
    meta.ekle(u"uuid"_s, SiraliJson::metin(uuid));
    meta.ekle(u"boyut"_s, SiraliJson::sayi(aralik.boyut()));
    meta.ekle(u"toplam"_s, SiraliJson::sayi(toplam + (sahipTestArizasi("toplam"_L1) ? 1 : 0)));
    if (istekId)
      meta.ekle(u"istekId"_s, SiraliJson::metin(*istekId));
    if (!IstemciKanallari::kisaMetinGonder(kanal, meta))
      co_return;
  }
  if (aralik.bas == 0)
    erisimYaz(peer, cihazAdiCoz(satir), LanSunucuKancalari::ErisimTuru::karsiErisim, 0, s->oge.dosyaAdi,
              u"açtı (video)"_s, uuid);
  const bool v2 = istek.value(u"v2"_s) == QJsonValue(true);
  const quint32 etiket = video_akis::parcaEtiketi(istek);
  const bool pencereli = v2 && istekId.has_value();
  const QString anahtar = istekId ? istekAnahtari(peer, *istekId) : QString();
  if (pencereli)
    parcaSunumlari_[anahtar] = {.sonOnayMs = saat().simdiMs()};
  // Sends pause above 512 KiB queued and resume at the low-water report (half of it): a
  // threshold at the pause level itself is crossed only when the queue had grown past
  // it, so a wait would mostly end by its 20 ms limit instead, the channel idle. Half
  // the file sender's queue: what a cancelled range already queued still goes out (the
  // viewer's next range shares the link with it until then), so it is kept short.
  if (kanal)
    kanal->tamponEsigiAyarla(kAralikTamponSiniri / 2);
  const qint64 basMs = saat().simdiMs();
  qint64 gonderilen = 0;
  qint64 enYuksekTampon = 0;
  bool kesildi = false;
  try {
    qint64 konum = aralik.bas;
    std::optional<QFuture<QByteArray>> sonraki;
    qint64 sonrakiBoyut = 0;
    // A tagged range's first read is one piece: its first bytes go out without waiting
    // for a whole block (a viewer waits for them after a seek). Later reads are blocks.
    auto okumaBaslat = [&] {
      const qint64 blok = v2 && konum == aralik.bas ? qint64(etiketli_parca::kVeriEnFazla) : kVideoOkumaBlogu;
      sonrakiBoyut = std::min(blok, aralik.son - konum);
      sonraki = blokOku(dosya, konum, sonrakiBoyut);
      konum += sonrakiBoyut;
    };
    if (aralik.boyut() > 0)
      okumaBaslat();
    qint64 islenen = aralik.bas;
    while (islenen < aralik.son && !kesildi) {
      QFuture<QByteArray> simdiki = *sonraki;
      const QByteArray blok = co_await simdiki;
      sonraki.reset();
      if (!*canli)
        co_return;
      // A short read (the file shrank meanwhile) cuts the range: never bytes of the
      // wrong place.
      if (blok.size() != sonrakiBoyut)
        throw std::runtime_error("dosya okunamadı ya da kısaldı");
      islenen += blok.size();
      if (islenen < aralik.son && konum < aralik.son)
        okumaBaslat();
      // The pieces: tagged ones of at most 61,440 data bytes; plain ones as the file
      // sender cuts them (a piece never starts "MPV2").
      std::vector<std::pair<qsizetype, qsizetype>> parcalar;
      if (v2) {
        for (qsizetype p = 0; p < blok.size(); p += etiketli_parca::kVeriEnFazla)
          parcalar.emplace_back(p, std::min<qsizetype>(etiketli_parca::kVeriEnFazla, blok.size() - p));
      } else {
        parcalar = im::veriParcalari(
            blok, qsizetype(std::min<qint64>(kDuzParca, kanal ? kanal->enBuyukMesaj() : kDuzParca)));
      }
      for (const auto &[p, n] : parcalar) {
        if (iptalEdildiMi(peer, istekId)) {
          kesildi = true;
          break;
        }
        const QByteArrayView veri = QByteArrayView(blok).sliced(p, n);
        const QByteArray mesaj = v2 ? etiketli_parca::yaz(etiket, veri) : veri.toByteArray();
        if (!kanalAcikMi(kanal) || !kanal->baytGonder(mesaj))
          throw std::runtime_error("kanal kapandı");
        gonderilen += n;
        if (pencereli) {
          const qint64 beklemeBasi = saat().simdiMs();
          // The window the asker's rate allows; a second after the range's last
          // acknowledgement (or its start) the whole 2 MiB, so a viewer whose
          // acknowledgements come in steps larger than any seen so far is never held
          // below its next step.
          auto pencere = [&] {
            const qint64 simdi = saat().simdiMs();
            return simdi - parcaSunumlari_[anahtar].sonOnayMs > kDarPencereBeklemesiMs
                       ? video_akis::OnayPenceresi::kEnFazla
                       : parcaPencereleri_[peer].pencere(simdi);
          };
          while (gonderilen - parcaSunumlari_[anahtar].onaylanan > pencere()) {
            if (iptalVarMi(peer, istekId))
              break; // the next piece ends the transfer
            if (!kanalAcikMi(kanal))
              throw std::runtime_error("kanal kapandı");
            if (saat().simdiMs() - beklemeBasi > kOnaySiniriMs)
              throw std::runtime_error("alıcı 20 sn onay göndermedi");
            auto w = std::make_shared<TekSeferlikYanit<bool>>();
            parcaSunumlari_[anahtar].bekleyen = w;
            co_await w->bekle(kOnayDilimiMs);
            if (!*canli)
              co_return;
          }
        }
        while (kanal) {
          const qint64 t = kanal->tamponMiktari();
          enYuksekTampon = std::max(enYuksekTampon, t);
          if (t <= kAralikTamponSiniri || iptalVarMi(peer, istekId))
            break;
          if (!kanalAcikMi(kanal))
            throw std::runtime_error("kanal kapandı");
          co_await kanalOlayiniBekle(kanal, kTamponAdimiMs);
          if (!*canli)
            co_return;
        }
        if (sahipTestArizasi("yavas"_L1)) {
          auto w = std::make_shared<TekSeferlikYanit<bool>>();
          co_await w->bekle(120);
          if (!*canli)
            co_return;
        }
      }
    }
    if (sonraki) {
      QFuture<void> bitis(*sonraki);
      co_await bitis;
      if (!*canli)
        co_return;
    }
    if (!kesildi && v2 && aralik.boyut() > 0 && sahipTestArizasi("fazla"_L1) && kanalAcikMi(kanal))
      kanal->baytGonder(etiketli_parca::yaz(etiket, QByteArray(4096, char(0xEE))));
  } catch (const std::exception &e) {
    qInfo().noquote() << videoOneki(peer) + u"parça gönderim hatası: "_s + QString::fromUtf8(e.what());
    kesildi = true;
  }
  if (!*canli)
    co_return;
  if (istekId)
    iptalEdilenler_.erase(anahtar);
  if (pencereli) {
    if (auto i = parcaSunumlari_.find(anahtar); i != parcaSunumlari_.end()) {
      if (auto w = std::exchange(i->second.bekleyen, {}))
        w->tamamla(false);
      parcaSunumlari_.erase(i);
    }
  }
  const double sn = double(saat().simdiMs() - basMs) / 1000.0;
  const QString hiz =
      sn > 0 ? u" (~%1 kbit/s)"_s.arg(std::llround(double(gonderilen) * 8.0 / 1000.0 / sn)) : QString();
  qInfo().noquote() << videoOneki(peer) + u"parça %1 (%2, v2=%3) %4 MB / %5 sn%6, en yüksek tampon %7 KB."_s
                                              .arg(kesildi ? u"KESİLDİ"_s : u"gönderildi"_s, uuid,
                                                   v2 ? u"true"_s : u"false"_s)
                                              .arg(double(gonderilen) / 1048576.0, 0, 'f', 1)
                                              .arg(sn, 0, 'f', 1)
                                              .arg(hiz)
                                              .arg(std::llround(double(enYuksekTampon) / 1024.0));
  IstemciKanallari::kisaMetinGonder(kanal, im::dosyaEof(istekId, kesildi));
  if (gonderilen > 0) {
    if (b_.transferBildir)
      b_.transferBildir(gonderilen, u"gonderilen"_s);
    arkaPlandaBaslat(IletisimLogServisi::instance.baytEkle(gonderilen), u"InternetSenkron"_s);
  }
}

QCoro::Task<void> InternetSenkronServisi::videoProxyIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal,
                                                               Cihaz satir, QString uuid,
                                                               std::optional<QString> istekId) {
  auto canli = canli_;
  QCoro::Task<std::optional<SunulanOge>> bulma = sunulanOge(peer, satir, uuid);
  const std::optional<SunulanOge> s = co_await std::move(bulma);
  if (!*canli)
    co_return;
  if (!s || s->oge.tur != u"video"_s || proxySunumSayilari_[peer] >= kProxyAskerSiniri ||
      sahipTestArizasi("akis_red"_L1)) {
    if (s && proxySunumSayilari_[peer] >= kProxyAskerSiniri)
      qInfo().noquote() << videoOneki(peer) + u"(sunucu) aynı anda çok fazla düşük çözünürlük isteği — dosya_yok."_s;
    IstemciKanallari::kisaMetinGonder(kanal, videoYaniti(u"dosya_yok"_s, uuid, istekId));
    co_return;
  }
  // Each asker starts at most kProxyAskerSiniri encodings or builds at once.
  ++proxySunumSayilari_[peer];
  struct ProxySayaci {
    std::map<QString, int> *m;
    QString peer;
    std::shared_ptr<bool> canli;
    ~ProxySayaci() {
      if (*canli && --(*m)[peer] <= 0)
        m->erase(peer);
    }
  } proxySayaci{&proxySunumSayilari_, peer, canli_};
  const std::optional<qint64> sure = s->oge.sure > 0 ? std::optional<qint64>(s->oge.sure) : std::nullopt;
  auto tamDosyaGonder = [this, peer, kanal, istekId, uuid, sure](QString yol) -> QCoro::Task<void> {
    return [](InternetSenkronServisi *ben, QString peer, QPointer<WebrtcVeriKanali> kanal, QString yol,
              std::optional<QString> istekId, QString uuid, std::optional<qint64> sure) -> QCoro::Task<void> {
      auto canli = ben->canli_;
      try {
        QCoro::Task<bool> g = ben->dosyaGonder(peer, kanal, yol, QFileInfo(yol).size(), istekId, uuid, sure);
        co_await std::move(g);
      } catch (const std::exception &e) {
        if (*canli)
          qInfo().noquote() << videoOneki(peer) + u"(sunucu) düşük çözünürlüklü video gönderilemedi (%1): %2"_s.arg(
                                                     uuid, QString::fromUtf8(e.what()));
      }
    }(this, peer, kanal, std::move(yol), istekId, uuid, sure);
  };
  const VideoProxyKancalari vk = videoKancalari();
  if (const std::optional<QString> kopya = vk.onbellekte ? vk.onbellekte(uuid) : std::nullopt) {
    QCoro::Task<void> g = tamDosyaGonder(*kopya);
    co_await std::move(g);
    co_return;
  }
  if (vk.canliBaslat) {
    QCoro::Task<std::optional<CanliVideoAkisi>> baslama = vk.canliBaslat(uuid, s->yol);
    std::optional<CanliVideoAkisi> akis = co_await std::move(baslama);
    if (!*canli)
      co_return;
    if (akis) {
      QCoro::Task<void> g = akisGonder(std::move(*akis), peer, istekId, kanal, sure.value_or(0), uuid);
      co_await std::move(g);
      co_return;
    }
  }
  std::optional<QString> kopya;
  if (vk.olustur) {
    QCoro::Task<std::optional<QString>> yapim = vk.olustur(uuid, s->yol, sure.value_or(0));
    kopya = co_await std::move(yapim);
    if (!*canli)
      co_return;
  }
  QCoro::Task<void> g = tamDosyaGonder(kopya.value_or(s->yol));
  co_await std::move(g);
}

QCoro::Task<void> InternetSenkronServisi::akisGonder(CanliVideoAkisi akis, QString peer,
                                                     std::optional<QString> istekId,
                                                     QPointer<WebrtcVeriKanali> kanal, qint64 sure, QString uuid) {
  auto canli = canli_;
  {
    SiraliJson meta = SiraliJson::nesne();
    meta.ekle(u"tip"_s, SiraliJson::metin(u"dosya_meta"_s));
    meta.ekle(u"uuid"_s, SiraliJson::metin(uuid));
    meta.ekle(u"boyut"_s, SiraliJson::sayi(-1));
    if (sure > 0)
      meta.ekle(u"sure"_s, SiraliJson::sayi(sure));
    if (istekId)
      meta.ekle(u"istekId"_s, SiraliJson::metin(*istekId));
    if (!IstemciKanallari::kisaMetinGonder(kanal, meta)) {
      akis.iptal();
      co_return;
    }
  }
  if (kanal)
    kanal->tamponEsigiAyarla(kanalTamponAltEsigi);
  bool iptal = false;
  bool hata = false;
  try {
    for (;;) {
      QCoro::Task<std::optional<QByteArray>> alma = akis.sonraki();
      const std::optional<QByteArray> blok = co_await std::move(alma);
      if (!*canli) {
        akis.iptal();
        co_return;
      }
      if (iptalEdildiMi(peer, istekId)) {
        qInfo().noquote() << videoOneki(peer) + u"canlı video akışı iptal edildi (%1)."_s.arg(uuid);
        iptal = true;
        break;
      }
      if (!blok)
        throw std::runtime_error("kodlayıcı yarıda kaldı");
      if (blok->isEmpty())
        break;
      for (const auto &[p, n] : im::veriParcalari(*blok, qsizetype(std::min<qint64>(
                                                             kDuzParca, kanal ? kanal->enBuyukMesaj() : kDuzParca)))) {
        while (kanalAcikMi(kanal) && kanal->tamponMiktari() > kanalTamponSiniri) {
          co_await kanalOlayiniBekle(kanal, kTamponAdimiMs);
          if (!*canli) {
            akis.iptal();
            co_return;
          }
        }
        if (!kanalAcikMi(kanal) || !kanal->baytGonder(blok->sliced(p, n)))
          throw std::runtime_error("kanal kapandı");
      }
    }
  } catch (const std::exception &e) {
    qInfo().noquote() << videoOneki(peer) + u"video akışı hatası: "_s + QString::fromUtf8(e.what());
    hata = true;
  }
  if (iptal || hata) {
    // A stream that stopped before its end says so: the viewer never takes a cut
    // stream for a whole one.
    akis.iptal();
    IstemciKanallari::kisaMetinGonder(kanal, im::dosyaEof(istekId, true));
    co_return;
  }
  for (int i = 0; i < 250 && kanalAcikMi(kanal) && kanal->tamponMiktari() > 0; ++i) {
    kanal->tamponEsigiAyarla(0);
    co_await kanalOlayiniBekle(kanal, kTamponAdimiMs);
    if (!*canli)
      co_return;
  }
  if (kanal)
    kanal->tamponEsigiAyarla(kanalTamponAltEsigi);
  try {
    QCoro::Task<bool> son = eofGonderVeBekle(peer, kanal, istekId, u"(sunucu) video akışı eof_ack zaman aşımı."_s);
    co_await std::move(son);
  } catch (const std::exception &) {
    // the channel went: the viewer sees the end by its own limit
  }
}

} // namespace kavilo
