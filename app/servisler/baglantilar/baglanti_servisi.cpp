#include "servisler/baglantilar/baglanti_servisi.h"

#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#ifndef KAVILO_INTERNET_ADI_VARSAYILAN
#define KAVILO_INTERNET_ADI_VARSAYILAN "deb.debian.org"
#endif

namespace kavilo {

namespace {

const QStringList kIzinliSemalar = {QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
                                    QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
                                    QStringLiteral("mms"),   QStringLiteral("mmsh")};
const QStringList kVideoSonlari = {QStringLiteral(".mp4"), QStringLiteral(".mkv"), QStringLiteral(".webm"),
                                   QStringLiteral(".mov"), QStringLiteral(".avi"), QStringLiteral(".ts"),
                                   QStringLiteral(".m4v"), QStringLiteral(".flv")};
const QStringList kSesSonlari = {QStringLiteral(".mp3"), QStringLiteral(".aac"),  QStringLiteral(".m4a"),
                                 QStringLiteral(".ogg"), QStringLiteral(".opus"), QStringLiteral(".flac"),
                                 QStringLiteral(".wav"), QStringLiteral(".pls"),  QStringLiteral(".m3u")};
const QString kHlsIsareti = QStringLiteral("#EXT-X-");
constexpr qint64 kOkumaParcasi = 64 * 1024;

QUrl ayristir(const QString &adres) { return QUrl(adres, QUrl::StrictMode); }

QString uuidYap() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool canliSemaMi(const QString &sema) {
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
  if (son.isEmpty() || son.size() > 5)
    return std::nullopt;
  return son.toUpper();
}

bool ozelIpv4(quint32 a) {
  const quint32 b1 = a >> 24, b2 = (a >> 16) & 0xff;
  return b1 == 0 || b1 == 10 || b1 == 127 || (b1 == 169 && b2 == 254) || (b1 == 172 && b2 >= 16 && b2 <= 31) ||
         (b1 == 192 && b2 == 168);
}

// The five predefined XML entities decoded in one left-to-right pass; numeric
// references stay as written.
QString varliklariCoz(const QString &metin) {
  if (!metin.contains(u'&'))
    return metin;
  static const QRegularExpression varlik(QStringLiteral("&(amp|lt|gt|quot|apos);"));
  QString sonuc;
  qsizetype son = 0;
  for (auto it = varlik.globalMatch(metin); it.hasNext();) {
    const auto m = it.next();
    sonuc += QStringView(metin).mid(son, m.capturedStart() - son);
    const QStringView ad = m.capturedView(1);
    sonuc += ad == u"amp" ? u'&' : ad == u"lt" ? u'<' : ad == u"gt" ? u'>' : ad == u"quot" ? u'"' : u'\'';
    son = m.capturedEnd();
  }
  sonuc += QStringView(metin).mid(son);
  return sonuc;
}

// A logo is kept only as an http(s) address of at most 1024 characters that passes the
// address gate.
QString logoSuz(const QString &logo) {
  const QString l = logo.trimmed();
  if (l.isEmpty() || l.size() > BaglantiServisi::kLogoSiniri || !BaglantiServisi::guvenliAdresMi(l) ||
      !BaglantiServisi::tvDesteklerMi(l))
    return {};
  return l;
}

// Collects entries under the bounds every format shares.
struct Toplayici {
  std::vector<ListeGirdisi> girdiler;
  void ekle(const QString &adres, const QString &baslik, const QString &logo) {
    if (girdiler.size() >= BaglantiServisi::kGirdiSiniri)
      return;
    const QString a = adres.trimmed();
    if (!BaglantiServisi::guvenliAdresMi(a))
      return;
    girdiler.push_back({a, baslik.trimmed(), logoSuz(logo)});
  }
  bool dolu() const { return girdiler.size() >= BaglantiServisi::kGirdiSiniri; }
};

std::optional<QString> xspfAyristir(const QString &metin, Toplayici &t) {
  static const QRegularExpression baslik(QStringLiteral("<title>([^<]*)</title>"));
  static const QRegularExpression parca(QStringLiteral("<track>(.*?)</track>"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression konum(QStringLiteral("<location>([^<]*)</location>"));
  std::optional<QString> ad;
  if (const auto m = baslik.match(metin); m.hasMatch())
    ad = varliklariCoz(m.captured(1));
  for (auto it = parca.globalMatch(metin); it.hasNext() && !t.dolu();) {
    const QString ic = it.next().captured(1);
    const auto k = konum.match(ic);
    if (!k.hasMatch())
      continue;
    const auto b = baslik.match(ic);
    t.ekle(varliklariCoz(k.captured(1)), b.hasMatch() ? varliklariCoz(b.captured(1)) : QString(), {});
  }
  return ad;
}

void plsAyristir(const QString &metin, Toplayici &t) {
  static const QRegularExpression satirSonu(QStringLiteral("\r?\n"));
  static const QRegularExpression satirKalibi(QStringLiteral("^\\s*(File|Title)(\\d+)\\s*=\\s*(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
  std::map<quint64, QString> dosyalar;
  std::map<quint64, QString> basliklar;
  for (const QStringView satir : QStringView(metin).split(satirSonu)) {
    const auto m = satirKalibi.match(satir);
    if (!m.hasMatch())
      continue;
    bool tamam = false;
    const quint64 n = m.capturedView(2).toULongLong(&tamam);
    if (!tamam) // a number past 64 bits names no entry
      continue;
    auto &hedef = m.capturedView(1).compare(u"file", Qt::CaseInsensitive) == 0 ? dosyalar : basliklar;
    hedef[n] = m.captured(3);
  }
  for (const auto &[n, dosya] : dosyalar) {
    const auto b = basliklar.find(n);
    t.ekle(dosya, b == basliklar.end() ? QString() : b->second, {});
  }
}

// The value between the double quotes after `ad` (such as "tvg-logo="), or "".
QString ozellik(QStringView satir, QStringView ad) {
  const qsizetype i = satir.indexOf(ad);
  if (i < 0)
    return {};
  const qsizetype bas = i + ad.size();
  if (bas >= satir.size() || satir[bas] != u'"')
    return {};
  const qsizetype son = satir.indexOf(u'"', bas + 1);
  if (son < 0)
    return {};
  return satir.mid(bas + 1, son - bas - 1).toString();
}

std::optional<QString> m3uAyristir(const QString &metin, Toplayici &t) {
  static const QRegularExpression satirSonu(QStringLiteral("\r?\n"));
  std::optional<QString> ad;
  QString baslik, logo;
  for (const QStringView ham : QStringView(metin).split(satirSonu)) {
    const QStringView satir = ham.trimmed();
    if (satir.isEmpty())
      continue;
    if (satir.startsWith(u"#PLAYLIST:")) {
      ad = satir.mid(10).trimmed().toString();
    } else if (satir.startsWith(u"#EXTINF")) {
      const qsizetype virgul = satir.indexOf(u',');
      baslik = virgul >= 0 ? satir.mid(virgul + 1).trimmed().toString() : QString();
      if (baslik.isEmpty())
        baslik = ozellik(satir, u"tvg-name=");
      logo = ozellik(satir, u"tvg-logo=");
    } else if (!satir.startsWith(u'#')) {
      t.ekle(satir.toString(), baslik, logo);
      baslik.clear();
      logo.clear();
      if (t.dolu())
        break;
    }
  }
  return ad;
}

std::vector<BaglantiSorgulari::KanalSatiri> kanalSatirlari(const std::vector<ListeGirdisi> &girdiler) {
  std::vector<BaglantiSorgulari::KanalSatiri> s;
  s.reserve(girdiler.size());
  for (const auto &g : girdiler) {
    if (!BaglantiServisi::guvenliAdresMi(g.adres))
      continue;
    QString tur = BaglantiServisi::turBul(g.adres);
    if (tur == u"sayfa") // a channel without a media ending is taken to be live
      tur = QStringLiteral("canli");
    s.push_back({g.adres, g.baslik, tur, uuidYap(), logoSuz(g.logo)});
  }
  return s;
}

QString ilkLogo(const std::vector<ListeGirdisi> &girdiler) {
  for (const auto &g : girdiler)
    if (QString l = logoSuz(g.logo); !l.isEmpty())
      return l;
  return {};
}

// ---- Download ----

// One playlist download: the phases of its time limits and the body so far. Completes
// `bitis` once, on the first of: the body whole, the byte limit crossed, a failure.
// Inflates a gzip or zlib body piece by piece, never more than the limit ahead.
class Acici {
public:
  Acici() { hazir_ = inflateInit2(&z_, 15 + 32) == Z_OK; } // 32: gzip or zlib header, told apart
  ~Acici() {
    if (hazir_)
      inflateEnd(&z_);
  }
  Acici(const Acici &) = delete;
  Acici &operator=(const Acici &) = delete;

  // Appends what `girdi` inflates to onto `cikti`, stopping once `cikti` passes
  // `sinir`; false on a damaged stream.
  bool besle(const QByteArray &girdi, QByteArray &cikti, qint64 sinir) {
    if (!hazir_)
      return false;
    z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(girdi.constData()));
    z_.avail_in = uInt(girdi.size());
    char parca[16384];
    while (!bitti_ && cikti.size() <= sinir && (z_.avail_in > 0 || z_.avail_out == 0)) {
      z_.next_out = reinterpret_cast<Bytef *>(parca);
      z_.avail_out = sizeof parca;
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
        return false;
      cikti.append(parca, qsizetype(sizeof parca - z_.avail_out));
      bitti_ = r == Z_STREAM_END;
      if (r == Z_BUF_ERROR && z_.avail_in == 0)
        break;
    }
    return true;
  }

private:
  z_stream z_{};
  bool hazir_ = false;
  bool bitti_ = false;
};

// One playlist download: the phases of its time limits and the body so far. Completes
// `bitis` once, on the first of: the body whole, the byte limit crossed, a failure.
// The client is asked for gzip itself, so that the inflating (and its limit) is ours.
struct Indirme {
  std::unique_ptr<QNetworkAccessManager> ag = std::make_unique<QNetworkAccessManager>();
  QPointer<QNetworkReply> yanit;
  QTimer sure;
  QByteArray govde;
  std::unique_ptr<Acici> acici;
  bool tamam = false;
  std::shared_ptr<TekSeferlikBitis> bitis = std::make_shared<TekSeferlikBitis>();

  void bitir(bool basarili) {
    if (bitis->bittiMi())
      return;
    tamam = basarili;
    sure.stop();
    if (yanit) {
      QObject::disconnect(yanit, nullptr, nullptr, nullptr);
      yanit->abort();
    }
    bitis->tamamla();
  }
  int durum() const { return yanit ? yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; }
  void hata(const char *neden) {
    // The error text names the address (credentials included): only the codes go out.
    qInfo().noquote() << QStringLiteral("BaglantiServisi.listeIndir: indirilemedi (%1, hata %2, durum %3)")
                             .arg(QString::fromUtf8(neden))
                             .arg(int(yanit ? yanit->error() : QNetworkReply::NoError))
                             .arg(durum());
    bitir(false);
  }
  // The response headers are in: a status other than 200 (redirects are followed by
  // the client) or an encoding that was not asked for ends the download.
  void basliklar() {
    const int d = durum();
    if (d >= 300 && d < 400)
      return;
    if (d != 200)
      return hata("durum");
    const QByteArray kodlama = yanit->rawHeader("Content-Encoding").trimmed().toLower();
    if (kodlama == "gzip" || kodlama == "x-gzip" || kodlama == "deflate")
      acici = std::make_unique<Acici>();
    else if (!kodlama.isEmpty() && kodlama != "identity")
      return hata("kodlama");
    sure.start(BaglantiServisi::indirmeSinirlari().aktarimMs);
  }
  // Takes what has arrived; true when the download is over.
  bool al() {
    const QByteArray parca = yanit->readAll();
    const qint64 sinir = BaglantiServisi::indirmeSinirlari().bayt;
    if (!acici)
      govde += parca;
    else if (!acici->besle(parca, govde, sinir)) {
      hata("bozuk sıkıştırma");
      return true;
    }
    if (govde.size() > sinir) {
      bitir(true);
      return true;
    }
    return false;
  }
  void oku() {
    if (durum() != 200)
      return;
    if (!al())
      sure.start(BaglantiServisi::indirmeSinirlari().aktarimMs);
  }
  void bitti() {
    if (yanit->error() != QNetworkReply::NoError || durum() != 200)
      return hata("yanıt");
    if (!al())
      bitir(true);
  }
};

// ---- Private temporary folder ----

// True when `yol` is a real folder (not a link) of this user with rights 0700.
bool kendiKlasorumuz(const QString &yol) {
  struct stat s {};
  if (::lstat(QFile::encodeName(yol).constData(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::getuid())
    return false;
  if ((s.st_mode & 0777) != 0700 && ::chmod(QFile::encodeName(yol).constData(), 0700) != 0)
    return false;
  return true;
}

} // namespace

BaglantiServisi::IndirmeSinirlari &BaglantiServisi::indirmeSinirlari() {
  static IndirmeSinirlari s;
  return s;
}

// ---- Address rules ----

QString BaglantiServisi::turBul(const QString &adres) {
  const QUrl u = ayristir(adres);
  const QString sema = u.isValid() ? u.scheme().toLower() : QString();
  if (canliSemaMi(sema))
    return QStringLiteral("canli");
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
  if (adres.isEmpty() || adres.size() > kAdresSiniri)
    return false;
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
  if (host.isEmpty())
    return false;
  if (host == u"localhost" || host.endsWith(u".local") || host.endsWith(u".internal"))
    return true;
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

QString BaglantiServisi::kimliksiz(const QString &adres) {
  QUrl u = ayristir(adres);
  if (!u.isValid() || u.userInfo().isEmpty())
    return adres;
  u.setUserInfo({});
  return u.toString();
}

std::optional<QString> BaglantiServisi::adresCikar(const QString &metin) {
  static const QRegularExpression kalip(QStringLiteral("(?:https?|rtsps?|rtmps?|mms|mmsh)://[^\\s<>\"]+"),
                                        QRegularExpression::CaseInsensitiveOption);
  const auto m = kalip.match(metin.trimmed());
  if (!m.hasMatch())
    return std::nullopt;
  QString a = m.captured(0);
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
    return kisaUzanti(yol).value_or(QStringLiteral("M3U"));
  }
  const QUrl u = ayristir(baglanti.adres);
  const QString sema = u.scheme().toLower();
  if (canliSemaMi(sema))
    return sema.toUpper();
  return kisaUzanti(u.path().toLower());
}

bool BaglantiServisi::listeDosyasiMi(const QString &yol) {
  const QString k = yol.toLower();
  return k.endsWith(u".m3u") || k.endsWith(u".pls") || k.endsWith(u".xspf") ||
         (k.endsWith(u".m3u8") && !k.startsWith(u"http"));
}

QString BaglantiServisi::internetAdi() {
  const QString ortam = qEnvironmentVariable("KAVILO_INTERNET_ADI");
  return ortam.isEmpty() ? QStringLiteral(KAVILO_INTERNET_ADI_VARSAYILAN) : ortam;
}

QCoro::Task<bool> BaglantiServisi::internetVar() {
  struct Sorgu {
    QObject baglam;
    QTimer sure;
    bool var = false;
    std::shared_ptr<TekSeferlikBitis> bitis = std::make_shared<TekSeferlikBitis>();
  };
  auto s = std::make_shared<Sorgu>();
  Sorgu *p = s.get(); // the context and the timer live in it: their calls never outlive it
  const int id = QHostInfo::lookupHost(internetAdi(), &s->baglam, [p](const QHostInfo &h) {
    p->var = h.error() == QHostInfo::NoError && !h.addresses().isEmpty();
    p->bitis->tamamla();
  });
  s->sure.setSingleShot(true);
  QObject::connect(&s->sure, &QTimer::timeout, &s->baglam, [p, id] {
    QHostInfo::abortHostLookup(id);
    p->bitis->tamamla();
  });
  s->sure.start(3000);
  const auto bitis = s->bitis;
  co_await bitis->bekle();
  s->sure.stop();
  QObject::disconnect(&s->sure, nullptr, nullptr, nullptr);
  const bool var = s->var;
  // The lookup's answer may still arrive: it finds the context gone with the state.
  QHostInfo::abortHostLookup(id);
  co_return var;
}

// ---- Links, folders and playlists ----

QCoro::Task<std::optional<Baglanti>> BaglantiServisi::ekle(Veritabani &db, QString adres, BaglantiEkleSecenekleri s) {
  if (!guvenliAdresMi(adres)) {
    qWarning().noquote() << "BaglantiServisi.ekle: adres kabul edilmedi, kaydedilmedi";
    co_return std::nullopt;
  }
  BaglantiSorgulari::BaglantiEkleSecenekleri v;
  v.kaynak = s.kaynak;
  v.yinele = s.yinele;
  const QString tur = s.tur.value_or(turBul(adres));
  auto gorev = db.baglantilar().baglantiEkle(adres, s.baslik, tur, uuidYap(), v);
  co_return co_await std::move(gorev);
}

QCoro::Task<Baglanti> BaglantiServisi::klasorOlustur(Veritabani &db, QString ad) {
  const QString isim = ad.trimmed().isEmpty() ? QStringLiteral("KAVILO") : ad.trimmed();
  BaglantiSorgulari::BaglantiEkleSecenekleri v;
  v.yinele = true;
  auto gorev =
      db.baglantilar().baglantiEkle(QStringLiteral("liste:") + uuidYap(), isim, QStringLiteral("liste"), uuidYap(), v);
  co_return co_await std::move(gorev);
}

QCoro::Task<Baglanti> BaglantiServisi::listeOlustur(Veritabani &db, std::vector<ListeGirdisi> girdiler, QString ad,
                                                    QString kaynak) {
  const QString isim = ad.trimmed().isEmpty() ? QStringLiteral("KAVILO") : ad.trimmed();
  auto gorev = db.baglantilar().listeKlasoruEkle(QStringLiteral("liste:") + uuidYap(), isim, uuidYap(),
                                                 ilkLogo(girdiler), kaynak, kanalSatirlari(girdiler));
  co_return co_await std::move(gorev);
}

QCoro::Task<void> BaglantiServisi::listeyiGuncelle(Veritabani &db, Baglanti liste, std::vector<ListeGirdisi> girdiler) {
  if (liste.tur != u"liste" || liste.kaynak.isEmpty()) {
    qWarning().noquote() << "BaglantiServisi.listeyiGuncelle: kaynağı olan bir liste değil, değiştirilmedi";
    co_return;
  }
  const QString logo = ilkLogo(girdiler);
  auto gorev = db.baglantilar().listeKanallariniYenile(liste.id, kanalSatirlari(girdiler),
                                                       logo.isEmpty() ? std::nullopt : std::optional<QString>(logo));
  if (!co_await std::move(gorev))
    qWarning().noquote() << "BaglantiServisi.listeyiGuncelle: liste bulunamadı, değiştirilmedi";
}

ListeAyristirmasi BaglantiServisi::listeAyristir(const QString &tumMetin) {
  const QString metin = tumMetin.size() > kListeMetniSiniri ? tumMetin.left(kListeMetniSiniri) : tumMetin;
  if (metin.contains(kHlsIsareti)) // an HLS description lists segments or variants, not channels
    return {};
  Toplayici t;
  std::optional<QString> ad;
  const QStringView bas = QStringView(metin).trimmed();
  if (bas.startsWith(u'<'))
    ad = xspfAyristir(metin, t);
  else if (bas.startsWith(u"[playlist]", Qt::CaseInsensitive))
    plsAyristir(metin, t);
  else
    ad = m3uAyristir(metin, t);
  if (ad) {
    *ad = ad->trimmed();
    if (ad->isEmpty())
      ad.reset();
  }
  return {std::move(ad), std::move(t.girdiler)};
}

QCoro::Task<std::optional<QString>> BaglantiServisi::listeIndir(QString adres) {
  if (!guvenliAdresMi(adres) || !tvDesteklerMi(adres))
    co_return std::nullopt;
  const IndirmeSinirlari sinir = indirmeSinirlari();
  auto d = std::make_shared<Indirme>();
  QNetworkRequest istek{QUrl(adres, QUrl::StrictMode)};
  istek.setMaximumRedirectsAllowed(sinir.yonlendirme);
  istek.setRawHeader("Accept-Encoding", "gzip, deflate");
  QNetworkReply *yanit = d->ag->get(istek);
  // A small read buffer keeps the pieces small: the client reads (and inflates) no more
  // than this ahead of us, so the reading stops soon after the limit.
  yanit->setReadBufferSize(kOkumaParcasi);
  d->yanit = yanit;
  Indirme *p = d.get();
  d->sure.setSingleShot(true);
  QObject::connect(&d->sure, &QTimer::timeout, [p] { p->hata("süre doldu"); });
  QObject::connect(yanit, &QNetworkReply::requestSent, [p, sinir] {
    if (p->durum() == 0)
      p->sure.start(sinir.basliklarMs);
  });
  QObject::connect(yanit, &QNetworkReply::metaDataChanged, [p] { p->basliklar(); });
  QObject::connect(yanit, &QNetworkReply::readyRead, [p] { p->oku(); });
  QObject::connect(yanit, &QNetworkReply::finished, [p] { p->bitti(); });
  d->sure.start(sinir.istekMs);
  const auto bitis = d->bitis;
  co_await bitis->bekle();
  if (d->yanit)
    d->yanit->deleteLater();
  if (!d->tamam)
    co_return std::nullopt;
  QString metin = QString::fromUtf8(d->govde);
  if (metin.contains(kHlsIsareti))
    co_return std::nullopt;
  co_return metin;
}

QString BaglantiServisi::listeMetni(const QString &ad, const std::vector<Baglanti> &baglantilar) {
  static const QRegularExpression satirSonu(QStringLiteral("[\r\n]"));
  static const QRegularExpression baslikDisi(QStringLiteral("[\r\n,]"));
  QString m = QStringLiteral("#EXTM3U\n#PLAYLIST:") + QString(ad).replace(satirSonu, QStringLiteral(" ")) + u'\n';
  for (const auto &b : baglantilar) {
    if (b.tur == u"sayfa" || !guvenliAdresMi(b.adres))
      continue;
    const QString adres = kimliksiz(b.adres);
    if (adres.contains(satirSonu)) // the address line is one line, whatever the parser decoded
      continue;
    QString baslik = QString(b.baslik).replace(baslikDisi, QStringLiteral(" ")).trimmed();
    if (baslik.isEmpty())
      baslik = gorunenAdres(b.adres).replace(satirSonu, QStringLiteral(" "));
    m += QStringLiteral("#EXTINF:-1,") + baslik + u'\n' + adres + u'\n';
  }
  return m;
}

QString BaglantiServisi::listeDosyaAdi(const QString &ad) {
  static const QRegularExpression disi(QStringLiteral("[^A-Za-z0-9_\\- ]"));
  const QString govde = ad.isEmpty() ? QStringLiteral("KAVILO_liste") : QString(ad).replace(disi, QStringLiteral("_"));
  return govde + QStringLiteral(".m3u");
}

std::optional<QString> BaglantiServisi::ozelGeciciKlasor(const QString &alt) {
  const QString calisma = qEnvironmentVariable("XDG_RUNTIME_DIR");
  QString kok;
  if (!calisma.isEmpty() && QFileInfo(calisma).isDir()) {
    kok = calisma + QStringLiteral("/kavilo");
  } else {
    const QString destek = klasorler::destek();
    if (destek.isEmpty())
      return std::nullopt;
    kok = destek + QStringLiteral("/gecici");
  }
  const QString yol = kok + u'/' + alt;
  if (!klasorler::olustur(yol, true) || !kendiKlasorumuz(kok) || !kendiKlasorumuz(yol))
    return std::nullopt;
  return yol;
}

QCoro::Task<QString> BaglantiServisi::listeDosyasiYaz(QString ad, std::vector<Baglanti> baglantilar) {
  const QByteArray veri = listeMetni(ad, baglantilar).toUtf8();
  const QString dosyaAdi = listeDosyaAdi(ad);
  auto is = QtConcurrent::run([veri, dosyaAdi]() -> QString {
    const auto klasor = ozelGeciciKlasor(QStringLiteral("baglanti_liste"));
    if (!klasor)
      return {};
    const QString yol = *klasor + u'/' + dosyaAdi;
    // The atomic write follows a link at its target; one at this name is removed first,
    // so the new file takes its place instead of the file it points to.
    if (QFileInfo(yol).isSymLink() && !QFile::remove(yol))
      return {};
    QString hata;
    if (!atomikYaz(yol, veri, true, &hata)) {
      qWarning().noquote() << "BaglantiServisi.listeDosyasiYaz: " + hata;
      return {};
    }
    return yol;
  });
  const QString yol = co_await std::move(is);
  if (yol.isEmpty())
    throw std::runtime_error("bağlantı listesi dosyası yazılamadı");
  co_return yol;
}

// ---- Browser storage ----

namespace {

const QString kSekmeDosyasi = QStringLiteral("baglanti_sekmeler.json");
const QString kGecmisDosyasi = QStringLiteral("baglanti_gecmis.json");
const QString kResimKlasoru = QStringLiteral("baglanti_kucuk");

// An integer JSON value (a whole number held as a double), or nothing.
std::optional<qint64> tamSayi(const QJsonValue &v) {
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  if (d != std::floor(d) || d < -9.0e15 || d > 9.0e15)
    return std::nullopt;
  return qint64(d);
}

std::optional<QString> destekDosyasi(const QString &ad) {
  const auto destek = klasorler::destekHazirla();
  if (!destek)
    return std::nullopt;
  return *destek + u'/' + ad;
}

// The whole file, or nothing when it is missing or unreadable. Worker thread.
std::optional<QByteArray> dosyaOku(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  return f.readAll();
}

QCoro::Task<std::optional<QByteArray>> destekDosyasiOku(QString ad) {
  auto is = QtConcurrent::run([ad]() -> std::optional<QByteArray> {
    const auto yol = destekDosyasi(ad);
    return yol ? dosyaOku(*yol) : std::nullopt;
  });
  co_return co_await std::move(is);
}

QCoro::Task<bool> destekDosyasiYaz(QString ad, QByteArray veri) {
  auto is = QtConcurrent::run([ad, veri]() -> bool {
    const auto yol = destekDosyasi(ad);
    QString hata;
    if (!yol || !atomikYaz(*yol, veri, true, &hata)) {
      qWarning().noquote() << "BaglantiServisi: " + ad + " yazılamadı " + hata;
      return false;
    }
    return true;
  });
  co_return co_await std::move(is);
}

// The picture folder, created when missing.
std::optional<QString> resimKlasoru() {
  const auto destek = klasorler::destekHazirla();
  if (!destek)
    return std::nullopt;
  const QString yol = *destek + u'/' + kResimKlasoru;
  if (!klasorler::olustur(yol, false))
    return std::nullopt;
  return yol;
}

// `klasor`/`ad` when it stays inside `klasor`.
std::optional<QString> icindeki(const QString &klasor, const QString &ad) {
  const QString k = QDir::cleanPath(klasor);
  const QString yol = QDir::cleanPath(k + u'/' + ad);
  if (!yol.startsWith(k + u'/') || yol.mid(k.size() + 1).contains(u'/'))
    return std::nullopt;
  return yol;
}

std::optional<QString> resimDosyasi(const Baglanti &b, const QString &son) {
  if (!BaglantiServisi::dosyaAdiOlurMu(b.uuid))
    return std::nullopt;
  const auto klasor = resimKlasoru();
  if (!klasor)
    return std::nullopt;
  return icindeki(*klasor, b.uuid + son);
}

// ---- Streamed HTTP fetches (icons, files) ----

struct GetirmeSiniri {
  int istekMs;
  int basliklarMs;
  int aktarimMs;
};

// One GET with phase limits. `basliklar` sees the final response's headers and
// `parca` every piece of its body; either answering false ends the fetch as a failure.
// No cookies or stored credentials are sent or kept: the client is fresh for each fetch
// and the request asks for none. The reply is aborted on every path.
class Getirme {
public:
  std::function<bool(QNetworkReply &)> basliklar;
  std::function<bool(const QByteArray &)> parca;

  QCoro::Task<bool> calistir(QString adres, GetirmeSiniri sinir, const char *bilesen) {
    bilesen_ = bilesen;
    sinir_ = sinir;
    QNetworkRequest istek{QUrl(adres, QUrl::StrictMode)};
    istek.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    istek.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    istek.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    yanit_ = ag_.get(istek);
    yanit_->setReadBufferSize(kOkumaParcasi);
    sure_.setSingleShot(true);
    QObject::connect(&sure_, &QTimer::timeout, [this] { hata("süre doldu"); });
    QObject::connect(yanit_, &QNetworkReply::requestSent, [this] {
      if (!basliklarGeldi_)
        sure_.start(sinir_.basliklarMs);
    });
    QObject::connect(yanit_, &QNetworkReply::metaDataChanged, [this] { basliklariAl(); });
    QObject::connect(yanit_, &QNetworkReply::readyRead, [this] { oku(); });
    QObject::connect(yanit_, &QNetworkReply::finished, [this] { bitti(); });
    sure_.start(sinir.istekMs);
    const auto bitis = bitis_;
    co_await bitis->bekle();
    if (yanit_)
      yanit_->deleteLater();
    co_return tamam_;
  }

private:
  QNetworkAccessManager ag_;
  QPointer<QNetworkReply> yanit_;
  QTimer sure_;
  GetirmeSiniri sinir_{};
  const char *bilesen_ = "";
  bool basliklarGeldi_ = false;
  bool tamam_ = false;
  std::shared_ptr<TekSeferlikBitis> bitis_ = std::make_shared<TekSeferlikBitis>();

  int durum() const { return yanit_ ? yanit_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; }
  void bitir(bool basarili) {
    if (bitis_->bittiMi())
      return;
    tamam_ = basarili;
    sure_.stop();
    if (yanit_) {
      QObject::disconnect(yanit_, nullptr, nullptr, nullptr);
      if (!yanit_->isFinished())
        yanit_->abort();
    }
    bitis_->tamamla();
  }
  void hata(const char *neden) {
    // The error text names the address (credentials included): only the codes go out.
    qInfo().noquote() << QStringLiteral("BaglantiServisi.%1: alınamadı (%2, hata %3, durum %4)")
                             .arg(QString::fromUtf8(bilesen_), QString::fromUtf8(neden))
                             .arg(int(yanit_ ? yanit_->error() : QNetworkReply::NoError))
                             .arg(durum());
    bitir(false);
  }
  void basliklariAl() {
    const int d = durum();
    if (basliklarGeldi_ || (d >= 300 && d < 400))
      return;
    if (d != 200)
      return hata("durum");
    basliklarGeldi_ = true;
    if (basliklar && !basliklar(*yanit_))
      return hata("başlıklar");
    sure_.start(sinir_.aktarimMs);
  }
  bool al() {
    const QByteArray p = yanit_->readAll();
    if (!p.isEmpty() && parca && !parca(p)) {
      hata("gövde");
      return false;
    }
    return true;
  }
  void oku() {
    if (!basliklarGeldi_)
      return;
    if (al())
      sure_.start(sinir_.aktarimMs);
  }
  void bitti() {
    if (yanit_->error() != QNetworkReply::NoError || durum() != 200 || !basliklarGeldi_)
      return hata("yanıt");
    if (al())
      bitir(true);
  }
};

bool httpGecerMi(const QString &adres) {
  return BaglantiServisi::guvenliAdresMi(adres) && BaglantiServisi::tvDesteklerMi(adres);
}

// The announced length when above 0.
std::optional<qint64> duyurulanBoy(QNetworkReply &y) {
  bool tamam = false;
  const qint64 n = y.header(QNetworkRequest::ContentLengthHeader).toLongLong(&tamam);
  return tamam && n > 0 ? std::optional<qint64>(n) : std::nullopt;
}

// Cuts `ad` to at most `sinir` bytes of UTF-8 at a character boundary, keeping an
// ending of up to 16 characters.
QString baytaKes(const QString &ad, qsizetype sinir) {
  if (ad.toUtf8().size() <= sinir)
    return ad;
  const qsizetype nokta = ad.lastIndexOf(u'.');
  const QString son = nokta > 0 && ad.size() - nokta <= 16 ? ad.mid(nokta) : QString();
  QString govde = ad.left(ad.size() - son.size());
  const qsizetype kalan = sinir - son.toUtf8().size();
  while (!govde.isEmpty() && govde.toUtf8().size() > kalan) {
    govde.chop(1);
    if (!govde.isEmpty() && govde.back().isHighSurrogate())
      govde.chop(1);
  }
  return govde + son;
}

} // namespace

Gozlenebilir<int> &BaglantiServisi::sekmeDegisim() {
  static Gozlenebilir<int> g{0};
  return g;
}

BaglantiServisi::DosyaSinirlari &BaglantiServisi::dosyaSinirlari() {
  static DosyaSinirlari s;
  return s;
}

Sekmeler BaglantiServisi::sekmeleriAyristir(const QByteArray &veri) {
  const QJsonDocument belge = QJsonDocument::fromJson(veri);
  if (!belge.isObject())
    return {};
  const QJsonObject o = belge.object();
  if (!o.value(u"s").isArray())
    return {};
  Sekmeler s;
  for (const QJsonValue e : o.value(u"s").toArray()) {
    const QJsonValue a = e.toObject().value(u"a");
    if (!a.isString())
      continue; // one damaged tab leaves the others
    const QJsonValue b = e.toObject().value(u"b");
    s.sekmeler.push_back({a.toString(), b.isString() ? b.toString() : QString()});
  }
  const qint64 aktif = tamSayi(o.value(u"aktif")).value_or(0);
  s.aktif = s.sekmeler.empty() ? 0 : int(std::clamp<qint64>(aktif, 0, qint64(s.sekmeler.size()) - 1));
  return s;
}

QCoro::Task<Sekmeler> BaglantiServisi::sekmeleriOku() {
  const auto veri = co_await destekDosyasiOku(kSekmeDosyasi);
  co_return veri ? sekmeleriAyristir(*veri) : Sekmeler{};
}

QCoro::Task<void> BaglantiServisi::sekmeleriYaz(int aktif, std::vector<Sekme> sekmeler) {
  QJsonArray s;
  for (const auto &t : sekmeler)
    s.append(QJsonObject{{QStringLiteral("a"), t.adres}, {QStringLiteral("b"), t.baslik}});
  const QJsonObject o{{QStringLiteral("aktif"), aktif}, {QStringLiteral("s"), s}};
  co_await destekDosyasiYaz(kSekmeDosyasi, QJsonDocument(o).toJson(QJsonDocument::Compact));
  sekmeDegisim().ayarla(sekmeDegisim().deger() + 1);
}

QCoro::Task<void> BaglantiServisi::sekmeKapat(int i, QString adres) {
  Sekmeler s = co_await sekmeleriOku();
  if (i < 0 || i >= int(s.sekmeler.size()) || s.sekmeler[std::size_t(i)].adres != adres)
    co_return;
  s.sekmeler.erase(s.sekmeler.begin() + i);
  int aktif = s.aktif;
  if (i < aktif || aktif >= int(s.sekmeler.size()))
    aktif = std::max(0, aktif - 1);
  co_await sekmeleriYaz(aktif, std::move(s.sekmeler));
}

std::vector<GecmisGirdisi> BaglantiServisi::gecmisiAyristir(const QByteArray &veri) {
  const QJsonDocument belge = QJsonDocument::fromJson(veri);
  std::vector<GecmisGirdisi> g;
  for (const QJsonValue e : belge.array()) {
    const QJsonObject o = e.toObject();
    const QJsonValue a = o.value(u"a");
    const auto t = tamSayi(o.value(u"t"));
    if (!a.isString() || !t)
      continue; // one damaged visit leaves the others
    const QJsonValue b = o.value(u"b");
    g.push_back({a.toString(), b.isString() ? b.toString() : QString(), QDateTime::fromMSecsSinceEpoch(*t)});
  }
  return g;
}

QCoro::Task<std::vector<GecmisGirdisi>> BaglantiServisi::gecmisOku() {
  const auto veri = co_await destekDosyasiOku(kGecmisDosyasi);
  co_return veri ? gecmisiAyristir(*veri) : std::vector<GecmisGirdisi>{};
}

QCoro::Task<void> BaglantiServisi::gecmiseEkle(QString adres, QString baslik) {
  if (!adres.startsWith(u"http"))
    co_return;
  const qint64 simdi = saat().simdiMs();
  const auto eski = co_await gecmisOku();
  QJsonArray dizi;
  dizi.append(QJsonObject{{QStringLiteral("a"), adres}, {QStringLiteral("b"), baslik}, {QStringLiteral("t"), simdi}});
  for (const auto &g : eski) {
    if (std::size_t(dizi.size()) >= kGecmisSiniri)
      break;
    if (g.adres != adres)
      dizi.append(QJsonObject{{QStringLiteral("a"), g.adres},
                              {QStringLiteral("b"), g.baslik},
                              {QStringLiteral("t"), g.zaman.toMSecsSinceEpoch()}});
  }
  co_await destekDosyasiYaz(kGecmisDosyasi, QJsonDocument(dizi).toJson(QJsonDocument::Compact));
}

QCoro::Task<void> BaglantiServisi::gecmisiTemizle() {
  auto is = QtConcurrent::run([] {
    if (const auto yol = destekDosyasi(kGecmisDosyasi); yol && QFileInfo::exists(*yol))
      QFile::remove(*yol);
  });
  co_await std::move(is);
}

bool BaglantiServisi::dosyaAdiOlurMu(const QString &uuid) {
  static const QRegularExpression kalip(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
  return kalip.match(uuid).hasMatch();
}

QCoro::Task<QString> BaglantiServisi::kucukResimKaydet(Baglanti baglanti, QByteArray veri) {
  auto is = QtConcurrent::run([baglanti, veri]() -> QString {
    const auto yol = resimDosyasi(baglanti, QStringLiteral(".jpg"));
    QString hata;
    if (!yol || !atomikYaz(*yol, veri, false, &hata)) {
      qWarning().noquote() << "BaglantiServisi.kucukResimKaydet: yazılamadı " + hata;
      return {};
    }
    return *yol;
  });
  const QString yol = co_await std::move(is);
  if (yol.isEmpty())
    throw std::runtime_error("bağlantı resmi kaydedilemedi");
  co_return yol;
}

QCoro::Task<std::optional<QString>> BaglantiServisi::ikonYolu(Baglanti baglanti) {
  auto is = QtConcurrent::run([baglanti] { return resimDosyasi(baglanti, QStringLiteral("_ikon.png")); });
  co_return co_await std::move(is);
}

QCoro::Task<bool> BaglantiServisi::ikonKaydet(Baglanti baglanti, QString adres) {
  if (!dosyaAdiOlurMu(baglanti.uuid) || !httpGecerMi(adres))
    co_return false;
  const DosyaSinirlari s = dosyaSinirlari();
  QByteArray govde;
  auto g = std::make_unique<Getirme>();
  g->basliklar = [](QNetworkReply &y) { return duyurulanBoy(y).value_or(0) <= kIkonSiniri; };
  g->parca = [&govde](const QByteArray &p) {
    govde += p;
    return govde.size() <= kIkonSiniri;
  };
  const bool tamam = co_await g->calistir(adres, {s.ikonIstekMs, s.ikonBasliklarMs, s.ikonAktarimMs}, "ikonKaydet");
  if (!tamam || govde.isEmpty())
    co_return false;
  auto is = QtConcurrent::run([baglanti, govde]() -> bool {
    const auto yol = resimDosyasi(baglanti, QStringLiteral("_ikon.png"));
    QString hata;
    if (!yol || !atomikYaz(*yol, govde, false, &hata)) {
      qWarning().noquote() << "BaglantiServisi.ikonKaydet: yazılamadı " + hata;
      return false;
    }
    return true;
  });
  co_return co_await std::move(is);
}

QCoro::Task<std::optional<QByteArray>> BaglantiServisi::logoIndir(QString adres) {
  if (!httpGecerMi(adres) || kimlikBilgisiVarMi(adres))
    co_return std::nullopt;
  const DosyaSinirlari s = dosyaSinirlari();
  QByteArray govde;
  auto g = std::make_unique<Getirme>();
  g->basliklar = [](QNetworkReply &y) { return duyurulanBoy(y).value_or(0) <= kLogoBaytSiniri; };
  g->parca = [&govde](const QByteArray &p) {
    govde += p;
    return govde.size() <= kLogoBaytSiniri;
  };
  const bool tamam = co_await g->calistir(adres, {s.ikonIstekMs, s.ikonBasliklarMs, s.ikonAktarimMs}, "logoIndir");
  if (!tamam || govde.isEmpty())
    co_return std::nullopt;
  co_return govde;
}

std::optional<QString> BaglantiServisi::ikonDosyasi(const Baglanti &baglanti) {
  const QString p = baglanti.kucukResimYolu;
  if (p.isEmpty())
    return std::nullopt;
  if (p.endsWith(u"_ikon.png"))
    return p;
  if (!dosyaAdiOlurMu(baglanti.uuid))
    return std::nullopt;
  const auto yol = icindeki(QFileInfo(p).absolutePath(), baglanti.uuid + QStringLiteral("_ikon.png"));
  if (!yol || !QFileInfo::exists(*yol))
    return std::nullopt;
  return yol;
}

QString BaglantiServisi::indirmeAdi(const QString &adres, const QByteArray &icerikYerlesimi, const QString &mimeTuru) {
  static const QRegularExpression yerlesim(QStringLiteral("filename\\*?=(?:UTF-8'')?\"?([^\";]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression yasakli(QStringLiteral("[\\\\/:*?\"<>|]"));
  const QString yol = QUrl(adres).path(QUrl::FullyEncoded);
  const qsizetype kesme = yol.lastIndexOf(u'/');
  QString ad = QUrl::fromPercentEncoding((kesme >= 0 ? yol.mid(kesme + 1) : yol).toUtf8());
  if (const auto m = yerlesim.match(QString::fromUtf8(icerikYerlesimi)); m.hasMatch())
    ad = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
  ad.replace(yasakli, QStringLiteral("_"));
  QString temiz;
  for (const QChar c : ad)
    if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
      temiz += c;
  temiz = temiz.trimmed();
  qsizetype bas = 0;
  while (bas < temiz.size() && (temiz[bas] == u'.' || temiz[bas] == u'-' || temiz[bas].isSpace()))
    ++bas;
  temiz = baytaKes(temiz.mid(bas), kIndirmeAdiBayti).trimmed();
  if (temiz.isEmpty())
    temiz = QStringLiteral("indirilen");
  if (!temiz.contains(u'.') && mimeTuru.toLower().contains(u"pdf"))
    temiz = baytaKes(temiz, kIndirmeAdiBayti - 4) + QStringLiteral(".pdf");
  return temiz;
}

std::optional<QString> BaglantiServisi::indirmeKlasoru() {
  const QString onbellek = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (onbellek.isEmpty())
    return std::nullopt;
  const QString kok = onbellek + QStringLiteral("/kavilo");
  const QString yol = kok + QStringLiteral("/baglanti_indirme");
  if (!klasorler::olustur(yol, true) || !kendiKlasorumuz(kok) || !kendiKlasorumuz(yol))
    return std::nullopt;
  return yol;
}

QCoro::Task<std::optional<IndirilenDosya>> BaglantiServisi::dosyaIndir(QString adres, IlerlemeIslevi ilerleme) {
  if (!httpGecerMi(adres))
    co_return std::nullopt;
  const DosyaSinirlari s = dosyaSinirlari();
  const auto klasor = indirmeKlasoru();
  if (!klasor) {
    qWarning().noquote() << "BaglantiServisi.dosyaIndir: indirme klasörü hazırlanamadı";
    co_return std::nullopt;
  }
  QFile dosya;
  QString ad, hedef;
  std::optional<qint64> toplam;
  qint64 alinan = 0;
  auto g = std::make_unique<Getirme>();
  g->basliklar = [&](QNetworkReply &y) {
    toplam = duyurulanBoy(y);
    if (toplam && *toplam > s.dosyaBayt)
      return false;
    ad = indirmeAdi(adres, y.rawHeader("Content-Disposition"), y.header(QNetworkRequest::ContentTypeHeader).toString());
    const auto yol = icindeki(*klasor, uuidYap() + u'_' + ad);
    if (!yol)
      return false;
    // Created new, never through a link planted at the name.
    const int fd =
        ::open(QFile::encodeName(*yol).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    hedef = *yol;
    if (!dosya.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      return false;
    }
    return true;
  };
  g->parca = [&](const QByteArray &p) {
    alinan += p.size();
    if (alinan > s.dosyaBayt || dosya.write(p) != p.size())
      return false;
    if (ilerleme)
      ilerleme(alinan, toplam);
    return true;
  };
  const bool tamam = co_await g->calistir(adres, {s.dosyaIstekMs, s.dosyaBasliklarMs, s.dosyaAktarimMs}, "dosyaIndir");
  const bool yazildi = dosya.isOpen() && dosya.flush();
  dosya.close();
  if (!tamam || !yazildi) {
    if (!hedef.isEmpty())
      QFile::remove(hedef);
    co_return std::nullopt;
  }
  co_return IndirilenDosya{ad, hedef};
}

} // namespace kavilo
