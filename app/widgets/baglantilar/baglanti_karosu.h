#pragma once

// The link tile: a grid cell or strip slot showing one link. Its face is the link's
// thumbnail when it has one, otherwise an empty face with the site icon, the logo, a
// folder icon with its count or the kind icon; over it a kind badge, the title, an
// extension badge and the selection mark.
//
// The tile is a painter (baglantiKarosuCiz) that virtualised views call per visible
// cell, and a small widget around it for strips and cards. What the painter needs from
// the disk (does the thumbnail exist, is there a site icon beside it) is looked up on
// workers by a KaroDosyaDenetcisi, never in paint; pictures are decoded on workers by
// GoruntuYukleyici (thumbnail 320 px, icon files 128 px) and LogoYukleyici (logo
// addresses, 128 px). Titles are plain text. UI thread.

#include "veritabani/kayitlar.h"

#include <QHash>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace kavilo {

class Zamanlayici;

// What the disk says about a link's pictures.
struct KaroDosyalari {
  bool kucukVar = false;      // a file exists at kucukResimYolu
  std::optional<QString> ikon; // BaglantiServisi::ikonDosyasi
  friend bool operator==(const KaroDosyalari &, const KaroDosyalari &) = default;
};
// Looks on the disk now. Any thread.
KaroDosyalari karoDosyalariniBul(const Baglanti &baglanti);

// Answers KaroDosyalari per link from checks run on workers. `bul` answers nothing
// while the first check of a link runs (the painter draws the bare face), and `hazir`
// comes when answers arrive. `tazele` drops every answer, so the next paint asks the
// disk again (views call it whenever their rows are delivered).
class KaroDosyaDenetcisi : public QObject {
  Q_OBJECT
public:
  explicit KaroDosyaDenetcisi(QObject *ust = nullptr);
  std::optional<KaroDosyalari> bul(const Baglanti &baglanti);
  void tazele();
  int bekleyenSayisi() const { return int(bekleyenler_.size()); }

signals:
  void hazir();

private:
  void toplu();
  QHash<QString, KaroDosyalari> yanitlar_;
  QHash<QString, Baglanti> bekleyenler_;
  bool planli_ = false;
  quint64 nesil_ = 0;
};

struct BaglantiKarosuSecenekleri {
  Baglanti baglanti;
  bool secili = false;
  std::optional<int> adet;      // number printed on a folder's face
  bool kompakt = false;         // only the face and the selection mark
  std::optional<quint32> renk;  // a folder icon's colour, ARGB
  bool soluk = false;           // drawn at 35 % (the tile a drag left behind)
};

// Draws the tile into `kutu`. `dosyalar` absent: not looked up yet (the bare face).
void baglantiKarosuCiz(QPainter &p, const QRectF &kutu, const BaglantiKarosuSecenekleri &s,
                       const std::optional<KaroDosyalari> &dosyalar);

// The tile as a widget: fills the space it is given; a tap runs `onTap`, a press held
// 500 ms (on saat()) or a right click runs `onLongPress`; an absent action does nothing.
// `menu`, when given, is taken over and kept at the top right.
class BaglantiKarosu : public QWidget {
  Q_OBJECT
public:
  explicit BaglantiKarosu(BaglantiKarosuSecenekleri s, QWidget *ust = nullptr);
  ~BaglantiKarosu() override;

  void seceneklerAyarla(BaglantiKarosuSecenekleri s);
  const BaglantiKarosuSecenekleri &secenekler() const { return s_; }
  void menuAyarla(QWidget *menu);

  std::function<void()> onTap;
  std::function<void()> onLongPress;

protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  BaglantiKarosuSecenekleri s_;
  KaroDosyaDenetcisi denetci_;
  QWidget *menu_ = nullptr;
  std::unique_ptr<Zamanlayici> uzunBasma_;
  bool basili_ = false;
};

} // namespace kavilo
