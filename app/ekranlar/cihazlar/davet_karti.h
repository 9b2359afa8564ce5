#pragma once

// This device's invitation as it is shown, on the devices page and in the full-screen
// code dialog: the QR code of the invitation text and, with LAN data, the six-digit
// code, this device's name and address and the time left (a tick a second on the clock
// in force); at expiry, or when the pairing server no longer holds the code, QR and code
// dim and "Yeni kod" asks for a new one. Before the first invitation one line says it is
// being made; when none can be made one line says so. UI thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kavilo {

class QrGorseli;
class Zamanlayici;

// The invitation's texts and buttons, as the card and the code screen make them: a plain
// text label (`olcek` times the font, bold when asked) and a button named by its text.
QLabel *davetEtiketi(const QString &ad, QWidget *ust, Qt::Alignment hiza, qreal olcek = 1.0, bool kalin = false);
QPushButton *davetDugmesi(const QString &ad, const QString &metin, QWidget *ust);

struct DavetBilgisi {
  QString metin;
  std::optional<QString> kod; // the six digits, with LAN data
  QString cihazAdi, adres;
  qint64 gecerlilikMs = 0;
  bool operator==(const DavetBilgisi &) const = default;
};

class DavetKarti final : public QWidget {
  Q_OBJECT
public:
  // Whether the pairing server still holds the shown code.
  using KodGecerli = std::function<bool()>;
  // `yanYana`: the QR beside the texts (the page), else above them (the dialog).
  DavetKarti(KodGecerli kodGecerli, bool yanYana, QWidget *ust = nullptr);
  ~DavetKarti() override;

  // What to show: an invitation, or none when none could be made.
  void goster(const std::optional<DavetBilgisi> &davet);
  const std::optional<DavetBilgisi> &davet() const { return davet_; }
  bool suresiDoldu() const { return doldu_; }
  // "482 913".
  static QString kodMetni(const QString &kod);
  QrGorseli *qr() const { return qr_; }

signals:
  // "Yeni kod" was pressed; the button stays disabled until the next `goster`.
  void yeniKodIstendi();
  // "Kopyala" put the invitation text on the clipboard.
  void kopyalandi();

private:
  void tikla();

  KodGecerli kodGecerli_;
  std::optional<DavetBilgisi> davet_;
  bool doldu_ = false;
  QrGorseli *qr_ = nullptr;
  QLabel *kod_ = nullptr, *cihaz_ = nullptr, *kalan_ = nullptr, *not_ = nullptr;
  QPushButton *yeniKod_ = nullptr, *kopyala_ = nullptr;
  std::unique_ptr<Zamanlayici> sayac_;
};

} // namespace kavilo
