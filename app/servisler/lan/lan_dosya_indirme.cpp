/*
 * Downloads files and thumbnails from a peer on the local network and places them under names that
 * overwrite nothing foreign. A file download reserves a free target name, tries the parallel HTTP
 * road first, and falls back to the sync port, where encrypted base64 chunks are decoded side by
 * side but deciphered and written in arrival order. Bytes go to a hidden temporary beside the
 * target, which is renamed at the end or, when placement is deferred, by a later bulk step that
 * also frees the held names. Name reservations and the queues per peer are plain static state of
 * the UI thread, while disk and decoding work runs on workers.
 */
#include "servisler/lan/lan_dosya_indirme.h"

#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/indirme_dosyasi.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/lan_paralel_indir.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/lan/thumbnail_arsivi.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QTcpSocket>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>

namespace kavilo {

namespace ls = lan_senkron;

namespace {

// This suffix and the leading dot are all that marks a temporary, so the code that builds the
// name, the code that recognises it and the cleanup must agree on it.
const QString kGeciciSonu = QStringLiteral(".kavilo-indir");
constexpr qsizetype kAdBaytSiniri = 255;
// Upper bound on the numbered names tried in one search; past it the search gives up instead of
// looping on.
constexpr int kAdayEnFazla = 10'000;

// The paths that downloads of this process are writing now (UI thread).
QSet<QString> &ayrilanlar() {
  static QSet<QString> s;
  return s;
}

// Downloads over one peer's sync port at once: the port holds few connections per
// address (a backup pass keeps many files in flight, and without the media port all of
// them take this road). UI thread.
constexpr int kTcpYoluEnFazla = 4;

struct TcpYoluSirasi {
  // Stays within kTcpYoluEnFazla: al() raises it only while below the limit, and the destructor
  // lowers it only for a holder that got its place.
  int kullanan = 0;
  std::deque<std::shared_ptr<TekSeferlikBitis>> bekleyenler;
};

QHash<QString, TcpYoluSirasi> &tcpYoluSiralari() {
  static QHash<QString, TcpYoluSirasi> h;
  return h;
}

// Holds one of the peer's places from al() until it is destroyed.
class TcpYoluYeri {
public:
  explicit TcpYoluYeri(QString ip) : ip_(std::move(ip)) {}
  TcpYoluYeri(const TcpYoluYeri &) = delete;
  TcpYoluYeri &operator=(const TcpYoluYeri &) = delete;
  ~TcpYoluYeri() {
    if (!tutuyor_)
      return;
    // The entry is still there, because it is removed only when nobody uses it and nobody waits.
    TcpYoluSirasi &s = tcpYoluSiralari()[ip_];
    --s.kullanan;
    // One freed place wakes one waiter, the oldest that is not already finished. The place is not
    // handed over: the woken one goes round its loop in al() and competes for it again.
    while (!s.bekleyenler.empty()) {
      const std::shared_ptr<TekSeferlikBitis> b = s.bekleyenler.front();
      s.bekleyenler.pop_front();
      if (!b->bittiMi()) {
        b->tamamla();
        break;
      }
    }
    // Idle peers leave no entry behind. A waiter woken just before this removal is unharmed, since
    // al() looks the entry up afresh and creates it when missing.
    if (s.kullanan == 0 && s.bekleyenler.empty())
      tcpYoluSiralari().remove(ip_);
  }
  // Waits until the peer has a free place, then takes it. Call it once per object, as the
  // destructor gives back a single place.
  QCoro::Task<void> al() {
    for (;;) {
      // Looked up again on each round, because a reference into the hash may be stale after the
      // suspension below.
      TcpYoluSirasi &s = tcpYoluSiralari()[ip_];
      if (s.kullanan < kTcpYoluEnFazla) {
        ++s.kullanan;
        tutuyor_ = true;
        co_return;
      }
      auto b = std::make_shared<TekSeferlikBitis>();
      s.bekleyenler.push_back(b);
      QCoro::Task<void> bekleme = b->bekle();
      co_await std::move(bekleme);
    }
  }

private:
  QString ip_;
  bool tutuyor_ = false;
};

} // namespace

// Gives the temporary's path for a target: "/a/foto.jpg" becomes "/a/.foto.jpg.kavilo-indir". The
// result depends on the target alone, which lets ertelenenleriYerineKoy find a finished temporary
// later without being told its name. It lies in the same folder, so placing it is a rename within
// one directory.
QString indirmeGeciciYolu(const QString &hedefYol) {
  const QFileInfo bilgi(hedefYol);
  const QString ad = bilgi.fileName();
  QString gecici = u'.' + ad + kGeciciSonu;
  if (gecici.toUtf8().size() > kAdBaytSiniri) {
    // Too long for one component: a prefix of the name and a digest of all of it.
    const QString ek = u'~' + kripto::sha256Hex(ad.toUtf8()).left(16) + kGeciciSonu;
    // Room left for the prefix, in UTF-8 bytes. The tail takes 1 + 16 + 13 = 30 bytes and the
    // leading dot one, so 255 - 1 - 30 = 224 remain; names of more than 241 bytes come this way.
    const qsizetype yer = kAdBaytSiniri - 1 - ek.toUtf8().size();
    QString onek;
    for (qsizetype i = 0; i < ad.size();) {
      // A surrogate pair is taken whole or not at all, since half of one would not encode to valid
      // UTF-8.
      const qsizetype n = ad.at(i).isHighSurrogate() && i + 1 < ad.size() ? 2 : 1;
      if ((onek + ad.mid(i, n)).toUtf8().size() > yer)
        break;
      onek += ad.mid(i, n);
      i += n;
    }
    gecici = u'.' + onek + ek;
  }
  const QString klasor = bilgi.path();
  // The root folder already ends in a slash, and a second one would make the path differ from its
  // clean form.
  return klasor == QStringLiteral("/") ? u'/' + gecici : klasor + u'/' + gecici;
}

// At least one character must stand between the dot and the suffix, so a file called just
// ".kavilo-indir" does not count as a temporary.
bool indirmeGeciciMi(const QString &dosyaAdi) {
  return dosyaAdi.size() > 1 + kGeciciSonu.size() && dosyaAdi.startsWith(u'.') && dosyaAdi.endsWith(kGeciciSonu);
}

// Removes temporaries left by downloads that never finished, in the folder and below it. Those
// registered through CanliGecici are skipped, as a running download is still writing them.
void bayatGecicileriSil(const QString &cihazKlasoru) {
  if (cihazKlasoru.isEmpty() || !QFileInfo(cihazKlasoru).isDir())
    return;
  // The Hidden flag is needed because the names begin with a dot; without it the walk would miss
  // them on Unix systems.
  QDirIterator it(cihazKlasoru, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString yol = it.next();
    if (indirmeGeciciMi(it.fileName()) && !CanliGecici::kullanimdaMi(yol))
      QFile::remove(yol);
  }
}

// The small writes into the remote-thumbnail folder (thumbnail_arsivi.h).
bool geciciyleYaz(const QString &yol, const QByteArray &veri) {
  const QString gecici = indirmeGeciciYolu(yol);
  // A leftover of an earlier attempt has the same name and would make the NewOnly open below fail.
  QFile::remove(gecici);
  QFile f(gecici);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(veri) != veri.size()) {
    f.close();
    QFile::remove(gecici);
    return false;
  }
  f.close();
  // On POSIX systems the rename replaces an old file in one step, so a reader sees the old
  // thumbnail or the new one and no half-written file.
  if (std::rename(QFile::encodeName(gecici).constData(), QFile::encodeName(yol).constData()) != 0) {
    QFile::remove(gecici);
    return false;
  }
  return true;
}

QString uzakThumbnailKlasoru() { return klasorler::destek() + QStringLiteral("/thumbs/uzak"); }

// True when the text can serve as one file or folder name. The backslash is refused along with the
// slash, and so is a null character, which would cut the name short in C calls such as rename.
bool tekBilesenMi(const QString &ad) {
  if (ad.isEmpty() || ad == QStringLiteral(".") || ad == QStringLiteral(".."))
    return false;
  for (QChar c : ad)
    if (c == QChar(0) || c == u'/' || c == u'\\')
      return false;
  return true;
}

// Joins a folder and a name, and returns nothing unless the result lies directly in that folder.
// The path is cleaned and compared with the plain concatenation, so a name that cleaning would
// alter is refused too.
std::optional<QString> kokIcindeBirlestir(const QString &kok, const QString &ad) {
  if (!tekBilesenMi(ad) || kok.isEmpty())
    return std::nullopt;
  const QString k = QDir::cleanPath(kok);
  const QString yol = QDir::cleanPath(k + u'/' + ad);
  const QString beklenen = k.endsWith(u'/') ? k + ad : k + u'/' + ad;
  if (yol != beklenen || QFileInfo(yol).path() != k)
    return std::nullopt;
  return yol;
}

QString bosAdAdayi(const QString &ad, int n) {
  if (n <= 1)
    return ad;
  const QString ek = QStringLiteral(" (%1)").arg(n);
  const qsizetype nokta = ad.lastIndexOf(u'.');
  if (nokta <= 0)
    return ad + ek;
  return ad.left(nokta) + ek + ad.mid(nokta);
}

// Classes what stands at a candidate path. A file without a live local row counts as unowned; a
// row with a device id of its own describes a peer's item and does not count as local. An own copy
// needs both the same source uuid and the same backup device, the two fields
// yedekKopyalariniKaydet writes, so a repeated backup can recognise its earlier file.
AdayDurumu adayDurumu(bool varMi, const std::optional<Oge> &yerelSatir, const QString &yedekleyenCihazId,
                      const QString &kaynakUuid) {
  if (!varMi)
    return AdayDurumu::yok;
  if (!yerelSatir || yerelSatir->silindi || !yerelSatir->cihazId.isEmpty())
    return AdayDurumu::sahipsiz;
  if (!kaynakUuid.isEmpty() && yerelSatir->kaynakUuid == kaynakUuid &&
      yerelSatir->yedekleyenCihazId == yedekleyenCihazId)
    return AdayDurumu::kendiKopyasi;
  return AdayDurumu::baskasinin;
}

QCoro::Task<std::optional<QString>> bosHedefYolu(Veritabani &db, QString klasor, QString ad, QString yedekleyenCihazId,
                                                 QString kaynakUuid) {
  return bosHedefYolu(db, std::move(klasor), std::move(ad), std::move(yedekleyenCihazId), std::move(kaynakUuid), false);
}

// Finds a target name and reserves it before returning, so that two downloads running at once
// cannot pick the same one. The caller owns the reservation and must end it with
// bosHedefYoluBirak, or through ertelenenleriYerineKoy when placement is deferred. Returns nothing
// for an unusable name or when no candidate fits.
QCoro::Task<std::optional<QString>> bosHedefYolu(Veritabani &db, QString klasor, QString ad, QString yedekleyenCihazId,
                                                 QString kaynakUuid, bool bosGoruldu) {
  // A name shaped like a temporary is refused, because bayatGecicileriSil would later delete the
  // finished file.
  if (!tekBilesenMi(ad) || indirmeGeciciMi(ad))
    co_return std::nullopt;
  // The caller has already seen that the target is free, so the disk and the database are not
  // asked. Reservations still are: when another download holds the name, the numbered search below
  // takes over.
  if (bosGoruldu) {
    const std::optional<QString> yol = kokIcindeBirlestir(klasor, ad);
    if (yol && !ayrilanlar().contains(*yol)) {
      ayrilanlar().insert(*yol);
      co_return yol;
    }
  }
  for (int n = 1; n <= kAdayEnFazla; ++n) {
    const std::optional<QString> yol = kokIcindeBirlestir(klasor, bosAdAdayi(ad, n));
    if (!yol)
      co_return std::nullopt;
    if (ayrilanlar().contains(*yol))
      continue;
    const QFileInfo bilgi(*yol);
    // A dangling link does not "exist" for QFileInfo, yet it occupies the name, hence the second
    // test.
    const bool var = bilgi.exists() || bilgi.isSymLink();
    if (var && (!bilgi.isFile() || bilgi.isSymLink()))
      continue; // a folder, a link or anything else is never replaced
    std::optional<Oge> satir;
    if (var) {
      QCoro::Task<std::optional<Oge>> okuma = db.ogeler().yerelOgeYoldan(*yol);
      satir = co_await std::move(okuma);
      if (ayrilanlar().contains(*yol))
        continue; // taken by another download while this one looked
    }
    if (!adayAlinirMi(adayDurumu(var, satir, yedekleyenCihazId, kaynakUuid)))
      continue;
    // There is no suspension between the last look at the reservations and this insert, so on the
    // UI thread nothing can slip in between.
    ayrilanlar().insert(*yol);
    co_return yol;
  }
  co_return std::nullopt;
}

void bosHedefYoluBirak(const QString &yol) { ayrilanlar().remove(yol); }

std::optional<QByteArray> katiBase64Coz(QByteArrayView metin) {
  QByteArray o;
  if (!katiBase64Coz(metin, o))
    return std::nullopt;
  return o;
}

// Decodes base64 without tolerance for line breaks, blanks or missing padding. The output buffer
// is resized in place, so a caller can reuse one from chunk to chunk. After a false return its
// content is meaningless and must not be used.
bool katiBase64Coz(QByteArrayView metin, QByteArray &o) {
  const char *c = metin.data();
  const qsizetype n = metin.size();
  static const auto tablo = [] {
    std::array<qint8, 256> t{};
    // Characters outside the alphabet map to -1, and that includes '=', so padding anywhere but at
    // the end is caught as an error.
    t.fill(-1);
    const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(abc[i])] = qint8(i);
    return t;
  }();
  if (n % 4 != 0)
    return false;
  if (n == 0) {
    o.resize(0);
    return true;
  }
  const int dolgu = c[n - 1] == '=' ? (c[n - 2] == '=' ? 2 : 1) : 0;
  // Exact output size. "TQ==" has n = 4 and two padding signs, giving 4 / 4 * 3 - 2 = 1 byte: T is
  // 19 and Q is 16, and (19 << 18 | 16 << 12) >> 16 is 77, the letter M.
  o.resize(n / 4 * 3 - dolgu);
  auto *y = reinterpret_cast<unsigned char *>(o.data());
  const auto *g = reinterpret_cast<const unsigned char *>(c);
  const qsizetype tam = dolgu ? n - 4 : n;
  qint32 hata = 0;
  for (qsizetype i = 0; i < tam; i += 4) {
    const qint32 a = tablo[g[i]], b = tablo[g[i + 1]], d = tablo[g[i + 2]], e = tablo[g[i + 3]];
    // One -1 makes the whole OR negative for good, so the loop needs no branch per character and a
    // single test after it suffices.
    hata |= a | b | d | e;
    const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(d) << 6) | quint32(e);
    *y++ = static_cast<unsigned char>(v >> 16);
    *y++ = static_cast<unsigned char>(v >> 8);
    *y++ = static_cast<unsigned char>(v);
  }
  if (hata < 0)
    return false;
  // The last group is decoded apart because its '=' signs would read as errors in the main loop.
  // With one padding sign it yields two bytes, with two it yields one.
  if (dolgu) {
    const qint32 a = tablo[g[n - 4]], b = tablo[g[n - 3]];
    const qint32 d = dolgu == 1 ? tablo[g[n - 2]] : 0;
    if ((a | b | d) < 0)
      return false;
    const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(d) << 6);
    *y++ = static_cast<unsigned char>(v >> 16);
    if (dolgu == 1)
      *y++ = static_cast<unsigned char>(v >> 8);
  }
  return true;
}

namespace {

// Closes the socket when the operation's frame ends, whatever the path.
struct SoketKapatici {
  QTcpSocket *s;
  ~SoketKapatici() { kapatVeSil(s); }
};

// Releases a reserved target when the operation's frame ends.
struct AyrilanBirakici {
  // Emptying this disarms the release. That is how a deferred download keeps its name held after
  // its frame is gone.
  std::optional<QString> yol;
  ~AyrilanBirakici() {
    if (yol)
      bosHedefYoluBirak(*yol);
  }
};

// Non-ASCII text is refused before the conversion, so toLatin1 has nothing to substitute.
std::optional<QByteArray> base64Coz(const QString &metin) {
  for (QChar ch : metin)
    if (ch.unicode() > 0x7f)
      return std::nullopt;
  return katiBase64Coz(metin.toLatin1());
}


// ---- the sync-port road: what the chunks of one file became so far (worker side)

struct TcpAlim {
  explicit TcpAlim(const QString &token) : cozucu(token) {}
  ParcaliCozucu cozucu;
  std::unique_ptr<IndirmeDosyasi> dosya;
  // The chunks' bytes as decoded (a ring, one place per chunk in flight) and as
  // deciphered: their room is kept from chunk to chunk.
  static constexpr int kCozumYeri = 12;
  std::array<QByteArray, kCozumYeri> cozulen;
  QByteArray duz;
  qint64 satir = 0;   // chunks taken (lines with bytes)
  qint64 duzBayt = 0; // plaintext written
  QString hata;       // a failure of the cipher or the file
  // Once set it is not cleared again, and later lines become no-ops. Set without an error text, it
  // means that the chunks ended early.
  std::atomic<bool> dur{false};
};

// One chunk's enciphered bytes into the plaintext file.
void baytIsle(TcpAlim &a, QByteArrayView bayt) {
  ++a.satir;
  try {
    a.cozucu.besle(bayt.data(), bayt.size(), a.duz);
    // Deciphering a chunk may yield no plaintext yet; then there is nothing to write, but the
    // chunk still counts as taken.
    if (!a.duz.isEmpty() && !a.dosya->ekle(a.duz)) {
      a.hata = QStringLiteral("dosyaya yazılamadı");
      a.dur = true;
      return;
    }
    a.duzBayt += a.duz.size();
  } catch (const std::exception &e) {
    a.hata = QString::fromUtf8(e.what());
    a.dur = true;
  }
}

// A "file_data" line, read on a worker.
struct IlkParca {
  bool dosyaMi = false;  // a "file_data" line with bytes
  bool hedefte = false;  // they were decoded into the buffer parcaOku was given
  bool baskaTur = false; // a line of another kind (or not an object)
  QString hata;          // a line that cannot be read
  ls::DosyaParcasi p;
  bool adVar = false;
  std::optional<QDateTime> tarih;
};

// Where the string value of the last top-level key "bytes" lies in a line holding one
// JSON object, when that value has no escape; none for any other line (which then goes
// the whole way through the JSON reader). Only string boundaries are found here: the
// rest of the line is still read by the strict reader.
std::optional<std::pair<qsizetype, qsizetype>> baytAraligi(const QByteArray &s) {
  const qsizetype n = s.size();
  const char *c = s.constData();
  qsizetype i = 0;
  const auto bosluk = [&] {
    while (i < n && (c[i] == ' ' || c[i] == '\t' || c[i] == '\n' || c[i] == '\r'))
      ++i;
  };
  // Past a string starting at c[i] == '"'; false when it does not end. `kacis`: it held a
  // backslash.
  const auto metinAtla = [&](bool &kacis) {
    kacis = false;
    ++i;
    while (i < n) {
      const char *q = static_cast<const char *>(std::memchr(c + i, '"', size_t(n - i)));
      // The backslash is searched only up to the next quote. When one is found, it and the
      // character after it are skipped together, so an escaped quote does not end the string.
      const char *t = static_cast<const char *>(std::memchr(c + i, '\\', size_t((q ? q - c : n) - i)));
      if (t) {
        kacis = true;
        i = (t - c) + 2;
        continue;
      }
      if (!q)
        return false;
      i = (q - c) + 1;
      return true;
    }
    return false;
  };
  bosluk();
  if (i >= n || c[i] != '{')
    return std::nullopt;
  ++i;
  std::optional<std::pair<qsizetype, qsizetype>> bulunan;
  for (;;) {
    bosluk();
    if (i < n && c[i] == '}')
      break;
    if (i >= n || c[i] != '"')
      return std::nullopt;
    const qsizetype anahtarBas = i + 1;
    bool kacis = false;
    if (!metinAtla(kacis))
      return std::nullopt;
    // A key written with escapes is not recognised here, even if it spells the same word. parcaOku
    // notices that case by looking at the value the JSON reader ended up with.
    const bool baytMi = !kacis && QByteArrayView(c + anahtarBas, i - 1 - anahtarBas) == "bytes";
    bosluk();
    if (i >= n || c[i] != ':')
      return std::nullopt;
    ++i;
    bosluk();
    if (i >= n)
      return std::nullopt;
    if (c[i] == '"') {
      const qsizetype degerBas = i + 1;
      if (!metinAtla(kacis))
        return std::nullopt;
      if (baytMi)
        bulunan = kacis ? std::nullopt : std::optional(std::pair(degerBas, i - 1));
    } else if (c[i] == '{' || c[i] == '[') {
      int derinlik = 0;
      while (i < n) {
        // Strings inside nested values are stepped over whole, so brackets within them do not
        // disturb the depth.
        if (c[i] == '"') {
          if (!metinAtla(kacis))
            return std::nullopt;
          continue;
        }
        if (c[i] == '{' || c[i] == '[')
          ++derinlik;
        else if (c[i] == '}' || c[i] == ']')
          --derinlik;
        ++i;
        if (derinlik == 0)
          break;
      }
      if (baytMi)
        bulunan.reset();
    } else {
      while (i < n && c[i] != ',' && c[i] != '}')
        ++i;
      if (baytMi)
        bulunan.reset();
    }
    bosluk();
    if (i < n && c[i] == ',') {
      ++i;
      continue;
    }
    if (i < n && c[i] == '}')
      break;
    return std::nullopt;
  }
  ++i;
  bosluk();
  // Trailing content after the object rules out the shortcut, and the strict reader then judges
  // the full line.
  if (i != n)
    return std::nullopt;
  return bulunan;
}

// The line read as the typed reader reads it. A long base64 value is decoded straight
// from the line (into `hedef` when given: then `s.p.bayt` stays empty and `s.hedefte`
// tells); everything else of it goes through the strict JSON reader.
IlkParca parcaOku(const QByteArray &satir, QByteArray *hedef = nullptr) {
  IlkParca s;
  try {
    QByteArray kendi;
    QByteArray &cozulen = hedef ? *hedef : kendi;
    bool hizli = false;
    QByteArray kalan;
    if (const auto a = baytAraligi(satir); a && a->second - a->first >= 4096) {
      if (!katiBase64Coz(QByteArrayView(satir.constData() + a->first, a->second - a->first), cozulen))
        throw MesajTurHatasi("LanSenkron: \"bytes\" base64 değil");
      hizli = true;
      // The value is cut out but its quotes stay, so the JSON reader sees a valid line with an
      // empty "bytes".
      kalan = satir.left(a->first) + satir.mid(a->second);
    }
    std::optional<QJsonObject> m = jsonSatiriCoz(hizli ? kalan : satir);
    // An empty string here proves that the reader chose the value that was cut out. Something else
    // means that a differently written duplicate key took precedence, and the bytes decoded above
    // are dropped.
    if (m && hizli && m->value(QLatin1StringView("bytes")) != QJsonValue(QString())) {
      hizli = false; // another "bytes" won: read the line whole
      m = jsonSatiriCoz(satir);
    }
    const std::optional<QString> tip = m ? ls::mesajTipi(*m) : std::nullopt;
    if (!tip || *tip != QLatin1StringView(ls::tip::fileData)) {
      s.baskaTur = true;
      return s;
    }
    s.p = ls::fileDataOku(*m);
    if (hizli && hedef)
      s.hedefte = !cozulen.isEmpty();
    else if (hizli)
      s.p.bayt = std::move(kendi);
    s.dosyaMi = s.hedefte || !s.p.bayt.isEmpty();
    s.adVar = m->contains(QLatin1StringView("dosya_adi"));
    const QJsonValue t = m->value(QLatin1StringView("tarih"));
    if (t.isString())
      s.tarih = ls::tarihOku(t.toString());
  } catch (const std::exception &e) {
    s.hata = QString::fromUtf8(e.what());
  }
  return s;
}

IlkParca ilkParcaOku(const QByteArray &satir) { return parcaOku(satir); }

// A later line read and its bytes decoded into `hedef`, on any worker: lines are decoded
// side by side, only their deciphering keeps to their order.
IlkParca satirCoz(const TcpAlim &a, const QByteArray &satir, QByteArray *hedef) {
  // The empty result cannot be mistaken for a foreign line: the stop flag stays set, and satirIsle
  // tests it before looking at the result.
  if (a.dur)
    return {};
  return parcaOku(satir, hedef);
}

// A later line's bytes into the file, on the download's own worker (in arrival order).
void satirIsle(TcpAlim &a, const IlkParca &p, const QByteArray &cozulen) {
  if (a.dur)
    return;
  if (!p.hata.isEmpty()) {
    a.hata = p.hata;
    a.dur = true;
    return;
  }
  if (!p.dosyaMi) {
    // A line without file bytes ends the download with no error text. It is missing from the chunk
    // count, so dosyaIndir reports the file as incomplete.
    a.dur = true;
    return;
  }
  baytIsle(a, p.hedefte ? QByteArrayView(cozulen) : QByteArrayView(p.p.bayt));
}

} // namespace

// Second half of a deferred download: moves the finished temporaries to their targets in bulk and
// returns the targets that are in place. The paths must be those dosyaIndir returned, since the
// temporaries are found by deriving their names again.
QCoro::Task<QSet<QString>> ertelenenleriYerineKoy(QStringList hedefler, QSet<QString> yalnizBosa) {
  QList<IndirmeDosyasi::Yerlestirme> ciftler;
  ciftler.reserve(hedefler.size());
  for (const QString &h : hedefler)
    ciftler.append({indirmeGeciciYolu(h), h, yalnizBosa.contains(h)});
  auto koy = [ciftler = std::move(ciftler)] { return IndirmeDosyasi::topluYerineKoy(ciftler); };
  QCoro::Task<QSet<QString>> koyma = isciyeVer(std::move(koy));
  QSet<QString> yerinde;
  try {
    yerinde = co_await std::move(koyma);
  } catch (const std::exception &e) {
    qWarning().noquote() << "dosyaIndir: dosyalar yerine konamadı:" << e.what();
  }
  // The names are released whether or not the move worked; otherwise a failed batch would block
  // them for the rest of the process.
  for (const QString &h : hedefler)
    bosHedefYoluBirak(h);
  co_return yerinde;
}

// Returns the path written, or nothing on failure. With deferred placement the path is still only
// reserved and the bytes lie in the temporary, so the caller must follow with
// ertelenenleriYerineKoy.
QCoro::Task<std::optional<QString>> LanSenkronIstemcisi::dosyaIndir(QString guvenToken, QString hedefKlasor, QString ip,
                                                                    QString uuid, DosyaIndirSecenekleri s) {
  const QString kimlik = QStringLiteral("(") + uuid + u')';
  const QString kimlikB = u' ' + kimlik;
  if (!tekBilesenMi(uuid)) {
    qWarning().noquote() << "dosyaIndir: geçersiz uuid, indirilmedi.";
    co_return std::nullopt;
  }
  std::optional<Oge> satir = std::move(s.satir);
  // A row passed in by the caller saves the database read, but only if it belongs to this uuid.
  // When the read fails the name stays empty, the HTTP road is skipped and the peer supplies the
  // name over the sync port.
  if (!satir || satir->uuid != uuid) {
    satir.reset();
    try {
      QCoro::Task<std::optional<Oge>> okuma = db_.ogeler().ogeGetir(uuid);
      satir = co_await std::move(okuma);
    } catch (const std::exception &e) {
      qWarning().noquote() << "dosyaIndir" + kimlik + ": kayıt okunamadı:" << e.what();
    }
  }
  const QString ad = satir ? satir->dosyaAdi : QString();

  // The media server first.
  if (!ad.isEmpty()) {
    if (!tekBilesenMi(ad)) {
      qWarning().noquote() << "dosyaIndir" + kimlik + ": dosya adı tek bir yol parçası değil, indirilmedi.";
      co_return std::nullopt;
    }
    AyrilanBirakici ayrilan;
    QCoro::Task<std::optional<QString>> arama =
        bosHedefYolu(db_, hedefKlasor, ad, s.yedekleyenCihazId, uuid, s.hedefBos && s.yerineKoymaErtele);
    ayrilan.yol = co_await std::move(arama);
    if (!ayrilan.yol) {
      qWarning().noquote() << "dosyaIndir" + kimlik + ": hedefte boş ad bulunamadı.";
      co_return std::nullopt;
    }
    ParalelIndirAyarlari ay;
    ay.port = medyaPortu_;
    ay.enAzBoyut = satir->boyut;
    ay.yerineKoymaErtele = s.yerineKoymaErtele;
    ay.durdur = s.durdur;
    if (satir->tarih.isValid())
      ay.degisimZamani = satir->tarih;
    const bool goster = !s.sessizIlerleme;
    std::function<void(qint64, qint64)> ilerleme;
    if (goster || s.ilerleme)
      ilerleme = [cb = s.ilerleme, goster, ad](qint64 alinan, qint64 toplam) {
        if (goster)
          IndirmeIlerlemeServisi::tamBoyutGuncelle(ad, alinan, toplam);
        if (cb)
          cb(alinan, toplam);
      };
    if (goster)
      IndirmeIlerlemeServisi::tamBoyutBaslat(ad);
    bool tamam = false;
    try {
      QCoro::Task<bool> indirme =
          LanParalelIndir::indir(guvenToken, *ayrilan.yol, ip, ilerleme, uuid, s.yedek, s.yedekSira, s.yedekToplam, ay);
      tamam = co_await std::move(indirme);
    } catch (const std::exception &e) {
      qWarning().noquote() << "dosyaIndir" + kimlik + ": HTTP paralel hata (" + QString::fromUtf8(e.what()) +
                                  ") → TCP yolu.";
    }
    if (goster)
      IndirmeIlerlemeServisi::tamBoyutBitti();
    if (tamam) {
      qInfo().noquote() << "dosyaIndir" + kimlik + ": HTTP paralel yol başarılı.";
      // Copied before the guard is emptied, because the reset below would clear the value to be
      // returned.
      const std::optional<QString> yazilan = ayrilan.yol;
      if (!s.yerineKoymaErtele) // else the name stays held until it is in place
        bosHedefYoluBirak(*ayrilan.yol);
      ayrilan.yol.reset();
      co_return yazilan;
    }
    qInfo().noquote() << "dosyaIndir" + kimlik + ": HTTP paralel başarısız → TCP yolu.";
    // Must happen before the second road starts: its own search would find the name still reserved
    // and settle for "ad (2)".
    bosHedefYoluBirak(*ayrilan.yol);
    ayrilan.yol.reset();
    if (s.durdur && *s.durdur)
      co_return std::nullopt; // stopped by the caller: no other road
  }

  // The sync port: the chunks deciphered into the temporary file as they arrive.
  TcpYoluYeri yer(ip);
  QCoro::Task<void> yerAlma = yer.al();
  co_await std::move(yerAlma);
  if (s.durdur && *s.durdur)
    co_return std::nullopt;
  auto *sk = new QTcpSocket;
  SoketKapatici kapatici{sk};
  AyrilanBirakici ayrilan;
  std::optional<QString> gecici;
  std::optional<CanliGecici> kullanimda; // the temporary while this download writes it
  auto alim = std::make_shared<TcpAlim>(guvenToken);
  auto havuz = std::make_shared<QThreadPool>();
  // A single thread makes the pool a queue, which is what keeps the chunks in arrival order for
  // the cipher and the file.
  havuz->setMaxThreadCount(1);
  std::deque<QFuture<void>> isler;
  std::optional<QString> sonuc;
  bool bitisGonderildi = false;
  try {
    QCoro::Task<void> baglanma = senkronPortunaBaglan(*sk, ip, kDosyaBaglantiMs);
    co_await std::move(baglanma);
    TcpCerceveOkuyucu okuyucu(sk);
    QCoro::Task<bool> dogrulama = tokenOnaylat(*sk, okuyucu, guvenToken, kDosyaOnayMs);
    const bool onay = co_await std::move(dogrulama);
    if (!onay) {
      sk->abort();
      co_return std::nullopt; // a refused token: no log line
    }
    tcpJsonGonder(*sk, ls::fileRequest(uuid, s.yedek));
    // A chunk is 524,288 enciphered bytes in base64 plus its keys.
    okuyucu.sinirAyarla(std::min<qint64>(satirSiniri_, 4LL * 1024 * 1024));

    QCoro::Task<std::optional<QByteArray>> ilkOkuma = okuyucu.satirOku(kDosyaSatirMs);
    std::optional<QByteArray> ilkSatir = co_await std::move(ilkOkuma);
    IlkParca ilk;
    if (ilkSatir) {
      auto coz = [b = std::move(*ilkSatir)] { return ilkParcaOku(b); };
      QCoro::Task<IlkParca> cozme = isciyeVer(std::move(coz));
      ilk = co_await std::move(cozme);
    }
    if (!ilk.hata.isEmpty())
      throw std::runtime_error(ilk.hata.toStdString());
    if (!ilk.dosyaMi) {
      // Nothing at all: the peer refuses or lacks the file.
      tcpJsonGonder(*sk, ls::syncDone());
      co_return std::nullopt;
    }
    const qint64 beklenenSatir = ilk.p.toplam;
    // The peer's figure comes first, then the one in the row. With neither it is 0, and the size
    // test at the end cannot fail.
    const qint64 beklenenBoyut = ilk.p.boyut.value_or(satir ? satir->boyut : 0);
    const QString tcpAd = ilk.adVar ? ilk.p.dosyaAdi : uuid + QStringLiteral(".bin");
    if (!tekBilesenMi(tcpAd)) {
      qWarning().noquote() << "Dosya adı geçersiz" + kimlikB + ": tek bir yol parçası değil, indirilmedi.";
      tcpJsonGonder(*sk, ls::syncDone());
      co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> arama = bosHedefYolu(db_, hedefKlasor, tcpAd, s.yedekleyenCihazId, uuid);
    ayrilan.yol = co_await std::move(arama);
    if (!ayrilan.yol) {
      qWarning().noquote() << "Dosya indirme hata" + kimlikB + ": hedefte boş ad bulunamadı.";
      tcpJsonGonder(*sk, ls::syncDone());
      co_return std::nullopt;
    }
    // The early returns above all happen before this is set. They can therefore skip the cleanup
    // at the end, which a return from below this point must not do.
    gecici = indirmeGeciciYolu(*ayrilan.yol);
    kullanimda.emplace(*gecici);
    auto hazirlik = [g = *gecici] { return IndirmeDosyasi::hazirla(g, 0); };
    QCoro::Task<QString> hazirlama = isciyeVer(std::move(hazirlik));
    const QString hazirlikHatasi = co_await std::move(hazirlama);
    if (!hazirlikHatasi.isEmpty())
      throw std::runtime_error(hazirlikHatasi.toStdString());
    // Has to exist before the first job is queued, as baytIsle uses it without a check.
    alim->dosya = std::make_unique<IndirmeDosyasi>(*gecici);
    isler.push_back(QtConcurrent::run(havuz.get(), [alim, b = std::move(ilk.p.bayt)] { baytIsle(*alim, b); }));

    qint64 okunan = 1;
    while (okunan < beklenenSatir && !alim->dur) {
      QCoro::Task<std::optional<QByteArray>> okuma = okuyucu.satirOku(kDosyaSatirMs);
      std::optional<QByteArray> satirBayt = co_await std::move(okuma);
      if (!satirBayt)
        break; // the connection closed
      ++okunan;
      // Decoded on any worker, into the ring's place of this chunk (no chunk in flight
      // holds it: at most nine are), then deciphered and written in order.
      QByteArray *yer = &alim->cozulen[std::size_t(okunan % TcpAlim::kCozumYeri)];
      QFuture<IlkParca> cozum =
          QtConcurrent::run([alim, yer, b = std::move(*satirBayt)] { return satirCoz(*alim, b, yer); });
      isler.push_back(QtConcurrent::run(havuz.get(), [alim, yer, cozum]() mutable {
        // Blocks the private pool's thread until this chunk is decoded. Decoding runs in the
        // global pool, so the two do not compete for that one thread.
        const IlkParca p = cozum.result();
        satirIsle(*alim, p, *yer);
      }));
      // At most a few chunks wait for the worker.
      while (isler.size() > 8) {
        QFuture<void> f = isler.front();
        isler.pop_front();
        co_await f;
      }
    }
    while (!isler.empty()) {
      QFuture<void> f = isler.front();
      isler.pop_front();
      co_await f;
    }

    if (!alim->hata.isEmpty())
      throw std::runtime_error(alim->hata.toStdString());
    if (alim->satir < beklenenSatir) {
      qWarning().noquote() << QStringLiteral("Dosya indirme eksik (%1): parça %2/%3, bayt %4/%5")
                                  .arg(uuid)
                                  .arg(alim->satir)
                                  .arg(beklenenSatir)
                                  .arg(alim->cozucu.alinan())
                                  .arg(ilk.p.boyut ? QString::number(*ilk.p.boyut) : QStringLiteral("?"));
      tcpJsonGonder(*sk, ls::syncDone());
      bitisGonderildi = true;
      // The empty text tells the handler that the reason is already logged.
      throw std::runtime_error("");
    }
    // The cipher can judge the whole only after the last chunk, when plaintext is already in the
    // temporary. For this reason nothing appears under the target name before this test has
    // passed.
    if (!alim->cozucu.bitir()) {
      qWarning().noquote() << "Dosya şifre çözme başarısız" + kimlikB + " — bütünlük/kimlik hatası.";
      tcpJsonGonder(*sk, ls::syncDone());
      bitisGonderildi = true;
      throw std::runtime_error("");
    }
    // Only a shorter result fails: with 1,000 bytes expected, 999 is refused and 1,200 is
    // accepted.
    if (alim->duzBayt < beklenenBoyut) {
      qWarning().noquote() << QStringLiteral("Dosya indirme eksik (%1): parça %2/%3, bayt %4/%5")
                                  .arg(uuid)
                                  .arg(alim->satir)
                                  .arg(beklenenSatir)
                                  .arg(alim->duzBayt)
                                  .arg(beklenenBoyut);
      tcpJsonGonder(*sk, ls::syncDone());
      bitisGonderildi = true;
      throw std::runtime_error("");
    }
    std::optional<QDateTime> zaman =
        satir && satir->tarih.isValid() ? std::optional<QDateTime>(satir->tarih) : ilk.tarih;
    auto bitir = [g = *gecici, h = *ayrilan.yol, boy = alim->duzBayt, zaman, ertele = s.yerineKoymaErtele] {
      // Deferred, the file only gets its final size and date and keeps its temporary name;
      // otherwise it also moves to the target.
      return ertele ? IndirmeDosyasi::hazirla(g, boy, zaman) : IndirmeDosyasi::yerineKoy(g, h, boy, zaman);
    };
    QCoro::Task<QString> bitirme = isciyeVer(std::move(bitir));
    const QString bitirmeHatasi = co_await std::move(bitirme);
    if (!bitirmeHatasi.isEmpty())
      throw std::runtime_error(bitirmeHatasi.toStdString());
    // From here the temporary is finished or moved, and an empty value keeps the cleanup below
    // from deleting it.
    gecici.reset();
    qInfo().noquote() << QStringLiteral("Dosya indirildi: %1 (%2 bayt)").arg(*ayrilan.yol).arg(alim->duzBayt);
    tcpJsonGonder(*sk, ls::syncDone());
    sonuc = ayrilan.yol;
    if (s.yerineKoymaErtele)
      ayrilan.yol.reset(); // the name stays held until it is in place
  } catch (const std::exception &e) {
    const QString neden = QString::fromUtf8(e.what());
    if (!neden.isEmpty())
      qWarning().noquote() << "Dosya indirme hata" + kimlikB + ":" << neden;
    // After a farewell message the connection may close in the normal way; an abort could discard
    // the message before it is sent.
    if (!bitisGonderildi)
      sk->abort();
  }
  // Every queued chunk has run before the temporary file goes.
  alim->dur = true;
  for (QFuture<void> &f : isler)
    f.waitForFinished();
  havuz->waitForDone();
  if (gecici) {
    // Destroys the file object before the file itself is removed; no job can use it any more.
    alim->dosya.reset();
    auto sil = [g = *gecici] { IndirmeDosyasi::sil(g); };
    QCoro::Task<void> silme = isciyeVer(std::move(sil));
    co_await std::move(silme);
  }
  co_return sonuc;
}

// Fetches one thumbnail, stores it as "uuid.jpg" in the remote folder and then records its path.
// Returns false for a refusal, an unexpected answer or a failure.
QCoro::Task<bool> LanSenkronIstemcisi::thumbnailIndir(QString guvenToken, QString ip, QString uuid) {
  // The uuid becomes a file name below, so its form is checked before a connection is opened.
  if (!ls::ogeAnahtariMi(uuid))
    co_return false;
  auto *sk = new QTcpSocket;
  SoketKapatici kapatici{sk};
  try {
    QCoro::Task<void> baglanma = senkronPortunaBaglan(*sk, ip, kDosyaBaglantiMs);
    co_await std::move(baglanma);
    TcpCerceveOkuyucu okuyucu(sk);
    QCoro::Task<bool> dogrulama = tokenOnaylat(*sk, okuyucu, guvenToken, kDosyaOnayMs);
    const bool onay = co_await std::move(dogrulama);
    if (!onay) {
      sk->abort();
      co_return false;
    }
    tcpJsonGonder(*sk, ls::thumbnailRequest(uuid));
    // Base64 adds a third, so twice the image limit has room for the largest image and the rest of
    // the line. The decoded size is still checked by itself.
    okuyucu.sinirAyarla(std::min<qint64>(satirSiniri_, 2 * kThumbnailSiniri));
    QCoro::Task<std::optional<QJsonObject>> okuma = okuyucu.oku(kThumbnailYanitMs);
    const std::optional<QJsonObject> m = co_await std::move(okuma);
    const std::optional<QString> tip = m ? ls::mesajTipi(*m) : std::nullopt;
    const QJsonValue b = m ? m->value(QLatin1StringView("bytes")) : QJsonValue();
    if (!tip || *tip != QLatin1StringView(ls::tip::thumbnailData) || !b.isString() || b.toString().isEmpty()) {
      sk->abort();
      co_return false;
    }
    const std::optional<QByteArray> bayt = base64Coz(b.toString());
    if (!bayt)
      throw std::runtime_error("\"bytes\" base64 değil");
    if (bayt->size() > kThumbnailSiniri)
      throw std::runtime_error("thumbnail çok büyük");
    const QString klasor = uzakThumbnailKlasoru();
    const QString yol = klasor + u'/' + uuid + QStringLiteral(".jpg");
    auto yaz = [klasor, yol, veri = *bayt] { return QDir().mkpath(klasor) && geciciyleYaz(yol, veri); };
    QCoro::Task<bool> yazma = isciyeVer(std::move(yaz));
    const bool yazildi = co_await std::move(yazma);
    if (!yazildi)
      throw std::runtime_error("dosya yazılamadı");
    // Only after the file is in place, so that the database does not point to an image that was
    // never written.
    db_.turevler().thumbnailErtelenmisAta(uuid, yol);
    tcpJsonGonder(*sk, ls::syncDone());
    co_return true;
  } catch (const std::exception &e) {
    qWarning().noquote() << "Thumbnail indirme hata (" + uuid + "):" << e.what();
  }
  sk->abort();
  co_return false;
}

// Fetches many thumbnails as one zip in a single answer and returns how many were stored and
// recorded. Items the peer leaves out just lower the count.
QCoro::Task<qint64> LanSenkronIstemcisi::thumbnailleriTopluIndir(QString guvenToken, QString ip, QStringList uuidler) {
  if (uuidler.isEmpty())
    co_return 0;
  auto *sk = new QTcpSocket;
  SoketKapatici kapatici{sk};
  try {
    QCoro::Task<void> baglanma = senkronPortunaBaglan(*sk, ip, kDosyaBaglantiMs);
    co_await std::move(baglanma);
    TcpCerceveOkuyucu okuyucu(sk);
    QCoro::Task<bool> dogrulama = tokenOnaylat(*sk, okuyucu, guvenToken, kDosyaOnayMs);
    const bool onay = co_await std::move(dogrulama);
    if (!onay) {
      sk->abort();
      co_return 0;
    }
    tcpJsonGonder(*sk, ls::thumbnailBatchRequest(uuidler));
    okuyucu.sinirAyarla(satirSiniri_);
    QCoro::Task<std::optional<QJsonObject>> okuma = okuyucu.oku(kTopluThumbnailYanitMs);
    const std::optional<QJsonObject> m = co_await std::move(okuma);
    const std::optional<QString> tip = m ? ls::mesajTipi(*m) : std::nullopt;
    if (!tip || *tip != QLatin1StringView(ls::tip::thumbnailBatchData)) {
      sk->abort();
      co_return 0;
    }
    const QJsonValue b = m->value(QLatin1StringView("bytes"));
    if (!b.isString() || b.toString().isEmpty()) {
      sk->abort();
      co_return 0;
    }
    // Entry names from the archive turn into file names, so the unpacking is given a set holding
    // only requested uuids of valid form.
    QSet<QString> istenen;
    for (const QString &u : uuidler)
      if (ls::ogeAnahtariMi(u))
        istenen.insert(u);
    const QString klasor = uzakThumbnailKlasoru();
    auto ac = [metin = b.toString(), istenen, klasor] {
      QHash<QString, QString> yazilan;
      const std::optional<QByteArray> zip = base64Coz(metin);
      if (!zip)
        throw std::runtime_error("\"bytes\" base64 değil");
      const auto girdiler = zipGirdileri(*zip, istenen, LanSenkronIstemcisi::kThumbnailSiniri);
      if (!girdiler.isEmpty() && !QDir().mkpath(klasor))
        throw std::runtime_error("klasör oluşturulamadı");
      for (const auto &[anahtar, veri] : girdiler) {
        const QString yol = klasor + u'/' + anahtar + QStringLiteral(".jpg");
        // The first failed write ends the loop, but the files already written are kept and still
        // recorded.
        if (!geciciyleYaz(yol, veri))
          break;
        yazilan.insert(anahtar, yol);
      }
      return yazilan;
    };
    QCoro::Task<QHash<QString, QString>> acma = isciyeVer(std::move(ac));
    QHash<QString, QString> yazilan = co_await std::move(acma);
    // Taken before the map is moved into the database call, after which its size could not be
    // relied on.
    const qint64 adet = yazilan.size();
    if (!yazilan.isEmpty()) {
      QCoro::Task<void> atama = db_.turevler().thumbnailleriTopluAta(std::move(yazilan));
      co_await std::move(atama);
    }
    tcpJsonGonder(*sk, ls::syncDone());
    co_return adet;
  } catch (const std::exception &e) {
    qWarning().noquote() << "Toplu thumbnail indirme hata:" << e.what();
  }
  sk->abort();
  co_return 0;
}

// Registers finished backup copies as local items and clears the marks on the peer's rows. It
// expects the files under their final names, since size and name are read from disk.
QCoro::Task<void> yedekKopyalariniKaydet(Veritabani &db, std::vector<std::pair<Oge, QString>> kopyalar, QString cihazId) {
  // The time is taken once, outside the worker, so the whole batch carries the same stamp.
  auto kur = [kopyalar = std::move(kopyalar), cihazId, simdi = saat().simdi()] {
    std::vector<std::pair<QString, OgelerCompanion>> kayitlar;
    kayitlar.reserve(kopyalar.size());
    QStringList isaretler;
    for (const auto &[uzak, hedefYol] : kopyalar) {
      const QFileInfo fi(hedefYol);
      // If the file cannot be found, the size the peer reported stands in for it.
      const qint64 boyut = fi.isFile() ? fi.size() : uzak.boyut;
      // The copy may have taken a free name ("ad (2).uzanti"): the row names the file as
      // it is on disk, as a scan of the folder would. The download gave it the item's
      // date. The key is the one the database gives the path, in the same transaction.
      auto c = OgelerCompanion::insert(QString(), fi.path(), fi.fileName(), uzak.tur, uzak.tarih, simdi);
      // An empty device id marks the row as local. Together with the backup device and the source
      // uuid set below, it lets adayDurumu recognise the file as this item's own copy on a later
      // run.
      c.cihazId = QString();
      c.goreliYol = fi.fileName();
      c.boyut = boyut;
      c.thumbnailYolu = QString();
      c.orijinalYerelMi = true;
      c.silindi = false;
      c.yedekleyenCihazId = cihazId;
      c.kaynakUuid = uzak.uuid;
      kayitlar.emplace_back(hedefYol, std::move(c));
      isaretler << uzak.uuid;
    }
    return std::pair(std::move(kayitlar), std::move(isaretler));
  };
  QCoro::Task<std::pair<std::vector<std::pair<QString, OgelerCompanion>>, QStringList>> kurma =
      isciyeVer(std::move(kur));
  auto [kayitlar, isaretler] = co_await std::move(kurma);
  // Its key, its row and the cleared mark of the peer's row, in one transaction.
  QCoro::Task<void> yazma = db.ogeler().yerelKopyalariKaydet(std::move(kayitlar), std::move(isaretler));
  co_await std::move(yazma);
}

} // namespace kavilo
