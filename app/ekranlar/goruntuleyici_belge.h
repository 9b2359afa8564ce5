#pragma once

// The viewer's document pages other than the PDF itself: the text page (plain text in
// a dark, monospaced, read-only view, at most the first 8 MiB) and the external page (the
// text of office documents when it can be read, else a card of the file, with a button
// that opens it in another application). Both take no keys and report a click after the
// double-click interval; a drag over them selects text. UI thread.

#include "turev/dosya_acici.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kavilo {

class Zamanlayici;

// The extensions (lower case, with the dot) that the text page shows.
bool metinUzantisiMi(const QString &uzanti);
// The text as the text page lays it out: lines longer than kGosterimSatirSiniri are
// broken into pieces of that length; `eklenenler` gets the positions of the breaks added.
inline constexpr qsizetype kGosterimSatirSiniri = 4096;
QString gosterimSatirlari(const QString &metin, std::vector<qsizetype> *eklenenler);

class TxtGoruntuleyici : public QWidget {
  Q_OBJECT
public:
  TxtGoruntuleyici(QString yol, QString baslik, std::function<void(bool)> secimDegisti, QWidget *ust = nullptr);
  ~TxtGoruntuleyici() override;

  // The text shown, the reason it could not be read (empty while loading or when shown).
  bool yuklendi() const { return yuklendi_; }
  // Read, and laid into the view whole (or the error shown).
  bool hazirMi() const { return yuklendi_ && bekleyen_.isEmpty(); }
  QString metin() const;
  const QString &hata() const { return hata_; }
  bool kesildi() const { return kesildi_; }
  QPlainTextEdit *metinAlani() const { return metin_; }
  void kopyala() const;

signals:
  void dokunuldu();
  void hazir();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void okundu(std::optional<QString> metin, bool kesildi, QString hata);
  void parcaEkle();

  QString yol_, baslik_;
  std::function<void(bool)> secimDegisti_;
  bool yuklendi_ = false, kesildi_ = false;
  QString hata_;
  QString bekleyen_; // text still to be laid into the view, a piece per turn of the loop
  // With long lines broken for the display: the file's own text, and where the breaks are.
  QString asil_;
  std::vector<qsizetype> eklenenler_;
  qsizetype bekleyenBas_ = 0;
  QWidget *baslikCubugu_ = nullptr;
  QLabel *not_ = nullptr;
  QPlainTextEdit *metin_ = nullptr;
  QWidget *yukleniyor_ = nullptr, *hataSutunu_ = nullptr;
  std::optional<QPointF> bas_;
  bool secimVardi_ = false;
  std::unique_ptr<Zamanlayici> tik_;
};

class HariciDokumanAc : public QWidget {
  Q_OBJECT
public:
  struct Girdi {
    QString yol, baslik;
    QString uzanti;     // lower case, with the dot
    int altBosluk = 16; // keeps the button clear of the viewer's controls
    QString neden;      // a reason line under the card (a PDF that cannot be shown)
    DosyaAcici::Onay onay;
  };

  explicit HariciDokumanAc(Girdi g, QWidget *ust = nullptr);

  void hariciAc();
  void altBoslukAyarla(int b);

  bool aciliyor() const { return aciliyor_; }
  bool yonlendirildi() const { return yonlendirildi_; }
  bool cikariliyor() const { return cikariliyor_; }
  const std::optional<QString> &cikarilanMetin() const { return cikarilan_; }
  QString durumSatiri() const;
  QPushButton *acDugmesi() const { return dugme_; }
  QPlainTextEdit *metinAlani() const { return metin_; }
  void kopyala() const;

signals:
  void dokunuldu();
  // An open finished (both ways).
  void acildi(bool tamam);

protected:
  void resizeEvent(QResizeEvent *olay) override;
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void kur();
  void yerlestir();
  QCoro::Task<void> acIs();

  Girdi g_;
  bool aciliyor_ = false, yonlendirildi_ = false, cikariliyor_ = false;
  std::optional<QString> cikarilan_;
  QWidget *kart_ = nullptr;
  QWidget *kartSimge_ = nullptr;
  QLabel *durum_ = nullptr;
  QPushButton *dugme_ = nullptr;
  QWidget *sayfa_ = nullptr;
  QPlainTextEdit *metin_ = nullptr;
  std::unique_ptr<Zamanlayici> tik_;
  std::optional<QPointF> bas_;
};

} // namespace kavilo
