/*
 * Lists an archive as folders and files without unpacking it, opens single entries from a private
 * preview folder in the cache, and extracts all or some entries to a folder the user picks. The
 * screen loads the full entry list once, and moving between folders only changes `klasor_` and
 * redraws from that list. Loading, opening and extracting share one stored password and one chance
 * to ask for it. The long steps are coroutines that suspend while services or workers run, so each
 * checks a QPointer to the screen before touching it again. Service failures are copied into a
 * small value inside the catch, because the retry needs a co_await that a catch block cannot
 * contain.
 */
#include "ekranlar/gezgin/arsiv_gezgini_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "ekranlar/gezgin/klasor_secici_ekrani.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tam_yenileme_servisi.h"
#include "l10n/app_l10n.h"
#include "turev/arsiv_servisi.h"
#include "turev/dosya_acici.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/ilerleme_halkasi.h"
#include "widgets/tema_renkleri.h"
#include "widgets/thumbnail/dosya_turu_rozeti.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace arsiv_gezgini {

// Keeps the direct children of `klasor` and sorts folders first, then by lower-cased name. A
// folder "z" with files "b.txt" and "A.txt" gives z, A.txt, b.txt. The lower-cased name is
// computed once per entry rather than in each comparison, and the stable sort leaves names that
// differ only in case in archive order.
QList<ArsivGirdisi> gorunen(const QList<ArsivGirdisi> &girdiler, const QString &klasor) {
  QList<std::pair<QString, ArsivGirdisi>> s;
  for (const ArsivGirdisi &g : girdiler)
    if (g.ust() == klasor)
      s.append({g.ad().toLower(), g});
  std::stable_sort(s.begin(), s.end(), [](const auto &a, const auto &b) {
    if (a.second.klasorMu != b.second.klasorMu)
      return a.second.klasorMu;
    return a.first < b.first;
  });
  QList<ArsivGirdisi> sonuc;
  for (const auto &[anahtar, g] : s)
    sonuc.append(g);
  return sonuc;
}

// Recognises a missing 7-Zip by its name in the error text, so the wording of the service's
// message matters here.
QString hataMetni(const QString &mesaj) {
  if (mesaj.contains(u"7-Zip"))
    return AppL10n::t(u"arsiv_7zip_gerekli"_s);
  return AppL10n::t(u"arsiv_acilamadi"_s, {{u"hata"_s, mesaj}});
}

// 32-bit FNV-1a over the UTF-8 bytes, with the top bit cleared so the result fits a non-negative
// int. It names the preview folder, so changing it makes existing previews unreachable.
quint32 yolOzeti(const QString &yol) {
  quint32 h = 2166136261u;
  for (const char c : yol.toUtf8()) {
    // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended and
    // flip the upper bits too.
    h ^= quint8(c);
    h *= 16777619u;
  }
  return h & 0x7fffffffu;
}

// The same archive path maps to the same folder on every run; the number depends on the path
// alone, not on the archive's content.
QString onizlemeKlasoru(const QString &onbellek, const QString &arsiv) {
  return onbellek + u"/arsiv_onizleme/"_s + QString::number(yolOzeti(arsiv));
}

// Builds the place of an entry under `kok` from its cleaned parts. "a/./b//c" becomes kok/a/b/c
// and a leading slash is dropped; a ".." part anywhere, or a path with no parts left, gives none.
// Only a part that is exactly ".." is refused, so "a..b" stays a normal name.
std::optional<QString> onizlemeYolu(const QString &kok, const QString &girdi) {
  QStringList parcalar;
  for (const QString &p : girdi.split(u'/', Qt::SkipEmptyParts)) {
    if (p == u"..")
      return std::nullopt;
    if (p != u".")
      parcalar << p;
  }
  if (parcalar.isEmpty())
    return std::nullopt;
  return kok + u'/' + parcalar.join(u'/');
}

QString cikarmaHedefi(const QString &klasor, const QString &arsiv) {
  const QString ad = QFileInfo(arsiv).fileName();
  const qsizetype nokta = ad.lastIndexOf(u'.');
  // Cuts only the last extension, so "a.tar.gz" gives "a.tar". The test is > 0 so that a name like
  // ".zip" is kept whole rather than becoming empty.
  const QString govde = nokta > 0 ? ad.left(nokta) : ad;
  const QString taban = (klasor.endsWith(u'/') ? klasor : klasor + u'/') + govde;
  QString aday = taban;
  struct stat st {};
  // lstat does not follow links, so a dangling link also counts as a taken name. With "foto" and
  // "foto (2)" present the result is "foto (3)". The name is only chosen here; nothing is created.
  for (int n = 2; ::lstat(QFile::encodeName(aday).constData(), &st) == 0; ++n)
    aday = taban + u" (%1)"_s.arg(n);
  return aday;
}

} // namespace arsiv_gezgini

namespace {
Q_LOGGING_CATEGORY(arsivKayitlari, "kavilo.gezgin", QtInfoMsg)
} // namespace

namespace {

void _kaydet(const QString &m) { qInfo().noquote() << u"ArsivGezgini: "_s + m; }

// One failure of a service call, kept to be handled after the catch (no co_await there).
struct Ariza {
  QString mesaj;
  bool sifreli = false;
  // Set when the failure came as ArsivHatasi. Only then does the text go through hataMetni, which
  // knows the 7-Zip case.
  bool arsivHatasi = false;
};

QString _arizaMetni(const Ariza &a) {
  return a.arsivHatasi ? arsiv_gezgini::hataMetni(a.mesaj)
                       : AppL10n::t(u"arsiv_acilamadi"_s, {{u"hata"_s, a.mesaj}});
}

// Makes `yol` an owner-only folder of ours: made when missing, refused when it is a link
// or another user's.
bool _sahipKlasoru(const QString &yol) {
  const QByteArray y = QFile::encodeName(yol);
  // An existing path is accepted for now; whether it is a real directory of this user is decided
  // below on the opened descriptor.
  if (::mkdir(y.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  // O_NOFOLLOW makes the open fail when the last component is a link, and O_DIRECTORY when it is
  // not a directory.
  const int fd = ::open(y.constData(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  // Owner and mode are handled through the descriptor, so both apply to the very directory that
  // was opened even if the name changes meanwhile. The chmod also narrows a folder that already
  // existed with wider rights.
  const bool tamam = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return tamam;
}

// The preview folder of `arsiv`, made owner-only; none when it cannot be.
std::optional<QString> _onizlemeHazirla(const QString &arsiv) {
  const QString onbellek = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (onbellek.isEmpty() || !QDir().mkpath(onbellek))
    return std::nullopt;
  const QString kok = arsiv_gezgini::onizlemeKlasoru(onbellek, arsiv);
  // The parent comes first because mkdir creates a single level; both levels must pass for the
  // folder to be used.
  if (!_sahipKlasoru(QFileInfo(kok).path()) || !_sahipKlasoru(kok))
    return std::nullopt;
  return kok;
}

// Whether `yol` is a regular file (not a link) whose real path lies inside `kok`.
bool _icerdeDosya(const QString &kok, const QString &yol) {
  struct stat st {};
  // lstat looks at the entry itself, so a link to a regular file does not pass.
  if (::lstat(QFile::encodeName(yol).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  char a[PATH_MAX], b[PATH_MAX];
  if (!::realpath(QFile::encodeName(kok).constData(), a) || !::realpath(QFile::encodeName(yol).constData(), b))
    return false;
  // The added slash keeps a sibling out: without it "/x/12" would also match "/x/123/f". Both
  // sides are resolved first, so links in the cache path itself do not spoil the comparison.
  return QByteArray(b).startsWith(QByteArray(a) + '/');
}

// Pushes `sayfa` and completes when it is gone.
QCoro::Task<void> _itVeBekle(QWidget *sayfa) {
  auto &it = ekranKancalari().it;
  // This function owns the page until it is pushed, so without a navigator it must delete it.
  if (!it) {
    birKezYaz(u"ArsivGezgini: gezgin yok → ekran açılmadı"_s);
    delete sayfa;
    co_return;
  }
  // The wait is created before the page is handed over, while the pointer is certainly still
  // valid.
  QCoro::Task<void> kapanis = yokOluncaBekle(sayfa);
  it(sayfa);
  co_await std::move(kapanis);
}

// The progress dialog of an extraction: it cannot be dismissed.
class CikartmaDialogu final : public QDialog {
public:
  explicit CikartmaDialogu(QWidget *ust) : QDialog(ust) {
    setObjectName(u"arsivCikartmaDialogu"_s);
    setModal(true);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(24, 20, 24, 20);
    h->setSpacing(16);
    h->addWidget(new IlerlemeHalkasi(28, 3, widgets::tema().renkler.primary, this));
    metin_ = new QLabel(this);
    metin_->setObjectName(u"arsivCikartmaMetni"_s);
    h->addWidget(metin_, 1);
    // The text follows the service's shared progress value. The first update is made by hand
    // below, so the label is filled before any change arrives.
    abonelik_ = ArsivServisi::ilerleme().dinle(this, [this](int) { guncelle(); });
    guncelle();
  }
  void reject() override {} // neither Escape nor a tap beside it closes it

private:
  void guncelle() {
    const int n = ArsivServisi::ilerleme().deger();
    // The count appears from the first item on; at 0 the text stands alone.
    metin_->setText(AppL10n::t(u"arsiv_cikartiliyor"_s) + (n >= 1 ? u"  (%1)"_s.arg(n) : QString()));
  }
  QLabel *metin_ = nullptr;
  Abonelik abonelik_;
};

// The kind tile of a file row, 52 × 52.
void _turKucukCiz(QPainter &p, const QRect &alan, const QString &ad) {
  // The badge colour is looked up by the lower-cased extension without its first character. The
  // tile uses that colour at 22 % opacity and the symbol uses it in full.
  const QString uzanti = DosyaTurleri::uzanti(ad).toLower().mid(1);
  const QColor renk = DosyaTuruRozeti::zemin(uzanti);
  QColor zemin = renk;
  zemin.setAlphaF(0.22);
  p.setPen(Qt::NoPen);
  p.setBrush(zemin);
  p.drawRoundedRect(alan, 8, 8);
  // A known media kind decides the symbol first; the archive test runs only for names without a
  // kind, and everything else keeps the document symbol.
  const std::optional<QString> tur = DosyaTurleri::turBul(ad);
  Simge s = Simge::belge;
  if (tur == u"resim")
    s = Simge::galeri;
  else if (tur == u"video")
    s = Simge::yayin;
  else if (tur == u"ses")
    s = Simge::muzik;
  else if (!tur && ArsivServisi::arsivMi(ad))
    s = Simge::klasor;
  simgeCiz(p, s, QRectF(alan.center().x() - 13, alan.center().y() - 13, 26, 26), renk);
  dosyaTuruRozetiCiz(p, QPointF(alan.right() - 2, alan.bottom() - 2), ad);
}

// The item data shared by goster, the painter and the click handlers: the entry's path inside the
// archive, its formatted size (left unset for folders) and whether it is a folder. A row without
// girdiRolu is the blank spacer at the end.
enum Rol { girdiRolu = Qt::UserRole + 1, boyutRolu, klasorRolu };

// Paints the rows from the item roles alone, without access to the screen. The spacer row is
// recognised by its missing path, gets 96 pixels instead of 68 and is left unpainted.
class SatirCizici final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &i) const override {
    return QSize(0, i.data(girdiRolu).isNull() ? 96 : 68);
  }
  void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
    if (i.data(girdiRolu).isNull())
      return; // the space under the last row
    const RenkSemasi &renk = widgets::tema().renkler;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (o.state & QStyle::State_MouseOver)
      p->fillRect(o.rect, renk.surfaceContainerHigh);
    const bool klasor = i.data(klasorRolu).toBool();
    const QRect r = o.rect.adjusted(16, 0, -16, 0);
    simgeCiz(*p, klasor ? Simge::klasor : Simge::belge, QRectF(r.left(), r.center().y() - 12, 24, 24),
             klasor ? QColor(0xFF, 0xA0, 0x00) : renk.onSurfaceVariant);
    const QString ad = i.data(Qt::DisplayRole).toString();
    int sag = r.right();
    if (!klasor) {
      const QRect kutu(r.right() - 52, r.center().y() - 26, 52, 52);
      _turKucukCiz(*p, kutu, ad);
      // The text ends 12 pixels before the kind tile; a folder has no tile, so its name may run to
      // the right edge.
      sag = kutu.left() - 12;
    }
    const int sol = r.left() + 40;
    QFont f = o.font;
    f.setPixelSize(15);
    p->setFont(f);
    p->setPen(renk.onSurface);
    const QFontMetrics fm(f);
    const QString boyut = i.data(boyutRolu).toString();
    // Without a size the name is centred in the row; with one it moves up to end at the centre
    // line, and the size is drawn 2 pixels below it.
    const int ust = boyut.isEmpty() ? r.center().y() - fm.height() / 2 : r.center().y() - fm.height();
    p->drawText(QRect(sol, ust, sag - sol, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(ad, Qt::ElideRight, sag - sol));
    if (!boyut.isEmpty()) {
      f.setPixelSize(12);
      p->setFont(f);
      p->setPen(renk.onSurfaceVariant);
      p->drawText(QRect(sol, r.center().y() + 2, sag - sol, QFontMetrics(f).height()),
                  Qt::AlignLeft | Qt::AlignVCenter, boyut);
    }
    p->restore();
  }
};

} // namespace

// Hands back the answer as given. An empty password is not filtered here; the callers treat it as
// no answer.
QCoro::Task<std::optional<QString>> arsivParolasiSor(QWidget *baglam) {
  MetinSorusu soru;
  soru.ad = u"arsivParolaDialogu"_s;
  soru.baslik = AppL10n::t(u"arsiv_parola"_s);
  soru.alanAdi = u"parola"_s;
  soru.iptal = u"vazgec"_s;
  soru.onay = u"tamam"_s;
  soru.gizli = true;
  co_return co_await metinSor(baglam, std::move(soru));
}

// Runs the whole extraction: folder choice, target name, unpacking with a possible password retry,
// then the result message and a file browser on the target. `baglam` may vanish at any wait; an
// extraction already running still finishes, but nothing more is shown.
QCoro::Task<void> arsiviCikartAkisi(QWidget *baglam, QString arsiv, Veritabani &db,
                                    std::function<void(const Cihaz &)> cihazSecildi, ArsivCikartmaSecenekleri s) {
  QPointer<QWidget> ben(baglam);
  KlasorSeciciEkrani::Parametreler p;
  p.baslangic = QFileInfo(arsiv).absolutePath();
  p.dugmeEtiketi = AppL10n::t(u"arsiv_buraya_cikart"_s);
  p.dosyalar = true;
  QCoro::Task<std::optional<QString>> secim = klasorSeciciAc(std::move(p));
  const std::optional<QString> klasor = co_await std::move(secim);
  if (!klasor || !ben)
    co_return;
  QString hedef = *klasor;
  // A whole archive goes into a new folder named after it, while chosen entries go straight into
  // the picked folder. The name search touches the disk and therefore runs on a worker.
  if (!s.secilen) {
    QFuture<QString> is = QtConcurrent::run([k = *klasor, arsiv] { return arsiv_gezgini::cikarmaHedefi(k, arsiv); });
    hedef = co_await is;
    if (!ben)
      co_return;
  }

  // Parented to the window, which may destroy it during a wait, so each later use goes through the
  // QPointer.
  QPointer<CikartmaDialogu> dialog = new CikartmaDialogu(ben->window());
  dialog->show();
  QString parola = s.parola.value_or(QString());
  bool soruldu = false;
  int sayi = 0;
  QStringList reddedilenler;
  std::optional<Ariza> ariza;
  for (;;) {
    QCoro::Task<CikarmaSonucu> is = ArsivServisi::cikarSonuclu(arsiv, hedef, parola, s.secilen);
    try {
      const CikarmaSonucu sonuc = co_await std::move(is);
      sayi = sonuc.yerlesen;
      reddedilenler = sonuc.reddedilenler;
      // Clears the password failure of an earlier round; otherwise a successful retry would still
      // be reported as failed.
      ariza.reset();
    } catch (const ArsivHatasi &h) {
      ariza = Ariza{h.mesaj, h.sifreli, true};
    } catch (const std::exception &e) {
      ariza = Ariza{QString::fromUtf8(e.what()), false, false};
    }
    // Only a password failure with the caller still alive leads to another round.
    if (!ariza || !ariza->sifreli || !ben)
      break;
    // A password failure: one new password, then the same extraction again.
    std::optional<QString> yeni;
    // The modal progress dialog must step aside, or it would block the password question.
    if (dialog)
      dialog->hide();
    // A caller's own question decides itself how often it asks. Without one, `soruldu` allows a
    // single question here, so a second wrong password leaves `yeni` empty and ends the loop.
    if (s.parolaIste) {
      QCoro::Task<std::optional<QString>> soru = s.parolaIste();
      yeni = co_await std::move(soru);
    } else if (!soruldu) {
      soruldu = true;
      QCoro::Task<std::optional<QString>> soru = arsivParolasiSor(ben);
      yeni = co_await std::move(soru);
    }
    // Leaving here keeps `ariza` set, so a cancelled question ends with the password error being
    // reported.
    if (!yeni || yeni->isEmpty() || !ben)
      break;
    parola = *yeni;
    if (dialog)
      dialog->show();
  }
  // Deleted directly because reject() is disabled; if the window already took it, the pointer is
  // null and the delete does nothing.
  delete dialog.data();
  if (ariza) {
    _kaydet(u"çıkarılamadı: "_s + ariza->mesaj);
    // rmdir removes only an empty directory, so files already unpacked stay. With chosen entries
    // the target is the user's own folder and is left alone.
    if (!s.secilen)
      ::rmdir(QFile::encodeName(hedef).constData()); // the new folder, when it stayed empty
  }
  if (!ben)
    co_return;
  if (ariza) {
    KisaBildirim::goster(ben, _arizaMetni(*ariza));
    co_return;
  }
  // One message: what was placed, and the entries refused (the first few by name).
  QString mesaj = AppL10n::t(u"arsiv_cikartildi"_s, {{u"n"_s, QString::number(sayi)}});
  if (!reddedilenler.isEmpty()) {
    _kaydet(u"çıkartılmayanlar: "_s + reddedilenler.join(u", "_s));
    constexpr qsizetype kEnCokAd = 8;
    QString adlar = reddedilenler.mid(0, kEnCokAd).join(u", "_s);
    // With ten refused entries the message lists eight names and then "(+2)"; the log line above
    // has them all.
    if (reddedilenler.size() > kEnCokAd)
      adlar += u" (+"_s + QString::number(reddedilenler.size() - kEnCokAd) + u')';
    mesaj += u'\n' + AppL10n::t(u"arsiv_reddedilenler"_s, {{u"adlar"_s, adlar}});
  }
  KisaBildirim::goster(ben, mesaj);
  KlasorGezginiEkrani::Parametreler gp;
  gp.cihazSecildi = std::move(cihazSecildi);
  gp.baslangicYolu = QFile::encodeName(hedef);
  // Waits until the file browser is closed, so the whole task, and with it the caller's busy
  // count, lasts that long.
  co_await _itVeBekle(new KlasorGezginiEkrani(db, std::move(gp)));
}

// Builds the bar, the three body pages and the floating button, then starts the listing. goster
// uses all of these widgets, so its first call has to come after the last of them is created.
ArsivGezginiEkrani::ArsivGezginiEkrani(QString arsiv, Veritabani &db, std::function<void(const Cihaz &)> cihazSecildi,
                                       QWidget *ust)
    : QWidget(ust), arsiv_(std::move(arsiv)), db_(db), cihazSecildi_(std::move(cihazSecildi)) {
  setObjectName(u"arsiv_gezgini"_s);
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(0, 0, 0, 0);
  dikey->setSpacing(0);
  const RenkSemasi &renk = widgets::tema().renkler;

  // Back first climbs one folder inside the archive; only at the top level does it close the
  // screen.
  const auto [cubuk, yatay, geri] = ustCubukYap(this, u"arsiv_geri"_s, [this] {
    if (!geriYakala())
      ekraniKapat(this);
  });
  baslik_ = new QLabel(cubuk);
  baslik_->setObjectName(u"arsiv_baslik"_s);
  // The title holds file and folder names, which must appear literally even when they contain
  // markup characters.
  baslik_->setTextFormat(Qt::PlainText);
  baslik_->setMinimumWidth(40);
  QFont bf = baslik_->font();
  bf.setPixelSize(18);
  bf.setWeight(QFont::DemiBold);
  baslik_->setFont(bf);
  cikartDugme_ = new QToolButton(cubuk);
  cikartDugme_->setObjectName(u"arsiv_cikart"_s);
  cikartDugme_->setAutoRaise(true);
  temaliSimge(cikartDugme_, Simge::disariAc, 22, temaRengi(&RenkSemasi::onSurface));
  cikartDugme_->setIconSize(QSize(22, 22));
  cikartDugme_->setToolTip(AppL10n::t(u"arsiv_dosyalari_cikart"_s));
  connect(cikartDugme_, &QToolButton::clicked, this,
          [this] { arkaPlandaBaslat(cikart(std::nullopt), u"ArsivGezgini"_s); });
  yatay->addWidget(geri);
  yatay->addWidget(baslik_, 1);
  yatay->addWidget(cikartDugme_);
  dikey->addWidget(cubuk);

  govde_ = new QStackedWidget(this);
  metin_ = new QLabel(govde_);
  metin_->setObjectName(u"arsiv_govde_metni"_s);
  metin_->setTextFormat(Qt::PlainText);
  metin_->setAlignment(Qt::AlignCenter);
  metin_->setWordWrap(true);
  metin_->setContentsMargins(24, 24, 24, 24);
  auto *bekleme = new QWidget(govde_);
  auto *bd = new QVBoxLayout(bekleme);
  bd->addStretch(1);
  bd->addWidget(new IlerlemeHalkasi(36, 3, renk.primary, bekleme), 0, Qt::AlignHCenter);
  bd->addStretch(1);
  liste_ = new QListWidget(govde_);
  liste_->setObjectName(u"arsiv_listesi"_s);
  liste_->setFrameShape(QFrame::NoFrame);
  liste_->setSelectionMode(QAbstractItemView::NoSelection);
  liste_->setMouseTracking(true);
  liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  liste_->setItemDelegate(new SatirCizici(liste_));
  liste_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(liste_, &QListWidget::itemClicked, this, [this](QListWidgetItem *o) {
    // The spacer row has no path and must not count as an entry.
    if (!o->data(girdiRolu).isNull())
      dokun(liste_->row(o));
  });
  connect(liste_, &QListWidget::customContextMenuRequested, this, [this](const QPoint &yer) {
    QListWidgetItem *o = liste_->itemAt(yer);
    if (!o || o->data(girdiRolu).isNull() || !cikarmaVar())
      return;
    // The path is copied because goster can clear the list, and with it the item, while the menu
    // is still open.
    const QString yol = o->data(girdiRolu).toString();
    auto *m = new QMenu(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->addAction(simgeIkonu(Simge::disariAc, 18, widgets::tema().renkler.onSurface),
                 AppL10n::t(u"arsiv_bunu_cikart"_s),
                 [this, yol] { arkaPlandaBaslat(cikart(QStringList{yol}), u"ArsivGezgini"_s); });
    m->popup(liste_->viewport()->mapToGlobal(yer));
  });
  // The waiting page must be added first: goster selects it by index 0, while the other two pages
  // are selected by pointer.
  govde_->addWidget(bekleme);
  govde_->addWidget(metin_);
  govde_->addWidget(liste_);
  dikey->addWidget(govde_, 1);

  fab_ = new QPushButton(simgeIkonu(Simge::disariAc, 20, renk.onPrimaryContainer),
                         AppL10n::t(u"arsiv_dosyalari_cikart"_s), this);
  fab_->setObjectName(u"arsiv_cikart_fab"_s);
  fab_->setMinimumHeight(52);
  temaliStil(fab_, [] {
    const RenkSemasi &renk = widgets::tema().renkler;
    return u"QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
           u"padding: 0 20px; font-weight: 600; }"_s.arg(renk.primaryContainer.name(), renk.onPrimaryContainer.name());
  });
  connect(fab_, &QPushButton::clicked, this, [this] { arkaPlandaBaslat(cikart(std::nullopt), u"ArsivGezgini"_s); });

  goster();
  arkaPlandaBaslat(yukle(), u"ArsivGezgini"_s);
}

ArsivGezginiEkrani::~ArsivGezginiEkrani() { qCDebug(arsivKayitlari).noquote() << u"Arsiv: kapandi"_s; }

QList<ArsivGirdisi> ArsivGezginiEkrani::gorunen() const { return arsiv_gezgini::gorunen(girdiler_, klasor_); }

// Gives "foto.zip" at the top level and "foto.zip/a/b" inside a folder. This is the full text; the
// label itself shows a shortened form.
QString ArsivGezginiEkrani::baslik() const {
  const QString ad = QFileInfo(arsiv_).fileName();
  return klasor_.isEmpty() ? ad : ad + u'/' + klasor_;
}

// Empty unless the text page is showing, so a message left over from an earlier state is not
// returned.
QString ArsivGezginiEkrani::govdeMetni() const { return govde_->currentWidget() == metin_ ? metin_->text() : QString(); }

void ArsivGezginiEkrani::bildir(const QString &metin) { KisaBildirim::goster(this, metin); }

// Lists the archive, asking for a password at most once. A given password is stored in `parola_`
// and the loop lists again; a refused question, or a second password failure, falls through and
// shows the error.
QCoro::Task<void> ArsivGezginiEkrani::yukle() {
  QPointer<ArsivGezginiEkrani> ben(this);
  for (;;) {
    yukleniyor_ = true;
    hata_.reset();
    goster();
    QCoro::Task<QList<ArsivGirdisi>> is = ArsivServisi::listele(arsiv_, parola_.value_or(QString()));
    std::optional<Ariza> ariza;
    QList<ArsivGirdisi> girdiler;
    try {
      girdiler = co_await std::move(is);
    } catch (const ArsivHatasi &h) {
      ariza = Ariza{h.mesaj, h.sifreli, true};
    } catch (const std::exception &e) {
      ariza = Ariza{QString::fromUtf8(e.what()), false, false};
    }
    if (!ben)
      co_return;
    if (ariza && ariza->sifreli && !parolaSoruldu_) {
      QCoro::Task<std::optional<QString>> soru = parolaIste();
      const std::optional<QString> p = co_await std::move(soru);
      if (!ben)
        co_return;
      if (p)
        continue;
    }
    yukleniyor_ = false;
    if (ariza) {
      _kaydet(u"%1 listelenemedi: %2"_s.arg(arsiv_, ariza->mesaj));
      hata_ = _arizaMetni(*ariza);
    } else {
      // Entries are taken over only on success, so a failed listing leaves the earlier ones in
      // place.
      girdiler_ = std::move(girdiler);
    }
    goster();
    // For walks that drive the program from outside.
    if (arsivKayitlari().isDebugEnabled()) {
      const auto *g = findChild<QToolButton *>(u"arsiv_geri"_s);
      const QPoint m = g ? g->mapTo(window(), g->rect().center()) : QPoint();
      qCDebug(arsivKayitlari).noquote()
          << u"Arsiv: yuklendi [%1] %2 girdi geri=%3,%4"_s.arg(baslik()).arg(gorunen().size()).arg(m.x()).arg(m.y());
    }
    // Emitted after the final redraw, for a failure as well as for a success, so a listener has to
    // look at the state itself.
    emit yuklendi();
    co_return;
  }
}

// The single password question of this screen, shared by yukle, dosyaAc and cikart. Once it has
// been asked, later calls get none at once, which is also what ends the callers' retry loops.
QCoro::Task<std::optional<QString>> ArsivGezginiEkrani::parolaIste() {
  if (parolaSoruldu_)
    co_return std::nullopt;
  // Set before the wait, so a second task that needs a password while the dialog is open does not
  // open another one.
  parolaSoruldu_ = true;
  QPointer<ArsivGezginiEkrani> ben(this);
  QCoro::Task<std::optional<QString>> soru = arsivParolasiSor(this);
  const std::optional<QString> p = co_await std::move(soru);
  if (!ben || !p || p->isEmpty())
    co_return std::nullopt;
  ben->parola_ = *p;
  co_return p;
}

// Brings every widget in line with the current state and must be called after each change to
// `klasor_`, `girdiler_`, `hata_` or `yukleniyor_`. Loading takes precedence over an error, and an
// error over the empty-folder text.
void ArsivGezginiEkrani::goster() {
  baslik_->setToolTip(baslik());
  // Called directly to shorten the new title and place the button again; the null event tells the
  // handler to skip the base class.
  resizeEvent(nullptr);
  cikartDugme_->setEnabled(cikarmaVar());
  fab_->setVisible(cikarmaVar());
  if (yukleniyor_) {
    govde_->setCurrentIndex(0);
    return;
  }
  if (hata_) {
    metin_->setText(*hata_);
    govde_->setCurrentWidget(metin_);
    return;
  }
  const QList<ArsivGirdisi> g = gorunen();
  if (g.isEmpty()) {
    metin_->setText(AppL10n::t(u"arsiv_bos"_s));
    govde_->setCurrentWidget(metin_);
    return;
  }
  liste_->clear();
  // Rows are added in the order of gorunen(), which lets dokun use a row number as an index into
  // the same list.
  for (const ArsivGirdisi &x : g) {
    auto *o = new QListWidgetItem(x.ad(), liste_);
    o->setData(girdiRolu, x.yol);
    o->setData(klasorRolu, x.klasorMu);
    if (!x.klasorMu) {
      const QString b = boyutFormatla(x.boyut);
      // A file always gets a size text; an empty one would make the painter lay the row out like a
      // folder.
      o->setData(boyutRolu, b.isEmpty() ? u"0 B"_s : b);
    }
  }
  // room under the last row, so that the floating button covers none
  auto *bosluk = new QListWidgetItem(liste_);
  bosluk->setFlags(Qt::NoItemFlags);
  govde_->setCurrentWidget(liste_);
}

void ArsivGezginiEkrani::resizeEvent(QResizeEvent *olay) {
  if (olay)
    QWidget::resizeEvent(olay);
  baslik_->setText(baslik_->fontMetrics().elidedText(baslik(), Qt::ElideRight, std::max(40, baslik_->width())));
  fab_->adjustSize();
  // Keeps the button 16 pixels from the right and bottom edges: at a screen width of 800 and a
  // button width of 200 it starts at x = 584.
  fab_->move(width() - fab_->width() - 16, height() - fab_->height() - 16);
  fab_->raise();
}

// Computes the visible list again and uses the row as its index. The bounds check also rejects the
// spacer row, whose number equals the list's size.
void ArsivGezginiEkrani::dokun(int i) {
  const QList<ArsivGirdisi> g = gorunen();
  if (i < 0 || i >= g.size())
    return;
  if (g[i].klasorMu) {
    klasor_ = g[i].yol;
    goster();
    return;
  }
  arkaPlandaBaslat(dosyaAc(g[i]), u"ArsivGezgini"_s);
}

// Goes up one folder and returns true, or returns false at the top level so that the caller closes
// the screen. From "a/b" two calls lead to "a" and then to the top; the third returns false.
bool ArsivGezginiEkrani::geriYakala() {
  if (klasor_.isEmpty())
    return false;
  const qsizetype i = klasor_.lastIndexOf(u'/');
  klasor_ = i < 0 ? QString() : klasor_.left(i);
  goster();
  return true;
}

// Unpacks one entry into the archive's preview folder and opens the copy. The steps depend on
// their order: prepare the folder, work out the target, remove an old copy, extract, check the
// result, then choose a viewer. Its busy count stays raised until the opened page is closed.
QCoro::Task<void> ArsivGezginiEkrani::dosyaAc(ArsivGirdisi girdi) {
  QPointer<ArsivGezginiEkrani> ben(this);
  ++mesgul_;
  // Lowers the busy count on every way out, including an exception, and skips it when the screen
  // is gone.
  struct Bitir {
    QPointer<ArsivGezginiEkrani> e;
    ~Bitir() {
      if (e)
        --e->mesgul_;
    }
  } bitir{ben};
  // Folder creation and the checks on it touch the disk, so they run on a worker with a copy of
  // the archive path.
  QFuture<std::optional<QString>> hazirlik = QtConcurrent::run([a = arsiv_] { return _onizlemeHazirla(a); });
  const std::optional<QString> kok = co_await hazirlik;
  if (!ben)
    co_return;
  if (!kok) {
    bildir(AppL10n::t(u"arsiv_acilamadi"_s, {{u"hata"_s, AppL10n::t(u"arsiv_onizleme_yok"_s)}}));
    co_return;
  }
  const std::optional<QString> hedef = arsiv_gezgini::onizlemeYolu(*kok, girdi.yol);
  if (!hedef) {
    bildir(AppL10n::t(u"arsiv_acilamadi"_s, {{u"hata"_s, AppL10n::t(u"arsiv_girdi_disarida"_s)}}));
    co_return;
  }
  // Opening again unpacks again: the old copy goes first, so the new one takes its name.
  QFuture<void> silme = QtConcurrent::run([h = *hedef] { ::unlink(QFile::encodeName(h).constData()); });
  co_await silme;
  std::optional<Ariza> ariza;
  // Ends after two rounds at most: a second password failure gets none from parolaIste, and the
  // remaining error is then reported.
  for (;;) {
    QCoro::Task<int> is = ArsivServisi::cikar(arsiv_, *kok, parola_.value_or(QString()), QStringList{girdi.yol});
    try {
      [[maybe_unused]] const int sayi = co_await std::move(is);
      ariza.reset();
    } catch (const ArsivHatasi &h) {
      ariza = Ariza{h.mesaj, h.sifreli, true};
    } catch (const std::exception &e) {
      ariza = Ariza{QString::fromUtf8(e.what()), false, false};
    }
    if (!ben)
      co_return;
    if (!ariza || !ariza->sifreli)
      break;
    QCoro::Task<std::optional<QString>> soru = parolaIste();
    const std::optional<QString> p = co_await std::move(soru);
    if (!ben)
      co_return;
    if (!p)
      break;
  }
  if (ariza) {
    _kaydet(u"%1 açılamadı: %2"_s.arg(girdi.yol, ariza->mesaj));
    bildir(_arizaMetni(*ariza));
    co_return;
  }
  // The returned count is not used; what decides is whether a regular file now stands at the
  // expected place inside the preview folder.
  QFuture<bool> denetim = QtConcurrent::run([k = *kok, h = *hedef] { return _icerdeDosya(k, h); });
  const bool var = co_await denetim;
  if (!ben)
    co_return;
  if (!var) {
    bildir(AppL10n::t(u"arsiv_acilamadi"_s, {{u"hata"_s, AppL10n::t(u"arsiv_girdi_cikmadi"_s)}}));
    co_return;
  }
  // An archive inside the archive opens in a browser of its own, with its own password question.
  // This test comes before the media kinds and the external opener.
  if (ArsivServisi::arsivMi(*hedef)) {
    co_await _itVeBekle(new ArsivGezginiEkrani(*hedef, db_, cihazSecildi_));
    co_return;
  }
  if (const std::optional<QString> tur = DosyaTurleri::turBul(*hedef)) {
    // The viewer expects a shared list of gallery items, so the single file is wrapped in a
    // one-element list and opened at position 0.
    auto ogeler = std::make_shared<const std::vector<Oge>>(std::vector<Oge>{sentetikOge(*hedef, *tur)});
    co_await _itVeBekle(new MedyaGoruntuleyiciEkrani(db_, std::move(ogeler), 0));
    co_return;
  }
  QCoro::Task<void> acma =
      DosyaAcici::acVeyaKur(this, *hedef, [ben](const QString &m) {
        if (ben)
          ben->bildir(m);
      });
  co_await std::move(acma);
}

// No list means the whole archive; a list holds the entry paths to extract. The busy count covers
// the whole flow, including the time the result's file browser stays open.
QCoro::Task<void> ArsivGezginiEkrani::cikart(std::optional<QStringList> secilen) {
  if (!cikarmaVar())
    co_return;
  QPointer<ArsivGezginiEkrani> ben(this);
  ++mesgul_;
  ArsivCikartmaSecenekleri s;
  s.secilen = std::move(secilen);
  // A password already entered for listing or previewing is tried first, so the user is not asked
  // for it again.
  s.parola = parola_;
  // The screen's one question, so that a password given here serves what follows.
  s.parolaIste = [ben]() -> QCoro::Task<std::optional<QString>> {
    if (!ben)
      co_return std::nullopt;
    co_return co_await ben->parolaIste();
  };
  QCoro::Task<void> akis = arsiviCikartAkisi(this, arsiv_, db_, cihazSecildi_, std::move(s));
  co_await std::move(akis);
  // The count belongs to the screen, so it is lowered only if the screen outlived the flow.
  if (ben)
    --ben->mesgul_;
}

} // namespace kavilo
