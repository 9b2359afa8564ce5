// The viewer's local image page (goruntuleyici_resim.h).
#include "ekranlar/goruntuleyici/goruntuleyici_resim.h"

#include "cekirdek/gorev.h"
#include "turev/goruntu_cozucu.h"
#include "widgets/goruntu_yukleyici.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QScreen>

namespace kavilo {

namespace {

const QString kDecodeHatasi = QStringLiteral("Bu resim görüntülenemiyor (desteklenmeyen/bozuk dosya)");

// A missing file gives -1, so the log line in hatali() tells it from an empty file, which gives 0.
qint64 _uzunluk(const QString &yol) {
  const QFileInfo f(yol);
  return f.exists() ? f.size() : -1;
}

} // namespace

MedyaGoruntuleyiciEkrani::ResimSayfasi::ResimSayfasi(MedyaGoruntuleyiciEkrani *ekran, int indeks, Oge oge, QString yol,
                                                     QWidget *ust)
    : YakinlastirilabilirResim(ust), ekran_(ekran), indeks_(indeks), oge_(std::move(oge)), yol_(std::move(yol)) {
  setFocusPolicy(Qt::NoFocus);
  renkAyarla(ekran->arkaPlanRengi_, ekran->onPlanRengi_);
  connect(this, &YakinlastirilabilirResim::dokunuldu, ekran, [ekran] { ekran->tamEkranAyarla(!ekran->tamEkran_); });
  // The zoom lock and the set of full-resolution items belong to the viewer, so a zoom change on a
  // page that is not current is ignored.
  connect(this, &YakinlastirilabilirResim::yakinlastirmaDegisti, ekran, [this](bool yakin) {
    if (indeks_ != ekran_->guncelIndex_)
      return;
    ekran_->yakinlastirmaKilidiAyarla(yakin);
    // Zoomed in: the picture again at full resolution, until the page changes.
    if (yakin && !gifYoluMu(yol_) && !ekran_->tamCozunurluk_.contains(oge_.uuid)) {
      // Recorded before the decode ends, so zooming out and in again does not start a second one;
      // baslat() reads the same set.
      ekran_->tamCozunurluk_.insert(oge_.uuid);
      coz(0);
    }
  });
  connect(this, &YakinlastirilabilirResim::boyandi, ekran, [this] {
    hazir_ = true;
    ekran_->sayfaBoyandi(indeks_);
  });
  connect(this, &YakinlastirilabilirResim::hareketliHata, ekran, [this](const QString &neden) { hatali(neden); });
}

void MedyaGoruntuleyiciEkrani::ResimSayfasi::baslat() {
  // Later calls do nothing, so the first decode starts only once per page.
  if (std::exchange(basladi_, true))
    return;
  if (indeks_ == ekran_->guncelIndex_ && ekran_->tamCozunurluk_.contains(oge_.uuid))
    coz(0);
  else if (gifYoluMu(yol_))
    hareketliBaslat();
  else
    coz(hedef());
}

int MedyaGoruntuleyiciEkrani::ResimSayfasi::hedef() const {
  const QScreen *e = ekran_->screen();
  const int w = e ? e->geometry().width() : ekran_->width();
  return hedefGenislik(w, e ? e->devicePixelRatio() : 1.0);
}

// A failed page also counts as ready and reports itself as painted, so work waiting for that
// signal is not held up by a broken file.
void MedyaGoruntuleyiciEkrani::ResimSayfasi::hatali(const QString &neden) {
  qWarning().noquote() << QStringLiteral("HD[%1]: FileImage decode HATASI — %2 (%3 bayt): %4")
                              .arg(oge_.uuid, yol_)
                              .arg(_uzunluk(yol_))
                              .arg(neden);
  hataAyarla(kDecodeHatasi);
  hazir_ = true;
  ekran_->sayfaBoyandi(indeks_);
}

void MedyaGoruntuleyiciEkrani::ResimSayfasi::coz(int genislik) {
  // Each call outdates the ones before it: if a zoom starts decode 2 while decode 1 still runs,
  // the result of 1 is dropped, whichever finishes first.
  const quint64 nesil = ++nesil_;
  QPointer<ResimSayfasi> ben(this);
  // The lambda captures nothing and takes its values as parameters: those are copied into the
  // coroutine's frame, while captures would die with the lambda when coz() returns.
  auto is = [](QPointer<ResimSayfasi> ben, QString yol, int genislik, quint64 nesil) -> QCoro::Task<void> {
    auto g = isciyeVer([yol, genislik] {
      QString hata;
      QImage r = GoruntuCozucu::coz(yol, genislik, &hata);
      return std::pair{std::move(r), std::move(hata)};
    });
    auto [resim, hata] = co_await std::move(g);
    // The page may have been destroyed during the wait, so the pointer is tested before its
    // counter is read.
    if (!ben || ben->nesil_ != nesil)
      co_return;
    if (resim.isNull()) {
      ben->hatali(hata);
      co_return;
    }
    const bool yeniden = ben->resimVar();
    ben->tamCozunurlukte_ = genislik == 0;
    ben->resimAyarla(std::move(resim), yeniden);
  };
  arkaPlandaBaslat(is(ben, yol_, genislik, nesil), QStringLiteral("MedyaGoruntuleyici"));
}

QString MedyaGoruntuleyiciEkrani::ResimSayfasi::gifDenetle(const QString &yol) {
  QSize b;
  {
    QFile f(yol);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray h = f.read(10);
      // Width and height are little-endian 16-bit values: bytes 0x80 0x02 give 128 + 2 * 256 =
      // 640. The uchar casts keep bytes above 127 from turning negative.
      if (h.size() == 10 && (h.startsWith("GIF87a") || h.startsWith("GIF89a")))
        b = QSize(uchar(h[6]) | uchar(h[7]) << 8, uchar(h[8]) | uchar(h[9]) << 8);
    }
  }
  if (b.isEmpty()) {
    QImageReader r(yol);
    b = r.size();
    if (!r.canRead() || !b.isValid())
      return r.errorString().isEmpty() ? QStringLiteral("okunamıyor") : r.errorString();
  }
  // Four bytes per pixel against a limit in MiB, in 64 bits because 40000x40000 already needs 6.4
  // billion bytes, too many for an int.
  if (qint64(b.width()) * b.height() * 4 > qint64(GoruntuCozucu::kAyirmaSiniriMb) << 20)
    return QStringLiteral("%1x%2 ayırma sınırını aşıyor").arg(b.width()).arg(b.height());
  return {};
}

} // namespace kavilo
