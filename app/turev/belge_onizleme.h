#pragma once

// Preview images of office and plain-text documents: the thumbnail that the document
// carries inside when it has a usable one, else a drawn page showing the beginning of
// its text with a badge naming its format. JPEG bytes or nothing; writes no log line.
// No state; all members are class-level.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class BelgeOnizleme {
public:
  // Documents larger than this get no preview.
  static constexpr qint64 boyutSiniri = 40LL * 1024 * 1024;
  // Size of the drawn page.
  static constexpr int sayfaYuksekligi = 480;
  static constexpr int sayfaGenisligi = 346; // 0.72 × the height

  // Whether the file's extension is an office (".docx" ".xlsx" ".pptx" ".odt" ".ods"
  // ".odp") or a plain-text one (".txt" ".md" ".csv" ".json" ".log" ".xml" ".ini"
  // ".yaml" ".yml" ".html" ".htm").
  static bool destekler(const QString &yol);

  // The preview of the document at `yol` as JPEG bytes; nothing on any failure. The
  // reading and unpacking run on a worker, the drawing on the calling (UI) thread.
  static QCoro::Task<std::optional<QByteArray>> uret(QString yol);

  // What the worker finds in a document: the embedded thumbnail as JPEG (480 px on its
  // longer side), or else its text (untrimmed); at most one of the two. Of an office
  // document only the beginning of the text is read: at least what the page draws
  // (okuma_sinirlari::kOnizlemeMetinUzunlugu characters), from at most
  // okuma_sinirlari::kOnizlemeXmlSiniri bytes of XML.
  struct Ayiklama {
    std::optional<QByteArray> resim;
    std::optional<QString> metin;
  };
  // The worker's part, blocking; `uzanti` is the lower-cased extension with its dot.
  // Throws std::runtime_error when a container cannot be read.
  static Ayiklama ayikla(const QString &yol, const QString &uzanti);
};

} // namespace kavilo
