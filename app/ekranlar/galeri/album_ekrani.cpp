/*
 * Shows albums as cards, renames, deletes and sends them, and edits which paired devices an album
 * is shared with. AlbumListeEkrani watches the albums and keeps one AlbumKarti for each visible
 * one; a card watches its own items and links and hands them to its AlbumIcerikIzgarasi. The
 * card's menu starts coroutines that ask through a dialog and then write to the database.
 * AlbumPaylasimEkrani keeps the selection in secim_ and on saving handles just the differences
 * from acilista_. Widgets can be destroyed while a coroutine waits, so a QPointer is tested before
 * their members are used again.
 */
#include "ekranlar/galeri/album_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/gonderim_girisi.h"
#include "l10n/app_l10n.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_seridi.h"
#include "widgets/cihazlar/cihaz_kapagi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/emoji_golgesiz_metin.h"
#include "widgets/emoji_parcalari.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/krater_kutu.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace kavilo {

namespace {

void gunlukYaz(const QString &m) { qInfo().noquote() << QStringLiteral("AlbumEkrani: ") + m; }

// A button label from a peer's text: shown as typed ("&" is no shortcut mark).
QString dugmeMetni(const QString &m) {
  QString s = m;
  return s.replace(u'&', QStringLiteral("&&"));
}

// The first user-perceived character of a text ("" for an empty one).
QString ilkKarakter(const QString &m) {
  const QList<qsizetype> s = karakterSinirlari(m);
  // The first boundary is the end of the first character, so an emoji made of several code units
  // stays whole.
  return s.isEmpty() ? QString() : m.left(s.first());
}

} // namespace

// ---- AlbumIcerikIzgarasi ----

AlbumIcerikIzgarasi::AlbumIcerikIzgarasi(QWidget *ust)
    : QWidget(ust), serit_(new BaglantiSeridi(kSeritKaroGenisligi, this)) {
  serit_->hide();
  // The loader announces pictures for other widgets too, so a repaint follows just for paths this
  // grid noted in paintEvent.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol) {
    if (istenenler_.contains(yol))
      update();
  });
}

// Keeps the first 12 items, three rows of four, which is the limit of the card's preview; the card
// itself still counts them all.
void AlbumIcerikIzgarasi::ogeleriAyarla(std::vector<Oge> ogeler) {
  if (ogeler.size() > 12)
    ogeler.resize(12);
  ogeler_ = std::move(ogeler);
  seridiGuncelle();
  update();
}

void AlbumIcerikIzgarasi::baglantilariAyarla(std::vector<Baglanti> baglantilar) {
  // Noted before the move, after which the list can no longer be asked.
  baglantiVar_ = !baglantilar.empty();
  serit_->baglantilariAyarla(std::move(baglantilar));
  seridiGuncelle();
}

void AlbumIcerikIzgarasi::seridiGuncelle() {
  // The card's preview may be lower than the strip in a narrow card: it takes what there is.
  serit_->setGeometry(4, 0, std::max(0, width() - 8), std::min(height(), int(kSeritYuksekligi)));
  // Links show just in an album without items; one item is enough to hide the strip.
  serit_->setVisible(ogeler_.empty() && baglantiVar_);
}

void AlbumIcerikIzgarasi::resizeEvent(QResizeEvent *) { seridiGuncelle(); }

// The width loses 4 px on either side and three gaps of 3 px, and four square cells share the
// rest. At 317 px a cell is (317 - 8 - 9) / 4 = 75, so the item at index 5 sits at x 82, y 77. A
// grid narrower than its gaps gives cells of width 0.
std::vector<QRectF> AlbumIcerikIzgarasi::hucreler() const {
  std::vector<QRectF> s;
  const qreal w = std::max<qreal>(0, (width() - 8 - 3 * 3) / 4.0);
  for (int i = 0; i < static_cast<int>(ogeler_.size()); ++i)
    s.emplace_back(4 + (i % 4) * (w + 3), (i / 4) * (w + 2), w, w);
  return s;
}

void AlbumIcerikIzgarasi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const std::vector<QRectF> h = hucreler();
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Oge &o = ogeler_[i];
    hucreGolgesiCiz(p, h[i], 8);
    bool bozuk = false;
    // The path is noted before drawing, so that a picture the loader delivers later causes a
    // repaint. Until then, and for items without a thumbnail, a dark placeholder cell is drawn.
    if (!o.thumbnailYolu.isEmpty())
      istenenler_.insert(o.thumbnailYolu);
    if (o.thumbnailYolu.isEmpty() ||
        !kayitliResimCiz(p, h[i], o.thumbnailYolu, ThumbnailYigini::kResimGenisligi, 8, &bozuk))
      koyuBosHucreCiz(p, h[i], 8, Simge::belge);
  }
}

// ---- AlbumKarti ----

namespace {

// Columns, row limit and gaps repeat the numbers that AlbumIcerikIzgarasi uses in hucreler and
// ogeleriAyarla, so a change has to be made in both places. The count stays 0 until the first
// items or links arrive.
KlasorKartiAyari albumKartiAyari(const Album &a) {
  KlasorKartiAyari k;
  k.baslik = a.ad;
  k.ikon = Simge::album;
  k.renk = widgets::tema().renkler.primary;
  k.kartAnahtari = QStringLiteral("album_") + QString::number(a.id);
  k.okGizle = !a.paylasimModu;
  k.dogalYukseklik = true;
  k.sutunSayisi = 4;
  k.enFazlaSatir = 3;
  k.izgaraOrani = 1;
  k.izgaraKenari = 4;
  k.sutunAraligi = 3;
  k.satirAraligi = 2;
  k.adet = 0;
  return k;
}

} // namespace

// The grid is created in the call to the base class and read back through icerik(), which is why
// the cast holds. Bases are initialised before members, so albumKartiAyari reads the album before
// it is moved into album_.
AlbumKarti::AlbumKarti(Album album, Veritabani &vt, QWidget *ust)
    : KlasorKarti(albumKartiAyari(album), new AlbumIcerikIzgarasi, {}, ust), album_(std::move(album)), vt_(vt),
      izgara_(static_cast<AlbumIcerikIzgarasi *>(icerik())) {
  dokunmaAyarla([this] { ac(); });
  if (!album_.paylasimModu) {
    auto *dugme = new QToolButton;
    dugme->setObjectName(QStringLiteral("album_secenekler"));
    dugme->setAutoRaise(true);
    temaliSimge(dugme, Simge::ucNokta, 18, temaRengi(&RenkSemasi::onSurface));
    dugme->setIconSize(QSize(18, 18));
    dugme->setToolTip(AppL10n::t(QStringLiteral("album_secenekler")));
    dugme->setAccessibleName(dugme->toolTip());
    connect(dugme, &QToolButton::clicked, this, [this] { secenekMenusu(); });
    eklerAyarla({dugme});
  }
  // Copied into both watches below. Each one renews its own half of the count and adds the other
  // half as last known: 5 items and 2 links give 7, whichever comes first.
  const auto guncelle = [this] {
    KlasorKartiAyari a = ayar();
    const int n = static_cast<int>(ogeler_.size()) + baglantiSayisi_;
    a.ogeSayisi = n;
    a.adet = n;
    ayarla(std::move(a));
  };
  ogeAboneligi_ = vt_.klasorler().albumOgeleriIzle(album_.id).dinle(this, [this, guncelle](const std::vector<Oge> &l) {
    // The card keeps the full list for gonder and the delete question, while the grid cuts its
    // copy.
    ogeler_ = l;
    izgara_->ogeleriAyarla(l);
    guncelle();
    emit ogelerGeldi();
  });
  baglantiAboneligi_ = vt_.baglantilar().albumBaglantilariniIzle(album_.id).dinle(
      this, [this, guncelle](const std::vector<Baglanti> &l) {
        baglantiSayisi_ = static_cast<int>(l.size());
        izgara_->baglantilariAyarla(l);
        guncelle();
      });
}

// Gives the keys of the entries the menu may show: none in paylasimModu, otherwise rename and
// delete, with share and send added when they are available. secenekMenusu filters its table by
// this list, so a new entry needs its key in both places.
QStringList AlbumKarti::secenekler() const {
  if (album_.paylasimModu)
    return {};
  QStringList s{QStringLiteral("ad")};
  if (albumDavetiVar())
    s << QStringLiteral("paylas");
  else
    birKezYaz(QStringLiteral("AlbumEkrani: albüm davetleri yok, albüm menüsünde paylaş yok"));
  if (gonderimVar())
    s << QStringLiteral("gonder");
  else
    birKezYaz(QStringLiteral("AlbumEkrani: gönderme ekranı yok, albüm menüsünde gönder yok"));
  s << QStringLiteral("sil");
  return s;
}

void AlbumKarti::secenekMenusu() {
  auto *menu = new QMenu(this);
  // popup returns at once, so the menu frees itself on closing and its entries act through their
  // signals.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const Tema &t = widgets::tema();
  struct Girdi {
    const char *deger;
    Simge ikon;
    const char *anahtar;
  };
  static const Girdi girdiler[] = {{"ad", Simge::kalem, "album_yeniden_adlandir"},
                                   {"paylas", Simge::grupEkle, "album_paylasima_ac"},
                                   {"gonder", Simge::gonder, "gonder"},
                                   {"sil", Simge::sil, "album_sil"}};
  const QStringList var = secenekler();
  QPointer<AlbumKarti> ben(this);
  for (const Girdi &g : girdiler) {
    const QString deger = QString::fromLatin1(g.deger);
    if (!var.contains(deger))
      continue;
    QAction *e =
        menu->addAction(simgeIkonu(g.ikon, 18, t.renkler.onSurface), AppL10n::t(QString::fromLatin1(g.anahtar)));
    connect(e, &QAction::triggered, this, [this, deger] {
      if (deger == u"ad")
        arkaPlandaBaslat(yenidenAdlandir(), QStringLiteral("AlbumEkrani"));
      else if (deger == u"paylas")
        arkaPlandaBaslat(albumPaylasimEkraniniAc(vt_, album_), QStringLiteral("AlbumEkrani"));
      else if (deger == u"gonder")
        arkaPlandaBaslat(gonder(), QStringLiteral("AlbumEkrani"));
      else if (deger == u"sil")
        arkaPlandaBaslat(sil(), QStringLiteral("AlbumEkrani"));
    });
  }
  menu->popup(QCursor::pos());
}

void AlbumKarti::bildir(const QString &metin) {
  KisaBildirim::goster(window(), metin);
  emit bildirildi(metin);
}

// Returns true once the new name is stored. A name that is empty or unchanged after trimming gives
// false without a message; a database error is logged, shown on the card if it still exists, and
// also gives false.
QCoro::Task<bool> AlbumKarti::adUygula(QString yeniAd) {
  const QString ad = yeniAd.trimmed();
  if (ad.isEmpty() || ad == album_.ad)
    co_return false;
  QPointer<AlbumKarti> ben(this);
  const qint64 id = album_.id;
  try {
    auto yazim = vt_.klasorler().albumYenidenAdlandir(id, ad);
    co_await std::move(yazim);
  } catch (...) {
    gunlukYaz(QStringLiteral("yeniden adlandırma: ") + hataMetni(std::current_exception()));
    if (ben)
      ben->bildir(AppL10n::t(QStringLiteral("album_islem_hatasi")));
    co_return false;
  }
  if (ben) {
    // With the name set here, albumlerGeldi finds it equal in a list that arrives later and keeps
    // this card with its running watches.
    ben->album_.ad = ad;
    KlasorKartiAyari a = ben->ayar();
    a.baslik = ad;
    ben->ayarla(std::move(a));
  }
  co_return true;
}

// The card does not remove itself: the list screen drops it when the album no longer arrives from
// the watch. That can happen during the wait, so the message is shown while the card still exists
// and skipped otherwise.
QCoro::Task<bool> AlbumKarti::silUygula() {
  QPointer<AlbumKarti> ben(this);
  const Album album = album_;
  try {
    auto silme = vt_.klasorler().albumSil(album.id);
    co_await std::move(silme);
  } catch (...) {
    gunlukYaz(QStringLiteral("silme: ") + hataMetni(std::current_exception()));
    if (ben)
      ben->bildir(AppL10n::t(QStringLiteral("album_islem_hatasi")));
    co_return false;
  }
  if (ben)
    ben->bildir(AppL10n::t(QStringLiteral("album_silindi"), {{QStringLiteral("ad"), album.ad}}));
  co_return true;
}

QCoro::Task<void> AlbumKarti::yenidenAdlandir() {
  QPointer<AlbumKarti> ben(this);
  // Deleted after the answer: a dialog deleted on close can go before its finished
  // signal reaches the waiting coroutine.
  QPointer<AlbumAdDialogu> d = new AlbumAdDialogu(album_.ad, window());
  auto soru = d->sor();
  const std::optional<QString> cevap = co_await std::move(soru);
  if (d)
    d->deleteLater();
  // The card may be gone after the time the dialog was open; an answer without a value means it
  // was cancelled.
  if (!ben || !cevap)
    co_return;
  auto uygula = ben->adUygula(*cevap);
  co_await std::move(uygula);
}

QCoro::Task<void> AlbumKarti::sil() {
  QPointer<AlbumKarti> ben(this);
  QPointer<AlbumSilDialogu> d = new AlbumSilDialogu(album_.ad, static_cast<int>(ogeler_.size()), window());
  auto soru = d->sor();
  const bool evet = co_await std::move(soru);
  if (d)
    d->deleteLater();
  if (!ben || !evet)
    co_return;
  auto uygula = ben->silUygula();
  co_await std::move(uygula);
}

QCoro::Task<void> AlbumKarti::gonder() {
  if (!gonderimVar()) {
    birKezYaz(QStringLiteral("AlbumEkrani: gönderme ekranı yok"));
    co_return;
  }
  std::vector<GonderimDosyasi> dosyalar;
  // Items with a cihazId and items without a local file path are left out, so the list can be
  // shorter than the album or even empty.
  for (const Oge &o : ogeler_)
    if (o.cihazId.isEmpty())
      if (const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o))
        dosyalar.push_back({o.tur, *yol});
  auto ac = gonderimEkraniniAc(vt_, std::move(dosyalar));
  co_await std::move(ac);
}

void AlbumKarti::ac() {
  AnaGaleriParametreleri p;
  p.baslik = album_.ad;
  p.albumId = album_.id;
  anasayfaEkranIt(new AnaGaleriEkrani(vt_, std::move(p)));
}

// ---- Dialogs ----

AlbumAdDialogu::AlbumAdDialogu(const QString &ad, QWidget *ust) : QDialog(ust) {
  setObjectName(QStringLiteral("album_ad_dialogu"));
  setWindowTitle(AppL10n::t(QStringLiteral("album_yeniden_adlandir_baslik")));
  setWindowModality(Qt::WindowModal);
  auto *d = new QVBoxLayout(this);
  auto *baslik = new QLabel(AppL10n::t(QStringLiteral("album_yeniden_adlandir_baslik")), this);
  baslik->setFont(SakinYuzey::gecerli().metinler.titleMedium.font());
  d->addWidget(baslik);
  auto *etiket = new QLabel(AppL10n::t(QStringLiteral("album_adi")), this);
  d->addWidget(etiket);
  alan_ = new QLineEdit(ad, this);
  alan_->setObjectName(QStringLiteral("album_adi"));
  etiket->setBuddy(alan_);
  d->addWidget(alan_);
  auto *dugmeler = new QDialogButtonBox(this);
  auto *iptal = dugmeler->addButton(AppL10n::t(QStringLiteral("iptal")), QDialogButtonBox::RejectRole);
  auto *kaydet = dugmeler->addButton(AppL10n::t(QStringLiteral("kaydet")), QDialogButtonBox::AcceptRole);
  kaydet->setObjectName(QStringLiteral("kaydet"));
  kaydet->setDefault(true);
  iptal->setObjectName(QStringLiteral("iptal"));
  connect(dugmeler, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(dugmeler, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(alan_, &QLineEdit::returnPressed, this, &QDialog::accept);
  d->addWidget(dugmeler);
  setMinimumWidth(340);
  alan_->setFocus();
  alan_->selectAll();
}

QCoro::Task<std::optional<QString>> AlbumAdDialogu::sor() {
  // The answer is taken when it is given: a dialog deleted on close is gone afterwards.
  auto cevap = std::make_shared<std::optional<QString>>();
  // accepted is emitted before finished, so the answer is there when the wait below ends. A
  // rejected dialog leaves the optional without a value.
  connect(this, &QDialog::accepted, this, [this, cevap] { *cevap = alan_->text(); });
  open();
  alan_->setFocus();
  co_await qCoro(this, &QDialog::finished);
  co_return *cevap;
}

AlbumSilDialogu::AlbumSilDialogu(const QString &ad, int ogeSayisi, QWidget *ust) : QDialog(ust) {
  setObjectName(QStringLiteral("album_sil_dialogu"));
  setWindowModality(Qt::WindowModal);
  const QString baslikMetni = AppL10n::t(QStringLiteral("album_sil_baslik"), {{QStringLiteral("ad"), ad}});
  setWindowTitle(baslikMetni);
  auto *d = new QVBoxLayout(this);
  auto *baslik = new QLabel(baslikMetni, this);
  // The title holds the album's name; as plain text, markup in a name is displayed and not
  // interpreted.
  baslik->setTextFormat(Qt::PlainText);
  baslik->setWordWrap(true);
  baslik->setFont(SakinYuzey::gecerli().metinler.titleMedium.font());
  d->addWidget(baslik);
  icerik_ = AppL10n::t(QStringLiteral("album_sil_icerik"), {{QStringLiteral("sayi"), QString::number(ogeSayisi)}});
  auto *icerik = new QLabel(icerik_, this);
  icerik->setTextFormat(Qt::PlainText);
  icerik->setWordWrap(true);
  d->addWidget(icerik);
  auto *dugmeler = new QDialogButtonBox(this);
  auto *iptal = dugmeler->addButton(AppL10n::t(QStringLiteral("iptal")), QDialogButtonBox::RejectRole);
  iptal->setObjectName(QStringLiteral("iptal"));
  sil_ = dugmeler->addButton(AppL10n::t(QStringLiteral("album_sil_onay")), QDialogButtonBox::AcceptRole);
  sil_->setObjectName(QStringLiteral("album_sil_onay"));
  sil_->setDefault(true);
  connect(dugmeler, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(dugmeler, &QDialogButtonBox::rejected, this, &QDialog::reject);
  d->addWidget(dugmeler);
  setMinimumWidth(360);
}

QCoro::Task<bool> AlbumSilDialogu::sor() {
  // Closing the dialog in another way than accepting it leaves this false, so the album is kept.
  auto evet = std::make_shared<bool>(false);
  connect(this, &QDialog::accepted, this, [evet] { *evet = true; });
  open();
  co_await qCoro(this, &QDialog::finished);
  co_return *evet;
}

// ---- AlbumListeEkrani ----

AlbumListeEkrani::AlbumListeEkrani(Veritabani &vt, Suzgec suzgec, std::optional<QString> baslik, QWidget *ust)
    : QWidget(ust), vt_(vt), suzgec_(std::move(suzgec)) {
  setObjectName(QStringLiteral("album_liste_ekrani"));
  auto *d = new QVBoxLayout(this);
  d->setContentsMargins(0, 0, 0, 0);
  d->setSpacing(0);
  d->addWidget(ekranCubuguYap(
      baslik.value_or(AppL10n::t(QStringLiteral("anasayfa_albumler"))), CubukDugmesi::geri,
      [this] { ekraniKapat(this); }, this));
  auto *bos = new QLabel(AppL10n::t(QStringLiteral("genel_oge_yok")), this);
  bos->setAlignment(Qt::AlignCenter);
  bos_ = bos;
  d->addWidget(bos_, 1);
  liste_ = new KlasorKartiListesi(true, QMargins(10, 8, 10, 4 + 24));
  kaydirici_ = new KartKaydirici(liste_, this);
  // Hidden at first, so the empty text shows until the first list arrives; from then on
  // albumlerGeldi shows exactly one of the two.
  kaydirici_->hide();
  d->addWidget(kaydirici_, 1);
  abonelik_ = vt_.klasorler().albumleriIzle().dinle(
      this, [this](const std::vector<Album> &l) { albumlerGeldi(l); },
      [](std::exception_ptr e) { gunlukYaz(QStringLiteral("albüm izlemesi: ") + hataMetni(e)); });
}

// isHidden tells the state set on the label itself; isVisible would also be false while the whole
// screen is not shown.
bool AlbumListeEkrani::bosMetinGorunur() const { return !bos_->isHidden(); }

// Runs for each list the watch delivers. Matching cards move from kartlar_ to yeni in the order of
// the new list, and those left behind are deleted. An album whose name or paylasimModu differs
// gets a fresh card, because the card decides on its options button in its constructor. A missing
// filter lets every album through.
void AlbumListeEkrani::albumlerGeldi(const std::vector<Album> &albumler) {
  geldi_ = true;
  std::vector<Album> gorunen;
  for (const Album &a : albumler)
    if (!suzgec_ || suzgec_(a))
      gorunen.push_back(a);
  // Cards of albums still listed stay (their watches run on); the others go.
  std::vector<AlbumKarti *> yeni;
  std::vector<QWidget *> kartlar;
  for (const Album &a : gorunen) {
    auto it = std::find_if(kartlar_.begin(), kartlar_.end(), [&](AlbumKarti *k) { return k->album().id == a.id; });
    AlbumKarti *k = nullptr;
    if (it != kartlar_.end() && (*it)->album().ad == a.ad && (*it)->album().paylasimModu == a.paylasimModu) {
      k = *it;
      // Taken out of the old list, so it is neither matched twice nor deleted below.
      kartlar_.erase(it);
    } else {
      k = new AlbumKarti(a, vt_);
    }
    yeni.push_back(k);
    kartlar.push_back(k);
  }
  // Deferred, so the old cards still exist while kartlariAyarla puts the new ones in place.
  for (AlbumKarti *k : kartlar_)
    k->deleteLater();
  kartlar_ = std::move(yeni);
  liste_->kartlariAyarla(kartlar);
  bos_->setVisible(kartlar_.empty());
  kaydirici_->setVisible(!kartlar_.empty());
  emit listelendi();
}

// ---- AlbumPaylasimEkrani ----

namespace {

// Side margin of the page and gap between device cells in px; sutunSayisi and gridiYerlestir
// compute with both.
constexpr int kKenar = 12;
constexpr int kAra = 10;

QLabel *baslikEtiketi(const QString &anahtar, QWidget *ust) {
  auto *l = new QLabel(AppL10n::t(anahtar), ust);
  l->setTextFormat(Qt::PlainText);
  l->setFont(SakinYuzey::gecerli().metinler.titleSmall.font());
  return l;
}

// The floating save button: its label and a check, or a small ring while saving.
class KaydetDugmesi final : public QPushButton {
public:
  explicit KaydetDugmesi(QWidget *ust) : QPushButton(ust) {
    setObjectName(QStringLiteral("album_paylas_kaydet"));
    setText(AppL10n::t(QStringLiteral("kaydet")));
    setIcon(simgeIkonu(Simge::onay, 18, widgets::tema().renkler.onPrimaryContainer));
    setMinimumHeight(48);
  }
  // Changes just the look; the screen's own kaydediliyor_ is what blocks a second save.
  void kaydediliyor(bool k) {
    kaydediliyor_ = k;
    setText(k ? QString() : AppL10n::t(QStringLiteral("kaydet")));
    setIcon(k ? QIcon() : simgeIkonu(Simge::onay, 18, widgets::tema().renkler.onPrimaryContainer));
    update();
  }

protected:
  void paintEvent(QPaintEvent *e) override {
    QPushButton::paintEvent(e);
    if (!kaydediliyor_)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().buttonText().color(), 2));
    const QRectF r(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
    // Qt counts arcs in sixteenths of a degree: the ring starts at 12 o'clock and runs 270 degrees
    // counterclockwise, leaving the upper right quarter open.
    p.drawArc(r.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
  }

private:
  bool kaydediliyor_ = false;
};

} // namespace

// Connections missing from baglantilar are filled with the running services, so a caller can
// supply its own. The first ciz shows the waiting state, because cihazlar_ has no value yet; yukle
// fills it and draws again.
AlbumPaylasimEkrani::AlbumPaylasimEkrani(Veritabani &vt, Album album, AlbumPaylasimBaglantilari baglantilar,
                                         QWidget *ust)
    : QWidget(ust), vt_(vt), album_(std::move(album)), b_(std::move(baglantilar)) {
  setObjectName(QStringLiteral("album_paylasim_ekrani"));
  if (!b_.iletisim && albumDavetiVar())
    b_.iletisim = IletisimArayuzu::ornek();
  // The default passes the change to the LAN service and does nothing while lanAg is null. The
  // lambda captures nothing, and its parameter is taken by value so that it lives in the
  // coroutine's frame across the wait.
  if (!b_.paylasimDegisti)
    b_.paylasimDegisti = [](QString cihazId) -> QCoro::Task<void> {
      if (!lanAg)
        co_return;
      auto degisim = lanAg->paylasimDegisti(cihazId);
      co_await std::move(degisim);
    };
  auto *d = new QVBoxLayout(this);
  d->setContentsMargins(0, 0, 0, 0);
  d->setSpacing(0);
  d->addWidget(ekranCubuguYap(
      AppL10n::t(QStringLiteral("album_paylasima_ac")), CubukDugmesi::kapat, [this] { kapat(); }, this));
  auto *alan = new QScrollArea(this);
  alan->setFrameShape(QFrame::NoFrame);
  alan->setWidgetResizable(true);
  alan->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  icerik_ = new QWidget;
  govde_ = new QVBoxLayout(icerik_);
  govde_->setContentsMargins(kKenar, 8, kKenar, 8);
  govde_->setSpacing(8);
  alan->setWidget(icerik_);
  d->addWidget(alan, 1);
  auto *kaydetDugmesi = new KaydetDugmesi(this);
  kaydetDugmesi_ = kaydetDugmesi;
  kaydetDugmesi_->hide();
  connect(kaydetDugmesi_, &QPushButton::clicked, this, [this] {
    if (!kaydediliyor_)
      arkaPlandaBaslat(kaydet(), QStringLiteral("AlbumPaylasim"));
  });
  ciz();
  arkaPlandaBaslat(yukle(), QStringLiteral("AlbumPaylasim"));
}

const std::vector<Cihaz> &AlbumPaylasimEkrani::cihazlar() const {
  static const std::vector<Cihaz> bos;
  return cihazlar_ ? *cihazlar_ : bos;
}

// Reads everything into locals and moves it into the screen in one step at the end. A screen
// closed during the load is therefore not touched, and ciz never sees a list of devices without
// its groups and selection.
QCoro::Task<void> AlbumPaylasimEkrani::yukle() {
  QPointer<AlbumPaylasimEkrani> ben(this);
  Veritabani &vt = vt_;
  const qint64 albumId = album_.id;
  std::vector<Cihaz> cihazlar;
  QSet<QString> acilista;
  std::map<QString, std::pair<Grup, QStringList>> gruplar;
  try {
    auto okuma = vt.cihazlar().tumCihazlar();
    const std::vector<Cihaz> hepsi = co_await std::move(okuma);
    // Family and friends whose pairing is intact and who hold a token; never own devices.
    for (const Cihaz &c : hepsi)
      if ((c.katman == 1 || c.katman == 2) && !c.eslesmeKoptu && !c.guvenToken.isEmpty())
        cihazlar.push_back(c);
    // Stable, so within family (1) and friends (2) the devices keep the order of the query.
    std::stable_sort(cihazlar.begin(), cihazlar.end(),
                     [](const Cihaz &a, const Cihaz &b) { return a.katman < b.katman; });
    SenkronAyarlariServisi servis(vt);
    for (const Cihaz &c : cihazlar) {
      auto izin = servis.albumIzinTuru(c.cihazId, albumId);
      // A permission other than yok counts as shared and enters the starting selection.
      if (co_await std::move(izin) != IzinTuru::yok)
        acilista.insert(c.cihazId);
    }
    // Groups keep just the active members offered on this page: a group of 5 with 3 offered
    // devices is shown with 3, and one with none is left out.
    QSet<QString> sunulan;
    for (const Cihaz &c : cihazlar)
      sunulan.insert(c.cihazId);
    auto grupOkuma = vt.iletisim().tumGruplar();
    const std::vector<Grup> tumGruplar = co_await std::move(grupOkuma);
    for (const Grup &g : tumGruplar) {
      if (g.durum != u"aktif")
        continue;
      auto uyeOkuma = vt.iletisim().grupUyeleriGetir(g.kumeId);
      const std::vector<GrupUyesi> uyeler = co_await std::move(uyeOkuma);
      QStringList idler;
      for (const GrupUyesi &u : uyeler)
        if (u.durum == u"aktif" && sunulan.contains(u.cihazId) && !idler.contains(u.cihazId))
          idler << u.cihazId;
      if (!idler.isEmpty())
        gruplar.emplace(g.kumeId, std::make_pair(g, idler));
    }
  } catch (...) {
    gunlukYaz(QStringLiteral("yükleme: ") + hataMetni(std::current_exception()));
  }
  if (!ben)
    co_return;
  ben->cihazlar_ = std::move(cihazlar);
  ben->acilista_ = acilista;
  // The selection starts equal to acilista_, so saving without a change finds no difference.
  ben->secim_ = acilista;
  ben->gruplar_ = std::move(gruplar);
  ben->ciz();
  emit ben->yuklemeBitti();
}

void AlbumPaylasimEkrani::ciz() {
  // takeAt hands over the layout item but does not free its widget, so the item is deleted at once
  // and the widget through the event loop. Spacers have no widget.
  while (QLayoutItem *i = govde_->takeAt(0)) {
    if (QWidget *w = i->widget())
      w->deleteLater();
    delete i;
  }
  // These lists hold plain pointers to the widgets just dropped, so they have to be emptied with
  // them.
  kapaklar_.clear();
  cipler_.clear();
  izgaralar_.clear();
  // No value means still loading; an empty list, handled further down, means loaded with nobody to
  // share with.
  if (!cihazlar_) {
    auto *yukleniyor = new QLabel(QStringLiteral("…"), icerik_);
    yukleniyor->setAlignment(Qt::AlignCenter);
    govde_->addWidget(yukleniyor, 1);
    kaydetDugmesi_->hide();
    return;
  }
  const Tema &t = widgets::tema();
  // The header card: the album's name and what sharing does.
  auto *baslik = new QWidget;
  auto *bd = new QHBoxLayout(baslik);
  bd->setContentsMargins(12, 12, 12, 12);
  auto *ikon = new QLabel;
  temaliSimge(ikon, Simge::album, 28, temaRengi(&RenkSemasi::primary));
  bd->addWidget(ikon, 0, Qt::AlignTop);
  auto *metinler = new QVBoxLayout;
  MetinStili kalin = t.metinler.titleMedium;
  kalin.kalinlik = 700;
  auto *ad = new EmojiGolgesizMetin(album_.ad, kalin, 1, Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter);
  ad->setObjectName(QStringLiteral("album_adi"));
  metinler->addWidget(ad);
  auto *aciklama = new QLabel(AppL10n::t(QStringLiteral("album_paylasim_aciklama")));
  aciklama->setTextFormat(Qt::PlainText);
  aciklama->setWordWrap(true);
  QPalette pal = aciklama->palette();
  pal.setColor(QPalette::WindowText, widgets::yuzeyUstuIkincil(t));
  aciklama->setPalette(pal);
  QFont kucuk = t.metinler.bodySmall.font();
  aciklama->setFont(kucuk);
  metinler->addWidget(aciklama);
  bd->addLayout(metinler, 1);
  govde_->addWidget(new KraterKutu(baslik, 16, QMargins(0, 0, 0, 0), false, {}, icerik_));
  if (cihazlar_->empty()) {
    auto *yok = new QLabel(AppL10n::t(QStringLiteral("album_paylasim_aile_yok")), icerik_);
    yok->setObjectName(QStringLiteral("album_paylasim_aile_yok"));
    yok->setTextFormat(Qt::PlainText);
    yok->setAlignment(Qt::AlignCenter);
    yok->setWordWrap(true);
    govde_->addWidget(yok, 1);
    kaydetDugmesi_->hide();
    return;
  }
  if (!gruplar_.empty()) {
    govde_->addWidget(baslikEtiketi(QStringLiteral("album_paylasim_gruplar"), icerik_));
    auto *satir = new QWidget(icerik_);
    auto *sd = new QHBoxLayout(satir);
    sd->setContentsMargins(0, 0, 0, 0);
    sd->setSpacing(8);
    for (const auto &[kumeId, g] : gruplar_) {
      // A group's emoji shows its first character only.
      const QString etiket = ilkKarakter(g.first.simge) + QStringLiteral("  ") + g.first.ad + QStringLiteral(" · ") +
                             QString::number(g.second.size());
      auto *cip = new QPushButton(dugmeMetni(etiket), satir);
      // cihazSec and grupAyarla get the id back from this name by cutting its first 5 characters,
      // so the prefix must keep that length.
      cip->setObjectName(QStringLiteral("grup_") + kumeId);
      cip->setCheckable(true);
      cip->setChecked(grupSecili(kumeId));
      const QString id = kumeId;
      // clicked is not emitted by setChecked, so renewing the marks after a selection does not run
      // grupAyarla again.
      connect(cip, &QPushButton::clicked, this, [this, id](bool acik) { grupAyarla(id, acik); });
      sd->addWidget(cip);
      cipler_.push_back(cip);
    }
    sd->addStretch(1);
    govde_->addWidget(satir);
  }
  bool arkadasVar = false;
  for (const Cihaz &c : *cihazlar_)
    arkadasVar = arkadasVar || c.katman == 2;
  for (const qint64 katman : {1, 2}) {
    std::vector<const Cihaz *> bu;
    for (const Cihaz &c : *cihazlar_)
      if (c.katman == katman)
        bu.push_back(&c);
    if (bu.empty())
      continue;
    govde_->addWidget(baslikEtiketi(katman == 1 ? QStringLiteral("album_paylasim_aile_cihazlari")
                                                : QStringLiteral("album_paylasim_arkadas_cihazlari"),
                                    icerik_));
    auto *izgara = new QWidget(icerik_);
    std::vector<CihazKapagi *> hucreler;
    for (const Cihaz *c : bu) {
      const QString id = c->cihazId;
      auto *k = new CihazKapagi(
          *c, &vt_, [this, id] { cihazSec(id); }, secim_.contains(id), izgara);
      k->setAccessibleName(c->ad);
      kapaklar_.push_back(k);
      hucreler.push_back(k);
    }
    // The cells sit in no layout; gridiYerlestir places them and needs this pairing of grid and
    // cells.
    izgaralar_.emplace_back(izgara, std::move(hucreler));
    govde_->addWidget(izgara);
    // The last section leaves 96 px below it, room for the save button that floats over the page.
    // That is the friends' section if there are friends, otherwise the family's.
    const bool sonuncu = katman == 2 || !arkadasVar;
    govde_->addSpacing(sonuncu ? 96 : 8);
  }
  govde_->addStretch(1);
  kaydetDugmesi_->show();
  kaydetDugmesi_->raise();
  gridiYerlestir();
}

// The widest cell aimed at is a third of the window's shorter side, less margins and gaps. For a
// window of 1000 by 700 that is (700 - 24 - 20) / 3 = 218.7. A content width of 1000 leaves 976,
// and 976 / 228.7 = 4.27 rounds up to 5 columns. The lower bounds of 1 keep the divisions valid in
// a tiny window.
int AlbumPaylasimEkrani::sutunSayisi() const {
  const QWidget *p = window();
  const int kisa = std::min(p->width(), p->height());
  const qreal enGenis = std::max<qreal>(1, (kisa - 2 * kKenar - 2 * kAra) / 3.0);
  const qreal kullanilan = std::max(1, icerik_->width() - 2 * kKenar);
  return std::max(1, static_cast<int>(std::ceil(kullanilan / (enGenis + kAra))));
}

// With 976 px and 5 columns a cell is (976 - 40) / 5 = 187.2 wide and about 260 high. Seven
// devices need (7 + 4) / 5 = 2 rows in integer division, so the grid gets a fixed height of about
// 2 * 260 + 10 = 530 px, which the scroll area relies on.
void AlbumPaylasimEkrani::gridiYerlestir() {
  const int sutun = sutunSayisi();
  const qreal kullanilan = std::max(1, icerik_->width() - 2 * kKenar);
  const qreal w = (kullanilan - (sutun - 1) * kAra) / sutun;
  const qreal h = w / 0.72;
  for (auto &[izgara, hucreler] : izgaralar_) {
    const int n = static_cast<int>(hucreler.size());
    const int satir = (n + sutun - 1) / sutun;
    izgara->setFixedHeight(static_cast<int>(std::ceil(satir * h + std::max(0, satir - 1) * kAra)));
    for (int i = 0; i < n; ++i)
      hucreler[static_cast<std::size_t>(i)]->setGeometry(
          QRectF((i % sutun) * (w + kAra), (i / sutun) * (h + kAra), w, h).toAlignedRect());
  }
  const QSize s = kaydetDugmesi_->sizeHint().expandedTo(QSize(140, 48));
  // Placed by hand 16 px from the lower right corner, outside the layout, so each resize has to
  // come through here.
  kaydetDugmesi_->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
}

void AlbumPaylasimEkrani::resizeEvent(QResizeEvent *) {
  gridiYerlestir();
  // Run once more from the event loop: the scroll area may give icerik_ its new width after this
  // event, and the cells are measured from that width.
  QMetaObject::invokeMethod(
      this, [this] { gridiYerlestir(); }, Qt::QueuedConnection);
}

void AlbumPaylasimEkrani::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    kapat();
    return;
  }
  QWidget::keyPressEvent(e);
}

// secim_ is the single source of the marks. After a change each cover and each group chip is set
// from it, so ticking the last missing member also marks the group.
void AlbumPaylasimEkrani::cihazSec(const QString &cihazId) {
  if (secim_.contains(cihazId))
    secim_.remove(cihazId);
  else
    secim_.insert(cihazId);
  for (CihazKapagi *k : kapaklar_)
    k->seciliAyarla(secim_.contains(k->cihaz().cihazId));
  for (QPushButton *c : cipler_)
    c->setChecked(grupSecili(c->objectName().mid(5)));
}

// A group is selected when all its offered members are; an unknown id counts as not selected.
// yukle leaves out groups without members, so an empty list cannot make one look selected.
bool AlbumPaylasimEkrani::grupSecili(const QString &kumeId) const {
  const auto it = gruplar_.find(kumeId);
  if (it == gruplar_.end())
    return false;
  for (const QString &id : it->second.second)
    if (!secim_.contains(id))
      return false;
  return true;
}

// Switching a group off removes its members even when another marked group holds them too; that
// group's chip then loses its mark in the last loop.
void AlbumPaylasimEkrani::grupAyarla(const QString &kumeId, bool acik) {
  const auto it = gruplar_.find(kumeId);
  if (it == gruplar_.end())
    return;
  for (const QString &id : it->second.second) {
    if (acik)
      secim_.insert(id);
    else
      secim_.remove(id);
  }
  for (CihazKapagi *k : kapaklar_)
    k->seciliAyarla(secim_.contains(k->cihaz().cihazId));
  for (QPushButton *c : cipler_)
    c->setChecked(grupSecili(c->objectName().mid(5)));
}

void AlbumPaylasimEkrani::kapat() {
  // Emitted first, while the screen is still whole, since ekraniKapat may lead to its deletion.
  emit kapatildi();
  ekraniKapat(this);
}

// Works in three stages: it invites or withdraws device by device, then notifies the devices whose
// permission was withdrawn, then reports on the screen if that still exists. What the stages need
// is copied at the start, so the work goes on when the screen is closed in between.
QCoro::Task<void> AlbumPaylasimEkrani::kaydet() {
  if (kaydediliyor_ || !cihazlar_)
    co_return;
  QPointer<AlbumPaylasimEkrani> ben(this);
  kaydediliyor_ = true;
  static_cast<KaydetDugmesi *>(kaydetDugmesi_)->kaydediliyor(true);
  Veritabani &vt = vt_;
  const Album album = album_;
  const std::vector<Cihaz> cihazlar = *cihazlar_;
  const QSet<QString> secim = secim_;
  // Starts as the saved state and follows each finished step; comparing it with secim gives the
  // work left to do.
  QSet<QString> paylasilan = acilista_;
  IletisimArayuzu *iletisim = b_.iletisim;
  const auto paylasimDegisti = b_.paylasimDegisti;
  int davet = 0;
  QStringList kapatilan;
  bool basarisiz = false;
  try {
    // Thrown inside the try, so a missing service ends in the same message as other failures.
    if (!iletisim)
      throw std::runtime_error("iletişim servisi yok");
    auto uuidOkuma = vt.klasorler().albumOgeUuidleri(album.id);
    const QStringList uuidler = co_await std::move(uuidOkuma);
    auto satirOkuma = vt.ogeler().ogeleriGetir(uuidler);
    const std::vector<Oge> satirlar = co_await std::move(satirOkuma);
    QHash<QString, const Oge *> uuiddenSatir;
    for (const Oge &o : satirlar)
      uuiddenSatir.insert(o.uuid, &o);
    qint64 toplam = 0;
    QString kapak;
    // Walks the ids in the order of the query, so the cover is the first item there with a
    // thumbnail. An id without a row adds nothing to the size but still counts in the number sent.
    for (const QString &u : uuidler)
      if (const Oge *o = uuiddenSatir.value(u)) {
        toplam += o->boyut;
        if (kapak.isEmpty() && !o->thumbnailYolu.isEmpty())
          kapak = o->thumbnailYolu;
      }
    SenkronAyarlariServisi servis(vt);
    for (const Cihaz &c : cihazlar) {
      const bool simdi = secim.contains(c.cihazId);
      const bool once = paylasilan.contains(c.cihazId);
      // Nothing to do for an unchanged device. With A and B shared before and B and C selected
      // now, B is skipped, A is withdrawn and C is invited.
      if (simdi == once)
        continue;
      if (simdi) {
        auto davetGorevi = iletisim->albumDavetGonder(c.cihazId, album.ad, album.id, toplam, kapak, uuidler.size());
        co_await std::move(davetGorevi);
        ++davet;
        // Sent stays sent: a second press does not invite this device again.
        paylasilan.insert(c.cihazId);
        if (ben)
          ben->acilista_ = paylasilan;
      } else {
        // The permission is stored as yok before the device hears of it, so a failed message does
        // not leave it open on this side.
        auto ayar = servis.albumAyariniKaydet(album.id, c.cihazId, IzinTuru::yok);
        co_await std::move(ayar);
        auto kapanis = iletisim->albumIzniKapandi(c.cihazId, album.id);
        co_await std::move(kapanis);
        kapatilan << c.cihazId;
        paylasilan.remove(c.cihazId);
        if (ben)
          ben->acilista_ = paylasilan;
      }
    }
  } catch (...) {
    basarisiz = true;
    gunlukYaz(QStringLiteral("paylaşım kaydedilemedi: ") + hataMetni(std::current_exception()));
  }
  // Withdrawn permissions reach the devices even when a later step failed.
  if (!kapatilan.isEmpty()) {
    try {
      auto uuidOkuma = vt.klasorler().albumOgeUuidleri(album.id);
      const QStringList uuidler = co_await std::move(uuidOkuma);
      // The items are stamped before the notices go out; a failure here is logged and the notices
      // still follow.
      auto damga = vt.ogeler().ogelerDamgala(uuidler);
      co_await std::move(damga);
    } catch (...) {
      gunlukYaz(QStringLiteral("öğeler damgalanamadı: ") + hataMetni(std::current_exception()));
    }
    for (const QString &id : std::as_const(kapatilan)) {
      // One try for each device, so a failure with one does not keep the others from being told.
      try {
        auto degisim = paylasimDegisti(id);
        co_await std::move(degisim);
      } catch (...) {
        gunlukYaz(QStringLiteral("paylaşım değişikliği bildirilemedi: ") + hataMetni(std::current_exception()));
      }
    }
  }
  if (!ben)
    co_return;
  // After a failure the screen stays open with its selection, and the button works again for
  // another attempt.
  if (basarisiz) {
    ben->kaydediliyor_ = false;
    static_cast<KaydetDugmesi *>(ben->kaydetDugmesi_)->kaydediliyor(false);
    const QString m = AppL10n::t(QStringLiteral("album_paylasim_kaydedilemedi"));
    KisaBildirim::goster(ben, m);
    emit ben->bildirildi(m);
    co_return;
  }
  // Invitations sent take precedence in the message. Without them an empty selection means that
  // sharing has ended, and otherwise the number of selected devices is given.
  QString metin;
  if (davet > 0)
    metin = AppL10n::t(QStringLiteral("album_davet_gonderildi"),
                       {{QStringLiteral("ad"), album.ad}, {QStringLiteral("sayi"), QString::number(davet)}});
  else if (secim.isEmpty())
    metin = AppL10n::t(QStringLiteral("album_paylasim_kapandi"), {{QStringLiteral("ad"), album.ad}});
  else
    metin = AppL10n::t(QStringLiteral("album_paylasildi"),
                       {{QStringLiteral("ad"), album.ad}, {QStringLiteral("sayi"), QString::number(secim.size())}});
  // Taken before kapat, because the notice has to appear on the window that remains. A screen
  // without a parent is its own window and goes away, so no notice is shown then.
  QPointer<QWidget> alt = ben->parentWidget() ? ben->window() : nullptr;
  emit ben->bildirildi(metin);
  ben->kapat();
  if (alt)
    KisaBildirim::goster(alt, metin);
}

QCoro::Task<void> albumPaylasimEkraniniAc(Veritabani &vt, Album album) {
  if (!albumDavetiVar()) {
    birKezYaz(QStringLiteral("AlbumEkrani: albüm davetleri yok, paylaşım ekranı açılmıyor"));
    co_return;
  }
  auto *ekran = new AlbumPaylasimEkrani(vt, std::move(album));
  // Weak, because anasayfaEkranIt deletes the page at once when there is no navigator, and then
  // there is nothing to wait for. Otherwise the task completes when the page is destroyed.
  QPointer<AlbumPaylasimEkrani> izle(ekran);
  anasayfaEkranIt(ekran);
  if (izle)
    co_await qCoro(izle.data(), &QObject::destroyed);
}

} // namespace kavilo
