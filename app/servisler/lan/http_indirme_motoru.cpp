#include "servisler/lan/http_indirme_motoru.h"

#include "servisler/lan/lan_paralel_indir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <curl/curl.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kavilo {

namespace {

qint64 simdiMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How often the limits of the running transfers are looked at, and progress reported.
constexpr qint64 kDenetimMs = 100;
constexpr qint64 kIlerlemeMs = 50;
// libcurl's receive buffer per transfer: a large file comes in few blocks.
constexpr long kAlimTamponu = 256 * 1024;
// A stream up to this long is kept in memory and written with one call when whole.
constexpr qint64 kBellekteGovde = 256 * 1024;
// Every this many bytes written by one range, their writeback to disk starts (the sync
// before the rename then has little left to do).
constexpr qint64 kGeriYazmaAdimi = 8LL << 20;
constexpr long kBaglantiMs = 8'000;

struct Indirme;
class Motor;

// One HTTP request of a download.
struct Aktarim {
  enum class Tur {
    yoklama,
    parca,
    akis
  };
  Motor *motor = nullptr;
  Indirme *d = nullptr;
  Tur tur = Tur::yoklama;
  IndirmeAraligi a{};
  CURL *e = nullptr;
  long durum = 0;
  bool basBitti = false;
  QByteArray icerikAraligi;
  qint64 icerikUzunlugu = -1;
  qint64 yazilan = 0;
  qint64 basSonuMs = 0;
  qint64 sonHareketMs = 0;
  qint64 geriYazmaBas = -1;
  qint64 geriYazmaBekleyen = 0;
  QString hata;         // a fault found by our checks
  bool bilerek = false; // ended by us on purpose, not as a fault (a probe's unread body)
  bool bitti = false;
  bool sirada = false; // waiting for a connection of its address
};

// One download, from the UI thread's hand-over to its outcome.
struct Indirme {
  HttpIndirmeIsi is;
  std::coroutine_handle<> devam;
  HttpIndirmeSonucu sonuc;
  std::string adres; // host and port: the connections counted per address
  int fd = -1;
  bool geciciVar = false;
  // The temporary file is being made on the file thread; the download does not end
  // before it is back.
  bool hazirlaniyor = false;
  std::optional<bool> bitisBekliyor; // it ended meanwhile: whether well
  // The ranges, or the stream, wait for the temporary file.
  std::vector<IndirmeAraligi> bekleyenAraliklar;
  bool akisBekliyor = false;
  // A short stream's body, written by the file thread when whole.
  QByteArray bellek;
  bool bellekte = false;
  qint64 toplam = 0;
  qint64 alinan = 0;
  qint64 ilerlemeToplami = 0;
  qint64 bildirilen = -1;
  qint64 sonIlerlemeMs = 0;
  bool basarisiz = false;
  std::vector<std::unique_ptr<Aktarim>> aktarimlar;
  int calisan = 0;

  bool durdurulduMu() const { return is.durdur && is.durdur->load(std::memory_order_relaxed); }
};

QString sistemHatasi(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// libcurl's failure in words that name neither the address nor the token.
QString agHatasi(CURLcode c) {
  switch (c) {
  case CURLE_COULDNT_CONNECT:
    return QStringLiteral("bağlantı reddedildi");
  case CURLE_RECV_ERROR:
  case CURLE_GOT_NOTHING:
  case CURLE_PARTIAL_FILE:
  case CURLE_SEND_ERROR:
    return QStringLiteral("bağlantı karşı taraftan kapandı");
  case CURLE_OPERATION_TIMEDOUT:
    return QStringLiteral("zaman aşımı ya da iptal");
  default:
    return QStringLiteral("ağ hatası (curl %1)").arg(int(c));
  }
}

// The file made afresh for writing (its folder created when missing), sized to `boyut`.
int geciciAc(const QString &yol, qint64 boyut, QString *hata) {
  const QByteArray ad = QFile::encodeName(yol);
  int fd = -1;
  for (int deneme = 0; deneme < 3 && fd < 0; ++deneme) {
    fd = ::open(ad.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      break;
    if (errno == EEXIST) {
      // A stale file (or a link) under the name goes first.
      ::unlink(ad.constData());
    } else if (errno == ENOENT) {
      if (!QDir().mkpath(QFileInfo(yol).absolutePath())) {
        *hata = QStringLiteral("klasör oluşturulamadı");
        return -1;
      }
    } else {
      break;
    }
  }
  if (fd < 0) {
    *hata = QStringLiteral("geçici dosya açılamadı: ") + sistemHatasi(errno);
    return -1;
  }
  if (boyut > 0 && ::ftruncate(fd, off_t(boyut)) != 0) {
    *hata = QStringLiteral("geçici dosya boyutlanamadı: ") + sistemHatasi(errno);
    ::close(fd);
    ::unlink(ad.constData());
    return -1;
  }
  return fd;
}

bool hepsiniYaz(int fd, const char *p, size_t n, qint64 konum) {
  while (n > 0) {
    const ssize_t y = ::pwrite(fd, p, n, off_t(konum));
    if (y < 0 && errno == EINTR)
      continue;
    if (y <= 0)
      return false;
    p += y;
    n -= size_t(y);
    konum += y;
  }
  return true;
}

std::optional<qint64> tamSayiOku(QByteArrayView v) {
  v = v.trimmed();
  if (v.isEmpty())
    return std::nullopt;
  qint64 n = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || n > (std::numeric_limits<qint64>::max() - 9) / 10)
      return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The transfer threads: each runs its own multi handle over its own connections (at
// most kMotorBaglantisi at once per address), the downloads dealt to them in turn.
constexpr int kMotorSayisi = 2;
constexpr int kMotorBaglantisi = HttpIndirmeMotoru::kBaglantiSiniri / kMotorSayisi;

class Motor {
public:
  Motor();
  ~Motor();
  Motor(const Motor &) = delete;
  Motor &operator=(const Motor &) = delete;

  static Motor &sec() {
    static Motor motorlar[kMotorSayisi];
    static std::atomic<unsigned> sira{0};
    return motorlar[sira.fetch_add(1, std::memory_order_relaxed) % kMotorSayisi];
  }

  void baslat(std::shared_ptr<Indirme> d) {
    {
      std::lock_guard kilit(kilit_);
      yeniler_.push_back(std::move(d));
    }
    curl_multi_wakeup(coklu_);
  }

  // What a file thread made of a download's temporary file.
  struct Hazirlik {
    Indirme *d;
    int fd;
    QString hata;
  };

private:
  void kur() {
    static std::once_flag ilk;
    std::call_once(ilk, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    coklu_ = curl_multi_init();
    curl_multi_setopt(coklu_, CURLMOPT_MAXCONNECTS, long(4 * kMotorBaglantisi));
    is_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "HttpIndirme");
      calis();
    });
    for (std::thread &t : dosyaIsleri_)
      t = std::thread([this] {
        pthread_setname_np(pthread_self(), "HttpDosya");
        dosyaIsi();
      });
  }
  void kapat() {
    {
      std::lock_guard kilit(kilit_);
      dur_ = true;
    }
    curl_multi_wakeup(coklu_);
    dosyaUyandir_.notify_all();
    for (std::thread &t : dosyaIsleri_)
      if (t.joinable())
        t.join();
    if (is_.joinable())
      is_.join();
    // Downloads whose end no file thread took any more: their temporaries go.
    for (const std::shared_ptr<Indirme> &d : bitirilecekler_) {
      if (d->fd >= 0)
        ::close(d->fd);
      if (d->geciciVar)
        ::unlink(QFile::encodeName(d->is.gecici).constData());
    }
    for (CURL *e : bosta_)
      curl_easy_cleanup(e);
    curl_multi_cleanup(coklu_);
  }

  // ---- the file threads: temporary files are made there, and each download's file is
  // finished there (a short body written, the length checked, dated, closed) and its
  // outcome handed to the UI thread, so that the file system's work for many small
  // files (tens to hundreds of microseconds each) keeps off the transfers.

  void dosyaIsi() {
    for (;;) {
      Indirme *d = nullptr;
      QString gecici;
      std::shared_ptr<Indirme> biten;
      {
        std::unique_lock kilit(kilit_);
        dosyaUyandir_.wait(kilit, [this] { return dur_ || !hazirlanacaklar_.empty() || !bitirilecekler_.empty(); });
        if (dur_)
          return;
        if (!bitirilecekler_.empty()) {
          biten = std::move(bitirilecekler_.front());
          bitirilecekler_.pop_front();
        } else {
          d = hazirlanacaklar_.front().first;
          gecici = std::move(hazirlanacaklar_.front().second);
          hazirlanacaklar_.pop_front();
        }
      }
      if (biten) {
        dosyayiBitir(std::move(biten));
        continue;
      }
      Hazirlik h{d, -1, {}};
      h.fd = geciciAc(gecici, 0, &h.hata);
      {
        std::lock_guard kilit(kilit_);
        if (dur_) {
          if (h.fd >= 0) {
            ::close(h.fd);
            ::unlink(QFile::encodeName(gecici).constData());
          }
          return;
        }
        hazirlar_.push_back(std::move(h));
      }
      curl_multi_wakeup(coklu_);
    }
  }

  // ---- the transfer thread

  void calis() {
    for (;;) {
      std::vector<std::shared_ptr<Indirme>> yeni;
      std::vector<Hazirlik> hazir;
      {
        std::lock_guard kilit(kilit_);
        if (dur_)
          break;
        yeni.swap(yeniler_);
        hazir.swap(hazirlar_);
        for (const std::shared_ptr<Indirme> &d : yeni) {
          d->hazirlaniyor = true;
          hazirlanacaklar_.emplace_back(d.get(), d->is.gecici);
        }
      }
      if (!yeni.empty())
        dosyaUyandir_.notify_all();
      for (std::shared_ptr<Indirme> &d : yeni) {
        Indirme *ham = d.get();
        surenler_.emplace(ham, std::move(d));
        aktarimEkle(ham, Aktarim::Tur::yoklama, {});
      }
      for (Hazirlik &h : hazir)
        geciciHazir(h);
      siradakileriBaslat();
      int calisanSayisi = 0;
      curl_multi_perform(coklu_, &calisanSayisi);
      int kalan = 0;
      while (CURLMsg *m = curl_multi_info_read(coklu_, &kalan)) {
        if (m->msg != CURLMSG_DONE)
          continue;
        Aktarim *a = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&a));
        if (a)
          aktarimBitti(a, m->data.result);
      }
      const qint64 simdi = simdiMs();
      if (simdi >= sonrakiDenetim_) {
        sureleriDenetle(simdi);
        sonrakiDenetim_ = simdi + kDenetimMs;
      }
      if (siradakileriBaslat())
        continue; // started transfers go out at once
      long bekleme = -1;
      curl_multi_timeout(coklu_, &bekleme);
      if (!surenler_.empty())
        bekleme = bekleme < 0 ? kDenetimMs : std::min<long>(bekleme, kDenetimMs);
      else if (bekleme < 0)
        bekleme = 1000;
      if (bekleme > 0)
        curl_multi_poll(coklu_, nullptr, 0, int(bekleme), nullptr);
    }
    // Leaving (the process ends): what still runs is dropped, its temporaries removed.
    for (Hazirlik &h : hazirlar_)
      if (h.fd >= 0) {
        ::close(h.fd);
        ::unlink(QFile::encodeName(h.d->is.gecici).constData());
      }
    while (!surenler_.empty()) {
      Indirme *d = surenler_.begin()->first;
      for (auto &a : d->aktarimlar)
        if (!a->bitti)
          aktarimiKaldir(a.get());
      if (d->fd >= 0)
        ::close(d->fd);
      if (d->geciciVar)
        ::unlink(QFile::encodeName(d->is.gecici).constData());
      surenler_.erase(d);
    }
  }

  CURL *kolAl() {
    if (!bosta_.empty()) {
      CURL *e = bosta_.back();
      bosta_.pop_back();
      curl_easy_reset(e);
      return e;
    }
    return curl_easy_init();
  }

  void aktarimEkle(Indirme *d, Aktarim::Tur tur, IndirmeAraligi a) {
    auto ak = std::make_unique<Aktarim>();
    ak->motor = this;
    ak->d = d;
    ak->tur = tur;
    ak->a = a;
    Aktarim *ham = ak.get();
    d->aktarimlar.push_back(std::move(ak));
    ++d->calisan;
    ham->sirada = true;
    sira_[d->adres].push_back(ham);
  }

  // Starts what waits while its address has a connection free; true when any started.
  bool siradakileriBaslat() {
    bool baslayan = false;
    for (auto i = sira_.begin(); i != sira_.end();) {
      int &acik = acik_[i->first];
      while (!i->second.empty() && acik < kMotorBaglantisi) {
        Aktarim *a = i->second.front();
        i->second.pop_front();
        a->sirada = false;
        ++acik;
        gonder(a);
        baslayan = true;
      }
      i = i->second.empty() ? sira_.erase(i) : std::next(i);
    }
    return baslayan;
  }

  void gonder(Aktarim *a) {
    Indirme *d = a->d;
    CURL *e = kolAl();
    a->e = e;
    curl_easy_setopt(e, CURLOPT_URL, d->is.url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kBaglantiMs);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kAlimTamponu);
    curl_easy_setopt(e, CURLOPT_PRIVATE, a);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Motor::basSatiri);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, a);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Motor::govde);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, a);
    // libcurl sends "Accept: */*" unless told otherwise: the Range header is the only
    // one a download sets.
    if (a->tur == Aktarim::Tur::yoklama) {
      curl_easy_setopt(e, CURLOPT_RANGE, "0-0");
    } else if (a->tur == Aktarim::Tur::parca) {
      const QByteArray r = QByteArray::number(a->a.bas) + '-' + QByteArray::number(a->a.son);
      curl_easy_setopt(e, CURLOPT_RANGE, r.constData()); // copied by libcurl
    }
    const qint64 simdi = simdiMs();
    const qint64 basMs = a->tur == Aktarim::Tur::yoklama ? d->is.yoklamaMs
                         : a->tur == Aktarim::Tur::parca ? d->is.parcaMs
                                                         : d->is.akisMs;
    a->basSonuMs = simdi + basMs;
    a->sonHareketMs = simdi;
    curl_multi_add_handle(coklu_, e);
  }

  // Takes a running or waiting transfer out; its connection closes when it was mid-answer.
  void aktarimiKaldir(Aktarim *a) {
    if (a->sirada) {
      auto i = sira_.find(a->d->adres);
      if (i != sira_.end())
        i->second.erase(std::remove(i->second.begin(), i->second.end(), a), i->second.end());
      a->sirada = false;
      a->bitti = true;
      --a->d->calisan;
      return;
    }
    if (!a->e)
      return;
    curl_multi_remove_handle(coklu_, a->e);
    bosta_.push_back(a->e);
    a->e = nullptr;
    --acik_[a->d->adres];
    a->bitti = true;
    --a->d->calisan;
  }

  static size_t basSatiri(char *p, size_t boy, size_t adet, void *veri) {
    auto *a = static_cast<Aktarim *>(veri);
    const size_t n = boy * adet;
    const QByteArrayView satir(p, qsizetype(n));
    a->sonHareketMs = simdiMs();
    if (satir.startsWith("HTTP/")) {
      // A new head (after an interim one): what the last said goes.
      a->icerikAraligi.clear();
      a->icerikUzunlugu = -1;
      return n;
    }
    const auto baslik = [&](const char *ad) {
      const qsizetype u = qsizetype(std::strlen(ad));
      return satir.size() > u && satir.at(u) == ':' && qstrnicmp(satir.data(), ad, size_t(u)) == 0;
    };
    if (baslik("content-range")) {
      a->icerikAraligi = satir.sliced(14).trimmed().toByteArray();
    } else if (baslik("content-length")) {
      a->icerikUzunlugu = tamSayiOku(satir.sliced(15)).value_or(-1);
    } else if (satir.trimmed().isEmpty()) {
      long durum = 0;
      curl_easy_getinfo(a->e, CURLINFO_RESPONSE_CODE, &durum);
      if (durum >= 100 && durum < 200)
        return n;
      a->durum = durum;
      a->basBitti = true;
      return a->motor->basBitti(a) ? n : 0;
    }
    return n;
  }

  // The whole head is there: whether the answer is read on.
  bool basBitti(Aktarim *a) {
    Indirme *d = a->d;
    if (d->basarisiz) {
      a->hata = QStringLiteral("iptal");
      return false;
    }
    switch (a->tur) {
    case Aktarim::Tur::yoklama:
      if (a->durum != 206) {
        // A whole body (the server ignores ranges) or a refusal: not read here.
        a->bilerek = true;
        return false;
      }
      return true;
    case Aktarim::Tur::parca: {
      const QString onek = QStringLiteral("parça %1: ").arg(a->a.sira);
      if (a->durum != 206) {
        a->hata = onek + QString::number(a->durum);
        return false;
      }
      const std::optional<IcerikAraligi> cr = icerikAraligiOku(a->icerikAraligi);
      if (!cr || cr->bas != a->a.bas || cr->son != a->a.son || cr->toplam != d->toplam) {
        a->hata = onek + QStringLiteral("Content-Range uyuşmuyor");
        return false;
      }
      return true;
    }
    case Aktarim::Tur::akis: {
      if (a->durum != 200) {
        d->sonuc.sessiz = true;
        a->bilerek = true;
        return false;
      }
      if (a->icerikUzunlugu >= 0 && a->icerikUzunlugu < d->is.enAzBoyut) {
        a->hata =
            QStringLiteral("sunucudaki dosya kayıtlı boyuttan kısa: %1/%2").arg(a->icerikUzunlugu).arg(d->is.enAzBoyut);
        return false;
      }
      d->ilerlemeToplami = a->icerikUzunlugu;
      if (a->icerikUzunlugu >= 0 && a->icerikUzunlugu <= kBellekteGovde) {
        d->bellekte = true;
        d->bellek.reserve(qsizetype(a->icerikUzunlugu));
      }
      return true;
    }
    }
    return false;
  }

  static size_t govde(char *p, size_t boy, size_t adet, void *veri) {
    auto *a = static_cast<Aktarim *>(veri);
    const size_t n = boy * adet;
    if (a->motor->govdeYaz(a, p, n))
      return n;
    return 0;
  }

  bool govdeYaz(Aktarim *a, const char *p, size_t n) {
    Indirme *d = a->d;
    a->sonHareketMs = simdiMs();
    if (d->durdurulduMu() || d->basarisiz) {
      a->hata = QStringLiteral("iptal");
      return false;
    }
    if (a->tur == Aktarim::Tur::yoklama) {
      // The one byte, drained so that the connection serves the next request; more is
      // not read.
      a->yazilan += qint64(n);
      if (a->yazilan <= 1)
        return true;
      a->bilerek = true;
      return false;
    }
    const qint64 enFazla = a->tur == Aktarim::Tur::parca ? a->a.uzunluk() : a->icerikUzunlugu;
    if (enFazla >= 0 && a->yazilan + qint64(n) > enFazla) {
      a->hata = QStringLiteral("beklenenden uzun gövde");
      return false;
    }
    if (d->bellekte) {
      // The length was checked above: the body fits what was set aside.
      d->bellek.append(p, qsizetype(n));
      a->yazilan += qint64(n);
      d->alinan += qint64(n);
      ilerlemeBildir(d, false);
      return true;
    }
    if (d->fd < 0) {
      // The transfer starts only once its file is made.
      a->hata = QStringLiteral("dosyaya yazılamadı");
      return false;
    }
    const qint64 bas = a->tur == Aktarim::Tur::parca ? a->a.bas : 0;
    const qint64 konum = bas + a->yazilan;
    if (!hepsiniYaz(d->fd, p, n, konum)) {
      a->hata = QStringLiteral("dosyaya yazılamadı");
      return false;
    }
    a->yazilan += qint64(n);
    d->alinan += qint64(n);
    if (a->geriYazmaBas < 0)
      a->geriYazmaBas = konum;
    a->geriYazmaBekleyen += qint64(n);
    if (a->geriYazmaBekleyen >= kGeriYazmaAdimi) {
      ::sync_file_range(d->fd, a->geriYazmaBas, a->geriYazmaBekleyen, SYNC_FILE_RANGE_WRITE);
      a->geriYazmaBas = -1;
      a->geriYazmaBekleyen = 0;
    }
    ilerlemeBildir(d, false);
    return true;
  }

  void ilerlemeBildir(Indirme *d, bool son) {
    if (!d->is.ilerleme || d->alinan == d->bildirilen)
      return;
    const qint64 simdi = simdiMs();
    if (!son && simdi - d->sonIlerlemeMs < kIlerlemeMs)
      return;
    d->sonIlerlemeMs = simdi;
    d->bildirilen = d->alinan;
    if (QCoreApplication *u = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          u, [f = d->is.ilerleme, a = d->alinan, t = d->ilerlemeToplami] { f(a, t); }, Qt::QueuedConnection);
  }

  void aktarimBitti(Aktarim *a, CURLcode sonuc) {
    Indirme *d = a->d;
    aktarimiKaldir(a);
    QString hata = a->hata;
    if (hata.isEmpty() && sonuc != CURLE_OK && !a->bilerek)
      hata = agHatasi(sonuc);
    switch (a->tur) {
    case Aktarim::Tur::yoklama:
      yoklamaBitti(d, a, hata);
      break;
    case Aktarim::Tur::parca:
      if (hata.isEmpty() && a->yazilan != a->a.uzunluk())
        hata = QStringLiteral("parça %1: eksik: %2/%3 bayt").arg(a->a.sira).arg(a->yazilan).arg(a->a.uzunluk());
      else if (!hata.isEmpty() && !hata.startsWith(QStringLiteral("parça")) && hata != QStringLiteral("iptal"))
        hata = QStringLiteral("parça %1: ").arg(a->a.sira) + hata;
      if (!hata.isEmpty())
        basarisizOl(d, hata);
      else if (d->calisan == 0)
        aralikliBitti(d);
      break;
    case Aktarim::Tur::akis:
      if (d->sonuc.sessiz && hata.isEmpty()) {
        bitir(d, false);
        break;
      }
      if (hata.isEmpty() && !a->basBitti)
        hata = QStringLiteral("yanıt başı gelmedi");
      if (hata.isEmpty() && a->icerikUzunlugu >= 0 && a->yazilan != a->icerikUzunlugu)
        hata = QStringLiteral("tek akış eksik: %1/%2 bayt").arg(a->yazilan).arg(a->icerikUzunlugu);
      if (hata.isEmpty() && a->yazilan < d->is.enAzBoyut)
        hata = QStringLiteral("tek akış kayıtlı boyuttan kısa: %1/%2").arg(a->yazilan).arg(d->is.enAzBoyut);
      if (!hata.isEmpty()) {
        basarisizOl(d, hata);
        break;
      }
      d->toplam = a->yazilan;
      bitir(d, true);
      break;
    }
  }

  void yoklamaBitti(Indirme *d, Aktarim *a, const QString &hata) {
    if (d->durdurulduMu()) {
      basarisizOl(d, QStringLiteral("iptal"));
      return;
    }
    // A head that came whole decides, whatever became of the one byte after it.
    if (!a->basBitti || a->durum == 0) {
      basarisizOl(d, hata.isEmpty() ? QStringLiteral("yoklama yanıtı gelmedi") : hata);
      return;
    }
    std::vector<IndirmeAraligi> araliklar;
    if (a->durum == 206) {
      d->toplam = icerikAraligiToplami(a->icerikAraligi).value_or(0);
      araliklar = paralelAraliklar(d->toplam);
    }
    if (araliklar.empty()) {
      d->toplam = 0;
      // The stream goes out once its file is made (nearly always before the probe's
      // answer came).
      if (d->fd >= 0)
        aktarimEkle(d, Aktarim::Tur::akis, {});
      else
        d->akisBekliyor = true;
      return;
    }
    if (d->toplam < d->is.enAzBoyut) {
      basarisizOl(d,
                  QStringLiteral("sunucudaki dosya kayıtlı boyuttan kısa: %1/%2").arg(d->toplam).arg(d->is.enAzBoyut));
      return;
    }
    d->ilerlemeToplami = d->toplam;
    d->sonuc.parca = int(araliklar.size());
    d->bekleyenAraliklar = std::move(araliklar);
    if (d->fd >= 0)
      araliklariBaslat(d);
  }

  // The pre-sized file is there: the ranges go out.
  void araliklariBaslat(Indirme *d) {
    if (::ftruncate(d->fd, off_t(d->toplam)) != 0) {
      d->bekleyenAraliklar.clear();
      basarisizOl(d, QStringLiteral("geçici dosya boyutlanamadı: ") + sistemHatasi(errno));
      return;
    }
    for (const IndirmeAraligi &r : std::exchange(d->bekleyenAraliklar, {}))
      aktarimEkle(d, Aktarim::Tur::parca, r);
  }

  void geciciHazir(Hazirlik &h) {
    Indirme *d = h.d;
    d->hazirlaniyor = false;
    if (h.fd >= 0) {
      d->fd = h.fd;
      d->geciciVar = true;
    }
    if (d->bitisBekliyor) {
      bitir(d, *d->bitisBekliyor && h.fd >= 0);
      return;
    }
    if (h.fd < 0) {
      basarisizOl(d, h.hata);
      return;
    }
    if (!d->bekleyenAraliklar.empty()) {
      araliklariBaslat(d);
      return;
    }
    if (std::exchange(d->akisBekliyor, false))
      aktarimEkle(d, Aktarim::Tur::akis, {});
  }

  void aralikliBitti(Indirme *d) {
    if (d->alinan != d->toplam) {
      basarisizOl(d, QStringLiteral("boyut uyuşmuyor %1/%2").arg(d->alinan).arg(d->toplam));
      return;
    }
    bitir(d, true);
  }

  // One failing transfer fails the download: the others are ended, and the outcome
  // waits until none runs.
  void basarisizOl(Indirme *d, const QString &hata) {
    if (!d->basarisiz) {
      d->basarisiz = true;
      d->sonuc.hata = hata;
    } else if (d->sonuc.hata == QStringLiteral("iptal") && hata != QStringLiteral("iptal")) {
      d->sonuc.hata = hata;
    }
    for (auto &a : d->aktarimlar)
      if (!a->bitti) {
        if (a->hata.isEmpty())
          a->hata = QStringLiteral("iptal");
        aktarimiKaldir(a.get());
      }
    if (d->calisan == 0)
      bitir(d, false);
  }

  // The download's transfers are over: its file is finished on a file thread, which
  // hands the outcome to the UI thread. Nothing here touches the download after this.
  void bitir(Indirme *d, bool basarili) {
    if (d->hazirlaniyor) {
      // A failure while the file is still being made: the download ends once it is back
      // (and is removed).
      d->bitisBekliyor = basarili;
      return;
    }
    d->sonuc.basarili = basarili;
    std::shared_ptr<Indirme> sahip = std::move(surenler_.at(d));
    surenler_.erase(d);
    {
      std::lock_guard kilit(kilit_);
      bitirilecekler_.push_back(std::move(sahip));
    }
    dosyaUyandir_.notify_one();
  }

  // ---- a file thread: the end of one download

  static void dosyayiBitir(std::shared_ptr<Indirme> d) {
    bool basarili = d->sonuc.basarili;
    if (basarili && d->fd >= 0 && !d->bellek.isEmpty() &&
        !hepsiniYaz(d->fd, d->bellek.constData(), size_t(d->bellek.size()), 0)) {
      basarili = false;
      d->sonuc.hata = QStringLiteral("dosyaya yazılamadı");
    }
    d->bellek = QByteArray();
    if (basarili && d->fd >= 0) {
      struct stat st {};
      if (::fstat(d->fd, &st) != 0 || qint64(st.st_size) != d->toplam) {
        basarili = false;
        d->sonuc.hata = QStringLiteral("geçici dosyanın boyutu uyuşmuyor");
      } else if (d->is.degisimMs) {
        const qint64 ms = *d->is.degisimMs;
        timespec z[2];
        z[0].tv_sec = 0;
        z[0].tv_nsec = UTIME_OMIT;
        z[1].tv_sec = time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
        z[1].tv_nsec = long(((ms % 1000) + 1000) % 1000) * 1'000'000L;
        if (::futimens(d->fd, z) != 0) {
          basarili = false;
          d->sonuc.hata = QStringLiteral("değişim zamanı yazılamadı");
        }
      }
    }
    if (d->fd >= 0) {
      if (::close(d->fd) != 0 && basarili) {
        basarili = false;
        d->sonuc.hata = QStringLiteral("dosyaya yazılamadı");
      }
      d->fd = -1;
    }
    if (!basarili && d->geciciVar)
      ::unlink(QFile::encodeName(d->is.gecici).constData());
    d->sonuc.basarili = basarili;
    d->sonuc.toplam = d->toplam;
    if (basarili) {
      d->sonuc.sessiz = false;
      d->sonuc.hata.clear();
    }
    QCoreApplication *u = QCoreApplication::instance();
    if (!u)
      return;
    // The last progress report first (the same receiver keeps their order), then the
    // download's frame goes on on the UI thread.
    if (d->is.ilerleme && d->alinan != d->bildirilen)
      QMetaObject::invokeMethod(
          u, [f = d->is.ilerleme, a = d->alinan, t = d->ilerlemeToplami] { f(a, t); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        u, [d = std::move(d)] { d->devam.resume(); }, Qt::QueuedConnection);
  }

  void sureleriDenetle(qint64 simdi) {
    struct Biten {
      Indirme *d;
      Aktarim *a;
      QString hata;
    };
    std::vector<Biten> bitenler;
    for (const auto &[d, sahip] : surenler_) {
      const bool durdu = d->durdurulduMu();
      for (const auto &a : d->aktarimlar) {
        if (a->bitti || a->sirada)
          continue;
        if (durdu)
          bitenler.push_back({d, a.get(), QStringLiteral("iptal")});
        else if (!a->basBitti && simdi > a->basSonuMs)
          bitenler.push_back({d, a.get(),
                              a->tur == Aktarim::Tur::parca
                                  ? QStringLiteral("parça %1: yanıt başı gelmedi").arg(a->a.sira)
                              : a->tur == Aktarim::Tur::yoklama ? QStringLiteral("yoklama yanıtı gelmedi")
                                                                : QStringLiteral("yanıt başı gelmedi")});
        else if (simdi - a->sonHareketMs > d->is.durgunlukMs)
          bitenler.push_back({d, a.get(), QStringLiteral("zaman aşımı ya da iptal")});
      }
    }
    for (Biten &b : bitenler) {
      // An earlier one may have ended its download (handed back to the UI thread).
      if (!surenler_.count(b.d) || b.a->bitti)
        continue;
      b.a->hata = std::move(b.hata);
      aktarimBitti(b.a, CURLE_OPERATION_TIMEDOUT);
    }
  }

  std::mutex kilit_;
  std::vector<std::shared_ptr<Indirme>> yeniler_;
  std::deque<std::pair<Indirme *, QString>> hazirlanacaklar_;
  std::deque<std::shared_ptr<Indirme>> bitirilecekler_;
  std::vector<Hazirlik> hazirlar_;
  std::condition_variable dosyaUyandir_;
  std::thread dosyaIsleri_[2];
  bool dur_ = false;
  CURLM *coklu_ = nullptr;
  std::thread is_;
  // Transfer thread only:
  std::unordered_map<Indirme *, std::shared_ptr<Indirme>> surenler_;
  std::unordered_map<std::string, std::deque<Aktarim *>> sira_;
  std::unordered_map<std::string, int> acik_;
  std::vector<CURL *> bosta_;
  qint64 sonrakiDenetim_ = 0;
};

Motor::Motor() { kur(); }
Motor::~Motor() { kapat(); }

struct IndirmeBekleyici {
  std::shared_ptr<Indirme> d;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    d->devam = h;
    Motor::sec().baslat(d);
  }
  HttpIndirmeSonucu await_resume() { return std::move(d->sonuc); }
};

} // namespace

QCoro::Task<HttpIndirmeSonucu> HttpIndirmeMotoru::indir(HttpIndirmeIsi is) {
  auto d = std::make_shared<Indirme>();
  const QUrl u = QUrl::fromEncoded(is.url);
  d->adres = (u.host() + u':' + QString::number(u.port(80))).toStdString();
  d->is = std::move(is);
  IndirmeBekleyici bekleyici{std::move(d)};
  HttpIndirmeSonucu sonuc = co_await bekleyici;
  co_return sonuc;
}

} // namespace kavilo
