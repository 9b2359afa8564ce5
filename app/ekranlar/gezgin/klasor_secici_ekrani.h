#pragma once

// The folder picker: a full screen on which the user walks the machine's folders from a
// start folder, may make a new one, and confirms one; the screen then closes with that
// folder's path. Leaving it by back gives nothing. Folders are read on a worker through
// the file browser's folder reader; the drives view is the browser's volume list, and
// "/" is the only root. Hidden entries (a name beginning with ".") are never listed;
// folders, and files when asked for (greyed out, not selectable), are in case-blind
// order. UI thread.

#include "platform/klasor_okuyucu.h"
#include "platform/suruculer.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace kavilo {

namespace secici {

// Whether the entry at `yol` is hidden: its last "/" segment begins with ".".
bool gizliMi(const QString &yol);
// The visible entries, sorted by their lower-case path in plain character order (ties
// keep the reader's order).
std::vector<DiskGirdi> gorunenler(const std::vector<DiskGirdi> &girdiler);
// Why a new folder of the (trimmed) name `ad` must not be made, or none when it may: a
// "/", a NUL or any other control character, "." or "..", over 255 bytes on disk.
std::optional<QString> klasorAdiReddi(const QString &ad);

} // namespace secici

class KlasorSeciciEkrani final : public QWidget {
  Q_OBJECT
public:
  struct Parametreler {
    QString baslangic;      // the first folder shown
    QString dugmeEtiketi;   // the confirm button's text; empty: "klasor_bu_klasoru_sec"
    bool dosyalar = false;  // also list each folder's files (not selectable)
  };
  explicit KlasorSeciciEkrani(Parametreler p, QWidget *ust = nullptr);
  ~KlasorSeciciEkrani() override;

  // What the screen shows (tests and the layout).
  QString mevcut() const { return QFile::decodeName(mevcut_); }
  bool suruculerKipi() const { return suruculerKipi_; }
  QStringList klasorler() const;
  QStringList dosyaAdlari() const;
  QStringList suruculer() const;
  std::optional<QString> hata() const { return hata_; }
  QString baslik() const;
  // The up row's text ("klasor_ust", or "klasor_suruculer" at "/"); none in drives mode.
  std::optional<QString> ustSatiri() const;
  bool onayVar() const;
  // No read of a folder or of the drives is under way.
  bool hazir() const { return okunan_ == 0; }

  // The screen's actions.
  void icineGir(const QString &klasor);
  void geriGit();
  void suruculeriGoster();
  void onayla();
  // Makes `ad` (trimmed) in the folder shown and enters it; a refused or failed one is
  // reported as a short message and the screen stays. True when entered.
  QCoro::Task<bool> klasorOlustur(QString ad);
  void yeniKlasorSor();

  // The folder confirmed, shared so that it outlives the screen; none until then.
  std::shared_ptr<std::optional<QString>> sonuc() const { return sonuc_; }

signals:
  void listelendi();

protected:
  void resizeEvent(QResizeEvent *olay) override;

private:
  QCoro::Task<void> yukle();
  QCoro::Task<void> suruculeriYukle();
  void goster();

  Parametreler p_;
  QByteArray mevcut_;
  std::vector<DiskGirdi> klasorler_, dosyalar_;
  std::optional<QList<Surucu>> suruculer_;
  std::optional<QString> hata_;
  bool suruculerKipi_ = false;
  int okunan_ = 0;
  quint64 nesil_ = 0;
  std::shared_ptr<std::optional<QString>> sonuc_ = std::make_shared<std::optional<QString>>();

  QLabel *baslik_ = nullptr;
  QToolButton *yeniDugme_ = nullptr;
  QLabel *hataEtiketi_ = nullptr;
  QListWidget *liste_ = nullptr;
  QPushButton *onay_ = nullptr;
};

// A window-modal question for one line of text: a title, the field (masked when
// `gizli`), a cancel and a confirm button (their keys are their object names). Enter or
// the confirm button gives the text, cancel none.
struct MetinSorusu {
  QString ad; // the dialog's object name
  QString baslik;
  QString alanAdi;
  QString ipucu;
  QString iptal;
  QString onay;
  bool gizli = false;
};
QCoro::Task<std::optional<QString>> metinSor(QWidget *baglam, MetinSorusu soru);

// Pushes the picker and completes with the confirmed folder, or none when the user left
// it (or no navigator exists: one log line).
QCoro::Task<std::optional<QString>> klasorSeciciAc(KlasorSeciciEkrani::Parametreler p);

// Puts the picker behind `klasorSecBekle` (widgets/gezgin/klasor_secici.h), for the screens that
// await a folder; start-up calls it once.
void klasorSeciciEkraniniKur();

} // namespace kavilo
