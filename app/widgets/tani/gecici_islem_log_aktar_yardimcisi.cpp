/*
 * Takes the report from the log service and either writes it to a file or puts it on the
 * clipboard, then tells the outcome over the calling widget. The export builds the report first,
 * hands only the file write to a task and checks after the wait that the widget is still on
 * screen. A saved file brings up a small message whose button opens the folder, through a
 * replaceable opener, the session bus or the desktop's default handler.
 */
#include "widgets/tani/gecici_islem_log_aktar_yardimcisi.h"

#include "cekirdek/gorev.h"
#include "platform/atomik_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The opener slot is one for the whole program and is built on first use; while it is empty,
// klasoruAc asks the desktop.
GeciciIslemLogAktarYardimcisi::KlasorAcici &_klasorAcici() {
  static GeciciIslemLogAktarYardimcisi::KlasorAcici a;
  return a;
}

bool _ekranda(const QPointer<QWidget> &w) { return w && w->isVisible(); }

} // namespace

// An empty support folder is passed on as an empty path, which dosyayaYaz refuses; joined as
// usual, the path would begin at the root as "/tani_loglari".
QString GeciciIslemLogAktarYardimcisi::klasor() {
  const QString destek = klasorler::destek();
  return destek.isEmpty() ? QString() : destek + u'/' + kKlasor;
}

std::optional<QString> GeciciIslemLogAktarYardimcisi::dosyayaYaz(const QString &klasor, const QString &ad,
                                                                  const QByteArray &veri, QString *hata) {
  if (klasor.isEmpty()) {
    if (hata)
      *hata = u"uygulama destek klasörü yok"_s;
    return std::nullopt;
  }
  const QFileInfo k(klasor);
  if (k.exists() && !k.isDir()) {
    if (hata)
      *hata = klasor + u" bir klasör değil"_s;
    return std::nullopt;
  }
  if (!klasorler::olustur(klasor, true) || !QFileInfo(klasor).isDir()) {
    if (hata)
      *hata = klasor + u" oluşturulamadı"_s;
    return std::nullopt;
  }
  // A folder that was already there may have wider rights, so they are set to the owner's alone on
  // each write.
  QFile::setPermissions(klasor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString yol = klasor + u'/' + ad;
  QString neden;
  if (!atomikYaz(yol, veri, true, &neden)) {
    if (hata)
      *hata = neden.isEmpty() ? yol + u" yazılamadı"_s : neden;
    return std::nullopt;
  }
  return yol;
}

QCoro::Task<void> GeciciIslemLogAktarYardimcisi::disaAktar(QWidget *b, QString arama,
                                                           std::optional<QList<IslemLogSeviye>> seviyeler) {
  // The raw pointer would not show that the widget died during the co_await below; the QPointer
  // does. The search text and the levels are taken by value, so the coroutine holds its own
  // copies.
  QPointer<QWidget> baglam(b);
  if (!_ekranda(baglam))
    co_return;
  const QByteArray veri = GeciciIslemLogServisi::aiAnalizRaporuBaytlari(arama, seviyeler);
  if (veri.isEmpty()) {
    KisaBildirim::goster(baglam, u"Dışa aktarılacak kayıt yok — önce kaydı başlatın"_s);
    co_return;
  }
  const QString k = klasor();
  const QString ad = GeciciIslemLogServisi::disariAktarDosyaAdi();
  // The lambda owns copies of the folder, name and bytes, so it needs neither the widget nor this
  // frame while it runs.
  auto yazim = isciyeVer([k, ad, veri] {
    QString hata;
    const std::optional<QString> yol = dosyayaYaz(k, ad, veri, &hata);
    return std::make_pair(yol, hata);
  });
  const std::pair<std::optional<QString>, QString> sonuc = co_await std::move(yazim);
  const std::optional<QString> &yol = sonuc.first;
  const QString &hata = sonuc.second;
  if (!_ekranda(baglam))
    co_return;
  if (!yol) {
    qWarning().noquote() << u"İşlemGünlüğü: dışa aktarma hatası: "_s + hata;
    KisaBildirim::goster(baglam, u"Dışa aktarma hatası: "_s + hata);
    co_return;
  }
  new EylemliBildirim(baglam, u"Kaydedildi: "_s + *yol, u"Klasörü aç"_s, [k] { klasoruAc(k); });
}

QCoro::Task<void> GeciciIslemLogAktarYardimcisi::panoyaKopyala(QWidget *b, QString arama,
                                                               std::optional<QList<IslemLogSeviye>> seviyeler) {
  QPointer<QWidget> baglam(b);
  if (!_ekranda(baglam))
    co_return;
  const QString metin = GeciciIslemLogServisi::aiAnalizRaporu(arama, seviyeler);
  if (metin.isEmpty()) {
    KisaBildirim::goster(baglam, u"Kopyalanacak kayıt yok"_s);
    co_return;
  }
  QGuiApplication::clipboard()->setText(metin);
  KisaBildirim::goster(baglam, u"AI analiz raporu panoya kopyalandı"_s);
  co_return;
}

GeciciIslemLogAktarYardimcisi::KlasorAcici GeciciIslemLogAktarYardimcisi::klasorAciciAyarla(KlasorAcici a) {
  return std::exchange(_klasorAcici(), std::move(a));
}

void GeciciIslemLogAktarYardimcisi::klasoruAc(const QString &klasor) {
  if (const KlasorAcici &a = _klasorAcici()) {
    a(klasor);
    return;
  }
  QDBusConnection oturum = QDBusConnection::sessionBus();
  const QString servis = u"org.freedesktop.FileManager1"_s;
  // interface() is null without a bus connection. Only a file manager already registered on the
  // bus is asked; otherwise the default handler opens the folder.
  if (oturum.isConnected() && oturum.interface() && oturum.interface()->isServiceRegistered(servis)) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(servis, u"/org/freedesktop/FileManager1"_s, servis, u"ShowFolders"_s);
    m << QStringList{QUrl::fromLocalFile(klasor).toString(QUrl::FullyEncoded)} << QString();
    if (oturum.send(m))
      return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(klasor));
}

// ---- The message with an action

EylemliBildirim::EylemliBildirim(QWidget *ust, const QString &metin, const QString &eylem, std::function<void()> f)
    : QWidget(ust), f_(std::move(f)) {
  // The style sheet selects by this object name, and a QWidget subclass paints a style sheet
  // background only with WA_StyledBackground.
  setObjectName(u"eylemliBildirim"_s);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(u"#eylemliBildirim{background:rgba(40,40,40,235);border-radius:8px;}"
                "QLabel{color:white;} QPushButton{color:#90caf9;border:none;font-weight:600;padding:4px 8px;}"
                "QToolButton{color:white;border:none;}"_s);
  auto *l = new QHBoxLayout(this);
  l->setContentsMargins(14, 8, 8, 8);
  etiket_ = new QLabel(metin, this);
  etiket_->setTextFormat(Qt::PlainText);
  etiket_->setWordWrap(true);
  etiket_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->addWidget(etiket_, 1);
  auto *d = new QPushButton(eylem, this);
  d->setObjectName(u"eylem"_s);
  connect(d, &QPushButton::clicked, this, &EylemliBildirim::eylemiKullan);
  l->addWidget(d);
  auto *kapat = new QToolButton(this);
  kapat->setObjectName(u"kapat"_s);
  kapat->setText(u"✕"_s);
  connect(kapat, &QToolButton::clicked, this, &QObject::deleteLater);
  l->addWidget(kapat);
  // One at a time over a parent.
  for (auto *onceki : ust->findChildren<EylemliBildirim *>(Qt::FindDirectChildrenOnly))
    if (onceki != this)
      onceki->deleteLater();
  // A child widget does not follow its parent's size by itself, so the filter places the message
  // anew on each resize of the parent.
  ust->installEventFilter(this);
  yerlestir();
  show();
  raise();
}

QString EylemliBildirim::metin() const { return etiket_->text(); }

void EylemliBildirim::eylemiKullan() {
  if (f_)
    f_();
  deleteLater();
}

bool EylemliBildirim::eventFilter(QObject *nesne, QEvent *olay) {
  if (nesne == parent() && olay->type() == QEvent::Resize)
    yerlestir();
  return QWidget::eventFilter(nesne, olay);
}

void EylemliBildirim::yerlestir() {
  auto *ust = parentWidget();
  // A parent 500 px wide gives 476 px with 12 px at each side; one 1000 px wide gives the limit of
  // 640 px, placed at x = 180.
  const int w = std::min(ust->width() - 24, 640);
  // The wrapped label makes the height depend on the width; sizeHint() serves when the layout
  // gives no such height.
  resize(w, heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height());
  move((ust->width() - width()) / 2, ust->height() - height() - 16);
}

} // namespace kavilo
