#pragma once

// The marks of one PDF (pen and highlighter strokes, text highlights) and its last page,
// kept in a small SQLite file of their own beside the PDF (".<name>.isaret.db"), or,
// where that folder cannot be written, under "isaret_db/<sha1 of the path>.db" in the
// application-support folder. Merely viewing never creates one; the first save does.
//
// Marks files come from drives and peers: each is opened in SQLite's defensive mode,
// with schema-held functions untrusted, no extensions, a rollback journal (never WAL
// beside the PDF), at most 64 MiB per file and 4 MiB per value; anything else counts as
// corrupt. A corrupt file is moved aside as "<file>.bozuk-<time>" before a new one takes
// its place; a locked one (busy past a short wait) is left alone. Only a file a call
// created itself is ever deleted.
//
// Calls are synchronous, on the UI thread; one open store per viewer page.

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace kavilo {

// One mark. `noktalar` are fractions of the page's drawn width and height from its
// top-left corner; `kutular` the boxes of a text highlight in the page's own PDF points
// (origin bottom-left of the unturned page): x = left, y = top edge, the box reaching
// down to top − height.
struct IsaretCizgisi {
  int sayfa = 1;
  bool vurgu = false;
  quint32 renk = 0xFFE53935; // ARGB
  double kalinlik = 0;
  std::vector<QPointF> noktalar;
  std::optional<std::vector<QRectF>> kutular;

  friend bool operator==(const IsaretCizgisi &, const IsaretCizgisi &) = default;
};

// A failure of an open store; `tur` says whether the file is corrupt (its rows or
// values do not parse), locked by another program, or failed otherwise.
class IsaretDeposuHatasi : public std::runtime_error {
public:
  enum class Tur {
    veritabani,
    bozuk,
    kilitli
  };
  IsaretDeposuHatasi(Tur tur, const QString &metin);
  Tur tur() const { return tur_; }

private:
  Tur tur_;
};

class PdfIsaretDeposu {
public:
  static constexpr qint64 kDosyaSiniri = 64LL << 20;
  static constexpr int kDegerSiniri = 4 << 20;
  // How long a file another program holds locked is waited for.
  static constexpr int kMesgulBeklemeMs = 250;
  // The schema script, byte for byte as every marks file was made.
  static const char *const kSema;

  // How finding a marks file went.
  enum class Durum {
    yok,
    acildi,
    bozuk,
    kilitli,
    hata
  };

  ~PdfIsaretDeposu();
  PdfIsaretDeposu(const PdfIsaretDeposu &) = delete;
  PdfIsaretDeposu &operator=(const PdfIsaretDeposu &) = delete;

  // The folder of the PDF joined with "." + its file name + ".isaret.db".
  static QString yanDosyaYolu(const QString &pdfYolu);

  // The marks file of the PDF when one exists (the side file first, then the fallback);
  // none when there is none, or when the first one found cannot be opened (logged, the
  // other one not tried).
  static std::unique_ptr<PdfIsaretDeposu> varsaAc(const QString &pdfYolu, Durum *durum = nullptr);
  // The existing marks file, else a new one (beside the PDF, else the fallback). A
  // corrupt existing file is moved aside first; a locked or otherwise unusable one gives
  // none and is left as it is.
  static std::unique_ptr<PdfIsaretDeposu> ac(const QString &pdfYolu, Durum *durum = nullptr);

  // Every mark in stored order. Throws IsaretDeposuHatasi.
  std::vector<IsaretCizgisi> cizgiler();
  // Replaces every stored mark in one transaction (a mark with neither points nor boxes
  // is left out); on failure rolls back and throws, leaving the table as it was.
  void cizgileriYaz(const std::vector<IsaretCizgisi> &cizgiler);
  // The stored last page; none when absent or not a decimal integer. Throws.
  std::optional<int> sonSayfa();
  void sonSayfaYaz(int sayfa);
  // Closes the connection; never throws.
  void kapat() noexcept;
  // The file's rows did not parse: closes it and moves it aside as "<file>.bozuk-<time>";
  // true when it was moved.
  bool bozukKenaraAl();

  const QString &dosyaYolu() const { return yol_; }

  // The text a coordinate is stored as: five decimals, trailing zeros dropped.
  static QByteArray yuvarlakSayi(double x);

private:
  PdfIsaretDeposu(sqlite3 *db, QString yol) : db_(db), yol_(std::move(yol)) {}
  static QString yedekYol(const QString &pdfYolu);
  // Opens (and with `olustur` creates) the file and applies the schema and its upgrade.
  static std::unique_ptr<PdfIsaretDeposu> acDosya(const QString &yol, bool olustur);
  static Durum dosyaDurumu(const QString &yol);
  [[noreturn]] void hataVer(const char *ne) const;
  void calistir(const char *sql);
  // The column names of the marks table (none when there is no such table).
  QSet<QByteArray> sutunlar();

  sqlite3 *db_;
  QString yol_;
};

} // namespace kavilo
