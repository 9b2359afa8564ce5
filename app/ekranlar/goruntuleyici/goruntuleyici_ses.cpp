// The viewer's audio pages: the cover page of an audio item, the audio controls around
// it (a bar under the cover in portrait, a left column in landscape) and the hand-over
// of the current item to the audio player service.

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "turev/goruntu_cozucu.h"
#include "veritabani/oge_sorgulari.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"
#include "widgets/thumbnail/dosya_onizleme.h"
#include "widgets/thumbnail/oge_renkli_yer_tutucu.h"
#include "widgets/video/cevrimdisi_satiri.h"
#include "widgets/video/ses_kontrol_cubugu.h"
#include "widgets/video/tampon_animasyonu.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <cmath>

namespace kavilo {

namespace {

constexpr int kKapakGenisligi = 400; // the cover picture, shared with the scrub preview's decodes
constexpr int kArkaPlanGenisligi = 200;
constexpr qreal kArkaPlanSigmasi = 30;

// One box pass of radius `r` along the rows of `g` (RGB32), into `h`.
void _kutuGecisi(const QImage &g, QImage &h, int r) {
  const int w = g.width(), y = g.height();
  for (int j = 0; j < y; ++j) {
    const auto *kaynak = reinterpret_cast<const QRgb *>(g.constScanLine(j));
    auto *hedef = reinterpret_cast<QRgb *>(h.scanLine(j));
    int t[3] = {};
    auto ekle = [&](int i, int isaret) {
      const QRgb p = kaynak[std::clamp(i, 0, w - 1)];
      t[0] += isaret * qRed(p);
      t[1] += isaret * qGreen(p);
      t[2] += isaret * qBlue(p);
    };
    for (int i = -r; i <= r; ++i)
      ekle(i, 1);
    const int n = 2 * r + 1;
    for (int i = 0; i < w; ++i) {
      hedef[i] = qRgb(t[0] / n, t[1] / n, t[2] / n);
      ekle(i + r + 1, 1);
      ekle(i - r, -1);
    }
  }
}

// A Gaussian blur of `sigma` pixels, approximated by three box passes each way.
QImage _bulaniklastir(QImage resim, qreal sigma) {
  resim = resim.convertToFormat(QImage::Format_RGB32);
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  QImage ara(resim.size(), QImage::Format_RGB32);
  for (int gecis = 0; gecis < 3; ++gecis) {
    _kutuGecisi(resim, ara, r);
    resim = ara.transformed(QTransform().rotate(90));
    QImage ara2(resim.size(), QImage::Format_RGB32);
    _kutuGecisi(resim, ara2, r);
    resim = ara2.transformed(QTransform().rotate(-90));
    ara = QImage(resim.size(), QImage::Format_RGB32);
  }
  return resim;
}

} // namespace

// ---- The audio cover page ----

// Back to front: the item's thumbnail blurred over the whole page (when it has one), a
// black layer at 55 %, and the cover column: the cover square (the thumbnail, else the
// file's own preview, else the coloured placeholder) with a soft shadow, and the file
// name under it.
class MedyaGoruntuleyiciEkrani::SesSayfasi : public QWidget {
public:
  SesSayfasi(MedyaGoruntuleyiciEkrani *ekran, int indeks, Oge oge, std::optional<QString> yol, QWidget *ust)
      : QWidget(ust), ekran_(ekran), indeks_(indeks), oge_(std::move(oge)) {
    setObjectName(QStringLiteral("sesKapakSayfasi"));
    setFocusPolicy(Qt::NoFocus);
    const bool dosyaVar = yol && QFileInfo(*yol).isFile();
    if (!oge_.thumbnailYolu.isEmpty() && QFileInfo::exists(oge_.thumbnailYolu)) {
      thumbnail_ = oge_.thumbnailYolu;
      connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this,
              [this](const QString &y, int genislik, bool) {
                if (genislik == kKapakGenisligi && y == thumbnail_)
                  update();
              });
      arkaPlaniYukle();
    } else if (dosyaVar) {
      kap_ = new widgets::YuvarlakKap(16, this);
      auto *d = new QVBoxLayout(kap_);
      d->setContentsMargins(0, 0, 0, 0);
      d->addWidget(new DosyaOnizleme(*yol, QStringLiteral("ses"), new DokumanThumbnail(oge_.dosyaAdi, false)));
    }
    // A remote item with nothing to play yet waits for its stream; one whose stream
    // failed offers to try again.
    const bool uzak = !dosyaVar && !oge_.cihazId.isEmpty() && oge_.yerelOnbellekYolu.isEmpty();
    if (uzak && ekran_->sesAkisiBasarisizMi(oge_.uuid)) {
      tekrar_ = new QToolButton(this);
      tekrar_->setObjectName(QStringLiteral("sesAkisTekrarDene"));
      tekrar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      tekrar_->setIcon(simgeIkonu(Simge::yenile, 20, Qt::white));
      tekrar_->setIconSize(QSize(20, 20));
      tekrar_->setText(AppL10n::t(ekran_->sesAkisiKoptuMu(oge_.uuid) ? QStringLiteral("goruntuleyici_uzak_koptu")
                                                                    : QStringLiteral("ses_akis_basarisiz_tekrar_dene")));
      tekrar_->setCursor(Qt::PointingHandCursor);
      tekrar_->setStyleSheet(QStringLiteral("QToolButton{color:white;background:transparent;border:none;}"));
      connect(tekrar_, &QToolButton::clicked, this, [this] {
        if (ekran_->guncelIndex() == indeks_)
          ekran_->uzakSesiYenidenDene();
      });
    } else if (uzak && !SesOynaticiServisi::ornek().uzakAkisAktifMi(oge_.uuid)) {
      tampon_ = new TamponAnimasyonu(Qt::white, 28, this);
      tampon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }

  int indeks() const { return indeks_; }
  QRectF kapakAlani() const { return kapak_; }

protected:
  void resizeEvent(QResizeEvent *) override { yerlestir(); }

  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), ekran_->arkaPlanRengi_);
    if (!arkaPlan_.isNull()) {
      const QSizeF k = QSizeF(arkaPlan_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(QPointF((width() - k.width()) / 2, (height() - k.height()) / 2), k), arkaPlan_);
    }
    p.fillRect(rect(), QColor(0, 0, 0, 140));

    widgets::golgeCiz(p, kapak_, 16, {QColor(0, 0, 0, 110), QPointF(0, 6), 18, 0});
    if (!kap_)
      kapakCiz(p);
    if (tampon_) {
      QPainterPath yol;
      yol.addRoundedRect(kapak_, 16, 16);
      p.fillPath(yol, QColor(0, 0, 0, 140));
    }

    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetricsF m(f);
    qreal y = kapak_.bottom() + 10;
    for (const QString &satir : satirlaraSigdir(oge_.dosyaAdi, f, std::max<qreal>(1, width() - 80), 2)) {
      p.drawText(QRectF(40, y, width() - 80, m.height()), Qt::AlignHCenter | Qt::AlignTop, satir);
      y += m.height();
    }
  }

private:
  // The thumbnail fills the square (cut to it); a file that does not decode and an item
  // without either picture show the coloured placeholder.
  void kapakCiz(QPainter &p) {
    QPixmap resim;
    if (!thumbnail_.isEmpty()) {
      auto &y = GoruntuYukleyici::ornek();
      const auto d = y.durum(thumbnail_, kKapakGenisligi, &resim);
      if (d == GoruntuYukleyici::Durum::Yok)
        y.iste(thumbnail_, kKapakGenisligi);
      if (d != GoruntuYukleyici::Durum::Bozuk && d != GoruntuYukleyici::Durum::Hazir)
        return;
    }
    if (resim.isNull()) {
      ogeRenkliYerTutucuCiz(p, kapak_, oge_.uuid, oge_.dosyaAdi, OgeIkonu::MuzikNotasi, 64, 16);
      return;
    }
    QPainterPath yol;
    yol.addRoundedRect(kapak_, 16, 16);
    p.save();
    p.setClipPath(yol);
    const QSizeF k = QSizeF(resim.size()).scaled(kapak_.size(), Qt::KeepAspectRatioByExpanding);
    p.drawPixmap(QRectF(kapak_.center() - QPointF(k.width() / 2, k.height() / 2), k), resim, QRectF(resim.rect()));
    p.restore();
  }

  void yerlestir() {
    // The column's top: 12 in landscape, else under the top bar.
    const bool yatay = ekran_->width() > ekran_->height();
    const qreal ust = yatay ? 12 : ekran_->kapakUstBaslangici();
    const qreal kenar = std::min<qreal>(0.16 * ekran_->height(), 130);
    kapak_ = QRectF((width() - kenar) / 2, ust, kenar, kenar);
    if (kap_)
      kap_->setGeometry(kapak_.toAlignedRect());
    if (tekrar_) {
      QFont f = font();
      f.setPixelSize(16);
      const qreal satirlar = satirlaraSigdir(oge_.dosyaAdi, f, std::max<qreal>(1, width() - 80), 2).size();
      tekrar_->adjustSize();
      tekrar_->move(int((width() - tekrar_->width()) / 2),
                    int(kapak_.bottom() + 10 + satirlar * QFontMetricsF(f).height() + 8));
    }
    if (tampon_) {
      tampon_->adjustSize();
      tampon_->move((kapak_.center() - QPointF(tampon_->width() / 2.0, tampon_->height() / 2.0)).toPoint());
      tampon_->raise();
    }
    update();
  }

  // The thumbnail at 200 px, blurred on a worker.
  void arkaPlaniYukle() {
    auto is = [](QPointer<SesSayfasi> ben, QString yol) -> QCoro::Task<void> {
      auto g = isciyeVer([yol] {
        QImage r = GoruntuCozucu::coz(yol, kArkaPlanGenisligi);
        return r.isNull() ? r : _bulaniklastir(std::move(r), kArkaPlanSigmasi);
      });
      QImage resim = co_await std::move(g);
      if (!ben)
        co_return;
      ben->arkaPlan_ = std::move(resim);
      ben->update();
    };
    arkaPlandaBaslat(is(QPointer<SesSayfasi>(this), thumbnail_), QStringLiteral("MedyaGoruntuleyici"));
  }

  MedyaGoruntuleyiciEkrani *ekran_;
  int indeks_;
  Oge oge_;
  QString thumbnail_;
  QImage arkaPlan_;
  QRectF kapak_;
  widgets::YuvarlakKap *kap_ = nullptr;
  TamponAnimasyonu *tampon_ = nullptr;
  QToolButton *tekrar_ = nullptr;
};

QWidget *MedyaGoruntuleyiciEkrani::sesKapakSayfasi(int indeks, QWidget *ust) {
  const Oge &o = oge(indeks);
  return new SesSayfasi(this, indeks, o, yerelYol(o), ust);
}

qreal MedyaGoruntuleyiciEkrani::kapakUstBaslangici() const { return 8 + 40 + 16; }

qreal MedyaGoruntuleyiciEkrani::sesKontrolUstBaslangici() const { return kapakUstBaslangici() + 210 + 12; }

// ---- The audio player ----

void MedyaGoruntuleyiciEkrani::sesOynaticiyaAc() {
  const Oge &o = guncelOge();
  const std::optional<QString> yol = yerelYol(o);
  if (o.tur != QLatin1String("ses"))
    return;
  if (!yol || !QFileInfo(*yol).isFile()) {
    if (!o.cihazId.isEmpty())
      arkaPlandaBaslat(uzakSesYukle(guncelIndex_), QStringLiteral("MedyaGoruntuleyici"));
    return;
  }
  // The viewer's level is the player's while an audio item is open.
  sesSeviyesi_ = SesOynaticiServisi::ornek().ses().deger();
  auto is = [](QPointer<MedyaGoruntuleyiciEkrani> ben, Oge o, Veritabani *db) -> QCoro::Task<void> {
    auto g = SesOynaticiServisi::ornek().calmaListesiAc(std::vector<Oge>{o}, o.uuid, db);
    co_await std::move(g);
    // A TV took the item while the player opened it: the TV plays it, not this device.
    if (const YayinServisi &y = YayinServisi::ornek(); ben && y.cihaz() && y.anahtar() == o.uuid)
      SesOynaticiServisi::ornek().duraklat();
    Gozlenebilir<std::optional<QString>> &hata = SesOynaticiServisi::sesHatasi();
    if (!hata.deger() || !ben || !ben->isVisible())
      co_return;
    const QString metin = *hata.deger();
    hata.ayarla(std::nullopt);
    KisaBildirim::goster(ben, metin);
  };
  arkaPlandaBaslat(is(QPointer<MedyaGoruntuleyiciEkrani>(this), o, &db_), QStringLiteral("MedyaGoruntuleyici"));
}

void MedyaGoruntuleyiciEkrani::sesiDurdur() {
  // The player first (it saves where it was), then the stream it read.
  SesOynaticiServisi::ornek().durdur();
  uzakSesBirak();
}

void MedyaGoruntuleyiciEkrani::sesiBirak(int indeks) {
  if (oge(indeks).tur != QLatin1String("ses") && !uzakSes_)
    return;
  // An attempt still starting for the page left gives up.
  ++uzakSesDenemesi_;
  sesiDurdur();
}

void MedyaGoruntuleyiciEkrani::sesMedyaTusu(const QString &ad) {
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  if (ad == QLatin1String("ileri"))
    s.ara(s.konum().deger() + 10'000);
  else if (ad == QLatin1String("geri"))
    s.ara(std::max<qint64>(0, s.konum().deger() - 10'000));
  else
    s.medyaTusu(ad);
}

// ---- The audio controls around the page ----

void MedyaGoruntuleyiciEkrani::sesKatmanlariniKur() {
  // Previous and next step one page, but never a second one while the pager still moves
  // to the first: two quick taps give one page.
  auto bagla = [this](SesKontrolCubugu *c) {
    connect(c, &SesKontrolCubugu::durdurIstendi, this, [this] {
      sesiDurdur();
      kapat();
    });
    connect(c, &SesKontrolCubugu::oncekiIstendi, this, [this] {
      if (!gezici_->hareketli())
        sayfayaGit(-1);
    });
    connect(c, &SesKontrolCubugu::sonrakiIstendi, this, [this] {
      if (!gezici_->hareketli())
        sayfayaGit(+1);
    });
  };
  sesCubugu_ = new SesKontrolCubugu(arkaPlanRengi_, onPlanRengi_, false, this);
  bagla(sesCubugu_);
  sesSolSutun_ = new QWidget(this);
  sesSolSutun_->setObjectName(QStringLiteral("goruntuleyiciSesSolSutun"));
  auto *d = new QVBoxLayout(sesSolSutun_);
  d->setContentsMargins(0, 8, 0, 8);
  d->setSpacing(8);
  auto *geri = yuvarlakDugme(Simge::solOk, AppL10n::t(QStringLiteral("galeri_geri")), sesSolSutun_);
  geri->setObjectName(QStringLiteral("goruntuleyiciSesGeri"));
  connect(geri, &QToolButton::clicked, this, &MedyaGoruntuleyiciEkrani::kapat);
  d->addWidget(geri, 0, Qt::AlignHCenter);
  sesSutunu_ = new SesKontrolCubugu(arkaPlanRengi_, onPlanRengi_, true, sesSolSutun_);
  bagla(sesSutunu_);
  d->addWidget(sesSutunu_, 1);
  cevrimdisiSatiri_ = new CevrimdisiSatiri(this);
  cevrimdisiSatiri_->hide();
  connect(cevrimdisiSatiri_, &CevrimdisiSatiri::tiklandi, this, [this] {
    if (!guncelOge().cihazId.isEmpty())
      arkaPlandaBaslat(cevrimdisiDegistir(guncelOge()), QStringLiteral("MedyaGoruntuleyici"));
  });
  // After the bar's slider moved, the volume keys step from the player's level.
  sesSeviyesiAboneligi_ = SesOynaticiServisi::ornek().ses().dinle(this, [this](const double &v) {
    if (guncelOge().tur == QLatin1String("ses"))
      sesSeviyesi_ = v;
  });
}

void MedyaGoruntuleyiciEkrani::sesKatmanlariniYerlestir() {
  const bool ses = guncelOge().tur == QLatin1String("ses");
  if (ses && !sesCubugu_)
    sesKatmanlariniKur();
  if (!sesCubugu_)
    return;
  const bool yatay = width() > height();
  const bool goster = ses && kontrollerGorunur_ && !bilgiPaneliAcik_;
  // The offline row of a paired device's item: under the bar, or low at the left.
  const bool satir = goster && !guncelOge().cihazId.isEmpty();
  cevrimdisiSatiri_->setVisible(satir);
  if (satir) {
    cevrimdisiSatiriniGuncelle();
    if (yatay)
      cevrimdisiSatiri_->setGeometry(SesKontrolCubugu::kDikeyGenislik, height() - 8 - CevrimdisiSatiri::kYukseklik,
                                     static_cast<int>(0.42 * (width() - 2 * SesKontrolCubugu::kDikeyGenislik)),
                                     CevrimdisiSatiri::kYukseklik);
    else
      cevrimdisiSatiri_->setGeometry(0, static_cast<int>(sesKontrolUstBaslangici()) + SesKontrolCubugu::kYatayYukseklik,
                                     width(), CevrimdisiSatiri::kYukseklik);
    cevrimdisiSatiri_->raise();
  }
  sesCubugu_->renkAyarla(arkaPlanRengi_, onPlanRengi_);
  sesSutunu_->renkAyarla(arkaPlanRengi_, onPlanRengi_);
  sesCubugu_->setVisible(goster && !yatay);
  sesSolSutun_->setVisible(goster && yatay);
  if (goster && !yatay) {
    sesCubugu_->setGeometry(0, static_cast<int>(sesKontrolUstBaslangici()), width(), SesKontrolCubugu::kYatayYukseklik);
    sesCubugu_->raise();
  }
  // Landscape: the left column holds back and the controls (the viewer makes room).
  if (goster && yatay) {
    sesSolSutun_->setGeometry(0, 0, SesKontrolCubugu::kDikeyGenislik, height());
    sesSolSutun_->raise();
  }
}

} // namespace kavilo
