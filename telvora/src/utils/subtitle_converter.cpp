/*
 * Recognises SubRip text, rewrites it as WebVTT line by line, and cuts timestamp maps out of a
 * text. The methods keep no state; srtToVtt() does not call isSrt(), so the caller has to decide
 * first whether to convert.
 */
#include "utils/subtitle_converter.h"

#include <QRegularExpression>

namespace telvora {

namespace {
bool isAllDigits(QStringView text) {
  if (text.isEmpty())
    return false;
  for (const QChar c : text)
    if (c < u'0' || c > u'9')
      return false;
  return true;
}
} // namespace

// The result is a view into text and must not outlive it.
QStringView SubtitleConverter::withoutLeadingSpace(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF)))
    ++i;
  return text.mid(i);
}

bool SubtitleConverter::isSrt(const QString &text) {
  // \s* lets the carriage return of a CRLF file pass before the newline.
  static const QRegularExpression cueNumber(QStringLiteral("^\\d+\\s*\\n"));
  const QStringView rest = withoutLeadingSpace(text);
  if (rest.startsWith(QLatin1String("WEBVTT")))
    return false;
  return cueNumber.match(rest).hasMatch();
}

QString SubtitleConverter::srtToVtt(const QString &text) {
  QString out = QStringLiteral("WEBVTT\n\n");
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString &line = lines[i];
    if (line.contains(QLatin1String(" --> "))) {
      // WebVTT wants a point before the milliseconds: 00:00:01,500 becomes 00:00:01.500.
      out += QString(line).replace(u',', u'.') + u'\n';
      continue;
    }
    // A number on its own is a cue number only right before its timing line; a cue's
    // text may be a year.
    const bool cueNumber = isAllDigits(QStringView(line).trimmed()) && i + 1 < lines.size() &&
                           lines[i + 1].contains(QLatin1String(" --> "));
    // Blank lines are kept, as WebVTT needs them between cues.
    if (!cueNumber)
      out += line + u'\n';
  }
  return out;
}

QString SubtitleConverter::stripTimestampMap(const QString &text) {
  // The newline is optional so that a map on an unterminated last line goes too.
  static const QRegularExpression map(QStringLiteral("X-TIMESTAMP-MAP[^\\n]*\\n?"),
                                      QRegularExpression::CaseInsensitiveOption);
  return QString(text).remove(map);
}

} // namespace telvora
