/*
 * Keeps the files, emoji and expressions picked for one conversation, shows them as removable
 * chips and sends them. Taps and the file picker change three lists, and every such change ends in
 * yenile, which redraws strip, buttons and panels from those lists, so the widgets hold no state
 * of their own that counts. The free functions carry the text and limit rules without touching a
 * widget. gonder copies the lists out and empties them before its first wait, then goes to the
 * group service when kumeId_ is set and to the device service otherwise. Both coroutines watch the
 * composer through a QPointer, because it can be destroyed while they are suspended.
 */
#include "ekranlar/iletisim/iletisim_besteci.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "widgets/bicimleyiciler.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

QString _bt(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

// The visible text is a single glyph, so the hint doubles as the accessible name. Buttons start as
// plain push buttons; the constructor makes the two panel buttons checkable afterwards.
QToolButton *_aracDugmesi(const QString &metin, const QString &ipucu, const QString &ad, QWidget *ust) {
  auto *d = new QToolButton(ust);
  d->setText(metin);
  d->setToolTip(ipucu);
  d->setAccessibleName(ipucu);
  d->setObjectName(ad);
  d->setCheckable(false);
  d->setAutoRaise(true);
  return d;
}

} // namespace

// Built once on the first call, so the returned reference stays valid. One entry can hold several
// code points that must not be split: the family is three people joined by U+200D (8 UTF-16
// units), the flag two regional letters (4 units). The position in the list also gives the grid
// cell and the object name emoji_N, so a reorder moves both.
const QStringList &besteciEmojileri() {
  static const QStringList l{
      QStringLiteral("\U0001F600"),       QStringLiteral("\U0001F601"),
      QStringLiteral("\U0001F602"),       QStringLiteral("\U0001F923"),
      QStringLiteral("\U0001F60A"),       QStringLiteral("\U0001F60D"),
      QStringLiteral("\U0001F970"),       QStringLiteral("\U0001F618"),
      QStringLiteral("\U0001F60E"),       QStringLiteral("\U0001F929"),
      QStringLiteral("\U0001F973"),       QStringLiteral("\U0001F607"),
      QStringLiteral("\U0001F642"),       QStringLiteral("\U0001F609"),
      QStringLiteral("\U0001F60B"),       QStringLiteral("\U0001F61C"),
      QStringLiteral("\U0001F917"),       QStringLiteral("\U0001F914"),
      QStringLiteral("\U0001F634"),       QStringLiteral("\U0001F622"),
      QStringLiteral("\U0001F62D"),       QStringLiteral("\U0001F621"),
      QStringLiteral("\U0001F631"),       QStringLiteral("\U0001F92F"),
      QStringLiteral("\u2764\uFE0F"),     QStringLiteral("\U0001F9E1"),
      QStringLiteral("\U0001F49B"),       QStringLiteral("\U0001F49A"),
      QStringLiteral("\U0001F499"),       QStringLiteral("\U0001F49C"),
      QStringLiteral("\U0001F5A4"),       QStringLiteral("\U0001F90D"),
      QStringLiteral("\U0001F496"),       QStringLiteral("\U0001F495"),
      QStringLiteral("\U0001F4AF"),       QStringLiteral("\u2728"),
      QStringLiteral("\u2B50"),           QStringLiteral("\U0001F31F"),
      QStringLiteral("\U0001F525"),       QStringLiteral("\U0001F389"),
      QStringLiteral("\U0001F38A"),       QStringLiteral("\U0001F388"),
      QStringLiteral("\U0001F381"),       QStringLiteral("\U0001F382"),
      QStringLiteral("\U0001F370"),       QStringLiteral("\u2615"),
      QStringLiteral("\U0001F355"),       QStringLiteral("\U0001F366"),
      QStringLiteral("\U0001F338"),       QStringLiteral("\U0001F339"),
      QStringLiteral("\U0001F33B"),       QStringLiteral("\U0001F337"),
      QStringLiteral("\U0001F340"),       QStringLiteral("\U0001F308"),
      QStringLiteral("\u2600\uFE0F"),     QStringLiteral("\U0001F319"),
      QStringLiteral("\u2744\uFE0F"),     QStringLiteral("\U0001F30A"),
      QStringLiteral("\U0001F3D6\uFE0F"), QStringLiteral("\u26F0\uFE0F"),
      QStringLiteral("\U0001F44D"),       QStringLiteral("\U0001F44F"),
      QStringLiteral("\U0001F64C"),       QStringLiteral("\U0001F91D"),
      QStringLiteral("\u270C\uFE0F"),     QStringLiteral("\U0001F44C"),
      QStringLiteral("\U0001F4AA"),       QStringLiteral("\U0001F64F"),
      QStringLiteral("\U0001F476"),       QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
      QStringLiteral("\U0001F436"),       QStringLiteral("\U0001F431"),
      QStringLiteral("\u2708\uFE0F"),     QStringLiteral("\U0001F697"),
      QStringLiteral("\U0001F3E0"),       QStringLiteral("\U0001F4F7"),
      QStringLiteral("\U0001F3B5"),       QStringLiteral("\u26BD"),
      QStringLiteral("\U0001F3C6"),       QStringLiteral("\U0001F393"),
      QStringLiteral("\U0001F48D"),       QStringLiteral("\U0001F451"),
      QStringLiteral("\U0001F54C"),       QStringLiteral("\U0001F1F9\U0001F1F7"),
  };
  return l;
}

QStringList ifadeKodlari() {
  QStringList l;
  // Padded to two digits, so 7 gives "if_07". The code is also the tail of the translation key,
  // "iletisim_if_07", so a code outside this range needs its own text.
  for (int i = 1; i <= 24; ++i)
    l << QStringLiteral("if_%1").arg(i, 2, 10, QLatin1Char('0'));
  return l;
}

bool emojiSigarMi(const QStringList &secilen, const QString &yeni) {
  // Counts UTF-16 units and not visible emoji. With 62 units picked, a red heart (2 units) brings
  // 64 and fits, while a flag (4 units) brings 66 and is refused. A plain face takes 2 units, so
  // 32 of them fill the limit.
  qsizetype n = yeni.size();
  for (const QString &e : secilen)
    n += e.size();
  return n <= kEmojiSiniri;
}

// Works on its own copy of the list. A new code goes to the end, so the codes stay in tap order,
// which is also the order gonder sends them in.
QStringList ifadeDegistir(QStringList secilen, const QString &kod) {
  if (secilen.contains(kod))
    secilen.removeAll(kod);
  else
    secilen << kod;
  return secilen;
}

QString seritBasligi(int dosyaSayisi, qint64 toplamBoyut, const QStringList &emojiler, int ifadeSayisi) {
  // The two-string arg fills %2 and %3 in one pass, so a percent sign in the translated word
  // cannot be taken for a place marker. The emoji and expression parts appear only when there are
  // some; the file part always does, even with 0 files.
  QString s = QStringLiteral("%1 %2 · %3").arg(dosyaSayisi).arg(_bt("iletisim_oge"), boyutFormatla(toplamBoyut));
  if (!emojiler.isEmpty())
    s += QStringLiteral("  ·  ") + emojiler.join(QString());
  if (ifadeSayisi > 0)
    s += QStringLiteral("  ·  %1 ").arg(ifadeSayisi) + _bt("iletisim_ifade_birak").toLower();
  return s;
}

QString alinanOzeti(const std::vector<IletisimKaydi> &kayitlar) {
  int n = 0;
  qint64 boyut = 0;
  for (const IletisimKaydi &k : kayitlar)
    if (k.yon == u"gelen" && k.tur == u"oge" && k.durum == u"indirildi") {
      ++n;
      // A negative size adds nothing to the total, but its record still counts: sizes -1 and 500
      // give 2 items and 500 bytes.
      boyut += std::max<qint64>(k.boyut, 0);
    }
  return QStringLiteral("%1: %2 · %3").arg(_bt("iletisim_alinan")).arg(n).arg(boyutFormatla(boyut));
}

IletisimBesteci::IletisimBesteci(Veritabani &db, QString es, QString kumeId, QWidget *ust)
    : QWidget(ust), db_(db), es_(std::move(es)), kumeId_(std::move(kumeId)) {
  setObjectName(QStringLiteral("besteci"));
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(8, 4, 8, 8);
  dikey->setSpacing(4);

  serit_ = new QWidget(this);
  serit_->setObjectName(QStringLiteral("besteci_serit"));
  auto *seritDuzen = new QVBoxLayout(serit_);
  seritDuzen->setContentsMargins(8, 6, 8, 6);
  seritBaslik_ = new QLabel(serit_);
  seritBaslik_->setTextFormat(Qt::PlainText);
  seritBaslik_->setObjectName(QStringLiteral("besteci_serit_baslik"));
  seritDuzen->addWidget(seritBaslik_);
  auto *kaydirma = new QScrollArea(serit_);
  kaydirma->setWidgetResizable(true);
  kaydirma->setFixedHeight(84);
  kaydirma->setFrameShape(QFrame::NoFrame);
  seritSatiri_ = new QWidget(kaydirma);
  // yenile fetches this layout back through layout() and casts it to QBoxLayout, so it has to
  // remain a box layout.
  new QHBoxLayout(seritSatiri_);
  kaydirma->setWidget(seritSatiri_);
  seritDuzen->addWidget(kaydirma);
  dikey->addWidget(serit_);

  auto *cubuk = new QWidget(this);
  cubuk->setObjectName(QStringLiteral("besteci_cubuk"));
  auto *yatay = new QHBoxLayout(cubuk);
  yatay->setContentsMargins(4, 2, 4, 2);
  ifadeDugmesi_ =
      _aracDugmesi(QStringLiteral("☺"), _bt("iletisim_ifade_birak"), QStringLiteral("besteci_ifade"), cubuk);
  ifadeDugmesi_->setCheckable(true);
  emojiDugmesi_ = _aracDugmesi(QStringLiteral("😀"), _bt("iletisim_emoji"), QStringLiteral("besteci_emoji"), cubuk);
  emojiDugmesi_->setCheckable(true);
  ozet_ = new QLabel(cubuk);
  ozet_->setTextFormat(Qt::PlainText);
  ozet_->setAlignment(Qt::AlignCenter);
  ozet_->setObjectName(QStringLiteral("besteci_ozet"));
  // With the Ignored policy the label's text length does not enter the width of the bar, so a long
  // summary cannot force the window wider; the stretch of 1 below gives it the space the buttons
  // leave.
  ozet_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ekleDugmesi_ = _aracDugmesi(QStringLiteral("+"), _bt("iletisim_oge_sec"), QStringLiteral("besteci_ekle"), cubuk);
  gonderDugmesi_ = new QPushButton(_bt("gonder"), cubuk);
  gonderDugmesi_->setObjectName(QStringLiteral("besteci_gonder"));
  gonderDugmesi_->setToolTip(_bt("gonder"));
  yatay->addWidget(ifadeDugmesi_);
  yatay->addWidget(emojiDugmesi_);
  yatay->addWidget(ozet_, 1);
  yatay->addWidget(ekleDugmesi_);
  yatay->addWidget(gonderDugmesi_);
  dikey->addWidget(cubuk);
  connect(ifadeDugmesi_, &QToolButton::clicked, this, [this] { panelDegistir(Panel::ifade); });
  connect(emojiDugmesi_, &QToolButton::clicked, this, [this] { panelDegistir(Panel::emoji); });
  connect(ekleDugmesi_, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(ogeEkle(), QStringLiteral("Besteci")); });
  connect(gonderDugmesi_, &QPushButton::clicked, this,
          [this] { arkaPlandaBaslat(gonder(), QStringLiteral("Besteci")); });

  ifadePaneli_ = new QScrollArea(this);
  auto *ifadeIc = new QWidget(ifadePaneli_);
  auto *ifadeDuzen = new QVBoxLayout(ifadeIc);
  for (const QString &kod : ifadeKodlari()) {
    auto *satir = new QToolButton(ifadeIc);
    // The object name carries the code: yenile cuts the prefix "ifade_" off to learn which
    // expression the row stands for. Changing the prefix means changing that cut too.
    satir->setObjectName(QStringLiteral("ifade_") + kod);
    satir->setCheckable(true);
    satir->setText(AppL10n::t(QStringLiteral("iletisim_") + kod));
    satir->setToolButtonStyle(Qt::ToolButtonTextOnly);
    satir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(satir, &QToolButton::clicked, this, [this, kod] { ifadeDokun(kod); });
    ifadeDuzen->addWidget(satir);
    ifadeSatirlari_.append(satir);
  }
  static_cast<QScrollArea *>(ifadePaneli_)->setWidget(ifadeIc);
  static_cast<QScrollArea *>(ifadePaneli_)->setWidgetResizable(true);
  dikey->addWidget(ifadePaneli_);

  emojiPaneli_ = new QScrollArea(this);
  auto *emojiIc = new QWidget(emojiPaneli_);
  auto *izgara = new QGridLayout(emojiIc);
  int i = 0;
  QFont buyuk = font();
  buyuk.setPointSize(20);
  for (const QString &e : besteciEmojileri()) {
    auto *d = new QToolButton(emojiIc);
    d->setText(e);
    d->setFont(buyuk);
    d->setAutoRaise(true);
    d->setAccessibleName(e);
    d->setObjectName(QStringLiteral("emoji_%1").arg(i));
    connect(d, &QToolButton::clicked, this, [this, e] { emojiEkle(e); });
    // Eight to a row: emoji 10 lands in row 1, column 2, and the last of the 84, index 83, in row
    // 10, column 3.
    izgara->addWidget(d, i / 8, i % 8);
    ++i;
  }
  static_cast<QScrollArea *>(emojiPaneli_)->setWidget(emojiIc);
  static_cast<QScrollArea *>(emojiPaneli_)->setWidgetResizable(true);
  dikey->addWidget(emojiPaneli_);
  // Has to come last, as it uses the strip, both panels, the buttons and the expression rows
  // without null checks.
  yenile();
}

// Paths are compared as exact strings, and on a repeat the first entry stays with its own Oge.
void IletisimBesteci::dosyaEkle(SeciliDosya d) {
  for (const SeciliDosya &v : dosyalar_)
    if (v.yol == d.yol)
      return;
  dosyalar_.push_back(std::move(d));
  yenile();
}

// The same emoji may be picked repeatedly, unlike a file or an expression. A refusal leaves the
// list and the strip as they were.
bool IletisimBesteci::emojiEkle(const QString &emoji) {
  if (!emojiSigarMi(emojiler_, emoji)) {
    if (bildir)
      bildir(_bt("iletisim_emoji_sinir"));
    return false;
  }
  emojiler_ << emoji;
  yenile();
  return true;
}

void IletisimBesteci::ifadeDokun(const QString &kod) {
  ifadeler_ = ifadeDegistir(ifadeler_, kod);
  yenile();
}

// A tap on the open panel's button closes it, a tap on the other one switches over, so at most one
// panel is open.
void IletisimBesteci::panelDegistir(Panel p) {
  panel_ = panel_ == p ? Panel::yok : p;
  yenile();
}

// Sets only the summary label; the records are not kept, and the picks and the strip are not
// touched.
void IletisimBesteci::kayitlariAyarla(const std::vector<IletisimKaydi> &kayitlar) {
  ozet_->setText(alinanOzeti(kayitlar));
}

QString IletisimBesteci::seritMetni() const { return seritBaslik_->text(); }
QString IletisimBesteci::ozetMetni() const { return ozet_->text(); }

// Redraws everything from the three lists and panel_. Each code path that changes one of these
// must call it afterwards, or the chips would hold stale positions and the send button a stale
// state.
void IletisimBesteci::yenile() {
  qint64 toplam = 0;
  for (const SeciliDosya &d : dosyalar_) {
    const QFileInfo f(d.yol);
    // A file that has gone missing adds 0 bytes but still counts in the header's number of files.
    // Sizes are read anew from disk on each refresh.
    toplam += f.isFile() ? f.size() : 0;
  }
  seritBaslik_->setText(
      seritBasligi(static_cast<int>(dosyalar_.size()), toplam, emojiler_, static_cast<int>(ifadeler_.size())));
  // The strip's chips: expressions, emoji, files; each × removes exactly its entry.
  QLayout *satir = seritSatiri_->layout();
  // takeAt passes ownership of the layout item to the caller, and deleting the item does not
  // delete its widget, so both are deleted. For the trailing stretch widget() is null, which
  // delete accepts.
  while (QLayoutItem *o = satir->takeAt(0)) {
    delete o->widget();
    delete o;
  }
  // Builds one chip. Its click first runs sil to change the list, then yenile, which numbers the
  // chips afresh.
  auto cip = [this, satir](const QString &metin, const QString &ad, std::function<void()> sil) {
    auto *d = new QToolButton(seritSatiri_);
    d->setText(metin + QStringLiteral("  ✕"));
    d->setObjectName(ad);
    d->setAccessibleName(metin);
    d->setMaximumWidth(180);
    connect(d, &QToolButton::clicked, this, [this, sil = std::move(sil)] {
      sil();
      yenile();
    });
    satir->addWidget(d);
  };
  // An expression occurs at most once in its list, so it can be removed by its code.
  for (int i = 0; i < ifadeler_.size(); ++i)
    cip(AppL10n::t(QStringLiteral("iletisim_") + ifadeler_[i]), QStringLiteral("serit_ifade_%1").arg(i),
        [this, kod = ifadeler_[i]] { ifadeler_.removeAll(kod); });
  // Emoji can repeat, so the chip removes by position: with two equal faces picked, the × on the
  // second takes index 1 and leaves the first. The position holds because every list change
  // rebuilds the chips.
  for (int i = 0; i < emojiler_.size(); ++i)
    cip(emojiler_[i], QStringLiteral("serit_emoji_%1").arg(i), [this, i] {
      if (i < emojiler_.size())
        emojiler_.removeAt(i);
    });
  for (std::size_t i = 0; i < dosyalar_.size(); ++i) {
    const QFileInfo f(dosyalar_[i].yol);
    QString metin = f.fileName();
    // An empty or missing file shows its name alone, without a size.
    if (f.isFile() && f.size() > 0)
      metin += QStringLiteral(" · ") + boyutFormatla(f.size());
    cip(metin, QStringLiteral("serit_dosya_%1").arg(i), [this, i] {
      if (i < dosyalar_.size())
        dosyalar_.erase(dosyalar_.begin() + static_cast<std::ptrdiff_t>(i));
    });
  }
  // Pushes the chips to the left. It is taken out with them at the next refresh, so stretches do
  // not pile up.
  static_cast<QBoxLayout *>(satir)->addStretch(1);
  serit_->setVisible(dolu());
  gonderDugmesi_->setEnabled(dolu());
  // setChecked raises toggled but not clicked, and the handlers listen to clicked, so setting the
  // buttons here does not call panelDegistir or ifadeDokun again. It also overrides the state a
  // click has just flipped.
  ifadeDugmesi_->setChecked(panel_ == Panel::ifade);
  emojiDugmesi_->setChecked(panel_ == Panel::emoji);
  // About a third of the window height, kept between 200 and 320: a window of 800 gives 272, one
  // of 500 would give 170 and gets 200, one of 1000 would give 340 and gets 320.
  const int yukseklik = std::clamp(static_cast<int>((window() ? window()->height() : 600) * 0.34), 200, 320);
  ifadePaneli_->setFixedHeight(yukseklik);
  emojiPaneli_->setFixedHeight(yukseklik);
  ifadePaneli_->setVisible(panel_ == Panel::ifade);
  emojiPaneli_->setVisible(panel_ == Panel::emoji);
  for (QToolButton *d : std::as_const(ifadeSatirlari_)) {
    // Drops the 6 characters of "ifade_": "ifade_if_07" becomes "if_07". The row's text is set
    // whole each time, so an old tick disappears with it.
    const QString kod = d->objectName().mid(6);
    d->setChecked(ifadeler_.contains(kod));
    d->setText(AppL10n::t(QStringLiteral("iletisim_") + kod) +
               (ifadeler_.contains(kod) ? QStringLiteral("  ✓") : QString()));
  }
}

QCoro::Task<void> IletisimBesteci::ogeEkle() {
  QPointer<IletisimBesteci> ben(this);
  QMenu menu(this);
  QAction *medya = menu.addAction(_bt("iletisim_ekle_medya"));
  QAction *dosya = menu.addAction(_bt("iletisim_ekle_dosya"));
  const QPoint yer = ekleDugmesi_->mapToGlobal(QPoint(0, 0));
  QAction *secim = menu.exec(yer);
  if (!ben || !secim)
    co_return;
  // Both menu entries go on to the same explorer page; the media one only writes a log line first.
  if (secim == medya) {
    birKezYaz(QStringLiteral("Besteci: galeriden seçim yok → dosya gezgini açılıyor."));
  }
  Q_UNUSED(dosya);
  auto &it = ekranKancalari().it;
  // Checked before the page is created, so no page is left without anyone to show it.
  if (!it) {
    birKezYaz(QStringLiteral("Besteci: gezgin yok → seçici açılmadı."));
    co_return;
  }
  KlasorGezginiEkrani::Parametreler p;
  p.secici = true;
  auto *sayfa = new KlasorGezginiEkrani(db_, p);
  // Taken before the page is shown, because the result is read after the wait, when the page
  // itself is no longer used.
  const auto sonuc = sayfa->seciciSonucu();
  it(sayfa);
  co_await yokOluncaBekle(sayfa);
  // The composer may have been closed while the page was open. A result holding no selection
  // leaves the picks unchanged.
  if (!ben || !*sonuc)
    co_return;
  for (const Oge &o : **sonuc) {
    QString yol = o.yerelOnbellekYolu;
    // Without a local cache path, the path is put together from the folder and the relative path,
    // or the file name when that is empty: "/foto" and "yaz/a.jpg" give "/foto/yaz/a.jpg".
    if (yol.isEmpty())
      yol = o.klasorYolu + u'/' + (o.goreliYol.isEmpty() ? o.dosyaAdi : o.goreliYol);
    dosyaEkle({yol, o});
  }
}

QCoro::Task<void> IletisimBesteci::gonder() {
  if (!dolu())
    co_return;
  QPointer<IletisimBesteci> ben(this);
  // From here to yenile the picks move into locals before the first wait. A second click during a
  // running send then finds nothing to send, and picks added meanwhile belong to the next one.
  // After a failure they are not put back; the user only gets the notice.
  QStringList dosyalar;
  for (const SeciliDosya &d : dosyalar_)
    dosyalar << d.yol;
  const QString emojiMetni = emojiler_.join(QString());
  const QStringList ifadeler = ifadeler_;
  dosyalar_.clear();
  emojiler_.clear();
  ifadeler_.clear();
  panel_ = Panel::yok;
  yenile();
  // Copied because the composer may be destroyed during a wait; past this point its members are
  // reached only through ben.
  const QString es = es_, kume = kumeId_;
  auto bildirGonderilemedi = [ben] {
    if (ben && ben->bildir)
      ben->bildir(_bt("iletisim_gonderilemedi"));
  };
  if (!kume.isEmpty()) {
    // To the group: one batch per send across its members.
    GrupServisi *g = GrupServisi::ornek();
    if (!g) {
      birKezYaz(QStringLiteral("Besteci: grup servisi yok → gruba gönderilmedi."));
      bildirGonderilemedi();
      co_return;
    }
    // The service can disappear during any wait, so it is checked again before each call; the
    // remaining steps are then skipped and the failure notice is shown.
    QPointer<GrupServisi> gs(g);
    // Each call on its own: one that fails does not keep the later picks back. The last
    // step decides whether anyone was reached: the files when there were any, else the
    // last expression or emoji text (-1 while it failed or did not run).
    int son = -1;
    bool hata = false;
    // A coroutine lambda reads its captures from the lambda object, so adim must outlive the tasks
    // it returns. Each one is awaited here before the next starts, which also keeps son in step
    // order.
    const auto adim = [&](const char *ne, auto gorev) -> QCoro::Task<void> {
      try {
        son = co_await std::move(gorev);
      } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Besteci: gruba %1 gönderilemedi: ").arg(QLatin1String(ne)) +
                                    QString::fromUtf8(e.what());
        son = -1;
        hata = true;
      }
    };
    for (const QString &kod : ifadeler)
      if (gs) {
        auto t = adim("ifade", gs->ifadeGonder(kume, kod));
        co_await t;
      }
    if (!emojiMetni.isEmpty() && gs) {
      // The emoji go as one joined text with an empty expression code.
      auto t = adim("emoji", gs->ifadeGonder(kume, QString(), emojiMetni));
      co_await t;
    }
    if (!dosyalar.isEmpty() && gs) {
      auto t = adim("dosyalar", gs->gonder(kume, dosyalar));
      co_await t;
    }
    // An earlier failure wins over a later success: a failed expression is reported even if the
    // files then reached 3 members. Without a failure, 2 for an expression and then 0 for the
    // files shows the no-recipient notice, since the last step decides. That notice appears only
    // while the composer is visible; the failure notice does not ask for this.
    if (hata || !gs)
      bildirGonderilemedi();
    else if (son == 0 && ben && ben->bildir && ben->isVisible())
      ben->bildir(_bt("grup_alici_yok"));
    co_return;
  }
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s || !s->basladiMi()) {
    birKezYaz(QStringLiteral("Besteci: sohbet servisi başlamadı → gönderilmedi."));
    bildirGonderilemedi();
    co_return;
  }
  // Gathers the failures of all the calls below, so three failed expressions still give one notice
  // at the end, while each has its own log line.
  bool hata = false;
  for (const QString &kod : ifadeler) {
    try {
      IletisimServisi::IfadeSecenekleri o;
      o.ifadeKodu = kod;
      co_await s->ifadeGonder(es, o);
    } catch (const std::exception &e) {
      qWarning().noquote() << QStringLiteral("Besteci: ifade gönderilemedi: ") + QString::fromUtf8(e.what());
      hata = true;
    }
  }
  if (!emojiMetni.isEmpty()) {
    try {
      IletisimServisi::IfadeSecenekleri o;
      o.emojiler = emojiMetni;
      co_await s->ifadeGonder(es, o);
    } catch (const std::exception &e) {
      qWarning().noquote() << QStringLiteral("Besteci: emoji gönderilemedi: ") + QString::fromUtf8(e.what());
      hata = true;
    }
  }
  // All files go in a single call, after the expressions and the emoji, so one exception here
  // stands for the whole set.
  if (!dosyalar.isEmpty()) {
    try {
      IletisimServisi::GonderimSecenekleri o;
      o.kullaniciEylemi = true;
      co_await s->gonder(es, dosyalar, o);
    } catch (const std::exception &e) {
      qWarning().noquote() << QStringLiteral("Besteci: dosyalar gönderilemedi: ") + QString::fromUtf8(e.what());
      hata = true;
    }
  }
  if (hata)
    bildirGonderilemedi();
}

} // namespace kavilo
