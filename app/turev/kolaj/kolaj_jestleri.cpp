/*
 * Turns pointer positions on the paper into a selection and into edits of the collage document.
 * The document keeps the centres of layers and items as fractions of the paper, so hit tests
 * multiply by `kagit` and drags divide by it. A scale gesture runs from olcekBasla, which picks
 * the mode and records the starting values, through olcekGuncelle, which works out its result from
 * that start and not from the previous step, to olcekBitti. The selection is a kind plus an index
 * into the document's vectors; the document is held by reference and can change outside, so the
 * index is checked again when it is used.
 */
#include "turev/kolaj/kolaj_jestleri.h"

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

// With y pointing down the paper a positive angle turns clockwise on screen: (1, 0) turned by π/2
// becomes (0, 1).
QPointF cevir(QPointF p, double aci) {
  const double c = std::cos(aci), s = std::sin(aci);
  return {p.x() * c - p.y() * s, p.x() * s + p.y() * c};
}

double uzaklik(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Fails for −1, the index for "nothing", so seciliIndeks can be passed in without a test of its
// own.
template <typename T> bool gecerli(const std::vector<T> &v, int i) { return i >= 0 && size_t(i) < v.size(); }

} // namespace

QPointF KolajCerceve::kagitta(QPointF p) const { return merkez + cevir(p, aci); }

// The inverse of KolajCerceve::kagitta. With the turn undone, a turned box can be hit-tested as an
// upright one, by comparing with half its width and height.
QPointF KolajDuzenDurumu::yerel(QPointF p, QPointF merkez, double aci) { return cevir(p - merkez, -aci); }

int KolajDuzenDurumu::hucreBul(QPointF p) const {
  if (belge_.serbest())
    return -1;
  const auto &hucreler = belge_.ayar().sema.hucreler;
  for (qsizetype i = 0; i < hucreler.size(); ++i) {
    const QRectF r = KolajBelgesi::hucreKutu(hucreler[i], kagit);
    // Left and top edges count as inside, right and bottom do not, so a point on the border shared
    // by two cells belongs to one of them. The test uses the cell's box, not its shape.
    if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
      return int(i);
  }
  return -1;
}

QSizeF KolajDuzenDurumu::katmanBoyut(const YaziKatmani &k) const {
  const QSizeF m = k.ressamBoyutu(kagit.width());
  // 8 px more on the left and right and 5 px above and below, whatever the paper size, so small
  // text keeps a margin to grab.
  return {m.width() + 16, m.height() + 10};
}

int KolajDuzenDurumu::katmanBul(QPointF p) const {
  const double W = kagit.width(), H = kagit.height();
  // From the last layer to the first: where layers overlap, the later one in the vector wins,
  // which is the order sirala changes.
  for (int i = int(belge_.katmanlar.size()) - 1; i >= 0; --i) {
    const YaziKatmani &k = belge_.katmanlar[size_t(i)];
    const QPointF q = yerel(p, QPointF(k.konum.x() * W, k.konum.y() * H), k.aci);
    const QSizeF b = katmanBoyut(k);
    if (std::abs(q.x()) <= b.width() / 2 && std::abs(q.y()) <= b.height() / 2)
      return i;
  }
  return -1;
}

int KolajDuzenDurumu::ogeBul(QPointF p) const {
  if (!belge_.serbest())
    return -1;
  const double W = kagit.width(), H = kagit.height();
  // Searched from the end like the layers, so the later of two overlapping items is hit.
  for (int i = int(belge_.ogeler.size()) - 1; i >= 0; --i) {
    const SerbestOge &o = belge_.ogeler[size_t(i)];
    const QPointF q = yerel(p, QPointF(o.merkez.x() * W, o.merkez.y() * H), o.aci);
    const QSizeF b = belge_.ogeBoyut(o, kagit);
    if (std::abs(q.x()) <= b.width() / 2 && std::abs(q.y()) <= b.height() / 2)
      return i;
  }
  return -1;
}

// A selected cell gives no frame, and therefore no handles: just items and layers have them.
std::optional<KolajCerceve> KolajDuzenDurumu::seciliCerceve() const {
  const double W = kagit.width(), H = kagit.height();
  if (secimTuru == KolajSecimTuru::oge && gecerli(belge_.ogeler, seciliIndeks)) {
    const SerbestOge &o = belge_.ogeler[size_t(seciliIndeks)];
    return KolajCerceve{QPointF(o.merkez.x() * W, o.merkez.y() * H), belge_.ogeBoyut(o, kagit), o.aci};
  }
  if (secimTuru == KolajSecimTuru::katman && gecerli(belge_.katmanlar, seciliIndeks)) {
    const YaziKatmani &k = belge_.katmanlar[size_t(seciliIndeks)];
    return KolajCerceve{QPointF(k.konum.x() * W, k.konum.y() * H), katmanBoyut(k), k.aci};
  }
  return std::nullopt;
}

std::optional<KolajTutamaclar> KolajDuzenDurumu::tutamaclar() const {
  const std::optional<KolajCerceve> c = seciliCerceve();
  if (!c)
    return std::nullopt;
  const double w = c->boyut.width(), h = c->boyut.height();
  // Placed in the frame's own axes and then turned with it: for a 200 × 100 frame the turning
  // handle starts at (0, −76) and the scaling handle at (100, 50) from the centre.
  return KolajTutamaclar{c->kagitta({0, -h / 2 - kDonmeTutamacPayi}), c->kagitta({w / 2, h / 2})};
}

void KolajDuzenDurumu::sec(KolajSecimTuru tur, int indeks) {
  secimTuru = tur;
  // The index is stored without a range check; readers check it.
  seciliIndeks = tur == KolajSecimTuru::yok ? -1 : indeks;
  // Losing the selection closes the filter and effect strips, which act on a selected photo; the
  // background panel does not depend on one and stays.
  if (tur == KolajSecimTuru::yok && panel != KolajPanel::arkaPlan)
    panel = KolajPanel::yok;
}

// The pointer leads into the document's vectors, so it must not be kept across sil, sirala or
// another change of their size.
FotoAyar *KolajDuzenDurumu::seciliAyar() {
  if (secimTuru == KolajSecimTuru::hucre && gecerli(belge_.hucreAyarlari, seciliIndeks))
    return &belge_.hucreAyarlari[size_t(seciliIndeks)];
  if (secimTuru == KolajSecimTuru::oge && gecerli(belge_.ogeler, seciliIndeks))
    return &belge_.ogeler[size_t(seciliIndeks)].ayar;
  return nullptr;
}

std::optional<int> KolajDuzenDurumu::seciliFoto() const {
  // `sira` maps a cell to its photo, so after a swap the same cell index gives another photo.
  if (secimTuru == KolajSecimTuru::hucre && gecerli(belge_.sira, seciliIndeks))
    return belge_.sira[size_t(seciliIndeks)];
  if (secimTuru == KolajSecimTuru::oge && gecerli(belge_.ogeler, seciliIndeks))
    return belge_.ogeler[size_t(seciliIndeks)].foto;
  return std::nullopt;
}

bool KolajDuzenDurumu::seciliMetin() const {
  return secimTuru == KolajSecimTuru::katman && gecerli(belge_.katmanlar, seciliIndeks) &&
         !belge_.katmanlar[size_t(seciliIndeks)].emoji;
}

void KolajDuzenDurumu::dokun(QPointF p) {
  // Layers are tried before items and cells in both layouts, so text over a photo takes the tap.
  if (const int k = katmanBul(p); k >= 0) {
    sec(KolajSecimTuru::katman, k);
    return;
  }
  if (belge_.serbest()) {
    const int o = ogeBul(p);
    sec(o >= 0 ? KolajSecimTuru::oge : KolajSecimTuru::yok, o);
    return;
  }
  const int c = hucreBul(p);
  // A second tap on the selected cell clears the selection; a second tap on an item or layer keeps
  // it.
  if (c < 0 || (secimTuru == KolajSecimTuru::hucre && seciliIndeks == c))
    sec(KolajSecimTuru::yok, -1);
  else
    sec(KolajSecimTuru::hucre, c);
}

int KolajDuzenDurumu::ciftDokunusKatmani(QPointF p) const {
  const int k = katmanBul(p);
  return k >= 0 && !belge_.katmanlar[size_t(k)].emoji ? k : -1;
}

// Records the selected object's values as the gesture's base. For an item tabanOlcek_ holds its
// width as a fraction, for a layer its scale, so the same ratio can multiply either.
void KolajDuzenDurumu::taban() {
  switch (secimTuru) {
  case KolajSecimTuru::katman:
    if (gecerli(belge_.katmanlar, seciliIndeks)) {
      const YaziKatmani &k = belge_.katmanlar[size_t(seciliIndeks)];
      tabanKonum_ = k.konum;
      tabanOlcek_ = k.olcek;
      tabanAci_ = k.aci;
    }
    break;
  case KolajSecimTuru::oge:
    if (gecerli(belge_.ogeler, seciliIndeks)) {
      const SerbestOge &o = belge_.ogeler[size_t(seciliIndeks)];
      tabanKonum_ = o.merkez;
      tabanOlcek_ = o.genislik;
      tabanAci_ = o.aci;
    }
    break;
  case KolajSecimTuru::hucre:
    if (const FotoAyar *a = seciliAyar())
      tabanAyar_ = a->kopya();
    break;
  case KolajSecimTuru::yok:
    break;
  }
}

void KolajDuzenDurumu::olcekBasla(QPointF odak, int isaretciSayisi) {
  odakBaslangic_ = odak;
  // Handles come before the hit tests because the turning handle lies outside the frame, where a
  // hit test would find another object or none. With two pointers they are skipped, so a pinch
  // centred near a corner remains a pinch.
  if (const std::optional<KolajCerceve> c = seciliCerceve(); c && isaretciSayisi == 1) {
    const KolajTutamaclar t = *tutamaclar();
    KolajJestModu m = KolajJestModu::yok;
    // The scaling handle is tested first and wins when a small frame puts both within reach.
    if (uzaklik(odak, t.olcek) <= kTutamacMesafesi)
      m = KolajJestModu::olcekTutamac;
    else if (uzaklik(odak, t.donme) <= kTutamacMesafesi)
      m = KolajJestModu::donmeTutamac;
    if (m != KolajJestModu::yok) {
      mod = m;
      // At least 1, as olcekGuncelle divides by it and the press may fall on the centre of a tiny
      // frame.
      tutamacYaricap_ = std::max(uzaklik(c->merkez, odak), 1.0);
      tutamacAci_ = std::atan2(odak.y() - c->merkez.y(), odak.x() - c->merkez.x());
      taban();
      return;
    }
  }
  if (const int k = katmanBul(odak); k >= 0) {
    sec(KolajSecimTuru::katman, k);
    mod = KolajJestModu::katman;
  } else if (belge_.serbest()) {
    if (const int o = ogeBul(odak); o >= 0) {
      sec(KolajSecimTuru::oge, o);
      mod = KolajJestModu::oge;
    } else if (secimTuru == KolajSecimTuru::oge && isaretciSayisi > 1) {
      mod = KolajJestModu::oge;
    } else {
      // A press on empty paper leaves the selection alone; clearing it is left to dokun.
      mod = KolajJestModu::yok;
    }
  } else if (const int h = hucreBul(odak); h >= 0) {
    sec(KolajSecimTuru::hucre, h);
    mod = KolajJestModu::hucre;
  } else {
    mod = KolajJestModu::yok;
  }
  // Must follow the selection made above, or the base would belong to the object selected before.
  taban();
}

QRectF KolajDuzenDurumu::hucreResimAlani(int i) const {
  const auto &hucreler = belge_.ayar().sema.hucreler;
  if (i < 0 || i >= hucreler.size())
    return {};
  const KolajHucre &h = hucreler[i];
  const QRectF r = KolajBelgesi::hucreKutu(h, kagit);
  return kolajSekilKare(h.sekil) ? kolajSekilSiniri(KolajSekil::kare, r) : r;
}

void KolajDuzenDurumu::olcekGuncelle(QPointF odak, double s, double rho) {
  const double W = kagit.width(), H = kagit.height();
  // Written as !(x > 0) so that NaN is refused too, before the divisions by W and H.
  if (mod == KolajJestModu::yok || !(W > 0) || !(H > 0))
    return;
  if (!std::isfinite(s) || !(s > 0))
    s = 1; // fingers that met: no change of size
  if (!std::isfinite(rho))
    rho = 0;
  const QPointF d = odak - odakBaslangic_;
  switch (mod) {
  case KolajJestModu::hucre: {
    FotoAyar *a = secimTuru == KolajSecimTuru::hucre ? seciliAyar() : nullptr;
    if (!a || !tabanAyar_)
      return;
    // Pan is in units of the width kolajGorselCiz is given: the centred square for the
    // square shapes, so the photo follows the pointer in every cell.
    const double w = hucreResimAlani(seciliIndeks).width();
    if (!(w > 0))
      return;
    // A drag of 50 px across an area 200 px wide adds 0.25 to the pan.
    a->kaydirma = tabanAyar_->kaydirma + d / w;
    // Clamped from the base at each update: from 2, a spread of 5 stops at 8, and closing back to
    // a spread of 1 gives 2 again.
    a->olcek = std::clamp(tabanAyar_->olcek * s, kHucreOlcekMin, kHucreOlcekMax);
    a->aci = tabanAyar_->aci + rho;
    break;
  }
  case KolajJestModu::oge:
    if (secimTuru == KolajSecimTuru::oge && gecerli(belge_.ogeler, seciliIndeks)) {
      SerbestOge &o = belge_.ogeler[size_t(seciliIndeks)];
      // Each axis is divided by its own side: on 1000 × 1400 paper a drag of (100, 140) adds (0.1,
      // 0.1).
      o.merkez = tabanKonum_ + QPointF(d.x() / W, d.y() / H);
      o.genislik = std::clamp(tabanOlcek_ * s, kOgeMin, kOgeMax);
      o.aci = tabanAci_ + rho;
    }
    break;
  case KolajJestModu::katman:
    if (secimTuru == KolajSecimTuru::katman && gecerli(belge_.katmanlar, seciliIndeks)) {
      YaziKatmani &k = belge_.katmanlar[size_t(seciliIndeks)];
      k.konum = tabanKonum_ + QPointF(d.x() / W, d.y() / H);
      k.olcek = std::clamp(tabanOlcek_ * s, kKatmanMin, kKatmanMax);
      k.aci = tabanAci_ + rho;
    }
    break;
  case KolajJestModu::olcekTutamac:
  case KolajJestModu::donmeTutamac: {
    const std::optional<KolajCerceve> c = seciliCerceve();
    if (!c)
      return;
    const QPointF v = odak - c->merkez;
    // The centre stays put in the handle modes, so the change of the pointer's direction is the
    // turn. Where atan2 jumps at ±π the angle differs by a full turn, which looks the same.
    const double aci = tabanAci_ + std::atan2(v.y(), v.x()) - tutamacAci_;
    // Pressed 100 px from the centre and now 150 px away, the ratio is 1.5, and an item of width
    // 0.4 becomes 0.6.
    const double oran = std::hypot(v.x(), v.y()) / tutamacYaricap_;
    // The scaling handle turns the object as well; the turning handle leaves its size alone.
    const bool olcekle = mod == KolajJestModu::olcekTutamac;
    // No index check is needed: seciliCerceve has just returned a frame, which it does for a valid
    // item or layer index, so the other branch is a layer.
    if (secimTuru == KolajSecimTuru::oge) {
      SerbestOge &o = belge_.ogeler[size_t(seciliIndeks)];
      o.aci = aci;
      if (olcekle)
        o.genislik = std::clamp(tabanOlcek_ * oran, kOgeMin, kOgeMax);
    } else {
      YaziKatmani &k = belge_.katmanlar[size_t(seciliIndeks)];
      k.aci = aci;
      if (olcekle)
        k.olcek = std::clamp(tabanOlcek_ * oran, kKatmanMin, kKatmanMax);
    }
    break;
  }
  case KolajJestModu::yok:
    break;
  }
}

// With the mode back at `yok`, a late olcekGuncelle changes nothing until the next olcekBasla.
void KolajDuzenDurumu::olcekBitti() {
  mod = KolajJestModu::yok;
  tabanAyar_.reset();
}

bool KolajDuzenDurumu::uzunBasBasla(QPointF p) {
  if (belge_.serbest())
    return false;
  const int c = hucreBul(p);
  // A layer lying over the cell blocks the swap, so a long press on text does not pick up the
  // photo beneath.
  if (c < 0 || katmanBul(p) >= 0)
    return false;
  surukKaynak = c;
  // Source and target start equal, so letting go without moving swaps nothing.
  surukHedef = c;
  surukKonum = p;
  return true;
}

void KolajDuzenDurumu::uzunBasGuncelle(QPointF p) {
  if (!surukKaynak)
    return;
  surukKonum = p;
  // Becomes −1 off the cells, which uzunBasBitti treats as a drop without a swap.
  surukHedef = hucreBul(p);
}

bool KolajDuzenDurumu::uzunBasBitti() {
  bool degisti = false;
  if (surukKaynak && surukHedef && *surukHedef >= 0 && *surukHedef != *surukKaynak &&
      gecerli(belge_.sira, *surukKaynak) && gecerli(belge_.sira, *surukHedef)) {
    const int a = *surukKaynak, b = *surukHedef;
    // The photo indices change places while the cells stay. Both cells then get fresh settings, as
    // pan and zoom were chosen for another photo in another box.
    std::swap(belge_.sira[size_t(a)], belge_.sira[size_t(b)]);
    if (gecerli(belge_.hucreAyarlari, a))
      belge_.hucreAyarlari[size_t(a)] = FotoAyar{};
    if (gecerli(belge_.hucreAyarlari, b))
      belge_.hucreAyarlari[size_t(b)] = FotoAyar{};
    // The selection follows the dragged photo to its new cell.
    sec(KolajSecimTuru::hucre, b);
    degisti = true;
  }
  surukKaynak.reset();
  surukHedef.reset();
  surukKonum.reset();
  return degisti;
}

void KolajDuzenDurumu::tekerlek(double dy, bool shift) {
  if (!std::isfinite(dy))
    return;
  // A notch of 100 gives a factor of about 0.917 or, with Shift, a turn of about 0.167 rad. From
  // 1200 up the factor is zero or negative, and the clamps below turn that into the smallest size.
  // It applies to the current value, not to a gesture's base.
  const double carpan = 1 - dy / 1200;
  const double donme = dy / 600;
  switch (secimTuru) {
  case KolajSecimTuru::hucre:
    if (FotoAyar *a = seciliAyar()) {
      if (shift)
        a->aci += donme;
      else
        a->olcek = std::clamp(a->olcek * carpan, kHucreOlcekMin, kHucreOlcekMax);
    }
    break;
  case KolajSecimTuru::oge:
    if (gecerli(belge_.ogeler, seciliIndeks)) {
      SerbestOge &o = belge_.ogeler[size_t(seciliIndeks)];
      if (shift)
        o.aci += donme;
      else
        o.genislik = std::clamp(o.genislik * carpan, kOgeMin, kOgeMax);
    }
    break;
  case KolajSecimTuru::katman:
    if (gecerli(belge_.katmanlar, seciliIndeks)) {
      YaziKatmani &k = belge_.katmanlar[size_t(seciliIndeks)];
      if (shift)
        k.aci += donme;
      else
        k.olcek = std::clamp(k.olcek * carpan, kKatmanMin, kKatmanMax);
    }
    break;
  case KolajSecimTuru::yok:
    break;
  }
}

bool KolajDuzenDurumu::panelAcKapat(KolajPanel p) {
  if ((p == KolajPanel::filtre || p == KolajPanel::efekt) && !seciliAyar())
    return false;
  panel = panel == p ? KolajPanel::yok : p;
  return true;
}

void KolajDuzenDurumu::sirala(int adim) {
  const auto tasi = [&](auto &v) {
    if (!gecerli(v, seciliIndeks))
      return;
    // The index in the finished vector, which fits because the element is taken out before it is
    // put back: in {A, B, C}, moving A by 1 leaves {B, C} and inserts at 1, giving {B, A, C}.
    // Larger steps stop at either end.
    const int yeni = std::clamp(seciliIndeks + adim, 0, int(v.size()) - 1);
    auto x = std::move(v[size_t(seciliIndeks)]);
    v.erase(v.begin() + seciliIndeks);
    v.insert(v.begin() + yeni, std::move(x));
    // Keeps the moved object selected at its new place.
    seciliIndeks = yeni;
  };
  if (secimTuru == KolajSecimTuru::oge)
    tasi(belge_.ogeler);
  else if (secimTuru == KolajSecimTuru::katman)
    tasi(belge_.katmanlar);
}

void KolajDuzenDurumu::sil() {
  if (secimTuru == KolajSecimTuru::oge && gecerli(belge_.ogeler, seciliIndeks))
    belge_.ogeler.erase(belge_.ogeler.begin() + seciliIndeks);
  else if (secimTuru == KolajSecimTuru::katman && gecerli(belge_.katmanlar, seciliIndeks))
    belge_.katmanlar.erase(belge_.katmanlar.begin() + seciliIndeks);
  else
    return;
  // The old index would now point at the neighbour that moved up, or past the end. The panel is
  // closed directly, the background one too, which sec would leave open.
  secimTuru = KolajSecimTuru::yok;
  seciliIndeks = -1;
  panel = KolajPanel::yok;
}

} // namespace kavilo
