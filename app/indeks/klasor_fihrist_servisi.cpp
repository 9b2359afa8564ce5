/*
 * Keeps a JSON catalogue of day labels, two flags and albums inside the active folders, in step
 * with the database. A change in the observed tables restarts a timer, and when it fires a pass
 * writes the catalogues whose text has changed. After a scan, the catalogues of folders not yet
 * read are merged into the database and those folders are recorded in okunanlar_. The write pass
 * touches only recorded folders, so a file found on disk is taken in before it can be replaced.
 * Until baslat has supplied the database, reading and writing do nothing.
 */
#include "indeks/klasor_fihrist_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/tarih_agaci.h"
#include "platform/atomik_dosya.h"
#include "platform/tercih_deposu.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/sql_deger.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>
#include <stdexcept>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

void _uyar(const QString &metin) { qWarning().noquote() << u"KlasorFihrist: "_s + metin; }

// The check for a trailing slash keeps a root such as "/" from yielding a double slash.
QString _dosya(const QString &klasor, const QString &ad) {
  return klasor.endsWith(u'/') ? klasor + ad : klasor + u'/' + ad;
}

// The catalogue's bytes, or an error: absent file nothing and no error.
struct Okunan {
  bool var = false;
  QByteArray bayt;
  QString hata;
};

// Runs on a worker and hands back plain data, with failures as text in `hata` instead of an
// exception.
Okunan _oku(const QString &yol) {
  Okunan o;
  QFile f(yol);
  if (!f.exists())
    return o;
  // Set before opening, so a file that exists but cannot be opened is reported as an error and not
  // taken for an absent one.
  o.var = true;
  if (!f.open(QIODevice::ReadOnly)) {
    o.hata = f.errorString();
    return o;
  }
  // One byte more than the limit is requested: a file of exactly the limit passes, a larger one
  // shows itself by that extra byte without being loaded whole.
  o.bayt = f.read(KlasorFihristServisi::kOkumaSiniri + 1);
  if (o.bayt.size() > KlasorFihristServisi::kOkumaSiniri)
    o.hata = u"64 MiB sınırından büyük"_s;
  return o;
}

// Accepts scalars where text is expected, so a label written as 5 becomes "5". Null, arrays and
// objects give an empty string, which the callers skip.
QString _metin(const QJsonValue &v) {
  if (v.isString())
    return v.toString();
  if (v.isDouble())
    return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool())
    return v.toBool() ? u"true"_s : u"false"_s;
  return QString();
}

// A member that must be an object (absent: empty).
QJsonObject _nesne(const QJsonObject &o, const QString &anahtar) {
  // A member of the wrong type throws; taramaBitti catches it and treats the whole catalogue as
  // unreadable.
  const QJsonValue v = o.value(anahtar);
  if (v.isUndefined() || v.isNull())
    return {};
  if (!v.isObject())
    throw std::runtime_error(QStringLiteral("\"%1\" bir nesne değil").arg(anahtar).toStdString());
  return v.toObject();
}

} // namespace

KlasorFihristServisi &KlasorFihristServisi::ornek() {
  // Lives for the process: its watches and timer never outlast their owner.
  static KlasorFihristServisi *o = new KlasorFihristServisi;
  return *o;
}

KlasorFihristServisi::KlasorFihristServisi() : baglam_(std::make_unique<QObject>()) {}

KlasorFihristServisi::~KlasorFihristServisi() = default;

// Only the first call has an effect. The folders restored from the preferences count as read, so
// their catalogues are written from the database without being merged again.
void KlasorFihristServisi::baslat(Veritabani &db, TercihDeposu &depo) {
  if (db_)
    return;
  db_ = &db;
  depo_ = &depo;
  const std::optional<QStringList> okunan = depo.metinListesi(kOkunanlarAnahtari);
  if (okunan)
    for (const QString &y : *okunan)
      okunanlar_.insert(y);
  static const QSet<QString> izlenen{u"albumler"_s, u"album_ogeler"_s, u"gun_etiketleri"_s, u"klasorler"_s};
  abonelik_ = db.degisiklikler().dinle(baglam_.get(), [this](const QSet<QString> &tablolar) {
    if (tablolar.intersects(izlenen))
      yazPlanla();
  });
  // As a watch reports once when it starts.
  yazPlanla();
}

// Each call restarts the wait, so a burst of changes ends in one write pass, kYazmaGecikmesiMs
// after the last of them.
void KlasorFihristServisi::yazPlanla() {
  if (!zamanlayici_)
    zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->durdur();
  zamanlayici_->baslat(kYazmaGecikmesiMs, false, [this] { arkaPlandaBaslat(hepsiniYaz(), u"KlasorFihrist"_s); });
}

QCoro::Task<void> KlasorFihristServisi::okunanlariKaydet() {
  if (!depo_)
    co_return;
  QStringList l(okunanlar_.begin(), okunanlar_.end());
  // A set has no fixed order; sorting makes the same folders give the same stored list.
  l.sort();
  auto yazim = depo_->metinListesiYaz(kOkunanlarAnahtari, l);
  co_await yazim;
}

QCoro::Task<void> KlasorFihristServisi::hepsiniYaz() {
  // Nothing is lost by leaving during a read, since taramaBitti plans a write when it ends.
  if (!db_ || okuyor_)
    co_return;
  // Passes never overlap: a call that arrives during one only asks the running loop for another
  // round.
  if (yaziyor_) {
    tekrarYaz_ = true;
    co_return;
  }
  yaziyor_ = true;
  Veritabani &db = *db_;
  do {
    tekrarYaz_ = false;
    try {
      auto okuma = db.klasorler().aktifKlasorler();
      const std::vector<Klasor> klasorler = co_await okuma;
      QSet<QString> aktif;
      for (const Klasor &k : klasorler)
        aktif.insert(k.yol);
      const qsizetype once = okunanlar_.size();
      // A folder that is no longer active is forgotten, so if it comes back its catalogue is read
      // again before being written. The intersection can only shrink the set, so comparing sizes
      // is enough to see a change.
      okunanlar_.intersect(aktif);
      if (okunanlar_.size() != once) {
        auto kayit = okunanlariKaydet();
        co_await kayit;
      }
      for (const Klasor &k : klasorler) {
        if (!okunanlar_.contains(k.yol) || !QFileInfo(k.yol).isDir())
          continue;
        // Caught per folder, so one that cannot be written does not keep the others from their
        // turn.
        try {
          auto uretim = fihristUret(db, k);
          const SiraliJson fihrist = co_await uretim;
          const QByteArray metin = fihrist.girintili();
          // Compared with the text last written, not with the file on disk: a catalogue deleted by
          // hand returns only once its content changes or the process restarts.
          const auto son = sonYazilan_.constFind(k.yol);
          if (son != sonYazilan_.cend() && *son == metin)
            continue;
          const QString yol = _dosya(k.yol, kDosyaAdi);
          // The text of a folder with nothing to record. Such a folder gets no new file, but an
          // existing file is still overwritten, so that removed labels and albums disappear from
          // it.
          static const QByteArray bosMetin = fihristNesnesi(Klasor{}, {}, {}).girintili();
          if (metin == bosMetin && !QFileInfo::exists(yol)) {
            sonYazilan_.insert(k.yol, metin);
            continue;
          }
          auto yazim = isciyeVer([yol, metin] {
            QString hata;
            const bool tamam = atomikYaz(yol, metin, false, &hata);
            return tamam ? QString() : (hata.isEmpty() ? u"yazılamadı"_s : hata);
          });
          const QString hata = co_await yazim;
          if (!hata.isEmpty())
            throw std::runtime_error(hata.toStdString());
          // Recorded only after a successful write; a failed one is therefore tried again in the
          // next pass.
          sonYazilan_.insert(k.yol, metin);
          ++yazimSayisi_;
        } catch (const std::exception &e) {
          _uyar(k.yol + u" yazılamadı: "_s + QString::fromUtf8(e.what()));
        }
      }
    } catch (const std::exception &e) {
      _uyar(u"yazma turu hatası: "_s + QString::fromUtf8(e.what()));
    }
  } while (tekrarYaz_ && !okuyor_);
  yaziyor_ = false;
  ++turSayisi_;
}

// The folder's items must already be in the database: albums are linked through the rows found
// now, and a folder marked as read is not tried again.
QCoro::Task<void> KlasorFihristServisi::taramaBitti() {
  if (!db_ || okuyor_)
    co_return;
  okuyor_ = true;
  Veritabani &db = *db_;
  try {
    auto okuma = db.klasorler().aktifKlasorler();
    const std::vector<Klasor> klasorler = co_await okuma;
    bool degisti = false;
    for (const Klasor &k : klasorler) {
      // A folder whose directory is missing, such as one on an unplugged drive, stays unmarked and
      // is read by a later call.
      if (okunanlar_.contains(k.yol) || !QFileInfo(k.yol).isDir())
        continue;
      const QString yol = _dosya(k.yol, kDosyaAdi);
      QString hata;
      try {
        auto is = isciyeVer([yol] { return _oku(yol); });
        const Okunan o = co_await is;
        if (!o.hata.isEmpty())
          throw std::runtime_error(o.hata.toStdString());
        if (o.var) {
          QJsonParseError pe;
          const QJsonDocument belge = QJsonDocument::fromJson(o.bayt, &pe);
          if (pe.error != QJsonParseError::NoError)
            throw std::runtime_error(pe.errorString().toStdString());
          // Valid JSON that is not an object is none of ours: left alone.
          if (belge.isObject()) {
            auto uygulama = fihristiUygula(db, k, belge.object());
            co_await uygulama;
          }
        }
      } catch (const std::exception &e) {
        hata = QString::fromUtf8(e.what());
      }
      if (!hata.isEmpty()) {
        _uyar(k.yol + u" okunamadı: "_s + hata);
        // The next write pass will replace the catalogue, so its unreadable content is kept under
        // another name first.
        const QString bozuk = _dosya(k.yol, kBozukAdi);
        auto kopya = isciyeVer([yol, bozuk] {
          // QFile::copy does not overwrite an existing target, so an earlier copy has to go first.
          QFile::remove(bozuk);
          QFile::copy(yol, bozuk);
        });
        co_await kopya;
      }
      // Marked even when the file was absent or unreadable; otherwise the folder would never get a
      // catalogue written.
      okunanlar_.insert(k.yol);
      degisti = true;
    }
    if (degisti) {
      auto kayit = okunanlariKaydet();
      co_await kayit;
    }
  } catch (const std::exception &e) {
    _uyar(u"okuma turu hatası: "_s + QString::fromUtf8(e.what()));
  }
  okuyor_ = false;
  // Planned even when no folder was read, because write passes that came due during the read
  // returned without working.
  yazPlanla();
}

QCoro::Task<SiraliJson> KlasorFihristServisi::fihristUret(Veritabani &db, Klasor klasor) {
  auto etiketOkuma = db.gunEtiketleri().tumGunEtiketleri();
  const std::vector<GunEtiketi> etiketler = co_await etiketOkuma;
  auto albumOkuma = db.klasorler().klasorAlbumleri(klasor.yol);
  std::vector<KlasorSorgulari::KlasorAlbumu> albumler = co_await albumOkuma;
  QMap<QString, QString> gunler;
  for (const GunEtiketi &e : etiketler)
    if (e.klasorYolu == klasor.yol && !e.etiket.trimmed().isEmpty())
      gunler.insert(e.gun, e.etiket);
  co_return fihristNesnesi(klasor, gunler, std::move(albumler));
}

// Equal content must give equal bytes, as hepsiniYaz compares texts to decide whether to write.
// Hence the fixed order of members and the sorting of days, albums and paths.
SiraliJson KlasorFihristServisi::fihristNesnesi(const Klasor &klasor, const QMap<QString, QString> &gunler,
                                                std::vector<KlasorSorgulari::KlasorAlbumu> albumler) {
  // Stable, so albums created in the same millisecond keep the order in which they were passed in.
  std::stable_sort(albumler.begin(), albumler.end(), [](const auto &a, const auto &b) {
    return a.album.olusturmaTarihi.toMSecsSinceEpoch() < b.album.olusturmaTarihi.toMSecsSinceEpoch();
  });
  SiraliJson kok = SiraliJson::nesne();
  kok.ekle(u"surum"_s, SiraliJson::sayi(1));
  SiraliJson bayraklar = SiraliJson::nesne();
  bayraklar.ekle(u"kategorizeEt"_s, SiraliJson::mantiksal(klasor.kategorizeEt));
  bayraklar.ekle(u"otomatikSiniflandir"_s, SiraliJson::mantiksal(klasor.otomatikSiniflandir));
  kok.ekle(u"klasor"_s, std::move(bayraklar));
  // QMap orders its keys by UTF-16 code units.
  SiraliJson gunEtiketleri = SiraliJson::nesne();
  for (auto it = gunler.cbegin(); it != gunler.cend(); ++it)
    gunEtiketleri.ekle(it.key(), SiraliJson::metin(it.value()));
  kok.ekle(u"gunEtiketleri"_s, std::move(gunEtiketleri));
  SiraliJson dizi = SiraliJson::dizi();
  for (KlasorSorgulari::KlasorAlbumu &a : albumler) {
    a.goreliYollar.sort();
    SiraliJson album = SiraliJson::nesne();
    album.ekle(u"ad"_s, SiraliJson::metin(a.album.ad));
    album.ekle(u"olusturma"_s, SiraliJson::sayi(a.album.olusturmaTarihi.toMSecsSinceEpoch()));
    album.ekle(u"sabitMi"_s, SiraliJson::mantiksal(a.album.sabitMi));
    SiraliJson ogeler = SiraliJson::dizi();
    for (const QString &y : std::as_const(a.goreliYollar))
      ogeler.ekle(SiraliJson::metin(y));
    album.ekle(u"ogeler"_s, std::move(ogeler));
    dizi.ekle(std::move(album));
  }
  kok.ekle(u"albumler"_s, std::move(dizi));
  return kok;
}

// Merges by adding only: existing labels, flags and albums are not removed or replaced. The steps
// are saved one by one, so when a later part throws, what was applied before it stays.
QCoro::Task<void> KlasorFihristServisi::fihristiUygula(Veritabani &db, Klasor klasor, QJsonObject fihrist) {
  // 1. Labels: those the database has for a day win.
  const QJsonObject gunler = _nesne(fihrist, u"gunEtiketleri"_s);
  if (!gunler.isEmpty()) {
    auto okuma = db.gunEtiketleri().tumGunEtiketleri();
    const std::vector<GunEtiketi> mevcut = co_await okuma;
    // Every row of the folder counts here, even one with an empty label, so such a day is not
    // filled from the catalogue.
    QSet<QString> olanlar;
    for (const GunEtiketi &e : mevcut)
      if (e.klasorYolu == klasor.yol)
        olanlar.insert(e.gun);
    for (auto it = gunler.constBegin(); it != gunler.constEnd(); ++it) {
      const QString gun = it.key();
      const QString etiket = _metin(it.value()).trimmed();
      if (etiket.isEmpty() || !gunAnahtariCoz(gun) || olanlar.contains(gun))
        continue;
      auto yazim = db.gunEtiketleri().gunEtiketiKaydet(klasor.yol, gun, etiket);
      co_await yazim;
      olanlar.insert(gun);
    }
  }
  // 2. Flags: only ever turned on.
  const QJsonObject bayraklar = _nesne(fihrist, u"klasor"_s);
  // toBool accepts only a real JSON boolean; 1 or "true" counts as off.
  if (bayraklar.value(u"kategorizeEt"_s).toBool(false) && !klasor.kategorizeEt) {
    auto yazim = db.klasorler().klasorKategorizeAyarla(klasor.id);
    co_await yazim;
  }
  if (bayraklar.value(u"otomatikSiniflandir"_s).toBool(false) && !klasor.otomatikSiniflandir) {
    auto yazim = db.klasorler().klasorOtoSiniflandirAyarla(klasor.id, true);
    co_await yazim;
  }
  // 3, 4. Albums, matched to the folder's items by relative path.
  const QJsonValue albumDegeri = fihrist.value(u"albumler"_s);
  if (albumDegeri.isUndefined() || albumDegeri.isNull())
    co_return;
  if (!albumDegeri.isArray())
    throw std::runtime_error("\"albumler\" bir dizi değil");
  const QJsonArray albumDizisi = albumDegeri.toArray();
  if (albumDizisi.isEmpty())
    co_return;
  auto ogeOkuma = db.ogeler().tumYerelOgeler();
  const std::vector<Oge> ogeler = co_await ogeOkuma;
  QHash<QString, QString> yoldanAnahtar;
  for (const Oge &o : ogeler) {
    if (o.klasorYolu != klasor.yol)
      continue;
    // Both sides are brought to forward slashes, so "2023\a.jpg" in a catalogue finds the item
    // stored as "2023/a.jpg". Items without a relative path are found by file name.
    QString y = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
    y.replace(u'\\', u'/');
    yoldanAnahtar.insert(y, o.uuid);
  }
  auto albumOkuma = db.klasorler().tumAlbumler();
  // Albums of the whole database, not of this folder: catalogues of several folders that name the
  // same album add their items to one row.
  std::vector<Album> albumler = co_await albumOkuma;
  for (const QJsonValue &deger : albumDizisi) {
    if (!deger.isObject())
      continue;
    const QJsonObject a = deger.toObject();
    const QString ad = _metin(a.value(u"ad"_s)).trimmed();
    const QJsonValue zaman = a.value(u"olusturma"_s);
    // A creation time of the wrong type rejects the rest of the catalogue, while a missing one
    // only skips its album.
    if (!zaman.isUndefined() && !zaman.isNull() && !zaman.isDouble())
      throw std::runtime_error("\"olusturma\" bir sayı değil");
    if (ad.isEmpty() || !zaman.isDouble())
      continue;
    const qint64 ms = qint64(zaman.toDouble());
    QStringList anahtarlar;
    const QJsonValue yollar = a.value(u"ogeler"_s);
    for (const QJsonValue &y : yollar.toArray()) {
      QString yol = _metin(y);
      yol.replace(u'\\', u'/');
      const auto it = yoldanAnahtar.constFind(yol);
      // Paths without an item in this folder are dropped, and an item listed twice is taken once.
      if (it != yoldanAnahtar.cend() && !anahtarlar.contains(*it))
        anahtarlar << *it;
    }
    if (anahtarlar.isEmpty())
      continue; // an album is never made empty
    // The database keeps whole seconds: an album matches by name and second.
    const auto bulunan = std::find_if(albumler.begin(), albumler.end(), [&](const Album &x) {
      // Rounds down for times before 1970 too, where plain division would round towards zero: 1500
      // gives 1, -1 gives -1, -1000 gives -1 and -1001 gives -2.
      return x.ad == ad && vt::tarihSaniye(x.olusturmaTarihi) == (ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    });
    qint64 albumId = 0;
    if (bulunan != albumler.end()) {
      albumId = bulunan->id;
    } else {
      AlbumlerCompanion yeni = AlbumlerCompanion::insert(ad, QDateTime::fromMSecsSinceEpoch(ms));
      // Applied to new albums only; a matched album keeps its own setting.
      yeni.sabitMi = a.value(u"sabitMi"_s).toBool(false);
      auto olusturma = db.klasorler().albumOlustur(std::move(yeni));
      Album album = co_await olusturma;
      albumId = album.id;
      // Added to the list so that a later entry with the same name and second joins this album
      // instead of creating a twin.
      albumler.push_back(std::move(album));
    }
    for (const QString &u : std::as_const(anahtarlar)) {
      auto ekleme = db.klasorler().albumeOgeEkle(albumId, u);
      co_await ekleme;
    }
  }
}

} // namespace kavilo
