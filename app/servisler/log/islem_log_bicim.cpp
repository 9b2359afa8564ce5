/*
 * Turns operation-log records into text and back: it shortens and masks what a record carries,
 * formats and parses times, and writes and reads the log file's JSON. Writing and reading mirror
 * each other, so a level name, the time form or a key must change on both sides, or stored files
 * stop loading. Masking is a chain of regular-expression rules, each working on the result of the
 * one before, behind plain word searches that let ordinary text skip the matching.
 */
#include "servisler/log/islem_log_bicim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace kavilo {

QString islemLogSeviyeAdi(IslemLogSeviye s) {
  switch (s) {
  case IslemLogSeviye::hata:
    return QStringLiteral("hata");
  case IslemLogSeviye::uyari:
    return QStringLiteral("uyari");
  case IslemLogSeviye::bilgi:
    return QStringLiteral("bilgi");
  case IslemLogSeviye::islem:
    return QStringLiteral("islem");
  case IslemLogSeviye::performans:
    return QStringLiteral("performans");
  }
  // Reached only by a value outside the enumerators; it still yields a name that islemLogSeviyeBul
  // accepts, so the written file stays readable.
  return QStringLiteral("bilgi");
}

std::optional<IslemLogSeviye> islemLogSeviyeBul(const QString &ad) {
  // Inverts islemLogSeviyeAdi by trying each listed level, so a level absent from
  // kIslemLogSeviyeleri could be written but not read back. The comparison is exact: "Hata" finds
  // nothing.
  for (IslemLogSeviye s : kIslemLogSeviyeleri)
    if (islemLogSeviyeAdi(s) == ad)
      return s;
  return std::nullopt;
}

QString islemLogMesajKisalt(QString mesaj) {
  if (mesaj.size() > kIslemLogMesajSiniri) {
    // The result is 4001 units long, and shortening it again gives the same text, since the cut
    // removes just the old "…".
    mesaj.truncate(kIslemLogMesajSiniri);
    mesaj += QChar(0x2026);
  }
  return mesaj;
}

QString islemLogEkVeriHazirla(QString ekVeri) {
  if (ekVeri.size() > kIslemLogEkVeriHamSiniri)
    ekVeri.truncate(kIslemLogEkVeriHamSiniri);
  // Masking comes before the final cut because it can make that cut needless: 4100 units holding
  // "token=" and a 200-unit value shrink by 197 to 3903 and stay whole. The first cut bounds the
  // text the patterns have to search.
  QString m = islemLogMaskele(ekVeri);
  if (m.size() > kIslemLogEkVeriSiniri) {
    m.truncate(kIslemLogEkVeriSiniri);
    m += QStringLiteral("\n… (kısaltıldı)");
  }
  return m;
}

namespace {

// With Unicode properties \b counts letters such as "ş" as part of a word, so no match starts at
// the "code" in "şcode".
constexpr auto kDesenSecenekleri =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Replaces every match of `desen` by `yap(match)`, keeping the text between matches.
template <typename F>
QString degistir(const QString &metin, const QRegularExpression &desen, F yap) {
  // Matches are found in the original text, so a replacement is not searched again by the same
  // rule. `konum` is the end of the last match: for "a token=x b" the loop adds "a " and
  // "token=***", and the tail " b" follows after it.
  auto it = desen.globalMatch(metin);
  if (!it.hasNext())
    return metin;
  QString sonuc;
  sonuc.reserve(metin.size());
  qsizetype konum = 0;
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    sonuc += QStringView(metin).mid(konum, m.capturedStart() - konum);
    sonuc += yap(m);
    konum = m.capturedEnd();
  }
  sonuc += QStringView(metin).mid(konum);
  return sonuc;
}

bool herhangiBiri(const QString &kucuk, std::initializer_list<const char16_t *> kelimeler) {
  // The search is case-sensitive, so `kucuk` must already be in lower case, as must the words.
  for (const char16_t *k : kelimeler)
    if (kucuk.contains(QStringView(k)))
      return true;
  return false;
}

} // namespace

QString islemLogMaskele(const QString &metin) {
  const QString kucuk = metin.toLower();
  // These flags decide which rules run. A word added to a pattern must be added here too, or a
  // text holding only that word returns before any pattern is tried.
  const bool temel = herhangiBiri(kucuk, {u"sifre", u"şifre", u"password", u"token", u"hash"});
  const bool yetkiVar = kucuk.contains(u"authorization"), tasiyiciVar = kucuk.contains(u"bearer"),
             oturumVar = herhangiBiri(kucuk, {u"oturum", u"session"}), kodVar = kucuk.contains(u"code");
  if (!temel && !yetkiVar && !tasiyiciVar && !oturumVar && !kodVar)
    return metin;

  // The keyword rule comes first so that what it masks reads exactly as it always did;
  // the further rules only catch forms it leaves in the clear.
  static const QRegularExpression anahtarKelime(QStringLiteral(R"((sifre|şifre|password|token|hash)\s*[:=]\s*\S+)"),
                                                kDesenSecenekleri);
  // Covers what the keyword rule misses in JSON, where a quote stands between the keyword and the
  // colon. The key may be longer than the word: "userToken": "abc" becomes "userToken": "***". The
  // value part steps over backslash escapes, so an escaped quote does not end it early.
  static const QRegularExpression jsonAnahtari(
      QStringLiteral(R"re("([^"\\]*(?:sifre|şifre|password|token|hash|authorization|oturum_?anahtar[ıi]|)re"
                     R"re(session_?key)[^"\\]*)"(\s*:\s*)"(?:[^"\\]|\\.)*")re"),
      kDesenSecenekleri);
  // The optional scheme is consumed with the value; without it \S+ would stop after "Bearer" in
  // "Authorization: Bearer abc" and leave the credential standing.
  static const QRegularExpression yetki(
      QStringLiteral(R"(\b(authorization)\s*[:=]\s*(?:(?:bearer|basic|token)\s+)?\S+)"), kDesenSecenekleri);
  static const QRegularExpression tasiyici(QStringLiteral(R"(\b(bearer)\s+[A-Za-z0-9\-._~+/]+=*)"), kDesenSecenekleri);
  static const QRegularExpression oturumAnahtari(QStringLiteral(R"((oturum_?anahtar[ıi]|session_?key)\s*[:=]\s*\S+)"),
                                                 kDesenSecenekleri);
  // An authorization code and its PKCE verifier: as a value after "=" or ":" (a query
  // "code=…&" included), and as the value of a JSON key of that name.
  static const QRegularExpression kod(QStringLiteral(R"(\b(code_verifier|code)\s*[:=]\s*[^\s&"]+)"), kDesenSecenekleri);
  static const QRegularExpression jsonKod(QStringLiteral(R"re("(code|code_verifier)"(\s*:\s*)"(?:[^"\\]|\\.)*")re"),
                                          kDesenSecenekleri);

  // The flags describe the original text, so a later rule may find its word already masked;
  // degistir then returns the text as it is.
  QString s = metin;
  if (temel)
    s = degistir(s, anahtarKelime,
                 [](const QRegularExpressionMatch &m) { return m.captured(1) + QStringLiteral("=***"); });
  if (kucuk.contains(u'"'))
    s = degistir(s, jsonAnahtari, [](const QRegularExpressionMatch &m) {
      return u'"' + m.captured(1) + u'"' + m.captured(2) + QStringLiteral("\"***\"");
    });
  if (yetkiVar)
    s = degistir(s, yetki, [](const QRegularExpressionMatch &m) { return m.captured(1) + QStringLiteral("=***"); });
  if (tasiyiciVar)
    s = degistir(s, tasiyici, [](const QRegularExpressionMatch &m) { return m.captured(1) + QStringLiteral(" ***"); });
  if (oturumVar)
    s = degistir(s, oturumAnahtari,
                 [](const QRegularExpressionMatch &m) { return m.captured(1) + QStringLiteral("=***"); });
  if (kodVar) {
    if (kucuk.contains(u'"'))
      s = degistir(s, jsonKod, [](const QRegularExpressionMatch &m) {
        return u'"' + m.captured(1) + u'"' + m.captured(2) + QStringLiteral("\"***\"");
      });
    s = degistir(s, kod, [](const QRegularExpressionMatch &m) { return m.captured(1) + QStringLiteral("=***"); });
  }
  return s;
}

QString islemLogZamanMetni(const QDateTime &zaman, int mikro) {
  const QDate g = zaman.date();
  const QTime s = zaman.time();
  QString m = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", g.year(), g.month(), g.day(), s.hour(),
                                s.minute(), s.second(), s.msec());
  // `mikro` is expected in 0-999, as zamanMikro() gives it, and is padded to three digits: 7 ms
  // and 42 µs end in ".007042", while 7 ms and 0 µs end in ".007".
  if (mikro > 0)
    m += QString::asprintf("%03d", mikro);
  return m;
}

std::optional<std::pair<QDateTime, int>> islemLogZamanOku(const QString &metin) {
  // Separators are optional, and so are the time and its smaller parts. A missing part is captured
  // as empty text, which toInt() turns into 0, so a date alone means midnight. Fraction digits
  // past the sixth are matched but dropped.
  static const QRegularExpression desen(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d{1,6})\d*)?)?)?)?)"
      R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
  const auto m = desen.match(metin);
  if (!m.hasMatch())
    return std::nullopt;
  const QDate gun(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const int saat = m.captured(4).toInt(), dakika = m.captured(5).toInt(), saniye = m.captured(6).toInt();
  QString kesir = m.captured(7);
  // Padding on the right turns the fraction into microseconds whatever its length: "5" becomes
  // 500000, which is 500 ms, and "1234" becomes 123400, which is 123 ms and 400 µs.
  kesir = kesir.leftJustified(6, u'0');
  const int mikroToplam = kesir.toInt();
  const QTime vakit(saat, dakika, saniye, mikroToplam / 1000);
  // Rejects what the pattern lets through by digit count alone, such as month 13 or hour 25.
  if (!gun.isValid() || !vakit.isValid())
    return std::nullopt;
  QDateTime z;
  const QString bolge = m.captured(8);
  // Text without a zone is taken as local time, the form islemLogZamanMetni writes.
  if (bolge.isEmpty()) {
    z = QDateTime(gun, vakit);
  } else {
    int fark = 0;
    if (bolge != u"Z" && bolge != u"z") {
      const QString rakam = QString(bolge).remove(u':');
      // The offset is in seconds: "+05:30" becomes "+0530" and gives 5 * 3600 + 30 * 60 = 19800.
      // For "-03" the minutes are empty and count as 0, giving -10800.
      fark = (rakam.mid(1, 2).toInt() * 3600 + rakam.mid(3, 2).toInt() * 60) * (rakam[0] == u'-' ? -1 : 1);
    }
    z = QDateTime(gun, vakit, QTimeZone(fark)).toLocalTime();
  }
  if (!z.isValid())
    return std::nullopt;
  return std::pair{z, mikroToplam % 1000};
}

QString islemLogBaglamEki(const std::optional<QString> &ekran, const std::optional<QString> &durum) {
  QStringList parcalar;
  if (ekran && !ekran->isEmpty())
    parcalar << QStringLiteral("rota: ") + *ekran;
  if (durum && !durum->isEmpty())
    parcalar << QStringLiteral("durum: ") + *durum;
  if (parcalar.isEmpty())
    return QString();
  QString ek = QStringLiteral(" · ") + parcalar.join(QStringLiteral(" · "));
  // The limit covers the separators and labels too; a 200-unit suffix ends up as 157 units and
  // "…", 158 in all.
  if (ek.size() > kIslemLogBaglamSiniri)
    ek = ek.left(kIslemLogBaglamSiniri - 3) + QChar(0x2026);
  return ek;
}

namespace {

// Appends `s` as a quoted JSON string. Quotes, backslashes and units below 0x20 are escaped as
// JSON demands; everything else, Turkish letters included, goes in as it is and is encoded by the
// toUtf8() in islemLogJsonYaz.
void jsonMetni(QString &cikti, const QString &s) {
  cikti += u'"';
  for (QChar c : s) {
    const char16_t u = c.unicode();
    switch (u) {
    case u'"':
      cikti += QStringLiteral("\\\"");
      break;
    case u'\\':
      cikti += QStringLiteral("\\\\");
      break;
    case u'\n':
      cikti += QStringLiteral("\\n");
      break;
    case u'\r':
      cikti += QStringLiteral("\\r");
      break;
    case u'\t':
      cikti += QStringLiteral("\\t");
      break;
    case u'\b':
      cikti += QStringLiteral("\\b");
      break;
    case u'\f':
      cikti += QStringLiteral("\\f");
      break;
    default:
      if (u < 0x20)
        cikti += QString::asprintf("\\u%04x", unsigned(u));
      else
        cikti += c;
    }
  }
  cikti += u'"';
}

} // namespace

QByteArray islemLogJsonYaz(const QList<IslemLogKaydi> &kayitlar) {
  QString c;
  // Only a reservation: the brackets, the long texts and 80 units a record for keys, time and
  // level. A wrong guess costs a reallocation, not correctness.
  qsizetype tahmin = 2;
  for (const auto &k : kayitlar)
    tahmin += k.mesaj.size() + (k.ekVeri ? k.ekVeri->size() : 0) + k.etiket.size() + 80;
  c.reserve(tahmin);
  c += u'[';
  bool ilk = true;
  for (const auto &k : kayitlar) {
    if (!ilk)
      c += u',';
    ilk = false;
    // Building the text by hand keeps this key order, which QJsonObject would sort by name.
    c += QStringLiteral("{\"zaman\":");
    jsonMetni(c, islemLogZamanMetni(k.zaman(), k.zamanMikro()));
    c += QStringLiteral(",\"seviye\":");
    jsonMetni(c, islemLogSeviyeAdi(k.seviye));
    c += QStringLiteral(",\"etiket\":");
    jsonMetni(c, k.etiket);
    c += QStringLiteral(",\"mesaj\":");
    jsonMetni(c, k.mesaj);
    // An absent value writes no key and is read back as absent, while an empty `ekVeri` is written
    // as "" and stays distinct from it.
    if (k.sureMs) {
      c += QStringLiteral(",\"sureMs\":");
      c += QString::number(*k.sureMs);
    }
    if (k.ekVeri) {
      c += QStringLiteral(",\"ekVeri\":");
      jsonMetni(c, *k.ekVeri);
    }
    c += u'}';
  }
  c += u']';
  return c.toUtf8();
}

std::optional<QList<IslemLogKaydi>> islemLogJsonOku(const QByteArray &veri) {
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(veri, &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isArray())
    return std::nullopt;
  QList<IslemLogKaydi> liste;
  const QJsonArray dizi = belge.array();
  liste.reserve(dizi.size());
  for (const QJsonValue &e : dizi) {
    if (!e.isObject())
      continue;
    const QJsonObject o = e.toObject();
    const QJsonValue zaman = o.value(QStringLiteral("zaman")), seviye = o.value(QStringLiteral("seviye")),
                     etiket = o.value(QStringLiteral("etiket")), mesaj = o.value(QStringLiteral("mesaj")),
                     sure = o.value(QStringLiteral("sureMs")), ek = o.value(QStringLiteral("ekVeri"));
    // A missing key reads as undefined, which is not a string, so it rejects the file just as a
    // wrong type does.
    if (!zaman.isString() || !seviye.isString() || !etiket.isString() || !mesaj.isString())
      return std::nullopt;
    const auto z = islemLogZamanOku(zaman.toString());
    const auto s = islemLogSeviyeBul(seviye.toString());
    if (!z || !s)
      return std::nullopt;
    IslemLogKaydi k;
    // The microseconds are added upwards even before the epoch, matching zamanMs(), which rounds
    // down: -1 µs is stored as -1 ms and 999 µs, and -1 * 1000 + 999 is -1 again.
    k.zamanUs = z->first.toMSecsSinceEpoch() * 1000 + z->second;
    k.seviye = *s;
    k.etiket = etiket.toString();
    k.mesaj = mesaj.toString();
    if (!sure.isNull() && !sure.isUndefined()) {
      const double d = sure.toDouble();
      if (!sure.isDouble() || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return std::nullopt;
      k.sureMs = static_cast<qint64>(d);
    }
    if (!ek.isNull() && !ek.isUndefined()) {
      if (!ek.isString())
        return std::nullopt;
      k.ekVeri = ek.toString();
    }
    liste.push_back(std::move(k));
  }
  return liste;
}

} // namespace kavilo
