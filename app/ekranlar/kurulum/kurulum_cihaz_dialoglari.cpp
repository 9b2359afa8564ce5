/*
 * Builds the device questions of the setup: two pickers for the device this installation continues
 * as, plus a yes/no question and a name prompt. Both pickers keep their state in members and
 * redraw by building the whole content anew in `kur`, so a handler changes the state first and
 * then asks for a rebuild. They differ in how they delete: `CihazSecimDialog` removes a device
 * through `istemci_` at once and reloads the list, while `GirisCihazSecimDialog` collects marks in
 * `isaretli_` and returns them with its answer. The coroutines here hold guarded pointers and
 * check them after a wait, since a dialog can be destroyed meanwhile.
 */
#include "ekranlar/kurulum/kurulum_cihaz_dialoglari.h"

#include "cekirdek/gorev.h"
#include "ekranlar/kurulum/kurulum_hesap_kurallari.h"
#include "l10n/app_l10n.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace kavilo {

using namespace kurulum_hesap;

namespace {

QString _t(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

const QColor kTuruncu(0xEF, 0x6C, 0x00);
const QColor kYesil(0x2E, 0x7D, 0x32);

// `renk` is asked again on a theme switch.
QLabel *_etiket(const QString &metin, int boyut, QWidget *ust, int kalinlik = 400, std::function<QColor()> renk = {}) {
  auto *l = new QLabel(metin, ust);
  // Device names come in as data, so they are shown literally; a name with angle brackets is not
  // read as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(boyut);
  f.setWeight(QFont::Weight(kalinlik));
  l->setFont(f);
  // The colour is written with its alpha part, otherwise the fading done by `_soluk` would be lost
  // in the style sheet. Without a `renk` function the label keeps its inherited colour.
  if (renk)
    temaliStil(l, [renk = std::move(renk)] { return QStringLiteral("color: %1;").arg(renk().name(QColor::HexArgb)); });
  return l;
}

// Scales the alpha the colour already has instead of setting it: 1.0 becomes 0.4 and 0.5 becomes
// 0.2.
QColor _soluk(QColor c, bool soluk) {
  if (soluk)
    c.setAlphaF(c.alphaF() * 0.4);
  return c;
}

// The role's colour in the theme applied last, faded when `soluk`.
std::function<QColor()> _temaRengi(QColor RenkSemasi::*rol, bool soluk = false) {
  // Captures which role to read, not the colour itself, so each call picks up the theme in force
  // at that time.
  return [rol, soluk] { return _soluk(SakinYuzey::gecerli().renkler.*rol, soluk); };
}

// The online-state circle: green when online, grey when not.
QLabel *_cevrimDurumDairesi(bool cevrimici, QWidget *ust) {
  auto *d = new QLabel(ust);
  // The radius in the style is half of this side, which makes the square a circle; change both
  // together.
  d->setFixedSize(12, 12);
  d->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                       .arg(cevrimici ? kYesil.name() : QStringLiteral("#9E9E9E")));
  return d;
}

QLabel *_rozet(const QString &metin, QWidget *ust) {
  auto *r = new QLabel(metin, ust);
  r->setStyleSheet(QStringLiteral("color: %1; background: #E8F5E9; border-radius: 8px; padding: 1px 6px;"
                                  " font-size: 11px; font-weight: 600;")
                       .arg(kYesil.name()));
  return r;
}

// A fresh content widget in place of the dialog's old one.
QVBoxLayout *_icerikYenile(QDialog *d, QVBoxLayout *&icerik) {
  // The cast relies on the dialog's outer layout being a `QVBoxLayout`, which both constructors
  // set before their first `kur`.
  auto *dis = static_cast<QVBoxLayout *>(d->layout());
  if (icerik)
    if (QWidget *eski = icerik->parentWidget()) {
      // The old content is hidden now and deleted later, because a rebuild can be started by a
      // button inside it whose click is still being handled. Hiding keeps old and new from showing
      // together until then.
      dis->removeWidget(eski);
      eski->hide();
      eski->deleteLater();
    }
  auto *w = new QWidget(d);
  // `icerik` is a reference to the dialog's member, so the next rebuild finds this layout and,
  // through its parent, the widget to replace.
  icerik = new QVBoxLayout(w);
  icerik->setContentsMargins(0, 0, 0, 0);
  icerik->setSpacing(8);
  dis->addWidget(w);
  return icerik;
}

QScrollArea *_liste(QWidget *ust, QVBoxLayout *&satirlar) {
  auto *alan = new QScrollArea(ust);
  alan->setObjectName(QStringLiteral("cihaz_listesi"));
  alan->setWidgetResizable(true);
  alan->setFrameShape(QFrame::NoFrame);
  auto *ic = new QWidget;
  // The caller fills the list through `satirlar`; the returned scroll area is what goes into the
  // dialog.
  satirlar = new QVBoxLayout(ic);
  satirlar->setContentsMargins(0, 0, 0, 0);
  satirlar->setSpacing(4);
  alan->setWidget(ic);
  alan->setMinimumHeight(160);
  return alan;
}

// A device row's choice button, checked when `secili` names the device; `secildi` runs
// when it is pressed (the dialog is then built anew, so the button itself goes).
QRadioButton *_secimDugmesi(QWidget *satir, const QString &cihazId, const std::optional<QString> &secili, bool etkin,
                            std::function<void()> secildi) {
  auto *radyo = new QRadioButton(satir);
  radyo->setObjectName(QStringLiteral("cihaz_sec_") + cihazId);
  // Each row is a parent of its own, so Qt's automatic exclusion could not work across rows. The
  // one checked button comes from comparing with `secili` on a rebuild, which also ticks again a
  // checked button that a click has just turned off.
  radyo->setAutoExclusive(false);
  radyo->setChecked(secili == cihazId);
  radyo->setEnabled(etkin);
  QObject::connect(radyo, &QRadioButton::clicked, satir, std::move(secildi));
  return radyo;
}

QPushButton *_yeniCihazDugmesi(QWidget *ust) {
  auto *b = new QPushButton(QStringLiteral("+  ") + _t("kurulum_yeni_cihaz_ekle"), ust);
  b->setObjectName(QStringLiteral("kurulum_yeni_cihaz_ekle"));
  b->setFlat(false);
  return b;
}

QPushButton *_devamDugmesi(QWidget *ust) {
  auto *b = new QPushButton(_t("kurulum_cihaz_devam"), ust);
  b->setObjectName(QStringLiteral("kurulum_cihaz_devam"));
  b->setDefault(true);
  return b;
}

} // namespace

// ---- CihazSecimDialog ----------------------------------------------------------------

CihazSecimDialog::CihazSecimDialog(QString cihazAdi, QList<HesapCihaz> liste, int limit, QString kendiId,
                                   bool ayniCihazBilinen, InternetEslesmeServisi *istemci, QWidget *ust)
    : ZorunluDialog(ust), cihazAdi_(std::move(cihazAdi)), kendiId_(std::move(kendiId)), liste_(std::move(liste)),
      limit_(limit), ayniCihaz_(ayniCihazBilinen), istemci_(istemci) {
  setObjectName(QStringLiteral("cihaz_secim_dialogu"));
  setWindowTitle(_t("kurulum_cihaz_secimi_baslik"));
  setFixedWidth(400);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 14);
  // Worked out once from the first list and kept, so later reloads do not move the "same model"
  // hint to another device.
  ayniModelId_ = ayniModelId(liste_, kendiId_, ayniCihaz_, cihazAdi_);
  // Preselects this device's own entry when it is already known, otherwise the same-model
  // candidate. If there is none either, the choice stays empty and Continue is disabled.
  secili_ = ayniCihaz_ ? std::optional<QString>(kendiId_) : ayniModelId_;
  kur();
}

void CihazSecimDialog::kur() {
  QVBoxLayout *v = _icerikYenile(this, icerik_);
  QWidget *w = v->parentWidget();
  v->addWidget(_etiket(_t("kurulum_cihaz_secimi_baslik"), 18, w, 700));
  v->addWidget(_etiket(_t("kurulum_cihaz_secimi_aciklama"), 13, w));
  // Computed afresh on each rebuild, so deleting a device clears the warning and enables the
  // button for a new device as soon as the list has been reloaded.
  const bool dolu = limitDoldu(liste_, kendiId_, ayniCihaz_, limit_);
  QLabel *kullanim =
      _etiket(QString::number(limit_) + QStringLiteral(" içinden ") +
                  QString::number(kayitliSayi(liste_, kendiId_, ayniCihaz_)) + QStringLiteral(" cihaz kullanılıyor"),
              12, w, 600, dolu ? std::function<QColor()>([] { return kTuruncu; }) : nullptr);
  kullanim->setObjectName(QStringLiteral("cihaz_kullanim"));
  kullanim->setProperty("turuncu", dolu);
  v->addWidget(kullanim);
  if (dolu) {
    QLabel *l =
        _etiket(QStringLiteral("Cihaz limitine ulaştınız — yeni cihaz eklemek için önce listeden bir cihaz silin."), 12,
                w, 400, [] { return kTuruncu; });
    l->setObjectName(QStringLiteral("cihaz_limit_metni"));
    v->addWidget(l);
  }
  QVBoxLayout *satirlar = nullptr;
  v->addWidget(_liste(w, satirlar), 1);
  // Rows come in three passes: this device's own entry if known, then its copies, then the rest.
  // The last pass leaves out what the first two cover, so no device gets two rows.
  for (const HesapCihaz &c : liste_)
    if (ayniCihaz_ && c.cihazId == kendiId_) {
      satirlar->addWidget(satir(c, false, true));
      break;
    }
  for (const HesapCihaz &c : liste_)
    if (kopyaMi(c, kendiId_))
      satirlar->addWidget(satir(c, true, false));
  for (const HesapCihaz &c : liste_)
    if (c.cihazId != kendiId_ && !kopyaMi(c, kendiId_))
      satirlar->addWidget(satir(c, false, false));
  satirlar->addStretch(1);
  QPushButton *yeni = _yeniCihazDugmesi(w);
  yeni->setEnabled(!mesgul_ && !dolu);
  connect(yeni, &QPushButton::clicked, this, [this] {
    // An empty but present string is the answer for a new device; it differs from an unset
    // `cevap_`, which means that nothing was answered.
    cevap_ = QString();
    done(QDialog::Accepted);
  });
  v->addWidget(yeni, 0, Qt::AlignLeft);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  QPushButton *devam = _devamDugmesi(w);
  devam->setEnabled(!mesgul_ && secili_.has_value());
  connect(devam, &QPushButton::clicked, this, [this] {
    if (!secili_)
      return;
    cevap_ = secili_;
    done(QDialog::Accepted);
  });
  h->addWidget(devam);
  v->addLayout(h);
}

QWidget *CihazSecimDialog::satir(const HesapCihaz &c, bool kopya, bool benim) {
  auto *w = new QWidget;
  w->setObjectName(QStringLiteral("cihaz_satiri_") + c.cihazId);
  if (benim) {
    // The attribute makes the plain widget paint its styled background. The selector uses the
    // object name, set above, to keep the background and rounding off the labels and buttons
    // inside the row.
    w->setAttribute(Qt::WA_StyledBackground);
    temaliStil(w, [w] {
      QColor zemin = SakinYuzey::gecerli().renkler.primaryContainer;
      zemin.setAlphaF(0.5);
      return QStringLiteral("QWidget#%1 { background: %2; border-radius: 12px; }")
          .arg(w->objectName(), zemin.name(QColor::HexArgb));
    });
  }
  auto *h = new QHBoxLayout(w);
  h->setContentsMargins(8, 6, 8, 6);
  // This device's own entry can be chosen even when it is reported online; another device must be
  // offline and not a copy. While a deletion runs nothing can be chosen.
  const bool secilebilir = !mesgul_ && (benim || (!c.cevrimici && !kopya));
  h->addWidget(_secimDugmesi(w, c.cihazId, secili_, secilebilir, [this, id = c.cihazId] {
    secili_ = id;
    // The rebuild is queued because the pressed button belongs to the content about to be
    // replaced; it runs once the click has been handled.
    QMetaObject::invokeMethod(this, [this] { kur(); }, Qt::QueuedConnection);
  }));
  auto *metinler = new QVBoxLayout;
  metinler->setSpacing(1);
  auto *baslik = new QHBoxLayout;
  baslik->setSpacing(6);
  if (!benim)
    baslik->addWidget(_cevrimDurumDairesi(c.cevrimici, w));
  // Copies are not faded although they cannot be chosen, so that their orange note and the delete
  // button stand out.
  const bool soluk = !secilebilir && !kopya;
  const QString ad = benim ? AppL10n::t(QStringLiteral("kurulum_cihaz_bu_cihaz"), {{QStringLiteral("ad"), c.ad}}) : c.ad;
  QLabel *adEtiketi = _etiket(ad, 14, w, 600, _temaRengi(&RenkSemasi::onSurface, soluk));
  adEtiketi->setWordWrap(false);
  // The shortening works on a single line, which is why word wrap is turned off first; names wider
  // than 220 px end in an ellipsis.
  adEtiketi->setText(adEtiketi->fontMetrics().elidedText(ad, Qt::ElideRight, 220));
  baslik->addWidget(adEtiketi);
  if (c.cevrimici)
    baslik->addWidget(_rozet(_t("kurulum_cihaz_cevrimici"), w));
  baslik->addStretch(1);
  metinler->addLayout(baslik);
  // The first case that fits decides the line: own entry, copy, same model, then just the
  // platform. A copy that is also the same-model candidate is therefore labelled as a copy.
  QLabel *alt = nullptr;
  if (benim)
    alt = _etiket(platformEtiketi(c.platform) + QStringLiteral(" · ") + _t("kurulum_cihaz_donanim_eslesti"), 12, w);
  else if (kopya)
    alt = _etiket(_t("kurulum_cihaz_kopya"), 12, w, 400, [] { return kTuruncu; });
  else if (ayniModelId_ == c.cihazId)
    alt = _etiket(_t("kurulum_cihaz_ayni_model"), 12, w, 400, _temaRengi(&RenkSemasi::onSurfaceVariant, soluk));
  else
    alt = _etiket(platformEtiketi(c.platform), 12, w, 400, _temaRengi(&RenkSemasi::onSurfaceVariant, soluk));
  alt->setObjectName(QStringLiteral("cihaz_alt_") + c.cihazId);
  metinler->addWidget(alt);
  h->addLayout(metinler, 1);
  // A copy is deleted without a question, any other device after one, and this device's own row
  // has no delete button.
  if (kopya) {
    auto *silD = new QPushButton(QStringLiteral("🗑 Sil"), w);
    silD->setObjectName(QStringLiteral("cihaz_kopya_sil_") + c.cihazId);
    silD->setFlat(true);
    temaliStil(silD, [] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("color: %1;").arg(tema.renkler.error.name());
    });
    silD->setEnabled(!mesgul_);
    connect(silD, &QPushButton::clicked, this,
            [this, id = c.cihazId] { arkaPlandaBaslat(sil(id, false), QStringLiteral("Kurulum")); });
    h->addWidget(silD);
  } else if (!benim) {
    auto *silD = new QToolButton(w);
    silD->setObjectName(QStringLiteral("cihaz_sil_") + c.cihazId);
    silD->setText(QStringLiteral("🗑"));
    silD->setToolTip(QStringLiteral("Cihazı sil"));
    temaliStil(silD, [] {
      const Tema &tema = SakinYuzey::gecerli();
      return QStringLiteral("color: %1;").arg(tema.renkler.error.name());
    });
    silD->setEnabled(!mesgul_);
    connect(silD, &QToolButton::clicked, this, [this, id = c.cihazId] { arkaPlandaBaslat(sil(id, true), QStringLiteral("Kurulum")); });
    h->addWidget(silD);
  }
  return w;
}

// The id is taken by value because the coroutine outlives the row and the list entry it came from:
// `kur` replaces the one and `yenile` the other.
QCoro::Task<void> CihazSecimDialog::sil(QString cihazId, bool onaySor) {
  QPointer<CihazSecimDialog> ben(this);
  if (mesgul_)
    co_return;
  if (onaySor) {
    // The id stands in for the name if the device is no longer in the list.
    QString ad = cihazId;
    for (const HesapCihaz &c : liste_)
      if (c.cihazId == cihazId)
        ad = c.ad;
    auto soru = evetHayirSor(this, QStringLiteral("cihaz_sil_onay"), QStringLiteral("Cihazı sil"),
                             u'"' + ad + u'"' +
                                 QStringLiteral(" cihazı hesaptan kaldırılacak. Bu cihazın geçmiş kayıtları ve "
                                                "eşleşmeleri de silinecek. Devam edilsin mi?"),
                             QStringLiteral("Vazgeç"), QStringLiteral("Sil"));
    const bool evet = co_await soru;
    if (!ben || !evet)
      co_return;
  }
  // Set before the rebuild, so the new rows and buttons come up disabled for as long as the
  // request runs.
  mesgul_ = true;
  kur();
  // Starts as a failure, so without a client the code goes straight to the error message instead
  // of reporting a deletion.
  KisaSonuc sonuc{QStringLiteral("baglanti"), false};
  if (istemci_) {
    auto silme = istemci_->cihazSil(cihazId);
    sonuc = co_await silme;
  }
  // The request may end after the dialog was destroyed; from here on members are touched only if
  // it still exists.
  if (!ben)
    co_return;
  if (sonuc.ok) {
    // The list is reloaded while `mesgul_` is still set, so the stale rows cannot be used in
    // between. After a failure the old list is kept and becomes usable again below.
    auto tazele = yenile();
    co_await tazele;
    if (!ben)
      co_return;
  } else {
    KisaBildirim::goster(this, QStringLiteral("Cihaz silinemedi, tekrar deneyin"), 4000);
  }
  mesgul_ = false;
  kur();
}

// Replaces the list and the limit but draws nothing; the caller rebuilds afterwards.
QCoro::Task<void> CihazSecimDialog::yenile() {
  QPointer<CihazSecimDialog> ben(this);
  CihazListesiSonuc l;
  if (istemci_) {
    auto sorgu = istemci_->cihazlarimSorgu();
    l = co_await sorgu;
  }
  if (!ben)
    co_return;
  liste_ = l.cihazlar;
  limit_ = l.limit;
  // Drops a choice whose device is no longer listed. Deleting the chosen device thus leaves
  // Continue disabled until another one is picked.
  if (secili_ &&
      std::none_of(liste_.begin(), liste_.end(), [this](const HesapCihaz &c) { return c.cihazId == *secili_; }))
    secili_.reset();
}

// ---- GirisCihazSecimDialog -----------------------------------------------------------

GirisCihazSecimDialog::GirisCihazSecimDialog(QList<HesapCihaz> liste, int limit, QString cihazAdi, QWidget *ust)
    : ZorunluDialog(ust), liste_(std::move(liste)), limit_(limit), cihazAdi_(std::move(cihazAdi)) {
  setObjectName(QStringLiteral("giris_cihaz_secim_dialogu"));
  setWindowTitle(_t("kurulum_cihaz_secimi_baslik"));
  setFixedWidth(400);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 14);
  // The likely earlier registration of this device is preselected. `aday_` keeps its value even
  // when that device is marked for deletion, so the code that uses it also checks the marks.
  aday_ = oncekiKayitAdayi(liste_, cihazAdi_);
  secili_ = aday_;
  kur();
}

// Counts the devices that would remain after the marked ones are deleted: 5 in the list with 2
// marked gives 3.
int GirisCihazSecimDialog::kayitliSayi() const {
  return int(std::count_if(liste_.begin(), liste_.end(),
                           [this](const HesapCihaz &c) { return !isaretli_.contains(c.cihazId); }));
}

void GirisCihazSecimDialog::isaretDegistir(const QString &cihazId) {
  // Works as a toggle: `removeAll` returns 0 when the id was not marked, and only then is it
  // added. A marked device cannot stay the choice, and removing the mark does not bring the choice
  // back.
  if (isaretli_.removeAll(cihazId) == 0) {
    isaretli_.append(cihazId);
    if (secili_ == cihazId)
      secili_.reset();
  }
  QMetaObject::invokeMethod(this, [this] { kur(); }, Qt::QueuedConnection);
}

// Before a new device is registered, offers to give up the likely old entry of this one. With a
// limit of 5 and 5 registered, a yes leaves 4 and the dialog closes; a no leaves 5, so it stays
// open for the user to mark something.
QCoro::Task<void> GirisCihazSecimDialog::yeniCihaz() {
  QPointer<GirisCihazSecimDialog> ben(this);
  if (aday_ && !isaretli_.contains(*aday_)) {
    QString ad;
    for (const HesapCihaz &c : liste_)
      if (c.cihazId == *aday_)
        ad = c.ad;
    auto soru = evetHayirSor(this, QStringLiteral("cihaz_eski_sil_onay"), _t("kurulum_cihaz_eski_sil_baslik"),
                             AppL10n::t(QStringLiteral("kurulum_cihaz_eski_sil_govde"), {{QStringLiteral("ad"), ad}}),
                             _t("kurulum_cihaz_eski_sil_hayir"), _t("kurulum_cihaz_eski_sil_evet"));
    const bool evet = co_await soru;
    if (!ben)
      co_return;
    if (evet) {
      // Marks the old entry just as its row button would; nothing is deleted here, the mark
      // travels with the answer.
      isaretli_.append(*aday_);
      if (secili_ == aday_)
        secili_.reset();
    }
  }
  if (kayitliSayi() < limit_) {
    // An empty id means a new device; the marks go along for the caller.
    cevap_ = CihazOnSecim{QString(), isaretli_};
    done(QDialog::Accepted);
    co_return;
  }
  // Still no room: the dialog stays open and is redrawn so that a mark just added shows.
  kur();
}

void GirisCihazSecimDialog::kur() {
  QVBoxLayout *v = _icerikYenile(this, icerik_);
  QWidget *w = v->parentWidget();
  v->addWidget(_etiket(_t("kurulum_cihaz_secimi_baslik"), 18, w, 700));
  v->addWidget(_etiket(_t("kurulum_cihaz_secimi_aciklama"), 13, w));
  const bool dolu = limitDoldu();
  QLabel *durum = _etiket(
      AppL10n::t(QStringLiteral("kurulum_cihaz_limit_durum"), {{QStringLiteral("limit"), QString::number(limit_)},
                                                               {QStringLiteral("n"), QString::number(kayitliSayi())}}),
      12, w, 600, dolu ? std::function<QColor()>([] { return kTuruncu; }) : nullptr);
  durum->setObjectName(QStringLiteral("cihaz_kullanim"));
  durum->setProperty("turuncu", dolu);
  v->addWidget(durum);
  if (dolu) {
    QLabel *l = _etiket(_t("kurulum_cihaz_limit_silin"), 12, w, 400, [] { return kTuruncu; });
    l->setObjectName(QStringLiteral("cihaz_limit_metni"));
    v->addWidget(l);
  }
  QVBoxLayout *satirlar = nullptr;
  v->addWidget(_liste(w, satirlar), 1);
  for (const HesapCihaz &c : liste_) {
    // A marked row stays in the list, faded, struck through and with an undo button, since nothing
    // has been deleted yet. An online device cannot be chosen but can still be marked.
    const bool isaretli = isaretli_.contains(c.cihazId);
    const bool secilebilir = !c.cevrimici && !isaretli;
    auto *r = new QWidget;
    r->setObjectName(QStringLiteral("cihaz_satiri_") + c.cihazId);
    auto *h = new QHBoxLayout(r);
    h->setContentsMargins(8, 6, 8, 6);
    h->addWidget(_secimDugmesi(r, c.cihazId, secili_, secilebilir, [this, id = c.cihazId] {
      secili_ = id;
      QMetaObject::invokeMethod(this, [this] { kur(); }, Qt::QueuedConnection);
    }));
    auto *metinler = new QVBoxLayout;
    metinler->setSpacing(1);
    auto *baslik = new QHBoxLayout;
    QLabel *ad = _etiket(c.ad, 14, r, 600, _temaRengi(&RenkSemasi::onSurface, !secilebilir));
    ad->setWordWrap(false);
    ad->setText(ad->fontMetrics().elidedText(c.ad, Qt::ElideRight, 220));
    if (isaretli) {
      // Copies the label's font and changes only the strike-out, so the size and weight set by
      // `_etiket` are kept.
      QFont f = ad->font();
      f.setStrikeOut(true);
      ad->setFont(f);
    }
    baslik->addWidget(ad);
    if (c.cevrimici)
      baslik->addWidget(_etiket(_t("kurulum_cihaz_cevrimici"), 11, r, 600, [] { return kYesil; }));
    baslik->addStretch(1);
    metinler->addLayout(baslik);
    QLabel *alt = nullptr;
    // A mark takes precedence over the candidate's note. The candidate's text depends on whether
    // the match came with `donanimEslesme` or not.
    if (isaretli)
      alt = _etiket(_t("kurulum_cihaz_silinecek"), 12, r, 400, _temaRengi(&RenkSemasi::error));
    else if (aday_ == c.cihazId)
      alt = _etiket(_t(c.donanimEslesme ? "kurulum_cihaz_donanim_eslesti" : "kurulum_cihaz_ayni_model"), 12, r);
    else
      alt = _etiket(platformEtiketi(c.platform, true), 12, r);
    alt->setObjectName(QStringLiteral("cihaz_alt_") + c.cihazId);
    metinler->addWidget(alt);
    h->addLayout(metinler, 1);
    auto *isaret = new QToolButton(r);
    isaret->setObjectName(QStringLiteral("cihaz_isaret_") + c.cihazId);
    isaret->setText(isaretli ? QStringLiteral("↶") : QStringLiteral("🗑"));
    isaret->setToolTip(_t(isaretli ? "kurulum_cihaz_silme_geri_al" : "kurulum_cihaz_sil_isaretle"));
    if (!isaretli)
      temaliStil(isaret, [] {
        const Tema &tema = SakinYuzey::gecerli();
        return QStringLiteral("color: %1;").arg(tema.renkler.error.name());
      });
    connect(isaret, &QToolButton::clicked, this, [this, id = c.cihazId] { isaretDegistir(id); });
    h->addWidget(isaret);
    satirlar->addWidget(r);
  }
  satirlar->addStretch(1);
  QPushButton *yeni = _yeniCihazDugmesi(w);
  // Stays enabled at the limit while the candidate is unmarked, because `yeniCihaz` can make room
  // by offering to mark it.
  yeni->setEnabled(kayitliSayi() < limit_ || (aday_ && !isaretli_.contains(*aday_)));
  connect(yeni, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(yeniCihaz(), QStringLiteral("Kurulum")); });
  v->addWidget(yeni, 0, Qt::AlignLeft);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  QPushButton *devam = _devamDugmesi(w);
  devam->setEnabled(secili_.has_value());
  connect(devam, &QPushButton::clicked, this, [this] {
    if (!secili_)
      return;
    // The chosen id and the marks are returned together. The chosen device is not among the marks,
    // as marking clears the choice and a marked row cannot be chosen.
    cevap_ = CihazOnSecim{*secili_, isaretli_};
    done(QDialog::Accepted);
  });
  h->addWidget(devam);
  v->addLayout(h);
}

// ---- Small questions -----------------------------------------------------------------

QCoro::Task<bool> evetHayirSor(QWidget *ust, QString ad, QString baslik, QString metin, QString hayir, QString evet) {
  // The texts are taken by value since the coroutine is suspended while the dialog is open; the
  // parent is tracked because it may be destroyed in that time.
  QPointer<QWidget> ustp(ust);
  if (!ust)
    co_return false;
  auto *d = new ZorunluDialog(ust);
  d->setObjectName(ad);
  d->setWindowTitle(baslik);
  auto *v = new QVBoxLayout(d);
  v->setContentsMargins(20, 18, 20, 14);
  v->addWidget(_etiket(baslik, 16, d, 700));
  v->addWidget(_etiket(metin, 13, d));
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *hayirD = new QPushButton(hayir, d);
  hayirD->setObjectName(QStringLiteral("soru_hayir"));
  hayirD->setFlat(true);
  auto *evetD = new QPushButton(evet, d);
  evetD->setObjectName(QStringLiteral("soru_evet"));
  h->addWidget(hayirD);
  h->addWidget(evetD);
  v->addLayout(h);
  QObject::connect(hayirD, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
  QObject::connect(evetD, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  d->setMinimumWidth(340);
  // The dialog is a child of `ust` and can be deleted with it, so it is deleted here only if it
  // still exists.
  QPointer<ZorunluDialog> dp(d);
  const int cevap = co_await d->sor();
  if (dp)
    dp->deleteLater();
  // A yes counts only while the parent lives, so a caller that gets true can still use the widget
  // it passed in.
  co_return ustp && cevap == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> cihazAdiDialogu(QWidget *ust, QString baslangic) {
  QPointer<QWidget> ustp(ust);
  // An empty optional means that there is no parent to continue with, either from the start or
  // after the wait; it does not stand for an empty name.
  if (!ust)
    co_return std::nullopt;
  auto *d = new ZorunluDialog(ust);
  d->setObjectName(QStringLiteral("cihaz_adi_dialogu"));
  d->setWindowTitle(QStringLiteral("Yeni cihaza isim ver"));
  auto *v = new QVBoxLayout(d);
  v->setContentsMargins(20, 18, 20, 14);
  v->addWidget(_etiket(QStringLiteral("Yeni cihaza isim ver"), 16, d, 700));
  v->addWidget(_etiket(QStringLiteral("Cihaz adı"), 12, d));
  auto *alan = new QLineEdit(baslangic, d);
  alan->setObjectName(QStringLiteral("cihaz_adi_alani"));
  v->addWidget(alan);
  auto *kaydet = new QPushButton(_t("kurulum_kaydet_kelime"), d);
  kaydet->setObjectName(QStringLiteral("cihaz_adi_kaydet"));
  kaydet->setDefault(true);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(kaydet);
  v->addLayout(h);
  QObject::connect(kaydet, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  QObject::connect(alan, &QLineEdit::returnPressed, d, [d] { d->done(QDialog::Accepted); });
  d->setMinimumWidth(340);
  alan->setFocus();
  QPointer<ZorunluDialog> dp(d);
  // The result code is not needed, as both the button and the Return key accept; what matters is
  // the text in the field.
  co_await d->sor();
  QString ad;
  if (dp) {
    // The field belongs to the dialog, so its text is read before the deletion is scheduled and
    // only if the dialog survived; otherwise the name stays empty.
    ad = cihazAdiTemizle(alan->text());
    dp->deleteLater();
  }
  if (!ustp)
    co_return std::nullopt;
  co_return ad;
}

} // namespace kavilo
