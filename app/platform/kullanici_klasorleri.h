#pragma once

// The user's known folders (desktop, documents, downloads, pictures, music, videos),
// offered as shortcuts by the file browser.
//
// On Windows the folders come from the registry's "User Shell Folders" (read with the
// `reg` program) with the defaults under USERPROFILE; here they come from the XDG user
// folders (~/.config/user-dirs.dirs, read through QStandardPaths) with the defaults
// under HOME, and paths compare case-sensitively. A folder the XDG file sets to the home
// folder itself is turned off there and left out. The Windows forms are pure functions in
// kullanici_klasorleri_windows_bicim.h. UI thread only.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

struct KullaniciKlasoru {
  QString etiketAnahtari; // text key of the localisation, e.g. "gezgin_kk_masaustu"
  QString yol;            // absolute folder path
  bool operator==(const KullaniciKlasoru &) const = default;
};

class KullaniciKlasorleri {
public:
  KullaniciKlasorleri() = delete;

  // The known folders that exist, in table order, computed on the first call and then
  // kept for the process (later changes of the user's folders are seen at the next
  // start). Callers during the first look-up share it. An operating-system error while
  // testing a folder (not a missing folder) fails the call with
  // std::filesystem::filesystem_error and nothing is kept.
  static QCoro::Task<QList<KullaniciKlasoru>> getir();

  // One fresh look-up on this platform, without the kept result.
  static QCoro::Task<QList<KullaniciKlasoru>> hesapla();
};

namespace kullanici_klasorleri_bicim {

// One row of the known-folder table.
struct Satir {
  QString etiketAnahtari;
  QString kayitDegeri;  // value name under "User Shell Folders"
  QString varsayilanAd; // default folder name under the user profile
};

// The six rows, in order.
const QList<Satir> &tablo();

using OrtamOkuyucu = std::function<std::optional<QString>(const QString &ad)>;
using KlasorVarMi = std::function<bool(const QString &yol)>;

// The selection shared by both platforms. `adaylar` holds one folder per table row
// (empty for none). A row takes its folder when non-empty and existing, else `ev`,
// `ayirici` and its default name (no candidate when `ev` is empty); the candidate is
// kept when it exists and was not kept for an earlier row (compared with `harfDuyarli`).
// `klasorVarMi` may throw; the error ends the selection.
QList<KullaniciKlasoru> sec(const QStringList &adaylar, const QString &ev, QChar ayirici,
                            Qt::CaseSensitivity harfDuyarli, const KlasorVarMi &klasorVarMi);

// The XDG form: the folder of each row, the home folder, "/" and a case-sensitive
// comparison; a row whose folder is the home folder itself is left out.
QList<KullaniciKlasoru> xdgSecimi(const QStringList &xdgKlasorleri, const QString &ev, const KlasorVarMi &klasorVarMi);

// Whether `yol` is a directory; throws std::filesystem::filesystem_error on an
// operating-system error other than a missing path.
bool klasorVar(const QString &yol);

} // namespace kullanici_klasorleri_bicim
} // namespace kavilo
