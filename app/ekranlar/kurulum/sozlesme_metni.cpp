/*
 * Turns a small Markdown text into a laid-out document, draws it and reports when the reader has
 * reached its end. The text flows one way: the loader picks a language's text, belgeYap splits it
 * at newlines, satirCoz classifies a line, satirParcalari cuts it into bold and italic runs, and
 * the widget paints the result. Measuring and painting share one document, so both set its text
 * width before using it. The watcher does not look at the text; it works from the scroll bar of
 * the area it is given.
 */
#include "ekranlar/kurulum/sozlesme_metni.h"

#include "l10n/app_l10n.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace kavilo {

namespace sozlesme {

// A text of nothing but whitespace counts as missing, so an empty resource falls through to the
// next language. The text found is returned untrimmed.
QString metinSec(const QString &kod, const Okuyucu &okuyucu) {
  for (const QString &aday : {kod, QStringLiteral("en"), QStringLiteral("tr")}) {
    const std::optional<QString> m = okuyucu(aday);
    if (m && !m->trimmed().isEmpty())
      return *m;
  }
  return kYuklenemedi;
}

Satir satirCoz(const QString &ham) {
  // Needs whitespace after one to six signs at the very start: seven signs, or an indented
  // heading, end up as a paragraph.
  static const QRegularExpression baslik(QStringLiteral("^(#{1,6})\\s+(.*)$"));
  static const QRegularExpression madde(QStringLiteral("^(\\s*)[-*]\\s+(.*)$"));
  Satir s;
  // Trimmed on the right first.
  qsizetype son = ham.size();
  // The left side is kept because the bullet rule measures it. Trimming the right also drops the
  // carriage return that splitting at line feeds leaves in CRLF text.
  while (son > 0 && ham.at(son - 1).isSpace())
    --son;
  const QString satir = ham.left(son);
  const QString kirpik = satir.trimmed();
  if (kirpik.isEmpty()) {
    s.tur = SatirTuru::bosluk;
    return s;
  }
  if (kirpik == QLatin1String("---")) {
    s.tur = SatirTuru::cizgi;
    return s;
  }
  if (const auto m = baslik.match(satir); m.hasMatch()) {
    s.tur = SatirTuru::baslik;
    s.seviye = int(m.capturedLength(1));
    s.metin = m.captured(2);
    return s;
  }
  if (const auto m = madde.match(satir); m.hasMatch()) {
    s.tur = SatirTuru::madde;
    // Six pixels per leading whitespace character plus four: an unindented bullet gets 4, one
    // behind two spaces 16. A tab counts as one character.
    s.girinti = 6 * int(m.capturedLength(1)) + 4;
    s.metin = m.captured(2);
    return s;
  }
  s.tur = SatirTuru::paragraf;
  s.metin = satir;
  return s;
}

// Group 1 is the bold form, group 2 the italic one. The italic star must not touch a word
// character or another star on its outer side, so "2*3*4" stays literal. "a **b** c" gives "a ",
// bold "b" and " c".
QList<Parca> satirParcalari(const QString &satir) {
  // \w without Unicode properties: ASCII letters, digits and the underscore.
  static const QRegularExpression kalin(
      QStringLiteral("\\*\\*(.+?)\\*\\*|(?<![*\\w])\\*([^*\\n]+?)\\*(?![*\\w])"));
  QList<Parca> parcalar;
  qsizetype konum = 0;
  auto it = kalin.globalMatch(satir);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedStart() > konum)
      parcalar.append({satir.mid(konum, m.capturedStart() - konum)});
    if (m.capturedStart(1) >= 0)
      parcalar.append({m.captured(1), true, false});
    else
      parcalar.append({m.captured(2), false, true});
    konum = m.capturedEnd();
  }
  // An empty line still yields one empty run, so the list is never empty; a line that ends in a
  // match gets no empty run after it.
  if (konum < satir.size() || parcalar.isEmpty())
    parcalar.append({satir.mid(konum)});
  return parcalar;
}

std::unique_ptr<QTextDocument> belgeYap(const QString &metin, qreal taban, const QColor &renk) {
  auto belge = std::make_unique<QTextDocument>();
  belge->setDocumentMargin(0);
  QFont yazi;
  yazi.setPixelSize(qRound(taban));
  belge->setDefaultFont(yazi);
  QTextCursor imlec(belge.get());
  bool ilk = true;
  auto blokAc = [&](const QTextBlockFormat &bicim) {
    // A new document already holds one empty block. The first line formats that block; inserting
    // one instead would leave a blank line at the top.
    if (ilk) {
      imlec.setBlockFormat(bicim);
      ilk = false;
    } else {
      imlec.insertBlock(bicim);
    }
  };
  auto parcalariYaz = [&](const QString &satir, qreal boyut, int kalinlik) {
    for (const Parca &p : satirParcalari(satir)) {
      QTextCharFormat c;
      c.setProperty(QTextFormat::FontPixelSize, qRound(boyut));
      c.setForeground(renk);
      c.setFontWeight(p.kalin ? QFont::Bold : kalinlik);
      c.setFontItalic(p.italik);
      imlec.insertText(p.metin, c); // plain text: no markup is read
    }
  };
  for (const QString &ham : metin.split(u'\n')) {
    const Satir s = satirCoz(ham);
    QTextBlockFormat b;
    b.setAlignment(Qt::AlignLeft);
    switch (s.tur) {
    case SatirTuru::bosluk:
      // A blank line becomes a block fixed at 8 pixels, a small gap rather than a full text line.
      b.setLineHeight(8, QTextBlockFormat::FixedHeight);
      blokAc(b);
      break;
    case SatirTuru::cizgi:
      b.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
      blokAc(b);
      break;
    case SatirTuru::baslik: {
      // Sizes are rounded when written: at base 13.5 the body becomes 14 pixels, level 1 17.5 and
      // so 18, level 2 15, deeper levels 14.
      const qreal ek = s.seviye == 1 ? 4 : s.seviye == 2 ? 1.5 : 0.5;
      b.setTopMargin(s.seviye == 1 ? 0 : 6);
      b.setBottomMargin(2);
      blokAc(b);
      parcalariYaz(s.metin, taban + ek, QFont::Bold);
      break;
    }
    case SatirTuru::madde:
      b.setLeftMargin(s.girinti);
      // The bullet stands out to the left; the wrapped text lines up under the text.
      b.setTextIndent(0);
      blokAc(b);
      parcalariYaz(QStringLiteral("•  ") + s.metin, taban, QFont::Normal);
      break;
    case SatirTuru::paragraf:
      blokAc(b);
      parcalariYaz(s.metin, taban, QFont::Normal);
      break;
    }
  }
  return belge;
}

} // namespace sozlesme

QString sozlesmeMetniYukle() {
  static QHash<QString, std::optional<QString>> onbellek;
  return sozlesme::metinSec(AppL10n::mevcutDil().kod, [](const QString &kod) -> std::optional<QString> {
    auto it = onbellek.constFind(kod);
    if (it != onbellek.constEnd())
      return *it;
    std::optional<QString> metin;
    QFile f(QStringLiteral(":/assets/legal/sozlesme_%1.md").arg(kod));
    if (f.open(QIODevice::ReadOnly))
      metin = QString::fromUtf8(f.readAll());
    // A file that cannot be opened is stored too, as an empty optional, so it is not tried again.
    onbellek.insert(kod, metin);
    return metin;
  });
}

SozlesmeMetni::SozlesmeMetni(QString metin, qreal taban, QWidget *ust)
    : QWidget(ust), metin_(std::move(metin)), taban_(taban) {
  setObjectName(QStringLiteral("sozlesme_metni"));
  QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  setSizePolicy(p);
  kur();
}

// Defined here, where QTextDocument is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
SozlesmeMetni::~SozlesmeMetni() = default;

// The text colour is baked into the character formats, so a palette change needs a new document,
// not just a repaint.
void SozlesmeMetni::kur() {
  belge_ = sozlesme::belgeYap(metin_, taban_, palette().color(QPalette::WindowText));
  updateGeometry();
  update();
}

int SozlesmeMetni::heightForWidth(int genislik) const {
  belge_->setTextWidth(genislik);
  // Rounded up, so that a fraction of a pixel does not cut the last line.
  return qCeil(belge_->size().height());
}

QSize SozlesmeMetni::sizeHint() const { return {400, heightForWidth(400)}; }
QSize SozlesmeMetni::minimumSizeHint() const { return {100, heightForWidth(std::max(100, width()))}; }

void SozlesmeMetni::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // A size query may have left the document at another width, such as the 400 of sizeHint.
  belge_->setTextWidth(width());
  belge_->drawContents(&p, rect());
}

void SozlesmeMetni::changeEvent(QEvent *olay) {
  QWidget::changeEvent(olay);
  if (olay->type() == QEvent::PaletteChange)
    kur();
}

SozlesmeOkumaIzleyici::SozlesmeOkumaIzleyici(QScrollArea *alan, bool okunabilir)
    : QObject(alan), alan_(alan), gorunum_(alan->viewport()), okunabilir_(okunabilir) {
  QScrollBar *cubuk = alan->verticalScrollBar();
  connect(cubuk, &QScrollBar::valueChanged, this, &SozlesmeOkumaIzleyici::denetle);
  connect(cubuk, &QScrollBar::rangeChanged, this, &SozlesmeOkumaIzleyici::denetle);
  alan->viewport()->installEventFilter(this);
}

bool SozlesmeOkumaIzleyici::eventFilter(QObject *nesne, QEvent *olay) {
  // Once laid out: a text that fits raises no scroll event.
  if (nesne == gorunum_ && (olay->type() == QEvent::Show || olay->type() == QEvent::Resize))
    QTimer::singleShot(0, this, &SozlesmeOkumaIzleyici::denetle);
  return false;
}

void SozlesmeOkumaIzleyici::denetle() {
  if (okundu_ || !okunabilir_ || !alan_ || !alan_->viewport()->isVisible())
    return;
  QWidget *icerik = alan_->widget();
  // Content without a height has nothing to scroll, and a maximum of 0 would pass as read before
  // the text is laid out.
  if (!icerik || icerik->height() <= 0)
    return;
  const QScrollBar *cubuk = alan_->verticalScrollBar();
  // With a maximum of 1000, a value of 960 passes and 959 does not. A text that fits has value and
  // maximum 0, which passes as 0 >= -40.
  if (!sozlesme::sonaGelindi(cubuk->value(), cubuk->maximum()))
    return;
  // Set before the signal, so a slot that causes another check finds the work done and the signal
  // is not sent twice.
  okundu_ = true;
  emit okunduSinyali();
}

} // namespace kavilo
