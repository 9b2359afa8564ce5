/*
 * Shows the folders of known social apps in two forms: a home card with a grid of small tiles, and
 * a screen with one large cover per folder. Folder lists are narrowed to known apps, and each tile
 * or cover then follows the summary of its own folder and loads its app icon in the background.
 * The card also watches one summary over all its folders for its title row. Both the card and the
 * screen rebuild their children only when the folder list has changed in a way they compare. A tap
 * on a tile or cover opens the gallery of that folder.
 */
#include "ekranlar/anasayfa/sosyal_medya_karti.h"

#include "cekirdek/gorev.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/sosyal_klasor_tespit_servisi.h"
#include "veri/sosyal_uygulama_klasoru.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/emoji_parcalari.h"
#include "widgets/krater_kutu.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavilo {

namespace {

constexpr qreal kIc = 9;
constexpr qreal kBaslik = 26;
constexpr qreal kKaroAra = 7;
constexpr qreal kKaroOrani = 3.1;

// Keeps the order of the list, so the same folders in another order compare as a different set.
QStringList yollar(const std::vector<Klasor> &l) {
  QStringList s;
  for (const Klasor &k : l)
    s << k.yol;
  return s;
}

} // namespace

// Drops folders without a source app and those whose app is not known, and keeps the order of the
// rest. SosyalMedyaEkrani relies on this when it dereferences both optionals.
std::vector<Klasor> sosyalKlasorler(const std::vector<Klasor> &uygulamaKlasorleri) {
  std::vector<Klasor> s;
  for (const Klasor &k : uygulamaKlasorleri)
    if (k.kaynakUygulama && sosyalUygulamaBul(*k.kaynakUygulama))
      s.push_back(k);
  return s;
}

// Shared by the tiles and the covers; the gallery is titled with the app's name passed in, not
// with the folder's path.
void sosyalKlasoruAc(Veritabani &vt, const Klasor &klasor, const QString &gorunenAd) {
  AnaGaleriParametreleri p;
  p.baslik = gorunenAd;
  p.klasorYolu = klasor.yol;
  p.filtreCubugu = true;
  anasayfaEkranIt(new AnaGaleriEkrani(vt, std::move(p)));
}

// ---- SosyalKarosu ----

SosyalKarosu::SosyalKarosu(Klasor klasor, Veritabani &vt, QWidget *ust)
    : QWidget(ust), klasor_(std::move(klasor)), vt_(vt),
      uygulama_(sosyalUygulamaBul(klasor_.kaynakUygulama.value_or(QString()))) {
  setObjectName(QStringLiteral("sosyal_karo_") + QString::number(klasor_.id));
  setCursor(Qt::PointingHandCursor);
  // Without a known app the tile stays inert: no watch, no icon, nothing painted, and clicks pass
  // on to the parent.
  if (!uygulama_)
    return;
  OzetSorgulari::KartFiltresi f;
  f.klasorYolu = klasor_.yol;
  // Only the count is read from the summary, so a single item is enough.
  f.limit = 1;
  abonelik_ = vt_.ozetler().kartOzetiIzle(std::move(f)).dinle(this, [this](const OzetSorgulari::KartOzeti &o) {
    if (o.sayi == sayi_)
      return;
    sayi_ = o.sayi;
    update();
  });
  // The lambda captures nothing and takes its data as parameters: those are copied into the
  // coroutine frame, while captures would die with the lambda object when the constructor ends.
  // The tile may be deleted during either wait, so the QPointer is checked again after each one.
  auto ikon = [](QPointer<SosyalKarosu> ben, SosyalUygulamaKlasoru u) -> QCoro::Task<void> {
    auto yukleme = SosyalKlasorTespitServisi::ikonYukle(u);
    const std::optional<QByteArray> bayt = co_await std::move(yukleme);
    if (!ben || !bayt)
      co_return;
    // Decoding runs on a worker and yields a QImage; the QPixmap is made only after the wait,
    // because pixmaps belong to the GUI thread.
    auto cozum = isciyeVer([b = *bayt] { return QImage::fromData(b); });
    const QImage r = co_await std::move(cozum);
    if (ben && !r.isNull()) {
      ben->ikon_ = QPixmap::fromImage(r);
      ben->update();
    }
  };
  arkaPlandaBaslat(ikon(QPointer<SosyalKarosu>(this), *uygulama_), QStringLiteral("SosyalKarosu"));
}

// Takes the text up to the first boundary rather than one QChar, so that an initial made of
// several code units is not cut. An empty name gives "?".
QString SosyalKarosu::harf() const {
  const QString ad = uygulama_ ? uygulama_->ad : QString();
  const QList<qsizetype> s = karakterSinirlari(ad);
  return s.isEmpty() ? QStringLiteral("?") : ad.left(s.first());
}

void SosyalKarosu::paintEvent(QPaintEvent *) {
  if (!uygulama_)
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kraterKutuCiz(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12, false);
  const QRectF ic = QRectF(rect()).adjusted(9, 7, -9, -7);
  const QRectF kutu(ic.left(), ic.center().y() - 15, 30, 30);
  // The letter on the app's colour stands in until the icon has loaded, and stays if loading or
  // decoding fails.
  if (!ikon_.isNull()) {
    QPainterPath kirp;
    kirp.addRoundedRect(kutu, 9, 9);
    p.save();
    p.setClipPath(kirp);
    p.drawPixmap(kutu, ikon_, QRectF(ikon_.rect()));
    p.restore();
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(uygulama_->renk));
    p.drawRoundedRect(kutu, 9, 9);
    p.setFont(kartYazisi(14, 800));
    p.setPen(Qt::white);
    p.drawText(kutu, Qt::AlignCenter, harf());
  }
  const Tema &t = widgets::tema();
  const QRectF metin(kutu.right() + 8, ic.top(), std::max<qreal>(0, ic.right() - kutu.right() - 8), ic.height());
  const QFont ad = kartYazisi(12.5, 700);
  const QFont alt = kartYazisi(10.5, 400);
  const qreal h1 = QFontMetricsF(ad).height(), h2 = QFontMetricsF(alt).height();
  // Centres the two lines as one block: with heights 16 and 14 the name starts 15 px above the
  // middle and the count follows at 1 px below it.
  const qreal ust = metin.center().y() - (h1 + h2) / 2;
  p.setFont(ad);
  p.setPen(t.renkler.onSurface);
  p.drawText(QRectF(metin.left(), ust, metin.width(), h1), Qt::AlignLeft | Qt::AlignVCenter,
             satirlaraSigdir(uygulama_->ad, ad, metin.width(), 1).value(0));
  p.setFont(alt);
  p.setPen(widgets::yuzeyUstuIkincil(t));
  p.drawText(QRectF(metin.left(), ust + h1, metin.width(), h2), Qt::AlignLeft | Qt::AlignVCenter,
             AppL10n::t(QStringLiteral("genel_oge_sayisi"), {{QStringLiteral("sayi"), QString::number(sayi_)}}));
}

void SosyalKarosu::mouseReleaseEvent(QMouseEvent *e) {
  if (uygulama_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    sosyalKlasoruAc(vt_, klasor_, uygulama_->ad);
    // Accepting stops the release from propagating to the card, which would otherwise open its own
    // screen as well.
    e->accept();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

// ---- SosyalMedyaKarti ----

SosyalMedyaKarti::SosyalMedyaKarti(std::vector<Klasor> klasorler, Veritabani &vt, QWidget *ust)
    : QWidget(ust), vt_(vt) {
  setObjectName(QStringLiteral("sosyal"));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Lets a layout ask heightForWidth(), since the card's height follows from its width and the
  // number of tiles.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  klasorleriAyarla(std::move(klasorler));
}

// Makes two separate decisions. Tiles are rebuilt when an id, path or source app differs; the
// summary watch is restarted only when the paths differ or no watch is active. A folder that
// merely changes its app thus gets a new tile while the running total stays.
void SosyalMedyaKarti::klasorleriAyarla(std::vector<Klasor> klasorler) {
  // The list itself is compared: paths holding "|" must not pass for another set.
  const QStringList yeni = yollar(klasorler);
  // Must be worked out before klasorler_ is overwritten below, as it compares the old list with
  // the new one.
  const bool ayniKarolar = [&] {
    if (klasorler.size() != klasorler_.size())
      return false;
    for (std::size_t i = 0; i < klasorler.size(); ++i)
      if (klasorler[i].id != klasorler_[i].id || klasorler[i].yol != klasorler_[i].yol ||
          klasorler[i].kaynakUygulama != klasorler_[i].kaynakUygulama)
        return false;
    return true;
  }();
  klasorler_ = std::move(klasorler);
  if (!ayniKarolar) {
    for (SosyalKarosu *k : karolar_)
      k->deleteLater();
    karolar_.clear();
    for (const Klasor &k : klasorler_) {
      auto *karo = new SosyalKarosu(k, vt_, this);
      // A child added to a parent that is already visible stays hidden until it is shown.
      karo->show();
      karolar_.push_back(karo);
    }
    updateGeometry();
    // The card's size may not change, in which case no resize event would come, so the new tiles
    // are placed here. The handler ignores its argument, which is why null is allowed.
    resizeEvent(nullptr);
  }
  if (yeni == yollar_ && abonelik_.aktifMi())
    return;
  yollar_ = yeni;
  // Clears the old total, so the title row shows no summary until the new folder set has answered.
  ozet_.reset();
  ++izlemeSayisi_;
  OzetSorgulari::KartFiltresi f;
  f.klasorYollari = yollar_;
  f.limit = 1;
  abonelik_ = vt_.ozetler().kartOzetiIzle(std::move(f)).dinle(this, [this](const OzetSorgulari::KartOzeti &o) {
    ozet_ = o;
    update();
    emit ozetGeldi();
  });
  update();
}

QString SosyalMedyaKarti::ozetMetni() const {
  if (!ozet_)
    return {};
  return QString::number(ozet_->sayi) + QStringLiteral(" · ") + boyutFormatla(ozet_->boyut);
}

// Computes the whole geometry from the width, for measuring, placing and painting alike, so the
// three agree. Width 337 leaves w = 317, tiles of (317 - 7) / 2 = 155 by 50, and three tiles make
// two rows, 107 high. The total is 2 + 18 + 26 + 8 + 107 = 161. With the title on top the grid
// starts at 44; otherwise the title starts at 125.
SosyalMedyaKarti::Yerlesim SosyalMedyaKarti::yerlesim(qreal genislik) const {
  Yerlesim y;
  const qreal w = genislik - 2 - 2 * kIc;
  const qreal karoW = std::max<qreal>(0, (w - kKaroAra) / 2);
  const qreal karoH = karoW / kKaroOrani;
  const int n = static_cast<int>(karolar_.size());
  // Rounds up, so an odd last tile gets a row of its own.
  const int satir = (n + 1) / 2;
  const qreal izgaraH = satir * karoH + std::max(0, satir - 1) * kKaroAra;
  const bool ustte = SadeTema::al(widgets::tema()).baslikUstte;
  const qreal ust = 1 + kIc;
  const qreal izgaraUst = ustte ? ust + kBaslik + 8 : ust;
  for (int i = 0; i < n; ++i)
    y.karolar.emplace_back(1 + kIc + (i % 2) * (karoW + kKaroAra), izgaraUst + (i / 2) * (karoH + kKaroAra), karoW,
                           karoH);
  y.baslik = ustte ? QRectF(1 + kIc, ust, w, kBaslik) : QRectF(1 + kIc, ust + izgaraH + 8, w, kBaslik);
  y.yukseklik = 2 + 2 * kIc + kBaslik + 8 + izgaraH;
  return y;
}

int SosyalMedyaKarti::heightForWidth(int genislik) const {
  // Rounded up so that a fractional height does not cut off the bottom edge.
  return static_cast<int>(std::ceil(yerlesim(genislik).yukseklik));
}

void SosyalMedyaKarti::resizeEvent(QResizeEvent *) {
  const Yerlesim y = yerlesim(width());
  for (std::size_t i = 0; i < karolar_.size() && i < y.karolar.size(); ++i)
    karolar_[i]->setGeometry(y.karolar[i].toAlignedRect());
}

void SosyalMedyaKarti::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kraterKutuCiz(p, QRectF(rect()).adjusted(1, 1, -1, -1), 18, false);
  const Tema &t = widgets::tema();
  const QRectF b = yerlesim(width()).baslik.adjusted(3, 1, -3, -1);
  const QRectF rozet(b.left(), b.center().y() - 12, 24, 24);
  p.setPen(Qt::NoPen);
  p.setBrush(t.renkler.primary);
  p.drawRoundedRect(rozet, 7, 7);
  simgeCiz(p, Simge::sohbet, rozet.adjusted(4.5, 4.5, -4.5, -4.5), t.renkler.onPrimary);
  const QRectF ok(b.right() - 20, b.center().y() - 10, 20, 20);
  simgeCiz(p, Simge::sagOk, ok, t.renkler.primary);
  // The title row is filled from the right: arrow, then summary, and the title gets what is left.
  // At width 337 the arrow starts at 304 and sag is 300; a summary 80 wide moves sag to 213,
  // leaving the title 168 px from x = 45.
  qreal sag = ok.left() - 4;
  const QString ozet = ozetMetni();
  if (!ozet.isEmpty()) {
    QFont f = kartYazisi(11, 400);
    const qreal w = QFontMetricsF(f).horizontalAdvance(ozet) + 1;
    p.setFont(f);
    p.setPen(widgets::yuzeyUstuIkincil(t));
    p.drawText(QRectF(sag - w, b.top(), w, b.height()), Qt::AlignRight | Qt::AlignVCenter, ozet);
    sag -= w + 6;
  }
  const QFont bf = kartYazisi(15, 800);
  const QRectF ba(rozet.right() + 8, b.top(), std::max<qreal>(0, sag - rozet.right() - 8), b.height());
  const QString baslik = satirlaraSigdir(AppL10n::t(QStringLiteral("ana_sosyal_medya")), bf, ba.width(), 1).value(0);
  p.setFont(bf);
  // Shadows are drawn first, so that the title itself lies on top of them.
  if (const std::optional<SadeTema> sade = SadeTema::of(t))
    for (const MetinGolgesi &g : sade->metinGolgeleri) {
      p.setPen(g.renk);
      p.drawText(ba.translated(g.kayma), Qt::AlignLeft | Qt::AlignVCenter, baslik);
    }
  p.setPen(t.renkler.onSurface);
  p.drawText(ba, Qt::AlignLeft | Qt::AlignVCenter, baslik);
}

void SosyalMedyaKarti::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
    anasayfaEkranIt(new SosyalMedyaEkrani(vt_, indeksleyici));
  QWidget::mouseReleaseEvent(e);
}

// ---- UygulamaKlasoruKapagi ----

namespace {

KlasorKartiAyari uygulamaAyari(const Klasor &k, const SosyalUygulamaKlasoru &u) {
  KlasorKartiAyari a;
  a.baslik = u.ad;
  a.ikon = Simge::uygulamalar;
  a.renk = QColor(u.renk);
  a.kartAnahtari = QStringLiteral("uygulama_klasor_") + QString::number(k.id);
  a.dogalYukseklik = true;
  a.adet = 0;
  return a;
}

} // namespace

// The base class is initialised before klasor_, so uygulamaAyari reads the folder before it is
// moved from. The tap handler keeps a copy of the app's name but only a reference to vt, which
// must therefore outlive the cover.
UygulamaKlasoruKapagi::UygulamaKlasoruKapagi(Klasor klasor, const SosyalUygulamaKlasoru &uygulama, Veritabani &vt,
                                             const IndeksleyiciServisi *indeksleyici, QWidget *ust)
    : OzetKarti(uygulamaAyari(klasor, uygulama), new ThumbnailYigini(std::nullopt, {}, &vt), indeksleyici, ust),
      klasor_(std::move(klasor)) {
  const QString ad = uygulama.ad;
  dokunmaAyarla([this, &vt, ad] { sosyalKlasoruAc(vt, klasor_, ad); });
  OzetSorgulari::KartFiltresi f;
  f.klasorYolu = klasor_.yol;
  ozetiIzle(vt, std::move(f));
  auto ikon = [](QPointer<UygulamaKlasoruKapagi> ben, SosyalUygulamaKlasoru u) -> QCoro::Task<void> {
    auto yukleme = SosyalKlasorTespitServisi::ikonYukle(u);
    const std::optional<QByteArray> bayt = co_await std::move(yukleme);
    if (!ben || !bayt)
      co_return;
    auto cozum = isciyeVer([b = *bayt] { return QImage::fromData(b); });
    const QImage r = co_await std::move(cozum);
    if (!ben || r.isNull())
      co_return;
    // Starts from the settings as they are after the waits, not from those at construction, so a
    // summary applied in the meantime is not overwritten.
    KlasorKartiAyari a = ben->ayar();
    a.ikonGorseli = QPixmap::fromImage(r);
    a.ikonGorseliYuvarlak = true;
    ben->ayarla(std::move(a));
  };
  arkaPlandaBaslat(ikon(QPointer<UygulamaKlasoruKapagi>(this), uygulama), QStringLiteral("SosyalMedya"));
}

// ---- SosyalMedyaEkrani ----

SosyalMedyaEkrani::SosyalMedyaEkrani(Veritabani &vt, const IndeksleyiciServisi *indeksleyici, QWidget *ust)
    : QWidget(ust), vt_(vt), indeksleyici_(indeksleyici) {
  setObjectName(QStringLiteral("sosyal_medya_ekrani"));
  auto *d = new QVBoxLayout(this);
  d->setContentsMargins(0, 0, 0, 0);
  d->setSpacing(0);
  d->addWidget(ekranCubuguYap(
      AppL10n::t(QStringLiteral("ana_sosyal_medya")), CubukDugmesi::geri, [this] { ekraniKapat(this); }, this));
  auto *bos = new QLabel(AppL10n::t(QStringLiteral("anasayfa_oge_yok")), this);
  bos->setAlignment(Qt::AlignCenter);
  bos_ = bos;
  d->addWidget(bos_, 1);
  liste_ = new KlasorKartiListesi(true, QMargins(10, 8, 10, 4 + 40));
  kaydirici_ = new KartKaydirici(liste_, this);
  // Until the first folder list arrives the screen shows the empty text, with the scroller hidden.
  kaydirici_->hide();
  d->addWidget(kaydirici_, 1);
  abonelik_ = vt_.klasorler().uygulamaKlasorleriniIzle().dinle(
      this, [this](const std::vector<Klasor> &l) { klasorlerGeldi(l); });
}

// isHidden() reads the label's own flag, so the answer is right even while the screen itself is
// not shown; isVisible() would then be false.
bool SosyalMedyaEkrani::bosMetinGorunur() const { return !bos_->isHidden(); }

void SosyalMedyaEkrani::klasorlerGeldi(const std::vector<Klasor> &l) {
  const std::vector<Klasor> sosyal = sosyalKlasorler(l);
  const QStringList yeni = yollar(sosyal);
  // An unchanged list keeps its covers with their loaded icons. While there are no covers the rest
  // runs anyway, which only sets the empty state again.
  if (yeni == yollar_ && !kapaklar_.empty())
    return;
  yollar_ = yeni;
  for (UygulamaKlasoruKapagi *k : kapaklar_)
    k->deleteLater();
  kapaklar_.clear();
  std::vector<QWidget *> kartlar;
  for (const Klasor &k : sosyal) {
    // Both dereferences rest on the filter in sosyalKlasorler, so covers must be built from sosyal
    // and not from l.
    auto *kapak = new UygulamaKlasoruKapagi(k, *sosyalUygulamaBul(*k.kaynakUygulama), vt_, indeksleyici_);
    kapaklar_.push_back(kapak);
    kartlar.push_back(kapak);
  }
  liste_->kartlariAyarla(kartlar);
  // Exactly one of the empty text and the scroller is left unhidden.
  bos_->setVisible(kapaklar_.empty());
  kaydirici_->setVisible(!kapaklar_.empty());
}

} // namespace kavilo
