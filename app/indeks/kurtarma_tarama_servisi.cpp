/*
 * Turns the files found under the backup root into item rows: the root is listed on a worker, each
 * folder is tied to a device id, and its files are scanned on a worker and then checked and
 * inserted one after another by the calling coroutine. A path that already has a row is passed
 * over, so running it again adds just what is still missing.
 */
#include "indeks/kurtarma_tarama_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/dosya_turleri.h"
#include "indeks/yedek_klasor_adlari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

struct CihazKlasoru {
  QString yol;
  QString ad;
  QString dosyadakiId; // from the device file; "" when none could be read
};

// The device folders of the root: folders (not links) whose name does not begin with ".".
std::optional<std::vector<CihazKlasoru>> _klasorler(const QString &kok) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(fs::path(QFile::encodeName(kok).toStdString()), ec);
  if (ec)
    return std::nullopt;
  std::vector<CihazKlasoru> s;
  for (const fs::directory_iterator son; it != son; it.increment(ec)) {
    if (ec)
      return std::nullopt;
    // symlink_status looks at the link itself, so a link to a directory is not a directory here
    // and is left out; an entry whose status fails is skipped alone.
    const fs::file_status st = it->symlink_status(ec);
    if (ec || !fs::is_directory(st))
      continue;
    const QString ad = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
    if (ad.startsWith(u'.'))
      continue;
    CihazKlasoru k{kok + u'/' + ad, ad, {}};
    QFile f(k.yol + u'/' + KurtarmaTaramaServisi::kCihazDosyasi);
    struct stat ds {};
    // lstat comes before opening: a link, or a pipe that could block the read, is treated like a
    // folder without a device file.
    if (::lstat(QFile::encodeName(f.fileName()).constData(), &ds) == 0 && S_ISREG(ds.st_mode) &&
        f.open(QIODevice::ReadOnly)) {
      // One byte beyond the limit is asked for, so a file of 1,048,577 bytes or more shows as too
      // large without being read whole.
      const QByteArray bayt = f.read(KurtarmaTaramaServisi::kCihazDosyasiSiniri + 1);
      if (bayt.size() <= KurtarmaTaramaServisi::kCihazDosyasiSiniri) {
        const QJsonDocument belge = QJsonDocument::fromJson(bayt);
        const QJsonValue id = belge.object().value(u"cihazId"_s);
        // An id is a short plain text; anything else reads as no device file.
        const QString metin = id.toString().trimmed();
        if (belge.isObject() && id.isString() && metin.size() <= 128 &&
            std::none_of(metin.cbegin(), metin.cend(), [](QChar c) { return c.unicode() < 0x20; }))
          k.dosyadakiId = metin;
      }
    }
    s.push_back(std::move(k));
  }
  return s;
}

} // namespace

QCoro::Task<KurtarmaSonucu> KurtarmaTaramaServisi::tara(Veritabani &db, QString yedekKoku) {
  // cleanPath drops a trailing slash, so "/yedek/" becomes "/yedek" and the paths joined below it
  // have a single one.
  const QString kok = QDir::cleanPath(yedekKoku);
  if (kok.isEmpty() || !QFileInfo(kok).isDir())
    co_return KurtarmaSonucu{};
  auto cihazOkuma = db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await cihazOkuma;
  auto listeleme = isciyeVer([kok] { return _klasorler(kok); });
  const std::optional<std::vector<CihazKlasoru>> klasorler = co_await listeleme;
  if (!klasorler)
    co_return KurtarmaSonucu{};
  KurtarmaSonucu sonuc;
  for (const CihazKlasoru &k : *klasorler) {
    // The device file names the device (also one not paired again yet, after a
    // reinstall); else the first device whose cleaned display name is the folder's.
    QString cihazId = k.dosyadakiId;
    // The inner test stops at the first match; later devices with the same cleaned name are
    // ignored.
    if (cihazId.isEmpty())
      for (const Cihaz &c : cihazlar)
        if (cihazId.isEmpty() && klasorAdiTemizle(cihazGorunenAd(c)) == k.ad)
          cihazId = c.cihazId;
    // Neither scanned nor counted: without an id its rows could not name the device they back up.
    if (cihazId.isEmpty())
      continue;
    ++sonuc.klasorSayisi;
    const QString klasorYolu = k.yol;
    auto tarama = isciyeVer([klasorYolu, kok] {
      KlasorTaramasi t = DosyaTurleri::klasoruTara(klasorYolu);
      std::vector<TaranmisDosya> kalan;
      for (TaranmisDosya &d : t.dosyalar)
        if (!DosyaTurleri::taramaDisiYolMu(d.yol, kok))
          kalan.push_back(std::move(d));
      return kalan;
    });
    const std::vector<TaranmisDosya> dosyalar = co_await tarama;
    for (const TaranmisDosya &d : dosyalar) {
      auto varMi = db.ogeler().yerelOgeYoldan(d.yol);
      const std::optional<Oge> mevcut = co_await varMi;
      if (mevcut)
        continue; // a row names it already (a deleted one too)
      auto anahtar = db.ogeler().yerelUuidAta(d.yol);
      const QString uuid = co_await anahtar;
      const QFileInfo fi(d.yol);
      OgelerCompanion c = OgelerCompanion::insert(uuid, fi.path(), fi.fileName(), d.tur,
                                                  QDateTime::fromMSecsSinceEpoch(d.degisimMs), saat().simdi());
      // The file lies on this disk, so the row is written as a local one with an empty cihazId;
      // the folder's device goes into yedekleyenCihazId alone.
      c.cihazId = QString();
      c.goreliYol = fi.fileName();
      c.boyut = d.boyut;
      c.thumbnailYolu = QString();
      c.orijinalYerelMi = true;
      c.silindi = false;
      c.yedekleyenCihazId = cihazId;
      auto yazim = db.ogeler().ogeKaydet(std::move(c));
      co_await yazim;
      // Counted after the write has succeeded; an exception from it leaves the coroutine before
      // this line.
      ++sonuc.dosyaSayisi;
    }
  }
  qInfo().noquote() << u"KurtarmaTarama: "_s + QString::number(sonuc.dosyaSayisi) + u" dosya, "_s +
                           QString::number(sonuc.klasorSayisi) + u" cihaz klasörü."_s;
  co_return sonuc;
}

} // namespace kavilo
