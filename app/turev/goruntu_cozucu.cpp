#include "turev/goruntu_cozucu.h"

#include <QImageReader>

#include <algorithm>

namespace kavilo {

QSize GoruntuCozucu::cozulecekBoyut(QSize dosya, bool donuk, bool olceklenebilir, int genislik) {
  if (!dosya.isValid() || dosya.isEmpty())
    return {};
  // The width asked for is the upright picture's; the reader scales the stored one.
  const QSize dik = donuk ? dosya.transposed() : dosya;
  QSize hedef = dik;
  if (genislik > 0 && dik.width() > genislik)
    hedef = QSize(genislik, std::max(1, static_cast<int>(qint64(dik.height()) * genislik / dik.width())));
  QSize h = donuk ? hedef.transposed() : hedef; // stored orientation from here on
  const qint64 sinir = qint64(kAyirmaSiniriMb) << 20;
  const auto bayt = [](QSize b) { return qint64(b.width()) * b.height() * 4; };
  const auto bol = [&](int d) { return QSize((dosya.width() + d - 1) / d, (dosya.height() + d - 1) / d); };
  if (!olceklenebilir)
    // The whole picture is decoded before any scaling: it alone must fit.
    return bayt(dosya) > sinir ? QSize() : h;
  // JPEG decodes at 1/1, 1/2, 1/4 or 1/8 of the stored size (the smallest of those at or
  // above the size asked for) and scales the rest: that step must fit as well.
  const auto ara = [&](QSize b) {
    const int oran = std::min(dosya.width() / std::max(1, b.width()), dosya.height() / std::max(1, b.height()));
    return bol(oran >= 8 ? 8 : oran >= 4 ? 4 : oran >= 2 ? 2 : 1);
  };
  if (bayt(ara(h)) <= sinir && bayt(h) <= sinir)
    return h;
  // A tall panorama or a zoom into a huge picture: the largest size within the limit.
  for (int d : {2, 4, 8}) {
    if (bayt(bol(d)) > sinir)
      continue;
    const QSize enBuyuk(std::max(1, dosya.width() / d), std::max(1, dosya.height() / d));
    return h.width() <= enBuyuk.width() && h.height() <= enBuyuk.height() && bayt(ara(h)) <= sinir ? h : enBuyuk;
  }
  return {};
}

QImage GoruntuCozucu::coz(const QString &yol, int genislik, QString *hata) {
  QImageReader okuyucu(yol);
  okuyucu.setAllocationLimit(kAyirmaSiniriMb);
  okuyucu.setAutoTransform(true);
  const QSize boyut = okuyucu.size();
  const bool donuk = okuyucu.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  // Only JPEG decodes at a smaller size; the other readers that take a scaled size decode
  // the whole picture first and scale it afterwards.
  const bool olceklenebilir = okuyucu.format() == "jpeg";
  if (boyut.isValid()) {
    const QSize hedef = cozulecekBoyut(boyut, donuk, olceklenebilir, genislik);
    if (!hedef.isValid()) {
      if (hata)
        *hata = QStringLiteral("%1x%2 ayırma sınırını aşıyor").arg(boyut.width()).arg(boyut.height());
      return {};
    }
    if (hedef != boyut)
      okuyucu.setScaledSize(hedef);
  }
  QImage r = okuyucu.read();
  if (r.isNull()) {
    if (hata)
      *hata = okuyucu.errorString();
    return {};
  }
  if (genislik > 0 && r.width() > genislik)
    r = r.scaledToWidth(genislik, Qt::SmoothTransformation);
  return r;
}

} // namespace kavilo
