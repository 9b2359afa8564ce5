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

QString _adi(const QString &yol) { return yol.mid(yol.lastIndexOf(u'/') + 1); }

bool _thumbnailDosyasiVar(const Oge &o) { return !o.thumbnailYolu.isEmpty() && QFileInfo::exists(o.thumbnailYolu); }

// Whether `goreli` is the folder `ust` or lies below it (both relative, "/"-separated;
// an empty `ust` is the root and holds everything).
bool _altinda(const QString &goreli, const QString &ust) {
  if (ust.isEmpty())
    return true;
  return goreli.size() > ust.size() && goreli.startsWith(ust) && goreli.at(ust.size()) == u'/';
}

TaramaAdayi _aday(const QString &kok, const TaranmisDosya &d, QString uuid, const Oge *satir, bool boyutDegisti,
                  bool thumbGerekir) {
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

QString yolAnahtari(const QString &yol) { return QDir::cleanPath(yol); }

QString yolAnahtariWindows(const QString &yol) {
  QString y = yol;
  y.replace(u'\\', u'/');
  return QDir::cleanPath(y).toLower();
}

QString satirDosyaYolu(const Oge &o) {
  const QString &parca = o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol;
  return QDir::cleanPath(o.klasorYolu + u'/' + parca);
}

AnahtarBulucu::AnahtarBulucu(const std::vector<Oge> &satirlar) {
  yolaGore_.reserve(qsizetype(satirlar.size()));
  kullanilan_.reserve(qsizetype(satirlar.size()));
  for (const Oge &o : satirlar) {
    kullanilan_.insert(o.uuid);
    const QString anahtar = yolAnahtari(satirDosyaYolu(o));
    auto it = yolaGore_.find(anahtar);
    if (it == yolaGore_.end())
      yolaGore_.insert(anahtar, &o);
    else if ((*it)->silindi && !o.silindi)
      *it = &o;
  }
}

QString AnahtarBulucu::uuidBul(const QString &yol) {
  const QString anahtar = yolAnahtari(yol);
  if (const Oge *o = yolaGore_.value(anahtar))
    return o->uuid;
  for (qint64 i = 0;; ++i) {
    QString aday = OgeSorgulari::yerelUuidAdayi(anahtar, i);
    if (!kullanilan_.contains(aday)) {
      kullanilan_.insert(aday);
      return aday;
    }
  }
}

KlasorPlani tamTaramaPlani(const QString &klasorYolu, const KlasorTaramasi &tarama, const std::vector<Oge> &satirlar,
                           bool thumbnailBeklenir) {
  KlasorPlani plan;
  const QString kok = QDir::cleanPath(klasorYolu);
  QHash<QString, const Oge *> buKlasor; // this folder's rows by key, deleted ones included
  for (const Oge &o : satirlar)
    if (o.klasorYolu == klasorYolu)
      buKlasor.insert(o.uuid, &o);
  AnahtarBulucu bulucu(satirlar);
  plan.gorulenler.reserve(qsizetype(tarama.dosyalar.size()));
  for (const TaranmisDosya &d : tarama.dosyalar) {
    ++plan.incelenen;
    QString uuid = bulucu.uuidBul(d.yol);
    plan.gorulenler.insert(uuid);
    const Oge *satir = buKlasor.value(uuid);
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
    for (const Oge *o : std::as_const(buKlasor)) {
      if (o->silindi)
        continue;
      const QString goreli = _goreli(kok, satirDosyaYolu(*o));
      for (const QString &ust : altlar)
        if (_altinda(goreli, ust)) {
          plan.gorulenler.insert(o->uuid);
          break;
        }
    }
  }
  return plan;
}

HizliTaramaBaglami::HizliTaramaBaglami(std::vector<Oge> s) : satirlar(std::move(s)), bulucu(satirlar) {
  for (const Oge &o : satirlar)
    if (!o.silindi)
      canliUuideGore.insert(o.uuid, &o);
}

std::vector<TaramaAdayi> hizliTaramaAdaylari(const QString &klasorYolu, const KlasorTaramasi &tarama,
                                             HizliTaramaBaglami &baglam, bool thumbnailBeklenir) {
  std::vector<TaramaAdayi> adaylar;
  const QString kok = QDir::cleanPath(klasorYolu);
  for (const TaranmisDosya &d : tarama.dosyalar) {
    QString uuid = baglam.bulucu.uuidBul(d.yol);
    const Oge *satir = baglam.canliUuideGore.value(uuid);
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
