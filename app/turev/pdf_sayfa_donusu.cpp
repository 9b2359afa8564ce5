#include "turev/pdf_sayfa_donusu.h"

#include <QDebug>
#include <QFile>

// libqpdf's C interface: plain functions only, so the library can be bound late (its C++
// classes would tie the application library to its type information at load).
#include <qpdf/qpdf-c.h>

#include <memory>

namespace kavilo {

namespace {

// A page dictionary's /Rotate, or its nearest ancestor's in the page tree (at most 64
// levels, so a /Parent loop ends).
long long _donus(qpdf_data q, qpdf_oh sayfa) {
  qpdf_oh d = sayfa;
  for (int seviye = 0; seviye < 64 && qpdf_oh_is_dictionary(q, d); ++seviye) {
    if (qpdf_oh_has_key(q, d, "/Rotate")) {
      const qpdf_oh r = qpdf_oh_get_key(q, d, "/Rotate");
      return qpdf_oh_is_integer(q, r) ? qpdf_oh_get_int_value(q, r) : 0;
    }
    if (!qpdf_oh_has_key(q, d, "/Parent"))
      break;
    d = qpdf_oh_get_key(q, d, "/Parent");
  }
  return 0;
}

} // namespace

std::vector<int> pdfSayfaDonusleri(const QString &yol) {
  std::unique_ptr<std::remove_pointer_t<qpdf_data>, void (*)(qpdf_data)> q(qpdf_init(), [](qpdf_data d) {
    qpdf_cleanup(&d);
  });
  qpdf_silence_errors(q.get());
  qpdf_set_suppress_warnings(q.get(), QPDF_TRUE);
  auto hata = [&q, &yol] {
    const qpdf_error e = qpdf_get_error(q.get());
    qInfo().noquote() << QStringLiteral("PdfSayfaDonusu: %1 okunamadı: %2")
                             .arg(yol, e ? QString::fromUtf8(qpdf_get_error_full_text(q.get(), e))
                                         : QStringLiteral("bilinmeyen hata"));
    return std::vector<int>{};
  };
  if (qpdf_read(q.get(), QFile::encodeName(yol).constData(), nullptr) & QPDF_ERRORS)
    return hata();
  const int n = qpdf_get_num_pages(q.get());
  if (n < 0 || qpdf_has_error(q.get()))
    return hata();
  std::vector<int> r;
  r.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const long long derece = _donus(q.get(), qpdf_get_page_n(q.get(), size_t(i)));
    // A turn that is not a multiple of 90 is not one the format knows: none.
    r.push_back(derece % 90 == 0 ? int(((derece % 360) + 360) % 360) : 0);
  }
  if (qpdf_has_error(q.get()))
    return hata();
  return r;
}

} // namespace kavilo
