#pragma once

// What the user does directly on the collage paper, without the widget: hit tests, the
// selection, the scale gesture (one pointer drags, two pinch and turn, the two handles of
// a selection frame scale and turn with one pointer), the long-press swap of two template
// cells, the wheel (zoom, or turn with Shift), the open tool panel and the order and
// deletion of items and layers. Points are in paper pixels (origin top left of a paper of
// `kagit`). The paper widget feeds it and repaints after each call. Pure; UI thread in
// practice.

#include "turev/kolaj/kolaj_belgesi.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace kavilo {

enum class KolajSecimTuru {
  yok,
  hucre,
  oge,
  katman
};

enum class KolajJestModu {
  yok,
  hucre,
  oge,
  katman,
  olcekTutamac,
  donmeTutamac
};

enum class KolajPanel {
  yok,
  filtre,
  efekt,
  arkaPlan
};

// The frame of a selected item or layer, in paper pixels.
struct KolajCerceve {
  QPointF merkez;
  QSizeF boyut;
  double aci = 0;
  // A point of the frame's own axes on the paper.
  QPointF kagitta(QPointF yerel) const;
};

// The two handles of a selection frame, on the paper.
struct KolajTutamaclar {
  QPointF donme; // 26 px above the middle of the top edge
  QPointF olcek; // the lower-right corner
};

class KolajDuzenDurumu {
public:
  static constexpr double kTutamacMesafesi = 25.6;
  static constexpr double kDonmeTutamacPayi = 26.0;
  static constexpr double kHucreOlcekMin = 0.3, kHucreOlcekMax = 8.0;
  static constexpr double kOgeMin = 0.05, kOgeMax = 1.6;
  static constexpr double kKatmanMin = 0.015, kKatmanMax = 0.5;

  explicit KolajDuzenDurumu(KolajBelgesi &belge) : belge_(belge) {}

  KolajBelgesi &belge() { return belge_; }
  const KolajBelgesi &belge() const { return belge_; }

  QSizeF kagit;
  KolajSecimTuru secimTuru = KolajSecimTuru::yok;
  int seciliIndeks = -1;
  KolajPanel panel = KolajPanel::yok;
  KolajJestModu mod = KolajJestModu::yok;
  std::optional<int> surukKaynak, surukHedef;
  std::optional<QPointF> surukKonum;

  // ---- hit tests ----
  int hucreBul(QPointF p) const;
  int katmanBul(QPointF p) const;
  int ogeBul(QPointF p) const;
  // p − merkez turned by −aci.
  static QPointF yerel(QPointF p, QPointF merkez, double aci);
  // A layer's text box for this paper, plus 16 × 10: its frame and hit box.
  QSizeF katmanBoyut(const YaziKatmani &k) const;
  std::optional<KolajCerceve> seciliCerceve() const;
  std::optional<KolajTutamaclar> tutamaclar() const;

  // ---- the selection ----
  void sec(KolajSecimTuru tur, int indeks);
  // The selected cell's or free item's photo settings, or null.
  FotoAyar *seciliAyar();
  const FotoAyar *seciliAyar() const { return const_cast<KolajDuzenDurumu *>(this)->seciliAyar(); }
  // The selected cell's or free item's photo index.
  std::optional<int> seciliFoto() const;
  // The selected text layer that is not an emoji.
  bool seciliMetin() const;

  // ---- taps ----
  void dokun(QPointF p);
  // The text layer a double tap at p opens, or −1 (none, or an emoji).
  int ciftDokunusKatmani(QPointF p) const;

  // ---- the scale gesture: s the spread ratio, rho the turn in radians ----
  void olcekBasla(QPointF odak, int isaretciSayisi);
  void olcekGuncelle(QPointF odak, double s, double rho);
  void olcekBitti();

  // ---- the long-press swap (template layouts) ----
  // True when a swap started.
  bool uzunBasBasla(QPointF p);
  void uzunBasGuncelle(QPointF p);
  // True when two cells were swapped.
  bool uzunBasBitti();

  // ---- the wheel: dy > 0 scrolling down, in pixels (100 a notch) ----
  void tekerlek(double dy, bool shift);

  // ---- panels, order, deletion ----
  // False (nothing changed) when a filter or effect strip is asked for with no photo
  // selected: the caller says "select first".
  bool panelAcKapat(KolajPanel p);
  void sirala(int adim);
  void sil();

  // The rectangle `kolajGorselCiz` gets for cell i: its centred square for the square
  // shapes, its box otherwise.
  QRectF hucreResimAlani(int i) const;

private:
  void taban();

  KolajBelgesi &belge_;
  QPointF odakBaslangic_, tabanKonum_;
  double tabanOlcek_ = 0, tabanAci_ = 0;
  double tutamacYaricap_ = 1, tutamacAci_ = 0;
  std::optional<FotoAyar> tabanAyar_;
};

} // namespace kavilo
