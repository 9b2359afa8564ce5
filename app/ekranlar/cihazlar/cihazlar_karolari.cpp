/*
 * Builds the pieces the devices page shows: person avatars, picture cells for found items with the
 * grid that holds them, the own account's device card and the card of open pairing requests. A
 * cell settles its picture's source when it is built, but starts the work on its first paint;
 * images come from the shared `GoruntuYukleyici`, whose signal makes the cell paint again with the
 * finished picture. The own account's card is built once from the data it is given, while the
 * request card rebuilds its rows whenever the service's list or the paired rows change. The
 * services are held as plain pointers and may be null.
 */
#include "ekranlar/cihazlar/cihazlar_karolari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cihazlar/sunucu_avatar.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/thumbnail/medya_bos_hucre.h"
#include "widgets/thumbnail/uzak_thumbnail.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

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

// Names reach these labels from other devices and accounts. A QLabel left to detect the format
// would render markup found in a name, so the format is fixed to plain text.
QLabel *_duzMetin(const QString &metin, QWidget *ust) {
  auto *l = new QLabel(metin, ust);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// The style is bound to the object name, so the name must be set before this call. The selector,
// such as "#kendiHesapKarti", keeps the border off the labels and rows inside the card.
void _kartBicimi(QFrame *f) {
  f->setFrameShape(QFrame::StyledPanel);
  f->setStyleSheet(QStringLiteral("#%1{border:1px solid palette(mid);border-radius:12px;}").arg(f->objectName()));
}

// A placeholder's background of a kind and size, drawn once: the cells of a search's
// results mostly share a few.
QPixmap _yerZemini(QSize boyut, qreal dpr, const QString &tur, qreal yaricap) {
  struct Kayit {
    QSize boyut;
    qreal dpr, yaricap;
    QString tur;
    QPixmap resim;
  };
  // The whole key is size, pixel ratio, radius and kind; leaving one out would hand a cell a
  // background drawn for another. With at most 16 entries a linear search is enough. Unlocked, so
  // for the UI thread only.
  static std::vector<Kayit> onbellek;
  for (const Kayit &k : onbellek)
    if (k.boyut == boyut && k.dpr == dpr && k.yaricap == yaricap && k.tur == tur)
      return k.resim;
  // The image is made in device pixels and marked with the ratio: 96 x 96 at a ratio of 1.5
  // becomes 144 x 144, while the painter below still works in the 96 x 96 logical units.
  QImage resim((QSizeF(boyut) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  resim.setDevicePixelRatio(dpr);
  resim.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is moved into a pixmap; an image must not
    // be handed on while it is still being painted on.
    QPainter p(&resim);
    medyaBosHucreZeminCiz(p, QRectF(QPointF(0, 0), QSizeF(boyut)), tur, QString(), yaricap);
  }
  // The entry added first is dropped at 16, whether or not it was used lately. Pixmaps already
  // returned stay valid, as QPixmap shares its data by reference count.
  if (onbellek.size() >= 16)
    onbellek.erase(onbellek.begin());
  onbellek.push_back({boyut, dpr, yaricap, tur, QPixmap::fromImage(std::move(resim))});
  return onbellek.back().resim;
}

// The placeholder of an item: its kind's picture with the file name underneath.
void _yerTutucu(QPainter &p, const QRectF &alan, const QString &tur, const QString &dosyaAdi, qreal yaricap) {
  // The cached background is used only when the kind's background is shared and the area lies on
  // whole pixels. An area 92.5 wide differs from its rounded rectangle and is drawn directly,
  // since a cached picture would not fit it. The file name differs per item, so it is drawn on top
  // and never cached.
  const QRect tam = alan.toRect();
  if (!medyaBosHucreZeminiOrtak(tur) || QRectF(tam) != alan) {
    medyaBosHucreCiz(p, alan, tur, dosyaAdi, true, yaricap);
    return;
  }
  p.drawPixmap(tam.topLeft(), _yerZemini(tam.size(), p.device()->devicePixelRatioF(), tur, yaricap));
  medyaBosHucreAdCiz(p, alan, dosyaAdi);
}

// The placeholder of a found item from a file or another device.
void _ogeYer(QPainter &p, const QRectF &alan, const QString &tur, const QString &dosyaAdi) {
  _yerTutucu(p, alan, tur, dosyaAdi, 6);
}

// The own account's pair button: the removed-by-hand mark goes first, so that the
// pairing this asks for is not refused as one the user undid.
QCoro::Task<void> _kendiCihaziIste(QPointer<QWidget> pencere, TercihDeposu *tercihler, InternetEslesmeServisi *internet,
                                   QString cihazId) {
  // The answer of the removal is not looked at: the request goes out either way, but only after
  // that step has finished. The window may close during the wait, hence its QPointer; the message
  // is then skipped while the request is still sent.
  if (tercihler) {
    QCoro::Task<bool> kaldir = KendiCihazlarOtoEslesme::cikarilmayiKaldir(*tercihler, cihazId);
    co_await std::move(kaldir);
  }
  if (!internet) {
    birKezYaz(QStringLiteral("CihazlarKarolari: internet eşleşme servisi yok → kendi cihaza istek gönderilemedi."));
    co_return;
  }
  internet->hesapKurtarmaEsleCihaz(cihazId, 0);
  if (pencere)
    KisaBildirim::goster(pencere, AppL10n::t(QStringLiteral("cihazlar_kendi_isteniyor")));
}

} // namespace

// Every icon is listed and there is no default branch, so a compiler can warn about a new one that
// is not handled. The general icon leaves the switch and gets the symbol at the end.
QString platformSimgesi(PlatformIkonu ikon) {
  switch (ikon) {
  case PlatformIkonu::bilgisayar:
    return QStringLiteral("💻");
  case PlatformIkonu::iphone:
  case PlatformIkonu::telefon:
    return QStringLiteral("📱");
  case PlatformIkonu::tablet:
    return QStringLiteral("📲");
  case PlatformIkonu::genel:
    break;
  }
  return QStringLiteral("🖥");
}

// The photo is fetched from the server only when the account says it has one and there is an id to
// ask with; otherwise the avatar is drawn from the name alone. The widget belongs to `ust`.
QWidget *kisiAvatari(const BulunanKullanici &kisi, int boyut, QWidget *ust) {
  const QString ad = kisi.kullaniciAdi.isEmpty() ? kisi.isim : kisi.kullaniciAdi;
  if (kisi.profilFotoVar && !kisi.kullaniciId.isEmpty())
    return new SunucuAvatar(kisi.kullaniciId, ad, ust, boyut);
  auto *a = new AvatarGorseli(QString(), ad, boyut, ust);
  a->setFixedSize(boyut, boyut);
  return a;
}

// ---- Found items -------------------------------------------------------------------

OgeSonucHucresi::OgeSonucHucresi(Oge oge, Veritabani *vt, QWidget *ust)
    : QAbstractButton(ust), oge_(std::move(oge)), vt_(vt) {
  setObjectName(QStringLiteral("oge_") + oge_.uuid);
  setAccessibleName(oge_.dosyaAdi);
  setToolTip(oge_.dosyaAdi);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // The kind of source is fixed here for the cell's whole life. An empty path skips the disk
  // check; a path whose file is missing does not count as a stored thumbnail, and `ogeHucreTuru`
  // then has to pick another source.
  tur_ = ogeHucreTuru(oge_, !oge_.thumbnailYolu.isEmpty() && QFileInfo(oge_.thumbnailYolu).isFile());
  // The loader is shared by all cells and reports every finished path, so each cell repaints only
  // for its own. Without the comparison one loaded picture would repaint the entire grid.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &y) {
    if (!y.isEmpty() && y == resimYolu())
      update();
  });
}

// Empty as long as the helper has not been made by a first paint, or has no file yet. The loader's
// signal handler relies on that to ignore such cells.
QString OgeSonucHucresi::resimYolu() const {
  switch (tur_) {
  case OgeHucreTuru::dosya:
    return oge_.thumbnailYolu;
  case OgeHucreTuru::uzak:
    return uzak_ ? uzak_->yol() : QString();
  case OgeHucreTuru::yerel:
    return yerel_ && yerel_->durum() == YerelThumbnailState::Durum::Var ? yerel_->yol() : QString();
  }
  return {};
}

// Called on every paint; the null checks keep it to one helper per cell. The helper is a child of
// the cell and asks for a repaint when its state changes, so `resimCiz` can simply read the state
// afresh.
void OgeSonucHucresi::durumYap() {
  // Made on the first paint: the cells scrolled past never start a thumbnail's work.
  if (tur_ == OgeHucreTuru::uzak && !uzak_) {
    uzak_ = new UzakThumbnailState(oge_, vt_, this);
    connect(uzak_, &UzakThumbnailState::degisti, this, qOverload<>(&QWidget::update));
  } else if (tur_ == OgeHucreTuru::yerel && !yerel_) {
    yerel_ = new YerelThumbnailState(oge_, vt_, nullptr, this);
    connect(yerel_, &YerelThumbnailState::degisti, this, qOverload<>(&QWidget::update));
  }
}

// Decides from the current state what to draw and never waits for a picture. A path the loader
// does not know is requested and drawn as pending; once it is loaded the signal repaints the cell,
// and the same lookup then answers `Hazir`. The lookup and the request must use the same path and
// width.
void OgeSonucHucresi::resimCiz(QPainter &p, const QRectF &alan) {
  durumYap();
  auto &y = GoruntuYukleyici::ornek();
  QPixmap resim;
  switch (tur_) {
  case OgeHucreTuru::dosya:
    // The stored thumbnail file, decoded 240 px wide on a worker.
    switch (y.durum(oge_.thumbnailYolu, kCozmeGenisligi, &resim)) {
    case GoruntuYukleyici::Durum::Hazir:
      kaplayarakCiz(p, alan, resim);
      return;
    case GoruntuYukleyici::Durum::Bozuk:
      _ogeYer(p, alan, oge_.tur, oge_.dosyaAdi);
      return;
    case GoruntuYukleyici::Durum::Yok:
      y.iste(oge_.thumbnailYolu, kCozmeGenisligi);
      [[fallthrough]];
    case GoruntuYukleyici::Durum::Yukleniyor:
      bekleyenThumbnailCiz(p, alan);
      return;
    }
    return;
  case OgeHucreTuru::uzak: {
    // No path yet can mean two things: the helper has given up, which shows the placeholder for
    // good, or it is still at work, which shows the pending picture until its change signal.
    if (uzak_->yol().isEmpty()) {
      if (uzak_->nihai())
        _ogeYer(p, alan, oge_.tur, oge_.dosyaAdi);
      else
        bekleyenThumbnailCiz(p, alan);
      return;
    }
    switch (y.durum(uzak_->yol(), kCozmeGenisligi, &resim)) {
    case GoruntuYukleyici::Durum::Hazir:
      kaplayarakCiz(p, alan, resim);
      return;
    case GoruntuYukleyici::Durum::Bozuk:
      // The helper is told that its file could not be decoded, and this paint settles for the
      // placeholder. If the helper comes up with another state, its signal brings the next paint.
      uzak_->bozukOnar();
      _ogeYer(p, alan, oge_.tur, oge_.dosyaAdi);
      return;
    case GoruntuYukleyici::Durum::Yok:
      y.iste(uzak_->yol(), kCozmeGenisligi);
      [[fallthrough]];
    case GoruntuYukleyici::Durum::Yukleniyor:
      bekleyenThumbnailCiz(p, alan);
      return;
    }
    return;
  }
  case OgeHucreTuru::yerel:
    // `yol()` is used only in the `Var` state; the other two are drawn and left at once. This
    // source passes the loader a width of 0 where the others pass `kCozmeGenisligi`, and its
    // placeholder has square corners.
    switch (yerel_->durum()) {
    case YerelThumbnailState::Durum::Bekliyor:
      bekleyenThumbnailCiz(p, alan);
      return;
    case YerelThumbnailState::Durum::Yok:
      _yerTutucu(p, alan, oge_.tur, oge_.dosyaAdi, 0);
      return;
    case YerelThumbnailState::Durum::Var:
      break;
    }
    switch (y.durum(yerel_->yol(), 0, &resim)) {
    case GoruntuYukleyici::Durum::Hazir:
      kaplayarakCiz(p, alan, resim);
      return;
    case GoruntuYukleyici::Durum::Bozuk:
      yerel_->bozukOnar();
      _yerTutucu(p, alan, oge_.tur, oge_.dosyaAdi, 0);
      return;
    case GoruntuYukleyici::Durum::Yok:
      y.iste(yerel_->yol(), 0);
      [[fallthrough]];
    case GoruntuYukleyici::Durum::Yukleniyor:
      bekleyenThumbnailCiz(p, alan);
      return;
    }
    return;
  }
}

void OgeSonucHucresi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  {
    // The picture in a 2 px frame; the frame shows the keyboard focus.
    const QRectF alan = QRectF(rect().adjusted(2, 2, -2, -2));
    // The clip keeps a picture that covers more than its area out of the frame. It is undone
    // before the focus frame is drawn, which lies outside that area and would otherwise be cut
    // away.
    p.save();
    p.setClipRect(alan);
    resimCiz(p, alan);
    p.restore();
  }
  if (!hasFocus())
    return;
  p.setPen(QPen(palette().color(QPalette::Highlight), 2));
  p.setBrush(Qt::NoBrush);
  // The 2 px pen is centred on its line, so the rectangle is moved in by 1. In a 96 px cell the
  // line runs from 1 to 95 and the pen covers 0 to 2 and 94 to 96, exactly the frame around the
  // picture.
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}

OgeIzgarasi::OgeIzgarasi(QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("ogeIzgarasi"));
  // The height follows from the width, because the cells are square and the number of columns is
  // fixed. A layout asks `heightForWidth` only when the policy says so.
  QSizePolicy k(QSizePolicy::Expanding, QSizePolicy::Fixed);
  k.setHeightForWidth(true);
  setSizePolicy(k);
}

void OgeIzgarasi::ekle(QWidget *hucre) { ekle(QList<QWidget *>{hucre}); }

void OgeIzgarasi::ekle(const QList<QWidget *> &hucreler) {
  for (QWidget *h : hucreler) {
    // A widget given a new parent becomes hidden, so the cells need the explicit `show` below.
    // Order in `hucreler_` is order on screen, and new cells go to the end.
    if (h->parentWidget() != this)
      h->setParent(this);
    hucreler_.append(h);
  }
  // Placed once, then shown: no cell moves after it is on screen.
  yerlestir();
  for (QWidget *h : hucreler)
    h->show();
  updateGeometry();
}

// Say there are 4 columns with gaps of 4: a width of 396 gives a side of (396 - 12) / 4 = 96, nine
// cells make (9 + 3) / 4 = 3 rows, and the height is 3 * 96 + 2 * 4 = 296. The division rounds
// down, and a very small width still gives a side of 1.
int OgeIzgarasi::heightForWidth(int genislik) const {
  if (hucreler_.isEmpty())
    return 0;
  const int kenar = std::max(1, (genislik - (kSutun - 1) * kAralik) / kSutun);
  const int satir = (int(hucreler_.size()) + kSutun - 1) / kSutun;
  return satir * kenar + (satir - 1) * kAralik;
}

// A grid narrower than 384 px asks for that width, so that the height offered with it is worked
// out for cells of a usable size.
QSize OgeIzgarasi::sizeHint() const {
  const int g = std::max(width(), 4 * 96);
  return {g, heightForWidth(g)};
}

void OgeIzgarasi::resizeEvent(QResizeEvent *) { yerlestir(); }

// The side must be worked out just as in `heightForWidth`, or the last row would be cut off or
// leave a gap. Cells fill row by row: with 4 columns, index 5 lands in column 1 of row 1, both
// counted from 0.
void OgeIzgarasi::yerlestir() {
  const int kenar = std::max(1, (width() - (kSutun - 1) * kAralik) / kSutun);
  for (int i = 0; i < int(hucreler_.size()); ++i)
    hucreler_[i]->setGeometry((i % kSutun) * (kenar + kAralik), (i / kSutun) * (kenar + kAralik), kenar, kenar);
  // The list around it scrolls; the grid itself is as tall as its rows.
  const int h = heightForWidth(width());
  // Setting the height can cause another resize, which calls this method again. The comparison
  // ends that loop, because the width is then unchanged and gives the same height.
  if (minimumHeight() != h)
    setFixedHeight(h);
}

// ---- The own account ---------------------------------------------------------------

KendiHesapKarti::KendiHesapKarti(const BulunanKullanici &hesap, const std::vector<Cihaz> &cihazlar,
                                 const QString &kendiId, TercihDeposu *tercihler, InternetEslesmeServisi *internet,
                                 QWidget *ust)
    : QFrame(ust), cihazlar_(kendiHesapCihazlari(hesap, cihazlar, kendiId)) {
  // The devices are picked in the initialiser, and the card does not follow later changes; a new
  // state needs a new card. The name is set first because the style depends on it.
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
  // Without devices the card ends with this one line; the hint about pairing at the bottom is left
  // out as well.
  if (cihazlar_.isEmpty()) {
    QLabel *yok = _duzMetin(AppL10n::t(QStringLiteral("cihazlar_kendi_yok")), this);
    yok->setObjectName(QStringLiteral("yok"));
    yok->setForegroundRole(QPalette::PlaceholderText);
    v->addWidget(yok);
    return;
  }
  for (const BulunanCihaz &c : std::as_const(cihazlar_)) {
    auto *satir = new QWidget(this);
    satir->setObjectName(QStringLiteral("kendiCihaz_") + c.cihazId);
    auto *h = new QHBoxLayout(satir);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(_duzMetin(platformSimgesi(kendiHesapIkonu(c.platform)), satir));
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
    esle->setAccessibleName(esle->text() + QStringLiteral(" ") + ad->text());
    // Only a device that was online when the card was built can be asked; for the others the
    // button is shown but disabled.
    esle->setEnabled(c.cevrimici);
    const QString id = c.cihazId;
    // The window is looked up at the click and not now, since the card may not be placed in its
    // final window yet. The id is captured as a copy.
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
  // The rows have a layout of their own, so that `kur` can empty it without touching the title
  // above.
  satirlar_ = new QVBoxLayout;
  satirlar_->setSpacing(0);
  v->addLayout(satirlar_);
  // The list that stands now is copied first and later ones arrive through the subscription.
  // Without a service the list stays empty, and the `kur` at the end hides the card.
  if (internet_) {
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

// The paired rows serve only to label the requests, so a change in them rebuilds the rows but
// neither adds nor removes a request.
void BekleyenIsteklerKarti::cihazlarAyarla(std::vector<Cihaz> cihazlar) {
  cihazlar_ = std::move(cihazlar);
  kur();
}

QStringList BekleyenIsteklerKarti::etiketler() const {
  QStringList l;
  for (const BekleyenEslesme &b : istekler_)
    l << bekleyenIstekEtiketi(b.hedef, b.ad, cihazlar_);
  return l;
}

// Rebuilds all rows from `istekler_`. Taking an item out of a layout passes its ownership here, so
// it is deleted by hand, and its widget separately. The widget goes by `deleteLater` because a
// rebuild can start from a click on that row's own button, which must survive until its signal has
// returned.
void BekleyenIsteklerKarti::kur() {
  while (QLayoutItem *o = satirlar_->takeAt(0)) {
    if (QWidget *w = o->widget())
      w->deleteLater();
    delete o;
  }
  setVisible(!istekler_.isEmpty());
  // The labels are made from the same list in the same order, so one index serves both.
  const QStringList etiket = etiketler();
  for (int i = 0; i < int(istekler_.size()); ++i) {
    // Copied, not referenced: the next published list replaces `istekler_`, and the button's
    // handler would otherwise point into the old one.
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
    // The click only asks the service to cancel. The row stays until the service publishes a list
    // without the request, so the card does not claim a cancellation that has not happened.
    connect(iptal, &QPushButton::clicked, this, [internet, hedef] {
      if (internet)
        internet->eslesmeIptal(hedef);
    });
    h->addWidget(iptal);
    satirlar_->addWidget(satir);
  }
}

} // namespace kavilo
