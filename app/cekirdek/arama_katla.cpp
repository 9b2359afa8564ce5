#include "cekirdek/arama_katla.h"

namespace kavilo {

QString aramaKatla(QStringView metin) {
  QString s = metin.toString().normalized(QString::NormalizationForm_C);
  // The dotted and dotless letters first: case folding would keep them apart.
  QString birlesik;
  birlesik.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s.at(i).unicode();
    if (c == u'I' || c == u'i' || c == u'\u0130' || c == u'\u0131') {
      birlesik += u'i';
      if (i + 1 < s.size() && s.at(i + 1).unicode() == u'\u0307')
        ++i; // "i" with a combining dot above is the same letter
    } else {
      birlesik += s.at(i);
    }
  }
  return birlesik.toCaseFolded();
}

bool aramaEslesir(QStringView ad, QStringView sorgu) {
  return sorgu.isEmpty() || aramaKatla(ad).contains(aramaKatla(sorgu));
}

} // namespace kavilo
