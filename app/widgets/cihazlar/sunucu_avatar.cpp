/*
 * Shows a picture without a photo at once and replaces it when a coroutine started in the
 * constructor ends: kur() builds the child from yol_, and getir() sets yol_ and calls kur() again.
 */
#include "widgets/cihazlar/sunucu_avatar.h"

#include "cekirdek/gorev.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "widgets/avatar_gorseli.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>

namespace kavilo {

SunucuAvatar::SunucuAvatar(QString kullaniciId, QString ad, QWidget *ust, int boyut)
    : QWidget(ust), kullaniciId_(std::move(kullaniciId)), ad_(std::move(ad)), boyut_(boyut) {
  setObjectName(QStringLiteral("sunucuAvatar"));
  setFixedSize(boyut_, boyut_);
  yer_ = new QHBoxLayout(this);
  yer_->setContentsMargins(0, 0, 0, 0);
  kur();
  arkaPlandaBaslat(getir(), QStringLiteral("SunucuAvatar"));
}

SunucuAvatar::~SunucuAvatar() = default;

void SunucuAvatar::kur() {
  // Deleting the old picture also takes it out of the layout; on the first call the pointer is
  // null and the delete does nothing.
  delete gorsel_;
  gorsel_ = new AvatarGorseli(yol_.value_or(QString()), ad_, boyut_, this);
  yer_->addWidget(gorsel_);
}

QCoro::Task<void> SunucuAvatar::getir() {
  QPointer<SunucuAvatar> ben(this);
  ProfilFotoServisi &foto = ProfilFotoServisi::ornek;
  // The user id names the cache file only through the key check.
  const std::optional<QString> yerel = foto.uzakYolu(kullaniciId_);
  std::optional<QString> indirilen;
  if (yerel) {
    if (const std::optional<QUrl> adres = ProfilFotoServisi::hesapAvatarAdresi(kullaniciId_)) {
      QCoro::Task<std::optional<QString>> indirme = foto.uzakIndir(kullaniciId_, adres->toString());
      indirilen = co_await std::move(indirme);
    }
  }
  // The widget may have been destroyed during the download, so no member may be touched before
  // this check.
  if (!ben)
    co_return;
  getirildi_ = true;
  if (indirilen)
    yol_ = indirilen;
  else if (yerel && QFileInfo(*yerel).isFile())
    yol_ = yerel;
  kur();
}

} // namespace kavilo
