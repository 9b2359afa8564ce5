#pragma once

// The left navigation rail of the desktop shell: the own profile line, the main entries
// (gallery, devices, all files, albums, links, settings, access history), three buttons
// (pair, refresh connections, search), an optional search field and a live list of the
// devices and groups the user talks to, newest activity first. The profile line shows
// the own photo "benim.jpg" of ProfilFotoServisi (the initials without one) and is built
// again, reading the file anew, whenever the service's `degisimSayaci` rises.
//
// The rail owns no navigation: every entry calls an action its host gives. Its width is
// `genislikHesapla`: 0.34 × the window width clamped to 172 … 240. At 640 logical pixels
// of height or more the list scrolls on its own under the fixed part; below that the
// whole rail scrolls as one column.
//
// The list comes from the database: stored devices (with the time of their latest
// conversation record), and groups with their active members, latest record, unread
// incoming records and shared items. Read marks belong to the conversation service; until
// it exists nothing counts as unread. A paired device's card carries a band in the colour of
// its connection state (CihazBaglantiIkonu::durum), drawn again at every change of the
// connection picture. Casting and the conversation
// screens join the rail when their services exist. UI thread only.

#include "servisler/yedek/cihaz_baglanti_durumu.h"
#include "veritabani/kayitlar.h"

#include "cekirdek/akis.h"

#include <QDateTime>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QToolButton;

namespace kavilo {

class CihazBaglantiCanli;
class Veritabani;

// One device the user talks to (a paired or known device).
struct RailKisi {
  QString cihazId;
  QString ad;
  QString kullaniciAdi;
  QString fotoYolu;
  std::optional<Cihaz> kayit; // the stored row when paired
  std::optional<QDateTime> sonZaman;
  int okunmamis = 0;
};

// One row of the list: exactly one of `kisi` and `grup` is set.
struct RailGirdi {
  std::optional<RailKisi> kisi;
  std::optional<Grup> grup;
  std::optional<QDateTime> sonZaman;
  int okunmamis = 0;
  int uyeler = 0;
  int ogeler = 0;

  // Whether the query (trimmed, folded by `aramaKatla`) matches the name or the user name.
  bool aranirMi(const QString &sorgu) const;
};

namespace detail {
// The list of the rail from its sources; `okunduMs(kumeId)` is a group's read mark.
std::vector<RailGirdi> railGirdileri(const std::vector<Grup> &gruplar, const std::vector<GrupUyesi> &uyeler,
                                     const std::vector<IletisimKaydi> &kayitlar, const std::vector<RailKisi> &kisiler,
                                     const std::function<qint64(const QString &)> &okunduMs, const QString &sorgu);
// Stored devices as conversation peers, with the time of their latest record.
std::vector<RailKisi> kisilerCihazlardan(const std::vector<Cihaz> &cihazlar,
                                         const std::vector<IletisimKaydi> &kayitlar);
} // namespace detail

class RailListe;

class SolMenuRail final : public QWidget {
  Q_OBJECT
public:
  struct Eylemler {
    std::function<void(int)> sekmeSecildi;
    std::function<void()> eslestirBaslat;
    std::function<void()> baglantiYenile;
    std::function<void()> erisimGecmisiAc;
    std::function<void()> albumleriAc;
    std::function<void()> dosyalariAc;
    std::function<void()> baglantilariAc;
    std::function<void()> yayinTvAc;
  };

  static constexpr int kDusukYukseklik = 640;

  SolMenuRail(int secili, Veritabani *db, Eylemler eylemler, QWidget *ust = nullptr);
  ~SolMenuRail() override;

  static qreal genislikHesapla(qreal pencereGenisligi);
  static qreal genislikHesapla(const QWidget *baglam);

  void seciliAyarla(int secili);
  int secili() const { return secili_; }
  bool aramaAcik() const { return aramaAcik_; }
  const QString &aramaMetni() const { return aramaMetni_; }
  void aramayiAc(bool acik);
  void aramaMetniAyarla(const QString &metin);
  // Whether the whole rail scrolls as one (low height).
  bool sarili() const { return sarili_; }
  // The rows shown now and the rebuild from the last source values.
  const std::vector<RailGirdi> &girdiler() const;
  // The card of a paired device in this widget's coordinates, with the connection state
  // its band showed when it was last painted (none before, or for a broken pairing).
  struct KisiKarti {
    QRect alan;
    std::optional<CihazBaglantiDurumu> boyananDurum;
  };
  std::optional<KisiKarti> kisiKarti(const QString &cihazId) const;
  void listeyiKur();
  // Sources given directly (the database watches do the same).
  void kaynaklariAyarla(std::vector<Grup> gruplar, std::vector<GrupUyesi> uyeler, std::vector<IletisimKaydi> kayitlar,
                        std::vector<Cihaz> cihazlar);
  QString profilEtiketi() const;

signals:
  void sekmeDegisti(int secili);

protected:
  void paintEvent(QPaintEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;

private:
  void sabitKur();
  void yerlesimKur(bool sarili);
  void profilTazele();

  int secili_;
  Veritabani *db_;
  Eylemler eylemler_;
  bool aramaAcik_ = false;
  QString aramaMetni_;
  bool sarili_ = false;
  bool yerlesimVar_ = false;

  std::vector<Grup> gruplar_;
  std::vector<GrupUyesi> uyeler_;
  std::vector<IletisimKaydi> kayitlar_;
  std::vector<Cihaz> cihazlar_;
  std::vector<Abonelik> abonelikler_;

  QWidget *sabit_ = nullptr;
  QWidget *profil_ = nullptr;
  QVBoxLayout *profilYerlesim_ = nullptr;
  QLineEdit *arama_ = nullptr;
  QToolButton *araDugmesi_ = nullptr;
  std::vector<QWidget *> ogeler_;
  RailListe *liste_ = nullptr;
  CihazBaglantiCanli *canli_ = nullptr;
  // The conversations' changes (read marks among them), once the service exists.
  Abonelik iletisimDegisimi_;
  QScrollArea *kaydirma_ = nullptr;
  QWidget *sutun_ = nullptr;
};

} // namespace kavilo
