/*
 * Builds the dialogs for adding and naming connections, importing a list and editing a folder,
 * with plain functions that prepare what they show. The awaiting functions at the end open a
 * dialog over the caller's window, wait, and give an empty optional when it was cancelled.
 * BaglantiDialogu gives the dialogs their title, their buttons and a debug trace. The name dialogs
 * look up a trimmed, lowercased name in the set they are given, the form in which alinanAdlar and
 * alinanListeAdlari collect names, so both sides have to change together.
 */
#include "ekranlar/baglantilar/baglanti_dialoglari.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/tema_renkleri.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

Q_LOGGING_CATEGORY(dialogKayitlari, "kavilo.baglantilar", QtInfoMsg)

QString dt(const char *anahtar) { return AppL10n::t(QString::fromLatin1(anahtar)); }

// One line of outside text: line breaks and other control characters become blanks.
QString _tekSatir(QString s) {
  for (QChar &c : s)
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = u' ';
  return s;
}

// The format is fixed to plain text because QLabel otherwise guesses, and a name that looks like
// HTML would be rendered as markup.
QLabel *_duzMetin(QWidget *ust, const QString &ad, const QString &metin, bool sarili = true) {
  auto *l = new QLabel(ust);
  l->setObjectName(ad);
  l->setTextFormat(Qt::PlainText);
  l->setText(metin);
  l->setWordWrap(sarili);
  return l;
}

// One colour choice: a circle 34 across; the chosen one has a 3-wide ring and a check.
class RenkDairesi final : public QWidget {
public:
  // The circle does not make the choice itself: a click only calls `secildi`, and
  // KlasorDialogu::renkSec then sets the ring on the matching circle and takes it from the others.
  // An empty `renk` stands for no colour of its own and is painted in the theme's primary colour.
  RenkDairesi(QWidget *ust, std::optional<quint32> renk, std::function<void()> secildi)
      : QWidget(ust), renk_(renk), secildi_(std::move(secildi)) {
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
  }
  std::optional<quint32> renk() const { return renk_; }
  void seciliAyarla(bool s) {
    secili_ = s;
    update();
  }
  bool secili() const { return secili_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &tm = widgets::tema();
    p.setPen(Qt::NoPen);
    p.setBrush(renk_ ? QColor::fromRgba(*renk_) : tm.renkler.primary);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (secili_) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(tm.renkler.onSurface, 3));
      p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
      simgeCiz(p, Simge::onay, QRectF(rect()).adjusted(8, 8, -8, -8), Qt::white);
    }
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && secildi_)
      secildi_();
  }

private:
  std::optional<quint32> renk_;
  std::function<void()> secildi_;
  bool secili_ = false;
};

} // namespace

// ---- Pure rules ----

ListeOzeti listeOzeti(const std::vector<ListeGirdisi> &girdiler) {
  ListeOzeti o;
  QSet<QString> gorulen;
  for (const ListeGirdisi &g : girdiler) {
    const QString host = QUrl(g.adres).host();
    // The set finds repeats and the list keeps the order of first appearance. An address without a
    // host adds no name but is still tested for the two flags.
    if (!host.isEmpty() && !gorulen.contains(host)) {
      gorulen.insert(host);
      o.alanlar << host;
    }
    o.ozelAg = o.ozelAg || BaglantiServisi::ozelAgMi(g.adres);
    o.kimlikli = o.kimlikli || BaglantiServisi::kimlikBilgisiVarMi(g.adres);
  }
  return o;
}

QString alanlarMetni(const QStringList &alanlar) {
  // Five hosts a, b, c, d and e give "a, b, c +2": three names at most, then the number left over.
  // Up to three hosts appear without a suffix.
  QString s = alanlar.mid(0, 3).join(u", "_s);
  if (alanlar.size() >= 4)
    s += u" +"_s + QString::number(alanlar.size() - 3);
  return s;
}

std::vector<Baglanti> geciciBaglantilar(const std::vector<ListeGirdisi> &girdiler) {
  std::vector<Baglanti> r;
  r.reserve(girdiler.size());
  const QDateTime simdi = saat().simdi();
  for (std::size_t i = 0; i < girdiler.size(); ++i) {
    const ListeGirdisi &g = girdiler[i];
    Baglanti b;
    // Negative ids, -1 for the first entry and -2 for the second, keep these unsaved rows apart
    // from any with positive ids. The added 1 avoids 0 for the first.
    b.id = -qint64(i + 1);
    b.uuid = u"gecici_"_s + BaglantiServisi::adresKarmasi(g.adres);
    b.adres = g.adres;
    b.baslik = g.baslik;
    b.logo = g.logo;
    b.tur = BaglantiServisi::turBul(g.adres);
    // An address classed as "sayfa" is turned into "canli" here, so no entry of a list leaves with
    // the page type.
    if (b.tur == u"sayfa")
      b.tur = u"canli"_s;
    b.olusturma = simdi;
    r.push_back(std::move(b));
  }
  return r;
}

// Entries that belong to a list are left out, so their names stay free. An entry whose title is
// blank counts under its gorunenAdres text instead.
QSet<QString> alinanAdlar(const std::vector<Baglanti> &baglantilar) {
  QSet<QString> r;
  for (const Baglanti &b : baglantilar) {
    if (b.listeId)
      continue;
    const QString ad = b.baslik.trimmed();
    r.insert((ad.isEmpty() ? BaglantiServisi::gorunenAdres(b.adres) : ad).toLower());
  }
  return r;
}

// Unlike in alinanAdlar, a blank title goes in as an empty string. One unnamed entry therefore
// makes the empty name taken for a dialog that is given this set.
QSet<QString> alinanListeAdlari(const std::vector<Baglanti> &baglantilar) {
  QSet<QString> r;
  for (const Baglanti &b : baglantilar)
    if (!b.listeId)
      r.insert(b.baslik.trimmed().toLower());
  return r;
}

// The path "/tv/spor.hd.m3u" gives "spor": the last part, cut at its first dot. A query is not
// part of the path, and a path ending in "/" gives an empty name.
QString listeAdresAdi(const QString &adres) {
  const QString yol = QUrl(adres).path();
  const QString son = yol.section(u'/', -1);
  return son.section(u'.', 0, 0);
}

bool listeAdresiMi(const QString &adres) {
  // Only the path counts, in lower case: "/LISTE.M3U" followed by a query matches, while an ending
  // that stands in the query does not.
  const QString yol = QUrl(adres).path().toLower();
  for (const auto *son : {".m3u", ".m3u8", ".pls", ".xspf"})
    if (yol.endsWith(QLatin1String(son)))
      return true;
  return false;
}

// ---- Dialogs ----

QLabel *BaglantiDialogu::baslikEtiketi(const QString &metin) {
  auto *b = _duzMetin(this, u"baslik"_s, metin);
  QFont f = b->font();
  f.setBold(true);
  f.setPixelSize(18);
  b->setFont(f);
  setWindowTitle(metin);
  return b;
}

void BaglantiDialogu::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (!dialogKayitlari().isDebugEnabled())
    return;
  // The zero timer lets the pending events run first, so the positions are read after the dialog
  // has been laid out.
  QTimer::singleShot(0, this, [this] { yerleriYaz(); });
  // Positions are written at each show, but the fields are connected only at the first. Connecting
  // again would write every change several times.
  if (std::exchange(izleniyor_, true))
    return;
  for (QLineEdit *a : findChildren<QLineEdit *>())
    connect(a, &QLineEdit::textChanged, this, [this] { QTimer::singleShot(0, this, [this] { yerleriYaz(); }); });
}

void BaglantiDialogu::yerleriYaz() {
  // Where the named parts stand in the dialog's window, what its texts and fields say and
  // which buttons are disabled, for walks that drive the program from outside.
  if (!isVisible())
    return;
  QStringList yerler, metinler, kapali;
  for (QWidget *w : findChildren<QWidget *>()) {
    if (w->objectName().isEmpty() || !w->isVisible())
      continue;
    const QPoint m = w->mapTo(this, w->rect().center());
    yerler << u"%1=%2,%3"_s.arg(w->objectName()).arg(m.x()).arg(m.y());
    // simplified() turns line breaks and tabs into single blanks, which keeps the trace on one
    // line and leaves the tab free as the separator between texts.
    if (auto *l = qobject_cast<QLabel *>(w))
      metinler << w->objectName() + u'=' + l->text().simplified();
    else if (auto *a = qobject_cast<QLineEdit *>(w))
      metinler << w->objectName() + u'=' + a->text().simplified();
    else if (qobject_cast<QPushButton *>(w) && !w->isEnabled())
      kapali << w->objectName();
  }
  qCDebug(dialogKayitlari).noquote() << u"BaglantiDialog: %1 yerler "_s.arg(objectName()) + yerler.join(u' ');
  const QString durum = u"BaglantiDialog: %1 kapali=%2 metinler "_s.arg(objectName(), kapali.join(u','));
  qCDebug(dialogKayitlari).noquote() << durum + metinler.join(u'\t');
}

// Auto-default is off for each button, so Enter goes to the highlighted one. A QDialog has one
// default button, so at most one button per dialog should be `vurgulu`.
QPushButton *BaglantiDialogu::dugme(const QString &ad, const QString &metin, bool vurgulu) {
  auto *d = new QPushButton(metin, this);
  d->setObjectName(ad);
  d->setAutoDefault(false);
  if (vurgulu) {
    d->setDefault(true);
    temaliStil(d, [] {
      const RenkSemasi &r = widgets::tema().renkler;
      return u"QPushButton{background:%1;color:%2;border:none;border-radius:6px;padding:6px 16px;}"
             "QPushButton:disabled{background:%3;color:%4;}"_s.arg(r.primary.name(), r.onPrimary.name(),
                                                                   widgets::yuzeyUstuIkincil(widgets::tema()).name(),
                                                                   r.surface.name());
    });
  }
  return d;
}

AdresDialogu::AdresDialogu(QWidget *ust, const QString &onDolgu) : BaglantiDialogu(ust) {
  setObjectName(u"baglanti_adres_dialogu"_s);
  setMinimumWidth(420);
  auto *v = new QVBoxLayout(this);
  v->addWidget(baslikEtiketi(dt("baglanti_ekle")));
  alan_ = new QLineEdit(this);
  alan_->setObjectName(u"baglanti_adres_alani"_s);
  alan_->setPlaceholderText(u"https://…  rtsp://…"_s);
  // The limit is set before the text, so a longer prefill is cut too. The field takes twice
  // kAdresSiniri, so an address over that limit can still come out of it.
  alan_->setMaxLength(int(BaglantiServisi::kAdresSiniri) * 2);
  alan_->setText(onDolgu);
  v->addWidget(alan_);
  auto *yardim = _duzMetin(this, u"baglanti_adres_yardim"_s, dt("baglanti_adres_yardim"));
  yardim->setMaximumHeight(yardim->fontMetrics().lineSpacing() * 3 + 4);
  v->addWidget(yardim);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = dugme(u"iptal"_s, dt("iptal"));
  auto *ekle = dugme(u"ekle"_s, dt("ekle"), true);
  h->addWidget(iptal);
  h->addWidget(ekle);
  v->addLayout(h);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  connect(ekle, &QPushButton::clicked, this, &QDialog::accept);
  connect(alan_, &QLineEdit::returnPressed, this, &QDialog::accept);
  alan_->setFocus();
}

YinelenenDialogu::YinelenenDialogu(QWidget *ust, const QString &ad) : BaglantiDialogu(ust) {
  setObjectName(u"baglanti_yinelenen_dialogu"_s);
  setMinimumWidth(380);
  auto *v = new QVBoxLayout(this);
  v->addWidget(baslikEtiketi(dt("baglanti_yinelenen_baslik")));
  v->addWidget(_duzMetin(this, u"baglanti_yinelenen_metin"_s,
                         AppL10n::t(u"baglanti_yinelenen_metin"_s, {{u"ad"_s, _tekSatir(ad)}})));
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = dugme(u"iptal"_s, dt("iptal"));
  auto *ayri = dugme(u"baglanti_ayri_ekle"_s, dt("baglanti_ayri_ekle"));
  auto *guncelle = dugme(u"baglanti_guncelle"_s, dt("baglanti_guncelle"), true);
  h->addWidget(iptal);
  h->addWidget(ayri);
  h->addWidget(guncelle);
  v->addLayout(h);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  // done(1) and done(2) carry the choice to yinelenenSor; cancel gives 0, which becomes an empty
  // answer there. 1 is also the value of QDialog::Accepted.
  connect(ayri, &QPushButton::clicked, this, [this] { done(2); });
  connect(guncelle, &QPushButton::clicked, this, [this] { done(1); });
}

AdDialogu::AdDialogu(QWidget *ust, const QString &baslik, const QString &baslangic, QSet<QString> alinan)
    : BaglantiDialogu(ust), alinan_(std::move(alinan)) {
  setObjectName(u"baglanti_ad_dialogu"_s);
  setMinimumWidth(380);
  auto *v = new QVBoxLayout(this);
  v->addWidget(baslikEtiketi(baslik));
  alan_ = new QLineEdit(_tekSatir(baslangic), this);
  alan_->setObjectName(u"baglanti_ad_alani"_s);
  v->addWidget(alan_);
  hata_ = _duzMetin(this, u"baglanti_ad_hatasi"_s, dt("baglanti_ad_ayni"));
  temaliStil(hata_, [] { return u"color:%1;"_s.arg(widgets::tema().renkler.error.name()); });
  v->addWidget(hata_);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = dugme(u"iptal"_s, dt("iptal"));
  ekle_ = dugme(u"ekle"_s, dt("ekle"), true);
  h->addWidget(iptal);
  h->addWidget(ekle_);
  v->addLayout(h);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  connect(ekle_, &QPushButton::clicked, this, &QDialog::accept);
  // returnPressed comes whatever the state of the button, so the test here keeps an empty or taken
  // name from being accepted by Enter.
  connect(alan_, &QLineEdit::returnPressed, this, [this] {
    if (ekle_->isEnabled())
      accept();
  });
  connect(alan_, &QLineEdit::textChanged, this, [this] { denetle(); });
  // The starting text was set before textChanged was connected, so the first check is made by
  // hand; a suggested name that is taken shows the error at once. It needs hata_ and ekle_, which
  // exist by now.
  denetle();
  alan_->setFocus();
}

QString AdDialogu::ad() const { return alan_->text().trimmed(); }

// With "haber" in the set, the input " Haber " is trimmed and lowercased, found, and blocks adding
// with the error shown. The set therefore has to hold lowercase names. An empty name blocks adding
// too, but is not reported as taken unless the set contains it.
void AdDialogu::denetle() {
  const QString ad = this->ad();
  const bool alinmis = alinan_.contains(ad.toLower());
  hata_->setVisible(alinmis);
  ekle_->setEnabled(!ad.isEmpty() && !alinmis);
}

ListeIceAktarDialogu::ListeIceAktarDialogu(QWidget *ust, int adet, const ListeOzeti &ozet, const QString &ad,
                                           QSet<QString> alinan)
    : BaglantiDialogu(ust), alinan_(std::move(alinan)) {
  setObjectName(u"baglanti_liste_dialogu"_s);
  setMinimumWidth(420);
  auto *v = new QVBoxLayout(this);
  v->addWidget(baslikEtiketi(dt("baglanti_liste_ice_baslik")));
  v->addWidget(
      _duzMetin(this, u"baglanti_liste_ozet"_s,
                AppL10n::t(u"baglanti_liste_ice_ozet"_s,
                           {{u"n"_s, QString::number(adet)}, {u"alanlar"_s, _tekSatir(alanlarMetni(ozet.alanlar))}})));
  v->addWidget(_duzMetin(this, u"baglanti_liste_ad_etiketi"_s, dt("baglanti_liste_ad")));
  alan_ = new QLineEdit(_tekSatir(ad), this);
  alan_->setObjectName(u"baglanti_liste_ad_alani"_s);
  v->addWidget(alan_);
  hata_ = _duzMetin(this, u"baglanti_liste_ad_hatasi"_s, dt("baglanti_ad_ayni"));
  temaliStil(hata_, [] { return u"color:%1;"_s.arg(widgets::tema().renkler.error.name()); });
  v->addWidget(hata_);
  if (ozet.ozelAg) {
    auto *l = _duzMetin(this, u"baglanti_liste_ozel_ag"_s, dt("baglanti_liste_ozel_ag"));
    temaliStil(l, [] { return u"color:%1;"_s.arg(widgets::tema().renkler.error.name()); });
    v->addWidget(l);
  }
  if (ozet.kimlikli)
    v->addWidget(_duzMetin(this, u"baglanti_liste_kimlikli"_s, dt("baglanti_liste_kimlikli")));
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = dugme(u"iptal"_s, dt("iptal"));
  auto *oynat = dugme(u"baglanti_liste_kaydetmeden_oynat"_s, dt("baglanti_liste_kaydetmeden_oynat"));
  ekle_ = dugme(u"ekle"_s, dt("ekle"), true);
  h->addWidget(iptal);
  h->addWidget(oynat);
  h->addWidget(ekle_);
  v->addLayout(h);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  // Code 2 is given without regard to the name, so playing without saving works even while the
  // name is taken. Code 1 comes from ekle_, which denetle() disables in that case.
  connect(oynat, &QPushButton::clicked, this, [this] { done(2); });
  connect(ekle_, &QPushButton::clicked, this, [this] { done(1); });
  connect(alan_, &QLineEdit::textChanged, this, [this] { denetle(); });
  denetle();
  alan_->setFocus();
}

QString ListeIceAktarDialogu::ad() const { return alan_->text().trimmed(); }

void ListeIceAktarDialogu::denetle() {
  // An empty name is allowed unless it is taken.
  const bool alinmis = alinan_.contains(ad().toLower());
  hata_->setVisible(alinmis);
  ekle_->setEnabled(!alinmis);
}

KlasorDialogu::KlasorDialogu(QWidget *ust, const KlasorSonuc &b) : BaglantiDialogu(ust) {
  setObjectName(u"klasor_dialogu"_s);
  setMinimumWidth(420);
  auto *v = new QVBoxLayout(this);
  v->addWidget(baslikEtiketi(dt("klasor_ayar_baslik")));
  v->addWidget(_duzMetin(this, u"klasor_ad_etiketi"_s, dt("baglanti_klasor_adi")));
  alan_ = new QLineEdit(_tekSatir(b.ad), this);
  alan_->setObjectName(u"klasor_ad_alani"_s);
  v->addWidget(alan_);
  v->addWidget(_duzMetin(this, u"klasor_renk_etiketi"_s, dt("klasor_renk")));
  // Eleven circles, 10 apart, in two rows so they wrap within the dialog.
  auto *renkler = new QVBoxLayout;
  renkler->setSpacing(10);
  QHBoxLayout *satir = nullptr;
  // Index 0 is the choice without a colour and the palette colours follow from index 1. The object
  // names "klasor_renk_0" and on depend on this order.
  std::vector<std::optional<quint32>> secimler{std::nullopt};
  for (quint32 r : kKlasorRenkleri)
    secimler.emplace_back(r);
  for (std::size_t i = 0; i < secimler.size(); ++i) {
    // Six to a row: with eleven choices, 0 to 5 stand in the first row and 6 to 10 in the second.
    if (i % 6 == 0) {
      satir = new QHBoxLayout;
      satir->setSpacing(10);
      renkler->addLayout(satir);
    }
    const auto r = secimler[i];
    auto *d = new RenkDairesi(this, r, [this, r] { renkSec(r); });
    d->setObjectName(u"klasor_renk_%1"_s.arg(i));
    daireler_.push_back(d);
    satir->addWidget(d);
  }
  satir->addStretch(1);
  v->addLayout(renkler);
  albumda_ = new QCheckBox(dt("klasor_albumda_goster"), this);
  albumda_->setObjectName(u"klasor_albumda"_s);
  albumda_->setChecked(b.albumda);
  v->addWidget(albumda_);
  yedek_ = new QCheckBox(dt("klasor_yedekle"), this);
  yedek_->setObjectName(u"klasor_yedekle"_s);
  yedek_->setChecked(b.yedek);
  v->addWidget(yedek_);
  auto *alt = _duzMetin(this, u"klasor_yedekle_alt"_s, dt("klasor_yedekle_alt"));
  temaliStil(alt, [] { return u"color:%1;"_s.arg(widgets::yuzeyUstuIkincil(widgets::tema()).name()); });
  v->addWidget(alt);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = dugme(u"iptal"_s, dt("iptal"));
  auto *tamam = dugme(u"tamam"_s, dt("tamam"), true);
  h->addWidget(iptal);
  h->addWidget(tamam);
  v->addLayout(h);
  connect(iptal, &QPushButton::clicked, this, &QDialog::reject);
  connect(tamam, &QPushButton::clicked, this, &QDialog::accept);
  connect(alan_, &QLineEdit::returnPressed, this, &QDialog::accept);
  renkSec(b.renk);
  alan_->setFocus();
}

// Two empty optionals are equal, so a folder without a colour marks circle 0. A colour outside the
// palette marks none, yet renk_ keeps it and sonuc() returns it unchanged.
void KlasorDialogu::renkSec(std::optional<quint32> renk) {
  renk_ = renk;
  for (QWidget *w : daireler_) {
    // The cast holds because daireler_ is filled with RenkDairesi objects alone.
    auto *d = static_cast<RenkDairesi *>(w);
    d->seciliAyarla(d->renk() == renk);
  }
}

// The name is trimmed but not checked, so it can be empty and the caller has to deal with that.
KlasorSonuc KlasorDialogu::sonuc() const {
  KlasorSonuc s;
  s.ad = alan_->text().trimmed();
  s.renk = renk_;
  s.albumda = albumda_->isChecked();
  s.yedek = yedek_->isChecked();
  return s;
}

// ---- Awaits ----

QCoro::Task<std::optional<Yinelenen>> yinelenenSor(QWidget *baglam, QString ad) {
  if (!baglam)
    co_return std::nullopt;
  // The dialog is a child of the caller's window and dies with it, which the QPointer shows after
  // the wait. `baglam` is not touched again after this line, as it may be gone as well.
  QPointer<YinelenenDialogu> d = new YinelenenDialogu(baglam->window(), ad);
  const int r = co_await dialogBekle(d);
  if (d)
    d->deleteLater();
  if (r == 1)
    co_return Yinelenen::guncelle;
  if (r == 2)
    co_return Yinelenen::ayri;
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> baglantiAdiSor(QWidget *baglam, QString baslik, QString baslangic,
                                                   QSet<QString> alinan) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<AdDialogu> d = new AdDialogu(baglam->window(), baslik, baslangic, std::move(alinan));
  const int r = co_await dialogBekle(d);
  std::optional<QString> ad;
  // Accepted alone does not count: the button must still be enabled, so a name that denetle()
  // rejected is not returned even if the dialog was accepted some other way.
  if (d && r == QDialog::Accepted && d->ekle()->isEnabled())
    ad = d->ad();
  if (d)
    d->deleteLater();
  co_return ad;
}

QCoro::Task<std::optional<KlasorSonuc>> klasorDialogu(QWidget *baglam, KlasorSonuc baslangic) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<KlasorDialogu> d = new KlasorDialogu(baglam->window(), baslangic);
  const int r = co_await dialogBekle(d);
  std::optional<KlasorSonuc> s;
  // The values live in the dialog's widgets, so a dialog destroyed during the wait gives an empty
  // result, like a cancel.
  if (d && r == QDialog::Accepted)
    s = d->sonuc();
  if (d)
    d->deleteLater();
  co_return s;
}

} // namespace kavilo
