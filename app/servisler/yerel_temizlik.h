#pragma once

// What removes this device's data: cache cleaning (every thumbnail path of the database
// forgotten, the files deleted) and the local wipe of a factory reset or an account
// deletion.
//
// Cache cleaning deletes only files inside the two thumbnail folders, "thumbs/yerel" and
// "thumbs/uzak" under the application-support folder, judged by the real path of the
// file's folder: a path that leads elsewhere ("..", a linked folder) is skipped, and a
// link inside them is removed itself, never what it points to. Skipped paths are counted
// in one log line. The files go on a worker in batches, so the UI loop runs between them.
//
// The wipe runs in the order that leaves a start after any cut safe: the setup flag goes
// first (a cut afterwards opens on the setup), then the database's thirteen tables, then
// the account keys in one save; the settings flow then removes the own profile photo
// (servisler/internet, a folder this one does not include). UI thread.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kavilo {

class AyarlarServisi;
class Veritabani;

namespace yerel_temizlik {

inline constexpr int kParti = 1000;

// The real paths of the two thumbnail folders under `destek` that exist.
QStringList thumbKokleri(const QString &destek);
// Whether `yol` names a file directly or deeper inside one of `gercekKokler` (as
// thumbKokleri gives them), by the real path of its folder.
bool thumbSilinebilir(const QString &yol, const QStringList &gercekKokler);

struct TemizlikSonucu {
  int silinen = 0;
  int atlanan = 0; // outside the thumbnail folders
  int yok = 0;     // no such file, or not deletable
};
// Deletes those of `yollar` that thumbSilinebilir allows, on the calling thread.
TemizlikSonucu dosyalariSil(const QStringList &yollar, const QStringList &gercekKokler);

// Empties every thumbnail path and failure stamp of the database and deletes the files
// those paths named under `destek`.
QCoro::Task<TemizlikSonucu> onbellegiTemizle(Veritabani &db, QString destek);

// The local wipe; false when a step failed (the steps after it still run, so what can
// go goes).
QCoro::Task<bool> yerelVeriyiSil(AyarlarServisi &ayarlar, Veritabani &db);

} // namespace yerel_temizlik

} // namespace kavilo
