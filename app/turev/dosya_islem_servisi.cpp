#include "turev/dosya_islem_servisi.h"

#include "platform/yazmadan_tasima.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace dosya_islem {

bool _icinde(const QString &kok, const QString &yol);

namespace {

bool _varMi(const QString &yol) {
  const QFileInfo f(yol);
  return f.exists() || f.isSymLink();
}

} // namespace

// `yol` lies inside `kok` (or is it).
bool _icinde(const QString &kok, const QString &yol) {
  const QString k = QDir::cleanPath(kok), y = QDir::cleanPath(yol);
  return y == k || y.startsWith(k.endsWith(u'/') ? k : k + u'/');
}

std::pair<QString, QString> govdeVeUzanti(const QString &ad) {
  const qsizetype nokta = ad.lastIndexOf(u'.');
  if (nokta <= 0)
    return {ad, QString()};
  return {ad.left(nokta), ad.mid(nokta)};
}

bool klasorAdiGecerli(const QString &ad) {
  const QString t = ad.trimmed();
  if (t.isEmpty() || t == u"."_s || t == u".."_s)
    return false;
  for (const QChar c : ad)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || u"\\/:*?\"<>|"_s.contains(c))
      return false;
  return true;
}

bool adlandirmaTabaniGecerli(const QString &taban) {
  return klasorAdiGecerli(taban) && !taban.trimmed().startsWith(u'.');
}

QString numaraliAd(const QString &taban, int sira, const QString &eskiAd) {
  return taban + u'-' + QStringLiteral("%1").arg(sira, 3, 10, QChar(u'0')) + govdeVeUzanti(eskiAd).second;
}

std::optional<QString> bosHedef(const QString &klasor, const QString &ad) {
  const QString ilk = klasor + u'/' + ad;
  if (!_varMi(ilk))
    return ilk;
  const auto [govde, uzanti] = govdeVeUzanti(ad);
  for (int n = 1; n <= 999; ++n) {
    const QString aday = klasor + u'/' + govde + u" ("_s + QString::number(n) + u')' + uzanti;
    if (!_varMi(aday))
      return aday;
  }
  return std::nullopt;
}

YolAlanlari yolAlanlari(const QString &yol, const QStringList &kokler) {
  const QString y = QDir::cleanPath(yol);
  const QString ad = QFileInfo(y).fileName();
  for (const QString &k : kokler)
    if (_icinde(k, y) && y != QDir::cleanPath(k))
      return {QDir::cleanPath(k), QDir(QDir::cleanPath(k)).relativeFilePath(y), ad};
  return {QFileInfo(y).path(), QString(), ad};
}

} // namespace dosya_islem

using namespace dosya_islem;

QCoro::Task<QStringList> DosyaIslemServisi::kokler(Veritabani &db) {
  auto okuma = db.klasorler().aktifKlasorler();
  const auto klasorler = co_await okuma;
  QStringList l;
  for (const auto &k : klasorler)
    l << QDir::cleanPath(k.yol);
  std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  co_return l;
}

QCoro::Task<int> DosyaIslemServisi::ogeleriYenidenAdlandir(std::vector<Oge> ogeler, QString taban) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  if (!adlandirmaTabaniGecerli(taban)) {
    qInfo().noquote() << u"DosyaIslem: geçersiz ad tabanı, hiçbir şey yapılmadı"_s;
    co_return 0;
  }
  std::stable_sort(ogeler.begin(), ogeler.end(), [](const Oge &a, const Oge &b) { return a.tarih < b.tarih; });
  int sayi = 0;
  for (size_t i = 0; i < ogeler.size(); ++i) {
    const Oge &o = ogeler[i];
    // A cached copy of a paired device's item is not ours to name.
    if (!o.cihazId.isEmpty() || !o.yerelOnbellekYolu.isEmpty())
      continue;
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya || !QFileInfo(*dosya).isFile())
      continue;
    const QString yeniAd = numaraliAd(taban, static_cast<int>(i + 1), o.dosyaAdi);
    const QString hedef = QFileInfo(*dosya).path() + u'/' + yeniAd;
    if (hedef == *dosya) {
      ++sayi;
      continue;
    }
    if (QFileInfo(hedef).exists() || QFileInfo(hedef).isSymLink())
      continue;
    TasimaHatasi hata;
    const auto yeni = yazmadanTasi(*dosya, hedef, TasimaAdlandirma::tek, &hata);
    if (!yeni) {
      qInfo().noquote() << u"DosyaIslem: yeniden adlandırılamadı: "_s + hata.metin;
      continue;
    }
    OgeSorgulari::OgeAlanlari a;
    a.dosyaAdi = yeniAd;
    if (!o.goreliYol.isEmpty())
      a.goreliYol = QDir(o.klasorYolu).relativeFilePath(*yeni);
    try {
      auto yazma = db.ogeler().ogeGuncelle(o.uuid, std::move(a));
      co_await yazma;
      ++sayi;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"DosyaIslem: satır yazılamadı: "_s + QString::fromUtf8(e.what());
    }
  }
  co_return sayi;
}

QCoro::Task<int> DosyaIslemServisi::ogeleriTasi(std::vector<Oge> ogeler, QString hedefKlasor, bool kopya) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  auto kokOkuma = kokler(db);
  const QStringList kl = co_await kokOkuma;
  const QString f = QDir::cleanPath(hedefKlasor);
  if (!QDir().mkpath(f))
    throw std::runtime_error("hedef klasör oluşturulamadı");
  int sayi = 0;
  for (const Oge &o : ogeler) {
    if (!o.cihazId.isEmpty())
      continue;
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya || !QFileInfo(*dosya).isFile() || QFileInfo(*dosya).path() == f)
      continue;
    const std::optional<QString> hedef = bosHedef(f, QFileInfo(*dosya).fileName());
    if (!hedef) {
      qInfo().noquote() << u"DosyaIslem: 999'a kadar boş ad yok: "_s + QFileInfo(*dosya).fileName();
      continue;
    }
    if (kopya) {
      // A copy never replaces: QFile::copy refuses an existing target.
      if (QFile::copy(*dosya, *hedef)) {
        QFile(*hedef).setPermissions(QFile(*hedef).permissions() &
                                     ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser));
        ++sayi;
      }
      continue;
    }
    TasimaHatasi hata;
    const auto yeni = yazmadanTasi(*dosya, *hedef, TasimaAdlandirma::tek, &hata);
    if (!yeni) {
      qInfo().noquote() << u"DosyaIslem: taşınamadı: "_s + hata.metin;
      continue;
    }
    const YolAlanlari y = yolAlanlari(*yeni, kl);
    OgeSorgulari::OgeAlanlari a;
    a.klasorYolu = y.klasorYolu;
    a.goreliYol = y.goreliYol;
    a.dosyaAdi = y.dosyaAdi;
    a.yerelOnbellekYolu = QString();
    try {
      auto yazma = db.ogeler().ogeGuncelle(o.uuid, std::move(a));
      co_await yazma;
      ++sayi;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"DosyaIslem: satır yazılamadı: "_s + QString::fromUtf8(e.what());
    }
  }
  co_return sayi;
}

QCoro::Task<std::optional<QString>> DosyaIslemServisi::klasoruYenidenAdlandir(QString klasor, QString yeniAd) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString n = yeniAd.trimmed();
  if (!klasorAdiGecerli(n))
    co_return u"gecersiz"_s;
  const QString d = QDir::cleanPath(klasor);
  auto kokOkuma = kokler(db);
  const QStringList kl = co_await kokOkuma;
  // A watched folder, or one that holds a watched folder, keeps its name.
  if (std::any_of(kl.begin(), kl.end(), [&](const QString &k) { return dosya_islem::_icinde(d, k); }))
    co_return u"kok"_s;
  if (!QFileInfo(d).isDir())
    co_return u"hata"_s;
  const QString t = QFileInfo(d).path() + u'/' + n;
  if (t == d)
    co_return std::nullopt;
  // Case-sensitive here: another entry whose name differs only by case is as taken as
  // any other (and the rename below refuses to replace it).
  if (QFileInfo(t).exists() || QFileInfo(t).isSymLink())
    co_return u"var"_s;
  auto okuma = db.ogeler().yerelOgeler();
  const std::vector<Oge> hepsi = co_await okuma;
  std::vector<std::pair<Oge, QString>> icindekiler;
  for (const Oge &o : hepsi)
    if (const auto dosya = OgeSorgulari::yerelDosyaYolu(o); dosya && dosya->startsWith(d + u'/'))
      icindekiler.emplace_back(o, *dosya);
  TasimaHatasi hata;
  if (!yazmadanTasi(d, t, TasimaAdlandirma::tek, &hata))
    co_return hata.kod == EEXIST ? u"var"_s : u"hata"_s;
  for (const auto &[o, eski] : icindekiler) {
    const QString yeni = t + eski.mid(d.size());
    const YolAlanlari y = yolAlanlari(yeni, kl);
    OgeSorgulari::OgeAlanlari a;
    a.klasorYolu = y.klasorYolu;
    a.goreliYol = y.goreliYol;
    if (y.goreliYol.isEmpty())
      a.dosyaAdi = y.dosyaAdi;
    try {
      auto yazma = db.ogeler().ogeGuncelle(o.uuid, std::move(a));
      co_await yazma;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"DosyaIslem: satır yazılamadı: "_s + QString::fromUtf8(e.what());
    }
  }
  co_return std::nullopt;
}

} // namespace kavilo
