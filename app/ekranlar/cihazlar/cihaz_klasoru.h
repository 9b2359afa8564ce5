#pragma once

// One conversation peer as a folder card of the device directory: the peer's avatar on a
// square in the colour of its connection state, its names, the count and size of the
// items exchanged with it, and a grid of the newest exchanged files present here.
//
// The card follows the peer's direct records (`iletisimIzle`): each list, newest first
// and without deleted or non-item records, goes through `iletisimOgeleri` one at a time
// and in order (a list that comes while one is being read waits, replacing any older
// one still waiting), and the items found feed the grid; the end of an indexer scan runs the
// last list again (files received meanwhile may have rows now). The stream lives as long
// as the card; the directory keys the card by the peer ("ck_" + id), so it never changes
// peer, and a new summary (`ozetAyarla`) only changes the title row. A press held 450 ms
// is a long press (`uzunBasildi`), not a tap. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "widgets/klasor_karti.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <vector>

class QLabel;

namespace kavilo {

class CihazBaglantiCanli;
class ThumbnailYigini;
class Veritabani;
class Zamanlayici;

namespace cihaz_klasoru {

inline constexpr int kEnFazlaOge = 60;
inline constexpr int kAvatarBoyutu = 22;

// The path of a record's file: where it was moved to, else where it was saved.
QString kayitYolu(const IletisimKaydi &k);
// Whether a record can have its file here: outgoing or downloaded, with a path (the file
// itself is tested by `iletisimOgeleri`).
bool kayitAday(const IletisimKaydi &k);
// The colour of the leading square: blue grey without a paired row, red for a broken
// pairing, else the state's tint.
QColor kareRengi(const IletisimCihazi &es);
// The records the grid is made of: direct "oge" records not "silindi", newest first, from
// the watch's oldest-first list.
std::vector<IletisimKaydi> gridKayitlari(const std::vector<IletisimKaydi> &eskidenYeniye);

} // namespace cihaz_klasoru

// The local items of `kayitlar` in their order, at most 60: a record counts when it is a
// candidate and its file exists (tested on a worker, only as many at a time as items are
// still missing, so records past the 60th item are never tested) and the file has a row
// of this device.
QCoro::Task<std::vector<Oge>> iletisimOgeleri(Veritabani &db, std::vector<IletisimKaydi> kayitlar);

class CihazKlasoru final : public KlasorKarti {
  Q_OBJECT
public:
  CihazKlasoru(IletisimOzeti ozet, Veritabani &db, QWidget *ust = nullptr);
  ~CihazKlasoru() override;

  // A new summary of the same peer (the directory's rebuild) and its unread count.
  void ozetAyarla(IletisimOzeti ozet, int okunmamis);

  // Tests.
  ThumbnailYigini *izgara() const { return izgara_; }
  const std::vector<Oge> &ogeler() const { return ogeler_; }
  int islenenListe() const { return islenen_; }
  QLabel *rozet() const { return rozet_; }

signals:
  // The left button held 450 ms (the clock in force) on the card; that press opens nothing.
  void uzunBasildi();

protected:
  void resizeEvent(QResizeEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  KlasorKartiAyari ayarYap() const;
  void avatarTazele();
  void listeGeldi(std::vector<IletisimKaydi> kayitlar);
  QCoro::Task<void> isle();

  Veritabani &db_;
  IletisimOzeti ozet_;
  int okunmamis_ = 0;
  QString avatarAnahtari_;
  QPixmap avatar_;
  ThumbnailYigini *izgara_ = nullptr;
  QLabel *rozet_ = nullptr;
  CihazBaglantiCanli *canli_ = nullptr;
  std::unique_ptr<Zamanlayici> basili_;
  std::deque<std::vector<IletisimKaydi>> bekleyen_;
  std::vector<IletisimKaydi> son_;
  bool isleniyor_ = false;
  int islenen_ = 0;
  std::vector<Oge> ogeler_;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
