#include "indeks/dosya_turleri.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kavilo {

namespace {

namespace fs = std::filesystem;

struct TurSatiri {
  QLatin1StringView tur;
  std::initializer_list<QLatin1StringView> uzantilar;
};

using namespace Qt::StringLiterals;

// Tested in this order; no extension is in two rows.
const TurSatiri _turTablosu[] = {
    {"resim"_L1, {".jpg"_L1, ".jpeg"_L1, ".png"_L1, ".webp"_L1, ".bmp"_L1, ".heic"_L1}},
    {"video"_L1, {".mp4"_L1, ".mkv"_L1, ".avi"_L1, ".mov"_L1, ".webm"_L1, ".3gp"_L1, ".m4v"_L1, ".gif"_L1}},
    {"ses"_L1, {".mp3"_L1, ".wav"_L1, ".m4a"_L1, ".ogg"_L1, ".aac"_L1, ".opus"_L1, ".flac"_L1}},
    {"dokuman"_L1,
     {".pdf"_L1, ".doc"_L1, ".docx"_L1, ".txt"_L1, ".odt"_L1, ".xls"_L1, ".xlsx"_L1, ".ppt"_L1, ".pptx"_L1,
      ".epub"_L1}},
};

// The document extensions that the document preview renders.
const QLatin1StringView _onizlenenBelgeler[] = {".docx"_L1, ".xlsx"_L1, ".pptx"_L1, ".odt"_L1, ".txt"_L1};

qsizetype _sonAyirici(const QString &yol) { return std::max(yol.lastIndexOf(u'/'), yol.lastIndexOf(u'\\')); }

// The rule on the segments of a path relative to its root.
AtlamaNedeni _parcalardan(const QStringList &parcalar) {
  if (!parcalar.isEmpty() && parcalar.first() == ".."_L1)
    return AtlamaNedeni::kokDisinda;
  for (const QString &p : parcalar)
    if (p.startsWith(u'.'))
      return AtlamaNedeni::noktaIleBaslar;
  if (!parcalar.isEmpty() && parcalar.first().toLower() == "android"_L1)
    return AtlamaNedeni::android;
  return AtlamaNedeni::yok;
}

bool _asciiMi(QByteArrayView bayt) {
  unsigned char ya = 0;
  for (const char c : bayt)
    ya |= static_cast<unsigned char>(c);
  return ya < 0x80;
}

bool _utf8Gecerli(QByteArrayView bayt) {
  QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString metin = cozucu(bayt);
  return !cozucu.hasError();
}

QString _yerelMetin(const fs::path &p) { return QString::fromUtf8(p.native()); }

void _utf8OlmayanAdiYaz(const fs::path &p) {
  qInfo().noquote() << u"İndeksleyici: adı UTF-8 olmayan yol atlandı: "_s + _yerelMetin(p);
}

QList<StandartKlasor> _standartlar(const QString &ev, QChar ayirici) {
  const QString a(ayirici);
  return {
      {QStringLiteral("\U0001F5BC\uFE0F Pictures"), ev + a + u"Pictures"_s},
      {QStringLiteral("\U0001F3AC Videos"), ev + a + u"Videos"_s},
      {QStringLiteral("\U0001F3B5 Music"), ev + a + u"Music"_s},
      {QStringLiteral("\U0001F4C4 Documents"), ev + a + u"Documents"_s},
      {QStringLiteral("\u2B07\uFE0F Downloads"), ev + a + u"Downloads"_s},
  };
}

} // namespace

QString DosyaTurleri::uzanti(const QString &yol) {
  const qsizetype ad = _sonAyirici(yol) + 1;
  const qsizetype nokta = yol.lastIndexOf(u'.');
  if (nokta <= ad) // no dot in the name, or its only dot leads it
    return {};
  return yol.mid(nokta);
}

namespace {

// The kind words as texts of static data: a copy allocates nothing, and the walk hands
// one to every file it finds.
const QString &_turMetni(std::size_t satir) {
  static const QString metinler[] = {QStringLiteral("resim"), QStringLiteral("video"), QStringLiteral("ses"),
                                     QStringLiteral("dokuman")};
  static_assert(std::size(metinler) == std::size(_turTablosu));
  return metinler[satir];
}

// The row of the kind table holding the lower-cased extension `u`, or -1.
template <typename Metin>
int _turSatiri(const Metin &u) {
  for (std::size_t i = 0; i < std::size(_turTablosu); ++i)
    for (QLatin1StringView aday : _turTablosu[i].uzantilar)
      if (u == aday)
        return int(i);
  return -1;
}

// turBul for a name the file system gave as ASCII bytes: the same rule, with no text
// made on the way.
std::optional<QString> _asciiAdTuru(QByteArrayView ad) {
  qsizetype bas = 0;
  for (qsizetype i = ad.size(); i-- > 0;)
    if (ad[i] == '/' || ad[i] == '\\') {
      bas = i + 1;
      break;
    }
  qsizetype nokta = -1;
  for (qsizetype i = ad.size(); i-- > bas;)
    if (ad[i] == '.') {
      nokta = i;
      break;
    }
  if (nokta <= bas || ad.size() - nokta > 8) // no extension, or longer than any of the table
    return std::nullopt;
  char kucuk[8];
  const qsizetype n = ad.size() - nokta;
  for (qsizetype i = 0; i < n; ++i) {
    const char c = ad[nokta + i];
    kucuk[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  const int satir = _turSatiri(QLatin1StringView(kucuk, n));
  return satir < 0 ? std::nullopt : std::optional<QString>(_turMetni(std::size_t(satir)));
}

} // namespace

std::optional<QString> DosyaTurleri::turBul(const QString &yol) {
  const QString u = uzanti(yol).toLower();
  if (u.isEmpty())
    return std::nullopt;
  const int satir = _turSatiri(u);
  return satir < 0 ? std::nullopt : std::optional<QString>(_turMetni(std::size_t(satir)));
}

AtlamaNedeni DosyaTurleri::atlamaNedeni(const QString &yol, const QString &kok) {
  const QString goreli = QDir(kok).relativeFilePath(yol);
  if (QDir::isAbsolutePath(goreli))
    return AtlamaNedeni::kokDisinda;
  return _parcalardan(goreli.split(u'/', Qt::SkipEmptyParts));
}

bool DosyaTurleri::taramaDisiYolMu(const QString &yol, const QString &kok) {
  return atlamaNedeni(yol, kok) != AtlamaNedeni::yok;
}

AtlamaNedeni DosyaTurleri::atlamaNedeniYerel(const QByteArray &yerelYol, const QByteArray &yerelKok) {
  if (!_utf8Gecerli(yerelYol) || !_utf8Gecerli(yerelKok))
    return AtlamaNedeni::utf8Degil;
  return atlamaNedeni(QString::fromUtf8(yerelYol), QString::fromUtf8(yerelKok));
}

AtlamaNedeni DosyaTurleri::atlamaNedeniWindows(const QString &yol, const QString &kok) {
  auto parcala = [](QString p) {
    p.replace(u'\\', u'/');
    return QDir::cleanPath(p).split(u'/', Qt::SkipEmptyParts);
  };
  const QStringList y = parcala(yol);
  const QStringList k = parcala(kok);
  qsizetype ortak = 0;
  while (ortak < y.size() && ortak < k.size() && y.at(ortak).compare(k.at(ortak), Qt::CaseInsensitive) == 0)
    ++ortak;
  if (ortak < k.size()) // another drive, or beside or above the root: the relative form begins with ".."
    return AtlamaNedeni::kokDisinda;
  return _parcalardan(y.mid(ortak));
}

bool DosyaTurleri::thumbGerekir(const QString &tur, const QString &yol) {
  if (tur == "resim"_L1 || tur == "video"_L1 || tur == "ses"_L1)
    return true;
  if (tur != "dokuman"_L1)
    return false;
  const QString u = uzanti(yol).toLower();
  if (u == ".pdf"_L1)
    return true;
  for (QLatin1StringView aday : _onizlenenBelgeler)
    if (u == aday)
      return true;
  return false;
}

QStringList DosyaTurleri::klasoruListele(const QString &kok) {
  const fs::path kokYolu(QFile::encodeName(kok).toStdString());
  const QByteArray kokBaytlari(kokYolu.native().data(), static_cast<qsizetype>(kokYolu.native().size()));
  QStringList sonuc;
  std::error_code hata;
  fs::recursive_directory_iterator it(kokYolu, fs::directory_options::none, hata);
  if (hata)
    throw fs::filesystem_error("klasör listelenemedi", kokYolu, hata);
  const fs::recursive_directory_iterator son;
  for (; it != son; it.increment(hata)) {
    if (hata)
      break;
    const fs::directory_entry &girdi = *it;
    std::error_code durumHatasi;
    const fs::file_status durum = girdi.symlink_status(durumHatasi);
    if (durumHatasi) // vanished between listing and look
      continue;
    const std::string ad = girdi.path().filename().native();
    if (fs::is_directory(durum)) {
      // Nothing below a folder the rule skips can be scanned: do not enter it.
      const bool utf8 = _utf8Gecerli(QByteArrayView(ad.data(), static_cast<qsizetype>(ad.size())));
      if (!utf8)
        _utf8OlmayanAdiYaz(girdi.path());
      if (!utf8 || ad.starts_with('.') || (it.depth() == 0 && QString::fromUtf8(ad).toLower() == "android"_L1))
        it.disable_recursion_pending();
      continue;
    }
    if (!fs::is_regular_file(durum)) // links (never entered), devices, pipes, sockets
      continue;
    const std::string &yerel = girdi.path().native();
    const QByteArray yerelBaytlar(yerel.data(), static_cast<qsizetype>(yerel.size()));
    const AtlamaNedeni neden = atlamaNedeniYerel(yerelBaytlar, kokBaytlari);
    if (neden == AtlamaNedeni::utf8Degil)
      _utf8OlmayanAdiYaz(girdi.path());
    if (neden != AtlamaNedeni::yok)
      continue;
    QString yol = QString::fromUtf8(yerelBaytlar);
    if (turBul(yol))
      sonuc.append(std::move(yol));
  }
  if (hata)
    throw fs::filesystem_error("klasör listelenemedi", kokYolu, hata);
  return sonuc;
}

namespace {

struct Bekleyen {
  QByteArray yerel; // the folder as the file system names it
  QString metin;    // the same as text (every name on the way is UTF-8)
  int derinlik = 0;
};

// Lists one folder of a walk: its files go to `sonuc`, its sub-folders to `altlar` in
// the order they were listed.
void _klasoruOku(const Bekleyen &k, const QSet<QByteArray> &haric, KlasorTaramasi &sonuc,
                 std::vector<Bekleyen> &altlar) {
  // Below the root, a folder that turned into a link meanwhile is not entered.
  const int fd = ::open(k.yerel.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (k.derinlik > 0 ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const bool gitti = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
    if (!gitti || k.derinlik == 0) // a vanished sub-folder's files are gone; a vanished root is unknown
      sonuc.okunamayanlar << k.metin;
    return;
  }
  DIR *dizin = ::fdopendir(fd);
  if (!dizin) {
    ::close(fd);
    sonuc.okunamayanlar << k.metin;
    return;
  }
  const QByteArray onEk = k.yerel.endsWith('/') ? k.yerel : k.yerel + '/';
  const QString metinOnEki = k.metin.endsWith(u'/') ? k.metin : k.metin + u'/';
  for (;;) {
    errno = 0;
    const dirent *girdi = ::readdir(dizin);
    if (!girdi) {
      if (errno != 0)
        sonuc.okunamayanlar << k.metin;
      break;
    }
    const char *ad = girdi->d_name;
    if (ad[0] == '.') // ".", ".." and every hidden entry
      continue;
    struct stat durum {};
    bool durumVar = false;
    bool klasorMu = girdi->d_type == DT_DIR;
    bool dosyaMi = girdi->d_type == DT_REG;
    if (girdi->d_type == DT_UNKNOWN) {
      if (::fstatat(fd, ad, &durum, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      durumVar = true;
      klasorMu = S_ISDIR(durum.st_mode);
      dosyaMi = S_ISREG(durum.st_mode);
    }
    if (!klasorMu && !dosyaMi) // links (never entered nor listed), devices, pipes, sockets
      continue;
    const QByteArrayView adBayt(ad, static_cast<qsizetype>(std::strlen(ad)));
    if (dosyaMi && _asciiMi(adBayt)) {
      // The common case, a file with an ASCII name: the kind is read from the bytes and
      // the path made once, with no text of the name alone.
      std::optional<QString> tur = _asciiAdTuru(adBayt);
      if (!tur)
        continue;
      if (!durumVar && ::fstatat(fd, ad, &durum, AT_SYMLINK_NOFOLLOW) != 0) // vanished meanwhile
        continue;
      if (!S_ISREG(durum.st_mode))
        continue;
      QString yol(metinOnEki.size() + adBayt.size(), Qt::Uninitialized);
      char16_t *hedef = reinterpret_cast<char16_t *>(yol.data());
      std::copy_n(reinterpret_cast<const char16_t *>(metinOnEki.constData()), metinOnEki.size(), hedef);
      hedef += metinOnEki.size();
      for (const char c : adBayt)
        *hedef++ = char16_t(static_cast<unsigned char>(c));
      const qint64 ms = qint64(durum.st_mtim.tv_sec) * 1000 + qint64(durum.st_mtim.tv_nsec) / 1'000'000;
      sonuc.dosyalar.push_back({std::move(yol), std::move(*tur), qint64(durum.st_size), ms});
      continue;
    }
    if (!_utf8Gecerli(adBayt)) {
      _utf8OlmayanAdiYaz(fs::path((onEk + adBayt.toByteArray()).toStdString()));
      continue;
    }
    const QString adMetni = QString::fromUtf8(adBayt);
    if (klasorMu) {
      if (k.derinlik == 0 && adMetni.toLower() == "android"_L1)
        continue;
      QByteArray altYerel = onEk + adBayt.toByteArray();
      if (haric.contains(altYerel))
        continue;
      altlar.push_back({std::move(altYerel), metinOnEki + adMetni, k.derinlik + 1});
      continue;
    }
    std::optional<QString> tur = DosyaTurleri::turBul(adMetni);
    if (!tur)
      continue;
    if (!durumVar && ::fstatat(fd, ad, &durum, AT_SYMLINK_NOFOLLOW) != 0) // vanished meanwhile
      continue;
    if (!S_ISREG(durum.st_mode))
      continue;
    const qint64 ms = qint64(durum.st_mtim.tv_sec) * 1000 + qint64(durum.st_mtim.tv_nsec) / 1'000'000;
    sonuc.dosyalar.push_back({metinOnEki + adMetni, std::move(*tur), qint64(durum.st_size), ms});
  }
  ::closedir(dizin);
}

// Walks the tree at `bas` depth first, sub-folders in the order they were listed.
void _agaciYuru(Bekleyen bas, const QSet<QByteArray> &haric, KlasorTaramasi &sonuc) {
  std::vector<Bekleyen> yigin;
  yigin.push_back(std::move(bas));
  std::vector<Bekleyen> altlar;
  while (!yigin.empty()) {
    Bekleyen k = std::move(yigin.back());
    yigin.pop_back();
    altlar.clear();
    _klasoruOku(k, haric, sonuc, altlar);
    for (auto it = altlar.rbegin(); it != altlar.rend(); ++it)
      yigin.push_back(std::move(*it));
  }
}

} // namespace

KlasorTaramasi DosyaTurleri::klasoruTara(const QString &kok, const QStringList &haricler) {
  KlasorTaramasi sonuc;
  QSet<QByteArray> haric;
  for (const QString &h : haricler)
    haric.insert(QFile::encodeName(QDir::cleanPath(h)));
  const QString temizKok = QDir::cleanPath(kok);
  std::vector<Bekleyen> altlar;
  _klasoruOku({QFile::encodeName(temizKok), temizKok, 0}, haric, sonuc, altlar);
  // The sub-trees of the root are walked side by side, each depth first, and joined in
  // their order: the same list as one walk of the whole tree gives.
  std::vector<KlasorTaramasi> parcalar(altlar.size());
  std::atomic<std::size_t> sira{0};
  auto calis = [&] {
    for (std::size_t i; (i = sira.fetch_add(1)) < altlar.size();)
      _agaciYuru(std::move(altlar[i]), haric, parcalar[i]);
  };
  const int ekIsci = std::min(int(altlar.size()) - 1, std::clamp(QThread::idealThreadCount() - 1, 1, 4) - 1);
  std::vector<QFuture<void>> isler;
  for (int i = 0; i < ekIsci; ++i)
    isler.push_back(QtConcurrent::run(calis));
  calis();
  for (QFuture<void> &is : isler)
    is.waitForFinished();
  std::size_t toplam = sonuc.dosyalar.size();
  for (const KlasorTaramasi &p : parcalar)
    toplam += p.dosyalar.size();
  sonuc.dosyalar.reserve(toplam);
  for (KlasorTaramasi &p : parcalar) {
    std::move(p.dosyalar.begin(), p.dosyalar.end(), std::back_inserter(sonuc.dosyalar));
    sonuc.okunamayanlar << p.okunamayanlar;
  }
  return sonuc;
}

QList<StandartKlasor> DosyaTurleri::standartKlasorlerYerel(const std::optional<QString> &ev) {
  return _standartlar(ev.value_or(u"/home"_s), u'/');
}

QList<StandartKlasor> DosyaTurleri::standartKlasorlerWindows(const std::optional<QString> &kullaniciProfili) {
  return _standartlar(kullaniciProfili.value_or(u"C:\\Users"_s), u'\\');
}

QList<StandartKlasor> DosyaTurleri::standartKlasorler() {
  std::optional<QString> ev;
  if (qEnvironmentVariableIsSet("HOME"))
    ev = qEnvironmentVariable("HOME");
  return standartKlasorlerYerel(ev);
}

} // namespace kavilo
