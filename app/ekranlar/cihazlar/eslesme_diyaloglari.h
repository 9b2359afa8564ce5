#pragma once

// The small dialogs of the pairing screens and the broken-pairing flow:
// - a choice dialog (a title, choices with a title and a subtitle, "iptal"), the layer
//   picker dialogs and the pairing password;
// - the application password (`uygulamaSifresiDogrula`, over AyarlarServisi::sifreDogru);
// - for a device whose pairing the peer removed: ask the peer whether it still holds
//   it, else warn and offer to pair again or to remove the device.
// Every dialog is window-modal on the given context; a dialog destroyed with its page
// answers no choice, and a flow then stops without touching anything. UI thread only.

#include "veritabani/kayitlar.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kavilo {

class InternetEslesmeServisi;
class Veritabani;

struct SecimDialogu {
  struct Secenek {
    QString ad; // object name of its button
    QString baslik;
    QString alt;
  };
  QString ad; // object name of the dialog
  QString baslik;
  QList<Secenek> secenekler;
};
// The index of the chosen entry, or none (cancelled, closed, or the context went).
QCoro::Task<std::optional<int>> secimDialogu(QWidget *baglam, SecimDialogu d);

// A layer dialog that keeps its own choice, starting at 0 (own device): the picker of
// "cihazlar_kendi_cihazim", "cihazlar_ailem" and "cihazlar_arkadaslarim", and the button
// "cihazlar_eslestir"; with `iptalVar` also "iptal". The layer, or none.
QCoro::Task<std::optional<int>> katmanDialogu(QWidget *baglam, QString baslik, QString ust, bool iptalVar);
// The three-row layer dialog of a person's device: friend, family, own device.
QCoro::Task<std::optional<int>> katmanListeDialogu(QWidget *baglam, QString baslik);

// "Eşleşme şifresi": the trimmed password (at least 4 characters), or none.
QCoro::Task<std::optional<QString>> eslesmeSifresiSor(QWidget *baglam);

// The application password dialog with `sebep`: true only for the right password.
QCoro::Task<bool> uygulamaSifresiDogrula(QWidget *baglam, QString sebep);

// What the broken-pairing flow reaches; the defaults use the process's services
// (`lanAg`, `ayarlar`, `db`), and a missing one is skipped.
struct KoptuBaglantilari {
  // Whether the peer still holds the pairing (true, false, none).
  std::function<QCoro::Task<std::optional<bool>>(QString cihazId)> durumSorgula;
  std::function<QCoro::Task<bool>(QWidget *baglam, QString sebep)> sifreDogrula;
  std::function<void(QWidget *baglam, QString metin)> mesaj;
};
KoptuBaglantilari varsayilanKoptuBaglantilari();

QCoro::Task<void> eslesmeKoptuKontrolEtVeUyar(Cihaz cihaz, QWidget *baglam, KoptuBaglantilari b = {});
QCoro::Task<void> tekrarEslesmeUyarisi(Cihaz cihaz, QWidget *baglam, KoptuBaglantilari b = {});
// Removes a paired device: the LAN notice (when it has an address), the server notice,
// its sync settings, profile photo, items and their thumbnails, the removed-by-hand mark,
// the row, then the LAN servers' token set. False (with one log line) when a database
// step failed; the steps after it still run, so nothing of the peer is left half-used.
QCoro::Task<bool> cihaziKaldir(Veritabani &db, Cihaz cihaz);
// A pairing request just sent to the server for `cihazId` (layer 0 own, 1 family, 2
// friend) as the outgoing record of that conversation; without the conversations it is
// logged once.
void gidenEslesmeyiSohbeteYaz(const QString &cihazId, const QString &ad, int katman);
// Asks the account `kullaniciId` (found on the server) to pair, with the digest of
// `sifre` when given, and writes the outgoing record under the account's id: the server
// answers and withdraws such a request under that id.
void kullaniciyaEslesmeIste(InternetEslesmeServisi &internet, const QString &kullaniciId, const QString &ad,
                            int katman, const std::optional<QString> &sifre);

} // namespace kavilo
