// The links' service: the address rules (kinds, the address gate, private hosts,
// credentials, display forms, badges), the internet check, adding a link or a folder, and
// the private folders. Playlists, the browser storage and the links' files have files of
// their own (baglanti_listeleri, baglanti_sekmeleri, baglanti_dosyalari).
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/baglanti_servisi_ic.h"

#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/uygulama_klasorleri.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#ifndef KAVILO_INTERNET_ADI_VARSAYILAN
// A build may define another name; at run time the environment variable read in internetAdi goes
// before both.
#define KAVILO_INTERNET_ADI_VARSAYILAN "deb.debian.org"
#endif

namespace kavilo {

namespace {

using baglanti_ic::kOkumaParcasi;
using baglanti_ic::uuidYap;

// Written in lower case because guvenliAdresMi lowers the scheme before looking it up. A scheme
// added here can be stored at once, but adresCikar has its own pattern and canliSemaMi its own
// prefixes.
const QStringList kIzinliSemalar = {QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
                                    QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
                                    QStringLiteral("mms"),   QStringLiteral("mmsh")};
// The endings keep their dot and are in lower case, as turBul compares them with a lowered path.
const QStringList kVideoSonlari = {QStringLiteral(".mp4"), QStringLiteral(".mkv"), QStringLiteral(".webm"),
                                   QStringLiteral(".mov"), QStringLiteral(".avi"), QStringLiteral(".ts"),
                                   QStringLiteral(".m4v"), QStringLiteral(".flv")};
const QStringList kSesSonlari = {QStringLiteral(".mp3"), QStringLiteral(".aac"),  QStringLiteral(".m4a"),
                                 QStringLiteral(".ogg"), QStringLiteral(".opus"), QStringLiteral(".flac"),
                                 QStringLiteral(".wav"), QStringLiteral(".pls"),  QStringLiteral(".m3u")};

// Strict mode gives an invalid QUrl for malformed text instead of repairing it as the tolerant
// mode does, so the callers must expect an invalid result.
QUrl ayristir(const QString &adres) { return QUrl(adres, QUrl::StrictMode); }

bool canliSemaMi(const QString &sema) {
  // Prefixes also cover rtsps, rtmps and mmsh. The scheme must already be in lower case.
  return sema.startsWith(u"rtsp") || sema.startsWith(u"rtmp") || sema.startsWith(u"mms");
}

bool sonuBiriMi(const QString &metin, const QStringList &sonlar) {
  for (const auto &s : sonlar)
    if (metin.endsWith(s))
      return true;
  return false;
}

// The ending after the last "." when it has 1 to 5 characters, in upper case.
std::optional<QString> kisaUzanti(const QString &yol) {
  const qsizetype nokta = yol.lastIndexOf(u'.');
  if (nokta < 0)
    return std::nullopt;
  const QString son = yol.mid(nokta + 1);
  // "film.mkv" gives "MKV", while "film.backup" (6 characters) and a name ending in a dot give
  // nothing, so a badge stays short.
  if (son.isEmpty() || son.size() > 5)
    return std::nullopt;
  return son.toUpper();
}

bool ozelIpv4(quint32 a) {
  const quint32 b1 = a >> 24, b2 = (a >> 16) & 0xff;
  return b1 == 0 || b1 == 10 || b1 == 127 || (b1 == 169 && b2 == 254) || (b1 == 172 && b2 >= 16 && b2 <= 31) ||
         (b1 == 192 && b2 == 168);
}

// True when `yol` is a real folder (not a link) of this user with rights 0700.
bool kendiKlasorumuz(const QString &yol) {
  struct stat s {};
  // lstat looks at the entry itself, so a symbolic link fails the folder test even when it points
  // to a folder. The owner is checked before the rights are touched.
  if (::lstat(QFile::encodeName(yol).constData(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::getuid())
    return false;
  // Other rights, such as 0755, are corrected to 0700 here; the folder is refused only when that
  // fails.
  if ((s.st_mode & 0777) != 0700 && ::chmod(QFile::encodeName(yol).constData(), 0700) != 0)
    return false;
  return true;
}

} // namespace

// ---- Address rules ----

QString BaglantiServisi::turBul(const QString &adres) {
  const QUrl u = ayristir(adres);
  const QString sema = u.isValid() ? u.scheme().toLower() : QString();
  // The scheme decides before the ending, so an rtsp address ending in ".mp4" is still `canli`.
  if (canliSemaMi(sema))
    return QStringLiteral("canli");
  // Only the path is compared, so "/film.MP4?t=5" counts as `video` despite its query. Text that
  // does not parse is compared whole.
  const QString yol = (u.isValid() ? u.path() : adres).toLower();
  if (yol.endsWith(u".m3u8") || yol.endsWith(u".mpd"))
    return QStringLiteral("canli");
  if (sonuBiriMi(yol, kVideoSonlari))
    return QStringLiteral("video");
  if (sonuBiriMi(yol, kSesSonlari))
    return QStringLiteral("ses");
  return QStringLiteral("sayfa");
}

bool BaglantiServisi::guvenliAdresMi(const QString &adres) {
  // The length is bounded first, so the scan and the parse below work on at most 2048 characters.
  if (adres.isEmpty() || adres.size() > kAdresSiniri)
    return false;
  // Done on the raw text, before the parser sees it. isSpace also catches Unicode blanks such as
  // U+00A0.
  for (const QChar c : adres)
    if (c.unicode() < 0x20 || c.isSpace())
      return false;
  const QUrl u = ayristir(adres);
  if (!u.isValid() || u.host().isEmpty())
    return false;
  return kIzinliSemalar.contains(u.scheme().toLower());
}

bool BaglantiServisi::ozelAgMi(const QString &adres) {
  const QUrl u = ayristir(adres);
  const QString host = u.isValid() ? u.host().toLower() : QString();
  // An address that does not parse or has no host also answers false, so false alone does not mean
  // the address can be used; that is guvenliAdresMi's question.
  if (host.isEmpty())
    return false;
  if (host == u"localhost" || host.endsWith(u".local") || host.endsWith(u".internal"))
    return true;
  // Parses a literal IP address only. Any other host name gives a null address and answers false;
  // no name is looked up, so the call does not wait for the network.
  const QHostAddress ip(host);
  if (ip.isNull())
    return false;
  bool v4 = false;
  const quint32 a = ip.toIPv4Address(&v4); // an IPv4-mapped IPv6 address counts as its IPv4
  if (v4)
    return ozelIpv4(a);
  return ip.isLoopback() || ip.isLinkLocal() || ip.isUniqueLocalUnicast();
}

bool BaglantiServisi::tvDesteklerMi(const QString &adres) {
  const QString sema = ayristir(adres).scheme().toLower();
  return sema == u"http" || sema == u"https";
}

QString BaglantiServisi::gorunenAdres(const QString &adres) {
  const QUrl u = ayristir(adres);
  if (!u.isValid() || u.host().isEmpty())
    return adres;
  // The port, the query and any user name are left out, and escapes are decoded for reading:
  // "/a%20b?x=1" shows as "/a b". The result is for display and cannot be parsed back into the
  // address.
  const QString yol = u.path(QUrl::PrettyDecoded);
  return u.host() + (yol == u"/" ? QString() : yol);
}

QString BaglantiServisi::gorunenBaslik(const Baglanti &baglanti) {
  const QString b = baglanti.baslik.trimmed();
  return b.isEmpty() ? gorunenAdres(baglanti.adres) : b;
}

bool BaglantiServisi::kimlikBilgisiVarMi(const QString &adres) {
  const QUrl u = ayristir(adres);
  return u.isValid() && !u.userInfo().isEmpty();
}

QString BaglantiServisi::adresKarmasi(const QString &adres) {
  quint64 h = 0xcbf29ce484222325ULL;
  for (const char c : adres.toUtf8()) {
    // The cast to quint8 matters where char is signed: a byte of 0x80 or more, as in any non-ASCII
    // letter, would otherwise be sign-extended and change the upper bits. The multiplication wraps
    // modulo 2^64, as FNV needs.
    h ^= quint64(quint8(c));
    h *= 0x100000001b3ULL;
  }
  // Without the top bit the key also fits a signed 64-bit integer.
  return QString::number(h & 0x7fffffffffffffffULL);
}

QString BaglantiServisi::kimliksiz(const QString &adres) {
  QUrl u = ayristir(adres);
  // With nothing to remove, the text goes back as it came; a trip through QUrl could change its
  // escapes.
  if (!u.isValid() || u.userInfo().isEmpty())
    return adres;
  u.setUserInfo({});
  return u.toString();
}

std::optional<QString> BaglantiServisi::adresCikar(const QString &metin) {
  // Compiled once and kept. The match runs up to a blank, a quotation mark or an angle bracket, so
  // an address inside HTML or quoted text ends where it should.
  static const QRegularExpression kalip(QStringLiteral("(?:https?|rtsps?|rtmps?|mms|mmsh)://[^\\s<>\"]+"),
                                        QRegularExpression::CaseInsensitiveOption);
  const auto m = kalip.match(metin.trimmed());
  if (!m.hasMatch())
    return std::nullopt;
  QString a = m.captured(0);
  // Repeats until another character is last: an address followed by ")." loses the full stop, then
  // the bracket.
  while (!a.isEmpty() && QStringView(u".,;)!?").contains(a.back()))
    a.chop(1);
  return a;
}

std::optional<QString> BaglantiServisi::uzantiEtiketi(const Baglanti &baglanti) {
  if (baglanti.tur == u"sayfa")
    return std::nullopt;
  if (baglanti.tur == u"liste") {
    const QUrl k = ayristir(baglanti.kaynak);
    const QString yol = !baglanti.kaynak.isEmpty() && k.isValid() ? k.path().toLower() : QString();
    // The badge of a playlist comes from where it was downloaded, "PLS" for a ".pls" source; a
    // folder made by hand has no `kaynak` and shows "M3U".
    return kisaUzanti(yol).value_or(QStringLiteral("M3U"));
  }
  const QUrl u = ayristir(baglanti.adres);
  const QString sema = u.scheme().toLower();
  // A streaming address is labelled by its scheme, for example "RTSP", whatever its path ends in.
  if (canliSemaMi(sema))
    return sema.toUpper();
  return kisaUzanti(u.path().toLower());
}

bool BaglantiServisi::listeDosyasiMi(const QString &yol) {
  const QString k = yol.toLower();
  // ".m3u8" at an http address is usually an HLS stream to play, so it counts as a playlist file
  // only when the text does not begin with "http".
  return k.endsWith(u".m3u") || k.endsWith(u".pls") || k.endsWith(u".xspf") ||
         (k.endsWith(u".m3u8") && !k.startsWith(u"http"));
}

QString BaglantiServisi::internetAdi() {
  const QString ortam = qEnvironmentVariable("KAVILO_INTERNET_ADI");
  // A variable that is set but empty counts as not set.
  return ortam.isEmpty() ? QStringLiteral(KAVILO_INTERNET_ADI_VARSAYILAN) : ortam;
}

QCoro::Task<bool> BaglantiServisi::internetVar() {
  // Everything the two callbacks touch lives in this one state. The lookup's answer and the
  // timeout end the same wait, whichever comes first, and both need the thread's event loop to be
  // running.
  struct Sorgu {
    QObject baglam;
    QTimer sure;
    bool var = false;
    std::shared_ptr<TekSeferlikBitis> bitis = std::make_shared<TekSeferlikBitis>();
  };
  auto s = std::make_shared<Sorgu>();
  // The callbacks take a plain pointer because the timer's connection is stored in the state
  // itself: a shared pointer captured there would make the state own itself.
  Sorgu *p = s.get(); // the context and the timer live in it: their calls never outlive it
  const int id = QHostInfo::lookupHost(internetAdi(), &s->baglam, [p](const QHostInfo &h) {
    p->var = h.error() == QHostInfo::NoError && !h.addresses().isEmpty();
    p->bitis->tamamla();
  });
  s->sure.setSingleShot(true);
  // On a timeout `var` is still false, so a slow lookup reads as no internet.
  QObject::connect(&s->sure, &QTimer::timeout, &s->baglam, [p, id] {
    QHostInfo::abortHostLookup(id);
    p->bitis->tamamla();
  });
  s->sure.start(3000);
  const auto bitis = s->bitis;
  co_await bitis->bekle();
  // After an answer in time the timer is still running; it is stopped and disconnected so that it
  // cannot end the wait a second time.
  s->sure.stop();
  QObject::disconnect(&s->sure, nullptr, nullptr, nullptr);
  const bool var = s->var;
  // The lookup's answer may still arrive: it finds the context gone with the state.
  QHostInfo::abortHostLookup(id);
  co_return var;
}

// ---- Links and folders ----

QCoro::Task<std::optional<Baglanti>> BaglantiServisi::ekle(Veritabani &db, QString adres, BaglantiEkleSecenekleri s) {
  if (!guvenliAdresMi(adres)) {
    // The address itself stays out of the log, as it may carry a user name and a password.
    qWarning().noquote() << "BaglantiServisi.ekle: adres kabul edilmedi, kaydedilmedi";
    co_return std::nullopt;
  }
  BaglantiSorgulari::BaglantiEkleSecenekleri v;
  v.kaynak = s.kaynak;
  v.yinele = s.yinele;
  // A kind given by the caller wins; otherwise it follows from the address.
  const QString tur = s.tur.value_or(turBul(adres));
  auto gorev = db.baglantilar().baglantiEkle(adres, s.baslik, tur, uuidYap(), v);
  co_return co_await std::move(gorev);
}

QCoro::Task<Baglanti> BaglantiServisi::klasorOlustur(Veritabani &db, QString ad) {
  const QString isim = ad.trimmed().isEmpty() ? QStringLiteral("KAVILO") : ad.trimmed();
  BaglantiSorgulari::BaglantiEkleSecenekleri v;
  // Goes to the database directly because ekle would refuse this address: "liste:" is not an
  // allowed scheme and the text has no host. The uuid in it keeps folders of the same name apart,
  // and the record gets a second uuid of its own.
  v.yinele = true;
  auto gorev =
      db.baglantilar().baglantiEkle(QStringLiteral("liste:") + uuidYap(), isim, QStringLiteral("liste"), uuidYap(), v);
  co_return co_await std::move(gorev);
}

// ---- Private folders ----

std::optional<QString> BaglantiServisi::indirmeKlasoru() {
  const QString onbellek = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  // Without this test an empty location would make the path "/kavilo", at the root of the file
  // system.
  if (onbellek.isEmpty())
    return std::nullopt;
  const QString kok = onbellek + QStringLiteral("/kavilo");
  const QString yol = kok + QStringLiteral("/baglanti_indirme");
  // Creation comes first, since the check fails on a folder that does not exist. The parent is
  // checked as well, because another owner of it could replace the folder inside.
  if (!klasorler::olustur(yol, true) || !kendiKlasorumuz(kok) || !kendiKlasorumuz(yol))
    return std::nullopt;
  return yol;
}

} // namespace kavilo
