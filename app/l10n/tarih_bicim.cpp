/*
 * Turns a date into text by a CLDR pattern: the pattern is split once into fields and literal
 * pieces, and formatting walks those pieces, asking QLocale for names and digits. The named shapes
 * go through `bicim`, which supplies the current language. `bicimle` resolves that language with
 * `tarihDili`, takes the formatter from a cache or builds it, and catches the exceptions by which
 * parsing rejects a pattern. Both caches are plain statics with no lock and no eviction, so calls
 * must stay on one thread.
 */
#include "l10n/tarih_bicim.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"

#include <QHash>
#include <QLocale>

#include <memory>
#include <stdexcept>
#include <utility>

namespace kavilo {

namespace {

// A CLDR date pattern split once into fields and literal text, bound to a locale.
class Bicimleyici {
public:
  Bicimleyici(const QString &desen, QLocale yerel) : yerel_(std::move(yerel)) {
    // Numbers normally get the locale's group separator, which would turn the year 2026 into
    // "2,026" in English. This copy keeps the locale's digits but drops the separator.
    yerelGruplamasiz_ = yerel_;
    yerelGruplamasiz_.setNumberOptions(yerel_.numberOptions() | QLocale::OmitGroupSeparator);
    // Throws on a bad pattern, so a formatter that exists always holds a fully parsed one.
    coz(desen);
  }

  QString bicimle(const QDate &tarih) const {
    QString sonuc;
    for (const Parca &p : parcalar_)
      sonuc += p.harf.isNull() ? p.metin : alan(p, tarih);
    return sonuc;
  }

private:
  struct Parca {
    QChar harf; // null for literal text
    int adet = 0;
    QString metin;
  };

  // Maps the letter count to a name width: in English, four gives "March", five gives "M" and
  // three gives "Mar".
  static QLocale::FormatType adBicimi(int adet) {
    if (adet == 4)
      return QLocale::LongFormat;
    if (adet >= 5)
      return QLocale::NarrowFormat;
    return QLocale::ShortFormat;
  }

  QString alan(const Parca &p, const QDate &tarih) const {
    switch (p.harf.unicode()) {
    case u'd':
      return yerel_.toString(tarih, p.adet == 1 ? QStringLiteral("d") : QStringLiteral("dd"));
    case u'M':
    case u'L':
      if (p.adet <= 2)
        return yerel_.toString(tarih, p.adet == 1 ? QStringLiteral("M") : QStringLiteral("MM"));
      // M takes the form used beside a day number and L the form used alone; they differ in
      // languages that inflect month names, such as Russian.
      return p.harf == u'M' ? yerel_.monthName(tarih.month(), adBicimi(p.adet))
                            : yerel_.standaloneMonthName(tarih.month(), adBicimi(p.adet));
    case u'y':
      if (p.adet == 2)
        return yerel_.toString(tarih, QStringLiteral("yy"));
      if (p.adet == 1)
        return yerelGruplamasiz_.toString(tarih.year());
      // Reached by runs of three and four letters alike.
      return yerel_.toString(tarih, QStringLiteral("yyyy"));
    case u'E':
      return yerel_.dayName(tarih.dayOfWeek(), p.adet <= 3 ? QLocale::ShortFormat : adBicimi(p.adet));
    default:
      // Not reached in practice, because `coz` rejects every other letter.
      return {};
    }
  }

  // Splits the pattern from left to right. "dd MMMM y EEEE" becomes seven pieces: four fields with
  // a one-space literal between each pair.
  void coz(const QString &desen) {
    const qsizetype n = desen.size();
    qsizetype i = 0;
    QString metin;
    const auto metniBitir = [&] {
      if (!metin.isEmpty())
        parcalar_.append({QChar(), 0, std::exchange(metin, QString())});
    };
    while (i < n) {
      const QChar c = desen[i];
      if (c == u'\'') {
        // Two quotes in a row stand for one apostrophe, both here and inside quoted text below.
        if (i + 1 < n && desen[i + 1] == u'\'') {
          metin += u'\'';
          i += 2;
          continue;
        }
        ++i;
        for (;;) {
          if (i >= n)
            throw std::invalid_argument("kapanmayan tırnak");
          if (desen[i] == u'\'') {
            if (i + 1 < n && desen[i + 1] == u'\'') {
              metin += u'\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          metin += desen[i++];
        }
        continue;
      }
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
        qsizetype j = i;
        while (j < n && desen[j] == c)
          ++j;
        const int adet = static_cast<int>(j - i);
        // The accepted letters here must match the cases in `alan`: a letter allowed only here
        // would format as nothing.
        const bool gecerli = (c == u'd' && adet <= 2) || ((c == u'M' || c == u'L') && adet <= 5) ||
                             (c == u'y' && adet <= 4) || (c == u'E' && adet <= 5);
        if (!gecerli)
          throw std::invalid_argument("desteklenmeyen alan");
        // The literal collected so far has to be stored before the field, or the pieces would
        // change order.
        metniBitir();
        parcalar_.append({c, adet, QString()});
        i = j;
        continue;
      }
      metin += c;
      ++i;
    }
    metniBitir();
  }

  QLocale yerel_;
  QLocale yerelGruplamasiz_;
  QList<Parca> parcalar_;
};

QHash<QString, QString> &dilOnbellegi() {
  static QHash<QString, QString> o;
  return o;
}

QHash<QString, std::shared_ptr<const Bicimleyici>> &bicimleyiciOnbellegi() {
  static QHash<QString, std::shared_ptr<const Bicimleyici>> o;
  return o;
}

QString bicim(const QString &desen, const QDate &tarih) {
  return TarihBicim::bicimle(desen, tarih, AppL10n::mevcutDil().kod);
}

} // namespace

QString TarihBicim::tarihDili(const QString &dilKodu) {
  auto &onbellek = dilOnbellegi();
  const auto it = onbellek.constFind(dilKodu);
  if (it != onbellek.cend())
    return *it;
  // An unknown code gives Qt's "C" locale, whose names are English but whose forms are
  // not any language's: such a language formats as English.
  QString secilen = QStringLiteral("en");
  const QLocale::Language dil = QLocale::codeToLanguage(dilKodu);
  // For a language without data QLocale settles on another one, so the language is read back and
  // compared.
  if (dil != QLocale::AnyLanguage && dil != QLocale::C && QLocale(dil).language() == dil)
    secilen = dilKodu;
  onbellek.insert(dilKodu, secilen);
  return secilen;
}

QString TarihBicim::bicimle(const QString &desen, const QDate &tarih, const QString &dilKodu) {
  try {
    const QString yerel = tarihDili(dilKodu);
    // The key holds the resolved language, not the requested code, so all languages without data
    // share the English formatter of a pattern.
    const QString anahtar = desen + u'|' + yerel;
    auto &onbellek = bicimleyiciOnbellegi();
    auto it = onbellek.constFind(anahtar);
    if (it == onbellek.cend())
      it = onbellek.insert(anahtar, std::make_shared<const Bicimleyici>(desen, QLocale(yerel)));
    return (*it)->bicimle(tarih);
  } catch (const std::exception &) {
  }
  try {
    // Parsing does not depend on the locale, so a pattern rejected above throws here again and the
    // date comes out in ISO form, such as "2026-03-05".
    return Bicimleyici(desen, QLocale(QLocale::English, QLocale::UnitedStates)).bicimle(tarih);
  } catch (const std::exception &) {
    return tarih.toString(Qt::ISODate);
  }
}

QString TarihBicim::gunBasligi(const QDate &tarih) { return bicim(QStringLiteral("dd MMMM y EEEE"), tarih); }

QString TarihBicim::ayAdi(const QDate &tarih) { return bicim(QStringLiteral("MMMM"), tarih); }

QString TarihBicim::ayKisa(const QDate &tarih) { return bicim(QStringLiteral("MMM"), tarih); }

QString TarihBicim::gunAy(const QDate &tarih) {
  QString sonuc = bicim(QStringLiteral("d MMM"), tarih);
  // Calendar years are compared, not the distance in time: on 1 January 2026 the previous day
  // already shows "2025".
  if (tarih.year() != saat().simdi().date().year())
    sonuc += u' ' + QString::number(tarih.year());
  return sonuc;
}

} // namespace kavilo
