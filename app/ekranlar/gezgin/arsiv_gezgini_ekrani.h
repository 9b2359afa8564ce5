#pragma once

// The archive browser: an archive's entries as a folder tree, an entry opened from a
// preview copy, and the extraction of the whole archive or of one entry into a folder the
// user picks. All listing and unpacking goes through ArsivServisi. A password is asked
// for once per screen (and once per extraction flow started from elsewhere), after the
// first failure of listing, opening or extracting that is about a password; then the
// step runs again with it. The password lives only as long as the screen.
//
// Opened entries are unpacked into the archive's own preview folder,
// `arsiv_onizleme/<31-bit hash of its path>` in an owner-only folder of the cache
// location, the old copy removed first; only a regular file inside that folder is opened,
// and the desktop never gets a program (DosyaAcici). UI thread.

#include "ekranlar/ekran_kancalari.h"
#include "turev/arsiv_bicim.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kavilo {

class Veritabani;
struct Cihaz;

namespace arsiv_gezgini {

// The entries whose parent is `klasor`: folders first, then by the lower-case last
// segment in plain character order.
QList<ArsivGirdisi> gorunen(const QList<ArsivGirdisi> &girdiler, const QString &klasor);
// The user's text for the message of an archive failure: "arsiv_7zip_gerekli" when it
// names 7-Zip, else "arsiv_acilamadi" with the message.
QString hataMetni(const QString &mesaj);
// The low 31 bits of the 32-bit FNV-1a hash of the path's UTF-8 bytes.
quint32 yolOzeti(const QString &yol);
// `onbellek`/arsiv_onizleme/<yolOzeti(arsiv)>.
QString onizlemeKlasoru(const QString &onbellek, const QString &arsiv);
// The file an entry becomes in the preview folder `kok`, or none when its path would lead
// out of it (or names nothing).
std::optional<QString> onizlemeYolu(const QString &kok, const QString &girdi);
// Where a whole extraction into `klasor` goes: the archive's name less its last extension,
// then " (2)", " (3)", … while a file or folder of that name exists. Reads the disk.
QString cikarmaHedefi(const QString &klasor, const QString &arsiv);

} // namespace arsiv_gezgini

// The password prompt: a masked field, "tamam" (or Enter) gives the text, "vazgec" none.
QCoro::Task<std::optional<QString>> arsivParolasiSor(QWidget *baglam);

struct ArsivCikartmaSecenekleri {
  std::optional<QStringList> secilen; // entry paths; none: the whole archive
  std::optional<QString> parola;
  // Asked after a password failure for a (new) password; absent: the flow asks once.
  std::function<QCoro::Task<std::optional<QString>>()> parolaIste;
};

// Picks a folder (starting at the archive's own), unpacks there behind a progress
// dialog, then reports and opens the file browser at the target until it closes. Stops
// without a word when the picker gives nothing or `baglam` goes away.
QCoro::Task<void> arsiviCikartAkisi(QWidget *baglam, QString arsiv, Veritabani &db,
                                    std::function<void(const Cihaz &)> cihazSecildi,
                                    ArsivCikartmaSecenekleri secenekler = {});

class ArsivGezginiEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  ArsivGezginiEkrani(QString arsiv, Veritabani &db, std::function<void(const Cihaz &)> cihazSecildi = {},
                     QWidget *ust = nullptr);
  ~ArsivGezginiEkrani() override;

  const QString &arsiv() const { return arsiv_; }
  bool yukleniyor() const { return yukleniyor_; }
  std::optional<QString> hata() const { return hata_; }
  const QString &klasor() const { return klasor_; }
  QList<ArsivGirdisi> gorunen() const;
  QString baslik() const;
  // The body's text in place of the list ("" while the list shows).
  QString govdeMetni() const;
  bool cikarmaVar() const { return !yukleniyor_ && !hata_; }
  // A step (opening, extracting) is under way.
  bool mesgul() const { return mesgul_ > 0; }

  // A tap on the visible entry `i`: a folder is entered, a file opened.
  void dokun(int i);
  bool geriYakala() override;
  QCoro::Task<void> dosyaAc(ArsivGirdisi girdi);
  QCoro::Task<void> cikart(std::optional<QStringList> secilen);
  // A new password after a password failure, asked at most once on this screen.
  QCoro::Task<std::optional<QString>> parolaIste();

signals:
  void yuklendi();

protected:
  void resizeEvent(QResizeEvent *olay) override;

private:
  QCoro::Task<void> yukle();
  void goster();
  void bildir(const QString &metin);

  QString arsiv_;
  Veritabani &db_;
  std::function<void(const Cihaz &)> cihazSecildi_;
  QList<ArsivGirdisi> girdiler_;
  QString klasor_;
  bool yukleniyor_ = true;
  std::optional<QString> hata_;
  std::optional<QString> parola_;
  bool parolaSoruldu_ = false;
  int mesgul_ = 0;

  QLabel *baslik_ = nullptr;
  QToolButton *cikartDugme_ = nullptr;
  QStackedWidget *govde_ = nullptr;
  QLabel *metin_ = nullptr;
  QListWidget *liste_ = nullptr;
  QPushButton *fab_ = nullptr;
};

} // namespace kavilo
