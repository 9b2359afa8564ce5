#include "turev/pdf_sayfa_donusu.h"

#include <QDebug>
#include <QFile>

// The library's current pointer form, so that its header asks nothing of the build.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace kavilo {

std::vector<int> pdfSayfaDonusleri(const QString &yol) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(yol).constData());
    std::vector<int> r;
    for (QPDFPageObjectHelper &sayfa : QPDFPageDocumentHelper(pdf).getAllPages()) {
      QPDFObjectHandle d = sayfa.getAttribute("/Rotate", false);
      const long long derece = d.isInteger() ? d.getIntValue() : 0;
      // A turn that is not a multiple of 90 is not one the format knows: none.
      r.push_back(derece % 90 == 0 ? int(((derece % 360) + 360) % 360) : 0);
    }
    return r;
  } catch (const std::exception &e) {
    qInfo().noquote() << QStringLiteral("PdfSayfaDonusu: %1 okunamadı: %2").arg(yol, QString::fromUtf8(e.what()));
    return {};
  }
}

} // namespace kavilo
