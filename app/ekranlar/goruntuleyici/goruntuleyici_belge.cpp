// The viewer's documents: the choice of page for an item of kind "dokuman" (or of a
// kind this viewer does not know), the text page, the external page, and the PDF page
// with its view settings, its selection menu, the highlight colour dialog and the
// 800 ms store of the last page.

#include "ekranlar/goruntuleyici/goruntuleyici_belge.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/gonderim_girisi.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/baglantilar/baglanti_eylemleri.h"
#include "servisler/iletisim/paylasim_alici_servisi.h"
#include "turev/belge_metin_onizleme.h"
#include "turev/metin_dosyasi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/zorunlu_dialog.h"
#include "widgets/goruntuleyici/metin_alani.h"
#include "widgets/goruntuleyici/sayfa_gezici.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/pdf/pdf_isaretli_goruntuleyici.h"
#include "widgets/pdf/pdf_sayfa_gorunumu.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

#include <cmath>

namespace kavilo {

namespace {

// Compared as they stand, so the extension tested must be in lower case and carry its dot.
const char *const kMetinUzantilari[] = {".txt", ".md", ".log", ".json", ".xml", ".csv", ".ini", ".yaml", ".yml"};

// The "#AARRGGBB" form keeps the alpha, which the half-transparent whites of the labels rely on in
// their style sheets.
QString _renkli(const QColor &c) { return c.name(QColor::HexArgb); }

// Plain text is forced because file names and error messages are shown through here, and a "<b>"
// in one would otherwise be read as markup.
QLabel *_etiket(const QString &metin, QColor renk, int piksel, QWidget *ust, bool kalin = false) {
  auto *l = new QLabel(metin, ust);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(piksel);
  if (kalin)
    f.setWeight(QFont::Medium);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(_renkli(renk)));
  return l;
}

QColor _beyaz(qreal a) {
  QColor c(Qt::white);
  c.setAlphaF(a);
  return c;
}

QWidget *_simge(Simge s, int boyut, QColor renk, QWidget *ust) {
  auto *l = new QLabel(ust);
  l->setPixmap(simgeIkonu(s, boyut, renk).pixmap(boyut, boyut));
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("background:transparent;"));
  return l;
}

// A read-only, plain-text view: Qt's own read-only menu (copy, select all), no focus (the
// viewer keeps its keys), drags select and never page.
QPlainTextEdit *_metinAlani(QWidget *ust) {
  auto *m = new MetinAlani(ust);
  m->setReadOnly(true);
  m->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m->setFocusPolicy(Qt::NoFocus);
  m->setFrameShape(QFrame::NoFrame);
  m->setUndoRedoEnabled(false);
  m->setProperty(SayfaGezici::kKendiSurukler, true);
  return m;
}

// A click (press and release in place) reported after the double-click interval, unless a
// second one came or the press cleared a selection; the caller's timer slot keeps it.
bool _tikIsle(QEvent *olay, std::optional<QPointF> &bas, bool secimVardi, std::unique_ptr<Zamanlayici> &tik,
              QObject *sahip, std::function<void()> bildir) {
  // The state lives with the caller: `bas` is the place of the pending left press, `tik` the timer
  // of a click not yet reported. A double click arrives as press, release, double click, release;
  // the first release starts the timer and the double click drops it.
  switch (olay->type()) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(olay);
    if (m->button() == Qt::LeftButton)
      bas = m->position();
    break;
  }
  case QEvent::MouseButtonRelease: {
    auto *m = static_cast<QMouseEvent *>(olay);
    // Taken out on every release, whatever the button, so that an old press cannot pair with a
    // later release.
    const std::optional<QPointF> b = std::exchange(bas, std::nullopt);
    // Movement of the drag distance or more counts as a selection drag. A press made while text
    // was selected is meant to clear the selection, so it is not reported either.
    if (m->button() != Qt::LeftButton || !b ||
        (m->position() - *b).manhattanLength() >= QApplication::startDragDistance() || secimVardi)
      break;
    // Assigning the slot destroys the timer of an earlier click, so at most one report is pending.
    tik = saat().zamanlayiciYap();
    // The owner is watched as well as the timer, so the report is dropped once the page is gone.
    QPointer<QObject> ben(sahip);
    tik->baslat(QApplication::styleHints()->mouseDoubleClickInterval(), false, [ben, bildir] {
      if (ben)
        bildir();
    });
    break;
  }
  // Clearing `bas` too makes the release that follows the double click find no press, so it starts
  // no new timer.
  case QEvent::MouseButtonDblClick:
    tik.reset();
    bas.reset();
    break;
  default:
    break;
  }
  // The event is not consumed, so the text view still gets it for its own selecting and scrolling.
  return false;
}

} // namespace

// Gives the text with a line break put into each overlong line, and notes in `eklenenler` where
// each break stands in the result. With a limit of 4, "abcdefghij" becomes "abcd\nefgh\nij" and
// the list gets 4 and 9. The list is in rising order, which the binary searches of the copy rely
// on.
QString gosterimSatirlari(const QString &metin, std::vector<qsizetype> *eklenenler) {
  // A line is laid out whole whenever any of it shows; one of megabytes would hold the
  // screen for seconds, so long lines are shown in pieces (and copied whole).
  QString r;
  // Counted in the source text, not in the result, so breaks already inserted do not shorten the
  // next piece.
  qsizetype satirBasi = 0;
  for (qsizetype i = 0; i < metin.size(); ++i) {
    if (metin[i] == u'\n') {
      satirBasi = i + 1;
    } else if (i - satirBasi >= kGosterimSatirSiniri && !metin[i].isLowSurrogate()) {
      // The copy starts with the first break; until then an empty `r` means that nothing was
      // changed. A break due before a low surrogate waits one character, so a surrogate pair is
      // not torn apart and that piece is one unit longer.
      if (r.isEmpty()) {
        r.reserve(metin.size() + metin.size() / kGosterimSatirSiniri + 1);
        r.append(QStringView(metin).first(i));
      }
      // Recorded before the break is appended, so the number is the index of the break itself.
      if (eklenenler)
        eklenenler->push_back(r.size());
      r.append(u'\n');
      satirBasi = i;
    }
    if (!r.isEmpty())
      r.append(metin[i]);
  }
  // A text without long lines comes back as the same shared string, with no copy made.
  return r.isEmpty() ? metin : r;
}

// Turns each "\r\n" into "\n", moves the break positions to match, and notes where a carriage
// return was dropped. "ab\r\ncd" becomes "ab\ncd" with 2 in `cikarilanlar`, the index of the "\n"
// that followed it. Both lists must be given, and `eklenenler` must be in rising order and refer
// to `gosterim` as passed in.
void satirSonlariniTekle(QString &gosterim, std::vector<qsizetype> *eklenenler, std::vector<qsizetype> *cikarilanlar) {
  if (!gosterim.contains(QLatin1String("\r\n")))
    return;
  QString r;
  r.reserve(gosterim.size());
  std::vector<qsizetype> yeni;
  yeni.reserve(eklenenler->size());
  auto e = eklenenler->begin();
  for (qsizetype i = 0; i < gosterim.size(); ++i) {
    if (gosterim[i] == u'\r' && i + 1 < gosterim.size() && gosterim[i + 1] == u'\n') {
      // The size of the result so far is the index the following "\n" will get.
      cikarilanlar->push_back(r.size());
      continue;
    }
    // One walk over the list is enough because it is sorted. Its entries point at "\n" characters,
    // so skipping a "\r" cannot step over one of them.
    if (e != eklenenler->end() && *e == i) {
      yeni.push_back(r.size());
      ++e;
    }
    r.append(gosterim[i]);
  }
  gosterim = std::move(r);
  *eklenenler = std::move(yeni);
}

// Replaces one character by one character, so the length and the positions held in both lists stay
// valid. Tab, line feed and carriage return are left alone; a NUL is replaced like the rest.
bool gorunurKarakterler(QString &metin) {
  // No font has a glyph for a control character: each one sends the layout through every
  // fallback font of the system, and a line of them holds the screen for tens of ms.
  bool degisti = false;
  for (QChar &c : metin) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F) {
      c = QChar::ReplacementCharacter;
      degisti = true;
    }
  }
  return degisti;
}

// An empty extension matches nothing, so a file without one is not taken for text here.
bool metinUzantisiMi(const QString &uzanti) {
  for (const char *u : kMetinUzantilari)
    if (uzanti == QLatin1String(u))
      return true;
  return false;
}

// ---- The text page ----

TxtGoruntuleyici::TxtGoruntuleyici(QString yol, QString baslik, std::function<void(bool)> secimDegisti, QWidget *ust)
    : QWidget(ust), yol_(std::move(yol)), baslik_(std::move(baslik)), secimDegisti_(std::move(secimDegisti)) {
  setObjectName(QStringLiteral("txtGoruntuleyici"));
  setProperty(SayfaGezici::kKendiSurukler, true);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#txtGoruntuleyici{background:#1E1E1E;}"));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  baslikCubugu_ = new QWidget(this);
  baslikCubugu_->setObjectName(QStringLiteral("txtBaslik"));
  baslikCubugu_->setAttribute(Qt::WA_StyledBackground);
  baslikCubugu_->setStyleSheet(QStringLiteral("#txtBaslik{background:#2D2D2D;}"));
  auto *bl = new QHBoxLayout(baslikCubugu_);
  bl->setContentsMargins(16, 10, 16, 10);
  QLabel *ad = _etiket(baslik_, _beyaz(0.7), 14, baslikCubugu_, true);
  ad->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ad->setWordWrap(false);
  // With its width hint ignored, a long file name is cut off at the bar's edge instead of widening
  // the page.
  ad->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bl->addWidget(ad, 1);
  not_ = _etiket(QStringLiteral("ilk 8 MiB gösteriliyor"), _beyaz(0.5), 12, baslikCubugu_);
  not_->setObjectName(QStringLiteral("txtKesildi"));
  not_->hide();
  bl->addWidget(not_);
  l->addWidget(baslikCubugu_);

  metin_ = _metinAlani(this);
  QFont f(QStringLiteral("monospace"));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(14);
  metin_->setFont(f);
  metin_->document()->setDocumentMargin(16);
  metin_->setStyleSheet(
      QStringLiteral("QPlainTextEdit{background:#1E1E1E;color:#D4D4D4;selection-background-color:#264F78;"
                     "selection-color:#FFFFFF;}"));
  // Stays hidden until `okundu` brings a document; the ring fills the space meanwhile, and after a
  // failed read the error column does.
  metin_->hide();
  // Mouse events of a scroll area go to its viewport, so a filter on the edit itself would miss
  // the clicks.
  metin_->viewport()->installEventFilter(this);
  // Qt's read-only menu, its copy taking the file's own text.
  metin_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(metin_, &QWidget::customContextMenuRequested, this, [this](QPoint nokta) {
    QMenu *m = metin_->createStandardContextMenu(nokta);
    // The menu is opened with `popup`, which returns at once, so it has to delete itself when
    // closed.
    m->setAttribute(Qt::WA_DeleteOnClose);
    // Qt names its standard copy action "edit-copy", which finds it whatever the language of its
    // text.
    for (QAction *a : m->actions())
      if (a->objectName() == QLatin1String("edit-copy")) {
        // Only its own trigger: a wildcard disconnect would also cut the destroyed()
        // connection Qt's accessibility cache keeps on the action.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, &TxtGoruntuleyici::kopyala);
      }
    m->popup(metin_->viewport()->mapToGlobal(nokta));
  });
  // Also reports that a selection has ended, which lets the viewer leave its selection state.
  connect(metin_, &QPlainTextEdit::selectionChanged, this, [this] {
    if (secimDegisti_)
      secimDegisti_(metin_->textCursor().hasSelection());
  });
  l->addWidget(metin_, 1);

  yukleniyor_ = new QWidget(this);
  auto *yl = new QVBoxLayout(yukleniyor_);
  yl->addStretch(1);
  yl->addWidget(new IlerlemeHalkasi(28, 2, _beyaz(0.7), yukleniyor_), 0, Qt::AlignCenter);
  yl->addStretch(1);
  l->addWidget(yukleniyor_, 1);

  // The document is read, made ready for display and filled on a worker; the UI thread
  // only lays out the lines that show.
  struct Hazir {
    MetinDosyasi::Okuma okuma;
    // Has no parent while it travels between threads, so this pointer owns it until `okundu` hands
    // it to the view.
    std::unique_ptr<QTextDocument> belge;
    QString asil; // the file's text when the view shows it otherwise
    // Positions in the displayed text, of the breaks added and of the carriage returns dropped.
    std::vector<qsizetype> eklenenler, cikarilanlar;
    // The text as laid into the document and where each of its blocks begins: the view
    // draws jumps from them on a worker.
    QString gosterim;
    std::vector<qsizetype> bloklar;
  };
  // Everything comes in as a parameter because a coroutine keeps its parameters in its own frame.
  // Captures would live in the closure, which ends with this constructor while the read is still
  // running.
  auto is = [](QPointer<TxtGoruntuleyici> ben, QString yol, QFont yazi, QThread *ui) -> QCoro::Task<void> {
    // The worker gets copies of the path and the font and does not touch the widget, which belongs
    // to the UI thread.
    auto hazirla = isciyeVer([yol, yazi, ui] {
      Hazir h{MetinDosyasi::oku(yol), {}, {}, {}, {}, {}, {}};
      // Leaves `belge` empty, which is how `okundu` knows that the read failed.
      if (!h.okuma.metin)
        return h;
      // Breaks go in first, since the next step needs their positions and shifts them. Replacing
      // control characters comes last and moves nothing.
      QString gosterim = gosterimSatirlari(*h.okuma.metin, &h.eklenenler);
      satirSonlariniTekle(gosterim, &h.eklenenler, &h.cikarilanlar);
      // The replacing call stands first in the condition so that it runs in every case. The file's
      // text is kept only when the display differs from it; otherwise `asil_` stays null and the
      // view's document serves for reading and copying.
      if (gorunurKarakterler(gosterim) || !h.eklenenler.empty() || !h.cikarilanlar.empty())
        h.asil = std::move(*h.okuma.metin);
      h.belge = std::make_unique<QTextDocument>();
      // QPlainTextEdit accepts a document only with this kind of layout.
      h.belge->setDocumentLayout(new QPlainTextDocumentLayout(h.belge.get()));
      // The font and the margin are set again here because this document replaces the one the
      // constructor configured.
      h.belge->setDefaultFont(yazi);
      h.belge->setDocumentMargin(16);
      // Switched off before the fill, so that no undo history is built for the text.
      h.belge->setUndoRedoEnabled(false);
      h.belge->setPlainText(gosterim);
      // A document counts one closing paragraph mark beyond its text: "ab\ncd" has 5 characters
      // and gives 6. Only when the counts agree are the block starts valid indexes into
      // `gosterim`; otherwise it stays empty and the background drawing is not set up.
      if (h.belge->characterCount() == gosterim.size() + 1) {
        h.bloklar.reserve(size_t(h.belge->blockCount()));
        for (QTextBlock b = h.belge->begin(); b.isValid(); b = b.next())
          h.bloklar.push_back(b.position());
        h.gosterim = std::move(gosterim);
      }
      // An object can be pushed to another thread only from the one it lives in, so this is done
      // here on the worker, as the last use of the document there.
      h.belge->moveToThread(ui);
      return h;
    });
    Hazir h = co_await std::move(hazirla);
    // The page may have been closed during the read.
    if (!ben)
      co_return;
    // The text and its position lists go in before `okundu`, whose `hazir` signal may lead a
    // listener straight to `metin()` or `kopyala()`.
    ben->asil_ = std::move(h.asil);
    ben->eklenenler_ = std::move(h.eklenenler);
    ben->cikarilanlar_ = std::move(h.cikarilanlar);
    ben->okundu(std::move(h.belge), h.okuma.kesildi, std::move(h.okuma.hata));
    // Comes after `okundu`, because the positions describe the document that it puts into the
    // view.
    if (!h.gosterim.isEmpty())
      static_cast<MetinAlani *>(ben->metin_)->arkaPlanCizimi(std::move(h.gosterim), std::move(h.bloklar));
  };
  arkaPlandaBaslat(is(QPointer<TxtGoruntuleyici>(this), yol_, metin_->font(), thread()),
                   QStringLiteral("TxtGoruntuleyici"));
}

TxtGoruntuleyici::~TxtGoruntuleyici() = default;

// Ends the loading state in one of two ways: without a document it builds the error column, with
// one it hands the document to the view. Either way the ring is hidden and `hazir` is emitted
// once, last, when the page is in its final state.
void TxtGoruntuleyici::okundu(std::unique_ptr<QTextDocument> belge, bool kesildi, QString hata) {
  yukleniyor_->hide();
  yuklendi_ = true;
  kesildi_ = kesildi;
  if (!belge) {
    // Keeps the message from ending after its colon when the reader gave no reason.
    hata_ = hata.isEmpty() ? QStringLiteral("bilinmeyen hata") : hata;
    hataSutunu_ = new QWidget(this);
    auto *hl = new QVBoxLayout(hataSutunu_);
    hl->setContentsMargins(24, 0, 24, 0);
    hl->addStretch(1);
    hl->addWidget(_simge(Simge::hata, 64, _beyaz(0.54), hataSutunu_));
    hl->addSpacing(12);
    hl->addWidget(_etiket(baslik_, Qt::white, 15, hataSutunu_));
    hl->addSpacing(6);
    QLabel *e = _etiket(QStringLiteral("Dosya okunamadı: ") + hata_, _beyaz(0.38), 13, hataSutunu_);
    e->setObjectName(QStringLiteral("txtHata"));
    hl->addWidget(e);
    hl->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addWidget(hataSutunu_, 1);
    emit hazir();
    return;
  }
  not_->setVisible(kesildi);
  // The view becomes the owner through the parent link before the pointer lets go, so the document
  // has an owner throughout.
  belge->setParent(metin_);
  metin_->setDocument(belge.release());
  metin_->show();
  emit hazir();
}

// Tests for null, not for empty: null means that the view shows the file's text unchanged.
QString TxtGoruntuleyici::metin() const { return asil_.isNull() ? metin_->toPlainText() : asil_; }

void TxtGoruntuleyici::kopyala() const {
  // With no separate file text, positions in the view and in the file are the same, and Qt's own
  // copy is right.
  if (asil_.isNull()) {
    metin_->copy();
    return;
  }
  // The file's own text, without the breaks of the display and with the carriage
  // returns it dropped (the characters it shows otherwise keep their places). A range
  // that ends at a line end takes its carriage return; one that starts there does not.
  const QTextCursor c = metin_->textCursor();
  // Turns a position in the display into one in the file: take off the breaks inserted before it,
  // add the carriage returns dropped before it. For the file "ab\r\ncd", shown as "ab\ncd" with a
  // drop at 2, the end position 3 gives 3 - 0 + 1 = 4.
  auto asilKonum = [this](qsizetype p, bool son) {
    // The two ends differ just when they sit on a dropped carriage return. In "ab\r\ncd", an end
    // at 2 stays 2 and copies "ab", while a start at 2 becomes 3 and begins with the "\n".
    const auto cikan = son ? std::lower_bound(cikarilanlar_.begin(), cikarilanlar_.end(), p)
                           : std::upper_bound(cikarilanlar_.begin(), cikarilanlar_.end(), p);
    return p - (std::lower_bound(eklenenler_.begin(), eklenenler_.end(), p) - eklenenler_.begin()) +
           (cikan - cikarilanlar_.begin());
  };
  const qsizetype bas = asilKonum(c.selectionStart(), false), son = asilKonum(c.selectionEnd(), true);
  // A selection holding only an inserted break maps to an empty range, and an empty one at a
  // dropped carriage return even gives an end below its start (2 and 3 in the example). The
  // clipboard is then left as it was.
  if (son > bas)
    QGuiApplication::clipboard()->setText(asil_.mid(bas, son - bas));
}

bool TxtGoruntuleyici::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == metin_->viewport()) {
    // The filter runs before the view handles the press. Afterwards the press would already have
    // cleared the selection, and the click would wrongly count as a plain one.
    if (olay->type() == QEvent::MouseButtonPress)
      secimVardi_ = metin_->textCursor().hasSelection();
    _tikIsle(olay, bas_, secimVardi_, tik_, this, [this] { emit dokunuldu(); });
  }
  return QWidget::eventFilter(nesne, olay);
}

// ---- The external page ----

HariciDokumanAc::HariciDokumanAc(Girdi g, QWidget *ust) : QWidget(ust), g_(std::move(g)) {
  setObjectName(QStringLiteral("hariciDokuman"));
  setProperty(SayfaGezici::kKendiSurukler, true);
  dugme_ = new QPushButton(this);
  dugme_->setObjectName(QStringLiteral("hariciAcDugmesi"));
  dugme_->setFocusPolicy(Qt::NoFocus);
  dugme_->setCursor(Qt::PointingHandCursor);
  dugme_->setStyleSheet(QStringLiteral("QPushButton{background:palette(highlight);color:palette(highlighted-text);"
                                       "border:none;border-radius:20px;padding:10px 18px;min-height:20px;font-weight:600;}"
                                       "QPushButton:disabled{background:#5C5C5C;color:#E0E0E0;}"));
  connect(dugme_, &QPushButton::clicked, this, &HariciDokumanAc::hariciAc);
  if (BelgeMetinOnizleme::destekleniyor(g_.uzanti)) {
    // Set before `kur()` runs at the end of the constructor, so that the first card shows the ring
    // and not the file icon.
    cikariliyor_ = true;
    auto is = [](QPointer<HariciDokumanAc> ben, QString yol) -> QCoro::Task<void> {
      auto cikar = BelgeMetinOnizleme::metinCikar(yol);
      std::optional<QString> m = co_await std::move(cikar);
      if (!ben)
        co_return;
      // The reader unpacks at most 8 MiB of XML; the text shown is held to that too.
      if (m && m->size() > MetinDosyasi::kSinir)
        m->truncate(qsizetype(MetinDosyasi::kSinir));
      // A worker that answered before the await suspended resumes us inside the
      // constructor: the page shows its ring for one turn of the loop at least.
      QMetaObject::invokeMethod(
          ben,
          [ben, m = std::move(m)]() mutable {
            // Checked again because the page can close between the queuing and this turn of the
            // loop.
            if (!ben)
              return;
            ben->cikariliyor_ = false;
            // When the extraction gave nothing this stays empty, and `kur()` builds the card
            // again, now with the icon instead of the ring.
            ben->cikarilan_ = std::move(m);
            ben->kur();
          },
          Qt::QueuedConnection);
    };
    arkaPlandaBaslat(is(QPointer<HariciDokumanAc>(this), g_.yol), QStringLiteral("HariciDokumanAc"));
  }
  kur();
}

QString HariciDokumanAc::durumSatiri() const {
  if (aciliyor_)
    return QStringLiteral("Dış uygulamada açılıyor…");
  if (yonlendirildi_)
    return QStringLiteral("Dış uygulamaya yönlendirildi");
  return {};
}

// Brings the page in line with its state and is called after each change of it. Without extracted
// text the card is thrown away and built anew on each call. Once the text is there its page is
// built a single time, and later calls only refresh the button and the geometry.
void HariciDokumanAc::kur() {
  dugme_->setEnabled(!aciliyor_);
  dugme_->setText(aciliyor_ ? QStringLiteral("Açılıyor...") : QStringLiteral("Başka uygulamada aç"));
  dugme_->setIcon(aciliyor_ ? QIcon() : simgeIkonu(Simge::disariAc, 20, Qt::white));
  dugme_->adjustSize();
  if (cikarilan_ && !metin_) {
    delete kart_;
    // Besides avoiding a second delete, the null keeps the end of this method away from `durum_`,
    // which still points at a label deleted with the card.
    kart_ = nullptr;
    sayfa_ = new QWidget(this);
    sayfa_->setObjectName(QStringLiteral("hariciMetinSayfasi"));
    sayfa_->setAttribute(Qt::WA_StyledBackground);
    sayfa_->setStyleSheet(QStringLiteral("#hariciMetinSayfasi{background:#FAFAFA;border-radius:6px;}"));
    auto *l = new QVBoxLayout(sayfa_);
    l->setContentsMargins(0, 0, 0, 0);
    metin_ = _metinAlani(sayfa_);
    QFont f = metin_->font();
    f.setPixelSize(15);
    metin_->setFont(f);
    metin_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:#212121;}"));
    // 16 px around the text; the last lines scroll up past the floating button.
    metin_->document()->setDocumentMargin(16);
    metin_->setCenterOnScroll(true);
    metin_->setPlainText(*cikarilan_);
    metin_->viewport()->installEventFilter(this);
    l->addWidget(metin_);
    // A child made after its parent became visible stays hidden until it is shown explicitly.
    sayfa_->show();
  } else if (!cikarilan_) {
    delete kart_;
    kart_ = new QWidget(this);
    kart_->setObjectName(QStringLiteral("hariciKart"));
    kart_->installEventFilter(this);
    auto *l = new QVBoxLayout(kart_);
    l->setContentsMargins(24, 0, 24, 0);
    l->addStretch(1);
    if (cikariliyor_)
      l->addWidget(new IlerlemeHalkasi(28, 2, Qt::white, kart_), 0, Qt::AlignCenter);
    else
      l->addWidget(_simge(Simge::belge, 96, _beyaz(0.54), kart_));
    l->addSpacing(12);
    l->addWidget(_etiket(g_.baslik, Qt::white, 16, kart_));
    l->addSpacing(4);
    // Drops the dot and raises the case: ".docx" reads "DOCX dosyası".
    QLabel *tur = _etiket(g_.uzanti.mid(1).toUpper() + QStringLiteral(" dosyası"), _beyaz(0.38), 13, kart_);
    tur->setObjectName(QStringLiteral("hariciTur"));
    l->addWidget(tur);
    if (!g_.neden.isEmpty()) {
      l->addSpacing(4);
      QLabel *n = _etiket(g_.neden, _beyaz(0.6), 13, kart_);
      n->setObjectName(QStringLiteral("hariciNeden"));
      l->addWidget(n);
    }
    l->addSpacing(4);
    durum_ = _etiket(durumSatiri(), _beyaz(0.38), 12, kart_);
    durum_->setObjectName(QStringLiteral("hariciDurum"));
    l->addWidget(durum_);
    l->addStretch(1);
    kart_->show();
  }
  if (kart_ && durum_)
    durum_->setText(durumSatiri());
  yerlestir();
}

// Places the children by hand, since the button floats over the card or the text and no layout
// manages them. Must run after each change of size, of bottom space or of the button's text.
void HariciDokumanAc::yerlestir() {
  const int alt = g_.altBosluk;
  if (kart_)
    kart_->setGeometry(rect());
  if (sayfa_) {
    // The text may reach 40 px into the bottom space, within limits: a space of 124 leaves 84 px
    // below the page, while 48 and 16 both leave 8. At a height of 800 and a space of 124 the page
    // is 800 - 72 - 84 = 644 px high.
    const int ust = 72, altPay = std::clamp(alt - 40, 8, 240);
    sayfa_->setGeometry(10, ust, std::max(0, width() - 20), std::max(0, height() - ust - altPay));
  }
  dugme_->move(width() - 12 - dugme_->width(), height() - alt - dugme_->height());
  // A card or text page built later would otherwise lie above the button and take its clicks.
  dugme_->raise();
}

void HariciDokumanAc::altBoslukAyarla(int b) {
  g_.altBosluk = b;
  yerlestir();
}

void HariciDokumanAc::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  yerlestir();
}

bool HariciDokumanAc::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == kart_ || (metin_ && nesne == metin_->viewport()))
    _tikIsle(olay, bas_, metin_ && metin_->textCursor().hasSelection(), tik_, this, [this] { emit dokunuldu(); });
  return QWidget::eventFilter(nesne, olay);
}

void HariciDokumanAc::kopyala() const {
  // On the card there is no text, and the call does nothing.
  if (metin_)
    metin_->copy();
}

void HariciDokumanAc::hariciAc() {
  // A second click while the first opening is under way is ignored.
  if (aciliyor_)
    return;
  arkaPlandaBaslat(acIs(), QStringLiteral("HariciDokumanAc"));
}

// Runs one opening from start to end. `aciliyor_` is set before the first await and cleared on
// each path on which the page still exists, since the button stays disabled as long as it is true.
// After each await `ben` is tested before a member is touched.
QCoro::Task<void> HariciDokumanAc::acIs() {
  QPointer<HariciDokumanAc> ben(this);
  aciliyor_ = true;
  kur();
  if (g_.uzanti == QLatin1String(".kavilolink")) {
    // A link file that holds a web link goes to the share router's address sheet; one
    // that holds none (or without the router) opens as a file.
    QCoro::Task<std::optional<BaglantiEylemleri::Okunan>> okuma = BaglantiEylemleri::baglantiDosyasiOku(g_.yol);
    const std::optional<BaglantiEylemleri::Okunan> baglanti = co_await std::move(okuma);
    if (!ben)
      co_return;
    // `yonlendiriciVar()` is asked first because `adresleriYonlendir` without a bound router would
    // merely log, and the link would open nowhere.
    if (baglanti && yonlendiriciVar() && db && paylasim_bicim::webAdresiMi(baglanti->adres)) {
      // The state is settled before the await, so the button can be used again while the router is
      // still busy. This path ends without emitting `acildi`.
      aciliyor_ = false;
      yonlendirildi_ = true;
      kur();
      auto y = adresleriYonlendir(window(), *db, {baglanti->adres});
      co_await y;
      co_return;
    }
    if (baglanti)
      birKezYaz(QStringLiteral("HariciDokumanAc: paylaşım yönlendiricisi yok, bağlantı dosyası dosya olarak açılıyor"));
  }
  const QString yol = g_.yol;
  // A copy goes to the opener, so the page's own callable is still there for another try.
  DosyaAcici::Onay onay = g_.onay;
  QCoro::Task<AcmaSonucu> is = DosyaAcici::ac(yol, std::move(onay));
  AcmaSonucu s;
  // An exception is turned into an ordinary failed result. If it escaped, the lines that enable
  // the button again and report the outcome would be skipped.
  try {
    s = co_await std::move(is);
  } catch (...) {
    s = {hataMetni(std::current_exception()), false};
  }
  if (!ben)
    co_return;
  aciliyor_ = false;
  // Handed over only when the desktop took the file.
  if (s.tamam)
    yonlendirildi_ = true;
  else if (QWidget *w = window())
    KisaBildirim::goster(w, QStringLiteral("Açılamadı: ") + s.mesaj);
  // The page is brought up to date before `acildi`, so a listener sees the final state.
  kur();
  emit acildi(s.tamam);
}

// ---- The viewer's side ----

int MedyaGoruntuleyiciEkrani::belgeAltBoslugu() const {
  // The strip counts only together with the controls: both give 124, the controls alone 48, and
  // hidden controls 16 even when the strip is switched on.
  if (kontrollerGorunur_ && seritGorunur_)
    return 124;
  return kontrollerGorunur_ ? 48 : 16;
}

QWidget *MedyaGoruntuleyiciEkrani::belgeSayfasi(int indeks, QWidget *ust) {
  // The page is chosen by the extension of the local file, not by the item's kind. A missing file
  // gets its own page, PDF and text files theirs, and everything else the external page.
  const Oge &o = oge(indeks);
  const std::optional<QString> yol = yerelYol(o);
  if (!yol || !QFileInfo::exists(*yol))
    return dosyaYoksaGoster(indeks, ust);
  // Takes the part after the last dot in lower case, so "Rapor.PDF" gives ".pdf" once the dot is
  // put back, as the comparisons need. A name without a suffix gives an empty string and ends at
  // the external page.
  const QString sonek = QFileInfo(*yol).suffix().toLower();
  const QString uzanti = sonek.isEmpty() ? QString() : u'.' + sonek;
  if (uzanti == QLatin1String(".pdf"))
    return pdfSayfasi(indeks, *yol, ust);
  if (metinUzantisiMi(uzanti)) {
    auto *t = new TxtGoruntuleyici(
        *yol, o.dosyaAdi, [this](bool s) { metinSecimDegisti(s); }, ust);
    connect(t, &TxtGoruntuleyici::dokunuldu, this, [this] { tamEkranAyarla(!tamEkran_); });
    return t;
  }
  return hariciSayfa(*yol, o.dosyaAdi, uzanti, {}, ust);
}

QWidget *MedyaGoruntuleyiciEkrani::hariciSayfa(const QString &yol, const QString &baslik, const QString &uzanti,
                                               const QString &neden, QWidget *ust) {
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  // The callable can be called after the viewer has closed; it then answers false, which means no
  // consent. `ben` is read only before the await, as the closure that holds it need not last as
  // long as the coroutine.
  HariciDokumanAc::Girdi g{yol, baslik, uzanti, belgeAltBoslugu(), neden, [ben](QString dosya) -> QCoro::Task<bool> {
                             if (!ben)
                               co_return false;
                             QCoro::Task<bool> soru = calistirmaOnayi(QPointer<QWidget>(ben.data()), dosya);
                             co_return co_await std::move(soru);
                           }};
  auto *h = new HariciDokumanAc(std::move(g), ust);
  connect(h, &HariciDokumanAc::dokunuldu, this, [this] { tamEkranAyarla(!tamEkran_); });
  return h;
}

// Asks before a file is opened and gives true only for the confirm button's result. `ust` may be
// gone by the time of the call, in which case the dialog has no parent.
QCoro::Task<bool> MedyaGoruntuleyiciEkrani::calistirmaOnayi(QPointer<QWidget> ust, QString yol) {
  auto *d = new ZorunluDialog(ust ? ust->window() : nullptr);
  d->setObjectName(QStringLiteral("calistirmaOnayi"));
  auto *l = new QVBoxLayout(d);
  auto *m = new QLabel(
      AppL10n::t(QStringLiteral("belge_calistirilabilir_soru"), {{QStringLiteral("ad"), QFileInfo(yol).fileName()}}),
      d);
  // The question contains the file's name, which must not be read as markup.
  m->setTextFormat(Qt::PlainText);
  m->setWordWrap(true);
  l->addWidget(m);
  auto *dl = new QHBoxLayout;
  dl->addStretch(1);
  auto *iptal = new QPushButton(AppL10n::t(QStringLiteral("iptal")), d);
  iptal->setObjectName(QStringLiteral("calistirmaIptal"));
  auto *ac = new QPushButton(AppL10n::t(QStringLiteral("belge_ac")), d);
  ac->setObjectName(QStringLiteral("calistirmaAc"));
  connect(iptal, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
  connect(ac, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
  dl->addWidget(iptal);
  dl->addWidget(ac);
  l->addLayout(dl);
  QCoro::Task<bool> soru = d->onaylandiMi();
  const bool evet = co_await std::move(soru);
  co_return evet;
}

QWidget *MedyaGoruntuleyiciEkrani::pdfSayfasi(int indeks, const QString &yol, QWidget *ust) {
  const Oge &o = oge(indeks);
  // A PDF that cannot be shown (a password, damage, no pages) gets the card, and no marks
  // file is ever opened or made for it.
  auto gorunum = std::make_unique<PdfSayfaGorunumu>();
  // On failure the view's own message becomes the card's reason line, and the view is deleted with
  // its pointer on return.
  if (!gorunum->yukle(yol))
    return hariciSayfa(yol, o.dosyaAdi, QStringLiteral(".pdf"), gorunum->yuklemeHatasi(), ust);
  gorunum->setObjectName(QStringLiteral("pdfGorunumu"));
  const QString uuid = o.uuid;
  PdfIsaretliGoruntuleyici::Secenekler s;
  s.yol = yol;
  s.uuid = uuid;
  // The page reached in this viewer wins over the stored one, because `o` may still hold the older
  // value while the delayed write is pending. The lower bound turns a stored 0 into page 1.
  s.baslangicSayfasi = std::max<int>(1, int(pdfSonSayfalari_.value(uuid, o.sonSayfa)));
  s.dugmelerGorunur = !secenekler_.kameraModu;
  // Pages are also built for neighbours of the current one; `belgeSayfalariniGuncelle` moves this
  // mark when the current page changes.
  s.aktif = indeks == guncelIndex_;
  s.altBosluk = kontrollerGorunur_ && seritGorunur_ ? 90 : 12;
  // From here to the call of `goruntuleyiciKur` the view is held by a bare pointer; there it gets
  // a parent, which then owns it. The function must therefore run once for this view.
  PdfSayfaGorunumu *g = gorunum.release();
  s.goruntuleyiciKur = [this, g, uuid, indeks](QWidget *ust, int acilis, std::vector<PdfSayfaGorunumu::Boyaci> b,
                                               std::function<void(int)> sayfaDegisti) -> PdfSayfaGorunumu * {
    g->setParent(ust);
    g->show();
    // Done before the page signal is connected, so that jumping to the opening page does not
    // itself schedule a store.
    g->sayfayaGit(acilis);
    g->boyacilarAyarla(std::move(b));
    connect(g, &PdfSayfaGorunumu::sayfaDegisti, this, [this, uuid, sayfaDegisti](int n) {
      // The surrounding widget's own handler runs first, then the page is noted for storing.
      sayfaDegisti(n);
      pdfSonSayfaZamanla(uuid, n);
    });
    connect(g, &PdfSayfaGorunumu::secimDegisti, this, [this, indeks](bool var) {
      // Only the page in front may change the viewer's selection state; a neighbour that clears
      // its selection must not reset it. The zoom lock follows the same rule.
      if (indeks == guncelIndex_)
        metinSecimDegisti(var);
    });
    connect(g, &PdfSayfaGorunumu::dokunuldu, this, [this] {
      // With text selected a click belongs to the selection and leaves the full-screen state
      // alone.
      if (!metinSecili_)
        tamEkranAyarla(!tamEkran_);
    });
    connect(g, &PdfSayfaGorunumu::yakinlastirmaDegisti, this, [this, indeks](bool yakin) {
      if (indeks == guncelIndex_)
        yakinlastirmaKilidiAyarla(yakin);
    });
    connect(g, &PdfSayfaGorunumu::baglamMenusuIstendi, this, [this, g, uuid](QPoint nokta) {
      // Null means that there is nothing to offer, and no empty menu pops up.
      if (QMenu *m = pdfMenusu(g, uuid)) {
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(nokta);
      }
    });
    return g;
  };
  return new PdfIsaretliGoruntuleyici(std::move(s), ust);
}

void MedyaGoruntuleyiciEkrani::pdfSonSayfaZamanla(const QString &uuid, int sayfa) {
  // Noted at once, so a page built again before the delayed write already opens at the right
  // place.
  pdfSonSayfalari_.insert(uuid, sayfa);
  // The new timer replaces the pending one: turning through pages 3, 4 and 5 within 800 ms writes
  // just 5.
  sonSayfaZamanlayici_ = saat().zamanlayiciYap();
  // The write works from the database pointer and copies of its values, so once started it does
  // not need the viewer; the database must outlive it.
  Veritabani *db = &db_;
  sonSayfaZamanlayici_->baslat(PdfIsaretliGoruntuleyici::kSonSayfaMs, false, [db, uuid, sayfa] {
    auto yaz = [](Veritabani *db, QString uuid, int sayfa) -> QCoro::Task<void> {
      OgeSorgulari::OgeAlanlari a;
      a.sonSayfa = sayfa;
      co_await db->ogeler().ogeGuncelle(uuid, a);
    };
    arkaPlandaBaslat(yaz(db, uuid, sayfa), QStringLiteral("MedyaGoruntuleyici"));
  });
}

void MedyaGoruntuleyiciEkrani::belgeSayfalariniGuncelle() {
  if (!gezici_)
    return;
  // Goes through the pages that exist; one built later takes the same values when it is made, so
  // the numbers 90 and 12 must match those in `pdfSayfasi`.
  for (int i : gezici_->kurulanlar()) {
    QWidget *s = gezici_->sayfa(i);
    if (auto *p = qobject_cast<PdfIsaretliGoruntuleyici *>(s)) {
      p->aktifAyarla(i == guncelIndex_);
      p->altBoslukAyarla(kontrollerGorunur_ && seritGorunur_ ? 90 : 12);
    } else if (auto *h = qobject_cast<HariciDokumanAc *>(s)) {
      h->altBoslukAyarla(belgeAltBoslugu());
    }
  }
}

// The result tells whether a document page is in front, not whether anything was copied: with no
// selection it is still true. `gezici_` must exist.
bool MedyaGoruntuleyiciEkrani::belgeKopyala() {
  QWidget *s = gezici_->sayfa(guncelIndex_);
  if (auto *t = qobject_cast<TxtGoruntuleyici *>(s))
    t->kopyala();
  else if (auto *h = qobject_cast<HariciDokumanAc *>(s))
    h->kopyala();
  else if (auto *p = qobject_cast<PdfIsaretliGoruntuleyici *>(s); p && p->gorunum())
    p->gorunum()->kopyala();
  else
    return false;
  return true;
}

void MedyaGoruntuleyiciEkrani::metinSecimDegisti(bool secili) {
  // Selection signals come for each change of a drag; only the step between none and some needs a
  // new layout.
  if (secili == metinSecili_)
    return;
  metinSecili_ = secili;
  yerlesimGuncelle();
}

QMenu *MedyaGoruntuleyiciEkrani::pdfMenusu(PdfSayfaGorunumu *g, const QString &uuid) {
  auto *m = new QMenu(this);
  m->setObjectName(QStringLiteral("pdfSecimMenusu"));
  // The menu does not block, so the page or the viewer may be gone by the time an entry is chosen;
  // each action tests what it uses.
  QPointer<PdfSayfaGorunumu> gp(g);
  QPointer<MedyaGoruntuleyiciEkrani> ben(this);
  const bool secim = g->secimVar();
  // The document's own permission decides as well as the selection, so the entry is left out when
  // copying is not allowed.
  if (secim && g->kopyalamaIzinli())
    m->addAction(QStringLiteral("Kopyala"), this, [gp] {
      if (gp)
        gp->kopyala();
    });
  if (!g->tumuSecili())
    m->addAction(QStringLiteral("Tümünü seç"), this, [gp] {
      if (gp)
        gp->tumunuSec();
    });
  if (secim && g->kopyalamaIzinli())
    birKezYaz(QStringLiteral("MedyaGoruntuleyici: paylaşım sayfası henüz yok; PDF menüsünde \"Paylaş\" yok"));
  // Camera mode offers no highlighting, just as it shows no mark buttons.
  if (secim && !secenekler_.kameraModu)
    m->addAction(AppL10n::t(QStringLiteral("pdf_vurgula")), this, [ben, gp, uuid] {
      if (!ben || !gp)
        return;
      auto is = [](QPointer<MedyaGoruntuleyiciEkrani> ben, QPointer<PdfSayfaGorunumu> gp,
                   QString uuid) -> QCoro::Task<void> {
        // The ranges are read before the colour dialog opens, so the highlight covers what was
        // selected when the entry was chosen, whatever happens to the selection meanwhile.
        const std::vector<PdfSayfaGorunumu::MetinAraligi> araliklar = gp->secimAraliklari();
        QCoro::Task<std::optional<quint32>> soru = ben->vurguRengiSec();
        const std::optional<quint32> renk = co_await std::move(soru);
        // No colour means that the dialog was dismissed; the selection then stays as it was.
        if (!renk || !ben || !gp)
          co_return;
        PdfIsaretliGoruntuleyici::vurguEkle(uuid, araliklar, *renk);
        // Cleared only after the highlight is added, and the viewer's selection state is brought
        // in line right after.
        gp->secimiKaldir();
        ben->metinSecimDegisti(false);
      };
      arkaPlandaBaslat(is(ben, gp, uuid), QStringLiteral("MedyaGoruntuleyici"));
    });
  if (secim)
    m->addAction(QStringLiteral("Seçimi kaldır"), this, [ben, gp] {
      if (gp)
        gp->secimiKaldir();
      if (ben)
        ben->metinSecimDegisti(false);
    });
  // The caller shows a menu and lets it delete itself on close, so an empty one has to be deleted
  // here.
  if (m->actions().isEmpty()) {
    delete m;
    return nullptr;
  }
  return m;
}

QCoro::Task<std::optional<quint32>> MedyaGoruntuleyiciEkrani::vurguRengiSec() {
  auto *d = new QDialog(this);
  d->setObjectName(QStringLiteral("vurguRengiDiyalogu"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("pdf_vurgula")));
  auto *l = new QVBoxLayout(d);
  l->addWidget(_etiket(AppL10n::t(QStringLiteral("pdf_vurgula")), palette().color(QPalette::WindowText), 16, d, true));
  auto *satir = new QHBoxLayout;
  satir->setSpacing(14);
  // Shared between the button handlers and this coroutine, so the choice can still be read after
  // the dialog is gone.
  auto secilen = std::make_shared<std::optional<quint32>>();
  for (quint32 r : kVurguRenkleri) {
    auto *b = new QToolButton(d);
    // The alpha byte is masked off and the rest padded to six digits: 0x8000ff00 gives
    // "vurguRengi_00ff00".
    b->setObjectName(QStringLiteral("vurguRengi_%1").arg(r & 0xffffff, 6, 16, QLatin1Char('0')));
    b->setFixedSize(44, 44);
    b->setFocusPolicy(Qt::NoFocus);
    // `name()` leaves out the alpha, so the swatch is opaque although the colour returned keeps
    // its alpha.
    b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:22px;border:1px solid rgba(0,0,0,90);}")
                         .arg(QColor::fromRgba(r).name()));
    connect(b, &QToolButton::clicked, d, [d, secilen, r] {
      *secilen = r;
      d->accept();
    });
    satir->addWidget(b);
  }
  l->addLayout(satir);
  QPointer<QDialog> dp(d);
  // Opens without blocking; the coroutine waits for `finished`, which comes for a chosen colour as
  // well as for a dismissal.
  d->open();
  co_await qCoro(d, &QDialog::finished);
  // The dialog is a child of the viewer and may have been deleted with it during the wait.
  if (dp)
    dp->deleteLater();
  // Empty when the dialog was closed without a colour being picked.
  co_return *secilen;
}

} // namespace kavilo

