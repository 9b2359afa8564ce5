#include "indeks/tarama_plani.h"

#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFileInfo>

namespace kavilo {

namespace {

// The relative path of `yol` below the cleaned root `kok` ("" when not below it).
QString _goreli(const QString &kok, const QString &yol) {
  const qsizetype n = kok.endsWith(u'/') ? kok.size() : kok.size() + 1;
  if (yol.size() <= n || !yol.startsWith(kok))
    return {};
  return yol.mid(n);
}

// Whether QDir::cleanPath gives `yol` back as it is: no empty segment but a leading one
// (doubled or trailing separators), no "." or ".." segment. Walked paths always are.
bool _temizMi(QStringView yol) {
  const qsizetype n = yol.size();
  if (n == 0)
    return false;
  qsizetype bas = 0;
  for (qsizetype i = 0; i <= n; ++i) {
    if (i < n && yol[i] != u'/')
      continue;
    const qsizetype uzunluk = i - bas;
    if (uzunluk == 0 && !(i == 0 || n == 1))
      return false;
    if (uzunluk == 1 && yol[bas] == u'.')
      return false;
    if (uzunluk == 2 && yol[bas] == u'.' && yol[bas + 1] == u'.')
      return false;
    bas = i + 1;
  }
  return true;
}

QString _satirAnahtari(const TaramaSatiri &o) {
  const QString &parca = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
  QString yol = o.klasorYolu + u'/' + parca;
  return _temizMi(yol) ? yol : QDir::cleanPath(yol);
}

QString _adi(const QString &yol) { return yol.mid(yol.lastIndexOf(u'/') + 1); }

bool _thumbnailDosyasiVar(const TaramaSatiri &o) {
  return !o.thumbnailYolu.isEmpty() && QFileInfo::exists(o.thumbnailYolu);
}

// Whether `goreli` is the folder `ust` or lies below it (both relative, "/"-separated;
// an empty `ust` is the root and holds everything).
bool _altinda(const QString &goreli, const QString &ust) {
  if (ust.isEmpty())
    return true;
  return goreli.size() > ust.size() && goreli.startsWith(ust) && goreli.at(ust.size()) == u'/';
}

TaramaAdayi _aday(const QString &kok, const TaranmisDosya &d, QString uuid, const TaramaSatiri *satir,
                  bool boyutDegisti, bool thumbGerekir) {
  TaramaAdayi a;
  a.dosya = d;
  a.uuid = std::move(uuid);
  a.goreliYol = _goreli(kok, d.yol);
  a.dosyaAdi = _adi(d.yol);
  a.satirVar = satir != nullptr;
  a.boyutDegisti = boyutDegisti;
  if (satir) {
    a.yedekleyenCihazId = satir->yedekleyenCihazId;
    a.mevcutSure = satir->sure;
    a.mevcutFaststart = satir->faststart;
  }
  a.thumbGerekir = thumbGerekir;
  return a;
}

} // namespace

OgelerCompanion TaramaAdayi::satir(const QString &klasorYolu, const QDateTime &guncelleme) const {
  OgelerCompanion c;
  c.uuid = uuid;
  c.cihazId = QString();
  c.klasorYolu = klasorYolu;
  c.dosyaAdi = dosyaAdi;
  c.goreliYol = goreliYol;
  c.tur = dosya.tur;
  c.boyut = dosya.boyut;
  c.orijinalYerelMi = true;
  c.guncelleme = guncelleme;
  c.silindi = false;
  c.yedekleyenCihazId = yedekleyenCihazId;
  return c;
}

QStringList icKlasorler(const QString &kok, const QStringList &kokler) {
  const QString temiz = QDir::cleanPath(kok);
  const QString onEk = temiz.endsWith(u'/') ? temiz : temiz + u'/';
  QStringList l;
  for (const QString &diger : kokler)
    if (diger.size() > onEk.size() && diger.startsWith(onEk))
      l << diger;
  return l;
}

QString yolAnahtari(const QString &yol) { return _temizMi(yol) ? yol : QDir::cleanPath(yol); }

QString yolAnahtariWindows(const QString &yol) {
  QString y = yol;
  y.replace(u'\\', u'/');
  return QDir::cleanPath(y).toLower();
}

QString satirDosyaYolu(const Oge &o) {
  const QString &parca = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
  return QDir::cleanPath(o.klasorYolu + u'/' + parca);
}

QString satirDosyaYolu(const TaramaSatiri &o) { return _satirAnahtari(o); }

TaramaSatiri taramaSatiri(const Oge &o) {
  TaramaSatiri t;
  t.uuid = o.uuid;
  t.klasorYolu = o.klasorYolu;
  t.dosyaAdi = o.dosyaAdi;
  t.goreliYol = o.goreliYol;
  t.thumbnailYolu = o.thumbnailYolu;
  t.yedekleyenCihazId = o.yedekleyenCihazId;
  t.boyut = o.boyut;
  t.thumbHataBoyut = o.thumbHataBoyut;
  t.sure = o.sure;
  t.faststart = o.faststart;
  t.silindi = o.silindi;
  return t;
}

KayitliSatirlar::KayitliSatirlar(std::vector<TaramaSatiri> satirlar) : satirlar_(std::move(satirlar)) {
  yolaGore_.reserve(qsizetype(satirlar_.size()));
  for (qsizetype i = 0; i < qsizetype(satirlar_.size()); ++i) {
    const TaramaSatiri &o = satirlar_[std::size_t(i)];
    qsizetype &yer = yolaGore_[_satirAnahtari(o)]; // the index plus one; 0 for a path not met yet
    if (yer == 0 || (satirlar_[std::size_t(yer - 1)].silindi && !o.silindi))
      yer = i + 1;
  }
}

namespace {

std::vector<TaramaSatiri> _taramaSatirlari(const std::vector<Oge> &satirlar) {
  std::vector<TaramaSatiri> l;
  l.reserve(satirlar.size());
  for (const Oge &o : satirlar)
    l.push_back(taramaSatiri(o));
  return l;
}

} // namespace

KayitliSatirlar::KayitliSatirlar(const std::vector<Oge> &satirlar) : KayitliSatirlar(_taramaSatirlari(satirlar)) {}

AnahtarBulucu::AnahtarBulucu(const std::vector<Oge> &satirlar)
    : kendi_(std::make_shared<const KayitliSatirlar>(satirlar)), satirlar_(kendi_.get()) {}

std::pair<QString, const TaramaSatiri *> AnahtarBulucu::bul(const QString &yol) {
  const QString anahtar = yolAnahtari(yol);
  if (const TaramaSatiri *o = satirlar_->yoldan(anahtar))
    return {o->uuid, o};
  if (!kullanilanDolu_) {
    kullanilanDolu_ = true;
    kullanilan_.reserve(qsizetype(satirlar_->satirlar().size()) + 16);
    for (const TaramaSatiri &o : satirlar_->satirlar())
      kullanilan_.insert(o.uuid);
  }
  for (qint64 i = 0;; ++i) {
    QString aday = OgeSorgulari::yerelUuidAdayi(anahtar, i);
    if (!kullanilan_.contains(aday)) {
      kullanilan_.insert(aday);
      return {aday, nullptr};
    }
  }
}

KlasorPlani tamTaramaPlani(const QString &klasorYolu, const KlasorTaramasi &tarama, const KayitliSatirlar &satirlar,
                           bool thumbnailBeklenir) {
  KlasorPlani plan;
  const QString kok = QDir::cleanPath(klasorYolu);
  AnahtarBulucu bulucu(satirlar);
  plan.gorulenler.reserve(qsizetype(tarama.dosyalar.size()));
  for (const TaranmisDosya &d : tarama.dosyalar) {
    ++plan.incelenen;
    auto [uuid, yoldaki] = bulucu.bul(d.yol);
    plan.gorulenler.insert(uuid);
    // Keys are unique: this folder's row under the file's key is the row at its path,
    // when that row is in this folder (a new key has no row at all).
    const TaramaSatiri *satir = yoldaki && yoldaki->klasorYolu == klasorYolu ? yoldaki : nullptr;
    const bool thumbGerekir = thumbnailBeklenir && DosyaTurleri::thumbGerekir(d.tur, d.yol);
    const bool thumbVar = satir && _thumbnailDosyasiVar(*satir);
    const bool boyutDegisti = satir && satir->boyut != d.boyut;
    if (satir && !boyutDegisti && !satir->silindi && (!thumbGerekir || thumbVar || satir->thumbHataBoyut == d.boyut))
      continue;
    TaramaAdayi a = _aday(kok, d, std::move(uuid), satir, boyutDegisti, thumbGerekir);
    if (thumbVar && !boyutDegisti)
      a.thumbnailYolu = satir->thumbnailYolu;
    plan.yazilacaklar.push_back(std::move(a));
  }
  // What lies below a folder that could not be listed is unknown: its rows stay live.
  if (!tarama.okunamayanlar.isEmpty()) {
    QStringList altlar;
    for (const QString &y : tarama.okunamayanlar)
      altlar << (QDir::cleanPath(y) == kok ? QString() : _goreli(kok, QDir::cleanPath(y)));
    for (const TaramaSatiri &o : satirlar.satirlar()) {
      if (o.silindi || o.klasorYolu != klasorYolu)
        continue;
      const QString goreli = _goreli(kok, satirDosyaYolu(o));
      for (const QString &ust : altlar)
        if (_altinda(goreli, ust)) {
          plan.gorulenler.insert(o.uuid);
          break;
        }
    }
  }
  return plan;
}

KlasorPlani tamTaramaPlani(const QString &klasorYolu, const KlasorTaramasi &tarama, const std::vector<Oge> &satirlar,
                           bool thumbnailBeklenir) {
  return tamTaramaPlani(klasorYolu, tarama, KayitliSatirlar(satirlar), thumbnailBeklenir);
}

HizliTaramaBaglami::HizliTaramaBaglami(KayitliSatirlar s) : satirlar(std::move(s)), bulucu(satirlar) {
  for (const TaramaSatiri &o : satirlar.satirlar())
    if (!o.silindi)
      canliUuideGore.insert(o.uuid, &o);
}
std::vector<TaramaAdayi> hizliTaramaAdaylari(const QString &klasorYolu, const KlasorTaramasi &tarama,
                                             HizliTaramaBaglami &baglam, bool thumbnailBeklenir) {
  std::vector<TaramaAdayi> adaylar;
  const QString kok = QDir::cleanPath(klasorYolu);
  for (const TaranmisDosya &d : tarama.dosyalar) {
    QString uuid = baglam.bulucu.uuidBul(d.yol);
    const TaramaSatiri *satir = baglam.canliUuideGore.value(uuid);
    const bool thumbGerekir = thumbnailBeklenir && DosyaTurleri::thumbGerekir(d.tur, d.yol);
    const bool boyutDegisti = satir && satir->boyut != d.boyut;
    if (satir && !boyutDegisti && (!thumbGerekir || satir->thumbHataBoyut == d.boyut || _thumbnailDosyasiVar(*satir)))
      continue;
    TaramaAdayi a = _aday(kok, d, std::move(uuid), satir, boyutDegisti, thumbGerekir);
    adaylar.push_back(std::move(a));
  }
  return adaylar;
}

} // namespace kavilo
