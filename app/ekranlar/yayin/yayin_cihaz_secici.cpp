/*
 * Lets the user choose a TV, or opens the TV menu when one is already chosen. The picker starts a
 * numbered search, and each result replaces the device list, rebuilds the rows and then refreshes
 * what is visible. A tapped row and a typed address both end in sec, which hands the device to the
 * casting controller and closes the sheet. The flag seciliyor_ is shared by these paths so that
 * one choice runs at a time. The picker can be destroyed during any wait, so its coroutines hold a
 * QPointer to it and check that before touching members again.
 */
#include "ekranlar/yayin/yayin_cihaz_secici.h"

#include "cekirdek/gorev.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/tv_rehberi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/tema_renkleri.h"
#include "widgets/yayin/yayin_dugmeleri.h"

#include "telvora/broadcast.h"
#include "telvora/cast_device.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavilo {

namespace {

const QString kSeciciBileseni = QStringLiteral("YayinCihazSecici");
const QString kSatirStili = QStringLiteral("QPushButton{background:transparent;border:none;border-radius:12px;}"
                                           "QPushButton:hover{background:palette(midlight);}");

QString _st(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// Shared look of the picker's text buttons. The colour is read inside the style function, so each
// run of it uses the theme of that moment.
QPushButton *_metinDugmesi(QWidget *ust, const QString &ad, Simge simge, const QString &metin) {
  auto *d = new QPushButton(metin, ust);
  d->setObjectName(ad);
  d->setFlat(true);
  temaliSimge(d, simge, 18, temaRengi(&RenkSemasi::primary));
  temaliStil(d, [] {
    return QStringLiteral("QPushButton{text-align:left;padding:6px 8px;border:none;background:transparent;"
                          "color:%1;}QPushButton:hover{background:palette(midlight);}")
        .arg(widgets::tema().renkler.primary.name());
  });
  return d;
}

// Stores the flag first, then shows the guide while the picker is open.
QCoro::Task<void> _rehberiIlkKez(TercihDeposu &depo, QString anahtar, QPointer<YayinCihazSecici> secici) {
  // The key is a by-value parameter, so it lives in the coroutine's own frame across this wait.
  QCoro::Task<bool> yazma = depo.mantiksalYaz(anahtar, true);
  const bool yazildi = co_await std::move(yazma);
  // If the flag could not be stored, the guide stays closed, so it is never shown by this path
  // without being recorded.
  if (!yazildi || !secici)
    co_return;
  emit secici->rehberIstendi();
  QCoro::Task<void> rehber = tvDlnaRehberiAc(secici);
  co_await std::move(rehber);
}

} // namespace

// Only builds the dialog; showing it and deciding when it is deleted are left to the caller.
QDialog *yansitmaDialogu(QWidget *ust) {
  auto *d = new QDialog(ust);
  d->setObjectName(QStringLiteral("yansitma_dialogu"));
  d->setWindowTitle(_st("yayin_ekrani_yansit"));
  auto *v = new QVBoxLayout(d);
  auto *simge = new QLabel(d);
  temaliSimge(simge, Simge::bilgisayar, 36, temaRengi(&RenkSemasi::primary));
  v->addWidget(simge, 0, Qt::AlignHCenter);
  v->addWidget(yayinYazisi(d, QStringLiteral("baslik"), _st("yayin_ekrani_yansit"), true, 1.2));
  auto *metin = yayinYazisi(d, QStringLiteral("metin"), _st("yayin_yansit_yonerge"));
  metin->setMinimumWidth(320);
  v->addWidget(metin);
  auto *tamam = new QPushButton(_st("tamam"), d);
  tamam->setObjectName(QStringLiteral("tamam"));
  tamam->setDefault(true);
  QObject::connect(tamam, &QPushButton::clicked, d, &QDialog::accept);
  v->addWidget(tamam, 0, Qt::AlignRight);
  return d;
}

// Builds the address prompt without showing it. The caller finds the input field by its object
// name "adres", so that name must stay in step with adresleEkle.
QDialog *adresDialogu(QWidget *ust) {
  auto *d = new QDialog(ust);
  d->setObjectName(QStringLiteral("adres_dialogu"));
  d->setWindowTitle(_st("yayin_ip_ekle"));
  auto *v = new QVBoxLayout(d);
  v->addWidget(yayinYazisi(d, QStringLiteral("baslik"), _st("yayin_ip_ekle"), true, 1.2));
  auto *alan = new QLineEdit(d);
  alan->setObjectName(QStringLiteral("adres"));
  alan->setPlaceholderText(_st("yayin_ip_ipucu"));
  alan->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  alan->setMinimumWidth(300);
  v->addWidget(alan);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch();
  auto *iptal = new QPushButton(_st("iptal"), d);
  iptal->setObjectName(QStringLiteral("iptal"));
  auto *tamam = new QPushButton(_st("tamam"), d);
  tamam->setObjectName(QStringLiteral("tamam"));
  dugmeler->addWidget(iptal);
  dugmeler->addWidget(tamam);
  v->addLayout(dugmeler);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(tamam, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(alan, &QLineEdit::returnPressed, d, &QDialog::accept);
  alan->setFocus();
  return d;
}

QCoro::Task<void> sistemYansitmasiniAc(QWidget *baglam) {
  // The Windows form launches yayin_windows::yansitmaAyarlariUri(); here nothing can be
  // launched, which is the launch's failure: the instructions show.
  QPointer<QWidget> yer(baglam);
  if (!yer)
    co_return;
  QDialog *d = yansitmaDialogu(yer->window());
  // Nothing is read from this dialog after the wait, so it may delete itself on closing. The
  // address prompt cannot do this, because its text is fetched afterwards.
  d->setAttribute(Qt::WA_DeleteOnClose);
  QCoro::Task<int> bekleme = dialogBekle(d);
  co_await std::move(bekleme);
}

QCoro::Task<void> yayinCihaziSec(QWidget *baglam) {
  // With a TV already chosen the menu takes the picker's place, and no search is started.
  if (YayinServisi::ornek().cihaz()) {
    QCoro::Task<void> menu = tvMenusuAc(baglam);
    co_await std::move(menu);
    co_return;
  }
  QPointer<QWidget> yer(baglam);
  if (!yer)
    co_return;
  // The argument true makes the constructor begin the search, so it is already under way when the
  // sheet is asked to open.
  QCoro::Task<void> acilis = seciciyiGoster(yer, new YayinCihazSecici(true));
  co_await std::move(acilis);
}

QCoro::Task<void> seciciyiGoster(QWidget *baglam, YayinCihazSecici *secici) {
  QCoro::Task<bool> acilis = altSayfadaGoster(baglam, secici, AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::sigan));
  co_await std::move(acilis);
}

// The device list is a raw pointer owned by this object and deleted in the destructor. Every child
// widget that durumuGoster reads must exist before the first call to it near the end.
YayinCihazSecici::YayinCihazSecici(bool baslat, QWidget *ust)
    : QWidget(ust), cihazlar_(new QList<telvora::CastDevice>), abonelik_(std::make_unique<telvora::Subscription>()) {
  setObjectName(QStringLiteral("yayin_cihaz_secici"));
  const auto &r = widgets::tema().renkler;
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(16, 4, 16, 16);
  v->setSpacing(6);
  v->addWidget(yayinYazisi(this, QStringLiteral("yayin_baslik"), _st("yayin_baslik"), true, 1.2));
  v->addWidget(yayinYazisi(this, QStringLiteral("yayin_ayni_ag"), _st("yayin_ayni_ag"), false, 0.85));

  auto *kaydirma = new QScrollArea(this);
  kaydirma->setObjectName(QStringLiteral("cihaz_listesi_kaydirma"));
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  const QScreen *ekran = screen();
  const int ekranBoyu = ekran ? ekran->availableGeometry().height() : 800;
  // The height limit is stored as a property for durumuGoster to apply. With the fallback height
  // of 800 it is 360 pixels.
  kaydirma->setProperty("enCok", int(ekranBoyu * 0.45));
  liste_ = new QWidget(kaydirma);
  liste_->setObjectName(QStringLiteral("cihaz_listesi"));
  listeYerlesim_ = new QVBoxLayout(liste_);
  listeYerlesim_->setContentsMargins(0, 0, 0, 0);
  listeYerlesim_->setSpacing(2);
  kaydirma->setWidget(liste_);
  kaydirma->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  v->addWidget(kaydirma);

  yok_ = yayinYazisi(this, QStringLiteral("yayin_cihaz_yok"), _st("yayin_cihaz_yok"));
  yok_->setAlignment(Qt::AlignCenter);
  v->addWidget(yok_);

  aramaSatiri_ = new QWidget(this);
  aramaSatiri_->setObjectName(QStringLiteral("yayin_araniyor"));
  auto *ah = new QHBoxLayout(aramaSatiri_);
  ah->setContentsMargins(8, 6, 8, 6);
  ah->addWidget(new IlerlemeHalkasi(18, 2, r.primary, aramaSatiri_));
  ah->addWidget(yayinYazisi(aramaSatiri_, QStringLiteral("metin"), _st("yayin_araniyor")), 1);
  v->addWidget(aramaSatiri_);
  tekrar_ = _metinDugmesi(this, QStringLiteral("yayin_tekrar_ara"), Simge::yenile, _st("yayin_tekrar_ara"));
  connect(tekrar_, &QPushButton::clicked, this, &YayinCihazSecici::ara);
  v->addWidget(tekrar_);
  auto *ip = _metinDugmesi(this, QStringLiteral("yayin_ip_ekle"), Simge::baglanti, _st("yayin_ip_ekle"));
  connect(ip, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(adresleEkle(), kSeciciBileseni); });
  v->addWidget(ip);
  auto *rehber = _metinDugmesi(this, QStringLiteral("tv_rehber_buton"), Simge::oklar, _st("tv_rehber_buton"));
  connect(rehber, &QPushButton::clicked, this, [this] {
    emit rehberIstendi();
    arkaPlandaBaslat(tvDlnaRehberiAc(this), kSeciciBileseni);
  });
  v->addWidget(rehber);
  auto *cizgi = new QFrame(this);
  cizgi->setFrameShape(QFrame::HLine);
  v->addWidget(cizgi);
  auto *yansit = new QPushButton(this);
  yansit->setObjectName(QStringLiteral("yayin_ekrani_yansit"));
  yansit->setFlat(true);
  yansit->setStyleSheet(kSatirStili);
  yansit->setMinimumHeight(56);
  auto *yh = new QHBoxLayout(yansit);
  auto *ys = new QLabel(yansit);
  temaliSimge(ys, Simge::bilgisayar, 22, temaRengi(&RenkSemasi::onSurface));
  yh->addWidget(ys);
  auto *yv = new QVBoxLayout;
  yv->addWidget(yayinYazisi(yansit, QStringLiteral("baslik"), _st("yayin_ekrani_yansit"), true));
  yv->addWidget(yayinYazisi(yansit, QStringLiteral("alt"), _st("yayin_ekrani_yansit_alt"), false, 0.85));
  yh->addLayout(yv, 1);
  // The labels cover the button's surface; letting mouse events through makes a click on the text
  // or the icon reach the button.
  for (QLabel *l : yansit->findChildren<QLabel *>())
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(yansit, &QPushButton::clicked, this, [this] {
    // The window is remembered before closing because the instructions need a parent that outlasts
    // the picker.
    QPointer<QWidget> pencere = window();
    kapat();
    if (pencere)
      arkaPlandaBaslat(sistemYansitmasiniAc(pencere), kSeciciBileseni);
  });
  v->addWidget(yansit);
  // Sets a valid idle view even when no search is started; ara refreshes it again.
  durumuGoster();
  if (baslat)
    ara();
}

// Cancels the subscription before the list its callbacks fill is deleted, then has the controller
// stop discovery.
YayinCihazSecici::~YayinCihazSecici() {
  abonelik_->cancel();
  YayinServisi::ornek().kesfiDurdur();
  delete cihazlar_;
}

int YayinCihazSecici::satirSayisi() const { return int(satirlar_.size()); }

QPushButton *YayinCihazSecici::satir(int i) const { return i >= 0 && i < satirlar_.size() ? satirlar_[i] : nullptr; }

// Starts a search from scratch, dropping the previous one and its devices. It serves both the
// first search and the retry button.
void YayinCihazSecici::ara() {
  abonelik_->cancel();
  // Callbacks carry the number of their search. If search 1 is replaced by search 2, a late result
  // or end from search 1 no longer matches and is ignored.
  const quint64 no = ++aramaNo_;
  araniyor_ = true;
  cihazlar_->clear();
  listeyiKur();
  durumuGoster();
  auto akis = YayinServisi::ornek().kesfet();
  // With no discovery stream the search ends at once, so the view does not stay on "searching".
  if (!akis) {
    aramaBitti();
    return;
  }
  QPointer<YayinCihazSecici> p(this);
  *abonelik_ = akis->listen(
      [p, no](const QList<telvora::CastDevice> &l) {
        if (p && p->aramaNo_ == no)
          p->cihazlarGeldi(l);
      },
      [](const QString &) {},
      [p, no] {
        if (p && p->aramaNo_ == no)
          p->aramaBitti();
      });
}

// Each result is taken as the whole list, not as an addition. The rows are rebuilt first because
// durumuGoster works on the new ones.
void YayinCihazSecici::cihazlarGeldi(const QList<telvora::CastDevice> &liste) {
  *cihazlar_ = liste;
  listeyiKur();
  durumuGoster();
}

void YayinCihazSecici::aramaBitti() {
  araniyor_ = false;
  durumuGoster();
  // The guide is offered only when the search ended with no device at all.
  if (cihazlar_->isEmpty())
    ilkRehber();
}

// Shows the guide by itself once. Without settings nothing happens; a flag that was never stored
// counts as not shown yet.
void YayinCihazSecici::ilkRehber() {
  if (!ayarlar)
    return;
  TercihDeposu &depo = ayarlar->depo();
  const QString anahtar = QString::fromLatin1(kRehberGosterildiAnahtari);
  if (depo.mantiksal(anahtar).value_or(false))
    return;
  arkaPlandaBaslat(_rehberiIlkKez(depo, anahtar, this), kSeciciBileseni);
}

// Makes one row per device, in list order, so a row's index is also its index in cihazlar_. New
// rows start enabled with their ring hidden and the scroll area keeps its old height, so
// durumuGoster must follow.
void YayinCihazSecici::listeyiKur() {
  for (QPushButton *d : satirlar_) {
    // Deletion waits for the event loop, so old rows exist for a while beside the new ones. Hiding
    // takes them out of the layout's space, and clearing the name keeps a lookup of "cihaz_0" from
    // finding the old row.
    d->hide();
    d->setObjectName(QString());
    d->deleteLater();
  }
  satirlar_.clear();
  // The old index says nothing about the new list, so no row is marked until the next tap.
  seciliSatir_ = -1;
  const auto &r = widgets::tema().renkler;
  int i = 0;
  for (const telvora::CastDevice &c : *cihazlar_) {
    const bool cc = c.protocol() == telvora::CastProtocol::chromecast;
    auto *d = new QPushButton(liste_);
    d->setObjectName(QStringLiteral("cihaz_%1").arg(i));
    d->setFlat(true);
    d->setStyleSheet(kSatirStili);
    d->setMinimumHeight(56);
    // The button itself has no text, since the name sits in a child label; this gives assistive
    // tools something to read.
    d->setAccessibleName(c.name());
    auto *h = new QHBoxLayout(d);
    h->setContentsMargins(8, 4, 8, 4);
    auto *s = new QLabel(d);
    temaliSimge(s, cc ? Simge::yayin : Simge::bilgisayar, 22, temaRengi(&RenkSemasi::onSurface));
    h->addWidget(s);
    auto *metinler = new QVBoxLayout;
    auto *ad = new QLabel(d);
    ad->setObjectName(QStringLiteral("ad"));
    // The name comes from the device, so it is shown literally and not interpreted as rich text.
    ad->setTextFormat(Qt::PlainText);
    // The ignored width hint keeps a long name from widening the row and with it the sheet.
    ad->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QString tek = c.name();
    tek.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The label holds a single line shortened to 360 pixels; the uncut name stays available in
    // this property.
    ad->setProperty("tam", tek);
    ad->setText(ad->fontMetrics().elidedText(tek, Qt::ElideRight, 360));
    QFont f = ad->font();
    f.setBold(true);
    ad->setFont(f);
    auto *alt = new QLabel(cc ? QStringLiteral("Google Cast") : QStringLiteral("DLNA"), d);
    alt->setObjectName(QStringLiteral("alt"));
    alt->setTextFormat(Qt::PlainText);
    metinler->addWidget(ad);
    metinler->addWidget(alt);
    h->addLayout(metinler, 1);
    auto *halka = new IlerlemeHalkasi(18, 2, r.primary, d);
    halka->setObjectName(QStringLiteral("ilerleme"));
    halka->hide();
    h->addWidget(halka);
    for (QLabel *l : d->findChildren<QLabel *>())
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int no = i;
    connect(d, &QPushButton::clicked, this, [this, no] { satirSec(no); });
    listeYerlesim_->addWidget(d);
    satirlar_ << d;
    ++i;
  }
}

// Brings the whole view in line with araniyor_, seciliyor_, seciliSatir_ and the rows. It changes
// none of those, so it can be called after any change to them.
void YayinCihazSecici::durumuGoster() {
  // An empty list means "none found" only once the search is over; until then the searching row is
  // shown instead.
  yok_->setVisible(cihazlar_->isEmpty() && !araniyor_);
  aramaSatiri_->setVisible(araniyor_);
  tekrar_->setVisible(!araniyor_);
  tekrar_->setEnabled(!seciliyor_);
  for (int i = 0; i < satirlar_.size(); ++i) {
    // All rows are locked during a choice, while the ring turns only on the tapped one. A device
    // found by address has no row, so no ring need appear.
    satirlar_[i]->setEnabled(!seciliyor_);
    if (auto *h = satirlar_[i]->findChild<IlerlemeHalkasi *>(QStringLiteral("ilerleme")))
      h->setVisible(seciliyor_ && i == seciliSatir_);
  }
  // The list takes the rows' height, at most 45 % of the screen, then scrolls.
  if (auto *k = findChild<QScrollArea *>(QStringLiteral("cihaz_listesi_kaydirma"))) {
    liste_->adjustSize();
    // Each row adds its height plus one spacing. Three rows of 56 with spacing 2 give 174; with a
    // limit of 360, six rows (348) fit and seven (406) scroll. No rows give 0.
    int h = 0;
    for (QPushButton *d : satirlar_)
      h += std::max(d->minimumHeight(), d->sizeHint().height()) + listeYerlesim_->spacing();
    k->setFixedHeight(std::min(h, k->property("enCok").toInt()));
  }
}

void YayinCihazSecici::satirSec(int i) {
  // A second tap while a TV is being chosen would choose two in turn.
  if (seciliyor_ || i < 0 || i >= cihazlar_->size())
    return;
  // Must be set before sec is called, because sec refreshes the view before its first wait and the
  // ring is placed by this index.
  seciliSatir_ = i;
  arkaPlandaBaslat(sec((*cihazlar_)[i]), kSeciciBileseni);
}

// Takes the device by value, since a new search result may replace the list while the choice is
// pending.
QCoro::Task<void> YayinCihazSecici::sec(telvora::CastDevice cihaz) {
  // Checked here as well as in satirSec, because adresiBul calls this directly.
  if (seciliyor_)
    co_return;
  QPointer<YayinCihazSecici> p(this);
  seciliyor_ = true;
  durumuGoster();
  QCoro::Task<void> secim = YayinServisi::ornek().sec(cihaz);
  co_await std::move(secim);
  // The sheet may have been closed during the wait, which leaves no flag to reset and nothing to
  // close.
  if (!p)
    co_return;
  seciliyor_ = false;
  durumuGoster();
  // The controller's call returns no result, so the picker closes whenever it completes normally.
  kapat();
}

// Does nothing when no sheet carries the picker.
void YayinCihazSecici::kapat() {
  if (AltSayfaKabi *a = AltSayfaKabi::tasiyan(this))
    a->kapat(true);
}

QCoro::Task<void> YayinCihazSecici::adresleEkle() {
  QPointer<YayinCihazSecici> p(this);
  QDialog *d = adresDialogu(window());
  // The prompt belongs to the window, not to the picker, so either can disappear without the other
  // and each gets its own pointer.
  QPointer<QDialog> dp(d);
  QCoro::Task<int> bekleme = dialogBekle(d);
  const int sonuc = co_await std::move(bekleme);
  QString metin;
  if (dp) {
    // Cancelling leaves the text empty, which adresiBul treats as nothing to do.
    if (sonuc == QDialog::Accepted)
      metin = dp->findChild<QLineEdit *>(QStringLiteral("adres"))->text();
    // Released before the picker is checked, so the prompt is freed even if the picker is gone.
    dp->deleteLater();
  }
  if (!p)
    co_return;
  QCoro::Task<void> bulma = adresiBul(metin);
  co_await std::move(bulma);
}

QCoro::Task<void> YayinCihazSecici::adresiBul(QString metin) {
  metin = metin.trimmed();
  // A blank address, or one confirmed while a TV is being chosen, is dropped without a message.
  if (metin.isEmpty() || seciliyor_)
    co_return;
  QPointer<YayinCihazSecici> p(this);
  QCoro::Task<std::optional<telvora::CastDevice>> bulma = YayinServisi::ornek().dlnaAdresleBul(metin);
  const std::optional<telvora::CastDevice> c = co_await std::move(bulma);
  if (!p)
    co_return;
  // On a miss the picker stays open, so another address or a listed device can still be chosen.
  if (!c) {
    KisaBildirim::goster(window(), _st("yayin_ip_bulunamadi"));
    co_return;
  }
  // The lookup does not set seciliyor_, so a row may have been tapped meanwhile; sec then returns
  // at once and that choice stands.
  QCoro::Task<void> secim = sec(*c);
  co_await std::move(secim);
}

} // namespace kavilo
