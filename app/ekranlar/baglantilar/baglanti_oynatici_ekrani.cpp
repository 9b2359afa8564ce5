/*
 * Plays a list of links through one libmpv engine and draws the screen around it from a few shared
 * fields: the current index, the playing flag, the error text, the position, the duration and
 * whether there is a picture. Reports from the engine arrive in hataGeldi(), oynuyorGeldi(),
 * sureGeldi(), konumGeldi() and listeKonumuGeldi(), which store them and then redraw through
 * guncelle() or, for the position alone, konumYaz(). The play, seek and list controls only send
 * commands to the engine; the fields follow when it reports back. Tasks that wait hold a copy of
 * `kapandi_`, since the screen can be destroyed before they resume. The widgets must be built
 * before the engine, because its reports touch them without null checks.
 */
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/ekran_uyanik_tutucu.h"
#include "platform/mpv_oynatici.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "servisler/medya/video_motoru.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_kaldir_oner.h"
#include "widgets/baglantilar/baglanti_logosu.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tema_renkleri.h"
#include "widgets/video/video_gorunumu.h"
#include "widgets/video/video_kontrolleri.h"

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The default threshold is info, so the debug line of durumYaz() is built and written only when
// logging rules turn this category's debug level on.
Q_LOGGING_CATEGORY(oynaticiKayitlari, "kavilo.baglantilar", QtInfoMsg)

QString ot(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// The overlay over the picture: shades under its top bar (and, in the full view, its
// bottom bar); a tap on its empty space reaches the screen through `dokunuldu`.
class KontrolKatmani final : public QWidget {
public:
  explicit KontrolKatmani(QWidget *ust) : QWidget(ust) {}
  std::function<void()> dokunuldu;
  // Set by guncelle() through a static_cast of `kontroller_`, so that pointer must go on pointing
  // at an object of this class.
  bool altGolge = false;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QLinearGradient ust(0, 0, 0, 72);
    ust.setColorAt(0, QColor(0, 0, 0, 150));
    ust.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, 0, width(), 72), ust);
    if (altGolge) {
      // Runs upwards from the lower edge: stop 0, the dark end, lies at height() and stop 1, fully
      // clear, 72 pixels above it.
      QLinearGradient alt(0, height(), 0, height() - 72);
      alt.setColorAt(0, QColor(0, 0, 0, 150));
      alt.setColorAt(1, QColor(0, 0, 0, 0));
      p.fillRect(QRect(0, height() - 72, width(), 72), alt);
    }
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    // The event stays accepted, so it does not travel on to `alan_`, whose event filter would
    // toggle the controls a second time and undo the tap.
    if (e->button() == Qt::LeftButton && dokunuldu)
      dokunuldu();
  }
};

// The object name matters beyond styling: durumYaz() finds the back button by it and prints the
// names of others. The icon may be empty here and set afterwards, but the icon size must be set
// now because videoSimgesi() reads it back.
QToolButton *kBtn(QWidget *ust, const char *ad, const QIcon &ikon, int boyut = 26, const QString &ipucu = {}) {
  auto *d = new QToolButton(ust);
  d->setObjectName(QString::fromLatin1(ad));
  d->setAutoRaise(true);
  d->setIcon(ikon);
  d->setIconSize(QSize(boyut, boyut));
  if (!ipucu.isEmpty())
    d->setToolTip(ipucu);
  return d;
}

QIcon beyaz(Simge s, int boyut) { return simgeIkonu(s, boyut, Qt::white); }

// Gives the button one of the video controls' drawn icons (`ciz`, the viewer's own), white
// like the other buttons over the video in either theme.
void videoSimgesi(QToolButton *d, void (*ciz)(QPainter &, const QRectF &, const QColor &)) {
  const int boyut = d->iconSize().width();
  temaliIkon(
      d,
      [ciz, boyut](const QColor &renk) {
        // Painted at twice the size with a pixel ratio of 2, so drawing still uses logical units:
        // a 36 pixel button gets a 72 by 72 pixmap, drawn in a rectangle of 0 to 36.
        QPixmap pm(boyut * 2, boyut * 2);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        ciz(p, QRectF(0, 0, boyut, boyut), renk);
        p.end();
        return QIcon(pm);
      },
      [](const QWidget &) { return QColor(Qt::white); });
}

// The equaliser of the current row while it plays.
QIcon calanIkonu() { return simgeIkonu(Simge::muzik, 40, widgets::tema().renkler.primary); }

QIcon logoIkonu(const Baglanti &b) {
  // The size matches the icon size of the play list. A new pixmap has undefined contents, hence
  // the transparent fill before painting.
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  baglantiLogosuCiz(p, QRectF(0, 0, 40, 40), b);
  return QIcon(pm);
}

} // namespace

BaglantiOynaticiEkrani::BaglantiOynaticiEkrani(Veritabani &db, Baglanti baglanti, std::vector<Baglanti> liste,
                                               IstekBasliklari basliklar, QWidget *ust)
    : QWidget(ust), db_(db), basliklar_(std::move(basliklar)) {
  setObjectName(u"baglanti_oynatici_ekrani"_s);
  setFocusPolicy(Qt::StrongFocus);
  // Stands for "last saved" before anything was saved. Being far in the past, it makes the first
  // comparison in konumGeldi() see a very long gap.
  sonKayitMs_ = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
  // The timers must exist before motorKur(): a list that fails to open calls hataGeldi() from
  // there, and that uses `acilmadiSayaci_` at once.
  acilmadiSayaci_ = saat().zamanlayiciYap();
  kucukResimSayaci_ = saat().zamanlayiciYap();
  kontrolSayaci_ = saat().zamanlayiciYap();
  tvAcilisSayaci_ = saat().zamanlayiciYap();
  const auto secim = oynatmaListesi(baglanti, liste);
  if (secim) {
    // The list and the start index are taken from the same result, because the index counts within
    // the returned list and not within `liste`.
    parcalar_ = secim->parcalar;
    simdiki_ = secim->baslangic;
  } else {
    // A start link failing the gate reaches no player; the screen says why.
    parcalar_ = {baglanti};
    // One entry is kept in `parcalar_` although it cannot play, since guncelle() and the copy
    // button index the list without an empty check. `motor_` stays null, which turns
    // oynatDuraklat(), ara() and git() into no-ops.
    hata_ = u"adres oynatılamaz"_s;
    qWarning().noquote() << u"BaglantiOynatici: oynatılamayan adres, oynatıcı kurulmadı"_s;
  }
  arayuzKur();
  if (secim)
    motorKur();
  tvKur();
  guncelle();
}

// The closed flag goes up first, so a task that resumes later leaves the screen alone. Then the
// timers and subscriptions, whose callbacks capture `this`, are stopped before the engine is told
// to shut down; otherwise its last reports could run against a half-destroyed screen.
BaglantiOynaticiEkrani::~BaglantiOynaticiEkrani() {
  *kapandi_ = true;
  EkranUyanikTutucu::ayarla(this, false);
  acilmadiSayaci_->durdur();
  kucukResimSayaci_->durdur();
  kontrolSayaci_->durdur();
  tvAcilisSayaci_->durdur();
  disconnect(tvBaglantisi_);
  abonelikler_.clear();
  if (motor_) {
    motor_->disconnect(this);
    arkaPlandaBaslat(motor_->dispose(), u"BaglantiOynatici"_s);
    motor_ = nullptr;
  }
  // Leaves the full view if it is still on. The hook is called directly, because the method
  // tamEkranDegistir() would also redraw the widgets and restart a timer.
  if (tamEkranIstendi_) {
    if (auto &t = ekranKancalari().tamEkranDegistir)
      arkaPlandaBaslat(t(false), u"BaglantiOynatici"_s);
  }
}

// Key of the stored watching position: a uuid of "abc" gives "baglanti_abc". Reading, writing and
// deleting must go through this one method, or a saved position would not be found again.
QString BaglantiOynaticiEkrani::kimlik(const Baglanti &b) const { return u"baglanti_"_s + b.uuid; }

// Stacks the title bar, the video area and the lower part in one layout. The resume notice stays
// outside it and floats, placed by yerlestir(). The video view itself is added later by
// motorKur(), so code that runs on these widgets must allow for a null `gorunum_`.
void BaglantiOynaticiEkrani::arayuzKur() {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  baslikCubugu_ = new QWidget(this);
  baslikCubugu_->setFixedHeight(56);
  auto *h = new QHBoxLayout(baslikCubugu_);
  h->setContentsMargins(8, 0, 8, 0);
  auto *geri = kBtn(baslikCubugu_, "geri", {}, 22, ot("kapat"));
  temaliSimge(geri, Simge::solOk, 22, temaRengi(&RenkSemasi::onSurface));
  connect(geri, &QToolButton::clicked, this, [this] {
    if (auto &k = ekranKancalari().kapat)
      k(this);
  });
  h->addWidget(geri);
  baslik_ = new QLabel(baslikCubugu_);
  baslik_->setObjectName(u"baglanti_oynatici_basligi"_s);
  // Titles come from link data, so they are shown as plain text and any markup in them is not
  // interpreted.
  baslik_->setTextFormat(Qt::PlainText);
  // A small minimum lets a long title be cut off instead of forcing the whole window to grow to
  // its width.
  baslik_->setMinimumWidth(40);
  QFont f = baslik_->font();
  f.setPixelSize(18);
  f.setBold(true);
  baslik_->setFont(f);
  h->addWidget(baslik_, 1);
  auto *kopyala = kBtn(baslikCubugu_, "kopyala", {}, 22, ot("kopyala"));
  temaliSimge(kopyala, Simge::baglanti, 22, temaRengi(&RenkSemasi::onSurface));
  connect(kopyala, &QToolButton::clicked, this, [this] {
    // The clipboard gets what kimliksiz() returns, not the raw `adres` that motorKur() gives to
    // the engine.
    QGuiApplication::clipboard()->setText(BaglantiServisi::kimliksiz(parcalar_[size_t(simdiki_)].adres));
    ipucu(ot("baglanti_kopyalandi"));
  });
  h->addWidget(kopyala);
  v->addWidget(baslikCubugu_);

  // The video area: layers on black, placed by yerlestir().
  alan_ = new QWidget(this);
  alan_->setObjectName(u"baglanti_video_alani"_s);
  // Black by its own style sheet: under the application's style sheet a palette's window
  // colour is not what fills a widget, and the light theme's would hide the white error
  // text and the icon's white.
  alan_->setAutoFillBackground(true);
  QPalette pal = alan_->palette();
  pal.setColor(QPalette::Window, Qt::black);
  alan_->setPalette(pal);
  alan_->setStyleSheet(u"#baglanti_video_alani, #baglanti_simge { background: black; }"_s);
  alan_->setMinimumHeight(120);
  // The filter catches resizes of the area and also the clicks that land here while the overlay is
  // hidden.
  alan_->installEventFilter(this);
  simge_ = new QLabel(alan_);
  simge_->setObjectName(u"baglanti_simge"_s);
  simge_->setAlignment(Qt::AlignCenter);
  // Clicks pass through the icon and the error text to the view or the area beneath, where
  // eventFilter() turns them into a toggle of the controls.
  simge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  simge_->setAutoFillBackground(true); // covers the video view while there is no picture
  hataYazisi_ = new QLabel(alan_);
  hataYazisi_->setObjectName(u"baglanti_oynatici_hatasi"_s);
  hataYazisi_->setTextFormat(Qt::PlainText);
  hataYazisi_->setAlignment(Qt::AlignCenter);
  hataYazisi_->setWordWrap(true);
  hataYazisi_->setStyleSheet(u"color: white; padding: 24px;"_s);
  hataYazisi_->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto *katman = new KontrolKatmani(alan_);
  katman->dokunuldu = [this] { kontrolDegistir(); };
  kontroller_ = katman;
  kontroller_->setObjectName(u"baglanti_kontroller"_s);
  auto *kv = new QVBoxLayout(kontroller_);
  kv->setContentsMargins(8, 4, 8, 4);
  auto *ustSira = new QHBoxLayout;
  kontrolGeri_ = kBtn(kontroller_, "tam_geri", beyaz(Simge::solOk, 26));
  connect(kontrolGeri_, &QToolButton::clicked, this, [this] {
    if (tamEkranIstendi_)
      arkaPlandaBaslat(tamEkranDegistir(), u"BaglantiOynatici"_s);
    else if (auto &k = ekranKancalari().kapat)
      k(this);
  });
  ustSira->addWidget(kontrolGeri_);
  kontrolBaslik_ = new QLabel(kontroller_);
  kontrolBaslik_->setTextFormat(Qt::PlainText);
  kontrolBaslik_->setStyleSheet(u"color: white;"_s);
  kontrolBaslik_->setMinimumWidth(20);
  ustSira->addWidget(kontrolBaslik_, 1);
  ustSira->addStretch();
  kare_ = kBtn(kontroller_, "kare_al", beyaz(Simge::kare, 26), 26, ot("baglanti_kare_al"));
  connect(kare_, &QToolButton::clicked, this, [this] {
    arkaPlandaBaslat(kareYakala(), u"BaglantiOynatici"_s);
    // Restarts the hide timer, so the controls do not vanish right after a button was used.
    kontrolGoster();
  });
  ustSira->addWidget(kare_);
  tvDugme_ = kBtn(kontroller_, "yayin_tv", beyaz(Simge::yayin, 26), 26, ot("yayin_tv"));
  connect(tvDugme_, &QToolButton::clicked, this, [this] {
    arkaPlandaBaslat(tvDugmesi(), u"BaglantiOynatici"_s);
    kontrolGoster();
  });
  ustSira->addWidget(tvDugme_);
  tamEkran_ = kBtn(kontroller_, "tam_ekran", beyaz(Simge::tamEkran, 26));
  // No kontrolGoster() here, unlike the neighbouring buttons: tamEkranDegistir() calls it itself
  // once the switch is done.
  connect(tamEkran_, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(tamEkranDegistir(), u"BaglantiOynatici"_s); });
  ustSira->addWidget(tamEkran_);
  kv->addLayout(ustSira);
  kv->addStretch();
  auto *orta = new QHBoxLayout;
  orta->addStretch();
  onceki_ = kBtn(kontroller_, "onceki", {}, 36);
  videoSimgesi(onceki_, video_simgeleri::onceki);
  connect(onceki_, &QToolButton::clicked, this, [this] {
    if (simdiki_ > 0)
      git(simdiki_ - 1);
    kontrolGoster();
  });
  oynat_ = kBtn(kontroller_, "oynat_duraklat", {}, 56);
  videoSimgesi(oynat_, video_simgeleri::oynat);
  connect(oynat_, &QToolButton::clicked, this, [this] {
    oynatDuraklat();
    kontrolGoster();
  });
  sonraki_ = kBtn(kontroller_, "sonraki", {}, 36);
  videoSimgesi(sonraki_, video_simgeleri::sonraki);
  connect(sonraki_, &QToolButton::clicked, this, [this] {
    if (simdiki_ + 1 < int(parcalar_.size()))
      git(simdiki_ + 1);
    kontrolGoster();
  });
  orta->addWidget(onceki_);
  orta->addWidget(oynat_);
  orta->addWidget(sonraki_);
  orta->addStretch();
  kv->addLayout(orta);
  kv->addStretch();
  // A second position row inside the overlay, for the full view, where guncelle() hides `alt_`
  // with the normal one. Both sliders count in milliseconds and are kept in step by guncelle() and
  // konumYaz().
  tamAlt_ = new QWidget(kontroller_);
  auto *ta = new QHBoxLayout(tamAlt_);
  ta->setContentsMargins(0, 0, 0, 0);
  tamKonum_ = new QLabel(tamAlt_);
  tamKonum_->setStyleSheet(u"color: white;"_s);
  tamKaydirici_ = new QSlider(Qt::Horizontal, tamAlt_);
  tamKaydirici_->setObjectName(u"tam_kaydirici"_s);
  tamSure_ = new QLabel(tamAlt_);
  tamSure_->setStyleSheet(u"color: white;"_s);
  ta->addWidget(tamKonum_);
  ta->addWidget(tamKaydirici_, 1);
  ta->addWidget(tamSure_);
  // sliderMoved is sent only while the user drags, not on setValue(). With valueChanged, the
  // position updates from konumYaz() would each come back as a seek.
  connect(tamKaydirici_, &QSlider::sliderMoved, this, [this](int ms) {
    ara(ms);
    kontrolGoster();
  });
  kv->addWidget(tamAlt_);
  v->addWidget(alan_, 1);

  // Below the picture in the normal view: the position, the times and the play list.
  alt_ = new QWidget(this);
  auto *av = new QVBoxLayout(alt_);
  av->setContentsMargins(12, 4, 12, 0);
  kaydirici_ = new QSlider(Qt::Horizontal, alt_);
  kaydirici_->setObjectName(u"kaydirici"_s);
  connect(kaydirici_, &QSlider::sliderMoved, this, [this](int ms) { ara(ms); });
  av->addWidget(kaydirici_);
  auto *zaman = new QHBoxLayout;
  konumYazisi_ = new QLabel(alt_);
  konumYazisi_->setObjectName(u"konum_yazisi"_s);
  sureYazisi_ = new QLabel(alt_);
  sureYazisi_->setObjectName(u"sure_yazisi"_s);
  zaman->addWidget(konumYazisi_);
  zaman->addStretch();
  zaman->addWidget(sureYazisi_);
  av->addLayout(zaman);
  auto *cizgi = new QFrame(alt_);
  cizgi->setFrameShape(QFrame::HLine);
  av->addWidget(cizgi);
  liste_ = new QListWidget(alt_);
  liste_->setObjectName(u"oynatma_listesi"_s);
  liste_->setIconSize(QSize(40, 40));
  liste_->setFrameShape(QFrame::NoFrame);
  listeRenkleriniKoy();
  liste_->installEventFilter(this);
  // Rows are added in the order of `parcalar_`, so a row number is also the index that git(),
  // guncelle() and the engine's list use. Sorting or removing rows alone would break that.
  for (const Baglanti &b : parcalar_) {
    auto *oge = new QListWidgetItem(logoIkonu(b), BaglantiServisi::gorunenBaslik(b).simplified(), liste_);
    oge->setSizeHint(QSize(0, 56));
  }
  // Bound to the click and not to a change of the current row, because guncelle() moves the
  // current row itself and would otherwise trigger a jump.
  connect(liste_, &QListWidget::itemClicked, this, [this](QListWidgetItem *o) { git(liste_->row(o)); });
  av->addWidget(liste_, 1);
  v->addWidget(alt_, 1);

  // The resume notice: stays until dismissed or replaced.
  devamBildirimi_ = new QWidget(this);
  devamBildirimi_->setObjectName(u"devam_bildirimi"_s);
  devamBildirimi_->setAutoFillBackground(true);
  QPalette dp = devamBildirimi_->palette();
  dp.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
  dp.setColor(QPalette::WindowText, Qt::white);
  devamBildirimi_->setPalette(dp);
  auto *dh = new QHBoxLayout(devamBildirimi_);
  dh->setContentsMargins(16, 6, 8, 6);
  devamYazisi_ = new QLabel(devamBildirimi_);
  devamYazisi_->setTextFormat(Qt::PlainText);
  // The theme's style sheet would paint these grey on the dark notice.
  devamYazisi_->setStyleSheet(u"color: white;"_s);
  dh->addWidget(devamYazisi_, 1);
  auto *bas = new QToolButton(devamBildirimi_);
  bas->setObjectName(u"devam_basa"_s);
  bas->setText(ot("oynatici_devam_baslat"));
  bas->setAutoRaise(true);
  bas->setStyleSheet(u"color: white; font-weight: bold;"_s);
  connect(bas, &QToolButton::clicked, this, [this] {
    devamBildirimi_->hide();
    ara(0);
  });
  dh->addWidget(bas);
  auto *kapat = kBtn(devamBildirimi_, "devam_kapat", beyaz(Simge::kapat, 16), 16, ot("kapat"));
  connect(kapat, &QToolButton::clicked, devamBildirimi_, &QWidget::hide);
  dh->addWidget(kapat);
  devamBildirimi_->hide();
}

// Creates the engine, its view and the subscriptions, and only then opens the list, so that
// reports made while opening already have a listener. Expects arayuzKur() to have run.
void BaglantiOynaticiEkrani::motorKur() {
  // The audio player gives way; nothing of its failure stops the screen.
  auto &ses = SesOynaticiServisi::ornek();
  if (ses.oynuyor().deger())
    ses.oynatDuraklat();
  motor_ = new MpvMotor(this);
  gorunum_ = videoGorunumuYap(*motor_, alan_);
  gorunum_->setObjectName(u"baglanti_video"_s);
  gorunum_->installEventFilter(this);
  // The view stays shown under the icon while there is no picture: the GL road makes its
  // render context when the view first shows, and nothing loads before that.
  gorunum_->lower();
  connect(motor_, &VideoMotoru::hata, this, &BaglantiOynaticiEkrani::hataGeldi);
  abonelikler_.push_back(motor_->oynuyor.dinle(this, [this](bool e) { oynuyorGeldi(e); }));
  abonelikler_.push_back(motor_->genislik.dinle(this, [this](const std::optional<int> &g) {
    // No width, or a width of 0, counts as no picture. Only a change of that answer redraws: going
    // from 1280 to 1920 does nothing, going from empty to 1280 uncovers the view.
    const bool var = g.value_or(0) > 0;
    if (var == videoVar_)
      return;
    videoVar_ = var;
    guncelle();
  }));
  // The engine reports microseconds and the screen keeps whole milliseconds: 1500999 becomes 1500.
  // ara() converts back.
  abonelikler_.push_back(motor_->sureUs.dinle(this, [this](qint64 us) { sureGeldi(us / 1000); }));
  abonelikler_.push_back(motor_->konumUs.dinle(this, [this](qint64 us) { konumGeldi(us / 1000); }));
  // An entry played to its end loses its stored position, so the next opening finds nothing to
  // resume.
  abonelikler_.push_back(motor_->bitti.dinle(this, [this](bool b) {
    if (b && IzlemeKonumlari::ornek())
      arkaPlandaBaslat(IzlemeKonumlari::ornek()->sil(kimlik(parcalar_[size_t(simdiki_)])), u"BaglantiOynatici"_s);
  }));
  abonelikler_.push_back(motor_->listeKonumu.dinle(this, [this](int i) { listeKonumuGeldi(i); }));
  // Built with the same order and length as `parcalar_`; listeKonumuGeldi() takes the engine's
  // list positions as indexes into it.
  std::vector<MpvAgGirdisi> girdiler;
  for (const Baglanti &b : parcalar_)
    girdiler.push_back({b.adres, kaynakBasliklari(b, basliklar_)});
  // A failure to open comes back as text instead of a signal and is fed into the same path; empty
  // means the list was accepted.
  const QString h = motor_->adreslerAc(girdiler, simdiki_);
  if (!h.isEmpty())
    hataGeldi(h);
}

// ---- Player events ----

void BaglantiOynaticiEkrani::hataGeldi(const QString &neden) {
  if (neden.isEmpty())
    return;
  hata_ = neden;
  // Remembers which entry failed, so listeKonumuGeldi() can tell the engine's own step past it
  // from a later move.
  hataIndeksi_ = simdiki_;
  acilmadiSayaci_->durdur();
  // The removal offer waits, and is dropped if playback has recovered or had ever got going: an
  // error at position 5000 shows its text but makes no offer. Each new error restarts the wait.
  acilmadiSayaci_->baslat(kAcilmadiMs, false, [this] {
    if (!oynuyor_ && konumMs_ == 0)
      arkaPlandaBaslat(acilmadiOner(), u"BaglantiOynatici"_s);
  });
  guncelle();
}

// Playback that starts counts as recovery: it clears the error and cancels the pending removal
// offer. A stop leaves the error text as it is.
void BaglantiOynaticiEkrani::oynuyorGeldi(bool evet) {
  oynuyor_ = evet;
  if (evet) {
    hata_.clear();
    acilmadiSayaci_->durdur();
    kucukResimPlanla();
  }
  guncelle();
}

void BaglantiOynaticiEkrani::sureGeldi(qint64 ms) {
  sureMs_ = ms;
  // Resuming hangs on the duration because devamEdilirMi() needs it. Further duration reports for
  // the same entry are harmless, as devamEt() looks only once per index.
  if (ms > 0)
    arkaPlandaBaslat(devamEt(simdiki_), u"BaglantiOynatici"_s);
  guncelle();
}

void BaglantiOynaticiEkrani::konumGeldi(qint64 ms) {
  konumMs_ = ms;
  const qint64 simdi = saat().simdiMs();
  // The time of the last save moves only when a save is actually started, so refused reports do
  // not push the next one back.
  if (konumSaklanirMi(!hata_.isEmpty(), tvBagli(), sureMs_, simdi, sonKayitMs_) && IzlemeKonumlari::ornek()) {
    sonKayitMs_ = simdi;
    arkaPlandaBaslat(IzlemeKonumlari::ornek()->yaz(kimlik(parcalar_[size_t(simdiki_)]), std::chrono::milliseconds(ms),
                                                   std::chrono::milliseconds(sureMs_)),
                     u"BaglantiOynatici"_s);
  }
  // Position reports come often, so only the position texts and sliders are refreshed, not the
  // whole screen as in guncelle().
  konumYaz();
}

void BaglantiOynaticiEkrani::listeKonumuGeldi(int i) {
  if (i < 0)
    return;
  i = std::clamp(i, 0, int(parcalar_.size()) - 1);
  if (i == simdiki_)
    return;
  // libmpv goes on to the next entry after one that failed; the failed one stays current
  // with its error (and its removal offer) until the user moves.
  if (!hata_.isEmpty() && hataIndeksi_ == simdiki_ && i != istenen_) {
    // Example: entry 1 failed and libmpv reports 2. Without a request `istenen_` is -1, so the
    // step is refused and 1 stays current. Had the user tapped 2, git() would have set `istenen_`
    // to 2 and the move would go through.
    motor_->listedeDur();
    return;
  }
  // The request is used up here. Left standing, it would let a later automatic step to the same
  // index pass as the user's wish.
  istenen_ = -1;
  simdiki_ = i;
  hata_.clear();
  acilmadiSayaci_->durdur();
  // Both flags described the previous entry. The icon covers the view again until the engine
  // reports a width for the new one.
  videoVar_ = false;
  tvdeOynuyor_ = false;
  guncelle();
  if (tvBagli())
    tvyeGonderBaslat();
}

// ---- Open failure, resume, thumbnail ----

QCoro::Task<void> BaglantiOynaticiEkrani::acilmadiOner() {
  // Copied, not referenced: the current index can change and the whole screen can go away while
  // the question is open.
  const Baglanti b = parcalar_[size_t(simdiki_)];
  // A negative id marks a link that is not stored, so there is nothing to remove. The set makes
  // sure a link is asked about only once per screen.
  if (b.id < 0 || kaldirmaOnerilen_.count(b.id))
    co_return;
  kaldirmaOnerilen_.insert(b.id);
  auto kapandi = kapandi_;
  QPointer<QWidget> ben(this);
  Veritabani &db = db_;
  auto gorev = baglantiKaldirOner(ben, db, b);
  const bool kaldirildi = co_await std::move(gorev);
  if (!kaldirildi || *kapandi)
    co_return;
  // With other entries left, the screen stays and clearing the error lets the list move on again.
  // If it was the only one, the screen closes.
  if (parcalar_.size() > 1) {
    hata_.clear();
    guncelle();
  } else if (auto &k = ekranKancalari().kapat) {
    k(this);
  }
}

QCoro::Task<void> BaglantiOynaticiEkrani::devamEt(int i) {
  // With a TV the casting layer resumes on the TV.
  if (tvBagli())
    co_return;
  if (devamBakilan_.count(i) || !IzlemeKonumlari::ornek())
    co_return;
  // Marked before the wait, so a second duration report that arrives during the read does not
  // start a second resume.
  devamBakilan_.insert(i);
  auto kapandi = kapandi_;
  auto gorev = IzlemeKonumlari::ornek()->oku(kimlik(parcalar_[size_t(i)]));
  const auto kayitli = co_await std::move(gorev);
  // The read takes time: by now the screen may be closed, nothing may be stored, or the user may
  // have moved on. In the last case the position would be applied to the wrong entry.
  if (*kapandi || !kayitli || i != simdiki_)
    co_return;
  const qint64 ms = kayitli->count();
  if (!devamEdilirMi(ms, sureMs_))
    co_return;
  ara(ms);
  devamBildirimiGoster(AppL10n::t(u"yayin_devam_et"_s, {{u"t"_s, devamZamani(ms)}}));
}

void BaglantiOynaticiEkrani::kucukResimPlanla() {
  const Baglanti &b = parcalar_[size_t(simdiki_)];
  // A link that is not stored keeps no thumbnail: nothing would show it.
  if (b.id < 0 || kucukResimDenenen_.count(simdiki_) || !b.kucukResimYolu.isEmpty())
    return;
  // Marked when planned, not when it succeeds, so a failed or skipped capture is not tried again
  // for this entry on this screen.
  kucukResimDenenen_.insert(simdiki_);
  // One timer serves all entries. The index is kept so that a capture fires only if the same entry
  // is still current and has a picture.
  kucukResimIndeksi_ = simdiki_;
  kucukResimSayaci_->durdur();
  kucukResimSayaci_->baslat(kKucukResimMs, false, [this] {
    if (videoVar_ && kucukResimIndeksi_ == simdiki_)
      arkaPlandaBaslat(kareYakala(true), u"BaglantiOynatici"_s);
  });
}

// Takes a still of the picture and stores it as the link's thumbnail. `sessiz` is for the
// automatic capture, which reports neither success nor failure; the button's capture tells the
// user either way.
QCoro::Task<void> BaglantiOynaticiEkrani::kareYakala(bool sessiz) {
  const Baglanti b = parcalar_[size_t(simdiki_)];
  if (b.id < 0 || !motor_ || !motor_->oynatici())
    co_return;
  auto kapandi = kapandi_;
  QByteArray veri;
  {
    // The folder lives only inside this block: the image is read into memory and the file is
    // deleted before the first wait.
    QTemporaryDir dir;
    const QString yol = dir.filePath(u"kare.jpg"_s);
    MpvOynatici *o = motor_->oynatici();
    o->ozellikAyarla("screenshot-format", u"jpg"_s);
    // The "video" mode asks libmpv for the picture without its on-screen display or subtitles. The
    // command is not sent if the temporary folder could not be made.
    if (dir.isValid() && o->komut({"screenshot-to-file", QFile::encodeName(yol), "video"})) {
      QFile f(yol);
      // The read is capped at 32 MiB, that is 33554432 bytes.
      if (f.open(QIODevice::ReadOnly))
        veri = f.read(32 * 1024 * 1024);
    }
  }
  if (veri.isEmpty()) {
    if (!sessiz && !*kapandi)
      ipucu(ot("baglanti_kare_yok"));
    co_return;
  }
  bool tamam = false;
  Veritabani &db = db_; // the screen may be gone after the first wait
  // Both waits can throw. Catching here lets the task go on to the notice below, with `tamam`
  // still false.
  try {
    auto kaydet = BaglantiServisi::kucukResimKaydet(b, veri);
    const QString yol = co_await std::move(kaydet);
    BaglantiSorgulari::BaglantiGuncellemesi g;
    g.kucukResimYolu = yol;
    auto guncelleme = db.baglantilar().baglantiGuncelle(b.id, g);
    co_await std::move(guncelleme);
    tamam = !yol.isEmpty();
  } catch (const std::exception &e) {
    qWarning().noquote() << u"BaglantiOynatici: kare kaydedilemedi: "_s + QString::fromUtf8(e.what());
  }
  if (!sessiz && !*kapandi)
    ipucu(ot(tamam ? "baglanti_kare_kaydedildi" : "baglanti_kare_yok"));
}

// ---- Controls ----

void BaglantiOynaticiEkrani::git(int i) {
  // An index outside the list, or a missing engine, is ignored. `simdiki_` is not touched here:
  // the wish is noted in `istenen_`, and listeKonumuGeldi() makes the switch when the engine
  // reports it.
  if (motor_ && i >= 0 && i < int(parcalar_.size())) {
    istenen_ = i;
    motor_->listeGit(i);
    // With a TV connected the local engine is held paused; the new entry goes to the TV from
    // listeKonumuGeldi().
    if (tvBagli())
      motor_->duraklat();
  }
}

void BaglantiOynaticiEkrani::oynatDuraklat() {
  if (!motor_)
    return;
  // Decides by the engine's last report and does not flip the flag itself, so icon and state
  // change only once oynuyorGeldi() confirms it.
  if (oynuyor_)
    motor_->duraklat();
  else
    motor_->oynat();
}

// Takes milliseconds and sends microseconds: 95000 becomes 95000000. Negative values become 0;
// there is no upper limit here.
void BaglantiOynaticiEkrani::ara(qint64 ms) {
  if (motor_)
    motor_->git(std::max<qint64>(0, ms) * 1000);
}

// While paused or showing an error the controls stay up whatever the flag says, so the user is not
// left without a way to go on.
bool BaglantiOynaticiEkrani::kontrollerGorunur() const { return kontrolBayragi_ || !oynuyor_ || !hata_.isEmpty(); }

void BaglantiOynaticiEkrani::kontrolGoster() {
  kontrolSayaci_->durdur();
  if (!kontrolBayragi_) {
    kontrolBayragi_ = true;
    guncelle();
  }
  kontrolSayaci_->baslat(kKontrolGizleMs, false, [this] {
    // If playback is paused when the time is up, the flag stays set and nothing is hidden.
    if (oynuyor_) {
      kontrolBayragi_ = false;
      guncelle();
    }
  });
}

void BaglantiOynaticiEkrani::kontrolDegistir() {
  // Looks at the flag and not at what is visible. While paused with the flag down the controls are
  // shown anyway, and a tap then raises the flag and starts the timer instead of hiding them.
  if (kontrolBayragi_) {
    kontrolSayaci_->durdur();
    kontrolBayragi_ = false;
    guncelle();
  } else {
    kontrolGoster();
  }
}

QCoro::Task<void> BaglantiOynaticiEkrani::tamEkranDegistir() {
  // Flipped before the wait, so the layout changes at once and a second press during the wait goes
  // back. `acik` keeps the value that belongs to this call.
  tamEkranIstendi_ = !tamEkranIstendi_;
  const bool acik = tamEkranIstendi_;
  guncelle();
  auto kapandi = kapandi_;
  if (auto &t = ekranKancalari().tamEkranDegistir) {
    auto g = t(acik);
    co_await std::move(g);
  }
  if (!*kapandi)
    kontrolGoster();
}

// Returns true when the back action was used up by leaving the full view, and false when the
// caller should carry on with it.
bool BaglantiOynaticiEkrani::geriYakala() {
  if (!tamEkranIstendi_)
    return false;
  arkaPlandaBaslat(tamEkranDegistir(), u"BaglantiOynatici"_s);
  return true;
}

void BaglantiOynaticiEkrani::ipucu(const QString &metin) {
  // The short notice and the resume notice give way to each other, here and in
  // devamBildirimiGoster(), so they do not overlap.
  devamBildirimi_->hide();
  KisaBildirim::goster(this, metin);
}

void BaglantiOynaticiEkrani::devamBildirimiGoster(const QString &metin) {
  if (auto *k = KisaBildirim::gorunen(this))
    k->hide();
  devamYazisi_->setText(metin);
  // Shown before yerlestir(), which sizes and places the notice only if it is visible.
  devamBildirimi_->show();
  devamBildirimi_->raise();
  yerlestir();
  durumYaz();
}

// ---- Drawing ----

void BaglantiOynaticiEkrani::guncelle() {
  // Everything below is derived afresh from the fields, so it can be called after any change and
  // repeated without harm. It relies on `simdiki_` being a valid index.
  const Baglanti &b = parcalar_[size_t(simdiki_)];
  const QString baslik = BaglantiServisi::gorunenBaslik(b).simplified();
  const bool tam = tamEkranIstendi_;
  baslik_->setText(baslik);
  kontrolBaslik_->setText(baslik);
  baslikCubugu_->setVisible(!tam);
  alt_->setVisible(!tam);
  // Without a known duration the entry is treated as live: sliders and total times are hidden and
  // konumYaz() writes a fixed word as the position.
  const bool canli = sureMs_ <= 0;
  for (QSlider *k : {kaydirici_, tamKaydirici_}) {
    // The range is left alone while the user holds the handle, so it does not jump under the
    // mouse. Sliders count in int, so the duration is cut at INT_MAX milliseconds, a little under
    // 25 days.
    k->setVisible(!canli);
    if (!canli && !k->isSliderDown())
      k->setRange(0, int(std::min<qint64>(sureMs_, INT_MAX)));
  }
  sureYazisi_->setText(canli ? QString() : sureYaz(sureMs_));
  tamSure_->setText(canli ? QString() : sureYaz(sureMs_));
  sureYazisi_->setVisible(!canli);
  tamSure_->setVisible(!canli);

  const bool tv = tvBagli();
  // The icon covers the view when there is no picture, no engine, or a TV connected; in the last
  // case it shows the casting symbol even if a local picture exists.
  simge_->setVisible(!videoVar_ || !gorunum_ || tv);
  simge_->setPixmap(tv ? simgeIkonu(Simge::yayinBagli, 72, Qt::white).pixmap(72)
                       : simgeIkonu(Simge::muzik, 72, oynuyor_ ? QColor(Qt::white) : QColor(Qt::gray)).pixmap(72));
  hataYazisi_->setVisible(!hata_.isEmpty());
  hataYazisi_->setText(ot("baglanti_acilamadi") + u'\n' + hata_.simplified());

  kontroller_->setVisible(kontrollerGorunur());
  kontrolGeri_->setVisible(tam);
  kontrolBaslik_->setVisible(tam);
  static_cast<KontrolKatmani *>(kontroller_)->altGolge = tam;
  tamAlt_->setVisible(tam);
  // A link that is not stored gets no capture.
  kare_->setVisible(videoVar_ && b.id >= 0 && motor_);
  tvGuncelle();
  videoSimgesi(oynat_, oynuyor_ ? video_simgeleri::duraklat : video_simgeleri::oynat);
  onceki_->setEnabled(simdiki_ > 0);
  sonraki_->setEnabled(simdiki_ + 1 < int(parcalar_.size()));
  // The user role marks the row that was current at the last call, so logos are redrawn only where
  // needed. Moving from row 1 to row 2, row 1 still carries the mark and gets its logo back, row 2
  // gets the equaliser if playing, and the others keep their icons.
  for (int i = 0; i < liste_->count(); ++i) {
    auto *o = liste_->item(i);
    if (i == simdiki_ && oynuyor_)
      o->setIcon(calanIkonu());
    else if (i == simdiki_ || o->data(Qt::UserRole).toBool())
      o->setIcon(logoIkonu(parcalar_[size_t(i)]));
    o->setData(Qt::UserRole, i == simdiki_);
  }
  // Selecting the row does not start playback, because the list is wired to clicks only.
  if (liste_->currentRow() != simdiki_)
    liste_->setCurrentRow(simdiki_);
  uyanikGuncelle();
  yerlestir();
  konumYaz();
}

void BaglantiOynaticiEkrani::konumYaz() {
  const bool canli = sureMs_ <= 0;
  // The engine can report slightly past the end: 120300 with a duration of 120000 is shown as
  // 120000. The clamp is reached only with a duration above 0, which keeps its bounds in order.
  const auto konumMetni = canli ? u"CANLI"_s : sureYaz(std::clamp<qint64>(konumMs_, 0, sureMs_));
  for (QSlider *k : {kaydirici_, tamKaydirici_})
    if (!canli && !k->isSliderDown())
      k->setValue(int(std::clamp<qint64>(konumMs_, 0, sureMs_)));
  konumYazisi_->setText(konumMetni);
  tamKonum_->setText(konumMetni);
  durumYaz();
}

void BaglantiOynaticiEkrani::durumYaz() {
  // What the player shows and where its controls stand in the window, for walks that
  // drive the program from outside; written when it changes (the position in seconds).
  if (!oynaticiKayitlari().isDebugEnabled() || !isVisible())
    return;
  // Centre of the widget in coordinates of the top-level window, written as "x,y".
  auto yer = [this](const QWidget *w) {
    const QPoint m = w->mapTo(window(), w->rect().center());
    return u"%1,%2"_s.arg(m.x()).arg(m.y());
  };
  QStringList l;
  l << u"geri="_s + yer(baslikCubugu_->findChild<QToolButton *>(u"geri"_s)) << u"alan="_s + yer(alan_);
  for (QToolButton *d : {kare_, tamEkran_, kontrolGeri_})
    if (d->isVisible())
      l << d->objectName() + u'=' + yer(d);
  if (kaydirici_->isVisible()) {
    // The handle's centre at the first and at the last value, and its height.
    QStyleOptionSlider o;
    // The option is filled by hand because QSlider's own initStyleOption() is protected. Range and
    // value must be set, or the style would compute the handle for another position.
    o.initFrom(kaydirici_);
    o.orientation = Qt::Horizontal;
    o.minimum = kaydirici_->minimum();
    o.maximum = kaydirici_->maximum();
    o.sliderPosition = o.sliderValue = kaydirici_->value();
    const QRect oluk = kaydirici_->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, kaydirici_);
    const QRect tutamac = kaydirici_->style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, kaydirici_);
    // The handle's centre cannot reach the ends of the groove; it stops half a handle short. With
    // a groove from 0 to 199 and a handle 20 wide it travels from 10 to 189.
    const QPoint sol = kaydirici_->mapTo(window(), QPoint(oluk.left() + tutamac.width() / 2, tutamac.center().y()));
    const QPoint sag = kaydirici_->mapTo(window(), QPoint(oluk.right() - tutamac.width() / 2, tutamac.center().y()));
    l << u"kaydirici=%1,%2,%3"_s.arg(sol.x()).arg(sag.x()).arg(sol.y());
  }
  // Fields are separated by spaces, so spaces in the notice text become underscores. The position
  // is in seconds but the duration in milliseconds; with finer positions nearly every report would
  // count as a change.
  const QString satir =
      u"BaglantiOynatici: durum uuid=%1 oynuyor=%2 konum=%3 sure=%4 hata=%5 devam=%6 tam=%7 %8"_s
          .arg(parcalar_[size_t(simdiki_)].uuid)
          .arg(int(oynuyor_))
          .arg(konumMs_ / 1000)
          .arg(sureMs_)
          .arg(int(!hata_.isEmpty()))
          .arg(devamBildirimi_->isVisible() ? devamYazisi_->text().simplified().replace(u' ', u'_') : u"-"_s)
          .arg(int(tamEkranIstendi_))
          .arg(l.join(u' '));
  if (satir == sonDurum_)
    return;
  sonDurum_ = satir;
  qCDebug(oynaticiKayitlari).noquote() << satir;
}

void BaglantiOynaticiEkrani::uyanikGuncelle() {
  // The display stays awake while a picture plays (not for sound alone, not paused).
  EkranUyanikTutucu::ayarla(this, !*kapandi_ && motor_ && oynuyor_ && videoVar_);
}

// Called on each show, since the screen may have been moved into another window. The filter is
// taken off the old window first, so its minimising no longer pauses this player. A screen that is
// its own window is left to changeEvent().
void BaglantiOynaticiEkrani::pencereyiIzle() {
  QWidget *p = window();
  if (p == this || p == pencere_)
    return;
  if (pencere_)
    pencere_->removeEventFilter(this);
  pencere_ = p;
  p->installEventFilter(this);
}

void BaglantiOynaticiEkrani::yerlestir() {
  // A 16:9 box in the normal view (at most two thirds of the height); all of it in the
  // full view.
  if (!tamEkranIstendi_) {
    // An 800 by 900 screen gives the smaller of 450 and 600, so 450; at 1600 by 900 it is the
    // smaller of 900 and 600, so 600. The floor of 120 wins on tiny windows.
    const int y = std::max(120, std::min(width() * 9 / 16, height() * 2 / 3));
    // Set only when it differs. Changing the height resizes `alan_`, whose event filter calls this
    // method again, and the check lets that settle.
    if (alan_->minimumHeight() != y || alan_->maximumHeight() != y)
      alan_->setFixedHeight(y);
  } else if (alan_->maximumHeight() != QWIDGETSIZE_MAX) {
    // setFixedHeight() pinned both limits; they have to be released or the area could not fill the
    // window.
    alan_->setMinimumHeight(0);
    alan_->setMaximumHeight(QWIDGETSIZE_MAX);
  }
  for (QWidget *w : {static_cast<QWidget *>(simge_), gorunum_, static_cast<QWidget *>(hataYazisi_), kontroller_})
    if (w)
      w->setGeometry(alan_->rect());
  // The layers share one rectangle, so the stacking order decides: the error lies over the
  // picture, and the controls over the error so their buttons stay reachable.
  hataYazisi_->raise();
  kontroller_->raise();
  if (devamBildirimi_->isVisible()) {
    // Leaves 16 pixels on each side, up to a width of 560: a 400 wide screen gives 368, a 1000
    // wide one gives 560.
    const int g = std::min(width() - 32, 560);
    devamBildirimi_->setFixedWidth(g);
    devamBildirimi_->adjustSize();
    devamBildirimi_->move((width() - g) / 2, height() - devamBildirimi_->height() - 16);
    devamBildirimi_->raise();
  }
}

void BaglantiOynaticiEkrani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerlestir();
}

void BaglantiOynaticiEkrani::listeRenkleriniKoy() {
  // The selected surface of menus, not the highlight (the accent): that stood as a white
  // bar in the dark list and a black one in the light, and the equaliser, drawn in the
  // accent, vanished on it.
  const Tema &t = widgets::tema();
  QPalette p = liste_->palette();
  p.setColor(QPalette::Highlight, SadeTema::al(t).seciliYuzey);
  p.setColor(QPalette::HighlightedText, t.renkler.onSurface);
  liste_->setPalette(p);
  // The equaliser is a ready-painted icon in the theme's primary colour and does not follow a
  // theme change, so the playing row's icon is made again.
  if (oynuyor_ && simdiki_ >= 0 && simdiki_ < liste_->count())
    liste_->item(simdiki_)->setIcon(calanIkonu());
}

void BaglantiOynaticiEkrani::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  // The screen as a window of its own.
  if (e->type() == QEvent::WindowStateChange && isWindow() && isMinimized())
    arkayaGecti();
}

void BaglantiOynaticiEkrani::arkayaGecti() {
  if (motor_ && !*kapandi_)
    motor_->duraklat();
}

// The screen can be put into its window after construction, so the window to watch is looked up
// here.
void BaglantiOynaticiEkrani::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  pencereyiIzle();
}

// Watches the window, the video area, the video view and the play list. It only reacts and hands
// each event to the base class, so none is swallowed.
bool BaglantiOynaticiEkrani::eventFilter(QObject *nesne, QEvent *olay) {
  // Minimised or hidden to the tray (not a focus loss): the player pauses, and stays
  // paused when the window comes back.
  if (nesne == pencere_ && ((olay->type() == QEvent::WindowStateChange && pencere_->isMinimized()) ||
                            olay->type() == QEvent::Hide))
    arkayaGecti();
  // The area can change size without the screen doing so, for example when the title bar and lower
  // part are hidden for the full view; resizeEvent() alone would miss that.
  if (olay->type() == QEvent::Resize && nesne == alan_)
    yerlestir();
  // A new theme: the list's own two colours are set anew (setting them again with the
  // same values sends no further change).
  if (olay->type() == QEvent::PaletteChange && nesne == liste_)
    listeRenkleriniKoy();
  // Serves clicks while the overlay is hidden. A visible overlay covers the area and handles the
  // release itself.
  if (olay->type() == QEvent::MouseButtonRelease && (nesne == alan_ || nesne == gorunum_) &&
      static_cast<QMouseEvent *>(olay)->button() == Qt::LeftButton)
    kontrolDegistir();
  return QWidget::eventFilter(nesne, olay);
}

} // namespace kavilo
