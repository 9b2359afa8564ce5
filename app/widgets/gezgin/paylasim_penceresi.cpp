/*
 * Builds a dialog whose rows hand a list of file paths to the clipboard, to a file manager or to a
 * folder copy. The copy path asks for the folder on the UI thread, then a worker writes each file
 * to a temporary and moves it to its final name, and the result returns to the status label. The
 * dialog can be destroyed during either wait, so the coroutines hold it through QPointer and look
 * again after each one.
 */
#include "widgets/gezgin/paylasim_penceresi.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "platform/yazmadan_tasima.h"
#include "widgets/gezgin/klasor_secici.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kavilo {

namespace {

PaylasimPenceresi::Gosterici &gosterici() {
  static PaylasimPenceresi::Gosterici g;
  return g;
}

void masaustundeGoster(const QStringList &yollar) {
  QStringList uriler;
  for (const QString &y : yollar)
    uriler << QUrl::fromLocalFile(y).toString(QUrl::FullyEncoded);
  QDBusConnection oturum = QDBusConnection::sessionBus();
  const QString servis = QStringLiteral("org.freedesktop.FileManager1");
  // Only a service that currently owns the name counts. The send below queues the message without
  // waiting for a reply, so returning means it was sent, not that a window appeared.
  if (oturum.isConnected() && oturum.interface() && oturum.interface()->isServiceRegistered(servis)) {
    QDBusMessage m = QDBusMessage::createMethodCall(servis, QStringLiteral("/org/freedesktop/FileManager1"), servis,
                                                    QStringLiteral("ShowItems"));
    m << uriler << QString();
    if (oturum.send(m))
      return;
  }
  // No file manager answers on the bus: its folder, which opens nothing of the files.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(yollar.value(0)).absolutePath()));
}

// Copies `kaynak` into a hidden temporary in `klasor`; the temporary's path or empty.
QString geciciKopya(const QString &kaynak, const QString &klasor) {
  const QByteArray k = QFile::encodeName(kaynak);
  // O_NOFOLLOW refuses a path whose last part is a symbolic link. The type is then checked on the
  // open descriptor, not the path, so the file checked is the file read even if the name is
  // changed in between.
  const int girdi = ::open(k.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (girdi < 0)
    return {};
  struct stat st {};
  if (::fstat(girdi, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(girdi);
    return {};
  }
  // The temporary sits in the target folder itself, so placing it later is a rename within one
  // directory.
  const QString gecici = klasor + QStringLiteral("/.kavilo-kopya-") + QUuid::createUuid().toString(QUuid::Id128);
  const QByteArray g = QFile::encodeName(gecici);
  // For example, a source of mode 0755 gives 0644, and 0600 stays 0600.
  const mode_t kip = st.st_mode & 0666;
  // O_EXCL makes the open fail if the name exists, so nothing already there is written into.
  const int cikti = ::open(g.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kip);
  if (cikti < 0) {
    ::close(girdi);
    return {};
  }
  bool tamam = true;
  char tampon[1 << 16];
  for (;;) {
    const ssize_t n = ::read(girdi, tampon, sizeof tampon);
    if (n == 0)
      break;
    if (n < 0) {
      // A signal that interrupts the call is no failure; the same read is tried again.
      if (errno == EINTR)
        continue;
      tamam = false;
      break;
    }
    // A write may take less than asked: if 65536 bytes were read and 40000 accepted, the next
    // round starts at offset 40000 with 25536 left.
    for (ssize_t yazilan = 0; yazilan < n;) {
      const ssize_t w = ::write(cikti, tampon + yazilan, static_cast<size_t>(n - yazilan));
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        tamam = false;
        break;
      }
      yazilan += w;
    }
    if (!tamam)
      break;
  }
  // The umask may have kept bits the source had; never more than the source's read and
  // write bits, and never execute.
  tamam = tamam && ::fchmod(cikti, kip) == 0 && ::fsync(cikti) == 0;
  // close comes first in the expression so that it runs even after an earlier failure; its own
  // error counts too, as a delayed write error may surface there.
  tamam = ::close(cikti) == 0 && tamam;
  ::close(girdi);
  if (!tamam) {
    ::unlink(g.constData());
    return {};
  }
  return gecici;
}

} // namespace

QMimeData *paylasimPanoVerisi(const QStringList &yollar) {
  // The object has no parent: the caller owns it until it is passed on, as to the clipboard, which
  // takes ownership.
  auto *m = new QMimeData;
  QList<QUrl> urller;
  QByteArray gnome = "copy";
  for (const QString &y : yollar) {
    const QUrl u = QUrl::fromLocalFile(QFileInfo(y).absoluteFilePath());
    urller << u;
    gnome += '\n' + u.toEncoded();
  }
  m->setUrls(urller);
  m->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  return m;
}

QStringList paylasimKopyalariniKaydet(const QStringList &yollar, const QString &klasor) {
  QStringList sonuc;
  for (const QString &y : yollar) {
    const QString gecici = geciciKopya(y, klasor);
    if (gecici.isEmpty()) {
      qWarning().noquote() << QStringLiteral("PaylasimPenceresi: kopyalanamadı: ") + QFileInfo(y).fileName();
      continue;
    }
    TasimaHatasi hata;
    // The name passed is only a wish; the path returned is the one really taken and is what the
    // caller gets. On failure the temporary is still there and has to be removed here.
    const auto yer = yazmadanTasi(gecici, klasor + u'/' + QFileInfo(y).fileName(), TasimaAdlandirma::dosya, &hata);
    if (!yer) {
      QFile::remove(gecici);
      qWarning().noquote() << QStringLiteral("PaylasimPenceresi: yerleştirilemedi: ") + QFileInfo(y).fileName() +
                                  QStringLiteral(" (") + hata.metin + u')';
      continue;
    }
    sonuc << *yer;
  }
  return sonuc;
}

PaylasimPenceresi::Gosterici PaylasimPenceresi::gostericiAyarla(Gosterici g) {
  return std::exchange(gosterici(), std::move(g));
}

PaylasimPenceresi::PaylasimPenceresi(QStringList yollar, QWidget *ust) : QDialog(ust), yollar_(std::move(yollar)) {
  setObjectName(QStringLiteral("paylasimPenceresi"));
  setWindowTitle(AppL10n::t(QStringLiteral("paylasim_baslik")));
  auto *v = new QVBoxLayout(this);
  auto *baslik = new QLabel(
      AppL10n::t(QStringLiteral("paylasim_dosya_sayisi"), {{QStringLiteral("n"), QString::number(yollar_.size())}}),
      this);
  QFont kalin = baslik->font();
  kalin.setBold(true);
  baslik->setFont(kalin);
  v->addWidget(baslik);
  // Adds one row to the layout. The object name `ad` identifies the button independently of its
  // translated text, and the connection ends with the window because the window is its context.
  auto satir = [this, v](const char *ad, const QString &simge, const QString &metin, auto eylem) {
    auto *b = new QPushButton(simge + QStringLiteral("  ") + metin, this);
    b->setObjectName(QString::fromLatin1(ad));
    b->setFlat(true);
    b->setMinimumHeight(44);
    b->setStyleSheet(QStringLiteral("text-align:left;padding:0 12px;"));
    connect(b, &QPushButton::clicked, this, eylem);
    v->addWidget(b);
  };
  satir("panoya", QStringLiteral("⧉"), AppL10n::t(QStringLiteral("paylasim_panoya_kopyala")),
        [this] { panoyaKopyala(); });
  satir("goster", QStringLiteral("📂"), AppL10n::t(QStringLiteral("paylasim_dosya_yoneticisinde_goster")),
        [this] { dosyaYoneticisindeGoster(); });
  satir("kaydet", QStringLiteral("⤓"), AppL10n::t(QStringLiteral("paylasim_klasore_kaydet")), [this] {
    QPointer<PaylasimPenceresi> ben(this);
    // The coroutine takes the pointer as a parameter, not a capture: parameters are moved into its
    // frame, while captures would die with the temporary lambda at its first suspension.
    arkaPlandaBaslat(
        [](QPointer<PaylasimPenceresi> ben) -> QCoro::Task<void> {
          if (!ben)
            co_return;
          auto is = ben->klasoreKaydet();
          co_await is;
        }(ben),
        QStringLiteral("PaylasimPenceresi"));
  });
  durum_ = new QLabel(this);
  durum_->setObjectName(QStringLiteral("durum"));
  durum_->setWordWrap(true);
  durum_->setTextFormat(Qt::PlainText);
  durum_->hide();
  v->addWidget(durum_);
  auto *kapat = new QPushButton(AppL10n::t(QStringLiteral("kapat")), this);
  kapat->setObjectName(QStringLiteral("kapat"));
  // Accepting emits `finished`, which is what `ac` waits for.
  connect(kapat, &QPushButton::clicked, this, &QDialog::accept);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(kapat);
  v->addLayout(h);
  setMinimumWidth(340);
}

void PaylasimPenceresi::durumYaz(const QString &metin) {
  durum_->setText(metin);
  durum_->setVisible(!metin.isEmpty());
}

void PaylasimPenceresi::panoyaKopyala() {
  QApplication::clipboard()->setMimeData(paylasimPanoVerisi(yollar_));
  durumYaz(AppL10n::t(QStringLiteral("paylasim_panoya_kopyalandi")));
}

void PaylasimPenceresi::dosyaYoneticisindeGoster() {
  if (yollar_.isEmpty())
    return;
  if (gosterici())
    gosterici()(yollar_);
  else
    masaustundeGoster(yollar_);
}

QCoro::Task<QStringList> PaylasimPenceresi::klasoreKaydet() {
  // The system dialog runs its own event loop, in which this window can be deleted; `ben` is
  // therefore tested before any member is read.
  QPointer<PaylasimPenceresi> ben(this);
  const auto klasor = klasorSec(this, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  if (!klasor || !ben)
    co_return {};
  // The worker gets its own copies, and the code after the wait uses these locals, so neither
  // needs the window to be alive.
  const QStringList yollar = yollar_;
  const QString hedef = *klasor;
  auto is = QtConcurrent::run([yollar, hedef] { return paylasimKopyalariniKaydet(yollar, hedef); });
  QStringList kopyalar = co_await is;
  // With the window gone only the message is dropped; the paths are still returned. If one of
  // three files was skipped, the text gets n = 2 and toplam = 3.
  if (ben)
    ben->durumYaz(
        AppL10n::t(QStringLiteral("paylasim_kaydedildi"), {{QStringLiteral("n"), QString::number(kopyalar.size())},
                                                           {QStringLiteral("toplam"), QString::number(yollar.size())},
                                                           {QStringLiteral("klasor"), QFileInfo(hedef).fileName()}}));
  co_return kopyalar;
}

QCoro::Task<void> PaylasimPenceresi::ac(QWidget *baglam, QStringList yollar) {
  if (!baglam || yollar.isEmpty())
    co_return;
  // `open` returns at once, and the parent window may delete the dialog during the wait, hence the
  // pointer and the test before deletion. deleteLater leaves the dialog intact until the code that
  // emitted `finished` has returned.
  QPointer<PaylasimPenceresi> d = new PaylasimPenceresi(std::move(yollar), baglam->window());
  d->setWindowModality(Qt::WindowModal);
  d->open();
  QDialog *ham = d;
  co_await qCoro(ham, &QDialog::finished);
  if (d)
    d->deleteLater();
}

} // namespace kavilo
