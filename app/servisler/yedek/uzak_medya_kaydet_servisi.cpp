/*
 * Brings an item stored on another device to this one, either as a lasting copy with its own
 * database row or as a temporary file with none. Both ways first look for a file already here,
 * then try the LAN if it is open, then the internet. LAN downloads land in a work folder beside
 * the target and are renamed into place, so a partial file does not appear under the final name.
 * The lasting way then sets the file's date, writes the row with the item's origin and starts a
 * quick scan, in that order.
 */
#include "servisler/yedek/uzak_medya_kaydet_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/kucuk_resim_uretici.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavilo {

namespace {

// A known LAN address is not enough: the road also counts as closed while UzakLanErisimDurumu says
// to skip that address. hedefeIndir reports the outcome of its LAN tries there.
bool lanYoluAcik(const Cihaz &c) {
  return LanAgServisi::lanYoluVar(c) &&
         !UzakLanErisimDurumu::lanAtlanmali(c.cihazId, c.sonIp);
}

void internetYok() {
  birKezYaz(QStringLiteral("UzakMedyaKaydet: internet senkronu yok, yalnız yerel ağdan indirilir."));
}

// "ad.uzanti", "ad (2).uzanti", ...: the first name in `klasor` that nothing holds.
QString bosAd(const QString &klasor, const QString &dosyaAdi) {
  // The split is at the last dot, so "a.tar.gz" becomes "a.tar (2).gz".
  const QFileInfo fi(dosyaAdi);
  const QString kok = fi.completeBaseName();
  const QString uzanti = fi.suffix();
  for (int n = 1;; ++n) {
    QString ad = n == 1 ? dosyaAdi : kok + QStringLiteral(" (%1)").arg(n) + (uzanti.isEmpty() ? QString() : u'.' + uzanti);
    // A name such as ".nomedia" has no base name, only a suffix; the number goes to the end,
    // ".nomedia (2)", instead of in front of the dot.
    if (n > 1 && kok.isEmpty())
      ad = dosyaAdi + QStringLiteral(" (%1)").arg(n);
    const QString yol = klasor + u'/' + ad;
    // exists() follows links and reports a dangling one as absent, so links are tested separately
    // and count as taken.
    if (!QFileInfo::exists(yol) && !QFileInfo(yol).isSymLink())
      return yol;
  }
}

// Downloads the item over the LAN into an empty work folder inside `klasor` and gives the
// file written there; the caller moves it and removes the folder.
QCoro::Task<std::optional<QString>> lanIndir(Veritabani &db, Cihaz cihaz, QString calismaKlasoru, QString uuid) {
  if (!QDir().mkpath(calismaKlasoru))
    co_return std::nullopt;
  // The client lives in this frame, so the download is awaited here and its task is not passed up
  // to the caller.
  LanSenkronIstemcisi i(db, lanIstemciKancalari(AktarimKuyrugu::ornek, &db));
  QCoro::Task<std::optional<QString>> indirme = i.dosyaIndir(cihaz.guvenToken, calismaKlasoru, cihaz.sonIp, uuid);
  co_return co_await std::move(indirme);
}

// The internet road: the file whole under `hedef` (a free name beside it when that is
// taken) or nothing, 20 s idle limit.
QCoro::Task<std::optional<QString>> internettenIndir(QString cihazId, QString token, QString uuid, QString hedef,
                                                     std::function<void(qint64, qint64)> ilerleme) {
  InternetSenkronYolu *y = internetSenkronYolu();
  if (!y) {
    internetYok();
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QString>> indirme =
      y->dosyaIndirHedefe(std::move(cihazId), std::move(token), std::move(uuid), std::move(hedef),
                          std::optional<qint64>(20'000), std::move(ilerleme));
  co_return co_await std::move(indirme);
}

QString yerelYol(const Oge &o) { return OgeSorgulari::yerelDosyaYolu(o).value_or(QString()); }

} // namespace

// Looks under the app's own "uzak_medya" folder first. The pairing folder is tried only for an
// item that has a cache path recorded, and only when such a folder is set.
std::optional<QString> UzakMedyaKaydetServisi::yerelKopyaYolu(const Oge &oge) {
  const QString destek = klasorler::destek();
  if (!destek.isEmpty())
    if (std::optional<QString> y = OgeSorgulari::yerelDosyaYolu(oge, destek + QStringLiteral("/uzak_medya")))
      return y;
  const QString kok = ayarlar ? ayarlar->eslesmeKlasoru().value_or(QString()) : QString();
  if (!oge.yerelOnbellekYolu.isEmpty() && !kok.isEmpty())
    return OgeSorgulari::yerelDosyaYolu(oge, kok);
  return std::nullopt;
}

// The item's source folder and relative path shape the result. It is empty when no target can be
// computed, and hedefeIndir then returns nothing.
QString UzakMedyaKaydetServisi::eslesmeHedefi(const QString &kok, const Cihaz &cihaz, const Oge &oge) {
  HedefKlasorSecenekleri s;
  s.kaynakKlasorYolu = oge.klasorYolu;
  s.goreliYol = oge.goreliYol;
  const QString k = hedefKlasorHesapla(kok, cihazGorunenAd(std::optional<Cihaz>(cihaz)), cihaz.cihazId, s);
  return k.isEmpty() ? QString() : QDir::cleanPath(k);
}

// Recognises a row written by gelenKaydiYaz: local, not a backup, and with both the origin device
// and the origin uuid equal to the remote item's.
bool UzakMedyaKaydetServisi::gelenKaydiMi(const Oge &yerel, const Oge &uzak) {
  return yerel.cihazId.isEmpty() && yerel.yedekleyenCihazId.isEmpty() && yerel.kaynakCihazId == uzak.cihazId &&
         yerel.kaynakUuid == uzak.uuid;
}

// A download may be stored under the item's name or as uuid plus ".bin", so both are tried in that
// order. Links and empty files do not count as a result.
std::optional<QString> UzakMedyaKaydetServisi::indirilenDosyayiBul(const QString &klasor, const Oge &oge) {
  if (!tekBilesenMi(oge.dosyaAdi) || !tekBilesenMi(oge.uuid))
    return std::nullopt;
  for (const QString &ad : {oge.dosyaAdi, oge.uuid + QStringLiteral(".bin")}) {
    const QFileInfo f(klasor + u'/' + ad);
    if (f.isFile() && !f.isSymLink() && f.size() > 0)
      return f.filePath();
  }
  return std::nullopt;
}

// The returned path can differ from the item's own name, since a taken name gets a number. Callers
// must use the result and not rebuild the path.
QCoro::Task<std::optional<QString>> UzakMedyaKaydetServisi::hedefeIndir(Veritabani &db, Cihaz cihaz, QString klasor,
                                                                        Oge oge, Indirme secenek) {
  if (klasor.isEmpty() || !tekBilesenMi(oge.dosyaAdi) || !tekBilesenMi(oge.uuid) || !QDir().mkpath(klasor))
    co_return std::nullopt;
  klasor = QDir::cleanPath(klasor);
  const QString hedef = klasor + u'/' + oge.dosyaAdi;
  const QFileInfo var(hedef);
  // A file already there is the copy only when it is the item's size.
  bool ayni = var.isFile() && !var.isSymLink() && (oge.boyut <= 0 || var.size() == oge.boyut);
  // With this option a file of the right size is still refused when a live row says it is
  // something else. If "IMG.jpg" belongs to another item of equal size, the download goes on and
  // the new file becomes "IMG (2).jpg".
  if (ayni && secenek.yalnizSahipsizDosya) {
    QCoro::Task<std::optional<Oge>> okuma = db.ogeler().yerelOgeYoldan(hedef);
    const std::optional<Oge> satir = co_await std::move(okuma);
    ayni = !satir || satir->silindi || gelenKaydiMi(*satir, oge);
  }
  if (ayni)
    co_return hedef;
  if (!lanYoluAcik(cihaz)) {
    QCoro::Task<std::optional<QString>> indirme =
        internettenIndir(cihaz.cihazId, cihaz.guvenToken, oge.uuid, hedef, secenek.ilerleme);
    co_return co_await std::move(indirme);
  }
  // Inside the target folder, so the later rename stays on one volume. The uuid keeps downloads of
  // different items apart.
  const QString calisma = klasor + QStringLiteral("/.kavilo-kaydet-") + oge.uuid;
  std::optional<QString> sonuc;
  if (QDir().mkpath(calisma)) {
    LanSenkronIstemcisi i(db, lanIstemciKancalari(AktarimKuyrugu::ornek, &db));
    DosyaIndirSecenekleri d;
    d.ilerleme = secenek.ilerleme;
    d.yedek = secenek.yedek;
    QCoro::Task<std::optional<QString>> indirme = i.dosyaIndir(cihaz.guvenToken, calisma, cihaz.sonIp, oge.uuid, d);
    const std::optional<QString> yazilan = co_await std::move(indirme);
    // The path the client returns only signals success; the file itself is looked up in the work
    // folder, where it must be non-empty.
    const std::optional<QString> inen = yazilan ? indirilenDosyayiBul(calisma, oge) : std::nullopt;
    if (inen) {
      // The free name is chosen after the download, because another file may have taken it during
      // the wait. QFile::rename does not overwrite an existing file.
      const QString yer = bosAd(klasor, oge.dosyaAdi);
      if (QFile::rename(*inen, yer))
        sonuc = yer;
    }
  }
  // Runs after success and failure alike, so leftovers of a broken download go too.
  QDir(calisma).removeRecursively();
  if (sonuc) {
    UzakLanErisimDurumu::lanBasariliIsaretle(cihaz.cihazId, cihaz.sonIp);
    co_return sonuc;
  }
  UzakLanErisimDurumu::lanBasarisizIsaretle(cihaz.cihazId, cihaz.sonIp);
  // The option governs only this second try. A device whose LAN road was closed has already gone
  // to the internet above without it being asked.
  if (!secenek.lanOlmazsaInternet)
    co_return std::nullopt;
  qInfo().noquote() << QStringLiteral("UzakMedyaKaydet[%1]: yerel ağdan inmedi, internetten deneniyor.").arg(oge.uuid);
  QCoro::Task<std::optional<QString>> indirme =
      internettenIndir(cihaz.cihazId, cihaz.guvenToken, oge.uuid, hedef, secenek.ilerleme);
  co_return co_await std::move(indirme);
}

// Expects the file at its final place with its final name, since key, folder, name and size are
// all taken from it.
QCoro::Task<void> UzakMedyaKaydetServisi::gelenKaydiYaz(Veritabani &db, Oge oge, QString dosya) {
  const QFileInfo fi(dosya);
  QCoro::Task<QString> anahtarGorevi = db.ogeler().yerelUuidAta(dosya);
  const QString anahtar = co_await std::move(anahtarGorevi);
  QString thumb;
  if (indeksleyici && indeksleyici->kucukResim()) {
    // A thumbnail that cannot be made does not stop the save: the row is written with an empty
    // thumbnail path.
    try {
      QCoro::Task<QString> uretim = indeksleyici->kucukResim()->uret(dosya, oge.tur, anahtar, false);
      thumb = co_await std::move(uretim);
    } catch (...) {
      thumb.clear();
    }
  }
  // A free name ("ad (2).uzanti") is the row's name too, as a scan of the folder would
  // have it: the row is found by its file's path.
  OgelerCompanion r = OgelerCompanion::insert(anahtar, fi.path(), fi.fileName(), oge.tur, oge.tarih, saat().simdi());
  // An empty device id makes this a local row; the two origin fields below keep the link to the
  // remote item, which gelenKaydiMi relies on.
  r.cihazId = QString();
  r.goreliYol = fi.fileName();
  // The size comes from the file on disk, not from the remote row.
  r.boyut = fi.size();
  r.thumbnailYolu = thumb;
  r.orijinalYerelMi = true;
  r.silindi = false;
  r.kaynakCihazId = oge.cihazId;
  r.kaynakUuid = oge.uuid;
  QCoro::Task<void> yazma = db.ogeler().ogeKaydet(r);
  co_await std::move(yazma);
  if (indeksleyici)
    arkaPlandaBaslat(indeksleyici->hizliTara(false, false), QStringLiteral("İndeksleyici"));
}

QCoro::Task<std::optional<QString>> UzakMedyaKaydetServisi::kaydet(Veritabani &db, Oge oge) {
  // An item of this device is not copied: its existing path is returned, or nothing when it has
  // none.
  if (oge.cihazId.isEmpty()) {
    const QString y = yerelYol(oge);
    co_return y.isEmpty() ? std::nullopt : std::optional<QString>(y);
  }
  // These values become parts of paths, so each must be a single path component before anything is
  // built from it.
  if (!tekBilesenMi(oge.dosyaAdi) || !tekBilesenMi(oge.uuid) || !tekBilesenMi(oge.cihazId))
    co_return std::nullopt;
  QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(oge.cihazId);
  const std::optional<Cihaz> cihaz = co_await std::move(okuma);
  if (!cihaz || cihaz->guvenToken.isEmpty())
    co_return std::nullopt;
  // Without a pairing folder the file goes to a per-device folder under the app's support folder.
  const QString kok = ayarlar ? ayarlar->eslesmeKlasoru().value_or(QString()) : QString();
  const QString klasor = !kok.isEmpty() ? eslesmeHedefi(kok, *cihaz, oge)
                                        : klasorler::destek() + u'/' + kGelenlerKlasoru + u'/' +
                                              hedef_bicim::cihazKlasorAdi(cihazGorunenAd(cihaz));
  QCoro::Task<std::optional<QString>> indirme = hedefeIndir(db, *cihaz, klasor, oge, {});
  const std::optional<QString> hedef = co_await std::move(indirme);
  if (!hedef || !QFileInfo(*hedef).isFile())
    co_return std::nullopt;
  {
    // Done before the row is written and the scan starts, so both meet the file with the item's
    // date. ReadWrite keeps the contents, where WriteOnly alone would truncate them. A file that
    // cannot be opened keeps its download time.
    QFile f(*hedef);
    if (f.open(QIODevice::ReadWrite))
      f.setFileTime(oge.tarih, QFileDevice::FileModificationTime);
  }
  QCoro::Task<void> kayit = gelenKaydiYaz(db, oge, *hedef);
  co_await std::move(kayit);
  co_return hedef;
}

QCoro::Task<std::optional<QString>> UzakMedyaKaydetServisi::geciciIndir(Veritabani &db, Oge oge) {
  if (oge.cihazId.isEmpty()) {
    const QString y = yerelYol(oge);
    co_return !y.isEmpty() && QFileInfo(y).isFile() ? std::optional<QString>(y) : std::nullopt;
  }
  // A copy saved earlier is used before anything is downloaded, and it needs neither the device
  // nor its token.
  if (!oge.yerelOnbellekYolu.isEmpty()) {
    const QString y = yerelKopyaYolu(oge).value_or(QString());
    if (!y.isEmpty() && QFileInfo(y).isFile())
      co_return y;
  }
  if (!tekBilesenMi(oge.dosyaAdi) || !tekBilesenMi(oge.uuid) || !tekBilesenMi(oge.cihazId))
    co_return std::nullopt;
  QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(oge.cihazId);
  const std::optional<Cihaz> cihaz = co_await std::move(okuma);
  if (!cihaz || cihaz->guvenToken.isEmpty())
    co_return std::nullopt;
  const QString klasor = klasorler::destek() + u'/' + kGeciciKlasor + u'/' + oge.cihazId;
  if (!QDir().mkpath(klasor))
    co_return std::nullopt;
  const QString uzanti = QFileInfo(oge.dosyaAdi).suffix().toLower();
  // Named by uuid, so items with equal file names do not collide and a repeated request finds the
  // same file. "IMG.JPG" with uuid "ab12" gives "ab12.jpg".
  const QString hedef = klasor + u'/' + oge.uuid + (uzanti.isEmpty() ? QString() : u'.' + uzanti);
  // An empty file does not count as a finished download and is fetched again.
  if (QFileInfo(hedef).isFile() && QFileInfo(hedef).size() > 0)
    co_return hedef;
  if (lanYoluAcik(*cihaz)) {
    const QString calisma = klasor + QStringLiteral("/lan_") + oge.uuid;
    QCoro::Task<std::optional<QString>> indirme = lanIndir(db, *cihaz, calisma, oge.uuid);
    const std::optional<QString> inen = co_await std::move(indirme);
    bool tamam = false;
    if (inen) {
      // The rename fails if the target exists, so an empty file left there has to go first.
      QFile::remove(hedef);
      tamam = QFile::rename(*inen, hedef);
    }
    QDir(calisma).removeRecursively();
    if (tamam)
      co_return hedef;
  }
  // Reached when the LAN road is closed and also when a LAN try failed.
  if (InternetSenkronYolu *y = internetSenkronYolu()) {
    QCoro::Task<std::optional<QString>> indirme =
        y->dosyaIndirHedefe(cihaz->cihazId, cihaz->guvenToken, oge.uuid, hedef, std::optional<qint64>(30'000), {});
    co_return co_await std::move(indirme);
  }
  internetYok();
  co_return std::nullopt;
}

} // namespace kavilo
