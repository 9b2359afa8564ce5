// The viewer's keys: the media keys (audio to the audio player, the rest to the current
// page's video session, else next and previous), the volume by Up and Down with its
// indicator, Space for a video, Left and Right, F and Escape, and the documents' copy.
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"

#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/ses_oynatici_servisi.h"

#include <QKeyEvent>
#include <QLabel>

#include <cmath>

namespace kavilo {

void MedyaGoruntuleyiciEkrani::medyaTusu(const QString &ad) {
  if (guncelOge().tur == QLatin1String("ses")) {
    sesMedyaTusu(ad);
    return;
  }
  // The current page's video session takes the rest.
  if (video_->medyaTusu(ad))
    return;
  if (ad == QLatin1String("sonraki"))
    sayfayaGit(+1);
  else if (ad == QLatin1String("onceki"))
    sayfayaGit(-1);
}

void MedyaGoruntuleyiciEkrani::sesTusuyla(double adim) {
  sesSeviyesi_ = std::clamp(sesSeviyesi_ + adim, 0.0, 1.0);
  if (guncelOge().tur == QLatin1String("ses"))
    SesOynaticiServisi::ornek().sesAyarla(sesSeviyesi_);
  else
    video_->sesUygula();
  gostergeGosterVeGizle(AppL10n::t(QStringLiteral("goruntuleyici_ses_yuzde"),
                                   {{QStringLiteral("n"), QString::number(std::lround(sesSeviyesi_ * 100))}}));
}

void MedyaGoruntuleyiciEkrani::keyPressEvent(QKeyEvent *olay) {
  const bool tekrar = olay->isAutoRepeat();
  auto medya = [&]() -> QString {
    switch (olay->key()) {
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
      return QStringLiteral("oynatDuraklat");
    case Qt::Key_MediaStop:
      return QStringLiteral("durdur");
    case Qt::Key_MediaNext:
      return QStringLiteral("sonraki");
    case Qt::Key_MediaPrevious:
      return QStringLiteral("onceki");
    case Qt::Key_AudioForward:
    case Qt::Key_L:
      return QStringLiteral("ileri");
    case Qt::Key_AudioRewind:
    case Qt::Key_J:
      return QStringLiteral("geri");
    default:
      return {};
    }
  }();
  if (!medya.isEmpty()) {
    medyaTusu(medya);
    olay->accept();
    return;
  }
  // The document pages take no keys: their copy comes through here.
  if (olay->matches(QKeySequence::Copy) && belgeKopyala()) {
    olay->accept();
    return;
  }
  switch (olay->key()) {
  case Qt::Key_Up:
    sesTusuyla(+0.05);
    olay->accept();
    return;
  case Qt::Key_Down:
    sesTusuyla(-0.05);
    olay->accept();
    return;
  case Qt::Key_Space:
    if (!tekrar && video_->bosluk()) {
      olay->accept();
      return;
    }
    break;
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_F:
  case Qt::Key_Escape:
    if (tekrar)
      break;
    if (olay->key() == Qt::Key_Left)
      sayfayaGit(-1);
    else if (olay->key() == Qt::Key_Right)
      sayfayaGit(+1);
    else if (olay->key() == Qt::Key_F)
      tamEkranAyarla(!tamEkran_);
    else if (tamEkran_)
      tamEkranAyarla(false);
    else
      kapat();
    olay->accept();
    return;
  default:
    break;
  }
  // Space without a video, and everything else, goes on.
  QWidget::keyPressEvent(olay);
}

} // namespace kavilo
