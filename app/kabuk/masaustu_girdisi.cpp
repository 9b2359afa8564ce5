/*
 * Writes the freedesktop entries that let a Linux desktop start the program and offer it for
 * files. The helpers in `masaustu_girdisi` escape values, build the entry texts and write them to
 * disk; `MasaustuGirdisi::kaydet` uses them to install the file-manager entry. It compares a
 * stored signature with the current one, and only on a difference collects the MIME types on a
 * worker, writes the file and then stores the new signature.
 */
#include "kabuk/masaustu_girdisi.h"

#include "indeks/dosya_turleri.h"
#include "kabuk/acilista_baslat_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/atomik_dosya.h"
#include "platform/tercih_deposu.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kavilo {

// ---- Desktop entries ----

QString masaustu_girdisi::execArgumani(const QString &arg) {
  // An argument holding one of these characters has to stand in double quotes. Inside them only
  // the quote, backtick, dollar and backslash get a backslash, while a percent sign is doubled in
  // any case because it starts a field code: `a b` becomes `"a b"`, `a$b` becomes `"a\$b"` and
  // `50%` becomes `50%%`.
  static const QString ayrilmis = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument needs the quotes too, otherwise it would vanish from the command line.
  bool alinti = arg.isEmpty();
  for (QChar c : arg)
    if (ayrilmis.contains(c))
      alinti = true;
  QString s;
  for (QChar c : arg) {
    if (c == u'%')
      s += QStringLiteral("%%");
    else if (alinti && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
      s += u'\\', s += c;
    else
      s += c;
  }
  return alinti ? u'"' + s + u'"' : s;
}

QString masaustu_girdisi::degerKacisi(const QString &deger) {
  QString s;
  for (QChar c : deger) {
    switch (c.unicode()) {
    case '\\':
      s += QStringLiteral("\\\\");
      break;
    case '\n':
      s += QStringLiteral("\\n");
      break;
    case '\t':
      s += QStringLiteral("\\t");
      break;
    case '\r':
      s += QStringLiteral("\\r");
      break;
    default:
      s += c;
    }
  }
  return s;
}

QString masaustu_girdisi::execDegeri(const QStringList &argumanlar) {
  QStringList l;
  for (const auto &a : argumanlar)
    l << execArgumani(a);
  // Two layers in a fixed order: each argument is quoted first, then the joined line is escaped as
  // an entry value. A reader undoes them in reverse, so `a$b`, quoted as `"a\$b"`, is written as
  // `"a\\$b"`.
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
  // The field code is added after the escaping, because `execArgumani` would turn it into a
  // literal `%%F`.
  s += QStringLiteral("Exec=") + execDegeri({program, QStringLiteral("--ac")}) + QStringLiteral(" %F\n");
  s += QStringLiteral("Terminal=false\n");
  s += QStringLiteral("MimeType=") + mimeTurleri.join(u';') + QStringLiteral(";\n");
  s += QStringLiteral("Actions=kisiye;\n\n[Desktop Action kisiye]\n");
  // The label comes from the translations and is a plain value, not a command, so it gets the
  // value escaping without the argument quoting.
  s += QStringLiteral("Name=") + degerKacisi(gonderEtiketi) + u'\n';
  s += QStringLiteral("Exec=") + execDegeri({program, QStringLiteral("--kisiye")}) + QStringLiteral(" %F\n");
  return s.toUtf8();
}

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
  // The order of a QSet is not stable, so sorting keeps the written entry the same for the same
  // types.
  l.sort();
  return l;
}

QString masaustu_girdisi::xdgKlasoru(const char *degisken, const QString &varsayilan) {
  const QString d = qEnvironmentVariable(degisken);
  // An unset variable reads as empty, which is not an absolute path, so it falls back to the
  // default under the home folder just like a relative value.
  return QDir::isAbsolutePath(d) ? d : QDir::homePath() + varsayilan;
}

bool masaustu_girdisi::girdiYaz(const QString &yol, const QByteArray &veri, QString *hata) {
  // `mkpath` also succeeds when the folder already exists. `hata` is written without a check, so
  // callers must pass a valid pointer.
  if (!QDir().mkpath(QFileInfo(yol).absolutePath())) {
    *hata = QStringLiteral("klasör açılamadı");
    return false;
  }
  return atomikYaz(yol, veri, false, hata);
}

// ---- File-manager entries ----

QString MasaustuGirdisi::girdiYolu() {
  return masaustu_girdisi::xdgKlasoru("XDG_DATA_HOME", QStringLiteral("/.local/share")) +
         QStringLiteral("/applications/kavilo.desktop");
}

QString MasaustuGirdisi::imza(const QString &program) {
  // A moved program or a change of either label, for example after a language switch, gives a
  // different signature and so a new entry.
  return program + u'|' + AppL10n::t(QStringLiteral("windows_ac_etiket")) + u'|' +
         AppL10n::t(QStringLiteral("windows_gonder_etiket"));
}

QCoro::Task<void> MasaustuGirdisi::kaydet() {
  TercihDeposu *depo = AcilistaBaslatServisi::depo();
  const QString program = AcilistaBaslatServisi::calisanProgram();
  const QString yeni = imza(program);
  const QString anahtar = QStringLiteral("windows_gonder_menusu_v2");
  // Without a store there is nothing to compare, so the entry is written on every call.
  if (depo && depo->metin(anahtar) == yeni)
    co_return;
  // Reading the whole MIME database takes a tenth of a second: a worker does it.
  auto turlerGorevi = QtConcurrent::run([] { return masaustu_girdisi::bilinenMimeTurleri(); });
  const QStringList turler = co_await turlerGorevi;
  QString hata;
  const QByteArray girdi =
      masaustu_girdisi::uygulamaGirdisi(program, AppL10n::t(QStringLiteral("windows_gonder_etiket")), turler);
  if (!masaustu_girdisi::girdiYaz(girdiYolu(), girdi, &hata)) {
    // Leaving before the signature is stored means the next call tries again.
    qWarning().noquote() << QStringLiteral("MasaustuGirdisi: kayıt başarısız: ") + hata;
    co_return;
  }
  // Stored last, so the signature only ever stands for an entry that was written.
  if (depo) {
    auto g = depo->metinYaz(anahtar, yeni);
    co_await g;
  }
}

} // namespace kavilo
