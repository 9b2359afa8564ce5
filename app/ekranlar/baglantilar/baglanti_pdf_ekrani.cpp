/*
 * Downloads a linked PDF and shows it with save and share buttons; a free function at the end
 * downloads a file and saves it without a screen of its own. The constructor builds the body pages
 * and then starts indir(), which leaves its progress and result in the members. guncelle() turns
 * those members into what is visible, so a change to them has to be followed by a call to it. The
 * downloaded file belongs to the screen until the destructor removes it, and the shared kapandi_
 * flag tells a running download that the screen is gone.
 */
#include "ekranlar/baglantilar/baglanti_pdf_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/baglantilar/baglanti_tarayici_kurallari.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/kamera_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"
#include "widgets/tema_renkleri.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

QString pt(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// What the screen shows, for walks ("kavilo.baglantilar.debug=true"); no address is written.
Q_LOGGING_CATEGORY(pdfKayitlari, "kavilo.baglantilar", QtInfoMsg)

// The download's ring: filled to the share received while the size is known, a turning
// arc otherwise.
class IndirmeHalkasi final : public QWidget {
public:
  explicit IndirmeHalkasi(QWidget *ust) : QWidget(ust) {
    setFixedSize(56, 56);
    // A step of 12 degrees every 40 ms makes a full turn in 30 steps, about 1.2 seconds.
    adim_.setInterval(40);
    QObject::connect(&adim_, &QTimer::timeout, this, [this] {
      aci_ = (aci_ + 12) % 360;
      update();
    });
  }
  // An empty share means the size is unknown. The timer is started here only while the ring is
  // visible; a hidden ring gets it from showEvent, so nothing ticks behind another page.
  void ayarla(std::optional<double> oran) {
    oran_ = oran;
    if (oran_)
      adim_.stop();
    else if (isVisible())
      adim_.start();
    update();
  }

protected:
  void showEvent(QShowEvent *) override {
    if (!oran_)
      adim_.start();
  }
  void hideEvent(QHideEvent *) override { adim_.stop(); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(5, 5, -5, -5);
    p.setPen(QPen(widgets::tema().renkler.primary, 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
    // 90 * 16 puts the start at the top and the negative span fills clockwise: a share of 0.25
    // gives -1440, a quarter ring. The clamp keeps a share above 1 from passing the full circle.
    // Without a share, a fixed arc of 100 degrees has its start moved clockwise by aci_.
    if (oran_)
      p.drawArc(r, 90 * 16, -int(std::clamp(*oran_, 0.0, 1.0) * 360 * 16));
    else
      p.drawArc(r, -aci_ * 16, 100 * 16);
  }

private:
  std::optional<double> oran_;
  int aci_ = 0;
  QTimer adim_;
};

QToolButton *_altDugme(QWidget *ust, const char *ad, Simge s, const QString &metin) {
  auto *d = new QToolButton(ust);
  d->setObjectName(QString::fromLatin1(ad));
  d->setAutoRaise(true);
  d->setText(metin);
  temaliSimge(d, s, 22, temaRengi(&RenkSemasi::onSurface));
  d->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return d;
}

} // namespace

BaglantiPdfEkrani::BaglantiPdfEkrani(Veritabani &db, QString adres, QWidget *ust)
    : QWidget(ust), adres_(std::move(adres)) {
  Q_UNUSED(db); // handed on to the send screen once it exists
  setObjectName(u"baglanti_pdf_ekrani"_s);
  // Lets the screen itself take the keyboard focus, which keyPressEvent needs for the closing
  // keys.
  setFocusPolicy(Qt::StrongFocus);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto *cubuk = new QWidget(this);
  cubuk->setFixedHeight(56);
  auto *h = new QHBoxLayout(cubuk);
  h->setContentsMargins(8, 0, 8, 0);
  auto *geri = new QToolButton(cubuk);
  geri->setObjectName(u"geri"_s);
  geri->setAutoRaise(true);
  temaliSimge(geri, Simge::solOk, 22, temaRengi(&RenkSemasi::onSurface));
  geri->setToolTip(pt("kapat"));
  // The close hook may be unset; the button then does nothing.
  connect(geri, &QToolButton::clicked, this, [this] {
    if (auto &k = ekranKancalari().kapat)
      k(this);
  });
  h->addWidget(geri);
  baslik_ = new QLabel(cubuk);
  baslik_->setObjectName(u"baglanti_pdf_basligi"_s);
  baslik_->setTextFormat(Qt::PlainText);
  baslik_->setMinimumWidth(40);
  QFont f = baslik_->font();
  f.setPixelSize(18);
  f.setBold(true);
  baslik_->setFont(f);
  h->addWidget(baslik_, 1);
  v->addWidget(cubuk);

  govde_ = new QStackedWidget(this);
  auto *bekleme = new QWidget(govde_);
  auto *bv = new QVBoxLayout(bekleme);
  halka_ = new IndirmeHalkasi(bekleme);
  halka_->setObjectName(u"baglanti_pdf_halkasi"_s);
  bv->addWidget(halka_, 0, Qt::AlignCenter);
  // The waiting page must be added first: guncelle() selects it by index 0, the other two by
  // pointer.
  govde_->addWidget(bekleme);
  hata_ = new QLabel(pt("baglanti_indirilemedi"), govde_);
  hata_->setObjectName(u"baglanti_indirilemedi"_s);
  hata_->setTextFormat(Qt::PlainText);
  hata_->setAlignment(Qt::AlignCenter);
  hata_->setWordWrap(true);
  hata_->setContentsMargins(32, 32, 32, 32);
  govde_->addWidget(hata_);
  gorunum_ = new PdfSayfaGorunumu(govde_);
  gorunum_->setObjectName(u"baglanti_pdf_gorunumu"_s);
  govde_->addWidget(gorunum_);
  v->addWidget(govde_, 1);

  altCubuk_ = new QWidget(this);
  altCubuk_->setFixedHeight(60);
  auto *a = new QHBoxLayout(altCubuk_);
  kaydet_ = _altDugme(altCubuk_, "kaydet", Simge::belge, pt("kaydet"));
  connect(kaydet_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(kaydet(), u"BaglantiPdf"_s); });
  auto *paylas = _altDugme(altCubuk_, "baglanti_pdf_paylas", Simge::disariAc, pt("baglanti_pdf_paylas"));
  // The local button hides the method of the same name, hence the explicit this.
  connect(paylas, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(this->paylas(), u"BaglantiPdf"_s); });
  a->addStretch(1);
  a->addWidget(kaydet_);
  a->addStretch(1);
  a->addWidget(paylas);
  a->addStretch(1);
  v->addWidget(altCubuk_);
  birKezYaz(u"BaglantiPdf: gönderim ekranı yok → gönder sunulmadı."_s);

  // Needs every widget above to exist, as it touches the title, the body, the ring and the bottom
  // bar.
  guncelle();
  arkaPlandaBaslat(indir(), u"BaglantiPdf"_s);
}

BaglantiPdfEkrani::~BaglantiPdfEkrani() {
  // A running download is given up; a shown file goes at once.
  *kapandi_ = true;
  if (dosya_)
    QFile::remove(*dosya_);
}

// Picks the page in a fixed order: a failure first, then a file, else waiting. The bottom bar
// shows only with a file, since saving and sharing both read dosya_.
void BaglantiPdfEkrani::guncelle() {
  baslik_->setText(baslik_->fontMetrics().elidedText(ad_, Qt::ElideRight, std::max(40, baslik_->width())));
  baslik_->setToolTip(ad_);
  if (basarisiz_)
    govde_->setCurrentWidget(hata_);
  else if (dosya_)
    govde_->setCurrentWidget(gorunum_);
  else
    govde_->setCurrentIndex(0);
  // The cast holds because the constructor puts nothing but an IndirmeHalkasi into halka_.
  static_cast<IndirmeHalkasi *>(halka_)->ayarla(ilerleme_);
  altCubuk_->setVisible(dosya_ && !basarisiz_);
  kaydet_->setEnabled(!kaydedildi_);
  temaliSimge(kaydet_, kaydedildi_ ? Simge::onay : Simge::belge, 22, temaRengi(&RenkSemasi::onSurface));
  qCDebug(pdfKayitlari).noquote() << u"BaglantiPdf: durum indirildi=%1 hata=%2 sayfalar=%3"_s.arg(int(bitti_))
                                         .arg(int(basarisiz_))
                                         .arg(dosya_ ? gorunum_->sayfaSayisi() : 0);
}

// The screen can be destroyed while the download is awaited, so the guarded pointer and the flag
// are kept as locals of the coroutine, and no member may be touched after the await before both
// are checked.
QCoro::Task<void> BaglantiPdfEkrani::indir() {
  QPointer<BaglantiPdfEkrani> ben(this);
  const std::shared_ptr<bool> kapandi = kapandi_;
  BaglantiServisi::IlerlemeIslevi ilerleme = [ben](qint64 alinan, std::optional<qint64> toplam) {
    // Without a known total ilerleme_ stays empty and the ring keeps turning; 512 of 2048 bytes
    // gives 0.25.
    if (ben && toplam && *toplam > 0) {
      ben->ilerleme_ = double(alinan) / double(*toplam);
      ben->guncelle();
    }
  };
  const QString adres = adres_;
  auto indirme = BaglantiServisi::dosyaIndir(adres, std::move(ilerleme), kapandi);
  const std::optional<IndirilenDosya> d = co_await std::move(indirme);
  if (!ben || *kapandi) {
    // Closed meanwhile: what still completed is not left behind.
    if (d)
      QFile::remove(d->dosya);
    co_return;
  }
  // Set on failure as well: it marks the end of the download, not its success.
  bitti_ = true;
  if (!d) {
    basarisiz_ = true;
  } else {
    dosya_ = d->dosya;
    ad_ = d->ad;
    // A document the view cannot load is not a failed download: basarisiz_ stays false, so save
    // and share remain offered and only the log tells the reason.
    if (!gorunum_->yukle(d->dosya))
      qInfo().noquote() << u"BaglantiPdf: belge gösterilemedi: "_s + gorunum_->yuklemeHatasi();
  }
  guncelle();
}

QCoro::Task<void> BaglantiPdfEkrani::kaydet() {
  if (!dosya_ || kaydedildi_)
    co_return;
  QPointer<BaglantiPdfEkrani> ben(this);
  KayitSecenekleri s;
  s.dokuman = true;
  // Only the last suffix is cut: "rapor.v2.pdf" gives "rapor.v2". A name like ".pdf" leaves
  // nothing, and s.ad then keeps its default.
  const QString taban = QFileInfo(ad_).completeBaseName();
  if (!taban.isEmpty())
    s.ad = taban;
  const std::vector<KameraCekim> cekimler{{*dosya_, u"dokuman"_s}};
  try {
    auto kayit = KameraServisi::cekimleriKaydet(cekimler, s);
    co_await std::move(kayit);
  } catch (const std::exception &h) {
    // kaydedildi_ stays false after a failure, so the button remains enabled for another try.
    qWarning().noquote() << u"BaglantiPdf: kaydedilemedi: "_s + QString::fromUtf8(h.what());
    co_return;
  }
  if (!ben)
    co_return;
  kaydedildi_ = true;
  guncelle();
  KisaBildirim::goster(this, pt("baglanti_pdf_kaydedildi"));
}

// Nothing of the screen is used after the await, so no guard is needed here for a screen closed
// meanwhile.
QCoro::Task<void> BaglantiPdfEkrani::paylas() {
  if (!dosya_)
    co_return;
  const QStringList yollar{*dosya_};
  auto pencere = PaylasimPenceresi::ac(this, yollar);
  co_await std::move(pencere);
}

void BaglantiPdfEkrani::keyPressEvent(QKeyEvent *e) {
  const bool geri = e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) ||
                    e->key() == Qt::Key_Back;
  // Other keys go to the base class, so they can still reach a parent widget.
  if (!geri)
    return QWidget::keyPressEvent(e);
  e->accept();
  if (auto &k = ekranKancalari().kapat)
    k(this);
}

namespace {

// The window may have closed during a download; the guarded pointer is then null and the notice is
// dropped.
void _pBildir(const QPointer<QWidget> &pencere, const QString &metin) {
  if (pencere)
    KisaBildirim::goster(pencere, metin);
}

} // namespace

// Holds on to the top-level window instead of baglam, so the result is still announced when the
// widget that asked is gone. The address is taken by value because the coroutine outlives the
// caller's statement.
QCoro::Task<void> baglantiDosyasiniIndir(QWidget *baglam, QString adres, std::optional<QString> tur) {
  QPointer<QWidget> pencere(baglam ? baglam->window() : nullptr);
  _pBildir(pencere, pt("baglanti_indiriliyor"));
  const std::optional<IndirilenDosya> d = co_await BaglantiServisi::dosyaIndir(adres);
  // Takes the "downloading" notice away before a result is shown.
  if (pencere)
    if (auto *b = KisaBildirim::gorunen(pencere))
      b->deleteLater();
  if (!d) {
    _pBildir(pencere, pt("baglanti_indirilemedi"));
    co_return;
  }
  const QString ad = d->ad;
  // A kind given by the caller wins; otherwise it is derived from the downloaded file's name.
  const QString kind = tur ? *tur : tarayici::indirmeTuru(ad);
  const QString kok = QFileInfo(ad).completeBaseName();
  KayitSecenekleri s;
  s.dokuman = kind == QLatin1StringView("dokuman");
  if (!kok.isEmpty())
    s.ad = kok;
  std::vector<KameraCekim> cekimler;
  cekimler.push_back(KameraCekim{d->dosya, kind});
  bool tamam = false;
  try {
    co_await KameraServisi::cekimleriKaydet(std::move(cekimler), std::move(s));
    tamam = true;
  } catch (const std::exception &) {
  }
  // Placed after the try block so that the download is removed whether the save succeeded or
  // threw; it must not move before the await, as the save is given this path.
  QFile::remove(d->dosya);
  // The failure text is the default, and only a completed save replaces it.
  QString metin = pt("baglanti_indirilemedi");
  if (tamam)
    metin = AppL10n::t(QStringLiteral("baglanti_indirildi")).replace(QStringLiteral("{ad}"), ad);
  _pBildir(pencere, metin);
}

} // namespace kavilo
