#pragma once

// Plain text of Word, Writer, PowerPoint and Excel files of the XML-in-ZIP formats, for
// the screen that shows a document handed in from outside. No state; writes no log line.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class BelgeMetinOnizleme {
public:
  // Files larger than this get no text.
  static constexpr qint64 boyutSiniri = 30LL * 1024 * 1024;

  // Whether the extension (with its dot, any letter case) is one whose text is read:
  // ".docx", ".odt", ".pptx", ".xlsx".
  static bool destekleniyor(const QString &uzanti);

  // The document's text, read on a worker: nothing for files over 30 MiB, for empty text
  // and on any error. At most ZipOkuyucu::metinSiniri (8 MiB) of XML is unpacked per
  // document, whatever its entries claim.
  static QCoro::Task<std::optional<QString>> metinCikar(QString yol);

  // The extraction itself, blocking.
  static std::optional<QString> cikar(const QString &yol);
};

} // namespace kavilo
