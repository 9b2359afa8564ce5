#pragma once

// The text of XML-in-ZIP documents, from the bytes of their XML entries: markup removed,
// paragraphs as lines, cells as tabs. Qt Core only (the fuzz target builds it on its
// own); every function is pure and reentrant and runs in time linear in its input.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace kavilo::belge_metni {

// Longest text handed out; a longer one is cut and ends in "\n…".
inline constexpr qsizetype enUzunMetin = 400000;

// Removes every tag, decodes numeric character references (lower-case "x" for hex) and
// then the five named ones, "&amp;" last. Nothing when a reference lies beyond U+10FFFF.
std::optional<QString> etiketleriTemizle(const QString &xml);

// The text of one kind of entry (UTF-8, malformed sequences replaced): a Word body, an
// ODF content entry, a spreadsheet's shared strings. Nothing when cleaning fails.
std::optional<QString> docxMetni(const QByteArray &xml);
std::optional<QString> odtMetni(const QByteArray &xml);
std::optional<QString> xlsxMetni(const QByteArray &xml);
// The slides by number, each under a header line "— n —" and followed by an empty
// line; slides without text are left out.
std::optional<QString> pptxMetni(const QMap<qint64, QByteArray> &slaytlar);
// The slide number of an entry named exactly "ppt/slides/slide<n>.xml", else nothing.
std::optional<qint64> pptxSlaytNo(const QString &girdiAdi);

// Last touch of a document's text: runs of three or more line feeds become two, ends
// trimmed, cut after enUzunMetin code units. Nothing for empty text.
std::optional<QString> sonlandir(QString metin);

// The lighter stripping of the drawn document preview: tags removed, the five named
// references decoded ("&amp;" last, so an escaped reference stays one), runs of three or
// more line feeds made two, ends trimmed. Numeric references stay as written.
QString etiketsiz(const QString &metin);
// The preview text of an office entry: each of the paragraph ends `paragrafSonlari`
// becomes a line feed, then the markup is stripped.
QString onizlemeMetni(const QByteArray &xml, const QStringList &paragrafSonlari);

} // namespace kavilo::belge_metni
