/*
 * Builds two pages around the same scrolling agreement column, one for reading and one that asks
 * for a decision. The second is driven by two flags: the read watcher sets okundu_, a running save
 * sets mesgul_, and dugmeleriKur derives both buttons from them, so it has to run after a flag
 * changes. Accepting saves through the settings service and then calls the completion action;
 * rejecting hides the window and ends the process after a short delay.
 */
#include "ekranlar/kurulum/sozlesme_onay_ekrani.h"

#include "cekirdek/gorev.h"
#include "ekranlar/kurulum/sozlesme_metni.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QLabel *_etiket(const QString &metin, int boyut, QWidget *ust, bool kalin = false, bool italik = false) {
  auto *l = new QLabel(metin, ust);
  // Plain text, so characters in a translation that look like markup are shown as they are.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(boyut);
  f.setBold(kalin);
  f.setItalic(italik);
  l->setFont(f);
  return l;
}

// The agreement in a scrolling column, preceded by the note on the binding languages
// when the UI language is neither Turkish nor English.
QScrollArea *_sozlesmeAlani(const QString &metin, qreal taban, QWidget *ust, QWidget *altBilgi = nullptr) {
  auto *alan = new QScrollArea(ust);
  alan->setObjectName(QStringLiteral("sozlesme_alani"));
  alan->setWidgetResizable(true);
  alan->setFrameShape(QFrame::NoFrame);
  alan->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *ic = new QWidget;
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(18, 12, 18, 12);
  const QString dil = AppL10n::mevcutDil().kod;
  if (dil != QLatin1String("tr") && dil != QLatin1String("en")) {
    QLabel *not_ = _etiket(AppL10n::t(QStringLiteral("sozlesme_resmi_dil_notu")), 12, ic, false, true);
    not_->setObjectName(QStringLiteral("sozlesme_resmi_dil_notu"));
    v->addWidget(not_);
  }
  v->addWidget(new SozlesmeMetni(metin, taban, ic));
  // The footer arrives without a parent. The column takes ownership of it here, and it scrolls
  // along below the text.
  if (altBilgi) {
    altBilgi->setParent(ic);
    v->addWidget(altBilgi);
  }
  // Takes the spare height when the text is shorter than the view, so the column stays at the top.
  v->addStretch(1);
  alan->setWidget(ic);
  return alan;
}

QLabel *_baslikCubugu(const QString &metin, QWidget *ust) {
  QLabel *b = _etiket(metin, 20, ust, true);
  b->setObjectName(QStringLiteral("ekran_basligi"));
  b->setContentsMargins(18, 14, 18, 10);
  return b;
}

} // namespace

SozlesmeEkrani::SozlesmeEkrani(QWidget *ust) : QWidget(ust) {
  setObjectName(QStringLiteral("sozlesme_ekrani"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(_baslikCubugu(AppL10n::t(QStringLiteral("ayarlar_sozlesme")), this));
  // The arg calls apply to the literal alone, before the joining, so a percent sign in the
  // translated title is not taken for a placeholder.
  QLabel *alt = _etiket(AppL10n::t(QStringLiteral("ayarlar_sozlesme")) +
                            QStringLiteral(" — v%1 · %2").arg(sozlesme::kSurum).arg(sozlesme::kTarih),
                        11, nullptr);
  alt->setObjectName(QStringLiteral("sozlesme_alt_bilgi"));
  v->addWidget(_sozlesmeAlani(sozlesmeMetniYukle(), 13.5, this, alt), 1);
}

SozlesmeOnayEkrani::SozlesmeOnayEkrani(AyarlarServisi &ayarlar, std::function<void()> tamamlandi, QWidget *ust)
    : QWidget(ust), ayarlar_(ayarlar), tamamlandi_(std::move(tamamlandi)) {
  setObjectName(QStringLiteral("sozlesme_onay_ekrani"));
  setAutoFillBackground(true);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(_baslikCubugu(AppL10n::t(QStringLiteral("sozlesme_guncellendi_baslik")), this));
  QLabel *aciklama = _etiket(AppL10n::t(QStringLiteral("sozlesme_guncellendi_aciklama")), 13, this);
  aciklama->setObjectName(QStringLiteral("sozlesme_guncellendi_aciklama"));
  temaliStil(aciklama, [] {
    const Tema &tema = SakinYuzey::gecerli();
    return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; padding: 12px; }")
        .arg(tema.renkler.primaryContainer.name(), tema.renkler.onPrimaryContainer.name());
  });
  auto *kutu = new QWidget(this);
  auto *kv = new QVBoxLayout(kutu);
  kv->setContentsMargins(18, 0, 18, 8);
  kv->addWidget(aciklama);
  v->addWidget(kutu);
  const QString metin = sozlesmeMetniYukle();
  QScrollArea *alan = _sozlesmeAlani(metin, 13, this);
  v->addWidget(alan, 1);
  // The loader reports failure just by returning this sentence, so comparing with it is the test.
  // In that case accept stays disabled and reject remains possible.
  auto *izleyici = new SozlesmeOkumaIzleyici(alan, metin != sozlesme::kYuklenemedi);
  // The slot uses both buttons, which are created further down. That works because the watcher
  // ignores a viewport that is not visible yet, so no signal can come while the constructor runs.
  connect(izleyici, &SozlesmeOkumaIzleyici::okunduSinyali, this, [this] {
    okundu_ = true;
    dugmeleriKur();
  });
  auto *alt = new QWidget(this);
  auto *h = new QHBoxLayout(alt);
  h->setContentsMargins(18, 8, 18, 16);
  reddet_ = new QPushButton(AppL10n::t(QStringLiteral("kurulum_sozlesme_reddet")), alt);
  reddet_->setObjectName(QStringLiteral("sozlesme_reddet"));
  reddet_->setFlat(true);
  kabul_ = new QPushButton(alt);
  kabul_->setObjectName(QStringLiteral("sozlesme_kabul"));
  temaliStil(kabul_, [] {
    const Tema &tema = SakinYuzey::gecerli();
    return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 18px; padding: 8px;"
                          " min-height: 20px; }"
                          " QPushButton:disabled { background: %3; color: %4; }")
        .arg(tema.renkler.primary.name(), tema.renkler.onPrimary.name(), tema.renkler.surfaceContainerHighest.name(),
             tema.renkler.onSurfaceVariant.name());
  });
  h->addWidget(reddet_, 1);
  h->addWidget(kabul_, 1);
  v->addWidget(alt);
  connect(reddet_, &QPushButton::clicked, this, &SozlesmeOnayEkrani::reddet);
  connect(kabul_, &QPushButton::clicked, this,
          [this] { arkaPlandaBaslat(onayla(), QStringLiteral("SozlesmeOnay")); });
  dugmeleriKur();
}

// The label depends on okundu_ alone, so during a save the accept button is greyed out but keeps
// its text. Before the text is read it asks the user to scroll to the end.
void SozlesmeOnayEkrani::dugmeleriKur() {
  kabul_->setText(AppL10n::t(okundu_ ? QStringLiteral("kurulum_sozlesme_kabul")
                                     : QStringLiteral("kurulum_sozlesme_sona_kaydir")));
  kabul_->setEnabled(okundu_ && !mesgul_);
  reddet_->setEnabled(!mesgul_);
}

QCoro::Task<void> SozlesmeOnayEkrani::onayla() {
  // Checked here as well as by the disabled button, because the method is public and can be called
  // directly.
  if (!okundu_ || mesgul_)
    co_return;
  // The screen may be destroyed while the save is awaited; after that no member may be touched,
  // and the completion action is not run.
  QPointer<SozlesmeOnayEkrani> ben(this);
  mesgul_ = true;
  dugmeleriKur();
  AyarlarServisi &a = ayarlar_;
  const bool kaydedildi = co_await a.sozlesmeKabulEt();
  if (!ben)
    co_return;
  if (!kaydedildi) {
    // Nothing to hand over: the acceptance is not on disk. The user may try again.
    qWarning().noquote() << QStringLiteral("SozlesmeOnay: kabul kaydedilemedi.");
    mesgul_ = false;
    dugmeleriKur();
    co_return;
  }
  qInfo().noquote() << QStringLiteral("SozlesmeOnay: sözleşme v%1 kabul edildi.").arg(sozlesme::kSurum);
  // On success mesgul_ stays true, so both buttons remain disabled and a second acceptance cannot
  // start while the action runs. Nothing of the screen is used after the call.
  if (tamamlandi_)
    tamamlandi_();
}

void SozlesmeOnayEkrani::reddet() {
  // While a save is running its outcome is open, so a rejection is ignored until it has failed.
  if (mesgul_)
    return;
  qInfo().noquote() << QStringLiteral("SozlesmeOnay: sözleşme reddedildi → uygulama kapanıyor.");
  // Hides the whole top-level window at once, so the user sees a reaction during the 300
  // milliseconds before the end.
  if (QWidget *p = window())
    p->hide();
  // The application is the timer's context, not this screen: the process still ends if the screen
  // is destroyed in the meantime.
  QTimer::singleShot(kReddetBeklemeMs, QCoreApplication::instance(), [] {
    if (surecBitir)
      surecBitir(0);
    else
      QCoreApplication::exit(0);
  });
}

} // namespace kavilo
