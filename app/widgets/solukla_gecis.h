#pragma once

// The fading page transition: a page fades in over 220 ms when it opens and out over
// 180 ms when it closes.

class QPropertyAnimation;
class QWidget;

namespace kavilo {

enum class GecisYonu {
  acilis,
  kapanis
};

inline constexpr int soluklaAcilisMs = 220;
inline constexpr int soluklaKapanisMs = 180;

// Builds (does not start) the fade of `sayfa` for one direction: an opacity effect on
// the page, animated linearly. A fade that reverses one still running starts from the
// opacity reached, over the matching share of its duration, and stops the other. When
// an opening ends the effect is removed, so the open page draws without it; after a
// closing the page stays transparent for the caller to hide or delete. The animation
// belongs to the page; start it with QAbstractAnimation::DeleteWhenStopped.
QPropertyAnimation *soluklaGecis(QWidget *sayfa, GecisYonu yon);

} // namespace kavilo
