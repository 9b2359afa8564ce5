#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "cekirdek/bayt_kumesi.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/kucuk_resim_uretici.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/cihaz_yedek_sirasi.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/senkron/yedek_uzlastirma_kurallari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

namespace yk = yedek_kural;

// Copies in one folder from which on the folder is listed once instead of asked name by
// name.
constexpr qsizetype kListelemeEsigi = 64;

QString _ad(const Cihaz &c) { return cihazGorunenAd(c); }

bool _uygunMu(const Cihaz &c) { return !c.eslesmeKoptu && !c.guvenToken.isEmpty() && c.katman != 2; }

QString _hataMetni(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The key a deletion is announced with: an own item's own key, a backup copy's source
// key; empty when that is not an item key.
QString _duyuruAnahtari(const Oge &o) {
  const QString k = o.yedekleyenCihazId.isEmpty() ? o.uuid : o.kaynakUuid;
  return lan_senkron::ogeAnahtariMi(k) ? k : QString();
}

using Kopyalar = OgeSorgulari::YedekKopyalari;

// An item key (32 lower-case hex digits) as its 128 bits: cheaper to hash and compare
// than its text.
struct AnahtarBitleri {
  quint64 ust = 0, alt = 0;
  bool operator==(const AnahtarBitleri &) const = default;
};
struct AnahtarBitleriOzeti {
  std::size_t operator()(const AnahtarBitleri &a) const noexcept {
    return std::size_t(a.ust ^ (a.alt * 0x9E3779B97F4A7C15ULL));
  }
};
using AnahtarKumesi = std::unordered_set<AnahtarBitleri, AnahtarBitleriOzeti>;

// Each key's number, for many keys at once: one open-addressing table, no allocation
// per key. Room for `n` keys is made once.
class AnahtarYerleri {
public:
  void ayir(std::size_t n) {
    bit_ = 4;
    while ((std::size_t(1) << bit_) < 2 * n)
      ++bit_;
    yuvalar_.assign(std::size_t(1) << bit_, Yuva{});
  }
  // The number of `a`: the one it already has, or `yeni` (then true).
  std::pair<std::size_t, bool> ekle(const AnahtarBitleri &a, std::size_t yeni) {
    for (std::size_t y = yuva(a);; y = (y + 1) & maske()) {
      Yuva &u = yuvalar_[y];
      if (u.yer == kBos) {
        u = Yuva{a, yeni};
        ++boyut_;
        return {yeni, true};
      }
      if (u.anahtar == a)
        return {u.yer, false};
    }
  }
  bool icerir(const AnahtarBitleri &a) const {
    if (yuvalar_.empty())
      return false;
    for (std::size_t y = yuva(a);; y = (y + 1) & maske()) {
      const Yuva &u = yuvalar_[y];
      if (u.yer == kBos)
        return false;
      if (u.anahtar == a)
        return true;
    }
  }
  std::size_t boyut() const { return boyut_; }

private:
  static constexpr std::size_t kBos = ~std::size_t(0);
  struct Yuva {
    AnahtarBitleri anahtar;
    std::size_t yer = kBos;
  };
  std::size_t maske() const { return yuvalar_.size() - 1; }
  std::size_t yuva(const AnahtarBitleri &a) const {
    return std::size_t(((a.ust * 0x9E3779B97F4A7C15ULL) ^ a.alt) * 0x9E3779B97F4A7C15ULL >> (64 - bit_));
  }
  std::vector<Yuva> yuvalar_;
  std::size_t boyut_ = 0;
  int bit_ = 4;
};

// The bits of an item key given by its 32 code units, or none when it is not one.
template <typename Birim>
std::optional<AnahtarBitleri> _anahtarBitleri(qsizetype n, Birim birim) {
  if (n != 32)
    return std::nullopt;
  AnahtarBitleri a;
  for (qsizetype i = 0; i < 32; ++i) {
    const char16_t c = birim(i);
    quint64 d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else
      return std::nullopt;
    quint64 &yarim = i < 16 ? a.ust : a.alt;
    yarim = (yarim << 4) | d;
  }
  return a;
}
std::optional<AnahtarBitleri> _anahtarBitleri(const QString &k) {
  return _anahtarBitleri(k.size(), [&k](qsizetype i) { return k[i].unicode(); });
}
std::optional<AnahtarBitleri> _anahtarBitleri(QByteArrayView utf8) {
  return _anahtarBitleri(utf8.size(), [utf8](qsizetype i) { return char16_t(uchar(utf8[i])); });
}

// One copy as the check sees it: its row in the packed read, its source key.
struct Kopya {
  std::size_t satir = 0;
  AnahtarBitleri anahtar;
  bool dosyaVar = false;
};

// The copies of the check in order: one per source key (a later copy of a key replaces
// the earlier one), keys that are not item keys left out; and the question that asks
// for those keys in that order.
struct KopyaTablosu {
  std::shared_ptr<const Kopyalar> okunan;
  // Each asked key's place in `kopyalar`.
  AnahtarYerleri yer;
  std::vector<Kopya> kopyalar;
  QByteArray soru; // "oge_var_mi"

  const Kopyalar::Satir &satir(const Kopya &k) const { return okunan->satirlar[k.satir]; }
  QString metin(Kopyalar::Metin m) const { return okunan->metin(m); }
  bool soruldu(const QString &k) const {
    const std::optional<AnahtarBitleri> a = _anahtarBitleri(k);
    return a && yer.icerir(*a);
  }
  // The asked keys as texts (for a road that takes them so).
  QStringList anahtarlar() const {
    QStringList l;
    l.reserve(qsizetype(kopyalar.size()));
    for (const Kopya &k : kopyalar)
      l << metin(satir(k).kaynakUuid);
    return l;
  }
};

// A name's stored UTF-8 is what the file system is asked for when it is ASCII; any
// other goes through its decoded text (what a QString of it would give).
bool _asciiMi(QByteArrayView utf8) {
  for (const char c : utf8)
    if (uchar(c) >= 0x80)
      return false;
  return true;
}

// A relative part that OgeSorgulari::yerelDosyaYolu takes: not empty, not absolute,
// no ".." segment (either separator). Its UTF-8 answers as its text would.
bool _goreliGecerli(QByteArrayView g) {
  if (g.isEmpty() || g[0] == '/' || g[0] == '\\')
    return false;
  qsizetype bas = 0;
  for (qsizetype i = 0; i <= g.size(); ++i)
    if (i == g.size() || g[i] == '/' || g[i] == '\\') {
      if (i - bas == 2 && g[bas] == '.' && g[bas + 1] == '.')
        return false;
      bas = i + 1;
    }
  return true;
}

// A folder listed once: the names of its plain files (links followed).
class KlasorListesi {
public:
  explicit KlasorListesi(const QString &klasor)
      : fd_(::open(QFile::encodeName(QDir::cleanPath(klasor)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~KlasorListesi() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  KlasorListesi(const KlasorListesi &) = delete;
  KlasorListesi &operator=(const KlasorListesi &) = delete;

  // Is `goreli` (UTF-8, checked by _goreliGecerli) a plain file in the folder.
  bool dosyaMi(QByteArrayView goreli) {
    if (fd_ < 0)
      return false;
    QByteArray ad;
    const bool ascii = _asciiMi(goreli);
    if (!ascii)
      ad = QFile::encodeName(QString::fromUtf8(goreli));
    if (!goreli.contains('/')) {
      if (!listelendi_)
        listele();
      if (adlar_.icerir(ascii ? goreli : QByteArrayView(ad)))
        return true;
    }
    if (ascii)
      ad = goreli.toByteArray();
    // Below the folder, or a name the listing may have spelt otherwise: ask the kernel.
    struct stat d {};
    return ::fstatat(fd_, ad.constData(), &d, 0) == 0 && S_ISREG(d.st_mode);
  }

private:
  void listele() {
    listelendi_ = true;
    const int kopya = ::dup(fd_);
    DIR *dizin = kopya >= 0 ? ::fdopendir(kopya) : nullptr;
    if (!dizin) {
      if (kopya >= 0)
        ::close(kopya);
      return;
    }
    while (const dirent *g = ::readdir(dizin)) {
      bool duz = g->d_type == DT_REG;
      if (g->d_type == DT_LNK || g->d_type == DT_UNKNOWN) {
        struct stat d {};
        duz = ::fstatat(fd_, g->d_name, &d, 0) == 0 && S_ISREG(d.st_mode);
      }
      if (duz)
        adlar_.ekle(QByteArrayView(g->d_name, qsizetype(std::strlen(g->d_name))));
    }
    ::closedir(dizin);
    adlar_.hazirla();
  }

  int fd_;
  bool listelendi_ = false;
  BaytKumesi adlar_; // the names' bytes
};

// Builds the table and its question from the rows read: one copy per source key, in
// order. Worker pool.
KopyaTablosu _kopyaTablosu(std::shared_ptr<const Kopyalar> okunan) {
  KopyaTablosu t;
  const std::vector<Kopyalar::Satir> &satirlar = okunan->satirlar;
  auto &yer = t.yer;
  yer.ayir(satirlar.size());
  t.kopyalar.reserve(satirlar.size());
  std::vector<QByteArrayView> anahtarlar;
  anahtarlar.reserve(satirlar.size());
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    const QByteArrayView k = okunan->gorunum(satirlar[i].kaynakUuid);
    const std::optional<AnahtarBitleri> a = _anahtarBitleri(k);
    if (!a)
      continue;
    const auto [yeri, yeni] = yer.ekle(*a, t.kopyalar.size());
    if (!yeni) {
      t.kopyalar[yeri].satir = i;
      continue;
    }
    anahtarlar.push_back(k);
    t.kopyalar.push_back(Kopya{i, *a, false});
  }
  if (!anahtarlar.empty())
    t.soru = lan_senkron::ogeVarMi(anahtarlar);
  t.okunan = std::move(okunan);
  return t;
}

// Finds which rows' files exist (the file OgeSorgulari::yerelDosyaYolu names, a plain
// file after links), by row; rows whose source key is not an item key are not looked
// at. A folder with many rows is listed once rather than asked name by name. Worker
// pool.
std::vector<char> _dosyalariDenetle(const Kopyalar &okunan) {
  const std::vector<Kopyalar::Satir> &satirlar = okunan.satirlar;
  std::vector<char> var(satirlar.size(), 0);
  const auto bakilir = [&](const Kopyalar::Satir &k) {
    return _anahtarBitleri(okunan.gorunum(k.kaynakUuid)).has_value();
  };
  // Rows of one folder mostly come one after another (the read keeps a repeated
  // folder once): a run is counted, and its folder's listing looked up, once.
  QHash<QByteArrayView, qsizetype> klasordeki;
  {
    QByteArrayView onceki;
    qsizetype n = 0;
    for (const Kopyalar::Satir &k : satirlar) {
      if (!bakilir(k))
        continue;
      const QByteArrayView kl = okunan.gorunum(k.klasorYolu);
      if (n > 0 && kl == onceki) {
        ++n;
        continue;
      }
      if (n > 0)
        klasordeki[onceki] += n;
      onceki = kl;
      n = 1;
    }
    if (n > 0)
      klasordeki[onceki] += n;
  }
  QHash<QByteArrayView, std::shared_ptr<KlasorListesi>> listeler;
  QByteArrayView sonBayt;
  QString sonKlasor;
  bool sonMutlak = false;
  qsizetype sonSayi = 0;
  KlasorListesi *sonListe = nullptr;
  bool sonVar = false;
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    const Kopyalar::Satir &k = satirlar[i];
    if (!bakilir(k))
      continue;
    const QByteArrayView klasorBayt = okunan.gorunum(k.klasorYolu);
    if (!sonVar || klasorBayt != sonBayt) {
      sonVar = true;
      sonBayt = klasorBayt;
      sonKlasor = okunan.metin(k.klasorYolu);
      sonMutlak = QDir::isAbsolutePath(sonKlasor);
      sonSayi = klasordeki.value(sonBayt);
      sonListe = nullptr;
    }
    if (k.yerelOnbellekYolu.uzunluk > 0 || !k.yerel || !sonMutlak) {
      Oge o;
      o.cihazId = k.yerel ? QString() : QStringLiteral("-");
      o.klasorYolu = sonKlasor;
      o.goreliYol = okunan.metin(k.ikinciYol);
      o.yerelOnbellekYolu = okunan.metin(k.yerelOnbellekYolu);
      const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o);
      var[i] = yol && QFileInfo(*yol).isFile();
      continue;
    }
    const QByteArrayView ikinci = okunan.gorunum(k.ikinciYol);
    if (!_goreliGecerli(ikinci))
      continue;
    if (sonSayi < kListelemeEsigi) {
      struct stat d {};
      const QByteArray yol = QFile::encodeName(QDir::cleanPath(sonKlasor + u'/' + okunan.metin(k.ikinciYol)));
      var[i] = ::stat(yol.constData(), &d) == 0 && S_ISREG(d.st_mode);
      continue;
    }
    if (!sonListe) {
      std::shared_ptr<KlasorListesi> &l = listeler[sonBayt];
      if (!l)
        l = std::make_shared<KlasorListesi>(sonKlasor);
      sonListe = l.get();
    }
    var[i] = sonListe->dosyaMi(ikinci);
  }
  return var;
}

// Resolves links of the folder part: the path as it really is, or empty when its
// folder does not exist.
QString _gercekYol(const QString &yol) {
  const QFileInfo f(yol);
  const QString klasor = QFileInfo(f.path()).canonicalFilePath();
  return klasor.isEmpty() ? QString() : klasor + u'/' + f.fileName();
}

// Removes the files of `yollar` whose real path still lies inside the real folder of
// `kok` (the pairing root or the thumbnail folder it was chosen under). Worker pool.
void _dosyalariKaldir(const QList<std::pair<QString, QString>> &yollar) {
  QHash<QString, QString> gercekKokler;
  for (const auto &[kok, yol] : yollar) {
    if (!gercekKokler.contains(kok))
      gercekKokler.insert(kok, QFileInfo(kok).canonicalFilePath());
    const QString gercekKok = gercekKokler.value(kok);
    const QString gercek = _gercekYol(yol);
    if (gercekKok.isEmpty() || gercek.isEmpty() || !yk::kokIcindeMi(gercekKok, gercek))
      continue;
    const QFileInfo f(yol);
    if (f.exists() || f.isSymLink())
      QFile::remove(yol);
  }
}

} // namespace

struct YedekUzlastirmaServisi::Ic : std::enable_shared_from_this<Ic> {
  Veritabani &db;
  YedekUzlastirmaBaglantilari b;
  QHash<QString, qint64> sonBaslangic;
  QSet<QString> calisanlar;
  int bildirimler = 0; // delete notices running
  // Waiting in bitisiBekle: finished once nothing runs.
  std::vector<std::shared_ptr<QPromise<void>>> bekleyenler;

  void bittiyseHaberVer() {
    if (!calisanlar.isEmpty() || bildirimler > 0)
      return;
    const std::vector<std::shared_ptr<QPromise<void>>> l = std::exchange(bekleyenler, {});
    for (const std::shared_ptr<QPromise<void>> &p : l)
      p->finish();
  }

  Ic(Veritabani &d, YedekUzlastirmaBaglantilari bb) : db(d), b(std::move(bb)) {}

  AyarlarServisi *ayarlarServisi() const { return b.ayarlar ? b.ayarlar : ayarlar; }

  QString eslesmeKoku() const {
    AyarlarServisi *a = ayarlarServisi();
    if (!a) {
      birKezYaz(QStringLiteral("YedekUzlastirma: ayarlar yok, eşleşme klasörü okunamıyor"));
      return {};
    }
    return yk::kanonikYol(a->eslesmeKlasoru().value_or(QString()));
  }

  LanSenkronIstemcisi istemci() {
    LanSenkronIstemcisi i(db);
    i.medyaPortuAyarla(b.medyaPortu);
    return i;
  }

  static void internetYok(const QString &ne) { birKezYaz(u"YedekUzlastirma: internet yolu bu sürümde yok, "_s + ne); }

  // ---- folder tests

  // The first setting of the device for the first active folder holding `klasorYolu`.
  struct KlasorOkuma {
    std::vector<Klasor> klasorler;
    QHash<qint64, std::optional<SenkronAyari>> ayarlar;
  };

  QCoro::Task<std::optional<SenkronAyari>> klasorAyari(KlasorOkuma &k, QString cihazId, QString klasorYolu) {
    const Klasor *bulunan = nullptr;
    for (const Klasor &f : k.klasorler)
      if (yk::klasorIcerir(f.yol, klasorYolu)) {
        bulunan = &f;
        break;
      }
    if (!bulunan)
      co_return std::nullopt;
    const qint64 id = bulunan->id;
    if (!k.ayarlar.contains(id)) {
      QCoro::Task<std::vector<SenkronAyari>> okuma = db.cihazlar().senkronAyarlariGetir({cihazId, id, {}});
      const std::vector<SenkronAyari> l = co_await std::move(okuma);
      k.ayarlar.insert(id, l.empty() ? std::nullopt : std::optional<SenkronAyari>(l.front()));
    }
    co_return k.ayarlar.value(id);
  }

  QCoro::Task<KlasorOkuma> klasorOku() {
    KlasorOkuma k;
    QCoro::Task<std::vector<Klasor>> okuma = db.klasorler().aktifKlasorler();
    k.klasorler = co_await std::move(okuma);
    co_return k;
  }

  QCoro::Task<bool> yonuMu(KlasorOkuma &k, QString cihazId, QString klasorYolu, SenkronTuru tur) {
    QCoro::Task<std::optional<SenkronAyari>> okuma = klasorAyari(k, std::move(cihazId), std::move(klasorYolu));
    const std::optional<SenkronAyari> a = co_await std::move(okuma);
    co_return a &&senkronTuruOku(a->senkronTuru) == tur;
  }

  // The device's row of its item `kaynakUuid`, as its index listed it.
  QCoro::Task<std::optional<Oge>> cihazOgesi(QString cihazId, QString kaynakUuid) {
    QCoro::Task<std::optional<Oge>> okuma = db.ogeler().ogeGetir(kaynakUuid);
    std::optional<Oge> o = co_await std::move(okuma);
    if (o && o->cihazId != cihazId)
      o.reset();
    co_return o;
  }

  QCoro::Task<bool> klasorMobilIzinli(KlasorOkuma &k, Cihaz c, QString kaynakUuid) {
    QCoro::Task<std::optional<Oge>> okuma = cihazOgesi(c.cihazId, kaynakUuid);
    const std::optional<Oge> o = co_await std::move(okuma);
    if (!o || o->klasorYolu.isEmpty())
      co_return false;
    const QString son = klasorSonParca(o->klasorYolu);
    for (const Klasor &f : k.klasorler) {
      if (klasorSonParca(f.yol) != son)
        continue;
      QCoro::Task<std::vector<SenkronAyari>> ayarOkuma = db.cihazlar().senkronAyarlariGetir({c.cihazId, f.id, {}});
      const std::vector<SenkronAyari> l = co_await std::move(ayarOkuma);
      co_return !l.empty() && !l.front().sadeceWifi;
    }
    co_return false;
  }

  QCoro::Task<bool> kayitYoluEski(Cihaz c, QString kaynakUuid, QString kopyaKlasoru) {
    const QString kok = eslesmeKoku();
    if (kok.isEmpty())
      co_return false;
    QCoro::Task<std::optional<Oge>> okuma = cihazOgesi(c.cihazId, kaynakUuid);
    const std::optional<Oge> o = co_await std::move(okuma);
    if (!o)
      co_return false;
    HedefKlasorSecenekleri h;
    h.kaynakKlasorYolu = o->klasorYolu;
    h.goreliYol = o->goreliYol;
    const QString olmasi = yk::kanonikYol(hedefKlasorHesapla(kok, _ad(c), c.cihazId, h));
    const QString olan = yk::kanonikYol(kopyaKlasoru);
    // A path that cannot be compared is no proof of anything.
    co_return !olmasi.isEmpty() && !olan.isEmpty() && olmasi != olan;
  }

  // ---- deleting copies

  // Marks the rows deleted; removes a copy's file when it lies inside the pairing root
  // and no other live row names it, and its thumbnail under the same rule in "thumbs".
  QCoro::Task<void> kopyalariSil(std::vector<Oge> ogeler) {
    if (ogeler.empty())
      co_return;
    const QString kok = eslesmeKoku();
    const QString destek = klasorler::destek();
    const QString thumbKoku = destek.isEmpty() ? QString() : yk::kanonikYol(destek + u"/thumbs"_s);
    QStringList anahtarlar, adaylar;
    QList<std::pair<QString, QString>> kokluAdaylar;
    for (const Oge &o : ogeler) {
      anahtarlar << o.uuid;
      if (const std::optional<QString> y = OgeSorgulari::yerelDosyaYolu(o)) {
        const QString d = yk::kanonikYol(*y);
        if (!kok.isEmpty() && yk::kokIcindeMi(kok, d))
          kokluAdaylar.push_back({kok, d});
      }
      const QString t = yk::kanonikYol(o.thumbnailYolu);
      if (!thumbKoku.isEmpty() && yk::kokIcindeMi(thumbKoku, t))
        kokluAdaylar.push_back({thumbKoku, t});
    }
    for (const auto &[k, y] : std::as_const(kokluAdaylar))
      adaylar << y;
    QSet<QString> baskasinin;
    if (!adaylar.isEmpty()) {
      QCoro::Task<QSet<QString>> okuma = db.ogeler().baskaSatirinYollari(adaylar, anahtarlar);
      baskasinin = co_await std::move(okuma);
    }
    QCoro::Task<void> isaret = db.ogeler().ogeleriSil(anahtarlar);
    co_await std::move(isaret);
    QList<std::pair<QString, QString>> silinecek;
    for (const auto &p : std::as_const(kokluAdaylar))
      if (!baskasinin.contains(p.second))
        silinecek << p;
    if (silinecek.isEmpty())
      co_return;
    QCoro::Task<void> kaldirma = isciyeVer([silinecek] { _dosyalariKaldir(silinecek); });
    co_await std::move(kaldirma);
  }

  // ---- one device

  QCoro::Task<bool> yenidenIndir(Cihaz c, QString kaynakUuid, Oge oge) {
    try {
      if (!QDir::isAbsolutePath(oge.klasorYolu) || oge.dosyaAdi.isEmpty() || oge.dosyaAdi.contains(u'/') ||
          oge.dosyaAdi == u"."_s || oge.dosyaAdi == u".."_s)
        co_return false;
      const QString klasor = QDir::cleanPath(oge.klasorYolu);
      QString hedef = klasor + u'/' + oge.dosyaAdi;
      bool tamam = false;
      if (LanAgServisi::lanYoluVar(c) && !UzakLanErisimDurumu::lanAtlanmali(c.cihazId, c.sonIp)) {
        DosyaIndirSecenekleri s;
        s.sessizIlerleme = true;
        s.yedek = true;
        s.yedekleyenCihazId = c.cihazId;
        LanSenkronIstemcisi ist = istemci();
        QCoro::Task<std::optional<QString>> indirme = ist.dosyaIndir(c.guvenToken, klasor, c.sonIp, kaynakUuid, s);
        const std::optional<QString> yazilan = co_await std::move(indirme);
        if (yazilan) {
          UzakLanErisimDurumu::lanBasariliIsaretle(c.cihazId, c.sonIp);
          tamam = true;
          // The download may have taken a free name beside a file another row holds:
          // the row names the file as it is.
          const QFileInfo f(*yazilan);
          if (QDir::cleanPath(f.path()) == klasor && f.fileName() != oge.dosyaAdi) {
            OgeSorgulari::OgeAlanlari a;
            a.dosyaAdi = f.fileName();
            a.goreliYol = f.fileName();
            QCoro::Task<qint64> ad = db.ogeler().ogeGuncelle(oge.uuid, a);
            co_await std::move(ad);
            hedef = klasor + u'/' + f.fileName();
          }
        } else {
          UzakLanErisimDurumu::lanBasarisizIsaretle(c.cihazId, c.sonIp);
        }
      }
      if (!tamam) {
        if (!b.internet.dosyaIndir) {
          internetYok(u"eksik dosyalar yalnız LAN'dan indirilir"_s);
          co_return false;
        }
        QCoro::Task<bool> indirme = b.internet.dosyaIndir(c.cihazId, c.guvenToken, kaynakUuid, hedef);
        tamam = co_await std::move(indirme);
        if (!tamam)
          co_return false;
      }
      if (!QFileInfo(hedef).isFile())
        co_return false;
      QString thumb;
      if (b.kucukResim) {
        try {
          QCoro::Task<QString> uretim = b.kucukResim->uret(hedef, oge.tur, oge.uuid, false);
          thumb = co_await std::move(uretim);
        } catch (const std::exception &) {
          thumb.clear();
        }
      } else {
        birKezYaz(
            QStringLiteral("YedekUzlastirma: küçük resim servisi yok, yeniden indirilenlere küçük resim yapılmıyor"));
      }
      if (!thumb.isEmpty()) {
        OgeSorgulari::OgeAlanlari a;
        a.thumbnailYolu = thumb;
        QCoro::Task<qint64> yazma = db.ogeler().ogeGuncelle(oge.uuid, a);
        co_await std::move(yazma);
      }
      co_return true;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"YedekUzlastirma yenidenIndir hata: "_s + _hataMetni(e);
    }
    co_return false;
  }

  QCoro::Task<void> cihazDenetle(Cihaz c) {
    try {
      QCoro::Task<void> is = cihazDenetleIc(c);
      co_await std::move(is);
    } catch (const std::exception &e) {
      qWarning().noquote() << u"YedekUzlastirma hata: "_s + _hataMetni(e);
    }
  }

  QCoro::Task<void> cihazDenetleIc(Cihaz c) {
    const QString ad = _ad(c);
    QCoro::Task<Kopyalar> okuma = db.ogeler().yedekKopyalari(c.cihazId);
    auto okunan = std::make_shared<const Kopyalar>(co_await std::move(okuma));
    if (okunan->satirlar.empty())
      co_return;
    // The files are checked on a worker while the table is made and the device answers
    // both questions.
    QCoro::Task<std::vector<char>> dosyaDenetimi = isciyeVer([o = okunan] { return _dosyalariDenetle(*o); });
    // A copy with an item key makes a table that is not empty: then the LAN connection
    // is opened and approved while the table and its question are made.
    const bool lan = LanAgServisi::lanYoluVar(c);
    const bool anahtarli = std::any_of(okunan->satirlar.begin(), okunan->satirlar.end(), [&](const Kopyalar::Satir &k) {
      return _anahtarBitleri(okunan->gorunum(k.kaynakUuid)).has_value();
    });
    LanSenkronIstemcisi ist = istemci();
    std::shared_ptr<QPromise<QByteArray>> soruSozu;
    std::optional<QCoro::Task<std::optional<QSet<QString>>>> lanSorusu;
    if (lan && anahtarli) {
      soruSozu = std::make_shared<QPromise<QByteArray>>();
      soruSozu->start();
      lanSorusu.emplace(ist.yedekEksikleriSorgula(c.guvenToken, c.sonIp, soruSozu->future()));
    }
    QCoro::Task<KopyaTablosu> tablo =
        isciyeVer([o = std::move(okunan)]() mutable { return _kopyaTablosu(std::move(o)); });
    KopyaTablosu t;
    std::exception_ptr tabloHatasi;
    try {
      t = co_await std::move(tablo);
    } catch (...) {
      tabloHatasi = std::current_exception();
    }
    // Two questions, on one road chosen once.
    const bool yolYok = !lan && !b.internet.yedekEksikleriSorgula;
    if (tabloHatasi || t.kopyalar.empty() || yolYok) {
      if (!tabloHatasi && !t.kopyalar.empty())
        internetYok(u"LAN'da olmayan cihazların yedekleri denetlenmiyor"_s);
      // A promise dropped unkept ends the opened question without asking anything.
      soruSozu.reset();
      if (lanSorusu)
        co_await std::move(*lanSorusu);
      co_await std::move(dosyaDenetimi);
      if (tabloHatasi)
        std::rethrow_exception(tabloHatasi);
      co_return;
    }
    std::optional<QSet<QString>> yanit;
    if (lan) {
      if (soruSozu) {
        soruSozu->addResult(std::move(t.soru));
        soruSozu->finish();
      } else {
        lanSorusu.emplace(ist.yedekEksikleriSorgula(c.guvenToken, c.sonIp, QtFuture::makeReadyFuture(t.soru)));
      }
      yanit = co_await std::move(*lanSorusu);
    } else {
      QCoro::Task<std::optional<QSet<QString>>> soru =
          b.internet.yedekEksikleriSorgula(c.cihazId, c.guvenToken, t.anahtarlar());
      yanit = co_await std::move(soru);
    }
    const std::vector<char> dosyaVar = co_await std::move(dosyaDenetimi);
    for (Kopya &k : t.kopyalar)
      k.dosyaVar = dosyaVar[k.satir] != 0;
    if (!yanit)
      co_return;

    const QSet<QString> yok = yk::gecerliYokAnahtarlari(*yanit, [&t](const QString &k) { return t.soruldu(k); });
    AnahtarKumesi yokBitleri;
    for (const QString &k : yok)
      if (const std::optional<AnahtarBitleri> a = _anahtarBitleri(k))
        yokBitleri.insert(*a);
    const qint64 soruSayisi = qint64(t.yer.boyut());
    const bool supheli = yk::topluSilmeSupheli(soruSayisi, yok.size());
    if (supheli)
      qWarning().noquote() << u"YedekUzlastirma[%1]: cihaz %2 sorulan %3 kopyanın %4 tanesini yok dedi; toplu silme "
                              u"şüphesi, hiçbiri silinmedi."_s.arg(ad, c.cihazId)
                                  .arg(soruSayisi)
                                  .arg(yok.size());

    // The backup list decides only for a copy whose source is still there and whose
    // file is gone, so it is asked for only when there is such a copy (a list of
    // every offered key is long).
    std::optional<QSet<QString>> liste;
    const bool listeGerekli = std::any_of(t.kopyalar.begin(), t.kopyalar.end(), [&](const Kopya &k) {
      return !k.dosyaVar && !yokBitleri.contains(k.anahtar);
    });
    if (listeGerekli && lan) {
      LanSenkronIstemcisi ist = istemci();
      QCoro::Task<std::optional<QSet<QString>>> listeSorusu = ist.yedekListesiAl(c.guvenToken, c.sonIp);
      liste = co_await std::move(listeSorusu);
    } else if (listeGerekli && b.internet.yedekListesiAl) {
      QCoro::Task<std::optional<QSet<QString>>> listeSorusu = b.internet.yedekListesiAl(c.cihazId, c.guvenToken);
      liste = co_await std::move(listeSorusu);
    }

    QCoro::Task<KlasorOkuma> klasorOkuma = klasorOku();
    KlasorOkuma klasor = co_await std::move(klasorOkuma);

    qint64 silinen = 0, indirilen = 0, korunan = 0;
    QStringList silinecekler, eksikAnahtarlar;
    for (const Kopya &kopya : t.kopyalar) {
      const Kopyalar::Satir &k = t.satir(kopya);
      if (yokBitleri.contains(kopya.anahtar)) {
        if (supheli)
          continue;
        if (kopya.dosyaVar) {
          QCoro::Task<bool> soru = yonuMu(klasor, c.cihazId, t.metin(k.klasorYolu), SenkronTuru::sadeceGelen);
          const bool sadeceGelen = co_await std::move(soru);
          if (sadeceGelen) {
            ++korunan;
            continue;
          }
        }
        silinecekler << t.metin(k.uuid);
        continue;
      }
      if (kopya.dosyaVar)
        continue;
      const QString anahtar = t.metin(k.kaynakUuid);
      if (liste && !liste->contains(anahtar)) {
        silinecekler << t.metin(k.uuid);
        continue;
      }
      QCoro::Task<bool> eskiSoru = kayitYoluEski(c, anahtar, t.metin(k.klasorYolu));
      const bool eski = co_await std::move(eskiSoru);
      if (eski) {
        silinecekler << t.metin(k.uuid);
        continue;
      }
      eksikAnahtarlar << t.metin(k.uuid);
    }
    // Only the rows acted on are read whole, in the walk's order.
    std::vector<Oge> silinecek;
    if (!silinecekler.isEmpty()) {
      QCoro::Task<std::vector<Oge>> satirOkuma = db.ogeler().ogeleriGetir(silinecekler);
      silinecek = co_await std::move(satirOkuma);
    }
    std::vector<Oge> eksikSatirlar;
    if (!eksikAnahtarlar.isEmpty()) {
      QCoro::Task<std::vector<Oge>> satirOkuma = db.ogeler().ogeleriGetir(eksikAnahtarlar);
      eksikSatirlar = co_await std::move(satirOkuma);
      QHash<QString, qsizetype> sira;
      for (qsizetype i = 0; i < eksikAnahtarlar.size(); ++i)
        sira.insert(eksikAnahtarlar[i], i);
      std::sort(eksikSatirlar.begin(), eksikSatirlar.end(),
                [&](const Oge &x, const Oge &y) { return sira.value(x.uuid) < sira.value(y.uuid); });
    }
    std::vector<const Oge *> eksikler;
    for (const Oge &o : eksikSatirlar)
      eksikler.push_back(&o);
    silinen = qint64(silinecek.size());
    QCoro::Task<void> silme = kopyalariSil(std::move(silinecek));
    co_await std::move(silme);

    if (!eksikler.empty()) {
      QCoro::Task<bool> agSorusu = AgBaglantiServisi::wifiYaDaEthernetVarMi();
      const bool wifi = co_await std::move(agSorusu);
      if (!wifi) {
        std::vector<const Oge *> izinli;
        for (const Oge *k : eksikler) {
          QCoro::Task<bool> soru = klasorMobilIzinli(klasor, c, k->kaynakUuid);
          const bool mobil = co_await std::move(soru);
          if (mobil)
            izinli.push_back(k);
        }
        const qsizetype bekleyen = qsizetype(eksikler.size() - izinli.size());
        if (bekleyen > 0)
          qDebug().noquote()
              << u"YedekUzlastirma[%1]: %2 eksik dosya Wi-Fi bekliyor (klasör \"sadece Wi-Fi\")."_s.arg(ad).arg(
                     bekleyen);
        eksikler = std::move(izinli);
      }
    }
    if (!eksikler.empty()) {
      // One backup of a device at a time: a pass running now may bring these files itself.
      QCoro::Task<CihazYedekSirasi::Sira> alma = CihazYedekSirasi::al(c.cihazId);
      CihazYedekSirasi::Sira sira = co_await std::move(alma);
      const QString oturum = ad + u" · eksikler"_s;
      IndirmeIlerlemeServisi::yedeklemeOturumBaslat(oturum, qint64(eksikler.size()));
      for (const Oge *k : eksikler) {
        const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(*k);
        if (yol && QFileInfo(*yol).isFile()) {
          IndirmeIlerlemeServisi::yedeklemeDosyaTamam(oturum);
          continue;
        }
        QCoro::Task<bool> indirme = yenidenIndir(c, k->kaynakUuid, *k);
        const bool oldu = co_await std::move(indirme);
        IndirmeIlerlemeServisi::yedeklemeDosyaTamam(oturum);
        if (oldu)
          ++indirilen;
      }
    }
    if (silinen + indirilen + korunan > 0)
      qDebug().noquote()
          << u"YedekUzlastirma[%1]: sil=%2, indir=%3, koru=%4."_s.arg(ad).arg(silinen).arg(indirilen).arg(korunan);
  }

  // ---- notices

  void lanBildir(const Cihaz &c, QStringList uuidler) {
    ++bildirimler;
    arkaPlandaBaslat(
        [](std::shared_ptr<Ic> ic, QString token, QString ip, QStringList l) -> QCoro::Task<void> {
          struct Bitis {
            Ic *ic;
            ~Bitis() {
              --ic->bildirimler;
              ic->bittiyseHaberVer();
            }
          } bitis{ic.get()};
          LanSenkronIstemcisi ist = ic->istemci();
          if (l.size() == 1) {
            QCoro::Task<bool> t = ist.ogeSilBildir(token, ip, l.front());
            co_await std::move(t);
          } else {
            QCoro::Task<bool> t = ist.ogeleriSilBildir(token, ip, l);
            co_await std::move(t);
          }
        }(shared_from_this(), c.guvenToken, c.sonIp, std::move(uuidler)),
        u"YedekUzlastirma"_s);
  }

  bool sinyalGonder(const QString &cihazId, const QString &uuid) {
    if (!b.internet.sinyalGonder) {
      internetYok(u"LAN'da olmayan cihazlara silme bildirilmiyor"_s);
      return false;
    }
    b.internet.sinyalGonder(cihazId, ogeSilSinyali(uuid));
    return true;
  }
};

namespace {
std::shared_ptr<YedekUzlastirmaServisi::Ic> gIc;
YedekUzlastirmaServisi *gOrnek = nullptr;
} // namespace

YedekUzlastirmaServisi::YedekUzlastirmaServisi(Veritabani &db, YedekUzlastirmaBaglantilari b)
    : ic_(std::make_shared<Ic>(db, std::move(b))) {}

YedekUzlastirmaServisi &YedekUzlastirmaServisi::baslat(Veritabani &db, YedekUzlastirmaBaglantilari b) {
  if (!gOrnek)
    gOrnek = new YedekUzlastirmaServisi(db, std::move(b));
  return *gOrnek;
}

YedekUzlastirmaServisi *YedekUzlastirmaServisi::ornek() { return gOrnek; }

void YedekUzlastirmaServisi::testIcinSifirla() {
  delete gOrnek;
  gOrnek = nullptr;
}

void YedekUzlastirmaServisi::internetAyarla(YedekUzlastirmaInterneti internet) {
  ic_->b.internet = std::move(internet);
}

QJsonObject YedekUzlastirmaServisi::ogeSilSinyali(const QString &uuid) {
  // QJsonObject keeps its keys sorted, which is already the fixed order.
  return QJsonObject{{QStringLiteral("asama"), QStringLiteral("oge_sil")}, {QStringLiteral("uuid"), uuid}};
}

std::optional<qint64> YedekUzlastirmaServisi::sonBaslangicMs(const QString &cihazId) const {
  const auto it = ic_->sonBaslangic.constFind(cihazId);
  if (it == ic_->sonBaslangic.constEnd())
    return std::nullopt;
  return *it;
}

QCoro::Task<void> YedekUzlastirmaServisi::bitisiBekle() {
  std::shared_ptr<Ic> ic = ic_;
  while (!ic->calisanlar.isEmpty() || ic->bildirimler > 0) {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> bitis = p->future();
    ic->bekleyenler.push_back(std::move(p));
    co_await bitis;
  }
}

QCoro::Task<void> YedekUzlastirmaServisi::denetle(std::optional<QString> cihazId) {
  std::shared_ptr<Ic> ic = ic_;
  std::vector<Cihaz> cihazlar;
  if (cihazId) {
    QCoro::Task<std::optional<Cihaz>> okuma = ic->db.cihazlar().cihazGetir(*cihazId);
    const std::optional<Cihaz> c = co_await std::move(okuma);
    if (!c)
      co_return;
    cihazlar.push_back(*c);
  } else {
    QCoro::Task<std::vector<Cihaz>> okuma = ic->db.cihazlar().tumCihazlar();
    cihazlar = co_await std::move(okuma);
  }
  for (const Cihaz &c : cihazlar) {
    if (!_uygunMu(c) || ic->calisanlar.contains(c.cihazId))
      continue;
    const qint64 simdi = saat().simdiMs();
    const auto son = ic->sonBaslangic.constFind(c.cihazId);
    if (son != ic->sonBaslangic.constEnd() && simdi - *son < kYenidenDenetimMs)
      continue;
    ic->calisanlar.insert(c.cihazId);
    ic->sonBaslangic.insert(c.cihazId, simdi);
    arkaPlandaBaslat(
        [](std::shared_ptr<Ic> ic, Cihaz c) -> QCoro::Task<void> {
          struct Bitis {
            Ic *ic;
            QString id;
            ~Bitis() {
              ic->calisanlar.remove(id);
              ic->bittiyseHaberVer();
            }
          } bitis{ic.get(), c.cihazId};
          QCoro::Task<void> is = ic->cihazDenetle(c);
          co_await std::move(is);
        }(ic, c),
        u"YedekUzlastirma"_s);
  }
}

QCoro::Task<void> YedekUzlastirmaServisi::silmeyiYay(Oge oge) {
  std::shared_ptr<Ic> ic = ic_;
  const QString anahtar = _duyuruAnahtari(oge);
  if (anahtar.isEmpty())
    co_return;
  const bool kopya = !oge.yedekleyenCihazId.isEmpty();
  QCoro::Task<std::vector<Cihaz>> okuma = ic->db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
  QCoro::Task<Ic::KlasorOkuma> klasorOkuma = ic->klasorOku();
  Ic::KlasorOkuma klasor = co_await std::move(klasorOkuma);
  for (const Cihaz &c : cihazlar) {
    if (!_uygunMu(c) || (kopya && c.cihazId != oge.yedekleyenCihazId))
      continue;
    QCoro::Task<bool> soru = ic->yonuMu(klasor, c.cihazId, oge.klasorYolu, SenkronTuru::ciftYonlu);
    const bool cift = co_await std::move(soru);
    if (!cift)
      continue;
    if (LanAgServisi::lanYoluVar(c))
      ic->lanBildir(c, {anahtar});
    else
      ic->sinyalGonder(c.cihazId, anahtar);
  }
}

QCoro::Task<void> YedekUzlastirmaServisi::silmeyiYayToplu(std::vector<Oge> ogeler) {
  std::shared_ptr<Ic> ic = ic_;
  if (ogeler.empty())
    co_return;
  QCoro::Task<std::vector<Cihaz>> okuma = ic->db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
  QCoro::Task<Ic::KlasorOkuma> klasorOkuma = ic->klasorOku();
  Ic::KlasorOkuma klasor = co_await std::move(klasorOkuma);
  QHash<QString, bool> ciftYonlu; // device id + "|" + folder
  for (const Cihaz &c : cihazlar) {
    if (!_uygunMu(c))
      continue;
    QStringList anahtarlar;
    for (const Oge &o : ogeler) {
      const QString anahtar = _duyuruAnahtari(o);
      if (anahtar.isEmpty() || (!o.yedekleyenCihazId.isEmpty() && o.yedekleyenCihazId != c.cihazId))
        continue;
      const QString hafiza = c.cihazId + u'|' + o.klasorYolu;
      if (!ciftYonlu.contains(hafiza)) {
        QCoro::Task<bool> soru = ic->yonuMu(klasor, c.cihazId, o.klasorYolu, SenkronTuru::ciftYonlu);
        const bool cift = co_await std::move(soru);
        ciftYonlu.insert(hafiza, cift);
      }
      if (ciftYonlu.value(hafiza))
        anahtarlar << anahtar;
    }
    if (anahtarlar.isEmpty())
      continue;
    if (LanAgServisi::lanYoluVar(c)) {
      ic->lanBildir(c, std::move(anahtarlar));
      continue;
    }
    // Paced: a pause after every 25th signal, which also holds back the next devices.
    qint64 gonderilen = 0;
    for (const QString &a : std::as_const(anahtarlar)) {
      if (!ic->sinyalGonder(c.cihazId, a))
        break;
      if (++gonderilen % kSinyalGrubu == 0) {
        QCoro::Task<void> ara = bekle(kSinyalAraMs);
        co_await std::move(ara);
      }
    }
  }
}

} // namespace kavilo
