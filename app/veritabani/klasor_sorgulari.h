#pragma once

// Folders, albums (shared-mode albums included) and source devices.
//
// Reached through the database object (Veritabani::klasorler()); every operation runs on its
// worker as described in veritabani.h. Call from the UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;
namespace vt {
class SqlBaglantisi;
} // namespace vt

class KlasorSorgulari {
public:
  explicit KlasorSorgulari(Veritabani &db) : db_(db) {}
  KlasorSorgulari(const KlasorSorgulari &) = delete;
  KlasorSorgulari &operator=(const KlasorSorgulari &) = delete;

  // ---- Folders (klasor_sorgulari) ----
  QCoro::Task<std::vector<Klasor>> aktifKlasorler();
  QCoro::Task<std::vector<Klasor>> tumKlasorler();
  SonDegerAkisi<std::vector<Klasor>> uygulamaKlasorleriniIzle();
  // Inserts the present columns; when `yol` is stored already, writes them on that row.
  QCoro::Task<void> klasorEkle(KlasorlerCompanion kayit);
  // The same for every row of `kayitlar`, in one transaction: all are written or none.
  QCoro::Task<void> klasorlerEkle(std::vector<KlasorlerCompanion> kayitlar);
  QCoro::Task<qint64> klasorSil(qint64 id);
  // Removes a watched folder in one transaction: the local items filed under `yol` that
  // are not deleted yet are marked deleted, then the row `id` goes. The number marked.
  QCoro::Task<qint64> klasoruOgeleriyleSil(qint64 id, QString yol);
  QCoro::Task<qint64> klasorYoluGuncelle(qint64 id, QString yol);
  QCoro::Task<qint64> klasorOtoSiniflandirAyarla(qint64 id, bool deger);
  QCoro::Task<qint64> klasorKategorizeAyarla(qint64 id);

  // ---- Albums ----
  QCoro::Task<std::vector<Album>> tumAlbumler();
  SonDegerAkisi<std::vector<Album>> albumleriIzle();
  QCoro::Task<Album> albumOlustur(AlbumlerCompanion kayit);
  QCoro::Task<qint64> albumYenidenAdlandir(qint64 id, QString ad);
  // Deletes the album with its item memberships, link memberships and sync settings.
  QCoro::Task<void> albumSil(qint64 id);
  QCoro::Task<void> albumeOgeEkle(qint64 albumId, QString ogeUuid);
  QCoro::Task<QStringList> albumOgeUuidleri(qint64 albumId);
  SonDegerAkisi<std::vector<Oge>> albumOgeleriIzle(qint64 albumId);
  SonDegerAkisi<std::vector<Oge>> tumAlbumOgeleriIzle();
  QCoro::Task<QHash<QString, QString>> ogeAlbumAdlari();
  // The albums holding live local items of the folder at `klasorYolu` (exact text), each
  // with those items' relative paths ('\\' turned into '/', the file name when the
  // relative path is empty), in album id order; the paths in no particular order.
  struct KlasorAlbumu {
    Album album;
    QStringList goreliYollar;
  };
  QCoro::Task<std::vector<KlasorAlbumu>> klasorAlbumleri(QString klasorYolu);

  // ---- Shared-mode albums ----
  // The separator between a shared album's name and the peer's share label.
  static const QString albumAyirici;
  // `albumAdlari`: item key -> the peer's shared album name, in index order; `anahtarlar`:
  // every key of the received index that is not deleted. A blank label, or one holding
  // the separator, reconciles nothing; album names holding the separator count as none.
  QCoro::Task<void> uzakAlbumBagla(QString etiket, std::vector<std::pair<QString, QString>> albumAdlari,
                                   QStringList anahtarlar);
  QCoro::Task<void> bosPaylasilanAlbumleriTemizle();

  // ---- Source devices ----
  // Blank arguments keep the stored values; an empty id writes nothing.
  QCoro::Task<void> kaynakCihazKaydet(QString ad, QString cihazId, QString kullaniciAdi, QString kullaniciId,
                                      QString platform = {}, QString profilFotoYolu = {});
  QCoro::Task<std::optional<KaynakCihaz>> kaynakCihazGetir(QString cihazId);
  SonDegerAkisi<std::vector<KaynakCihaz>> kaynakCihazlariIzle();

private:
  QCoro::Task<void> uzakAlbumEkle(QString etiket, std::vector<std::pair<QString, QString>> albumAdlari);
  static void albumuSilIs(vt::SqlBaglantisi &b, qint64 id);
  static void uzakAlbumEkleIs(vt::SqlBaglantisi &b, const QString &etiket,
                              const std::vector<std::pair<QString, QString>> &albumAdlari);
  static void bosPaylasilanAlbumleriTemizleIs(vt::SqlBaglantisi &b);

  Veritabani &db_;
};

} // namespace kavilo
