/*
 * Builds the home page out of cards and keeps it in step with the data behind it. The functions in
 * the anasayfa namespace turn a stored list into a full order, work out a drop and pick the ids to
 * show. AnasayfaEkrani feeds them: its watches lead to yenidenKur, which compares the wanted ids
 * with the cards it already has and makes or drops only the difference. TasinabilirKart wraps a
 * cover, turns a long hold into a drag and reports a drop to AnasayfaEkrani::tasi, which changes
 * the order, rebuilds the list and then writes the order.
 */
#include "ekranlar/anasayfa/anasayfa_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/anasayfa/anasayfa_kapaklari.h"
#include "ekranlar/anasayfa/kamera_baslatici.h"
#include "ekranlar/anasayfa/sosyal_medya_karti.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/gezgin_sabit_servisi.h"
#include "servisler/medya/son_goruntulenen_servisi.h"
#include "tema/tema_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/gezgin/gezgin_klasor_karti.h"
#include "widgets/klasor_karti.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

namespace {

constexpr int kUstBosluk = 56;

// One pointer for all home pages, returned by reference so that the setter can assign through it.
// While it is null, depo() falls back to the store of the settings service.
TercihDeposu *&_sabitDepo() {
  static TercihDeposu *d = nullptr;
  return d;
}

void kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("Anasayfa: ") + m; }

} // namespace

// ---- The order ----

namespace anasayfa {

// The position of an id here is also the index at which siraCoz puts it back when a stored order
// lacks it.
const QStringList &varsayilanSira() {
  static const QStringList s{QStringLiteral("son"),         QStringLiteral("tumu"),   QStringLiteral("albumler"),
                             QStringLiteral("dokuman"),     QStringLiteral("reklam"), QStringLiteral("ses"),
                             QStringLiteral("baglantilar"), QStringLiteral("sosyal"), QStringLiteral("gelenler")};
  return s;
}

// Stored {ses, son} becomes ses, tumu, albumler, dokuman, reklam, son, baglantilar, sosyal,
// gelenler: the stored ids keep their relative order and each missing one goes in at its default
// index. Unknown ids are dropped.
QStringList siraCoz(const std::optional<QStringList> &kayitli) {
  const QStringList &v = varsayilanSira();
  if (!kayitli)
    return v;
  QStringList s;
  for (const QString &k : *kayitli)
    if (v.contains(k) && !s.contains(k)) // a repeated id is taken once, where it first stands
      s << k;
  // Walking upwards matters: at step i the i earlier default ids are already in the list, so index
  // i is at most its size and the insert stays in range.
  for (qsizetype i = 0; i < v.size(); ++i)
    if (!s.contains(v[i]))
      s.insert(std::clamp<qsizetype>(i, 0, s.size()), v[i]);
  return s;
}

// With a, b, c, d: a dropped on c gives b, c, a, d, and d dropped on b gives a, d, b, c. Either
// way the dragged card ends up on the far side of the target, seen from where it started.
std::optional<QStringList> tasi(const QStringList &sira, const QString &suruklenen, const QString &hedef) {
  QStringList s = sira;
  const qsizetype a = s.indexOf(suruklenen), b = s.indexOf(hedef);
  if (a < 0 || b < 0 || a == b)
    return std::nullopt;
  s.removeAt(a);
  // The target is looked up again because the removal shifts it one to the left when the dragged
  // id stood before it.
  const qsizetype t = s.indexOf(hedef);
  s.insert(a < b ? t + 1 : t, suruklenen);
  return s;
}

// Ids with a flag follow it, "reklam" keeps its place in the order but is not shown, and the rest
// (tumu, dokuman, ses) show whenever klasorKategorisi knows them. A new id therefore needs a
// branch here or a category there, or it stays hidden.
QStringList gorunenler(const QStringList &sira, const Gorunurluk &g) {
  QStringList s;
  for (const QString &k : sira) {
    bool goster = false;
    if (k == u"albumler")
      goster = g.albumSayisi >= 1;
    else if (k == u"baglantilar")
      goster = g.baglantilarVar;
    else if (k == u"sosyal")
      goster = g.sosyalVar;
    else if (k == u"son")
      goster = g.sonVar;
    else if (k == u"gelenler")
      goster = g.gelenlerVar;
    else if (k == u"reklam")
      goster = false;
    else
      goster = klasorKategorisi(k).has_value();
    if (goster)
      s << k;
  }
  // The test covers both an absent id (-1) and one that is first already (0). Only the shown list
  // changes; the stored order keeps "gelenler" where the user left it.
  if (const qsizetype i = s.indexOf(QStringLiteral("gelenler")); i > 0)
    s.move(i, 0);
  return s;
}

// The root of the internal storage would otherwise be titled "0", its last path part. Empty parts
// are skipped, so a path ending in "Download/" still gives "Download", and "/" has no parts and is
// shown as it is.
QString sabitBaslik(const QString &yol) {
  if (yol == u"/storage/emulated/0")
    return AppL10n::t(QStringLiteral("gezgin_yerel_hafiza"));
  const QStringList parcalar = yol.split(u'/', Qt::SkipEmptyParts);
  const QString son = parcalar.isEmpty() ? QString() : parcalar.last();
  return son.isEmpty() ? yol : son;
}

} // namespace anasayfa

// ---- TasinabilirKart ----

namespace {

// One function for all cards. While it is empty, a completed hold runs qDragIleSurukle.
std::function<void(TasinabilirKart *, QPoint)> &_baslatici() {
  static std::function<void(TasinabilirKart *, QPoint)> f;
  return f;
}

// The hover mark over a card: a border in the primary colour.
class VurguKatmani final : public QWidget {
public:
  // The mark covers the whole card, so it lets the mouse through to what lies below.
  explicit VurguKatmani(QWidget *ust) : QWidget(ust) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(widgets::tema().renkler.primary, 2.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half the pen's width (2.5 / 2), which keeps the whole stroke inside the widget
    // instead of clipping its outer half.
    p.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 18, 18);
  }
};

// `tutma` is the point of the press in the wrapper's coordinates. The inner card is held by a
// QPointer because a rebuild during the drag can delete it.
void qDragIleSurukle(TasinabilirKart *k, QPoint tutma) {
  QPointer<QWidget> kart(k->kart());
  auto *surukleme = new QDrag(k);
  // QDrag takes ownership of the data, hence the release.
  surukleme->setMimeData(k->suruklemeVerisi().release());
  surukleme->setPixmap(k->suruklemeResmi());
  // The picture is 1.03 times the card's size, so the grip is scaled with it: a press at (100,
  // 200) holds the picture at (103, 206) and the same spot of the card stays under the pointer.
  surukleme->setHotSpot(tutma * 1.03);
  // The card's own place shows it faintly meanwhile.
  auto *solgun = new QGraphicsOpacityEffect;
  solgun->setOpacity(0.3);
  if (kart)
    kart->setGraphicsEffect(solgun);
  // Returns only when the drag has ended, so the card must be checked again before its effect is
  // taken off. Setting a null effect also deletes the old one, which the card owns.
  surukleme->exec(Qt::MoveAction);
  if (kart)
    kart->setGraphicsEffect(nullptr);
}

} // namespace

// The card is adopted as a child and goes with its wrapper. `tasi` receives the dragged id first
// and this card's id second.
TasinabilirKart::TasinabilirKart(QString kimlik, QWidget *kart,
                                 std::function<void(const QString &, const QString &)> tasi, QWidget *ust)
    : QWidget(ust), kimlik_(std::move(kimlik)), kart_(kart), tasi_(std::move(tasi)) {
  setObjectName(QStringLiteral("tasi_") + kimlik_);
  setAcceptDrops(true);
  kart_->setParent(this);
  // setParent hides a widget, so the card has to be shown explicitly.
  kart_->show();
  vurguKatmani_ = new VurguKatmani(this);
  vurguKatmani_->hide();
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

// Defined here because the header only forward-declares Zamanlayici, and the unique_ptr needs the
// full type to delete it.
TasinabilirKart::~TasinabilirKart() = default;

void TasinabilirKart::suruklemeBaslaticiAyarla(std::function<void(TasinabilirKart *, QPoint)> f) {
  _baslatici() = std::move(f);
}

bool TasinabilirKart::hasHeightForWidth() const { return kart_->hasHeightForWidth(); }
// A card without a height-for-width gets the height of its size hint, whatever the width.
int TasinabilirKart::heightForWidth(int genislik) const {
  return kart_->hasHeightForWidth() ? kart_->heightForWidth(genislik) : kart_->sizeHint().height();
}
QSize TasinabilirKart::sizeHint() const { return kart_->sizeHint(); }

bool TasinabilirKart::event(QEvent *e) {
  // The card's natural height changed: the list places the cards again.
  if (e->type() == QEvent::LayoutRequest)
    updateGeometry();
  return QWidget::event(e);
}

// There is no layout in the wrapper: the card and the mark are both stretched over it by hand.
void TasinabilirKart::resizeEvent(QResizeEvent *) {
  kart_->setGeometry(rect());
  vurguKatmani_->setGeometry(rect());
}

std::unique_ptr<QMimeData> TasinabilirKart::suruklemeVerisi() const {
  auto v = std::make_unique<QMimeData>();
  v->setData(anasayfa::kSurukleTuru, kimlik_.toUtf8());
  return v;
}

// The picture is drawn in logical units on a pixmap of device pixels, to stay sharp on dense
// screens. A card of 400 × 200 at a ratio of 2 gives a picture of 412 × 206 on a pixmap of 824 ×
// 412.
QPixmap TasinabilirKart::suruklemeResmi() const {
  const QPixmap kart = kart_->grab();
  const qreal dpr = kart.devicePixelRatio();
  const QSize boyut = (QSizeF(size()) * 1.03).toSize();
  QPixmap r(boyut * dpr);
  r.setDevicePixelRatio(dpr);
  // A new pixmap has undefined content, and the card is drawn partly transparent, so it must be
  // cleared first.
  r.fill(Qt::transparent);
  QPainter p(&r);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(0.92);
  p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(boyut)), kart, QRectF(kart.rect()));
  return r;
}

// The handlers pass `buProgramdan` from the event's source, which Qt leaves null for a drag begun
// in another program. A card refuses its own id, so dropping it back on itself does nothing.
bool TasinabilirKart::kabulEder(const QMimeData *veri, bool buProgramdan) const {
  if (!buProgramdan || !veri || !veri->hasFormat(anasayfa::kSurukleTuru))
    return false;
  const QString id = QString::fromUtf8(veri->data(anasayfa::kSurukleTuru));
  return !id.isEmpty() && id != kimlik_;
}

// The timer is made at the first press and used again afterwards. The press point is kept for two
// uses: mouseMoveEvent measures from it, and the drag grips the picture there.
void TasinabilirKart::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(e);
    return;
  }
  basma_ = e->position().toPoint();
  if (!tutma_)
    tutma_ = saat().zamanlayiciYap();
  tutma_->baslat(anasayfa::kBasiliTutmaMs, false, [this] { suruklemeyiBaslat(); });
  e->accept();
}

// A pointer that wanders is not holding, so the drag is called off; small trembling is allowed.
// With a start distance of 10, a move of 6 across and 5 down adds up to 11 and stops the timer.
void TasinabilirKart::mouseMoveEvent(QMouseEvent *e) {
  if (tutma_ && tutma_->aktifMi() &&
      (e->position().toPoint() - basma_).manhattanLength() > QApplication::startDragDistance())
    tutma_->durdur();
  QWidget::mouseMoveEvent(e);
}

// A release before the time is up is a plain tap: without the stop, a drag would begin after the
// button is already up.
void TasinabilirKart::mouseReleaseEvent(QMouseEvent *e) {
  if (tutma_)
    tutma_->durdur();
  QWidget::mouseReleaseEvent(e);
}

// The signal goes out first, because the default drag returns only when it is over.
void TasinabilirKart::suruklemeyiBaslat() {
  emit suruklemeBasladi();
  if (_baslatici())
    _baslatici()(this, basma_);
  else
    qDragIleSurukle(this, basma_);
}

void TasinabilirKart::vurguAyarla(bool v) {
  vurgu_ = v;
  vurguKatmani_->setVisible(v);
  if (v)
    vurguKatmani_->raise();
}

// The mark is set only for a drag this card would take, so it promises a valid drop.
void TasinabilirKart::dragEnterEvent(QDragEnterEvent *e) {
  if (!kabulEder(e->mimeData(), e->source() != nullptr)) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  vurguAyarla(true);
}

void TasinabilirKart::dragMoveEvent(QDragMoveEvent *e) {
  if (kabulEder(e->mimeData(), e->source() != nullptr))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TasinabilirKart::dragLeaveEvent(QDragLeaveEvent *) { vurguAyarla(false); }

// No leave event follows a drop, so the mark is cleared here, before the test that may return
// early.
void TasinabilirKart::dropEvent(QDropEvent *e) {
  vurguAyarla(false);
  if (!kabulEder(e->mimeData(), e->source() != nullptr)) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  // The id is copied out now, since the drag's data may be gone when the queued call runs. With
  // this card as the context, the call is discarded if the card is destroyed first.
  const QString suruklenen = QString::fromUtf8(e->mimeData()->data(anasayfa::kSurukleTuru));
  // The move rebuilds the list, which may hide this card: leave the handler first.
  QMetaObject::invokeMethod(
      this, [this, suruklenen] { tasi_(suruklenen, kimlik_); }, Qt::QueuedConnection);
}

// ---- AnasayfaEkrani ----

void AnasayfaEkrani::tercihDeposuAyarla(TercihDeposu *depo) { _sabitDepo() = depo; }

// Asked anew for each read and write. The order is read once, in the constructor, so a store set
// after that only receives later moves. The result can be null, and both callers then go on
// without storing.
TercihDeposu *AnasayfaEkrani::depo() const {
  if (_sabitDepo())
    return _sabitDepo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

// The order of the steps counts: the list widget exists before the first subscription, because the
// callbacks lead to yenidenKur, which fills it, and the stored order is read before the first
// build, so the cards do not start in the default order and jump.
AnasayfaEkrani::AnasayfaEkrani(Veritabani &vt, IndeksleyiciServisi *indeksleyici, AnasayfaBaglantilari baglantilar,
                               QWidget *ust)
    : QWidget(ust), vt_(vt), indeksleyici_(indeksleyici), b_(std::move(baglantilar)),
      sira_(anasayfa::varsayilanSira()) {
  setObjectName(QStringLiteral("anasayfa_ekrani"));
  auto *d = new QVBoxLayout(this);
  d->setContentsMargins(0, 0, 0, 0);
  // The shell's app bar (56) floats over the top of the page: the cards start below it.
  liste_ = new KlasorKartiListesi(true, QMargins(10, kUstBosluk + 8, 10, 4 + 80));
  kaydirici_ = new KartKaydirici(liste_, this);
  d->addWidget(kaydirici_);
  // 1. The full scan of the run, unless the indexer is at work already.
  if (indeksleyici_ && !indeksleyici_->mesgul())
    arkaPlandaBaslat(indeksleyici_->tumunuTara(), QStringLiteral("İndeksleyici"));
  else if (!indeksleyici_)
    birKezYaz(QStringLiteral("Anasayfa: indeksleyici yok → tam tarama başlatılmadı"));
  // 2. The stored order.
  siraYukle();
  // 3., 4. The recently viewed and the pinned lists.
  arkaPlandaBaslat(SonGoruntulenenServisi::yukle(), QStringLiteral("Anasayfa"));
  sonAboneligi_ = SonGoruntulenenServisi::liste().dinle(this, [this](const QStringList &) { yenidenKur(); });
  arkaPlandaBaslat(GezginSabitServisi::yukle(), QStringLiteral("Anasayfa"));
  sabitAboneligi_ = GezginSabitServisi::sabitler().dinle(this, [this](const QStringList &) { yenidenKur(); });
  // 5. The albums (their number decides the albums cover) and the app folders.
  albumAboneligi_ = vt_.klasorler().albumleriIzle().dinle(this, [this](const std::vector<Album> &l) {
    // The page only needs to know whether there is an album at all; AlbumlerKapagi watches their
    // content itself. A change that leaves the number alone needs no rebuild.
    if (static_cast<int>(l.size()) == albumSayisi_)
      return;
    albumSayisi_ = static_cast<int>(l.size());
    yenidenKur();
  });
  uygulamaAboneligi_ = vt_.klasorler().uygulamaKlasorleriniIzle().dinle(this, [this](const std::vector<Klasor> &l) {
    // The list is kept for a card made later and also handed to a living one, because yenidenKur
    // leaves existing cards as they are.
    sosyalKlasorler_ = sosyalKlasorler(l);
    if (sosyal_)
      sosyal_->klasorleriAyarla(sosyalKlasorler_);
    yenidenKur();
  });
  if (!IletisimArayuzu::ornek())
    birKezYaz(QStringLiteral("Anasayfa: iletişim yok → gelenler kartı gösterilmiyor"));
  yenidenKur();
  // The camera launcher floats over the cards at the bottom right.
  new KameraBaslatici(this);
}

AnasayfaEkrani::~AnasayfaEkrani() = default;

void AnasayfaEkrani::siraYukle() {
  TercihDeposu *d = depo();
  if (!d) {
    birKezYaz(QStringLiteral("Anasayfa: tercih deposu yok → kart sırası varsayılan"));
    return;
  }
  const std::optional<QStringList> kayitli = d->metinListesi(anasayfa::kSiraAnahtari);
  // Means that a store was read, not that it held an order: it is true as well when nothing was
  // stored and the default stays.
  siraYuklendi_ = true;
  if (!kayitli)
    return;
  sira_ = anasayfa::siraCoz(kayitli);
}

// The screen changes first and the write follows. If the write fails, it is only logged and the
// new order holds until the page is made again. A drop that changes nothing returns before the
// write.
void AnasayfaEkrani::tasi(const QString &suruklenen, const QString &hedef) {
  const std::optional<QStringList> yeni = anasayfa::tasi(sira_, suruklenen, hedef);
  if (!yeni)
    return;
  sira_ = *yeni;
  yenidenKur();
  TercihDeposu *d = depo();
  if (!d)
    return;
  // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
  // while captures would die with the temporary lambda at the first suspension. The QPointer
  // covers a store that is gone by then.
  arkaPlandaBaslat(
      [](QPointer<TercihDeposu> d, QStringList sira) -> QCoro::Task<void> {
        if (!d)
          co_return;
        auto yazim = d->metinListesiYaz(anasayfa::kSiraAnahtari, sira);
        if (!co_await std::move(yazim))
          kaydet(QStringLiteral("kart sırası yazılamadı"));
      }(QPointer<TercihDeposu>(d), sira_),
      QStringLiteral("Anasayfa"));
}

// The card is made without a parent; its TasinabilirKart adopts it. "albumler" and "gelenler" have
// a category too, so they must be matched before the general case at the end, which is left with
// tumu, dokuman and ses.
QWidget *AnasayfaEkrani::kartYap(const QString &kimlik) {
  if (kimlik == u"son")
    return new SonGoruntulenenKapagi(vt_);
  if (kimlik == u"baglantilar")
    return new BaglantilarKapagi(vt_, b_.baglantilarAc);
  if (kimlik == u"sosyal") {
    // The pointer is kept so that later folder lists reach the card; yenidenKur clears it when the
    // card goes.
    sosyal_ = new SosyalMedyaKarti(sosyalKlasorler_, vt_);
    return sosyal_;
  }
  if (kimlik == u"gelenler")
    return new GelenlerKarti(vt_, b_.iletisimSayfasiniAc);
  if (kimlik == u"albumler")
    return new AlbumlerKapagi(vt_);
  const std::optional<KlasorKategori> k = klasorKategorisi(kimlik);
  KAVILO_ASSERT(k, return nullptr);
  auto *kapak = new KlasorKapagi(*k, vt_, indeksleyici_);
  return kapak;
}

// Pinned cards get no TasinabilirKart, so they can be neither dragged nor dropped on.
QWidget *AnasayfaEkrani::sabitKartYap(const QString &yol) {
  auto *kaldir = new QToolButton;
  kaldir->setObjectName(QStringLiteral("sabit_kaldir"));
  kaldir->setAutoRaise(true);
  temaliSimge(kaldir, Simge::raptiye, 17, temaRengi(&RenkSemasi::onSurface));
  kaldir->setIconSize(QSize(17, 17));
  kaldir->setStyleSheet(QStringLiteral("QToolButton { padding: 0 4px; }"));
  kaldir->setToolTip(AppL10n::t(QStringLiteral("gezgin_anasayfadan_kaldir")));
  // The button does not touch the card: it changes the service's list, and the watch on that list
  // runs yenidenKur, which removes the card. The path is captured by value because the handler
  // outlives this call.
  connect(kaldir, &QToolButton::clicked, this,
          [yol] { arkaPlandaBaslat(GezginSabitServisi::kaldir(yol), QStringLiteral("Anasayfa")); });
  const auto ac = [this, yol] {
    if (b_.klasorGezginiAc)
      b_.klasorGezginiAc(yol);
    else
      kaydet(QStringLiteral("dosya gezgini yok → sabit klasör açılmadı: ") + yol);
  };
  return new GezginKlasorKarti(anasayfa::sabitBaslik(yol), Simge::klasor, QStringLiteral("sabit_") + yol, yol,
                               std::nullopt, ac, {kaldir}, true);
}

// Works by difference: cards that stay are reused with their watches and pictures, and only the
// order given to the list is new. Hidden cards are dropped, missing ones made, then the pinned
// folders follow in the order of their own list.
void AnasayfaEkrani::yenidenKur() {
  anasayfa::Gorunurluk g;
  g.albumSayisi = albumSayisi_;
  g.sonVar = !SonGoruntulenenServisi::liste().deger().isEmpty();
  g.sosyalVar = !sosyalKlasorler_.empty();
  g.baglantilarVar = b_.baglantilarVar && b_.baglantilarVar();
  g.gelenlerVar = IletisimArayuzu::ornek() != nullptr;
  const QStringList gorunen = anasayfa::gorunenler(sira_, g);
  // Cards no longer shown go with their watches.
  for (auto it = kartlar_.begin(); it != kartlar_.end();) {
    if (gorunen.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->first == u"sosyal")
      sosyal_ = nullptr;
    // Deleted later, not at once, because a rebuild can be running inside a call that came from
    // the card.
    it->second->deleteLater();
    it = kartlar_.erase(it);
  }
  std::vector<QWidget *> liste;
  for (const QString &k : gorunen) {
    auto it = kartlar_.find(k);
    if (it == kartlar_.end()) {
      QWidget *kart = kartYap(k);
      if (!kart)
        continue;
      auto *t = new TasinabilirKart(k, kart, [this](const QString &a, const QString &b) { tasi(a, b); });
      it = kartlar_.emplace(k, t).first;
    }
    liste.push_back(it->second);
  }
  const QStringList sabitler = GezginSabitServisi::sabitler().deger();
  for (auto it = sabitKartlar_.begin(); it != sabitKartlar_.end();) {
    if (sabitler.contains(it->first)) {
      ++it;
      continue;
    }
    // The click that unpins a folder comes from a button on this very card, so it must outlive the
    // handler.
    it->second->deleteLater();
    it = sabitKartlar_.erase(it);
  }
  for (const QString &yol : sabitler) {
    auto it = sabitKartlar_.find(yol);
    if (it == sabitKartlar_.end())
      it = sabitKartlar_.emplace(yol, sabitKartYap(yol)).first;
    liste.push_back(it->second);
  }
  liste_->kartlariAyarla(liste);
  qCDebug(anasayfaKayitlari).noquote() << QStringLiteral("Anasayfa: kartlar ") + gorunen.join(u',');
  emit yenilendi();
}

// Pinned cards are not wrapped, so they fail the cast and give their object name instead of an id.
QStringList AnasayfaEkrani::gorunenKimlikler() const {
  QStringList s;
  for (const auto &k : liste_->kartlar()) {
    if (!k)
      continue;
    if (auto *t = qobject_cast<TasinabilirKart *>(k.data()))
      s << t->kimlik();
    else
      s << k->objectName();
  }
  return s;
}

TasinabilirKart *AnasayfaEkrani::tasinabilir(const QString &kimlik) const {
  const auto it = kartlar_.find(kimlik);
  return it == kartlar_.end() ? nullptr : it->second;
}

QWidget *AnasayfaEkrani::kart(const QString &kimlik) const {
  if (TasinabilirKart *t = tasinabilir(kimlik))
    return t->kart();
  // Takes a pinned folder with or without its prefix: "sabit_" is six characters long, and the map
  // is keyed by the bare path.
  const auto it = sabitKartlar_.find(kimlik.startsWith(u"sabit_") ? kimlik.mid(6) : kimlik);
  return it == sabitKartlar_.end() ? nullptr : it->second;
}

void AnasayfaEkrani::paintEvent(QPaintEvent *) {
  // A dark theme on pure black gets a gentle gradient; otherwise the page is see-through.
  const QColor tohum = TemaServisi::seedNotifier().deger();
  // rgb() ignores transparency, so alpha is tested separately: a fully transparent black would
  // otherwise pass as pure black.
  if (!widgets::tema().koyu() || tohum.alpha() != 255 || tohum.rgb() != QColor(Qt::black).rgb())
    return;
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, Qt::black);
  g.setColorAt(1, QColor(0x2A, 0x2A, 0x2A));
  p.fillRect(rect(), g);
}

} // namespace kavilo
