// The collage page's toolbar, tool panel, crop-shape list and the operations behind them.

#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"

#include "cekirdek/gorev.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/kolaj/kolaj_kagidi.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "turev/duzenleme/calisma_klasoru.h"
#include "turev/kolaj/kolaj_disa_aktarim.h"
#include "turev/kolaj/kolaj_semalari.h"
#include "veri/kolaj_filtreleri.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/filtre_seridi.h"
#include "widgets/kolaj/arka_plan_paneli.h"
#include "widgets/kolaj/kolaj_emoji_sayfasi.h"
#include "widgets/kolaj/kolaj_metin_sayfasi.h"
#include "widgets/tema_renkleri.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

// Page width in pixels from which the crop list shows names: 699 is narrow, 700 is wide.
constexpr int kGenisEsik = 700;
constexpr int kPanelSuresiMs = 180;

// A shape button of the crop list: the shape's icon, its name under it on a wide screen.
class SekilDugmesi final : public QToolButton {
public:
  SekilDugmesi(KolajSekil s, bool genis, QWidget *ust) : QToolButton(ust), sekil_(s), genis_(genis) {
    // The part after the first dot of the shape's text completes the key, so a text ending in
    // ".daire" gives "kolaj_sekil_daire". The same key serves as object name and translation key.
    const QString anahtar = QStringLiteral("kolaj_sekil_") + kolajSekilMetni(s).section(u'.', 1);
    setObjectName(anahtar);
    setToolTip(AppL10n::t(anahtar));
    setAccessibleName(AppL10n::t(anahtar));
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setFixedSize(genis ? 84 : 54, genis ? 62 : 44);
  }
  KolajSekil sekil() const { return sekil_; }
  void secili(bool s) {
    secili_ = s;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const QColor renk = secili_ ? t.renkler.primary : widgets::yuzeyUstuIkincil(t);
    p.save();
    // Centres the 34-pixel icon: the wide 84-pixel button puts it at x = 25, the narrow 54-pixel
    // one at x = 10. It ends at y = 38, just above the name at y = 40.
    p.translate((width() - 34) / 2.0, 4);
    sekilSimgesiCiz(p, QSizeF(34, 34), sekil_, renk, secili_);
    p.restore();
    if (genis_) {
      QFont f = font();
      f.setPixelSize(10);
      f.setWeight(QFont::Medium);
      p.setFont(f);
      p.setPen(renk);
      p.drawText(QRectF(0, 40, width(), height() - 40), Qt::AlignHCenter | Qt::AlignTop,
                 QFontMetrics(f).elidedText(toolTip(), Qt::ElideRight, width() - 4));
    }
  }

private:
  KolajSekil sekil_;
  bool genis_;
  bool secili_ = false;
};

// The theme's soft shadow of height 1 as a widget effect.
QGraphicsDropShadowEffect *yumusakGolge(QWidget *w) {
  // A widget effect holds a single shadow, so only the first of the theme's list is used. An empty
  // list gives null, which callers test before setting the effect.
  const QList<KutuGolgesi> l = SakinYuzey::neonGolge(widgets::tema(), 1);
  if (l.isEmpty())
    return nullptr;
  auto *e = new QGraphicsDropShadowEffect(w);
  e->setColor(l.front().renk);
  e->setOffset(l.front().kayma);
  e->setBlurRadius(l.front().bulaniklik);
  return e;
}

QString resimSuzgeci() {
  QStringList desen;
  for (const QByteArray &b : QImageReader::supportedImageFormats())
    desen << QStringLiteral("*.") + QString::fromLatin1(b);
  return AppL10n::t(QStringLiteral("kolaj_resim_dosyalari")) + QStringLiteral(" (") + desen.join(u' ') +
         QStringLiteral(")");
}

} // namespace

// ---- the toolbar ----

QToolButton *KolajDuzenleEkrani::aracDugmesiYap(const QString &anahtar, int simge, bool vurgulu) {
  // Makes a button and appends it to the current row, so `aracSira_` and `aracDuzen_` must already
  // exist. The key becomes the object name, by which `aracDugmesi()` finds the button again.
  auto *d = new QToolButton(aracSira_);
  d->setObjectName(anahtar);
  d->setText(AppL10n::t(anahtar));
  d->setAccessibleName(d->text());
  d->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  d->setIconSize(QSize(22, 22));
  temaliSimge(d, Simge(simge), 22, temaRengi(vurgulu ? &RenkSemasi::primary : &RenkSemasi::onSurface));
  d->setAutoRaise(true);
  d->setCursor(Qt::PointingHandCursor);
  QFont f = d->font();
  f.setPixelSize(11);
  d->setFont(f);
  d->setMinimumWidth(64);
  if (vurgulu) {
    temaliStil(d, [] {
      QColor a = widgets::tema().renkler.primary;
      a.setAlphaF(0.15);
      // HexArgb keeps the 15 % alpha; the default colour name has no alpha part and would give a
      // solid background.
      return QStringLiteral("QToolButton{background:%1;border-radius:10px;}").arg(a.name(QColor::HexArgb));
    });
  }
  aracDuzen_->addWidget(d);
  return d;
}

void KolajDuzenleEkrani::aracCubugunuKur() {
  // The scroll area is made once and kept; only the row of buttons inside it is replaced.
  if (!aracKaydirma_) {
    aracKaydirma_ = new QScrollArea(this);
    aracKaydirma_->setObjectName(QStringLiteral("kolaj_arac_cubugu"));
    aracKaydirma_->setFrameShape(QFrame::NoFrame);
    aracKaydirma_->setWidgetResizable(true);
    aracKaydirma_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aracKaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    aracKaydirma_->setFixedHeight(76);
    if (auto *golge = yumusakGolge(aracKaydirma_))
      aracKaydirma_->setGraphicsEffect(golge);
  }
  // The signature holds what the row depends on: selection, open panel and whether a text layer is
  // selected. The remaining fields belong to the tool panel's signature and get fixed values here.
  // Equal signatures mean the row is already right; a new condition for a button has to go into
  // the signature too, or the row would not follow it.
  const Imza imza{durum_.secimTuru, durum_.seciliIndeks, durum_.panel, durum_.seciliMetin(), {}, -1, -1, false};
  if (aracImzasi_ == imza)
    return;
  aracImzasi_ = imza;
  aracSira_ = new QWidget;
  aracSira_->setObjectName(QStringLiteral("kolaj_arac_sirasi"));
  aracSira_->setAutoFillBackground(true);
  aracDuzen_ = new QHBoxLayout(aracSira_);
  aracDuzen_->setContentsMargins(8, 4, 8, 4);
  aracDuzen_->setSpacing(2);
  // This stretch and the one at the end centre the buttons while the row is narrower than the
  // page.
  aracDuzen_->addStretch(1);
  const KolajSecimTuru tur = durum_.secimTuru;
  const bool foto = tur == KolajSecimTuru::hucre || tur == KolajSecimTuru::oge;
  const bool nesne = tur == KolajSecimTuru::oge || tur == KolajSecimTuru::katman;
  const auto bagla = [this](QToolButton *d, auto f) { connect(d, &QToolButton::clicked, this, f); };
  if (foto) {
    bagla(aracDugmesiYap(QStringLiteral("kolaj_resmi_degistir"), int(Simge::resimEkle), false),
          [this] { arkaPlandaBaslat(resmiDegistir(), QStringLiteral("KolajDuzenleEkrani")); });
    bagla(aracDugmesiYap(QStringLiteral("duzenle_resim_duzenle"), int(Simge::kaydiricilar), false),
          [this] { arkaPlandaBaslat(resmiDuzenle(), QStringLiteral("KolajDuzenleEkrani")); });
  }
  bagla(aracDugmesiYap(QStringLiteral("kolaj_filtre"), int(Simge::filtre), durum_.panel == KolajPanel::filtre),
        [this] { panelDugmesi(KolajPanel::filtre); });
  bagla(aracDugmesiYap(QStringLiteral("kolaj_efekt"), int(Simge::sihirDegnegi), durum_.panel == KolajPanel::efekt),
        [this] { panelDugmesi(KolajPanel::efekt); });
  bagla(aracDugmesiYap(QStringLiteral("kolaj_arka_plan"), int(Simge::boyaKovasi),
                       durum_.panel == KolajPanel::arkaPlan),
        [this] { panelDugmesi(KolajPanel::arkaPlan); });
  bagla(aracDugmesiYap(QStringLiteral("kolaj_emoji"), int(Simge::gulenYuz), false),
        [this] { arkaPlandaBaslat(emojiEkle(), QStringLiteral("KolajDuzenleEkrani")); });
  bagla(aracDugmesiYap(QStringLiteral("kolaj_metin"), int(Simge::metin), false),
        [this] { arkaPlandaBaslat(metinDuzenle(std::nullopt), QStringLiteral("KolajDuzenleEkrani")); });
  if (nesne) {
    auto *ayrac = new QFrame(aracSira_);
    ayrac->setObjectName(QStringLiteral("ayrac"));
    ayrac->setFixedSize(1, 34);
    temaliStil(ayrac,
               [] { return QStringLiteral("background:%1;").arg(widgets::yuzeyUstuIkincil(widgets::tema()).name()); });
    aracDuzen_->addWidget(ayrac);
    // These buttons act on the selection as it is when clicked, since the handlers capture only
    // `this`.
    bagla(aracDugmesiYap(QStringLiteral("kolaj_one_al"), int(Simge::oneGetir), false), [this] { sirala(+1); });
    bagla(aracDugmesiYap(QStringLiteral("kolaj_geri_al"), int(Simge::arkayaGonder), false), [this] { sirala(-1); });
    if (durum_.seciliMetin())
      bagla(aracDugmesiYap(QStringLiteral("kolaj_metin_duzenle"), int(Simge::kalem), false), [this] {
        arkaPlandaBaslat(metinDuzenle(durum_.seciliIndeks), QStringLiteral("KolajDuzenleEkrani"));
      });
    bagla(aracDugmesiYap(QStringLiteral("kolaj_sil"), int(Simge::sil), false), [this] { sil(); });
  }
  aracDuzen_->addStretch(1);
  // The scroll area takes ownership of the new row and deletes the one it held, along with its
  // buttons.
  aracKaydirma_->setWidget(aracSira_);
}

// Names the row's widgets in layout order. The stretches have no widget and drop out, but the
// separator is listed as "ayrac".
QStringList KolajDuzenleEkrani::aracDugmeAdlari() const {
  QStringList l;
  if (!aracDuzen_)
    return l;
  for (int i = 0; i < aracDuzen_->count(); ++i)
    if (QWidget *w = aracDuzen_->itemAt(i)->widget())
      l << w->objectName();
  return l;
}

QToolButton *KolajDuzenleEkrani::aracDugmesi(const QString &anahtar) const {
  return aracSira_ ? aracSira_->findChild<QToolButton *>(anahtar) : nullptr;
}

// A refused toggle leaves toolbar and panel as they are and shows the hint to select something
// first.
void KolajDuzenleEkrani::panelDugmesi(KolajPanel p) {
  if (!durum_.panelAcKapat(p)) {
    ipucu(AppL10n::t(QStringLiteral("kolaj_once_sec")));
    return;
  }
  secimDegisti();
}

// ---- the tool panel ----

void KolajDuzenleEkrani::paneliKur() {
  // Brings the panel in line with the selection, doing as little as it can: nothing when the
  // signature is unchanged, just moving the mark when only the chosen entry changed, and a full
  // rebuild otherwise.
  const FotoAyar *a = durum_.seciliAyar();
  const std::optional<int> foto = durum_.seciliFoto();
  // Whether the preview is loaded is part of the signature, so a strip built without its picture
  // is rebuilt once the picture is there.
  const Imza imza{durum_.secimTuru,
                  durum_.seciliIndeks,
                  durum_.panel,
                  false,
                  foto,
                  a ? a->filtre : -1,
                  a ? a->efekt : -1,
                  foto && gorseller_.contains(*foto)};
  if (panelImzasi_ == imza)
    return;
  // The strip can stay when nothing its previews show has changed. Filter previews are drawn with
  // the current effect, so in the filter panel a different effect forces a rebuild while a
  // different filter does not; in the effect panel it is the reverse.
  const bool ayniSerit = panelImzasi_ && seridi_ && panelImzasi_->panel == imza.panel &&
                         panelImzasi_->tur == imza.tur && panelImzasi_->indeks == imza.indeks &&
                         panelImzasi_->foto == imza.foto && panelImzasi_->gorsel == imza.gorsel &&
                         (imza.panel == KolajPanel::filtre ? panelImzasi_->efekt == imza.efekt
                                                           : panelImzasi_->filtre == imza.filtre);
  // The background panel does not depend on the selection, so selecting something else leaves it
  // and its state alone.
  const bool ayniArkaPlan = panelImzasi_ && panelImzasi_->panel == KolajPanel::arkaPlan &&
                            imza.panel == KolajPanel::arkaPlan && panelIcerik_;
  panelImzasi_ = imza;
  if (ayniSerit && a) {
    // Only the chosen entry moved: the previews stay.
    seridi_->seciliAyarla(imza.panel == KolajPanel::filtre ? a->filtre : a->efekt);
    return;
  }
  if (ayniArkaPlan)
    return;
  // The strip is a child of this widget and goes with it, which is why both pointers are cleared
  // before anything new is built.
  delete panelIcerik_;
  panelIcerik_ = nullptr;
  seridi_ = nullptr;
  // The cast is unchecked: `panelKabi_` has to be given a QVBoxLayout before the first call.
  auto *duzen = static_cast<QVBoxLayout *>(panelKabi_->layout());
  switch (durum_.panel) {
  case KolajPanel::yok:
    break;
  case KolajPanel::arkaPlan: {
    auto *p = new ArkaPlanPaneli(belge_.arkaPlan, panelKabi_);
    // A background change is written straight into the document and repainted. The signature does
    // not contain it, so no panel refresh is needed.
    connect(p, &ArkaPlanPaneli::degisti, this, [this](const KolajArkaPlan &yeni) {
      belge_.arkaPlan = yeni;
      kagit_->update();
    });
    panelIcerik_ = p;
    break;
  }
  case KolajPanel::filtre:
  case KolajPanel::efekt: {
    auto *kap = new QWidget(panelKabi_);
    kap->setObjectName(QStringLiteral("kolaj_serit_kabi"));
    kap->setMinimumHeight(104);
    // Without a selected photo's settings the container stays empty and `seridi_` stays null.
    if (a) {
      auto *v = new QVBoxLayout(kap);
      v->setContentsMargins(0, 0, 0, 0);
      seridi_ = new FiltreSeridi(kap);
      const bool filtreler = durum_.panel == KolajPanel::filtre;
      QStringList adlar;
      if (filtreler)
        for (const KolajFiltre &f : kKolajFiltreleri())
          adlar << f.ad;
      else
        for (const KolajEfekt &e : kKolajEfektleri())
          adlar << AppL10n::t(QStringLiteral("kolaj_efekt_") + e.ad);
      // The previews work on a copy taken now, so they do not depend on the selected settings
      // still existing when the strip asks for one.
      const FotoAyar temel = a->kopya();
      seridi_->ayarla(
          foto ? gorseller_.value(*foto) : QImage(), adlar,
          [temel, filtreler](int i) -> std::optional<GorselBoya> {
            // Each entry changes just its own setting and keeps the rest. In the filter panel
            // entry 3 is drawn as filter 3 with the photo's present effect.
            FotoAyar f = temel.kopya();
            (filtreler ? f.filtre : f.efekt) = i;
            return f.boya(140);
          },
          filtreler ? a->filtre : a->efekt);
      connect(seridi_, &FiltreSeridi::secildi, this, [this, filtreler](int i) {
        // The settings are looked up again at click time rather than captured, as the pointer from
        // the build may no longer be valid. After the write, `secimDegisti()` finds only the
        // chosen entry changed, so `paneliKur()` moves the mark and does not delete the strip that
        // is sending this signal.
        if (FotoAyar *s = durum_.seciliAyar()) {
          (filtreler ? s->filtre : s->efekt) = i;
          kagit_->update();
          secimDegisti();
        }
      });
      v->addWidget(seridi_);
    }
    panelIcerik_ = kap;
    break;
  }
  }
  if (panelIcerik_)
    duzen->addWidget(panelIcerik_);
  panelYuksekliginiAyarla();
}

void KolajDuzenleEkrani::panelYuksekliginiAyarla() {
  const int hedef = panelIcerik_ ? panelIcerik_->sizeHint().height() : 0;
  auto *a = new QPropertyAnimation(panelKabi_, "maximumHeight", panelKabi_);
  a->setDuration(kPanelSuresiMs);
  a->setEasingCurve(QEasingCurve::OutCubic);
  // An unset maximum height is Qt's huge default. Starting from the smaller of the two values
  // makes the movement begin at the visible height instead of spending the time on sizes that
  // change nothing.
  a->setStartValue(std::min(panelKabi_->height(), panelKabi_->maximumHeight()));
  a->setEndValue(hedef);
  // The animation deletes itself when it stops, and as a child of `panelKabi_` it cannot outlive
  // the widget it changes.
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

// Call after a change of selection, open panel, filter or effect. The two builders compare
// signatures first, so calling it without a real change costs little.
void KolajDuzenleEkrani::secimDegisti() {
  aracCubugunuKur();
  paneliKur();
  kirpmaIsaretle();
}

// ---- the crop-shape list ----

void KolajDuzenleEkrani::kirpmaListesiniKur() {
  // Button sizes and names are fixed when the list is built, so crossing the width limit needs a
  // new list. The test on `kirpma_` lets the first build through, whatever `kirpmaGenis_` holds by
  // then.
  const bool genis = width() >= kGenisEsik;
  if (kirpmaGenis_ == genis && kirpma_)
    return;
  kirpmaGenis_ = genis;
  // Deleting the widget also takes it out of the page's layout, and the new one goes in at the
  // left again.
  delete kirpma_;
  kirpma_ = new QWidget(this);
  kirpma_->setObjectName(QStringLiteral("kolaj_kirpma_listesi"));
  kirpma_->setFixedWidth(genis ? 92 : 62);
  kirpma_->setAttribute(Qt::WA_StyledBackground);
  temaliStil(kirpma_, [] {
    return QStringLiteral("#kolaj_kirpma_listesi{background:%1;border-radius:16px;}")
        .arg(widgets::tema().renkler.surface.name());
  });
  if (auto *golge = yumusakGolge(kirpma_))
    kirpma_->setGraphicsEffect(golge);
  auto *v = new QVBoxLayout(kirpma_);
  v->setContentsMargins(4, 8, 4, 8);
  v->setSpacing(2);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("kolaj_kirp")), kirpma_);
  baslik->setAlignment(Qt::AlignCenter);
  QFont f = baslik->font();
  f.setPixelSize(11);
  f.setBold(true);
  baslik->setFont(f);
  v->addWidget(baslik);
  auto *liste = new QWidget;
  auto *lv = new QVBoxLayout(liste);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(2);
  for (KolajSekil s : {KolajSekil::dikdortgen, KolajSekil::daire, KolajSekil::kalp, KolajSekil::elips,
                       KolajSekil::karo, KolajSekil::kare, KolajSekil::yuvarlak}) {
    auto *d = new SekilDugmesi(s, genis, liste);
    connect(d, &QToolButton::clicked, this, [this, s] { sekilSec(s); });
    lv->addWidget(d, 0, Qt::AlignHCenter);
  }
  lv->addStretch(1);
  auto *kaydir = new QScrollArea(kirpma_);
  kaydir->setFrameShape(QFrame::NoFrame);
  kaydir->setWidgetResizable(true);
  kaydir->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydir->setWidget(liste);
  kaydir->viewport()->setAutoFillBackground(false);
  liste->setAutoFillBackground(false);
  v->addWidget(kaydir, 1);
  anaSira_->insertSpacing(0, 0);
  anaSira_->insertWidget(0, kirpma_);
  anaSira_->setContentsMargins(8, 0, 0, 0);
  // New buttons start unmarked, so the selected item's shape has to be marked again.
  kirpmaIsaretle();
}

// Marks the button of the selected item's shape. With no item selected, or an index outside the
// list, every mark is cleared.
void KolajDuzenleEkrani::kirpmaIsaretle() {
  if (!kirpma_)
    return;
  const bool oge = durum_.secimTuru == KolajSecimTuru::oge && durum_.seciliIndeks >= 0 &&
                   size_t(durum_.seciliIndeks) < belge_.ogeler.size();
  const auto dugmeler = kirpma_->findChildren<SekilDugmesi *>();
  // The `oge` test comes first and short-circuits, so the index is used only when it is in range.
  for (SekilDugmesi *d : dugmeler)
    d->secili(oge && belge_.ogeler[size_t(durum_.seciliIndeks)].sekil == d->sekil());
}

void KolajDuzenleEkrani::sekilSec(KolajSekil s) {
  // Shapes apply to free items only; a cell, a layer or an index out of range leads to the hint.
  // The negative test must precede the cast to `size_t`, which would turn -1 into a huge number.
  if (durum_.secimTuru != KolajSecimTuru::oge || durum_.seciliIndeks < 0 ||
      size_t(durum_.seciliIndeks) >= belge_.ogeler.size()) {
    ipucu(AppL10n::t(QStringLiteral("kolaj_once_sec")));
    return;
  }
  belge_.ogeler[size_t(durum_.seciliIndeks)].sekil = s;
  kagit_->update();
  kirpmaIsaretle();
}

void KolajDuzenleEkrani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // Runs on every resize but is cheap, since the list is rebuilt only when the width crosses the
  // limit.
  if (belge_.serbest())
    kirpmaListesiniKur();
}

// ---- operations ----

void KolajDuzenleEkrani::ipucu(const QString &metin) { KisaBildirim::goster(this, metin, 2000); }

// Puts a decoded picture into a cell or a free item. Returns false and changes nothing when the
// picture is null or the target is no longer there, so callers may pass an index taken before a
// wait.
bool KolajDuzenleEkrani::resimYerlestir(KolajSecimTuru tur, int indeks, const QString &yol, QImage gorsel) {
  if (gorsel.isNull() || gorsel.height() <= 0)
    return false;
  const bool hucre = tur == KolajSecimTuru::hucre && indeks >= 0 && size_t(indeks) < belge_.sira.size();
  const bool oge = tur == KolajSecimTuru::oge && indeks >= 0 && size_t(indeks) < belge_.ogeler.size();
  if (!hucre && !oge)
    return false;
  // The picture is appended as a new photo, never written over an old entry, so other places using
  // the old photo keep it. With 5 files present the new index is 5.
  belge_.dosyalar.append(yol);
  const int p = int(belge_.dosyalar.size()) - 1;
  // Must be computed before the picture is moved into `gorseller_`. A 1600×1200 picture gives
  // about 1.333; the zero-height test above protects this division.
  belge_.oranlar[p] = double(gorsel.width()) / gorsel.height();
  gorseller_.insert(p, std::move(gorsel));
  if (hucre) {
    belge_.sira[size_t(indeks)] = p;
    if (size_t(indeks) < belge_.hucreAyarlari.size()) {
      // Shift, scale and angle were set for the previous picture and start afresh; the cell's
      // filter and effect stay.
      FotoAyar &a = belge_.hucreAyarlari[size_t(indeks)];
      a.kaydirma = {};
      a.olcek = 1;
      a.aci = 0;
    }
  } else {
    // A free item changes only its photo and keeps its other properties, such as its crop shape.
    belge_.ogeler[size_t(indeks)].foto = p;
  }
  belgeDegisti();
  return true;
}

// Replaces a photo in place under the same index, so every cell and item that refers to it shows
// the new version. Contrast `resimYerlestir()`, which adds a photo and changes one target.
void KolajDuzenleEkrani::resimGuncelle(int foto, const QString &yol, QImage gorsel) {
  if (foto < 0 || foto >= belge_.dosyalar.size() || gorsel.isNull() || gorsel.height() <= 0)
    return;
  belge_.dosyalar[foto] = yol;
  belge_.oranlar[foto] = double(gorsel.width()) / gorsel.height();
  // The old preview goes once the next frame has been drawn.
  QImage eski = gorseller_.value(foto);
  gorseller_.insert(foto, std::move(gorsel));
  belgeDegisti();
  QTimer::singleShot(0, this, [eski = std::move(eski)]() mutable { eski = QImage(); });
}

QCoro::Task<void> KolajDuzenleEkrani::resmiDegistir() {
  // The target is noted before the dialog opens, because the selection may change while the
  // coroutine waits.
  const KolajSecimTuru tur = durum_.secimTuru;
  const int indeks = durum_.seciliIndeks;
  if (tur != KolajSecimTuru::hucre && tur != KolajSecimTuru::oge)
    co_return;
  QPointer<KolajDuzenleEkrani> ben(this);
  auto *d = new QFileDialog(this, AppL10n::t(QStringLiteral("kolaj_resmi_degistir")),
                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), resimSuzgeci());
  d->setObjectName(QStringLiteral("kolaj_resim_secici"));
  d->setOption(QFileDialog::DontUseNativeDialog);
  d->setFileMode(QFileDialog::ExistingFile);
  d->setAcceptMode(QFileDialog::AcceptOpen);
  d->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog deletes itself on closing, so it is read after the wait only if this pointer is
  // still set.
  QPointer<QFileDialog> dp(d);
  const int cevap = co_await dialogBekle(d);
  const QStringList secilen = dp && cevap == QDialog::Accepted ? dp->selectedFiles() : QStringList();
  if (!ben || secilen.isEmpty())
    co_return;
  const QString yol = secilen.front();
  // Decoding runs on a worker thread to keep the page responsive; the path is captured by value,
  // so the worker does not touch the page.
  QFuture<QImage> is = QtConcurrent::run([yol] { return kolajCoz(yol, kKolajOnizlemeGenisligi); });
  QImage g = co_await is;
  // The page may have been closed during either wait, so `ben` is tested after each one before any
  // member is used.
  if (!ben)
    co_return; // the image goes with this frame
  if (g.isNull()) {
    ben->ipucu(AppL10n::t(QStringLiteral("kolaj_resim_acilamadi")));
    co_return;
  }
  ben->resimYerlestir(tur, indeks, yol, std::move(g));
}

QCoro::Task<void> KolajDuzenleEkrani::resmiDuzenle() {
  const std::optional<int> p = durum_.seciliFoto();
  if (!p || *p < 0 || *p >= belge_.dosyalar.size())
    co_return;
  const int foto = *p;
  const QString eski = belge_.dosyalar[foto];
  QPointer<KolajDuzenleEkrani> ben(this);
  ResimDuzenleOturumu::Ayarlar ayarlar;
  ayarlar.resimYolu = eski;
  ayarlar.yollariDondur = true;
  auto acilis = resimDuzenleAc(std::move(ayarlar));
  const std::optional<ResimDuzenleEkraniSonucu> s = co_await std::move(acilis);
  // A closed page, a cancelled edit, or a result with the same path as before leaves nothing to
  // replace.
  if (!ben || !s || s->yollar.isEmpty() || s->yollar.front() == eski)
    co_return;
  const QString yol = s->yollar.front();
  // The result lives in the editor's work folder: hold it while this page is open, or a
  // later opening of the editor would clean it away and the export would fall back to the
  // preview.
  const QString klasor = QFileInfo(yol).absolutePath();
  const std::optional<QString> kok = calisma_klasoru::kok();
  // Only a folder directly under the work root is held: with root /w, the result /w/a/x.png has
  // folder /w/a, whose parent is /w. The list prevents holding the same folder twice.
  if (kok && QFileInfo(klasor).absolutePath() == QFileInfo(*kok).absoluteFilePath() &&
      !ben->tutulanlar_.contains(klasor)) {
    calisma_klasoru::tut(klasor);
    ben->tutulanlar_ << klasor;
  }
  QFuture<QImage> is = QtConcurrent::run([yol] { return kolajCoz(yol, kKolajOnizlemeGenisligi); });
  QImage g = co_await is;
  if (!ben)
    co_return;
  // On failure the document keeps the earlier file and preview; a folder held above stays in the
  // list.
  if (g.isNull()) {
    ben->ipucu(AppL10n::t(QStringLiteral("kolaj_resim_acilamadi")));
    co_return;
  }
  ben->resimGuncelle(foto, yol, std::move(g));
}

// The toolbar passes +1 for bring forward and -1 for send back.
void KolajDuzenleEkrani::sirala(int adim) {
  durum_.sirala(adim);
  belgeDegisti();
}

void KolajDuzenleEkrani::sil() {
  durum_.sil();
  belgeDegisti();
}

QCoro::Task<void> KolajDuzenleEkrani::emojiEkle() {
  QPointer<KolajDuzenleEkrani> ben(this);
  auto secim = emojiSec(this);
  const std::optional<QString> e = co_await std::move(secim);
  if (!ben || !e || e->isEmpty())
    co_return;
  // The layer is built only after a choice was made, so cancelling leaves the document untouched.
  YaziKatmani k;
  k.metin = *e;
  k.emoji = true;
  k.konum = {0.5, 0.5};
  k.olcek = 0.12;
  belge_.katmanlar.push_back(k);
  // The new layer is last: with 3 layers before, it is index 3. It becomes the selection, so it
  // must be in the list before this call.
  durum_.sec(KolajSecimTuru::katman, int(belge_.katmanlar.size()) - 1);
  belgeDegisti();
}

// With an index this edits that layer; with nullopt it adds a new one. An empty text counts as a
// cancel in both cases and does not delete the layer.
QCoro::Task<void> KolajDuzenleEkrani::metinDuzenle(std::optional<int> indeks) {
  if (indeks && (*indeks < 0 || size_t(*indeks) >= belge_.katmanlar.size()))
    co_return;
  QPointer<KolajDuzenleEkrani> ben(this);
  std::optional<YaziKatmani> katman;
  // The editor gets a copy, because a reference into the vector could dangle if layers are added
  // or removed during the wait.
  if (indeks)
    katman = belge_.katmanlar[size_t(*indeks)];
  auto sayfa = metinDuzenleyici(this, katman);
  const std::optional<KolajMetinSonucu> s = co_await std::move(sayfa);
  if (!ben || !s || s->metin.isEmpty())
    co_return;
  if (indeks) {
    // The layer may have gone meanwhile (deleted from the toolbar): nothing to change.
    if (size_t(*indeks) >= belge_.katmanlar.size())
      co_return;
    YaziKatmani &k = belge_.katmanlar[size_t(*indeks)];
    // Only text, colour and font are taken over, so an edited layer keeps its position and scale.
    k.metin = s->metin;
    k.renk = s->renk;
    k.yaziTipi = s->yaziTipi;
    durum_.sec(KolajSecimTuru::katman, *indeks);
  } else {
    YaziKatmani k;
    k.metin = s->metin;
    k.emoji = false;
    k.konum = {0.5, 0.5};
    k.olcek = 0.07;
    k.renk = s->renk;
    k.yaziTipi = s->yaziTipi;
    belge_.katmanlar.push_back(k);
    durum_.sec(KolajSecimTuru::katman, int(belge_.katmanlar.size()) - 1);
  }
  belgeDegisti();
}

} // namespace kavilo
