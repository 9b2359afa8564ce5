#pragma once

// Localised texts of the application, looked up by key.
//
// One JSON file per language ("<code>.json": one object of key to text) is built into
// the library under ":/assets/l10n/". A language is loaded at most once per process; a
// file that is missing or unreadable is cached as an empty map and never retried.
//
// `t` looks a key up in the current language, then in English, then in Turkish, and
// falls back to the key itself; a garbled value (see `metinBozukMu`) in the current
// language or in English counts as missing. The current language is an observable value
// (`dilNotifier`): Turkish until `baslat` finishes, then whatever `dilDegistir` set.
//
// All members are static. UI thread only.

#include "cekirdek/akis.h"

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class TercihDeposu;

// One offered language. The table (`diller`) holds the 18 entries in the order the
// language pickers list them.
struct AppDil {
  QString kod;      // language code, "tr"
  QString yerelAd;  // name in the language itself, "Türkçe"
  QString bayrak;   // flag emoji: two regional-indicator symbols
  QString ulkeKodu; // country of the locale, "TR"; empty for a language-only locale
  bool sagdanSola = false;

  // The locale of the entry: language and, when given, country ("tr_TR", "ar").
  QString yerelAdi() const { return ulkeKodu.isEmpty() ? kod : kod + u'_' + ulkeKodu; }
  QLocale yerel() const { return QLocale(yerelAdi()); }

  // The 18 offered languages, in table order.
  static const QList<AppDil> &diller();
  // The entry with code `kod` (exact match), or nothing.
  static std::optional<AppDil> fromKod(const std::optional<QString> &kod);

  bool operator==(const AppDil &) const = default;
};

class AppL10n {
public:
  // Placeholder replacements: name (without braces) and text, applied in list order.
  using Degistirmeler = QList<QPair<QString, QString>>;

  // Whether `baslat` waits for the save of the language it chose.
  enum class SecimKaydi {
    beklenir,  // done once the choice is on disk
    arkaPlanda // done once the language is current; the save runs on and logs a failure
  };

  // Start-up: loads Turkish and English, reads the stored language ("secili_dil") from
  // `depo`, normalises it and switches to it; the choice is stored unless it is stored
  // so already (then nothing is written). `depo` is kept for later language changes
  // and must outlive the process's use of this class.
  static QCoro::Task<void> baslat(TercihDeposu &depo, SecimKaydi kayit = SecimKaydi::beklenir);
  // Start-up: reads and parses the Turkish and English files (which baslat loads first)
  // on a worker, so that baslat finds them ready; callable before the application
  // object exists. What baslat logs and does is the same either way.
  static void onceOku();

  // Switches to `dil`: loads its file when needed, then makes it current (listeners of
  // `dilNotifier` are called), installs the toolkit's own texts for it, then stores its
  // code as "secili_dil" (awaited; a failed save is logged).
  static QCoro::Task<void> dilDegistir(AppDil dil);

  static const AppDil &mevcutDil();
  static Gozlenebilir<AppDil> &dilNotifier();

  // The text of `anahtar`. Each "{name}" in it whose name is among `degistirmeler` is
  // replaced by that entry's text in one pass over the text (inserted texts are not
  // searched again); other braces stay as written.
  static QString t(const QString &anahtar, const Degistirmeler &degistirmeler = {});

  static bool rtl();
  static Qt::LayoutDirection textDirection();

  // The locales of the 18 entries, in table order.
  static QList<QLocale> supportedLocales();
  // The locale whose built-in texts the toolkit shows (dialog buttons and the like)
  // while `dil` is current: the entry's locale, else its language alone, when Qt's
  // translations hold texts for it; else Arabic for "ar" and English (US) otherwise.
  static QLocale materialLocaleFor(const AppDil &dil);

  // "sy" becomes "ar", "ku" becomes "en", a table code stays, anything else (nothing
  // included) becomes "tr".
  static QString gecerliDilKodu(const std::optional<QString> &kod);

  // True when a text must not be shown: empty, or holding "???", two or more of
  // Ù Ø Ã Â Ý in a row (UTF-8 read as a single-byte code page), or U+FFFD.
  static bool metinBozukMu(const QString &metin);

  // Tests and tools: reads the language files from `klasor` instead of the built-in
  // ones (an empty text restores them). Takes effect for languages not loaded yet.
  static void dilKlasoruAyarla(const QString &klasor);
  // Tests: forgets the loaded languages, the store and the folder, and makes Turkish
  // current again.
  static void sifirla();

private:
  // Makes `dil` current (its file loaded first, then the toolkit's texts, then the
  // listeners); stores nothing.
  static void dilUygula(const AppDil &dil);
};

namespace l10n_detay {

// The toolkit locale of `dil` when `metinVar(name)` tells whether Qt's translations hold
// texts for a locale name ("pt_BR", "pt").
QLocale arayuzYereli(const AppDil &dil, const std::function<bool(const QString &)> &metinVar);

} // namespace l10n_detay

} // namespace kavilo
