/*
 * Makes two square JPEGs from a picture, fetches photos over the network and stores them as files
 * in one folder. The storing coroutines share a path: find the target file, obtain the bytes,
 * write them on a worker, then drop the cached image of the rewritten file. Changes to the own
 * photo also queue a rise of the counter, while another user's photo leaves it alone. Both
 * download routes go through one GET that yields a complete body or nothing, so a failed transfer
 * leaves the old files untouched. A caller's key becomes a path only after the key check.
 */
#include "servisler/internet/profil_foto_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/indirme_adresi.h"
#include "cekirdek/saat.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_eslesme_servisi.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QNetworkRequest>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace kavilo {

namespace {

// Both names are refused as keys, so another user's photo cannot land on an own file.
const QString kBenim = QStringLiteral("benim");
const QString kBenimSd = QStringLiteral("benim_sd");
const QString kUzanti = QStringLiteral(".jpg");

constexpr int kBuyukKenar = 512;
constexpr int kKucukKenar = 128;
constexpr int kBuyukKalite = 88;
constexpr int kKucukKalite = 80;
// Nothing moving on the connection for this long ends a download (connecting included).
constexpr int kBaglantiSuresiMs = 6000;
// The status line and headers must come within this long of sending the request.
constexpr qint64 kYanitSuresiMs = 8000;

void uyar(const QString &satir) { qWarning().noquote() << QStringLiteral("ProfilFotoServisi: ") + satir; }

// The form of an address used in log lines: user name, password, query and fragment are cut
// because they can carry credentials.
QString gorunenAdres(const QUrl &adres) {
  return adres.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Only works out the path and creates nothing, so a pure read can use it without touching the
// disk.
std::optional<QString> avatarKlasoru() {
  const QString destek = klasorler::destek();
  if (destek.isEmpty())
    return std::nullopt;
  return QDir(destek).filePath(QStringLiteral("avatar"));
}

// An empty result means that encoding failed; the caller tests for that instead of an error code.
QByteArray jpegKodla(const QImage &resim, int kalite) {
  QByteArray bayt;
  QBuffer tampon(&bayt);
  tampon.open(QIODevice::WriteOnly);
  QImageWriter yazici(&tampon, "jpeg");
  yazici.setQuality(kalite);
  if (!yazici.write(resim))
    return {};
  return bayt;
}

// Either both byte arrays are filled and `hata` is empty, or `hata` says what failed.
struct IkiKare {
  QByteArray buyuk;
  QByteArray kucuk;
  QString hata;
};

// Worker: decodes `dosya` upright, cuts the largest centred square and encodes both sizes.
IkiKare kareleriYap(const QString &dosya) {
  QImageReader okuyucu(dosya);
  // Must be set before the read: otherwise a photo whose rotation is only noted in its metadata
  // comes out sideways.
  okuyucu.setAutoTransform(true);
  QImage resim = okuyucu.read();
  if (resim.isNull())
    return {.hata = QStringLiteral("resim okunamadı (%1): %2").arg(QFileInfo(dosya).fileName(), okuyucu.errorString())};
  // The shorter side gives the square and half of the excess is cut at each end: 4000 × 3000 gives
  // side 3000, x offset 500 and y offset 0.
  const int kenar = std::min(resim.width(), resim.height());
  QImage kare = resim.copy((resim.width() - kenar) / 2, (resim.height() - kenar) / 2, kenar, kenar);
  // Releases the full decoded picture before the scaling, which lowers the peak memory for large
  // photos.
  resim = QImage();
  // JPEG has no transparency: a transparent picture is laid on white, not on black.
  if (kare.hasAlphaChannel()) {
    QImage zemin(kare.size(), QImage::Format_RGB32);
    zemin.fill(Qt::white);
    QPainter p(&zemin);
    p.drawImage(0, 0, kare);
    // The painter has to let go of `zemin` before the image is moved away from under it.
    p.end();
    kare = std::move(zemin);
  }
  // The source is already square, so ignoring the aspect ratio distorts nothing. A smaller picture
  // is enlarged: 100 × 100 also becomes 512 × 512.
  const QImage buyuk = kare.scaled(kBuyukKenar, kBuyukKenar, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage kucuk = kare.scaled(kKucukKenar, kKucukKenar, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  IkiKare sonuc{jpegKodla(buyuk, kBuyukKalite), jpegKodla(kucuk, kKucukKalite), {}};
  if (sonuc.buyuk.isEmpty() || sonuc.kucuk.isEmpty())
    sonuc.hata = QStringLiteral("JPEG kodlanamadı");
  return sonuc;
}

// Worker: writes the two own files in order; how many went through, and why one did not.
struct YazmaSonucu {
  // 0, 1 or 2. At 1 the large file is new and the small one is still the old one, with the reason
  // in `hata`.
  int yazilan = 0;
  QString hata;
};

// The small file is tried only after the large one succeeded, so the count alone tells which files
// changed.
YazmaSonucu ikisiniYaz(const QString &tamYol, const QByteArray &tam, const QString &sdYol, const QByteArray &sd) {
  YazmaSonucu s;
  if (!atomikYaz(tamYol, tam, false, &s.hata))
    return s;
  s.yazilan = 1;
  if (!atomikYaz(sdYol, sd, false, &s.hata))
    return s;
  s.yazilan = 2;
  return s;
}

} // namespace

// Allocated and not deleted, so the reference stays usable while other static objects are
// destroyed at exit.
ProfilFotoServisi &ProfilFotoServisi::ornek = *new ProfilFotoServisi();
Gozlenebilir<int> ProfilFotoServisi::degisimSayaci{0};

// The test is on the bare key, before the extension is added. ".." is refused anywhere, so "a..b"
// fails too, although it holds no separator.
bool ProfilFotoServisi::anahtarGecerli(const QString &anahtar) {
  if (anahtar.isEmpty() || anahtar.contains(u'/') || anahtar.contains(u'\\') || anahtar.contains(u':') ||
      anahtar.contains(QStringLiteral("..")))
    return false;
  // A control character makes a name no tool shows faithfully; the own files are not
  // anyone's cache.
  if (std::any_of(anahtar.cbegin(), anahtar.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
    return false;
  return anahtar != kBenim && anahtar != kBenimSd;
}

bool ProfilFotoServisi::adresIzinli(const QUrl &adres) { return indirmeAdresiIzinli(adres); }

// The id is percent-encoded so that it stays one path segment: "a/b" ends up as "/avatar/a%2Fb".
std::optional<QUrl> ProfilFotoServisi::avatarAdresi(const QString &tabanAdres, const QString &kullaniciId) {
  if (kullaniciId.isEmpty())
    return std::nullopt;
  QString taban = tabanAdres.trimmed();
  const QUrl tabanUrl(taban, QUrl::StrictMode);
  // The path is appended as text, so after a query or fragment it would become part of that
  // instead of the path.
  if (!adresIzinli(tabanUrl) || tabanUrl.hasQuery() || tabanUrl.hasFragment())
    return std::nullopt;
  // Without this a base ending in "/" would give "//avatar/".
  while (taban.endsWith(u'/'))
    taban.chop(1);
  const QUrl adres(taban + QStringLiteral("/avatar/") + QString::fromLatin1(QUrl::toPercentEncoding(kullaniciId)),
                   QUrl::StrictMode);
  // The joined text is parsed strictly and checked again, since a valid base does not prove the
  // whole valid.
  if (!adresIzinli(adres))
    return std::nullopt;
  return adres;
}

// A missing client or address is a lasting condition and is logged once; a refused address is
// logged on each call.
std::optional<QUrl> ProfilFotoServisi::hesapAvatarAdresi(const QString &kullaniciId) {
  // One address for the account server: the signalling client's.
  if (!internetEslesme) {
    birKezYaz(QStringLiteral("ProfilFotoServisi: sinyal istemcisi yok; hesap sunucusundan fotoğraf indirilmez"));
    return std::nullopt;
  }
  const QString taban = internetEslesme->hesapApiAdresi();
  if (taban.isEmpty()) {
    birKezYaz(QStringLiteral("ProfilFotoServisi: hesap sunucusunun adresi yok (KAVILO_API_URL, hesap_api_url); "
                             "hesap sunucusundan fotoğraf indirilmez"));
    return std::nullopt;
  }
  auto adres = avatarAdresi(taban, kullaniciId);
  if (!adres)
    uyar(QStringLiteral("hesap sunucusunun adresi reddedildi (https değil ya da geçersiz): ") +
         gorunenAdres(QUrl(taban)));
  return adres;
}

// Prepares the support folder before the avatar folder inside it. The path helpers below call
// this, so merely asking for a path creates the folder.
std::optional<QString> ProfilFotoServisi::dizin() {
  auto klasor = avatarKlasoru();
  if (!klasor || !klasorler::destekHazirla() || !klasorler::olustur(*klasor, false)) {
    uyar(QStringLiteral("avatar klasörü hazırlanamadı"));
    return std::nullopt;
  }
  return klasor;
}

QString ProfilFotoServisi::benimTamYolu() {
  const auto d = dizin();
  return d ? QDir(*d).filePath(kBenim + kUzanti) : QString();
}

QString ProfilFotoServisi::benimSdYolu() {
  const auto d = dizin();
  return d ? QDir(*d).filePath(kBenimSd + kUzanti) : QString();
}

std::optional<QString> ProfilFotoServisi::uzakYolu(const QString &anahtar) {
  if (!anahtarGecerli(anahtar))
    return std::nullopt;
  const auto d = dizin();
  if (!d)
    return std::nullopt;
  return QDir(*d).filePath(anahtar + kUzanti);
}

// The paths are settled before any work, so without a folder nothing is decoded. `dosya` is taken
// by value because it must outlive the caller's argument across the suspensions.
QCoro::Task<std::optional<QByteArray>> ProfilFotoServisi::ayarla(QString dosya) {
  const QString tamYol = benimTamYolu();
  const QString sdYol = benimSdYolu();
  if (tamYol.isEmpty())
    co_return std::nullopt;
  auto kodlama = isciyeVer([dosya] { return kareleriYap(dosya); });
  IkiKare kareler = co_await kodlama;
  if (!kareler.hata.isEmpty()) {
    uyar(kareler.hata);
    co_return std::nullopt;
  }
  // The worker gets its own copies of the byte arrays, which share their data, so `kareler.kucuk`
  // is still there to be returned.
  auto yazma = isciyeVer(
      [tamYol, sdYol, tam = kareler.buyuk, sd = kareler.kucuk] { return ikisiniYaz(tamYol, tam, sdYol, sd); });
  const YazmaSonucu yazildi = co_await yazma;
  // One written file is already a visible change, so caches and counter are handled before a
  // partial write is reported as failure.
  if (yazildi.yazilan > 0) {
    onbellegiTemizle(tamYol);
    onbellegiTemizle(sdYol);
    guvenliArttir();
  }
  if (yazildi.yazilan < 2) {
    uyar(QStringLiteral("profil fotoğrafı yazılamadı: ") + yazildi.hata);
    co_return std::nullopt;
  }
  co_return std::move(kareler.kucuk);
}

// The counter rises even when there was no file to delete. An empty path, from a missing folder,
// is skipped.
void ProfilFotoServisi::kaldir() {
  for (const QString &yol : {benimTamYolu(), benimSdYolu()}) {
    if (yol.isEmpty())
      continue;
    if (QFile::exists(yol) && !QFile::remove(yol))
      uyar(QStringLiteral("silinemedi: ") + QFileInfo(yol).fileName());
    onbellegiTemizle(yol);
  }
  guvenliArttir();
}

void ProfilFotoServisi::kaldirPeer(const QString &anahtar) {
  const auto yol = uzakYolu(anahtar);
  if (!yol)
    return;
  if (QFile::exists(*yol) && !QFile::remove(*yol))
    uyar(QStringLiteral("silinemedi: ") + QFileInfo(*yol).fileName());
  onbellegiTemizle(*yol);
}

// Uses the path helper that creates and logs nothing; a missing folder or file simply gives none.
std::optional<QByteArray> ProfilFotoServisi::benimSdBaytlari() {
  const auto klasor = avatarKlasoru();
  if (!klasor)
    return std::nullopt;
  QFile f(QDir(*klasor).filePath(kBenimSd + kUzanti));
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  // The small photo is a few kilobytes; a file far larger is not one this service wrote.
  QByteArray bayt = f.read(4 * kIndirmeSiniri + 1);
  // The read asks for one byte beyond the cap of 4 × 204,800 = 819,200. A file of exactly that
  // size passes; a larger one shows up as 819,201 bytes and is refused without being read whole.
  if (bayt.size() > 4 * kIndirmeSiniri || f.error() != QFileDevice::NoError)
    return std::nullopt;
  return bayt;
}

QCoro::Task<std::optional<QString>> ProfilFotoServisi::benimIndir(QString kullaniciId) {
  const auto adres = hesapAvatarAdresi(kullaniciId.trimmed());
  if (!adres)
    co_return std::nullopt;
  const QString tamYol = benimTamYolu();
  const QString sdYol = benimSdYolu();
  if (tamYol.isEmpty())
    co_return std::nullopt;
  auto indirme = indir(*adres);
  const std::optional<QByteArray> govde = co_await indirme;
  if (!govde)
    co_return std::nullopt;
  // The body goes into both files as received, with no decoding or scaling, so the small file is
  // then as big as the full one.
  auto yazma = isciyeVer([tamYol, sdYol, b = *govde] { return ikisiniYaz(tamYol, b, sdYol, b); });
  const YazmaSonucu yazildi = co_await yazma;
  if (yazildi.yazilan > 0) {
    onbellegiTemizle(tamYol);
    onbellegiTemizle(sdYol);
    guvenliArttir();
  }
  if (yazildi.yazilan < 2) {
    uyar(QStringLiteral("indirilen profil fotoğrafı yazılamadı: ") + yazildi.hata);
    co_return std::nullopt;
  }
  co_return tamYol;
}

QCoro::Task<std::optional<QString>> ProfilFotoServisi::uzakIndir(QString anahtar, QString adres) {
  const auto yol = uzakYolu(anahtar);
  if (!yol)
    co_return std::nullopt;
  // Strict parsing turns a malformed address into an invalid one, which `indir` then refuses and
  // logs.
  auto indirme = indir(QUrl(adres, QUrl::StrictMode));
  const std::optional<QByteArray> govde = co_await indirme;
  if (!govde)
    co_return std::nullopt;
  const QString hedef = *yol;
  // An empty string means success here, so a failed write that gave no reason is reported as "?";
  // otherwise it would pass for a success.
  auto yazma = isciyeVer([hedef, b = *govde] {
    QString hata;
    return atomikYaz(hedef, b, false, &hata) ? QString() : (hata.isEmpty() ? QStringLiteral("?") : hata);
  });
  const QString hata = co_await yazma;
  if (!hata.isEmpty()) {
    uyar(QStringLiteral("indirilen fotoğraf yazılamadı: ") + hata);
    co_return std::nullopt;
  }
  onbellegiTemizle(hedef);
  co_return hedef;
}

namespace {
// Built on first use, so the hook can be set or called whatever the order of static
// initialisation.
std::function<void(const QString &)> &onbellekTemizleyici() {
  static std::function<void(const QString &)> t;
  return t;
}
} // namespace

void ProfilFotoServisi::onbellekTemizleyiciAyarla(std::function<void(const QString &)> temizleyici) {
  onbellekTemizleyici() = std::move(temizleyici);
}

void ProfilFotoServisi::onbellegiTemizle(const QString &yol) {
  if (const auto &t = onbellekTemizleyici())
    t(yol);
}

// The value is read inside the queued call, not here, so two calls before the event loop runs
// raise the counter by two.
void ProfilFotoServisi::guvenliArttir() {
  auto *uygulama = QCoreApplication::instance();
  KAVILO_ASSERT(uygulama, return );
  QMetaObject::invokeMethod(
      uygulama, [] { degisimSayaci.ayarla(degisimSayaci.deger() + 1); }, Qt::QueuedConnection);
}

// Signal handlers collect the body and the first failure in locals while the coroutine waits for
// `finished`. Every early stop aborts the reply, which brings `finished`, so success and failure
// leave through the same code below.
QCoro::Task<std::optional<QByteArray>> ProfilFotoServisi::indir(QUrl adres) {
  if (!adresIzinli(adres)) {
    uyar(QStringLiteral("indirme adresi reddedildi (https değil ya da geçersiz): ") + gorunenAdres(adres));
    co_return std::nullopt;
  }
  auto istemci = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest istek(adres);
  // The account server's addresses trust what the signalling connections trust.
  if (internetEslesme) {
    const QString hesap = internetEslesme->hesapApiAdresi();
    // The added "/" makes the match end at the base: host "a.b" does not also match "a.b.c", which
    // would otherwise get these TLS settings.
    if (!hesap.isEmpty() && adres.toString().startsWith(hesap + u'/'))
      istek.setSslConfiguration(internetEslesme->tlsAyari());
  }
  // A redirect is followed only to an address the download could have been given itself.
  istek.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  istek.setTransferTimeout(kBaglantiSuresiMs);
  std::unique_ptr<QNetworkReply> yanit(istemci->get(istek));
  QNetworkReply *r = yanit.get();

  QByteArray govde;
  QString hata;
  bool basliklarGeldi = false;
  // Stops the transfer from outside the reply's own signal, so that the awaiting code
  // never resumes inside a handler that is still running.
  auto kes = [&hata, r](const QString &neden) {
    // The first reason is kept. The abort that follows produces a network error of its own, which
    // must not replace it.
    if (!hata.isEmpty())
      return;
    hata = neden;
    QTimer::singleShot(0, r, [r] {
      // A reply that has already failed finishes by itself.
      if (!r->isFinished() && r->error() == QNetworkReply::NoError)
        r->abort();
    });
  };
  auto durum = [r] { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  auto oku = [&] {
    if (!r->isOpen())
      return;
    // The body of an error status or a stopped transfer is read and thrown away, so an error page
    // cannot end up as a photo.
    if (!hata.isEmpty() || durum() != 200) {
      r->readAll();
      return;
    }
    govde += r->readAll();
    // Counts the bytes really received, because the length header may be missing. 204,800 bytes
    // pass; one more stops the transfer.
    if (govde.size() > kIndirmeSiniri)
      kes(QStringLiteral("fotoğraf %1 bayttan büyük").arg(kIndirmeSiniri));
  };
  // Under the chosen policy the reply waits at a redirect until `redirectAllowed` is emitted, so
  // each hop is checked before it is requested.
  QObject::connect(r, &QNetworkReply::redirected, r, [&, r](const QUrl &yeni) {
    if (adresIzinli(yeni)) {
      emit r->redirectAllowed();
      return;
    }
    kes(QStringLiteral("yönlendirme reddedildi (https değil): ") + gorunenAdres(yeni));
  });
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
    const int kod = durum();
    if (kod == 0 || (kod >= 300 && kod < 400))
      return; // no status yet, or a redirect that the handler above decides on
    // Set for a final status only, so the time limit for the answer keeps running through
    // redirects.
    basliklarGeldi = true;
    if (kod != 200) {
      kes(QStringLiteral("HTTP ") + QString::number(kod));
      return;
    }
    bool uzunlukVar = false;
    const qlonglong uzunluk = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&uzunlukVar);
    // A declared length over the limit ends the download before the body has been transferred.
    if (uzunlukVar && uzunluk > kIndirmeSiniri)
      kes(QStringLiteral("fotoğraf %1 bayttan büyük (%2)").arg(kIndirmeSiniri).arg(uzunluk));
  });
  QObject::connect(r, &QNetworkReply::readyRead, r, oku);
  auto sure = saat().zamanlayiciYap();
  sure->baslat(kYanitSuresiMs, false, [&] {
    if (!basliklarGeldi)
      kes(QStringLiteral("yanıt %1 sn içinde gelmedi").arg(kYanitSuresiMs / 1000));
  });

  // A reply that has already finished will not emit the signal again, and waiting for it would not
  // end.
  if (!r->isFinished()) {
    auto bitis = qCoro(r, &QNetworkReply::finished);
    co_await std::move(bitis);
  }
  // The timer's callback refers to locals of this coroutine, so it must not fire after this point.
  sure->durdur();
  // Takes the bytes still buffered at the end. This can still exceed the size limit and set
  // `hata`, so it comes before the checks below.
  oku();
  const int kod = durum();
  const QString agHatasi = r->error() == QNetworkReply::NoError ? QString() : r->errorString();
  // The reply lives on until its deferred deletion, while the handlers refer to locals that end
  // with this coroutine.
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  // This may run inside the reply's own signal: the reply and the client go later.
  yanit.release()->deleteLater();
  istemci.release()->deleteLater();

  // Causes in order of precedence: a reason of our own, the status, the network error, an empty
  // body. Without any status the network error is the only explanation there is.
  if (hata.isEmpty() && kod != 200)
    hata = kod == 0 ? agHatasi : QStringLiteral("HTTP ") + QString::number(kod);
  // Catches a transfer that broke off after status 200; the part received so far is not returned
  // as a photo.
  if (hata.isEmpty() && !agHatasi.isEmpty())
    hata = agHatasi;
  if (hata.isEmpty() && govde.isEmpty())
    hata = QStringLiteral("boş yanıt");
  if (!hata.isEmpty()) {
    uyar(QStringLiteral("indirilemedi (%1): %2").arg(gorunenAdres(adres), hata));
    co_return std::nullopt;
  }
  co_return govde;
}

} // namespace kavilo
