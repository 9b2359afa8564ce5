// The video editor's frame: construction, the player and the trim loop, the fitted
// preview, the editing operations, the save job and closing. The bottom panel, the save
// sheet and the text dialog are in video_duzenle_paneller.cpp.

#include "ekranlar/duzenleme/video_duzenle_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h" // ekranUyanikKancasi
#include "ekranlar/duzenleme/video_duzenle_katmani.h"
#include "l10n/app_l10n.h"
#include "platform/ekran_uyanik_tutucu.h"
#include "platform/mpv_oynatici.h"
#include "servisler/medya/video_motoru.h"
#include "turev/duzenleme/video_duzenle_isi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/duzenleme/aralik_kaydirici.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/video/video_gorunumu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavilo {

using namespace Qt::StringLiterals;

// The list is built on the first call and kept for the program's life, so the returned reference
// stays valid.
const QStringList &MedyaVideoGifDuzenleEkrani::emojiler() {
  static const QStringList l{u"😀"_s, u"😂"_s, u"😍"_s, u"👍"_s, u"\u2764\uFE0F"_s, u"🔥"_s, u"🎉"_s, u"🙏"_s,
                             u"😎"_s, u"🤔"_s, u"😢"_s, u"😡"_s, u"👏"_s,       u"💯"_s, u"✨"_s, u"🎬"_s};
  return l;
}

// Milliseconds are cut to whole seconds and a negative time counts as zero. The minutes wrap at
// the hour: 3725000 ms is 3725 s, that is 62 minutes and 5 seconds, and gives "02:05".
QString MedyaVideoGifDuzenleEkrani::sureMetni(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms) / 1000;
  return u"%1:%2"_s.arg((s / 60) % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

MedyaVideoGifDuzenleEkrani::MedyaVideoGifDuzenleEkrani(bool yerel, QString yol, QString tur, MedyaCiktiModu mod,
                                                       QWidget *ust)
    : QWidget(ust), yerel_(yerel), yol_(std::move(yol)), tur_(std::move(tur)), mod0_(mod) {
  setObjectName(u"videoDuzenleEkrani"_s);
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(u"#videoDuzenleEkrani{background:black;}"_s);
  // The widgets must exist before videoBaslat runs, as it puts the video view into kare_ and
  // raises katman_ at once.
  arayuzuKur();
  if (auto &k = ekranUyanikKancasi(); k.baslat)
    k.baslat(this, u"video_duzenle"_s, u"Video düzenleniyor"_s);
  else
    birKezYaz(u"VideoDuzenleEkrani: ekran uyanık tutma yok (atlanıyor)"_s);
  guncelle();
  arkaPlandaBaslat(videoBaslat(), u"VideoDuzenleEkrani"_s);
}

// The shared flag is set first. videoBaslat and kaydet each hold a copy that outlives the screen,
// and after their wait they return on it without touching a member.
MedyaVideoGifDuzenleEkrani::~MedyaVideoGifDuzenleEkrani() {
  *kapandi_ = true;
  if (is_)
    is_->iptalEt(); // the job's own run removes what it wrote
  EkranUyanikTutucu::ayarla(this, false);
  if (auto &k = ekranUyanikKancasi(); k.durdur)
    k.durdur(u"video_duzenle"_s);
  // The subscriptions go before the player does, because their callbacks capture this screen and
  // read oynatici_.
  abonelikler_.clear();
  if (oynatici_) {
    oynatici_->disconnect(this);
    // A destructor cannot wait for a task, so the player's shutdown is left running in the
    // background.
    arkaPlandaBaslat(oynatici_->dispose(), u"VideoDuzenleEkrani"_s);
    oynatici_ = nullptr;
  }
}

// Builds two stacked pages: a lone spinner, and the ready page with the media area above the
// bottom panel. Inside medya_, kare_ is the frame that carries the video view and the overlay. It
// has no layout and stays hidden until yerlestir knows the picture's size.
void MedyaVideoGifDuzenleEkrani::arayuzuKur() {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(ustCubukKur());
  govde_ = new QStackedWidget(this);
  // before the player has started: a spinner only
  auto *bekle = new QWidget(govde_);
  auto *bl = new QVBoxLayout(bekle);
  bl->addWidget(new IlerlemeHalkasi(36, 3, QColor(255, 255, 255, 138), bekle), 0, Qt::AlignCenter);
  govde_->addWidget(bekle);
  auto *hazirSayfa = new QWidget(govde_);
  auto *hl = new QVBoxLayout(hazirSayfa);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(0);
  medya_ = new QWidget(hazirSayfa);
  medya_->setObjectName(u"videoDuzenleMedya"_s);
  medya_->setMinimumHeight(120);
  hl->addWidget(medya_, 1);
  medyaBekliyor_ = new IlerlemeHalkasi(36, 3, QColor(255, 255, 255, 138), medya_);
  kare_ = new QWidget(medya_);
  kare_->hide();
  katman_ = new VideoDuzenleKatmani(*this, kare_);
  hl->addWidget(altPanelKur());
  govde_->addWidget(hazirSayfa);
  v->addWidget(govde_, 1);
  // The progress panel belongs to no layout; yerlestir stretches it over the whole screen.
  ilerlemePaneli_ = ilerlemePaneliKur();
  ilerlemePaneli_->hide();
}

QWidget *MedyaVideoGifDuzenleEkrani::ustCubukKur() {
  auto *c = new QWidget(this);
  c->setObjectName(u"videoDuzenleUst"_s);
  c->setAttribute(Qt::WA_StyledBackground);
  c->setStyleSheet(u"#videoDuzenleUst{background:black;} QLabel{color:white;font-size:17px;font-weight:600;}"_s);
  auto *h = new QHBoxLayout(c);
  h->setContentsMargins(8, 6, 12, 6);
  auto *geri = new QToolButton(c);
  geri->setObjectName(u"videoDuzenleGeri"_s);
  geri->setIcon(simgeIkonu(Simge::solOk, 22, Qt::white));
  geri->setIconSize(QSize(22, 22));
  geri->setAutoRaise(true);
  geri->setToolTip(u"Geri"_s);
  // This closes at once, without geriYakala's steps for an open sheet or a running job; kapat
  // itself cancels the job.
  connect(geri, &QToolButton::clicked, this, [this] { kapat(std::nullopt); });
  h->addWidget(geri);
  h->addWidget(new QLabel(u"Video Düzenle"_s, c), 1);
  kaydet_ = new QToolButton(c);
  kaydet_->setObjectName(u"videoDuzenleKaydet"_s);
  kaydet_->setFixedSize(42, 42);
  kaydet_->setIcon(simgeIkonu(Simge::onay, 22, Qt::white));
  kaydet_->setIconSize(QSize(22, 22));
  kaydet_->setToolTip(u"Kaydet"_s);
  kaydet_->setStyleSheet(u"QToolButton{border-radius:21px;background:#43A047;border:none;}"
                         "QToolButton:hover{background:#4CAF50;}"
                         "QToolButton:disabled{background:#546E7A;}"_s);
  connect(kaydet_, &QToolButton::clicked, this, &MedyaVideoGifDuzenleEkrani::kayitSayfasiAc);
  h->addWidget(kaydet_);
  return c;
}

// ---- the player ----

QCoro::Task<void> MedyaVideoGifDuzenleEkrani::videoBaslat() {
  // Copied before the wait, since the screen may be destroyed while the file opens and its members
  // can then no longer be read.
  const std::shared_ptr<bool> kapandi = kapandi_;
  oynatici_ = new MpvMotor(this);
  gorunum_ = videoGorunumuYap(*oynatici_, kare_);
  // The view lets the mouse through. It is created after the overlay and would lie above it, so
  // the overlay is raised again.
  gorunum_->setAttribute(Qt::WA_TransparentForMouseEvents);
  katman_->raise();
  QPointer<MpvMotor> motor(oynatici_);
  QCoro::Task<QString> acilis = oynatici_->ac(yol_, false);
  const QString hata = co_await std::move(acilis);
  if (*kapandi || !motor)
    co_return;
  // Set before the error check, so it means that opening has ended, not that it succeeded. After
  // an error videoDinle is not called and sure_ stays 0, which keeps oynatDuraklat and
  // kirpmaAyarla from doing anything.
  hazir_ = true;
  if (!hata.isEmpty()) {
    qInfo().noquote() << u"VideoDuzenleEkrani: video açılamadı: "_s + hata;
    guncelle();
    co_return;
  }
  videoDinle();
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::videoDinle() {
  MpvMotor *m = oynatici_;
  // listeners hear changes only: each is also run once with the value as it is now
  auto sure = [this](qint64 us) {
    // The player counts in microseconds and this class in milliseconds, hence the division here
    // and the factor of 1000 at each seek. A length of zero or less is not known yet and is
    // ignored.
    const qint64 ms = us / 1000;
    if (ms <= 0 || ms == sure_)
      return;
    sure_ = ms;
    // An end of 0 means that no trim has been set, so it becomes the full length. An end beyond a
    // newly reported length is pulled back to it.
    if (bitis_ == 0 || bitis_ > sure_)
      bitis_ = sure_;
    // The least gap is one second, or the whole length of a shorter clip: 600 ms of video passes
    // 600, so the gap asked for never exceeds the clip.
    std::tie(baslangic_, bitis_) =
        AralikKaydirici::sinirla(baslangic_, bitis_, sure_, std::min<qint64>(1000, sure_), false);
    guncelle();
  };
  abonelikler_.push_back(m->sureUs.dinle(this, sure));
  // Checked only while playing, so a seek made in pause is left alone. With an end of 5000 ms, a
  // position of 4999900 µs is cut to 4999 and plays on, while 5000000 µs turns back.
  abonelikler_.push_back(m->konumUs.dinle(this, [this](qint64 us) {
    // the trim loop: back to the start and paused once the end is reached
    if (oynatici_ && oynatici_->oynuyor.deger() && bitis_ > 0 && us / 1000 >= bitis_) {
      oynatici_->git(baslangic_ * 1000);
      oynatici_->duraklat();
    }
  }));
  // When the range runs to the end of the file, the return to the start does not depend on a last
  // position report.
  abonelikler_.push_back(m->bitti.dinle(this, [this](bool b) {
    if (b && oynatici_) {
      oynatici_->git(baslangic_ * 1000);
      oynatici_->duraklat();
    }
  }));
  // Width and height are reported separately, so the argument is ignored and both are read on each
  // change. Unless both are present and positive the size is cleared, and yerlestir hides the
  // frame and shows the spinner.
  auto boyut = [this](const std::optional<int> &) {
    const std::optional<int> g = oynatici_->genislik.deger(), y = oynatici_->yukseklik.deger();
    const bool var = g && y && *g > 0 && *y > 0;
    resimBoyutu_ = var ? QSize(*g, *y) : QSize();
    resimVar_ = var;
    yerlestir();
  };
  abonelikler_.push_back(m->genislik.dinle(this, boyut));
  abonelikler_.push_back(m->yukseklik.dinle(this, boyut));
  sure(m->sureUs.deger());
  boyut(std::nullopt);
}

void MedyaVideoGifDuzenleEkrani::oynatDuraklat() {
  if (!oynatici_ || !hazir_ || sure_ <= 0)
    return;
  if (oynatici_->oynuyor.deger()) {
    oynatici_->duraklat();
    return;
  }
  // A position inside the range resumes where it is. Outside it, or in its last 50 ms, playback
  // starts over: with an end of 5000 ms, pressing play at 4960 would otherwise run into the trim
  // check almost at once.
  const qint64 konum = oynatici_->konumUs.deger() / 1000;
  if (konum < baslangic_ || konum >= bitis_ - 50)
    oynatici_->git(baslangic_ * 1000);
  oynatici_->oynat();
}

void MedyaVideoGifDuzenleEkrani::renkOnizle() {
  MpvOynatici *o = oynatici_ ? oynatici_->oynatici() : nullptr;
  if (!o)
    return;
  // This filter changes only what the player shows; the saved file takes its colour from the
  // recipe. An empty string clears the filter again.
  QString vf;
  if (renk_ == MedyaRenkModu::siyahbeyaz)
    vf = u"lavfi=[hue=s=0]"_s;
  else if (renk_ == MedyaRenkModu::dusukRenk)
    vf = u"lavfi=[lutyuv=y='bitand(val,224)':u='bitand(val,240)':v='bitand(val,240)']"_s;
  if (!o->ozellikAyarla("vf", vf))
    birKezYaz(u"VideoDuzenleEkrani: renk önizlemesi oynatıcıya verilemedi (atlanıyor)"_s);
}

// ---- layout ----

void MedyaVideoGifDuzenleEkrani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerlestir();
}

void MedyaVideoGifDuzenleEkrani::yerlestir() {
  if (ilerlemePaneli_)
    ilerlemePaneli_->setGeometry(rect());
  if (kayitSayfasi_)
    kayitSayfasi_->setGeometry(rect());
  if (!medya_)
    return;
  const QRect alan = medya_->rect();
  const QSize hs = medyaBekliyor_->sizeHint();
  medyaBekliyor_->setGeometry(QRect(alan.center() - QPoint(hs.width() / 2, hs.height() / 2), hs));
  // The spinner and the frame are never both shown: one waits for the picture's size, the other
  // needs it.
  medyaBekliyor_->setVisible(!resimVar_);
  kare_->setVisible(resimVar_);
  if (!resimVar_)
    return;
  // the picture fitted (contain) and centred, then zoomed and panned (the media area
  // clips it): the overlay lies exactly on it
  kaydirmaSinirla();
  // The frame itself takes the zoomed size and may reach beyond medya_. The view and the overlay
  // fill it in its own coordinates, so they stay aligned at any zoom.
  kare_->setGeometry(donusum().mapRect(sigdirilmis()).toRect());
  gorunum_->setGeometry(kare_->rect());
  katman_->setGeometry(kare_->rect());
  katman_->raise();
}

// Gives an empty rectangle while the picture's size is unknown. A 1920×1080 picture in an 800×600
// area becomes 800×450 at y = 75. Size and corner are whole pixels, so the frame does not fall
// between two.
QRectF MedyaVideoGifDuzenleEkrani::sigdirilmis() const {
  if (!medya_ || resimBoyutu_.isEmpty())
    return {};
  const QRectF alan = medya_->rect();
  const QSizeF s = QSizeF(resimBoyutu_).scaled(alan.size(), Qt::KeepAspectRatio).toSize();
  return {alan.x() + std::floor((alan.width() - s.width()) / 2), alan.y() + std::floor((alan.height() - s.height()) / 2),
          s.width(), s.height()};
}

QTransform MedyaVideoGifDuzenleEkrani::donusum() const {
  const QPointF m = sigdirilmis().center();
  QTransform t;
  // Qt applies these steps to a point from the last to the first: centre to the origin, scale,
  // then back with the pan added. With the centre at 400, zoom 2 and pan 50, x = 500 maps to 100 ×
  // 2 + 450 = 650.
  t.translate(m.x() + kaydirma_.x(), m.y() + kaydirma_.y());
  t.scale(yakinlik_, yakinlik_);
  t.translate(-m.x(), -m.y());
  return t;
}

void MedyaVideoGifDuzenleEkrani::kaydirmaSinirla() {
  const QRectF f = sigdirilmis();
  // At 1× the fitted picture is already in its place, so a leftover pan is dropped together with
  // the zoom.
  if (f.isEmpty() || yakinlik_ <= 1.0) {
    yakinlik_ = 1.0;
    kaydirma_ = {};
    return;
  }
  // per axis: a picture wider than the area covers it, a narrower one stays centred
  const QRectF alan = medya_->rect();
  const QSizeF r = f.size() * yakinlik_;
  auto eksen = [](qreal merkez, qreal boy, qreal alanBas, qreal alanBoy, qreal fark) {
    // This return also keeps the clamp below valid: only for a picture longer than the area is its
    // lower bound under its upper one.
    if (boy <= alanBoy)
      return 0.0;
    // Limits the picture's centre so that no edge comes inside the area. For a length of 1600 in
    // an area of 0 to 800 the centre may lie from 0 to 800; from a centre of 400, a pan of 500 is
    // cut to 400.
    return std::clamp(merkez + fark, alanBas + alanBoy - boy / 2, alanBas + boy / 2) - merkez;
  };
  kaydirma_ = {eksen(f.center().x(), r.width(), alan.x(), alan.width(), kaydirma_.x()),
               eksen(f.center().y(), r.height(), alan.y(), alan.height(), kaydirma_.y())};
}

void MedyaVideoGifDuzenleEkrani::yakinlastir(double carpan, QPointF ekranNoktasi) {
  const QRectF f = sigdirilmis();
  const double yeni = std::clamp(yakinlik_ * carpan, 1.0, kEnFazlaYakinlik);
  // At either zoom limit nothing changes, so a further zoom step does not lay out again.
  if (f.isEmpty() || std::abs(yeni - yakinlik_) < 1e-6)
    return;
  // the picture point under the pointer stays under it
  const QPointF p = medya_->mapFromGlobal(ekranNoktasi);
  // The pointer is taken back to the unzoomed picture with the old transform. Then the new zoom is
  // applied without a pan, and the distance by which the point misses the pointer becomes the pan.
  // With the centre at 400 and the pointer at 500, going from 1× to 2× puts the point at 600, so
  // the pan is -100. yerlestir may still limit this, and near an edge the point can then slip.
  const QPointF resimde = donusum().inverted().map(p);
  yakinlik_ = yeni;
  kaydirma_ = {};
  kaydirma_ = p - donusum().map(resimde);
  yerlestir();
}

void MedyaVideoGifDuzenleEkrani::kaydir(QPointF fark) {
  if (yakinlik_ <= 1.0)
    return;
  // yerlestir limits the sum at once, so dragging past an edge stores no surplus that would have
  // to be dragged back.
  kaydirma_ += fark;
  yerlestir();
}

void MedyaVideoGifDuzenleEkrani::donusumSifirla() {
  yakinlik_ = 1.0;
  kaydirma_ = {};
  yerlestir();
}

void MedyaVideoGifDuzenleEkrani::onizlemeBoyutuGeldi(QSizeF boyut) {
  // Marks are stored in the coordinates of this size, so changing it under them would shift them
  // in the recipe. If a mark exists but no size does, the first size is still accepted.
  if (boyut.isEmpty() || (isaretVar() && !onizlemeBoyutu_.isEmpty()))
    return;
  onizlemeBoyutu_ = boyut;
}

// The points of a stroke still being drawn count too, so the size is already fixed from the press
// on.
bool MedyaVideoGifDuzenleEkrani::isaretVar() const {
  return !cizgiler_.isEmpty() || !metinKutulari_.isEmpty() || !stickerlar_.isEmpty() || !aktifNoktalar_.isEmpty();
}

// ---- operations ----

void MedyaVideoGifDuzenleEkrani::modDegistir(Mod m) {
  mod_ = m;
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::renkSec(MedyaRenkModu r) {
  renk_ = r;
  renkOnizle();
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::aracSec(NotCizimArac a) {
  arac_ = a;
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::cizimRengiSec(QRgb c) {
  cizimRengi_ = c;
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::cizimGeriAl() {
  // Ctrl+Z comes here whether or not there is a drawing, and removeLast needs a list that is not
  // empty.
  if (cizgiler_.isEmpty())
    return;
  cizgiler_.removeLast();
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::emojiEkle(const QString &emoji) {
  MedyaStickerOverlay s = MedyaStickerOverlay::emoji(emoji, stickerlar_.size());
  // The fresh id is what a move finds the sticker by, so the same emoji can be added more than
  // once.
  s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  stickerlar_.append(s);
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::metinKutusuEkle(const QString &icerik) {
  const QString m = icerik.trimmed();
  if (m.isEmpty())
    return;
  DraggedTextBox k;
  k.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Each new box gets the same place and size, whatever its text. Boxes added in a row lie on top
  // of each other until moved, and tasimaBaslat picks the newest first.
  k.x = 40;
  k.y = 40;
  k.width = 160;
  k.height = 48;
  k.content = m;
  k.fontFamily = u"Times New Roman"_s;
  k.fontSize = 16;
  k.metinRengi = 0xFFFFFFFF;
  k.zeminRengi = 0x8A000000;
  k.cerceveTipi = MetinKutuCerceveTipi::yok;
  metinKutulari_.append(k);
  seciliMetinId_ = k.id;
  mod_ = Mod::metin;
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::kirpmaAyarla(qint64 baslangicMs, qint64 bitisMs) {
  if (sure_ <= 0)
    return;
  // Tells the limiter which end was dragged. If both ends differ from the current ones, it counts
  // as a move of the start.
  const bool basTasindi = baslangicMs != baslangic_;
  std::tie(baslangic_, bitis_) =
      AralikKaydirici::sinirla(baslangicMs, bitisMs, sure_, std::min<qint64>(1000, sure_), basTasindi);
  if (oynatici_)
    oynatici_->git(baslangic_ * 1000);
  guncelle();
}

MedyaDuzenleMetadata MedyaVideoGifDuzenleEkrani::metadataOlustur(bool trimsiz) const {
  MedyaDuzenleGirdisi g;
  g.trimBaslangicMs = baslangic_;
  g.trimBitisMs = bitis_;
  g.toplamMs = sure_;
  g.profil = profil_;
  g.renk = renk_;
  g.strokes = cizgiler_;
  g.textBoxes = metinKutulari_;
  g.stickers = stickerlar_;
  // The marks above are in pixels of this size, so the recipe needs it to place them on the real
  // picture.
  g.onizlemeBoyutu = onizlemeBoyutu_;
  return MedyaDuzenleMetadata::olustur(g, trimsiz);
}

// ---- drawing and moving on the overlay ----

void MedyaVideoGifDuzenleEkrani::cizimBaslat(QPointF p) {
  // Without a preview size the points would have no scale, so no stroke begins. A set cizimBas_ is
  // what marks a stroke as running for the calls that follow.
  if (onizlemeBoyutu_.isEmpty())
    return;
  aktifNoktalar_ = {p};
  cizimBas_ = p;
  cizimSon_ = p;
  katman_->yenile();
}

void MedyaVideoGifDuzenleEkrani::cizimSurdur(QPointF p) {
  if (!cizimBas_)
    return;
  // A pointer that rests on one spot adds no repeated points.
  if (aktifNoktalar_.isEmpty() || aktifNoktalar_.last() != p)
    aktifNoktalar_.append(p);
  cizimSon_ = p;
  katman_->yenile();
}

std::optional<NotCizimStroke> MedyaVideoGifDuzenleEkrani::aktifCizgi() const {
  if (!cizimBas_ || !cizimSon_)
    return std::nullopt;
  NotCizimStroke s;
  s.arac = arac_;
  s.renk = cizimRengi_;
  s.kalinlik = kalinlik_;
  // The pen takes the whole path; the other tools need only the two ends, so their shape follows
  // the pointer while it is dragged.
  if (arac_ == NotCizimArac::kalem) {
    s.noktalar = aktifNoktalar_;
  } else {
    s.baslangic = cizimBas_;
    s.bitis = cizimSon_;
  }
  return s;
}

void MedyaVideoGifDuzenleEkrani::cizimBitir() {
  // The stroke must be built before the fields are cleared. A press without movement has one point
  // and equal ends, and is dropped. Without a running stroke there is nothing to append.
  std::optional<NotCizimStroke> s = aktifCizgi();
  const bool tek = aktifNoktalar_.size() < 2 && (!cizimBas_ || *cizimBas_ == *cizimSon_);
  aktifNoktalar_.clear();
  cizimBas_.reset();
  cizimSon_.reset();
  if (s && !tek)
    cizgiler_.append(*s);
  guncelle();
}

bool MedyaVideoGifDuzenleEkrani::tasimaBaslat(QPointF p) {
  tasinanKutu_.reset();
  tasinanSticker_.reset();
  if (mod_ == Mod::metin) {
    // Searched from the last added to the first, so the newer of two overlapping boxes is taken.
    // The offset of the press is kept so that the box does not jump to the pointer. A press beside
    // all boxes clears the selection.
    for (qsizetype i = metinKutulari_.size() - 1; i >= 0; --i) {
      const DraggedTextBox &k = metinKutulari_[i];
      if (k.rect().contains(p)) {
        tasinanKutu_ = k.id;
        seciliMetinId_ = k.id;
        tasimaFarki_ = p - k.rect().topLeft();
        katman_->yenile();
        return true;
      }
    }
    seciliMetinId_.reset();
    katman_->yenile();
    return false;
  }
  for (qsizetype i = stickerlar_.size() - 1; i >= 0; --i) {
    const MedyaStickerOverlay &s = stickerlar_[i];
    // The reach around the sticker's centre: 32 × 0.7 = 22.4 at scale 1 and 44.8 at scale 2. A
    // scale of zero or less counts as 1.
    const double r = 32 * (s.olcek > 0 ? s.olcek : 1.0) * 0.7;
    if (QLineF(p, QPointF(s.x, s.y)).length() <= r) {
      tasinanSticker_ = s.id;
      tasimaFarki_ = p - QPointF(s.x, s.y);
      return true;
    }
  }
  return false;
}

void MedyaVideoGifDuzenleEkrani::tasimaSurdur(QPointF p) {
  const QPointF y = p - tasimaFarki_;
  if (tasinanKutu_) {
    for (DraggedTextBox &k : metinKutulari_)
      if (k.id == *tasinanKutu_) {
        // A box may leave the preview by half its size, so its centre stays inside: with a width
        // of 160 in a preview of 400, x runs from -80 to 320. A sticker's position is its centre
        // already and is held to the preview itself.
        k.x = std::clamp(y.x(), -k.width / 2, onizlemeBoyutu_.width() - k.width / 2);
        k.y = std::clamp(y.y(), -k.height / 2, onizlemeBoyutu_.height() - k.height / 2);
      }
  } else if (tasinanSticker_) {
    for (MedyaStickerOverlay &s : stickerlar_)
      if (s.id == *tasinanSticker_) {
        s.x = std::clamp(y.x(), 0.0, onizlemeBoyutu_.width());
        s.y = std::clamp(y.y(), 0.0, onizlemeBoyutu_.height());
      }
  }
  katman_->yenile();
}

void MedyaVideoGifDuzenleEkrani::tasimaBitir() {
  tasinanKutu_.reset();
  tasinanSticker_.reset();
  guncelle();
}

// ---- saving ----

QString MedyaVideoGifDuzenleEkrani::hataMetni() const { return hata_; }

QCoro::Task<void> MedyaVideoGifDuzenleEkrani::kaydet(VideoBicim bicim) {
  // A second call during a save, or one made while closing, ends here and starts no other job.
  if (kaydediliyor_ || kapaniyor_)
    co_return;
  kaydediliyor_ = true;
  hata_.clear();
  ilerleme_ = 0;
  if (oynatici_)
    oynatici_->duraklat();
  // The request takes the state as it is now, so edits made while the job runs do not reach it.
  VideoDuzenleIstegi istek;
  istek.kaynak = yol_;
  istek.tarif = metadataOlustur(false);
  istek.bicim = bicim;
  // the exact trim, in milliseconds (the recipe keeps whole seconds)
  if (sure_ > 0 && (baslangic_ > 0 || bitis_ < sure_)) {
    istek.baslangicMs = baslangic_;
    istek.bitisMs = bitis_;
  }
  auto is = std::make_shared<VideoDuzenleIsi>(std::move(istek));
  // The member lets kayitIptal and the destructor reach the job. The local pointer keeps the job
  // alive through the wait, even if the screen and its member are gone.
  is_ = is;
  connect(is.get(), &VideoDuzenleIsi::ilerlemeDegisti, this, [this](double i) {
    ilerleme_ = i;
    guncelle();
  });
  // a long job without pointer activity: held awake until it ends
  EkranUyanikTutucu::ayarla(this, true, u"Video kaydediliyor"_s);
  guncelle();
  const std::shared_ptr<bool> kapandi = kapandi_;
  QPointer<MedyaVideoGifDuzenleEkrani> ben(this);
  QCoro::Task<VideoDuzenleSonucu> calisma = is->calistir();
  const VideoDuzenleSonucu s = co_await std::move(calisma);
  // The screen is gone or going, so no member may be used. A file that was written all the same is
  // only logged.
  if (*kapandi || !ben) {
    if (s.yol)
      qInfo().noquote() << u"VideoDuzenleEkrani: düzenleyici kapandıktan sonra yazıldı: "_s + *s.yol;
    co_return;
  }
  EkranUyanikTutucu::ayarla(this, false);
  // Released before kapat, which would otherwise cancel a job that has already ended.
  is_.reset();
  kaydediliyor_ = false;
  if (s.yol) {
    kapat(MedyaDuzenleSonuc{false, *s.yol});
    co_return;
  }
  // A cancelled job is no failure and shows no message. A real failure keeps its reason in hata_
  // until the next save clears it.
  if (!s.iptal) {
    hata_ = AppL10n::t(u"video_kaydedilemedi"_s) + (s.hata.isEmpty() ? QString() : u": "_s + s.hata);
    qInfo().noquote() << u"VideoDuzenleEkrani: "_s + hata_;
    KisaBildirim::goster(this, hata_);
  }
  guncelle();
}

void MedyaVideoGifDuzenleEkrani::kayitIptal() {
  // Only asks the job to stop. is_ and kaydediliyor_ stay set until kaydet resumes with the job's
  // result.
  if (is_)
    is_->iptalEt();
}

// ---- closing ----

void MedyaVideoGifDuzenleEkrani::kapat(std::optional<MedyaDuzenleSonuc> s) {
  // The first close decides the result; a later one, such as from a save that ends meanwhile,
  // changes nothing.
  if (kapaniyor_)
    return;
  kapaniyor_ = true;
  kayitIptal();
  *sonuc_ = std::move(s);
  // The result is stored by now, so whoever reacts to the signal or waits for the screen's end can
  // read it. If no hook takes the screen away, it deletes itself, which videoDuzenleAc depends on
  // to finish.
  emit kapandi();
  if (auto &k = ekranKancalari().kapat; !k || !k(this))
    deleteLater();
}

bool MedyaVideoGifDuzenleEkrani::geriYakala() {
  if (kayitSayfasi_) {
    kayitSayfasi_->hide();
    kayitSayfasi_->deleteLater();
    // deleteLater leaves the pointer set until the event loop runs, so it is cleared here; a quick
    // second back press would otherwise meet the hidden sheet again.
    kayitSayfasi_ = nullptr;
    return true;
  }
  if (kaydediliyor_) {
    kayitIptal(); // the first back cancels the job; the editor stays
    return true;
  }
  return false;
}

void MedyaVideoGifDuzenleEkrani::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    // Escape follows the back order: first an open sheet, then a running job, and only then the
    // editor itself.
    if (!geriYakala())
      kapat(std::nullopt);
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Space) {
    oynatDuraklat();
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Z && e->modifiers().testFlag(Qt::ControlModifier)) {
    cizimGeriAl();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

QCoro::Task<std::optional<MedyaDuzenleSonuc>> videoDuzenleAc(QString yol) {
  auto &it = ekranKancalari().it;
  if (!it) {
    birKezYaz(u"VideoDuzenleEkrani: gezgin yok → düzenleyici açılmadı"_s);
    co_return std::nullopt;
  }
  auto *ekran = new MedyaVideoGifDuzenleEkrani(true, std::move(yol), u"video"_s, MedyaCiktiModu::video);
  // The shared result is taken before the screen is shown, because it is read after the screen has
  // been destroyed.
  const auto sonuc = ekran->sonuc();
  // The wait is set up before the screen is pushed, so even an immediate close is noticed.
  QCoro::Task<void> kapanis = yokOluncaBekle(ekran);
  it(ekran);
  co_await std::move(kapanis);
  co_return *sonuc;
}

} // namespace kavilo
