// The document-text extraction over arbitrary bytes as each kind of entry: it must end,
// and what it hands out is trimmed and bounded.

#include "turev/belge_metin_onizleme_bicim.h"

#include <QMap>

#include <cstdint>
#include <cstdlib>

namespace {

void denetle(const std::optional<QString> &ham) {
  if (!ham)
    return;
  const auto son = kavilo::belge_metni::sonlandir(*ham);
  if (son && (son->isEmpty() || son->size() > kavilo::belge_metni::enUzunMetin + 2 || *son != son->trimmed()))
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  using namespace kavilo::belge_metni;
  const QByteArray xml(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  denetle(docxMetni(xml));
  denetle(odtMetni(xml));
  denetle(xlsxMetni(xml));
  QMap<qint64, QByteArray> slaytlar{{1, xml}, {2, xml.left(xml.size() / 2)}};
  denetle(pptxMetni(slaytlar));
  const QString onizleme = onizlemeMetni(xml, {QStringLiteral("</w:p>"), QStringLiteral("</text:h>")});
  if (onizleme != onizleme.trimmed())
    std::abort();
  return 0;
}
