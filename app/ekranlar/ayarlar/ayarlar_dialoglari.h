#pragma once

// The dialogs of the settings flows, built and returned unopened so that the flows await
// them (dialogBekle) and tests and screenshots open them alike. Every widget a test or
// walk reaches has an object name (listed at each builder). Dialogs whose check is
// asynchronous (a password) check on the button and on Enter; a second press while one
// check runs is ignored. No typed text reaches a log line or a label. UI thread.

#include "servisler/ayarlar_servisi.h"
#include "veri/ulke_kodu.h"

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kavilo {

class TelefonAlani;

// A dialog with one text field, an optional hint line under it, an error line and two
// buttons; a shown error line makes the dialog grow to hold every line. Names: `<ad>` (the
// dialog), "<ad>_aciklama", "<ad>_alani", "<ad>_hatasi", "<ad>_iptal", "<ad>_tamam".
class AlanDialogu : public QDialog {
  Q_OBJECT
public:
  struct Secenekler {
    QString ad;
    QString baslik;
    QString etiket;   // above the field; "" for none
    QString ipucu;    // under the field; "" for none
    QString aciklama; // above everything, e.g. a warning; "" for none
    bool aciklamaKirmizi = false;
    QString onEk;       // a fixed prefix before the field ("@"); "" for none
    QString metin;      // the field's first text
    bool gizli = false; // a password field
    QString iptalMetni;
    QString tamamMetni;
    bool tamamKirmizi = false;
    bool zorunlu = false; // Escape and the close button do nothing
  };
  // `denetle`, when given, judges the text before the dialog closes with Accepted: none
  // accepts, a text is the error line as it is shown (empty: no line) and the dialog
  // stays. While it runs the dialog is busy (field and buttons disabled).
  using Denetim = std::function<QCoro::Task<std::optional<QString>>(QString)>;
  AlanDialogu(QWidget *ust, const Secenekler &s, Denetim denetle = {});

  QLineEdit *alan() const { return alan_; }
  QLabel *hata() const { return hata_; }
  QPushButton *tamamDugmesi() const { return tamam_; }
  QPushButton *iptalDugmesi() const { return iptal_; }
  bool mesgul() const { return mesgul_; }
  void hataGoster(const QString &metin);
  // Busy: the field and both buttons off.
  void mesgulAyarla(bool mesgul);
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent *olay) override;
  void closeEvent(QCloseEvent *olay) override;

private:
  QCoro::Task<void> gonder();

  QLineEdit *alan_ = nullptr;
  QLabel *hata_ = nullptr;
  QPushButton *tamam_ = nullptr;
  QPushButton *iptal_ = nullptr;
  Denetim denetle_;
  bool mesgul_ = false;
  bool zorunlu_ = false;
};

// The password change: three hidden fields ("ayar_sifre_eski", "ayar_sifre_yeni",
// "ayar_sifre_tekrar"), the error line "ayar_sifre_degistir_hatasi", buttons
// "ayar_sifre_degistir_iptal" and "ayar_sifre_degistir_tamam". `eskiDene` tries the
// current password under the throttle: a try it refuses while the throttle holds shows
// "kilit_bekle" with its seconds; otherwise the rules run in order (the current password,
// the new one's strength, the repetition) and the dialog closes Accepted when all hold.
class SifreDegistirDialogu : public QDialog {
  Q_OBJECT
public:
  using EskiDenemesi = std::function<QCoro::Task<AyarlarServisi::SifreDenemesi>(QString)>;
  SifreDegistirDialogu(QWidget *ust, EskiDenemesi eskiDene);
  QString eski() const;
  QString yeni() const;
  QLineEdit *alan(int i) const { return alanlar_[i]; }
  QLabel *hata() const { return hata_; }

private:
  QCoro::Task<void> denetle();
  QLineEdit *alanlar_[3] = {};
  QLabel *hata_ = nullptr;
  QPushButton *tamam_ = nullptr;
  EskiDenemesi eskiDene_;
  bool mesgul_ = false;
};

// The phone dialog of the settings ("ayar_telefon_dialogu"): the phone field
// ("ayar_telefon_alani"), buttons "ayar_telefon_iptal" and "ayar_telefon_tamam".
class TelefonDialogu : public QDialog {
  Q_OBJECT
public:
  explicit TelefonDialogu(QWidget *ust, UlkeKodu ulke);
  const UlkeKodu &ulke() const { return ulke_; }
  QString metin() const;
  TelefonAlani *alan() const { return alan_; }

private:
  UlkeKodu ulke_;
  TelefonAlani *alan_ = nullptr;
};

// A question with two buttons ("<ad>_iptal", "<ad>_tamam"); Accepted for yes.
QDialog *onayDialoguYap(QWidget *ust, const QString &ad, const QString &baslik, const QString &metin,
                        const QString &iptalMetni, const QString &tamamMetni);

// The small "password changed" note: a check mark and the text; it closes itself after
// `sureMs` ("ayar_sifre_degisti_dialogu").
QDialog *sifreDegistiDialoguYap(QWidget *ust, int sureMs = 2000);

} // namespace kavilo
