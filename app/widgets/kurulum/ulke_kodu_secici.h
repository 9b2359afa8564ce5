#pragma once

// Phone numbers in international form: the default country of the system's locale, the
// join of a dialling code and a typed local number, the pattern a joined number must
// match, a country's flag, the searchable country picker and the phone field that pairs
// a country button with the local-number input. UI thread for the widgets; the rest is
// pure.

#include "veri/ulke_kodu.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace kavilo {

// The country of a locale name ("tr_TR", "en-US", "zh_Hans_CN"): the part after the last
// "_" (else the last "-") when it has exactly two characters, looked up in the table;
// Turkey otherwise.
const UlkeKodu &varsayilanUlkeAdindan(const QString &yerelAd);
// The same for the system's locale.
const UlkeKodu &varsayilanUlke();

// The country's dialling code followed by the digits of `yerel` without its leading
// zeros; every other character is dropped. No check: callers test `e164Deseni`.
QString e164Birlestir(const UlkeKodu &ulke, const QString &yerel);
// "^\+[1-9]\d{6,14}$", compiled once.
const QRegularExpression &e164Deseni();

// The two regional indicator symbols of the country's code; "" unless it has two letters.
QString ulkeBayragi(const UlkeKodu &ulke);

// The entries the picker lists for a filter (trimmed, lower-cased): all for "", else
// those whose lower-cased name contains it, whose dialling code contains it, or whose
// lower-cased code equals it; in table order.
QList<UlkeKodu> ulkeFiltrele(const QString &filtre);

// The country picker as a dialog over `baglam`: a search field and the list; the chosen
// entry, or none when it is closed without one. Spins a nested event loop.
std::optional<UlkeKodu> ulkeKoduSec(QWidget *baglam);

// A country button (flag and dialling code; it opens the picker and hands a chosen entry
// to `ulkeSecildi`) beside the local-number input labelled "kurulum_telefon". The owner
// keeps the country and calls `ulkeAyarla` with it.
class TelefonAlani final : public QWidget {
  Q_OBJECT
public:
  TelefonAlani(UlkeKodu ulke, std::function<void(const UlkeKodu &)> ulkeSecildi, QWidget *ust = nullptr);

  void ulkeAyarla(const UlkeKodu &ulke);
  QLineEdit *alan() const { return alan_; }
  QPushButton *ulkeDugmesi() const { return dugme_; }
  // Tests and walks: replaces the picker (none: the real one).
  static inline std::function<std::optional<UlkeKodu>(QWidget *)> seciciDegistir;

private:
  UlkeKodu ulke_;
  std::function<void(const UlkeKodu &)> ulkeSecildi_;
  QPushButton *dugme_;
  QLineEdit *alan_;
};

} // namespace kavilo
