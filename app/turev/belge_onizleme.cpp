#include "turev/belge_onizleme.h"

#include "cekirdek/gorev.h"
#include "turev/belge_metin_onizleme_bicim.h"
#include "turev/gomulu_onizleme.h"
#include "turev/gomulu_onizleme_bicim.h"
#include "turev/okuma_sinirlari.h"
#include "turev/zip_okuyucu.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <stdexcept>

namespace kavilo {

namespace {

const QStringList &ofisUzantilari() {
  static const QStringList u{u".docx"_qs, u".xlsx"_qs, u".pptx"_qs, u".odt"_qs, u".ods"_qs, u".odp"_qs};
  return u;
}

const QStringList &metinUzantilari() {
  static const QStringList u{u".txt"_qs, u".md"_qs,   u".csv"_qs, u".json"_qs, u".log"_qs, u".xml"_qs,
                             u".ini"_qs, u".yaml"_qs, u".yml"_qs, u".html"_qs, u".htm"_qs};
  return u;
}

constexpr qint64 metinDosyasiOkumasi = 6000;
constexpr int kapakKalitesi = 82;
constexpr int sayfaKalitesi = 80;

// Embedded thumbnails, in order of preference.
const QStringList kapakAdlari{u"docProps/thumbnail.jpeg"_qs, u"docProps/thumbnail.jpg"_qs, u"docProps/thumbnail.png"_qs,
                              u"Thumbnails/thumbnail.png"_qs};

// A usable embedded thumbnail as JPEG: 480 px on the side the page runs along (height
// for a portrait picture, width otherwise), smaller ones enlarged; nothing for a picture
// narrower than 32 px or one that does not decode.
std::optional<QByteArray> kapakResmi(const QByteArray &bayt) {
  QSize tam;
  const auto resim = gomulu::resimCoz(bayt, [&tam](QSize s) {
    tam = s;
    if (s.width() < 32 || s.isEmpty())
      return QSize();
    if (s.width() < s.height())
      return QSize(std::max(1, int(std::lround(s.width() * 480.0 / s.height()))), 480);
    return QSize(480, std::max(1, int(std::lround(s.height() * 480.0 / s.width()))));
  });
  if (!resim || tam.width() < 32)
    return std::nullopt;
  QByteArray jpeg = gomulu::jpegKodla(*resim, kapakKalitesi);
  if (jpeg.isEmpty())
    return std::nullopt;
  return jpeg;
}

struct MetinGirdisi {
  QString ad;
  QStringList paragrafSonlari;
};

MetinGirdisi metinGirdisi(const QString &uzanti) {
  if (uzanti == u".docx")
    return {u"word/document.xml"_qs, {u"</w:p>"_qs}};
  if (uzanti == u".pptx")
    return {u"ppt/slides/slide1.xml"_qs, {u"</a:p>"_qs}};
  if (uzanti == u".xlsx")
    return {u"xl/sharedStrings.xml"_qs, {u"</si>"_qs}};
  return {u"content.xml"_qs, {u"</text:p>"_qs, u"</text:h>"_qs}};
}

// The beginning of an entry's XML that ends on whole markup: a tag cut by the end of what
// was read is dropped. Its preview text is then a beginning of the whole entry's, up to a
// few characters at its end (a reference or a character cut in two).
QByteArray butunEtiketlerle(const QByteArray &xml) {
  const qsizetype ac = xml.lastIndexOf('<');
  return ac > xml.lastIndexOf('>') ? xml.left(ac) : xml;
}

// More than the page draws, with room for what a cut end may have spoiled.
constexpr qsizetype onizlemeyeYeter = okuma_sinirlari::kOnizlemeMetinUzunlugu + 16;

qreal ptBoyu(qreal piksel, const QImage &hedef) { return piksel * 72.0 / hedef.logicalDpiY(); }

// The page: the beginning of the text in dark grey on white, the format's badge top right.
QImage sayfaCiz(const QString &metin, const QString &etiket) {
  constexpr qreal H = BelgeOnizleme::sayfaYuksekligi;
  constexpr qreal W = BelgeOnizleme::sayfaGenisligi;
  QImage sayfa(int(W), int(H), QImage::Format_RGB32);
  sayfa.fill(Qt::white);
  QPainter boyaci(&sayfa);
  boyaci.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

  // Body: one paragraph, at most 40 lines, "…" where it is cut.
  const qreal yaziBoyu = H / 34;
  const qreal satirAraligi = yaziBoyu * 1.35;
  const qreal genislik = W - 0.1 * H;
  QFont yazi;
  yazi.setPointSizeF(ptBoyu(yaziBoyu, sayfa));
  QString govde = metin.left(okuma_sinirlari::kOnizlemeMetinUzunlugu);
  govde.replace(u'\n', QChar::LineSeparator);
  QTextLayout dizgi(govde, yazi, &sayfa);
  QTextOption secenek;
  secenek.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  dizgi.setTextOption(secenek);
  constexpr int enCokSatir = 40;
  int satirSayisi = 0;
  bool kesildi = false;
  dizgi.beginLayout();
  while (true) {
    QTextLine satir = dizgi.createLine();
    if (!satir.isValid())
      break;
    if (satirSayisi == enCokSatir) {
      kesildi = true;
      satir.setLineWidth(genislik);
      break;
    }
    satir.setLineWidth(genislik);
    satir.setPosition(QPointF(0, satirSayisi * satirAraligi));
    ++satirSayisi;
  }
  dizgi.endLayout();

  boyaci.setClipRect(QRectF(0, 0, W, H - 0.04 * H));
  boyaci.setPen(QColor(0x22, 0x22, 0x22));
  boyaci.setFont(yazi);
  const QPointF koken(0.05 * H, 0.07 * H);
  const QFontMetricsF olcu(yazi, &sayfa);
  for (int i = 0; i < satirSayisi; ++i) {
    const QTextLine satir = dizgi.lineAt(i);
    if (kesildi && i == satirSayisi - 1) {
      QString son = govde.mid(satir.textStart(), satir.textLength());
      son.replace(QChar::LineSeparator, u' ');
      son = olcu.elidedText(son.trimmed() + u'…', Qt::ElideRight, genislik);
      boyaci.drawText(koken + QPointF(0, satir.y() + satir.ascent()), son);
    } else {
      satir.draw(&boyaci, koken);
    }
  }
  boyaci.setClipping(false);

  // Badge: grows leftwards from a fixed right edge.
  QFont rozetYazisi;
  rozetYazisi.setPointSizeF(ptBoyu(H / 26, sayfa));
  rozetYazisi.setWeight(QFont::ExtraBold);
  const QFontMetricsF rozetOlcusu(rozetYazisi, &sayfa);
  const qreal w = std::min<qreal>(400, rozetOlcusu.horizontalAdvance(etiket));
  const qreal b = w + 0.03 * H;
  boyaci.setPen(Qt::NoPen);
  boyaci.setBrush(QColor(0x15, 0x65, 0xC0));
  boyaci.drawRoundedRect(QRectF(W - b - 0.02 * H, 0.012 * H, b, H / 20), 0.01 * H, 0.01 * H);
  boyaci.setPen(Qt::white);
  boyaci.setFont(rozetYazisi);
  boyaci.drawText(QPointF(W - b - 0.005 * H, 0.016 * H + rozetOlcusu.ascent()), etiket);
  boyaci.end();
  return sayfa;
}

} // namespace

bool BelgeOnizleme::destekler(const QString &yol) {
  const QString uzanti = gomulu::kucukUzanti(yol);
  return ofisUzantilari().contains(uzanti) || metinUzantilari().contains(uzanti);
}

BelgeOnizleme::Ayiklama BelgeOnizleme::ayikla(const QString &yol, const QString &uzanti) {
  if (metinUzantilari().contains(uzanti)) {
    QFile dosya(yol);
    if (!dosya.open(QIODevice::ReadOnly))
      throw std::runtime_error("dosya açılamadı");
    QString metin = QString::fromUtf8(dosya.read(metinDosyasiOkumasi));
    if (uzanti == u".html" || uzanti == u".htm" || uzanti == u".xml")
      metin = belge_metni::etiketsiz(metin);
    return {std::nullopt, metin};
  }

  const auto adlar = ZipOkuyucu::dosyaAdlari(yol);
  if (!adlar)
    throw std::runtime_error("ZIP arşivi okunamadı");
  for (const QString &ad : kapakAdlari) {
    const auto sira = ZipOkuyucu::bul(*adlar, ad);
    if (!sira)
      continue;
    const auto bayt = ZipOkuyucu::resimOku(yol, *sira);
    if (!bayt)
      continue;
    if (auto jpeg = kapakResmi(*bayt))
      return {std::move(jpeg), std::nullopt};
  }

  const MetinGirdisi girdi = metinGirdisi(uzanti);
  const auto sira = ZipOkuyucu::bul(*adlar, girdi.ad);
  if (!sira)
    return {};
  // Inflated only until the page has its text: a few KiB of a normal body, never more
  // than kOnizlemeXmlSiniri of one that claims gigabytes.
  const auto yeter = [&girdi](const QByteArray &xml) {
    return belge_metni::onizlemeMetni(butunEtiketlerle(xml), girdi.paragrafSonlari).size() > onizlemeyeYeter;
  };
  const auto parca = ZipOkuyucu::oku(yol, *sira, okuma_sinirlari::kOnizlemeXmlSiniri, yeter);
  if (!parca)
    throw std::runtime_error("ZIP girdisi okunamadı");
  const QByteArray xml = parca->kesildi ? butunEtiketlerle(parca->veri) : parca->veri;
  return {std::nullopt, belge_metni::onizlemeMetni(xml, girdi.paragrafSonlari)};
}

QCoro::Task<std::optional<QByteArray>> BelgeOnizleme::uret(QString yol) {
  const QString uzanti = gomulu::kucukUzanti(yol);
  const QFileInfo bilgi(yol);
  if (!bilgi.isFile() || bilgi.size() > boyutSiniri)
    co_return std::nullopt;
  auto gorev = isciyeVer([yol, uzanti]() -> Ayiklama {
    try {
      return ayikla(yol, uzanti);
    } catch (...) {
      return {};
    }
  });
  Ayiklama sonuc = co_await std::move(gorev);
  if (sonuc.resim)
    co_return sonuc.resim;
  if (!sonuc.metin || sonuc.metin->trimmed().isEmpty())
    co_return std::nullopt;
  const QImage sayfa = sayfaCiz(*sonuc.metin, uzanti.mid(1).toUpper());
  QByteArray jpeg = gomulu::jpegKodla(sayfa, sayfaKalitesi);
  if (jpeg.isEmpty())
    co_return std::nullopt;
  co_return jpeg;
}

} // namespace kavilo
