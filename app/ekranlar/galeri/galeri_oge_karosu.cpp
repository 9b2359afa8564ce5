/*
 * Paints one gallery item into a cell rectangle and tells which part of that cell a point hits.
 * Free functions of the item and the cell state choose the cell shape, the badges and their
 * rectangles, and painting and hit testing share them so that both see the same layout. Thumbnail
 * state is kept in one record per item uuid, while decoded images come from the shared loader. An
 * image that is not ready is requested and a placeholder drawn; the later report from the loader
 * or a thumbnail state queues the uuid, and yenidenCiz is emitted from the event loop. The list
 * given to gorunurOgeler decides which records survive.
 */
#include "ekranlar/galeri/galeri_oge_karosu.h"

#include "cekirdek/denetim.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/veritabani.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/bombeli_zemin.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/dosya_turu_rozeti.h"
#include "widgets/thumbnail/medya_bos_hucre.h"
#include "widgets/thumbnail/ses_oge_karti.h"
#include "widgets/thumbnail/uzak_thumbnail.h"
#include "widgets/thumbnail/yerel_thumbnail.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace kavilo {

namespace {

constexpr qreal kResimYaricapi = 10;
constexpr qreal kRozet = 22;
constexpr qreal kKenarPayi = 6;
// Bound on kayitlar_: kayitBul empties the whole map before adding a record beyond it, so no order
// of eviction has to be tracked.
constexpr int kEnCokKayit = 4096;

// An empty cihazId marks an item of this device. Badges, offline actions and the kind of thumbnail
// state all hang on this test.
bool buCihazin(const Oge &o) { return o.cihazId.isEmpty(); }

// Used both to measure the name strip in resimKarosuDuzeni and to draw the name; a different font
// in one of them would make the text outgrow its strip.
QFont adFontu() {
  QFont f = SakinYuzey::gecerli().metinler.labelSmall.font();
  f.setPixelSize(11);
  return f;
}

} // namespace

// Documents become rows only on the document screen with tile view off. Sound is a band on the
// sound screen, a card on other screens, and an image tile only on the sound screen with tile view
// on. Whatever matches neither test is an image tile.
HucreTuru hucreTuru(const Oge &oge, const GaleriHucreDurumu &durum) {
  if (oge.tur == QLatin1String("dokuman") && durum.ekranTuru == QLatin1String("dokuman") && !durum.dosyaKaroGorunumu)
    return HucreTuru::DokumanSatiri;
  if (oge.tur == QLatin1String("ses") && !(durum.ekranTuru == QLatin1String("ses") && durum.dosyaKaroGorunumu))
    return durum.ekranTuru == QLatin1String("ses") ? HucreTuru::SesBandi : HucreTuru::SesKarti;
  return HucreTuru::ResimKarosu;
}

// The local cache path is tested first, so a remote image that also has a preview gets the first
// colour. No value means no glow is drawn.
std::optional<QColor> parlamaRengi(const Oge &oge, bool sdOnizlemeVar) {
  if (!oge.yerelOnbellekYolu.isEmpty())
    return QColor(0x2E, 0x7D, 0x32);
  if (!oge.cihazId.isEmpty() && oge.tur == QLatin1String("resim") && sdOnizlemeVar)
    return QColor(0x15, 0x65, 0xC0);
  return std::nullopt;
}

// gidenRozeti takes over the whole choice: every item then gets a badge, picked by where it lives.
// Without it, only an item of this device that has a yedekleyenCihazId gets one.
KoseRozeti koseRozeti(const Oge &oge, const GaleriHucreDurumu &durum) {
  if (durum.gidenRozeti)
    return buCihazin(oge) ? KoseRozeti::Senkron : KoseRozeti::YukariOk;
  if (buCihazin(oge) && !oge.yedekleyenCihazId.isEmpty())
    return KoseRozeti::Senkron;
  return KoseRozeti::Yok;
}

// Past the size test, this condition is the exact negation of cevrimdisiRozetiGorunur. The two
// share the lower left corner, so a change to one needs the matching change in the other.
bool boyutCipiGorunur(const Oge &oge, const GaleriHucreDurumu &durum) {
  if (oge.boyut <= 0)
    return false;
  return buCihazin(oge) || durum.secimModu || (!oge.cevrimdisiKayitli && !durum.cevrimdisiKaydediliyor);
}

bool cevrimdisiRozetiGorunur(const Oge &oge, const GaleriHucreDurumu &durum) {
  return !buCihazin(oge) && !durum.secimModu && (oge.cevrimdisiKayitli || durum.cevrimdisiKaydediliyor);
}

CevrimdisiEylem cevrimdisiEylemi(const Oge &oge, bool kaydediliyor) {
  if (kaydediliyor || buCihazin(oge))
    return CevrimdisiEylem::Hicbiri;
  return oge.cevrimdisiKayitli ? CevrimdisiEylem::KaldirmaOnayi : CevrimdisiEylem::Kaydet;
}

// Works for a cell at any origin: painting passes the real rectangle, alan one moved to 0,0. A
// rectangle left empty means that part is not shown, and callers test isEmpty rather than repeat
// the conditions.
ResimKarosuDuzeni resimKarosuDuzeni(const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum) {
  ResimKarosuDuzeni d;
  const qreal adH = QFontMetricsF(adFontu()).height() + 4;
  // The image leaves adH + 3 free below it. For a cell 120 by 140 at 0,0 with adH 18, the image
  // spans 5 to 119 vertically and the name 121 to 139, one unit above the cell's bottom.
  d.resim = hucre.adjusted(5, 5, -5, -(adH + 3));
  d.ad = QRectF(hucre.left() + 4, d.resim.bottom() + 2, hucre.width() - 8, adH);
  const QRectF &r = d.resim;
  // Running right edge of the top badges. With the image's right edge at 115, a corner badge takes
  // 87 to 109 and pushes the video mark to 61 to 83; without that badge the video mark takes 87 to
  // 109 itself.
  qreal sag = r.right() - kKenarPayi;
  if (koseRozeti(oge, durum) != KoseRozeti::Yok) {
    d.koseRozeti = QRectF(sag - kRozet, r.top() + kKenarPayi, kRozet, kRozet);
    sag = d.koseRozeti.left() - 4;
  }
  if (oge.tur == QLatin1String("video"))
    d.videoIsareti = QRectF(sag - kRozet, r.top() + kKenarPayi, kRozet, kRozet);
  if (durum.secimModu)
    d.secim = QRectF(r.left() + kKenarPayi, r.top() + kKenarPayi, kRozet, kRozet);
  const QSizeF tc = dosyaTuruRozetiBoyutu(oge.dosyaAdi);
  if (!tc.isEmpty())
    d.turCipi = QRectF(QPointF(r.right() - kKenarPayi - tc.width(), r.bottom() - kKenarPayi - tc.height()), tc);
  if (cevrimdisiRozetiGorunur(oge, durum)) {
    d.cevrimdisiRozeti = QRectF(r.left() + kKenarPayi, r.bottom() - kKenarPayi - 24, 24, 24);
  } else if (boyutCipiGorunur(oge, durum)) {
    const QSizeF bc = boyutRozetiBoyutu(oge.boyut);
    if (!bc.isEmpty())
      d.boyutCipi = QRectF(QPointF(r.left() + kKenarPayi, r.bottom() - kKenarPayi - bc.height()), bc);
  }
  return d;
}

// Exactly one of the two is set, chosen in kayitBul. Users test yerel and otherwise dereference
// uzak unchecked, so a record with neither must not be stored.
struct GaleriOgeKarosu::Kayit {
  std::unique_ptr<YerelThumbnailState> yerel;
  std::unique_ptr<UzakThumbnailState> uzak;
};

GaleriOgeKarosu::GaleriOgeKarosu(Veritabani *vt, QObject *ust) : GaleriHucreCizici(ust), vt_(vt) {
  connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi, this, [this](const QString &yol, int genislik) {
    // The key must be built just as in resmiAl, path, bar and width, or the waiting items would
    // not be found.
    const auto it = yolBekleyenleri_.find(yol + u'|' + QString::number(genislik));
    if (it == yolBekleyenleri_.end())
      return;
    // The set is moved out first because erasing the entry destroys it and invalidates the
    // iterator.
    const QSet<QString> uuidler = std::move(it.value());
    yolBekleyenleri_.erase(it);
    for (const QString &u : uuidler)
      cizimIste(u);
  });
}

// Defined here, where Kayit is complete, because destroying the unique_ptr records needs the full
// type.
GaleriOgeKarosu::~GaleriOgeKarosu() = default;

// Finds or creates the item's record; an existing one is handed the current item so that its state
// follows changes. The reference holds only until the record is dropped, by gorunurOgeler or by
// the clearing below, so it must not be kept.
GaleriOgeKarosu::Kayit &GaleriOgeKarosu::kayitBul(const Oge &oge) {
  auto it = kayitlar_.find(oge.uuid);
  if (it != kayitlar_.end()) {
    Kayit &k = *it->second;
    if (k.yerel)
      k.yerel->ogeAyarla(oge);
    else if (k.uzak)
      k.uzak->ogeAyarla(oge);
    return k;
  }
  if (kayitlar_.size() >= kEnCokKayit) // the grid did not say what it shows: start afresh
    kayitlar_.clear();
  auto k = std::make_unique<Kayit>();
  // Copied for the lambdas, which run long after the caller's item reference may have gone.
  const QString uuid = oge.uuid;
  if (buCihazin(oge)) {
    k->yerel = std::make_unique<YerelThumbnailState>(oge, vt_);
    connect(k->yerel.get(), &YerelThumbnailState::degisti, this, [this, uuid] { cizimIste(uuid); });
  } else {
    k->uzak = std::make_unique<UzakThumbnailState>(oge, vt_);
    connect(k->uzak.get(), &UzakThumbnailState::degisti, this, [this, uuid] { cizimIste(uuid); });
  }
  return *kayitlar_.insert_or_assign(uuid, std::move(k)).first->second;
}

// Gathers repaint requests into one pass of the event loop. Ten reports for three items before the
// timer fires give three yenidenCiz signals, since the set drops duplicates and the flag allows
// one pending timer.
void GaleriOgeKarosu::cizimIste(const QString &uuid) {
  cizilecekler_.insert(uuid);
  if (cizimZamanlandi_)
    return;
  cizimZamanlandi_ = true;
  QTimer::singleShot(0, this, &GaleriOgeKarosu::bekleyenleriCiz);
}

void GaleriOgeKarosu::bekleyenleriCiz() {
  // The flag is reset and the set swapped out before emitting, so a slot that leads back to
  // cizimIste starts a new round instead of changing the set being walked.
  cizimZamanlandi_ = false;
  const QSet<QString> liste = std::exchange(cizilecekler_, {});
  for (const QString &u : liste)
    emit yenidenCiz(u);
}

// True means `resim` can be drawn. False with `bozuk` set means the image is broken; false without
// it means it is still on its way and `uuid` will be repainted when the loader reports that path
// and width.
bool GaleriOgeKarosu::resmiAl(const QString &yol, int genislik, const QString &uuid, QPixmap *resim, bool *bozuk) {
  *bozuk = false;
  auto &y = GoruntuYukleyici::ornek();
  switch (y.durum(yol, genislik, resim)) {
  case GoruntuYukleyici::Durum::Hazir:
    return true;
  case GoruntuYukleyici::Durum::Bozuk:
    *bozuk = true;
    return false;
  case GoruntuYukleyici::Durum::Yok:
  case GoruntuYukleyici::Durum::Yukleniyor:
    // Noted before asking: a decode that is done at once reports before `iste` returns.
    yolBekleyenleri_[yol + u'|' + QString::number(genislik)].insert(uuid);
    y.iste(yol, genislik);
    return false;
  }
  return false;
}

// Drops the records of items not in the list, then asks early for the images of those that are. An
// empty list therefore drops every record.
void GaleriOgeKarosu::gorunurOgeler(const QList<Oge> &ogeler) {
  QSet<QString> gorunen;
  gorunen.reserve(ogeler.size());
  for (const Oge &o : ogeler)
    gorunen.insert(o.uuid);
  // erase returns the following iterator; advancing an erased one would be undefined.
  for (auto it = kayitlar_.begin(); it != kayitlar_.end();)
    it = gorunen.contains(it->first) ? std::next(it) : kayitlar_.erase(it);
  GaleriHucreDurumu bos;
  for (const Oge &o : ogeler) {
    // Items drawn as sound cells take their cover straight from thumbnailYolu, so they need no
    // record.
    if (hucreTuru(o, bos) != HucreTuru::ResimKarosu && o.tur != QLatin1String("dokuman")) {
      if (!o.thumbnailYolu.isEmpty())
        GoruntuYukleyici::ornek().iste(o.thumbnailYolu, kKaroGenisligi);
      continue;
    }
    Kayit &k = kayitBul(o);
    const QString yol = k.yerel ? k.yerel->yol() : k.uzak->yol();
    // Same width as resimKarosu asks for; the loader is queried by path and width, so another
    // width would not serve that paint.
    if (!yol.isEmpty())
      GoruntuYukleyici::ornek().iste(yol, kKaroGenisligi);
  }
}

void GaleriOgeKarosu::ciz(QPainter &p, const QRect &hucre, const Oge &oge, const GaleriHucreDurumu &durum) {
  if (durum.silinme <= 0)
    return;
  p.save();
  // Fades and shrinks the cell about its own centre. At 0.5 a cell from x 200 to 300 is drawn from
  // 225 to 275 at half opacity.
  if (durum.silinme < 1) {
    p.setOpacity(p.opacity() * durum.silinme);
    const QPointF m = QRectF(hucre).center();
    p.translate(m);
    p.scale(durum.silinme, durum.silinme);
    p.translate(-m);
  }
  switch (hucreTuru(oge, durum)) {
  case HucreTuru::DokumanSatiri:
    dokumanSatiri(p, hucre, oge, durum);
    break;
  case HucreTuru::SesKarti:
  case HucreTuru::SesBandi:
    sesKarti(p, hucre, oge, durum);
    break;
  case HucreTuru::ResimKarosu:
    resimKarosu(p, hucre, oge, durum);
    break;
  }
  p.restore();
}

void GaleriOgeKarosu::resimKarosu(QPainter &p, const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum) {
  const ResimKarosuDuzeni d = resimKarosuDuzeni(hucre, oge, durum);
  const Tema &t = SakinYuzey::gecerli();
  // The medium-size copies of remote items belong to the sync core's cache, absent here.
  if (const auto parlama = parlamaRengi(oge, false))
    widgets::golgeCiz(p, d.resim, kResimYaricapi, {widgets::opakligiyla(*parlama, 0.9), {}, 9, 1.5});

  // The clip starts after the glow, which would otherwise be cut at the image's edge, and ends
  // before the badges. Intersecting keeps whatever clip the painter already had.
  p.save();
  QPainterPath kose;
  kose.addRoundedRect(d.resim, kResimYaricapi, kResimYaricapi);
  p.setClipPath(kose, Qt::IntersectClip);
  Kayit &k = kayitBul(oge);
  const QString yol = k.yerel ? k.yerel->yol() : k.uzak->yol();
  // Matters only when there is no path: it separates a thumbnail still being worked out, drawn as
  // waiting, from a final absence, drawn as an empty cell.
  const bool bekliyor =
      k.yerel ? k.yerel->durum() == YerelThumbnailState::Durum::Bekliyor : (yol.isEmpty() && !k.uzak->nihai());
  if (!yol.isEmpty()) {
    QPixmap resim;
    bool bozuk = false;
    if (resmiAl(yol, kKaroGenisligi, oge.uuid, &resim, &bozuk)) {
      kaplayarakCiz(p, d.resim, resim);
    } else if (bozuk) {
      // There is a path but its image is broken, so the state is told to repair it while this
      // paint shows the empty cell. A degisti from the state queues the next paint.
      if (k.yerel)
        k.yerel->bozukOnar();
      else
        k.uzak->bozukOnar();
      medyaBosHucreCiz(p, d.resim, oge.tur, oge.dosyaAdi, true, kResimYaricapi);
    } else {
      bekleyenThumbnailCiz(p, d.resim);
    }
  } else if (bekliyor) {
    bekleyenThumbnailCiz(p, d.resim);
  } else {
    medyaBosHucreCiz(p, d.resim, oge.tur, oge.dosyaAdi, true, kResimYaricapi);
  }
  // Painted inside the clip so that the highlight follows the rounded corners.
  if (durum.isaretciUstunde)
    p.fillRect(d.resim, QColor(255, 255, 255, 28));
  p.restore();

  switch (koseRozeti(oge, durum)) {
  case KoseRozeti::YukariOk:
    daireRozetCiz(p, d.koseRozeti, OgeIkonu::YukariOk);
    break;
  case KoseRozeti::Senkron:
    daireRozetCiz(p, d.koseRozeti, OgeIkonu::Senkron);
    break;
  case KoseRozeti::Yok:
    break;
  }
  if (!d.videoIsareti.isEmpty()) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(d.videoIsareti.adjusted(2, 2, -2, -2));
    p.restore();
    ikonCiz(p, OgeIkonu::OynatDaire, d.videoIsareti, Qt::white);
  }
  if (!d.turCipi.isEmpty())
    dosyaTuruRozetiCiz(p, d.turCipi.bottomRight(), oge.dosyaAdi);
  if (!d.boyutCipi.isEmpty())
    boyutRozetiCiz(p, d.boyutCipi.bottomLeft(), oge.boyut);
  if (!d.cevrimdisiRozeti.isEmpty()) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(d.cevrimdisiRozeti, 6, 6);
    p.restore();
    ikonCiz(p, durum.cevrimdisiKaydediliyor ? OgeIkonu::Indiriliyor : OgeIkonu::CevrimdisiIndir,
            d.cevrimdisiRozeti.adjusted(4, 4, -4, -4), QColor(0x66, 0xBB, 0x6A));
  }
  if (!d.secim.isEmpty()) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(durum.secili ? t.renkler.primary : QColor(0, 0, 0, 110));
    p.drawEllipse(d.secim);
    p.restore();
    if (durum.secili)
      ikonCiz(p, OgeIkonu::Onay, d.secim, Qt::white);
  }
  // The last segment of the name, centred on one line.
  const QString ad = oge.dosyaAdi.section(u'/', -1);
  p.save();
  p.setFont(adFontu());
  p.setPen(t.renkler.onSurface);
  // value(0) yields an empty string if no line comes back, where indexing would fail.
  p.drawText(d.ad, Qt::AlignCenter, satirlaraSigdir(ad, adFontu(), d.ad.width(), 1).value(0));
  p.restore();
}

void GaleriOgeKarosu::dokumanSatiri(QPainter &p, const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum) {
  const Tema &t = SakinYuzey::gecerli();
  const QRectF kart = hucre.adjusted(4, 3, -4, -3);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const SadeTema sade = SadeTema::al(t);
  p.setPen(QPen(sade.kenarRengi, 1));
  p.setBrush(durum.secili ? widgets::karistir(sade.yuzey, t.renkler.primary, 0.22) : sade.yuzey);
  // The half unit inset puts the one unit wide border wholly inside the card.
  p.drawRoundedRect(kart.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  if (durum.isaretciUstunde)
    p.fillRect(kart, QColor(127, 127, 127, 18));
  p.restore();

  // The preview is at most 56 high. A cell 80 high gives a card of 74, where 62 would fit, so 56
  // is used with a width of about 43.7.
  const qreal onH = std::min<qreal>(kart.height() - 12, 56);
  const QRectF on(kart.left() + 10, kart.center().y() - onH / 2, onH * 0.78, onH);
  bool belgeVar = false;
  if (!oge.thumbnailYolu.isEmpty()) {
    // The disk is asked once per path and either answer is kept, so repeated paints do not touch
    // the file system.
    auto it = belgeVar_.constFind(oge.thumbnailYolu);
    if (it == belgeVar_.constEnd())
      it = belgeVar_.insert(oge.thumbnailYolu, QFileInfo::exists(oge.thumbnailYolu));
    belgeVar = it.value();
  }
  p.save();
  QPainterPath kose;
  kose.addRoundedRect(on, 4, 4);
  p.setClipPath(kose, Qt::IntersectClip);
  // The white page stays visible while the image is pending; a broken one is covered with the
  // document colour.
  if (belgeVar) {
    p.fillRect(on, Qt::white);
    QPixmap resim;
    bool bozuk = false;
    if (resmiAl(oge.thumbnailYolu, kSatirGenisligi, oge.uuid, &resim, &bozuk))
      kaplayarakCiz(p, on, resim, true);
    else if (bozuk)
      p.fillRect(on, dokumanZeminRengi(oge.dosyaAdi));
  } else {
    p.fillRect(on, dokumanZeminRengi(oge.dosyaAdi));
    const qreal s = on.width() * 0.55;
    ikonCiz(p, OgeIkonu::Belge, QRectF(on.center().x() - s / 2, on.center().y() - s / 2, s, s), Qt::white);
  }
  p.restore();

  // A selected row keeps 40 free on the right: the tick starts 34 from the edge, which leaves a
  // gap of 6 after the name. The width is held at zero or more for very narrow rows.
  const qreal sag = durum.secili ? kart.right() - 40 : kart.right() - 12;
  const QRectF adAlani(on.right() + 12, kart.top() + 6, std::max<qreal>(0, sag - on.right() - 12), kart.height() - 12);
  QFont f = t.metinler.bodyMedium.font();
  const QStringList satirlar = satirlaraSigdir(oge.dosyaAdi, f, adAlani.width(), 2);
  const QFontMetricsF olcu(f);
  p.save();
  p.setFont(f);
  p.setPen(t.renkler.onSurface);
  // Centres the block of lines: with a line height of 16 around y 40, two lines start at 24 and
  // one at 32.
  qreal y = adAlani.center().y() - olcu.height() * satirlar.size() / 2;
  for (const QString &s : satirlar) {
    p.drawText(QRectF(adAlani.left(), y, adAlani.width(), olcu.height()), Qt::AlignLeft | Qt::AlignVCenter, s);
    y += olcu.height();
  }
  p.restore();
  if (durum.secili) {
    const QRectF isaret(kart.right() - 34, kart.center().y() - 11, 22, 22);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.renkler.primary);
    p.drawEllipse(isaret);
    p.restore();
    ikonCiz(p, OgeIkonu::Onay, isaret, t.renkler.onPrimary.isValid() ? t.renkler.onPrimary : Qt::white);
  }
}

// Pending and broken covers are treated alike, with a null cover passed on. A pending one has
// still been noted by resmiAl, so the card is repainted when it arrives.
void GaleriOgeKarosu::sesKarti(QPainter &p, const QRectF &hucre, const Oge &oge, const GaleriHucreDurumu &durum) {
  SesKartiDurumu sd;
  sd.secimModu = durum.secimModu;
  sd.secili = durum.secili;
  sd.serit = hucreTuru(oge, durum) == HucreTuru::SesBandi;
  sd.indiriliyor = durum.cevrimdisiKaydediliyor;
  QPixmap kapak;
  bool bozuk = false;
  bool var = false;
  if (!oge.thumbnailYolu.isEmpty())
    var = resmiAl(oge.thumbnailYolu, sd.serit ? kSatirGenisligi : kKaroGenisligi, oge.uuid, &kapak, &bozuk);
  sesOgeKartiCiz(p, sd.serit ? hucre.adjusted(4, 0, -4, 0) : hucre.adjusted(4, 4, -4, -4), oge, sd,
                 var ? &kapak : nullptr);
}

GaleriHucreAlani GaleriOgeKarosu::alan(const QRect &hucre, const QPoint &nokta, const Oge &oge,
                                       const GaleriHucreDurumu &durum) const {
  const QRectF h = QRectF(hucre).translated(-hucre.topLeft()); // `nokta` is in cell coordinates
  // A cell that has begun to fade takes no hits, since its drawn shape no longer matches the
  // layout.
  if (durum.silinme < 1 || !h.contains(nokta))
    return GaleriHucreAlani::Hicbiri;
  switch (hucreTuru(oge, durum)) {
  case HucreTuru::ResimKarosu: {
    const ResimKarosuDuzeni d = resimKarosuDuzeni(h, oge, durum);
    // The 24 unit badge accepts hits 4 units beyond each side, a target of 32 by 32.
    if (!d.cevrimdisiRozeti.isEmpty() && d.cevrimdisiRozeti.adjusted(-4, -4, 4, 4).contains(nokta))
      return GaleriHucreAlani::CevrimdisiRozeti;
    break;
  }
  case HucreTuru::SesBandi: {
    SesKartiDurumu sd;
    sd.secimModu = durum.secimModu;
    sd.serit = true;
    sd.indiriliyor = durum.cevrimdisiKaydediliyor;
    const QRectF satirAlani = h.adjusted(4, 0, -4, 0);
    // The button is looked up in a strip 64 high, centred in the cell: in a cell 80 high it runs
    // from 8 to 72.
    const QRectF satir(satirAlani.left(), satirAlani.center().y() - 32, satirAlani.width(), 64);
    const QRectF dugme = sesSeritCevrimdisiDugmesi(satir, oge, sd);
    // While a save is running, a hit on the button counts as a hit on the cell.
    if (!dugme.isEmpty() && !sd.indiriliyor && dugme.contains(nokta))
      return GaleriHucreAlani::CevrimdisiRozeti;
    break;
  }
  case HucreTuru::SesKarti:
  case HucreTuru::DokumanSatiri:
    break;
  }
  return GaleriHucreAlani::Hucre;
}

void GaleriOgeKarosu::cevrimdisiRozetineTiklandi(const Oge &oge, bool kaydediliyor) {
  if (cevrimdisiEylemi(oge, kaydediliyor) == CevrimdisiEylem::Hicbiri)
    return;
  // Saving and removing offline copies belong to the sync core's remote cache.
  birKezYaz(QStringLiteral("GaleriOgeKarosu: çevrimdışı kayıt hizmeti yok; çevrimdışı rozeti bir şey yapmıyor"));
}

} // namespace kavilo
