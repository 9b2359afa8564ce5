/*
 * Builds the devices page: a search field over one scrolling list of people, nearby devices and
 * search results, with a folder-mode button in the bottom left corner. Typing, service answers and
 * changes in the paired list update fields and then call yenidenKur, which on the next turn of the
 * event loop asks rehberListesi what to show and remakes just the blocks whose signature changed.
 * Typed text reaches ara through a delay timer. Pairing requests from nearby devices, contacts and
 * found people go through eslesmeBaslat. Longer actions are coroutines that can outlive the page,
 * hence the QPointer checks after a wait.
 */
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihazlar_ekrani.h"
#include "ekranlar/cihazlar/cihazlar_karolari.h"
#include "ekranlar/cihazlar/cihazlar_kurallari.h"
#include "ekranlar/cihazlar/davet_karti.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/rehber_arama_sonuclari.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QAction>
#include <QEvent>
#include <QFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {

// Passed with each background task started here, as the name of the component that started it.
const QString kBilesen = QStringLiteral("CihazlarSayfasi");
// The height of the shell's app bar, over the top of every page.
constexpr int kUstBosluk = 56;
// The folder-mode button's side and its distance to the page's edges: the list ends above
// the band it stands in, so it covers no row, heading or text.
constexpr int kKlasorDugmesi = 44;
constexpr int kDugmeBoslugu = 16;
// The constructor reads this key and klasorKipiDegistir writes it, so a changed spelling would
// lose the saved mode.
constexpr const char *kKlasorTercihi = "cihazlar_klasor_goster";

QLabel *_baslik(const QString &metin, QWidget *ust) {
  auto *l = new QLabel(metin, ust);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setForegroundRole(QPalette::PlaceholderText);
  l->setContentsMargins(4, 12, 4, 4);
  return l;
}

// The people block's rows take their look from one sheet on the block (a sheet per row
// costs a style per widget): the border by the `kenar` property ("eslesmis" green,
// "cevrimici" the highlight, else the mid colour), room for an avatar by `avatarli`.
const QString kSatirBicimi =
    QStringLiteral("QPushButton[sayfaSatiri=\"1\"]{text-align:left;padding:8px 12px;border-radius:10px;"
                   "border:1px solid palette(mid);}"
                   "QPushButton[sayfaSatiri=\"1\"][kenar=\"eslesmis\"]{border-color:#2E7D32;}"
                   "QPushButton[sayfaSatiri=\"1\"][kenar=\"cevrimici\"]{border-color:palette(highlight);}"
                   "QPushButton[sayfaSatiri=\"1\"][avatarli=\"1\"]{padding-left:58px;}");

// A row: a flat button whose text is plain (peer-given names are never rich text).
QPushButton *_satir(const QString &ad, const QString &ikon, const QString &baslik, const QString &alt, QWidget *ust,
                    const char *kenar = "") {
  auto *b = new QPushButton(ust);
  b->setObjectName(ad);
  // With an icon, a title and a second line the text reads "icon, two spaces, title", then a new
  // line indented by five spaces. An empty icon still leaves the two leading spaces, and an empty
  // second line adds no line break.
  b->setText(ikon + QStringLiteral("  ") + baslik +
             (alt.isEmpty() ? QString() : u'\n' + QStringLiteral("     ") + alt));
  b->setAccessibleName(baslik);
  // The block's sheet selects on these properties. They have to be set before the row is first
  // shown, because Qt does not restyle a widget by itself when a dynamic property changes later.
  b->setProperty("sayfaSatiri", QStringLiteral("1"));
  b->setProperty("kenar", QString::fromLatin1(kenar));
  b->setMinimumHeight(48);
  return b;
}

// A sheet as a menu: the key of the chosen entry, or none. `kapak` (taken over) stands on top.
QCoro::Task<std::optional<QString>> _menuSec(QWidget *baglam, QString baslik,
                                             QList<std::pair<QString, QString>> girdiler, QWidget *kapak = nullptr) {
  // The menu is a child of `baglam` and can die with it while the coroutine waits, so it is held
  // by a QPointer. The text arguments come by value for the same reason: references could dangle
  // across the wait.
  QPointer<QMenu> m = new QMenu(baglam);
  m->setObjectName(QStringLiteral("sayfaMenusu"));
  if (kapak) {
    auto *ust = new QWidgetAction(m);
    ust->setDefaultWidget(kapak);
    m->addAction(ust);
  }
  if (!baslik.isEmpty())
    m->addSection(baslik);
  // Shared with the handlers, so the result outlives the menu. It stays empty when the menu closes
  // without a choice, which callers read as a cancel.
  auto secilen = std::make_shared<std::optional<QString>>();
  for (const auto &[anahtar, metin] : girdiler) {
    QAction *a = m->addAction(metin);
    a->setObjectName(anahtar);
    QObject::connect(a, &QAction::triggered, m, [secilen, anahtar] { *secilen = anahtar; });
  }
  // A promise turns the menu's signals into something the coroutine can await, without a nested
  // event loop.
  auto vaat = std::make_shared<QPromise<void>>();
  vaat->start();
  QFuture<void> bitti = vaat->future();
  // Hiding and destruction can both end the same wait, so the promise is finished just once, by
  // whichever comes first.
  auto bitir = [vaat] {
    if (!vaat->future().isFinished())
      vaat->finish();
  };
  // The choice arrives just after the menu hides.
  QObject::connect(m, &QMenu::aboutToHide, m, [bitir] { QTimer::singleShot(0, bitir); });
  // If the owner is destroyed while the menu is open, the deferred call above may not come.
  // Finishing here keeps the coroutine from waiting for good.
  QObject::connect(m, &QObject::destroyed, [bitir] { bitir(); });
  // popup returns at once, unlike exec. On a 600 by 900 widget the menu opens at (300, 300) of
  // that widget.
  m->popup(baglam->mapToGlobal(QPoint(baglam->width() / 2, baglam->height() / 3)));
  co_await bitti;
  if (m)
    m->deleteLater();
  co_return *secilen;
}

} // namespace

// One observable for the whole process, so code without a pointer to the page can ask it to focus
// its search field. The page ignores the value; only the notification counts.
Gozlenebilir<int> &CihazlarSayfasi::aramayaOdakIstegi() {
  static Gozlenebilir<int> istek{0};
  return istek;
}

// Works like the focus request, but makes the page refresh its invitation and scroll to the card.
Gozlenebilir<int> &CihazlarSayfasi::davetIstegi() {
  static Gozlenebilir<int> istek{0};
  return istek;
}

// The order matters here. ekran_ comes first because the builders and subscriptions below use it,
// and eslesmeKartiYap must have made davetKarti_ before the invitation listener that fills it is
// added.
CihazlarSayfasi::CihazlarSayfasi(Veritabani &db, CihazAc cihaziAc, AyarlarServisi *ayarlar, LanAgServisi *lan,
                                 InternetEslesmeServisi *internet, QWidget *ust)
    : QWidget(ust), db_(db), cihaziAc_(std::move(cihaziAc)), ayarlar_(ayarlar), internet_(internet), lan_(lan) {
  setObjectName(QStringLiteral("cihazlarSayfasi"));
  ekran_ = new CihazlarEkrani(ayarlar, db, lan, internet, this);
  auto *v = new QVBoxLayout(this);
  // The page lies under the shell's app bar: the field starts below it.
  v->setContentsMargins(16, kUstBosluk + 12, 16, kKlasorDugmesi + 2 * kDugmeBoslugu);
  arama_ = new QLineEdit(this);
  arama_->setObjectName(QStringLiteral("cihazArama"));
  arama_->setPlaceholderText(AppL10n::t(QStringLiteral("cihazlar_arama_ipucu")));
  arama_->setAccessibleName(arama_->placeholderText());
  arama_->setClearButtonEnabled(true);
  arama_->setMinimumHeight(40);
  // Lets eventFilter see mouse presses on the field, where an empty field opens the search menu.
  arama_->installEventFilter(this);
  v->addWidget(arama_);
  CihazRehberGorunumu::Geriler geriler;
  geriler.cihaziAc = [this](Cihaz c) {
    if (cihaziAc_)
      cihaziAc_(this, std::move(c));
  };
  geriler.lanEslestir = [this](KesifCihaz k) { arkaPlandaBaslat(lanEslestir(std::move(k)), kBilesen); };
  // A contact's device is wrapped as a person with one device, so it takes the same path as a
  // search result. Its platform is left empty and it counts as offline, since the contact entry
  // supplies neither.
  geriler.esEslestir = [this](IletisimCihazi e) {
    BulunanKullanici kisi;
    kisi.isim = e.ad;
    kisi.kullaniciAdi = e.kullaniciAdi;
    kisi.cihazlar = {BulunanCihaz{e.cihazId, e.ad, QString(), false}};
    arkaPlandaBaslat(eslesmeBaslat(kisi, kisi.cihazlar.front()), kBilesen);
  };
  rehber_ = new CihazRehberGorunumu(db_, std::move(geriler), this);
  // Kept for davetiTazele, which scrolls this area to the pairing card.
  kaydirma_ = rehber_->kaydirma();
  // The order of the addWidget calls is the order on screen. The sections are made once here, and
  // yenidenKur only shows or hides them; just the contents of icerik_ and the block below are
  // remade.
  auto *orta = new QVBoxLayout(rehber_->kisilerBlogu());
  orta->setContentsMargins(0, 0, 0, 0);
  bosDurum_ = bosDurumKartiYap(rehber_->kisilerBlogu());
  orta->addWidget(bosDurum_);
  agBos_ = agBosYap(rehber_->kisilerBlogu());
  orta->addWidget(agBos_);
  eslesmeKarti_ = eslesmeKartiYap(rehber_->kisilerBlogu());
  orta->addWidget(eslesmeKarti_);
  bekleyenler_ = new BekleyenIsteklerKarti(internet_, rehber_->kisilerBlogu());
  orta->addWidget(bekleyenler_);
  kisilerIpucu_ = kisilerIpucuYap(rehber_->kisilerBlogu());
  orta->addWidget(kisilerIpucu_);
  icerik_ = new QWidget(rehber_->kisilerBlogu());
  icerik_->setObjectName(QStringLiteral("kisiler"));
  orta->addWidget(icerik_);
  icerik_->setStyleSheet(kSatirBicimi);
  liste_ = new QVBoxLayout(icerik_);
  liste_->setContentsMargins(0, 0, 0, 0);
  // The contact-book results under the people results (empty on this platform).
  rehberSonuclari_ = new RehberAramaSonuclari({}, rehber_->kisilerBlogu());
  orta->addWidget(rehberSonuclari_);
  sonListe_ = new QVBoxLayout(rehber_->sonBlok());
  sonListe_->setContentsMargins(0, 0, 0, 0);
  v->addWidget(rehber_, 1);
  klasorDugmesi_ = new QToolButton(this);
  klasorDugmesi_->setObjectName(QStringLiteral("cihazlar_klasor_fab"));
  klasorDugmesi_->setFixedSize(kKlasorDugmesi, kKlasorDugmesi);
  connect(klasorDugmesi_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(klasorKipiDegistir(), kBilesen); });

  gecikme_ = saat().zamanlayiciYap();
  connect(arama_, &QLineEdit::textChanged, this, [this] { aramaDegisti(); });
  // The pending-requests card gets the new paired list directly, because yenidenKur does not
  // update that card.
  abonelikler_.push_back(ekran_->degisim().dinle(this, [this](const int &) {
    bekleyenler_->cihazlarAyarla(ekran_->eslesmisler());
    yenidenKur();
  }));
  abonelikler_.push_back(aramayaOdakIstegi().dinle(this, [this](const int &) { arama_->setFocus(); }));
  abonelikler_.push_back(davetIstegi().dinle(this, [this](const int &) { davetiTazele(true); }));
  abonelikler_.push_back(ekran_->davet().dinle(this, [this](const std::optional<DavetBilgisi> &d) {
    davetKarti_->goster(d);
    yenidenKur(); // the network section's line follows the LAN address
  }));
  abonelikler_.push_back(db_.cihazlar().cihazlarIzle().dinle(this, [this](const std::vector<Cihaz> &l) {
    if (std::exchange(cihazVar_, !l.empty()) != cihazVar_)
      yenidenKur();
  }));
  if (internet_)
    abonelikler_.push_back(internet_->kullaniciAramaSonuclari().dinle(this, [this](const QList<BulunanKullanici> &l) {
      if (!kullaniciAramasi_)
        return; // late: the query changed since
      kisiler_ = l;
      // The server lists this device's own account like anyone's: it gets its own card.
      const QString benimHesabim = internet_->kullaniciId();
      for (BulunanKullanici &k : kisiler_)
        k.kendiHesap = !benimHesabim.isEmpty() && k.kullaniciId == benimHesabim;
      // Lowering the flag takes the loading row away. An answer that comes while it is down is
      // dropped by the check above.
      kullaniciAramasi_ = false;
      yenidenKur();
    }));
  // Folder mode is off when nothing was saved.
  if (ayarlar_)
    klasorKipi_ = ayarlar_->depo().mantiksal(QString::fromLatin1(kKlasorTercihi)).value_or(false);
  birKezYaz(QStringLiteral("CihazlarSayfasi: turlar yok → gösterilmiyor."));
  // The first build runs from the event loop, so it starts after the constructor has returned.
  yenidenKur();
}

CihazlarSayfasi::~CihazlarSayfasi() = default;

// Explains that no device is paired yet and offers two ways to start: show an invitation or paste
// one. yenidenKur shows it outside a search while cihazVar_ is false.
QWidget *CihazlarSayfasi::bosDurumKartiYap(QWidget *ust) {
  auto *kart = new QWidget(ust);
  kart->setObjectName(QStringLiteral("cihazlar_bos_durum"));
  auto *v = new QVBoxLayout(kart);
  v->setContentsMargins(4, 8, 4, 12);
  v->setSpacing(8);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("rehber_eslesmis_baslik")), kart);
  QFont f = baslik->font();
  f.setBold(true);
  baslik->setFont(f);
  v->addWidget(baslik);
  auto *metin = new QLabel(AppL10n::t(QStringLiteral("cihazlar_eslesmis_yok")), kart);
  metin->setObjectName(QStringLiteral("cihazlar_bos_metni"));
  metin->setWordWrap(true);
  metin->setTextFormat(Qt::PlainText);
  v->addWidget(metin);
  auto *h = new QHBoxLayout;
  h->setSpacing(8);
  auto *goster = new QPushButton(AppL10n::t(QStringLiteral("davet_kodu_goster")), kart);
  goster->setObjectName(QStringLiteral("cihazlar_davet_goster"));
  connect(goster, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(ekran_->davetimiGoster(), kBilesen); });
  auto *yapistir = new QPushButton(AppL10n::t(QStringLiteral("davet_metni_yapistir_kisa")), kart);
  yapistir->setObjectName(QStringLiteral("cihazlar_davet_yapistir"));
  connect(yapistir, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(ekran_->davetiKullan(), kBilesen); });
  for (QPushButton *b : {goster, yapistir}) {
    b->setCursor(Qt::PointingHandCursor);
    h->addWidget(b);
  }
  h->addStretch(1);
  v->addLayout(h);
  return kart;
}

namespace {

QLabel *_bolumBasligi(const QString &anahtar, QWidget *ust) {
  auto *l = new QLabel(AppL10n::t(anahtar), ust);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// Makes a wrapping label without text; the caller or a later rebuild fills it in.
QLabel *_bolumMetni(const QString &ad, QWidget *ust) {
  auto *l = new QLabel(ust);
  l->setObjectName(ad);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Gives the fixed sections the same margins and spacing as the empty-state card, so their headings
// line up.
QVBoxLayout *_bolumDuzeni(QWidget *w) {
  auto *v = new QVBoxLayout(w);
  v->setContentsMargins(4, 8, 4, 12);
  v->setSpacing(8);
  return v;
}

} // namespace

// The text stays empty here, because it depends on the state of the local network. yenidenKur
// picks it on each rebuild and shows the section when no nearby device is listed and no search is
// on.
QWidget *CihazlarSayfasi::agBosYap(QWidget *ust) {
  auto *w = new QWidget(ust);
  w->setObjectName(QStringLiteral("cihazlar_ag_bos"));
  QVBoxLayout *v = _bolumDuzeni(w);
  v->addWidget(_bolumBasligi(QStringLiteral("cihazlar_agda_bulunan"), w));
  agBosMetni_ = _bolumMetni(QStringLiteral("cihazlar_ag_bos_metni"), w);
  v->addWidget(agBosMetni_);
  return w;
}

// Holds both directions of pairing: the user's own invitation above and a field for someone else's
// below. It also sets davetKarti_ and davetAlani_, which other methods use afterwards.
QWidget *CihazlarSayfasi::eslesmeKartiYap(QWidget *ust) {
  auto *w = new QWidget(ust);
  w->setObjectName(QStringLiteral("cihazlar_eslesme"));
  QVBoxLayout *v = _bolumDuzeni(w);
  v->addWidget(_bolumBasligi(QStringLiteral("davet_baslik"), w));
  davetKarti_ = new DavetKarti([this] { return ekran_->kodGecerli(); }, true, w);
  davetKarti_->setObjectName(QStringLiteral("cihazlar_davet_karti"));
  // Asks for a new code without scrolling or clearing the search, as the user is already at the
  // card.
  connect(davetKarti_, &DavetKarti::yeniKodIstendi, this, [this] { davetiTazele(false); });
  v->addWidget(davetKarti_);
  v->addSpacing(8);
  v->addWidget(_bolumBasligi(QStringLiteral("davet_metnini_yapistir"), w));
  davetAlani_ = new QPlainTextEdit(w);
  davetAlani_->setObjectName(QStringLiteral("cihazlar_davet_alani"));
  davetAlani_->setAccessibleName(AppL10n::t(QStringLiteral("davet_metnini_yapistir")));
  davetAlani_->setPlaceholderText(QStringLiteral("{\"tip\":\"kavilo_davet_v2\",...}"));
  // Room for three lines of text; with a line spacing of 17 the field is 3 * 17 + 16 = 67 high.
  davetAlani_->setFixedHeight(davetAlani_->fontMetrics().lineSpacing() * 3 + 16);
  // Tab moves on to the button instead of typing a tab character, so the card can be used from the
  // keyboard.
  davetAlani_->setTabChangesFocus(true);
  auto *h = new QHBoxLayout;
  h->setSpacing(8);
  h->addWidget(davetAlani_, 1);
  auto *kullan = new QPushButton(AppL10n::t(QStringLiteral("cihazlar_eslestir")), w);
  kullan->setObjectName(QStringLiteral("cihazlar_davet_kullan"));
  kullan->setAccessibleName(kullan->text());
  kullan->setCursor(Qt::PointingHandCursor);
  // The empty field sends no textChanged at the start, so the button has to be disabled by hand.
  // Later the handler below decides, and text made of spaces alone keeps it disabled.
  kullan->setEnabled(false);
  h->addWidget(kullan, 0, Qt::AlignTop);
  v->addLayout(h);
  connect(davetAlani_, &QPlainTextEdit::textChanged, kullan,
          [this, kullan] { kullan->setEnabled(!davetAlani_->toPlainText().trimmed().isEmpty()); });
  connect(kullan, &QPushButton::clicked, this, [this] {
    // The text leaves the field once it is taken: it holds a live code.
    const QString metin = davetAlani_->toPlainText();
    // The text must be copied before this. Clearing also fires textChanged, which disables the
    // button, so a second click cannot send the same invitation again.
    davetAlani_->clear();
    arkaPlandaBaslat(ekran_->davetMetniniKullan(metin), kBilesen);
  });
  return w;
}

QWidget *CihazlarSayfasi::kisilerIpucuYap(QWidget *ust) {
  auto *w = new QWidget(ust);
  w->setObjectName(QStringLiteral("cihazlar_kisiler_ipucu"));
  QVBoxLayout *v = _bolumDuzeni(w);
  v->addWidget(_bolumBasligi(QStringLiteral("cihazlar_baslik_kisiler"), w));
  QLabel *metin = _bolumMetni(QStringLiteral("cihazlar_kisiler_ipucu_metni"), w);
  metin->setText(AppL10n::t(QStringLiteral("cihazlar_kisiler_ipucu")));
  v->addWidget(metin);
  return w;
}

// Starts a refresh of the invitation and does not wait for it; the new one arrives through the
// ekran_->davet() listener. With `kaydir` the search is also left and the list scrolled to the
// card.
void CihazlarSayfasi::davetiTazele(bool kaydir) {
  arkaPlandaBaslat(ekran_->davetYenile(), kBilesen);
  if (!kaydir)
    return;
  if (!arama_->text().isEmpty())
    arama_->clear(); // the card shows outside a search only
  QPointer<CihazlarSayfasi> ben(this);
  // Deferred because clearing the search only queues a rebuild, and the card becomes visible in
  // that rebuild. Scrolling at once would find it still hidden.
  QTimer::singleShot(0, this, [ben] {
    if (!ben || !ben->kaydirma_ || !ben->eslesmeKarti_->isVisible() || !ben->kaydirma_->widget())
      return;
    // A card taller than the list's visible part shows from its heading (the scroll
    // area would centre it, the heading above the top).
    QWidget *kart = ben->eslesmeKarti_;
    // With a viewport 400 high, a card 520 high that starts at 300 sets the bar to 300, so its
    // heading stands at the top. A card that fits is scrolled only as far as needed.
    if (kart->height() > ben->kaydirma_->viewport()->height())
      ben->kaydirma_->verticalScrollBar()->setValue(kart->mapTo(ben->kaydirma_->widget(), QPoint(0, 0)).y());
    else
      ben->kaydirma_->ensureWidgetVisible(kart, 0, 0);
  });
}

// Showing the page again keeps an invitation that still holds. The refresh does not scroll, since
// the user only came to the page and did not ask for the card.
void CihazlarSayfasi::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  // A page met again after its code went void shows a live one.
  if (!ekran_->davetDenendi() || davetKarti_->suresiDoldu())
    davetiTazele(false);
}

// Copies the page's state into a plain struct, so the choice of what to show stays in
// rehberListesi. Items and albums go in as counts only; their rows are later read from ogeler_ and
// albumler_. Without a settings service the own device id is empty.
RehberListesi CihazlarSayfasi::liste() const {
  SayfaDurumu d;
  d.sorguMetni = sorgu_;
  d.kullaniciAramasiSuruyor = kullaniciAramasi_;
  d.klasorKipi = klasorKipi_;
  d.kendiId = ayarlar_ ? ayarlar_->cihazId() : QString();
  d.cihazlar = ekran_->eslesmisler();
  d.kesifler = ekran_->kesifler();
  d.kisiler = kisiler_;
  d.ogeSayisi = int(ogeler_.size());
  d.albumSayisi = int(albumler_.size());
  return rehberListesi(d);
}

void CihazlarSayfasi::aramaDegisti() {
  const QString metin = arama_->text().trimmed();
  // Compares trimmed text, so typing a space after "abc" starts no new search.
  if (metin == sorgu_)
    return;
  sorgu_ = metin;
  rehberSonuclari_->aramaAyarla(metin);
  // Each change restarts the delay, so a quick run of keys leads to one search. Until its results
  // come, the earlier ones stay in the fields.
  gecikme_->durdur();
  if (!aramaSorgusu(sorgu_).isEmpty()) {
    gecikme_->baslat(kAramaGecikmesiMs, false, [this] { arkaPlandaBaslat(ara(sorgu_), kBilesen); });
  } else {
    // With no term left nothing will replace the old results, so they are dropped here. The flag
    // goes down too, which makes the listener ignore an answer still on its way.
    kisiler_.clear();
    ogeler_.clear();
    albumler_.clear();
    kullaniciAramasi_ = false;
  }
  yenidenKur();
}

// Runs one search for the text as it was when the delay ended. The prefix picks the sources: "@"
// people, "/" items of this device, "#" shared items and albums, and no prefix people and items.
// People come later through the listener in the constructor.
QCoro::Task<void> CihazlarSayfasi::ara(QString metin) {
  const QString mod = aramaModu(metin);
  const QString q = aramaSorgusu(metin);
  if (q.isEmpty())
    co_return;
  QPointer<CihazlarSayfasi> ben(this);
  // People are searched from three characters on, and only while connected. Items need three
  // characters only without a prefix: a term of two letters searches nothing on its own, but does
  // search items in "/" or "#" mode.
  const bool kullanici = (mod.isEmpty() || mod == u"@") && q.size() >= 3 && internet_ && internet_->bagli();
  // Raised before the first wait, so the rebuild below can already show the loading row.
  kullaniciAramasi_ = kullanici;
  yenidenKur();
  co_await ekran_->eslesmisleriYenile();
  if (!ben)
    co_return;
  // Results gather in locals and move to the fields after the check below, so a search overtaken
  // by newer typing never shows.
  std::vector<Oge> ogeler;
  std::vector<Album> albumler;
  // A failed query is logged and the search goes on with what it had by then; a failure while
  // reading albums still leaves the items found before it.
  try {
    if (mod == u"/" || mod == u"#" || (mod.isEmpty() && q.size() >= 3)) {
      QCoro::Task<std::vector<Oge>> arama = db_.ogeler().ogeAdiIleAra(q, mod == u"#" ? 200 : 80);
      std::vector<Oge> bulunan = co_await std::move(arama);
      for (Oge &o : bulunan) {
        // "/" keeps items whose cihazId is empty, while "#" needs at least one of the three device
        // ids. An item with only yedekleyenCihazId set therefore passes in both modes.
        if (mod == u"/" && !o.cihazId.isEmpty())
          continue;
        if (mod == u"#" && o.cihazId.isEmpty() && o.kaynakCihazId.isEmpty() && o.yedekleyenCihazId.isEmpty())
          continue;
        ogeler.push_back(std::move(o));
      }
    }
    if (mod == u"#") {
      QCoro::Task<std::vector<Album>> okuma = db_.klasorler().tumAlbumler();
      const std::vector<Album> tum = co_await std::move(okuma);
      for (const Album &a : tum)
        if (a.paylasimModu && a.ad.contains(q, Qt::CaseInsensitive))
          albumler.push_back(a);
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << "CihazlarSayfasi: arama yapılamadı: " + QString::fromUtf8(e.what());
  }
  // The page is tested first, because sorgu_ belongs to it. If the text changed during the waits,
  // these results are for an old query and are dropped.
  if (!ben || sorgu_ != metin)
    co_return;
  if (kullanici)
    internet_->kullaniciAra(q);
  ogeler_ = std::move(ogeler);
  albumler_ = std::move(albumler);
  // When people were searched, the earlier people stay until the new answer replaces them;
  // otherwise nothing would replace them, so they go now.
  if (!kullanici)
    kisiler_.clear();
  yenidenKur();
}

// The one place where state becomes visible. Callers change their fields first and then call this;
// several calls in one turn cost one rebuild, which reads the newest values.
void CihazlarSayfasi::yenidenKur() {
  // Folded into one rebuild per turn of the event loop.
  if (std::exchange(kurulumBekliyor_, true))
    return;
  QTimer::singleShot(0, this, [this] {
    // Lowered before the work, so a change made during the rebuild queues another one instead of
    // being lost.
    kurulumBekliyor_ = false;
    const RehberListesi r = liste();
    const bool acik = klasorKipi_;
    klasorDugmesi_->setText(acik ? QStringLiteral("📁") : QStringLiteral("🗀"));
    klasorDugmesi_->setToolTip(
        AppL10n::t(acik ? QStringLiteral("cihazlar_klasor_gizle") : QStringLiteral("cihazlar_klasor_goster")));
    klasorDugmesi_->setAccessibleName(klasorDugmesi_->toolTip());
    CihazRehberGorunumu::Ayar ayar;
    ayar.arama = aramaSorgusu(sorgu_);
    ayar.lan = listelenecekKesifler(ekran_->kesifler(), ayarlar_ ? ayarlar_->cihazId() : QString(), {});
    ayar.klasorKipi = r.klasorKipi;
    ayar.sadeceSonuclar = r.sadeceSonuclar;
    ayar.kisiSonuclari = r.eslesmisGizli;
    // Has to be read before `ayar` is moved into rehber_, which may leave the list empty.
    const bool agdaKimseYok = ayar.lan.isEmpty();
    rehber_->ayarla(std::move(ayar));
    // What pairing needs shows outside a search, whatever the network.
    const bool aramaYok = sorgu_.isEmpty();
    bosDurum_->setVisible(aramaYok && !cihazVar_);
    const std::optional<DavetBilgisi> &davet = ekran_->davet().deger();
    // False only when an invitation exists but carries no code. While there is no invitation at
    // all this stays true, so the text does not report a missing address too early.
    const bool yerelAdres = !(davet && !davet->kod);
    const bool mdns = lan_ && lan_->kesif.mdnsVarMi();
    agBosMetni_->setText(AppL10n::t(agBolumuBosAnahtari(lan_ != nullptr, yerelAdres, mdns)));
    agBos_->setVisible(aramaYok && agdaKimseYok);
    eslesmeKarti_->setVisible(aramaYok);
    kisilerIpucu_->setVisible(aramaYok && r.kisiler.isEmpty());
    // Each block is made again only when what it shows changed: a network list at 10 Hz
    // must not fetch the avatars or decode the thumbnails anew.
    const QString kendiId = ayarlar_ ? ayarlar_->cihazId() : QString();
    const QString kisiImzasi = kisilerImzasi(r, kendiId);
    // When a scan repeats the same people the strings are equal and the rows stay. One device
    // going offline turns its "1" into "0", and the people block is remade.
    if (kisiImzasi != kisiImzasi_) {
      kisiImzasi_ = kisiImzasi;
      kisileriKur(r, kendiId);
    }
    const QString sonImzasi = sonuclarImzasi(r);
    if (sonImzasi != sonImzasi_) {
      sonImzasi_ = sonImzasi;
      sonuclariKur(r);
    }
  });
}

// Puts into one string what the people block depends on. A field newly drawn by kisileriKur or
// kisiSatiri has to be added here too, otherwise a change in it would leave old rows on screen.
QString CihazlarSayfasi::kisilerImzasi(const RehberListesi &r, const QString &kendiId) const {
  if (r.sadeceSonuclar)
    return QStringLiteral("-");
  QString imza = r.kisilerYukleniyor ? QStringLiteral("y|") : QStringLiteral("|");
  if (r.kisiler.isEmpty())
    return imza;
  // The separator keeps neighbouring fields apart: without it id "a" with name "bc" would give the
  // same text as id "ab" with name "c".
  const QChar ayrac(0x1f);
  for (const BulunanKullanici &k : r.kisiler) {
    imza += k.kullaniciId + ayrac + k.kullaniciAdi + ayrac + k.isim + ayrac + QChar(k.profilFotoVar ? u'f' : u'-') +
            QChar(k.kendiHesap ? u'k' : u'-');
    for (const BulunanCihaz &c : k.cihazlar)
      imza += ayrac + c.cihazId + ayrac + c.ad + ayrac + c.platform + QChar(c.cevrimici ? u'1' : u'0');
    imza += u'\n';
  }
  // Paired marks of the device rows and the own-account card read the rows.
  imza += kendiId;
  for (const Cihaz &c : ekran_->eslesmisler())
    imza += ayrac + c.cihazId + QChar(c.eslesmeKoptu ? u'x' : u'-');
  return imza;
}

// Does the same for albums, items and the empty text. The cells keep copies of the items, so a
// change in a field left out here does not reach the grid or the viewer until something listed
// here changes.
QString CihazlarSayfasi::sonuclarImzasi(const RehberListesi &r) const {
  QString imza = r.bosAnahtar + u'|';
  const QChar ayrac(0x1f);
  if (r.albumler)
    for (const Album &a : albumler_)
      imza += QString::number(a.id) + ayrac + a.ad + ayrac;
  imza += u'|';
  if (r.ogeler)
    for (const Oge &o : ogeler_)
      imza += o.uuid + ayrac + o.cihazId + ayrac + o.thumbnailYolu + ayrac + o.dosyaAdi + ayrac + o.tur + u'\n';
  return imza;
}

// Remakes the people block from nothing. It empties the layout first, so in results-only mode the
// early return leaves the block blank.
void CihazlarSayfasi::kisileriKur(const RehberListesi &r, const QString &kendiId) {
  // takeAt hands over the layout item but not its widget, so both are released here. The widget
  // pointer is read before its item is deleted, and the widget itself goes once the event loop is
  // back.
  while (QLayoutItem *o = liste_->takeAt(0)) {
    if (QWidget *w = o->widget())
      w->deleteLater();
    delete o;
  }
  if (r.sadeceSonuclar)
    return;
  // Does not end the method: people already known can stand under the loading row.
  if (r.kisilerYukleniyor) {
    auto *halka = new QLabel(QStringLiteral("…"), icerik_);
    halka->setObjectName(QStringLiteral("kisilerYukleniyor"));
    halka->setAlignment(Qt::AlignHCenter);
    liste_->addWidget(halka);
  }
  if (r.kisiler.isEmpty())
    return;
  liste_->addWidget(_baslik(AppL10n::t(QStringLiteral("cihazlar_baslik_kisiler")), icerik_));
  for (const BulunanKullanici &k : r.kisiler) {
    // The user's own account gets a single card in place of the person row and its device rows.
    if (k.kendiHesap) {
      liste_->addWidget(new KendiHesapKarti(k, ekran_->eslesmisler(), kendiId, ayarlar_ ? &ayarlar_->depo() : nullptr,
                                            internet_, icerik_));
      continue;
    }
    QStringList alt;
    if (!k.isim.isEmpty())
      alt << k.isim;
    // A person with a name, three devices and one online gets the name, the count of 3 and the
    // online count of 1, joined by dots. With nobody online the last part is left out.
    QString sayi =
        AppL10n::t(QStringLiteral("kisi_cihaz_sayisi"), {{QStringLiteral("n"), QString::number(k.cihazlar.size())}});
    if (k.cevrimiciSayisi() > 0)
      sayi += QStringLiteral(" · ") + AppL10n::t(QStringLiteral("kisi_cevrimici"),
                                                 {{QStringLiteral("n"), QString::number(k.cevrimiciSayisi())}});
    alt << sayi;
    QPushButton *kisi = _satir(QStringLiteral("kisi_") + k.kullaniciId, QString(), kisiEtiketi(k),
                               alt.join(QStringLiteral(" · ")), icerik_);
    // The person's avatar stands where the icon would.
    kisi->setProperty("avatarli", QStringLiteral("1"));
    kisi->setMinimumHeight(56);
    // The avatar lies inside the button, over the left padding that the `avatarli` rule makes: 10
    // of margin and 40 of picture leave 8 of the 58 before the text.
    auto *yer = new QHBoxLayout(kisi);
    yer->setContentsMargins(10, 0, 0, 0);
    yer->addWidget(kisiAvatari(k, 40, kisi));
    yer->addStretch(1);
    // The person is captured by value, because the list being walked is gone when the rebuild
    // ends.
    connect(kisi, &QPushButton::clicked, this, [this, k] { kisiyeDokun(k); });
    liste_->addWidget(kisi);
    for (const BulunanCihaz &c : k.cihazlar)
      liste_->addWidget(kisiSatiri(k, c));
  }
}

// Remakes the lower block: albums, items, then the empty text, each only if the list asks for it.
// The rows come from the same fields whose sizes liste() counted in this turn.
void CihazlarSayfasi::sonuclariKur(const RehberListesi &r) {
  while (QLayoutItem *o = sonListe_->takeAt(0)) {
    if (QWidget *w = o->widget())
      w->deleteLater();
    delete o;
  }
  if (r.albumler) {
    sonListe_->addWidget(_baslik(AppL10n::t(QStringLiteral("cihazlar_baslik_albumler")), rehber_->sonBlok()));
    for (const Album &a : albumler_) {
      auto *l = new QLabel(QStringLiteral("🖼  ") + a.ad, rehber_->sonBlok());
      l->setTextFormat(Qt::PlainText);
      sonListe_->addWidget(l);
    }
  }
  if (r.ogeler) {
    sonListe_->addWidget(_baslik(AppL10n::t(QStringLiteral("cihazlar_baslik_ogeler")), rehber_->sonBlok()));
    // The grid is filled while it is off screen and comes in whole: one layout pass.
    auto *izgara = new OgeIzgarasi;
    izgara->hide();
    // The click handlers share one unchanging copy. A later search may replace ogeler_, but index
    // `i` still points at the item the user sees, and the viewer gets the same order.
    auto liste = std::make_shared<const std::vector<Oge>>(ogeler_);
    QList<QWidget *> hucreler;
    hucreler.reserve(qsizetype(ogeler_.size()));
    for (int i = 0; i < int(ogeler_.size()); ++i) {
      auto *hucre = new OgeSonucHucresi(ogeler_[std::size_t(i)], &db_, izgara);
      connect(hucre, &QAbstractButton::clicked, this, [this, liste, i] {
        if (auto &it = ekranKancalari().it)
          it(new MedyaGoruntuleyiciEkrani(db_, liste, i));
        else
          birKezYaz(QStringLiteral("CihazlarSayfasi: gezgin yok → görüntüleyici açılmadı."));
      });
      hucreler.append(hucre);
    }
    // The grid has no parent yet, so it takes the block's width by hand before the cells go in.
    izgara->resize(rehber_->sonBlok()->width(), 1);
    izgara->ekle(hucreler);
    izgara->setParent(rehber_->sonBlok());
    sonListe_->addWidget(izgara);
    // Qt does not show a widget by itself after an explicit hide(), even when it is added to a
    // visible layout.
    izgara->show();
  }
  if (!r.bosAnahtar.isEmpty()) {
    auto *bos = new QLabel(AppL10n::t(r.bosAnahtar), rehber_->sonBlok());
    bos->setObjectName(QStringLiteral("bosMetin"));
    bos->setAlignment(Qt::AlignHCenter);
    bos->setForegroundRole(QPalette::PlaceholderText);
    sonListe_->addWidget(bos);
  }
}

QWidget *CihazlarSayfasi::kisiSatiri(const BulunanKullanici &k, const BulunanCihaz &c) {
  const std::optional<Cihaz> eslesmis = eslesmisCihaz(ekran_->eslesmisler(), c.cihazId);
  QString alt = AppL10n::t(c.cevrimici ? QStringLiteral("cihaz_cevrimici") : QStringLiteral("cihaz_cevrimdisi"));
  if (eslesmis)
    alt += QStringLiteral(" · ") + AppL10n::t(QStringLiteral("cihaz_eslesmis"));
  // Pairing wins over being online: a paired device has the green border even when offline, and an
  // unpaired one is highlighted only while online.
  const char *kenar = eslesmis ? "eslesmis" : c.cevrimici ? "cevrimici" : "";
  QPushButton *b = _satir(QStringLiteral("kisiCihaz_") + c.cihazId, platformSimgesi(platformIkonu(c.platform)),
                          (c.ad.isEmpty() ? AppL10n::t(QStringLiteral("cihaz_adsiz")) : c.ad) +
                              (eslesmis ? QStringLiteral("  ✔") : QString()),
                          alt, icerik_, kenar);
  // Looks the pairing up again at the click, since the row may have been built before it changed.
  // A paired device opens; any other starts a pairing request.
  connect(b, &QPushButton::clicked, this, [this, k, c] {
    if (const std::optional<Cihaz> e = eslesmisCihaz(ekran_->eslesmisler(), c.cihazId)) {
      if (cihaziAc_)
        cihaziAc_(this, *e);
      return;
    }
    arkaPlandaBaslat(eslesmeBaslat(k, c), kBilesen);
  });
  return b;
}

// A person with a paired device, matched by user name, opens that device at once. Otherwise
// miniProfil lets the user pick one of the person's devices.
void CihazlarSayfasi::kisiyeDokun(const BulunanKullanici &k) {
  if (const std::optional<Cihaz> c = kullaniciCihazi(ekran_->eslesmisler(), k.kullaniciAdi)) {
    if (cihaziAc_)
      cihaziAc_(this, *c);
    return;
  }
  arkaPlandaBaslat(miniProfil(k), kBilesen);
}

QCoro::Task<void> CihazlarSayfasi::miniProfil(BulunanKullanici kisi) {
  QPointer<CihazlarSayfasi> ben(this);
  QList<std::pair<QString, QString>> girdiler;
  // The device id serves as the entry's key, so the choice can be matched back to a device after
  // the menu closes.
  for (const BulunanCihaz &c : kisi.cihazlar)
    girdiler.append(
        {c.cihazId,
         (c.ad.isEmpty() ? AppL10n::t(QStringLiteral("cihaz_adsiz")) : c.ad) + QStringLiteral(" · ") +
             AppL10n::t(c.cevrimici ? QStringLiteral("cihaz_cevrimici") : QStringLiteral("cihaz_cevrimdisi"))});
  // Without devices the menu holds only the card and this title, so it can end only without a
  // choice.
  const QString baslik =
      AppL10n::t(kisi.cihazlar.isEmpty() ? QStringLiteral("eslesme_cihaz_yok") : QStringLiteral("eslesme_cihaz_sec"));
  // The person's card: the avatar at 64, the label, the display name under a handle.
  auto *kapak = new QWidget;
  // Made without a parent on purpose: _menuSec gives it to the menu, which then deletes it.
  kapak->setObjectName(QStringLiteral("miniProfilKapagi"));
  auto *kv = new QVBoxLayout(kapak);
  kv->setContentsMargins(16, 12, 16, 4);
  kv->addWidget(kisiAvatari(kisi, 64, kapak), 0, Qt::AlignHCenter);
  auto *etiket = new QLabel(kisiEtiketi(kisi), kapak);
  etiket->setTextFormat(Qt::PlainText);
  etiket->setAlignment(Qt::AlignHCenter);
  QFont f = etiket->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.3);
  etiket->setFont(f);
  kv->addWidget(etiket);
  if (!kisi.isim.isEmpty() && !kisi.kullaniciAdi.isEmpty()) {
    auto *isim = new QLabel(kisi.isim, kapak);
    isim->setTextFormat(Qt::PlainText);
    isim->setAlignment(Qt::AlignHCenter);
    isim->setForegroundRole(QPalette::PlaceholderText);
    kv->addWidget(isim);
  }
  QCoro::Task<std::optional<QString>> secim = _menuSec(this, baslik, girdiler, kapak);
  const std::optional<QString> id = co_await std::move(secim);
  if (!ben || !id)
    co_return;
  for (const BulunanCihaz &c : kisi.cihazlar)
    if (c.cihazId == *id) {
      // The device may have been paired while the menu was open, so this is checked again before a
      // request is sent.
      if (const std::optional<Cihaz> e = eslesmisCihaz(ekran_->eslesmisler(), c.cihazId)) {
        if (cihaziAc_)
          cihaziAc_(this, *e);
        co_return;
      }
      co_await eslesmeBaslat(kisi, c);
      co_return;
    }
}

// Asks for the level and, where needed, the password, then sends the request. Cancelling either
// question ends it before anything is sent. Both arguments are copies, because the caller's
// objects may be gone before the user answers.
QCoro::Task<void> CihazlarSayfasi::eslesmeBaslat(BulunanKullanici kisi, BulunanCihaz cihaz) {
  QPointer<CihazlarSayfasi> ben(this);
  // A device without a name appears under its owner's user name, for example "@x" for user "x".
  const QString ad = cihaz.ad.isEmpty() ? u'@' + kisi.kullaniciAdi : cihaz.ad;
  QCoro::Task<std::optional<int>> katmanSecimi =
      katmanListeDialogu(this, AppL10n::t(QStringLiteral("eslesme_katman_baslik"), {{QStringLiteral("ad"), ad}}));
  const std::optional<int> katman = co_await std::move(katmanSecimi);
  if (!ben || !katman)
    co_return;
  std::optional<QString> sifre;
  // Level 2 alone goes without a password, and `sifre` stays empty. For the other levels an empty
  // result means the question was cancelled.
  if (*katman != 2) {
    QCoro::Task<std::optional<QString>> sor = eslesmeSifresiSor(this);
    sifre = co_await std::move(sor);
    if (!ben || !sifre)
      co_return;
  }
  if (internet_)
    internet_->eslesmeIsteGonder(cihaz.cihazId, *katman, sifre);
  else
    birKezYaz(QStringLiteral("CihazlarSayfasi: internet eşleşme servisi yok → eşleşme isteği gönderilemedi."));
  if (internet_)
    gidenEslesmeyiSohbeteYaz(cihaz.cihazId, ad, *katman);
  // The password is the user's to pass on: the message asks for it without showing it.
  ekran_->uyar(AppL10n::t(sifre ? QStringLiteral("eslesme_istek_sifre") : QStringLiteral("eslesme_istek_gonderildi")),
               6000);
}

// Offers two ways to pair with a device found on the local network: a request through
// eslesmeBaslat, or the options that ekran_ shows.
QCoro::Task<void> CihazlarSayfasi::lanEslestir(KesifCihaz cihaz) {
  QPointer<CihazlarSayfasi> ben(this);
  const QString ad = cihaz.ad.isEmpty() ? cihaz.id : cihaz.ad;
  QCoro::Task<std::optional<QString>> secim =
      _menuSec(this, ad,
               {{QStringLiteral("istek"), AppL10n::t(QStringLiteral("cihazlar_eslesme_istegi_gonder"))},
                {QStringLiteral("qr"), AppL10n::t(QStringLiteral("cihazlar_menu_qr"))}});
  const std::optional<QString> s = co_await std::move(secim);
  if (!ben || !s)
    co_return;
  if (*s == u"qr") {
    co_await ben->ekran_->eslestirSecenekGoster();
    co_return;
  }
  // Wraps the device as a person with no account, in the form eslesmeBaslat expects. It counts as
  // online because it was just found on the network.
  BulunanKullanici kisi;
  kisi.isim = cihaz.ad;
  kisi.cihazlar = {BulunanCihaz{cihaz.id, cihaz.ad, QString(), true}};
  co_await ben->eslesmeBaslat(kisi, kisi.cihazlar.front());
}

// The first three keys are the very prefixes that ara tells apart, so the chosen key can go into
// the field as it is.
QCoro::Task<void> CihazlarSayfasi::aramaMenusuGoster() {
  QPointer<CihazlarSayfasi> ben(this);
  QCoro::Task<std::optional<QString>> secim =
      _menuSec(arama_, QString(),
               {{QStringLiteral("@"), AppL10n::t(QStringLiteral("cihazlar_menu_kullanici"))},
                {QStringLiteral("/"), AppL10n::t(QStringLiteral("cihazlar_menu_yerel"))},
                {QStringLiteral("#"), AppL10n::t(QStringLiteral("cihazlar_menu_paylasilan"))},
                {QStringLiteral("qr"), AppL10n::t(QStringLiteral("cihazlar_menu_qr"))}});
  const std::optional<QString> s = co_await std::move(secim);
  if (!ben || !s)
    co_return;
  if (*s == u"qr") {
    ben->arama_->clearFocus();
    co_await ben->ekran_->davetiKullan();
    co_return;
  }
  // Fires textChanged and so runs aramaDegisti as if the user had typed the prefix. The cursor
  // goes after its one character, ready for the term.
  ben->arama_->setText(*s);
  ben->arama_->setCursorPosition(1);
  ben->arama_->setFocus();
}

// Switches the view first and saves afterwards, so the button answers without waiting for storage.
// Nothing touches the page after the wait, so no QPointer is needed here.
QCoro::Task<void> CihazlarSayfasi::klasorKipiDegistir() {
  klasorKipi_ = !klasorKipi_;
  yenidenKur();
  if (ayarlar_) {
    // A failed write is ignored: the mode stays until the page is made again.
    QCoro::Task<bool> yaz = ayarlar_->depo().mantiksalYaz(QString::fromLatin1(kKlasorTercihi), klasorKipi_);
    co_await std::move(yaz);
  }
}

// Queries the connections first and reloads the paired list after that, so the list is read when
// the queries are over. The page may close in between, hence the check.
QCoro::Task<void> CihazlarSayfasi::yenile() {
  QPointer<CihazlarSayfasi> ben(this);
  QCoro::Task<void> sorgu = BaglantiSorguServisi::tumunuSorgula(db_, true);
  co_await std::move(sorgu);
  if (ben)
    co_await ben->ekran_->eslesmisleriYenile();
}

bool CihazlarSayfasi::eventFilter(QObject *nesne, QEvent *olay) {
  // A press opens the menu only while the field is empty; with text in it a click just places the
  // cursor. The event is passed on in both cases, so the field still takes focus.
  if (nesne == arama_ && olay->type() == QEvent::MouseButtonPress && arama_->text().isEmpty())
    arkaPlandaBaslat(aramaMenusuGoster(), kBilesen);
  return QWidget::eventFilter(nesne, olay);
}

void CihazlarSayfasi::keyPressEvent(QKeyEvent *olay) {
  if (olay->key() == Qt::Key_F5) {
    arkaPlandaBaslat(yenile(), kBilesen);
    return;
  }
  QWidget::keyPressEvent(olay);
}

void CihazlarSayfasi::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  // The button is in no layout and is placed by hand after each resize. On a page 800 high it
  // stands at y = 800 - 44 - 16 = 740, while the layout ends at 724. raise() keeps it above the
  // list.
  klasorDugmesi_->move(kDugmeBoslugu, height() - kKlasorDugmesi - kDugmeBoslugu);
  klasorDugmesi_->raise();
}

} // namespace kavilo
