#pragma once

// The forms the Windows build fixes for finding and unpacking FFmpeg, as pure functions
// kept where they can be tested; the Linux build uses FfmpegYoneticisi's own steps.

#include <QByteArray>
#include <QString>

namespace kavilo::ffmpeg_windows_bicim {

// "ffmpeg.exe", and the archive's name beside it: "ffmpeg.exe.zip".
QString programAdi();
QString arsivYolu(const QString &hedef);
// The first line of the output of `where ffmpeg`, trimmed; empty when there is none.
QString whereIlkYol(const QByteArray &cikti);
// `s` as a single-quoted PowerShell literal (each ' doubled).
QString powershellMetni(const QString &s);
// The four statements of the extraction, joined by "; ".
QString cikarmaBetigi(const QString &arsiv, const QString &klasor, const QString &hedef);

} // namespace kavilo::ffmpeg_windows_bicim
