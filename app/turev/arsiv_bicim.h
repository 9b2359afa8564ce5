#pragma once

// The fixed forms of archives: one entry of a listing, 7-Zip's technical listing
// (`l -slt -ba`) read into entries, and a listing completed into a tree. Plain values;
// any thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavilo {

struct ArsivGirdisi {
  QString yol; // inside the archive, "/" separated, no leading or trailing "/"
  qint64 boyut = 0;
  bool klasorMu = false;

  QString ad() const;  // after the last "/"
  QString ust() const; // before the last "/", "" at the top
  bool operator==(const ArsivGirdisi &) const = default;
};

// The entries of a technical listing: one per block whose "Path" is not empty.
QList<ArsivGirdisi> yediZipSltCoz(const QByteArray &cikti);

// The entries followed by the folders that only appear in their paths, nearest first.
QList<ArsivGirdisi> arsivAgaciniTamamla(QList<ArsivGirdisi> girdiler);

// An entry name as "/" separated, without leading or trailing "/".
QString arsivAdiNormal(QString ad);

// Whether an entry of this name (as the archive holds it) may be written: not absolute
// ("/…", "\\…", "C:…") and without a ".." segment. Others are listed, never written.
bool arsivAdiYazilabilir(const QString &ham);

// The entries of a technical listing that must not be written, by their normal name and
// by the name 7-Zip gives them inside its output folder (".." and "." segments dropped):
// a refused name (above), a symbolic or hard link.
QStringList yediZipYazilmazlar(const QByteArray &cikti);

} // namespace kavilo
