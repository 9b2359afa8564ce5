// The viewer's side of casting (members of MedyaGoruntuleyiciEkrani). While a TV is chosen
// in the casting controller, the page the pager rests on for kYayinBeklemeMs goes to the
// TV: an image as a photo (its copy here, or the shown file, waited for while a remote
// picture arrives), a video or audio file as a video (a paired device's video through
// the loopback stream server's secret URL, never a URL with the pair's token), a PDF as
// the mirrored picture of its page. A photo on the TV moves on by itself (the TV
// slideshow); a video the TV plays is covered by the TV layer, and when the TV goes the
// video resumes here at the TV's last position.
//
// The controller's next-item operation and slideshow override are shared by every
// viewer: each viewer sets them with a token of its own and clears them on closing only
// while the token is still its own (a viewer opened over another keeps them).

#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "ekranlar/goruntuleyici/uzak_butun_akis.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "servisler/medya/video_oturumu.h"
#include "servisler/medya/yayin_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/pdf/pdf_isaretli_goruntuleyici.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The seconds of the TV slideshow when no override is set (the controller keeps no
// preference of its own for them in this build).
constexpr int kTvSlaytSaniyesi = 8;

quint64 _yayinJetonSayaci = 0;
// The token of the viewer that set the controller's next-item operation, and of the one
// that set its slideshow override (0: none of ours).
quint64 _sonrakineSahibi = 0;
quint64 _slaytSahibi = 0;

bool _yayinPdfMi(const Oge &o) {
  return o.tur == u"dokuman"_s && o.dosyaAdi.endsWith(u".pdf"_s, Qt::CaseInsensitive);
}

} // namespace

// ---- The TV layer ----

// Over a video page the TV plays: black at 72 %, the cast icon, "yayin_tvde_oynuyor" and
// the remote control. Taps stop here; a horizontal fling faster than 200 px/s pages.
class MedyaGoruntuleyiciEkrani::TvKatmani : public QWidget {
public:
  static constexpr double kFirlatmaHizi = 200; // px/s

  explicit TvKatmani(MedyaGoruntuleyiciEkrani *ekran) : QWidget(ekran), ekran_(ekran) {
    setObjectName(u"goruntuleyiciTvKatmani"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(16);
    v->addStretch(1);
    auto *simge = new QLabel(this);
    simge->setObjectName(u"tvKatmaniSimgesi"_s);
    simge->setPixmap(simgeIkonu(Simge::yayinBagli, 72, Qt::white).pixmap(72, 72));
    simge->setAlignment(Qt::AlignCenter);
    v->addWidget(simge);
    metin_ = new QLabel(AppL10n::t(u"yayin_tvde_oynuyor"_s), this);
    metin_->setObjectName(u"tvKatmaniMetni"_s);
    metin_->setTextFormat(Qt::PlainText);
    metin_->setAlignment(Qt::AlignCenter);
    metin_->setWordWrap(true);
    metin_->setStyleSheet(u"QLabel{color:white;font-size:17px;font-weight:600;}"_s);
    v->addWidget(metin_);
    // The remote's place: start-up gives the remote control's maker (kumandaYapici);
    // without it the slot stays empty.
    auto *yuva = new QWidget(this);
    yuva->setObjectName(u"tvKumandaYuvasi"_s);
    auto *yl = new QHBoxLayout(yuva);
    yl->setContentsMargins(0, 0, 0, 0);
    if (const KumandaYapici &yap = kumandaYapici()) {
      if (QWidget *k = yap(yuva)) {
        k->setObjectName(u"tvKumandasi"_s);
        yl->addWidget(k, 0, Qt::AlignHCenter);
      }
    } else {
      birKezYaz(u"MedyaGoruntuleyici: TV kumandası yok, TV katmanı kumandasız"_s);
    }
    v->addWidget(yuva);
    v->addStretch(1);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.72 * 255))));
  }
  void mousePressEvent(QMouseEvent *e) override {
    basX_ = e->position().x();
    basZaman_ = e->timestamp();
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent *e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent *e) override {
    e->accept();
    if (!basX_)
      return;
    const double dx = e->position().x() - *std::exchange(basX_, std::nullopt);
    const double sn = std::max<qint64>(1, qint64(e->timestamp()) - qint64(basZaman_)) / 1000.0;
    const double hiz = dx / sn;
    if (hiz < -kFirlatmaHizi)
      ekran_->sayfayaGit(1);
    else if (hiz > kFirlatmaHizi)
      ekran_->sayfayaGit(-1);
  }
  void wheelEvent(QWheelEvent *e) override { e->accept(); }

private:
  MedyaGoruntuleyiciEkrani *ekran_;
  QLabel *metin_ = nullptr;
  std::optional<double> basX_;
  quint64 basZaman_ = 0;
};

MedyaGoruntuleyiciEkrani::YayinSecici &MedyaGoruntuleyiciEkrani::yayinSecici() {
  static YayinSecici s;
  return s;
}

MedyaGoruntuleyiciEkrani::KumandaYapici &MedyaGoruntuleyiciEkrani::kumandaYapici() {
  static KumandaYapici k;
  return k;
}

QWidget *MedyaGoruntuleyiciEkrani::tvKatmani() const { return tvKatmani_; }

bool MedyaGoruntuleyiciEkrani::tvSlaytiKurulu() const { return tvSlaytZamanlayici_ && tvSlaytZamanlayici_->aktifMi(); }

bool MedyaGoruntuleyiciEkrani::yayinIcinGuncel(const QString &uuid) const { return guncelOge().uuid == uuid; }

// ---- Attaching and detaching ----

void MedyaGoruntuleyiciEkrani::yayinaBaglan() {
  YayinServisi &y = YayinServisi::ornek();
  yayinJetonu_ = ++_yayinJetonSayaci;
  // The casting preferences (the automatic next also rules a video's end here).
  arkaPlandaBaslat(
      [](QPointer<MedyaGoruntuleyiciEkrani> ben) -> QCoro::Task<void> {
        co_await YayinServisi::ornek().ayarlariYukle();
        if (ben)
          ben->yerlesimGuncelle();
      }(QPointer<MedyaGoruntuleyiciEkrani>(this)),
      u"MedyaGoruntuleyici"_s);
  yayinBaglantisi_ = connect(&y, &YayinServisi::degisti, this, &MedyaGoruntuleyiciEkrani::yayinDegisti);
  tvKonumAboneligi_ = y.konum.dinle(this, [this](const std::chrono::milliseconds &k) {
    const YayinServisi &y = YayinServisi::ornek();
    if (y.cihaz() && y.videoAcik())
      tvKonumuMs_ = k.count();
  });
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  y.sonrakine = [ben] { return ben && ben->yayinSonrakine(); };
  _sonrakineSahibi = yayinJetonu_;
  if (secenekler_.slaytSaniye) {
    y.slaytSaniyeOzel = *secenekler_.slaytSaniye;
    _slaytSahibi = yayinJetonu_;
  }
  tvKatmaniniGuncelle();
  if (y.cihaz())
    arkaPlandaBaslat(yayinaGonder(guncelIndex_), u"MedyaGoruntuleyici"_s);
}

void MedyaGoruntuleyiciEkrani::yayindanAyril() {
  YayinServisi &y = YayinServisi::ornek();
  disconnect(yayinBaglantisi_);
  tvKonumAboneligi_ = {};
  if (_sonrakineSahibi == yayinJetonu_) {
    y.sonrakine = nullptr;
    _sonrakineSahibi = 0;
  }
  slaytZamanlayici_.reset();
  if (secenekler_.slaytSaniye && _slaytSahibi == yayinJetonu_) {
    y.slaytSaniyeOzel.reset();
    _slaytSahibi = 0;
  }
  yayinZamanlayici_.reset();
  tvSlaytZamanlayici_.reset();
}

// ---- Following the pages ----

void MedyaGoruntuleyiciEkrani::yayinSayfasiDegisti(int indeks) {
  const YayinServisi &y = YayinServisi::ornek();
  if (y.cihaz() && indeks >= 0 && indeks < sayi_) {
    yayinZamanlayici_ = saat().zamanlayiciYap();
    const QString uuid = oge(indeks).uuid;
    yayinZamanlayici_->baslat(kYayinBeklemeMs, false, [this, indeks, uuid] {
      if (guncelIndex_ == indeks && yayinIcinGuncel(uuid))
        arkaPlandaBaslat(yayinaGonder(indeks), u"MedyaGoruntuleyici"_s);
    });
  }
  // The layer and the TV slideshow follow the new page (its item is not on the TV yet).
  tvdeOynuyor_ = y.cihaz() && y.videoAcik() && y.anahtar() == oge(indeks).uuid;
  slaytAyarla();
  tvKatmaniniGuncelle();
}

QCoro::Task<void> MedyaGoruntuleyiciEkrani::yayinDugmesi() {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const YayinSecici secici = yayinSecici();
  if (!secici) {
    birKezYaz(u"MedyaGoruntuleyici: TV seçicisi yok, yayın düğmesi bir şey açmıyor"_s);
    co_return;
  }
  auto secim = secici(this);
  co_await std::move(secim);
  if (!ben)
    co_return;
  const YayinServisi &y = YayinServisi::ornek();
  if (!y.cihaz() || y.anahtar() == ben->guncelOge().uuid)
    co_return;
  auto gonder = ben->yayinaGonder(ben->guncelIndex_);
  co_await std::move(gonder);
}

// ---- Casting one item ----

QCoro::Task<void> MedyaGoruntuleyiciEkrani::yayinaGonder(int indeks) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  YayinServisi &y = YayinServisi::ornek();
  if (!y.cihaz() || indeks < 0 || indeks >= sayi_)
    co_return;
  const Oge o = oge(indeks);
  tvSlaytZamanlayici_.reset();

  if (o.tur == u"resim"_s) {
    // The copy here, else the shown file; a remote picture may still be on its way.
    std::optional<GosterilenDosya> dosya = yayinIcinGuncel(o.uuid) ? gosterilenDosya(o) : std::nullopt;
    for (int i = 0; !dosya && i < kResimDenemeSayisi; ++i) {
      co_await bekle(kResimDenemeAraligiMs);
      if (!ben || !ben->yayinIcinGuncel(o.uuid))
        co_return;
      dosya = ben->gosterilenDosya(o);
    }
    if (!dosya) {
      ben->yayinMesaji(u"yayin_hata_dosya_yok"_s);
      co_return;
    }
    auto foto = y.fotoGoster(dosya->yol, o.uuid);
    co_await std::move(foto);
    if (!dosya->geciciKlasor.isEmpty()) {
      if (ben)
        ben->sdKlasorleri_ << dosya->geciciKlasor;
      else
        QDir(dosya->geciciKlasor).removeRecursively();
    }
    co_return;
  }

  if (o.tur == u"video"_s) {
    VideoOturumu *oturum = video_->oturum(indeks);
    if (oturum && oturum->oynuyorGibi())
      oturum->duraklat();
    YayinServisi::VideoIstegi istek;
    if (o.sure > 0)
      istek.bilinenSure = std::chrono::milliseconds(o.sure);
    else if (oturum && oturum->durum().sureUs() > 0)
      istek.bilinenSure = std::chrono::milliseconds(oturum->durum().sureUs() / 1000);
    if (const std::optional<GosterilenDosya> dosya = gosterilenDosya(o)) {
      istek.dosya = dosya->yol;
      auto video = y.videoGoster(o.dosyaAdi, o.uuid, std::move(istek));
      co_await std::move(video);
      co_return;
    }
    if (o.cihazId.isEmpty()) {
      yayinMesaji(u"yayin_hata_dosya_yok"_s);
      co_return;
    }
    auto adres = uzakVideoYayinUrl(o);
    const std::optional<QString> url = co_await std::move(adres);
    if (!ben || !ben->yayinIcinGuncel(o.uuid))
      co_return;
    if (!url) {
      ben->yayinMesaji(u"yayin_uzak_video"_s);
      co_return;
    }
    istek.url = *url;
    auto video = y.videoGoster(o.dosyaAdi, o.uuid, std::move(istek));
    co_await std::move(video);
    co_return;
  }

  if (o.tur == u"ses"_s) {
    const std::optional<GosterilenDosya> dosya = gosterilenDosya(o);
    if (!dosya) {
      yayinMesaji(u"yayin_hata_dosya_yok"_s);
      co_return;
    }
    // The TV plays it: the player here pauses.
    SesOynaticiServisi::ornek().duraklat();
    YayinServisi::VideoIstegi istek;
    istek.dosya = dosya->yol;
    if (o.sure >= 1)
      istek.bilinenSure = std::chrono::milliseconds(o.sure);
    auto video = y.videoGoster(o.dosyaAdi, o.uuid, std::move(istek));
    co_await std::move(video);
    // The player may have opened the item meanwhile (the page's own start): paused too.
    if (ben && ben->yayinIcinGuncel(o.uuid) && y.cihaz() && y.anahtar() == o.uuid)
      SesOynaticiServisi::ornek().duraklat();
    co_return;
  }

  if (_yayinPdfMi(o)) {
    // The PDF page sends its picture itself once it is built and laid out.
    for (int deneme = 1; deneme <= kPdfDenemeSayisi; ++deneme) {
      auto gonder = PdfIsaretliGoruntuleyici::tvyeGonder(o.uuid);
      const bool tamam = co_await std::move(gonder);
      if (!ben || !ben->yayinIcinGuncel(o.uuid) || tamam)
        co_return;
      if (deneme == kPdfDenemeSayisi)
        break;
      co_await bekle(kPdfDenemeAraligiMs);
      if (!ben || !ben->yayinIcinGuncel(o.uuid))
        co_return;
    }
    ben->yayinMesaji(u"yayin_hata_gonderilemedi"_s);
    co_return;
  }

  yayinMesaji(u"yayin_desteklenmiyor"_s);
}

QCoro::Task<std::optional<QString>> MedyaGoruntuleyiciEkrani::uzakVideoYayinUrl(Oge o) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  if (!lan_senkron::ogeAnahtariMi(o.uuid) || !lan_senkron::ogeAnahtariMi(o.cihazId))
    co_return std::nullopt;
  // The owner's media server on the LAN wants the pair's token in its URL, which must
  // reach no TV; without a route of the casting proxy to hide it, the LAN is not used.
  birKezYaz(u"MedyaGoruntuleyici: TV'ye uzak video LAN'dan verilmiyor (belirteçli adres), yerel akış kullanılıyor"_s);
  Veritabani *db = &db_;
  auto okuma = db->cihazlar().cihazGetir(o.cihazId);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  if (!c || c->guvenToken.isEmpty())
    co_return std::nullopt;
  if (!yerelAkis || !yerelAkis->dinliyorMu()) {
    birKezYaz(u"MedyaGoruntuleyici: yerel akış sunucusu yok, uzak video TV'ye verilemiyor"_s);
    co_return std::nullopt;
  }
  // The page's own stream, when the loopback server serves it already.
  for (const YerelAkisSunucusu::Rota r : {YerelAkisSunucusu::Rota::videoParca, YerelAkisSunucusu::Rota::videoAkis})
    if (yerelAkis->kaynak(r, o.uuid))
      co_return yerelAkis->url(r, o.uuid);
  // Else a whole stream of the file into the device's folder, served at /ses_akis/.
  if (!internetSenkron) {
    birKezYaz(u"MedyaGoruntuleyici: internet senkronu yok, uzak video TV'ye verilemiyor"_s);
    co_return std::nullopt;
  }
  const QString klasor = uzak_akis::klasor(u"ses_akis_indirilen"_s, o.cihazId);
  if (klasor.isEmpty())
    co_return std::nullopt;
  const QString hedef = klasor + u'/' + o.uuid + uzak_akis::guvenliUzanti(o.dosyaAdi);
  auto basla = internetSenkron->dosyaAkisBaslat(o.cihazId, c->guvenToken, o.uuid, hedef);
  const bool basladi = co_await std::move(basla);
  if (!basladi)
    co_return std::nullopt;
  const QString uuid = o.uuid;
  auto kayit = uzak_akis::kaydet(
      uuid, hedef, YerelAkisSunucusu::Rota::sesAkis, [ben, uuid] { return ben && ben->yayinIcinGuncel(uuid); },
      u"TVAkis[%1]: "_s.arg(uuid));
  const std::optional<uzak_akis::ButunAkis> akis = co_await std::move(kayit);
  if (!akis)
    co_return std::nullopt;
  if (ben)
    ben->akisCihazId_ = o.cihazId;
  co_return akis->url;
}

void MedyaGoruntuleyiciEkrani::yayinMesaji(const QString &anahtar) {
  if (auto *eski = KisaBildirim::gorunen(this))
    eski->hide();
  KisaBildirim::goster(this, AppL10n::t(anahtar));
}

// ---- The controller's changes ----

void MedyaGoruntuleyiciEkrani::yayinDegisti() {
  const YayinServisi &y = YayinServisi::ornek();
  if (y.cihaz()) {
    tvdeOynuyor_ = y.videoAcik() && y.anahtar() == guncelOge().uuid;
  } else if (tvdeOynuyor_) {
    // The cast ended: the video goes on here where the TV was.
    tvdeOynuyor_ = false;
    video_->yerelDevamEt(guncelIndex_, tvKonumuMs_ * 1000);
  }
  slaytAyarla();
  tvKatmaniniGuncelle();
  eylemDugmeleriniGuncelle();
}

void MedyaGoruntuleyiciEkrani::slaytAyarla() {
  const YayinServisi &y = YayinServisi::ornek();
  const bool kur = y.cihaz() && (y.otomatikSonraki() || y.slaytSaniyeOzel) && !y.videoAcik() &&
                   y.durum() == YayinDurumu::yayinda && y.anahtar() == guncelOge().uuid;
  if (!kur) {
    tvSlaytZamanlayici_.reset();
    return;
  }
  if (tvSlaytiKurulu())
    return;
  const int saniye = std::max(1, y.slaytSaniyeOzel.value_or(kTvSlaytSaniyesi));
  tvSlaytZamanlayici_ = saat().zamanlayiciYap();
  tvSlaytZamanlayici_->baslat(qint64(saniye) * 1000, false, [this] {
    // Moving on casts the next item 450 ms later; at the end the TV gets the standby card.
    if (!yayinSonrakine())
      arkaPlandaBaslat(YayinServisi::ornek().beklemeGoster(), u"MedyaGoruntuleyici"_s);
  });
}

void MedyaGoruntuleyiciEkrani::tvKatmaniniGuncelle() {
  const YayinServisi &y = YayinServisi::ornek();
  const bool goster =
      y.cihaz() && guncelOge().tur == u"video"_s && !y.anahtar().isEmpty() && y.anahtar() == guncelOge().uuid;
  if (goster && !tvKatmani_)
    tvKatmani_ = new TvKatmani(this);
  if (!tvKatmani_)
    return;
  tvKatmani_->setVisible(goster);
  tvKatmaniniYerlestir();
}

void MedyaGoruntuleyiciEkrani::tvKatmaniniYerlestir() {
  if (!tvKatmani_ || !tvKatmani_->isVisible())
    return;
  const int eylemH = eylemCubugu_ && eylemCubugu_->isVisible() && !eylemSutunda_ ? eylemCubugu_->height() : 0;
  const int sag = eylemSutunda_ ? kYanSutun : 0;
  tvKatmani_->setGeometry(0, 0, std::max(1, width() - sag), std::max(1, height() - eylemH));
  tvKatmani_->raise();
  // The top bar and the messages stay above it.
  ustCubuk_->raise();
  if (!gostergeMetni_.isEmpty())
    gosterge_->raise();
}

} // namespace kavilo
