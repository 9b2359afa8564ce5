/*
 * Turns a file path into preview bytes in steps of rising cost, and shows the result in a widget.
 * A load first reads the file's state on a worker, then looks in memory, then on disk, and only on
 * a miss in both waits at the shared gate to have the preview made. The gate stays held until the
 * new result is in both caches. The widget starts such a load for each new path and uses a
 * generation number to ignore answers that arrive for an earlier one.
 */
#include "widgets/thumbnail/dosya_onizleme.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/uygulama_klasorleri.h"
#include "turev/gomulu_onizleme.h"
#include "turev/kucuk_resim_servisi.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <openssl/sha.h>

#include <list>
#include <unordered_map>

namespace kavilo {

// A caller that finds the gate full queues a one-shot result and sleeps until cik() completes it;
// one that finds a free place raises the count itself. Either way the caller then owns a place and
// owes one cik().
QCoro::Task<void> Gecit::gir() {
  if (dolu_ >= yer_) {
    auto b = yeniSonuc();
    kuyruk_.push_back(b);
    auto bekleme = sonucuBekle(b);
    co_await std::move(bekleme); // handed over: the count stays
    co_return;
  }
  ++dolu_;
}

// Hands the place to the oldest waiter whose result is still open, so the count falls only when
// nobody is left to take it. With 4 of 4 places taken and one waiter, dolu_ stays 4; with no
// waiter it becomes 3. Results that are already complete are discarded, as completing them would
// wake nobody.
void Gecit::cik() {
  while (!kuyruk_.empty()) {
    TekSeferlikSonucPtr ilk = std::move(kuyruk_.front());
    kuyruk_.pop_front();
    if (!ilk->hazir()) {
      ilk->tamamla(QString());
      return;
    }
  }
  if (dolu_ > 0)
    --dolu_;
}

namespace dosya_onizleme {

namespace {

using Deger = std::optional<QByteArray>;

// Insertion-ordered map of at most kBellekSiniri entries.
struct Bellek {
  // Oldest entry first. The index stores iterators into this list, which stay valid while other
  // entries come and go, so the two must change together.
  std::list<std::pair<QString, Deger>> sira;
  std::unordered_map<QString, std::list<std::pair<QString, Deger>>::iterator> dizin;

  const Deger *bul(const QString &a) const {
    auto it = dizin.find(a);
    return it == dizin.end() ? nullptr : &it->second->second;
  }
  // Replacing the value of a known key keeps its place in the order, so it does not live longer
  // for it.
  void koy(const QString &a, Deger d) {
    if (auto it = dizin.find(a); it != dizin.end()) {
      it->second->second = std::move(d);
      return;
    }
    // Making room before the insertion keeps the size at 240 or less: the 241st key pushes out the
    // first. The index entry goes first because its key is read from the list node that
    // pop_front() destroys.
    while (sira.size() >= static_cast<size_t>(kBellekSiniri)) {
      dizin.erase(sira.front().first);
      sira.pop_front();
    }
    sira.emplace_back(a, std::move(d));
    dizin.emplace(a, std::prev(sira.end()));
  }
};

Bellek &_bellek() {
  static Bellek b;
  return b;
}

struct DosyaBilgisi {
  bool var = false;
  qint64 degisimMs = 0;
};

QCoro::Task<Deger> _pdf(QString yol) {
  // The render runs on a worker that cannot be stopped; after the time limit its answer is dropped.
  auto sonuc = std::make_shared<Deger>();
  auto bitti = yeniSonuc();
  // These lambdas capture nothing and take everything as parameters, because a coroutine keeps its
  // parameters in its own frame, whereas captures would die with the lambda object.
  auto is = [](QString yol, std::shared_ptr<Deger> sonuc, TekSeferlikSonucPtr bitti) -> QCoro::Task<void> {
    auto g = KucukResimServisi::pdfIlkSayfaJpeg(yol, 400);
    Deger d = co_await std::move(g);
    if (!bitti->hazir()) {
      *sonuc = std::move(d);
      // The bytes are stored before the result is completed, since completion is what lets the
      // waiter read them. The non-empty text marks a finished render; the timer completes with an
      // empty one.
      bitti->tamamla(QStringLiteral("tamam"));
    }
  };
  auto sure = [](TekSeferlikSonucPtr bitti) -> QCoro::Task<void> {
    auto b = bekle(kPdfSuresiMs);
    co_await std::move(b);
    bitti->tamamla(QString());
  };
  arkaPlandaBaslat(is(yol, sonuc, bitti), QStringLiteral("DosyaOnizleme"));
  // A render that has already finished needs no timer.
  if (!bitti->hazir())
    arkaPlandaBaslat(sure(bitti), QStringLiteral("DosyaOnizleme"));
  auto bekleme = sonucuBekle(bitti);
  const QString neden = co_await std::move(bekleme);
  if (neden.isEmpty())
    co_return std::nullopt;
  co_return *sonuc;
}

QCoro::Task<Deger> onizlemeUret(QString yol, QString tur) {
  if (tur == QLatin1String("resim")) {
    auto g = isciyeVer([yol] { return resimOnizlemeDecode(yol); });
    Deger d = co_await std::move(g);
    co_return d;
  }
  // Answers none without any work; yukle() caches that like any other result.
  if (tur == QLatin1String("video"))
    co_return std::nullopt;
  if (yol.toLower().endsWith(QLatin1String(".pdf"))) {
    auto g = _pdf(yol);
    Deger d = co_await std::move(g);
    co_return d;
  }
  auto g = isciyeVer([yol] { return gomuluOnizlemeCikar(yol); });
  Deger d = co_await std::move(g);
  co_return d;
}

} // namespace

// The modification time is part of the key, so a changed file gets a new key and its old entry is
// no longer found. The low byte of each code unit is hashed: U+015F enters as 0x5F. Any change to
// this scheme makes the files already on disk unreachable.
QString anahtar(const QString &yol, qint64 degisimMs) {
  const QString metin = yol + u'|' + QString::number(degisimMs);
  QByteArray bayt(metin.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < metin.size(); ++i)
    bayt[i] = static_cast<char>(metin.at(i).unicode() & 0xFF);
  unsigned char ozet[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char *>(bayt.constData()), static_cast<size_t>(bayt.size()), ozet);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(ozet), SHA_DIGEST_LENGTH).toHex());
}

QString klasor() {
  static QString hatirlanan;
  static QString hatirlananDestek;
  const QString destek = klasorler::destek();
  if (destek.isEmpty())
    return {};
  // The folder is created again only when the support folder differs from the remembered one. A
  // failed mkpath() stores nothing, so the next call tries again.
  if (hatirlanan.isEmpty() || hatirlananDestek != destek) {
    const QString k = destek + QStringLiteral("/gezgin_onizleme");
    if (!QDir().mkpath(k))
      return {};
    hatirlanan = k;
    hatirlananDestek = destek;
  }
  return hatirlanan;
}

QCoro::Task<std::optional<QByteArray>> yukle(QString yol, QString tur, std::function<bool()> halaGerekli) {
  auto bilgiIsi = isciyeVer([yol] {
    const QFileInfo f(yol);
    return DosyaBilgisi{f.exists() && f.isFile(), f.exists() ? f.lastModified().toMSecsSinceEpoch() : 0};
  });
  const DosyaBilgisi bilgi = co_await std::move(bilgiIsi);
  if (!bilgi.var)
    co_return std::nullopt;
  const QString a = anahtar(yol, bilgi.degisimMs);
  // The pointer leads into the cache, so the value is copied out at once, before anything can
  // evict it.
  if (const Deger *d = _bellek().bul(a))
    co_return *d;
  const QString k = klasor();
  const QString dosya = k.isEmpty() ? QString() : k + u'/' + a + QStringLiteral(".img");
  if (!dosya.isEmpty()) {
    // Two levels of optional: the outer one is empty when there is no cache file to open, the
    // inner one when the file exists but is empty, which is a recorded "none" and must not start a
    // new attempt.
    auto okuma = isciyeVer([dosya]() -> std::optional<Deger> {
      QFile f(dosya);
      if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
      const QByteArray b = f.readAll();
      return b.isEmpty() ? Deger() : Deger(b);
    });
    std::optional<Deger> diskten = co_await std::move(okuma);
    if (diskten) {
      _bellek().koy(a, *diskten);
      co_return *diskten;
    }
  }
  auto giris = gecit().gir();
  co_await std::move(giris);
  // The wait may have been long. A dropped request gives its place back and caches nothing, so a
  // later one can still make the preview.
  if (halaGerekli && !halaGerekli()) {
    gecit().cik();
    co_return std::nullopt;
  }
  Deger sonuc;
  try {
    auto uretim = onizlemeUret(yol, tur);
    sonuc = co_await std::move(uretim);
  } catch (const std::exception &e) {
    // After an exception neither cache is written, so the next request tries again.
    qWarning().noquote() << "DosyaOnizleme:" << yol << e.what();
    gecit().cik();
    co_return std::nullopt;
  }
  // Empty bytes become "none", so memory says the same as the empty file read back from disk.
  if (sonuc && sonuc->isEmpty())
    sonuc.reset();
  _bellek().koy(a, sonuc);
  if (!dosya.isEmpty()) {
    const QByteArray yazilacak = sonuc.value_or(QByteArray());
    auto yazma = isciyeVer([dosya, yazilacak] {
      // QSaveFile writes to a temporary file and replaces the target on commit(), so a reader
      // never meets half a preview. If writing fails, the memory entry still serves.
      QSaveFile f(dosya);
      if (f.open(QIODevice::WriteOnly) && f.write(yazilacak) == yazilacak.size())
        f.commit();
    });
    co_await std::move(yazma);
  }
  gecit().cik();
  co_return sonuc;
}

bool bellekte(const QString &a) { return _bellek().bul(a) != nullptr; }
int bellekBoyutu() { return static_cast<int>(_bellek().sira.size()); }
void bellegiBosalt() { _bellek() = {}; }

Gecit &gecit() {
  static Gecit g(4);
  return g;
}

} // namespace dosya_onizleme

DosyaOnizleme::DosyaOnizleme(QString yol, QString tur, QWidget *yedek, QWidget *ust)
    : QWidget(ust), tur_(std::move(tur)), yedek_(yedek) {
  if (yedek_) {
    yedek_->setParent(this);
    yedek_->setGeometry(rect());
  }
  yolAyarla(yol);
}

void DosyaOnizleme::yolAyarla(const QString &yol) {
  // The generation is 0 only before the first load, which lets the constructor's call through even
  // for an empty path, equal to the initial yol_.
  if (yol == yol_ && nesil_ > 0)
    return;
  yol_ = yol;
  resim_ = {};
  // Also needed the first time, as setParent() hides a widget.
  if (yedek_)
    yedek_->show();
  update();
  onizlemeyiYukle();
}

void DosyaOnizleme::onizlemeyiYukle() {
  const quint64 nesil = ++nesil_;
  QPointer<DosyaOnizleme> ben(this);
  auto is = [](QPointer<DosyaOnizleme> ben, QString yol, QString tur, quint64 nesil) -> QCoro::Task<void> {
    // This asks only whether the widget still exists, so a path replaced meanwhile is still made
    // and cached; the generation check below keeps it off the screen.
    auto g = dosya_onizleme::yukle(yol, tur, [ben] { return !ben.isNull(); });
    std::optional<QByteArray> bayt = co_await std::move(g);
    if (!ben || ben->nesil_ != nesil || !bayt)
      co_return;
    auto cozum = isciyeVer([b = *bayt] { return QImage::fromData(b); });
    QImage r = co_await std::move(cozum);
    // The widget may have been destroyed or given another path during each wait, so both are
    // checked again after every co_await. Without a usable picture the fallback stays visible.
    if (!ben || ben->nesil_ != nesil || r.isNull())
      co_return;
    ben->resim_ = QPixmap::fromImage(std::move(r));
    if (ben->yedek_)
      ben->yedek_->hide();
    ben->update();
  };
  arkaPlandaBaslat(is(ben, yol_, tur_, nesil), QStringLiteral("DosyaOnizleme"));
}

void DosyaOnizleme::resizeEvent(QResizeEvent *) {
  if (yedek_)
    yedek_->setGeometry(rect());
}

void DosyaOnizleme::paintEvent(QPaintEvent *) {
  if (resim_.isNull())
    return;
  QPainter p(this);
  kaplayarakCiz(p, rect(), resim_);
}

} // namespace kavilo
