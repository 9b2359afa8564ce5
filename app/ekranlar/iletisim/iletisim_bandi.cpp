/*
 * Paints a horizontally scrolling strip of cards for groups and peers, and turns presses on it
 * into opening a conversation or a menu. Each database watcher stores its latest list and calls
 * yenidenKur, which builds all cards anew, fits the scroll offset and asks for a repaint.
 * Connection colours are not stored in the cards but looked up while painting, so a change of
 * connection needs only a repaint. Painting and hit testing share kartAlani, which keeps a press
 * on the card that is seen. Cards are addressed by index, valid only until the next rebuild.
 */
#include "ekranlar/iletisim/iletisim_bandi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/iletisim/iletisim_balonlari.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/cizim_yardimcilari.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace kavilo {

using namespace widgets;

namespace {

// The colour after the switch serves only a value outside the enum.
QRgb _durumRengi(CihazBaglantiDurumu d) {
  switch (d) {
  case CihazBaglantiDurumu::yok:
    return 0xFFC62828;
  case CihazBaglantiDurumu::lan:
    return 0xFF2E7D32;
  case CihazBaglantiDurumu::internet:
    return 0xFF1976D2;
  case CihazBaglantiDurumu::uyuyor:
    return 0xFF64B5F6;
  }
  return kMaviGri;
}

// A device counts only with a pairing token and an unbroken pairing; it decides whether the
// group-creation card appears.
bool _guvenilirSatir(const Cihaz &c) { return !c.guvenToken.isEmpty() && !c.eslesmeKoptu; }

// A card's background: a gradient of its colour under a faint veil, in its rounded
// outline, drawn in `alan`.
void _kartZeminiCiz(QPainter &p, const QRect &alan, const QColor &renk, bool koyu) {
  // Drawn one pixel inside the box, so the antialiased edge is not cut off by the picture it may
  // be kept in.
  QPainterPath yol;
  yol.addRoundedRect(QRectF(alan).adjusted(1, 1, -1, -1), 14, 14);
  const QColor ortu = koyu ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 15);
  QLinearGradient g(alan.topLeft(), alan.bottomLeft());
  g.setColorAt(0, karistir(karistir(renk, Qt::white, 0.16), ortu, 0.06));
  g.setColorAt(1, karistir(karistir(renk, Qt::black, 0.32), ortu, 0.06));
  p.fillPath(yol, g);
}

// The veiled circle behind a card's symbol, drawn in `alan`.
void _daireCiz(QPainter &p, const QRect &alan) {
  // Leaves the painter without a pen and with this brush, so the caller has to set its own
  // afterwards.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawEllipse(alan);
}

// A shape drawn by `ciz` in a box of `boyut` at `yer`: from a picture kept by `anahtar`
// where it lands on whole pixels, else drawn there. A tall antialiased shape sends the
// raster engine through its thread pool, which costs more than the shape; a kept picture
// is one plain copy, the same pixels.
void _kayitliCiz(QPainter &p, const QRect &alan, const QString &anahtar,
                 const std::function<void(QPainter &, const QRect &)> &ciz) {
  // Zero means the box does not land on whole pixels; a copied picture would be blurred or shifted
  // there, so the shape is drawn directly.
  const qreal dpr = tamPikselOrani(p, alan);
  if (dpr == 0) {
    ciz(p, alan);
    return;
  }
  // Everything that changes the pixels must be in the key. Size, scale and render hints are added
  // here, for example ":50x50:1.00:" and the hints for the circle; a colour has to be in the
  // caller's `anahtar`.
  const QString a = anahtar + QStringLiteral(":%1x%2:%3:%4")
                                  .arg(alan.width())
                                  .arg(alan.height())
                                  .arg(dpr, 0, 'f', 2)
                                  .arg(int(p.renderHints()));
  QPixmap pm;
  // The cache may drop a picture at any time, so a miss is ordinary and just draws it again.
  if (!QPixmapCache::find(a, &pm)) {
    // Sized in device pixels, then given the ratio so that `ciz` can go on working in logical
    // units.
    pm = QPixmap((QSizeF(alan.size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter rp(&pm);
    rp.setRenderHints(p.renderHints());
    // The box is moved to the origin, so `ciz` must place everything relative to the rectangle it
    // is given, not to the card's place on the strip.
    ciz(rp, QRect(QPoint(0, 0), alan.size()));
    // Painting must end before the picture is shared with the cache.
    rp.end();
    QPixmapCache::insert(a, pm);
  }
  birebirCiz(p, alan.topLeft(), pm);
}

} // namespace

// A missing device row and a broken pairing are settled first, so `durum` is asked only about a
// device that exists and is still paired.
QRgb esKartiRengi(const std::optional<Cihaz> &cihaz, const std::function<CihazBaglantiDurumu(const Cihaz &)> &durum) {
  if (!cihaz)
    return kMaviGri;
  if (cihaz->eslesmeKoptu)
    return 0xFFF44336;
  return _durumRengi(durum(*cihaz));
}

// Counts the records first and then takes the same path as the strip itself, so both entries give
// the same cards.
std::vector<BantKarti> bantKartlari(const std::vector<Grup> &gruplar, const std::vector<GrupUyesi> &uyeler,
                                    const std::vector<IletisimKaydi> &kayitlar,
                                    const std::vector<IletisimCihazi> &esler, const OkunduMs &okundu) {
  return bantKartlariSayimla(gruplar, uyeler, KonusmaSayimi::kayitlardan(kayitlar), esler, okundu);
}

// Cards come out in a fixed order: groups, then peers, each in the order given, and the
// group-creation card last.
std::vector<BantKarti> bantKartlariSayimla(const std::vector<Grup> &gruplar, const std::vector<GrupUyesi> &uyeler,
                                           const KonusmaSayimi &sayim, const std::vector<IletisimCihazi> &esler,
                                           const OkunduMs &okundu) {
  std::vector<BantKarti> l;
  l.reserve(gruplar.size() + esler.size() + 1);
  // Members are indexed once instead of searched for every group. The pointers refer into `uyeler`
  // and live only within this call; the cards get copies.
  QHash<QString, std::vector<const GrupUyesi *>> grubunUyeleri;
  for (const GrupUyesi &u : uyeler)
    grubunUyeleri[u.kumeId].push_back(&u);
  for (const Grup &g : gruplar) {
    BantKarti k;
    k.tur = BantKarti::Tur::grup;
    // The prefixes keep a group id and a device id apart even if the two were equal.
    k.anahtar = QStringLiteral("grb_") + g.kumeId;
    k.grup = g;
    for (const GrupUyesi *u : grubunUyeleri.value(g.kumeId))
      k.uyeler.push_back(*u);
    // A group without incoming entries in the count keeps the card's initial unread value.
    if (const auto it = sayim.grupGelenMs.constFind(g.kumeId); it != sayim.grupGelenMs.cend())
      k.okunmamis = okunduSonrasi(*it, okundu, g.kumeId);
    l.push_back(std::move(k));
  }
  bool aileYaDaArkadas = false;
  for (const IletisimCihazi &e : esler) {
    BantKarti k;
    k.tur = BantKarti::Tur::es;
    k.anahtar = QStringLiteral("ilb_") + e.cihazId;
    k.es = e;
    k.okunmamis = e.okunmamis;
    // One trusted peer whose `katman` is above zero is enough; without any, there is no
    // group-creation card.
    aileYaDaArkadas = aileYaDaArkadas || (e.cihaz && e.cihaz->katman > 0 && _guvenilirSatir(*e.cihaz));
    l.push_back(std::move(k));
  }
  if (aileYaDaArkadas) {
    BantKarti k;
    k.tur = BantKarti::Tur::grupKur;
    k.anahtar = QStringLiteral("grup_kur");
    l.push_back(std::move(k));
  }
  return l;
}

IletisimBandi::IletisimBandi(Veritabani &db, QWidget *bos, QWidget *ust) : QWidget(ust), db_(db), bos_(bos) {
  setObjectName(QStringLiteral("iletisim_bandi"));
  setFixedHeight(kKartYukseklik);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  // The placeholder becomes a child that fills the strip; resizeEvent keeps it the same size and
  // yenidenKur decides when it shows.
  if (bos_) {
    bos_->setParent(this);
    bos_->setGeometry(rect());
  }
  uzunBasma_ = new QTimer(this);
  uzunBasma_->setSingleShot(true);
  // Held for 450 ms, a press opens the menu; released earlier, it is a tap.
  uzunBasma_->setInterval(450);
  connect(uzunBasma_, &QTimer::timeout, this, [this] {
    // The index is taken and cleared in one step, so that the release after a long press finds
    // nothing left to open.
    const int i = std::exchange(basilan_, -1);
    if (i >= 0)
      menuAc(i);
  });
  // A repaint is enough here, because kartRengi reads the connection state again for every card it
  // draws.
  canli_ = new CihazBaglantiCanli(this, [this] { update(); });
  auto &v = db_.iletisim();
  // The handles are kept in `abonelikler_`, so the subscriptions last with the strip. Each
  // callback replaces its whole list and rebuilds, so the order in which the watchers deliver does
  // not matter.
  abonelikler_.push_back(v.gruplariIzle().dinle(this, [this](const std::vector<Grup> &l) {
    gruplar_ = l;
    yenidenKur();
  }));
  abonelikler_.push_back(v.tumGrupUyeleriIzle().dinle(this, [this](const std::vector<GrupUyesi> &l) {
    uyeler_ = l;
    yenidenKur();
  }));
  abonelikler_.push_back(v.konusmaSayimiIzle().dinle(this, [this](const KonusmaSayimi &s) {
    sayim_ = s;
    yenidenKur();
  }));
  abonelikler_.push_back(db_.cihazlar().cihazlarIzle().dinle(this, [this](const std::vector<Cihaz> &l) {
    cihazlar_ = l;
    // The index by device id is emptied first, so a removed device does not go on colouring group
    // cards.
    cihazSatirlari_.clear();
    for (const Cihaz &c : cihazlar_)
      cihazSatirlari_.insert(c.cihazId, c);
    canli_->baglan();
    yenidenKur();
  }));
  abonelikler_.push_back(db_.klasorler().kaynakCihazlariIzle().dinle(this, [this](const std::vector<KaynakCihaz> &l) {
    kaynaklar_ = l;
    yenidenKur();
  }));
  // The service's change counter carries no data used here; it only says that a rebuild is due.
  // Without the service the strip still shows its cards.
  if (IletisimServisi *s = IletisimServisi::ornek())
    abonelikler_.push_back(s->degisimSayaci().dinle(this, [this](const qint64 &) { yenidenKur(); }));
  else
    birKezYaz(QStringLiteral("IletisimBandi: sohbet servisi yok → okunmamış sayılmıyor."));
  // Gives a defined state, placeholder included, even if no watcher has delivered anything yet.
  yenidenKur();
}

IletisimBandi::~IletisimBandi() = default;

void IletisimBandi::yenidenKur() {
  // Left as an empty function until the service exists and its read marks are loaded, so that
  // marks not yet loaded are not taken for real ones.
  OkunduMs okundu;
  if (IletisimServisi *s = IletisimServisi::ornek(); s && s->okunduYukluMu())
    okundu = [s](const QString &a) { return s->okunduMs(a); };
  kartlar_ = bantKartlariSayimla(gruplar_, uyeler_, sayim_,
                                 iletisimCihazlariSayimla(cihazlar_, kaynaklar_, sayim_, okundu), okundu);
  // The group-creation card alone does not count as content, so the placeholder stays visible
  // beside it.
  if (bos_)
    bos_->setVisible(kartlar_.empty() || std::all_of(kartlar_.begin(), kartlar_.end(), [](const BantKarti &k) {
                       return k.tur == BantKarti::Tur::grupKur;
                     }));
  const int toplam = static_cast<int>(kartlar_.size()) * (kKartGenislik + kAra);
  // Cards may have gone, so the old offset could point past the end. The inner maximum keeps the
  // upper bound at zero or more when all cards fit, as std::clamp needs its bounds in order.
  kaydirma_ = std::clamp(kaydirma_, 0, std::max(0, toplam - width()));
  setAccessibleName(AppL10n::t(QStringLiteral("iletisim_baslik")));
  update();
}

// Asks for room for four cards; more are reached by scrolling.
QSize IletisimBandi::sizeHint() const { return {4 * (kKartGenislik + kAra), kKartYukseklik}; }

// Position on the whole strip less the scroll offset, so cards scrolled out to the left have
// negative coordinates.
QRect IletisimBandi::kartAlani(int i) const {
  return {i * (kKartGenislik + kAra) - kaydirma_, 0, kKartGenislik, kKartYukseklik};
}

QString IletisimBandi::kisaltilmis(const QFont &f, int genislik, const QString &metin) const {
  // Font, width and text all decide the result, so a changed font needs no clearing. The separator
  // keeps width 12 with text "3a" apart from width 123 with text "a".
  QString a = f.key();
  a += QChar(0x1F);
  a += QString::number(genislik);
  a += QChar(0x1F);
  a += metin;
  if (const auto it = kisaltmalar_.constFind(a); it != kisaltmalar_.cend())
    return *it;
  // Emptied as a whole at 4096 entries, which bounds the memory without tracking use; texts in
  // sight are worked out again at the next paint.
  if (kisaltmalar_.size() >= 4096)
    kisaltmalar_.clear();
  const QString kisa = QFontMetrics(f).elidedText(metin, Qt::ElideRight, genislik);
  kisaltmalar_.insert(a, kisa);
  return kisa;
}

// The gaps between cards and the space after the last belong to no card and give -1.
int IletisimBandi::kartAt(const QPoint &yer) const {
  for (int i = 0; i < static_cast<int>(kartlar_.size()); ++i)
    if (kartAlani(i).contains(yer))
      return i;
  return -1;
}

// The index must be valid, as no range check is made here. The group-creation card has neither
// peer nor group, so it takes the theme's highlight.
QColor IletisimBandi::kartRengi(int i) const {
  const BantKarti &k = kartlar_[static_cast<std::size_t>(i)];
  auto durum = [](const Cihaz &c) { return CihazBaglantiIkonu::durum(c); };
  if (k.tur == BantKarti::Tur::es)
    return QColor::fromRgba(esKartiRengi(k.es->cihaz, durum));
  if (k.tur == BantKarti::Tur::grup) {
    // Without the group service the own id stays empty, and the colour is worked out from the
    // members all the same.
    const QString kendi = GrupServisi::ornek() ? GrupServisi::ornek()->kendiId() : QString();
    return QColor::fromRgba(grupBaglantiRengi(*k.grup, k.uyeler, kendi, cihazSatirlari_, durum));
  }
  return palette().color(QPalette::Highlight);
}

void IletisimBandi::dokun(int i) {
  if (i < 0 || i >= static_cast<int>(kartlar_.size()))
    return;
  const BantKarti &k = kartlar_[static_cast<std::size_t>(i)];
  if (k.tur == BantKarti::Tur::grup)
    grupIletisiminiAc(this, db_, k.grup->kumeId);
  else if (k.tur == BantKarti::Tur::es)
    iletisimEkraniniAc(this, db_, k.es->cihazId);
  else
    birKezYaz(QStringLiteral("IletisimBandi: grup kurma ekranı yok → açılmadı."));
}

void IletisimBandi::menuAc(int i) {
  // The long-press timer can fire after a rebuild has shortened the list, so the index is tested
  // again.
  if (i < 0 || i >= static_cast<int>(kartlar_.size()))
    return;
  const BantKarti &k = kartlar_[static_cast<std::size_t>(i)];
  if (k.tur == BantKarti::Tur::es)
    arkaPlandaBaslat(cihazMenusuGoster(this, db_, k.es->gorunenAd(), k.es->cihazId, k.es->cihaz),
                     QStringLiteral("IletisimBandi"));
  else if (k.tur == BantKarti::Tur::grup)
    birKezYaz(QStringLiteral("IletisimBandi: grup menüsü yok → açılmadı."));
}

void IletisimBandi::mousePressEvent(QMouseEvent *olay) {
  const int i = kartAt(olay->position().toPoint());
  if (i < 0)
    return;
  // The right button opens the menu on press and leaves the long-press timer alone.
  if (olay->button() == Qt::RightButton) {
    menuAc(i);
    return;
  }
  if (olay->button() == Qt::LeftButton) {
    // Nothing opens yet: either the timer or the release takes this index, whichever comes first.
    basilan_ = i;
    uzunBasma_->start();
  }
}

void IletisimBandi::mouseReleaseEvent(QMouseEvent *olay) {
  // A stopped timer means that the long press has already fired or that the press began on no
  // card; neither may count as a tap.
  if (olay->button() != Qt::LeftButton || !uzunBasma_->isActive())
    return;
  uzunBasma_->stop();
  const int i = std::exchange(basilan_, -1);
  // Sliding off the pressed card before releasing cancels the tap.
  if (i >= 0 && i == kartAt(olay->position().toPoint()))
    dokun(i);
}

void IletisimBandi::wheelEvent(QWheelEvent *olay) {
  const int toplam = static_cast<int>(kartlar_.size()) * (kKartGenislik + kAra);
  // The vertical wheel goes first; the horizontal delta is used only when there is no vertical
  // one.
  const int adim = olay->angleDelta().y() != 0 ? olay->angleDelta().y() : olay->angleDelta().x();
  // A usual wheel notch of 120 moves the strip by 60 pixels, and turning the wheel up moves back
  // towards the first card.
  kaydirma_ = std::clamp(kaydirma_ - adim / 2, 0, std::max(0, toplam - width()));
  update();
}

void IletisimBandi::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  if (bos_)
    bos_->setGeometry(rect());
}

void IletisimBandi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The theme counts as dark when its window colour is below half lightness; this picks the veil
  // of the card backgrounds.
  const bool koyu = palette().color(QPalette::Window).lightness() < 128;
  for (int i = 0; i < static_cast<int>(kartlar_.size()); ++i) {
    const QRect alan = kartAlani(i);
    // Cards wholly out of sight are skipped before their colour is worked out or their text
    // shortened.
    if (alan.right() < 0 || alan.left() > width())
      continue;
    const BantKarti &k = kartlar_[static_cast<std::size_t>(i)];
    // Handled apart and left early, because the code below reads the peer or group that this kind
    // does not have.
    if (k.tur == BantKarti::Tur::grupKur) {
      QPainterPath yol;
      yol.addRoundedRect(QRectF(alan).adjusted(1, 1, -1, -1), 14, 14);
      p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
      // Its own faint fill: the brush a card before it left (a red badge's) is not this card's.
      p.setBrush(QColor(255, 255, 255, 60));
      p.drawPath(yol);
      p.setFont(QFont(font().family(), 22));
      p.drawText(alan.adjusted(0, 16, 0, -60), Qt::AlignCenter, QStringLiteral("+👥"));
      QFont f = font();
      f.setPixelSize(12);
      p.setFont(f);
      p.drawText(alan.adjusted(6, 70, -6, -6), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                 AppL10n::t(QStringLiteral("grup_kur")));
      continue;
    }
    const QColor renk = kartRengi(i);
    // Colour and theme are both in the key as both change the picture. The lambda draws in `r`,
    // which is the card's box or the origin of a kept picture.
    _kayitliCiz(p, alan, QStringLiteral("kavilo-bant-karti:%1:%2").arg(renk.rgba(), 8, 16).arg(koyu ? 1 : 0),
                [&](QPainter &kp, const QRect &r) { _kartZeminiCiz(kp, r, renk, koyu); });
    p.setPen(Qt::white);
    QFont kucuk = font();
    kucuk.setPixelSize(11);
    QFont buyuk = font();
    buyuk.setPixelSize(20);
    const QFontMetrics fm(kucuk);
    QString ust, alt, simge;
    if (k.tur == BantKarti::Tur::es) {
      // A peer without a handle gets a blank upper line, while the name keeps its place below.
      ust = k.es->handle().isEmpty() ? QStringLiteral(" ") : guvenliSatir(k.es->handle());
      alt = guvenliSatir(k.es->ad);
      const QString g2 = guvenliSatir(k.es->gorunenAd());
      simge = g2.isEmpty() ? QStringLiteral("?") : g2.left(1).toUpper();
    } else {
      ust = guvenliSatir(k.grup->ad);
      // Only members whose status is `aktif` count: five members with two still invited show 3.
      int aktif = 0;
      for (const GrupUyesi &u : k.uyeler)
        aktif += u.durum == u"aktif" ? 1 : 0;
      alt = QStringLiteral("%1 %2").arg(aktif).arg(AppL10n::t(QStringLiteral("grup_uye")));
      simge = k.grup->simge.isEmpty() ? QStringLiteral("👥") : guvenliSatir(k.grup->simge);
    }
    p.setFont(kucuk);
    p.drawText(QRect(alan.left() + 4, alan.top() + 8, alan.width() - 8, 16), Qt::AlignCenter,
               kisaltilmis(kucuk, alan.width() - 8, ust));
    // A 50-pixel square centred across the card, 30 pixels below its top; the symbol is centred in
    // the same box.
    const QRect daire(alan.center().x() - 25, alan.top() + 30, 50, 50);
    _kayitliCiz(p, daire, QStringLiteral("kavilo-bant-dairesi"), _daireCiz);
    // Set again because a circle drawn directly, not copied from a kept picture, leaves the
    // painter without a pen.
    p.setPen(Qt::white);
    p.setFont(buyuk);
    p.drawText(daire, Qt::AlignCenter, simge);
    p.setFont(kucuk);
    p.drawText(QRect(alan.left() + 4, alan.top() + 88, alan.width() - 8, 16), Qt::AlignCenter,
               kisaltilmis(kucuk, alan.width() - 8, alt));
    // An empty badge text means that no badge is drawn.
    const QString rozet = rozetMetni(k.okunmamis);
    if (!rozet.isEmpty()) {
      // At least 20 wide, equal to the height, so with the corner radius of 10 a short number sits
      // in a full circle. The width is measured in the small font, which is still the painter's.
      const int w = std::max(20, fm.horizontalAdvance(rozet) + 10);
      // The right edge stays 3 pixels past the card's, so a longer number grows to the left.
      const QRect r(alan.right() - w + 4, alan.bottom() - 16, w, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xFFE53935));
      p.drawRoundedRect(r, 10, 10);
      p.setPen(Qt::white);
      p.drawText(r, Qt::AlignCenter, rozet);
    }
  }
}

} // namespace kavilo
