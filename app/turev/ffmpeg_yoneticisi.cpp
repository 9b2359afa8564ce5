/*
 * Finds ffmpeg on the machine or, at most once per run, downloads an archive, checks its SHA-256
 * digest and unpacks the program from it; it also runs the programs under time limits. A plain
 * lookup tries the cached path, then the known folders, then starts the fetch in the background
 * and returns nothing. The waiting lookup makes that same call first and then waits on the shared
 * record of the fetch. The state is in file-level variables without locks, and only the unpacking
 * is handed to a worker.
 */
#include "turev/ffmpeg_yoneticisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/indirme_adresi.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace kavilo {

namespace {

const QString kFfmpeg = QStringLiteral("ffmpeg");
const QString kFfprobe = QStringLiteral("ffprobe");

void _yaz(const QString &metin) { qInfo().noquote() << QStringLiteral("FfmpegYoneticisi: ") + metin; }
void _uyar(const QString &metin) { qWarning().noquote() << QStringLiteral("FfmpegYoneticisi: ") + metin; }

// The one fetch of a run and those who wait for it.
struct Indirme {
  // Until this is true an empty sonuc means "not known yet"; afterwards it means the fetch failed.
  bool bitti = false;
  std::optional<QString> sonuc;
  // A waiter that timed out leaves its callback here, so each one must bear being called late.
  std::vector<std::function<void()>> bekleyenler;
};

// Filled by a lookup that found the program or by a fetch that succeeded, and then returned
// without looking at the disk again.
std::optional<QString> g_onbellekYol;
// Stays true after a failed fetch, so a run does not try again; only testIcinSifirla clears it.
bool g_indirmeBasladi = false;
// Null until a lookup has found nothing; it also tells the current fetch from one started before a
// reset.
std::shared_ptr<Indirme> g_indirme;
QString g_yanKlasor; // tests: instead of the executable's folder
// Not owned. While null, _ayar uses the store of the settings service if there is one.
TercihDeposu *g_depo = nullptr;

// The first completion wins and later ones are ignored. The result is stored before the callbacks
// run, because a woken waiter reads it from `d`.
void _tamamla(const std::shared_ptr<Indirme> &d, std::optional<QString> sonuc) {
  if (d->bitti)
    return;
  d->bitti = true;
  d->sonuc = std::move(sonuc);
  // Moved out first, so that a callback which touches the record cannot disturb the loop.
  auto bekleyenler = std::move(d->bekleyenler);
  d->bekleyenler.clear();
  for (auto &f : bekleyenler)
    f();
}

bool _calisabilirDosya(const QString &yol) {
  const QFileInfo f(yol);
  return f.isFile() && f.isExecutable();
}

// PATH, the executable's folder, the application-support folder.
std::optional<QString> _bul(const QString &ad) {
  const QString yolda = QStandardPaths::findExecutable(ad);
  if (!yolda.isEmpty() && _calisabilirDosya(yolda))
    return QFileInfo(yolda).absoluteFilePath();
  const QString yan = g_yanKlasor.isEmpty() ? QCoreApplication::applicationDirPath() : g_yanKlasor;
  if (!yan.isEmpty() && _calisabilirDosya(yan + u'/' + ad))
    return yan + u'/' + ad;
  // The fetch puts its file here, so a later run finds it without downloading again.
  const QString destek = klasorler::destek();
  if (!destek.isEmpty() && _calisabilirDosya(destek + u'/' + ad))
    return destek + u'/' + ad;
  return std::nullopt;
}

// The default stands in only for a missing value: one that is blank stays empty after trimming,
// and an empty address or digest stops the fetch.
QString _ayar(const QString &anahtar, const QString &varsayilan) {
  TercihDeposu *depo = g_depo ? g_depo : (ayarlar ? &ayarlar->depo() : nullptr);
  if (!depo)
    return varsayilan;
  return depo->metin(anahtar).value_or(varsayilan).trimmed();
}

// Not found with an empty hata means the archive was read to its end without a match.
struct CikarmaSonucu {
  bool bulundu = false;
  QString hata; // empty when nothing went wrong
};

QString _girdiAdi(archive_entry *e) {
  if (const char *u = archive_entry_pathname_utf8(e))
    return QString::fromUtf8(u);
  if (const char *p = archive_entry_pathname(e))
    return QString::fromLocal8Bit(p);
  return QString();
}

// Writes the bytes of the first regular member whose base name is `ad` to a temporary
// file beside `hedef`, makes it executable and renames it over `hedef`. The member's
// folders are never used. Runs on a worker.
CikarmaSonucu _arsivdenCikar(const QString &arsivYolu, const QString &hedef, const QString &ad) {
  CikarmaSonucu sonuc;
  // The deleter frees the reader on every early return below.
  std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
  if (!a) {
    sonuc.hata = QStringLiteral("libarchive başlatılamadı");
    return sonuc;
  }
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  if (archive_read_open_filename(a.get(), QFile::encodeName(arsivYolu).constData(), 64 * 1024) != ARCHIVE_OK) {
    sonuc.hata = QString::fromUtf8(archive_error_string(a.get()));
    return sonuc;
  }
  archive_entry *girdi = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &girdi);
    if (r == ARCHIVE_EOF)
      return sonuc;
    // After a warning the entry is still usable, so only worse results end the search.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      sonuc.hata = QString::fromUtf8(archive_error_string(a.get()));
      return sonuc;
    }
    // Folders and links are passed over even when their name matches, as they do not carry the
    // program's bytes themselves.
    if (archive_entry_filetype(girdi) != AE_IFREG || archive_entry_hardlink(girdi))
      continue;
    QString yol = _girdiAdi(girdi);
    // Backslashes count as separators too: "x\bin\ffmpeg" becomes "x/bin/ffmpeg", whose last part
    // "ffmpeg" matches, while "ffmpeg.exe" would not.
    yol.replace(u'\\', u'/');
    if (yol.section(u'/', -1) != ad)
      continue;

    // Being in the target's folder keeps the later rename within one file system. Until
    // auto-removal is turned off, every return deletes this file.
    QTemporaryFile gecici(hedef + QStringLiteral(".yeni-XXXXXX"));
    if (!gecici.open()) {
      sonuc.hata = gecici.errorString();
      return sonuc;
    }
    QByteArray tampon(64 * 1024, Qt::Uninitialized);
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), tampon.data(), static_cast<size_t>(tampon.size()));
      if (n == 0)
        break;
      if (n < 0) {
        sonuc.hata = QString::fromUtf8(archive_error_string(a.get()));
        return sonuc;
      }
      if (gecici.write(tampon.constData(), n) != n) {
        sonuc.hata = gecici.errorString();
        return sonuc;
      }
    }
    // flush empties Qt's buffer and fsync sends the data to the disk. Both come before the rename,
    // so that a crash does not leave the final name on a half-written program.
    if (!gecici.flush() || ::fsync(gecici.handle()) != 0) {
      sonuc.hata = QStringLiteral("diske yazılamadı");
      return sonuc;
    }
    // Temporary files are created for the owner alone; these flags add up to 0755.
    if (!gecici.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                               QFileDevice::ExeOther)) {
      sonuc.hata = QStringLiteral("çalıştırılabilir yapılamadı");
      return sonuc;
    }
    gecici.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (std::rename(QFile::encodeName(gecici.fileName()).constData(), QFile::encodeName(hedef).constData()) != 0) {
      sonuc.hata = QStringLiteral("yerine konamadı: ") + hedef;
      return sonuc;
    }
    // The temporary name no longer exists after the rename, so there is nothing left for the
    // destructor to remove.
    gecici.setAutoRemove(false);
    sonuc.bulundu = true;
    return sonuc;
  }
}

// Two lowercase digits a byte: the 32 bytes of a SHA-256 digest give 64 characters.
QString _hex(const unsigned char *b, unsigned int n) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(b), static_cast<qsizetype>(n)).toHex());
}

// The body of the fetch; every path ends in one completion of `d`.
QCoro::Task<std::optional<QString>> _indirGovde(QString hedef) {
  _yaz(QStringLiteral("ffmpeg indiriliyor…"));
  const QString arsivYolu = hedef + QStringLiteral(".zip");
  const QString adres = _ayar(FfmpegYoneticisi::kAdresAnahtari, FfmpegYoneticisi::kVarsayilanAdres);
  const QString ozet = _ayar(FfmpegYoneticisi::kOzetAnahtari, FfmpegYoneticisi::kVarsayilanOzet);
  // Without a digest the download could not be checked, so a missing one stops the fetch just as a
  // missing address does.
  if (adres.isEmpty() || ozet.isEmpty()) {
    _yaz(QStringLiteral("İndirme adresi ya da özeti ayarlı değil; indirilmedi"));
    co_return std::nullopt;
  }
  // Strict mode makes a malformed address invalid instead of repairing it. The log line below
  // leaves out any user name and password in the address.
  const QUrl url(adres, QUrl::StrictMode);
  if (!url.isValid() || !FfmpegYoneticisi::adresIzinli(url)) {
    _uyar(QStringLiteral("İndirme adresi reddedildi (https değil): ") + url.toDisplayString(QUrl::RemoveUserInfo));
    co_return std::nullopt;
  }

  QFile arsiv(arsivYolu);
  if (!arsiv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    _uyar(QStringLiteral("İndirme hatası: ") + arsiv.errorString());
    co_return std::nullopt;
  }
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ozetBaglami(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ozetBaglami || EVP_DigestInit_ex(ozetBaglami.get(), EVP_sha256(), nullptr) != 1) {
    arsiv.remove();
    _uyar(QStringLiteral("İndirme hatası: SHA-256 başlatılamadı"));
    co_return std::nullopt;
  }

  auto istemci = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest istek(url);
  // A redirect is followed only to an address the fetch could have been given itself.
  istek.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  std::unique_ptr<QNetworkReply> yanit(istemci->get(istek));
  QString yazmaHatasi;
  // Under this policy the reply waits at each redirect until redirectAllowed is emitted.
  const auto yonlendirmeBag =
      QObject::connect(yanit.get(), &QNetworkReply::redirected, yanit.get(), [&](const QUrl &yeni) {
        if (FfmpegYoneticisi::adresIzinli(yeni)) {
          emit yanit->redirectAllowed();
          return;
        }
        // Set before the abort, which can emit finished at once and resume the coroutine that
        // reads this reason.
        yazmaHatasi =
            QStringLiteral("yönlendirme reddedildi (https değil): ") + yeni.toDisplayString(QUrl::RemoveUserInfo);
        yanit->abort();
      });
  // The body goes to the archive file and the digest as it arrives.
  auto oku = [&] {
    // Read even when the bytes are then dropped, so the body of an error page does not pile up in
    // the reply.
    const QByteArray parca = yanit->readAll();
    if (parca.isEmpty() || !yazmaHatasi.isEmpty())
      return;
    // Only the body of a 200 answer reaches the file and the digest.
    if (yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
      return;
    if (arsiv.write(parca) != parca.size()) {
      yazmaHatasi = arsiv.errorString();
      yanit->abort();
      return;
    }
    EVP_DigestUpdate(ozetBaglami.get(), parca.constData(), static_cast<size_t>(parca.size()));
  };
  const auto okumaBag = QObject::connect(yanit.get(), &QNetworkReply::readyRead, yanit.get(), oku);
  // A reply that has already finished will not emit the signal again, and waiting for it would
  // never end.
  if (!yanit->isFinished()) {
    auto bitis = qCoro(yanit.get(), &QNetworkReply::finished);
    co_await std::move(bitis);
  }
  // Takes whatever arrived after the last readyRead.
  oku();
  // Status and error are copied out now because the reply is given up below. The status is 0 when
  // no HTTP answer came.
  const int durum = yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString agHatasi = yanit->error() == QNetworkReply::NoError ? QString() : yanit->errorString();
  // This may run inside the reply's own signal: delete it and the client later.
  QObject::disconnect(yonlendirmeBag);
  QObject::disconnect(okumaBag);
  yanit.release()->deleteLater();
  istemci.release()->deleteLater();
  arsiv.close();

  // Checked first: an abort also leaves a network error, which would hide the real reason.
  if (!yazmaHatasi.isEmpty()) {
    QFile::remove(arsivYolu);
    _uyar(QStringLiteral("İndirme hatası: ") + yazmaHatasi);
    co_return std::nullopt;
  }
  // Comes before the network error because Qt reports a 404 as one too, and the log should give
  // the status.
  if (durum != 0 && durum != 200) {
    QFile::remove(arsivYolu);
    _uyar(QStringLiteral("İndirme başarısız: HTTP ") + QString::number(durum));
    co_return std::nullopt;
  }
  // Catches a connection that broke after a 200 header, and one that never got an answer.
  if (!agHatasi.isEmpty() || durum == 0) {
    QFile::remove(arsivYolu);
    _uyar(QStringLiteral("İndirme hatası: ") + agHatasi);
    co_return std::nullopt;
  }

  unsigned char ham[EVP_MAX_MD_SIZE];
  unsigned int hamUzunluk = 0;
  EVP_DigestFinal_ex(ozetBaglami.get(), ham, &hamUzunluk);
  const QString gelen = _hex(ham, hamUzunluk);
  // Case is ignored, so a digest configured in capitals still matches the lowercase text from
  // _hex.
  if (gelen.compare(ozet, Qt::CaseInsensitive) != 0) {
    QFile::remove(arsivYolu);
    _uyar(QStringLiteral("Arşivin SHA-256 özeti uyuşmuyor (beklenen %1, gelen %2); arşiv silindi, çıkarılmadı")
              .arg(ozet, gelen));
    co_return std::nullopt;
  }

  // The archive is parsed only after its digest has matched. The lambda holds copies of both paths
  // for the worker.
  auto cikarma = isciyeVer([arsivYolu, hedef] { return _arsivdenCikar(arsivYolu, hedef, kFfmpeg); });
  const CikarmaSonucu c = co_await cikarma;
  // The archive goes whether or not the extraction worked.
  QFile::remove(arsivYolu);
  if (!c.hata.isEmpty()) {
    _uyar(QStringLiteral("Çıkarma başarısız: ") + c.hata);
    co_return std::nullopt;
  }
  if (!c.bulundu || !_calisabilirDosya(hedef)) {
    _uyar(QStringLiteral("ffmpeg çıkarılamadı"));
    co_return std::nullopt;
  }
  _yaz(QStringLiteral("ffmpeg indirildi: ") + hedef);
  co_return hedef;
}

// Turns an exception from the body into an empty result, so the record is completed in that case
// too; otherwise waiters would sit out their whole time limit.
QCoro::Task<void> _indir(QString hedef, std::shared_ptr<Indirme> d) {
  std::optional<QString> sonuc;
  try {
    auto govde = _indirGovde(hedef);
    sonuc = co_await govde;
  } catch (const std::exception &e) {
    _uyar(QStringLiteral("İndirme hatası: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    _uyar(QStringLiteral("İndirme hatası: bilinmeyen hata"));
  }
  // A fetch that outlived a reset must not fill the new cache, though its own waiters still get
  // the result.
  if (sonuc && g_indirme == d)
    g_onbellekYol = sonuc;
  _tamamla(d, sonuc);
}

} // namespace

// QCoro 0.8's co_return moves from any non-const lvalue it is given (its forwarding
// return_value calls std::move): shared state is copied into a local first.
QCoro::Task<std::optional<QString>> FfmpegYoneticisi::ffmpegYolu() {
  if (g_onbellekYol) {
    std::optional<QString> yol = g_onbellekYol;
    co_return yol;
  }
  if (auto yol = _bul(kFfmpeg)) {
    g_onbellekYol = yol;
    co_return yol;
  }
  if (!g_indirmeBasladi) {
    // Set in the same step that tests it: two lookups cannot start two fetches.
    g_indirmeBasladi = true;
    g_indirme = std::make_shared<Indirme>();
    const auto destek = klasorler::destekHazirla();
    if (!destek) {
      _uyar(QStringLiteral("İndirme hatası: uygulama destek klasörü yok"));
      // Completed on the spot, so that ffmpegYoluBekle returns at once instead of waiting.
      _tamamla(g_indirme, std::nullopt);
    } else {
      arkaPlandaBaslat(_indir(*destek + u'/' + kFfmpeg, g_indirme), QStringLiteral("FfmpegYoneticisi"));
    }
  }
  // The caller that starts the fetch gets nothing too; a lookup made after it succeeds gets the
  // cached path.
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FfmpegYoneticisi::ffmpegYoluBekle() {
  auto arama = ffmpegYolu();
  std::optional<QString> yol = co_await arama;
  if (yol)
    co_return yol;
  // A copy of its own keeps the record alive if a reset drops the global one during the wait.
  std::shared_ptr<Indirme> d = g_indirme;
  if (!d)
    co_return std::nullopt;
  if (d->bitti) {
    std::optional<QString> sonuc = d->sonuc;
    co_return sonuc;
  }

  // The completion and the timer both call uyandir, and the flag lets only the first finish the
  // promise.
  auto uyan = std::make_shared<QPromise<void>>();
  uyan->start();
  auto uyandi = std::make_shared<bool>(false);
  auto uyandir = [uyan, uyandi] {
    if (*uyandi)
      return;
    *uyandi = true;
    uyan->finish();
  };
  d->bekleyenler.push_back(uyandir);
  auto zamanlayici = saat().zamanlayiciYap();
  zamanlayici->baslat(kBeklemeMs, false, uyandir);
  QFuture<void> bekleme = uyan->future();
  co_await bekleme;
  zamanlayici->durdur();
  std::optional<QString> sonuc;
  // After a timeout this is still false and the caller gets nothing, but the fetch goes on and can
  // serve later lookups.
  if (d->bitti)
    sonuc = d->sonuc;
  co_return sonuc;
}

// Searched anew at each call, and never downloaded when missing.
std::optional<QString> FfmpegYoneticisi::ffprobeYolu() { return _bul(kFfprobe); }

// Logs a timeout or a failed start and hands the result on unchanged; judging the exit code is
// left to the caller.
QCoro::Task<ProgramSonucu> FfmpegYoneticisi::calistir(QString program, QStringList argumanlar, qint64 zamanAsimiMs) {
  auto gorev = HariciProgram::calistir(program, std::move(argumanlar), zamanAsimiMs);
  ProgramSonucu s = co_await gorev;
  const QString ad = QFileInfo(program).fileName();
  if (s.durum == ProgramSonucu::Durum::zamanAsimi)
    _uyar(ad + QStringLiteral(" %1 ms içinde bitmedi, durduruldu").arg(zamanAsimiMs));
  else if (s.durum == ProgramSonucu::Durum::baslatilamadi)
    _uyar(ad + QStringLiteral(" başlatılamadı: ") + s.hata);
  co_return s;
}

QCoro::Task<ProgramSonucu> FfmpegYoneticisi::probeCalistir(QString program, QStringList argumanlar) {
  return calistir(std::move(program), std::move(argumanlar), kProbeSuresiMs);
}

QCoro::Task<ProgramSonucu> FfmpegYoneticisi::kareCalistir(QString program, QStringList argumanlar) {
  return calistir(std::move(program), std::move(argumanlar), kKareSuresiMs);
}

// An absolute path cannot be taken for an option: in /tmp, "-x.mp4" becomes "/tmp/-x.mp4". An
// empty path stays empty.
QString FfmpegYoneticisi::dosyaArgumani(const QString &yol) {
  if (yol.isEmpty())
    return yol;
  return QFileInfo(yol).absoluteFilePath();
}

// One rule for both the configured address and every redirect.
bool FfmpegYoneticisi::adresIzinli(const QUrl &adres) { return indirmeAdresiIzinli(adres); }

// Only the pointer is kept, so the store must outlive its use here; null goes back to the settings
// service.
void FfmpegYoneticisi::depoAyarla(TercihDeposu *depo) { g_depo = depo; }

// Does not stop a running fetch, which holds its own record and completes that one.
void FfmpegYoneticisi::testIcinSifirla(const QString &yanKlasor) {
  g_onbellekYol.reset();
  g_indirmeBasladi = false;
  g_indirme.reset();
  g_yanKlasor = yanKlasor;
}

} // namespace kavilo
