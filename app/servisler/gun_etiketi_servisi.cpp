/*
 * Gives one day's media a label: the items join the album of that name, their files are moved to
 * its folder, and the day's folder and stored label are updated in the categorised folders. The
 * steps run in sequence, since the move needs the album and the rename needs the old label before
 * it is replaced. Paired devices are then told to sync.
 */
#include "servisler/gun_etiketi_servisi.h"

#include "cekirdek/denetim.h"
#include "indeks/album_klasor_servisi.h"
#include "indeks/medya_kategorize_servisi.h"
#include "indeks/tarih_agaci.h"
#include "servisler/internet_yollari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDateTime>

namespace kavilo {

namespace {

// The slash keeps siblings apart: `/a/b` contains `/a/b/c` but not `/a/bc`.
bool icinde(const QString &klasor, const QString &yol) {
  return yol == klasor || yol.startsWith(klasor.endsWith(u'/') ? klasor : klasor + u'/');
}

} // namespace

QCoro::Task<bool> GunEtiketiServisi::uygula(Veritabani &db, QString etiket, QString gunBasligi,
                                            std::vector<Oge> ogeler) {
  if (ogeler.empty() || etiket.isEmpty())
    co_return false;
  auto klasorOkuma = db.klasorler().aktifKlasorler();
  const auto klasorler = co_await klasorOkuma;
  QStringList kategorize;
  for (const auto &k : klasorler)
    if (k.kategorizeEt)
      kategorize << k.yol;
  bool sahipVar = false;
  for (const QString &k : kategorize)
    for (const Oge &o : ogeler)
      if (icinde(k, o.klasorYolu))
        sahipVar = true;
  // Checked before anything is written, so items outside the categorised folders leave no empty
  // album behind.
  if (!sahipVar)
    co_return false;

  auto albumOkuma = db.klasorler().tumAlbumler();
  const auto albumler = co_await albumOkuma;
  std::optional<Album> album;
  // An album with exactly this name is reused, so labelling another day the same way adds to it.
  for (const Album &a : albumler)
    if (a.ad == etiket) {
      album = a;
      break;
    }
  if (!album) {
    auto olustur = db.klasorler().albumOlustur(AlbumlerCompanion::insert(etiket, QDateTime::currentDateTime()));
    album = co_await olustur;
  }
  for (const Oge &o : ogeler) {
    auto ekle = db.klasorler().albumeOgeEkle(album->id, o.uuid);
    co_await ekle;
  }
  auto tasima = AlbumKlasorServisi::gunGrubunuTasi(*album, db, gunBasligi, ogeler);
  const qint64 tasinan = co_await tasima;
  // The first item alone decides the day, so the caller must pass items of a single day.
  const QDate tarih = ogeler.front().tarih.date();
  const QString gun = gunAnahtari(tarih);
  for (const QString &k : kategorize) {
    auto eskiOkuma = db.gunEtiketleri().gunEtiketiGetir(k, gun);
    const auto eski = co_await eskiOkuma;
    // Stays empty when the day had no label yet.
    std::optional<QString> eskiEtiket;
    if (eski)
      eskiEtiket = eski->etiket;
    auto yeniden = MedyaKategorizeServisi::gunKlasorunuYenidenAdlandir(db, eskiEtiket, k, tarih, etiket);
    co_await yeniden;
    auto ata = MedyaKategorizeServisi::gunEtiketiAta(db, k, tarih, etiket);
    co_await ata;
  }
  // Every paired device that is not a friend is asked to pull the new label.
  if (InternetSenkronYolu *internet = internetSenkronYolu()) {
    auto okuma = db.cihazlar().tumCihazlar();
    const std::vector<Cihaz> cihazlar = co_await okuma;
    for (const Cihaz &c : cihazlar)
      if (!c.eslesmeKoptu && c.katman != 2)
        internet->senkronTetikleGonder(c.cihazId);
  } else {
    // A missing sync path is only logged; the labelling is done and the result is still true.
    internetYokYaz(QStringLiteral("GunEtiketi"), QStringLiteral("gün etiketi için senkron_tetikle"));
  }
  qInfo().noquote()
      << QStringLiteral("GunEtiketi: %1 öğe, %2 dosya albüm klasörüne taşındı").arg(ogeler.size()).arg(tasinan);
  co_return true;
}

} // namespace kavilo
