/*
 * Opens the album that a conversation record stands for. albumAc reads the albums and, unless the
 * record is "giden", the peer's device row, then lets davetinAlbumu pick one from them. The screen
 * is tested after each read, since it may be gone by then. An album that is found opens in a
 * gallery screen; otherwise a notice appears whose text depends on the direction.
 */
#include "ekranlar/iletisim/iletisim_album_acma.h"

#include "cekirdek/denetim.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "l10n/app_l10n.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/paylasim_etiketi.h"
#include "veritabani/veritabani.h"

#include <QPointer>

#include <algorithm>

namespace kavilo {

// A "giden" record carries the album id as text in icerik: "12" looks for album 12, while "12a"
// fails to parse and gives nothing. For other records the album is sought by the peer's row and
// dosyaAdi, so es must be set.
std::optional<Album> davetinAlbumu(const IletisimKaydi &kayit, const std::vector<Album> &albumler,
                                   const std::optional<Cihaz> &es) {
  if (kayit.durum != u"indirildi")
    return std::nullopt;
  if (kayit.yon == u"giden") {
    bool tamam = false;
    const qint64 id = kayit.icerik.toLongLong(&tamam);
    if (!tamam)
      return std::nullopt;
    const auto i = std::find_if(albumler.begin(), albumler.end(), [id](const Album &a) { return a.id == id; });
    return i == albumler.end() ? std::nullopt : std::optional<Album>(*i);
  }
  if (!es)
    return std::nullopt;
  return paylasilanAlbumuBul(albumler, *es, kayit.dosyaAdi);
}

QCoro::Task<void> IletisimEkrani::albumAc(IletisimKaydi kayit) {
  if (kayit.durum != u"indirildi")
    co_return;
  QPointer<IletisimEkrani> ben(this);
  auto hepsi = db_.klasorler().tumAlbumler();
  const std::vector<Album> albumler = co_await std::move(hepsi);
  if (!ben)
    co_return;
  std::optional<Cihaz> es;
  if (kayit.yon != u"giden") {
    auto oku = db_.cihazlar().cihazGetir(kayit.esCihazId);
    es = co_await std::move(oku);
    if (!ben)
      co_return;
  }
  // The balloon may have gone meanwhile (the screen closed, or the record changed).
  if (!ben->isVisible())
    co_return;
  const std::optional<Album> album = davetinAlbumu(kayit, albumler, es);
  if (!album) {
    notGoster(AppL10n::t(kayit.yon == u"giden" ? QStringLiteral("iletisim_album_bulunamadi")
                                               : QStringLiteral("iletisim_album_henuz_yok")));
    co_return;
  }
  AnaGaleriParametreleri p;
  p.baslik = album->ad;
  p.albumId = album->id;
  // The gallery screen is created only when there is a hook to hand it to.
  if (auto &it = ekranKancalari().it)
    it(new AnaGaleriEkrani(db_, std::move(p)));
  else
    birKezYaz(QStringLiteral("IletisimEkrani: gezgin yok → albüm açılmadı."));
}

} // namespace kavilo
