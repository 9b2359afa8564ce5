/*
 * Turns a named day group into a folder on disk, and turns such folders back into albums. Moving
 * files out and reading folders in meet in two places: the JSON album file, which carries name and
 * creation time, and the set of markers in the preferences, which keeps a folder from being read
 * twice. File work goes to workers through isciyeVer, while database calls, marker updates and
 * logging stay in the calling coroutine. The preferences store must be set before either direction
 * runs, or no marker survives the call.
 */
#include "indeks/album_klasor_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/sirali_json.h"
#include "indeks/klasor_kilidi.h"
#include "indeks/medya_kategorize_servisi.h"
#include "indeks/yedek_klasor_adlari.h"
#include "platform/atomik_dosya.h"
#include "platform/tercih_deposu.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_deger.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

void _yaz(const QString &metin) { qWarning().noquote() << u"AlbumKlasor: "_s + metin; }

// Returns a reference to the pointer itself, so depoAyarla can assign through it. The store is not
// owned here, and readers must handle null.
TercihDeposu *&_depo() {
  static TercihDeposu *d = nullptr;
  return d;
}

// Separators become forward slashes because callers compare the result with prefixes built with
// "/". An item without a relative path counts as lying directly in its watched folder.
QString _goreli(const Oge &o) {
  QString y = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
  y.replace(u'\\', u'/');
  return y;
}

// lstat looks at the entry itself, so anything present that is not a directory counts, including a
// link whose target is gone.
bool _dosyaVar(const QString &yol) {
  struct stat s {};
  return ::lstat(QFile::encodeName(yol).constData(), &s) == 0 && !S_ISDIR(s.st_mode);
}

// A link to a directory gives false, because lstat does not follow it; a linked Albums folder is
// therefore passed over.
bool _klasorVar(const QString &yol) {
  struct stat s {};
  return ::lstat(QFile::encodeName(yol).constData(), &s) == 0 && S_ISDIR(s.st_mode);
}

QCoro::Task<void> _okunanKaydet(QSet<QString> isaretler) {
  TercihDeposu *d = _depo();
  if (!d)
    co_return;
  QStringList l(isaretler.begin(), isaretler.end());
  // A QSet has no stable order, so sorting makes equal sets give the same stored list.
  l.sort();
  auto yazim = d->metinListesiYaz(AlbumKlasorServisi::kOkunanlarAnahtari, l);
  co_await yazim; // a failed save only means the folder is looked at again
}

// An album folder found under an Albums folder, with its album file's bytes.
struct Bulunan {
  QString klasorAdi;
  QByteArray bayt;
  QString hata;
};

// Runs on a worker and touches no shared state. A folder is returned when it is a real directory,
// has no marker yet and contains the album file; a read problem travels back in `hata` so the
// caller can log it. If listing the directory fails, the entries found so far are still returned.
std::vector<Bulunan> _albumKlasorleri(const QString &albumlerYolu, const QString &klasorYolu, const QString &ad,
                                      const QSet<QString> &okunanlar) {
  namespace fs = std::filesystem;
  std::vector<Bulunan> s;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(QFile::encodeName(albumlerYolu).toStdString()), ec), son; !ec && it != son;
       it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec || !fs::is_directory(st)) // links are not followed
      continue;
    const QString klasorAdi = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
    // Tested before the album file is touched, so folders already read cost no file access on
    // later scans.
    if (okunanlar.contains(AlbumKlasorServisi::isaret(klasorYolu, ad, klasorAdi)))
      continue;
    const QString dosya = albumlerYolu + u'/' + klasorAdi + u'/' + AlbumKlasorServisi::kDosyaAdi;
    if (!_dosyaVar(dosya))
      continue;
    Bulunan b{klasorAdi, {}, {}};
    QFile f(dosya);
    // Reading one byte beyond the limit tells a full file from an oversized one: 1048576 bytes
    // pass, while 1048577 bytes set the error.
    if (!f.open(QIODevice::ReadOnly))
      b.hata = f.errorString();
    else if ((b.bayt = f.read(AlbumKlasorServisi::kOkumaSiniri + 1)).size() > AlbumKlasorServisi::kOkumaSiniri)
      b.hata = u"1 MiB sınırından büyük"_s;
    s.push_back(std::move(b));
  }
  return s;
}

} // namespace

void AlbumKlasorServisi::depoAyarla(TercihDeposu *depo) { _depo() = depo; }

QSet<QString> AlbumKlasorServisi::okunanlar() {
  TercihDeposu *d = _depo();
  if (!d) {
    birKezYaz(u"AlbumKlasor: tercih deposu yok; okunan albüm klasörleri tutulmuyor"_s);
    return {};
  }
  const std::optional<QStringList> l = d->metinListesi(kOkunanlarAnahtari);
  return l ? QSet<QString>(l->begin(), l->end()) : QSet<QString>();
}

// Both directions must build the same text: gunGrubunuTasi passes the safe name it gave the
// folder, the scan passes the name found on disk. For "/f", "Albums" and "Trip" the marker is
// "/f|Albums/Trip".
QString AlbumKlasorServisi::isaret(const QString &klasorYolu, const QString &albumlerAdi, const QString &klasorAdi) {
  return klasorYolu + u'|' + albumlerAdi + u'/' + klasorAdi;
}

// taramaBitti reads back only "ad", "olusturma" and "sabitMi". Renaming one of these keys, or
// changing the unit of "olusturma" from milliseconds, would cut off the album files already on
// disk.
QByteArray AlbumKlasorServisi::bilgiMetni(const Album &album, const QString &gun) {
  SiraliJson o = SiraliJson::nesne();
  o.ekle(u"v"_s, SiraliJson::sayi(1));
  o.ekle(u"ad"_s, SiraliJson::metin(album.ad));
  o.ekle(u"olusturma"_s, SiraliJson::sayi(album.olusturmaTarihi.toMSecsSinceEpoch()));
  o.ekle(u"sabitMi"_s, SiraliJson::mantiksal(album.sabitMi));
  o.ekle(u"gun"_s, SiraliJson::metin(gun));
  o.ekle(u"kategorizeDisi"_s, SiraliJson::mantiksal(true));
  return o.sikisik();
}

// Works in a fixed order under the folder lock: move the files, write their rows, then write album
// files and markers. The arguments other than `db` are taken by value because the coroutine
// outlives the caller's expression; `db` must stay alive until it completes. Returns 0 when
// nothing moved or the rows could not be written.
QCoro::Task<qint64> AlbumKlasorServisi::gunGrubunuTasi(Album album, Veritabani &db, QString gun,
                                                       std::vector<Oge> ogeler) {
  auto kilitGorevi = KlasorKilidi::al();
  KlasorKilidi::Tutucu kilit = co_await kilitGorevi;
  auto okuma = db.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await okuma;
  QSet<QString> kategorize;
  for (const Klasor &k : klasorler)
    if (k.kategorizeEt)
      kategorize.insert(k.yol);
  const QString albumlerAdi = YedekKlasorAdlari::albumler();
  const QString guvenli = YedekKlasorAdlari::guvenliAd(album.ad);

  struct Is {
    Oge oge;
    QString kaynak;
    QString hedef;
  };
  std::vector<Is> isler;
  for (Oge &o : ogeler) {
    if (!o.cihazId.isEmpty() || o.silindi || !o.yedekleyenCihazId.isEmpty() || !kategorize.contains(o.klasorYolu))
      continue;
    const QString goreli = _goreli(o);
    if (YedekKlasorAdlari::albumAltindaMi(goreli))
      continue; // already in an album folder
    const QString albumKlasoru = o.klasorYolu + u'/' + albumlerAdi + u'/' + guvenli;
    // The target uses only the file name, so date subfolders disappear: "2024/05/a.jpg" in "/f"
    // goes to "/f/Albums/Trip/a.jpg".
    isler.push_back({o, o.klasorYolu + u'/' + goreli, albumKlasoru + u'/' + o.dosyaAdi});
  }
  struct Sonuc {
    std::vector<TasinanOge> tasinanlar;
    QStringList hatalar;
  };
  auto is = isciyeVer([isler] {
    Sonuc s;
    for (const Is &i : isler) {
      // A file that has vanished since it was indexed is skipped without an error.
      if (!_dosyaVar(i.kaynak))
        continue;
      QString hata;
      const std::optional<QString> son = MedyaKategorizeServisi::tasi(i.kaynak, i.hedef, &hata);
      if (!son) {
        s.hatalar << u"taşınamadı "_s + i.oge.dosyaAdi + u": "_s + hata;
        continue;
      }
      // Records the path that tasi returned rather than the one requested. The relative path is
      // what follows the watched folder and its slash: with "/f", "/f/Albums/X/a.jpg" gives
      // "Albums/X/a.jpg".
      s.tasinanlar.push_back(
          {i.oge.uuid, i.kaynak, *son, son->mid(i.oge.klasorYolu.size() + 1), i.oge.dosyaAdi, i.oge.boyut});
    }
    return s;
  });
  Sonuc sonuc = co_await is;
  for (const QString &h : std::as_const(sonuc.hatalar))
    _yaz(h);
  // The watched folder of each moved file, and its album folder.
  QHash<QString, QString> albumKlasorleri;
  for (const TasinanOge &t : sonuc.tasinanlar) {
    // Recovers the watched folder by cutting off the relative path and one slash:
    // "/f/Albums/X/a.jpg" has 17 characters, the relative part 14, so 17 - 14 - 1 leaves "/f".
    const QString klasor = t.yeniYol.left(t.yeniYol.size() - t.goreliYol.size() - 1);
    albumKlasorleri.insert(klasor, klasor + u'/' + albumlerAdi + u'/' + guvenli);
  }
  // Counted now because the vector is moved away in the next statement.
  const qint64 sayi = qint64(sonuc.tasinanlar.size());
  auto satirlar = MedyaKategorizeServisi::satirlariYaz(db, std::move(sonuc.tasinanlar));
  const bool yazildi = co_await satirlar;
  if (!yazildi || sayi == 0)
    co_return 0;

  QSet<QString> isaretler = okunanlar();
  const QByteArray bilgi = bilgiMetni(album, gun);
  for (auto it = albumKlasorleri.cbegin(); it != albumKlasorleri.cend(); ++it) {
    const QString dosya = it.value() + u'/' + kDosyaAdi;
    auto yazim = isciyeVer([dosya, bilgi] {
      QString hata;
      // An empty string means success here, so a failure without a message needs a text of its own
      // to be noticed.
      return atomikYaz(dosya, bilgi, false, &hata) ? QString() : (hata.isEmpty() ? u"yazılamadı"_s : hata);
    });
    const QString hata = co_await yazim;
    if (!hata.isEmpty())
      _yaz(u"bilgi dosyası yazılamadı: "_s + hata);
    // This installation never reads its own album folder back.
    isaretler.insert(isaret(it.key(), albumlerAdi, guvenli));
  }
  auto kayit = _okunanKaydet(isaretler);
  co_await kayit;
  // Held until the markers are saved; parking the emptied folders happens after the release.
  kilit.birak();
  for (auto it = albumKlasorleri.cbegin(); it != albumKlasorleri.cend(); ++it) {
    auto park = MedyaKategorizeServisi::bosKlasorleriTasi(it.key());
    co_await park;
  }
  co_return sayi;
}

// A marker is added only after the album exists and its items are linked. Every earlier exit,
// whether a bad file, missing fields or no indexed items, leaves the folder unmarked, so the next
// scan tries it again.
QCoro::Task<void> AlbumKlasorServisi::taramaBitti(Veritabani &db) {
  QSet<QString> isaretler = okunanlar();
  auto albumOkuma = db.klasorler().tumAlbumler();
  std::vector<Album> albumler = co_await albumOkuma;
  auto klasorOkuma = db.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await klasorOkuma;
  std::optional<std::vector<Oge>> ogeler; // read once, when first needed
  const QSet<QString> adKumesi = YedekKlasorAdlari::albumAdlariHepsi();
  QStringList adlar(adKumesi.begin(), adKumesi.end());
  adlar.sort();
  bool degisti = false;
  for (const Klasor &k : klasorler) {
    for (const QString &ad : std::as_const(adlar)) {
      const QString albumlerYolu = k.yol + u'/' + ad;
      if (!_klasorVar(albumlerYolu))
        continue;
      const QString klasorYolu = k.yol;
      auto bulma = isciyeVer([albumlerYolu, klasorYolu, ad, isaretler] {
        return _albumKlasorleri(albumlerYolu, klasorYolu, ad, isaretler);
      });
      const std::vector<Bulunan> bulunanlar = co_await bulma;
      for (const Bulunan &b : bulunanlar) {
        const QString albumKlasoru = albumlerYolu + u'/' + b.klasorAdi;
        QString hata = b.hata;
        try {
          // Sends read errors through the same handler as parse errors, so one bad album file is
          // logged and the loop goes on.
          if (!hata.isEmpty())
            throw std::runtime_error(hata.toStdString());
          QJsonParseError pe;
          const QJsonDocument belge = QJsonDocument::fromJson(b.bayt, &pe);
          if (pe.error != QJsonParseError::NoError)
            throw std::runtime_error(pe.errorString().toStdString());
          if (!belge.isObject())
            continue; // none of ours: looked at again after the next scan
          const QJsonObject o = belge.object();
          const QString albumAdi = o.value(u"ad"_s).toString().trimmed();
          const QJsonValue zaman = o.value(u"olusturma"_s);
          // A name of only spaces is empty after trimming, and a creation time written as a string
          // is refused.
          if (albumAdi.isEmpty() || !zaman.isDouble())
            continue;
          const qint64 ms = qint64(zaman.toDouble());
          if (!ogeler) {
            auto ogeOkuma = db.ogeler().tumYerelOgeler();
            ogeler = co_await ogeOkuma;
          }
          // The closing slash keeps similar names apart: "Albums/Trip/" does not match
          // "Albums/Trip 2/a.jpg".
          const QString onEk = ad + u'/' + b.klasorAdi + u'/';
          QStringList anahtarlar;
          for (const Oge &x : *ogeler)
            if (x.klasorYolu == k.yol && _goreli(x).startsWith(onEk))
              anahtarlar << x.uuid;
          if (anahtarlar.isEmpty())
            continue; // nothing indexed there yet
          // Rounds down for times before 1970 too, where plain division would round towards zero:
          // -1 ms gives -1000 / 1000 = -1, and -1000 ms gives -1999 / 1000 = -1.
          const qint64 saniye = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
          // Name and creation second together identify an album, so a file holding 5400 ms matches
          // a row at second 5.
          const auto bulunan = std::find_if(albumler.begin(), albumler.end(), [&](const Album &x) {
            return x.ad == albumAdi && vt::tarihSaniye(x.olusturmaTarihi) == saniye;
          });
          qint64 albumId = 0;
          if (bulunan != albumler.end()) {
            albumId = bulunan->id;
          } else {
            AlbumlerCompanion yeni = AlbumlerCompanion::insert(albumAdi, QDateTime::fromMSecsSinceEpoch(ms));
            const QJsonValue sabit = o.value(u"sabitMi"_s);
            yeni.sabitMi = sabit.isBool() && sabit.toBool();
            auto olusturma = db.klasorler().albumOlustur(std::move(yeni));
            Album yeniAlbum = co_await olusturma;
            albumId = yeniAlbum.id;
            // Kept in the list so that a folder of the same album under another watched folder
            // joins it instead of creating a second one.
            albumler.push_back(std::move(yeniAlbum));
          }
          for (const QString &u : std::as_const(anahtarlar)) {
            auto ekleme = db.klasorler().albumeOgeEkle(albumId, u);
            co_await ekleme;
          }
          isaretler.insert(isaret(k.yol, ad, b.klasorAdi));
          degisti = true;
        } catch (const std::exception &e) {
          _yaz(albumKlasoru + u" okunamadı: "_s + QString::fromUtf8(e.what()));
        }
      }
    }
  }
  // The preference is written once, after all folders, and not at all when no album was read.
  if (degisti) {
    auto kayit = _okunanKaydet(isaretler);
    co_await kayit;
  }
}

} // namespace kavilo
