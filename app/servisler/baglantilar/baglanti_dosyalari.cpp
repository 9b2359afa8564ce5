// The links' files: a link's picture and icon in the support folder (named by its
// uuid, kept inside that folder), the icon, logo and file fetches over HTTP with their
// phase and size limits (no cookies or stored credentials), and a downloaded file's
// name and its private download folder.
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/baglanti_servisi_ic.h"

#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"

#include <QDebug>
#include <QDir>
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

#include <functional>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace kavilo {

namespace {

using baglanti_ic::kOkumaParcasi;
using baglanti_ic::uuidYap;


// Part of each path resimDosyasi builds; with another name here, pictures and icons already on
// disk would no longer be found through it.
const QString kResimKlasoru = QStringLiteral("baglanti_kucuk");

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
  // The check works on the cleaned text of the path, not on the file system. With the folder
  // "/d/k", the name "../k2/x" cleans to "/d/k2/x", which the slash after the prefix keeps from
  // passing as "/d/k/...". A name that still holds a slash after the prefix is refused too, so the
  // result is a direct child of the folder.
  const QString k = QDir::cleanPath(klasor);
  const QString yol = QDir::cleanPath(k + u'/' + ad);
  if (!yol.startsWith(k + u'/') || yol.mid(k.size() + 1).contains(u'/'))
    return std::nullopt;
  return yol;
}

// Path of a link's own file: its uuid followed by `son`, which is ".jpg" for the picture and
// "_ikon.png" for the icon. The uuid is checked first, so a bad one does not even create the
// folder. The file itself need not exist.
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
  // Three separate waits in milliseconds, of which one runs at a time: until the request is sent,
  // then until the headers, then between two pieces of the body. No total time is set, so a long
  // body may take any time as long as pieces keep coming.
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
  // Both are set before calistir and either may stay empty, which counts as acceptance.
  // `basliklar` has answered true before `parca` gets its first piece, so it can prepare what
  // `parca` writes to.
  std::function<bool(QNetworkReply &)> basliklar;
  std::function<bool(const QByteArray &)> parca;

  // Runs the fetch and answers true only for a complete 200 response that both callbacks accepted.
  // An object serves one fetch, since its flags and `bitis_` are not reset, and it must outlive
  // the wait because the signal handlers hold `this`.
  QCoro::Task<bool> calistir(QString adres, GetirmeSiniri sinir, const char *bilesen) {
    bilesen_ = bilesen;
    sinir_ = sinir;
    // Strict parsing leaves a malformed address invalid instead of letting Qt repair it into a
    // different one.
    QNetworkRequest istek{QUrl(adres, QUrl::StrictMode)};
    istek.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    istek.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    istek.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    yanit_ = ag_.get(istek);
    // Bounds what the reply holds in memory between reads, so a fast server cannot pile up the
    // body ahead of the size checks in `parca`.
    yanit_->setReadBufferSize(kOkumaParcasi);
    sure_.setSingleShot(true);
    QObject::connect(&sure_, &QTimer::timeout, [this] { hata("süre doldu"); });
    QObject::connect(yanit_, &QNetworkReply::requestSent, [this] {
      // Qt can emit requestSent again after a redirect, which gives the new request its own wait
      // for headers. Once the final headers are in, the body timer must not be replaced.
      if (!basliklarGeldi_)
        sure_.start(sinir_.basliklarMs);
    });
    QObject::connect(yanit_, &QNetworkReply::metaDataChanged, [this] { basliklariAl(); });
    QObject::connect(yanit_, &QNetworkReply::readyRead, [this] { oku(); });
    QObject::connect(yanit_, &QNetworkReply::finished, [this] { bitti(); });
    sure_.start(sinir.istekMs);
    const auto bitis = bitis_;
    co_await bitis->bekle();
    // The fetch may have ended inside one of the reply's own signals, so the reply is deleted
    // later from the event loop.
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

  // 0 while no status has arrived, which none of the comparisons takes for success.
  int durum() const { return yanit_ ? yanit_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; }
  // The single way out of a fetch; the first result stands. `tamam_` is set before the completion,
  // because the waiting calistir reads it as soon as it resumes.
  void bitir(bool basarili) {
    if (bitis_->bittiMi())
      return;
    tamam_ = basarili;
    sure_.stop();
    if (yanit_) {
      // abort() emits finished; if still connected, that would run bitti in the middle of this
      // call and report a second failure.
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
    // A redirect's own headers are passed over and the response after it decides. A 3xx that leads
    // nowhere, such as 304, still fails in bitti, where the status is not 200.
    if (basliklarGeldi_ || (d >= 300 && d < 400))
      return;
    if (d != 200)
      return hata("durum");
    basliklarGeldi_ = true;
    // The callback can refuse before any of the body is handed on, for instance when the announced
    // length is over the limit.
    if (basliklar && !basliklar(*yanit_))
      return hata("başlıklar");
    sure_.start(sinir_.aktarimMs);
  }
  // Hands on what has arrived. On a refusal the fetch has already ended when this returns false,
  // so callers must neither restart the timer nor report success.
  bool al() {
    const QByteArray p = yanit_->readAll();
    if (!p.isEmpty() && parca && !parca(p)) {
      hata("gövde");
      return false;
    }
    return true;
  }
  void oku() {
    // Bytes that come before accepted headers stay in the reply, and a later readAll takes them.
    if (!basliklarGeldi_)
      return;
    if (al())
      sure_.start(sinir_.aktarimMs);
  }
  void bitti() {
    // All three are needed: a connection can break after a 200, and a response can finish without
    // its headers having been accepted.
    if (yanit_->error() != QNetworkReply::NoError || durum() != 200 || !basliklarGeldi_)
      return hata("yanıt");
    // Takes what came after the last readyRead; without it the tail of the body could be lost.
    // That tail can still break the size limit.
    if (al())
      bitir(true);
  }
};

// The gate alone also lets through rtsp, rtmp and mms addresses, so the second check must hold as
// well before a GET is made.
bool httpGecerMi(const QString &adres) {
  return BaglantiServisi::guvenliAdresMi(adres) && BaglantiServisi::tvDesteklerMi(adres);
}

// The announced length when above 0.
std::optional<qint64> duyurulanBoy(QNetworkReply &y) {
  // A missing, unreadable or zero length gives nothing. Callers let such a response start and rely
  // on counting the bytes as they come.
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
  // The ending counts its dot, and a dot at the very start does not begin one. With a limit of 10,
  // "abcdefgh.jpg" (12 bytes) keeps ".jpg", leaves 6 bytes for the rest and becomes "abcdef.jpg".
  const QString son = nokta > 0 && ad.size() - nokta <= 16 ? ad.mid(nokta) : QString();
  QString govde = ad.left(ad.size() - son.size());
  const qsizetype kalan = sinir - son.toUtf8().size();
  while (!govde.isEmpty() && govde.toUtf8().size() > kalan) {
    govde.chop(1);
    // Removing the low half of a surrogate pair leaves the high half at the end, which is not a
    // character by itself and goes too.
    if (!govde.isEmpty() && govde.back().isHighSurrogate())
      govde.chop(1);
  }
  return govde + son;
}

} // namespace

// One changeable set for the process. Each fetch copies it at its start, so a change applies from
// the next fetch on.
BaglantiServisi::DosyaSinirlari &BaglantiServisi::dosyaSinirlari() {
  static DosyaSinirlari s;
  return s;
}

// The uuid becomes a file name, so dots and slashes are out and "../x" cannot name another folder.
// Letters are compared by range because only ASCII ones count.
bool BaglantiServisi::dosyaAdiOlurMu(const QString &uuid) {
  // 1 to 64 of [0-9A-Za-z_-], nothing else (not even a final line feed).
  if (uuid.isEmpty() || uuid.size() > 64)
    return false;
  for (const QChar c : uuid) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' || u == u'-'))
      return false;
  }
  return true;
}

// Writes the picture on a worker thread and returns its path. An empty path carries a failure out
// of the worker, and the exception is thrown only back in the coroutine.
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

// Gives the place where the icon belongs, whether or not one is stored there. It runs on a worker
// because finding the path may create the folder.
QCoro::Task<std::optional<QString>> BaglantiServisi::ikonYolu(Baglanti baglanti) {
  auto is = QtConcurrent::run([baglanti] { return resimDosyasi(baglanti, QStringLiteral("_ikon.png")); });
  co_return co_await std::move(is);
}

QCoro::Task<bool> BaglantiServisi::ikonKaydet(Baglanti baglanti, QString adres) {
  // The uuid is checked before the fetch, so nothing is downloaded that could not be stored.
  if (!dosyaAdiOlurMu(baglanti.uuid) || !httpGecerMi(adres))
    co_return false;
  const DosyaSinirlari s = dosyaSinirlari();
  QByteArray govde;
  auto g = std::make_unique<Getirme>();
  // The length is tested twice: here as announced, then in `parca` as received, since a server may
  // announce none or send more than it said.
  g->basliklar = [](QNetworkReply &y) { return duyurulanBoy(y).value_or(0) <= kIkonSiniri; };
  g->parca = [&govde](const QByteArray &p) {
    govde += p;
    return govde.size() <= kIkonSiniri;
  };
  const bool tamam = co_await g->calistir(adres, {s.ikonIstekMs, s.ikonBasliklarMs, s.ikonAktarimMs}, "ikonKaydet");
  // An empty body counts as a failure, so an existing icon is not replaced by an empty file.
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

// Returns the image bytes without storing them. Addresses that carry credentials are refused
// before any request is made.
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

// Finds the icon from the stored picture path. A path that already ends in "_ikon.png" is returned
// as it is, without looking at the disk. Otherwise the icon is sought beside the picture: for the
// uuid "a1", "/d/a1.jpg" leads to "/d/a1_ikon.png", which must exist.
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
  // The path stays encoded while it is split, so an encoded slash does not count as a separator:
  // "/x/a%2Fb.pdf" gives "a%2Fb.pdf", then "a/b.pdf", and finally "a_b.pdf".
  const QString yol = QUrl(adres).path(QUrl::FullyEncoded);
  const qsizetype kesme = yol.lastIndexOf(u'/');
  QString ad = QUrl::fromPercentEncoding((kesme >= 0 ? yol.mid(kesme + 1) : yol).toUtf8());
  if (const auto m = yerlesim.match(QString::fromUtf8(icerikYerlesimi)); m.hasMatch())
    ad = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
  // Must follow the decoding, which can bring separators back. A header name of "../../x.sh"
  // becomes ".._.._x.sh" here and "_.._x.sh" once the leading dots are dropped.
  ad.replace(yasakli, QStringLiteral("_"));
  QString temiz;
  // Format characters include the marks that reverse text direction and can make a name show a
  // different ending.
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
  // Four bytes are kept free for ".pdf", so the limit still holds. A nameless PDF becomes
  // "indirilen.pdf", since the fallback name is set before this.
  if (!temiz.contains(u'.') && mimeTuru.toLower().contains(u"pdf"))
    temiz = baytaKes(temiz, kIndirmeAdiBayti - 4) + QStringLiteral(".pdf");
  return temiz;
}

QCoro::Task<std::optional<IndirilenDosya>> BaglantiServisi::dosyaIndir(QString adres, IlerlemeIslevi ilerleme) {
  auto indirme = dosyaIndir(std::move(adres), std::move(ilerleme), nullptr);
  co_return co_await std::move(indirme);
}

namespace {

int _eskileriSil(const QString &klasor, const QDateTime &sinir) {
  int n = 0;
  // Plain files only, links not followed.
  const QFileInfoList liste = QDir(klasor).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
  for (const QFileInfo &f : liste)
    if (f.lastModified() < sinir && QFile::remove(f.absoluteFilePath()))
      ++n;
  return n;
}

} // namespace

QCoro::Task<int> BaglantiServisi::eskiIndirmeleriSil(QDateTime simdi, qint64 yasMs) {
  const std::optional<QString> klasor = indirmeKlasoru();
  if (!klasor)
    co_return 0;
  // Files last modified before this moment go: with a `yasMs` of 86,400,000, those more than a day
  // old. The count returned covers only files really removed.
  const QDateTime sinir = simdi.addMSecs(-yasMs);
  QFuture<int> is = QtConcurrent::run(&_eskileriSil, *klasor, sinir);
  const int n = co_await is;
  co_return n;
}

// Streams the body into a new file in the download folder. `iptal` is looked at when the headers
// and each piece arrive, so a cancel takes effect at the next of these. A failure or cancel after
// the file was created removes it.
QCoro::Task<std::optional<IndirilenDosya>> BaglantiServisi::dosyaIndir(QString adres, IlerlemeIslevi ilerleme,
                                                                      std::shared_ptr<const bool> iptal) {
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
  // Declared after the locals that its callbacks capture by reference, so it is destroyed before
  // them.
  auto g = std::make_unique<Getirme>();
  g->basliklar = [&](QNetworkReply &y) {
    if (iptal && *iptal)
      return false;
    toplam = duyurulanBoy(y);
    if (toplam && *toplam > s.dosyaBayt)
      return false;
    ad = indirmeAdi(adres, y.rawHeader("Content-Disposition"), y.header(QNetworkRequest::ContentTypeHeader).toString());
    // The fresh uuid in front keeps two downloads of the same name apart; the caller still gets
    // the plain name in `ad`.
    const auto yol = icindeki(*klasor, uuidYap() + u'_' + ad);
    if (!yol)
      return false;
    // Created new, never through a link planted at the name.
    const int fd =
        ::open(QFile::encodeName(*yol).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    // Set only once this call has created the file, so the cleanup below never deletes one that
    // was already there, yet does remove it when the next open fails.
    hedef = *yol;
    if (!dosya.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      return false;
    }
    return true;
  };
  g->parca = [&](const QByteArray &p) {
    if (iptal && *iptal)
      return false;
    alinan += p.size();
    if (alinan > s.dosyaBayt || dosya.write(p) != p.size())
      return false;
    if (ilerleme)
      ilerleme(alinan, toplam);
    return true;
  };
  const bool tamam = co_await g->calistir(adres, {s.dosyaIstekMs, s.dosyaBasliklarMs, s.dosyaAktarimMs}, "dosyaIndir");
  // Buffered bytes may reach the disk only now, so a full disk can show up here after every write
  // succeeded.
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
