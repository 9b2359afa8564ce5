/*
 * Builds a device's detail page: a title bar over a backdrop tinted by connection state, an
 * offline band, a column of cards and a list of received items. Most content comes from database
 * streams that call back into the page, while the outgoing card is filled by a coroutine that runs
 * after opening. The constructor builds the widgets first and leaves the network work to the event
 * loop. The coroutines hold a QPointer to their page and test it after an await before touching
 * members, since the page may be closed meanwhile. A separate page here shows what was sent to the
 * device, using the same two-pass loading.
 */
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/cihazlar/cihaz_giden_ogeler.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/iletisim_acici.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/cihaz_son_acilma.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "servisler/yedek/manuel_yedekleme_akisi.h"
#include "servisler/yedek/uzak_indeks_servisi.h"
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/ozet_sorgulari.h"
#include "veritabani/paylasim_etiketi.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/klasor_karti.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazDetay");
// The bar widget and the painted backdrop are both this value plus 12, so 68 pixels. The
// constructor and paintEvent each do that sum, and a change in one needs the same change in the
// other.
constexpr int kUstBar = 56;

QColor _karistir(const QColor &alt, const QColor &renk, qreal opaklik) {
  return QColor::fromRgbF(float(alt.redF() + (renk.redF() - alt.redF()) * opaklik),
                          float(alt.greenF() + (renk.greenF() - alt.greenF()) * opaklik),
                          float(alt.blueF() + (renk.blueF() - alt.blueF()) * opaklik));
}

QLabel *_metin(const QString &m, QWidget *ust, bool kalin = false, qreal olcek = 1.0) {
  auto *l = new QLabel(m, ust);
  // Device and file names end up in these labels; plain text shows a name containing markup
  // characters literally instead of letting QLabel detect rich text.
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setBold(kalin);
  if (olcek != 1.0)
    f.setPointSizeF(f.pointSizeF() * olcek);
  l->setFont(f);
  return l;
}

// Takes over a page that was created without a parent. With no navigation hook set, the page is
// deleted here, so a caller must not use the pointer after this call.
void _it(QWidget *sayfa) {
  if (auto &it = ekranKancalari().it)
    it(sayfa);
  else {
    birKezYaz(QStringLiteral("CihazDetay: gezgin yok → ekran açılmadı."));
    delete sayfa;
  }
}

void _galeriAc(Veritabani &db, AnaGaleriParametreleri p) { _it(new AnaGaleriEkrani(db, std::move(p))); }

// Groups items by kind, in the order in which the kinds first appear. Kinds A, B, A with sizes 10,
// 5, 20 give A with 2 items and 30 bytes, then B with 1 item and 5 bytes. An empty list gives an
// empty summary.
OzetSorgulari::TurOzeti _turOzeti(const std::vector<Oge> &l) {
  OzetSorgulari::TurOzeti t;
  for (const Oge &o : l) {
    auto it = std::find_if(t.begin(), t.end(), [&o](const auto &e) { return e.first == o.tur; });
    if (it == t.end()) {
      t.push_back({o.tur, {}});
      // The iterator from the search is no longer usable after push_back, so it is taken again at
      // the new last entry.
      it = t.end() - 1;
    }
    ++it->second.adet;
    it->second.boyut += o.boyut;
  }
  return t;
}

// A folder card of the device whose count, size and thumbnails follow its streams and
// whose accent follows the connection state.
class ButonKart final : public QObject {
public:
  // The card is the QObject parent, so this helper is deleted with it and callers need not keep
  // the pointer. The device row is a copy taken here; only its connection state is asked for anew
  // on each recolouring.
  ButonKart(KlasorKarti *kart, Cihaz cihaz, Veritabani &db) : QObject(kart), kart_(kart), cihaz_(std::move(cihaz)), db_(db) {
    new CihazBaglantiCanli(this, [this] { renklendir(); });
    renklendir();
  }
  void ozet(const OzetSorgulari::TurOzeti &t) {
    qint64 adet = 0, boyut = 0;
    for (const auto &[tur, o] : t) {
      adet += o.adet;
      boyut += o.boyut;
    }
    // ayarla takes the whole settings object, so a change starts from the card's current one.
    // Starting from a fresh object would lose the title, the key and the colour set by renklendir.
    KlasorKartiAyari a = kart_->ayar();
    a.adet = adet;
    a.ogeSayisi = int(adet);
    // A total of 0 bytes leaves the size text empty instead of showing a formatted zero.
    a.boyutMetni = boyut > 0 ? boyutFormatla(boyut) : QString();
    kart_->ayarla(a);
  }
  // Replaces the card's thumbnails with a new stack. A card without a content widget, or whose
  // content has no layout, is left as it is.
  void ogeler(const std::vector<Oge> &l) {
    QWidget *kap = kart_->icerik();
    if (!kap || !kap->layout())
      return;
    while (QLayoutItem *o = kap->layout()->takeAt(0)) {
      // takeAt only detaches the entry, and a layout item does not own its widget, so both have to
      // be deleted.
      delete o->widget();
      delete o;
    }
    // At most the first 15 items are copied: 40 items give 15, 4 give 4. The minimum also keeps
    // the end iterator inside a short list.
    kap->layout()->addWidget(new ThumbnailYigini(
        std::nullopt, std::vector<Oge>(l.begin(), l.begin() + std::ptrdiff_t(std::min<std::size_t>(l.size(), 15))), &db_,
        kap));
  }
  void renklendir() {
    KlasorKartiAyari a = kart_->ayar();
    // A broken pairing outranks the connection state and is always red. cihazPerdeRengi applies
    // the same rule to the backdrop, so the two should change together.
    a.renk = cihaz_.eslesmeKoptu ? QColor(Qt::red) : baglantiDurumuRengi(CihazBaglantiIkonu::durum(cihaz_));
    // Connection callbacks can arrive without a change of colour; the comparison spares the card
    // being set again for nothing.
    if (a.renk != kart_->ayar().renk)
      kart_->ayarla(a);
  }

private:
  KlasorKarti *kart_;
  Cihaz cihaz_;
  Veritabani &db_;
};

} // namespace

// Order matters here: the refresh button and the received list's layout must exist before acildi
// and alinanlariKur use them. The page keeps its own copy of the device row.
CihazDetayEkrani::CihazDetayEkrani(Veritabani &db, Cihaz cihaz, QWidget *ust)
    : QWidget(ust), db_(db), cihaz_(std::move(cihaz)) {
  setObjectName(QStringLiteral("cihazDetayEkrani"));
  arkaPlandaBaslat(CihazSonAcilma::isaretle(cihaz_.cihazId), kBilesen);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  // The title bar over the backdrop this widget paints.
  auto *bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("ustBar"));
  bar->setFixedHeight(kUstBar + 12);
  auto *h = new QHBoxLayout(bar);
  h->setContentsMargins(16, 6, 12, 6);
  // A user name of only spaces counts as missing: the device name then becomes the title and there
  // is no second line. With the name " abc " the title is "@abc" and the device name stands below
  // it.
  const QString handle = cihaz_.kullaniciAdi.trimmed();
  h->addWidget(new AvatarGorseli(cihaz_.profilFotoYolu, handle.isEmpty() ? cihaz_.ad : handle, 28, bar));
  auto *adlar = new QVBoxLayout;
  adlar->setSpacing(0);
  QLabel *ad = _metin(tekSatir(handle.isEmpty() ? cihaz_.ad : u'@' + handle), bar, true, 1.1);
  ad->setObjectName(QStringLiteral("baslik"));
  adlar->addWidget(ad);
  if (!handle.isEmpty()) {
    QLabel *alt = _metin(tekSatir(cihaz_.ad), bar, false, 0.85);
    alt->setObjectName(QStringLiteral("altBaslik"));
    adlar->addWidget(alt);
  }
  h->addLayout(adlar);
  QLabel *rozet = _metin(grupAdi(), bar, true, 0.8);
  rozet->setObjectName(QStringLiteral("grupRozeti"));
  rozet->setStyleSheet(QStringLiteral("QLabel{color:%1;border:1px solid %1;border-radius:8px;padding:1px 6px;}")
                           .arg(grupRenk().name()));
  h->addWidget(rozet, 0, Qt::AlignVCenter);
  h->addStretch(1);
  h->addWidget(new CihazBaglantiIkonu(cihaz_, 20, bar));
  yenile_ = new QToolButton(bar);
  yenile_->setObjectName(QStringLiteral("yenile"));
  yenile_->setToolTip(AppL10n::t(QStringLiteral("detay_galeriyi_yenile")));
  yenile_->setAccessibleName(yenile_->toolTip());
  temaliSimge(yenile_, Simge::yenile, 20, paletRengi(QPalette::WindowText));
  connect(yenile_, &QToolButton::clicked, this, [this] { arkaPlandaBaslat(indeksTazele(), kBilesen); });
  h->addWidget(yenile_);
  // Layer 0 is the user's own device, the one case that gets the backup button here and the
  // incoming and outgoing cards in kartlariKur.
  if (cihaz_.katman == 0) {
    auto *yedek = new QToolButton(bar);
    yedek->setObjectName(QStringLiteral("simdiYedekle"));
    yedek->setToolTip(AppL10n::t(QStringLiteral("detay_simdi_yedekle")));
    yedek->setAccessibleName(yedek->toolTip());
    temaliSimge(yedek, Simge::oklar, 20, paletRengi(QPalette::WindowText));
    connect(yedek, &QToolButton::clicked, this,
            [this] { arkaPlandaBaslat(manuelYedeklemeAkisi(cihaz_, QPointer<QObject>(this), db_), kBilesen); });
    h->addWidget(yedek);
  }
  auto *ayar = new QToolButton(bar);
  ayar->setObjectName(QStringLiteral("cihazAyarlari"));
  ayar->setToolTip(AppL10n::t(QStringLiteral("rail_cihaz_ayarlari")));
  ayar->setAccessibleName(ayar->toolTip());
  temaliSimge(ayar, Simge::ayarlar, 20, paletRengi(QPalette::WindowText));
  connect(ayar, &QToolButton::clicked, this, [this] {
    // Tested at the click, not when the page is built, so the button stays visible and works as
    // soon as the service is there.
    if (!ayarlar) {
      birKezYaz(QStringLiteral("CihazDetay: ayarlar servisi yok → cihaz ayarları açılmıyor."));
      return;
    }
    arkaPlandaBaslat(cihazAyarlariniAc(ayarlar->cihazAdi(), ayarlar->cihazId(), cihaz_, this, db_), kBilesen);
  });
  h->addWidget(ayar);
  // Unlike the settings button, this one is decided once, while the page is built: an opener
  // registered later does not add the button to an open page.
  if (iletisimAciciVar()) {
    auto *sohbet = new QToolButton(bar);
    sohbet->setObjectName(QStringLiteral("detay_sohbet"));
    sohbet->setToolTip(AppL10n::t(QStringLiteral("iletisim_baslik")));
    sohbet->setAccessibleName(sohbet->toolTip());
    sohbet->setText(QStringLiteral("💬"));
    connect(sohbet, &QToolButton::clicked, this, [this] { iletisimAc(this, db_, cihaz_.cihazId); });
    h->addWidget(sohbet);
  } else {
    birKezYaz(QStringLiteral("CihazDetay: sohbet ekranı yok → dosya gönder düğmesi gösterilmiyor."));
  }
  v->addWidget(bar);
  v->addWidget(new CevrimdisiBandi(db_, cihaz_.cihazId, this));

  auto *kaydirma = new QScrollArea(this);
  kaydirma->setObjectName(QStringLiteral("detayListesi"));
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  // A permanent scroll bar keeps the width of the content steady. The card list derives its height
  // from its width, so a bar that came and went could change the layout it depends on.
  kaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *icerik = new QWidget(kaydirma);
  auto *liste = new QVBoxLayout(icerik);
  liste->setContentsMargins(16, 8, 16, 90);
  liste->setSpacing(14);
  kartlariKur(liste);
  QLabel *alinanBaslik = _metin(AppL10n::t(QStringLiteral("detay_alinan_ogeler")), icerik, true);
  liste->addWidget(alinanBaslik);
  alinanlar_ = new QWidget(icerik);
  alinanlar_->setObjectName(QStringLiteral("alinanOgeler"));
  alinanListe_ = new QVBoxLayout(alinanlar_);
  alinanListe_->setContentsMargins(0, 0, 0, 0);
  liste->addWidget(alinanlar_);
  liste->addStretch(1);
  kaydirma->setWidget(icerik);
  v->addWidget(kaydirma, 1);
  // Shows the "nothing received" line until the stream delivers its first list.
  alinanlariKur({});
  abonelikler_.push_back(db_.ogeler().alinanOgeleriIzle(cihaz_.cihazId).dinle(this, [this](const std::vector<Oge> &l) {
    alinanlariKur(l);
  }));
  // The backdrop colour is worked out in paintEvent, so a repaint is enough to follow a connection
  // change.
  new CihazBaglantiCanli(this, [this] { update(); });
  // Runs once control is back in the event loop, after the constructor has finished. With the page
  // as context object, the call is dropped if the page is deleted first.
  QTimer::singleShot(0, this, [this] { acildi(); });
}

CihazDetayEkrani::~CihazDetayEkrani() = default;

// Layer 0 is an own device and 1 is family; every other value is treated as a friend. grupRenk
// splits the layers in the same way, so badge text and colour belong together.
QString CihazDetayEkrani::grupAdi() const {
  return AppL10n::t(cihaz_.katman == 0   ? QStringLiteral("cihazlar_kendi_cihazim")
                    : cihaz_.katman == 1 ? QStringLiteral("katman_ailem")
                                         : QStringLiteral("katman_arkadas"));
}

QColor CihazDetayEkrani::grupRenk() const {
  return cihaz_.katman == 0 ? QColor(0x00, 0x96, 0x88) : cihaz_.katman == 1 ? QColor(0x3F, 0x51, 0xB5) : QColor(0xFF, 0x98, 0x00);
}

QColor CihazDetayEkrani::perdeRengi() const { return cihazPerdeRengi(cihaz_); }

QColor cihazPerdeRengi(const Cihaz &cihaz) {
  return cihaz.eslesmeKoptu ? QColor(Qt::red) : baglantiDurumuRengi(CihazBaglantiIkonu::durum(cihaz));
}

// The rounded rectangle starts 20 pixels above the area and has a radius of 18, so its upper
// corners end 2 pixels above the clip and only the lower ones look round. The tint fades from 42 %
// at the top to 10 % at the bottom. Intersecting the clip respects one the caller has already set.
void cihazBaglantiAppBarPerde(QPainter &p, const QRectF &alan, const Cihaz &cihaz, const QColor &taban) {
  const QColor tint = cihazPerdeRengi(cihaz);
  QPainterPath yol;
  yol.addRoundedRect(alan.adjusted(0, -20, 0, 0), 18, 18);
  QLinearGradient g(alan.topLeft(), alan.bottomLeft());
  g.setColorAt(0, _karistir(taban, tint, 0.42));
  g.setColorAt(1, _karistir(taban, tint, 0.10));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(alan, Qt::IntersectClip);
  p.fillPath(yol, g);
  p.restore();
}

// Finds a card by its key, such as "buton_" + device id + "_galeri"; nullptr if this device has no
// such card, as with "_giden" on a device that is not the user's own.
KlasorKarti *CihazDetayEkrani::kart(const QString &anahtar) const {
  for (KlasorKarti *k : kartlar_)
    if (k->ayar().kartAnahtari == anahtar)
      return k;
  return nullptr;
}

void CihazDetayEkrani::paintEvent(QPaintEvent *) {
  QPainter p(this);
  cihazBaglantiAppBarPerde(p, QRectF(0, 0, width(), kUstBar + 12), cihaz_, palette().color(QPalette::Window));
}

// Creates the cards, connects their streams and puts them into the list widget. `v` must already
// be installed on a widget, because its parentWidget becomes the parent of that list.
void CihazDetayEkrani::kartlariKur(QVBoxLayout *v) {
  const QString id = cihaz_.cihazId;
  auto yeni = [&](const QString &baslikAnahtari, Simge ikon, const QString &anahtar, std::function<void()> dokun) {
    KlasorKartiAyari a;
    a.baslik = AppL10n::t(baslikAnahtari);
    a.ikon = ikon;
    a.kartAnahtari = anahtar;
    a.dogalYukseklik = true;
    // The content widget needs a layout from the start: ButonKart::ogeler returns without doing
    // anything if there is none.
    auto *kap = new QWidget;
    (new QVBoxLayout(kap))->setContentsMargins(0, 0, 0, 0);
    auto *k = new KlasorKarti(a, kap, std::move(dokun), this);
    k->setObjectName(anahtar);
    kartlar_.push_back(k);
    return new ButonKart(k, cihaz_, db_);
  };
  ButonKart *galeri = yeni(QStringLiteral("detay_cihaz_galerisi"), Simge::galeri, QStringLiteral("buton_") + id + QStringLiteral("_galeri"), [this] {
    AnaGaleriParametreleri p;
    p.baslik = AppL10n::t(QStringLiteral("detay_cihaz_galerisi")) + QStringLiteral(" — ") + cihaz_.ad;
    p.cihazId = cihaz_.cihazId;
    p.uzakGaleri = true;
    p.cihazEkrani = true;
    _galeriAc(db_, p);
  });
  abonelikler_.push_back(db_.ozetler().cihazKapakIzle(id).dinle(this, [galeri](const std::vector<Oge> &l) { galeri->ogeler(l); }));
  abonelikler_.push_back(
      db_.ozetler().cihazTurOzetiIzle(id, false).dinle(this, [galeri](const OzetSorgulari::TurOzeti &t) { galeri->ozet(t); }));
  if (cihaz_.katman == 0) {
    ButonKart *gelen = yeni(QStringLiteral("detay_bu_cihaza_gelenler"), Simge::oklar, QStringLiteral("buton_") + id + QStringLiteral("_gelen"), [this] {
      AnaGaleriParametreleri p;
      p.baslik = QStringLiteral("Bu Cihaza Gelenler — ") + cihaz_.ad;
      p.cihazId = cihaz_.cihazId;
      p.esitlenenler = true;
      _galeriAc(db_, p);
    });
    abonelikler_.push_back(
        db_.ogeler().esitlenenOgeleriIzle(id).dinle(this, [gelen](const std::vector<Oge> &l) { gelen->ogeler(l); }));
    abonelikler_.push_back(
        db_.ozetler().cihazTurOzetiIzle(id, true).dinle(this, [gelen](const OzetSorgulari::TurOzeti &t) { gelen->ozet(t); }));
    // This card has no stream. gidenleriYukle stores the items and gidenKartiniGuncelle copies
    // them to the card; the call below gives it an empty state until then.
    gidenKarti_ = yeni(QStringLiteral("detay_karsi_cihaza_gidenler"), Simge::gonder, QStringLiteral("buton_") + id + QStringLiteral("_giden"),
         [this] { _it(new KarsiCihazaGidenlerEkrani(db_, cihaz_)); });
    gidenKartiniGuncelle();
  }
  // The albums it shares.
  KlasorKartiAyari a;
  a.baslik = AppL10n::t(QStringLiteral("detay_paylasilan_albumler"));
  a.ikon = Simge::album;
  a.kartAnahtari = QStringLiteral("paylasilan_album_") + id;
  a.dogalYukseklik = true;
  auto *albumler = new KlasorKarti(a, nullptr, [this] {
    // The filter holds its own copy of the device, because the album page may outlive this one.
    const Cihaz c = cihaz_;
    _it(new AlbumListeEkrani(db_, [c](const Album &al) { return cihazinPaylasilanAlbumu(al, c); },
                             AppL10n::t(QStringLiteral("detay_paylasilan_albumler")) + QStringLiteral(" — ") + c.ad));
  }, this);
  albumler->setObjectName(a.kartAnahtari);
  kartlar_.push_back(albumler);
  // Used only for the accent colour: the card has no thumbnails, and its count comes from the
  // album subscription below.
  new ButonKart(albumler, cihaz_, db_);
  // The cards' list: two to a row of 280-tall cells in a landscape window, one below the
  // other at their natural heights otherwise; its height for the width goes to the list
  // around it, which scrolls, so no card is squeezed under its title.
  auto *liste = new KlasorKartiListesi(true, QMargins(), v->parentWidget());
  liste->setObjectName(QStringLiteral("kartListesi"));
  liste->setSizePolicy([] {
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Fixed);
    p.setHeightForWidth(true);
    return p;
  }());
  // The order of kartlar_ is the order handed to the list, and a card added to the vector after
  // this line would not be shown.
  liste->kartlariAyarla({kartlar_.begin(), kartlar_.end()});
  // Layouts cache size hints, so the surrounding layout must be told to ask for the height again
  // when it changes.
  connect(liste, &KlasorKartiListesi::yukseklikDegisti, liste, [liste] { liste->updateGeometry(); });
  v->addWidget(liste);
  // Counts with the same predicate that filters the album page, so the number on the card matches
  // the list it opens.
  abonelikler_.push_back(db_.klasorler().albumleriIzle().dinle(this, [this, albumler](const std::vector<Album> &l) {
    qint64 n = 0;
    for (const Album &al : l)
      if (cihazinPaylasilanAlbumu(al, cihaz_))
        ++n;
    KlasorKartiAyari b = albumler->ayar();
    b.adet = n;
    b.ogeSayisi = int(n);
    albumler->ayarla(b);
  }));
}

// The pointer is null for devices outside layer 0, and then nothing happens. The cast is valid
// because kartlariKur stores only a ButonKart in it. Items not loaded yet count as an empty list.
void CihazDetayEkrani::gidenKartiniGuncelle() {
  auto *b = static_cast<ButonKart *>(gidenKarti_.data());
  if (!b)
    return;
  const std::vector<Oge> l = gidenler_.value_or(std::vector<Oge>{});
  b->ozet(_turOzeti(l));
  b->ogeler(l);
}

// Rebuilds the whole list on each delivery: old rows are deleted first, then either one
// placeholder line or one button per item is added.
void CihazDetayEkrani::alinanlariKur(const std::vector<Oge> &l) {
  while (QLayoutItem *o = alinanListe_->takeAt(0)) {
    delete o->widget();
    delete o;
  }
  if (l.empty()) {
    QLabel *bos = _metin(AppL10n::t(QStringLiteral("detay_alinan_yok")), alinanlar_);
    bos->setObjectName(QStringLiteral("alinanYok"));
    bos->setForegroundRole(QPalette::PlaceholderText);
    alinanListe_->addWidget(bos);
    return;
  }
  for (const Oge &o : l) {
    auto *satir = new QToolButton(alinanlar_);
    satir->setObjectName(QStringLiteral("alinan_") + o.uuid);
    satir->setToolButtonStyle(Qt::ToolButtonTextOnly);
    satir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    satir->setAutoRaise(true);
    satir->setText(tekSatir(o.dosyaAdi) + u'\n' + detayTarihi(o.guncelleme) + QStringLiteral("   ·   ") +
                   boyutFormatla(o.boyut) + QStringLiteral("   ·   ") + turAdi(o.tur, o.dosyaAdi));
    // Captures only the page, since `o` refers into a list that is gone by the time of a click.
    // The gallery is opened for the device's received items as a whole.
    connect(satir, &QToolButton::clicked, this, [this] {
      AnaGaleriParametreleri p;
      p.baslik = AppL10n::t(QStringLiteral("detay_alinan_ogeler"));
      p.alinanCihazId = cihaz_.cihazId;
      _galeriAc(db_, p);
    });
    alinanListe_->addWidget(satir);
  }
}

// A broken pairing shows its warning and skips all network work. Otherwise the connection query,
// the index refresh and the outgoing list are started side by side, none waiting for another.
void CihazDetayEkrani::acildi() {
  if (cihaz_.eslesmeKoptu) {
    arkaPlandaBaslat(eslesmeKoptuKontrolEtVeUyar(cihaz_, this), kBilesen);
    return;
  }
  BaglantiSorguServisi::Secenekler s;
  s.manuel = true;
  s.uyandir = true;
  arkaPlandaBaslat(BaglantiSorguServisi::sorgula(db_, cihaz_, s), kBilesen);
  arkaPlandaBaslat(indeksTazele(), kBilesen);
  arkaPlandaBaslat(gidenleriYukle(), kBilesen);
}

// Started on opening and by the refresh button. The flag is set before the first await, so a
// second call during a running refresh returns at once.
QCoro::Task<void> CihazDetayEkrani::indeksTazele() {
  if (yenileniyor_ || cihaz_.eslesmeKoptu)
    co_return;
  QPointer<CihazDetayEkrani> ben(this);
  yenileniyor_ = true;
  yenile_->setEnabled(false);
  yenile_->setText(QStringLiteral("…"));
  yenile_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Runs on its own and is not awaited, so the button does not wait for it; skipped while the
  // service has no instance.
  if (YedekUzlastirmaServisi *u = YedekUzlastirmaServisi::ornek())
    arkaPlandaBaslat(u->denetle(cihaz_.cihazId), kBilesen);
  // Stays 0 if the refresh throws: no notice appears, yet the code below still restores the
  // button.
  qint64 yeni = 0;
  try {
    QCoro::Task<qint64> tazeleme = uzakIndeksiTazele(db_, cihaz_);
    yeni = co_await std::move(tazeleme);
  } catch (const std::exception &e) {
    // Nobody waits for this refresh: the error ends here.
    qWarning().noquote() << kBilesen + QStringLiteral(": dizin yenilenemedi: ") + QString::fromUtf8(e.what());
  }
  // The page may have been closed during the await. From here on members are used, so this test
  // has to come first.
  if (!ben)
    co_return;
  if (yeni > 0)
    KisaBildirim::goster(window(), AppL10n::t(QStringLiteral("detay_yeni_oge_alindi"),
                                              {{QStringLiteral("sayi"), QString::number(yeni)}}));
  yenileniyor_ = false;
  yenile_->setEnabled(true);
  yenile_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  yenile_->setText(QString());
}

// Loads in two passes, for own devices only. The first result is shown only if it has items, so an
// empty one does not replace what the card shows; the second replaces it even when empty. An
// exception in either pass ends the load and keeps the items stored so far.
QCoro::Task<void> CihazDetayEkrani::gidenleriYukle() {
  if (gidenYukleniyor_ || cihaz_.katman != 0)
    co_return;
  QPointer<CihazDetayEkrani> ben(this);
  gidenYukleniyor_ = true;
  try {
    QCoro::Task<std::vector<Oge>> onbellek = aktarilanOgeleriGetir(db_, cihaz_, true);
    std::vector<Oge> l = co_await std::move(onbellek);
    if (!ben)
      co_return;
    if (!l.empty()) {
      gidenler_ = std::move(l);
      gidenKartiniGuncelle();
    }
    QCoro::Task<std::vector<Oge>> taze = aktarilanOgeleriGetir(db_, cihaz_);
    std::vector<Oge> t = co_await std::move(taze);
    if (!ben)
      co_return;
    gidenler_ = std::move(t);
    gidenKartiniGuncelle();
  } catch (const std::exception &e) {
    qWarning().noquote() << kBilesen + QStringLiteral(": gidenler yüklenemedi: ") + QString::fromUtf8(e.what());
  }
  // Reached after success and after an exception alike, so a later load is possible. The early
  // returns above skip it only when the page no longer exists.
  if (ben)
    gidenYukleniyor_ = false;
}

// Starts hidden and appears only once the device stream has delivered the row. Two sources lead to
// tazele: changes of the connection and changes of the device rows.
CevrimdisiBandi::CevrimdisiBandi(Veritabani &db, QString cihazId, QWidget *ust)
    : QWidget(ust), cihazId_(std::move(cihazId)) {
  setObjectName(QStringLiteral("cevrimdisiBandi"));
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(16, 6, 16, 8);
  auto *ikon = new QLabel(this);
  ikon->setPixmap(simgeIkonu(Simge::baglantiYok, 16, Qt::white).pixmap(16, 16));
  h->addWidget(ikon);
  metin_ = _metin(AppL10n::t(QStringLiteral("anasayfa_cihaz_cevrimdisi")), this, true);
  QFont f = metin_->font();
  f.setPointSizeF(13);
  f.setWeight(QFont::DemiBold);
  metin_->setFont(f);
  metin_->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
  h->addWidget(metin_, 1);
  hide();
  new CihazBaglantiCanli(this, [this] { tazele(); });
  abonelik_ = db.cihazlar().cihazlarIzle().dinle(this, [this](const std::vector<Cihaz> &l) {
    // Cleared before the search, so a device that is no longer in the list leaves no old row
    // behind and the band hides.
    cihaz_.reset();
    for (const Cihaz &c : l)
      if (c.cihazId == cihazId_)
        cihaz_ = c;
    tazele();
  });
}

void CevrimdisiBandi::tazele() {
  setVisible(cihaz_ && CihazBaglantiIkonu::durum(*cihaz_) == CihazBaglantiDurumu::yok);
}

// The bottom two rows get a translucent black line instead of the orange: at a height of 40,
// orange covers rows 0 to 37 and the line rows 38 and 39.
void CevrimdisiBandi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect().adjusted(0, 0, 0, -2), QColor(0xF5, 0x7C, 0x00));
  p.fillRect(QRect(0, height() - 2, width(), 2), QColor(0, 0, 0, 40));
}

KarsiCihazaGidenlerEkrani::KarsiCihazaGidenlerEkrani(Veritabani &db, Cihaz cihaz, QWidget *ust)
    : QWidget(ust), db_(db), cihaz_(std::move(cihaz)) {
  setObjectName(QStringLiteral("karsiCihazaGidenler"));
  govde_ = new QVBoxLayout(this);
  // With no keys stored yet this shows the "…" line; the load started next replaces it.
  kur();
  arkaPlandaBaslat(yukle(), kBilesen);
}

// Two passes as in gidenleriYukle, but each map must first be resolved by uygula. Awaiting the
// first uygula before fetching again keeps an older result from overwriting the newer one.
QCoro::Task<void> KarsiCihazaGidenlerEkrani::yukle() {
  QPointer<KarsiCihazaGidenlerEkrani> ben(this);
  try {
    QCoro::Task<GidenHarita> onbellek = aktarilanKaynakUuidleri(db_, cihaz_, true);
    GidenHarita h = co_await std::move(onbellek);
    if (!ben)
      co_return;
    // An empty first map says nothing final, so the loading line stays; only the second pass may
    // lead to the "nothing sent" text.
    if (!h.isEmpty()) {
      QCoro::Task<void> u = uygula(std::move(h));
      co_await std::move(u);
      if (!ben)
        co_return;
    }
    QCoro::Task<GidenHarita> taze = aktarilanKaynakUuidleri(db_, cihaz_);
    GidenHarita t = co_await std::move(taze);
    if (!ben)
      co_return;
    QCoro::Task<void> u = uygula(std::move(t));
    co_await std::move(u);
  } catch (const std::exception &e) {
    qWarning().noquote() << kBilesen + QStringLiteral(": gidenler çözülemedi: ") + QString::fromUtf8(e.what());
  }
}

// Turns the map into the keys to show and the number of missing items, then rebuilds the page.
// Both members are set before kur, which reads them together.
QCoro::Task<void> KarsiCihazaGidenlerEkrani::uygula(GidenHarita harita) {
  QPointer<KarsiCihazaGidenlerEkrani> ben(this);
  QCoro::Task<GidenCozumu> cozum = gidenleriCoz(db_, cihaz_.cihazId, std::move(harita));
  const GidenCozumu c = co_await std::move(cozum);
  if (!ben)
    co_return;
  anahtarlar_ = c.anahtarlar;
  eksik_ = c.eksik;
  kur();
}

// Draws one of three states: keys present gives a gallery, no value yet gives the loading line,
// and an empty key set gives a message. The old content is deleted first, so kur can be called
// repeatedly.
void KarsiCihazaGidenlerEkrani::kur() {
  while (QLayoutItem *o = govde_->takeAt(0)) {
    delete o->widget();
    delete o;
  }
  const QString baslik = AppL10n::t(QStringLiteral("detay_karsi_cihaza_gidenler")) + QStringLiteral(" — ") + cihaz_.ad;
  if (anahtarlar_ && !anahtarlar_->isEmpty()) {
    AnaGaleriParametreleri p;
    p.baslik = baslik;
    p.uuidler = *anahtarlar_;
    p.gidenRozeti = true;
    govde_->addWidget(new AnaGaleriEkrani(db_, p, this));
    return;
  }
  QLabel *b = _metin(baslik, this, true, 1.1);
  b->setObjectName(QStringLiteral("baslik"));
  govde_->addWidget(b);
  // With an empty key set, a missing count of 3 gives the text for items not found locally with
  // the number 3; a count of 0 gives the "nothing sent" text.
  QLabel *m = _metin(!anahtarlar_           ? QStringLiteral("…")
                     : eksik_ <= 0         ? AppL10n::t(QStringLiteral("detay_gidenler_yok"))
                                           : AppL10n::t(QStringLiteral("detay_gidenler_yerelde_yok"),
                                                        {{QStringLiteral("sayi"), QString::number(eksik_)}}),
                     this);
  m->setObjectName(anahtarlar_ ? QStringLiteral("bosMetin") : QStringLiteral("yukleniyor"));
  m->setAlignment(Qt::AlignCenter);
  govde_->addWidget(m, 1);
}

} // namespace kavilo
