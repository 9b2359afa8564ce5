#pragma once

// The PDF link screen: downloads the PDF at an address into the owner-only downloads
// folder with visible progress (a ring that fills while the size is announced and spins
// otherwise), shows it in the viewer's PDF view, and offers saving into the gallery's
// documents and sharing; send is offered only while the send screen exists. A failed
// download shows one text and no actions. Closing the screen gives up a running
// download and deletes the file, also one that completes after the close. UI thread.

#include "ekranlar/ekran_kancalari.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kavilo {

class PdfSayfaGorunumu;
class Veritabani;

class BaglantiPdfEkrani final : public QWidget {
  Q_OBJECT
public:
  BaglantiPdfEkrani(Veritabani &db, QString adres, QWidget *ust = nullptr);
  ~BaglantiPdfEkrani() override;

  // The state, for tests.
  const std::optional<QString> &dosya() const { return dosya_; }
  const QString &ad() const { return ad_; }
  std::optional<double> ilerleme() const { return ilerleme_; }
  bool basarisiz() const { return basarisiz_; }
  bool kaydedildi() const { return kaydedildi_; }
  PdfSayfaGorunumu *gorunum() const { return gorunum_; }
  // Finishes when the download has ended (tests).
  bool indirmeBitti() const { return bitti_; }

  QCoro::Task<void> kaydet();
  QCoro::Task<void> paylas();

protected:
  void keyPressEvent(QKeyEvent *e) override;

private:
  QCoro::Task<void> indir();
  void guncelle();

  QString adres_;
  std::optional<QString> dosya_;
  QString ad_ = QStringLiteral("belge.pdf");
  std::optional<double> ilerleme_;
  bool basarisiz_ = false;
  bool kaydedildi_ = false;
  bool bitti_ = false;
  std::shared_ptr<bool> kapandi_ = std::make_shared<bool>(false);
  QLabel *baslik_ = nullptr;
  QStackedWidget *govde_ = nullptr;
  QWidget *halka_ = nullptr;
  QLabel *hata_ = nullptr;
  PdfSayfaGorunumu *gorunum_ = nullptr;
  QWidget *altCubuk_ = nullptr;
  QToolButton *kaydet_ = nullptr;
};

// Downloads the address into the gallery: the kind `tur` when given, else by the
// downloaded name's ending ("resim", "video", "dokuman"); notices go to the window that
// holds `baglam` at the start, also once the caller is gone. The temporary file is
// deleted in every case.
QCoro::Task<void> baglantiDosyasiniIndir(QWidget *baglam, QString adres, std::optional<QString> tur = std::nullopt);

} // namespace kavilo
