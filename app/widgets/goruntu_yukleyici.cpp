/*
 * Tracks each decode by a key of path and width, which moves from the running set to either the
 * shared cache or the broken set. A request does nothing unless the state is `Yok`. Each path also
 * has a generation number that tells a finished decode whether its file was forgotten in the
 * meantime.
 */
#include "widgets/goruntu_yukleyici.h"

#include "cekirdek/gorev.h"
#include "turev/goruntu_cozucu.h"
#include "turev/goruntu_onbellegi.h"

#include <QPixmapCache>
#include <QPointer>

namespace kavilo {

GoruntuYukleyici &GoruntuYukleyici::ornek() {
  // The cache's size is set once at start-up (60 MiB: a few screens of 240 px tiles).
  static GoruntuYukleyici *o = new GoruntuYukleyici;
  return *o;
}

namespace {
QString kayitAnahtari(const QString &yol, int genislik) { return goruntu_onbellegi::anahtar(yol, genislik); }
} // namespace

GoruntuYukleyici::Durum GoruntuYukleyici::durum(const QString &yol, int genislik, QPixmap *resim) const {
  if (yol.isEmpty())
    return Durum::Yok;
  const QString a = kayitAnahtari(yol, genislik);
  if (bozuklar_.contains(a))
    return Durum::Bozuk;
  QPixmap p;
  if (goruntu_onbellegi::bul(yol, genislik, &p)) {
    if (resim)
      *resim = p;
    return Durum::Hazir;
  }
  return calisanlar_.contains(a) ? Durum::Yukleniyor : Durum::Yok;
}

void GoruntuYukleyici::iste(const QString &yol, int genislik) {
  if (durum(yol, genislik) != Durum::Yok)
    return;
  const QString a = kayitAnahtari(yol, genislik);
  calisanlar_.insert(a);
  // If `unut` raises the number from 0 to 1 during the decode, the 0 kept here no longer matches
  // and the result is discarded.
  const quint64 nesil = nesiller_.value(yol);
  QPointer<GoruntuYukleyici> ben(this);
  auto is = [](QPointer<GoruntuYukleyici> ben, QString yol, int genislik, QString a,
               quint64 nesil) -> QCoro::Task<void> {
    auto g = isciyeVer([yol, genislik] { return GoruntuCozucu::coz(yol, genislik); });
    QImage r = co_await std::move(g);
    if (!ben)
      co_return;
    // This must precede the repeated `iste`, which would otherwise find the key still running and
    // return without decoding.
    ben->calisanlar_.remove(a);
    if (ben->nesiller_.value(yol) != nesil) { // rewritten meanwhile: decode the new file
      ben->iste(yol, genislik);
      co_return;
    }
    if (r.isNull())
      ben->bozuklar_.insert(a);
    else
      goruntu_onbellegi::ekle(yol, genislik, QPixmap::fromImage(std::move(r)));
    emit ben->yuklendi(yol, genislik, !ben->bozuklar_.contains(a));
  };
  arkaPlandaBaslat(is(ben, yol, genislik, a, nesil), QStringLiteral("GoruntuYukleyici"));
}

void GoruntuYukleyici::unut(const QString &yol) {
  if (yol.isEmpty())
    return;
  // The bar ends the path, so forgetting "/r/a.jpg" leaves the key "/r/a.jpg2|240" alone.
  const QString onek = yol + u'|';
  for (auto it = bozuklar_.begin(); it != bozuklar_.end();)
    it = (*it == yol || it->startsWith(onek)) ? bozuklar_.erase(it) : std::next(it);
  nesiller_[yol] += 1;
  goruntu_onbellegi::at(yol);
}

} // namespace kavilo
