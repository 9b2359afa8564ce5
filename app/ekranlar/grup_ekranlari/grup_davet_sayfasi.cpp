/*
 * Builds a list of device rows and runs it as a sheet that answers with one device id. The content
 * knows nothing of the sheet around it and only reports an id through a callback. The awaiting
 * function supplies that callback, which stores the id and closes the sheet, and reads the id once
 * the sheet is done.
 */
#include "ekranlar/grup_ekranlari/grup_davet_sayfasi.h"

#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/grup_ekranlari/grup_kurallari.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cihazlar/sigdirilan_etiket.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kavilo {

namespace {

QWidget *_davetSatiri(const Cihaz &c, QWidget *ust) {
  auto *d = new QPushButton(ust);
  d->setObjectName(QStringLiteral("davet_") + c.cihazId);
  d->setFlat(true);
  // A push button's size hint ignores the layout inside it, so this minimum makes the room: the 36
  // px avatar and two 6 px margins need 48.
  d->setMinimumHeight(52);
  d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  d->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:10px;background:transparent;}"
                                  "QPushButton:hover,QPushButton:focus{background:palette(midlight);}"));
  // Handle "ali" gives "@ali"; with no handle both lines show the device name. The button has no
  // text of its own, so the title is also its accessible name.
  const QString baslik = grupDuzMetin(grupKisiBasligi(c.kullaniciAdi, c.ad));
  d->setAccessibleName(baslik);
  auto *h = new QHBoxLayout(d);
  h->setContentsMargins(8, 6, 8, 6);
  h->setSpacing(12);
  auto *avatar = new AvatarGorseli(c.profilFotoYolu, c.kullaniciAdi.isEmpty() ? c.ad : c.kullaniciAdi, 36, d);
  // The children let the mouse through, so a press on the picture or the texts still clicks the
  // row.
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(avatar);
  auto *yazi = new QVBoxLayout;
  yazi->setSpacing(0);
  auto *b = new SigdirilanEtiket(d);
  b->setObjectName(QStringLiteral("baslik"));
  b->metinAyarla(baslik);
  auto *a = new SigdirilanEtiket(d);
  a->setObjectName(QStringLiteral("alt"));
  a->metinAyarla(grupDuzMetin(c.ad));
  a->setForegroundRole(QPalette::PlaceholderText);
  b->setAttribute(Qt::WA_TransparentForMouseEvents);
  a->setAttribute(Qt::WA_TransparentForMouseEvents);
  yazi->addWidget(b);
  yazi->addWidget(a);
  h->addLayout(yazi, 1);
  return d;
}

} // namespace

QWidget *davetSayfasiIcerigi(const QString &baslik, const std::vector<Cihaz> &adaylar,
                             std::function<void(const QString &)> secildi) {
  auto *icerik = new QWidget;
  auto *v = new QVBoxLayout(icerik);
  v->setContentsMargins(16, 0, 16, 16);
  altSayfaBasligi(icerik, v, baslik);
  for (const Cihaz &c : adaylar) {
    QWidget *satir = _davetSatiri(c, icerik);
    // Copied, because the click comes long after the loop and perhaps after the candidate list is
    // gone.
    const QString id = c.cihazId;
    QObject::connect(static_cast<QPushButton *>(satir), &QPushButton::clicked, icerik, [secildi, id] { secildi(id); });
    v->addWidget(satir);
  }
  return icerik;
}

QCoro::Task<std::optional<QString>> davetSayfasiSec(QWidget *baglam, QString baslik, std::vector<Cihaz> adaylar) {
  // Returns before the content is built, since there would be no sheet to take it.
  if (!baglam)
    co_return std::nullopt;
  // Shared with the callback, so the choice can be read even after the content is destroyed.
  auto secim = std::make_shared<std::optional<QString>>();
  // The callback is made before the content exists, so it gets this holder, filled before the
  // sheet opens. The pointer inside turns null if the content goes.
  auto tasiyici = std::make_shared<QPointer<QWidget>>();
  QWidget *icerik = davetSayfasiIcerigi(baslik, adaylar, [secim, tasiyici](const QString &id) {
    *secim = id;
    if (AltSayfaKabi *a = *tasiyici ? AltSayfaKabi::tasiyan(*tasiyici) : nullptr)
      a->kapat(true);
  });
  *tasiyici = icerik;
  QCoro::Task<bool> acilis = altSayfadaGoster(baglam, icerik, AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::sigan));
  co_await std::move(acilis);
  co_return *secim;
}

} // namespace kavilo
