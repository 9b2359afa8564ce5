/*
 * Runs the picture editor's screen around one session, oturum_, which holds the picture, the
 * drawings, the text boxes and the undo steps. Input changes the session or the small state kept
 * here, such as the text selection, scale and pan. The session's degisti signal leads to guncelle,
 * which sets the widgets and text box items from that state again. Closing goes through kapat,
 * which stores the result before it announces the end, and resimDuzenleAc waits until the screen
 * is destroyed before it returns that result.
 */
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/duzenleme/resim_duzenle_tuval.h"
#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/duzenleme/metin_kutu_ogesi.h"
#include "widgets/duzenleme/yazi_tipleri.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/tema_renkleri.h"

#include <QDialog>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

// Debug output is off by default, and guncelle skips the position log entirely unless this
// category has it enabled.
Q_LOGGING_CATEGORY(duzenleKayitlari, "kavilo.duzenle", QtInfoMsg)

EkranUyanikKancasi &ekranUyanikKancasi() {
  // One shared set of hooks, created on first use. Each may be empty, so callers test it before
  // the call.
  static EkranUyanikKancasi k;
  return k;
}

namespace {

QToolButton *yuvarlakDugme(const QString &ad, QColor renk, Simge s, QWidget *ust) {
  auto *b = new QToolButton(ust);
  b->setObjectName(ad);
  // Half of this size is the 20 px radius below, which makes the button a circle; changing one
  // means changing the other.
  b->setFixedSize(40, 40);
  b->setIcon(simgeIkonu(s, 18, Qt::white));
  b->setIconSize(QSize(18, 18));
  b->setStyleSheet(QStringLiteral("QToolButton{border-radius:20px;background:%1;border:none;}"
                                  "QToolButton:hover{background:%2;}")
                       .arg(renk.name(), renk.lighter(112).name()));
  return b;
}

} // namespace

// The order of the steps counts. The session must exist before the interface, whose picture item
// refers to it, and the signals are connected before ac(), so that nothing it reports is missed.
ResimDuzenleEkrani::ResimDuzenleEkrani(ResimDuzenleOturumu::Ayarlar ayarlar, QWidget *ust)
    : QWidget(ust), yollariDondur_(ayarlar.yollariDondur) {
  setObjectName(QStringLiteral("resimDuzenleEkrani"));
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::StrongFocus);
  NotYaziTipleri::yedekleriKur();
  // The settings are moved away here, which is why yollariDondur_ was copied in the initializer
  // list.
  oturum_ = std::make_unique<ResimDuzenleOturumu>(std::move(ayarlar));
  arayuzuKur();
  connect(oturum_.get(), &ResimDuzenleOturumu::degisti, this, &ResimDuzenleEkrani::guncelle);
  // A new preview changes only the picture, so the item is repainted without a full guncelle.
  connect(oturum_.get(), &ResimDuzenleOturumu::onizlemeHazir, this, [this] {
    if (resimOgesi_)
      resimOgesi_->update();
  });
  connect(oturum_.get(), &ResimDuzenleOturumu::bildirim, this,
          [this](const QString &m) { KisaBildirim::goster(this, m); });
  // a picture that arrives is fitted once its area is laid out
  connect(oturum_.get(), &ResimDuzenleOturumu::degisti, this, [this, sonAnahtar = qint64(-1)]() mutable {
    // The key tells a new picture from other changes. While nothing is loaded it is 0, which
    // differs from the initial -1 and is stored without fitting; the arriving picture brings
    // another key and is fitted once. Later signals with the same picture leave the user's scale
    // and pan alone.
    const qint64 a = oturum_->resim().isNull() ? 0 : oturum_->resim().cacheKey();
    if (a != sonAnahtar) {
      const bool ilk = a != 0;
      sonAnahtar = a;
      if (ilk)
        sigdirSonra(false);
    }
  });
  oturum_->ac();
  if (auto &k = ekranUyanikKancasi(); k.baslat)
    k.baslat(this, QStringLiteral("resim_duzenle"), QStringLiteral("Resim düzenleniyor"));
  else
    birKezYaz(QStringLiteral("ResimDuzenleEkrani: ekran uyanık tutma yok (atlanıyor)"));
  // Brings the widgets in line with the session even if opening has reported nothing yet.
  guncelle();
}

ResimDuzenleEkrani::~ResimDuzenleEkrani() {
  fontSeciciKapat();
  // Uses the same key as the start in the constructor, so the two calls match.
  if (auto &k = ekranUyanikKancasi(); k.durdur)
    k.durdur(QStringLiteral("resim_duzenle"));
  // the box items go with the scene; keep the map from pointing at them meanwhile
  kutuOgeleri_.clear();
}

// The order in which widgets are added is their order from top to bottom. Only the canvas has a
// stretch factor, so it gives up or takes the height when the strips and panels around it appear
// or go.
void ResimDuzenleEkrani::arayuzuKur() {
  const RenkSemasi &r = widgets::tema().renkler;
  temaliStil(this, [] {
    const RenkSemasi &r = widgets::tema().renkler;
    return QStringLiteral("#resimDuzenleEkrani{background:%1;}").arg(r.surface.name());
  });
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(ustCubukKur());
  // A surface lighter than the middle counts as a light theme.
  const bool koyu = r.surface.lightnessF() < 0.5;
  serit_ = new MetinSerit(koyu, this);
  v->addWidget(serit_);
  connect(serit_, &MetinSerit::yeniIstendi, this, &ResimDuzenleEkrani::metinKutuCizimBaslat);
  connect(serit_, &MetinSerit::secimIstendi, this, &ResimDuzenleEkrani::metinSecimDugmesi);
  connect(serit_, &MetinSerit::fontIstendi, this, &ResimDuzenleEkrani::metinKutuFontOverlayGoster);
  // Each style signal becomes a small edit of one field. The parameter is generic, so stilDegistir
  // can apply the same edit to any type that has the field.
  connect(serit_, &MetinSerit::kalinSecildi, this, [this](bool b) { stilDegistir([b](auto &d) { d.kalin = b; }); });
  connect(serit_, &MetinSerit::italikSecildi, this, [this](bool b) { stilDegistir([b](auto &d) { d.italik = b; }); });
  connect(serit_, &MetinSerit::altiCiziliSecildi, this,
          [this](bool b) { stilDegistir([b](auto &d) { d.altiCizili = b; }); });
  connect(serit_, &MetinSerit::boyutSecildi, this, [this](double b) { stilDegistir([b](auto &d) { d.boyut = b; }); });
  connect(serit_, &MetinSerit::metinRengiSecildi, this,
          [this](QRgb c) { stilDegistir([c](auto &d) { d.metinRengi = c; }); });
  connect(serit_, &MetinSerit::zeminRengiSecildi, this,
          [this](QRgb c) { stilDegistir([c](auto &d) { d.zeminRengi = c; }); });
  connect(serit_, &MetinSerit::cerceveSecildi, this,
          [this](MetinKutuCerceveTipi t) { stilDegistir([t](auto &d) { d.cerceve = t; }); });
  v->addWidget(cizimSatirlariKur());

  sahne_ = new QGraphicsScene(this);
  resimOgesi_ = new ResimTuvalOgesi(*oturum_);
  // From here the scene owns the picture item, and through it the text boxes, which are created as
  // its children.
  sahne_->addItem(resimOgesi_);
  tuval_ = new ResimTuvali(*this, sahne_, this);
  // A theme without this colour falls back to its general surface colour.
  tuval_->setBackgroundBrush(r.surfaceContainerLowest.isValid() ? r.surfaceContainerLowest : r.surface);
  v->addWidget(tuval_, 1);
  // The ring and the error label lie on the canvas outside any layout, so tuvaliGuncelle has to
  // place them by hand.
  yukleniyor_ = new IlerlemeHalkasi(36, 3, r.primary, tuval_);
  hata_ = new QLabel(tuval_);
  hata_->setObjectName(QStringLiteral("duzenleHata"));
  hata_->setWordWrap(true);
  hata_->setAlignment(Qt::AlignCenter);
  temaliStil(hata_, [] {
    const RenkSemasi &r = widgets::tema().renkler;
    return QStringLiteral("color:%1;padding:16px;").arg(r.onSurface.name());
  });

  resimSeridi_ = new QScrollArea(this);
  resimSeridi_->setObjectName(QStringLiteral("resimSeridi"));
  static_cast<QScrollArea *>(resimSeridi_)->setFrameShape(QFrame::NoFrame);
  static_cast<QScrollArea *>(resimSeridi_)->setWidgetResizable(true);
  static_cast<QScrollArea *>(resimSeridi_)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  resimSeridi_->setFixedHeight(72);
  v->addWidget(resimSeridi_);
  v->addWidget(gorunumPaneliKur());
  v->addWidget(aracCubuguKur());
}

QWidget *ResimDuzenleEkrani::ustCubukKur() {
  auto *c = new QWidget(this);
  c->setObjectName(QStringLiteral("duzenleUstCubuk"));
  auto *h = new QHBoxLayout(c);
  h->setContentsMargins(12, 8, 12, 8);
  kapat_ = yuvarlakDugme(QStringLiteral("duzenleKapat"), QColor(0xE5, 0x39, 0x35), Simge::kapat, c);
  kapat_->setToolTip(AppL10n::t(QStringLiteral("iptal")));
  connect(kapat_, &QToolButton::clicked, this, [this] { kapat(std::nullopt); });
  auto *baslik = new QLabel(QStringLiteral("Resim Düzenle"), c);
  baslik->setAlignment(Qt::AlignCenter);
  QFont f = baslik->font();
  f.setPixelSize(18);
  f.setWeight(QFont::DemiBold);
  baslik->setFont(f);
  auto *kaydet = yuvarlakDugme(QStringLiteral("duzenleKaydet"), QColor(0x43, 0xA0, 0x47), Simge::onay, c);
  kaydet->setToolTip(AppL10n::t(QStringLiteral("kaydet")));
  connect(kaydet, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(kaydetVeDon(), QStringLiteral("ResimDuzenleEkrani")); });
  kaydet_ = kaydet;
  mesgul_ = new IlerlemeHalkasi(24, 2.5, widgets::tema().renkler.primary, c);
  mesgul_->setFixedSize(40, 40);
  // Stands in for the save button while cropping. One of the three 40 px widgets on this side is
  // visible at a time and balances the close button, which keeps the title centred and still.
  bosluk_ = new QWidget(c);
  bosluk_->setFixedSize(40, 40);
  h->addWidget(kapat_);
  h->addWidget(baslik, 1);
  h->addWidget(kaydet_);
  h->addWidget(mesgul_);
  h->addWidget(bosluk_);
  return c;
}

// A zero timer lets pending layout work run first. With this as its context, the call is dropped
// if the editor is destroyed before then.
void ResimDuzenleEkrani::sigdirSonra(bool kirpma) {
  QTimer::singleShot(0, this, [this, kirpma] { resimEkranaSigdir(kirpma); });
}

// The viewport is measured, not the view, because the picture is placed in the area inside the
// view's frame.
QSizeF ResimDuzenleEkrani::alanBoyutu() const { return tuval_ ? QSizeF(tuval_->viewport()->size()) : QSizeF(); }

QPointF ResimDuzenleEkrani::tuvalSolUst() const {
  return tuval_geometrisi::solUst(alanBoyutu(), oturum_->resimBoyutu(), olcek_, pan_);
}

// Turns a point of the canvas into one of the picture. With the picture's corner at (100, 50) and
// a scale of 0.5, the point (150, 80) becomes (100, 60). A scale of zero or less returns the point
// unchanged and avoids the division.
QPointF ResimDuzenleEkrani::donustur(QPointF p) const {
  if (!(olcek_ <= 0))
    return (p - tuvalSolUst()) / olcek_;
  return p;
}

// The way back from donustur, from picture to canvas: (100, 60) * 0.5 + (100, 50) gives (150, 80)
// again.
QPointF ResimDuzenleEkrani::alandan(QPointF r) const { return tuvalSolUst() + r * olcek_; }

void ResimDuzenleEkrani::resimEkranaSigdir(bool kirpmaCercevesi) {
  if (kapaniyor_ || oturum_->resimBoyutu().isEmpty())
    return;
  const QSizeF alan = alanBoyutu();
  // An area without a size cannot be fitted to. The attempt repeats on a later turn of the event
  // loop while the editor is visible; a hidden editor stops trying, so the timer does not run on
  // unseen.
  if (alan.isEmpty() || !tuval_->isVisible()) {
    if (isVisible())
      sigdirSonra(kirpmaCercevesi);
    return;
  }
  olcekAyarla(ResimDuzenleOturumu::sigdirmaOlcegi(alan, oturum_->resimBoyutu()), QPointF());
  // The crop begins only now, with the scale already set.
  if (kirpmaCercevesi)
    oturum_->kirpmaBaslat();
}

// The session keeps a copy of the scale. A new scale reaches guncelle through the session's
// signal; when only the pan changes the session has nothing to report, so the screen is refreshed
// directly.
void ResimDuzenleEkrani::olcekAyarla(double olcek, QPointF pan) {
  olcek_ = olcek;
  pan_ = pan;
  if (oturum_->olcek() != olcek_)
    oturum_->olcekAyarla(olcek_); // redraws
  else
    guncelle();
}

void ResimDuzenleEkrani::tuvaliGuncelle() {
  if (!resimOgesi_)
    return;
  // Position and scale are set on the picture item alone; the text boxes are its children and
  // follow.
  resimOgesi_->boyutAyarla(oturum_->resimBoyutu());
  resimOgesi_->setPos(tuvalSolUst());
  resimOgesi_->setScale(olcek_);
  resimOgesi_->setVisible(!oturum_->resim().isNull());
  resimOgesi_->update();
  const QSize a = tuval_->viewport()->size();
  // Centred by hand: a 36 px ring on a canvas 400 px wide starts at 182.
  yukleniyor_->move((a.width() - yukleniyor_->width()) / 2, (a.height() - yukleniyor_->height()) / 2);
  hata_->setGeometry(0, 0, a.width(), a.height());
}

// The text state is settled before the session learns of the tool, so a redraw set off by that
// change already sees it. Entering the text tool allows both selecting and placing boxes; leaving
// it forgets which box was selected, edited or held.
void ResimDuzenleEkrani::aracDegistir(AracTip t) {
  fontSeciciKapat();
  if (t == AracTip::metin) {
    metin_.secim = true;
    metin_.yerlestirme = true;
  } else {
    metin_.yerlestirme = false;
    metin_.secili.reset();
    metin_.duzenlenen.reset();
    metin_.uzunBasilan.reset();
  }
  oturum_->aracDegistir(t);
  if (t == AracTip::kirpma) {
    // refitted and framed once the next frame is laid out
    sigdirSonra(true);
  }
  guncelle();
}

void ResimDuzenleEkrani::gorunumSekmeAc(int n) {
  // Choosing the open tab again closes the panel: 2 after 2 gives 0, and 0 means closed.
  gorunumSekmesi_ = gorunumSekmesi_ == n ? 0 : n;
  guncelle();
}

// Makes the items match the session's boxes by id: a missing item is created and connected once,
// each one gets its current state, and an item whose box has gone is removed. Existing items are
// kept, so a gesture on a box goes on across redraws.
void ResimDuzenleEkrani::kutulariEsitle() {
  const QList<DraggedTextBox> &kutular = oturum_->metinKutulari();
  QSet<QString> olan;
  // Outside the text tool the boxes are only shown, unless one is still being edited or held.
  const bool saltOkunur = oturum_->arac() != AracTip::metin && !metin_.duzenlenen && !metin_.uzunBasilan;
  for (qsizetype i = 0; i < kutular.size(); ++i) {
    const DraggedTextBox &k = kutular[i];
    olan.insert(k.id);
    MetinKutuOgesi *o = kutuOgeleri_.value(k.id);
    if (!o) {
      o = new MetinKutuOgesi(k, resimOgesi_);
      const QString id = k.id;
      connect(o, &MetinKutuOgesi::dokunuldu, this, &ResimDuzenleEkrani::metinKutuDokunus);
      connect(o, &MetinKutuOgesi::degisti, this, [this](const DraggedTextBox &b) { metinKutuCanliGuncelle(b); });
      connect(o, &MetinKutuOgesi::uzunBasildi, this, &ResimDuzenleEkrani::metinKutuUzunBas);
      connect(o, &MetinKutuOgesi::onaylandi, this, &ResimDuzenleEkrani::metinDuzenlemeOnay);
      connect(o, &MetinKutuOgesi::iptalEdildi, this, &ResimDuzenleEkrani::metinDuzenlemeIptal);
      connect(o, &MetinKutuOgesi::duzenleIstendi, this, &ResimDuzenleEkrani::metinFabDuzenle);
      connect(o, &MetinKutuOgesi::silIstendi, this, [this](const QString &s) {
        arkaPlandaBaslat(metinKutuSilOnay(s), QStringLiteral("ResimDuzenleEkrani"));
      });
      connect(o, &MetinKutuOgesi::jestBasladi, this, [this] {
        if (cokParmak_) {
          cokParmak_ = false;
          guncelle();
        }
      });
      kutuOgeleri_.insert(id, o);
    }
    MetinKutuOgesi::Durum d;
    d.secili = metin_.secili == k.id;
    d.duzenleniyor = metin_.duzenlenen == k.id;
    // Editing outranks a long press, so a box in both states is shown as edited only.
    d.uzunBasili = metin_.uzunBasilan == k.id && metin_.duzenlenen != k.id;
    d.saltOkunur = saltOkunur;
    // The box being edited can be moved; another one needs the selection mode and must be the
    // selected one. Read-only boxes stay put.
    d.tasinabilir = !saltOkunur && (d.duzenleniyor || (metin_.secim && d.secili));
    d.zoom = olcek_;
    o->ayarla(k, d);
    // The list order is the stacking order: a later box lies above an earlier one.
    o->setZValue(double(i));
  }
  for (auto it = kutuOgeleri_.begin(); it != kutuOgeleri_.end();) {
    if (!olan.contains(it.key())) {
      // The gesture's target must not go on naming an item that is about to be removed.
      if (kutuHedefi_ == it.value())
        kutuHedefi_.clear();
      // Removal can start from one of the item's own signals, so the object is freed later. Hiding
      // it makes it vanish from the picture at once.
      it.value()->deleteLater();
      it.value()->setVisible(false);
      // Erasing returns the next entry, so the loop moves on by itself only when nothing was
      // erased.
      it = kutuOgeleri_.erase(it);
    } else {
      ++it;
    }
  }
}

void ResimDuzenleEkrani::guncelle() {
  // Setting the widgets can send signals that lead back here, for example from the thickness
  // slider. Such a nested call is dropped, since the outer one is already bringing the screen up
  // to date. A call before the canvas exists is dropped as well.
  if (guncelleniyor_ || !tuval_)
    return;
  guncelleniyor_ = true;
  const bool kirpma = oturum_->kirpmaModu();
  const bool kaydediliyor = oturum_->kaydediliyor();
  // These three conditions exclude each other: saving shows the ring, cropping the empty space,
  // and otherwise the button is there.
  kaydet_->setVisible(!kaydediliyor && !kirpma);
  mesgul_->setVisible(kaydediliyor);
  bosluk_->setVisible(!kaydediliyor && kirpma);

  const AracTip a = oturum_->arac();
  serit_->setVisible(a == AracTip::metin && !kirpma);
  MetinSeritDegerleri d = stil_;
  d.secimModu = metin_.secim;
  d.yerlestirmeModu = metin_.yerlestirme;
  serit_->ayarla(d);
  cizimSatirlari_->setVisible(cizimAraciMi(a) && !kirpma);
  // The slider holds whole numbers and the session fractions. A thickness of 3.5 matches slider
  // position 3, so it is not set again and rounded down, and the label still shows 3.5.
  if (kalinlik_->value() != int(oturum_->cizimKalinligi()))
    kalinlik_->setValue(int(oturum_->cizimKalinligi()));
  kalinlikEtiketi_->setText(QString::number(oturum_->cizimKalinligi(), 'f', 1));
  renkSatiri_->update();

  const bool yok = oturum_->resim().isNull();
  // Without a picture, either the ring or the error text shows, depending on whether opening has
  // failed; with a picture both are hidden.
  yukleniyor_->setVisible(yok && !oturum_->acmaHatasi());
  hata_->setVisible(yok && oturum_->acmaHatasi().has_value());
  if (oturum_->acmaHatasi())
    hata_->setText(*oturum_->acmaHatasi());
  tuvaliGuncelle();
  kutulariEsitle();

  // A single source leaves nothing to switch between, so its strip stays hidden.
  resimSeridi_->setVisible(oturum_->kaynaklar().size() > 1 && !kirpma);
  resimSeridiniGuncelle();
  panel_->setVisible(gorunumSekmesi_ != 0 && !kirpma);
  gorunumPaneliniGuncelle();
  aracCubugunuGuncelle();
  guncelleniyor_ = false;
  if (duzenleKayitlari().isDebugEnabled())
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
}

void ResimDuzenleEkrani::yerleriYaz() {
  // Where the picture and the text boxes' buttons stand in the window, for walks that
  // drive the program from outside; written when it changed.
  if (!tuval_ || oturum_->resim().isNull())
    return;
  // Goes from picture to canvas with alandan and from there to the window.
  auto pencerede = [this](QPointF resimNoktasi) {
    const QPoint m = tuval_->viewport()->mapTo(window(), alandan(resimNoktasi).toPoint());
    return QStringLiteral("%1,%2").arg(m.x()).arg(m.y());
  };
  const QPoint kok = tuval_->viewport()->mapTo(window(), QPoint());
  const QPointF solUst = tuvalSolUst();
  QStringList l{QStringLiteral("resim=%1,%2,%3")
                    .arg(kok.x() + solUst.x(), 0, 'f', 2)
                    .arg(kok.y() + solUst.y(), 0, 'f', 2)
                    .arg(olcek_, 0, 'f', 5)};
  // Indexed by the kind that dugmeMerkezleri reports, so the names must stay in the order of that
  // enumeration.
  static const char *const adlar[] = {"yok", "kutu", "onay", "iptal", "duzenle", "sil"};
  for (const DraggedTextBox &k : oturum_->metinKutulari()) {
    MetinKutuOgesi *o = kutuOgeleri_.value(k.id);
    if (!o)
      continue;
    l << QStringLiteral("kutu=") + pencerede(k.rect().center());
    for (const auto &[tur, merkez] : o->dugmeMerkezleri())
      l << QString::fromLatin1(adlar[int(tur)]) + u'=' + pencerede(merkez);
  }
  const QString satir = l.join(u' ');
  if (satir == sonYerler_)
    return;
  sonYerler_ = satir;
  qCDebug(duzenleKayitlari).noquote() << QStringLiteral("Duzenle: yerler ") + satir;
}

void ResimDuzenleEkrani::kapat(std::optional<ResimDuzenleEkraniSonucu> s) {
  if (kapaniyor_)
    return;
  // Set first, because the signal below may lead to another close, which the test above then ends.
  // The result is stored before kapandi, so that listeners find it in place.
  kapaniyor_ = true;
  *sonuc_ = std::move(s);
  fontSeciciKapat();
  emit kapandi();
  // The hook may take over removing the screen. Without one, or when it returns false, the editor
  // deletes itself, which also ends the wait in resimDuzenleAc.
  if (auto &k = ekranKancalari().kapat; !k || !k(this))
    deleteLater();
}

// Goes back one layer per call: an open font picker closes first, then a running text edit is
// cancelled, and only the next call reports that nothing is left to close here.
bool ResimDuzenleEkrani::geriYakala() {
  if (fontSecici_) {
    fontSeciciKapat();
    return true;
  }
  if (metin_.duzenlenen) {
    metinDuzenlemeIptal();
    return true;
  }
  return false; // leaves with no result
}

void ResimDuzenleEkrani::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    if (!geriYakala())
      kapat(std::nullopt);
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Z && e->modifiers().testFlag(Qt::ControlModifier)) {
    // Shift is tested inside, as the outer condition matches both shortcuts: with it the step is
    // redone, without it undone.
    if (e->modifiers().testFlag(Qt::ShiftModifier))
      ileriAl();
    else
      geriAl();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void ResimDuzenleEkrani::geriAl() {
  // text-box steps go first; a drawing step leaves the text state alone
  const bool vardi = oturum_->geriAlinabilir();
  const qsizetype cizim = oturum_->cizimler().size();
  oturum_->geriAl();
  // An unchanged number of drawings marks a text step, after which the selection may refer to a
  // box that has changed or gone. Going from 5 drawings to 4 was a drawing step and keeps the
  // selection. With nothing to undo the number stays the same too, which is why vardi is asked as
  // well.
  if (vardi && oturum_->cizimler().size() == cizim) {
    metin_.secili.reset();
    metin_.duzenlenen.reset();
    metin_.uzunBasilan.reset();
    metin_.duzenlemeOncesi.reset();
  }
  guncelle();
}

void ResimDuzenleEkrani::ileriAl() {
  const bool vardi = oturum_->ileriAlinabilir();
  const qsizetype cizim = oturum_->cizimler().size();
  oturum_->ileriAl();
  // The same test as in geriAl, except that a redone drawing raises the number.
  if (vardi && oturum_->cizimler().size() == cizim) {
    metin_.secili.reset();
    metin_.duzenlenen.reset();
    metin_.uzunBasilan.reset();
    metin_.duzenlemeOncesi.reset();
  }
  guncelle();
}

void ResimDuzenleEkrani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // The picture is placed again at its present scale and pan; a resize does not fit it anew.
  guncelle();
}

// ---- saving ----

namespace {

// "Düzenlenen resmi kaydet": "uzerine", "ayri", or none.
QCoro::Task<std::optional<QString>> kayitSor(QWidget *baglam) {
  // The dialog belongs to the window, which may be destroyed during the wait; the guarded pointer
  // then turns null.
  QPointer<QDialog> d = new QDialog(baglam->window());
  d->setObjectName(QStringLiteral("duzenleKayitDialogu"));
  d->setWindowTitle(QStringLiteral("Düzenlenen resmi kaydet"));
  d->setWindowModality(Qt::WindowModal);
  d->setSizeGripEnabled(true);
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(QStringLiteral("Düzenlenen resmi kaydet"), d);
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  v->addWidget(b);
  auto *kaydirma = new QScrollArea(d);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  auto *m = new QLabel(QStringLiteral("Orijinalin üzerine mi yazılsın, yoksa ayrı bir kopya mı oluşturulsun?"));
  m->setWordWrap(true);
  m->setMinimumWidth(300);
  kaydirma->setWidget(m);
  v->addWidget(kaydirma);
  auto *h = new QHBoxLayout;
  auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("iptal")), d);
  iptal->setObjectName(QStringLiteral("iptal"));
  auto *ayri = new QPushButton(QStringLiteral("Ayrı kaydet"), d);
  ayri->setObjectName(QStringLiteral("ayri"));
  auto *uzerine = new QPushButton(QStringLiteral("Üzerine yaz"), d);
  uzerine->setObjectName(QStringLiteral("uzerine"));
  uzerine->setDefault(true);
  temaliStil(uzerine, [] {
    const RenkSemasi &r = widgets::tema().renkler;
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;"
                          "padding:6px 16px;}")
        .arg(r.primary.name(), r.onPrimary.name());
  });
  h->addWidget(iptal);
  h->addStretch(1);
  h->addWidget(ayri);
  h->addWidget(uzerine);
  v->addLayout(h);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  // The codes 2 and 3 stay clear of Qt's own 0 for rejected and 1 for accepted. Cancel and Escape
  // therefore both end as no answer.
  QObject::connect(ayri, &QPushButton::clicked, d, [d] { d->done(2); });
  QObject::connect(uzerine, &QPushButton::clicked, d, [d] { d->done(3); });
  const int cevap = co_await dialogBekle(d);
  if (d)
    d->deleteLater();
  if (cevap == 2)
    co_return QStringLiteral("ayri");
  if (cevap == 3)
    co_return QStringLiteral("uzerine");
  co_return std::nullopt;
}

} // namespace

QCoro::Task<void> ResimDuzenleEkrani::kaydetVeDon() {
  // Does nothing while a save runs, while the editor closes, or while the picture is still
  // loading, which shows as no picture and no error.
  if (oturum_->kaydediliyor() || kapaniyor_ || (oturum_->resim().isNull() && !oturum_->acmaHatasi()))
    co_return;
  // The editor can be destroyed during either wait below, so no member is touched after one until
  // this pointer has been tested.
  QPointer<ResimDuzenleEkrani> ben(this);
  QString cevap = QStringLiteral("ayri");
  // With frozen paths the question is left out and the answer stays "ayri".
  if (!yollariDondur_) {
    auto soru = kayitSor(this);
    const std::optional<QString> c = co_await std::move(soru);
    if (!ben || !c)
      co_return;
    cevap = *c;
  }
  // Accepts the text still being edited, so that it is part of the saved picture. This comes after
  // the question, so cancelling there leaves the edit open.
  if (oturum_->metinKutulari().isEmpty() == false && metin_.duzenlenen)
    metinDuzenlemeOnay();
  auto kayit = oturum_->kaydet(cevap);
  ResimDuzenleOturumu::KayitSonucu s = co_await std::move(kayit);
  if (!ben || !s.tamam)
    co_return; // the session told the user why; the editor stays open
  kapat(ResimDuzenleEkraniSonucu{s.sonuclar, s.yollar});
}

QCoro::Task<std::optional<ResimDuzenleEkraniSonucu>> resimDuzenleAc(ResimDuzenleOturumu::Ayarlar ayarlar) {
  auto &it = ekranKancalari().it;
  if (!it) {
    birKezYaz(QStringLiteral("ResimDuzenleEkrani: gezgin yok → düzenleyici açılmadı"));
    co_return std::nullopt;
  }
  auto *ekran = new ResimDuzenleEkrani(std::move(ayarlar));
  // Fetched before the wait, because the screen no longer exists when the result is read.
  const auto sonuc = ekran->sonuc();
  // The wait is set up before the screen is shown, so a screen that closes during that call is not
  // missed.
  QCoro::Task<void> kapanis = yokOluncaBekle(ekran);
  it(ekran);
  co_await std::move(kapanis);
  co_return *sonuc;
}

} // namespace kavilo
