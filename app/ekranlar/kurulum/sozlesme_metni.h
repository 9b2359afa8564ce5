#pragma once

// The user agreement: its text, the small Markdown subset it is written in, and the
// rule that tells when it has been read.
//
// The texts are "assets/legal/sozlesme_<code>.md" in the library's resources, read at
// most once per code. `sozlesmeMetniYukle` picks the current language's, then the
// English, then the Turkish one, else the failure sentence. `SozlesmeMetni` lays a text
// out as a QTextDocument of block and character formats: every run is inserted as plain
// text, never read as markup, so a text cannot turn into a link or an image.
// UI thread only.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QTextDocument;

namespace kavilo {

namespace sozlesme {

inline constexpr int kSurum = 6;
inline const QString kTarih = QStringLiteral("2026-10-18");
inline const QString kYuklenemedi = QStringLiteral("Sözleşme metni yüklenemedi.");
// Scrolled to within this many logical pixels of the end counts as read.
inline constexpr int kSonPayi = 40;

// Reads the text of one language code; nothing when there is none.
using Okuyucu = std::function<std::optional<QString>(const QString &kod)>;

// The first text of `kod`, "en", "tr" that is not blank, or the failure sentence.
QString metinSec(const QString &kod, const Okuyucu &okuyucu);

// One line of the text, classified.
enum class SatirTuru { bosluk, cizgi, baslik, madde, paragraf };
struct Satir {
  SatirTuru tur = SatirTuru::paragraf;
  int seviye = 0;  // heading level 1..6
  int girinti = 0; // bullet indent in logical pixels
  QString metin;   // what the inline rules get
  bool operator==(const Satir &) const = default;
};
Satir satirCoz(const QString &satir);

// One inline run.
struct Parca {
  QString metin;
  bool kalin = false;
  bool italik = false;
  bool operator==(const Parca &) const = default;
};
QList<Parca> satirParcalari(const QString &satir);

// The laid-out text at base size `taban` (logical pixels) in `renk`.
std::unique_ptr<QTextDocument> belgeYap(const QString &metin, qreal taban, const QColor &renk);

// The read rule: at most `kSonPayi` pixels left to scroll.
inline bool sonaGelindi(int konum, int enBuyuk) { return konum >= enBuyuk - kSonPayi; }

} // namespace sozlesme

// The agreement text of the current language (see above); never fails.
QString sozlesmeMetniYukle();

// The rendered agreement: a column as tall as its text at the width it gets.
class SozlesmeMetni final : public QWidget {
  Q_OBJECT
public:
  SozlesmeMetni(QString metin, qreal taban, QWidget *ust = nullptr);
  ~SozlesmeMetni() override;

  const QString &metin() const { return metin_; }
  QTextDocument *belge() const { return belge_.get(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int genislik) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void changeEvent(QEvent *olay) override;

private:
  void kur();
  QString metin_;
  qreal taban_;
  std::unique_ptr<QTextDocument> belge_;
};

// Watches the scroll area that holds an agreement and says once when it has been read:
// when at most 40 pixels remain to scroll, checked at every scroll and range change
// and once the area is laid out (a text that fits counts as read). A failure sentence
// in place of the text never counts. Scrolling back never takes it back.
class SozlesmeOkumaIzleyici final : public QObject {
  Q_OBJECT
public:
  SozlesmeOkumaIzleyici(QScrollArea *alan, bool okunabilir);
  bool okundu() const { return okundu_; }

signals:
  void okunduSinyali();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void denetle();
  QPointer<QScrollArea> alan_;
  // The area's viewport as it was watched: compared, never called, as its events also come
  // while the area is being destroyed.
  const QObject *gorunum_;
  bool okunabilir_;
  bool okundu_ = false;
};

} // namespace kavilo
