#pragma once

// The operation log as a screen: the records live, newest first, under a band that starts
// and stops recording, a search field and level chips; the report goes out as a file or
// onto the clipboard. Rows are painted by one delegate over the filtered list (no widget
// per row). A row with extra data opens and closes on a press; the rows toggled are kept
// by record (its time and text), so arriving records never move them. Error rows are
// always open. Diagnostic texts are fixed Turkish texts. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/log/islem_log_kaydi.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kavilo {

class IslemLogModeli;

class GeciciIslemLogEkrani final : public QWidget {
  Q_OBJECT
public:
  explicit GeciciIslemLogEkrani(QWidget *ust = nullptr);
  ~GeciciIslemLogEkrani() override;

  // The state shown.
  QString arama() const { return arama_; }
  const QList<IslemLogSeviye> &seviyeler() const { return seviyeler_; }
  bool detayli() const { return detayli_; }
  // The records listed now, newest first.
  const QList<IslemLogKaydi> &gorunenler() const { return gorunen_; }
  // Whether the row of `k` shows its extra data.
  bool acikMi(const IslemLogKaydi &k) const;
  // A press on the row at `satir` (what a click does).
  void satiraBasildi(int satir);
  // The key a toggle is remembered by.
  static QString kayitAnahtari(const IslemLogKaydi &k);

  QLineEdit *aramaAlani() const { return arama_alani_; }
  QPushButton *cip(const QString &ad) const; // "Tümü", "Hata", "Uyarı", "Bilgi", "İşlem", "Perf"
  QToolButton *dugme(const QString &ad) const; // "gorunum", "disaAktar", "kopyala", "temizle"
  QPushButton *kayitDugmesi() const { return kayitDugmesi_; }
  QLabel *kayitMetni() const { return kayitMetni_; }
  QLabel *bosMetin() const { return bos_; }
  QListView *liste() const { return liste_; }

private:
  void seviyeDegistir(IslemLogSeviye s);
  void tazele();
  void bandiTazele();
  void ciplerTazele();

  QString arama_;
  QList<IslemLogSeviye> seviyeler_;
  bool detayli_ = false;
  QSet<QString> acilanlar_;
  QList<IslemLogKaydi> gorunen_;
  IslemLogListesi kaynak_;

  QLineEdit *arama_alani_ = nullptr;
  QListView *liste_ = nullptr;
  QStackedWidget *yigin_ = nullptr;
  QLabel *bos_ = nullptr;
  QWidget *bant_ = nullptr;
  QLabel *kayitNoktasi_ = nullptr;
  QLabel *kayitMetni_ = nullptr;
  QPushButton *kayitDugmesi_ = nullptr;
  QHash<QString, QPushButton *> cipler_;
  QHash<QString, QToolButton *> dugmeler_;
  IslemLogModeli *model_ = nullptr;
  Abonelik kayitAboneligi_, aktifAboneligi_;
  friend class IslemLogSatirCizici;
};

} // namespace kavilo
