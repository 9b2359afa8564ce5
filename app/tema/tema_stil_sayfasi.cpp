// The application's QPalette and style sheet for a theme.

#include "tema/renk_islemleri.h"
#include "tema/sakin_yuzey.h"

#include <QPalette>

namespace kavilo {

namespace {

// Writes a colour the way style sheets read it, with alpha as a fraction of three decimals: black
// at alpha 128 becomes rgba(0, 0, 0, 0.502). QString::number ignores the locale, so the decimal
// sign stays a dot.
QString css(const QColor &c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::number(c.alphaF(), 'f', 3));
}

} // namespace

// Fills the palette in two passes: first each role for all colour groups, then the few roles that
// look different when disabled. The window, base and shadow colours come from `SadeTema`, the
// others from the colour scheme.
QPalette SakinYuzey::palet(const Tema &tema) {
  const RenkSemasi &c = tema.renkler;
  const SadeTema r = SadeTema::al(tema);
  QPalette p;
  auto hepsi = [&p](QPalette::ColorRole rol, const QColor &renk) { p.setColor(QPalette::All, rol, renk); };
  hepsi(QPalette::Window, r.zemin);
  hepsi(QPalette::WindowText, c.onSurface);
  hepsi(QPalette::Base, r.yuzey);
  hepsi(QPalette::AlternateBase, c.surfaceContainerHighest);
  hepsi(QPalette::Text, c.onSurface);
  hepsi(QPalette::Button, c.surfaceContainerHigh);
  hepsi(QPalette::ButtonText, c.onSurface);
  hepsi(QPalette::BrightText, c.onPrimary);
  hepsi(QPalette::Highlight, c.primary);
  hepsi(QPalette::HighlightedText, c.onPrimary);
  hepsi(QPalette::ToolTipBase, c.inverseSurface);
  hepsi(QPalette::ToolTipText, c.inverseOnSurface);
  hepsi(QPalette::PlaceholderText, c.onSurfaceVariant);
  hepsi(QPalette::Link, c.primary);
  // Visited links get the same colour as new ones, so the two look alike.
  hepsi(QPalette::LinkVisited, c.primary);
  hepsi(QPalette::Light, c.surfaceContainerLowest);
  hepsi(QPalette::Midlight, c.surfaceContainerHigh);
  hepsi(QPalette::Mid, c.outlineVariant);
  hepsi(QPalette::Dark, c.outline);
  hepsi(QPalette::Shadow, r.golgeRengi);
  // Has to come after the calls above: they write all groups, the disabled one included, and would
  // overwrite these faded colours.
  const QColor soluk = renk::opaklikla(c.onSurface, 0.38);
  for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, rol, soluk);
  // The disabled selection fades its background alone; its text keeps the colour set for all
  // groups.
  p.setColor(QPalette::Disabled, QPalette::Highlight, renk::opaklikla(c.onSurface, 0.12));
  return p;
}

// Builds the sheet block by block, one kind of widget at a time. Within a block the place numbers
// follow the order of the arguments, and a number used twice repeats the same colour, so inserting
// an argument means renumbering the text.
QString SakinYuzey::stilSayfasi(const Tema &tema) {
  const RenkSemasi &c = tema.renkler;
  const SadeTema r = SadeTema::al(tema);
  QString s;
  s += QStringLiteral(
           "QToolTip { color: %1; background-color: %2; border: none; border-radius: 6px; padding: 4px 8px; }\n")
           .arg(css(c.inverseOnSurface), css(c.inverseSurface));
  // The outline colour %3 serves both the menu's border and its separators. The selected entry
  // changes its background and keeps the text colour.
  s += QStringLiteral(
           "QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 6px; }\n"
           "QMenu::item { padding: 6px 14px; border-radius: 10px; }\n"
           "QMenu::item:selected { background-color: %4; }\n"
           "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }\n")
           .arg(css(c.surfaceContainerHigh), css(c.onSurface), css(c.outlineVariant), css(r.seciliYuzey));
  s += QStringLiteral("QDialog { background-color: %1; }\n").arg(css(c.surfaceContainerHigh));
  // The hover colour mixes a 0.08 share of the text colour into the background. The disabled rule
  // stands last: with equal specificity the later rule wins, so it beats hover when both match.
  // Its 0.12 and 0.38 are the shares the palette uses for disabled highlight and text.
  s += QStringLiteral(
           "QPushButton { background-color: %1; color: %2; border: none; border-radius: 14px; padding: 8px 18px; }\n"
           "QPushButton:hover { background-color: %3; }\n"
           "QPushButton:disabled { background-color: %4; color: %5; }\n")
           .arg(css(c.primary), css(c.onPrimary), css(renk::karistir(c.primary, c.onPrimary, 0.08)),
                css(renk::opaklikla(c.onSurface, 0.12)), css(renk::opaklikla(c.onSurface, 0.38)));
  // The box itself is transparent and shows what lies behind it, while its list opens as a
  // separate popup and so gets a background and a border of its own. The text colour %1 is the
  // same in the box, the list and the selected row.
  s += QStringLiteral("QComboBox { background-color: transparent; color: %1; border: none; padding: 6px 4px; }\n"
                      "QComboBox QAbstractItemView { background-color: %2; color: %1; selection-background-color: %3; "
                      "selection-color: %1; border: 1px solid %4; outline: none; }\n")
           .arg(css(c.onSurface), css(r.zemin), css(r.seciliYuzey), css(c.outlineVariant));
  // Focus changes the border's colour and not its width, so the text does not shift. That colour,
  // %4, is also the background of selected text.
  s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3; "
                      "border-radius: 12px; padding: 6px 10px; selection-background-color: %4; selection-color: %5; }\n"
                      "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border-color: %4; }\n")
           .arg(css(c.surfaceContainerHighest), css(c.onSurface), css(c.outlineVariant), css(c.primary),
                css(c.onPrimary));
  // In the selectors, 4 and 5 are the values of QFrame::HLine and QFrame::VLine, so other frame
  // shapes are not matched.
  s += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; background: %1; border: none; "
                      "max-height: 1px; }\n")
           .arg(css(c.outlineVariant));
  // The same look as the bar in the seed panel's preview strip: 4 high, radius 2, the primary
  // colour over itself at 0.2. Change both together.
  s += QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 2px; max-height: 4px; }\n"
                      "QProgressBar::chunk { background-color: %2; border-radius: 2px; }\n")
           .arg(css(renk::opaklikla(c.primary, 0.2)), css(c.primary));
  // One handle rule serves both directions: the minimum height matters for vertical bars and the
  // minimum width for horizontal ones, so long content cannot shrink the handle to a dot. The
  // margin of 2 on both sides leaves 6 of the bar's 10 pixels. Line buttons of no size and page
  // areas without a background leave the handle as the visible part.
  s +=
      QStringLiteral(
          "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
          "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
          "QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px; min-width: 24px; margin: 2px; }\n"
          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
          .arg(css(renk::opaklikla(c.onSurface, 0.28)));
  return s;
}

} // namespace kavilo
