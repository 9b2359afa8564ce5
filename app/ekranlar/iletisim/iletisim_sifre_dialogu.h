#pragma once

// The password step of accepting a pairing request in a conversation: a modal dialog with
// one hidden field (never echoed, marked sensitive for input methods) that checks the
// typed password's digest against the request's in constant time. Five wrong tries close
// it; the typed text is cleared when it closes and reaches no log line. UI thread only.

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace kavilo {

class EslesmeSifreDialogu final : public QDialog {
  Q_OBJECT
public:
  static constexpr int kDenemeSayisi = 5;

  EslesmeSifreDialogu(QString gonderenCihazId, QString sifreOzet, QWidget *ust = nullptr);
  ~EslesmeSifreDialogu() override;

  QLineEdit *alan() const { return alan_; }
  QString hataMetni() const;
  int yanlislar() const { return yanlis_; }
  // The accept button's check.
  void dene();

protected:
  void done(int sonuc) override;

private:
  QString gonderen_, ozet_;
  int yanlis_ = 0;
  QLineEdit *alan_ = nullptr;
  QLabel *hata_ = nullptr;
};

// True only when the request carries no password, or the dialog closed on the right one.
QCoro::Task<bool> eslesmeSifresiDogrula(QWidget *baglam, QString gonderenCihazId, QString sifreOzet);

} // namespace kavilo
