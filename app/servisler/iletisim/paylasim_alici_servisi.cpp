#include "servisler/iletisim/paylasim_alici_servisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/dosya_turleri.h"
#include "servisler/baglantilar/baglanti_servisi.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kavilo {

namespace {

void _paylasimYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("PaylasimAlici: ") + metin; }

const std::array<QLatin1StringView, 3> kWebSayfalari{QLatin1StringView(".html"), QLatin1StringView(".htm"),
                                                     QLatin1StringView(".xhtml")};
const std::array<QLatin1StringView, 14> kArsivler{
    QLatin1StringView(".zip"), QLatin1StringView(".rar"), QLatin1StringView(".7z"),   QLatin1StringView(".tar"),
    QLatin1StringView(".gz"),  QLatin1StringView(".tgz"), QLatin1StringView(".bz2"),  QLatin1StringView(".tbz2"),
    QLatin1StringView(".xz"),  QLatin1StringView(".txz"), QLatin1StringView(".jar"),  QLatin1StringView(".iso"),
    QLatin1StringView(".cab"), QLatin1StringView(".zst")};

template <std::size_t N>
bool _kumedeMi(const std::array<QLatin1StringView, N> &kume, const QString &u) {
  for (QLatin1StringView k : kume)
    if (u == k)
      return true;
  return false;
}

// The resolved path of a regular file, or none.
std::optional<QString> _tumuyleCoz(const QByteArray &yerel, qint64 *boyut) {
  char cozulen[PATH_MAX];
  if (!::realpath(yerel.constData(), cozulen))
    return std::nullopt;
  struct stat st {};
  if (::stat(cozulen, &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  *boyut = static_cast<qint64>(st.st_size);
  return QFile::decodeName(cozulen);
}

// The folders of one batch: resolved once each, and held open (up to kAcikSiniri) so that
// a file in them is read with one lookup; closed when the batch's check ends.
struct DenetimKlasorleri {
  static constexpr int kAcikSiniri = 256;
  struct Klasor {
    QByteArray yol; // resolved; empty when it failed
    int fd = -1;
    bool kendisi = false; // resolved to the very bytes it was named with
  };
  QHash<QByteArray, Klasor> klasorler;
  int acik = 0;
  // The folder asked last: the paths of a batch come mostly folder by folder.
  QByteArray sonUst;
  Klasor son;
  DenetimKlasorleri() = default;
  DenetimKlasorleri(const DenetimKlasorleri &) = delete;
  DenetimKlasorleri &operator=(const DenetimKlasorleri &) = delete;
  ~DenetimKlasorleri() {
    for (const Klasor &k : std::as_const(klasorler))
      if (k.fd >= 0)
        ::close(k.fd);
  }
  const Klasor &bul(QByteArrayView ust) {
    if (!sonUst.isNull() && ust == sonUst)
      return son;
    sonUst = ust.toByteArray();
    auto it = klasorler.constFind(sonUst);
    if (it != klasorler.cend()) {
      son = *it;
      return son;
    }
    Klasor k;
    char cozulen[PATH_MAX];
    if (::realpath(sonUst.constData(), cozulen)) {
      k.yol = QByteArray(cozulen);
      k.kendisi = k.yol == sonUst;
      if (acik < kAcikSiniri) {
        k.fd = ::open(cozulen, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (k.fd >= 0)
          ++acik;
      }
    }
    son = *klasorler.insert(sonUst, k);
    return son;
  }
};

// The path with its links resolved when it names a regular file. The folder part is
// resolved once per folder of a batch; a last component that is a link, "." or ".."
// takes the whole walk. A file in a folder that resolved to itself keeps the text it
// came as (the same as decoding its bytes again: the file system's names are UTF-8 here
// and the text is valid UTF-16).
std::optional<QString> _duzenliDosya(const QString &yol, qint64 *boyut, DenetimKlasorleri &klasorler) {
  const QByteArray yerel = QFile::encodeName(yol);
  const qsizetype b = yerel.lastIndexOf('/');
  // The name is the end of `yerel`, so its data ends with a NUL.
  const QByteArrayView ad = QByteArrayView(yerel).sliced(b + 1);
  if (b < 0 || ad.isEmpty() || ad == ".." || ad == ".")
    return _tumuyleCoz(yerel, boyut);
  const DenetimKlasorleri::Klasor &k = klasorler.bul(b == 0 ? QByteArrayView("/") : QByteArrayView(yerel).first(b));
  if (k.yol.isEmpty())
    return std::nullopt;
  const auto aday = [&] {
    QByteArray a = k.yol == "/" ? QByteArray() : k.yol;
    a += '/';
    a += ad;
    return a;
  };
  struct stat st {};
  const int r = k.fd >= 0 ? ::fstatat(k.fd, ad.data(), &st, AT_SYMLINK_NOFOLLOW) : ::lstat(aday().constData(), &st);
  if (r != 0)
    return std::nullopt;
  if (S_ISLNK(st.st_mode))
    return _tumuyleCoz(aday(), boyut);
  if (!S_ISREG(st.st_mode))
    return std::nullopt;
  *boyut = static_cast<qint64>(st.st_size);
  if (k.kendisi && yol.isValidUtf16())
    return yol;
  return QFile::decodeName(aday());
}

qsizetype _adBasi(const QString &yol) { return std::max(yol.lastIndexOf(u'/'), yol.lastIndexOf(u'\\')) + 1; }

// The lower-case extension of a name with its dot ("" when none or only a leading one).
QString _adUzantisi(const QString &ad) {
  const qsizetype i = ad.lastIndexOf(u'.');
  if (i <= 0)
    return {};
  return ad.mid(i).toLower();
}

// BaglantiServisi::listeDosyasiMi from the parts already made: a path ends as its name
// does (the rule's endings hold no separator), so the extension tells, save where the
// rule looks further (".m3u8", and a name that is only a leading dot and an ending).
bool _listeMi(const QString &yol, const QString &ad, const QString &uzanti) {
  if (uzanti == u".m3u" || uzanti == u".pls" || uzanti == u".xspf")
    return true;
  if (uzanti == u".m3u8" || (uzanti.isEmpty() && ad.startsWith(u'.')))
    return BaglantiServisi::listeDosyasiMi(yol);
  return false;
}

} // namespace

namespace paylasim_bicim {

QString ad(const QString &yol) {
  const qsizetype i = _adBasi(yol);
  return i == 0 ? yol : yol.mid(i);
}

QString uzanti(const QString &yol) { return _adUzantisi(ad(yol)); }

std::optional<QString> turBul(const QString &yol) {
  if (BaglantiServisi::listeDosyasiMi(yol))
    return QStringLiteral("liste");
  return DosyaTurleri::turBul(yol);
}

PaylasilanOge dosyaOgesi(const QString &yol, qint64 boyut) {
  // turBul's answer from the name and extension made once (a batch makes thousands).
  PaylasilanOge o{yol, ad(yol), {}, boyut, std::nullopt};
  o.uzanti = _adUzantisi(o.ad);
  o.tur = _listeMi(yol, o.ad, o.uzanti) ? std::optional<QString>(QStringLiteral("liste"))
                                        : DosyaTurleri::turBul(o.ad); // it reads the last segment only
  return o;
}

PaylasilanOge adresOgesi(const QString &adres) {
  return PaylasilanOge{adres, adres, {}, 0, QStringLiteral("baglanti")};
}

std::vector<PaylasilanOge> yollariDenetle(const QStringList &yollar, int *atilan) {
  std::vector<PaylasilanOge> sonuc;
  sonuc.reserve(yollar.size());
  // The texts seen and the resolved paths kept, in one set: a text that is an earlier
  // item's resolved path resolves to it again, so it is a repeat either way.
  QSet<QString> gorulen;
  gorulen.reserve(yollar.size());
  DenetimKlasorleri klasorler;
  int atilanSayi = 0;
  const auto yeniMi = [&](const QString &y) {
    const qsizetype n = gorulen.size();
    gorulen.insert(y);
    return gorulen.size() != n;
  };
  for (const QString &y : yollar) {
    if (!yeniMi(y))
      continue;
    if (y.isEmpty() || !(y.startsWith(u'/') || QDir::isAbsolutePath(y)) || y.contains(QChar(0))) {
      ++atilanSayi;
      continue;
    }
    qint64 boyut = 0;
    const std::optional<QString> c = _duzenliDosya(y, &boyut, klasorler);
    if (!c) {
      ++atilanSayi;
      continue;
    }
    if (*c != y && !yeniMi(*c))
      continue;
    sonuc.push_back(dosyaOgesi(*c, boyut));
  }
  if (atilan)
    *atilan = atilanSayi;
  return sonuc;
}

bool webAdresiMi(const QString &metin) {
  if (metin.isEmpty() || metin.size() > 2048)
    return false;
  const QUrl u(metin, QUrl::StrictMode);
  if (!u.isValid())
    return false;
  const QString sema = u.scheme().toLower();
  return (sema == u"http" || sema == u"https") && !u.host().isEmpty();
}

GelenIcerik urlleriAyir(const QList<QUrl> &urller) {
  GelenIcerik g;
  for (const QUrl &u : urller) {
    if (!u.isValid())
      continue;
    const QString sema = u.scheme().toLower();
    if (sema == u"file") {
      const QString host = u.host().toLower();
      if (!host.isEmpty() && host != u"localhost")
        continue;
      const QString yol = u.path(QUrl::FullyDecoded);
      if (!yol.isEmpty() && QDir::isAbsolutePath(yol))
        g.dosyalar << yol;
    } else if (sema == u"http" || sema == u"https") {
      const QString metin = u.toString(QUrl::FullyEncoded);
      if (webAdresiMi(metin))
        g.adresler << metin;
    }
  }
  return g;
}

GelenIcerik uriListesiCoz(const QByteArray &metin) {
  QList<QUrl> urller;
  for (const QByteArray &satir : metin.split('\n')) {
    const QByteArray s = satir.trimmed();
    if (s.isEmpty() || s.startsWith('#'))
      continue;
    urller << QUrl::fromEncoded(s, QUrl::StrictMode);
  }
  return urlleriAyir(urller);
}

GelenIcerik gnomeKopyalananCoz(const QByteArray &metin) {
  QList<QByteArray> satirlar = metin.split('\n');
  if (!satirlar.isEmpty()) {
    const QByteArray ilk = satirlar.first().trimmed();
    if (ilk == "copy" || ilk == "cut")
      satirlar.removeFirst();
  }
  return uriListesiCoz(satirlar.join('\n'));
}

GelenIcerik duzMetinCoz(const QString &metin) {
  GelenIcerik g;
  const QString t = metin.trimmed();
  if (webAdresiMi(t))
    g.adresler << QUrl(t, QUrl::StrictMode).toString(QUrl::FullyEncoded);
  return g;
}

bool webSayfasiMi(const PaylasilanOge &oge) { return _kumedeMi(kWebSayfalari, oge.uzanti); }

bool arsivMi(const QString &yol) { return _kumedeMi(kArsivler, uzanti(yol)); }

YonlendirmePlani planla(const std::vector<PaylasilanOge> &ogeler) {
  YonlendirmePlani p;
  for (const PaylasilanOge &o : ogeler) {
    if (o.tur == u"baglanti")
      p.adresler << o.yol;
    else if (o.tur == u"liste")
      p.listeler.push_back(o);
    else if (webSayfasiMi(o))
      p.webSayfalari.push_back(o);
    else if (!o.tur && !arsivMi(o.yol))
      p.taninmayanlar.push_back(o);
    else
      p.dosyalar.push_back(o);
  }
  return p;
}

} // namespace paylasim_bicim

PaylasimAliciServisi &PaylasimAliciServisi::instance() {
  static PaylasimAliciServisi *s = new PaylasimAliciServisi();
  return *s;
}

PaylasimAliciServisi::PaylasimAliciServisi() = default;
PaylasimAliciServisi::~PaylasimAliciServisi() = default;

void PaylasimAliciServisi::dosyalariEkle(const QStringList &yollar, bool kisiyeGonder) {
  bekleyenYollar_ << yollar;
  bekleyenKisiye_ = bekleyenKisiye_ || kisiyeGonder;
  bekle();
}

void PaylasimAliciServisi::adresleriEkle(const QStringList &adresler) {
  int atilan = 0;
  for (const QString &a : adresler) {
    if (paylasim_bicim::webAdresiMi(a))
      bekleyenAdresler_ << a;
    else
      ++atilan;
  }
  if (atilan > 0)
    _paylasimYaz(QStringLiteral("%1 adres bırakıldı (http ya da https değil).").arg(atilan));
  bekle();
}

void PaylasimAliciServisi::baslat() {
  QStringList yollar = std::exchange(baslangicDosyalari, {});
  const bool kisiye = std::exchange(baslangicKisiye, false);
  if (!yollar.isEmpty())
    dosyalariEkle(yollar, kisiye);
}

void PaylasimAliciServisi::bekle() {
  if (bekleyenYollar_.isEmpty() && bekleyenAdresler_.isEmpty())
    return;
  // A fresh timer each time: the clock in force may have changed (tests).
  zamanlayici_ = saat().zamanlayiciYap();
  zamanlayici_->baslat(kBeklemeMs, false, [this] { suresiDoldu(); });
}

bool PaylasimAliciServisi::bekleyenVar() const {
  return denetimSuruyor_ || !bekleyenYollar_.isEmpty() || !bekleyenAdresler_.isEmpty();
}

void PaylasimAliciServisi::suresiDoldu() {
  if (denetimSuruyor_) {
    // One check at a time: the paths wait and go when it ends.
    tekrarGerek_ = true;
    return;
  }
  QStringList yollar = std::exchange(bekleyenYollar_, {});
  QStringList adresler = std::exchange(bekleyenAdresler_, {});
  const bool kisiye = std::exchange(bekleyenKisiye_, false);
  if (yollar.isEmpty() && adresler.isEmpty())
    return;
  denetimSuruyor_ = true;
  arkaPlandaBaslat(denetleVeYayinla(std::move(yollar), std::move(adresler), kisiye, kusak_),
                   QStringLiteral("PaylasimAlici"));
}

QCoro::Task<void> PaylasimAliciServisi::denetleVeYayinla(QStringList yollar, QStringList adresler, bool kisiye,
                                                         quint64 kusak) {
  std::vector<PaylasilanOge> ogeler;
  int atilan = 0;
  if (!yollar.isEmpty()) {
    struct Sonuc {
      std::vector<PaylasilanOge> ogeler;
      int atilan = 0;
    };
    auto is = isciyeVer([yollar = std::move(yollar)] {
      Sonuc s;
      s.ogeler = paylasim_bicim::yollariDenetle(yollar, &s.atilan);
      return s;
    });
    Sonuc s = co_await is;
    ogeler = std::move(s.ogeler);
    atilan = s.atilan;
  }
  if (kusak != kusak_) // reset meanwhile
    co_return;
  denetimSuruyor_ = false;
  if (atilan > 0)
    _paylasimYaz(QStringLiteral("%1 yol bırakıldı (mutlak bir yol değil ya da düzenli bir dosya değil).").arg(atilan));
  QSet<QString> gorulenAdres;
  for (const QString &a : adresler)
    if (!gorulenAdres.contains(a)) {
      gorulenAdres.insert(a);
      ogeler.push_back(paylasim_bicim::adresOgesi(a));
    }
  if (!ogeler.empty())
    kuyrugaEkle(std::move(ogeler), kisiye);
  if (std::exchange(tekrarGerek_, false))
    suresiDoldu();
}

void PaylasimAliciServisi::kuyrugaEkle(std::vector<PaylasilanOge> ogeler, bool kisiye) {
  PaylasimPartisi p;
  p.no = ++sonNo_;
  p.ogeler = std::move(ogeler);
  p.kisiyeGonder = kisiye;
  _paylasimYaz(QStringLiteral("%1 öğe geldi (kişiye=%2).").arg(p.ogeler.size()).arg(kisiye ? QStringLiteral("true") : QStringLiteral("false")));
  kuyruk_.push_back(std::move(p));
  if (kuyruk_.size() == 1)
    degisti_.yayinla(0);
}

std::optional<PaylasimPartisi> PaylasimAliciServisi::siradaki() const {
  if (kuyruk_.empty())
    return std::nullopt;
  return kuyruk_.front();
}

Abonelik PaylasimAliciServisi::dinle(QObject *baglam, std::function<void()> f) const {
  return degisti_.dinle(baglam, [f = std::move(f)](const int &) { f(); });
}

void PaylasimAliciServisi::temizle(quint64 no) {
  for (auto it = kuyruk_.begin(); it != kuyruk_.end(); ++it) {
    if (it->no != no)
      continue;
    const bool bas = it == kuyruk_.begin();
    kuyruk_.erase(it);
    if (bas)
      degisti_.yayinla(0);
    return;
  }
}

void PaylasimAliciServisi::sifirla() {
  bekleyenYollar_.clear();
  bekleyenAdresler_.clear();
  bekleyenKisiye_ = false;
  zamanlayici_.reset();
  denetimSuruyor_ = false;
  tekrarGerek_ = false;
  ++kusak_;
  kuyruk_.clear();
}

} // namespace kavilo
