#pragma once

// The command line of a start, read into what it asks for. Pure apart from the file
// check; the `kavilo` launcher (host/) reads it too, before the hand-off, so it needs
// nothing but Qt Core.

#include <QString>
#include <QStringList>

#include <functional>

namespace kavilo {

// What a start was asked for on its command line.
struct BaslangicArgumanlari {
  QStringList yollar;  // absolute paths of the named files that exist, in order
  QString kisi;        // the person to send to ("" none)
  bool hemen = false;  // send at once, with the person
  bool kisiye = false; // the files go to a person (named, or chosen on the send screen)
  bool gizli = false;  // start hidden

  bool operator==(const BaslangicArgumanlari &) const = default;
};

// Reads the arguments as the table below says; pure apart from `dosyaMi`, which answers
// whether an absolute path names an existing file (not a folder); by default it looks.
//
//   a path of an existing file   a file to share; made absolute against `baslangicKlasoru`
//   --kisi NAME, --kisi=NAME     the person (the last one by position wins); "--kisi" as
//                                the last argument names nobody; the name itself is also
//                                taken as a path when such a file exists
//   --hemen                      send at once
//   --kisiye                     the files go to a person (also set by a non-empty name)
//   --gizli                      start hidden
//   any other "-…" argument      ignored (e.g. --ac: the path after it is what counts)
//
// Arguments naming folders or missing files, and empty ones (an argument the host could
// not read as UTF-8 arrives empty), are dropped without a message.
BaslangicArgumanlari argumanlariOku(const QStringList &argumanlar, const QString &baslangicKlasoru,
                                    const std::function<bool(const QString &)> &dosyaMi = {});

} // namespace kavilo
