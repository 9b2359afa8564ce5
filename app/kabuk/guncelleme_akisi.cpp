/*
 * Carries an update from the check to the downloaded file as a chain of coroutines: kontrolEt asks
 * for an offer, sor puts the question, indirVeGoster downloads and then shows where the file is.
 * The time of the last check spaces the checks, and a flag keeps a second question from opening
 * while one is waiting or shown. The flow object, its window or a dialog can be destroyed during a
 * wait, so weak pointers are tested again after it. The installation-conflict question and the
 * wait for the unlock are free functions beside this chain.
 */
#include "kabuk/guncelleme_akisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/dosya_yoneticisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <cmath>

namespace kavilo {

namespace {

// The least time between two checks, in milliseconds; a new-version notice gets past it by
// clearing the stored time.
constexpr qint64 kAralikMs = 120'000;

QLabel *_baslikEtiketi(const QString &metin, QWidget *ust) {
  auto *l = new QLabel(metin, ust);
  l->setObjectName(QStringLiteral("baslik"));
  l->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
  l->setWordWrap(true);
  return l;
}

QLabel *_metinEtiketi(const QString &metin, QWidget *ust, const char *ad = "govde") {
  auto *l = new QLabel(metin, ust);
  l->setObjectName(QString::fromLatin1(ad));
  l->setWordWrap(true);
  // Plain text, so that a version name or path set into the message appears literally even if it
  // contains markup characters.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// The question: "later" and "now", only "now" when mandatory (and then it cannot be
// dismissed). True for "now".
QCoro::Task<bool> _guncellemeSor(QWidget *ust, GuncellemeTeklifi t) {
  QPointer<QDialog> d = t.zorunlu ? new ZorunluDialog(ust) : new QDialog(ust);
  d->setObjectName(QStringLiteral("guncelleme_soru"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("guncelleme_baslik")));
  auto *v = new QVBoxLayout(d);
  v->addWidget(_baslikEtiketi(d->windowTitle(), d));
  v->addWidget(_metinEtiketi(AppL10n::t(QStringLiteral("guncelleme_govde"),
                                        {{QStringLiteral("ad"), t.ad}, {QStringLiteral("simdi"), SurumKontrolServisi::surumEtiketi()}}),
                             d));
  auto *dugmeler = new QDialogButtonBox(d);
  if (!t.zorunlu) {
    QPushButton *sonra = dugmeler->addButton(AppL10n::t(QStringLiteral("guncelleme_sonra")), QDialogButtonBox::RejectRole);
    sonra->setObjectName(QStringLiteral("sonra"));
    QObject::connect(sonra, &QPushButton::clicked, d, &QDialog::reject);
  }
  QPushButton *simdi = dugmeler->addButton(AppL10n::t(QStringLiteral("guncelleme_simdi")), QDialogButtonBox::AcceptRole);
  simdi->setObjectName(QStringLiteral("simdi"));
  simdi->setDefault(true);
  QObject::connect(simdi, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  v->addWidget(dugmeler);
  // Deleted after its answer is read (a dialog deleted on close can go before the answer
  // reaches the waiting code).
  d->open();
  co_await qCoro(d.data(), &QDialog::finished);
  // A dialog destroyed together with its parent leaves d null, which counts as "later".
  const bool evet = d && d->result() == QDialog::Accepted;
  if (d)
    d->deleteLater();
  co_return evet;
}

// The downloaded file: its name, where it is, how to install it.
QCoro::Task<void> _indirildiGoster(QWidget *ust, QString yol) {
  QPointer<QDialog> d = new QDialog(ust);
  d->setObjectName(QStringLiteral("guncelleme_indirildi"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("guncelleme_indirildi_baslik")));
  auto *v = new QVBoxLayout(d);
  v->addWidget(_baslikEtiketi(d->windowTitle(), d));
  const QFileInfo bilgi(yol);
  v->addWidget(_metinEtiketi(AppL10n::t(QStringLiteral("guncelleme_indirildi_govde"),
                                        {{QStringLiteral("dosya"), bilgi.fileName()},
                                         {QStringLiteral("klasor"), bilgi.absolutePath()}}),
                             d));
  v->addWidget(_metinEtiketi(AppL10n::t(QStringLiteral("guncelleme_nasil_kurulur")), d, "nasil"));
  auto *dugmeler = new QDialogButtonBox(d);
  QPushButton *goster =
      dugmeler->addButton(AppL10n::t(QStringLiteral("guncelleme_klasorde_goster")), QDialogButtonBox::ActionRole);
  goster->setObjectName(QStringLiteral("klasorde_goster"));
  // Only opens the folder: the dialog stays up, so the installation text can still be read.
  QObject::connect(goster, &QPushButton::clicked, d, [yol] { klasordeGoster(yol); });
  QPushButton *tamam = dugmeler->addButton(AppL10n::t(QStringLiteral("guncelleme_tamam")), QDialogButtonBox::AcceptRole);
  tamam->setDefault(true);
  QObject::connect(tamam, &QPushButton::clicked, d, &QDialog::accept);
  v->addWidget(dugmeler);
  d->open();
  co_await qCoro(d.data(), &QDialog::finished);
  if (d)
    d->deleteLater();
}

} // namespace

QCoro::Task<std::optional<bool>> kurulumCakismaSor(QWidget *ust) {
  QPointer<QDialog> d = new QDialog(ust);
  d->setObjectName(QStringLiteral("kurulum_cakisma"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("cakisma_baslik")));
  auto *v = new QVBoxLayout(d);
  v->addWidget(_baslikEtiketi(d->windowTitle(), d));
  v->addWidget(_metinEtiketi(AppL10n::t(QStringLiteral("cakisma_site_govde"),
                                        {{QStringLiteral("klasor"), QCoreApplication::applicationDirPath()}}),
                             d));
  auto *dugmeler = new QDialogButtonBox(d);
  QPushButton *sonra = dugmeler->addButton(AppL10n::t(QStringLiteral("cakisma_sonra")), QDialogButtonBox::RejectRole);
  sonra->setObjectName(QStringLiteral("sonra"));
  QPushButton *ac = dugmeler->addButton(AppL10n::t(QStringLiteral("cakisma_ayarlar")), QDialogButtonBox::AcceptRole);
  ac->setObjectName(QStringLiteral("ayarlar"));
  ac->setDefault(true);
  // 2: "later"; 1: "show"; anything else (Escape, the window's close): no answer.
  QObject::connect(sonra, &QPushButton::clicked, d, [d] { d->done(2); });
  QObject::connect(ac, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  v->addWidget(dugmeler);
  d->open();
  co_await qCoro(d.data(), &QDialog::finished);
  // The result 2 is used for "later" because Escape gives Rejected, which is 0, and the two must
  // stay apart. So 2 becomes false, 1 becomes true, and 0 or a destroyed dialog becomes an empty
  // answer.
  const int r = d ? d->result() : int(QDialog::Rejected);
  if (d)
    d->deleteLater();
  std::optional<bool> cevap;
  if (r == 2)
    cevap = false;
  else if (r == QDialog::Accepted)
    cevap = true;
  co_return cevap;
}

QCoro::Task<void> kilitAcilincaBekle() {
  // Returns without waiting when the app is not locked. Otherwise the lock is polled, so an unlock
  // can be noticed up to about a second late.
  while (UygulamaKilidiServisi::ornek().kilitli().deger()) {
    auto b = bekle(1000);
    co_await std::move(b);
  }
}

// For 5242880 of 20971520 bytes at 1572864 bytes per second the parts are "%25", "5.0 / 20.0 MB"
// and "1.5 MB/s"; a MB here is 1048576 bytes. A total below 1 means the size is unknown, and then
// only the received amount is given, without a percentage.
QString GuncellemeAkisi::ilerlemeSatiri(qint64 alinan, qint64 toplam, double hiz) {
  constexpr double kMb = 1048576.0;
  QStringList parcalar;
  if (toplam >= 1) {
    parcalar << QStringLiteral("%") + QString::number(std::lround(double(alinan) / double(toplam) * 100.0));
    parcalar << QStringLiteral("%1 / %2 MB").arg(alinan / kMb, 0, 'f', 1).arg(toplam / kMb, 0, 'f', 1);
  } else {
    parcalar << QStringLiteral("%1 MB").arg(alinan / kMb, 0, 'f', 1);
  }
  // Rounded to whole bytes per second first, so a speed that rounds to zero leaves the part out. A
  // small one such as 1000 still shows, as "0.0 MB/s".
  const double tamHiz = std::round(hiz);
  if (tamHiz > 0)
    parcalar << QStringLiteral("%1 MB/s").arg(tamHiz / kMb, 0, 'f', 1);
  return parcalar.join(QStringLiteral("   ·   "));
}

GuncellemeIlerlemeDialogu::GuncellemeIlerlemeDialogu(const QString &ad, QWidget *ust) : ZorunluDialog(ust) {
  setObjectName(QStringLiteral("guncelleme_ilerleme"));
  setWindowTitle(QStringLiteral("KAVILO · ") + ad);
  auto *v = new QVBoxLayout(this);
  v->addWidget(_baslikEtiketi(windowTitle(), this));
  auto *metin = _metinEtiketi(AppL10n::t(QStringLiteral("guncelleme_indiriliyor")), this, "metin");
  metin->setStyleSheet(QStringLiteral("font-size: 13px;"));
  v->addWidget(metin);
  v->addSpacing(10);
  cubuk_ = new QProgressBar(this);
  cubuk_->setTextVisible(false);
  cubuk_->setFixedHeight(6);
  cubuk_->setStyleSheet(QStringLiteral("QProgressBar { border-radius: 4px; } QProgressBar::chunk { border-radius: 4px; }"));
  // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a value.
  cubuk_->setRange(0, 0);
  v->addWidget(cubuk_);
  v->addSpacing(8);
  satir_ = _metinEtiketi(QString(), this, "satir");
  satir_->setStyleSheet(QStringLiteral("font-size: 12px;"));
  v->addWidget(satir_);
  setMinimumWidth(360);
  // Fills in the first line, "0.0 MB"; it must come after both the bar and the label exist.
  guncelle(0, 0, 0);
}

// May switch from the busy bar to a measured one as soon as a total is known. The bar has 1000
// steps, so 5 of 20 MB sets it to 250; the share is clamped, which keeps a received count above
// the total at the full bar.
void GuncellemeIlerlemeDialogu::guncelle(qint64 alinan, qint64 toplam, double hiz) {
  if (toplam < 1) {
    cubuk_->setRange(0, 0);
  } else {
    cubuk_->setRange(0, 1000);
    cubuk_->setValue(int(std::clamp<double>(double(alinan) / double(toplam), 0, 1) * 1000));
  }
  satir_->setText(GuncellemeAkisi::ilerlemeSatiri(alinan, toplam, hiz));
}

GuncellemeAkisi::GuncellemeAkisi(QWidget *pencere, std::function<bool()> kurulumTamam, Denetleyici denetleyici,
                                 Indirici indirici, QObject *ust)
    : QObject(ust), pencere_(pencere), kurulumTamam_(std::move(kurulumTamam)), denetleyici_(std::move(denetleyici)),
      indirici_(std::move(indirici)) {
  // An empty function object would throw when called, so a missing checker or downloader is
  // replaced here once and the later code calls them without a test.
  if (!denetleyici_)
    denetleyici_ = [] { return SurumKontrolServisi::yeniSurumVarMi(); };
  if (!indirici_)
    indirici_ = [](GuncellemeTeklifi t, SurumKontrolServisi::Ilerleme i) {
      return SurumKontrolServisi::apkIndir(std::move(t), std::move(i));
    };
}

void GuncellemeAkisi::kontrol() { arkaPlandaBaslat(kontrolEt(), QStringLiteral("SurumKontrol")); }

void GuncellemeAkisi::bildirimGeldi() {
  // Forgets the last check so that the spacing does not apply; the setup condition in kontrolEt
  // still does.
  sonKontrolMs_.reset();
  kontrol();
}

QCoro::Task<void> GuncellemeAkisi::kontrolEt() {
  // Tested before the time is stored, so a call made during setup does not use up the interval.
  if (!kurulumTamam_ || !kurulumTamam_())
    co_return;
  const qint64 simdi = saat().monotonMs();
  // With a last check at 1000000 ms, a call at 1119999 returns and one at 1120000 goes on. An
  // empty time, as at the start, lets the call through.
  if (sonKontrolMs_ && simdi - *sonKontrolMs_ < kAralikMs)
    co_return;
  // Stored before the wait, so a second call while the answer is pending is turned away. A check
  // that brings no offer counts as well.
  sonKontrolMs_ = simdi;
  QPointer<GuncellemeAkisi> ben(this);
  auto denetim = denetleyici_();
  std::optional<GuncellemeTeklifi> t = co_await std::move(denetim);
  if (!ben || !t)
    co_return;
  auto soru = sor(*t);
  co_await std::move(soru);
}

QCoro::Task<void> GuncellemeAkisi::sor(GuncellemeTeklifi t) {
  // An offer whose code is equal to or below the running one is dropped, as is one that comes
  // while another question is pending.
  if (diyalogAcik_ || t.kod <= SurumKontrolServisi::kKod || !pencere_)
    co_return;
  QPointer<GuncellemeAkisi> ben(this);
  // Raised before the wait for the unlock: otherwise several offers arriving while the app is
  // locked would each open a question afterwards.
  diyalogAcik_ = true;
  auto kilit = kilitAcilincaBekle();
  co_await std::move(kilit);
  bool evet = false;
  if (ben && pencere_) {
    // Counts questions really opened, not offers dropped or given up during the wait.
    ++soruSayisi_;
    auto soru = _guncellemeSor(pencere_, t);
    evet = co_await std::move(soru);
  }
  if (!ben)
    co_return;
  diyalogAcik_ = false;
  if (evet && pencere_) {
    auto indir = indirVeGoster(std::move(t));
    co_await std::move(indir);
  }
}

QCoro::Task<void> GuncellemeAkisi::indirVeGoster(GuncellemeTeklifi t) {
  QPointer<GuncellemeAkisi> ben(this);
  QPointer<GuncellemeIlerlemeDialogu> d = new GuncellemeIlerlemeDialogu(t.ad, pencere_);
  d->open();
  // The speed is sampled at most every 0.4 s.
  struct Ornek {
    qint64 bayt = 0;
    qint64 ms = 0;
    double hiz = 0;
  };
  // Starts from the present time, because the first speed is measured from here. The callback
  // shares ownership of the sample, so it stays valid for as long as the callback is kept.
  auto ornek = std::make_shared<Ornek>(Ornek{0, saat().monotonMs(), 0});
  auto ilerleme = [d, ornek](qint64 alinan, qint64 toplam) {
    const qint64 simdi = saat().monotonMs();
    // From 0 bytes at 1000 ms to 1048576 bytes at 1500 ms gives 2097152 bytes per second, shown as
    // 2.0 MB/s and held until the next sample. The condition also keeps the divisor at 400 or
    // more. Before the first sample the speed is 0 and the line omits it.
    if (simdi - ornek->ms >= 400) {
      ornek->hiz = double(alinan - ornek->bayt) * 1000.0 / double(simdi - ornek->ms);
      ornek->bayt = alinan;
      ornek->ms = simdi;
    }
    if (d)
      d->guncelle(alinan, toplam, ornek->hiz);
  };
  auto indirme = indirici_(t, ilerleme);
  const SurumKontrolServisi::Indirilen sonuc = co_await std::move(indirme);
  // The progress dialog goes on success and failure alike, and before the test of ben, since the
  // user cannot dismiss it and it would otherwise stay open.
  if (d) {
    d->done(QDialog::Accepted);
    d->deleteLater();
  }
  if (!ben || !pencere_)
    co_return;
  if (sonuc.sonuc != SurumKontrolServisi::Sonuc::tamam) {
    KisaBildirim::goster(pencere_, AppL10n::t(sonuc.sonuc == SurumKontrolServisi::Sonuc::dogrulanamadi
                                                   ? QStringLiteral("guncelleme_dogrulanamadi")
                                                   : QStringLiteral("guncelleme_indirilemedi")));
    co_return;
  }
  // The lock may have come on during the download, so the wait is repeated here and the window is
  // tested again after it.
  auto kilit = kilitAcilincaBekle();
  co_await std::move(kilit);
  if (ben && pencere_) {
    auto goster = _indirildiGoster(pencere_, sonuc.yol);
    co_await std::move(goster);
  }
}

} // namespace kavilo
