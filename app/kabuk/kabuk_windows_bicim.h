#pragma once

// The Windows forms of the start-at-login and file-manager entries: the Run and
// StartupApproved registry values, the `reg` command lines of the context-menu verbs and
// the script that writes the Send-To shortcut. Pure functions, kept here with their tests;
// the Linux build writes desktop entries instead (kabuk/masaustu_girdisi.h).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace kavilo::windows_kabuk {
// Packaged installation: the path holds "WindowsApps".
bool paketliMi(const QString &program);
// The Run value: the executable's full path, a blank and --gizli.
QString acilisKomutu(const QString &program);
// The StartupApproved value: 12 bytes, the first 2 (approved).
QByteArray acilisOnayDegeri();
// The three `reg` runs of each verb, in order, arguments separate.
std::vector<QStringList> regKomutlari(const QString &program, const QString &acEtiketi, const QString &gonderEtiketi);
// The PowerShell script that writes the Send-To shortcut (single quotes doubled).
QString gonderKisayoluBetigi(const QString &kisayolYolu, const QString &program);
} // namespace kavilo::windows_kabuk
