/*
 * Builds a panel of two like blocks, one per network kind, that mirror observable values of a
 * service. Data runs in a ring: a user's choice starts a background write to the service, and the
 * service's observables call back into the block's two display lambdas, which set the combo box
 * row, the time text and the time row's visibility. The panel keeps the subscriptions but no copy
 * of the values, so the click handler reads the time afresh.
 */
#include "widgets/cihazlar/senkron_zamanlama_paneli.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/tema_renkleri.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kavilo {

namespace {

// The order here is the order of the rows in the box; the enum value travels as item data, so rows
// can be moved without changing what the service is given.
const SenkronZamanlamaSikligi kSikliklar[] = {SenkronZamanlamaSikligi::anlik, SenkronZamanlamaSikligi::saatlik,
                                              SenkronZamanlamaSikligi::gundeBir, SenkronZamanlamaSikligi::belirliSaat};

// The time picker set to `saat`; none when dismissed.
QCoro::Task<std::optional<QTime>> saatSor(QWidget *ust, QTime saat) {
  // The parent owns the dialog and may be destroyed while the coroutine waits; the guarded pointer
  // then reads null, and secici, a child of the dialog, must not be touched.
  QPointer<QDialog> d = new QDialog(ust);
  d->setObjectName(QStringLiteral("saat_secici_dialogu"));
  auto *v = new QVBoxLayout(d);
  auto *secici = new QTimeEdit(saat, d);
  secici->setObjectName(QStringLiteral("saat_secici"));
  secici->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
  v->addWidget(secici);
  auto *dugmeler = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  QObject::connect(dugmeler, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(dugmeler, &QDialogButtonBox::rejected, d, &QDialog::reject);
  v->addWidget(dugmeler);
  QCoro::Task<int> bekleme = dialogBekle(d);
  const int cevap = co_await std::move(bekleme);
  std::optional<QTime> sonuc;
  if (d) {
    if (cevap == QDialog::Accepted)
      sonuc = secici->time();
    d->deleteLater();
  }
  co_return sonuc;
}

} // namespace

QString SenkronZamanlamaPaneli::siklikAdi(SenkronZamanlamaSikligi s) {
  switch (s) {
  case SenkronZamanlamaSikligi::anlik:
    return AppL10n::t(QStringLiteral("senkron_anlik"));
  case SenkronZamanlamaSikligi::saatlik:
    return AppL10n::t(QStringLiteral("senkron_saatlik"));
  case SenkronZamanlamaSikligi::gundeBir:
    return AppL10n::t(QStringLiteral("senkron_gunde_bir"));
  // Leaves the switch for the return below, which also gives a value outside the enumeration a
  // label.
  case SenkronZamanlamaSikligi::belirliSaat:
    break;
  }
  return AppL10n::t(QStringLiteral("senkron_belirli_saat"));
}

SenkronZamanlamaPaneli::SenkronZamanlamaPaneli(QString baslik, QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("senkron_zamanlama_paneli"));
  auto *v = new QVBoxLayout(this);
  auto *b = new QLabel(baslik, this);
  b->setStyleSheet(QStringLiteral("font-weight: bold;"));
  v->addWidget(b);
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("senkron_aciklama")), this);
  aciklama->setWordWrap(true);
  aciklama->setStyleSheet(QStringLiteral("font-size: 12px; color: grey;"));
  v->addWidget(aciklama);
  v->addWidget(agBolumu(true));
  v->addWidget(agBolumu(false));
}

QWidget *SenkronZamanlamaPaneli::agBolumu(bool wifi) {
  const QString ek = wifi ? QStringLiteral("wifi") : QStringLiteral("mobil");
  auto *kutu = new QFrame(this);
  kutu->setObjectName(QStringLiteral("blok_") + ek);
  kutu->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the border on the frame itself; QLabel is a QFrame too, so a plain
  // QFrame rule would box the labels inside. For Wi-Fi it reads QFrame#blok_wifi.
  kutu->setStyleSheet(
      QStringLiteral("QFrame#blok_%1 { border: 1px solid palette(mid); border-radius: 12px; }").arg(ek));
  auto *v = new QVBoxLayout(kutu);
  auto *ust = new QHBoxLayout;
  auto *ikon = new QLabel(kutu);
  temaliSimge(ikon, wifi ? Simge::wifi : Simge::hucresel, 18, temaRengi(&RenkSemasi::onSurface));
  ust->addWidget(ikon);
  ust->addWidget(new QLabel(wifi ? QStringLiteral("Wi-Fi") : AppL10n::t(QStringLiteral("senkron_mobil_veri")), kutu),
                 1);
  v->addLayout(ust);

  Gozlenebilir<SenkronZamanlamaSikligi> &siklik =
      wifi ? SenkronZamanlamaServisi::wifiSikligi() : SenkronZamanlamaServisi::mobilSikligi();
  Gozlenebilir<QTime> &saat = wifi ? SenkronZamanlamaServisi::wifiSaat() : SenkronZamanlamaServisi::mobilSaat();
  auto *secici = new QComboBox(kutu);
  secici->setObjectName(QStringLiteral("siklik_") + ek);
  for (const SenkronZamanlamaSikligi s : kSikliklar)
    secici->addItem(siklikAdi(s), int(s));
  v->addWidget(secici);
  auto *saatSatiri = new QPushButton(kutu);
  saatSatiri->setObjectName(QStringLiteral("saat_") + ek);
  saatSatiri->setFlat(true);
  temaliSimge(saatSatiri, Simge::gecmis, 16, temaRengi(&RenkSemasi::onSurface));
  v->addWidget(saatSatiri, 0, Qt::AlignLeft);

  // Called once by hand for the starting values, then by the subscriptions. Setting the row from
  // code does not emit activated, which QComboBox sends for user choices, so a change coming from
  // the service is not written back to it.
  auto siklikGoster = [secici, saatSatiri](SenkronZamanlamaSikligi s) {
    secici->setCurrentIndex(secici->findData(int(s)));
    saatSatiri->setVisible(s == SenkronZamanlamaSikligi::belirliSaat);
  };
  auto saatGoster = [saatSatiri](QTime t) { saatSatiri->setText(QLocale().toString(t, QLocale::ShortFormat)); };
  siklikGoster(siklik.deger());
  saatGoster(saat.deger());
  abonelikler_.push_back(siklik.dinle(kutu, siklikGoster));
  abonelikler_.push_back(saat.dinle(kutu, saatGoster));

  connect(secici, &QComboBox::activated, this, [secici, wifi](int i) {
    if (i < 0)
      return;
    const auto s = SenkronZamanlamaSikligi(secici->itemData(i).toInt());
    // The lambda captures nothing and takes its data as parameters: these are copied into the
    // coroutine frame, whereas captures would die with the temporary lambda object while the
    // coroutine is still waiting.
    arkaPlandaBaslat(
        [](bool wifi, SenkronZamanlamaSikligi s) -> QCoro::Task<void> {
          QCoro::Task<bool> yazma =
              wifi ? SenkronZamanlamaServisi::wifiSikligiDegistir(s) : SenkronZamanlamaServisi::mobilSikligiDegistir(s);
          co_await std::move(yazma);
        }(wifi, s),
        QStringLiteral("SenkronZamanlamaPaneli"));
  });
  // saat is itself a reference, so capturing it by reference binds to the service's object rather
  // than to a local of agBolumu; deger() then gives the time at the click.
  connect(saatSatiri, &QPushButton::clicked, this, [this, wifi, &saat] {
    arkaPlandaBaslat(
        [](QPointer<QWidget> ust, bool wifi, QTime simdiki) -> QCoro::Task<void> {
          QCoro::Task<std::optional<QTime>> soru = saatSor(ust, simdiki);
          const std::optional<QTime> secilen = co_await std::move(soru);
          // Covers both a dismissed picker and one destroyed with the panel: nothing is written.
          if (!secilen)
            co_return;
          QCoro::Task<bool> yazma = wifi ? SenkronZamanlamaServisi::wifiSaatDegistir(*secilen)
                                         : SenkronZamanlamaServisi::mobilSaatDegistir(*secilen);
          co_await std::move(yazma);
        }(QPointer<QWidget>(this), wifi, saat.deger()),
        QStringLiteral("SenkronZamanlamaPaneli"));
  });
  return kutu;
}

} // namespace kavilo
