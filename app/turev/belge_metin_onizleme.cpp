/*
 * Chooses the XML entries that hold a document's text by the file's extension, has them unpacked
 * under a byte cap and hands the bytes to the matching converter in belge_metni. Text of every
 * format passes through sonlandir last, which also turns empty text into nothing. The blocking
 * cikar does this work; metinCikar runs it on a worker.
 */
#include "turev/belge_metin_onizleme.h"

#include "cekirdek/gorev.h"
#include "turev/belge_metin_onizleme_bicim.h"
#include "turev/gomulu_onizleme_bicim.h"
#include "turev/zip_okuyucu.h"

#include <QFileInfo>
#include <QMap>

namespace kavilo {

namespace {

// One entry by its exact name, up to the text cap; empty when it is missing.
std::optional<QByteArray> girdi(const QString &yol, const QString &ad) {
  // A failed read and a missing entry differ here, but cikar ends with nothing for both: empty
  // bytes become empty text, which sonlandir rejects.
  const auto adlar = ZipOkuyucu::dosyaAdlari(yol);
  if (!adlar)
    return std::nullopt;
  const qsizetype sira = adlar->indexOf(ad);
  if (sira < 0)
    return QByteArray();
  auto p = ZipOkuyucu::oku(yol, sira, ZipOkuyucu::metinSiniri);
  if (!p)
    return std::nullopt;
  return std::move(p->veri);
}

} // namespace

bool BelgeMetinOnizleme::destekleniyor(const QString &uzanti) {
  const QString u = uzanti.toLower();
  return u == u".docx" || u == u".odt" || u == u".pptx" || u == u".xlsx";
}

std::optional<QString> BelgeMetinOnizleme::cikar(const QString &yol) {
  const QFileInfo bilgi(yol);
  if (!bilgi.isFile() || bilgi.size() > boyutSiniri)
    return std::nullopt;
  const QString uzanti = gomulu::kucukUzanti(yol);
  std::optional<QString> metin;
  if (uzanti == u".docx" || uzanti == u".odt" || uzanti == u".xlsx") {
    const QString ad = uzanti == u".docx"  ? u"word/document.xml"_qs
                       : uzanti == u".odt" ? u"content.xml"_qs
                                           : u"xl/sharedStrings.xml"_qs;
    const auto xml = girdi(yol, ad);
    if (!xml)
      return std::nullopt;
    metin = uzanti == u".docx"  ? belge_metni::docxMetni(*xml)
            : uzanti == u".odt" ? belge_metni::odtMetni(*xml)
                                : belge_metni::xlsxMetni(*xml);
  } else if (uzanti == u".pptx") {
    QMap<qint64, QByteArray> slaytlar;
    // The map sorts by number, so slide 10 follows 9 whatever the archive's order. Dereferencing
    // the number relies on the filter having accepted that name.
    const bool tamam = ZipOkuyucu::herBiri(
        yol, [](const QString &ad) { return belge_metni::pptxSlaytNo(ad).has_value(); }, ZipOkuyucu::metinSiniri,
        [&](const QString &ad, ZipOkuyucu::Parca p) { slaytlar[*belge_metni::pptxSlaytNo(ad)] = std::move(p.veri); });
    if (!tamam)
      return std::nullopt;
    metin = belge_metni::pptxMetni(slaytlar);
  } else {
    metin = QString();
  }
  if (!metin)
    return std::nullopt;
  return belge_metni::sonlandir(std::move(*metin));
}

QCoro::Task<std::optional<QString>> BelgeMetinOnizleme::metinCikar(QString yol) {
  // Exceptions end here as nothing, so the awaiting caller has one failure to handle. Both returns
  // need the same type, since the lambda's is deduced.
  auto gorev = isciyeVer([yol] {
    try {
      return cikar(yol);
    } catch (...) {
      return std::optional<QString>();
    }
  });
  auto sonuc = co_await std::move(gorev);
  co_return sonuc;
}

} // namespace kavilo
