#pragma once

// The lock screen: the product name, the account's "@name", the password field with its
// eye button and the unlock button, and (only while the platform's verification is
// allowed and supported, and fewer than three attempts failed) a round button for it.
//
// The root view shows one in place of the shell while the app lock is locked and drops
// it on unlock; every lock builds a fresh one. A right password calls
// `UygulamaKilidiServisi::kilidiAc`; a wrong one shows "kilit_sifre_hatali", a throttled
// one "kilit_bekle", and the field is cleared and focused. The typed text is never
// logged. UI thread only.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kavilo {

class KilitEkrani final : public QWidget {
  Q_OBJECT
public:
  explicit KilitEkrani(QString kullaniciAdi, QWidget *ust = nullptr);
  ~KilitEkrani() override;

  QLineEdit *sifreAlani() const { return alan_; }
  QPushButton *acDugmesi() const { return ac_; }
  QLabel *hataEtiketi() const { return hata_; }
  int basarisizDeneme() const { return basarisizDeneme_; }
  bool biyometriGorunur() const;

protected:
  void paintEvent(QPaintEvent *olay) override;
  void showEvent(QShowEvent *olay) override;

private:
  QCoro::Task<void> hazirla();
  QCoro::Task<void> sifreyleAc();
  QCoro::Task<void> biyometri();
  void biyometriBlogunuTazele();

  QWidget *kart_ = nullptr;
  QWidget *biyometriBlogu_ = nullptr;
  QPushButton *biyometriDugmesi_ = nullptr;
  QLabel *biyometriYazisi_ = nullptr;
  QLineEdit *alan_ = nullptr;
  QToolButton *goz_ = nullptr;
  QLabel *hata_ = nullptr;
  QPushButton *ac_ = nullptr;
  bool biyometriVar_ = false;
  bool yuzVar_ = false;
  int basarisizDeneme_ = 0;
  bool deneniyor_ = false;
  // Enter pressed again while a check ran: the field's text then is tried next.
  bool yenidenDene_ = false;
};

// A small lock drawn in the theme's primary colour (the lock screen, the lock cards).
class KilitSimgesi final : public QWidget {
public:
  explicit KilitSimgesi(int boyut, QWidget *ust = nullptr);

protected:
  void paintEvent(QPaintEvent *olay) override;
};

} // namespace kavilo
