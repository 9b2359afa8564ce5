/*
 * Turns a link into a small JSON file and back, and copies finished downloads into the user's
 * folder. Pure helpers choose the file name, compose the bytes and parse them; the asynchronous
 * methods wrap these around disk work done on a worker. Writing prepares name and bytes before the
 * hand-over, while reading does both the bounded read and the parsing on the worker. The calls
 * share no changing state, so they need no order among themselves.
 */
#include "servisler/baglantilar/baglanti_eylemleri.h"

#include "cekirdek/gorev.h"
#include "cekirdek/json_metni.h"
#include "platform/guvenli_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/baglantilar/baglanti_servisi.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

namespace kavilo {

namespace {

constexpr const char *kUzanti = ".kavilolink";

// Replaced by a blank in a file name: path and reserved characters and line breaks.
bool boslukOlur(char32_t c) {
  switch (c) {
  case U'\\':
  case U'/':
  case U':':
  case U'*':
  case U'?':
  case U'"':
  case U'<':
  case U'>':
  case U'|':
  case U'\r':
  case U'\n':
  case U'\t':
  case 0x2028:
  case 0x2029:
    return true;
  default:
    return false;
  }
}

// Dropped from a file name: the other control and the format characters (a right-to-left
// override would show "gpj.kavilolink" for "…exe.kavilolink").
bool duser(char32_t c) {
  const QChar::Category k = QChar::category(c);
  return k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Other_Surrogate;
}

// Counts whole code points, not UTF-16 units, so the cut never splits a surrogate pair: an emoji
// of two units uses up one of the `n`. A shorter text comes back unchanged.
QString ilkKarakterler(const QString &s, int n) {
  QString sonuc;
  int i = 0;
  for (const char32_t c : s.toUcs4()) {
    if (i++ == n)
      break;
    sonuc += QString::fromUcs4(&c, 1);
  }
  return sonuc;
}

// Whether the bytes are UTF-8 with nothing malformed.
bool katiUtf8(const QByteArray &b) {
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // a next chunk.
  QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder's answer is lazy; turning it into a QString is what runs the decoding, so
  // hasError() below depends on this otherwise unused text.
  const QString s = d(b);
  return !d.hasError();
}

// Entries are lower case and begin with the dot, the form dosyaBaglantisiMi cuts out of the
// lowered path; a new entry must keep both or it never matches.
const QStringList &indirilebilirUzantilar() {
  static const QStringList l{".pdf", ".zip", ".rar",  ".7z",  ".tar", ".gz",   ".apk", ".exe",  ".msi", ".doc", ".docx",
                             ".xls", ".xlsx", ".ppt", ".pptx", ".txt", ".csv", ".epub", ".jpg", ".jpeg", ".png", ".gif",
                             ".webp", ".bmp", ".mp3", ".wav",  ".flac", ".m4a", ".mp4",  ".mkv", ".mov",  ".avi"};
  return l;
}

} // namespace

// Works from the title down to the host and then the fixed word, cleaning whichever was chosen.
// "a/b: c" becomes "a b  c": each replaced character leaves its own blank and runs of blanks are
// not joined.
QString BaglantiEylemleri::dosyaAdi(const QString &adres, const QString &baslik) {
  QString ad = baslik.trimmed();
  if (ad.isEmpty()) {
    const QUrl u(adres.trimmed());
    ad = u.isValid() && !u.host().isEmpty() ? u.host() : QStringLiteral("baglanti");
  }
  QString temiz;
  temiz.reserve(ad.size());
  for (const char32_t c : ad.toUcs4()) {
    if (boslukOlur(c))
      temiz += u' ';
    else if (!duser(c))
      temiz += QString::fromUcs4(&c, 1);
  }
  // Trimmed before the length is measured, so blanks left at the edges by replaced characters do
  // not use up the limit; the cut is trimmed again because it may end on a blank.
  temiz = temiz.trimmed();
  if (temiz.toUcs4().size() > kAdUzunlugu)
    temiz = ilkKarakterler(temiz, kAdUzunlugu).trimmed();
  // A title such as "///" passes the first test but is empty by now. It gets the fixed word, not
  // the host, since the source was already chosen above.
  return temiz.isEmpty() ? QStringLiteral("baglanti") : temiz;
}

QByteArray BaglantiEylemleri::dosyaMetni(const QString &adres, const QString &baslik) {
  // Composed by hand because QJsonObject sorts its keys and would put "adres" before "v".
  QByteArray o = "{\"v\":1,\"adres\":";
  jsonMetniEkle(o, adres);
  o += ",\"baslik\":";
  jsonMetniEkle(o, baslik.trimmed());
  o += '}';
  return o;
}

std::optional<BaglantiEylemleri::Okunan> BaglantiEylemleri::metniOku(const QByteArray &veri) {
  // The size is tested first, so oversized input is neither decoded nor parsed.
  if (veri.size() > kDosyaSiniri || !katiUtf8(veri))
    return std::nullopt;
  QJsonParseError hata;
  const QJsonDocument d = QJsonDocument::fromJson(veri, &hata);
  if (hata.error != QJsonParseError::NoError || !d.isObject())
    return std::nullopt;
  const QJsonObject o = d.object();
  const QJsonValue a = o.value(QLatin1StringView("adres"));
  const QJsonValue b = o.value(QLatin1StringView("baslik"));
  // A missing key is accepted and reads as an empty text, but a JSON null is neither undefined nor
  // a string and refuses the whole file.
  if ((!a.isUndefined() && !a.isString()) || (!b.isUndefined() && !b.isString()))
    return std::nullopt;
  Okunan l{a.toString().trimmed(), b.toString().trimmed()};
  // The gate sees the trimmed address, the same text that is returned, so what was checked is what
  // the caller gets.
  if (!BaglantiServisi::guvenliAdresMi(l.adres))
    return std::nullopt;
  return l;
}

std::optional<QString> BaglantiEylemleri::indirmeKlasoru() {
  const QString indirilenler = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (indirilenler.isEmpty())
    return std::nullopt;
  return indirilenler + QStringLiteral("/KAVILO");
}

// Looks at the path alone, so a query or fragment plays no part. For the path "/a/Film.MP4" the
// last component is "film.mp4", its dot is at 4 and ".mp4" is looked up; "arsiv.tar.gz" is judged
// by ".gz".
bool BaglantiEylemleri::dosyaBaglantisiMi(const QString &adres) {
  const QUrl u(adres.trimmed());
  const QString yol = u.isValid() ? u.path().toLower() : QString();
  const QString son = yol.mid(yol.lastIndexOf(u'/') + 1);
  const qsizetype nokta = son.lastIndexOf(u'.');
  // Covers both no dot (-1) and a leading dot (0): a component named just ".zip" has no name
  // before its ending and does not count.
  if (nokta <= 0)
    return false;
  return indirilebilirUzantilar().contains(son.mid(nokta));
}

QCoro::Task<std::optional<QString>> BaglantiEylemleri::baglantiDosyasiYaz(QString adres, QString baslik) {
  // Credentials are removed before the bytes are made, so they never reach the disk. The name can
  // use the full address, because a URL's host does not include them.
  const QByteArray veri = dosyaMetni(BaglantiServisi::kimliksiz(adres), baslik);
  const QString ad = dosyaAdi(adres, baslik) + QLatin1StringView(kUzanti);
  QCoro::Task<std::optional<QString>> yazim = isciyeVer([veri, ad]() -> std::optional<QString> {
    const std::optional<QString> klasor = klasorler::ozelOnbellek(QStringLiteral("baglanti_gonder"));
    if (!klasor) {
      qWarning().noquote() << "BaglantiEylemleri: bağlantı dosyası için özel klasör yok";
      return std::nullopt;
    }
    QString hata;
    std::optional<QString> yol = yeniDosyaYaz(*klasor, ad, veri, kNumaraSiniri, &hata);
    if (!yol)
      qWarning().noquote() << "BaglantiEylemleri: bağlantı dosyası yazılamadı: " + hata;
    return yol;
  });
  co_return co_await std::move(yazim);
}

QCoro::Task<std::optional<BaglantiEylemleri::Okunan>> BaglantiEylemleri::baglantiDosyasiOku(QString yol) {
  QCoro::Task<std::optional<Okunan>> okuma = isciyeVer([yol]() -> std::optional<Okunan> {
    const DosyaOkumasi o = duzDosyaOku(yol, kDosyaSiniri);
    // Every state other than a complete read gives the same empty answer, so the caller cannot
    // tell a missing file from an oversized one.
    if (o.durum != DosyaOkumasi::Durum::tamam)
      return std::nullopt;
    return metniOku(o.veri);
  });
  co_return co_await std::move(okuma);
}

QCoro::Task<std::optional<QString>> BaglantiEylemleri::indirKlasorunuKaydet(QString dosya, QString ad) {
  const std::optional<QString> klasor = indirmeKlasoru();
  if (!klasor) {
    qWarning().noquote() << "BaglantiEylemleri: indirilenler klasörü yok";
    co_return std::nullopt;
  }
  // Only the last component of the name: a name never leaves the folder.
  QString son = ad.mid(ad.lastIndexOf(u'/') + 1);
  // "a/b/rapor.pdf" has been cut to "rapor.pdf". A name ending in a slash leaves nothing, and "."
  // or ".." would name a folder, so these get a fixed name.
  if (son.isEmpty() || son == u"." || son == u"..")
    son = QStringLiteral("indirilen");
  QCoro::Task<std::optional<QString>> kopya = isciyeVer([dosya, k = *klasor, son]() -> std::optional<QString> {
    // The folder is made here, on the worker, because indirmeKlasoru only composes its path and
    // does not promise that it exists.
    if (!klasorler::olustur(k, false)) {
      qWarning().noquote() << "BaglantiEylemleri: indirilenler klasörü oluşturulamadı";
      return std::nullopt;
    }
    QString hata;
    std::optional<QString> yol = yerlestirerekKopyala(dosya, k, son, kNumaraSiniri, &hata);
    if (!yol)
      qWarning().noquote() << "BaglantiEylemleri: indirilen dosya kaydedilemedi: " + hata;
    return yol;
  });
  co_return co_await std::move(kopya);
}

} // namespace kavilo
