/*
 * Draws the device screen's found items, the own account's card and the card of open pairing
 * requests. An item cell picks its picture widget once, from the item's kind and whether a
 * thumbnail file exists, and the grid keeps the cells square and sets its own height from its
 * width. The own account's pair button starts a coroutine that can outlive its card. The requests
 * card instead listens to the pairing service and rebuilds its rows whenever the requests or the
 * known devices change.
 */
#include "ekranlar/cihazlar_karolari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet_eslesme_servisi.h"
#include "servisler/kendi_cihazlar_oto_eslesme.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/kisa_bildirim.h"
#include "widgets/medya_bos_hucre.h"
#include "widgets/sunucu_avatar.h"
#include "widgets/uzak_thumbnail.h"
#include "widgets/yerel_thumbnail.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazlarKarolari");

// Account names, device names and labels go through here as plain text, so markup inside a name is
// shown literally.
QLabel *_duzMetin(const QString &metin, QWidget *ust) {
  auto *l = new QLabel(metin, ust);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// The object name must be set before this call, because it becomes the selector. Without the
// selector the border would also apply to the labels inside the card, which are frames themselves.
void _kartBicimi(QFrame *f) {
  f->setFrameShape(QFrame::StyledPanel);
  f->setStyleSheet(QStringLiteral("#%1{border:1px solid palette(mid);border-radius:12px;}").arg(f->objectName()));
}

// The placeholder of a found item: its kind's picture with the file name underneath.
void _ogeYer(QPainter &p, const QRectF &alan, const QString &tur, const QString &dosyaAdi) {
  medyaBosHucreCiz(p, alan, tur, dosyaAdi, true, 6);
}

// The item's stored thumbnail file, decoded 240 px wide on a worker; the placeholder
// while it loads and when it does not decode.
class DosyaResmi final : public QWidget {
public:
  DosyaResmi(QString yol, QString tur, QString dosyaAdi, QWidget *ust)
      : QWidget(ust), yol_(std::move(yol)), tur_(std::move(tur)), dosyaAdi_(std::move(dosyaAdi)) {
    // The loader is shared and announces every finished path, so each tile answers only to its
    // own. The connection ends with the tile.
    connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &y) {
      if (y == yol_)
        update();
    });
  }

protected:
  // Painting drives the loading. The first paint finds nothing, asks for the picture and draws the
  // waiting look; yuklendi then causes an update, and the next paint finds the picture ready or
  // broken. A tile that is never painted therefore never loads its file.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRectF alan = rect();
    auto &y = GoruntuYukleyici::ornek();
    QPixmap resim;
    // The width has to be the one passed to iste below, since a picture is looked up by path and
    // width together.
    switch (y.durum(yol_, OgeSonucHucresi::kCozmeGenisligi, &resim)) {
    case GoruntuYukleyici::Durum::Hazir:
      kaplayarakCiz(p, alan, resim);
      return;
    case GoruntuYukleyici::Durum::Bozuk:
      _ogeYer(p, alan, tur_, dosyaAdi_);
      return;
    case GoruntuYukleyici::Durum::Yok:
      // After the request the tile is in the same position as one already loading, hence the fall
      // through to the waiting look.
      y.iste(yol_, OgeSonucHucresi::kCozmeGenisligi);
      [[fallthrough]];
    case GoruntuYukleyici::Durum::Yukleniyor:
      bekleyenThumbnailCiz(p, alan);
      return;
    }
  }

private:
  QString yol_, tur_, dosyaAdi_;
};

// The own account's pair button: the removed-by-hand mark goes first, so that the
// pairing this asks for is not refused as one the user undid.
QCoro::Task<void> _kendiCihaziIste(QPointer<QWidget> pencere, TercihDeposu *tercihler, InternetEslesmeServisi *internet,
                                   QString cihazId) {
  // Both pointers are used by a job that can be suspended, so the objects behind them must outlive
  // it. A missing preference store only skips the unmarking; the request itself still goes out.
  if (tercihler) {
    QCoro::Task<bool> kaldir = KendiCihazlarOtoEslesme::cikarilmayiKaldir(*tercihler, cihazId);
    co_await std::move(kaldir);
  }
  if (!internet) {
    birKezYaz(QStringLiteral("CihazlarKarolari: internet eşleşme servisi yok → kendi cihaza istek gönderilemedi."));
    co_return;
  }
  internet->hesapKurtarmaEsleCihaz(cihazId, 0);
  // The window may have closed while the job waited, and then the request stands but no notice is
  // shown.
  if (pencere)
    KisaBildirim::goster(pencere, AppL10n::t(QStringLiteral("cihazlar_kendi_isteniyor")));
}

} // namespace

QString platformSimgesi(PlatformIkonu ikon) {
  switch (ikon) {
  case PlatformIkonu::bilgisayar:
    return QStringLiteral("💻");
  case PlatformIkonu::iphone:
  case PlatformIkonu::telefon:
    return QStringLiteral("📱");
  case PlatformIkonu::tablet:
    return QStringLiteral("📲");
  // The general kind leaves the switch for the fallback below. As there is no default branch, a
  // compiler can warn when a new kind is added and not handled here.
  case PlatformIkonu::genel:
    break;
  }
  return QStringLiteral("🖥");
}

QWidget *kisiAvatari(const BulunanKullanici &kisi, int boyut, QWidget *ust) {
  // The user name comes first, and the display name stands in when there is none. The server's
  // picture needs both the photo flag and an id to ask with; lacking either, the avatar is made
  // from the name alone.
  const QString ad = kisi.kullaniciAdi.isEmpty() ? kisi.isim : kisi.kullaniciAdi;
  if (kisi.profilFotoVar && !kisi.kullaniciId.isEmpty())
    return new SunucuAvatar(kisi.kullaniciId, ad, ust, boyut);
  auto *a = new AvatarGorseli(QString(), ad, boyut, ust);
  a->setFixedSize(boyut, boyut);
  return a;
}

// ---- Found items -------------------------------------------------------------------

OgeSonucHucresi::OgeSonucHucresi(Oge oge, Veritabani *vt, QWidget *ust) : QAbstractButton(ust), oge_(std::move(oge)) {
  setObjectName(QStringLiteral("oge_") + oge_.uuid);
  setAccessibleName(oge_.dosyaAdi);
  setToolTip(oge_.dosyaAdi);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // The file is checked once, here: a stored path whose file is gone counts as no thumbnail. The
  // kind then stays the same for the life of the cell.
  tur_ = ogeHucreTuru(oge_, !oge_.thumbnailYolu.isEmpty() && QFileInfo(oge_.thumbnailYolu).isFile());
  switch (tur_) {
  case OgeHucreTuru::dosya:
    gorsel_ = new DosyaResmi(oge_.thumbnailYolu, oge_.tur, oge_.dosyaAdi, this);
    break;
  case OgeHucreTuru::uzak: {
    // The callback paints long after this constructor has returned, so it carries its own copy of
    // the name.
    const QString ad = oge_.dosyaAdi;
    gorsel_ = new UzakThumbnailGorseli(
        oge_, vt, [ad](QPainter &p, const QRectF &alan, const QString &tur) { _ogeYer(p, alan, tur, ad); }, this);
    break;
  }
  case OgeHucreTuru::yerel:
    gorsel_ = new YerelThumbnail(oge_, vt, true, this);
    break;
  }
  // The cell takes the pointer; the picture only paints.
  gorsel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  gorsel_->setObjectName(QStringLiteral("gorsel"));
}

// The cell itself draws only the focus ring. A 2 px pen centred 1 px inside the edge fills exactly
// the rim that resizeEvent leaves free.
void OgeSonucHucresi::paintEvent(QPaintEvent *) {
  if (!hasFocus())
    return;
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::Highlight), 2));
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}

// Children are painted over their parent, so a picture without this 2 px margin would hide the
// focus ring.
void OgeSonucHucresi::resizeEvent(QResizeEvent *) { gorsel_->setGeometry(rect().adjusted(2, 2, -2, -2)); }

OgeIzgarasi::OgeIzgarasi(QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("ogeIzgarasi"));
  QSizePolicy k(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Tells layouts to ask heightForWidth, because the cells are square and a wider grid needs
  // taller rows.
  k.setHeightForWidth(true);
  setSizePolicy(k);
}

void OgeIzgarasi::ekle(QWidget *hucre) {
  hucre->setParent(this);
  hucreler_.append(hucre);
  // Setting a new parent hides a widget, so the cell has to be shown again.
  hucre->show();
  updateGeometry();
  yerlestir();
}

int OgeIzgarasi::heightForWidth(int genislik) const {
  if (hucreler_.isEmpty())
    return 0;
  // The gaps between the columns are taken off first and the rest is divided evenly, with any
  // remainder left at the right edge. At least 1 px is kept, so a grid narrower than its gaps gets
  // no zero or negative size. The same formula stands in yerlestir and the two must agree, or the
  // height would not fit the cells.
  const int kenar = std::max(1, (genislik - (kSutun - 1) * kAralik) / kSutun);
  // Rounds up, so a single cell beyond a full row opens another row.
  const int satir = (int(hucreler_.size()) + kSutun - 1) / kSutun;
  return satir * kenar + (satir - 1) * kAralik;
}

QSize OgeIzgarasi::sizeHint() const {
  // Before the first layout the width says little, so the hint is worked out for at least 384 px.
  const int g = std::max(width(), 4 * 96);
  return {g, heightForWidth(g)};
}

void OgeIzgarasi::resizeEvent(QResizeEvent *) { yerlestir(); }

void OgeIzgarasi::yerlestir() {
  const int kenar = std::max(1, (width() - (kSutun - 1) * kAralik) / kSutun);
  for (int i = 0; i < int(hucreler_.size()); ++i)
    hucreler_[i]->setGeometry((i % kSutun) * (kenar + kAralik), (i / kSutun) * (kenar + kAralik), kenar, kenar);
  // The list around it scrolls; the grid itself is as tall as its rows.
  const int h = heightForWidth(width());
  // The comparison ends the recursion: setting the height resizes the grid, which calls this
  // again, but at an unchanged width the height comes out the same and nothing more happens.
  if (minimumHeight() != h)
    setFixedHeight(h);
}

// ---- The own account ---------------------------------------------------------------

KendiHesapKarti::KendiHesapKarti(const BulunanKullanici &hesap, const std::vector<Cihaz> &cihazlar,
                                 const QString &kendiId, TercihDeposu *tercihler, InternetEslesmeServisi *internet,
                                 QWidget *ust)
    : QFrame(ust), cihazlar_(kendiHesapCihazlari(hesap, cihazlar, kendiId)) {
  // Named before _kartBicimi, which builds its selector from the name. The device list was already
  // worked out in the initializer, and the rows are built from it once.
  setObjectName(QStringLiteral("kendiHesapKarti"));
  _kartBicimi(this);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(4);
  QLabel *baslik = _duzMetin(
      AppL10n::t(QStringLiteral("cihazlar_kendi_hesabim")) + QStringLiteral(" · @") + hesap.kullaniciAdi, this);
  baslik->setObjectName(QStringLiteral("baslik"));
  QFont f = baslik->font();
  f.setBold(true);
  baslik->setFont(f);
  v->addWidget(baslik);
  if (cihazlar_.isEmpty()) {
    QLabel *yok = _duzMetin(AppL10n::t(QStringLiteral("cihazlar_kendi_yok")), this);
    yok->setObjectName(QStringLiteral("yok"));
    yok->setForegroundRole(QPalette::PlaceholderText);
    v->addWidget(yok);
    // With no other device there is nothing to pair, so the hint about pairing is left out too.
    return;
  }
  for (const BulunanCihaz &c : std::as_const(cihazlar_)) {
    auto *satir = new QWidget(this);
    satir->setObjectName(QStringLiteral("kendiCihaz_") + c.cihazId);
    auto *h = new QHBoxLayout(satir);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(_duzMetin(platformSimgesi(kendiHesapIkonu(c.platform)), satir));
    // A device without a name shows its id, which the button's accessible name then uses as well.
    QLabel *ad = _duzMetin(c.ad.isEmpty() ? c.cihazId : c.ad, satir);
    ad->setObjectName(QStringLiteral("ad"));
    h->addWidget(ad, 1);
    QLabel *durum = _duzMetin(AppL10n::t(c.cevrimici ? QStringLiteral("cihazlar_cevrimici_kisa")
                                                     : QStringLiteral("cihazlar_kendi_cevrimdisi")),
                              satir);
    durum->setObjectName(QStringLiteral("durum"));
    durum->setForegroundRole(QPalette::PlaceholderText);
    h->addWidget(durum);
    auto *esle = new QPushButton(AppL10n::t(QStringLiteral("cihazlar_eslestir")), satir);
    esle->setObjectName(QStringLiteral("eslestir"));
    // The buttons all carry the same text; adding the device's name lets a screen reader tell them
    // apart.
    esle->setAccessibleName(esle->text() + QStringLiteral(" ") + ad->text());
    esle->setEnabled(c.cevrimici);
    const QString id = c.cihazId;
    // The window is looked up at the click, when the card has its final place, and handed over as
    // a guarded pointer because the job does not end with the card.
    connect(esle, &QPushButton::clicked, this, [this, tercihler, internet, id] {
      arkaPlandaBaslat(_kendiCihaziIste(QPointer<QWidget>(window()), tercihler, internet, id), kBilesen);
    });
    h->addWidget(esle);
    v->addWidget(satir);
  }
  QLabel *ipucu = _duzMetin(AppL10n::t(QStringLiteral("cihazlar_kendi_ipucu")), this);
  ipucu->setObjectName(QStringLiteral("ipucu"));
  ipucu->setWordWrap(true);
  ipucu->setForegroundRole(QPalette::PlaceholderText);
  v->addWidget(ipucu);
}

// ---- Open requests -----------------------------------------------------------------

BekleyenIsteklerKarti::BekleyenIsteklerKarti(InternetEslesmeServisi *internet, QWidget *ust)
    : QFrame(ust), internet_(internet) {
  setObjectName(QStringLiteral("bekleyenIsteklerKarti"));
  _kartBicimi(this);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(2);
  QLabel *baslik = _duzMetin(AppL10n::t(QStringLiteral("eslesme_bekleyen_baslik")), this);
  baslik->setObjectName(QStringLiteral("baslik"));
  QFont f = baslik->font();
  f.setBold(true);
  baslik->setFont(f);
  v->addWidget(baslik);
  satirlar_ = new QVBoxLayout;
  satirlar_->setSpacing(0);
  v->addLayout(satirlar_);
  if (internet_) {
    // Takes the requests that are already open; the kur() at the end of the constructor shows
    // them. Each later change replaces the copy and rebuilds the rows.
    istekler_ = internet_->bekleyenEslesmeler().deger();
    abonelik_ = internet_->bekleyenEslesmeler().dinle(this, [this](const QList<BekleyenEslesme> &l) {
      istekler_ = l;
      kur();
    });
  } else {
    birKezYaz(QStringLiteral("CihazlarKarolari: internet eşleşme servisi yok → bekleyen istekler gösterilmiyor."));
  }
  kur();
}

BekleyenIsteklerKarti::~BekleyenIsteklerKarti() = default;

// The labels are derived from the known devices, so a new device list means new rows even when the
// requests are the same.
void BekleyenIsteklerKarti::cihazlarAyarla(std::vector<Cihaz> cihazlar) {
  cihazlar_ = std::move(cihazlar);
  kur();
}

// One label per request, in the same order; kur pairs them by index.
QStringList BekleyenIsteklerKarti::etiketler() const {
  QStringList l;
  for (const BekleyenEslesme &b : istekler_)
    l << bekleyenIstekEtiketi(b.hedef, b.ad, cihazlar_);
  return l;
}

void BekleyenIsteklerKarti::kur() {
  while (QLayoutItem *o = satirlar_->takeAt(0)) {
    if (QWidget *w = o->widget())
      w->deleteLater();
    // takeAt hands over the layout item but not its widget, so the two are freed separately.
    delete o;
  }
  // With no open request the whole card disappears, heading included.
  setVisible(!istekler_.isEmpty());
  const QStringList etiket = etiketler();
  for (int i = 0; i < int(istekler_.size()); ++i) {
    // Copied, because istekler_ may be replaced while the click that uses this value is still
    // running.
    const QString hedef = istekler_[i].hedef;
    auto *satir = new QWidget(this);
    satir->setObjectName(QStringLiteral("bekleyen_") + hedef);
    auto *h = new QHBoxLayout(satir);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(_duzMetin(QStringLiteral("⌛"), satir));
    QLabel *ad = _duzMetin(etiket[i], satir);
    ad->setObjectName(QStringLiteral("etiket"));
    h->addWidget(ad, 1);
    auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("eslesme_bekleyen_iptal")), satir);
    iptal->setObjectName(QStringLiteral("iptal"));
    iptal->setAccessibleName(iptal->text() + QStringLiteral(" ") + etiket[i]);
    iptal->setFlat(true);
    InternetEslesmeServisi *internet = internet_;
    connect(iptal, &QPushButton::clicked, this, [internet, hedef] {
      if (internet)
        internet->eslesmeIptal(hedef);
    });
    h->addWidget(iptal);
    satirlar_->addWidget(satir);
  }
}

} // namespace kavilo
