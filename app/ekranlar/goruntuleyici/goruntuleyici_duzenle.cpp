// The viewer's edit action: the current local image in the photo editor or local video
// in the video editor, and what the viewer does with the editor's result (members of
// MedyaGoruntuleyiciEkrani).

#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/duzenleme/video_duzenle_ekrani.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"

#include "cekirdek/denetim.h"
#include "indeks/indeksleyici_servisi.h"
#include "servisler/yedek/otomatik_yedek_tetikleyici.h"
#include "turev/goruntu_onbellegi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dugmeler/gradyan_daire_buton.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace kavilo {

bool MedyaGoruntuleyiciEkrani::duzenlenebilir() const {
  if (sayi_ == 0 || secenekler_.kameraModu || secenekler_.paylasimliAlbum)
    return false;
  const Oge &o = guncelOge();
  if ((o.tur != QLatin1String("resim") && o.tur != QLatin1String("video")) || !o.cihazId.isEmpty())
    return false;
  const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o);
  return yol && QFileInfo(*yol).isFile();
}

void MedyaGoruntuleyiciEkrani::duzenleDugmesiniGuncelle() {
  if (duzenleDugmesi_ && duzenleDugmesi_->isHidden() == duzenlenebilir()) {
    duzenleDugmesi_->setVisible(duzenlenebilir());
    eylemDugmeleriniYerlestir();
  }
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::duzenle() {
  if (!duzenlenebilir())
    co_return;
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const Oge o = guncelOge();
  const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o);
  if (o.tur == QLatin1String("video")) {
    auto ac = videoDuzenleAc(*yol);
    const std::optional<MedyaDuzenleSonuc> sonuc = co_await std::move(ac);
    if (!ben || !sonuc)
      co_return;
    auto sonra = ben->videoDuzenlemeSonrasi(*sonuc);
    co_await std::move(sonra);
    co_return;
  }
  ResimDuzenleOturumu::Ayarlar a;
  a.resimYolu = *yol;
  auto ac = resimDuzenleAc(std::move(a));
  const std::optional<ResimDuzenleEkraniSonucu> sonuc = co_await std::move(ac);
  if (!ben || !sonuc || sonuc->sonuclar.isEmpty())
    co_return;
  auto sonra = ben->resimDuzenlemeSonrasi(o, sonuc->sonuclar.first());
  co_await std::move(sonra);
}

// The edited copy is indexed at once, so that the gallery shows it.
QCoro::Task<void> MedyaGoruntuleyiciEkrani::videoDuzenlemeSonrasi(MedyaDuzenleSonuc sonuc) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  if (indeksleyici) {
    auto ekle = indeksleyici->dosyalariEkle({sonuc.yol});
    co_await std::move(ekle);
  } else {
    birKezYaz(QStringLiteral("MedyaGoruntuleyici: indeksleyici yok → düzenlenmiş video eklenmedi"));
  }
  if (ben && ben->isVisible())
    KisaBildirim::goster(ben, QStringLiteral("Düzenlenmiş kopya kaydedildi"));
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::resimDuzenlemeSonrasi(Oge o, ResimDuzenleSonuc sonuc) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  if (!sonuc.uzerineYazildi) {
    if (indeksleyici) {
      auto tara = indeksleyici->hizliTara(true);
      co_await std::move(tara);
    } else {
      birKezYaz(QStringLiteral("MedyaGoruntuleyici: indeksleyici yok → düzenlenmiş kopya taranmadı"));
    }
    if (ben && ben->isVisible())
      KisaBildirim::goster(ben, QStringLiteral("Düzenlenmiş kopya kaydedildi"));
    co_return;
  }
  const QString klasor = o.klasorYolu;
  Veritabani *db = &db_;
  // The thumbnail as the row holds it now: one made after this viewer took its list is
  // only there. Its file, its decoded copy and the gallery's result for the item go, so
  // that the next one is made from the new pixels.
  auto simdiki = db->ogeler().ogeGetir(o.uuid);
  const std::optional<Oge> satir = co_await std::move(simdiki);
  QSet<QString> kucukResimler{o.thumbnailYolu};
  if (satir)
    kucukResimler.insert(satir->thumbnailYolu);
  for (const QString &k : std::as_const(kucukResimler)) {
    if (k.isEmpty())
      continue;
    if (QFileInfo::exists(k))
      QFile::remove(k);
    GoruntuYukleyici::ornek().unut(k);
  }
  YerelThumbnailState::unut(o.uuid);
  OgeSorgulari::OgeAlanlari alanlar;
  alanlar.thumbnailYolu = QString();
  if (const QFileInfo kayitli(sonuc.yol); kayitli.exists())
    alanlar.boyut = kayitli.size();
  auto yaz = db->ogeler().ogeGuncelle(o.uuid, alanlar);
  co_await std::move(yaz);
  // the page shows the new pixels
  goruntu_onbellegi::at(sonuc.yol);
  goruntu_onbellegi::temizle();
  GoruntuYukleyici::ornek().unut(sonuc.yol);
  if (ben) {
    auto getir = db->ogeler().ogeGetir(o.uuid);
    const std::optional<Oge> yeni = co_await std::move(getir);
    // an item without a row (a file browser's) just shows its file again
    if (ben && ben->isVisible())
      ben->ogeyiUuidIleGuncelle(yeni ? *yeni : o);
  }
  if (OtomatikYedekTetikleyici *t = OtomatikYedekTetikleyici::ornek())
    t->degisiklikBildir({klasor});
}

} // namespace kavilo
