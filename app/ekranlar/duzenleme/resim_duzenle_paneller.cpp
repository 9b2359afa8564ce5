// The photo editor's rows and panels: the drawing tools' colour row and thickness slider,
// the view panel (filters, effects, adjustments), the strip of the set's pictures and the
// toolbar (members of ResimDuzenleEkrani).

#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "veri/kolaj_filtreleri.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/filtre_seridi.h"
#include "widgets/tema_renkleri.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kavilo {

namespace {

// Opaque ARGB values, compared exactly with the session's colour, so a colour not in this list
// leaves every circle unmarked. The length ten is repeated in the loops and in the centring sum of
// CizimRenkSatiri; a colour added here must be counted there too.
const QRgb kCizimRenkleri[] = {0xFFF44336, 0xFFFF9800, 0xFFFFEB3B, 0xFF4CAF50, 0xFF00BCD4,
                               0xFF2196F3, 0xFF9C27B0, 0xFFE91E63, 0xFF000000, 0xFFFFFFFF};

// The ten colours as circles; the current one larger with a full rim.
class CizimRenkSatiri final : public QWidget {
public:
  CizimRenkSatiri(ResimDuzenleOturumu &o, QWidget *ust) : QWidget(ust), o_(o) {
    setObjectName(QStringLiteral("cizimRenkSatiri"));
    setFixedHeight(44);
    setCursor(Qt::PointingHandCursor);
  }
  static constexpr int kAdim = 38;
  // Centres the row of ten steps in the widget. At a width of 400 the spare 20 pixels are halved
  // and half a step is added, so circle 0 sits at x = 29 and circle 9 at 371. Below 380 the sum
  // turns negative and the outer circles run over the edges.
  QPointF merkez(int i) const {
    const double bas = (width() - kAdim * 10) / 2.0 + kAdim / 2.0;
    return {bas + i * kAdim, height() / 2.0};
  }

protected:
  // The current colour is read from the session on each paint; the row keeps no selection of its
  // own that could drift from it.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor kenar = widgets::tema().renkler.onSurface;
    for (int i = 0; i < 10; ++i) {
      const bool gecerli = kCizimRenkleri[i] == o_.cizimRengi();
      QColor k = kenar;
      if (!gecerli)
        k.setAlphaF(0.45);
      p.setPen(QPen(k, gecerli ? 2 : 1));
      p.setBrush(QColor::fromRgba(kCizimRenkleri[i]));
      // The large circle with its 2-pixel pen reaches 17 from the centre, still under half the
      // step of 38, so it never touches its neighbours.
      const double r = gecerli ? 16 : 12;
      p.drawEllipse(merkez(i), r, r);
    }
  }
  // The hit radius is 16 for small circles as well, which makes them easier to touch than they
  // look. Centres are 38 apart, more than twice 16, so at most one circle matches and the loop
  // needs no break. A release between circles changes nothing.
  void mouseReleaseEvent(QMouseEvent *e) override {
    for (int i = 0; i < 10; ++i)
      if (std::hypot(e->position().x() - merkez(i).x(), e->position().y() - merkez(i).y()) <= 16)
        o_.cizimRengiAyarla(kCizimRenkleri[i]);
  }

private:
  // Held by reference, so the session has to outlive the row.
  ResimDuzenleOturumu &o_;
};

// The order is tied to ayarAlani: entry i names the field that case i returns. Each key serves
// both as the translation key of the label and as the object name of the slider.
const char *const kAyarAnahtarlari[] = {"duzenle_parlaklik", "duzenle_kontrast", "duzenle_doygunluk",
                                        "duzenle_sicaklik"};

// Gives back a reference so the same mapping serves for reading and writing. An index outside 0 to
// 2 ends at sicaklik.
double &ayarAlani(RenkAyari &r, int i) {
  switch (i) {
  case 0:
    return r.parlaklik;
  case 1:
    return r.kontrast;
  case 2:
    return r.doygunluk;
  default:
    return r.sicaklik;
  }
}

// A slider value is a thousandth of the −1…1 range.
constexpr int kAyarOlcegi = 1000;

// Reads a small thumbnail for the strip. A file that cannot be read gives a null image, which
// resimSeridiniGuncelle draws as a plain tile.
QImage seritResmi(const QString &yol) {
  QImageReader r(yol);
  r.setAutoTransform(true);
  const QSize b = r.size();
  // Asking the reader for the small size avoids keeping a full-size picture for a tile: 4000×3000
  // becomes 140×105. The size is the stored one, before the orientation is applied. The floor of 1
  // matters for very flat pictures, such as 5000×10, whose height would round to 0.
  if (b.isValid() && b.width() > 140)
    r.setScaledSize(QSize(140, std::max(1, int(std::lround(double(b.height()) * 140 / b.width())))));
  return r.read();
}

} // namespace

QWidget *ResimDuzenleEkrani::cizimSatirlariKur() {
  cizimSatirlari_ = new QWidget(this);
  cizimSatirlari_->setObjectName(QStringLiteral("cizimSatirlari"));
  auto *v = new QVBoxLayout(cizimSatirlari_);
  v->setContentsMargins(8, 0, 8, 0);
  v->setSpacing(0);
  renkSatiri_ = new CizimRenkSatiri(*oturum_, cizimSatirlari_);
  v->addWidget(renkSatiri_);
  auto *satir = new QWidget(cizimSatirlari_);
  satir->setFixedHeight(44);
  auto *h = new QHBoxLayout(satir);
  h->setContentsMargins(8, 0, 8, 0);
  const QColor yazi = widgets::tema().renkler.onSurface;
  auto *ikon = new QLabel(satir);
  ikon->setPixmap(simgeIkonu(Simge::kalinlik, 18, yazi).pixmap(18, 18));
  kalinlik_ = new QSlider(Qt::Horizontal, satir);
  kalinlik_->setObjectName(QStringLiteral("cizimKalinligi"));
  kalinlik_->setRange(1, 20);
  kalinlik_->setSingleStep(1);
  kalinlik_->setPageStep(1);
  // Set before the connection below, so the starting position is not written to the session.
  kalinlik_->setValue(3);
  kalinlikEtiketi_ = new QLabel(QStringLiteral("3.0"), satir);
  QFont f = kalinlikEtiketi_->font();
  f.setPixelSize(12);
  kalinlikEtiketi_->setFont(f);
  kalinlikEtiketi_->setMinimumWidth(30);
  // A slider moved to the value the session already holds writes nothing back, which breaks the
  // circle when the slider is set from the session.
  connect(kalinlik_, &QSlider::valueChanged, this, [this](int d) {
    if (double(d) != oturum_->cizimKalinligi())
      oturum_->cizimKalinligiAyarla(d);
  });
  h->addWidget(ikon);
  h->addWidget(kalinlik_, 1);
  h->addWidget(kalinlikEtiketi_);
  v->addWidget(satir);
  return cizimSatirlari_;
}

// Builds two pages whose indexes gorunumPaneliniGuncelle relies on: page 0 is one strip shared by
// filters and effects, page 1 holds the four sliders. The row with the checkbox and the reset
// button lies below the pages and is common to both.
QWidget *ResimDuzenleEkrani::gorunumPaneliKur() {
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("gorunumPaneli"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  temaliStil(panel_, [] {
    return QStringLiteral("#gorunumPaneli{background:%1;}").arg(widgets::yuksekYuzey(widgets::tema()).name());
  });
  auto *v = new QVBoxLayout(panel_);
  v->setContentsMargins(8, 4, 8, 4);
  panelSayfalari_ = new QStackedWidget(panel_);
  filtreSeridi_ = new FiltreSeridi(panelSayfalari_);
  // The strip reports only an index; the open tab decides whether it means a filter (tab 1) or an
  // effect. The view is copied, changed in one field and handed back whole, so the other settings
  // survive.
  connect(filtreSeridi_, &FiltreSeridi::secildi, this, [this](int i) {
    GorunumDurumu g = oturum_->gorunum();
    if (gorunumSekmesi_ == 1)
      g.foto.filtre = i;
    else
      g.foto.efekt = i;
    oturum_->gorunumAyarla(g);
  });
  panelSayfalari_->addWidget(filtreSeridi_);
  auto *ayarlar = new QWidget(panelSayfalari_);
  auto *av = new QVBoxLayout(ayarlar);
  av->setContentsMargins(4, 0, 4, 0);
  for (int i = 0; i < 4; ++i) {
    auto *satir = new QHBoxLayout;
    auto *etiket = new QLabel(AppL10n::t(QString::fromLatin1(kAyarAnahtarlari[i])), ayarlar);
    etiket->setMinimumWidth(90);
    auto *k = new QSlider(Qt::Horizontal, ayarlar);
    k->setObjectName(QString::fromLatin1(kAyarAnahtarlari[i]));
    k->setRange(-kAyarOlcegi, kAyarOlcegi);
    auto *deger = new QLabel(QStringLiteral("0"), ayarlar);
    deger->setMinimumWidth(36);
    deger->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // While guncelleniyor_ is set, a move made by code is not taken for the user's. Otherwise the
    // position is scaled back to the stored range: −250 becomes −0.25. The label is not touched
    // here; gorunumPaneliniGuncelle writes it.
    connect(k, &QSlider::valueChanged, this, [this, i](int d) {
      if (guncelleniyor_)
        return;
      GorunumDurumu g = oturum_->gorunum();
      ayarAlani(g.renk, i) = double(d) / kAyarOlcegi;
      oturum_->gorunumAyarla(g);
    });
    satir->addWidget(etiket);
    satir->addWidget(k, 1);
    satir->addWidget(deger);
    av->addLayout(satir);
    // Appended in loop order, so the list index equals the setting index used by ayarAlani and by
    // the accessors below.
    ayarKaydiricilari_.append(k);
    ayarDegerleri_.append(deger);
  }
  panelSayfalari_->addWidget(ayarlar);
  v->addWidget(panelSayfalari_);
  auto *alt = new QHBoxLayout;
  tumune_ = new QCheckBox(AppL10n::t(QStringLiteral("duzenle_tumune_uygula")), panel_);
  tumune_->setObjectName(QStringLiteral("duzenleTumuneUygula"));
  // The same guard as for the sliders: setChecked during a refresh also emits toggled.
  connect(tumune_, &QCheckBox::toggled, this, [this](bool b) {
    if (!guncelleniyor_)
      oturum_->tumuneUygulaAyarla(b);
  });
  sifirla_ = new QPushButton(AppL10n::t(QStringLiteral("duzenle_sifirla")), panel_);
  sifirla_->setObjectName(QStringLiteral("duzenleSifirla"));
  sifirla_->setFlat(true);
  connect(sifirla_, &QPushButton::clicked, this, [this] { oturum_->gorunumSifirla(); });
  alt->addWidget(tumune_);
  alt->addStretch(1);
  alt->addWidget(sifirla_);
  v->addLayout(alt);
  return panel_;
}

// value() gives nullptr for an index out of range, or before the panel has been built, so callers
// must check.
QSlider *ResimDuzenleEkrani::ayarKaydirici(int i) const { return ayarKaydiricilari_.value(i); }
QLabel *ResimDuzenleEkrani::ayarDegeri(int i) const { return ayarDegerleri_.value(i); }

// Brings the panel in line with the session. setChecked and setValue fire the handlers from
// gorunumPaneliKur, and the flag that silences them, guncelleniyor_, is not set in here. With the
// flag down, a stored 0.1234 would come back from the slider as 0.123.
void ResimDuzenleEkrani::gorunumPaneliniGuncelle() {
  const GorunumDurumu &g = oturum_->gorunum();
  tumune_->setVisible(oturum_->kaynaklar().size() > 1);
  tumune_->setChecked(oturum_->tumuneUygula());
  sifirla_->setEnabled(!g.etkisiz());
  // The bottom row is refreshed even with no tab open; the costlier pages wait until a tab is open
  // and cropping is over.
  if (gorunumSekmesi_ == 0 || oturum_->kirpmaModu())
    return;
  if (gorunumSekmesi_ == 3) {
    panelSayfalari_->setCurrentIndex(1);
    // A copy, because ayarAlani wants a reference it could write through and the session's view is
    // const here.
    RenkAyari r = g.renk;
    for (int i = 0; i < 4; ++i) {
      const double d = ayarAlani(r, i);
      // For a stored 0.35 the slider goes to 350 and the label shows 35.
      const int konum = int(std::lround(d * kAyarOlcegi));
      if (ayarKaydiricilari_[i]->value() != konum)
        ayarKaydiricilari_[i]->setValue(konum);
      // halves away from zero; never "-0"
      const long yuzde = std::lround(d * 100);
      ayarDegerleri_[i]->setText(QString::number(yuzde == 0 ? 0 : yuzde));
    }
    return;
  }
  panelSayfalari_->setCurrentIndex(0);
  // The cache key changes when the picture is replaced or altered, so it tells cheaply whether the
  // tiles still belong to it. No picture counts as 0.
  const qint64 anahtar = oturum_->resim().isNull() ? 0 : oturum_->resim().cacheKey();
  // Tiles are set up anew only for another picture or another tab. In other cases just the marked
  // tile moves, which keeps a click on a filter from rebuilding the whole strip.
  if (anahtar != filtreSeridiAnahtari_ || filtreSeridiSekmesi_ != gorunumSekmesi_) {
    filtreSeridiAnahtari_ = anahtar;
    filtreSeridiSekmesi_ = gorunumSekmesi_;
    QStringList adlar;
    // Copied since the function given to the strip captures it and may be called after this method
    // has returned.
    const FotoAyar temel = g.foto;
    const bool filtreler = gorunumSekmesi_ == 1;
    if (filtreler) {
      for (const KolajFiltre &f : kKolajFiltreleri())
        adlar << f.ad;
    } else {
      // Effect names are translation keys with a prefix, while filter names above are shown as
      // they are.
      for (const KolajEfekt &e : kKolajEfektleri())
        adlar << AppL10n::t(QStringLiteral("kolaj_efekt_") + e.ad);
    }
    filtreSeridi_->ayarla(
        oturum_->resim(), adlar,
        [temel, filtreler](int i) -> std::optional<GorselBoya> {
          // Tile i shows the current photo settings with just this tab's field replaced, so a
          // filter tile still carries the chosen effect, and the other way round.
          FotoAyar f = temel.kopya();
          if (filtreler)
            f.filtre = i;
          else
            f.efekt = i;
          return f.boya(700);
        },
        filtreler ? g.foto.filtre : g.foto.efekt);
  } else {
    filtreSeridi_->seciliAyarla(gorunumSekmesi_ == 1 ? g.foto.filtre : g.foto.efekt);
  }
}

// Fills the strip in two steps: the buttons are rebuilt only when the number of pictures changes,
// then every icon is painted again, since the views and the active picture may have changed. With
// fewer than two pictures there is nothing to switch between.
void ResimDuzenleEkrani::resimSeridiniGuncelle() {
  const QStringList &isler = oturum_->isler();
  if (isler.size() < 2)
    return;
  // The static cast is unchecked: resimSeridi_ must really be a scroll area.
  auto *alan = static_cast<QScrollArea *>(resimSeridi_);
  if (seritKareleri_.size() != isler.size()) {
    auto *icerik = new QWidget;
    auto *h = new QHBoxLayout(icerik);
    h->setContentsMargins(8, 4, 8, 4);
    h->setSpacing(6);
    // The old pointers are dropped here because setWidget below deletes the previous content
    // together with its buttons.
    seritKareleri_.clear();
    for (qsizetype i = 0; i < isler.size(); ++i) {
      auto *b = new QToolButton(icerik);
      b->setObjectName(QStringLiteral("seritResmi_%1").arg(i));
      b->setAccessibleName(QFileInfo(isler[i]).fileName());
      b->setFixedSize(56, 60);
      b->setIconSize(QSize(52, 56));
      // The button remembers its position and not its path, so its number must match the order of
      // isler().
      connect(b, &QToolButton::clicked, this,
              [this, i] { arkaPlandaBaslat(resmeGec(int(i)), QStringLiteral("ResimDuzenleEkrani")); });
      h->addWidget(b);
      seritKareleri_.append(b);
    }
    h->addStretch(1);
    alan->setWidget(icerik);
  }
  const QColor birincil = widgets::tema().renkler.primary;
  for (qsizetype i = 0; i < isler.size(); ++i) {
    QToolButton *b = seritKareleri_[i];
    const QString &yol = isler[i];
    // Thumbnails are kept by path, so each file is decoded once and not on every refresh. A null
    // result is stored as well, so an unreadable file is not tried again each time.
    if (!seritOnizlemeleri_.contains(yol))
      seritOnizlemeleri_.insert(yol, seritResmi(yol));
    QImage kucuk = seritOnizlemeleri_.value(yol);
    QPixmap pm(52, 56);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath yolu;
    // The inset leaves room for the rim: its 2.5-pixel pen reaches 1.25 beyond the path, from 0.25
    // to 51.75 across and to 55.75 down, just inside the 52×56 pixmap.
    yolu.addRoundedRect(QRectF(1.5, 1.5, 49, 53), 8, 8);
    p.setClipPath(yolu);
    if (kucuk.isNull()) {
      p.fillRect(pm.rect(), widgets::enYuksekYuzey(widgets::tema()));
    } else {
      // the colour part of the view only; no blur
      std::optional<GorselBoya> boya = oturum_->gorunumler().value(int(i)).boya(100);
      // The result replaces only the local image. The cached thumbnail stays uncoloured and can
      // take another view next time.
      if (boya && boya->matris)
        kucuk = gorsel_boya::matrisUygula(kucuk.convertToFormat(QImage::Format_ARGB32), *boya->matris);
      OnizlemeBoyaci{kucuk, std::nullopt}.paint(p, QRectF(0, 0, 52, 56));
    }
    // With the clip still on, the outer half of the rim would be cut away.
    p.setClipping(false);
    if (i == oturum_->aktifIndex()) {
      p.setPen(QPen(birincil, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawPath(yolu);
    }
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    b->setIcon(QIcon(pm));
    b->setAutoRaise(true);
  }
}

// Builds two pages in one fixed-height bar: index 0 the scrolling tools, index 1 confirm and
// cancel for cropping. aracCubugunuGuncelle switches between them and gives the buttons their
// icons and colours; here they only get the number of their icon.
QWidget *ResimDuzenleEkrani::aracCubuguKur() {
  auto *kutu = new QWidget(this);
  kutu->setObjectName(QStringLiteral("duzenleAracKutusu"));
  auto *dis = new QVBoxLayout(kutu);
  dis->setContentsMargins(8, 6, 8, 8);
  araclar_ = new QStackedWidget(kutu);
  araclar_->setObjectName(QStringLiteral("duzenleAracCubugu"));
  araclar_->setAttribute(Qt::WA_StyledBackground);
  temaliStil(araclar_, [] {
    return QStringLiteral("#duzenleAracCubugu{background:%1;border-radius:16px;}")
        .arg(widgets::yuksekYuzey(widgets::tema()).name());
  });
  araclar_->setFixedHeight(56);
  auto *kaydirma = new QScrollArea(araclar_);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  kaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setStyleSheet(QStringLiteral("background:transparent;"));
  auto *icerik = new QWidget(kaydirma);
  auto *h = new QHBoxLayout(icerik);
  h->setContentsMargins(8, 4, 8, 4);
  h->setSpacing(4);
  h->addStretch(1);
  // Read only in the default case of the switch, for indexes 2 and 4 to 10. Entries 0, 1 and 3
  // just keep the positions in step, and 11 to 13 have cases of their own, so the shorter array is
  // never overrun.
  const AracTip tipler[] = {AracTip::tasima, AracTip::tasima, AracTip::tasima, AracTip::tasima,
                            AracTip::kirpma, AracTip::kalem,  AracTip::daire,  AracTip::kare,
                            AracTip::cizgi,  AracTip::ok,     AracTip::metin};
  int sira = 0;
  for (const auto &a : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
    // This array, the labels below and the case numbers of the switch share one index; a new tool
    // has to be placed in all of them.
    static const Simge simgeler[] = {Simge::geriAl,       Simge::ileriAl,     Simge::el,    Simge::dondur,
                                     Simge::kirp,         Simge::kalem,       Simge::daire, Simge::kare,
                                     Simge::cizgi,        Simge::okSag,       Simge::metin, Simge::filtre,
                                     Simge::sihirDegnegi, Simge::kaydiricilar};
    static const char *const etiketler[] = {"Geri Al", "İleri Al",     "Taşıma",      "Döndür",        "Kırp",
                                            "Kalem",   "Daire",        "Kare",        "Çizgi",         "Ok",
                                            "Metin",   "kolaj_filtre", "kolaj_efekt", "duzenle_ayarla"};
    // The last three labels are translation keys, the others are the shown text itself.
    const QString etiket = a >= 11 ? AppL10n::t(QString::fromLatin1(etiketler[a])) : QString::fromUtf8(etiketler[a]);
    auto *b = new QToolButton(icerik);
    // For the last three the object name is the key, so it stays the same in every language, while
    // the tooltip and the map key follow the translation.
    b->setObjectName(a >= 11 ? QString::fromLatin1(etiketler[a]) : etiket);
    b->setToolTip(etiket);
    b->setAccessibleName(etiket);
    b->setFixedSize(44, 44);
    b->setIconSize(QSize(22, 22));
    b->setProperty("simge", int(simgeler[a]));
    switch (a) {
    case 0:
      connect(b, &QToolButton::clicked, this, [this] { geriAl(); });
      break;
    case 1:
      connect(b, &QToolButton::clicked, this, [this] { ileriAl(); });
      break;
    case 3:
      connect(b, &QToolButton::clicked, this,
              [this] { arkaPlandaBaslat(rotasyon(), QStringLiteral("ResimDuzenleEkrani")); });
      break;
    case 11:
      connect(b, &QToolButton::clicked, this, [this] { gorunumSekmeAc(1); });
      break;
    case 12:
      connect(b, &QToolButton::clicked, this, [this] { gorunumSekmeAc(2); });
      break;
    case 13:
      connect(b, &QToolButton::clicked, this, [this] { gorunumSekmeAc(3); });
      break;
    default: {
      const AracTip t = tipler[a];
      connect(b, &QToolButton::clicked, this, [this, t] { aracDegistir(t); });
      break;
    }
    }
    // Position 0 is taken by the opening stretch, so the buttons land at 1 to 14. With the closing
    // stretch after them they sit centred while there is room.
    h->insertWidget(++sira, b);
    // Keyed by the shown label. aracCubugunuGuncelle looks the buttons up with the same texts and
    // uses the result without a null check, so a label changed here must change there.
    aracDugmeleri_.insert(etiket, b);
  }
  h->addStretch(1);
  kaydirma->setWidget(icerik);
  araclar_->addWidget(kaydirma);
  auto *kirp = new QWidget(araclar_);
  auto *kh = new QHBoxLayout(kirp);
  kh->setContentsMargins(8, 4, 8, 4);
  // Button 0 confirms and button 1 cancels; aracCubugunuGuncelle addresses them by these
  // positions.
  for (int i = 0; i < 2; ++i) {
    auto *b = new QToolButton(kirp);
    const QString etiket = i == 0 ? QStringLiteral("Kırp") : QStringLiteral("İptal");
    b->setObjectName(i == 0 ? QStringLiteral("kirpOnay") : QStringLiteral("kirpIptal"));
    b->setText(etiket);
    b->setToolTip(etiket);
    b->setAccessibleName(etiket);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFixedHeight(44);
    b->setIconSize(QSize(22, 22));
    b->setProperty("simge", int(i == 0 ? Simge::onay : Simge::kapat));
    if (i == 0)
      connect(b, &QToolButton::clicked, this,
              [this] { arkaPlandaBaslat(kirpmaUygula(), QStringLiteral("ResimDuzenleEkrani")); });
    else
      connect(b, &QToolButton::clicked, this, [this] {
        // Cancelling is done at once, so the refresh follows directly; confirming waits for a task
        // and refreshes when that ends.
        oturum_->kirpmaIptal();
        guncelle();
      });
    kh->addStretch(1);
    kh->addWidget(b);
    kirpmaDugmeleri_.append(b);
  }
  kh->addStretch(1);
  araclar_->addWidget(kirp);
  dis->addWidget(araclar_);
  return kutu;
}

// The tools are searched before the crop buttons. "Kırp" is the text of both a tool and the
// confirm button, so it yields the tool; "İptal" is found in the second search.
QToolButton *ResimDuzenleEkrani::aracDugmesi(const QString &etiket) const {
  if (QToolButton *b = aracDugmeleri_.value(etiket))
    return b;
  for (QToolButton *b : kirpmaDugmeleri_)
    if (b->text() == etiket)
      return b;
  return nullptr;
}

QList<QToolButton *> ResimDuzenleEkrani::gorunenAracDugmeleri() const {
  QList<QToolButton *> l;
  // The search covers the whole screen, including the picture strip, so a button counts only if it
  // is in one of the two toolbar collections and on the current page. isVisibleTo also answers
  // before the window is shown, and tools scrolled out of sight still count.
  for (QToolButton *b : findChildren<QToolButton *>())
    if (b->isVisibleTo(this) && (aracDugmeleri_.key(b).size() > 0 || kirpmaDugmeleri_.contains(b)) &&
        araclar_->currentWidget()->isAncestorOf(b))
      l.append(b);
  return l;
}

void ResimDuzenleEkrani::aracCubugunuGuncelle() {
  const bool kirpma = oturum_->kirpmaModu();
  araclar_->setCurrentIndex(kirpma ? 1 : 0);
  const AracTip a = oturum_->arac();
  // Icon and sheet follow the state given here and the theme asked anew on a switch.
  auto boya = [](QToolButton *b, bool etkin, bool aktif) {
    // Packs both flags into one number: 3 is enabled and active, 1 enabled, 0 disabled. An
    // unchanged number skips the restyling.
    const int durum = (etkin ? 1 : 0) | (aktif ? 2 : 0);
    // An unset property would also read as 0, so without isValid a button that starts out
    // disabled, such as undo with no history, would never get its icon.
    if (b->property("durum").isValid() && b->property("durum").toInt() == durum)
      return;
    b->setProperty("durum", durum);
    b->setEnabled(etkin);
    auto ikonRengi = [etkin, aktif] {
      QColor ikon = widgets::tema().renkler.onSurface;
      ikon.setAlphaF(0.85);
      if (aktif)
        ikon = widgets::tema().renkler.primary;
      // Tested last so that disabled wins over active.
      if (!etkin) {
        ikon = widgets::yuzeyUstuIkincil(widgets::tema());
        ikon.setAlphaF(0.35);
      }
      return ikon;
    };
    temaliSimge(b, Simge(b->property("simge").toInt()), 22, [ikonRengi](const QWidget &) { return ikonRengi(); });
    temaliStil(b, [ikonRengi, aktif] {
      QColor zemin = widgets::tema().renkler.primary;
      zemin.setAlphaF(aktif ? 0.18 : 0);
      // The alpha has to be written out with HexArgb; the plain colour name would drop it and fill
      // idle buttons with solid colour.
      return QStringLiteral("QToolButton{border:none;border-radius:10px;background:%1;color:%2;}")
          .arg(zemin.name(QColor::HexArgb), ikonRengi().name(QColor::HexArgb));
    });
  };
  // Tool buttons are hidden in crop mode and keep their last state until the first refresh after
  // it.
  if (kirpma) {
    boya(kirpmaDugmeleri_[0], true, true);
    boya(kirpmaDugmeleri_[1], true, false);
    return;
  }
  boya(aracDugmeleri_.value(QStringLiteral("Geri Al")), oturum_->geriAlinabilir(), false);
  boya(aracDugmeleri_.value(QStringLiteral("İleri Al")), oturum_->ileriAlinabilir(), false);
  boya(aracDugmeleri_.value(QStringLiteral("Taşıma")), true, a == AracTip::tasima);
  boya(aracDugmeleri_.value(QStringLiteral("Döndür")), true, false);
  boya(aracDugmeleri_.value(QStringLiteral("Kırp")), true, a == AracTip::kirpma);
  boya(aracDugmeleri_.value(QStringLiteral("Kalem")), true, a == AracTip::kalem);
  boya(aracDugmeleri_.value(QStringLiteral("Daire")), true, a == AracTip::daire);
  boya(aracDugmeleri_.value(QStringLiteral("Kare")), true, a == AracTip::kare);
  boya(aracDugmeleri_.value(QStringLiteral("Çizgi")), true, a == AracTip::cizgi);
  boya(aracDugmeleri_.value(QStringLiteral("Ok")), true, a == AracTip::ok);
  boya(aracDugmeleri_.value(QStringLiteral("Metin")), true, a == AracTip::metin);
  // The view tabs are marked by the open tab and not by the tool, so a tool and a tab can be lit
  // together.
  boya(aracDugmeleri_.value(AppL10n::t(QStringLiteral("kolaj_filtre"))), true, gorunumSekmesi_ == 1);
  boya(aracDugmeleri_.value(AppL10n::t(QStringLiteral("kolaj_efekt"))), true, gorunumSekmesi_ == 2);
  boya(aracDugmeleri_.value(AppL10n::t(QStringLiteral("duzenle_ayarla"))), true, gorunumSekmesi_ == 3);
}

// ---- the steps that wait ----

QCoro::Task<void> ResimDuzenleEkrani::rotasyon() {
  // The screen may be destroyed while the task is awaited. The guarded pointer lives in the
  // coroutine and is tested before any member is touched again.
  QPointer<ResimDuzenleEkrani> ben(this);
  // Cleared before the rotation starts, so the text selection is gone even if the rotation reports
  // failure.
  metin_.secili.reset();
  metin_.duzenlenen.reset();
  metin_.uzunBasilan.reset();
  metin_.duzenlemeOncesi.reset();
  auto d = oturum_->rotasyonUygula();
  const bool oldu = co_await std::move(d);
  if (ben && oldu)
    sigdirSonra(false);
}

QCoro::Task<void> ResimDuzenleEkrani::kirpmaUygula() {
  QPointer<ResimDuzenleEkrani> ben(this);
  auto k = oturum_->kirpmaOnaylaVeUygula();
  const bool oldu = co_await std::move(k);
  // Here the text state is cleared only after success; a crop that fails leaves the selection as
  // it was.
  if (!ben || !oldu)
    co_return;
  metin_.secili.reset();
  metin_.duzenlenen.reset();
  metin_.uzunBasilan.reset();
  sigdirSonra(false);
  guncelle();
}

QCoro::Task<void> ResimDuzenleEkrani::resmeGec(int i) {
  QPointer<ResimDuzenleEkrani> ben(this);
  // Focus and font picker are let go before the wait, whatever the outcome. The text state below
  // belongs to the old picture and is reset only once the switch has succeeded.
  odagiBirak();
  fontSeciciKapat();
  auto g = oturum_->resmeGec(i);
  const bool oldu = co_await std::move(g);
  if (!ben || !oldu)
    co_return;
  metin_.secili.reset();
  metin_.duzenlenen.reset();
  metin_.uzunBasilan.reset();
  metin_.duzenlemeOncesi.reset();
  metin_.yerlestirme = false;
  guncelle();
}

} // namespace kavilo
