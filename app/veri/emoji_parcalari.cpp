/*
 * Finds emoji by a regular expression and cuts a text around them. parcalar takes the matches from
 * left to right and stretches each to the next character boundary, which it gets from
 * karakterSinirlari. That function starts from Qt's grapheme boundaries and pairs runs of regional
 * indicators again. Positions are UTF-16 units throughout, so one regional indicator takes two and
 * a flag four.
 */
#include "veri/emoji_parcalari.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <set>

namespace kavilo {

namespace {

// PCRE2 writes code points as \x{…}; Debian's PCRE2 (10.42) knows the
// Extended_Pictographic property.
const QRegularExpression &_emojiDeseni() {
  // A digit, # or * matches only with U+20E3 behind it, so the "1" of plain text is no emoji.
  static const QRegularExpression desen(
      QStringLiteral("(?:[\\x{1F1E6}-\\x{1F1FF}]{2}"
                     "|[#*0-9]\\x{FE0F}?\\x{20E3}"
                     "|\\p{Extended_Pictographic}[\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}]*"
                     "(?:\\x{200D}\\p{Extended_Pictographic}[\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}]*)*)"));
  return desen;
}

bool _bolgeGostergesiMi(const QString &metin, qsizetype i) {
  if (i + 1 >= metin.size() || !metin[i].isHighSurrogate() || !metin[i + 1].isLowSurrogate())
    return false;
  const char32_t k = QChar::surrogateToUcs4(metin[i], metin[i + 1]);
  return k >= 0x1F1E6 && k <= 0x1F1FF;
}

// The first character boundary at or after `konum`.
qsizetype _sonrakiSinir(const QString &metin, qsizetype konum) {
  if (konum <= 0)
    return 0;
  for (qsizetype s : karakterSinirlari(metin))
    if (s >= konum)
      return s;
  return metin.size();
}

} // namespace

QList<qsizetype> karakterSinirlari(const QString &metin) {
  std::set<qsizetype> sinirlar;
  QTextBoundaryFinder bulucu(QTextBoundaryFinder::Grapheme, metin);
  // The finder starts at 0 and moves before it reports, so 0 is not among the ends; -1 stops the
  // loop.
  for (qsizetype s = bulucu.toNextBoundary(); s >= 0; s = bulucu.toNextBoundary())
    sinirlar.insert(s);
  for (qsizetype i = 0; i < metin.size();) {
    if (!_bolgeGostergesiMi(metin, i)) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (_bolgeGostergesiMi(metin, j))
      j += 2;
    // inside the run a character ends after every second indicator
    sinirlar.erase(sinirlar.upper_bound(i), sinirlar.lower_bound(j));
    // Only ends strictly between i and j were dropped. Three indicators from i = 0 reach j = 6: an
    // end is put at 4, and the odd last indicator stands alone.
    for (qsizetype k = i + 4; k < j; k += 4)
      sinirlar.insert(k);
    i = j;
  }
  return QList<qsizetype>(sinirlar.begin(), sinirlar.end());
}

bool emojiVarMi(const QString &metin) { return _emojiDeseni().match(metin).hasMatch(); }

QList<MetinParcasi> parcalar(const QString &metin) {
  QList<MetinParcasi> sonuc;
  qsizetype konum = 0;
  auto it = _emojiDeseni().globalMatch(metin);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedStart() < konum)
      continue; // inside an emoji already widened to its boundary
    if (m.capturedStart() > konum)
      sonuc.append({metin.mid(konum, m.capturedStart() - konum), false});
    // The match may end inside a character, for example before a combining mark; the rest of that
    // character joins the emoji run.
    const qsizetype son = _sonrakiSinir(metin, m.capturedEnd());
    sonuc.append({metin.mid(m.capturedStart(), son - m.capturedStart()), true});
    konum = son;
  }
  if (konum < metin.size())
    sonuc.append({metin.mid(konum), false});
  return sonuc;
}

} // namespace kavilo
