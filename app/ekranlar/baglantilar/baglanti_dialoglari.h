#pragma once

// The dialogs of adding links and of link folders, built and returned unopened so that
// the flows await them (dialogBekle) and tests and screenshots open them alike: the
// address dialog, the duplicate question, the name dialog, the playlist import summary
// and the folder dialog with its colours and switches. Every text that comes from a
// playlist, a peer or the clipboard is shown as plain single-line text. Every widget a
// test or walk reaches has an object name (listed at each builder). UI thread only.
//
// Beside them the pure rules the flows share: the import summary's hosts text, the
// temporary links of a list played without saving, and the folder colours.

#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/kayitlar.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kavilo {

// ---- Pure rules ----

// The import summary: the distinct hosts of the entries in entry order, whether one
// lies in a private network and whether one carries credentials.
struct ListeOzeti {
  QStringList alanlar;
  bool ozelAg = false;
  bool kimlikli = false;
};
ListeOzeti listeOzeti(const std::vector<ListeGirdisi> &girdiler);
// The first three hosts joined by ", ", then " +" and the number of the others.
QString alanlarMetni(const QStringList &alanlar);
// The links of a list played without saving: id -(i + 1), uuid "gecici_" and the
// address's hash (so two lists never share a watch position), the kind by the address
// with `sayfa` played as `canli`, created now, never stored.
std::vector<Baglanti> geciciBaglantilar(const std::vector<ListeGirdisi> &girdiler);
// The lower-cased display titles of the top-level links (trimmed title, else the
// display address): the names a second copy may not take.
QSet<QString> alinanAdlar(const std::vector<Baglanti> &baglantilar);
// The same for an import: the trimmed, lower-cased stored titles (a blank one is "").
QSet<QString> alinanListeAdlari(const std::vector<Baglanti> &baglantilar);
// The name a playlist address gives: its path's last segment up to its first ".".
QString listeAdresAdi(const QString &adres);
// Whether the address names a playlist file (.m3u, .m3u8, .pls, .xspf, lower-cased path).
bool listeAdresiMi(const QString &adres);

// The folder colours in their order: none, then ten opaque ARGB colours.
inline constexpr std::array<quint32, 10> kKlasorRenkleri{0xFFE53935, 0xFFFB8C00, 0xFFFDD835, 0xFF43A047, 0xFF00ACC1,
                                                         0xFF1E88E5, 0xFF5E35B1, 0xFFD81B60, 0xFF6D4C41, 0xFF546E7A};

// ---- Dialogs ----

enum class Yinelenen {
  guncelle,
  ayri
};

// A dialog answer carried in QDialog::done's code.
class BaglantiDialogu : public QDialog {
  Q_OBJECT
public:
  using QDialog::QDialog;

protected:
  // A title line, bold, plain text.
  QLabel *baslikEtiketi(const QString &metin);
  QPushButton *dugme(const QString &ad, const QString &metin, bool vurgulu = false);
  void showEvent(QShowEvent *e) override;

private:
  void yerleriYaz();

  bool izleniyor_ = false;
};

// The address dialog. Names: "baglanti_adres_dialogu", "baglanti_adres_alani",
// "baglanti_adres_yardim", "iptal", "ekle".
class AdresDialogu final : public BaglantiDialogu {
  Q_OBJECT
public:
  AdresDialogu(QWidget *ust, const QString &onDolgu);
  QLineEdit *alan() const { return alan_; }

private:
  QLineEdit *alan_ = nullptr;
};

// The duplicate question: done(1) = guncelle, done(2) = ayri, rejected = none. Names:
// "baglanti_yinelenen_dialogu", "iptal", "baglanti_ayri_ekle", "baglanti_guncelle".
class YinelenenDialogu final : public BaglantiDialogu {
  Q_OBJECT
public:
  YinelenenDialogu(QWidget *ust, const QString &ad);
};

// The name dialog: `ekle` is enabled only while the trimmed text is neither empty nor
// taken (checked at every keystroke), and the error line shows while it is taken.
// Names: "baglanti_ad_dialogu", "baglanti_ad_alani", "baglanti_ad_hatasi", "iptal", "ekle".
class AdDialogu final : public BaglantiDialogu {
  Q_OBJECT
public:
  AdDialogu(QWidget *ust, const QString &baslik, const QString &baslangic, QSet<QString> alinan);
  QLineEdit *alan() const { return alan_; }
  QLabel *hata() const { return hata_; }
  QPushButton *ekle() const { return ekle_; }
  QString ad() const;

private:
  void denetle();
  QSet<QString> alinan_;
  QLineEdit *alan_ = nullptr;
  QLabel *hata_ = nullptr;
  QPushButton *ekle_ = nullptr;
};

// The import summary: done(1) = add, done(2) = play without saving, rejected = no.
// Names: "baglanti_liste_dialogu", "baglanti_liste_ozet", "baglanti_liste_ad_alani",
// "baglanti_liste_ad_hatasi", "baglanti_liste_ozel_ag", "baglanti_liste_kimlikli",
// "iptal", "baglanti_liste_kaydetmeden_oynat", "ekle".
class ListeIceAktarDialogu final : public BaglantiDialogu {
  Q_OBJECT
public:
  ListeIceAktarDialogu(QWidget *ust, int adet, const ListeOzeti &ozet, const QString &ad, QSet<QString> alinan);
  QLineEdit *alan() const { return alan_; }
  QPushButton *ekle() const { return ekle_; }
  QString ad() const;

private:
  void denetle();
  QSet<QString> alinan_;
  QLineEdit *alan_ = nullptr;
  QLabel *hata_ = nullptr;
  QPushButton *ekle_ = nullptr;
};

// The answer of the folder dialog.
struct KlasorSonuc {
  QString ad; // trimmed, may be empty
  std::optional<quint32> renk;
  bool albumda = false;
  bool yedek = true;
};

// The folder dialog. Names: "klasor_dialogu", "klasor_ad_alani", "klasor_renk_<i>"
// (0 = none, 1..10 the colours), "klasor_albumda", "klasor_yedekle", "iptal", "tamam".
class KlasorDialogu final : public BaglantiDialogu {
  Q_OBJECT
public:
  KlasorDialogu(QWidget *ust, const KlasorSonuc &baslangic);
  KlasorSonuc sonuc() const;
  void renkSec(std::optional<quint32> renk);
  QLineEdit *alan() const { return alan_; }

private:
  QLineEdit *alan_ = nullptr;
  QCheckBox *albumda_ = nullptr;
  QCheckBox *yedek_ = nullptr;
  std::optional<quint32> renk_;
  std::vector<QWidget *> daireler_;
};

// The flows' awaits: each opens its dialog on `baglam`'s window and answers none when
// it is dismissed or its window goes away.
QCoro::Task<std::optional<Yinelenen>> yinelenenSor(QWidget *baglam, QString ad);
// The name dialog; the trimmed name or none.
QCoro::Task<std::optional<QString>> baglantiAdiSor(QWidget *baglam, QString baslik, QString baslangic,
                                                   QSet<QString> alinan);
QCoro::Task<std::optional<KlasorSonuc>> klasorDialogu(QWidget *baglam, KlasorSonuc baslangic = {});

} // namespace kavilo
