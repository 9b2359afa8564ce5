#pragma once

// The scrolling body of the devices page: groups, paired devices and conversation
// peers (as rows or folder cards), devices found on the network, then the page's people
// block and its trailing block. It follows the device rows, groups, members,
// conversation records, source devices and last-opened times; each change marks it
// dirty and at most one rebuild runs per frame (16 ms on the clock in force).
//
// Only the rows in view, and a margin above and below, exist as widgets (those in the
// margin made on the event loop's next turn): the list knows
// every entry's height (rows and headers have one each, a folder card's follows from its
// item count and the width), places the widgets it has and makes the ones that scroll
// into the window, and lets go of those that leave it (never the one holding the keyboard
// focus). A rebuild keeps the row widgets by key (device id, "grup_" + group id,
// "lan_" + id, "ck_" + id) and only moves and updates them; a row whose data did not
// change is left alone. Rows that leave the window or the list are kept hidden (a few
// dozen) and taken again for the next entries of their kind, the same entry's row
// first. The tab order follows the list's order. A connection change
// repaints the rows, never rebuilds the lists. Long press (450 ms) or a right click opens
// the row's menu. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;

namespace kavilo {

class CihazBaglantiCanli;
class KlasorKarti;
class Veritabani;
class Zamanlayici;

class CihazRehberGorunumu final : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 kKareMs = 16;
  static constexpr int kAralik = 8;         // between entries
  static constexpr int kAltBosluk = 96;     // under the list, for the page's floating buttons
  static constexpr int kEnAzPay = 200;      // rows made above and below the view (at least)
  static constexpr std::size_t kHavuz = 48; // rows kept hidden for reuse

  struct Ayar {
    QString arama; // the filter text (without the search mode's sign)
    QList<KesifCihaz> lan;
    bool klasorKipi = false;
    bool sadeceSonuclar = false;
    bool kisiSonuclari = false;
    bool operator==(const Ayar &) const = default;
  };
  struct Geriler {
    std::function<void(Cihaz)> cihaziAc;
    std::function<void(KesifCihaz)> lanEslestir;
    std::function<void(IletisimCihazi)> esEslestir;
  };

  CihazRehberGorunumu(Veritabani &db, Geriler geriler, QWidget *ust = nullptr);
  ~CihazRehberGorunumu() override;

  // New inputs; a rebuild follows only when they differ. A network list with the same
  // ids (only new addresses) updates the rows' second lines in place.
  void ayarla(Ayar ayar);
  // The page fills these: the people block (after the network section) and the
  // trailing block (last; the only thing shown in results-only mode).
  QWidget *kisilerBlogu() const { return kisiler_; }
  QWidget *sonBlok() const { return son_; }
  QScrollArea *kaydirma() const { return kaydirma_; }

  // Tests.
  const RehberBolumleri &bolumler() const { return bolumler_; }
  int kurulumSayisi() const { return kurulumSayisi_; }
  // Rows repainted because their connection colour changed.
  int boyamaSayisi() const { return boyamaSayisi_; }
  // The widget of an entry, when it exists (in the window around the view).
  QWidget *satir(const QString &anahtar) const { return satirlar_.value(anahtar); }
  // The keys of every entry in list order (made as widgets or not).
  QStringList gorunenAnahtarlar() const;
  // How many entries exist as widgets now, and where an entry lies in the list.
  int satirWidgetSayisi() const;
  QRect girdiAlani(const QString &anahtar) const;
  // The menu a long press or right click on a row opens (defaults to the device and
  // group menus).
  std::function<void(const QString &anahtar)> menuIstegi;

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  enum class GirdiTuru {
    baslik,
    grup,
    es,
    eslesmis,
    klasorEs,
    klasorEslesmis,
    lan,
    blok
  };
  struct Girdi {
    GirdiTuru tur;
    int sira = 0; // into the lists of `bolumler_` (blocks: 0 people, 1 trailing)
    QString anahtar;
    int y = 0, h = 0;
  };
  void kirlet();
  void kur();
  // Heights, positions and the window of widgets; `guncelle`: after a rebuild, every
  // widget kept is brought up to date.
  void yerlestir(bool guncelle);
  void yerlestirBirKez(bool guncelle);
  QWidget *girdiYap(const Girdi &g);
  int girdiYuksekligi(const Girdi &g, int genislik);
  int kartYuksekligi(const IletisimOzeti &o, int genislik);
  void sekmeSirasi();
  void kaynaklariDinle();
  QWidget *baslik(const QString &anahtar);
  QWidget *eslesmisSatiri(const Cihaz &c, int okunmamis);
  QWidget *esSatiri(const IletisimOzeti &o, int okunmamis);
  QWidget *lanSatiri(const KesifCihaz &k, const QString &sahip);
  QWidget *grupSatiri(const Grup &g, int uyeSayisi, int okunmamis);
  QWidget *klasorKarti(const IletisimOzeti &o, int okunmamis);
  void menuAc(const QString &anahtar);
  // A row that leaves the list or the window: kept hidden for reuse (rows) or deleted.
  void birak(const QString &anahtar, QWidget *w);
  // A kept row of the kind (`RehberSatiri::Tur`) for the entry, or null.
  QWidget *havuzdan(int tur, const QString &anahtar);
  void baglantiDegisti();

  Veritabani &db_;
  Geriler geriler_;
  Ayar ayar_;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *icerik_ = nullptr;
  QWidget *odakCapasi_ = nullptr; // hidden; the rows' tab order starts after it
  KlasorKarti *olcu_ = nullptr;   // hidden; measures folder cards
  QWidget *kisiler_ = nullptr;
  QWidget *son_ = nullptr;
  std::unique_ptr<Zamanlayici> kare_;
  CihazBaglantiCanli *canli_ = nullptr;
  std::vector<Abonelik> abonelikler_;
  RehberGirdisi girdi_;
  std::vector<KaynakCihaz> kaynaklar_;
  RehberBolumleri bolumler_;
  std::vector<Girdi> girdiler_;
  QHash<QString, QPointer<QWidget>> satirlar_;
  struct HavuzSatiri {
    QString anahtar; // the entry it showed last
    QPointer<QWidget> satir;
  };
  std::deque<HavuzSatiri> havuz_;
  QHash<QString, QString> ozetMetinleri_; // device id → its share summary as last shown
  int satirYuksekligi_ = 0, baslikYuksekligi_ = 0;
  QHash<int, int> kartYukseklikleri_;
  int kartGenisligi_ = -1;
  bool kartYatay_ = false;
  bool yerlestiriliyor_ = false;
  bool yeniden_ = false;
  bool siraDegisti_ = false;
  bool payYap_ = false;      // this pass makes the rows in the margin too
  bool payBekliyor_ = false; // a pass for the margin's rows is queued
  int kurulumSayisi_ = 0;
  int boyamaSayisi_ = 0;
};

} // namespace kavilo
