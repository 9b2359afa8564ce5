/*
 * Runs the cleanup passes over the cached files of remote items, and keeps or drops the offline
 * copy of a single item. The shared state is one process-wide Durum: hazirla fills in the folder,
 * baslat the timer, and temizle does nothing until the folder is known. A pass reads what must be
 * spared from the database, hands copies of it to a worker that lists and deletes, then comes back
 * to write the deletions to the database. cevrimdisiKaydet leaves transfer and file naming to
 * UzakMedyaKaydetServisi and records the resulting path on the item's row, which cevrimdisiKaldir
 * later clears.
 */
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/kok_icinde_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/senkron/uzak_onbellek_kurali.h"
#include "servisler/yedek/uzak_medya_kaydet_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/kayitlar.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace kavilo {

namespace {

// No lock guards these fields, so the worker never reads them: temizle copies what the worker
// needs before handing over.
struct Durum {
  std::optional<QString> destek;
  bool calisiyor = false;
  // Moved only by kontrolEtVeTemizle; passes started by the timer do not count towards its span.
  std::optional<qint64> sonKontrolMs;
  std::unique_ptr<Zamanlayici> zamanlayici;
  // Empty stands for the real deletion, kokteSil over the cache folders.
  std::function<bool(const QString &)> sil;
};

Durum &durum() {
  static Durum d;
  return d;
}

void hataYaz(const QString &hata) { qWarning().noquote() << QStringLiteral("UzakOnbellek temizleme hatası: ") + hata; }

// Deletes one file; true on success, false on any error (a file already gone included).
bool dosyaSil(const QString &yol) { return ::unlink(QFile::encodeName(yol).constData()) == 0; }

// Deletes the file `yol` inside the first of `kokler` that holds it as text, walked from
// that folder without following a link on the way (one that leads out stays, logged);
// true when it went. Nothing outside those folders is touched.
bool kokteSil(const QStringList &kokler, const QString &yol) {
  // Cleaning resolves ".." before the prefix test: "/d/thumbs/uzak/../../x" becomes "/d/x" and no
  // longer lies under "/d/thumbs/uzak". The slash added to each folder keeps "/d/uzak_medya2/x"
  // from matching "/d/uzak_medya".
  const QString y = QDir::cleanPath(yol);
  for (const QString &k : kokler) {
    if (k.isEmpty() || !y.startsWith(QDir::cleanPath(k) + u'/'))
      continue;
    const KokIcindeSonuc s = kokIcindeSil(k, y);
    if (s == KokIcindeSonuc::disarida)
      qInfo().noquote() << QStringLiteral("UzakOnbellek: ") + y + QStringLiteral(": ") + kokIcindeMetni(s);
    // The first folder that matches decides; a failed deletion there is not tried again through a
    // later one.
    return s == KokIcindeSonuc::silindi;
  }
  qInfo().noquote() << QStringLiteral("UzakOnbellek: önbellek klasörlerinin dışında, silinmedi: ") + y;
  return false;
}

// The cache folders below the application-support folder `destek`.
QStringList onbellekKokleri(const QString &destek) {
  // Built from the same base and names as the paths in onbellekListele, so each listed file passes
  // the prefix test of kokteSil.
  QStringList l;
  for (OnbellekKlasoru k : onbellekKlasorleri())
    l << destek + u'/' + onbellekKlasorAdi(k);
  return l;
}

// Lists the folder open at `fd` (taken over and closed here) depth first: every plain
// file becomes an entry; links, devices, pipes and sockets are neither followed nor
// listed; a sub-folder or file that vanishes or cannot be read is left out.
void klasoruListele(int fd, const QString &metin, OnbellekKlasoru tur, std::vector<OnbellekGirdisi> &sonuc) {
  // On success the stream owns `fd` and closedir closes it; on failure `fd` is still ours and has
  // to be closed by hand.
  DIR *dizin = ::fdopendir(fd);
  if (!dizin) {
    ::close(fd);
    return;
  }
  const QString onEk = metin + u'/';
  // Sub-folders wait until this folder is read to its end. The raw bytes of the name go to openat,
  // because the decoded text may differ from them when a name is not valid UTF-8.
  std::vector<std::pair<QByteArray, QString>> altlar;
  for (;;) {
    const dirent *girdi = ::readdir(dizin);
    if (!girdi)
      break;
    const char *ad = girdi->d_name;
    // Only "." and ".." are skipped, since entering them would recurse without end; other names
    // with a leading dot are listed.
    if (ad[0] == '.' && (ad[1] == 0 || (ad[1] == '.' && ad[2] == 0)))
      continue;
    if (girdi->d_type == DT_DIR) {
      altlar.emplace_back(QByteArray(ad), onEk + QString::fromUtf8(ad));
      continue;
    }
    // Some file systems do not report a type. DT_UNKNOWN therefore goes on to fstatat, which
    // settles what the entry is.
    if (girdi->d_type != DT_REG && girdi->d_type != DT_UNKNOWN)
      continue;
    struct stat d {};
    // Without AT_SYMLINK_NOFOLLOW a link would show the size and type of its target and be listed
    // as a plain file.
    if (::fstatat(fd, ad, &d, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (S_ISDIR(d.st_mode)) {
      altlar.emplace_back(QByteArray(ad), onEk + QString::fromUtf8(ad));
      continue;
    }
    if (!S_ISREG(d.st_mode))
      continue;
    // Whole milliseconds, the rest cut off: 12 s and 345,678,901 ns give 12,345.
    const qint64 ms = qint64(d.st_mtim.tv_sec) * 1000 + qint64(d.st_mtim.tv_nsec) / 1'000'000;
    sonuc.push_back({onEk + QString::fromUtf8(ad), tur, qint64(d.st_size), ms});
  }
  // `fd` stays open during the recursion because openat resolves each name against it, so one
  // descriptor is held per level of depth.
  for (const auto &[ad, altMetin] : altlar) {
    // O_NOFOLLOW: a folder that turned into a link meanwhile is not entered.
    const int altFd = ::openat(fd, ad.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (altFd >= 0)
      klasoruListele(altFd, altMetin, tur, sonuc);
  }
  ::closedir(dizin);
}

// Every plain file of the cache folders that exist, folder by folder in walking order.
std::vector<OnbellekGirdisi> onbellekListele(const QString &destek) {
  std::vector<OnbellekGirdisi> sonuc;
  for (OnbellekKlasoru k : onbellekKlasorleri()) {
    const QString kok = destek + u'/' + onbellekKlasorAdi(k);
    const int fd = ::open(QFile::encodeName(kok).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A cache folder that does not exist yet is normal and passes silently; other errors are
      // logged and the remaining folders are still listed.
      if (errno != ENOENT)
        birKezYaz(QStringLiteral("UzakOnbellek: klasör okunamadı: ") + kok + QStringLiteral(" (") +
                  QString::fromUtf8(std::strerror(errno)) + u')');
      continue;
    }
    klasoruListele(fd, kok, k, sonuc);
  }
  return sonuc;
}

// What the worker did in a pass: what it deleted, and the error that ended it, if any.
struct GecisSonucu {
  // Handed to onbellekTemizle by reference, so deletions noted before an exception are still here
  // afterwards.
  OnbellekKarari karar;
  QString hata;
};

// The item keys of every device's 60 newest items. A failing read ends the collection
// with what it had: the protection is only weaker.
QCoro::Task<QSet<QString>> korunanAnahtarlariOku(Veritabani &db) {
  // One set for all devices: a key found for one device protects that key wherever it turns up.
  QSet<QString> anahtarlar;
  try {
    auto cihazGorevi = db.cihazlar().tumCihazlar();
    const std::vector<Cihaz> cihazlar = co_await std::move(cihazGorevi);
    for (const Cihaz &c : cihazlar) {
      auto kapakGorevi = db.ogeler().uzakKapakUuidleri(c.cihazId);
      const QStringList kapaklar = co_await std::move(kapakGorevi);
      for (const QString &u : kapaklar)
        anahtarlar.insert(u);
    }
  } catch (...) {
    qWarning().noquote() << QStringLiteral("UzakOnbellek: korunan küçük resimler okunamadı: ") +
                                hataMetni(std::current_exception());
  }
  co_return anahtarlar;
}

// Clears the running flag however the pass ends.
struct CalismaBayragi {
  CalismaBayragi() { durum().calisiyor = true; }
  ~CalismaBayragi() { durum().calisiyor = false; }
  // A copy would clear the flag in its own destructor while the pass is still running.
  CalismaBayragi(const CalismaBayragi &) = delete;
  CalismaBayragi &operator=(const CalismaBayragi &) = delete;
};

} // namespace

QCoro::Task<void> UzakOnbellekYoneticisi::hazirla() {
  // An empty answer is not stored, so a later call asks again; once set, the folder is kept.
  if (!durum().destek) {
    const QString d = klasorler::destek();
    if (!d.isEmpty())
      durum().destek = QDir::cleanPath(d);
  }
  co_return;
}

std::optional<QString> UzakOnbellekYoneticisi::destekKlasoru() { return durum().destek; }

void UzakOnbellekYoneticisi::baslat(Veritabani &db) {
  // The timer callbacks hold this bare pointer, not a reference to the parameter.
  Veritabani *v = &db;
  arkaPlandaBaslat(hazirla(), QStringLiteral("UzakOnbellek"));
  durum().zamanlayici = saat().zamanlayiciYap();
  // A single shot first, whose callback turns the same timer into a repeating one: passes fall at
  // 20,000 ms, then 3,620,000 ms, then 7,220,000 ms after the start.
  durum().zamanlayici->baslat(kIlkTemizlikMs, false, [v] {
    arkaPlandaBaslat(temizle(*v), QStringLiteral("UzakOnbellek"));
    // Restarting the timer from its own callback is allowed (saat.h).
    durum().zamanlayici->baslat(kTemizlikAraligiMs, true,
                                [v] { arkaPlandaBaslat(temizle(*v), QStringLiteral("UzakOnbellek")); });
  });
}

bool UzakOnbellekYoneticisi::temizlikSuruyorMu() { return durum().calisiyor; }

QCoro::Task<void> UzakOnbellekYoneticisi::temizle(Veritabani &db) {
  // Nothing suspends between this test and the setting of the flag below, so two calls on the UI
  // thread cannot both get through.
  if (durum().calisiyor)
    co_return;
  if (!durum().destek) {
    birKezYaz(QStringLiteral("UzakOnbellek: destek klasörü hazır değil, temizlik yapılmadı"));
    co_return;
  }
  // Lives in the coroutine frame, so the flag also covers the database updates after the worker is
  // done.
  CalismaBayragi bayrak;
  const QString destek = *durum().destek;
  // Taken once, so that all files of the pass are aged against the same moment.
  const qint64 simdi = saat().simdiMs();

  QSet<QString> cevrimdisi;
  try {
    auto yolGorevi = db.turevler().cevrimdisiYerelOnbellekYollari();
    cevrimdisi = co_await std::move(yolGorevi);
  } catch (...) {
    // Without the offline paths a file kept on purpose would look like any other cache file, so
    // the pass ends before deleting anything.
    hataYaz(hataMetni(std::current_exception()));
    co_return;
  }
  auto korunanGorevi = korunanAnahtarlariOku(db);
  QSet<QString> korunan = co_await std::move(korunanGorevi);

  // Copied on the UI thread: a later silmeIslemiAyarla affects the next pass, not this one.
  std::function<bool(const QString &)> sil = durum().sil;
  if (!sil)
    sil = [kokler = onbellekKokleri(destek)](const QString &yol) { return kokteSil(kokler, yol); };
  auto isGorevi = isciyeVer([destek, simdi, cevrimdisi = std::move(cevrimdisi), korunan = std::move(korunan), sil] {
    GecisSonucu s;
    try {
      // The listing is complete before the first deletion, so the rule sees the whole content of
      // the caches at once.
      const std::vector<OnbellekGirdisi> girdiler = onbellekListele(destek);
      onbellekTemizle(
          girdiler, simdi, cevrimdisi, korunan, [&](const OnbellekGirdisi &g) { return sil(g.yol); }, s.karar,
          &KullanimdakiAkisDosyasi::kullanimdaMi);
    } catch (...) {
      s.hata = hataMetni(std::current_exception());
    }
    return s;
  });
  GecisSonucu s = co_await std::move(isGorevi);

  // What was deleted is forgotten even when the pass ended with an error, and a failing
  // first update does not keep the second from being written.
  QString hata = s.hata;
  if (!s.karar.thumbnailAnahtarlari.isEmpty()) {
    try {
      auto g = db.turevler().thumbnailleriTopluTemizle(s.karar.thumbnailAnahtarlari);
      co_await std::move(g);
    } catch (...) {
      // The earliest error is the one reported; one from the worker is not replaced by one from
      // the database.
      if (hata.isEmpty())
        hata = hataMetni(std::current_exception());
    }
  }
  if (!s.karar.onbellekYollari.isEmpty()) {
    try {
      auto g = db.turevler().yerelOnbellekYollariniTopluBosalt(s.karar.onbellekYollari);
      co_await std::move(g);
    } catch (...) {
      if (hata.isEmpty())
        hata = hataMetni(std::current_exception());
    }
  }
  // An MB is 1,048,576 bytes here: 5,242,880 freed bytes are logged as 5.0.
  if (!s.karar.silinenler.empty())
    qInfo().noquote() << QStringLiteral("UzakOnbellek: %1 dosya silindi (%2 MB).")
                             .arg(qsizetype(s.karar.silinenler.size()))
                             .arg(double(s.karar.serbestBayt) / 1'048'576.0, 0, 'f', 1);
  if (!hata.isEmpty())
    hataYaz(hata);
}

void UzakOnbellekYoneticisi::kontrolEtVeTemizle(Veritabani &db) {
  const qint64 simdi = saat().simdiMs();
  // With the last start at 100,000 ms, a call at 119,999 returns and one at 120,000 goes on.
  if (durum().sonKontrolMs && simdi - *durum().sonKontrolMs < kKontrolAraligiMs)
    return;
  // Noted before temizle is called, so the span also runs when temizle returns at once because
  // another pass is active.
  durum().sonKontrolMs = simdi;
  arkaPlandaBaslat(temizle(db), QStringLiteral("UzakOnbellek"));
}

std::optional<QString> UzakOnbellekYoneticisi::sdDosyaYolu(const QString &cihazId, const QString &uuid) {
  // Both names become path components, and one such as "../x" would lead out of the preview
  // folder.
  if (!durum().destek || !tekBilesenMi(cihazId) || !tekBilesenMi(uuid))
    return std::nullopt;
  return *durum().destek + QStringLiteral("/resim_sd_indirilen/") + cihazId + u'/' + uuid + QStringLiteral(".jpg");
}

bool UzakOnbellekYoneticisi::sdOnizlemeVarMi(const QString &cihazId, const QString &uuid) {
  const std::optional<QString> yol = sdDosyaYolu(cihazId, uuid);
  return yol && QFileInfo::exists(*yol);
}

// `yol` is taken by value because the coroutine can outlive the caller's string. The unlink runs
// on the worker to keep disk access off the UI thread.
QCoro::Task<void> UzakOnbellekYoneticisi::videoProxySil(QString yol) {
  if (yol.isEmpty())
    co_return;
  auto g = isciyeVer([yol] { dosyaSil(yol); });
  co_await std::move(g);
}

QCoro::Task<bool> UzakOnbellekYoneticisi::cevrimdisiKaydet(Veritabani &db, Oge oge,
                                                           std::function<void(qint64, qint64)> ilerleme) {
  try {
    // All three must hold: the path lies in a folder of ours, the row itself names a copy, and the
    // file is still there. A row whose file has vanished goes on to a new download.
    if (const std::optional<QString> var = UzakMedyaKaydetServisi::yerelKopyaYolu(oge);
        var && !oge.yerelOnbellekYolu.isEmpty() && QFileInfo(*var).isFile()) {
      OgeSorgulari::OgeAlanlari alanlar;
      alanlar.cevrimdisiKayitli = true;
      QCoro::Task<qint64> isaret = db.ogeler().ogeGuncelle(oge.uuid, std::move(alanlar));
      co_await std::move(isaret);
      co_return true;
    }
    // Checked before any database read or folder is made. An item without a device id has no peer
    // to fetch it from.
    if (oge.cihazId.isEmpty() || !tekBilesenMi(oge.dosyaAdi) || !tekBilesenMi(oge.uuid) || !tekBilesenMi(oge.cihazId))
      co_return false;
    QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(oge.cihazId);
    const std::optional<Cihaz> cihaz = co_await std::move(okuma);
    if (!cihaz || cihaz->guvenToken.isEmpty())
      co_return false;
    const QString kok = ayarlar ? ayarlar->eslesmeKlasoru().value_or(QString()) : QString();
    UzakMedyaKaydetServisi::Indirme secenek;
    secenek.ilerleme = std::move(ilerleme);
    // Keeps this item from adopting a file that another live row names, which would leave two
    // owners for one file.
    secenek.yalnizSahipsizDosya = true;
    secenek.lanOlmazsaInternet = true;
    QString klasor;
    if (!kok.isEmpty()) {
      klasor = UzakMedyaKaydetServisi::eslesmeHedefi(kok, *cihaz, oge);
      // Set only with a pairing root; a copy under "uzak_medya" is not announced as a backup.
      secenek.yedek = true;
    } else {
      // Asked directly instead of through durum(), so offline keeping also works before hazirla
      // has run.
      const QString destek = klasorler::destek();
      if (destek.isEmpty())
        co_return false;
      klasor = destek + QStringLiteral("/uzak_medya/") + oge.cihazId;
    }
    QCoro::Task<std::optional<QString>> indirme =
        UzakMedyaKaydetServisi::hedefeIndir(db, *cihaz, klasor, oge, std::move(secenek));
    const std::optional<QString> dosya = co_await std::move(indirme);
    if (!dosya)
      co_return false;
    OgeSorgulari::OgeAlanlari alanlar;
    // The path returned by the download, not klasor plus dosyaAdi: the file may have landed under
    // a free name such as "ad (2).uzanti".
    alanlar.yerelOnbellekYolu = *dosya;
    alanlar.cevrimdisiKayitli = true;
    QCoro::Task<qint64> isaret = db.ogeler().ogeGuncelle(oge.uuid, std::move(alanlar));
    co_await std::move(isaret);
    // Not awaited, so the caller gets its answer without waiting for the registration, and a
    // failure there does not change it.
    arkaPlandaBaslat(UzakMedyaKaydetServisi::gelenKaydiYaz(db, oge, *dosya), QStringLiteral("UzakOnbellek"));
    co_return true;
  } catch (...) {
    qWarning().noquote() << QStringLiteral("UzakOnbellek: çevrimdışı kayıt hatası: ") +
                                hataMetni(std::current_exception());
  }
  co_return false;
}

QCoro::Task<void> UzakOnbellekYoneticisi::cevrimdisiKaldir(Veritabani &db, Oge oge) {
  // Only a copy of ours: inside "uzak_medya" or the pairing root, never the peer's path.
  const std::optional<QString> kopya =
      oge.yerelOnbellekYolu.isEmpty() ? std::nullopt : UzakMedyaKaydetServisi::yerelKopyaYolu(oge);
  if (kopya) {
    try {
      auto bulGorevi = db.ogeler().yerelOgeYoldan(*kopya);
      const std::optional<Oge> yerel = co_await std::move(bulGorevi);
      // A row already marked deleted does not hold the file; it counts like no row at all.
      const bool canli = yerel && !yerel->silindi;
      // A file another live row holds (a backup copy, the user's own) stays.
      if (!canli || UzakMedyaKaydetServisi::gelenKaydiMi(*yerel, oge)) {
        const QString yol = *kopya;
        const QString destek = klasorler::destek();
        // Either folder may be an empty string here, which kokteSil skips.
        const QStringList kokler{destek.isEmpty() ? QString() : destek + QStringLiteral("/uzak_medya"),
                                 ayarlar ? ayarlar->eslesmeKlasoru().value_or(QString()) : QString()};
        auto silGorevi = isciyeVer([kokler, yol] { kokteSil(kokler, yol); });
        co_await std::move(silGorevi);
        if (canli) {
          auto isaretGorevi = db.ogeler().ogeSil(yerel->uuid);
          co_await std::move(isaretGorevi);
        }
      }
    } catch (...) {
      qWarning().noquote() << QStringLiteral("UzakOnbellek: çevrimdışı kopya kaldırılamadı: ") +
                                  hataMetni(std::current_exception());
    }
  }
  // A separate try, so that a failure while removing the file still lets the item lose its offline
  // mark.
  try {
    OgeSorgulari::OgeAlanlari alanlar;
    alanlar.yerelOnbellekYolu = QString();
    alanlar.cevrimdisiKayitli = false;
    auto guncelle = db.ogeler().ogeGuncelle(oge.uuid, std::move(alanlar));
    co_await std::move(guncelle);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("UzakOnbellek: çevrimdışı işareti kaldırılamadı: ") +
                                hataMetni(std::current_exception());
  }
}

void UzakOnbellekYoneticisi::silmeIslemiAyarla(std::function<bool(const QString &)> sil) {
  durum().sil = std::move(sil);
}

void UzakOnbellekYoneticisi::testIcinSifirla() {
  Durum &d = durum();
  d.destek.reset();
  d.calisiyor = false;
  d.sonKontrolMs.reset();
  // Dropping the timer ends the schedule, so no further timed pass starts with the database
  // pointer it captured.
  d.zamanlayici.reset();
  d.sil = nullptr;
}

} // namespace kavilo
