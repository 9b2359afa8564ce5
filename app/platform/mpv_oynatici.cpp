/*
 * Wraps one libmpv handle in a QObject: olustur() builds it, the load functions queue a source,
 * and libmpv's events come back as signals. The wakeup callback posts olaylariIsle() to the
 * owner's thread, which drains the queue and passes each event to olayiIsle(). The load functions
 * record their sources in izinliYollar_ or agGirdileri_ before they queue them; the on_load hook
 * looks the source up there, then sets options for that file or stops the load. Shutting down cuts
 * the callback first and then destroys the core, on a worker thread in kapat() or in place in the
 * destructor.
 */
#include "platform/mpv_oynatici.h"

#include "cekirdek/gorev.h"
#include "platform/mpv_kitapligi.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <clocale>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// libmpv refuses to start unless numbers are formatted the C way; Qt sets the user's
// locale when the application object is made, so this is checked before each create.
void _sayiYerelAyariniDuzelt() {
  // With a null second argument setlocale only reports the current setting. A null answer counts
  // as "not C". The change is process-wide but limited to number formatting; the other locale
  // categories stay as they were.
  const char *simdiki = std::setlocale(LC_NUMERIC, nullptr);
  if (simdiki == nullptr || std::strcmp(simdiki, "C") != 0)
    std::setlocale(LC_NUMERIC, "C");
}

// libmpv's functions, once a player exists (there is no handle without them).
const MpvIslevleri &_mpv() { return *mpvIslevleri(); }

// The name under which the on_load hook is registered, to tell its events apart.
constexpr quint64 _yuklemeKancasi = 1;

} // namespace

MpvOynatici::MpvOynatici(QObject *ebeveyn) : QObject(ebeveyn) {}

MpvOynatici::~MpvOynatici() {
  if (mpv_ == nullptr)
    return;
  // The callback holds a bare pointer to this object, so it is cut before the core goes. After
  // kapat() mpv_ is already null and the destructor has returned above.
  uyandirmayiKes();
  _mpv().terminate_destroy(mpv_);
  mpv_ = nullptr;
}

// olustur() gives up at the first option libmpv refuses, so each name here must be one that the
// libmpv in use knows.
std::vector<std::pair<QByteArray, QByteArray>> MpvOynatici::yalitimSecenekleri() {
  return {
      {"config", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      {"load-stats-overlay", "no"},
      {"load-osd-console", "no"},
      {"load-auto-profiles", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"terminal", "no"},
      {"resume-playback", "no"},
      {"save-position-on-quit", "no"},
      {"autoload-files", "no"},
      {"sub-auto", "no"},
      {"audio-file-auto", "no"},
      {"cover-art-auto", "no"},
      {"access-references", "no"},
      {"load-unsafe-playlists", "no"},
  };
}

// Asks mpvIslevleri() itself instead of _mpv(), because this is static and can be called when no
// player exists or libmpv could not be opened; the bare number is the answer then.
QString MpvOynatici::hataMetni(int kod) {
  const MpvIslevleri *m = mpvIslevleri();
  return m != nullptr ? QString::fromUtf8(m->error_string(kod)) : u"libmpv hata kodu %1"_s.arg(kod);
}

bool MpvOynatici::olustur(const std::vector<std::pair<QByteArray, QByteArray>> &secenekler, QString *hata) {
  if (mpv_ != nullptr) {
    *hata = u"oynatıcı zaten oluşturuldu"_s;
    return false;
  }
  // Without libmpv (its reason is logged once) as when libmpv cannot create a player.
  if (mpvIslevleri() == nullptr) {
    *hata = u"libmpv yok"_s;
    return false;
  }
  _sayiYerelAyariniDuzelt();
  // The handle stays in the local h until the last step that can fail has passed, and each failure
  // below destroys it. mpv_ is therefore non-null only for a player that is fully set up.
  mpv_handle *h = _mpv().create();
  if (h == nullptr) {
    *hata = u"mpv_create başarısız"_s;
    return false;
  }
  // Options go in before initialize because some of them, such as config and load-scripts, take
  // effect during it. One refusal ends the whole creation, so no player runs with just part of the
  // list.
  for (const auto &[ad, deger] : secenekler) {
    const int r = _mpv().set_option_string(h, ad.constData(), deger.constData());
    if (r < 0) {
      *hata = u"seçenek %1=%2 kabul edilmedi: %3"_s.arg(QString::fromUtf8(ad), QString::fromUtf8(deger), hataMetni(r));
      _mpv().terminate_destroy(h);
      return false;
    }
  }
  if (const int r = _mpv().initialize(h); r < 0) {
    *hata = u"mpv_initialize başarısız: "_s + hataMetni(r);
    _mpv().terminate_destroy(h);
    return false;
  }
  // Every load passes through this hook before its source is opened.
  if (const int r = _mpv().hook_add(h, _yuklemeKancasi, "on_load", 0); r < 0) {
    *hata = u"yükleme kancası eklenemedi: "_s + hataMetni(r);
    _mpv().terminate_destroy(h);
    return false;
  }
  mpv_ = h;
  _mpv().set_wakeup_callback(
      mpv_,
      [](void *d) {
        // Three wakeups before the drain runs post a single call: the first exchange returns false
        // and posts, the other two see true.
        auto *o = static_cast<MpvOynatici *>(d);
        // libmpv's thread: only post the drain, once until it has run.
        if (!o->uyandirmaBekliyor_.exchange(true))
          QMetaObject::invokeMethod(o, "olaylariIsle", Qt::QueuedConnection);
      },
      this);
  return true;
}

void MpvOynatici::uyandirmayiKes() {
  // libmpv calls the callback under the same lock that this takes: once it returns, no
  // callback runs with this object any more.
  _mpv().set_wakeup_callback(mpv_, nullptr, nullptr);
}

namespace {
// One prefix for all players, built on first use. It can be set from any thread, so it is touched
// only with _yerelAkisKilidi() held.
QString &_yerelAkisOneki() {
  static QString o;
  return o;
}
std::mutex &_yerelAkisKilidi() {
  static std::mutex m;
  return m;
}
// Accepts a route, then a key of exactly 32 characters from 0-9 and a-f, then a query if one is
// allowed. The first route that matches decides the answer. Anything after the key counts towards
// its length: a key followed by "/x" is 34 characters long and fails.
bool _akisKuyrugu(QStringView kalan, const QStringList &rotalar, bool sorguOlabilir) {
  for (const QString &r : rotalar) {
    if (!kalan.startsWith(r))
      continue;
    QStringView anahtar = kalan.sliced(r.size());
    // The query is checked and cut off before the key's length is measured. "?t=5&k=a_b" passes,
    // "?t=%20" fails at the percent sign, and a lone "?" leaves an empty query, which passes.
    if (const qsizetype s = anahtar.indexOf(u'?'); s >= 0) {
      if (!sorguOlabilir)
        return false;
      const QStringView sorgu = anahtar.sliced(s + 1);
      for (const QChar c : sorgu)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'=' && c != u'&' && c != u'_' && c != u'-' &&
            c != u'.')
          return false;
      anahtar = anahtar.first(s);
    }
    if (anahtar.size() != 32)
      return false;
    for (const QChar c : anahtar)
      if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
        return false;
    return true;
  }
  return false;
}
} // namespace

void MpvOynatici::yerelAkisOnekiAyarla(const QString &onek) {
  std::lock_guard k(_yerelAkisKilidi());
  _yerelAkisOneki() = onek;
}

bool MpvOynatici::akisAdresiIzinliMi(const QString &url, const QString &lanAdresi) {
  QString onek;
  {
    // Copied under the lock, so the matching below works on its own string even if another thread
    // installs a new prefix meanwhile.
    std::lock_guard k(_yerelAkisKilidi());
    onek = _yerelAkisOneki();
  }
  // A URL that starts with the loopback prefix is decided here: with a wrong tail it is refused
  // without trying the device address. The empty check is needed because every string starts with
  // an empty one.
  if (!onek.isEmpty() && url.startsWith(onek))
    return _akisKuyrugu(QStringView(url).sliced(onek.size()), {u"video_parca/"_s, u"video_akis/"_s, u"ses_akis/"_s},
                        false);
  if (lanAdresi.isEmpty())
    return false;
  // Parsed as a literal IP address, so a host name gives a null address and is refused. An IPv6
  // address is put in brackets below, without which its colons would run into the port's.
  const QHostAddress a(lanAdresi);
  if (a.isNull())
    return false;
  const QString sahip = u"http://%1:34804/"_s.arg(
      a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString());
  if (!url.startsWith(sahip))
    return false;
  return _akisKuyrugu(QStringView(url).sliced(sahip.size()), {u"medya/"_s, u"medya_proxy/"_s}, true);
}

bool MpvOynatici::akisAc(const QString &url, QString *hata, const QString &lanAdresi) {
  if (mpv_ == nullptr) {
    *hata = u"oynatıcı yok"_s;
    return false;
  }
  if (!akisAdresiIzinliMi(url, lanAdresi)) {
    *hata = u"izin verilmeyen akış adresi"_s;
    return false;
  }
  // Replaces the earlier paths, and does so before the command is queued. The hook compares the
  // source libmpv reports with this exact text.
  izinliYollar_ = QSet<QString>{url};
  const QByteArray u = url.toUtf8();
  const char *komut[] = {"loadfile", u.constData(), "replace", nullptr};
  if (const int r = _mpv().command_async(mpv_, 0, komut); r < 0) {
    *hata = u"loadfile başarısız: "_s + hataMetni(r);
    return false;
  }
  return true;
}

bool MpvOynatici::dosyaYukle(const QString &yol, QString *hata) { return dosyalarYukle(QStringList{yol}, hata); }

bool MpvOynatici::dosyalarYukle(const QStringList &yollar, QString *hata) {
  if (mpv_ == nullptr) {
    *hata = u"oynatıcı yok"_s;
    return false;
  }
  if (yollar.isEmpty()) {
    *hata = u"dosya listesi boş"_s;
    return false;
  }
  QStringList mutlaklar;
  mutlaklar.reserve(yollar.size());
  // All paths are checked before izinliYollar_ or the playlist changes, so one missing file or
  // directory in the list leaves the earlier state alone.
  for (const QString &yol : yollar) {
    const QFileInfo bilgi(yol);
    if (!bilgi.isFile()) {
      *hata = bilgi.exists() ? u"sıradan bir dosya değil"_s : u"dosya yok"_s;
      return false;
    }
    // An absolute path begins with '/': libmpv can read it neither as an option nor as a
    // "protocol://" URL, whatever the file is called.
    mutlaklar.push_back(QDir::cleanPath(bilgi.absoluteFilePath()));
  }
  // The same cleaned text goes into the set and to loadfile, so the hook's lookup matches:
  // "/v/a/../b.mkv" is both recorded and loaded as "/v/b.mkv".
  izinliYollar_ = QSet<QString>(mutlaklar.begin(), mutlaklar.end());
  // Three files give replace, append, append: the first takes over the playlist and starts, the
  // others wait behind it in order.
  for (qsizetype i = 0; i < mutlaklar.size(); ++i) {
    const QByteArray yerel = QFile::encodeName(mutlaklar[i]);
    const char *komut[] = {"loadfile", yerel.constData(), i == 0 ? "replace" : "append", nullptr};
    if (const int r = _mpv().command_async(mpv_, 0, komut); r < 0) {
      *hata = u"loadfile başarısız: "_s + hataMetni(r);
      return false;
    }
  }
  return true;
}

// A comma-separated list, the form libavformat's protocol_whitelist takes. libavformat also checks
// the protocols that another one is built on, so tcp and tls must stay: http opens tcp, and https
// opens tls over it.
QByteArray MpvOynatici::agProtokolleri() {
  return "http,https,tls,tcp,udp,rtp,srtp,rtsp,rtsps,rtmp,rtmps,rtmpt,rtmpts,mmsh,mmst,crypto";
}

namespace {

// StrictMode refuses a malformed address instead of repairing it. A host is required as well, so a
// listed scheme with nothing between its slashes fails, and a file address already fails on its
// scheme.
bool _agAdresiMi(const QString &adres) {
  if (adres.isEmpty() || adres.size() > 8192)
    return false;
  for (const QChar c : adres)
    if (c.isSpace() || c.category() == QChar::Other_Control)
      return false;
  const QUrl u(adres, QUrl::StrictMode);
  static const QSet<QString> semalar{u"http"_s, u"https"_s, u"rtsp"_s, u"rtsps"_s,
                                     u"rtmp"_s, u"rtmps"_s, u"mms"_s,  u"mmsh"_s};
  return u.isValid() && semalar.contains(u.scheme().toLower()) && !u.host().isEmpty();
}

// CR or LF would end the header line early and turn the rest of the value into a header of its
// own.
bool _baslikTemizMi(const QString &s) {
  for (const QChar c : s)
    if (c == u'\r' || c == u'\n' || c == QChar(0))
      return false;
  return true;
}

// A node tree libmpv reads: strings kept alive beside the nodes.
struct NodeAgaci {
  // The nodes hold bare pointers to these strings, so the tree must outlive the call that reads
  // it. kok also points at this object's own liste: a copied tree would still refer to the
  // original. Build it in place, with one kur() for each tree, since a second call would append to
  // the first.
  std::vector<QByteArray> metinler;
  std::vector<mpv_node> ogeler;
  std::vector<char *> anahtarlar;
  mpv_node_list liste{};
  mpv_node kok{};

  const char *tut(const QByteArray &b) {
    metinler.push_back(b);
    return metinler.back().constData();
  }
  // An array of strings, or a map of string to string.
  void kur(const std::vector<std::pair<QByteArray, QByteArray>> &ciftler, bool harita) {
    metinler.reserve(ciftler.size() * 2);
    for (const auto &[a, d] : ciftler) {
      mpv_node n{};
      n.format = MPV_FORMAT_STRING;
      n.u.string = const_cast<char *>(tut(d));
      ogeler.push_back(n);
      if (harita)
        anahtarlar.push_back(const_cast<char *>(tut(a)));
    }
    // These pointers are taken after the loop because push_back may move the storage. Two pairs as
    // a map give num 2, two keys and four kept strings; as an array, keys stays null and the first
    // half of each pair is ignored.
    liste.num = int(ogeler.size());
    liste.values = ogeler.data();
    liste.keys = harita ? anahtarlar.data() : nullptr;
    kok.format = harita ? MPV_FORMAT_NODE_MAP : MPV_FORMAT_NODE_ARRAY;
    kok.u.list = &liste;
  }
};

} // namespace

bool MpvOynatici::adreslerYukle(const std::vector<MpvAgGirdisi> &girdiler, int baslangic, QString *hata) {
  if (mpv_ == nullptr) {
    *hata = u"oynatıcı yok"_s;
    return false;
  }
  if (girdiler.empty() || baslangic < 0 || baslangic >= int(girdiler.size())) {
    *hata = u"adres listesi boş ya da başlangıç dışında"_s;
    return false;
  }
  // Every address is checked before a member changes, so a list refused here leaves the earlier
  // one as it was.
  for (const MpvAgGirdisi &g : girdiler)
    if (!_agAdresiMi(g.adres)) {
      *hata = u"ağ adresi değil"_s;
      return false;
    }
  izinliYollar_.clear();
  agGirdileri_.clear();
  // Keyed by the exact address text, which the load hook looks up. An address listed twice keeps
  // the headers of its last entry for both.
  for (const MpvAgGirdisi &g : girdiler)
    agGirdileri_.insert(g.adres, g);
  // The start entry replaces the list and plays; the others are put around it once its
  // load has begun (agListeyiTamamla), so none of them is opened first.
  agBekleyen_ = girdiler;
  agBaslangic_ = baslangic;
  const QByteArray adres = girdiler[std::size_t(baslangic)].adres.toUtf8();
  const char *komut[] = {"loadfile", adres.constData(), "replace", nullptr};
  if (const int r = _mpv().command_async(mpv_, 0, komut); r < 0) {
    *hata = u"loadfile başarısız: "_s + hataMetni(r);
    agBekleyen_.clear();
    return false;
  }
  return true;
}

void MpvOynatici::agListeyiTamamla() {
  // Taking the list out leaves agBekleyen_ empty, so the hooks of later entries do not add it
  // again.
  const std::vector<MpvAgGirdisi> girdiler = std::exchange(agBekleyen_, {});
  const int n = int(girdiler.size()), b = agBaslangic_;
  auto ekle = [this](const MpvAgGirdisi &g) {
    const QByteArray adres = g.adres.toUtf8();
    const char *komut[] = {"loadfile", adres.constData(), "append", nullptr};
    _mpv().command(mpv_, komut);
  };
  for (int i = b + 1; i < n; ++i)
    ekle(girdiler[std::size_t(i)]);
  // Entries before the start are appended at the end and then moved forward. With n = 4 and b = 2
  // the playlist holds 2, 3 by now; entry 0 lands at index 4 - 2 + 0 = 2 and moves to 0, then
  // entry 1 lands at 3 and moves to 1, which gives 0, 1, 2, 3.
  for (int i = 0; i < b; ++i) {
    ekle(girdiler[std::size_t(i)]);
    const QByteArray son = QByteArray::number(n - b + i), yer = QByteArray::number(i);
    const char *tasi[] = {"playlist-move", son.constData(), yer.constData(), nullptr};
    _mpv().command(mpv_, tasi);
  }
}

void MpvOynatici::agSecenekleriniUygula(const MpvAgGirdisi &girdi) {
  // Called inside the load hook of this entry: file-local options last for it alone.
  std::vector<std::pair<QByteArray, QByteArray>> satirlar;
  QByteArray kullaniciAjani, cerezler;
  // libavformat matches a cookie's domain against the request's host and port as written.
  const QUrl url(girdi.adres);
  const QString host = url.port() >= 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
  // User-Agent and Cookie are matched in any letter case and go to options of their own; of
  // several user agents the last wins. The cookie header "a=1; b=2" for host h and port 8080
  // becomes two lines, "a=1; path=/; domain=h:8080" and "b=2; path=/; domain=h:8080". A part
  // without "=" is skipped.
  for (const auto &[ad, deger] : girdi.basliklar) {
    if (ad.trimmed().isEmpty() || ad.contains(u':') || !_baslikTemizMi(ad) || !_baslikTemizMi(deger))
      continue;
    if (ad.compare(u"User-Agent"_s, Qt::CaseInsensitive) == 0) {
      kullaniciAjani = deger.toUtf8();
    } else if (ad.compare(u"Cookie"_s, Qt::CaseInsensitive) == 0) {
      // libavformat's cookies: one Set-Cookie form per line, kept to this host.
      for (const QString &c : deger.split(u';', Qt::SkipEmptyParts))
        if (c.contains(u'='))
          cerezler += (c.trimmed() + u"; path=/; domain="_s + host + u'\n').toUtf8();
    } else {
      satirlar.emplace_back(QByteArray(), (ad.trimmed() + u": "_s + deger).toUtf8());
    }
  }
  // HLS opens its segments as references of the playlist: allowed for this entry alone,
  // and only over the network protocols below.
  _mpv().set_property_string(mpv_, "file-local-options/access-references", "yes");
  NodeAgaci basliklar;
  basliklar.kur(satirlar, false);
  auto ayarla = [this](const char *ad, mpv_node *n) {
    if (const int r = _mpv().set_property(mpv_, ad, MPV_FORMAT_NODE, n); r < 0)
      qWarning().noquote() << u"MpvOynatici: %1 kabul edilmedi: %2"_s.arg(QString::fromLatin1(ad), hataMetni(r));
  };
  ayarla("file-local-options/http-header-fields", &basliklar.kok);
  if (!kullaniciAjani.isEmpty())
    _mpv().set_property_string(mpv_, "file-local-options/user-agent", kullaniciAjani.constData());
  // The same settings go to the stream layer, which opens the address, and to the demuxer, which
  // opens what a playlist refers to. The cookies entry is left out when there are none.
  std::vector<std::pair<QByteArray, QByteArray>> akis{{"protocol_whitelist", agProtokolleri()}};
  if (!cerezler.isEmpty())
    akis.emplace_back("cookies", cerezler);
  NodeAgaci akisSecenekleri;
  akisSecenekleri.kur(akis, true);
  ayarla("file-local-options/stream-lavf-o", &akisSecenekleri.kok);
  NodeAgaci ayristirici;
  ayristirici.kur(akis, true);
  ayarla("file-local-options/demuxer-lavf-o", &ayristirici.kok);
}

void MpvOynatici::akisSecenekleriniUygula() {
  // libavformat's HTTP reads forward instead of asking a new range for a seek ahead by
  // less than its threshold, by default the socket's receive buffer: on a fast link the
  // kernel grows that to many megabytes, so a seek 80 s ahead read (and made the sparse
  // cache fetch) every byte between. Here a seek further than one piece is a new range.
  NodeAgaci akis;
  // With the limit at 65,536, a seek 50,000 bytes ahead is read through on the open connection,
  // while one 70,000 ahead asks a new range. A refusal is only logged, and the load goes on
  // without the setting.
  akis.kur({{"short_seek_size", QByteArray::number(kAkisKisaAtlama)}}, true);
  if (const int r = _mpv().set_property(mpv_, "file-local-options/stream-lavf-o", MPV_FORMAT_NODE, &akis.kok); r < 0)
    qWarning().noquote() << u"MpvOynatici: stream-lavf-o kabul edilmedi: "_s + hataMetni(r);
}

bool MpvOynatici::ozellikGozle(const QByteArray &ad, Bicim bicim) {
  if (mpv_ == nullptr)
    return false;
  mpv_format f = MPV_FORMAT_INT64;
  if (bicim == Bicim::ondalik)
    f = MPV_FORMAT_DOUBLE;
  else if (bicim == Bicim::metin)
    f = MPV_FORMAT_STRING;
  else if (bicim == Bicim::bayrak)
    f = MPV_FORMAT_FLAG;
  // Appended before the call so that the new size serves as the reply id: the first property gets
  // 1, the second 2, and olayiIsle() finds the name at id - 1. Names are never removed, even when
  // libmpv refuses, so ids already given out stay valid.
  gozlenenler_.push_back(ad);
  bicimler_.push_back(bicim);
  return _mpv().observe_property(mpv_, gozlenenler_.size(), ad.constData(), f) >= 0;
}

std::optional<qint64> MpvOynatici::tamsayiOzellik(const char *ad) const {
  int64_t v = 0;
  if (mpv_ == nullptr || _mpv().get_property(mpv_, ad, MPV_FORMAT_INT64, &v) < 0)
    return std::nullopt;
  return v;
}

std::optional<double> MpvOynatici::ondalikOzellik(const char *ad) const {
  double v = 0;
  if (mpv_ == nullptr || _mpv().get_property(mpv_, ad, MPV_FORMAT_DOUBLE, &v) < 0)
    return std::nullopt;
  return v;
}

std::optional<bool> MpvOynatici::bayrakOzellik(const char *ad) const {
  // libmpv writes a flag as an int; a bool here would be too small for it.
  int v = 0;
  if (mpv_ == nullptr || _mpv().get_property(mpv_, ad, MPV_FORMAT_FLAG, &v) < 0)
    return std::nullopt;
  return v != 0;
}

std::optional<QString> MpvOynatici::metinOzellik(const char *ad) const {
  if (mpv_ == nullptr)
    return std::nullopt;
  char *v = _mpv().get_property_string(mpv_, ad);
  if (v == nullptr)
    return std::nullopt;
  // libmpv allocated this text and the caller owns it: it is copied first, then returned through
  // mpv_free, not the C library's free.
  QString metin = QString::fromUtf8(v);
  _mpv().free(v);
  return metin;
}

bool MpvOynatici::ozellikAyarla(const char *ad, const QVariant &deger) {
  if (mpv_ == nullptr)
    return false;
  // The variant's own type picks the format: the integer 5 is sent as int64, the text "5" as a
  // string. An invalid variant falls through to the default and is refused.
  switch (deger.typeId()) {
  case QMetaType::Bool: {
    int v = deger.toBool() ? 1 : 0;
    return _mpv().set_property(mpv_, ad, MPV_FORMAT_FLAG, &v) >= 0;
  }
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong: {
    int64_t v = deger.toLongLong();
    return _mpv().set_property(mpv_, ad, MPV_FORMAT_INT64, &v) >= 0;
  }
  case QMetaType::Double:
  case QMetaType::Float: {
    // libmpv has a single floating-point format, so a float is widened to double first.
    double v = deger.toDouble();
    return _mpv().set_property(mpv_, ad, MPV_FORMAT_DOUBLE, &v) >= 0;
  }
  case QMetaType::QString:
  case QMetaType::QByteArray:
    // The temporary UTF-8 buffer lives until the end of this full expression, so its pointer stays
    // valid for the whole call.
    return _mpv().set_property_string(mpv_, ad, deger.toString().toUtf8().constData()) >= 0;
  default:
    return false;
  }
}

bool MpvOynatici::komut(const QList<QByteArray> &argumanlar) {
  if (mpv_ == nullptr || argumanlar.isEmpty())
    return false;
  // Commands that open a source outside the load hook, start a process or load a script.
  static const QSet<QByteArray> reddedilenler{"loadfile",  "loadlist", "run",       "subprocess", "load-script",
                                               "sub-add",   "audio-add", "video-add", "change-list"};
  if (reddedilenler.contains(argumanlar.front()))
    return false;
  // libmpv takes a null-terminated array of C strings. The pointers refer to the buffers of
  // argumanlar, which stay alive because the call is synchronous.
  std::vector<const char *> dizi;
  dizi.reserve(argumanlar.size() + 1);
  for (const QByteArray &a : argumanlar)
    dizi.push_back(a.constData());
  dizi.push_back(nullptr);
  return _mpv().command(mpv_, dizi.data()) >= 0;
}

QCoro::Task<void> MpvOynatici::kapat() {
  if (mpv_ == nullptr)
    co_return;
  uyandirmayiKes();
  mpv_handle *h = mpv_;
  // Cleared before the suspension, so a second kapat() returns at once and a drain that was
  // already posted finds no player. The worker gets the handle by value.
  mpv_ = nullptr;
  // Nothing of this object is touched after the suspension: it may be gone by then.
  auto g = isciyeVer([h] { _mpv().terminate_destroy(h); });
  co_await std::move(g);
}

QCoro::Task<void> MpvOynatici::kapat(QThreadPool &havuz) {
  if (mpv_ == nullptr)
    co_return;
  uyandirmayiKes();
  mpv_handle *h = mpv_;
  mpv_ = nullptr;
  // The lambda captures h alone, so the destroy needs nothing of this object once it is queued.
  QFuture<void> g = QtConcurrent::run(&havuz, [h] { _mpv().terminate_destroy(h); });
  co_await g;
}

void MpvOynatici::olaylariIsle() {
  // Cleared before the draining, not after it: a wakeup that arrives while the loop runs then
  // posts a new drain. Cleared afterwards, an event that came just after the last wait_event could
  // sit in the queue with nobody called to fetch it.
  uyandirmaBekliyor_ = false;
  // A slot reached through olayiIsle() may delete this object or start kapat(). The loop therefore
  // tests the guarded pointer first, and only then reads mpv_, before each round.
  QPointer<MpvOynatici> ben(this);
  while (ben && mpv_ != nullptr) {
    // A timeout of 0 never blocks: an empty queue answers MPV_EVENT_NONE. The event's memory
    // belongs to libmpv and is valid until the next wait_event, so olayiIsle() copies the values
    // it passes on.
    mpv_event *olay = _mpv().wait_event(mpv_, 0);
    if (olay->event_id == MPV_EVENT_NONE)
      break;
    olayiIsle(*olay);
  }
}

void MpvOynatici::olayiIsle(const mpv_event &olay) {
  switch (olay.event_id) {
  case MPV_EVENT_PROPERTY_CHANGE: {
    const auto *o = static_cast<const mpv_event_property *>(olay.data);
    const quint64 sira = olay.reply_userdata;
    // Ids run from 1 to the number of observed names, so this check keeps the index sira - 1 in
    // range.
    if (sira == 0 || sira > gozlenenler_.size())
      return;
    // Stays invalid when the event carries no value, which is how an unavailable property reaches
    // the listeners.
    QVariant deger;
    if (o->format == MPV_FORMAT_INT64)
      deger = static_cast<qint64>(*static_cast<const int64_t *>(o->data));
    else if (o->format == MPV_FORMAT_DOUBLE)
      deger = *static_cast<const double *>(o->data);
    else if (o->format == MPV_FORMAT_STRING)
      deger = QString::fromUtf8(*static_cast<char *const *>(o->data));
    else if (o->format == MPV_FORMAT_FLAG)
      deger = *static_cast<const int *>(o->data) != 0;
    // Copied, because a slot may observe another property and make the vector move its contents
    // while the signal is still being delivered.
    const QByteArray ad = gozlenenler_[sira - 1];
    emit ozellikDegisti(ad, deger);
    return;
  }
  case MPV_EVENT_HOOK: {
    // The core holds the load until hook_continue is called for this id, so each path through this
    // case calls it exactly once.
    const auto *k = static_cast<const mpv_event_hook *>(olay.data);
    if (olay.reply_userdata == _yuklemeKancasi) {
      char *kaynak = _mpv().get_property_string(mpv_, "stream-open-filename");
      // A source that cannot be read becomes an empty text. Neither table can hold that, since the
      // load functions refuse or never produce it, so the load is stopped.
      const QString metin = kaynak != nullptr ? QString::fromUtf8(kaynak) : QString();
      _mpv().free(kaynak);
      // Options for this file must be set here, before the hook goes on and the source is opened.
      // An allowed local file starts with "/" and matches none of the three branches: it goes
      // straight on to hook_continue.
      if (const auto ag = agGirdileri_.constFind(metin); ag != agGirdileri_.cend()) {
        agSecenekleriniUygula(*ag);
        if (!agBekleyen_.empty())
          agListeyiTamamla();
      } else if (izinliYollar_.contains(metin) && metin.startsWith(u"http://"_s)) {
        akisSecenekleriniUygula();
      } else if (!izinliYollar_.contains(metin)) {
        // Stopping before the hook goes on makes the core drop this load unopened.
        const char *dur[] = {"stop", nullptr};
        _mpv().command(mpv_, dur);
        _mpv().hook_continue(mpv_, k->id);
        // Emitted last, since a slot may destroy the player; the hook has been answered by then
        // and nothing here is used afterwards.
        emit yuklemeReddedildi(metin);
        return;
      }
    }
    _mpv().hook_continue(mpv_, k->id);
    return;
  }
  case MPV_EVENT_FILE_LOADED:
    emit dosyaYuklendi();
    return;
  case MPV_EVENT_END_FILE: {
    const auto *b = static_cast<const mpv_event_end_file *>(olay.data);
    // The error field has a meaning only when the reason is an error; for the end of a file or a
    // stop, 0 is passed.
    emit dosyaBitti(static_cast<int>(b->reason), b->reason == MPV_END_FILE_REASON_ERROR ? b->error : 0);
    return;
  }
  // The handle is kept: the core still has to be destroyed through kapat() or the destructor.
  case MPV_EVENT_SHUTDOWN:
    emit kapaniyor();
    return;
  default:
    return;
  }
}

} // namespace kavilo
