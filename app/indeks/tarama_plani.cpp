#include "indeks/tarama_plani.h"

#include "indeks/indeksleyici_paralel.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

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

QString _adi(const QString &yol) { return yol.mid(yol.lastIndexOf(u'/') + 1); }

bool _thumbnailDosyasiVar(const TaramaSatirlari &s, qsizetype i) {
  const QStringView yol = s.thumbnailYolu(i);
  return !yol.isEmpty() && QFileInfo::exists(yol.toString());
}

// Whether `goreli` is the folder `ust` or lies below it (both relative, "/"-separated;
// an empty `ust` is the root and holds everything).
bool _altinda(const QString &goreli, const QString &ust) {
  if (ust.isEmpty())
    return true;
  return goreli.size() > ust.size() && goreli.startsWith(ust) && goreli.at(ust.size()) == u'/';
}

// `satir` is the compared row of `s`, or -1.
TaramaAdayi _aday(const QString &kok, const TaranmisDosya &d, QString uuid, const TaramaSatirlari &s, qsizetype satir,
                  bool boyutDegisti, bool thumbGerekir) {
  TaramaAdayi a;
  a.dosya = d;
  a.uuid = std::move(uuid);
  a.goreliYol = _goreli(kok, d.yol);
  a.dosyaAdi = _adi(d.yol);
  a.satirVar = satir >= 0;
  a.boyutDegisti = boyutDegisti;
  if (satir >= 0) {
    a.yedekleyenCihazId = s.yedekleyenCihazId(satir).toString();
    a.mevcutSure = s.sure(satir);
    a.mevcutFaststart = s.faststart(satir);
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

KayitliSatirlar::KayitliSatirlar() : satirlar_(std::make_shared<const TaramaSatirlari>()) {}

KayitliSatirlar::KayitliSatirlar(TaramaSatirlari satirlar)
    : satirlar_(std::make_shared<const TaramaSatirlari>(std::move(satirlar))) {
  const TaramaSatirlari &s = *satirlar_;
  std::size_t yuva = 16;
  while (yuva < std::size_t(s.size()) * 2)
    yuva *= 2;
  yuvalar_.assign(yuva, 0);
  ozetler_.assign(yuva, 0);
  maske_ = yuva - 1;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QStringView yol = s.dosyaYolu(i);
    if (!_temizMi(yol))
      temizlenmis_.insert(i, QDir::cleanPath(yol.toString()));
    const QStringView a = anahtar(i);
    const std::size_t ozet = qHash(a, 0);
    for (std::size_t y = ozet & maske_;; y = (y + 1) & maske_) {
      quint32 &yer = yuvalar_[y]; // the row plus one; 0 for a path not met yet
      if (yer == 0) {
        yer = quint32(i + 1);
        ozetler_[y] = quint32(ozet);
        break;
      }
      if (ozetler_[y] == quint32(ozet) && anahtar(yer - 1) == a) {
        if (s.silindi(yer - 1) && !s.silindi(i))
          yer = quint32(i + 1);
        break;
      }
    }
  }
}

QStringView KayitliSatirlar::anahtar(qsizetype i) const {
  if (!temizlenmis_.isEmpty())
    if (const auto it = temizlenmis_.constFind(i); it != temizlenmis_.cend())
      return *it;
  return satirlar_->dosyaYolu(i);
}

qsizetype KayitliSatirlar::yoldan(QStringView a) const {
  if (yuvalar_.empty())
    return -1;
  const std::size_t ozet = qHash(a, 0);
  for (std::size_t y = ozet & maske_;; y = (y + 1) & maske_) {
    const quint32 yer = yuvalar_[y];
    if (yer == 0)
      return -1;
    if (ozetler_[y] == quint32(ozet) && anahtar(yer - 1) == a)
      return qsizetype(yer) - 1;
  }
}

namespace {

TaramaSatirlari _taramaSatirlari(const std::vector<Oge> &satirlar) {
  TaramaSatirlari l;
  for (const Oge &o : satirlar)
    l.ekle(taramaSatiri(o));
  return l;
}

} // namespace

KayitliSatirlar::KayitliSatirlar(const std::vector<Oge> &satirlar) : KayitliSatirlar(_taramaSatirlari(satirlar)) {}

AnahtarBulucu::AnahtarBulucu(const std::vector<Oge> &satirlar)
    : kendi_(std::make_shared<const KayitliSatirlar>(satirlar)), satirlar_(kendi_.get()) {}

QString AnahtarBulucu::uuidBul(const QString &yol) {
  auto [satir, yeni] = bul(yolAnahtari(yol));
  return satir >= 0 ? satirlar_->satirlar().uuid(satir).toString() : std::move(yeni);
}

std::pair<qsizetype, QString> AnahtarBulucu::bul(const QString &anahtar) {
  if (const qsizetype i = satirlar_->yoldan(anahtar); i >= 0)
    return {i, QString()};
  const TaramaSatirlari &s = satirlar_->satirlar();
  if (!kullanilanDolu_) {
    kullanilanDolu_ = true;
    satirAnahtarlari_.reserve(s.size() + 16);
    for (qsizetype i = 0; i < s.size(); ++i)
      satirAnahtarlari_.insert(s.uuid(i));
  }
  for (qint64 i = 0;; ++i) {
    QString aday = OgeSorgulari::yerelUuidAdayi(anahtar, i);
    if (!satirAnahtarlari_.contains(aday) && !verilen_.contains(aday)) {
      verilen_.insert(aday);
      return {-1, aday};
    }
  }
}

namespace {

// What the full scan's plan looks up for one file: the row at its path (-1 for none)
// and, where the decision depends on it, whether that row's thumbnail file exists.
struct DosyaBakisi {
  qsizetype yoldaki = -1;
  bool thumbVar = false;
};

// The look-ups for every file. They only read, so a long list is spread over a few
// workers of the shared pool: asking the file system whether each kept thumbnail is
// still there is most of the time of a scan over a tree that did not change.
std::vector<DosyaBakisi> _bakislar(const KlasorTaramasi &tarama, const KayitliSatirlar &satirlar, qsizetype buKlasor,
                                   bool thumbnailBeklenir) {
  const std::size_t n = tarama.dosyalar.size();
  std::vector<DosyaBakisi> bakislar(n);
  const TaramaSatirlari &s = satirlar.satirlar();
  auto bak = [&](std::size_t bas, std::size_t son) {
    for (std::size_t i = bas; i < son; ++i) {
      const TaranmisDosya &d = tarama.dosyalar[i];
      DosyaBakisi &b = bakislar[i];
      b.yoldaki = satirlar.yoldan(yolAnahtari(d.yol));
      const qsizetype satir = b.yoldaki >= 0 && buKlasor >= 0 && s.klasorNo(b.yoldaki) == buKlasor ? b.yoldaki : -1;
      if (satir < 0 || s.boyut(satir) != d.boyut)
        continue;
      // Asked for a live row the file is left to unless its thumbnail is gone, and for a
      // deleted row coming back (it keeps the thumbnail it has).
      const bool thumbGerekir = thumbnailBeklenir && DosyaTurleri::thumbGerekir(d.tur, d.yol);
      if (s.silindi(satir) || (thumbGerekir && s.thumbHataBoyut(satir) != d.boyut))
        b.thumbVar = _thumbnailDosyasiVar(s, satir);
    }
  };
  constexpr std::size_t kParca = 2048;
  const std::size_t parcaSayisi = (n + kParca - 1) / kParca;
  const int ekIsci = std::min(int(parcaSayisi) - 1, indeks::okumaIsciSayisi() - 1);
  if (ekIsci <= 0) {
    bak(0, n);
    return bakislar;
  }
  std::atomic<std::size_t> sira{0};
  auto calis = [&] {
    for (std::size_t p; (p = sira.fetch_add(1)) < parcaSayisi;)
      bak(p * kParca, std::min(n, (p + 1) * kParca));
  };
  std::vector<QFuture<void>> isler;
  for (int i = 0; i < ekIsci; ++i)
    isler.push_back(QtConcurrent::run(calis));
  calis();
  for (QFuture<void> &is : isler)
    is.waitForFinished();
  return bakislar;
}

} // namespace

KlasorPlani tamTaramaPlani(const QString &klasorYolu, const KlasorTaramasi &tarama, const KayitliSatirlar &satirlar,
                           bool thumbnailBeklenir) {
  KlasorPlani plan;
  const QString kok = QDir::cleanPath(klasorYolu);
  const TaramaSatirlari &s = satirlar.satirlar();
  const qsizetype buKlasor = s.klasorNo(klasorYolu);
  const std::vector<DosyaBakisi> bakislar = _bakislar(tarama, satirlar, buKlasor, thumbnailBeklenir);
  AnahtarBulucu bulucu(satirlar);
  plan.gorulenler = GorulenAnahtarlar(satirlar.paylasilan());
  for (std::size_t i = 0; i < tarama.dosyalar.size(); ++i) {
    const TaranmisDosya &d = tarama.dosyalar[i];
    const qsizetype yoldaki = bakislar[i].yoldaki;
    ++plan.incelenen;
    QString yeniAnahtar;
    if (yoldaki >= 0)
      plan.gorulenler.satirGoruldu(yoldaki);
    else {
      yeniAnahtar = bulucu.bul(yolAnahtari(d.yol)).second;
      plan.gorulenler.satirsizEkle(yeniAnahtar);
    }
    // Keys are unique: this folder's row under the file's key is the row at its path,
    // when that row is in this folder (a new key has no row at all).
    const qsizetype satir = yoldaki >= 0 && buKlasor >= 0 && s.klasorNo(yoldaki) == buKlasor ? yoldaki : -1;
    const bool thumbGerekir = thumbnailBeklenir && DosyaTurleri::thumbGerekir(d.tur, d.yol);
    const bool boyutDegisti = satir >= 0 && s.boyut(satir) != d.boyut;
    const bool thumbVar = bakislar[i].thumbVar;
    if (satir >= 0 && !boyutDegisti && !s.silindi(satir) &&
        (!thumbGerekir || s.thumbHataBoyut(satir) == d.boyut || thumbVar))
      continue;
    QString uuid = yoldaki >= 0 ? s.uuid(yoldaki).toString() : std::move(yeniAnahtar);
    TaramaAdayi a = _aday(kok, d, std::move(uuid), s, satir, boyutDegisti, thumbGerekir);
    a.yoldakiSatir = yoldaki;
    if (!boyutDegisti && thumbVar)
      a.thumbnailYolu = s.thumbnailYolu(satir).toString();
    plan.yazilacaklar.push_back(std::move(a));
  }
  // What lies below a folder that could not be listed is unknown: its rows stay live.
  if (!tarama.okunamayanlar.isEmpty()) {
    QStringList altlar;
    for (const QString &y : tarama.okunamayanlar)
      altlar << (QDir::cleanPath(y) == kok ? QString() : _goreli(kok, QDir::cleanPath(y)));
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s.silindi(i) || buKlasor < 0 || s.klasorNo(i) != buKlasor)
        continue;
      const QString goreli = _goreli(kok, satirlar.anahtar(i).toString());
      for (const QString &ust : altlar)
        if (_altinda(goreli, ust)) {
          plan.gorulenler.satirGoruldu(i);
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
  const TaramaSatirlari &l = satirlar.satirlar();
  for (qsizetype i = 0; i < l.size(); ++i)
    if (!l.silindi(i))
      canliUuideGore.insert(l.uuid(i), i);
}
std::vector<TaramaAdayi> hizliTaramaAdaylari(const QString &klasorYolu, const KlasorTaramasi &tarama,
                                             HizliTaramaBaglami &baglam, bool thumbnailBeklenir) {
  std::vector<TaramaAdayi> adaylar;
  const QString kok = QDir::cleanPath(klasorYolu);
  const TaramaSatirlari &s = baglam.satirlar.satirlar();
  for (const TaranmisDosya &d : tarama.dosyalar) {
    QString uuid = baglam.bulucu.uuidBul(d.yol);
    const qsizetype satir = baglam.canliUuideGore.value(uuid, -1);
    const bool thumbGerekir = thumbnailBeklenir && DosyaTurleri::thumbGerekir(d.tur, d.yol);
    const bool boyutDegisti = satir >= 0 && s.boyut(satir) != d.boyut;
    if (satir >= 0 && !boyutDegisti &&
        (!thumbGerekir || s.thumbHataBoyut(satir) == d.boyut || _thumbnailDosyasiVar(s, satir)))
      continue;
    TaramaAdayi a = _aday(kok, d, std::move(uuid), s, satir, boyutDegisti, thumbGerekir);
    adaylar.push_back(std::move(a));
  }
  return adaylar;
}

} // namespace kavilo
