// Range reads of a remote MP4 on a worker thread: one request per piece, each waited for
// in a local event loop with its own time limit.

#include "servisler/medya/yayin_uzak_mp4.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cstring>

namespace kavilo {

namespace {

// One answered request. veri can hold one byte more than the range asked for, and that surplus is
// what makes the callers' size checks reject an oversized body.
struct UzakParca {
  int durum = 0;
  QByteArray veri;
  QByteArray icerikAraligi;
  QByteArray sonDegisim;
};

std::optional<UzakParca> uzakAralikIste(QNetworkAccessManager &ag, const QByteArray &url, qint64 bas, qint64 son) {
  QNetworkRequest istek(QUrl::fromEncoded(url));
  istek.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  istek.setRawHeader("Range", "bytes=" + QByteArray::number(bas) + '-' + QByteArray::number(son));
  istek.setTransferTimeout(UzakMp4Okuyucu::kSure);
  QNetworkReply *y = ag.get(istek);
  const qint64 sinir = son - bas + 1;
  QEventLoop dongu;
  QTimer sure;
  sure.setSingleShot(true);
  // The transfer timeout starts over whenever bytes move, so a slow trickle could last
  // indefinitely; this timer caps the whole request at kSure. An abort sets an error on the reply,
  // so the function then returns nullopt.
  QObject::connect(&sure, &QTimer::timeout, y, &QNetworkReply::abort);
  QObject::connect(y, &QNetworkReply::finished, &dongu, &QEventLoop::quit);
  // A source that sends more than the range asked for is cut off.
  QObject::connect(y, &QNetworkReply::readyRead, y, [y, sinir] {
    if (y->bytesAvailable() > sinir + 1)
      y->abort();
  });
  sure.start(UzakMp4Okuyucu::kSure);
  // If the reply has already finished, its quit signal will not come again and exec() would not
  // return.
  if (!y->isFinished())
    dongu.exec();
  std::optional<UzakParca> out;
  if (y->error() == QNetworkReply::NoError) {
    out = UzakParca{y->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), y->read(sinir + 1),
                    y->rawHeader("Content-Range"), y->rawHeader("Last-Modified")};
  }
  delete y;
  return out;
}

} // namespace

UzakMp4Okuyucu::UzakMp4Okuyucu(QByteArray url) : url_(std::move(url)), ag_(std::make_unique<QNetworkAccessManager>()) {
  ag_->setProxy(QNetworkProxy::NoProxy);
}

UzakMp4Okuyucu::~UzakMp4Okuyucu() = default;

bool UzakMp4Okuyucu::ac() {
  const auto p = uzakAralikIste(*ag_, url_, 0, kParca - 1);
  if (!p || p->durum != 206)
    return false;
  static const QRegularExpression aralik(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+)$"));
  const auto m = aralik.match(QString::fromLatin1(p->icerikAraligi.trimmed()));
  if (!m.hasMatch() || m.captured(1).toLongLong() != 0)
    return false;
  bool ok = false;
  uzunluk_ = m.captured(3).toLongLong(&ok);
  if (!ok || uzunluk_ < 1)
    return false;
  // A source shorter than one piece answers with all it has: 10,000 bytes for a length of 10,000,
  // but 65,536 for a length of 100,000.
  const qint64 beklenen = std::min(kParca, uzunluk_);
  if (p->veri.size() != beklenen)
    return false;
  alinan_ = p->veri.size();
  sonDegisim_ = p->sonDegisim;
  parcalar_.insert(0, p->veri);
  return true;
}

// Serves a piece from the cache, or fetches and keeps it. With a length of 100,000, piece 1 covers
// bytes 65,536 to 99,999, so exactly 34,464 bytes must arrive. Cached pieces cost nothing against
// kToplam.
std::optional<QByteArray> UzakMp4Okuyucu::parca(qint64 sira) {
  if (auto it = parcalar_.constFind(sira); it != parcalar_.cend())
    return *it;
  const qint64 bas = sira * kParca;
  const qint64 son = std::min(bas + kParca, uzunluk_) - 1;
  if (bas >= uzunluk_ || alinan_ + (son - bas + 1) > kToplam)
    return std::nullopt;
  const auto p = uzakAralikIste(*ag_, url_, bas, son);
  if (!p || p->durum != 206 || p->veri.size() != son - bas + 1)
    return std::nullopt;
  alinan_ += p->veri.size();
  parcalar_.insert(sira, p->veri);
  return p->veri;
}

// Copies across piece borders: 10 bytes at 65,530 take 6 from piece 0 and 4 from piece 1. Returns
// a short count at the end of the file and 0 beyond it. On -1, hedef may already be partly
// written.
qint64 UzakMp4Okuyucu::oku(qint64 konum, char *hedef, qint64 adet) {
  if (konum < 0 || adet < 0)
    return -1;
  qint64 yazilan = 0;
  while (yazilan < adet && konum + yazilan < uzunluk_) {
    const qint64 k = konum + yazilan;
    const auto p = parca(k / kParca);
    if (!p)
      return -1;
    const qint64 ic = k % kParca;
    const qint64 n = std::min(adet - yazilan, qint64(p->size()) - ic);
    if (n <= 0)
      return -1;
    std::memcpy(hedef + yazilan, p->constData() + ic, size_t(n));
    yazilan += n;
  }
  return yazilan;
}

UzakVideoBilgisi uzakVideoBilgisi(const QByteArray &url) {
  UzakMp4Okuyucu o(url);
  UzakVideoBilgisi b;
  if (!o.ac())
    return b;
  // Set before parsing, so a readable source that is not an MP4 still gets its identity.
  b.kimlik = QStringLiteral("uzak %1 %2").arg(o.uzunluk()).arg(QString::fromLatin1(o.sonDegisim()));
  b.mp4 = Mp4Bilgi::coz(o);
  return b;
}

} // namespace kavilo
