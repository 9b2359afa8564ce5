/*
 * Runs ffmpeg to write a small multi-variant HLS stream into a directory, so that tests have a
 * real master playlist with separate audio. Two synthetic sources, a test picture and a tone, are
 * encoded once. The picture is split, with one half scaled down, and the stream map turns the
 * results into three playlists beside one master. The call blocks until ffmpeg ends, and its
 * result must be checked before the files are used.
 */
#pragma once

// An alternate-audio HLS made by ffmpeg for the tests: 320×240 and 160×120 video variants
// on one audio group, 2 s segments.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace telvora::test {

// `saniye` s of video in two variants and a sine tone as the group's default audio,
// into `klasor` (master.m3u8, v0/v1/v2.m3u8 and their segments).
inline bool altSesHlsYap(const QString &klasor, int saniye = 40) {
  QDir().mkpath(klasor);
  QProcess p;
  // The output names below are relative, so the working directory is what puts the playlists and
  // segments into `klasor`.
  p.setWorkingDirectory(klasor);
  // At 25 frames a second, a keyframe every 50 frames with scene cuts off falls exactly every 2 s,
  // which is where the segments can be cut; 40 s therefore gives 20 segments. %v is the entry's
  // position in the stream map, so v0 is the 320x240 video, v1 the 160x120 one and v2 the audio.
  // Tests rely on these names and on that count.
  p.start(QStringLiteral("ffmpeg"), {"-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(saniye),
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     QStringLiteral("sine=frequency=440:duration=%1").arg(saniye),
                                     "-filter_complex",
                                     "[0:v]split=2[a][b];[b]scale=160:120[c]",
                                     "-map",
                                     "[a]",
                                     "-map",
                                     "[c]",
                                     "-map",
                                     "1:a",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-g",
                                     "50",
                                     "-keyint_min",
                                     "50",
                                     "-sc_threshold",
                                     "0",
                                     "-c:a",
                                     "aac",
                                     "-b:v:0",
                                     "600k",
                                     "-b:v:1",
                                     "200k",
                                     "-f",
                                     "hls",
                                     "-hls_time",
                                     "2",
                                     "-hls_playlist_type",
                                     "vod",
                                     "-master_pl_name",
                                     "master.m3u8",
                                     "-var_stream_map",
                                     "v:0,agroup:aud v:1,agroup:aud a:0,agroup:aud,default:yes",
                                     "-hls_segment_filename",
                                     "v%v_s%d.ts",
                                     "v%v.m3u8"});
  // False covers an ffmpeg that did not start, ran past 120 s, failed, or left no master playlist.
  return p.waitForFinished(120000) && p.exitCode() == 0 && QFile::exists(klasor + "/master.m3u8");
}

} // namespace telvora::test
