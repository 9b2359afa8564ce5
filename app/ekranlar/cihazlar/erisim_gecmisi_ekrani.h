#pragma once

// The access history: what peers did with this device's items and what this device did
// with theirs (the access log, newest first), under the traffic counters, the live
// operations and the queued transfers. A search field filters the records by device
// name, kind label, file type and detail file names (never by a device's label).
//
// The log is a QListView over a model of the filtered records with a delegate that
// paints each row: the kind icon, the title, the names line, the summary line, the
// expanded details, and the strip of the items' thumbnails, whose rows are read when a
// row is first painted and whose images are decoded on a worker at no more than 96 px.
// A click on a row with details expands it; a click on a strip tile opens the viewer
// (`ogeAc`). UI thread only.

#include "cekirdek/akis.h"
#include "servisler/log/iletisim_log_kaydi.h"
#include "veritabani/kayitlar.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QListView;
class QLabel;
class QVBoxLayout;

namespace kavilo {

class AktarimKuyrugu;
class IletisimLogServisi;
class Veritabani;
struct AktarimIsi;

namespace erisim_gecmisi {

// Labels of family and friends whose name is unique among the rows: "@user - name".
QHash<QString, QString> etiketler(const std::vector<Cihaz> &cihazlar);
// The lower-case text a query is looked for in.
QString aramaMetni(const IletisimLogKaydi &k);
// The records whose search text holds `sorgu` (already trimmed and lower-cased).
QList<IletisimLogKaydi> suz(const QList<IletisimLogKaydi> &kayitlar, const QString &sorgu);
// The names line: the first two non-empty file names, then "  +" and the others' count.
QString adlarSatiri(const IletisimLogKaydi &k);
// The summary line: count, size, file type and "dd.MM HH:mm", joined by "  ·  ".
QString ozetSatiri(const IletisimLogKaydi &k);
// The theme icon name of a kind in a direction.
QString simgeAdi(LogTur tur, LogYon yon);
// The colour of a direction: brown for sending, blue for receiving.
QColor yonRengi(LogYon yon);
// One line of a queued transfer.
QString aktarimSatiri(const AktarimIsi &is);
// The side of a strip tile in a width, and the width its image is decoded at.
int karoKenari(int genislik);
int cozmeGenisligi(int kenar);

} // namespace erisim_gecmisi

// The records shown, with the expanded rows and the loaded strips.
class ErisimLogModeli final : public QAbstractListModel {
  Q_OBJECT
public:
  enum Rol {
    KayitRolu = Qt::UserRole + 1,
    EtiketRolu,
    AcikRolu
  };
  struct Serit {
    bool yuklendi = false;
    std::vector<Oge> ogeler;
    QList<QImage> resimler; // same order; null: a plain square
  };

  explicit ErisimLogModeli(Veritabani *db, QObject *ebeveyn = nullptr);
  int rowCount(const QModelIndex &ust = {}) const override;
  QVariant data(const QModelIndex &i, int rol) const override;

  void kayitlariAyarla(QList<IletisimLogKaydi> kayitlar, const QString &sorgu);
  void etiketleriAyarla(QHash<QString, QString> etiketler);
  const IletisimLogKaydi &kayit(int satir) const { return gorunen_[satir]; }
  QString etiket(int satir) const;
  bool acikMi(int satir) const;
  void acKapa(int satir);
  // The strip of a row: started on first ask, null until loaded.
  const Serit *serit(int satir);

signals:
  void seritYuklendi(int satir);

private:
  Veritabani *db_;
  QList<IletisimLogKaydi> gorunen_;
  QHash<QString, QString> etiketler_;
  QSet<QString> acik_;
  QHash<QString, std::shared_ptr<Serit>> seritler_;
};

class ErisimLogCizici final : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit ErisimLogCizici(ErisimLogModeli *model, QObject *ebeveyn = nullptr);
  void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override;
  QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const override;
  // The strip tile under `nokta` of a row drawn in `alan`: its index, or -1.
  int karoAt(int satir, const QRect &alan, const QPoint &nokta) const;

private:
  int seritYuksekligi(int satir, int genislik) const;
  ErisimLogModeli *model_;
};

class ErisimGecmisiEkrani final : public QWidget {
  Q_OBJECT
public:
  // `log` and `kuyruk` null: the program's.
  explicit ErisimGecmisiEkrani(Veritabani *db, QWidget *ust = nullptr, IletisimLogServisi *log = nullptr,
                               AktarimKuyrugu *kuyruk = nullptr);
  ~ErisimGecmisiEkrani() override;

  // Opens the viewer over the strip's items at one of them; unset: logged once.
  static inline std::function<void(std::vector<Oge>, int)> ogeAc;

  QListView *liste() const { return liste_; }
  ErisimLogModeli *model() const { return model_; }
  QLineEdit *arama() const { return arama_; }
  QWidget *aktarimBlogu() const { return aktarimlar_; }
  QWidget *canliBlok() const { return canli_; }
  QLabel *bosMetin() const { return bos_; }
  QString sorgu() const { return sorgu_; }

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void listeyiYenile();
  void aktarimlariYenile();
  void etiketleriYukle();

  Veritabani *db_;
  IletisimLogServisi *log_;
  AktarimKuyrugu *kuyruk_;
  QLineEdit *arama_ = nullptr;
  QListView *liste_ = nullptr;
  ErisimLogModeli *model_ = nullptr;
  ErisimLogCizici *cizici_ = nullptr;
  QWidget *aktarimlar_ = nullptr;
  QVBoxLayout *aktarimSatirlari_ = nullptr;
  QWidget *canli_ = nullptr;
  QLabel *bos_ = nullptr;
  QLabel *mobil_ = nullptr;
  QLabel *wifi_ = nullptr;
  QString sorgu_;
  std::vector<Abonelik> abonelikler_;
  std::shared_ptr<bool> canli_ekran_ = std::make_shared<bool>(true);
};

} // namespace kavilo
