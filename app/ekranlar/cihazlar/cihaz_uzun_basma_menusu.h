#pragma once

// The menus a long press (or a right click) on a device or a conversation peer opens:
// a bottom sheet sliding up over a scrim (Esc or the scrim closes it without a choice),
// and the routines behind its entries: unpairing behind the application password and
// deleting the direct conversation history. After each awaited sheet or dialog the
// routine goes on only while its context lives. UI thread only.

#include "veritabani/kayitlar.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kavilo {

class Veritabani;

struct AltSayfaGirdisi {
  QString sonuc; // the value the entry answers; also its button's object name
  QString metin;
  QString ikon;
  bool kirmizi = false;
};
// The bold title a bottom sheet's content starts with (plain text), added to `duzen`.
QLabel *altSayfaBasligi(QWidget *icerik, QVBoxLayout *duzen, const QString &baslik);
// A bottom sheet over `baglam`'s window: a drag handle, a bold title and the entries.
// The chosen entry's value, or none (Esc, the scrim, or the context went).
QCoro::Task<std::optional<QString>> altSayfaSec(QWidget *baglam, QString baslik, QList<AltSayfaGirdisi> girdiler);

// Whether the device can be unpaired from its menu: a row with a trust token whose
// pairing stands.
bool eslesmeKaldirilabilir(const std::optional<Cihaz> &cihaz);
// The device menu's entries for a peer (with its paired row when there is one).
QList<AltSayfaGirdisi> cihazMenusuGirdileri(const std::optional<Cihaz> &cihaz);

// Shows the device menu and carries out the chosen entry: the device screen, unpairing
// (confirmed), or deleting the conversation history (confirmed; a device that can be
// unpaired is unpaired first, and nothing is deleted when that does not succeed).
QCoro::Task<void> cihazMenusuGoster(QWidget *baglam, Veritabani &db, QString baslik, QString esCihazId,
                                    std::optional<Cihaz> cihaz);

// The group menu's entries for a group row and its member rows (decided when it opens):
// ac, uyeler, then birak (current: aktif or bekliyor), sil (founder of an aktif group),
// arsiv (not current).
QList<AltSayfaGirdisi> grupMenusuGirdileri(const Grup &grup, const std::vector<GrupUyesi> &uyeler,
                                           const QString &kendiId);
// How the group menu opens a group's members screen (the group screens install it).
using GrupUyeleriAcici = std::function<void(Veritabani &db, QString kumeId)>;
void grupUyeleriAciciKur(GrupUyeleriAcici acici);

// Shows the group menu for a group row and its member rows and carries out the choice:
// the conversation, the members screen, leaving (confirmed), closing (confirmed; founder
// of an `aktif` group), or deleting the archive of a group no longer current. What is
// shown is decided when it opens; GrupServisi checks the rights again.
QCoro::Task<void> grupMenusuGoster(QWidget *baglam, Veritabani &db, Grup grup, std::vector<GrupUyesi> uyeler);

// Removes the pairing after the application password ("eslesme_kaldir_sifre"): the
// peer's notices, its sync settings, photo, mirror rows and remote thumbnails, the
// removed-by-hand mark, the row, the LAN servers' token set. True only when the
// password was confirmed and every database step succeeded; local backup copies and
// the conversation records stay.
QCoro::Task<bool> eslesmeyiKaldir(QWidget *baglam, Veritabani &db, Cihaz cihaz);

} // namespace kavilo
