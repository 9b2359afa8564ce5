/*
 * Registers the program with the desktop, for start at login and for opening or sending files from
 * the file manager. The functions in `masaustu_girdisi` and `windows_kabuk` only build texts and
 * argument lists; the two services at the end write the desktop entries to disk through `_yaz`.
 * For start at login the stored preference decides and the autostart file follows it. The
 * file-manager entry is rewritten when a stored signature of its inputs no longer matches. Both
 * services share `_depo`, so `depoAyarla` has to run first for preferences to be read or saved.
 */
#include "platform/acilista_baslat_servisi.h"

#include "indeks/dosya_turleri.h"
#include "l10n/app_l10n.h"
#include "platform/atomik_dosya.h"
#include "platform/tercih_deposu.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

namespace kavilo {

namespace {

// Borrowed and never deleted here, so the store must outlive its use. Null is allowed: start at
// login then reads as off, and `kaydet` writes its entry on each call.
TercihDeposu *_depo = nullptr;

QString _program() {
  return AcilistaBaslatServisi::program ? AcilistaBaslatServisi::program() : QCoreApplication::applicationFilePath();
}

QString _xdg(const char *degisken, const QString &varsayilan) {
  // An unset, empty or relative value counts as absent, and the default below the home folder is
  // used.
  const QString d = qEnvironmentVariable(degisken);
  return QDir::isAbsolutePath(d) ? d : QDir::homePath() + varsayilan;
}

// Creates missing parent folders before writing. `hata` must not be null, since a folder failure
// is written straight into it.
bool _yaz(const QString &yol, const QByteArray &veri, QString *hata) {
  if (!QDir().mkpath(QFileInfo(yol).absolutePath())) {
    *hata = QStringLiteral("klasör açılamadı");
    return false;
  }
  return atomikYaz(yol, veri, false, hata);
}

} // namespace

// ---- Desktop entries ----

QString masaustu_girdisi::execArgumani(const QString &arg) {
  // Characters that force double quotes around an Exec argument. An empty argument is quoted as
  // well, otherwise it would vanish from the command line.
  static const QString ayrilmis = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool alinti = arg.isEmpty();
  for (QChar c : arg)
    if (ayrilmis.contains(c))
      alinti = true;
  QString s;
  for (QChar c : arg) {
    // A percent sign starts a field code in Exec, so it is doubled whether or not the argument is
    // quoted. Backslash escapes apply only inside quotes: a$b becomes "a\$b".
    if (c == u'%')
      s += QStringLiteral("%%");
    else if (alinti && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
      s += u'\\', s += c;
    else
      s += c;
  }
  return alinti ? u'"' + s + u'"' : s;
}

// Second escaping layer, for the value as a whole. It keeps a line break in the text from starting
// a new line of the entry.
QString masaustu_girdisi::degerKacisi(const QString &deger) {
  QString s;
  for (QChar c : deger) {
    switch (c.unicode()) {
    case '\\': s += QStringLiteral("\\\\"); break;
    case '\n': s += QStringLiteral("\\n"); break;
    case '\t': s += QStringLiteral("\\t"); break;
    case '\r': s += QStringLiteral("\\r"); break;
    default: s += c;
    }
  }
  return s;
}

// The order matters: arguments are quoted first and the joined line escaped last, because a reader
// undoes the layers in reverse. The argument a$b ends up in the file as "a\\$b".
QString masaustu_girdisi::execDegeri(const QStringList &argumanlar) {
  QStringList l;
  for (const auto &a : argumanlar)
    l << execArgumani(a);
  return degerKacisi(l.join(u' '));
}

QByteArray masaustu_girdisi::acilisGirdisi(const QString &program) {
  QString s = QStringLiteral("[Desktop Entry]\nType=Application\nName=KAVILO\n");
  s += QStringLiteral("Exec=") + execDegeri({program, QStringLiteral("--gizli")}) + u'\n';
  s += QStringLiteral("Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  return s.toUtf8();
}

QByteArray masaustu_girdisi::uygulamaGirdisi(const QString &program, const QString &gonderEtiketi,
                                             const QStringList &mimeTurleri) {
  // The %F field code stays unquoted: the file manager replaces it with the files.
  QString s = QStringLiteral("[Desktop Entry]\nType=Application\nName=KAVILO\n");
  // The field code is appended after `execDegeri`, which would double its percent sign and make it
  // literal text.
  s += QStringLiteral("Exec=") + execDegeri({program, QStringLiteral("--ac")}) + QStringLiteral(" %F\n");
  s += QStringLiteral("Terminal=false\n");
  s += QStringLiteral("MimeType=") + mimeTurleri.join(u';') + QStringLiteral(";\n");
  // The identifier in Actions must equal the one in the group header. Keys written from here on
  // belong to that action, so keys of the main entry have to come earlier.
  s += QStringLiteral("Actions=kisiye;\n\n[Desktop Action kisiye]\n");
  s += QStringLiteral("Name=") + degerKacisi(gonderEtiketi) + u'\n';
  s += QStringLiteral("Exec=") + execDegeri({program, QStringLiteral("--kisiye")}) + QStringLiteral(" %F\n");
  return s.toUtf8();
}

// Keeps each MIME type with at least one suffix that `DosyaTurleri::turBul` recognises, tested
// with a made-up file name such as "a.pdf".
QStringList masaustu_girdisi::bilinenMimeTurleri() {
  QSet<QString> turler;
  const QMimeDatabase vt;
  for (const QMimeType &m : vt.allMimeTypes())
    for (const QString &sonek : m.suffixes())
      if (DosyaTurleri::turBul(QStringLiteral("a.") + sonek)) {
        turler.insert(m.name());
        break;
      }
  QStringList l(turler.begin(), turler.end());
  // A set has no fixed order; sorting gives the same list, and so the same file content, on each
  // run.
  l.sort();
  return l;
}

// ---- Windows forms ----

bool windows_kabuk::paketliMi(const QString &program) { return program.contains(QLatin1String("WindowsApps")); }

QString windows_kabuk::acilisKomutu(const QString &program) { return program + QStringLiteral(" --gizli"); }

QByteArray windows_kabuk::acilisOnayDegeri() {
  QByteArray b(12, '\0');
  b[0] = 2;
  return b;
}

// Returns six argument lists, three for each of the two verbs: the menu label as default value,
// the icon, and the command under the "command" subkey. "/f" overwrites existing values without
// asking, so the commands can be repeated.
std::vector<QStringList> windows_kabuk::regKomutlari(const QString &program, const QString &acEtiketi,
                                                      const QString &gonderEtiketi) {
  const QString ikon = u'"' + program + QStringLiteral("\",0");
  std::vector<QStringList> l;
  const std::pair<QString, std::pair<QString, QString>> fiiller[] = {
      {QStringLiteral("HKCU\\Software\\Classes\\*\\shell\\KAVILO"), {acEtiketi, QStringLiteral("--ac")}},
      {QStringLiteral("HKCU\\Software\\Classes\\*\\shell\\KAVILOKisiye"), {gonderEtiketi, QStringLiteral("--kisiye")}}};
  for (const auto &[anahtar, d] : fiiller) {
    // Both paths are quoted so that spaces do not split them, giving for example "C:\K\k.exe" --ac
    // "%1".
    const QString komut = u'"' + program + QStringLiteral("\" ") + d.second + QStringLiteral(" \"%1\"");
    l.push_back({QStringLiteral("add"), anahtar, QStringLiteral("/ve"), QStringLiteral("/d"), d.first, QStringLiteral("/f")});
    l.push_back({QStringLiteral("add"), anahtar, QStringLiteral("/v"), QStringLiteral("Icon"), QStringLiteral("/d"), ikon,
                 QStringLiteral("/f")});
    l.push_back({QStringLiteral("add"), anahtar + QStringLiteral("\\command"), QStringLiteral("/ve"), QStringLiteral("/d"),
                 komut, QStringLiteral("/f")});
  }
  return l;
}

QString windows_kabuk::gonderKisayoluBetigi(const QString &kisayolYolu, const QString &program) {
  // Inside a single-quoted PowerShell string only the quote itself needs escaping, by doubling:
  // it's becomes it''s.
  auto tek = [](QString s) { return s.replace(u'\'', QStringLiteral("''")); };
  return QStringLiteral("$s=(New-Object -ComObject WScript.Shell).CreateShortcut('") + tek(kisayolYolu) +
         QStringLiteral("');$s.TargetPath='") + tek(program) +
         QStringLiteral("';$s.Arguments='--kisiye';$s.IconLocation='") + tek(program) + QStringLiteral(",0';$s.Save()");
}

// ---- Start at login ----

void AcilistaBaslatServisi::depoAyarla(TercihDeposu *depo) { _depo = depo; }

QString AcilistaBaslatServisi::girdiYolu() {
  return _xdg("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/autostart/kavilo.desktop");
}

QCoro::Task<bool> AcilistaBaslatServisi::acikMi() {
  // A missing store or a preference never saved both mean off.
  co_return _depo && _depo->mantiksal(QStringLiteral("acilista_baslat")).value_or(false);
}

QCoro::Task<void> AcilistaBaslatServisi::ayarla(bool acik) {
  // The preference is saved before the file is touched. If the file step fails, this is only
  // logged and the preference stays, so a later `senkronla` tries again when it is on.
  if (_depo) {
    auto g = _depo->mantiksalYaz(QStringLiteral("acilista_baslat"), acik);
    co_await g;
  }
  const QString yol = girdiYolu();
  QString hata;
  bool tamam = true;
  // Turning on rewrites the file even if it exists, which refreshes the program path. Turning off
  // when there is no file counts as success.
  if (acik) {
    tamam = _yaz(yol, masaustu_girdisi::acilisGirdisi(_program()), &hata);
  } else if (QFile::exists(yol) && !QFile::remove(yol)) {
    tamam = false;
    hata = QStringLiteral("silinemedi: ") + yol;
  }
  if (!tamam)
    qWarning().noquote() << QStringLiteral("AcilistaBaslat: ayarlanamadı: ") + hata;
}

QCoro::Task<void> AcilistaBaslatServisi::senkronla() {
  auto g = acikMi();
  const bool acik = co_await g;
  // Only the on state is reapplied; when the preference is off, an existing autostart file is left
  // alone.
  if (acik) {
    auto a = ayarla(true);
    co_await a;
  }
}

// ---- File-manager entries ----

QString WindowsGonderMenusu::girdiYolu() {
  return _xdg("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications/kavilo.desktop");
}

QString WindowsGonderMenusu::imza(const QString &program) {
  // Holds the program path and two labels in the current language, so moving the program or
  // switching the language leads to a new registration.
  return program + u'|' + AppL10n::t(QStringLiteral("windows_ac_etiket")) + u'|' +
         AppL10n::t(QStringLiteral("windows_gonder_etiket"));
}

QCoro::Task<void> WindowsGonderMenusu::kaydet() {
  const QString program = _program();
  const QString yeni = imza(program);
  const QString anahtar = QStringLiteral("windows_gonder_menusu_v2");
  // Only the stored signature is compared; the file itself is not looked at.
  if (_depo && _depo->metin(anahtar) == yeni)
    co_return;
  QString hata;
  const QByteArray girdi = masaustu_girdisi::uygulamaGirdisi(
      program, AppL10n::t(QStringLiteral("windows_gonder_etiket")), masaustu_girdisi::bilinenMimeTurleri());
  if (!_yaz(girdiYolu(), girdi, &hata)) {
    qWarning().noquote() << QStringLiteral("WindowsGonderMenusu: kayıt başarısız: ") + hata;
    co_return;
  }
  // Saved only after the entry was written, so a failed write is tried again on the next call.
  if (_depo) {
    auto g = _depo->metinYaz(anahtar, yeni);
    co_await g;
  }
}

} // namespace kavilo
