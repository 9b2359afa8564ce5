#pragma once

// What a screen that stands as a home of its own (the file browser at its start page)
// needs of the shell above it: the left rail, the profile button that opens it, the
// theme-mode menu, going back to the shell's tabs and the shell's registered screens.
// The shell lives in a higher layer; start-up installs its implementation once. Until
// then there is none: callers leave the element out and log it once. UI thread only.

#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace kavilo {

class KabukArayuzu {
public:
  // The rail's actions a screen gives it (the rail owns no navigation).
  struct RailEylemleri {
    std::function<void(int sekme)> sekmeSecildi; // 0 gallery, 1 devices, 2 settings
    std::function<void()> eslestirBaslat;
    std::function<void()> baglantiYenile;
    std::function<void()> erisimGecmisiAc;
    std::function<void()> albumleriAc;
    std::function<void()> dosyalariAc;
    std::function<void()> baglantilariAc;
  };

  virtual ~KabukArayuzu() = default;

  // The shell's rail as a child of `ust`, `secili` its highlighted tab.
  virtual QWidget *railYap(QWidget *ust, int secili, RailEylemleri eylemler) = 0;
  // The rail's width for the window of `baglam`.
  virtual qreal railGenisligi(const QWidget *baglam) const = 0;
  // The profile button; `dokun` runs on its tap.
  virtual QWidget *profilDugmesiYap(QWidget *ust, std::function<void()> dokun) = 0;
  // Tells the button whether the rail is open beside it, and its widths.
  virtual void profilDugmesiAyarla(QWidget *dugme, bool railAcik, qreal railGenisligi, int enFazla) = 0;
  // The shell's icon and name; `dokun` runs on its tap.
  virtual QWidget *logoYap(QWidget *ust, std::function<void()> dokun) = 0;
  // The theme-mode menu (light, dark, system), owned by `ust`.
  virtual QMenu *temaMenusuYap(QWidget *ust) = 0;
  // Back to the navigator's first page, then the shell shows tab `sekme`.
  virtual void sekmeyeGit(int sekme) = 0;
  // Pushes the shell's registered screen `ad` ("albumler", "baglantilar",
  // "erisim_gecmisi"); false (logged) when none is registered.
  virtual bool ekranAc(const QString &ad) = 0;
};

// The installed implementation, or null.
KabukArayuzu *kabukArayuzu();
void kabukArayuzuAyarla(KabukArayuzu *a);

} // namespace kavilo
