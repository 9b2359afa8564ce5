#pragma once

// The share window for files: what the desktop offers in place of a share sheet. Three
// ways out, none of which opens a file: copy the files to the clipboard (as a URI list
// and in the form file managers paste from), show them in the file manager, and save
// copies into a folder the user picks. Copies take a free name in that folder (never
// replacing anything there) and never carry the execute bit, whatever the source had.
// Screens that share (the gallery, the viewer, the file browser) open it with the paths
// of local files. UI thread only, but the copies run on a worker.

#include <QDialog>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QMimeData;

namespace kavilo {

class PaylasimPenceresi final : public QDialog {
  Q_OBJECT
public:
  explicit PaylasimPenceresi(QStringList yollar, QWidget *ust = nullptr);

  // Opens the window over `baglam` for `yollar` and completes when it is closed. An empty
  // list opens nothing.
  static QCoro::Task<void> ac(QWidget *baglam, QStringList yollar);

  const QStringList &yollar() const { return yollar_; }

  // The actions of its three rows (each also closes nothing: the user may go on).
  void panoyaKopyala();
  void dosyaYoneticisindeGoster();
  // Asks for a folder, copies into it and answers the copies' paths (empty when the
  // picker was closed or nothing could be copied).
  QCoro::Task<QStringList> klasoreKaydet();

  // How the file manager is asked to show items (tests replace it; null restores the
  // desktop's: FileManager1 over the session bus, else the folder of the first file).
  using Gosterici = std::function<void(const QStringList &yollar)>;
  static Gosterici gostericiAyarla(Gosterici g);

private:
  void durumYaz(const QString &metin);

  QStringList yollar_;
  QLabel *durum_ = nullptr;
};

// The clipboard's content for `yollar`: "text/uri-list" and
// "x-special/gnome-copied-files" ("copy" and one file URI a line).
QMimeData *paylasimPanoVerisi(const QStringList &yollar);

// Copies each of `yollar` into `klasor` under a free name (the file's own name, else
// "name (n).ext"), written to a hidden temporary there and placed without replacing, with
// the source's mode less every execute bit. Answers the copies' paths in order; a file
// that cannot be read or written is skipped, logged. Any thread.
QStringList paylasimKopyalariniKaydet(const QStringList &yollar, const QString &klasor);

} // namespace kavilo
