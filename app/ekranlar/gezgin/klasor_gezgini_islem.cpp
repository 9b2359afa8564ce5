// The file browser's selection and what it acts on: the selection bar, delete, cut, copy
// and paste, new folder, moving by dragging, pin, share and unpack. The disk and row work
// is DosyaIslemServisi's; this file picks the calls, refuses the protected folders, and
// tells the user in one notice how many items were not done.

#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/gonderim_girisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/gezgin_sabit_servisi.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"
#include "widgets/gezgin/paylasim_penceresi.h"
#include "widgets/tema_renkleri.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Debug lines are off unless a logging rule turns them on, because the category's threshold is
// info; the timing and position traces below cost nothing by default.
Q_LOGGING_CATEGORY(gezginKayitlari, "kavilo.gezgin", QtInfoMsg)

void _kaydet(const QString &m) { qInfo().noquote() << u"KlasorGezgini: "_s + m; }

// One set of hooks serves every instance of the screen. Being a function-local static, it is built
// on first use, so setting it does not depend on the start-up order of other globals.
KlasorGezginiEkrani::ArsivKancalari &_arsivKancalari() {
  static KlasorGezginiEkrani::ArsivKancalari k;
  return k;
}

// The file an item names is there now (a link counts as itself).
bool _dosyasiVar(const Oge &o) {
  // An item without a local path gives false before the path is dereferenced. A dangling link
  // still passes, since lstat does not follow it. Callers rely on a true result when they
  // dereference the path again themselves.
  const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(o);
  struct stat st {};
  return yol && ::lstat(QFile::encodeName(*yol).constData(), &st) == 0;
}

} // namespace

// Replaces the whole set at once, so a hook left empty in the argument becomes unset. cikart() and
// arsivAc() look at the hooks at the moment of use and log when theirs is empty.
void KlasorGezginiEkrani::arsivKancalariAyarla(ArsivKancalari k) { _arsivKancalari() = std::move(k); }

// ---- Dragging ----

Qt::ItemFlags GezginListeModeli::flags(const QModelIndex &i) const {
  // Files can be dragged but only folders take a drop. An invalid index, such as empty space,
  // keeps just the base flags.
  Qt::ItemFlags f = QAbstractListModel::flags(i);
  if (!i.isValid())
    return f;
  f |= Qt::ItemIsDragEnabled;
  if (klasor(i.row()))
    f |= Qt::ItemIsDropEnabled;
  return f;
}

// A single type of the browser's own, which surukleOlayi() demands before it looks at a drag; the
// payload is a row number and means something only to this listing.
QStringList GezginListeModeli::mimeTypes() const { return {QString::fromLatin1(kSurukleTuru)}; }

QMimeData *GezginListeModeli::mimeData(const QModelIndexList &satirlar) const {
  // Only the first index is carried, as decimal text: row 12 travels as "12", and surukleOlayi()
  // turns it back with toInt. An empty list gives null, which surukle() checks for. The caller
  // becomes the owner of the returned object.
  if (satirlar.isEmpty())
    return nullptr;
  auto *m = new QMimeData;
  m->setData(QString::fromLatin1(kSurukleTuru), QByteArray::number(satirlar.front().row()));
  return m;
}

// Turns one dragged row into what really moves. A row inside the selection brings the selected
// entries of its own kind, a row outside it goes alone. With three folders and two files selected,
// dragging one of those folders gives three folders and no files. A row that is neither folder nor
// file leaves the payload empty, which birakilabilir() refuses.
KlasorGezginiEkrani::SuruklenenYuk KlasorGezginiEkrani::surukleYuku(int satir) const {
  SuruklenenYuk y;
  if (const gezgin::KlasorGirdi *k = liste_->klasor(satir)) {
    if (secimModu_ && seciliKlasorler_.contains(k->yol))
      y.klasorlar = seciliKlasorler_;
    else
      y.klasorlar = {k->yol};
  } else if (const gezgin::DosyaGirdi *d = liste_->dosya(satir)) {
    // The file selection holds dosyaAnahtari keys, not paths, so the row has to be turned into its
    // key before the lookup.
    if (secimModu_ && seciliDosyalar_.contains(gezgin::dosyaAnahtari(*d)))
      y.ogeler = seciliOgeleriCoz();
    else
      y.ogeler = gezgin::seciliOgeleriCoz(liste_->model(), {gezgin::dosyaAnahtari(*d)});
  }
  return y;
}

// Decides what a completed long press means. A negative surukleSatir_ says that no row is held and
// nothing happens. For an ordinary row only flags are set here; nothing is selected or moved yet.
void KlasorGezginiEkrani::uzunBasmaDoldu() {
  // The timer is not let go here: this runs inside its own notice.
  if (surukleSatir_ < 0)
    return;
  const gezgin::KlasorGirdi *k = liste_->klasor(surukleSatir_);
  if (k && korumalilar_.contains(k->yol)) {
    // A protected folder's card selects at once; its row has no long press at all.
    if (tercih_.gorunum != gezgin::Gorunum::izgara)
      return;
    secimModu_ = true;
    tiklamaYutulur_ = true;
    // The held row is reset to -1 before the selection changes, so the same press cannot be taken
    // up again by a later call.
    secimDegistir(std::exchange(surukleSatir_, -1));
    return;
  }
  uzunBasildi_ = true;
  tiklamaYutulur_ = true;
  qCDebug(gezginKayitlari).noquote() << u"Gezgin: basili tutuldu [%1]"_s.arg(baslik());
}

// Builds the payload and the pill, then runs the drag to its end. The call returns only after the
// drop or the cancel, and the drop itself is handled by surukleOlayi() in the meantime.
void KlasorGezginiEkrani::surukle(int satir) {
  // The row travels in the payload (the listing has no item selection of its own for
  // the view to drag); a pill with the icon and the count follows the pointer.
  QMimeData *m = liste_->mimeData({liste_->index(satir)});
  if (!m)
    return;
  // Worked out here only for the icon and the count. surukleOlayi() computes the payload again
  // from the row, so both must go through surukleYuku() to agree.
  const SuruklenenYuk yuk = surukleYuku(satir);
  const bool klasor = !yuk.klasorlar.isEmpty();
  const int sayi = int(klasor ? yuk.klasorlar.size() : yuk.ogeler.size());
  const RenkSemasi &r = widgets::tema().renkler;
  const qreal dpr = gorunum_->devicePixelRatioF();
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  const QString metin = QString::number(sayi);
  // 40 px on the left hold the icon, 14 px pad the right. A count 9 px wide gives a pill of 63 by
  // 34, with the text box starting at 38 and 19 px wide.
  const QSize boy(40 + QFontMetrics(f).horizontalAdvance(metin) + 14, 34);
  // The pixmap is allocated in device pixels and then told its ratio, so the drawing below stays
  // in logical units: at ratio 2 a 63 by 34 pill is stored as 126 by 68.
  QPixmap rozet(boy * dpr);
  rozet.setDevicePixelRatio(dpr);
  rozet.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with the pixmap before the drag
    // copies it.
    QPainter p(&rozet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(r.primary);
    // The radius is half of the height of 34, which makes the ends full half circles.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(boy)), 17, 17);
    simgeCiz(p, klasor ? Simge::klasor : Simge::galeri, QRectF(12, 7, 20, 20), r.onPrimary);
    p.setFont(f);
    p.setPen(r.onPrimary);
    p.drawText(QRectF(38, 0, boy.width() - 44, boy.height()), Qt::AlignVCenter | Qt::AlignLeft, metin);
  }
  auto *surukleme = new QDrag(gorunum_);
  // The drag object takes ownership of the payload from here on.
  surukleme->setMimeData(m);
  surukleme->setPixmap(rozet);
  surukleme->setHotSpot(QPoint(boy.width() / 2, boy.height() / 2));
  // Set and repainted before exec(), because the view has to show the dragged row while exec() is
  // still running.
  suruklenenSatir_ = satir;
  gorunum_->viewport()->update();
  QPointer<KlasorGezginiEkrani> ben(this);
  // exec() processes events while it waits, so the screen may be destroyed before it returns. No
  // member may be touched afterwards until the guard has been checked.
  surukleme->exec(Qt::MoveAction);
  if (!ben)
    return;
  suruklenenSatir_ = -1;
  tiklamaYutulur_ = false;
  gorunum_->viewport()->update();
}

// Refuses an empty payload and a folder dropped on itself. Both sides are compared in canonical
// form, so two spellings of one folder count as the same. It is asked for each drag move, at the
// drop, and once more by yukuTasi().
bool KlasorGezginiEkrani::birakilabilir(const SuruklenenYuk &yuk, const QString &hedef) {
  const QString h = kanonikYol(hedef);
  for (const QString &k : yuk.klasorlar)
    if (kanonikYol(k) == h)
      return false;
  return !yuk.bos();
}

// ---- The selection ----

void KlasorGezginiEkrani::secimCubuguKur() {
  // Builds the bar once and leaves it hidden; secimCubugunuGuncelle() decides what is shown. That
  // method finds the buttons by object name, so a name changed here must be changed there as well.
  secimCubugu_ = new QWidget(this);
  secimCubugu_->setObjectName(u"gezgin_secim_cubugu"_s);
  secimCubugu_->setFixedHeight(56);
  auto *d = new QHBoxLayout(secimCubugu_);
  d->setContentsMargins(8, 0, 8, 0);
  // Makes one button with either its text or its icon. With metinli true the tooltip text is the
  // label and the icon argument is not used.
  auto dugme = [&](const char *ad, Simge s, const QString &ipucu, bool metinli, auto f) {
    auto *b = new QToolButton(secimCubugu_);
    b->setObjectName(QString::fromLatin1(ad));
    b->setAutoRaise(true);
    b->setToolTip(ipucu);
    if (metinli) {
      b->setText(ipucu);
    } else {
      temaliSimge(b, s, 22, temaRengi(&RenkSemasi::onSurface));
      b->setIconSize(QSize(22, 22));
    }
    connect(b, &QToolButton::clicked, this, f);
    return b;
  };
  d->addWidget(dugme("gezgin_secim_kapat", Simge::kapat, AppL10n::t(u"kapat"_s), false, [this] { secimiKapat(); }));
  secimBaslik_ = new QLabel(secimCubugu_);
  secimBaslik_->setObjectName(u"gezgin_secim_baslik"_s);
  secimBaslik_->setTextFormat(Qt::PlainText);
  QFont f = secimBaslik_->font();
  f.setPixelSize(18);
  f.setWeight(QFont::DemiBold);
  secimBaslik_->setFont(f);
  d->addWidget(secimBaslik_, 1);
  d->addWidget(dugme("gezgin_sabitle", Simge::raptiye, AppL10n::t(u"gezgin_anasayfaya_ekle"_s), false,
                     [this] { arkaPlandaBaslat(sabitle(), u"KlasorGezgini"_s); }));
  d->addWidget(
      dugme("gezgin_cikart", Simge::klasor, AppL10n::t(u"arsiv_dosyalari_cikart"_s), false, [this] { cikart(); }));
  d->addWidget(dugme("gezgin_paylas", Simge::gonder, AppL10n::t(u"galeri_paylas"_s), false,
                     [this] { arkaPlandaBaslat(paylas(), u"KlasorGezgini"_s); }));
  d->addWidget(dugme("gezgin_kes", Simge::kapat, AppL10n::t(u"kes"_s), true, [this] { kes(); }));
  d->addWidget(dugme("gezgin_kopyala", Simge::kare, AppL10n::t(u"kopyala"_s), true, [this] { kopyala(); }));
  d->addWidget(dugme("gezgin_sil", Simge::sil, AppL10n::t(u"sil"_s), false,
                     [this] { arkaPlandaBaslat(sil(), u"KlasorGezgini"_s); }));
  secimCubugu_->hide();
  if (gezginKayitlari().isDebugEnabled())
    connect(this, &KlasorGezginiEkrani::listelendi, this, [this] { yerleriYazIste(); });
  // Sending to devices and people: the send screen, when it is bound.
  if (gonderimVar())
    d->insertWidget(d->indexOf(secimCubugu_->findChild<QToolButton *>(u"gezgin_paylas"_s)) + 1,
                    dugme("gezgin_gonder", Simge::gonder, AppL10n::t(u"gonder"_s), false, [this] {
                      // Items whose file has gone are left out, and with none left the send screen
                      // is not opened.
                      std::vector<GonderimDosyasi> dosyalar;
                      for (const Oge &o : seciliOgeleriCoz())
                        if (_dosyasiVar(o))
                          dosyalar.push_back({o.tur, *OgeSorgulari::yerelDosyaYolu(o)});
                      if (!dosyalar.empty())
                        arkaPlandaBaslat(
                            [](Veritabani &db, std::vector<GonderimDosyasi> d) -> QCoro::Task<void> {
                              // The database and the files come in as parameters, not captures:
                              // the lambda object is gone once the statement ends, while the
                              // coroutine's parameters live on in its own frame.
                              auto g = gonderimEkraniniAc(db, std::move(d));
                              co_await g;
                            }(db_, std::move(dosyalar)),
                            u"KlasorGezgini"_s);
                    }));
  else
    birKezYaz(u"KlasorGezgini: gönderme ekranı yok → \"gonder\" sunulmuyor"_s);
}

void KlasorGezginiEkrani::yerleriYazIste() {
  if (gezginKayitlari().isDebugEnabled())
    QTimer::singleShot(0, this, [this] { yerleriYaz(); });
}

// Writes a trace of where things are on screen, in coordinates of the top-level window. A hidden
// screen writes nothing.
void KlasorGezginiEkrani::yerleriYaz() const {
  if (!isVisible())
    return;
  auto merkez = [this](const QWidget *w, const QRect &r) {
    const QPoint m = w->mapTo(window(), r.center());
    return u"%1,%2"_s.arg(m.x()).arg(m.y());
  };
  // One line per screen state: "Gezgin: yerler [<title>]" then tab-separated
  // "<name>=x,y" for the buttons shown and the entries on screen.
  QStringList l{u"Gezgin: yerler ["_s + baslik() + u']'};
  // Buttons that are hidden or disabled are left out, so a name in the line means that the button
  // can be pressed.
  for (QWidget *ust : {cubuk_, secimCubugu_, aramaCubugu_})
    if (ust->isVisible())
      for (const QToolButton *b : ust->findChildren<QToolButton *>())
        if (b->isVisible() && b->isEnabled())
          l << b->objectName() + u'=' + merkez(b, b->rect());
  if (aramaCubugu_->isVisible())
    l << aramaAlani_->objectName() + u'=' + merkez(aramaAlani_, aramaAlani_->rect());
  // Rows are listed only while the listing is the page shown; on another page their rectangles
  // would describe nothing visible.
  if (govde_->currentWidget() == gorunum_) {
    const QRect gorunen = gorunum_->viewport()->rect();
    for (int i = 0; i < liste_->rowCount(); ++i) {
      const QRect r = gorunum_->visualRect(liste_->index(i));
      // A row counts as on screen when its centre is inside the viewport, since the centre is the
      // point written out.
      if (!r.isValid() || !gorunen.contains(r.center()))
        continue;
      // Entries by the last segment of their path (a drive by its mount point).
      const gezgin::KlasorGirdi *k = liste_->klasor(i);
      const gezgin::DosyaGirdi *d = liste_->dosya(i);
      // A path ending in a slash has an empty last segment; for a folder the whole path is then
      // used as the name.
      QString ad = k ? gezgin::sonParca(k->yol) : d ? gezgin::sonParca(d->yol) : QString();
      if (ad.isEmpty() && k)
        ad = k->yol;
      l << ad + u'=' + merkez(gorunum_->viewport(), r);
    }
  }
  qCDebug(gezginKayitlari).noquote() << l.join(u'\t');
  if (aramaSonuclari_) {
    QStringList adlar;
    for (const gezgin::DosyaGirdi &d : *aramaSonuclari_)
      adlar << gezgin::sonParca(d.yol);
    qCDebug(gezginKayitlari).noquote() << u"Gezgin: arama [%1] canli=%2 gruplu=%3 sonuclar=%4"_s.arg(
        baslik(), canliAraniyor_ ? u"1"_s : u"0"_s, grupluSayfa() ? u"1"_s : u"0"_s, adlar.join(u'/'));
  }
}

void KlasorGezginiEkrani::secimCubugunuGuncelle() {
  // One top bar: the selection's over the search's over the folder's.
  ustCubukSec();
  aramaCubugu_->setVisible(!secimModu_ && aramaAcik_);
  secimCubugu_->setVisible(secimModu_);
  yerleriYazIste();
  if (!secimModu_)
    return;
  // The state is computed from the current selection at each refresh, so whatever changes the
  // selection must call this method for the buttons to follow.
  const gezgin::SecimCubugu c = secimDurumu();
  secimBaslik_->setText(c.baslik);
  auto b = [this](const char *ad) { return secimCubugu_->findChild<QToolButton *>(QString::fromLatin1(ad)); };
  QToolButton *sabit = b("gezgin_sabitle");
  sabit->setVisible(c.sabitle);
  if (c.sabitle) {
    // Taking the front entry relies on c.sabitle being set only when a folder is selected. The
    // same button pins or unpins, so its tooltip is chosen from the present state.
    const bool sabitMi = GezginSabitServisi::sabitMi(seciliKlasorler_.front());
    sabit->setToolTip(AppL10n::t(sabitMi ? u"gezgin_anasayfadan_kaldir"_s : u"gezgin_anasayfaya_ekle"_s));
  }
  b("gezgin_cikart")->setVisible(c.cikart);
  for (const char *ad : {"gezgin_paylas", "gezgin_kes", "gezgin_kopyala"})
    b(ad)->setEnabled(c.dosyaEylemi);
  b("gezgin_sil")->setEnabled(c.sil);
  gorunum_->viewport()->update();
}

// The keys are resolved on each call against the model the list holds now. The operations
// therefore take the result before they close the selection or rebuild the listing.
std::vector<Oge> KlasorGezginiEkrani::seciliOgeleriCoz() const {
  return gezgin::seciliOgeleriCoz(liste_->model(), seciliDosyalar_);
}

gezgin::SecimCubugu KlasorGezginiEkrani::secimDurumu() const {
  return gezgin::secimCubugu(int(seciliKlasorler_.size()), seciliOgeleriCoz());
}

void KlasorGezginiEkrani::secimDegistir(int satir) {
  // A toggle: removeOne reports whether the entry was there, and only when it was not is it
  // appended. The list stays free of duplicates and keeps the order of selecting.
  auto degistir = [](QStringList &l, const QString &a) {
    if (!l.removeOne(a))
      l << a;
  };
  if (const gezgin::KlasorGirdi *k = liste_->klasor(satir))
    degistir(seciliKlasorler_, k->yol);
  else if (const gezgin::DosyaGirdi *d = liste_->dosya(satir)) {
    // A picker's selected keys and picked items change together.
    if (p_.secici)
      seciciSecimiDegistir(*d);
    else
      degistir(seciliDosyalar_, gezgin::dosyaAnahtari(*d));
  }
  secimCubugunuGuncelle();
}

void KlasorGezginiEkrani::secimAc(int satir) {
  // The mode goes first, because secimDegistir() ends by refreshing the bar, and that reads
  // secimModu_.
  secimModu_ = true;
  secimDegistir(satir);
}

void KlasorGezginiEkrani::secimiKapat() {
  secimModu_ = false;
  // In a picker the picks outlive the selection mode, so only the bar is closed; elsewhere leaving
  // the mode empties both lists.
  if (!p_.secici) {
    seciliDosyalar_.clear();
    seciliKlasorler_.clear();
  }
  secimCubugunuGuncelle();
}

// ---- The operations ----

QCoro::Task<gezgin::Koruma> KlasorGezginiEkrani::korumaGetir() {
  // Collects what gezgin::korumali() is later asked about: the watched folders, the mount points,
  // the home folder and the preference eslesme_klasoru. It is read afresh for each delete or move,
  // so a drive mounted since the last one is included.
  QPointer<KlasorGezginiEkrani> ben(this);
  QStringList izlenen;
  QCoro::Task<std::vector<Klasor>> okuma = db_.klasorler().aktifKlasorler();
  const std::vector<Klasor> klasorler = co_await std::move(okuma);
  for (const Klasor &k : klasorler)
    izlenen << k.yol;
  // Stays empty when no preference store is at hand. The store is reached through the screen,
  // hence the guard check after the wait above.
  std::optional<QString> esitleme;
  if (ben)
    if (TercihDeposu *d = depo())
      esitleme = d->metin(u"eslesme_klasoru"_s);
  // Every mount point, pseudo ones included; a dead network mount answers on a worker.
  QFuture<QStringList> noktalar = QtConcurrent::run([] {
    QStringList l;
    for (const BagliBirim &b : surucuKaynagi().birimler())
      l << b.kok;
    return l;
  });
  // Waiting on the future suspends this coroutine and leaves the interface running while the
  // worker reads the mounts.
  const QStringList baglama = co_await noktalar;
  co_return gezgin::korumaKur(izlenen, baglama, QDir::homePath(), esitleme);
}

// The common end of delete, paste, move and share. The caches are dropped before the rebuild, so
// that the listing is not made from old entries. One notice at most is shown: with two protected
// and one failed item it is the protected one, with the number 3; without protected items the
// failures are counted alone.
void KlasorGezginiEkrani::islemSonrasi(int eksik, int korunan) {
  secimiKapat();
  cacheTemizle();
  resimleriUnut();
  yenidenKur();
  if (korunan > 0)
    KisaBildirim::goster(this,
                         AppL10n::t(u"gezgin_korumali_atlandi"_s, {{u"sayi"_s, QString::number(korunan + eksik)}}));
  else if (eksik > 0)
    KisaBildirim::goster(this, AppL10n::t(u"gezgin_islem_eksik"_s, {{u"sayi"_s, QString::number(eksik)}}));
  emit islemBitti();
}

QCoro::Task<void> KlasorGezginiEkrani::sil() {
  QPointer<KlasorGezginiEkrani> ben(this);
  // The selection is copied before the question is asked, so what is deleted is exactly what the
  // dialog counted, even if the selection changes while it is open.
  const std::vector<Oge> ogeler = seciliOgeleriCoz();
  const QStringList klasorler = seciliKlasorler_;
  if (ogeler.empty() && klasorler.isEmpty())
    co_return;
  QCoro::Task<bool> soru =
      onayDialogu(this, AppL10n::t(u"gezgin_kalici_sil_baslik"_s),
                  AppL10n::t(u"gezgin_kalici_sil_mesaj"_s, {{u"oge"_s, QString::number(ogeler.size())},
                                                            {u"klasor"_s, QString::number(klasorler.size())}}),
                  AppL10n::t(u"vazgec"_s), AppL10n::t(u"sil"_s), true);
  const bool evet = co_await std::move(soru);
  // islemBitti is also sent when the user declines, so a listener hears of the end in that case
  // too.
  if (!ben || !evet) {
    if (ben)
      emit islemBitti();
    co_return;
  }
  // Taken while the screen is known to exist. After the next wait it may be closed, and the
  // deletion then goes on through this reference without touching a member.
  Veritabani &db = db_;
  QCoro::Task<gezgin::Koruma> korumaOkuma = korumaGetir();
  const gezgin::Koruma koruma = co_await std::move(korumaOkuma);
  int eksik = 0, korunan = 0;
  // A file gone since it was selected is not done: the others go on.
  std::vector<Oge> varolan;
  for (const Oge &o : ogeler)
    if (_dosyasiVar(o))
      varolan.push_back(o);
    else
      ++eksik;
  DosyaIslemServisi servis(db);
  if (!varolan.empty()) {
    QCoro::Task<int> silme = servis.ogeleriSil(varolan);
    const int silinen = co_await std::move(silme);
    // The service reports how many it deleted. With five files selected, one already gone and
    // three of the remaining four deleted, eksik becomes 1 + 1 = 2.
    eksik += int(varolan.size()) - silinen;
  }
  for (const QString &k : klasorler) {
    // This test comes before the link test and the deletion, so a protected path that is itself a
    // link is kept too.
    if (gezgin::korumali(k, koruma)) {
      _kaydet(u"korunan klasör silinmez: "_s + k);
      ++korunan;
      continue;
    }
    // A folder entry that is a link goes as the link; its target stays.
    if (gezgin::baglantiMi(k)) {
      if (!gezgin::baglantiyiSil(k))
        ++eksik;
      continue;
    }
    // Caught per folder, so that one failure is counted and the remaining folders still get their
    // turn.
    try {
      QCoro::Task<bool> is = servis.klasoruSil(k);
      if (!co_await std::move(is))
        ++eksik;
    } catch (const std::exception &e) {
      _kaydet(u"klasör silinemedi: "_s + k + u": "_s + QString::fromUtf8(e.what()));
      ++eksik;
    }
  }
  if (ben)
    ben->islemSonrasi(eksik, korunan);
}

void KlasorGezginiEkrani::kes() {
  // Nothing moves on disk yet; the items are only remembered, with true for a cut, until
  // yapistir(). They are resolved before secimiKapat(), which clears the keys they come from.
  pano_ = Pano{seciliOgeleriCoz(), true};
  secimiKapat();
  cubuguGuncelle();
}

void KlasorGezginiEkrani::kopyala() {
  // Same path as kes(), but with false the items are copied on paste and stay available for
  // another one.
  pano_ = Pano{seciliOgeleriCoz(), false};
  secimiKapat();
  cubuguGuncelle();
}

QCoro::Task<void> KlasorGezginiEkrani::yapistir() {
  QPointer<KlasorGezginiEkrani> ben(this);
  // The target is the folder open at the start; going elsewhere during the work does not redirect
  // it.
  const std::optional<Dizin> d = mevcutDizin();
  if (!pano_ || !d)
    co_return;
  // A copy, because pano_ belongs to the screen and may not exist any more when the work resumes.
  const Pano pano = *pano_;
  DosyaIslemServisi servis(db_);
  int yapilan = 0;
  try {
    // The last argument asks for a copy: a cut passes false and the files move, as in yukuTasi().
    QCoro::Task<int> is = servis.ogeleriTasi(pano.ogeler, d->yol, !pano.kes);
    yapilan = co_await std::move(is);
  } catch (const std::exception &e) {
    // yapilan is still 0 after an exception, so the notice counts all the items as not done.
    _kaydet(u"yapıştırılamadı: "_s + QString::fromUtf8(e.what()));
  }
  if (!ben)
    co_return;
  // After a cut the files are elsewhere now; a copy may be pasted again.
  if (pano.kes)
    pano_.reset();
  cubuguGuncelle();
  // Items asked for minus items done: ten on the clipboard and eight pasted give a notice of 2.
  islemSonrasi(int(pano.ogeler.size()) - yapilan, 0);
}

QCoro::Task<void> KlasorGezginiEkrani::klasorEkle() {
  QPointer<KlasorGezginiEkrani> ben(this);
  const std::optional<Dizin> d = mevcutDizin();
  if (!d)
    co_return;
  MetinDialogu m;
  m.baslik = AppL10n::t(u"klasor_yeni_olustur"_s);
  m.etiket = AppL10n::t(u"klasor_adi"_s);
  m.iptalMetni = AppL10n::t(u"vazgec"_s);
  m.onayMetni = AppL10n::t(u"klasor_olustur"_s);
  // A blank answer does nothing; ".", ".." and names too long are refused at once.
  m.hata = [](const QString &ad) {
    // An empty string means that there is no complaint. A blank field gets none, and the check
    // after the dialog then drops it.
    return ad.isEmpty() || dosya_islem::yeniKlasorAdi(ad) ? QString() : AppL10n::t(u"klasor_adi_gecersiz"_s);
  };
  QCoro::Task<std::optional<QString>> soru = metinDialogu(this, m);
  const std::optional<QString> ad = co_await std::move(soru);
  // A cancelled dialog gives no value and a name of spaces trims to nothing; both end here without
  // creating anything.
  if (!ben || !ad || ad->trimmed().isEmpty()) {
    if (ben)
      emit islemBitti();
    co_return;
  }
  DosyaIslemServisi servis(db_);
  QCoro::Task<std::optional<QString>> is = servis.klasorOlustur(d->yol, *ad);
  const std::optional<QString> yeni = co_await std::move(is);
  if (!ben)
    co_return;
  if (!yeni) {
    KisaBildirim::goster(this, AppL10n::t(u"klasor_olusturulamadi"_s));
  } else {
    // The cache goes first, otherwise the rebuild could list the folder as it was before the new
    // one. The selection is left alone, unlike in islemSonrasi().
    cacheTemizle();
    yenidenKur();
  }
  emit islemBitti();
}

// Payload and target are taken by value, since the coroutine outlives the drop event that started
// it. Files are moved in one call, folders one by one, and all shortfalls are added up for a
// single notice.
QCoro::Task<void> KlasorGezginiEkrani::yukuTasi(SuruklenenYuk yuk, QString hedef) {
  QPointer<KlasorGezginiEkrani> ben(this);
  if (!birakilabilir(yuk, hedef))
    co_return;
  Veritabani &db = db_;
  QCoro::Task<gezgin::Koruma> korumaOkuma = korumaGetir();
  const gezgin::Koruma koruma = co_await std::move(korumaOkuma);
  DosyaIslemServisi servis(db);
  int eksik = 0, korunan = 0;
  if (!yuk.ogeler.empty()) {
    try {
      QCoro::Task<int> is = servis.ogeleriTasi(yuk.ogeler, hedef, false);
      eksik += int(yuk.ogeler.size()) - co_await std::move(is);
    } catch (const std::exception &e) {
      _kaydet(u"taşınamadı: "_s + QString::fromUtf8(e.what()));
      // An exception gives no count of what was done, so the whole group of files is reported as
      // not done.
      eksik += int(yuk.ogeler.size());
    }
  }
  for (const QString &k : std::as_const(yuk.klasorlar)) {
    // As in sil(), protection is tested ahead of the link case, so a protected link stays where it
    // is.
    if (gezgin::korumali(k, koruma)) {
      _kaydet(u"korunan klasör taşınmaz: "_s + k);
      ++korunan;
      continue;
    }
    // A link is moved as a link and does not reach klasoruTasi(), which is left for real folders.
    if (gezgin::baglantiMi(k)) {
      if (!gezgin::baglantiyiTasi(k, hedef))
        ++eksik;
      continue;
    }
    try {
      QCoro::Task<bool> is = servis.klasoruTasi(k, hedef);
      if (!co_await std::move(is))
        ++eksik;
    } catch (const std::exception &e) {
      _kaydet(u"klasör taşınamadı: "_s + k + u": "_s + QString::fromUtf8(e.what()));
      ++eksik;
    }
  }
  if (ben)
    ben->islemSonrasi(eksik, korunan);
}

QCoro::Task<void> KlasorGezginiEkrani::sabitle() {
  QPointer<KlasorGezginiEkrani> ben(this);
  // Works on exactly one folder; with none or several selected it ends without a notice. The same
  // call pins or unpins, depending on the present state.
  if (seciliKlasorler_.size() != 1)
    co_return;
  const QString yol = seciliKlasorler_.front();
  QString mesaj;
  if (GezginSabitServisi::sabitMi(yol)) {
    QCoro::Task<void> is = GezginSabitServisi::kaldir(yol);
    co_await std::move(is);
    mesaj = AppL10n::t(u"gezgin_anasayfadan_kaldirildi"_s);
  } else {
    QCoro::Task<bool> is = GezginSabitServisi::ekle(yol);
    // A false result is shown as the limit being reached, with kEnFazlaSabit as the number in the
    // text.
    const bool eklendi = co_await std::move(is);
    mesaj = eklendi ? AppL10n::t(u"gezgin_anasayfaya_eklendi"_s)
                    : AppL10n::t(u"gezgin_anasayfa_limit"_s,
                                 {{u"sayi"_s, QString::number(GezginSabitServisi::kEnFazlaSabit)}});
  }
  if (!ben)
    co_return;
  secimiKapat();
  KisaBildirim::goster(this, mesaj);
  emit islemBitti();
}

QCoro::Task<void> KlasorGezginiEkrani::paylas() {
  QPointer<KlasorGezginiEkrani> ben(this);
  // Only paths whose file is there now are handed on; if none is left, no window opens and the
  // selection stays.
  QStringList yollar;
  for (const Oge &o : seciliOgeleriCoz())
    if (_dosyasiVar(o))
      yollar << *OgeSorgulari::yerelDosyaYolu(o);
  if (yollar.isEmpty())
    co_return;
  QCoro::Task<void> is = PaylasimPenceresi::ac(this, yollar);
  co_await std::move(is);
  // Both counts are zero, so the selection is closed and the listing rebuilt without a notice.
  if (ben)
    ben->islemSonrasi(0, 0);
}

void KlasorGezginiEkrani::cikart() {
  // Resolved first, because closing the selection clears the keys. The selection closes even when
  // the number of items is not one and nothing is unpacked.
  const std::vector<Oge> ogeler = seciliOgeleriCoz();
  secimiKapat();
  if (ogeler.size() != 1)
    return;
  const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(ogeler.front());
  if (!yol)
    return;
  if (auto &f = _arsivKancalari().cikart)
    f(this, db_, *yol);
  else
    birKezYaz(u"KlasorGezgini: arşiv çıkarma akışı yok → arşiv açılmadı"_s);
}

// Returns whether the hook took the archive, so the caller can tell that nothing was opened. A
// missing hook is logged once.
bool KlasorGezginiEkrani::arsivAc(const QString &yol) {
  if (auto &f = _arsivKancalari().ac) {
    f(this, db_, yol);
    return true;
  }
  birKezYaz(u"KlasorGezgini: arşiv gezgini yok → arşiv açılmadı"_s);
  return false;
}

// Handles enter, move and drop alike. The cast holds because Qt derives the enter and move events
// from QDropEvent; a leave event does not derive from it and must not be passed in. False means
// the drag is not the browser's own, true that it was dealt with, even if refused.
bool KlasorGezginiEkrani::surukleOlayi(QEvent *olay) {
  auto *d = static_cast<QDropEvent *>(olay);
  const QMimeData *m = d->mimeData();
  if (!m || !m->hasFormat(QString::fromLatin1(GezginListeModeli::kSurukleTuru)))
    return false;
  // Accepted wherever the pointer is, since Qt sends no move events to a widget that refused the
  // enter. The moves then judge each position.
  if (olay->type() == QEvent::DragEnter) {
    d->acceptProposedAction();
    return true;
  }
  bool tamam = false;
  const int kaynak = m->data(QString::fromLatin1(GezginListeModeli::kSurukleTuru)).toInt(&tamam);
  // Over empty space the index is invalid and its row is -1, so there is no folder to drop on.
  const gezgin::KlasorGirdi *hedef = liste_->klasor(gorunum_->indexAt(d->position().toPoint()).row());
  // Text that is not a number gives an empty payload, which the next check refuses.
  const SuruklenenYuk yuk = tamam ? surukleYuku(kaynak) : SuruklenenYuk{};
  if (!hedef || !birakilabilir(yuk, hedef->yol)) {
    d->ignore();
    return true;
  }
  // The action is set explicitly to a move before accepting, so the pointer shows a move and not a
  // copy.
  d->setDropAction(Qt::MoveAction);
  d->accept();
  if (olay->type() == QEvent::Drop)
    arkaPlandaBaslat(yukuTasi(yuk, hedef->yol), u"KlasorGezgini"_s);
  return true;
}

} // namespace kavilo
