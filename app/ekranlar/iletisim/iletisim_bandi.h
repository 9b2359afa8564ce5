#pragma once

// The conversation strip: one painted card per group, one per conversation peer, and a
// card that starts founding a group when a family or friend device is paired; a tap
// opens the conversation, a long press or a right click the group's or the device's
// menu. Its colours follow the devices' live connection states; every change of the
// devices, source devices, records, groups, members or the read marks rebuilds the
// cards from scratch, over a summary of the records the database keeps (not the records
// themselves). The colour rules are pure functions. UI thread only.

#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "veritabani/kayitlar.h"

#include "cekirdek/akis.h"

#include <QColor>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace kavilo {

class CihazBaglantiCanli;
class Veritabani;

inline constexpr QRgb kMaviGri = 0xFF607D8B;

// A peer card's state colour: no row blue grey, a broken pairing red, else by state.
QRgb esKartiRengi(const std::optional<Cihaz> &cihaz, const std::function<CihazBaglantiDurumu(const Cihaz &)> &durum);

// The cards of one build, in strip order.
struct BantKarti {
  enum class Tur {
    grup,
    es,
    grupKur
  } tur = Tur::es;
  QString anahtar; // "grb_{kumeId}", "ilb_{cihazId}", "grup_kur"
  std::optional<Grup> grup;
  std::vector<GrupUyesi> uyeler;
  std::optional<IletisimCihazi> es;
  int okunmamis = 0;
};
std::vector<BantKarti> bantKartlari(const std::vector<Grup> &gruplar, const std::vector<GrupUyesi> &uyeler,
                                    const std::vector<IletisimKaydi> &kayitlar,
                                    const std::vector<IletisimCihazi> &esler, const OkunduMs &okundu);
// The same from the records' summary.
std::vector<BantKarti> bantKartlariSayimla(const std::vector<Grup> &gruplar, const std::vector<GrupUyesi> &uyeler,
                                           const KonusmaSayimi &sayim, const std::vector<IletisimCihazi> &esler,
                                           const OkunduMs &okundu);

class IletisimBandi final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kKartGenislik = 88;
  static constexpr int kKartYukseklik = 128;
  static constexpr int kAra = 8;

  // `bos` (taken over) shows while there is no peer and no group.
  IletisimBandi(Veritabani &db, QWidget *bos, QWidget *ust = nullptr);
  ~IletisimBandi() override;

  const std::vector<BantKarti> &kartlar() const { return kartlar_; }
  // The card under a point of this widget, or -1.
  int kartAt(const QPoint &yer) const;
  void dokun(int i);
  void menuAc(int i);
  QColor kartRengi(int i) const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void wheelEvent(QWheelEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;

private:
  void yenidenKur();
  QRect kartAlani(int i) const;
  // A line elided to a width, kept by font, width and text: every repaint draws the
  // same names.
  QString kisaltilmis(const QFont &f, int genislik, const QString &metin) const;

  Veritabani &db_;
  QWidget *bos_;
  std::vector<Grup> gruplar_;
  std::vector<GrupUyesi> uyeler_;
  KonusmaSayimi sayim_;
  std::vector<Cihaz> cihazlar_;
  QHash<QString, Cihaz> cihazSatirlari_;
  std::vector<KaynakCihaz> kaynaklar_;
  std::vector<BantKarti> kartlar_;
  mutable QHash<QString, QString> kisaltmalar_;
  int kaydirma_ = 0;
  int basilan_ = -1;
  QTimer *uzunBasma_ = nullptr;
  CihazBaglantiCanli *canli_ = nullptr;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
