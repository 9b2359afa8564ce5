#include "veritabani/veritabani.h"

#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/turev_sorgulari.h"

#include "platform/uygulama_klasorleri.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kavilo {

Veritabani *db = nullptr;

namespace {

const QString kDosyaAdi = QStringLiteral("kavilo.sqlite");

void sadeceKullanici(const QString &yol) { QFile::setPermissions(yol, QFile::ReadOwner | QFile::WriteOwner); }

// Copies the documents-folder file and its log files to the support folder under
// temporary names, then renames them into place, the log files first and the main file
// last, so a main file in the support folder is always complete. Any failure removes
// what was copied or renamed.
bool eskiDosyayiDevral(const QString &kaynak, const QString &hedef) {
  const QStringList ekler{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
  QStringList kopyalanan, yerlesen;
  auto temizle = [&] {
    for (const auto &e : kopyalanan)
      QFile::remove(hedef + e + QStringLiteral(".devir"));
    for (const auto &e : yerlesen)
      QFile::remove(hedef + e);
  };
  for (const auto &e : ekler) {
    if (!QFileInfo::exists(kaynak + e))
      continue;
    const QString gecici = hedef + e + QStringLiteral(".devir");
    QFile::remove(gecici);
    if (!QFile::copy(kaynak + e, gecici)) {
      temizle();
      return false;
    }
    kopyalanan << e;
    sadeceKullanici(gecici);
  }
  // Log files first: a stale log beside no main file belongs to nothing and goes.
  QStringList sira = kopyalanan;
  if (sira.removeOne(QString()))
    sira << QString();
  for (const auto &e : sira) {
    QFile::remove(hedef + e);
    if (!QFile::rename(hedef + e + QStringLiteral(".devir"), hedef + e)) {
      temizle();
      return false;
    }
    kopyalanan.removeOne(e);
    yerlesen << e;
  }
  return true;
}

void geciciKlasoruAyarla() {
  static std::once_flag bir;
  std::call_once(bir, [] {
    const QByteArray g = QDir::toNativeSeparators(klasorler::gecici()).toUtf8();
    if (!g.isEmpty())
      sqlite3_temp_directory = sqlite3_mprintf("%s", g.constData());
  });
}

} // namespace

namespace {

// The floor of a watch while the indexer is busy (OzetSorgulari::mesguliyetAyarla): when
// its last run ended and how long it took, and the timer of a run held back by it. Kept
// beside the watch, on the UI thread only, from its registration to its release.
struct IzlemeTabani {
  bool calisti = false;
  qint64 sonBitisMs = 0;
  qint64 sonSureMs = 0;
  std::unique_ptr<Zamanlayici> bekleme;
  bool bekliyor = false;
};

std::unordered_map<const detail::Izleme *, IzlemeTabani> &tabanlar() {
  static std::unordered_map<const detail::Izleme *, IzlemeTabani> t;
  return t;
}

} // namespace

QString Veritabani::veritabaniYolu() {
  const QString belgeler = klasorler::belgeler();
  if (belgeler.isEmpty())
    throw vt::VeritabaniHatasi(QStringLiteral("belgeler klasörü bulunamadı"));
  const QString yedek = QDir(belgeler).filePath(kDosyaAdi);
  try {
    const auto destek = klasorler::destekHazirla();
    if (!destek) {
      qWarning().noquote() << QStringLiteral(
                                  "Veritabani: uygulama destek klasörü hazırlanamadı; bu çalışmada %1 kullanılıyor.")
                                  .arg(yedek);
      return yedek;
    }
    const QString ana = QDir(*destek).filePath(kDosyaAdi);
    if (!QFileInfo::exists(ana) && QFileInfo::exists(yedek)) {
      if (!eskiDosyayiDevral(yedek, ana)) {
        qWarning().noquote()
            << QStringLiteral(
                   "Veritabani: belgeler klasöründeki eski dosya devralınamadı; bu çalışmada %1 kullanılıyor.")
                   .arg(yedek);
        return yedek;
      }
      qInfo().noquote() << QStringLiteral("Veritabani: eski dosya %1 klasörüne devralındı.").arg(*destek);
    }
    return ana;
  } catch (const std::exception &e) {
    qWarning().noquote()
        << QStringLiteral("Veritabani: yol çözülemedi (%1); %2 kullanılıyor.").arg(QString::fromUtf8(e.what()), yedek);
    return yedek;
  }
}

namespace detail {

// The worker thread and everything it alone touches.
class VeritabaniIscisi {
public:
  explicit VeritabaniIscisi(std::optional<QString> sabitYol) : sabitYol_(std::move(sabitYol)) {
    thread_ = std::thread([this] { dongu(); });
  }
  ~VeritabaniIscisi() { durdur(); }

  // False when the worker has stopped. A watch's query (`izleme`) lets plain jobs go
  // first, even ones queued after it, up to kIzlemeSabri of them while it waits: a
  // watch only reads and runs again after every write, so a later start never shows an
  // older state, while a caller awaiting its job (the indexer's reads above all) is not
  // kept behind a screen's batch of watches.
  bool gonder(std::function<void()> is, bool izleme = false) {
    {
      std::lock_guard kilit(m_);
      if (bitti_)
        return false;
      (izleme ? izlemeKuyrugu_ : kuyruk_).push_back(std::move(is));
    }
    cv_.notify_one();
    return true;
  }

  void durdur() {
    {
      std::lock_guard kilit(m_);
      if (bitti_)
        return;
      bitti_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable())
      thread_.join();
  }

  // Worker thread only: the open connection, opening it first when needed.
  vt::SqlBaglantisi &baglanti() {
    if (acilisHatasi_)
      std::rethrow_exception(acilisHatasi_);
    if (!b_) {
      try {
        geciciKlasoruAyarla();
        yol_ = sabitYol_ ? *sabitYol_ : Veritabani::veritabaniYolu();
        if (!QFileInfo::exists(yol_)) {
          QFile f(yol_);
          if (f.open(QIODevice::WriteOnly))
            f.close();
        }
        sadeceKullanici(yol_);
        auto b = std::make_unique<vt::SqlBaglantisi>(yol_);
        vt::semayiHazirla(*b);
        b_ = std::move(b);
      } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Veritabani: %1 açılamadı: %2").arg(yol_, QString::fromUtf8(e.what()));
        acilisHatasi_ = std::current_exception();
        throw;
      }
    }
    return *b_;
  }
  const QString &yol() const { return yol_; }
  int bekleyen() {
    std::lock_guard kilit(m_);
    return static_cast<int>(kuyruk_.size() + izlemeKuyrugu_.size());
  }

private:
  void dongu() {
    for (;;) {
      std::function<void()> is;
      {
        std::unique_lock kilit(m_);
        cv_.wait(kilit, [this] { return bitti_ || !kuyruk_.empty() || !izlemeKuyrugu_.empty(); });
        if (kuyruk_.empty() && izlemeKuyrugu_.empty())
          break;
        const bool izlemeSirasi = kuyruk_.empty() || (!izlemeKuyrugu_.empty() && gecilen_ >= kIzlemeSabri);
        std::deque<std::function<void()>> &k = izlemeSirasi ? izlemeKuyrugu_ : kuyruk_;
        is = std::move(k.front());
        k.pop_front();
        gecilen_ = izlemeSirasi || izlemeKuyrugu_.empty() ? 0 : gecilen_ + 1;
      }
      is();
    }
    b_.reset();
  }

  std::optional<QString> sabitYol_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  static constexpr int kIzlemeSabri = 8;
  std::deque<std::function<void()>> kuyruk_;
  std::deque<std::function<void()>> izlemeKuyrugu_;
  int gecilen_ = 0; // plain jobs run since the oldest waiting watch query was queued
  bool bitti_ = false;
  // Worker thread only.
  std::unique_ptr<vt::SqlBaglantisi> b_;
  std::exception_ptr acilisHatasi_;
  QString yol_;
};

} // namespace detail

Veritabani::Veritabani(QObject *ebeveyn)
    : QObject(ebeveyn), isci_(std::make_unique<detail::VeritabaniIscisi>(std::nullopt)) {
  alanlariKur();
}

Veritabani::Veritabani(QString sabitYol, QObject *ebeveyn)
    : QObject(ebeveyn), isci_(std::make_unique<detail::VeritabaniIscisi>(std::move(sabitYol))) {
  alanlariKur();
}

void Veritabani::alanlariKur() {
  ogeler_ = std::make_unique<OgeSorgulari>(*this);
  ozetler_ = std::make_unique<OzetSorgulari>(*this);
  turevler_ = std::make_unique<TurevSorgulari>(*this);
  cihazlar_ = std::make_unique<CihazSorgulari>(*this);
  klasorler_ = std::make_unique<KlasorSorgulari>(*this);
  iletisim_ = std::make_unique<IletisimSorgulari>(*this);
  baglantilar_ = std::make_unique<BaglantiSorgulari>(*this);
  gunEtiketleri_ = std::make_unique<GunEtiketiSorgulari>(*this);
}

Veritabani::~Veritabani() {
  close();
  for (const auto &i : izlemeler_)
    tabanlar().erase(i.get());
}

void Veritabani::close() { isci_->durdur(); }

void Veritabani::isGonder(std::function<void(vt::SqlBaglantisi &)> govde, bool islemli,
                          std::function<void(std::exception_ptr)> bitti, bool izleme) {
  // Results come back through the application object, so an awaiting coroutine is
  // resumed even when this object is gone by then: with an error instead of its result,
  // since what it would do next (another job, a query object of this one) is gone too.
  QObject *ui = QCoreApplication::instance();
  QPointer<Veritabani> ben(this);
  detail::VeritabaniIscisi *isci = isci_.get();
  const bool kabul = isci->gonder(
      [isci, govde = std::move(govde), islemli, bitti, ui, ben]() mutable {
        std::exception_ptr hata;
        QSet<QString> degisen;
        vt::SatirDegisimleri satirlar;
        vt::SqlBaglantisi *b = nullptr;
        try {
          b = &isci->baglanti();
          if (islemli)
            b->islem([&] { govde(*b); });
          else
            govde(*b);
        } catch (...) {
          hata = std::current_exception();
        }
        if (b) {
          degisen = b->degisenleriAl();
          satirlar = b->satirDegisimleriAl();
        }
        QMetaObject::invokeMethod(
            ui,
            [ben, degisen = std::move(degisen), satirlar = std::move(satirlar), bitti = std::move(bitti), hata]() {
              if (!ben) {
                bitti(std::make_exception_ptr(vt::VeritabaniHatasi(QStringLiteral("veritabanı kapatıldı"))));
                return;
              }
              if (!degisen.isEmpty())
                ben->degisiklikleriYayinla(degisen, satirlar);
              bitti(hata);
            },
            Qt::QueuedConnection);
      },
      izleme);
  if (!kabul) {
    auto hata = std::make_exception_ptr(vt::VeritabaniHatasi(QStringLiteral("veritabanı kapatıldı")));
    QMetaObject::invokeMethod(
        ui, [bitti = std::move(bitti), hata]() { bitti(hata); }, Qt::QueuedConnection);
  }
}

QCoro::Task<int> Veritabani::kullaniciSurumu() {
  return calistir([](vt::SqlBaglantisi &b) { return b.kullaniciSurumu(); });
}

QCoro::Task<QString> Veritabani::acikDosyaYolu() {
  detail::VeritabaniIscisi *isci = isci_.get();
  return calistir([isci](vt::SqlBaglantisi &) { return isci->yol(); });
}

int Veritabani::etkinIzlemeSayisi() const { return static_cast<int>(izlemeler_.size()); }

int Veritabani::bekleyenIsSayisi() const { return isci_->bekleyen(); }

void Veritabani::izlemeKaydet(const std::shared_ptr<detail::Izleme> &i) {
  tabanlar().erase(i.get()); // a new watch, even at the address of a released one
  // Changes while it had no listener went by unseen: its first run reads everything.
  i->tamOku = true;
  i->bekleyen.clear();
  izlemeler_.push_back(i);
  izlemeCalistir(i);
}

void Veritabani::izlemeBirak(detail::Izleme *i) {
  tabanlar().erase(i);
  std::erase_if(izlemeler_, [i](const auto &p) { return p.get() == i; });
}

void Veritabani::izlemeCalistir(const std::shared_ptr<detail::Izleme> &i) {
  IzlemeTabani &t = tabanlar()[i.get()];
  if (i->calisiyor || t.bekliyor) {
    i->kirli = true;
    return;
  }
  std::weak_ptr<detail::Izleme> zayif = i;
  QPointer<Veritabani> ben(this);
  auto etkinMi = [](Veritabani *v, const std::shared_ptr<detail::Izleme> &i) {
    return std::any_of(v->izlemeler_.begin(), v->izlemeler_.end(), [&](const auto &p) { return p == i; });
  };
  if (t.calisti && ozetler_->mesgulMu()) {
    const qint64 taban = std::clamp(4 * t.sonSureMs, OzetSorgulari::kMesgulTabanMs, OzetSorgulari::kMesgulTavanMs);
    const qint64 kalan = taban - (saat().simdiMs() - t.sonBitisMs);
    if (kalan > 0) {
      if (!t.bekleme)
        t.bekleme = saat().zamanlayiciYap();
      t.bekliyor = true;
      t.bekleme->baslat(kalan, false, [zayif, ben, etkinMi] {
        auto i = zayif.lock();
        if (!i || !ben)
          return;
        if (auto it = tabanlar().find(i.get()); it != tabanlar().end())
          it->second.bekliyor = false;
        if (etkinMi(ben, i))
          ben->izlemeCalistir(i);
      });
      return;
    }
  }
  i->calisiyor = true;
  i->kirli = false;
  ++ozetler_->izlemeCalismasi_;
  const qint64 baslangic = saat().simdiMs();
  std::optional<vt::SatirDegisimleri> degisim;
  if (i->artimli && !std::exchange(i->tamOku, false))
    degisim = std::exchange(i->bekleyen, {});
  else
    i->bekleyen.clear();
  i->calistir(
      [zayif, ben, baslangic, etkinMi] {
        auto i = zayif.lock();
        if (!i)
          return;
        i->calisiyor = false;
        if (!ben || !etkinMi(ben, i))
          return;
        IzlemeTabani &t = tabanlar()[i.get()];
        t.calisti = true;
        t.sonBitisMs = saat().simdiMs();
        t.sonSureMs = t.sonBitisMs - baslangic;
        if (i->kirli)
          ben->izlemeCalistir(i);
      },
      std::move(degisim));
}

void Veritabani::degisiklikleriYayinla(const QSet<QString> &tablolar, const vt::SatirDegisimleri &satirlar) {
  degisiklikler_.yayinla(tablolar);
  for (const auto &i : izlemeler_) {
    if (!i->tablolar.intersects(tablolar))
      continue;
    if (i->artimli) {
      for (auto it = satirlar.cbegin(); it != satirlar.cend(); ++it)
        if (it.key().isEmpty() || i->tablolar.contains(it.key()))
          i->bekleyen[it.key()].birlestir(it.value());
    }
    if (i->calisiyor || tabanlar()[i.get()].bekliyor) {
      i->kirli = true;
    } else if (!i->planli) {
      i->planli = true;
      planli_.push_back(i);
    }
  }
  if (!planli_.empty() && !yenidenCalistirmaPlanli_) {
    yenidenCalistirmaPlanli_ = true;
    QTimer::singleShot(0, this, &Veritabani::planliIzlemeleriCalistir);
  }
}

void Veritabani::planliIzlemeleriCalistir() {
  yenidenCalistirmaPlanli_ = false;
  auto planli = std::exchange(planli_, {});
  for (const auto &z : planli) {
    auto i = z.lock();
    if (!i)
      continue;
    i->planli = false;
    const bool etkin = std::any_of(izlemeler_.begin(), izlemeler_.end(), [&](const auto &p) { return p == i; });
    if (etkin && !i->calisiyor)
      izlemeCalistir(i);
    else if (etkin)
      i->kirli = true;
  }
}

} // namespace kavilo
