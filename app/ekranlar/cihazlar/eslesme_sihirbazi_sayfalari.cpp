/*
 * Builds the wizard's pages and turns the user's choices into a save. Once the wizard's data is
 * loaded, `yuklendi` copies it into `s_`; the pages are drawn from `s_` and their controls write
 * back into it, so nothing reaches the database before the last step. `ileri`, `geri` and a drag
 * move through the steps by way of `git`, which redraws the summary on entry. `kaydet` makes a
 * plan from `s_`, applies it and closes the dialog. The peer's folders may arrive later and then
 * cause only the summary to be rebuilt.
 */
#include "ekranlar/cihazlar/eslesme_sihirbazi_sayfalari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tema_renkleri.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("SihirbazSayfalari");
constexpr int kSayfaMs = 280;
constexpr int kNoktaMs = 200;

QString t(const char *anahtar, const AppL10n::Degistirmeler &d = {}) {
  return AppL10n::t(QString::fromLatin1(anahtar), d);
}

QLabel *duz(const QString &metin, QWidget *ust, const QString &ad = {}) {
  auto *l = new QLabel(metin, ust);
  // QLabel would otherwise guess the format, and a folder, album or device name holding tags would
  // be shown as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (!ad.isEmpty())
    l->setObjectName(ad);
  return l;
}

QLabel *sonuk(const QString &metin, QWidget *ust, const QString &ad = {}) {
  QLabel *l = duz(metin, ust, ad);
  temaliStil(l, [] { return QStringLiteral("color: %1;").arg(widgets::yuzeyUstuIkincil(widgets::tema()).name()); });
  return l;
}

// The question block of a page: a large bold title and the explanation under it.
void soru(QVBoxLayout *v, QWidget *ust, const QString &baslik, const QString &aciklama) {
  QLabel *b = duz(baslik, ust, QStringLiteral("soru"));
  b->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
  v->addWidget(b);
  v->addWidget(sonuk(aciklama, ust, QStringLiteral("aciklama")));
}

void bos(QVBoxLayout *v, QWidget *ust, const QString &metin) {
  QLabel *l = sonuk(metin, ust, QStringLiteral("bos"));
  l->setAlignment(Qt::AlignCenter);
  v->addWidget(l);
}

QFrame *kart(QWidget *ust, const QString &ad) {
  auto *k = new QFrame(ust);
  k->setObjectName(ad);
  k->setFrameShape(QFrame::StyledPanel);
  return k;
}

// Exclusive segments without tick marks; `secili` is the index shown chosen.
QButtonGroup *bolumler(QWidget *ust, QVBoxLayout *v, const std::vector<std::pair<Simge, QString>> &ogeler, int secili,
                       const QString &ad) {
  auto *h = new QHBoxLayout;
  auto *g = new QButtonGroup(ust);
  // The button id is the index in `ogeler`, so a handler can use the clicked id directly as an
  // index into `kYonler` or `kIzinler`. A `secili` beyond the last index leaves no segment
  // checked.
  for (int i = 0; i < int(ogeler.size()); ++i) {
    auto *b = new QPushButton(ogeler[i].second, ust);
    temaliSimge(b, ogeler[i].first, 16, temaRengi(&RenkSemasi::onSurface));
    b->setCheckable(true);
    b->setChecked(i == secili);
    b->setObjectName(ad + QString::number(i));
    g->addButton(b, i);
    h->addWidget(b, 1);
  }
  v->addLayout(h);
  return g;
}

// Gives back the scroll area, and through `v` the layout of its inner widget, where the page adds
// its rows.
QScrollArea *sayfaKabugu(QWidget *ust, QVBoxLayout *&v) {
  auto *alan = new QScrollArea(ust);
  alan->setWidgetResizable(true);
  alan->setFrameShape(QFrame::NoFrame);
  auto *ic = new QWidget(alan);
  v = new QVBoxLayout(ic);
  alan->setWidget(ic);
  return alan;
}

// The order of both arrays must match the segments passed to `bolumler`: the id of a clicked
// button picks the value here. Reordering one side alone would store a different choice from the
// one shown.
const SenkronTuru kYonler[] = {SenkronTuru::ciftYonlu, SenkronTuru::sadeceGiden, SenkronTuru::sadeceGelen};
const IzinTuru kIzinler[] = {IzinTuru::tumu, IzinTuru::goruntuleme, IzinTuru::yok};

} // namespace

// The progress dots: one per step, those up to the current one in the highlight colour,
// the current one a wider bar; the change of step animates over 200 ms.
class SihirbazNoktalari final : public QWidget {
public:
  SihirbazNoktalari(int sayi, QWidget *ust) : QWidget(ust), sayi_(sayi), anim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("sihirbaz_noktalari"));
    setFixedHeight(16);
    anim_->setDuration(kNoktaMs);
    // `konum_` is the animated position and takes fractions between two steps, while `adim_` is
    // the step itself. Widths follow the first and colours the second, so a dot changes colour at
    // once and its width follows.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &d) {
      konum_ = d.toReal();
      update();
    });
  }
  void adimAyarla(int adim) {
    anim_->stop();
    // Starts from the position now drawn, so a step change in the middle of an animation continues
    // from there without a jump. A hidden widget takes the end position directly.
    anim_->setStartValue(konum_);
    anim_->setEndValue(qreal(adim));
    adim_ = adim;
    if (isVisible())
      anim_->start();
    else
      konum_ = adim;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const qreal bosluk = 6;
    std::vector<qreal> gen(sayi_);
    qreal toplam = 0;
    for (int i = 0; i < sayi_; ++i) {
      const qreal yakinlik = std::max<qreal>(0, 1 - std::abs(konum_ - i));
      // The width depends on how near a dot is to `konum_`. With three dots at position 1 they are
      // 8, 22 and 8 wide; halfway between 0 and 1 they are 15, 15 and 8. The sum is 38 both times,
      // so the centred row does not shift while it moves to a neighbouring step.
      gen[i] = 8 + 14 * yakinlik;
      toplam += gen[i] + (i ? bosluk : 0);
    }
    qreal x = (width() - toplam) / 2;
    for (int i = 0; i < sayi_; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(i <= adim_ ? t.renkler.primary : widgets::yuksekYuzey(t));
      p.drawRoundedRect(QRectF(x, 4, gen[i], 8), 4, 4);
      x += gen[i] + bosluk;
    }
  }

private:
  int sayi_;
  int adim_ = 0;
  qreal konum_ = 0;
  QVariantAnimation *anim_;
};

// The order here is the order of the pages, and an index into this list is also the index of the
// page in `yigin_`. The summary has to stay last, since `ileri` saves on the last step.
std::vector<SihirbazAdimi> sihirbazAdimlari(EslesmeKatmani k) {
  switch (k) {
  case EslesmeKatmani::kendiCihazim:
    return {SihirbazAdimi::klasorler, SihirbazAdimi::ozet};
  case EslesmeKatmani::aile:
    return {SihirbazAdimi::klasorler, SihirbazAdimi::albumler, SihirbazAdimi::ozet};
  case EslesmeKatmani::arkadaslar:
    break;
  }
  return {SihirbazAdimi::albumler, SihirbazAdimi::ozet};
}

QStringList sihirbazOzetSatirlari(const SihirbazSecimleri &s) {
  auto liste = [](const QStringList &l) { return AppL10n::Degistirmeler{{QStringLiteral("liste"), l.join(u", ")}}; };
  QStringList satirlar;
  // An own device gets only the backup line and returns here, so albums are not mentioned for it.
  // A folder with no entry in `yedek` counts as off.
  if (s.katman == EslesmeKatmani::kendiCihazim) {
    QStringList yedek;
    for (const Klasor &k : s.klasorler)
      if (s.yedek.value(k.id, false))
        yedek << klasorAdi(k.yol);
    satirlar << (yedek.isEmpty() ? t("sihirbaz_ozet_yedek_yok") : t("sihirbaz_ozet_yedek", liste(yedek)));
    return satirlar;
  }
  if (s.katman == EslesmeKatmani::aile) {
    QStringList paylas, gor;
    for (const Klasor &k : s.klasorler) {
      // For example, folders 1, 2 and 3 with `tumu`, `goruntuleme` and no entry: 1 goes to the
      // sharing line, 2 to the viewing line and 3 to neither. The sharing line has its own text
      // for an empty list, while an empty viewing line is left out.
      const IzinTuru i = s.izin.value(k.id, IzinTuru::yok);
      if (i == IzinTuru::tumu)
        paylas << klasorAdi(k.yol);
      else if (i == IzinTuru::goruntuleme)
        gor << klasorAdi(k.yol);
    }
    satirlar << (paylas.isEmpty() ? t("sihirbaz_ozet_paylas_yok") : t("sihirbaz_ozet_paylas", liste(paylas)));
    if (!gor.isEmpty())
      satirlar << t("sihirbaz_ozet_gor", liste(gor));
  }
  QStringList albumler;
  for (const Album &a : s.albumler)
    if (s.seciliAlbumler.contains(a.id))
      albumler << a.ad;
  satirlar << (albumler.isEmpty() ? t("sihirbaz_ozet_album_yok") : t("sihirbaz_ozet_album", liste(albumler)));
  return satirlar;
}

// The value is given from the peer's side, so the labels are turned round: what the peer only
// sends (`sadeceGiden`) is labelled as receiving here. A missing or null value is caught before
// `senkronTuruOku`, which reads unknown words as two-way and would show an unshared folder as
// synced.
QString karsiYonMetni(const QJsonValue &yon) {
  const SenkronTuru y =
      yon.isUndefined() || yon.isNull() ? SenkronTuru::hicbiri : senkronTuruOku(yon.toVariant().toString());
  switch (y) {
  case SenkronTuru::ciftYonlu:
    return t("sihirbaz_yon_cift");
  case SenkronTuru::sadeceGiden:
    return t("sihirbaz_yon_al");
  case SenkronTuru::sadeceGelen:
    return t("sihirbaz_yon_gonder");
  case SenkronTuru::hicbiri:
    break;
  }
  return t("sihirbaz_paylasilmiyor");
}

SihirbazSayfalari::SihirbazSayfalari(EslesmeSihirbazi &sihirbaz) : QWidget(&sihirbaz), sz_(sihirbaz) {
  setObjectName(QStringLiteral("sihirbaz_sayfalari"));
  s_.katman = eslesmeKatmaniOku(sz_.es().katman);
  adimlar_ = sihirbazAdimlari(s_.katman);
  auto *v = new QVBoxLayout(this);

  auto *ust = new QHBoxLayout;
  auto *kapat = new QToolButton(this);
  kapat->setObjectName(QStringLiteral("kapat"));
  kapat->setAccessibleName(t("kapat"));
  temaliSimge(kapat, Simge::kapat, 18, temaRengi(&RenkSemasi::onSurface));
  // Rejecting makes `goster` end without the backup flow, and the choices in `s_` are dropped with
  // the page.
  connect(kapat, &QToolButton::clicked, &sz_, &QDialog::reject);
  ust->addWidget(kapat);
  QLabel *baslik = duz(t("sihirbaz_baslik", {{QStringLiteral("kim"), kim()}}), this, QStringLiteral("baslik"));
  baslik->setStyleSheet(QStringLiteral("font-weight: 600;"));
  ust->addWidget(baslik, 1);
  v->addLayout(ust);

  yukleniyor_ = sonuk(QStringLiteral("…"), this, QStringLiteral("yukleniyor"));
  yukleniyor_->setAlignment(Qt::AlignCenter);
  v->addWidget(yukleniyor_, 1);
  noktalar_ = new SihirbazNoktalari(int(adimlar_.size()), this);
  noktalar_->hide();
  v->addWidget(noktalar_);
  yigin_ = new QStackedWidget(this);
  yigin_->setObjectName(QStringLiteral("sihirbaz_yigini"));
  // The stack, the dots and the button bar stay hidden until `yuklendi` has data; until then only
  // the placeholder and the close button can be used.
  yigin_->hide();
  yigin_->installEventFilter(this);
  v->addWidget(yigin_, 1);

  altCubuk_ = new QWidget(this);
  auto *alt = new QHBoxLayout(altCubuk_);
  sol_ = new QPushButton(altCubuk_);
  sol_->setObjectName(QStringLiteral("sol"));
  sol_->setFlat(true);
  sag_ = new QPushButton(altCubuk_);
  sag_->setObjectName(QStringLiteral("sag"));
  sag_->setDefault(true);
  connect(sol_, &QPushButton::clicked, this, &SihirbazSayfalari::geri);
  connect(sag_, &QPushButton::clicked, this, &SihirbazSayfalari::ileri);
  alt->addWidget(sol_);
  alt->addStretch(1);
  alt->addWidget(sag_);
  altCubuk_->hide();
  v->addWidget(altCubuk_);

  // Subscribes first and then calls `yuklendi` once by hand, which covers a wizard whose data was
  // already loaded when the page was made. Without data that call returns at once.
  abonelik_ = sz_.degisim().dinle(this, [this](int) { yuklendi(); });
  yuklendi();
}

QString SihirbazSayfalari::kim() const {
  const Cihaz &c = sz_.es();
  return c.kullaniciAdi.isEmpty() ? c.ad : QStringLiteral("@") + c.kullaniciAdi;
}

void SihirbazSayfalari::yuklendi() {
  const SihirbazVerisi &v = sz_.veri();
  if (!v.yuklendi)
    return;
  // Only the first call copies the data. Copying again when the peer's list arrives would
  // overwrite what the user has changed in the meantime.
  if (!hazir_) {
    hazir_ = true;
    s_.klasorler = v.klasorler;
    s_.albumler = v.albumler;
    s_.yedek = v.otomatikYedek;
    s_.yon = v.yon;
    s_.izin = v.izin;
    s_.seciliAlbumler = v.albumSecimi;
    // `seciliAlbumler` follows the ticks, while `ilkAlbumler` keeps the albums shared at loading;
    // `albumSayfasi` needs the latter to tell a new share from an existing one.
    s_.ilkAlbumler = v.paylasilanAlbumler;
    yukleniyor_->hide();
    noktalar_->show();
    yigin_->show();
    altCubuk_->show();
    sayfalariKur();
    dugmeleriGuncelle();
    return;
  }
  // The peer's folders came: only the summary shows them.
  for (int i = 0; i < int(adimlar_.size()); ++i)
    if (adimlar_[i] == SihirbazAdimi::ozet)
      sayfaKur(i);
}

void SihirbazSayfalari::sayfalariKur() {
  for (int i = 0; i < int(adimlar_.size()); ++i)
    sayfaKur(i);
  yigin_->setCurrentIndex(adim_);
}

// Builds page `i` from the current `s_` and puts it in the place of the old one. A first build
// must go from 0 upwards, as `sayfalariKur` does, so that each page lands at the index of its
// step.
void SihirbazSayfalari::sayfaKur(int i) {
  QWidget *yeni = nullptr;
  switch (adimlar_[i]) {
  case SihirbazAdimi::klasorler:
    yeni = s_.katman == EslesmeKatmani::kendiCihazim ? kendiKlasorleri() : aileKlasorleri();
    break;
  case SihirbazAdimi::albumler:
    yeni = albumSayfasi();
    break;
  case SihirbazAdimi::ozet:
    yeni = ozet();
    break;
  }
  yeni->setObjectName(QStringLiteral("sayfa_%1").arg(i));
  // The new page goes in at `i`, which pushes the old one to `i + 1`, and the old one is then
  // removed by pointer, so later pages keep their index. `deleteLater` lets events still under way
  // for the old page finish.
  if (QWidget *eski = yigin_->widget(i)) {
    yigin_->insertWidget(i, yeni);
    yigin_->removeWidget(eski);
    eski->deleteLater();
  } else {
    yigin_->insertWidget(i, yeni);
  }
  // Inserting and removing can move the stack's current index, so the shown step is set again.
  yigin_->setCurrentIndex(adim_);
}

void SihirbazSayfalari::dugmeleriGuncelle() {
  const bool son = adim_ == int(adimlar_.size()) - 1;
  // The left button skips the wizard on the first step and goes back on the others, in line with
  // `geri`. Both buttons are disabled while a save runs.
  sol_->setText(adim_ == 0 ? t("sihirbaz_atla") : t("sihirbaz_geri"));
  sag_->setText(kaydediliyor_ ? QStringLiteral("…") : son ? t("sihirbaz_bitir") : t("sihirbaz_ileri"));
  sol_->setEnabled(!kaydediliyor_);
  sag_->setEnabled(!kaydediliyor_);
}

void SihirbazSayfalari::git(int yeni) {
  // Drags rely on this check: on the last of three steps a drag forwards asks for index 3 and is
  // ignored, so a drag cannot start a save or close the wizard.
  if (yeni < 0 || yeni >= int(adimlar_.size()) || yeni == adim_)
    return;
  const int yon = yeni > adim_ ? 1 : -1;
  adim_ = yeni;
  // The summary was built from earlier choices, so it is made anew before it is shown.
  if (adimlar_[yeni] == SihirbazAdimi::ozet)
    sayfaKur(yeni);
  yigin_->setCurrentIndex(yeni);
  QWidget *w = yigin_->currentWidget();
  // The page slides in from the right going forwards and from the left going back. The animation
  // is a child of the page, so a page replaced during the slide takes its animation with it.
  auto *a = new QPropertyAnimation(w, "pos", w);
  a->setDuration(kSayfaMs);
  a->setEasingCurve(QEasingCurve::OutCubic);
  a->setStartValue(QPoint(yon * yigin_->width(), 0));
  a->setEndValue(QPoint(0, 0));
  a->start(QAbstractAnimation::DeleteWhenStopped);
  noktalar_->adimAyarla(yeni);
  dugmeleriGuncelle();
}

// On the last step this saves instead of moving on. Before the data is loaded, or while a save
// runs, it does nothing.
void SihirbazSayfalari::ileri() {
  if (!hazir_ || kaydediliyor_)
    return;
  if (adim_ < int(adimlar_.size()) - 1)
    git(adim_ + 1);
  else
    kaydet();
}

void SihirbazSayfalari::geri() {
  if (kaydediliyor_)
    return;
  if (adim_ > 0)
    git(adim_ - 1);
  else
    sz_.reject();
}

bool SihirbazSayfalari::eventFilter(QObject *nesne, QEvent *olay) {
  // A horizontal drag over a quarter of the width turns the page.
  if (nesne == yigin_ && !kaydediliyor_) {
    if (olay->type() == QEvent::MouseButtonPress)
      surukBas_ = int(static_cast<QMouseEvent *>(olay)->position().x());
    else if (olay->type() == QEvent::MouseButtonRelease && surukBas_ >= 0) {
      // With a width of 400, a drag from x 300 to 180 gives -120, more than 100 in size, and goes
      // one step forwards; one of 100 or less does nothing. `surukBas_` is -1 when no press is
      // pending, so a release without its press is ignored. The event is still passed on
      // afterwards.
      const int dx = int(static_cast<QMouseEvent *>(olay)->position().x()) - surukBas_;
      surukBas_ = -1;
      if (std::abs(dx) > yigin_->width() / 4)
        git(adim_ + (dx < 0 ? 1 : -1));
    }
  }
  return QWidget::eventFilter(nesne, olay);
}

QWidget *SihirbazSayfalari::kendiKlasorleri() {
  QVBoxLayout *v = nullptr;
  QScrollArea *alan = sayfaKabugu(yigin_, v);
  QWidget *ic = alan->widget();
  soru(v, ic, t("sihirbaz_kendim_soru", {{QStringLiteral("kim"), kim()}}), t("sihirbaz_kendim_aciklama"));
  if (s_.klasorler.empty())
    bos(v, ic, t("sihirbaz_klasor_yok"));
  for (const Klasor &k : s_.klasorler) {
    QFrame *kt = kart(ic, QStringLiteral("kendi_klasor_%1").arg(k.id));
    auto *kv = new QVBoxLayout(kt);
    const bool acik = s_.yedek.value(k.id, false);
    auto *h = new QHBoxLayout;
    auto *adlar = new QVBoxLayout;
    adlar->addWidget(duz(klasorAdi(k.yol), kt, QStringLiteral("klasor_ad")));
    adlar->addWidget(sonuk(acik ? t("sihirbaz_yedekleniyor") : t("sihirbaz_paylasilmiyor"), kt, QStringLiteral("alt")));
    h->addLayout(adlar, 1);
    auto *anahtar = new QCheckBox(kt);
    anahtar->setObjectName(QStringLiteral("yedek"));
    anahtar->setAccessibleName(klasorAdi(k.yol));
    // Set before `toggled` is connected, so showing the stored state does not count as a change by
    // the user.
    anahtar->setChecked(acik);
    const qint64 id = k.id;
    connect(anahtar, &QCheckBox::toggled, this, [this, id](bool d) {
      s_.yedek.insert(id, d);
      // A folder without a usable direction gets two-way, so the direction buttons that appear on
      // the rebuilt page have a stored value behind them. A direction chosen earlier survives
      // switching off and on again.
      if (!s_.yon.contains(id) || s_.yon.value(id) == SenkronTuru::hicbiri)
        s_.yon.insert(id, SenkronTuru::ciftYonlu);
      // The rebuild removes the page holding this very checkbox, so it is queued until the signal
      // has returned. It shows the new subtitle and adds or drops the direction buttons.
      QMetaObject::invokeMethod(
          this, [this] { sayfaKur(adim_); }, Qt::QueuedConnection);
    });
    h->addWidget(anahtar);
    kv->addLayout(h);
    if (acik) {
      SenkronTuru y = s_.yon.value(id, SenkronTuru::ciftYonlu);
      // `kYonler` has no entry for `hicbiri`: the search below would give 3 and no segment would
      // be checked.
      if (y == SenkronTuru::hicbiri)
        y = SenkronTuru::ciftYonlu;
      const int secili = int(std::find(std::begin(kYonler), std::end(kYonler), y) - std::begin(kYonler));
      QButtonGroup *g = bolumler(kt, kv,
                                 {{Simge::oklar, t("sihirbaz_yon_cift")},
                                  {Simge::disariAc, t("sihirbaz_yon_gonder")},
                                  {Simge::solOk, t("sihirbaz_yon_al")}},
                                 secili, QStringLiteral("yon_"));
      connect(g, &QButtonGroup::idClicked, this, [this, id](int i) { s_.yon.insert(id, kYonler[i]); });
    }
    v->addWidget(kt);
  }
  v->addStretch(1);
  return alan;
}

QWidget *SihirbazSayfalari::aileKlasorleri() {
  QVBoxLayout *v = nullptr;
  QScrollArea *alan = sayfaKabugu(yigin_, v);
  QWidget *ic = alan->widget();
  soru(v, ic, t("sihirbaz_aile_soru", {{QStringLiteral("kim"), kim()}}), t("sihirbaz_aile_aciklama"));
  if (s_.klasorler.empty())
    bos(v, ic, t("sihirbaz_klasor_yok"));
  for (const Klasor &k : s_.klasorler) {
    QFrame *kt = kart(ic, QStringLiteral("aile_klasor_%1").arg(k.id));
    auto *kv = new QVBoxLayout(kt);
    kv->addWidget(duz(klasorAdi(k.yol), kt, QStringLiteral("klasor_ad")));
    const IzinTuru i = s_.izin.value(k.id, IzinTuru::yok);
    // A folder without a stored permission reads as `yok` and shows the third segment, index 2, so
    // it is not shared unless the user chooses it.
    const int secili = int(std::find(std::begin(kIzinler), std::end(kIzinler), i) - std::begin(kIzinler));
    QButtonGroup *g = bolumler(kt, kv,
                               {{Simge::gonder, t("sihirbaz_izin_paylas")},
                                {Simge::goz, t("sihirbaz_izin_gor")},
                                {Simge::engel, t("sihirbaz_izin_kapali")}},
                               secili, QStringLiteral("izin_"));
    const qint64 id = k.id;
    // `id` is captured by value because the handler outlives the loop. Nothing else on this page
    // depends on the permission, so no rebuild is needed.
    connect(g, &QButtonGroup::idClicked, this, [this, id](int j) { s_.izin.insert(id, kIzinler[j]); });
    v->addWidget(kt);
  }
  v->addStretch(1);
  return alan;
}

QWidget *SihirbazSayfalari::albumSayfasi() {
  QVBoxLayout *v = nullptr;
  QScrollArea *alan = sayfaKabugu(yigin_, v);
  QWidget *ic = alan->widget();
  soru(v, ic, t("sihirbaz_album_soru", {{QStringLiteral("kim"), kim()}}), t("sihirbaz_album_aciklama"));
  if (s_.albumler.empty())
    bos(v, ic, t("sihirbaz_album_yok"));
  // Sharing an album anew is an invitation.
  const bool davetVar = albumDavetiVar();
  bool notGerek = false;
  for (const Album &a : s_.albumler) {
    auto *kutu = new QCheckBox(a.ad, ic);
    kutu->setObjectName(QStringLiteral("album_%1").arg(a.id));
    temaliSimge(kutu, Simge::album, 18, temaRengi(&RenkSemasi::onSurface));
    kutu->setChecked(s_.seciliAlbumler.contains(a.id));
    // Without invitations only an album already shared at loading can be changed: it may be
    // unticked and ticked again. The others are shown disabled, and a note under the list explains
    // this.
    if (!davetVar && !s_.ilkAlbumler.contains(a.id)) {
      kutu->setEnabled(false);
      notGerek = true;
    }
    const qint64 id = a.id;
    connect(kutu, &QCheckBox::toggled, this, [this, id](bool d) {
      if (d)
        s_.seciliAlbumler.insert(id);
      else
        s_.seciliAlbumler.remove(id);
    });
    v->addWidget(kutu);
  }
  if (notGerek) {
    birKezYaz(QStringLiteral("SihirbazSayfalari: albüm davetleri yok → paylaşılmamış albümler sunulmadı."));
    v->addWidget(sonuk(t("album_davet_sonra"), ic, QStringLiteral("album_davet_sonra")));
  }
  v->addStretch(1);
  return alan;
}

QWidget *SihirbazSayfalari::ozet() {
  QVBoxLayout *v = nullptr;
  QScrollArea *alan = sayfaKabugu(yigin_, v);
  QWidget *ic = alan->widget();
  soru(v, ic, t("sihirbaz_ozet_baslik"), t("sihirbaz_ozet_aciklama"));
  const QStringList satirlar = sihirbazOzetSatirlari(s_);
  for (int i = 0; i < satirlar.size(); ++i)
    v->addWidget(duz(satirlar[i], ic, QStringLiteral("ozet_%1").arg(i)));
  auto *cizgi = new QFrame(ic);
  cizgi->setFrameShape(QFrame::HLine);
  v->addWidget(cizgi);
  QLabel *kb = duz(t("sihirbaz_karsi_baslik", {{QStringLiteral("kim"), kim()}}), ic);
  kb->setStyleSheet(QStringLiteral("font-weight: 600;"));
  v->addWidget(kb);
  const std::optional<QJsonArray> &karsi = sz_.veri().karsiKlasorler;
  // Three states are told apart: no list yet, an empty list, and folders. When the list arrives,
  // `yuklendi` rebuilds this page and the placeholder goes.
  if (!karsi) {
    v->addWidget(sonuk(QStringLiteral("…"), ic, QStringLiteral("karsi_yukleniyor")));
  } else if (karsi->isEmpty()) {
    v->addWidget(sonuk(t("sihirbaz_karsi_yok"), ic, QStringLiteral("karsi_yok")));
  } else {
    for (const QJsonValue &d : *karsi) {
      const QJsonObject o = d.toObject();
      auto *satir = new QWidget(ic);
      satir->setObjectName(QStringLiteral("karsi_satiri"));
      auto *h = new QHBoxLayout(satir);
      auto *ikon = new QLabel(satir);
      temaliSimge(ikon, Simge::klasor, 18, temaRengi(&RenkSemasi::onSurface));
      h->addWidget(ikon);
      auto *adlar = new QVBoxLayout;
      const QJsonValue ad = o.value(QStringLiteral("ad"));
      // A name that is not a JSON string is converted, so a number 12 is shown as "12"; a missing
      // name gives an empty label.
      adlar->addWidget(
          duz(ad.isString() ? ad.toString() : ad.toVariant().toString(), satir, QStringLiteral("karsi_ad")));
      adlar->addWidget(sonuk(karsiYonMetni(o.value(QStringLiteral("yon"))), satir, QStringLiteral("karsi_yon")));
      h->addLayout(adlar, 1);
      v->addWidget(satir);
    }
  }
  auto *gel = new QPushButton(t("sihirbaz_gelismis"), ic);
  temaliSimge(gel, Simge::ayarlar, 16, temaRengi(&RenkSemasi::primary));
  gel->setObjectName(QStringLiteral("gelismis"));
  gel->setFlat(true);
  connect(gel, &QPushButton::clicked, this, &SihirbazSayfalari::gelismis);
  v->addWidget(gel, 0, Qt::AlignHCenter);
  v->addStretch(1);
  return alan;
}

void SihirbazSayfalari::gelismis() {
  // Closes with false (nothing saved), then the settings page for the same device.
  QWidget *baglam = sz_.parentWidget();
  // Everything the settings page needs is taken out before `reject`, because closing lets `goster`
  // delete the wizard and this page with it. Without a parent widget the wizard just closes.
  Veritabani &db = sz_.db();
  const Cihaz c = sz_.es();
  const QString id = sz_.kendiId(), ad = sz_.kendiAdi();
  sz_.reject();
  if (baglam)
    arkaPlandaBaslat(cihazAyarlariniAc(ad, id, c, baglam, db), kBilesen);
}

void SihirbazSayfalari::kaydet() {
  if (kaydediliyor_)
    return;
  // Blocks a second save, the step buttons and drags until the plan is applied, so the choices on
  // screen stay those being saved.
  kaydediliyor_ = true;
  dugmeleriGuncelle();
  arkaPlandaBaslat(
      [](QPointer<SihirbazSayfalari> sayfa, QPointer<EslesmeSihirbazi> sz, Veritabani &db, Cihaz c, KayitPlani p,
         QString kendiId) -> QCoro::Task<void> {
        // Read before the plan is moved into the call below.
        const bool sonuc = p.sonuc;
        QCoro::Task<bool> uygulama = kayitPlaniniUygula(db, c, std::move(p), kendiId);
        const bool tamam = co_await std::move(uygulama);
        if (!sayfa || !sz)
          co_return;
        sayfa->kaydediliyor_ = false;
        sayfa->dugmeleriGuncelle();
        // After a failed save the wizard stays open with its buttons enabled again and `s_`
        // unchanged, so the user can retry.
        if (!tamam) {
          KisaBildirim::goster(sayfa, t("ayar_kaydedilemedi"));
          co_return;
        }
        // Both ways close a saved wizard; the plan's `sonuc` decides whether `goster` goes on to
        // the backup flow, which happens only after `accept`.
        if (sonuc)
          sz->accept();
        else
          sz->reject();
      }(QPointer<SihirbazSayfalari>(this), QPointer<EslesmeSihirbazi>(&sz_), sz_.db(), sz_.es(),
                          sihirbazKayitPlani(sz_.es(), s_), sz_.kendiId()),
      kBilesen);
}

QWidget *sihirbazSayfalariniYap(EslesmeSihirbazi &sihirbaz) { return new SihirbazSayfalari(sihirbaz); }

} // namespace kavilo
