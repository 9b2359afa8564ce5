/*
 * Builds a remote's controls once and from then on redraws them from the casting controller, which
 * holds the state. A click only starts one of the controller's operations and leaves the buttons
 * as they are. The visible change comes back through the controller's change signal or its
 * progress subscription, and both end in the same full refresh. The position row has its own
 * subscriptions, so the refresh here decides only whether that row shows.
 */
#include "widgets/yayin/yayin_kumandasi.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/yayin_servisi.h"
#include "widgets/tema_renkleri.h"
#include "widgets/yayin/yayin_dugmeleri.h"
#include "widgets/yayin/yayin_konum_satiri.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kavilo {

using namespace std::chrono_literals;

namespace {

const QString kKumandaBileseni = QStringLiteral("YayinKumandasi");

// Takes the task over and hands it on under the shared component name; the click handler does not
// wait for its result.
void _kumandaCalistir(QCoro::Task<void> gorev) { arkaPlandaBaslat(std::move(gorev), kKumandaBileseni); }

} // namespace

QString sesMetni(double ses) {
  return AppL10n::t(QStringLiteral("yayin_ses")) + QStringLiteral(" %") +
         QString::number(std::lround(std::clamp(ses, 0.0, 1.0) * 100));
}

namespace {

// White over the viewer's video, else the theme's on-surface colour asked anew on a switch.
SimgeRengi _ikonRengi(bool goruntuleyicide) {
  if (goruntuleyicide)
    return [](const QWidget &) { return QColor(Qt::white); };
  return temaRengi(&RenkSemasi::onSurface);
}

} // namespace

YayinKumandasi::YayinKumandasi(bool goruntuleyicide, QWidget *ebeveyn)
    : QWidget(ebeveyn), goruntuleyicide_(goruntuleyicide) {
  setObjectName(QStringLiteral("yayin_kumandasi"));
  const SimgeRengi renk = _ikonRengi(goruntuleyicide_);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(8, 4, 8, 4);
  v->setSpacing(4);
  konum_ = new YayinKonumSatiri(goruntuleyicide_, this);
  v->addWidget(konum_);
  auto *satir = new QHBoxLayout;
  auto &s = YayinServisi::ornek();
  sesAzalt_ = yayinDugmesi(this, QStringLiteral("yayin_ses_azalt"), YayinIkonu::sesAzalt, renk, 44);
  geri_ = yayinDugmesi(this, QStringLiteral("yayin_geri_sar"), YayinIkonu::geri, renk, 44);
  oynat_ = yayinDugmesi(this, QStringLiteral("yayin_duraklat"), YayinIkonu::duraklat, renk, 56);
  oynat_->setIconSize(QSize(34, 34));
  // The 28 px radius is half of the 56 given to the button above.
  oynat_->setStyleSheet(QStringLiteral("QToolButton{border-radius:28px;border:none;background:rgba(255,255,255,40);}"));
  ileri_ = yayinDugmesi(this, QStringLiteral("yayin_ileri_sar"), YayinIkonu::ileri, renk, 44);
  otomatik_ = yayinDugmesi(this, QStringLiteral("yayin_otomatik_sonraki"), YayinIkonu::otomatikSonraki, renk, 44);
  beklet_ = yayinDugmesi(this, QStringLiteral("yayin_beklet"), YayinIkonu::durdur, renk, 44);
  sesArtir_ = yayinDugmesi(this, QStringLiteral("yayin_ses_artir"), YayinIkonu::sesArtir, renk, 44);
  // A stretch before, between and after the buttons spreads them evenly; a hidden button's stretch
  // stays in the row.
  satir->addStretch();
  for (QToolButton *d : {sesAzalt_, geri_, oynat_, ileri_, otomatik_, beklet_, sesArtir_}) {
    satir->addWidget(d);
    satir->addStretch();
  }
  v->addLayout(satir);
  ses_ = new QLabel(this);
  ses_->setObjectName(QStringLiteral("yayin_ses"));
  ses_->setTextFormat(Qt::PlainText);
  ses_->setAlignment(Qt::AlignHCenter);
  if (goruntuleyicide_)
    ses_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,178);"));
  v->addWidget(ses_);

  // The handlers' `s` refers to the controller itself, not to a local copy, so it stays usable
  // after the constructor returns.
  connect(sesAzalt_, &QToolButton::clicked, this, [&s] { _kumandaCalistir(s.sesDegistir(-0.05)); });
  connect(sesArtir_, &QToolButton::clicked, this, [&s] { _kumandaCalistir(s.sesDegistir(0.05)); });
  connect(geri_, &QToolButton::clicked, this, [&s] { _kumandaCalistir(s.sar(-10s)); });
  connect(ileri_, &QToolButton::clicked, this, [&s] { _kumandaCalistir(s.sar(10s)); });
  connect(oynat_, &QToolButton::clicked, this, [&s] { _kumandaCalistir(s.oynatDuraklat()); });
  // The state is read at the click, so each click asks for the opposite of what holds then.
  connect(otomatik_, &QToolButton::clicked, this,
          [&s] { _kumandaCalistir(s.otomatikSonrakiAyarla(!s.otomatikSonraki())); });
  connect(beklet_, &QToolButton::clicked, this, [&s] { _kumandaCalistir(s.beklet()); });
  connect(&s, &YayinServisi::degisti, this, &YayinKumandasi::tazele);
  ilerlemeAboneligi_ = s.ilerleme.dinle(this, [this](const std::optional<int> &) { tazele(); });
  // The signal and the subscription report later changes; this call sets the first state and needs
  // every child built.
  tazele();
}

// Matches the object name or the "anahtar" property; the first match in row order wins.
QToolButton *YayinKumandasi::dugme(const QString &anahtar) const {
  for (QToolButton *d : {sesAzalt_, geri_, oynat_, ileri_, otomatik_, beklet_, sesArtir_})
    if (d->objectName() == anahtar || d->property("anahtar").toString() == anahtar)
      return d;
  return nullptr;
}

void YayinKumandasi::tazele() {
  const auto &s = YayinServisi::ornek();
  // With no TV the refresh stops here, and the children keep their last look until one is chosen.
  if (!s.cihaz()) {
    setVisible(false);
    return;
  }
  // A child shows with its parent; a widget of its own is shown by its owner.
  if (parentWidget())
    setVisible(true);
  const SimgeRengi renk = _ikonRengi(goruntuleyicide_);
  const bool video = s.videoAcik();
  // Without a video only the position row and the three playback buttons go; volume,
  // automatic-next and stand-by stay.
  konum_->setVisible(video);
  for (QToolButton *d : {geri_, oynat_, ileri_})
    d->setVisible(video);
  oynatDuraklatAyarla(oynat_, s.duraklatildi(), renk);
  // This picks a colour function, not a colour: it is asked once for the stored value, then handed
  // to the icon.
  const SimgeRengi otomatik = s.otomatikSonraki() ? temaRengi(&RenkSemasi::primary) : renk;
  otomatikRengi_ = otomatik(*otomatik_);
  temaliIkon(
      otomatik_,
      [boyut = otomatik_->iconSize().width()](const QColor &c) {
        return yayinIkonu(YayinIkonu::otomatikSonraki, c, boyut);
      },
      otomatik);
  otomatik_->setProperty("acik", s.otomatikSonraki());
  beklet_->setEnabled(!s.beklemede());
  ses_->setText(sesMetni(s.ses()));
}

} // namespace kavilo
