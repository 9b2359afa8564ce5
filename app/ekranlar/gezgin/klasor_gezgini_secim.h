#pragma once

// What the file browser does with a selection, as plain values: which folders no delete
// or move may touch, the selected files resolved against the listing, the actions the
// selection bar offers, where a file opens, and the moves of a folder entry that is a
// link (as the link, its target untouched). Pure or single system calls; any thread.

#include "ekranlar/gezgin/klasor_gezgini_modeli.h"
#include "veritabani/kayitlar.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavilo::gezgin {

// The folders a delete or a drag-move refuses, by lexical canonical path: `sabit` as
// they are ("/", the home folder, every mount point, the sync folder) and every watched
// folder together with each folder above it.
struct Koruma {
  QStringList sabit;
  QStringList izlenen;
};
Koruma korumaKur(const QStringList &izlenen, const QStringList &baglamaNoktalari, const QString &ev,
                 const std::optional<QString> &esitleme);
bool korumali(const QString &yol, const Koruma &k);

// The key a file entry is selected by: its item's uuid, else "gezgin:" and its path.
QString dosyaAnahtari(const DosyaGirdi &d);
// The selected files as items, in selection order: a listed entry's item; else, for a
// "gezgin:" key whose file exists (not a folder), a synthetic item of its kind
// ("dokuman" when none). Any other key is skipped.
std::vector<Oge> seciliOgeleriCoz(const Model &m, const QStringList &anahtarlar);

// The selection bar for `klasorSayisi` folders and the resolved files.
struct SecimCubugu {
  QString baslik;           // "<n> seçili"
  bool sabitle = false;     // pin or unpin: exactly one folder and no file
  bool cikart = false;      // unpack: exactly one file, an archive, and no folder
  bool dosyaEylemi = false; // share, cut, copy: at least one file
  bool sil = false;         // at least one file or folder
};
SecimCubugu secimCubugu(int klasorSayisi, const std::vector<Oge> &dosyalar);

// Where a file opens: the archive browser, the viewer (it has a kind), or the desktop's
// program through the opener (no kind; the in-app types go there as well).
enum class Acilis {
  arsiv,
  goruntuleyici,
  disari
};
Acilis acilisYolu(const QString &yol, const QString &tur);

// Whether `yol` itself is a symbolic link (never followed).
bool baglantiMi(const QString &yol);
// Removes the link `yol` (only a link): true when it is gone.
bool baglantiyiSil(const QString &yol);
// Moves the link `yol` into `hedefKlasor` under a free " (n)" name, never replacing:
// its new path, or none.
std::optional<QString> baglantiyiTasi(const QString &yol, const QString &hedefKlasor);

} // namespace kavilo::gezgin
