/*
 * Lays out and paints a grid of item previews, five to a row, inside a single widget. A new list
 * passes through `ogeleriAyarla`, which keeps the named items and may start a cross-fade;
 * `paintEvent` then pairs the boxes of `hucreler` with `gorunen_` by index. Decoded pictures come
 * from the shared loader: a paint asks for what is missing, and the `yuklendi` signal brings a
 * repaint once the path is in `istenenler_`. Items without a stored thumbnail get a state object,
 * kept by uuid, that reports its progress through `degisti`.
 */
#include "widgets/thumbnail/thumbnail_yigini.h"

#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/bombeli_zemin.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"
#include "widgets/thumbnail/medya_bos_hucre.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavilo {

namespace {

constexpr qreal kHucreYaricapi = 8;

// Asked about the card's kind to choose the layout, and about a single item's kind to decide
// whether a picture cell also shows the name.
bool dosyaTuru(const QString &tur) { return tur == u"ses" || tur == u"dokuman"; }

QFont kucukYazi(int boyut, bool kalin) {
  QFont f = widgets::tema().metinler.labelSmall.font();
  f.setPixelSize(boyut);
  f.setBold(kalin);
  return f;
}

// Small white text with a dark shadow, one line, centred in `alan`.
void golgeliAd(QPainter &p, const QRectF &alan, const QString &ad) {
  const QFont f = kucukYazi(9, false);
  const QString satir = satirlaraSigdir(ad, f, alan.width() - 4, 1).value(0);
  p.setFont(f);
  p.setPen(QColor(0, 0, 0, 170));
  // The dark copy goes one pixel lower and first, so the white text lies over it and stays
  // readable on a bright picture.
  p.drawText(alan.translated(0, 1), Qt::AlignHCenter | Qt::AlignTop, satir);
  p.setPen(Qt::white);
  p.drawText(alan, Qt::AlignHCenter | Qt::AlignTop, satir);
}

} // namespace

bool kayitliResimCiz(QPainter &p, const QRectF &alan, const QString &yol, int genislik, qreal yaricap, bool *bozuk,
                     bool uste) {
  // Cleared on entry, so a false answer with `*bozuk` still false means the picture is pending and
  // a later paint may succeed.
  if (bozuk)
    *bozuk = false;
  auto &y = GoruntuYukleyici::ornek();
  QPixmap resim;
  switch (y.durum(yol, genislik, &resim)) {
  case GoruntuYukleyici::Durum::Hazir: {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath kirp;
    kirp.addRoundedRect(alan, yaricap, yaricap);
    // Intersecting keeps a clip the caller has set. `dosyaHucresi` passes a radius of 0 and relies
    // on its own rounded clip surviving here.
    p.setClipPath(kirp, Qt::IntersectClip);
    kaplayarakCiz(p, alan, resim, uste);
    p.restore();
    return true;
  }
  case GoruntuYukleyici::Durum::Bozuk:
    if (bozuk)
      *bozuk = true;
    return false;
  // The one state that sends a request; a picture already loading is not asked for again on each
  // repaint.
  case GoruntuYukleyici::Durum::Yok:
    y.iste(yol, genislik);
    return false;
  case GoruntuYukleyici::Durum::Yukleniyor:
    return false;
  }
  return false;
}

void hucreGolgesiCiz(QPainter &p, const QRectF &alan, qreal yaricap) {
  widgets::golgeCiz(p, alan, yaricap, {QColor(0, 0, 0, 50), QPointF(0, 1.5), 4, 0});
}

void bosHucreCiz(QPainter &p, const QRectF &alan, const QString &tur, qreal yaricap) {
  const bool koyu = widgets::tema().koyu();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(koyu ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14));
  p.drawRoundedRect(alan, yaricap, yaricap);
  p.restore();
  const OgeIkonu ikon = tur == u"video"     ? OgeIkonu::OynatDaire
                        : tur == u"ses"     ? OgeIkonu::MuzikNotasi
                        : tur == u"dokuman" ? OgeIkonu::Belge
                                            : OgeIkonu::ResimCerceve;
  // The icon takes 40% of the shorter side: a cell of 100 by 80 gets a 32 px square around its
  // centre.
  const qreal s = std::min(alan.width(), alan.height()) * 0.4;
  ikonCiz(p, ikon, QRectF(alan.center().x() - s / 2, alan.center().y() - s / 2, s, s),
          koyu ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 110));
}

// The colours are fixed and do not follow the theme, unlike those of `bosHucreCiz`.
void koyuBosHucreCiz(QPainter &p, const QRectF &alan, qreal yaricap, Simge ikon) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x42, 0x42, 0x42));
  p.drawRoundedRect(alan, yaricap, yaricap);
  const qreal s = std::min(alan.width(), alan.height()) * 0.38;
  simgeCiz(p, ikon, QRectF(alan.center().x() - s / 2, alan.center().y() - s / 2, s, s), QColor(255, 255, 255, 150));
  p.restore();
}

ThumbnailYigini::ThumbnailYigini(std::optional<QString> tur, std::vector<Oge> ilkOgeler, Veritabani *vt, QWidget *ust)
    : QWidget(ust), tur_(std::move(tur)), vt_(vt) {
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // The loader is shared and announces paths requested elsewhere too, so paths this grid never
  // asked for cause no repaint.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol) {
    if (istenenler_.contains(yol))
      update();
  });
  // There is no earlier list here, so no fade starts; the two lines after it leave the transition
  // in its finished state.
  ogeleriAyarla(std::move(ilkOgeler));
  gecis_ = 1;
  degisenler_.clear();
}

// Defined here because destroying the `unique_ptr` values of `yereller_` needs the complete
// `YerelThumbnailState`, which the header only declares.
ThumbnailYigini::~ThumbnailYigini() = default;

bool ThumbnailYigini::listeModu() const { return tur_ && dosyaTuru(*tur_); }

void ThumbnailYigini::ogeleriAyarla(std::vector<Oge> ogeler) {
  std::vector<Oge> yeni;
  for (Oge &o : ogeler) {
    // The limit counts kept items, so nameless ones use up no place: of 17 items whose first two
    // have no name, the other 15 are shown.
    if (static_cast<int>(yeni.size()) >= kEnFazla)
      break;
    if (!o.dosyaAdi.isEmpty())
      yeni.push_back(std::move(o));
  }
  const std::vector<Oge> eski = std::move(gorunen_);
  gorunen_ = std::move(yeni);
  // The cached existence answers last for one list; a document thumbnail written since then is
  // found after the next call.
  belgeVar_.clear();
  // Thumbnail states of items no longer shown go.
  QSet<QString> kalan;
  for (const Oge &o : gorunen_)
    kalan.insert(o.uuid);
  // `erase` returns the following iterator, so the loop advances in both branches without touching
  // a removed entry.
  for (auto it = yereller_.begin(); it != yereller_.end();)
    it = kalan.contains(it->first) ? std::next(it) : yereller_.erase(it);
  // Surviving states keep their work but must learn the item's new data.
  for (const Oge &o : gorunen_)
    if (auto it = yereller_.find(o.uuid); it != yereller_.end())
      it->second->ogeAyarla(o);
  // A fade needs an earlier picture to start from, so a hidden widget or a first list just
  // repaints.
  if (isVisible() && !eski.empty())
    gecisBaslat(eski);
  update();
}

// Expects `gorunen_` to hold the new list already. Cells are compared by position, on uuid and
// thumbnail path: going from A, B, C to X, A, B changes all three, while going from A, B, C to A,
// B changes none and starts no fade.
void ThumbnailYigini::gecisBaslat(const std::vector<Oge> &eski) {
  degisenler_.clear();
  const std::vector<QRectF> h = hucreler();
  for (std::size_t i = 0; i < h.size() || i < eski.size(); ++i) {
    const bool ayni = i < eski.size() && i < gorunen_.size() && eski[i].uuid == gorunen_[i].uuid &&
                      eski[i].thumbnailYolu == gorunen_[i].thumbnailYolu;
    if (!ayni && i < h.size())
      degisenler_.push_back(h[i]);
  }
  if (degisenler_.empty())
    return;
  // The frame as it stands, before the new list paints.
  std::vector<Oge> yeni = std::exchange(gorunen_, eski);
  // `grab` runs `paintEvent` at once, and that reads `gorunen_`; this is why the old list is
  // swapped in just before and the new one put back right after.
  eskiKare_ = grab();
  gorunen_ = std::move(yeni);
  // Created once and reused by later fades; the widget owns it as its parent.
  if (!gecisAnimasyonu_) {
    gecisAnimasyonu_ = new QVariantAnimation(this);
    gecisAnimasyonu_->setStartValue(0.0);
    gecisAnimasyonu_->setEndValue(1.0);
    gecisAnimasyonu_->setDuration(250);
    connect(gecisAnimasyonu_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      gecis_ = v.toReal();
      update();
    });
    connect(gecisAnimasyonu_, &QVariantAnimation::finished, this, [this] {
      gecis_ = 1;
      // The old frame is a full-widget pixmap, so it is released as soon as the fade ends.
      eskiKare_ = {};
      degisenler_.clear();
      update();
    });
  }
  gecis_ = 0;
  // Stopping a fade midway does not emit `finished`, so the clean-up above cannot discard the
  // frame just grabbed. The new fade then runs from 0.
  gecisAnimasyonu_->stop();
  gecisAnimasyonu_->start();
}

std::vector<QRectF> ThumbnailYigini::hucreler() const {
  std::vector<QRectF> s;
  const int n = static_cast<int>(gorunen_.size());
  if (n == 0)
    return s;
  const int sutun = 5;
  const qreal kenar = listeModu() ? 0 : 4;
  const qreal sutunAra = listeModu() ? 4 : 3;
  const qreal satirAra = listeModu() ? 4 : 2;
  const qreal oran = listeModu() ? 0.82 : 1.0;
  // Five columns share what the margins and gaps leave. A picture grid 340 px wide gives (340 - 8
  // - 12) / 5 = 64 px, and item 6 sits at x = 71, y = 66. A width too small for the gaps gives 0,
  // not a negative size.
  const qreal w = std::max<qreal>(0, (width() - 2 * kenar - (sutun - 1) * sutunAra) / sutun);
  // `oran` is width over height, so a file cell 82 px wide is 100 px high.
  const qreal h = w / oran;
  for (int i = 0; i < n; ++i) {
    const int x = i % sutun, y = i / sutun;
    s.emplace_back(kenar + x * (w + sutunAra), y * (h + satirAra), w, h);
  }
  return s;
}

// States are made on the first paint that needs one and found again by uuid, so an item that moves
// to another cell keeps its own. The map owns the result; `ogeleriAyarla` may destroy it.
YerelThumbnailState *ThumbnailYigini::yerelDurum(const Oge &oge) {
  auto it = yereller_.find(oge.uuid);
  if (it != yereller_.end())
    return it->second.get();
  auto d = std::make_unique<YerelThumbnailState>(oge, vt_.data());
  connect(d.get(), &YerelThumbnailState::degisti, this, [this] { update(); });
  return yereller_.emplace(oge.uuid, std::move(d)).first->second.get();
}

// Remembers both yes and no answers, so repaints and fade frames do not query the disk again.
bool ThumbnailYigini::belgeResmiVar(const QString &yol) {
  auto it = belgeVar_.find(yol);
  if (it == belgeVar_.end())
    it = belgeVar_.insert(yol, QFileInfo::exists(yol));
  return *it;
}

QString ThumbnailYigini::resimHucresi(QPainter &p, const QRectF &alan, const Oge &oge) {
  hucreGolgesiCiz(p, alan, kHucreYaricapi);
  const bool dosya = dosyaTuru(oge.tur);
  bool bozuk = false;
  QString boyanan;
  if (!oge.thumbnailYolu.isEmpty()) {
    // Registered before drawing, because the request goes out from inside the draw call and its
    // `yuklendi` would otherwise be ignored.
    istenenler_.insert(oge.thumbnailYolu);
    if (kayitliResimCiz(p, alan, oge.thumbnailYolu, kResimGenisligi, kHucreYaricapi, &bozuk)) {
      boyanan = oge.thumbnailYolu;
    } else if (bozuk) {
      bosHucreCiz(p, alan, oge.tur, kHucreYaricapi);
    } else {
      bekleyenThumbnailCiz(p, alan);
    }
  } else {
    YerelThumbnailState *d = yerelDurum(oge);
    switch (d->durum()) {
    case YerelThumbnailState::Durum::Bekliyor:
      bekleyenThumbnailCiz(p, alan);
      break;
    case YerelThumbnailState::Durum::Yok:
      p.save();
      {
        QPainterPath kirp;
        kirp.addRoundedRect(alan, kHucreYaricapi, kHucreYaricapi);
        p.setClipPath(kirp, Qt::IntersectClip);
        medyaBosHucreCiz(p, alan, oge.tur, oge.dosyaAdi, !dosya, kHucreYaricapi);
      }
      p.restore();
      break;
    case YerelThumbnailState::Durum::Var:
      istenenler_.insert(d->yol());
      if (kayitliResimCiz(p, alan, d->yol(), kResimGenisligi, kHucreYaricapi, &bozuk)) {
        boyanan = d->yol();
      } else if (bozuk) {
        // Only a thumbnail from the local state is handed over for repair; a broken stored
        // thumbnail just gets the empty cell above.
        d->bozukOnar();
        bosHucreCiz(p, alan, oge.tur, kHucreYaricapi);
      } else {
        bekleyenThumbnailCiz(p, alan);
      }
      break;
    }
  }
  // A card of mixed kinds can hold audio and documents in its picture grid, and these need their
  // name to be told apart.
  if (dosya)
    golgeliAd(p, alan.adjusted(2, 3, -2, 0), oge.dosyaAdi);
  return boyanan;
}

void ThumbnailYigini::dosyaHucresi(QPainter &p, const QRectF &alan, const Oge &oge) {
  // The card's kind decides, not the item's. This method runs only in list mode, so anything that
  // is not audio is a document card.
  const bool ses = tur_ && *tur_ == u"ses";
  const QColor renk = ses ? sesUzantiRengi(oge.dosyaAdi) : DokumanThumbnail::zeminRengi(oge.dosyaAdi);
  QString etiket = dokumanUzantisi(oge.dosyaAdi).toUpper();
  if (etiket.isEmpty())
    etiket = QStringLiteral("?");
  if (!ses && !oge.thumbnailYolu.isEmpty() && belgeResmiVar(oge.thumbnailYolu)) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath kirp;
    kirp.addRoundedRect(alan, kHucreYaricapi, kHucreYaricapi);
    p.setClipPath(kirp, Qt::IntersectClip);
    // White shows while the picture is still decoding and behind any transparent parts of it.
    p.fillRect(alan, Qt::white);
    istenenler_.insert(oge.thumbnailYolu);
    bool bozuk = false;
    // The extension's colour replaces the white only for a broken picture; a pending one leaves
    // `bozuk` false and the cell white.
    if (!kayitliResimCiz(p, alan, oge.thumbnailYolu, kDosyaResimGenisligi, 0, &bozuk, true) && bozuk)
      p.fillRect(alan, renk);
    const QFont f = kucukYazi(8, true);
    const QFontMetricsF fm(f);
    // The chip is the text width plus 6, capped to leave 2 px on both sides: in an 82 px cell a 20
    // px label gives 26, a 90 px label 78.
    const QSizeF cip(std::min<qreal>(fm.horizontalAdvance(etiket) + 6, alan.width() - 4), fm.height() + 2);
    const QRectF c(alan.right() - cip.width() - 2, alan.bottom() - cip.height() - 2, cip.width(), cip.height());
    p.setPen(Qt::NoPen);
    p.setBrush(renk);
    p.drawRoundedRect(c, 3, 3);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(c, Qt::AlignCenter, etiket);
    p.restore();
    return;
  }
  bombeliBoya(p, alan, renk, kHucreYaricapi);
  // A fifth of the cell width but at least 9 px: 82 px gives 16, 40 px gives 9.
  p.setFont(kucukYazi(std::max(9, qRound(alan.width() * 0.2)), true));
  p.setPen(Qt::white);
  p.drawText(alan, Qt::AlignCenter, satirlaraSigdir(etiket, p.font(), alan.width() - 4, 1).value(0));
  golgeliAd(p, alan.adjusted(2, 3, -2, 0), oge.dosyaAdi);
}

void ThumbnailYigini::paintEvent(QPaintEvent *) {
  const std::vector<QRectF> h = hucreler();
  if (h.empty())
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Reset on each paint that has cells; in list mode the entries stay "" because file cells report
  // no path.
  boyananlar_.assign(h.size(), QString());
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (listeModu())
      dosyaHucresi(p, h[i], gorunen_[i]);
    else
      boyananlar_[i] = resimHucresi(p, h[i], gorunen_[i]);
  }
  // The new cells are already painted, and the old frame goes over the changed ones with falling
  // opacity: at `gecis_` 0.25 it still covers with 0.75.
  if (gecis_ < 1 && !eskiKare_.isNull()) {
    p.setOpacity(1 - gecis_);
    for (const QRectF &r : degisenler_) {
      const qreal dpr = eskiKare_.devicePixelRatio();
      // The source rectangle is in the pixmap's device pixels: at a ratio of 2, a cell at (71, 66)
      // is read from (142, 132).
      p.drawPixmap(r, eskiKare_, QRectF(r.topLeft() * dpr, r.size() * dpr));
    }
  }
}

} // namespace kavilo
