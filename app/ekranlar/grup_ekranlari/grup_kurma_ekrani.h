#pragma once

// The founding screen: a kind, a name (at most 40 UTF-16 units), an icon of 96 and up to
// seven paired devices of the kind's layer; the found button calls GrupServisi::grupKur
// and, on success, the screen gives way to the new group's conversation. Errors show as a
// short notice (`grup_hata_<code>`); the input stays. Peer names are plain text.

#include "veritabani/kayitlar.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kavilo {

class Veritabani;

class GrupKurmaEkrani final : public QWidget {
public:
  GrupKurmaEkrani(Veritabani &db, QString onSecili, QWidget *ust = nullptr);

  const QString &tur() const { return tur_; }
  const QString &simge() const { return simge_; }
  const QStringList &secilenler() const { return secilenler_; }
  bool mesgul() const { return mesgul_; }
  bool yuklendi() const { return yuklendi_; }
  // Tests and the tour: the kind, as the two-choice control does.
  void turSec(const QString &tur);
  void simgeSec(const QString &simge);
  void secimDegistir(const QString &cihazId, bool secili);

private:
  QCoro::Task<void> yukle();
  QCoro::Task<void> kur();
  void yenile();
  void adlariYenile();

  Veritabani &db_;
  QString onSecili_;
  QString tur_ = QStringLiteral("arkadas");
  QString simge_;
  QStringList secilenler_;
  std::vector<Cihaz> cihazlar_;
  bool yuklendi_ = false;
  bool mesgul_ = false;
  QString sonAd_;
  QButtonGroup *turlar_ = nullptr;
  QLineEdit *ad_ = nullptr;
  QLabel *sayac_ = nullptr;
  QLabel *sinir_ = nullptr;
  QWidget *simgeler_ = nullptr;
  QWidget *liste_ = nullptr;
  QVBoxLayout *listeDuzeni_ = nullptr;
  QPushButton *kurDugmesi_ = nullptr;
  QWidget *onizleme_ = nullptr;
  QVBoxLayout *onizlemeYeri_ = nullptr;
};

} // namespace kavilo
