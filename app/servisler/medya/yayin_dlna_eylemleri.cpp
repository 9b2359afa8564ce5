/*
 * Drives a DLNA TV by SOAP actions: shows a photo, reads and sets the volume, stops playback,
 * plays a short closing clip, and finds a TV from a typed address. Control addresses come from the
 * device's metadata, and playback commands mostly go through avTransport. Many steps tolerate a
 * failing TV, so an exception often means "go on" and only selected failures reach the caller. The
 * clip's path runs from tvVideoKlasoru through kapatmaKlibi to bekleResminiKapat, with an empty
 * string standing for failure along the way. The client is taken by reference and must outlive
 * each coroutine.
 */
#include "servisler/medya/yayin_dlna_eylemleri.h"

#include "servisler/medya/yayin_gorselleri.h"

#include "telvora/cast_exception.h"
#include "telvora/clock.h"
#include "telvora/dlna_discovery.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>

namespace kavilo::yayin_dlna {

using telvora::DlnaSoapBuilder;

namespace {

// An empty entry counts as a missing one, so callers have a single case to check.
std::optional<QString> dlnaMetaAdresi(const telvora::CastDevice &c, const char *anahtar) {
  const auto v = c.metadata().value(QString::fromLatin1(anahtar));
  if (v && !v->isEmpty())
    return v;
  return std::nullopt;
}

} // namespace

// Throws StateError when the device has no AVTransport address; failures of the action itself pass
// through to the caller.
QCoro::Task<QString> avTransport(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, QString eylem,
                                 QString zarf) {
  const auto url = dlnaMetaAdresi(cihaz, "avTransportControlUrl");
  if (!url)
    throw telvora::StateError(QStringLiteral("AVTransport yok"));
  co_return co_await istemci.sendAction(*url, telvora::dlna::avTransportService, eylem, zarf);
}

QCoro::Task<void> fotoYukle(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, QString url,
                            bool onceDurdur) {
  const QString zarf = yayin_gorselleri::dlnaFotoZarfi(url);
  if (onceDurdur) {
    // A renderer that played (or paused) a video takes the picture's URI and Play, then
    // goes on with the video's pipeline and never fetches the picture: stopped first.
    try {
      co_await avTransport(istemci, cihaz, QStringLiteral("Stop"), DlnaSoapBuilder::buildStop());
    } catch (const std::exception &) {
    }
  }
  // The failure is only noted in the handler, because C++ does not allow co_await inside a catch
  // block.
  bool reddedildi = false;
  try {
    co_await avTransport(istemci, cihaz, QStringLiteral("SetAVTransportURI"), zarf);
  } catch (const std::exception &) {
    reddedildi = true;
  }
  if (reddedildi) {
    try {
      co_await avTransport(istemci, cihaz, QStringLiteral("Stop"), DlnaSoapBuilder::buildStop());
    } catch (const std::exception &) {
    }
    // The second and last attempt, after a Stop; its failure is the one that reaches the caller.
    co_await avTransport(istemci, cihaz, QStringLiteral("SetAVTransportURI"), zarf);
  }
  // A failed Play is ignored: once the TV has taken the picture's address, the call counts as
  // done.
  try {
    co_await avTransport(istemci, cihaz, QStringLiteral("Play"), DlnaSoapBuilder::buildPlay());
  } catch (const std::exception &) {
  }
}

QCoro::Task<std::optional<double>> sesOku(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz) {
  const auto url = dlnaMetaAdresi(cihaz, "renderingControlUrl");
  if (!url)
    co_return std::nullopt;
  try {
    const QString cevap = co_await istemci.sendAction(*url, telvora::dlna::renderingControlService,
                                                      QStringLiteral("GetVolume"), DlnaSoapBuilder::buildGetVolume());
    // The TV's 0 to 100 becomes 0 to 1, so 35 gives 0.35 and an out-of-range 150 gives 1. A failed
    // query gives no value, which differs from a volume of 0.
    co_return std::clamp(telvora::DlnaSoapParser::parseVolume(cevap) / 100.0, 0.0, 1.0);
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
}

QCoro::Task<bool> sesGonder(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, double seviye) {
  const auto url = dlnaMetaAdresi(cihaz, "renderingControlUrl");
  // NaN would pass through the clamp and has no meaningful rounding, so it is turned away here.
  // False means that nothing was sent; a failing action throws instead.
  if (!url || !std::isfinite(seviye))
    co_return false;
  // 0.426 is sent as 43.
  const int deger = int(std::lround(std::clamp(seviye, 0.0, 1.0) * 100));
  co_await istemci.sendAction(*url, telvora::dlna::renderingControlService, QStringLiteral("SetVolume"),
                              DlnaSoapBuilder::buildSetVolume(deger));
  co_return true;
}

QCoro::Task<void> tvdeDurdur(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, Beklemeler b) {
  const auto url = dlnaMetaAdresi(cihaz, "avTransportControlUrl");
  // Up to four rounds of Stop, pause and state query. A failed Stop is not fatal, since the query
  // after it decides, and a failed query simply uses up its round.
  for (int deneme = 0; deneme < 4; ++deneme) {
    if (url) {
      try {
        co_await istemci.sendAction(*url, telvora::dlna::avTransportService, QStringLiteral("Stop"),
                                    DlnaSoapBuilder::buildStop());
      } catch (const std::exception &) {
      }
    }
    co_await QCoro::sleepFor(b.durdurmaArasi);
    if (!url)
      continue;
    QString cevap;
    try {
      cevap = co_await istemci.sendAction(*url, telvora::dlna::avTransportService, QStringLiteral("GetTransportInfo"),
                                          DlnaSoapBuilder::buildGetTransportInfo());
    } catch (const std::exception &) {
      continue;
    }
    if (cevap.contains(QLatin1String("NO_MEDIA_PRESENT")))
      break;
    // NO_MEDIA_PRESENT ends the loop at once, but STOPPED counts only from the second round on, so
    // at least two Stops have been tried by then.
    if (cevap.contains(QLatin1String("STOPPED")) && deneme > 0)
      break;
  }
  const QString bos = DlnaSoapBuilder::wrapSoap(
      telvora::dlna::avTransportService, QStringLiteral("SetAVTransportURI"),
      QStringLiteral("<InstanceID>0</InstanceID><CurrentURI></CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"));
  // Sent however the loop ended, even after four rounds without confirmation; failures here are
  // ignored too.
  try {
    co_await avTransport(istemci, cihaz, QStringLiteral("SetAVTransportURI"), bos);
  } catch (const std::exception &) {
  }
  try {
    co_await avTransport(istemci, cihaz, QStringLiteral("Stop"), DlnaSoapBuilder::buildStop());
  } catch (const std::exception &) {
  }
}

QString tvVideoKlasoru(const QString &taban) {
  const QString kok = taban.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : taban;
  if (kok.isEmpty() || !QDir().mkpath(kok))
    return {};
  const QString yol = kok + QStringLiteral("/tv_video");
  // The result of mkdir is not checked, because the folder may exist already; the lstat below
  // settles both cases.
  const QByteArray y = QFile::encodeName(yol);
  ::mkdir(y.constData(), 0700);
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place is rejected, as is a
  // folder of another user.
  if (::lstat(y.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return {};
  // An existing folder may be open to others: 0755 & 0077 leaves 0055, so it is narrowed to 0700,
  // and the call fails if that is impossible.
  if ((st.st_mode & 0077) != 0 && ::chmod(y.constData(), 0700) != 0)
    return {};
  return yol;
}

QString kapatmaKlibi(const QString &klasor) {
  if (klasor.isEmpty())
    return {};
  const QString yol = klasor + QStringLiteral("/kapat.mp4");
  struct stat st {};
  const QByteArray y = QFile::encodeName(yol);
  // A regular file of at least 1024 bytes is reused without comparing its content; a smaller one
  // is taken as incomplete and written again.
  if (::lstat(y.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1024)
    return yol;
  QFile kaynak(QStringLiteral(":/assets/tv/kapat.mp4"));
  if (!kaynak.open(QIODevice::ReadOnly))
    return {};
  const QByteArray veri = kaynak.readAll();
  // A link or anything but a file in its place goes first; the new file arrives whole.
  if (::lstat(y.constData(), &st) == 0 && !S_ISREG(st.st_mode))
    ::unlink(y.constData());
  // QSaveFile writes to a temporary file and renames it in commit(), so an early return leaves no
  // half-written clip under the final name.
  QSaveFile f(yol);
  if (!f.open(QIODevice::WriteOnly) || f.write(veri) != veri.size())
    return {};
  // Set before commit(), so the clip appears under its name with these rights already in place.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!f.commit())
    return {};
  return yol;
}

QCoro::Task<void> bekleResminiKapat(telvora::DlnaHttpClient &istemci, telvora::CastDevice cihaz, QString klip,
                                    telvora::DlnaSession::Options oturumSecenekleri, Beklemeler b) {
  // Declared outside the try block so that the session is disposed of on the failure path as well.
  std::unique_ptr<telvora::DlnaSession> oturum;
  try {
    // Thrown to reach the common log line below, before anything is sent to the TV.
    if (klip.isEmpty())
      throw std::runtime_error("the clip could not be written");
    try {
      co_await avTransport(istemci, cihaz, QStringLiteral("Stop"), DlnaSoapBuilder::buildStop());
    } catch (const std::exception &) {
    }
    co_await QCoro::sleepFor(b.klipOncesi);
    oturum = telvora::DlnaSession::fromDevice(cihaz, oturumSecenekleri);
    co_await oturum->connect();
    const telvora::CastMedia m{
        klip, telvora::CastMediaType::mp4, true, {}, QStringLiteral("KAVILO"), std::chrono::milliseconds(1000), {}};
    // Only a ProtocolException earns a second attempt, after a Stop and a pause. Other errors, and
    // a second refusal, end in the outer handlers, which log and do not rethrow.
    bool reddedildi = false;
    try {
      co_await oturum->loadMedia(m);
    } catch (const telvora::ProtocolException &e) {
      qDebug().noquote() << "YayinServisi: kapatma videosu reddedildi (" + e.toString() + ") — yeniden";
      reddedildi = true;
    }
    if (reddedildi) {
      try {
        co_await avTransport(istemci, cihaz, QStringLiteral("Stop"), DlnaSoapBuilder::buildStop());
      } catch (const std::exception &) {
      }
      co_await QCoro::sleepFor(b.klipYenidenOncesi);
      co_await oturum->loadMedia(m);
    }
    // The session stays open while the clip plays; disposing of it right after loading would cut
    // this time short.
    co_await QCoro::sleepFor(b.klipSuresi);
  } catch (const telvora::CastException &e) {
    qDebug().noquote() << "YayinServisi: bekleme resmi kapatılamadı: " + e.toString();
  } catch (const std::exception &e) {
    qDebug().noquote() << "YayinServisi: bekleme resmi kapatılamadı: " + QString::fromUtf8(e.what());
  }
  if (oturum)
    oturum->dispose();
}

QStringList adresAdaylari(const QString &metin) {
  const QString t = metin.trimmed();
  if (t.isEmpty())
    return {};
  // A full address is the only candidate and is not altered.
  if (t.contains('/') && t.startsWith(QLatin1String("http")))
    return {t};
  static const QRegularExpression onEk(QStringLiteral("^https?://"));
  QString konak = t;
  konak.remove(onEk);
  // "tv/" becomes "tv", then "tv:49152", and is tried with four description paths. A slash left
  // inside, as in "tv/x", gives no candidates.
  while (konak.endsWith('/'))
    konak.chop(1);
  if (konak.isEmpty() || konak.contains('/'))
    return {};
  if (!konak.contains(':'))
    konak += QStringLiteral(":49152");
  QStringList out;
  for (const char *yol : {"desc.xml", "description.xml", "rootDesc.xml", "dmr/DeviceDescription.xml"})
    out << "http://" + konak + "/" + QString::fromLatin1(yol);
  return out;
}

QCoro::Task<std::optional<telvora::CastDevice>> adresleBul(QString metin) {
  const QStringList adaylar = adresAdaylari(metin);
  if (adaylar.isEmpty())
    co_return std::nullopt;
  QNetworkAccessManager ag;
  for (const QString &aday : adaylar) {
    const QUrl url(aday);
    // Only plain http is fetched, so a typed https address finds nothing.
    if (!url.isValid() || url.scheme() != QLatin1String("http"))
      continue;
    try {
      const QString xml = co_await telvora::DlnaDiscoveryProvider::boundedFetch(ag, url, telvora::Clock::current());
      const auto tanim = telvora::DlnaDeviceDescription::parse(xml, aday);
      // A description without AVTransport cannot be played to, so the search goes on. The first
      // usable candidate wins, and a failed fetch or parse just moves on to the next.
      if (!tanim.avTransportControlUrl)
        continue;
      co_return tanim.toCastDevice();
    } catch (const std::exception &) {
    }
  }
  co_return std::nullopt;
}

} // namespace kavilo::yayin_dlna
