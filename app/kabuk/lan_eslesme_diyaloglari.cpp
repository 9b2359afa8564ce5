/*
 * Turns the LAN service's events into dialogs and short notices, and carries the user's answers
 * back. The constructor subscribes to the service's streams; a request starts a background
 * coroutine that asks through `sor` and then either completes the one-shot answer in the request
 * or calls the service. The waiting dialog is the only part with lasting state: `beklemeBitisi_`
 * marks a wait as running and `bekleme_` points to its dialog, and closing from either side has to
 * bring both to rest. A completed pairing closes that wait first and then runs the follow-up
 * steps, which end in the pairing wizard.
 */
#include "kabuk/lan_eslesme_diyaloglari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "ekranlar/cihazlar/eslesme_sihirbazi.h"
#include "kabuk/gezgin.h"
#include "kabuk/pencere_odak_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/zorunlu_dialog.h"
#include "widgets/tema_renkleri.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("Kabuk");
const QString kTirnak = QStringLiteral("\"");

// A dialog of an optional icon, a title, a text and the two answers; it closes with
// Accepted for "Onayla".
ZorunluDialog *onayDialogu(QWidget *ust, std::optional<Simge> simge, const QString &baslik, const QString &metin) {
  auto *d = new ZorunluDialog(ust);
  d->setWindowTitle(baslik);
  d->setObjectName(QStringLiteral("lan_eslesme_onay"));
  auto *kolon = new QVBoxLayout(d);
  auto *ust_ = new QHBoxLayout;
  // Without an icon no label is made, so the title starts at the left edge of the row.
  if (simge) {
    auto *ikon = new QLabel(d);
    ikon->setPixmap(simgeIkonu(*simge, 24, widgets::tema().renkler.onSurface).pixmap(24, 24));
    ust_->addWidget(ikon);
  }
  // The texts carry peer-given names: plain text, never Qt's rich-text guess.
  auto *b = new QLabel(baslik, d);
  b->setTextFormat(Qt::PlainText);
  QFont f = b->font();
  f.setBold(true);
  f.setPixelSize(17);
  b->setFont(f);
  ust_->addWidget(b, 1);
  kolon->addLayout(ust_);
  auto *yazi = new QLabel(metin, d);
  yazi->setTextFormat(Qt::PlainText);
  yazi->setWordWrap(true);
  yazi->setObjectName(QStringLiteral("metin"));
  yazi->setMinimumWidth(320);
  kolon->addWidget(yazi);
  auto *dugmeler = new QHBoxLayout;
  dugmeler->addStretch(1);
  auto *reddet = new QPushButton(QStringLiteral("Reddet"), d);
  reddet->setObjectName(QStringLiteral("reddet"));
  auto *onayla = new QPushButton(QStringLiteral("Onayla"), d);
  onayla->setObjectName(QStringLiteral("onayla"));
  onayla->setDefault(true);
  dugmeler->addWidget(reddet);
  dugmeler->addWidget(onayla);
  kolon->addLayout(dugmeler);
  // Both buttons end the dialog through `done`, so the awaiting coroutine in `sor` resumes on
  // either answer.
  QObject::connect(reddet, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
  QObject::connect(onayla, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  return d;
}

// Brings the window forward, then asks with the dialog; none when no context is usable
// (before or after bringing the window forward).
QCoro::Task<std::optional<bool>> sor(std::optional<Simge> simge, QString baslik, QString metin) {
  // Checked before the window is raised, so a request that cannot be shown does not pull the
  // window forward for nothing. The empty result is kept apart from a "no" because the callers
  // treat the two differently.
  if (!Gezgin::kullanilabilirBaglam())
    co_return std::nullopt;
  PencereOdakServisi::oneGetir();
  // Fetched anew after raising the window, since the usable context may have changed by then; the
  // dialog's parent must be the current one.
  QPointer<QWidget> baglam = Gezgin::kullanilabilirBaglam();
  if (!baglam)
    co_return std::nullopt;
  ZorunluDialog *d = onayDialogu(baglam, simge, baslik, metin);
  QCoro::Task<bool> soru = d->onaylandiMi();
  const bool evet = co_await std::move(soru);
  co_return evet;
}

} // namespace

// The callbacks receive their event by const reference, while the coroutines they start take it by
// value. That copy lives in the coroutine frame and stays valid after the callback has returned
// and the dialog is still open.
LanEslesmeDiyaloglari::LanEslesmeDiyaloglari(LanAgServisi &lan, Veritabani *db, QObject *ust)
    : QObject(ust), lan_(lan), db_(db) {
  abonelikler_.push_back(lan_.istemciOnayBekliyorlari().dinle(this, [this](const QString &ad) { eslesmeBekleDialogAc(ad); }));
  abonelikler_.push_back(lan_.istemciBekleIptalleri().dinle(this, [this](const bool &) { eslesmeBekleDialogKapat(); }));
  // The wait is closed before the follow-up starts, so the waiting dialog does not stand in the
  // way of the wizard.
  abonelikler_.push_back(lan_.lanEslesmeTamamlandi().dinle(this, [this](const QString &id) {
    eslesmeBekleDialogKapat();
    arkaPlandaBaslat(eslesmeSonrasiAyarlariAc(id), kBilesen);
  }));
  abonelikler_.push_back(lan_.lanEslesmeOnayIstekleri().dinle(this, [this](const LanEslesmeOnayIstegi &i) {
    arkaPlandaBaslat(lanEslesmeOnayIstegiGeldi(i), kBilesen);
  }));
  abonelikler_.push_back(lan_.tekrarEslesmeIstekleri().dinle(this, [this](const TekrarEslesmeOnayIstegi &i) {
    arkaPlandaBaslat(tekrarEslesmeIstegiGeldi(i), kBilesen);
  }));
  abonelikler_.push_back(lan_.katmanIstekleri().dinle(
      this, [this](const KatmanIstegi &i) { arkaPlandaBaslat(katmanIstegiGeldi(i), kBilesen); }));
  // The answer of the other device to a layer change this side asked for: a notice only, nothing
  // is changed here.
  abonelikler_.push_back(lan_.katmanSonuclari().dinle(this, [this](const KatmanSonucu &s) {
    kisaBildirim(s.onay ? s.cihazAdi + QStringLiteral(": ") + kTirnak + grupAdiKisa(s.yeniKatman) + kTirnak +
                              QStringLiteral(" grubuna geçiş onaylandı")
                        : s.cihazAdi + QStringLiteral(": grup değişikliğini reddetti"));
  }));
  abonelikler_.push_back(lan_.eslesmeKoptuBildirimleri().dinle(
      this, [this](const QString &ad) { kisaBildirim(ad + QStringLiteral(" cihazı eşleşmeyi kaldırdı")); }));
}

LanEslesmeDiyaloglari::~LanEslesmeDiyaloglari() = default;

// Any value other than 0 and 1 falls through to friend, so 2 and an unexpected 9 give the same
// name.
QString LanEslesmeDiyaloglari::grupAdiKisa(qint64 katman) {
  if (katman == 0)
    return AppL10n::t(QStringLiteral("cihazlar_kendi_cihazim"));
  if (katman == 1)
    return AppL10n::t(QStringLiteral("katman_ailem"));
  return AppL10n::t(QStringLiteral("katman_arkadas"));
}

QString LanEslesmeDiyaloglari::onayMetni(const QString &cihazAdi, qint64 katman) {
  return cihazAdi + QStringLiteral(" cihazı seninle ") + kTirnak + grupAdiKisa(katman) + kTirnak +
         QStringLiteral(" olarak eşleşmek istiyor. Onaylıyor musun?");
}

QString LanEslesmeDiyaloglari::tekrarMetni(const QString &cihazAdi) {
  return cihazAdi + QStringLiteral(" cihazı seninle tekrar eşleşmek istiyor. Onaylarsan QR/davet koduna gerek kalmadan "
                                   "eşleşme yenilenir.");
}

QString LanEslesmeDiyaloglari::katmanMetni(const QString &cihazAdi, qint64 katman) {
  return cihazAdi + QStringLiteral(" seni ") + kTirnak + grupAdiKisa(katman) + kTirnak +
         QStringLiteral(" grubuna almak istiyor.\n\n") + kTirnak + QStringLiteral("Kendi Cihazım") + kTirnak +
         QStringLiteral(" tüm galerine tam erişim verir; ") + kTirnak + QStringLiteral("Aile") + kTirnak +
         QStringLiteral(" yalnızca izin verdiğin klasörleri paylaşır. Onaylıyor musun?");
}

// Whole seconds, rounded down and never below zero, with the seconds padded to two digits: 300000
// gives "5:00", 65000 gives "1:05", 1999 gives "0:01" and -1000 gives "0:00".
QString LanEslesmeDiyaloglari::kalanMetni(qint64 kalanMs) {
  const qint64 s = std::max<qint64>(0, kalanMs / 1000);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

void LanEslesmeDiyaloglari::kisaBildirim(const QString &metin) {
  // The notice goes on the top-level window of the context, not on the inner widget; without a
  // context the text goes to the log so that it is not lost.
  if (QWidget *b = Gezgin::kullanilabilirBaglam())
    KisaBildirim::goster(b->window(), metin);
  else
    qInfo().noquote() << "Kabuk: " + metin;
}

// ---- The waiting dialog

void LanEslesmeDiyaloglari::eslesmeBekleDialogAc(QString cihazAdi) {
  // The completion object, not the dialog, decides whether a wait is running, so a wait that could
  // not show a dialog also blocks a second one.
  if (beklemeBitisi_ && !beklemeBitisi_->bittiMi())
    return; // one waiting dialog at a time
  // Made before the context is looked up, so the wait counts even when no dialog follows. In that
  // case no countdown runs either, and `eslesmeBekleDialogKapat` is what ends it.
  beklemeBitisi_ = std::make_shared<TekSeferlikBitis>();
  QWidget *baglam = Gezgin::kullanilabilirBaglam();
  if (!baglam)
    return; // waiting without a dialog until the wait ends
  auto *d = new ZorunluDialog(baglam);
  d->setObjectName(QStringLiteral("eslesme_bekleme"));
  d->setWindowTitle(QStringLiteral("Onay bekleniyor"));
  auto *kolon = new QVBoxLayout(d);
  auto *baslik = new QLabel(QStringLiteral("Onay bekleniyor"), d);
  baslik->setTextFormat(Qt::PlainText);
  QFont bf = baslik->font();
  bf.setBold(true);
  bf.setPixelSize(17);
  baslik->setFont(bf);
  kolon->addWidget(baslik);
  auto *donen = new QProgressBar(d);
  // A range of 0 to 0 makes Qt draw a busy indicator: the bar shows activity, the label below
  // shows the time.
  donen->setRange(0, 0);
  donen->setTextVisible(false);
  donen->setFixedHeight(6);
  kolon->addWidget(donen);
  auto *yazi = new QLabel(cihazAdi + QStringLiteral(" cihazının onaylaması bekleniyor…"), d);
  yazi->setObjectName(QStringLiteral("metin"));
  yazi->setTextFormat(Qt::PlainText); // a peer-given name
  yazi->setWordWrap(true);
  kolon->addWidget(yazi);
  auto *kalan = new QLabel(kalanMetni(kBeklemeSuresiMs), d);
  kalan->setObjectName(QStringLiteral("kalan"));
  kalan->setTextFormat(Qt::PlainText);
  QFont kf = kalan->font();
  kf.setBold(true);
  kf.setPixelSize(20);
  kalan->setFont(kf);
  kalan->setAlignment(Qt::AlignCenter);
  kolon->addWidget(kalan);
  auto *iptal = new QPushButton(QStringLiteral("İptal"), d);
  iptal->setObjectName(QStringLiteral("iptal"));
  auto *satir = new QHBoxLayout;
  satir->addStretch(1);
  satir->addWidget(iptal);
  kolon->addLayout(satir);
  // "İptal" only closes the dialog: the pairing itself goes on.
  connect(iptal, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });

  // The countdown is a clock's timer owned by the dialog.
  struct Sayac : QObject {
    using QObject::QObject;
    // The timer sits in a child object of the dialog, so it is destroyed with the dialog and
    // cannot tick on a label that is gone.
    std::unique_ptr<Zamanlayici> z;
    qint64 kalanMs = kBeklemeSuresiMs;
  };
  auto *sayac = new Sayac(d);
  sayac->z = saat().zamanlayiciYap();
  QPointer<ZorunluDialog> zd(d);
  // The remaining time is counted in ticks, not measured against a clock: the first tick shows
  // 299000 as "4:59", and the 300th reaches 0 and closes the dialog.
  sayac->z->baslat(1000, true, [sayac, kalan, zd] {
    sayac->kalanMs -= 1000;
    kalan->setText(kalanMetni(sayac->kalanMs));
    if (sayac->kalanMs <= 0) {
      // Stopped before closing, because the dialog is only deleted later and a further tick could
      // still arrive in between.
      sayac->z->durdur();
      if (zd)
        zd->done(QDialog::Rejected);
    }
  });
  // A copy of the shared pointer, also captured by the `finished` handler. It tells which wait
  // this dialog belongs to, and it keeps the object alive when the handler resets the member while
  // the object's signal is still being delivered.
  const std::shared_ptr<TekSeferlikBitis> bitis = beklemeBitisi_;
  connect(bitis.get(), &TekSeferlikBitis::tamamlandi, d, [zd] {
    if (zd)
      zd->done(QDialog::Rejected);
  });
  connect(d, &QDialog::finished, this, [this, bitis, zd] {
    // Closed for whatever reason: the wait is over for this dialog.
    if (zd)
      zd->deleteLater();
    // `finished` can arrive more than once or after a newer wait has begun. The comparison lets
    // only the dialog of the current wait end it; a late signal finds another pointer or null and
    // leaves the state alone. Resetting here is what allows the next wait after a cancel or a
    // timeout.
    if (beklemeBitisi_ == bitis) {
      bitis->tamamla();
      beklemeBitisi_.reset();
    }
  });
  bekleme_ = d;
  // `open` returns at once, so the service's callback is not held up; the end arrives through
  // `finished`.
  d->open();
}

void LanEslesmeDiyaloglari::eslesmeBekleDialogKapat() {
  // Does nothing when no wait is running, so the cancel and completion events may both call it.
  // The dialog is also closed directly, in case it still exists though its wait has already ended.
  if (beklemeBitisi_ && !beklemeBitisi_->bittiMi())
    beklemeBitisi_->tamamla();
  if (bekleme_)
    bekleme_->done(QDialog::Rejected);
}

// ---- Approvals

QCoro::Task<void> LanEslesmeDiyaloglari::lanEslesmeOnayIstegiGeldi(LanEslesmeOnayIstegi istek) {
  // Once the question is awaited only `istek` is used and no member, so this coroutine needs no
  // guard against the object being destroyed meanwhile.
  QCoro::Task<std::optional<bool>> soru = sor(std::nullopt, QStringLiteral("Eşleşme isteği"),
                                              onayMetni(istek.cihazAdi, istek.katman));
  const std::optional<bool> cevap = co_await std::move(soru);
  // The one-shot answer is completed on every outcome, so the asking side is not left waiting: no
  // usable context counts as a refusal.
  istek.yanit->tamamla(cevap.value_or(false));
}

QCoro::Task<void> LanEslesmeDiyaloglari::tekrarEslesmeIstegiGeldi(TekrarEslesmeOnayIstegi istek) {
  QCoro::Task<std::optional<bool>> soru =
      sor(Simge::baglantiEkle, QStringLiteral("Tekrar eşleşme isteği"), tekrarMetni(istek.cihazAdi));
  const std::optional<bool> cevap = co_await std::move(soru);
  istek.yanit->tamamla(cevap.value_or(false));
}

QCoro::Task<void> LanEslesmeDiyaloglari::katmanIstegiGeldi(KatmanIstegi istek) {
  // The object may be destroyed while the dialog is open. `lan_` is reached through `this`, so the
  // guard has to be tested after the wait and before the reply.
  QPointer<LanEslesmeDiyaloglari> ben(this);
  QCoro::Task<std::optional<bool>> soru =
      sor(Simge::gruplar, QStringLiteral("Grup değişikliği isteği"), katmanMetni(istek.cihazAdi, istek.yeniKatman));
  const std::optional<bool> cevap = co_await std::move(soru);
  if (!cevap || !ben)
    co_return; // no dialog could be shown: no answer is sent
  QCoro::Task<void> yanit = lan_.katmanIstegineYanitVer(istek.cihazId, istek.yeniKatman, *cevap);
  co_await std::move(yanit);
}

// ---- After pairing

QCoro::Task<void> LanEslesmeDiyaloglari::eslesmeSonrasiAyarlariAc(QString cihazId) {
  // Guards the members used after each wait or window change below; the device is read from the
  // database first because the log and the wizard need its record.
  QPointer<LanEslesmeDiyaloglari> ben(this);
  if (!db_)
    co_return;
  QCoro::Task<std::optional<Cihaz>> okuma = db_->cihazlar().cihazGetir(cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // The device may have no record by now; then none of the follow-up steps run.
  if (!c || !ben)
    co_return;
  IletisimLogEklemesi e;
  e.sayacaYaz = false;
  // The log entry and the index refresh are started without being awaited, so the wizard does not
  // wait for them.
  arkaPlandaBaslat(IletisimLogServisi::instance.ekle(c->ad, LogTur::eslesme, LogYon::gonder, e), kBilesen);
  birKezYaz(QStringLiteral("Kabuk: bekleyen gönderimler yok → eşleşme sonrası gönderim atlandı."));
  arkaPlandaBaslat(lan_.eslesmeSonrasiIndeksTazele(cihazId), kBilesen);
  // The wizard needs a screen to stand on; without one (no window yet, a headless run)
  // it is skipped and the pairing stays as made.
  PencereOdakServisi::oneGetir();
  QPointer<QWidget> baglam = Gezgin::kullanilabilirBaglam();
  if (!baglam || !ben)
    co_return;
  // The settings service may be absent; the wizard then gets empty strings for this device's name
  // and id.
  const QString kendiAdi = ayarlar ? ayarlar->cihazAdi() : QString();
  const QString kendiId = ayarlar ? ayarlar->cihazId() : QString();
  QCoro::Task<void> sihirbaz = EslesmeSihirbazi::goster(kendiAdi, kendiId, *c, baglam, *db_);
  co_await std::move(sihirbaz);
}

} // namespace kavilo
