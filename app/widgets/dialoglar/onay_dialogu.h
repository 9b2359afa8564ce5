#pragma once

// A yes/no question in a small window-modal dialog: a title, a text and two buttons
// (object names "iptal" and "onay"). Completes with true only for the confirming button;
// closing the dialog, or its window going away under it, answers no. A `tehlikeli`
// question (a delete for good) shows the confirming button in the theme's error colour.
// UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kavilo {

QCoro::Task<bool> onayDialogu(QWidget *baglam, QString baslik, QString metin, QString iptalMetni, QString onayMetni,
                              bool tehlikeli = false);

// One line of text: a title, a labelled field (focused, filled with `baslangic`), an
// explanatory line, and the buttons "iptal" and "onay". `hata` tells, for the trimmed
// text, why it cannot be taken (empty: it can); the reason shows under the field and the
// confirming button (and Enter) waits until there is none. The trimmed text, or none
// when cancelled or when the dialog is destroyed unanswered.
struct MetinDialogu {
  QString baslik, etiket, aciklama, baslangic, iptalMetni, onayMetni;
  std::function<QString(const QString &)> hata;
};
QCoro::Task<std::optional<QString>> metinDialogu(QWidget *baglam, MetinDialogu d);

} // namespace kavilo
