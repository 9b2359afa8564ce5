/*
 * Lets the user pick recipients for a set of files and starts the sending. Devices and groups come
 * from the database, people found by search through a subscription, and sonuclariKur builds the
 * result list from them. The selection is held in secim_ and compared by recipient key; after a
 * change the rows and cards follow through the callbacks in yansitmalar_, while chips and button
 * are refreshed by their own methods. Device cards are made late, when the list scrolls near their
 * cells. gonderBaslat turns the selection into fixed targets, hands them to the service functions,
 * stores the result and closes the screen.
 */
#include "ekranlar/paylasim/paylasim_gonderim_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "indeks/dosya_turleri.h"
#include "l10n/app_l10n.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/cihazlar/cihaz_kapagi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"
#include "widgets/thumbnail/dosya_onizleme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

using gonderim_bicim::Alici;

// Holds the replacement for the process's services. Returned by reference so the same place can be
// set and read; while it is empty, _surecServisleri is used.
std::function<gonderim_bicim::GonderimServisleri(Veritabani &)> &_servisKurucu() {
  static std::function<gonderim_bicim::GonderimServisleri(Veritabani &)> f;
  return f;
}

// Ties the sending functions to the process-wide services. Without a transfer service topluGonder
// stays empty, which is logged once.
gonderim_bicim::GonderimServisleri _surecServisleri() {
  gonderim_bicim::GonderimServisleri s;
  if (internetDosyaTransfer)
    s.topluGonder = [](QStringList dosyalar, QString cihazId) -> QCoro::Task<bool> {
      // Asked again at call time, since the service may have gone after this function was made.
      // The exception reaches whoever awaits the task.
      if (!internetDosyaTransfer)
        throw std::runtime_error("dosya aktarım servisi yok");
      auto g = internetDosyaTransfer->topluGonderimBaslat(std::move(dosyalar), std::move(cihazId));
      co_return co_await g;
    };
  else
    birKezYaz(QStringLiteral("Gonderim: internet dosya aktarım servisi yok → cihazlara gönderilemiyor."));
  s.bekleyenEkle = [](BekleyenGonderim g) { return BekleyenGonderimServisi::instance().ekle(std::move(g)); };
  // Reachable means what the connection icon shows: its state is anything but yok.
  s.ulasilabilir = [](const Cihaz &c) { return CihazBaglantiIkonu::durum(c) != CihazBaglantiDurumu::yok; };
  s.sunucuBagli = [] { return internetEslesme && internetEslesme->bagliMi(); };
  s.eslesmeIste = [](QString kullaniciId) {
    if (internetEslesme)
      internetEslesme->eslesmeIsteGonderKullanici(kullaniciId, 2);
  };
  return s;
}

QLabel *_etiket(const QString &metin, const MetinStili &stil, const QColor &renk, QWidget *ust) {
  auto *l = new QLabel(ust);
  l->setTextFormat(Qt::PlainText); // names of files, peers and users are plain text
  l->setText(metin);
  l->setFont(stil.font());
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, renk);
  l->setPalette(p);
  return l;
}

// One row of the result list: a check box, an icon, a title and a subtitle; a click or
// Space toggles it.
class GonderimSatiri : public QFrame {
public:
  GonderimSatiri(std::function<void()> dokun, QWidget *ust) : QFrame(ust), dokun_(std::move(dokun)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(56);
  }

protected:
  // Acts on release, and only inside the row, so dragging off it cancels the click. The callback
  // runs from the event loop, after this handler has returned, so it may change the list; with the
  // row as context it is dropped if the row is deleted first.
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
      QTimer::singleShot(0, this, dokun_);
  }
  void keyPressEvent(QKeyEvent *e) override {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
      QTimer::singleShot(0, this, dokun_);
    else
      QFrame::keyPressEvent(e);
  }

private:
  std::function<void()> dokun_;
};

// A leading piece of a title (a group's emoji) drawn once per text, font and colour: the
// colour emoji font's glyphs are pictures, and every shaping of one decodes it again.
struct OnekCizimi {
  QPixmap resim;
  int genislik = 0; // with the space after it
};
// The key joins text, font, colour with alpha and pixel ratio, with null characters between them
// so that neighbouring parts cannot run together. The reference returned points into the cache and
// holds only until the next insertion or clearing, so use it at once and do not keep it.
const OnekCizimi &_onekCizimi(const QString &onek, const QFont &yazi, const QColor &renk, qreal oran) {
  static QHash<QString, OnekCizimi> onbellek;
  const QString anahtar =
      onek + QChar(0) + yazi.key() + QChar(0) + renk.name(QColor::HexArgb) + QChar(0) + QString::number(oran);
  auto it = onbellek.constFind(anahtar);
  if (it != onbellek.cend())
    return *it;
  const QFontMetrics fm(yazi);
  OnekCizimi c;
  c.genislik = fm.horizontalAdvance(onek + u' ');
  // At least one pixel, because a pixmap of zero width would be null and could not be painted on.
  const int genislik = std::max(1, fm.horizontalAdvance(onek));
  // Allocated in device pixels: 20 by 22 logical pixels at ratio 2 make 40 by 44. The ratio set
  // next lets the painter work in logical coordinates.
  c.resim = QPixmap(QSize(genislik, fm.height()) * oran);
  c.resim.setDevicePixelRatio(oran);
  c.resim.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is copied into the cache.
    QPainter p(&c.resim);
    p.setFont(yazi);
    p.setPen(renk);
    p.drawText(QPoint(0, fm.ascent()), onek);
  }
  // Bounds the cache by dropping it whole once it holds 65 entries. This comes before the
  // insertion, so the new entry survives.
  if (onbellek.size() > 64)
    onbellek.clear();
  return *onbellek.insert(anahtar, c);
}

// A group row drawn in one widget: the same check box, icon, title and subtitle as
// `_satir`, without a widget and a layout each. A group's name begins with its emoji, and
// the labels' size hints shaped it again and again while the list was laid out: with
// dozens of groups that held the first frame.
class CizilenSatir final : public GonderimSatiri {
public:
  // `onek`: where the title begins with it and a space, drawn once for every row.
  CizilenSatir(QString baslik, QString alt, QPixmap ikon, bool secili, std::function<void()> dokun, QWidget *ust,
               const QString &onek = {})
      : GonderimSatiri(std::move(dokun), ust), baslik_(std::move(baslik)), alt_(std::move(alt)), ikon_(std::move(ikon)),
        secili_(secili) {
    // The title must go on after the prefix and its space, so the remaining name is never empty.
    // For a two-unit emoji followed by " Koro" the size is 7, more than 3, and the name starts at
    // index 3. Otherwise the title is drawn in one piece.
    if (!onek.isEmpty() && baslik_.size() > onek.size() + 1 && baslik_.startsWith(onek) &&
        baslik_[onek.size()] == u' ') {
      onek_ = onek;
      adKismi_ = baslik_.mid(onek.size() + 1);
    } else {
      adKismi_ = baslik_;
    }
    const Tema &t = SakinYuzey::gecerli();
    baslikYazisi_ = t.metinler.bodyLarge.font();
    altYazisi_ = t.metinler.bodySmall.font();
    baslikRengi_ = t.renkler.onSurface;
    altRengi_ = t.renkler.onSurfaceVariant;
    // The text is painted and there are no labels to read, so assistive tools get title and
    // subtitle from here.
    setAccessibleName(alt_.isEmpty() ? baslik_ : baslik_ + QStringLiteral(", ") + alt_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  bool secili() const { return secili_; }
  void seciliAyarla(bool secili) {
    // An unchanged state costs no repaint; the screen calls this for the shown group rows after a
    // selection change.
    if (secili_ == secili)
      return;
    secili_ = secili;
    update();
  }
  QSize sizeHint() const override {
    // Both text lines plus 8 pixels of margin, but at least 56: lines of 24 and 16 make 48, so the
    // row is 56 high.
    const int metin = QFontMetrics(baslikYazisi_).height() + (alt_.isEmpty() ? 0 : QFontMetrics(altYazisi_).height());
    return {200, std::max({56, metin + 8, 24 + 8})};
  }
  // No minimum width, so a long name cannot widen the list; paintEvent shortens it instead.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
  void paintEvent(QPaintEvent *e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect ic = rect().adjusted(4, 4, -4, -4);
    // A style may answer with a negative number when it has no single spacing value, which would
    // make the parts overlap.
    const int bosluk = std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this));
    int x = ic.left();
    // The check box, as a QCheckBox without text draws it.
    QStyleOptionButton kutu;
    kutu.initFrom(this);
    // initFrom copied the state of the whole row. Focus and hover are taken out so the box is not
    // drawn with them; the focus frame goes around the row at the end.
    kutu.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    kutu.state |= secili_ ? QStyle::State_On : QStyle::State_Off;
    const QSize kutuBoyu = style()->sizeFromContents(QStyle::CT_CheckBox, &kutu, QSize(), this);
    kutu.rect = QRect(QPoint(x, ic.center().y() - kutuBoyu.height() / 2), kutuBoyu);
    style()->drawControl(QStyle::CE_CheckBox, &kutu, &p, this);
    x += kutuBoyu.width() + bosluk;
    // The size in logical pixels, as the painter counts; the raw pixmap size would be too large on
    // a scaled display.
    const QSize ikonBoyu = ikon_.deviceIndependentSize().toSize();
    p.drawPixmap(QPoint(x, ic.center().y() - ikonBoyu.height() / 2), ikon_);
    x += ikonBoyu.width() + bosluk;
    // QRect's right edge is the last pixel inside, hence the plus one: from x 60 to a right edge
    // of 195 there are 136 pixels.
    const QRect metin(x, ic.top(), std::max(0, ic.right() - x + 1), ic.height());
    const QFontMetrics bm(baslikYazisi_), am(altYazisi_);
    const int toplam = bm.height() + (alt_.isEmpty() ? 0 : am.height());
    // Centres title and subtitle as one group, so a row without a subtitle has its title in the
    // middle.
    int y = metin.center().y() - toplam / 2 + 1;
    int bx = metin.left();
    if (!onek_.isEmpty()) {
      const OnekCizimi &o = _onekCizimi(onek_, baslikYazisi_, baslikRengi_, devicePixelRatioF());
      p.drawPixmap(QPoint(bx, y), o.resim);
      bx += o.genislik;
    }
    // The name gets what the prefix leaves, and only the name is shortened: the emoji stays whole
    // in a narrow row.
    const int bw = std::max(0, metin.right() - bx + 1);
    p.setFont(baslikYazisi_);
    p.setPen(baslikRengi_);
    p.drawText(QRect(bx, y, bw, bm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               bm.elidedText(adKismi_, Qt::ElideRight, bw));
    y += bm.height();
    if (!alt_.isEmpty()) {
      p.setFont(altYazisi_);
      p.setPen(altRengi_);
      p.drawText(QRect(metin.left(), y, metin.width(), am.height()),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 am.elidedText(alt_, Qt::ElideRight, metin.width()));
    }
    if (hasFocus()) {
      QStyleOptionFocusRect odak;
      odak.initFrom(this);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &odak, &p, this);
    }
  }

private:
  QString baslik_, alt_, onek_, adKismi_;
  QPixmap ikon_;
  bool secili_;
  QFont baslikYazisi_, altYazisi_;
  QColor baslikRengi_, altRengi_;
};

QWidget *_satir(const QString &ad, const QString &baslik, const QString &alt, Simge ikon, bool secili,
                std::function<void()> dokun, QWidget *ust) {
  const Tema &t = SakinYuzey::gecerli();
  auto *satir = new GonderimSatiri(std::move(dokun), ust);
  satir->setObjectName(ad);
  auto *h = new QHBoxLayout(satir);
  h->setContentsMargins(4, 4, 4, 4);
  auto *kutu = new QCheckBox(satir);
  // satiriYansit finds the box by this name, so the two must stay the same.
  kutu->setObjectName(QStringLiteral("gonderim_secim_kutusu"));
  kutu->setChecked(secili);
  // The box only displays the state. Clicks pass through to the row and it takes no focus, so it
  // cannot toggle itself apart from the selection.
  kutu->setAttribute(Qt::WA_TransparentForMouseEvents);
  kutu->setFocusPolicy(Qt::NoFocus);
  h->addWidget(kutu);
  auto *simge = new QLabel(satir);
  temaliSimge(simge, ikon, 24, temaRengi(&RenkSemasi::primary));
  h->addWidget(simge);
  auto *v = new QVBoxLayout;
  v->setSpacing(0);
  v->addWidget(_etiket(baslik, t.metinler.bodyLarge, t.renkler.onSurface, satir));
  if (!alt.isEmpty())
    v->addWidget(_etiket(alt, t.metinler.bodySmall, t.renkler.onSurfaceVariant, satir));
  h->addLayout(v, 1);
  return satir;
}

} // namespace

// The function is called at the time of a send, so a replacement also applies to screens that are
// already open. Passing an empty one brings the process's services back.
void PaylasimGonderimEkrani::servisleriAyarla(std::function<gonderim_bicim::GonderimServisleri(Veritabani &)> f) {
  _servisKurucu() = std::move(f);
}

PaylasimGonderimEkrani::PaylasimGonderimEkrani(std::vector<PaylasilanOge> ogeler, Veritabani &vt,
                                               std::optional<quint64> partiNo, QWidget *ust)
    : QWidget(ust), ogeler_(std::move(ogeler)), vt_(vt), partiNo_(partiNo) {
  setObjectName(QStringLiteral("paylasim_gonderim_ekrani"));
  setAutoFillBackground(true);
  const Tema &t = SakinYuzey::gecerli();
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(ekranCubuguYap(AppL10n::t(QStringLiteral("gonderim_baslik")), CubukDugmesi::kapat,
                              [this] { kapatVeTemizle(); }, this));

  // The item summary.
  auto *kart = new QWidget(this);
  kart->setObjectName(QStringLiteral("gonderim_ozeti"));
  auto *kh = new QHBoxLayout(kart);
  kh->setContentsMargins(16, 0, 16, 0);
  if (!ogeler_.empty()) {
    const PaylasilanOge &ilk = ogeler_.front();
    auto *onizleme = new DosyaOnizleme(ilk.yol, ilk.tur.value_or(QString()), new DokumanThumbnail(ilk.ad, false),
                                       kart);
    onizleme->setFixedSize(68, 68);
    kh->addWidget(onizleme);
  }
  auto *kv = new QVBoxLayout;
  // With a total of 0 the size is left out, and trimming removes the space its placeholder may
  // leave at the end.
  const qint64 boyut = gonderim_bicim::toplamBoyut(ogeler_);
  auto *sayi = _etiket(AppL10n::t(QStringLiteral("gonderim_ozet"),
                                  {{QStringLiteral("n"), QString::number(ogeler_.size())},
                                   {QStringLiteral("boyut"), boyut > 0 ? boyutFormatla(boyut) : QString()}})
                           .trimmed(),
                       t.metinler.titleMedium, t.renkler.onSurface, kart);
  sayi->setObjectName(QStringLiteral("gonderim_ozet_sayi"));
  kv->addWidget(sayi);
  auto *adlar = _etiket(QString(), t.metinler.bodySmall, t.renkler.onSurfaceVariant, kart);
  adlar->setObjectName(QStringLiteral("gonderim_ozet_adlar"));
  // Shortened to 420 pixels; the tooltip set next carries the full text.
  adlar->setText(QFontMetrics(adlar->font()).elidedText(gonderim_bicim::ozetAdlari(ogeler_), Qt::ElideRight, 420));
  adlar->setToolTip(gonderim_bicim::ozetAdlari(ogeler_));
  kv->addWidget(adlar);
  kh->addLayout(kv, 1);
  v->addWidget(kart);

  arama_ = new QLineEdit(this);
  arama_->setObjectName(QStringLiteral("gonderim_arama"));
  arama_->setPlaceholderText(AppL10n::t(QStringLiteral("gonderim_arama_ipucu")));
  arama_->setAccessibleName(arama_->placeholderText());
  arama_->addAction(simgeIkonu(Simge::ara, 18, t.renkler.onSurfaceVariant), QLineEdit::LeadingPosition);
  auto *aramaKutusu = new QWidget(this);
  auto *ah = new QHBoxLayout(aramaKutusu);
  ah->setContentsMargins(16, 0, 16, 0);
  ah->addWidget(arama_);
  v->addWidget(aramaKutusu);

  cipler_ = new QWidget(this);
  cipler_->setObjectName(QStringLiteral("gonderim_cipleri"));
  ciplerYatay_ = new QHBoxLayout(cipler_);
  ciplerYatay_->setContentsMargins(16, 0, 16, 0);
  ciplerYatay_->setSpacing(6);
  cipler_->hide();
  v->addWidget(cipler_);

  sonuclar_ = new QScrollArea(this);
  sonuclar_->setObjectName(QStringLiteral("gonderim_sonuclari"));
  sonuclar_->setWidgetResizable(true);
  sonuclar_->setFrameShape(QFrame::NoFrame);
  // Scrolling brings further cells within reach, and their cards are made then.
  connect(sonuclar_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { kartlariKur(); });
  v->addWidget(sonuclar_, 1);

  // The button is in no layout: it floats over the list, dugmeyiTazele places it, and raise keeps
  // it above the scroll area.
  gonder_ = new QPushButton(this);
  gonder_->setObjectName(QStringLiteral("gonderim_gonder"));
  gonder_->setMinimumHeight(48);
  temaliSimge(gonder_, Simge::gonder, 20, temaRengi(&RenkSemasi::onPrimary));
  connect(gonder_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(gonderBaslat(), QStringLiteral("Gonderim")); });
  gonder_->raise();

  // The shell's pending command recipient goes to the first send screen only.
  komutAlicisi_ = std::exchange(TekilCalismaServisi::bekleyenKisi, std::nullopt);
  // Taken and cleared together with the recipient, so a later screen does not inherit the wish to
  // send at once.
  hemen_ = std::exchange(TekilCalismaServisi::bekleyenHemen, false);

  if (internetEslesme)
    aramaAboneligi_ = internetEslesme->kullaniciAramaSonuclari().dinle(
        this, [this](const QList<BulunanKullanici> &l) { bulunanlariAyarla(l); });
  // Connected before the text is filled in below, so that text starts a search just as typing
  // does.
  connect(arama_, &QLineEdit::textChanged, this, [this](const QString &m) { aramaDegisti(m); });

  // A recipient in which ayirac finds nothing goes into the search field right away. The other
  // kind has to wait for the devices and is resolved in yukle.
  if (komutAlicisi_ && !komutAlicisi_->isEmpty() && !gonderim_bicim::ayirac(*komutAlicisi_))
    arama_->setText(*komutAlicisi_);

  sonuclariKur();
  dugmeyiTazele();
  arkaPlandaBaslat(yukle(), QStringLiteral("Gonderim"));
}

PaylasimGonderimEkrani::~PaylasimGonderimEkrani() = default;

std::vector<Cihaz> PaylasimGonderimEkrani::kullanilabilirCihazlar() const {
  std::vector<Cihaz> c;
  for (const Cihaz &x : tumCihazlar_)
    if (gonderim_bicim::kullanilabilir(x))
      c.push_back(x);
  return c;
}

QCoro::Task<void> PaylasimGonderimEkrani::yukle() {
  QPointer<PaylasimGonderimEkrani> ben(this);
  // Kept as a local reference because the coroutine may outlive the screen. Between the two group
  // reads only locals are used, so one check of the pointer after both is enough.
  Veritabani &vt = vt_;
  auto cg = vt.cihazlar().tumCihazlar();
  std::vector<Cihaz> cihazlar = co_await cg;
  if (!ben)
    co_return;
  // A copy, as the local list is needed below for the groups and the command recipient.
  tumCihazlar_ = cihazlar;
  // Groups: every active group's members are read first (in one database job: one trip
  // per group held the first frame with many groups), then filtered.
  auto gg = vt.iletisim().tumGruplar();
  std::vector<Grup> gruplar = co_await gg;
  QStringList etkinler;
  for (const Grup &g : gruplar)
    if (g.durum == u"aktif")
      etkinler << g.kumeId;
  QHash<QString, std::vector<GrupUyesi>> uyeler;
  // Without an active group there is nothing to ask for, and the second database trip is saved.
  if (!etkinler.isEmpty()) {
    auto ug = vt.iletisim().gruplarinUyeleriGetir(std::move(etkinler));
    uyeler = co_await ug;
  }
  if (!ben)
    co_return;
  // A group whose members were not read, such as an inactive one, is passed on with an empty
  // member list.
  gruplar_ = gonderim_bicim::grupAlicilari(cihazlar, gruplar,
                                           [&](const QString &id) { return uyeler.value(id); });
  yuklendi_ = true;
  // The command recipient, once.
  const std::optional<QString> komut = std::exchange(komutAlicisi_, std::nullopt);
  bool hemenGonder = false;
  if (komut && gonderim_bicim::ayirac(*komut)) {
    const gonderim_bicim::KomutCozumu k = gonderim_bicim::komutAliciyiCoz(*komut, hemen_, cihazlar);
    if (k.cihaz) {
      // Selected before the list is built below, so the new card and the button already show it.
      secimDegistir(Alici::cihazdan(*k.cihaz));
      hemenGonder = k.hemenGonder;
    } else if (!k.arama.isEmpty()) {
      // Setting the text runs aramaDegisti, which switches to the search mode if three or more
      // characters remain.
      arama_->setText(k.arama);
    }
  }
  sonuclariKur();
  cipleriKur();
  dugmeyiTazele();
  // Comes last: the send may close this screen, so nothing of it may be used after the wait.
  if (hemenGonder) {
    auto g = gonderBaslat();
    co_await g;
  }
}

// Compares keys rather than objects, because recipients are made anew from devices and search
// results at every build.
bool PaylasimGonderimEkrani::seciliMi(const Alici &a) const {
  const QString k = a.anahtar();
  return std::any_of(secim_.begin(), secim_.end(), [&](const Alici &s) { return s.anahtar() == k; });
}

// Toggles: a recipient with the same key is removed, otherwise this one is appended, so a key
// occurs at most once. The list itself is not rebuilt, only its marks, the chips and the button.
void PaylasimGonderimEkrani::secimDegistir(const Alici &a) {
  const QString k = a.anahtar();
  auto it = std::find_if(secim_.begin(), secim_.end(), [&](const Alici &s) { return s.anahtar() == k; });
  if (it != secim_.end())
    secim_.erase(it);
  else
    secim_.push_back(a);
  cipleriKur();
  secimiYansit();
  dugmeyiTazele();
}

// Registers a widget row with the selection. The guarded pointer turns a call into nothing once
// the row has been deleted.
void PaylasimGonderimEkrani::satiriYansit(const QString &anahtar, QWidget *satir) {
  QPointer<QCheckBox> kutu = satir->findChild<QCheckBox *>(QStringLiteral("gonderim_secim_kutusu"));
  yansitmalar_.push_back({anahtar, [kutu](bool secili) {
                            if (kutu)
                              kutu->setChecked(secili);
                          }});
}

void PaylasimGonderimEkrani::secimiYansit() {
  // The shown rows and cards follow the selection in place: with hundreds of devices a
  // rebuild per tap would remake every card.
  QSet<QString> secili;
  // The keys are gathered once, so each shown row costs one lookup instead of a walk through the
  // selection.
  for (const Alici &s : secim_)
    secili.insert(s.anahtar());
  for (const auto &[anahtar, ayarla] : yansitmalar_)
    ayarla(secili.contains(anahtar));
  // Null in the search mode and under the empty message, where there is no such button.
  if (tumuDugmesi_) {
    const std::vector<Cihaz> cihazlar = kullanilabilirCihazlar();
    // Looks up cihazId directly, so it relies on a device recipient's key being that id. Change
    // the key and this test has to change with it.
    const bool hepsi = !cihazlar.empty() && std::all_of(cihazlar.begin(), cihazlar.end(), [&](const Cihaz &c) {
      return secili.contains(c.cihazId);
    });
    tumuDugmesi_->setText(
        AppL10n::t(hepsi ? QStringLiteral("gonderim_secimi_kaldir") : QStringLiteral("gonderim_tumunu_sec")));
  }
}

// Removes the usable devices if they are all selected, otherwise adds the missing ones. With one
// of three selected the first press adds two and the second removes three. Recipients with other
// keys stay selected.
void PaylasimGonderimEkrani::tumunuSecVeyaKaldir() {
  const std::vector<Cihaz> cihazlar = kullanilabilirCihazlar();
  const bool hepsi = std::all_of(cihazlar.begin(), cihazlar.end(),
                                 [&](const Cihaz &c) { return seciliMi(Alici::cihazdan(c)); });
  for (const Cihaz &c : cihazlar) {
    const Alici a = Alici::cihazdan(c);
    if (hepsi)
      std::erase_if(secim_, [&](const Alici &s) { return s.anahtar() == a.anahtar(); });
    else if (!seciliMi(a))
      secim_.push_back(a);
  }
  cipleriKur();
  secimiYansit();
  dugmeyiTazele();
}

// Results replace the earlier ones as a whole and end the waiting state, so the list is rebuilt.
void PaylasimGonderimEkrani::bulunanlariAyarla(QList<BulunanKullanici> liste) {
  bulunanlar_ = std::move(liste);
  araniyor_ = false;
  sonuclariKur();
}

void PaylasimGonderimEkrani::aramaDegisti(const QString &metin) {
  // Drops the pending timer first: further typing starts the wait again, and a half-typed name is
  // not searched.
  aramaZamanlayici_.reset();
  const QString t = metin.trimmed();
  if (t.size() < 3) {
    // Worked out before the fields are reset, since afterwards nothing would show that the list
    // had been in the search mode.
    const bool degisti = araniyor_ || !bulunanlar_.isEmpty() || aramaKipinde_;
    bulunanlar_.clear();
    araniyor_ = false;
    // Typing within the device mode leaves the grid as it is.
    if (degisti)
      sonuclariKur();
    return;
  }
  // The third character switches the mode at once. Further typing leaves the shown results alone
  // until the timer fires.
  if (!aramaKipinde_)
    sonuclariKur();
  aramaZamanlayici_ = saat().zamanlayiciYap();
  aramaZamanlayici_->baslat(kAramaBeklemeMs, false, [this, t] {
    // Set before the request, so that an answer arriving during the call can clear it again.
    araniyor_ = true;
    if (internetEslesme && internetEslesme->bagliMi())
      internetEslesme->kullaniciAra(t);
    sonuclariKur();
  });
}

void PaylasimGonderimEkrani::sonuclariKur() {
  const Tema &t = SakinYuzey::gecerli();
  // The old callbacks belong to rows about to be replaced. Cleared before the new rows register
  // themselves.
  yansitmalar_.clear();
  // The button is deleted with the former content, so the pointer must not survive it.
  tumuDugmesi_ = nullptr;
  // Remembers which mode the list was built for; aramaDegisti uses it to rebuild only when the
  // mode changes.
  aramaKipinde_ = arama_->text().trimmed().size() >= 3;
  auto *icerik = new QWidget;
  icerik->setObjectName(QStringLiteral("gonderim_sonuc_icerigi"));
  auto *v = new QVBoxLayout(icerik);
  v->setContentsMargins(16, 0, 16, 80); // room for the send button
  const auto ortaMetin = [&](const QString &ad, const QString &m) {
    auto *l = _etiket(m, t.metinler.bodyMedium, t.renkler.onSurfaceVariant, icerik);
    l->setObjectName(ad);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    v->addStretch(1);
    v->addWidget(l);
    v->addStretch(1);
  };
  if (arama_->text().trimmed().size() >= 3) {
    // The ring appears only while there is nothing to show: earlier results stay visible during a
    // new search.
    if (araniyor_ && bulunanlar_.isEmpty()) {
      auto *halka = new IlerlemeHalkasi(32, 3, t.renkler.primary, icerik);
      halka->setObjectName(QStringLiteral("gonderim_araniyor"));
      halka->setAccessibleName(AppL10n::t(QStringLiteral("gonderim_araniyor")));
      v->addStretch(1);
      v->addWidget(halka, 0, Qt::AlignCenter);
      v->addStretch(1);
    } else if (bulunanlar_.isEmpty()) {
      ortaMetin(QStringLiteral("gonderim_sonuc_yok"), AppL10n::t(QStringLiteral("gonderim_sonuc_yok")));
    } else {
      for (const BulunanKullanici &k : std::as_const(bulunanlar_)) {
        const Alici a = Alici::kullanicidan(k);
        // A person without a name is described by the number of their devices that are online.
        const QString alt = !k.isim.isEmpty() ? k.isim
                                              : AppL10n::t(QStringLiteral("gonderim_cevrimici_cihaz"),
                                                           {{QStringLiteral("n"), QString::number(k.cevrimiciSayisi())}});
        QWidget *satir = _satir(QStringLiteral("gonderim_kullanici"), k.kullaniciAdi, alt, Simge::cihazlar,
                                seciliMi(a), [this, a] { secimDegistir(a); }, icerik);
        satiriYansit(a.anahtar(), satir);
        v->addWidget(satir);
      }
      v->addStretch(1);
    }
  } else {
    const std::vector<Cihaz> cihazlar = kullanilabilirCihazlar();
    if (cihazlar.empty() && gruplar_.empty()) {
      ortaMetin(QStringLiteral("gonderim_kayitli_yok"), AppL10n::t(QStringLiteral("gonderim_kayitli_yok")));
    } else {
      if (!gruplar_.empty()) {
        v->addWidget(_etiket(AppL10n::t(QStringLiteral("rehber_gruplar_baslik")), t.metinler.titleSmall,
                             t.renkler.onSurface, icerik));
        // One icon for every row.
        const QPixmap ikon = simgeIkonu(Simge::gruplar, 24, t.renkler.primary).pixmap(24, 24);
        const QString uye = AppL10n::t(QStringLiteral("grup_uye"));
        for (const Alici &g : gruplar_) {
          const QString alt = QString::number(g.grupCihazlari.size()) + u' ' + uye;
          auto *satir = new CizilenSatir(
              g.gorunenAd, alt, ikon, seciliMi(g), [this, g] { secimDegistir(g); }, icerik,
              g.grup ? g.grup->simge.trimmed() : QString());
          satir->setObjectName(QStringLiteral("gonderim_grup"));
          // These rows paint their own box and have no child check box for satiriYansit to find,
          // so they register a callback of their own.
          yansitmalar_.push_back({g.anahtar(), [satir = QPointer<CizilenSatir>(satir)](bool secili) {
                                    if (satir)
                                      satir->seciliAyarla(secili);
                                  }});
          v->addWidget(satir);
        }
      }
      auto *baslik = new QWidget(icerik);
      auto *bh = new QHBoxLayout(baslik);
      bh->setContentsMargins(0, 8, 0, 0);
      bh->addWidget(_etiket(AppL10n::t(QStringLiteral("gonderim_kayitli_cihazlar")), t.metinler.titleSmall,
                            t.renkler.onSurface, baslik),
                    1);
      const bool hepsi = !cihazlar.empty() && std::all_of(cihazlar.begin(), cihazlar.end(), [&](const Cihaz &c) {
        return seciliMi(Alici::cihazdan(c));
      });
      auto *tumu = new QPushButton(AppL10n::t(hepsi ? QStringLiteral("gonderim_secimi_kaldir")
                                                    : QStringLiteral("gonderim_tumunu_sec")),
                                   baslik);
      tumu->setObjectName(QStringLiteral("gonderim_tumunu_sec"));
      tumu->setFlat(true);
      tumuDugmesi_ = tumu;
      connect(tumu, &QPushButton::clicked, this, [this] { tumunuSecVeyaKaldir(); });
      bh->addWidget(tumu);
      v->addWidget(baslik);
      // The device grid: cells at most (shortest side − 44) / 3 wide, 0.72 wide to high.
      const QScreen *ekran = screen() ? screen() : QGuiApplication::primaryScreen();
      const int kisa = ekran ? std::min(ekran->availableGeometry().width(), ekran->availableGeometry().height()) : 600;
      // On a screen whose shorter side is 1080 this gives (1080 - 44) / 3 = 345. The lower bound
      // of 60 keeps the divisions below valid on tiny screens.
      const int enFazla = std::max(60, (kisa - 44) / 3);
      // The viewport less the 16 pixel margins on both sides; at least 120, because a list not
      // laid out yet may report a very small width.
      const int genislik = std::max(120, sonuclar_->viewport()->width() - 32);
      // Rounds up, so cells shrink rather than exceed the limit. With a limit of 345, a width of
      // 700 gives 2 columns of 345, and 701 gives 1065 / 355 = 3 columns, which the next line
      // makes (701 - 20) / 3 = 227 wide.
      const int sutun = std::max(1, (genislik + 10 + enFazla + 9) / (enFazla + 10));
      const int hucre = std::min(enFazla, (genislik - 10 * (sutun - 1)) / sutun);
      // The cells are placed by hand: all of one size, a grid layout only walked them
      // again on every pass of the list's layout.
      constexpr int kAra = 10;
      const int yukseklik = static_cast<int>(hucre / 0.72);
      // Rounded up for a last row that is not full: 7 devices in 3 columns need 3 rows.
      const int satirlar = (static_cast<int>(cihazlar.size()) + sutun - 1) / sutun;
      auto *izgara = new QWidget(icerik);
      izgara->setObjectName(QStringLiteral("gonderim_cihaz_izgarasi"));
      // There is no gap after the last row: three rows of 315 make 3 * 325 - 10 = 965. Without
      // devices the sum would be negative, hence the lower bound of 0.
      izgara->setFixedSize(sutun * hucre + (sutun - 1) * kAra, std::max(0, satirlar * (yukseklik + kAra) - kAra));
      int i = 0;
      for (const Cihaz &c : cihazlar) {
        auto *yer = new QWidget(izgara);
        yer->setObjectName(QStringLiteral("gonderim_cihaz_hucresi"));
        // Column from the remainder, row from the quotient: cell 4 of 3 columns, 227 by 315 each,
        // lies at x 237 and y 325.
        yer->setGeometry((i % sutun) * (hucre + kAra), (i / sutun) * (yukseklik + kAra), hucre, yukseklik);
        yer->hide(); // shown with its card: an empty cell shows nothing and cost its show

        // Looks for the card at the time of the call, as the cell may not have one yet. A card
        // made later takes its state from the selection when it is created.
        yansitmalar_.push_back({Alici::cihazdan(c).anahtar(), [yer = QPointer<QWidget>(yer)](bool secili) {
                                  if (!yer)
                                    return;
                                  if (auto *k = yer->findChild<CihazKapagi *>(QString(), Qt::FindDirectChildrenOnly))
                                    k->seciliAyarla(secili);
                                }});
        // Cells of the former content may still be waiting in this list. They are deleted with
        // that content below, and kartlariKur then drops their empty pointers.
        bekleyenKartlar_.emplace_back(yer, c);
        ++i;
      }
      v->addWidget(izgara, 0, Qt::AlignLeft | Qt::AlignTop);
      v->addStretch(1);
    }
  }
  sonuclar_->setWidget(icerik); // the former content is deleted
  kartlariKur();
  // Once more when the layout has settled (a screen laid out before it was shown).
  QTimer::singleShot(0, this, [this] { kartlariKur(); });
}

// Fills the waiting cells within reach with cards. It runs after a build, a scroll or a resize,
// and calling it again is cheap, because a filled cell leaves the list.
void PaylasimGonderimEkrani::kartlariKur() {
  std::erase_if(bekleyenKartlar_, [](const auto &p) { return !p.first; });
  QWidget *icerik = sonuclar_->widget();
  if (bekleyenKartlar_.empty() || !icerik)
    return;
  // Applies the pending layout now; otherwise the grid's position, which the test below depends
  // on, could still be the old one.
  if (icerik->layout())
    icerik->layout()->activate();
  // The viewport may not have its final height before the first layout, so the screen's own height
  // serves as the lower bound.
  const int gorunen = std::max(sonuclar_->viewport()->height(), height());
  // Reaches one view beyond the visible one: at the top, with a height of 800, cells starting at
  // up to 1600 get their cards.
  const int sinir = sonuclar_->verticalScrollBar()->value() + 2 * gorunen;
  // The predicate does the work as well: it builds the card and returns true to take the cell off
  // the list, or false to leave it waiting.
  std::erase_if(bekleyenKartlar_, [&](const std::pair<QPointer<QWidget>, Cihaz> &p) {
    QWidget *yer = p.first;
    // The grid's offset in the content plus the cell's offset in the grid, to compare with the
    // scroll position.
    if (yer->parentWidget()->y() + yer->y() > sinir)
      return false;
    const Alici a = Alici::cihazdan(p.second);
    auto *kapak = new CihazKapagi(p.second, &vt_, [this, a] { secimDegistir(a); }, seciliMi(a), yer);
    kapak->setObjectName(QStringLiteral("gonderim_cihaz"));
    // A painted card: its name for assistive tools (its state is its description).
    kapak->setAccessibleName(CihazKapagi::gorunenAd(p.second));
    kapak->setGeometry(yer->rect());
    kapak->show();
    yer->show();
    return true;
  });
}

// Rebuilds the chips from the selection and hides the strip when it is empty. The old chips are
// deleted immediately, so this must not run inside the event of one of them.
void PaylasimGonderimEkrani::cipleriKur() {
  const Tema &t = SakinYuzey::gecerli();
  while (QLayoutItem *o = ciplerYatay_->takeAt(0)) {
    // The stretch at the end has no widget; deleting the null pointer does nothing.
    delete o->widget();
    delete o;
  }
  for (const Alici &a : secim_) {
    auto *cip = new QWidget(cipler_);
    cip->setObjectName(QStringLiteral("gonderim_cip"));
    auto *h = new QHBoxLayout(cip);
    h->setContentsMargins(8, 2, 2, 2);
    auto *simge = new QLabel(cip);
    temaliSimge(simge, a.grup ? Simge::gruplar : Simge::cihazlar, 16, temaRengi(&RenkSemasi::onSurface));
    h->addWidget(simge);
    h->addWidget(_etiket(a.gorunenAd, t.metinler.labelLarge, t.renkler.onSurface, cip));
    auto *kaldir = new QToolButton(cip);
    kaldir->setObjectName(QStringLiteral("gonderim_cip_kaldir"));
    kaldir->setAutoRaise(true);
    kaldir->setToolTip(AppL10n::t(QStringLiteral("gonderim_alici_kaldir")));
    temaliSimge(kaldir, Simge::kapat, 14, temaRengi(&RenkSemasi::onSurface));
    connect(kaldir, &QToolButton::clicked, this, [this, a] {
      // Put off until the click has been handled, because removing the recipient deletes the chip
      // and with it the button that sent the signal.
      QTimer::singleShot(0, this, [this, a] {
        // secimDegistir toggles, so a second queued click would add the recipient again once the
        // first had removed it.
        if (seciliMi(a))
          secimDegistir(a);
      });
    });
    h->addWidget(kaldir);
    ciplerYatay_->addWidget(cip);
  }
  ciplerYatay_->addStretch(1);
  cipler_->setVisible(!secim_.empty());
}

// Call this after a change of the selection, the sending state or the screen's size: the width
// follows the text, and the position follows both. The number shown counts selected recipients, a
// group being one.
void PaylasimGonderimEkrani::dugmeyiTazele() {
  gonder_->setText(secim_.empty() ? AppL10n::t(QStringLiteral("gonderim_alici_sec"))
                                  : AppL10n::t(QStringLiteral("gonderim_gonder_sayi"),
                                               {{QStringLiteral("n"), QString::number(secim_.size())}}));
  gonder_->setEnabled(!secim_.empty() && !gonderiliyor_);
  gonder_->adjustSize();
  // At least 140 wide and 48 high, then placed 16 pixels from the right and bottom edges.
  gonder_->resize(std::max(gonder_->width(), 140), 48);
  gonder_->move(width() - gonder_->width() - 16, height() - gonder_->height() - 16);
}

// The floating button has to be moved by hand, and a taller view brings more cells within reach.
// The number of columns stays as it was until the next rebuild.
void PaylasimGonderimEkrani::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  dugmeyiTazele();
  kartlariKur();
}

void PaylasimGonderimEkrani::kapatVeTemizle() {
  // Only a screen opened for a batch has one to clear; a finished send clears it in the same way.
  if (partiNo_)
    PaylasimAliciServisi::instance().temizle(*partiNo_);
  ekraniKapat(this);
}

QCoro::Task<void> PaylasimGonderimEkrani::gonderBaslat() {
  // The second condition keeps a repeated click or a command's immediate send from starting the
  // same transfer twice.
  if (secim_.empty() || gonderiliyor_)
    co_return;
  QPointer<PaylasimGonderimEkrani> ben(this);
  gonderiliyor_ = true;
  dugmeyiTazele();
  // Written after dugmeyiTazele, which would put the count back.
  gonder_->setText(QStringLiteral("…"));
  // The files that exist now; none left: nothing is sent or queued, the screen stays.
  QStringList dosyalar;
  for (const PaylasilanOge &o : ogeler_)
    if (QFileInfo(o.yol).isFile())
      dosyalar << o.yol;
  if (dosyalar.isEmpty()) {
    // Released again, so the user can try once more or close the screen.
    gonderiliyor_ = false;
    dugmeyiTazele();
    KisaBildirim::goster(this, AppL10n::t(QStringLiteral("gonderim_dosya_yok")));
    co_return;
  }
  // The targets are fixed now: taps during the send change nothing.
  std::vector<gonderim_bicim::Hedef> hedefler = gonderim_bicim::duzlestir(secim_);
  // Chosen for each send, so the services reflect what is present at this moment.
  gonderim_bicim::GonderimServisleri s = _servisKurucu() ? _servisKurucu()(vt_) : _surecServisleri();
  const std::vector<Cihaz> cihazlar = kullanilabilirCihazlar();
  // Captures its own copy of the devices, so it does not depend on the screen during the wait. An
  // empty user id matches nothing; otherwise it would hit a device that has no user either.
  s.eslesikCihaz = [cihazlar](const QString &kullaniciId) -> std::optional<Cihaz> {
    for (const Cihaz &c : cihazlar)
      if (!kullaniciId.isEmpty() && c.kullaniciId == kullaniciId)
        return c;
    return std::nullopt;
  };
  auto g = gonderim_bicim::gonder(std::move(dosyalar), std::move(hedefler), std::move(s),
                                  saat().simdiMs() * 1000, saat().simdi());
  const gonderim_bicim::GonderimSonucu r = co_await g;
  // If the screen was closed during the wait, its members are gone: no result is stored and no
  // message is shown from here.
  if (!ben)
    co_return;
  if (partiNo_)
    PaylasimAliciServisi::instance().temizle(*partiNo_);
  // Counts of zero add no message. Two started and one failed give two parts joined by a dot,
  // shown as an error; the result is still true, since something was started or queued.
  QStringList mesajlar;
  if (r.baslayan > 0)
    mesajlar << AppL10n::t(QStringLiteral("gonderim_alici_gonderiliyor"),
                           {{QStringLiteral("n"), QString::number(r.baslayan)}});
  if (r.bekleyen > 0)
    mesajlar << AppL10n::t(QStringLiteral("gonderim_alici_beklemede"),
                           {{QStringLiteral("n"), QString::number(r.bekleyen)}});
  if (r.basarisiz > 0)
    mesajlar << AppL10n::t(QStringLiteral("gonderim_alici_basarisiz"),
                           {{QStringLiteral("n"), QString::number(r.basarisiz)}});
  *sonuc_ = r.baslayan + r.bekleyen > 0;
  // The result is written before this call, because gonderimEkraniniIt reads it as soon as the
  // screen is gone. What follows uses only locals.
  ekraniKapat(this);
  if (!mesajlar.isEmpty())
    aktarim::olay(mesajlar.join(QStringLiteral(" · ")), r.basarisiz > 0);
}

QCoro::Task<std::optional<bool>> gonderimEkraniniIt(std::vector<PaylasilanOge> ogeler, Veritabani &vt,
                                                    std::optional<quint64> partiNo) {
  // Without a navigator no screen is created, and the caller gets an empty result, distinct from
  // false.
  if (!ekranKancalari().it) {
    birKezYaz(QStringLiteral("Gonderim: gezgin yok → gönderme ekranı açılmadı."));
    co_return std::nullopt;
  }
  auto *ekran = new PaylasimGonderimEkrani(std::move(ogeler), vt, partiNo);
  // Taken while the screen exists. The shared value outlives it, so it can still be read after the
  // wait for the screen's destruction.
  std::shared_ptr<std::optional<bool>> sonuc = ekran->sonuc();
  ekranKancalari().it(ekran);
  auto bekle = yokOluncaBekle(ekran);
  co_await bekle;
  co_return *sonuc;
}

QCoro::Task<std::optional<bool>> gonderimEkraniDosyalarla(Veritabani &vt, std::vector<GonderimDosyasi> dosyalar) {
  std::vector<PaylasilanOge> ogeler;
  for (const GonderimDosyasi &d : dosyalar) {
    const QFileInfo f(d.yol);
    // Folders and paths that no longer exist are skipped; if nothing remains, no screen is opened
    // and the result is empty.
    if (!f.isFile())
      continue;
    PaylasilanOge o = paylasim_bicim::dosyaOgesi(d.yol, f.size());
    // Replaces the type that dosyaOgesi may have set: the caller's type counts, and an empty one
    // means none is known.
    o.tur = d.tur.isEmpty() ? std::nullopt : std::optional<QString>(d.tur);
    ogeler.push_back(std::move(o));
  }
  if (ogeler.empty())
    co_return std::nullopt;
  auto g = gonderimEkraniniIt(std::move(ogeler), vt);
  co_return co_await g;
}

// Registers the variant that takes files as the entry for sending. The task it returns ends when
// the screen has gone, or earlier if none was opened.
void gonderimGirisiniKur() {
  gonderimGirisiAyarla([](Veritabani &vt, std::vector<GonderimDosyasi> d) {
    return gonderimEkraniDosyalarla(vt, std::move(d));
  });
}

} // namespace kavilo
