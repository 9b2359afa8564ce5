#pragma once

// Secrets of this user (the signalling session key): the desktop's Secret Service
// through QtKeychain where one answers, else a file of our own, `gizli_depo.json` in the
// application-support folder, owner-only (0600) and written atomically. The file is NOT
// encrypted: anyone who can read the user's files can read it. The first time the store
// falls back to the file it says so in one log line; values never reach a log line.
//
// A value is looked up in the Secret Service first and then in the file (one written
// while no service answered). A write that reaches the Secret Service takes the entry
// out of the file. UI thread only; the object outlives its tasks.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class GizliDepo {
public:
  enum class Yer {
    gizliServis,
    dosya
  };

  // `servis`: the service name of the entries in the Secret Service; `dosyaYolu`: the
  // fallback file (empty: `gizli_depo.json` in the application-support folder).
  explicit GizliDepo(QString servis = QStringLiteral("kavilo"), QString dosyaYolu = {});

  // The value of `anahtar`, or nothing (absent, or no place could be read).
  QCoro::Task<std::optional<QString>> oku(QString anahtar);
  // Stores `deger` under `anahtar`; true when it was stored somewhere.
  QCoro::Task<bool> yaz(QString anahtar, QString deger);
  QCoro::Task<bool> sil(QString anahtar);

  // Where the last successful write went (tests, diagnostics).
  std::optional<Yer> sonYazilanYer() const { return sonYer_; }
  const QString &dosyaYolu() const { return dosya_; }

  // How long one answer of the Secret Service may take before the file is used; a
  // write answered later moves from the file into the service then (tests shorten it).
  static constexpr int kServisSuresiMs = 5000;
  static inline int servisSuresiMs = kServisSuresiMs;

private:
  std::optional<QString> dosyadanOku(const QString &anahtar) const;
  bool dosyayaYaz(const QString &anahtar, const std::optional<QString> &deger);
  void dosyayaDusuldu(const QString &neden);

  QString servis_;
  QString dosya_;
  std::optional<Yer> sonYer_;
};

} // namespace kavilo
