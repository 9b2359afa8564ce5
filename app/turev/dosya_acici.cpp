#include "turev/dosya_acici.h"

#include "cekirdek/denetim.h"
#include "l10n/app_l10n.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace kavilo {

namespace {

// Returns a reference, so `aciciAyarla` assigns to the same object the openers test. An empty
// function means the real desktop call.
DosyaAcici::Acici &_acici() {
  static DosyaAcici::Acici a;
  return a;
}

DosyaAcici::YerelAcici &_yerelAcici() {
  static DosyaAcici::YerelAcici a;
  return a;
}

// Hands the native path `yerel` to the desktop as a file:// URL of its bytes.
bool _yerelVer(const QByteArray &yerel) {
  const QByteArray adres = DosyaAcici::yerelAdres(yerel);
  if (_yerelAcici())
    return _yerelAcici()(adres);
  // The round trip shows whether text can carry the name. In UTF-8 a lone byte FF decodes to
  // U+FFFD, which encodes back as EF BF BD, so the comparison fails and the bytes go out
  // percent-encoded below.
  if (QFile::encodeName(QFile::decodeName(yerel)) == yerel) {
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(yerel));
    return _acici() ? _acici()(url) : QDesktopServices::openUrl(url);
  }
  // A URL Qt can't hold: a stand-in of the URL call gets what Qt makes of it; the desktop
  // gets it whole, as the one argument of its opener, never through a shell.
  if (_acici())
    return _acici()(QUrl::fromEncoded(adres));
  // True here means that the process started, not that the file was opened.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(adres)});
}

// Names that run something when the desktop opens them.
const char *const kCalisanUzantilar[] = {".desktop", ".sh",  ".run", ".appimage", ".exe",
                                         ".msi",     ".bat", ".jar", ".py",       ".pl"};

// Kinds that are, or are made from, programs: executables, libraries, scripts, desktop
// entries and the launchers of other systems.
const char *const kCalisanTurler[] = {"application/x-executable",
                                      "application/x-pie-executable",
                                      "application/x-sharedlib",
                                      "application/x-shellscript",
                                      "application/x-desktop",
                                      "application/x-ms-dos-executable",
                                      "application/x-msdownload",
                                      "application/x-msi",
                                      "application/x-ms-shortcut",
                                      "application/x-java-archive",
                                      "application/vnd.appimage",
                                      "application/x-iso9660-appimage",
                                      "text/x-script"};

// `inherits` follows parent types, so a type derived from a listed one is caught without being
// listed itself.
bool _calisanTur(const QMimeType &t) {
  for (const char *ad : kCalisanTurler)
    if (t.name() == QLatin1String(ad) || t.inherits(QLatin1String(ad)))
      return true;
  return false;
}

AcmaSonucu _reddet(const QString &yol, const QString &neden) {
  qInfo().noquote() << QStringLiteral("DosyaAcici: %1 açılmadı: %2").arg(yol, neden);
  return {neden, false};
}

} // namespace

void DosyaAcici::aciciAyarla(Acici a) { _acici() = std::move(a); }

void DosyaAcici::yerelAciciAyarla(YerelAcici a) { _yerelAcici() = std::move(a); }

// Goes from the cheapest test to the dearest, and the first match supplies the reason.
// Lower-casing makes "Kur.SH" match ".sh"; "kur.sh.txt" passes this loop because the ending
// counts.
std::optional<QString> DosyaAcici::engel(const QString &yol) {
  const QString ad = QFileInfo(yol).fileName().toLower();
  for (const char *u : kCalisanUzantilar)
    if (ad.endsWith(QLatin1String(u)))
      return QStringLiteral("program çalıştırabilecek bir dosya türü (%1)").arg(QLatin1String(u));
  static const QMimeDatabase tipler;
  // Name and content are asked separately because either can hide the other: a shell script called
  // "notlar.txt" is plain text by name and a script by content.
  for (const auto kip : {QMimeDatabase::MatchExtension, QMimeDatabase::MatchContent}) {
    const QMimeType t = tipler.mimeTypeForFile(yol, kip);
    if (_calisanTur(t))
      return QStringLiteral("program çalıştırabilecek bir dosya türü (%1)").arg(t.name());
  }
  return std::nullopt;
}

QCoro::Task<AcmaSonucu> DosyaAcici::ac(QString yol, Onay onay) {
  // An exception from the question or the opener becomes a failed result, so the caller has one
  // failure form to handle.
  try {
    // A link is judged, and handed over, as its target.
    const QString kanonik = QFileInfo(yol).canonicalFilePath();
    struct stat st {};
    // The canonical path is empty for a missing file or a dangling link. `st` describes the target
    // and also supplies the mode bits tested below.
    if (kanonik.isEmpty() || ::stat(QFile::encodeName(kanonik).constData(), &st) != 0)
      co_return _reddet(yol, QStringLiteral("dosya bulunamadı"));
    if (!S_ISREG(st.st_mode))
      co_return _reddet(yol, QStringLiteral("düz bir dosya değil"));
    // Takes the resolved path, so a link "rapor.pdf" pointing to "kur.sh" is refused.
    if (const std::optional<QString> neden = engel(kanonik))
      co_return _reddet(yol, *neden);
    // One execute bit for owner, group or others is enough: 0644 skips the question, 0744 and 0645
    // ask it.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
      if (!onay)
        co_return _reddet(yol, QStringLiteral("çalıştırma izni olan dosya onaysız açılmaz"));
      QCoro::Task<bool> soru = onay(kanonik);
      const bool evet = co_await std::move(soru);
      if (!evet)
        co_return _reddet(yol, QStringLiteral("açılması onaylanmadı"));
    }
    const QUrl adres = QUrl::fromLocalFile(kanonik);
    const bool tamam = _acici() ? _acici()(adres) : QDesktopServices::openUrl(adres);
    if (!tamam) {
      qInfo().noquote() << QStringLiteral("DosyaAcici: masaüstü %1 dosyasını açamadı").arg(kanonik);
      co_return AcmaSonucu{QStringLiteral("there are some errors when open ") + yol, false};
    }
    co_return AcmaSonucu{QStringLiteral("done"), true};
  } catch (...) {
    const QString hata = hataMetni(std::current_exception());
    qWarning().noquote() << QStringLiteral("DosyaAcici: %1: %2").arg(yol, hata);
    co_return AcmaSonucu{hata, false};
  }
}

QCoro::Task<void> DosyaAcici::acVeyaKur(QPointer<QObject> baglam, QString yol, std::function<void(QString)> bildir,
                                        Onay onay) {
  QCoro::Task<AcmaSonucu> is = ac(yol, std::move(onay));
  const AcmaSonucu s = co_await std::move(is);
  // `baglam` is tested after the wait because its object may be destroyed while the question is
  // open; the QPointer is null by then.
  if (!s.tamam && baglam && bildir)
    bildir(AppL10n::t(QStringLiteral("gezgin_acilamadi"), {{QStringLiteral("hata"), s.mesaj}}));
}

QCoro::Task<AcmaSonucu> DosyaAcici::acYerel(QByteArray yerel, Onay onay) {
  if (QFile::encodeName(QFile::decodeName(yerel)) == yerel && !_yerelAcici()) {
    QCoro::Task<AcmaSonucu> is = ac(QFile::decodeName(yerel), std::move(onay));
    co_return co_await std::move(is);
  }
  // A name that is not valid text (or any, to a native-path stand-in): judged and handed
  // over by its bytes alone.
  const QString gorunen = QFile::decodeName(yerel);
  try {
    char tam[PATH_MAX];
    struct stat st {};
    // `realpath` works on the bytes themselves; a detour through QString could look up a different
    // name.
    if (!::realpath(yerel.constData(), tam) || ::stat(tam, &st) != 0)
      co_return _reddet(gorunen, QStringLiteral("dosya bulunamadı"));
    const QByteArray kanonik(tam);
    if (!S_ISREG(st.st_mode))
      co_return _reddet(gorunen, QStringLiteral("düz bir dosya değil"));
    // For an undecodable name this text may match no file on disk. The ending can still be judged
    // from it, but the content can't, hence the separate read below.
    if (const std::optional<QString> neden = engel(QFile::decodeName(kanonik)))
      co_return _reddet(gorunen, *neden);
    // The first 4096 bytes, read through the byte path, let the type be judged by content without
    // the decoded name.
    QByteArray bas(4096, 0);
    const int fd = ::open(kanonik.constData(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, bas.data(), bas.size()) : -1;
    if (fd >= 0)
      ::close(fd);
    bas.resize(n > 0 ? n : 0);
    static const QMimeDatabase tipler;
    if (const QMimeType t = tipler.mimeTypeForData(bas); _calisanTur(t))
      co_return _reddet(gorunen, QStringLiteral("program çalıştırabilecek bir dosya türü (%1)").arg(t.name()));
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
      if (!onay)
        co_return _reddet(gorunen, QStringLiteral("çalıştırma izni olan dosya onaysız açılmaz"));
      // The question receives decoded text, while the opener below still gets the bytes.
      QCoro::Task<bool> soru = onay(QFile::decodeName(kanonik));
      const bool evet = co_await std::move(soru);
      if (!evet)
        co_return _reddet(gorunen, QStringLiteral("açılması onaylanmadı"));
    }
    const bool tamam = _yerelVer(kanonik);
    if (!tamam) {
      qInfo().noquote() << QStringLiteral("DosyaAcici: masaüstü %1 dosyasını açamadı").arg(gorunen);
      co_return AcmaSonucu{QStringLiteral("there are some errors when open ") + gorunen, false};
    }
    co_return AcmaSonucu{QStringLiteral("done"), true};
  } catch (...) {
    const QString hata = hataMetni(std::current_exception());
    qWarning().noquote() << QStringLiteral("DosyaAcici: %1: %2").arg(gorunen, hata);
    co_return AcmaSonucu{hata, false};
  }
}

QByteArray DosyaAcici::yerelAdres(const QByteArray &yerel) { return "file://" + yerel.toPercentEncoding("/"); }

QCoro::Task<void> DosyaAcici::acVeyaKurYerel(QPointer<QObject> baglam, QByteArray yerel,
                                             std::function<void(QString)> bildir, Onay onay) {
  QCoro::Task<AcmaSonucu> is = acYerel(std::move(yerel), std::move(onay));
  const AcmaSonucu s = co_await std::move(is);
  if (!s.tamam && baglam && bildir)
    bildir(AppL10n::t(QStringLiteral("gezgin_acilamadi"), {{QStringLiteral("hata"), s.mesaj}}));
}

} // namespace kavilo
