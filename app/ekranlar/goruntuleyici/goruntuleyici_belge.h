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
class QTextDocument;

namespace kavilo {

class Zamanlayici;

// The extensions (lower case, with the dot) that the text page shows.
bool metinUzantisiMi(const QString &uzanti);
// The text as the text page lays it out: lines longer than kGosterimSatirSiniri are
// broken into pieces of that length; `eklenenler` gets the positions of the breaks added.
inline constexpr qsizetype kGosterimSatirSiniri = 4096;
QString gosterimSatirlari(const QString &metin, std::vector<qsizetype> *eklenenler);
// A document keeps one line break of "\r\n": the display drops the "\r" itself, moves
// `eklenenler` along and notes in `cikarilanlar` the positions where one was dropped.
void satirSonlariniTekle(QString &gosterim, std::vector<qsizetype> *eklenenler, std::vector<qsizetype> *cikarilanlar);
// The text page shows control characters other than tab and line ends as U+FFFD, in
// place (copying gives the file's own); true when it replaced any.
bool gorunurKarakterler(QString &metin);

class TxtGoruntuleyici : public QWidget {
  Q_OBJECT
public:
  TxtGoruntuleyici(QString yol, QString baslik, std::function<void(bool)> secimDegisti, QWidget *ust = nullptr);
  ~TxtGoruntuleyici() override;

  // The text shown, the reason it could not be read (empty while loading or when shown).
  bool yuklendi() const { return yuklendi_; }
  // Read, and laid into the view whole (or the error shown).
  bool hazirMi() const { return yuklendi_; }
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
  void okundu(std::unique_ptr<QTextDocument> belge, bool kesildi, QString hata);

  QString yol_, baslik_;
  std::function<void(bool)> secimDegisti_;
  bool yuklendi_ = false, kesildi_ = false;
  QString hata_;
  // When the view shows the text otherwise (long lines broken, carriage returns dropped,
  // control characters replaced): the file's own text, where the breaks were added and
  // where returns were dropped; null when it is the same.
  QString asil_;
  std::vector<qsizetype> eklenenler_, cikarilanlar_;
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
