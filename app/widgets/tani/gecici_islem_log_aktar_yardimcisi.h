#pragma once

// Hands the operation log's report on: as a Markdown file in "tani_loglari" of the
// application-support folder (folder 0700, file 0600, written atomically: a second
// export within one second replaces the first in place), or as text on the clipboard.
// Each tells the user over `baglam` and does nothing once `baglam` is gone. UI thread.

#include "servisler/log/islem_log_kaydi.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace kavilo {

class GeciciIslemLogAktarYardimcisi {
public:
  GeciciIslemLogAktarYardimcisi() = delete;
  static inline const QString kKlasor = QStringLiteral("tani_loglari");

  static QCoro::Task<void> disaAktar(QWidget *baglam, QString arama = {},
                                     std::optional<QList<IslemLogSeviye>> seviyeler = std::nullopt);
  static QCoro::Task<void> panoyaKopyala(QWidget *baglam, QString arama = {},
                                         std::optional<QList<IslemLogSeviye>> seviyeler = std::nullopt);

  // Writes `veri` as `ad` into `klasor` (made 0700 with its parents): the file's path,
  // or none and the reason in `hata`. Any thread.
  static std::optional<QString> dosyayaYaz(const QString &klasor, const QString &ad, const QByteArray &veri,
                                           QString *hata);
  // The export folder: "tani_loglari" in the application-support folder.
  static QString klasor();

  // How "Klasörü aç" opens the folder (tests replace it; null restores the desktop's:
  // FileManager1 over the session bus, else the default handler).
  using KlasorAcici = std::function<void(const QString &klasor)>;
  static KlasorAcici klasorAciciAyarla(KlasorAcici a);
  static void klasoruAc(const QString &klasor);
};

// The message "Kaydedildi: …" with its action "Klasörü aç": it stays over the foot of
// its parent until dismissed or its action is used.
class EylemliBildirim final : public QWidget {
  Q_OBJECT
public:
  EylemliBildirim(QWidget *ust, const QString &metin, const QString &eylem, std::function<void()> f);
  QString metin() const;
  // Uses the action (and closes).
  void eylemiKullan();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void yerlestir();
  std::function<void()> f_;
  QLabel *etiket_ = nullptr;
};

} // namespace kavilo
