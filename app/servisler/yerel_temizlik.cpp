/*
 * Clears cached thumbnails and wipes local data. For the cache, the database gives up its
 * thumbnail paths first, the permitted roots are resolved once, and the paths then go batch by
 * batch to a worker, where a path's folder must lie in one of those roots before the file is
 * unlinked. The wipe awaits three steps in a fixed order and folds their failures into one flag.
 */
#include "servisler/yerel_temizlik.h"

#include "servisler/ayarlar_servisi.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>

#include <unistd.h>

namespace kavilo::yerel_temizlik {

QStringList thumbKokleri(const QString &destek) {
  QStringList l;
  for (const char *alt : {"thumbs/yerel", "thumbs/uzak"}) {
    const QString gercek = QFileInfo(QDir(destek).filePath(QString::fromLatin1(alt))).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist. Kept as a root, the empty
    // string would make the prefix tested in thumbSilinebilir a bare "/", which every absolute
    // path matches.
    if (!gercek.isEmpty())
      l << gercek;
  }
  return l;
}

bool thumbSilinebilir(const QString &yol, const QStringList &gercekKokler) {
  if (yol.isEmpty() || !QDir::isAbsolutePath(yol))
    return false;
  // Folding ".." first means the folder judged is the one really named: "thumbs/yerel/../x.jpg"
  // becomes "thumbs/x.jpg", which is in neither root.
  const QFileInfo bilgi(QDir::cleanPath(yol));
  if (bilgi.fileName().isEmpty() || bilgi.fileName() == QLatin1String("..") || bilgi.fileName() == QLatin1String("."))
    return false;
  // The folder's real path, not the file's: a link in the folder is judged where it
  // lies, and removing it removes the link.
  const QString klasor = QFileInfo(bilgi.path()).canonicalFilePath();
  if (klasor.isEmpty())
    return false;
  // The added slash keeps a sibling such as "thumbs/yerel2" from passing as part of
  // "thumbs/yerel".
  for (const QString &kok : gercekKokler)
    if (klasor == kok || klasor.startsWith(kok + QLatin1Char('/')))
      return true;
  return false;
}

TemizlikSonucu dosyalariSil(const QStringList &yollar, const QStringList &gercekKokler) {
  TemizlikSonucu s;
  // Thumbnails share a few folders: each folder's real path is asked once.
  QHash<QString, bool> klasorIzni;
  for (const QString &yol : yollar) {
    if (yol.isEmpty())
      continue;
    const QString temiz = QDir::cleanPath(yol);
    const qsizetype kesme = temiz.lastIndexOf(QLatin1Char('/'));
    const QString klasor = kesme > 0 ? temiz.left(kesme) : QString();
    auto it = klasorIzni.constFind(klasor);
    if (it == klasorIzni.cend())
      it = klasorIzni.insert(klasor, thumbSilinebilir(temiz, gercekKokler));
    // The verdict depends on the folder alone: a cleaned path's last part is never "." or
    // "..", and a relative path is refused whatever its folder.
    if (!*it) {
      ++s.atlanan;
      continue;
    }
    // A path listed twice counts once as silinen and then as yok, because the second unlink finds
    // nothing.
    if (::unlink(QFile::encodeName(temiz).constData()) == 0)
      ++s.silinen;
    else
      ++s.yok;
  }
  return s;
}

QCoro::Task<TemizlikSonucu> onbellegiTemizle(Veritabani &db, QString destek) {
  // The paths leave the database before any file goes, so an interruption can leave stray files
  // but no row naming a deleted thumbnail.
  auto sifirla = db.turevler().tumThumbnailleriSifirla();
  const QStringList yollar = co_await sifirla;
  const QStringList kokler = thumbKokleri(destek);
  TemizlikSonucu toplam;
  for (qsizetype i = 0; i < yollar.size(); i += kParti) {
    const QStringList parti = yollar.mid(i, kParti);
    // The worker gets its own copies of the lists, and each batch is awaited before the next
    // starts, so the totals need no lock. 2500 paths run as 1000, 1000 and 500.
    auto is = QtConcurrent::run([parti, kokler] { return dosyalariSil(parti, kokler); });
    const TemizlikSonucu s = co_await is;
    toplam.silinen += s.silinen;
    toplam.atlanan += s.atlanan;
    toplam.yok += s.yok;
  }
  if (toplam.atlanan > 0)
    qWarning().noquote()
        << QStringLiteral("YerelTemizlik: küçük resim klasörleri dışındaki %1 yol atlandı.").arg(toplam.atlanan);
  qInfo().noquote() << QStringLiteral("YerelTemizlik: önbellek temizlendi: %1 dosya silindi.").arg(toplam.silinen);
  co_return toplam;
}

QCoro::Task<bool> yerelVeriyiSil(AyarlarServisi &ayarlar, Veritabani &db) {
  bool tamam = true;
  auto kurulum = ayarlar.kurulumTamamKaldir();
  if (!co_await kurulum) {
    qWarning().noquote() << QStringLiteral("YerelTemizlik: kurulum işareti silinemedi.");
    tamam = false;
  }
  // A database failure arrives as an exception, not as false; uncaught, it would leave the
  // coroutine before the account keys are reset.
  try {
    auto sil = db.turevler().tumVeriyiSil();
    co_await sil;
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("YerelTemizlik: veritabanı silinemedi: ") + QString::fromUtf8(e.what());
    tamam = false;
  }
  auto anahtarlar = ayarlar.fabrikaAyarlarinaSifirla();
  if (!co_await anahtarlar) {
    qWarning().noquote() << QStringLiteral("YerelTemizlik: hesap anahtarları silinemedi.");
    tamam = false;
  }
  co_return tamam;
}

} // namespace kavilo::yerel_temizlik
