#pragma once

// The names of the date tree a categorised folder is sorted into: year / month / day
// folders built from a local date, with the fixed Turkish month and weekday names
// whatever the interface language, and the day key that names a day in day labels, in
// the folder catalogue and in the labels of a paired device's index.
//
//   year folder        2023                 (decimal, not padded)
//   month folder       09-Eylül             (two-digit month, "-", month name)
//   day folder         07-Perşembe          (two-digit day, "-", weekday name)
//   labelled day       07-Perşembe (Tatil)  (day folder, " (", cleaned label, ")")
//
// Paths are joined with "/"; names are compared as exact text. Plain functions, any
// thread.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kavilo {

namespace tarih_agaci {

// The folder emptied folders are parked in, directly inside the watched folder.
inline const QString kEskiKlasor = QStringLiteral("(Old)");
// A label is cut to this many UTF-16 units in a folder name.
inline constexpr qsizetype kEtiketSiniri = 80;

// Two digits, left-padded with "0".
QString ik(int n);
// "Ocak" … "Aralık" for 1 … 12; "" outside.
QString ayAdi(int ay);
// "Pazartesi" … "Pazar" for 1 (Monday) … 7; "" outside.
QString gunAdi(int haftaninGunu);

} // namespace tarih_agaci

// The day key: year, "-", two-digit month, "-", two-digit day (2023-09-07); "" for an
// invalid date.
QString gunAnahtari(const QDate &tarih);
// The date of a day key, when it is one.
std::optional<QDate> gunAnahtariCoz(const QString &gun);

QString ayKlasorAdi(const QDate &tarih);
QString gunKlasorAdi(const QDate &tarih);
// year / month folder.
QString ayYolu(const QDate &tarih);

// The label as it enters a folder name: trimmed, the Windows folder-name characters
// and control characters turned into "_", cut to kEtiketSiniri UTF-16 units (never
// inside a surrogate pair) and further until the labelled day folder with a " (n)"
// after it fits 255 bytes, trimmed again. The stored label is never changed.
QString etiketKlasorParcasi(const QString &etiket);
// The day folder, with " (" + etiketKlasorParcasi + ")" when that is not empty.
QString gunKlasorAdiEtiketli(const QDate &tarih, const std::optional<QString> &etiket);

// year / month folder / labelled day folder / file name.
QString agacGoreliYolu(const QDate &tarih, const std::optional<QString> &etiket, const QString &dosyaAdi);

// The relative path already lies in a date tree: four digits, then a folder beginning
// with two digits and "-", then another (month and day folders of another language, or
// made by hand, count too). '\' counts as '/'.
bool zatenAgacta(const QString &goreliYol);

// The two dates differ by more than 23 whole hours (hours truncated toward zero).
bool tarihFarkiBuyukMu(const QDateTime &a, const QDateTime &b);

} // namespace kavilo
