// The casting controller's pictures: photos, drawn images and the standby card, each a
// JPEG on the picture server that the TV is told to fetch.

#include "servisler/ayarlar_servisi.h"
#include "servisler/medya/yayin_dlna_eylemleri.h"
#include "servisler/medya/yayin_foto_sunucusu.h"
#include "servisler/medya/yayin_gorselleri.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/medya/yayin_foto_kanali.h"

#include "l10n/app_l10n.h"
#include "tema/uygulama_simgesi.h"

#include "telvora/cast_device.h"
#include "telvora/network_utils.h"

#include <QDebug>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

// The web address drawn at the foot of the card; none yet.
const QString kYapimciAdresi;

// Runs on a worker thread and touches only its arguments and its own image. The coordinates are
// written for 1920 × 1080, so another card size would need new ones.
std::optional<QByteArray> beklemeKarti(const QString &ad, const QString &ipucu) {
  QImage kart(yayin_gorselleri::kKartGenisligi, yayin_gorselleri::kKartYuksekligi, QImage::Format_ARGB32);
  {
    QPainter p(&kart);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor::fromRgba(0xFF0E1525));
    g.setColorAt(1, QColor::fromRgba(0xFF1D2B4A));
    p.fillRect(kart.rect(), g);
    // The icon, 260 wide, centred at (960, 400), in corners of radius 56.
    const QImage simge = tema::uygulamaSimgesiResmi(260, 1.0);
    // Keeps the icon's proportions: a square icon gives a height of 260 and a rectangle from (830,
    // 270). An empty icon has width 0, which qMax keeps from dividing.
    const qreal yukseklik = 260.0 * simge.height() / qMax(1, simge.width());
    const QRectF simgeYeri(960 - 130, 400 - yukseklik / 2, 260, yukseklik);
    {
      // The clip must not outlive the icon, or the text drawn afterwards would be cut to its
      // rounded rectangle.
      p.save();
      QPainterPath kenar;
      kenar.addRoundedRect(simgeYeri, 56, 56);
      p.setClipPath(kenar);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(simgeYeri, simge);
      p.restore();
    }
    // `y` is the top of the text, not its baseline. The box is twice the font size high, so the 96
    // px title at 580 reaches to 772 and overlaps the name's box at 712; top alignment keeps the
    // texts apart.
    auto yaz = [&p](const QString &metin, int boyut, int y, const QColor &renk, int agirlik = 400, int aralik = 0) {
      QFont f;
      f.setPixelSize(boyut);
      f.setWeight(QFont::Weight(agirlik));
      f.setLetterSpacing(QFont::AbsoluteSpacing, aralik);
      p.setFont(f);
      p.setPen(renk);
      p.drawText(QRect(0, y, 1920, boyut * 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, metin);
    };
    yaz(QStringLiteral("KAVILO"), 96, 580, Qt::white, 800, 6);
    if (!ad.isEmpty())
      yaz("@" + ad, 48, 712, QColor::fromRgba(0xFFFFB74D), 600);
    QColor soluk(Qt::white);
    soluk.setAlphaF(0.7f);
    yaz(ipucu, 36, 820, soluk);
    if (!kYapimciAdresi.isEmpty())
      yaz(kYapimciAdresi, 28, 990, QColor::fromRgba(0x80FFFFFF));
  }
  // The painter's block has ended by now, so painting on the image is finished before it is
  // encoded.
  return yayin_gorselleri::jpegYaz(kart);
}

// Runs on a worker thread, so it reports failure by an empty result and leaves the controller's
// state to `fotoGoster`.
std::optional<QByteArray> fotoJpegi(const QString &dosya) {
  QString neden;
  auto j = yayin_gorselleri::tvIcinJpeg(dosya, &neden);
  if (!j)
    qDebug().noquote() << "YayinServisi: jpeg dönüştürme: " + neden;
  return j;
}

std::optional<QByteArray> kartJpegi(const QImage &resim) { return yayin_gorselleri::kartJpeg(resim); }

} // namespace

// The worker jobs get plain functions and their arguments, and each future is a named
// value before it is awaited: GCC 12 destroys a lambda's captures twice when the lambda
// is a temporary inside a co_await expression.

QCoro::Task<bool> YayinServisi::fotoGoster(QString dosya, QString anahtar) {
  if (!cihaz_)
    co_return false;
  // Taken before the conversion: if photo A gets 5 and photo B gets 6 while A is still converting,
  // A finds 5 outdated when it resumes and returns without touching the state.
  const quint64 n = ++no_;
  durum_ = YayinDurumu::yukleniyor;
  anahtar_ = anahtar;
  emit degisti();
  QFuture<std::optional<QByteArray>> is = QtConcurrent::run(&fotoJpegi, dosya);
  const std::optional<QByteArray> jpeg = co_await is;
  if (n != no_)
    co_return false;
  if (!jpeg) {
    hata(QStringLiteral("yayin_hata_bicim"), QStringLiteral("çözülemedi"));
    co_return false;
  }
  co_return co_await jpegGoster(*jpeg, anahtar, n);
}

QCoro::Task<bool> YayinServisi::gorselGoster(QImage resim, QString anahtar) {
  if (!cihaz_)
    co_return false;
  // Unlike `fotoGoster`, neither the key nor the state changes during the conversion; `jpegGoster`
  // sets the key once the image is ready.
  const quint64 n = ++no_;
  QFuture<std::optional<QByteArray>> is = QtConcurrent::run(&kartJpegi, resim);
  const std::optional<QByteArray> jpeg = co_await is;
  if (!jpeg) {
    qDebug().noquote() << "YayinServisi: görsel dönüştürme: the image has no pixels";
    // The failure is logged in any case but shown only if no newer request has started.
    if (n == no_)
      hata(QStringLiteral("yayin_hata_bicim"), QStringLiteral("çözülemedi"));
    co_return false;
  }
  co_return co_await jpegGoster(*jpeg, anahtar, n);
}

QCoro::Task<void> YayinServisi::beklemeGoster() {
  if (!cihaz_)
    co_return;
  const QString ad = ayarlar ? ayarlar->kullaniciAdi().trimmed() : QString();
  const QString anahtar = ad + "|" + AppL10n::mevcutDil().kod;
  // The card is redrawn only when the user name or the language code changes, since both are part
  // of the key. A failed drawing leaves no JPEG, so the next call tries again.
  if (!beklemeJpeg_ || beklemeAnahtari_ != anahtar) {
    const QString ipucu = AppL10n::t(QStringLiteral("yayin_bekleme_alt"));
    QFuture<std::optional<QByteArray>> is = QtConcurrent::run(&beklemeKarti, ad, ipucu);
    beklemeJpeg_ = co_await is;
    beklemeAnahtari_ = anahtar;
    if (!beklemeJpeg_)
      qDebug().noquote() << "YayinServisi: bekleme görseli: the card could not be encoded";
  }
  if (beklemeJpeg_)
    co_await jpegGoster(*beklemeJpeg_, kBeklemeAnahtari, std::nullopt);
}

void YayinServisi::fotoKanaliniKapat() {
  // The member is emptied first, so the next picture builds a new link. A send in flight holds its
  // own reference: its link is closed under it but not destroyed.
  if (auto k = std::move(fotoKanali_))
    k->hemenKapat();
}

QCoro::Task<bool> YayinServisi::jpegGoster(QByteArray jpeg, QString anahtar, std::optional<quint64> no) {
  if (!cihaz_)
    co_return false;
  const telvora::CastDevice d = *cihaz_;
  // A caller that converted first passes the number it took then, which is refused if outdated
  // before any state changes. Without one, a new number is drawn and this request becomes the
  // newest.
  const quint64 n = no ? *no : ++no_;
  if (n != no_)
    co_return false;
  anahtar_ = anahtar;
  abonelikleriKes();
  // Read before the flag is cleared, because `fotoYukle` is told whether a video was on the TV.
  const bool videodan = videoAcik_;
  videoAcik_ = false;
  duraklatildi_ = false;
  konum.ayarla(std::chrono::milliseconds(0));
  sure.ayarla(std::chrono::milliseconds(0));
  emit degisti();
  try {
    if (!fotoSunucusu_)
      fotoSunucusu_ = std::make_unique<YayinFotoSunucusu>();
    const QString url =
        fotoSunucusu_->ekle(jpeg, telvora::NetworkUtils::getLocalIpAddress(d.addressText()).value_or(QString()));
    if (url.isEmpty())
      throw std::runtime_error("the picture server could not start");
    // Slots connected to `degisti` may have started another request or changed the TV, so both are
    // checked again before anything is sent.
    if (n != no_ || !cihaz_ || !(*cihaz_ == d))
      co_return false;
    if (d.protocol() == telvora::CastProtocol::dlna) {
      co_await yayin_dlna::fotoYukle(dlnaIstemci(), d, url, videodan);
      // The TV was left or changed while the picture was loading. `durdur` may have stopped it
      // before the picture arrived, so it is stopped again, detached, through the copied device.
      if (!cihaz_ || !(*cihaz_ == d)) {
        [](YayinServisi *s, telvora::CastDevice eski) -> QCoro::Task<void> {
          co_await yayin_dlna::tvdeDurdur(s->dlnaIstemci(), eski);
        }(this, d);
        co_return false;
      }
    } else {
      // A link serves one TV; one that belongs to another TV is closed before a new one is made.
      if (fotoKanali_ && !(fotoKanali_->cihaz() == d))
        fotoKanaliniKapat();
      if (!fotoKanali_)
        fotoKanali_ = std::make_shared<YayinFotoKanali>(d);
      // This reference keeps the link alive during the send even if `fotoKanaliniKapat` empties
      // the member.
      const std::shared_ptr<YayinFotoKanali> k = fotoKanali_;
      std::optional<std::string> red;
      try {
        co_await k->goster(url);
      } catch (const std::exception &e) {
        red = e.what();
      }
      if (red) {
        // Dropped and closed: the next picture builds a new link.
        k->hemenKapat();
        // Another picture may have put a new link in place during the send, and that one has to
        // stay.
        if (fotoKanali_ == k)
          fotoKanali_.reset();
        throw std::runtime_error(*red);
      }
    }
    // The picture has replaced the video: its session goes without stopping the TV. Not
    // when a newer request took over meanwhile: the session may be that request's video.
    if (n == no_)
      co_await videoyuKapat();
  } catch (const std::exception &e) {
    // A request that was overtaken fails silently, since the state now belongs to the newer one.
    if (n == no_)
      hata(QStringLiteral("yayin_hata_gonderilemedi"), QString::fromUtf8(e.what()));
    co_return false;
  }
  // Likewise, only the newest request may report `yayinda` and clear the last error.
  if (n == no_) {
    durum_ = YayinDurumu::yayinda;
    hataKodu_.clear();
    emit degisti();
  }
  co_return true;
}

} // namespace kavilo
