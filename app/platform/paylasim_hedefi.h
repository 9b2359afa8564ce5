#pragma once

// Files that another program shares into this one through the system's share sheet.
//
// Where the platform has a share target, a start by share activation carries the shared
// items. Before the main window opens, the host copies each shared file into a fresh
// folder "kavilo_paylasim/<GUID>" under the temporary folder, reports the share done and
// appends the copies' paths to the application's arguments; the application treats
// them like files named on its command line. Shares without files (text, links) are
// reported done and add nothing. Import folders and copies are never removed here.
//
// Linux has no share target: `platformPaylasimHedefi()` answers an installation that is
// never activated by a share, so a start imports nothing and starts no thread. The
// import itself works on the interface below, which tests drive with an activation of
// their own.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kavilo {

// One share activation. Called on the import worker only; any member may throw, which
// ends the import (see paylasilanDosyalariAktar).
class PaylasimEtkinlestirmesi {
public:
  struct Oge {
    bool dosya = false; // a folder (or anything but a file) is skipped
    QString ad;         // the file's name, kept by the copy
    QString yol;        // where its bytes are read from
  };

  virtual ~PaylasimEtkinlestirmesi() = default;
  // Whether the shared data holds storage items (files or folders).
  virtual bool depolamaOgeleriVar() = 0;
  // The shared items, in the order the share lists them.
  virtual QList<Oge> ogeler() = 0;
  // Copies `oge` into `klasor` under `ad` and answers the copy's path; throws when the
  // copy fails.
  virtual QString kopyala(const Oge &oge, const QString &klasor, const QString &ad) = 0;
  // Tells the sharing program that the share is done.
  virtual void tamamlandiBildir() = 0;
};

// The platform's share target.
class PaylasimHedefi {
public:
  virtual ~PaylasimHedefi() = default;
  // Whether this installation can be a share target at all (the packaged installation).
  virtual bool paketliMi() = 0;
  // The share activation of this start, or none when the start was not one. Called on
  // the import worker.
  virtual std::unique_ptr<PaylasimEtkinlestirmesi> etkinlestirme() = 0;
};

// This platform's share target (Linux: never packaged, never activated).
std::unique_ptr<PaylasimHedefi> platformPaylasimHedefi();

// The paths of the copies of this start's shared files, in the share's order; empty
// unless the installation is packaged and the start is a share activation. Runs the
// import on one worker thread and returns when it has ended.
QStringList paylasilanDosyalariTopla(PaylasimHedefi &hedef);

// The import itself (the worker's body): copies each shared file into a new import
// folder and appends the copy's path to `sonuc`. A file that cannot be copied is left
// out; a failure reading the share ends the import with what it has, without reporting
// the share done.
void paylasilanDosyalariAktar(PaylasimHedefi &hedef, QStringList &sonuc);

// A new folder "kavilo_paylasim/<GUID>" under the temporary folder (the GUID in upper
// case, 36 characters, no braces); empty on failure.
QString paylasimKlasoruOlustur();

// The name a copy takes in `klasor`: `ad` when free, else "name (2).ext", "name (3).ext", …
QString benzersizAd(const QString &klasor, const QString &ad);

} // namespace kavilo
