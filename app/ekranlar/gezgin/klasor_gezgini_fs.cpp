/*
 * Puts the browser's questions to the one FsIndeksServisi instance and turns its DosyaKaydi
 * records into the browser's own DosyaGirdi values. State questions read the service's fields at
 * the moment of the call, while loading, scanning and searching go through its coroutines. A live
 * walk starts in fsCanliAra, reports through two subscriptions kept in the returned handle, and is
 * ended with fsCanliKapat.
 */
#include "ekranlar/gezgin/klasor_gezgini_fs.h"

#include "indeks/fs_indeks_servisi.h"

#include <QFile>

namespace kavilo::gezgin {

std::function<std::optional<qint64>(const QString &)> fsOzetOkuyucu() {
  return [ozetler = FsIndeksServisi::instance().klasorOzetleri](const QString &yol) -> std::optional<qint64> {
    const auto it = ozetler.constFind(yol);
    // A folder without a summary gives nullopt, so callers can tell an unknown size from a known
    // size of 0.
    if (it == ozetler.constEnd())
      return std::nullopt;
    return it->boyut;
  };
}

bool fsTaraniyor() { return FsIndeksServisi::instance().tariyor; }

bool fsOzetYok() { return FsIndeksServisi::instance().klasorOzetleri.isEmpty(); }

std::optional<QDateTime> fsSonTarama() { return FsIndeksServisi::instance().tarih; }

Abonelik fsDinle(QObject *baglam, std::function<void()> f) {
  return FsIndeksServisi::instance().degisimSayaci.dinle(baglam, [f = std::move(f)](int) { f(); });
}

QCoro::Task<void> fsYukle() { return FsIndeksServisi::instance().yukle(); }

QCoro::Task<void> fsTara(QStringList kokler) { return FsIndeksServisi::instance().tara(std::move(kokler)); }

bool fsDosyaYok() { return FsIndeksServisi::instance().dosyalar.isEmpty(); }

namespace {
std::vector<DosyaGirdi> _girdiler(const QList<DosyaKaydi> &l) {
  std::vector<DosyaGirdi> r;
  r.reserve(std::size_t(l.size()));
  for (const DosyaKaydi &k : l) {
    DosyaGirdi d;
    d.yol = k.yol;
    // The record carries the path only as text, so the native form is derived from it here; the
    // entry's item stays unset.
    d.yerel = QFile::encodeName(k.yol);
    d.boyut = k.boyut;
    d.tarihMs = k.degisimMs;
    r.push_back(std::move(d));
  }
  return r;
}
} // namespace

QCoro::Task<std::vector<DosyaGirdi>> fsAra(std::optional<QString> klasor, QString sorgu) {
  QCoro::Task<QList<DosyaKaydi>> is = FsIndeksServisi::instance().araAsync(std::move(klasor), std::move(sorgu));
  const QList<DosyaKaydi> l = co_await std::move(is);
  co_return _girdiler(l);
}

std::shared_ptr<CanliArama> fsCanliAra(QObject *baglam, QStringList kokler, QString sorgu,
                                       std::function<void(std::vector<DosyaGirdi>)> parti,
                                       std::function<void()> bitti) {
  auto a = std::make_shared<CanliArama>();
  a->oturum = FsIndeksServisi::instance().canliAra(std::move(kokler), std::move(sorgu));
  a->partiAboneligi =
      a->oturum->akis.dinle(baglam, [parti = std::move(parti)](const QList<DosyaKaydi> &l) { parti(_girdiler(l)); });
  a->sonAboneligi = a->oturum->son.dinle(baglam, [bitti = std::move(bitti)](const QString &) { bitti(); });
  return a;
}

// Ends the session first, then drops both subscriptions, so that neither parti nor bitti is called
// for this walk any more.
void fsCanliKapat(CanliArama &a) {
  if (a.oturum)
    a.oturum->kapat();
  a.partiAboneligi = {};
  a.sonAboneligi = {};
}

void fsCanliEkle(const std::vector<DosyaGirdi> &girdiler) {
  QList<DosyaKaydi> l;
  // Only path, size and time go back into a record; the native path is left out because _girdiler
  // can derive it again.
  for (const DosyaGirdi &d : girdiler)
    l.append({d.yol, d.boyut, d.tarihMs});
  FsIndeksServisi::instance().canliEkle(l);
}

std::optional<GunEtiketiBilgisi> fsGunEtiketi(const QString &yol) {
  const std::optional<YolGunEtiketi> g = FsIndeksServisi::gunEtiketiCoz(yol);
  if (!g)
    return std::nullopt;
  return GunEtiketiBilgisi{g->gun, g->gunAdi, g->etiket};
}

} // namespace kavilo::gezgin
