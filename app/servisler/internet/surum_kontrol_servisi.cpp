/*
 * Turns the server's answer into an offer and an offer into a verified file on disk. Both network
 * coroutines work alike: lambdas on the reply's signals collect bytes and record the first failure
 * in a local `hata`, the coroutine waits for the reply to finish, reads what is left, cuts the
 * signals and only then judges the outcome. The check hands its body to cevabiCoz; the download
 * writes and hashes each accepted block, then compares the digest before the file gets its final
 * name. The lambdas hold references to the coroutine's locals, so disconnecting must come before
 * it ends.
 */
#include "servisler/internet/surum_kontrol_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/indirme_adresi.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "platform/uygulama_klasorleri.h"
#include "platform/yazmadan_tasima.h"
#include "servisler/internet/internet_eslesme_servisi.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo {

namespace {

// What an ended answer failed of: a status other than 200 ("HTTP n", or the network's
// error when none came), else the network's error; "" when it ended well.
QString _yanitHatasi(const QNetworkReply &r) {
  // The status is judged first because Qt also reports a 404 as a network error; a 200 whose body
  // broke off still gets its error from the last line.
  const int kod = r.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString agHatasi = r.error() == QNetworkReply::NoError ? QString() : r.errorString();
  if (kod != 200)
    return kod == 0 ? agHatasi : QStringLiteral("HTTP ") + QString::number(kod);
  return agHatasi;
}

void _surumYaz(const QString &satir) { qWarning().noquote() << QStringLiteral("SurumKontrol: ") + satir; }

// User info and query can carry credentials, so they are left out of the addresses put in log
// lines.
QString _gorunen(const QUrl &u) { return u.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery); }

// 64 digits are the 32 bytes of a SHA-256. The ranges are spelled out because QChar's own digit
// test also accepts digits of other scripts.
bool _hexMi(const QString &s) {
  if (s.size() != 64)
    return false;
  for (QChar c : s)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      return false;
  return true;
}

// A hidden temporary of our own in `klasor`: created with O_EXCL, owner-only.
int _geciciAc(const QString &klasor, QString *yol) {
  // Only a name already taken is worth another try; any other error, such as a folder without
  // write permission, ends the loop at once. On success the caller owns both the descriptor and
  // the file.
  for (int i = 0; i < 16; ++i) {
    const QString aday = QDir(klasor).filePath(QStringLiteral(".kavilo-guncelleme-") + kripto::rastgeleHex(6) +
                                               QStringLiteral(".part"));
    const int fd = ::open(QFile::encodeName(aday).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *yol = aday;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

bool _hepsiniYaz(int fd, const QByteArray &veri) {
  const char *p = veri.constData();
  qsizetype kalan = veri.size();
  while (kalan > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped, and a call
    // interrupted by a signal is repeated. After a negative return errno still tells the caller
    // why.
    const ssize_t n = ::write(fd, p, static_cast<size_t>(kalan));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    kalan -= n;
  }
  return true;
}

} // namespace

bool SurumKontrolServisi::linkIzinli(const QUrl &adres) { return indirmeAdresiIzinli(adres); }

bool SurumKontrolServisi::yonlendirmeIzinli(const QUrl &eski, const QUrl &yeni) {
  if (!linkIzinli(yeni))
    return false;
  // An http link to this machine passes linkIzinli, yet is refused here when the redirect comes
  // from https; the step from http up to https is allowed.
  return !(eski.scheme().toLower() == u"https" && yeni.scheme().toLower() != u"https");
}

// There are three outcomes: an offer, nothing with a reason in `hata`, or nothing and silence.
// Link and digest are examined only once the code is newer, so a bad digest beside an old code
// logs nothing.
std::optional<GuncellemeTeklifi> SurumKontrolServisi::cevabiCoz(const QByteArray &govde, QString *hata) {
  auto hataVer = [hata](const QString &h) {
    if (hata)
      *hata = h;
    return std::optional<GuncellemeTeklifi>{};
  };
  if (govde.size() > kCevapSiniri)
    return hataVer(QStringLiteral("yanıt %1 bayttan büyük").arg(kCevapSiniri));
  // Stateless makes a sequence cut off at the end an error at once, instead of being kept for a
  // next call that never comes.
  QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString metin = cozucu.decode(govde);
  if (cozucu.hasError())
    return hataVer(QStringLiteral("yanıt geçerli UTF-8 değil"));
  QJsonParseError je{};
  const QJsonDocument d = QJsonDocument::fromJson(metin.toUtf8(), &je);
  if (je.error != QJsonParseError::NoError || !d.isObject())
    return hataVer(QStringLiteral("yanıt bir JSON nesnesi değil: ") + je.errorString());
  // This platform's object; without it (or when it is not an object) no update.
  const QJsonValue bu = d.object().value(QStringLiteral("linux"));
  if (!bu.isObject())
    return std::nullopt;
  const QJsonObject o = bu.toObject();
  // A missing "kod" reads as 0 and ends quietly below as not newer; a JSON null is present but no
  // number, so it is refused.
  const QJsonValue kodD = o.value(QStringLiteral("kod"));
  if (!kodD.isUndefined() && !kodD.isDouble())
    return hataVer(QStringLiteral("\"kod\" sayı değil"));
  const double kodH = kodD.toDouble(0);
  // A fraction is cut off; a code beyond int is no build of ours.
  if (!(kodH >= -2e9 && kodH <= 2e9))
    return hataVer(QStringLiteral("\"kod\" geçersiz"));
  // 418.9 becomes 418. The range had to be checked first, as converting a double that int cannot
  // hold is undefined.
  const int kod = static_cast<int>(kodH);
  const QJsonValue linkD = o.value(QStringLiteral("indirmeLinki"));
  if (!linkD.isUndefined() && !linkD.isString())
    return hataVer(QStringLiteral("\"indirmeLinki\" metin değil"));
  const QString link = linkD.toString().trimmed();
  // With kKod at 417, a code of 417 ends here and 418 goes on.
  if (kod <= kKod || link.isEmpty())
    return std::nullopt;
  // StrictMode keeps Qt from repairing a malformed link into some other address.
  const QUrl url(link, QUrl::StrictMode);
  if (!linkIzinli(url))
    return hataVer(QStringLiteral("indirme adresi reddedildi (https değil ya da geçersiz): ") + _gorunen(url));
  const QJsonValue ozetD = o.value(QStringLiteral("sha256"));
  const QString ozet = ozetD.toString().trimmed();
  if (!ozetD.isString() || !_hexMi(ozet))
    return hataVer(QStringLiteral("%1 için geçerli bir SHA-256 özeti yok; güncelleme önerilmiyor").arg(kod));
  const QJsonValue adD = o.value(QStringLiteral("ad"));
  const QJsonValue zorunluD = o.value(QStringLiteral("zorunlu"));
  if ((!adD.isUndefined() && !adD.isString()) || (!zorunluD.isUndefined() && !zorunluD.isBool()))
    return hataVer(QStringLiteral("\"ad\" ya da \"zorunlu\" yanlış türde"));
  GuncellemeTeklifi t;
  t.kod = kod;
  t.indirmeLinki = link;
  // An offer of code 418 without a name is shown as "beta 418".
  t.ad = adD.isString() ? adD.toString() : QStringLiteral("beta ") + QString::number(kod);
  t.zorunlu = zorunluD.toBool(false);
  t.sha256 = ozet.toLower();
  return t;
}

QString SurumKontrolServisi::dosyaAdi(const QUrl &adres) {
  // Decoding comes before the cut so that an encoded separator counts as one: "/d/..%2F.paket.deb"
  // is cut to ".paket.deb" and ends as "paket.deb".
  QString ad = adres.path(QUrl::FullyDecoded);
  const qsizetype kesme = std::max(ad.lastIndexOf(u'/'), ad.lastIndexOf(u'\\'));
  if (kesme >= 0)
    ad = ad.mid(kesme + 1);
  QString temiz;
  for (QChar c : std::as_const(ad)) {
    if (c.unicode() < 0x20 || c == u'\x7f' || QStringLiteral(":*?\"<>|").contains(c))
      continue;
    temiz += c;
  }
  while (temiz.startsWith(u'.') || temiz.startsWith(u' '))
    temiz.remove(0, 1);
  temiz = temiz.trimmed();
  // The end is kept, because the extension stands there.
  if (temiz.size() > 200)
    temiz = temiz.right(200);
  return temiz.isEmpty() ? QStringLiteral("kavilo-guncelleme") : temiz;
}

QString SurumKontrolServisi::indirmeKlasoru() {
  const QString indirilenler = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QString ev = QDir::homePath();
  // XDG gives the home folder itself when no Downloads folder is set up.
  if (!indirilenler.isEmpty() && QDir(indirilenler) != QDir(ev) && QFileInfo(indirilenler).isDir())
    return indirilenler;
  // An empty result makes apkIndir stop before it opens a file.
  return klasorler::destekHazirla().value_or(QString());
}

QCoro::Task<std::optional<GuncellemeTeklifi>> SurumKontrolServisi::yeniSurumVarMi() {
  if (!internetEslesme) {
    birKezYaz(QStringLiteral("SurumKontrol: sinyal istemcisi yok; güncelleme sorulmuyor"));
    co_return std::nullopt;
  }
  // Address and TLS settings are read anew at each call, so a change takes effect with the next
  // check.
  const QString taban = internetEslesme->hesapApiAdresi();
  if (taban.isEmpty()) {
    birKezYaz(QStringLiteral("SurumKontrol: hesap sunucusunun adresi yok; güncelleme sorulmuyor"));
    co_return std::nullopt;
  }
  auto t = yeniSurumVarMi(taban, internetEslesme->tlsAyari());
  co_return co_await std::move(t);
}

QCoro::Task<std::optional<GuncellemeTeklifi>> SurumKontrolServisi::yeniSurumVarMi(QString taban, QSslConfiguration tls) {
  // Without this a base ending in "/" would ask for "//surum".
  while (taban.endsWith(u'/'))
    taban.chop(1);
  const QUrl adres(taban + QStringLiteral("/surum"), QUrl::StrictMode);
  if (!linkIzinli(adres)) {
    _surumYaz(QStringLiteral("hesap sunucusunun adresi reddedildi (https değil): ") + _gorunen(adres));
    co_return std::nullopt;
  }
  // Declared before the reply so that it is destroyed after it: the reply depends on its manager
  // if the coroutine is dropped while waiting.
  auto istemci = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest istek(adres);
  istek.setSslConfiguration(tls);
  // Qt follows redirects by itself here and refuses a step from https to http; the download
  // decides on each one in its own handler.
  istek.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  std::unique_ptr<QNetworkReply> yanit(istemci->get(istek));
  QNetworkReply *r = yanit.get();
  QByteArray govde;
  QString hata;
  bool basliklar = false;
  // The first reason wins. abort() emits finished, which could resume the coroutine while a
  // handler of the same reply is still running, so it is posted to the event loop; by then the
  // reply may have ended by itself, hence the second look.
  auto kes = [&hata, r](const QString &neden) {
    if (!hata.isEmpty())
      return;
    hata = neden;
    QTimer::singleShot(0, r, [r] {
      if (!r->isFinished() && r->error() == QNetworkReply::NoError)
        r->abort();
    });
  };
  // Aborting closes the reply, and a closed device must not be read. The size is tested after
  // appending, so the check also covers answers that announced no length.
  auto oku = [&] {
    if (!r->isOpen())
      return;
    govde += r->readAll();
    if (govde.size() > kCevapSiniri)
      kes(QStringLiteral("yanıt %1 bayttan büyük").arg(kCevapSiniri));
  };
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
    const int kod = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect's head is not the answer's: leaving `basliklar` false keeps the 8 s running
    // across redirects.
    if (kod == 0 || (kod >= 300 && kod < 400))
      return;
    basliklar = true;
    if (kod != 200)
      kes(QStringLiteral("HTTP ") + QString::number(kod));
    bool var = false;
    const qlonglong uzunluk = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&var);
    if (var && uzunluk > kCevapSiniri)
      kes(QStringLiteral("yanıt %1 bayttan büyük").arg(kCevapSiniri));
  });
  QObject::connect(r, &QNetworkReply::readyRead, r, oku);
  // Connecting and the answer's head: 8 s from sending the request.
  auto sure = saat().zamanlayiciYap();
  sure->baslat(kBaglantiSuresiMs, false, [&] {
    if (!basliklar)
      kes(QStringLiteral("yanıt %1 sn içinde gelmedi").arg(kBaglantiSuresiMs / 1000));
  });
  // A reply that has already finished will not emit the signal again, and waiting for it would
  // never end.
  if (!r->isFinished()) {
    auto bitis = qCoro(r, &QNetworkReply::finished);
    co_await std::move(bitis);
  }
  sure->durdur();
  // Bytes may still be waiting when finished arrives, and reading them can set `hata` for size, so
  // this comes before the verdict.
  oku();
  const QString yanitHatasi = _yanitHatasi(*r);
  // The handlers refer to locals that are about to go, while the objects live on until the event
  // loop deletes them. They are not deleted directly because this code may be running inside the
  // reply's own finished signal.
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  yanit.release()->deleteLater();
  istemci.release()->deleteLater();
  // Our own reason goes first: after an abort the network error would only say that the operation
  // was cancelled.
  if (hata.isEmpty())
    hata = yanitHatasi;
  if (!hata.isEmpty()) {
    _surumYaz(hata);
    co_return std::nullopt;
  }
  QString neden;
  std::optional<GuncellemeTeklifi> t = cevabiCoz(govde, &neden);
  if (!neden.isEmpty())
    _surumYaz(neden);
  co_return t;
}

QCoro::Task<SurumKontrolServisi::Indirilen> SurumKontrolServisi::apkIndir(GuncellemeTeklifi teklif, Ilerleme ilerleme) {
  // Unlike the check, a download goes ahead without the signalling client, using Qt's default TLS
  // settings.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (internetEslesme)
    tls = internetEslesme->tlsAyari();
  auto t = apkIndir(std::move(teklif), std::move(ilerleme), tls, QString());
  co_return co_await std::move(t);
}

QCoro::Task<SurumKontrolServisi::Indirilen> SurumKontrolServisi::apkIndir(GuncellemeTeklifi teklif, Ilerleme ilerleme,
                                                                           QSslConfiguration tls, QString klasor) {
  // Starts as indirilemedi, which the early returns pass on; only a digest mismatch reports
  // dogrulanamadi.
  Indirilen sonuc;
  // The offer is a plain struct that a caller can fill without cevabiCoz, so its link and digest
  // are checked again.
  const QUrl url(teklif.indirmeLinki, QUrl::StrictMode);
  if (!linkIzinli(url)) {
    _surumYaz(QStringLiteral("apkIndir adres reddedildi (https değil): ") + _gorunen(url));
    co_return sonuc;
  }
  if (!_hexMi(teklif.sha256)) {
    _surumYaz(QStringLiteral("apkIndir özeti olmayan bir teklif indirilmez"));
    co_return sonuc;
  }
  if (klasor.isEmpty())
    klasor = indirmeKlasoru();
  QString gecici;
  const int fd = klasor.isEmpty() ? -1 : _geciciAc(klasor, &gecici);
  if (fd < 0) {
    _surumYaz(QStringLiteral("apkIndir geçici dosya açılamadı: ") + klasor);
    co_return sonuc;
  }
  // Nothing closes `fd` or removes the temporary by itself: each return from here on has to do so,
  // unless the file was moved into place.
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ozet(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ozet || EVP_DigestInit_ex(ozet.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    ::unlink(QFile::encodeName(gecici).constData());
    _surumYaz(QStringLiteral("apkIndir SHA-256 başlatılamadı"));
    co_return sonuc;
  }

  auto istemci = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest istek(url);
  istek.setSslConfiguration(tls);
  // The reply now stops at each redirect until redirectAllowed is emitted by the handler below.
  istek.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  std::unique_ptr<QNetworkReply> yanit(istemci->get(istek));
  QNetworkReply *r = yanit.get();
  // The network thread stops reading once this much waits for the loop: without a bound
  // the whole file piles up in memory whenever the disk or the hash falls behind.
  r->setReadBufferSize(kOkumaTamponu);
  QString hata;
  qint64 alinan = 0;
  // Stays -1 when no length is announced; progress then shows an unknown total and the
  // completeness test is skipped.
  qint64 toplam = -1;
  // The last address accepted, so that each step is compared with the one before it: after http to
  // https, a return to http is refused although the link began as http.
  QUrl simdiki = url;
  auto kes = [&hata, r](const QString &neden) {
    if (!hata.isEmpty())
      return;
    hata = neden;
    QTimer::singleShot(0, r, [r] {
      if (!r->isFinished() && r->error() == QNetworkReply::NoError)
        r->abort();
    });
  };
  auto durgun = saat().zamanlayiciYap();
  // Restarted by each block that arrives, so it limits silence and not the length of the whole
  // download.
  auto durgunKur = [&] {
    durgun->baslat(kDurgunlukMs, false, [&] { kes(QStringLiteral("%1 sn boyunca veri gelmedi").arg(kDurgunlukMs / 1000)); });
  };
  durgunKur();
  auto oku = [&] {
    if (!r->isOpen())
      return;
    // Bytes are taken out even if they are then dropped: with a bounded buffer an unread body
    // would stall the transfer. The body of an error or redirect must reach neither file nor
    // digest.
    const QByteArray parca = r->readAll();
    if (parca.isEmpty())
      return;
    durgunKur();
    if (!hata.isEmpty() || r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
      return;
    // Tested before writing, so the temporary never grows past the limit; exactly 2 GiB still
    // passes.
    if (alinan + parca.size() > kBoyutSiniri) {
      kes(QStringLiteral("dosya 2 GiB'den büyük"));
      return;
    }
    if (!_hepsiniYaz(fd, parca)) {
      kes(QStringLiteral("yazılamadı: ") + QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    // The digest takes the same bytes in the same order as the file, which saves reading it again
    // afterwards.
    EVP_DigestUpdate(ozet.get(), parca.constData(), static_cast<size_t>(parca.size()));
    alinan += parca.size();
    if (ilerleme)
      ilerleme(alinan, toplam);
  };
  QObject::connect(r, &QNetworkReply::redirected, r, [&, r](const QUrl &yeni) {
    if (yonlendirmeIzinli(simdiki, yeni)) {
      simdiki = yeni;
      emit r->redirectAllowed();
      return;
    }
    // Without redirectAllowed the reply would just wait, so a refusal has to abort it.
    kes(QStringLiteral("yönlendirme reddedildi: ") + _gorunen(yeni));
  });
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
    const int kod = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (kod == 0 || (kod >= 300 && kod < 400))
      return;
    if (kod != 200) {
      kes(QStringLiteral("HTTP ") + QString::number(kod));
      return;
    }
    // An announced size over the limit ends the transfer early; an unannounced one is caught while
    // reading.
    bool var = false;
    const qlonglong uzunluk = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&var);
    if (var && uzunluk > kBoyutSiniri)
      kes(QStringLiteral("dosya 2 GiB'den büyük (%1 bayt bildirildi)").arg(uzunluk));
    else if (var)
      toplam = uzunluk;
  });
  QObject::connect(r, &QNetworkReply::readyRead, r, oku);
  if (!r->isFinished()) {
    auto bitis = qCoro(r, &QNetworkReply::finished);
    co_await std::move(bitis);
  }
  durgun->durdur();
  // This read still writes, hashes and counts, so it must precede the length test and the final
  // digest.
  oku();
  const QString yanitHatasi = _yanitHatasi(*r);
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  yanit.release()->deleteLater();
  istemci.release()->deleteLater();
  if (hata.isEmpty())
    hata = yanitHatasi;
  // With 1000 bytes announced and 900 received the file is reported as incomplete, not as a digest
  // mismatch.
  if (hata.isEmpty() && toplam >= 0 && alinan != toplam)
    hata = QStringLiteral("eksik geldi (%1 / %2 bayt)").arg(alinan).arg(toplam);
  // Forces delayed write errors to show while the file can still be rejected.
  if (hata.isEmpty() && ::fsync(fd) != 0)
    hata = QStringLiteral("diske yazılamadı");
  ::close(fd);
  const QByteArray geciciYerel = QFile::encodeName(gecici);
  if (!hata.isEmpty()) {
    ::unlink(geciciYerel.constData());
    _surumYaz(QStringLiteral("apkIndir ") + hata);
    co_return sonuc;
  }
  unsigned char ham[EVP_MAX_MD_SIZE];
  unsigned int hamUzunluk = 0;
  EVP_DigestFinal_ex(ozet.get(), ham, &hamUzunluk);
  const QString gelen =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ham), static_cast<qsizetype>(hamUzunluk)).toHex());
  // toHex gives lower case, so the offer's digest is lowered to match.
  if (gelen != teklif.sha256.toLower()) {
    ::unlink(geciciYerel.constData());
    _surumYaz(QStringLiteral("SHA-256 uyuşmadı"));
    sonuc.sonuc = Sonuc::dogrulanamadi;
    co_return sonuc;
  }
  // Readable by all, executable by none.
  ::chmod(geciciYerel.constData(), 0644);
  // The name comes from the offer's link, not from the address the redirects led to.
  const QString hedef = QDir(klasor).filePath(dosyaAdi(url));
  std::optional<QString> yer;
  // Tries the plain name first, then numbered ones: if the plain name and candidate 1 are taken, n
  // = 2 is next. Only EEXIST moves on, since another name would not cure a different error.
  for (int n = 0; n < 1000 && !yer; ++n) {
    TasimaHatasi th;
    const QString aday = n == 0 ? hedef : tasimaAdayi(hedef, n, TasimaAdlandirma::dosya);
    yer = yazmadanTasi(gecici, aday, TasimaAdlandirma::tek, &th);
    if (!yer && th.kod != EEXIST)
      break;
  }
  if (!yer) {
    ::unlink(geciciYerel.constData());
    _surumYaz(QStringLiteral("apkIndir yerine konamadı: ") + hedef);
    co_return sonuc;
  }
  sonuc.sonuc = Sonuc::tamam;
  // The place actually taken, which may carry a number the link's name lacks.
  sonuc.yol = *yer;
  qInfo().noquote() << QStringLiteral("SurumKontrol: indirildi ve doğrulandı: ") + sonuc.yol;
  co_return sonuc;
}

} // namespace kavilo
