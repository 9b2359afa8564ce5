#pragma once

// The viewer's local image page: the picture decoded on a worker at twice the screen's
// width (at full resolution once zoomed in, until the page changes), a GIF played at its
// own size once its frames are known to fit the allocation limit, and a page that cannot
// be decoded shown with its reason. Its neighbours start once it is painted. UI thread.

#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "widgets/goruntuleyici/yakinlastirilabilir_resim.h"

namespace kavilo {

// A path or name that ends in ".gif", any case.
inline bool gifYoluMu(const QString &yol) { return yol.toLower().endsWith(QLatin1String(".gif")); }

class MedyaGoruntuleyiciEkrani::ResimSayfasi : public YakinlastirilabilirResim {
public:
  ResimSayfasi(MedyaGoruntuleyiciEkrani *ekran, int indeks, Oge oge, QString yol, QWidget *ust);

  int indeks() const { return indeks_; }
  bool tamCozunurlukte() const { return tamCozunurlukte_; }
  bool basladi() const { return basladi_; }
  // Its picture was painted, or it failed.
  bool hazir() const { return hazir_; }

  void baslat();

private:
  int hedef() const;
  void hatali(const QString &neden);
  void coz(int genislik);

  // Why a GIF's frames cannot be shown (unreadable, or a frame over the allocation
  // limit), or empty. Reads the header only: the size of its frames is the logical
  // screen's in its first ten bytes (a reader's size walks the whole file); another
  // file, or a screen of no size, is asked of the image reader.
  static QString gifDenetle(const QString &yol);

  // A GIF plays at its own size, after its frame size is known to fit the limit; the
  // check and the first frame's decode run on the animation's thread, so the screen
  // is built and painted meanwhile.
  void hareketliBaslat() { hareketliAyarla(yol_, &gifDenetle); }

  MedyaGoruntuleyiciEkrani *ekran_;
  int indeks_;
  Oge oge_;
  QString yol_;
  bool basladi_ = false;
  bool hazir_ = false;
  bool tamCozunurlukte_ = false;
  quint64 nesil_ = 0;
};

} // namespace kavilo
