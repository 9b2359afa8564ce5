#pragma once

// The folder card of the file browser and of the home's pinned folders: a `KlasorKarti`
// whose preview shows the first 15 entries of a folder (its subfolders by name without
// regard to case, then its files newest first; hidden entries and links left out) or of
// a given list of files, with the number of entries as its count, inside a box with a
// drop shadow. The folder is read on a worker when the card is made and again only when
// its folder or file list changes; it is not watched. A folder that cannot be read gives
// the count 0 and the card's empty text. UI thread only; the reading runs on a worker.

#include "widgets/cizgi_simgeleri.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class KlasorKarti;

// One previewed entry: a folder or a file, by its path.
struct GezginGirdisi {
  bool klasor = false;
  QString yol;
  bool operator==(const GezginGirdisi &) const = default;
};

// The entries of a preview and the number found. Blocking file work: for a worker.
struct GezginOnizlemesi {
  std::vector<GezginGirdisi> girdiler; // at most 15
  int toplam = 0;
};
GezginOnizlemesi gezginOnizlemesiTopla(const std::optional<QString> &klasorYolu,
                                       const std::optional<QStringList> &dosyalar);

class GezginKlasorKarti : public QWidget {
  Q_OBJECT
public:
  GezginKlasorKarti(QString baslik, Simge ikon, QString kartAnahtari, std::optional<QString> klasorYolu,
                    std::optional<QStringList> dosyalar, std::function<void()> dokununca, std::vector<QWidget *> ekler,
                    bool dikey, QWidget *ust = nullptr);

  // New inputs; the folder is read again only when its path or the file list changed.
  void ayarla(QString baslik, Simge ikon, std::optional<QString> klasorYolu, std::optional<QStringList> dosyalar);

  KlasorKarti *kart() const { return kart_; }
  const std::vector<GezginGirdisi> &girdiler() const { return girdiler_; }
  int toplam() const { return toplam_; }
  // Folder reads started so far (tests).
  int okumaSayisi() const { return okuma_; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int genislik) const override;
  QSize sizeHint() const override;

signals:
  void yuklendi();

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void yukle();
  void uygula(GezginOnizlemesi o);

  std::optional<QString> klasorYolu_;
  std::optional<QStringList> dosyalar_;
  KlasorKarti *kart_ = nullptr;
  class GezginOnizlemeIzgarasi *izgara_ = nullptr;
  std::vector<GezginGirdisi> girdiler_;
  int toplam_ = 0;
  int okuma_ = 0;
  quint64 nesil_ = 0;
};

} // namespace kavilo
