#pragma once

// The scrolling body of the devices page: groups, paired devices and conversation
// peers (as rows or folder cards), devices found on the network, then the page's people
// block and its trailing block. It follows the device rows, groups, members,
// conversation records, source devices and last-opened times; each change marks it
// dirty and at most one rebuild runs per frame (16 ms on the clock in force). A rebuild
// keeps the row widgets by key (device id, "grup_" + group id, "lan_" + id, "ck_" + id)
// and only re-orders and updates them. A connection change repaints the rows, never
// rebuilds the lists. Long press (450 ms) or a right click opens the row's menu.
// UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/cihaz_rehber_kurallari.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kavilo {

class CihazBaglantiCanli;
class Veritabani;
class Zamanlayici;

class CihazRehberGorunumu final : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 kKareMs = 16;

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
  int boyamaSayisi() const { return boyamaSayisi_; }
  QWidget *satir(const QString &anahtar) const { return satirlar_.value(anahtar); }
  QStringList gorunenAnahtarlar() const;
  // The menu a long press or right click on a row opens (defaults to the device and
  // group menus).
  std::function<void(const QString &anahtar)> menuIstegi;

private:
  void kirlet();
  void kur();
  void kaynaklariDinle();
  QWidget *baslik(const QString &anahtar);
  QWidget *eslesmisSatiri(const Cihaz &c, int okunmamis);
  QWidget *esSatiri(const IletisimOzeti &o, int okunmamis);
  QWidget *lanSatiri(const KesifCihaz &k, const QString &sahip);
  QWidget *grupSatiri(const Grup &g, int uyeSayisi, int okunmamis);
  QWidget *klasorKarti(const IletisimOzeti &o, int okunmamis);
  void menuAc(const QString &anahtar);
  void baglantiDegisti();

  Veritabani &db_;
  Geriler geriler_;
  Ayar ayar_;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *icerik_ = nullptr;
  QVBoxLayout *liste_ = nullptr;
  QWidget *kisiler_ = nullptr;
  QWidget *son_ = nullptr;
  std::unique_ptr<Zamanlayici> kare_;
  CihazBaglantiCanli *canli_ = nullptr;
  std::vector<Abonelik> abonelikler_;
  RehberGirdisi girdi_;
  std::vector<KaynakCihaz> kaynaklar_;
  RehberBolumleri bolumler_;
  QHash<QString, QPointer<QWidget>> satirlar_;
  int kurulumSayisi_ = 0;
  int boyamaSayisi_ = 0;
};

} // namespace kavilo
