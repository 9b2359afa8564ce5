#pragma once

// The fixed forms of archives: one entry of a listing, 7-Zip's technical listing
// (`l -slt -ba`) read into entries, and a listing completed into a tree. Plain values;
// any thread.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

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

// The entry `ad` (normal) is one of the selected paths or lies below one; every entry
// when there is no selection.
bool arsivSecimde(const QString &ad, const std::optional<QStringList> &secim);

// The entry `ad` (normal) lies below one of `baglar` (the normal names of link entries),
// whole components compared.
bool arsivBagAltinda(const QString &ad, const QSet<QString> &baglar);

// What an extraction with 7-Zip asks it for, from its technical listing of the archive,
// so that one bad entry never costs the good ones: the regular files to unpack by name
// (the "Path" as listed, for its list of names), the folders to make (normal names), and
// the entries refused, by normal name in listing order: links, names that are absolute or
// hold "..", entries below a link, and names a list of names can't hold (a line break).
// `secim`: only the entries arsivSecimde takes.
struct ArsivCikarmaPlani {
  QStringList dosyalar;
  QStringList klasorler;
  QStringList reddedilenler;
};
ArsivCikarmaPlani yediZipCikarmaPlani(const QByteArray &cikti, const std::optional<QStringList> &secim);

} // namespace kavilo
