/*
 * Lays out the main window: four sliding pages, the app bar, the side rail with its scrim, and the
 * floating menu. The selected tab and the open state of the rail live in kok_; clicks change them
 * there, and durumTazele reads them back, starts the animations and sets which controls show. The
 * main parts get their geometry and stacking in yerlestir, which runs after a state change, a
 * resize and at each step of the rail's slide. Pages and rail are built late: the first paint
 * event schedules the first page, the rail and the theme menu.
 */
#include "kabuk/ana_kabuk.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "ekranlar/grup_ekranlari/grup_kurma_ekrani.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/tam_yenileme_servisi.h"
#include "kabuk/gezgin.h"
#include "kabuk/kabuk_cizim.h"
#include "kabuk/kabuk_turlari.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "kabuk/sol_menu_rail.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "tema/tema_servisi.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dugmeler/hap_buton.h"
#include "widgets/dugmeler/sakin_fab.h"
#include "widgets/krater_boyaci.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <utility>

namespace kavilo {

namespace {
// Debug output is off at this default level, so yerlestir plans the position log of yerleriYaz
// only when the category is switched to debug.
Q_LOGGING_CATEGORY(kabukKayitlari, "kavilo.kabuk", QtInfoMsg)
} // namespace

// ---- GecikmeliSekme ----

GecikmeliSekme::GecikmeliSekme(int sayfa, std::function<QWidget *(QWidget *)> kurucu, QWidget *ust)
    : QWidget(ust), sayfaNo_(sayfa), kurucu_(std::move(kurucu)) {
  setObjectName(QStringLiteral("sekme_%1").arg(sayfa));
}

// Builds the page on the first call; later calls do nothing. If the builder returned null, the
// next call tries again.
void GecikmeliSekme::kur() {
  if (sayfa_ || !kurucu_)
    return;
  sayfa_ = kurucu_(this);
  if (sayfa_) {
    // The slot may have been sized and shown already, so the new child needs its geometry and an
    // explicit show.
    sayfa_->setGeometry(rect());
    sayfa_->show();
  }
}

void GecikmeliSekme::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  if (sayfa_)
    sayfa_->setGeometry(rect());
}

// ---- SayfaGorunumu ----

SayfaGorunumu::SayfaGorunumu(std::array<GecikmeliSekme *, 4> sayfalar, int ilk, QWidget *ust)
    : QWidget(ust), sayfalar_(sayfalar), konum_(ilk), hedef_(ilk) {
  // The slots were made as children of the shell; from here on they move and clip inside this
  // view.
  for (auto *s : sayfalar_)
    s->setParent(this);
  animasyon_ = new QPropertyAnimation(this, "konum", this);
  animasyon_->setDuration(300);
  animasyon_->setEasingCurve(QEasingCurve::InOutCubic);
}

// The position is counted in pages and may be fractional while sliding.
void SayfaGorunumu::konumAyarla(qreal k) {
  konum_ = k;
  yerlestir();
}

void SayfaGorunumu::sayfayaGit(int sayfa, bool animasyonlu) {
  sayfa = std::clamp(sayfa, 0, 3);
  hedef_ = sayfa;
  // Before the first frame the target is merely remembered, and ilkKaredenSonra builds it. Pages
  // passed on the way to the target are not built.
  if (ilkKareGecti_)
    sayfalar_[static_cast<std::size_t>(sayfa)]->kur();
  animasyon_->stop();
  // Without a width or while hidden there is nothing to slide, so the position jumps to the page.
  if (!animasyonlu || !yerlesti_ || !isVisible()) {
    konumAyarla(sayfa);
    return;
  }
  // Begins where the view stands now, so a new choice in mid-slide carries on without a jump.
  animasyon_->setStartValue(konum_);
  animasyon_->setEndValue(qreal(sayfa));
  animasyon_->start();
}

void SayfaGorunumu::ilkKaredenSonra() {
  // Later calls return here. The page built below is the present target, which may differ from the
  // initial one.
  if (std::exchange(ilkKareGecti_, true))
    return;
  sayfalar_[static_cast<std::size_t>(hedef_)]->kur();
}

void SayfaGorunumu::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  yerlesti_ = width() > 0;
  yerlestir();
}

void SayfaGorunumu::yerlestir() {
  const int w = width();
  for (std::size_t i = 0; i < sayfalar_.size(); ++i) {
    // At width 1000 and position 1.25 page 1 stands at −250 and page 2 at 750, while pages 0
    // (−1250) and 3 (1750) are hidden. At width 0 the test below fails for all four.
    const qreal x = (qreal(i) - konum_) * w;
    auto *s = sayfalar_[i];
    const bool gorunur = x > -w && x < w;
    if (gorunur) {
      s->setGeometry(qRound(x), 0, w, height());
      s->show();
    } else {
      s->hide();
    }
  }
}

// ---- The shell ----

namespace {

// The profile button at the left of the app bar: avatar, label and a chevron in an
// inset box with a square left side and round right corners.
class RailProfilButon final : public QWidget {
public:
  RailProfilButon(std::function<void()> dokun, QWidget *ust) : QWidget(ust), dokun_(std::move(dokun)) {
    setObjectName(QStringLiteral("ana_rail"));
    setFixedHeight(42);
    setCursor(Qt::PointingHandCursor);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(6, 0, 8, 0);
    h->setSpacing(6);
    avatar_ = avatarYap();
    h->addWidget(avatar_);
    ad_ = new QLabel(etiket(), this);
    QFont f = ad_->font();
    f.setPixelSize(13);
    f.setBold(true);
    ad_->setFont(f);
    h->addWidget(ad_, 1);
    ok_ = new QLabel(this);
    ok_->setFixedSize(18, 18);
    h->addWidget(ok_);
    // The own photo, as the rail's profile line shows it: read again on each change.
    foto_ = ProfilFotoServisi::degisimSayaci.dinle(this, [this](const auto &) { avatariTazele(); });
  }
  // The own photo, the initials while there is none.
  AvatarGorseli *avatarYap() {
    auto *a = new AvatarGorseli(ProfilFotoServisi::ornek.benimTamYolu(), etiket(), 32, this);
    a->setObjectName(QStringLiteral("kabuk_profil_fotografi"));
    return a;
  }
  // The picture is replaced as a whole widget. replaceWidget hands back the old layout item, which
  // the caller must delete, and leaves the old widget alive, so that is deleted separately. The
  // new one needs show because its parent may be visible already.
  void avatariTazele() {
    AvatarGorseli *yeni = avatarYap();
    delete layout()->replaceWidget(avatar_, yeni);
    delete avatar_;
    avatar_ = yeni;
    avatar_->show();
    ad_->setText(etiket());
  }
  // "@" and the user name, or the device name when the user name is blank; empty while there are
  // no settings.
  static QString etiket() {
    if (!ayarlar)
      return {};
    const QString k = ayarlar->kullaniciAdi().trimmed();
    return k.isEmpty() ? ayarlar->cihazAdi().trimmed() : u'@' + k;
  }
  void ayarla(bool genis, qreal railGenisligi, int enFazla) {
    genis_ = genis;
    // 36 pixels at ratio 2 are 18 logical ones, the fixed size of the chevron label.
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is handed to the label.
      QPainter p(&pm);
      simgeCiz(p, genis ? Simge::solOk : Simge::sagOk, QRectF(3, 3, 12, 12),
               widgets::yuzeyUstuIkincil(widgets::tema()));
    }
    ok_->setPixmap(pm);
    if (genis) {
      setFixedWidth(qRound(railGenisligi));
    } else {
      setMinimumWidth(0);
      setMaximumWidth(enFazla);
      // Repeats the margins, spacings, avatar and chevron sizes of the constructor, so they must
      // change together. A label 100 wide gives 6 + 32 + 6 + 100 + 6 + 18 + 8 = 176.
      const int dogal = 6 + 32 + 6 + ad_->sizeHint().width() + 6 + 18 + 8;
      setFixedWidth(std::min(dogal, enFazla));
    }
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SadeTema s = SadeTema::al(widgets::tema());
    QPainterPath yol;
    const QRectF r = QRectF(rect()).adjusted(0, 0.5, -0.5, -0.5);
    yol.moveTo(r.topLeft());
    yol.lineTo(r.right() - 20, r.top());
    // Half an ellipse, 40 wide and as high as the button, drawn clockwise from the top to the
    // bottom; it forms the round right side.
    yol.arcTo(QRectF(r.right() - 40, r.top(), 40, r.height()), 90, -180);
    yol.lineTo(r.bottomLeft());
    yol.closeSubpath();
    kabukPaneliCiz(p, yol, r.size(), s, s.yuzey);
  }
  void mouseReleaseEvent(QMouseEvent *olay) override {
    // Counts as a click if the left button is released inside; moving off the button first cancels
    // it.
    if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()) && dokun_)
      dokun_();
  }

private:
  std::function<void()> dokun_;
  Abonelik foto_;
  AvatarGorseli *avatar_;
  QLabel *ad_;
  QLabel *ok_;
  bool genis_ = false;
};

// The app bar's background: the page colour, opaque down to 75 % of its height, fading
// out to the bottom.
class AppBar final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QColor z = SadeTema::al(widgets::tema()).zemin;
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, z);
    g.setColorAt(0.75, z);
    QColor s = z;
    s.setAlpha(0);
    g.setColorAt(1, s);
    p.fillRect(rect(), g);
  }
};

// The centre of the app bar: the icon and the name, a tap goes to the settings.
class Logo final : public QWidget {
public:
  Logo(std::function<void()> dokun, QWidget *ust) : QWidget(ust), dokun_(std::move(dokun)) {
    setFixedHeight(42);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(17);
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(f);
    // Left margin 12, icon 30, gap 9, the text, right margin 14. paintEvent starts the text at the
    // same 51, so a change here must be made there too.
    setFixedWidth(12 + 30 + 9 + QFontMetrics(f).horizontalAdvance(QStringLiteral("KAVILO")) + 14);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(QPointF(12, 6), kabuk::uygulamaSimgesi(30, devicePixelRatioF()));
    const QRectF yazi(12 + 30 + 9, 0, width() - 51, height());
    // The soft shadow is drawn first, 1.5 lower, and the text goes over it.
    QColor g = widgets::tema().koyu() ? QColor(0, 0, 0, 110) : QColor(0, 0, 0, 40);
    p.setPen(g);
    p.drawText(yazi.translated(0, 1.5), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("KAVILO"));
    p.setPen(widgets::tema().renkler.onSurface);
    p.drawText(yazi, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("KAVILO"));
  }
  void mouseReleaseEvent(QMouseEvent *olay) override {
    if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()) && dokun_)
      dokun_();
  }

private:
  std::function<void()> dokun_;
};

} // namespace

// The scrim of the narrow shape: black at alpha 90 times its opacity; a tap or a left
// fling closes the rail; it lets input through while the rail is closed.
class Perde final : public QWidget {
public:
  explicit Perde(AnaKabuk *k, std::function<void()> kapat) : QWidget(k), kabuk_(k), kapat_(std::move(kapat)) {
    setObjectName(QStringLiteral("kabuk_perde"));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    // The opacity is read from the shell at painting time, so the fade only has to repaint: 0.5
    // gives alpha 45.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(90 * kabuk_->perdeOpak_)));
  }
  // An accepted press does not travel on to the shell underneath.
  void mousePressEvent(QMouseEvent *olay) override { olay->accept(); }
  // A tap closes the rail, and so does a horizontal drag that ends as a fling to the left;
  // a drag to the right leaves it open.
  void mouseReleaseEvent(QMouseEvent *olay) override {
    olay->accept();
    if (kapat_)
      kapat_();
  }

private:
  AnaKabuk *kabuk_;
  std::function<void()> kapat_;
};

QWidget *railProfilButonuYap(std::function<void()> dokun, QWidget *ust) {
  return new RailProfilButon(std::move(dokun), ust);
}

void railProfilButonuAyarla(QWidget *dugme, bool railAcik, qreal railGenisligi, int enFazla) {
  // The class is local to this source and has no Q_OBJECT, hence dynamic_cast. Null or another
  // kind of widget is ignored.
  if (auto *b = dynamic_cast<RailProfilButon *>(dugme))
    b->ayarla(railAcik, railGenisligi, enFazla);
}

QWidget *kabukLogosuYap(std::function<void()> dokun, QWidget *ust) { return new Logo(std::move(dokun), ust); }

QMenu *temaMenusuYap(QWidget *ust) {
  auto *menu = new QMenu(ust);
  const std::pair<const char *, TemaModu> modlar[] = {
      {"tema_acik", TemaModu::acik}, {"tema_koyu", TemaModu::koyu}, {"tema_sistem", TemaModu::sistem}};
  for (const auto &[anahtar, mod] : modlar) {
    QAction *a = menu->addAction(AppL10n::t(QString::fromLatin1(anahtar)));
    // A copy, because mod refers into the local array, which is gone by the time the action is
    // triggered.
    const TemaModu m = mod;
    QObject::connect(a, &QAction::triggered, menu,
                     [m] { TemaServisi::kaydiBekleme(TemaServisi::temaModuDegistir(m)); });
  }
  return menu;
}

AnaKabuk::AnaKabuk(KaviloUygulamasi *kok, QWidget *ust) : QWidget(ust), kok_(kok) {
  setObjectName(QStringLiteral("ana_kabuk"));
  for (int sayfa = 0; sayfa < 4; ++sayfa) {
    // Slots are ordered by page, but screens are made by tab number, so the page is converted
    // before the builder captures it.
    const int sekme = KaviloUygulamasi::sayfadanSekme(sayfa);
    yuvalar_[static_cast<std::size_t>(sayfa)] = new GecikmeliSekme(
        sayfa, [sekme](QWidget *ust) { return KaviloUygulamasi::ekranYap(sekme, ust); }, this);
  }
  gorunum_ = new SayfaGorunumu(yuvalar_, KaviloUygulamasi::sekmedenSayfa(kok_->sekme()), this);
  perde_ = new Perde(this, [this] { kok_->railAyarla(false); });
  // Installed on the application, since a drag on the rail may begin on one of its child widgets,
  // which would receive the events itself.
  qApp->installEventFilter(this);

  cekmece_ = new QVariantAnimation(this);
  cekmece_->setDuration(240);
  cekmece_->setEasingCurve(QEasingCurve::OutCubic);
  // The rail's left edge, between −240 (closed) and 0 (open) in the narrow shape; each step lays
  // the window out again.
  connect(cekmece_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    cekmeceX_ = v.toReal();
    yerlestir();
  });
  perdeSolma_ = new QVariantAnimation(this);
  perdeSolma_->setDuration(220);
  connect(perdeSolma_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    perdeOpak_ = v.toReal();
    perde_->update();
  });
  appBarKur();
  fabKur();
  oncekiGenis_ = genis();
  // Comes last, because it uses the pages, scrim, animations and pills made above. Without
  // animation the window starts in its final state.
  durumTazele(false);
}

namespace {

// The full sync's entry while it runs: a 20-pixel ring of stroke 2.
QIcon _halkaIkonu(const QColor &renk) {
  QPixmap p(40, 40);
  p.setDevicePixelRatio(2);
  p.fill(Qt::transparent);
  QPainter r(&p);
  r.setRenderHint(QPainter::Antialiasing);
  r.setPen(QPen(renk, 2, Qt::SolidLine, Qt::RoundCap));
  // Angles are in sixteenths of a degree: from the top clockwise through 270 degrees, which leaves
  // the upper left quarter open. The inset of 1 is half the stroke.
  r.drawArc(QRectF(1, 1, 18, 18), 90 * 16, -270 * 16);
  return QIcon(p);
}

} // namespace

void AnaKabuk::fabKur() {
  const QColor renk = palette().color(QPalette::ButtonText);
  QList<SakinFabAksiyon> l;
  l.append({simgeIkonu(Simge::grupEkle, 24, renk), AppL10n::t(QStringLiteral("grup_kur")),
            QStringLiteral("anasayfa_grup_kur"), [] {
              // The screen is created only if there is both a hook to show it and a database.
              if (auto &it = ekranKancalari().it; it && db)
                it(new GrupKurmaEkrani(*db, QString()));
            }});
  // Must stay second in the list: the subscription at the end of this method finds its button by
  // index 1.
  l.append({simgeIkonu(Simge::yenile, 24, renk), AppL10n::t(QStringLiteral("anasayfa_tooltip_tam_yenileme")),
            QStringLiteral("anasayfa_esitle"), [this] {
              if (db && indeksleyici)
                arkaPlandaBaslat(TamYenilemeServisi::calistir(QPointer<QObject>(this), *db, *indeksleyici),
                                 QStringLiteral("TamYenileme"));
            }});
  l.append({simgeIkonu(Simge::klasor, 24, renk), AppL10n::t(QStringLiteral("anasayfa_tooltip_tum_dosyalar")),
            QStringLiteral("anasayfa_tum_dosyalar"), [] {
              if (auto &it = ekranKancalari().it; it && db)
                it(new KlasorGezginiEkrani(*db, KlasorGezginiEkrani::Parametreler{}));
            }});
  l.append({simgeIkonu(Simge::baglantiEkle, 24, renk), QStringLiteral("Eşleştir"), QStringLiteral("cihazlar_eslestir"),
            [this] { kok_->eslestirmeAc(); }});
  birKezYaz(QStringLiteral("Kabuk: galeri gönderim kipi ve uygulama içi tarayıcı yok → hızlı menüde gösterilmiyor."));
  fab_ = new SakinFabMenu(l, QStringLiteral("ana_menu"), this);
  fab_->setObjectName(QStringLiteral("anasayfa_cihazlar_fab_menu"));
  fab_->setProperty("turHedefi", QStringLiteral("ana_menu"));
  const QIcon yenile = simgeIkonu(Simge::yenile, 24, renk), halka = _halkaIkonu(renk);
  // Shows the ring while the full sync runs and the refresh icon otherwise. Both icons are made
  // once and captured by value.
  fabAbonelikleri_.push_back(TamYenilemeServisi::calisiyor().dinle(this, [this, yenile, halka](const bool &calisiyor) {
    if (SakinFab *b = fab_->aksiyonButonu(1))
      b->ikonAyarla(calisiyor ? halka : yenile);
  }));
}

// Builds the rail on the first call and returns the same one afterwards. rail_ stays null until
// then, so the other methods test it before use.
SolMenuRail *AnaKabuk::rail() {
  if (rail_)
    return rail_;
  SolMenuRail::Eylemler e;
  e.sekmeSecildi = [this](int s) {
    kok_->sekmeSec(s);
    // In the narrow shape the open rail covers the page just chosen, so it closes; in the wide one
    // it stays beside it.
    if (!genis())
      kok_->railAyarla(false);
  };
  e.eslestirBaslat = [this] { kok_->eslestirmeAc(); };
  e.baglantiYenile = [] {
    if (db)
      arkaPlandaBaslat(BaglantiSorguServisi::tumunuSorgula(*db, true), QStringLiteral("BaglantiSorgu"));
  };
  // Unlike a tab choice, this and the next three entries close the rail in the wide shape too.
  e.erisimGecmisiAc = [this] {
    kok_->railAyarla(false);
    kok_->ekranAc(KaviloUygulamasi::kErisimGecmisi);
  };
  e.albumleriAc = [this] {
    kok_->railAyarla(false);
    kok_->ekranAc(KaviloUygulamasi::kAlbumler);
  };
  e.dosyalariAc = [this] {
    kok_->railAyarla(false);
    kok_->sekmeSec(3);
  };
  e.baglantilariAc = [this] {
    kok_->railAyarla(false);
    kok_->ekranAc(KaviloUygulamasi::kBaglantilar);
  };
  e.yayinTvAc = [this] {
    // The navigator's present context is preferred, with the shell as the fallback parent.
    QWidget *baglam = Gezgin::kullanilabilirBaglam();
    arkaPlandaBaslat(yayinCihaziSec(baglam ? baglam : this), QStringLiteral("Rail"));
  };
  rail_ = new SolMenuRail(kok_->sekme(), db, std::move(e), this);
  rail_->setObjectName(QStringLiteral("sol_menu_rail"));
  rail_->hide(); // yerlestir shows it where it belongs
  // rail_ is set by now and neither call goes back into rail(), so the new rail gets its state and
  // place without recursion.
  railDurumu();
  yerlestir();
  return rail_;
}

bool AnaKabuk::event(QEvent *olay) {
  // The flag is set before the timer is started, so further paint events do not schedule the work
  // again.
  if (olay->type() == QEvent::Paint && !ilkKare_) {
    ilkKare_ = true;
    // After this frame has reached the screen: the page it showed empty, then the rail.
    QTimer::singleShot(0, this, [this] {
      gorunum_->ilkKaredenSonra();
      rail();
      temaMenusuKur();
      if (kok_->sekme() == 0)
        anasayfaTuruBaslat(this);
    });
  }
  return QWidget::event(olay);
}

void AnaKabuk::temaMenusuKur() {
  // An existing menu is kept, so a repeated call adds no second one.
  if (!temaHapi_->dugme()->menu())
    temaHapi_->dugme()->setMenu(temaMenusuYap(this));
}

void AnaKabuk::railDurumu() {
  if (!rail_)
    return;
  rail_->seciliAyarla(kok_->sekme());
  // In the narrow shape a closed rail is still visible while it slides out; its clicks then pass
  // through. In the wide shape it takes the mouse regardless.
  rail_->setAttribute(Qt::WA_TransparentForMouseEvents, !genis() && !kok_->railAcik());
}

GecikmeliSekme *AnaKabuk::sekmeYuvasi(int sekme) const {
  return yuvalar_[static_cast<std::size_t>(KaviloUygulamasi::sekmedenSayfa(sekme))];
}

void AnaKabuk::appBarKur() {
  appBar_ = new AppBar(this);
  appBar_->setObjectName(QStringLiteral("kabuk_app_bar"));
  // The state is read at the moment of the click, so the button toggles whatever kok_ holds then.
  profil_ = new RailProfilButon([this] { kok_->railAyarla(!kok_->railAcik()); }, appBar_);
  auto *logo = new Logo([this] { kok_->ayarlaraGit(); }, appBar_);
  logo->setObjectName(QStringLiteral("kabuk_logo"));
  auto *sag = new QWidget(appBar_);
  // yerlestir finds this group by its name to put it at the right edge; a new name must be changed
  // there as well.
  sag->setObjectName(QStringLiteral("kabuk_haplar"));
  auto *h = new QHBoxLayout(sag);
  h->setContentsMargins(0, 0, 8, 0);
  h->setSpacing(6);
  auto *zorla = new HapButon(
      Simge::yenile, AppL10n::t(QStringLiteral("ust_zorla_yenile_ipucu")), [this] { kok_->zorlaYenile(); }, sag);
  zorla->setObjectName(QStringLiteral("ana_zorla_yenile"));
  h->addWidget(zorla);
  ara_ = new HapButon(
      Simge::ara, QStringLiteral("Dosyalarda ara"), [this] { kok_->ekranAc(KaviloUygulamasi::kAramaEkrani); }, sag);
  ara_->setObjectName(QStringLiteral("ana_arama"));
  h->addWidget(ara_);
  // Reachability queries belong to the LAN service; until it exists the pill is shown
  // disabled on the devices tab.
  baglantiYenile_ = new HapButon(
      Simge::yenile, QStringLiteral("Bağlantıları yenile"),
      [] {
        if (db)
          arkaPlandaBaslat(BaglantiSorguServisi::tumunuSorgula(*db, true), QStringLiteral("BaglantiSorgu"));
      },
      sag);
  baglantiYenile_->setObjectName(QStringLiteral("cihaz_yenile"));
  h->addWidget(baglantiYenile_);
  // Its menu is made after the first frame (no click comes before it).
  temaHapi_ = new HapButon(Simge::parlaklik, AppL10n::t(QStringLiteral("tema_sistem")), nullptr, sag);
  temaHapi_->setObjectName(QStringLiteral("ana_tema"));
  h->addWidget(temaHapi_);
  // Placement of the three groups happens in yerlestir.
  logo->setProperty("kabuk_merkez", true);
}

// Brings the window in line with the tab and rail state in kok_. In the narrow shape the slide and
// the fade start from their present values, so a change during an animation turns it round
// smoothly. Not animated, or while the window is hidden, the end values are set at once.
void AnaKabuk::durumTazele(bool animasyonlu) {
  const int sekme = kok_->sekme();
  const bool acik = kok_->railAcik();
  const bool g = genis();
  // The width rules and the tour below need an existing rail, which may be asked for before the
  // first frame has built it.
  if (acik)
    rail(); // built before it is shown
  railDurumu();
  // The tours of the devices tab and of the opened rail (each shows once).
  if (sekme == 1)
    cihazlarTuruBaslat(this);
  if (acik && rail_)
    railTuruBaslat(rail_);
  ara_->setVisible(sekme != 1);
  baglantiYenile_->setVisible(sekme == 1);
  // The button is as wide as the rail when that is open beside the pages. Otherwise it is limited
  // to 44 % of the window, 176 of 400.
  static_cast<RailProfilButon *>(profil_)->ayarla(acik && g, SolMenuRail::genislikHesapla(this), int(width() * 0.44));
  if (!g) {
    // −240 is the closed position, and yerlestir compares with the same number to decide when the
    // rail may be hidden.
    const qreal hedefX = acik ? 0 : -240;
    const qreal hedefOpak = acik ? 1 : 0;
    // Set at once, not at the end of the fade, so that a closing scrim no longer catches clicks.
    perde_->setAttribute(Qt::WA_TransparentForMouseEvents, !acik);
    cekmece_->stop();
    perdeSolma_->stop();
    if (animasyonlu && isVisible()) {
      cekmece_->setStartValue(cekmeceX_);
      cekmece_->setEndValue(hedefX);
      cekmece_->start();
      perdeSolma_->setStartValue(perdeOpak_);
      perdeSolma_->setEndValue(hedefOpak);
      perdeSolma_->start();
    } else {
      cekmeceX_ = hedefX;
      perdeOpak_ = hedefOpak;
    }
  }
  // Needed even when animations were started: it shows the rail and the scrim and moves the menu
  // for the new tab.
  yerlestir();
}

// In the narrow shape a horizontal fling to the left on the rail (below −120 logical
// pixels per second) closes it, wherever on the rail the drag began.
bool AnaKabuk::eventFilter(QObject *nesne, QEvent *olay) {
  // The filter sees the events of the whole application, so the rest leave here quickly and
  // unhandled.
  if (olay->type() != QEvent::MouseButtonPress && olay->type() != QEvent::MouseButtonRelease)
    return false;
  // Null for objects that are not widgets, such as window objects, which then fail the test below.
  auto *w = qobject_cast<QWidget *>(nesne);
  if (w && rail_ && !genis() && kok_->railAcik() && (w == rail_ || rail_->isAncestorOf(w))) {
    if (olay->type() == QEvent::MouseButtonPress) {
      // Global coordinates, because press and release may reach different child widgets with
      // origins of their own.
      suruklemeBasi_ = static_cast<QMouseEvent *>(olay)->globalPosition();
      suruklemeSaati_.start();
    } else if (olay->type() == QEvent::MouseButtonRelease && suruklemeSaati_.isValid()) {
      const qreal dx = static_cast<QMouseEvent *>(olay)->globalPosition().x() - suruklemeBasi_.x();
      // At least 1 ms, to avoid dividing by zero. 60 pixels to the left in 0.2 s are −300 per
      // second and close the rail; in 1 s they are −60 and do not.
      const qreal sn = std::max<qint64>(1, suruklemeSaati_.elapsed()) / 1000.0;
      // Ends this measurement, so a release without a new press is not measured against the old
      // start.
      suruklemeSaati_.invalidate();
      if (std::abs(dx) > 10 && dx / sn < -120) {
        kok_->railAyarla(false);
        // Swallows the release, so the entry under the pointer does not take the fling for a
        // click.
        return true;
      }
    }
  }
  return QWidget::eventFilter(nesne, olay);
}

void AnaKabuk::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  // Crossing the limit between the shapes changes the rules for rail, scrim and button, so the
  // whole state is applied again without animation. That includes the layout, hence the return.
  if (genis() != oncekiGenis_) {
    oncekiGenis_ = genis();
    durumTazele(false);
    return;
  }
  // Within one shape the button still has to follow, since its limit is a share of the width.
  static_cast<RailProfilButon *>(profil_)->ayarla(kok_->railAcik() && genis(), SolMenuRail::genislikHesapla(this),
                                                  int(width() * 0.44));
  yerlestir();
}

void AnaKabuk::yerleriYaz() {
  // Where the profile button and the rail's entries stand in the window, for walks that
  // drive the program from outside.
  yerPlanli_ = false;
  auto merkez = [this](const QWidget *w) {
    // The centre in window coordinates, so the numbers do not depend on how deeply a widget is
    // nested.
    const QPoint m = w->mapTo(window(), w->rect().center());
    return QStringLiteral("%1,%2").arg(m.x()).arg(m.y());
  };
  QStringList l{QStringLiteral("profil=") + merkez(profil_)};
  // Entries of a closed or hidden rail are left out. The others are listed without their "rail_"
  // prefix.
  if (rail_ && rail_->isVisible() && kok_->railAcik())
    for (const QWidget *o : rail_->findChildren<QWidget *>())
      if (o->objectName().startsWith(u"rail_") && o->isVisible())
        l << o->objectName().mid(5) + u'=' + merkez(o);
  qCDebug(kabukKayitlari).noquote() << QStringLiteral("Kabuk: yerler ") + l.join(u' ');
}

void AnaKabuk::yerlestir() {
  // The flag joins several layouts in one turn of the event loop into a single log line;
  // yerleriYaz clears it again.
  if (kabukKayitlari().isDebugEnabled() && !std::exchange(yerPlanli_, true))
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
  const int w = width(), h = height();
  const int railW = qRound(SolMenuRail::genislikHesapla(this));
  const bool acik = kok_->railAcik();
  if (genis()) {
    perde_->hide();
    if (acik && rail_) {
      // In the wide shape the rail begins below the app bar and pushes the pages to the right; the
      // pages themselves run on under the bar.
      rail_->setGeometry(0, kAppBarYuksekligi, railW, h - kAppBarYuksekligi);
      rail_->show();
      gorunum_->setGeometry(railW, 0, w - railW, h);
    } else {
      if (rail_)
        rail_->hide();
      gorunum_->setGeometry(0, 0, w, h);
    }
  } else {
    gorunum_->setGeometry(0, 0, w, h);
    perde_->setGeometry(0, 0, w, h);
    // Stays true until the slide has reached −240 and the fade 0, so a closing rail can be seen
    // leaving.
    const bool gorunur = acik || cekmeceX_ > -240 || perdeOpak_ > 0;
    perde_->setVisible(gorunur);
    if (rail_) {
      rail_->setGeometry(qRound(cekmeceX_), 0, railW, h);
      rail_->setVisible(gorunur);
    }
  }
  appBar_->setGeometry(0, 0, w, kAppBarYuksekligi);
  profil_->move(0, (kAppBarYuksekligi - profil_->height()) / 2);
  // The profile button is placed above; here the logo is found by its property and the pills by
  // their object name.
  for (QObject *c : appBar_->children()) {
    auto *cw = qobject_cast<QWidget *>(c);
    if (!cw)
      continue;
    if (cw->property("kabuk_merkez").toBool())
      cw->move((w - cw->width()) / 2, (kAppBarYuksekligi - cw->height()) / 2);
    else if (cw->objectName() == QLatin1String("kabuk_haplar")) {
      // Which pills are visible depends on the tab, so the group's width is taken anew before it
      // is set to the right edge.
      cw->adjustSize();
      cw->move(w - cw->width(), (kAppBarYuksekligi - cw->height()) / 2);
    }
  }
  if (fab_) {
    const int sekme = kok_->sekme();
    fab_->setVisible(sekme == 0 || sekme == 1);
    const QSize b = fab_->sizeHint();
    // On tab 0 the menu stands at the left, moved past an open rail in the wide shape: 16, or 256
    // beside a rail of 240. On tab 1 it stands 16 from the right edge.
    const int x = sekme == 0 ? 16 + (genis() && acik && rail_ ? railW : 0) : w - 16 - b.width();
    fab_->setGeometry(x, h - 16 - b.height(), b.width(), b.height());
  }
  // Stacking, lowest first: pages, rail (wide), floating menu, app bar, scrim and rail (narrow).
  gorunum_->lower();
  if (fab_)
    fab_->raise();
  appBar_->raise();
  // In the narrow shape scrim and rail also lie over the app bar; the rail is raised last, so the
  // scrim does not cover it.
  if (!genis()) {
    perde_->raise();
    if (rail_)
      rail_->raise();
  }
}

} // namespace kavilo
