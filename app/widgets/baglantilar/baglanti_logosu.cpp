/*
 * Turns logo addresses into small pictures and paints them, through one store shared by the whole
 * process. A paint asks the store first; a miss starts a coroutine that downloads, decodes on a
 * worker and hands the result to a callback, which files it as a cached image or a broken address
 * and emits the signal that repaints matching widgets. Entries are keyed by width and address
 * together.
 */
#include "widgets/baglantilar/baglanti_logosu.h"

#include "cekirdek/gorev.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "widgets/baglantilar/baglanti_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

namespace kavilo {

namespace {

// Parameters are taken by value because the coroutine outlives the call that starts it. A failed
// download and a failed decode both reach `bitti` as a null image.
QCoro::Task<void> _getir(QPointer<LogoYukleyici> y, QString adres, int genislik, quint64 nesil,
                         std::function<void(QImage, quint64)> bitti) {
  const std::optional<QByteArray> veri = co_await BaglantiServisi::logoIndir(adres);
  QImage resim;
  if (veri) {
    auto is = QtConcurrent::run([v = *veri, genislik] { return LogoYukleyici::coz(v, genislik); });
    resim = co_await std::move(is);
  }
  if (y)
    bitti(std::move(resim), nesil);
}

} // namespace

LogoYukleyici &LogoYukleyici::ornek() {
  static auto *y = new LogoYukleyici;
  return *y;
}

// The size is read before the pixels are decoded, so the limit is checked in time. 8000x6000 asked
// at 120 becomes 120x90 where the format scales while reading; otherwise the whole picture would
// need 192,000,000 bytes, above the limit of 134,217,728, and the answer is null.
QImage LogoYukleyici::coz(const QByteArray &veri, int genislik) {
  QBuffer kaynak;
  kaynak.setData(veri);
  kaynak.open(QIODevice::ReadOnly);
  QImageReader okuyucu(&kaynak);
  okuyucu.setAutoTransform(true);
  const QSize boy = okuyucu.size();
  if (!boy.isValid() || boy.isEmpty())
    return {};
  QSize hedef = boy;
  if (genislik > 0 && boy.width() > genislik)
    hedef = QSize(genislik, std::max(1, int(qint64(boy.height()) * genislik / boy.width())));
  // Formats that cannot scale while reading decode whole first: the whole must fit.
  const bool olceklenir = okuyucu.supportsOption(QImageIOHandler::ScaledSize);
  const QSize cozulen = olceklenir ? hedef : boy;
  if (qint64(cozulen.width()) * cozulen.height() * 4 > kAyirmaSiniri)
    return {};
  if (olceklenir)
    okuyucu.setScaledSize(hedef);
  QImage resim = okuyucu.read();
  if (resim.isNull())
    return {};
  // Needed even after a scaled read, because the stored orientation is applied afterwards:
  // 3000x4000 read at 120x160 and then turned comes out 160 wide, and shrinks here to 120x90.
  if (resim.width() > hedef.width())
    resim = resim.scaled(hedef, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return resim;
}

QString LogoYukleyici::anahtar(const QString &adres, int genislik) { return QString::number(genislik) + u' ' + adres; }

// `resim` is written only for Hazir. An image the cache has evicted answers Yok again, so the next
// paint fetches it anew.
LogoYukleyici::Durum LogoYukleyici::durum(const QString &adres, int genislik, QImage *resim) const {
  const QString a = anahtar(adres, genislik);
  if (bozuklar_.contains(a))
    return Durum::Bozuk;
  if (const QImage *r = onbellek_.object(a)) {
    if (resim)
      *resim = *r;
    return Durum::Hazir;
  }
  return calisanlar_.contains(a) ? Durum::Yukleniyor : Durum::Yok;
}

void LogoYukleyici::iste(const QString &adres, int genislik) {
  if (durum(adres, genislik) != Durum::Yok)
    return;
  const QString a = anahtar(adres, genislik);
  // Only web addresses through the gate are fetched; anything else (a file, a script
  // address) is the fallback at once.
  if (!adres.startsWith(u"http://") && !adres.startsWith(u"https://")) {
    bozuklar_.insert(a);
    return;
  }
  // Marked before the fetch starts, so further paints during the download see Yukleniyor and start
  // no second one.
  calisanlar_.insert(a);
  QPointer<LogoYukleyici> ben(this);
  arkaPlandaBaslat(_getir(ben, adres, genislik, nesil_,
                          [ben, a, adres, genislik](QImage resim, quint64 nesil) {
                            // After temizle the same key may already belong to a newer fetch, so a
                            // late answer must not touch the sets.
                            if (!ben || nesil != ben->nesil_)
                              return;
                            ben->calisanlar_.remove(a);
                            const bool tamam = !resim.isNull();
                            if (tamam)
                              ben->onbellek_.insert(a, new QImage(resim), int(std::min<qsizetype>(
                                                                              resim.sizeInBytes(), 1 << 30)));
                            else
                              ben->bozuklar_.insert(a);
                            // Comes after the cache and sets are updated, since a receiver may
                            // call durum at once.
                            emit ben->yuklendi(adres, genislik, tamam);
                          }),
                   QStringLiteral("LogoYukleyici"));
}

void LogoYukleyici::temizle() {
  ++nesil_;
  onbellek_.clear();
  calisanlar_.clear();
  bozuklar_.clear();
}

void baglantiLogosuCiz(QPainter &p, const QRectF &kutu, const Baglanti &baglanti) {
  QImage resim;
  if (!baglanti.logo.isEmpty()) {
    auto &y = LogoYukleyici::ornek();
    if (y.durum(baglanti.logo, BaglantiLogosu::kCozmeGenisligi, &resim) == LogoYukleyici::Durum::Yok)
      y.iste(baglanti.logo, BaglantiLogosu::kCozmeGenisligi);
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!resim.isNull()) {
    // Drawn whole: the image keeps its shape inside the square.
    QSizeF s = QSizeF(resim.size()).scaled(kutu.size(), Qt::KeepAspectRatio);
    QRectF hedef(QPointF(), s);
    hedef.moveCenter(kutu.center());
    QPainterPath kose;
    kose.addRoundedRect(hedef, 6, 6);
    p.setClipPath(kose);
    p.drawImage(hedef, resim);
  } else {
    QRectF simge(0, 0, 24, 24);
    simge.moveCenter(kutu.center());
    const auto s = baglanti.tur == u"ses" ? BaglantiSimgesi::nota : BaglantiSimgesi::canliTv;
    baglantiSimgesiCiz(p, s, simge, widgets::yuzeyUstuIkincil(widgets::tema()));
  }
  p.restore();
}

BaglantiLogosu::BaglantiLogosu(Baglanti baglanti, int boyut, QWidget *ust)
    : QWidget(ust), baglanti_(std::move(baglanti)), boyut_(boyut) {
  setFixedSize(boyut_, boyut_);
  // The address is compared when the signal comes, so a link set later is honoured. Failed fetches
  // repaint too.
  connect(&LogoYukleyici::ornek(), &LogoYukleyici::yuklendi, this, [this](const QString &adres) {
    if (adres == baglanti_.logo)
      update();
  });
}

void BaglantiLogosu::baglantiAyarla(Baglanti baglanti) {
  baglanti_ = std::move(baglanti);
  update();
}

void BaglantiLogosu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  baglantiLogosuCiz(p, QRectF(rect()), baglanti_);
}

} // namespace kavilo
