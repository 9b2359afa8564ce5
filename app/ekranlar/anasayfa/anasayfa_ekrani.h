#pragma once

// The home page, the first tab's page: one scrolling list of cover cards (recently
// viewed, all media, albums, documents, audio, links, social-app folders, and the
// conversation card once the conversations exist), in an order the user changes by
// holding a card for 450 ms and dropping it on another, followed by one card per folder
// pinned in the file browser. In portrait the cards stand one above the other at their
// natural heights; in landscape in two columns of 280 px cells.
//
// Made once by the shell and kept across tabs. Making it starts the full scan of the
// watched folders unless the indexer is busy. Its first build runs no query of its own:
// every card subscribes to its watch and fills itself when the answer comes, and every
// picture is decoded on a worker. The order lives in "anasayfa_kart_sirasi" (all nine
// ids, hidden ones and the reserved "reklam" included), written only after a move.
// UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMimeData;

namespace kavilo {

class IndeksleyiciServisi;
class KartKaydirici;
class KlasorKartiListesi;
class SosyalMedyaKarti;
class TercihDeposu;
class Veritabani;
class Zamanlayici;

namespace anasayfa {

inline const QString kSiraAnahtari = QStringLiteral("anasayfa_kart_sirasi");
// The drag's private type: its data is the card id as UTF-8.
inline const QString kSurukleTuru = QStringLiteral("application/x-kavilo-anasayfa-karti");
inline constexpr int kBasiliTutmaMs = 450;

// The nine ids in their default order.
const QStringList &varsayilanSira();
// The order from a stored list: the known ids in stored order, each once (the first
// occurrence), the missing ones put back at their default places; the default order
// when nothing is stored.
QStringList siraCoz(const std::optional<QStringList> &kayitli);
// `suruklenen` dropped on `hedef`: it lands after the target when it came from before
// it, else before it; none when either is missing or they are the same.
std::optional<QStringList> tasi(const QStringList &sira, const QString &suruklenen, const QString &hedef);

struct Gorunurluk {
  int albumSayisi = 0;
  bool sonVar = false;
  bool sosyalVar = false;
  bool baglantilarVar = false;
  bool gelenlerVar = false;
};
// The ids shown, in order; "gelenler" first when shown.
QStringList gorunenler(const QStringList &sira, const Gorunurluk &g);

// The title of a pinned folder's card.
QString sabitBaslik(const QString &yol);

} // namespace anasayfa

// What the home reaches in the shell: empty members are skipped.
struct AnasayfaBaglantilari {
  // The conversation card's tap: the devices tab.
  std::function<void()> iletisimSayfasiniAc;
  // Whether the links screen exists, and opening it.
  std::function<bool()> baglantilarVar;
  std::function<void()> baglantilarAc;
  // A pinned folder's tap (the file browser at that folder).
  std::function<void(const QString &yol)> klasorGezginiAc;
};

// A card that is also a drop target for other cards and, held for 450 ms, a drag of its
// own id. Drops from other programs are refused.
class TasinabilirKart : public QWidget {
  Q_OBJECT
public:
  TasinabilirKart(QString kimlik, QWidget *kart, std::function<void(const QString &, const QString &)> tasi,
                  QWidget *ust = nullptr);
  ~TasinabilirKart() override;
  const QString &kimlik() const { return kimlik_; }
  QWidget *kart() const { return kart_; }
  bool vurgulu() const { return vurgu_; }
  // The data a drag of this card carries.
  std::unique_ptr<QMimeData> suruklemeVerisi() const;
  // The picture the pointer carries: the card at its slot's size, 92 % opaque, ×1.03.
  QPixmap suruklemeResmi() const;
  // Whether this card takes a drag carrying `veri` from inside the program.
  bool kabulEder(const QMimeData *veri, bool buProgramdan) const;

  // Tests and the real drag: what happens when the hold is complete (a QDrag by default).
  static void suruklemeBaslaticiAyarla(std::function<void(TasinabilirKart *, QPoint)> f);

  bool hasHeightForWidth() const override;
  int heightForWidth(int genislik) const override;
  QSize sizeHint() const override;

signals:
  void suruklemeBasladi();

protected:
  bool event(QEvent *e) override;
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dragMoveEvent(QDragMoveEvent *e) override;
  void dragLeaveEvent(QDragLeaveEvent *e) override;
  void dropEvent(QDropEvent *e) override;

private:
  void suruklemeyiBaslat();
  void vurguAyarla(bool v);

  QString kimlik_;
  QWidget *kart_;
  std::function<void(const QString &, const QString &)> tasi_;
  QWidget *vurguKatmani_ = nullptr;
  bool vurgu_ = false;
  std::unique_ptr<Zamanlayici> tutma_;
  QPoint basma_;
};

class AnasayfaEkrani : public QWidget {
  Q_OBJECT
public:
  AnasayfaEkrani(Veritabani &vt, IndeksleyiciServisi *indeksleyici, AnasayfaBaglantilari baglantilar,
                 QWidget *ust = nullptr);
  ~AnasayfaEkrani() override;

  // The preferences store of the order; unset, the settings store's.
  static void tercihDeposuAyarla(TercihDeposu *depo);

  const QStringList &kartSirasi() const { return sira_; }
  // The ids of the cards shown, in order, then "sabit_" + path of each pinned folder.
  QStringList gorunenKimlikler() const;
  // The card of a shown id (its wrapper's card), or null.
  QWidget *kart(const QString &kimlik) const;
  TasinabilirKart *tasinabilir(const QString &kimlik) const;
  KlasorKartiListesi *liste() const { return liste_; }
  bool siraYuklendi() const { return siraYuklendi_; }

  // The move of a drop; writes the whole order without waiting.
  void tasi(const QString &suruklenen, const QString &hedef);

signals:
  void yenilendi();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void siraYukle();
  void yenidenKur();
  QWidget *kartYap(const QString &kimlik);
  QWidget *sabitKartYap(const QString &yol);
  TercihDeposu *depo() const;

  Veritabani &vt_;
  IndeksleyiciServisi *indeksleyici_;
  AnasayfaBaglantilari b_;
  QStringList sira_;
  bool siraYuklendi_ = false;
  int albumSayisi_ = 0;
  std::vector<Klasor> sosyalKlasorler_;
  std::map<QString, TasinabilirKart *> kartlar_;
  std::map<QString, QWidget *> sabitKartlar_;
  SosyalMedyaKarti *sosyal_ = nullptr;
  KlasorKartiListesi *liste_ = nullptr;
  KartKaydirici *kaydirici_ = nullptr;
  Abonelik albumAboneligi_;
  Abonelik uygulamaAboneligi_;
  Abonelik sonAboneligi_;
  Abonelik sabitAboneligi_;
};

} // namespace kavilo
