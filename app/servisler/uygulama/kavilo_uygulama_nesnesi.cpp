/*
 * Sends Qt's event delivery through korumaliIlet, whose catch blocks hand an escaping exception to
 * hatayiBildir, which writes the log record first and the console line second.
 */
#include "servisler/uygulama/kavilo_uygulama_nesnesi.h"

#include "platform/surec_bilgisi.h"
#include "servisler/log/gecici_islem_log_servisi.h"

#include <QEvent>

namespace kavilo {

KaviloUygulamaNesnesi::KaviloUygulamaNesnesi(int &argc, char **argv) : QApplication(argc, argv) {}

bool KaviloUygulamaNesnesi::notify(QObject *alici, QEvent *olay) {
  return korumaliIlet([&] { return QApplication::notify(alici, olay); }, alici, olay);
}

void KaviloUygulamaNesnesi::hatayiBildir(const QString &aciklama, const QObject *alici, const QEvent *olay) {
  GeciciIslemLogServisi::cerceveHatasi(aciklama, yiginIzi(2));
  QString nerede;
  // Without a receiver the console line names no event at all; with a receiver but no event the
  // type is printed as 0.
  if (alici)
    nerede = QStringLiteral(" (%1, olay %2)")
                 .arg(QString::fromLatin1(alici->metaObject()->className()))
                 .arg(olay ? int(olay->type()) : 0);
  GeciciIslemLogServisi::konsolaYaz(
      QtCriticalMsg,
      QStringLiteral("KaviloUygulamaNesnesi: olay işlenirken yakalanmamış hata%1: %2").arg(nerede, aciklama));
}

} // namespace kavilo
