#include "l10n/app_l10n.h"

#include "cekirdek/gorev.h"
#include "platform/tercih_deposu.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace kavilo {

namespace {

const QString kSeciliDil = QStringLiteral("secili_dil");
const QString kYerlesikKlasor = QStringLiteral(":/assets/l10n");

// A text of a language file, with its garble test done once when the file is read.
struct Metin {
  QString deger;
  bool bozuk = true;
};
using Sozluk = QHash<QString, Metin>;

// A language file as read: its texts, or nothing with the reason.
struct Okunan {
  std::optional<Sozluk> sozluk;
  QString neden;
};

struct Durum {
  QHash<QString, Sozluk> onbellek;
  Sozluk mevcut; // the current language's map (a shared copy of its cache entry)
  Sozluk ingilizce;
  Sozluk turkce;
  QPointer<TercihDeposu> depo; // a store destroyed meanwhile reads as none
  bool depoYokBildirildi = false;
  QString klasor;
  std::unique_ptr<QTranslator> cevirmen;
  // Files read ahead on a thread of their own (onceOku): a thread, not the pool, since
  // they are started before the application object exists.
  std::vector<std::pair<QString, std::future<Okunan>>> okunuyor;
};

Durum &durum() {
  static Durum d;
  return d;
}

QString klasorYolu() {
  const Durum &d = durum();
  return d.klasor.isEmpty() ? kYerlesikKlasor : d.klasor;
}

QString degerMetni(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::String:
    return v.toString();
  case QJsonValue::Bool:
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double: {
    const double x = v.toDouble();
    const qint64 tam = static_cast<qint64>(x);
    if (static_cast<double>(tam) == x)
      return QString::number(tam);
    return QString::number(x, 'g', 17);
  }
  case QJsonValue::Array:
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  case QJsonValue::Object:
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    break;
  }
  return {};
}

// Reads one language file of `klasor`; nothing when it is missing or not one JSON
// object. Touches no shared state (onceOku runs it on a worker).
std::optional<Sozluk> dosyaOku(const QString &klasor, const QString &kod, QString *neden) {
  QFile f(klasor + u'/' + kod + QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly)) {
    *neden = f.errorString();
    return std::nullopt;
  }
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(f.readAll(), &hata);
  if (hata.error != QJsonParseError::NoError) {
    *neden = hata.errorString();
    return std::nullopt;
  }
  if (!belge.isObject()) {
    *neden = QStringLiteral("JSON nesnesi değil");
    return std::nullopt;
  }
  const QJsonObject nesne = belge.object();
  Sozluk s;
  s.reserve(nesne.size());
  for (auto it = nesne.begin(); it != nesne.end(); ++it) {
    Metin m;
    m.deger = degerMetni(it.value());
    m.bozuk = AppL10n::metinBozukMu(m.deger);
    s.insert(it.key(), std::move(m));
  }
  return s;
}

void yukle(const QString &kod) {
  Durum &d = durum();
  if (d.onbellek.contains(kod))
    return;
  QString neden;
  std::optional<Sozluk> s;
  const auto okuma = std::find_if(d.okunuyor.begin(), d.okunuyor.end(), [&](const auto &o) { return o.first == kod; });
  if (okuma != d.okunuyor.end()) {
    Okunan o = okuma->second.get(); // waits for the thread when it has not finished
    d.okunuyor.erase(okuma);
    s = std::move(o.sozluk);
    neden = std::move(o.neden);
  } else {
    s = dosyaOku(klasorYolu(), kod, &neden);
  }
  if (!s) {
    qWarning().noquote() << QStringLiteral("AppL10n: %1 dil dosyası yüklenemedi: %2").arg(kod, neden);
    s.emplace();
  }
  d.onbellek.insert(kod, *s);
  if (kod == u"tr")
    d.turkce = *s;
  else if (kod == u"en")
    d.ingilizce = *s;
}

const Metin *bul(const Sozluk &s, const QString &anahtar) {
  const auto it = s.constFind(anahtar);
  return it == s.cend() ? nullptr : &*it;
}

// One pass over `sablon`: each "{name}" whose name has a replacement becomes its text.
QString doldur(const QString &sablon, const AppL10n::Degistirmeler &degistirmeler) {
  QString sonuc;
  sonuc.reserve(sablon.size());
  const qsizetype n = sablon.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype ac = sablon.indexOf(u'{', i);
    if (ac < 0) {
      sonuc += QStringView(sablon).mid(i);
      break;
    }
    sonuc += QStringView(sablon).mid(i, ac - i);
    qsizetype kapa = ac + 1;
    while (kapa < n && sablon[kapa] != u'}' && sablon[kapa] != u'{')
      ++kapa;
    if (kapa >= n || sablon[kapa] == u'{') {
      // No name closes here: the brace is plain text; scanning goes on after it.
      sonuc += u'{';
      i = ac + 1;
      continue;
    }
    const QStringView ad = QStringView(sablon).mid(ac + 1, kapa - ac - 1);
    const QString *deger = nullptr;
    for (const auto &[adi, metin] : degistirmeler) {
      if (adi == ad) {
        deger = &metin;
        break;
      }
    }
    if (deger)
      sonuc += *deger;
    else
      sonuc += QStringView(sablon).mid(ac, kapa - ac + 1);
    i = kapa + 1;
  }
  return sonuc;
}

QString ceviriKlasoru() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool qtMetniVar(const QString &yerelAdi) {
  return QFile::exists(ceviriKlasoru() + QStringLiteral("/qtbase_") + yerelAdi + QStringLiteral(".qm"));
}

// Replaces the toolkit's translator by one for `dil`'s toolkit locale.
void arayuzCevirisiniKur(const AppDil &dil) {
  Durum &d = durum();
  if (!QCoreApplication::instance())
    return;
  if (d.cevirmen) {
    QCoreApplication::removeTranslator(d.cevirmen.get());
    d.cevirmen.reset();
  }
  const QLocale yerel = AppL10n::materialLocaleFor(dil);
  auto cevirmen = std::make_unique<QTranslator>();
  if (cevirmen->load(yerel, QStringLiteral("qtbase"), QStringLiteral("_"), ceviriKlasoru()) &&
      QCoreApplication::installTranslator(cevirmen.get()))
    d.cevirmen = std::move(cevirmen);
}

} // namespace

const QList<AppDil> &AppDil::diller() {
  static const QList<AppDil> tablo{
      {QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("🇹🇷"), QStringLiteral("TR"), false},
      {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("🇬🇧"), QStringLiteral("US"), false},
      {QStringLiteral("es"), QStringLiteral("Español"), QStringLiteral("🇪🇸"), QStringLiteral("ES"), false},
      {QStringLiteral("pt"), QStringLiteral("Português"), QStringLiteral("🇧🇷"), QStringLiteral("BR"), false},
      {QStringLiteral("ar"), QStringLiteral("العربية"), QStringLiteral("🇸🇦"), QString(), true},
      {QStringLiteral("hi"), QStringLiteral("हिन्दी"), QStringLiteral("🇮🇳"), QStringLiteral("IN"), false},
      {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia"), QStringLiteral("🇮🇩"), QStringLiteral("ID"), false},
      {QStringLiteral("fr"), QStringLiteral("Français"), QStringLiteral("🇫🇷"), QStringLiteral("FR"), false},
      {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("🇩🇪"), QStringLiteral("DE"), false},
      {QStringLiteral("ru"), QStringLiteral("Русский"), QStringLiteral("🇷🇺"), QStringLiteral("RU"), false},
      {QStringLiteral("zh"), QStringLiteral("简体中文"), QStringLiteral("🇨🇳"), QStringLiteral("CN"), false},
      {QStringLiteral("fa"), QStringLiteral("فارسی"), QStringLiteral("🇮🇷"), QStringLiteral("IR"), true},
      {QStringLiteral("el"), QStringLiteral("Ελληνικά"), QStringLiteral("🇬🇷"), QStringLiteral("GR"), false},
      {QStringLiteral("ur"), QStringLiteral("اردو"), QStringLiteral("🇵🇰"), QStringLiteral("PK"), true},
      {QStringLiteral("tk"), QStringLiteral("Türkmençe"), QStringLiteral("🇹🇲"), QStringLiteral("TM"), false},
      {QStringLiteral("bg"), QStringLiteral("Български"), QStringLiteral("🇧🇬"), QStringLiteral("BG"), false},
      {QStringLiteral("kk"), QStringLiteral("Қазақша"), QStringLiteral("🇰🇿"), QStringLiteral("KZ"), false},
      {QStringLiteral("az"), QStringLiteral("Azərbaycan"), QStringLiteral("🇦🇿"), QStringLiteral("AZ"), false},
  };
  return tablo;
}

std::optional<AppDil> AppDil::fromKod(const std::optional<QString> &kod) {
  if (!kod)
    return std::nullopt;
  for (const AppDil &d : diller())
    if (d.kod == *kod)
      return d;
  return std::nullopt;
}

QCoro::Task<void> AppL10n::baslat(TercihDeposu &depo, SecimKaydi kayit) {
  // Qt's date data (CLDR) is built in: nothing to initialise for dates.
  Durum &d = durum();
  d.depo = &depo;
  yukle(QStringLiteral("tr"));
  yukle(QStringLiteral("en"));
  const QString kod = gecerliDilKodu(depo.metin(kSeciliDil));
  const AppDil dil = AppDil::fromKod(kod).value_or(AppDil::diller().front());
  if (depo.metin(kSeciliDil) == dil.kod) {
    dilUygula(dil); // stored as it is: nothing to write
    co_return;
  }
  auto g = dilDegistir(dil); // the language is current once this returns
  if (kayit == SecimKaydi::arkaPlanda) {
    arkaPlandaBaslat(std::move(g), QStringLiteral("AppL10n"));
    co_return;
  }
  co_await std::move(g);
}

void AppL10n::onceOku() {
  Durum &d = durum();
  const QString klasor = klasorYolu();
  for (const QString &kod : {QStringLiteral("tr"), QStringLiteral("en")}) {
    const bool okunuyor =
        std::any_of(d.okunuyor.begin(), d.okunuyor.end(), [&](const auto &o) { return o.first == kod; });
    if (d.onbellek.contains(kod) || okunuyor)
      continue;
    try {
      d.okunuyor.emplace_back(kod, std::async(std::launch::async, [klasor, kod] {
                                Okunan o;
                                o.sozluk = dosyaOku(klasor, kod, &o.neden);
                                return o;
                              }));
    } catch (const std::system_error &) {
      return; // no thread to be had: the files are read when they are asked for
    }
  }
}

void AppL10n::dilUygula(const AppDil &dil) {
  // The file is loaded before the language is made current, so that listeners
  // rebuilding at once find its texts.
  Durum &d = durum();
  yukle(dil.kod);
  d.mevcut = d.onbellek.value(dil.kod);
  arayuzCevirisiniKur(dil);
  dilNotifier().ayarla(dil);
}

QCoro::Task<void> AppL10n::dilDegistir(AppDil dil) {
  dilUygula(dil);
  Durum &d = durum();
  TercihDeposu *depo = d.depo;
  if (!depo) {
    if (!d.depoYokBildirildi) {
      d.depoYokBildirildi = true;
      qInfo().noquote() << QStringLiteral("AppL10n: tercih deposu yok; seçilen dil saklanmıyor.");
    }
    co_return;
  }
  const QString kod = dil.kod;
  auto yaz = depo->metinYaz(kSeciliDil, kod);
  const bool ok = co_await std::move(yaz);
  if (!ok)
    qWarning().noquote() << QStringLiteral("AppL10n: seçilen dil (%1) kaydedilemedi.").arg(kod);
}

const AppDil &AppL10n::mevcutDil() { return dilNotifier().deger(); }

Gozlenebilir<AppDil> &AppL10n::dilNotifier() {
  static Gozlenebilir<AppDil> notifier(AppDil::diller().front());
  return notifier;
}

QString AppL10n::t(const QString &anahtar, const Degistirmeler &degistirmeler) {
  const Durum &d = durum();
  const Metin *m = bul(d.mevcut, anahtar);
  if (!m || m->bozuk) {
    m = bul(d.ingilizce, anahtar);
    if (m && m->bozuk)
      m = nullptr;
  }
  if (!m)
    m = bul(d.turkce, anahtar);
  const QString &metin = (m && !m->deger.isEmpty()) ? m->deger : anahtar;
  if (degistirmeler.isEmpty())
    return metin;
  return doldur(metin, degistirmeler);
}

bool AppL10n::rtl() { return mevcutDil().sagdanSola; }

Qt::LayoutDirection AppL10n::textDirection() { return rtl() ? Qt::RightToLeft : Qt::LeftToRight; }

QList<QLocale> AppL10n::supportedLocales() {
  QList<QLocale> sonuc;
  for (const AppDil &d : AppDil::diller())
    sonuc.append(d.yerel());
  return sonuc;
}

QLocale AppL10n::materialLocaleFor(const AppDil &dil) { return l10n_detay::arayuzYereli(dil, qtMetniVar); }

QString AppL10n::gecerliDilKodu(const std::optional<QString> &kod) {
  if (!kod)
    return QStringLiteral("tr");
  if (*kod == u"sy")
    return QStringLiteral("ar");
  if (*kod == u"ku")
    return QStringLiteral("en");
  if (AppDil::fromKod(kod))
    return *kod;
  return QStringLiteral("tr");
}

bool AppL10n::metinBozukMu(const QString &metin) {
  if (metin.isEmpty())
    return true;
  // One pass over the text (every text of both loaded languages is checked at start-up,
  // before the first frame): the length of the current run of question marks and of
  // the current run of single-byte traces.
  int soru = 0, iz = 0;
  for (const QChar c : metin) {
    const char16_t u = c.unicode();
    if (u == 0xFFFD)
      return true;
    soru = u == u'?' ? soru + 1 : 0;
    iz = (u == 0xD9 || u == 0xD8 || u == 0xC3 || u == 0xC2 || u == 0xDD) ? iz + 1 : 0;
    if (soru >= 3 || iz >= 2)
      return true;
  }
  return false;
}

namespace {

// A file read ahead from another folder is not the one asked for now.
void okunanlariBirak() {
  Durum &d = durum();
  for (auto &o : d.okunuyor)
    o.second.wait();
  d.okunuyor.clear();
}

} // namespace

void AppL10n::dilKlasoruAyarla(const QString &klasor) {
  okunanlariBirak();
  durum().klasor = klasor;
}

void AppL10n::sifirla() {
  okunanlariBirak();
  Durum &d = durum();
  d.onbellek.clear();
  d.mevcut.clear();
  d.ingilizce.clear();
  d.turkce.clear();
  d.depo = nullptr;
  d.depoYokBildirildi = false;
  d.klasor.clear();
  if (d.cevirmen) {
    QCoreApplication::removeTranslator(d.cevirmen.get());
    d.cevirmen.reset();
  }
  dilNotifier().ayarla(AppDil::diller().front());
}

namespace l10n_detay {

QLocale arayuzYereli(const AppDil &dil, const std::function<bool(const QString &)> &metinVar) {
  const QString tam = dil.yerelAdi();
  if (metinVar(tam))
    return QLocale(tam);
  // The language alone, with legacy codes ("in", "iw") replaced by their current ones.
  const QLocale::Language dilAdi = QLocale::codeToLanguage(dil.kod);
  const QString yalin = dilAdi == QLocale::AnyLanguage ? dil.kod : QLocale::languageToCode(dilAdi);
  if (!yalin.isEmpty() && yalin != tam && metinVar(yalin))
    return QLocale(yalin);
  if (yalin == u"ar")
    return QLocale(QLocale::Arabic);
  return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace l10n_detay

} // namespace kavilo
