#include "servisler/yedek/kopya_tablosu.h"

#include "cekirdek/bayt_kumesi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kavilo::yedek_kopya {

namespace {

// Copies in one folder from which on the folder is listed once instead of asked name by
// name.
constexpr qsizetype kListelemeEsigi = 64;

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

} // namespace

std::optional<AnahtarBitleri> anahtarBitleri(const QString &k) {
  return _anahtarBitleri(k.size(), [&k](qsizetype i) { return k[i].unicode(); });
}
std::optional<AnahtarBitleri> anahtarBitleri(QByteArrayView utf8) {
  return _anahtarBitleri(utf8.size(), [utf8](qsizetype i) { return char16_t(uchar(utf8[i])); });
}

// Builds the table and its question from the rows read: one copy per source key, in
// order. Worker pool.
KopyaTablosu kopyaTablosu(std::shared_ptr<const Kopyalar> okunan) {
  KopyaTablosu t;
  const std::vector<Kopyalar::Satir> &satirlar = okunan->satirlar;
  auto &yer = t.yer;
  yer.ayir(satirlar.size());
  t.kopyalar.reserve(satirlar.size());
  std::vector<QByteArrayView> anahtarlar;
  anahtarlar.reserve(satirlar.size());
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    const QByteArrayView k = okunan->gorunum(satirlar[i].kaynakUuid);
    const std::optional<AnahtarBitleri> a = anahtarBitleri(k);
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
std::vector<char> dosyalariDenetle(const Kopyalar &okunan) {
  const std::vector<Kopyalar::Satir> &satirlar = okunan.satirlar;
  std::vector<char> var(satirlar.size(), 0);
  const auto bakilir = [&](const Kopyalar::Satir &k) {
    return anahtarBitleri(okunan.gorunum(k.kaynakUuid)).has_value();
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

} // namespace kavilo::yedek_kopya
