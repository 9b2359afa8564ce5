#pragma once

// The app bar of the pushed screens of the home (album list, social apps, sharing): 56 px,
// a back or close button that leaves the screen, the title as plain text. And the leaving
// itself: through the navigator when the screen was pushed, else it is hidden and
// deleted (tests).

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace kavilo {

enum class CubukDugmesi {
  geri,
  kapat
};

QWidget *ekranCubuguYap(const QString &baslik, CubukDugmesi dugme, std::function<void()> ayril, QWidget *ust);

// The top bar of a full-screen browser page (archive, folder picker): 56 px, a back button
// named `geriAdi` that runs `geri`; the page adds its title and buttons to `yatay`.
struct UstCubuk {
  QWidget *cubuk;
  QHBoxLayout *yatay;
  QToolButton *geri;
};
UstCubuk ustCubukYap(QWidget *ust, const QString &geriAdi, std::function<void()> geri);

void ekraniKapat(QWidget *ekran);

} // namespace kavilo
