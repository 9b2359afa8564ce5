#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing.
# Idempotent and quick when everything is there; works as root or through sudo.
set -euo pipefail

paketler=(
  g++ cmake ninja-build ccache pkg-config python3
  qt6-base-dev qt6-base-dev-tools
  qcoro-qt6-dev
  # Qt's own translations (qtbase_<lang>.qm): the toolkit's texts in the chosen language
  qt6-translations-l10n
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libssl-dev
  # zlib: playlist downloads inflate gzip bodies themselves, bounded by their limit
  zlib1g-dev
  # EXIF dates of images (JPEG, TIFF, PNG, WebP, HEIC/AVIF) for the indexer
  libexiv2-dev
  # PDF pages for thumbnails, and the image formats beyond JPEG/PNG (WebP, TIFF, ...)
  qt6-pdf-dev qt6-image-formats-plugins
  # ZIP containers (office documents, e-books, Android packages) read for their previews and text
  libarchive-dev
  # 7zz: archives of every format it reads, with passwords; bsdtar: the test archives and the
  # reference of the extraction benchmark
  7zip libarchive-tools
  # zip: the file browser walk makes its plain test archive with it
  zip
  libgtest-dev libgmock-dev
  # clang with libFuzzer, for the parsers' fuzz targets
  clang libclang-rt-14-dev
  # ffmpeg and ffprobe: the MP4 reader's tests make real files and check them against ffprobe
  ffmpeg
  # libmpv: the media player library (the duration probe, later the media viewer)
  libmpv-dev
  # the viewer draws video through libmpv's render API into a QOpenGLWidget (Qt's OpenGL module)
  libqt6opengl6-dev
  # mpv: the reference player of the video benchmark
  mpv
  # an X server without a screen, for the tests that show the main window under xcb
  xvfb xauth
  # xdotool: the setup walk-through types and clicks into the real program under Xvfb
  xdotool
  # qpdf: the PDF tests turn a page and encrypt a file; pdftoppm (poppler-utils): the PDF
  # page benchmark's reference rasteriser
  qpdf poppler-utils
  # libqpdf: the page turns (/Rotate) of a PDF, which QtPdf 6.4 does not report
  libqpdf-dev
  # setpriv and python3: the single-instance tests run a second user's client and listener
  util-linux python3
  # pgrep (procps): the registration test checks that the server `make run` started is gone;
  # a minimal Debian (a container) has no procps
  procps
  # libheif: HEIF/HEIC photos (decoded with libde265; the tests encode theirs with x265)
  libheif-dev
  # mDNS/DNS-SD of the LAN discovery, through avahi-daemon where it runs; the daemon and
  # avahi-publish/avahi-browse: the mDNS tests start a private one in a namespace of their own
  libavahi-client-dev avahi-daemon avahi-utils
  # vipsthumbnail: the reference of the thumbnail benchmark (vips: of the photo editor's)
  libvips-tools
  # exiftool: an EXIF reader independent of exiv2, for the photo editor's saving tests
  libimage-exiftool-perl
  # protobuf-lite: the CastV2 messages of the casting library (telvora); gmediarender: an
  # independent DLNA renderer its discovery tests find
  libprotobuf-dev protobuf-compiler gmediarender
  # libmicrohttpd: the LAN media HTTP port
  libmicrohttpd-dev
  # libcurl (OpenSSL flavour): the ranged downloads from a peer's media port
  libcurl4-openssl-dev
  # nginx, curl and aria2c: the servers and reference clients of the LAN download tests and benchmarks
  nginx-light curl aria2
  # the signalling client: WebSockets over TLS (the server speaks its own on OpenSSL)
  qt6-websockets-dev
  # the session key in the desktop's Secret Service; gnome-keyring and dbus for its test
  qtkeychain-qt6-dev gnome-keyring dbus
  # gcr-prompter: the keyring's password prompt, answered by xdotool in its test
  gcr
  # an independent WebSocket client for the server's contract tests
  python3-websockets
  # libsodium through python3-nacl: the independent check of the group signatures
  python3-nacl
  # openssl: the local server's self-signed certificate of `make run`
  openssl
  # libqrencode: the invitation's QR code; libzxing: the tests read it back from a screenshot
  libqrencode-dev libzxing-dev
  # pyatspi and the AT-SPI bus: the pairing walk finds the programs' widgets by accessible name
  python3-pyatspi at-spi2-core
  # WebRTC data channels: GStreamer's webrtcbin with libnice (opened at run time); coturn and
  # iproute2: the relay and the network namespaces of the peer-session tests
  libgstreamer1.0-dev libgstreamer-plugins-bad1.0-dev gstreamer1.0-plugins-bad gstreamer1.0-nice
  coturn iproute2
  # nftables: the routers (masquerade, dropped UDP) of the NAT test's namespaces
  nftables
  # libnetfilter-queue and iptables: the remote-video benchmark's delay where the kernel has no netem
  libnetfilter-queue-dev iptables
  # the fonts of the symbols the program draws as text (DejaVu lacks the pictographs and
  # flags): Symbola and Noto Color Emoji; scripts/simge_yazi_denetimi.py checks them
  fonts-dejavu-core fonts-symbola fonts-noto-color-emoji
  # the image editor's text-box fonts through fontconfig (Liberation Serif answers for
  # "Times New Roman"; Lobster Two and Liberation Serif stand in for the families Debian lacks)
  fonts-comfortaa fonts-dancingscript fonts-lobster fonts-liberation2
  # the test camera: GStreamer's app library (appsink) and the base and good elements
  libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # the system cameras: Qt Multimedia (its GStreamer backend lists webcams with plugins-good)
  qt6-multimedia-dev
  # dbus-daemon, dbus-send and playerctl: the media-key tests' private session bus and the
  # desktop's player clients on it
  dbus-bin playerctl
  # xclip: the walks set the X clipboard the program reads (file and web addresses)
  xclip
  # gio (libglib2.0-bin): the send walk launches the written desktop entry with `gio launch`
  libglib2.0-bin
  # the in-app browser: Qt WebEngine (loaded as a module of its own on first use)
  qt6-webengine-dev
  # libpsl: the public-suffix checks of the casting library's media proxy
  libpsl-dev
  # desktop notifications: dunst and notify-send for the walks, python3-dbusmock's
  # notification daemon for the exact calls
  dunst libnotify-bin python3-dbusmock
)
# node and npm: the independent WebRTC peer of the internet sync's tests (tests/webrtc_es)
# and the OpenID provider of the sign-in tests (tests/google), installed by the build with
# npm ci; a node that brings its own npm is kept as it is.
if ! { command -v node && command -v npm; } >/dev/null 2>&1; then
  paketler+=(nodejs npm)
fi

eksik=()
for p in "${paketler[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    eksik+=("$p")
  fi
done

if [ ${#eksik[@]} -eq 0 ]; then
  exit 0
fi

echo "Kuruluyor: ${eksik[*]}"
sudo_komutu=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_komutu=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_komutu[@]}" apt-get update -qq
"${sudo_komutu[@]}" apt-get install -y -qq --no-install-recommends "${eksik[@]}"
