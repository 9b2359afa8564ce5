#pragma once

// Commands on standard input for the end-to-end tests of the internet sync. With
// KAVILO_AG_KOMUTLARI=1 in the environment the program reads one command a line and
// prints one JSON object a line on standard output (each with "olay"); without it
// nothing is read and nothing is printed. The headless harness kavilo-ag runs the same
// commands.
//
//   esle CIHAZ TOKEN KATMAN   the device row of CIHAZ with the trust token and layer
//                             (made or changed, its pairing unbroken): "eslendi"
//   kanal CIHAZ [--paralel N] N ordinary borrowers (1 by default) at once, each
//                             authenticating its channel and holding it 300 ms; with N
//                             over 3 a thumbnail borrower joins once three are lent and
//                             holds its channel until the others are done. One "kanal"
//                             per borrower ("borcu", "etiket", "yetkili", "eszamanli":
//                             ordinary loans at that moment), then "kanalOzet"
//                             ("kanalSayisi", "enCokSiradan", "sira": the borrowers in
//                             the order they got a channel, "yetkili", "red")
//   oturum CIHAZ              "oturum": whether a client session exists, is connected,
//                             whether the signalling connection is up ("sinyalBagli"),
//                             and the connection version
//   ekran CIHAZ TUR YOL       the theme TUR ("acik" or "koyu") and the rail open, then a
//                             picture of the main window saved to YOL (PNG): "ekran" ("ok", "durum": the
//                             state CIHAZ's card on the rail showed in it, "yok", "lan",
//                             "internet", "uyuyor" or null, "kart": [x, y, w, h] of that
//                             card in the picture's pixels)
//   cevrimici CIHAZ           the presence question of CIHAZ asked afresh: "cevrimici"
//                             ("deger"); the server answers once both have asked
//   cek CIHAZ [--tam]         one index pull of CIHAZ over the internet (its changes, or
//                             whole): "cekildi" ("yeni": rows new in it, "sureMs", and
//                             what "satirlar" gives)
//   satirlar CIHAZ            "satirlar": the live rows kept of CIHAZ ("adet"), the stored
//                             stamp ("damga") and the row's name ("ad")
//   tetikle CIHAZ             the relayed "senkron_tetikle" to CIHAZ: "tetiklendi"
//   baglanti-ac CIHAZ         link sync with CIHAZ switched on as its switch row does it
//                             (stored, then one sync asking CIHAZ to switch on too):
//                             "baglantiEsitlendi" ("adet": the links here after it)
//   sil-iste CIHAZ ANAHTAR    the relayed "oge_sil" of ANAHTAR to CIHAZ: "silIstendi"
//   istatistik                "istatistik": index requests sent ("indeksIstekleri"),
//                             pulls that joined a waiting one ("birlesen"), and of the
//                             platform's channels the sends refused for size
//                             ("sinirUstu") and the largest message received ("enBuyuk")
//   yedekle CIHAZ KOK         the backup pull of CIHAZ into the root KOK over the internet:
//                             "yedeklendi" ("sayi": files backed up, "sureMs")
//   yedek-dur CIHAZ           stops the running backup pull of CIHAZ (its file in flight
//                             cancelled within a second): "yedekDurduruldu"
//   indir CIHAZ ANAHTAR YOL   the item ANAHTAR of CIHAZ into YOL: "indirildi" ("yol": the
//                             path written, or null)
//   thumb CIHAZ ANAHTAR…      one thumbnail (one key) or a batch: "thumb" ("sayi": stored)
//   orta CIHAZ ANAHTAR YOL    the medium image into YOL: "orta" ("ok")
//   cevrimdisi ANAHTAR [--birak]  the remote item ANAHTAR kept offline (or no longer):
//                             "cevrimdisi" ("ok", "yol": the copy its row names now) or
//                             "cevrimdisiBirakildi" ("ok", "yol")
//   detay-ac CIHAZ            CIHAZ's device screen pushed: "detayAcildi" ("ok")
//   detay-ekran TUR YOL       the theme TUR and a picture of the window over that screen
//                             saved to YOL (PNG): "detayEkran" ("ok", "hucreler": per cell
//                             of its gallery card "uuid", "boyanan": the picture file the
//                             cell showed in it or "", "kutu": [x, y, w, h] in its pixels)
//   dosya-yanit ANAHTAR KIP   this side's next answer to a file request for ANAHTAR is
//                             scripted (KIP "fazla", "kisa", "dur", "sessiz", "yavas"):
//                             "dosyaYanitiHazir"
//   teklif-gonder CIHAZ DOSYA…  offers the files to CIHAZ as one batch: "teklifSonuc"
//                             ("sonuclar": "gonderildi", "reddedildi" or "basarisiz" per
//                             file) once every transfer ended
//   teklif-yanitla evet|hayir answers the offer dialog now open: "teklifYanitlandi" ("ok")
//   teklif-ekran DOSYA [TEMA] saves the open offer dialog as a PNG, in theme TEMA ("acik",
//                             "koyu") when given: "teklifEkran" ("ok")
//   aktarim-ekran DOSYA [TEMA] the same of the transfer panel while it shows:
//                             "aktarimEkran" ("ok", "satirlar": its rows' texts)
// The program also prints "surum" ("deger") whenever the connection version changes,
// "teklif" for each offer put to the shell, "teklifDialogu" ("metin", "onizleme") when
// an offer dialog opens, "transfer" ("transferId", "basarili", "alinan", "hata",
// "dosyaYolu", "dosyaAdi") for each transfer's end, "topluOzet" ("metin") for each
// batch, and "hazir" once the reader runs. The conversations' commands and events are
// those of iletisim_komutlari.h.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class InternetSenkronServisi;
class Veritabani;

using AgOlayYazici = std::function<void(const QJsonObject &)>;

// One event line on standard output.
void agOlayYaz(const QJsonObject &olay);
// The file-offer commands (teklif-gonder, teklif-yanitla, teklif-ekran, aktarim-ekran); false when the
// line is none of them.
bool dosyaKomutuCalistir(const QString &satir, const AgOlayYazici &yaz);

QCoro::Task<void> agEsleKomutu(Veritabani &db, QString cihaz, QString token, qint64 katman, AgOlayYazici yaz);
QCoro::Task<void> agKanalKomutu(InternetSenkronServisi &senkron, QString cihaz, int paralel, AgOlayYazici yaz);
void agOturumKomutu(InternetSenkronServisi &senkron, const QString &cihaz, const AgOlayYazici &yaz);
QCoro::Task<void> agEkranKomutu(QString cihaz, QString tur, QString yol, AgOlayYazici yaz);
QCoro::Task<void> agCekKomutu(Veritabani &db, InternetSenkronServisi &senkron, QString cihaz, bool tam,
                              AgOlayYazici yaz);
QCoro::Task<void> agSatirlarKomutu(Veritabani &db, QString cihaz, AgOlayYazici yaz);
void agIstatistikKomutu(InternetSenkronServisi &senkron, const AgOlayYazici &yaz);

// Runs one command line of the table above; false when it is none of them.
bool agKomutuCalistir(Veritabani &db, InternetSenkronServisi &senkron, const QString &satir, AgOlayYazici yaz);

// Starts the reader once, when KAVILO_AG_KOMUTLARI is 1 (start-up, after the internet
// sync has started); otherwise does nothing.
void agKomutlariniBaslat(Veritabani &db, InternetSenkronServisi &senkron);

} // namespace kavilo
