/*
 * Turns the text printed by a `reg` query into folder paths and selects the user's folders from
 * them. kayitCiktisiniAyristir picks out the value lines and passes each through ortamGenislet.
 * windowsSecimi then looks the results up in the order of tablo() and leaves the choice to sec.
 */
#include "platform/kullanici_klasorleri_windows_bicim.h"

#include <QRegularExpression>

namespace kavilo::kullanici_klasorleri_bicim {

QStringList kayitSorgusuArgumanlari() {
  return {QStringLiteral("query"),
          QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders")};
}

QString ortamGenislet(const QString &metin, const OrtamOkuyucu &ortam) {
  static const QRegularExpression degisken(QStringLiteral("%([^%]+)%"));
  QString sonuc;
  qsizetype son = 0;
  auto it = degisken.globalMatch(metin);
  while (it.hasNext()) {
    const auto m = it.next();
    sonuc += metin.mid(son, m.capturedStart() - son);
    const auto deger = ortam(m.captured(1));
    // An unset variable keeps its percent signs: with only A set to "x", "%A%-%B%" becomes
    // "x-%B%".
    sonuc += deger ? *deger : m.captured(0);
    son = m.capturedEnd();
  }
  sonuc += metin.mid(son);
  return sonuc;
}

QHash<QString, QString> kayitCiktisiniAyristir(const QString &cikti, const OrtamOkuyucu &ortam) {
  static const QRegularExpression satirAyirici(QStringLiteral("\r?\n"));
  // Two or more blanks separate the fields, so a value name may contain single spaces. The
  // unindented key line and other types such as REG_DWORD do not match and are skipped.
  static const QRegularExpression satir(QStringLiteral("^\\s{2,}(.+?)\\s{2,}REG_(?:EXPAND_)?SZ\\s{2,}(.+?)\\s*$"));
  QHash<QString, QString> harita;
  for (const QString &s : cikti.split(satirAyirici)) {
    const auto m = satir.match(s);
    if (m.hasMatch())
      harita.insert(m.captured(1), ortamGenislet(m.captured(2), ortam));
  }
  return harita;
}

QList<KullaniciKlasoru> windowsSecimi(const QHash<QString, QString> &kayit, const QString &kullaniciProfili,
                                      const KlasorVarMi &klasorVarMi) {
  QStringList adaylar;
  // A missing value adds an empty string, which keeps adaylar in step with the rows of tablo().
  for (const auto &s : tablo())
    adaylar << kayit.value(s.kayitDegeri);
  return sec(adaylar, kullaniciProfili, u'\\', Qt::CaseInsensitive, klasorVarMi);
}

} // namespace kavilo::kullanici_klasorleri_bicim
