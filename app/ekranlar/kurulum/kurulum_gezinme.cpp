// The setup wizard's navigation: the slide between pages, the steps forward and back,
// and the refusal of the agreement.

#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/kurulum_ekrani_p.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/kurulum/kurulum_tanitim_resmi.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/kurulum/arkaplan_izni.h"
#include "widgets/kurulum/onboarding_baslik.h"

#include <QDebug>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace kavilo {

using namespace kurulum_detay;

namespace {

QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

void _kaydet(const QString &m) { qInfo().noquote() << QStringLiteral("Kurulum: ") + m; }

// The ease-in-out curve of the page slide (cubic Bézier 0.42, 0, 0.58, 1).
QEasingCurve _girisCikis() {
  QEasingCurve e(QEasingCurve::BezierSpline);
  e.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return e;
}

} // namespace

// ---- Navigation ----

void KurulumEkrani::gec(int i) {
  KAVILO_ASSERT(i >= 0 && i < kSayfaSayisi, return );
  const int onceki = sayfa_;
  QWidget *eski = yigin_->currentWidget();
  // The page index, the header and the bottom bar change at once; the pages slide.
  sayfa_ = i;
  if (!kurulu_[std::size_t(i)])
    sayfayiKur(i);
  yigin_->setCurrentIndex(i);
  basligiKur(sure(OnboardingBaslik::kGecisMs));
  resimleriGuncelle(sure(KurulumTanitimResmi::kSureMs));
  altBariKur();
  if (i == onceki)
    return;
  const int ms = sure(kGecisMs);
  if (ms > 0 && eski && eski != yigin_->currentWidget())
    gecisiBaslat(eski, i > onceki ? 1 : -1, ms);
  else
    gecisiBitir();
}

void KurulumEkrani::gecisiBaslat(QWidget *eski, int yon, int sureMs) {
  QWidget *yeni = yigin_->currentWidget();
  const bool suruyor = geciste();
  const qreal simdi = suruyor ? gecis_->currentValue().toReal() : 0;
  // Where every page of the slide is now; pages replaced meanwhile drop out.
  for (SeritParcasi &p : serit_)
    p.bas += simdi * seritKayma_;
  serit_.removeIf([this](const SeritParcasi &p) { return !p.sayfa || yigin_->indexOf(p.sayfa) < 0; });
  if (!suruyor || serit_.isEmpty()) {
    for (const SeritParcasi &p : serit_)
      if (p.sayfa && p.sayfa != yeni)
        p.sayfa->hide();
    serit_ = {SeritParcasi{eski, 0}};
  } else if (gecis_->currentTime() == 0 && serit_.size() > 1 && serit_.last().sayfa == eski) {
    // The slide towards `eski` has not shown a frame yet (pages passed over in one
    // step): it goes straight to the new page instead.
    eski->hide();
    serit_.removeLast();
  }
  qreal hedef = 0;
  const auto bulunan =
      std::find_if(serit_.begin(), serit_.end(), [yeni](const SeritParcasi &p) { return p.sayfa == yeni; });
  if (bulunan != serit_.end()) {
    hedef = bulunan->bas;
  } else {
    // Next to the slide's last page on the side it comes from.
    qreal uc = serit_.first().bas;
    for (const SeritParcasi &p : serit_)
      uc = yon > 0 ? std::max(uc, p.bas) : std::min(uc, p.bas);
    hedef = uc + yon;
    serit_.append(SeritParcasi{yeni, hedef});
  }
  seritKayma_ = -hedef;
  if (std::abs(seritKayma_) < 1e-6) {
    gecisiBitir();
    return;
  }
  if (!gecis_) {
    gecis_ = new QVariantAnimation(this);
    gecis_->setStartValue(0.0);
    gecis_->setEndValue(1.0);
    gecis_->setEasingCurve(_girisCikis());
    connect(gecis_, &QVariantAnimation::valueChanged, this, [this](const QVariant &d) { seridiYerlestir(d.toReal()); });
    connect(gecis_, &QVariantAnimation::finished, this, [this] { gecisiBitir(); });
  }
  gecis_->stop();
  gecis_->setDuration(sureMs);
  seridiYerlestir(0);
  gecis_->start();
}

void KurulumEkrani::seridiYerlestir(qreal ilerleme) {
  const QRect alan = yigin_->rect();
  QWidget *gecerli = yigin_->currentWidget();
  for (const SeritParcasi &p : serit_) {
    if (!p.sayfa)
      continue;
    const qreal x = p.bas + ilerleme * seritKayma_;
    p.sayfa->setGeometry(alan.translated(qRound(x * alan.width()), 0));
    // Pages out of view are not painted.
    p.sayfa->setVisible(p.sayfa == gecerli || std::abs(x) < 1);
  }
}

void KurulumEkrani::gecisiBitir() {
  if (gecis_)
    gecis_->stop();
  QWidget *gecerli = yigin_->currentWidget();
  for (const SeritParcasi &p : serit_)
    if (p.sayfa && p.sayfa != gecerli)
      p.sayfa->hide();
  serit_.clear();
  seritKayma_ = 0;
  if (gecerli)
    gecerli->setGeometry(yigin_->rect());
}

void KurulumEkrani::geri() {
  if (sayfa_ > 0 && sayfa_ <= kTesekkurSayfasi)
    gec(sayfa_ - 1);
}

void KurulumEkrani::uyar(const QString &metin) { KisaBildirim::goster(this, metin); }

QCoro::Task<void> KurulumEkrani::ileri() {
  // One forward step at a time: a second press while one waits does nothing.
  if (ilerliyor_)
    co_return;
  QPointer<KurulumEkrani> ben(this);
  ilerliyor_ = true;
  altBariKur();
  co_await ileriAdimi();
  if (!ben)
    co_return;
  ilerliyor_ = false;
  altBariKur();
}

QCoro::Task<void> KurulumEkrani::ileriAdimi() {
  QPointer<KurulumEkrani> ben(this);
  if (sayfa_ <= kTesekkurSayfasi) {
    gec(sayfa_ + 1);
  } else if (sayfa_ == kSozlesmeSayfasi) {
    if (!sozlesmeOkundu_)
      co_return;
    AyarlarServisi &a = ayarlar_;
    const bool kaydedildi = co_await a.sozlesmeKabulEt();
    if (!ben)
      co_return;
    if (!kaydedildi) {
      _kaydet(QStringLiteral("sözleşme kabulü kaydedilemedi."));
      uyar(_t("kurulum_kayit_hatasi"));
      co_return;
    }
    gec(kHesapSayfasi);
  } else if (sayfa_ == kHesapSayfasi) {
    co_await hesapIleri();
  } else if (sayfa_ == kKilitSayfasi) {
    co_await kilittenSonra();
  } else if (sayfa_ == kKlasorSayfasi) {
    if (!erisimVerildi_)
      co_await izinDialoguGosterVeIste();
    else if (klasorler_.secilenler().isEmpty())
      uyar(_t("kurulum_klasor_uyari"));
    else
      gec(kEsitlemeSayfasi);
  } else if (sayfa_ == kEsitlemeSayfasi) {
    if (!esitlemeKlasoru_ || esitlemeKlasoru_->trimmed().isEmpty())
      uyar(_t("kurulum_esitleme_klasoru_uyari"));
    else
      co_await bitir();
  }
}

QCoro::Task<void> KurulumEkrani::kilittenSonra() {
  QPointer<KurulumEkrani> ben(this);
  // The lock panel stored its choices itself: the step asks for access and moves on,
  // whatever the answers.
  if (!erisimVerildi_) {
    co_await izinDialoguGosterVeIste();
    if (!ben)
      co_return;
  }
  co_await arkaplanIzniKurulumDialogu();
  if (!ben)
    co_return;
  gec(kKlasorSayfasi);
}

void KurulumEkrani::reddet() {
  // Nothing is stored; the window goes and the process ends.
  _kaydet(QStringLiteral("sözleşme reddedildi → uygulama kapanıyor."));
  if (QWidget *p = window())
    p->hide();
  QTimer::singleShot(kReddetBeklemeMs, QCoreApplication::instance(), [] {
    if (surecBitir)
      surecBitir(0);
    else
      QCoreApplication::exit(0);
  });
}

} // namespace kavilo
