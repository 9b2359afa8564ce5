#include "turev/dosya_islem_servisi.h"

#include "cekirdek/gorev.h"
#include "platform/kok_icinde_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "platform/yazmadan_tasima.h"
#include "turev/dosya_agaci.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

using namespace dosya_islem;
using namespace dosya_agaci;

namespace {

void _yaz(const QString &metin) { qInfo().noquote() << u"DosyaIslem: "_s + metin; }

QByteArray _yerel(const QString &s) { return QFile::encodeName(s); }

QString _hataMetni(int kod) { return QString::fromLocal8Bit(std::strerror(kod)); }

QString _thumbKoku() {
  const QString destek = klasorler::destek();
  return destek.isEmpty() ? QString() : QDir::cleanPath(destek + u"/thumbs"_s);
}

// The item's thumbnail file when it lies inside the thumbnail folders (only those are
// ours to remove).
std::optional<QString> _thumbDosyasi(const Oge &o, const QString &thumbKoku) {
  if (o.thumbnailYolu.isEmpty() || thumbKoku.isEmpty() || !QDir::isAbsolutePath(o.thumbnailYolu))
    return std::nullopt;
  const QString t = QDir::cleanPath(o.thumbnailYolu);
  if (!t.startsWith(thumbKoku + u'/'))
    return std::nullopt;
  return t;
}

QString _onbellekKoku() {
  const QString destek = klasorler::destek();
  return destek.isEmpty() ? QString() : destek + u"/uzak_medya"_s;
}

// The folder the item's file must lie inside: its chosen folder, or the cache folder for
// a cached copy.
QString _dosyaKoku(const Oge &o, const QString &onbellekKoku) {
  return o.yerelOnbellekYolu.isEmpty() ? o.klasorYolu : onbellekKoku;
}

// Removes the item's file `yol` inside `kok`; a path that leads out of it (a link on the
// way or at the end) is left alone with a log line, and counts as done: the row goes, the
// file outside stays. False, with errno, when the file stays for another reason.
bool _kokundeSil(const QString &kok, const QString &yol, const Oge &o) {
  const KokIcindeSonuc s = kokIcindeSil(kok, yol);
  if (s == KokIcindeSonuc::disarida)
    _yaz(o.uuid + u": "_s + yol + u": "_s + kokIcindeMetni(s));
  return s != KokIcindeSonuc::hata;
}

// The item's file really lies inside its folder (see kokIcindeGercekten); logged when not.
bool _yerindeMi(const Oge &o, const QString &dosya) {
  if (kokIcindeGercekten(_dosyaKoku(o, _onbellekKoku()), dosya))
    return true;
  _yaz(o.uuid + u": "_s + dosya + u": "_s + kokIcindeMetni(KokIcindeSonuc::disarida));
  return false;
}

// A watched folder is `d` or lies in it (lexically or with links resolved).
bool _kokTutar(const QStringList &kokler, const QString &d) {
  const QString g = gercekYol(d);
  return std::any_of(kokler.begin(), kokler.end(),
                     [&](const QString &k) { return icinde(d, k) || icinde(g, gercekYol(k)); });
}

// The live local items whose file lies in `d`, each with that file: `d` compared as
// given and with links resolved.
std::vector<std::pair<Oge, QString>> _icindekiOgeler(const std::vector<Oge> &hepsi, const QString &d) {
  const QString g = gercekYol(d);
  std::vector<std::pair<Oge, QString>> l;
  for (const Oge &o : hepsi) {
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya)
      continue;
    const QString f = QDir::cleanPath(*dosya);
    if (f != d && icinde(d, f))
      l.emplace_back(o, f);
    else if (g != d && f != g && icinde(g, f))
      l.emplace_back(o, d + f.mid(g.size()));
  }
  return l;
}

// The fields that make the row name the file at its new place `yeni`: the cache path
// when that was the file, else all three path fields against the roots.
OgeSorgulari::OgeAlanlari _yeniYer(bool onbellekte, const QString &yeni, const QStringList &kokler) {
  OgeSorgulari::OgeAlanlari a;
  if (onbellekte) {
    a.yerelOnbellekYolu = yeni;
    return a;
  }
  const YolAlanlari y = yolAlanlari(yeni, kokler);
  a.klasorYolu = y.klasorYolu;
  a.goreliYol = y.goreliYol;
  a.dosyaAdi = y.dosyaAdi;
  return a;
}

OgeSorgulari::OgeAlanlari _yeniYer(const Oge &o, const QString &yeni, const QStringList &kokler) {
  return _yeniYer(!o.yerelOnbellekYolu.isEmpty(), yeni, kokler);
}

// Merging: every file below `s` (links as links, folders not entered through links)
// moved to the same relative place below `t`, never replacing; the (old, new) paths of
// those moved. Then the folders of `s` left empty go, deepest first, and `s` itself.
std::vector<std::pair<QString, QString>> _birlestir(const QString &s, const QString &t) {
  QStringList dosyalar, klasorlar;
  QDirIterator it(s, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString y = it.next();
    const QFileInfo f = it.fileInfo();
    if (f.isSymLink() || f.isFile())
      dosyalar << y;
    else if (f.isDir())
      klasorlar << y;
  }
  std::vector<std::pair<QString, QString>> tasinan;
  for (const QString &f : dosyalar) {
    const QString hedef = t + f.mid(s.size());
    const QString klasor = QFileInfo(hedef).path();
    const QString ad = QFileInfo(hedef).fileName();
    if (!QDir().mkpath(klasor)) {
      _yaz(u"birleştirmede hedef klasör oluşturulamadı, dosya kaldı: "_s + f);
      continue;
    }
    // A name taken between the search and the move takes the next free one.
    std::optional<QString> yeni;
    TasimaHatasi hata;
    for (int deneme = 0; deneme < 100 && !yeni; ++deneme) {
      const std::optional<QString> aday = cakismasizYol(klasor, ad);
      if (!aday) {
        hata = {EEXIST, u"boş ad yok: "_s + hedef};
        break;
      }
      yeni = yazmadanTasi(f, *aday, TasimaAdlandirma::tek, &hata);
      if (!yeni && hata.kod != EEXIST)
        break;
    }
    if (yeni)
      tasinan.emplace_back(f, *yeni);
    else
      _yaz(u"birleştirmede taşınamadı: "_s + f + u": "_s + hata.metin);
  }
  std::sort(klasorlar.begin(), klasorlar.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  klasorlar << s;
  for (const QString &k : klasorlar)
    ::rmdir(_yerel(k).constData()); // only an empty one goes
  return tasinan;
}

} // namespace

QCoro::Task<QStringList> DosyaIslemServisi::kokler(Veritabani &db) {
  auto okuma = db.klasorler().aktifKlasorler();
  const auto klasorler = co_await okuma;
  QStringList l;
  for (const auto &k : klasorler)
    l << QDir::cleanPath(k.yol);
  std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  co_return l;
}

struct DosyaIslemServisi::KlasorSatirlari {
  QStringList kokler;
  std::vector<std::pair<Oge, QString>> ogeler;
};

QCoro::Task<std::optional<DosyaIslemServisi::KlasorSatirlari>>
DosyaIslemServisi::klasorSatirlari(Veritabani &db, QString klasor, QString islem) {
  auto kokOkuma = kokler(db);
  KlasorSatirlari k;
  k.kokler = co_await kokOkuma;
  if (_kokTutar(k.kokler, klasor)) {
    _yaz(u"izlenen klasör (ya da izleneni tutan) "_s + islem + u": "_s + klasor);
    co_return std::nullopt;
  }
  auto okuma = db.ogeler().yerelOgeler();
  const std::vector<Oge> yereller = co_await okuma;
  k.ogeler = _icindekiOgeler(yereller, klasor);
  co_return k;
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
    if (!dosya || !QFileInfo(*dosya).isFile() || !_yerindeMi(o, *dosya))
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
  if (kopya) {
    // The copies are made on a worker, each under a name taken exclusively.
    QStringList dosyalar;
    for (const Oge &o : ogeler)
      if (const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o); dosya && o.cihazId.isEmpty())
        dosyalar << *dosya;
    auto is = isciyeVer([dosyalar, f] {
      int n = 0;
      for (const QString &d : dosyalar) {
        if (QFileInfo(d).path() == f)
          continue;
        if (klasoreKopyala(d, f))
          ++n;
        else
          qInfo().noquote() << u"DosyaIslem: kopyalanamadı (yok, bağlantı ya da 999'a kadar boş ad yok): "_s + d;
      }
      return n;
    });
    co_return co_await is;
  }
  for (const Oge &o : ogeler) {
    if (!o.cihazId.isEmpty())
      continue;
    const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
    if (!dosya || !QFileInfo(*dosya).isFile() || QFileInfo(*dosya).path() == f || !_yerindeMi(o, *dosya))
      continue;
    const std::optional<QString> hedef = bosHedef(f, QFileInfo(*dosya).fileName());
    if (!hedef) {
      qInfo().noquote() << u"DosyaIslem: 999'a kadar boş ad yok: "_s + QFileInfo(*dosya).fileName();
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
  if (std::any_of(kl.begin(), kl.end(), [&](const QString &k) { return icinde(d, k); }))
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

QCoro::Task<int> DosyaIslemServisi::ogeleriSil(std::vector<Oge> ogeler) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  auto is = isciyeVer([ogeler = std::move(ogeler), thumbKoku = _thumbKoku(), onbellek = _onbellekKoku()] {
    QStringList silinen;
    for (const Oge &o : ogeler) {
      if (const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o);
          dosya && !_kokundeSil(_dosyaKoku(o, onbellek), *dosya, o)) {
        _yaz(u"dosya silinemedi, öğe kalıyor: "_s + o.uuid + u": "_s + _hataMetni(errno));
        continue;
      }
      if (const std::optional<QString> thumb = _thumbDosyasi(o, thumbKoku);
          thumb && !_kokundeSil(thumbKoku, *thumb, o)) {
        _yaz(u"küçük resim silinemedi, öğe kalıyor: "_s + o.uuid + u": "_s + _hataMetni(errno));
        continue;
      }
      silinen << o.uuid;
    }
    return silinen;
  });
  const QStringList silinen = co_await is;
  if (silinen.isEmpty())
    co_return 0;
  try {
    auto isaret = db.ogeler().ogeleriSil(silinen);
    co_await isaret;
  } catch (const std::exception &e) {
    qWarning().noquote() << u"DosyaIslem: silinen öğelerin satırları yazılamadı: "_s + QString::fromUtf8(e.what());
    co_return 0;
  }
  co_return int(silinen.size());
}

QCoro::Task<std::optional<QString>> DosyaIslemServisi::klasorOlustur(QString ust, QString ad) {
  const std::optional<QString> n = yeniKlasorAdi(ad);
  if (!n) {
    _yaz(u"geçersiz klasör adı, oluşturulmadı"_s);
    co_return std::nullopt;
  }
  const QString p = QDir::cleanPath(ust);
  if (!QDir().mkpath(p)) {
    _yaz(u"üst klasör oluşturulamadı: "_s + p);
    co_return std::nullopt;
  }
  // mkdir never takes an existing name: one taken meanwhile moves on to the next number.
  for (int i = 0; i <= 999; ++i) {
    const QString aday = adayYol(p, *n, i);
    if (::mkdir(_yerel(aday).constData(), 0777) == 0)
      co_return aday;
    if (errno != EEXIST) {
      _yaz(u"klasör oluşturulamadı: "_s + aday + u": "_s + _hataMetni(errno));
      co_return std::nullopt;
    }
  }
  _yaz(u"999'a kadar boş klasör adı yok: "_s + *n);
  co_return std::nullopt;
}

QCoro::Task<bool> DosyaIslemServisi::klasoruTasi(QString klasor, QString yeniUst) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString d = QDir::cleanPath(klasor), q = QDir::cleanPath(yeniUst);
  struct stat st {};
  if (d.isEmpty() || q.isEmpty() || ::lstat(_yerel(d).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    _yaz(u"taşınacak klasör yok: "_s + d);
    co_return false;
  }
  const QString dGercek = gercekYol(d), qGercek = gercekYol(q);
  if (icinde(dGercek, qGercek) || qGercek == gercekYol(QFileInfo(d).path())) {
    _yaz(u"klasör kendi içine ya da bulunduğu yere taşınmaz: "_s + d);
    co_return false;
  }
  auto satirOkuma = klasorSatirlari(db, d, u"taşınmaz"_s);
  const std::optional<KlasorSatirlari> satirlar = co_await satirOkuma;
  if (!satirlar)
    co_return false;
  const QStringList &kl = satirlar->kokler;
  const std::vector<std::pair<Oge, QString>> &icindekiler = satirlar->ogeler;
  if (!QDir().mkpath(q)) {
    _yaz(u"hedef klasör oluşturulamadı: "_s + q);
    co_return false;
  }
  // A rename under the first free name; one taken meanwhile moves on to the next.
  const QString ad = QFileInfo(d).fileName();
  std::optional<QString> t;
  bool kopyaYolu = false;
  for (int n = 0; n <= 999 && !t && !kopyaYolu; ++n) {
    const QString aday = adayYol(q, ad, n);
    if (QFileInfo(aday).exists() || QFileInfo(aday).isSymLink())
      continue;
    TasimaHatasi hata;
    if (yazmadanTasi(d, aday, TasimaAdlandirma::tek, &hata))
      t = aday;
    else if (hata.kod == EXDEV)
      kopyaYolu = true;
    else if (hata.kod != EEXIST) {
      _yaz(u"klasör taşınamadı: "_s + hata.metin);
      co_return false;
    }
  }
  // Another file system: a copy into a new folder reserved under a free name.
  std::vector<Kopyalanan> kopyalananlar;
  if (kopyaYolu) {
    for (int n = 0; n <= 999 && !t; ++n) {
      const QString aday = adayYol(q, ad, n);
      if (::mkdir(_yerel(aday).constData(), 0700) == 0)
        t = aday;
      else if (errno != EEXIST) {
        _yaz(u"hedef klasör oluşturulamadı: "_s + aday + u": "_s + _hataMetni(errno));
        co_return false;
      }
    }
    if (t) {
      auto kopya = isciyeVer([d, hedef = *t] { return dizinKopyala(d, hedef); });
      std::optional<std::vector<Kopyalanan>> sonuc = co_await kopya;
      if (!sonuc)
        co_return false;
      kopyalananlar = std::move(*sonuc);
      if (::chmod(_yerel(*t).constData(), st.st_mode & 0777) != 0)
        _yaz(u"kopyanın izinleri verilemedi: "_s + *t);
      if (dosya_islem_test::kopyaSonrasi)
        dosya_islem_test::kopyaSonrasi(d);
    }
  }
  if (!t) {
    _yaz(u"999'a kadar boş ad yok: "_s + ad);
    co_return false;
  }
  std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>> guncellemeler;
  for (const auto &[o, eski] : icindekiler)
    guncellemeler.emplace_back(o.uuid, _yeniYer(o, *t + eski.mid(d.size()), kl));
  std::exception_ptr hata;
  try {
    auto yazma = db.ogeler().ogeleriGuncelle(std::move(guncellemeler));
    co_await yazma;
  } catch (...) {
    hata = std::current_exception();
  }
  if (hata) {
    // The rows name the old place still: the folder goes back there.
    if (kopyaYolu) {
      auto geri = isciyeVer([hedef = *t] { return agaciSil(hedef); });
      const bool kaldirildi = co_await geri;
      if (!kaldirildi)
        _yaz(u"satırlar yazılamadı, kopya kaldırılamadı: "_s + *t);
    } else if (!yazmadanTasi(*t, d, TasimaAdlandirma::tek)) {
      qWarning().noquote() << u"DosyaIslem: satırlar yazılamadı, klasör geri taşınamadı: "_s + *t;
    }
    std::rethrow_exception(hata);
  }
  if (kopyaYolu) {
    auto kaldirma = isciyeVer([kopyalananlar = std::move(kopyalananlar), d] {
      const int kalan = kopyalananlariKaldir(kopyalananlar);
      return ::rmdir(_yerel(d).constData()) == 0 ? kalan : kalan + 1;
    });
    const int kalan = co_await kaldirma;
    if (kalan > 0)
      _yaz(u"kopyalanan klasörde kalanlar var (sonradan gelen ya da silinemeyen): "_s + QString::number(kalan) +
           u" girdi, "_s + d);
  }
  co_return true;
}

QCoro::Task<bool> DosyaIslemServisi::klasoruSil(QString klasor) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString d = QDir::cleanPath(klasor);
  struct stat st {};
  const bool yok = ::lstat(_yerel(d).constData(), &st) != 0 && errno == ENOENT;
  if (d.isEmpty() || (!yok && !S_ISDIR(st.st_mode))) {
    _yaz(u"silinecek yol bir klasör değil: "_s + d);
    co_return false;
  }
  auto satirOkuma = klasorSatirlari(db, d, u"silinmez"_s);
  std::optional<KlasorSatirlari> satirlar = co_await satirOkuma;
  if (!satirlar)
    co_return false;
  // The files first; then the rows (and thumbnails) of those that went, so that a file
  // which stayed keeps its live row.
  auto silme = isciyeVer([d, yok, icindekiler = std::move(satirlar->ogeler), thumbKoku = _thumbKoku()] {
    const bool gitti = yok || agaciSil(d);
    QStringList silinen;
    for (const auto &[o, dosya] : icindekiler) {
      struct stat s {};
      if (::lstat(_yerel(dosya).constData(), &s) == 0 || errno != ENOENT)
        continue;
      if (const std::optional<QString> thumb = _thumbDosyasi(o, thumbKoku); thumb && !_kokundeSil(thumbKoku, *thumb, o))
        _yaz(u"küçük resim silinemedi: "_s + *thumb);
      silinen << o.uuid;
    }
    return std::make_pair(gitti, silinen);
  });
  const std::pair<bool, QStringList> sonuc = co_await silme;
  const auto &[gitti, silinen] = sonuc;
  if (!silinen.isEmpty()) {
    auto isaret = db.ogeler().ogeleriSil(silinen);
    co_await isaret;
  }
  if (!gitti)
    _yaz(u"klasör tamamen silinemedi: "_s + d);
  co_return gitti;
}

QCoro::Task<int> DosyaIslemServisi::klasorIceriginiTasi(QString kaynak, QString hedef) {
  // The service may be a temporary of the caller: nothing of it is used after a wait.
  Veritabani &db = db_;
  const QString s = QDir::cleanPath(kaynak), t = QDir::cleanPath(hedef);
  struct stat st {};
  if (s.isEmpty() || t.isEmpty() || ::lstat(_yerel(s).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    co_return 0;
  if (icinde(gercekYol(s), gercekYol(t))) {
    _yaz(u"klasör kendi içine birleştirilmez: "_s + s);
    co_return 0;
  }
  if (!QDir().mkpath(t))
    throw std::runtime_error("hedef klasör oluşturulamadı");
  auto kokOkuma = kokler(db);
  const QStringList kl = co_await kokOkuma;

  // The watched folder moves with its content; where the target has a row already, the
  // source's row is switched off instead (one row per path) and the target's is on.
  auto klasorOkuma = db.klasorler().tumKlasorler();
  const std::vector<Klasor> tum = co_await klasorOkuma;
  const auto hedefSatiri =
      std::find_if(tum.begin(), tum.end(), [&](const Klasor &k) { return QDir::cleanPath(k.yol) == t; });
  for (const Klasor &k : tum) {
    if (!k.aktif || QDir::cleanPath(k.yol) != s)
      continue;
    if (hedefSatiri == tum.end()) {
      auto yazma = db.klasorler().klasorYoluGuncelle(k.id, t);
      co_await yazma;
      continue;
    }
    auto kapat = KlasorlerCompanion::insert(k.yol);
    kapat.aktif = false;
    auto yazma = db.klasorler().klasorEkle(kapat);
    co_await yazma;
    if (!hedefSatiri->aktif) {
      auto ac = KlasorlerCompanion::insert(hedefSatiri->yol);
      ac.aktif = true;
      auto acma = db.klasorler().klasorEkle(ac);
      co_await acma;
    }
  }
  QStringList yeniKokler;
  for (const QString &k : kl) {
    const QString y = k == s ? t : k;
    if (!yeniKokler.contains(y))
      yeniKokler << y;
  }
  std::stable_sort(yeniKokler.begin(), yeniKokler.end(),
                   [](const QString &a, const QString &b) { return a.size() > b.size(); });

  auto ogeOkuma = db.ogeler().yerelOgeler();
  const std::vector<Oge> ogeler = co_await ogeOkuma;
  // What the worker needs of each row whose file lies here: its key, and whether that
  // file is a cached copy.
  QHash<QString, std::pair<QString, bool>> yoldanOge;
  for (const Oge &o : ogeler)
    if (const std::optional<QString> dosya = OgeSorgulari::yerelDosyaYolu(o))
      yoldanOge.insert(QDir::cleanPath(*dosya), {o.uuid, !o.yerelOnbellekYolu.isEmpty()});
  IletisimSorgulari::IletisimSorgusu tumKayitlar;
  tumKayitlar.grupDahil = true;
  auto kayitOkuma = db.iletisim().iletisimSorgu(tumKayitlar);
  const std::vector<IletisimKaydi> kayitlar = co_await kayitOkuma;
  QHash<QString, QStringList> tasinanKayitlar;
  for (const IletisimKaydi &k : kayitlar)
    if (!k.tasinanYol.isEmpty())
      tasinanKayitlar[QDir::cleanPath(k.tasinanYol)] << k.id;

  // The files move and their rows' new places are worked out on the worker: for a large
  // folder, either would hold the UI loop too long.
  using Guncellemeler = std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>>;
  auto birlesme = isciyeVer([s, t, yoldanOge = std::move(yoldanOge), yeniKokler] {
    std::pair<std::vector<std::pair<QString, QString>>, Guncellemeler> r;
    r.first = _birlestir(s, t);
    for (const auto &[eski, yeni] : r.first)
      if (const auto o = yoldanOge.constFind(eski); o != yoldanOge.cend())
        r.second.emplace_back(o->first, _yeniYer(o->second, yeni, yeniKokler));
    return r;
  });
  auto birlesim = co_await birlesme;
  const std::vector<std::pair<QString, QString>> &tasinan = birlesim.first;
  const Guncellemeler &guncellemeler = birlesim.second;

  // The rows follow the files; a row that can't be written is left (the next scan finds
  // the file).
  bool tekTek = false;
  try {
    auto yazma = db.ogeler().ogeleriGuncelle(guncellemeler);
    co_await yazma;
  } catch (const std::exception &e) {
    _yaz(u"birleştirilen öğelerin satırları birlikte yazılamadı, tek tek yazılıyor: "_s + QString::fromUtf8(e.what()));
    tekTek = true;
  }
  for (std::size_t i = 0; tekTek && i < guncellemeler.size(); ++i) {
    try {
      auto tek = db.ogeler().ogeGuncelle(guncellemeler[i].first, guncellemeler[i].second);
      co_await tek;
    } catch (const std::exception &e) {
      _yaz(u"satır yazılamadı: "_s + guncellemeler[i].first + u": "_s + QString::fromUtf8(e.what()));
    }
  }
  for (const auto &[eski, yeni] : tasinan) {
    const QStringList idler = tasinanKayitlar.value(eski);
    if (idler.isEmpty())
      continue;
    IletisimKayitlariCompanion c;
    c.tasinanYol = yeni;
    try {
      auto yazma = db.iletisim().iletisimGuncelle(idler, c);
      co_await yazma;
    } catch (const std::exception &e) {
      _yaz(u"iletişim kaydının taşınan yolu yazılamadı: "_s + QString::fromUtf8(e.what()));
    }
  }
  co_return int(tasinan.size());
}

} // namespace kavilo
