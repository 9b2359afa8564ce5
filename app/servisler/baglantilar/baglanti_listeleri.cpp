// The links' playlists: reading M3U, PLS and XSPF (bounded, an HLS description refused),
// the playlist download with its time and byte limits (gzip and zlib bodies inflated
// here, never more than the limit ahead), a playlist folder made or refreshed from its
// entries, and a folder written back out as an M3U file in the private temporary folder.
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/baglanti_servisi_ic.h"

#include "cekirdek/gzip.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace kavilo {

namespace {

using baglanti_ic::kOkumaParcasi;
using baglanti_ic::uuidYap;

const QString kHlsIsareti = QStringLiteral("#EXT-X-");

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
// The client is asked for gzip itself, so that the inflating (and its limit) is ours.
struct Indirme {
  std::unique_ptr<QNetworkAccessManager> ag = std::make_unique<QNetworkAccessManager>();
  QPointer<QNetworkReply> yanit;
  QTimer sure;
  QByteArray govde;
  std::unique_ptr<GzipAcici> acici;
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
      acici = std::make_unique<GzipAcici>();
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

} // namespace

BaglantiServisi::IndirmeSinirlari &BaglantiServisi::indirmeSinirlari() {
  static IndirmeSinirlari s;
  return s;
}

// ---- Playlists ----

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

QCoro::Task<QString> BaglantiServisi::listeDosyasiYaz(QString ad, std::vector<Baglanti> baglantilar) {
  const QByteArray veri = listeMetni(ad, baglantilar).toUtf8();
  const QString dosyaAdi = listeDosyaAdi(ad);
  auto is = QtConcurrent::run([veri, dosyaAdi]() -> QString {
    const auto klasor = klasorler::ozelOnbellek(QStringLiteral("baglanti_liste"));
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

} // namespace kavilo
