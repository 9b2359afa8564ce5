/*
 * Makes a JPEG for an item's file and answers with the path it was written to. A request enters
 * uret, which joins a running job for the same key or starts uretDogrudan; that one picks a step
 * by kind, and the step ends in a write to the path chosen there. Failure travels as an empty
 * value: no picture gives empty bytes, atomikYaz refuses those, and the caller gets an empty path.
 * ortaUret runs beside this with its own freshness test and does not use the table of running
 * jobs.
 */
#include "turev/kucuk_resim_servisi.h"

#include "turev/goruntu_onbellegi.h"
#include "turev/heif_okuyucu.h"
#include "turev/okuma_sinirlari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/kripto.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <QRegularExpression>
#include <QtPdf/QPdfDocument>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

// Requests in flight by key, shared by every instance.
QHash<QString, QFuture<QString>> &_uretimde() {
  static QHash<QString, QFuture<QString>> t;
  return t;
}

// JPEG has no alpha channel, and dropping it without blending would bring out whatever colour lies
// under transparent pixels. Images without alpha need no painting and are only converted.
QImage _beyazUzerine(const QImage &resim) {
  if (!resim.hasAlphaChannel())
    return resim.convertToFormat(QImage::Format_RGB32);
  QImage zemin(resim.size(), QImage::Format_RGB32);
  zemin.fill(Qt::white);
  QPainter p(&zemin);
  p.drawImage(0, 0, resim);
  p.end();
  return zemin;
}

QByteArray _jpeg(const QImage &resim) {
  if (resim.isNull())
    return {};
  QByteArray bayt;
  QBuffer tampon(&bayt);
  tampon.open(QIODevice::WriteOnly);
  if (!resim.save(&tampon, "JPG", KucukResimServisi::kJpegKalitesi))
    return {};
  return bayt;
}

// The size with the longer side exactly `kenar`.
QSize _kenaraGore(QSize s, int kenar) {
  // With kenar 480, 4000×3000 gives 480×360. The product is taken in 64 bits so that a large side
  // cannot overflow, and the floor of 1 keeps a thin strip alive: 10000×10 would otherwise get a
  // height of 0.
  if (s.width() >= s.height())
    return {kenar, std::max(1, int(qint64(s.height()) * kenar / std::max(1, s.width())))};
  return {std::max(1, int(qint64(s.width()) * kenar / std::max(1, s.height()))), kenar};
}

// Decodes from `cihaz` (the format told by the content, never by a name), turns the
// picture upright and resizes it so that the longer side is exactly `kenar`.
QByteArray _cihazdanIsle(QIODevice *cihaz, int kenar) {
  QImageReader okuyucu(cihaz);
  okuyucu.setDecideFormatFromContent(true);
  okuyucu.setAutoTransform(true);
  QImage resim = okuyucu.read();
  if (resim.isNull())
    return {};
  // read() has already applied the orientation, so size() is that of the upright picture. The
  // target size carries the proportions itself, hence the ignored aspect ratio; a smaller picture
  // is enlarged.
  resim = resim.scaled(_kenaraGore(resim.size(), kenar), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return _jpeg(resim.convertToFormat(QImage::Format_RGB32));
}

// The box a PDF page of `sayfa` points is rendered into at `genislik` px: the full width,
// unless the page is so tall that the height of the box bounds it; nothing for a page
// longer than kPdfEnUzunOran times its width or the other way round.
std::optional<QSize> _pdfPikselleri(QSizeF sayfa, int genislik) {
  namespace s = okuma_sinirlari;
  // Written as negated comparisons so that NaN is turned away along with zero and negative sides.
  if (!(sayfa.width() > 0) || !(sayfa.height() > 0))
    return std::nullopt;
  const double oran = sayfa.height() / sayfa.width();
  if (oran > s::kPdfEnUzunOran || oran < 1.0 / s::kPdfEnUzunOran)
    return std::nullopt;
  // An A4 page of 595×842 points at 480 px keeps the full width and gets a height of 679. A page
  // of 100×1000 points would need 4800 px, so in a box twice as tall as wide it becomes 96×960.
  const int enCokYukseklik = genislik * s::kPdfKutuOrani;
  const double olcek = double(genislik) / sayfa.width();
  if (sayfa.height() * olcek <= enCokYukseklik)
    return QSize(genislik, std::max(1, int(sayfa.height() * olcek)));
  return QSize(std::max(1, int(sayfa.width() * enCokYukseklik / sayfa.height())), enCokYukseklik);
}

bool _anahtarGuvenli(const QString &u) {
  static const QRegularExpression hex(u"^[0-9a-f]{32}$"_s);
  return hex.match(u).hasMatch();
}

} // namespace

QString KucukResimServisi::thumbKlasoru() { return klasorler::destek() + u"/thumbs/yerel"_s; }
QString KucukResimServisi::ortaKlasoru() { return klasorler::destek() + u"/orta"_s; }

// A hyphenated or upper-case UUID does not match the pattern and is hashed. The hash has 64
// characters, so it cannot meet a 32-character key that is used as it is.
QString KucukResimServisi::dosyaAdiAnahtari(const QString &uuid) {
  if (_anahtarGuvenli(uuid))
    return uuid;
  return kripto::sha256Hex(uuid.toUtf8());
}

bool KucukResimServisi::atomikYaz(const QString &hedef, const QByteArray &bayt) {
  if (bayt.isEmpty())
    return false;
  QString hata;
  if (kavilo::atomikYaz(hedef, bayt, false, &hata))
    return true;
  // A full disk fails every image in a row: one line per reason, not one per image.
  birKezYaz(u"KucukResimServisi.yazim|"_s + hata,
            u"KucukResimServisi: %1 yazılamadı (%2); bu ve benzeri görüntüler yapılmadı"_s.arg(hedef, hata));
  return false;
}

QByteArray KucukResimServisi::resimIsleIzole(const QByteArray &bayt, int kenar) {
  QBuffer tampon;
  tampon.setData(bayt);
  tampon.open(QIODevice::ReadOnly);
  return _cihazdanIsle(&tampon, kenar);
}

QByteArray KucukResimServisi::dosyadanIsle(const QString &yol, int kenar) {
  if (!okuma_sinirlari::resimDosyasiUygun(yol))
    return {};
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return _cihazdanIsle(&f, kenar);
}

QByteArray KucukResimServisi::hizliKucult(const QString &yol, int kenar) {
  if (!okuma_sinirlari::resimDosyasiUygun(yol))
    return {};
  QImageReader okuyucu(yol);
  okuyucu.setAutoTransform(true);
  if (!okuyucu.canRead() && heif::dosyaMi(yol)) {
    const QImage resim = heif::oku(yol, kenar);
    return resim.isNull() ? QByteArray() : _jpeg(_beyazUzerine(resim));
  }
  // The size is asked before decoding, so that setScaledSize can let the decoder work at a reduced
  // size. A format that cannot tell its size ends here, which sends resimden on to its second
  // decoder.
  QSize boyut = okuyucu.size();
  if (boyut.width() <= 0 || boyut.height() <= 0)
    return {};
  // Scaled decoding works on the stored (unrotated) frame; a quarter turn swaps sides,
  // which does not change which side is the longer one.
  if (std::max(boyut.width(), boyut.height()) > kenar)
    okuyucu.setScaledSize(_kenaraGore(boyut, kenar));
  QImage resim = okuyucu.read();
  if (resim.isNull())
    return {};
  return _jpeg(_beyazUzerine(resim));
}

QCoro::Task<QString> KucukResimServisi::uret(QString yol, QString tur, QString uuid, bool yenile) {
  // A redo does not join a running job, because that job may answer with the existing file. The
  // new thumbnail has the same path as the old one, so the decoded copy is dropped or the old
  // picture could go on being shown.
  if (yenile) {
    auto is = uretDogrudan(yol, tur, uuid, true);
    QString sonuc = co_await is;
    if (!sonuc.isEmpty())
      goruntuOnbellegindenAt(sonuc);
    co_return sonuc;
  }
  auto &tablo = _uretimde();
  // There is no suspension between this lookup and the insert below, so a second request for the
  // key cannot slip in between. The key alone decides: yol and tur of a joining request are not
  // compared.
  if (auto it = tablo.constFind(uuid); it != tablo.constEnd()) {
    // Copied out of the table, since the entry is removed while this waits.
    QFuture<QString> bekleyen = *it;
    QString sonuc = co_await bekleyen;
    co_return sonuc;
  }
  auto soz = std::make_shared<QPromise<QString>>();
  soz->start();
  tablo.insert(uuid, soz->future());
  QString sonuc;
  std::exception_ptr hata;
  try {
    auto is = uretDogrudan(yol, tur, uuid, false);
    sonuc = co_await is;
  } catch (...) {
    // Held back so that the entry is removed and the promise finished first. Requests that joined
    // then get an empty path, and the exception goes only to the one that ran the job.
    hata = std::current_exception();
  }
  // Removed before finish(), so a waiter that resumes and asks again does not find this finished
  // job.
  tablo.remove(uuid);
  soz->addResult(sonuc);
  soz->finish();
  if (hata)
    std::rethrow_exception(hata);
  co_return sonuc;
}

QCoro::Task<QString> KucukResimServisi::uretDogrudan(QString yol, QString tur, QString uuid, bool yenile) {
  const QString klasor = thumbKlasoru();
  // Outside the try block: a folder that cannot be made reaches the caller as an exception, while
  // a failure with the file itself is logged below and becomes an empty path.
  if (!QDir().mkpath(klasor))
    throw std::runtime_error("küçük resim klasörü oluşturulamadı");
  const QString hedef = klasor + u'/' + dosyaAdiAnahtari(uuid) + u".jpg"_s;
  if (!yenile && QFileInfo::exists(hedef))
    co_return hedef;
  try {
    if (tur == u"resim"_s) {
      auto is = resimden(yol, hedef);
      QString s = co_await is;
      co_return s;
    }
    if (tur == u"dokuman"_s && yol.toLower().endsWith(u".pdf"_s)) {
      auto is = pdften(yol, hedef);
      QString s = co_await is;
      co_return s;
    }
    if (tur == u"dokuman"_s) {
      auto is = belgeden(yol, hedef);
      QString s = co_await is;
      co_return s;
    }
    if (tur == u"video"_s) {
      auto is = videodan(yol, hedef);
      QString s = co_await is;
      co_return s;
    }
    if (tur == u"ses"_s) {
      auto is = sesden(yol, hedef);
      QString s = co_await is;
      co_return s;
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << u"KucukResimServisi.uret hata ("_s + tur + u", "_s + yol + u"): "_s +
                                QString::fromUtf8(e.what());
  }
  co_return QString();
}

QCoro::Task<QString> KucukResimServisi::resimden(QString yol, QString hedef) {
  if (!okuma_sinirlari::resimDosyasiUygun(yol)) {
    qInfo().noquote() << u"KucukResimServisi: resim boş, yok ya da türünün sınırından büyük; okunmadı ("_s + yol +
                             u")"_s;
    co_return QString();
  }
  // hizliKucult does not enlarge: a 300×200 picture stays that size here, while the second attempt
  // would make it 480×320. An empty result, whether from decoding or from writing, leads to that
  // attempt.
  auto hizli = isciyeVer([yol, hedef] { return atomikYaz(hedef, hizliKucult(yol, kThumbKenar)) ? hedef : QString(); });
  QString sonuc = co_await hizli;
  if (!sonuc.isEmpty())
    co_return sonuc;
  // The codec path: the file through the decoder that its content names, resized to
  // exactly 480.
  auto codec = isciyeVer([yol, hedef] { return atomikYaz(hedef, dosyadanIsle(yol, kThumbKenar)) ? hedef : QString(); });
  sonuc = co_await codec;
  co_return sonuc;
}

QCoro::Task<std::optional<QByteArray>> KucukResimServisi::pdfIlkSayfaJpeg(QString yol, int genislik) {
  KAVILO_ASSERT(genislik > 0, co_return std::nullopt);
  auto is = isciyeVer([yol, genislik]() -> std::optional<QByteArray> {
    QPdfDocument belge;
    if (belge.load(yol) != QPdfDocument::Error::None || belge.pageCount() < 1)
      return std::nullopt;
    const std::optional<QSize> piksel = _pdfPikselleri(belge.pagePointSize(0), genislik);
    if (!piksel) {
      qInfo().noquote() << u"KucukResimServisi: PDF sayfası boş ya da çok uzun; çizilmedi ("_s + yol + u")"_s;
      return std::nullopt;
    }
    QPdfDocumentRenderOptions secenek;
    const QImage resim = belge.render(0, *piksel, secenek);
    belge.close();
    if (resim.isNull())
      return std::nullopt;
    return _jpeg(_beyazUzerine(resim));
  });
  std::optional<QByteArray> sonuc = co_await is;
  co_return sonuc;
}

QCoro::Task<QString> KucukResimServisi::pdften(QString yol, QString hedef) {
  auto is = pdfIlkSayfaJpeg(yol, kThumbKenar);
  const std::optional<QByteArray> bayt = co_await is;
  // Two kinds of failure arrive here: no value when the page was not rendered, and empty bytes
  // when it was rendered but could not be encoded.
  if (!bayt || bayt->isEmpty() || !atomikYaz(hedef, *bayt))
    co_return QString();
  co_return hedef;
}

QCoro::Task<QString> KucukResimServisi::ortaUret(QString yol, QString uuid) {
  try {
    const QString klasor = ortaKlasoru();
    QDir().mkpath(klasor);
    const QString hedef = klasor + u'/' + dosyaAdiAnahtari(uuid) + u".jpg"_s;
    const QFileInfo h(hedef);
    // A medium image at least as new as its source is returned without decoding; equal times count
    // as up to date.
    if (h.exists() && QFileInfo(yol).lastModified() <= h.lastModified())
      co_return hedef;
    auto is = isciyeVer([yol, hedef] {
      if (!okuma_sinirlari::resimDosyasiUygun(yol))
        return QString();
      if (heif::dosyaMi(yol) && !QImageReader(yol).canRead()) {
        const QImage resim = heif::oku(yol, kOrtaKenar);
        return !resim.isNull() && atomikYaz(hedef, _jpeg(_beyazUzerine(resim))) ? hedef : QString();
      }
      return atomikYaz(hedef, dosyadanIsle(yol, kOrtaKenar)) ? hedef : QString();
    });
    QString sonuc = co_await is;
    co_return sonuc;
  } catch (const std::exception &e) {
    qWarning().noquote() << u"KucukResimServisi.ortaUret hata ("_s + yol + u"): "_s + QString::fromUtf8(e.what());
  }
  co_return QString();
}

QCoro::Task<qint64> KucukResimServisi::sureAlMs(QString yol) { return sureMs(std::move(yol)); }

void KucukResimServisi::goruntuOnbellegindenAt(const QString &yol) { goruntu_onbellegi::at(yol); }

} // namespace kavilo
