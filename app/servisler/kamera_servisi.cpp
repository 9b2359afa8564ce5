#include "servisler/kamera_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/guvenli_dosya.h"
#include "servisler/ayarlar_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <deque>
#include <stdexcept>

namespace kavilo {

namespace {

Veritabani &veritabani() {
  if (!db)
    throw std::runtime_error("KameraServisi: veritabanı yok");
  return *db;
}

// Control characters (C0 with NUL, DEL, C1) are dropped from names.
bool kontrolMu(char32_t c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0); }

bool yasakMi(char32_t c) {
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
    return true;
  default:
    return false;
  }
}

// `kok` holds `yol` (a proper ancestor), by whole components.
bool icinde(const QString &kok, const QString &yol) {
  if (kok == yol)
    return false;
  const QString k = kok.endsWith(u'/') ? kok : kok + u'/';
  return yol.startsWith(k);
}

} // namespace

QString KameraServisi::guvenliAd(const QString &ad) {
  QString s;
  s.reserve(ad.size());
  for (const char32_t c : ad.toUcs4())
    if (!kontrolMu(c))
      s += yasakMi(c) ? QStringLiteral("_") : QString::fromUcs4(&c, 1);
  s = s.trimmed();
  bool noktaDisi = false;
  for (const QChar c : std::as_const(s))
    noktaDisi = noktaDisi || c != u'.';
  if (!noktaDisi)
    return QStringLiteral("Albüm");
  if (s.toUtf8().size() > KameraServisi::kAdBaytSiniri) {
    QString kisa;
    qsizetype bayt = 0;
    for (const char32_t c : s.toUcs4()) {
      const QString k = QString::fromUcs4(&c, 1);
      bayt += k.toUtf8().size();
      if (bayt > KameraServisi::kAdBaytSiniri)
        break;
      kisa += k;
    }
    s = kisa.trimmed();
  }
  return s;
}

QString KameraServisi::kanonik(const QString &yol) {
  const QString k = QFileInfo(yol).canonicalFilePath();
  return k.isEmpty() ? yol : k;
}

QString KameraServisi::uzanti(const KameraCekim &c) {
  const QString ad = c.yol.mid(c.yol.lastIndexOf(u'/') + 1);
  const qsizetype nokta = ad.lastIndexOf(u'.');
  if (nokta > 0)
    return ad.mid(nokta);
  if (c.tur == u"video")
    return QStringLiteral(".mp4");
  if (c.tur == u"dokuman")
    return QStringLiteral(".pdf");
  return QStringLiteral(".jpg");
}

QString KameraServisi::hedefAdi(const std::optional<QString> &ad, const QString &tur, int i, int adet,
                                const QDateTime &zaman, const QString &uzanti) {
  if (!ad) {
    const QString onEk = tur == u"dokuman" ? QStringLiteral("KAVILO_Belge") : QStringLiteral("KAVILO");
    return onEk + u'_' + zaman.toString(QStringLiteral("yyyyMMdd_HHmmss")) + u'_' + QString::number(i) + uzanti;
  }
  const QString govde = adet < 2 ? *ad : *ad + u'_' + QString::number(i + 1);
  return govde + uzanti;
}

QCoro::Task<QString> KameraServisi::genelKok(bool dokuman) {
  const std::optional<QString> eslesme = ayarlar ? ayarlar->eslesmeKlasoru() : std::nullopt;
  if (eslesme && !eslesme->trimmed().isEmpty())
    co_return QDir::cleanPath(*eslesme +
                              (dokuman ? QStringLiteral("/Kavilo-Belge") : QStringLiteral("/Kavilo-Camera")));
  QCoro::Task<std::vector<Klasor>> okuma = veritabani().klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(okuma);
  // A save folder made before (or an album folder in it) is watched itself: it is never
  // the base of another one (the next save would go into a copy nested in it).
  QString taban = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  for (const Klasor &k : klasorler) {
    const QString yol = u'/' + k.yol + u'/';
    if (!yol.contains(u"/KAVILO Kamera/") && !yol.contains(u"/KAVILO Belgeler/")) {
      taban = k.yol;
      break;
    }
  }
  co_return QDir::cleanPath(taban + (dokuman ? QStringLiteral("/KAVILO Belgeler") : QStringLiteral("/KAVILO Kamera")));
}

QCoro::Task<void> KameraServisi::klasoruAktifYap(QString yol) {
  Veritabani &d = veritabani();
  QCoro::Task<std::vector<Klasor>> okuma = d.klasorler().aktifKlasorler();
  const std::vector<Klasor> aktifler = co_await std::move(okuma);
  const QString c = kanonik(yol);
  bool kapsanir = false, kayitli = false;
  for (const Klasor &k : aktifler) {
    const QString f = kanonik(k.yol);
    kapsanir = kapsanir || icinde(f, c);
    kayitli = kayitli || f == c;
  }
  if (kapsanir) {
    for (const Klasor &k : aktifler)
      if (kanonik(k.yol) == c) {
        QCoro::Task<qint64> silme = d.klasorler().klasorSil(k.id);
        co_await std::move(silme);
        QCoro::Task<qint64> ogeSilme = d.ogeler().yerelKlasorOgeleriniSil(k.yol);
        co_await std::move(ogeSilme);
      }
    co_return;
  }
  if (kayitli)
    co_return;
  KlasorlerCompanion kayit = KlasorlerCompanion::insert(yol);
  kayit.tur = QStringLiteral("medya");
  QCoro::Task<void> ekleme = d.klasorler().klasorEkle(kayit);
  co_await std::move(ekleme);
}

QCoro::Task<std::vector<Oge>> KameraServisi::cekimleriKaydet(std::vector<KameraCekim> cekimler, KayitSecenekleri s) {
  QCoro::Task<QString> kokBulma = genelKok(s.dokuman);
  QString kok = co_await std::move(kokBulma);
  std::optional<QString> ad;
  if (s.ad)
    ad = guvenliAd(*s.ad);
  if (s.albumAdi)
    kok += u'/' + guvenliAd(*s.albumAdi);
  if (!QDir().mkpath(kok))
    throw std::runtime_error("KameraServisi: klasör oluşturulamadı: " + kok.toStdString());
  if (s.albumAdi) {
    // an album folder that is a link elsewhere is not followed out of the save folder
    const QString kokKanonik = kanonik(kok.left(kok.lastIndexOf(u'/')));
    if (!icinde(kokKanonik, kanonik(kok)))
      throw std::runtime_error("KameraServisi: albüm klasörü kayıt klasörünün dışında: " + kok.toStdString());
  }
  QCoro::Task<void> kayit = klasoruAktifYap(kok);
  co_await std::move(kayit);

  const int adet = int(cekimler.size());
  QStringList kaydedilenler;
  // A few copies at once, so that one file's wait for the disk overlaps the next one's
  // copy; they are taken in capture order. The names of one save never meet (each has its
  // own number), so the workers can place them side by side.
  using KopyaSonucu = std::pair<std::optional<QString>, QString>;
  struct Kopya {
    KameraCekim cekim;
    QCoro::Task<KopyaSonucu> gorev;
  };
  std::deque<Kopya> suren;
  std::optional<QString> hataMetni;
  auto sonraki = cekimler.cbegin();
  int i = 0;
  while (true) {
    while (!hataMetni && suren.size() < kAyniAndaKopya && sonraki != cekimler.cend()) {
      const KameraCekim c = *sonraki++;
      if (!QFileInfo::exists(c.yol))
        continue;
      const QString hedefAd = hedefAdi(ad, c.tur, i++, adet, saat().simdi(), uzanti(c));
      suren.push_back({c, isciyeVer([c, kok, hedefAd] {
                         QString hata;
                         std::optional<QString> yol = yerlestirerekKopyala(c.yol, kok, hedefAd, kNumaraSiniri, &hata,
                                                                           QStringLiteral("%1_(%2)%3"), 2);
                         return KopyaSonucu{yol, hata};
                       })});
    }
    if (suren.empty())
      break;
    Kopya k = std::move(suren.front());
    suren.pop_front();
    const KopyaSonucu sonuc = co_await std::move(k.gorev);
    if (hataMetni) { // a copy placed after the failure is taken back: the save stops there
      if (sonuc.first)
        QFile::remove(*sonuc.first);
      continue;
    }
    if (!sonuc.first) {
      hataMetni = sonuc.second;
      continue;
    }
    if (s.eslesme)
      s.eslesme(k.cekim.yol, *sonuc.first);
    kaydedilenler << *sonuc.first;
  }
  if (hataMetni)
    throw std::runtime_error("KameraServisi: kopyalanamadı: " + hataMetni->toStdString());
  if (!indeksleyici)
    throw std::runtime_error("KameraServisi: dizinleyici yok");
  QCoro::Task<std::vector<Oge>> ekleme = indeksleyici->dosyalariEkle(kaydedilenler);
  co_return co_await std::move(ekleme);
}

std::function<QCoro::Task<void>(QWidget *)> &KameraServisi::ekranAcKancasi() {
  static std::function<QCoro::Task<void>(QWidget *)> k;
  return k;
}

QCoro::Task<void> KameraServisi::ac(QWidget *baglam) {
  if (!ekranAcKancasi()) {
    birKezYaz(QStringLiteral("KameraServisi: kamera ekranı yok (atlanıyor)"));
    co_return;
  }
  QCoro::Task<void> ekran = ekranAcKancasi()(baglam);
  co_await std::move(ekran);
  if (indeksleyici)
    arkaPlandaBaslat(indeksleyici->hizliTara(), QStringLiteral("KameraServisi"));
}

Gozlenebilir<int> &KameraServisi::acikSayaci() {
  static Gozlenebilir<int> sayac(0);
  return sayac;
}

void KameraServisi::acildi() { acikSayaci().ayarla(acikSayaci().deger() + 1); }

void KameraServisi::kapandi() {
  if (acikSayaci().deger() > 0)
    acikSayaci().ayarla(acikSayaci().deger() - 1);
}

QCoro::Task<Album> KameraServisi::albumOlustur(QString ad) {
  QCoro::Task<Album> ekleme =
      veritabani().klasorler().albumOlustur(AlbumlerCompanion::insert(guvenliAd(ad), saat().simdi()));
  co_return co_await std::move(ekleme);
}

QCoro::Task<void> KameraServisi::albumeBagla(qint64 albumId, std::vector<Oge> ogeler) {
  for (const Oge &o : ogeler) {
    QCoro::Task<void> ekleme = veritabani().klasorler().albumeOgeEkle(albumId, o.uuid);
    co_await std::move(ekleme);
  }
}

} // namespace kavilo
