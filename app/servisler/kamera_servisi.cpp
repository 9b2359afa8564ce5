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

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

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

// Asked before the folder `yol` is made: the folders whose entries hold what a save into
// it adds, the folder itself and, for each level still to be made, the one above it.
QStringList esitlenecekKlasorler(const QString &yol) {
  QStringList l{yol};
  QString k = yol;
  while (!QFileInfo::exists(k)) {
    const qsizetype i = k.lastIndexOf(u'/');
    if (i <= 0)
      break;
    k.truncate(i);
    l << k;
  }
  return l;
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
  const QStringList esitlenecekler = esitlenecekKlasorler(kok);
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

  struct Is {
    KameraCekim cekim;
    QString ad;
  };
  std::vector<Is> isler;
  const int adet = int(cekimler.size());
  const QDateTime simdi = saat().simdi();
  for (const KameraCekim &c : cekimler)
    if (QFileInfo::exists(c.yol))
      isler.push_back({c, hedefAdi(ad, c.tur, int(isler.size()), adet, simdi, uzanti(c))});

  // A part at a time: its copies are all written to hidden temporaries first (a few at
  // once, each one's write-back to disk started as it ends), then each is synced and
  // placed, so most of the disk's work is done while the rest are copied and the syncs
  // only wait for what is left. A file takes its name only once it is whole on disk. The
  // names of one save never meet (each has its own number), so they are placed side by
  // side; they are taken in capture order, and a failure stops the save there (a copy
  // placed after it is taken back).
  struct Hazirlik {
    std::shared_ptr<GeciciKopya> kopya; // null when the copy failed
    QString hata;
  };
  using Yerlesim = std::pair<std::optional<QString>, QString>;
  QStringList kaydedilenler;
  std::optional<QString> hataMetni;
  for (size_t bas = 0; bas < isler.size() && !hataMetni; bas += kPartiBoyu) {
    const size_t n = std::min(kPartiBoyu, isler.size() - bas);
    QCoro::Task<std::vector<Hazirlik>> kopyalama =
        sinirliSirayla<Hazirlik>(n, kAyniAndaKopya, [&isler, &kok, bas](size_t j) {
          const QString kaynak = isler[bas + j].cekim.yol, hedefAd = isler[bas + j].ad;
          return isciyeVer([kaynak, kok, hedefAd] {
            Hazirlik h;
            GeciciKopya k = geciciyeKopyala(kaynak, kok, hedefAd, &h.hata);
            if (k.gecerli())
              h.kopya = std::make_shared<GeciciKopya>(std::move(k));
            return h;
          });
        });
    std::vector<Hazirlik> hazir = co_await std::move(kopyalama);
    size_t m = 0;
    while (m < n && hazir[m].kopya)
      ++m;
    if (m < n)
      hataMetni = hazir[m].hata;
    QCoro::Task<std::vector<Yerlesim>> yerlestirme =
        sinirliSirayla<Yerlesim>(m, kAyniAndaKopya, [&isler, &hazir, &kok, bas](size_t j) {
          const std::shared_ptr<GeciciKopya> kopya = std::exchange(hazir[j].kopya, nullptr);
          const QString hedefAd = isler[bas + j].ad;
          return isciyeVer([kopya, kok, hedefAd] {
            QString hata;
            std::optional<QString> yol =
                kopya->yerlestir(kok, hedefAd, kNumaraSiniri, &hata, QStringLiteral("%1_(%2)%3"), 2);
            return Yerlesim{yol, hata};
          });
        });
    const std::vector<Yerlesim> yerler = co_await std::move(yerlestirme);
    hazir.clear(); // the copies after a failed one, never placed, go
    std::optional<QString> yerlesimHatasi;
    for (size_t j = 0; j < yerler.size(); ++j) {
      const Yerlesim &y = yerler[j];
      if (yerlesimHatasi) {
        if (y.first)
          QFile::remove(*y.first);
        continue;
      }
      if (!y.first) {
        yerlesimHatasi = y.second;
        continue;
      }
      if (s.eslesme)
        s.eslesme(isler[bas + j].cekim.yol, *y.first);
      kaydedilenler << *y.first;
    }
    if (yerlesimHatasi)
      hataMetni = yerlesimHatasi;
  }
  if (hataMetni)
    throw std::runtime_error("KameraServisi: kopyalanamadı: " + hataMetni->toStdString());
  // The names on disk too before the copies count as saved (and their sources may go):
  // the folder, and the one above each folder this save made.
  QCoro::Task<QString> esitleme = isciyeVer([esitlenecekler] {
    for (const QString &k : esitlenecekler)
      if (!klasoruEsitle(k))
        return k;
    return QString();
  });
  const QString esitlenmeyen = co_await std::move(esitleme);
  if (!esitlenmeyen.isEmpty())
    throw std::runtime_error("KameraServisi: klasör diske yazılamadı: " + esitlenmeyen.toStdString());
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
