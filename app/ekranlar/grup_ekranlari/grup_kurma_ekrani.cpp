/*
 * Builds the form for founding a group and keeps what is drawn in step with a few members. The
 * input handlers change tur_, simge_, secilenler_ or sonAd_ and call yenile, which sets the
 * buttons, counters, boxes and preview from that state. The device rows are made apart, in
 * adlariYenile, as they depend only on cihazlar_ and tur_. The constructor draws the form without
 * devices and starts yukle, which brings the rows and may preselect one. kur hands the state to
 * GrupServisi and, on success, closes the screen and opens the conversation.
 */
#include "ekranlar/grup_ekranlari/grup_kurma_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/grup_ekranlari/grup_kurallari.h"
#include "ekranlar/iletisim_acici.h"
#include "l10n/app_l10n.h"
#include "servisler/grup/grup_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/emoji_golgesiz_metin.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QString _kt(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

QLabel *_kalinEtiket(const QString &metin, QWidget *ust) {
  auto *l = new QLabel(metin, ust);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

} // namespace

GrupKurmaEkrani::GrupKurmaEkrani(Veritabani &db, QString onSecili, QWidget *ust)
    : QWidget(ust), db_(db), onSecili_(std::move(onSecili)), simge_(grupSimgeleri().first()) {
  setObjectName(QStringLiteral("grupKurmaEkrani"));
  auto *dis = new QVBoxLayout(this);
  dis->setContentsMargins(0, 0, 0, 0);
  dis->setSpacing(0);
  dis->addWidget(ekranCubuguYap(_kt("grup_kur"), CubukDugmesi::geri, [this] { ekraniKapat(this); }, this));
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  auto *govde = new QWidget(kaydirma);
  auto *v = new QVBoxLayout(govde);
  v->setContentsMargins(16, 12, 16, 16);
  v->setSpacing(10);

  v->addWidget(_kalinEtiket(_kt("grup_kur_tur"), govde));
  auto *turSatiri = new QHBoxLayout;
  turlar_ = new QButtonGroup(this);
  // The first of each pair is the value kept in tur_ and handed to grupKur, the second the key of
  // its label. The value also goes into the object name, such as "tur_aile", by which yenile finds
  // the button to check.
  for (const auto &[deger, anahtar] : {std::pair("aile", "katman_ailem"), std::pair("arkadas", "katman_arkadas")}) {
    auto *d = new QPushButton(_kt(anahtar), govde);
    d->setObjectName(QStringLiteral("tur_") + QString::fromLatin1(deger));
    d->setCheckable(true);
    d->setChecked(tur_ == QLatin1String(deger));
    // The chosen kind filled, the other outlined.
    d->setStyleSheet(QStringLiteral("QPushButton:!checked{background:transparent;color:palette(window-text);"
                                    "border:1px solid palette(mid);border-radius:14px;padding:6px;}"));
    turlar_->addButton(d);
    const QString t = QString::fromLatin1(deger);
    connect(d, &QPushButton::clicked, this, [this, t] { turSec(t); });
    turSatiri->addWidget(d, 1);
  }
  v->addLayout(turSatiri);

  ad_ = new QLineEdit(govde);
  ad_->setObjectName(QStringLiteral("grup_ad"));
  ad_->setPlaceholderText(_kt("grup_kur_ad"));
  ad_->setAccessibleName(_kt("grup_kur_ad"));
  sayac_ = new QLabel(govde);
  sayac_->setObjectName(QStringLiteral("grup_ad_sayac"));
  auto *adSatiri = new QHBoxLayout;
  adSatiri->addWidget(ad_, 1);
  adSatiri->addWidget(sayac_);
  v->addLayout(adSatiri);
  // At most 40 UTF-16 units: an edit that would pass it is refused whole.
  connect(ad_, &QLineEdit::textEdited, this, [this](const QString &yeni) {
    if (!grupAdiSigar(yeni)) {
      // An emoji of two units typed at position 10 of a 39-unit name gives 41 units with the
      // cursor at 12; 12 - (41 - 39) puts it back at 10. setText does not emit textEdited, so
      // restoring the old name does not come in here again.
      const int imlec = std::max(0, ad_->cursorPosition() - int(yeni.size() - sonAd_.size()));
      ad_->setText(sonAd_);
      ad_->setCursorPosition(std::min<int>(imlec, int(sonAd_.size())));
      return;
    }
    sonAd_ = yeni;
    yenile();
  });

  v->addWidget(_kalinEtiket(_kt("grup_kur_simge"), govde));
  auto *simgeKaydirma = new QScrollArea(govde);
  simgeKaydirma->setObjectName(QStringLiteral("grup_simgeler"));
  simgeKaydirma->setFrameShape(QFrame::NoFrame);
  simgeKaydirma->setWidgetResizable(true);
  simgeKaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  simgeKaydirma->setFixedHeight(64);
  simgeler_ = new QWidget(simgeKaydirma);
  auto *sh = new QHBoxLayout(simgeler_);
  sh->setContentsMargins(0, 0, 0, 0);
  sh->setSpacing(4);
  const QStringList &hepsi = grupSimgeleri();
  for (int i = 0; i < hepsi.size(); ++i) {
    auto *t = new QToolButton(simgeler_);
    t->setObjectName(QStringLiteral("simge_%1").arg(i));
    t->setText(hepsi[i]);
    t->setCheckable(true);
    t->setFixedSize(44, 44);
    t->setStyleSheet(QStringLiteral("QToolButton{border:1px solid palette(mid);border-radius:10px;}"
                                    "QToolButton:checked{background:palette(highlight);border-color:palette(highlight);}"));
    QFont f = t->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    t->setFont(f);
    // The handler passes the icon itself, not its index, so two buttons with the same icon make
    // the same choice and yenile checks both.
    const QString s = hepsi[i];
    connect(t, &QToolButton::clicked, this, [this, s] { simgeSec(s); });
    sh->addWidget(t);
  }
  simgeKaydirma->setWidget(simgeler_);
  v->addWidget(simgeKaydirma);

  auto *uyeBasi = new QHBoxLayout;
  uyeBasi->addWidget(_kalinEtiket(_kt("grup_kur_uyeler"), govde), 1);
  sinir_ = new QLabel(govde);
  sinir_->setObjectName(QStringLiteral("grup_kur_sinir"));
  sinir_->setForegroundRole(QPalette::PlaceholderText);
  uyeBasi->addWidget(sinir_);
  v->addLayout(uyeBasi);
  liste_ = new QWidget(govde);
  listeDuzeni_ = new QVBoxLayout(liste_);
  listeDuzeni_->setContentsMargins(0, 0, 0, 0);
  v->addWidget(liste_);

  kurDugmesi_ = new QPushButton(QStringLiteral("👥  ") + _kt("grup_kur_buton"), govde);
  kurDugmesi_->setObjectName(QStringLiteral("grup_kur_buton"));
  connect(kurDugmesi_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(kur(), QStringLiteral("GrupKurma")); });
  v->addWidget(kurDugmesi_);
  onizleme_ = new QWidget(govde);
  onizlemeYeri_ = new QVBoxLayout(onizleme_);
  onizlemeYeri_->setContentsMargins(0, 0, 0, 0);
  v->addWidget(onizleme_);
  v->addStretch(1);
  kaydirma->setWidget(govde);
  dis->addWidget(kaydirma, 1);
  // Only here do all the widgets exist that yenile reaches through its member pointers.
  yenile();
  arkaPlandaBaslat(yukle(), QStringLiteral("GrupKurma"));
}

QCoro::Task<void> GrupKurmaEkrani::yukle() {
  // The screen may be destroyed while the read is under way; after the co_await no member may be
  // touched before this is tested.
  QPointer<GrupKurmaEkrani> ben(this);
  auto oku = db_.cihazlar().tumCihazlar();
  std::vector<Cihaz> l = co_await oku;
  if (!ben)
    co_return;
  cihazlar_ = std::move(l);
  yuklendi_ = true;
  // Done before the rows are made, as adlariYenile lists only candidates of tur_: a preselected
  // device of the other layer would have no box to check. With no match the kind and the selection
  // stay as they are.
  if (const auto t = onSeciliTur(cihazlar_, onSecili_)) {
    tur_ = *t;
    secilenler_ = {onSecili_};
  }
  adlariYenile();
  yenile();
}

void GrupKurmaEkrani::turSec(const QString &tur) {
  // The candidates of a kind come from its own layer, so a choice made under the other kind must
  // not stay behind unseen and go to grupKur. A click on the kind already chosen keeps the choice.
  if (tur != tur_)
    secilenler_.clear();
  tur_ = tur;
  adlariYenile();
  yenile();
}

void GrupKurmaEkrani::simgeSec(const QString &simge) {
  simge_ = simge;
  yenile();
}

void GrupKurmaEkrani::secimDegistir(const QString &cihazId, bool secili) {
  // This device takes one of the eight places: with six chosen, 6 + 1 < 8 lets a seventh in; with
  // seven, 7 + 1 < 8 is false and the list stays. yenile then unchecks the box that the refused
  // click had checked.
  if (!secili) {
    secilenler_.removeAll(cihazId);
  } else if (!secilenler_.contains(cihazId) && secilenler_.size() + 1 < kGrupUyeSiniri) {
    secilenler_ << cihazId;
  }
  yenile();
}

void GrupKurmaEkrani::adlariYenile() {
  // The candidate rows: made again when the kind or the rows change.
  while (QLayoutItem *i = listeDuzeni_->takeAt(0)) {
    // Deleted at once, not with deleteLater: yenile looks for boxes with findChildren under liste_
    // and would still meet the old ones.
    delete i->widget();
    delete i;
  }
  const std::vector<Cihaz> adaylar = kurmaAdaylari(cihazlar_, tur_);
  if (adaylar.empty()) {
    auto *bos = new QLabel(_kt("grup_kur_uye_yok_liste"), liste_);
    bos->setObjectName(QStringLiteral("grup_kur_uye_yok"));
    bos->setForegroundRole(QPalette::PlaceholderText);
    listeDuzeni_->addWidget(bos);
  }
  for (const Cihaz &c : adaylar) {
    auto *satir = new QWidget(liste_);
    auto *h = new QHBoxLayout(satir);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(new AvatarGorseli(c.profilFotoYolu, c.kullaniciAdi.isEmpty() ? c.ad : c.kullaniciAdi, 38, satir));
    auto *yazi = new QVBoxLayout;
    auto *baslik = new QLabel(grupDuzMetin(grupKisiBasligi(c.kullaniciAdi, c.ad)), satir);
    baslik->setTextFormat(Qt::PlainText);
    auto *alt = new QLabel(grupDuzMetin(c.ad), satir);
    alt->setTextFormat(Qt::PlainText);
    alt->setForegroundRole(QPalette::PlaceholderText);
    yazi->addWidget(baslik);
    yazi->addWidget(alt);
    h->addLayout(yazi, 1);
    auto *kutu = new QCheckBox(satir);
    // The device id travels in the object name; yenile gets it back by cutting the four characters
    // of "uye_".
    kutu->setObjectName(QStringLiteral("uye_") + c.cihazId);
    kutu->setAccessibleName(baslik->text());
    const QString id = c.cihazId;
    // setChecked does not emit clicked, so yenile can set the boxes without calling secimDegistir
    // again.
    connect(kutu, &QCheckBox::clicked, this, [this, id](bool b) { secimDegistir(id, b); });
    h->addWidget(kutu);
    listeDuzeni_->addWidget(satir);
  }
}

void GrupKurmaEkrani::yenile() {
  for (QAbstractButton *d : turlar_->buttons())
    d->setChecked(d->objectName() == QStringLiteral("tur_") + tur_);
  // size() counts UTF-16 units, as the limit does, so a name of one two-unit emoji shows as 2/40.
  sayac_->setText(QStringLiteral("%1/%2").arg(ad_->text().size()).arg(kGrupAdSiniri));
  const QStringList &hepsi = grupSimgeleri();
  for (int i = 0; i < hepsi.size(); ++i)
    if (auto *t = simgeler_->findChild<QToolButton *>(QStringLiteral("simge_%1").arg(i)))
      t->setChecked(hepsi[i] == simge_);
  sinir_->setText(AppL10n::t(QStringLiteral("grup_kur_sinir"),
                             {{QStringLiteral("n"), QString::number(secilenler_.size() + 1)},
                              {QStringLiteral("max"), QString::number(kGrupUyeSiniri)}}));
  for (QCheckBox *k : liste_->findChildren<QCheckBox *>())
    k->setChecked(secilenler_.contains(k->objectName().mid(4)));
  // A name of spaces alone does not count, and at least one other device has to be chosen; mesgul_
  // holds the button back while a founding runs.
  kurDugmesi_->setEnabled(!ad_->text().trimmed().isEmpty() && !secilenler_.isEmpty() && !mesgul_);
  while (QLayoutItem *i = onizlemeYeri_->takeAt(0)) {
    delete i->widget();
    delete i;
  }
  auto *o = new EmojiGolgesizMetin(simge_ + u' ' + (ad_->text().isEmpty() ? _kt("grup_kur_ad") : ad_->text()),
                                   std::nullopt, 1, Qt::ElideRight, std::nullopt, onizleme_);
  o->setObjectName(QStringLiteral("grup_kur_onizleme"));
  onizlemeYeri_->addWidget(o);
}

QCoro::Task<void> GrupKurmaEkrani::kur() {
  GrupServisi *servis = GrupServisi::ornek();
  if (!servis) {
    birKezYaz(QStringLiteral("GrupKurma: grup servisi yok → grup kurulmadı."));
    KisaBildirim::goster(window(), AppL10n::t(QStringLiteral("grup_hata_kayit")));
    co_return;
  }
  QPointer<GrupKurmaEkrani> ben(this);
  // Set and drawn before the first suspension: with the button disabled, a second click cannot
  // start another grupKur while this one is awaited.
  mesgul_ = true;
  yenile();
  auto is = servis->grupKur(ad_->text(), simge_, tur_, secilenler_);
  const GrupSonucu s = co_await is;
  if (!ben)
    co_return;
  mesgul_ = false;
  yenile();
  // An error code picks its notice; a result with neither a code nor a group id falls to "kayit".
  // mesgul_ is already clear and the input untouched, so the user can try again.
  if (s.hata || !s.kumeId) {
    KisaBildirim::goster(window(), AppL10n::t(QStringLiteral("grup_hata_") + s.hata.value_or(QStringLiteral("kayit"))));
    co_return;
  }
  // In this screen's place: the new group's conversation.
  QWidget *pencere = window();
  // The window, the database and the id are held in locals because ekraniKapat may end this
  // screen; the call after it uses no member.
  Veritabani &db = db_;
  const QString kume = *s.kumeId;
  ekraniKapat(this);
  iletisimAc(pencere, db, {}, kume);
}

} // namespace kavilo
