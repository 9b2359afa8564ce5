/*
 * Fills the home page's covers with live data and opens the matching screen when one is tapped.
 * OzetKarti holds the common path for covers with a count and size: a change in the database
 * triggers a summary query, and its answer goes through uygula to the card's settings and
 * thumbnails; KlasorKapagi adds the category. The covers for albums, links and recently viewed
 * items keep their own watch and push each answer into a grid inside the card. Covers copy the
 * card's settings, change them and set them back whole with ayarla. GelenlerKarti paints itself
 * and places a band supplied by IletisimArayuzu.
 */
#include "ekranlar/anasayfa/anasayfa_kapaklari.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/medya_izin_servisi.h"
#include "l10n/app_l10n.h"
#include "servisler/medya/son_goruntulenen_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/krater_kutu.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/thumbnail_yigini.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace kavilo {

// The threshold is info, so the qCDebug lines about cards and covers stay silent unless a logging
// rule turns them on.
Q_LOGGING_CATEGORY(anasayfaKayitlari, "kavilo.anasayfa", QtInfoMsg)

namespace {

QColor ton(const QString &id) { return kategoriTonu(widgets::tema().renkler.primary, id); }

// The pointer is rethrown because that is the only way to reach the message inside it. The cover
// is left alone and keeps its last content.
void izlemeHatasi(const QString &kart, std::exception_ptr e) {
  try {
    if (e)
      std::rethrow_exception(e);
  } catch (const std::exception &h) {
    qWarning().noquote() << QStringLiteral("Anasayfa: %1 izlemesi: %2").arg(kart, QString::fromUtf8(h.what()));
  }
}

} // namespace

// Gives none for son, baglantilar, sosyal and reklam; anasayfa::gorunenler relies on that for ids
// without a flag. An empty kind means no filter by kind. Titles are looked up at each call, so a
// category holds the text of the moment it was made.
std::optional<KlasorKategori> klasorKategorisi(const QString &id) {
  if (id == u"tumu")
    return KlasorKategori{id, AppL10n::t(QStringLiteral("ana_medyalar")), std::nullopt, Simge::galeri};
  if (id == u"dokuman")
    return KlasorKategori{id, AppL10n::t(QStringLiteral("anasayfa_dokumanlar")), QStringLiteral("dokuman"),
                          Simge::belge};
  if (id == u"ses")
    return KlasorKategori{id, AppL10n::t(QStringLiteral("anasayfa_ses_kayitlari")), QStringLiteral("ses"),
                          Simge::muzik};
  if (id == u"albumler")
    return KlasorKategori{id, AppL10n::t(QStringLiteral("anasayfa_albumler")), std::nullopt, Simge::album};
  if (id == u"gelenler")
    return KlasorKategori{id, AppL10n::t(QStringLiteral("iletisim_baslik")), std::nullopt, Simge::cihazlar};
  return std::nullopt;
}

// ---- OzetKarti ----

OzetKarti::OzetKarti(KlasorKartiAyari ayar, ThumbnailYigini *yigin, const IndeksleyiciServisi *indeksleyici,
                     QWidget *ust)
    : KlasorKarti(std::move(ayar), yigin, {}, ust), yigin_(yigin) {
  // Without an indexer the card has no busy mark and no watch on the scan.
  if (indeksleyici) {
    // The constructor's parameter hides the method of the same name and has been moved from, so
    // the current settings are reached through `this`.
    KlasorKartiAyari a = this->ayar();
    a.mesgulIsareti = indeksleyici->durum().deger().has_value();
    ayarla(std::move(a));
    tarama_ = indeksleyici->durum().dinle(this, [this](const std::optional<TaramaDurumu> &d) {
      // A running scan can report many states; only its start and end change the mark, so the rest
      // return without setting the card again.
      if (this->ayar().mesgulIsareti == d.has_value())
        return;
      KlasorKartiAyari a = this->ayar();
      a.mesgulIsareti = d.has_value();
      ayarla(std::move(a));
    });
  }
}

OzetKarti::~OzetKarti() = default;

// Ties the card to its summary: the query runs once at the start and is asked for again when a
// table it depends on changes. The filter and the card's key are copied into the callbacks, which
// outlive this call.
void OzetKarti::ozetiIzle(Veritabani &vt, OzetSorgulari::KartFiltresi filtre) {
  const QString kart = ayar().kartAnahtari;
  seyrek_ = std::make_unique<SeyrekSorgulayici<OzetSorgulari::KartOzeti>>(
      [v = &vt, filtre] { return v->ozetler().kartOzeti(filtre); },
      [this](OzetSorgulari::KartOzeti o) {
        ++gelen_;
        uygula(std::move(o));
      },
      [kart](std::exception_ptr e) { izlemeHatasi(kart, e); });
  ozet_ = vt.degisiklikler().dinle(this, [this](const QSet<QString> &degisen) {
    for (const QString &t : OzetSorgulari::kartOzetiTablolari())
      if (degisen.contains(t)) {
        // One matching table is enough. Returning here makes a change that touches several of them
        // count once.
        seyrek_->degisti();
        return;
      }
  });
  // Started last, so that a change arriving during the first query is already being watched.
  seyrek_->baslat();
}

// The cells are capped at three rows while the count shown is the real one: with 5 columns, 40
// items give 15 cells and the number 40, and 7 items give 7 cells. The minimum is taken in 64 bits
// before the cast, so a huge count cannot overflow.
void OzetKarti::ayarlariDoldur(KlasorKartiAyari &a) const {
  a.ogeSayisi = static_cast<int>(std::min<qint64>(sayi_, 3 * a.sutunSayisi));
  a.adet = sayi_;
  a.boyutMetni = boyutFormatla(boyut_);
}

// The fields are stored first because ayarlariDoldur reads them. The signal comes last, when both
// the card and its thumbnails show the new state.
void OzetKarti::uygula(OzetSorgulari::KartOzeti o) {
  ++uygulanan_;
  sayi_ = o.sayi;
  boyut_ = o.boyut;
  ogeler_ = std::move(o.ilkler);
  KlasorKartiAyari a = ayar();
  ayarlariDoldur(a);
  ayarla(std::move(a));
  yigin_->ogeleriAyarla(ogeler_);
  qCDebug(anasayfaKayitlari).noquote()
      << QStringLiteral("Anasayfa: kapak %1 sayi=%2 boyut=%3").arg(ayar().kartAnahtari).arg(sayi_).arg(boyut_);
  emit ozetUygulandi();
}

// ---- KlasorKapagi ----

namespace {

// Audio and documents get cells taller than wide (a ratio of 0.82, so 82 wide is 100 high) and
// wider gaps; media cells are square. The limit of three rows matches the cap in
// OzetKarti::ayarlariDoldur.
KlasorKartiAyari kapakAyari(const KlasorKategori &k) {
  KlasorKartiAyari a;
  a.baslik = k.baslik;
  a.ikon = k.ikon;
  a.renk = ton(k.id);
  a.kartAnahtari = QStringLiteral("klasor_") + k.id;
  a.dogalYukseklik = true;
  a.adet = 0;
  a.sutunSayisi = 5;
  a.enFazlaSatir = 3;
  const bool dosya = k.id == u"ses" || k.id == u"dokuman";
  a.izgaraOrani = dosya ? 0.82 : 1.0;
  a.izgaraKenari = dosya ? 0 : 4;
  a.sutunAraligi = dosya ? 4 : 3;
  a.satirAraligi = dosya ? 4 : 2;
  return a;
}

} // namespace

// The base class is initialised before the members, so its arguments still read `kategori` whole;
// only afterwards is it moved into the member. From then on the member must be used.
KlasorKapagi::KlasorKapagi(KlasorKategori kategori, Veritabani &vt, const IndeksleyiciServisi *indeksleyici,
                           QWidget *ust)
    : OzetKarti(kapakAyari(kategori), new ThumbnailYigini(kategori.tur, {}, &vt), indeksleyici, ust),
      kategori_(std::move(kategori)), vt_(vt) {
  dokunmaAyarla([this] { ac(); });
  OzetSorgulari::KartFiltresi f;
  f.tur = kategori_.tur;
  ozetiIzle(vt_, std::move(f));
}

void KlasorKapagi::ac() {
  // The permission is complete on this platform; a missing one is asked for again (and
  // the scan started when granted) while the gallery opens with what the database holds.
  if (MedyaIzinServisi::eksik().deger())
    arkaPlandaBaslat(MedyaIzinServisi::kontrolEt([] {
                       if (indeksleyici)
                         arkaPlandaBaslat(indeksleyici->tumunuTara(), QStringLiteral("İndeksleyici"));
                     }),
                     QStringLiteral("MedyaIzin"));
  AnaGaleriParametreleri p;
  p.baslik = kategori_.baslik;
  p.tur = kategori_.tur;
  // Only the cover of all media mixes kinds, so only its gallery gets the filter bar.
  p.filtreCubugu = kategori_.id == u"tumu";
  anasayfaEkranIt(new AnaGaleriEkrani(vt_, std::move(p)));
}

// ---- AlbumKapaklariIzgarasi ----

AlbumKapaklariIzgarasi::AlbumKapaklariIzgarasi(Veritabani &vt, QWidget *ust) : QWidget(ust), vt_(vt) {
  // The loader announces every picture loaded in the program, so the path is compared with this
  // grid's covers. One repaint covers them all, hence the return at the first match.
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol) {
    for (const auto &k : std::as_const(kapaklar_))
      if (k && k->thumbnailYolu == yol) {
        update();
        return;
      }
  });
}

// Twelve is three rows of four. When the same ids come in the same order, only names can differ: a
// repaint is enough and the cover watches stay. Otherwise, a mere change of order included, the
// watches are made anew.
void AlbumKapaklariIzgarasi::albumleriAyarla(std::vector<Album> albumler) {
  if (albumler.size() > 12)
    albumler.resize(12);
  const auto kimlikler = [](const std::vector<Album> &l) {
    std::vector<qint64> k;
    for (const Album &a : l)
      k.push_back(a.id);
    return k;
  };
  const bool ayni = kimlikler(albumler) == kimlikler(albumler_);
  albumler_ = std::move(albumler);
  update();
  if (ayni)
    return;
  abonelikler_.clear();
  // The known covers are carried over, so albums that remain do not fall back to the empty cell
  // until their new watch answers. An id that was not there before gets an empty cover.
  QHash<qint64, std::optional<Oge>> eski = std::exchange(kapaklar_, {});
  for (const Album &a : albumler_) {
    const qint64 id = a.id;
    kapaklar_.insert(id, eski.value(id));
    abonelikler_.push_back(vt_.klasorler().albumOgeleriIzle(id).dinle(
        this,
        [this, id](const std::vector<Oge> &l) {
          // The first item of the album is its cover; an emptied album loses its cover and gets
          // the placeholder.
          kapaklar_.insert(id, l.empty() ? std::nullopt : std::optional<Oge>(l.front()));
          update();
          emit kapakDegisti();
        },
        [](std::exception_ptr e) { izlemeHatasi(QStringLiteral("album_kapak"), e); }));
  }
}

std::optional<Oge> AlbumKapaklariIzgarasi::kapak(qint64 albumId) const { return kapaklar_.value(albumId); }

// Four columns with 4 px at each edge and 3 px between them: a width of 417 leaves 400, so cells
// are 100 wide and about 122 high, and cell 5 starts at x = 4 + 103 = 107 in the second row. These
// numbers repeat those in albumlerAyari and must change together with them. The maximum keeps a
// very narrow widget from giving negative sizes.
std::vector<QRectF> AlbumKapaklariIzgarasi::hucreler() const {
  std::vector<QRectF> s;
  const qreal w = std::max<qreal>(0, (width() - 8 - 3 * 3) / 4.0);
  const qreal h = w / 0.82;
  for (int i = 0; i < static_cast<int>(albumler_.size()); ++i)
    s.emplace_back(4 + (i % 4) * (w + 3), (i / 4) * (h + 2), w, h);
  return s;
}

namespace {

// The name is cut to the cell's width less 14, and the pill is at most the cell less 6: in a cell
// of 100 the text takes up to 86 and the pill up to 94, which leaves 4 on each side. The painter
// is saved and restored so that the pen, brush and font do not reach the next cell.
void albumHapiCiz(QPainter &p, const QRectF &hucre, const QString &ad) {
  QFont f = widgets::tema().metinler.labelSmall.font();
  f.setPixelSize(10);
  f.setBold(true);
  const QFontMetricsF fm(f);
  const QString satir = satirlaraSigdir(ad, f, hucre.width() - 14, 1).value(0);
  const qreal w = std::min(hucre.width() - 6, fm.horizontalAdvance(satir) + 10);
  const QRectF hap(hucre.center().x() - w / 2, hucre.top() + 4, w, fm.height() + 4);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 150));
  p.drawRoundedRect(hap, hap.height() / 2, hap.height() / 2);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(hap, Qt::AlignCenter, satir);
  p.restore();
}

} // namespace

void AlbumKapaklariIzgarasi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const std::vector<QRectF> h = hucreler();
  // The shadow goes below and the name on top, whatever the middle is. An album without an item or
  // thumbnail path skips the picture call, and whenever no picture is drawn the placeholder takes
  // its place; the loader's signal brings the repaint later.
  for (std::size_t i = 0; i < h.size(); ++i) {
    const std::optional<Oge> k = kapaklar_.value(albumler_[i].id);
    hucreGolgesiCiz(p, h[i], 8);
    bool bozuk = false;
    const bool ciz = k && !k->thumbnailYolu.isEmpty() &&
                     kayitliResimCiz(p, h[i], k->thumbnailYolu, ThumbnailYigini::kResimGenisligi, 8, &bozuk);
    if (!ciz)
      koyuBosHucreCiz(p, h[i], 8, Simge::album);
    albumHapiCiz(p, h[i], albumler_[i].ad);
  }
}

// ---- AlbumlerKapagi ----

namespace {

KlasorKartiAyari albumlerAyari() {
  KlasorKartiAyari a;
  // Taken without a test, so klasorKategorisi must go on knowing this id.
  const KlasorKategori k = *klasorKategorisi(QStringLiteral("albumler"));
  a.baslik = k.baslik;
  a.ikon = k.ikon;
  a.renk = ton(QStringLiteral("albumler"));
  a.kartAnahtari = QStringLiteral("klasor_albumler");
  a.dogalYukseklik = true;
  a.sutunSayisi = 4;
  a.izgaraOrani = 0.82;
  a.izgaraKenari = 4;
  a.sutunAraligi = 3;
  a.satirAraligi = 2;
  a.enFazlaSatir = 3;
  return a;
}

} // namespace

// The grid is made inside the base class's arguments, before any member exists, so it is fetched
// back through icerik(). The cast holds as long as the content stays the widget made here.
AlbumlerKapagi::AlbumlerKapagi(Veritabani &vt, QWidget *ust)
    : KlasorKarti(albumlerAyari(), new AlbumKapaklariIzgarasi(vt), {}, ust), vt_(vt),
      izgara_(static_cast<AlbumKapaklariIzgarasi *>(icerik())) {
  dokunmaAyarla([this] { ac(); });
  abonelik_ = vt_.klasorler().albumleriIzle().dinle(
      this,
      [this](const std::vector<Album> &l) {
        albumler_ = l;
        izgara_->albumleriAyarla(l);
        KlasorKartiAyari a = ayar();
        // The cells stop at the twelve the grid keeps, while the count below is the full number:
        // 30 albums give 12 cells and a count of 30.
        a.ogeSayisi = static_cast<int>(std::min<std::size_t>(l.size(), 12));
        a.adet = static_cast<qint64>(l.size());
        ayarla(std::move(a));
        qCDebug(anasayfaKayitlari).noquote() << QStringLiteral("Anasayfa: kapak klasor_albumler sayi=%1").arg(l.size());
      },
      [](std::exception_ptr e) { izlemeHatasi(QStringLiteral("albumler"), e); });
}

void AlbumlerKapagi::ac() { anasayfaEkranIt(new AlbumListeEkrani(vt_)); }

// ---- SonGoruntulenenKapagi ----

namespace {

KlasorKartiAyari sonAyari() {
  KlasorKartiAyari a;
  a.baslik = AppL10n::t(QStringLiteral("ana_son_goruntulenenler"));
  a.ikon = Simge::gecmis;
  a.renk = ton(QStringLiteral("son"));
  a.kartAnahtari = QStringLiteral("klasor_son");
  a.dogalYukseklik = true;
  a.enFazlaSatir = 1;
  return a;
}

} // namespace

// The direct call at the end shows a list that is already loaded, without waiting for its next
// change; yenidenKur only makes this card when the list has entries.
SonGoruntulenenKapagi::SonGoruntulenenKapagi(Veritabani &vt, QWidget *ust)
    : KlasorKarti(sonAyari(), new ThumbnailYigini(std::nullopt, {}, &vt), {}, ust), vt_(vt),
      yigin_(static_cast<ThumbnailYigini *>(icerik())) {
  dokunmaAyarla([this] { ac(); });
  liste_ = SonGoruntulenenServisi::liste().dinle(
      this, [this](const QStringList &) { arkaPlandaBaslat(yenile(), QStringLiteral("Anasayfa")); });
  arkaPlandaBaslat(yenile(), QStringLiteral("Anasayfa"));
}

// Runs may overlap when the list changes during a query, so each takes a number and only the
// latest may write. If run 4 answers after run 5 has started, nesil_ is 5 and run 4 ends without a
// trace.
QCoro::Task<void> SonGoruntulenenKapagi::yenile() {
  const quint64 nesil = ++nesil_;
  // A copy of its own: the list can change during the wait, and the sort below needs the order
  // that was asked for.
  const QStringList anahtarlar = SonGoruntulenenServisi::liste().deger();
  QPointer<SonGoruntulenenKapagi> ben(this);
  std::vector<Oge> ogeler;
  if (!anahtarlar.isEmpty()) {
    auto okuma = vt_.ogeler().ogeleriGetir(anahtarlar);
    ogeler = co_await std::move(okuma);
  }
  // The card may have been deleted during the wait, so the pointer is tested before the number,
  // and from here on members are reached only through `ben`.
  if (!ben || ben->nesil_ != nesil)
    co_return;
  // The items are put back into the order of the viewed list, whatever order the query gives. Keys
  // that found no item simply do not appear.
  QHash<QString, qsizetype> sira;
  for (qsizetype i = 0; i < anahtarlar.size(); ++i)
    sira.insert(anahtarlar[i], i);
  std::stable_sort(ogeler.begin(), ogeler.end(),
                   [&](const Oge &a, const Oge &b) { return sira.value(a.uuid) < sira.value(b.uuid); });
  ben->ogeler_ = std::move(ogeler);
  ben->yigin_->ogeleriAyarla(ben->ogeler_);
  KlasorKartiAyari a = ben->ayar();
  a.ogeSayisi = static_cast<int>(ben->ogeler_.size());
  ben->ayarla(std::move(a));
  emit ben->yenilendi();
}

// The gallery gets the ids of the items actually found, not the stored keys, so it opens with what
// the cover was given.
void SonGoruntulenenKapagi::ac() {
  AnaGaleriParametreleri p;
  p.baslik = ayar().baslik;
  QStringList uuidler;
  for (const Oge &o : ogeler_)
    uuidler << o.uuid;
  p.uuidler = uuidler;
  anasayfaEkranIt(new AnaGaleriEkrani(vt_, std::move(p)));
}

// ---- BaglantilarKapagi ----

namespace {

KlasorKartiAyari baglantiAyari() {
  KlasorKartiAyari a;
  a.baslik = AppL10n::t(QStringLiteral("baglantilar"));
  a.ikon = Simge::baglantiEkle;
  a.renk = ton(QStringLiteral("baglantilar"));
  a.kartAnahtari = QStringLiteral("klasor_baglantilar");
  a.dogalYukseklik = true;
  a.sutunSayisi = 4;
  a.izgaraOrani = 0.82;
  a.enFazlaSatir = 3;
  return a;
}

} // namespace

BaglantiKaroIzgarasi::BaglantiKaroIzgarasi(QWidget *ust) : QWidget(ust) {
  // Taps pass through to the card, which opens the links screen; the tiles get the same attribute
  // for the same reason.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Tiles are reused by position: going from 5 links to 3 deletes the last two and gives the first
// three new content. At most twelve are kept, three rows of four.
void BaglantiKaroIzgarasi::baglantilariAyarla(std::vector<Baglanti> baglantilar) {
  if (baglantilar.size() > 12)
    baglantilar.resize(12);
  while (karolar_.size() > baglantilar.size()) {
    delete karolar_.back();
    karolar_.pop_back();
  }
  for (std::size_t i = 0; i < baglantilar.size(); ++i) {
    BaglantiKarosuSecenekleri s;
    s.baglanti = std::move(baglantilar[i]);
    if (i < karolar_.size()) {
      karolar_[i]->seceneklerAyarla(std::move(s));
      continue;
    }
    auto *k = new BaglantiKarosu(std::move(s), this);
    k->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until it is shown.
    k->show();
    karolar_.push_back(k);
  }
  // A new number of tiles brings no resize event of its own, so they are placed here as well.
  yerlestir();
}

void BaglantiKaroIzgarasi::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerlestir();
}

// The same grid as in AlbumKapaklariIzgarasi::hucreler, but rounded to whole pixels, because the
// tiles are real widgets and cannot stand on fractions.
void BaglantiKaroIzgarasi::yerlestir() {
  const qreal w = std::max<qreal>(0, (width() - 8 - 3 * 3) / 4.0);
  const qreal h = w / 0.82;
  for (std::size_t i = 0; i < karolar_.size(); ++i) {
    const int n = static_cast<int>(i);
    karolar_[i]->setGeometry(QRectF(4 + (n % 4) * (w + 3), (n / 4) * (h + 2), w, h).toRect());
  }
}

// The tap action goes straight to the base card, unlike the other covers, which set their own
// afterwards.
BaglantilarKapagi::BaglantilarKapagi(Veritabani &vt, std::function<void()> ac, QWidget *ust)
    : KlasorKarti(baglantiAyari(), new BaglantiKaroIzgarasi, std::move(ac), ust),
      izgara_(static_cast<BaglantiKaroIzgarasi *>(icerik())) {
  abonelik_ = vt.baglantilar().baglantilariIzle().dinle(
      this,
      [this](const std::vector<Baglanti> &l) {
        sayi_ = static_cast<int>(l.size());
        izgara_->baglantilariAyarla(l);
        KlasorKartiAyari a = ayar();
        a.ogeSayisi = std::min(sayi_, 12);
        a.adet = sayi_;
        ayarla(std::move(a));
      },
      [](std::exception_ptr e) { izlemeHatasi(QStringLiteral("baglantilar"), e); });
}

// ---- GelenlerKarti ----

namespace {
constexpr qreal kGelenlerBaslik = 30;
} // namespace

GelenlerKarti::GelenlerKarti(Veritabani &vt, std::function<void()> dokununca, QWidget *ust)
    : QWidget(ust), dokununca_(std::move(dokununca)) {
  setObjectName(QStringLiteral("gelenler"));
  setCursor(Qt::PointingHandCursor);
  IletisimArayuzu *a = IletisimArayuzu::ornek();
  // This card needs the conversations to exist; yenidenKur makes it only then.
  KAVILO_ASSERT(a, return );
  auto *bos = new QLabel(AppL10n::t(QStringLiteral("iletisim_klasor_bos")));
  // Keeps the translated text from being read as markup.
  bos->setTextFormat(Qt::PlainText);
  bos->setAlignment(Qt::AlignCenter);
  bant_ = a->iletisimBandi(vt, bos, this);
  abonelik_ = a->ozetleriDinle(vt, this, [this](const std::vector<IletisimOzeti> &l) {
    // Each answer carries the whole list, so the sums start from zero; adding to the old ones
    // would count conversations twice.
    sayi_ = 0;
    boyut_ = 0;
    for (const IletisimOzeti &o : l) {
      sayi_ += o.gelenIndirilenSayisi;
      boyut_ += o.gelenIndirilenBoyut;
    }
    update();
  });
}

// Empty when nothing has been received, and paintEvent then gives the room to the title.
QString GelenlerKarti::ozetMetni() const {
  if (sayi_ < 1)
    return {};
  return adetFormatla(sayi_) + QStringLiteral(" · ") + boyutFormatla(boyut_);
}

// Comes to 186, independent of the width. Less the insets of 10 above and below, the heading of 30
// and the gap of 8, exactly 128 remain for the band.
int GelenlerKarti::heightForWidth(int) const { return qRound(18 + kGelenlerBaslik + 8 + 128 + 2); }

// The theme decides whether the heading stands at the top or the bottom. Painting and the placing
// of the band both ask here, so the two cannot overlap.
QRectF GelenlerKarti::baslikAlani() const {
  const QRectF ic = QRectF(rect()).adjusted(10, 10, -10, -10);
  return SadeTema::al(widgets::tema()).baslikUstte
             ? QRectF(ic.left(), ic.top(), ic.width(), kGelenlerBaslik)
             : QRectF(ic.left(), ic.bottom() - kGelenlerBaslik, ic.width(), kGelenlerBaslik);
}

// At a height of 186 the band runs from 48 to 176 under a heading at the top, or from 10 to 138
// above one at the bottom: 128 either way.
void GelenlerKarti::resizeEvent(QResizeEvent *) {
  if (!bant_)
    return;
  const QRectF ic = QRectF(rect()).adjusted(10, 10, -10, -10);
  const QRectF b = baslikAlani();
  const QRectF bantAlani = SadeTema::al(widgets::tema()).baslikUstte
                               ? QRectF(ic.left(), b.bottom() + 8, ic.width(), ic.bottom() - b.bottom() - 8)
                               : QRectF(ic.left(), ic.top(), ic.width(), b.top() - 8 - ic.top());
  bant_->setGeometry(bantAlani.toAlignedRect());
}

// The heading is laid out from both ends and the title gets what is left. On a card 300 wide the
// badge ends at 37 and the arrow starts at 267, so a summary 80 wide moves the right limit from
// 263 to 176, and the title has 131 from x = 45. A longer title is cut to one line.
void GelenlerKarti::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kraterKutuCiz(p, QRectF(rect()).adjusted(1, 1, -1, -1), 18, false);
  const Tema &t = widgets::tema();
  const QRectF b = baslikAlani();
  const QRectF rozet(b.left() + 3, b.center().y() - 12, 24, 24);
  p.setPen(Qt::NoPen);
  p.setBrush(t.renkler.primary);
  p.drawRoundedRect(rozet, 7, 7);
  simgeCiz(p, Simge::sohbet, rozet.adjusted(4.5, 4.5, -4.5, -4.5), t.renkler.onPrimary);
  const QRectF ok(b.right() - 23, b.center().y() - 10, 20, 20);
  simgeCiz(p, Simge::sagOk, ok, t.renkler.primary);
  QFont f = t.metinler.bodyMedium.font();
  f.setPixelSize(11);
  const QString ozet = ozetMetni();
  qreal sag = ok.left() - 4;
  if (!ozet.isEmpty()) {
    const qreal w = QFontMetricsF(f).horizontalAdvance(ozet) + 1;
    p.setFont(f);
    p.setPen(widgets::yuzeyUstuIkincil(t));
    p.drawText(QRectF(sag - w, b.top(), w, b.height()), Qt::AlignRight | Qt::AlignVCenter, ozet);
    sag -= w + 6;
  }
  QFont bf = t.metinler.bodyMedium.font();
  bf.setPixelSize(15);
  bf.setWeight(static_cast<QFont::Weight>(800));
  p.setFont(bf);
  p.setPen(t.renkler.onSurface);
  const QRectF ba(rozet.right() + 8, b.top(), std::max<qreal>(0, sag - rozet.right() - 8), b.height());
  p.drawText(ba, Qt::AlignLeft | Qt::AlignVCenter,
             satirlaraSigdir(AppL10n::t(QStringLiteral("iletisim_baslik")), bf, ba.width(), 1).value(0));
}

// Only a left release inside the card is a tap, so a press can be called off by sliding out. The
// base handler ignores the event, which sends it on to the TasinabilirKart around this card, where
// the hold timer is stopped.
void GelenlerKarti::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && dokununca_)
    dokununca_();
  QWidget::mouseReleaseEvent(e);
}

} // namespace kavilo
