/*
 * Finds the browser module on disk, checks that it can run here and resolves its entry function on
 * the first tarayiciAc call; later calls go straight to the stored pointer.
 */
#include "ekranlar/baglantilar/baglanti_tarayici_yukleyici.h"

#include "cekirdek/denetim.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <unistd.h>

namespace kavilo {

QString tarayiciModulYolu() {
  const QString ortam = qEnvironmentVariable("KAVILO_TARAYICI_MODULU");
  if (!ortam.isEmpty())
    return ortam;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/kavilo_tarayici.so");
}

QString tarayiciEngeli() {
  if (!QFileInfo(tarayiciModulYolu()).isFile())
    return QStringLiteral("modül yok: ") + tarayiciModulYolu();
  // As root the browser is offered only with the sandbox turned off, either by --no-sandbox among
  // the Chromium flags or by QTWEBENGINE_DISABLE_SANDBOX being 1.
  if (::geteuid() == 0) {
    const bool kapali =
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1StringView("--no-sandbox")) ||
        qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1;
    if (!kapali)
      return QStringLiteral("root olarak motorun kum havuzu açılamaz");
  }
  return {};
}

QWidget *tarayiciAc(Veritabani &db, const QString &adres) {
  static TarayiciAcIslevi ac = nullptr;
  static bool denendi = false;
  if (!denendi) {
    // Set before the checks, so the first outcome is final: after a missing module or a failed
    // resolve, later calls return null without trying or logging again.
    denendi = true;
    const QString engel = tarayiciEngeli();
    if (!engel.isEmpty()) {
      birKezYaz(QStringLiteral("Tarayici: uygulama içi tarayıcı yok (") + engel + QStringLiteral(")."));
      return nullptr;
    }
    // Kept loaded for the life of the process: its objects and statics outlive any page.
    auto *kitaplik = new QLibrary(tarayiciModulYolu());
    ac = reinterpret_cast<TarayiciAcIslevi>(kitaplik->resolve(kTarayiciGirisi));
    if (!ac)
      birKezYaz(QStringLiteral("Tarayici: modül yüklenemedi: ") + kitaplik->errorString());
  }
  return ac ? ac(&db, &adres) : nullptr;
}

Gozlenebilir<int> &tarayiciYeniSekmeIstegi() {
  static Gozlenebilir<int> g(0);
  return g;
}

} // namespace kavilo
