// The video editor's bottom panel (the four mode buttons and their pages), the save
// sheet, the progress panel and the text dialog (members of MedyaVideoGifDuzenleEkrani).

#include "ekranlar/duzenleme/video_duzenle_ekrani.h"
#include "ekranlar/duzenleme/video_duzenle_katmani.h"

#include "cekirdek/gorev.h"
#include "turev/duzenleme/video_duzenle_isi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/duzenleme/aralik_kaydirici.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

// Shared by the mode buttons, colour chips, tools and save formats. The round buttons append a
// second QToolButton rule, which wins over the radius and padding here because it comes later.
const QString kSeciliCerceve = u"QToolButton{color:white;background:#3A3A3A;border:1px solid #555;border-radius:10px;"
                               "padding:6px 10px;}"
                               "QToolButton:checked{background:#1E3A5F;border:2px solid #64B5F6;}"
                               "QToolButton:disabled{color:#8C8C8C;background:#2E2E2E;}"_s;

// A checkable button flips its own mark on a click, so the marks have to be set again from the
// real choice: guncelle does it for the panel, the click handler for the save sheet. Without that
// a second click on the chosen button would leave it unmarked.
QToolButton *vdDugme(const QString &ad, const QString &metin, QWidget *ust) {
  auto *b = new QToolButton(ust);
  b->setObjectName(ad);
  b->setText(metin);
  b->setCheckable(true);
  b->setStyleSheet(kSeciliCerceve);
  return b;
}

// A tap anywhere outside the sheet's card dismisses it.
class VdKayitSayfasi final : public QWidget {
public:
  using QWidget::QWidget;
  // May be empty; an outside tap is then just swallowed.
  std::function<void()> disDokunus;

protected:
  void mousePressEvent(QMouseEvent *e) override {
    // A press that the card's plain widgets leave unhandled travels up to this parent too, so
    // childAt tells a press on the card from one on the dimmed area around it.
    if (!childAt(e->position().toPoint()) && disDokunus)
      disDokunus();
    e->accept();
  }
};

} // namespace

// Stacks the error line, the mode buttons and the scrolling pages from top to bottom. The members
// filled here are the ones guncelle writes to later.
QWidget *MedyaVideoGifDuzenleEkrani::altPanelKur() {
  altPanel_ = new QWidget(this);
  altPanel_->setObjectName(u"videoAltPanel"_s);
  altPanel_->setAttribute(Qt::WA_StyledBackground);
  altPanel_->setStyleSheet(u"#videoAltPanel{background:#212121;} QLabel{color:white;}"_s);
  auto *v = new QVBoxLayout(altPanel_);
  v->setContentsMargins(12, 8, 12, 12);
  v->setSpacing(8);
  hataYazisi_ = new QLabel(altPanel_);
  hataYazisi_->setObjectName(u"videoDuzenleHata"_s);
  hataYazisi_->setWordWrap(true);
  hataYazisi_->setStyleSheet(u"color:#EF9A9A;"_s);
  // Hidden until guncelle finds a text in hata_.
  hataYazisi_->hide();
  v->addWidget(hataYazisi_);
  auto *modlar = new QHBoxLayout;
  modlar->setSpacing(8);
  struct ModTanimi {
    Mod mod;
    const char *ad;
    QString etiket;
    Simge simge;
  };
  // The order has to match both the numeric values of Mod and the order in which the pages join
  // the stack below, because guncelle uses int(mod_) as the index into the buttons and into the
  // pages.
  const ModTanimi tanimlar[] = {{Mod::genel, "videoModGenel", u"Genel"_s, Simge::kaydiricilar},
                                {Mod::cizim, "videoModCizim", u"Çizim"_s, Simge::kalem},
                                {Mod::metin, "videoModMetin", u"Metin"_s, Simge::metin},
                                {Mod::sticker, "videoModSticker", u"Emoji"_s, Simge::arti}};
  for (const ModTanimi &t : tanimlar) {
    QToolButton *b = vdDugme(QString::fromLatin1(t.ad), t.etiket, altPanel_);
    b->setIcon(simgeIkonu(t.simge, 20, Qt::white));
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The mode is copied into the lambda, since t refers to a local table that is gone by the time
    // of a click.
    connect(b, &QToolButton::clicked, this, [this, m = t.mod] { modDegistir(m); });
    modlar->addWidget(b, 1);
    modDugmeleri_.append(b);
  }
  v->addLayout(modlar);
  sayfalar_ = new QStackedWidget(altPanel_);
  sayfalar_->addWidget(genelSayfasi());
  sayfalar_->addWidget(cizimSayfasi());
  sayfalar_->addWidget(metinSayfasi());
  sayfalar_->addWidget(stickerSayfasi());
  auto *kaydir = new QScrollArea(altPanel_);
  kaydir->setFrameShape(QFrame::NoFrame);
  kaydir->setWidgetResizable(true);
  kaydir->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydir->setStyleSheet(u"QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"_s);
  kaydir->setWidget(sayfalar_);
  // The fixed height keeps the panel from changing size with the page; a taller page scrolls.
  kaydir->setFixedHeight(150);
  v->addWidget(kaydir);
  return altPanel_;
}

// The trim slider reports to kirpmaAyarla, and guncelle writes baslangic_ and bitis_ back into it,
// so the slider is a view and the members hold the values. The colour chips carry their mode as a
// property that guncelle compares with renk_.
QWidget *MedyaVideoGifDuzenleEkrani::genelSayfasi() {
  auto *s = new QWidget;
  s->setObjectName(u"videoSayfaGenel"_s);
  auto *v = new QVBoxLayout(s);
  v->setContentsMargins(0, 0, 0, 0);
  kirpmaYazisi_ = new QLabel(s);
  kirpmaYazisi_->setObjectName(u"videoKirpmaYazisi"_s);
  v->addWidget(kirpmaYazisi_);
  kaydirici_ = new AralikKaydirici(s);
  kaydirici_->setObjectName(u"videoKirpma"_s);
  connect(kaydirici_, &AralikKaydirici::degisti, this, &MedyaVideoGifDuzenleEkrani::kirpmaAyarla);
  v->addWidget(kaydirici_);
  auto *cipler = new QHBoxLayout;
  const std::pair<MedyaRenkModu, QString> renkler[] = {{MedyaRenkModu::siyahbeyaz, u"Siyah Beyaz"_s},
                                                       {MedyaRenkModu::dusukRenk, u"Düşük Renk"_s},
                                                       {MedyaRenkModu::renkli, u"Orijinal"_s}};
  for (const auto &[r, ad] : renkler) {
    QToolButton *b = vdDugme(u"videoRenk_"_s + medyaRenkModuAdi(r), ad, s);
    connect(b, &QToolButton::clicked, this, [this, r] { renkSec(r); });
    b->setProperty("renkModu", int(r));
    cipler->addWidget(b);
    renkCipleri_.append(b);
  }
  cipler->addStretch(1);
  v->addLayout(cipler);
  v->addStretch(1);
  return s;
}

// Tools and colours are recognised by the properties arac and renk, not by position, so their
// order here is free to change. The undo button has no chosen state and stays out of
// aracDugmeleri_.
QWidget *MedyaVideoGifDuzenleEkrani::cizimSayfasi() {
  auto *s = new QWidget;
  s->setObjectName(u"videoSayfaCizim"_s);
  auto *v = new QVBoxLayout(s);
  v->setContentsMargins(0, 0, 0, 0);
  auto *araclar = new QHBoxLayout;
  const std::pair<NotCizimArac, Simge> tanimlar[] = {{NotCizimArac::kalem, Simge::kalem},
                                                     {NotCizimArac::ok, Simge::okSag},
                                                     {NotCizimArac::daire, Simge::daire},
                                                     {NotCizimArac::dikdortgen, Simge::kare}};
  for (const auto &[a, simge] : tanimlar) {
    QToolButton *b = vdDugme(u"videoArac_"_s + notCizimAracAdi(a), QString(), s);
    b->setIcon(simgeIkonu(simge, 20, Qt::white));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(44, 44);
    b->setStyleSheet(kSeciliCerceve + u"QToolButton{border-radius:22px;padding:0;}"_s);
    b->setProperty("arac", int(a));
    connect(b, &QToolButton::clicked, this, [this, a] { aracSec(a); });
    araclar->addWidget(b);
    aracDugmeleri_.append(b);
  }
  geriAlDugmesi_ = new QToolButton(s);
  geriAlDugmesi_->setObjectName(u"videoCizimGeriAl"_s);
  geriAlDugmesi_->setIcon(simgeIkonu(Simge::geriAl, 20, Qt::white));
  geriAlDugmesi_->setIconSize(QSize(20, 20));
  geriAlDugmesi_->setFixedSize(44, 44);
  geriAlDugmesi_->setToolTip(u"Geri al"_s);
  geriAlDugmesi_->setStyleSheet(kSeciliCerceve + u"QToolButton{border-radius:22px;padding:0;}"_s);
  connect(geriAlDugmesi_, &QToolButton::clicked, this, &MedyaVideoGifDuzenleEkrani::cizimGeriAl);
  araclar->addWidget(geriAlDugmesi_);
  araclar->addStretch(1);
  v->addLayout(araclar);
  auto *renkler = new QHBoxLayout;
  const std::pair<const char *, QRgb> noktalar[] = {
      {"kirmizi", qRgb(244, 67, 54)}, {"sari", qRgb(255, 235, 59)}, {"beyaz", qRgb(255, 255, 255)}, {"mavi", qRgb(33, 150, 243)}};
  for (const auto &[ad, c] : noktalar) {
    auto *b = new QToolButton(s);
    b->setObjectName(u"videoCizimRengi_"_s + QString::fromLatin1(ad));
    b->setFixedSize(28, 28);
    b->setCheckable(true);
    // QRgb is an unsigned int, so the colour is stored as uint and read back with toUInt in
    // guncelle. The alpha from qRgb is 255, and cizimRengi_ must carry the same value for the dot
    // to be marked.
    b->setProperty("renk", QVariant::fromValue(uint(c)));
    // The first placeholder takes the colour in hex, for example #f44336 for the red dot, and the
    // second the border colour of the mark.
    b->setStyleSheet(u"QToolButton{background:%1;border-radius:14px;border:none;}"
                     "QToolButton:checked{border:2px solid %2;}"_s.arg(QColor(c).name(), u"#64B5F6"_s));
    connect(b, &QToolButton::clicked, this, [this, c] { cizimRengiSec(c); });
    renkler->addWidget(b);
    renkNoktalari_.append(b);
  }
  renkler->addStretch(1);
  v->addLayout(renkler);
  v->addStretch(1);
  return s;
}

QWidget *MedyaVideoGifDuzenleEkrani::metinSayfasi() {
  auto *s = new QWidget;
  s->setObjectName(u"videoSayfaMetin"_s);
  auto *v = new QVBoxLayout(s);
  v->setContentsMargins(0, 0, 0, 0);
  auto *b = new QToolButton(s);
  b->setObjectName(u"videoMetinEkle"_s);
  b->setText(u"Metin kutusu ekle"_s);
  b->setIcon(simgeIkonu(Simge::arti, 18, Qt::white));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setStyleSheet(kSeciliCerceve);
  // yeniMetinKutu is a coroutine that waits for its dialog, so it is started in the background and
  // the click handler returns at once.
  connect(b, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(yeniMetinKutu(), u"VideoDuzenleEkrani"_s); });
  v->addWidget(b, 0, Qt::AlignLeft);
  v->addStretch(1);
  return s;
}

QWidget *MedyaVideoGifDuzenleEkrani::stickerSayfasi() {
  auto *s = new QWidget;
  s->setObjectName(u"videoSayfaSticker"_s);
  auto *g = new QGridLayout(s);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(4);
  const QStringList &l = emojiler();
  for (int i = 0; i < l.size(); ++i) {
    auto *b = new QToolButton(s);
    b->setObjectName(u"videoEmoji_%1"_s.arg(i));
    b->setText(l[i]);
    b->setFixedSize(44, 44);
    QFont f = b->font();
    f.setPixelSize(26);
    b->setFont(f);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [this, e = l[i]] { emojiEkle(e); });
    // Eight to a row: index 10 lands in row 1, column 2.
    g->addWidget(b, i / 8, i % 8);
  }
  return s;
}

// Makes a dimmed cover with a card in its middle. guncelle shows it, sizes it to the screen and
// raises it during a save, so it lies over the controls beneath; the cancel button stays within
// reach on the card.
QWidget *MedyaVideoGifDuzenleEkrani::ilerlemePaneliKur() {
  auto *p = new QWidget(this);
  p->setObjectName(u"videoKayitIlerleme"_s);
  p->setAttribute(Qt::WA_StyledBackground);
  p->setStyleSheet(u"#videoKayitIlerleme{background:rgba(0,0,0,170);} QLabel{color:white;}"
                   "#videoKayitKarti{background:#2B2B2B;border-radius:14px;}"_s);
  auto *dis = new QVBoxLayout(p);
  auto *kart = new QWidget(p);
  kart->setObjectName(u"videoKayitKarti"_s);
  kart->setAttribute(Qt::WA_StyledBackground);
  kart->setFixedWidth(320);
  auto *v = new QVBoxLayout(kart);
  v->setContentsMargins(20, 18, 20, 16);
  v->addWidget(new QLabel(u"Video kaydediliyor…"_s, kart));
  ilerlemeCubugu_ = new QProgressBar(kart);
  ilerlemeCubugu_->setObjectName(u"videoKayitCubugu"_s);
  ilerlemeCubugu_->setRange(0, 100);
  v->addWidget(ilerlemeCubugu_);
  auto *iptal = new QPushButton(u"İptal"_s, kart);
  iptal->setObjectName(u"videoKayitIslemIptal"_s);
  connect(iptal, &QPushButton::clicked, this, &MedyaVideoGifDuzenleEkrani::kayitIptal);
  v->addWidget(iptal, 0, Qt::AlignRight);
  dis->addWidget(kart, 0, Qt::AlignCenter);
  return p;
}

// Writes the state members into the widgets, which are not read back here. Null checks guard the
// single widgets and empty lists are skipped, so it can run before the panels are built. It ends
// by marking the overlay stale and emitting degisti, so code that changes several members can set
// them all first and call this once.
void MedyaVideoGifDuzenleEkrani::guncelle() {
  if (kaydet_)
    kaydet_->setEnabled(!kaydediliyor_);
  if (govde_)
    govde_->setCurrentIndex(hazir_ ? 1 : 0);
  for (int i = 0; i < modDugmeleri_.size(); ++i)
    modDugmeleri_[i]->setChecked(i == int(mod_));
  if (sayfalar_)
    sayfalar_->setCurrentIndex(int(mod_));
  if (kaydirici_) {
    const bool goster = trimGoster();
    kirpmaYazisi_->setVisible(goster);
    kaydirici_->setVisible(goster);
    kirpmaYazisi_->setText(u"Kırp: "_s + sureMetni(baslangic_) + u" – "_s + sureMetni(bitis_));
    // The first value is at least 1 even while the length is 0. The second is 1000, or the whole
    // length when that is shorter: a length of 600 gives the call (600, 600).
    kaydirici_->araligiAyarla(std::max<qint64>(1, sure_), std::min<qint64>(1000, sure_));
    kaydirici_->degerleriAyarla(baslangic_, std::max<qint64>(1, bitis_));
  }
  for (QToolButton *b : std::as_const(renkCipleri_))
    b->setChecked(b->property("renkModu").toInt() == int(renk_));
  for (QToolButton *b : std::as_const(aracDugmeleri_))
    b->setChecked(b->property("arac").toInt() == int(arac_));
  for (QToolButton *b : std::as_const(renkNoktalari_))
    b->setChecked(QRgb(b->property("renk").toUInt()) == cizimRengi_);
  if (geriAlDugmesi_)
    geriAlDugmesi_->setEnabled(!cizgiler_.isEmpty());
  if (ilerlemePaneli_) {
    ilerlemePaneli_->setVisible(kaydediliyor_);
    if (kaydediliyor_) {
      // The geometry is taken from the screen at each call, since the screen may have been
      // resized, and raise puts the panel above siblings added after it.
      ilerlemePaneli_->setGeometry(rect());
      ilerlemePaneli_->raise();
    }
    // ilerleme_ is a fraction of one, so 0.437 shows as 44.
    ilerlemeCubugu_->setValue(int(std::lround(ilerleme_ * 100)));
  }
  if (hataYazisi_) {
    hataYazisi_->setText(hata_);
    hataYazisi_->setVisible(!hata_.isEmpty());
  }
  // The overlay caches its picture, so changed strokes or boxes stay unseen until it is marked
  // stale.
  if (katman_)
    katman_->yenile();
  emit degisti();
}

// Lets one sheet exist at a time: kayitSayfasi_ is set while the sheet is open and kapatSayfa
// clears it again. The sheet just collects the format; the save starts in the handler of the
// Kaydet button.
void MedyaVideoGifDuzenleEkrani::kayitSayfasiAc() {
  if (kaydediliyor_ || kayitSayfasi_ || kapaniyor_)
    return;
  auto *sayfa = new VdKayitSayfasi(this);
  sayfa->setObjectName(u"videoKayitSayfasi"_s);
  sayfa->setAttribute(Qt::WA_StyledBackground);
  sayfa->setStyleSheet(u"#videoKayitSayfasi{background:rgba(0,0,0,120);}"
                       "#videoKayitKart{background:#2B2B2B;border-top-left-radius:18px;border-top-right-radius:18px;}"
                       "QLabel{color:white;}"_s);
  auto *dis = new QVBoxLayout(sayfa);
  dis->setContentsMargins(0, 0, 0, 0);
  dis->addStretch(1);
  auto *kart = new QWidget(sayfa);
  kart->setObjectName(u"videoKayitKart"_s);
  kart->setAttribute(Qt::WA_StyledBackground);
  auto *v = new QVBoxLayout(kart);
  v->setContentsMargins(20, 10, 20, 20);
  v->setSpacing(10);
  auto *tutamak = new QWidget(kart);
  tutamak->setFixedSize(40, 4);
  tutamak->setAttribute(Qt::WA_StyledBackground);
  tutamak->setStyleSheet(u"background:#757575;border-radius:2px;"_s);
  v->addWidget(tutamak, 0, Qt::AlignHCenter);
  auto *baslik = new QLabel(u"Düzenlemeyi kaydet?"_s, kart);
  baslik->setStyleSheet(u"font-size:17px;font-weight:600;"_s);
  v->addWidget(baslik);
  auto *aciklama = new QLabel(u"Video kırpılır ve seçilen profile göre arka planda sıkıştırılır."_s, kart);
  aciklama->setWordWrap(true);
  v->addWidget(aciklama);
  auto *bicimler = new QHBoxLayout;
  // Shared with the click handlers, which run after this function has returned. GIF is preselected
  // in gifMod, otherwise SD.
  auto secim = std::make_shared<VideoBicim>(gifMod() ? VideoBicim::gif : VideoBicim::sd);
  QList<QToolButton *> bicimDugmeleri;
  const std::pair<VideoBicim, QString> tanimlar[] = {
      {VideoBicim::normal, u"Normal çözünürlük"_s}, {VideoBicim::sd, u"SD (480p)"_s}, {VideoBicim::gif, u"GIF"_s}};
  for (const auto &[b, ad] : tanimlar) {
    QToolButton *d = vdDugme(u"videoBicim_"_s + videoBicimAdi(b), ad, kart);
    d->setChecked(b == *secim);
    d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bicimDugmeleri.append(d);
    bicimler->addWidget(d, 1);
  }
  // The format is copied out of the table, which is local and gone by the time of a click. The
  // inner loop marks button i and clears the others, so exactly one stays checked.
  for (int i = 0; i < bicimDugmeleri.size(); ++i)
    connect(bicimDugmeleri[i], &QToolButton::clicked, sayfa, [secim, bicimDugmeleri, i, b = tanimlar[i].first] {
      *secim = b;
      for (int j = 0; j < bicimDugmeleri.size(); ++j)
        bicimDugmeleri[j]->setChecked(j == i);
    });
  v->addLayout(bicimler);
  auto *evet = new QPushButton(u"Kaydet"_s, kart);
  evet->setObjectName(u"videoKayitKaydet"_s);
  evet->setStyleSheet(u"QPushButton{background:#43A047;color:white;border:none;border-radius:10px;padding:10px;"
                      "font-weight:600;}"_s);
  v->addWidget(evet);
  auto *hayir = new QPushButton(u"İptal"_s, kart);
  hayir->setObjectName(u"videoKayitIptal"_s);
  hayir->setStyleSheet(u"QPushButton{background:#616161;color:white;border:none;border-radius:10px;padding:10px;}"_s);
  v->addWidget(hayir);
  dis->addWidget(kart);
  // The closing lambda is also stored inside the sheet itself, so it holds a weak pointer and
  // skips a sheet that is already gone.
  QPointer<QWidget> sayfaP(sayfa);
  auto kapatSayfa = [this, sayfaP] {
    if (sayfaP) {
      sayfaP->hide(); // gone at once, whenever the deferred delete comes
      // Deferred, because this runs inside a handler of the sheet or of one of its buttons, and a
      // direct delete would free the object whose event is being handled.
      sayfaP->deleteLater();
    }
    kayitSayfasi_ = nullptr;
  };
  sayfa->disDokunus = kapatSayfa; // dismissing counts as no
  connect(hayir, &QPushButton::clicked, sayfa, kapatSayfa);
  connect(evet, &QPushButton::clicked, sayfa, [this, kapatSayfa, secim] {
    const VideoBicim b = *secim;
    // The sheet goes before the save starts, so it is not left lying over the progress panel.
    kapatSayfa();
    arkaPlandaBaslat(kaydet(b), u"VideoDuzenleEkrani"_s);
  });
  kayitSayfasi_ = sayfa;
  // The sheet is in no layout, so it is sized by hand to cover the screen and raised above its
  // siblings.
  sayfa->setGeometry(rect());
  sayfa->show();
  sayfa->raise();
}

// Waits for the dialog without blocking the event loop, then adds the box if the dialog was
// accepted with some text. The text lives in a shared string, because WA_DeleteOnClose can free
// the dialog and its field before the coroutine goes on.
QCoro::Task<void> MedyaVideoGifDuzenleEkrani::yeniMetinKutu() {
  auto *d = new QDialog(this);
  d->setObjectName(u"metinEkleDialogu"_s);
  d->setWindowTitle(u"Metin ekle"_s);
  d->setAttribute(Qt::WA_DeleteOnClose);
  auto *v = new QVBoxLayout(d);
  auto *baslik = new QLabel(u"Metin ekle"_s, d);
  baslik->setStyleSheet(u"font-size:16px;font-weight:600;"_s);
  v->addWidget(baslik);
  auto *alan = new QPlainTextEdit(d);
  alan->setObjectName(u"metinEkleAlan"_s);
  alan->setPlaceholderText(u"Metninizi yazın"_s);
  alan->setFixedHeight(alan->fontMetrics().lineSpacing() * 4 + 16); // four lines visible
  v->addWidget(alan);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = new QPushButton(u"İptal"_s, d);
  iptal->setObjectName(u"metinEkleIptal"_s);
  auto *ekle = new QPushButton(u"Ekle"_s, d);
  ekle->setObjectName(u"metinEkleEkle"_s);
  h->addWidget(iptal);
  h->addWidget(ekle);
  v->addLayout(h);
  auto metin = std::make_shared<QString>();
  connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  connect(ekle, &QPushButton::clicked, d, [d, alan, metin] {
    *metin = alan->toPlainText().trimmed();
    d->accept();
  });
  alan->setFocus();
  QPointer<MedyaVideoGifDuzenleEkrani> ben(this);
  // This copy of the shared flag stays readable after the screen is gone, where the member would
  // not.
  const std::shared_ptr<bool> kapandi = kapandi_;
  QCoro::Task<int> cevap = dialogBekle(d);
  const int r = co_await std::move(cevap);
  // The screen may have been closed or destroyed during the wait, so both are tested before a
  // member is touched.
  if (r != QDialog::Accepted || *kapandi || !ben || metin->isEmpty())
    co_return;
  metinKutusuEkle(*metin);
}

} // namespace kavilo
