#include "servisler/lan/lan_paralel_indir.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/indirme_dosyasi.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/yanit_bekleyici.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace kavilo {

namespace {

// What one write takes at most, and what a reply buffers before its socket waits.
constexpr qint64 kBlok = 1 << 20;
constexpr qint64 kOkumaTamponu = 8 << 20;
// A single stream up to this long is read whole before it is written.
constexpr qint64 kKucukGovde = 256 << 10;

bool basGeldi(QNetworkReply *r) {
  return r->isFinished() || r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool veriVar(QNetworkReply *r) { return r->bytesAvailable() > 0 || r->isFinished(); }

// True once the head is there (or the reply ended); false after `sureMs`.
QCoro::Task<bool> basBekle(QNetworkReply *r, qint64 sureMs) {
  const qint64 son = saat().simdiMs() + sureMs;
  while (!basGeldi(r)) {
    const qint64 kalan = son - saat().simdiMs();
    if (kalan <= 0)
      co_return false;
    YanitBekleyici b{r, kalan};
    co_await std::move(b);
  }
  co_return true;
}

QCoro::Task<void> veriBekle(QNetworkReply *r) {
  while (!veriVar(r)) {
    YanitBekleyici b{r, 0};
    co_await std::move(b);
  }
}

// A reply's failure in words that name neither the address nor the token (Qt's own
// error texts carry the URL).
QString agHatasi(QNetworkReply::NetworkError e) {
  switch (e) {
  case QNetworkReply::NoError:
    return QStringLiteral("hata yok");
  case QNetworkReply::ConnectionRefusedError:
    return QStringLiteral("bağlantı reddedildi");
  case QNetworkReply::RemoteHostClosedError:
    return QStringLiteral("bağlantı karşı taraftan kapandı");
  case QNetworkReply::TimeoutError:
  case QNetworkReply::OperationCanceledError:
    return QStringLiteral("zaman aşımı ya da iptal");
  default:
    return QStringLiteral("ağ hatası %1").arg(int(e));
  }
}

// Ends a transfer that is still running (aborting one that ended or failed warns).
void kes(QNetworkReply *r) {
  if (!r->isFinished() && r->error() == QNetworkReply::NoError)
    r->abort();
}

int durumKodu(QNetworkReply *r) { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// The state of one download that its parts share (UI thread).
struct Ortak {
  QNetworkAccessManager *nam = nullptr;
  QString gecici;
  qint64 toplam = 0;
  qint64 alinan = 0;
  std::function<void(qint64, qint64)> ilerleme;
  bool iptal = false;
  std::shared_ptr<bool> durdur;
  QList<QPointer<QNetworkReply>> yanitlar;

  bool durduMu() const { return iptal || (durdur && *durdur); }

  void ilerlemeBildir(qint64 toplamBoy) {
    if (ilerleme)
      ilerleme(alinan, toplamBoy);
  }
  // Ends the other transfers: one failed part fails the whole download.
  void hepsiniKes() {
    iptal = true;
    for (const QPointer<QNetworkReply> &r : yanitlar)
      if (r && !r->isFinished())
        QMetaObject::invokeMethod(
            r.data(),
            [p = r] {
              if (p)
                kes(p);
            },
            Qt::QueuedConnection);
  }
};

// Reads a body into the temporary file from `konum` on, each block written on a worker
// before the next is read. `enFazla`: the most bytes the body may hold (-1: no bound).
// Returns the bytes written; `hata` set on failure.
QCoro::Task<qint64> govdeYaz(std::shared_ptr<Ortak> o, QNetworkReply *r, std::shared_ptr<IndirmeDosyasi> dosya,
                             qint64 konum, qint64 enFazla, qint64 ilerlemeToplami, QString *hata) {
  qint64 yazilan = 0;
  for (;;) {
    if (o->durduMu()) {
      *hata = QStringLiteral("iptal");
      kes(r);
      break;
    }
    if (r->bytesAvailable() > 0) {
      QByteArray blok = r->read(kBlok);
      if (enFazla >= 0 && yazilan + blok.size() > enFazla) {
        *hata = QStringLiteral("beklenenden uzun gövde");
        kes(r);
        break;
      }
      const qint64 yer = konum + yazilan;
      const qint64 n = blok.size();
      auto is = [dosya, yer, blok = std::move(blok)] { return dosya->yaz(yer, blok); };
      QCoro::Task<bool> yazma = isciyeVer(std::move(is));
      const bool yazildi = co_await std::move(yazma);
      if (!yazildi) {
        *hata = QStringLiteral("dosyaya yazılamadı");
        kes(r);
        break;
      }
      yazilan += n;
      o->alinan += n;
      o->ilerlemeBildir(ilerlemeToplami);
      continue;
    }
    if (r->isFinished())
      break;
    QCoro::Task<void> bekleme = veriBekle(r);
    co_await std::move(bekleme);
  }
  if (hata->isEmpty() && r->error() != QNetworkReply::NoError)
    *hata = agHatasi(r->error());
  co_return yazilan;
}

QNetworkRequest istekYap(const QUrl &url) {
  QNetworkRequest q(url);
  q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  q.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // The bytes exactly as stored: a compressed body would not match its ranges.
  q.setRawHeader("Accept-Encoding", "identity");
  return q;
}

QCoro::Task<bool> parcaIndir(std::shared_ptr<Ortak> o, QNetworkRequest istek, IndirmeAraligi a, qint64 basMs,
                             QString *hata) {
  istek.setRawHeader("Range", "bytes=" + QByteArray::number(a.bas) + '-' + QByteArray::number(a.son));
  QNetworkReply *r = o->nam->get(istek);
  r->setReadBufferSize(kOkumaTamponu);
  o->yanitlar << r;
  const QString onek = QStringLiteral("parça %1: ").arg(a.sira);
  QCoro::Task<bool> basGorevi = basBekle(r, basMs);
  const bool bas = co_await std::move(basGorevi);
  if (!bas) {
    kes(r);
    *hata = onek + QStringLiteral("yanıt başı gelmedi");
    co_return false;
  }
  if (durumKodu(r) != 206) {
    *hata = onek + (durumKodu(r) ? QString::number(durumKodu(r)) : agHatasi(r->error()));
    kes(r);
    co_return false;
  }
  const std::optional<IcerikAraligi> cr = icerikAraligiOku(r->rawHeader("Content-Range"));
  if (!cr || cr->bas != a.bas || cr->son != a.son || cr->toplam != o->toplam) {
    *hata = onek + QStringLiteral("Content-Range uyuşmuyor");
    kes(r);
    co_return false;
  }
  auto dosya = std::make_shared<IndirmeDosyasi>(o->gecici);
  QString govdeHatasi;
  QCoro::Task<qint64> yazma = govdeYaz(o, r, dosya, a.bas, a.uzunluk(), o->toplam, &govdeHatasi);
  const qint64 yazilan = co_await std::move(yazma);
  if (!govdeHatasi.isEmpty()) {
    *hata = onek + govdeHatasi;
    co_return false;
  }
  if (yazilan != a.uzunluk()) {
    *hata = onek + QStringLiteral("eksik: %1/%2 bayt").arg(yazilan).arg(a.uzunluk());
    co_return false;
  }
  co_return true;
}

// Removes the temporary file on a worker.
QCoro::Task<void> geciciyiSil(QString gecici) {
  auto is = [gecici] { IndirmeDosyasi::sil(gecici); };
  QCoro::Task<void> silme = isciyeVer(std::move(is));
  co_await std::move(silme);
}

// One stream: status 200 and exactly its Content-Length (when it sends one), at least the
// recorded size. `sessiz` set for a refusal (another status), which logs nothing.
QCoro::Task<bool> tekAkis(std::shared_ptr<Ortak> o, QNetworkRequest istek, ParalelIndirAyarlari ay, QString *hata,
                          bool *sessiz, bool *geciciVar) {
  QNetworkReply *r = o->nam->get(istek);
  r->setReadBufferSize(kOkumaTamponu);
  o->yanitlar << r;
  QCoro::Task<bool> basGorevi = basBekle(r, ay.akisMs);
  const bool bas = co_await std::move(basGorevi);
  if (!bas || durumKodu(r) == 0) {
    *hata = bas ? agHatasi(r->error()) : QStringLiteral("yanıt başı gelmedi");
    kes(r);
    co_return false;
  }
  if (durumKodu(r) != 200) {
    *sessiz = true;
    kes(r);
    co_return false;
  }
  const QVariant uzunlukBasligi = r->header(QNetworkRequest::ContentLengthHeader);
  const qint64 uzunluk = uzunlukBasligi.isValid() ? uzunlukBasligi.toLongLong() : -1;
  if (uzunluk >= 0 && uzunluk < ay.enAzBoyut) {
    *hata = QStringLiteral("sunucudaki dosya kayıtlı boyuttan kısa: %1/%2").arg(uzunluk).arg(ay.enAzBoyut);
    kes(r);
    co_return false;
  }
  if (uzunluk >= 0 && uzunluk <= kKucukGovde) {
    // A small body is read whole and written by one worker job: a pass of many small
    // files does not pay a worker's round trip per step.
    const qint64 son = saat().simdiMs() + ay.durgunlukMs;
    while (!r->isFinished() && r->bytesAvailable() <= uzunluk && !o->durduMu() && saat().simdiMs() < son) {
      YanitBekleyici b{r, std::max<qint64>(1, son - saat().simdiMs())};
      co_await std::move(b);
    }
    if (o->durduMu() || !r->isFinished() || r->error() != QNetworkReply::NoError) {
      *hata = o->durduMu()                           ? QStringLiteral("iptal")
              : r->error() != QNetworkReply::NoError ? agHatasi(r->error())
                                                     : QStringLiteral("gövde gelmedi");
      kes(r);
      co_return false;
    }
    QByteArray govde = r->readAll();
    if (govde.size() != uzunluk || govde.size() < ay.enAzBoyut) {
      *hata = QStringLiteral("tek akış eksik: %1/%2 bayt").arg(govde.size()).arg(uzunluk);
      co_return false;
    }
    auto yaz = [g = o->gecici, govde = std::move(govde)] {
      QString h = IndirmeDosyasi::hazirla(g, 0);
      if (h.isEmpty() && !govde.isEmpty() && !IndirmeDosyasi(g).yaz(0, govde))
        h = QStringLiteral("dosyaya yazılamadı");
      return h;
    };
    QCoro::Task<QString> yazma = isciyeVer(std::move(yaz));
    *hata = co_await std::move(yazma);
    *geciciVar = true;
    o->toplam = uzunluk;
    o->alinan = uzunluk;
    o->ilerlemeBildir(uzunluk);
    co_return hata->isEmpty();
  }
  auto hazirlik = [g = o->gecici] { return IndirmeDosyasi::hazirla(g, 0); };
  QCoro::Task<QString> hazirlama = isciyeVer(std::move(hazirlik));
  *hata = co_await std::move(hazirlama);
  *geciciVar = true;
  if (!hata->isEmpty()) {
    kes(r);
    co_return false;
  }
  o->toplam = uzunluk;
  auto dosya = std::make_shared<IndirmeDosyasi>(o->gecici);
  QCoro::Task<qint64> yazma = govdeYaz(o, r, dosya, 0, uzunluk, uzunluk, hata);
  const qint64 yazilan = co_await std::move(yazma);
  if (!hata->isEmpty())
    co_return false;
  if (uzunluk >= 0 && yazilan != uzunluk) {
    *hata = QStringLiteral("tek akış eksik: %1/%2 bayt").arg(yazilan).arg(uzunluk);
    co_return false;
  }
  if (yazilan < ay.enAzBoyut) {
    *hata = QStringLiteral("tek akış kayıtlı boyuttan kısa: %1/%2").arg(yazilan).arg(ay.enAzBoyut);
    co_return false;
  }
  o->toplam = yazilan;
  co_return true;
}

} // namespace

std::vector<IndirmeAraligi> paralelAraliklar(qint64 toplam) {
  std::vector<IndirmeAraligi> l;
  if (toplam < LanParalelIndir::kParalelEsik)
    return l;
  const qint64 parca = (toplam + LanParalelIndir::kParcaSayisi - 1) / LanParalelIndir::kParcaSayisi;
  for (int i = 0; i < LanParalelIndir::kParcaSayisi; ++i) {
    const qint64 bas = i * parca;
    if (bas >= toplam)
      break;
    l.push_back(IndirmeAraligi{i, bas, std::min(bas + parca - 1, toplam - 1)});
  }
  return l;
}

namespace {

std::optional<qint64> tamSayi(QByteArrayView v) {
  v = v.trimmed();
  if (v.isEmpty())
    return std::nullopt;
  for (char c : v)
    if (c < '0' || c > '9')
      return std::nullopt;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

std::optional<qint64> icerikAraligiToplami(const QByteArray &deger) {
  const qsizetype i = deger.lastIndexOf('/');
  if (i < 0)
    return std::nullopt;
  return tamSayi(QByteArrayView(deger).sliced(i + 1));
}

std::optional<IcerikAraligi> icerikAraligiOku(const QByteArray &deger) {
  const QByteArray d = deger.trimmed();
  if (!d.startsWith("bytes "))
    return std::nullopt;
  const QByteArrayView v = QByteArrayView(d).sliced(6);
  const qsizetype tire = v.indexOf('-');
  const qsizetype bolu = v.indexOf('/');
  if (tire <= 0 || bolu <= tire + 1)
    return std::nullopt;
  const auto bas = tamSayi(v.first(tire));
  const auto son = tamSayi(v.sliced(tire + 1, bolu - tire - 1));
  const auto toplam = tamSayi(v.sliced(bolu + 1));
  if (!bas || !son || !toplam || *bas > *son || *son >= *toplam)
    return std::nullopt;
  return IcerikAraligi{*bas, *son, *toplam};
}

QUrl medyaAdresi(const QString &ip, quint16 port, const QString &uuid, const QString &guvenToken, bool yedek,
                 qint64 yedekSira, qint64 yedekToplam) {
  QUrl u;
  u.setScheme(QStringLiteral("http"));
  u.setHost(ip);
  u.setPort(port);
  u.setPath(QStringLiteral("/medya/") + uuid);
  QByteArray sorgu = "token=" + QUrl::toPercentEncoding(guvenToken);
  if (yedek)
    sorgu += "&yedek=1&n=" + QByteArray::number(yedekToplam) + "&i=" + QByteArray::number(yedekSira);
  u.setQuery(QString::fromLatin1(sorgu), QUrl::StrictMode);
  return u;
}

QCoro::Task<bool> LanParalelIndir::indir(QString guvenToken, QString hedefYol, QString ip,
                                         std::function<void(qint64, qint64)> ilerleme, QString uuid, bool yedek,
                                         qint64 yedekSira, qint64 yedekToplam, ParalelIndirAyarlari ayarlar) {
  std::unique_ptr<QNetworkAccessManager> kendi;
  if (!ayarlar.ortakYonetici)
    kendi = std::make_unique<QNetworkAccessManager>();
  QNetworkAccessManager *nam = ayarlar.ortakYonetici ? ayarlar.ortakYonetici : kendi.get();
  nam->setProxy(QNetworkProxy::NoProxy);
  nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  nam->setTransferTimeout(int(ayarlar.durgunlukMs));
  auto o = std::make_shared<Ortak>();
  o->nam = nam;
  o->gecici = indirmeGeciciYolu(hedefYol);
  o->ilerleme = std::move(ilerleme);
  o->durdur = ayarlar.durdur;
  const QNetworkRequest istek =
      istekYap(medyaAdresi(ip, ayarlar.port, uuid, guvenToken, yedek, yedekSira, yedekToplam));
  const QString kimlik = QStringLiteral("(") + uuid + u')';
  bool geciciVar = false;
  QString hata;
  bool sessiz = false; // a refusal (a status other than 200 on the stream) logs nothing
  bool basarili = false;

  try {
    // The probe: one byte, to learn whether ranges are served and the total.
    QNetworkRequest yoklama = istek;
    yoklama.setRawHeader("Range", "bytes=0-0");
    QNetworkReply *y = nam->get(yoklama);
    y->setReadBufferSize(kOkumaTamponu);
    QCoro::Task<bool> yoklamaBasi = basBekle(y, ayarlar.yoklamaMs);
    const bool yoklamaGeldi = co_await std::move(yoklamaBasi);
    const int yoklamaKodu = yoklamaGeldi ? durumKodu(y) : 0;
    if (!yoklamaGeldi || yoklamaKodu == 0) {
      hata = yoklamaGeldi ? agHatasi(y->error()) : QStringLiteral("yoklama yanıtı gelmedi");
      kes(y);
      throw std::runtime_error("yoklama");
    }
    qint64 toplam = 0;
    if (yoklamaKodu == 206) {
      toplam = icerikAraligiToplami(y->rawHeader("Content-Range")).value_or(0);
      // Drain the one byte so the connection serves a part next.
      const qint64 son = saat().simdiMs() + ayarlar.yoklamaMs;
      while (!y->isFinished() && saat().simdiMs() < son) {
        y->readAll();
        YanitBekleyici b{y, son - saat().simdiMs()};
        co_await std::move(b);
      }
      y->readAll();
    }
    kes(y); // a whole body (the server ignores ranges): not read here
    y->deleteLater();

    const std::vector<IndirmeAraligi> araliklar =
        yoklamaKodu == 206 ? paralelAraliklar(toplam) : std::vector<IndirmeAraligi>{};
    if (!araliklar.empty()) {
      if (toplam < ayarlar.enAzBoyut) {
        hata = QStringLiteral("sunucudaki dosya kayıtlı boyuttan kısa: %1/%2").arg(toplam).arg(ayarlar.enAzBoyut);
        throw std::runtime_error("boyut");
      }
      o->toplam = toplam;
      auto hazirlik = [g = o->gecici, toplam] { return IndirmeDosyasi::hazirla(g, toplam); };
      QCoro::Task<QString> hazirlama = isciyeVer(std::move(hazirlik));
      hata = co_await std::move(hazirlama);
      geciciVar = true;
      if (!hata.isEmpty())
        throw std::runtime_error("hazırlık");
      std::vector<QString> hatalar(araliklar.size());
      std::vector<QCoro::Task<bool>> parcalar;
      parcalar.reserve(araliklar.size());
      for (std::size_t i = 0; i < araliklar.size(); ++i)
        parcalar.push_back(parcaIndir(o, istek, araliklar[i], ayarlar.parcaMs, &hatalar[i]));
      bool hepsi = true;
      for (std::size_t i = 0; i < parcalar.size(); ++i) {
        const bool tamam = co_await std::move(parcalar[i]);
        if (!tamam) {
          hepsi = false;
          o->hepsiniKes();
        }
      }
      if (!hepsi) {
        for (const QString &h : hatalar)
          if (!h.isEmpty() && h != QStringLiteral("iptal") && !h.endsWith(QStringLiteral(": iptal"))) {
            hata = h;
            break;
          }
        if (hata.isEmpty())
          hata = QStringLiteral("parça başarısız");
        throw std::runtime_error("parça");
      }
      if (o->alinan != toplam) {
        hata = QStringLiteral("boyut uyuşmuyor %1/%2").arg(o->alinan).arg(toplam);
        throw std::runtime_error("boyut");
      }
    } else {
      // One stream: status 200 and exactly its Content-Length.
      QCoro::Task<bool> akisGorevi = tekAkis(o, istek, ayarlar, &hata, &sessiz, &geciciVar);
      const bool akisTamam = co_await std::move(akisGorevi);
      if (!akisTamam)
        throw std::runtime_error("tek akış");
    }

    // Complete and checked: synced, dated, and renamed over the target.
    auto bitir = [g = o->gecici, hedefYol, boy = o->toplam, zaman = ayarlar.degisimZamani,
                  ertele = ayarlar.yerineKoymaErtele] {
      return ertele ? IndirmeDosyasi::hazirla(g, boy, zaman) : IndirmeDosyasi::yerineKoy(g, hedefYol, boy, zaman);
    };
    QCoro::Task<QString> bitirme = isciyeVer(std::move(bitir));
    hata = co_await std::move(bitirme);
    if (!hata.isEmpty())
      throw std::runtime_error("yerine koyma");
    geciciVar = false;
    basarili = true;
    if (!araliklar.empty())
      qInfo().noquote()
          << QStringLiteral("LanParalelIndir: %1 — %2 bayt, %3 parça.").arg(uuid).arg(o->toplam).arg(araliklar.size());
  } catch (const std::exception &e) {
    if (hata.isEmpty())
      hata = QString::fromUtf8(e.what());
  }

  if (!basarili) {
    if (!sessiz)
      qWarning().noquote() << "LanParalelIndir hata" << kimlik + ":" << hata;
    if (geciciVar) {
      QCoro::Task<void> silme = geciciyiSil(o->gecici);
      co_await std::move(silme);
    }
  }
  // Closed forcibly: open connections are dropped with the manager.
  for (const QPointer<QNetworkReply> &r : o->yanitlar)
    if (r) {
      if (!r->isFinished())
        kes(r);
      // A shared manager outlives the download: its replies must not pile up under it.
      r->deleteLater();
    }
  o->nam = nullptr;
  kendi.reset();
  co_return basarili;
}

} // namespace kavilo
