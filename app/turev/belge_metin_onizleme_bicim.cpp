/*
 * Turns document XML into plain text by substitution on the string, without an XML parser. The
 * converters first replace the tags that stand for line ends, tabs and cell ends, because
 * etiketleriTemizle then deletes every remaining tag and decodes the references. A nothing from
 * that cleaning is passed up unchanged. The preview takes a shorter path through onizlemeMetni and
 * etiketsiz, sharing only the decoding of named references.
 */
#include "turev/belge_metin_onizleme_bicim.h"

#include <QRegularExpression>
#include <QStringList>

namespace kavilo::belge_metni {

namespace {

// Removes every span from `ac` to the next `kapa` (both included). Linear: once an
// opening has no closing after it, none of the later ones has either.
void araliklariSil(QString &m, QStringView ac, QStringView kapa) {
  QString sonuc;
  qsizetype konum = 0;
  bool degisti = false;
  // With "[" and "]" as the marks, "a[x]b[y" becomes "ab[y": an opening that is never closed
  // stays, with all that follows it.
  while (true) {
    const qsizetype bas = m.indexOf(ac, konum);
    if (bas < 0)
      break;
    const qsizetype son = m.indexOf(kapa, bas + ac.size());
    if (son < 0)
      break;
    sonuc.append(QStringView(m).mid(konum, bas - konum));
    konum = son + kapa.size();
    degisti = true;
  }
  if (!degisti)
    return;
  sonuc.append(QStringView(m).mid(konum));
  m = std::move(sonuc);
}

void adliReferanslar(QString &m) {
  m.replace(u"&lt;"_qs, u"<"_qs);
  m.replace(u"&gt;"_qs, u">"_qs);
  m.replace(u"&quot;"_qs, u"\""_qs);
  m.replace(u"&apos;"_qs, u"'"_qs);
  // Last, so "&amp;lt;" ends as the literal "&lt;"; decoded first, it would go on to become "<".
  m.replace(u"&amp;"_qs, u"&"_qs);
}

QString coz(const QByteArray &xml) { return QString::fromUtf8(xml); }

} // namespace

std::optional<QString> etiketleriTemizle(const QString &xml) {
  static const QRegularExpression etiket(u"<[^>]+>"_qs);
  static const QRegularExpression sayisal(u"&#(x?[0-9a-fA-F]+);"_qs);
  QString m = xml;
  // Tags go before any decoding, so an escaped "&lt;b&gt;" survives as the visible text "<b>".
  m.remove(etiket);

  QString sonuc;
  qsizetype konum = 0;
  auto eslesmeler = sayisal.globalMatch(m);
  while (eslesmeler.hasNext()) {
    const auto e = eslesmeler.next();
    sonuc.append(QStringView(m).mid(konum, e.capturedStart() - konum));
    konum = e.capturedEnd();
    const QStringView rakamlar = e.capturedView(1);
    bool tamam = false;
    // "&#x41;" gives 65, "A". The pattern also lets through hex digits without the "x", such as
    // "&#1F;"; these fail in base 10 and are dropped, as is a number too large for 64 bits.
    const qulonglong deger =
        rakamlar.startsWith(u'x') ? rakamlar.mid(1).toULongLong(&tamam, 16) : rakamlar.toULongLong(&tamam, 10);
    if (!tamam)
      continue; // unreadable: becomes nothing
    if (deger > 0x10FFFF)
      return std::nullopt;
    const char32_t kod = char32_t(deger);
    sonuc.append(QString::fromUcs4(&kod, 1));
  }
  sonuc.append(QStringView(m).mid(konum));
  // After the numeric pass, so "&amp;#65;" stays the text "&#65;" and is not decoded a second
  // time.
  adliReferanslar(sonuc);
  return sonuc;
}

std::optional<QString> docxMetni(const QByteArray &xml) {
  static const QRegularExpression sekme(u"<w:tab\\s*/>"_qs);
  static const QRegularExpression satir(u"<w:br[^>]*/>"_qs);
  QString m = coz(xml);
  // Field instructions and deleted text lie between tags, so tag removal alone would leave them in
  // the result. The opening mark has no ">" because the tag may carry attributes.
  araliklariSil(m, u"<w:instrText", u"</w:instrText>");
  araliklariSil(m, u"<w:delText", u"</w:delText>");
  m.replace(sekme, u"\t"_qs);
  m.replace(satir, u"\n"_qs);
  m.replace(u"</w:p>"_qs, u"\n"_qs);
  m.replace(u"</w:tc>"_qs, u"\t"_qs);
  return etiketleriTemizle(m);
}

std::optional<QString> odtMetni(const QByteArray &xml) {
  static const QRegularExpression sekme(u"<text:tab\\s*/>"_qs);
  static const QRegularExpression satir(u"<text:line-break\\s*/>"_qs);
  QString m = coz(xml);
  m.replace(sekme, u"\t"_qs);
  m.replace(satir, u"\n"_qs);
  m.replace(u"</text:p>"_qs, u"\n"_qs);
  m.replace(u"</text:h>"_qs, u"\n"_qs);
  m.replace(u"</table:table-cell>"_qs, u"\t"_qs);
  return etiketleriTemizle(m);
}

std::optional<QString> xlsxMetni(const QByteArray &xml) {
  QString m = coz(xml);
  m.replace(u"</si>"_qs, u"\n"_qs);
  return etiketleriTemizle(m);
}

std::optional<QString> pptxMetni(const QMap<qint64, QByteArray> &slaytlar) {
  static const QRegularExpression satir(u"<a:br\\s*/>"_qs);
  QString sonuc;
  // Ascending by slide number. One slide that fails cleaning fails the whole document, while an
  // empty one is skipped and the numbering keeps its gap: 1, 3.
  for (auto it = slaytlar.cbegin(); it != slaytlar.cend(); ++it) {
    QString m = coz(it.value());
    m.replace(satir, u"\n"_qs);
    m.replace(u"</a:p>"_qs, u"\n"_qs);
    auto temiz = etiketleriTemizle(m);
    if (!temiz)
      return std::nullopt;
    const QString metin = temiz->trimmed();
    if (metin.isEmpty())
      continue;
    sonuc += u"— "_qs + QString::number(it.key()) + u" —\n"_qs + metin + u"\n\n"_qs;
  }
  return sonuc;
}

std::optional<qint64> pptxSlaytNo(const QString &girdiAdi) {
  static const QRegularExpression slayt(u"^ppt/slides/slide(\\d+)\\.xml$"_qs);
  const auto e = slayt.match(girdiAdi);
  if (!e.hasMatch())
    return std::nullopt;
  bool tamam = false;
  // Fails when the digits exceed qint64; the entry then does not count as a slide.
  const qint64 no = e.capturedView(1).toLongLong(&tamam);
  if (!tamam)
    return std::nullopt;
  return no;
}

std::optional<QString> sonlandir(QString metin) {
  static const QRegularExpression bosSatirlar(u"\n{3,}"_qs);
  metin.replace(bosSatirlar, u"\n\n"_qs);
  metin = metin.trimmed();
  if (metin.isEmpty())
    return std::nullopt;
  // Measured after trimming. The mark comes on top of the limit, so a cut text has 400002 code
  // units.
  if (metin.size() > enUzunMetin)
    metin = metin.left(enUzunMetin) + u"\n…"_qs;
  return metin;
}

QString etiketsiz(const QString &metin) {
  static const QRegularExpression etiket(u"<[^>]*>"_qs);
  static const QRegularExpression bosSatirlar(u"\n{3,}"_qs);
  QString m = metin;
  m.remove(etiket);
  adliReferanslar(m);
  m.replace(bosSatirlar, u"\n\n"_qs);
  return m.trimmed();
}

QString onizlemeMetni(const QByteArray &xml, const QStringList &paragrafSonlari) {
  QString m = coz(xml);
  // Must precede the stripping, which would delete these end tags: "<w:p>A</w:p><w:p>B</w:p>"
  // gives "A" and "B" on two lines instead of "AB".
  for (const QString &son : paragrafSonlari)
    m.replace(son, u"\n"_qs);
  return etiketsiz(m);
}

} // namespace kavilo::belge_metni
