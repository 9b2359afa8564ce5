#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/goruntuleyici/goruntuleyici_resim.h"
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/medya_tuslari_servisi.h"
#include "servisler/medya/son_goruntulenen_servisi.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/goruntuleyici/oge_bilgi_paneli.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/goruntuleyici/serit_gezgini.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"
#include "widgets/thumbnail/uzak_thumbnail.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>
#include <vector>

namespace kavilo {

namespace {

// A round button over the picture: a black disc at 45 % (63 % under the pointer or
// pressed) and its icon. Painted by itself: a style sheet per button made every page
// turn's repaint of the action bar cost a tenth more.
class YuvarlakGoruntuleyiciDugmesi final : public QToolButton {
public:
  explicit YuvarlakGoruntuleyiciDugmesi(QWidget *ust) : QToolButton(ust) { setAttribute(Qt::WA_Hover); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.drawPixmap(0, 0, disk(size(), devicePixelRatioF(), isDown() || underMouse()));
    const QSize s = iconSize();
    icon().paint(&p, QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }

private:
  // The disc, drawn once per size, scale and state (the viewer's buttons share two).
  static const QPixmap &disk(QSize boyut, qreal dpr, bool koyu) {
    struct Disk {
      QSize boyut;
      qreal dpr;
      bool koyu;
      QPixmap resim;
    };
    static auto *diskler = new std::vector<Disk>; // never freed: no pixmap outlives the application
    for (const Disk &d : *diskler)
      if (d.boyut == boyut && d.dpr == dpr && d.koyu == koyu)
        return d.resim;
    QPixmap r((QSizeF(boyut) * dpr).toSize());
    r.setDevicePixelRatio(dpr);
    r.fill(Qt::transparent);
    QPainter p(&r);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, koyu ? 160 : 115));
    p.drawEllipse(QRectF(QPointF(0, 0), QSizeF(boyut)));
    p.end();
    diskler->push_back({boyut, dpr, koyu, std::move(r)});
    return diskler->back().resim;
  }
};

// The large picture of an item over the pages while the strip is scrubbed, and the page
// of the kinds this viewer does not play yet: the thumbnail file, else a local image's
// own file at 400 px, else an icon of the kind.
class OnizlemeGorseli : public QWidget {
public:
  static constexpr int kGenislik = 400;

  explicit OnizlemeGorseli(QWidget *ust) : QWidget(ust) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this,
            [this](const QString &yol, int genislik, bool) {
              if (genislik == kGenislik && yol == yol_)
                update();
            });
  }
  void ayarla(const Oge &oge, std::optional<QString> yerel, QColor arka, QColor on) {
    tur_ = oge.tur;
    arka_ = arka;
    on_ = on;
    yol_.clear();
    if (!oge.thumbnailYolu.isEmpty() && QFileInfo::exists(oge.thumbnailYolu))
      yol_ = oge.thumbnailYolu;
    else if (oge.cihazId.isEmpty() && oge.tur == QLatin1String("resim") && yerel && QFileInfo::exists(*yerel))
      yol_ = *yerel;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), arka_);
    QPixmap resim;
    if (!yol_.isEmpty()) {
      auto &y = GoruntuYukleyici::ornek();
      const auto d = y.durum(yol_, kGenislik, &resim);
      if (d == GoruntuYukleyici::Durum::Yok)
        y.iste(yol_, kGenislik);
      if (d == GoruntuYukleyici::Durum::Hazir) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF k = QSizeF(resim.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        p.drawPixmap(QRectF(QPointF((width() - k.width()) / 2, (height() - k.height()) / 2), k), resim,
                     QRectF(resim.rect()));
        return;
      }
      if (d != GoruntuYukleyici::Durum::Bozuk)
        return;
    }
    QColor c = on_;
    c.setAlphaF(0.5);
    const QRectF simge(width() / 2.0 - 32, height() / 2.0 - 32, 64, 64);
    simgeCiz(p, tur_ == QLatin1String("video") ? Simge::yayin : Simge::kare, simge, c);
  }

private:
  QString tur_, yol_;
  QColor arka_ = Qt::black, on_ = Qt::white;
};

} // namespace

QToolButton *MedyaGoruntuleyiciEkrani::yuvarlakDugme(Simge s, const QString &ipucu, QWidget *ust) {
  auto *b = new YuvarlakGoruntuleyiciDugmesi(ust);
  b->setFixedSize(40, 40);
  // Drawn once per process (every viewer shows the same few), and never freed, so that
  // no pixmap outlives the application object.
  static auto *simgeler = new QHash<int, QIcon>;
  auto it = simgeler->find(static_cast<int>(s));
  if (it == simgeler->end())
    it = simgeler->insert(static_cast<int>(s), simgeIkonu(s, 20, Qt::white));
  b->setIcon(*it);
  b->setIconSize(QSize(20, 20));
  b->setToolTip(ipucu);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  return b;
}

// ---- The screen ----

Oge MedyaGoruntuleyiciEkrani::gifDuzelt(const Oge &oge) {
  if (oge.cihazId.isEmpty() && oge.tur == QLatin1String("video") && gifYoluMu(oge.dosyaAdi)) {
    Oge r = oge;
    r.tur = QStringLiteral("resim");
    return r;
  }
  return oge;
}

int MedyaGoruntuleyiciEkrani::hedefGenislik(int mantiksalGenislik, qreal dpr) {
  return std::clamp(static_cast<int>(std::lround(mantiksalGenislik * dpr * 2)), 720, 4096);
}

const Oge &MedyaGoruntuleyiciEkrani::oge(int indeks) const {
  static const Oge bos;
  if (indeks < 0 || indeks >= sayi_)
    return bos;
  if (const auto it = degisen_.find(indeks); it != degisen_.end())
    return it->second;
  const Oge &o = (*ogeler_)[static_cast<std::size_t>(indeks)];
  // The GIF fix is applied once per entry, on first use, without copying the others.
  auto [it, yeni] = gifBakildi_.try_emplace(indeks, false);
  if (yeni && o.cihazId.isEmpty() && o.tur == QLatin1String("video") && gifYoluMu(o.dosyaAdi)) {
    it->second = true;
    return degisen_.emplace(indeks, gifDuzelt(o)).first->second;
  }
  return o;
}

int MedyaGoruntuleyiciEkrani::ogeyiUuidIleGuncelle(const Oge &yeni) {
  for (int i = 0; i < sayi_; ++i)
    if (oge(i).uuid == yeni.uuid) {
      degisen_[i] = gifDuzelt(yeni);
      yerelDosyaVar_.remove(yeni.uuid);
      gezici_->yenidenKur(i);
      if (serit_)
        serit_->kaynakUnut(i);
      // The page built again decodes its file as a page turned to does: the current one at
      // once, a neighbour once the current one is painted.
      if (auto *s = dynamic_cast<ResimSayfasi *>(gezici_->sayfa(i))) {
        if (i == guncelIndex_)
          s->baslat();
        else if (auto *g = dynamic_cast<ResimSayfasi *>(gezici_->sayfa(guncelIndex_)); !g || g->hazir())
          komsulariBaslat();
      }
      return i;
    }
  return -1;
}

std::optional<QString> MedyaGoruntuleyiciEkrani::yerelYol(const Oge &o) const {
  if (!o.cihazId.isEmpty())
    if (const auto it = indirilenYollar_.constFind(o.uuid); it != indirilenYollar_.cend())
      return *it;
  return OgeSorgulari::yerelDosyaYolu(o);
}

MedyaGoruntuleyiciEkrani::MedyaGoruntuleyiciEkrani(Veritabani &db, std::shared_ptr<const std::vector<Oge>> ogeler,
                                                   int baslangicIndex, GoruntuleyiciSecenekleri secenekler,
                                                   QWidget *ust)
    : QWidget(ust), db_(db), ogeler_(ogeler ? std::move(ogeler) : std::make_shared<const std::vector<Oge>>()),
      sayi_(static_cast<int>(ogeler_->size())), secenekler_(secenekler),
      guncelIndex_(std::clamp(baslangicIndex, 0, std::max(0, sayi_ - 1))) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  KAVILO_ASSERT(sayi_ > 0, qWarning("MedyaGoruntuleyici: boş liste ile açıldı"));
  renkleriGuncelle();

  // The local videos, before the pager builds their pages.
  GoruntuleyiciVideo::Baglam vb;
  vb.db = &db_;
  vb.oge = [this](int i) -> const Oge & { return oge(i); };
  vb.sayi = sayi_;
  vb.guncel = [this] { return guncelIndex_; };
  vb.yerelYol = [this](const Oge &o) { return yerelYol(o); };
  vb.sayfa = [this](int i) { return gezici_ ? gezici_->sayfa(i) : nullptr; };
  vb.sayfayaGit = [this](int adim) { sayfayaGit(adim); };
  vb.kontrollerGorunur = [this] { return kontrollerGorunur_; };
  vb.kontrollerGorunurAyarla = [this](bool g) {
    if (std::exchange(kontrollerGorunur_, g) != g)
      yerlesimGuncelle();
  };
  vb.gosterge = [this](const QString &m) { gostergeGosterVeGizle(m); };
  vb.tamEkran = [this] { return tamEkran_; };
  vb.tamEkranAyarla = [this](bool a) { tamEkranAyarla(a); };
  vb.sesSeviyesi = [this] { return sesSeviyesi_; };
  vb.sesSeviyesiAyarla = [this](double v) { sesSeviyesi_ = std::clamp(v, 0.0, 1.0); };
  vb.kapat = [this] { kapat(); };
  vb.yerlesim = [this] { katmanlariYerlestir(); };
  vb.slaytSaniye = secenekler_.slaytSaniye;
  video_ = new GoruntuleyiciVideo(std::move(vb), this);
  connect(video_, &GoruntuleyiciVideo::yakinlastirmaDegisti, this,
          &MedyaGoruntuleyiciEkrani::yakinlastirmaKilidiAyarla);

  // 1. The pager at the start page.
  gezici_ = new SayfaGezici(
      sayi_, guncelIndex_, [this](int i, QWidget *u) { return medyaSayfasi(i, u); }, this);
  connect(gezici_, &SayfaGezici::sayfaDegisti, this, &MedyaGoruntuleyiciEkrani::sayfaDegisti);
  // The start page's picture decodes on a worker while the rest of the screen is built.
  if (auto *s = dynamic_cast<ResimSayfasi *>(gezici_->sayfa(guncelIndex_)))
    s->baslat();
  // The pointer tracking over the pages: a swipe of more than 70 px up opens the
  // information panel, down closes it.
  connect(gezici_, &SayfaGezici::basildi, this, [this](QPointF k) { basmaY_ = k.y(); });
  connect(gezici_, &SayfaGezici::birakildi, this, [this](QPointF k, bool suruklendi) {
    const std::optional<qreal> y0 = std::exchange(basmaY_, std::nullopt);
    if (!y0 || suruklendi || cokluDokunma_ || yakinlastirmaKilidi_ || guncelOge().tur == QLatin1String("dokuman"))
      return;
    const qreal d = k.y() - *y0;
    if (d < -70 && !bilgiPaneliAcik_)
      bilgiPaneliniAc(true);
    else if (d > 70 && bilgiPaneliAcik_)
      bilgiPaneliniAc(false);
  });

  // A second finger down stops paging until the last finger is up (and drops the start
  // of the swipe, so lifting the fingers opens no panel).
  connect(gezici_, &SayfaGezici::parmakSayisiDegisti, this, [this](int n) {
    if (n >= 2 && !cokluDokunma_) {
      basmaY_.reset();
      cokluDokunma_ = true;
      yerlesimGuncelle();
    } else if (n == 0 && cokluDokunma_) {
      cokluDokunma_ = false;
      yerlesimGuncelle();
    }
  });

  onizleme_ = new OnizlemeGorseli(this);
  onizleme_->hide();

  // The top bar: back button and the title badge.
  ustCubuk_ = new QWidget(this);
  ustCubuk_->setObjectName(QStringLiteral("goruntuleyiciUstCubuk"));
  auto *ust_ = new QHBoxLayout(ustCubuk_);
  ust_->setContentsMargins(0, 0, 0, 0);
  ust_->setSpacing(10);
  auto *geri = yuvarlakDugme(Simge::solOk, AppL10n::t(QStringLiteral("galeri_geri")), ustCubuk_);
  geri->setObjectName(QStringLiteral("goruntuleyiciGeri"));
  connect(geri, &QToolButton::clicked, this, &MedyaGoruntuleyiciEkrani::kapat);
  ust_->addWidget(geri);
  baslik_ = new QLabel(ustCubuk_);
  baslik_->setTextFormat(Qt::PlainText);
  baslik_->setFixedHeight(40);
  baslik_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  baslik_->setStyleSheet(
      QStringLiteral("QLabel{background:rgba(0,0,0,115);color:white;border-radius:20px;padding:0 14px;}"));
  ust_->addWidget(baslik_, 1);

  sayac_ = new QLabel(this);
  sayac_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sayac_->setTextFormat(Qt::PlainText);
  sayac_->setStyleSheet(
      QStringLiteral("QLabel{background:rgba(0,0,0,140);color:white;border-radius:11px;padding:3px 10px;}"));

  gosterge_ = new QLabel(this);
  gosterge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  gosterge_->setTextFormat(Qt::PlainText);
  gosterge_->setStyleSheet(
      QStringLiteral("QLabel{background:rgba(0,0,0,138);color:white;border-radius:20px;padding:8px 16px;}"));
  QFont gf = gosterge_->font();
  gf.setPixelSize(16);
  gosterge_->setFont(gf);
  gosterge_->hide();
  gostergeZamanlayici_.setSingleShot(true);
  gostergeZamanlayici_.setInterval(1200);
  connect(&gostergeZamanlayici_, &QTimer::timeout, this, [this] {
    gostergeMetni_.clear();
    gosterge_->hide();
  });

  if (sayi_ >= 2) {
    serit_ = new SeritGezgini(
        sayi_, [this](int i) -> const Oge & { return oge(i); },
        [](const Oge &o) { return OgeSorgulari::yerelDosyaYolu(o); }, guncelIndex_, this);
    connect(serit_, &SeritGezgini::kaydirmaBasladi, this, [this] {
      if (!onizlemeIndex_)
        onizlemeAyarla(guncelIndex_);
    });
    connect(serit_, &SeritGezgini::onizleme, this, [this](int i) { onizlemeAyarla(i); });
    connect(serit_, &SeritGezgini::secildi, this, [this](int i) {
      onizlemeAyarla(std::nullopt);
      if (gezici_->gecerliSayfa() != i)
        gezici_->atla(i);
    });
  }

  // The action bar (goruntuleyici_eylemleri.cpp).
  eylemCubugu_ = new QWidget(this);
  eylemCubugu_->setObjectName(QStringLiteral("goruntuleyiciEylemCubugu"));
  eylemDugmeleriniKur();

  yanPayAnim_.setDuration(240);
  yanPayAnim_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&yanPayAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    yanPay_ = v.toReal();
    katmanlariYerlestir();
  });
  panelAnim_.setDuration(240);
  panelAnim_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&panelAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    panelAcilma_ = v.toReal();
    katmanlariYerlestir();
  });
  connect(&panelAnim_, &QVariantAnimation::finished, this, [this] {
    if (!bilgiPaneliAcik_ && panel_) {
      panel_->hide();
      panel_->deleteLater();
    }
  });

  // Full screen follows the window's state (the title bar also switches it).
  if (Gozlenebilir<bool> *t = ekranKancalari().tamEkran) {
    tamEkran_ = t->deger();
    kontrollerGorunur_ = !tamEkran_;
    tamEkranAboneligi_ = t->dinle(this, [this](const bool &acik) {
      tamEkran_ = acik;
      kontrollerGorunur_ = !acik;
      yerlesimGuncelle();
    });
  }

  // Opening order.
  // 2. The recently viewed list.
  if (!secenekler_.kameraModu && sayi_ > 0)
    arkaPlandaBaslat([](QString u) -> QCoro::Task<void> { co_await SonGoruntulenenServisi::ekle(u); }(guncelOge().uuid),
                     QStringLiteral("MedyaGoruntuleyici"));
  // 4. The media keys come here while the viewer is open.
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  MedyaTuslariServisi::ornek().kaydol(this, [ben](const QString &ad) {
    if (ben)
      ben->medyaTusu(ad);
  });
  // 5, 10. The casting preferences, the controller's listeners, its next-item operation
  // and slideshow override, and the start item to a chosen TV (goruntuleyici_yayin.cpp).
  yayinaBaglan();
  // 10. The local slideshow, when seconds per image were given.
  slaytBaslat();
  // 6. The start item, when it is audio, plays.
  sesOynaticiyaAc();
  // 7. The device of a remote item, and the next page's SD copy.
  uzakCihazAdiCoz();
  uzakOnCek(guncelIndex_);
  // 8. Remote thumbnails elsewhere wait while the viewer is open.
  UzakThumbnailKuyrugu::duraklat().ayarla(true);
  // 9. The priority device.
  birKezYaz(QStringLiteral("MedyaGoruntuleyici: senkron önceliği, erişim kaydı ve akış servisleri henüz yok, "
                           "atlanıyor"));

  yerlesimGuncelle();
  if (!dynamic_cast<ResimSayfasi *>(gezici_->sayfa(guncelIndex_)))
    komsulariBaslat();
  // 6. The start page's video, and 400 ms later the next page's.
  video_->sayfaDegisti(guncelIndex_);
}

MedyaGoruntuleyiciEkrani::~MedyaGoruntuleyiciEkrani() {
  // Closing order. 1. Casting lets go (what this viewer gave the controller is taken
  // back) and the slideshow stops. 8, 13: remote streams and video proxies do not exist
  // here.
  yayindanAyril();
  // 3. The PDF's pending last page is not written.
  sonSayfaZamanlayici_.reset();
  // 2. Leave full screen.
  if (tamEkran_ && ekranKancalari().tamEkranDegistir)
    arkaPlandaBaslat(ekranKancalari().tamEkranDegistir(false), QStringLiteral("MedyaGoruntuleyici"));
  // 4. Give up the media keys.
  MedyaTuslariServisi::ornek().birak(this);
  // 6, 9. Every video session stores its resume point and is released.
  video_->kapanis();
  // 7. The audio player stops (and saves where it was).
  sesiBirak(guncelIndex_);
  tamEkranAboneligi_ = {};
  gostergeZamanlayici_.stop();
  panelAnim_.stop();
  yanPayAnim_.stop();
  // 10. Remote thumbnails download again.
  UzakThumbnailKuyrugu::duraklat().ayarla(false);
  // The SD copies handed to the share window or the send screen.
  for (const QString &k : std::as_const(sdKlasorleri_))
    QDir(k).removeRecursively();
  // 12. A fresh start for every device whose items were on the list.
  QSet<QString> cihazlar;
  for (const Oge &o : *ogeler_)
    if (!o.cihazId.isEmpty())
      cihazlar.insert(o.cihazId);
  for (const QString &id : cihazlar) {
    CevrimKontrolServisi::unut(id);
    ThumbDevreKesici::basari(id);
    UzakThumbnailKuyrugu::devamDamgasi().ayarla(UzakThumbnailKuyrugu::devamDamgasi().deger() + 1);
  }
  if (!cihazlar.isEmpty())
    birKezYaz(QStringLiteral("MedyaGoruntuleyici: uzak erişim hata kaydı henüz yok, atlanıyor"));
}

QWidget *MedyaGoruntuleyiciEkrani::sayac() const { return sayac_; }
OgeBilgiPaneli *MedyaGoruntuleyiciEkrani::bilgiPaneli() const { return panel_; }

QString MedyaGoruntuleyiciEkrani::sayacMetni() const {
  return QString::number(guncelIndex_ + 1) + u'/' + QString::number(sayi_);
}

YakinlastirilabilirResim *MedyaGoruntuleyiciEkrani::resimGorunumu(int indeks) const {
  return dynamic_cast<ResimSayfasi *>(gezici_->sayfa(indeks));
}

QWidget *MedyaGoruntuleyiciEkrani::bulunamadi(QWidget *ust) {
  auto *l = new QLabel(AppL10n::t(QStringLiteral("klasor_erisilemiyor")), ust);
  l->setObjectName(QStringLiteral("bulunamadi"));
  l->setAlignment(Qt::AlignCenter);
  l->setTextFormat(Qt::PlainText);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, arkaPlanRengi_);
  p.setColor(QPalette::WindowText, Qt::white);
  l->setPalette(p);
  return l;
}

QWidget *MedyaGoruntuleyiciEkrani::onizlemeSayfasi(const Oge &o, QWidget *ust) {
  auto *g = new OnizlemeGorseli(ust);
  g->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  g->ayarla(o, yerelYol(o), arkaPlanRengi_, onPlanRengi_);
  return g;
}

QWidget *MedyaGoruntuleyiciEkrani::medyaSayfasi(int indeks, QWidget *ust) {
  const Oge &o = oge(indeks);
  const bool uzak = !o.cihazId.isEmpty();
  const std::optional<QString> yol = yerelYol(o);
  const bool dosyaVar = yol && (yerelDosyaVar_.contains(o.uuid) || QFileInfo::exists(*yol));
  if (o.tur == QLatin1String("resim")) {
    if (dosyaVar) {
      yerelDosyaVar_.insert(o.uuid);
      if (indeks == guncelIndex_ && video_->hdMi(o.uuid))
        qInfo().noquote() << QStringLiteral("HD[%1]: resim YEREL dosyadan gösteriliyor → %2 (%3 bayt)")
                                 .arg(o.uuid, *yol)
                                 .arg(QFileInfo(*yol).size());
      return new ResimSayfasi(this, indeks, o, *yol, ust);
    }
    if (!uzak)
      return bulunamadi(ust);
    if (indeks == guncelIndex_)
      uzakResimYokBildir(o);
    return uzakResimGoster(indeks, ust);
  }
  if (o.tur == QLatin1String("ses"))
    return sesKapakSayfasi(indeks, ust);
  if (o.tur == QLatin1String("video")) {
    if (!uzak && !dosyaVar)
      return bulunamadi(ust);
    // A paired device's video plays from its copy here, else streams over the internet
    // sync when that and the loopback stream server are there; else its preview.
    if (uzak && !dosyaVar && !(internetSenkron && yerelAkis))
      return onizlemeSayfasi(o, ust);
    return video_->sayfaKur(indeks, ust);
  }
  // "dokuman", and a kind this viewer does not know (from a peer).
  return belgeSayfasi(indeks, ust);
}

void MedyaGoruntuleyiciEkrani::uzakResimYokBildir(const Oge &o) {
  if (yerelYokBildirilen_.contains(o.uuid))
    return;
  yerelYokBildirilen_.insert(o.uuid);
  qInfo().noquote() << QStringLiteral("HD[%1]: resim yerelde YOK (tamYol=%2) — uzak akış (SD/HD)")
                           .arg(o.uuid, OgeSorgulari::ogeTamYol(o));
}

void MedyaGoruntuleyiciEkrani::sayfaBoyandi(int indeks) {
  if (indeks != guncelIndex_)
    return;
  emit sayfaHazir(indeks);
  komsulariBaslat();
}

void MedyaGoruntuleyiciEkrani::komsulariBaslat() {
  for (int i : {guncelIndex_ + 1, guncelIndex_ - 1})
    if (auto *s = dynamic_cast<ResimSayfasi *>(gezici_->sayfa(i)))
      s->baslat();
}

void MedyaGoruntuleyiciEkrani::sayfaDegisti(int indeks) {
  if (indeks < 0 || indeks >= sayi_ || indeks == guncelIndex_)
    return;
  // 1. No selection on the new page; the page's opening time, and the slideshow has not
  // started its video.
  metinSecili_ = false;
  slaytSayfasiDegisti();
  // 3. The recently viewed list.
  if (!secenekler_.kameraModu)
    arkaPlandaBaslat([](QString u) -> QCoro::Task<void> { co_await SonGoruntulenenServisi::ekle(u); }(oge(indeks).uuid),
                     QStringLiteral("MedyaGoruntuleyici"));
  // 5. Audio of the page left stops.
  sesiBirak(guncelIndex_);
  // 9. The new current page; pages decoded at full resolution go back to the downscaled
  // picture, zoomed neighbours to the whole picture.
  guncelIndex_ = indeks;
  // 2. With a TV chosen the page goes to it once the pager rests on it.
  yayinSayfasiDegisti(indeks);
  yakinlastirmaKilidi_ = false;
  tamCozunurluk_.clear();
  onizlemeIndex_.reset();
  for (int i : gezici_->kurulanlar()) {
    auto *s = dynamic_cast<ResimSayfasi *>(gezici_->sayfa(i));
    if (!s || i == indeks)
      continue;
    if (s->tamCozunurlukte())
      gezici_->yenidenKur(i);
    else
      s->sifirla();
  }
  // A remote page that waited as a neighbour starts its work now.
  if (QWidget *w = gezici_->sayfa(indeks); w && w->objectName() == QLatin1String("komsuBekleme"))
    gezici_->yenidenKur(indeks);
  // A remote image without a local file, now the current page.
  if (const Oge &o = oge(indeks);
      !o.cihazId.isEmpty() && o.tur == QLatin1String("resim") && !dynamic_cast<ResimSayfasi *>(gezici_->sayfa(indeks)))
    uzakResimYokBildir(o);
  duzenleDugmesiniGuncelle();
  // 6, 10, 11. Video sessions: only this page and its neighbours keep one.
  video_->sayfaDegisti(indeks);
  // 13. The device of a remote item, and the next page's SD copy.
  uzakCihazAdiCoz();
  uzakOnCek(indeks);
  eylemDugmeleriniGuncelle();
  if (serit_)
    serit_->gecerliAyarla(indeks);
  if (bilgiPaneliAcik_)
    paneliKur();
  // The new page first; its neighbours once it is painted.
  auto *s = dynamic_cast<ResimSayfasi *>(gezici_->sayfa(indeks));
  if (s)
    s->baslat();
  if (!s || s->hazir())
    komsulariBaslat();
  // 12. An audio item plays.
  sesOynaticiyaAc();
  yerlesimGuncelle();
}

void MedyaGoruntuleyiciEkrani::sayfayaGit(int adim) {
  const int hedef = guncelIndex_ + adim;
  if (hedef >= 0 && hedef < sayi_)
    gezici_->sayfayaGit(hedef);
}

void MedyaGoruntuleyiciEkrani::gostergeGosterVeGizle(const QString &metin) {
  gostergeZamanlayici_.stop();
  gostergeMetni_ = metin;
  gosterge_->setText(metin);
  gosterge_->adjustSize();
  gosterge_->show();
  gosterge_->raise();
  katmanlariYerlestir();
  gostergeZamanlayici_.start();
}

void MedyaGoruntuleyiciEkrani::yakinlastirmaKilidiAyarla(bool acik) {
  if (acik == yakinlastirmaKilidi_)
    return;
  yakinlastirmaKilidi_ = acik;
  yerlesimGuncelle();
}

void MedyaGoruntuleyiciEkrani::tamEkranAyarla(bool acik) {
  auto is = [](QPointer<MedyaGoruntuleyiciEkrani> ben, bool acik) -> QCoro::Task<void> {
    if (auto &f = ekranKancalari().tamEkranDegistir)
      co_await f(acik);
    if (!ben)
      co_return;
    ben->tamEkran_ = acik;
    ben->kontrollerGorunur_ = !acik;
    ben->yerlesimGuncelle();
  };
  arkaPlandaBaslat(is(QPointer<MedyaGoruntuleyiciEkrani>(this), acik), QStringLiteral("MedyaGoruntuleyici"));
}

void MedyaGoruntuleyiciEkrani::kapat() {
  if (ekranKancalari().kapat && ekranKancalari().kapat(this))
    return;
  // Not pushed through the navigator (tests): closing is destroying.
  hide();
  deleteLater();
}

void MedyaGoruntuleyiciEkrani::uzakCihazAdiCoz() {
  const Oge &o = guncelOge();
  if (o.cihazId.isEmpty()) {
    if (!uzakCihazAdi_.isEmpty()) {
      uzakCihazAdi_.clear();
      yerlesimGuncelle();
    }
    return;
  }
  auto is = [](QPointer<MedyaGoruntuleyiciEkrani> ben, Veritabani *db, QString cihazId,
               int indeks) -> QCoro::Task<void> {
    std::optional<Cihaz> c;
    try {
      auto g = db->cihazlar().cihazGetir(cihazId);
      c = co_await std::move(g);
    } catch (...) { // an unreadable device gives an empty name
    }
    if (!ben || ben->guncelIndex_ != indeks)
      co_return;
    QString ad = c ? c->ad.trimmed() : QString();
    if (ad.isEmpty() && c)
      ad = c->kullaniciAdi.trimmed();
    ben->uzakCihazAdi_ = ad;
    ben->yerlesimGuncelle();
  };
  arkaPlandaBaslat(is(QPointer<MedyaGoruntuleyiciEkrani>(this), &db_, o.cihazId, guncelIndex_),
                   QStringLiteral("MedyaGoruntuleyici"));
}

void MedyaGoruntuleyiciEkrani::onizlemeAyarla(std::optional<int> indeks) {
  if (indeks)
    indeks = std::clamp(*indeks, 0, std::max(0, sayi_ - 1));
  onizlemeIndex_ = indeks;
  if (indeks) {
    const Oge &o = oge(*indeks);
    static_cast<OnizlemeGorseli *>(onizleme_)->ayarla(o, yerelYol(o), arkaPlanRengi_, onPlanRengi_);
  }
  onizleme_->setVisible(indeks.has_value());
  katmanlariYerlestir();
}

void MedyaGoruntuleyiciEkrani::paneliKur() {
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  panel_ = new OgeBilgiPaneli(
      guncelOge(), uzakCihazAdi_, [this] { bilgiPaneliniAc(false); }, this);
  connect(panel_, &OgeBilgiPaneli::asagiSuruklendi, this, [this] { bilgiPaneliniAc(false); });
  panel_->show();
}

void MedyaGoruntuleyiciEkrani::bilgiPaneliniAc(bool acik) {
  if (acik == bilgiPaneliAcik_)
    return;
  bilgiPaneliAcik_ = acik;
  if (acik) {
    kontrollerGorunur_ = true;
    if (!panel_ || panel_->oge().uuid != guncelOge().uuid)
      paneliKur();
  }
  panelAnim_.stop();
  panelAnim_.setStartValue(panelAcilma_);
  panelAnim_.setEndValue(acik ? 1.0 : 0.0);
  panelAnim_.start();
  yerlesimGuncelle();
}

} // namespace kavilo
