/*
 * Shows a group's members and carries out the actions offered on them. Two subscriptions keep
 * grup_ and uyeler_ current and call kirlet, which gathers changes into one timer run; yenile then
 * reads the device rows, and ciz rebuilds the title, its menu and the rows from scratch. A menu
 * entry or row button passes only a short word, and perhaps a device id, to eylem, which starts
 * calistir; that asks where needed and calls GrupServisi. The actions redraw nothing themselves: a
 * change is drawn when the subscriptions report it.
 */
#include "ekranlar/grup_ekranlari/grup_uyeleri_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/grup_ekranlari/grup_davet_sayfasi.h"
#include "l10n/app_l10n.h"
#include "servisler/grup/grup_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QString _ut(const QString &k) { return AppL10n::t(k); }

const QString kUyeBileseni = QStringLiteral("GrupUyeleri");

// "yon" is a switch, so its label depends on the present role: a "yonetici" gets the text for
// taking the rank away, others the one for giving it. A word not tested for gets the removal
// label, so a new entry of uyeMenusu needs its own branch here.
QString _satirMenusuMetni(const QString &deger, const GrupUyesi &u) {
  if (deger == u"geri")
    return _ut(QStringLiteral("grup_daveti_geri_cek"));
  if (deger == u"yon")
    return _ut(u.rol == u"yonetici" ? QStringLiteral("grup_yonetici_al") : QStringLiteral("grup_yonetici_yap"));
  if (deger == u"kurucu")
    return _ut(QStringLiteral("grup_kurucu_devret"));
  return _ut(QStringLiteral("grup_cikar"));
}

} // namespace

GrupUyeleriEkrani::GrupUyeleriEkrani(Veritabani &db, QString kumeId, QWidget *ust)
    : QWidget(ust), db_(db), kumeId_(std::move(kumeId)) {
  setObjectName(QStringLiteral("grupUyeleriEkrani"));
  auto *dis = new QVBoxLayout(this);
  dis->setContentsMargins(0, 0, 0, 0);
  dis->setSpacing(0);
  auto *cubuk = new QWidget(this);
  cubuk->setFixedHeight(56);
  auto *ch = new QHBoxLayout(cubuk);
  ch->setContentsMargins(8, 0, 8, 0);
  auto *geri = new QToolButton(cubuk);
  geri->setObjectName(QStringLiteral("geri"));
  geri->setText(QStringLiteral("←"));
  geri->setAutoRaise(true);
  connect(geri, &QToolButton::clicked, this, [this] { ekraniKapat(this); });
  ch->addWidget(geri);
  baslik_ = new QLabel(cubuk);
  baslik_->setObjectName(QStringLiteral("baslik"));
  baslik_->setTextFormat(Qt::PlainText);
  QFont f = baslik_->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  baslik_->setFont(f);
  ch->addWidget(baslik_, 1);
  menu_ = new QToolButton(cubuk);
  menu_->setObjectName(QStringLiteral("grup_baslik_menusu"));
  menu_->setText(QStringLiteral("⋮"));
  menu_->setAutoRaise(true);
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setMenu(new QMenu(menu_));
  ch->addWidget(menu_);
  dis->addWidget(cubuk);
  auto *kaydirma = new QScrollArea(this);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  govde_ = new QWidget(kaydirma);
  govdeDuzeni_ = new QVBoxLayout(govde_);
  govdeDuzeni_->setContentsMargins(8, 8, 8, 8);
  kaydirma->setWidget(govde_);
  dis->addWidget(kaydirma, 1);

  // Made before the subscriptions, since their callbacks reach kare_ through kirlet.
  kare_ = saat().zamanlayiciYap();
  abonelikler_.push_back(db_.iletisim().gruplariIzle().dinle(this, [this](const std::vector<Grup> &l) {
    // Cleared first, so a group gone from the table leaves grup_ empty and ciz shows the
    // "grup_yok" text in place of the rows.
    grup_.reset();
    for (const Grup &g : l)
      if (g.kumeId == kumeId_)
        grup_ = g;
    kirlet();
  }));
  abonelikler_.push_back(db_.iletisim().grupUyeleriIzle(kumeId_).dinle(this, [this](const std::vector<GrupUyesi> &l) {
    uyeler_ = l;
    kirlet();
  }));
  baslik_->setText(_ut(QStringLiteral("grup_uyeler")));
}

// Defined here and not in the header, where Zamanlayici is only declared: unique_ptr needs the
// complete type to destroy kare_.
GrupUyeleriEkrani::~GrupUyeleriEkrani() = default;

// Three table reports within 16 ms start the timer once and give one rebuild. A report that comes
// while yenile awaits the device rows only sets yineKirli_, and yenile asks for one more run after
// drawing. So two rebuilds do not overlap, and a change that arrives during a read is still drawn.
void GrupUyeleriEkrani::kirlet() {
  if (yenileniyor_) {
    yineKirli_ = true;
    return;
  }
  if (kare_->aktifMi())
    return;
  kare_->baslat(16, false, [this] { arkaPlandaBaslat(yenile(), kUyeBileseni); });
}

QCoro::Task<void> GrupUyeleriEkrani::yenile() {
  QPointer<GrupUyeleriEkrani> ben(this);
  yenileniyor_ = true;
  auto oku = db_.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await oku;
  if (!ben)
    co_return;
  // Cleared before the kirlet below, which would otherwise only set yineKirli_ again and start no
  // timer.
  yenileniyor_ = false;
  ciz(cihazlar);
  if (std::exchange(yineKirli_, false))
    kirlet();
}

void GrupUyeleriEkrani::ciz(const std::vector<Cihaz> &cihazlar) {
  ++yenileme_;
  GrupServisi *servis = GrupServisi::ornek();
  // Worked out first, since both menus, the mark on the own row and the invite row depend on it.
  gorunum_ = grupGorunumu(grup_, uyeler_, servis ? servis->kendiId() : QString());
  QHash<QString, Cihaz> satirlar;
  for (const Cihaz &c : cihazlar)
    satirlar.insert(c.cihazId, c);
  baslik_->setText(grup_ ? grupDuzMetin(grupIlkGrafem(grup_->simge) + u' ' + grup_->ad)
                         : _ut(QStringLiteral("grup_uyeler")));
  menu_->menu()->clear();
  const QStringList basMenu = baslikMenusu(grup_, gorunum_);
  for (const QString &d : basMenu) {
    QAction *a = menu_->menu()->addAction(_ut(d == u"ad" ? QStringLiteral("grup_ad_degistir") : QStringLiteral("grup_sil")));
    a->setObjectName(QStringLiteral("baslik_") + d);
    connect(a, &QAction::triggered, this, [this, d] { eylem(d); });
  }
  menu_->setVisible(!basMenu.isEmpty());

  while (QLayoutItem *i = govdeDuzeni_->takeAt(0)) {
    // deleteLater puts the end of the old widgets off until control is back in the event loop, so
    // none is destroyed in the middle of this rebuild. The stretch at the end of the layout has no
    // widget, hence the test.
    if (QWidget *w = i->widget())
      w->deleteLater();
    delete i;
  }
  if (!grup_) {
    auto *yok = new QLabel(_ut(QStringLiteral("grup_yok")), govde_);
    yok->setObjectName(QStringLiteral("grup_yok"));
    yok->setAlignment(Qt::AlignCenter);
    govdeDuzeni_->addWidget(yok, 1);
    return;
  }
  for (const GrupUyesi &u : uyeleriSirala(uyeler_)) {
    // A member may have no device row here; then the picture path is empty, the member counts as
    // not paired and no link icon is added. The names come from the member row in either case.
    const auto cihaz = satirlar.constFind(u.cihazId);
    const bool var = cihaz != satirlar.cend();
    const bool eslesik = var && grupIcinEslesik(*cihaz);
    // Without a service the own id is empty; the first test keeps a row with an empty id from
    // passing for this device.
    const bool kendi = !gorunum_.kendiId.isEmpty() && u.cihazId == gorunum_.kendiId;
    auto *satir = new QWidget(govde_);
    satir->setObjectName(QStringLiteral("uye_") + u.cihazId);
    auto *h = new QHBoxLayout(satir);
    h->setContentsMargins(4, 4, 4, 4);
    h->addWidget(new AvatarGorseli(var ? cihaz->profilFotoYolu : QString(),
                                   u.kullaniciAdi.isEmpty() ? u.cihazAdi : u.kullaniciAdi, 40, satir));
    auto *yazi = new QVBoxLayout;
    QString b = grupDuzMetin(grupKisiBasligi(u.kullaniciAdi, u.cihazAdi));
    if (kendi)
      b += QStringLiteral(" (") + _ut(QStringLiteral("grup_sen")) + u')';
    auto *bl = new QLabel(b, satir);
    bl->setObjectName(QStringLiteral("baslik"));
    bl->setTextFormat(Qt::PlainText);
    QStringList alt;
    if (!u.cihazAdi.isEmpty())
      alt << grupDuzMetin(u.cihazAdi);
    if (!eslesik && !kendi)
      alt << _ut(QStringLiteral("grup_eslesme_yok_uye"));
    auto *al = new QLabel(alt.join(QStringLiteral(" · ")), satir);
    al->setObjectName(QStringLiteral("alt"));
    al->setTextFormat(Qt::PlainText);
    al->setForegroundRole(QPalette::PlaceholderText);
    yazi->addWidget(bl);
    yazi->addWidget(al);
    h->addLayout(yazi, 1);
    if (eslesik)
      h->addWidget(new CihazBaglantiIkonu(*cihaz, 16, satir));
    // An open invitation comes before the role: a "davetli" row gets the invited label whatever
    // its rol, and is also kept out of the founder's highlight colour below.
    auto *rol = new QLabel(_ut(u.durum == u"davetli" ? QStringLiteral("grup_davetli") : QStringLiteral("grup_rol_") + u.rol),
                           satir);
    rol->setObjectName(QStringLiteral("rol"));
    rol->setTextFormat(Qt::PlainText);
    rol->setContentsMargins(8, 2, 8, 2);
    rol->setBackgroundRole(u.rol == u"kurucu" && u.durum != u"davetli" ? QPalette::Highlight : QPalette::Midlight);
    rol->setAutoFillBackground(true);
    h->addWidget(rol);
    const QStringList girdiler = uyeMenusu(gorunum_, u);
    if (!girdiler.isEmpty()) {
      auto *m = new QToolButton(satir);
      m->setObjectName(QStringLiteral("menu"));
      m->setText(QStringLiteral("⋮"));
      m->setAutoRaise(true);
      m->setPopupMode(QToolButton::InstantPopup);
      auto *menu = new QMenu(m);
      for (const QString &d : girdiler) {
        QAction *a = menu->addAction(grupDuzMetin(_satirMenusuMetni(d, u), true));
        a->setObjectName(d);
        // The id is copied for the connection: u lives in the sorted copy made for this loop, and
        // the menu entry outlives it.
        const QString id = u.cihazId;
        connect(a, &QAction::triggered, this, [this, d, id] { eylem(d, id); });
      }
      m->setMenu(menu);
      h->addWidget(m);
    }
    govdeDuzeni_->addWidget(satir);
  }
  auto *ayirici = new QFrame(govde_);
  ayirici->setFrameShape(QFrame::HLine);
  govdeDuzeni_->addWidget(ayirici);
  // The name serves twice, as object name and as the word that eylem passes to calistir; it has to
  // match a branch there, or the click does nothing.
  auto satirDugmesi = [&](const QString &ad, const QString &metin, bool kirmizi) {
    auto *d = new QPushButton(metin, govde_);
    d->setObjectName(ad);
    d->setFlat(true);
    d->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:10px;border:none;background:transparent;%1}"
                                    "QPushButton:hover{background:palette(midlight);}")
                         .arg(kirmizi ? QStringLiteral("color:#D32F2F;") : QStringLiteral("color:palette(window-text);")));
    connect(d, &QPushButton::clicked, this, [this, ad] { eylem(ad); });
    govdeDuzeni_->addWidget(d);
  };
  if (gorunum_.yonetici)
    satirDugmesi(QStringLiteral("grup_uye_ekle"), QStringLiteral("👤+  ") + _ut(QStringLiteral("grup_uye_ekle")), false);
  // A group that is "aktif" or "bekliyor" can be left; for others the archive can be deleted.
  // grup_ is set here, as the empty case has returned above.
  if (grupGuncel(*grup_))
    satirDugmesi(QStringLiteral("grup_birak"), QStringLiteral("⇥  ") + _ut(QStringLiteral("grup_birak")), true);
  else
    satirDugmesi(QStringLiteral("grup_arsiv_sil"), QStringLiteral("🗑  ") + _ut(QStringLiteral("grup_arsiv_sil")), true);
  govdeDuzeni_->addStretch(1);
}

void GrupUyeleriEkrani::eylem(const QString &deger, const QString &cihazId) {
  arkaPlandaBaslat(calistir(deger, cihazId), kUyeBileseni);
}

QCoro::Task<bool> GrupUyeleriEkrani::onay(QString metin) {
  auto soru = onayDialogu(this, QString(), metin, _ut(QStringLiteral("iptal")), _ut(QStringLiteral("tamam")));
  co_return co_await soru;
}

void GrupUyeleriEkrani::hataGoster(const std::optional<QString> &hata) {
  if (hata)
    KisaBildirim::goster(window(), _ut(QStringLiteral("grup_hata_") + *hata));
}

// The arguments are taken by value because the coroutine outlives the caller's strings, and a
// rebuild may delete the menu entry that started it. After a wait on a dialog or a read, ben is
// tested before any member is used, and sv before the service is called, as either object may be
// gone. A word that matches no branch leaves hata empty and shows nothing.
QCoro::Task<void> GrupUyeleriEkrani::calistir(QString deger, QString cihazId) {
  QPointer<GrupUyeleriEkrani> ben(this);
  GrupServisi *servis = GrupServisi::ornek();
  if (!servis) {
    birKezYaz(QStringLiteral("GrupUyeleri: grup servisi yok → işlem yapılmadı."));
    co_return;
  }
  QPointer<GrupServisi> sv(servis);
  // Holds a copy, since the subscription may replace uyeler_ during an await.
  std::optional<GrupUyesi> uye;
  for (const GrupUyesi &u : uyeler_)
    if (u.cihazId == cihazId)
      uye = u;
  std::optional<QString> hata;
  if (deger == u"ad" && grup_) {
    // adDegistir takes name and icon together, so the present icon goes back unchanged with the
    // new name. It is read now because grup_ may be reset while the dialog is open.
    const QString simge = grup_->simge;
    MetinDialogu d;
    d.baslik = _ut(QStringLiteral("grup_ad_degistir"));
    d.etiket = _ut(QStringLiteral("grup_kur_ad"));
    d.baslangic = grup_->ad;
    d.iptalMetni = _ut(QStringLiteral("iptal"));
    d.onayMetni = _ut(QStringLiteral("kaydet"));
    d.hata = [](const QString &t) {
      return GrupServisi::adDenetle(t) ? QString() : AppL10n::t(QStringLiteral("grup_hata_ad"));
    };
    auto soru = metinDialogu(this, d);
    const std::optional<QString> ad = co_await soru;
    if (!ben || !sv || !ad)
      co_return;
    auto is = sv->adDegistir(kumeId_, *ad, simge);
    hata = co_await is;
  } else if (deger == u"sil") {
    auto s = onay(_ut(QStringLiteral("grup_sil_onay")));
    // The await is evaluated first, so ben and sv are tested as they stand after the dialog has
    // closed.
    if (!co_await s || !ben || !sv)
      co_return;
    auto is = sv->grupSil(kumeId_);
    hata = co_await is;
  } else if (deger == u"grup_uye_ekle" && grup_) {
    const Grup g = *grup_;
    auto cihazOku = db_.cihazlar().tumCihazlar();
    const std::vector<Cihaz> cihazlar = co_await cihazOku;
    if (!ben)
      co_return;
    // Read from the database after the device rows, so the candidates are judged on fresh member
    // rows and not on what the screen last received in uyeler_.
    auto uyeOku = db_.iletisim().grupUyeleriGetir(kumeId_);
    const std::vector<GrupUyesi> uyeler = co_await uyeOku;
    if (!ben || !sv)
      co_return;
    const std::vector<Cihaz> adaylar = davetAdaylari(cihazlar, g, uyeler);
    if (adaylar.empty()) {
      KisaBildirim::goster(window(), _ut(QStringLiteral("grup_kur_uye_yok_liste")));
      co_return;
    }
    auto sec = davetSayfasiSec(this, _ut(QStringLiteral("grup_uye_ekle")), adaylar);
    const std::optional<QString> secilen = co_await sec;
    if (!ben || !sv || !secilen)
      co_return;
    auto is = sv->davetEt(kumeId_, *secilen);
    hata = (co_await is).hata;
  } else if (deger == u"geri") {
    auto is = sv->davetiGeriCek(kumeId_, cihazId);
    hata = co_await is;
  } else if (deger == u"yon" && uye) {
    // The flag is the state wanted: true for a member who is not "yonetici", false for one who is.
    // It rests on the same test as the label in _satirMenusuMetni, so the two must change
    // together.
    auto is = sv->yoneticiYap(kumeId_, cihazId, uye->rol != u"yonetici");
    hata = co_await is;
  } else if (deger == u"kurucu") {
    auto s = onay(_ut(QStringLiteral("grup_kurucu_devret_onay")));
    if (!co_await s || !ben || !sv)
      co_return;
    auto is = sv->kurucuDevret(kumeId_, cihazId);
    hata = co_await is;
  } else if (deger == u"cikar" && uye) {
    auto s = onay(AppL10n::t(QStringLiteral("grup_cikar_onay"),
                             {{QStringLiteral("ad"), grupDuzMetin(grupKisiBasligi(uye->kullaniciAdi, uye->cihazAdi))}}));
    if (!co_await s || !ben || !sv)
      co_return;
    auto is = sv->cikar(kumeId_, cihazId);
    hata = co_await is;
  } else if (deger == u"grup_birak") {
    auto s = onay(_ut(QStringLiteral("grup_birak_onay")));
    if (!co_await s || !ben || !sv)
      co_return;
    auto is = sv->ayril(kumeId_);
    co_await is;
    if (ben)
      ekraniKapat(this);
    co_return;
  } else if (deger == u"grup_arsiv_sil") {
    auto is = sv->arsivSil(kumeId_);
    co_await is;
    if (ben && ekranKancalari().kapat)
      ekraniKapat(this);
    co_return;
  }
  // hata is a local of the coroutine and outlasts the screen, but the notice needs window(), so it
  // is shown only while the screen exists.
  if (ben)
    hataGoster(hata);
}

} // namespace kavilo
