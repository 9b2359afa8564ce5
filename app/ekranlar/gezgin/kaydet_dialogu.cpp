/*
 * Runs three dialogs (how to save, which album, a new album's name) as coroutines that give the
 * user's choice, or none when it is cancelled. In the save dialog a tap on a card sets one member
 * and then calls kur(), which brings the cards and visible rows in line with those members;
 * bitir() packs them into the result before accepting. The album chooser takes an existing row or
 * awaits the name dialog and creates the album. The awaiting functions hold their dialogs through
 * QPointer, since a parent window can destroy a dialog during the wait, and read a result only
 * after Accepted.
 */
#include "ekranlar/gezgin/kaydet_dialogu.h"

#include "cekirdek/gorev.h"
#include "tema/renk_islemleri.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/tema_renkleri.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kavilo {

namespace {

// The QtInfoMsg threshold leaves debug output off by default, so yerleriYaz() runs only once
// logging rules turn this category's debug level on.
Q_LOGGING_CATEGORY(albumSeciciKayitlari, "kavilo.album_secici", QtInfoMsg)

// A card's parts that follow its selection.
struct Kart {
  // Plain pointers into the widget tree: a Kart is copied freely into the lists of Parcalar and
  // deletes nothing itself. Once its card is deleted, the copy must be dropped too.
  SecimKarti *kart = nullptr;
  QLabel *ikon = nullptr;
  Simge simge = Simge::galeri;
  int boy = 28;
  // Stays null on cards made without a check box; kartRenkle() tests for that.
  QLabel *onay = nullptr; // the circular check box of a format card
};

QColor ikonRengi(bool secili) {
  const Tema &t = widgets::tema();
  return secili ? t.renkler.primary : widgets::yuzeyUstuIkincil(t);
}

// Drawn at twice the logical size: 18 x 18 units become 36 x 36 pixels, and with the ratio set the
// painter still works in the 18-unit space.
QPixmap onayResmi(bool secili) {
  const qreal dpr = 2;
  QPixmap pm(QSize(18, 18) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const RenkSemasi &r = widgets::tema().renkler;
  const QRectF d(1, 1, 16, 16);
  if (secili) {
    p.setPen(Qt::NoPen);
    p.setBrush(r.primary);
    p.drawEllipse(d);
    // The circle spans 1 to 17, so pulling each side in by 4 leaves the tick the 8 x 8 square from
    // 5 to 13.
    simgeCiz(p, Simge::onay, d.adjusted(4, 4, -4, -4), r.onPrimary);
  } else {
    // The 1.5 pen is centred on the circle's edge and reaches 0.75 outwards, which the 1-unit
    // margin of the rectangle takes in without clipping.
    p.setPen(QPen(r.outline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(d);
  }
  return pm;
}

// Icon and check box are rendered to pixmaps in the theme's colours of this moment, so a change of
// selection or colour shows only after another call.
void kartRenkle(Kart &k, bool secili) {
  k.kart->seciliAyarla(secili);
  k.ikon->setPixmap(simgeIkonu(k.simge, k.boy, ikonRengi(secili)).pixmap(k.boy, k.boy));
  if (k.onay)
    k.onay->setPixmap(onayResmi(secili));
}

// A card: the icon, the label (at most three lines), and for a format its check box.
Kart kartYap(QWidget *ust, const QString &ad, Simge simge, int boy, const QString &etiket, int yaziPx, bool kalin,
             bool onayKutusu, std::function<void()> dokun) {
  // Made without a parent here; the card receives it below as its content, together with the
  // labels parented to it.
  auto *ic = new QWidget;
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  Kart k;
  k.simge = simge;
  k.boy = boy;
  k.ikon = new QLabel(ic);
  k.ikon->setAlignment(Qt::AlignCenter);
  v->addWidget(k.ikon, 0, Qt::AlignHCenter);
  auto *yazi = new QLabel(etiket, ic);
  yazi->setObjectName(QStringLiteral("etiket"));
  yazi->setAlignment(Qt::AlignCenter);
  yazi->setWordWrap(true);
  QFont f = yazi->font();
  f.setPixelSize(yaziPx);
  if (kalin)
    f.setWeight(QFont::DemiBold);
  yazi->setFont(f);
  // Caps the wrapped label at three lines with 2 px to spare: a line spacing of 14 gives 14 * 3 +
  // 2 = 44 px. Longer text is cut off, so one long label can't stretch the whole row.
  yazi->setMaximumHeight(QFontMetrics(f).lineSpacing() * 3 + 2);
  v->addWidget(yazi);
  if (onayKutusu) {
    k.onay = new QLabel(ic);
    k.onay->setObjectName(QStringLiteral("onay_kutusu"));
    v->addWidget(k.onay, 0, Qt::AlignHCenter);
  }
  // Starts unselected and without an icon pixmap; kartRenkle() has to run on the card before it
  // looks right, which kur() does for the cards in its lists.
  k.kart = new SecimKarti(false, std::move(dokun), ic, ust);
  k.kart->setObjectName(ad);
  k.kart->setAccessibleName(etiket);
  k.kart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return k;
}

// The row belongs to `v` as soon as addLayout() has run, so callers just fill it. They add cards
// with stretch 1, which shares the width evenly.
QHBoxLayout *kartSatiri(QVBoxLayout *v) {
  auto *h = new QHBoxLayout;
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  v->addLayout(h);
  return h;
}

QLabel *kalinBaslik(const QString &metin, QWidget *ust) {
  auto *l = new QLabel(metin, ust);
  l->setObjectName(QStringLiteral("baslik"));
  // Without this QLabel guesses the format, and a title that looks like markup would be rendered
  // as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setBold(true);
  f.setPixelSize(17);
  l->setFont(f);
  return l;
}

QPushButton *metinDugmesi(const QString &metin, const QString &ad, QWidget *ust) {
  auto *b = new QPushButton(metin, ust);
  b->setObjectName(ad);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  // The style is built inside the lambda from the current theme, with nothing captured, so running
  // it again yields the colours of that later moment.
  temaliStil(b, [] {
    const RenkSemasi &r = widgets::tema().renkler;
    // The hover colour is written as HexArgb because the plain name() drops the alpha, which would
    // turn the faint tint into solid primary.
    return QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:14px;"
                          "padding:8px 14px;font-weight:600;}QPushButton:hover{background:%2;}")
        .arg(r.primary.name(), renk::opaklikla(r.primary, 0.08).name(QColor::HexArgb));
  });
  return b;
}

QPushButton *dolguDugmesi(const QString &metin, const QString &ad, Simge simge, QWidget *ust) {
  auto *b = new QPushButton(metin, ust);
  temaliSimge(b, simge, 16, temaRengi(&RenkSemasi::onPrimary));
  b->setObjectName(ad);
  b->setCursor(Qt::PointingHandCursor);
  temaliStil(b, [] {
    const RenkSemasi &r = widgets::tema().renkler;
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;padding:8px 18px;"
                          "font-weight:600;}QPushButton:hover{background:%3;}")
        .arg(r.primary.name(), r.onPrimary.name(), r.primary.lighter(110).name());
  });
  return b;
}

// A document takes precedence over a video, and the count appears only when neither flag is set: 3
// gives "3 çekim nasıl kaydedilsin?".
QString kayitBasligi(int adet, bool belge, bool video) {
  if (belge)
    return QStringLiteral("Belge nasıl kaydedilsin?");
  if (video)
    return QStringLiteral("Video nasıl kaydedilsin?");
  return QString::number(adet) + QStringLiteral(" çekim nasıl kaydedilsin?");
}

// `ad` points at string literals, which live as long as the program, so copies of the struct may
// share it. It becomes the card's object name.
struct HedefBilgisi {
  KayitHedef hedef;
  Simge simge;
  const char *ad;
  QString etiket;
};

HedefBilgisi hedefBilgisi(KayitHedef h) {
  switch (h) {
  case KayitHedef::galeri:
    return {h, Simge::galeri, "hedef_galeri", QStringLiteral("Galeriye kaydet")};
  case KayitHedef::album:
    return {h, Simge::album, "hedef_album", QStringLiteral("Albüme kaydet")};
  case KayitHedef::dokuman:
    return {h, Simge::klasor, "hedef_dokuman", QStringLiteral("Dökümanlara kaydet")};
  case KayitHedef::gonder:
    return {h, Simge::gonder, "hedef_gonder", QStringLiteral("KAVILO kullanıcısına gönder")};
  case KayitHedef::paylas:
    return {h, Simge::disariAc, "hedef_paylas", QStringLiteral("Paylaş")};
  }
  // Reached only by a value outside the enumerators above; the empty label keeps the function
  // defined for it.
  return {h, Simge::galeri, "hedef_galeri", QString()};
}

// The 56 px thumbnail of an image decoded at 160 px: cropped to fill, radius 12.
QPixmap kucukResim(const QPixmap &kaynak, qreal dpr) {
  // The largest centred square: a 160 x 120 source gives a side of 120, cut from x = 20, y = 0.
  // The caller has already turned away a null pixmap.
  const int kenar = std::min(kaynak.width(), kaynak.height());
  const QPixmap kare = kaynak.copy((kaynak.width() - kenar) / 2, (kaynak.height() - kenar) / 2, kenar, kenar);
  // Physical size follows the screen, 112 x 112 pixels at a ratio of 2, while the clip and the
  // drawing below stay in 56-unit coordinates.
  QPixmap pm(QSize(56, 56) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath yol;
  yol.addRoundedRect(QRectF(0, 0, 56, 56), 12, 12);
  p.setClipPath(yol);
  p.drawPixmap(QRectF(0, 0, 56, 56), kare, QRectF(kare.rect()));
  return pm;
}

} // namespace

// The order is the order of the cards on screen, and kur() compares whole lists, so a different
// order counts as a change too.
std::vector<KayitHedef> kayitHedefleri(KayitFormat format) {
  if (format == KayitFormat::resim)
    return {KayitHedef::galeri, KayitHedef::album, KayitHedef::gonder, KayitHedef::paylas};
  return {KayitHedef::dokuman, KayitHedef::gonder, KayitHedef::paylas};
}

// ---- The save-target dialog

struct KayitDialogu::Parcalar {
  // Each list pairs a value with the card that stands for it; kur() marks the card whose value
  // equals the matching member.
  std::vector<std::pair<KayitFormat, Kart>> formatlar;
  std::vector<std::pair<bool, Kart>> uzerine;
  std::vector<std::pair<VideoBicim, Kart>> videolar;
  std::vector<std::pair<KayitHedef, Kart>> hedefler;
  // The target cards and the name field each sit in a widget of their own, so that kur() can hide
  // a whole group with one call.
  QWidget *hedefSatiri = nullptr;
  QWidget *adKutusu = nullptr;
};

// The body reads `s_` and `varsayilanAd_`, never the parameters, which have been moved from by
// then. The content widget is created in the base initialiser and fetched back through icerik().
KayitDialogu::KayitDialogu(int adet, bool belge, QString varsayilanAd, KayitDialoguSecenekleri s, QWidget *ust)
    : PremiumDialogKabugu(new QWidget, ust), adet_(adet), belge_(belge), varsayilanAd_(std::move(varsayilanAd)),
      s_(std::move(s)), p_(std::make_unique<Parcalar>()) {
  setObjectName(QStringLiteral("kayitDialogu"));
  Parcalar &pr = *p_;
  QWidget *ic = icerik();
  ic->setObjectName(QStringLiteral("kayitDialoguIcerik"));
  ic->setMinimumWidth(340);
  ic->setMaximumWidth(480);
  auto *dis = new QVBoxLayout(ic);
  dis->setContentsMargins(20, 20, 20, 16);
  dis->setSpacing(14);
  // Everything but the button row goes into this scroll area, so on a low window the choices
  // scroll while the buttons, added to the outer layout, stay in reach.
  auto *kaydirma = new QScrollArea(ic);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setWidgetResizable(true);
  kaydirma->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  kaydirma->viewport()->setAutoFillBackground(false);
  auto *sutun = new QWidget;
  sutun->setObjectName(QStringLiteral("kayitSutunu"));
  sutun->setStyleSheet(QStringLiteral("QWidget#kayitSutunu{background:transparent;}"));
  sutun->setAutoFillBackground(false);
  auto *v = new QVBoxLayout(sutun);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(14);
  kaydirma->setWidget(sutun);
  dis->addWidget(kaydirma, 1);

  // 1. The title row, with the thumbnail when the file is there.
  auto *ustSatir = new QHBoxLayout;
  ustSatir->setSpacing(12);
  onizleme_ = new QLabel(sutun);
  onizleme_->setObjectName(QStringLiteral("onizleme"));
  onizleme_->setFixedSize(56, 56);
  onizleme_->hide();
  ustSatir->addWidget(onizleme_);
  baslik_ = kalinBaslik(kayitBasligi(adet_, belge_, s_.video), sutun);
  ustSatir->addWidget(baslik_, 1);
  v->addLayout(ustSatir);
  // The label starts hidden and is shown only once a picture is set, so a missing file or a failed
  // decode leaves the title alone in its row.
  if (s_.onizlemeYol && QFileInfo(*s_.onizlemeYol).isFile()) {
    const QString yol = *s_.onizlemeYol;
    QPointer<QLabel> hedef(onizleme_);
    auto goster = [hedef, yol] {
      QPixmap pm;
      // Runs from the signal and directly, so it checks everything itself: the label still exists,
      // the loader has this path at width 160, and the pixmap isn't null.
      if (!hedef || GoruntuYukleyici::ornek().durum(yol, 160, &pm) != GoruntuYukleyici::Durum::Hazir || pm.isNull())
        return;
      hedef->setPixmap(kucukResim(pm, hedef->devicePixelRatioF()));
      hedef->show();
    };
    // Connected before the request so that a quick finish isn't missed. With the label as context
    // object, the connection ends when the label is destroyed.
    connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, onizleme_,
            [goster, yol](const QString &y, int genislik, bool basarili) {
              // The loader is shared and reports other pictures and widths as well; only this path
              // at 160 concerns the dialog.
              if (y == yol && genislik == 160 && basarili)
                goster();
            });
    GoruntuYukleyici::ornek().iste(yol, 160);
    // Covers a picture that is already loaded, for which the dialog need not wait for a signal.
    goster();
  }

  // 2. The format row (documents only).
  if (belge_) {
    QHBoxLayout *h = kartSatiri(v);
    const std::tuple<KayitFormat, const char *, QString, Simge> formatlar[] = {
        {KayitFormat::resim, "format_resim", QStringLiteral("Resim"), Simge::galeri},
        {KayitFormat::pdfGoruntu, "format_pdfGoruntu", QStringLiteral("PDF görüntü"), Simge::belge},
        {KayitFormat::pdfMetin, "format_pdfMetin", QStringLiteral("PDF (OCR)"), Simge::kalem}};
    for (const auto &[f, ad, etiket, simge] : formatlar) {
      // `f` refers into the local array, which is gone by the time of a tap; the handler keeps
      // this copy.
      const KayitFormat secim = f;
      Kart k = kartYap(sutun, QString::fromLatin1(ad), simge, 36, etiket, 12, true, true, [this, secim] { formatSec(secim); });
      h->addWidget(k.kart, 1);
      pr.formatlar.emplace_back(f, k);
    }
  }
  // 3. Overwrite or a separate file.
  if (s_.uzerineYazGoster) {
    QHBoxLayout *h = kartSatiri(v);
    // True first, so the overwrite card stands to the left of the separate-file card.
    for (const bool acik : {true, false}) {
      Kart k = kartYap(sutun, acik ? QStringLiteral("uzerine_yaz") : QStringLiteral("ayri_dosya"),
                       acik ? Simge::kalem : Simge::belge, 30,
                       acik ? QStringLiteral("Üzerine yaz") : QStringLiteral("Ayrı dosya olarak kaydet"), 11, false, false,
                       [this, acik] { uzerineYazSec(acik); });
      h->addWidget(k.kart, 1);
      pr.uzerine.emplace_back(acik, k);
    }
  }
  // 4. The video format.
  if (s_.video) {
    QHBoxLayout *h = kartSatiri(v);
    const std::tuple<VideoBicim, const char *, QString, Simge> bicimler[] = {
        {VideoBicim::normal, "video_normal", QStringLiteral("Normal çözünürlük"), Simge::yayin},
        {VideoBicim::sd, "video_sd", QStringLiteral("SD (480p)"), Simge::izgara},
        {VideoBicim::gif, "video_gif", QStringLiteral("GIF"), Simge::galeri}};
    for (const auto &[b, ad, etiket, simge] : bicimler) {
      const VideoBicim secim = b;
      Kart k = kartYap(sutun, QString::fromLatin1(ad), simge, 30, etiket, 11, false, false, [this, secim] { videoSec(secim); });
      h->addWidget(k.kart, 1);
      pr.videolar.emplace_back(b, k);
    }
  }
  // 5. The name and the targets, hidden while overwriting.
  pr.adKutusu = new QWidget(sutun);
  auto *adDuzeni = new QVBoxLayout(pr.adKutusu);
  adDuzeni->setContentsMargins(0, 0, 0, 0);
  adDuzeni->setSpacing(4);
  auto *adEtiketi = new QLabel(QStringLiteral("Ad"), pr.adKutusu);
  adEtiketi->setObjectName(QStringLiteral("ad_etiketi"));
  adDuzeni->addWidget(adEtiketi);
  adAlani_ = new QLineEdit(varsayilanAd_, pr.adKutusu);
  adAlani_->setObjectName(QStringLiteral("ad"));
  adAlani_->setAccessibleName(QStringLiteral("Ad"));
  {
    const Tema &t = widgets::tema();
    adAlani_->addAction(simgeIkonu(Simge::kalem, 18, widgets::yuzeyUstuIkincil(t)), QLineEdit::LeadingPosition);
    temaliStil(adAlani_, [] {
      const Tema &t = widgets::tema();
      return QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:12px;"
                            "padding:10px 8px;}")
          .arg(widgets::enYuksekYuzey(t).name(), t.renkler.onSurface.name());
    });
  }
  adDuzeni->addWidget(adAlani_);
  v->addWidget(pr.adKutusu);
  pr.hedefSatiri = new QWidget(sutun);
  pr.hedefSatiri->setObjectName(QStringLiteral("hedef_satiri"));
  auto *hedefDuzeni = new QHBoxLayout(pr.hedefSatiri);
  hedefDuzeni->setContentsMargins(0, 0, 0, 0);
  hedefDuzeni->setSpacing(8);
  v->addWidget(pr.hedefSatiri);
  v->addStretch(1);

  // 6. The buttons.
  auto *dugmeler = new QHBoxLayout;
  auto *iptal = metinDugmesi(QStringLiteral("İptal"), QStringLiteral("iptal"), ic);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  dugmeler->addWidget(iptal);
  dugmeler->addStretch(1);
  if (s_.silGoster) {
    auto *sil = new QPushButton(QStringLiteral("Sil"), ic);
    temaliSimge(sil, Simge::sil, 16, temaRengi(&RenkSemasi::error));
    sil->setObjectName(QStringLiteral("sil"));
    sil->setCursor(Qt::PointingHandCursor);
    temaliStil(sil, [] {
      const RenkSemasi &r = widgets::tema().renkler;
      return QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %1;"
                            "border-radius:14px;padding:7px 16px;}")
          .arg(r.error.name());
    });
    // Deletes nothing here: the dialog is accepted like a normal save, with `sil` set in the
    // result for the caller to act on.
    connect(sil, &QPushButton::clicked, this, [this] { bitir(true); });
    dugmeler->addWidget(sil);
  }
  auto *onayla = dolguDugmesi(QStringLiteral("Onayla"), QStringLiteral("onayla"), Simge::onay, ic);
  connect(onayla, &QPushButton::clicked, this, [this] { bitir(false); });
  dugmeler->addWidget(onayla);
  dis->addLayout(dugmeler);
  // Must come last: it fills the target row and touches both containers, which don't exist before
  // this point.
  kur();
}

// Defined here, where Parcalar is a complete type, as destroying the owned object requires.
KayitDialogu::~KayitDialogu() = default;

// The one place where state becomes visible. Handlers change a member and call this; it can be run
// any number of times.
void KayitDialogu::kur() {
  Parcalar &pr = *p_;
  for (auto &[f, k] : pr.formatlar)
    kartRenkle(k, f == format_);
  for (auto &[acik, k] : pr.uzerine)
    kartRenkle(k, acik == uzerineYaz_);
  for (auto &[b, k] : pr.videolar)
    kartRenkle(k, b == video_);
  // The target row follows the format's list; it is made again only when that changes.
  const std::vector<KayitHedef> liste = hedefler(format_);
  // The first call finds no cards and builds them. Later the list changes only through a format
  // tap, so a tapped target card is never deleted inside its own handler.
  std::vector<KayitHedef> simdiki;
  for (const auto &[h, k] : pr.hedefler)
    simdiki.push_back(h);
  if (simdiki != liste) {
    // Deleting a card also takes it out of the layout. The Kart entries then hold dangling
    // pointers, hence the clear() right after the loop.
    for (auto &[h, k] : pr.hedefler)
      delete k.kart;
    pr.hedefler.clear();
    // The cast holds because the constructor gave this widget a QHBoxLayout.
    auto *duzen = static_cast<QHBoxLayout *>(pr.hedefSatiri->layout());
    for (const KayitHedef h : liste) {
      const HedefBilgisi b = hedefBilgisi(h);
      Kart k = kartYap(pr.hedefSatiri, QString::fromLatin1(b.ad), b.simge, 28, b.etiket, 11, false, false,
                       [this, h] { hedefSec(h); });
      duzen->addWidget(k.kart, 1);
      k.kart->show(); // made after the dialog may have been shown
      pr.hedefler.emplace_back(h, k);
    }
  }
  for (auto &[h, k] : pr.hedefler)
    kartRenkle(k, h == hedef_);
  // Hiding resets nothing: the typed name and the chosen target survive a switch to overwriting
  // and back, and go into the result either way.
  pr.adKutusu->setVisible(!uzerineYaz_);
  pr.hedefSatiri->setVisible(!uzerineYaz_);
}

// Without the send option, the image format is left with gallery, album and share. Nothing else is
// removed, so the list is never empty.
std::vector<KayitHedef> KayitDialogu::hedefler(KayitFormat f) const {
  std::vector<KayitHedef> l = kayitHedefleri(f);
  if (!s_.gonderGoster)
    std::erase(l, KayitHedef::gonder);
  return l;
}

void KayitDialogu::formatSec(KayitFormat f) {
  format_ = f;
  const std::vector<KayitHedef> liste = hedefler(f);
  // A target that the new format also offers is kept, such as share. Otherwise the format's
  // default steps in: album chosen, then a PDF format, gives documents. Both defaults are in their
  // lists whatever the options say, so a card stays selected.
  if (std::find(liste.begin(), liste.end(), hedef_) == liste.end())
    hedef_ = f == KayitFormat::resim ? KayitHedef::galeri : KayitHedef::dokuman;
  kur();
}

void KayitDialogu::hedefSec(KayitHedef h) {
  hedef_ = h;
  kur();
}

void KayitDialogu::videoSec(VideoBicim v) {
  video_ = v;
  kur();
}

void KayitDialogu::uzerineYazSec(bool acik) {
  uzerineYaz_ = acik;
  kur();
}

// The result is stored before accept(), because the waiting coroutine reads it after the dialog
// has finished. A name of spaces trims to nothing and falls back to the default name; "  Tatil "
// becomes "Tatil".
void KayitDialogu::bitir(bool sil) {
  const QString ad = adAlani_->text().trimmed();
  sonuc_ = KayitSecim{format_, hedef_, ad.isEmpty() ? varsayilanAd_ : ad, sil, video_, uzerineYaz_};
  accept();
}

// None means cancelled, no `baglam`, or a dialog destroyed while waiting. A deletion request comes
// back as a value with its flag set.
QCoro::Task<std::optional<KayitSecim>> kayitDialoguGoster(QWidget *baglam, int adet, bool belge, QString varsayilanAd,
                                                          KayitDialoguSecenekleri s) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<KayitDialogu> d = new KayitDialogu(adet, belge, std::move(varsayilanAd), std::move(s), baglam->window());
  const int sonuc = co_await dialogBekle(d);
  std::optional<KayitSecim> secim;
  if (d) {
    // The choice is copied out before deleteLater() hands the dialog to the event loop for
    // destruction.
    if (sonuc == QDialog::Accepted)
      secim = d->sonuc();
    d->deleteLater();
  }
  co_return secim;
}

// ---- The album chooser

AlbumSecici::AlbumSecici(std::vector<Album> albumler, QWidget *ust)
    : PremiumDialogKabugu(new QWidget, ust), albumler_(std::move(albumler)) {
  setObjectName(QStringLiteral("albumSecici"));
  QWidget *ic = icerik();
  ic->setMinimumWidth(320);
  ic->setMaximumWidth(440);
  ic->setMaximumHeight(480);
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(20, 20, 20, 16);
  v->setSpacing(12);
  v->addWidget(kalinBaslik(QStringLiteral("Albüm seç"), ic));
  liste_ = new QListWidget(ic);
  liste_->setObjectName(QStringLiteral("albumler"));
  liste_->setFrameShape(QFrame::NoFrame);
  liste_->setIconSize(QSize(22, 22));
  const QColor birincil = widgets::tema().renkler.primary;
  // Rows are added in the order of `albumler_`, and the click handler and yerleriYaz() rely on row
  // i being album i. Sorting or filtering the widget alone would pick the wrong album.
  for (const Album &a : albumler_) {
    auto *oge = new QListWidgetItem(simgeIkonu(Simge::album, 22, birincil), a.ad, liste_);
    oge->setSizeHint(QSize(0, 44));
  }
  liste_->setStyleSheet(QStringLiteral("QListWidget{background:transparent;}"));
  connect(liste_, &QListWidget::itemClicked, this, [this](QListWidgetItem *oge) {
    const int i = liste_->row(oge);
    if (i < 0 || i >= int(albumler_.size()))
      return;
    secilen_ = albumler_[std::size_t(i)];
    accept();
  });
  v->addWidget(liste_, 1);
  auto *dugmeler = new QHBoxLayout;
  auto *vazgec = metinDugmesi(QStringLiteral("Vazgeç"), QStringLiteral("vazgec"), ic);
  connect(vazgec, &QPushButton::clicked, this, &QDialog::reject);
  dugmeler->addWidget(vazgec);
  dugmeler->addStretch(1);
  yeni_ = dolguDugmesi(QStringLiteral("Yeni albüm"), QStringLiteral("yeni_album"), Simge::arti, ic);
  // A click handler can't await, so the coroutine is started on its own; it guards itself against
  // the chooser going away.
  connect(yeni_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(yeniAlbum(), QStringLiteral("AlbumSecici")); });
  dugmeler->addWidget(yeni_);
  v->addLayout(dugmeler);
}

void AlbumSecici::showEvent(QShowEvent *olay) {
  PremiumDialogKabugu::showEvent(olay);
  // Put off to the next turn of the event loop, so that pending layout work can settle before
  // positions are read. With `this` as context, the call is dropped if the chooser is destroyed
  // first.
  if (albumSeciciKayitlari().isDebugEnabled())
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
}

void AlbumSecici::yerleriYaz() {
  // Where each album's row (by its id) and the buttons stand in the chooser's window (which covers
  // the window below it), for walks that drive the program from outside.
  if (!isVisible())
    return;
  auto yer = [this](const QWidget *w, const QRect &r) {
    // A 280 x 44 row at (0, 44) has its centre at 139,65 in the viewport; mapTo() adds the
    // viewport's offset within the chooser.
    const QPoint m = w->mapTo(this, r.center());
    return QStringLiteral("%1,%2").arg(m.x()).arg(m.y());
  };
  QStringList l;
  for (int i = 0; i < liste_->count() && i < int(albumler_.size()); ++i)
    l << QStringLiteral("album%1=").arg(albumler_[std::size_t(i)].id) +
             yer(liste_->viewport(), liste_->visualItemRect(liste_->item(i)));
  // Buttons are listed by object name, so one without a name has nothing to be addressed by and is
  // skipped.
  for (const QPushButton *d : findChildren<QPushButton *>())
    if (d->isVisible() && !d->objectName().isEmpty())
      l << d->objectName() + u'=' + yer(d, d->rect());
  qCDebug(albumSeciciKayitlari).noquote() << QStringLiteral("AlbumSecici: yerler ") + l.join(u' ');
}

QCoro::Task<void> AlbumSecici::yeniAlbum() {
  // A second click while the name prompt is open ends here instead of opening another prompt.
  if (yeniSuruyor_)
    co_return;
  QPointer<AlbumSecici> ben(this);
  yeniSuruyor_ = true;
  QCoro::Task<std::optional<QString>> soru = yeniAlbumAdi(this);
  const std::optional<QString> ad = co_await std::move(soru);
  // The chooser may have been destroyed during the wait; no member may be touched before this
  // check, and the same goes for the one after the creation.
  if (!ben)
    co_return;
  yeniSuruyor_ = false;
  if (!ad || ad->trimmed().isEmpty())
    co_return; // nothing made; the chooser stays as it was
  QCoro::Task<Album> olusturma = KameraServisi::albumOlustur(ad->trimmed());
  const Album album = co_await std::move(olusturma);
  if (!ben)
    co_return;
  // The new album counts as the choice, so the chooser closes just as after a click on a row.
  secilen_ = album;
  accept();
}

QCoro::Task<std::optional<Album>> albumSecDialogu(QWidget *baglam, Veritabani &db) {
  // The albums are read before any dialog exists, so the widget is watched across that wait. A
  // null `baglam` also ends with none, after the read.
  QPointer<QWidget> b(baglam);
  QCoro::Task<std::vector<Album>> okuma = db.klasorler().tumAlbumler();
  std::vector<Album> albumler = co_await std::move(okuma);
  if (!b)
    co_return std::nullopt;
  QPointer<AlbumSecici> d = new AlbumSecici(std::move(albumler), b->window());
  const int sonuc = co_await dialogBekle(d);
  std::optional<Album> secilen;
  if (d) {
    if (sonuc == QDialog::Accepted)
      secilen = d->secilen();
    d->deleteLater();
  }
  co_return secilen;
}

// ---- The new-album name

YeniAlbumDialogu::YeniAlbumDialogu(QWidget *ust) : PremiumDialogKabugu(new QWidget, ust) {
  setObjectName(QStringLiteral("yeniAlbumDialogu"));
  QWidget *ic = icerik();
  ic->setMinimumWidth(320);
  ic->setMaximumWidth(440);
  auto *v = new QVBoxLayout(ic);
  v->setContentsMargins(20, 20, 20, 16);
  v->setSpacing(14);
  v->addWidget(kalinBaslik(QStringLiteral("Yeni albüm"), ic));
  alan_ = new QLineEdit(ic);
  alan_->setObjectName(QStringLiteral("album_adi"));
  alan_->setPlaceholderText(QStringLiteral("Albüm adı"));
  alan_->setAccessibleName(QStringLiteral("Albüm adı"));
  temaliStil(alan_, [] {
    const Tema &t = widgets::tema();
    return QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:12px;padding:10px 12px;}")
        .arg(widgets::enYuksekYuzey(t).name(), t.renkler.onSurface.name());
  });
  v->addWidget(alan_);
  auto *dugmeler = new QHBoxLayout;
  auto *iptal = metinDugmesi(QStringLiteral("İptal"), QStringLiteral("iptal"), ic);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  dugmeler->addStretch(1);
  dugmeler->addWidget(iptal);
  auto *olustur = dolguDugmesi(QStringLiteral("Oluştur"), QStringLiteral("olustur"), Simge::onay, ic);
  connect(olustur, &QPushButton::clicked, this, &QDialog::accept);
  // Enter in the field does the same as the button. An empty field is accepted as well;
  // yeniAlbum() sorts that out.
  connect(alan_, &QLineEdit::returnPressed, this, &QDialog::accept);
  dugmeler->addWidget(olustur);
  v->addLayout(dugmeler);
  // Focus is set from the event loop, after the constructor has returned. The field is the context
  // object, so the captured pointer isn't used after its destruction.
  QTimer::singleShot(0, alan_, [a = alan_] { a->setFocus(); });
}

// Gives the text as typed, untrimmed and possibly empty; none is kept for a prompt that was
// cancelled or couldn't be shown to its end.
QCoro::Task<std::optional<QString>> yeniAlbumAdi(QWidget *baglam) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<YeniAlbumDialogu> d = new YeniAlbumDialogu(baglam->window());
  const int sonuc = co_await dialogBekle(d);
  std::optional<QString> ad;
  if (d) {
    if (sonuc == QDialog::Accepted)
      ad = d->alan()->text();
    d->deleteLater();
  }
  co_return ad;
}

} // namespace kavilo
