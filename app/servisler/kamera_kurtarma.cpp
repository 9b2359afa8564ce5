#include "servisler/kamera_kurtarma.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/guvenli_dosya.h"
#include "platform/tercih_deposu.h"
#include "veritabani/kayitlar.h"
#include "veritabani/oge_sorgulari.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

const QString kBekleyenAnahtari = u"kamera_bekleyen"_s;

// The staged paths whose files are being placed now: listed already, on disk soon.
QSet<QString> &yerlesenler() {
  static QSet<QString> s;
  return s;
}

// The first of "<mikro><uzanti>", "<mikro>_2<uzanti>", … in `klasor` that is neither
// there nor being placed.
QString bosSahneYolu(const QString &klasor, qint64 mikro, const QString &uzanti) {
  for (int n = 1;; ++n) {
    const QString yol = klasor + u'/' + QString::number(mikro) + (n > 1 ? u"_%1"_s.arg(n) : QString()) + uzanti;
    if (!yerlesenler().contains(yol) && !QFileInfo::exists(yol) && !QFileInfo(yol).isSymLink())
      return yol;
  }
}

TercihDeposu *&kurtarmaDeposu() {
  static TercihDeposu *d = nullptr;
  return d;
}

// One entry of the list as read.
struct BekleyenKayit {
  QString yol, tur;
  int deneme = 0;
};

QJsonArray listeOku() {
  TercihDeposu *d = kurtarmaDeposu();
  if (d == nullptr)
    return {};
  const std::optional<QString> metin = d->metin(kBekleyenAnahtari);
  if (!metin || metin->trimmed().isEmpty())
    return {};
  const QJsonDocument belge = QJsonDocument::fromJson(metin->toUtf8());
  if (!belge.isArray()) {
    birKezYaz(u"KameraKurtarma/bozuk"_s, u"KameraKurtarma: kamera_bekleyen bir JSON dizisi değil, yok sayılıyor"_s);
    return {};
  }
  return belge.array();
}

// The entry's members when it is an object with a string "yol" and a string (or absent,
// or null) "tur".
std::optional<BekleyenKayit> kayitCoz(const QJsonValue &v) {
  if (!v.isObject())
    return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue yol = o.value(u"yol"_s), tur = o.value(u"tur"_s);
  if (!yol.isString() || !(tur.isString() || tur.isUndefined() || tur.isNull()))
    return std::nullopt;
  BekleyenKayit k;
  k.yol = yol.toString();
  k.tur = tur.isString() ? tur.toString() : u"resim"_s;
  k.deneme = o.value(u"deneme"_s).toInt(0);
  return k;
}

// The list's text: the members written in a fixed order.
QString listeMetni(const QJsonArray &liste) {
  return QString::fromUtf8(QJsonDocument(liste).toJson(QJsonDocument::Compact));
}

QCoro::Task<bool> listeYaz(QJsonArray liste) {
  TercihDeposu *d = kurtarmaDeposu();
  if (d == nullptr) {
    birKezYaz(u"KameraKurtarma/depo"_s,
              u"KameraKurtarma: tercih deposu yok, bekleyen çekimler tutulamıyor (atlanıyor)"_s);
    co_return false;
  }
  QCoro::Task<bool> yazma =
      liste.isEmpty() ? d->sil(kBekleyenAnahtari) : d->metinYaz(kBekleyenAnahtari, listeMetni(liste));
  co_return co_await std::move(yazma);
}

QJsonObject kayitNesnesi(const QString &yol, const QString &tur, int deneme = 0) {
  QJsonObject o{{u"yol"_s, yol}, {u"tur"_s, tur}};
  if (deneme > 0)
    o.insert(u"deneme"_s, deneme);
  return o;
}

// Whether `yol` is a file directly inside the staging folder `klasor` (no link out).
bool bekleyenIcinde(const QString &klasor, const QString &yol) {
  if (klasor.isEmpty() || !QDir::isAbsolutePath(yol))
    return false;
  const QFileInfo f(QDir::cleanPath(yol));
  return f.absolutePath() == klasor && !f.isSymLink();
}

} // namespace

void KameraKurtarma::depoAyarla(TercihDeposu *depo) { kurtarmaDeposu() = depo; }

QString KameraKurtarma::bekleyenKlasoru() {
  const QString k =
      QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/kamera_bekleyen"_s);
  if (!QFileInfo(k).isDir() && !QDir().mkpath(k))
    return {};
  ::chmod(QFile::encodeName(k).constData(), 0700);
  return k;
}

QCoro::Task<std::optional<QString>> KameraKurtarma::sahnele(QString teslim, QString tur, QString *hata) {
  const QString klasor = bekleyenKlasoru();
  if (klasor.isEmpty()) {
    if (hata)
      *hata = u"bekleme klasörü oluşturulamadı"_s;
    co_return std::nullopt;
  }
  const QString uzanti = KameraServisi::uzanti({teslim, tur});
  const qint64 mikro = saat().simdiMs() * 1000;
  // The name is chosen here (captures within one microsecond get "_2", "_3", …), so the
  // list is written while the file is placed: the content is synced before the file has
  // its staged name, then the folder is synced. The capture counts as staged once both
  // are on disk. A crash in between leaves an entry without its file (skipped at the
  // next start) or a file without an entry, never an entry naming a partial file.
  const QString hedef = bosSahneYolu(klasor, mikro, uzanti);
  yerlesenler().insert(hedef);
  QCoro::Task<std::pair<bool, QString>> yerlesme = isciyeVer([teslim, klasor, hedef]() {
    QString neden;
    if (!yerlestirerekTasi(teslim, klasor, QFileInfo(hedef).fileName(), 0, 0600, &neden))
      return std::pair{false, neden};
    if (!klasoruEsitle(klasor))
      birKezYaz(u"KameraKurtarma/esitleme"_s, u"KameraKurtarma: bekleme klasörü diske eşitlenemedi"_s);
    return std::pair{true, QString()};
  });
  QCoro::Task<bool> ekleme = ekle(hedef, tur);
  const bool listelendi = co_await std::move(ekleme);
  const std::pair<bool, QString> sonuc = co_await std::move(yerlesme);
  yerlesenler().remove(hedef);
  if (!sonuc.first) {
    QCoro::Task<bool> cikarma = cikar({hedef});
    co_await std::move(cikarma);
    if (hata)
      *hata = sonuc.second;
    co_return std::nullopt;
  }
  if (listelendi)
    qInfo().noquote() << u"KameraKurtarma: bekleyen yazıldı: "_s + QFileInfo(hedef).fileName();
  else
    qWarning().noquote() << u"KameraKurtarma: bekleyen listesi yazılamadı: "_s + QFileInfo(hedef).fileName();
  co_return hedef;
}

QCoro::Task<bool> KameraKurtarma::ekle(QString yol, QString tur) {
  if (!bekleyenIcinde(bekleyenKlasoru(), yol)) {
    qWarning().noquote() << u"KameraKurtarma: bekleme klasörü dışındaki yol listelenmedi"_s;
    co_return false;
  }
  // read, change and write in this turn: nothing else runs between them
  QJsonArray liste = listeOku();
  for (const QJsonValue &v : std::as_const(liste))
    if (v.isObject() && v.toObject().value(u"yol"_s).toString() == yol)
      co_return true;
  liste.append(kayitNesnesi(yol, tur));
  QCoro::Task<bool> yazma = listeYaz(liste);
  co_return co_await std::move(yazma);
}

QCoro::Task<bool> KameraKurtarma::cikar(QStringList yollar) {
  if (yollar.isEmpty())
    co_return true;
  const QSet<QString> silinecek(yollar.begin(), yollar.end());
  const QJsonArray eski = listeOku();
  QJsonArray liste;
  for (const QJsonValue &v : eski)
    if (!(v.isObject() && silinecek.contains(v.toObject().value(u"yol"_s).toString())))
      liste.append(v);
  if (liste.size() == eski.size())
    co_return true;
  QCoro::Task<bool> yazma = listeYaz(liste);
  co_return co_await std::move(yazma);
}

std::vector<KameraCekim> KameraKurtarma::bekleyenler() {
  std::vector<KameraCekim> l;
  const QString klasor = bekleyenKlasoru();
  const QJsonArray liste = listeOku();
  int i = 0;
  for (const QJsonValue &v : liste) {
    if (++i > kEnFazlaKayit) {
      birKezYaz(u"KameraKurtarma/fazla"_s,
                u"KameraKurtarma: %1 bekleyenden ilk %2 alındı"_s.arg(liste.size()).arg(kEnFazlaKayit));
      break;
    }
    const std::optional<BekleyenKayit> k = kayitCoz(v);
    if (!k) {
      birKezYaz(u"KameraKurtarma/bicim"_s, u"KameraKurtarma: tanınmayan bekleyen kaydı atlandı"_s);
      continue;
    }
    if (!bekleyenIcinde(klasor, k->yol)) {
      birKezYaz(u"KameraKurtarma/dis"_s, u"KameraKurtarma: bekleme klasörü dışındaki kayıt atlandı"_s);
      continue;
    }
    if (QFileInfo(k->yol).isFile())
      l.push_back({k->yol, k->tur});
  }
  return l;
}

QCoro::Task<void> KameraKurtarma::temizleHepsi() {
  QCoro::Task<bool> yazma = listeYaz({});
  co_await std::move(yazma);
}

QCoro::Task<void> KameraKurtarma::baslangictaKurtar() {
  try {
    const QString klasor = bekleyenKlasoru();
    const QJsonArray liste = listeOku();
    // What to try now: known entries inside the staging folder whose file is there and
    // whose starts are not used up. Entries without a file, outside the folder or of an
    // unknown form leave the list; used-up ones stay, untried.
    std::vector<KameraCekim> denenecek;
    QHash<QString, int> denemeler;
    QJsonArray kalan;
    int i = 0;
    for (const QJsonValue &v : liste) {
      if (++i > kEnFazlaKayit) {
        kalan.append(v); // beyond the bound: left for a later start
        continue;
      }
      const std::optional<BekleyenKayit> k = kayitCoz(v);
      if (!k || !bekleyenIcinde(klasor, k->yol)) {
        birKezYaz(u"KameraKurtarma/atlanan"_s,
                  u"KameraKurtarma: tanınmayan ya da klasör dışı bekleyen kaydı atlandı"_s);
        continue;
      }
      if (yerlesenler().contains(k->yol)) {
        kalan.append(v); // being staged now: listed before its file is there
        continue;
      }
      if (!QFileInfo(k->yol).isFile())
        continue;
      if (k->deneme >= kEnFazlaDeneme) {
        birKezYaz(u"KameraKurtarma/tukendi:"_s + k->yol,
                  u"KameraKurtarma: %1 %2 açılışta kaydedilemedi, bırakıldı"_s.arg(QFileInfo(k->yol).fileName())
                      .arg(k->deneme));
        kalan.append(v);
        continue;
      }
      denenecek.push_back({k->yol, k->tur});
      denemeler.insert(k->yol, k->deneme);
    }
    if (i > kEnFazlaKayit)
      qWarning().noquote()
          << u"KameraKurtarma: %1 bekleyenden yalnız ilk %2 denendi"_s.arg(liste.size()).arg(kEnFazlaKayit);

    QHash<QString, QString> kopyalar; // staged → copy
    QSet<QString> kaydedilen;
    QString hataMetniSatiri;
    if (!denenecek.empty()) {
      KayitSecenekleri s;
      s.eslesme = [&kopyalar](const QString &k, const QString &h) { kopyalar.insert(k, QDir::cleanPath(h)); };
      try {
        QCoro::Task<std::vector<Oge>> kayit = KameraServisi::cekimleriKaydet(denenecek, s);
        const std::vector<Oge> ogeler = co_await std::move(kayit);
        QSet<QString> indekslenen;
        for (const Oge &o : ogeler)
          indekslenen.insert(QDir::cleanPath(OgeSorgulari::ogeTamYol(o)));
        for (auto it = kopyalar.cbegin(); it != kopyalar.cend(); ++it)
          if (indekslenen.contains(it.value()))
            kaydedilen.insert(it.key());
      } catch (...) {
        hataMetniSatiri = hataMetni(std::current_exception());
      }
    }
    // Saved entries go with their staged files; the others count one more start.
    for (const KameraCekim &c : denenecek) {
      if (kaydedilen.contains(c.yol)) {
        QFile::remove(c.yol);
        continue;
      }
      kalan.append(kayitNesnesi(c.yol, c.tur, denemeler.value(c.yol) + 1));
    }
    if (!hataMetniSatiri.isEmpty() || int(kaydedilen.size()) < int(denenecek.size()))
      qWarning().noquote() << u"KameraKurtarma.baslangictaKurtar hata: "_s +
                                  (hataMetniSatiri.isEmpty()
                                       ? u"%1 çekim dizine eklenmedi"_s.arg(denenecek.size() - kaydedilen.size())
                                       : hataMetniSatiri);
    if (!denenecek.empty())
      qInfo().noquote()
          << u"KameraKurtarma: %1 bekleyen çekim kaydedildi, %2 kaldı"_s.arg(kaydedilen.size()).arg(kalan.size());
    // Entries staged while this ran are kept: the list is read anew in this same turn.
    QJsonArray simdiki = listeOku();
    QSet<QString> bakilan;
    for (const QJsonValue &v : liste)
      bakilan.insert(v.toObject().value(u"yol"_s).toString());
    for (const QJsonValue &v : std::as_const(simdiki))
      if (v.isObject() && !bakilan.contains(v.toObject().value(u"yol"_s).toString()))
        kalan.append(v);
    QCoro::Task<bool> yazma = listeYaz(kalan);
    co_await std::move(yazma);
  } catch (...) {
    qWarning().noquote() << u"KameraKurtarma.baslangictaKurtar hata: "_s + hataMetni(std::current_exception());
  }
}

} // namespace kavilo
