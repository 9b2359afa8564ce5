/*
 * Probes a web stream, picks the HLS variant to play and builds the SOAP envelope that hands a
 * stream to the TV. Both fetches build their request with akisIstegi and wait for data through
 * biraz, so a refusal, a stalled source or an oversized list ends them early. The decisions
 * themselves work on data already read and need no network. A failed probe gives no result,
 * whereas a failed variant fetch falls back to the address it was given.
 */
#include "servisler/medya/yayin_akis.h"

#include "servisler/medya/yayin_gorselleri.h"
#include "servisler/yanit_bekleyici.h"

#include "telvora/dlna_soap.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>


#include <algorithm>
#include <memory>

namespace kavilo::yayin_akis {

namespace {

constexpr std::chrono::milliseconds kYanitSiniri{10000};
constexpr qint64 kListeSiniri = 8 * 1024 * 1024;

QNetworkRequest akisIstegi(const QString &url, const Basliklar &basliklar) {
  QNetworkRequest r{QUrl(url)};
  // Qt has no separate connect limit: no byte for 10 s ends the exchange, which bounds
  // the connect (8 s asked) and each chunk alike.
  r.setTransferTimeout(int(kYanitSiniri.count()));
  // A redirect from https down to http is refused, and a chain of more than five fails the
  // request.
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  r.setMaximumRedirectsAllowed(5);
  // setRawHeader keeps one value per name, so a name repeated in the list ends up with its last
  // value.
  for (const auto &[ad, deger] : basliklar)
    r.setRawHeader(ad.toUtf8(), deger.toUtf8());
  return r;
}

// Lets a coroutine return at any point: a download still running is cancelled, and deletion waits
// for the event loop because the reply may be in the middle of emitting a signal.
struct YanitSilici {
  void operator()(QNetworkReply *y) const {
    if (!y)
      return;
    if (y->isRunning())
      y->abort();
    y->deleteLater();
  }
};
using Yanit = std::unique_ptr<QNetworkReply, YanitSilici>;

// Waits for bytes or the end; false when 10 s passed with neither.
QCoro::Task<bool> biraz(QNetworkReply *y) {
  QElapsedTimer gecen;
  gecen.start();
  while (!y->isFinished() && y->bytesAvailable() == 0) {
    // Only what is left of the 10 s is waited for, so a wake-up without bytes does not start the
    // time anew.
    const qint64 kalan = kYanitSiniri.count() - gecen.elapsed();
    if (kalan <= 0)
      co_return false;
    YanitBekleyici b{y, kalan};
    co_await std::move(b);
  }
  co_return true;
}

} // namespace

Inceleme incelemeSonucu(int durum, const QString &mime, const QByteArray &ilkBaytlar) {
  if (durum == 401 || durum == 403)
    return {true, false};
  const QString metin = QString::fromLatin1(ilkBaytlar.left(64)).trimmed().toLower();
  Inceleme s;
  // The body outranks the MIME type: a playlist sent as text/html counts as HLS, not as a refusal.
  s.hls = metin.startsWith(QLatin1String("#extm3u"));
  // Parameters are cut off, so "text/html; charset=utf-8" compares as "text/html".
  const QString tur = mime.section(';', 0, 0).trimmed().toLower();
  s.engelli = !s.hls && (tur == QLatin1String("text/html") || metin.startsWith(QLatin1String("<!doctype")) ||
                         metin.startsWith(QLatin1String("<html")) || metin.startsWith(QLatin1String("security error")));
  return s;
}

QCoro::Task<std::optional<Inceleme>> incele(QString url, Basliklar basliklar) {
  // Must be declared before the reply: a manager owns its replies, so it has to be destroyed after
  // the deleter has run.
  QNetworkAccessManager ag;
  Yanit y(ag.get(akisIstegi(url, basliklar)));
  QByteArray ilk;
  while (true) {
    if (!co_await biraz(y.get()))
      co_return std::nullopt;
    // Short chunks add up: after 20 bytes the next read asks for at most 44. Stopping at 64 keeps
    // an endless live stream from holding the probe.
    ilk += y->read(64 - ilk.size());
    const int durum = y->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (durum == 401 || durum == 403)
      co_return Inceleme{true, false};
    // A body shorter than 64 bytes is still judged. Status 0 at the end means that no HTTP answer
    // came, which is a failure and not a refusal.
    if (y->isFinished() && y->bytesAvailable() == 0) {
      if (durum == 0)
        co_return std::nullopt;
      break;
    }
    if (ilk.size() > 63)
      break;
  }
  co_return incelemeSonucu(y->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                           y->header(QNetworkRequest::ContentTypeHeader).toString(), ilk);
}

QList<Varyant> varyantlar(const QString &metin, const QString &taban) {
  static const QRegularExpression satirSonu(QStringLiteral("\r?\n"));
  static const QRegularExpression bantRe(QStringLiteral("BANDWIDTH=(\\d+)"));
  static const QRegularExpression yukRe(QStringLiteral("RESOLUTION=\\d+x(\\d+)"));
  const QStringList satirlar = metin.split(satirSonu);
  QList<Varyant> out;
  for (qsizetype i = 0; i + 1 < satirlar.size(); ++i) {
    if (!satirlar[i].startsWith(QLatin1String("#EXT-X-STREAM-INF")))
      continue;
    // The variant's address is the next line that is neither blank nor a tag or comment; a list
    // cut off before it yields no entry.
    qsizetype j = i + 1;
    while (j < satirlar.size() &&
           (satirlar[j].trimmed().isEmpty() || satirlar[j].trimmed().startsWith(QLatin1Char('#'))))
      ++j;
    if (j >= satirlar.size())
      break;
    Varyant v;
    if (const auto m = bantRe.match(satirlar[i]); m.hasMatch())
      v.bant = m.captured(1).toLongLong();
    if (const auto m = yukRe.match(satirlar[i]); m.hasMatch())
      v.yuk = m.captured(1).toInt();
    v.url = QUrl(taban).resolved(QUrl(satirlar[j].trimmed())).toString();
    out << v;
  }
  return out;
}

QString varyantSecMetinden(const QString &metin, const QString &url, int kalite) {
  static const QRegularExpression ayriSes(QStringLiteral("#EXT-X-MEDIA:[^\\n]*TYPE=AUDIO[^\\n]*URI="));
  // With separate audio renditions a single variant's playlist may hold the picture alone, so the
  // master playlist is kept.
  if (kalite <= 0 || !metin.contains(QLatin1String("#EXT-X-STREAM-INF")) || ayriSes.match(metin).hasMatch())
    return url;
  QList<Varyant> v = varyantlar(metin, url);
  if (v.isEmpty())
    return url;
  QList<Varyant> sigan;
  for (const Varyant &x : v)
    if (x.yuk >= 1 && x.yuk <= kalite)
      sigan << x;
  // Among the variants that fit, bandwidth decides, not height; ties keep playlist order. For a
  // cap of 720, 1080 lines are left out and 720 lines at 3 Mbit/s beat 480 at 1. A variant without
  // RESOLUTION never fits.
  if (!sigan.isEmpty()) {
    std::stable_sort(sigan.begin(), sigan.end(), [](const Varyant &a, const Varyant &b) { return a.bant > b.bant; });
    return sigan.first().url;
  }
  std::stable_sort(v.begin(), v.end(), [](const Varyant &a, const Varyant &b) { return a.bant < b.bant; });
  return v.first().url;
}

QCoro::Task<QString> varyantSec(QString url, Basliklar basliklar, int kalite) {
  if (kalite <= 0)
    co_return url;
  QNetworkAccessManager ag;
  Yanit y(ag.get(akisIstegi(url, basliklar)));
  QByteArray govde;
  while (true) {
    if (!co_await biraz(y.get()))
      co_return url;
    // The status is missing until the headers arrive, hence the validity check before the
    // comparison.
    if (y->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        y->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
      co_return url;
    govde += y->readAll();
    if (govde.size() > kListeSiniri)
      co_return url;
    if (y->isFinished())
      break;
  }
  if (y->error() != QNetworkReply::NoError)
    co_return url;
  // Stateless makes a character cut off at the end of the body an error too, instead of holding it
  // for a next chunk.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString metin = utf8.decode(govde);
  if (utf8.hasError())
    co_return url;
  co_return varyantSecMetinden(metin, url, kalite);
}

QString sureYazi(std::chrono::milliseconds sure) {
  // 3909000 ms is 3909 s: 1 hour, 65 % 60 = 5 minutes and 9 seconds. Fractions are dropped and a
  // negative duration gives "0:00:00".
  const qint64 s = std::max<qint64>(0, sure.count() / 1000);
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString akisProtocolInfo(const QString &mime, bool sarilabilir) {
  return "http-get:*:" + mime + ":DLNA.ORG_OP=" + (sarilabilir ? "10" : "00") +
         ";DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000";
}

QString dlnaAkisZarfi(const QString &url, const QString &baslik, const QString &mime, bool sarilabilir,
                      std::optional<std::chrono::milliseconds> sure) {
  using yayin_gorselleri::xmlKacis;
  QString res = "<res protocolInfo=\"" + akisProtocolInfo(mime, sarilabilir) + "\"";
  if (sarilabilir && sure)
    res += " duration=\"" + sureYazi(*sure) + "\"";
  // Escaped because an "&" in the address's query would break the XML of the element.
  res += ">" + xmlKacis(url) + "</res>";
  return yayin_gorselleri::dlnaYuklemeZarfi(
      url, yayin_gorselleri::dlnaDidl(xmlKacis(telvora::DlnaSoapBuilder::xmlText(baslik)),
                                      QStringLiteral("object.item.videoItem"), res));
}

} // namespace kavilo::yayin_akis
